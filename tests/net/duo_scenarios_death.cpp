// Deaths of persons without a figure (as on a machine without a scene): the
// first client drives the death actions; the model of both clients is
// compared after every clock step, from the request through the estate.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "he_pool.h"

namespace {

enum { kKillPlayer = 114, kSteps = 12 };

int post_death(int32_t person) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = kKillPlayer;
  r.Owner = -1;
  r.Target = -1;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_LOCAL;
  for (int32_t& t : r.Teilnehmer) t = -1;
  memcpy(r.Daten, &person, 4);
  return cm_RequestCreateHE(&r);
}

int deaths_held() {
  int n = 0;
  for (const Handlung& h : Handlungen) n += h.Typ == kKillPlayer;
  return n;
}

}  // namespace

DUO_SCENARIO(death_estate) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  // The same persons and buildings on both machines, made by hand in the
  // same order: a dying worker with a son (the heir), and a master without
  // any family, whose estate goes to the town.
  const uint16_t me = gm_CreatePlayer(ctx.index == 0 ? 6 : 7, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t town = gm_CreatePlayer(4, -1, -1, 50, nullptr, 0, 0, 0);
  const uint16_t father = gm_CreatePlayer(1, -1, -1, 60, nullptr, 0, 0, 0);
  const uint16_t son = gm_CreatePlayer(2, -1, -1, 20, nullptr, 0, 0, 0);
  const uint16_t master = gm_CreatePlayer(5, -1, -1, 70, nullptr, 0, 0, 0);
  if (me == GM_NO_SLOT || town == GM_NO_SLOT || father == GM_NO_SLOT || son == GM_NO_SLOT || master == GM_NO_SLOT)
    return duo_Out("no persons");
  gm_StadtHerr = gm_Players[town].PlayerID;
  gm_Players[father].Children[0] = gm_Players[son].PlayerID;
  gm_Players[son].Father = gm_Players[father].PlayerID;
  int prots[GM_GEB_PROTS];
  if (gm_GetGebaeudeProtsOfType(8, prots) <= 0) return duo_Out("no building");
  GebaeudeInst* house = gm_CreateGebaeude(prots[0], father);
  GebaeudeInst* shop = gm_CreateGebaeude(prots[0], master);
  if (!house || !shop) return duo_Out("no building");
  gm_SetGebaeudeOwner(house, father, father);
  gm_SetGebaeudeOwner(shop, master, master);
  gm_Now.round = 9;
  duo_Barrier();
  duo_Out("start hash %016llx", static_cast<unsigned long long>(gm_HashModel()));
  duo_Barrier();
  if (ctx.index == 0) {
    duo_Note("father's death %d", duo_Wait(post_death(gm_Players[father].PlayerID)));
    duo_Note("master's death %d", duo_Wait(post_death(gm_Players[master].PlayerID)));
  }
  duo_Barrier();
  duo_Out("posted hash %016llx", static_cast<unsigned long long>(gm_HashModel()));
  duo_Barrier();
  // Minute steps: each clock command runs every due death once, so every
  // state of the deaths is passed between two comparisons.
  for (int k = 0; k < kSteps; k++) {
    if (ctx.index == 0) {
      GameTime t = gm_Now;
      gm_AddTime(&t, 0, 1, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
    // The driving machine's executors post more commands of their own (the
    // release ends the dead person's other actions) while they run, behind
    // its first marker: a second barrier lets those run everywhere too.
    duo_Barrier();
    duo_Barrier();
    duo_Out("step %d hash %016llx", k, static_cast<unsigned long long>(gm_HashModel()));
    duo_Note("step %d deaths held %d", k, deaths_held());
    duo_Barrier();
  }
  duo_Out("deaths left %d", deaths_held());
  duo_Out("father kind %d house to son %d", gm_Players[father].Kind, house->Owner == son ? 1 : 0);
  duo_Out("master kind %d shop to town %d", gm_Players[master].Kind, shop->Owner == town ? 1 : 0);
}
