// The cutscenes' shared generator: a 32-bit linear congruential generator
// whose every step is the same on every machine.
#include "cut_rnd.h"

#include <cstdio>

int32_t cut_Seed;

namespace {

// The next value 0..32766 (the upper half of the new state, modulo 32767).
uint32_t next() {
  uint32_t s = static_cast<uint32_t>(cut_Seed) * 1103515245u + 12345u;
  cut_Seed = static_cast<int32_t>(s);
  return ((s >> 16) & 0xFFFFu) % 32767u;
}

// Trace lines of the generator are formatted for a debugger's eye only.
template <typename T>
void trace(const char* fmt, T v) {
  char line[64];
  snprintf(line, sizeof line, fmt, v);
  (void)line;
}

}  // namespace

void cut_randseed(int32_t seed) {
  trace("cut_randseed: %i", seed);
  cut_Seed = seed;
}

int32_t cut_getrandseed() {
  trace("cut_getrandseed: %i", cut_Seed);
  return cut_Seed;
}

int cut_rnd(int n) {
  if (n == 0) return 0;
  int r = static_cast<int>(next() % static_cast<uint32_t>(n));
  trace("cut_rnd: %i", r);
  return r;
}

float cut_rndfloat() {
  float f = static_cast<float>(next()) * (1.0f / 32767.0f);
  trace("cut_rndfloat: %f", static_cast<double>(f));
  return f;
}
