// Process, files, directories, time, threads, locks and shared libraries.
#include "os.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------- process

static char s_program_path[PATH_MAX];
// Ends in a slash, so a file name can be appended directly, as os_LoadLibrary does.
static char s_program_dir[PATH_MAX];
static std::string s_command_line;

void os_Init(int argc, char** argv) {
  // readlink() writes no terminator, so one byte is held back and the zero is stored at n below.
  ssize_t n = readlink("/proc/self/exe", s_program_path, sizeof(s_program_path) - 1);
  if (n <= 0) {
    const char* a0 = (argc > 0 && argv && argv[0]) ? argv[0] : "";
    // Without /proc the path comes from argv[0]; if realpath() cannot resolve that, the raw text
    // is kept.
    if (!realpath(a0, s_program_path)) snprintf(s_program_path, sizeof(s_program_path), "%s", a0);
  } else {
    s_program_path[n] = 0;
  }
  snprintf(s_program_dir, sizeof(s_program_dir), "%s", s_program_path);
  char* slash = strrchr(s_program_dir, '/');
  // Cuts after the last slash: /opt/game/run gives /opt/game/, and a path without a slash gives ./
  // instead.
  if (slash) slash[1] = 0; else snprintf(s_program_dir, sizeof(s_program_dir), "./");
  s_command_line.clear();
  // Arguments are joined with single spaces and no quotes, so "a b" followed by "c" reads a b c
  // and the boundaries are lost.
  for (int i = 1; i < argc; i++) {
    if (i > 1) s_command_line += ' ';
    s_command_line += argv[i];
  }
}

const char* os_ProgramPath() {
  // A call before os_Init still gets a path this way. The command line stays empty until os_Init
  // runs with the real arguments.
  if (!s_program_path[0]) os_Init(0, nullptr);
  return s_program_path;
}
const char* os_ProgramDir() {
  if (!s_program_dir[0]) os_Init(0, nullptr);
  return s_program_dir;
}
// The pointer holds only until the next os_Init, which rebuilds the string.
const char* os_CommandLine() { return s_command_line.c_str(); }

static int s_lock_fd = -1;

// A process holds one lock at a time: while it does, further calls return 1 whatever name they
// pass.
int os_AcquireInstanceLock(const char* name) {
  if (s_lock_fd >= 0) return 1;
  const char* tmp = getenv("TMPDIR");
  if (!tmp || !*tmp) tmp = "/tmp";
  std::string file = std::string(tmp) + "/";
  // Replacing other characters also keeps the file inside the temporary directory: "a/b c" becomes
  // a_b_c.lock.
  for (const char* p = name ? name : "instance"; *p; p++)
    file += (isalnum((unsigned char)*p) || *p == '_' || *p == '-') ? *p : '_';
  file += ".lock";
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and holding the lock
  // on.
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 1;  // no lock possible: do not refuse to run
  // The kernel drops the lock when its descriptor is closed, even by a crash, so a leftover file
  // does not block the next start.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return 0;
  }
  s_lock_fd = fd;
  return 1;
}

void os_ReleaseInstanceLock() {
  if (s_lock_fd >= 0) {
    flock(s_lock_fd, LOCK_UN);
    close(s_lock_fd);
    s_lock_fd = -1;
  }
}

void os_DebugOutput(const char* text) {
  if (text) fputs(text, stderr);
}

static os_MessageBoxFn s_message_box;

static int default_message_box(const char* text, const char* title, int flags) {
  fprintf(stderr, "[%s] %s\n", title ? title : "", text ? text : "");
  // The low four bits select the button set. Nobody is asked here: a yes/no box answers yes and
  // the others answer OK.
  switch (flags & 0xF) {
    case OS_MB_YESNO: return OS_IDYES;
    default: return OS_IDOK;
  }
}

int os_MessageBox(const char* text, const char* title, int flags) {
  return (s_message_box ? s_message_box : default_message_box)(text, title, flags);
}
// Passing null brings the stderr version back.
void os_SetMessageBoxHandler(os_MessageBoxFn fn) { s_message_box = fn; }

// ------------------------------------------------------------------- files

FILE* os_fopen(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  char real[PATH_MAX];
  // The result is not checked because a file about to be created need not exist yet; fopen()
  // decides.
  os_ResolvePath(path, real, sizeof(real));
  FILE* f = fopen(real, mode);
  // These modes can add a name to a directory, so cached path lookups are dropped; a plain read
  // keeps them.
  if (f && strpbrk(mode, "wa+")) os_ResolveCacheClear();
  return f;
}

int os_FileExists(const char* path) {
  char real[PATH_MAX];
  if (!path || !os_ResolvePath(path, real, sizeof(real))) return 0;
  struct stat st;
  // stat() follows symbolic links, and a directory or device does not count as a file.
  return stat(real, &st) == 0 && S_ISREG(st.st_mode);
}

int os_IsDirectory(const char* path) {
  char real[PATH_MAX];
  if (!path || !os_ResolvePath(path, real, sizeof(real))) return 0;
  struct stat st;
  return stat(real, &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t os_FileSize(const char* path) {
  char real[PATH_MAX];
  if (!path || !os_ResolvePath(path, real, sizeof(real))) return -1;
  struct stat st;
  if (stat(real, &st) != 0) return -1;
  // Directories yield a size too, so a result of 0 or more does not prove a regular file.
  return st.st_size;
}

int os_RemoveFile(const char* path) {
  char real[PATH_MAX];
  if (!path || !os_ResolvePath(path, real, sizeof(real))) return 0;
  int ok = unlink(real) == 0;
  os_ResolveCacheClear();
  return ok;
}

int os_RenameFile(const char* from, const char* to) {
  char rf[PATH_MAX], rt[PATH_MAX];
  if (!from || !to || !os_ResolvePath(from, rf, sizeof(rf))) return 0;
  // The target need not exist, so this result is not checked. rename() replaces an existing file,
  // and fails across file systems.
  os_ResolvePath(to, rt, sizeof(rt));
  int ok = rename(rf, rt) == 0;
  os_ResolveCacheClear();
  return ok;
}

// ------------------------------------------------------------- directories

int os_MatchPattern(const char* pattern, const char* name) {
  if (!pattern || !*pattern) return 1;
  // Iterative wildcard match with backtracking on the last '*'.
  const char* p = pattern;
  const char* n = name;
  const char* star = nullptr;
  const char* resume = nullptr;
  // Each '*' first matches nothing and is remembered. With "*b" on "abab" the first b uses up the
  // pattern too early, so the star takes more characters until the last b fits. Note that "*.*"
  // does not match a name without a dot.
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || tolower((unsigned char)*p) == tolower((unsigned char)*n)) {
      p++;
      n++;
    } else if (star) {
      // Lets the last star swallow one more character and retries the pattern behind it. Earlier
      // stars need no retry, since their parts already matched as early as possible.
      p = star + 1;
      n = ++resume;
    } else {
      return 0;
    }
  }
  while (*p == '*') p++;
  // Pattern left over after the stars means the name was too short, as with "a?" on "a".
  return *p == 0;
}

// Alphabetical: ASCII letters compared as upper case, other bytes as they are.
static int alpha_cmp(const char* a, const char* b) {
  for (;; a++, b++) {
    unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
    // Folding to upper case puts '_' (95) after the letters (65 to 90); folding to lower case
    // would put it before them.
    if (ca >= 'a' && ca <= 'z') ca = (unsigned char)(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = (unsigned char)(cb - 32);
    // Equal zeros end both names with 0. If one name ends first, its zero is smaller, so "ab"
    // sorts before "abc".
    if (ca != cb || !ca) return (int)ca - (int)cb;
  }
}

// Reads and sorts the whole directory before the first callback, so a callback may add or remove
// files without disturbing the listing. The item pointer must not be kept after the listing
// returns.
int os_ListDir(const char* dir, const char* pattern, os_DirCallback cb, void* user) {
  if (!dir) return -1;
  char real[PATH_MAX];
  if (!os_ResolvePath(*dir ? dir : ".", real, sizeof(real))) return -1;
  DIR* d = opendir(real);
  if (!d) return -1;
  std::vector<os_DirItem> items;
  std::string base = real;
  if (base.empty() || base.back() != '/') base += '/';
  while (struct dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    if (pattern && strcmp(pattern, "*") && !os_MatchPattern(pattern, e->d_name)) continue;
    // A name that does not fit is left out, since a shortened one would not open.
    if (strlen(e->d_name) >= sizeof(os_DirItem::name)) continue;
    struct stat st;
    // A link whose target is gone fails here and is skipped.
    if (stat((base + e->d_name).c_str(), &st) != 0) continue;
    os_DirItem it{};
    snprintf(it.name, sizeof(it.name), "%s", e->d_name);
    it.is_dir = S_ISDIR(st.st_mode);
    it.mtime = st.st_mtime;
    it.size = st.st_size;
    items.push_back(it);
  }
  closedir(d);
  // readdir() gives no fixed order. Names that differ only in case, such as Data and data, fall
  // back to strcmp, which keeps the order repeatable.
  std::sort(items.begin(), items.end(), [](const os_DirItem& a, const os_DirItem& b) {
    int c = alpha_cmp(a.name, b.name);
    return c ? c < 0 : strcmp(a.name, b.name) < 0;
  });
  int count = 0;
  for (const os_DirItem& it : items) {
    // Counted before the callback, so the item that stops the listing is included. A null callback
    // just counts.
    count++;
    if (cb && !cb(&it, user)) break;
  }
  return count;
}

int os_MakeDir(const char* path) {
  if (!path || !*path) return 0;
  char real[PATH_MAX];
  // An existing path succeeds only if it is a directory.
  if (os_ResolvePath(path, real, sizeof(real))) {
    struct stat st;
    return stat(real, &st) == 0 && S_ISDIR(st.st_mode);
  }
  // Creates the last component only. EEXIST covers a directory made by someone else since the
  // check above.
  int ok = mkdir(real, 0755) == 0 || errno == EEXIST;
  os_ResolveCacheClear();
  return ok;
}

int os_MakeDirs(const char* path) {
  if (!path || !*path) return 0;
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Walks the prefixes from the top, since a parent must exist first: "a/b" makes a, then a/b.
  // Starting at 1 keeps a leading slash from giving an empty prefix.
  for (size_t i = 1; i <= p.size(); i++) {
    if (i == p.size() || p[i] == '/') {
      std::string prefix = p.substr(0, i);
      if (!os_IsDirectory(prefix.c_str()) && !os_MakeDir(prefix.c_str())) return 0;
    }
  }
  return 1;
}

// -------------------------------------------------------------------- time

uint32_t os_TimeMs() {
  using namespace std::chrono;
  // Wraps to 0 after 2^32 ms, about 49.7 days. Subtract as uint32_t: from 4294967290 to 5 gives
  // 11.
  return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint64_t os_PerfCounter() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}
// Must match the nanoseconds os_PerfCounter returns.
uint64_t os_PerfFrequency() { return 1000000000ull; }

void os_Sleep(uint32_t ms) {
  struct timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  // A signal ends nanosleep() early and leaves the remaining time in ts, so the loop sleeps only
  // the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void os_ToLocalTime(int64_t t, os_LocalTime* out) {
  if (!out) return;
  time_t tt = (time_t)t;
  struct tm tm;
  localtime_r(&tt, &tm);
  // struct tm counts years from 1900 and months from 0; weekday stays 0 for Sunday.
  out->year = tm.tm_year + 1900;
  out->month = tm.tm_mon + 1;
  out->day = tm.tm_mday;
  out->weekday = tm.tm_wday;
  out->hour = tm.tm_hour;
  out->minute = tm.tm_min;
  out->second = tm.tm_sec;
}

void os_GetLocalTime(os_LocalTime* out) { os_ToLocalTime((int64_t)time(nullptr), out); }

// ----------------------------------------------------------------- threads

struct os_Thread {
  std::thread t;
};

os_Thread* os_ThreadStart(os_ThreadFn fn, void* user) {
  if (!fn) return nullptr;
  try {
    os_Thread* t = new os_Thread;
    t->t = std::thread(fn, user);
    return t;
  } catch (...) {
    return nullptr;
  }
}

void os_ThreadJoin(os_Thread* t) {
  if (!t) return;
  // Destroying a std::thread that is still joinable ends the program, so the join comes before the
  // delete. The handle is gone afterwards and must not be used again.
  if (t->t.joinable()) t->t.join();
  delete t;
}

struct os_Lock {
  // Recursive, so a thread may enter a lock it already holds; it must leave as many times as it
  // entered.
  std::recursive_mutex m;
};
os_Lock* os_LockCreate() { return new os_Lock; }
void os_LockDestroy(os_Lock* l) { delete l; }
void os_LockEnter(os_Lock* l) { if (l) l->m.lock(); }
void os_LockLeave(os_Lock* l) { if (l) l->m.unlock(); }

// ---------------------------------------------------------- shared libraries

static char s_lib_error[512];

void* os_LoadLibrary(const char* name) {
  s_lib_error[0] = 0;
  if (!name || !*name) {
    snprintf(s_lib_error, sizeof(s_lib_error), "no library name");
    return nullptr;
  }
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  std::string dir, file = n;
  size_t slash = n.rfind('/');
  if (slash != std::string::npos) {
    dir = n.substr(0, slash + 1);
    file = n.substr(slash + 1);
  }
  std::string stem = file;
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem = stem.substr(0, dot);
  std::string base = (n[0] == '/') ? dir : std::string(os_ProgramDir()) + dir;
  // For "plugins\Foo.dll" this tries plugins/libFoo.so, plugins/Foo.so and plugins/Foo.dll, under
  // the program's directory and not the working one.
  const std::string candidates[] = {base + "lib" + stem + ".so", base + stem + ".so", base + file};
  for (const std::string& c : candidates) {
    char real[PATH_MAX];
    if (!os_ResolvePath(c.c_str(), real, sizeof(real))) continue;
    // RTLD_NOW makes a missing symbol fail the load here instead of at a later call.
    if (void* h = dlopen(real, RTLD_NOW | RTLD_LOCAL)) return h;
    // A later candidate's error overwrites this one, so the last failure is reported.
    snprintf(s_lib_error, sizeof(s_lib_error), "%s", dlerror());
  }
  if (!s_lib_error[0]) snprintf(s_lib_error, sizeof(s_lib_error), "%s: not found", name);
  return nullptr;
}

void* os_GetProcAddress(void* lib, const char* symbol) {
  if (!lib || !symbol) return nullptr;
  return dlsym(lib, symbol);
}

void os_FreeLibrary(void* lib) {
  if (lib) dlclose(lib);
}

const char* os_LibraryError() { return s_lib_error; }
