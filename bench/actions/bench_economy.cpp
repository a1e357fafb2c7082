// The town's economy in one clock step: the due run of 30 game minutes over
// 100 productions and 20 minings, and one hour of the market supervisor over
// every town, each against a plain loop that does the same arithmetic and
// fills as many command records. The goal: within twice the plain loop, and
// both inside one 14 ms tick. Beside them, the state a cart's driver sends
// after each road step, for 100 carts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_model.h"
#include "bench_ratio.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "he_economy.h"
#include "he_pool.h"
#include "he_works.h"
#include "nt.h"
#include "sim.h"
#include "tb.h"

namespace {

enum { kProductions = 100, kMinings = 20, kSmithy = 41, kNails = 341, kIron = 416 };

GebaeudeInst* g_shop;
ObjektInst* g_store;
ObjektInst* g_deposit;
Handlung* g_actions[kProductions + kMinings];
Handlung g_saved[kProductions + kMinings];
MarktRecord g_markets[GM_MARKET_TOWNS];
const GameTime kNow = {1, 12, 0, 0};
const GameTime kBefore = {1, 11, 30, 0};

enum : uint32_t { kDriverSeed = 20261217 };
void Snapshot();

void Setup() {
  static bool once = [] {
    bench_LoadModel();
    // The same persons (talents, vitality) in every run of the program.
    RandomSeed(4711);
    sim_SeedDriverRandom(kDriverSeed);
    err_Open(nullptr, nullptr, "bench_economy", 0);
    nt_Connect(nullptr, 0);
    cm_Init();
    he_Init();
    he_FreeAll();
    gm_InitMarkets();
    for (int t = 1; t < GM_MARKET_TOWNS; ++t) snprintf(gm_TownInfo[t].Name, sizeof gm_TownInfo[t].Name, "Stadt%d", t);
    memcpy(g_markets, gm_Markt, sizeof g_markets);
    gm_Now = kBefore;
    uint16_t me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    g_shop = gm_CreateGebaeude(kSmithy, me);
    gm_SetGebaeudeOwner(g_shop, me, me);
    g_store = he_FindStore(g_shop);
    gm_CreateObjekt(g_store->ObjID, kIron, 1000);
    g_deposit = gm_CreateObjekt(g_shop->GebID, OBJ_GOODS, 1);
    gm_CreateObjekt(g_deposit->ObjID, kIron, 1000000);
    // The market place with a store at its first stand holding every good
    // the town trades, and a trading post for every other town holding its
    // goods for sale and for purchase.
    GebaeudeInst* mp = gm_CreateGebaeude(8, me);
    ObjektInst* stand = gm_FindFirstObjekt(gm_ListOf(mp), 2, GM_OK_PROT, (int)OBJ_STAND_FIRST, GM_OK_DEEP);
    ObjektInst* stall = stand ? gm_CreateObjekt(stand->ObjID, OBJ_GENERAL_STORE, 1) : nullptr;
    for (MarktWare& w : gm_Markt[0].Goods) {
      if (!w.ObjProt || !stall) continue;
      w.Available = 1;
      gm_CreateObjekt(stall->ObjID, w.ObjProt, 20);
    }
    for (int t = 1; t < GM_MARKET_TOWNS; ++t) {
      GebaeudeInst* post = gm_CreateGebaeude(71, GM_NO_SLOT);
      if (!post) break;
      gm_SetI32(post->Daten, 0, t);
      for (int prot : {(int)OBJ_POST_STORE1, (int)OBJ_POST_STORE2}) {
        ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(post), 2, GM_OK_PROT, prot, GM_OK_DEEP);
        for (int i = 0; store && i < GM_MARKET_GOODS; i += 4)
          if (gm_Markt[t].Goods[i].ObjProt) gm_CreateObjekt(store->ObjID, gm_Markt[t].Goods[i].ObjProt, 5);
      }
    }
    for (int i = 0; i < kProductions + kMinings; ++i) {
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      const bool mine = i >= kProductions;
      r.Typ = mine ? HE_ABBAU : HE_PRODUKTION;
      r.Owner = gm_Players[me].PlayerID;
      r.Flags = HE_FLAG_PERSONAL;
      r.Start = kBefore;
      r.Params[0] = 2;
      r.Params[1] = 1;
      const uint16_t prot = mine ? kIron : kNails;
      const int32_t geb = g_shop->GebID, store = g_store->ObjID, dep = g_deposit->ObjID;
      memcpy(r.Daten + 0, &prot, 2);
      memcpy(r.Daten + (mine ? 12 : 16), &geb, 4);
      if (mine) memcpy(r.Daten + 16, &dep, 4);
      memcpy(r.Daten + 20, &store, 4);
      Handlung* h = he_Alloc(&r);
      h->State = 1;
      h->Next = h->Extra = kBefore;
      g_actions[i] = h;
      g_saved[i] = *h;
    }
    Snapshot();
    return true;
  }();
  (void)once;
}

// The model as Setup left it: every step starts from the same stores,
// buildings, persons and draws, so both sides of a pair do the same work
// in every iteration.
std::vector<ObjektInst> g_objects;
std::vector<GebaeudeInst> g_buildings;
std::vector<PlayerRecord> g_persons;

void Snapshot() {
  g_objects.assign(lpObjekteINST, lpObjekteINST + GM_OBJ_INST);
  g_buildings.assign(lpGebaeudeINST, lpGebaeudeINST + GM_GEB_INST);
  g_persons.assign(gm_Players, gm_Players + GM_PLAYERS);
}

// Back to half past eleven, the commands of the last step dropped.
void Rewind() {
  for (int i = 0; i < kProductions + kMinings; ++i) *g_actions[i] = g_saved[i];
  memcpy(gm_Markt, g_markets, sizeof g_markets);
  std::copy(g_objects.begin(), g_objects.end(), lpObjekteINST);
  std::copy(g_buildings.begin(), g_buildings.end(), lpGebaeudeINST);
  std::copy(g_persons.begin(), g_persons.end(), gm_Players);
  sim_SeedDriverRandom(kDriverSeed);
  cm_Reset();
  nt_Connect(nullptr, 0);
  cm_Init();
  gm_Now = kNow;
}

void BM_ClockStep_Actions(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    Rewind();
    state.ResumeTiming();
    he_RunDue();
  }
  // The commands of one step, to hold against the plain loop's records.
  state.counters["commands"] = cm_OutgoingCount();
}

// The same arithmetic as the handlers over the same records, with a
// command record filled for every batch.
cm_Command g_sink;
int g_filled;
void fill(int id, int32_t a, int32_t b) {
  memset(&g_sink, 0, sizeof g_sink);
  g_sink.Id = (uint8_t)id;
  memcpy(g_sink.Body, &a, 4);
  memcpy(g_sink.Body + 4, &b, 4);
  ++g_filled;
}

void BM_ClockStep_PlainLoop(benchmark::State& state) {
  Setup();
  const float per_minute = 3.6f;
  const int zeit = gm_ObjProt(kNails)->Zeit, izeit = gm_ObjProt(kIron)->Zeit;
  for (auto _ : state) {
    state.PauseTiming();
    Rewind();
    g_filled = 0;
    state.ResumeTiming();
    for (int i = 0; i < kProductions; ++i) {
      // The workshop's smoke is asked for while it has none, as the
      // handler does.
      if (g_shop->Rauch == -1) fill(66, g_shop->GebID, 0);
      float left = (float)zeit;
      GameTime extra = kBefore, next = kBefore;
      gm_AddTime(&next, 0, 0, 1);
      while (gm_CompareTime(&next, &gm_Now) < 0) {
        left -= (float)gm_GetWorkMinutes(&extra, &next) * per_minute;
        int n = 0;
        while (left <= 0.0f) left += (float)zeit, ++n;
        if (n) fill(18, g_store->ObjID, n);
        extra = next;
        gm_AddTime(&next, 0, 1, 0);
      }
    }
    for (int i = 0; i < kMinings; ++i) {
      int32_t left = izeit;
      GameTime extra = kBefore, next = kBefore;
      while (gm_CompareTime(&next, &gm_Now) < 0) {
        left = (int32_t)((float)left - (float)gm_GetWorkMinutes(&extra, &next) * 5.0f);
        while (left <= 0) left += izeit, fill(17, g_store->ObjID, 4);
        extra = next;
        gm_AddTime(&next, 0, 0, 5);
      }
    }
  }
  benchmark::DoNotOptimize(g_filled);
  state.counters["commands"] = g_filled;
}

void BM_SupervisorHour(benchmark::State& state) {
  Setup();
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = 59;
  r.Owner = -1;
  r.Start = kBefore;
  Handlung* h = he_Alloc(&r);
  const Handlung saved = *h;
  for (auto _ : state) {
    state.PauseTiming();
    Rewind();
    *h = saved;
    h->Extra = kBefore;
    state.ResumeTiming();
    he_RunMarktSupervisor(h);
  }
  state.counters["commands"] = cm_OutgoingCount();
  he_Free(h);
}

// The supervisor's hour written out as plain loops over the same goods:
// the town's stands, then each trading post's exports and imports, with the
// same draws in the same order, a record for every purchase or sale it
// posts and one for every changed goods entry.
float plain_supply(int bonus, int32_t target, float hours) {
  float s = (float)(bonus + 80) * ((float)target / 14.0f * hours) * 0.01f;
  return s != 0.0f && s < 1.0f ? 1.0f : s;
}
void plain_snap(float& r, float q, float hi, float lo, float to_low, float to_high) {
  if (r > q * hi && sim_DriverFloat() > q * hi / r) r = to_low;
  else if (r < q * lo && sim_DriverFloat() > r / (q * lo)) r = to_high;
}
int plain_usable(ObjektInst* store, int prot) {
  ObjektInst* s = store ? gm_FindFirstObjekt(gm_ListOf(store), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
  return s ? gm_GetUsableAmount(store, s) : 0;
}

void plain_stands(float h) {
  for (int i = 0; i < GM_MARKET_GOODS; ++i) {
    MarktWare w = gm_Markt[0].Goods[i];
    if (!w.ObjProt || !w.Available) continue;
    ObjektInst* stand = gm_FindInMarket(w.ObjProt);
    if (!stand) continue;
    const int kind = gm_ObjKind(w.ObjProt), stock = plain_usable(stand, w.ObjProt);
    const float q = w.Stock;
    sim_DriverRandom(10);
    if (kind == 23 || kind == 37) {
      const float A = (float)w.ProdTown, s1 = plain_supply(sim_DriverRandom(100), w.ProdTown, h);
      if ((float)stock < A * 0.5f) {
        w.Trade[0] += (int32_t)s1;
        if (w.Reference > q * 0.5f) fill(17, w.ObjProt, (int32_t)s1);
        w.Reference += h * A / 14.0f * 0.8f;
      } else if ((float)stock > A * 0.75f) {
        const float c1 = std::max(h * A / 14.0f, 1.0f);
        w.Reference = std::max(std::max(w.Reference - h * A / 14.0f * 0.6f, q * 0.25f), 1.0f);
        fill(17, w.ObjProt, (int32_t)c1);
        w.Trade[1] += (int32_t)c1;
      }
      plain_snap(w.Reference, q, 1.5f, 0.4f, q * 0.4f, q * 1.5f);
    } else {
      const float g = h * q / 14.0f;
      w.TradeValue += g;
      int whole = 0;
      if (w.TradeValue >= 1.0f) whole = (int)w.TradeValue, w.TradeValue -= (float)whole;
      const int e = std::min(whole, stock);
      if (e > 0) {
        w.Trade[1] += e;
        w.Reference = std::max(w.Reference - g * 0.6f, 1.0f);
        fill(17, w.ObjProt, std::max(1, (int)((float)e * 0.33f)));
      } else {
        w.Reference += g * 0.8f;
        if (sim_DriverFloat() < 0.25f) {
          const int m = sim_DriverRandom(3) + 1;
          fill(17, w.ObjProt, m);
          w.Reference += g * (float)m * 0.6f;
        }
        w.Reference = std::min(w.Reference, q * 3.0f);
      }
      plain_snap(w.Reference, q, 1.5f, 0.4f, (float)e > q * 0.5f ? q * 0.4f : q * 0.8f, e != 0 ? q * 1.2f : q * 1.5f);
    }
    if (sim_DriverRandom(100) > 10 || gm_Now.hour == 12) w.Price = gm_GetMarketGoodPrice(0, i);
    fill(64, w.ObjProt, 0);
    benchmark::DoNotOptimize(w);
  }
}

void plain_posts(float h) {
  for (int t = 1; t < GM_MARKET_TOWNS && gm_TownInfo[t].Name[0]; ++t) {
    GebaeudeInst* post = gm_GetKontorOfTown(t);
    if (!post) continue;
    ObjektInst* exports = gm_FindFirstObjekt(gm_ListOf(post), 2, GM_OK_PROT, (int)OBJ_POST_STORE1, GM_OK_DEEP);
    ObjektInst* imports = gm_FindFirstObjekt(gm_ListOf(post), 2, GM_OK_PROT, (int)OBJ_POST_STORE2, GM_OK_DEEP);
    for (int i = 0; exports && i < GM_MARKET_GOODS; ++i) {
      MarktWare w = gm_Markt[t].Goods[i];
      ObjektInst* stack =
          w.ObjProt ? gm_FindFirstObjekt(gm_ListOf(exports), 2, GM_OK_PROT, (int)w.ObjProt, GM_OK_DEEP) : nullptr;
      if (!stack) continue;
      const float q = w.Stock, g = h * q / 14.0f;
      w.TradeValue += g;
      int l = 0;
      if (w.TradeValue >= 1.0f) l = (int)w.TradeValue, w.TradeValue -= (float)l;
      const int f = std::min(gm_GetUsableAmount(exports, stack), l);
      if (f > 0) fill(17, w.ObjProt, f);
      if ((float)f < g) w.Reference = std::min(w.Reference + (g - (float)f) * 0.4f, q * 3.0f);
      else w.Reference = std::max(std::max(w.Reference - g * 0.5f, q * 0.25f), 1.0f);
      plain_snap(w.Reference, q, 2.5f, 0.8f, q * 0.8f, q * 2.5f);
      if (sim_DriverRandom(100) > 75) w.Price = gm_GetMarketGoodPrice(t, i);
      fill(64, w.ObjProt, t);
      benchmark::DoNotOptimize(w);
    }
    for (int i = 0; imports && i < GM_MARKET_GOODS; ++i) {
      MarktWare w = gm_Markt[t].Goods[i];
      ObjektInst* stack =
          w.ObjProt ? gm_FindFirstObjekt(gm_ListOf(imports), 2, GM_OK_PROT, (int)w.ObjProt, GM_OK_DEEP) : nullptr;
      if (!stack) continue;
      const float q = w.Stock, k = h * q / 14.0f;
      const int n = gm_GetFreeStorageIn(imports, post, w.ObjProt, (int)std::max(1.0f, (float)sim_DriverRandom(3) + k));
      if ((float)gm_GetUsableAmount(imports, stack) < q * 0.5f) {
        if (n > 0) fill(17, w.ObjProt, n);
        w.Reference = std::min(w.Reference + k * 0.5f, q * 3.0f);
      } else {
        w.Reference = std::max(std::max(w.Reference - k * 0.1f, q * 0.25f), 1.0f);
      }
      if (sim_DriverRandom(100) > 75) w.Price = gm_GetMarketGoodPrice(t, i);
      fill(64, w.ObjProt, t);
      benchmark::DoNotOptimize(w);
    }
  }
}

void BM_SupervisorHour_PlainLoop(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    Rewind();
    g_filled = 0;
    state.ResumeTiming();
    const float hours = (float)gm_TimeDiffMinutes(&kBefore, &gm_Now) / 60.0f;
    plain_stands(hours);
    plain_posts(hours);
  }
  benchmark::DoNotOptimize(g_filled);
  state.counters["commands"] = g_filled;
}

// A cart's road step ends with its driver sending the trip's state
// (command 29) to every machine; the cost of that for 100 carts stepping at
// once, against filling as many plain records.
enum { kCarts = 100 };
void BM_CartStepState(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    Rewind();
    state.ResumeTiming();
    for (int i = 0; i < kCarts; ++i) benchmark::DoNotOptimize(he_SendState(g_actions[i % kProductions], 1));
  }
  state.counters["commands"] = cm_OutgoingCount();
}

void BM_CartStepState_PlainLoop(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    Rewind();
    g_filled = 0;
    state.ResumeTiming();
    for (int i = 0; i < kCarts; ++i) {
      const Handlung* h = g_actions[i % kProductions];
      // The action's record does not fit one command: it goes out in
      // three records, as the game side's does.
      for (int k = 0; k < 3; ++k) {
        fill(29, h->Id, k);
        memcpy(g_sink.Body + 8, reinterpret_cast<const uint8_t*>(h) + k * 100, 100);
      }
    }
  }
  benchmark::DoNotOptimize(g_sink);
  state.counters["commands"] = g_filled;
}

BENCHMARK(BM_ClockStep_Actions)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_ClockStep_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_SupervisorHour)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_SupervisorHour_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_CartStepState)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_CartStepState_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  bench_RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of the first / time of the second):\n");
  rep.Ratio("30 minutes of 100 productions, 20 minings", "BM_ClockStep_Actions", "BM_ClockStep_PlainLoop");
  rep.Ratio("an hour of the market supervisor", "BM_SupervisorHour", "BM_SupervisorHour_PlainLoop");
  rep.Ratio("the state of 100 cart road steps", "BM_CartStepState", "BM_CartStepState_PlainLoop");
  benchmark::Shutdown();
  return 0;
}
