// The market supervisor: every game hour of the day the town itself makes
// and uses goods at its market stands, trades with the trading posts of the
// other towns, moves each good's demand level and refreshes the prices.
//
// The supervisor never writes a goods entry: it edits a copy and sends the
// difference with command 64, so every machine changes the entry alike.
#include <algorithm>
#include <cstring>

#include "cm.h"
#include "gm.h"
#include "gm_market.h"
#include "he_economy.h"
#include "he_pool.h"
#include "sim.h"

namespace {

enum { kTownPurse = 5120000, kKindRawA = 23, kKindRawB = 37 };

// The stack of a good inside a store (null when the store holds none).
ObjektInst* stack_of(ObjektInst* store, int prot) {
  if (!store) return nullptr;
  return gm_FindFirstObjekt(gm_ListOf(store), 2, GM_OK_PROT, prot, GM_OK_DEEP);
}
int usable(ObjektInst* store, int prot) {
  ObjektInst* s = stack_of(store, prot);
  return s ? gm_GetUsableAmount(store, s) : 0;
}

// Demand levels drift back: a level far above (or below) the norm snaps to
// the other side with a chance that grows with the distance.
void snap(float& r, float q, float hi, float lo, float to_low, float to_high) {
  if (r > q * hi && sim_DriverFloat() > q * hi / r) r = to_low;
  else if (r < q * lo && sim_DriverFloat() > r / (q * lo)) r = to_high;
}

void refresh_price(MarktWare& w, int town, int entry, bool when) {
  if (when) w.Price = gm_GetMarketGoodPrice(town, entry);
}

}  // namespace

float he_MarktSupply(int bonus, int32_t target, float hours) {
  float s = (float)(bonus + 80) * ((float)target / 14.0f * hours) * 0.01f;
  return s != 0.0f && s < 1.0f ? 1.0f : s;
}

void he_MarktProduced(MarktWare& w, int stock, float h, int town, ObjektInst* stand) {
  const float q = w.Stock, A = (float)w.ProdTown;
  sim_DriverRandom(10);
  const float s1 = he_MarktSupply(sim_DriverRandom(100), w.ProdTown, h);
  if ((float)stock < A * 0.5f) {
    w.Trade[0] += (int32_t)s1;
    if (w.Reference > q * 0.5f && stand) cm_RequestSellObjekt(stand->ObjID, -1, w.ObjProt, (int32_t)s1, town, 0);
    w.Reference += h * A / 14.0f * 0.8f;
  } else if ((float)stock > A * 0.75f) {
    float c1 = h * A / 14.0f;
    w.Reference = std::max(std::max(w.Reference - c1 * 0.6f, q * 0.25f), 1.0f);
    c1 = std::max(c1, 1.0f);
    if (stand) cm_RequestSellObjekt(-1, stand->ObjID, w.ObjProt, (int32_t)c1, town, 0);
    w.Trade[1] += (int32_t)c1;
  }
  snap(w.Reference, q, 1.5f, 0.4f, q * 0.4f, q * 1.5f);
}

void he_MarktConsumed(MarktWare& w, int stock, float h, int town, ObjektInst* stand, bool tutorial) {
  const float q = w.Stock;
  sim_DriverRandom(10);
  const float g = h * q / 14.0f;
  w.TradeValue += g;
  int w_whole = 0;
  if (w.TradeValue >= 1.0f) {
    w_whole = (int)w.TradeValue;
    w.TradeValue -= (float)w_whole;
  }
  const int e = std::min(w_whole, stock);
  if (e > 0) {
    w.Trade[1] += e;
    w.Reference = std::max(w.Reference - g * 0.6f, 1.0f);
    if (!tutorial && stand)
      cm_RequestSellObjekt(-1, stand->ObjID, w.ObjProt, std::max(1, (int)((float)e * 0.33f)), town, 0);
  } else {
    w.Reference += g * 0.8f;
    if (sim_DriverFloat() < 0.25f) {
      const int m = sim_DriverRandom(3) + 1;
      if (stand) cm_RequestSellObjekt(stand->ObjID, -1, w.ObjProt, m, town, 0);
      w.Reference += g * (float)m * 0.6f;
    }
    w.Reference = std::min(w.Reference, q * 3.0f);
  }
  snap(w.Reference, q, 1.5f, 0.4f, (float)e > q * 0.5f ? q * 0.4f : q * 0.8f, e != 0 ? q * 1.2f : q * 1.5f);
}

namespace {

// The goods of the played town at its stands.
void own_town(float h, bool tutorial) {
  const int town = gm_CurrentTown;
  if (town < 0 || town >= GM_MARKET_TOWNS) return;
  for (int i = 0; i < GM_MARKET_GOODS; ++i) {
    const MarktWare& cur = gm_Markt[town].Goods[i];
    if (!cur.ObjProt || !cur.Available) continue;
    ObjektInst* stand = gm_FindInMarket(cur.ObjProt);
    if (!stand) continue;  // traded, but no stand offers it
    MarktWare w = cur;
    const int kind = gm_ObjKind(w.ObjProt);
    const int stock = usable(stand, w.ObjProt);
    if (kind == kKindRawA || kind == kKindRawB) he_MarktProduced(w, stock, h, town, stand);
    else he_MarktConsumed(w, stock, h, town, stand, tutorial);
    const bool refresh = sim_DriverRandom(100) > 10 || gm_Now.hour == 12;
    refresh_price(w, town, i, refresh);
    cm_RequestAddMarketGood(&w, town);
  }
}

// The other towns, through the stores of their trading posts.
void other_towns(float h) {
  for (int d = 1; d < GM_MARKET_TOWNS && gm_TownInfo[d].Name[0]; ++d) {
    GebaeudeInst* post = gm_GetKontorOfTown(d);
    if (!post) continue;
    ObjektInst* exports = gm_FindFirstObjekt(gm_ListOf(post), 2, GM_OK_PROT, (int)OBJ_POST_STORE1, GM_OK_DEEP);
    ObjektInst* imports = gm_FindFirstObjekt(gm_ListOf(post), 2, GM_OK_PROT, (int)OBJ_POST_STORE2, GM_OK_DEEP);
    for (int i = 0; exports && i < GM_MARKET_GOODS; ++i) {
      const MarktWare& cur = gm_Markt[d].Goods[i];
      ObjektInst* stack = cur.ObjProt ? stack_of(exports, cur.ObjProt) : nullptr;
      if (!stack) continue;
      MarktWare w = cur;
      const float q = w.Stock;
      const float g = h * q / 14.0f;
      w.TradeValue += g;
      int l = 0;
      if (w.TradeValue >= 1.0f) {
        l = (int)w.TradeValue;
        w.TradeValue -= (float)l;
      }
      const int f = std::min(gm_GetUsableAmount(exports, stack), l);
      if (f > 0) cm_RequestSellObjekt(-1, exports->ObjID, w.ObjProt, f, d, 0);
      if ((float)f < g) w.Reference = std::min(w.Reference + (g - (float)f) * 0.4f, q * 3.0f);
      else w.Reference = std::max(std::max(w.Reference - g * 0.5f, q * 0.25f), 1.0f);
      snap(w.Reference, q, 2.5f, 0.8f, q * 0.8f, q * 2.5f);
      refresh_price(w, d, i, sim_DriverRandom(100) > 75);
      cm_RequestAddMarketGood(&w, d);
    }
    for (int i = 0; imports && i < GM_MARKET_GOODS; ++i) {
      const MarktWare& cur = gm_Markt[d].Goods[i];
      ObjektInst* stack = cur.ObjProt ? stack_of(imports, cur.ObjProt) : nullptr;
      if (!stack) continue;
      MarktWare w = cur;
      const float q = w.Stock;
      const float k = h * q / 14.0f;
      // The store lies in the post: its building is known.
      const int n = gm_GetFreeStorageIn(imports, post, w.ObjProt, (int)std::max(1.0f, (float)sim_DriverRandom(3) + k));
      if ((float)gm_GetUsableAmount(imports, stack) < q * 0.5f) {
        if (n > 0) cm_RequestSellObjekt(imports->ObjID, -1, w.ObjProt, n, d, 0);
        w.Reference = std::min(w.Reference + k * 0.5f, q * 3.0f);
      } else {
        w.Reference = std::max(std::max(w.Reference - k * 0.1f, q * 0.25f), 1.0f);
      }
      refresh_price(w, d, i, sim_DriverRandom(100) > 75);
      cm_RequestAddMarketGood(&w, d);
    }
  }
}

}  // namespace

void he_AllocMarktSupervisor(Handlung* h) {
  h->Next = h->Start;
  gm_SetTimeOfDay(&h->Next, 5, 0, 0);
  h->Extra = h->Next;
  gm_AddTime(&h->Next, 1, 0, 0);
}

void he_RunMarktSupervisor(Handlung* h) {
  if (!gm_FindFirstGebaeude(1, GM_GK_TYPE, 10) || gm_Now.hour > 20) {
    he_Free(h);
    return;
  }
  const int minutes = gm_TimeDiffMinutes(&h->Extra, &gm_Now);
  if (minutes <= 0) return;
  h->Extra = gm_Now;
  const PlayerRecord* lord = gm_GetPlayerById(gm_StadtHerr);
  if (h->State < 0) {
    he_SetOwner(h, lord ? lord->Slot : (uint16_t)HE_NO_SLOT);
    h->State = 0;
    return;
  }
  if (h->State > 0) return;
  if (lord && gm_GetPlayerCurrency(const_cast<PlayerRecord*>(lord), gm_CurrentTown) < kTownPurse)
    cm_RequestMoveWare(lord->PlayerID, -1, gm_CurrentTown, kTownPurse);
  const float hours = (float)minutes / 60.0f;
  const bool tutorial = he_Svc.game_mode && (he_Svc.game_mode() & HE_MODE_TUTORIAL);
  own_town(hours, tutorial);
  other_towns(hours);
  if (gm_Now.hour < 22) {
    h->Next = gm_Now;
    gm_AddTime(&h->Next, 1, 0, 0);
    h->State = 0;
  } else {
    he_Free(h);
  }
}
