// The Zunft house: a room for each of the master's three privileges and
// the treasury, into which the master of the house's trade pays.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct PlayerRecord;

// Whether the person is the master of this Zunft house: his Zunft office
// is the one of the house's type (23 and 30, 24 and 31, 25 and 32, 26 and
// 33).
bool lc_ZunftMeister(const PlayerRecord* p, const GebaeudeInst* house);
// The Zunft office whose master meets in a house of the building type; 0
// for a type that is no Zunft house.
int lc_ZunftAmtVonTyp(int type);
// The text of the level-3 contact for a Zunft office: 4760 for 30, 4742
// for 31 and 33, 4752 for 32; 0 for another office.
int lc_ZunftLevel3Text(int office);
// The money in the house's treasury (the object of prototype 322 in it).
int32_t lc_ZunftKassenstand(GebaeudeInst* house);
// The common start of the privilege dialogs, with the check's result and
// the level's action points: 1 goes on; used this round tells text 4770,
// too few points the action-point box; 0 stops.
int lc_ZunftStart(int check, int points);

// The dialogs, each of the shown house.
void lc_ZunftKasse(GebaeudeInst* house);
void lc_ZunftLevel1(GebaeudeInst* house);
void lc_ZunftLevel2(GebaeudeInst* house);
// The level-2 dialog of a building chosen on the town map; 1 when the
// privilege was used.
int lc_ZunftLevel2Ziel(GebaeudeInst* chosen);
void lc_ZunftLevel3();
// The level-3 dialog on a chosen council member (office 30); 1 when used.
int lc_ZunftLevel3Person(PlayerRecord* chosen);
// The level-3 dialogs on a chosen office group (offices 31 and 33, and 32).
void lc_ZunftLevel3Gruppe(int group);
void lc_ZunftLevel3Gruppe2(int group);
