// Panel helpers on the headless device with the demo bank: value pips,
// button rows, margins, hiding window objects and the selection rectangle's
// corners.
#include <algorithm>
#include <vector>

#include "gm.h"
#include "sv_panel.h"
#include "ui_test_util.h"

namespace {

// Checks the panel helpers by calling them on a real window and reading back what they left in the
// global window and object tables, not by comparing pixels. The fixture opens a 600 by 300 window
// at (100, 100), makes it the current one and looks up the icon bank, so each test starts from the
// same origin. Tests of drawn pips compare the bank entries of the window's objects in drawing
// order; the others check returned positions, object fields or the shared selection rectangle.
class PanelTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    window = d2_OpenWindow(100, 100, 600, 300, 0);
    ASSERT_GE(window, 0);
    // The strip and bar helpers take no window argument, so what they draw lands in the current
    // window.
    d2_CurrentWindow = window;
    bank = d2_FindBank("_WIN_ICONS");
    ASSERT_GE(bank, 0);
  }
  void TearDown() override {
    // The handle is still -1 when SetUp stopped before opening the window.
    if (window >= 0) d2_CloseWindow(window);
    UiFixture::TearDown();
  }
  // The bank entries of the window's objects, in order.
  std::vector<int> Entries() const {
    std::vector<int> e;
    const d2_Window& w = d2_Windows[window];
    for (int i = 0; i < w.object_count; i++) e.push_back(d2_Objects[w.objects[i]].bank_entry);
    return e;
  }
  int window = -1, bank = -1;
};

TEST_F(PanelTest, ValuesBecomeFullAndHalfPips) {
  struct Case {
    int value, full, half;
  } cases[] = {{0, 0, 0}, {20, 0, 0}, {21, 0, 1}, {42, 1, 0}, {63, 1, 1}, {255, 6, 0}, {252, 6, 0}, {-5, 0, 0}};
  // A full pip is worth 42 and a half pip 21, with the remainder dropped: 63 is 42 + 21, while 255
  // is 6 * 42 with 3 left over, too little for a half. A negative value counts as zero.
  for (const Case& c : cases) {
    int full = -1, half = -1;
    sv_PipCount(c.value, &full, &half);
    EXPECT_EQ(full, c.full) << c.value;
    EXPECT_EQ(half, c.half) << c.value;
  }
  // 63: one full pip of the bank, one half pip of the next entry beside it.
  sv_DrawFormStrip(10, 20, 63, bank);
  ASSERT_EQ(Entries(), (std::vector<int>{bank, bank + 1}));
  const d2_Window& w = d2_Windows[window];
  const d2_Object& a = d2_Objects[w.objects[0]];
  const d2_Object& b = d2_Objects[w.objects[1]];
  // Object positions are absolute: the window's origin 100 plus the strip's offset 10.
  EXPECT_EQ(a.x, 110);
  EXPECT_EQ(a.y, 120);
  EXPECT_EQ(b.x - a.x, d2_FileObjs[bank].width + 2);
  // Without this, the two pips of the first strip would still be listed and the empty check below
  // would fail.
  d2_ClearWindow(window, 0);
  sv_DrawFormStrip(0, 0, 20, bank);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(PanelTest, ATalentAtItsBaseDrawsOnlyTheBaseColour) {
  PlayerRecord p{};
  p.Talente[2] = 126;
  // Establishes that scaling adds nothing to the stored 126, so the bar has no share above the
  // base to draw.
  ASSERT_EQ(gm_GetTalentScaled(&p, 2), 126);
  sv_DrawValueBar(0, 0, &p, 2, bank);
  // 126 = six half-steps: three full pips of the base colour.
  EXPECT_EQ(Entries(), (std::vector<int>{bank, bank, bank}));
}

TEST_F(PanelTest, ButtonRowsSpreadWhenTheyFitAndPackOtherwise) {
  // Two buttons 100 wide in 600: spread at thirds, centred on 200 and 400.
  EXPECT_EQ(sv_ButtonRowX(600, 100, 2, 1), 150);
  EXPECT_EQ(sv_ButtonRowX(600, 100, 2, 2), 350);
  // Four buttons of 160 do not fit in fifths of 600: packed 8 apart and centred.
  const int total = 4 * 160 + 3 * 8;
  // The total is 664, so the first button starts at (600 - 664) / 2 = -32: a row that is too wide
  // overhangs both edges equally.
  EXPECT_EQ(sv_ButtonRowX(600, 160, 4, 1), (600 - total) / 2);
  EXPECT_EQ(sv_ButtonRowX(600, 160, 4, 4) - sv_ButtonRowX(600, 160, 4, 3), 168);
  const char* captions[] = {"Kaufen", "Verkaufen", "Abbrechen"};
  int handles[3] = {-1, -1, -1};
  ASSERT_EQ(sv_CreateButtonRow(window, 250, handles, 3, captions), 3);
  int widest = 0;
  for (const char* c : captions) widest = std::max(widest, d2_GetTextWidth(c, d2_Windows[window].font));
  for (int k = 0; k < 3; k++) {
    ASSERT_GE(handles[k], 0);
    // The buttons share one width, that of the longest caption in the window's font plus 32.
    EXPECT_EQ(d2_Objects[handles[k]].width, widest + 32);
    EXPECT_EQ(d2_Objects[handles[k]].options, 66);
  }
  EXPECT_LT(d2_Objects[handles[0]].x, d2_Objects[handles[1]].x);
  // With no buttons the spacing comes back.
  EXPECT_EQ(sv_CreateButtonRow(window, 0, nullptr, 0, nullptr), 600);
}

TEST_F(PanelTest, MarginsAndHidingWindowObjects) {
  sv_SetFormMargins(window);
  const d2_Window& w = d2_Windows[window];
  EXPECT_EQ(w.margin_left, 24);
  EXPECT_EQ(w.margin_top, 24);
  EXPECT_EQ(w.margin_right, 27);
  EXPECT_EQ(w.margin_bottom, 11);
  UseDemoForms();
  int form = d2_LoadForm(0, 0, "MENU\\MAIN_MENU");
  ASSERT_GE(form, 1) << err_LastMessage();
  d2_Forms[form].shown = 1;
  std::vector<int> mine;
  for (int o = 0; o < D2_MAX_OBJECTS - 1; o++)
    if (d2_Objects[o].in_use && d2_Objects[o].form == form) mine.push_back(o);
  ASSERT_GE(mine.size(), 2u);
  // One was hidden before: it stays hidden after the others come back.
  const auto plain = std::find_if(mine.begin(), mine.end(), [](int o) { return d2_Objects[o].kind != D2_KIND_WINDOW; });
  ASSERT_NE(plain, mine.end());
  // The object's index is kept so the final loop can tell it from the rest.
  const int before = *plain;
  d2_ShowObject(before, 0);
  ASSERT_EQ(d2_Objects[before].hidden, 1);
  sv_HideWindowObjects(1);
  for (int o : mine) EXPECT_TRUE(d2_Objects[o].hidden) << o;
  sv_HideWindowObjects(0);
  // Passes only if hiding remembers which objects were already hidden; clearing the flag on the
  // whole form would reveal this one too.
  for (int o : mine) EXPECT_EQ(d2_Objects[o].hidden, o == before ? 1 : 0) << o;
  d2_CloseForm(form);
}

TEST_F(PanelTest, TheSelectionRectangleStaysInTheView) {
  // Both coordinates start outside the view, on opposite sides, so the start corner has to be
  // clamped to the left edge and the bottom row.
  d2_PointerX = -40;
  d2_PointerY = 900;
  sv_BeginSelectionRect();
  EXPECT_EQ(sv_SelectionRect.active, 1);
  EXPECT_EQ(sv_SelectionRect.x0, 0);
  EXPECT_EQ(sv_SelectionRect.y0, SH - 1);
  int x = 5000, y = -3;
  sv_ClampToView(&x, &y);
  EXPECT_EQ(x, SW - 1);
  EXPECT_EQ(y, 0);
  sv_EndSelectionRect();
  EXPECT_EQ(sv_SelectionRect.active, 0);
}

}  // namespace

namespace {

TEST_F(PanelTest, AScrollListPagesItsWindow) {
  // Entries 1211 and 1212 are the two arrow buttons, so the bank must reach past the higher index.
  ASSERT_GT(d2_FileObjCount, 1212) << "the demo bank has the interface's numbered entries";
  const int list = d2_OpenWindow(120, 120, 300, 200, 0);
  ASSERT_GE(list, 0);
  // A nonzero offset makes the reset to 0 visible after the list is created.
  d2_Windows[list].scroll_y = 48;
  int down = -2, up = -2, text = -2;
  ASSERT_EQ(sv_CreateScrollList(540, 40, window, list, 96, &down, &up, &text), 1);
  ASSERT_GE(up, 0);
  ASSERT_GE(down, 0);
  ASSERT_GE(text, 0);
  const d2_Window& l = d2_Windows[list];
  EXPECT_EQ(l.page_prev, up);
  EXPECT_EQ(l.page_next, down);
  EXPECT_EQ(l.page_text, text);
  EXPECT_EQ(l.scroll_step, 96);
  EXPECT_EQ(l.scroll_y, 0);
  EXPECT_EQ(d2_Objects[up].bank_entry, 1211);
  EXPECT_EQ(d2_Objects[down].bank_entry, 1212);
  EXPECT_EQ(d2_Objects[down].y - d2_Objects[up].y, 42);
  // The arrows are placed from the parent window's origin of 100, not the list's 120.
  EXPECT_EQ(d2_Objects[up].x, 100 + 540);
  EXPECT_EQ(d2_Objects[up].scroll_target, list);
  EXPECT_EQ(d2_Objects[up].options & 3, 3);
  // An invalid list window is refused with 0.
  EXPECT_EQ(sv_CreateScrollList(0, 0, window, -1, 96, &down, &up, &text), 0);
  // TearDown closes only the fixture's own window, so the list is closed here.
  d2_CloseWindow(list);
}

}  // namespace
