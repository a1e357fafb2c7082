// The texture stock with a display device: uploads at the quality shift,
// colour-keyed pictures at full size, reloads, and the interface's named
// textures.
#include <gtest/gtest.h>

#include "d3_asset_fixture.h"
#include "d3d.h"
#include "d8_test_util.h"
#include "dd.h"
#include "shp.h"

namespace {

// Publishes a 64 x 64 device through dd_Device for the stock to upload to. Both pointers start
// null, so TearDown releases just what d8test_CreateDevice managed to fill in.
class TextureDevice : public D3Assets {
 protected:
  d8_Direct3D* d3d = nullptr;
  d8_Device* dev = nullptr;
  void SetUp() override {
    D3Assets::SetUp();
    d8test_CreateDevice(64, 64, &d3d, &dev);
    dd_Device = dev;
  }
  void TearDown() override {
    d3ts_Shutdown();  // device textures go before the device
    dd_Device = nullptr;
    // The shift is a global, so a value left at 2 would shrink the uploads of a later test in the
    // same process.
    d3d_TextureShift = 0;
    if (dev) d8_DeviceRelease(dev);
    if (d3d) d8_Release(d3d);
    D3Assets::TearDown();
  }
  uint32_t Width(d3_Texture* t) {
    d8_SurfaceDesc d = {};
    EXPECT_EQ(d8_TexGetLevelDesc(t->Device, 0, &d), D8_OK);
    return d.Width;
  }
};

TEST_F(TextureDevice, TheQualityShiftAppliesAtUpload) {
  Write("textures/WAND.BMP", Square(64));
  Write("textures/GITTER_NS.BMP", Square(64));
  Mount(8);
  // Shift 1 halves each side of a plain picture: 64 >> 1 = 32.
  d3d_TextureShift = 1;
  d3_Texture* wall = d3ts_Load("WAND", 255, 0, 0);
  d3_Texture* keyed = d3ts_Load("GITTER_NS", 255, 0, 0);
  d3_Texture* copy = d3ts_Load("WAND", 128, 0, 0);
  ASSERT_TRUE(wall && keyed && copy);
  EXPECT_EQ(wall->Device, nullptr) << "loading does not upload";
  d3ts_UploadAll(nullptr);
  ASSERT_NE(wall->Device, nullptr);
  EXPECT_EQ(wall->Size, 32);
  EXPECT_EQ(Width(wall), 32u);
  EXPECT_EQ(copy->Device, wall->Device) << "copies take their base's picture";
  EXPECT_EQ(keyed->Size, 64) << "colour-keyed pictures keep their full size";
  EXPECT_EQ(Width(keyed), 64u);
  // A new shift reaches pictures only when they are uploaded again.
  d3d_TextureShift = 2;
  d3ts_UploadAll(nullptr);
  EXPECT_EQ(Width(wall), 32u);
  // The reload starts again from the 64-wide picture, not from the 32-wide upload: 64 >> 2 = 16,
  // where 32 >> 2 would give 8.
  d3ts_Reload(wall);
  ASSERT_NE(wall->Device, nullptr);
  EXPECT_EQ(Width(wall), 16u);
  EXPECT_EQ(copy->Device, wall->Device);
  for (d3_Texture* t : {wall, keyed, copy}) d3ts_Release(t);
}

TEST_F(TextureDevice, InterfaceTexturesComeFromTheStock) {
  Write("textures/BLACK.BMP", Square(32, 0, 0, 0));
  Mount(8);
  d8_Texture* a = shp_LoadNamedTexture("BLACK", 0);
  d8_Texture* b = shp_LoadNamedTexture("BLACK", 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a, b) << "both drawing modes share the one picture";
  // One device texture but two stock entries, since the drawing mode helps tell entries apart;
  // each load therefore needs its own free before the count is back at 0.
  EXPECT_EQ(d3ts_InUse, 2);
  EXPECT_EQ(shp_LoadNamedTexture("FEHLT", 0), nullptr) << "no picture, no texture";
  shp_FreeNamedTexture(b);
  shp_FreeNamedTexture(a);
  EXPECT_EQ(d3ts_InUse, 0);
}

}  // namespace
