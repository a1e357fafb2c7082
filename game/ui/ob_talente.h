// The talent training dialog and the criminal commissions of the thieves'
// hideout: sabotage of a building, espionage on a person and a beating.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct HandlungRequest;
struct PlayerRecord;

enum { OB_TALENTS = 5, OB_TALENT_MAX = 252, OB_SPIONAGE_MAX = 5 };

// Action points a training costs at the talent's value; one less with the
// talent's privilege, which talent 0 has none of.
int ob_TalentCost(int value, int talent, int privilege_held);
// The privilege that lowers a talent's training, -1 for none (talent 0's
// number lies outside the privilege table and is never asked).
int ob_TalentPrivilege(int talent);

// The prices in credits: sabotage from the player's wealth and the
// building's value, espionage from both wealths, the beating from the
// player's wealth; privilege 27 halves sabotage and beating.
int32_t ob_SabotagePrice(int32_t wealth, int32_t building_value, int halved);
int32_t ob_SpionagePrice(int32_t wealth, int32_t victim_wealth);
int32_t ob_BeatUpPrice(int32_t wealth, int halved);
// How many espionages the player runs, and whether one watches the person.
int ob_CountSpionage(const PlayerRecord* p, int32_t victim_id, int32_t* watching);

// The requests as the dialogs post them (zero-filled first).
void ob_TalentRequest(const PlayerRecord* p, int talent, HandlungRequest* r);
void ob_SabotageRequest(const PlayerRecord* p, const GebaeudeInst* here, const GebaeudeInst* target, int32_t price,
                        HandlungRequest* r);
void ob_SpionageRequest(const PlayerRecord* p, const PlayerRecord* victim, int32_t price, HandlungRequest* r);
void ob_BeatUpRequest(const PlayerRecord* p, const GebaeudeInst* here, const PlayerRecord* victim, int32_t building,
                      int32_t price, HandlungRequest* r);

void ob_Talente(PlayerRecord* room_person, void* room, int talent);
int ob_Sabotage(PlayerRecord* victim, GebaeudeInst* building);
bool ob_Spionage(PlayerRecord* person);
bool ob_BeatUp(PlayerRecord* person);
