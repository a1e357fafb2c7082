/*
 * Checks the device layer through its public calls: format and vertex size tables, colour packing,
 * gamma, matrices, stored settings, display mode enumeration and choice, and BMP decoding. The
 * tables run many inputs through one call, and the message after a failed check names the row. The
 * DdEnum tests work on shared globals: a test hands a mode list to dd_D3D, calls dd_EnumAdapters
 * to rebuild dd_Adapters, and only then inspects modes or makes a choice. The BMP tests build
 * files in memory with MakeBMP, then decode them whole or after damaging single header fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3d.h"
#include "d8.h"
#include "d8_test_util.h"
#include "d8x.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "reg.h"
#include "test_util.h"

// Formats 19 and 32 sit just outside the known range 20 to 31 and, like 0, must give 0 bits and an
// empty name. A8 has a name but also 0 bits, so a zero size alone does not mean an unknown format.
TEST(D8Formats, BackBufferTable) {
  struct Row {
    int format, bits;
    const char* name;
  } rows[] = {{20, 24, "R8G8B8"},   {21, 32, "A8R8G8B8"}, {22, 32, "X8R8G8B8"}, {23, 16, "R5G6B5"},
              {24, 16, "X1R5G5B5"}, {25, 16, "A1R5G5B5"}, {26, 16, "A4R4G4B4"}, {27, 8, "R3G3B2"},
              {28, 0, "A8"},        {29, 16, "A8R3G3B2"}, {30, 16, "X4R4G4B4"}, {31, 32, "A2B10G10R10"},
              {19, 0, ""},          {32, 0, ""},          {0, 0, ""}};
  for (const Row& r : rows) {
    EXPECT_EQ(d8_FormatBits(r.format), r.bits) << r.format;
    EXPECT_STREQ(d8_FormatName(r.format), r.name) << r.format;
  }
}

// Sizes are sums of the parts: 12 bytes for a position, 16 with rhw, 12 for a normal, 4 per
// colour, 8 per texture coordinate pair. XYZ, normal, diffuse and two pairs give 12 + 12 + 4 + 16
// = 44. A combination that is not allowed gives 0.
TEST(D8Formats, VertexSizes) {
  struct Row {
    uint32_t fvf, size;
  } rows[] = {
      {D8FVF_XYZ, 12},
      {D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1, 32},
      {D8FVF_XYZRHW | D8FVF_DIFFUSE, 20},
      {D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_SPECULAR | D8FVF_TEX1, 32},
      {D8FVF_XYZ | D8FVF_NORMAL | D8FVF_DIFFUSE | D8FVF_TEX2, 44},
      {D8FVF_XYZRHW | D8FVF_NORMAL, 0},   // pre-transformed vertices carry no normal
      {D8FVF_NORMAL, 0},                  // no position
      {D8FVF_XYZ | 0x1000, 0},            // unknown bits
  };
  for (const Row& r : rows) EXPECT_EQ(d8_FVFSize(r.fvf), r.size) << std::hex << r.fvf;
}

// Each channel is cut to its width and shifted into place. For R5G6B5, red 255 becomes 31 << 11 =
// 0xF800 and green 128 becomes 32 << 5 = 0x400, together 0xFC00. The A8 format gets full alpha,
// the X formats leave the unused bits clear, and a format without a packing returns all ones.
TEST(DdColour, PackingByBackBufferFormat) {
  struct Row {
    int format, r, g, b;
    uint32_t want;
  } rows[] = {
      {D8FMT_R5G6B5, 255, 128, 0, 0xFC00},
      {D8FMT_A8R8G8B8, 255, 128, 0, 0xFFFF8000u},
      {D8FMT_X8R8G8B8, 255, 128, 0, 0x00FF8000u},
      {D8FMT_X1R5G5B5, 255, 128, 0, 0x7E00},
      {D8FMT_R5G6B5, 0x07, 0x03, 0xFF, 0x001F},   // low bits dropped per channel
      {D8FMT_X1R5G5B5, 0, 0xFF, 0x08, 0x03E1},
      {D8FMT_A4R4G4B4, 1, 2, 3, 0xFFFFFFFFu},    // not a back-buffer packing
  };
  for (const Row& r : rows) EXPECT_EQ(dd_PackColor(r.format, r.r, r.g, r.b), r.want) << r.format;
}

TEST(DdGamma, RampChannelsAndClamp) {
  // The three arrays differ per element so that a mix-up of elements between channels shows. Red
  // at index 0 is brightness 0.5, and 0.5 * 65535 = 32767.5 is cut to 32767; at 255 the sum 1.5 is
  // clamped.
  float b[3] = {0.0f, 0.0f, 0.5f}, c[3] = {2.0f, 1.0f, 1.0f}, g[3] = {1.0f, 1.0f, 2.0f};
  dd_SetGamma(b, c, g);
  d8_GammaRamp r;
  dd_ComputeGammaRamp(&r);
  // Red: contrast and brightness of element 2, gamma of element 0.
  EXPECT_EQ(r.red[0], 32767);
  EXPECT_EQ(r.red[255], 65535);
  // Green: element 1 of each, the identity.
  EXPECT_EQ(r.green[0], 0);
  EXPECT_EQ(r.green[255], 65535);
  EXPECT_NEAR(r.green[128], 128 / 255.0 * 65535, 1);
  // Blue: contrast 2 (element 0) and gamma 2 (element 2): sqrt(2x), clamped.
  EXPECT_NEAR(r.blue[64], std::sqrt(2 * 64 / 255.0) * 65535, 1);
  EXPECT_EQ(r.blue[200], 65535);
  float one[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
  // The gamma values stay set between calls, so the test puts back brightness 0, contrast 1 and
  // gamma 1 for whatever runs next.
  dd_SetGamma(zero, one, one);
}

TEST(D8xMath, PerspectiveAndLookAt) {
  d8_Matrix p;
  float fov = 1.2f, aspect = 4.0f / 3, zn = 4, zf = 12000;
  d8x_MatrixPerspectiveFovLH(&p, fov, aspect, zn, zf);
  // The cotangent of half the vertical angle scales y; x is divided by the aspect as well, so a
  // wide picture is not stretched.
  float c = cosf(fov / 2) / sinf(fov / 2);
  EXPECT_FLOAT_EQ(p.m[0][0], c / aspect);
  EXPECT_FLOAT_EQ(p.m[1][1], c);
  EXPECT_FLOAT_EQ(p.m[2][2], zf / (zf - zn));
  EXPECT_FLOAT_EQ(p.m[2][3], 1);
  EXPECT_FLOAT_EQ(p.m[3][2], -zn * zf / (zf - zn));
  // A point on the near plane maps to depth 0, on the far plane to 1.
  d8_Vector nearp = {0, 0, zn}, farp = {0, 0, zf}, o;
  // Vectors are rows, so m[3][2] is added to z * m[2][2] and w takes z through m[2][3]. At zn the
  // two terms cancel to 0; at zf they add up to zf, and the division by w = zf gives 1.
  d8x_Vec3TransformCoord(&o, &nearp, &p);
  EXPECT_NEAR(o.z, 0, 1e-5);
  d8x_Vec3TransformCoord(&o, &farp, &p);
  EXPECT_NEAR(o.z, 1, 1e-5);

  d8_Vector eye = {10, 5, -20}, at = {10, 5, 0}, up = {0, 1, 0};
  d8_Matrix v;
  // The eye must land on the origin of view space. The point at z = 7 lies 7 - (-20) = 27 in front
  // of it.
  d8x_MatrixLookAtLH(&v, &eye, &at, &up);
  d8x_Vec3TransformCoord(&o, &eye, &v);
  EXPECT_NEAR(o.x, 0, 1e-5);
  EXPECT_NEAR(o.z, 0, 1e-5);
  d8_Vector ahead = {10, 5, 7};
  d8x_Vec3TransformCoord(&o, &ahead, &v);
  EXPECT_NEAR(o.z, 27, 1e-4);   // looking along +z

  // Rotation, translation and inverse compose back to identity.
  d8_Matrix r, t, m, inv, id;
  d8x_MatrixRotationY(&r, 0.7f);
  d8x_MatrixTranslation(&t, 3, -2, 9);
  // With row vectors the left factor acts first, so m rotates and then translates. The inverse has
  // to undo both parts.
  d8x_MatrixMultiply(&m, &r, &t);
  ASSERT_NE(d8x_MatrixInverse(&inv, nullptr, &m), nullptr);
  d8x_MatrixMultiply(&id, &m, &inv);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(id.m[i][j], i == j ? 1 : 0, 1e-5);
  d8_Matrix s;
  // A scale of 0 along x makes the determinant 0, so no inverse exists and the call reports it
  // with a null result.
  d8x_MatrixScaling(&s, 0, 1, 1);
  EXPECT_EQ(d8x_MatrixInverse(&inv, nullptr, &s), nullptr);
}

TEST(Registry, RoundTripAndKeys) {
  TempDir dir;
  // Points the settings file into the test's own directory, so that the user's real settings are
  // neither read nor changed.
  setenv("ORVEK_CONFIG_DIR", (dir / "cfg").c_str(), 1);
  EXPECT_EQ(std::string(reg_GetFile()), dir / "cfg/registry.ini");
  char buf[64];
  // Before anything is written, a missing string returns 0 and a missing number returns the
  // default passed in, here -7.
  EXPECT_EQ(reg_GetString("Software\\X\\k", "v", buf, sizeof buf), 0);
  EXPECT_EQ(reg_GetInt("Software\\X\\k", "n", -7), -7);
  EXPECT_EQ(reg_SetString("Software\\X\\k", "v", "hello world"), 1);
  EXPECT_EQ(reg_SetInt("Software\\X\\k", "n", 1234), 1);
  EXPECT_EQ(reg_GetString("Software\\X\\k", "v", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "hello world");
  EXPECT_EQ(reg_GetInt("Software\\X\\k", "n", 0), 1234);
  // Bounded copy.
  char small[6];
  // Six bytes hold five characters and the terminator, so "hello world" is cut to "hello". The
  // call still returns 1: a shortened copy counts as found.
  EXPECT_EQ(reg_GetString("Software\\X\\k", "v", small, sizeof small), 1);
  EXPECT_STREQ(small, "hello");

  // An access value of 3 gets -1 instead of a handle, which is why the handles below are checked
  // for being at least 0.
  EXPECT_EQ(reg_OpenKey("d8_vesa", 3), -1);
  int w = reg_OpenKey("d8_vesa", REG_WRITE);
  ASSERT_GE(w, 0);
  EXPECT_EQ(reg_WriteString(w, "d8_Mode", "800x600x22x77"), 1);
  reg_CloseKey(w);
  // A key opened for reading finds what the write handle stored, reports a missing value with 0,
  // and refuses writes with 0.
  int r = reg_OpenKey("d8_vesa", REG_READ);
  ASSERT_GE(r, 0);
  char v[128];
  EXPECT_EQ(reg_ReadString(r, "d8_Mode", v), 1);
  EXPECT_STREQ(v, "800x600x22x77");
  EXPECT_EQ(reg_ReadString(r, "d8_Guid", v), 0);
  EXPECT_EQ(reg_WriteString(r, "x", "y"), 0);   // read handle
  reg_CloseKey(r);
  // The full key path is the program's key plus the subkey.
  EXPECT_EQ(reg_GetString("Software\\Brelk Entertainment\\d8_vesa", "d8_Mode", buf, sizeof buf), 1);
  unsetenv("ORVEK_CONFIG_DIR");
}

// ------------------------------------------------------- enumeration

class DdEnum : public D8Fixture {
 protected:
  // The base class opens the allocator first, and the settings directory is set before any mode
  // choice can be stored.
  void SetUp() override {
    D8Fixture::SetUp();
    setenv("ORVEK_CONFIG_DIR", cfg.path.c_str(), 1);
    dd_D3D = d8_Create(D8_SDK_VERSION);
    ASSERT_NE(dd_D3D, nullptr);
  }
  // The order mirrors SetUp: dd_Shutdown runs while the allocator is still open, because the base
  // TearDown closes it.
  void TearDown() override {
    dd_Shutdown();
    unsetenv("ORVEK_CONFIG_DIR");
    D8Fixture::TearDown();
  }
  // Gives adapter 0 a new mode list in place of the old one. dd_Adapters keeps the earlier result
  // until dd_EnumAdapters is called again. The return type must be void for ASSERT_EQ to compile
  // here.
  void SetModes(std::vector<d8_DisplayMode> modes) {
    ASSERT_EQ(d8_SetAdapterModes(dd_D3D, 0, modes.data(), (uint32_t)modes.size()), D8_OK);
  }
  TempDir cfg;
};

TEST_F(DdEnum, DuplicatesSmallModesAndOrder) {
  // Three of the six modes survive: 640 x 480 is too narrow, 800 x 500 is too low, and the 85 Hz
  // entry duplicates 800 x 600 in the same format, since the refresh rate does not tell modes
  // apart.
  SetModes({{1024, 768, 60, D8FMT_X8R8G8B8},
            {800, 600, 60, D8FMT_X8R8G8B8},
            {800, 600, 85, D8FMT_X8R8G8B8},
            {640, 480, 60, D8FMT_X8R8G8B8},
            {800, 600, 60, D8FMT_R5G6B5},
            {800, 500, 60, D8FMT_X8R8G8B8}});
  ASSERT_EQ(dd_EnumAdapters(800, 600, 0), 1);
  const dd_AdapterInfo& a = dd_Adapters[0];
  ASSERT_EQ(a.ModeCount, 3u);
  // Sorted by width, height, then bits per pixel; 16-bit before 32-bit.
  EXPECT_EQ(a.Modes[0].Width, 800u);
  EXPECT_EQ(a.Modes[0].BackFormat, D8FMT_R5G6B5);
  EXPECT_EQ(a.Modes[1].Width, 800u);
  EXPECT_EQ(a.Modes[1].BackFormat, D8FMT_X8R8G8B8);
  EXPECT_EQ(a.Modes[2].Width, 1024u);
  // The first depth format the device offers of D32, D24X8, D16.
  EXPECT_EQ(a.Modes[0].DepthFormat, D8FMT_D24X8);
}

TEST_F(DdEnum, WindowedKeepsTheDesktopFormatOnly) {
  SetModes({{800, 600, 60, D8FMT_X8R8G8B8}, {800, 600, 60, D8FMT_R5G6B5}});
  d8_DisplayMode desk;
  d8_GetAdapterDisplayMode(dd_D3D, 0, &desk);
  // A minimum of 0 x 0 excludes no size, so the format alone decides which of the two entries
  // stays.
  ASSERT_EQ(dd_EnumAdapters(0, 0, 1), 1);
  ASSERT_EQ(dd_Adapters[0].ModeCount, 1u);
  EXPECT_EQ(dd_Adapters[0].Modes[0].BackFormat, desk.Format);
  // An adapter left without modes is removed.
  SetModes({{320, 200, 60, D8FMT_X8R8G8B8}});
  // Full screen, the only mode is smaller than 640 x 480, so the adapter drops out and the count
  // returned is 0.
  EXPECT_EQ(dd_EnumAdapters(640, 480, 0), 0);
}

// A display that does not list the wanted size: a window of that size opens
// on any desktop it fits in, full screen on a larger mode the display has;
// the wanted size is offered in the desktop's format. Neither happens when
// nothing holds it. (The headless desktop is 1024 x 768 in X8R8G8B8.)
TEST_F(DdEnum, TheWantedSizeIsOfferedWhereTheDisplayHoldsIt) {
  // offered tells whether the wanted size must appear in X8R8G8B8, the desktop's format. In the
  // last case that size is listed in R5G6B5 already, so no second entry is added for it.
  struct Case {
    const char* what;
    std::vector<d8_DisplayMode> modes;
    uint32_t w, h;
    int windowed;
    int adapters;
    bool offered;
  } cases[] = {
      {"window on a desktop with one larger mode", {{1280, 1024, 60, D8FMT_X8R8G8B8}}, 800, 600, 1, 1, true},
      {"window on the desktop whatever the modes", {{640, 480, 60, D8FMT_X8R8G8B8}}, 800, 600, 1, 1, true},
      {"window larger than the desktop", {{1280, 1024, 60, D8FMT_X8R8G8B8}}, 1152, 864, 1, 1, false},
      {"full screen on a larger mode", {{1280, 1024, 60, D8FMT_X8R8G8B8}}, 800, 600, 0, 1, true},
      {"full screen without a mode that holds it", {{640, 480, 60, D8FMT_X8R8G8B8}}, 800, 600, 0, 0, false},
      {"the size listed already", {{800, 600, 60, D8FMT_R5G6B5}, {1024, 768, 60, D8FMT_X8R8G8B8}}, 800, 600, 0, 1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetModes(c.modes);
    ASSERT_EQ(dd_EnumAdapters(c.w, c.h, c.windowed), c.adapters);
    // With no adapter left there is no dd_Adapters[0] to look at.
    if (!c.adapters) continue;
    const dd_AdapterInfo& a = dd_Adapters[0];
    int offered = 0;
    for (uint32_t i = 0; i < a.ModeCount; i++)
      if (a.Modes[i].Width == c.w && a.Modes[i].Height == c.h && a.Modes[i].BackFormat == D8FMT_X8R8G8B8) {
        // Counting the matches instead of stopping at the first also catches a size that was added
        // twice.
        offered++;
        EXPECT_EQ(a.Modes[i].DepthFormat, D8FMT_D24X8);
      }
    EXPECT_EQ(offered, c.offered ? 1 : 0);
    for (uint32_t i = 1; i < a.ModeCount; i++) EXPECT_LE(a.Modes[i - 1].Width, a.Modes[i].Width) << "sorted";
  }
}

// The device on such a display: the chooser that takes only the exact size
// finds it, and the back buffer has the wanted size, not the display's.
TEST_F(DdEnum, AWindowOfTheWantedSizeOnALargerDesktop) {
  SetModes({{1280, 1024, 60, D8FMT_X8R8G8B8}});
  ASSERT_EQ(dd_EnumAdapters(800, 600, 1), 1);
  // The lambda captures nothing, so it converts to the plain function pointer that dd_CreateDevice
  // takes. It returns an index into modes, or -1 for no choice.
  auto exact = [](int count, const dd_ModeInfo* modes) {
    for (int i = 0; i < count; i++)
      if (modes[i].Width == 800 && modes[i].Height == 600) return i;
    return -1;
  };
  ASSERT_EQ(dd_CreateDevice(nullptr, exact, 1, 0), 1) << err_LastMessage();
  EXPECT_EQ(dd_PresentParams.BackBufferWidth, 800u);
  EXPECT_EQ(dd_PresentParams.BackBufferHeight, 600u);
  EXPECT_EQ(dd_DisplayMode.Width, 800u);
  dd_Shutdown();
  // dd_Shutdown ended the first device, and SetModes needs a live dd_D3D again.
  dd_D3D = d8_Create(D8_SDK_VERSION);
  // A chooser that finds nothing says why the device was not made.
  SetModes({{1280, 1024, 60, D8FMT_X8R8G8B8}});
  ASSERT_EQ(dd_EnumAdapters(1280, 1024, 1), 1);
  // The last message could be left over from an earlier call; a higher count proves that this
  // failure reported something.
  unsigned before = err_MessageCount();
  EXPECT_EQ(dd_CreateDevice(nullptr, exact, 1, 0), 0);
  EXPECT_GT(err_MessageCount(), before);
  EXPECT_NE(std::string(err_LastMessage()).find("dd_CreateDevice(): the mode choice took none"), std::string::npos)
      << err_LastMessage();
}

// Size counts before format: 800 x 600 exists only in 16 bits and is still taken for a 32-bit
// request. For 1000 x 700, 1024 x 768 is off by 24 and 68, while 800 x 600 is off by 200 and 100.
TEST_F(DdEnum, NearestModeTable) {
  SetModes({{640, 480, 60, D8FMT_R5G6B5},
            {640, 480, 60, D8FMT_X8R8G8B8},
            {800, 600, 60, D8FMT_R5G6B5},
            {1024, 768, 60, D8FMT_X8R8G8B8},
            {1280, 1024, 60, D8FMT_X8R8G8B8}});
  ASSERT_EQ(dd_EnumAdapters(0, 0, 0), 1);
  const dd_AdapterInfo* a = &dd_Adapters[0];
  struct Row {
    uint32_t w, h;
    int fmt;
    uint32_t want_w;
    int want_fmt;
  } rows[] = {
      {800, 600, D8FMT_X8R8G8B8, 800, D8FMT_R5G6B5},    // same size, nearest format
      {640, 480, D8FMT_X8R8G8B8, 640, D8FMT_X8R8G8B8},  // exact
      {1000, 700, D8FMT_X8R8G8B8, 1024, D8FMT_X8R8G8B8},
      {4000, 3000, D8FMT_R5G6B5, 1280, D8FMT_X8R8G8B8},
      {1, 1, D8FMT_X8R8G8B8, 640, D8FMT_X8R8G8B8},
  };
  for (const Row& r : rows) {
    dd_ModeInfo want = {r.w, r.h, 0, r.fmt};
    int m = dd_NearestMode(a, &want);
    // The result indexes Modes, so a negative one must end the test before it is used.
    ASSERT_GE(m, 0);
    EXPECT_EQ(a->Modes[m].Width, r.want_w) << r.w << "x" << r.h;
    EXPECT_EQ(a->Modes[m].BackFormat, r.want_fmt) << r.w << "x" << r.h;
  }
}

TEST_F(DdEnum, StoredChoiceAndAutomaticChoice) {
  SetModes({{640, 480, 60, D8FMT_X8R8G8B8}, {800, 600, 60, D8FMT_R5G6B5}, {1024, 768, 60, D8FMT_X8R8G8B8}});
  ASSERT_EQ(dd_EnumAdapters(0, 0, 0), 1);
  int adapter = -1;
  dd_ModeInfo mode;
  EXPECT_EQ(dd_ReadModeSettings(&adapter, &mode), 0);
  // Nothing stored: the automatic choice takes the mode nearest the wanted size.
  dd_WantedWidth = 800;
  dd_WantedHeight = 600;
  ASSERT_EQ(dd_ModeDialog(nullptr), 1);
  ASSERT_EQ(dd_ReadModeSettings(&adapter, &mode), 1);
  EXPECT_EQ(adapter, 0);
  EXPECT_EQ(mode.Width, 800u);
  EXPECT_EQ(mode.BackFormat, D8FMT_R5G6B5);
  EXPECT_EQ(mode.DepthFormat, D8FMT_D24X8);
  char v[128];
  ASSERT_EQ(reg_GetString("Software\\Brelk Entertainment\\d8_vesa", "d8_Mode", v, sizeof v), 1);
  // The fields are width, height, back buffer format and depth format: 23 is R5G6B5 and 77 is
  // D24X8.
  EXPECT_STREQ(v, "800x600x23x77");
  ASSERT_EQ(reg_GetString("Software\\Brelk Entertainment\\d8_vesa", "d8_Guid", v, sizeof v), 1);
  // The identifier is written as 8, 4, 4 and 16 hex digits with three dashes: 32 + 3 = 35.
  EXPECT_EQ(strlen(v), 35u);
  // A stored identifier of another adapter or an unparsable mode is no choice.
  reg_SetString("Software\\Brelk Entertainment\\d8_vesa", "d8_Guid", "00000000-0000-0000-0000000000000000");
  EXPECT_EQ(dd_ReadModeSettings(&adapter, &mode), 0);
  // Writes a valid identifier back, so the next refusal can only come from the mode text, which
  // has three numbers instead of four.
  dd_WriteModeSettings(0, &dd_Adapters[0].Modes[0]);
  reg_SetString("Software\\Brelk Entertainment\\d8_vesa", "d8_Mode", "800x600x23");
  EXPECT_EQ(dd_ReadModeSettings(&adapter, &mode), 0);
  // The wanted size is global and outlives the fixture, so it is set to 1024 x 768 again for later
  // tests.
  dd_WantedWidth = 1024;
  dd_WantedHeight = 768;
}

// ------------------------------------------------------------- BMP data

namespace {

// Writes the low byte first, as BMP fields are stored, whatever the byte order of the machine. The
// string must already reach past at + 1.
void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = (char)(v & 255);
  s[at + 1] = (char)(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}

// A bottom-up BMP of w x h; pixel(x, y) gives 0xAARRGGBB for row y from the top.
std::string MakeBMP(int bpp, int w, int h, uint32_t (*pixel)(int, int), std::vector<uint32_t> palette = {}) {
  // Rows are padded to a multiple of 4 bytes. Five pixels at 24 bits are 120 bits: (120 + 31) / 32
  // * 4 = 16 bytes, one of them padding.
  uint32_t stride = ((uint32_t)w * bpp + 31) / 32 * 4;
  uint32_t pal = bpp == 8 ? (uint32_t)palette.size() * 4 : 0;
  // The file header takes 14 bytes and the info header 40; the palette, if any, sits between them
  // and the pixels.
  uint32_t off = 54 + pal;
  std::string s(off + stride * h, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 2, (uint32_t)s.size());
  Put32(s, 10, off);
  Put32(s, 14, 40);
  Put32(s, 18, (uint32_t)w);
  Put32(s, 22, (uint32_t)h);
  Put16(s, 26, 1);
  Put16(s, 28, (uint32_t)bpp);
  Put32(s, 46, bpp == 8 ? (uint32_t)palette.size() : 0);
  for (size_t i = 0; i < palette.size(); i++) Put32(s, 54 + 4 * i, palette[i] & 0xFFFFFF);
  for (int y = 0; y < h; y++) {
    // The file starts with the bottom row, so y = 0 goes to the last stride of the data.
    size_t row = off + stride * (uint32_t)(h - 1 - y);
    for (int x = 0; x < w; x++) {
      uint32_t c = pixel(x, y);
      if (bpp == 8) {
        s[row + x] = (char)c;   // palette index
      } else if (bpp == 24) {
        s[row + 3 * x] = (char)(c & 255);
        s[row + 3 * x + 1] = (char)((c >> 8) & 255);
        s[row + 3 * x + 2] = (char)((c >> 16) & 255);
      } else {
        Put32(s, row + 4 * x, c);
      }
    }
  }
  return s;
}

uint32_t Checker(int x, int y) { return ((x + y) & 1) ? 0x00FF0000u : 0x00000000u; }
// Within 5 x 3 pixels green reaches 160 and blue 120, so neither overflows its byte, and no two
// pixels are equal. A flipped or shifted row therefore shows up.
uint32_t Gradient(int x, int y) { return (uint32_t)(x * 40) << 8 | (uint32_t)(y * 60); }
uint32_t Index(int x, int y) { return (uint32_t)((x + 2 * y) % 3); }

}  // namespace

TEST_F(D8Fixture, DecodeBmpDepths) {
  struct Row {
    int bpp;
    uint32_t (*pixel)(int, int);
  } rows[] = {{24, Gradient}, {32, Gradient}, {24, Checker}};
  for (const Row& r : rows) {
    std::string bmp = MakeBMP(r.bpp, 5, 3, r.pixel);
    d8x_Image img;
    ASSERT_EQ(d8x_DecodeBMP(bmp.data(), (uint32_t)bmp.size(), &img), 1) << err_LastMessage();
    ASSERT_EQ(img.width, 5u);
    ASSERT_EQ(img.height, 3u);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 5; x++)
        EXPECT_EQ(img.pixels[y * 5 + x], 0xFF000000u | r.pixel(x, y)) << r.bpp << " " << x << "," << y;
    d8x_FreeImage(&img);
  }
  std::string pal = MakeBMP(8, 3, 2, Index, {0x000000, 0x102030, 0xFFFFFF});
  d8x_Image img;
  ASSERT_EQ(d8x_DecodeBMP(pal.data(), (uint32_t)pal.size(), &img), 1) << err_LastMessage();
  EXPECT_EQ(img.pixels[0], 0xFF000000u);
  EXPECT_EQ(img.pixels[1], 0xFF102030u);
  EXPECT_EQ(img.pixels[3 + 0], 0xFFFFFFFFu);   // row 1, x 0: index 2
  d8x_FreeImage(&img);
}

TEST_F(D8Fixture, BadBmpDataIsRejected) {
  std::string good = MakeBMP(24, 4, 4, Gradient);
  struct Case {
    const char* what;
    std::string data;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", ""});
  cases.push_back({"header only", good.substr(0, 20)});
  // The good file is 54 + 4 * 12 = 102 bytes, so this one ends inside its last stored row.
  cases.push_back({"truncated pixels", good.substr(0, good.size() - 5)});
  std::string s = good;
  s[0] = 'X';
  cases.push_back({"no signature", s});
  s = good;
  Put32(s, 18, 100000);
  cases.push_back({"huge width", s});
  s = good;
  Put32(s, 22, 0x7FFFFFFF);
  cases.push_back({"huge height", s});
  s = good;
  // A negative height means rows stored from the top, but this one has no positive counterpart in
  // 32 bits.
  Put32(s, 22, 0x80000000u);
  cases.push_back({"most negative height", s});
  s = good;
  Put32(s, 10, (uint32_t)good.size() + 100);
  cases.push_back({"offset past the end", s});
  s = good;
  // Adding the 48 pixel bytes in 32 bits wraps to 0x20, which would look like a position inside
  // the file.
  Put32(s, 10, 0xFFFFFFF0u);
  cases.push_back({"offset wraps", s});
  s = good;
  Put16(s, 28, 16);
  cases.push_back({"16-bit", s});
  s = good;
  Put32(s, 30, 1);
  cases.push_back({"RLE", s});
  s = good;
  Put32(s, 14, 0xFFFFFF00u);
  cases.push_back({"info header size", s});
  std::string p8 = MakeBMP(8, 2, 2, Index, {0, 0x111111, 0x222222});
  s = p8;
  // An 8-bit pixel can address only 256 entries, and 5000 of them would need 20000 bytes.
  Put32(s, 46, 5000);
  cases.push_back({"palette too long", s});
  for (const Case& c : cases) {
    // A copy of exactly the bytes given, so reading one past is caught.
    std::vector<uint8_t> exact(c.data.begin(), c.data.end());
    d8x_Image img;
    // Clears the last message, so the check below cannot pass on the text of the previous case.
    err_Message("");
    EXPECT_EQ(d8x_DecodeBMP(exact.empty() ? nullptr : exact.data(), (uint32_t)exact.size(), &img), 0) << c.what;
    EXPECT_EQ(img.pixels, nullptr) << c.what;
    // rfind with position 0 matches only at the start, so the message has to begin with the
    // function's name.
    EXPECT_EQ(std::string(err_LastMessage()).rfind("d8x_DecodeBMP(): ", 0), 0u) << c.what;
  }
}
