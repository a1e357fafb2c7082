// Rain and snow of the second program: null records and counts beyond the
// field's limit, the drops in the frame on both drawing paths, and the
// snow's teardown, which reads the winter's "DC_" pictures again and
// leaves the others alone.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "d3.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_weather.h"
#include "d3t.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "dd_engine_fixture.h"
#include "dd_test_util.h"
#include "dd_vesa.h"
#include "err.h"
#include "main_later.h"
#include "rs.h"
#include "sv_weather.h"
#include "tb.h"
#include "vfs.h"

namespace {

namespace fs = std::filesystem;

// The ground colour the weather is drawn over.
uint16_t Ground() { return rs_Pack(RS_FMT_565, 40, 48, 32); }

struct DdWeather : ::testing::Test {
  d3_Object* camera = nullptr;
  void Open() {
    const char* root = getenv("ORVEK_DATA");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(vfs_init(root, 1), 1);
    DdOpenEngine(&camera, 4000);
  }
  void TearDown() override {
    d3_Shutdown();
    if (const char* root = getenv("ORVEK_DATA")) vfs_init(root, 1);
  }
  // The screen filled with one dark ground colour, as the scene leaves it
  // for the weather.
  void Clear() {
    ASSERT_TRUE(dd_LockScreen());
    auto* px = reinterpret_cast<uint16_t*>(dd_Screen);
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) px[(size_t)y * dd_PitchPixels + x] = Ground();
    dd_UnlockScreen();
  }
  // Pixels of the view that differ from the ground colour, each
  // checked to lie between that colour and the rain's.
  int RainPixels(uint32_t rain, const char* look) {
    EXPECT_TRUE(dd_LockScreen());
    const auto* px = reinterpret_cast<const uint16_t*>(dd_Screen);
    if (look) DdWritePng(look, px, 800, 600, dd_PitchPixels, RS_FMT_565);
    int br, bg, bb;
    rs_Unpack(RS_FMT_565, Ground(), &br, &bg, &bb);
    const int want[3] = {(int)((rain >> 16) & 255), (int)((rain >> 8) & 255), (int)(rain & 255)};
    const int back[3] = {br, bg, bb};
    int changed = 0, outside = 0;
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) {
        const uint16_t p = px[(size_t)y * dd_PitchPixels + x];
        if (p == Ground()) continue;
        changed++;
        int c[3];
        rs_Unpack(RS_FMT_565, p, &c[0], &c[1], &c[2]);
        for (int k = 0; k < 3; k++) {
          const int lo = std::min(want[k], back[k]) - 8, hi = std::max(want[k], back[k]) + 8;
          if (c[k] < lo || c[k] > hi) outside++;
        }
      }
    dd_UnlockScreen();
    EXPECT_EQ(outside, 0) << "every drawn pixel mixes the rain into the ground colour";
    return changed;
  }
};

}  // namespace

TEST(DdWeatherRecords, NullRecordsAndCountsBeyondTheLimit) {
  // Nothing happens for missing records; the snow's command list answers 0.
  d3t_DrawRain(nullptr);
  d3t_DrawSnow(nullptr);
  d3t_DestroyRain(nullptr);
  d3t_DestroySnow(nullptr);
  d3t_ScriptRain = nullptr;
  d3t_DrawRain();
  EXPECT_EQ(d3t_CutsceneRain(), nullptr);
  EXPECT_EQ(d3t_SetRainDrops(nullptr, 1, 0, 10), -1);
  EXPECT_EQ(d3t_SetSnowFlakes(nullptr, 1, 0, 10), 0);
  if (!m_IsOpen()) {
    ASSERT_EQ(m_Open(1 << 20), 1);
  }
  // A negative count is none; a count beyond the field's limit is refused
  // with a message, by creation and by the command list alike.
  d3t_RainInfo* r = d3t_CreateRain(-5);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Count, 0);
  EXPECT_EQ(r->Capacity, 0);
  EXPECT_EQ(d3t_CreateRain(100000), nullptr);
  EXPECT_NE(std::string(err_LastMessage()).find("d3t_CreateRain()"), std::string::npos);
  EXPECT_EQ(d3t_SetRainDrops(r, 1, 0, 100000), -1);
  EXPECT_EQ(r->Capacity, 0) << "the refused count leaves the list as it was";
  // A count the list cannot hold grows it to the count and 100 more.
  EXPECT_EQ(d3t_SetRainDrops(r, 1, 0, 50), 0);
  EXPECT_EQ(r->Count, 50);
  EXPECT_EQ(r->Capacity, 150);
  d3t_DestroyRain(r);
  d3t_SnowInfo* s = d3t_CreateSnow(-1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Count, 0);
  EXPECT_EQ(d3t_SetSnowFlakes(s, 1, 0, 100000), 0);
  EXPECT_EQ(s->Capacity, 0);
  d3t_DestroySnow(s);
}

TEST_F(DdWeather, RainDropsShowInTheFrameOnBothPaths) {
  Open();
  if (HasFatalFailure()) return;
  EXPECT_EQ(d3t_Init(), 1);
  d3t_RainInfo* r = d3t_CreateRain(300);
  ASSERT_NE(r, nullptr);
  const uint32_t colour = d3t_RainColour(300);
  EXPECT_EQ(colour, 0x80516C6Cu) << "alpha 128, 96, 128, 128 times 0.85";
  struct Case {
    int device;
    const char* look;
  } cases[] = {{1, "weather_rain_device.png"}, {0, "weather_rain_soft.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    d3_SelectDrawPath(c.device);
    ASSERT_EQ(d3_D3DPath, c.device);
    Clear();
    EXPECT_EQ(RainPixels(colour, nullptr), 0) << "the cleared frame";
    d3t_DrawRain(r);
    const int drawn = RainPixels(colour, c.look);
    // 300 trails of a few pixels each, most of them on the screen.
    EXPECT_GT(drawn, 300);
    // No drops: the frame stays as it was.
    Clear();
    EXPECT_EQ(d3t_SetRainDrops(r, 1, 0, 0), 0);
    d3t_DrawRain(r);
    EXPECT_EQ(RainPixels(colour, nullptr), 0);
    EXPECT_EQ(d3t_SetRainDrops(r, 1, 0, 300), 0);
  }
  d3t_DestroyRain(r);
  d3t_Shutdown();
}

TEST_F(DdWeather, SnowFlakesAddLightAndTheirTextureGoesWithThem) {
  Open();
  if (HasFatalFailure()) return;
  d3t_SnowInfo* s = d3t_CreateSnow(400);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->Texture, nullptr) << "the flake picture \"Schneeflocke\"";
  d3_Texture* flake = s->Texture;
  const int refs = flake->RefCount;
  for (int device : {1, 0}) {
    SCOPED_TRACE(device);
    d3_SelectDrawPath(device);
    ASSERT_EQ(d3_D3DPath, device);
    Clear();
    d3t_DrawSnow(s);
    ASSERT_TRUE(dd_LockScreen());
    const auto* px = reinterpret_cast<const uint16_t*>(dd_Screen);
    int brighter = 0, darker = 0;
    int br, bg, bb;
    rs_Unpack(RS_FMT_565, Ground(), &br, &bg, &bb);
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) {
        int r, g, b;
        rs_Unpack(RS_FMT_565, px[(size_t)y * dd_PitchPixels + x], &r, &g, &b);
        darker += r + g + b < br + bg + bb;
        brighter += r + g + b > br + bg + bb;
      }
    dd_UnlockScreen();
    EXPECT_EQ(darker, 0) << "flakes only add light";
    EXPECT_GT(brighter, 100);
  }
  d3t_DestroySnow(s);
  EXPECT_EQ(flake->RefCount, refs - 1);
}

TEST_F(DdWeather, TheSnowsTeardownReadsOnlyTheWinterPicturesAgain) {
  // A data root of its own with a winter picture beside two ordinary ones.
  const char* data = getenv("ORVEK_DATA");
  ASSERT_NE(data, nullptr);
  const fs::path root = fs::path(testing::TempDir()) / "dd_weather_root";
  fs::remove_all(root);
  fs::create_directories(root / "textures");
  const fs::path src = fs::path(data) / "textures";
  fs::copy_file(src / "DACH_ZIEGEL.BMP", root / "textures" / "DACH_ZIEGEL.BMP");
  fs::copy_file(src / "DACH_ZIEGEL.BMP", root / "textures" / "DC_ZIEGEL.BMP");
  fs::copy_file(src / "Schneeflocke.BMP", root / "textures" / "Schneeflocke.BMP");
  ASSERT_EQ(vfs_init(data, 1), 1);
  DdOpenEngine(&camera, 4000);
  if (HasFatalFailure()) return;
  ASSERT_EQ(vfs_init((root.string() + "/").c_str(), 1), 1);
  d3_Texture* winter = d3ts_Load("DC_ZIEGEL", 255, 0, 0);
  d3_Texture* plain = d3ts_Load("DACH_ZIEGEL", 255, 0, 0);
  ASSERT_NE(winter, nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(d3ts_Upload(winter), 1);
  ASSERT_EQ(d3ts_Upload(plain), 1);
  // The old surfaces are held, so that new ones cannot take their places.
  dx6_Surface* old_winter = winter->DdTexture;
  dx6_Surface* old_plain = plain->DdTexture;
  ASSERT_NE(old_winter, nullptr);
  dx6_SurfaceAddRef(old_winter);
  d3t_SnowInfo* s = d3t_CreateSnow(10);
  ASSERT_NE(s, nullptr);
  d3t_DestroySnow(s);
  EXPECT_NE(winter->DdTexture, nullptr);
  EXPECT_NE(winter->DdTexture, old_winter) << "the winter picture is read again";
  EXPECT_TRUE(winter->DdFlags & TS_FLAG_WIDE) << "a 24-bit picture with the wide format at hand";
  EXPECT_EQ(plain->DdTexture, old_plain) << "an ordinary picture keeps its device texture";
  dx6_SurfaceRelease(old_winter);
  // Without any winter picture the teardown only touches the floors.
  d3ts_Release(winter);
  old_plain = plain->DdTexture;
  s = d3t_CreateSnow(10);
  ASSERT_NE(s, nullptr);
  d3t_DestroySnow(s);
  EXPECT_EQ(plain->DdTexture, old_plain);
  d3ts_Release(plain);
  fs::remove_all(root);
}

TEST_F(DdWeather, TheHoursRainReachesTheFrameAsTheGameWiresIt) {
  Open();
  if (HasFatalFailure()) return;
  // The day's rain as the day start leaves it: made for the heaviest hour,
  // set to no drops at once.
  int32_t saved_levels[2 * SV_DAY_HOURS];
  memcpy(saved_levels, sv_RainPerHour, sizeof saved_levels);
  memset(sv_RainPerHour, 0, sizeof sv_RainPerHour);
  sv_RainPerHour[9] = 500;
  sv_Rain = d3t_CreateRain(500);
  ASSERT_NE(sv_Rain, nullptr);
  EXPECT_EQ(d3t_SetRainDrops(sv_Rain, 1, 0, 0), 0);
  Clear();
  sv_Thunder();
  EXPECT_EQ(RainPixels(d3t_RainColour(0), nullptr), 0) << "no drops before the hour";
  // The hour fades the drops in; once the fade is over the frame step's
  // weather draws them.
  sv_UpdateHourWeather(9);
  tb_Ticks = (uint32_t)tb_Ticks + 5000;
  Clear();
  sv_Thunder();
  EXPECT_EQ(sv_Rain->Count, 500);
  EXPECT_GT(RainPixels(d3t_RainColour(500), "weather_rain_hour.png"), 500);
  d3t_DestroyRain(sv_Rain);
  sv_Rain = nullptr;
  memcpy(sv_RainPerHour, saved_levels, sizeof saved_levels);
}
