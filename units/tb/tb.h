// Time base: the game counts time in ticks of a periodic timer (14 ms at
// start-up, about 71 per second). The timer thread advances the counters and
// runs the registered timed procedures; the main thread registers, pauses and
// removes them and reads the counters.
//
// Also the program-wide random generator shared by every machine of a game
// (RandomInt, reseeded by commands) and a second one for effects that stay
// on one machine.
#pragma once

#include <atomic>
#include <cstdint>

// ------------------------------------------------------------- counters
// Written only by the timer thread (or by whoever drives tb_TimerTick), read
// anywhere; they convert to plain values: uint32_t now = tb_Ticks;

// +1 per timer call while not paused. All game timing reads it.
extern std::atomic<uint32_t> tb_Ticks;
// +1 per timer call, paused or not.
extern std::atomic<uint32_t> tb_RealTicks;
// +1 in every unpaused timer call in which tb_Ticks, before its advance, is a
// multiple of 3.
extern std::atomic<uint32_t> tb_Ticks3;
// While non-zero, a timer call advances only tb_RealTicks and runs no procedure.
// Set and cleared by the main thread.
extern std::atomic<int> tb_Paused;

// ------------------------------------------------------ timed procedures

typedef void (*TimeBaseProc)();

enum { TB_MAX_PROCS = 32 };

// One slot of the procedure table; proc null marks a free slot. A procedure
// runs when tb_Ticks modulo divider is 0 and the slot is not paused.
struct tb_ProcSlot {
  std::atomic<TimeBaseProc> proc;
  std::atomic<uint32_t> divider;
  std::atomic<int> paused;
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

// The same kind of generator with a state of its own, for effects that stay
// on one machine (particles, flicker, rain): drawing from it never disturbs
// the lockstep sequence. Safe to call from any thread.
void LocalRandomSeed(uint32_t seed);
int LocalRandomNext();
int LocalRandomInt(int n);
float LocalRandomFloat();
