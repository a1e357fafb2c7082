// The command queue: command records, the incoming pool and queue, the
// outgoing records addressed by request slot, request states, payloads in
// continuation records, the bulk buffer, batches, and the execution pass
// that runs the received commands in order on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nt.h"

#pragma pack(push, 1)
// One command. The first Length bytes are the wire form; the two links are
// queue handles (pool index + 1, or outgoing slot + 1; 0 = none) and never
// leave this machine.
struct cm_Command {
  uint8_t Id;           // 0: 0..95; 96 and above are queued, never executed
  uint16_t Length;      // 1: computed by cm_GetCommandSize
  uint8_t Sender;       // 3: 0 when posted, stamped by the server
  int32_t Slot;         // 4: request slot of the poster, -1 another machine's
  int32_t Count;        // 8: the poster's request counter for this record
  int32_t Chunk;        // 12: Count of the first (next) continuation record
  uint8_t Body[129];    // 16
  uint32_t Prev;        // 145
  uint32_t Next;        // 149
};
static_assert(sizeof(cm_Command) == NT_RECORD);
static_assert(offsetof(cm_Command, Slot) == NT_OFS_SLOT);
static_assert(offsetof(cm_Command, Chunk) == NT_OFS_CHUNK);
static_assert(offsetof(cm_Command, Body) == NT_OFS_BODY);
static_assert(offsetof(cm_Command, Prev) == NT_MAX_MESSAGE);

// The state of one request slot.
struct cm_RequestState {
  uint8_t State;   // 0 pending, 1 done, 2 failed
  uint8_t Kind;    // cm_ResultKind
  int32_t Slot;    // -1 free
  int32_t Result;  // the id (or handle) of the created or changed record, or a value
};
static_assert(sizeof(cm_RequestState) == 10);
#pragma pack(pop)

enum { CM_PENDING = 0, CM_DONE = 1, CM_FAILED = 2 };
enum {
  CM_RESULT_NONE = 0, CM_RESULT_PLAYER = 1, CM_RESULT_GEBAEUDE = 2, CM_RESULT_OBJEKT = 3,
  CM_RESULT_HANDLUNG = 4, CM_RESULT_PLANT = 5, CM_RESULT_STRAFTAT = 6, CM_RESULT_CHR_ACTION = 7,
  CM_RESULT_CUTINFO = 8, CM_RESULT_CUTSCENE = 9,
};
enum {
  CM_POOL = 8192, CM_SLOTS = 32768, CM_SLOT_MASK = 0x7FFF, CM_PAYLOAD = 1022, CM_CHUNK = 128,
  CM_MAX_CHUNKS = 8, CM_EXEC_TABLE = 192, CM_HELLO_TICKS = 357,
};
// Command ids with a role in the queue itself.
enum {
  CM_NOP = 0, CM_OK = 1, CM_REFUSED = 2, CM_HELLO = 3, CM_GROUP_BEGIN = 5, CM_GROUP_END = 6,
  CM_CONTINUATION = 7, CM_LOADBUF = 8, CM_LOADBUF_DATA = 9, CM_SYSMSG = 32,
};

// -------------------------------------------------------------- tables
// The pool, the outgoing records and the request states are held twice: a
// loaded game fills the idle set whole and is then made live by a swap, so a
// load that fails part way leaves the live set untouched and a load that
// succeeds copies nothing. The names stand for the live set's arrays (whole
// arrays: sizeof, range-for and pointer arithmetic see the live table).
struct cm_Tables {
  cm_Command Pool[CM_POOL];
  cm_Command OutRecords[CM_SLOTS];
  cm_RequestState RequestStates[CM_SLOTS];
};
extern cm_Tables* cm_LiveTables;
#define cm_Pool (cm_LiveTables->Pool)
#define cm_OutRecords (cm_LiveTables->OutRecords)
#define cm_RequestStates (cm_LiveTables->RequestStates)
// The set that is not live, for a loader to fill; it holds nothing the queue
// needs and is overwritten by every load.
cm_Tables* cm_IdleTables();
struct cm_QueueState;
// Makes the idle set live (the live one becomes idle), then takes the queue
// heads and batch of the new set as cm_SetQueueState does.
void cm_CommitIdleTables(const cm_QueueState* in);
extern int32_t cm_RequCount;
extern int32_t cm_LastSyncCount;
extern int32_t cm_LastRequCount;
extern int32_t cm_LeftPlayerId;
// The joined payload of the command being executed (0 bytes for a command
// without payload).
extern uint8_t cm_RecvBuffer[CM_PAYLOAD];
extern int cm_RecvLength;
// The bulk buffer of commands 8 and 9.
extern uint8_t* cm_LoadBuf;
extern int32_t cm_LoadBufSize;
extern int32_t cm_LoadBufPos;

// The tick of the next network step of the program loop; cm_Init sets it
// to the current tick (the loop's owner reads and advances it).
extern uint32_t sv_NextNetStep;

// Called once when the execution pass meets a failed network (the session
// uses it to end itself and unwind its loops); null does nothing more.
extern void (*cm_OnNetworkFailure)();

// ----------------------------------------------------------- lifecycle
// Starts the command layer: tables reset, hello sent and awaited; 1 on
// success (a network game whose hello does not come back disconnects).
int cm_Init();
void cm_Reset();

// --------------------------------------------------------------- posting
// Fills the head of the caller's record and queues it; the slot, or -1.
int cm_PostCommand(const cm_Command* rec);
// The length of a record by its id and body; -1 when its body is malformed.
int cm_GetCommandSize(const cm_Command* rec);
// 0 pending, 1 done, 2 failed; -1 for a slot outside 0..32767.
int cm_GetRequestState(int slot);
int32_t cm_GetRequestResult(int slot);
int cm_GetRequestKind(int slot);
// Attaches n bytes of payload to the next cm_PostCommand; 0 when refused.
int cm_SetRequestBuffer(int n, const void* data);
int cm_BeginBatch();
int cm_EndBatch();
int cm_CheckBatch();
// Flushes and receives until a record of this id is queued (not executed);
// null after `ticks` ticks of the time base.
cm_Command* cm_WaitForCommand(int id, int ticks);
// Copies a record into the pool and appends it; 0, or 1 when the pool is full.
int cm_QueueIncoming(const cm_Command* rec);
void cm_FreeCommand(cm_Command* rec);
// The incoming queue from its head (tests and the savegame walk it).
cm_Command* cm_FirstIncoming();
cm_Command* cm_NextIncoming(const cm_Command* rec);
int cm_IncomingCount();
int cm_OutgoingCount();
int cm_RequestLoadBuf(int32_t n);
int cm_RequestLoadBufData(const void* data128);
// The hello: posts command 3 with the probe / waits for it to come back.
int cm_SendHello();
int cm_WaitHello();

// The heads of the queues and the open batch, as the savegame stores them
// (handles: index + 1, 0 none). Setting them rebuilds the tails, counts and
// the queued marks from the links of the tables, which the caller has
// filled and checked (no cycles, every link inside its table).
struct cm_QueueState {
  uint32_t in_head, free_head, out_head;
  int32_t batch_first, batch_end;
};
void cm_GetQueueState(cm_QueueState* out);
void cm_SetQueueState(const cm_QueueState* in);

// ------------------------------------------------------ transport glue
// Sends (or loops back) the outgoing queue; 1 when a loop-back stopped at a
// full pool.
int cm_FlushOutgoing();
// Queues every complete received message; 1 when the pool was full.
int cm_ReceiveCommands();
// Checks one received message (the staging record, zero beyond wire_length)
// and queues it: 1 queued, 0 rejected as malformed (with an error), -1 the
// pool is full.
int cm_AcceptReceived(const cm_Command* rec, int wire_length);

// ------------------------------------------------------------- execution
typedef int (*cm_ExecFn)(cm_Command* cmd, cm_RequestState* state);
// A check has the same form and is called with a null state.
typedef cm_ExecFn cm_CheckFn;
struct cm_LastCreatedIds {
  int32_t person, building, object;
};
// Entries 0..95 executors, 96..191 group checks of the same ids.
extern cm_ExecFn cm_ExecTable[CM_EXEC_TABLE];
// Executes every ready command of the incoming queue in order; returns 0.
int cm_ExecCommand();
// Whether an executor is running: the work of a command must not execute
// later commands inside itself (another machine runs them after it).
bool cm_Executing();
// The id, or for -2/-3/-4 the last created person, building, object.
int32_t cm_ResolveId(cm_Command* cmd, int32_t id);
// Resolves the int32 at a record offset in place and returns it.
int32_t cm_ResolveField(cm_Command* cmd, int offset);
// Replaces the executor or check of an id (tests and later modules).
void cm_SetExecutor(int id, cm_ExecFn fn);
void cm_SetCheck(int id, cm_CheckFn fn);
// Marks a state done with a result (null state: nothing).
void cm_Done(cm_RequestState* state, int kind, int32_t result);

// Field access inside a record, offsets from the record start; reads and
// writes outside the 145 bytes of the wire form are refused (0 / ignored).
int32_t cm_GetI32(const cm_Command* c, int offset);
void cm_SetI32(cm_Command* c, int offset, int32_t v);
uint16_t cm_GetU16(const cm_Command* c, int offset);
uint8_t cm_GetU8(const cm_Command* c, int offset);
float cm_GetF32(const cm_Command* c, int offset);
inline uint8_t* cm_Bytes(cm_Command* c) { return reinterpret_cast<uint8_t*>(c); }
inline const uint8_t* cm_Bytes(const cm_Command* c) { return reinterpret_cast<const uint8_t*>(c); }

// Posts the target game time (the single-player clock); -1 when it equals
// the current time.
int cm_RequestSetTime();
// Posts a system message with up to 124 bytes of values; its slot, -1 refused.
int cm_RequestSysMessage(int id, const void* body, int length);
