// The script language: loading and preprocessing ".esc" sources, tokens,
// symbols and types, the interpreter that steps every running script once
// per frame, the table of 128 scripts, the table of native commands, the
// handles that scripts hold, and the runner of scene events.
#pragma once

#include <cstdint>
#include <initializer_list>

enum {
  EVT_SCRIPTS = 128, EVT_COMMANDS = 256, EVT_FRAMES = 16, EVT_LOCALS = 8, EVT_LEVELS = 8,
  EVT_INCLUDES = 8, EVT_NAME = 32, EVT_STRING = 96, EVT_STACK = 1024, EVT_MAX_GLOBALS = 128,
  EVT_MAX_FUNCTIONS = 64, EVT_MAX_PARAMS = 8, EVT_MAX_ARGS = 7, EVT_LINES = 2048,
  EVT_SOURCE_MAX = 64000, EVT_REGISTER = 256, EVT_ERRORS = 32, EVT_VARREC = 48,
};

// Type codes.
enum { EVT_INT = 1, EVT_BYTE = 2, EVT_VOID = 5, EVT_STR = 6, EVT_FLOAT = 7 };

struct evt_Var {
  uint32_t Type;          // low 4 bits: the type code
  char Name[EVT_NAME];
  uint32_t Count;
  int32_t IsLocal;
  void* Data;             // element storage (imported: the native int)
};

struct evt_Func {
  char Name[EVT_NAME];
  const char* Body;       // the first "{" behind the parameter list
  uint8_t ParamCount;
  int32_t ParamTypes[EVT_MAX_PARAMS];
  char ParamNames[EVT_MAX_PARAMS][EVT_NAME];
  struct evt_t* Owner;    // the script whose source holds the body
  int32_t ParamIds[EVT_MAX_PARAMS];  // the parameter names as interned ids
  uint32_t EntryGen;      // the Gen of a frame that has just entered this function
};

struct evt_Block {
  const char* Start;      // the "while", "if" or "else" keyword
  int32_t Condition;
  int32_t Kind;           // 1 while, 2 if
  uint8_t NoBraces;
};

struct evt_Frame {
  evt_Func* Function;     // null = free
  const char* ReturnPos;
  int32_t Level;
  int32_t SavedStackTop;  // offset into the stack
  evt_Var* Locals[EVT_LOCALS];
  evt_Block Blocks[EVT_LEVELS];
  int32_t LocalIds[EVT_LOCALS];  // the locals' names as interned ids (-1: compare by text)
  evt_Var LocalRecords[EVT_LOCALS];
  // Numbers the state of the locals: two frames with the same Gen hold
  // locals of the same names in the same slots (a frame that has just
  // entered a function has that function's EntryGen; every other change
  // takes a number never used before).
  uint32_t Gen;
};

// A native command: called with one pointer per parameter (int32_t*,
// float*, or char** to a 96-byte copy of the text).
typedef int32_t (*evt_Handler)(void* const* args);

struct evt_CommandEntry {
  char Name[EVT_NAME];
  int32_t ParamCount;
  int32_t ParamTypes[8];
  evt_Handler Handler;    // null = free entry
  int32_t ReturnType;     // 1 int, 5 void, 7 float (the result's bit pattern)
};

struct evt_t {
  char Name[256];
  int32_t Id;
  int32_t Location;
  evt_Var* Vars;
  evt_Func* Functions;
  int32_t FunctionCount;
  int32_t VarCount;
  const char* Pos;
  char* SourceCode;
  int32_t SourceSize;
  uint32_t Flags;         // bit 0 running, bit 1 exit entered
  evt_Frame Frames[EVT_FRAMES];
  evt_Frame* CurFrame;
  int32_t LineCount;
  int32_t* LineTable;
  uint8_t* StackBase;
  int32_t StackTop;       // offset of the first free byte
  evt_t* Includes[EVT_INCLUDES];
  evt_CommandEntry* PendingCommand;
  evt_Handler WaitMarker;
  uint32_t PendingArgs[8];
  char* PendingStrings[8];
  int32_t StepMode;       // 0 normal, 1 single step, 2 multi step
  uint32_t SleepStart;
  int32_t UniverseBound;
  int32_t Universe;
  void* Figure;
  int32_t Handle;         // the handle scripts hold for this record
  int32_t Busy;           // statements of this script being executed (nested)
  struct evt_Lexed* Lexed;  // the source scanned once into tokens at load
};

// EVT_STOP_PENDING: stopped while one of its statements was still being
// executed; the stop is carried out when that statement returns.
enum { EVT_RUNNING = 1, EVT_EXITING = 2, EVT_STOP_PENDING = 4 };

struct evt_ErrorLine {
  int32_t Line;
  char Text[128];
};

// Tables and state.
extern evt_t* evt_Scripts;
extern evt_CommandEntry* evt_Commands;
extern char evt_ScriptPath[256];
extern int32_t evt_CurLocation;
extern int32_t evt_LastEventScript;
extern evt_t* evt_CurScript;
extern evt_CommandEntry* evt_ResumedCommand;
extern evt_ErrorLine* evt_ErrorRing;
extern int evt_ErrorIndex;
extern char evt_StringRegister[EVT_REGISTER];

// Figures: whether a bound figure stands in the place, and the notice that
// its script is done; installed by the figure module (null: no check).
extern int (*evt_FigureInPlace)(void* figure, int32_t location);
extern void (*evt_FigureScriptDone)(void* figure);

int evt_Open();
void evt_Close();
// One step of every active script.
void evt_Update();
// evt_Update for rounds run without frames: a script asleep wakes at once,
// as a figure's walk ends at its goal there (nobody waits out the pause).
void evt_UpdateHeadless();
// Installs the scene-event runner as the resolver of scene events.
void evt_InstallObjectHook();

// Loading
evt_t* evt_LoadScript(const char* path);
evt_t* evt_LoadScriptFile(const char* name);
evt_t* evt_GetScript(int32_t id);
evt_t* evt_GetScriptByName(const char* name);
evt_Var* evt_ImportVariable(const char* name, int32_t* value, int type);
void evt_ReportError(evt_t* script, const char* pos, const char* text);
int evt_FreeScript(evt_t* script);
int evt_CountScripts();
int evt_ScriptSize(const evt_t* script);
void evt_ResetLocation();

// Running
// A start argument: an int, or a text for a string parameter.
struct evt_Arg {
  int32_t i = 0;
  const char* s = nullptr;
  evt_Arg(int32_t v) : i(v) {}
  evt_Arg(const char* t) : s(t) {}
};
int evt_PrepareScript(evt_t* script);
int evt_StartScript(evt_t* script);
int evt_RunScript(evt_t* script, int count, const evt_Arg* args);
inline int evt_RunScript(evt_t* script, std::initializer_list<evt_Arg> args) {
  return evt_RunScript(script, (int)args.size(), args.begin());
}
int evt_RunScriptArgs(evt_t* script, const char* text);
int evt_StopScript(evt_t* script);
void evt_StepScript(evt_t* script);
void evt_FreeScripts();

// Native commands
int evt_ImportCommand(const char* name, evt_Handler handler, int return_type, int count, ...);
evt_CommandEntry* evt_FindCommand(const char* name);

// Scene events
int evt_RunEventScript(void* object, int event, const char* name, int zero);
typedef int (*evt_EventRunner)(void* target, int id, const char* text, int zero);
evt_EventRunner evt_GetEventScriptRunner(void* target, int id, const char* text);

// Handles that scripts hold: checked entries of typed tables, never
// addresses. 0 is never a handle.
enum { EVT_H_SCRIPT = 1, EVT_H_USERFN = 2, EVT_H_USERFN2 = 3, EVT_H_OBJECT = 4, EVT_H_FIGURE = 5,
       EVT_H_SOUND = 6, EVT_H_EMITTER = 7, EVT_H_BANK = 8, EVT_H_RAIN = 9 };
int32_t evt_NewHandle(int kind, void* pointer);
void* evt_HandlePointer(int kind, int32_t handle);
void evt_FreeHandle(int32_t handle);
// The handle already given for a pointer of that kind, 0 when none.
int32_t evt_FindHandle(int kind, const void* pointer);
// The callbacks that the game hands to scripts as start arguments; the
// value is what "CallUserFunction" and "CallUserFunctionExtended" take.
typedef void (*evt_UserFunction)(int32_t a);
typedef void (*evt_UserFunction2)(int32_t a, int32_t b);
int32_t evt_RegisterUserFunction(evt_UserFunction fn);
int32_t evt_RegisterUserFunction2(evt_UserFunction2 fn);
// The handle of a script record (0 for null).
int32_t evt_ScriptHandle(const evt_t* script);
