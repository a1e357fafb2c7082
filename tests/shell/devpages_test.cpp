// The developer overlay's pages of a computer person's desires, the town and
// a building's economy, written into a window of the interface engine.
#include <string>

#include "ai.h"
#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "io.h"
#include "main_devkeys.h"
#include "sv_weather.h"
#include "txt.h"
#include "ui_test_util.h"

namespace {

// Each test gets the demo tables, the German texts and an open window; Page() runs one page
// function against that window and hands back the text it left, which the tests search for
// substrings.
class DevPagesTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // A failed ASSERT in the base SetUp() returns only from that function, so without this check
    // the setup would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    UseDemoForms();
    io_SetLanguage("german");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "german");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ResetPlayers();
    // The hooks are global; they are copied before gm_ConnectFormatter() so that TearDown() can
    // put back what was there before this test.
    saved_hooks = io_Game;
    gm_ConnectFormatter();
    window = d2_OpenWindow(8, 32, 320, 256, 0x10);
    ASSERT_GE(window, 0);
  }
  void TearDown() override {
    txt_CloseText();
    io_Game = saved_hooks;
    gm_ResetPlayers();
    gm_FreeTables();
    UiFixture::TearDown();
  }
  // What a page wrote into a fresh window.
  template <class F>
  std::string Page(F write) {
    // Cleared first, so a search cannot match text left by an earlier page in the same test.
    d2_ClearWindow(window, 0);
    d2_CurrentWindow = window;
    write();
    const char* t = d2_Windows[window].text;
    // A window without text yields an empty string, since a std::string must not be built from a
    // null pointer.
    return t ? t : "";
  }
  int window = -1;
  io_GameHooks saved_hooks;
};

TEST_F(DevPagesTest, TheDesirePageListsAllFourteenWithTheirValues) {
  uint16_t s = gm_CreatePlayer(3, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(s, GM_NO_SLOT);
  PlayerRecord* p = &gm_Players[s];
  ai_MainDesire(p) = AI_GELD;
  ai_Value(p, AI_TRAEGHEIT) = 250;
  ai_Gain(p, AI_TRAEGHEIT) = 2;
  ai_Decay(p, AI_TRAEGHEIT) = 0.004f;  // tends to 2 / 0.004 = 500
  std::string t = Page([&] { sv_DesiresPage(s); });
  EXPECT_NE(t.find("Main desire: Geld"), std::string::npos) << t;
  EXPECT_NE(t.find("0.) Aps"), std::string::npos) << t;
  EXPECT_NE(t.find("13.) Trägheit"), std::string::npos) << t;
  // The values are searched from the name onwards, so a 250 or 500 printed earlier on the page
  // does not count.
  size_t at = t.find("Trägheit");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(t.find("250", at), std::string::npos) << t;
  EXPECT_NE(t.find("500", at), std::string::npos) << t;
  EXPECT_NE(Page([] { sv_DesiresPage(GM_PLAYERS - 1); }).find("Free player slot"), std::string::npos);
}

TEST_F(DevPagesTest, TheTownPageShowsPopulationSplendourAndTheHoursWeather) {
  gm_CurrentTown = 0;
  gm_Markt[0].Population = 4321;
  gm_Markt[0].Splendour = 87;
  // Hour 10 selects entry 10 of the rain table as the current value and entry 11 as the one in
  // brackets.
  gm_Now = {2, 10, 0, 0};
  sv_RainPerHour[10] = 499;
  sv_RainPerHour[11] = 150;
  std::string t = Page([] { sv_TownPage(); });
  EXPECT_NE(t.find("Einwohner: 4.321"), std::string::npos) << t;
  EXPECT_NE(t.find("Prunk: 87"), std::string::npos) << t;
  EXPECT_NE(t.find("EISEN"), std::string::npos) << t;
  EXPECT_NE(t.find("499 (150)"), std::string::npos) << "this hour and the next: " << t;
  // The rain table is global and TearDown() leaves it alone, so the two entries are zeroed here.
  sv_RainPerHour[10] = sv_RainPerHour[11] = 0;
}

TEST_F(DevPagesTest, TheEconomyPageNamesTheBuildingsPeopleOrSaysThereIsNone) {
  EXPECT_NE(Page([] { sv_EconomyPage(nullptr); }).find("Keine Informationen"), std::string::npos);
  int list[GM_GEB_PROTS];
  // list[0] is used below and holds a prototype only if at least one was found.
  ASSERT_GT(gm_GetGebaeudeProtsOfType(8, list), 0);
  uint16_t owner = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  snprintf(gm_Players[owner].FirstName, sizeof gm_Players[owner].FirstName, "Hanno");
  GebaeudeInst* g = gm_CreateGebaeude(list[0], owner);
  ASSERT_NE(g, nullptr);
  g->Budget = 45678;
  std::string t = Page([&] { sv_EconomyPage(g); });
  EXPECT_NE(t.find("Budget: 45.678"), std::string::npos) << t;
  EXPECT_NE(t.find("Workers: 0"), std::string::npos) << t;
  EXPECT_NE(t.find("Owner: Hanno"), std::string::npos) << t;
}

}  // namespace
