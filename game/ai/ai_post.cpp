// The trading-post master: it buys goods where they are cheap (the posts of
// other towns, the residents' storages) and sells them where they fetch
// more (the posts of other towns, the stands of the market place), with
// its carts, changing money into the other towns' coins as the trips need.
#include <cstring>

#include "ai.h"
#include "ai_later.h"
#include "ai_meister.h"
#include "cm.h"
#include "gm.h"
#include "gm_market.h"
#include "he.h"

namespace {

enum {
  HE_AI_WATCH_TRANSPORT = 11, HE_REPARATUR = 16, PROT_FOREIGN_POST = 71, TYPE_RESIDENCE = 2,
  POST_TOWN_OFS = 101, REPAIR_BELOW = 33, FREE_CEILING = 1000000,
};
// Unit profit given to a good without any buyer. Such a good has no product entry either, so the
// planner also leaves its trip amount at 0.
constexpr float NO_PROFIT = -1000000.0f;

// The carts free to travel, handed from ai_CalcMeisterTransport to the two trade functions. The
// list is refilled at each scan, so it is valid only for the master whose turn is running. The
// array must hold as many carts as the local array of that scan.
struct IdleCarts {
  int count;
  ObjektInst* cart[16];
};
IdleCarts s_idle;

bool tradable(int town, int proto) {
  const MarktWare* w = gm_FindMarketGood(town, proto);
  return w && w->Available;
}

// The town is read from the building's own data and later selects a market, so a value outside the
// market range becomes -1 and the planner skips that post.
int post_town(const GebaeudeInst* g) {
  int32_t t = gm_GetI32(g, POST_TOWN_OFS);
  return t >= 0 && t < GM_MARKET_TOWNS ? t : -1;
}

ObjektInst* own_store(GebaeudeInst* g) { return ai_FindIn(g, OBJ_GENERAL_STORE); }

// A good the storage does not hold yet counts as stock 0, and without a storage the free room is 0
// as well.
void own_stock(ObjektInst* storage, int proto, int32_t* stock, int32_t* free) {
  ObjektInst* o = ai_FindChild(storage, proto);
  *stock = o ? gm_GetUsableAmount(storage, o) : 0;
  *free = storage ? gm_GetFreeStorage(storage, proto, FREE_CEILING) : 0;
}

// Keeps one entry per good, that of the most profitable supplier. With a base price of 10, an
// offer at 7 gives a profit of 3 and a later one at 8 only 2, so the first stays. On equal profit
// the later supplier wins. A full table refuses new goods, but goods already listed can still
// change to a better supplier.
void fill_purchase(GebaeudeInst* at, ObjektInst* store, ObjektInst* item, float price, uint32_t flags,
                   ObjektInst* storage) {
  float profit = ai_BasePrice(item->ObjProt) - price;
  int r = ai_FindRaw(item->ObjProt);
  if (r >= 0 && ai_RawPlan.e[r].unitProfit > profit) return;
  if (r < 0) {
    if (ai_RawPlan.count >= AI_PLAN_RAWS) return;
    r = ai_RawPlan.count++;
  }
  RawPlanEntry& e = ai_RawPlan.e[r];
  // An entry taken over from a worse supplier is wiped first, so nothing of the old offer
  // survives.
  memset(&e, 0, sizeof e);
  e.proto = item->ObjProt;
  e.product = -1;
  e.supplier = at;
  e.supplierStore = store;
  e.unitPrice = price;
  e.unitProfit = profit;
  e.priority = AI_PRIO_WEAPON;
  e.flags = flags;
  own_stock(storage, e.proto, &e.stock, &e.free);
  e.sourceAmount = gm_GetUsableAmount(store, item);
}

// The counterpart of fill_purchase for buyers: one entry per good, with the highest margin. It
// returns null when the known buyer pays better or the table is full.
ProductPlanEntry* fill_sale(GebaeudeInst* at, ObjektInst* store, int proto, float profit, uint32_t flags,
                            ObjektInst* storage) {
  int p = ai_FindProduct(proto);
  if (p >= 0 && ai_ProductPlan.e[p].margin > profit) return nullptr;
  if (p < 0) {
    if (ai_ProductPlan.count >= AI_PLAN_PRODUCTS) return nullptr;
    p = ai_ProductPlan.count++;
  }
  ProductPlanEntry& e = ai_ProductPlan.e[p];
  memset(&e, 0, sizeof e);
  e.proto = proto;
  for (int& x : e.raw) x = -1;
  e.destBuilding = at;
  e.destStore = store;
  e.margin = profit;
  e.priority = AI_PRIO_NONE;
  e.flags = flags;
  own_stock(storage, proto, &e.stock, &e.free);
  // The room left at the buyer, which later caps how much one trip may bring.
  e.destFree = gm_GetFreeStorage(store, proto, FREE_CEILING);
  return &e;
}

// Sorts in place by exchanging whole entries, and equal keys are not exchanged. Indexes obtained
// from ai_FindRaw or ai_FindProduct before the sort no longer hold after it.
template <typename T, typename Key>
void sort_desc(T* e, int n, Key key) {
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (key(e[j]) > key(e[i])) {
        T t = e[i];
        e[i] = e[j];
        e[j] = t;
      }
}

void post_repair(PlayerRecord* holder, GebaeudeInst* g, ObjektInst* cart) {
  HandlungRequest r;
  ai_InitRequest(&r, HE_REPARATUR, holder->PlayerID, g->GebID, 1);
  gm_AddTime(&r.Start, 0, 0, 10);
  ai_PutI32(&r, 0, cart->ObjID);
  // The condition missing to 100: a cart at 30 asks for 70.
  ai_PutI32(&r, 4, 100 - cart->Zustand);
  ai_PutI32(&r, 12, 5);
  cm_RequestCreateHE(&r);
}

// One cart's journey while it is put together. The order is begin, then add_buy and add_sales in
// the order wanted, then finish, which sends it. The sums in need are in the coins of the towns 1
// to 3, and element 0 stays unused.
struct FarTrip {
  HandlungRequest r;
  PlayerRecord* master;
  int sales, buys;
  int64_t need[4];
};

// Payload layout, in byte offsets: 0 cart, 4 first stop (set by finish), 8 master, 12 to 20 the
// buildings sold to, 24 to 32 the suppliers, 36 to 40 the goods sold, 42 to 46 the goods bought,
// 48 to 56 the amounts bought. Buildings set to -1 mark unused stops, which finish relies on.
void begin(FarTrip* t, PlayerRecord* m, PlayerRecord* holder, GebaeudeInst* g, ObjektInst* cart) {
  ai_InitRequest(&t->r, HE_AI_WATCH_TRANSPORT, holder->PlayerID, g->GebID, 1);
  ai_PutI32(&t->r, 0, cart->ObjID);
  ai_PutI32(&t->r, 8, m->PlayerID);
  for (int i = 0; i < 3; ++i) {
    ai_PutI32(&t->r, 12 + 4 * i, -1);
    ai_PutI32(&t->r, 24 + 4 * i, -1);
  }
  t->r.Daten[69] = ai_TripsOverLimit() ? 1 : 0;
  t->master = m;
  t->sales = t->buys = 0;
  memset(t->need, 0, sizeof t->need);
  // Whatever the cart still carries goes to the market first.
  gm_CargoSummary cs;
  ObjektInst* load = ai_FindChild(cart, OBJ_CARGO);
  if (load && gm_GetCargoSummary(cart, &cs))
    for (int i = 0; i < cs.count; ++i) {
      if (!cs.prot[i] || cs.menge[i] <= 0) continue;
      float price = ai_MarketPrice(cs.prot[i]);
      // Prices are cut to whole coins, so 7.8 becomes 7, and a price of zero or less sells for 0.
      int32_t unit = price > 0.0f ? static_cast<int32_t>(price) : 0;
      cm_RequestSellObjekt(-1, load->ObjID, cs.prot[i], cs.menge[i], gm_CurrentTown, unit);
      ai_SetBudget(m, static_cast<int64_t>(ai_Budget(m)) + unit);
      ai_Tally(m).sold += cs.menge[i];
    }
}

int32_t cart_room(ObjektInst* cart) { return gm_GetCapacity(ai_FindChild(cart, OBJ_CARGO)); }
int cart_slots(ObjektInst* cart) {
  ObjektInst* load = ai_FindChild(cart, OBJ_CARGO);
  // A cargo hold whose slot count is 0 or negative still counts as one slot; a cart without a hold
  // has none.
  return load ? (load->Werte[0] > 0 ? load->Werte[0] : 1) : 0;
}

// Adds one purchase stop, capped at the cart's capacity: a planned 120 with room for 50 buys 50.
// Nothing is added beyond three stops, without a supplier or for an amount of zero.
void add_buy(FarTrip* t, ObjektInst* cart, const RawPlanEntry& e, bool count_need) {
  if (t->buys >= 3 || !e.supplier) return;
  int32_t units = e.tripAmount < cart_room(cart) ? e.tripAmount : cart_room(cart);
  if (units <= 0) return;
  ai_PutI32(&t->r, 24 + 4 * t->buys, e.supplier->GebID);
  ai_PutU16(&t->r, 42 + 2 * t->buys, static_cast<uint16_t>(e.proto));
  ai_PutI32(&t->r, 48 + 4 * t->buys, units);
  ++t->buys;
  ai_Tally(t->master).bought += units;
  // Only a post of another town is paid in foreign coins; purchases from residents add nothing to
  // the need.
  if (count_need && e.supplier->Prot == PROT_FOREIGN_POST) {
    int town = post_town(e.supplier);
    // The cost is cut to whole coins: 40 units at 2.5 add 100. The range test keeps the index
    // inside the four elements of need.
    if (town >= 1 && town <= 3) t->need[town] += static_cast<int64_t>(static_cast<double>(units) * e.unitPrice);
  }
}

// Splits one good into cartloads, each taking a slot and a stop. With 120 to sell, a capacity of
// 50 and three free slots, the loads are 50, 50 and 20. The slot count is passed by pointer
// because all goods sold on the same trip share it.
void add_sales(FarTrip* t, ObjektInst* cart, ObjektInst* storage, ProductPlanEntry& e, int* free_slots) {
  ObjektInst* load = ai_FindChild(cart, OBJ_CARGO);
  int32_t left = e.tripAmount;
  while (t->sales < 3 && *free_slots > 0 && left > 0 && load && storage && e.destBuilding) {
    int32_t units = left < cart_room(cart) ? left : cart_room(cart);
    // The goods move from the storage into the cart at once; the sale at the destination is left
    // to the transport action.
    cm_RequestSellObjekt(load->ObjID, storage->ObjID, e.proto, units, gm_CurrentTown, 0);
    ai_PutI32(&t->r, 12 + 4 * t->sales, e.destBuilding->GebID);
    ai_PutU16(&t->r, 36 + 2 * t->sales, static_cast<uint16_t>(e.proto));
    ++t->sales;
    --*free_slots;
    left -= units;
    ai_Tally(t->master).sold += units;
  }
}

// Changes the money first and creates the transport action after it, so that the coins are
// requested before the trip that spends them.
void finish(FarTrip* t, PlayerRecord* holder) {
  for (int town = 1; town <= 3; ++town) {
    ai_CoinMove mv = ai_PlanExchange(t->need[town], gm_GetPlayerCurrency(holder, town));
    if (mv.bank_coins == 0) continue;
    cm_RequestGroupBegin("Fernh\xe4ndler");
    // A positive amount brings the town's coins to the holder, who pays in the current town's
    // coins. A negative amount runs both moves the other way, hence the sign changes below.
    if (mv.bank_coins > 0) {
      cm_RequestMoveWare(holder->PlayerID, -1, town, mv.bank_coins);
      cm_RequestMoveWare(-1, holder->PlayerID, gm_CurrentTown, mv.holder_coins);
    } else {
      cm_RequestMoveWare(-1, holder->PlayerID, town, -mv.bank_coins);
      cm_RequestMoveWare(holder->PlayerID, -1, gm_CurrentTown, -mv.holder_coins);
    }
    cm_RequestGroupEnd("Fernh\xe4ndler");
  }
  int32_t first;
  memcpy(&first, t->r.Daten + 12, 4);
  // A trip that sells something heads for its first buyer; otherwise it heads for its first
  // supplier.
  if (first == -1) memcpy(&first, t->r.Daten + 24, 4);
  ai_PutI32(&t->r, 4, first);
  cm_RequestCreateHE(&t->r);
  ++ai_TradeCount;
  ++ai_Tally(t->master).trips;
}

}  // namespace

// Rebuilds both plan tables: suppliers and buyers are collected, goods without a foreign buyer are
// offered to the market place, then amounts are set and both tables sorted best first. A non-zero
// no_long_cart leaves out the posts of other towns. The result counts the purchase entries,
// including those that bring no profit.
int ai_PlanTransportRoutes(PlayerRecord* m, ObjektInst* storage, int no_long_cart) {
  ai_ProductPlan.count = 0;
  ai_RawPlan.count = 0;
  GebaeudeInst* g = ai_Workplace(m);
  if (!g || !lpGebaeudeINST) return 0;
  if (!no_long_cart) {
    for (int b = 0; b < GM_GEB_INST; ++b) {
      GebaeudeInst* post = &lpGebaeudeINST[b];
      if (post->Prot != PROT_FOREIGN_POST || post == g) continue;
      // A post of another town takes what its town buys into its first
      // store and offers what its town sells from the second, as its
      // trade dialog and the hourly market use them: purchases come from
      // the second, sales go to the first (the first is emptied every
      // hour, so buying from it would mostly buy back one's own sales).
      ObjektInst* store = ai_FindIn(post, OBJ_POST_STORE1);
      ObjektInst* offer = ai_FindIn(post, OBJ_POST_STORE2);
      int town = post_town(post);
      // A post lacking only its second store still serves as a buyer; the purchase loop below then
      // has nothing to walk.
      if (!store || town < 0) continue;
      int guard = 0;
      // The guard ends the walk after 4095 objects, even if the chain of siblings should run in a
      // circle.
      for (ObjektInst* o = offer ? gm_FirstChild(offer) : nullptr; o && ++guard < 4096; o = gm_NextObjekt(o)) {
        if (!tradable(town, o->ObjProt)) continue;
        fill_purchase(post, offer, o, gm_GetMarketPrice(o->ObjProt, town), AI_PF_POST_BUY, storage);
      }
      guard = 0;
      for (ObjektInst* o = gm_FirstChild(store); o && ++guard < 4096; o = gm_NextObjekt(o)) {
        if (!tradable(town, o->ObjProt)) continue;
        float price = gm_GetMarketPrice(o->ObjProt, town);
        fill_sale(post, store, o->ObjProt, price - ai_BasePrice(o->ObjProt), AI_PF_POST_SALE, storage);
      }
    }
  }
  for (int b = 0; b < GM_GEB_INST; ++b) {
    GebaeudeInst* home = &lpGebaeudeINST[b];
    if (!home->Prot || gm_GebTyp(home) != TYPE_RESIDENCE) continue;
    ObjektInst* store = ai_FindIn(home, OBJ_STOCK);
    int guard = 0;
    for (ObjektInst* o = store ? gm_FirstChild(store) : nullptr; o && ++guard < 4096; o = gm_NextObjekt(o)) {
      if (!tradable(gm_CurrentTown, o->ObjProt) || gm_GetUsableAmount(store, o) <= 0) continue;
      // The price level of the house is a percentage: a market price of 10 at level 120 costs 12.
      float price = ai_MarketPrice(o->ObjProt) * static_cast<float>(home->Preisniveau) * 0.01f;
      fill_purchase(home, store, o, price, 0, storage);
    }
  }
  GebaeudeInst* market = gm_MarktplatzOf[gm_CurrentTown];
  for (int r = 0; r < ai_RawPlan.count; ++r) {
    RawPlanEntry& e = ai_RawPlan.e[r];
    // A good that already has a buyer at a foreign post keeps it, even when the market place would
    // pay more.
    if (ai_FindProduct(e.proto) >= 0) continue;
    ObjektInst* stand = gm_FindInMarket(e.proto);
    if (stand && market) fill_sale(market, stand, e.proto, ai_MarketPrice(e.proto) - ai_BasePrice(e.proto), 0, storage);
    else e.unitProfit = NO_PROFIT;
  }
  ai_AddGoodsUnderWay(g);
  // Each good may cost up to a quarter of the budget. The limit is applied to every entry
  // separately, not to their sum.
  int64_t q = ai_Budget(m) / 4;
  for (int r = 0; r < ai_RawPlan.count; ++r) {
    RawPlanEntry& e = ai_RawPlan.e[r];
    int p = ai_FindProduct(e.proto);
    e.tripAmount = 0;
    // A good given away for nothing is no purchase to plan.
    if (p < 0 || e.unitPrice <= 0.0f) continue;
    // The smallest of three limits decides: own free room, room at the buyer and money. With a
    // budget of 4000 the quarter is 1000, which buys 125 units at a price of 8; with 200 free at
    // home and 90 at the buyer, the trip takes 90.
    int64_t t = e.free < ai_ProductPlan.e[p].destFree ? e.free : ai_ProductPlan.e[p].destFree;
    int64_t by_money = static_cast<int64_t>(static_cast<double>(q) / e.unitPrice);
    e.tripAmount = ai_Clamp32(t < by_money ? t : by_money);
  }
  for (int p = 0; p < ai_ProductPlan.count; ++p) {
    ProductPlanEntry& e = ai_ProductPlan.e[p];
    // Sales come out of the stock in hand, so they are limited by it and by the buyer's room.
    e.tripAmount = e.destFree < e.stock ? e.destFree : e.stock;
  }
  // The key is the profit of the whole trip. An entry with amount 0 has key 0 and so ranks ahead
  // of losses, which is why the trade functions check the amount of the first entry as well as its
  // profit.
  sort_desc(ai_RawPlan.e, ai_RawPlan.count,
            [](const RawPlanEntry& e) { return static_cast<double>(e.tripAmount) * e.unitProfit; });
  sort_desc(ai_ProductPlan.e, ai_ProductPlan.count,
            [](const ProductPlanEntry& e) { return static_cast<double>(e.tripAmount) * e.margin; });
  // After the sort the priority is simply the rank, replacing the value set when the entry was
  // filled.
  for (int r = 0; r < ai_RawPlan.count; ++r) ai_RawPlan.e[r].priority = r;
  for (int p = 0; p < ai_ProductPlan.count; ++p) ai_ProductPlan.e[p].priority = p;
  return ai_RawPlan.count;
}

// Sends the idle carts on trips led by the best purchase. Returns 0 when the first entry promises
// no profit or no amount; otherwise 1, even if all the carts went to repair.
int ai_MeisterTradeFernEinkauf(PlayerRecord* m, ObjektInst* storage) {
  if (ai_RawPlan.count == 0 || !(ai_RawPlan.e[0].unitProfit > 0.0f) || ai_RawPlan.e[0].tripAmount == 0) return 0;
  GebaeudeInst* g = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(g);
  if (!g || !holder) return 0;
  const RawPlanEntry& first = ai_RawPlan.e[0];
  for (int c = 0; c < s_idle.count; ++c) {
    ObjektInst* cart = s_idle.cart[c];
    // A cart at 32 is repaired and stays out of this round; one at 33 still travels.
    if (cart->Zustand < REPAIR_BELOW) {
      post_repair(holder, g, cart);
      continue;
    }
    FarTrip t;
    begin(&t, m, holder, g, cart);
    add_buy(&t, cart, first, false);
    for (int r = 1; r < ai_RawPlan.count && t.buys < 3; ++r) {
      const RawPlanEntry& e = ai_RawPlan.e[r];
      if (e.unitProfit > 0.0f) break;
      if (e.supplier && e.supplier == first.supplier && e.tripAmount) add_buy(&t, cart, e, true);
    }
    int free_slots = cart_slots(cart);
    for (int p = 0; p < ai_ProductPlan.count && t.sales < 3; ++p) {
      ProductPlanEntry& e = ai_ProductPlan.e[p];
      if (e.margin > 0.0f) break;
      if (e.destBuilding == first.supplier && e.tripAmount) add_sales(&t, cart, storage, e, &free_slots);
    }
    finish(&t, holder);
  }
  return 1;
}

// The counterpart led by the best sale: goods are loaded from the storage first, and the first
// buyer's building becomes the destination for whatever else joins the trip.
int ai_MeisterTradeFernEinkauf2(PlayerRecord* m, ObjektInst* storage) {
  if (ai_ProductPlan.count == 0 || !(ai_ProductPlan.e[0].margin > 0.0f) || ai_ProductPlan.e[0].tripAmount == 0)
    return 0;
  GebaeudeInst* g = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(g);
  if (!g || !holder) return 0;
  for (int c = 0; c < s_idle.count; ++c) {
    ObjektInst* cart = s_idle.cart[c];
    if (cart->Zustand < REPAIR_BELOW) {
      post_repair(holder, g, cart);
      continue;
    }
    FarTrip t;
    begin(&t, m, holder, g, cart);
    int free_slots = cart_slots(cart);
    ProductPlanEntry& first = ai_ProductPlan.e[0];
    GebaeudeInst* dest = first.destBuilding;
    add_sales(&t, cart, storage, first, &free_slots);
    for (int p = 1; p < ai_ProductPlan.count && t.sales < 3; ++p) {
      ProductPlanEntry& e = ai_ProductPlan.e[p];
      if (e.margin > 0.0f) break;
      if (e.destBuilding == dest && e.tripAmount) add_sales(&t, cart, storage, e, &free_slots);
    }
    for (int r = 0; r < ai_RawPlan.count && t.buys < 3; ++r) {
      const RawPlanEntry& e = ai_RawPlan.e[r];
      if (e.unitProfit > 0.0f) break;
      if (e.supplier == dest && e.tripAmount) add_buy(&t, cart, e, true);
    }
    finish(&t, holder);
  }
  return 1;
}

// Positive amounts buy the town's coins, negative ones give them back, and the holder loses 3 %
// either way. The amount wanted is the need plus an eighth. Need 800 with cash 500 gives 900 coins
// for 927; cash 2000 returns 1100 coins for 1067. Cash from 800 to 1600 changes nothing. With no
// need at all, every coin of that town goes back.
ai_CoinMove ai_PlanExchange(int64_t need, int64_t cash) {
  int64_t wanted = need * 9 / 8;
  if (cash < need)
    return {ai_Clamp32(wanted), ai_Clamp32(static_cast<int64_t>(static_cast<double>(wanted) * 1.03))};
  if (cash > 2 * need) {
    // The coins of that town beyond the need go back, 3 % going to the
    // changer.
    int64_t back = cash - wanted;
    return {ai_Clamp32(-back), ai_Clamp32(-static_cast<int64_t>(static_cast<double>(back) / 1.03))};
  }
  return {0, 0};
}

// The weight of buying against selling, growing with the budget: 32000 at level 1 gives 0.5, and
// 96000 gives 1.0. Higher levels need two or four times the budget for the same weight.
float ai_TransportWeight(int32_t budget, int level) {
  // Levels outside 1..3 count as the nearest one.
  static const double kScale[3] = {64000.0, 128000.0, 256000.0};
  int l = level < 1 ? 1 : level > 3 ? 3 : level;
  return static_cast<float>(0.25 + 0.5 * (static_cast<double>(budget) / kScale[l - 1]));
}

void ai_CalcMeisterTransport(PlayerRecord* m) {
  uint32_t& marks = ai_HourMarks(m);
  int64_t turn = static_cast<int64_t>(gm_Now.hour) + m->PlayerID;
  // Adding the PlayerID spreads the masters over the hours: the one with ID 4 plans at 8, 11 and
  // 14 o'clock. The hours between clear the mark, so each planning hour is used once.
  if (turn % 3 != 0) {
    marks &= ~0x20u;
    return;
  }
  if (marks & 0x20) return;
  GebaeudeInst* g = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(g);
  if (!g || !holder || !lpObjekteINST) return;
  ObjektInst* storage = own_store(g);
  ai_BuySlots(storage, m, 20);
  ai_BuyCapacity(storage, m, 50);
  int no_long = 1;
  for (int i = 0; i < GM_OBJ_INST && no_long; ++i) {
    const ObjektInst& o = lpObjekteINST[i];
    // The first value of a cart names its home building. One big cart is enough to open the trade
    // with other towns, wherever it is at the moment.
    if (o.ObjProt == OBJ_CART_BIG && gm_GetI32(o.Werte, 0) == g->GebID) no_long = 0;
  }
  ObjektInst* carts[16];
  int n = 0;
  for (int i = 0; i < GM_OBJ_INST && n < 16; ++i) {
    ObjektInst* o = &lpObjekteINST[i];
    // A cart counts only if it belongs to this holder and this building and is standing in it now.
    if (!o->ObjProt || gm_ObjKind(o->ObjProt) != KIND_CART || o->OwnerID != holder->PlayerID ||
        gm_GetI32(o->Werte, 0) != g->GebID || gm_GetObjektGebaeude(o) != g)
      continue;
    bool busy = false;
    he_ActionView v;
    for (bool ok = gm_Svc.first_action && gm_Svc.first_action(HE_AI_WATCH_TRANSPORT, &v); ok && !busy;
         ok = gm_Svc.next_action(&v)) {
      int32_t c;
      // The first four bytes of the action's data are the cart, as begin wrote them, so a cart
      // already under way is not sent twice.
      if (v.target == g->GebID && v.data && (memcpy(&c, v.data, 4), c == o->ObjID)) busy = true;
    }
    if (!busy) carts[n++] = o;
  }
  s_idle.count = n;
  memcpy(s_idle.cart, carts, sizeof(ObjektInst*) * static_cast<size_t>(n));
  // Returns before the mark is set, so the master tries again later in the same hour, once a cart
  // is back.
  if (n == 0) {
    ai_MeisterCollectTrans(m);
    return;
  }
  marks |= 0x20;
  ai_PlanTransportRoutes(m, storage, no_long);
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  double w = ai_TransportWeight(g->Budget, gp ? gp->Level : 1);
  bool raws = ai_RawPlan.count > 0, products = ai_ProductPlan.count > 0;
  // Compares the best purchase with the best sale by weighted trip profit. At weight 0.5, 100
  // units at 2 count 100 and 50 units at 5 count 125, so selling wins. Only one of the two kinds
  // of trip is started per planning hour.
  bool buy = raws && (!products || w * ai_RawPlan.e[0].tripAmount * ai_RawPlan.e[0].unitProfit >
                                       (1.0 - w) * ai_ProductPlan.e[0].tripAmount * ai_ProductPlan.e[0].margin);
  if (buy) ai_MeisterTradeFernEinkauf(m, storage);
  else if (products) ai_MeisterTradeFernEinkauf2(m, storage);
}
