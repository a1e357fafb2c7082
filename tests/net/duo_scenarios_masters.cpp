// Rounds of a small town whose businesses computer masters run: a bakery
// that makes flour and bread, a bank and a trading post with a cart for the
// neighbour's post. The clock runs from 6:00 to 23:00 in half-hour steps,
// then the round ends; each round prints one line a master with what the
// master's business has come to. One client alone or two through the
// server: the masters think on the machine their holder's PlayerID chooses.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai.h"
#include "ai_meister.h"
#include "ai_open.h"
#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "gm_market.h"
#include "gs.h"
#include "he_pool.h"
#include "vfs.h"

namespace duo_masters {

enum {
  BAKERY = 23, BANK = 14, POST = 26, FOREIGN_POST = 71, MARKET = 29, BAKER = 24, BANKER = 12,
  TRADER = 30, FLOUR = 456, BREAD = 371, GRAIN = 466, NAILS = 341, LAW_RATE = 13,
};

struct Business {
  GebaeudeInst* g;
  PlayerRecord* holder;
  PlayerRecord* master;
};

PlayerRecord* person(int kind, GebaeudeInst* work, int beruf, int klasse) {
  uint16_t s = gm_CreatePlayer(kind, -1, -1, 30, nullptr, 0, 0, 0);
  if (s == GM_NO_SLOT) return nullptr;
  PlayerRecord* p = &gm_Players[s];
  p->Kind = static_cast<uint8_t>(kind);
  p->Beruf = static_cast<uint8_t>(beruf);
  p->ArbeiterKlasse = static_cast<uint8_t>(klasse);
  if (work) p->Arbeitsplatz = gm_GebHandle(work);
  if (beruf) ai_ResetMeisterState(p);
  return p;
}

Business business(int prot, int beruf, int workers) {
  Business b{};
  b.holder = person(5, nullptr, 0, 0);
  if (!b.holder) return b;
  gm_CreateObjekt(b.holder->PlayerID, gm_GetTownCoin(0), 60000);
  b.g = gm_CreateGebaeude(prot, b.holder->Slot);
  if (!b.g) return b;
  gm_SetGebaeudeOwner(b.g, b.holder->Slot, b.holder->Slot);
  gm_InitLagerSlots(b.g);
  b.master = person(2, b.g, beruf, 0);
  const GebaeudeProt* gp = gm_GebProt(prot);
  for (int i = 0; i < workers && gp; ++i) person(0, b.g, 0, gp->ArbeiterKlasse[0]);
  return b;
}

int count_workers(const GebaeudeInst* g) {
  int n = 0;
  for (const PlayerRecord& p : gm_Players)
    n += p.Slot != GM_NO_SLOT && p.ArbeiterKlasse && p.Arbeitsplatz == gm_GebHandle(g);
  return n;
}
int count_carts(const GebaeudeInst* g) {
  int n = 0;
  for (int i = 0; i < GM_OBJ_INST; ++i) {
    const ObjektInst& o = lpObjekteINST[i];
    n += o.ObjProt && gm_ObjKind(o.ObjProt) == KIND_CART && gm_GetI32(o.Werte, 0) == g->GebID;
  }
  return n;
}
int stock_units(GebaeudeInst* g) {
  ObjektInst* s = ai_FindIn(g, OBJ_STOCK);
  if (!s) s = ai_FindIn(g, OBJ_GENERAL_STORE);
  int n = 0;
  for (ObjektInst* o = s ? gm_FirstChild(s) : nullptr; o; o = gm_NextObjekt(o)) n += gm_GetUsableAmount(s, o);
  return n;
}

void run_rounds(const duo_Context& ctx, int rounds) {
  const char* data = getenv("ORVEK_DATA");
  std::string root = std::string(data ? data : ".") + "/";
  if (vfs_init(root.c_str(), 0) != 1 || ai_Init() != 1) return duo_Out("no method file");
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  cm_HumanPlayers = ctx.players;
  if (!ctx.network) cm_PlayerIndex = 0;
  // The masters' decisions draw from a fixed sequence on every machine.
  ai_SeedRandom(1234u + static_cast<uint32_t>(ctx.index));
  gs_Gesetze[LAW_RATE].value = 16;
  gm_InitMarkets();
  gm_InitMarketGoods(0);
  snprintf(gm_TownInfo[1].Name, sizeof gm_TownInfo[1].Name, "Nachbar");
  gm_InitMarketGoods(1);
  // The town, made alike on every machine before anything is posted.
  GebaeudeInst* market = gm_CreateGebaeude(MARKET, GM_NO_SLOT);
  ObjektInst* stand = market ? ai_FindIn(market, OBJ_STAND_FIRST) : nullptr;
  // The stand's own store, which the market's searches find.
  ObjektInst* stall = stand ? ai_FindChild(stand, OBJ_GENERAL_STORE) : nullptr;
  if (stand && !stall) stall = gm_CreateObjekt(stand->ObjID, OBJ_GENERAL_STORE, 3);
  if (!stall) return duo_Out("no market");
  stall->Menge = 3;
  stall->Werte[0] = 16;
  gm_MarktplatzOf[0] = market;
  // The two road buildings the carts drive through.
  gm_CreateGebaeude(68, GM_NO_SLOT);
  gm_CreateGebaeude(69, GM_NO_SLOT);
  for (MarktWare& w : gm_Markt[0].Goods) {
    if (!w.ObjProt) continue;
    w.Available = 1;
    gm_CreateObjekt(stall->ObjID, w.ObjProt, 20);
  }
  // Grain is no good of the town's market, but a farmer sells it at the stand.
  gm_CreateObjekt(stall->ObjID, GRAIN, 40);
  Business bakery = business(BAKERY, BAKER, 3);
  Business bank = business(BANK, BANKER, 0);
  Business post = business(POST, TRADER, 1);
  if (!bakery.master || !bank.master || !post.master) return duo_Out("no town");
  ObjektInst* list = ai_FindIn(bakery.g, OBJ_GOODS);
  if (!list) return duo_Out("no production list");
  for (ObjektInst* o = gm_FirstChild(list); o; o = gm_NextObjekt(o)) o->Menge = 1;
  gm_CreateObjekt(list->ObjID, FLOUR, 2);
  gm_CreateObjekt(list->ObjID, BREAD, 2);
  gm_SetI32(bank.g, 101, 10);
  gm_CreateObjekt(bank.g->GebID, gm_GetTownCoin(0), 20000);
  ObjektInst* post_store = gm_CreateObjekt(post.g->GebID, OBJ_GENERAL_STORE, 2);
  if (post_store) post_store->Werte[0] = 8;
  gm_CreateObjekt(post.g->GebID, OBJ_CART_BIG, 1);
  GebaeudeInst* neighbour = gm_CreateGebaeude(FOREIGN_POST, GM_NO_SLOT);
  ObjektInst* far_store = neighbour ? ai_FindIn(neighbour, OBJ_POST_STORE1) : nullptr;
  if (!far_store) return duo_Out("no neighbour");
  gm_SetI32(neighbour, 101, 1);
  far_store->Werte[0] = 8;
  gm_CreateObjekt(far_store->ObjID, NAILS, 30);
  if (MarktWare* w = gm_FindMarketGood(1, NAILS)) w->Available = 1;
  ai_ClockRecord.Last = gm_Now;
  Business all[] = {bakery, bank, post};
  duo_Barrier();
  for (int round = 0; round < rounds; ++round) {
    if (ctx.index == 0) {
      GameTime t = gm_Now;
      if (round > 0) t = {gm_Now.round + 1, 6, 0, 0};
      duo_Wait(cm_RequestSetTime(&t));
      while (gm_Now.hour < 23) {
        gm_AddTime(&t, 0, 30, 0);
        duo_Wait(cm_RequestSetTime(&t));
      }
    }
    // Answers to the last steps may still be under way: two barriers.
    duo_Barrier();
    duo_Barrier();
    for (const Business& b : all) {
      duo_Out("%d,%d,%d,%d,%d,%d,%d,%d,%d", round + 1, b.master->Slot, gm_GebTyp(b.g), gm_GetPlayerCash(b.holder),
              gm_GetPlayerWealth(b.holder->Slot), count_workers(b.g), count_carts(b.g), stock_units(b.g),
              gm_GetI32(b.g, 101));
    }
    duo_Barrier();
    // The round transition clears the purchase marks on every machine alike.
    for (PlayerRecord& p : gm_Players)
      if (p.Slot != GM_NO_SLOT) p.Flags456 &= 0xE0874703u;
    duo_Barrier();
  }
  int trips = 0, productions = 0;
  for (const Handlung& h : Handlungen) trips += h.Typ == 11, productions += h.Typ == 4;
  duo_Note("trips %d productions %d", trips, productions);
}

}  // namespace duo_masters

DUO_SCENARIO(masters_3) { duo_masters::run_rounds(ctx, 3); }
DUO_SCENARIO(masters_20) { duo_masters::run_rounds(ctx, 20); }
