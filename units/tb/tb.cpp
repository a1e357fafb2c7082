// Time base: tick counters, the timed procedure table and the timer call.
//
// No lock: the counters are written only by the timer call, the slot table
// and tb_Paused only by the main thread. Each field is an atomic word, and a
// slot is published by storing its procedure last, so the timer call never
// sees a used slot without its divider.
#include "tb.h"

#include <atomic>
#include <thread>

#include "err.h"
#include "os.h"

tb_Shared<uint32_t> tb_Ticks{0};
tb_Shared<uint32_t> tb_RealTicks{0};
tb_Shared<uint32_t> tb_Ticks3{0};
tb_Shared<int> tb_Paused{0};
tb_ProcSlot tb_Procs[TB_MAX_PROCS];

namespace {

// Set while a timer call runs; a call that finds it set is dropped, so a slow
// procedure costs ticks instead of piling up calls.
std::atomic_flag g_in_tick = ATOMIC_FLAG_INIT;
// Whether this thread is the one inside the timer call (procedures may
// close or pause themselves without waiting for their own call to end).
thread_local bool t_in_tick = false;

std::atomic<int> g_open{0};
std::atomic<int> g_closing{0};
std::atomic<uint32_t> g_timer_id{0};
uint32_t g_period = 0;
int g_one_shot = 0;

void timer_callback(void*) {
  tb_TimerTick();
  // In one-shot mode each call starts the next timer (only the timer's own
  // call does, so a tick driven by hand never forks the chain); tb_Close
  // follows the chain of ids.
  if (g_one_shot && !g_closing.load(std::memory_order_seq_cst)) {
    g_timer_id.store(os_TimerStart(g_period, timer_callback, nullptr, 1), std::memory_order_seq_cst);
  }
}

int find_slot(TimeBaseProc proc) {
  if (!proc) return -1;
  for (int i = 0; i < TB_MAX_PROCS; i++) {
    if (tb_Procs[i].proc.load(TB_RELAXED) == proc) return i;
  }
  return -1;
}

// Waits until a timer call running on another thread has ended. The slot
// change before it and the timer call's reads are sequentially consistent,
// so a call that starts after this returns sees the change.
void wait_for_tick() {
  if (t_in_tick) return;
  while (g_in_tick.test(std::memory_order_seq_cst)) std::this_thread::yield();
}

}  // namespace

void tb_TimerTick() {
  if (g_in_tick.test_and_set(std::memory_order_seq_cst)) return;
  t_in_tick = true;

  tb_RealTicks.fetch_add(1, TB_RELAXED);
  if (tb_Paused.load(TB_SEQ_CST) == 0) {
    const uint32_t ticks = tb_Ticks.load(TB_RELAXED);
    for (tb_ProcSlot& slot : tb_Procs) {
      TimeBaseProc proc = slot.proc.load(TB_SEQ_CST);
      if (!proc || slot.paused.load(TB_SEQ_CST)) continue;
      const uint32_t divider = slot.divider.load(TB_RELAXED);
      if (divider != 0 && ticks % divider == 0) proc();
    }
    if (ticks % 3 == 0) tb_Ticks3.fetch_add(1, TB_RELAXED);
    tb_Ticks.fetch_add(1, TB_RELAXED);
  }

  t_in_tick = false;
  g_in_tick.clear(std::memory_order_seq_cst);
}

int tb_Open(uint32_t period_ms, int one_shot) {
  if (g_open.load(std::memory_order_acquire)) return 0;
  if (period_ms < os_TimerMinPeriod()) return 0;
  g_period = period_ms;
  g_one_shot = one_shot ? 1 : 0;
  g_closing.store(0, std::memory_order_seq_cst);
  g_open.store(1, std::memory_order_release);
  uint32_t id = os_TimerStart(period_ms, timer_callback, nullptr, g_one_shot);
  if (id == 0) {
    g_open.store(0, std::memory_order_release);
    return 0;
  }
  // A one-shot timer may already have fired and stored its successor.
  uint32_t none = 0;
  g_timer_id.compare_exchange_strong(none, id, std::memory_order_seq_cst);
  RandomSeed(os_TimeMs());
  return 1;
}

void tb_Close() {
  if (!g_open.load(std::memory_order_acquire)) return;
  g_closing.store(1, std::memory_order_seq_cst);
  // A one-shot call may start a successor while its timer is being stopped;
  // stop ids until the stored one is the one just stopped.
  for (;;) {
    uint32_t id = g_timer_id.load(std::memory_order_seq_cst);
    if (id == 0) break;
    os_TimerStop(id);
    if (g_timer_id.compare_exchange_strong(id, 0, std::memory_order_seq_cst)) break;
  }
  g_open.store(0, std::memory_order_release);
}

int tb_IsOpen() { return g_open.load(std::memory_order_acquire); }

int tb_OpenFunction(TimeBaseProc proc, uint32_t divider) {
  if (!proc) {
    err_Message("tb_OpenFunction(): no procedure given");
    return 0;
  }
  if (divider == 0) {
    // The timer call divides by it.
    err_Message("tb_OpenFunction(): a divider of 0 is not allowed");
    return 0;
  }
  for (tb_ProcSlot& slot : tb_Procs) {
    if (slot.proc.load(TB_RELAXED) == nullptr) {
      slot.divider.store(divider, TB_RELAXED);
      slot.paused.store(0, TB_SEQ_CST);
      slot.proc.store(proc, TB_SEQ_CST);
      return 1;
    }
  }
  err_Message("tb_OpenFunction: Too many TimeBaseProcs!");
  return 0;
}

int tb_CloseFunction(TimeBaseProc proc) {
  int i = find_slot(proc);
  if (i < 0) return 0;
  tb_Procs[i].proc.store(nullptr, TB_SEQ_CST);
  wait_for_tick();
  return 1;
}

int tb_PauseFunction(TimeBaseProc proc, int flag) {
  int i = find_slot(proc);
  if (i < 0) return 0;
  tb_Procs[i].paused.store(flag, TB_SEQ_CST);
  if (flag) wait_for_tick();
  return 1;
}

int tb_IsFunctionPaused(TimeBaseProc proc) {
  int i = find_slot(proc);
  if (i < 0) return 0;
  return tb_Procs[i].paused.load(TB_RELAXED) ? 1 : 0;
}
