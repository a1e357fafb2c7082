// Fuzz target: a morph animation stream (".baf") read from memory, with and
// without the root's motion taken out; nothing may stay allocated.
#include <cstdint>

#include "d3_anim.h"
#include "err.h"
#include "mem.h"

int fuzz_baf_loaded;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  m_Stats before;
  m_GetTotals(&before);
  for (int root = 0; root < 2; root++) {
    tp_veranimstream* s = d3_LoadBinaryAnimStream(data, size, "fuzz", root);
    if (!s) continue;
    fuzz_baf_loaded++;
    if (s->FrameCount < 1 || s->First < 0 || s->Last >= s->FrameCount) __builtin_trap();
    // Every frame's offsets decode to positions (the reads the blend does).
    volatile float sum = 0;
    for (int f = 0; f < s->FrameCount; f++)
      for (int i = 0; i < 3 * s->PointCount; i++) sum = sum + (float)s->Frames[f].Offsets[i];
    (void)d3_AnimStreamSize(s);
    d3_FreeAnimStream(s);
  }
  m_Stats after;
  m_GetTotals(&after);
  if (after.cur_blocks != before.cur_blocks) __builtin_trap();
  return 0;
}
