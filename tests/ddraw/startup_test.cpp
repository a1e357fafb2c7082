// The graphics start-up's mode fallback, the 24-bit BMP screenshot of the
// 16-bit screen and the savegame thumbnail sampled from it.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dd_vesa.h"
#include "dx6.h"
#include "main.h"
#include "main_device.h"
#include "main_gfx_dx6.h"
#include "mem.h"

namespace {

struct DdStartup : ::testing::Test {
  std::string dir;
  void SetUp() override {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(65536), 1);
    }
    char t[] = "/tmp/dd_startup_XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    dir = t;
  }
  void TearDown() override {
    dx6_OfferModes(~0u);
    dd_CloseDisplay();
    std::string cmd = "rm -rf " + dir;
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  void Open(int w, int h) {
    ASSERT_TRUE(dd_CreateDirectDraw(1, 16, nullptr, nullptr));
    ASSERT_TRUE(dd_OpenDisplay(w, h, 16, 1, nullptr, nullptr, 0));
  }
  // Fills the back buffer through the display's colour packing.
  template <class F>
  void Paint(F colour) {
    ASSERT_TRUE(dd_LockScreen());
    for (int y = 0; y < yres; y++) {
      auto* row = (uint16_t*)dd_Screen + (ptrdiff_t)y * dd_PitchPixels;
      for (int x = 0; x < xres; x++) {
        int r, g, b;
        colour(x, y, &r, &g, &b);
        row[x] = (uint16_t)dd_MakeColor(r, g, b);
      }
    }
    dd_UnlockScreen();
  }
  static std::vector<uint8_t> Slurp(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
  }
  static uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
  }
  static uint32_t U16(const std::vector<uint8_t>& d, size_t at) { return d[at] | d[at + 1] << 8; }
};

// Bits of the display's mode list: 640 x 480, 800 x 600, 1024 x 768,
// 1152 x 864, 1280 x 1024.
enum : uint32_t { M640 = 1, M800 = 2, M1024 = 4, M1152 = 8, M1280 = 16 };

}  // namespace

TEST_F(DdStartup, TheResolutionFallsBackToAModeTheScreenHas) {
  struct Case {
    int cur_res;
    uint32_t modes;
    int chosen;
  } cases[] = {
      {0, M1152, 2},                  // only 1152 x 864: taken for 800 x 600
      {0, M1024 | M1152, 1},          // 1024 x 768 before 1152 x 864
      {0, M800 | M1024 | M1152, 0},
      {1, M800 | M1152, 0},           // without 1024 x 768 the first present
      {1, M1152, 2},
      {2, M1024 | M1152, 2},
      {2, M1024, 1},
      {7, M800 | M1024 | M1152, 0},   // outside the table: read as 800 x 600
      {7, M1024, 1},
      {0, M640 | M1280, -1},          // none of the three: no start
      {2, 0, -1},
  };
  for (const Case& c : cases) {
    dx6_OfferModes(c.modes);
    ASSERT_TRUE(dd_EnumVideoModes(1, 16, nullptr, nullptr));
    EXPECT_EQ(main_ChooseResolution(c.cur_res, dd_Has800x600, dd_Has1024x768, dd_Has1152x864), c.chosen)
        << "cur_res " << c.cur_res << " modes " << c.modes;
  }
}

TEST_F(DdStartup, NoSupportedModeEndsTheStartUpWithZero) {
  dx6_OfferModes(M640 | M1280);
  main_StopReason[0] = 0;
  EXPECT_EQ(main_OpenGfx(1), 0);
  EXPECT_NE(strstr(main_StopReason, "main_OpenGfx()"), nullptr) << main_StopReason;
}

TEST_F(DdStartup, TheScreenshotIsABottomUpBgrBmpThatSdlReadsBack) {
  Open(800, 600);
  Paint([](int x, int y, int* r, int* g, int* b) {
    *r = (x * 7) & 255;
    *g = (y * 3) & 255;
    *b = (x + 2 * y) & 255;
  });
  const std::string path = dir + "/shot.bmp";
  ASSERT_EQ(main_SaveScreenBMP(path.c_str()), 1);
  std::vector<uint8_t> f = Slurp(path);
  ASSERT_EQ(f.size(), 1440058u);   // 800 x 600 x 3 + 58
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(U32(f, 2), 1440058u);
  EXPECT_EQ(U32(f, 10), 58u);
  EXPECT_EQ(U32(f, 14), 40u);
  EXPECT_EQ(U32(f, 18), 800u);
  EXPECT_EQ(U32(f, 22), 600u);
  EXPECT_EQ(U16(f, 26), 1u);
  EXPECT_EQ(U16(f, 28), 24u);
  EXPECT_EQ(U32(f, 30), 0u);
  EXPECT_EQ(U32(f, 38), 1u);
  EXPECT_EQ(U32(f, 42), 1u);
  EXPECT_EQ(U32(f, 54), 0u);
  // The first row in the file is the screen's last, each pixel B, G, R.
  ASSERT_TRUE(dd_LockScreen());
  std::vector<uint16_t> screen((size_t)800 * 600);
  for (int y = 0; y < 600; y++)
    memcpy(&screen[(size_t)y * 800], (uint16_t*)dd_Screen + (ptrdiff_t)y * dd_PitchPixels, 800 * 2);
  dd_UnlockScreen();
  for (int x : {0, 1, 417, 799}) {
    uint8_t r, g, b;
    dd_SplitColor(screen[(size_t)599 * 800 + x], &r, &g, &b);
    EXPECT_EQ(f[58 + 3 * x], b);
    EXPECT_EQ(f[58 + 3 * x + 1], g);
    EXPECT_EQ(f[58 + 3 * x + 2], r);
  }
  SDL_Surface* s = SDL_LoadBMP(path.c_str());
  ASSERT_NE(s, nullptr) << SDL_GetError();
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(s);
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(rgb->w, 800);
  ASSERT_EQ(rgb->h, 600);
  int bad = 0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      const uint8_t* q = (const uint8_t*)rgb->pixels + (size_t)y * rgb->pitch + 3 * x;
      uint8_t r, g, b;
      dd_SplitColor(screen[(size_t)y * 800 + x], &r, &g, &b);
      bad += q[0] != r || q[1] != g || q[2] != b;
    }
  SDL_FreeSurface(rgb);
  EXPECT_EQ(bad, 0);
}

TEST_F(DdStartup, AWidthThatIsNoMultipleOfFourIsRefused) {
  std::vector<uint8_t> rgb((size_t)802 * 2 * 3, 9);
  const std::string path = dir + "/odd.bmp";
  EXPECT_FALSE(SaveBMP24(path.c_str(), 802, 2, rgb.data()));
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "no file is left";
  EXPECT_FALSE(SaveBMP24((dir + "/no/such/dir/x.bmp").c_str(), 4, 1, rgb.data()));
  EXPECT_TRUE(SaveBMP24(path.c_str(), 4, 2, rgb.data()));
  EXPECT_EQ(Slurp(path).size(), 4u * 2 * 3 + 58);
}

TEST_F(DdStartup, TheThumbnailSamplesTheScreenAndAveragesTwoByTwo) {
  EXPECT_FLOAT_EQ(main_ThumbnailStep(800), 2.5f);
  EXPECT_FLOAT_EQ(main_ThumbnailStep(1024), 3.2f);
  Open(800, 600);
  // With the step 2.5 the samples of one thumbnail pixel are screen columns
  // 5k and 5k + 2 and rows 5j and 5j + 2: red is full on the first column
  // only, green differs between the two rows, blue is one value per 5 x 5
  // block, so each average is known exactly.
  Paint([](int x, int y, int* r, int* g, int* b) {
    *r = x % 5 == 0 ? 28 << 3 : 0;
    *g = y % 5 == 0 ? 40 << 2 : 20 << 2;
    *b = ((x / 5 + y / 5) % 32) << 3;
  });
  static uint16_t thumb[120][160];
  memset(thumb, 0xAB, sizeof thumb);
  ASSERT_EQ(main_CaptureThumbnail(&thumb[0][0]), 1);
  int bad = 0;
  for (int j = 0; j < 120; j++)
    for (int k = 0; k < 160; k++) {
      const uint16_t want = (uint16_t)(14 << 11 | 30 << 5 | ((k + j) % 32));
      bad += thumb[j][k] != want;
    }
  EXPECT_EQ(bad, 0) << "first " << std::hex << thumb[0][0];
  // Without a screen the thumbnail stays as it was.
  dd_CloseDisplay();
  thumb[0][0] = 0x1234;
  EXPECT_EQ(main_CaptureThumbnail(&thumb[0][0]), 0);
  EXPECT_EQ(thumb[0][0], 0x1234);
}
