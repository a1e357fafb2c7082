// The market of the two-client scenarios that trade: the town's goods at
// the first stand of a market place, 20 of each, and the lines that show
// what the day did to them.
#pragma once

#include "duo.h"
#include "gm.h"
#include "gm_market.h"

namespace duo_market {

struct Stall {
  ObjektInst* store = nullptr;
  float prices[GM_MARKET_GOODS] = {};  // each good's price before the day
};

// Fills the first stand of the market with the town's goods; false when the
// market has no stand.
inline bool stock(GebaeudeInst* market, Stall* s) {
  gm_InitMarketGoods(0);
  ObjektInst* stand =
      market ? gm_FindFirstObjekt(gm_ListOf(market), 2, GM_OK_PROT, (int)OBJ_STAND_FIRST, GM_OK_DEEP) : nullptr;
  s->store = stand ? gm_CreateObjekt(stand->ObjID, OBJ_GENERAL_STORE, 1) : nullptr;
  if (!s->store) return false;
  for (int i = 0; i < GM_MARKET_GOODS; ++i) {
    MarktWare& w = gm_Markt[0].Goods[i];
    s->prices[i] = w.Price;
    if (!w.ObjProt) continue;
    w.Available = 1;
    gm_CreateObjekt(s->store->ObjID, w.ObjProt, 20);
  }
  return true;
}

// A line per good (price, level, stock at the stall) and one of how many
// prices moved, with the time.
inline void print_goods(const Stall& s) {
  int goods = 0, moved = 0;
  for (int i = 0; i < GM_MARKET_GOODS; ++i) {
    const MarktWare& w = gm_Markt[0].Goods[i];
    if (!w.ObjProt) continue;
    goods++;
    moved += w.Price != s.prices[i];
    duo_Out("good %d price %.4f level %.4f stock %d", w.ObjProt, (double)w.Price, (double)w.Reference,
            gm_GetUsableAmount(s.store, gm_FindFirstObjekt(gm_ListOf(s.store), 1, GM_OK_PROT, (int)w.ObjProt)));
  }
  duo_Out("market goods %d prices moved %d time %d:%02d", goods, moved, gm_Now.hour, gm_Now.minute);
}

}  // namespace duo_market
