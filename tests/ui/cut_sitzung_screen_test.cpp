// The council session's vote screen on the headless device with the demo
// bank, forms and texts: the motion's frame with the holder's card and the
// tally rows with their markers, the members' cards along the bottom with
// the voter lit, and a member's own vote form with its clickable answers
// and the time bar half run down.
#include <cstring>
#include <vector>

#include "amt.h"
#include "cut_exec.h"
#include "cut_sitzung.h"
#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "main_later.h"
#include "tb.h"
#include "txt.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

class SessionScreen : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_ConnectFormatter();
    io_SetLanguage("german");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "german");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    d2_CursorHidden = 1;
    cut_NoDisplay = 0;
  }
  void BeforeDeviceRelease() override {
    main_CurPlayer = -1;
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
  }
  PlayerRecord* Member(const char* first, int sex) {
    const uint16_t s = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    PlayerRecord* p = &gm_Players[s];
    snprintf(p->FirstName, sizeof p->FirstName, "%s", first);
    snprintf(p->FamilyName, sizeof p->FamilyName, "%s", "Welser");
    p->Sex = static_cast<uint8_t>(sex);
    return p;
  }
  int Form(const char* name, int mode) {
    const int f = d2_LoadForm(0, 0, name);
    EXPECT_GT(f, 0) << name;
    if (f > 0) {
      d2_AlignFormScaled(f, mode);
      d2_ShowForm(f, 1);
    }
    return f;
  }
  std::vector<uint32_t> Shot() {
    Clear(0xFF302820u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    return Grab();
  }
};

TEST_F(SessionScreen, AMotionShowsTheCardsTheTallyAndTheTimeBar) {
  PlayerRecord* holder = Member("Ulrich", 0);
  PlayerRecord* mover = Member("Barbara", 1);
  PlayerRecord* members[4] = {mover, Member("Hans", 0), Member("Jakob", 0), holder};
  main_CurPlayer = members[1]->Slot;

  const int main_form = Form("cutscenes\\sitzung_main", 3);
  const int top = Form("cutscenes\\sitzung_top_absetzen", 3);
  const int bottom = Form("cutscenes\\sitzung_bottom", 3);
  ASSERT_GT(main_form, 0);
  ASSERT_GT(top, 0);
  ASSERT_GT(bottom, 0);
  EXPECT_GE(cut_ShowSessionCard(top, 1, holder), 0);
  const int tally = d2_GetFormWindow(top, 2);
  cut_VoteCounters(tally, 1, 0);
  for (int v : {0, 0, 1, 2, 0}) cut_VoteCounters(tally, 0, v);
  EXPECT_EQ(cut_SessionTally[0], 3);
  EXPECT_EQ(cut_SessionTally[1], 1);
  EXPECT_EQ(cut_SessionTally[2], 1);
  int frames[4];
  cut_ShowSessionCards(bottom, members, 4, frames);
  for (int f : frames) EXPECT_GE(f, 0);
  d2_Objects[frames[1]].highlight = 1;
  ASSERT_TRUE(d2_SetForm(main_form, 0));
  io_Text(3855, 3835, 3851);
  io_Text("$A");
  io_Text(3856, int(mover->Slot), int(holder->Slot));

  // The member's own form: the three answers and the bar half run down.
  const int vote = d2_LoadForm(0, 0, "cutscenes\\sitzungen");
  ASSERT_GT(vote, 0);
  d2_AlignFormScaled(vote, 1);
  d2_SetForm(vote, 0);
  io_Text(3857, int(holder->Slot), int(members[1]->Slot));
  const int bar = d2_OpenSlider(250, 4, 300, 0, 100, d2_FindBank("_SLIDER"), CUT_SESSION_BAR_FLAGS,
                                d2_GetFormWindow(vote, 1));
  ASSERT_GE(bar, 0);
  tb_Ticks = 5000;
  cut_TimeBar(bar, 1500, 1);
  tb_Ticks = 5750;
  EXPECT_EQ(cut_TimeBar(bar, 1500, 0), 50);
  d2_ShowForm(vote, 1);
  // During the round the session's lines stand hidden.
  d2_ShowForm(main_form, 0);
  Shot();  // the first frame lays the texts out and makes the answer buttons
  const std::vector<uint32_t> px = Shot();
  // The answers are three buttons of the form's text window.
  const d2_Window& w = d2_Windows[d2_GetFormWindow(vote, 0)];
  ASSERT_EQ(w.value_count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d2_Objects[w.values[i]].in_use) << i;
  ui_ExpectGolden(px, SW, SH, "session_vote.png", 200);
  cut_TimeBarObject = -1;
  for (int f : {vote, bottom, top, main_form}) d2_CloseForm(f);
}

}  // namespace
