// The running 64-bit hash that machines compare their models by: eight
// bytes at a time (the tables are a few megabytes, hashed after every step
// in the sanitizer build), float bytes as they are, so that a difference in
// the last bit shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct gm_Hasher {
  uint64_t h = 0xcbf29ce484222325ull;
  void add(const void* data, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (n >= 8) {
      uint64_t w;
      memcpy(&w, p, 8);
      mix(w);
      p += 8;
      n -= 8;
    }
    uint64_t w = 0;
    memcpy(&w, p, n);
    mix(w ^ (uint64_t(n) << 56));
  }
  void mix(uint64_t w) {
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  // A table that is not loaded differs from an empty one.
  void table(const void* data, size_t n) {
    mix(data ? n : ~0ull);
    if (data) add(data, n);
  }
};
