// The frame step and the screen reset belong to the shell, which lies above
// the interface modules; the modal screens of these modules reach them
// through this table, which the shell fills at start-up.
#pragma once

#include <cstdint>

// A modal loop's identity is its function, as on the shell's loop stack.
typedef void (*ui_LoopFn)();

struct ui_FrameHooks {
  // One frame of the frame step for the loop with the flag word; 1 while
  // the loop goes on, 0 when it is to end.
  int (*master)(ui_LoopFn loop, uint32_t flags);
  // Asks the calling loop to end: its next frame returns 0.
  void (*leave)();
  // Before and after full-screen screens: cursor, input, status and info
  // lines cleared, the pointer free over the whole screen.
  void (*reset_screen)();
  // The flag word of the frame being drawn (null: none known, read as 0).
  uint32_t (*flags)();
  // The path of the next screenshot file, numbered past the files already
  // there; 0 when no number is free or the path does not fit.
  int (*screenshot_path)(char* out, int size);
};
extern ui_FrameHooks ui_Frame;
