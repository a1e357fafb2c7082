// A market day with one supervisor per human player: every machine spawns
// its own at the session start, the action lives on its owner's machine
// only and draws from that machine's own generator, and the commands of
// both reach both. Client 0 drives the clock from before six to the night.
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "duo_market.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "he_session.h"
#include "sim.h"

namespace duo_supervisor {

enum { kMarket = 29, kSupervisor = 59 };

uint16_t g_me = GM_NO_SLOT;
int current_player() { return g_me; }

int count() {
  int n = 0;
  for (const Handlung& h : Handlungen) n += h.Typ == kSupervisor;
  return n;
}

void run(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  gm_InitMarkets();
  he_Svc.current_player = current_player;
  cm_HumanPlayers = ctx.players;
  sim_SeedDriverRandom(5101u + (uint32_t)ctx.index);
  // The same town on both: two human players, the town owner with the
  // market place, and 20 of every good at its first stand.
  uint16_t humans[2];
  for (int i = 0; i < 2; ++i) {
    humans[i] = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    if (humans[i] == GM_NO_SLOT) return duo_Out("no town");
    gm_Players[humans[i]].Kind = (uint8_t)(ctx.index == i ? 6 : 7);
  }
  g_me = humans[ctx.index];
  const uint16_t ms = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  if (ms == GM_NO_SLOT) return duo_Out("no town");
  GebaeudeInst* market = gm_CreateGebaeude(kMarket, ms);
  if (!market) return duo_Out("no town");
  gm_SetGebaeudeOwner(market, ms, ms);
  gm_StadtHerr = gm_Players[ms].PlayerID;
  duo_market::Stall stall;
  if (!duo_market::stock(market, &stall)) return duo_Out("no market");
  gm_Now = {2, 5, 30, 0};
  duo_Barrier();
  duo_Note("supervisor posted %d", he_SpawnMarktSupervisor());
  duo_Barrier();
  duo_Barrier();
  duo_Note("supervisors here %d", count());
  duo_Barrier();
  if (ctx.index == 0)
    while (gm_Now.hour < 22) {
      GameTime t = gm_Now;
      gm_AddTime(&t, 0, 30, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
  // The other machine's supervisor posts while it waits in the first
  // barrier; the second covers that.
  duo_Barrier();
  duo_Barrier();
  duo_market::print_goods(stall);
  duo_Out("town purse %d", gm_GetPlayerCash(&gm_Players[ms]));
  duo_Note("supervisors left %d", count());
}

}  // namespace duo_supervisor

DUO_SCENARIO(market_supervisors) { duo_supervisor::run(ctx); }
