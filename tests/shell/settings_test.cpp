// The settings file and the command line of the entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "main.h"
#include "test_util.h"

namespace {

struct Settings : ::testing::Test {
  TempDir dir;
  std::string prog() { return dir.path + "/"; }
  void read(const char* line = "") { main_ReadSettings(prog().c_str(), line); }
};

TEST_F(Settings, EveryKeyTakesItsDefaultWithoutASettingsFile) {
  read();
  EXPECT_EQ(std::string(main_SettingsPath), prog() + "orvek.ini");
  EXPECT_STREQ(main_ServerPath, "Server\\Server.dll");
  EXPECT_EQ(main_TextureDivider, 0);
  EXPECT_EQ(main_MusicOn, 0);
  EXPECT_EQ(main_SfxOn, 0);
  EXPECT_EQ(main_WeatherOn, 1);
  EXPECT_EQ(main_Windowed, 0);  // "FULLSCREEN"
  EXPECT_STREQ(main_GfxPath, "\\project\\gfx\\");
  EXPECT_STREQ(main_GamePath, "\\project\\game\\");
  EXPECT_STREQ(main_MoviePath, "\\project\\movie\\");
  EXPECT_STREQ(main_Language, "german");
  EXPECT_EQ(main_ShowIntro, 0);
  EXPECT_EQ(main_CurRes, 0);
  EXPECT_EQ(main_ScreenWidth, 800);
  EXPECT_EQ(main_ScreenHeight, 600);
  EXPECT_STREQ(main_Stadt, "Augsburg");
  EXPECT_STREQ(main_Host, "127.0.0.1");
  EXPECT_EQ(main_Port, 7531);
  EXPECT_EQ(main_IncludeAi, 1);
  EXPECT_EQ(main_RoundInfo, 1);
  EXPECT_EQ(main_JoinFlag, 0);
  EXPECT_EQ(std::string(main_ProgramDirNoSep), dir.path);
}

TEST_F(Settings, KeysComeFromGameIniElseOrvekIni) {
  const std::string full =
      "[General]\nBildmodus=directwindow\nGfxPath=/g/\nGamePath=/p/\nMoviePath=/m/\nLanguage=english\n"
      "show_intro=1\nStadt=Koeln\n[Gfx]\nTextureDivider=2\ncur_res=1\n[Sound]\nmsx=1\nsfx=1\nweather=0\n"
      "[Network]\nServer=srv\\s.dll\nHost=10.0.0.1\nPort=99\n";
  WriteFile(dir / "orvek.ini", full);
  read();
  EXPECT_EQ(std::string(main_SettingsPath), prog() + "orvek.ini");
  EXPECT_EQ(main_Windowed, 1);
  EXPECT_STREQ(main_GfxPath, "/g/");
  EXPECT_STREQ(main_GamePath, "/p/");
  EXPECT_STREQ(main_MoviePath, "/m/");
  EXPECT_STREQ(main_Language, "english");
  EXPECT_EQ(main_ShowIntro, 1);
  EXPECT_STREQ(main_Stadt, "Koeln");
  EXPECT_EQ(main_TextureDivider, 2);
  EXPECT_EQ(main_CurRes, 1);
  EXPECT_EQ(main_ScreenWidth, 1024);
  EXPECT_EQ(main_ScreenHeight, 768);
  EXPECT_EQ(main_MusicOn, 1);
  EXPECT_EQ(main_SfxOn, 1);
  EXPECT_EQ(main_WeatherOn, 0);
  EXPECT_STREQ(main_ServerPath, "srv\\s.dll");
  EXPECT_STREQ(main_Host, "10.0.0.1");
  EXPECT_EQ(main_Port, 99);

  // game.ini wins as soon as it exists, even with a section missing.
  WriteFile(dir / "game.ini", "[Gfx]\ncur_res=2\n");
  read();
  EXPECT_EQ(std::string(main_SettingsPath), prog() + "game.ini");
  EXPECT_EQ(main_ScreenWidth, 1152);
  EXPECT_EQ(main_ScreenHeight, 864);
  EXPECT_STREQ(main_GfxPath, "\\project\\gfx\\");
  EXPECT_EQ(main_Port, 7531);
}

TEST_F(Settings, UnopenableGameIniFallsBackToOrvekIni) {
  WriteFile(dir / "orvek.ini", "[General]\nStadt=Ulm\n");
  // A name that is there but does not open for reading.
  std::filesystem::create_symlink(dir / "missing-target", dir / "game.ini");
  read();
  EXPECT_EQ(std::string(main_SettingsPath), prog() + "orvek.ini");
  EXPECT_STREQ(main_Stadt, "Ulm");
}

TEST_F(Settings, BildmodusAndResolutionTable) {
  struct Case { const char* bildmodus; const char* cur_res; int windowed, width, height; } cases[] = {
      {"DIRECTWINDOW", "0", 1, 800, 600},
      {"DirectWindow", "1", 1, 1024, 768},
      {"\"DIRECTWINDOW \"", "2", 0, 1152, 864},  // the word with a blank is full screen
      {"FULLSCREEN", "3", 0, 800, 600},          // beyond the table: its first row
      {"window", "258", 0, 1152, 864},           // stored as a byte: 258 is 2
      {"", "-1", 0, 800, 600},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "game.ini", std::string("[General]\nBildmodus=") + c.bildmodus + "\n[Gfx]\ncur_res=" +
                                    c.cur_res + "\n");
    read();
    EXPECT_EQ(main_Windowed, c.windowed) << c.bildmodus;
    EXPECT_EQ(main_ScreenWidth, c.width) << c.cur_res;
    EXPECT_EQ(main_ScreenHeight, c.height) << c.cur_res;
  }
}

TEST_F(Settings, CommandLineSwitches) {
  WriteFile(dir / "game.ini", "[General]\nBildmodus=DIRECTWINDOW\n");
  struct Case {
    const char* line;
    int* flag;
    int expected;
  } cases[] = {
      {"", &main_Windowed, 1},
      {"fullscreen", &main_Windowed, 0},
      {"-DirectWindow -FullScreen", &main_Windowed, 0},  // FULLSCREEN wins
      {"x NO_AIRSHIP", &main_IncludeAi, 0},              // found inside another word
      {"include_ai no_ai", &main_IncludeAi, 0},
      {"include_ai", &main_IncludeAi, 1},
      {"mo_money", &main_MoMoney, 1},
      {"manualinit", &main_ManualInit, 1},
      {"cheats", &main_Cheats, 1},
      {"quickstart", &main_QuickStart, 1},
      {"no_roundinfo", &main_RoundInfo, 0},
      {"debug_ai", &main_DebugAi, 1},
      {"god_mode", &main_GodMode, 1},
      {"test_combat", &main_TestCombat, 1},
      {"make_text", &main_MakeText, 1},
      {"static_prices", &main_StaticPrices, 1},
      {"hotkeys", &main_Hotkeys, 1},
      {"show_intro", &main_ShowIntro, 1},
      {"create_saves", &main_CreateSaves, 1},
      {"use_ai_ini", &main_UseAiIni, 1},
      {"auto_test", &main_AutoTest, 1},
      {"HOTKEYS HOTKEY_USER=\"vornel\"", &main_HotkeyUser, 1},
      {"HOTKEYS HOTKEY_USER=\"kestor\"", &main_HotkeyUser, 2},
      {"HOTKEYS HOTKEY_USER=\"other\"", &main_HotkeyUser, 0},
      {"HOTKEY_USER=\"vornel\"", &main_HotkeyUser, 0},  // without HOTKEYS nothing
      {"IP=\"1.2.3.4\"", &main_JoinFlag, 1},
      {"PORT=\"4711\"", &main_Port, 4711},
      {"PORT=\"abc\"", &main_Port, 0},
  };
  for (const Case& c : cases) {
    read(c.line);
    EXPECT_EQ(*c.flag, c.expected) << c.line;
  }
}

TEST_F(Settings, ValueSwitchesAreUpperCasedAndCutToTheirField) {
  read("STADT=\"Nuernberg\" BERUF=\"Schmied\" IP=\"host.example\"");
  EXPECT_STREQ(main_Stadt, "NUERNBERG");
  EXPECT_STREQ(main_Beruf, "SCHMIED");
  EXPECT_STREQ(main_Host, "HOST.EXAMPLE");

  read("stadt=\"Bremen");  // no closing quote: empty
  EXPECT_STREQ(main_Stadt, "");

  std::string long_city(300, 'k');
  read(("STADT=\"" + long_city + "\" IP=\"" + std::string(500, '9') + "\"").c_str());
  EXPECT_EQ(strlen(main_Stadt), sizeof(main_Stadt) - 1);
  EXPECT_EQ(std::string(main_Stadt), std::string(sizeof(main_Stadt) - 1, 'K'));
  EXPECT_EQ(strlen(main_Host), sizeof(main_Host) - 1);
  std::string long_beruf(2000, 'b');
  read(("BERUF=\"" + long_beruf + "\"").c_str());
  EXPECT_EQ(strlen(main_Beruf), sizeof(main_Beruf) - 1);
}

TEST_F(Settings, ProfessionOfTheQuickStartDefaultsToSix) {
  EXPECT_EQ(main_ChooseProfession(""), 6);
  EXPECT_EQ(main_ChooseProfession(nullptr), 6);
  EXPECT_EQ(main_ChooseProfession("NOSUCHTRADE"), 6);
}

}  // namespace
