// The actions, crimes and chronicle as the session and the round cycle use
// them: set-up and clean-up per game, the event bar, the action-point
// modifiers, the round's standing actions and the yearly passes.
#pragma once

#include <cstdint>

#include "gs.h"
#include "he_apevent.h"
#include "he_bar.h"
#include "he_pool.h"
#include "randev.h"

// Each returns 1 when done (a query its answer), its failure value else.
int he_EventBarHide();
int he_RegisterApEvent(int slot, int text, int ap_delta, int money_delta, const char* arg);
int he_AgeNewApEvents(int slot);
int he_GetApDelta(int slot, int* out);
int he_GetApGeldDelta(int slot, int* out);
int he_SpawnSimPersonal();
int he_SpawnMarktSupervisor();
int he_SpawnNachtwaechter();
int he_RoundStartSpawns();
int he_SimCityEconomy();
int gs_UpdateTitelAll();
int hst_LoadTown();
int hst_RoundStart(int evaluating);
int hst_Reset();
