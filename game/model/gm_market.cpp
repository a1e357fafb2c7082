// The town markets: goods entries made from the goods table, the yearly
// movement of stock toward demand, the price that follows the stock in the
// stands, and the stands and trading posts brought in line with the entries.
#include "gm_market.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "os.h"
#include "sim.h"
#include "tb.h"

// Index 0 is the played town, whose population and buildings come from the running simulation; the
// other towns live from their curves and the table values. The entries stay zero until
// gm_InitMarkets has run.
alignas(8) MarktRecord gm_Markt[GM_MARKET_TOWNS];
gm_TownCurves gm_TownInfo[GM_MARKET_TOWNS];
GebaeudeInst* gm_MarktplatzOf[GM_MARKET_TOWNS];
// Scratch result of gm_CollectSuppliers: each call overwrites the list, and just the first
// gm_SupplierCount elements belong to the last search.
gm_Supplier gm_Suppliers[GM_SUPPLIERS];
int gm_SupplierCount;

// The played town's population is the town simulation's actual population.
static int town_population(int32_t* out) {
  *out = static_cast<int32_t>(sim_ActualPopulation);
  return 1;
}
// Returns 1 when the value was written. A null pointer here counts as a population that cannot be
// told, and then town 0 is not updated.
int (*gm_TownPopulationSource)(int32_t* out) = town_population;

namespace {

// WAIT_MS bounds both the wait for a single request and the wait for a trading post's batch.
// MIN_FIRST_PRICE matters only for an entry that has no price yet.
enum { KIND_RAW_A = 23, KIND_RAW_B = 37, GEB_TYPE_MARKTPLATZ = 10, STAND_KIND = 17,
       MIN_FIRST_PRICE = 512, WAIT_MS = 10000 };

// One line of the goods table, in the order of the initialisers below. Short type and amount lists
// are filled with zeros, and type 0 means no producer. A produced good must use the first slot,
// because the later code tests Producers[0].type alone to see whether a good is produced at all.
struct Row {
  uint16_t prot;
  float demand;
  int32_t value12;
  int32_t elsewhere;
  uint16_t stand;
  uint8_t types[4];
  float amounts[4];
};

// The goods table: good, demand per inhabitant, the value at 12, production
// elsewhere, the stand, the producing building types with their amounts.
constexpr Row kRows[GM_MARKET_GOODS] = {
    {468, 5, 0, 15, 146, {18, 21, 7}, {12, 12, 6}},
    {341, 6, 0, 0, 146, {}, {}},
    {342, 3, 0, 0, 146, {}, {}},
    {343, 2, 40, 0, 146, {}, {}},
    {344, 1.5f, 40, 0, 146, {}, {}},
    {345, 1.2f, 80, 0, 146, {}, {}},
    {346, 1, 80, 0, 146, {}, {}},
    {469, 20, 0, 15, 146, {21, 14, 8, 22}, {0, 6, 12, 6}},
    {347, 6, 0, 0, 146, {}, {}},
    {348, 3, 0, 0, 146, {}, {}},
    {349, 2, 40, 0, 146, {}, {}},
    {350, 1.5f, 40, 0, 146, {}, {}},
    {351, 1.2f, 80, 0, 146, {}, {}},
    {352, 1, 80, 0, 146, {}, {}},
    {470, 10, 0, 15, 147, {18, 21, 20, 7}, {6, 6, 6, 6}},
    {353, 6, 0, 0, 147, {}, {}},
    {354, 3, 0, 0, 147, {}, {}},
    {355, 2, 40, 0, 147, {}, {}},
    {356, 1.5f, 40, 0, 147, {}, {}},
    {357, 1.2f, 80, 0, 147, {}, {}},
    {358, 1, 80, 0, 147, {}, {}},
    {471, 20, 0, 15, 148, {18, 21, 20, 7}, {6, 6, 6, 6}},
    {365, 6, 0, 0, 148, {}, {}},
    {366, 3, 0, 0, 148, {}, {}},
    {367, 2, 40, 0, 148, {}, {}},
    {368, 1.5f, 40, 0, 148, {}, {}},
    {369, 1.2f, 80, 0, 148, {}, {}},
    {370, 1, 80, 0, 148, {}, {}},
    {472, 10, 0, 15, 148, {18, 20, 7, 14}, {7, 6, 5, 6}},
    {371, 6, 0, 0, 148, {}, {}},
    {372, 3, 0, 0, 148, {}, {}},
    {373, 2, 40, 0, 148, {}, {}},
    {374, 1.5f, 40, 0, 148, {}, {}},
    {375, 1.2f, 80, 0, 148, {}, {}},
    {376, 1, 80, 0, 148, {}, {}},
    {473, 10, 0, 15, 147, {14, 8, 22}, {7, 7, 7}},
    {377, 12, 0, 0, 147, {}, {}},
    {378, 6, 0, 0, 147, {}, {}},
    {379, 2, 40, 0, 147, {}, {}},
    {380, 1.5f, 40, 0, 147, {}, {}},
    {381, 1.2f, 80, 0, 147, {}, {}},
    {382, 1, 80, 0, 147, {}, {}},
    {464, 50, -1, 15, 149, {18, 21, 14, 8}, {26, 8, 4, 6}},
    {465, 30, 0, 10, 149, {18, 21}, {10, 10}},
    {466, 20, 0, 10, 149, {18, 21, 20, 7}, {2, 2, 8, 4}},
    {467, 20, 0, 10, 149, {18, 20}, {2, 2}},
    {458, 20, 0, 20, 149, {21, 7}, {26, 38}},
    {459, 15, 0, 20, 149, {21, 7}, {28, 26}},
    {460, 20, 0, 20, 149, {18, 21, 20}, {8, 20, 4}},
    {461, 50, 0, 20, 149, {20}, {18}},
    {462, 40, 0, 20, 149, {20, 8}, {28, 2}},
    {463, 25, 0, 20, 149, {20}, {8}},
    {474, 50, 0, 15, 151, {7}, {12}},
    {359, 6, 0, 0, 151, {}, {}},
    {360, 3, 0, 0, 151, {}, {}},
    {361, 2, 40, 0, 151, {}, {}},
    {362, 1.5f, 40, 0, 151, {}, {}},
    {363, 1.2f, 80, 0, 151, {}, {}},
    {364, 1, 80, 0, 151, {}, {}},
    {455, 50, 0, 40, 150, {14, 8}, {13, 13}},
    {456, 10, 0, 30, 150, {22}, {46}},
    {457, 10, 0, 30, 150, {22}, {50}},
};

// Price, Stock, Reference and Available are left at zero by the value initialisation. A price of
// zero is what tells price_of that there is no earlier price to move from.
constexpr MarktWare entry_of(const Row& r) {
  MarktWare w{};
  w.ObjProt = r.prot;
  w.Demand = r.demand;
  w.TableValue = r.value12;
  w.ProdElsewhere = r.elsewhere;
  w.Stand = r.stand;
  for (int i = 0; i < 4; ++i) w.Producers[i].type = r.types[i], w.Producers[i].amount = r.amounts[i];
  return w;
}

// Expands to one entry per table row in row order, so index i means the same good in kTable and in
// every town. gm_InitMarketGoods depends on that when it pairs entries by index.
template <size_t... I>
constexpr auto make_table(std::index_sequence<I...>) {
  return std::array<MarktWare, sizeof...(I)>{entry_of(kRows[I])...};
}

bool valid_town(int town) { return town >= 0 && town < GM_MARKET_TOWNS; }
// Goods of these two kinds have no demand target, so their stock is not pulled toward one. The
// price rule makes its exception for KIND_RAW_A alone.
bool is_raw(int prot) {
  int k = gm_ObjKind(prot);
  return k == KIND_RAW_A || k == KIND_RAW_B;
}
// The index test comes first, so that the name is never read outside the table.
bool town_exists(int town) { return valid_town(town) && gm_TownInfo[town].Name[0] != 0; }

// Records with Prot 0 are free and skipped. Without a loaded building table the loop does not
// start and the count is 0.
int count_buildings_of_type(int type) {
  int n = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot && gm_GebTyp(&lpGebaeudeINST[i]) == type) ++n;
  return n;
}

// The first match in table order wins; null also when the building table is not loaded.
GebaeudeInst* find_marktplatz() {
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot && gm_GebTyp(&lpGebaeudeINST[i]) == GEB_TYPE_MARKTPLATZ) return &lpGebaeudeINST[i];
  return nullptr;
}

// Searches nested contents too, while find_direct looks at the list's own level. The number passed
// before the keys counts the conditions that follow. An empty list gives null without a search.
ObjektInst* find_deep(gm_List l, int prot) {
  return l.head ? gm_FindFirstObjekt(l, 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
}
ObjektInst* find_direct(gm_List l, int prot) {
  return l.head ? gm_FindFirstObjekt(l, 1, GM_OK_PROT, prot) : nullptr;
}

float base_price(int prot) { return eval_ObjektPreis2Credits(prot, 100); }

// Runs network steps until the request has an outcome; its state.
int await(int slot) {
  // A negative slot means that the request was not accepted, so there is nothing to wait for.
  if (slot < 0) return CM_FAILED;
  uint32_t t0 = os_TimeMs();
  for (;;) {
    // The wait has to drive the network itself: a request leaves CM_PENDING through commands that
    // are sent, received and executed in this loop.
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
    // The state is read before the failure and time tests, so an outcome that arrives in the last
    // step still counts. The unsigned time difference stays right when the millisecond clock
    // wraps.
    int st = cm_GetRequestState(slot);
    if (st != CM_PENDING) return st;
    if (nt_Failed || os_TimeMs() - t0 > WAIT_MS) return CM_FAILED;
    os_Sleep(1);
  }
}

}  // namespace

static constexpr auto kTable = make_table(std::make_index_sequence<GM_MARKET_GOODS>{});

// gm_TownInfo has to be filled first, since the heads are taken from the first point of its
// curves. A factor of 1000 leaves a curve value unchanged. Calling this again discards all market
// state; stocks and prices are still zero afterwards.
int gm_InitMarkets() {
  for (int t = 0; t < GM_MARKET_TOWNS; ++t) {
    MarktRecord& m = gm_Markt[t];
    memset(&m, 0, sizeof m);
    m.Population = gm_TownInfo[t].Population[0][1];
    m.PopulationFactor = 1000;
    m.Splendour = gm_TownInfo[t].Splendour[0][1];
    m.SplendourFactor = 1000;
    for (int i = 0; i < GM_MARKET_GOODS; ++i) m.Goods[i] = kTable[i];
    gm_MarktplatzOf[t] = nullptr;
  }
  return 1;
}

MarktWare* gm_FindMarketGood(int town, int obj_prot) {
  // Unused entries carry ObjProt 0, so a search for 0 would otherwise return one of them.
  if (!valid_town(town) || obj_prot <= 0) return nullptr;
  for (MarktWare& w : gm_Markt[town].Goods)
    if (w.ObjProt == obj_prot) return &w;
  return nullptr;
}

float gm_GetMarketPriceByProt(int town, int obj_prot) {
  const MarktWare* w = gm_FindMarketGood(town, obj_prot);
  return w ? w->Price : -1.0f;
}

// Goods come in table order, and those beyond max are dropped without notice.
int gm_GetStandGoods(int town, int stand_prot, uint16_t* out, int max) {
  if (!valid_town(town) || !out) return 0;
  int n = 0;
  for (const MarktWare& w : gm_Markt[town].Goods)
    if (n < max && w.ObjProt && w.Stand == stand_prot && w.Available) out[n++] = w.ObjProt;
  return n;
}

// Interpolates by months between two points. With {1400, 1000} and {1410, 2000}, year 1405 and
// month 6 give (6 + 5 * 12) * 1000 / 120 = 550, so 1550. Before the first point and after the last
// usable one the curve is flat.
int32_t gm_GetCurveValue(const int32_t points[GM_CURVE_POINTS][2]) {
  GameDate d;
  gm_GetDate(&gm_Now, &d);
  const int64_t year = d.year, month = d.month;
  // Points count while their years rise.
  int usable = 1;
  while (usable < GM_CURVE_POINTS && points[usable][0] > points[usable - 1][0]) ++usable;
  if (year < points[0][0]) return points[0][1];
  int j = 0;
  while (j < usable && points[j][0] < year) ++j;
  if (j >= usable) return points[usable - 1][1];
  int a = j - 1, b = j;
  // In a point's own year the segment starting there applies, so its months already count toward
  // the next point. Without this step the year of the first point would leave a at -1. The last
  // usable point has no next one and gives its plain value.
  if (points[j][0] == year) {
    if (j + 1 >= usable) return points[j][1];
    a = j, b = j + 1;
  }
  const int64_t va = points[a][1], vb = points[b][1];
  // Never zero, because usable points have rising years. The 64-bit type keeps the product in the
  // next line from overflowing.
  const int64_t span = (static_cast<int64_t>(points[b][0]) - points[a][0]) * 12;
  return static_cast<int32_t>(va + (month + (year - points[a][0]) * 12) * (vb - va) / span);
}

// Raw goods have no target. For the played town, 4000 people and a demand of 5 give 4000 * 5 *
// 0.0025 = 50, rounded to the nearest unit. The other towns use the smaller factor, cut off the
// fraction and read the Population of their record, so that must be current before the call.
int32_t gm_GetDemandTarget(int town, const MarktWare* w) {
  if (!w || is_raw(w->ObjProt) || !valid_town(town)) return 0;
  if (town == 0) {
    int32_t p = 0;
    if (!gm_TownPopulationSource || !gm_TownPopulationSource(&p)) return 0;
    return static_cast<int32_t>(static_cast<double>(p) * w->Demand * 0.0025 + 0.5);
  }
  return static_cast<int32_t>(static_cast<double>(gm_Markt[town].Population) * w->Demand * 0.0005);
}

// Adds amount times number of buildings for each producer type and halves the sum. For good 468,
// two buildings of type 18 and one of type 7 give 2 * 12 + 6 = 30, halved to 15. With Reference 60
// and Stock 30 the result doubles to 30: a stock below its reference raises production. The town
// index is not used; the buildings counted are those of the loaded table.
float gm_GetTownProduction(int, const MarktWare* w) {
  if (!w || w->Producers[0].type == 0) return 0.0f;
  float b = 0;
  for (const auto& pr : w->Producers)
    if (pr.type) b += pr.amount * static_cast<float>(count_buildings_of_type(pr.type));
  // Without a stock level to scale by (none yet, or used up) the plain half
  // counts, as for an entry that has no reference level.
  if (w->Reference == 0.0f || w->Stock <= 0.0f) return b / 2;
  return (w->Reference / w->Stock) * std::trunc(b / 2);
}

// Needs the entries gm_InitMarkets copied, as ObjProt, Demand and Producers are not written here.
// Raw goods keep the stock they have.
void gm_InitMarketGoods(int town) {
  if (!valid_town(town)) return;
  for (int i = 0; i < GM_MARKET_GOODS; ++i) {
    MarktWare& w = gm_Markt[town].Goods[i];
    w.TableValue = kTable[i].TableValue;
    w.ProdElsewhere = kTable[i].ProdElsewhere;
    if (!is_raw(w.ObjProt)) w.Stock = static_cast<float>(gm_GetDemandTarget(town, &w));
    else w.ProdTown = static_cast<int32_t>(gm_GetTownProduction(town, &w));
    w.Price = base_price(w.ObjProt);
    // Equal stock and reference make the ratio in price_of 1, so the first prices are not pushed
    // away from the base price. This has to follow the stock.
    w.Reference = w.Stock;
  }
}

// The good may lie anywhere inside the stand, but the store of that stand is returned, whether or
// not the store itself holds the good. A stand without a store is passed over and the search goes
// on.
ObjektInst* gm_FindInMarket(int obj_prot) {
  GebaeudeInst* mp = find_marktplatz();
  if (!mp) return nullptr;
  for (int stand = OBJ_STAND_FIRST; stand <= OBJ_STAND_LAST; ++stand) {
    ObjektInst* s = find_deep(gm_ListOf(mp), stand);
    if (!s || !find_deep(gm_ListOf(s), obj_prot)) continue;
    if (ObjektInst* store = find_deep(gm_ListOf(s), OBJ_GENERAL_STORE)) return store;
  }
  return nullptr;
}

// The new current price of an entry (the town's own or a copy of it).
static float price_of(int town, const MarktWare& w) {
  const float B = base_price(w.ObjProt);
  ObjektInst* store = gm_FindInMarket(w.ObjProt);
  // Another town falls back to the first store of its trading post when no stand of the market
  // place offers the good.
  if (!store && town != 0)
    if (GebaeudeInst* post = gm_GetKontorOfTown(town)) store = find_deep(gm_ListOf(post), OBJ_POST_STORE1);
  // With no place of sale the plain base price applies, without smoothing or the first-price
  // minimum.
  if (!store) return B;
  ObjektInst* goods = find_deep(gm_ListOf(store), w.ObjProt);
  const float s = goods ? static_cast<float>(goods->Menge) : 0.0f;
  const float L = w.Stock, R = w.Reference;
  // A stock of zero with a positive reference gives infinity here, which the upper limit below
  // turns into 5.
  float f = R / L;
  // Goods lying in the store beyond the stock level press the price down: with R 60, L 50 and s
  // 120 the factor falls from 1.2 to 0.5. KIND_RAW_A ignores the store. Below one unit R itself is
  // used, so a tiny s is not a divisor.
  if (gm_ObjKind(w.ObjProt) != KIND_RAW_A && s > L) f = s < 1 ? R : R / s;
  // 0 / 0 (no stock level, no reference) gives no price signal at all.
  if (std::isnan(f)) f = 1.0f;
  // The NaN test must come before these limits, because NaN compares false with both and would
  // pass through into the price.
  if (f < 0.25f) f = 0.25f;
  if (f > 5.0f) f = 5.0f;
  const float P = w.Price;
  // The price covers 40 percent of the way to its goal each time. With B 100, P 100 and f 2 it
  // becomes 100 + (200 - 100) * 0.4 = 140.
  if (P > 0) return P + (B * f - P) * 0.4f;
  return B < static_cast<float>(MIN_FIRST_PRICE) ? static_cast<float>(MIN_FIRST_PRICE) : B;
}

float gm_GetMarketGoodPrice(int town, int i) {
  if (!valid_town(town) || i < 0 || i >= GM_MARKET_GOODS) return 0.0f;
  return price_of(town, gm_Markt[town].Goods[i]);
}

int gm_UpdateTownValues(int town) {
  if (!gm_UpdateTownPrices(town)) return 0;
  // Prices come first, since the steps here send whole entries built from the values just stored.
  // The random event comes last and starts from the availability as it stands then.
  if (!nt_HasServerSocket()) {
    gm_UpdateMarket(town);
    gm_RandomMarketEvent(town);
  }
  return 1;
}

// The round's new values of the town's head (in place) and of its entries
// (into goods, a copy of them).
static int town_prices(int town, MarktWare* goods) {
  if (!town_exists(town)) return 0;
  // Every machine finds the market place here: the computer masters driven
  // by any of them send their carts there, and only one machine of a game
  // goes on to update the stands.
  if (lpGebaeudeINST) gm_MarktplatzOf[town] = find_marktplatz();
  MarktRecord& m = gm_Markt[town];
  int32_t pop = 0;
  // The number is not used here. The call makes sure that a population can be told before the
  // town's head and stocks are changed; otherwise gm_GetDemandTarget would return 0 and pull every
  // stock down.
  if (town == 0 && (!gm_TownPopulationSource || !gm_TownPopulationSource(&pop))) {
    err_Message("gm_UpdateTownValues(): the played town's population cannot be told");
    return 0;
  }
  // The product is formed in 64 bits and then divided: a curve value of 12000 with a factor of
  // 1100 gives 13200. It must precede the loop, which reads Population for the demand of the other
  // towns.
  m.Population = static_cast<int32_t>(static_cast<int64_t>(gm_GetCurveValue(gm_TownInfo[town].Population)) *
                                      m.PopulationFactor / 1000);
  m.Splendour = static_cast<int32_t>(static_cast<int64_t>(gm_GetCurveValue(gm_TownInfo[town].Splendour)) *
                                     m.SplendourFactor / 1000);
  memcpy(goods, m.Goods, sizeof m.Goods);
  for (int i = 0; i < GM_MARKET_GOODS; ++i) {
    MarktWare& w = goods[i];
    if (!w.ObjProt) continue;
    // Half of the gap closes each round: stock 40 with target 60 becomes 50.
    if (!is_raw(w.ObjProt)) w.Stock += (static_cast<float>(gm_GetDemandTarget(town, &w)) - w.Stock) * 0.5f;
    // Uses the stock just moved, since gm_GetTownProduction scales by it.
    w.ProdTown = town == 0 ? static_cast<int32_t>(gm_GetTownProduction(town, &w)) : w.ProdElsewhere;
    // The price has to be formed before the next line replaces the stock of produced goods with
    // their production. That production is the starting point for the next round's move toward
    // demand.
    w.Price = price_of(town, w);
    if (w.Producers[0].type) w.Stock = static_cast<float>(w.ProdTown);
    memset(w.Trade, 0, sizeof w.Trade);
  }
  return 1;
}

int gm_UpdateTownPrices(int town) {
  MarktWare goods[GM_MARKET_GOODS];
  if (!town_prices(town, goods)) return 0;
  // Reached only when the whole round could be computed, so a failure leaves the town's entries as
  // they were.
  memcpy(gm_Markt[town].Goods, goods, sizeof goods);
  return 1;
}

// Machines that pass send false must call this too, because the market place and the town's head
// are set directly and travel in no command.
int gm_SendTownPrices(int town, bool send) {
  MarktWare goods[GM_MARKET_GOODS];
  if (!town_prices(town, goods)) return 0;
  if (!send) return 1;
  for (const MarktWare& w : goods)
    if (w.ObjProt && cm_RequestSetMarketGood(&w, town) < 0) {
      err_Messagef("gm_SendTownPrices(): the entry of good %u of town %i could not be sent", w.ObjProt, town);
      // Stops at the first refusal; requests already made for earlier goods are not taken back.
      return 0;
    }
  return 1;
}

// A failing town does not stop the others; it only makes the result 0.
int gm_SendAllTownPrices(bool send) {
  int ok = 1;
  for (int t = 0; t < GM_MARKET_TOWNS; ++t)
    if (town_exists(t) && !gm_SendTownPrices(t, send)) ok = 0;
  return ok;
}

void gm_UpdateAllTownValues() {
  for (int t = 0; t < GM_MARKET_TOWNS; ++t)
    if (town_exists(t)) gm_UpdateTownValues(t);
}

// ------------------------------------------------------------ the stands

static void mark_available(MarktWare* goods, int prot) {
  for (int i = 0; i < GM_MARKET_GOODS; ++i)
    if (goods[i].ObjProt == prot) goods[i].Available = 1;
}

// A good is to be had at the market while a building other than the market
// place produces it (holds it in its goods container), and so are the raw
// materials of what is produced.
static void mark_produced(MarktWare* goods, const GebaeudeInst* mp, int town) {
  // Cleared first, so that a good whose last producer is gone loses its mark. The caller must have
  // checked that the building table is loaded.
  for (int i = 0; i < GM_MARKET_GOODS; ++i) goods[i].Available = 0;
  for (int b = 0; b < GM_GEB_INST; ++b) {
    GebaeudeInst* g = &lpGebaeudeINST[b];
    // The market place is left out because its stands hold the goods placed there by
    // update_played_market, which would otherwise keep themselves available forever.
    if (!g->Prot || g == mp) continue;
    ObjektInst* box = find_deep(gm_ListOf(g), OBJ_GOODS);
    for (ObjektInst* o = box ? gm_FirstChild(box) : nullptr; o; o = gm_NextObjekt(o)) {
      // Something the town does not trade is skipped together with its raw materials.
      if (!gm_FindMarketGood(town, o->ObjProt)) continue;
      mark_available(goods, o->ObjProt);
      if (const ObjektProt* op = gm_ObjProt(o->ObjProt))
        for (int r = 0; r < 4; ++r)
          if (const int raw = op->Roh[r]) mark_available(goods, raw);
    }
  }
}

static void update_played_market(GebaeudeInst* mp, int town) {
  MarktWare goods[GM_MARKET_GOODS];
  // Work on a copy: commands executed during the waits below may change the live entries, while
  // the availability worked out here must last until each entry is sent.
  memcpy(goods, gm_Markt[town].Goods, sizeof goods);
  mark_produced(goods, mp, town);
  for (MarktWare& w : goods) {
    if (!w.ObjProt) continue;
    if (ObjektInst* stand = find_deep(gm_ListOf(mp), w.Stand)) {
      ObjektInst* box = find_direct(gm_ListOf(stand), OBJ_GOODS);
      if (!box) {
        await(cm_RequestSellObjekt(stand->ObjID, -1, OBJ_GOODS, 1, town, 0));
        // The list is searched again instead of trusting the outcome of the wait; if there is
        // still no container, the good is not placed, but its entry is sent all the same.
        box = find_direct(gm_ListOf(stand), OBJ_GOODS);
      }
      if (box) {
        ObjektInst* have = find_direct(gm_ListOf(box), w.ObjProt);
        // One unit is enough to put an available good on show, and a good no longer available is
        // taken out with its full amount. Where the state already fits, no request is made.
        if (w.Available && !have) await(cm_RequestSellObjekt(box->ObjID, -1, w.ObjProt, 1, town, 0));
        else if (!w.Available && have)
          await(cm_RequestSellObjekt(-1, box->ObjID, w.ObjProt, have->Menge, town, 0));
      }
    }
    cm_RequestSetMarketGood(&w, town);
  }
  // Each stand shows as many goods as its container holds.
  for (int stand_prot = OBJ_STAND_FIRST; stand_prot <= OBJ_STAND_LAST; ++stand_prot) {
    ObjektInst* stand = find_deep(gm_ListOf(mp), stand_prot);
    if (!stand) continue;
    ObjektInst* box = find_direct(gm_ListOf(stand), OBJ_GOODS);
    int n = 0;
    // Counts the different objects in the container, not their amounts.
    for (ObjektInst* o = box ? gm_FirstChild(box) : nullptr; o; o = gm_NextObjekt(o)) ++n;
    for (ObjektInst* o = gm_FirstChild(stand); o; o = gm_NextObjekt(o)) {
      // The shown number is only raised, never lowered. With five goods and a value of 3 the
      // increment sent is 2.
      if (gm_ObjKind(o->ObjProt) != STAND_KIND || o->Werte[0] >= n) continue;
      uint8_t diff = static_cast<uint8_t>(n - o->Werte[0]);
      if (cm_BeginFieldPatch(nullptr, o->ObjID) && cm_AddFieldIncrement(1, 1, 28, &diff) == 0)
        cm_RequestAddFields();
    }
  }
}

static void update_trading_post(int town) {
  GebaeudeInst* post = gm_GetKontorOfTown(town);
  ObjektInst* buy = post ? find_deep(gm_ListOf(post), OBJ_POST_STORE1) : nullptr;
  ObjektInst* sell = post ? find_deep(gm_ListOf(post), OBJ_POST_STORE2) : nullptr;
  // Both stores are needed; without either, the entries stay as they are and nothing is sent.
  if (!buy || !sell) return;
  cm_BeginBatch();
  for (const MarktWare& cur : gm_Markt[town].Goods) {
    if (!cur.ObjProt) continue;
    // The live entry changes when the command is executed, so the new values go into a copy.
    MarktWare w = cur;
    if (find_deep(gm_ListOf(buy), w.ObjProt) || find_deep(gm_ListOf(sell), w.ObjProt)) {
      // The cycle is a byte that wraps: 240 + 24 + 2 gives 10. Values up to 128 offer the good and
      // higher ones withhold it, so it comes and goes over several rounds. Zero draws a new
      // starting point.
      w.Cycle = w.Cycle == 0 ? static_cast<uint8_t>(RandomInt(255))
                             : static_cast<uint8_t>(w.Cycle + 24 + RandomInt(8));
      w.Available = w.Cycle <= 128 ? 1 : 0;
    } else {
      w.Available = 0;
    }
    cm_RequestSetMarketGood(&w, town);
  }
  cm_EndBatch();
  uint32_t t0 = os_TimeMs();
  // Drives the network until the batch has an outcome, the connection fails or the time is up. How
  // it ended is not reported to the caller.
  while (cm_CheckBatch() == 0 && !nt_Failed && os_TimeMs() - t0 < WAIT_MS) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
}

void gm_UpdateMarket(int town) {
  if (!valid_town(town) || !lpGebaeudeINST) return;
  GebaeudeInst* mp = find_marktplatz();
  gm_MarktplatzOf[town] = mp;
  // Without a market place in the building table the trading posts of other towns are not updated
  // either.
  if (!mp) return;
  if (town == 0) update_played_market(mp, town);
  else update_trading_post(town);
}

// Runs inside a command on every machine (after an upgrade changed what a
// building makes): the entries change in place, nothing is sent.
int gm_MarkProducedMarketGoods(int town) {
  if (town != 0 || !lpGebaeudeINST) return 0;
  mark_produced(gm_Markt[town].Goods, find_marktplatz(), town);
  return 1;
}

void gm_RandomMarketEvent(int town) {
  if (!valid_town(town) || RandomInt(2) == 0) return;
  int n = RandomInt(2);
  for (int k = 0; k < n; ++k) {
    const MarktWare& cur = gm_Markt[town].Goods[RandomInt(GM_MARKET_GOODS - 1)];
    // An unused or unavailable draw is not repeated, so fewer goods may change than were drawn.
    if (!cur.ObjProt || !cur.Available) continue;
    MarktWare w = cur;
    const float by = RandomInt(2) == 0 ? 1.5f : 0.5f;
    // Moving the reference as well makes the swing last, because price_of works from reference
    // over stock. With stock 40, base price 200 and 1.5, the reference becomes 60 and the price
    // 300; later rounds then keep aiming above the base price.
    w.Reference = by * w.Stock;
    w.Price = by * base_price(w.ObjProt);
    cm_RequestAddMarketGood(&w, town);
  }
}

// ------------------------------------------------------------- suppliers

int gm_CollectSuppliers(int obj_prot) {
  // Reset before the table check, so a failed call leaves an empty list. The result is 0 on
  // success and 1 when the tables are not loaded.
  gm_SupplierCount = 0;
  if (!lpObjektePROT || !lpGebaeudeINST) return 1;
  const float market = gm_GetMarketPrice(obj_prot, 0);
  // Each building adds at most one entry, so the list cannot overflow.
  for (int b = 0; b < GM_SUPPLIERS; ++b) {
    GebaeudeInst* g = &lpGebaeudeINST[b];
    if (!g->Prot) continue;
    gm_Supplier s{g, nullptr, nullptr, 0, 0.0f, 0};
    if (gm_GebTyp(g) == GEB_TYPE_MARKTPLATZ) {
      s.store = gm_FindInMarket(obj_prot);
      if (!s.store) continue;
    } else {
      ObjektInst* box = find_deep(gm_ListOf(g), OBJ_GOODS);
      // The flag marks a building that holds the good in its goods container. It stays listed even
      // when its stock has none, then with a null store and nothing available.
      if (box && find_deep(gm_ListOf(box), obj_prot)) s.flag = 1;
      s.store = find_deep(gm_ListOf(g), OBJ_STOCK);
      if (!s.store || !find_deep(gm_ListOf(s.store), obj_prot)) {
        if (!s.flag) continue;
        s.store = nullptr;
      }
    }
    if (s.store) {
      s.object = find_deep(gm_ListOf(s.store), obj_prot);
      if (s.object) {
        // Part of the store is held back from sale: capacity 100 and a stored value of 1 reserve
        // 25, so 60 usable units leave 35 available. A reserve above the usable amount gives 0,
        // not a negative number.
        int64_t reserve = static_cast<int64_t>(gm_GetCapacity(s.store)) * gm_GetI32(s.object->Werte, 0) / 4;
        int64_t avail = gm_GetUsableAmount(s.store, s.object) - reserve;
        s.available = static_cast<int32_t>(avail < 0 ? 0 : avail);
      }
    }
    s.price = market * g->Preisfaktor;
    // Highest price first; equal prices keep the table order.
    int at = gm_SupplierCount;
    // Shifts cheaper suppliers one place back until the new one fits; the strict comparison leaves
    // equal prices where they are.
    while (at > 0 && gm_Suppliers[at - 1].price < s.price) {
      gm_Suppliers[at] = gm_Suppliers[at - 1];
      --at;
    }
    gm_Suppliers[at] = s;
    ++gm_SupplierCount;
  }
  return 0;
}

// Straight-line distance times a fixed scale: offsets of 3 and 4 give 5 * 2.9081633, about 14.54.
float gm_GetMapDistance(float x1, float y1, float x2, float y2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2)) * 2.9081633f;
}
