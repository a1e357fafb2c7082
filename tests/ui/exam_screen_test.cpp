// The boxes of the master exam and of a new title in the event bar on the
// headless device with the demo bank, forms and texts: the notice that the
// exam may be taken, the certificate of a passed exam and the title
// ceremony, each opened from its bar button and compared with a golden.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "gm.h"
#include "he_bar.h"
#include "he_exam.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "main_later.h"
#include "nt.h"
#include "shp.h"
#include "tb.h"
#include "txt.h"
#include "ui_demo_game.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

enum { kGroupOneFirst = 51, kTitleLevel = 4, kTitleVergabe = 105 };

int s_slot = -1;

class ExamScreen : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ui_LoadDemoGame(DataRoot(), "Augsburg");
    if (HasFatalFailure()) return;
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    ASSERT_EQ(he_Init(), 0);
    d2_CursorHidden = 1;
    gm_Now = GameTime{3, 10, 0, 0};
    const uint16_t slot = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(slot, GM_NO_SLOT);
    me = &gm_Players[slot];
    snprintf(me->FirstName, sizeof me->FirstName, "Hans");
    me->Beruf = kGroupOneFirst;
    main_CurPlayer = s_slot = slot;
    he_Svc.current_player = [] { return s_slot; };
    he_Svc.town_phase = [] { return 1; };
    he_EventBarCreate();
    he_EventBarShow(slot);
  }
  void BeforeDeviceRelease() override {
    he_FreeAll();
    he_EventBarDestroy();
    he_ResetServices();
    cm_Reset();
    main_CurPlayer = s_slot = -1;
    gm_Now = {};
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
  }
  Handlung* Make(int type) {
    HandlungRequest r;
    he_PersonalRequest(&r, type, me->PlayerID, gm_Now);
    he_SetI32(r.Daten, 0, me->PlayerID);
    return he_Alloc(&r);
  }
  // Runs the action's frames until it sits in the bar, then opens its box
  // from the bar as a click on its button does.
  std::vector<uint32_t> Opened(Handlung* h) {
    for (int k = 0; k < 4 && h->State == 0; ++k) he_RunTable[h->Typ](h);
    EXPECT_NE(he_BarSlotOf(h), nullptr) << "the box sits in the event bar";
    if (he_BarSlot* s = he_BarSlotOf(h)) he_EventBarSelect(s);
    Clear(0xFF000000u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    return Grab();
  }
  // Whether the box of the action shows a button that reports the id.
  static bool HasButton(const Handlung* h, int id) {
    const he_BarSlot* s = he_BarSlotOf(h);
    for (int n = 0; s && n < 4; ++n)
      if (const int w = d2_GetFormWindow(s->form, n); w >= 0)
        for (int i = 0; i < d2_Windows[w].object_count; i++) {
          const d2_Object& o = d2_Objects[d2_Windows[w].objects[i]];
          if (o.in_use && d2_ObjectId(o) == id) return true;
        }
    return false;
  }
  PlayerRecord* me = nullptr;
};

TEST_F(ExamScreen, TheExamNoticeTheCertificateAndTheTitleShowInTheirBoxes) {
  Handlung* notice = Make(HE_MEISTER_PRUEFUNG_MSG);
  ASSERT_NE(notice, nullptr) << err_LastMessage();
  he_SetI32(notice->Data, 8, 2);
  ui_ExpectGolden(Opened(notice), SW, SH, "meisterpruefung_nachricht.png", 200);
  // The notice's text brings its own answer buttons: it clears the window,
  // and with it the buttons of the form.
  EXPECT_TRUE(HasButton(notice, HE_MB_TEXT_BUTTON) && HasButton(notice, HE_MB_CANCEL_BUTTON))
      << "the notice can be answered";
  he_EventBarDetach(notice);
  he_Free(notice);

  Handlung* passed = Make(HE_MEISTER_BESTANDEN);
  ASSERT_NE(passed, nullptr) << err_LastMessage();
  ui_ExpectGolden(Opened(passed), SW, SH, "meisterpruefung_bestanden.png", 200);
  he_EventBarDetach(passed);
  he_Free(passed);

  HandlungRequest r;
  he_PersonalRequest(&r, kTitleVergabe, me->PlayerID, gm_Now);
  r.Daten[0] = kTitleLevel;
  he_SetI32(r.Daten, 4, me->PlayerID);
  Handlung* title = he_Alloc(&r);
  ASSERT_NE(title, nullptr) << err_LastMessage();
  ui_ExpectGolden(Opened(title), SW, SH, "titel_verleihung.png", 200);
  EXPECT_TRUE(HasButton(title, HE_MB_TEXT_BUTTON)) << "the ceremony's OK outlives its texts";
}

}  // namespace
