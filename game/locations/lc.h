// Locations: the town phase and the scenes of the world.
#pragma once

#include <cstdint>

// 1 while the real-time town phase runs.
extern int lc_TownPhase;

// The loop of the real-time town phase.
void lc_HandleStadt();
// Empties the table of scene universes.
void init_ResetUniverses();

struct GebaeudeInst;
struct ObjektInst;
// The building whose interior is shown, the building of the object location
// being visited, and the room object shown; each null in the town view.
extern GebaeudeInst* lc_CurGebaeude;
extern GebaeudeInst* lc_CurObjektGebaeude;
extern ObjektInst* lc_CurRaum;
// The work value of a building: the id of a production, mining or search
// action of it that has a worker, -1 while no work runs in it.
int32_t lc_GetWorkValue(const GebaeudeInst* g);
// Sets up the room details of a building for a room object's prototype
// (system message 4).
int init_SetupRaumDetails(GebaeudeInst* g, int room_prot);
// The name of a town of the world ("" when it has none).
const char* lc_GetTownName(int town);
// The create-save tool's world build from the city's scene and INI: 0 on
// success, 1 when the town scene cannot be loaded.
int init_CreateStadt(const char* city);
// A city's display name; 1.
int init_GetStadtName(const char* city, char* out, int size);
int init_FreeUniverses();
