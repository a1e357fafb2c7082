// One clock step at a working hour in which every computer master of a full
// town is evaluated: 256 workshops, each with a holder, a master and a
// worker (768 persons), a production list of up to 32 goods with their raw
// materials, 8 carts at home and a market that sells the raw materials. Beside
// it a plain loop builds the same tables from the same objects, walks the
// same suppliers and carts and fills the same requests without posting
// them. Which suppliers and requests those are is taken from one recorded
// pass of the masters (the link wraps the supplier walk and the request
// post for that), so that the loop makes exactly the walks the masters
// made, no more. Both are warmed up; "x_plain" is the ratio of their best
// times over interleaved rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai.h"
#include "ai_meister.h"
#include "ai_open.h"
#include "bench_model.h"
#include "cm.h"
#include "gm.h"
#include "gm_market.h"
#include "mem.h"
#include "nt.h"
#include "tb.h"
#include "vfs.h"

namespace {

// Each cart brings its load: with 256 workshops and their 32-good lists, 16
// carts each would need more than the 16384 objects of the object table.
enum { CARTS = 8 };
const int kWorkshops[] = {41, 47, 50, 53};
std::vector<int> g_goods;  // goods with a recipe, at most 32

// One recorded pass of the masters: per master slot, the goods whose
// suppliers it walked and the requests it posted, in their order.
bool g_record = false;
int g_cur = -1;
std::vector<int> g_walked[GM_PLAYERS];
std::vector<HandlungRequest> g_posted[GM_PLAYERS];

}  // namespace

extern "C" int __real__Z19gm_CollectSuppliersi(int obj_prot);
extern "C" int __wrap__Z19gm_CollectSuppliersi(int obj_prot) {
  if (g_record && g_cur >= 0) g_walked[g_cur].push_back(obj_prot);
  return __real__Z19gm_CollectSuppliersi(obj_prot);
}
extern "C" int __real__Z18cm_RequestCreateHEP15HandlungRequest(HandlungRequest* req);
extern "C" int __wrap__Z18cm_RequestCreateHEP15HandlungRequest(HandlungRequest* req) {
  if (g_record && g_cur >= 0 && req) g_posted[g_cur].push_back(*req);
  return __real__Z18cm_RequestCreateHEP15HandlungRequest(req);
}

namespace {

bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  const std::string root = bench_DemoRoot();
  if (!bench_OpenModel("bench_ai_masters")) return false;
  if (vfs_init(root.c_str(), 0) != 1 || ai_Init() != 1) {
    fprintf(stderr, "bench_ai_masters: no demo data in %s\n", root.c_str());
    return false;
  }
  nt_Connect(nullptr, 0);
  if (cm_Init() != 1) return false;
  gm_InitMarkets();
  for (int p = 1; p < GM_OBJ_PROTS && g_goods.size() < 32; ++p) {
    const ObjektProt* op = gm_ObjProt(p);
    if (op && op->Roh[0] && op->Einheiten && op->Zeit) g_goods.push_back(p);
  }
  GebaeudeInst* market = gm_CreateGebaeude(8, GM_NO_SLOT);
  ObjektInst* stand = market ? ai_FindIn(market, OBJ_STAND_FIRST) : nullptr;
  ObjektInst* stall = stand ? ai_FindChild(stand, OBJ_GENERAL_STORE) : nullptr;
  if (!stall) return false;
  gm_MarktplatzOf[0] = market;
  stall->Menge = 3;
  stall->Werte[0] = 60;
  for (int g : g_goods)
    for (int s = 0; s < 4; ++s)
      if (int raw = gm_ObjProt(g)->Roh[s]; raw && !ai_FindChild(stall, raw)) gm_CreateObjekt(stall->ObjID, raw, 40);
  for (int i = 0; i < 255 && gm_LivePlayers + 3 <= GM_PLAYERS; ++i) {
    // Only 16 families exist: the holders are computer persons of kind 3.
    uint16_t h = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
    if (h == GM_NO_SLOT) break;
    gm_Players[h].Kind = 3;
    gm_CreateObjekt(gm_Players[h].PlayerID, gm_GetTownCoin(0), 100000);
    int prot = kWorkshops[i % 4];
    GebaeudeInst* g = gm_CreateGebaeude(prot, h);
    if (!g) break;
    gm_InitLagerSlots(g);
    const GebaeudeProt* gp = gm_GebProt(prot);
    uint16_t m = gm_CreatePlayer(2, -1, -1, 30, nullptr, 0, 0, 0);
    uint16_t w = gm_CreatePlayer(0, -1, -1, 20, nullptr, 0, 0, 0);
    if (m == GM_NO_SLOT || w == GM_NO_SLOT) break;
    gm_Players[m].Kind = 2;
    gm_Players[m].Beruf = gp->Berufe[0];
    gm_Players[m].Arbeitsplatz = gm_GebHandle(g);
    ai_ResetMeisterState(&gm_Players[m]);
    gm_Players[w].ArbeiterKlasse = gp->ArbeiterKlasse[0];
    gm_Players[w].Arbeitsplatz = gm_GebHandle(g);
    ObjektInst* list = ai_FindIn(g, OBJ_GOODS);
    if (list)
      for (int good : g_goods) gm_CreateObjekt(list->ObjID, good, 2);
    for (int c = 0; c < CARTS; ++c) gm_CreateObjekt(g->GebID, OBJ_CART_SMALL, 1);
  }
  ok = true;
  return ok;
}

void masters_step() {
  gm_Now = {2, 9, 0, 0};
  ai_ResetEvaluatedCount();
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT) continue;
    g_cur = p.Slot;
    ai_EvaluateMeister(&p);
  }
  g_cur = -1;
}

// The same work by hand: the plans of every workshop from its list and
// storage, the suppliers of the goods the master walked, the carts at home,
// and the requests the master posted, filled field by field.
float g_sink;
void plain_step() {
  float acc = 0;
  for (PlayerRecord& m : gm_Players) {
    if (m.Slot == GM_NO_SLOT || m.Kind != 2) continue;
    GebaeudeInst* g = gm_GebFromHandle(m.Arbeitsplatz);
    if (!g) continue;
    ObjektInst* list = ai_FindIn(g, OBJ_GOODS);
    ObjektInst* stock = ai_FindIn(g, OBJ_STOCK);
    int products[32], np = 0, raws[128], nr = 0;
    float price[128];
    for (ObjektInst* o = list ? gm_FirstChild(list) : nullptr; o && np < 32; o = gm_NextObjekt(o))
      if (o->Menge > 1) products[np++] = o->ObjProt;
    for (int i = 0; i < np; ++i) {
      const ObjektProt* op = gm_ObjProt(products[i]);
      for (int s = 0; s < 4; ++s) {
        if (!op->Roh[s]) continue;
        int k = 0;
        while (k < nr && raws[k] != op->Roh[s]) ++k;
        if (k == nr && nr < 128) {
          raws[nr] = op->Roh[s];
          price[nr] = gm_GetMarketPrice(raws[nr], 0);
          ++nr;
        }
      }
      acc += gm_GetMarketPrice(products[i], 0) - gm_GetLohnkosten(products[i]);
      acc += static_cast<float>(gm_GetFreeStorage(stock, products[i], 1000000));
    }
    for (int r = 0; r < nr; ++r) {
      acc += static_cast<float>(gm_GetFreeStorage(stock, raws[r], 1000000)) + price[r];
      if (ObjektInst* have = ai_FindChild(stock, raws[r])) acc += static_cast<float>(gm_GetUsableAmount(stock, have));
    }
    for (int proto : g_walked[m.Slot]) {
      gm_CollectSuppliers(proto);
      for (int s = 0; s < gm_SupplierCount; ++s) acc += static_cast<float>(gm_Suppliers[s].available);
    }
    int carts = 0;
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o))
      if (gm_ObjKind(o->ObjProt) == KIND_CART) acc += static_cast<float>(o->Zustand), ++carts;
    for (const HandlungRequest& posted : g_posted[m.Slot]) {
      HandlungRequest req;
      ai_InitRequest(&req, posted.Typ, posted.Owner, posted.Target, posted.Flags);
      for (int off = 0; off + 4 <= 72; off += 4) {
        int32_t v;
        memcpy(&v, posted.Daten + off, 4);
        if (v) ai_PutI32(&req, off, v);
      }
      benchmark::DoNotOptimize(req);
      acc += req.Daten[0];
    }
    acc += static_cast<float>(carts);
  }
  g_sink = acc;
  benchmark::DoNotOptimize(g_sink);
}

template <typename F>
double time_pass(F&& f) {
  cm_Reset();
  cm_Init();
  ai_ResetMeisterTables();
  ai_SeedRandom(3);
  auto t0 = std::chrono::steady_clock::now();
  f();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count();
}

void BM_MastersStep(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no town");
    return;
  }
  // The masters' walks and requests of one pass, from the state every timed
  // pass starts from.
  for (auto& v : g_walked) v.clear();
  for (auto& v : g_posted) v.clear();
  g_record = true;
  time_pass(masters_step);
  g_record = false;
  for (int i = 0; i < 3; ++i) time_pass(masters_step), time_pass(plain_step);
  double best_ai = 1e30, best_plain = 1e30;
  for (auto _ : state) {
    best_ai = std::min(best_ai, time_pass(masters_step));
    best_plain = std::min(best_plain, time_pass(plain_step));
  }
  // What one pass of the masters posted: their trips and production jobs.
  ai_ClearTallies();
  time_pass(masters_step);
  int masters = 0, trips = 0, jobs = 0, walks = 0, posted = 0;
  for (int i = 0; i < GM_PLAYERS; ++i) walks += static_cast<int>(g_walked[i].size()), posted += static_cast<int>(g_posted[i].size());
  for (const PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || p.Kind != 2) continue;
    ++masters;
    trips += ai_Tally(&p).trips;
    jobs += ai_Tally(&p).jobs;
  }
  state.counters["trips"] = trips;
  state.counters["jobs"] = jobs;
  state.counters["masters"] = masters;
  state.counters["walks"] = walks;
  state.counters["requests"] = posted;
  state.counters["ai_ns"] = best_ai;
  state.counters["plain_ns"] = best_plain;
  state.counters["x_plain"] = best_ai / best_plain;
}
BENCHMARK(BM_MastersStep)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
