// Fixtures of the interface tests: an 800 x 600 headless device, the demo
// graphics bank, and forms written into a temp folder opened as the data root.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "d2_internal.h"
#include "d2_test_util.h"
#include "formw.h"
#include "vfs.h"

class UiFixture : public MemFixture {
 protected:
  enum { SW = 800, SH = 600 };
  void SetUp() override {
    MemFixture::SetUp();
    d8_PresentParameters pp;
    d8test_CreateDevice(SW, SH, &d3d, &dev, &pp);
    if (HasFatalFailure()) return;
    dd_Device = dev;
    dd_PresentParams = pp;
    d3d_Cache = {};
    d3d_Cache.alpha_ref = -1;
    uint32_t opts[2] = {0, 0};
    d3d_SetDefaultStates(opts);
    gfx_Pow2Only = gfx_SquareOnly = 0;
    ASSERT_EQ(gfx_ReadDeviceLimits(), 1);
    tb_Ticks = 0;
    tb_RealTicks = 0;
    d2_ResIndex = 0;
    d2_TextLabelLookup = nullptr;
    d2_CursorHidden = 0;
    d2_PointerX = d2_PointerY = 0;
  }
  void TearDown() override {
    if (d2_ScreenSurface || d2_FileObjs) d2_Close();
    shp_ReleaseVertexBuffer();
    gfx_ReleaseRenderToSurface();
    vfs_Close(0);
    dd_Device = nullptr;
    d8_DeviceRelease(dev);
    d8_Release(d3d);
    MemFixture::TearDown();
  }
  static std::string DataRoot() {
    const char* d = getenv("ORVEK_DATA");
    return std::string(d ? d : ".") + "/";
  }
  // The engine on the demo bank at a screen size (the device stays 800 x 600).
  void OpenDemo(int w = SW, int h = SH) {
    ASSERT_EQ(d2_Open(nullptr, w, h, DataRoot().c_str(), "orvek.gfx"), 1) << err_LastMessage();
  }
  // The data root: the demo tree, or the temp folder with written forms.
  void UseDemoForms() { ASSERT_EQ(vfs_init(DataRoot().c_str(), 0), 1); }
  void UseTempForms() {
    std::filesystem::create_directories(dir.path + "/forms");
    vfs_Close(0);
    ASSERT_EQ(vfs_init((dir.path + "/").c_str(), 0), 1);
  }
  void WriteForm(const char* name, const formw_Form& f) {
    std::string err;
    std::filesystem::create_directories(std::filesystem::path(dir.path + "/forms/" + name).parent_path());
    ASSERT_EQ(formw_Write((dir.path + "/forms/" + name + ".form").c_str(), f, &err), 1) << err;
    Rescan();
  }
  // The file system lists the tree when it opens: written files need a rescan.
  void Rescan() {
    vfs_Close(0);
    ASSERT_EQ(vfs_init((dir.path + "/").c_str(), 0), 1);
  }
  void WriteRaw(const char* name, const std::vector<uint8_t>& bytes) {
    WriteFile(dir.path + "/forms/" + name + ".form", std::string(bytes.begin(), bytes.end()));
    Rescan();
  }
  void Frame(int full = 1) { d2_DrawAll(full); }
  std::vector<uint32_t> Grab() {
    std::vector<uint32_t> px(SW * SH);
    d8_Surface* bb = nullptr;
    d8_GetBackBuffer(dev, 0, &bb);
    EXPECT_EQ(d8_SurfaceReadPixels(bb, px.data(), SW, SH), D8_OK);
    return px;
  }
  static uint32_t Rgb(const std::vector<uint32_t>& px, int x, int y) { return px[y * SW + x] & 0xFFFFFF; }
  static int Red(const std::vector<uint32_t>& px, int x, int y) { return (px[y * SW + x] >> 16) & 255; }
  // Compares the back buffer with a golden picture (tolerance 6 per channel);
  // D2_UPDATE_GOLDEN=1 writes it; the picture drawn is kept beside the binary.
  void ExpectGolden(const char* name) {
    std::vector<uint32_t> px = Grab();
    std::string path = std::string(D2_GOLDEN_DIR) + "/" + name;
    d8x_WritePNG(name, px.data(), SW, SH);
    if (getenv("D2_UPDATE_GOLDEN")) {
      ASSERT_EQ(d8x_WritePNG(path.c_str(), px.data(), SW, SH), 1);
    }
    d8x_Image g;
    ASSERT_EQ(d8x_ReadImageFile(path.c_str(), &g), 1) << "missing golden " << name << "; run with D2_UPDATE_GOLDEN=1";
    ASSERT_EQ(g.width, (uint32_t)SW);
    ASSERT_EQ(g.height, (uint32_t)SH);
    int bad = 0;
    for (int i = 0; i < SW * SH; i++) {
      int d = 0;
      for (int sh = 0; sh < 24; sh += 8) d = std::max(d, std::abs((int)((g.pixels[i] >> sh) & 255) - (int)((px[i] >> sh) & 255)));
      if (d > 6) bad++;
    }
    d8x_FreeImage(&g);
    EXPECT_EQ(bad, 0) << name;
  }
  // Counts of the tables, to see that a refused load left nothing behind.
  struct Census {
    int windows = 0, objects = 0, inputs = 0, forms = 0;
    std::vector<int32_t> z;
    bool operator==(const Census& o) const {
      return windows == o.windows && objects == o.objects && inputs == o.inputs && forms == o.forms && z == o.z;
    }
  };
  static Census Count() {
    Census c;
    for (auto& w : d2_Windows) c.windows += w.in_use;
    for (auto& o : d2_Objects) c.objects += o.in_use;
    for (auto& i : d2_Inputs) c.inputs += i.in_use;
    for (auto& f : d2_Forms) c.forms += f.in_use;
    c.z.assign(d2_ZOrder, d2_ZOrder + D2_MAX_OBJECTS);
    return c;
  }
  TempDir dir;
  d8_Direct3D* d3d = nullptr;
  d8_Device* dev = nullptr;
};

// A window record with the given objects.
inline formw_Window Win(int x, int y, int w, int h, int flags = 0, int parent = 0) {
  formw_Window r;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  r.flags = flags;
  r.parent = parent;
  return r;
}
inline formw_Object Obj(int kind, int x, int y, const char* name, int style = 0) {
  formw_Object o;
  o.kind = kind;
  o.x = x;
  o.y = y;
  o.name = name;
  o.style[0] = (uint8_t)style;
  return o;
}
