// The execution pass: every machine runs the received commands in the order
// of the incoming queue, groups all or none, payloads joined from their
// continuation records.
#include <cstdio>
#include <cstring>

#include "cm_queue.h"
#include "cm_exec_table.h"
#include "cm_replay.h"
#include "err.h"
#include "gm.h"
#include "mem.h"
#include "tb.h"

int32_t cm_LastRequCount;
static int s_failure_reported;

// A trace goes to no output; it is formatted so that a debugger sees it.
static void trace(const char* fmt, long a, long b) {
  char text[160];
  snprintf(text, sizeof text, fmt, a, b);
  (void)text;
}

void cm_Done(cm_RequestState* state, int kind, int32_t result) {
  if (!state) return;
  state->State = CM_DONE;
  state->Kind = static_cast<uint8_t>(kind);
  state->Result = result;
}

int32_t cm_ResolveId(cm_Command*, int32_t id) { return gm_ResolveId(id); }

int32_t cm_ResolveField(cm_Command* cmd, int offset) {
  int32_t id = cm_ResolveId(cmd, cm_GetI32(cmd, offset));
  cm_SetI32(cmd, offset, id);
  return id;
}

// ------------------------------------------------------- base executors

// No-op, accepted group bracket, continuation record; the hello does nothing.
static int exec_nop(cm_Command* cmd, cm_RequestState* st) {
  if (cmd->Id != CM_HELLO) cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}
static int exec_done(cm_Command*, cm_RequestState* st) {
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}
// The members of a refused group end failed.
static int exec_refused(cm_Command*, cm_RequestState*) { return 1; }

// The largest bulk transfer accepted (a compressed world file): what every
// receiver loads, refused at the start rather than after all of it arrived.
enum { CM_LOADBUF_MAX = NT_MAX_TRANSFER };

static int exec_loadbuf(cm_Command* cmd, cm_RequestState* st) {
  int32_t n = cm_GetI32(cmd, 16);
  if (n <= 0 || n > CM_LOADBUF_MAX) {
    err_Messagef("cm_ExecLoadBuf(): bulk size %i outside 1..%i", n, (int)CM_LOADBUF_MAX);
    return 1;
  }
  if (cm_LoadBuf) m_free(cm_LoadBuf);
  cm_LoadBuf = static_cast<uint8_t*>(m_alloc_debug(static_cast<size_t>(n), "cm_LoadBuf"));
  cm_LoadBufSize = cm_LoadBuf ? n : 0;
  cm_LoadBufPos = 0;
  if (!cm_LoadBuf) return 1;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

static int exec_loadbuf_data(cm_Command* cmd, cm_RequestState* st) {
  if (!cm_LoadBuf || cm_LoadBufPos < 0 || cm_LoadBufPos >= cm_LoadBufSize) {
    // Reported once per transfer: the blocks of a refused one all come here.
    static int32_t reported_at = -1;
    if (reported_at != cm_LoadBufSize)
      err_Messagef("cm_ExecLoadBufData(): no room at position %i of a bulk buffer of %i bytes",
                   cm_LoadBufPos, cm_LoadBufSize);
    reported_at = cm_LoadBufSize;
    return 1;
  }
  int32_t n = cm_LoadBufSize - cm_LoadBufPos;
  if (n > CM_CHUNK) n = CM_CHUNK;
  memcpy(cm_LoadBuf + cm_LoadBufPos, cmd->Body, static_cast<size_t>(n));
  cm_LoadBufPos += CM_CHUNK;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

static int check_pass(cm_Command*, cm_RequestState*) { return 0; }

// Every id has its executor once the game's modules registered theirs; a
// program that links without one of them (a tool, a test) gets a refusal,
// reported once per id, so the request ends failed on every machine alike.
static int exec_unregistered(cm_Command* cmd, cm_RequestState*) {
  static uint8_t reported[CM_EXEC_TABLE / 2];
  if (cmd->Id < CM_EXEC_TABLE / 2 && !reported[cmd->Id]++)
    err_Messagef("cm_ExecCommand(): command %u has no executor in this program", cmd->Id);
  return 1;
}

cm_ExecFn cm_ExecTable[CM_EXEC_TABLE];

static bool s_table_ready;
void cm_InitExecTable() {
  if (s_table_ready) return;
  s_table_ready = true;
  for (int i = 0; i < NT_COMMAND_IDS; ++i) {
    cm_ExecTable[i] = exec_unregistered;
    cm_ExecTable[NT_COMMAND_IDS + i] = check_pass;
  }
  cm_ExecTable[0] = cm_ExecTable[3] = cm_ExecTable[5] = cm_ExecTable[6] = cm_ExecTable[7] = exec_nop;
  cm_ExecTable[1] = exec_done;
  cm_ExecTable[2] = exec_refused;
  cm_ExecTable[CM_LOADBUF] = exec_loadbuf;
  cm_ExecTable[CM_LOADBUF_DATA] = exec_loadbuf_data;
  cm_RegisterFieldCommands();
  cm_RegisterModelCommands();
  cm_RegisterGoodsCommands();
  cm_RegisterTradeCommands();
  cm_RegisterClockCommands();
  cm_RegisterPersonCommands();
  cm_RegisterBuildingCommands();
  cm_RegisterCutsceneCommands();
  cm_RegisterFigureCommands();
  cm_RegisterGroupChecks();
}


void cm_SetExecutor(int id, cm_ExecFn fn) {
  cm_InitExecTable();
  if (id >= 0 && id < NT_COMMAND_IDS) cm_ExecTable[id] = fn ? fn : exec_unregistered;
}
void cm_SetCheck(int id, cm_CheckFn fn) {
  cm_InitExecTable();
  if (id >= 0 && id < NT_COMMAND_IDS) cm_ExecTable[NT_COMMAND_IDS + id] = fn ? fn : check_pass;
}

// -------------------------------------------------------------- payloads

static cm_Command* find_piece(uint8_t sender, int32_t count) {
  for (cm_Command* c = cm_FirstIncoming(); c; c = cm_NextIncoming(c))
    if (c->Id == CM_CONTINUATION && c->Sender == sender && c->Count == count) return c;
  return nullptr;
}

enum { CHUNKS_MISSING = 0, CHUNKS_COMPLETE = 1, CHUNKS_MALFORMED = -1 };

// Collects the pieces of a command's payload in order; their number, or
// CHUNKS_MISSING / CHUNKS_MALFORMED.
static int collect_chunks(const cm_Command* cmd, cm_Command** pieces, int* length) {
  cm_Command* first = find_piece(cmd->Sender, cmd->Chunk);
  if (!first) return CHUNKS_MISSING;
  int len = cm_GetU16(first, 16);
  if (len > CM_PAYLOAD) {
    err_Messagef("cm_ExecCommand(): command %u carries a payload of %i bytes (at most %i)", cmd->Id,
                 len, (int)CM_PAYLOAD);
    return CHUNKS_MALFORMED;
  }
  int n = 0;
  pieces[n++] = first;
  while (CM_CHUNK - 2 + CM_CHUNK * (n - 1) < len) {
    if (n >= CM_MAX_CHUNKS) return CHUNKS_MALFORMED;
    cm_Command* p = pieces[n - 1]->Chunk ? find_piece(cmd->Sender, pieces[n - 1]->Chunk) : nullptr;
    if (!p) return pieces[n - 1]->Chunk ? CHUNKS_MISSING : CHUNKS_MALFORMED;
    pieces[n++] = p;
  }
  *length = len;
  return n;
}

int cm_ChunksComplete(const cm_Command* cmd) {
  if (cmd->Chunk == 0 || cmd->Id == CM_CONTINUATION) return CHUNKS_COMPLETE;
  cm_Command* pieces[CM_MAX_CHUNKS];
  int len = 0;
  int n = collect_chunks(cmd, pieces, &len);
  return n > 0 ? CHUNKS_COMPLETE : n;
}

// Joins the payload into cm_RecvBuffer and turns the pieces into no-ops.
static void join_chunks(cm_Command* cmd) {
  cm_RecvLength = 0;
  if (cmd->Chunk == 0) return;
  cm_Command* pieces[CM_MAX_CHUNKS];
  int len = 0;
  int n = collect_chunks(cmd, pieces, &len);
  if (n <= 0) return;
  int at = 0;
  for (int i = 0; i < n && at < len; ++i) {
    const uint8_t* src = i == 0 ? pieces[i]->Body + 2 : pieces[i]->Body;
    int take = i == 0 ? CM_CHUNK - 2 : CM_CHUNK;
    if (take > len - at) take = len - at;
    memcpy(cm_RecvBuffer + at, src, static_cast<size_t>(take));
    at += take;
  }
  cm_RecvLength = len;
  cmd->Chunk = 0;
  for (int i = 0; i < n; ++i) {
    pieces[i]->Chunk = 0;
    pieces[i]->Id = CM_NOP;
  }
}

// ---------------------------------------------------------------- groups

// A group end from the server itself (sender 0, slot -1; a command of any
// machine carries its sender's number): the machine that opened the group
// left before it sent its own end. Such a group is refused as a whole on
// every machine, whatever its members' checks would say.
static bool closed_by_server(const cm_Command* end) { return end->Sender == 0 && end->Slot == -1; }

// Runs the checks of the members between begin and end; all pass: the
// brackets become 1, else everything from begin to end but the pieces becomes 2.
static void check_group(cm_Command* begin, cm_Command* end) {
  bool refused = closed_by_server(end);
  cm_GroupCheckBegin();
  for (cm_Command* c = cm_NextIncoming(begin); !refused && c && c != end; c = cm_NextIncoming(c)) {
    if (c->Id >= NT_COMMAND_IDS) continue;
    if (cm_ExecTable[NT_COMMAND_IDS + c->Id](c, nullptr)) {
      refused = true;
      break;
    }
  }
  if (!refused) {
    begin->Id = end->Id = CM_OK;
    return;
  }
  // Continuation records stay what they are: they are never executed, and
  // their command (a member that now fails, or a command of another machine
  // whose pieces happen to lie inside the group) still has to find them, or
  // it would wait for them for ever and its request never end.
  for (cm_Command* c = begin; c; c = cm_NextIncoming(c)) {
    if (c->Id != CM_CONTINUATION) c->Id = CM_REFUSED;
    if (c == end) break;
  }
}

// ------------------------------------------------------------- execution

static void fail_everything() {
  while (cm_Command* c = cm_FirstIncoming()) {
    if (c->Slot >= 0 && c->Slot < CM_SLOTS)
      cm_RequestStates[c->Slot] = cm_RequestState{CM_FAILED, CM_RESULT_NONE, c->Slot, 0};
    cm_FreeCommand(c);
  }
  for (auto& s : cm_RequestStates) s.State = CM_FAILED, s.Kind = CM_RESULT_NONE, s.Result = 0;
  if (!s_failure_reported) {
    s_failure_reported = 1;
    if (cm_OnNetworkFailure) cm_OnNetworkFailure();
  }
}

void cm_ClearFailureReport() { s_failure_reported = 0; }

static void check_count(const cm_Command* c) {
  if (c->Count == cm_LastRequCount + 1) {
    cm_LastRequCount = c->Count;
  } else if (c->Count == cm_LastSyncCount) {
    trace("cm_ExecCommand(): Received a Command with Count == cm_LastSyncCount, cmd->Count is %li, LastRequCnt is %li",
          c->Count, cm_LastRequCount);
  } else if (c->Id == CM_SYSMSG && c->Body[0] == NT_SYNC_SUBTYPE) {
    trace("cm_ExecCommand(): Received Sync, cmd->Count is %li, LastRequCnt is %li", c->Count,
          cm_LastRequCount);
  } else {
    trace("cm_ExecCommand(): Lost a Command, cmd->Count is %li, cm_LastRequCount is %li", c->Count,
          cm_LastRequCount);
    cm_LastRequCount = c->Count;
  }
}

// Counts the passes of cm_ExecCommand. An executor that waits for a
// request runs network steps and so a pass of its own, which frees the
// records behind it; the outer pass sees the count change and starts again
// at the head rather than follow a record that went back to the free list.
static uint32_t s_exec_passes;
// Executors running (nested when one waits and so runs a pass of its own).
static int s_exec_depth;

bool cm_Executing() { return s_exec_depth > 0; }
// Passes inside passes: 1 for the program's own, more for the passes that
// executors start while they wait.
static int s_depth;

void cm_ExecOneWith(cm_Command* cmd, int malformed, cm_RequestState* st) {
  if (st) {
    st->State = CM_FAILED;
    st->Kind = CM_RESULT_NONE;
    st->Result = 0;
    st->Slot = cmd->Slot;
  }
  if (malformed) return;  // rejected: the request stays failed
  const bool shared = RandomEnterShared();
  ++s_exec_depth;
  cm_ExecTable[cmd->Id](cmd, st);
  --s_exec_depth;
  RandomLeaveShared(shared);
}

void cm_ExecOne(cm_Command* cmd, int malformed) {
  cm_RequestState* st = nullptr;
  if (cmd->Slot != -1 && cmd->Slot >= 0 && cmd->Slot < CM_SLOTS) {
    st = &cm_RequestStates[cmd->Slot];
    check_count(cmd);
  }
  cm_ExecOneWith(cmd, malformed, st);
}

static int exec_pass(uint32_t pass);

int cm_ExecCommand() {
  cm_InitExecTable();
  uint32_t pass = ++s_exec_passes;
  if (nt_Failed) {
    fail_everything();
    return 0;
  }
  ++s_depth;
  if (cm_ReplayActive()) cm_ReplayPass(s_depth);
  else exec_pass(pass);
  --s_depth;
  return 0;
}

static int exec_pass(uint32_t pass) {
  cm_LogPassBegin(s_depth);
  cm_Command* group = nullptr;
  cm_Command* rec = cm_FirstIncoming();
  while (rec) {
    cm_Command* next = cm_NextIncoming(rec);
    if (group) {
      if (rec->Id == CM_GROUP_END) {
        check_group(group, rec);
        rec = group;
        group = nullptr;
      } else {
        rec = next;
      }
      continue;
    }
    if (rec->Id == CM_GROUP_BEGIN) {
      group = rec;
      rec = next;
      continue;
    }
    if (rec->Id == CM_CONTINUATION) {
      rec = next;
      continue;
    }
    int complete = cm_ChunksComplete(rec);
    if (complete == CHUNKS_MISSING) {
      rec = next;
      continue;
    }
    // The executor works on a copy: the pool record goes back to the free
    // list now, and executors may post (never receive) further commands.
    cm_Command cmd;
    memcpy(&cmd, rec, sizeof cmd);
    cm_RecvLength = 0;
    if (complete == CHUNKS_COMPLETE) join_chunks(rec);
    cmd.Chunk = 0;
    cm_FreeCommand(rec);
    rec = next;
    // Ids without an executor are dropped before anything else happens to
    // them: their slot keeps its state and their Count is not looked at.
    if (cmd.Id >= NT_COMMAND_IDS) continue;
    const int malformed = complete == CHUNKS_MALFORMED;
    cm_LogCommand(&cmd, malformed);
    cm_ExecOne(&cmd, malformed);
    if (s_exec_passes != pass) {
      pass = s_exec_passes;
      rec = cm_FirstIncoming();
    }
  }
  cm_LogPassEnd(s_depth);
  return 0;
}
