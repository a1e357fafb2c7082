// The market trade of a computer master and its carts: what to sell, the
// reserved slots of needed raw materials, one trip per idle cart (unload,
// take goods to the market, fetch raw materials), repairs, carts that stand
// in a foreign building and the purchase of carts.
#include <cstring>

#include "ai.h"
#include "ai_later.h"
#include "ai_meister.h"
#include "cm.h"
#include "gm.h"
#include "gm_market.h"
#include "he.h"

namespace {

// MAX_CARTS sizes both the cart list of a trading or repair round and the list of strayed carts.
// Carts found after the sixteenth are left out of that call.
enum {
  HE_AI_WATCH_TRANSPORT = 11, HE_TRANSPORT = 15, HE_REPARATUR = 16, TYPE_POST = 9,
  TYPE_CARPENTER = 22, KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, REPAIR_BELOW = 33,
  MAX_CARTS = 16,
};

bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }

// The master's carts in the building: kind 29, owned by the holder, at home here.
int collect_carts(GebaeudeInst* g, int32_t holder, ObjektInst** out, int max) {
  int n = 0;
  struct Walk {
    static void go(ObjektInst* o, GebaeudeInst* g, int32_t holder, ObjektInst** out, int max, int* n, int depth,
                   int* budget) {
      // The budget of 4096 is shared by all levels of the walk, so it ends after a bounded number
      // of objects even if a list were to loop back on itself.
      for (; o && --*budget > 0; o = gm_NextObjekt(o)) {
        if (gm_ObjKind(o->ObjProt) == KIND_CART) {
          // The first four bytes of a cart's Werte hold the GebID of its home building. A cart
          // standing here that belongs elsewhere fails this test and is not returned.
          if (o->OwnerID == holder && gm_GetI32(o->Werte, 0) == g->GebID && *n < max) out[(*n)++] = o;
          continue;
        }
        if (depth < 8) go(gm_FirstChild(o), g, holder, out, max, n, depth + 1, budget);
      }
    }
  };
  int budget = 4096;
  Walk::go(gm_ListFirst(gm_ListOf(g)), g, holder, out, max, &n, 0, &budget);
  return n;
}

// Matches on the building and on the first four data bytes, where start_trip puts the cart's
// ObjID. If no first_action service is set, no cart counts as being on a trip.
bool cart_on_trip(const GebaeudeInst* g, int32_t cart_id) {
  he_ActionView v;
  for (bool ok = gm_Svc.first_action && gm_Svc.first_action(HE_AI_WATCH_TRANSPORT, &v); ok;
       ok = gm_Svc.next_action(&v)) {
    if (v.target != g->GebID || !v.data) continue;
    int32_t c;
    memcpy(&c, v.data, 4);
    if (c == cart_id) return true;
  }
  return false;
}

// Searches by owner rather than by building, because ai_MeisterCollectTrans posts these transports
// with -1 as the building. That way a cart already called home is not called again.
bool cart_sent_home(int32_t holder, int32_t cart_id) {
  he_ActionView v;
  for (bool ok = gm_Svc.first_action && gm_Svc.first_action(HE_TRANSPORT, &v); ok; ok = gm_Svc.next_action(&v)) {
    if (v.owner_id != holder || !v.data) continue;
    int32_t c;
    memcpy(&c, v.data, 4);
    if (c == cart_id) return true;
  }
  return false;
}

// Prices are cut to whole units, so 12.9 becomes 12 and 0.8 becomes 0. A price of zero or less
// also gives 0.
int32_t market_unit(int proto) {
  float p = ai_MarketPrice(proto);
  return p > 0.0f ? static_cast<int32_t>(p) : 0;
}

// Sells from a container to the town market at the market price.
void sell_to_market(PlayerRecord* m, int32_t from, int proto, int32_t units) {
  if (units <= 0) return;
  cm_RequestSellObjekt(-1, from, proto, units, gm_CurrentTown, market_unit(proto));
  ai_SetBudget(m, static_cast<int64_t>(ai_Budget(m)) + market_unit(proto));
  ai_Tally(m).sold += units;
}

// One trip request while it is being filled. Daten holds the cart at 0, the first stop at 4 and
// the master at 8. Three sale destinations start at 12, three purchase sources at 24, the 16-bit
// sale goods at 36, the 16-bit purchase goods at 42 and the purchase amounts at 48. Hence the
// limit of three sales and three purchases: a fourth entry would run into the next field.
struct Trip {
  HandlungRequest r;
  PlayerRecord* master;
  int sales, buys;
  bool any;
};

void start_trip(Trip* t, PlayerRecord* m, GebaeudeInst* g, ObjektInst* cart) {
  PlayerRecord* holder = ai_Holder(g);
  ai_InitRequest(&t->r, HE_AI_WATCH_TRANSPORT, holder ? holder->PlayerID : -1, g->GebID, 1);
  ai_PutI32(&t->r, 0, cart->ObjID);
  ai_PutI32(&t->r, 4, -1);
  ai_PutI32(&t->r, 8, m->PlayerID);
  // -1 marks an unused stop. post_trip relies on it to tell whether the trip has a sale
  // destination.
  for (int i = 0; i < 3; ++i) {
    ai_PutI32(&t->r, 12 + 4 * i, -1);
    ai_PutI32(&t->r, 24 + 4 * i, -1);
  }
  t->r.Daten[69] = ai_TripsOverLimit() ? 1 : 0;
  t->master = m;
  t->sales = t->buys = 0;
  t->any = false;
}

// Loads a good from the storage onto the cart as one sale entry.
int32_t load_sale(Trip* t, ObjektInst* load, ObjektInst* storage, int proto, int32_t units, int32_t dest) {
  // Returns the units really loaded, or 0 when the three entries are used up or nothing fits, so
  // callers can subtract the result from what is still to be sold.
  if (t->sales >= 3 || units <= 0 || !load || !storage) return 0;
  int32_t fit = gm_GetFreeStorage(load, proto, units);
  if (fit <= 0) return 0;
  cm_RequestSellObjekt(load->ObjID, storage->ObjID, proto, fit, gm_CurrentTown, 0);
  ai_PutI32(&t->r, 12 + 4 * t->sales, dest);
  ai_PutU16(&t->r, 36 + 2 * t->sales, static_cast<uint16_t>(proto));
  ++t->sales;
  t->any = true;
  ai_Tally(t->master).sold += fit;
  return fit;
}

void add_purchase(Trip* t, ObjektInst* load, int proto, int32_t units, int32_t source) {
  if (t->buys >= 3 || units <= 0) return;
  // The amount is limited to the capacity of the cargo object: 50 wanted with a capacity of 20
  // enters 20. Without a cargo object the capacity is 0 and no entry is made.
  int32_t cap = load ? gm_GetCapacity(load) : 0;
  if (cap < units) units = cap;
  if (units <= 0) return;
  ai_PutI32(&t->r, 24 + 4 * t->buys, source);
  ai_PutU16(&t->r, 42 + 2 * t->buys, static_cast<uint16_t>(proto));
  ai_PutI32(&t->r, 48 + 4 * t->buys, units);
  ++t->buys;
  t->any = true;
  ai_Tally(t->master).bought += units;
}

void post_trip(Trip* t) {
  int32_t first;
  memcpy(&first, t->r.Daten + 12, 4);
  // A trip without a sale destination heads straight for its first purchase source. Call this only
  // when t->any is set, otherwise both candidates may be -1.
  if (first == -1) memcpy(&first, t->r.Daten + 24, 4);
  ai_PutI32(&t->r, 4, first);
  cm_RequestCreateHE(&t->r);
  ++ai_TradeCount;
  ++ai_Tally(t->master).trips;
}

void post_repair(PlayerRecord* holder, GebaeudeInst* g, ObjektInst* cart) {
  HandlungRequest r;
  ai_InitRequest(&r, HE_REPARATUR, holder ? holder->PlayerID : -1, g->GebID, 1);
  gm_AddTime(&r.Start, 0, 0, 10);
  ai_PutI32(&r, 0, cart->ObjID);
  // The amount to repair is what is missing to 100: a cart in condition 30 asks for 70.
  ai_PutI32(&r, 4, 100 - cart->Zustand);
  ai_PutI32(&r, 12, 5);
  ai_PutI32(&r, 44, 0);
  cm_RequestCreateHE(&r);
}

bool in_plans(int proto) { return ai_FindProduct(proto) >= 0 || ai_FindRaw(proto) >= 0; }

// Sends a field patch for the first four bytes of the item's Werte, and only if the value changes,
// so repeated rounds do not repeat the request. A null item is accepted, which lets callers pass
// the result of ai_FindChild directly.
void set_reserve(ObjektInst* item, int32_t v) {
  if (!item || gm_GetI32(item->Werte, 0) == v) return;
  if (cm_BeginFieldPatch(item, item->ObjID) && !cm_AddFieldSet(4, 1, offsetof(ObjektInst, Werte), &v))
    cm_RequestSetFields();
}

// Works in two stages. First it sets sellAmount in the shared plans, then it goes through the
// carts, each of which takes up to three sales and three purchases out of those amounts. What one
// cart cannot carry stays in the plan for the next, so the plans must be filled before this is
// called.
void trade(PlayerRecord* m, ObjektInst* storage, bool general) {
  GebaeudeInst* g = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(g);
  if (!g || !holder || !storage) return;
  int type = gm_GebTyp(g);
  int cap = gm_GetCapacity(storage);
  for (int r = 0; r < ai_RawPlan.count; ++r) {
    RawPlanEntry& e = ai_RawPlan.e[r];
    if ((e.flags & (AI_PF_NEEDED | AI_PF_GATHERED)) || !(e.flags & AI_PF_PRODUCE)) continue;
    // Stock above a third of the capacity is put up for sale. With a capacity of 60, a stock of 21
    // qualifies (63 > 60) and 20 does not. The carpenter keeps about half: of 21 it offers 10.
    if (static_cast<int64_t>(e.stock) * 3 > cap)
      e.sellAmount = !general && type == TYPE_CARPENTER ? e.stock / 2 : e.stock;
  }
  uint32_t& marks = ai_HourMarks(m);
  // Bit 0x200 lets the product part run once per odd hour. It is cleared only by a call in an even
  // hour, so the master must be run in those hours too.
  if (gm_Now.hour % 2 == 0) {
    marks &= ~0x200u;
  } else if (!(marks & 0x200)) {
    marks |= 0x200;
    for (int i = 0; i < ai_ProductPlan.count; ++i) {
      ProductPlanEntry& e = ai_ProductPlan.e[i];
      if (e.flags & (AI_PF_NEEDED | AI_PF_GATHERED)) continue;
      // Products out of production always qualify. Those still produced need more than a third of
      // the capacity in the general store, or more than 3 units elsewhere.
      bool eligible = !(e.flags & AI_PF_PRODUCE) || (general ? static_cast<int64_t>(e.stock) * 3 > cap : e.stock > 3);
      float market = ai_MarketPrice(e.proto);
      if (!eligible || market <= 0.0f) continue;
      float ratio = ai_BasePrice(e.proto) / market;
      float r = static_cast<float>(ai_Random(32768)) / 32767.0f;
      // Sells only while the market pays more than the base price, and more readily the larger the
      // gap. Base 60 against market 100 gives 0.6, which passes for r from about 0.28 up, or from
      // about 0.48 in the general store.
      if (ratio < 1.0f && ratio <= (general ? 0.0f : 0.25f) + 1.25f * r) e.sellAmount = e.stock;
    }
    int32_t cash = gm_GetPlayerCash(holder);
    // The smaller of budget and cash is the starting sum. With a budget of 3000 and cash of 10000
    // the sale is due, and it starts from 3000.
    if (ai_EmergencySaleDue(ai_Budget(m), cash)) ai_MarkEmergencySale(ai_Budget(m) < cash ? ai_Budget(m) : cash);
    for (int i = 0; i < ai_ProductPlan.count; ++i) {
      ProductPlanEntry& e = ai_ProductPlan.e[i];
      if ((e.flags & (AI_PF_NEEDED | AI_PF_GATHERED)) || static_cast<int64_t>(e.stock) * 4 <= static_cast<int64_t>(cap) * 3)
        continue;
      // Above three quarters of the capacity a quarter of the stock goes, at least 5 units but no
      // more than there are. With a capacity of 60 and a stock of 46 that is 11. This replaces an
      // amount set by the price test or the emergency sale.
      int32_t want = e.stock / 4 > 5 ? e.stock / 4 : 5;
      e.sellAmount = want < e.stock ? want : e.stock;
    }
  }
  if (!general) {
    for (int r = 0; r < ai_RawPlan.count; ++r)
      if (ai_RawPlan.e[r].flags & (AI_PF_NEEDED | AI_PF_GATHERED)) set_reserve(ai_FindChild(storage, ai_RawPlan.e[r].proto), 4);
    if (type >= 11 && type <= 13)
      for (int i = 0; i < ai_ProductPlan.count; ++i)
        if (!(ai_ProductPlan.e[i].flags & (AI_PF_NEEDED | AI_PF_GATHERED)))
          set_reserve(ai_FindChild(storage, ai_ProductPlan.e[i].proto), 0);
  }
  gm_Summary a, b;
  gm_GetProductionSummary(g, &a, !general);
  // b is filled only outside the general store, and have_b keeps the loop over foreign goods from
  // reading it otherwise.
  bool have_b = !general && gm_GetProductionSummary(g, &b, false);
  ObjektInst* carts[MAX_CARTS];
  int n = collect_carts(g, holder->PlayerID, carts, MAX_CARTS);
  GebaeudeInst* market_place = gm_MarktplatzOf[gm_CurrentTown];
  int32_t market_id = market_place ? market_place->GebID : -1;
  for (int c = 0; c < n; ++c) {
    ObjektInst* cart = carts[c];
    // A worn cart gets a repair instead of a trip, so it is neither unloaded nor loaded in this
    // round.
    if (cart->Zustand < REPAIR_BELOW) {
      post_repair(holder, g, cart);
      continue;
    }
    // A cart already under way must be skipped, or it would get a second trip on top of the open
    // one.
    if (cart_on_trip(g, cart->ObjID)) continue;
    ObjektInst* load = ai_FindChild(cart, OBJ_CARGO);
    Trip t;
    start_trip(&t, m, g, cart);
    // Unload: needed raw materials into the storage, everything else sold.
    gm_CargoSummary cs;
    if (load && gm_GetCargoSummary(cart, &cs)) {
      for (int i = 0; i < cs.count; ++i) {
        int proto = cs.prot[i];
        int32_t left = cs.menge[i];
        if (!proto || left <= 0) continue;
        int r = ai_FindRaw(proto);
        if (r >= 0 && (ai_RawPlan.e[r].flags & AI_PF_NEEDED)) {
          int32_t fit = gm_GetFreeStorage(storage, proto, left);
          if (fit <= 0) {
            // A slot of an unneeded or less important raw material makes room.
            for (int s = 0; s < a.count; ++s) {
              int other = ai_FindRaw(a.prot[s]);
              if (other < 0 || a.prot[s] == proto) continue;
              const RawPlanEntry& o = ai_RawPlan.e[other];
              // A higher priority number means less important here, so a needed raw material gives
              // way only to one with a lower number.
              if (!(o.flags & AI_PF_NEEDED) || o.priority > ai_RawPlan.e[r].priority) {
                sell_to_market(m, storage->ObjID, a.prot[s], a.menge[s]);
                // The free space was measured before the slot was emptied, so the new limit comes
                // from that slot's capacity instead.
                fit = left < a.capacity[s] ? left : a.capacity[s];
                break;
              }
            }
          }
          if (fit > 0) {
            cm_RequestSellObjekt(storage->ObjID, load->ObjID, proto, fit, gm_CurrentTown, 0);
            left -= fit;
          }
        }
        // Takes whatever the storage did not accept, as well as goods that are not needed raw
        // materials.
        if (left > 0) sell_to_market(m, load->ObjID, proto, left);
      }
    }
    // Foreign goods leave the storage.
    for (int grp = 0; grp < (have_b ? 2 : 1); ++grp) {
      const gm_Summary& s = grp == 0 ? a : b;
      for (int k = 0; k < s.count && t.sales < 3; ++k) {
        if (!s.prot[k] || in_plans(s.prot[k])) continue;
        int32_t loaded = load_sale(&t, load, storage, s.prot[k], s.menge[k], market_id);
        // The item type is dropped from the storage only when its whole amount went onto the cart.
        // A remainder keeps its entry.
        if (loaded >= s.menge[k]) cm_RequestRemoveItemType(storage->ObjID, s.prot[k]);
      }
    }
    for (int i = 0; i < ai_ProductPlan.count && t.sales < 3; ++i) {
      ProductPlanEntry& e = ai_ProductPlan.e[i];
      // Subtracting the loaded units hands the rest on to the next cart: of 50 to sell, a cart
      // taking 20 leaves 30.
      if (e.sellAmount > 0) e.sellAmount -= load_sale(&t, load, storage, e.proto, e.sellAmount, market_id);
    }
    for (int r = 0; r < ai_RawPlan.count && t.sales < 3; ++r) {
      RawPlanEntry& e = ai_RawPlan.e[r];
      if (e.sellAmount <= 0) continue;
      // Raw materials the market carries travel by cart. The others are sold straight out of the
      // storage and use up none of the three sale entries.
      if (gm_FindInMarket(e.proto)) {
        e.sellAmount -= load_sale(&t, load, storage, e.proto, e.sellAmount, market_id);
      } else {
        sell_to_market(m, storage->ObjID, e.proto, e.sellAmount);
        e.sellAmount = 0;
      }
    }
    for (int r = 0; r < ai_RawPlan.count && t.buys < 3; ++r) {
      RawPlanEntry& e = ai_RawPlan.e[r];
      if (e.buyAmount <= 0 || !e.supplier) continue;
      add_purchase(&t, load, e.proto, e.buyAmount, e.supplier->GebID);
      // Clearing the amount keeps the next cart from ordering the same raw material again.
      e.buyAmount = 0;
    }
    if (t.any) post_trip(&t);
  }
}

}  // namespace

// Either shortage is enough: a budget below 3200 or cash below 8000.
int ai_EmergencySaleDue(int32_t budget, int32_t cash) { return budget < 3200 || cash < 8000; }

void ai_MarkEmergencySale(int32_t total) {
  int64_t sum = total;
  for (int i = 0; i < ai_ProductPlan.count && sum < 32000; ++i) {
    ProductPlanEntry& e = ai_ProductPlan.e[i];
    if (e.flags & (AI_PF_NEEDED | AI_PF_GATHERED)) continue;
    int32_t p = static_cast<int32_t>(ai_MarketPrice(e.proto));
    // A good priced below 1 fetches nothing toward the sum.
    if (p < 1) continue;
    // Aims at 32000 from a single good: at a price of 50 that is 640 units. A price above 32000
    // would divide to 0, so at least one unit is asked for. The stock then limits what is marked.
    int32_t want = 32000 / p > 1 ? 32000 / p : 1;
    e.sellAmount = want < e.stock ? want : e.stock;
    sum += static_cast<int64_t>(want) * p;
  }
}

void ai_MeisterTrade(PlayerRecord* m, ObjektInst* storage) {
  if (storage && storage->ObjProt == OBJ_GENERAL_STORE) {
    ai_MeisterTradeAllgemein(m, storage);
    return;
  }
  trade(m, storage, false);
}

void ai_MeisterTradeAllgemein(PlayerRecord* m, ObjektInst* storage) { trade(m, storage, true); }

int ai_TripsOverLimit() {
  // The batch size follows the town simulation's population.
  int32_t population = 0;
  // The market's own population figure is the fallback when no source is set or the source fails.
  if (!gm_TownPopulationSource || !gm_TownPopulationSource(&population)) population = gm_Markt[gm_CurrentTown].Population;
  return ai_CountOpenHandlungen() > ai_GetTradeBatchSize(population);
}

int ai_CountOpenHandlungen() {
  int n = 0;
  he_ActionView v;
  for (bool ok = gm_Svc.first_action && gm_Svc.first_action(HE_AI_WATCH_TRANSPORT, &v); ok;
       ok = gm_Svc.next_action(&v))
    ++n;
  // Each human player adds the full trade count: 5 open trips, 2 humans and a count of 3 give 11.
  // A negative number of humans counts as none.
  return n + (cm_HumanPlayers > 0 ? cm_HumanPlayers : 0) * ai_TradeCount;
}

// ------------------------------------------------------------------ carts

void ai_MeisterCollectTrans(PlayerRecord* m) {
  uint32_t& marks = ai_HourMarks(m);
  if (gm_Now.hour % 2 == 0) {
    marks &= ~0x80u;
    return;
  }
  if (marks & 0x80) return;
  marks |= 0x80;
  GebaeudeInst* g = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(g);
  if (!g || !holder || !lpObjekteINST) return;
  int carts = 0, long_carts = 0;
  struct Lost {
    int32_t cart, at;
  } lost[MAX_CARTS];
  int nl = 0;
  // Scans the whole object table because strayed carts stand in other buildings, where the walk in
  // collect_carts would not reach them. A cart standing in no building is counted but not called
  // home.
  for (int i = 0; i < GM_OBJ_INST; ++i) {
    ObjektInst* o = &lpObjekteINST[i];
    if (!o->ObjProt || gm_ObjKind(o->ObjProt) != KIND_CART || gm_GetI32(o->Werte, 0) != g->GebID) continue;
    ++carts;
    if (o->ObjProt == OBJ_CART_BIG) ++long_carts;
    GebaeudeInst* at = gm_GetObjektGebaeude(o);
    if (at && at != g && nl < MAX_CARTS) lost[nl++] = {o->ObjID, at->GebID};
  }
  for (int i = 0; i < nl; ++i) {
    if (cart_on_trip(g, lost[i].cart) || cart_sent_home(holder->PlayerID, lost[i].cart)) continue;
    HandlungRequest r;
    ai_InitRequest(&r, HE_TRANSPORT, holder->PlayerID, -1, 2);
    ai_PutI32(&r, 0, lost[i].cart);
    ai_PutI32(&r, 4, lost[i].at);
    ai_PutI32(&r, 8, g->GebID);
    cm_RequestCreateHE(&r);
  }
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  int level = gp ? gp->Level : 1;
  // The base price is cut to a whole number once, so the payment request and the budget use the
  // same amount.
  auto buy = [&](int proto) {
    int32_t price = static_cast<int32_t>(ai_BasePrice(proto));
    cm_RequestMoveWare(-1, holder->PlayerID, gm_CurrentTown, price);
    cm_RequestSellObjekt(g->GebID, -1, proto, 1, gm_CurrentTown, 0);
    ai_SetBudget(m, static_cast<int64_t>(ai_Budget(m)) - price);
  };
  // The budget must exceed twice the price: a cart at 1000 needs at least 2001.
  auto affordable = [&](int proto) { return static_cast<int64_t>(ai_Budget(m)) > 2 * static_cast<int64_t>(ai_BasePrice(proto)); };
  // At most one such purchase until the mark is reset, and never more carts than the building's
  // level. A building without a prototype counts as level 1.
  bool gates = !ai_PurchaseMade(m) && carts < level;
  if (gm_GebTyp(g) == TYPE_POST) {
    // Also true with no carts at all. This small cart skips the level, chance and budget tests and
    // does not use up the purchase mark.
    if (carts == long_carts) {
      buy(OBJ_CART_SMALL);
      return;
    }
    // Even when the gates are open, only 2 draws in 750 lead to a purchase.
    if (!gates || ai_Random(750) >= 2) return;
    int proto = long_carts == 0 ? OBJ_CART_BIG : ai_Random(8) < 4 ? OBJ_CART_MIDDLE : OBJ_CART_BIG;
    if (!affordable(proto)) return;
    buy(proto);
    ai_SetPurchaseMade(m);
    return;
  }
  // Under a human holder, carts are bought only if bit 4 of MeisterState[0] is set. A computer
  // holder needs no such permission.
  bool may = !human(holder) || (m->MeisterState[0] & 4);
  if (carts == 0) {
    if (may) buy(OBJ_CART_SMALL);
    return;
  }
  if (!may || !gates || ai_Random(750) >= 2 || !affordable(OBJ_CART_MIDDLE)) return;
  buy(OBJ_CART_MIDDLE);
  ai_SetPurchaseMade(m);
}

void ai_RepairCarts(PlayerRecord* m) {
  if (!ai_IsLocalMeister(m) || !(m->MeisterState[0] & 1)) return;
  GebaeudeInst* g = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(g);
  if (!g || !holder) return;
  ObjektInst* carts[MAX_CARTS];
  int n = collect_carts(g, holder->PlayerID, carts, MAX_CARTS);
  // The threshold is drawn anew for each cart, from 40 to 71. A cart below 40 is always sent for
  // repair and one at 72 or more never is, so this acts earlier than the fixed limit in trade().
  for (int i = 0; i < n; ++i)
    if (carts[i]->Zustand < 40 + ai_Random(32)) post_repair(holder, g, carts[i]);
}
