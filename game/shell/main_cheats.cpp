// The developer endowment of a new city (the CHEATS switch): the player
// starts with a home, workshops with stock and workers, and a few more
// buildings, so that the later stages of a game can be tried at once.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cm.h"
#include "cm_queue.h"
#include "err.h"
#include "gm.h"
#include "main_menu.h"
#include "sv_master.h"

namespace {

// Runs network steps until the batch has been executed; its result.
int wait_batch() {
  for (int i = 0; i < 100000; i++) {
    int c = cm_CheckBatch();
    if (c != 0) return c;
    if (main_BatchStep) main_BatchStep();
    else sv_NetworkStep();
  }
  err_Message("main_CheatSetup(): the batch did not come back");
  return -1;
}

struct Goods {
  int prot, amount;
};

// The stock object of a building, searched through its nested lists.
ObjektInst* stock_of(GebaeudeInst* g) { return gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_STOCK, GM_OK_DEEP); }

// Goods sold from nowhere into a holder, as one awaited batch.
void sell(int32_t holder, std::initializer_list<Goods> goods) {
  if (holder < 0) return;
  cm_BeginBatch();
  for (const Goods& w : goods) cm_RequestSellObjekt(holder, -1, w.prot, w.amount, gm_CurrentTown, 0);
  cm_EndBatch();
  wait_batch();
}

void into_stock(GebaeudeInst* g, std::initializer_list<Goods> goods) {
  if (!g) return;
  ObjektInst* s = stock_of(g);
  if (!s) {
    err_Messagef("main_CheatSetup(): building %i has no stock", (int)g->GebID);
    return;
  }
  sell(s->ObjID, goods);
}

GebaeudeInst* first(int prot) { return gm_FindFirstGebaeude(1, GM_GK_PROT, prot); }

// The player becomes the owner (and with `occupy` the occupant too).
GebaeudeInst* give(int prot, uint16_t slot, bool occupy) {
  GebaeudeInst* g = first(prot);
  if (g) gm_SetGebaeudeOwner(g, slot, occupy ? slot : static_cast<uint16_t>(GM_NO_SLOT));
  return g;
}

enum {
  GEB_HOME = 6, GEB_WORKSHOP = 32, GEB_STORE = 42, GEB_STABLE_A = 50, GEB_STABLE_B = 52,
  GEB_ANNEX_A = 33, GEB_ANNEX_B = 54, GEB_WITH_ITEM = 20, GEB_WORKERS = 3, OBJ_DECO_ROOM = 19,
};

}  // namespace

void main_CheatSetup(int slot) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) {
    err_Messagef("main_CheatSetup(): no person in slot %i", slot);
    return;
  }
  uint16_t s = p->Slot;
  if (GebaeudeInst* home = give(GEB_HOME, s, true)) {
    snprintf(home->Name, sizeof home->Name, "%s", "Home-Sweet-Home");
    if (ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(home), 1, GM_OK_PROT, OBJ_DECO_ROOM))
      gm_ShowTalentObjekte(home, room, s);
    sell(home->GebID, {{21, 1}, {23, 1}, {24, 1}, {20, 1}});
  }
  if (GebaeudeInst* shop = give(GEB_WORKSHOP, s, true)) {
    const GebaeudeProt* prot = gm_GebProt(shop->Prot);
    // Workers come from the town's people; a town without candidates
    // simply gives fewer.
    for (int i = 0; i < GEB_WORKERS && prot; i++) cm_RequestEmployChr(shop->GebID, 0, prot->ArbeiterKlasse[0], 0);
    into_stock(shop, {{464, 25}});
  }
  into_stock(give(GEB_STORE, s, false), {{464, 20}, {471, 15}, {470, 15}, {344, 10}});
  for (int prot : {30, 31, 18}) give(prot, s, false);
  if (GebaeudeInst* g = give(GEB_WITH_ITEM, s, false)) sell(g->GebID, {{247, 1}});
  const int stables[2][2] = {{GEB_STABLE_A, GEB_ANNEX_A}, {GEB_STABLE_B, GEB_ANNEX_B}};
  for (const auto& pair : stables)
    for (int prot : pair) into_stock(give(prot, s, false), {{459, 10}, {460, 10}, {464, 10}});
  give(25, s, false);
}
