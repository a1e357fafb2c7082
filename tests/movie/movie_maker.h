// Writes small MPEG-1 movies (program stream) of generated pictures, with an
// optional MPEG audio layer II sound track of a sine tone.
#pragma once

struct movie_Desc {
  int frames = 10;
  int fps = 25;
  int w = 160, h = 120;
  // Pictures: a moving gradient, or one solid colour when `solid` is set.
  int solid = 0;
  int r = 0, g = 0, b = 0;
  // Sound: none when tone_hz is 0; else a sine of that frequency lasting
  // as long as the pictures (sound_ms > 0: that long instead).
  double tone_hz = 0;
  int sound_rate = 44100;
  int sound_channels = 2;
  double amplitude = 0.5;
  int sound_ms = 0;
  // The first sound packet's time in the file: the track begins this late.
  int sound_start_ms = 0;
};

// 1 on success.
int movie_Make(const char* path, const movie_Desc& desc);
// A moving gradient of `frames` pictures of w x h at `fps`, no sound.
int movie_Make(const char* path, int frames, int fps, int w, int h);
// Puts a key press into the window's event queue, as the keyboard would.
void movie_PushKey(int sdl_key, int sdl_scancode);
