// The rooms of a residence: the study, the back room, the writing room, the
// wine cellar, the hall and the lover's room, with the master examination,
// the wine cabinet and the lovers' dialogs.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;
struct HandlungRequest;
struct Handlung;

enum { LC_LOVERS = 4, LC_EXAM_POINTS = 4, LC_INTRIGUE_POINTS = 2 };

void lc_ShowMeisterpruefung(GebaeudeInst* g);
void lc_ShowWeinschrank();
void lc_ShowGeliebtenListe(GebaeudeInst* g);
void lc_ShowGeliebte(PlayerRecord* me, PlayerRecord* lover, Handlung* affair);

// The master examination: its request (two hours ahead) and the four action
// points it costs, posted in one group; the group's last slot, -1 when the
// player lacks the points (nothing posted) or has an examination under way.
void lc_MeisterpruefungRequest(const PlayerRecord* me, HandlungRequest* r);
int lc_MeisterpruefungAblegen(const PlayerRecord* me);
// The money of a wine cabinet (the money objects among the room's children).
int32_t lc_WeinschrankBetrag(const ObjektInst* room);
// Moves the cabinet to the target amount: the difference from the player
// into it or back; -1 when nothing moves (the target is the amount).
int lc_WeinschrankSetzen(const ObjektInst* room, const PlayerRecord* me, int32_t target);
// The player's lovers: up to four affairs (HandlungIds into ids, the
// lovers' PlayerIDs into lovers, each may be null); how many.
int lc_Geliebte(const PlayerRecord* me, int32_t* ids, int32_t* lovers);
// A new lover's request; -1 with four lovers already (nothing posted).
void lc_GeliebteRequest(const PlayerRecord* me, const GebaeudeInst* home, const PlayerRecord* lover,
                        HandlungRequest* r);
int lc_NeueGeliebte(const PlayerRecord* me, const GebaeudeInst* home, const PlayerRecord* lover);
// The round of an affair's last intrigue; whether one may be spun now.
int32_t lc_IntrigeRunde(const Handlung* affair);
int lc_IntrigeErlaubt(const Handlung* affair);
// Spins an intrigue: the round noted, the affair sent, two action points
// taken and the opinion between the chosen person and the lover lowered by
// 33, as one group; -1 when it is not allowed now or the points lack.
int lc_Intrige(const PlayerRecord* me, Handlung* affair, const PlayerRecord* chosen);
