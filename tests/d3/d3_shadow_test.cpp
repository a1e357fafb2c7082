// Shadows on the headless device: a caster that does not move is not
// rendered again, its shadow darkens the ground under it, the blob
// shadow, the sizes by radius, the receiver's wall rule and the cache's
// choice of entries.
#include <algorithm>
#include <cstring>
#include <vector>

#include "d3_render_fixture.h"
#include "d3fl.h"
#include "d3s.h"
#include "d3sm.h"
#include "d3ts.h"
#include "d8x.h"

namespace {

class D3Shadow : public D3RenderTest {
 protected:
  d3_Object *caster = nullptr, *light = nullptr, *ground = nullptr;
  d3_MeshTexture grey{};
  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(d3s_Init(32, 128, 256, 32, 0, 1, 32), 1);
    d3_ShadowsOn = 1;
    grey = {Checker(0xFFC0C0C0u, 0xFFC0C0C0u), 255, 0, 0};
    d3_MeshTexture* t[1] = {&grey};
    ground = Mesh("boden", Keep(d3test_Quad(120, 0)), 0, 0, 40, t);
    caster = Mesh("kiste", Keep(d3test_Box(12, 12, 12)), 0, 6, 40, t);
    caster->Flags2 |= D3F2_CASTSSHADOW;
    light = SpawnObject(D3_KIND_LIGHT, "sLicht");
    ASSERT_EQ(light->Kind, D3_KIND_SHADOWLIGHT);
    d3_LinkObject(light);
    d3_SetObjectPosition3f(light, -30, 60, 40);
    light->LightParams[0] = 500;
    light->LightParams[1] = 300;
    light->Colour[0] = light->Colour[1] = light->Colour[2] = 0;
    d3_SetObjectPosition3f(camera, 0, 50, -20);
    d3_SetObjectRotation3f(camera, -0.7f, 0, 0);
    d3d_SceneAmbient[0] = d3d_SceneAmbient[1] = d3d_SceneAmbient[2] = 200;
    d3sm_UpdateObjectMap();
    ASSERT_NE(d3sm_ShadowMap, nullptr);
    d3s_Renders = 0;
  }
  void TearDown() override {
    d3_ShadowsOn = 0;
    d3d_SceneAmbient[0] = d3d_SceneAmbient[1] = d3d_SceneAmbient[2] = 0;
    D3RenderTest::TearDown();
  }
  d3s_Slot* Slot(d3_Object* o) { return o->DrawData ? static_cast<d3s_Slot*>(o->DrawData->Shadows[0].Data) : nullptr; }
};

TEST_F(D3Shadow, StillCasterIsNotRenderedAgain) {
  d3_RenderFrame(0);
  ASSERT_EQ(d3s_Renders, 1);
  d3s_Slot* s = Slot(caster);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Light, light);
  EXPECT_GT(s->Triangles, 0);
  d3_RenderFrame(0);
  d3_RenderFrame(0);
  EXPECT_EQ(d3s_Renders, 1) << "nothing moved";
  // A point light moved by less than 1.0 keeps the shadow.
  d3_SetObjectPosition3f(light, -30.5f, 60, 40);
  d3_RenderFrame(0);
  EXPECT_EQ(d3s_Renders, 1);
  d3_SetObjectPosition3f(light, -34, 60, 40);
  d3_RenderFrame(0);
  EXPECT_EQ(d3s_Renders, 2);
  // The caster moved: rendered anew.
  d3_SetObjectPosition3f(caster, 2, 6, 40);
  d3_RenderFrame(0);
  EXPECT_EQ(d3s_Renders, 3);
  d3_RenderFrame(0);
  EXPECT_EQ(d3s_Renders, 3);
}

TEST_F(D3Shadow, ShadowDarkensTheGroundAwayFromTheLight) {
  d3_ShadowsOn = 0;
  d3_RenderFrame(0);
  std::vector<uint32_t> plain = Grab();
  d3_ShadowsOn = 1;
  // Where the frame got darker, and the middle of it across the screen.
  auto darker = [&](int* count) {
    d3_MarkAllDirty(1);
    d3_RenderFrame(0);
    std::vector<uint32_t> shaded = Grab();
    double sum = 0;
    *count = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if ((int)(At(plain, x, y) & 255) - (int)(At(shaded, x, y) & 255) > 20) sum += x, ++*count;
    return *count ? sum / *count : 0.0;
  };
  int left_count = 0, right_count = 0;
  const double from_left = darker(&left_count);
  d3_SetObjectPosition3f(light, 30, 60, 40);
  const double from_right = darker(&right_count);
  EXPECT_GT(left_count, 40);
  EXPECT_GT(right_count, 40);
  // Lit from the left the shadow lies further right than lit from the right.
  EXPECT_GT(from_left, from_right + 5) << from_left << " " << from_right;
  EXPECT_EQ(d3s_Renders, 2);
}

TEST_F(D3Shadow, BlobShadowIsARoundTextureUnderTheCaster) {
  d3_Texture* blob = d3ts_CreateEntry("Schatten", 32, D8FMT_A8R8G8B8, 0, D3S_LOADWORD, 0, 0, 0);
  ASSERT_NE(blob, nullptr);
  ASSERT_NE(blob->Device, nullptr);
  caster->Flags2 |= D3F2_BLOBSHADOW;
  d3_RenderFrame(0);
  d3s_Slot* s = Slot(caster);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->Blob);
  EXPECT_EQ(s->Texture, blob);
  EXPECT_EQ(d3s_Renders, 0) << "the blob is not rendered";
  EXPECT_FLOAT_EQ(s->Ground[0], -16);
  EXPECT_FLOAT_EQ(s->Ground[1], 16);
  EXPECT_FLOAT_EQ(s->Ground[2], 24);
  EXPECT_FLOAT_EQ(s->Ground[3], 56);
  EXPECT_NEAR(s->GroundY, 5, 1e-3);   // 5 above the box's lowest corner
  EXPECT_EQ(s->Triangles, 2);
  d3s_RemoveObjectShadows(caster);
  EXPECT_EQ(Slot(caster), nullptr);
  d3ts_Release(blob);
}

// Over a floor the shadow lies on the floor's own grid: the receiver is the
// floor's heights under the shadow, two triangles per grid quad, with the
// floor tiles it covers; the heights-only supermap is not made then.
TEST_F(D3Shadow, OverAFloorTheFloorGridReceivesTheShadow) {
  const int n = 32;
  std::vector<uint8_t> h((size_t)n * n), t((size_t)n * n, 0);
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++) h[(size_t)z * n + x] = (uint8_t)(64 + (x > 16 ? 0 : 16 - x) / 4);
  d3_FloorDesc d = {};
  snprintf(d.Name, sizeof d.Name, "hang");
  d.HeightData = h.data();
  d.TextureData = t.data();
  d.MapSize = n;
  d.Spacing = 4;       // 128 wide around the origin
  d.HeightScale = 0.5f;
  d3_Floor* floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr);
  d3_CurFloor = floor;
  d3_SceneLoadedSupermap();
  EXPECT_EQ(d3sm_ShadowMap, nullptr);
  d3_RenderFrame(0);
  d3s_Slot* s = Slot(caster);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(d3s_Renders, 1);
  EXPECT_EQ(s->Heights, floor->Heights);
  EXPECT_EQ(s->Mask, n - 1);
  EXPECT_FLOAT_EQ(s->Steps[0], 4);
  EXPECT_FLOAT_EQ(s->Steps[2], -4);
  // The caster at x 0, z 40 stands over column 16, row 6.
  EXPECT_LE(s->Grid[0], 16);
  EXPECT_GT(s->Grid[1], 16);
  EXPECT_LE(s->Grid[2], 6);
  EXPECT_GT(s->Grid[3], 6);
  const int cols = std::min(n - 1, s->Grid[1]) - std::max(0, s->Grid[0]);
  const int rows = std::min(n - 1, s->Grid[3]) - std::max(0, s->Grid[2]);
  EXPECT_EQ(s->Triangles, 2 * cols * rows);
  EXPECT_EQ(s->Vertices, (cols + 1) * (rows + 1));
  EXPECT_GE(s->Tiles[0], 0) << "the tiles under the shadow are known";
  EXPECT_LE(s->Tiles[0], 1);
  EXPECT_GT(s->Visibility, 0);
  // The ground rectangle is whole grid quads.
  EXPECT_FLOAT_EQ(s->Ground[0], -64 + 4.0f * s->Grid[0]);
  d3_RenderFrame(0);
  EXPECT_EQ(d3s_Renders, 1) << "still caster over a floor whose tiles stay in view";
  d3s_RemoveObjectShadows(caster);
  d3_CurFloor = nullptr;
  d3fl_FreeFloor(floor);
}

TEST_F(D3Shadow, TextureSizeGrowsWithTheRadius) {
  struct Case {
    float radius;
    int size;
  } cases[] = {{10, 32}, {59.9f, 32}, {60, 64}, {100, 64}, {200, 128}, {250, 128}};
  for (const auto& c : cases) EXPECT_EQ(d3s_TextureSize(c.radius), c.size) << c.radius;
  d3s_Set.MaxSize = 64;
  EXPECT_EQ(d3s_TextureSize(250), 64);
}

TEST(D3ShadowReceiver, WallsGetNoShadow) {
  struct Case {
    int h0, h1, h2;
    float unit;
    bool keep;
  } cases[] = {{0, 25, 0, 1.0f, true}, {0, 26, 0, 1.0f, false}, {10, 10, 35, 1.0f, true}, {0, 0, 50, 0.5f, true},
               {0, 0, 51, 0.5f, false}, {0, 12, 13, 2.0f, false}, {0, 12, 12, 2.0f, true}};
  for (const auto& c : cases) EXPECT_EQ(d3s_KeepTriangle(c.h0, c.h1, c.h2, c.unit), c.keep) << c.h2 << " " << c.unit;
}

TEST_F(D3Shadow, FullCacheGivesNoTextureToAShadowOfAnotherSize) {
  ASSERT_EQ(d3s_Init(32, 128, 2, 32, 0, 1, 32), 1);
  d3s_Slot a{}, b{}, c{};
  ASSERT_NE(d3s_FindCacheEntry(&a, 0, 32, 10), nullptr);
  ASSERT_NE(d3s_FindCacheEntry(&b, 0, 32, 11), nullptr);
  // Both were used this frame or the one before.
  EXPECT_EQ(d3s_FindCacheEntry(&c, 0, 64, 11), nullptr);
  EXPECT_EQ(c.Texture, nullptr);
  // Later the oldest entry of the mode is taken over; its slot loses it.
  d3s_CacheEntry* e = d3s_FindCacheEntry(&c, 0, 64, 13);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Owner, &c);
  EXPECT_EQ(e->Size, 64);
  EXPECT_EQ(a.Texture, nullptr);
  EXPECT_NE(b.Texture, nullptr);
  // A same-size entry older than the reuse age goes before that.
  d3s_Slot d{};
  d3s_CacheEntry* f = d3s_FindCacheEntry(&d, 0, 32, 11 + 33);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size, 32);
  EXPECT_EQ(b.Texture, nullptr);
  EXPECT_NE(c.Texture, nullptr);
}

}  // namespace
