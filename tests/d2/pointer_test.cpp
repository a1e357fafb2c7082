// The pointer step driven by injected input events, frame by frame as the
// frame step runs it: hit tests, clicks and their samples, toggles and radio
// members, focus and keys of input fields, number drags, sliders, hot areas,
// the right-button hold and the wheel.
#include <SDL.h>

#include "di.h"
#include "pi.h"
#include "ui_test_util.h"

namespace {

std::vector<std::string> g_sounds;

class PointerTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(di_Init(nullptr, nullptr, 1), 1);
    di_SetMouseSpeed(0);
    di_SetCursorArea(0, 0, SW - 1, SH - 1);
    di_SetCursorPos(0, 0);
    di_PointerFollow = 1;
    Ticks(100);
    g_sounds.clear();
    d2_ClickSound = [](const char* n) { g_sounds.push_back(n); };
    d2_CursorHidden = 1;
    win = d2_OpenWindow(100, 100, 500, 300, 0);
    ASSERT_GE(win, 0);
  }
  void TearDown() override {
    d2_KillInputFocus();
    di_Shutdown();
    UiFixture::TearDown();
  }
  static void Ticks(int n) {
    for (int i = 0; i < n; i++) tb_TimerTick();
  }
  // One frame: the next event, the pointer step, the buffered mouse data.
  // Returns what was clicked in it.
  int Step() {
    di_NextInputEvent();
    d2_UpdatePointer();
    int c = d2_Clicked;
    clicks.push_back(c);
    lclick_frames += di_Buttons[DI_LCLICK] != 0;
    rclick_frames += di_Buttons[DI_RCLICK] != 0;
    di_ReadMouse();
    Ticks(1);
    return c;
  }
  void Steps(int n) {
    for (int i = 0; i < n; i++) Step();
  }
  static void Push(const SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&e)), 1); }
  void MoveTo(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = x - di_CursorX;
    e.motion.yrel = y - di_CursorY;
    Push(e);
    Steps(2);
  }
  void Button(int b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = (Uint8)b;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    Push(e);
  }
  void Key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    Push(e);
  }
  // A key typed in one frame and let go in the next; the key of the frame
  // as the pointer step left it.
  int Type(SDL_Scancode sc) {
    Key(sc, true);
    di_NextInputEvent();
    d2_UpdatePointer();
    int left = di_Key;
    di_ReadMouse();
    Key(sc, false);
    Steps(1);
    return left;
  }
  // A left click at a point; the ids clicked in the frames it took.
  std::vector<int> ClickAt(int x, int y) {
    MoveTo(x, y);
    clicks.clear();
    Button(SDL_BUTTON_LEFT, true);
    Steps(3);
    Button(SDL_BUTTON_LEFT, false);
    Steps(3);
    Ticks(50);   // the next click is no double click
    std::vector<int> got;
    for (int c : clicks)
      if (c != -1) got.push_back(c);
    return got;
  }
  int Button(int x, int y, const char* text, int options = 0) {
    int b = d2_OpenButton(x, y, d2_FindBank("_BUTTON_MENU"), text, win);
    EXPECT_GE(b, 0);
    d2_Objects[b].options |= options;
    return b;
  }
  static int Cx(int o) { return d2_Objects[o].x + d2_Objects[o].width / 2; }
  static int Cy(int o) { return d2_Objects[o].y + d2_Objects[o].height / 2; }
  int win = -1;
  std::vector<int> clicks;
  int lclick_frames = 0, rclick_frames = 0;
};

TEST_F(PointerTest, HitTestFindsTheTopmostEnabledControl) {
  int ok = Button(10, 10, "Take");
  int cancel = Button(10, 60, "Leave", D2_OPT_CANCEL);
  int off = Button(10, 110, "Off");
  d2_EnableObject(off, 0);
  int hidden = Button(10, 160, "Hidden");
  d2_ShowObject(hidden, 0);
  // A control that reaches past its window is hit only inside the window.
  int wide = Button(480, 250, "Outside the window");
  int pic = d2_AddObject(200, 10, d2_FindBank("_MISC"), win);   // a plain icon is no control
  d2_Objects[pic].hoverable = 0;
  struct Case {
    int x, y;
    int id, hover, tooltip, window;
  } cases[] = {
      {Cx(ok), Cy(ok), D2_ID_OK, ok, ok, win},
      {Cx(cancel), Cy(cancel), D2_ID_CANCEL, cancel, cancel, win},
      {Cx(off), Cy(off), -1, -1, off, win},
      {Cx(hidden), Cy(hidden), -1, -1, -1, win},
      {590, Cy(wide), D2_ID_OK, wide, wide, win},
      {605, Cy(wide), -1, -1, -1, -1},
      {Cx(pic), Cy(pic), -1, -1, -1, win},
      {50, 50, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d2_PickObject(c.x, c.y), c.id) << c.x << "," << c.y;
    EXPECT_EQ(d2_HoverObject, c.hover) << c.x << "," << c.y;
    EXPECT_EQ(d2_TooltipObject, c.tooltip) << c.x << "," << c.y;
    EXPECT_EQ(d2_PointerWindow, c.window) << c.x << "," << c.y;
  }
  // A hoverable picture is hit and reports its entry, although it is no control.
  d2_Objects[pic].hoverable = 1;
  EXPECT_EQ(d2_PickObject(Cx(pic), Cy(pic)), d2_FindBank("_MISC"));
}

TEST_F(PointerTest, ClicksReportTheirIdOnceAndPlayTheirSample) {
  int ok = Button(10, 10, "Take");
  int cancel = Button(10, 60, "Leave", D2_OPT_CANCEL);
  EXPECT_EQ(ClickAt(Cx(ok), Cy(ok)), std::vector<int>{D2_ID_OK});
  EXPECT_EQ(d2_LastClick, D2_ID_OK);
  EXPECT_EQ(d2_ClickedForm, -1);
  EXPECT_EQ(ClickAt(Cx(cancel), Cy(cancel)), std::vector<int>{D2_ID_CANCEL});
  EXPECT_EQ(g_sounds, (std::vector<std::string>{"MausclickLinks_s_01", "MausclickRechts_s_01"}));
  // The release of a click on a control is swallowed: the scene below never
  // sees a left click.
  EXPECT_EQ(lclick_frames, 0);
  // A click beside every control clicks nothing and plays nothing.
  EXPECT_TRUE(ClickAt(50, 50).empty());
  EXPECT_EQ(g_sounds.size(), 2u);
}

TEST_F(PointerTest, TogglesFlipAndRadioMembersSelectInTheClickFrame) {
  int entry = d2_FindBank("_CHARACTER_ICONS");
  int toggle = d2_AddObject(300, 10, entry, win);
  d2_Objects[toggle].member = 1;
  d2_Objects[toggle].button = 0;
  for (int n = 1; n <= 4; n++) {
    EXPECT_EQ(ClickAt(Cx(toggle), Cy(toggle)), std::vector<int>{entry});
    EXPECT_EQ(d2_GetValue(toggle), n % 2) << n;
  }
  int m[3];
  for (int i = 0; i < 3; i++) m[i] = Button(10, 10 + 40 * i, "Choice");
  int g = d2_CreateRadioGroup(3, m[0], m[1], m[2]);
  d2_SetRadioGroup(g, 0);
  MoveTo(Cx(m[2]), Cy(m[2]));
  Button(SDL_BUTTON_LEFT, true);
  Step();
  EXPECT_EQ(Step(), D2_ID_OK);
  EXPECT_EQ(d2_GetRadioGroup(g), 2);
  EXPECT_EQ(d2_Objects[m[0]].value, 0);
  EXPECT_EQ(d2_Objects[m[1]].value, 0);
  EXPECT_EQ(d2_Objects[m[2]].value, 1);
  Button(SDL_BUTTON_LEFT, false);
  Steps(3);
}

TEST_F(PointerTest, FocusedTextFieldTakesKeysUntilEnter) {
  int field = d2_OpenInputIconOnWindow(10, 10, 100, 20, D2_IN_TEXT, win);
  ASSERT_GE(field, 0);
  int rec = d2_Objects[field].number;
  ClickAt(Cx(field), Cy(field));
  ASSERT_EQ(d2_FocusInput, rec);
  EXPECT_EQ(Type(SDL_SCANCODE_H), 0);   // taken keys are consumed
  Type(SDL_SCANCODE_I);
  Key(SDL_SCANCODE_LSHIFT, true);
  Type(SDL_SCANCODE_J);
  Key(SDL_SCANCODE_LSHIFT, false);
  Steps(1);
  EXPECT_STREQ(d2_Inputs[rec].text, "hiJ");
  Type(SDL_SCANCODE_BACKSPACE);
  EXPECT_STREQ(d2_Inputs[rec].text, "hi");
  // Escape and the function keys stay for the dialog.
  EXPECT_EQ(Type(SDL_SCANCODE_ESCAPE), 1);
  EXPECT_EQ(Type(SDL_SCANCODE_F1), 59);
  EXPECT_EQ(d2_FocusInput, rec);
  // AltGr characters reach the field (German keys: AltGr+Q is '@').
  pi_SetKeyLayout(PI_LAYOUT_DE);
  di_BuildKeyTable();
  Key(SDL_SCANCODE_RALT, true);
  Type(SDL_SCANCODE_Q);
  Key(SDL_SCANCODE_RALT, false);
  Steps(1);
  EXPECT_STREQ(d2_Inputs[rec].text, "hi@");
  pi_SetKeyLayout(PI_LAYOUT_AUTO);
  di_BuildKeyTable();
  // Enter ends the focus and stays the key of the frame.
  EXPECT_EQ(Type(SDL_SCANCODE_RETURN), 28);
  EXPECT_EQ(d2_FocusInput, 0);
  EXPECT_EQ(d2_Objects[field].highlight, 0);
}

TEST_F(PointerTest, TextFieldStopsAtItsMaximum) {
  int field = d2_OpenInputIconOnWindow(10, 10, 300, 20, D2_IN_TEXT, win);
  int rec = d2_Objects[field].number;
  d2_SetInputMax(field, 3);
  d2_SetInputFocus(field);
  for (SDL_Scancode sc : {SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D})
    EXPECT_EQ(Type(sc), 0);   // consumed even when dropped
  EXPECT_STREQ(d2_Inputs[rec].text, "abc");
}

TEST_F(PointerTest, NumberFieldTakesOnlyPlainDigits) {
  int field = d2_OpenInputIconOnWindow(10, 10, 60, 20, D2_IN_NUMBER, win);
  int rec = d2_Objects[field].number;
  d2_SetValue(field, 0, 999, 0);
  d2_SetInputFocus(field);
  EXPECT_EQ(d2_Inputs[rec].value, 1);   // a field with a maximum starts at 1
  EXPECT_EQ(Type(SDL_SCANCODE_A), 30);  // a letter is refused and stays
  EXPECT_EQ(Type(SDL_SCANCODE_4), 0);
  Key(SDL_SCANCODE_LSHIFT, true);
  Steps(1);
  EXPECT_EQ(Type(SDL_SCANCODE_5), 6);   // no digit with Shift
  Key(SDL_SCANCODE_LSHIFT, false);
  Steps(1);
  Type(SDL_SCANCODE_2);
  Type(SDL_SCANCODE_7);                 // past the three digits of 999
  EXPECT_EQ(d2_Inputs[rec].value, 142);
  EXPECT_EQ(d2_FocusInput, rec);        // reached without the mouse, it keeps the focus
}

TEST_F(PointerTest, TabMovesTheFocusAlongTheWindowsList) {
  int a = d2_OpenInputIconOnWindow(10, 10, 60, 20, D2_IN_TEXT, win);
  int b = d2_OpenInputIconOnWindow(10, 40, 60, 20, D2_IN_TEXT, win);
  d2_SetInputFocus(a);
  Type(SDL_SCANCODE_TAB);
  EXPECT_EQ(d2_FocusInput, d2_Objects[b].number);
  // b is the last object of the list: the search starts over at the top.
  Type(SDL_SCANCODE_TAB);
  EXPECT_EQ(d2_FocusInput, d2_Objects[a].number);
  // Shift+Tab on the first object searches from the end.
  Key(SDL_SCANCODE_LSHIFT, true);
  Type(SDL_SCANCODE_TAB);
  Key(SDL_SCANCODE_LSHIFT, false);
  Steps(1);
  EXPECT_EQ(d2_FocusInput, d2_Objects[b].number);
  // With an object after the last field, Tab there keeps the focus.
  d2_AddObject(200, 10, d2_FindBank("_MISC"), win);
  Type(SDL_SCANCODE_TAB);
  EXPECT_EQ(d2_FocusInput, d2_Objects[b].number);
  // A right click takes the focus away.
  Button(SDL_BUTTON_RIGHT, true);
  Steps(1);
  Button(SDL_BUTTON_RIGHT, false);
  Steps(3);
  EXPECT_EQ(d2_FocusInput, 0);
}

TEST_F(PointerTest, DraggingASteppedNumberFieldMovesItByStepsWithinItsRange) {
  int field = d2_OpenInputIconOnWindow(100, 100, 60, 20, D2_IN_NUMBER | D2_IN_STEPPED, win);
  int rec = d2_Objects[field].number;
  d2_SetValue(field, 0, 1000, 300);   // step 100
  ASSERT_EQ(d2_Inputs[rec].value, 300);
  int x = Cx(field), y = Cy(field);
  MoveTo(x, y);
  Button(SDL_BUTTON_LEFT, true);
  Steps(2);
  ASSERT_EQ(d2_FocusInput, rec);
  MoveTo(x, y - 8);   // 8 pixels up: two steps
  EXPECT_EQ(d2_Inputs[rec].value, 500);
  // The pointer range is held to the field's range, and a frame of the
  // held drag draws the value scale.
  MoveTo(x, y - 200);
  EXPECT_EQ(d2_Inputs[rec].value, 1000);
  EXPECT_EQ(d2_PointerY, y - 28);
  Ticks(20);
  Steps(2);
  ASSERT_TRUE(di_Buttons[DI_LDRAG]);
  d2_ClearScreen();
  Frame();
  // Its marker, shape 3 of "_SLIDER_INPUT", stands beside the field at the
  // pointer's height.
  int e = d2_BankSliderInput, w0, h0, w3, h3;
  d2_ShapeSize(e, 0, &w0, &h0);
  d2_ShapeSize(e, 3, &w3, &h3);
  int mx = d2_Inputs[rec].x - 32 + (w0 - w3) / 2, my = d2_PointerY - h3 / 2;
  EXPECT_EQ(d2_PagePointX, mx);
  EXPECT_EQ(d2_PagePointY, my);
  std::vector<uint32_t> px = Grab();
  int lit = 0;
  for (int yy = my; yy < my + h3; yy++)
    for (int xx = mx; xx < mx + w3; xx++) lit += Rgb(px, xx, yy) != 0;
  EXPECT_GT(lit, w3 * h3 / 4);
  MoveTo(x, y + 200);
  EXPECT_EQ(d2_Inputs[rec].value, 0);
  EXPECT_EQ(d2_PointerY, y + 12);
  // Released, the drag ends: the focus goes and the range comes back.
  Button(SDL_BUTTON_LEFT, false);
  Steps(3);
  EXPECT_EQ(d2_FocusInput, 0);
  EXPECT_EQ(di_CursorMinY, 0);
  EXPECT_EQ(di_CursorMaxY, SH - 1);
}

TEST_F(PointerTest, SlidersFollowThePointerAndStepByTheirArrows) {
  int entry = d2_FindBank("_SLIDER");
  int s = d2_OpenSlider(10, 200, 100, 0, 100, entry, D2_SL_HORIZONTAL, win);
  ASSERT_GE(s, 0);
  const d2_Object& o = d2_Objects[s];
  int cap = 0, h = 0, arrow = 0;
  d2_ShapeSize(entry, 0, &cap, &h);
  d2_ShapeSize(entry, 6, &arrow, &h);
  // On the track the value follows: minimum + (pointer - left end - cap) x range / length.
  ClickAt(o.x + cap + 40, Cy(s));
  EXPECT_EQ(o.slider.value, 40);
  EXPECT_EQ(o.show_slider_value, 1);
  // A press on an arrow steps by one.
  ClickAt(o.x + 1, Cy(s));
  EXPECT_EQ(o.slider.value, 39);
  ClickAt(o.x + o.width - 2, Cy(s));
  ClickAt(o.x + o.width - 2, Cy(s));
  EXPECT_EQ(o.slider.value, 41);
  // A slider is no click of its own.
  EXPECT_TRUE(ClickAt(o.x + cap + 60, Cy(s)).empty());
}

// The dialogs' amount style takes the pointer like a plain slider; the
// shown-only style 'd' (a condition, a sympathy) keeps its value.
TEST_F(PointerTest, AnAmountFieldMovesAndAShownOnlySliderDoesNot) {
  int entry = d2_FindBank("_SLIDER");
  struct Case { int flags, after_track, after_arrow; } cases[] = {{D2_SL_FIELD, 40, 39}, {'d', 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    int s = d2_OpenSlider(10, 200, 100, 0, 100, entry, c.flags, win);
    ASSERT_GE(s, 0);
    d2_SetValue(s, 0, 100, 10);
    const d2_Object& o = d2_Objects[s];
    int cap = 0, h = 0;
    d2_ShapeSize(entry, 0, &cap, &h);
    ClickAt(o.x + cap + 40, Cy(s));
    EXPECT_EQ(o.slider.value, c.after_track);
    ClickAt(o.x + 1, Cy(s));
    EXPECT_EQ(o.slider.value, c.after_arrow);
    d2_KillSlider(s);
  }
}

TEST_F(PointerTest, HotAreasAreNumberedByTheirCountAndHitWithTheirEdges) {
  EXPECT_EQ(d2_AddHotArea(10, 10, 20, 20, 5), 1);
  EXPECT_EQ(d2_AddHotArea(50, 10, 20, 20, 6), 2);
  d2_RemoveHotArea(1);
  EXPECT_EQ(d2_AddHotArea(90, 10, 20, 20, 7), 2);   // replaces area 2
  EXPECT_EQ(d2_HotAreas[2].value, 7);
  MoveTo(110, 30);   // the bottom-right corner counts
  EXPECT_EQ(d2_HotAreaHovered, 2);
  EXPECT_EQ(d2_HotAreaClicked, -1);
  Button(SDL_BUTTON_LEFT, true);
  Steps(2);
  EXPECT_EQ(d2_HotAreaClicked, 2);
  Button(SDL_BUTTON_LEFT, false);
  Steps(2);
  MoveTo(111, 30);
  EXPECT_EQ(d2_HotAreaHovered, -1);
  // The 64th area is refused.
  for (int i = d2_HotAreaCount; i < 63; i++) EXPECT_GT(d2_AddHotArea(0, 0, 1, 1, i), 0);
  EXPECT_EQ(d2_AddHotArea(0, 0, 1, 1, 99), 0);
}

TEST_F(PointerTest, ALongRightPressKeepsItsIdAndItsReleaseIsNoRightClick) {
  int a = Button(10, 10, "First");
  int b = Button(10, 60, "Second", D2_OPT_CANCEL);
  MoveTo(Cx(a), Cy(a));
  Button(SDL_BUTTON_RIGHT, true);
  Steps(2);
  EXPECT_EQ(d2_RightHoldId, -1);   // a press is no hold yet
  Ticks(20);
  Steps(3);
  EXPECT_EQ(d2_RightHoldId, D2_ID_OK);
  MoveTo(Cx(a) + 3, Cy(a));
  EXPECT_EQ(d2_RightHoldId, D2_ID_OK);
  MoveTo(Cx(b), Cy(b));
  EXPECT_EQ(d2_RightHoldId, D2_ID_CANCEL);
  MoveTo(50, 50);
  EXPECT_EQ(d2_RightHoldId, -1);
  MoveTo(Cx(a), Cy(a));
  rclick_frames = 0;
  Button(SDL_BUTTON_RIGHT, false);
  Steps(3);
  EXPECT_EQ(d2_RightHoldId, -1);
  EXPECT_EQ(rclick_frames, 0);
  // A short right press is a right click.
  Button(SDL_BUTTON_RIGHT, true);
  Steps(1);
  Button(SDL_BUTTON_RIGHT, false);
  Steps(3);
  EXPECT_EQ(rclick_frames, 1);
}

TEST_F(PointerTest, TheWheelScrollsWindowsWithAStepElseMovesARadioGroup) {
  d2_Window& w = d2_Windows[win];
  w.scroll_step = 48;
  w.content_height = 1000;
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = -1;
  MoveTo(300, 300);
  Push(e);
  Steps(2);
  EXPECT_EQ(w.pending_y, 48);
  // Outside scrolling windows the wheel selects the next member and puts
  // the pointer on it.
  int other = d2_OpenWindow(620, 100, 170, 200, 0);
  int m[2];
  for (int i = 0; i < 2; i++) {
    m[i] = d2_OpenButton(10, 10 + 50 * i, d2_FindBank("_BUTTON_MENU"), "Pick", other);
  }
  int g = d2_CreateRadioGroup(2, m[0], m[1]);
  d2_SetRadioGroup(g, 0);
  MoveTo(700, 280);
  Push(e);
  for (int i = 0; i < 2; i++) {
    di_NextInputEvent();
    d2_UpdatePointer();
    d2_UpdateRadioGroup(g);
    di_ReadMouse();
  }
  EXPECT_EQ(d2_GetRadioGroup(g), 1);
  EXPECT_EQ(d2_PointerX, Cx(m[1]));
  EXPECT_EQ(d2_PointerY, Cy(m[1]));
  // Enter acts as a click on the selected member.
  Key(SDL_SCANCODE_RETURN, true);
  di_NextInputEvent();
  d2_UpdatePointer();
  d2_UpdateRadioGroup(g);
  EXPECT_EQ(d2_Clicked, D2_ID_OK);
  EXPECT_EQ(di_Key, 0);
  di_ReadMouse();
  Key(SDL_SCANCODE_RETURN, false);
  Steps(1);
}

}  // namespace

namespace {

const char* ChoiceText(int id) {
  static const char* names[] = {"alpha", "beta", "gamma"};
  return id >= 500 && id < 503 ? names[id - 500] : nullptr;
}

TEST_F(PointerTest, AChoiceFieldInRunningTextStepsThroughItsTexts) {
  d2_TextById = ChoiceText;
  int tw = d2_OpenWindow(100, 420, 400, 100, D2_WIN_TEXT);
  d2_Window& w = d2_Windows[tw];
  snprintf(w.text, D2_WINDOW_TEXT, "Pick %%3mt now");
  w.values[0] = 500;
  w.values[1] = 501;
  w.value_count = 2;
  d2_LayoutWindowText(tw, nullptr);
  ASSERT_EQ(w.values[0], -1);
  int rec = w.values[1];
  ASSERT_GT(rec, 0);
  ASSERT_TRUE(d2_Inputs[rec].in_use);
  EXPECT_NE(strstr(w.text, "beta"), nullptr);
  int field = d2_Inputs[rec].object;
  // The field stands on its text, as wide as it.
  EXPECT_EQ(d2_Objects[field].width, d2_GetTextWidth("beta", d2_BankFont));
  // Each press steps to the next text, the last wrapping to the first.
  const char* expect[] = {"gamma", "alpha", "beta"};
  for (const char* e : expect) {
    d2_LayoutWindowText(tw, nullptr);
    ClickAt(Cx(field), Cy(field));
    EXPECT_NE(strstr(w.text, e), nullptr) << w.text;
    EXPECT_EQ(d2_GetValue(field), 500 + (e[0] == 'a' ? 0 : e[0] == 'b' ? 1 : 2));
  }
  // The inserted text was replaced, not added to.
  EXPECT_STREQ(w.text, "Pick %3mt beta now");
  d2_TextById = nullptr;
}

}  // namespace

namespace {

TEST_F(PointerTest, HelpTextsOfInfoLineObjectsGoToTheInfoLine) {
  int b = Button(10, 10, "Store", D2_OPT_INFO_LINE);
  snprintf(d2_Objects[b].help, sizeof(d2_Objects[b].help), "%s", "Holds grain and wool");
  d2_SetInfoText("");
  MoveTo(Cx(b), Cy(b));
  EXPECT_STREQ(d2_InfoText, "Holds grain and wool");
  // The info line holds 127 characters; a longer text is cut.
  std::string longer(300, 'x');
  d2_SetInfoText(longer.c_str());
  EXPECT_EQ(strlen(d2_InfoText), 127u);
  // It is drawn below the pointer on a shaded box, unless the frame forbids it.
  d2_SetInfoText("Holds grain and wool");
  d2_ClearScreen();
  d2_DrawInfoText(d2_BankFont);
  d2_DrawAll(0);
  std::vector<uint32_t> px = Grab();
  int lit = 0;
  for (int y = d2_PointerY + 52; y < d2_PointerY + 52 + 20; y++)
    for (int x = d2_PointerX - 54; x < d2_PointerX + 106; x++) lit += Rgb(px, x, y) != 0;
  EXPECT_GT(lit, 20);
}

}  // namespace

namespace {

// A page texture lying flat over the screen rectangle 400..655 x 300..555.
int FlatPage(int x, int y, const char* texture, float* u, float* v, int* side) {
  if (strcmp(texture, "PAGE_B") || x < 400 || x >= 656 || y < 300 || y >= 556) return 0;
  *u = (x - 400) / 256.0f;
  *v = (y - 300) / 256.0f;
  *side = 256;
  return 1;
}

TEST_F(PointerTest, SurfaceFormPagesAreSearchedWhenNoScreenObjectIsHit) {
  UseTempForms();
  formw_Form f;
  formw_Window page = Win(0, 0, 256, 512, 0);
  page.objects.push_back(Obj(1, 20, 276, "_CHARACTER_ICONS", 8));   // on the second page
  f.windows = {page};
  WriteForm("misc/page", f);
  int form = d2_LoadSurfaceForm(0, 0, "misc\\page");
  ASSERT_GT(form, 0) << err_LastMessage();
  snprintf(d2_Forms[form].texture_name[1], 64, "%s", "PAGE_B");
  int icon = d2_GetWindowObject(form, 0, 0);
  ASSERT_GE(icon, 0);
  d2_PickPageTexture = FlatPage;
  // (430, 320) lies at page point (30, 20 + 256): on the icon, hidden as it is.
  EXPECT_EQ(d2_PickObject(430, 320), d2_FindBank("_CHARACTER_ICONS"));
  EXPECT_EQ(d2_HoverObject, icon);
  EXPECT_EQ(d2_PagePointX, 30);
  EXPECT_EQ(d2_PagePointY, 276);
  EXPECT_STREQ(d2_PageTexture, "PAGE_B");
  EXPECT_EQ(d2_PointerWindow, d2_GetFormWindow(form, 0));
  // On the page beside the icon: nothing; off the page: no page point.
  EXPECT_EQ(d2_PickObject(640, 540), -1);
  EXPECT_EQ(d2_PagePointX, 240);
  EXPECT_EQ(d2_PickObject(100, 320), -1);
  EXPECT_EQ(d2_PagePointX, 0);
  EXPECT_STREQ(d2_PageTexture, "");
  // A screen control over the page is found first.
  int b = d2_OpenButton(330, 220, d2_FindBank("_BUTTON_MENU"), "Over", win);
  EXPECT_EQ(d2_PickObject(d2_Objects[b].x + 4, d2_Objects[b].y + 4), D2_ID_OK);
  d2_PickPageTexture = nullptr;
  d2_CloseForm(form);
}

}  // namespace

namespace {

TEST_F(PointerTest, TheCaretFollowsTheTextAndGoesWithTheFocus) {
  int field = d2_OpenInputIconOnWindow(10, 10, 100, 20, D2_IN_TEXT, win);
  int rec = d2_Objects[field].number;
  d2_SetInputFocus(field);
  ASSERT_GE(d2_CaretObject, 0);
  int caret = d2_CaretObject;
  Type(SDL_SCANCODE_W);
  EXPECT_EQ(d2_Objects[caret].x, d2_Inputs[rec].x + d2_GetTextWidth("w", d2_Inputs[rec].font));
  EXPECT_EQ(d2_Objects[caret].y, d2_Inputs[rec].y - 7);
  // Killing the field takes the focus; the caret goes in the next step and
  // its handle is not remembered for another object to inherit.
  d2_KillObject(field);
  Steps(1);
  EXPECT_EQ(d2_FocusInput, 0);
  EXPECT_EQ(d2_CaretObject, -1);
  int other = d2_CreateObject(5, 5, d2_FindBank("_MISC"));
  Steps(2);
  EXPECT_TRUE(d2_Objects[other].in_use);
}

}  // namespace
