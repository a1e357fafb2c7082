// Scenarios of the town's economy on two machines: a workshop that runs
// short of iron and then produces, a cart sent between two workshops, an
// hour of the market supervisor, and construction requests that both
// machines refuse alike.
#include <cstring>
#include <initializer_list>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "sv_control.h"

namespace {

enum { kSmithy = 41, kBakery = 23, kMarket = 8, kNails = 341, kIron = 416 };

GebaeudeInst* made(int slot) { return duo_Wait(slot) == CM_DONE ? gm_GetGebaeudeById(cm_GetRequestResult(slot)) : nullptr; }

ObjektInst* store_of(GebaeudeInst* g) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, (int)OBJ_STOCK, GM_OK_DEEP) : nullptr;
}

HandlungRequest request(int type, int32_t owner, int32_t target, uint8_t flags) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = (uint8_t)type;
  r.Owner = owner;
  r.Target = target;
  r.Flags = flags;
  r.Start = gm_Now;
  return r;
}

}  // namespace

DUO_SCENARIO(economy) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  gm_InitMarkets();
  // Client 0 makes the town: a master, his smithy and a bakery, the market.
  if (ctx.index == 0) {
    duo_Wait(cm_RequestCreateChr(1, -1, -1, 40, -1, 0, 0, 0));
    made(cm_RequestCreateGebaeude(kSmithy, -1, nullptr, 0));
    made(cm_RequestCreateGebaeude(kBakery, -1, nullptr, 0));
    made(cm_RequestCreateGebaeude(kMarket, -1, nullptr, 0));
  }
  duo_Barrier();
  PlayerRecord* master = nullptr;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT) master = &p;
  GebaeudeInst* smithy = gm_FindFirstGebaeude(1, GM_GK_PROT, kSmithy);
  GebaeudeInst* bakery = gm_FindFirstGebaeude(1, GM_GK_PROT, kBakery);
  ObjektInst* store = store_of(smithy);
  if (!master || !smithy || !bakery || !store) return duo_Out("no town");
  gm_StadtHerr = master->PlayerID;
  duo_Barrier();
  // Client 0 runs the workshop: nails need iron, which is missing at first.
  if (ctx.index == 0) {
    HandlungRequest r = request(HE_PRODUKTION, master->PlayerID, smithy->GebID, HE_FLAG_PERSONAL);
    const uint16_t prod = kNails;
    const int32_t none = -1, geb = smithy->GebID, st = store->ObjID;
    memcpy(r.Daten + 0, &prod, 2);
    memcpy(r.Daten + 4, &none, 4);
    memcpy(r.Daten + 16, &geb, 4);
    memcpy(r.Daten + 20, &st, 4);
    r.Params[0] = 2;
    r.Params[1] = 1;
    const int s = cm_RequestCreateHE(&r);
    duo_Note("production %d", duo_Wait(s));
    // Client 1 sends a cart from the smithy to the bakery.
  } else {
    duo_Wait(cm_RequestSellObjekt(smithy->GebID, -1, OBJ_CART_MIDDLE, 1, gm_CurrentTown, 0));
  }
  duo_Barrier();
  ObjektInst* cart = gm_FindFirstObjekt(gm_ListOf(smithy), 2, GM_OK_PROT, (int)OBJ_CART_MIDDLE, GM_OK_DEEP);
  duo_Barrier();
  if (ctx.index == 1 && cart) {
    HandlungRequest r = request(15, master->PlayerID, -1, HE_FLAG_LOCAL);
    const int32_t c = cart->ObjID, from = smithy->GebID, to = bakery->GebID;
    memcpy(r.Daten + 0, &c, 4);
    memcpy(r.Daten + 4, &from, 4);
    memcpy(r.Daten + 8, &to, 4);
    duo_Note("transport %d", duo_Wait(cm_RequestCreateHE(&r)));
  }
  // Client 0 asks for two constructions nobody may build: an unknown
  // prototype and a group name with a path.
  if (ctx.index == 0) {
    for (int32_t prot : {99, 4}) {
      HandlungRequest r = request(HE_GEBAEUDE_BAUEN, master->PlayerID, master->PlayerID, HE_FLAG_LOCAL);
      memcpy(r.Daten + 4, &prot, 4);
      const char* group = prot == 4 ? "../gb_HUETTE" : "gb_HUETTE";
      memcpy(r.Daten + 68, group, strlen(group));
      duo_Note("construction %d", duo_Wait(cm_RequestCreateHE(&r)));
    }
    // The market day from six o'clock, driven by client 0.
    HandlungRequest m = request(59, master->PlayerID, -1, HE_FLAG_PERSONAL);
    duo_Note("supervisor %d", duo_Wait(cm_RequestCreateHE(&m)));
  }
  duo_Barrier();
  // Two hours of the clock; then iron arrives and two more hours pass.
  if (ctx.index == 0) {
    for (int step = 0; step < 4; ++step) {
      GameTime t = gm_Now;
      gm_AddTime(&t, 0, 30, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
    duo_Wait(cm_RequestSellObjekt(store->ObjID, -1, kIron, 50, gm_CurrentTown, 0));
    for (int step = 0; step < 4; ++step) {
      GameTime t = gm_Now;
      gm_AddTime(&t, 0, 30, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
  }
  duo_Barrier();
  const ObjektInst* nails = gm_FindFirstObjekt(gm_ListOf(store), 1, GM_OK_PROT, kNails);
  const ObjektInst* iron = gm_FindFirstObjekt(gm_ListOf(store), 1, GM_OK_PROT, kIron);
  duo_Out("nails %d iron %d", nails ? nails->Menge : 0, iron ? iron->Menge : 0);
  duo_Out("cart bound %d", cart ? ((cart->b19 & 0x40) != 0 ? 1 : 0) : -1);
  int constructions = 0;
  for (const Handlung& h : Handlungen) constructions += h.Typ == HE_GEBAEUDE_BAUEN;
  duo_Out("constructions %d", constructions);
  duo_Out("market price %d", (int)(gm_Markt[0].Goods[0].Price * 100));
}
