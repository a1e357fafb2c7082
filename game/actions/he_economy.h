// The town's own economy as the actions run it: the round start's standing
// actions and upkeep, the new masters and cash floor of the round start,
// and the hourly market supervisor. What the tests reach of it.
#pragma once

#include <cstdint>

struct Handlung;
struct MarktWare;
struct ObjektInst;

// ---------------------------------------------------------------- round start
int he_SpawnAmtTagesevent();
int he_SpawnPacht();
void he_ClearDunkleEcken();
void he_StammtischSupervisor();
void he_WirtshausReport();
// The cash floor of the persons no human plays; the number of gifts posted.
int he_SimCityPlayers();
// The chance that the town attracts a master this round (difficulty clamped
// to 0..4).
float he_GrowthChance(int round, int difficulty);

// ------------------------------------------------------------ market supervisor
void he_AllocMarktSupervisor(Handlung* h);
void he_RunMarktSupervisor(Handlung* h);
// The units the town makes of a produced good in h hours at a draw of 0..99.
float he_MarktSupply(int bonus, int32_t target, float hours);
// One hour's change of a copy of a goods entry: a good the town makes
// (object kinds 23 and 37) and one it uses; the stand's stock is given.
void he_MarktProduced(MarktWare& w, int stock, float hours, int town, ObjektInst* stand);
void he_MarktConsumed(MarktWare& w, int stock, float hours, int town, ObjektInst* stand, bool tutorial);
