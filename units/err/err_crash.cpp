// The crash report "_crashdump.log": appended to by every crash, each report
// ended by one zero byte. It runs inside the fatal-signal handler, so it
// formats by hand into static buffers and writes with plain system calls; only
// the crash callback gets a stdio stream, on a static buffer, once the report
// body is safely on disk.
#include "err.h"
#include "os.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char kReportFile[] = "_crashdump.log";
const int kMaxStackLines = 2048;

// ------------------------------------------------------------ output buffer

struct Report {
  int fd;
  size_t len;
  char buf[8192];
};
Report g_out;

void out_flush() {
  size_t done = 0;
  while (done < g_out.len) {
    ssize_t n = write(g_out.fd, g_out.buf + done, g_out.len - done);
    if (n <= 0) break;
    done += (size_t)n;
  }
  g_out.len = 0;
}

void out_bytes(const char* s, size_t n) {
  while (n > 0) {
    if (g_out.len == sizeof(g_out.buf)) out_flush();
    size_t part = sizeof(g_out.buf) - g_out.len;
    if (part > n) part = n;
    memcpy(g_out.buf + g_out.len, s, part);
    g_out.len += part;
    s += part;
    n -= part;
  }
}

void out_str(const char* s) { out_bytes(s, strlen(s)); }

void out_uint(unsigned long v, int min_digits) {
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v && n < (int)sizeof(tmp));
  while (n < min_digits && n < (int)sizeof(tmp)) tmp[n++] = '0';
  while (n > 0) out_bytes(&tmp[--n], 1);
}

// "0x" and at least eight upper-case hex digits (more for 64-bit addresses).
void out_address(uintptr_t v) {
  char tmp[2 * sizeof(uintptr_t)];
  int n = 0;
  do {
    tmp[n++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v);
  while (n < 8) tmp[n++] = '0';
  out_str("0x");
  while (n > 0) out_bytes(&tmp[--n], 1);
}

// ------------------------------------------------------------------- header

// "Tuesday, December 15, 2026 14:03:07"
void out_date_time() {
  static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
  time_t now = time(nullptr);
  struct tm t;
  if (!localtime_r(&now, &t)) memset(&t, 0, sizeof(t));
  out_str(kDays[(unsigned)t.tm_wday % 7]);
  out_str(", ");
  out_str(kMonths[(unsigned)t.tm_mon % 12]);
  out_str(" ");
  out_uint((unsigned long)t.tm_mday, 1);
  out_str(", ");
  out_uint((unsigned long)(t.tm_year + 1900), 1);
  out_str(" ");
  out_uint((unsigned long)t.tm_hour, 2);
  out_str(":");
  out_uint((unsigned long)t.tm_min, 2);
  out_str(":");
  out_uint((unsigned long)t.tm_sec, 2);
  out_str("\r\n");
}

const char* kind_name(int kind) {
  switch (kind) {
    case OS_CRASH_BREAKPOINT: return "BREAKPOINT";
    case OS_CRASH_SINGLE_STEP: return "SINGLE_STEP";
    case OS_CRASH_IN_PAGE_ERROR: return "IN_PAGE_ERROR";
    case OS_CRASH_ILLEGAL_INSTRUCTION: return "ILLEGAL_INSTRUCTION";
    case OS_CRASH_PRIV_INSTRUCTION: return "PRIV_INSTRUCTION";
    case OS_CRASH_FLT_DIVIDE_BY_ZERO: return "FLT_DIVIDE_BY_ZERO";
    case OS_CRASH_FLT_INEXACT_RESULT: return "FLT_INEXACT_RESULT";
    case OS_CRASH_FLT_INVALID_OPERATION: return "FLT_INVALID_OPERATION";
    case OS_CRASH_FLT_OVERFLOW: return "FLT_OVERFLOW";
    case OS_CRASH_FLT_UNDERFLOW: return "FLT_UNDERFLOW";
    case OS_CRASH_FLT_STACK_CHECK: return "FLT_STACK_CHECK";
    case OS_CRASH_INT_DIVIDE_BY_ZERO: return "INT_DIVIDE_BY_ZERO";
    case OS_CRASH_INT_OVERFLOW: return "INT_OVERFLOW";
    case OS_CRASH_STACK_OVERFLOW: return "STACK_OVERFLOW";
    default: return nullptr;
  }
}

void out_exception(const os_CrashInfo* info) {
  if (info->kind == OS_CRASH_ACCESS_VIOLATION) {
    out_str("ACCESS_VIOLATION ");
    out_str(info->is_write ? "WRITE " : "READ ");
    out_address(info->fault_addr);
    out_str("\r\n");
    return;
  }
  const char* name = kind_name(info->kind);
  if (!name) return;  // not one of the exception kinds: no line
  out_str(name);
  out_str("\r\n");
}

// -------------------------------------------------------------------- stack

// Whether the bytes before a return address end in an x86-64 call, and where
// a direct call goes. Only the opcode forms of `call` (E8, FF /2) count; a REX
// prefix in front of FF changes neither the length that matters nor the form.
bool ends_in_call(uintptr_t ret, bool* direct, uintptr_t* target) {
  enum { kBack = 8 };
  unsigned char b[kBack + 1];  // b[k] is the byte k positions before ret
  bool ok[kBack + 1] = {};
  unsigned char raw[kBack];
  if (ret >= kBack && os_SafeRead(ret - kBack, raw, kBack)) {
    for (int k = 1; k <= kBack; ++k) {
      b[k] = raw[kBack - k];
      ok[k] = true;
    }
  } else {
    // Near the start of a mapping: take what can be read.
    for (int k = 1; k <= kBack; ++k)
      if (ret >= (uintptr_t)k && os_SafeRead(ret - k, &b[k], 1)) ok[k] = true;
  }
  *direct = false;
  *target = 0;
  auto at = [&](int k, unsigned char v) { return ok[k] && b[k] == v; };
  auto modrm = [&](int k) { return ok[k] ? (int)b[k] : -1; };
  // E8 rel32
  if (at(5, 0xE8) && ok[4] && ok[3] && ok[2] && ok[1]) {
    uint32_t rel = (uint32_t)b[4] | ((uint32_t)b[3] << 8) | ((uint32_t)b[2] << 16) |
                   ((uint32_t)b[1] << 24);
    *direct = true;
    *target = ret + (uintptr_t)(intptr_t)(int32_t)rel;
    return true;
  }
  // FF /2 with mod 11 (call reg) or mod 00 without SIB or displacement.
  int m = modrm(1);
  if (at(2, 0xFF) && m >= 0 && ((m >= 0xD0 && m <= 0xD7) || (m >= 0x10 && m <= 0x17 && m != 0x14 && m != 0x15)))
    return true;
  // FF 14 sib; FF 50..57 disp8 (not 54, which takes a SIB byte)
  m = modrm(2);
  if (at(3, 0xFF) && (m == 0x14 || (m >= 0x50 && m <= 0x57 && m != 0x54))) return true;
  // FF 54 sib disp8
  if (at(4, 0xFF) && modrm(3) == 0x54) return true;
  // FF 15 disp32 (rip-relative)
  if (at(6, 0xFF) && modrm(5) == 0x15) return true;
  // FF 90..97 disp32 (not 94); FF 14 sib disp32 with no base
  m = modrm(6);
  if (at(7, 0xFF) && ((m >= 0x90 && m <= 0x97 && m != 0x94) || (m == 0x14 && ok[5] && (b[5] & 7) == 5)))
    return true;
  // FF 94 sib disp32
  if (at(8, 0xFF) && modrm(7) == 0x94) return true;
  return false;
}

const char* base_name(const char* path) {
  const char* s = strrchr(path, '/');
  return s ? s + 1 : path;
}

struct Walk {
  bool show_all;
  int lines;
  uintptr_t last_start;
};

// One candidate: a line when it lies in a known function; lookup is the
// address to find the function by (a return address looks one byte back, so
// that a call ending its function is not given to the next one).
void candidate(Walk* w, uintptr_t lookup, bool direct, uintptr_t target) {
  static char name[512];
  static char module[512];
  uintptr_t start = 0;
  if (!os_SymbolForAddress(lookup, name, sizeof(name), &start, module, sizeof(module))) return;
  bool confirmed = w->lines == 0 || (direct && target == w->last_start);
  if (!confirmed && !w->show_all) return;
  if (confirmed) w->last_start = start;
  if (!confirmed) out_str("??? ");
  out_str(name);
  out_str(" ");
  out_str(base_name(module));
  out_str("\r\n");
  ++w->lines;
}

void out_stack(const os_CrashInfo* info, bool show_all) {
  Walk w{show_all, 0, 0};
  if (info->pc) candidate(&w, info->pc, false, 0);
  if (!info->sp) return;
  uintptr_t from = info->sp;
  if (info->kind == OS_CRASH_STACK_OVERFLOW) {
    // The stack pointer may already stand in the guard pages below the
    // stack: the walk starts at the first page that can be read.
    uintptr_t word;
    for (int pages = 0; pages < 256 && !os_SafeRead(from, &word, sizeof(word)); ++pages)
      from = (from | 4095) + 1;
  }
  for (uintptr_t at = from; w.lines < kMaxStackLines; at += sizeof(uintptr_t)) {
    if (at + sizeof(uintptr_t) < at) break;
    if (info->stack_top && at + sizeof(uintptr_t) > info->stack_top) break;
    uintptr_t word;
    if (!os_SafeRead(at, &word, sizeof(word))) break;
    if (word < 16 || !os_IsExecutableAddress(word)) continue;
    bool direct;
    uintptr_t target;
    if (!ends_in_call(word, &direct, &target)) continue;
    candidate(&w, word - 1, direct, target);
  }
}

// Opens the report for update and places the position over the zero byte that
// ended the previous report (a last byte that is not zero is kept).
int open_report() {
  int fd = open(kReportFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  off_t end = lseek(fd, 0, SEEK_END);
  if (end > 0) {
    char last = 1;
    if (lseek(fd, end - 1, SEEK_SET) == end - 1 && read(fd, &last, 1) == 1 && last == 0)
      lseek(fd, end - 1, SEEK_SET);
    else
      lseek(fd, 0, SEEK_END);
  }
  return fd;
}

}  // namespace

void err_WriteCrashReport(const os_CrashInfo* info) {
  err_CrashFn callback = err_GetCrashCallback();
  int fd = info ? open_report() : -1;
  if (fd < 0) {
    if (callback) callback(nullptr);
    return;
  }
  g_out.fd = fd;
  g_out.len = 0;
  out_str("------------------------\r\n");
  out_date_time();
  out_exception(info);
  out_stack(info, (err_GetFlags() & ERR_CRASH_ALL) != 0);
  out_flush();

  // The callback may append to the report through stdio; the stream gets a
  // static buffer so that it needs no heap for that.
  static char stream_buffer[8192];
  FILE* f = fdopen(fd, "r+b");
  if (!f) {
    if (write(fd, "", 1) != 1) {
      // nothing more can be done for this report
    }
    close(fd);
    if (callback) callback(nullptr);
    return;
  }
  setvbuf(f, stream_buffer, _IOFBF, sizeof(stream_buffer));
  if (callback) callback(f);
  fflush(f);
  fputc(0, f);
  fclose(f);
}
