// The options in the settings file: defaults, hundredths, refused values,
// the round trip of every key, and what the apply functions hand over.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "ch_walk.h"
#include "err.h"
#include "menu.h"
#include "menu_options.h"
#include "os.h"
#include "sv_camera.h"
#include "test_util.h"

namespace {

// Gives every test its own folder and settings path. ini is declared after dir because its
// initialiser uses dir, and members are built in order of declaration.
class OptionsIniTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string ini = dir / "game.ini";
  // menu_SettingsFile only points into ini's characters, so ini must not change while it is set,
  // and TearDown clears the pointer before the string is destroyed.
  void SetUp() override { menu_SettingsFile = ini.c_str(); }
  void TearDown() override {
    menu_SettingsFile = nullptr;
    menu_GameOptions = menu_DefaultOptions;
  }
  // Compares all bytes, including padding and whatever follows the end of the town name, so both
  // sides have to come from whole copies of the struct.
  static bool Same(const GameOptions& a, const GameOptions& b) { return memcmp(&a, &b, sizeof a) == 0; }
};

// The sound volume is set to 99 beforehand to show that reading starts from the defaults instead
// of keeping values that the file doesn't mention. The master volume of 0 silences samples
// whatever their own volume is.
TEST_F(OptionsIniTest, NoFileGivesTheDefaultsSilently) {
  const unsigned before = err_MessageCount();
  menu_GameOptions.sfx_vol = 99;
  menu_ReadOptionsIni();
  EXPECT_TRUE(Same(menu_GameOptions, menu_DefaultOptions));
  EXPECT_EQ(err_MessageCount(), before) << "a missing file is no fault";
  // The game runs silent until the sound menu is confirmed.
  EXPECT_EQ(menu_GameOptions.master_vol, 0);
  EXPECT_EQ(menu_GameOptions.msx_freq, 0);
  EXPECT_EQ(menu_SampleVolume(), 0);
  EXPECT_EQ(menu_CurRes, 0);
  EXPECT_STREQ(menu_GameOptions.stadt, "Augsburg");
  EXPECT_FLOAT_EQ(menu_GameOptions.brightness[3], 0.5f);
  EXPECT_FLOAT_EQ(menu_GameOptions.gamma[1], 1.0f);
  EXPECT_EQ(menu_GameOptions.panel_mode, 1);
}

// The file holds whole numbers and the options hold floats: 7 becomes 0.07 and 250 becomes 2.5,
// and writing must give the same whole numbers back. Inverted mouse is dropped on reading, so the
// file has 0 after the next write.
TEST_F(OptionsIniTest, ColoursAreHundredthsAndInvertMouseIsNeverOn) {
  WriteFile(ini, "[Gfx]\nbrightness_r=7\ncontrast_a=-0\ngamma_b=250\n[Game]\ninvert_mouse=1\n");
  menu_ReadOptionsIni();
  EXPECT_FLOAT_EQ(menu_GameOptions.brightness[0], 0.07f);
  EXPECT_FLOAT_EQ(menu_GameOptions.gamma[2], 2.5f);
  EXPECT_EQ(menu_GameOptions.invert_mouse, 0);
  ASSERT_EQ(menu_WriteOptionsIni(), 1);
  // The default of -1 tells a missing key from one written as 0.
  EXPECT_EQ(os_GetProfileInt("Gfx", "brightness_r", -1, ini.c_str()), 7);
  EXPECT_EQ(os_GetProfileInt("Gfx", "gamma_b", -1, ini.c_str()), 250);
  EXPECT_EQ(os_GetProfileInt("Game", "invert_mouse", -1, ini.c_str()), 0);
}

// Most of the numbers lie one step outside their range, such as 128 for a volume or 161 for the
// speed. "12x" must be refused whole, not read as 12, and the town name of 65 characters is
// refused, not shortened.
TEST_F(OptionsIniTest, BadValuesKeepTheDefaultAndNameKeyAndValue) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Gfx", "cur_res", "3"},          {"Gfx", "camera_limits", "3"},   {"Gfx", "camera_limits", "-1"},
      {"Gfx", "details", "abc"},        {"Gfx", "fog_plane", "51"},      {"Gfx", "brightness_g", "51"},
      {"Gfx", "gamma_r", "49"},         {"Sound", "sfx_vol", "128"},     {"Sound", "msx_freq", "5"},
      {"Game", "speed", "161"},         {"Game", "mouse_speed", "12x"},  {"Game", "panel_mode", "5"},
      {"Game", "stadt", "A123456789B123456789C123456789D123456789E123456789F123456789G1234"},
  };
  for (const Case& c : cases) {
    // Starts from a fresh file with a single key, so exactly one message is due and it must belong
    // to that key.
    std::remove(ini.c_str());
    WriteFile(ini, std::string("[") + c.section + "]\n" + c.key + "=" + c.value + "\n");
    const unsigned before = err_MessageCount();
    menu_ReadOptionsIni();
    EXPECT_EQ(err_MessageCount(), before + 1) << c.key;
    EXPECT_TRUE(Same(menu_GameOptions, menu_DefaultOptions)) << c.key << "=" << c.value;
    EXPECT_EQ(menu_CurRes, 0) << c.key;
    const std::string msg = err_LastMessage();
    EXPECT_NE(msg.find(c.key), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.value), std::string::npos) << msg;
  }
}

// Fills the struct, writes it, resets it and reads it back. A new option that lacks its write or
// its read shows up in the final comparison, provided it is given a value here that differs from
// its default.
TEST_F(OptionsIniTest, EveryKeySurvivesWriteAndRead) {
  GameOptions o = menu_DefaultOptions;
  o.gfx_set = 200;
  o.details = 2;
  o.texture_scale = 1;
  o.lod_handling = 1;
  o.shadow_detail = 2;
  o.floor_mipmapping = 1;
  o.camera_limits = 2;
  o.floor_lod = 2;
  o.character_detail = 2;
  o.fog_plane = 37;
  // Four values each for brightness, contrast and gamma, in the order red, green, blue, alpha.
  // Alpha isn't held to the limits of the colours: brightness 0.99 and gamma 0 are accepted there,
  // while 51 hundredths is too much for green and 49 too little for the red gamma.
  const float colours[12] = {-0.5f, 0.25f, 0.07f, 0.99f, 0.0f, 2.0f, 1.33f, 1.5f, 0.5f, 6.0f, 4.21f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    o.brightness[i] = colours[i];
    o.contrast[i] = colours[4 + i];
    o.gamma[i] = colours[8 + i];
  }
  o.gamma[0] = 0.51f;
  o.master_vol = 127;
  o.sfx_vol = 1;
  o.msx_vol = 64;
  o.speech_vol = 100;
  o.msx_freq = 4;
  o.speed = 160;
  o.camera_speed = 99;
  o.mouse_speed = 500;
  o.scroll_speed = 3;
  o.nachtwaechter = 0;
  o.show_cursor_txt = 0;
  o.show_geb_info = 0;
  snprintf(o.stadt, sizeof o.stadt, "%s", "Nuernberg");
  o.historie = 3;
  o.mission = -7;
  o.net_mission = 12;
  o.panel_mode = 4;
  o.help_events = 0;
  o.difficulty = 2;
  o.hints = 0;
  o.panel_help = 0;
  menu_GameOptions = o;
  // The resolution is kept outside GameOptions, so it has to be set, reset and checked separately.
  menu_CurRes = 2;
  ASSERT_EQ(menu_WriteOptionsIni(), 1);
  // Without this reset the test would pass even if reading did nothing.
  menu_GameOptions = menu_DefaultOptions;
  menu_CurRes = 0;
  const unsigned before = err_MessageCount();
  menu_ReadOptionsIni();
  EXPECT_EQ(err_MessageCount(), before);
  EXPECT_EQ(menu_CurRes, 2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(menu_GameOptions.brightness[i], o.brightness[i]) << i;
    EXPECT_FLOAT_EQ(menu_GameOptions.contrast[i], o.contrast[i]) << i;
    EXPECT_FLOAT_EQ(menu_GameOptions.gamma[i], o.gamma[i]) << i;
  }
  // Colours come back as hundredths in single precision; the rest exactly.
  memcpy(menu_GameOptions.brightness, o.brightness, sizeof o.brightness);
  memcpy(menu_GameOptions.contrast, o.contrast, sizeof o.contrast);
  memcpy(menu_GameOptions.gamma, o.gamma, sizeof o.gamma);
  EXPECT_TRUE(Same(menu_GameOptions, o));
}

// The folder has no write permission, so creating the file fails for a normal user. Root isn't
// bound by that, hence the second way below.
TEST_F(OptionsIniTest, AFailedWriteIsReported) {
  const std::string locked = dir / "locked";
  mkdir(locked.c_str(), 0500);
  const std::string path = locked + "/game.ini";
  menu_SettingsFile = path.c_str();
  if (geteuid() == 0) {
    // root writes anyway; a folder in place of the file fails for everyone.
    mkdir(path.c_str(), 0700);
  }
  EXPECT_EQ(menu_WriteOptionsIni(), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("menu_WriteOptionsIni()"), std::string::npos);
}

// Row 0 has the same height and pitch at both ends, which fixes the camera. Rows 1 and 2 run from
// a low, flat view to a high, steep one: row 1 from 27 to 62 degrees downward, row 2 from 6 to 60.
TEST_F(OptionsIniTest, CameraLimitsAndGameSpeedAreHandedOver) {
  struct Case {
    int row;
    float h0, p0, h1, p1;
  } cases[] = {{0, 1200, -0.9f, 1200, -0.9f}, {1, 650, -0.4712389f, 1800, -1.0821041f},
               {2, 190, -0.1047198f, 2400, -1.0471976f}};
  for (const Case& c : cases) {
    menu_GameOptions.camera_limits = static_cast<uint8_t>(c.row);
    menu_ApplyCameraLimits();
    EXPECT_FLOAT_EQ(sv_CameraLimits[0].Height, c.h0) << c.row;
    EXPECT_FLOAT_EQ(sv_CameraLimits[0].Pitch, c.p0) << c.row;
    EXPECT_FLOAT_EQ(sv_CameraLimits[1].Height, c.h1) << c.row;
    EXPECT_FLOAT_EQ(sv_CameraLimits[1].Pitch, c.p1) << c.row;
  }
  menu_GameOptions.speed = 80;
  menu_GameOptions.camera_speed = 30;
  menu_ApplyGameOptions();
  EXPECT_FLOAT_EQ(ch_WalkSpeed, 0.75f);
  EXPECT_EQ(sv_FlightBaseTime, 70);
  // A master volume of 127 is full scale and leaves the other volumes as they are: 64 * 127 / 127
  // = 64.
  menu_GameOptions.master_vol = 127;
  menu_GameOptions.sfx_vol = 64;
  menu_GameOptions.msx_vol = 100;
  EXPECT_EQ(menu_SampleVolume(), 64);
  EXPECT_EQ(menu_MusicVolume(), 100);
  menu_GameOptions.master_vol = 63;
  EXPECT_EQ(menu_SampleVolume(), 31) << "64 x 63/127 cut";
}

}  // namespace
