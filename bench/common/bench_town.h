// The demo town on the headless engine device, as the interface benchmarks
// need it: the device and its states, a copy of the demo tree (the scene
// loader appends to geometry files), the 2D layer, the file system, the
// model's tables, the English texts, the town's ini and its scene loaded.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "bench_engine.h"
#include "bench_model.h"
#include "d2.h"
#include "d3.h"
#include "d3_stock.h"
#include "d3d.h"
#include "d3ts.h"
#include "err.h"
#include "gfx.h"
#include "gm.h"
#include "io.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_universe.h"
#include "mem.h"
#include "txt.h"
#include "vfs.h"

// Opens all that for the benchmark `bench` at w x h, copying the demo
// tree's `folders` (those that exist) to a temporary tree of its own.
// *dev gets the device; false when any step fails.
inline bool bench_OpenDemoTown(const char* bench, int w, int h, std::initializer_list<const char*> folders,
                               d8_Device** dev) {
  namespace fs = std::filesystem;
  err_Open(nullptr, nullptr, bench, 0);
  m_Open(1 << 16);
  const std::string src = bench_DemoRoot();
  *dev = bench_OpenEngineDevice(bench, w, h, nullptr);
  uint32_t opts[2] = {0, 0};
  d3d_SetDefaultStates(opts);
  if (!gfx_ReadDeviceLimits()) return false;
  const std::string root = (fs::temp_directory_path() / (std::string("orvek_") + bench)).string() + "/";
  fs::remove_all(root);
  fs::create_directories(root);
  for (const char* sub : folders)
    if (fs::exists(src + sub)) fs::copy(src + sub, root + sub, fs::copy_options::recursive);
  if (!d2_Open(nullptr, w, h, root.c_str(), "orvek.gfx")) return false;
  if (!vfs_init(root.c_str(), 0)) return false;
  if (gm_LoadTables((src + "data/").c_str()) != 0) return false;
  gm_CurrentTown = 0;
  gm_ConnectFormatter();
  io_SetLanguage("english");
  snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
  if (!txt_LoadDefinition((src + "orvek_loc_text.def").c_str())) return false;
  if (!init_LeseStadtIni("Augsburg", 0)) return false;
  bench_InitEngine(w, h, 1.0f, 20000.0f);
  d3_SetStockPath("objects/");
  d3ts_SetTexturePath("textures/");
  InitTextures(256, 1);
  d3_Geometry = &d3stock_Ops;
  init_ResetUniverses();
  srand(1);
  return init_LoadStadtScene("Augsburg");
}
