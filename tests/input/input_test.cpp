// Keyboard and mouse input from injected SDL events: scan codes, clicks,
// drags, double clicks, the event queue, key repeat and the key table.
#include <SDL.h>
#include <gtest/gtest.h>

#include "di.h"
#include "pi.h"
#include "tb.h"

namespace {

// Game time moves by hand here, so a test states its holds and pauses as exact tick counts and
// never sleeps.
void ticks(int n) {
  for (int i = 0; i < n; i++) tb_TimerTick();
}

// Only queues the event; the input state changes once di_ReadKeyboard runs. A failed ASSERT_EQ
// returns from this helper alone, and the calling test carries on.
void push_key(SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void push_button(int button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = (Uint8)button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Fills only the relative movement and leaves the absolute position at 0, so tests using it depend
// on xrel and yrel.
void push_motion(int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void push_wheel(int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// One frame as MASTER runs it: the next event first, the mouse data last.
void frame() {
  // Because reading comes last, an event pushed before frame() is read at the end of that frame
  // and reaches di_Buttons through a later di_NextInputEvent. Tests therefore run several frames
  // after a push.
  di_NextInputEvent();
  di_ReadMouse();
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be set before di_Init, since SDL picks its video driver when video starts. The
    // offscreen driver needs no display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(di_Init(nullptr, nullptr, 1), 1);
    di_SetMouseSpeed(0);  // factor 256: movements as they come
    di_SetCursorArea(0, 0, 790, 599);
    ticks(100);  // away from tick 0, so "no click remembered" is not confused with time 0
  }
  void TearDown() override {
    di_Shutdown();
    SDL_Quit();
  }
  // Runs frames until the mouse event queue is empty, collecting whether the
  // field was ever set in a frame and in how many frames.
  int frames_with(int field, int max_frames = 40) {
    // All max_frames frames run, with no early exit. A field that stays set counts once per frame,
    // and a result of 0 means it was clear after every frame.
    int n = 0;
    for (int i = 0; i < max_frames; i++) {
      frame();
      if (di_Buttons[field]) n++;
    }
    return n;
  }
};

TEST_F(InputTest, KeysArriveWithScanCodesOfTheOneTable) {
  // The scan number is also the index into di_KeyHeld and di_KeyReleased. Keypad Enter must stay
  // distinct from Return: it is 156, which is 28 + 128.
  struct Case { SDL_Scancode sdl; int scan; } cases[] = {
      {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29},
      {SDL_SCANCODE_LALT, 56}, {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_KP_ENTER, 156},
      {SDL_SCANCODE_END, 207}, {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_RSHIFT, 54},
      {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_UP, 200},
  };
  for (const Case& c : cases) {
    push_key(c.sdl, true);
    di_ReadKeyboard();
    EXPECT_EQ(di_Key, c.scan) << SDL_GetScancodeName(c.sdl);
    EXPECT_EQ(di_KeyHeld[c.scan], 1);
    // The press has already been read, so the next read sees the release alone: di_Key falls back
    // to 0 and the release flag is set.
    push_key(c.sdl, false);
    di_ReadKeyboard();
    EXPECT_EQ(di_Key, 0);
    EXPECT_EQ(di_KeyHeld[c.scan], 0);
    EXPECT_EQ(di_KeyReleased[c.scan], 1);
    // Checks the reverse mapping too, so both directions must change together.
    EXPECT_EQ(pi_SdlFromScan(c.scan), (int)c.sdl);
  }
}

TEST_F(InputTest, UnacquiredKeyboardAndFrozenInputDropRecords) {
  di_AcquireKeyboard(0);
  // Pushed while unacquired but read after acquiring again, which shows that the record is dropped
  // and not merely delayed.
  push_key(SDL_SCANCODE_B, true);
  di_AcquireKeyboard(1);
  di_ReadKeyboard();
  EXPECT_EQ(di_Key, 0);
  EXPECT_EQ(di_KeyHeld[48], 0);

  di_Frozen = 1;
  push_key(SDL_SCANCODE_B, true);
  di_ReadKeyboard();
  EXPECT_EQ(di_Key, 0);
  // di_Frozen is a global, so it is put back for whatever runs next.
  di_Frozen = 0;
}

TEST_F(InputTest, ClickTimingAndDrag) {
  // Holds of 10 and 20 ticks lie on either side of the 15 tick limit, while 3 and 4 pixels sit
  // directly at the movement limit. Either limit alone is enough to make a drag.
  struct Case { int hold_ticks; int move; bool click; bool drag; } cases[] = {
      {10, 0, true, false},   // a quick press is a click
      {20, 0, false, true},   // held past 15 ticks: a drag, no click
      {5, 4, false, true},    // moved 4 pixels: a drag
      {5, 3, true, false},    // 3 pixels is still a click
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "hold " << c.hold_ticks << " move " << c.move);
    // The cases share one fixture. 100 ticks is well past the 40 tick double click window, so a
    // click from the previous case cannot pair with this one.
    ticks(100);  // forget any earlier click
    push_button(SDL_BUTTON_LEFT, true);
    frame();
    if (c.move) push_motion(c.move, 0);
    ticks(c.hold_ticks);
    frame();
    push_button(SDL_BUTTON_LEFT, false);
    int drag_frames = 0, click_frames = 0;
    for (int i = 0; i < 10; i++) {
      frame();
      if (di_Buttons[DI_LCLICK]) click_frames++;
      if (di_Buttons[DI_LDRAG]) drag_frames++;
    }
    // A click shows for exactly one frame, whereas a drag may last several, so drags are only
    // tested for having occurred.
    EXPECT_EQ(click_frames, c.click ? 1 : 0);
    EXPECT_EQ(drag_frames > 0, c.drag);
    EXPECT_EQ(di_Buttons[DI_LHELD], 0);
    EXPECT_EQ(di_Buttons[DI_LDRAG], 0);
  }
}

TEST_F(InputTest, TwoQuickClicksGiveAClickThenADoubleClick) {
  int clicks = 0, doubles = 0;
  for (int n = 0; n < 2; n++) {
    push_button(SDL_BUTTON_LEFT, true);
    ticks(5);
    push_button(SDL_BUTTON_LEFT, false);
    ticks(5);
    // The press and the release each need a frame of their own, because one queued event is
    // consumed per frame.
    for (int i = 0; i < 4; i++) {
      frame();
      clicks += di_Buttons[DI_LCLICK];
      doubles += di_Buttons[DI_LDOUBLE];
    }
  }
  // The second click is reported as a double click only; it does not also count as a click.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(doubles, 1);

  // The same two clicks further apart than 40 ticks are two clicks.
  ticks(100);
  clicks = doubles = 0;
  for (int n = 0; n < 2; n++) {
    push_button(SDL_BUTTON_LEFT, true);
    ticks(5);
    push_button(SDL_BUTTON_LEFT, false);
    for (int i = 0; i < 4; i++) {
      frame();
      clicks += di_Buttons[DI_LCLICK];
      doubles += di_Buttons[DI_LDOUBLE];
    }
    // With the 5 tick hold this puts 50 ticks between the two presses and 45 between a release and
    // the next press, both above 40.
    ticks(45);
  }
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(doubles, 0);
}

TEST_F(InputTest, SwappedButtonsTurnARightClickIntoALeftClick) {
  di_Swap = 1;
  push_button(SDL_BUTTON_RIGHT, true);
  ticks(3);
  push_button(SDL_BUTTON_RIGHT, false);
  int left = 0, right = 0;
  for (int i = 0; i < 4; i++) {
    frame();
    left += di_Buttons[DI_LCLICK];
    right += di_Buttons[DI_RCLICK];
  }
  di_Swap = 0;
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 0);
}

TEST_F(InputTest, RightDragReleaseIsNoClick) {
  push_button(SDL_BUTTON_RIGHT, true);
  frame();
  ticks(20);
  frame();
  // di_Raw is filled by di_ReadMouse, which frame() runs last, so the drag is visible here without
  // waiting for a queued event to reach di_Buttons.
  EXPECT_EQ(di_Raw.buttons[DI_RDRAG], 1);
  push_button(SDL_BUTTON_RIGHT, false);
  EXPECT_EQ(frames_with(DI_RCLICK), 0);
}

TEST_F(InputTest, QueueHoldsThirtyOneEventsAndOneIsConsumedPerFrame) {
  // Each wheel turn alternates direction, so every record is a change.
  for (int i = 0; i < 40; i++) push_wheel(i % 2 ? -1 : 1);
  di_ReadMouse();
  int pending = 0;
  for (int i = 1; i < DI_QUEUE; i++) pending += di_Queue[i].queued;
  // Of 40 turns 31 are kept and the last nine are lost. Had the oldest nine gone instead, the
  // first event left would be number 9, a turn down, and the wheel-up check below would fail.
  EXPECT_EQ(pending, 31);
  EXPECT_EQ(di_Queue[0].queued, 0);
  // One per frame: the first event is a turn up, then down.
  di_NextInputEvent();
  EXPECT_EQ(di_Buttons[DI_WHEEL_UP], 1);
  di_NextInputEvent();
  EXPECT_EQ(di_Buttons[DI_WHEEL_DOWN], 1);
  // A wheel flag lasts for one event; the next one clears it.
  EXPECT_EQ(di_Buttons[DI_WHEEL_UP], 0);
  pending = 0;
  for (int i = 1; i < DI_QUEUE; i++) pending += di_Queue[i].queued;
  EXPECT_EQ(pending, 29);
}

TEST_F(InputTest, MotionIsScaledAndClampedToTheCursorArea) {
  di_SetCursorPos(200, 200);
  push_motion(10, -5);
  di_ReadMouse();
  EXPECT_EQ(di_CursorX, 210);
  EXPECT_EQ(di_CursorY, 195);
  // The factor is the speed plus 256, divided by 256 when applied: 10 x 512 / 256 = 20, which
  // takes the cursor from 210 to 230.
  di_SetMouseSpeed(256);  // factor 512: twice the movement
  push_motion(10, 0);
  di_ReadMouse();
  EXPECT_EQ(di_CursorX, 230);
  EXPECT_EQ(di_Raw.dx, 20);
  push_motion(5000, 5000);
  di_ReadMouse();
  // The limits given to di_SetCursorArea are themselves reachable positions.
  EXPECT_EQ(di_CursorX, 790);
  EXPECT_EQ(di_CursorY, 599);
}

TEST_F(InputTest, HeldKeyRepeatsAfterFifteenTicksThenEverySix) {
  push_key(SDL_SCANCODE_A, true);
  di_ReadKeyboard();
  ASSERT_EQ(di_Key, 30);
  EXPECT_EQ(di_KeyRepeated, 0) << "the press itself is no repeat";
  std::vector<int> repeats;
  for (int t = 1; t <= 30; t++) {
    ticks(1);
    di_ReadKeyboard();
    if (di_Key == 30) repeats.push_back(t);
    // Between repeats di_Key is not 30 although the key is still down, so it signals presses and
    // repeats, not the held state.
    EXPECT_EQ(di_KeyRepeated, di_Key == 30 ? 1 : 0) << "tick " << t;
  }
  // 15, then 15 + 6 and 21 + 6; the next repeat would fall on tick 33, after the loop ends.
  EXPECT_EQ(repeats, (std::vector<int>{15, 21, 27}));
  push_key(SDL_SCANCODE_A, false);
  ticks(20);
  di_ReadKeyboard();
  EXPECT_EQ(di_Key, 0);
  EXPECT_EQ(di_RepeatKey, 0);
}

TEST_F(InputTest, ScanCodesToCharacters) {
  // Keypad 7 gives '7' whatever the modifiers, Ctrl+A gives 1, and 0 means no character, as for
  // F1, scan code 0 and Alt+A.
  struct Case { int shift, ctrl, alt, scan, ch; } cases[] = {
      {0, 0, 0, 71, '7'}, {1, 1, 1, 71, '7'}, {0, 0, 0, 82, '0'}, {0, 0, 0, 74, '-'},
      {0, 0, 0, 30, 'a'}, {1, 0, 0, 30, 'A'}, {0, 1, 0, 30, 1},  {0, 0, 0, 2, '1'},
      {1, 0, 0, 2, '!'},  {0, 0, 0, 57, ' '}, {0, 0, 0, 28, 13}, {0, 0, 0, 14, 8},
      {0, 0, 0, 59, 0},   {0, 0, 0, 0, 0},    {0, 0, 1, 30, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(di_ScanCodeToChar(c.shift, c.ctrl, c.alt, c.scan), c.ch)
        << c.shift << c.ctrl << c.alt << " scan " << c.scan;
}

// On a German keyboard '@', backslash, the braces, brackets, '~' and '|' are typed
// with AltGr (Ctrl+Alt); the key table keeps that layer as Alt alone.
TEST_F(InputTest, GermanLayoutTypesTheAltGrLayerWithAlt) {
  pi_SetKeyLayout(PI_LAYOUT_DE);
  // The table is rebuilt after each layout change so that di_KeyTable matches the layout in use.
  di_BuildKeyTable();
  // Values above 127 are Latin-1 codes, such as 0xF6 for o umlaut. Scan codes 21 and 44 give z and
  // y, the reverse of the US layout, and Alt with a key that has no third character gives 0.
  struct Case { int shift, alt, scan, ch; } cases[] = {
      {0, 1, 16, '@'},  {0, 1, 12, '\\'}, {0, 1, 8, '{'},   {0, 1, 9, '['},   {0, 1, 10, ']'},
      {0, 1, 11, '}'},  {0, 1, 27, '~'},  {0, 1, 86, '|'},  {0, 1, 50, 0xB5}, {0, 1, 3, 0xB2},
      {0, 1, 4, 0xB3},  {0, 1, 30, 0},    {0, 0, 16, 'q'},  {1, 0, 16, 'Q'},  {1, 0, 3, '"'},
      {1, 0, 4, 0xA7},  {1, 0, 8, '/'},   {1, 0, 11, '='},  {0, 0, 12, 0xDF}, {1, 0, 12, '?'},
      {0, 0, 21, 'z'},  {0, 0, 44, 'y'},  {0, 0, 39, 0xF6}, {1, 0, 40, 0xC4}, {0, 0, 26, 0xFC},
      {0, 0, 27, '+'},  {1, 0, 27, '*'},  {0, 0, 43, '#'},  {0, 0, 86, '<'},  {1, 0, 86, '>'},
      {1, 0, 53, '_'},  {0, 0, 53, '-'},  {0, 0, 71, '7'},  {0, 1, 71, '7'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(di_ScanCodeToChar(c.shift, 0, c.alt, c.scan), c.ch) << c.shift << c.alt << " scan " << c.scan;
  // di_KeyTable works the other way round: indexed by character, it holds the scan code combined
  // with the modifier flag needed to type it.
  EXPECT_EQ(di_KeyTable['@'], 16 | DI_ALT);
  EXPECT_EQ(di_KeyTable['\\'], 12 | DI_ALT);
  EXPECT_EQ(di_KeyTable['|'], 86 | DI_ALT);
  EXPECT_EQ(di_KeyTable['"'], 3 | DI_SHIFT);

  // The standard layout has no AltGr layer: '@' is Shift+2 there.
  pi_SetKeyLayout(PI_LAYOUT_US);
  di_BuildKeyTable();
  EXPECT_EQ(di_KeyTable['@'], 3 | DI_SHIFT);
  EXPECT_EQ(di_ScanCodeToChar(0, 0, 1, 16), 0);
  EXPECT_EQ(di_ScanCodeToChar(0, 0, 0, 21), 'y');
  pi_SetKeyLayout(PI_LAYOUT_AUTO);
  di_BuildKeyTable();
}

TEST_F(InputTest, ClearButtonsFollowsTheSwapOption) {
  di_Frame.buttons[DI_LCLICK] = di_Frame.buttons[DI_RCLICK] = 1;
  di_ClearButtons(2);
  EXPECT_EQ(di_Frame.buttons[DI_LCLICK], 0);
  EXPECT_EQ(di_Frame.buttons[DI_RCLICK], 1);
  // Only the left click needs setting again, as the first call left the right one at 1. With
  // di_Swap on, the same argument 2 now clears the right click instead.
  di_Frame.buttons[DI_LCLICK] = 1;
  di_Swap = 1;
  di_ClearButtons(2);
  di_Swap = 0;
  EXPECT_EQ(di_Frame.buttons[DI_LCLICK], 1);
  EXPECT_EQ(di_Frame.buttons[DI_RCLICK], 0);
}

}  // namespace

namespace {

// Stands outside the fixture because it passes 6 to di_Init instead of 1, so it does its own setup
// and shutdown.
TEST(InputFollowTest, PointerTakesTheSystemCursorPositionWhileFollowing) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_EQ(di_Init(nullptr, nullptr, 6), 1);
  di_PointerFollow = 1;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 300;
  e.motion.y = 250;
  // Relative and absolute movement disagree on purpose: ending at 300 shows that the absolute
  // position was taken, not a step of 3.
  e.motion.xrel = 3;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  di_ReadMouse();
  EXPECT_EQ(di_CursorX, 300);
  EXPECT_EQ(di_CursorY, 250);
  // di_ReadMouse moves the cursor at once; di_Frame is checked only after di_NextInputEvent has
  // run.
  di_NextInputEvent();
  EXPECT_EQ(di_Frame.x, 300);
  EXPECT_EQ(di_Frame.y, 250);
  di_PointerFollow = 0;
  di_Shutdown();
  SDL_Quit();
}

}  // namespace
