// Error handler: every module reports its errors as a text through
// err_Message; the flags given to err_Open choose where such texts go.
#pragma once

#include <cstdio>

// Output flags of err_Open.
enum {
  ERR_LOGFILES = 1,     // write the log files (and shorten them at open)
  ERR_MESSAGEBOX = 2,   // a system-modal message box per err_Message
  ERR_DEBUGGER = 4,     // debugger output
  ERR_CONSOLE = 8,      // console output
  ERR_CRASH_ALL = 16,   // the crash report also lists unconfirmed stack entries
  ERR_TIMESTAMP = 32,   // time stamp in err_Log lines
};

// Log categories, one bit each; every category has its file in the log folder.
enum {
  ERR_CAT_ERROR = 1, ERR_CAT_AI = 2, ERR_CAT_SIM = 4, ERR_CAT_DBG = 8,
  ERR_CAT_SCRIPT = 16, ERR_CAT_CUTSCENE = 32, ERR_CAT_MEISTER = 64, ERR_CAT_D3 = 128,
  ERR_CAT_STATS = 256, ERR_CAT_MSX = 512, ERR_CAT_TRACKER = 1024, ERR_CAT_MEISTER2 = 2048,
};
enum { ERR_CATEGORY_COUNT = 12 };

typedef void (*err_ShutdownFn)();
// Called by the crash report with the open report file, which it may append
// to; called with null when no report could be written.
typedef void (*err_CrashFn)(FILE* report);

// The folder of the log files; the program's folder unless set before err_Open.
void err_SetDirectory(const char* dir);
const char* err_GetDirectory();
// File name of a category ("_error.log" for anything that is not one bit).
const char* err_CategoryFile(int category);

// Opens the handler: stores the routines and flags, installs the crash
// hook, writes the banner (built from title and the local date and time) to
// every category. Returns 1.
int err_Open(err_ShutdownFn shutdown, err_CrashFn crash, const char* title, int flags);
void err_Close();
int err_IsOpen();
int err_GetFlags();
err_CrashFn err_GetCrashCallback();

// Reports a text; by convention it begins with the function's name and "(): ".
// Returns the message box result with flag 2, else 0. While the handler is
// closed (before err_Open, after err_Close) the text goes to standard error
// at once and is written to the logs that the next err_Open selects; the
// same holds for err_Log.
int err_Message(const char* text);
// printf-style convenience: formats into the shared line buffer and reports.
// Never pass outside text as the format; pass it as a "%s" argument.
int err_Messagef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The text of the last err_Message (the shared line buffer).
const char* err_LastMessage();
// How many texts err_Message has reported so far (a caller of a function
// without a result tells by it whether that function reported a failure).
unsigned err_MessageCount();
// A positioned line to a category (network errors with their source position).
void err_Log(const char* source, unsigned long line, const char* text, int category);
// One text to the outputs that flags select.
void err_WriteLog(const char* text, int flags, int category);

// Writes the crash report for a fault (normally called by the crash hook).
struct os_CrashInfo;
void err_WriteCrashReport(const os_CrashInfo* info);
