// The production and raw-material plans of a computer master: what its
// building can make, what that needs, what the goods cost and bring, what
// is in store and on the way, and what to buy where. Also the small helpers
// every business of a master shares.
#include <cstring>
#include <initializer_list>

#include "ai.h"
#include "ai_meister.h"
#include "ai_wache.h"
#include "cm.h"
#include "gm.h"
#include "gm_market.h"
#include "he.h"

// Works out for one master at a time which goods its building can make, what they cost and which
// raw materials run short. ai_PlanProduction rebuilds both shared tables from nothing: products
// from a list, raws from their recipes, then stock, goods under way, costs and a sort by margin.
// ai_CheckRawMaterials and ai_CheckRawMaterialSupply rely on these tables and must run after it;
// the second also writes priorities, flags and purchase amounts back. Products and raws point at
// each other by table index, so moving an entry means renewing those links. Smaller tables,
// indexed by player slot, keep marks between evaluations.
ai_ProductPlanTab ai_ProductPlan;
ai_RawPlanTab ai_RawPlan;

namespace {

// WALK_LIMIT ends an object walk even if the list should loop back on itself; FREE_CEILING is the
// upper amount handed to gm_GetFreeStorage when asking for room.
enum {
  HE_AI_WATCH_TRANSPORT = 11, HE_KRAEUTER_SAMMELN = 20, HE_GETIER_FANGEN = 21,
  TYPE_GATHER_A = 8, TYPE_GATHER_B = 14, TYPE_RESIDENCE = 2, SLOT_CLASS_GATHER = 11,
  FREE_CEILING = 1000000, WALK_LIMIT = 4096,
};

uint32_t s_hour_marks[GM_PLAYERS];
int32_t s_product[GM_PLAYERS];
// Only meaningful together with s_purchase_pending: a pending mark counts just in the round stored
// here, so it lapses without being cleared.
int32_t s_purchase_round[GM_PLAYERS];
bool s_purchase_pending[GM_PLAYERS];

// Depth first: an object's contents are searched before its next sibling, down to depth 8, the top
// list being depth 0. The budget is shared by the whole recursion, so it bounds all visits
// together; running out gives null, just like not finding the object.
ObjektInst* find_deep(ObjektInst* first, int prot, int depth, int* budget) {
  for (ObjektInst* o = first; o && --*budget > 0; o = gm_NextObjekt(o)) {
    if (o->ObjProt == prot) return o;
    if (depth < 8)
      if (ObjektInst* c = find_deep(gm_FirstChild(o), prot, depth + 1, budget)) return c;
  }
  return nullptr;
}

bool special_a(int proto) { return proto >= 449 && proto <= 451; }
bool special_b(int proto) { return proto >= 452 && proto <= 455; }

// Zero is a valid raw index, so unused raw slots must be -1. The AI_NOT_COMPUTED cost is what lets
// ai_CalcItemCost work on the entry later.
void init_product(ProductPlanEntry* e, int proto) {
  memset(e, 0, sizeof *e);
  e->proto = proto;
  for (int& r : e->raw) r = -1;
  e->unitCost = AI_NOT_COMPUTED;
  e->priority = AI_PRIO_NONE;
}

// Does not look for duplicates; the caller asks ai_FindRaw first. Returns the new index, or -1
// when the table is full.
int add_raw(int proto) {
  if (ai_RawPlan.count >= AI_PLAN_RAWS) return -1;
  RawPlanEntry* r = &ai_RawPlan.e[ai_RawPlan.count];
  memset(r, 0, sizeof *r);
  r->proto = proto;
  r->product = -1;
  r->unitPrice = AI_NOT_COMPUTED;
  r->priority = AI_PRIO_NONE;
  return ai_RawPlan.count++;
}

int units_per_batch(int proto) {
  const ObjektProt* op = gm_ObjProt(proto);
  return op ? op->Einheiten : 0;
}

}  // namespace

// Adds what the running trips and gatherings of the building bring.
void ai_AddGoodsUnderWay(GebaeudeInst* g) {
  he_ActionView v;
  struct Add {
    int proto;
    int32_t amount;
  };
  // The action walk and the cargo lookups do not nest: collect first.
  Add adds[64];
  // Counts entries in adds; once 64 are collected, further goods are left out rather than written
  // past the array.
  int n = 0;
  for (bool ok = gm_Svc.first_action && gm_Svc.first_action(HE_AI_WATCH_TRANSPORT, &v); ok;
       ok = gm_Svc.next_action(&v)) {
    // The walk yields the trips of every building, so those with another target are passed over.
    if (v.target != g->GebID || !v.data) continue;
    // The payload is read by byte offset through memcpy, which needs no alignment: cart id at 0,
    // three sale goods at 36, three purchase goods at 42 and their amounts at 48.
    int32_t cart_id;
    memcpy(&cart_id, v.data, 4);
    uint16_t sale[3], buy[3];
    int32_t amounts[3];
    memcpy(sale, v.data + 36, 6);
    memcpy(buy, v.data + 42, 6);
    memcpy(amounts, v.data + 48, 12);
    gm_CargoSummary cs;
    ObjektInst* cart = gm_GetObjektById(cart_id);
    if (cart && gm_GetObjektById(cart_id)->ObjProt && gm_GetCargoSummary(cart, &cs)) {
      for (int i = 0; i < cs.count && n < 64; ++i) {
        // Cargo that the trip carries out for sale will not come into the store, so it does not
        // count as under way.
        if (!cs.prot[i] || cs.prot[i] == sale[0] || cs.prot[i] == sale[1] || cs.prot[i] == sale[2])
          continue;
        adds[n++] = {cs.prot[i], cs.menge[i]};
      }
    }
    for (int i = 0; i < 3 && n < 64; ++i)
      if (buy[i] && amounts[i] > 0) adds[n++] = {buy[i], amounts[i]};
  }
  // A good can stand in both tables, as a product of this building and as a raw of another
  // product, so both entries get the amount.
  for (int i = 0; i < n; ++i) {
    int p = ai_FindProduct(adds[i].proto);
    if (p >= 0) ai_ProductPlan.e[p].inTransit += adds[i].amount;
    int r = ai_FindRaw(adds[i].proto);
    if (r >= 0) ai_RawPlan.e[r].inTransit += adds[i].amount;
  }
  int gathered[32];
  int m = 0;
  for (int type : {HE_KRAEUTER_SAMMELN, HE_GETIER_FANGEN})
    for (bool ok = gm_Svc.first_action && gm_Svc.first_action(type, &v); ok; ok = gm_Svc.next_action(&v)) {
      if (v.target != g->GebID || !v.data || m >= 32) continue;
      uint16_t good;
      memcpy(&good, v.data + 2, 2);
      gathered[m++] = good;
    }
  if (m == 0) return;
  int s = gm_GetGebaeudeSlotValue(g, SLOT_CLASS_GATHER, true);
  // Each gathering is expected to bring 7.5 units, raised by the slot value in percent and cut to
  // a whole number: a value of 0 gives 7, a value of 50 gives 1.5 * 7.5 = 11.25, so 11.
  int add = static_cast<int>((1.0f + 0.01f * static_cast<float>(s)) * 7.5f);
  for (int i = 0; i < m; ++i) {
    int r = ai_FindRaw(gathered[i]);
    if (r >= 0) ai_RawPlan.e[r].inTransit += add;
  }
}

namespace {

// The suppliers that may serve a purchase: not this building, no
// residence, holding the good with at least need units.
bool usable_supplier(const gm_Supplier& s, const GebaeudeInst* own, int32_t need) {
  return s.building && s.building != own && gm_GebTyp(s.building) != TYPE_RESIDENCE && s.object &&
         s.available >= need;
}

}  // namespace

// ------------------------------------------------------------ helpers

PlayerRecord* ai_Holder(const GebaeudeInst* g) {
  return g && g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
}
GebaeudeInst* ai_Workplace(const PlayerRecord* m) { return m ? gm_GebFromHandle(m->Arbeitsplatz) : nullptr; }

ObjektInst* ai_FindIn(GebaeudeInst* g, int prot) {
  if (!g) return nullptr;
  int budget = WALK_LIMIT;
  return find_deep(gm_ListFirst(gm_ListOf(g)), prot, 0, &budget);
}
// Looks at direct children only, unlike ai_FindIn, which also searches inside them.
ObjektInst* ai_FindChild(ObjektInst* c, int prot) {
  int guard = 0;
  for (ObjektInst* o = c ? gm_FirstChild(c) : nullptr; o && ++guard < WALK_LIMIT; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) return o;
  return nullptr;
}

int32_t ai_Clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

namespace {
ai_MeisterTally s_tally[GM_PLAYERS];
}  // namespace

// A null master or a slot out of range gets a shared dummy that is emptied on each such call, so
// callers can write through the reference without a test and the write is lost. ai_RunningProduct
// and ai_HourMarks work the same way.
ai_MeisterTally& ai_Tally(const PlayerRecord* m) {
  static ai_MeisterTally none;
  if (!m || m->Slot >= GM_PLAYERS) return none = {};
  return s_tally[m->Slot];
}
void ai_ClearTallies() { memset(s_tally, 0, sizeof s_tally); }

// The pending purchases must go too: a new game can reach the same round number, and an old mark
// would then count as a purchase. For the plans a count of 0 is enough, since entries are filled
// afresh when added.
void ai_ResetMeisterTables() {
  ai_ClearTallies();
  ai_ResetBandTargets();
  memset(s_hour_marks, 0, sizeof s_hour_marks);
  memset(s_product, 0, sizeof s_product);
  memset(s_purchase_round, 0, sizeof s_purchase_round);
  memset(s_purchase_pending, 0, sizeof s_purchase_pending);
  ai_ProductPlan.count = 0;
  ai_RawPlan.count = 0;
}

int32_t& ai_RunningProduct(const PlayerRecord* m) {
  static int32_t none;
  if (!m || m->Slot >= GM_PLAYERS) return none = 0;
  return s_product[m->Slot];
}

uint32_t& ai_HourMarks(const PlayerRecord* m) {
  static uint32_t none;
  if (!m || m->Slot >= GM_PLAYERS) return none = 0;
  return s_hour_marks[m->Slot];
}

// A master without a valid slot counts as having bought already. Otherwise either the bit in the
// record or this machine's own mark for the current round is enough.
bool ai_PurchaseMade(const PlayerRecord* m) {
  if (!m || m->Slot >= GM_PLAYERS) return true;
  if (m->Flags456 & 8) return true;
  return s_purchase_pending[m->Slot] && s_purchase_round[m->Slot] == gm_Now.round;
}
void ai_SetPurchaseMade(PlayerRecord* m) {
  if (!m || m->Slot >= GM_PLAYERS) return;
  s_purchase_pending[m->Slot] = true;
  s_purchase_round[m->Slot] = gm_Now.round;
  cm_RequestSetFieldBits(m->PlayerID, 456, 4, 8, 0);
}

// Clears the whole request, Daten included, so ai_PutI32 and ai_PutU16 must come after it. Those
// two do not check the offset; the value has to fit inside Daten.
void ai_InitRequest(HandlungRequest* r, int type, int32_t owner, int32_t target, int flags) {
  memset(r, 0, sizeof *r);
  r->Typ = static_cast<uint8_t>(type);
  r->Owner = owner;
  r->Target = target;
  r->Start = gm_Now;
  r->Flags = static_cast<uint8_t>(flags);
}
void ai_PutI32(HandlungRequest* r, int off, int32_t v) { memcpy(r->Daten + off, &v, 4); }
void ai_PutU16(HandlungRequest* r, int off, uint16_t v) { memcpy(r->Daten + off, &v, 2); }

float ai_MarketPrice(int proto) { return gm_GetMarketPrice(proto, gm_CurrentTown); }
float ai_BasePrice(int proto) { return eval_ObjektPreis2Credits(proto, 100); }

int ai_FindProduct(int proto) {
  for (int i = 0; i < ai_ProductPlan.count; ++i)
    if (ai_ProductPlan.e[i].proto == proto) return i;
  return -1;
}
int ai_FindRaw(int proto) {
  for (int i = 0; i < ai_RawPlan.count; ++i)
    if (ai_RawPlan.e[i].proto == proto) return i;
  return -1;
}

// -------------------------------------------------------------- planning

void ai_PlanProduction(PlayerRecord* master, ObjektInst* list, ObjektInst* storage) {
  // Emptied before the workplace is looked up, so a master without one is left with empty plans
  // and not with those of the previous master.
  ai_ProductPlan.count = 0;
  ai_RawPlan.count = 0;
  GebaeudeInst* g = ai_Workplace(master);
  if (!g) return;
  int guard = 0;
  for (ObjektInst* o = list ? gm_FirstChild(list) : nullptr; o && ++guard < WALK_LIMIT; o = gm_NextObjekt(o)) {
    if (o->Menge <= 1 || ai_ProductPlan.count >= AI_PLAN_PRODUCTS) continue;
    init_product(&ai_ProductPlan.e[ai_ProductPlan.count++], o->ObjProt);
  }
  for (int i = 0; i < ai_ProductPlan.count; ++i) {
    ProductPlanEntry& p = ai_ProductPlan.e[i];
    const ObjektProt* op = gm_ObjProt(p.proto);
    if (!op) continue;
    for (int s = 0; s < 4; ++s) {
      if (!op->Roh[s]) continue;
      int r = ai_FindRaw(op->Roh[s]);
      // The raw table cannot overflow here: at most 32 products with 4 raws each make 128 entries,
      // exactly AI_PLAN_RAWS.
      if (r < 0) r = add_raw(op->Roh[s]);
      p.raw[s] = r;
    }
  }
  int type = gm_GebTyp(g);
  // In these two building types the special raws are gathered by the house itself. Each also gets
  // a product entry, appended after the recipes were read, so its raw slots stay -1 and its raw
  // cost is 0.
  if (type == TYPE_GATHER_A || type == TYPE_GATHER_B) {
    for (int r = 0; r < ai_RawPlan.count; ++r) {
      int proto = ai_RawPlan.e[r].proto;
      uint32_t f = special_a(proto) ? (AI_PF_GATHERED | AI_PF_SPECIAL_A)
                   : special_b(proto) ? (AI_PF_GATHERED | AI_PF_SPECIAL_B) : 0;
      if (!f) continue;
      ai_RawPlan.e[r].flags |= f;
      int p = ai_FindProduct(proto);
      if (p < 0 && ai_ProductPlan.count < AI_PLAN_PRODUCTS) {
        p = ai_ProductPlan.count++;
        init_product(&ai_ProductPlan.e[p], proto);
      }
      if (p >= 0) ai_ProductPlan.e[p].flags |= f;
    }
  }
  // Must precede the cost step, which prices a raw lower when it has a product entry. The -1 set
  // here also marks raws that are not made in the house.
  for (int r = 0; r < ai_RawPlan.count; ++r) ai_RawPlan.e[r].product = ai_FindProduct(ai_RawPlan.e[r].proto);
  auto fill_stock = [&](int proto, int32_t* stock, int32_t* free) {
    ObjektInst* o = ai_FindChild(storage, proto);
    *stock = o ? gm_GetUsableAmount(storage, o) : 0;
    *free = storage ? gm_GetFreeStorage(storage, proto, FREE_CEILING) : 0;
    return o;
  };
  for (int i = 0; i < ai_ProductPlan.count; ++i)
    fill_stock(ai_ProductPlan.e[i].proto, &ai_ProductPlan.e[i].stock, &ai_ProductPlan.e[i].free);
  for (int r = 0; r < ai_RawPlan.count; ++r) {
    RawPlanEntry& e = ai_RawPlan.e[r];
    ObjektInst* o = fill_stock(e.proto, &e.stock, &e.free);
    // The object is still in the store but has no usable amount, so its removal is requested.
    if (o && e.stock <= 0 && storage) cm_RequestRemoveItemType(storage->ObjID, e.proto);
  }
  // Only goods already in the tables can receive amounts, so this has to follow the filling of
  // both.
  ai_AddGoodsUnderWay(g);
  for (int i = 0; i < ai_ProductPlan.count; ++i) ai_CalcItemCost(&ai_ProductPlan.e[i]);
  // Best margin first: a later entry with a higher margin takes the place
  // at once (the raw indices go along with their product).
  int n = ai_ProductPlan.count;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (ai_ProductPlan.e[j].margin > ai_ProductPlan.e[i].margin) {
        ProductPlanEntry t = ai_ProductPlan.e[i];
        ai_ProductPlan.e[i] = ai_ProductPlan.e[j];
        ai_ProductPlan.e[j] = t;
      }
  // The sort moved the products, so the product index in each raw is out of date and is looked up
  // again. The raw table itself was not reordered, so the products' raw indices still hold.
  for (int r = 0; r < ai_RawPlan.count; ++r) {
    RawPlanEntry& e = ai_RawPlan.e[r];
    if (e.product == -1) continue;
    e.product = ai_FindProduct(e.proto);
    if (e.product < 0) continue;
    e.flags |= AI_PF_ALSO;
    ai_ProductPlan.e[e.product].flags |= AI_PF_ALSO;
  }
  // The rank after sorting becomes the priority: 0 is the best margin, and a lower number is more
  // urgent.
  for (int i = 0; i < n; ++i) ai_ProductPlan.e[i].priority = i;
}

// Margin is profit per unit divided by production time. Raws worth 50 for a batch of 5 units cost
// 10 each; with a wage of 4 the unit cost is 14, and at a market price of 26 and a time of 6 the
// margin is (26 - 14) / 6 = 2. An entry already computed is left alone.
void ai_CalcItemCost(ProductPlanEntry* p) {
  if (!p || p->unitCost != AI_NOT_COMPUTED) return;
  const ObjektProt* op = gm_ObjProt(p->proto);
  float raw = 0.0f;
  for (int s = 0; s < 4; ++s) {
    if (p->raw[s] < 0 || p->raw[s] >= ai_RawPlan.count || !op) continue;
    RawPlanEntry& r = ai_RawPlan.e[p->raw[s]];
    // Each raw is priced once and the price is shared by all products using it. One that the house
    // also makes counts at 90 percent of the market price.
    if (r.unitPrice == AI_NOT_COMPUTED) {
      r.unitPrice = ai_MarketPrice(r.proto);
      if (r.product != -1) r.unitPrice *= 0.9f;
    }
    raw += static_cast<float>(op->RohMenge[s]) * r.unitPrice;
  }
  int units = op ? op->Einheiten : 0;
  int time = op ? op->Zeit : 0;
  // A good without units or time cannot be made: it never earns a margin.
  p->rawCost = units > 0 ? raw / static_cast<float>(units) : 0.0f;
  p->wageCost = gm_GetLohnkosten(p->proto);
  p->unitCost = p->wageCost + p->rawCost;
  p->marketPrice = ai_MarketPrice(p->proto);
  p->margin = units > 0 && time > 0 ? (p->marketPrice - p->unitCost) / static_cast<float>(time) : -1.0e30f;
}

// With need 10, product_free 40, stock 50, 20 in transit and free 200: a = 10 * 20 - 70 = 130, b =
// 100 - 20 = 80 and the room w = 179, so the goal is 130. A budget of 500 at price 5 pays for 100,
// which is the result. It can be zero or negative when enough is stored or coming. The raw must be
// priced first, as AI_NOT_COMPUTED is negative and would lift the money bound.
int32_t ai_PurchaseLimit(int32_t budget, float unit_price, const RawPlanEntry& r, int32_t need,
                         int32_t product_free) {
  int64_t half_p = product_free / 2;
  int64_t a = static_cast<int64_t>(need) * (half_p > 1 ? half_p : 1) - r.stock - r.inTransit;
  int64_t b = r.free / 2 - r.inTransit;
  int64_t w = static_cast<int64_t>(r.free) - r.inTransit - 1;
  int64_t mx = a > b ? a : b;
  if (mx < w) w = mx;
  // A price of 0 or less buys without limit but the room's.
  double by_money = unit_price > 0.0f ? static_cast<double>(budget) / unit_price : 1.0e18;
  double t = by_money < static_cast<double>(w) ? by_money : static_cast<double>(w);
  if (t > INT32_MAX) t = INT32_MAX;
  if (t < INT32_MIN) t = INT32_MIN;
  return static_cast<int32_t>(t);
}

// Tells whether the raws for one batch can be had, without changing the plan. With strict set, all
// must be in stock now; otherwise goods under way, gathering, own production or a supplier will
// do. An unknown product or a missing workplace gives 0.
int ai_CheckRawMaterials(PlayerRecord* master, ProductPlanEntry* p, int strict) {
  if (!p) return 0;
  const ObjektProt* op = gm_ObjProt(p->proto);
  GebaeudeInst* g = ai_Workplace(master);
  if (!op || !g) return 0;
  for (int s = 0; s < 4; ++s) {
    if (p->raw[s] < 0 || p->raw[s] >= ai_RawPlan.count) continue;
    RawPlanEntry& r = ai_RawPlan.e[p->raw[s]];
    int32_t need = op->RohMenge[s];
    if (r.stock >= need) continue;
    if (strict || r.free == 0) return 0;
    if (r.inTransit > 0 || (r.flags & (AI_PF_SPECIAL_A | AI_PF_SPECIAL_B))) continue;
    if (r.product >= 0 && r.product < ai_ProductPlan.count) {
      ProductPlanEntry* own = &ai_ProductPlan.e[r.product];
      // A chain that leads back to itself cannot supply itself.
      if (own == p || !ai_CheckRawMaterials(master, own, 0)) return 0;
      continue;
    }
    // Refills the one global supplier list. The recursive call above ends its own pass through the
    // loop first, so it cannot replace the list while it is being walked.
    gm_CollectSuppliers(r.proto);
    bool ok = false;
    PlayerRecord* holder = ai_Holder(g);
    for (int i = 0; i < gm_SupplierCount && !ok; ++i) {
      const gm_Supplier& s2 = gm_Suppliers[i];
      if (!usable_supplier(s2, g, need)) continue;
      // A building of the same holder needs only to have the amount; the budget is not asked.
      if (holder && ai_Holder(s2.building) == holder) {
        ok = true;
        break;
      }
      int32_t t = ai_PurchaseLimit(ai_Budget(master), r.unitPrice, r, need, p->free);
      int32_t offered = s2.available < t ? s2.available : t;
      // The amount must cover a whole batch: with need 10, 40 available and a limit of 8, the
      // offer is 8 and the next supplier is tried.
      if (offered >= need) ok = true;
    }
    if (!ok) return 0;
  }
  return 1;
}

// Passes a product's priority down to its raws and to the products that make them, and marks what
// to produce or buy. The outcome lies in the plan entries; the return value is 1 on every path.
int ai_CheckRawMaterialSupply(PlayerRecord* master, ProductPlanEntry* p) {
  static int depth = 0;
  // Products can need each other in a circle, so the depth is bounded. This return and the next
  // come before the counter is raised, which keeps it balanced with the decrement at the end.
  if (!p || depth > AI_PLAN_PRODUCTS) return 1;
  const ObjektProt* op = gm_ObjProt(p->proto);
  GebaeudeInst* g = ai_Workplace(master);
  if (!op || !g) return 1;
  ++depth;
  for (int s = 0; s < 4; ++s) {
    if (p->raw[s] < 0 || p->raw[s] >= ai_RawPlan.count) continue;
    RawPlanEntry& r = ai_RawPlan.e[p->raw[s]];
    int32_t need = op->RohMenge[s];
    if (p->priority < r.priority) r.priority = p->priority;
    r.flags |= AI_PF_NEEDED;
    if (r.flags & (AI_PF_SPECIAL_A | AI_PF_SPECIAL_B)) {
      if (r.product >= 0 && r.product < ai_ProductPlan.count) {
        const ProductPlanEntry& own = ai_ProductPlan.e[r.product];
        // Gathers more only when the good fills less than a quarter of its free room and less than
        // four batches are in hand or coming. With 10 in stock and 5 in transit, 15 * 4 = 60 is
        // below a free room of 100. The sums are 64 bit so that the factor cannot overflow.
        if ((static_cast<int64_t>(own.inTransit) + own.stock) * 4 < own.free &&
            static_cast<int64_t>(r.stock) + r.inTransit < static_cast<int64_t>(need) * 4)
          r.flags |= AI_PF_BUY;
      }
      continue;
    }
    if (r.product >= 0 && r.product < ai_ProductPlan.count) {
      ProductPlanEntry* own = &ai_ProductPlan.e[r.product];
      if (own == p) continue;
      // Done before the recursion, so the more urgent priority reaches the raws further down the
      // chain.
      if (p->priority < own->priority) own->priority = p->priority;
      own->flags |= AI_PF_NEEDED;
      if ((static_cast<int64_t>(own->inTransit) + own->stock) * 4 < own->free) {
        // Production is marked only if there is room for more than one batch, but the raws are
        // followed up either way.
        if (own->free > units_per_batch(own->proto)) own->flags |= AI_PF_PRODUCE;
        ai_CheckRawMaterialSupply(master, own);
      }
      continue;
    }
    if (static_cast<int64_t>(r.inTransit) + r.stock >= static_cast<int64_t>(need) * 4) continue;
    gm_CollectSuppliers(r.proto);
    PlayerRecord* holder = ai_Holder(g);
    for (int i = 0; i < gm_SupplierCount; ++i) {
      const gm_Supplier& s2 = gm_Suppliers[i];
      if (!usable_supplier(s2, g, need)) continue;
      r.supplier = s2.building;
      if (holder && ai_Holder(s2.building) == holder) {
        // Goods of the same holder are limited by room alone. ai_PurchaseLimit stays below r.free
        // as long as inTransit is not negative, so a foreign supplier found later does not replace
        // this amount.
        r.buyAmount = r.free;
        continue;
      }
      int32_t t = ai_PurchaseLimit(ai_Budget(master), r.unitPrice, r, need, p->free);
      int32_t gv = s2.available < t ? s2.available : t;
      // Keeps the largest purchase found, and ignores any too small for one batch.
      if (gv >= need && gv > r.buyAmount) r.buyAmount = gv;
    }
  }
  --depth;
  return 1;
}
