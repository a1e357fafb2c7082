// Fixtures of the 2D engine tests: the allocator, a headless display device
// made the engine's device, and banks written into a temp folder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d2.h"
#include "d8_test_util.h"
#include "d3d.h"
#include "d8x.h"
#include "dd.h"
#include "err.h"
#include "gfx.h"
#include "gfxw.h"
#include "mem.h"
#include "shp.h"
#include "tb.h"
#include "test_util.h"

class MemFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_Open(1 << 16), 1);
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "d2 test", 0);
    err_Message("");
  }
  void TearDown() override {
    d2_CloseBankIndex();
    m_Close();
  }
};

// A headless device of W_ x H_ made the engine's device, with the engine's
// render states at their defaults.
template <int W_, int H_>
class SizedDeviceFixture : public MemFixture {
 protected:
  enum { W = W_, H = H_ };
  void SetUp() override {
    MemFixture::SetUp();
    d8_PresentParameters pp;
    d8test_CreateDevice(W, H, &d3d, &dev, &pp);
    if (HasFatalFailure()) return;
    dd_Device = dev;
    dd_PresentParams = pp;
    d3d_Cache = {};
    d3d_Cache.alpha_ref = -1;
    uint32_t opts[2] = {0, 0};
    d3d_SetDefaultStates(opts);
    gfx_Pow2Only = gfx_SquareOnly = 0;
    ASSERT_EQ(gfx_ReadDeviceLimits(), 1);
  }
  // Runs after the engine's device objects are gone, before the device.
  virtual void BeforeDeviceRelease() {}
  void TearDown() override {
    if (d2_ScreenSurface || d2_FileObjs) d2_Close();
    shp_ReleaseVertexBuffer();
    gfx_ReleaseRenderToSurface();
    BeforeDeviceRelease();
    dd_Device = nullptr;
    d8_DeviceRelease(dev);
    d8_Release(d3d);
    MemFixture::TearDown();
  }
  void Clear(uint32_t c = 0xFF203040u) { d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, c, 1, 0); }
  std::vector<uint32_t> Grab() {
    std::vector<uint32_t> px(W * H);
    d8_Surface* bb = nullptr;
    d8_GetBackBuffer(dev, 0, &bb);
    EXPECT_EQ(d8_SurfaceReadPixels(bb, px.data(), W, H), D8_OK);
    return px;
  }
  static uint32_t Rgb(const std::vector<uint32_t>& px, int x, int y) { return px[y * W + x] & 0xFFFFFF; }
  // Opens the engine on a bank file written into the temp folder.
  int OpenEngine(const std::vector<gfxw_Entry>& entries, const char* no_comp = nullptr) {
    std::filesystem::create_directories(dir / "gfx");
    if (!gfxw_WriteBank((dir / "gfx/test.gfx").c_str(), entries)) return 0;
    if (no_comp) WriteFile(dir / "gfx/no_compression.ini", no_comp);
    return d2_Open(nullptr, W, H, (dir.path + "/").c_str(), "test.gfx");
  }
  // Compares the back buffer with a golden picture (tolerance per channel);
  // D2_UPDATE_GOLDEN=1 writes it, and the picture drawn is kept beside the
  // test binary for a look.
  void ExpectGolden(const char* name) {
    std::vector<uint32_t> px = Grab();
    std::string path = std::string(D2_GOLDEN_DIR) + "/" + name;
    d8x_WritePNG(name, px.data(), W, H);
    if (getenv("D2_UPDATE_GOLDEN")) {
      ASSERT_EQ(d8x_WritePNG(path.c_str(), px.data(), W, H), 1);
    }
    d8x_Image g;
    ASSERT_EQ(d8x_ReadImageFile(path.c_str(), &g), 1) << "missing golden " << name << "; run with D2_UPDATE_GOLDEN=1";
    ASSERT_EQ(g.width, (uint32_t)W);
    ASSERT_EQ(g.height, (uint32_t)H);
    int bad = 0;
    for (int i = 0; i < W * H; i++) {
      int d = 0;
      for (int sh = 0; sh < 24; sh += 8) {
        int a = (g.pixels[i] >> sh) & 255, b = (px[i] >> sh) & 255;
        d = std::max(d, std::abs(a - b));
      }
      if (d > 6) bad++;
    }
    d8x_FreeImage(&g);
    EXPECT_EQ(bad, 0) << name;
  }
  TempDir dir;
  d8_Direct3D* d3d = nullptr;
  d8_Device* dev = nullptr;
};

using DeviceFixture = SizedDeviceFixture<256, 192>;

inline std::string DemoBank() {
  const char* d = getenv("ORVEK_DATA");
  return std::string(d ? d : ".") + "/gfx/orvek.gfx";
}

// A bank entry of raw bytes.
inline gfxw_Entry RawEntry(const char* name, size_t size, int flags = 0, uint8_t fill = 0x5A) {
  gfxw_Entry e;
  e.name = name;
  e.type = D2_TYPE_RAW;
  e.flags = flags;
  e.data.assign(size, fill);
  return e;
}

inline gfxw_Entry BankEntry(const char* name, int type, const std::vector<gfxw_Image>& shapes, int kind = 1) {
  gfxw_Entry e;
  e.name = name;
  e.type = type;
  e.data = gfxw_ShapeBank(shapes, kind, 0);
  return e;
}
