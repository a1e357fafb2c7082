// Error handler: routes reported texts to log files, a message box, the
// debugger output or the console, as the flags of err_Open choose.
#include "err.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "os.h"

namespace {

// The position in this table is the bit number of the category: entry i belongs to category 1 <<
// i. Entry 0 also takes texts whose category is not a single known bit.
const char k_files[ERR_CATEGORY_COUNT][32] = {
    "_error.log", "_ai.log",     "_sim.log",       "_dbg.log",
    "_script.log", "_cutscene.log", "_meister.log", "_d3.log",
    "_stats.log", "_msx.log",    "___tracker.log", "_meister2.log",
};

bool g_open;
err_ShutdownFn g_shutdown;
err_CrashFn g_crash;
int g_flags;
char g_dir[1024];
char g_line[8192];  // the shared line buffer
// Recursive because the public functions call each other with the lock held: err_Messagef enters
// err_Message, which enters err_WriteLog.
std::recursive_mutex g_lock;

// Texts reported while the handler is closed: each goes to the console at
// once and waits here for the logs of the next err_Open. The oldest are kept
// when more arrive than fit.
enum { PENDING_COUNT = 32, PENDING_TEXT = 512 };
struct Pending {
  char text[PENDING_TEXT];
  int category;
};
Pending g_pending[PENDING_COUNT];
int g_pending_count;
int g_pending_dropped;

void report_closed(const char* line, int category) {
  size_t len = strlen(line);
  while (len && line[len - 1] == '\n') len--;
  fprintf(stderr, "%.*s\n", (int)len, line);
  fflush(stderr);
  if (g_pending_count < PENDING_COUNT) {
    Pending& p = g_pending[g_pending_count++];
    // Longer texts are cut to 511 characters here; the console line above was printed in full.
    snprintf(p.text, sizeof(p.text), "%s", line);
    p.category = category;
  } else {
    g_pending_dropped++;
  }
}

// Hands the waiting texts to the outputs of the open handler; the console
// has shown them already.
void flush_pending(int flags) {
  // If neither output is chosen, the waiting texts are still discarded below, so they do not turn
  // up at a later err_Open.
  int out = flags & (ERR_LOGFILES | ERR_DEBUGGER);
  if (out) {
    for (int i = 0; i < g_pending_count; i++) err_WriteLog(g_pending[i].text, out, g_pending[i].category);
    if (g_pending_dropped) {
      char line[96];
      snprintf(line, sizeof(line), "MESSAGE: %d more messages before the error handler opened", g_pending_dropped);
      err_WriteLog(line, out, ERR_CAT_ERROR);
    }
  }
  g_pending_count = 0;
  g_pending_dropped = 0;
}

void crash_hook(const os_CrashInfo* info) { err_WriteCrashReport(info); }

std::string log_path(const char* file) {
  std::string p = err_GetDirectory();
  if (!p.empty() && p.back() != '/') p += '/';
  return p + file;
}

// Accepts exactly one bit: category 4 gives index 2, while 0 or a combination such as 3 gives -1.
int category_index(int category) {
  for (int i = 0; i < ERR_CATEGORY_COUNT; i++)
    if (category == (1 << i)) return i;
  return -1;
}

}  // namespace

void err_SetDirectory(const char* dir) {
  snprintf(g_dir, sizeof(g_dir), "%s", dir ? dir : "");
}

const char* err_GetDirectory() { return g_dir[0] ? g_dir : os_ProgramDir(); }

const char* err_CategoryFile(int category) {
  int i = category_index(category);
  return k_files[i < 0 ? 0 : i];
}

int err_IsOpen() { return g_open; }
int err_GetFlags() { return g_flags; }
err_CrashFn err_GetCrashCallback() { return g_crash; }

// Works from the flags passed in and does not ask whether the handler is open.
void err_WriteLog(const char* text, int flags, int category) {
  if (!text) text = "";
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  if (flags & ERR_LOGFILES) {
    FILE* f = nullptr;
    if (category_index(category) >= 0) f = fopen(log_path(err_CategoryFile(category)).c_str(), "a");
    // Second chance in the general log, for an unknown category or a file that could not be
    // opened.
    if (!f) f = fopen(log_path(k_files[0]).c_str(), "a");
    if (f) {
      fprintf(f, "%s\n", text);
      // The file is opened and closed for each text, so a line is handed to the system even if the
      // program dies right after.
      fclose(f);
    }
  }
  if (flags & ERR_DEBUGGER) {
    os_DebugOutput(text);
    os_DebugOutput("\n");
  }
  if (flags & ERR_CONSOLE) {
    fprintf(stdout, "%s\n", text);
    fflush(stdout);
  }
}

int err_Open(err_ShutdownFn shutdown, err_CrashFn crash, const char* title, int flags) {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  g_shutdown = shutdown;
  g_crash = crash;
  g_flags = flags;
  g_open = true;
  os_InstallCrashHook(crash_hook);

  if (flags & ERR_LOGFILES) {
    for (int i = 0; i < ERR_CATEGORY_COUNT; i++) {
      std::string p = log_path(k_files[i]);
      FILE* f = fopen(p.c_str(), "rb");
      if (!f) continue;
      fseek(f, 0, SEEK_END);
      long size = ftell(f);
      fclose(f);
      // Checked only on opening, so a log can grow past 65536 bytes during a run and is emptied at
      // the next start. A file of exactly that size is kept.
      if (size > 65536) {
        f = fopen(p.c_str(), "w");
        if (f) {
          fputs("LogFile has been deleted!\n", f);
          fclose(f);
        }
      }
    }
  }
  // asctime form: three-letter weekday and month, day right-aligned in two
  // places, hh:mm:ss and the year: 24 characters and a line feed.
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  static const char* wd[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* mo[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char date[64];
  snprintf(date, sizeof(date), "%s %s %2d %02d:%02d:%02d %04d\n", wd[tm.tm_wday], mo[tm.tm_mon],
           tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  char banner[512];
  snprintf(banner, sizeof(banner), "* ------------------------------------------------------------ *\n[%s], Date: %s",
           title ? title : "", date);
  for (int i = 0; i < ERR_CATEGORY_COUNT; i++) err_WriteLog(banner, flags, 1 << i);
  // Follows the banner so that the earlier texts appear under the heading of this run.
  flush_pending(flags);
  return 1;
}

void err_Close() {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  if (!g_open) return;
  // Has to come before g_flags is zeroed, as the flags decide where the closing line goes.
  for (int i = 0; i < ERR_CATEGORY_COUNT; i++) err_WriteLog("Error-Handler closed.\n", g_flags, 1 << i);
  os_RemoveCrashHook();
  g_open = false;
  g_shutdown = nullptr;
  g_crash = nullptr;
  g_flags = 0;
}

static unsigned g_message_count;
unsigned err_MessageCount() { return g_message_count; }

int err_Message(const char* text) {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  // Counts every call, including those made while the handler is closed or has no outputs.
  ++g_message_count;
  if (!text) text = "";
  // err_Messagef formats into g_line and passes that same buffer; printing it onto itself would be
  // undefined behaviour, so the copy is skipped.
  if (text != g_line) snprintf(g_line, sizeof(g_line), "%s", text);
  if (!g_open) {
    std::string line = std::string("MESSAGE: ") + g_line + "\n";
    report_closed(line.c_str(), ERR_CAT_ERROR);
    return 0;
  }
  if (g_flags == 0) return 0;
  if (g_flags & (ERR_LOGFILES | ERR_DEBUGGER | ERR_CONSOLE)) {
    std::string line = std::string("MESSAGE: ") + g_line + "\n";
    err_WriteLog(line.c_str(), g_flags, ERR_CAT_ERROR);
  }
  if (g_flags & ERR_MESSAGEBOX)
    return os_MessageBox(g_line, "Message:", OS_MB_OK | OS_MB_ICONWARNING | OS_MB_SYSTEMMODAL);
  return 0;
}

int err_Messagef(const char* fmt, ...) {
  // Held across both the formatting and the report, so another thread cannot overwrite the shared
  // line in between.
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(g_line, sizeof(g_line), fmt ? fmt : "", ap);
  va_end(ap);
  return err_Message(g_line);
}

// Returns the shared buffer itself, so the text changes with the next message; copy it to keep it.
const char* err_LastMessage() { return g_line; }

void err_Log(const char* source, unsigned long line, const char* text, int category) {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  char buf[8192];
  if (!g_open) {
    snprintf(buf, sizeof(buf), "\tModule '%s':\tLine:%lu:\t%s", source ? source : "", line, text ? text : "");
    report_closed(buf, category);
    return;
  }
  // Once the handler is open, log files are the condition for any output here: with only the
  // console or debugger chosen the text is dropped. With them on, the other chosen outputs receive
  // it too.
  if (!(g_flags & ERR_LOGFILES)) return;
  if (g_flags & ERR_TIMESTAMP)
    snprintf(buf, sizeof(buf), "Time:%8lu\tModule '%s':\tLine:%lu:\t%s", (unsigned long)os_TimeMs(),
             source ? source : "", line, text ? text : "");
  else
    snprintf(buf, sizeof(buf), "\tModule '%s':\tLine:%lu:\t%s", source ? source : "", line,
             text ? text : "");
  err_WriteLog(buf, g_flags, category);
}
