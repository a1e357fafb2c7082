// Periodic and one-shot timers: one thread per timer, sleeping to absolute
// CLOCK_MONOTONIC deadlines. Each deadline is the previous one plus the
// period, so the rate does not drift with the time the callback takes.
#include "os.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>

#include <pthread.h>

namespace {

enum { TIMER_SLOTS = 16 };

enum SlotState {
  SLOT_FREE = 0,
  SLOT_RUNNING,   // thread alive; a stopper joins it
  SLOT_STOPPING,  // a stopper is joining the thread and frees the slot after
  SLOT_DETACHED,  // stopped from its own callback: the thread frees the slot
};

struct TimerSlot {
  int state;
  uint32_t id;
  pthread_t thread;
  uint32_t period_ms;
  int one_shot;
  os_ThreadFn fn;
  void* user;
  // Read by the timer thread without the lock.
  std::atomic<int> stop;
};

// pthread_t and the atomics are trivially destructible, so a timer still
// running at exit does not take the process down with it.
std::mutex g_lock;
TimerSlot g_slots[TIMER_SLOTS];
uint32_t g_next_id = 1;

// A stop request is noticed within this time even in the middle of a long period.
constexpr long STOP_POLL_NS = 20L * 1000 * 1000;
constexpr long NS_PER_S = 1000L * 1000 * 1000;

timespec ts_now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

void ts_add_ns(timespec* t, int64_t ns) {
  int64_t total = static_cast<int64_t>(t->tv_nsec) + ns;
  t->tv_sec += static_cast<time_t>(total / NS_PER_S);
  t->tv_nsec = static_cast<long>(total % NS_PER_S);
}

bool ts_before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Sleeps until deadline; returns false when a stop was requested first.
bool wait_until(const timespec& deadline, const std::atomic<int>& stop) {
  for (;;) {
    if (stop.load(std::memory_order_acquire)) return false;
    timespec now = ts_now();
    if (!ts_before(now, deadline)) return true;
    timespec target = now;
    ts_add_ns(&target, STOP_POLL_NS);
    if (ts_before(deadline, target)) target = deadline;
    // EINTR and early returns simply go round again.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr);
  }
}

void* timer_thread(void* arg) {
  TimerSlot* slot = static_cast<TimerSlot*>(arg);

  // Asynchronous signals belong to the main thread; faults are still
  // delivered here because they are raised by the faulting instruction.
  sigset_t set;
  sigfillset(&set);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  pthread_setname_np(pthread_self(), "os_timer");

  // The slot's parameters do not change while the thread lives.
  const int64_t period_ns = static_cast<int64_t>(slot->period_ms) * 1000 * 1000;
  const int one_shot = slot->one_shot;
  os_ThreadFn fn = slot->fn;
  void* user = slot->user;

  timespec next = ts_now();
  ts_add_ns(&next, period_ns);
  for (;;) {
    if (!wait_until(next, slot->stop)) break;
    fn(user);
    if (one_shot || slot->stop.load(std::memory_order_acquire)) break;
    ts_add_ns(&next, period_ns);
    // After an overrun the missed deadlines are dropped rather than fired in
    // a burst; the phase of the period is kept.
    timespec now = ts_now();
    if (!ts_before(now, next)) {
      int64_t behind = (static_cast<int64_t>(now.tv_sec) - next.tv_sec) * NS_PER_S +
                       (now.tv_nsec - next.tv_nsec);
      ts_add_ns(&next, (behind / period_ns + 1) * period_ns);
    }
  }

  std::lock_guard<std::mutex> hold(g_lock);
  if (slot->state == SLOT_RUNNING) {
    // A one-shot timer that fired and was never stopped: nobody will join it.
    pthread_detach(pthread_self());
    slot->state = SLOT_FREE;
  } else if (slot->state == SLOT_DETACHED) {
    slot->state = SLOT_FREE;
  }
  // SLOT_STOPPING: the stopper joins this thread and frees the slot.
  return nullptr;
}

}  // namespace

uint32_t os_TimerMinPeriod() { return 1; }

uint32_t os_TimerStart(uint32_t period_ms, os_ThreadFn fn, void* user, int one_shot) {
  if (!fn || period_ms < os_TimerMinPeriod()) return 0;
  std::lock_guard<std::mutex> hold(g_lock);
  TimerSlot* slot = nullptr;
  for (TimerSlot& s : g_slots) {
    if (s.state == SLOT_FREE) {
      slot = &s;
      break;
    }
  }
  if (!slot) return 0;

  uint32_t id = g_next_id++;
  if (g_next_id == 0) g_next_id = 1;
  slot->id = id;
  slot->period_ms = period_ms;
  slot->one_shot = one_shot ? 1 : 0;
  slot->fn = fn;
  slot->user = user;
  slot->stop.store(0, std::memory_order_relaxed);
  // The thread cannot reach its exit code before the lock is released, so the
  // slot is fully set up (thread handle included) before it is looked at.
  if (pthread_create(&slot->thread, nullptr, timer_thread, slot) != 0) return 0;
  slot->state = SLOT_RUNNING;
  return id;
}

int os_TimerStop(uint32_t id) {
  if (id == 0) return 0;
  pthread_t thread;
  TimerSlot* slot = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (TimerSlot& s : g_slots) {
      if (s.state == SLOT_RUNNING && s.id == id) {
        slot = &s;
        break;
      }
    }
    if (!slot) return 0;
    slot->stop.store(1, std::memory_order_release);
    if (pthread_equal(slot->thread, pthread_self())) {
      // Stopped from inside its own callback: the thread cannot join itself,
      // so it is left to finish the callback and free the slot.
      pthread_detach(slot->thread);
      slot->state = SLOT_DETACHED;
      return 1;
    }
    slot->state = SLOT_STOPPING;
    thread = slot->thread;
  }
  pthread_join(thread, nullptr);
  std::lock_guard<std::mutex> hold(g_lock);
  slot->state = SLOT_FREE;
  return 1;
}
