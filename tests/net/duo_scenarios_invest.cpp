// A rich computer master of the demo town plans and posts a workshop of his
// trade on a free site: the planner picks the prototype and a site near the
// market place, the construction request carries the site's place and
// heading and the group's name, and both machines hold the same action.
// A second scenario offers the demo town's large house for sale, as a new
// game does, and a master of title four buys it from the offer.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai.h"
#include "ai_open.h"
#include "am_buy.h"
#include "cm.h"
#include "d3.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "duo.h"
#include "ecmd.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_placement.h"
#include "lc_scene.h"
#include "lc_sites.h"
#include "lc_universe.h"
#include "lc_world.h"
#include "vfs.h"

namespace duo_invest {

enum { BAKER = 24, BAKERY = 23, LARGE_HOUSE = 6, FOR_SALE = 0x2 };

bool load_town() {
  const char* data = getenv("ORVEK_DATA");
  char root[512];
  snprintf(root, sizeof root, "%s/", data ? data : ".");
  d3_ResetUniverses();
  d3_CreateDefaultCameras();
  init_ResetUniverses();
  d3_SetStockPath("objects/");
  d3ts_SetTexturePath("textures/");
  if (vfs_init(root, 0) != 1 || InitTextures(256, 1) != 1) return false;
  if (evt_Open() != 1 || ecmd_ImportBase() != 1) return false;
  snprintf(evt_ScriptPath, sizeof evt_ScriptPath, "%s", "scripts/");
  if (!init_StadtSzene("Augsburg")) return false;
  d3_SelectUniverse(0);
  return true;
}

void run(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  cm_HumanPlayers = ctx.players;
  if (!ctx.network) cm_PlayerIndex = 0;
  gm_InitMarkets();
  if (!load_town()) return duo_Out("no town: %s", err_LastMessage());
  if (ai_Init() != 1) return duo_Out("no method file");
  // The master, made alike on both machines: a family head and baker with
  // the money for a bakery and more.
  const uint16_t ms = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  if (ms == GM_NO_SLOT) return duo_Out("no master");
  PlayerRecord* p = &gm_Players[ms];
  p->Kind = 5;
  p->Beruf = BAKER;
  gm_ExecMoveMoney(p->PlayerID, -1, gm_CurrentTown, 4 * gm_GetWeightedGebaeudeValue(p, BAKERY), false);
  duo_Barrier();
  if (ctx.index == 0) {
    ai_SeedRandom(5);
    uint8_t b1[24] = {}, b2[24] = {};
    const int plan = am_PlanBetriebBauen(0, p, nullptr, b1, b2);
    const AmParams g = am_GetParams(b1), w = am_GetParams(b2);
    duo_Note("plan %d prot %d place kind %d", plan, g.value, w.kind);
    d3_Object* site = w.kind == AMK_SITE ? init_SceneObject(static_cast<uint32_t>(w.value)) : nullptr;
    if (site) {
      float at[3];
      d3_GetWorldPosition(site, site->Position, at);
      float rot[3];
      lc_GetGebaeudeGroesse(rot, site);
      duo_Note("site %s %.1f %.1f %.1f heading %.3f", site->Name, at[0], at[1], at[2], rot[1]);
    }
    duo_Note("exec %d", plan == 19 ? am_ExecBetriebBauen(p, b1, b2) : 0);
  }
  for (int i = 0; i < 3; ++i) duo_Barrier();
  const Handlung* build = nullptr;
  for (const Handlung& h : Handlungen)
    if (h.Typ == HE_GEBAEUDE_BAUEN) build = &h;
  if (!build) return duo_Out("no construction");
  float pos[3], rot[3];
  memcpy(pos, build->Data + LC_BAU_POSITION, sizeof pos);
  memcpy(rot, build->Data + LC_BAU_ROTATION, sizeof rot);
  char group[LC_GROUP_NAME_SIZE + 1] = {};
  memcpy(group, build->Data + LC_BAU_GROUP, LC_GROUP_NAME_SIZE);
  duo_Out("construction owner %d prot %d at %.1f %.1f %.1f heading %.3f group %s", build->OwnerId == p->PlayerID,
          he_GetI32(build->Data, 4), pos[0], pos[1], pos[2], rot[1], group);
  duo_Out("built-a-workshop bit %d", (p->Flags456 & 0x1000000u) ? 1 : 0);
}

GebaeudeInst* first_of_prot(int prot) {
  for (int i = 0; i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot == prot) return &lpGebaeudeINST[i];
  return nullptr;
}
int count_actions(int type) {
  int n = 0;
  for (const Handlung& h : Handlungen) n += h.Typ == type && h.State >= 0;
  return n;
}

void run_house(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  cm_HumanPlayers = ctx.players;
  if (!ctx.network) cm_PlayerIndex = 0;
  gm_InitMarkets();
  if (!load_town()) return duo_Out("no town: %s", err_LastMessage());
  if (ai_Init() != 1) return duo_Out("no method file");
  GebaeudeInst* house = first_of_prot(LARGE_HOUSE);
  GebaeudeInst* bakery = first_of_prot(BAKERY);
  if (!house || !bakery) return duo_Out("the demo town lacks its large house or its bakery");
  // Made alike on both machines: the town as the seller, and a baker of
  // title four who runs the bakery and has money for the house and more.
  const uint16_t ts = gm_CreatePlayer(10, -1, -1, 18, nullptr, 0, 0, 1);
  const uint16_t ms = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  if (ts == GM_NO_SLOT || ms == GM_NO_SLOT) return duo_Out("no persons");
  PlayerRecord* town = &gm_Players[ts];
  PlayerRecord* p = &gm_Players[ms];
  p->Kind = 5;
  p->Beruf = BAKER;
  p->Stand = 4;
  gm_SetGebaeudeOwner(bakery, p->Slot, p->Slot);
  gm_SetGebaeudeOwner(house, town->Slot, GM_NO_SLOT);
  const int32_t price = gm_GetGebaeudeValue(house, gm_GetGebaeudeCondition(house));
  gm_ExecMoveMoney(p->PlayerID, -1, gm_CurrentTown, 3 * price, false);
  duo_Barrier();
  if (ctx.index == 0) {
    // The offer as the start of a new game posts it for a building nobody
    // moved into.
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = HE_GEB_VERKAUFEN;
    r.Owner = town->PlayerID;
    r.Target = -1;
    r.Flags = HE_FLAG_LOCAL;
    memcpy(r.Daten, &house->GebID, 4);
    memcpy(r.Daten + 4, &price, 4);
    cm_RequestCreateHE(&r);
  }
  for (int i = 0; i < 3; ++i) duo_Barrier();
  duo_Out("offered %d for sale %d", count_actions(HE_GEB_VERKAUFEN), (house->Flags & FOR_SALE) ? 1 : 0);
  const int32_t before = gm_GetPlayerCash(p);
  // Both have read the offer and the cash before the purchase is posted:
  // commands posted right after a barrier may run elsewhere in the step
  // that completes it.
  duo_Barrier();
  if (ctx.index == 0) {
    ai_SeedRandom(5);
    uint8_t b1[24] = {}, b2[24] = {};
    const int plan = am_PlanWohnsitzKaufen(0, p, nullptr, b1, b2);
    const AmParams g = am_GetParams(b1);
    duo_Note("plan %d house %d", plan, g.value == house->GebID);
    duo_Note("exec %d", plan == 16 ? am_ExecWohnsitzKaufen(p, b1, b2) : 0);
  }
  for (int i = 0; i < 3; ++i) duo_Barrier();
  duo_Out("owner %d occupant %d home %d for sale %d offers %d paid %d", house->Owner == p->Slot,
          house->Occupant == p->Slot, gm_GetResidence(p) == house, (house->Flags & FOR_SALE) ? 1 : 0,
          count_actions(HE_GEB_VERKAUFEN), before - gm_GetPlayerCash(p) == price);
}

}  // namespace duo_invest

DUO_SCENARIO(master_builds_workshop) { duo_invest::run(ctx); }
DUO_SCENARIO(master_buys_house_for_sale) { duo_invest::run_house(ctx); }
