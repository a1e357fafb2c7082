// The script system's fixed tables: the 128 script records, the native
// command table, the imported globals, the start arguments, the error ring,
// the handles scripts hold, and the runner of scene events.
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "d3.h"
#include "d3e.h"
#include "err.h"
#include "evt.h"
#include "evt_internal.h"
#include "mem.h"

// Holds the script system's shared tables and the operations on them, most of which search by
// linear scan. evt_Open allocates the tables and must come before commands are imported; evt_Close
// frees the scripts first and then the tables. Scripts name native objects by integer handles that
// pack slot, kind and generation, so a handle to a freed object normally fails its lookup instead
// of reaching the slot's next occupant. Opening, closing, importing and freeing a script each
// advance evt_Epoch. Scene events arrive through the resolver set by evt_InstallObjectHook, which
// leads to evt_RunEventScript.
evt_t* evt_Scripts;
evt_CommandEntry* evt_Commands;
char evt_ScriptPath[256] = "x:\\engine\\gfx\\scripts\\";
int32_t evt_CurLocation = -1;
int32_t evt_LastEventScript = -1;
evt_ErrorLine* evt_ErrorRing;
int evt_ErrorIndex;
int (*evt_FigureInPlace)(void*, int32_t);
void (*evt_FigureScriptDone)(void*);

evt_Var* evt_Imported;
int evt_ImportedCount;
int32_t* evt_StartInts;
char evt_StartStrings[8][EVT_STRING];
static void* s_console;

// ------------------------------------------------------------- handles
namespace {
// 4096 is the reach of the 12 slot bits in a handle; a larger table would spill into the kind
// bits.
enum { kHandleSlots = 4096 };
struct HandleSlot {
  void* pointer;
  uint16_t generation;
  uint8_t kind;
};
HandleSlot s_handles[kHandleSlots];
}  // namespace

// Takes the first empty slot from 1 upwards. The kind has to fit four bits, hence 1 to 15. A null
// pointer, a bad kind or a full table gives 0, which evt_HandlePointer rejects because slot 0 is
// not used.
int32_t evt_NewHandle(int kind, void* pointer) {
  if (!pointer || kind <= 0 || kind > 15) return 0;
  for (int i = 1; i < kHandleSlots; i++) {
    HandleSlot& s = s_handles[i];
    if (s.pointer) continue;
    s.pointer = pointer;
    s.kind = (uint8_t)kind;
    // The generation outlives the freed pointer and runs 1 to 0x7FFF, then back to 1. Staying
    // below 0x8000 keeps the packed handle positive.
    s.generation = (uint16_t)(s.generation % 0x7FFF + 1);
    // Example: generation 1, kind 2 and slot 5 pack to 0x00012005.
    return (int32_t)(((uint32_t)s.generation << 16) | ((uint32_t)kind << 12) | (uint32_t)i);
  }
  err_Message("evt_NewHandle(): Too many handles");
  return 0;
}

// Slot, kind and generation all have to agree, so a handle of another kind or from an earlier use
// of the slot yields null.
void* evt_HandlePointer(int kind, int32_t handle) {
  uint32_t h = (uint32_t)handle;
  uint32_t slot = h & 0xFFF, k = (h >> 12) & 0xF, gen = h >> 16;
  if (!slot || (int)k != kind) return nullptr;
  const HandleSlot& s = s_handles[slot];
  if (!s.pointer || s.kind != kind || s.generation != gen) return nullptr;
  return s.pointer;
}

int32_t evt_FindHandle(int kind, const void* pointer) {
  if (!pointer) return 0;
  for (int i = 1; i < kHandleSlots; i++) {
    const HandleSlot& s = s_handles[i];
    if (s.pointer == pointer && s.kind == kind)
      return (int32_t)(((uint32_t)s.generation << 16) | ((uint32_t)kind << 12) | (uint32_t)i);
  }
  return 0;
}

void evt_FreeHandle(int32_t handle) {
  uint32_t h = (uint32_t)handle;
  uint32_t slot = h & 0xFFF;
  // The kind bits are not compared here. Since the generation stays in the slot, freeing the same
  // handle twice before the slot is reused changes nothing more.
  if (!slot || s_handles[slot].generation != (h >> 16)) return;
  s_handles[slot].pointer = nullptr;
  s_handles[slot].kind = 0;
}

int32_t evt_RegisterUserFunction(evt_UserFunction fn) {
  return evt_NewHandle(EVT_H_USERFN, reinterpret_cast<void*>(fn));
}
int32_t evt_RegisterUserFunction2(evt_UserFunction2 fn) {
  return evt_NewHandle(EVT_H_USERFN2, reinterpret_cast<void*>(fn));
}
int32_t evt_ScriptHandle(const evt_t* s) { return s ? s->Handle : 0; }

// ---------------------------------------------------------- error ring
void evt_RingWrite(int line, const char* text) {
  if (!evt_ErrorRing) return;
  evt_ErrorLine& e = evt_ErrorRing[evt_ErrorIndex];
  e.Line = line;
  // The text goes through "%s" so that percent signs in it are not read as formats; overlong text
  // is cut to the field.
  snprintf(e.Text, sizeof(e.Text), "%s", text);
  // Entries 0 to 30 are used in turn, so the 32nd message overwrites the first.
  evt_ErrorIndex = evt_ErrorIndex >= 30 ? 0 : evt_ErrorIndex + 1;
}

// Without a script the running one is used, along with its current position if none was passed.
void evt_ReportError(evt_t* s, const char* pos, const char* text) {
  if (!s) {
    s = evt_CurScript;
    if (s && !pos) pos = s->Pos;
  }
  int line = 0;
  if (s && s->SourceCode && s->LineTable && pos >= s->SourceCode && pos < s->SourceCode + s->SourceSize) {
    int32_t off = (int32_t)(pos - s->SourceCode);
    for (int i = 0; i < s->LineCount; i++)
      if (s->LineTable[i] <= off) line++;
  }
  char entry[160];
  if (line)
    snprintf(entry, sizeof(entry), "Line %i:%s", line, text);
  else
    snprintf(entry, sizeof(entry), "%s", text);
  evt_RingWrite(line, entry);
}

// ------------------------------------------------------------ commands
int evt_ImportCommand(const char* name, evt_Handler handler, int return_type, int count, ...) {
  if (!evt_Commands) {
    err_Message("evt_ImportCommand: the script system is not open");
    return 0;
  }
  if (!name || strlen(name) >= EVT_NAME) {
    err_Message("evt_ImportCommand: Commandnamelength is invalid...");
    return 0;
  }
  if (evt_FindCommand(name)) {
    err_Message("evt_ImportCommand: Commandname already exists...");
    return 0;
  }
  if (!handler || count < 0 || count > EVT_MAX_ARGS) {
    err_Message("evt_ImportCommand: Too many parameters or no handler...");
    return 0;
  }
  for (int i = 0; i < EVT_COMMANDS; i++) {
    evt_CommandEntry& e = evt_Commands[i];
    // A null Handler marks a free entry, which is why a null handler was refused above.
    if (e.Handler) continue;
    e.Handler = handler;
    e.ParamCount = count;
    e.ReturnType = return_type;
    va_list ap;
    va_start(ap, count);
    // The types are read as int, so the caller must pass exactly count int values after it.
    for (int p = 0; p < count; p++) e.ParamTypes[p] = va_arg(ap, int);
    va_end(ap);
    snprintf(e.Name, sizeof(e.Name), "%s", name);
    evt_Epoch++;
    return 1;
  }
  err_Message("evt_ImportCommand: Too many commands!");
  return 0;
}

// Names are compared with case, unlike script names in evt_GetScriptByName.
evt_CommandEntry* evt_FindCommand(const char* name) {
  if (!evt_Commands || !name) return nullptr;
  for (int i = 0; i < EVT_COMMANDS; i++)
    if (evt_Commands[i].Handler && strcmp(evt_Commands[i].Name, name) == 0) return &evt_Commands[i];
  return nullptr;
}

// -------------------------------------------------------------- tables
int evt_Open() {
  if (evt_Scripts) return 1;
  evt_Scripts = static_cast<evt_t*>(m_alloc_debug(sizeof(evt_t) * EVT_SCRIPTS, "evt:script"));
  evt_Commands = static_cast<evt_CommandEntry*>(m_alloc_debug(sizeof(evt_CommandEntry) * EVT_COMMANDS,
                                                              "evt:command_entry"));
  evt_StartInts = static_cast<int32_t*>(m_alloc_debug(8 * sizeof(int32_t), "evt:commandLine"));
  s_console = m_alloc_debug(1024, "evt:console");
  evt_ErrorRing = static_cast<evt_ErrorLine*>(m_alloc_debug(sizeof(evt_ErrorLine) * EVT_ERRORS, "evt:errorline"));
  // One check covers all five blocks: evt_Close passes over null tables, and the zero-filled
  // script records have empty names, so a partly built state can be torn down.
  if (!evt_Scripts || !evt_Commands || !evt_StartInts || !s_console || !evt_ErrorRing) {
    err_Message("evt_Open(): out of memory");
    evt_Close();
    return 0;
  }
  // Id 0 from the zero fill would look like a real id; -1 marks a record without one.
  for (int i = 0; i < EVT_SCRIPTS; i++) evt_Scripts[i].Id = -1;
  // The script folder is one of the data folders the start-up gives the 3D
  // engine.
  if (d3_GetScriptFolder()[0]) snprintf(evt_ScriptPath, sizeof evt_ScriptPath, "%s", d3_GetScriptFolder());
  evt_ScriptHigh = 0;
  evt_Epoch++;
  evt_ErrorIndex = 0;
  evt_Imported = nullptr;
  evt_ImportedCount = 0;
  evt_CurLocation = -1;
  evt_LastEventScript = -1;
  evt_CurScript = nullptr;
  return 1;
}

void evt_Close() {
  evt_Epoch++;
  // Scripts go before the tables because evt_FreeScript works inside the records. A record already
  // freed as another script's include has an empty name by then and is skipped.
  if (evt_Scripts)
    for (int i = 0; i < EVT_SCRIPTS; i++)
      if (evt_Scripts[i].Name[0]) evt_FreeScript(&evt_Scripts[i]);
  if (evt_Commands)
    for (int i = 0; i < EVT_COMMANDS; i++) evt_Commands[i].Name[0] = 0;
  m_free(evt_Imported);
  evt_Imported = nullptr;
  evt_ImportedCount = 0;
  m_free(evt_Commands);
  evt_Commands = nullptr;
  m_free(evt_StartInts);
  evt_StartInts = nullptr;
  m_free(s_console);
  s_console = nullptr;
  m_free(evt_ErrorRing);
  evt_ErrorRing = nullptr;
  m_free(evt_Scripts);
  evt_Scripts = nullptr;
  evt_CurScript = nullptr;
  // Generations are kept across a close, so handles from before it do not match the slot's next
  // use.
  for (auto& h : s_handles) h.pointer = nullptr;
}

// Stores the address of the value, which must stay valid while scripts can use it. The returned
// entry pointer holds only until the table next grows and moves.
evt_Var* evt_ImportVariable(const char* name, int32_t* value, int type) {
  if (!name || !value) return nullptr;
  // Room is added in steps of 16: the 1st import allocates 16 entries, the 17th allocates 32 and
  // copies the old ones. If that fails, the old table is left as it was.
  if (evt_ImportedCount % 16 == 0) {
    evt_Var* grown = static_cast<evt_Var*>(m_alloc_debug(sizeof(evt_Var) * (evt_ImportedCount + 16), "evt:t"));
    if (!grown) {
      err_Message("evt_ImportVariable(): out of memory");
      return nullptr;
    }
    if (evt_Imported) memcpy(grown, evt_Imported, sizeof(evt_Var) * evt_ImportedCount);
    m_free(evt_Imported);
    evt_Imported = grown;
  }
  evt_Var& v = evt_Imported[evt_ImportedCount++];
  memset(&v, 0, sizeof(v));
  v.Type = (uint32_t)type & 0xF;
  snprintf(v.Name, sizeof(v.Name), "%s", name);
  v.Count = 1;
  v.Data = value;
  evt_Epoch++;
  return &v;
}

evt_t* evt_GetScript(int32_t id) {
  // Free records carry -1, so searching for it would return one of them.
  if (!evt_Scripts || id == -1) return nullptr;
  for (int i = 0; i < EVT_SCRIPTS; i++)
    if (evt_Scripts[i].Id == id) return &evt_Scripts[i];
  return nullptr;
}

evt_t* evt_GetScriptByName(const char* name) {
  // Unused records have empty names, so an empty name would match the first of them.
  if (!evt_Scripts || !name || !name[0]) return nullptr;
  for (int i = 0; i < EVT_SCRIPTS; i++)
    if (strcasecmp(evt_Scripts[i].Name, name) == 0) return &evt_Scripts[i];
  return nullptr;
}

// Frees what the record owns, its includes recursively, and then wipes it for reuse; the record
// itself belongs to the table.
int evt_FreeScript(evt_t* s) {
  if (!s) return 0;
  evt_FreeTables(s);
  for (auto& inc : s->Includes)
    if (inc) evt_FreeScript(inc);
  for (auto& p : s->PendingStrings) m_free(p);
  evt_FreeScan(s);
  evt_Epoch++;
  m_free(s->SourceCode);
  m_free(s->LineTable);
  m_free(s->StackBase);
  // This has to precede the wipe, which erases the handle value.
  evt_FreeHandle(s->Handle);
  if (evt_CurScript == s) evt_CurScript = nullptr;
  memset(s, 0, sizeof(*s));
  s->Id = -1;
  evt_FreedScripts++;
  return 1;
}

int evt_CountScripts() {
  int n = 0;
  if (!evt_Scripts) return 0;
  for (int i = 0; i < EVT_SCRIPTS; i++) {
    const evt_t& s = evt_Scripts[i];
    if ((s.Name[0] && s.Id != -1) || (s.Flags & EVT_RUNNING)) n++;
  }
  return n;
}

int evt_ScriptSize(const evt_t* s) {
  if (!s) return 0;
  // An estimate with fixed weights per variable and function. Two variables with counts 1 and 10,
  // one function and 100 source bytes give 96 + 332 + 100 + 44 = 572 on top of the record. The
  // 64-bit sum is capped at the int maximum.
  int64_t n = (int64_t)sizeof(evt_t) + 48LL * s->VarCount + 332LL * s->FunctionCount + s->SourceSize;
  for (int i = 0; i < s->VarCount; i++) n += 4LL * s->Vars[i].Count;
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : (int)n;
}

void evt_ResetLocation() { evt_CurLocation = -1; }

int evt_RunEventScript(void*, int, const char* name, int) {
  evt_t* s = evt_LoadScriptFile(name);
  if (!s) {
    evt_LastEventScript = -1;
    return 0;
  }
  // The id is copied before the start because freeing a record resets its Id to -1. The result
  // tells that the script was loaded, not how it ran.
  int32_t id = s->Id;
  evt_StartScript(s);
  evt_LastEventScript = id;
  return 1;
}

// The arguments do not affect the choice: each event gets the same runner, which receives the
// script's name when it is called.
evt_EventRunner evt_GetEventScriptRunner(void*, int, const char*) { return evt_RunEventScript; }

namespace {
d3e_Handler Resolver(void* target, int id, const char* text) { return evt_GetEventScriptRunner(target, id, text); }
}  // namespace

void evt_InstallObjectHook() { d3e_Resolver = Resolver; }
