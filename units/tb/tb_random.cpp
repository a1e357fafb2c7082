// Random generators. Both use the classic runtime formula
// seed = seed * 214013 + 2531011 with the value in bits 16..30, so a draw is
// the same on every platform and compiler.
#include <atomic>
#include <utility>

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

// While one machine works alone (a network game's builder making the town),
// its draws come from a state of their own, and the lockstep state is
// swapped in only while a command executes, as it does on every machine.
uint32_t g_shared_aside;
int g_alone_depth;
bool g_shared_in;
// Commands executing (they run alike on every machine).
int g_command_depth;

}  // namespace

void RandomBeginAlone(uint32_t seed) {
  if (g_alone_depth++ == 0) {
    g_shared_aside = g_seed;
    g_seed = seed;
    g_shared_in = false;
  }
}

void RandomEndAlone() {
  if (g_alone_depth <= 0) return;
  if (--g_alone_depth == 0) {
    if (!g_shared_in) g_seed = g_shared_aside;
    g_shared_in = false;
  }
}

bool RandomEnterShared() {
  ++g_command_depth;
  if (g_alone_depth == 0 || g_shared_in) return false;
  std::swap(g_seed, g_shared_aside);
  g_shared_in = true;
  return true;
}

void RandomLeaveShared(bool entered) {
  if (g_command_depth > 0) --g_command_depth;
  if (!entered || !g_shared_in) return;
  std::swap(g_seed, g_shared_aside);
  g_shared_in = false;
}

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


int RandomNextWhereShared() {
  return g_command_depth == 0 ? LocalRandomNext() : RandomNext();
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
