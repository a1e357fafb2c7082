// One pass of the open production dialog of a workshop (its rows with the
// raw materials' states, each row's workers and progress, the store's
// slot grid, as every frame of the dialog draws them) for 16 products, a
// full store and a pool of 1024 actions, beside a plain pass that works out
// the same values from the store and the action pool. Both run in turn in
// one benchmark; the ratio is a counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_engine.h"
#include "bench_side.h"
#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "gfx.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "io.h"
#include "lc_dialogs.h"
#include "mem.h"
#include "sv_master.h"
#include "txt.h"
#include "vfs.h"

namespace {

namespace fs = std::filesystem;
enum { W = 800, H = 600, PRODUCTS = 16, ACTIONS = 1024, BAKERY = 23, KNOWLEDGE = 255 };
std::string g_root;
int g_form = -1, g_list = -1;
GebaeudeInst* g_geb = nullptr;
ObjektInst* g_store = nullptr;
ObjektInst* g_known = nullptr;

// Products of the demo's workshops with raw materials, and those raw
// materials in the store.
const int kProducts[PRODUCTS] = {341, 342, 343, 344, 345, 346, 347, 348, 350, 353, 354, 355, 359, 362, 365, 366};

bool Setup() {
  static bool ok = [] {
    err_Open(nullptr, nullptr, "bench_produktion", 0);
    m_Open(1 << 16);
    const char* d = getenv("ORVEK_DATA");
    const std::string src = std::string(d ? d : ORVEK_DATA_DIR_DEFAULT) + "/";
    bench_OpenEngineDevice("bench_produktion", W, H, nullptr);
    if (!gfx_ReadDeviceLimits()) return false;
    g_root = (fs::temp_directory_path() / "orvek_bench_produktion").string() + "/";
    fs::remove_all(g_root);
    fs::create_directories(g_root);
    for (const char* sub : {"forms", "gfx", "textbin_english"})
      if (fs::exists(src + sub)) fs::copy(src + sub, g_root + sub, fs::copy_options::recursive);
    if (!d2_Open(nullptr, W, H, g_root.c_str(), "orvek.gfx")) return false;
    if (!vfs_init(g_root.c_str(), 0)) return false;
    if (gm_LoadTables((src + "data/").c_str()) != 0) return false;
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    if (!txt_LoadDefinition((src + "orvek_loc_text.def").c_str())) return false;
    g_geb = gm_CreateGebaeude(BAKERY, GM_NO_SLOT);
    if (!g_geb) return false;
    g_store = gm_FindFirstObjekt(gm_ListOf(g_geb), 2, GM_OK_PROT, static_cast<int>(OBJ_STOCK), GM_OK_DEEP);
    g_known = gm_FindFirstObjekt(gm_ListOf(g_geb), 2, GM_OK_PROT, static_cast<int>(KNOWLEDGE), GM_OK_DEEP);
    if (!g_store || !g_known) return false;
    gm_FreeObjektList(gm_ListOf(g_store));
    gm_FreeObjektList(gm_ListOf(g_known));
    // A full store: eight slots in each group, each holding a good.
    g_store->Werte[0] = 8;
    g_store->Werte[1] = 8;
    const int raws[8] = {413, 414, 416, 417, 418, 419, 420, 461};
    for (int r : raws) gm_AddObjekt(g_store->ObjID, r, 30);
    for (int i = 0; i < 8; ++i) gm_AddObjekt(g_store->ObjID, kProducts[i], 12);
    for (int p : kProducts) gm_AddObjekt(g_known->ObjID, p, 2);
    // The pool: a production with workers for every product here, the rest
    // other buildings' work.
    he_FreeAll();
    for (int i = 0; i < ACTIONS; ++i) {
      Handlung& h = Handlungen[i];
      memset(&h, 0, sizeof h);
      h.Id = i + 1;
      h.Typ = static_cast<uint8_t>(i % 3 ? HE_PRODUKTION : HE_ABBAU);
      h.Target = i < PRODUCTS ? g_geb->GebID : 100000 + i;
      const uint16_t prot = static_cast<uint16_t>(kProducts[i % PRODUCTS]);
      memcpy(h.Data, &prot, 2);
      const float left = 3.0f + static_cast<float>(i % 7), total = 12.0f;
      memcpy(h.Data + 8, &left, 4);
      memcpy(h.Data + 12, &total, 4);
      const int32_t workers = 1 + i % 3;
      memcpy(h.Param, &workers, 4);
    }
    for (int i = 0; i < PRODUCTS; ++i) Handlungen[i].Typ = HE_PRODUKTION;
    Handlungen_LAST = ACTIONS - 1;
    g_form = d2_LoadForm(0, 0, "Handel\\Handel_PRODUKTION");
    g_list = g_form > 0 ? d2_GetFormWindow(g_form, 2) : -1;
    init_ResetHandelListen();
    return g_list >= 0;
  }();
  return ok;
}

// Where the dialog's pass spends its time: filling the rows, drawing them,
// filling the grid, drawing it (summed over all passes).
double g_stage[4];

double DialogPass() {
  ++sv_FrameCount;   // one pass a frame, as the dialog runs
  const double t0 = bench_Now();
  const int n = lc_FillProduktZeilen(g_geb, g_store, g_known);
  const double t1 = bench_Now();
  lc_DrawProduktZeilen(g_geb, g_list, n, LC_ZEILEN_WERK);
  const double t2 = bench_Now();
  lc_InitSlotRaster(g_geb, g_store);
  const double t3 = bench_Now();
  lc_DrawSlotRaster(g_form, 1, 0, g_geb);
  const double t4 = bench_Now();
  g_stage[0] += t1 - t0, g_stage[1] += t2 - t1, g_stage[2] += t3 - t2, g_stage[3] += t4 - t3;
  const double t = t4 - t0;
  benchmark::DoNotOptimize(lc_ProduktZeilen[15].producible);
  return t;
}

struct PlainRow {
  int product, producible, stock, workers, state[4];
  float progress;
};
PlainRow g_rows[PRODUCTS];
struct PlainCell {
  int prot, group, amount, capacity, reserve, sale;
  float progress;
};
PlainCell g_cells[LC_MAIN_CELLS + LC_SECOND_CELLS];

double PlainPass() {
  const double t0 = bench_Now();
  // What the store holds, once: the usable amount by good (-1 none, as a
  // raw material the store lacks shows absent), each good's reserve level.
  static int usable[GM_OBJ_PROTS];
  static bool cleared;
  if (!cleared) {
    for (int& u : usable) u = -1;
    cleared = true;
  }
  int held[32], level[32], nheld = 0;
  for (ObjektInst* o = gm_FirstChild(g_store); o && nheld < 32; o = gm_NextObjekt(o)) {
    usable[o->ObjProt] = gm_GetUsableAmount(g_store, o);
    level[nheld] = gm_GetI32(o->Werte, 0);
    held[nheld++] = o->ObjProt;
  }
  // The building's work by product, in one pass over the pool.
  static const Handlung* work[GM_OBJ_PROTS];
  for (int i = 0; i < nheld; ++i) work[held[i]] = nullptr;
  for (int p : kProducts) work[p] = nullptr;
  for (int i = 0; i <= Handlungen_LAST; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Target != g_geb->GebID || (h.Typ != HE_PRODUKTION && h.Typ != HE_ABBAU)) continue;
    uint16_t p;
    memcpy(&p, h.Data, 2);
    if (!work[p] || (work[p]->Typ == HE_ABBAU && h.Typ == HE_PRODUKTION)) work[p] = &h;
  }
  int n = 0;
  for (ObjektInst* o = gm_FirstChild(g_known); o && n < PRODUCTS; o = gm_NextObjekt(o)) {
    if (o->Menge <= 1) continue;
    const ObjektProt* op = gm_ObjProt(o->ObjProt);
    PlainRow& r = g_rows[n++];
    r.product = o->ObjProt;
    int64_t batches = INT_MAX;
    for (int k = 0; k < 4; ++k) {
      const int raw = op->Roh[k];
      r.state[k] = 0;
      if (!raw || raw == 0xFFFF) continue;
      const int have = usable[raw];
      r.state[k] = have < 0 ? 2 : have < op->RohMenge[k] ? 1 : 0;
      if (op->RohMenge[k]) batches = std::min<int64_t>(batches, (have < 0 ? 0 : have) / op->RohMenge[k]);
    }
    r.producible = static_cast<int>(std::min<int64_t>(batches * op->Einheiten, INT_MAX));
    r.stock = usable[r.product] < 0 ? 0 : usable[r.product];
    const Handlung* h = work[r.product];
    r.workers = lc_ZeilenWorkers(h);
    r.progress = lc_ZeilenProgress(h);
  }
  const int capacity = gm_GetCapacity(g_store);
  for (int i = 0; i < nheld && i < LC_MAIN_CELLS + LC_SECOND_CELLS; ++i) {
    PlainCell& c = g_cells[i];
    c.prot = held[i];
    // Its group, the main one for the goods made here (the bakery is no
    // residence, so its raw materials go to the second).
    c.group = gm_ObjKind(held[i]) == 37 ? 0 : 1;
    c.amount = usable[held[i]];
    c.capacity = capacity;
    c.reserve = capacity * std::clamp(level[i], 0, 4) / 4;
    c.sale = static_cast<int>(gm_GetMarketPrice(held[i], gm_CurrentTown) * g_geb->Preisfaktor);
    c.progress = lc_ZeilenProgress(work[held[i]]);
  }
  for (int i = 0; i < nheld; ++i) usable[held[i]] = -1;
  const double t = bench_Now() - t0;
  benchmark::DoNotOptimize(g_rows);
  benchmark::DoNotOptimize(g_cells);
  return t;
}

void BM_ProductionDialogPassBesidePlainValues(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError(err_LastMessage());
    return;
  }
  double dialog_s = 0, plain_s = 0;
  bench_Alternate(state, 20, DialogPass, PlainPass, &dialog_s, &plain_s);
  state.counters["dialog_us"] = dialog_s * 1e6;
  state.counters["plain_us"] = plain_s * 1e6;
  state.counters["ratio"] = plain_s > 0 ? dialog_s / plain_s : 0;
  const double passes = static_cast<double>(state.iterations()) + 20;
  const char* names[4] = {"fill_rows_us", "draw_rows_us", "fill_grid_us", "draw_grid_us"};
  for (int i = 0; i < 4; ++i) state.counters[names[i]] = g_stage[i] / passes * 1e6;
}
BENCHMARK(BM_ProductionDialogPassBesidePlainValues)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
