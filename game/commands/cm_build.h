// What the request builders share: a blank record and the field writers.
#pragma once

#include <cstring>

#include "cm_queue.h"
#include "tb.h"

inline cm_Command cm_BlankCommand(int id) {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = static_cast<uint8_t>(id);
  return c;
}
inline void cm_Put16(cm_Command* c, int offset, int v) {
  nt_SetU16(cm_Bytes(c) + offset, static_cast<uint16_t>(v));
}
inline void cm_Put8(cm_Command* c, int offset, int v) { cm_Bytes(c)[offset] = static_cast<uint8_t>(v); }
// A name field of `size` bytes: cut so that it always ends with a zero.
inline void cm_PutName(cm_Command* c, int offset, int size, const char* s) {
  if (!s) return;
  size_t n = strnlen(s, static_cast<size_t>(size - 1));
  memcpy(cm_Bytes(c) + offset, s, n);
}
// A seed drawn from this machine's own generator: the lockstep generator is
// drawn only by code that runs alike on every machine, and a builder runs on
// the poster's machine alone. 30 bits.
inline int32_t own_seed() {
  return static_cast<int32_t>(static_cast<uint32_t>(LocalRandomNext()) << 15 |
                              static_cast<uint32_t>(LocalRandomNext()));
}
