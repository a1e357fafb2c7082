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
#include <unistd.h>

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
#include "lc_dialogs.h"
#include "lc_frames.h"
#include "lc_upgrade.h"
#include "main.h"
#include "main_later.h"
#include "sv_control.h"
#include "sv_master.h"
#include "sv_view.h"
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

namespace {

enum { kBakery = 23, kMason = 33, kMasonRoom = 155, kMehl = 456, kBrot = 371, kShed = 71 };

// The dialogs wait for their requests with frames of the frame step: here
// each frame is one network step, the clock and the rest quiet.
void dialog_frames() {
  lcframes::Install();
  sv_FrameDuties& D = sv_Duties;
  D.next_input_event = [] {};
  D.pump = [] {
    usleep(500);
    tb_Ticks += 10;
    return 1;
  };
  D.net_flush = [] { return cm_FlushOutgoing(), 1; };
  D.net_receive = [] { return cm_ReceiveCommands(), 1; };
  D.net_exec = [] { return cm_ExecCommand(), 1; };
}

int yes(intptr_t, int) { return 1; }

}  // namespace

// The work dialogs of one player on two machines: the build dialog's
// request for a house, the production dialog's row click that starts the
// bakery's bread with the two workers selected, and the stonemason's new
// shed bought in the upgrade dialog. Only client 0 clicks; what changes
// goes by command, so both machines end alike.
DUO_SCENARIO(workshop_dialogs) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  gm_InitMarkets();
  if (!load_town()) return duo_Out("no town: %s", err_LastMessage());
  const uint16_t ms = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  d3_Object* site = free_site();
  if (ms == GM_NO_SLOT || !site) return duo_Out("no site");
  PlayerRecord* master = &gm_Players[ms];
  gm_ExecMoveMoney(master->PlayerID, -1, gm_CurrentTown, 20000, false);
  duo_Barrier();
  if (ctx.index == 0) {
    duo_Wait(cm_RequestCreateGebaeude(kBakery, master->PlayerID, nullptr, 1));
    duo_Wait(cm_RequestCreateGebaeude(kMason, master->PlayerID, nullptr, 1));
    for (int i = 0; i < 2; ++i) duo_Wait(cm_RequestCreateChr(3, -1, -1, 25 + i, -1, 0, 0, i & 1));
  }
  duo_Barrier();
  GebaeudeInst* bakery = gm_FindFirstGebaeude(1, GM_GK_PROT, int(kBakery));
  GebaeudeInst* mason = gm_FindFirstGebaeude(1, GM_GK_PROT, int(kMason));
  PlayerRecord* workers[2] = {};
  int n = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && &p != master && n < 2) workers[n++] = &p;
  if (!bakery || !mason || n < 2) return duo_Out("no workshops or workers");
  // Set alike on both machines before anything is posted: the master runs
  // both workshops, the two work in the bakery, flour is in its store.
  bakery->Occupant = mason->Occupant = ms;
  for (PlayerRecord* w : workers) w->Arbeitsplatz = gm_GebHandle(bakery);
  ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(bakery), 2, GM_OK_PROT, int(OBJ_STOCK), GM_OK_DEEP);
  if (!store || !gm_AddObjekt(store->ObjID, kMehl, 6)) return duo_Out("no store");
  duo_Barrier();

  if (ctx.index == 0) {
    dialog_frames();
    main_CurPlayer = ms;
    // The build dialog: the player's house on the free site.
    HandlungRequest r;
    if (lc_BauRequest(&r, master, kHuette, 6, site, "gb_HUETTE")) duo_Note("build %d", duo_Wait(cm_RequestCreateHE(&r)));
    // The production dialog: both selected, a click on the bread's row.
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    for (int i = 0; i < 2; ++i) {
      sv_CommandList[i] = workers[i];
      sv_CharacterSelection[workers[i]->Slot] = 1;
    }
    duo_Note("production click %d", lc_ProduktClick(bakery, store, kBrot));
    // The upgrade dialog: the shed of the stonemason's room.
    ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(mason), 1, GM_OK_PROT, int(kMasonRoom));
    duo_Note("upgrade %d", room && lc_BuyUpgrade(mason, room, kShed, yes) ? 1 : 0);
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    main_CurPlayer = -1;
    lcframes::Uninstall();
  }
  duo_Barrier();
  // The production and the object building are the poster's own actions
  // (flag 1): they live on its machine, and what they do reaches the
  // other by command. The construction, the money and what the workers are
  // seen doing are everyone's.
  int counts[3] = {};
  for (const Handlung& h : Handlungen) {
    counts[0] += h.Typ == HE_GEBAEUDE_BAUEN;
    counts[1] += h.Typ == HE_PRODUKTION;
    counts[2] += h.Typ == 12;
  }
  duo_Out("constructions %d", counts[0]);
  duo_Note("productions %d object builds %d", counts[1], counts[2]);
  const Handlung* bread = lc_FindProduktion(bakery, kBrot);
  int on_it = 0;
  for (PlayerRecord* w : workers) on_it += bread && w->Handlung == bread->Id;
  duo_Note("bread state %d workers on it %d participants %d", bread ? bread->State : -1, on_it,
           bread ? sv_CountHEParticipants(bread) : -1);
  for (PlayerRecord* w : workers) duo_Out("worker activity %d", w->UiState);
  duo_Out("master cash %d", gm_GetPlayerCash(master));
  evt_Close();
}
