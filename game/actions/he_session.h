// The actions, crimes and chronicle as the session and the round cycle use
// them: set-up and clean-up per game, the event bar, the action-point
// modifiers, the round's standing actions and the yearly passes.
#pragma once

#include <cstdint>

// Each returns 1 when done (a query its answer), its failure value else.
int he_Init();
int he_Done();
int he_FreeAll();
int he_EventBarCreate();
int he_EventBarDestroy();
int he_EventBarShow(int slot);
int he_EventBarHide();
int he_TickRundenBericht();
int he_TickApEvents();
int he_RegisterApEvent(int slot, int text, int ap_delta, int money_delta, const char* arg);
int he_AgeNewApEvents(int slot);
int he_GetApDelta(int slot, int* out);
int he_GetApGeldDelta(int slot, int* out);
int he_SpawnSimPersonal();
int he_SpawnMarktSupervisor();
int he_SpawnNachtwaechter();
int he_RunRoundStart();
int he_RoundStartSpawns();
int he_SimCityEconomy();
int gs_Init();
int gs_UpdateStraftaten();
int gs_UpdateTitelAll();
int randev_Generate(int count, int32_t player_id);
int hst_LoadTown();
int hst_RoundStart(int evaluating);
int hst_Reset();
