// The masters' pay of the player statistics on two clients: client 0
// changes one master's pay twice before either change has run; both
// machines end with the last pay, counted once.
#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "ob_playerstats.h"

DUO_SCENARIO(master_pay) {
  // Made alike on both machines before anything is posted: the player's
  // smithy and the master who runs it for him.
  const uint16_t owner = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  const uint16_t ms = gm_CreatePlayer(1, -1, -1, 35, nullptr, 0, 0, 0);
  if (owner == GM_NO_SLOT || ms == GM_NO_SLOT) return duo_Out("no persons");
  GebaeudeInst* g = gm_CreateGebaeude(41, owner);
  if (!g) return duo_Out("no smithy");
  g->Owner = owner;
  auto coins = [](int32_t c) { return gm_ToTownCurrency(c, gm_CurrentTown); };
  g->Budget = coins(2000);
  PlayerRecord* master = &gm_Players[ms];
  master->Beruf = 1;
  master->Arbeitsplatz = gm_GebHandle(g);
  master->MeisterState[1] = 500;
  duo_Barrier();
  if (ctx.index == 0) {
    ob_MasterRow row{};
    row.building = g;
    row.field = -1;
    row.last = 2000;
    row.posted = g->Budget;
    const int first = ob_PostMasterPay(&row, 3000);
    const int second = ob_PostMasterPay(&row, 5000);
    duo_Note("posted %d %d", first, second);
  }
  duo_Barrier();
  const int32_t budget = g->Budget, pay = master->MeisterState[1];
  duo_Out("budget %d pay %d", budget, pay);
  duo_Out("last pay %d, raised once %d", budget == coins(5000), pay == 500 + coins(5000) - coins(2000));
}
