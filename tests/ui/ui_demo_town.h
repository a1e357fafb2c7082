// The 3D engine on a scratch copy of the demo town, for the interface tests
// whose panels draw over the town or a room.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "d3.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "err.h"
#include "lc.h"
#include "lc_universe.h"
#include "vfs.h"

// The engine over the whole screen on a scratch copy of the demo tree (the
// scene loader may append fast-load chunks to the geometry files), with the
// demo town's scene loaded. Close() undoes it while the device still exists.
struct UiDemoTown {
  std::string root;
  bool engine = false;
  const d3_GeometryOps* saved_geometry = nullptr;

  // near/far: the game's planes are 4 and 12000 (the town in centimetres);
  // the map tests look from further away.
  void Open(const std::string& data_root, const char* tag, int sw, int sh, std::initializer_list<const char*> dirs,
            float near_plane = 4.0f, float far_plane = 12000.0f) {
    std::string tmpl = std::string("/tmp/orvek_") + tag + "_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl + "/";
    for (const char* d : dirs)
      if (std::filesystem::exists(data_root + d))
        std::filesystem::copy(data_root + d, root + d, std::filesystem::copy_options::recursive);
    vfs_Close(0);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    d3_EngineConfig c{};
    c.ScreenWidth = sw;
    c.ScreenHeight = sh;
    c.TextureSlots = 64;
    c.TextureParam = 8;
    c.ViewWidth = sw;
    c.ViewHeight = sh;
    c.Near = near_plane;
    c.Far = far_plane;
    c.Focal = 0.8f * (float)sw;
    saved_geometry = d3_Geometry;
    ASSERT_EQ(d3_Init(&c, nullptr, nullptr), 1) << err_LastMessage();
    engine = true;
    d3_SetStockPath("objects/");
    d3ts_SetTexturePath("textures/");
    ASSERT_EQ(InitTextures(256, 1), 1);
    d3_Geometry = &d3stock_Ops;
    init_ResetUniverses();
    srand(1);
    ASSERT_TRUE(init_LoadStadtScene("Augsburg")) << err_LastMessage();
  }
  void Close() {
    if (engine) {
      d3_Shutdown();
      init_FreeUniverses();
      d3_ResetUniverses();
      d3_FreeAllStockObjects();
      d3ts_Shutdown();
      d3_Geometry = saved_geometry;
      engine = false;
    }
  }
  // The copy goes last, after the file system let go of it.
  void RemoveCopy() {
    if (!root.empty()) std::filesystem::remove_all(root);
    root.clear();
  }
};
