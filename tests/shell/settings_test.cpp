// The settings file and the command line of the entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io.h"
#include "main.h"
#include "main_later.h"
#include "test_util.h"

namespace {

// Exercises main_ReadSettings by writing ini files into a test directory, reading them together
// with a command line, and comparing the main_ globals it fills. A test first writes its file,
// then calls read(), then checks, because the globals change only on a read. GoogleTest builds a
// new fixture for each test, but the globals outlive it, so the expectations also depend on every
// read replacing earlier values. The later tests pass those values on to the profession lookup,
// the quick start record and the language index.
struct Settings : ::testing::Test {
  TempDir dir;
  // The trailing slash is needed: the expected settings paths are this string with the file name
  // appended directly.
  std::string prog() { return dir.path + "/"; }
  // The empty default line carries no switches, so only the ini file and the built-in defaults
  // decide the result.
  void read(const char* line = "") { main_ReadSettings(prog().c_str(), line); }
};

TEST_F(Settings, EveryKeyTakesItsDefaultWithoutASettingsFile) {
  read();
  // Neither ini file exists here, yet the path names orvek.ini. A filled path is therefore no sign
  // that a file was found.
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
  // Each value differs from the default checked in the test above, so a key that is not read shows
  // up as a failure.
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
  // orvek.ini still holds Port=99 and GfxPath=/g/, and the globals still hold them from the first
  // read. The defaults expected below show that the two files are not merged and that a missing
  // key resets its global.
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
  // Ulm differs from the default Augsburg, so this proves that orvek.ini was really read and not
  // just named in the path.
  EXPECT_STREQ(main_Stadt, "Ulm");
}

TEST_F(Settings, BildmodusAndResolutionTable) {
  // The table has rows 0 to 2, and any other index takes row 0. The index is cut to a byte first:
  // 258 - 256 = 2 gives 1152x864, while -1 becomes 255, lies past the table and gives 800x600.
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
  // The file asks for a window, so the row with the empty line yields 1 from the file, and the
  // fullscreen rows show that a switch overrides it.
  WriteFile(dir / "game.ini", "[General]\nBildmodus=DIRECTWINDOW\n");
  // Each row points at the global it concerns, so one loop can check different variables. The
  // other globals are not looked at for that row.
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
  // Nothing is cleared between rows, so each read has to start afresh. HOTKEY_USER=kestor leaves
  // 2, and the next row expects 0 for an unknown name.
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

  // The name alone is enough to replace the setting: the result is empty, not the default
  // Augsburg.
  read("stadt=\"Bremen");  // no closing quote: empty
  EXPECT_STREQ(main_Stadt, "");

  // The lengths 300, 500 and 2000 must stay larger than the fields they fill. If a field grows
  // beyond its test value, nothing is cut any more and the length checks fail.
  std::string long_city(300, 'k');
  read(("STADT=\"" + long_city + "\" IP=\"" + std::string(500, '9') + "\"").c_str());
  // The last byte is kept for the terminator. sizeof gives the capacity only while these globals
  // are arrays; for a pointer it would give the pointer's size.
  EXPECT_EQ(strlen(main_Stadt), sizeof(main_Stadt) - 1);
  EXPECT_EQ(std::string(main_Stadt), std::string(sizeof(main_Stadt) - 1, 'K'));
  EXPECT_EQ(strlen(main_Host), sizeof(main_Host) - 1);
  std::string long_beruf(2000, 'b');
  read(("BERUF=\"" + long_beruf + "\"").c_str());
  EXPECT_EQ(strlen(main_Beruf), sizeof(main_Beruf) - 1);
}

// A value runs from the quote after the name to the next quote: blanks
// inside belong to it, and without the opening quote there is no value.
TEST_F(Settings, ValueSwitchesTakeOnlyTheTextBetweenTheirQuotes) {
  WriteFile(dir / "game.ini", "[General]\nStadt=Ulm\n[Network]\nHost=10.1.1.1\nPort=99\n");
  // A switch without a proper value still takes effect: STADT=Bremen empties the city instead of
  // keeping Ulm, PORT=4711 gives 0 instead of 99, and IP= sets the join flag even when the host
  // ends up empty. No blank is needed between a closing quote and the next switch.
  struct Case {
    const char* line;
    const char* stadt;
    const char* host;
    int port, join;
  } cases[] = {
      {"STADT=\"Bad Toelz\" QUICKSTART", "BAD TOELZ", "10.1.1.1", 99, 0},
      {"x STADT=\"Ulm am See\"PORT=\"12\"", "ULM AM SEE", "10.1.1.1", 12, 0},
      {"STADT=Bremen", "", "10.1.1.1", 99, 0},
      {"STADT= \"Bremen\"", "", "10.1.1.1", 99, 0},
      {"IP=1.2.3.4 PORT=4711", "Ulm", "", 0, 1},
      {"IP=\"1.2.3.4\" PORT=\"4711\"", "Ulm", "1.2.3.4", 4711, 1},
      {"IP=\"1.2.3.4", "Ulm", "", 99, 1},
  };
  for (const Case& c : cases) {
    read(c.line);
    EXPECT_STREQ(main_Stadt, c.stadt) << c.line;
    EXPECT_STREQ(main_Host, c.host) << c.line;
    EXPECT_EQ(main_Port, c.port) << c.line;
    EXPECT_EQ(main_JoinFlag, c.join) << c.line;
  }
  // The developer layout is named inside the quotes.
  read("HOTKEYS HOTKEY_USER=KESTOR");
  EXPECT_EQ(main_HotkeyUser, 0);
  read("HOTKEYS HOTKEY_USER=\"x\" kestor");
  EXPECT_EQ(main_HotkeyUser, 2);  // the rest of the line after the quote
}

TEST_F(Settings, ProfessionOfTheQuickStartDefaultsToSix) {
  // Empty, null and unknown names are all valid input and share the fallback index 6.
  EXPECT_EQ(main_ChooseProfession(""), 6);
  EXPECT_EQ(main_ChooseProfession(nullptr), 6);
  EXPECT_EQ(main_ChooseProfession("NOSUCHTRADE"), 6);
}

// The command line arrives upper-cased, the display names are not: the
// first name equal without regard to case is the profession.
TEST_F(Settings, ProfessionOfTheQuickStartMatchesInAnyLetterCase) {
  const char* names[MAIN_BERUF_COUNT] = {};
  // Fills the unused slots with empty strings, so that no null pointer is left for the comparison.
  for (const char*& n : names) n = "";
  names[0] = "Bettler";
  names[10] = "Schmied";
  names[41] = "Tischler";
  names[42] = "tischler";  // a second equal name never wins
  names[75] = "Zimmermann";
  // The whole name has to match: a missing letter or an extra blank gives 6. The empty request
  // also gives 6, although slot 1 holds an equal empty string, so it must not be matched against
  // the table.
  struct Case { const char* beruf; int index; } cases[] = {
      {"SCHMIED", 10}, {"schmied", 10}, {"sChMiEd", 10}, {"Schmied", 10},
      {"TISCHLER", 41}, {"BETTLER", 0}, {"ZIMMERMANN", 75},
      {"SCHMIED ", 6}, {"SCHMIE", 6}, {"BLACKSMITH", 6}, {"", 6},
  };
  for (const Case& c : cases) EXPECT_EQ(main_FindProfession(c.beruf, names), c.index) << c.beruf;

  // Through the command line as the quick start reads it.
  read("QUICKSTART BERUF=\"schmied\"");
  // main_Beruf holds SCHMIED after the read, which still finds "Schmied" in slot 10.
  EXPECT_EQ(main_FindProfession(main_Beruf, names), 10);
}

// The quick start: age 18, the first shield, sex 0, faith 1, the fourth
// talent 168, parents' professions 1 to 76 and portrait 87 of the character
// icons.
TEST_F(Settings, QuickStartRecord) {
  read("QUICKSTART");
  // The shape table is global and shared with other tests, so the entry is saved here and put back
  // at the end. The EXPECT checks do not leave the function on failure; an ASSERT could skip the
  // restore.
  int saved = main_GuiShapes[MAIN_GS_CHARACTER_ICONS];
  EXPECT_STREQ(main_GuiShapeNames[MAIN_GS_CHARACTER_ICONS], "_CHARACTER_ICONS");
  // With the icons starting at 300, portrait 87 becomes shape 300 + 87 = 387.
  main_GuiShapes[MAIN_GS_CHARACTER_ICONS] = 300;
  main_FillQuickStart();
  // This is a reference to the global record, so the second fill below changes what it shows.
  const PlayerStartRecord& r = main_StartRecord;
  EXPECT_EQ((int)r.portrait, 387);
  EXPECT_EQ(r.beruf, 6);
  EXPECT_EQ(r.age, 18);
  EXPECT_EQ((int)r.wappen, 1342);
  EXPECT_EQ(r.sex, 0);
  EXPECT_EQ(r.faith, 1);
  EXPECT_EQ(r.talents[3], 168);
  // Both ends of the range are allowed, so the test does not depend on which profession is picked.
  EXPECT_GE(r.father_beruf, 1);
  EXPECT_LE(r.father_beruf, 76);
  EXPECT_GE(r.mother_beruf, 1);
  EXPECT_LE(r.mother_beruf, 76);
  EXPECT_NE(r.first_name[0], 0);
  EXPECT_NE(r.family_name[0], 0);
  // A bank without the icons gives no portrait rather than some other shape.
  main_GuiShapes[MAIN_GS_CHARACTER_ICONS] = -1;
  main_FillQuickStart();
  // Adding the offset to the missing base would give -1 + 87 = 86, so the missing entry has to be
  // tested before the sum.
  EXPECT_EQ((int)main_StartRecord.portrait, -1);
  main_GuiShapes[MAIN_GS_CHARACTER_ICONS] = saved;
}

TEST_F(Settings, LanguageIndexFromTheName) {
  struct Case { const char* name; int index; } cases[] = {
      {"german", 0},  {"German", 0},   {"GERMAN", 0},   {"english", 1}, {"French", 2},
      {"italian", 3}, {"SPANISH", 4},  {"SPANISH ", 0xFFFF}, {"Deutsch", 0xFFFF}, {"", 0xFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(io_SetLanguage(c.name), c.index) << c.name;
    // The setter's result is also what is stored: an unknown name replaces the earlier index with
    // 0xFFFF instead of keeping it.
    EXPECT_EQ(io_GetLanguage(), c.index) << c.name;
  }
  WriteFile(dir / "game.ini", "[General]\nLanguage=English\n");
  read();
  // The loop above ended with 0xFFFF, so the 1 can only come from reading the settings, which sets
  // the index as well as the name.
  EXPECT_EQ(io_GetLanguage(), 1);
  EXPECT_STREQ(main_Language, "English");  // names folders as written
  WriteFile(dir / "game.ini", "[General]\n");
  read();
  // Without a Language key the default german applies, and the index goes from 1 back to 0.
  EXPECT_EQ(io_GetLanguage(), 0);
}

}  // namespace
