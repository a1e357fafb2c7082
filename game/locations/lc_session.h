// The world set-up as the session uses it: the world by the game mode, the
// scenes of the town and of the saved place, the gardens of a round.
#pragma once

#include <cstdint>

// Each returns 1 when done (a query its answer), its failure value else.
int init_NetworkGame(const char* net_file);
int init_NeuesSpiel();
int init_GebaeudeNamen();
int init_SetMarktBestand();
int init_DebugBetriebeFuerSpieler();
int init_LoadNetworkSave(const char* name);
int init_PrepareGebaeudeUniverse();
int init_PrepareStadtScene();
int init_RefreshSceneObjects();
int init_UpdateStadtCamera();
int init_EnterSavedPlace(int32_t geb_id, int32_t room_id);
int init_FreeUniverses();
int pfl_GrowAllGardens();
