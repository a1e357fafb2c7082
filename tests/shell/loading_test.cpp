// The loading screen of a session on the headless device with the demo
// bank and forms: its form and bar, the percentages and the scene loader's
// callback, the fade to black that ends it, and what it looks like.
#include <SDL.h>

#include <string>

#include "d2.h"
#include "di.h"
#include "err.h"
#include "frame_test_util.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "sv_master.h"
#include "txt.h"
#include "ui_test_util.h"

namespace {

class LoadingTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(di_Init(nullptr, nullptr, 1), 1);
    for (int i = 0; i < 100; i++) tb_TimerTick();
    InstallDuties();
    sv_ResetMasterStack();
    g_frame = 0;
    g_ticks_per_frame = 1;
    g_script = nullptr;
    GameModeFlags = MAIN_MODE_NEW | MAIN_MODE_SINGLE;
    main_QuitProgram = 0;
  }
  void TearDown() override {
    g_script = nullptr;
    if (main_LoadingForm > 0) d2_CloseForm(main_LoadingForm);
    main_LoadingForm = -1;
    d2_FreeAllFades();
    sv_Duties = sv_DefaultDuties;
    di_Shutdown();
    UiFixture::TearDown();
  }
  int Bar() { return d2_GetWindowObject(main_LoadingForm, 1, 0); }
  int BarValue() { return d2_Objects[Bar()].slider.value; }
  // Mean brightness of the back buffer, 0 to 255.
  double Brightness() {
    std::vector<uint32_t> px = Grab();
    double sum = 0;
    for (uint32_t p : px) sum += ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3.0;
    return sum / (double)px.size();
  }
};

TEST_F(LoadingTest, TheBarStandsAboveTheBottomEdgeAndShowsPercentages) {
  main_ShowLoading();
  ASSERT_GT(main_LoadingForm, 0) << err_LastMessage();
  EXPECT_STREQ(d2_Forms[main_LoadingForm].name, "Misc\\Loading_game");
  EXPECT_EQ(sv_SkipDraw, 1);
  EXPECT_EQ(d2_Background, d2_FindBank("_LOADING_PIC"));
  // The frame window: centred, 48 pixels above the bottom edge.
  const d2_Window& w0 = d2_Windows[d2_GetFormWindow(main_LoadingForm, 0)];
  EXPECT_EQ(w0.y + w0.height, SH - 48);
  EXPECT_EQ(w0.x + w0.width / 2, SW / 2);
  // The bar is the first object of window 1.
  ASSERT_GE(Bar(), 0);
  const d2_Object& bar = d2_Objects[Bar()];
  EXPECT_EQ(bar.kind, D2_KIND_SLIDER);
  EXPECT_EQ(bar.slider.minimum, 0);
  EXPECT_EQ(bar.slider.maximum, 582);
  EXPECT_EQ(bar.slider.length, 582);
  struct {
    int percent, value;
  } cases[] = {{0, 0}, {5, 29}, {50, 291}, {100, 582}, {33, 192}};
  for (auto& c : cases) {
    main_SetLoadingProgress("ignored", c.percent);
    EXPECT_EQ(BarValue(), c.value) << c.percent << "%";
  }
}

TEST_F(LoadingTest, TheSceneLoaderFillsTenToEightyPercent) {
  main_ShowLoading();
  ASSERT_GT(main_LoadingForm, 0);
  struct {
    int phase, done, total, value;
  } cases[] = {
      {0, 0, 10, 10 * 582 / 100},           // phase 0 starts at 10 %
      {0, 5, 10, (10 + 17) * 582 / 100},    // 5 of 10: 5 x 70 / 20 = 17
      {0, 10, 10, 45 * 582 / 100},
      {1, 3, 7, (45 + 15) * 582 / 100},     // 3 x 70 / 14 = 15
      {1, 7, 7, 80 * 582 / 100},
      {0, 4, 0, 10 * 582 / 100},            // no total: the phase's start
  };
  for (auto& c : cases) {
    main_LoadingProgressCb(c.phase, c.done, c.total);
    EXPECT_EQ(BarValue(), c.value) << c.phase << ": " << c.done << "/" << c.total;
  }
  // The same phase-1 figure again is not shown again; phase 0 always is.
  main_LoadingProgressCb(1, 2, 4);
  EXPECT_EQ(BarValue(), (45 + 17) * 582 / 100);
  d2_SetValue(Bar(), 0, 582, 1);
  main_LoadingProgressCb(1, 2, 4);
  EXPECT_EQ(BarValue(), 1);
  main_LoadingProgressCb(2, 2, 4);   // other phases show nothing
  EXPECT_EQ(BarValue(), 1);
  main_LoadingProgressCb(0, 0, 4);
  EXPECT_EQ(BarValue(), 10 * 582 / 100);
}

TEST_F(LoadingTest, ANetworkGameTakesItsOwnFormAndAMissingFormIgnoresProgress) {
  GameModeFlags = MAIN_MODE_NEW | MAIN_MODE_NETWORK;
  main_ShowLoading();
  ASSERT_GT(main_LoadingForm, 0);
  EXPECT_STREQ(d2_Forms[main_LoadingForm].name, "Misc\\Loading_net");
  // The status lines of the world building go into its window 2, one at a
  // time, centred.
  const int status = d2_GetFormWindow(main_LoadingForm, 2);
  ASSERT_GE(status, 0);
  io_SetLanguage("english");
  snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
  ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
  main_NetzStatus(6350, 3);
  ASSERT_NE(d2_Windows[status].text, nullptr);
  EXPECT_STREQ(d2_Windows[status].text, "$CWaiting for the players: 3 in this game");
  main_NetzStatus(6347, 3);
  EXPECT_STREQ(d2_Windows[status].text, "$CReceiving the town ...");
  txt_CloseText();
  d2_CloseForm(main_LoadingForm);
  // Without a form every progress call is ignored.
  main_LoadingForm = -1;
  main_SetLoadingProgress(nullptr, 50);
  main_LoadingProgressCb(0, 1, 2);
  EXPECT_EQ(main_LoadingForm, -1);
  EXPECT_EQ(Count().forms, 0);
}

TEST_F(LoadingTest, TheEndFadesToBlackAndClosesTheScreen) {
  main_ShowLoading();
  ASSERT_GT(main_LoadingForm, 0);
  main_SetLoadingProgress(nullptr, 100);
  d2_DrawAll(1);
  const double shown = Brightness();
  ASSERT_GT(shown, 40);
  std::vector<double> seen;
  uint32_t flags = 0;
  g_script = [&](int f) {
    if (f > 0) seen.push_back(Brightness());   // what the frame before drew
    flags = sv_MasterFlags;
  };
  main_EndLoading();
  g_script = nullptr;
  // 30 ticks of fade, at most three of them per frame.
  EXPECT_GE(g_frame, 10);
  EXPECT_LT(g_frame, 40);
  EXPECT_EQ(flags, 0x24086u);   // a local game: no game time
  ASSERT_GE(seen.size(), 5u);
  EXPECT_LT(seen[seen.size() / 2], shown);
  for (size_t i = 1; i < seen.size(); i++) EXPECT_LE(seen[i], seen[i - 1] + 1.0) << i;
  EXPECT_LT(seen.back(), shown * 0.2);
  // The last frame drew the fade complete: the screen is black.
  EXPECT_LT(Brightness(), 0.5);
  EXPECT_EQ(main_LoadingForm, -1);
  EXPECT_EQ(Count().forms, 0);
  EXPECT_EQ(d2_Background, -1);
  EXPECT_EQ(sv_SkipDraw, 0);
  for (d2_FadeInfo* f : d2_Fades) EXPECT_EQ(f, nullptr);
}

TEST_F(LoadingTest, TheLoadingScreenAtHalfway) {
  main_ShowLoading();
  ASSERT_GT(main_LoadingForm, 0);
  main_SetLoadingProgress(nullptr, 50);
  d2_CursorHidden = 1;
  d2_DrawAll(1);
  ExpectGolden("loading.png");
}

}  // namespace
