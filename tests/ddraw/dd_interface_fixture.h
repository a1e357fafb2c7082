// The display and the 2D interface of the second program on the demo data
// tree (read only), as its interface tests open them: the 3D engine at 800 x
// 600 (or the fixture's size) with its 3D device, then the interface engine
// on the demo bank.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d2.h"
#include "d2_dirty_dx6.h"
#include "d2_internal.h"
#include "d3.h"
#include "d3_engine6.h"
#include "err.h"
#include "gfx_dx6.h"
#include "mem.h"
#include "vfs.h"

inline d3_OpenParams InterfaceParams() {
  d3_OpenParams p = {};
  p.screen_width = 800;
  p.screen_height = 600;
  p.depth = 16;
  p.display_type = 1;
  p.want_3d = 1;
  p.poly_capacity = 64000;
  p.texture_count = 4096;
  p.texture_option = 4;
  p.z_depth = 32;
  p.view_width = 800;
  p.view_height = 600;
  p.near_z = 4.0f;
  p.far_z = 12000.0f;
  p.focal = 640.0f;
  return p;
}

struct DdInterface : ::testing::Test {
  std::string root;
  int display_type = 1;
  int width = 800, height = 600;
  void SetUp() override { Open(); }
  // On the demo tree, or on the data root given.
  void Open(const std::string& data_root = "") {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(1 << 20), 1);
    }
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    root = data_root.empty() ? std::string(data) + "/" : data_root;
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    d3_OpenParams p = InterfaceParams();
    p.display_type = display_type;
    p.screen_width = width;
    p.screen_height = height;
    p.view_width = (float)width;
    p.view_height = (float)height;
    ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
    ASSERT_EQ(d2_Open(nullptr, width, height, root.c_str(), "orvek.gfx"), 1) << err_LastMessage();
    d2_SetFormsFolder("forms\\");
  }
  void TearDown() override {
    d2_Close();
    d3_Shutdown();
    vfs_Close(0);
  }
  // One frame as d2_ShowScreen draws it, without the flip, so the drawn
  // buffer can be read.
  static void DrawFrame() {
    d2_RedrawDirtyRects();
    gfx_LockSurface(d2_ScreenSurface);
    d2_DrawAll(0);
    gfx_UnlockSurface(d2_ScreenSurface);
  }
  static std::vector<uint16_t> Screen() {
    std::vector<uint16_t> px(800 * 600);
    gfx_LockSurface(d2_ScreenSurface);
    for (int y = 0; y < 600; y++)
      memcpy(&px[(size_t)y * 800], d2_ScreenSurface->pixels + (size_t)y * d2_ScreenSurface->pitch, 1600);
    gfx_UnlockSurface(d2_ScreenSurface);
    return px;
  }
};

