// The town simulation's passes of the round transition and the tests of a
// person's money that the round end asks.
#pragma once

#include <cstdint>

// Each returns 1 when done (a query its answer), its failure value else.
int sim_Reset();
int sim_CountWealth();
int sim_StoreHistory();
int sim_RoundUpdateAll();
int sim_UpdateWealthTrend();
int sim_YearlyTaxPass(int mode);
int sim_CollectTaxes();
int sim_PayAllSalaries();
int sim_Update();
int sim_HasCatastropheSettings();
int sim_SendCatastropheInit(int a, float b, float c, float d);
int sim_UpdateCatastrophes();
int sim_GetRichestPlayer();
int gm_CheckBankrott(int slot, int with_costs);
