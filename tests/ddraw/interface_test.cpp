// The 2D interface of game_ddraw: dirty rectangles aligned, clipped and
// kept out of the 3D view; the main menu of the demo data drawn in software
// over the display; and frames that restore only their dirty rectangles
// ending on the same screen as a full redraw.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d2.h"
#include "d2_dirty_dx6.h"
#include "d2_internal.h"
#include "d3.h"
#include "d3_engine6.h"
#include "dd_interface_fixture.h"
#include "dd_test_util.h"
#include "dd_vesa.h"
#include "err.h"
#include "gfx_dx6.h"
#include "mem.h"
#include "shp_dx6.h"
#include "vfs.h"

namespace {

struct DdInterfaceRects : ::testing::Test {
  void SetUp() override {
    d2_ScreenWidth = 800;
    d2_ScreenHeight = 600;
    gfx_SetScreenRect(0, 0, 800, 600);
    d2_ResetDirtyRects();
    d2_RedrawList = 0;
    memset(d2_ExcludeRect, 0, sizeof d2_ExcludeRect);
  }
};

TEST_F(DdInterfaceRects, RectanglesAreAlignedClippedAndKeptOutOfTheView) {
  struct Case {
    const char* what;
    int exclude[4];
    int x, y, w, h;
    int recorded;
    d2_DirtyRect want;
  } cases[] = {
      {"odd column widens left, even width", {0, 0, 0, 0}, 5, 10, 7, 3, 1, {4, 10, 8, 3}},
      {"even column stays", {0, 0, 0, 0}, 6, 10, 7, 3, 1, {6, 10, 7, 3}},
      {"cut at the right and bottom", {0, 0, 0, 0}, 790, 590, 40, 40, 1, {790, 590, 10, 10}},
      {"raised to the top left", {0, 0, 0, 0}, -10, -4, 20, 10, 1, {0, 0, 10, 6}},
      {"empty", {0, 0, 0, 0}, 10, 10, 0, 5, 0, {}},
      {"inside the 3D view", {0, 0, 694, 600}, 100, 100, 50, 50, 0, {}},
      {"crossing the 3D view's edge", {0, 0, 694, 600}, 680, 100, 40, 20, 1, {680, 100, 40, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d2_ResetDirtyRects();
    memcpy(d2_ExcludeRect, c.exclude, sizeof d2_ExcludeRect);
    d2_AddDirtyRect(c.x, c.y, c.w, c.h);
    ASSERT_EQ(d2_RedrawCount[0], c.recorded);
    if (!c.recorded) continue;
    const d2_DirtyRect& r = d2_RedrawInfo[0][0];
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.width, c.want.width);
    EXPECT_EQ(r.height, c.want.height);
  }
}

TEST_F(DdInterfaceRects, AFullListDropsAndMarksTheNextRestoreWhole) {
  for (int i = 0; i < D2_DIRTY_MAX; i++) d2_AddDirtyRect(0, 0, 2, 2);
  EXPECT_EQ(d2_RedrawCount[0], D2_DIRTY_MAX);
  EXPECT_EQ(d2_RedrawOverflow[0], 0);
  d2_AddDirtyRect(0, 0, 2, 2);
  EXPECT_EQ(d2_RedrawCount[0], D2_DIRTY_MAX);
  EXPECT_EQ(d2_RedrawOverflow[0], 1);
  // The other buffer's list of a flip chain is untouched; the flip swaps
  // to it.
  const int type = dd_Type;
  dd_Type = 3;
  d2_SwapDirtyLists();
  d2_AddDirtyRect(0, 0, 2, 2);
  EXPECT_EQ(d2_RedrawCount[1], 1);
  d2_SwapDirtyLists();
  EXPECT_EQ(d2_RedrawList, 0);
  // A window's single back buffer keeps its list.
  dd_Type = 1;
  d2_SwapDirtyLists();
  EXPECT_EQ(d2_RedrawList, 0);
  dd_Type = type;
  d2_RedrawDirtyRects();
  EXPECT_EQ(d2_RedrawCount[0], 0);
  EXPECT_EQ(d2_RedrawOverflow[0], 0);
}

TEST_F(DdInterface, TheMainMenuDrawsOverItsBackground) {
  int bg = d2_FindBank("_MENUE_BACKGROUND");
  ASSERT_GE(bg, 0);
  d2_SetBackground(bg);
  int form = d2_LoadForm(0, 0, "MENU\\MAIN_MENU");
  ASSERT_GT(form, 0) << err_LastMessage();
  d2_AlignFormScaled(form, 3);
  d2_SetPointerPos(400, 300);
  DrawFrame();
  std::vector<uint16_t> px = Screen();
  DdExpectGolden("main_menu.png", px.data(), 800, 600, 800, RS_FMT_565);
}

void CrossTheMenu(std::vector<uint16_t>* dirty, std::vector<uint16_t>* full);

TEST_F(DdInterface, DirtyFramesEndOnTheScreenOfAFullRedraw) {
  for (int type : {1, 3}) {
    SCOPED_TRACE(type == 1 ? "window" : "full-screen flip chain");
    if (type != display_type) {
      TearDown();
      display_type = type;
      Open();
    }
    ASSERT_EQ(dd_Type, type);
    std::vector<uint16_t> dirty, full;
    CrossTheMenu(&dirty, &full);
    int differ = 0;
    std::string where;
    for (size_t i = 0; i < full.size(); i++)
      if (dirty[i] != full[i] && ++differ <= 8) where += " (" + std::to_string(i % 800) + "," + std::to_string(i / 800) + ")";
    EXPECT_EQ(differ, 0) << "first at" << where;
  }
}

void CrossTheMenu(std::vector<uint16_t>* dirty_out, std::vector<uint16_t>* full_out) {
  int bg = d2_FindBank("_MENUE_BACKGROUND");
  ASSERT_GE(bg, 0);
  d2_SetBackground(bg);
  int form = d2_LoadForm(0, 0, "MENU\\MAIN_MENU");
  ASSERT_GT(form, 0) << err_LastMessage();
  d2_AlignFormScaled(form, 3);
  // The pointer crosses the menu's window over some frames, each drawn into
  // the buffer whose rectangles it restores, flipped between.
  for (int i = 0; i < 12; i++) {
    d2_SetPointerPos(100 + 50 * i, 80 + 35 * i);
    DdInterface::DrawFrame();
    dd_Flip();
    d2_SwapDirtyLists();
  }
  d2_SetPointerPos(420, 310);
  DdInterface::DrawFrame();
  *dirty_out = DdInterface::Screen();
  // The same state drawn on the whole background.
  gfx_BlitSurface(0, 0, 800, 600, d2_BackgroundSurface, 0, 0, d2_ScreenSurface);
  gfx_LockSurface(d2_ScreenSurface);
  d2_DrawAll(0);
  gfx_UnlockSurface(d2_ScreenSurface);
  *full_out = DdInterface::Screen();
}

}  // namespace

namespace {

TEST_F(DdInterface, AWindowHolds384Objects) {
  int w = d2_OpenWindow(10, 10, 300, 200, 0);
  ASSERT_GE(w, 0);
  int entry = d2_FindBank("_MISC");
  ASSERT_GE(entry, 0);
  for (int i = 0; i < 384; i++) ASSERT_GE(d2_AddObject(i % 40, 0, entry, w), 0) << i;
  EXPECT_EQ(d2_AddObject(0, 0, entry, w), -1);
  EXPECT_STREQ(err_LastMessage(), "Too many objects on window!");
}

}  // namespace

namespace {

// Captions of objects outside any window keep to the 800 x 600 of the
// smallest screen, also on a larger one.
TEST_F(DdInterface, ACaptionWithoutWindowClipsTo800By600) {
  TearDown();
  width = 1024;
  height = 768;
  Open();
  ASSERT_EQ(d2_ScreenWidth, 1024);
  // An icon object draws its caption.
  int o = d2_CreateObject(700, 100, d2_BankWinIcons);
  ASSERT_GE(o, 0);
  snprintf(d2_Objects[o].label, sizeof d2_Objects[o].label, "%s", "WWWWWWWWWWWWWWWWWWWW");
  d2_Objects[o].label_x = 0;
  d2_Objects[o].label_y = 0;
  d2_Objects[o].width = 300;   // the caption's line reaches past 800
  gfx_LockSurface(d2_ScreenSurface);
  gfx_ClearSurface(d2_ScreenSurface);
  gfx_LockSurface(d2_ScreenSurface);
  d2_DrawAll(0);
  int inside = 0, outside = 0;
  for (int y = 100; y < 140; y++) {
    const uint16_t* row = (const uint16_t*)(d2_ScreenSurface->pixels + (size_t)y * d2_ScreenSurface->pitch);
    for (int x = 760; x < 800; x++) inside += row[x] != 0;
    for (int x = 800; x < 1024; x++) outside += row[x] != 0;
  }
  gfx_UnlockSurface(d2_ScreenSurface);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

}  // namespace
