// The shared entry as game_ddraw has it: of the command line it knows only
// DIRECTWINDOW, FULLSCREEN, MO_MONEY, STADT=, BERUF=, IP= and PORT= (every
// other flag keeps its default), and its window titles end after the
// version number.
#include <string>

#include <gtest/gtest.h>

#include "main.h"
#include "main_device.h"

TEST(DdProgram, KnowsOnlyItsSevenSwitches) {
  ASSERT_EQ(main_DDrawProgram, 1);
  main_MoMoney = main_Cheats = main_QuickStart = main_Hotkeys = main_TestCombat = main_GodMode = 0;
  main_ShowIntro = main_CreateSaves = main_AutoTest = main_MakeText = 0;
  main_IncludeAi = main_RoundInfo = 1;
  main_Windowed = 0;
  main_JoinFlag = 0;
  main_ApplySwitches("directwindow mo_money cheats quickstart hotkeys test_combat god_mode no_ai no_roundinfo "
                     "show_intro create_saves auto_test make_text stadt=\"Nuernberg\" ip=\"10.0.0.2\" port=\"7777\"");
  EXPECT_EQ(main_Windowed, 1);
  EXPECT_EQ(main_MoMoney, 1);
  // Values come from the upper-cased line, as in the other program.
  EXPECT_STREQ(main_Stadt, "NUERNBERG");
  EXPECT_STREQ(main_Host, "10.0.0.2");
  EXPECT_EQ(main_JoinFlag, 1);
  EXPECT_EQ(main_Port, 7777);
  // The developer switches keep their defaults.
  for (int flag : {main_Cheats, main_QuickStart, main_Hotkeys, main_TestCombat, main_GodMode, main_ShowIntro,
                   main_CreateSaves, main_AutoTest, main_MakeText})
    EXPECT_EQ(flag, 0);
  EXPECT_EQ(main_IncludeAi, 1);
  EXPECT_EQ(main_RoundInfo, 1);
  main_ApplySwitches("FULLSCREEN");
  EXPECT_EQ(main_Windowed, 0);
}

TEST(DdProgram, TitlesEndAfterTheVersion) {
  const struct {
    int language;
    const char* title;
  } kCases[] = {{0, "Die Orvek - Version 1.05"},
                {1, "Halvane - The Orvek Version 1.05"},
                {2, "Halvane - Les Tessarine 1.05b"}};
  for (const auto& c : kCases) {
    char out[128] = "unchanged";
    main_FormatVersion(c.language, "Sep 18 2003", out, sizeof(out));
    EXPECT_STREQ(out, c.title) << c.language;
  }
  char out[128] = "unchanged";
  main_FormatVersion(3, "Sep 18 2003", out, sizeof(out));
  EXPECT_STREQ(out, "unchanged");
}
