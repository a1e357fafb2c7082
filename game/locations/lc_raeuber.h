// The deeds the robbers' camp sends its men out for: lying in wait on a
// road, attacking a building, extorting protection money, spying on a
// building and raiding it. Each contact opens the town map; the chosen
// place or building is confirmed in a dialog of its own, which checks the
// target and the men and posts the action.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct PlayerRecord;
struct HandlungRequest;

enum { LC_PLACE_NAME = 32 };   // a road's place name kept in an ambush's data

// The confirmations the town map calls back with the chosen place name or
// building (the camp is the one whose contact opened the map).
void lc_ConfirmLauern(const char* place);
void lc_ConfirmAngriff(GebaeudeInst* b);
void lc_ConfirmSchutzgeld(GebaeudeInst* b);
void lc_ConfirmSpionageGebaeude(GebaeudeInst* b);
void lc_ConfirmRaubzug(GebaeudeInst* b);
// The camp the confirmations work for (the camp of the open chooser).
void lc_SetRaeuberCamp(GebaeudeInst* camp);

// The requests, filled from the camp, the target and the persons selected
// now; each returns how many men go (the collector for protection money,
// 1 or 0).
int lc_LauernRequest(const GebaeudeInst* camp, const char* place, HandlungRequest* r);
int lc_AngriffRequest(const GebaeudeInst* camp, const GebaeudeInst* b, HandlungRequest* r);
int lc_SchutzgeldRequest(const GebaeudeInst* camp, const GebaeudeInst* b, const PlayerRecord* me, int32_t room,
                         HandlungRequest* r);
int lc_SpionageGebaeudeRequest(const GebaeudeInst* camp, const GebaeudeInst* b, const PlayerRecord* me,
                               HandlungRequest* r);
int lc_RaubzugRequest(const GebaeudeInst* camp, const GebaeudeInst* b, const PlayerRecord* me, HandlungRequest* r);
// The selected persons of the whole person table in table order: up to max
// PlayerIDs into out (the rest 0); how many went in.
int lc_SelectedInTable(int32_t* out, int max);
// The camp's running ambush at a place (owner its occupant, target the
// camp), 1 when there is one.
int lc_HasLauern(const GebaeudeInst* camp, const char* place);
// Why the deed against the building may not go ahead: the text that says
// so, 0 when it may, -1 without a camp, target with an occupant or player.
// Protection money: already extorted there (5799), nobody selected (5775),
// it pays already (5791); spying: it pays (5800), as many spyings running
// as twice its level (5650); a raid: it pays (5800).
enum { LC_DEED_PROTECTION = 1, LC_DEED_SPY = 2, LC_DEED_RAID = 3 };
int lc_RaeuberAbsage(int deed, const GebaeudeInst* camp, const GebaeudeInst* b, const PlayerRecord* me);
// The running espionage of a camp against the building: its spy reports on
// other buildings plus the player's spyings no report covers.
int lc_RaeuberSpionageCount(const GebaeudeInst* camp, const GebaeudeInst* b, const PlayerRecord* me);
