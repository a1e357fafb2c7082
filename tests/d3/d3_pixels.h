// Pixel helpers shared by the picture tests of the scene engine.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#ifdef D3_GOLDEN_DIR
inline std::string GoldenPath(const char* name) { return std::string(D3_GOLDEN_DIR) + "/" + name; }
#endif

// The largest difference of the three colour channels of two pixels.
inline int MaxDiff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int s = 0; s < 24; s += 8) {
    int d = std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255));
    if (d > m) m = d;
  }
  return m;
}

inline int Channel(uint32_t c, int shift) { return (int)((c >> shift) & 255); }
