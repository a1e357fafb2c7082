// The loops a cutscene calls, as the two-client scenarios that play one run
// them: every frame and network step is a command step of the harness.
#pragma once

#include <cstdint>

#include "cut_exec.h"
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

}  // namespace duo_cut
