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
#include "d3_render.h"
#include "dd_interface_fixture.h"
#include "dd_test_util.h"
#include "d3d6.h"
#include "dd_vesa.h"
#include "err.h"
#include "gfx_dx6.h"
#include "mem.h"
#include "shp_dx6.h"
#include "gm.h"
#include "main_display.h"
#include "sv_hud.h"
#include "sv_session.h"
#include "tt.h"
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

// Of a recorded rectangle only what lies outside the exclusion rectangle is
// restored, since the 3D view is drawn over the rest after the restore.
TEST_F(DdInterface, ARectangleCrossingTheViewIsRestoredOnlyBesideIt) {
  auto fill = [](gfx_Surface* s, uint16_t v) {
    gfx_LockSurface(s);
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) memcpy(s->pixels + (size_t)y * s->pitch + 2 * x, &v, 2);
    gfx_UnlockSurface(s);
  };
  const uint16_t kDrawn = 0x1234, kBackground = 0x0F0F;
  struct Point {
    int x, y;
    bool restored;
  };
  struct Case {
    const char* what;
    int32_t view[4];
    d2_DirtyRect rect;
    std::vector<Point> points;
  } cases[] = {
      {"crossing the right edge", {0, 0, 694, 600}, {680, 100, 40, 20}, {{690, 110, false}, {694, 110, true}, {719, 119, true}}},
      {"around the whole view", {100, 100, 300, 300}, {50, 50, 400, 400},
       {{200, 200, false}, {60, 60, true}, {200, 99, true}, {200, 300, true}, {99, 200, true}, {300, 200, true},
        {449, 449, true}}},
      {"beside the view", {0, 0, 694, 600}, {700, 10, 50, 50}, {{700, 10, true}, {749, 59, true}}},
      {"no view", {0, 0, 0, 0}, {680, 100, 40, 20}, {{680, 100, true}, {690, 110, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill(d2_ScreenSurface, kDrawn);
    fill(d2_BackgroundSurface, kBackground);
    d2_ResetDirtyRects();
    memset(d2_ExcludeRect, 0, sizeof d2_ExcludeRect);
    d2_AddDirtyRect(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
    ASSERT_EQ(d2_RedrawCount[d2_RedrawList], 1);
    memcpy(d2_ExcludeRect, c.view, sizeof d2_ExcludeRect);
    d2_RedrawDirtyRects();
    const std::vector<uint16_t> px = Screen();
    for (const Point& p : c.points)
      EXPECT_EQ(px[(size_t)p.y * 800 + p.x], p.restored ? kBackground : kDrawn) << p.x << "," << p.y;
    // Nothing outside the rectangle is touched.
    EXPECT_EQ(px[(size_t)(c.rect.y - 1 < 0 ? 599 : c.rect.y - 1) * 800 + c.rect.x], kDrawn);
  }
  memset(d2_ExcludeRect, 0, sizeof d2_ExcludeRect);
}

// The town's frame as the frame step draws it: the restore told that the
// 3D view follows keeps the view's rectangle out (nothing inside it is
// recorded or restored), the view is drawn, then the HUD skin and the
// objects. The pointer crosses the view's edge into the right column, a
// text there changes every frame and a window crosses the edge; after some
// frames the screen equals the same state drawn on the whole background.
TEST_F(DdInterface, TownFramesBesideTheViewEndOnTheScreenOfAFullRedraw) {
  for (int type : {1, 3}) {
    SCOPED_TRACE(type == 1 ? "window" : "full-screen flip chain");
    if (type != display_type) {
      TearDown();
      display_type = type;
      Open();
    }
    ASSERT_EQ(dd_Type, type);
    const int bg = d2_FindBank("_MENUE_BACKGROUND");
    ASSERT_GE(bg, 0);
    d2_SetBackground(bg);   // a background unlike the view
    d3_SetViewport(800 - 106, 600, 0, 0, 4.0f, 12000.0f, 640.0f, 800, 600);
    if (!d3_Camera) {
      ASSERT_EQ(d3_CreateDefaultCameras(), 1);
    }
    d3_SetViewCamera(d3_Camera);
    d3_fog_color = 0x3070B0;

    // Which frames keep the view out of the restore.
    main_DisplayRestoreChanged(0);
    EXPECT_EQ(d2_ExcludeRect[2], 0) << "a frame without the view";
    main_DisplayRestoreChanged(1);
    EXPECT_EQ(d2_ExcludeRect[0], 0);
    EXPECT_EQ(d2_ExcludeRect[1], 0);
    EXPECT_EQ(d2_ExcludeRect[2], 694);
    EXPECT_EQ(d2_ExcludeRect[3], 600);
    d2_ResetDirtyRects();

    ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
    shp_Shape* skin = sv_Hud.pieces[0];
    ASSERT_NE(skin, nullptr);
    const int window = d2_OpenWindow(600, 200, 160, 90, 0);
    ASSERT_GE(window, 0);
    int text = -1;
    auto frame = [&](int i, bool whole) {
      d2_SetPointerPos(790 - 23 * i, 150 + 29 * i);
      if (text >= 0) d2_KillObject(text);
      char t[32];
      snprintf(t, sizeof t, "%d Gulden", 7 * i * i);
      text = ShowTxtEx(800 - 106, 600 - 126, t);
      if (whole) {
        memset(d2_ExcludeRect, 0, sizeof d2_ExcludeRect);
        gfx_BlitSurface(0, 0, 800, 600, d2_BackgroundSurface, 0, 0, d2_ScreenSurface);
      } else {
        main_DisplayRestoreChanged(1);
      }
      d3_RenderIfEnabled();
      gfx_LockSurface(d2_ScreenSurface);
      gfx_SetScreenRect(0, 0, 800, 600);
      shp_ShowShape(0, 0, d2_ScreenSurface, skin);
      d2_DrawAll(0);
    };
    for (int i = 0; i < 10; i++) {
      frame(i, false);
      d2_PresentFrame();
    }
    frame(10, false);
    gfx_UnlockSurface(d2_ScreenSurface);
    const std::vector<uint16_t> dirty = Screen();
    // The same state on the whole background, the view cleared as after a flip.
    dd_ScreenCleared = dd_ViewportCleared = 0;
    frame(10, true);
    gfx_UnlockSurface(d2_ScreenSurface);
    const std::vector<uint16_t> full = Screen();
    int differ = 0;
    std::string where;
    for (size_t i = 0; i < full.size(); i++)
      if (dirty[i] != full[i] && ++differ <= 8) where += " (" + std::to_string(i % 800) + "," + std::to_string(i / 800) + ")";
    EXPECT_EQ(differ, 0) << "first at" << where;
    // The view is the view's colour where nothing of the interface lies.
    uint8_t r, g, b;
    dd_SplitColor(full[300 * 800 + 200], &r, &g, &b);
    EXPECT_EQ(r >> 3, 0x30 >> 3);
    EXPECT_EQ(b >> 3, 0xB0 >> 3);
    if (text >= 0) d2_KillObject(text);
    d3_fog_color = 0;
    memset(d2_ExcludeRect, 0, sizeof d2_ExcludeRect);
    sv_FreeHud();
    d2_CloseWindow(window);
  }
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

namespace {

// The pointer's info text on game_ddraw's screen: what it changes on the
// screen lies inside the one rectangle it records, also where the box is
// pushed up to stay on the screen; nothing is drawn or recorded without a
// text or without the frame step's permission.
TEST_F(DdInterface, TheInfoTextRecordsTheRectangleItDrew) {
  struct Case {
    int px, py;
    const char* text;
    int allowed;
    bool drawn;
  } cases[] = {
      {300, 200, "Zum Rathaus", 1, true},
      {400, 590, "Zum Rathaus und weiter bis zum Markt am Brunnen", 1, true},   // pushed up
      {300, 200, "", 1, false},
      {300, 200, "Zum Rathaus", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.py);
    SCOPED_TRACE(c.text);
    gfx_SetScreenRect(0, 0, 800, 600);
    memset(d2_ExcludeRect, 0, sizeof d2_ExcludeRect);
    // A grey screen, so that the shade under the text changes it too.
    gfx_LockSurface(d2_ScreenSurface);
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) {
        const uint16_t grey = 0x7BEF;
        memcpy(d2_ScreenSurface->pixels + (size_t)y * d2_ScreenSurface->pitch + 2 * x, &grey, 2);
      }
    gfx_UnlockSurface(d2_ScreenSurface);
    d2_ResetDirtyRects();
    const std::vector<uint16_t> before = Screen();
    d2_PointerX = c.px;
    d2_PointerY = c.py;
    d2_SetInfoText(c.text);
    d2_SetDrawInfoTextAllowed(c.allowed);
    gfx_LockSurface(d2_ScreenSurface);
    d2_DrawInfoText(67);
    gfx_UnlockSurface(d2_ScreenSurface);
    const std::vector<uint16_t> after = Screen();
    const int list = d2_RedrawList;
    if (!c.drawn) {
      EXPECT_EQ(d2_RedrawCount[list], 0);
      EXPECT_EQ(after, before);
      continue;
    }
    // The shade's quads may record their own pieces; the info text's own
    // rectangle comes last and holds all of it.
    ASSERT_GE(d2_RedrawCount[list], 1);
    const d2_DirtyRect r = d2_RedrawInfo[list][d2_RedrawCount[list] - 1];
    EXPECT_GT(r.width, 0);
    EXPECT_GT(r.height, 0);
    // Inside the 160-wide box beside the pointer (one column more for the
    // even alignment), and on the screen.
    EXPECT_GE(r.x, c.px - 54 - 1);
    EXPECT_LE(r.x + r.width, c.px - 54 + 160 + 1);
    EXPECT_LE(r.y + r.height, 600);
    if (c.py + 52 + r.height <= 600) EXPECT_EQ(r.y, c.py + 52);
    else EXPECT_EQ(r.y + r.height, 600);
    int changed = 0, outside = 0;
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) {
        if (after[(size_t)y * 800 + x] == before[(size_t)y * 800 + x]) continue;
        changed++;
        if (x < r.x || x >= r.x + r.width || y < r.y || y >= r.y + r.height) outside++;
      }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);
  }
  d2_SetInfoText("");
}

}  // namespace

namespace {

uint16_t PixelAt(gfx_Surface* s, int x, int y) {
  uint16_t v = 0;
  gfx_LockSurface(s);
  memcpy(&v, s->pixels + (size_t)y * s->pitch + 2 * x, 2);
  gfx_UnlockSurface(s);
  return v;
}

void PutPixel(gfx_Surface* s, int x, int y, uint16_t v) {
  gfx_LockSurface(s);
  memcpy(s->pixels + (size_t)y * s->pitch + 2 * x, &v, 2);
  gfx_UnlockSurface(s);
}

// The loading bar of game_ddraw draws over the frame that was on screen
// when loading began: that frame is kept as the saved background, every
// phase-0 step puts it back under the bar, and the last step leaves the
// panels as they were and asks the frame step to skip one drawing.
TEST_F(DdInterface, TheLoadingBarKeepsTheFrameOnScreenAsItsBackground) {
  static int skip;
  skip = 0;
  sv_HudSkipDraw = &skip;
  ASSERT_LT(sv_Hud.loading_slider, 0);
  PutPixel(d2_ScreenSurface, 17, 23, 0x1234);
  sv_SceneLoadProgress(0, 0, 10);
  ASSERT_GE(sv_Hud.loading_slider, 0);
  EXPECT_EQ(sv_SceneLoading, 1);
  EXPECT_EQ(PixelAt(d2_BackgroundSurface, 17, 23), 0x1234) << "the frame on screen became the background";
  // The bar stands centred under the 3D view (the screen without one), 64
  // above the bottom.
  int vx = 0, vy = 0, vw = 800, vh = 600;
  d3_GetViewport(&vx, &vy, &vw, &vh);
  EXPECT_EQ(d2_Objects[sv_Hud.loading_slider].x, vx + vw / 2 - 205);
  EXPECT_EQ(d2_Objects[sv_Hud.loading_slider].y, 600 - 64);
  struct Step {
    int phase, index, value;
  } steps[] = {{0, 5, 100}, {1, 5, 300}, {1, 7, 340}};
  for (const Step& st : steps) {
    PutPixel(d2_ScreenSurface, 17, 23, 0x4321);
    sv_SceneLoadProgress(st.phase, st.index, 10);
    ASSERT_GE(sv_Hud.loading_slider, 0);
    EXPECT_EQ(d2_Objects[sv_Hud.loading_slider].slider.value, st.value) << st.phase << " " << st.index;
    // Phase 0 restores the background under the bar; phase 1 between the
    // tenth calls leaves the screen record alone.
    EXPECT_EQ(PixelAt(d2_ScreenSurface, 17, 23), st.phase == 0 ? 0x1234 : 0x4321) << st.phase;
  }
  sv_SceneLoadProgress(1, 9, 10);
  EXPECT_EQ(sv_Hud.loading_slider, -1);
  EXPECT_EQ(sv_SceneLoading, 0);
  EXPECT_EQ(skip, 1);
  EXPECT_EQ(PixelAt(d2_BackgroundSurface, 17, 23), 0x1234) << "without a HUD the background stays";
  sv_HudSkipDraw = nullptr;
}

// The HUD of this program: the skin entry grabbed once into one run-length
// shape of the whole screen, black transparent (the screen is cleared
// again), which the status panel draws at the origin before its texts.
TEST_F(DdInterface, TheHudGrabsItsSkinIntoOneShapeTheStatusPanelDraws) {
  ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
  shp_Shape* skin = sv_Hud.pieces[0];
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(sv_Hud.pieces[1], nullptr);
  EXPECT_EQ(sv_Hud.pieces[2], nullptr);
  EXPECT_EQ(skin->width, 800);
  for (uint16_t v : Screen()) ASSERT_EQ(v, 0) << "the screen is cleared after the grab";
  // Over a pattern it draws what the loaded skin bank draws.
  auto pattern = [] {
    gfx_LockSurface(d2_ScreenSurface);
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) {
        const uint16_t v = (uint16_t)(x * 3 + y * 5 + 1);
        memcpy(d2_ScreenSurface->pixels + (size_t)y * d2_ScreenSurface->pitch + 2 * x, &v, 2);
      }
    gfx_UnlockSurface(d2_ScreenSurface);
  };
  gfx_SetScreenRect(0, 0, 800, 600);
  pattern();
  const std::vector<uint16_t> plain = Screen();
  d2_ResetDirtyRects();
  ASSERT_EQ(shp_ShowShape(0, 0, d2_ScreenSurface, skin), 1);
  d2_FlushNoted();
  EXPECT_EQ(d2_RedrawCount[d2_RedrawList], 0) << "the skin, drawn in place every frame, is not recorded";
  const std::vector<uint16_t> grabbed = Screen();
  shp_Shape* bank_shape = d2_EntryShape(1241, 0);
  ASSERT_NE(bank_shape, nullptr);
  pattern();
  ASSERT_EQ(shp_ShowShape(0, 0, d2_ScreenSurface, bank_shape), 1);
  EXPECT_EQ(Screen(), grabbed);
  // The view in the middle shows through, the column on the right is the skin's.
  EXPECT_EQ(grabbed[300 * 800 + 300], plain[300 * 800 + 300]);
  EXPECT_NE(grabbed[300 * 800 + 790], plain[300 * 800 + 790]);

  // The status panel of the player's person: the grabbed skin, then its
  // own texts and pictures in their boxes; everywhere else the skin.
  const int slot = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(slot, GM_NO_SLOT) << err_LastMessage();
  static int me;
  me = slot;
  tt_CurrentPlayer = [] { return me; };
  pattern();
  sv_DrawStatusPanel(2, 0);
  const std::vector<uint16_t> panel = Screen();
  tt_CurrentPlayer = nullptr;
  gm_ResetPlayers();
  const int fx = d2_Windows[sv_Hud.frame_window].x;
  struct Box {
    int x, y, w, h;
  } own[] = {{fx + 380, 15, 190, 40}, {fx + 560, 15, 80, 40}, {800 - 84, 0, 84, 70}, {800 - 114, 85, 114, 125}};
  int skin_pixels = 0, other = 0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      bool inside = false;
      for (const Box& b : own) inside = inside || (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h);
      if (inside) continue;
      other += panel[y * 800 + x] != grabbed[y * 800 + x];
      skin_pixels += grabbed[y * 800 + x] != plain[y * 800 + x];
    }
  EXPECT_EQ(other, 0);
  EXPECT_GT(skin_pixels, 106 * 400) << "the skin covers at least the right column";
  sv_FreeHud();
  EXPECT_EQ(sv_Hud.pieces[0], nullptr);

  // An entry that is no shape bank makes no HUD.
  err_Message("");
  EXPECT_EQ(sv_CreateHud(-3), 0);
  EXPECT_EQ(sv_Hud.skin, -1);
}

}  // namespace
