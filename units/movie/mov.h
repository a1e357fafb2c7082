// The movie player: MPEG movies (intro and outro) shown in the window the
// game renders into, with their sound played through the game's mixer.
// Several movies may be open at once; each has an id (0 means "none").
#pragma once

#include <cstdint>

// Open flags.
enum {
  MOV_CENTER = 0x1,      // centre the rectangle given by position and size
  MOV_FILL = 0x2,        // the picture fills the client area
  MOV_ASPECT = 0x4,      // keep the video's aspect: height follows from width
  MOV_NOTIFY = 0x8,      // post MOV_MSG_EVENT (lparam = id) when the movie completes
  MOV_FULLSCREEN = 0x80, // own window: full screen, mouse cursor hidden
  MOV_OWNWINDOW = 0x100, // set by the player: it owns the window, mov_Play waits
};

// Window message of the event notification (MOV_NOTIFY).
enum { MOV_MSG_EVENT = 36897 };

// Media event codes of mov_GetEvent.
enum { MOV_EVENT_COMPLETE = 1, MOV_EVENT_PAUSED = 14 };

// Resets the id counter (the first movie gets 666).
void mov_Startup();
// Closes every open movie.
void mov_Shutdown();
// Ends the player at program shutdown (same as mov_Shutdown).
void mov_Close();

// Opens a movie. `window` is the main window's native handle (pw_NativeWindow)
// or null for a window of the player's own; `instance` is unused. x, y, w, h
// and the flags place the picture. Returns the id, 0 on any failure (reported).
int mov_Open(const char* path, void* window, void* instance, int x, int y, int w, int h, int flags);
// Plays the movie until its end or until Space or Escape; 0 for an id that is
// not open or a movie that cannot be decoded, else 1. A movie in the player's
// own window is closed afterwards.
int mov_Play(int id);
// Closes one movie: 0 for an id that is not open, else 1.
int mov_Close(int id);
// Takes the pending events of the movie: the first MOV_EVENT_COMPLETE or
// MOV_EVENT_PAUSED met, else the last code read (0 when none). p1, p2 may be
// null; they receive the event's parameters.
int mov_GetEvent(int id, intptr_t* p1, intptr_t* p2);
// Window procedure for a window showing movies (messages as pw.h defines).
intptr_t mov_WindowProc(int msg, uintptr_t wparam, intptr_t lparam);

// Where the picture is shown: left, top, right, bottom in client coordinates.
// 0 for an id that is not open.
int mov_GetPlacement(int id, int* left, int* top, int* right, int* bottom);
// Number of open movies.
int mov_OpenCount();

// Sound of the movies on (the default) or off, e.g. by the program's sound switch.
void mov_SetSound(int on);
// A file name (null or "" for none) into which mov_Play writes the last
// picture of every movie it plays, as a PNG image; for headless checks.
void mov_SetLastFramePath(const char* path);
