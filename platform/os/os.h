// Operating-system services of the engine: process, settings (profile) files,
// paths, directories, clocks, threads, locks, the periodic timer, shared
// libraries and the crash hook. Nothing above the platform layer includes an
// OS header; everything it needs of the OS goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------- process

// Records the program's path and command line; call first thing in main().
void os_Init(int argc, char** argv);
// Full path of the running program ("/.../game_d3d8").
const char* os_ProgramPath();
// Folder of the running program, with a final '/'.
const char* os_ProgramDir();
// The command line without the program name, arguments joined by one blank.
const char* os_CommandLine();

// Single-instance lock: a lock file in the temporary folder, named after
// name, held with flock() for the life of the process.
// Returns 1 when this process holds the lock, 0 when another process does.
int os_AcquireInstanceLock(const char* name);
void os_ReleaseInstanceLock();

// Debugger output: text to standard error as it stands.
void os_DebugOutput(const char* text);

// Modal message box. The platform window registers the real one; until then
// (and headless) the text goes to standard error and the default answer is
// returned. Results follow the usual box ids: 1 OK, 2 cancel, 6 yes, 7 no.
enum { OS_MB_OK = 0, OS_MB_OKCANCEL = 1, OS_MB_YESNO = 4, OS_MB_ICONWARNING = 0x30, OS_MB_SYSTEMMODAL = 0x1000 };
enum { OS_IDOK = 1, OS_IDCANCEL = 2, OS_IDYES = 6, OS_IDNO = 7 };
typedef int (*os_MessageBoxFn)(const char* text, const char* title, int flags);
int os_MessageBox(const char* text, const char* title, int flags);
void os_SetMessageBoxHandler(os_MessageBoxFn fn);  // null restores the default

// --------------------------------------------------- settings (profile) files
// Windows profile semantics: a missing file, section or key yields the
// default; section and key names match without regard to case; a write
// creates the file, section or key as needed and keeps every other line.
// The file name goes through the path resolver.

// Copies the value (or the default) into out, bounded and terminated, and
// returns the number of characters stored. Surrounding blanks of the value are
// dropped, and one pair of enclosing double quotes is removed.
uint32_t os_GetProfileString(const char* section, const char* key, const char* def,
                             char* out, uint32_t size, const char* file);
// The value read as a decimal integer (leading digits, optional sign);
// the default when the key is missing or does not start with a number.
int os_GetProfileInt(const char* section, const char* key, int def, const char* file);
// Writes key=value into section. A null value deletes the key, a null key
// deletes the whole section. Returns 1 on success, 0 when the file cannot be written.
int os_WriteProfileString(const char* section, const char* key, const char* value,
                          const char* file);

// ------------------------------------------------------------------- paths
// The data tree was made on a case-insensitive file system with backslashes.
// os_ResolvePath turns '\' into '/' and matches every component without
// regard to case against what is on disk (results are cached).
// It returns 1 when the whole path exists; out then holds the real path.
// Otherwise it returns 0 and out holds the longest existing prefix resolved
// and the rest as given (with '/'), which is the right name to create.
int os_ResolvePath(const char* path, char* out, size_t size);
// Forgets cached lookups (call after files were created or removed outside
// the os_ functions).
void os_ResolveCacheClear();
// fopen through the resolver.
FILE* os_fopen(const char* path, const char* mode);
int os_FileExists(const char* path);   // a regular file
int os_IsDirectory(const char* path);
int64_t os_FileSize(const char* path); // -1 when missing
int os_RemoveFile(const char* path);   // 1 removed
int os_RenameFile(const char* from, const char* to);  // 1 renamed (replaces to)

// ------------------------------------------------------------- directories

struct os_DirItem {
  char name[256];     // name as on disk
  int is_dir;
  int64_t mtime;      // last write, seconds since 1970 (UTC)
  int64_t size;
};
// Called once per matching item; return 0 to stop the listing.
typedef int (*os_DirCallback)(const os_DirItem* item, void* user);
// Lists the folder dir ("." and ".." excluded) whose names match pattern
// ('*' any run, '?' one character, compared without regard to case; null or
// "*" matches all). Items come in alphabetical order, letters compared
// without regard to case ("x" before "X.BIN2"; names equal but for case in
// byte order), the order the data tree's override rules were written for.
// Returns the number of items reported, or -1 when the folder cannot be read.
int os_ListDir(const char* dir, const char* pattern, os_DirCallback cb, void* user);
// Wildcard match as used by os_ListDir.
int os_MatchPattern(const char* pattern, const char* name);
// Creates one folder; 1 when it exists afterwards.
int os_MakeDir(const char* path);
// Creates every missing folder of path (the whole path is a folder);
// 1 when it exists afterwards.
int os_MakeDirs(const char* path);

// -------------------------------------------------------------------- time

// Milliseconds since an arbitrary start, wrapping at 2^32 (timeGetTime).
uint32_t os_TimeMs();
// High-resolution monotonic counter and its frequency per second.
uint64_t os_PerfCounter();
uint64_t os_PerfFrequency();
void os_Sleep(uint32_t ms);

struct os_LocalTime {
  int year, month, day;       // month 1..12, day 1..31
  int weekday;                // 0 Sunday .. 6 Saturday
  int hour, minute, second;
};
void os_GetLocalTime(os_LocalTime* out);
// Local time of a moment given as seconds since 1970 (UTC).
void os_ToLocalTime(int64_t t, os_LocalTime* out);

// ----------------------------------------------------------------- threads

struct os_Thread;
typedef void (*os_ThreadFn)(void* user);
os_Thread* os_ThreadStart(os_ThreadFn fn, void* user);  // null on failure
void os_ThreadJoin(os_Thread* t);                        // waits and frees

// Re-entrant lock (the critical section of the music player).
struct os_Lock;
os_Lock* os_LockCreate();
void os_LockDestroy(os_Lock* l);
void os_LockEnter(os_Lock* l);
void os_LockLeave(os_Lock* l);

// ------------------------------------------------------------------- timer
// A periodic (or one-shot) timer that calls fn on a thread of its own.
// The smallest period the timer supports, in ms.
uint32_t os_TimerMinPeriod();
// Returns a timer id (> 0) or 0 when the timer cannot be started.
uint32_t os_TimerStart(uint32_t period_ms, os_ThreadFn fn, void* user, int one_shot);
// Stops the timer and waits until its thread has left fn. 1 when id was running.
int os_TimerStop(uint32_t id);

// ---------------------------------------------------------- shared libraries
// A name such as "Server\Server.dll" is resolved beside the program with the
// platform's suffix ("Server/libServer.so" or "Server/Server.so").
void* os_LoadLibrary(const char* name);
void* os_GetProcAddress(void* lib, const char* symbol);
void os_FreeLibrary(void* lib);
// Last loader error text ("" when none).
const char* os_LibraryError();

// -------------------------------------------------------------- crash hook

// What the fatal-signal handler knows about the fault.
enum os_CrashKind {
  OS_CRASH_OTHER = 0,
  OS_CRASH_BREAKPOINT,
  OS_CRASH_SINGLE_STEP,
  OS_CRASH_ACCESS_VIOLATION,
  OS_CRASH_IN_PAGE_ERROR,
  OS_CRASH_ILLEGAL_INSTRUCTION,
  OS_CRASH_PRIV_INSTRUCTION,
  OS_CRASH_FLT_DIVIDE_BY_ZERO,
  OS_CRASH_FLT_INEXACT_RESULT,
  OS_CRASH_FLT_INVALID_OPERATION,
  OS_CRASH_FLT_OVERFLOW,
  OS_CRASH_FLT_UNDERFLOW,
  OS_CRASH_FLT_STACK_CHECK,
  OS_CRASH_INT_DIVIDE_BY_ZERO,
  OS_CRASH_INT_OVERFLOW,
  OS_CRASH_STACK_OVERFLOW,
};
struct os_CrashInfo {
  int signo;
  int kind;               // os_CrashKind
  int is_write;           // access violations: 1 write, 0 read
  uintptr_t fault_addr;   // the address that could not be accessed
  uintptr_t pc;           // the faulting instruction
  uintptr_t sp;           // the stack pointer at the fault
  uintptr_t stack_top;    // highest address of the faulting thread's stack (0 unknown)
};
// The hook runs inside the signal handler on an alternate stack, once: it is
// removed before it is called. After it returns the signal's default action
// ends the process.
typedef void (*os_CrashHook)(const os_CrashInfo* info);
void os_InstallCrashHook(os_CrashHook hook);
void os_RemoveCrashHook();
// Copies len bytes from addr into out when all of them are readable memory
// of this process; 1 on success. Safe on wild addresses.
int os_SafeRead(uintptr_t addr, void* out, size_t len);
// Whether addr lies in an executable mapping of this process.
int os_IsExecutableAddress(uintptr_t addr);
// Name of the function containing addr from the program's own symbols,
// with its start address and the file it comes from. 1 when found.
int os_SymbolForAddress(uintptr_t addr, char* name, size_t name_size, uintptr_t* start,
                        char* module, size_t module_size);
