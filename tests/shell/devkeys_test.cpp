// The game clock's timer procedure, the screenshot numbering, the opinion
// change of the yearly wages, and the developer switches and overlay pages.
#include <gtest/gtest.h>

#include <string>

#include "cm.h"
#include "di.h"
#include "gm.h"
#include "main.h"
#include "main_devkeys.h"
#include "main_later.h"
#include "main_session.h"
#include "nt.h"
#include "test_util.h"

namespace {

TEST(GameClock, AdvancesTheTargetBySpeedAndStopsAt23) {
  struct Case {
    int hour, tutorial, hotkeys, shift, ctrl;
    int32_t speed;
    GameTime want;
  } cases[] = {
      // (770 x 0.00625 + 0.5) x 100 = 531 seconds
      {6, 0, 0, 0, 0, 770, {3, 6, 8, 51}},
      // (385 x 0.00625 + 0.5) x 100 = 290.625 -> 290
      {6, 0, 0, 0, 0, 385, {3, 6, 4, 50}},
      // Left Shift with HOTKEYS: a base of 1500 -> 7968 seconds
      {6, 0, 1, 1, 0, 770, {3, 8, 12, 48}},
      // Left Ctrl with HOTKEYS: 500 -> 2656 seconds
      {6, 0, 1, 0, 1, 770, {3, 6, 44, 16}},
      // the keys do nothing without HOTKEYS
      {6, 0, 0, 1, 0, 770, {3, 6, 8, 51}},
      // 23:00 ends the day, except in the tutorial
      {23, 0, 0, 0, 0, 770, {3, 23, 0, 0}},
      {23, 1, 0, 0, 0, 770, {3, 23, 8, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << " " << c.speed << " " << c.shift << c.ctrl);
    gm_Now = {3, (uint16_t)c.hour, 0, 0};
    cm_ClockTarget = gm_Now;
    cm_GameSpeed = c.speed;
    GameModeFlags = c.tutorial ? MAIN_MODE_TUTORIAL : MAIN_MODE_SINGLE;
    main_Hotkeys = c.hotkeys;
    di_KeyHeld[42] = (uint8_t)c.shift;
    di_KeyHeld[29] = (uint8_t)c.ctrl;
    main_UpdateSpielzeit();
    // Copied out of the packed record before comparing.
    GameTime got = cm_ClockTarget, want = c.want;
    int g[4] = {got.round, got.hour, got.minute, got.second};
    int w[4] = {want.round, want.hour, want.minute, want.second};
    for (int i = 0; i < 4; i++) EXPECT_EQ(g[i], w[i]) << i;
  }
  di_KeyHeld[42] = di_KeyHeld[29] = 0;
  main_Hotkeys = 0;
  GameModeFlags = 0;
  cm_GameSpeed = 770;
}

TEST(Screenshots, TheNumberPassesOverFilesThatExist) {
  TempDir root;
  WriteFile(root / "gamedata/screenshots/orvek0000.bmp", "x");
  WriteFile(root / "gamedata/screenshots/orvek0001.bmp", "x");
  WriteFile(root / "gamedata/screenshots/orvek0005.bmp", "x");
  snprintf(main_GfxPath, sizeof main_GfxPath, "%s/", root.path.c_str());
  char path[MAIN_PATH + 64];
  main_ScreenshotNumber = 9999;
  ASSERT_EQ(main_NextScreenshotPath(path, sizeof path), 1);
  EXPECT_NE(std::string(path).find("orvek9999.bmp"), std::string::npos) << path;
  // After 9999 the count starts again at 0, whose file is there, as is 1.
  ASSERT_EQ(main_NextScreenshotPath(path, sizeof path), 1);
  EXPECT_NE(std::string(path).find("orvek0002.bmp"), std::string::npos) << path;
  main_ScreenshotNumber = 5;
  ASSERT_EQ(main_NextScreenshotPath(path, sizeof path), 1);
  EXPECT_NE(std::string(path).find("orvek0006.bmp"), std::string::npos) << path;
  // The counter at start-up continues after the highest file.
  main_CountScreenshots();
  EXPECT_EQ(main_ScreenshotNumber, 6);
  main_GfxPath[0] = 0;
}

TEST(YearlyWages, TheOwnersOpinionFollowsWageLevelAndPace) {
  struct Case {
    int level, pace, opinion, want;
  } cases[] = {
      {70, 50, 0, -9},     // -(30 / 3) + 1
      {130, 50, 0, 11},    // 30 / 3 + 1
      {130, 150, 0, 9},    // 30 / 3 - 1
      {99, 100, 0, -1},    // at least one point
      {101, 100, 0, 1},
      {100, 100, 0, 0},
      {70, 100, -120, 0},  // no lower than -120
      {130, 100, 100, 0},  // no higher than 100
  };
  for (const Case& c : cases)
    EXPECT_EQ(main_WageOpinionDelta(c.level, c.pace, c.opinion), c.want)
        << c.level << " " << c.pace << " " << c.opinion;
}

TEST(DeveloperKeys, TheUpdateSwitchesToggle) {
  struct Case {
    int key;
    int* flag;
  } cases[] = {{4, &update_d3}, {18, &update_script}, {23, &main_update_sim}, {25, &update_panel},
               {30, &main_update_ai}, {32, &main_update_d2}, {35, &main_update_he}, {46, &update_character}};
  for (const Case& c : cases) {
    int before = *c.flag;
    EXPECT_EQ(sv_UpdateSwitchKey(c.key), 1);
    EXPECT_EQ(*c.flag, !before) << c.key;
    sv_UpdateSwitchKey(c.key);
    EXPECT_EQ(*c.flag, before) << c.key;
  }
  EXPECT_EQ(sv_UpdateSwitchKey(2), 0) << "1 is no switch";
}

TEST(DebugOverlay, ThePagesWrapAround) {
  EXPECT_EQ(sv_TurnDebugPage(7, 1), 0);
  EXPECT_EQ(sv_TurnDebugPage(0, -1), 7);
  EXPECT_EQ(sv_TurnDebugPage(3, 1), 4);
  EXPECT_EQ(sv_TurnDebugPage(3, -1), 2);
}

}  // namespace

namespace {

// The network page measures its rates over whole seconds of ticks (71 a
// second) and starts again when the counters are reset.
TEST(DebugOverlay, NetworkRatesOverTheLastSecond) {
  nt_ResetStats();
  double r, rk, s, sk;
  sv_NetworkPageRates(1000, &r, &rk, &s, &sk);  // the counters went back: a new sample
  sv_NetworkPageRates(1000, &r, &rk, &s, &sk);
  EXPECT_EQ(r, 0);
  nt_Stats.recv_packets = 142;
  nt_Stats.recv_bytes = 2 * 2 * 1024;
  nt_Stats.sent_packets = 71;
  nt_Stats.sent_bytes = 2 * 1024;
  sv_NetworkPageRates(1070, &r, &rk, &s, &sk);  // not a second yet
  EXPECT_EQ(r, 0);
  sv_NetworkPageRates(1142, &r, &rk, &s, &sk);  // two seconds
  EXPECT_DOUBLE_EQ(r, 71);
  EXPECT_DOUBLE_EQ(rk, 2);
  EXPECT_DOUBLE_EQ(s, 35.5);
  EXPECT_DOUBLE_EQ(sk, 1);
  // The rates hold until the next second is over.
  sv_NetworkPageRates(1150, &r, &rk, &s, &sk);
  EXPECT_DOUBLE_EQ(r, 71);
  nt_ResetStats();
  sv_NetworkPageRates(1160, &r, &rk, &s, &sk);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(sk, 0);
}

}  // namespace
