// The frame drawing of the interface: z-order, colour factors, windows,
// fades, paintboxes, items at the cursor, and golden frames of demo forms.
#include "ui_test_util.h"

namespace {

uint32_t Argb(int r, int g, int b) { return 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b; }

gfxw_Image Solid(int w, int h, uint32_t c) { return gfxw_MakeImage(w, h, c); }

// Border pieces of 8 pixels, each of its own colour.
std::vector<gfxw_Image> BorderPieces() {
  std::vector<gfxw_Image> v;
  for (int i = 0; i < 17; i++) v.push_back(Solid(8, 8, Argb(i == 0 || i == 5 ? 255 : 0, i == 1 || i == 8 ? 255 : 0, i == 2 || i == 11 ? 255 : 0)));
  v[3] = Solid(8, 8, Argb(255, 255, 0));
  v[13] = Solid(8, 8, Argb(0, 255, 255));
  return v;
}

class FrameTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    std::vector<gfxw_Entry> e;
    e.push_back(BankEntry("_MOUSE_CURSOR", 8, {Solid(8, 8, Argb(0, 0, 255))}));
    e.back().width = 8;
    e.push_back(BankEntry("_FONT", 7, {}));
    e.back().data = gfxw_FontBank("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14, 0xFFFFFF);
    e.push_back(e.back());
    e.back().name = "_FONT_SMALL";
    e.push_back(BankEntry("_WHITE", 1, {Solid(20, 20, Argb(255, 255, 255))}));
    e.push_back(BankEntry("_RED", 1, {Solid(20, 20, Argb(255, 0, 0))}));
    e.push_back(BankEntry("_TALL", 5, {Solid(16, 64, Argb(255, 255, 255)), Solid(16, 16, Argb(0, 255, 0))}));
    e.push_back(BankEntry("_WIN_BORDER", 5, BorderPieces()));
    e.push_back(BankEntry("_TILE", 1, {Solid(8, 8, Argb(255, 255, 255))}));
    // A text button: left, middle, right; then the same lit in green.
    e.push_back(BankEntry("_BUTTON", 5, {Solid(6, 20, Argb(255, 0, 0)), Solid(8, 20, Argb(255, 255, 255)), Solid(6, 20, Argb(0, 0, 255)),
                                         Solid(6, 20, Argb(0, 255, 0)), Solid(8, 20, Argb(0, 255, 0)), Solid(6, 20, Argb(0, 255, 0))}));
    // A slider: ends 10 wide, track, fill, knob 4 wide.
    e.push_back(BankEntry("_SLIDE", 5, {Solid(10, 10, Argb(255, 0, 0)), Solid(8, 10, Argb(0, 0, 255)), Solid(8, 10, Argb(0, 255, 0)),
                                        Solid(4, 10, Argb(255, 255, 255)), Solid(8, 10, Argb(255, 255, 0)), Solid(10, 10, Argb(255, 0, 0))}));
    std::filesystem::create_directories(dir.path + "/gfx");
    ASSERT_EQ(gfxw_WriteBank((dir.path + "/gfx/test.gfx").c_str(), e), 1);
    ASSERT_EQ(d2_Open(nullptr, SW, SH, (dir.path + "/").c_str(), "test.gfx"), 1) << err_LastMessage();
    d2_CursorHidden = 1;
  }
  int E(const char* n) { return d2_FindBank(n); }
};

TEST_F(FrameTest, ObjectsDrawInZOrderWithTheColourFactors) {
  int normal = d2_CreateObject(10, 10, E("_WHITE"));
  int lit = d2_CreateObject(40, 10, E("_WHITE"));
  int dim = d2_CreateObject(70, 10, E("_WHITE"));
  int hover = d2_CreateObject(100, 10, E("_WHITE"));
  int hidden = d2_CreateObject(130, 10, E("_WHITE"));
  d2_Objects[lit].highlight = 1;
  d2_EnableObject(dim, 0);
  d2_Objects[hover].options = D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
  d2_HoverObject = hover;
  d2_ShowObject(hidden, 0);
  // Red lies over white until white comes to the front.
  int under = d2_CreateObject(200, 10, E("_WHITE"));
  int over = d2_CreateObject(210, 10, E("_RED"));
  Frame();
  std::vector<uint32_t> px = Grab();
  EXPECT_EQ(Rgb(px, 15, 15), 0xC8C8C8u);
  EXPECT_EQ(Rgb(px, 45, 15), 0xFFFFFFu);
  EXPECT_EQ(Rgb(px, 75, 15), 0x808080u);
  EXPECT_EQ(Rgb(px, 105, 15), 0xFFFFFFu);
  EXPECT_EQ(Rgb(px, 135, 15), 0u);
  EXPECT_EQ(Rgb(px, 215, 15), 0xC80000u);
  d2_ObjectToFront(under);
  d2_HoverObject = -1;
  Frame();
  px = Grab();
  EXPECT_EQ(Rgb(px, 215, 15), 0xC8C8C8u);
  EXPECT_EQ(Rgb(px, 225, 15), 0xC80000u);
  EXPECT_EQ(Rgb(px, 105, 15), 0xC8C8C8u);   // the hover is gone
  (void)over;
  (void)normal;
}

TEST_F(FrameTest, WindowsDrawBackgroundBorderAndClipTheirObjects) {
  int w = d2_OpenWindow(100, 100, 64, 48, D2_WIN_BORDER);
  d2_Windows[w].background = E("_TILE");
  d2_AddRefcount(E("_TILE"));
  // Half of the picture lies outside the window.
  d2_AddObject(54, 16, E("_RED"), w);
  Frame();
  std::vector<uint32_t> px = Grab();
  EXPECT_EQ(Rgb(px, 101, 101), 0xC80000u);        // top-left corner, shape 0
  EXPECT_EQ(Rgb(px, 162, 101), 0x00C800u);        // top-right, shape 1
  EXPECT_EQ(Rgb(px, 101, 146), 0x0000C8u);        // bottom-left, shape 2
  EXPECT_EQ(Rgb(px, 162, 146), 0xC8C800u);        // bottom-right, shape 3
  EXPECT_EQ(Rgb(px, 130, 101), 0xC80000u);        // top edge, shape 5
  EXPECT_EQ(Rgb(px, 130, 146), 0x00C800u);        // bottom edge, shape 8
  EXPECT_EQ(Rgb(px, 101, 120), 0x0000C8u);        // left edge, shape 11
  EXPECT_EQ(Rgb(px, 162, 138), 0x00C8C8u);        // right edge, shape 13
  EXPECT_EQ(Rgb(px, 120, 120), 0xC8C8C8u);        // the tiled background
  EXPECT_EQ(Rgb(px, 158, 125), 0xC80000u);        // the picture over the border
  EXPECT_EQ(Rgb(px, 170, 125), 0u);               // and cut at the window's edge
  // Hiding the window object hides what is on it.
  d2_ShowObject(d2_Windows[w].object, 0);
  Frame();
  px = Grab();
  EXPECT_EQ(Rgb(px, 158, 125), 0u);
  EXPECT_EQ(Rgb(px, 120, 120), 0u);
  // A translucent window shades what lies under it with "BLACK" at 0.65.
  d2_CloseWindow(w);
  d2_CreateObject(300, 300, E("_WHITE"));
  d2_OpenWindow(290, 290, 20, 20, D2_WIN_TRANSLUCENT);
  Frame();
  px = Grab();
  EXPECT_NEAR(Red(px, 305, 305), 200 * 0.35, 3);
  EXPECT_EQ(Rgb(px, 315, 315), 0xC8C8C8u);
}

TEST_F(FrameTest, IconsButtonsSlidersAndPixelPictures) {
  // Progress 0.25: the top three quarters dimmed.
  int icon = d2_CreateObject(10, 10, E("_TALL"));
  ASSERT_EQ(d2_Objects[icon].height, 64);
  d2_Objects[icon].progress = 0.25f;
  d2_HoverObject = icon;   // no percentage box while hovered
  // A text button reads its highlight from its value.
  int w = d2_OpenWindow(100, 0, 300, 100, 0);
  int b = d2_OpenButton(10, 10, E("_BUTTON"), "", w);
  d2_SetObjectWidth(b, 60);
  int b2 = d2_OpenButton(10, 40, E("_BUTTON"), "", w);
  d2_SetObjectWidth(b2, 60);
  d2_SetValue(b2, 1);
  // A slider at 5 of 0..10 with a track of 80: knob at 10 + 40.
  int s = d2_CreateSlider(10, 200, 80, 0, 10, E("_SLIDE"), D2_SL_HORIZONTAL);
  d2_SetValue(s, 0, 10, 5);
  std::vector<uint16_t> pixels(4 * 4, 0xF800);
  int pic = d2_CreateSurfaceObject(300, 300, 4, 4, pixels.data());
  ASSERT_GE(pic, 0);
  Frame();
  std::vector<uint32_t> px = Grab();
  EXPECT_EQ(Rgb(px, 15, 12), 0x808080u);
  EXPECT_EQ(Rgb(px, 15, 57), 0x808080u);
  EXPECT_EQ(Rgb(px, 15, 59), 0xC8C8C8u);
  EXPECT_EQ(Rgb(px, 111, 15), 0xC80000u);   // left piece
  EXPECT_EQ(Rgb(px, 130, 15), 0xC8C8C8u);   // middle pieces
  EXPECT_EQ(Rgb(px, 168, 15), 0x0000C8u);   // right piece at x + width - 6
  EXPECT_EQ(Rgb(px, 130, 45), 0x00C800u);   // lit: shapes 3 to 5
  EXPECT_EQ(Rgb(px, 12, 205), 0xC80000u);   // left end
  EXPECT_EQ(Rgb(px, 30, 205), 0x00C800u);   // filled up to the knob
  EXPECT_EQ(Rgb(px, 59, 205), 0xC8C8C8u);   // the knob at 10 + 10 + 40 - 2
  EXPECT_EQ(Rgb(px, 65, 205), 0x0000C8u);
  EXPECT_EQ(Rgb(px, 105, 205), 0xC80000u);  // right end at x + width - 10
  EXPECT_GE(Red(px, 301, 301), 0xF0);
}

TEST_F(FrameTest, OnlyTheLetterboxBandsAreClearedOverTheScene) {
  d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET, 0xFF336699u, 1, 0);
  d8_Viewport vp = {0, 100, SW, 400, 0, 1};
  d8_SetViewport(dev, &vp);
  d2_CreateObject(10, 300, E("_WHITE"));
  Frame(0);
  std::vector<uint32_t> px = Grab();
  EXPECT_EQ(Rgb(px, 400, 50), 0u);
  EXPECT_EQ(Rgb(px, 400, 550), 0u);
  EXPECT_EQ(Rgb(px, 400, 300), 0x336699u);   // the scene stays
  EXPECT_EQ(Rgb(px, 15, 305), 0xC8C8C8u);    // the interface over it
  Frame(1);
  px = Grab();
  EXPECT_EQ(Rgb(px, 400, 300), 0u);
}

TEST_F(FrameTest, FadesFollowTheTicks) {
  d2_CreateObject(0, 0, E("_WHITE"));
  tb_RealTicks = 1000;
  d2_FadeInfo* f = d2_OpenFade(0, 0, 20, 20, "BLACK", 30, D2_FADE_DARKEN);
  ASSERT_NE(f, nullptr);
  std::vector<int> seen;
  for (int t = 0; t <= 30; t += 3) {
    tb_RealTicks = 1000 + t;
    Frame();
    seen.push_back(Red(Grab(), 5, 5));
    EXPECT_EQ((f->flags & D2_FADE_DONE) != 0, t == 30) << t;
  }
  EXPECT_NEAR(seen[0], 200, 2);
  EXPECT_NEAR(seen[5], 100, 3);
  EXPECT_NEAR(seen[10], 0, 2);
  d2_KillFade(f);
  // A stall of 100 ticks moves a fade by 3 ticks in that frame.
  f = d2_OpenFade(0, 0, 20, 20, "BLACK", 30, D2_FADE_DARKEN);
  tb_RealTicks = 1100 + 100;
  Frame();
  EXPECT_NEAR(Red(Grab(), 5, 5), 200 * (1 - 3.0 / 30), 3);
  EXPECT_EQ(f->last_drawn, 1200u);
  d2_KillFade(f);
  // Duration 0: clear in the tick it starts, dark and done one tick later.
  f = d2_OpenFade(0, 0, 20, 20, "BLACK", 0, D2_FADE_DARKEN);
  Frame();
  EXPECT_NEAR(Red(Grab(), 5, 5), 200, 2);
  EXPECT_FALSE(f->flags & D2_FADE_DONE);
  tb_RealTicks = 1201;
  Frame();
  EXPECT_NEAR(Red(Grab(), 5, 5), 0, 2);
  EXPECT_TRUE(f->flags & D2_FADE_DONE);
  d2_KillFade(f);
  f = d2_OpenFade(0, 0, 20, 20, "BLACK", 0, D2_FADE_LIGHTEN);
  Frame();
  EXPECT_TRUE(f->flags & D2_FADE_DONE);
  // A frame that is not drawn finishes them all and frees the self-freeing.
  d2_FadeInfo* g = d2_OpenFade(0, 0, 20, 20, "BLACK", 50, D2_FADE_LIGHTEN | D2_FADE_AUTO_FREE);
  d2_FadeInfo* h = d2_OpenFade(0, 0, 20, 20, "BLACK", 50, D2_FADE_DARKEN);
  d2_UpdateFades();
  EXPECT_TRUE(h->flags & D2_FADE_DONE);
  int n = 0;
  for (auto* p : d2_Fades) n += p == g;
  EXPECT_EQ(n, 0);
  // 32 at most.
  d2_FreeAllFades();
  for (int i = 0; i < 32; i++) ASSERT_NE(d2_OpenFade(0, 0, 1, 1, "BLACK", 1, 1), nullptr);
  EXPECT_EQ(d2_OpenFade(0, 0, 1, 1, "BLACK", 1, 1), nullptr);
}

TEST_F(FrameTest, PaintboxPensAndLines) {
  int w = d2_OpenWindow(100, 100, 40, 30, D2_WIN_PAINTBOX);
  ASSERT_NE(d2_Windows[w].paintbox, nullptr);
  gfx_Surface* s = d2_Windows[w].paintbox;
  auto set = [&] {
    std::vector<std::pair<int, int>> v;
    gfx_LockSurface(s);
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++) {
        uint32_t p;
        memcpy(&p, s->pixels + (size_t)y * s->pitch + (size_t)x * 4, 4);
        if (p) v.push_back({x, y});
      }
    gfx_UnlockSurface(s);
    return v;
  };
  using P = std::vector<std::pair<int, int>>;
  d2_PenSize = 1;
  d2_Plot(0, 0, 255, 0, 0);
  EXPECT_EQ(set(), P{});
  d2_Plot(1, 1, 255, 0, 0);
  EXPECT_EQ(set(), (P{{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}}));
  d2_ClearPaintbox();
  d2_PenSize = 2;
  d2_Plot(10, 10, 255, 0, 0);
  EXPECT_EQ(set().size(), 13u);
  d2_ClearPaintbox();
  d2_PenSize = 0;
  d2_Line(10, 5, 20, 5, 0, 255, 0);
  P row;
  for (int x = 10; x < 20; x++) row.push_back({x, 5});
  EXPECT_EQ(set(), row);
  d2_ClearPaintbox();
  d2_Line(10, 5, 20, 8, 0, 255, 0);
  P line = set();
  EXPECT_EQ(line.size(), 11u);
  EXPECT_NE(std::find(line.begin(), line.end(), std::make_pair(10, 5)), line.end());
  EXPECT_NE(std::find(line.begin(), line.end(), std::make_pair(20, 8)), line.end());
  d2_ClearPaintboxRect(0, 0, 40, 30);
  EXPECT_EQ(set(), P{});
  // The paintbox is drawn over the window.
  d2_Plot(20, 20, 255, 0, 0);
  Frame();
  EXPECT_EQ(Rgb(Grab(), 120, 120), 0xFF0000u);
  // Windows without a paintbox say so.
  d2_CurrentWindow = d2_OpenWindow(0, 0, 10, 10, 0);
  err_Message("");
  d2_Plot(1, 1, 1, 1, 1);
  EXPECT_STREQ(err_LastMessage(), "d2_Plot:Window is not a paintbox!");
  d2_ClearPaintbox();
  EXPECT_STREQ(err_LastMessage(), "d2_ClearPaintbox:Window has no paintbox!");
  d2_CurrentWindow = 95;
  d2_ClearPaintboxRect(0, 0, 1, 1);
  EXPECT_STREQ(err_LastMessage(), "d2_ClearPaintbox:Invalidate window!");
}

TEST_F(FrameTest, ItemsAtTheCursor) {
  int tall = E("_TALL") + 0;
  d2_AddCursorItem(tall, 5);
  d2_AddCursorItem(tall, 3);
  d2_AddCursorItem(E("_WHITE"), 0);   // nothing
  EXPECT_EQ(d2_CountCursorItems(), 1);
  EXPECT_EQ(d2_CursorItems[0].amount, 8);
  for (int i = 0; i < 6; i++) d2_SetCursorItem(100 + i, 1);   // five more, one dropped
  EXPECT_EQ(d2_CountCursorItems(), 6);
  d2_ClearCursorItems();
  EXPECT_EQ(d2_CountCursorItems(), 0);
  d2_SetCursorItem(E("_WHITE"), 2);
  d2_SetCursorItem(E("_RED"), 4);
  d2_SetCursorItem(E("_WHITE"), 0);
  EXPECT_EQ(d2_CountCursorItems(), 1);
  // Drawn at half size beside the cursor: the k-th used slot at cursor x +
  // the cursor's width + (k mod 3) x 26.
  d2_SetCursorItem(E("_WHITE"), 2);
  d2_CursorHidden = 0;
  d2_PointerX = 400;
  d2_PointerY = 300;
  Frame();
  std::vector<uint32_t> px = Grab();
  EXPECT_EQ(Rgb(px, 402, 302), 0x0000C8u);            // the cursor shape
  EXPECT_EQ(Rgb(px, 400 + 8 + 5, 305), 0xC8C8C8u);    // white took the free slot 0
  EXPECT_EQ(Rgb(px, 400 + 8 + 11, 305), 0u);          // 20 wide at half size
  EXPECT_EQ(Rgb(px, 400 + 8 + 26 + 5, 305), 0xC80000u);
  d2_CursorHidden = 1;
  Frame();
  EXPECT_EQ(Rgb(Grab(), 402, 302), 0u);
}

// ------------------------------------------------------------ golden frames

class GoldenTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
  }
};

TEST_F(GoldenTest, MainMenuForm) {
  int form = d2_LoadForm(0, 0, "MENU\\MAIN_MENU");
  ASSERT_GE(form, 1) << err_LastMessage();
  d2_AlignFormScaled(form, 3);
  int w = d2_GetFormWindow(form, 0);
  const char* entries[] = {"New game", "Load game", "Tutorial", "Network game", "Game options",
                           "Graphics options", "Sound options", "Credits", "Quit"};
  int group = d2_CreateRadioGroup(0);
  std::vector<int> buttons;
  for (int place = 0; place < 9; place++) {
    int b = d2_OpenButton(32, 43 * place + 10, d2_FindBank("_BUTTON_MENU"), entries[place], w);
    ASSERT_GE(b, 0);
    EXPECT_EQ(d2_Objects[b].width, d2_GetTextWidth(entries[place], d2_BankFont) + 24);
    d2_SetObjectWidth(b, 300);
    d2_AddRadioButton(group, b);
    buttons.push_back(b);
  }
  d2_SetRadioGroup(group, 2);
  d2_CursorHidden = 0;
  d2_PointerX = d2_Objects[buttons[2]].x + 150;
  d2_PointerY = d2_Objects[buttons[2]].y + 12;
  Frame();
  ExpectGolden("main_menu.png");
  d2_CloseForm(form);
  EXPECT_EQ(Count().objects, 0);
}

TEST_F(GoldenTest, MessageBoxForm) {
  d2_SetBackground(d2_FindBank("_LOADING_PIC"));
  int form = d2_LoadForm(0, 0, "misc\\Messagebox");
  ASSERT_GE(form, 1) << err_LastMessage();
  d2_CenterForm(form);
  ASSERT_EQ(d2_SetForm(form, 0), 1);
  int t = ShowTxt(16, 24, "The granary is full.", d2_CurrentWindow);
  d2_Objects[t].centred = 1;
  d2_SetObjectWidth(t, 368);
  int in = d2_OpenInputIconOnWindow(150, 80, 0, 24, D2_IN_NUMBER, d2_CurrentWindow);
  d2_SetValue(in, 0, 500, 120);
  int ok = d2_GetWindowObject(form, 0, 0);
  ASSERT_EQ(d2_Objects[ok].bank_entry, D2_ID_OK);
  d2_Objects[ok].highlight = 1;
  d2_PointerX = d2_Objects[ok].x + 40;
  d2_PointerY = d2_Objects[ok].y + 10;
  Frame();
  ExpectGolden("messagebox.png");
}

}  // namespace
