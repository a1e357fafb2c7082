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

class UiFixture : public SizedDeviceFixture<800, 600> {
 protected:
  enum { SW = W, SH = H };
  void SetUp() override {
    SizedDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    tb_Ticks = 0;
    tb_RealTicks = 0;
    d2_ResIndex = 0;
    d2_TextLabelLookup = nullptr;
    d2_CursorHidden = 0;
    d2_PointerX = d2_PointerY = 0;
  }
  void BeforeDeviceRelease() override { vfs_Close(0); }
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
  static int Red(const std::vector<uint32_t>& px, int x, int y) { return (px[y * SW + x] >> 16) & 255; }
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
