// Fatal-signal crash hook: catches the signals of a program fault, tells the
// hook what happened and where, then lets the signal's default action end the
// process. Everything reachable from the handler keeps to static storage and
// plain system calls, so that a fault inside the heap or stdio can still be
// reported.
#include "os.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
const int kCrashSignalCount = (int)(sizeof(kCrashSignals) / sizeof(kCrashSignals[0]));

// The report resolves symbols, formats text and writes a file on this stack;
// a stack overflow leaves nothing usable of the thread's own.
const size_t kAltStackSize = 256 * 1024;

// A stack overflow faults at most this far below the lowest stack page
// (the kernel keeps a gap of 256 pages under a growing stack; thread stacks
// have a guard of a few pages).
const uintptr_t kGuardWindow = 1024 * 1024;
// ...with the stack pointer this close to the bottom of the stack.
const uintptr_t kStackBottomSlack = 64 * 1024;

os_CrashHook g_hook = nullptr;
bool g_installed = false;
struct sigaction g_previous[kCrashSignalCount];
void* g_alt_stack = nullptr;
std::atomic<int> g_crashing{0};

// ------------------------------------------------------- memory map snapshot

struct MapRange {
  uintptr_t start, end;
  unsigned char read, write, exec;
};
const int kMaxRanges = 4096;
MapRange g_ranges[kMaxRanges];
int g_range_count = 0;
// While the crash hook runs the snapshot taken at the fault is used as it is;
// otherwise every query reads the map afresh.
bool g_frozen = false;

uintptr_t parse_hex(const char*& p, const char* end) {
  uintptr_t v = 0;
  while (p < end) {
    char c = *p;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = (v << 4) | (uintptr_t)d;
    ++p;
  }
  return v;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
void parse_map_line(const char* p, const char* end) {
  if (g_range_count >= kMaxRanges) return;
  MapRange r{};
  r.start = parse_hex(p, end);
  if (p >= end || *p != '-') return;
  ++p;
  r.end = parse_hex(p, end);
  if (p >= end || *p != ' ') return;
  ++p;
  if (end - p < 4) return;
  r.read = p[0] == 'r';
  r.write = p[1] == 'w';
  r.exec = p[2] == 'x';
  g_ranges[g_range_count++] = r;
}

// Reads /proc/self/maps with plain read() into static buffers.
void snapshot_maps() {
  static char chunk[4096];
  static char line[512];
  size_t line_len = 0;
  bool line_too_long = false;
  g_range_count = 0;
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      char c = chunk[i];
      if (c == '\n') {
        if (!line_too_long) parse_map_line(line, line + line_len);
        line_len = 0;
        line_too_long = false;
      } else if (line_len < sizeof(line)) {
        line[line_len++] = c;
      } else {
        // A very long path: the fields that matter are all in front of it.
        line_too_long = true;
        parse_map_line(line, line + line_len);
        line_len = 0;
      }
    }
  }
  if (line_len > 0 && !line_too_long) parse_map_line(line, line + line_len);
  close(fd);
}

const MapRange* find_range(uintptr_t addr) {
  for (int i = 0; i < g_range_count; ++i)
    if (addr >= g_ranges[i].start && addr < g_ranges[i].end) return &g_ranges[i];
  return nullptr;
}

// The writable mapping that holds the stack sp points into (the main thread's
// "[stack]" or a thread's own stack). When sp has
// already left it (into a thread's guard pages or below the main stack), the
// nearest writable mapping above it within the guard window.
const MapRange* find_stack_range(uintptr_t sp) {
  const MapRange* r = find_range(sp);
  if (r && r->read && r->write) return r;
  const MapRange* best = nullptr;
  for (int i = 0; i < g_range_count; ++i) {
    const MapRange& c = g_ranges[i];
    if (c.start > sp && c.start - sp <= kGuardWindow && c.read && c.write &&
        (!best || c.start < best->start))
      best = &c;
  }
  return best;
}

// ------------------------------------------------------------- classification

int classify(int signo, const siginfo_t* si) {
  int code = si->si_code;
  switch (signo) {
    case SIGSEGV: return OS_CRASH_ACCESS_VIOLATION;
    case SIGBUS: return OS_CRASH_IN_PAGE_ERROR;
    case SIGILL:
      return (code == ILL_PRVOPC || code == ILL_PRVREG) ? OS_CRASH_PRIV_INSTRUCTION
                                                       : OS_CRASH_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return OS_CRASH_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return OS_CRASH_INT_OVERFLOW;
        case FPE_FLTDIV: return OS_CRASH_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return OS_CRASH_FLT_OVERFLOW;
        case FPE_FLTUND: return OS_CRASH_FLT_UNDERFLOW;
        case FPE_FLTRES: return OS_CRASH_FLT_INEXACT_RESULT;
        case FPE_FLTINV: return OS_CRASH_FLT_INVALID_OPERATION;
        default: return OS_CRASH_OTHER;  // FPE_FLTSUB has no kind of its own
      }
    case SIGTRAP:
      // int3 arrives as SI_KERNEL, a raised SIGTRAP as SI_USER/SI_TKILL: all
      // of them are breakpoints; only the trace trap is a single step.
      return code == TRAP_TRACE ? OS_CRASH_SINGLE_STEP : OS_CRASH_BREAKPOINT;
    default: return OS_CRASH_OTHER;
  }
}

void fill_context(os_CrashInfo* info, const void* context) {
  const ucontext_t* uc = (const ucontext_t*)context;
  if (!uc) return;
#if defined(__x86_64__)
  info->pc = (uintptr_t)uc->uc_mcontext.gregs[REG_RIP];
  info->sp = (uintptr_t)uc->uc_mcontext.gregs[REG_RSP];
  // Page-fault error code: bit 1 set for a write access.
  if (info->signo == SIGSEGV) info->is_write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
  info->pc = (uintptr_t)uc->uc_mcontext.pc;
  info->sp = (uintptr_t)uc->uc_mcontext.sp;
#else
  (void)uc;
#endif
}

void crash_handler(int signo, siginfo_t* si, void* context) {
  // Only the first faulting thread reports; another one that faults meanwhile
  // waits here until the process ends.
  if (g_crashing.exchange(1) != 0) {
    for (;;) pause();
  }
  int saved_errno = errno;
  os_CrashHook hook = g_hook;
  os_RemoveCrashHook();
  // A report that hangs (a lock held by the faulting code) must not keep the
  // process alive: the alarm's default action ends it.
  struct sigaction alarm_default;
  memset(&alarm_default, 0, sizeof(alarm_default));
  alarm_default.sa_handler = SIG_DFL;
  sigemptyset(&alarm_default.sa_mask);
  sigaction(SIGALRM, &alarm_default, nullptr);
  alarm(30);

  snapshot_maps();
  g_frozen = true;

  os_CrashInfo info{};
  info.signo = signo;
  info.kind = classify(signo, si);
  // A signal sent by a process (si_code <= 0) carries no fault address, and
  // the fault details of the context are stale.
  bool from_fault = si->si_code > 0;
  if (from_fault && (signo == SIGSEGV || signo == SIGBUS)) info.fault_addr = (uintptr_t)si->si_addr;
  fill_context(&info, context);
  if (!from_fault) info.is_write = 0;

  if (info.sp != 0) {
    const MapRange* stack = find_stack_range(info.sp);
    if (stack) {
      info.stack_top = stack->end;
      if (signo == SIGSEGV && from_fault && info.fault_addr < stack->start &&
          stack->start - info.fault_addr <= kGuardWindow &&
          info.sp < stack->start + kStackBottomSlack)
        info.kind = OS_CRASH_STACK_OVERFLOW;
    }
  }

  if (hook) hook(&info);

  g_frozen = false;
  // The signal is blocked while its handler runs: raised now, it is delivered
  // with the default action as soon as the handler returns, for faults and
  // sent signals alike (an int3 would not fault again on its own).
  struct sigaction dfl;
  memset(&dfl, 0, sizeof(dfl));
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signo, &dfl, nullptr);
  errno = saved_errno;
  raise(signo);
}

// The alternate stack of the installing thread: mapped once with a guard page
// below it, and kept for the life of the process.
void ensure_alt_stack() {
  if (!g_alt_stack) {
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    void* p = mmap(nullptr, kAltStackSize + page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    mprotect(p, page, PROT_NONE);
    g_alt_stack = (char*)p + page;
  }
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
      current.ss_sp == g_alt_stack)
    return;
  stack_t ss;
  memset(&ss, 0, sizeof(ss));
  ss.ss_sp = g_alt_stack;
  ss.ss_size = kAltStackSize;
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);
}

// Reads by way of a pipe: the kernel reports EFAULT instead of faulting.
int pipe_read(uintptr_t addr, void* out, size_t len) {
  static int fds[2] = {-1, -1};
  if (fds[0] < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    fds[0] = fds[1] = -1;
    return 0;
  }
  char* dst = (char*)out;
  while (len > 0) {
    size_t part = len < 4096 ? len : 4096;
    ssize_t w = write(fds[1], (const void*)addr, part);
    if (w <= 0) return 0;
    ssize_t r = read(fds[0], dst, (size_t)w);
    if (r != w) return 0;
    if ((size_t)w != part) return 0;
    addr += part;
    dst += part;
    len -= part;
  }
  return 1;
}

void copy_bounded(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  size_t n = strlen(text);
  if (n >= size) n = size - 1;
  memcpy(out, text, n);
  out[n] = 0;
}

// Demangles a C++ name into out; leaves the name as it is when it is not one.
// The demangler works on the heap: when the heap itself is what broke, the
// fault inside it ends the process (the hook is gone by then) and the report
// keeps the lines already written.
void demangle_into(const char* sym, char* out, size_t size) {
  int status = -1;
  char* done = nullptr;
  if (sym[0] == '_' && sym[1] == 'Z') done = abi::__cxa_demangle(sym, nullptr, nullptr, &status);
  copy_bounded(out, size, (status == 0 && done) ? done : sym);
  free(done);
}

}  // namespace

// Defined by the libFuzzer runtime only. Under the fuzzer its own handlers
// (and the sanitizer's) take the fault: they report it, write the input that
// caused it and let it be minimised, all of which a hook that ends the
// process with the signal's default action would prevent.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

void os_InstallCrashHook(os_CrashHook hook) {
  g_hook = hook;
  if (LLVMFuzzerMutate) return;
  ensure_alt_stack();
  if (g_installed) return;
  for (int i = 0; i < kCrashSignalCount; ++i) {
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = crash_handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(kCrashSignals[i], &sa, &g_previous[i]);
  }
  g_installed = true;
}

void os_RemoveCrashHook() {
  g_hook = nullptr;
  if (!g_installed) return;
  g_installed = false;
  for (int i = 0; i < kCrashSignalCount; ++i) sigaction(kCrashSignals[i], &g_previous[i], nullptr);
}

int os_SafeRead(uintptr_t addr, void* out, size_t len) {
  if (len == 0) return 1;
  if (!out || addr + len < addr) return 0;
  struct iovec local = {out, len};
  struct iovec remote = {(void*)addr, len};
  ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (n == (ssize_t)len) return 1;
  if (n >= 0 || errno == EFAULT) return 0;
  // Not permitted or not available here: the pipe does the same job.
  return pipe_read(addr, out, len);
}

int os_IsExecutableAddress(uintptr_t addr) {
  if (!g_frozen) snapshot_maps();
  const MapRange* r = find_range(addr);
  return r && r->exec;
}

int os_SymbolForAddress(uintptr_t addr, char* name, size_t name_size, uintptr_t* start,
                        char* module, size_t module_size) {
  copy_bounded(name, name_size, "");
  copy_bounded(module, module_size, "");
  if (start) *start = 0;
  Dl_info dl;
  const ElfW(Sym)* sym = nullptr;
  if (!dladdr1((void*)addr, &dl, (void**)&sym, RTLD_DL_SYMENT)) return 0;
  if (!dl.dli_sname || !dl.dli_saddr || !sym) return 0;
  // dladdr names the nearest exported symbol below addr; it is the function
  // only when addr lies inside its extent.
  uintptr_t lo = (uintptr_t)dl.dli_saddr;
  unsigned type = sym->st_info & 0xf;
  if (type != STT_FUNC && type != STT_GNU_IFUNC) return 0;
  if (addr < lo || addr >= lo + (sym->st_size ? sym->st_size : 1)) return 0;
  if (name && name_size) demangle_into(dl.dli_sname, name, name_size);
  if (start) *start = lo;
  copy_bounded(module, module_size, dl.dli_fname ? dl.dli_fname : "");
  return 1;
}
