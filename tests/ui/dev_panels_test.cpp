// The developers' town statistics and tax history panels on the headless
// device with the demo forms and texts: what they show, the refresh every
// two game minutes, and the right click that closes them.
#include <cstring>
#include <string>

#include "di.h"
#include "gm.h"
#include "io.h"
#include "sim.h"
#include "txt.h"
#include "ui_demo_game.h"
#include "ui_frame.h"
#include "ui_test_util.h"

namespace {

// The panel's loop, frame by frame: each frame keeps the text of the open
// panel, then runs the step of the script; after it, a right click.
std::string g_text[8];
int g_frame, g_leave;
void (*g_step[8])();

std::string PanelText() {
  for (int f = 1; f < D2_MAX_FORMS; f++) {
    if (!d2_Forms[f].in_use) continue;
    const int w = d2_GetFormWindow(f, 1);
    if (w >= 0 && d2_Windows[w].text) return d2_Windows[w].text;
  }
  return {};
}

int ScriptedFrame(ui_LoopFn, uint32_t) {
  if (g_leave) return 0;
  di_Buttons[DI_RCLICK] = 0;
  d2_DrawAll(1);
  shp_FlushQuads();
  shp_EndQuads();
  const int f = g_frame++;
  if (f < 8) g_text[f] = PanelText();
  if (f < 8 && g_step[f]) g_step[f]();
  else if (f >= 3) di_Buttons[DI_RCLICK] = 1;
  return 1;
}

class DevPanelTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ui_LoadDemoGame(DataRoot(), nullptr);
    if (HasFatalFailure()) return;
    saved = ui_Frame;
    ui_Frame.master = ScriptedFrame;
    ui_Frame.leave = [] { g_leave = 1; };
    for (auto& t : g_text) t.clear();
    for (auto& s : g_step) s = nullptr;
    g_frame = g_leave = 0;
    gm_Now = GameTime{20, 9, 30, 0};
  }
  void BeforeDeviceRelease() override {
    ui_Frame = saved;
    txt_CloseText();
    gm_FreeTables();
    io_Game = {};
    gm_TextSource = nullptr;
    UiFixture::BeforeDeviceRelease();
  }
  ui_FrameHooks saved{};
};

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

TEST_F(DevPanelTest, StatisticsShowTheTownValuesAndRefreshEveryTwoGameMinutes) {
  sim_PossiblePopulation = 250.0f;
  sim_ActualPopulation = 123.5f;
  sim_Residential = 3.0f;
  sim_Industry = 2.0f;
  // One game minute later nothing is refreshed; two minutes after the
  // panel opened the new population shows.
  g_step[0] = [] {
    sim_ActualPopulation = 130.0f;
    gm_Now.minute = 31;
  };
  g_step[1] = [] { gm_Now.minute = 32; };
  EXPECT_EQ(sim_StatisticsPanel(), 1) << err_LastMessage();
  EXPECT_TRUE(Has(g_text[0], "$AM\xF6gliche Einwohnerzahl: 250.0")) << g_text[0];
  EXPECT_TRUE(Has(g_text[0], "Tats\xE4" "chliche Einwohnerzahl: 123.5")) << g_text[0];
  EXPECT_TRUE(Has(g_text[0], "Geb Ratio: 1.500")) << g_text[0];
  EXPECT_TRUE(Has(g_text[0], "Residential: 3.000")) << g_text[0];
  EXPECT_TRUE(Has(g_text[0], " // Industry: 2.000")) << g_text[0];
  EXPECT_TRUE(Has(g_text[1], "Einwohnerzahl: 123.5")) << "one minute: not yet refreshed";
  EXPECT_TRUE(Has(g_text[2], "Einwohnerzahl: 130.0")) << g_text[2];
  EXPECT_LE(g_frame, 6) << "a right click closes the panel";
  for (int f = 1; f < D2_MAX_FORMS; f++) EXPECT_FALSE(d2_Forms[f].in_use) << "form " << f << " stayed open";
}

TEST_F(DevPanelTest, StatisticsNameTheBuildingTypesByTheirTexts) {
  EXPECT_EQ(sim_StatisticsPanel(), 1) << err_LastMessage();
  // The first line is the name of building type 1 (text 2096) and its count.
  char name[128];
  io_TextToBuffer(name, "%s", 2096);
  ASSERT_TRUE(name[0]) << "the demo texts name building type 1";
  EXPECT_EQ(g_text[0].rfind(std::string("$C") + name + ": ", 0), 0u) << g_text[0];
}

TEST_F(DevPanelTest, TaxHistoryShowsSeventeenRoundsEndingWithTheCurrentOne) {
  for (int i = 0; i < SIM_TAX_YEARS; ++i) sim_TaxStatistics[0][i] = 0;
  EXPECT_EQ(sim_TaxHistoryPanel(), 1) << err_LastMessage();
  // Round 20: the lines run from round 4 to round 20.
  int lines = 0;
  for (size_t at = g_text[0].find("Runde "); at != std::string::npos; at = g_text[0].find("Runde ", at + 1)) lines++;
  EXPECT_EQ(lines, 17) << g_text[0];
  EXPECT_TRUE(Has(g_text[0], "Runde 4:   ")) << g_text[0];
  EXPECT_TRUE(Has(g_text[0], "Runde 20:   ")) << g_text[0];
  EXPECT_FALSE(Has(g_text[0], "Runde 21:")) << g_text[0];
}

TEST_F(DevPanelTest, WithoutTheFrameStepThePanelsReportAndOpenNothing) {
  ui_Frame.master = nullptr;
  EXPECT_EQ(sim_TaxHistoryPanel(), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("sim_TaxHistoryPanel(): "), std::string::npos) << err_LastMessage();
  for (int f = 1; f < D2_MAX_FORMS; f++) EXPECT_FALSE(d2_Forms[f].in_use);
}

}  // namespace
