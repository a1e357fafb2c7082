// The privileges panel on the headless device with the demo bank, forms and
// texts, its frame step scripted and its dispatcher a table: which answers
// make lines, when the scroll buttons come, what a click hands back and
// the tutorial's say. An office holder's ten lines and
// nine lines against goldens.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "ft.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "io.h"
#include "mem.h"
#include "ob_priv.h"
#include "ob_privilegien.h"
#include "prv.h"
#include "shp.h"
#include "tb.h"
#include "txt.h"
#include "ui_frame.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

// Runs the real ob_Privilegien against fakes. A test fills g_answer and g_script and makes the
// call; the panel then draws its lines from TableDispatch and gets each frame from ScriptedFrame,
// which hands control to the script. The script looks at the d2 objects while the panel is up and
// sets the mouse input the panel reads next. What it captured, and the ids noted in g_used, are
// checked once the call has returned, so every script has to end in a right click.
int32_t g_answer[PRV_COUNT];        // the table's answer in describe mode
int32_t g_use_answer = 0;
std::vector<int> g_used;            // ids used, in order
std::vector<int> g_modes;           // the modes of the uses
// Both must be zero before each ob_Privilegien call: a g_leave left set, or a count past 50, would
// end the next run on its first frame.
int g_frames, g_leave;
std::function<void(int)> g_script;  // the player, frame by frame
// Kept at file level because the current_player hook is a lambda without captures.
uint16_t s_me = GM_NO_SLOT;

// A use is noted and answered before any text is written. Other modes write the label that Count
// and LineOf search for, so its wording must match theirs.
int TableDispatch(int id, PlayerRecord*, PrivRequest* r) {
  if (id < 0 || id >= PRV_COUNT) return PRV_INVALID;
  if (r->mode == PRV_USE || r->mode == PRV_USE_VICTIM) {
    g_used.push_back(id);
    g_modes.push_back(r->mode);
    return g_use_answer;
  }
  snprintf(r->text, PRV_TEXT, "Privilege number %d", id);
  return g_answer[id];
}

// Input is wiped at the start of a frame and the script runs at its end, so a click it sets
// reaches the panel after the return and lasts for one frame.
int ScriptedFrame(ui_LoopFn, uint32_t) {
  // Frames 0 to 50 may run, so a panel that fails to close stops after 51 passes instead of
  // hanging the test.
  if (g_leave || g_frames > 50) return 0;
  d2_Clicked = -1;
  d2_HoverObject = -1;
  di_Key = 0;
  di_Buttons[DI_RCLICK] = 0;
  tb_Ticks += 1;
  d2_DrawAll(1);
  if (g_script) g_script(g_frames);
  g_frames++;
  return 1;
}

class PrivilegienTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    if (!m_IsOpen()) m_Open(48000);
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    d2_CursorHidden = 1;
    // The hooks are global, so they are saved before being replaced and BeforeDeviceRelease puts
    // them back for the tests that follow.
    saved_frame = ui_Frame;
    saved_svc = he_Svc;
    saved_dispatch = ob_PrivDispatch;
    ui_Frame.master = ScriptedFrame;
    ui_Frame.leave = [] { g_leave = 1; };
    ui_Frame.flags = nullptr;
    ob_PrivDispatch = TableDispatch;
    // With no as the default, a test sets only the ids that should differ.
    for (int32_t& a : g_answer) a = PRV_NO;
    g_use_answer = 0;
    g_used.clear();
    g_modes.clear();
    g_frames = g_leave = 0;
    g_script = nullptr;
    s_me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 51, 0, 0);
    ASSERT_NE(s_me, GM_NO_SLOT);
    gm_Players[s_me].Kind = 6;
    he_Svc.current_player = [] { return (int)s_me; };
  }
  // Drops the script as well, since its lambda refers to locals of a test body that has already
  // ended. The base class's own release step comes last.
  void BeforeDeviceRelease() override {
    ui_Frame = saved_frame;
    he_Svc = saved_svc;
    ob_PrivDispatch = saved_dispatch;
    g_script = nullptr;
    FTRunning = 0;
    FTStateBlock = FTState{};
    gm_ResetPlayers();
    txt_CloseText();
    UiFixture::BeforeDeviceRelease();
  }
  // Searches the form slots from the top down to 1 and returns -1 when the panel is not open,
  // which the tests also use as their check for a closed panel.
  static int PanelForm() {
    for (int f = D2_MAX_FORMS - 1; f > 0; f--)
      if (d2_Forms[f].in_use && !strcasecmp(d2_Forms[f].name, "panel\\privilegien")) return f;
    return -1;
  }
  // The line buttons of window 2 and the objects of window 4 (scroll).
  static void Count(int* lines, int* enabled, int* scroll) {
    // Needs the panel open, as the form number goes on without a check for -1.
    const int f = PanelForm();
    const int list = d2_GetFormWindow(f, 2), w4 = d2_GetFormWindow(f, 4);
    *lines = *enabled = *scroll = 0;
    for (int o = 0; o < D2_MAX_OBJECTS; o++) {
      const d2_Object& x = d2_Objects[o];
      if (!x.in_use) continue;
      if (x.parent == list && x.button && strstr(x.label, "Privilege number")) {
        (*lines)++;
        *enabled += !x.disabled;
      }
      // Counts whatever lies in window 4, so callers only ask whether the number is above zero.
      if (x.parent == w4) (*scroll)++;
    }
  }
  // Compares the whole label, so 1 does not match the line of 19. The result is an object index,
  // as d2_HoverObject expects.
  static int LineOf(int id) {
    char want[64];
    snprintf(want, sizeof want, "Privilege number %d", id);
    for (int o = 0; o < D2_MAX_OBJECTS; o++)
      if (d2_Objects[o].in_use && d2_Objects[o].button && !strcmp(d2_Objects[o].label, want)) return o;
    return -1;
  }
  std::vector<uint32_t> Shot() {
    Clear(0xFF000000u);
    d2_DrawAll(0);
    // Quads still waiting in the batch would be absent from the grabbed picture.
    shp_FlushQuads();
    shp_EndQuads();
    return Grab();
  }
  ui_FrameHooks saved_frame{};
  he_Services saved_svc{};
  int (*saved_dispatch)(int, PlayerRecord*, PrivRequest*) = nullptr;
};

TEST_F(PrivilegienTest, LinesAndScrollButtonsFollowTheAnswers) {
  struct Case {
    int usable, blocked;
    int lines, enabled;
    bool scroll;
    const char* golden;
  } cases[] = {
      {0, 0, 0, 0, false, nullptr},
      {9, 0, 9, 9, false, "privilegien_9.png"},
      {10, 0, 10, 10, true, "privilegien_10.png"},
      {7, 2, 9, 7, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    for (int32_t& a : g_answer) a = PRV_NO;
    // Usable ids are 3, 7, 11 and so on, blocked ones 1, 5 and so on, so the two never meet. With
    // 7 usable and 2 blocked, ids 3 to 27 and 1 and 5 give nine lines, seven of them enabled.
    for (int i = 0; i < c.usable; i++) g_answer[3 + 4 * i] = PRV_OWN;
    for (int i = 0; i < c.blocked; i++) g_answer[1 + 4 * i] = PRV_BLOCKED;
    g_answer[2] = c.usable + c.blocked == 0 ? PRV_VIA_VICTIM : g_answer[2];  // another page's answer: no line
    g_frames = g_leave = 0;
    int lines = -1, enabled = -1, scroll = -1;
    std::vector<uint32_t> shot;
    g_script = [&](int frame) {
      // Everything is read while the panel still stands; the right click set afterwards closes it.
      if (frame == 2) {
        Count(&lines, &enabled, &scroll);
        if (c.golden) shot = Shot();
        di_Buttons[DI_RCLICK] = 1;
      }
    };
    ob_Privilegien(s_me);
    EXPECT_EQ(PanelForm(), -1) << "the panel closes on the right click";
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(scroll > 0, c.scroll) << scroll;
    if (c.golden) ui_ExpectGolden(shot, SW, SH, c.golden, 200);
  }
}

TEST_F(PrivilegienTest, AClickUsesThePrivilegeAndAChangeRedrawsTheLines) {
  g_answer[19] = PRV_OWN;
  g_answer[20] = PRV_OWN;
  g_use_answer = PRV_CHANGED | PRV_OWN;
  int lines_after = -1, enabled = 0, scroll = 0;
  g_script = [&](int frame) {
    if (frame == 1) {
      const int o = LineOf(19);
      // A failed assertion here leaves only the lambda; the run goes on and still ends with the
      // right click in frame 4.
      ASSERT_GE(o, 0);
      // The dialog changed the state: the law of privilege 19 is used up.
      g_answer[19] = PRV_NO;
      // The table already says no for 19 when the panel receives this click, so lines built again
      // after the use leave only 20.
      d2_HoverObject = o;
      d2_Clicked = 0;
    }
    if (frame == 3) Count(&lines_after, &enabled, &scroll);
    if (frame == 4) di_Buttons[DI_RCLICK] = 1;
  };
  ob_Privilegien(s_me);
  ASSERT_EQ(g_used, std::vector<int>{19});
  EXPECT_EQ(g_modes, std::vector<int>{PRV_USE});
  EXPECT_EQ(lines_after, 1) << "the used privilege's line is gone at once";
}

// A tutorial step that does not allow the privileges keeps the panel shut;
// one that allows them opens it.
TEST_F(PrivilegienTest, TheTutorialStepDecidesWhetherThePanelOpens) {
  g_answer[5] = PRV_OWN;
  struct Case {
    uint32_t mask;
    bool opens;
  } cases[] = {{FT_ACT_FAMILY_TREE, false}, {FT_ACT_FAMILY_TREE | FT_ACT_PRIVILEGES, true}};
  for (const Case& c : cases) {
    // The state block points at this local step, so it is reset at the end of each round before
    // the step goes out of scope.
    TutorialStep step{nullptr, c.mask, 0};
    FTRunning = 1;
    FTStateBlock = FTState{};
    FTStateBlock.exec_state = FTIdle;
    FTStateBlock.step = &step;
    g_frames = g_leave = 0;
    bool panel_seen = false;
    g_script = [&](int) {
      // Set only if a frame runs with the form open; when the panel is refused without a frame, it
      // stays false.
      panel_seen |= PanelForm() >= 0;
      di_Buttons[DI_RCLICK] = 1;
    };
    ob_Privilegien(s_me);
    EXPECT_EQ(panel_seen, c.opens) << c.mask;
    FTRunning = 0;
    FTStateBlock = FTState{};
  }
}

}  // namespace
