// The start-up's record of what is open, shared by the shell's start-up and
// shutdown (main_startup.cpp) and the graphics start-up of the program's
// display backend, so that the one shutdown closes exactly what was opened.
#pragma once

struct main_OpenState {
  int window, base, err, mem, tr, vfs, tb;
  int display, d3, d3t, input, d2, cursor, gfx;
  int cm, sfx, sb, d3snd, d3sndw, music, fps, chars, ai, evt, game;
};
extern main_OpenState main_Opened;

// 1 when a test made step id fail (reported); the step then opens nothing.
int main_StepForced(int id);
// Marks the messages before a step, so that main_NoteStop names only what
// the step itself reported as the reason the start stopped.
void main_StepBegins();
void main_NoteStop(const char* step);

// The graphics start-up's last step on either display: the folders and text
// lookup of forms, the graphics options, the 2D engine opened on the
// language's bank (the plain one when it is missing) and the cursor. 0 when
// the 2D engine did not open (the stop is noted).
int main_OpenInterfaceLayer(void* window, int width, int height);
