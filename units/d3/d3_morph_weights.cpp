// The blend of a morph slot's current and next frame, shared by both
// programs' engines (the Direct3D 8 mesh blend and the software point
// transform).
#include <cmath>

#include "d3_anim.h"

namespace {

// Works out how much the current and the next morph frame count in a blend: ticks over frame
// duration, optionally eased by a cosine, plus the fraction of a tick. The two weights add up to
// 1, and without a stream the current frame gets everything. A bad frame or length counts as
// duration 1, so the division stays defined.
float Duration(const tp_veranimstream* s, int f) {
  if (f < 0 || f >= s->FrameCount) return 1.0f;
  return s->Frames[f].Duration > 0 ? (float)s->Frames[f].Duration : 1.0f;
}

}  // namespace

void d3_MorphBlendWeights(const d3_MorphSlot* ms, float* next_w, float* cur_w) {
  float wn = 0, wc = 1;
  if (ms && ms->Stream) {
    const tp_veranimstream* st = ms->Stream;
    const int32_t F = st->FrameCount;
    const bool back = (ms->Mode & D3A_BACKWARDS) != 0;
    float d = Duration(st, back ? ms->Next : ms->Current);
    float s = ms->Tick / d;
    const float pi = (float)M_PI;
    if (!back) {
      if (ms->Mode & D3A_EASE) {
        if (F <= 2 && ms->Current + 1 >= F - 1)
          s = (1 - cosf(s * pi)) / 2;
        else if (ms->Next == F - 1)
          s = -cosf((s + 1) * pi / 2);
        else if (ms->Current == 0)
          s = 1 - cosf(s * pi / 2);
      }
      s += ms->Fraction / d;
      wn = s;
      wc = 1 - s;
    } else {
      if (ms->Mode & D3A_EASE) {
        if (ms->Next == 0)
          s = F > 2 ? 1 - cosf(s * pi / 2) : 1 - (cosf(s * pi) + 1) / 2;
        else if (ms->Current == F - 1)
          s = -cosf((s + 1) * pi / 2);
      }
      // Backwards, s weighs the current frame: uneased, Tick 3, Fraction 0.5 and duration 10 leave
      // 0.25 for it and 0.75 for the next.
      s -= ms->Fraction / d;
      wc = s;
      wn = 1 - s;
    }
  }
  if (next_w) *next_w = wn;
  if (cur_w) *cur_w = wc;
}
