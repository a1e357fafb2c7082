// The core script commands: output stubs, random numbers and time,
// starting, finding and stopping scripts, sleeping, and calling back the
// functions that the game registered for a script.
#include <cstring>

#include "ecmd.h"
#include "evt.h"
#include "tb.h"

namespace {

// Arguments arrive as an array of pointers to the values. The type read from a position must be
// the one registered for it in ecmd_ImportBase.
int32_t I(void* const* a, int i) { return *static_cast<int32_t*>(a[i]); }
const char* S(void* const* a, int i) { return *static_cast<char**>(a[i]); }

int32_t Dummy(void* const*) { return 1; }

// A script mostly runs in this machine's frames, at no fixed place of the
// command order: there its draws come from the machine's own generator, so
// the shared one stays where every machine has it. A script a command runs
// runs alike on every machine and draws the shared one.
int32_t Rnd(void* const* a) {
  int32_t n = I(a, 0);
  // Zero is answered before the draw, since a remainder by zero is undefined; no random number is
  // used up then. With n = 6 a draw of 20 gives 2.
  if (n == 0) return 0;
  return RandomNextWhereShared() % n;
}

// Unsigned arithmetic lets the product wrap instead of overflowing a signed int; 14 per tick is
// the factor that Sleep divides by.
int32_t GetTime(void* const*) { return (int32_t)((uint32_t)tb_Ticks * 14u); }

// Gives the new script the caller's place; 0 when loading failed.
evt_t* Load(const char* name) {
  evt_t* caller = evt_CurScript;
  evt_t* s = evt_LoadScriptFile(name);
  if (!s) return nullptr;
  // The place is copied before the callers start the script, so its first command already sees it.
  if (caller) {
    s->Location = caller->Location;
    s->UniverseBound = caller->UniverseBound;
    s->Universe = caller->Universe;
  }
  return s;
}

int32_t RunScript(void* const* a) {
  evt_t* s = Load(S(a, 0));
  if (!s) return 0;
  // Read before the start, so the result does not depend on what the run does to the record.
  int32_t h = s->Handle;
  evt_StartScript(s);
  return h;
}

int32_t RunScriptInt(void* const* a) {
  evt_t* s = Load(S(a, 0));
  if (!s) return 0;
  int32_t h = s->Handle;
  evt_RunScript(s, {I(a, 1)});
  return h;
}

int32_t RunScriptInt2(void* const* a) {
  evt_t* s = Load(S(a, 0));
  if (!s) return 0;
  int32_t h = s->Handle;
  evt_RunScript(s, {I(a, 1), I(a, 2)});
  return h;
}

int32_t RunScriptString(void* const* a) {
  evt_t* s = Load(S(a, 0));
  if (!s) return 0;
  int32_t h = s->Handle;
  evt_RunScript(s, {S(a, 1)});
  return h;
}

int32_t StopScript(void* const* a) {
  int32_t h = I(a, 0);
  // Handle 0, which the RunScript commands return when loading failed, is accepted silently;
  // another handle without a script is reported.
  if (!h) return 1;
  evt_t* s = static_cast<evt_t*>(evt_HandlePointer(EVT_H_SCRIPT, h));
  if (!s) {
    evt_ReportError(nullptr, nullptr, "StopScript(): Invalid script handle");
    return 1;
  }
  evt_StopScript(s);
  return 1;
}

int32_t Sleep(void* const* a) {
  evt_t* s = evt_CurScript;
  if (!s) return 1;
  int32_t ms = I(a, 0);
  bool resumed = evt_ResumedCommand && evt_ResumedCommand->Handler == Sleep;
  // The first call waits whatever the length, so even Sleep(0) lasts until the command is resumed
  // once.
  if (!resumed) {
    s->SleepStart = (uint32_t)tb_Ticks;
    s->WaitMarker = Sleep;
    return 1;
  }
  // -1 renews the marker at each resumed call, so this sleep has no end of its own.
  if (ms == -1) {
    s->WaitMarker = Sleep;
    return 1;
  }
  // Whole ticks, rounded down: 100 becomes 7, 13 becomes 0. The unsigned difference below survives
  // a wrap of the counter: start 0xFFFFFFFE and now 3 give 5.
  uint32_t ticks = ms > 0 ? (uint32_t)(ms / 14) : 0;
  if ((uint32_t)tb_Ticks - s->SleepStart < ticks) s->WaitMarker = Sleep;
  return 1;
}

int32_t FindScript(void* const* a) { return evt_ScriptHandle(evt_GetScriptByName(S(a, 0))); }

int32_t KillLocalScripts(void* const*) {
  evt_t* caller = evt_CurScript;
  if (!caller || !evt_Scripts) return 0;
  int32_t location = caller->Location, id = caller->Id;
  for (int i = 0; i < EVT_SCRIPTS; i++) {
    evt_t* s = &evt_Scripts[i];
    if ((s->Flags & EVT_RUNNING) && s->Location == location && s->Id != id) evt_StopScript(s);
  }
  // Puts the caller back as current script, whatever stopping the others did to evt_CurScript.
  evt_CurScript = caller;
  return 0;
}

int32_t CallUserFunction(void* const* a) {
  // One- and two-argument functions have separate handle kinds; the kind must fit the cast, or fn
  // would be called with the wrong signature.
  auto fn = reinterpret_cast<evt_UserFunction>(evt_HandlePointer(EVT_H_USERFN, I(a, 0)));
  if (!fn) {
    evt_ReportError(nullptr, nullptr, "CallUserFunction(): Invalid userfunction");
    return 0;
  }
  fn(I(a, 1));
  return 1;
}

int32_t CallUserFunctionExtended(void* const* a) {
  auto fn = reinterpret_cast<evt_UserFunction2>(evt_HandlePointer(EVT_H_USERFN2, I(a, 0)));
  if (!fn) {
    evt_ReportError(nullptr, nullptr, "CallUserFunctionExtended(): Invalid userfunction");
    return 0;
  }
  fn(I(a, 1), I(a, 2));
  return 1;
}

}  // namespace

int ecmd_Dummy(void*, int, const char*, int) { return 1; }

int ecmd_ImportBase() {
  // &= goes on registering after a failure and still shows it in the result. The count must equal
  // the number of types that follow it.
  int ok = 1;
  ok &= evt_ImportCommand("ecmd_Dummy", Dummy, EVT_VOID, 0);
  ok &= evt_ImportCommand("Print", Dummy, EVT_VOID, 1, EVT_STR);
  ok &= evt_ImportCommand("PrintInt", Dummy, EVT_VOID, 1, EVT_INT);
  ok &= evt_ImportCommand("PrintFloat", Dummy, EVT_VOID, 1, EVT_FLOAT);
  ok &= evt_ImportCommand("rnd", Rnd, EVT_INT, 1, EVT_INT);
  ok &= evt_ImportCommand("GetTime", GetTime, EVT_INT, 0);
  ok &= evt_ImportCommand("RunScript", RunScript, EVT_INT, 1, EVT_STR);
  ok &= evt_ImportCommand("RunScriptInt", RunScriptInt, EVT_INT, 2, EVT_STR, EVT_INT);
  ok &= evt_ImportCommand("RunScriptInt2", RunScriptInt2, EVT_INT, 3, EVT_STR, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("RunScriptString", RunScriptString, EVT_INT, 2, EVT_STR, EVT_STR);
  ok &= evt_ImportCommand("StopScript", StopScript, EVT_VOID, 1, EVT_INT);
  ok &= evt_ImportCommand("Sleep", Sleep, EVT_VOID, 1, EVT_INT);
  ok &= evt_ImportCommand("FindScript", FindScript, EVT_INT, 1, EVT_STR);
  ok &= evt_ImportCommand("KillLocalScripts", KillLocalScripts, EVT_INT, 0);
  ok &= evt_ImportCommand("CallUserFunction", CallUserFunction, EVT_INT, 2, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("CallUserFunctionExtended", CallUserFunctionExtended, EVT_INT, 3, EVT_INT, EVT_INT,
                          EVT_INT);
  return ok;
}
