// Playing a cutscene on this machine and its decision rounds, alone (the
// two-machine rounds run in the duo tests): display or hidden computation,
// the seed, the order of the decisions and what the end clears.
#include "cut_play_fixture.h"

#include <cstring>
#include <string>

#include "d2.h"
#include "d3_render.h"
#include "gfx_surface.h"
#include "shp_bank.h"
#include "sv_hud.h"

namespace {

// What the callbacks of a test type saw.
struct Seen {
  int no_display = -1;
  int32_t seed_at_main = 0;
  int draws_before[3] = {};
  int draws_after[3] = {};
  int decided[16] = {};
  int order[16] = {};
  int n = 0;
  int rounds = 0;
  int depth = -1;
  int script = -1;
};
Seen g;

int Computer(CutInfo* c, void*) {
  g.order[g.n++] = c->participant;
  // A decision draws as it likes; the round must give the seed back.
  for (int i = 0; i < 5; ++i) cut_rnd(1000);
  snprintf(c->text, sizeof c->text, "decided %i", c->participant);
  c->data[0] = static_cast<uint8_t>(cut_rnd(200));
  return 1;
}
int Human(CutInfo* c, void* arg) {
  EXPECT_EQ(cut_DecisionTimeout.load(), 0);
  EXPECT_EQ(cut_DecisionDeadline.load(), cut_DecisionClock.load() + cut_DecisionLimit);
  return Computer(c, arg);
}
int Main(CutsceneEntry* e) {
  g.no_display = cut_NoDisplay;
  g.seed_at_main = cut_getrandseed();
  g.depth = cut_LoadScene("cutscene_jotu.ed3");
  g.script = cut_RunScript("cutscenes\\nothing.esc");
  cut_WaitScript(g.script);
  for (int& d : g.draws_before) d = cut_rnd(32000);
  const int32_t seed = cut_getrandseed();
  cut_ChoiceRound(e, nullptr);
  EXPECT_EQ(cut_getrandseed(), seed);
  for (int& d : g.draws_after) d = cut_rnd(32000);
  g.rounds = cut_ChoiceRoundCount;
  cut_CloseScene();
  return 1;
}

class CutExec : public CutPlayTest {
 protected:
  void SetUp() override {
    CutPlayTest::SetUp();
    g = Seen{};
    cut_SetType(CUT_TEST, Main, Human, Computer, nullptr, 0);
  }
};
using CutRound = CutExec;

TEST_F(CutExec, AHiddenExecutionRunsTheCallbackAndRoundsWithoutAStage) {
  int32_t a = Person(4), b = Person(5);
  CutsceneEntry e = Entry(CUT_TEST, {a, b}, CUT_F_NO_DISPLAY);
  e.master = me;
  e.seed = 4242;
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(cut_ExecCutscene(q), 1);
  EXPECT_EQ(g.no_display, 1);
  EXPECT_EQ(g.seed_at_main, 4242);
  EXPECT_EQ(g.depth, 0) << "no stage is loaded";
  EXPECT_EQ(g.script, 0);
  EXPECT_EQ(cut_SceneDepth, 0);
  EXPECT_EQ(g.rounds, 1);
  ASSERT_EQ(g.n, 2) << "the computers decide in place order";
  EXPECT_EQ(g.order[0], a);
  EXPECT_EQ(g.order[1], b);
  EXPECT_TRUE(q->flags & CUT_F_STARTED);
  EXPECT_EQ(cut_Current, nullptr);
  EXPECT_EQ(cut_NoDisplay, 0);
}

TEST_F(CutExec, TheDrawsAfterARoundContinueAsIfNoDecisionHadDrawn) {
  int32_t a = Person(4);
  CutsceneEntry e = Entry(CUT_TEST, {me, a}, CUT_F_NO_DISPLAY);
  e.seed = 99;
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(cut_ExecCutscene(q), 1);
  // The same six draws from the entry's seed with no round between them.
  cut_randseed(99);
  for (int d : g.draws_before) EXPECT_EQ(cut_rnd(32000), d);
  for (int d : g.draws_after) EXPECT_EQ(cut_rnd(32000), d);
  EXPECT_EQ(g.no_display, 0) << "the local human takes part: it is shown";
  EXPECT_EQ(g.n, 2);
}

TEST_F(CutExec, TheMastersMachineUnbindsEveryParticipantAfterwards) {
  int32_t a = Person(4), b = Person(4);
  CutsceneEntry e = Entry(CUT_TEST, {me, a, b});
  e.master = me;
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  for (int32_t id : {me, a, b}) P(id)->v520 = q->id;
  ASSERT_EQ(cut_ExecCutscene(q), 1);
  Step();
  for (int32_t id : {me, a, b}) EXPECT_EQ(P(id)->v520, -1) << id;
  EXPECT_EQ(cut_DecisionLimit, 10);
  // The records were reset for the entry, then closed on the master's machine.
  EXPECT_EQ(cut_Infos[0].participant, me);
  EXPECT_EQ(cut_Infos[0].active, 0);
  EXPECT_EQ(cut_Infos[0].decided, 0);
}

TEST_F(CutExec, AnotherMachinesEntryIsNotUnboundHere) {
  int32_t a = Person(7), b = Person(4);
  CutsceneEntry e = Entry(CUT_TEST, {me, a, b});
  e.master = a;
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  for (int32_t id : {me, a, b}) P(id)->v520 = q->id;
  ASSERT_EQ(cut_ExecCutscene(q), 1);
  Step();
  for (int32_t id : {me, a, b}) EXPECT_EQ(P(id)->v520, q->id) << id;
}

// What the view was while a letter-box cutscene played.
struct Letterbox {
  int32_t view[4];
  int clip[4];
  uint32_t flags;
  int panels;
};
Letterbox g_box;
int LetterboxMain(CutsceneEntry*) {
  memcpy(g_box.view, d3_ViewRect, sizeof g_box.view);
  g_box.clip[0] = shp_ClipLeft, g_box.clip[1] = shp_ClipTop, g_box.clip[2] = shp_ClipRight, g_box.clip[3] = shp_ClipBottom;
  g_box.flags = cut_MasterFlags;
  g_box.panels = sv_Hud.panels_visible;
  return 1;
}

// A cinemascope cutscene plays in a band 75 pixels short of the top and the
// bottom, the 2D drawing clipped to it, without clicks on the view and
// without panels; afterwards view, clip and panels are as before, unless a
// quiet cutscene leaves the panels to its caller.
TEST_F(CutExec, ACinemascopeCutscenePlaysInALetterBoxAndTheViewComesBack) {
  cut_SetType(CUT_TEST, LetterboxMain, nullptr, nullptr, nullptr, 0);
  // The screen of a window; the test's own is given back however it ends.
  struct Screen {
    int w = d2_ScreenWidth, h = d2_ScreenHeight;
    ~Screen() { d2_ScreenWidth = w, d2_ScreenHeight = h; }
  } keep;
  d2_ScreenWidth = 800;
  d2_ScreenHeight = 600;
  const float w = static_cast<float>(d2_ScreenWidth), h = static_cast<float>(d2_ScreenHeight);
  d3_SetViewport(w, h, 0, 0, 4.0f, 12000.0f, 1.0f, w, h);
  gfx_SetScreenRect(0, 0, d2_ScreenWidth, d2_ScreenHeight);
  const int32_t before[4] = {d3_ViewRect[0], d3_ViewRect[1], d3_ViewRect[2], d3_ViewRect[3]};
  for (uint8_t quiet : {uint8_t{0}, uint8_t{CUT_F_QUIET}}) {
    sv_Hud.panels_visible = 1;
    CutsceneEntry* q = Alloc(Entry(CUT_TEST, {me}, static_cast<uint8_t>(CUT_F_CINEMASCOPE | quiet)));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(cut_ExecCutscene(q), 1);
    EXPECT_EQ(g_box.view[0], 0);
    EXPECT_EQ(g_box.view[1], 75);
    EXPECT_EQ(g_box.view[2], d2_ScreenWidth);
    EXPECT_EQ(g_box.view[3], d2_ScreenHeight - 75);
    EXPECT_EQ(g_box.clip[1], 75);
    EXPECT_EQ(g_box.clip[3], d2_ScreenHeight - 75);
    EXPECT_EQ(g_box.flags & CUT_CLICK_BIT, 0u) << "no clicks on the view";
    EXPECT_EQ(g_box.panels, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d3_ViewRect[i], before[i]) << i;
    EXPECT_EQ(shp_ClipTop, 0);
    EXPECT_EQ(shp_ClipBottom, d2_ScreenHeight);
    EXPECT_EQ(sv_Hud.panels_visible, quiet ? 0 : 1) << int{quiet};
    cut_FreeCutscene(q->id);
  }
}

TEST_F(CutRound, AloneAVanishedParticipantLosesItsPlaceAndTheOthersDecideInOrder) {
  int32_t a = Person(4), gone = Person(4), b = Person(5);
  CutsceneEntry e = Entry(CUT_TEST, {a, gone, me, b}, CUT_F_NO_DISPLAY);
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  cut_Current = q;
  gm_KillPlayer(P(gone)->Slot, 1);
  cut_randseed(5);
  ASSERT_EQ(cut_ChoiceRound(q, nullptr), 1);
  EXPECT_EQ(cut_getrandseed(), 5);
  EXPECT_EQ(q->participants[1], -1);
  ASSERT_EQ(g.n, 3);
  EXPECT_EQ(g.order[0], a);
  EXPECT_EQ(g.order[1], me);
  EXPECT_EQ(g.order[2], b);
  // Alone nothing is sent: the records hold the decisions, undecided.
  EXPECT_EQ(std::string(cut_Infos[2].text), "decided " + std::to_string(me));
  EXPECT_EQ(cut_Infos[2].decided, 0);
  cut_Current = nullptr;
}

TEST_F(CutRound, PredecessorsSkipLeftPlacesAndWaitingEndsWithTheDecisions) {
  int32_t a = Person(4), b = Person(4), c = Person(4);
  CutsceneEntry e = Entry(CUT_TEST, {a, b, c, me});
  e.participants[1] = -1;
  // Places 0, 2 and 3: place 2 waits for 0, place 3 for 2, place 1 for 0.
  EXPECT_EQ(cut_PrevSlot(&e, 0), 0);
  EXPECT_EQ(cut_PrevSlot(&e, 1), 0);
  EXPECT_EQ(cut_PrevSlot(&e, 2), 0);
  EXPECT_EQ(cut_PrevSlot(&e, 3), 2);
  cut_ResetCutInfos(&e);
  EXPECT_EQ(cut_AllDecided(&e), 0);
  for (int i : {0, 2}) cut_Infos[i].decided = 1;
  EXPECT_EQ(cut_AllDecided(&e), 0);
  // A participant removed during the round is no longer waited for.
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  cut_Current = q;
  cut_ResetCutInfos(q);
  cut_Infos[0].decided = cut_Infos[2].decided = 1;
  ASSERT_EQ(cut_RemoveParticipant(q->id, me), 1);
  EXPECT_EQ(cut_AllDecided(q), 1);
  cut_Current = nullptr;
  (void)b;
  (void)c;
}

TEST_F(CutRound, ADecisionKeepsItsParticipantAndItsTextEndsInTheRecord) {
  int32_t a = Person(4);
  CutsceneEntry* q = Alloc(Entry(CUT_TEST, {me, a}));
  ASSERT_NE(q, nullptr);
  cut_Current = q;
  cut_ResetCutInfos(q);
  CutInfo sent;
  memset(&sent, 'x', sizeof sent);
  sent.participant = 424242;
  sent.decided = 1;
  sent.shown = 1;
  ASSERT_TRUE(cm_SetRequestBuffer(CUT_INFO_BYTES, &sent));
  int s = cm_RequestSendCutInfo(a, q->id);
  Step();
  ASSERT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(cut_Infos[1].participant, a);
  EXPECT_EQ(cut_Infos[1].text[127], 0);
  EXPECT_EQ(strlen(cut_Infos[1].text), 127u);
  EXPECT_EQ(cut_Infos[1].shown, 0);
  EXPECT_EQ(cut_Infos[1].decided, 1);
  // For a cutscene that does not run nothing is copied.
  ASSERT_TRUE(cm_SetRequestBuffer(CUT_INFO_BYTES, &sent));
  cut_Infos[0].decided = 0;
  s = cm_RequestSendCutInfo(me, q->id + 1);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(cut_Infos[0].decided, 0);
  cut_Current = nullptr;
}

TEST_F(CutRound, TwoEntriesAllocatedAsTheyArriveNeverShareAnId) {
  // Command 40 takes the payload as it is and advances the counter as the
  // allocation of command 39 does.
  CutsceneEntry e = Entry(CUT_TEST, {me});
  int32_t ids[2];
  for (int32_t& id : ids) {
    cm_Command c = Blank(40);
    ASSERT_TRUE(cm_SetRequestBuffer(sizeof e, &e));
    int s = cm_PostCommand(&c);
    Step();
    ASSERT_EQ(cm_GetRequestState(s), CM_DONE);
    id = cm_GetRequestResult(s);
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(cut_FindCutscene(ids[0]), cut_FindCutscene(ids[1]));
}

TEST_F(CutRound, TheDecisionClockTimesOutAfterItsDeadline) {
  cut_DecisionClock = 100;
  cut_DecisionLimit = 3;
  cut_StartDecisionClock();
  EXPECT_EQ(cut_DecisionDeadline.load(), 103);
  for (int i = 0; i < 4; ++i) cut_DecisionTimerProc();
  EXPECT_EQ(cut_DecisionTimeout.load(), 0) << "the clock stood at the deadline";
  cut_DecisionTimerProc();
  EXPECT_EQ(cut_DecisionTimeout.load(), 1);
  EXPECT_EQ(cut_DecisionClock.load(), 105);
  cut_DecisionLimit = 10;
}

}  // namespace
