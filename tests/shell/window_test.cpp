// The main window headless: SDL window events become the window
// procedure's messages; the message box answers with its default.
#include <SDL.h>
#include <gtest/gtest.h>

#include "main.h"
#include "os.h"
#include "pw.h"
#include "sv_master.h"

namespace {

void push_window_event(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  e.window.windowID = pw_WindowId();
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

TEST(Window, PumpTurnsWindowEventsIntoMessages) {
  setenv("ORVEK_HEADLESS", "1", 1);
  ASSERT_EQ(pw_Init(), 1);
  EXPECT_EQ(pw_IsHeadless(), 1);
  ASSERT_EQ(pw_CreateWindow("t", 1, 0, 0, 320, 200), 1);
  pw_Msg m;
  while (pw_PeekMessage()) pw_GetMessage(&m);  // what the creation itself sent

  struct Case { Uint8 sdl; int msg; uintptr_t wparam; } cases[] = {
      {SDL_WINDOWEVENT_FOCUS_LOST, PW_MSG_ACTIVATEAPP, 0},
      {SDL_WINDOWEVENT_FOCUS_GAINED, PW_MSG_ACTIVATEAPP, 1},
      {SDL_WINDOWEVENT_CLOSE, PW_MSG_CLOSE, 0},
  };
  for (const Case& c : cases) {
    push_window_event(c.sdl);
    ASSERT_TRUE(pw_PeekMessage());
    ASSERT_EQ(pw_GetMessage(&m), 1);
    EXPECT_EQ(m.msg, c.msg);
    EXPECT_EQ(m.wparam, c.wparam);
  }
  EXPECT_FALSE(pw_PeekMessage());

  // Closing through the window procedure ends the program loop.
  pw_SetWndProc(main_WndProc);
  main_QuitProgram = 0;
  push_window_event(SDL_WINDOWEVENT_CLOSE);
  sv_PumpMessages();
  EXPECT_EQ(main_QuitProgram, 1);
  pw_SetWndProc(nullptr);

  // Headless, a box is answered with its default.
  EXPECT_EQ(os_MessageBox("question", "title", OS_MB_YESNO), OS_IDYES);
  EXPECT_EQ(os_MessageBox("note", "title", OS_MB_OK), OS_IDOK);
  pw_Shutdown();
  EXPECT_EQ(pw_HasWindow(), 0);
}

}  // namespace
