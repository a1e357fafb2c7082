// The chronicle's dialog on the parchment scroll, on a headless interface
// with the demo bank, forms, texts and the demo town's chronicle: the
// entries due one after another, each moved on by the OK control.
#include <SDL.h>

#include <cstring>
#include <string>

#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "frame_test_util.h"
#include "gm.h"
#include "he_session.h"
#include "hst.h"
#include "io.h"
#include "lc_stadt.h"
#include "sv_master.h"
#include "txt.h"
#include "ui_test_util.h"

namespace {

// Searching starts at 1 because 0 is the answer for no open form.
int OpenForm() {
  for (int f = 1; f < D2_MAX_FORMS; f++)
    if (d2_Forms[f].in_use) return f;
  return 0;
}
// Takes the window's place within the form, not its global number: 1 is the text, 2 the title, 3
// the date. A placeholder covers a missing form, window or text, so a failed find prints something
// readable.
std::string WindowText(int n) {
  const int form = OpenForm();
  const int w = form ? d2_GetFormWindow(form, n) : -1;
  return w >= 0 && d2_Windows[w].text ? d2_Windows[w].text : "<none>";
}
// The OK control is looked up by its id among the objects of the form's window 0. The result is an
// index into d2_Objects, or -1 while there is no form or no such control.
int OkButton() {
  const int w = OpenForm() ? d2_GetFormWindow(OpenForm(), 0) : -1;
  if (w < 0) return -1;
  for (int i = 0; i < d2_Windows[w].object_count; i++) {
    const int o = d2_Windows[w].objects[i];
    if (d2_Objects[o].in_use && d2_ObjectId(d2_Objects[o]) == D2_ID_OK) return o;
  }
  return -1;
}

class ChronicleDialogTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    // A failed ASSERT inside a helper only leaves that helper, so the setup has to ask after each
    // one before it goes on.
    if (HasFatalFailure()) return;
    UseDemoForms();
    io_SetLanguage("german");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "german");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    saved_town_ = init_StadtRecords[0];
    memset(&init_StadtRecords[0], 0, sizeof init_StadtRecords[0]);
    strcpy(init_StadtRecords[0].Name, "Augsburg");
    gm_CurrentTown = 0;
    // SDL reads the driver's name when its video part starts, so the variable must be set before
    // di_Init.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(di_Init(nullptr, nullptr, 1), 1);
    di_SetMouseSpeed(0);
    di_SetCursorArea(0, 0, SW - 1, SH - 1);
    di_SetCursorPos(0, 0);
    di_PointerFollow = 1;
    for (int i = 0; i < 100; i++) tb_TimerTick();
    d2_ClickSound = nullptr;
    InstallDuties(600);
    sv_ResetMasterStack();
    // The frame counter starts at zero for each test, since the scripts go by fixed frame numbers.
    g_frame = 0;
    g_ticks_per_frame = 1;
    g_script = nullptr;
  }
  void TearDown() override {
    // The script is a lambda holding references to the test's local variables. Those are gone by
    // now, so it must not run again.
    g_script = nullptr;
    sv_Duties = sv_DefaultDuties;
    di_Shutdown();
    hst_Reset();
    hst_Mode = HST_OFF;
    init_StadtRecords[0] = saved_town_;
    io_Game = saved_hooks_;
    txt_CloseText();
    UiFixture::TearDown();
  }
  // Moves onto the OK control in frame at, presses it two frames later and
  // lets go two frames after that.
  static void ClickOk(int f, int at) {
    if (f == at) {
      const int o = OkButton();
      if (o < 0) return;
      const d2_Object& ob = d2_Objects[o];
      // Motion takes a distance, not a position: the middle of the control minus where the cursor
      // stands now.
      Motion(ob.x + ob.width / 2 - di_CursorX, ob.y + ob.height / 2 - di_CursorY);
    }
    // Moving, pressing and letting go fall on separate frames, so the interface sees each step by
    // itself. With at = 6 the button goes down in frame 8 and up in frame 10.
    if (f == at + 2) Button(SDL_BUTTON_LEFT, true);
    if (f == at + 4) Button(SDL_BUTTON_LEFT, false);
  }
  StadtRecord saved_town_{};
  // Filled when the fixture is constructed, before any test body can change the hooks. TearDown
  // puts this copy back.
  io_GameHooks saved_hooks_ = io_Game;
};

TEST_F(ChronicleDialogTest, TheEntriesOfLastYearAreShownOneAfterAnother) {
  hst_FreeAll();
  hst_Mode = HST_HISTORIC;
  ASSERT_EQ(hst_LoadTown(), 1);
  // Round 4 stands for 1404, so the entries of 1403 are due and those of 1401 and 1402 are passed
  // over.
  gm_Now.round = 4;
  std::string title, first_text, first_date, second_text, second_date;
  // hst_ShowRealEntries does not return until the scroll is closed, so everything on screen has to
  // be read from this script. Frame 5 lies before the first click at 6 to 10, and frame 20 after
  // it, when the second entry is up.
  g_script = [&](int f) {
    if (f == 5) {
      title = WindowText(2);
      first_text = WindowText(1);
      first_date = WindowText(3);
      // The title window holds the two page buttons of the text window.
      const int form = OpenForm();
      const int text_window = d2_GetFormWindow(form, 1), title_window = d2_GetFormWindow(form, 2);
      const d2_Window& tw = d2_Windows[text_window];
      // This ASSERT leaves only the lambda. It keeps invalid object numbers from being used as
      // indexes below.
      ASSERT_TRUE(d2_ValidObject(tw.page_next) && d2_ValidObject(tw.page_prev));
      for (int o : {tw.page_next, tw.page_prev}) {
        // The buttons belong to one window and scroll another, so parent and scroll target are
        // checked separately.
        EXPECT_EQ(d2_Objects[o].parent, title_window);
        EXPECT_EQ(d2_Objects[o].scroll_target, text_window);
      }
      EXPECT_EQ(tw.scroll_step, 48);
      ExpectGolden("chronicle_scroll.png");
    }
    ClickOk(f, 6);
    if (f == 20) {
      second_text = WindowText(1);
      second_date = WindowText(3);
    }
    ClickOk(f, 21);
  };
  EXPECT_EQ(hst_ShowRealEntries(), HST_WAIT) << "the next entry is of this year";
  // The second click ends in frame 25. A count far above that would mean the scroll had stayed
  // open until something else ended the loop.
  EXPECT_LT(g_frame, 100) << "the second click closed the scroll";
  EXPECT_EQ(OpenForm(), 0);
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_NE(title.find("Aus der Chronik der Stadt"), std::string::npos) << title;
  EXPECT_NE(first_text.find("Ein Hochwasser steht drei Tage in der Unterstadt."), std::string::npos) << first_text;
  EXPECT_NE(first_date.find("Augsburg, Juni 1403"), std::string::npos) << first_date;
  // Looks for the word a second time, from one character behind its first place. Finding it would
  // mean that a text had been added to the window instead of replacing its content.
  EXPECT_EQ(first_text.find("Hochwasser", first_text.find("Hochwasser") + 1), std::string::npos)
      << "each entry replaces the one before";
  EXPECT_NE(second_text.find("Die Kaufleute halten zum ersten Mal eine Messe"), std::string::npos) << second_text;
  EXPECT_EQ(second_text.find("Hochwasser"), std::string::npos) << second_text;
  EXPECT_NE(second_date.find("Augsburg, September 1403"), std::string::npos) << second_date;
  // 21 is 7 times 3, the start of the eighth and last entry, which is not due yet.
  EXPECT_EQ(hst_CurLabel, hst_FirstLabel + 21);
}

// A game text names a person of the running game: the mayor of the town.
TEST_F(ChronicleDialogTest, TheGameTextOnTheScrollNamesTheMayor) {
  gm_ConnectFormatter();
  gm_ResetPlayers();
  const uint16_t slot = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  ASSERT_NE(slot, GM_NO_SLOT);
  snprintf(gm_Players[slot].FirstName, sizeof gm_Players[slot].FirstName, "Jakob");
  gm_Players[slot].Amt = 15;
  // The richest townsman, who gives the wine.
  const uint16_t rich = gm_CreatePlayer(6, -1, -1, 40, nullptr, 0, 0, 0);
  ASSERT_NE(rich, GM_NO_SLOT);
  snprintf(gm_Players[rich].FirstName, sizeof gm_Players[rich].FirstName, "Ulrich");
  hst_FreeAll();
  hst_Mode = HST_GAME;
  ASSERT_EQ(hst_LoadTown(), 1);
  gm_Now = {2, 6, 0, 0};
  // A fixed seed makes the random choices repeat, so that the texts and the golden picture stay
  // the same from run to run.
  RandomSeed(11);
  std::string first_text, second_text, second_title;
  int buttons = 0;
  g_script = [&](int f) {
    if (f == 5) first_text = WindowText(1);
    ClickOk(f, 6);
    if (f == 20) {
      second_text = WindowText(1);
      second_title = WindowText(2);
      const int form = OpenForm();
      const d2_Window& tw = d2_Windows[d2_GetFormWindow(form, 1)];
      // Adds up the two checks, so 2 means that both page buttons exist.
      buttons = d2_ValidObject(tw.page_next) + d2_ValidObject(tw.page_prev);
      ExpectGolden("chronicle_scroll_mayor.png");
    }
    ClickOk(f, 21);
  };
  hst_ShowFakeEntries(0);
  // Players and clock are put back before the checks, which work on copied strings only.
  gm_ResetPlayers();
  gm_Now = {};
  EXPECT_NE(first_text.find("mehr als tausend Einwohner"), std::string::npos) << first_text;
  EXPECT_NE(second_text.find("Buergermeister Jakob"), std::string::npos) << second_text;
  // Each token begins with an underscore, so a text without one has had its tokens replaced.
  EXPECT_EQ(second_text.find('_'), std::string::npos) << second_text << ": no token is left";
  EXPECT_NE(second_title.find("Aus der Chronik der Stadt"), std::string::npos) << second_title;
  EXPECT_EQ(buttons, 2) << "the title window holds the two page buttons";
  EXPECT_EQ(sv_MasterDepth, 0);
}

TEST_F(ChronicleDialogTest, NoDialogOpensWhenNothingIsDue) {
  hst_FreeAll();
  hst_Mode = HST_HISTORIC;
  ASSERT_EQ(hst_LoadTown(), 1);
  // The first entry is of 1401, which is round 1 itself, and so comes due only in round 2.
  gm_Now.round = 1;
  int opened = 0;
  g_script = [&](int) { opened += OpenForm() != 0; };
  EXPECT_EQ(hst_ShowRealEntries(), HST_WAIT);
  // No frame was run at all: the call looked for a due entry before opening anything.
  EXPECT_EQ(g_frame, 0);
  EXPECT_EQ(opened, 0);
}

}  // namespace
