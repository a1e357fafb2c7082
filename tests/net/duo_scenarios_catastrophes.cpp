// Scenarios of the catastrophes: the first client posts a storm, a great
// fire and a plague as the scheduler does; the second only follows their
// commands. After 30 hours both hold the same model and action pool.
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "he_fire.h"
#include "he_pest.h"
#include "he_pool.h"
#include "he_town_events.h"

namespace duo_invest {
bool load_town();
}

namespace {

enum { kHouse = 2, kWorkshop = 4, kChurch = 7, kHouses = 6, kWorkers = 6 };

// A lane of buildings 300 units apart, in building order.
int lane_pos(const GebaeudeInst* g, float out[3]) {
  if (!g || !lpGebaeudeINST) return 0;
  const long i = g - lpGebaeudeINST;
  out[0] = static_cast<float>(300 * i);
  out[1] = 0.0f;
  out[2] = 0.0f;
  return 1;
}
bool scene_pos(uint32_t obj, float out[3]) {
  if (!obj || !lpGebaeudeINST || obj > GM_GEB_INST) return false;
  return lane_pos(&lpGebaeudeINST[obj - 1], out) != 0;
}

GebaeudeInst* standing(int type, uint16_t owner) {
  int prots[GM_GEB_PROTS];
  GebaeudeInst* g = gm_GetGebaeudeProtsOfType(type, prots) > 0 ? gm_CreateGebaeude(prots[0], owner) : nullptr;
  if (!g) return nullptr;
  gm_SetGebaeudeOwner(g, owner, owner);
  g->SceneObj = static_cast<uint32_t>(g - lpGebaeudeINST + 1);
  return g;
}

int post(int type, uint8_t flags, int32_t first, int32_t radius) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = static_cast<uint8_t>(type);
  r.Owner = gm_StadtHerr;
  r.Target = -1;
  r.Start = gm_Now;
  r.Flags = flags;
  for (int32_t& t : r.Teilnehmer) t = -1;
  gm_SetI32(r.Daten, 0, first);
  if (radius) gm_SetI32(r.Daten, 68, radius);
  return cm_RequestCreateHE(&r);
}

const char* made(int slot) { return duo_Wait(slot) == CM_DONE ? "made" : "refused"; }

// The town's first standing building of a type, given to an owner.
GebaeudeInst* in_town(int type, uint16_t owner) {
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot && gm_GebProt(g->Prot) && gm_GebProt(g->Prot)->Typ == type && g->SceneObj) {
      gm_SetGebaeudeOwner(g, owner, owner);
      return g;
    }
  }
  return nullptr;
}

void run_catastrophes(const duo_Context& ctx, bool town) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  if (town) {
    if (!duo_invest::load_town()) return duo_Out("no town: %s", err_LastMessage());
  } else {
    gm_Svc.scene_pos = scene_pos;
    he_FireSvc = he_FireServices{lane_pos, lane_pos};
  }
  const uint16_t me = gm_CreatePlayer(ctx.index == 0 ? 6 : 7, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t lord = gm_CreatePlayer(4, -1, -1, 50, nullptr, 0, 0, 0);
  const uint16_t master = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  if (me == GM_NO_SLOT || lord == GM_NO_SLOT || master == GM_NO_SLOT) return duo_Out("no persons");
  gm_StadtHerr = gm_Players[lord].PlayerID;
  GebaeudeInst* church = town ? in_town(kChurch, lord) : standing(kChurch, lord);
  GebaeudeInst* shop = town ? in_town(kWorkshop, master) : standing(kWorkshop, master);
  if (!church || !shop) return duo_Out("no buildings");
  shop->Occupant = master;
  for (int k = 0; k < kHouses && !town; ++k)
    if (!standing(kHouse, master)) return duo_Out("no houses");
  for (int k = 0; k < kWorkers; ++k) {
    const uint16_t w = gm_CreatePlayer(0, -1, -1, 25, nullptr, 0, 0, 0);
    if (w == GM_NO_SLOT) return duo_Out("no workers");
    gm_Players[w].Arbeitsplatz = gm_GebHandle(shop);
  }
  gm_Now = GameTime{5, 9, 0, 0};
  duo_Barrier();
  if (ctx.index == 0) {
    // As the scheduler posts them: the storm and the plague driven here, the
    // great fire on its owner's machine, each over the whole lane.
    duo_Note("storm %s", made(post(HE_EVT_WIRBELSTURM, HE_FLAG_LOCAL, -1, 1000)));
    duo_Note("fire %s", made(post(HE_EVT_GROSS_BRAND, HE_FLAG_PERSONAL, -1, 1000)));
    duo_Note("plague %s", made(post(HE_EVT_PEST, HE_FLAG_LOCAL, 2, 0)));
    // The chronicle's donation and stake offers to this machine's player:
    // boxes of his own, which the other machine does not hold.
    for (int type : {HE_EVT_SPENDE, HE_EVT_BETEILIGUNG_MSG}) {
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Typ = static_cast<uint8_t>(type);
      r.Owner = r.Target = gm_Players[me].PlayerID;
      r.Start = gm_Now;
      r.Flags = HE_FLAG_PERSONAL | HE_FLAG_FRAME;
      for (int32_t& t : r.Teilnehmer) t = -1;
      duo_Wait(cm_RequestCreateHE(&r));
    }
  }
  duo_Barrier();
  for (int hour = 0; hour < 30; hour++) {
    if (ctx.index == 0) {
      GameTime t = gm_Now;
      gm_AddTime(&t, 1, 0, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
    // The driving machine's own commands that ran here let its actions run
    // on at once and post the next ones: a few barriers let every such
    // chain of the hour end on both machines before they compare.
    for (int k = 0; k < 4; ++k) duo_Barrier();
    duo_Out("hour %d model %016llx", hour, static_cast<unsigned long long>(gm_HashModel()));
    duo_Barrier();
  }
  int boxes = 0;
  for (int type : {HE_EVT_SPENDE, HE_EVT_BETEILIGUNG_MSG})
    for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, type); h; h = he_fn_Handlung()) ++boxes;
  duo_Note("boxes %d", boxes);
  duo_Barrier();
  duo_Out("pool %016llx", static_cast<unsigned long long>(he_HashPool()));
  int ill = 0;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == 0 && gm_GetKrankheitLevel(p.Krankheiten, 1) != 0) ++ill;
  duo_Out("ill %d", ill);
  int damaged = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot && lpGebaeudeINST[i].Zustand < 100) ++damaged;
  duo_Out("damaged %d", damaged);
  he_ResetFireServices();
  gm_ResetServices();
  if (town) evt_Close();
}

}  // namespace

DUO_SCENARIO(catastrophes) { run_catastrophes(ctx, false); }

// The same in the demo town's scene: its own buildings and their places.
DUO_SCENARIO(catastrophes_town) { run_catastrophes(ctx, true); }
