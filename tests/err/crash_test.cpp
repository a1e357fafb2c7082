// Crash report: a forked child opens the error handler, faults on purpose and
// dies; the parent reads the "_crashdump.log" the child left behind.
#include "err.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fenv.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os.h"
#include "test_util.h"

// The faulting functions have external linkage and stay out of line, so the
// report can name them from the program's exported symbols.
#define CRASH_FN extern "C" __attribute__((noinline, used, no_sanitize("address", "undefined")))

volatile int g_sink;
int* volatile g_null_ptr = nullptr;
volatile int g_zero = 0;
volatile double g_zero_d = 0.0;

CRASH_FN void crash_null_write() {
  *g_null_ptr = 42;
  g_sink = 1;
}
CRASH_FN void crash_wild_read() {
  int* volatile p = (int*)(uintptr_t)0x10;
  g_sink = *p;
}
CRASH_FN void crash_int_divide() {
  g_sink = 7 / g_zero;
  g_sink = 2;
}
CRASH_FN void crash_flt_divide() {
  feenableexcept(FE_DIVBYZERO);
  g_sink = (int)(1.0 / g_zero_d);
}
CRASH_FN void crash_flt_invalid() {
  feenableexcept(FE_INVALID);
  g_sink = (int)(g_zero_d / g_zero_d);
}
CRASH_FN void crash_breakpoint() {
  __asm__ volatile("int3");
  g_sink = 3;
}
CRASH_FN void crash_illegal() {
  __asm__ volatile("ud2");
  g_sink = 4;
}
CRASH_FN void crash_abort() {
  abort();
}
volatile int g_forever = 1;
CRASH_FN void crash_recurse(int depth) {
  volatile char frame[512];
  frame[depth & 511] = (char)depth;
  if (g_forever) crash_recurse(depth + 1);
  g_sink = frame[0];
}
CRASH_FN void crash_stack_overflow() {
  crash_recurse(0);
  g_sink = 5;
}
// A direct caller of the faulting function: its line is confirmed by the
// call instruction that leads to the function of the line before.
CRASH_FN void crash_outer_null() {
  crash_null_write();
  g_sink = 6;
}

// The same fault on a thread of its own: the report walks that thread's stack.
CRASH_FN void crash_on_thread() {
  std::thread t(crash_null_write);
  t.join();
}

namespace {

const char kCallbackText[] = "callback appended this\r\n";

void AppendingCallback(FILE* report) {
  if (report) fputs(kCallbackText, report);
}

// Where the callback of the unwritable-report case leaves its marker.
char g_marker_path[256];
void MarkingCallback(FILE* report) {
  int fd = open(g_marker_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const char* text = report ? "stream" : "null";
  if (write(fd, text, strlen(text)) < 0) {
  }
  close(fd);
}

void NoShutdown() {}

struct Crash {
  int term_signal = 0;  // the signal that ended the child, 0 when it lived
  std::string log;      // "_crashdump.log" afterwards
};

// Runs fault in a child whose working folder is dir, with the handler open
// with flags, and waits for it to die.
Crash RunCrash(const std::string& dir, int flags, void (*fault)(), err_CrashFn callback = AppendingCallback,
               bool remove_dir = false) {
  Crash result;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(dir.c_str()) != 0) _exit(90);
    if (remove_dir && rmdir(dir.c_str()) != 0) _exit(91);
    err_Open(NoShutdown, callback, "crash test", flags);
    fault();
    _exit(92);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  result.log = ReadFile(dir + "/_crashdump.log");
  return result;
}

std::vector<std::string> Lines(const std::string& report) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (;;) {
    size_t end = report.find("\r\n", at);
    if (end == std::string::npos) {
      if (at < report.size()) lines.push_back(report.substr(at));
      return lines;
    }
    lines.push_back(report.substr(at, end - at));
    at = end + 2;
  }
}

bool StartsWithOneOf(const std::string& text, size_t& at, const char* const* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    size_t n = strlen(words[i]);
    if (text.compare(at, n, words[i]) == 0) {
      at += n;
      return true;
    }
  }
  return false;
}

// Whether text[at..] follows pattern: '9' a digit, '?' an optional digit,
// anything else itself.
bool Follows(const std::string& text, size_t at, const char* pattern) {
  for (; *pattern; ++pattern) {
    bool digit = at < text.size() && text[at] >= '0' && text[at] <= '9';
    if (*pattern == '9' || *pattern == '?') {
      if (digit) ++at;
      else if (*pattern == '9') return false;
    } else if (at < text.size() && text[at] == *pattern) {
      ++at;
    } else {
      return false;
    }
  }
  return at == text.size();
}

// "Tuesday, December 15, 2026 14:03:07"
bool IsDateLine(const std::string& line) {
  static const char* const kDays[] = {"Sunday, ",   "Monday, ", "Tuesday, ", "Wednesday, ",
                                      "Thursday, ", "Friday, ", "Saturday, "};
  static const char* const kMonths[] = {"January ", "February ", "March ",     "April ",
                                        "May ",     "June ",     "July ",      "August ",
                                        "September ", "October ", "November ", "December "};
  size_t at = 0;
  if (!StartsWithOneOf(line, at, kDays, 7) || !StartsWithOneOf(line, at, kMonths, 12)) return false;
  if (at >= line.size() || line[at] == '0') return false;
  return Follows(line, at, "9?, 9999 99:99:99");
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The stack lines of one report: everything between the header lines and the
// callback's text.
std::vector<std::string> StackLines(const std::vector<std::string>& lines, bool has_exception) {
  std::vector<std::string> out;
  for (size_t i = has_exception ? 3 : 2; i < lines.size(); ++i) {
    if (lines[i] + "\r\n" == kCallbackText) break;
    out.push_back(lines[i]);
  }
  return out;
}

struct FaultCase {
  const char* name;
  void (*fault)();
  int signal;
  const char* exception;  // the exception line, null when there is none
  const char* function;   // a function the stack lines must name
  size_t min_lines;       // stack lines at least
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CrashReportFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CrashReportFaults, ChildDiesAndLeavesReport) {
  const FaultCase& c = GetParam();
  TempDir dir;
  Crash crash = RunCrash(dir.path, ERR_CRASH_ALL, c.fault);
  EXPECT_EQ(crash.term_signal, c.signal);
  const std::string& log = crash.log;
  ASSERT_FALSE(log.empty());
  // One report ended by a single zero byte.
  EXPECT_EQ(log.back(), '\0');
  EXPECT_EQ(Count(log, std::string(1, '\0')), 1u);
  std::vector<std::string> lines = Lines(log.substr(0, log.size() - 1));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "------------------------");
  EXPECT_TRUE(IsDateLine(lines[1])) << lines[1];
  if (c.exception) {
    EXPECT_EQ(lines[2], c.exception);
  }
  std::vector<std::string> stack = StackLines(lines, c.exception != nullptr);
  ASSERT_FALSE(stack.empty()) << log;
  EXPECT_GE(stack.size(), c.min_lines) << log;
  EXPECT_LE(stack.size(), 2048u);
  bool named = false;
  for (const std::string& s : stack) {
    if (s.find(c.function) != std::string::npos && s.find("test_err") != std::string::npos) named = true;
    // "name module" or "??? name module": never an empty name or module.
    std::string body = s.rfind("??? ", 0) == 0 ? s.substr(4) : s;
    EXPECT_NE(body.find(' '), std::string::npos) << s;
    EXPECT_NE(body[0], ' ') << s;
  }
  EXPECT_TRUE(named) << log;
  // The first line is always confirmed.
  EXPECT_NE(stack[0].rfind("??? ", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 1 - strlen(kCallbackText), strlen(kCallbackText)), kCallbackText);
}

const FaultCase kFaults[] = {
    {"NullWrite", crash_null_write, SIGSEGV, "ACCESS_VIOLATION WRITE 0x00000000", "crash_null_write", 1},
    {"OnThread", crash_on_thread, SIGSEGV, "ACCESS_VIOLATION WRITE 0x00000000", "crash_null_write", 1},
    {"WildRead", crash_wild_read, SIGSEGV, "ACCESS_VIOLATION READ 0x00000010", "crash_wild_read", 1},
    {"IntDivide", crash_int_divide, SIGFPE, "INT_DIVIDE_BY_ZERO", "crash_int_divide", 1},
    {"FltDivide", crash_flt_divide, SIGFPE, "FLT_DIVIDE_BY_ZERO", "crash_flt_divide", 1},
    {"FltInvalid", crash_flt_invalid, SIGFPE, "FLT_INVALID_OPERATION", "crash_flt_invalid", 1},
    {"Breakpoint", crash_breakpoint, SIGTRAP, "BREAKPOINT", "crash_breakpoint", 1},
    {"Illegal", crash_illegal, SIGILL, "ILLEGAL_INSTRUCTION", "crash_illegal", 1},
    // The recursion fills the report: every frame is confirmed by the one below.
    {"StackOverflow", crash_stack_overflow, SIGSEGV, "STACK_OVERFLOW", "crash_recurse", 2048},
    // abort is no exception kind: the report has no exception line.
    {"Abort", crash_abort, SIGABRT, nullptr, "crash_abort", 1},
};
INSTANTIATE_TEST_SUITE_P(Kinds, CrashReportFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST(CrashReport, AbortReportHasNoExceptionLine) {
  TempDir dir;
  Crash crash = RunCrash(dir.path, 0, crash_abort);
  EXPECT_EQ(crash.term_signal, SIGABRT);
  std::vector<std::string> lines = Lines(crash.log);
  ASSERT_GE(lines.size(), 3u);
  // The line after the date is already a stack line: "name module".
  EXPECT_NE(lines[2].find(' '), std::string::npos) << lines[2];
  EXPECT_EQ(lines[2].find("ACCESS_VIOLATION"), std::string::npos) << lines[2];
}

// Flag 16 lists the unconfirmed stack entries with "??? "; flags 0 leaves them
// out and keeps the confirmed chain as it is.
TEST(CrashReport, UnconfirmedLinesOnlyWithFlag16) {
  TempDir all_dir, confirmed_dir;
  Crash all = RunCrash(all_dir.path, ERR_CRASH_ALL, crash_outer_null);
  Crash confirmed = RunCrash(confirmed_dir.path, 0, crash_outer_null);
  EXPECT_EQ(all.term_signal, SIGSEGV);
  EXPECT_EQ(confirmed.term_signal, SIGSEGV);

  std::vector<std::string> all_stack = StackLines(Lines(all.log), true);
  std::vector<std::string> confirmed_stack = StackLines(Lines(confirmed.log), true);
  ASSERT_GE(confirmed_stack.size(), 2u) << confirmed.log;
  EXPECT_EQ(confirmed_stack[0].rfind("crash_null_write", 0), 0u) << confirmed.log;
  EXPECT_EQ(confirmed_stack[1].rfind("crash_outer_null", 0), 0u) << confirmed.log;
  for (const std::string& s : confirmed_stack) EXPECT_EQ(s.find("???"), std::string::npos) << s;

  // The test framework calls the test body through a virtual call: at least
  // that entry cannot be confirmed, and flag 16 shows it.
  size_t unconfirmed = 0;
  std::vector<std::string> all_confirmed;
  for (const std::string& s : all_stack) {
    if (s.rfind("??? ", 0) == 0) ++unconfirmed;
    else all_confirmed.push_back(s);
  }
  EXPECT_GT(unconfirmed, 0u) << all.log;
  // The confirmed lines are the same with and without the flag.
  EXPECT_EQ(all_confirmed, confirmed_stack);
}

TEST(CrashReport, SecondCrashAppendsOverTheZeroByte) {
  TempDir dir;
  Crash first = RunCrash(dir.path, ERR_CRASH_ALL, crash_null_write);
  ASSERT_FALSE(first.log.empty());
  ASSERT_EQ(first.log.back(), '\0');
  Crash second = RunCrash(dir.path, ERR_CRASH_ALL, crash_int_divide);
  EXPECT_EQ(second.term_signal, SIGFPE);
  const std::string& log = second.log;
  // The first report stands unchanged up to its zero byte, where the second begins.
  std::string first_body = first.log.substr(0, first.log.size() - 1);
  ASSERT_GT(log.size(), first.log.size());
  EXPECT_EQ(log.substr(0, first_body.size()), first_body);
  EXPECT_EQ(log.substr(first_body.size(), 26), "------------------------\r\n");
  EXPECT_EQ(Count(log, "------------------------\r\n"), 2u);
  EXPECT_EQ(Count(log, std::string(1, '\0')), 1u);
  EXPECT_EQ(log.back(), '\0');
  EXPECT_EQ(Count(log, "ACCESS_VIOLATION WRITE 0x00000000\r\n"), 1u);
  EXPECT_EQ(Count(log, "INT_DIVIDE_BY_ZERO\r\n"), 1u);
  EXPECT_EQ(Count(log, kCallbackText), 2u);
}

// A file that does not end in the zero byte of a report keeps its last byte.
TEST(CrashReport, ForeignLastByteIsKept) {
  TempDir dir;
  WriteFile(dir / "_crashdump.log", "notes");
  Crash crash = RunCrash(dir.path, 0, crash_null_write);
  EXPECT_EQ(crash.log.rfind("notes------------------------\r\n", 0), 0u);
  EXPECT_EQ(crash.log.back(), '\0');
}

TEST(CrashReport, CallbackGetsNullWhenNoReportCanBeWritten) {
  TempDir parent;
  std::string gone = parent / "gone";
  ASSERT_TRUE(std::filesystem::create_directory(gone));
  snprintf(g_marker_path, sizeof(g_marker_path), "%s/marker", parent.path.c_str());
  Crash crash = RunCrash(gone, 0, crash_null_write, MarkingCallback, true);
  EXPECT_EQ(crash.term_signal, SIGSEGV);
  EXPECT_EQ(ReadFile(g_marker_path), "null");

  // With a folder to write in, the callback gets the report's stream.
  TempDir dir;
  RunCrash(dir.path, 0, crash_null_write, MarkingCallback);
  EXPECT_EQ(ReadFile(g_marker_path), "stream");
}

// The exception line of every kind, written without a real fault.
TEST(CrashReport, ExceptionLineOfEveryKind) {
  struct KindCase {
    int kind;
    int is_write;
    uintptr_t addr;
    const char* line;  // null: no exception line
  };
  const KindCase cases[] = {
      {OS_CRASH_BREAKPOINT, 0, 0, "BREAKPOINT"},
      {OS_CRASH_SINGLE_STEP, 0, 0, "SINGLE_STEP"},
      {OS_CRASH_ACCESS_VIOLATION, 0, 0xdeadbeef, "ACCESS_VIOLATION READ 0xDEADBEEF"},
      {OS_CRASH_ACCESS_VIOLATION, 1, 0x7f0012345678, "ACCESS_VIOLATION WRITE 0x7F0012345678"},
      {OS_CRASH_ACCESS_VIOLATION, 1, 0x1234, "ACCESS_VIOLATION WRITE 0x00001234"},
      {OS_CRASH_IN_PAGE_ERROR, 0, 0, "IN_PAGE_ERROR"},
      {OS_CRASH_ILLEGAL_INSTRUCTION, 0, 0, "ILLEGAL_INSTRUCTION"},
      {OS_CRASH_PRIV_INSTRUCTION, 0, 0, "PRIV_INSTRUCTION"},
      {OS_CRASH_FLT_DIVIDE_BY_ZERO, 0, 0, "FLT_DIVIDE_BY_ZERO"},
      {OS_CRASH_FLT_INEXACT_RESULT, 0, 0, "FLT_INEXACT_RESULT"},
      {OS_CRASH_FLT_INVALID_OPERATION, 0, 0, "FLT_INVALID_OPERATION"},
      {OS_CRASH_FLT_OVERFLOW, 0, 0, "FLT_OVERFLOW"},
      {OS_CRASH_FLT_UNDERFLOW, 0, 0, "FLT_UNDERFLOW"},
      {OS_CRASH_FLT_STACK_CHECK, 0, 0, "FLT_STACK_CHECK"},
      {OS_CRASH_INT_DIVIDE_BY_ZERO, 0, 0, "INT_DIVIDE_BY_ZERO"},
      {OS_CRASH_INT_OVERFLOW, 0, 0, "INT_OVERFLOW"},
      {OS_CRASH_STACK_OVERFLOW, 0, 0, "STACK_OVERFLOW"},
      {OS_CRASH_OTHER, 0, 0, nullptr},
  };
  TempDir dir;
  std::string old_cwd = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  err_Open(NoShutdown, AppendingCallback, "crash test", 0);
  for (const KindCase& c : cases) {
    remove("_crashdump.log");
    os_CrashInfo info{};
    info.kind = c.kind;
    info.is_write = c.is_write;
    info.fault_addr = c.addr;
    err_WriteCrashReport(&info);
    std::vector<std::string> lines = Lines(ReadFile("_crashdump.log"));
    ASSERT_GE(lines.size(), 3u);
    // Without pc and stack the report is the header, the exception line and the callback's text.
    if (c.line) {
      EXPECT_EQ(lines[2], c.line);
      EXPECT_EQ(lines.size(), 5u);
    } else {
      EXPECT_EQ(lines.size(), 4u);
    }
    EXPECT_EQ(lines[lines.size() - 2] + "\r\n", kCallbackText);
    EXPECT_EQ(lines.back(), std::string("\0", 1)) << c.kind;
  }
  err_Close();
  EXPECT_EQ(chdir(old_cwd.c_str()), 0);
}

// ---------------------------------------------------------- platform helpers

TEST(CrashHelpers, SafeReadCopiesReadableMemoryAndRefusesTheRest) {
  const char text[] = "readable bytes";
  char out[sizeof(text)] = {};
  EXPECT_EQ(os_SafeRead((uintptr_t)text, out, sizeof(text)), 1);
  EXPECT_STREQ(out, text);
  EXPECT_EQ(os_SafeRead(0, out, 8), 0);
  EXPECT_EQ(os_SafeRead(UINTPTR_MAX - 3, out, 8), 0);

  // A readable page followed by an inaccessible one: a read across the
  // border fails, one that ends before it works.
  long page = sysconf(_SC_PAGESIZE);
  char* p = (char*)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  memset(p, 'x', page);
  ASSERT_EQ(mprotect(p + page, page, PROT_NONE), 0);
  char buf[16];
  EXPECT_EQ(os_SafeRead((uintptr_t)(p + page - 16), buf, 16), 1);
  EXPECT_EQ(buf[15], 'x');
  EXPECT_EQ(os_SafeRead((uintptr_t)(p + page - 8), buf, 16), 0);
  EXPECT_EQ(os_SafeRead((uintptr_t)(p + page), buf, 1), 0);
  munmap(p, 2 * page);
}

TEST(CrashHelpers, ExecutableAddressesAreCode) {
  int local = 0;
  std::string heap(64, 'h');
  EXPECT_EQ(os_IsExecutableAddress((uintptr_t)&crash_null_write), 1);
  EXPECT_EQ(os_IsExecutableAddress((uintptr_t)&write), 1);
  EXPECT_EQ(os_IsExecutableAddress((uintptr_t)&local), 0);
  EXPECT_EQ(os_IsExecutableAddress((uintptr_t)heap.data()), 0);
  EXPECT_EQ(os_IsExecutableAddress(0), 0);
}

TEST(CrashHelpers, SymbolForAddressNamesTheContainingFunction) {
  char name[256], module[256];
  uintptr_t start = 1;
  uintptr_t fn = (uintptr_t)&crash_outer_null;
  ASSERT_EQ(os_SymbolForAddress(fn + 4, name, sizeof(name), &start, module, sizeof(module)), 1);
  EXPECT_STREQ(name, "crash_outer_null");
  EXPECT_EQ(start, fn);
  EXPECT_NE(strstr(module, "test_err"), nullptr) << module;

  // C++ names come demangled.
  ASSERT_EQ(os_SymbolForAddress((uintptr_t)&err_WriteCrashReport, name, sizeof(name), &start, module,
                                sizeof(module)),
            1);
  EXPECT_STREQ(name, "err_WriteCrashReport(os_CrashInfo const*)");

  // Short buffers are cut and terminated.
  char tiny[6];
  ASSERT_EQ(os_SymbolForAddress(fn, tiny, sizeof(tiny), nullptr, nullptr, 0), 1);
  EXPECT_STREQ(tiny, "crash");

  // Data is no function: nothing found, empty texts.
  int local = 0;
  EXPECT_EQ(os_SymbolForAddress((uintptr_t)&local, name, sizeof(name), &start, module, sizeof(module)), 0);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(module, "");
  EXPECT_EQ(start, 0u);
}

}  // namespace
