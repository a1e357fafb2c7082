// Movie playback: an MPEG file decoded with libavformat/libavcodec, scaled
// with libswscale and shown in the main window (SDL window surface), timed by
// the stream's own presentation times. Headless, or with no window, frames
// are decoded and discarded at the same pace. Sound tracks are not played.
// Space or Escape (SDL key-down events) and a quit event stop playback.
#pragma once

struct pmv_Movie;

// Playback results.
enum {
  PMV_FAILED = 0,   // decoding error (pmv_Error tells)
  PMV_ENDED = 1,    // played to its end
  PMV_STOPPED = 2,  // stopped by Space, Escape or a quit event
};

// Opens the file and its first video stream; null on failure (pmv_Error).
pmv_Movie* pmv_Open(const char* path);
void pmv_Close(pmv_Movie* m);
// Size of the video's pictures in pixels.
void pmv_Size(const pmv_Movie* m, int* w, int* h);
// Decodes and shows every picture at its time, into the rectangle (x, y,
// w, h) of the main window's client area (w or h 0: the whole client area),
// until the end or a stop key. `show` 0 decodes and discards.
int pmv_Run(pmv_Movie* m, int show, int x, int y, int w, int h);
// Number of pictures decoded by the last pmv_Run.
int pmv_FramesDecoded(const pmv_Movie* m);
// Text of the last failure.
const char* pmv_Error();
