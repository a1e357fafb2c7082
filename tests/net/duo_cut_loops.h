// The loops a cutscene calls, as the two-client scenarios that play one run
// them: every frame and network step is a command step of the harness.
#pragma once

#include <cstdint>

#include "cut_exec.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "d2_ui.h"
#include "duo.h"
#include "os.h"
#include "tb.h"

namespace duo_cut {

// A frame: the command step; fades end, ticks and the decision clock run
// fast, so the scene's waits and time bars pass in a few frames.
inline int fast_frame(uint32_t) {
  for (d2_FadeInfo* f : d2_Fades)
    if (f) f->flags |= D2_FADE_DONE;
  tb_Ticks = tb_Ticks + 60;
  cut_DecisionTimerProc();
  duo_Step();
  os_Sleep(1);
  return 1;
}

inline int net_step() {
  duo_Step();
  os_Sleep(1);
  return 1;
}

// The scene's meetings are barriers of both clients.
inline void barrier_sync(intptr_t) { duo_Barrier(); }

// Plays the last entry of the cutscene queue and frees it; false when the
// queue is empty. *played is what the play returned.
inline bool play_last_queued(int* played) {
  CutsceneEntry* q = nullptr;
  for (CutsceneEntry& e : cut_Queue)
    if (e.id != -1) q = &e;
  if (!q) return false;
  const int32_t id = q->id;
  *played = cut_ExecCutscene(q);
  cut_FreeCutscene(id);
  return true;
}

}  // namespace duo_cut
