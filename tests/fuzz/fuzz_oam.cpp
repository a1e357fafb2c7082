// Fuzz target: a keyframe animation (".oam") read from memory onto an
// object, prepared and played for a few frames, then freed with the
// object; nothing may stay allocated.
#include <cstdint>

#include "d3.h"
#include "d3_anim.h"
#include "err.h"
#include "mem.h"

int fuzz_oam_loaded;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  m_Stats before;
  m_GetTotals(&before);
  d3_Object* o = SpawnObject(D3_KIND_MESH, "fuzz");
  if (!o) return 0;
  if (d3_ObjAnim* a = d3_ObjAnimFromMemory(data, size, o, 1)) {
    fuzz_oam_loaded++;
    if (a->KeyCount < 2) __builtin_trap();
    o->ObjAnim = a;
    d3_PrepareObjAnim(a);
    uint32_t t = o->FlickerStart;
    // Few frames: keys without durations cost the driver up to its bound of
    // a million steps a frame.
    for (int i = 0; i < 6 && o->ObjAnim; i++) d3_AnimateObject(o, t += 7 + 40 * i);
  }
  d3_DisposeObject(o);
  m_Stats after;
  m_GetTotals(&after);
  if (after.cur_blocks != before.cur_blocks) __builtin_trap();
  return 0;
}
