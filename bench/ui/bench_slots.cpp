// Filling the slot list of the load menu from 16 savegames (their headers
// with the thumbnails, the slot windows, pictures and summaries) beside
// reading the same 16 files' headers by plain gzread and unpacking the same
// pixels. Both run in turn in one benchmark; the ratio is a counter.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "bench_side.h"
#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "gfx.h"
#include "gm.h"
#include "io.h"
#include "ls.h"
#include "mem.h"
#include "menu_slots.h"
#include "txt.h"
#include "ui_fio.h"
#include "vfs.h"

namespace {

namespace fs = std::filesystem;
enum { W = 800, H = 600, FILES = 16 };
std::string g_root;
std::vector<std::string> g_paths;
int g_form = -1, g_list = -1;

bool Setup() {
  static bool ok = [] {
    err_Open(nullptr, nullptr, "bench_slots", 0);
    m_Open(1 << 16);
    const char* d = getenv("ORVEK_DATA");
    const std::string src = std::string(d ? d : ORVEK_DATA_DIR_DEFAULT) + "/";
    bench_OpenEngineDevice("bench_slots", W, H, nullptr);
    if (!gfx_ReadDeviceLimits()) return false;
    g_root = (fs::temp_directory_path() / "orvek_bench_slots").string() + "/";
    fs::remove_all(g_root);
    fs::create_directories(g_root + "gamedata/saves");
    for (const char* sub : {"forms", "gfx", "textbin_english"})
      if (fs::exists(src + sub)) fs::copy(src + sub, g_root + sub, fs::copy_options::recursive);
    if (!d2_Open(nullptr, W, H, g_root.c_str(), "orvek.gfx")) return false;
    if (!vfs_init(g_root.c_str(), 0)) return false;
    if (gm_LoadTables((src + "data/").c_str()) != 0) return false;
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    if (!txt_LoadDefinition((src + "orvek_loc_text.def").c_str())) return false;
    // The autosave, the quicksave and fourteen numbered saves, each with
    // a picture of its own.
    ls_Session = {GM_NO_SLOT, 0, 0, {}, 0};
    for (int n = 0; n < FILES; ++n) {
      for (int y = 0; y < MENU_THUMB_H; ++y)
        for (int x = 0; x < MENU_THUMB_W; ++x) menu_Thumbnail[y][x] = static_cast<uint16_t>(x * 401 + y * 17 + n);
      char name[64];
      if (n == 0) snprintf(name, sizeof name, "AUTOSAVE");
      else if (n == 1) snprintf(name, sizeof name, "QUICKSAVE");
      else snprintf(name, sizeof name, "ORVEK_SAVEGAME_%i", n);
      ls_Session.save_slot = static_cast<uint8_t>(n);
      snprintf(ls_Description, sizeof ls_Description, "Savegame number %i", n);
      const std::string rel = std::string("gamedata/saves/") + name + ".SAV";
      t_vfs_file* f = vfs_Tfopen(rel.c_str(), "wb", vfs_root);
      if (!f || ls_WriteHeader(f, LS_FLAG_FULL) != 1) return false;
      if (vfs_fclose(f) < 0) return false;
      g_paths.push_back(g_root + rel);
    }
    vfs_Close(0);
    if (!vfs_init(g_root.c_str(), 0)) return false;
    g_form = d2_LoadForm(0, 0, "menu\\loadgame_new");
    g_list = g_form > 0 ? d2_GetFormWindow(g_form, 1) : -1;
    return g_list >= 0;
  }();
  return ok;
}

SaveSlot g_slots[MENU_SLOTS];
FileListEntry g_files[MENU_LIST_MAX];

double Fill() {
  const double t0 = bench_Now();
  menu_FillSaveSlots(g_form, g_list, g_slots, g_files, "gamedata/saves");
  const double t = bench_Now() - t0;
  benchmark::DoNotOptimize(g_slots[5].text);
  // The next round starts from an empty list, as a menu that opens does.
  d2_ClearWindow(g_list, 1);
  return t;
}

uint16_t g_pixels[MENU_THUMB_H][MENU_THUMB_W];

double PlainRead() {
  const double t0 = bench_Now();
  std::vector<uint8_t> buf(LS_HEADER_BYTES);
  for (const std::string& p : g_paths) {
    gzFile f = gzopen(p.c_str(), "rb");
    if (!f) continue;
    const int got = gzread(f, buf.data(), LS_HEADER_BYTES);
    gzclose(f);
    if (got != LS_HEADER_BYTES) continue;
    // The thumbnail follows the fixed fields; its bytes to 565 pixels.
    const uint8_t* s = buf.data() + (LS_HEADER_BYTES - LS_THUMB_BYTES - 4 - LS_DESC_STORED);
    for (int y = 0; y < MENU_THUMB_H; ++y)
      for (int x = 0; x < MENU_THUMB_W; ++x, s += 3)
        g_pixels[y][x] = static_cast<uint16_t>(((s[0] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[2] >> 3));
    benchmark::DoNotOptimize(g_pixels);
  }
  return bench_Now() - t0;
}

void BM_FillSlotListBesideGzread(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError(err_LastMessage());
    return;
  }
  double fill_s = 0, plain_s = 0;
  bench_Alternate(state, 5, Fill, PlainRead, &fill_s, &plain_s);
  state.counters["fill_ms"] = fill_s * 1e3;
  state.counters["gzread_ms"] = plain_s * 1e3;
  state.counters["ratio"] = plain_s > 0 ? fill_s / plain_s : 0;
}
BENCHMARK(BM_FillSlotListBesideGzread)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
