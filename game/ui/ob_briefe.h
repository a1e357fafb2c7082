// The evidence book, bribery, the threat letter, denouncing, the pamphlet
// and its board, and the bard.
#pragma once

#include <cstdint>

struct GameTime;
struct GebaeudeInst;
struct HandlungRequest;
struct ObjektInst;
struct PlayerRecord;

// The bribe's smallest amount: 1/1275 of the two persons' joint wealth.
int32_t ob_BestechungMinimum(int32_t wealth, int32_t victim_wealth);
// The opinion a bribe buys: amount x 1275 / joint wealth (at least 1).
int32_t ob_BestechungOpinion(int32_t amount, int32_t wealth, int32_t victim_wealth);
// 0 when the player may write a pamphlet against the victim, else the
// text that refuses it (a second against the same person, a fifth).
int ob_PamphletRefusal(const PlayerRecord* p, const PlayerRecord* victim);

void ob_DrohbriefRequest(const PlayerRecord* p, const PlayerRecord* victim, HandlungRequest* r);
void ob_AnschwaerzenRequest(const PlayerRecord* p, const PlayerRecord* denounced, const PlayerRecord* told,
                            HandlungRequest* r);
void ob_PamphletRequest(const PlayerRecord* p, const PlayerRecord* victim, int variant, HandlungRequest* r);

void ob_BeweiseSichten();
void ob_BeweiseDetails(PlayerRecord* viewer, PlayerRecord* offender);
// Loads and fills the evidence details form of one offender as the viewer
// knows him: a row per crime, sorted, with its law and severity; the caller
// adds its own last line and runs the loop. Returns the form, -1 when there
// is no evidence to show, 0 when the form cannot be loaded (reported under the
// caller's name). Counts the rows and the crimes still open.
int ob_OpenBeweiseDetails(const char* caller, PlayerRecord* viewer, PlayerRecord* offender, int* open_crimes,
                          int* rows);
void ob_ChoosePersonForMessage(PlayerRecord* room_person);
int ob_Bestechung(PlayerRecord* person);
void ob_Drohbrief(PlayerRecord* room_person);
int ob_DrohbriefSenden(PlayerRecord* person);
// Posts a threat letter's points and, when it works, its action as one
// group. The group's slot.
int ob_DrohbriefPost(const PlayerRecord* p, const PlayerRecord* person, bool works);
void ob_Anschwaerzen(PlayerRecord* room_person);
void ob_Pamphlet(PlayerRecord* room_person);
bool ob_PamphletSchreiben(PlayerRecord* person);
void ob_PamphletBrett();
void ob_Barde();

// The feast invitation of a residence's hall (its room object keeps the
// guests and the choices).
void ob_FestEinladen(GebaeudeInst* residence, ObjektInst* room);
// The guests' expected mood at a feast of the kind and food (0..5 each):
// their mean standing -2..2 as the computer players rate it, rounded; 0
// without guests. The host's cost in credits.
int ob_FeastRating(PlayerRecord* host, int kind, int food, const int32_t* guests, int32_t* cost);
// Gives the feast on the date: the guests (four ids, -1 free) written into
// the hall's record in order, the feast and one invitation per guest posted
// in one group. The guests invited (0: nothing posted).
int ob_FestEinladenGive(PlayerRecord* host, GebaeudeInst* residence, ObjektInst* room, const int32_t* guests,
                        const GameTime& date);
