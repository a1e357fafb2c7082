// Small helpers the staged cutscenes share: the persons of an entry, who is
// human, whether this machine leads the cutscene, and a text on the form.
#pragma once

#include <cstdint>
#include <cstring>

#include "cut_exec.h"
#include "cut_queue.h"
#include "d2_ui.h"
#include "gm.h"
#include "gm_later.h"
#include "io.h"

namespace cut_people {

enum { KIND_LOCAL = 6, KIND_REMOTE = 7, KIND_DEAD = 15 };

inline PlayerRecord* person(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return p && p->Slot != GM_NO_SLOT ? p : nullptr;
}
inline PlayerRecord* at(const CutsceneEntry* e, int place) {
  return e && place >= 0 && place < e->count && place < CUT_PARTICIPANTS ? person(e->participants[place]) : nullptr;
}
inline int slot_of(const PlayerRecord* p) { return p ? static_cast<int>(p->Slot) : -1; }
inline bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL || p->Kind == KIND_REMOTE); }
// Only the machine of the entry's master posts what a cutscene changes, so
// that no effect is counted once per machine that plays it.
inline bool is_master(const CutsceneEntry* e) {
  const int32_t me = cut_LocalCharacter();
  return e && me != -1 && e->master == me;
}
inline int32_t i32_at(const uint8_t* b, int off) {
  int32_t v;
  memcpy(&v, b + off, 4);
  return v;
}
inline void put_i32(uint8_t* b, int off, int32_t v) { memcpy(b + off, &v, 4); }

// A text on the cutscene's form (nothing while hidden).
template <class T, class... A>
void say(int form, T text, A... a) {
  if (cut_NoDisplay || form <= 0 || !d2_SetForm(form, 0)) return;
  io_Text(text, a...);
  io_Text("$A");
}

}  // namespace cut_people

#include "d3.h"

namespace cut_people {
// A day phase applied fully, the fog phase reset.
inline void day_phase(int phase) {
  if (cut_NoDisplay) return;
  d3_SetDayPhase(phase, 1.0f, 1.0f, 1);
  d3_SetFogPhase(0, 0, 0.0f);
}
// The figure model of a person: its own, else its appearance row's, else
// the fallback.
inline void model_of(const PlayerRecord* p, char* out, int size, const char* fallback) {
  out[0] = 0;
  if (p && p->Model[0]) {
    int n = 0;
    for (; n < size - 1 && n < static_cast<int>(sizeof p->Model) && p->Model[n]; ++n) out[n] = p->Model[n];
    out[n] = 0;
  } else if (!p || !sim_FindAppearanceRow(p->Sex ? 1 : 0, p->Beruf, out, size, nullptr)) {
    out[0] = 0;
  }
  for (char* c = out; *c; ++c)
    if (*c == ' ') *c = '_';
  if (!out[0]) {
    int n = 0;
    for (; n < size - 1 && fallback[n]; ++n) out[n] = fallback[n];
    out[n] = 0;
  }
}
}  // namespace cut_people
