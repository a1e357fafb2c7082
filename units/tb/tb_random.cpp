// Random generators. Both use the classic runtime formula
// seed = seed * 214013 + 2531011 with the value in bits 16..30, so a draw is
// the same on every platform and compiler.
#include <atomic>

#include "tb.h"

namespace {

constexpr uint32_t RAND_MUL = 214013u;
constexpr uint32_t RAND_ADD = 2531011u;

inline uint32_t rand_step(uint32_t seed) { return seed * RAND_MUL + RAND_ADD; }
inline int rand_value(uint32_t seed) { return static_cast<int>((seed >> 16) & 0x7FFF); }

// Lockstep state: drawn only by code that runs alike on every machine (main thread).
uint32_t g_seed = 1;
// Local effects may draw from any thread.
std::atomic<uint32_t> g_local_seed{1};

}  // namespace

void RandomSeed(uint32_t seed) { g_seed = seed; }
uint32_t RandomGetSeed() { return g_seed; }

int RandomNext() {
  g_seed = rand_step(g_seed);
  return rand_value(g_seed);
}

int RandomInt(int n) {
  const int m = n & 0xFFFF;
  if (m == 0) return 0;
  return RandomNext() % m;
}

float RandomFloat() { return static_cast<float>(RandomNext()) / 32767.0f; }

void LocalRandomSeed(uint32_t seed) { g_local_seed.store(seed, std::memory_order_relaxed); }

int LocalRandomNext() {
  uint32_t old = g_local_seed.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = rand_step(old);
  } while (!g_local_seed.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return rand_value(next);
}

int LocalRandomInt(int n) {
  const int m = n & 0xFFFF;
  if (m == 0) return 0;
  return LocalRandomNext() % m;
}

float LocalRandomFloat() { return static_cast<float>(LocalRandomNext()) / 32767.0f; }
