/*
 * Renders small scenes through the d8_ device and reads the pixels back, then checks them against
 * a stored image, against colours worked out by hand or against pixel counts. Most tests follow
 * one path: set states and vertices, draw, copy the target into a vector with Grab, and look at
 * chosen pixels with At. Buffer, texture and device calls are also checked for the requests they
 * must refuse. The DdDevice tests do the same one layer up, where the dd_ and d3d_ functions share
 * the global dd_Device and dd_DisplayMode. States persist between draws on a device, so the order
 * of the set calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3d.h"
#include "d8.h"
#include "d8_internal.h"
#include "d8_test_util.h"
#include "d8x.h"
#include "dd.h"
#include "err.h"
#include "test_util.h"

namespace {

// The vertex structs are handed to the device as raw bytes with sizeof as the stride, so member
// order must follow the fixed order of the vertex format: position, rhw, normal, point size,
// diffuse, specular, texture coordinates. Moving a member would shift what the device reads
// without any compile error.
struct LitVertex {
  float x, y, z, nx, ny, nz;
};
struct ColVertex {
  float x, y, z;
  uint32_t c;
};
struct TexVertex {
  float x, y, z;
  uint32_t c;
  float u, v;
};
// Holds positions already in pixels, with rhw = 1, so these vertices skip the camera and the
// lighting. The specular colour is there for its alpha, which carries the fog factor when no
// transform can compute one.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t c, specular_c;
  float u, v;
};
// Has the same layout as ColVertex, which is why point lists are drawn with COL_FVF.
struct PointVertex {
  float x, y, z;
  uint32_t c;
};

constexpr uint32_t LIT_FVF = D8FVF_XYZ | D8FVF_NORMAL;
constexpr uint32_t COL_FVF = D8FVF_XYZ | D8FVF_DIFFUSE;
constexpr uint32_t TEX_FVF = D8FVF_XYZ | D8FVF_DIFFUSE | D8FVF_TEX1;
constexpr uint32_t SCREEN_FVF = D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_SPECULAR | D8FVF_TEX1;

// Index 0 is blue, 1 green, 2 red and 3 alpha, because the colours are packed as 0xAARRGGBB.
// Channel(0xFF8000, 2) is 255 and Channel(0xFF8000, 0) is 0.
int Channel(uint32_t c, int i) { return (int)((c >> (8 * i)) & 255); }

// Gives the largest difference in blue, green or red, leaving alpha out. Expected values can
// therefore be written without an alpha byte: 0xC08080 against 0xFFC08480 gives 4.
int MaxDiff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int i = 0; i < 3; i++) m = std::max(m, std::abs(Channel(a, i) - Channel(b, i)));
  return m;
}

// A 4 x 4 checker of opaque orange and fully transparent cells.
d8_Texture* MakeChecker(d8_Device* dev, int format) {
  // The caller owns the returned texture and must release it. Failures here are EXPECTs, since
  // ASSERT cannot be used in a function that returns a value.
  d8_Texture* t = nullptr;
  EXPECT_EQ(d8_CreateTexture(dev, 4, 4, 1, 0, format, D8POOL_MANAGED, &t), D8_OK);
  d8_LockedRect lr;
  EXPECT_EQ(d8_TexLockRect(t, 0, &lr, nullptr, 0), D8_OK);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      // Cell (0, 0) has an even sum and is opaque orange, its right and lower neighbours are
      // transparent. The pixel checks in SceneMatchesGolden depend on this phase.
      uint32_t c = ((x + y) & 1) ? 0x00000000u : 0xFFFF8000u;
      // Rows are found through Pitch, in bytes, because a locked row may be longer than its four
      // texels.
      if (format == D8FMT_A8R8G8B8) ((uint32_t*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = c;
      else if (format == D8FMT_A1R5G5B5)
        ((uint16_t*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = (uint16_t)(c ? 0x8000 | 31 << 10 | 16 << 5 : 0);
      else if (format == D8FMT_A4R4G4B4)
        ((uint16_t*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = (uint16_t)(c ? 0xFF80 : 0);
    }
  EXPECT_EQ(d8_TexUnlockRect(t, 0), D8_OK);
  return t;
}

// Puts the eye 10 units in front of the plane z = 0, looking along +z, so anything drawn at z = 0
// has camera depth 10; the fog and lighting tests compute with that number. With a vertical field
// of 0.9 radians the plane shows 10 x tan(0.45) = 4.83 units above and below the centre, which on
// a 96-pixel height is about 9.9 pixels per unit.
void SetCamera(d8_Device* dev) {
  d8_Matrix view, proj, world;
  d8_Vector eye = {0, 0, -10}, at = {0, 0, 0}, up = {0, 1, 0};
  d8x_MatrixLookAtLH(&view, &eye, &at, &up);
  d8x_MatrixPerspectiveFovLH(&proj, 0.9f, 128.0f / 96.0f, 1.0f, 200.0f);
  d8x_MatrixIdentity(&world);
  d8_SetTransform(dev, D8TS_VIEW, &view);
  d8_SetTransform(dev, D8TS_PROJECTION, &proj);
  d8_SetTransform(dev, D8TS_WORLD, &world);
}

// Draws the whole reference picture in one scene, each part using a different group of states. It
// expects lighting to be on at entry and leaves it off, and other states such as the alpha
// function, point size and fog range also stay set, so it is meant for a device still in its
// starting state. Changing any geometry or state here changes the picture that the golden image
// and the sampled pixels describe.
void DrawScene(d8_Device* dev, d8_Texture* checker) {
  d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0xFF202040u, 1.0f, 0);
  d8_BeginScene(dev);
  SetCamera(dev);

  // Lit triangle, upper left: a directional light from the left and a red point light.
  d8_Material mat = {};
  mat.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
  mat.Ambient = {0.2f, 0.2f, 0.2f, 1.0f};
  d8_SetMaterial(dev, &mat);
  d8_SetRenderState(dev, D8RS_AMBIENT, 0xFF303030u);
  // The lit vertices carry no colour, so the lighting has to take its colours from the material.
  d8_SetRenderState(dev, D8RS_COLORVERTEX, 0);
  d8_Light sun = {};
  sun.Type = D8LIGHT_DIRECTIONAL;
  sun.Diffuse = {0.3f, 0.6f, 1.0f, 1.0f};
  sun.Direction = {1, 0, 1};
  d8_SetLight(dev, 0, &sun);
  d8_LightEnable(dev, 0, 1);
  d8_Light lamp = {};
  lamp.Type = D8LIGHT_POINT;
  lamp.Diffuse = {1.0f, 0.2f, 0.1f, 1.0f};
  lamp.Position = {-3.5f, 3.0f, -2.0f};
  // The range cuts across the triangle. The two top corners are sqrt(2.5² + 1² + 2²) = 3.35 from
  // the lamp and get its red light, while the lower left corner is sqrt(2.5² + 2.5² + 2²) = 4.06
  // away, beyond 4, and gets none. The red therefore fades downwards.
  lamp.Range = 4.0f;
  lamp.Attenuation0 = 0.5f;
  lamp.Attenuation2 = 0.05f;
  d8_SetLight(dev, 1, &lamp);
  d8_LightEnable(dev, 1, 1);
  LitVertex tri[3] = {{-6, 4, 0, 0, 0, -1}, {-1, 4, 0, 0, 0, -1}, {-6, 0.5f, 0, 0, 0, -1}};
  d8_SetVertexShader(dev, LIT_FVF);
  d8_SetTexture(dev, 0, nullptr);
  d8_DrawPrimitiveUP(dev, D8PT_TRIANGLELIST, 1, tri, sizeof(LitVertex));
  // Back-facing (counter-clockwise on screen) triangle is culled by default.
  LitVertex back[3] = {{-6, -4, 0, 0, 0, -1}, {-1, -4, 0, 0, 0, -1}, {-6, -0.5f, 0, 0, 0, -1}};
  d8_DrawPrimitiveUP(dev, D8PT_TRIANGLELIST, 1, back, sizeof(LitVertex));
  // Both lights and then lighting itself go off, so that the remaining parts show their vertex
  // colours and textures directly.
  d8_LightEnable(dev, 0, 0);
  d8_LightEnable(dev, 1, 0);
  d8_SetRenderState(dev, D8RS_LIGHTING, 0);

  // Alpha-tested checker quad, upper middle.
  d8_SetTexture(dev, 0, checker);
  // Point sampling keeps the cell edges hard. With filtering, orange and transparent texels would
  // mix and the sampled cells would no longer have exact colours.
  d8_SetTextureStageState(dev, 0, D8TSS_MAGFILTER, D8TEXF_POINT);
  d8_SetTextureStageState(dev, 0, D8TSS_COLOROP, D8TOP_MODULATE);
  d8_SetTextureStageState(dev, 0, D8TSS_COLORARG2, D8TA_DIFFUSE);
  d8_SetTextureStageState(dev, 0, D8TSS_ALPHAOP, D8TOP_MODULATE);
  d8_SetTextureStageState(dev, 0, D8TSS_ALPHAARG2, D8TA_DIFFUSE);
  d8_SetRenderState(dev, D8RS_ALPHATESTENABLE, 1);
  d8_SetRenderState(dev, D8RS_ALPHAFUNC, D8CMP_GREATER);
  // With GREATER, alpha must be at least 192 to pass. Texture alpha times the vertex alpha of 255
  // is either 255 or 0 here, so the orange cells pass and the others leave the background
  // untouched.
  d8_SetRenderState(dev, D8RS_ALPHAREF, 191);
  // Strips list the corners top left, top right, bottom left, bottom right. That makes the first
  // triangle clockwise on screen, which the default culling keeps.
  TexVertex quad[4] = {{-0.5f, 4, 0, 0xFFFFFFFFu, 0, 0}, {3, 4, 0, 0xFFFFFFFFu, 1, 0},
                       {-0.5f, 0.5f, 0, 0xFFFFFFFFu, 0, 1}, {3, 0.5f, 0, 0xFFFFFFFFu, 1, 1}};
  d8_SetVertexShader(dev, TEX_FVF);
  d8_DrawPrimitiveUP(dev, D8PT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex));
  d8_SetRenderState(dev, D8RS_ALPHATESTENABLE, 0);

  // Blended green quad over the checker's right half.
  d8_SetTexture(dev, 0, nullptr);
  d8_SetRenderState(dev, D8RS_ALPHABLENDENABLE, 1);
  d8_SetRenderState(dev, D8RS_SRCBLEND, D8BLEND_SRCALPHA);
  d8_SetRenderState(dev, D8RS_DESTBLEND, D8BLEND_INVSRCALPHA);
  // The quad lies at z = -0.1, just in front of the checker, so it passes the depth test; with
  // depth writes off it leaves the stored depth as it was. Its alpha of 0x80 mixes about half
  // green with what is behind it.
  d8_SetRenderState(dev, D8RS_ZWRITEENABLE, 0);
  ColVertex blend[4] = {{1.5f, 3.5f, -0.1f, 0x8000FF00u}, {5.5f, 3.5f, -0.1f, 0x8000FF00u},
                        {1.5f, 1.0f, -0.1f, 0x8000FF00u}, {5.5f, 1.0f, -0.1f, 0x8000FF00u}};
  d8_SetVertexShader(dev, COL_FVF);
  d8_DrawPrimitiveUP(dev, D8PT_TRIANGLESTRIP, 2, blend, sizeof(ColVertex));
  d8_SetRenderState(dev, D8RS_ALPHABLENDENABLE, 0);
  d8_SetRenderState(dev, D8RS_ZWRITEENABLE, 1);

  // Fogged strip, bottom: linear range fog from 10 to 40 in grey-pink.
  d8_SetRenderState(dev, D8RS_FOGENABLE, 1);
  d8_SetRenderState(dev, D8RS_FOGCOLOR, 0xFFC08080u);
  d8_SetRenderState(dev, D8RS_FOGVERTEXMODE, D8FOG_LINEAR);
  // Range fog measures the distance from the eye instead of the depth. The near triangle's corner
  // (-6, -4, 0) is sqrt(36 + 16 + 100) = 12.3 away and keeps (40 - 12.3) / 30 = 0.92 of its
  // yellow. The far triangle at z = 60 is at least 70 away, past the fog end, and shows pure fog
  // colour.
  d8_SetRenderState(dev, D8RS_RANGEFOGENABLE, 1);
  d8_SetRenderState(dev, D8RS_FOGSTART, d8_F2DW(10.0f));
  d8_SetRenderState(dev, D8RS_FOGEND, d8_F2DW(40.0f));
  ColVertex near_tri[3] = {{-6, -1, 0, 0xFFFFFF00u}, {-3, -1, 0, 0xFFFFFF00u}, {-6, -4, 0, 0xFFFFFF00u}};
  ColVertex far_tri[3] = {{-2, -1, 60, 0xFFFFFF00u}, {6, -1, 60, 0xFFFFFF00u}, {-2, -9, 60, 0xFFFFFF00u}};
  d8_DrawPrimitiveUP(dev, D8PT_TRIANGLELIST, 1, near_tri, sizeof(ColVertex));
  d8_DrawPrimitiveUP(dev, D8PT_TRIANGLELIST, 1, far_tri, sizeof(ColVertex));

  // Pre-transformed quad, lower right: fog from the specular alpha, left
  // edge unfogged, right edge fully fogged.
  ScreenVertex sq[4] = {{96, 70, 0.5f, 1, 0xFF0000FFu, 0xFF000000u, 0, 0},
                        {124, 70, 0.5f, 1, 0xFF0000FFu, 0x00000000u, 1, 0},
                        {96, 92, 0.5f, 1, 0xFF0000FFu, 0xFF000000u, 0, 1},
                        {124, 92, 0.5f, 1, 0xFF0000FFu, 0x00000000u, 1, 1}};
  // Fog must still be enabled for this draw, and it is switched off right after so that the
  // sprites keep their own colours.
  d8_SetVertexShader(dev, SCREEN_FVF);
  d8_DrawPrimitiveUP(dev, D8PT_TRIANGLESTRIP, 2, sq, sizeof(ScreenVertex));
  d8_SetRenderState(dev, D8RS_FOGENABLE, 0);

  // Point sprites with the checker, middle row.
  d8_SetTexture(dev, 0, checker);
  // The vertices have no texture coordinates; with sprites enabled the device spreads the whole
  // texture over each 8-pixel point. The MODULATE stage set for the checker quad still applies, so
  // the three sprites are tinted by their vertex colours, and the alpha test reuses the same
  // function and reference.
  d8_SetRenderState(dev, D8RS_POINTSPRITEENABLE, 1);
  d8_SetRenderState(dev, D8RS_POINTSIZE, d8_F2DW(8.0f));
  d8_SetRenderState(dev, D8RS_ALPHATESTENABLE, 1);
  PointVertex pts[3] = {{1, -1.5f, 0, 0xFFFFFFFFu}, {2.5f, -1.5f, 0, 0xFF80FF80u}, {4, -1.5f, 0, 0xFF8080FFu}};
  d8_SetVertexShader(dev, COL_FVF);
  d8_DrawPrimitiveUP(dev, D8PT_POINTLIST, 3, pts, sizeof(PointVertex));
  d8_SetRenderState(dev, D8RS_ALPHATESTENABLE, 0);
  d8_SetRenderState(dev, D8RS_POINTSPRITEENABLE, 0);
  d8_SetTexture(dev, 0, nullptr);
  d8_EndScene(dev);
}

std::string GoldenPath(const char* name) { return std::string(D8_GOLDEN_DIR) + "/" + name; }

}  // namespace

// Checks the scene twice: first a few pixels whose colour follows from the states, then the whole
// image against the stored one. The first part still catches a wrong state when the golden image
// has just been rewritten.
TEST_F(D8DeviceFixture, SceneMatchesGolden) {
  d8_Texture* checker = MakeChecker(dev, D8FMT_A8R8G8B8);
  DrawScene(dev, checker);
  std::vector<uint32_t> px = Grab();
  // What the states must have done, independent of the golden image.
  EXPECT_EQ(At(px, 2, 2), 0x202040u);                           // background
  // On a 128 x 96 target this pixel is about (-5, 3.4) in the plane z = 0, near the top edge,
  // where the lamp still reaches. The sun alone would give twice as much green as red, so red
  // above green shows the lamp at work.
  uint32_t lit = At(px, 14, 14);                                  // lit triangle, near the lamp
  EXPECT_GT(Channel(lit, 2), Channel(lit, 1));                    // red from the point light
  // The pixel is about (-5, -3.3) in the world, inside the culled triangle but just outside the
  // yellow near triangle that covers the corner above it. Moving either triangle can make this
  // check test something else.
  EXPECT_EQ(At(px, 14, 80), 0x202040u);                           // culled back face
  EXPECT_LE(MaxDiff(At(px, 63, 51), 0xC08080u), 8);               // far triangle: all fog
  // Fog is interpolated across the 28-pixel quad, so neither sample is quite at its end value: the
  // centre of column 97 is 1.5 / 28 = 5 % fogged and that of column 123 is 98 %. The limits below
  // leave room for that.
  uint32_t sfog = At(px, 123, 80), sclear = At(px, 97, 80);
  EXPECT_GT(Channel(sclear, 0), 200);                             // specular alpha 1: blue
  EXPECT_LE(MaxDiff(sfog, 0xC08080u), 20);                        // specular alpha 0: fog
  EXPECT_LE(MaxDiff(At(px, 62, 12), 0xFF8000u), 4);               // opaque checker cell
  EXPECT_EQ(At(px, 62, 20), 0x202040u);                           // alpha-tested cell shows the background
  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  // An update run writes the file and then goes on to compare with it, so it also proves that the
  // saved image reads back as the picture just drawn.
  if (getenv("D8_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath("scene.png").c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
  }
  d8x_Image golden;
  ASSERT_EQ(d8x_ReadImageFile(GoldenPath("scene.png").c_str(), &golden), 1)
      << "missing golden; run with D8_UPDATE_GOLDEN=1";
  ASSERT_EQ(golden.width, (uint32_t)W);
  ASSERT_EQ(golden.height, (uint32_t)H);
  int bad = 0;
  // Up to 6 steps per channel are allowed for rounding, but not a single pixel may differ by more.
  // A shifted edge therefore fails even if it touches one pixel.
  for (int i = 0; i < W * H; i++)
    if (MaxDiff(golden.pixels[i], px[i]) > 6) bad++;
  d8x_FreeImage(&golden);
  EXPECT_EQ(bad, 0);
  d8_TexRelease(checker);
}

// Saves the same scene in both file formats and demands exact pixels, since neither format loses
// colour. The width, height and row order must survive as well, because the loop compares by plain
// index.
TEST_F(D8DeviceFixture, ScreenshotFilesHoldTheBackBuffer) {
  d8_Texture* checker = MakeChecker(dev, D8FMT_A8R8G8B8);
  DrawScene(dev, checker);
  std::vector<uint32_t> px = Grab();
  TempDir dir;
  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  for (int fmt : {D8XIFF_BMP, D8XIFF_PNG}) {
    std::string path = dir / (fmt == D8XIFF_BMP ? "shot.bmp" : "shot.png");
    ASSERT_EQ(d8x_SaveSurfaceToFile(path.c_str(), fmt, bb, nullptr, nullptr), D8_OK);
    d8x_Image img;
    ASSERT_EQ(d8x_ReadImageFile(path.c_str(), &img), 1) << path;
    ASSERT_EQ(img.width, (uint32_t)W);
    ASSERT_EQ(img.height, (uint32_t)H);
    // The images are expected to read back opaque, while the alpha in the grabbed pixels is not
    // under test, so it is forced to 255 before the comparison.
    for (int i = 0; i < W * H; i++) ASSERT_EQ(img.pixels[i], px[i] | 0xFF000000u) << path << " " << i;
    d8x_FreeImage(&img);
  }
  d8_TexRelease(checker);
}

// Fills a small texture with a single raw value per format, stretches it over the target and
// checks the middle pixel. As the texels are all equal, filtering cannot change the result, and
// any difference comes from how the format is unpacked.
TEST_F(D8DeviceFixture, TextureFormatsDrawTheirColours) {
  struct Row {
    int format;
    uint32_t texel;     // in the format
    uint32_t expect;    // drawn colour
  } rows[] = {
      {D8FMT_A8R8G8B8, 0xFF336699u, 0x336699},
      {D8FMT_X8R8G8B8, 0x00336699u, 0x336699},
      {D8FMT_R5G6B5, 0xF800, 0xFF0000},
      {D8FMT_A1R5G5B5, 0x83E0, 0x00FF00},
      {D8FMT_X1R5G5B5, 0x001F, 0x0000FF},
      {D8FMT_A4R4G4B4, 0xF8F0, 0x88FF00},
  };
  d8_SetRenderState(dev, D8RS_LIGHTING, 0);
  // Selecting the first argument takes the texture's colour alone, so the vertex colour has no
  // part in the result.
  d8_SetTextureStageState(dev, 0, D8TSS_COLOROP, D8TOP_SELECTARG1);
  for (const Row& r : rows) {
    d8_Texture* t = nullptr;
    ASSERT_EQ(d8_CreateTexture(dev, 2, 2, 1, 0, r.format, D8POOL_MANAGED, &t), D8_OK);
    d8_LockedRect lr;
    ASSERT_EQ(d8_TexLockRect(t, 0, &lr, nullptr, 0), D8_OK);
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 2; x++) {
        uint8_t* p = (uint8_t*)lr.pBits + y * lr.Pitch;
        if (r.format == D8FMT_A8R8G8B8 || r.format == D8FMT_X8R8G8B8) ((uint32_t*)p)[x] = r.texel;
        else ((uint16_t*)p)[x] = (uint16_t)r.texel;
      }
    ASSERT_EQ(d8_TexUnlockRect(t, 0), D8_OK);
    // Clearing to black between rows keeps the previous format's colour from passing for this
    // one's.
    d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET, 0, 1, 0);
    d8_SetTexture(dev, 0, t);
    ScreenVertex q[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {W, 0, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
                         {0, H, 0, 1, 0xFFFFFFFFu, 0, 0, 1}, {W, H, 0, 1, 0xFFFFFFFFu, 0, 1, 1}};
    d8_SetVertexShader(dev, SCREEN_FVF);
    ASSERT_EQ(d8_DrawPrimitiveUP(dev, D8PT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex)), D8_OK);
    std::vector<uint32_t> px = Grab();
    EXPECT_LE(MaxDiff(At(px, W / 2, H / 2), r.expect), 2) << r.format << std::hex << " got " << At(px, W / 2, H / 2);
    // The texture is unbound before its release so that the device does not keep it as the current
    // stage texture.
    d8_SetTexture(dev, 0, nullptr);
    d8_TexRelease(t);
  }
  // Formats the device does not offer are refused.
  d8_Texture* t = nullptr;
  EXPECT_EQ(d8_CreateTexture(dev, 2, 2, 1, 0, D8FMT_R8G8B8, D8POOL_MANAGED, &t), D8ERR_INVALIDCALL);
  EXPECT_EQ(d8_CreateTexture(dev, 0, 2, 1, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &t), D8ERR_INVALIDCALL);
}

// Walks one dynamic buffer through discard and no-overwrite locks with a draw after each, then
// checks that all the triangles are on screen. The buffer holds six vertices, two triangles, so
// the third one fits only because the discard starts the buffer afresh.
TEST_F(D8DeviceFixture, VertexBufferLockSemantics) {
  d8_VertexBuffer* vb = nullptr;
  const uint32_t size = 6 * sizeof(ScreenVertex);
  ASSERT_EQ(d8_CreateVertexBuffer(dev, size, D8USAGE_DYNAMIC | D8USAGE_WRITEONLY, SCREEN_FVF,
                                  D8POOL_DEFAULT, &vb), D8_OK);
  d8_SetRenderState(dev, D8RS_LIGHTING, 0);
  d8_SetRenderState(dev, D8RS_CULLMODE, D8CULL_NONE);
  d8_SetVertexShader(dev, SCREEN_FVF);
  d8_SetStreamSource(dev, 0, vb, sizeof(ScreenVertex));
  d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET, 0, 1, 0);
  // The three triangles start at x = 5, 45 and 85 and are 30 pixels wide, so they never overlap
  // and each draw has a pixel of its own to be judged by.
  auto tri = [](ScreenVertex* v, float x0, uint32_t c) {
    v[0] = {x0, 10, 0, 1, c, 0, 0, 0};
    v[1] = {x0 + 30, 10, 0, 1, c, 0, 0, 0};
    v[2] = {x0, 40, 0, 1, c, 0, 0, 0};
  };
  uint8_t* p = nullptr;
  // An offset and size of 0 lock the whole buffer.
  ASSERT_EQ(d8_VBLock(vb, 0, 0, &p, D8LOCK_DISCARD), D8_OK);
  tri((ScreenVertex*)p, 5, 0xFFFF0000u);
  // A second lock while locked, and a draw from a locked buffer, are refused.
  uint8_t* q = nullptr;
  EXPECT_EQ(d8_VBLock(vb, 0, 0, &q, 0), D8ERR_INVALIDCALL);
  EXPECT_EQ(d8_DrawPrimitive(dev, D8PT_TRIANGLELIST, 0, 1), D8ERR_INVALIDCALL);
  ASSERT_EQ(d8_VBUnlock(vb), D8_OK);
  ASSERT_EQ(d8_DrawPrimitive(dev, D8PT_TRIANGLELIST, 0, 1), D8_OK);
  // Discard: fresh contents; the draw made before keeps its triangle.
  ASSERT_EQ(d8_VBLock(vb, 0, 0, &p, D8LOCK_DISCARD), D8_OK);
  // This device hands out zeroed memory after a discard, so the red vertex written before must not
  // be visible here.
  EXPECT_EQ(((ScreenVertex*)p)[0].c, 0u);
  tri((ScreenVertex*)p, 45, 0xFF00FF00u);
  ASSERT_EQ(d8_VBUnlock(vb), D8_OK);
  ASSERT_EQ(d8_DrawPrimitive(dev, D8PT_TRIANGLELIST, 0, 1), D8_OK);
  // No-overwrite appends behind what earlier draws use and keeps it.
  ASSERT_EQ(d8_VBLock(vb, 3 * sizeof(ScreenVertex), 3 * sizeof(ScreenVertex), &p, D8LOCK_NOOVERWRITE), D8_OK);
  tri((ScreenVertex*)p, 85, 0xFF0000FFu);
  ASSERT_EQ(d8_VBUnlock(vb), D8_OK);
  ASSERT_EQ(d8_DrawPrimitive(dev, D8PT_TRIANGLELIST, 3, 1), D8_OK);
  ASSERT_EQ(d8_DrawPrimitive(dev, D8PT_TRIANGLELIST, 0, 1), D8_OK);   // the green one still there
  std::vector<uint32_t> px = Grab();
  EXPECT_EQ(At(px, 10, 15), 0xFF0000u);
  EXPECT_EQ(At(px, 50, 15), 0x00FF00u);
  EXPECT_EQ(At(px, 90, 15), 0x0000FFu);
  // Ranges and flags that are refused.
  EXPECT_EQ(d8_VBLock(vb, size, 1, &p, 0), D8ERR_INVALIDCALL);
  EXPECT_EQ(d8_VBLock(vb, size + 1, 0, &p, 0), D8ERR_INVALIDCALL);
  EXPECT_EQ(d8_VBLock(vb, 0, 0, &p, D8LOCK_DISCARD | D8LOCK_NOOVERWRITE), D8ERR_INVALIDCALL);
  // A triangle starting at vertex 4 needs vertices 4, 5 and 6, but the last one is 5.
  EXPECT_EQ(d8_DrawPrimitive(dev, D8PT_TRIANGLELIST, 4, 1), D8ERR_INVALIDCALL);   // past the end
  d8_VertexBuffer* fixed = nullptr;
  // A buffer created without the dynamic usage accepts plain locks and refuses both the discard
  // and the no-overwrite flag.
  ASSERT_EQ(d8_CreateVertexBuffer(dev, size, D8USAGE_WRITEONLY, SCREEN_FVF, D8POOL_MANAGED, &fixed), D8_OK);
  EXPECT_EQ(d8_VBLock(fixed, 0, 0, &p, D8LOCK_DISCARD), D8ERR_INVALIDCALL);
  EXPECT_EQ(d8_VBLock(fixed, 0, 0, &p, D8LOCK_NOOVERWRITE), D8ERR_INVALIDCALL);
  ASSERT_EQ(d8_VBLock(fixed, 0, 0, &p, 0), D8_OK);
  EXPECT_EQ(d8_VBUnlock(fixed), D8_OK);
  // An unlock needs a matching lock, so the second one in a row is an error.
  EXPECT_EQ(d8_VBUnlock(fixed), D8ERR_INVALIDCALL);
  d8_VBRelease(fixed);
  d8_VBRelease(vb);
}

// Draws a square from two indexed triangles, then damages one index to show that a draw is checked
// against the vertices before anything is read.
TEST_F(D8DeviceFixture, IndexedDrawChecksIndices) {
  d8_VertexBuffer* vb = nullptr;
  d8_IndexBuffer* ib = nullptr;
  ASSERT_EQ(d8_CreateVertexBuffer(dev, 4 * sizeof(ScreenVertex), 0, SCREEN_FVF, D8POOL_MANAGED, &vb), D8_OK);
  ASSERT_EQ(d8_CreateIndexBuffer(dev, 6 * 2, 0, D8FMT_INDEX16, D8POOL_MANAGED, &ib), D8_OK);
  uint8_t* p;
  ASSERT_EQ(d8_VBLock(vb, 0, 0, &p, 0), D8_OK);
  ScreenVertex* v = (ScreenVertex*)p;
  v[0] = {20, 20, 0, 1, 0xFFFFFFFFu, 0, 0, 0};
  v[1] = {60, 20, 0, 1, 0xFFFFFFFFu, 0, 0, 0};
  v[2] = {20, 60, 0, 1, 0xFFFFFFFFu, 0, 0, 0};
  v[3] = {60, 60, 0, 1, 0xFFFFFFFFu, 0, 0, 0};
  d8_VBUnlock(vb);
  uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
  ASSERT_EQ(d8_IBLock(ib, 0, 0, &p, 0), D8_OK);
  memcpy(p, idx, sizeof idx);
  d8_IBUnlock(ib);
  d8_SetRenderState(dev, D8RS_LIGHTING, 0);
  d8_SetVertexShader(dev, SCREEN_FVF);
  d8_SetStreamSource(dev, 0, vb, sizeof(ScreenVertex));
  d8_SetIndices(dev, ib, 0);
  d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET, 0, 1, 0);
  ASSERT_EQ(d8_DrawIndexedPrimitive(dev, D8PT_TRIANGLELIST, 0, 4, 0, 2), D8_OK);
  std::vector<uint32_t> px = Grab();
  // The pixel lies below the diagonal, so it is covered by the second triangle (1, 3, 2) and shows
  // that the later indices were used too.
  EXPECT_EQ(At(px, 55, 55), 0xFFFFFFu);
  // An index beyond the vertex buffer is refused rather than read.
  ASSERT_EQ(d8_IBLock(ib, 10, 2, &p, 0), D8_OK);
  uint16_t far = 900;
  memcpy(p, &far, 2);
  d8_IBUnlock(ib);
  EXPECT_EQ(d8_DrawIndexedPrimitive(dev, D8PT_TRIANGLELIST, 0, 4, 0, 2), D8ERR_INVALIDCALL);
  // Drawing one triangle reads indices 0 to 2, so the bad one further on must not cause a refusal.
  EXPECT_EQ(d8_DrawIndexedPrimitive(dev, D8PT_TRIANGLELIST, 0, 4, 0, 1), D8_OK);   // the good triangle
  // Starting at index 3, two triangles need indices 3 to 8, and the buffer ends at 5.
  EXPECT_EQ(d8_DrawIndexedPrimitive(dev, D8PT_TRIANGLELIST, 0, 4, 3, 2), D8ERR_INVALIDCALL);
  // The draw declares four vertices, so index 7 is out of range for it.
  uint16_t bad_up[3] = {0, 1, 7};
  EXPECT_EQ(d8_DrawIndexedPrimitiveUP(dev, D8PT_TRIANGLELIST, 0, 4, 1, bad_up, D8FMT_INDEX16, v, sizeof(ScreenVertex)),
            D8ERR_INVALIDCALL);
  d8_IBRelease(ib);
  d8_VBRelease(vb);
}

// Loads a bitmap from memory, turning opaque black into transparent texels, and checks the choice
// of format, scaling with mip levels and the failure path.
TEST_F(D8DeviceFixture, BmpTextureWithColourKey) {
  // 2 x 2, 24-bit, bottom-up: top row black, white; bottom row red, black.
  const uint8_t bmp[] = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
      0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 255, 0, 0, 0, 0, 0,                 // bottom row: red, black, padding
      0, 0, 0, 255, 255, 255, 0, 0};            // top row: black, white, padding
  // Width and height 0 take the size from the image, and the unknown format leaves the choice to
  // the loader.
  d8x_ImageInfo info;
  d8_Texture* t = nullptr;
  ASSERT_EQ(d8x_CreateTextureFromFileInMemoryEx(dev, bmp, sizeof bmp, 0, 0, 1, 0, D8FMT_UNKNOWN,
                                                D8POOL_MANAGED, 0, 0, 0xFF000000u, &info, &t), D8_OK)
      << err_LastMessage();
  EXPECT_EQ(info.Width, 2u);
  d8_SurfaceDesc d;
  d8_TexGetLevelDesc(t, 0, &d);
  EXPECT_EQ(d.Format, D8FMT_A8R8G8B8);   // a colour key needs alpha
  d8_Surface* s;
  d8_TexGetSurfaceLevel(t, 0, &s);
  uint32_t px[4];
  ASSERT_EQ(d8_SurfaceReadPixels(s, px, 2, 2), D8_OK);
  // Pixels come back with the top row first although the bitmap stores the bottom row first. The
  // two black texels equal the key 0xFF000000 and become fully zero, while white and red keep
  // their alpha of 255.
  EXPECT_EQ(px[0], 0x00000000u);
  EXPECT_EQ(px[1], 0xFFFFFFFFu);
  EXPECT_EQ(px[2], 0xFFFF0000u);
  EXPECT_EQ(px[3], 0x00000000u);
  d8_TexRelease(t);
  // Scaled to a requested size, with a full mip chain, in 16-bit.
  ASSERT_EQ(d8x_CreateTextureFromFileInMemoryEx(dev, bmp, sizeof bmp, 4, 4, 0, 0, D8FMT_A1R5G5B5,
                                                D8POOL_MANAGED, 0, 0, 0xFF000000u, nullptr, &t), D8_OK);
  // A level count of 0 in the call asks for the full chain, which for 4 x 4 means 4, 2 and 1:
  // three levels.
  EXPECT_EQ(d8_TexGetLevelCount(t), 3u);
  d8_TexGetLevelDesc(t, 0, &d);
  EXPECT_EQ(d.Width, 4u);
  d8_TexRelease(t);
  // Broken data gives an error and no texture.
  EXPECT_EQ(d8x_CreateTextureFromFileInMemoryEx(dev, bmp, 40, 0, 0, 1, 0, D8FMT_UNKNOWN, D8POOL_MANAGED, 0,
                                                0, 0, nullptr, &t), D8ERR_INVALIDCALL);
  // Before the call t still held the pointer of the texture released above, so null here shows
  // that a failed load clears its output.
  EXPECT_EQ(t, nullptr);
  EXPECT_NE(strstr(err_LastMessage(), "d8x_CreateTextureFromFileInMemoryEx(): "), nullptr);
}

// Fills a texture by rendering into it, then draws it over the back buffer. The current target
// must be fetched before the switch, as it is needed to switch back, and the texture must stop
// being the target before it is sampled.
TEST_F(D8DeviceFixture, RenderTargetTexture) {
  d8_Texture* rt = nullptr;
  ASSERT_EQ(d8_CreateTexture(dev, 32, 32, 1, D8USAGE_RENDERTARGET, D8FMT_X8R8G8B8, D8POOL_DEFAULT, &rt), D8_OK);
  d8_LockedRect lr;
  // A texture made for rendering refuses to be locked.
  EXPECT_EQ(d8_TexLockRect(rt, 0, &lr, nullptr, 0), D8ERR_INVALIDCALL);
  d8_Surface* s = nullptr;
  d8_Surface* back = nullptr;
  d8_TexGetSurfaceLevel(rt, 0, &s);
  d8_GetRenderTarget(dev, &back);
  ASSERT_EQ(d8_SetRenderTarget(dev, s, nullptr), D8_OK);
  d8_Viewport vp;
  d8_GetViewport(dev, &vp);
  // Setting a target resets the viewport to that surface's full size; with the old viewport the
  // clear would not match the 32 x 32 texture.
  EXPECT_EQ(vp.Width, 32u);
  d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0xFFFF00FFu, 1, 0);
  ASSERT_EQ(d8_SetRenderTarget(dev, back, nullptr), D8_OK);
  // The back buffer is cleared to black, so magenta in the middle of it can only have come through
  // the texture.
  d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET, 0, 1, 0);
  d8_SetRenderState(dev, D8RS_LIGHTING, 0);
  d8_SetTexture(dev, 0, rt);
  ScreenVertex q[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {W, 0, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
                       {0, H, 0, 1, 0xFFFFFFFFu, 0, 0, 1}, {W, H, 0, 1, 0xFFFFFFFFu, 0, 1, 1}};
  d8_SetVertexShader(dev, SCREEN_FVF);
  ASSERT_EQ(d8_DrawPrimitiveUP(dev, D8PT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex)), D8_OK);
  std::vector<uint32_t> px = Grab();
  EXPECT_EQ(At(px, 64, 48), 0xFF00FFu);
  d8_TexRelease(rt);
}

// ------------------------------------------------- the dd_ and d3d_ layers

class DdDevice : public D8Fixture {
 protected:
  void SetUp() override {
    D8Fixture::SetUp();
    setenv("ORVEK_CONFIG_DIR", cfg.path.c_str(), 1);
    dd_WantedWidth = 640;
    dd_WantedHeight = 480;
    ASSERT_GE(dd_EnumAdapters(640, 480, 1), 1);
    ASSERT_EQ(dd_CreateDevice(nullptr, nullptr, 1, 0), 1) << err_LastMessage();
  }
  void TearDown() override {
    dd_Shutdown();
    unsetenv("ORVEK_CONFIG_DIR");
    D8Fixture::TearDown();
  }
  TempDir cfg;
};

// Checks the mode that was picked, the packing of colours for that mode's format and the settings
// read back from the configuration, then resets the device and presents once to show it still
// works.
TEST_F(DdDevice, CreatesTheNearestModeAndKeepsTheChoice) {
  EXPECT_EQ(dd_DisplayMode.Width, 640u);
  EXPECT_EQ(dd_DisplayMode.Height, 480u);
  EXPECT_EQ(dd_TestDevice(), D8_OK);
  EXPECT_GE(dd_Caps.MaxActiveLights, 8u);
  EXPECT_EQ(dd_MakeColor(255, 128, 0), dd_PackColor(dd_DisplayMode.BackFormat, 255, 128, 0));
  int a;
  dd_ModeInfo m;
  EXPECT_EQ(dd_ReadModeSettings(&a, &m), 1);
  EXPECT_EQ(m.Width, 640u);
  EXPECT_EQ(dd_Reset(), 1);
  dd_Present();
}

// Checks the limits of the line batch: calls outside a batch are reported, the 33rd line is
// refused, and a Begin inside an open batch is reported as well. The count is in vertices, two per
// line, so 32 lines give 64, and it is -1 while no batch is open.
TEST_F(DdDevice, DebugLinesBatchHoldsThirtyTwo) {
  dd_EndLines();
  EXPECT_STREQ(err_LastMessage(), "dd_EndLines called w/o dd_BeginLines!");
  dd_Line(0, 0, 1, 1, 0);
  EXPECT_STREQ(err_LastMessage(), "dd_Line called w/o dd_BeginLines!");
  d8_Clear(dd_Device, 0, nullptr, D8CLEAR_TARGET, 0, 1, 0);
  dd_BeginLines();
  // Lines are horizontal and 4 rows apart, at rows 2, 6 and so on up to 126, so each row can be
  // tested alone and the refused 33rd would have been at row 130.
  for (int i = 0; i < 32; i++) dd_Line(10, 2 + 4 * i, 200, 2 + 4 * i, 0xFFFFFFFFu);
  EXPECT_EQ(dd_LineCount(), 64);
  // The last message is emptied first, so that the text checked next must come from the refused
  // line.
  err_Message("");
  dd_Line(10, 2 + 4 * 32, 200, 2 + 4 * 32, 0xFFFFFFFFu);
  EXPECT_STREQ(err_LastMessage(), "Too many lines in dd_Line(): Increase dd_MAX_LINES in d8_vesa!");
  EXPECT_EQ(dd_LineCount(), 64);
  dd_BeginLines();
  EXPECT_STREQ(err_LastMessage(), "Missing dd_EndLines!");
  for (int i = 0; i < 32; i++) dd_Line(10, 2 + 4 * i, 200, 2 + 4 * i, 0xFFFFFFFFu);
  dd_EndLines();
  EXPECT_EQ(dd_LineCount(), -1);
  d8_Surface* bb;
  d8_GetBackBuffer(dd_Device, 0, &bb);
  std::vector<uint32_t> px(640 * 480);
  ASSERT_EQ(d8_SurfaceReadPixels(bb, px.data(), 640, 480), D8_OK);
  EXPECT_EQ(px[2 * 640 + 50] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[(2 + 4 * 31) * 640 + 50] & 0xFFFFFF, 0xFFFFFFu);   // the 32nd line
  EXPECT_EQ(px[(2 + 4 * 32) * 640 + 50] & 0xFFFFFF, 0u);          // the 33rd was refused
  // Debug text draws lit pixels near its origin.
  dd_DrawDebugText(300, 300, "FPS 60", 255, 255, 0);
  ASSERT_EQ(d8_SurfaceReadPixels(bb, px.data(), 640, 480), D8_OK);
  // Counts pixels of the exact text colour in a box 40 wide and 8 high at the text's origin.
  // Asking for more than 20 leaves the shape of the letters open.
  int lit = 0;
  for (int y = 300; y < 308; y++)
    for (int x = 300; x < 340; x++) lit += (px[y * 640 + x] & 0xFFFFFF) == 0xFFFF00u;
  EXPECT_GT(lit, 20);
}

// Follows d3d_SetBlendState through its combinations by reading the device states back. The calls
// build on each other: since the function skips states it believes unchanged, each check also
// shows that it noticed the change from the call before.
TEST_F(DdDevice, BlendStateSetsOnlyWhatChanged) {
  uint32_t opts[2] = {7, 3};
  d3d_SetDefaultStates(opts);
  EXPECT_EQ(d3d_EngineOptions[0], 7u);
  uint32_t v;
  d8_GetTextureStageState(dd_Device, 0, D8TSS_MINFILTER, &v);
  EXPECT_EQ(v, (uint32_t)D8TEXF_ANISOTROPIC);
  d3d_BeginScene(1, 0xFF808080u, 1);
  d3d_SetBlendState(255, 0, 0x112233, 0, 0);
  d8_Stats a, b;
  // The counters are taken around a call with exactly the same arguments, which must not reach the
  // device with a single render, material or stage state.
  d8_GetStats(dd_Device, &a);
  d3d_SetBlendState(255, 0, 0x112233, 0, 0);
  d8_GetStats(dd_Device, &b);
  EXPECT_EQ(b.render_state_sets, a.render_state_sets);
  EXPECT_EQ(b.material_sets, a.material_sets);
  EXPECT_EQ(b.texture_stage_sets, a.texture_stage_sets);
  // Normal blending, then additive: one/one and no fog; then normal again.
  d3d_SetBlendState(128, 0, 0, 0, 0);
  d8_GetRenderState(dd_Device, D8RS_SRCBLEND, &v);
  EXPECT_EQ(v, (uint32_t)D8BLEND_SRCALPHA);
  d8_GetRenderState(dd_Device, D8RS_ZWRITEENABLE, &v);
  // An alpha below 255 selects blending and turns depth writes off, so blended surfaces do not
  // hide what is drawn after them.
  EXPECT_EQ(v, 0u);
  d3d_SetBlendState(255, D3D_BLEND_ADDITIVE, 0, 0, 0);
  d8_GetRenderState(dd_Device, D8RS_SRCBLEND, &v);
  EXPECT_EQ(v, (uint32_t)D8BLEND_ONE);
  d8_GetRenderState(dd_Device, D8RS_DESTBLEND, &v);
  EXPECT_EQ(v, (uint32_t)D8BLEND_ONE);
  d8_GetRenderState(dd_Device, D8RS_FOGENABLE, &v);
  EXPECT_EQ(v, 0u);
  d3d_SetBlendState(100, 0, 0, 0, 0);
  d8_GetRenderState(dd_Device, D8RS_DESTBLEND, &v);
  EXPECT_EQ(v, (uint32_t)D8BLEND_INVSRCALPHA);
  d8_GetRenderState(dd_Device, D8RS_FOGENABLE, &v);
  // The additive call switched the fog off, so fog has to be switched back on here, not merely
  // left alone.
  EXPECT_EQ(v, 1u);
  // Alpha test: reference 0 while blending, 191 for opaque cut-outs.
  d3d_SetBlendState(100, 0, 0, 1, 1);
  d8_GetRenderState(dd_Device, D8RS_ALPHAREF, &v);
  EXPECT_EQ(v, 0u);
  d8_GetRenderState(dd_Device, D8RS_CULLMODE, &v);
  // The last argument selects drawing both sides; the next call passes 0 and must bring the
  // culling back.
  EXPECT_EQ(v, (uint32_t)D8CULL_NONE);
  d3d_SetBlendState(255, D3D_BLEND_REFLECTION, 0, 1, 0);
  d8_GetRenderState(dd_Device, D8RS_ALPHAREF, &v);
  EXPECT_EQ(v, 191u);
  d8_GetRenderState(dd_Device, D8RS_ZWRITEENABLE, &v);
  EXPECT_EQ(v, 1u);
  d8_GetRenderState(dd_Device, D8RS_CULLMODE, &v);
  EXPECT_EQ(v, (uint32_t)D8CULL_CCW);
  // The reflection mode takes its texture coordinates from the reflection vector in camera space
  // instead of from the vertex.
  d8_GetTextureStageState(dd_Device, 0, D8TSS_TEXCOORDINDEX, &v);
  EXPECT_EQ(v, (uint32_t)D8TSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  d3d_EndScene();
}

// The aspect passed is 1.25 while 320 / 240 is 1.33, so the matrix comparison also shows that the
// projection uses the given aspect and does not derive one from the viewport.
TEST_F(DdDevice, ProjectionSetsViewportAndMatrixOnChange) {
  d3d_SetProjection(1.0f, 1.25f, 320, 240, 10, 20, 4, 12000);
  d8_Viewport vp;
  d8_GetViewport(dd_Device, &vp);
  EXPECT_EQ(vp.X, 10u);
  EXPECT_EQ(vp.Width, 320u);
  d8_Matrix m, want;
  d8_GetTransform(dd_Device, D8TS_PROJECTION, &m);
  d8x_MatrixPerspectiveFovLH(&want, 1.0f, 1.25f, 4, 12000);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(m.m[i][j], want.m[i][j]);
}

namespace {

struct LitColVertex {
  float x, y, z, nx, ny, nz;
  uint32_t c;
};

uint32_t Pack(const float rgb[3]) {
  uint32_t out = 0;
  for (int i = 0; i < 3; i++) {
    float v = std::min(1.0f, std::max(0.0f, rgb[i]));
    out = out << 8 | (uint32_t)std::lround(v * 255.0f);
  }
  return out;
}

}  // namespace

// A square facing the camera, every corner at the same distance from the
// lights, so each pixel shows the colour the lighting sum gives a vertex:
// emissive + ambient x (global + sum of att x light ambient)
// + diffuse x sum of att x (N.L) x light diffuse.
TEST_F(D8DeviceFixture, LightingFollowsTheFixedFunctionSum) {
  const float g[3] = {16 / 255.0f, 32 / 255.0f, 48 / 255.0f};   // global ambient 0x102030
  const float md[3] = {1.0f, 0.5f, 0.25f}, ma[3] = {1.0f, 1.0f, 0.5f}, me[3] = {0.1f, 0.0f, 0.05f};
  const float vc[3] = {0.8f, 0.4f, 0.2f};                      // vertex colour 0xCC6633
  const float ld[3] = {0.5f, 0.25f, 1.0f}, la[3] = {0.2f, 0.1f, 0.0f};
  // Corners (+-1, +-1) at camera depth 10; the point and spot lights sit on
  // the axis at depth 5.
  const float dist = std::sqrt(27.0f), nl_near = 5.0f / dist;
  // The spot points along the axis, so the cosine of the angle to a corner is again 5 / dist.
  // Theta and Phi are full cone angles, 0.2 and 0.8, hence the cosines of their halves. The
  // corner's share is (0.962 - 0.921) / (0.995 - 0.921) = 0.557, and a falloff of 1 leaves it
  // unchanged.
  const float rho = 5.0f / dist, ct = std::cos(0.1f), cp = std::cos(0.4f);
  const float spot = (rho - cp) / (ct - cp);
  // One row per lighting variant. att and nl are worked out by hand and must agree with the light
  // set up in the loop: the point light's 1 / (0.2 x dist) follows from Attenuation1, and a range
  // of 5 is just short of the 5.196 to the corners, so that light gives nothing, not even its
  // ambient part.
  struct Case {
    const char* what;
    int type;                 // 0: no light
    uint32_t range_or_0;      // point and spot: range
    int diffuse_src, ambient_src, emissive_src;
    float att, nl;            // of the one light at the corners
    int fog;
  } cases[] = {
      {"directional, colours from the material", D8LIGHT_DIRECTIONAL, 0, D8MCS_MATERIAL, D8MCS_MATERIAL,
       D8MCS_MATERIAL, 1.0f, 1.0f, 0},
      {"directional, diffuse from the vertex", D8LIGHT_DIRECTIONAL, 0, D8MCS_COLOR1, D8MCS_MATERIAL,
       D8MCS_MATERIAL, 1.0f, 1.0f, 0},
      {"directional, ambient and emissive from the vertex", D8LIGHT_DIRECTIONAL, 0, D8MCS_MATERIAL,
       D8MCS_COLOR1, D8MCS_COLOR1, 1.0f, 1.0f, 0},
      {"point light, attenuated", D8LIGHT_POINT, 100, D8MCS_MATERIAL, D8MCS_MATERIAL, D8MCS_MATERIAL,
       1.0f / (0.2f * dist), nl_near, 0},
      {"point light out of range", D8LIGHT_POINT, 5, D8MCS_MATERIAL, D8MCS_MATERIAL, D8MCS_MATERIAL, 0.0f,
       0.0f, 0},
      {"spot light between its cones", D8LIGHT_SPOT, 100, D8MCS_COLOR1, D8MCS_MATERIAL, D8MCS_MATERIAL,
       spot, nl_near, 0},
      {"unlit with fog by pixel depth", 0, 0, 0, 0, 0, 0, 0, 1},
  };
  SetCamera(dev);
  d8_SetVertexShader(dev, D8FVF_XYZ | D8FVF_NORMAL | D8FVF_DIFFUSE);
  d8_Material mat = {};
  mat.Diffuse = {md[0], md[1], md[2], 1.0f};
  mat.Ambient = {ma[0], ma[1], ma[2], 1.0f};
  mat.Emissive = {me[0], me[1], me[2], 0.0f};
  d8_SetMaterial(dev, &mat);
  d8_SetRenderState(dev, D8RS_AMBIENT, 0xFF102030u);
  d8_SetRenderState(dev, D8RS_COLORVERTEX, 1);
  d8_SetRenderState(dev, D8RS_CULLMODE, D8CULL_NONE);
  const uint32_t c = 0xFFCC6633u;
  LitColVertex quad[4] = {{-1, 1, 0, 0, 0, -1, c}, {1, 1, 0, 0, 0, -1, c}, {-1, -1, 0, 0, 0, -1, c},
                          {1, -1, 0, 0, 0, -1, c}};
  for (const Case& k : cases) {
    d8_Light l = {};
    // The unlit row has no light type, so a directional one stands in to keep the light valid;
    // lighting is off for that row and it has no effect.
    l.Type = k.type ? k.type : D8LIGHT_DIRECTIONAL;
    l.Diffuse = {ld[0], ld[1], ld[2], 1.0f};
    l.Ambient = {la[0], la[1], la[2], 1.0f};
    l.Direction = {0, 0, 1};
    l.Position = {0, 0, -5};
    l.Range = (float)k.range_or_0;
    l.Attenuation0 = k.type == D8LIGHT_SPOT ? 1.0f : 0.0f;
    l.Attenuation1 = k.type == D8LIGHT_POINT ? 0.2f : 0.0f;
    l.Theta = 0.2f;
    l.Phi = 0.8f;
    l.Falloff = 1.0f;
    d8_SetLight(dev, 0, &l);
    d8_LightEnable(dev, 0, 1);
    d8_SetRenderState(dev, D8RS_LIGHTING, k.type != 0);
    d8_SetRenderState(dev, D8RS_DIFFUSEMATERIALSOURCE, (uint32_t)k.diffuse_src);
    d8_SetRenderState(dev, D8RS_AMBIENTMATERIALSOURCE, (uint32_t)k.ambient_src);
    d8_SetRenderState(dev, D8RS_EMISSIVEMATERIALSOURCE, (uint32_t)k.emissive_src);
    d8_SetRenderState(dev, D8RS_FOGENABLE, (uint32_t)k.fog);
    d8_SetRenderState(dev, D8RS_FOGTABLEMODE, k.fog ? D8FOG_LINEAR : D8FOG_NONE);
    d8_SetRenderState(dev, D8RS_FOGCOLOR, 0xFF0000FFu);
    d8_SetRenderState(dev, D8RS_FOGSTART, d8_F2DW(5.0f));
    d8_SetRenderState(dev, D8RS_FOGEND, d8_F2DW(15.0f));
    float want[3];
    for (int i = 0; i < 3; i++) {
      const float* d = k.diffuse_src == D8MCS_COLOR1 ? vc : md;
      const float* a = k.ambient_src == D8MCS_COLOR1 ? vc : ma;
      const float* e = k.emissive_src == D8MCS_COLOR1 ? vc : me;
      // For the first row, red is 0.1 + 1 x (16 / 255 + 0.2) + 1 x 1 x 1 x 0.5 = 0.863, or 220 of
      // 255. The material, ambient and light colours differ per channel, so swapped sources or
      // channels show up.
      want[i] = e[i] + a[i] * (g[i] + k.att * la[i]) + d[i] * k.att * k.nl * ld[i];
      // Linear fog at depth 10 between 5 and 15: half the fog colour (blue).
      if (k.fog) want[i] = 0.5f * vc[i] + 0.5f * (i == 2 ? 1.0f : 0.0f);
    }
    d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0, 1, 0);
    ASSERT_EQ(d8_DrawPrimitiveUP(dev, D8PT_TRIANGLESTRIP, 2, quad, sizeof(LitColVertex)), D8_OK) << k.what;
    std::vector<uint32_t> px = Grab();
    uint32_t got = At(px, W / 2, H / 2);
    EXPECT_LE(MaxDiff(got, Pack(want)), 2) << k.what << std::hex << ": got " << got << " want " << Pack(want);
  }
  d8_SetRenderState(dev, D8RS_FOGENABLE, 0);
}

// Fog at camera depth 10 of a white square, fog colour blue: the share of
// the square is the fog function of that depth, for each function, by
// pixel (table mode) and by vertex.
TEST_F(D8DeviceFixture, FogFunctionsGiveTheirShareAtAKnownDepth) {
  struct Case {
    const char* what;
    uint32_t table_mode, vertex_mode;
    // The densities are chosen for depth 10: exp gives e^-(0.05 x 10) = 0.61, and exp2 squares the
    // product first, e^-(0.5²) = 0.78. By vertex, 0.08 x 10 = 0.8 squared is 0.64, so the share is
    // 0.53.
    float density;
    float share;   // of the square's own colour
  } cases[] = {
      {"linear by pixel", D8FOG_LINEAR, D8FOG_NONE, 0.0f, 0.5f},
      {"exp by pixel", D8FOG_EXP, D8FOG_NONE, 0.05f, std::exp(-0.5f)},
      {"exp2 by pixel", D8FOG_EXP2, D8FOG_NONE, 0.05f, std::exp(-0.25f)},
      {"linear by vertex", D8FOG_NONE, D8FOG_LINEAR, 0.0f, 0.5f},
      {"exp by vertex", D8FOG_NONE, D8FOG_EXP, 0.1f, std::exp(-1.0f)},
      {"exp2 by vertex", D8FOG_NONE, D8FOG_EXP2, 0.08f, std::exp(-0.64f)},
  };
  SetCamera(dev);
  d8_SetVertexShader(dev, COL_FVF);
  d8_SetRenderState(dev, D8RS_LIGHTING, 0);
  d8_SetRenderState(dev, D8RS_CULLMODE, D8CULL_NONE);
  // With range fog the corners would count as sqrt(102) = 10.1 away, and the vertex results would
  // no longer be those for depth 10.
  d8_SetRenderState(dev, D8RS_RANGEFOGENABLE, 0);
  const uint32_t c = 0xFFFFFFFFu;
  ColVertex quad[4] = {{-1, 1, 0, c}, {1, 1, 0, c}, {-1, -1, 0, c}, {1, -1, 0, c}};
  for (const Case& k : cases) {
    d8_SetRenderState(dev, D8RS_FOGENABLE, 1);
    d8_SetRenderState(dev, D8RS_FOGTABLEMODE, k.table_mode);
    d8_SetRenderState(dev, D8RS_FOGVERTEXMODE, k.vertex_mode);
    d8_SetRenderState(dev, D8RS_FOGCOLOR, 0xFF0000FFu);
    d8_SetRenderState(dev, D8RS_FOGSTART, d8_F2DW(5.0f));
    d8_SetRenderState(dev, D8RS_FOGEND, d8_F2DW(15.0f));
    d8_SetRenderState(dev, D8RS_FOGDENSITY, d8_F2DW(k.density));
    d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0, 1, 0);
    ASSERT_EQ(d8_DrawPrimitiveUP(dev, D8PT_TRIANGLESTRIP, 2, quad, sizeof(ColVertex)), D8_OK) << k.what;
    // White times the share plus blue times the rest leaves blue at full, so the share shows in
    // red and green alone.
    float want[3] = {k.share, k.share, 1.0f};
    uint32_t got = At(Grab(), W / 2, H / 2);
    EXPECT_LE(MaxDiff(got, Pack(want)), 2) << k.what << std::hex << ": got " << got << " want " << Pack(want);
  }
  d8_SetRenderState(dev, D8RS_FOGENABLE, 0);
  d8_SetRenderState(dev, D8RS_FOGTABLEMODE, D8FOG_NONE);
  d8_SetRenderState(dev, D8RS_FOGVERTEXMODE, D8FOG_LINEAR);
}

// Points whose vertices carry their own size draw at that size, whatever
// the point size state says; the device announces it in its caps.
TEST_F(D8DeviceFixture, PointsTakeTheirSizeFromTheVertex) {
  d8_Caps caps;
  ASSERT_EQ(d8_GetDeviceCaps(dev->d3d, 0, D8DEVTYPE_HAL, &caps), D8_OK);
  EXPECT_TRUE(caps.FVFCaps & D8FVFCAPS_PSIZE);
  // The size sits between rhw and the colour, where the vertex format expects it.
  struct SizedPoint {
    float x, y, z, rhw, size;
    uint32_t c;
  };
  SizedPoint pts[2] = {{32, 48, 0.5f, 1, 4.0f, 0xFFFF0000u}, {96, 48, 0.5f, 1, 12.0f, 0xFF00FF00u}};
  d8_SetRenderState(dev, D8RS_LIGHTING, 0);
  // The state asks for 1 pixel, so any larger point must have taken its size from the vertex, and
  // the limits of 1 and 64 are wide enough not to clamp 4 or 12.
  d8_SetRenderState(dev, D8RS_POINTSIZE, d8_F2DW(1.0f));
  d8_SetRenderState(dev, D8RS_POINTSIZE_MIN, d8_F2DW(1.0f));
  d8_SetRenderState(dev, D8RS_POINTSIZE_MAX, d8_F2DW(64.0f));
  d8_SetVertexShader(dev, D8FVF_XYZRHW | D8FVF_PSIZE | D8FVF_DIFFUSE);
  d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0, 1, 0);
  ASSERT_EQ(d8_DrawPrimitiveUP(dev, D8PT_POINTLIST, 2, pts, sizeof(SizedPoint)), D8_OK);
  std::vector<uint32_t> px = Grab();
  int red = 0, green = 0;
  for (uint32_t p : px) {
    red += (p & 0xFFFFFF) == 0xFF0000u;
    green += (p & 0xFFFFFF) == 0x00FF00u;
  }
  // Counts pixels of the exact colour, so both the size and the square shape are fixed: a point of
  // size 4 covers 16 pixels and one of 12 covers 144.
  EXPECT_EQ(red, 4 * 4);
  EXPECT_EQ(green, 12 * 12);
  // The same format transformed and scaled by distance starts from the
  // vertex's size too.
  SetCamera(dev);
  struct SizedPoint3 {
    float x, y, z, size;
    uint32_t c;
  } p3 = {0, 0, 0, 6.0f, 0xFF0000FFu};
  d8_SetVertexShader(dev, D8FVF_XYZ | D8FVF_PSIZE | D8FVF_DIFFUSE);
  d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0, 1, 0);
  ASSERT_EQ(d8_DrawPrimitiveUP(dev, D8PT_POINTLIST, 1, &p3, sizeof p3), D8_OK);
  px = Grab();
  int blue = 0;
  for (uint32_t p : px) blue += (p & 0xFFFFFF) == 0x0000FFu;
  // At camera depth 10 the point still covers 6 x 6 pixels, so its size counts in pixels and not
  // in world units.
  EXPECT_EQ(blue, 6 * 6);
}

// A device that lost its surfaces (its full-screen window went to the task
// bar) stays lost when the window is back: it reports that it waits for a
// reset until one is made.
TEST_F(D8DeviceFixture, LostDeviceWaitsForItsReset) {
  EXPECT_EQ(d8_TestCooperativeLevel(dev), D8_OK);
  dev->lost = 1;   // what the minimised full-screen window leaves behind
  EXPECT_EQ(d8_TestCooperativeLevel(dev), D8ERR_DEVICENOTRESET);
  // Asking twice shows that the query itself does not clear the lost state.
  EXPECT_EQ(d8_TestCooperativeLevel(dev), D8ERR_DEVICENOTRESET);
  // Resets with a copy of the parameters the device already has, so the mode stays the same and
  // the reset itself is what ends the lost state.
  d8_PresentParameters pp = dev->pp;
  ASSERT_EQ(d8_Reset(dev, &pp), D8_OK);
  EXPECT_EQ(d8_TestCooperativeLevel(dev), D8_OK);
}
