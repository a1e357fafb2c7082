// The 3D device layer on the software display: cached blend states and the
// pictures of textured, keyed, transparent, glowing, fogged and depth-tested
// triangles.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d6.h"
#include "dd_test_util.h"
#include "mem.h"

namespace {

// Fixture of the device tests: each test gets its own windowed 16-bit display of 256 x 192 with a
// 3D device on it. Texture() hands its surfaces to the textures list, and TearDown gives them back
// before it releases the device and closes the display.
struct DdDevice : ::testing::Test {
  static constexpr int W = 256, H = 192;
  void SetUp() override {
    // The heap outlives a test, since TearDown does not close it; a later test finds it open and
    // skips this.
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(65536), 1);
    }
    ASSERT_TRUE(dd_CreateDirectDraw(1, 16, nullptr, nullptr));
    ASSERT_TRUE(d3d_SelectDevice(16, nullptr, nullptr));
    ASSERT_TRUE(dd_OpenDisplay(W, H, 16, 1, nullptr, nullptr, 0));
    ASSERT_TRUE(d3d_CreateDevice(8, 0x31545844u, 16, 32));
    d3d_RenderOptions o = {0x5E, 1, {0, 0}, D3DFILL_SOLID, D3DTFP_POINT};
    d3d_SetDefaultStates(&o);
    d3d_SetWBuffer(1);
    d3d_ViewRect = {0, 0, W, H};
    // The picture test relies on this value for its background: its expected sum 0x50, 0x60, 0x70
    // is this colour plus 0x30 in each channel.
    d3_fog_color = 0x203040;
  }
  void TearDown() override {
    for (dx6_Surface* t : textures) dx6_SurfaceRelease(t);
    d3d_ReleaseDevice();
    dd_CloseDisplay();
  }
  // Asks the device itself and not the layer's cached copy, so a state the cache wrongly believes
  // set shows up here.
  uint32_t State(uint32_t s) {
    uint32_t v = 0;
    dx6_GetRenderState(d3d_Device, s, &v);
    return v;
  }
  // A demo texture (24-bit BMP) in the given 16-bit format; alpha from the
  // brightness when the format has 4 alpha bits.
  dx6_Surface* Texture(const char* file, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    const char* root = getenv("ORVEK_DATA");
    std::ifstream f(std::string(root ? root : ".") + "/textures/" + file, std::ios::binary);
    std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // 54 bytes are the 14-byte file header and the 40-byte info header of a BMP. A missing file
    // reads as an empty vector and ends here too, as a null texture.
    if (bmp.size() < 54) return nullptr;
    int32_t w, h, off;
    // The header fields are copied with memcpy because offsets 10, 18 and 22 are not aligned for a
    // 4-byte read.
    memcpy(&off, &bmp[10], 4);
    memcpy(&w, &bmp[18], 4);
    memcpy(&h, &bmp[22], 4);
    if (bmp[28] != 24 || w <= 0 || h <= 0 || (size_t)off + (size_t)w * h * 3 > bmp.size()) return nullptr;
    dx6_PixelFormat pf = {};
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0u);
    pf.dwRGBBitCount = 16;
    pf.dwRBitMask = r; pf.dwGBitMask = g; pf.dwBBitMask = b; pf.dwRGBAlphaBitMask = a;
    dx6_Surface *s = nullptr, *t = nullptr;
    if (!d3d_CreateDynamicTexture(&pf, &s, &t, w, 0, nullptr, 0)) return nullptr;
    dx6_SurfaceDesc d = {};
    d.dwSize = sizeof d;
    if (dx6_Lock(s, nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return nullptr;
    uint8_t* px = (uint8_t*)d.lpSurface;
    int pitch = d.lPitch;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    int row = (w * 3 + 3) & ~3;
    // Keeps the top bits of an 8-bit value and moves them under the mask. With 0xF800 the shift is
    // 11 and the width 5, so 200 becomes 25 << 11 = 0xC800. The mask must not be 0, as
    // __builtin_ctz is undefined there; that is why alpha is packed only when a is set.
    auto pack = [](uint32_t mask, int v) {
      int shift = __builtin_ctz(mask), bits = __builtin_popcount(mask);
      return (uint32_t)(v >> (8 - bits)) << shift;
    };
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        // A BMP with positive height stores its bottom row first, so picture row 0 is read from
        // file row h - 1. The bytes of a pixel come as blue, green, red.
        const uint8_t* p = &bmp[(size_t)off + (size_t)(h - 1 - y) * row + 3 * x];
        int bb = p[0], gg = p[1], rr = p[2];
        uint32_t v = pack(r, rr) | pack(g, gg) | pack(b, bb);
        // The brightness is the largest of the three channels, so pure black gets alpha 0 and a
        // fully saturated colour gets the highest alpha.
        if (a) v |= pack(a, rr > gg ? (rr > bb ? rr : bb) : (gg > bb ? gg : bb));
        uint16_t v16 = (uint16_t)v;
        memcpy(px + (size_t)y * pitch + 2 * x, &v16, 2);
      }
    dx6_Unlock(s, nullptr);
    // The list now owns the reference in s, so callers must not release the surface they receive;
    // the second reference, t, is dropped here.
    textures.push_back(s);
    dx6_SurfaceRelease(t);
    return s;
  }
  // The default specular has alpha 255, which means no fog, so vertices that don't name a specular
  // stay clear in a fogged scene.
  static rs_Vertex V(float x, float y, float z, float rhw, uint32_t c, float u, float v, uint32_t specular = 0xFF000000u) {
    return rs_Vertex{x, y, z, rhw, c, specular, u, v};
  }
  // Two triangles of the same winding that meet on the diagonal from (x1, y0) to (x0, y1). With
  // rhw 1 at all corners the texture is stretched evenly over the rectangle, without perspective.
  void Quad(float x0, float y0, float x1, float y1, uint32_t c, float z = 0.5f) {
    rs_Vertex q[6] = {V(x0, y0, z, 1, c, 0, 0), V(x1, y0, z, 1, c, 1, 0), V(x0, y1, z, 1, c, 0, 1),
                      V(x1, y0, z, 1, c, 1, 0), V(x1, y1, z, 1, c, 1, 1), V(x0, y1, z, 1, c, 0, 1)};
    d3d_DrawTriangles(0, q, 6);
  }
  std::vector<dx6_Surface*> textures;
};

}  // namespace

TEST_F(DdDevice, ChosenCardAndTextureLevels) {
  EXPECT_EQ(d3d_CardCount, 1);
  EXPECT_EQ(d3d_UsedCard.info.software, 1);
  EXPECT_EQ(d3d_UsedCard.info.zmode, (uint32_t)D3DZB_USEW);   // W-buffer switched on
  EXPECT_EQ(d3d_UsedCard.info.trans_srcblend, (uint32_t)D3DBLEND_SRCALPHA);
  EXPECT_EQ(d3d_UsedCard.info.trans_destblend, (uint32_t)D3DBLEND_INVSRCALPHA);
  EXPECT_EQ(d3d_UsedCard.info.glow_srcblend, (uint32_t)D3DBLEND_ONE);
  EXPECT_EQ(d3d_UsedCard.info.mipfilter, 3u);
  EXPECT_EQ(d3d_UsedZBufferFormat.format.dwRGBBitCount, 32u);
  EXPECT_EQ(d3d_UsedTexFormat.b.dwRBitMask, 0xF800u);
  EXPECT_EQ(d3d_UsedTexFormat.b_matches_display, 1);
  // A 64 x 64 texture with limit 3 has the sizes 64, 32, 16 and 8. A limit of 10 still gives 5
  // levels, ending at 4 x 4, where a full chain down to 1 x 1 would have 7.
  EXPECT_EQ(d3d_TextureLevels(64, 64, 3), 4);
  EXPECT_EQ(d3d_TextureLevels(64, 64, 10), 5);
}

TEST_F(DdDevice, BlendStateRestoresAndCachesStates) {
  d3d_BeginScene(0, 0, 1);
  d3d_SetBlendState(1, 0, 0);
  EXPECT_EQ(State(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(State(D3DRENDERSTATE_ZWRITEENABLE), 0u);
  EXPECT_EQ(State(D3DRENDERSTATE_ZBIAS), 16u);
  // The counter runs on from call to call, so the test compares differences and never an absolute
  // number.
  int calls = dx6_StateCallCount(d3d_Device);
  d3d_SetBlendState(1, 0, 0);   // unchanged: only the blend pair again
  EXPECT_LE(dx6_StateCallCount(d3d_Device) - calls, 2);
  d3d_SetBlendState(0, 0, 1);
  EXPECT_EQ(State(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(State(D3DRENDERSTATE_SRCBLEND), (uint32_t)D3DBLEND_ONE);
  EXPECT_EQ(State(D3DRENDERSTATE_DESTBLEND), (uint32_t)D3DBLEND_ZERO);
  EXPECT_EQ(State(D3DRENDERSTATE_ZWRITEENABLE), 1u);
  EXPECT_EQ(State(D3DRENDERSTATE_ZBIAS), 0u);
  EXPECT_EQ(State(D3DRENDERSTATE_ALPHATESTENABLE), 1u);
  EXPECT_EQ(State(D3DRENDERSTATE_COLORKEYENABLE), 1u);
  d3d_EndScene();
  // Twice in a frame clears once.
  dd_Flip();
  // The flip before this starts a new frame, so this clear takes effect. The pixel written next is
  // a marker: had the second clear painted, 0x1234 would be gone.
  d3d_Clear();
  int before = dx6_StateCallCount(d3d_Device);
  ASSERT_TRUE(dd_LockScreen());
  ((uint16_t*)dd_Screen)[0] = 0x1234;
  dd_UnlockScreen();
  d3d_Clear();
  ASSERT_TRUE(dd_LockScreen());
  EXPECT_EQ(((uint16_t*)dd_Screen)[0], 0x1234);
  dd_UnlockScreen();
  EXPECT_EQ(dx6_StateCallCount(d3d_Device), before);
}

// Every part of the picture goes into one frame and is compared exactly with the golden at the
// end, so a changed coordinate, state or drawing order needs a new golden.
TEST_F(DdDevice, TexturedTrianglesPicture) {
  dx6_Surface* roof = Texture("DACH_ZIEGEL.BMP", 0xF800, 0x07E0, 0x001F, 0);
  dx6_Surface* smoke = Texture("Rauch.BMP", 0xF800, 0x07E0, 0x001F, 0);
  dx6_Surface* fire = Texture("FEUER_A0.BMP", 0xF800, 0x07E0, 0x001F, 0);
  dx6_Surface* leaves = Texture("Schneeflocke.BMP", 0xF800, 0x07E0, 0x001F, 0);
  // The 4-4-4-4 format gives the sparks an alpha channel for the alpha test; the other four
  // textures have none.
  dx6_Surface* spark = Texture("Explosion.BMP", 0x0F00, 0x00F0, 0x000F, 0xF000);
  ASSERT_TRUE(roof && smoke && fire && leaves && spark) << "demo textures missing";
  dd_Flip();
  d3d_Clear();
  d3d_BeginScene(0, 0, 1);
  // A steep perspective floor: far edge small, rhw falling with distance.
  dx6_SetTexture(d3d_Device, 0, roof);
  d3d_SetBlendState(0, 0, 0);
  {
    // The far edge is eight times as far away as the near one. Halfway down the screen v is (0 +
    // 4) / 2 divided by (0.125 + 1) / 2, about 3.56 and not 2, which is how correct perspective
    // shows in the picture.
    float rn = 1.0f, rf = 0.125f;
    rs_Vertex q[6] = {V(40, 4, 0.9f, rf, 0xFFFFFFFF, 0, 0),   V(88, 4, 0.9f, rf, 0xFFFFFFFF, 4, 0),
                      V(0, 90, 0.1f, rn, 0xFFFFFFFF, 0, 4),    V(88, 4, 0.9f, rf, 0xFFFFFFFF, 4, 0),
                      V(128, 90, 0.1f, rn, 0xFFFFFFFF, 4, 4),  V(0, 90, 0.1f, rn, 0xFFFFFFFF, 0, 4)};
    d3d_DrawTriangles(0, q, 6);
  }
  // Depth by z: a red triangle half behind, half in front of a grey quad.
  d3d_SetWBuffer(0);
  dx6_SetTexture(d3d_Device, 0, nullptr);
  Quad(136, 8, 236, 60, 0xFF808080u, 0.5f);
  {
    // Depth runs from 0.9 at the two left corners to 0.1 at the right one, so it passes the quad's
    // 0.5 midway, for example at (200, 25) on the upper edge.
    rs_Vertex t[3] = {V(150, 20, 0.9f, 1, 0xFFFF0000u, 0, 0), V(250, 30, 0.1f, 1, 0xFFFF0000u, 0, 0),
                      V(170, 80, 0.9f, 1, 0xFFFF0000u, 0, 0)};
    d3d_DrawTriangles(0, t, 3);
  }
  d3d_SetWBuffer(1);
  // Transparent smoke over the roof and glowing fire.
  dx6_SetTexture(d3d_Device, 0, smoke);
  d3d_SetBlendState(1, 0, 0);
  // The smoke texture has no alpha, so its transparency comes from the vertex alpha 0x80, about
  // one half.
  Quad(20, 40, 84, 104, 0x80FFFFFFu, 0.05f);
  dx6_SetTexture(d3d_Device, 0, fire);
  d3d_SetBlendState(0, 1, 0);
  Quad(60, 100, 124, 164, 0xFFFFFFFFu, 0.05f);
  // Keyed leaves and alpha-tested sparks.
  d3d_SetBlendState(0, 0, 1);
  // The key is a range from low to high; with both 0 just the exact black texels are left out.
  uint32_t key[2] = {0, 0};
  dx6_SetColorKey(leaves, DDCKEY_SRCBLT, key);
  dx6_SetTexture(d3d_Device, 0, leaves);
  Quad(132, 100, 196, 164, 0xFFFFFFFFu, 0.05f);
  dx6_SetTexture(d3d_Device, 0, spark);
  Quad(200, 100, 252, 152, 0xFFFFFFFFu, 0.05f);
  d3d_EndScene();
  // Fog: the specular alpha falls from 255 (clear) to 0 (all fog colour).
  d3d_BeginScene(1, 0x00C0D0E0, 1);
  dx6_SetTexture(d3d_Device, 0, roof);
  d3d_SetBlendState(0, 0, 0);
  {
    // Midway, at x = 64, the alpha is about 128, so roof and fog colour mix in nearly equal parts.
    rs_Vertex q[6] = {V(4, 168, 0.3f, 1, 0xFFFFFFFF, 0, 0, 0xFF000000u),  V(124, 168, 0.3f, 1, 0xFFFFFFFF, 2, 0, 0x00000000u),
                      V(4, 188, 0.3f, 1, 0xFFFFFFFF, 0, 0.5f, 0xFF000000u), V(124, 168, 0.3f, 1, 0xFFFFFFFF, 2, 0, 0x00000000u),
                      V(124, 188, 0.3f, 1, 0xFFFFFFFF, 2, 0.5f, 0x00000000u), V(4, 188, 0.3f, 1, 0xFFFFFFFF, 0, 0.5f, 0xFF000000u)};
    d3d_DrawTriangles(0, q, 6);
  }
  d3d_EndScene();
  // Two additive triangles on one edge: no pixel twice.
  d3d_BeginScene(0, 0, 0);
  dx6_SetTexture(d3d_Device, 0, nullptr);
  d3d_SetBlendState(0, 1, 0);
  {
    uint32_t c = 0xFF303030u;
    // Both triangles name the shared edge with the same two corners. Fractional coordinates keep
    // the edge off the pixel grid, so the fill rule has to decide the owner of each pixel.
    rs_Vertex t[6] = {V(140.3f, 166.2f, 0, 1, c, 0, 0), V(250.7f, 170.1f, 0, 1, c, 0, 0), V(150.2f, 189.6f, 0, 1, c, 0, 0),
                      V(250.7f, 170.1f, 0, 1, c, 0, 0), V(245.1f, 190.9f, 0, 1, c, 0, 0), V(150.2f, 189.6f, 0, 1, c, 0, 0)};
    d3d_DrawTriangles(0, t, 6);
  }
  d3d_EndScene();
  ASSERT_TRUE(dd_LockScreen());
  const uint16_t* px = (const uint16_t*)dd_Screen;
  // The clear colour 0x203040 plus 0x30 once; twice would be plus 0x60.
  uint16_t once = rs_Pack(RS_FMT_565, 0x50, 0x60, 0x70);
  // A pixel painted by both triangles would hold 0x80, 0x90, 0xA0. The area scanned lies right of
  // the fog strip and below the sparks, so nothing else was drawn in it.
  int doubled = 0;
  for (int y = 166; y < 192; y++)
    for (int x = 140; x < 252; x++) doubled += px[y * dd_PitchPixels + x] == rs_Pack(RS_FMT_565, 0x80, 0x90, 0xA0);
  EXPECT_EQ(doubled, 0);
  // At x = 200 the shared edge runs at y of about 179.9, so this pixel sits at the seam: it proves
  // that the seam has no gap, as the count above proves no overlap.
  EXPECT_EQ(px[180 * dd_PitchPixels + 200], once);
  // The comparison reads through px, which points into the locked screen, so the unlock must come
  // after it.
  DdExpectGolden("device_textures.png", px, W, H, dd_PitchPixels, RS_FMT_565);
  dd_UnlockScreen();
}
