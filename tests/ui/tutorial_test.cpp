// The running tutorial on the headless device with the demo bank, forms and
// texts, its clock stepped by hand: the first chapter's steps in the event
// bar, the reminder's cycle, a goal that ends before its script, the entry
// reopened without touching the timers, a script panel and the pointer of
// its hint. The main form and the script panel are compared with goldens.
// The game's own path: the tutorial's action run frame by frame with its
// Enter keys injected into the window's event queue, to the end of the game;
// and chapter 1 played under the frame step with the keys, HUD clicks,
// continue clicks and right clicks all coming through that queue.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "d3.h"
#include "di.h"
#include "frame_test_util.h"
#include "ft.h"
#include "gm.h"
#include "gm_records.h"
#include "he_bar.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_town.h"
#include "main.h"
#include "main_later.h"
#include "ob_landkarte.h"
#include "shp.h"
#include "sv_box.h"
#include "sv_hud.h"
#include "sv_master.h"
#include "sv_session.h"
#include "sv_view.h"
#include "tb.h"
#include "tt.h"
#include "txt.h"
#include "ui_demo_game.h"
#include "ui_frame.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

std::string TagText(uint32_t t) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; i++) s[i] = (char)(t >> (24 - 8 * i));
  return s;
}

class TutorialTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    d2_CursorHidden = 1;
    GameModeFlags = MAIN_MODE_SINGLE;
    he_EventBarCreate();
    he_EventBarShow(0);
    // The clock moves only when the test says so.
    if (tb_IsOpen()) tb_Close();
    tb_Ticks = 100000;
    tb_Paused = 0;
    main_action = Handlung{};
    main_action.Typ = HE_TUTORIAL_MAIN;
    main_action.Flags = HE_FLAG_FRAME | HE_FLAG_LOCAL;
  }
  void BeforeDeviceRelease() override {
    di_Shutdown();
    lc_TownPhase = 0;
    main_EndSession = 0;
    FTCloseMainForm();
    FTUnbindMainHE();
    FTStopTutorial();
    he_EventBarDestroy();
    for (int32_t& f : FTChapterFlags) f = 1;
    tb_Paused = 0;
    GameModeFlags = 0;
    txt_CloseText();
    UiFixture::BeforeDeviceRelease();
  }
  void Start(std::initializer_list<int> chapters) {
    for (int32_t& f : FTChapterFlags) f = 0;
    for (int c : chapters) FTChapterFlags[c - 1] = 1;
    ASSERT_EQ(FTStartTutorial(), 0) << err_LastMessage();
    ASSERT_EQ(FTBindMainHE(&main_action), 0);
    ASSERT_EQ(FTOpenMainForm(), 0) << err_LastMessage();
    ASSERT_EQ(FTOpenMainForm(), -4) << "the form is open already";
  }
  // Frames of the tutorial, the clock moving the given ticks before each.
  static void Run(int frames, uint32_t ticks_each = 1) {
    for (int i = 0; i < frames; i++) {
      tb_Ticks += ticks_each;
      d2_Clicked = -1;
      di_Key = 0;
      ASSERT_EQ(FTUpdate(), 0);
    }
  }
  static void Enter() {
    d2_Clicked = -1;
    di_Key = 28;
    ASSERT_EQ(FTUpdate(), 0);
    di_Key = 0;
  }
  static std::string Tag() { return FTStateBlock.step ? TagText(FTStateBlock.step->tag) : "none"; }
  static bool Selected() { return he_BarSelected && he_BarSelected->action == FTStateBlock.main_action; }
  // Runs the current text step through: shown, confirmed, its success time.
  void PassTextStep() {
    Run(1);
    ASSERT_EQ(FTStateBlock.exec_state, FTViewing) << Tag();
    Enter();
    ASSERT_EQ(FTStateBlock.exec_state, FTSuccsess) << Tag();
    Run(1, FTStateBlock.step->success_time);
    ASSERT_EQ(FTStateBlock.exec_state, FTSuccsess) << "the success time has not passed yet";
    Run(1, 1);
    ASSERT_EQ(FTStateBlock.exec_state, FTEndSuccsess) << Tag();
    Run(1);
  }
  std::vector<uint32_t> Shot() {
    Clear(0xFF000000u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    return Grab();
  }
  Handlung main_action{};
};

TEST_F(TutorialTest, ChapterOneLeadsThroughItsStepsWithRemindersAndReviews) {
  Start({1});
  ASSERT_EQ(Tag(), "INTR");
  PassTextStep();
  ASSERT_EQ(Tag(), "ntr1");
  PassTextStep();
  ASSERT_EQ(Tag(), "c1sA");
  Run(1);
  EXPECT_TRUE(Selected()) << "a new step opens the tutorial's entry";
  EXPECT_EQ(FTStateBlock.exec_state, FTViewing);
  const std::vector<uint32_t> first_step = Shot();
  Enter();
  EXPECT_FALSE(Selected()) << "OK closes the entry";
  ASSERT_EQ(FTStateBlock.exec_state, FTIdle);

  // The reminder: after 1065 idle ticks, for 568, then again after 1065.
  struct Phase {
    uint32_t ticks;
    int shown;
  } phases[] = {{1000, 0}, {66, 1}, {560, 1}, {9, 0}, {1060, 0}, {6, 1}};
  for (const Phase& p : phases) {
    Run(1, p.ticks);
    EXPECT_EQ(FTStateBlock.reminder_shown, p.shown) << p.ticks;
  }
  // N (event 22 begins): success for 355 ticks, then the next step.
  FTOnEvent(FT_EVT_KEY_N, nullptr, 0, 0);
  EXPECT_EQ(FTStateBlock.goal_state, FTSuccsess);
  Run(1);
  EXPECT_EQ(FTStateBlock.reminder_shown, 0) << "success hides the reminder";
  Run(1, 356);
  Run(1);
  ASSERT_EQ(Tag(), "c1sC");
  Run(1);
  Enter();
  ASSERT_EQ(FTStateBlock.exec_state, FTIdle);
  ASSERT_EQ(FTStateBlock.phase, FT_PHASE_WAIT_GOAL);

  // Reopened, the step shows again without restarting its timers.
  Run(1, 300);
  const uint32_t idle = FTStateBlock.idle_timer, state = FTStateBlock.state_timer;
  he_EventBarSelect(he_BarSlotOf(&main_action));
  Run(1, 5);
  EXPECT_EQ(FTStateBlock.exec_state, FTReviewing);
  Enter();
  EXPECT_EQ(FTStateBlock.exec_state, FTIdle);
  EXPECT_FALSE(Selected());
  EXPECT_EQ(FTStateBlock.idle_timer, idle);
  EXPECT_EQ(FTStateBlock.state_timer, state);

  // The family tree opened and closed before its script began: back to idle.
  FTOnEvent(FT_EVT_FAMILY_TREE, nullptr, 0, 0);
  EXPECT_EQ(FTStateBlock.goal_state, FTBeginScript);
  FTOnEvent(FT_EVT_FAMILY_TREE, nullptr, 1, 0);
  EXPECT_EQ(FTStateBlock.goal_state, FTIdle);
  EXPECT_EQ(FTStateBlock.exec_state, FTIdle);
  EXPECT_EQ(FTStateBlock.aux_shown, 0);
  // Opened again and left open: the script (none here) ends into the hint,
  // the partial event (a person's tooltip) begins the success, closing the
  // tree ends it.
  FTOnEvent(FT_EVT_FAMILY_TREE, nullptr, 0, 0);
  Run(3);
  EXPECT_EQ(FTStateBlock.exec_state, FTPartialSuccsess);
  EXPECT_EQ(FTStateBlock.aux_shown, 1);
  FTOnEvent(FT_EVT_PERSON_TIP, nullptr, 0, 0);
  EXPECT_EQ(FTStateBlock.goal_state, FTBeginSuccsess);
  Run(1);
  EXPECT_GE(FTStateBlock.progress_form, 0) << "the success wait shows its bar";
  FTOnEvent(FT_EVT_FAMILY_TREE, nullptr, 1, 0);
  EXPECT_EQ(FTStateBlock.goal_state, FTSuccsess);
  Run(1);
  EXPECT_EQ(FTStateBlock.progress_form, -1);
  Run(2, 143);
  EXPECT_EQ(Tag(), "c1sD");
  ui_ExpectGolden(first_step, SW, SH, "tutorial_step_c1sA.png", 200);
}

TEST_F(TutorialTest, TheChainEndsAndTheUpdateSaysSo) {
  Start({1});
  // Straight to the tutorial's outro: its success time is 0.
  TutorialStep* s = FTStateBlock.step;
  while (s->next) s = s->next;
  ASSERT_EQ(TagText(s->tag), "OUTR");
  FTStateBlock.step = s;
  PassTextStep();
  EXPECT_EQ(FTStateBlock.step, nullptr);
  EXPECT_EQ(FTUpdate(), -4) << "no step left: the main action ends the game";
}

TEST_F(TutorialTest, AScriptPanelStandsItsTimeAndItsHintMovesThePointer) {
  Start({3});
  TutorialStep* s = FTStateBlock.step;
  while (s && TagText(s->tag) != "c3s2") s = s->next;
  ASSERT_NE(s, nullptr);
  FTStateBlock.step = s;
  Run(1);
  Enter();
  ASSERT_EQ(FTStateBlock.exec_state, FTIdle);
  FTOnEvent(FT_EVT_PRODUCTION, nullptr, 0, 0);
  Run(1);
  ASSERT_EQ(FTStateBlock.exec_state, FTIdleScript);
  EXPECT_EQ(FTStateBlock.part_position, FT_POS_RIGHT);
  ASSERT_GE(FTStateBlock.continue_button, 0);
  EXPECT_EQ(FTIsActionAllowed(FT_ACT_INVENTORY), 0) << "no panels while a script runs";
  Run(1, 100);
  EXPECT_EQ(d2_Objects[FTStateBlock.continue_button].disabled, 1) << "before its 710 ticks";
  EXPECT_EQ(tb_Paused.load(), 0);
  Run(1, 611);
  EXPECT_EQ(d2_Objects[FTStateBlock.continue_button].disabled, 0);
  EXPECT_EQ(tb_Paused.load(), 1) << "the game stands while the panel waits";
  const std::vector<uint32_t> panel = Shot();
  const int first_form = FTStateBlock.part_form;
  d2_HoverObject = FTStateBlock.continue_button;
  d2_Clicked = 0;
  tb_Ticks += 1;
  ASSERT_EQ(FTUpdate(), 0);
  EXPECT_EQ(FTStateBlock.part_index, 1u);
  EXPECT_EQ(FTStateBlock.part_position, FT_POS_LEFT);
  EXPECT_NE(FTStateBlock.part_form, -1);
  (void)first_form;
  Run(1, 711);
  d2_HoverObject = FTStateBlock.continue_button;
  d2_Clicked = 0;
  ASSERT_EQ(FTUpdate(), 0);
  Run(2);
  EXPECT_EQ(FTStateBlock.part_form, -1) << "the last part closes the panel";
  EXPECT_EQ(tb_Paused.load(), 0);
  ASSERT_EQ(FTStateBlock.exec_state, FTPartialSuccsess);
  EXPECT_EQ(FTStateBlock.aux_shown, 1);
  ASSERT_GE(FTStateBlock.anim_object, 0) << "the hint points";
  EXPECT_EQ(d2_FindBank("_TUTORIAL_POINTER"), 20) << "the pointer is bank entry 20";
  EXPECT_EQ(d2_Objects[FTStateBlock.anim_object].bank_entry, 20);
  EXPECT_EQ(FTStateBlock.anim_state, FTBezierStartDelay);
  Run(1, 36);
  EXPECT_EQ(FTStateBlock.anim_state, FTBezierAnimating);
  Run(1, 71);
  const d2_Object& ptr = d2_Objects[FTStateBlock.anim_object];
  const FTPointerAnim& a = s->anims[0];
  const FTPoint mid = FTBezierPoint(a.p[0], a.p[1], a.p[2], a.p[3], 71.0f / 142.0f, nullptr);
  EXPECT_EQ(ptr.x, (int)mid.x);
  EXPECT_EQ(ptr.y, (int)mid.y);
  const std::vector<uint32_t> hint = Shot();
  Run(1, 72);
  EXPECT_EQ(FTStateBlock.anim_state, FTBezierEndDelay);
  Run(1, 72);
  EXPECT_EQ(FTStateBlock.anim_state, FTBezierStartDelay) << "the curve runs again";
  // The goal event ending leaves the hint and stops the pointer.
  FTOnEvent(FT_EVT_PRODUCTION, nullptr, 1, 0);
  Run(1);
  EXPECT_EQ(FTStateBlock.aux_shown, 0);
  EXPECT_EQ(FTStateBlock.anim_object, -1);
  ui_ExpectGolden(panel, SW, SH, "tutorial_script_panel.png", 200);
  ui_ExpectGolden(hint, SW, SH, "tutorial_hint_pointer.png", 200);
}

// The whole of chapter 1 as a player goes through it, each step's tag
// logged: the texts confirmed, N pressed, the family tree, the privileges
// and the comparison opened with their partial goals, the wait, the town's
// statistics, the player's statistics, the inventory and the market place
// on the town map; then the chapter's and the tutorial's outros, after which
// the chain is at its end.
TEST_F(TutorialTest, ChapterOneRunsToTheTutorialsOutro) {
  Start({1});
  std::vector<std::string> log;
  // Frames of 30 ticks until the step changes (bounded).
  auto next = [&](const std::string& from) {
    for (int i = 0; i < 400 && FTStateBlock.step && Tag() == from; i++) Run(1, 30);
  };
  auto text = [&] {
    const std::string t = Tag();
    log.push_back(t);
    PassTextStep();
    next(t);
  };
  // An action step: shown, closed, its goal begun and ended.
  auto action = [&](int event, const void* object) {
    const std::string t = Tag();
    log.push_back(t);
    Run(1);
    Enter();
    FTOnEvent(event, object, 0, 0);
    Run(1);
    FTOnEvent(event, object, 1, 0);
    next(t);
  };
  // A script step: its panel opened, the script run, the partial goal, the
  // panel closed.
  auto script = [&](int event, int partial, const void* object) {
    const std::string t = Tag();
    log.push_back(t);
    Run(1);
    Enter();
    FTOnEvent(event, nullptr, 0, 0);
    Run(3);
    FTOnEvent(partial, object, 0, 0);
    Run(1);
    FTOnEvent(event, nullptr, 1, 0);
    next(t);
  };
  PlayerRecord master{};
  master.Kind = 5;
  GebaeudeProt* saved_prot = lpGebaeudePROT;
  static GebaeudeProt prots[2];
  prots[1].Typ = 10;   // the market place
  lpGebaeudePROT = prots;
  GebaeudeInst market{};
  market.Prot = 1;

  text();                                       // INTR
  text();                                       // ntr1
  action(FT_EVT_KEY_N, nullptr);                // c1sA
  script(FT_EVT_FAMILY_TREE, FT_EVT_PERSON_TIP, nullptr);    // c1sC
  script(FT_EVT_PRIVILEGES, FT_EVT_PROFESSION, nullptr);     // c1sD
  script(FT_EVT_COMPARE, FT_EVT_PERSON_TIP, &master);        // c1sE
  {                                             // c1sF: a wait alone
    const std::string t = Tag();
    log.push_back(t);
    Run(1);
    Enter();
    next(t);
  }
  action(FT_EVT_TOWN_STATS, nullptr);           // c1sG
  action(FT_EVT_PLAYER_STATS, nullptr);         // c1sH
  action(FT_EVT_INVENTORY, nullptr);            // c1sI
  action(FT_EVT_TOWN_MAP, &market);             // c1sJ
  text();                                       // utr1
  text();                                       // OUTR
  lpGebaeudePROT = saved_prot;
  const std::vector<std::string> want = {"INTR", "ntr1", "c1sA", "c1sC", "c1sD", "c1sE", "c1sF",
                                         "c1sG", "c1sH", "c1sI", "c1sJ", "utr1", "OUTR"};
  EXPECT_EQ(log, want);
  EXPECT_EQ(FTStateBlock.step, nullptr) << "the chain ends after the tutorial's outro, at " << Tag();
}


// The game's own path through chapter 1: the tutorial's action, made in the
// pool and bound by its allocation, runs every frame as the town phase runs
// it; each text is confirmed by an Enter key injected into the window's
// event queue, and the goals come as the panels report them. After the
// tutorial's outro the action closes its entry, frees itself and ends the
// game on its own.
TEST_F(TutorialTest, TheTutorialsActionRunsChapterOneByKeysAndEndsTheGame) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_EQ(di_Init(nullptr, nullptr, 1), 1);
  for (int32_t& f : FTChapterFlags) f = 0;
  FTChapterFlags[0] = 1;
  ASSERT_EQ(FTStartTutorial(), 0) << err_LastMessage();
  Handlung& h = Handlungen[HE_POOL - 3];
  h = Handlung{};
  h.Typ = HE_TUTORIAL_MAIN;
  h.Id = 4242;
  h.Flags = HE_FLAG_FRAME | HE_FLAG_LOCAL;
  he_AllocTutorialMain(&h);
  ASSERT_EQ(FTStateBlock.main_action, &h) << "the allocation binds the action";
  lc_TownPhase = 1;
  main_EndSession = 0;
  std::vector<std::string> log;
  auto frame = [&] {
    tb_Ticks += 30;
    d2_Clicked = -1;
    di_NextInputEvent();  // the frame's input, the keyboard's events with it
    he_RunTutorialMain(&h);
    if (h.Typ && FTStateBlock.step && (log.empty() || log.back() != Tag())) log.push_back(Tag());
  };
  auto key = [&](SDL_Scancode sc) {
    for (bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = sc;
      ASSERT_EQ(SDL_PushEvent(&e), 1);
      frame();
    }
  };
  PlayerRecord master{};
  master.Kind = 5;
  GebaeudeProt* saved_prot = lpGebaeudePROT;
  static GebaeudeProt prots[2];
  prots[1].Typ = 10;
  lpGebaeudePROT = prots;
  GebaeudeInst market{};
  market.Prot = 1;
  // What the player does once a step waits: the panels' reports, begun and
  // ended, with the hint's partial goal in between.
  struct Deed {
    const char* tag;
    int event, partial;
    const void* object;
  } deeds[] = {
      {"c1sA", FT_EVT_KEY_N, 0, nullptr},
      {"c1sC", FT_EVT_FAMILY_TREE, FT_EVT_PERSON_TIP, nullptr},
      {"c1sD", FT_EVT_PRIVILEGES, FT_EVT_PROFESSION, nullptr},
      {"c1sE", FT_EVT_COMPARE, FT_EVT_PERSON_TIP, &master},
      {"c1sG", FT_EVT_TOWN_STATS, 0, nullptr},
      {"c1sH", FT_EVT_PLAYER_STATS, 0, nullptr},
      {"c1sI", FT_EVT_INVENTORY, 0, nullptr},
      {"c1sJ", FT_EVT_TOWN_MAP, 0, &market},
  };
  std::string done;
  for (int i = 0; i < 3000 && h.Typ; i++) {
    if (FTStateBlock.exec_state == FTViewing || FTStateBlock.exec_state == FTReviewing) {
      key(SDL_SCANCODE_RETURN);
      continue;
    }
    if (FTStateBlock.exec_state == FTIdle && FTStateBlock.step && Tag() != done) {
      for (const Deed& d : deeds) {
        if (Tag() != d.tag) continue;
        done = d.tag;
        // The town map reports the building chosen as it closes.
        const void* on_open = d.event == FT_EVT_TOWN_MAP ? nullptr : d.object;
        FTOnEvent(d.event, on_open, 0, 0);
        frame();
        frame();
        if (d.partial) {
          frame();
          FTOnEvent(d.partial, d.object, 0, 0);
          frame();
        }
        FTOnEvent(d.event, d.object, 1, 0);
      }
    }
    frame();
  }
  lpGebaeudePROT = saved_prot;
  const std::vector<std::string> want = {"INTR", "ntr1", "c1sA", "c1sC", "c1sD", "c1sE", "c1sF",
                                         "c1sG", "c1sH", "c1sI", "c1sJ", "utr1", "OUTR"};
  EXPECT_EQ(log, want);
  EXPECT_EQ(h.Typ, 0) << "the action freed itself, at " << Tag();
  EXPECT_EQ(main_EndSession, 1) << "the game ends";
  EXPECT_EQ(FTStateBlock.main_action, nullptr) << "unbound";
  EXPECT_EQ(he_BarSlotOf(&h), nullptr) << "its entry left the event bar";
}


// Chapter 1 under the frame step, as the town's loop runs it, every input
// through the window's event queue: Enter confirms the texts, N turns the
// town camera north, clicks on the HUD's buttons open the real panels,
// clicks on a script panel's continue button page through its parts, a long
// right press over a person's card (the player's in the family tree, the
// master's arms in the comparison) opens the person's tooltip, the hint's
// goal, a click on the privilege's line opens the profession dialog, and
// right clicks close each dialog and panel. M opens the town map, where a
// click takes the market place. After the tutorial's outro its action ends
// the game.
Handlung* g_tut = nullptr;
std::function<void()> g_player;   // the player, once a frame
constexpr int TXT_CHANGE_PROFESSION = 6462;   // the privilege's line

class TutorialInputTest : public TutorialTest {
 protected:
  void SetUp() override {
    TutorialTest::SetUp();
    if (HasFatalFailure()) return;
    ui_LoadDemoGame(DataRoot(), "Tutorial");
    if (HasFatalFailure()) return;
    s_me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 51, 0, 0);
    ASSERT_NE(s_me, GM_NO_SLOT) << err_LastMessage();
    gm_Players[s_me].Kind = 6;
    gm_Players[s_me].APLeft = 12;
    s_master = gm_CreatePlayer(5, -1, -1, 44, nullptr, 46, 0, 0);
    ASSERT_NE(s_master, GM_NO_SLOT) << err_LastMessage();
    gm_Players[s_master].Kind = 5;
    // The comparison lists a person by the coat of arms.
    if (gm_Players[s_master].Wappen <= 0) gm_Players[s_master].Wappen = gm_Players[s_me].Wappen;
    main_CurPlayer = s_me;
    tt_CurrentPlayer = [] { return (int)s_me; };
    saved_frame = ui_Frame;
    sv_ConnectInterfaceFrame();
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
  }
  void BeforeDeviceRelease() override {
    g_player = nullptr;
    g_script = nullptr;
    g_tut = nullptr;
    sv_Duties = sv_DefaultDuties;
    ui_Frame = saved_frame;
    d3_ActiveCamera = nullptr;
    for (int i = 0; i <= sv_MasterDepth; i++) sv_MasterStack[i] = nullptr;
    sv_MasterDepth = sv_MasterLeave = sv_MainViewLevel = 0;
    sv_FreeHud();
    tt_CurrentPlayer = nullptr;
    main_CurPlayer = -1;
    TutorialTest::BeforeDeviceRelease();
    gm_FreeTables();
    gm_ResetPlayers();
  }
  static inline uint16_t s_me = GM_NO_SLOT, s_master = GM_NO_SLOT;
  ui_FrameHooks saved_frame{};
};

TEST_F(TutorialInputTest, ChapterOneRunsOnInputFromTheWindowsEventQueue) {
  ASSERT_TRUE(OpenTestMouse(SW, SH));
  for (int32_t& f : FTChapterFlags) f = 0;
  FTChapterFlags[0] = 1;
  ASSERT_EQ(FTStartTutorial(), 0) << err_LastMessage();
  Handlung& h = Handlungen[HE_POOL - 3];
  h = Handlung{};
  h.Typ = HE_TUTORIAL_MAIN;
  h.Id = 4243;
  h.Flags = HE_FLAG_FRAME | HE_FLAG_LOCAL;
  he_AllocTutorialMain(&h);
  ASSERT_EQ(FTStateBlock.main_action, &h);
  g_tut = &h;
  ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
  sv_DrawStatusPanel(1, MF_SET_TOWN);
  ASSERT_GE(sv_Hud.wappen, 0);
  lc_TownPhase = 1;
  main_EndSession = 0;
  // The town's camera, already facing north: N only reports itself.
  static d3_Object camera{};
  camera = d3_Object{};
  d3_ActiveCamera = &camera;

  // The frame step of the town: input, pointer, the tutorial's action among
  // the frame's actions, the tooltip, the HUD's panel and its buttons.
  InstallDuties(100000);
  sv_Duties.pump = [] {
    for (int i = 0; i < 5; i++) tb_TimerTick();  // the clock of clicks and drags
    tb_Ticks += 25;
    g_frame++;
    if (g_player) g_player();
    return 1;
  };
  sv_Duties.town_phase = [] { return 1; };
  sv_Duties.tutorial = [] { return 1; };
  sv_Duties.has_hud = [] { return 1; };
  sv_Duties.view_input = sv_HandleViewInput;   // the M key among the view's keys
  sv_Duties.frame_actions = [] {
    if (g_tut && g_tut->Typ) he_RunTutorialMain(g_tut);
  };
  sv_Duties.tooltip = tt_UpdateToolTip;
  sv_Duties.hud_buttons = [] {
    const int b = sv_HudButtonClicked();
    if (b >= 0) sv_OpenHudPanel(b);
  };
  sv_Duties.draw = [](uint32_t flags) {
    if (sv_MasterDepth == sv_MainViewLevel) sv_DrawStatusPanel(0, flags);
    d2_DrawAll(1);
  };

  // What the player does, one entry a frame: keys, pointer moves, presses.
  static std::vector<std::function<void()>> plan;
  static size_t next;
  plan.clear();
  next = 0;
  auto wait = [](int frames) {
    for (int i = 0; i < frames; i++) plan.push_back(nullptr);
  };
  auto key = [&](SDL_Scancode sc) {
    plan.push_back([sc] { Key(sc, true); });
    plan.push_back([sc] { Key(sc, false); });
    wait(4);
  };
  // A click on an interface object, found again when the pointer moves.
  auto click = [&](int object, int button) {
    plan.push_back([object] {
      const d2_Object& o = d2_Objects[object];
      Motion(o.x + o.width / 2 - di_CursorX, o.y + o.height / 2 - di_CursorY);
    });
    wait(2);
    plan.push_back([button] { Button(button, true); });
    plan.push_back([button] { Button(button, false); });
    wait(10);  // past the double click
  };
  auto right_click = [&] {
    plan.push_back([] { Button(SDL_BUTTON_RIGHT, true); });
    plan.push_back([] { Button(SDL_BUTTON_RIGHT, false); });
    wait(10);
  };

  std::vector<std::string> log;
  std::string opened, hinted;
  std::vector<std::string> panels;   // the steps whose HUD button was clicked
  std::vector<std::string> seen;     // the forms those clicks opened
  std::vector<bool> hovered;         // whether a hint's card or line was there
  static bool profession_dialog;
  profession_dialog = false;
  // A market place of the demo's prototype, without a scene object: the
  // town map shows it at the plan's edge, where a click takes it.
  int market_prot = -1;
  for (int p = 1; p < GM_GEB_PROTS && market_prot < 0; p++)
    if (lpGebaeudePROT[p].Typ == 10) market_prot = p;
  ASSERT_GT(market_prot, 0);
  GebaeudeInst* market = gm_CreateGebaeude(market_prot, GM_NO_SLOT);
  ASSERT_NE(market, nullptr) << err_LastMessage();
  static bool map_opened, map_chose_market;
  map_opened = map_chose_market = false;
  struct Deed {
    const char* tag;
    int hud_button;     // -1: the N key
    int partial;        // the hint's goal, reported from inside the panel
    const void* object;
    const char* form;   // the panel's form
  } deeds[] = {
      {"c1sA", -1, 0, nullptr, nullptr},
      {"c1sC", sv_Hud.wappen, FT_EVT_PERSON_TIP, &gm_Players[s_me], "Special\\Stammbaum"},
      {"c1sD", sv_Hud.name, FT_EVT_PROFESSION, nullptr, "panel\\privilegien"},
      {"c1sE", sv_Hud.compare, FT_EVT_PERSON_TIP, &gm_Players[s_master], "panel\\pcompare4plus6"},
      {"c1sG", sv_Hud.crest, 0, nullptr, "panel\\statistik_stadt"},
      {"c1sH", sv_Hud.stats, 0, nullptr, "Panel\\player_stats"},
      {"c1sI", sv_Hud.inventory, 0, nullptr, "panel\\inventory_2"},
  };
  g_player = [&] {
    if (next < plan.size()) {
      if (plan[next]) plan[next]();
      next++;
      return;
    }
    const TutorialStep* st = FTStateBlock.step;
    if (!g_tut->Typ || !st) return;
    const std::string tag = Tag();
    const int ex = FTStateBlock.exec_state, goal = FTStateBlock.goal_state;
    const bool in_panel = sv_MasterDepth > sv_MainViewLevel;
    if (ex == FTViewing || ex == FTReviewing) return key(SDL_SCANCODE_RETURN);
    const int cont = FTStateBlock.continue_button;
    if (cont >= 0 && d2_Objects[cont].in_use && !d2_Objects[cont].hidden) return click(cont, SDL_BUTTON_LEFT);
    bool on_map = false;
    for (int f = 1; f < D2_MAX_FORMS; f++)
      if (d2_Forms[f].in_use && !strcasecmp(d2_Forms[f].name, "Misc\\Landkarte2")) on_map = true;
    if (on_map) {
      // The market place's icon on the town map takes the click.
      map_opened = true;
      int icon = -1;
      for (int o = 0; o < D2_MAX_OBJECTS && icon < 0; o++)
        if (d2_Objects[o].in_use && d2_Objects[o].button && d2_Objects[o].bank_entry == 1082 + market_prot) icon = o;
      if (icon < 0) return right_click();
      return click(icon, SDL_BUTTON_LEFT);
    }
    if (map_opened && !map_chose_market && ob_LandkarteChoice.building == market) map_chose_market = true;
    if (in_panel) {
      for (int f = 1; f < D2_MAX_FORMS; f++)
        if (d2_Forms[f].in_use && !strcasecmp(d2_Forms[f].name, "privillegien\\berufwechseln")) profession_dialog = true;
      if (seen.size() < panels.size()) {
        // The panel the click opened, among the forms now open.
        std::string found = "none";
        for (const Deed& d : deeds)
          if (tag == d.tag)
            for (int f = 1; f < D2_MAX_FORMS; f++)
              if (d2_Forms[f].in_use && d.form && !strcasecmp(d2_Forms[f].name, d.form)) found = d.form;
        seen.push_back(found);
      }
      if (goal == FTBeginScript || goal == FTIdleScript || goal == FTEndScript) return wait(1);
      for (const Deed& d : deeds) {
        if (tag != d.tag || !d.partial || hinted == tag) continue;
        hinted = tag;
        if (d.partial == FT_EVT_PROFESSION) {
          // The privilege's line in the panel opens the profession dialog;
          // right clicks close it and then the panel.
          char label[512];
          io_TextToBuffer(label, TXT_CHANGE_PROFESSION);
          int line = -1;
          for (int o = 0; o < D2_MAX_OBJECTS && line < 0; o++)
            if (d2_Objects[o].in_use && d2_Objects[o].button && !d2_Objects[o].disabled &&
                !strcmp(d2_Objects[o].label, label))
              line = o;
          hovered.push_back(line >= 0);
          if (line >= 0) click(line, SDL_BUTTON_LEFT);
          return;
        }
        // The person's card under the pointer, held with the right button
        // until its tooltip opens.
        int card = -1;
        for (int o = 0; o < D2_MAX_OBJECTS && card < 0 && tt_ObjectRecord; o++)
          if (d2_Objects[o].in_use && tt_ObjectRecord(o) == d.object) card = o;
        hovered.push_back(card >= 0);
        if (card < 0) return;
        plan.push_back([card] {
          const d2_Object& o = d2_Objects[card];
          Motion(o.x + o.width / 2 - di_CursorX, o.y + o.height / 2 - di_CursorY);
        });
        wait(2);
        plan.push_back([] { Button(SDL_BUTTON_RIGHT, true); });
        wait(5);
        plan.push_back([] { Button(SDL_BUTTON_RIGHT, false); });
        return wait(10);
      }
      return right_click();
    }
    if (ex != FTIdle || opened == tag) return;
    for (const Deed& d : deeds) {
      if (tag != d.tag) continue;
      opened = tag;
      if (d.hud_button < 0) return key(SDL_SCANCODE_N);
      panels.push_back(tag);
      return click(d.hud_button, SDL_BUTTON_LEFT);
    }
    if (tag == "c1sJ") {
      // M opens the town map.
      opened = tag;
      return key(SDL_SCANCODE_M);
    }
  };

  // The town's loop, under its own entry so that its keys apply.
  int frames = 0;
  while (g_tut->Typ && frames < 6000 && MASTER(lc_HandleStadt, MF_SET_TOWN)) {
    if (frames++ == 0) sv_MainViewLevel = sv_MasterDepth;
    lc_CameraNorden();
    if (FTStateBlock.step && (log.empty() || log.back() != Tag())) log.push_back(Tag());
  }
  EXPECT_EQ(sv_MasterDepth, sv_MainViewLevel) << "every panel closed on its right click";
  // The town's loop leaves through the frame step.
  g_player = nullptr;
  sv_MasterLeave = 1;
  EXPECT_EQ(MASTER(lc_HandleStadt, MF_SET_TOWN), 0);
  EXPECT_EQ(sv_MasterDepth, 0);
  const std::vector<std::string> want = {"INTR", "ntr1", "c1sA", "c1sC", "c1sD", "c1sE", "c1sF",
                                         "c1sG", "c1sH", "c1sI", "c1sJ", "utr1", "OUTR"};
  EXPECT_EQ(log, want);
  const std::vector<std::string> want_panels = {"c1sC", "c1sD", "c1sE", "c1sG", "c1sH", "c1sI"};
  EXPECT_EQ(panels, want_panels);
  const std::vector<std::string> want_forms = {"Special\\Stammbaum",     "panel\\privilegien",
                                               "panel\\pcompare4plus6", "panel\\statistik_stadt",
                                               "Panel\\player_stats",   "panel\\inventory_2"};
  EXPECT_EQ(seen, want_forms) << "the HUD's buttons opened their panels";
  EXPECT_EQ(hovered, (std::vector<bool>{true, true, true}))
      << "the player's card in the tree, the privilege's line, the master's arms";
  EXPECT_TRUE(profession_dialog) << "the line opened the profession dialog";
  EXPECT_TRUE(map_opened) << "M opened the town map";
  EXPECT_TRUE(map_chose_market) << "the map's click chose the market place";
  EXPECT_EQ(g_tut->Typ, 0) << "the action freed itself, at " << Tag();
  EXPECT_EQ(main_EndSession, 1) << "the game ends";
}


// A text step stands in its entry for as long as the player reads and never
// reaches the idle state, so no reminder ever shows; after OK it succeeds.
TEST_F(TutorialTest, TextStepsNeverRemind) {
  Start({2});
  for (int k = 0; k < 2; k++) {   // INTR, then the chapter's intro
    const std::string tag = Tag();
    Run(1);
    ASSERT_EQ(FTStateBlock.exec_state, FTViewing) << tag;
    for (int i = 0; i < 40; i++) {
      Run(1, 100);
      EXPECT_NE(FTStateBlock.exec_state, FTIdle) << tag;
      EXPECT_EQ(FTStateBlock.reminder_shown, 0) << tag << " after " << (i + 1) * 100 << " ticks";
    }
    Enter();
    EXPECT_EQ(FTStateBlock.exec_state, FTSuccsess) << tag;
    Run(1, FTStateBlock.step->success_time + 1);
    Run(1);
    EXPECT_EQ(FTStateBlock.reminder_shown, 0) << tag;
    EXPECT_NE(Tag(), tag) << "the next step follows";
  }
  EXPECT_EQ(Tag(), "c2sA");
}

// The success wait of a step with a begin time of 1420 ticks shows its bar,
// whose slider falls from 400 to 0; then the step succeeds and the bar goes.
TEST_F(TutorialTest, TheProgressBarFallsOverTheBeginTime) {
  Start({3});
  TutorialStep* s = FTStateBlock.step;
  while (s && TagText(s->tag) != "c3s1") s = s->next;
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->begin_time, 1420u);
  FTStateBlock.step = s;
  Run(1);
  Enter();
  ASSERT_EQ(FTStateBlock.exec_state, FTIdle);
  FTStateBlock.exec_state = FTStateBlock.goal_state = FTBeginSuccsess;
  FTStateBlock.state_timer = tb_Ticks;
  struct Phase {
    uint32_t ticks;
    int value;
  } phases[] = {{0, 400}, {355, 300}, {355, 200}, {355, 100}, {354, 0}};
  for (const Phase& p : phases) {
    Run(1, p.ticks);
    ASSERT_GE(FTStateBlock.progress_slider, 0) << "the bar is open";
    EXPECT_EQ(d2_GetValue(FTStateBlock.progress_slider), p.value) << p.ticks;
  }
  // 1419 ticks: the one left of 1420 rounds down to 0. The wait ends once
  // it is older than its begin time.
  Run(1, 1);
  EXPECT_EQ(FTStateBlock.exec_state, FTBeginSuccsess) << "1420 ticks are not older than 1420";
  EXPECT_EQ(d2_GetValue(FTStateBlock.progress_slider), 0);
  Run(1, 1);
  EXPECT_EQ(FTStateBlock.exec_state, FTSuccsess) << "the wait is over";
  Run(1);
  EXPECT_EQ(FTStateBlock.progress_form, -1) << "the bar closes";
}


// The personnel book's script: its second and third parts stand on the left
// both, so the third reuses the open panel with its text cleared; the
// first stands on the right in a panel of its own.
TEST_F(TutorialTest, TwoScriptPartsOnOneSideShareTheirPanel) {
  Start({3});
  TutorialStep* s = FTStateBlock.step;
  while (s && TagText(s->tag) != "c3s4") s = s->next;
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->part_count, 3u);
  FTStateBlock.step = s;
  Run(1);
  Enter();
  ASSERT_EQ(FTStateBlock.exec_state, FTIdle);
  FTOnEvent(FT_EVT_PERSONNEL, nullptr, 0, 0);
  Run(1);
  ASSERT_EQ(FTStateBlock.exec_state, FTIdleScript);
  // A mark left in each panel's record: a panel loaded anew comes without
  // it, a panel kept has it still.
  std::vector<std::string> names;
  std::vector<bool> kept;
  for (int part = 0; part < 3; part++) {
    ASSERT_GE(FTStateBlock.part_form, 0) << part;
    d2_Form& f = d2_Forms[FTStateBlock.part_form];
    names.push_back(f.name);
    kept.push_back(strcmp(f.texture_name[1], "kept") == 0);
    snprintf(f.texture_name[1], sizeof f.texture_name[1], "kept");
    Run(1, 711);
    ASSERT_GE(FTStateBlock.continue_button, 0) << part;
    d2_HoverObject = FTStateBlock.continue_button;
    d2_Clicked = 0;
    tb_Ticks += 1;
    ASSERT_EQ(FTUpdate(), 0);
    d2_HoverObject = -1;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"tutorial\\right_form", "tutorial\\left_form", "tutorial\\left_form"}));
  EXPECT_EQ(kept, (std::vector<bool>{false, false, true})) << "only the third part keeps its panel";
  Run(2);
  EXPECT_EQ(FTStateBlock.part_form, -1) << "the script's end closes it";
  EXPECT_EQ(FTStateBlock.exec_state, FTPartialSuccsess);
}

}  // namespace
