// Time base: the game counts time in ticks of a periodic timer (14 ms at
// start-up, about 71 per second). The timer thread advances the counters and
// runs the registered timed procedures; the main thread registers, pauses and
// removes them and reads the counters.
//
// Also the program-wide random generator shared by every machine of a game
// (RandomInt, reseeded by commands) and a second one for effects that stay
// on one machine.
#pragma once

#include <cstdint>

// ------------------------------------------------------------ shared words
// A word that the timer thread and the main thread both touch, on the
// compiler's atomic built-ins. It behaves as std::atomic<T> does for what
// the engine uses: reading it or converting it to T loads, assigning stores,
// += adds and gives the new value, all sequentially consistent unless an
// order is named. Not <atomic> itself: nearly every file includes this
// header, and <atomic> brings <system_error> and <string> with it, which
// was a large part of the compile time of most of the engine's files.
enum : int {
  TB_RELAXED = __ATOMIC_RELAXED,
  TB_ACQUIRE = __ATOMIC_ACQUIRE,
  TB_RELEASE = __ATOMIC_RELEASE,
  TB_SEQ_CST = __ATOMIC_SEQ_CST,
};

template <typename T>
class tb_Shared {
  static_assert(__atomic_always_lock_free(sizeof(T), 0), "a shared word must be lock-free");

 public:
  constexpr tb_Shared() noexcept : value_() {}
  constexpr tb_Shared(T value) noexcept : value_(value) {}
  tb_Shared(const tb_Shared&) = delete;
  tb_Shared& operator=(const tb_Shared&) = delete;

  T load(int order = TB_SEQ_CST) const noexcept { return __atomic_load_n(&value_, order); }
  void store(T value, int order = TB_SEQ_CST) noexcept { __atomic_store_n(&value_, value, order); }
  // The value before the addition.
  T fetch_add(T delta, int order = TB_SEQ_CST) noexcept { return __atomic_fetch_add(&value_, delta, order); }

  operator T() const noexcept { return load(); }
  T operator=(T value) noexcept {
    store(value);
    return value;
  }
  T operator+=(T delta) noexcept { return __atomic_add_fetch(&value_, delta, TB_SEQ_CST); }

 private:
  alignas(sizeof(T)) T value_;
};

// ------------------------------------------------------------- counters
// Written only by the timer thread (or by whoever drives tb_TimerTick), read
// anywhere; they convert to plain values: uint32_t now = tb_Ticks;

// +1 per timer call while not paused. All game timing reads it.
extern tb_Shared<uint32_t> tb_Ticks;
// +1 per timer call, paused or not.
extern tb_Shared<uint32_t> tb_RealTicks;
// +1 in every unpaused timer call in which tb_Ticks, before its advance, is a
// multiple of 3.
extern tb_Shared<uint32_t> tb_Ticks3;
// While non-zero, a timer call advances only tb_RealTicks and runs no procedure.
// Set and cleared by the main thread.
extern tb_Shared<int> tb_Paused;

// ------------------------------------------------------ timed procedures

typedef void (*TimeBaseProc)();

enum { TB_MAX_PROCS = 32 };

// One slot of the procedure table; proc null marks a free slot. A procedure
// runs when tb_Ticks modulo divider is 0 and the slot is not paused.
struct tb_ProcSlot {
  tb_Shared<TimeBaseProc> proc;
  tb_Shared<uint32_t> divider;
  tb_Shared<int> paused;
};
extern tb_ProcSlot tb_Procs[TB_MAX_PROCS];

// Starts the timer with the period in ms, periodic or (one_shot != 0) as a
// chain of one-shot timers restarted by each call. Seeds RandomInt from the
// millisecond clock. 1 on success; 0 when the period is below the timer's
// minimum, the timer cannot be started or the time base is already open.
int tb_Open(uint32_t period_ms, int one_shot);
// Stops the timer; when it returns, no timer call is running any more.
void tb_Close();
// Whether the timer is running (between tb_Open and tb_Close).
int tb_IsOpen();

// Takes the first free slot. 0 when the table is full ("Too many
// TimeBaseProcs!"), for a null procedure or a divider of 0. A procedure
// registered twice takes two slots.
int tb_OpenFunction(TimeBaseProc proc, uint32_t divider);
// Frees the first slot holding proc; 0 when none does. When called outside a
// timer call it returns only after a timer call in progress has ended, so the
// procedure is neither running nor called again afterwards.
int tb_CloseFunction(TimeBaseProc proc);
// Sets the paused flag of the first slot holding proc; 0 when none does.
// Pausing (flag != 0) waits like tb_CloseFunction, so the caller may then
// touch what the procedure writes.
int tb_PauseFunction(TimeBaseProc proc, int flag);
// 1 when the first slot holding proc is paused; 0 otherwise or when not registered.
int tb_IsFunctionPaused(TimeBaseProc proc);

// One timer call: what the timer thread runs every period. A call that
// arrives while another one is still running (on any thread) is dropped.
void tb_TimerTick();

// ------------------------------------------------------------- random
// The lockstep generator: seed = seed * 214013 + 2531011, value = bits 16..30
// of the seed. Every machine of a game draws the same sequence from the same
// seed, so only code that runs alike everywhere may draw from it.

void RandomSeed(uint32_t seed);
uint32_t RandomGetSeed();
// The next value 0..32767.
int RandomNext();
// The next value modulo the low 16 bits of n; 0 (without a draw) when those are 0.
int RandomInt(int n);
// The next value / 32767, in 0..1.
float RandomFloat();
// One machine working alone: from RandomBeginAlone to RandomEndAlone the
// draws take a state of their own, started from `seed`, and the lockstep
// state stays aside, except between RandomEnterShared and RandomLeaveShared
// (the command executor, which runs alike on every machine). Begin and end
// nest; RandomEnterShared returns whether it swapped (pass it to Leave).
void RandomBeginAlone(uint32_t seed);
void RandomEndAlone();
bool RandomEnterShared();
void RandomLeaveShared(bool entered);
// Code that runs both inside commands and on a machine's own frames
// (scripts) draws the lockstep generator only inside a command, where
// every machine runs it alike, and the local one elsewhere, so that the
// frames of one machine never move the generator every machine shares.
int RandomNextWhereShared();

// The same kind of generator with a state of its own, for effects that stay
// on one machine (particles, flicker, rain): drawing from it never disturbs
// the lockstep sequence. Safe to call from any thread.
void LocalRandomSeed(uint32_t seed);
int LocalRandomNext();
int LocalRandomInt(int n);
float LocalRandomFloat();
