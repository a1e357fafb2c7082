// Message boxes in their modal loop on the frame step, answered by input
// events injected while the loop runs: the chosen button, Escape, the right
// click, the time-out and its countdown bar, the re-entry guard, the yes/no
// box and the wait box.
#include <SDL.h>

#include <functional>
#include <string>

#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "sv_box.h"
#include "sv_master.h"
#include "tt.h"
#include "txt.h"
#include "frame_test_util.h"
#include "ui_test_util.h"

namespace {

// The open form's objects whose click reports the id, in list order.
std::vector<int> ObjectsOf(int form, int n, int id) {
  std::vector<int> out;
  int w = d2_GetFormWindow(form, n);
  if (w < 0) return out;
  for (int i = 0; i < d2_Windows[w].object_count; i++) {
    int o = d2_Windows[w].objects[i];
    if (d2_Objects[o].in_use && d2_ObjectId(d2_Objects[o]) == id) out.push_back(o);
  }
  return out;
}
int OpenForm() {
  for (int f = 1; f < D2_MAX_FORMS; f++)
    if (d2_Forms[f].in_use) return f;
  return 0;
}

class MessageBoxTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(di_Init(nullptr, nullptr, 1), 1);
    di_SetMouseSpeed(0);
    di_SetCursorArea(0, 0, SW - 1, SH - 1);
    di_SetCursorPos(0, 0);
    di_PointerFollow = 1;
    for (int i = 0; i < 100; i++) tb_TimerTick();
    d2_ClickSound = nullptr;
    InstallDuties();
    sv_ResetMasterStack();
    sv_MasterFlags = MF_POINTER | MF_DRAW;
    g_frame = 0;
    g_ticks_per_frame = 1;
    g_script = nullptr;
  }
  void TearDown() override {
    g_script = nullptr;
    sv_Duties = sv_DefaultDuties;
    di_Shutdown();
    UiFixture::TearDown();
  }
  // A script that clicks an object of the open box: it moves there in the
  // frame given, presses two frames later and lets go two frames after.
  static std::function<void(int)> ClickScript(int at, std::function<int()> target) {
    return [at, target](int f) {
      if (f == at) {
        int o = target();
        if (o < 0) return;
        const d2_Object& ob = d2_Objects[o];
        Motion(ob.x + ob.width / 2 - di_CursorX, ob.y + ob.height / 2 - di_CursorY);
      }
      if (f == at + 2) Button(SDL_BUTTON_LEFT, true);
      if (f == at + 4) Button(SDL_BUTTON_LEFT, false);
    };
  }
  // A box form of our own: its text window holds two buttons, a second
  // window holds one more.
  void TwoButtonForms() {
    UseTempForms();
    formw_Form f;
    formw_Window text = Win(200, 200, 400, 200, D2_WIN_TEXT);
    text.objects.push_back(Obj(1, 60, 150, "_BUTTON_OK", 8));
    text.objects.push_back(Obj(1, 260, 150, "_BUTTON_OK", 8));
    formw_Window other = Win(200, 420, 400, 100, 0);
    other.objects.push_back(Obj(1, 160, 40, "_BUTTON_OK", 8));
    f.windows = {text, other};
    WriteForm("misc/Messagebox", f);
  }
};

TEST_F(MessageBoxTest, AnInjectedClickOnTheOkButtonReturnsItsChoice) {
  g_script = ClickScript(3, [] { auto v = ObjectsOf(OpenForm(), 0, D2_ID_OK); return v.empty() ? -1 : v[0]; });
  EXPECT_EQ(sv_MessageBox((intptr_t) "The granary is full.", 0), 1);
  // The loop has left the stack and the form is closed.
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_EQ(OpenForm(), 0);
  EXPECT_LT(g_frame, 100);
}

TEST_F(MessageBoxTest, TheChosenButtonOfTheTextWindowIsTheResult) {
  TwoButtonForms();
  struct Case {
    int window, button;
    int result;
  } cases[] = {{0, 0, 1}, {0, 1, 2}};
  for (const Case& c : cases) {
    g_frame = 0;
    g_script = ClickScript(3, [c] { auto v = ObjectsOf(OpenForm(), c.window, D2_ID_OK); return v.size() > (size_t)c.button ? v[c.button] : -1; });
    int form = 0;
    auto click = g_script;
    g_script = [&](int f) {
      if (!form) form = OpenForm();
      click(f);
    };
    EXPECT_EQ(sv_MessageBox((intptr_t) "Which one?", 0), c.result);
    ASSERT_GT(form, 0) << err_LastMessage();
  }
  // A click on a button of another window does not end the box; Escape does, with 0.
  g_frame = 0;
  auto click_other = ClickScript(3, [] { auto v = ObjectsOf(OpenForm(), 1, D2_ID_OK); return v.empty() ? -1 : v[0]; });
  int still_open_after_click = 0;
  g_script = [&](int f) {
    click_other(f);
    if (f == 30) {
      still_open_after_click = OpenForm() != 0;
      Key(SDL_SCANCODE_ESCAPE, true);
    }
    if (f == 31) Key(SDL_SCANCODE_ESCAPE, false);
  };
  EXPECT_EQ(sv_MessageBox((intptr_t) "Which one?", 0), 0);
  EXPECT_TRUE(still_open_after_click);
  EXPECT_GE(g_frame, 31);
}

TEST_F(MessageBoxTest, TheTimeOutVariantClosesByItselfAndItsBarFills) {
  g_ticks_per_frame = 10;
  int bar = -1, last_value = -1, rose = 0;
  g_script = [&](int) {
    int form = OpenForm();
    if (!form) return;
    int w = d2_GetFormWindow(form, 0);
    for (int i = 0; i < d2_Windows[w].object_count; i++) {
      int o = d2_Windows[w].objects[i];
      if (d2_Objects[o].kind == D2_KIND_SLIDER) bar = o;
    }
    if (bar >= 0) {
      if (d2_Objects[bar].slider.value > last_value && last_value >= 0) rose++;
      last_value = d2_Objects[bar].slider.value;
    }
  };
  uint32_t t0 = tb_Ticks;
  EXPECT_EQ(sv_MessageBox((intptr_t) "Soon gone.", SV_BOX_TIMEOUT | SV_BOX_COUNTDOWN), 0);
  uint32_t waited = tb_Ticks - t0;
  EXPECT_GT(waited, 500u);
  EXPECT_LT(waited, 530u);
  ASSERT_GE(bar, 0);
  EXPECT_GT(rose, 40);
  EXPECT_GE(last_value, 490);
  EXPECT_LE(last_value, 500);
}

TEST_F(MessageBoxTest, ARightClickEndsTheBoxAndAnOpenBoxIsNotShownTwice) {
  int again = -1;
  g_script = [&](int f) {
    if (f == 3) {
      int before = OpenForm();
      again = sv_MessageBox((intptr_t) "Twice?", 0);   // returns at once
      EXPECT_EQ(OpenForm(), before);
      Button(SDL_BUTTON_RIGHT, true);
    }
    if (f == 4) Button(SDL_BUTTON_RIGHT, false);
  };
  EXPECT_EQ(sv_MessageBox((intptr_t) "Once.", 0), 0);
  EXPECT_EQ(again, 0);
  EXPECT_LT(g_frame, 20);
}

TEST_F(MessageBoxTest, TheQuestionBoxIgnoresEscapeAndAnswersByItsButtons) {
  int open_after_escape = 0;
  g_script = [&](int f) {
    if (f == 2) Key(SDL_SCANCODE_ESCAPE, true);
    if (f == 3) Key(SDL_SCANCODE_ESCAPE, false);
    if (f == 8) {
      open_after_escape = OpenForm() != 0;
      Button(SDL_BUTTON_RIGHT, true);
    }
    if (f == 9) Button(SDL_BUTTON_RIGHT, false);
  };
  EXPECT_EQ(sv_QuestionBox((intptr_t) "Leave the town?", 0), 0);
  EXPECT_TRUE(open_after_escape);
  g_frame = 0;
  g_script = ClickScript(3, [] { auto v = ObjectsOf(OpenForm(), 0, D2_ID_OK); return v.empty() ? -1 : v[0]; });
  EXPECT_EQ(sv_QuestionBox((intptr_t) "Leave the town?", SV_BOX_BIG), 1);
}

int Newest() {
  for (int f = D2_MAX_FORMS - 1; f > 0; f--)
    if (d2_Forms[f].in_use) return f;
  return 0;
}

TEST_F(MessageBoxTest, ACutBoxOverAnOpenBoxIsShownAndAnsweredOnItsOwn) {
  int cut = -1, forms_inside = 0;
  auto click_newest = ClickScript(5, [] { auto v = ObjectsOf(Newest(), 0, D2_ID_OK); return v.empty() ? -1 : v[0]; });
  g_script = [&](int f) {
    if (f == 3) cut = sv_MessageBoxCut((intptr_t) "Over the other.", 0);
    if (f > 3 && cut < 0) {
      forms_inside = 0;
      for (int k = 1; k < D2_MAX_FORMS; k++) forms_inside += d2_Forms[k].in_use;
      click_newest(f);
    }
    if (cut >= 0 && f == 40) Button(SDL_BUTTON_RIGHT, true);
    if (cut >= 0 && f == 41) Button(SDL_BUTTON_RIGHT, false);
  };
  EXPECT_EQ(sv_MessageBox((intptr_t) "Below.", 0), 0);
  EXPECT_EQ(cut, 1);
  EXPECT_EQ(forms_inside, 2);
  EXPECT_GE(g_frame, 41);
}

TEST_F(MessageBoxTest, TheTitledBoxAnswersByItsButtons) {
  struct Case {
    int id, result;
  } cases[] = {{D2_ID_OK, 1}, {D2_ID_CANCEL, 0}};
  for (const Case& c : cases) {
    g_frame = 0;
    g_script = ClickScript(3, [c] { auto v = ObjectsOf(OpenForm(), 2, c.id); return v.empty() ? -1 : v[0]; });
    EXPECT_EQ(sv_MessageBoxGreen((intptr_t) "Tidings", (intptr_t) "The harvest is in.", 0), c.result);
    EXPECT_LT(g_frame, 100);
  }
}

TEST_F(MessageBoxTest, TheWaitBoxStaysOpenUntilClosed) {
  int form = sv_ShowWaitBox((intptr_t) "Waiting for the others.", SV_WAIT_HIDDEN);
  ASSERT_GT(form, 0);
  EXPECT_EQ(g_frame, 1);   // drawn with one frame
  int w = d2_GetFormWindow(form, 0);
  EXPECT_TRUE(d2_Objects[d2_Windows[w].object].hidden);
  // Asked again, it shows the same box.
  EXPECT_EQ(sv_ShowWaitBox((intptr_t) "Waiting for the others.", 0), form);
  EXPECT_FALSE(d2_Objects[d2_Windows[w].object].hidden);
  sv_CloseWaitBox();
  EXPECT_EQ(OpenForm(), 0);
}


std::string WindowText(int form, int n) {
  int w = form > 0 ? d2_GetFormWindow(form, n) : -1;
  return w >= 0 && d2_Windows[w].text ? d2_Windows[w].text : "<none>";
}

// A script that remembers what the box's windows show in frame 2 and ends
// the box with a right click.
std::function<void(int)> ReadAndDismiss(std::string* a, int wa, std::string* b = nullptr, int wb = 0) {
  return [=](int f) {
    if (f == 2) {
      *a = WindowText(OpenForm(), wa);
      if (b) *b = WindowText(OpenForm(), wb);
      Button(SDL_BUTTON_RIGHT, true);
    }
    if (f == 3) Button(SDL_BUTTON_RIGHT, false);
  };
}

// Boxes with the demo texts loaded (the formatter writes into windows only
// then) and the game model for the checks before actions.
class CheckBoxTest : public MessageBoxTest {
 protected:
  void SetUp() override {
    MessageBoxTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_CurrentTown = 0;
    gm_ConnectFormatter();
    io_SetLanguage("german");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "german");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    slot = gm_CreatePlayer(1, -1, -1, 30, nullptr, 51, 0, 0);
    ASSERT_NE(slot, GM_NO_SLOT);
    snprintf(gm_Players[slot].FirstName, sizeof gm_Players[slot].FirstName, "Hans");
    snprintf(gm_Players[slot].FamilyName, sizeof gm_Players[slot].FamilyName, "Kunz");
  }
  void TearDown() override {
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    MessageBoxTest::TearDown();
  }
  // Runs a check with a script that reads the box's text window, if a box
  // opens, and dismisses it.
  template <class F>
  int Check(F check, int window = 0) {
    g_frame = 0;
    shown = "<no box>";
    g_script = ReadAndDismiss(&shown, window);
    int r = check();
    g_script = nullptr;
    return r;
  }
  // The currency of town 0 as the texts name it.
  static std::string Coin() {
    const char* n = txt_Get(2151 + 2 * gm_GetTownCoin(0));
    return n ? n : "";
  }
  uint16_t slot = GM_NO_SLOT;
  std::string shown;
};

TEST_F(CheckBoxTest, EveryBoxShowsItsOwnTextInItsTextWindow) {
  std::string text, title;
  g_script = ReadAndDismiss(&text, 0);
  EXPECT_EQ(sv_MessageBox((intptr_t) "The granary is full.", 0), 0);
  EXPECT_NE(text.find("The granary is full."), std::string::npos) << text;
  // The form without parchment takes the text in its window 1.
  g_frame = 0;
  g_script = ReadAndDismiss(&text, 1);
  EXPECT_EQ(sv_MessageBoxCut((intptr_t) "The well is dry.", SV_BOX_NONE_PERGA), 0);
  EXPECT_NE(text.find("The well is dry."), std::string::npos) << text;
  g_frame = 0;
  g_script = ReadAndDismiss(&text, 0);
  EXPECT_EQ(sv_QuestionBox((intptr_t) "Leave the town?", 0), 0);
  EXPECT_NE(text.find("Leave the town?"), std::string::npos) << text;
  g_frame = 0;
  g_script = ReadAndDismiss(&title, 1, &text, 2);
  EXPECT_EQ(sv_MessageBoxGreen((intptr_t) "Tidings", (intptr_t) "The harvest is in.", 0), 0);
  EXPECT_NE(title.find("Tidings"), std::string::npos) << title;
  EXPECT_NE(text.find("The harvest is in."), std::string::npos) << text;
  EXPECT_EQ(text.find("Tidings"), std::string::npos) << text;
  g_script = nullptr;
  int form = sv_ShowWaitBox((intptr_t) "Waiting for the others.", 0);
  ASSERT_GT(form, 0);
  text = WindowText(form, 0);
  EXPECT_NE(text.find("Waiting for the others."), std::string::npos) << text;
  sv_CloseWaitBox();
}

TEST_F(CheckBoxTest, ActionPointsPassOrNameThePointsNeeded) {
  PlayerRecord* p = &gm_Players[slot];
  p->APLeft = 0;
  EXPECT_EQ(Check([&] { return sv_CheckActionPoints(p, 0); }), 1);   // nothing needed
  EXPECT_EQ(shown, "<no box>");
  p->APLeft = 3;
  EXPECT_EQ(Check([&] { return sv_CheckActionPoints(p, 3); }), 1);
  EXPECT_EQ(shown, "<no box>");
  p->APLeft = 2;
  EXPECT_EQ(Check([&] { return sv_CheckActionPoints(p, 3); }), 0);
  EXPECT_NE(shown.find("Dafuer braucht Ihr 3 Aktionspunkte."), std::string::npos) << shown;
  EXPECT_EQ(OpenForm(), 0);
}

TEST_F(CheckBoxTest, CashCountsOnlyTheTownsCurrency) {
  PlayerRecord* p = &gm_Players[slot];
  const int coin = gm_GetTownCoin(0);
  const int other = coin == 470 ? 469 : 470;
  gm_AddObjekt(p->PlayerID, coin, 40);
  gm_AddObjekt(p->PlayerID, other, 500);   // another town's money does not count
  EXPECT_EQ(Check([&] { return sv_CheckCash(p, 40, 0); }), 1);
  EXPECT_EQ(shown, "<no box>");
  EXPECT_EQ(Check([&] { return sv_CheckCash(p, 41, 0); }), 0);
  ASSERT_FALSE(Coin().empty());
  EXPECT_NE(shown.find("Ihr habt nicht genug " + Coin() + " bei Euch."), std::string::npos) << shown;
  EXPECT_EQ(Check([&] { return sv_CheckCash(p, 0, 0); }), 1);
}

TEST_F(CheckBoxTest, CashInAListNamesTheTreasuryAndClosesByItself) {
  GebaeudeInst* g = gm_CreateGebaeude(41, slot);
  ASSERT_NE(g, nullptr);
  const int coin = gm_GetTownCoin(0);
  gm_AddObjekt(g->GebID, coin, 100);
  ObjektInst hall{}, treasury{}, chest{};
  hall.ObjProt = OBJ_HALL_TREASURY;
  treasury.ObjProt = OBJ_TREASURY;
  chest.ObjProt = 42;
  EXPECT_EQ(Check([&] { return sv_CheckCashIn(&hall, gm_ListOf(g), 100, 0); }), 1);
  EXPECT_EQ(shown, "<no box>");
  struct Case {
    const ObjektInst* container;
    std::string text;
  } cases[] = {
      {&hall, "In der Zunftkasse sind nicht genug "},
      {&treasury, "In der Stadtkasse sind nicht genug "},
      {&chest, "Ihr habt nicht genug "},
      {nullptr, "Ihr habt nicht genug "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Check([&] { return sv_CheckCashIn(c.container, gm_ListOf(g), 101, 0); }), 0);
    EXPECT_NE(shown.find(c.text + Coin()), std::string::npos) << shown;
  }
  // Nobody answers: the box goes by itself after its time.
  g_frame = 0;
  g_ticks_per_frame = 10;
  int frames_open = 0;
  g_script = [&](int) { frames_open += OpenForm() != 0; };
  EXPECT_EQ(sv_CheckCashIn(&hall, gm_ListOf(g), 101, 0), 0);
  EXPECT_GE(frames_open, SV_BOX_TIMEOUT_TICKS / 10 - 1);
  EXPECT_LT(g_frame, 100);
}

TEST_F(CheckBoxTest, ABuildingIsBlockedWhenItsMasterKeepsItForTheHour) {
  GebaeudeInst* g = gm_CreateGebaeude(41, slot);
  ASSERT_NE(g, nullptr);
  PlayerRecord* p = &gm_Players[slot];
  p->Arbeitsplatz = gm_GebHandle(g);
  ASSERT_EQ(gm_FindPlayerByGebaeude(g), p);
  p->MeisterState[0] = 2;   // another hour flag: not blocked
  EXPECT_EQ(Check([&] { return sv_CheckGebBlocked(g); }, 1), 0);
  EXPECT_EQ(shown, "<no box>");
  p->MeisterState[0] = 1;
  EXPECT_EQ(Check([&] { return sv_CheckGebBlocked(g); }, 1), 1);
  EXPECT_NE(shown.find("Hans Kunz laesst in dieser Stunde niemanden herein."), std::string::npos) << shown;
  // Without anyone working there nothing is blocked.
  p->Arbeitsplatz = 0;
  EXPECT_EQ(Check([&] { return sv_CheckGebBlocked(g); }, 1), 0);
  EXPECT_EQ(shown, "<no box>");
}

// The buttons a box's own text makes with "%it" codes are its choices: the
// text window holds nothing else, and the click on the second of them
// answers 2. The dialog font makes them report the OK id; in a window of
// another font they are plain text buttons that no box takes for an answer.
TEST_F(CheckBoxTest, TheTextButtonsOfTheBoxTextAreItsChoices) {
  UseTempForms();
  formw_Form f;
  formw_Window text = Win(200, 200, 400, 200, D2_WIN_TEXT);
  text.font = "_FONT_DIALOG";
  f.windows = {text};
  WriteForm("misc/Messagebox", f);
  struct Case {
    int button, result;
  } cases[] = {{0, 1}, {1, 2}};
  for (const Case& c : cases) {
    g_frame = 0;
    int made = -1;
    auto click = ClickScript(3, [c] { auto v = ObjectsOf(OpenForm(), 0, D2_ID_OK); return v.size() > (size_t)c.button ? v[c.button] : -1; });
    g_script = [&](int fr) {
      if (fr == 2) made = (int)ObjectsOf(OpenForm(), 0, D2_ID_OK).size();
      click(fr);
    };
    EXPECT_EQ(sv_MessageBox((intptr_t) "Which road? %it[North] %it[South]", 0), c.result) << err_LastMessage();
    EXPECT_EQ(made, 2);
    EXPECT_LT(g_frame, 100);
  }
  // Escape still answers 0.
  g_frame = 0;
  g_script = [](int fr) {
    if (fr == 3) Key(SDL_SCANCODE_ESCAPE, true);
    if (fr == 4) Key(SDL_SCANCODE_ESCAPE, false);
  };
  EXPECT_EQ(sv_MessageBox((intptr_t) "Which road? %it[North] %it[South]", 0), 0);
  EXPECT_LT(g_frame, 20);
  // In a window of the ordinary font the buttons are there but report their
  // own entry: the click leaves the box open until the right click.
  f.windows[0].font = "_FONT";
  WriteForm("misc/Messagebox", f);
  g_frame = 0;
  int plain = 0, open_after_click = 0;
  auto click_plain = ClickScript(3, [] { auto v = ObjectsOf(OpenForm(), 0, 1213); return v.empty() ? -1 : v[0]; });
  g_script = [&](int fr) {
    if (fr == 2) plain = (int)ObjectsOf(OpenForm(), 0, 1213).size();
    click_plain(fr);
    if (fr == 20) {
      open_after_click = OpenForm() != 0;
      Button(SDL_BUTTON_RIGHT, true);
    }
    if (fr == 21) Button(SDL_BUTTON_RIGHT, false);
  };
  EXPECT_EQ(sv_MessageBox((intptr_t) "Which road? %it[North] %it[South]", 0), 0);
  EXPECT_EQ(plain, 2);
  EXPECT_TRUE(open_after_click);
  g_script = nullptr;
}

// The demo box forms give their text windows the dialog font, so that the
// buttons of a box's text answer it.
TEST_F(CheckBoxTest, TheDemoBoxFormsAnswerByTheirTextButtons) {
  for (int flags : {0, (int)SV_BOX_AUTOSIZE, (int)SV_BOX_BIG, (int)SV_BOX_VERY_BIG, (int)SV_BOX_NONE_PERGA}) {
    g_frame = 0;
    int window = flags == SV_BOX_NONE_PERGA ? 1 : 0;
    // The form's own OK button comes first in the text window: the text's
    // second button is the third choice.
    g_script = ClickScript(3, [window] { auto v = ObjectsOf(OpenForm(), window, D2_ID_OK); return v.size() == 3 ? v[2] : -1; });
    EXPECT_EQ(sv_MessageBox((intptr_t) "Which road? %it[North] %it[South]", flags), 3) << "flags " << flags;
    EXPECT_LT(g_frame, 100);
  }
  g_script = nullptr;
}

// The person card as a modal screen on the frame step: it shows the card's
// windows while it waits, a left click does not end it, the right click
// does; the screen is reset and the form closed after it.
TEST_F(CheckBoxTest, ThePersonCardWaitsForTheRightClick) {
  sv_ConnectInterfaceFrame();
  PlayerRecord* p = &gm_Players[slot];
  p->Amt = 0;
  p->Zunft = 0;
  std::string name, facts;
  int open_after_left = 0, depth_inside = 0;
  uint32_t flags_inside = 0;
  g_script = [&](int f) {
    if (f == 2) {
      name = WindowText(OpenForm(), 1);
      facts = WindowText(OpenForm(), 2);
      depth_inside = sv_MasterDepth;
      flags_inside = sv_MasterFlags;
      Button(SDL_BUTTON_LEFT, true);
    }
    if (f == 4) Button(SDL_BUTTON_LEFT, false);
    if (f == 10) {
      open_after_left = OpenForm() != 0;
      Button(SDL_BUTTON_RIGHT, true);
    }
    if (f == 11) Button(SDL_BUTTON_RIGHT, false);
  };
  di_PointerFollow = 0;
  di_SetCursorArea(10, 10, 100, 100);
  tt_ToolTipPersonAt(p);
  g_script = nullptr;
  EXPECT_NE(name.find("Hans Kunz"), std::string::npos) << name;
  EXPECT_EQ(facts.find("Alter: "), 0u) << facts;
  EXPECT_NE(facts.find("Aemter:$A$3>ohne Amt$A"), std::string::npos) << facts;
  EXPECT_EQ(depth_inside, 1);
  EXPECT_EQ(flags_inside, 0x677C7u);
  EXPECT_TRUE(open_after_left);
  EXPECT_GE(g_frame, 11);
  EXPECT_LT(g_frame, 20);
  // Afterwards: no form, no loop, the pointer free over the whole screen.
  EXPECT_EQ(OpenForm(), 0);
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_EQ(di_PointerFollow, 1);
  di_SetCursorPos(SW - 1, SH - 1);
  EXPECT_GT(di_CursorX, 100);
  // A person of a kind above 9 has no card: nothing opens, no frame runs.
  g_frame = 0;
  p->Kind = 10;
  tt_ToolTipPersonAt(p);
  EXPECT_EQ(g_frame, 0);
  EXPECT_EQ(OpenForm(), 0);
}

}  // namespace
