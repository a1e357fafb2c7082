// State shared by the two halves of the display backend.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdarg>

struct pd_Context {
  int video_up;
  int headless;
  SDL_Window* window;
  int own_window;
  SDL_GLContext gl;
  int width, height;          // back buffer
  GLuint back_fbo, back_color, back_depth;
  int target;                 // current target handle, 0 back buffer
  int target_w, target_h;     // size of the current target
};

extern pd_Context pd_ctx;

void pd_SetErrorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Creates the program, vertex array and sampler (after a context exists).
int pd_DrawOpen();
// Frees every resource the drawing half holds.
void pd_DrawClose();
// Rebinds the framebuffer of the current target.
void pd_BindTarget();
