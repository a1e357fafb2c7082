// Frame tests on the demo data tree: loading may append fast-load chunks to
// geometry files, so each test mounts its own scratch copy of the parts of
// the tree it reads and removes it again.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "d3_anim.h"
#include "d3_render_fixture.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "vfs.h"

// The largest difference of one colour channel between two pixels.
inline int d3test_MaxDiff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int s = 0; s < 24; s += 8) {
    int d = abs((int)((a >> s) & 255) - (int)((b >> s) & 255));
    if (d > m) m = d;
  }
  return m;
}

class D3DemoTreeTest : public D3RenderTest {
 protected:
  std::string root;

  // Copies `dirs` of the demo tree into a fresh directory named after
  // `tag`, mounts it, points the stock and texture lookups into it, makes
  // the device textures and draws meshes as stock objects. Callers check
  // HasFatalFailure() afterwards.
  void MountDemoTree(const char* tag, std::initializer_list<const char*> dirs, int texture_size = 256) {
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    std::string tmpl = std::string("/tmp/orvek_") + tag + "_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl + "/";
    for (const char* d : dirs)
      std::filesystem::copy(std::string(data) + "/" + d, root + d, std::filesystem::copy_options::recursive);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    d3_SetStockPath("objects/");
    d3ts_SetTexturePath("textures/");
    ASSERT_EQ(InitTextures(texture_size, 1), 1);
    d3_Geometry = &d3stock_Ops;
  }

  // The demo tree measures its world in centimetres, as the game does:
  // scenes and models from it are viewed through the game's own near and
  // far planes (the fixture's default view suits the tests' small scenes).
  static void UseGameView() {
    d3_SetViewport((float)W, (float)H, 0, 0, 4.0f, 12000.0f, 0.8f * (float)W, (float)W, (float)H);
  }

  // Objects first (they hold stock, stream and texture references), then
  // the animation streams and the stock, then the device textures while the
  // device still exists, then the mount and its copy.
  void UnmountDemoTree() {
    d3_Shutdown();
    d3_ResetUniverses();
    d3_FreeAllAnimStreams();
    d3_FreeAllStockObjects();
    d3ts_Shutdown();
    vfs_Close(0);
    if (!root.empty()) std::filesystem::remove_all(root);
  }
};
