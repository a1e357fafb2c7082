// A construction on two machines: both load the demo town's scene alike,
// one of them posts the request and drives the payment and the creation,
// and each raises its own scaffold and counts the stages from the shared
// clock until the house is handed to its owner. In a second run the other
// machine's builders fell the site far slower than the driver's, as a
// slower machine's scripts do: the working time still begins and ends at
// the same game time on both.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
#include "tb.h"
#include "vfs.h"

namespace {

enum { kHuette = 4, kPrice = 1200 };

// The scripts of a machine run in its frames; here they take their steps
// inside each clock step: on every step, or only on every s_pace-th one.
void (*s_run_due)();
int s_pace = 1, s_calls;
int32_t s_action = -1;
// Where this machine saw the construction: the start of its working time
// and each stage with the time it was reached.
char s_trace[512];
int s_last_stage = -1;
bool s_working_seen;

void trace_construction() {
  const Handlung* h = s_action != -1 ? he_FindById(s_action) : nullptr;
  if (!h) return;
  size_t at = strlen(s_trace);
  if (h->State == 7 && !s_working_seen) {
    s_working_seen = true;
    snprintf(s_trace + at, sizeof s_trace - at, "work %d:%02d:%02d", h->Extra.round, (int)h->Extra.hour,
             h->Extra.minute);
    at = strlen(s_trace);
  }
  const int stage = he_GetI32(h->Data, 28);
  if (h->State == 7 && stage != s_last_stage) {
    s_last_stage = stage;
    snprintf(s_trace + at, sizeof s_trace - at, " %d@%d:%02d", stage, gm_Now.round, (int)gm_Now.hour);
  }
}

void scripts_then_actions() {
  if (++s_calls % s_pace == 0) {
    for (int i = 0; i < 4; ++i) {
      tb_Ticks += 50;
      evt_Update();
    }
  }
  s_run_due();
  trace_construction();
}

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
  init_StadtSupermap();
  d3_SelectUniverse(0);
  return true;
}

// The free site of a small house with a tree on it.
d3_Object* free_site() {
  char kind[LC_BK_NAME];
  if (!lc_GetBKName(kHuette, kind)) return nullptr;
  static lc_SiteList list;
  const int n = lc_CollectBauplaetze(kind, &list);
  for (int i = 0; i < n; ++i) {
    d3_Object* veg[LC_MAX_VEGETATION];
    if (list.Sites[i] && lc_CollectVegetation(list.Sites[i], veg, LC_MAX_VEGETATION) > 0) return list.Sites[i];
  }
  return nullptr;
}

void run_construction(const duo_Context& ctx, int slow_pace) {
  s_pace = ctx.index == 1 ? slow_pace : 1;
  s_calls = 0;
  s_trace[0] = 0;
  s_last_stage = -1;
  s_working_seen = false;
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  gm_InitMarkets();
  if (!load_town()) return duo_Out("no town: %s", err_LastMessage());
  s_run_due = cm_Clock.run_due;
  cm_Clock.run_due = scripts_then_actions;
  // The builder, made alike on both machines, with the money for the house
  // at the model's price and 3800 over; the request below claims a price
  // of its own, which the construction does not take.
  const uint16_t ms = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  d3_Object* site = free_site();
  if (ms == GM_NO_SLOT || !site) return duo_Out("no site");
  PlayerRecord* master = &gm_Players[ms];
  gm_ExecMoveMoney(master->PlayerID, -1, gm_CurrentTown, gm_GetWeightedGebaeudeValue(master, kHuette) + 3800, false);
  duo_Barrier();
  int32_t id = -1;
  if (ctx.index == 0) {
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = HE_GEBAEUDE_BAUEN;
    r.Owner = r.Target = master->PlayerID;
    r.Flags = HE_FLAG_LOCAL;
    r.Start = gm_Now;
    const int32_t payer = master->PlayerID, prot = kHuette, price = kPrice;
    memcpy(r.Daten + 0, &payer, 4);
    memcpy(r.Daten + 4, &prot, 4);
    memcpy(r.Daten + 8, &price, 4);
    lc_SetBauRequestSite(&r, site, "gb_HUETTE");
    const int slot = cm_RequestCreateHE(&r);
    duo_Note("construction %d", duo_Wait(slot));
    id = cm_GetRequestResult(slot);
  }
  duo_Barrier();
  // The action's id is the same everywhere; the other machine finds it by type.
  for (const Handlung& h : Handlungen)
    if (h.Typ == HE_GEBAEUDE_BAUEN) s_action = h.Id;
  // Client 0 runs the clock in half hours until its construction is over
  // (or four days have passed).
  if (ctx.index == 0) {
    int stages = -1;
    for (int step = 0; step < 4 * 48 && he_FindById(id); ++step) {
      if (const Handlung* h = he_FindById(id); h && h->State == 7) stages = he_GetI32(h->Data, 24);
      GameTime t = gm_Now;
      gm_AddTime(&t, 0, 30, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
    duo_Note("stages %d finished %d", stages, he_FindById(id) ? 0 : 1);
  }
  duo_Barrier();
  int constructions = 0;
  for (const Handlung& h : Handlungen) constructions += h.Typ == HE_GEBAEUDE_BAUEN;
  const GebaeudeInst* house = nullptr;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && !house; ++i)
    if (lpGebaeudeINST[i].Prot == kHuette && lpGebaeudeINST[i].Occupant == ms) house = &lpGebaeudeINST[i];
  duo_Out("constructions %d house %d under construction %d", constructions, house ? 1 : 0,
          house ? (house->Flags & 1) : -1);
  duo_Out("builder cash %d lives there %d", gm_GetPlayerCash(master),
          house && gm_GetResidence(master) == house ? 1 : 0);
  char root[32];
  snprintf(root, sizeof root, "he_%i", id);
  duo_Note("scaffold %d", d3_FindObject(nullptr, D3_MASK_ALL, nullptr, root) ? 1 : 0);
  duo_Out("seen %s", s_trace);
  cm_Clock.run_due = s_run_due;
  s_action = -1;
  evt_Close();
}

}  // namespace

DUO_SCENARIO(construction) { run_construction(ctx, 1); }

// The second machine's scripts take a step only on every twelfth clock step.
DUO_SCENARIO(construction_slow_builders) { run_construction(ctx, 12); }
