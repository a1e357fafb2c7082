// One full market pass over the nine towns (population and splendour from
// their curves; stock, production and price of every entry; the trade
// counters cleared), beside a plain loop doing the same work on the same
// arrays: the same curves, the same building table walked for producers
// and for the market place, the same stand lists walked for the place of
// sale, the same formula. Both are warmed up first; the counter "x_plain"
// is the ratio of their best times over interleaved rounds, and "gm_ns" and
// "plain_ns" are those times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_model.h"
#include "gm.h"
#include "gm_market.h"
#include "mem.h"

namespace {

// The numbers go to gm_CreateGebaeude as building prototypes, whereas plain_count_type and
// plain_price search by the Typ field of the prototype.
enum { MARKTPLATZ = 8, SMITHY = 41, TAILOR = 50, ALCHEMIST = 47 };

// Town 0's population is fixed here, and plain_pass repeats the 12000 as a literal: change both
// together, or the comparison of the two passes fails.
int population(int32_t* out) {
  *out = 12000;
  return 1;
}

// Runs once. done is set before the work, so a failed first attempt keeps returning false instead
// of building the world twice.
bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  if (!bench_OpenModel("bench_market")) return false;
  gm_Now = {12, 8, 0, 0};
  gm_TownPopulationSource = population;
  for (int t = 0; t < GM_MARKET_TOWNS; ++t) {
    gm_TownCurves& c = gm_TownInfo[t];
    snprintf(c.Name, sizeof c.Name, "Stadt%d", t);
    for (int i = 0; i < 4; ++i) {
      // The years 1400, 1408, 1416 and 1424 must rise strictly, because plain_curve stops counting
      // points at the first year that does not.
      c.Population[i][0] = 1400 + 8 * i;
      c.Population[i][1] = 3000 + 1000 * t + 700 * i;
      c.Splendour[i][0] = 1400 + 8 * i;
      c.Splendour[i][1] = 10 * t + 5 * i;
    }
  }
  gm_InitMarkets();
  // A market place whose stands hold some goods, and producing workshops.
  GebaeudeInst* mp = gm_CreateGebaeude(MARKTPLATZ, GM_NO_SLOT);
  if (!mp) return false;
  int n = 0;
  for (ObjektInst* stand = gm_ListFirst(gm_ListOf(mp)); stand; stand = gm_NextObjekt(stand)) {
    if (stand->ObjProt < OBJ_STAND_FIRST || stand->ObjProt > OBJ_STAND_LAST) continue;
    ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(stand), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP);
    // Every third match of a good to its stand is stocked, the rest stay empty, so pricing meets
    // both cases. n has already advanced when the amount is taken: the first gets 6, the next 9.
    for (const MarktWare& w : gm_Markt[0].Goods)
      if (store && w.Stand == stand->ObjProt && (n++ % 3) == 0) gm_CreateObjekt(store->ObjID, w.ObjProt, 5 + n % 40);
  }
  for (int i = 0; i < 60; ++i) gm_CreateGebaeude(i % 3 == 0 ? SMITHY : i % 3 == 1 ? TAILOR : ALCHEMIST, GM_NO_SLOT);
  for (int t = 0; t < GM_MARKET_TOWNS; ++t) gm_InitMarketGoods(t);
  ok = true;
  return ok;
}

// ----------------------------------------------------- the plain loop

int32_t plain_curve(const int32_t pts[GM_CURVE_POINTS][2], int64_t year, int64_t month) {
  int usable = 1;
  while (usable < GM_CURVE_POINTS && pts[usable][0] > pts[usable - 1][0]) ++usable;
  if (year < pts[0][0]) return pts[0][1];
  int j = 0;
  while (j < usable && pts[j][0] < year) ++j;
  if (j >= usable) return pts[usable - 1][1];
  int a = j - 1, b = j;
  // On an exact year the segment starts at that point, so the months already move towards the next
  // one; the last point has no next and returns its own value.
  if (pts[j][0] == year) {
    if (j + 1 >= usable) return pts[j][1];
    a = j, b = j + 1;
  }
  // Interpolates in whole months and truncates. Between 1400 with 3000 and 1408 with 3700, year
  // 1404 and month 6 give 54 of 96 months: 3000 + 54 * 700 / 96 = 3393.
  return static_cast<int32_t>(pts[a][1] + (month + (year - pts[a][0]) * 12) * (int64_t(pts[b][1]) - pts[a][1]) /
                                              ((int64_t(pts[b][0]) - pts[a][0]) * 12));
}

bool plain_raw(int prot) {
  int k = lpObjektePROT[prot].Kind;
  return k == 23 || k == 37;
}

int plain_count_type(int type) {
  int n = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    const GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.Prot && lpGebaeudePROT[g.Prot].Typ == type) ++n;
  }
  return n;
}

// A list walk: the object with the prototype anywhere below the head.
ObjektInst* plain_find(gm_Handle head, int prot, int depth = 0) {
  // A handle is the table index plus one, so 0 ends the list.
  for (gm_Handle h = head; h; h = lpObjekteINST[h - 1].Next) {
    ObjektInst* o = &lpObjekteINST[h - 1];
    if (o->ObjProt == prot) return o;
    // An object is tested before its children, and they before its next sibling; the depth limit
    // bounds the recursion.
    if (depth < 8)
      if (ObjektInst* in = plain_find(o->Child, prot, depth + 1)) return in;
  }
  return nullptr;
}

float plain_price(int town, MarktWare& w) {
  const float B = eval_ObjektPreis2Credits(w.ObjProt, 100);
  ObjektInst* store = nullptr;
  for (int i = 0; i < GM_GEB_INST && !store; ++i) {
    const GebaeudeInst& g = lpGebaeudeINST[i];
    if (!g.Prot || lpGebaeudePROT[g.Prot].Typ != 10) continue;
    for (int stand = OBJ_STAND_FIRST; stand <= OBJ_STAND_LAST && !store; ++stand) {
      ObjektInst* s = plain_find(g.Child, stand);
      if (s && plain_find(s->Child, w.ObjProt)) store = plain_find(s->Child, OBJ_GENERAL_STORE);
    }
    // Only the first building of type 10 counts, even when none of its stands carries the good.
    break;
  }
  // Other towns fall back to the building of prototype 71 whose data begins with their number;
  // town 0 has no fallback and gets the base price.
  if (!store && town != 0)
    for (int i = 0; i < GM_GEB_INST && !store; ++i)
      if (lpGebaeudeINST[i].Prot == 71 && gm_GetI32(lpGebaeudeINST[i].Daten, 0) == town)
        store = plain_find(lpGebaeudeINST[i].Child, OBJ_POST_STORE1);
  if (!store) return B;
  ObjektInst* goods = plain_find(store->Child, w.ObjProt);
  const float s = goods ? static_cast<float>(goods->Menge) : 0.0f;
  float f = w.Reference / w.Stock;
  // Except for kind 23, goods on sale beyond Stock push the price down: Reference 100, Stock 50
  // and 200 on sale give 0.5 instead of 2.
  if (lpObjektePROT[w.ObjProt].Kind != 23 && s > w.Stock) f = s < 1 ? w.Reference : w.Reference / s;
  // Zero over zero must be caught before the clamp, which would turn NaN into 0.25.
  if (std::isnan(f)) f = 1.0f;
  f = std::min(5.0f, std::max(0.25f, f));
  // Moves 40 percent of the way to the target: from 150 towards 200 gives 170. An entry without a
  // price starts at the base value, but at least 512.
  if (w.Price > 0) return w.Price + (B * f - w.Price) * 0.4f;
  return std::max(B, 512.0f);
}

void plain_pass() {
  GameDate d;
  gm_GetDate(&gm_Now, &d);
  for (int t = 0; t < GM_MARKET_TOWNS; ++t) {
    MarktRecord& m = gm_Markt[t];
    if (!gm_TownInfo[t].Name[0]) continue;
    // Comes before the goods, whose demand targets outside town 0 use it. The factor is in
    // thousandths.
    m.Population = static_cast<int32_t>(int64_t(plain_curve(gm_TownInfo[t].Population, d.year, d.month)) *
                                        m.PopulationFactor / 1000);
    m.Splendour = static_cast<int32_t>(int64_t(plain_curve(gm_TownInfo[t].Splendour, d.year, d.month)) *
                                       m.SplendourFactor / 1000);
    for (MarktWare& w : m.Goods) {
      if (!w.ObjProt) continue;
      const bool raw = plain_raw(w.ObjProt);
      if (!raw) {
        int32_t target = t == 0 ? static_cast<int32_t>(12000.0 * w.Demand * 0.0025 + 0.5)
                                : static_cast<int32_t>(double(m.Population) * w.Demand * 0.0005);
        // Stock closes half the gap to its target: 100 with a target of 300 becomes 200.
        w.Stock += (static_cast<float>(target) - w.Stock) * 0.5f;
      }
      if (t == 0) {
        float prod = 0;
        if (w.Producers[0].type) {
          float b = 0;
          for (const auto& pr : w.Producers)
            if (pr.type) b += pr.amount * static_cast<float>(plain_count_type(pr.type));
          // Scarcity scales the truncated half: b = 5, Reference 100 and Stock 50 give 2 * 2 = 4.
          // The zero tests keep the division defined.
          prod = w.Reference == 0.0f || w.Stock <= 0.0f ? b / 2 : w.Reference / w.Stock * std::trunc(b / 2);
        }
        w.ProdTown = static_cast<int32_t>(prod);
      } else {
        w.ProdTown = w.ProdElsewhere;
      }
      w.Price = plain_price(t, w);
      // Must follow the pricing, which needs the adjusted Stock; production becomes the stock the
      // next pass starts from.
      if (w.Producers[0].type) w.Stock = static_cast<float>(w.ProdTown);
      memset(w.Trade, 0, sizeof w.Trade);
    }
  }
}

template <typename F>
double time_per_call(F&& f, int n) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

void BM_MarketPassNineTowns(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("tables not loaded");
    return;
  }
  auto gm = [] {
    for (int t = 0; t < GM_MARKET_TOWNS; ++t) gm_UpdateTownPrices(t);
  };
  // The two passes must agree on what they compute.
  MarktRecord start[GM_MARKET_TOWNS];
  // Both passes start from the same bytes, so memcmp can demand bit-equal floats; plain_price must
  // therefore keep its order of float operations.
  memcpy(start, gm_Markt, sizeof start);
  gm();
  MarktRecord by_gm[GM_MARKET_TOWNS];
  memcpy(by_gm, gm_Markt, sizeof by_gm);
  memcpy(gm_Markt, start, sizeof start);
  plain_pass();
  if (memcmp(by_gm, gm_Markt, sizeof by_gm) != 0) {
    state.SkipWithError("the plain loop computes something else");
    return;
  }
  for (int i = 0; i < 10; ++i) gm(), plain_pass();
  for (auto _ : state) gm();
  double a = 1e300, b = 1e300;
  // Alternating the two within each round spreads slow changes in machine speed over both, and the
  // minimum drops disturbed rounds. A ratio above 1 means the model's pass is slower.
  for (int round = 0; round < 5; ++round) {
    a = std::min(a, time_per_call(gm, 20));
    b = std::min(b, time_per_call(plain_pass, 20));
  }
  state.counters["gm_ns"] = a;
  state.counters["plain_ns"] = b;
  state.counters["x_plain"] = b > 0 ? a / b : 0;
}

}  // namespace

BENCHMARK(BM_MarketPassNineTowns);
BENCHMARK_MAIN();
