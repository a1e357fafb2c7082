// Movie playback: an MPEG file decoded with libavformat/libavcodec.
//
// Pictures are converted with libswscale and shown through the display layer
// (pd_PresentImage) in the window the game renders into: the open display
// device's window, or the main window, which the player then takes for the
// length of the movie. With no window at all the pictures are decoded and
// dropped at the same pace.
//
// The sound track is decoded, resampled to the mixer's device format with
// libswresample and pushed into a PCM queue of the mixer (pa.h). When the
// mixer is not running the player starts it for the movie and stops it
// afterwards. Pictures follow the sound's clock while the mixer takes the
// sound; when it stalls (a released device, no device) they follow the wall
// clock. A movie without sound, or without a working decoder for it, plays
// its pictures alone.
//
// Space or Escape (SDL key-down events) and a quit event stop playback, and
// the sound with it.
#pragma once

#include <cstdint>

struct pmv_Movie;

// Playback results.
enum {
  PMV_FAILED = 0,   // decoding error (pmv_Error tells)
  PMV_ENDED = 1,    // played to its end
  PMV_STOPPED = 2,  // stopped by Space, Escape or a quit event
};

// Opens the file, its first video stream and its sound stream if any; null on
// failure (pmv_Error).
pmv_Movie* pmv_Open(const char* path);
void pmv_Close(pmv_Movie* m);
// Size of the video's pictures in pixels.
void pmv_Size(const pmv_Movie* m, int* w, int* h);
// 1 when the movie has a sound stream that can be decoded.
int pmv_HasSound(const pmv_Movie* m);
// Sound on (the default) or off for the following runs.
void pmv_SetSound(int on);
// Decodes and shows every picture at its time, into the rectangle (x, y,
// w, h) of the window's client area (w or h 0: the whole client area), and
// plays the sound, until the end or a stop key. `show` 0 decodes and drops
// the pictures.
int pmv_Run(pmv_Movie* m, int show, int x, int y, int w, int h);
// Number of pictures decoded by the last pmv_Run.
int pmv_FramesDecoded(const pmv_Movie* m);
// Number of pictures of the last pmv_Run that reached the display.
int pmv_FramesShown(const pmv_Movie* m);
// Wall-clock seconds from the start of the last pmv_Run to the moment its
// last picture came due.
double pmv_LastPictureAt(const pmv_Movie* m);
// Milliseconds of sound the last pmv_Run handed to the mixer.
int pmv_SoundMsQueued(const pmv_Movie* m);
// Writes the last picture of the last pmv_Run whose time came (the one on
// screen at its end) as an RGB PNG file; 0 when there is none or the file
// cannot be written (pmv_Error).
int pmv_SaveLastFrame(const pmv_Movie* m, const char* path);
// Text of the last failure.
const char* pmv_Error();
