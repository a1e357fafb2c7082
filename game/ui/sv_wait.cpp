// Waiting for a script: frames run, scripts included, until it has ended.
#include <cstdint>

#include "err.h"
#include "evt.h"
#include "main.h"
#include "sv_master.h"
#include "sv_season.h"

namespace {
// The frame duties of a quiet wait: scripts, figures, drawing, no clicks.
constexpr uint32_t kWaitFlags = 0x79706;
// A script that has been told to stop ends within a few frames; one that
// still runs after this many has hung, and the wait gives up on it rather
// than hang the game.
constexpr int kMaxFrames = 4096;
}  // namespace

void sv_WaitScript(int32_t script_id) {
  if (script_id <= 0) return;
  for (int frames = 0; evt_GetScript(script_id); ++frames) {
    if (main_QuitProgram) return;
    if (frames >= kMaxFrames) {
      err_Messagef("sv_WaitScript(): script %i still runs after %i frames", script_id, frames);
      return;
    }
    MASTER(nullptr, kWaitFlags);
  }
}
