// Command records between posting and execution: the incoming pool and
// queue, the outgoing records, request states, payloads cut into
// continuation records, batches, the bulk buffer, the hello, and the glue to
// the transport (flush and receive).
#include <cstdio>
#include <cstring>

#include "cm_queue.h"
#include "cm_exec_table.h"
#include "cm_replay.h"
#include "err.h"
#include "mem.h"
#include "os.h"
#include "tb.h"

static cm_Tables s_tables[2];
cm_Tables* cm_LiveTables = &s_tables[0];
int32_t cm_RequCount;
int32_t cm_LastSyncCount;
int32_t cm_LeftPlayerId = -1;
uint8_t cm_RecvBuffer[CM_PAYLOAD];
int cm_RecvLength;
uint8_t* cm_LoadBuf;
int32_t cm_LoadBufSize;
int32_t cm_LoadBufPos;
void (*cm_OnNetworkFailure)();
uint32_t sv_NextNetStep;

// Free list of the pool (handles), incoming and outgoing queues (head/tail
// handles; incoming: pool index + 1, outgoing: slot + 1).
static uint32_t s_free;
static uint32_t s_in_head, s_in_tail;
static int s_in_count;
static uint32_t s_out_head, s_out_tail;
static int s_out_count;
static bool s_out_queued[CM_SLOTS];
// The payload waiting for the next post: uint16 length + data; pending length.
static uint8_t s_req_buf[2 + CM_PAYLOAD];
static int s_req_pending;
static int32_t s_batch_first, s_batch_end;
// The staging record of the network receive.
static cm_Command s_staging;

static cm_Command* pool_rec(uint32_t h) { return h ? &cm_Pool[h - 1] : nullptr; }
static uint32_t pool_handle(const cm_Command* c) { return static_cast<uint32_t>(c - cm_Pool) + 1; }
static cm_Command* out_rec(uint32_t h) { return h ? &cm_OutRecords[h - 1] : nullptr; }

// ---------------------------------------------------------- field access

int32_t cm_GetI32(const cm_Command* c, int offset) {
  if (offset < 0 || offset + 4 > NT_MAX_MESSAGE) return 0;
  return nt_GetI32(cm_Bytes(c) + offset);
}
void cm_SetI32(cm_Command* c, int offset, int32_t v) {
  if (offset < 0 || offset + 4 > NT_MAX_MESSAGE) return;
  nt_SetI32(cm_Bytes(c) + offset, v);
}
uint16_t cm_GetU16(const cm_Command* c, int offset) {
  if (offset < 0 || offset + 2 > NT_MAX_MESSAGE) return 0;
  return nt_GetU16(cm_Bytes(c) + offset);
}
uint8_t cm_GetU8(const cm_Command* c, int offset) {
  if (offset < 0 || offset >= NT_MAX_MESSAGE) return 0;
  return cm_Bytes(c)[offset];
}
float cm_GetF32(const cm_Command* c, int offset) {
  int32_t i = cm_GetI32(c, offset);
  float f;
  memcpy(&f, &i, 4);
  return f;
}

int cm_GetCommandSize(const cm_Command* rec) { return nt_CommandLength(cm_Bytes(rec)); }

// ------------------------------------------------------------- lifecycle

static void reset_tables() {
  for (int i = 0; i < CM_POOL; ++i) {
    memset(&cm_Pool[i], 0, sizeof cm_Pool[i]);
    cm_Pool[i].Next = i + 1 < CM_POOL ? static_cast<uint32_t>(i + 2) : 0;
  }
  s_free = 1;
  s_in_head = s_in_tail = 0;
  s_in_count = 0;
  s_out_head = s_out_tail = 0;
  s_out_count = 0;
  memset(s_out_queued, 0, sizeof s_out_queued);
  cm_RequCount = 0;
  for (auto& s : cm_RequestStates) s = cm_RequestState{CM_DONE, CM_RESULT_NONE, -1, 0};
  s_req_pending = 0;
  s_batch_first = s_batch_end = 0;
  cm_RecvLength = 0;
}

int cm_Init() {
  cm_InitExecTable();
  cm_ClearFailureReport();
  cm_LeftPlayerId = -1;
  reset_tables();
  nt_StartRecv(cm_Bytes(&s_staging));
  // A network game whose server does not answer ends at the next execution
  // pass (the disconnect sets nt_Failed); the layer itself is open either way.
  if (cm_SendHello() < 0 || !cm_WaitHello()) {
    err_Message("cm_Init(): the server did not answer the hello");
    nt_Disconnect();
  }
  sv_NextNetStep = static_cast<uint32_t>(tb_Ticks);
  return 1;
}

void cm_Reset() {
  reset_tables();
  if (cm_LoadBuf) m_free(cm_LoadBuf);
  cm_LoadBuf = nullptr;
  cm_LoadBufSize = cm_LoadBufPos = 0;
}

// ---------------------------------------------------------------- queues

static void out_append(int slot) {
  cm_Command* c = &cm_OutRecords[slot];
  c->Next = 0;
  c->Prev = s_out_tail;
  if (s_out_tail) out_rec(s_out_tail)->Next = static_cast<uint32_t>(slot) + 1;
  else s_out_head = static_cast<uint32_t>(slot) + 1;
  s_out_tail = static_cast<uint32_t>(slot) + 1;
  s_out_queued[slot] = true;
  s_out_count++;
}

static cm_Command* out_pop() {
  cm_Command* c = out_rec(s_out_head);
  if (!c) return nullptr;
  s_out_head = c->Next;
  if (s_out_head) out_rec(s_out_head)->Prev = 0;
  else s_out_tail = 0;
  c->Next = c->Prev = 0;
  s_out_queued[c - cm_OutRecords] = false;
  s_out_count--;
  return c;
}

int cm_QueueIncoming(const cm_Command* rec) {
  cm_Command* c = pool_rec(s_free);
  if (!c) return 1;
  s_free = c->Next;
  memcpy(c, rec, NT_MAX_MESSAGE);
  int len = cm_GetCommandSize(c);
  c->Length = static_cast<uint16_t>(len > 0 ? len : NT_MAX_MESSAGE);
  c->Next = 0;
  c->Prev = s_in_tail;
  if (s_in_tail) pool_rec(s_in_tail)->Next = pool_handle(c);
  else s_in_head = pool_handle(c);
  s_in_tail = pool_handle(c);
  s_in_count++;
  return 0;
}

void cm_FreeCommand(cm_Command* rec) {
  if (!rec || rec < cm_Pool || rec >= cm_Pool + CM_POOL) return;
  uint32_t h = pool_handle(rec);
  if (rec->Prev) pool_rec(rec->Prev)->Next = rec->Next;
  else if (s_in_head == h) s_in_head = rec->Next;
  if (rec->Next) pool_rec(rec->Next)->Prev = rec->Prev;
  else if (s_in_tail == h) s_in_tail = rec->Prev;
  s_in_count--;
  // The contents stay readable until the record is taken again.
  rec->Prev = 0;
  rec->Next = s_free;
  s_free = h;
}

cm_Command* cm_FirstIncoming() { return pool_rec(s_in_head); }
cm_Command* cm_NextIncoming(const cm_Command* rec) { return rec ? pool_rec(rec->Next) : nullptr; }
int cm_IncomingCount() { return s_in_count; }
int cm_OutgoingCount() { return s_out_count; }

// --------------------------------------------------------------- posting

int cm_GetRequestState(int slot) {
  if (slot < 0 || slot >= CM_SLOTS) return -1;
  return cm_RequestStates[slot].State;
}
int32_t cm_GetRequestResult(int slot) {
  if (slot < 0 || slot >= CM_SLOTS) return 0;
  return cm_RequestStates[slot].Result;
}
int cm_GetRequestKind(int slot) {
  if (slot < 0 || slot >= CM_SLOTS) return CM_RESULT_NONE;
  return cm_RequestStates[slot].Kind;
}

int cm_SetRequestBuffer(int n, const void* data) {
  if (s_req_pending || n < 0 || n > CM_PAYLOAD || (n > 0 && !data)) return 0;
  nt_SetU16(s_req_buf, static_cast<uint16_t>(n));
  if (n) memcpy(s_req_buf + 2, data, static_cast<size_t>(n));
  s_req_pending = n + 2;
  return 1;
}

static bool slot_busy(int slot) {
  const cm_Command* c = &cm_OutRecords[slot];
  if (nt_Socket >= 0 && nt_SendRecord == cm_Bytes(c)) return true;
  return s_out_queued[slot];
}

static int pieces_pending() { return s_req_pending ? (s_req_pending + CM_CHUNK - 1) / CM_CHUNK : 0; }

// Takes the next counter value for a record and queues it under its slot.
static int queue_out(const cm_Command* rec, int length) {
  int slot = (cm_RequCount + 1) & CM_SLOT_MASK;
  cm_RequCount++;
  cm_Command* c = &cm_OutRecords[slot];
  memcpy(c, rec, sizeof *c);
  c->Length = static_cast<uint16_t>(length);
  c->Sender = 0;
  c->Slot = slot;
  c->Count = cm_RequCount;
  c->Chunk = 0;
  cm_RequestStates[slot].State = CM_PENDING;
  cm_RequestStates[slot].Slot = slot;
  // A replay's commands come from its log: what this machine posts goes
  // nowhere (but the hello, which the queue answers itself). Queued, the
  // records would hold their slots until the next flush, and the replay
  // sets the counter back to the recording's, onto them.
  if (cm_ReplayActive() && rec->Id != CM_HELLO) {
    cm_ReplayNotePost(slot);
    return slot;
  }
  out_append(slot);
  return slot;
}

// Cuts the pending payload into continuation records queued behind the
// command; returns the Count of the first one (0 none).
static int32_t split_attachment() {
  int pieces = pieces_pending();
  if (!pieces || nt_Failed) {
    s_req_pending = 0;
    return 0;
  }
  int32_t first = cm_RequCount + 1;
  cm_Command* prev = nullptr;
  for (int i = 0; i < pieces; ++i) {
    cm_Command piece;
    memset(&piece, 0, sizeof piece);
    piece.Id = CM_CONTINUATION;
    int from = i * CM_CHUNK;
    int n = s_req_pending - from < CM_CHUNK ? s_req_pending - from : CM_CHUNK;
    memcpy(piece.Body, s_req_buf + from, static_cast<size_t>(n));
    int slot = queue_out(&piece, NT_MAX_MESSAGE);
    if (prev) prev->Chunk = cm_OutRecords[slot].Count;
    prev = &cm_OutRecords[slot];
  }
  s_req_pending = 0;
  return first;
}

int cm_SplitAttachment(cm_Command* cmd) {
  int32_t first = split_attachment();
  if (cmd) cmd->Chunk = first;
  return first;
}

int cm_PostCommand(const cm_Command* rec) {
  if (nt_Failed || !rec) {
    s_req_pending = 0;
    return -1;
  }
  int length = cm_GetCommandSize(rec);
  if (length < 0) {
    err_Messagef("cm_PostCommand(): command %u has a body that does not fit a record", rec->Id);
    s_req_pending = 0;
    return -1;
  }
  // The command and every continuation record need their slots free; a
  // refused post takes no slot and drops the payload meant for it.
  for (int k = 1; k <= 1 + pieces_pending(); ++k) {
    if (slot_busy((cm_RequCount + k) & CM_SLOT_MASK)) {
      s_req_pending = 0;
      return -1;
    }
  }
  int slot = queue_out(rec, length);
  cm_Command* c = &cm_OutRecords[slot];
  if (c->Id == CM_SYSMSG && c->Body[0] == NT_SYNC_SUBTYPE) {
    cm_LastSyncCount = c->Count;
    nt_SyncCount = c->Count;
  }
  if (s_req_pending) cm_SplitAttachment(c);
  return slot;
}

// ---------------------------------------------------------------- batches

int cm_BeginBatch() {
  s_batch_first = cm_RequCount + 1;
  s_batch_end = s_batch_first;
  return s_batch_first;
}
int cm_EndBatch() {
  s_batch_end = cm_RequCount + 1;
  return s_batch_end;
}
int cm_CheckBatch() {
  bool failed = false;
  for (int32_t c = s_batch_first; c < s_batch_end; ++c) {
    int st = cm_RequestStates[c & CM_SLOT_MASK].State;
    if (st == CM_PENDING) return 0;
    if (st == CM_FAILED) failed = true;
  }
  return failed ? -1 : 1;
}

// -------------------------------------------------------------- bulk

int cm_RequestLoadBuf(int32_t n) {
  // Every receiver refuses a transfer larger than it loads: none is started.
  if (n <= 0 || n > NT_MAX_TRANSFER) {
    err_Messagef("cm_RequestLoadBuf(): bulk size %i outside 1..%i", n, (int)NT_MAX_TRANSFER);
    return -1;
  }
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = CM_LOADBUF;
  cm_SetI32(&c, 16, n);
  return cm_PostCommand(&c);
}
int cm_RequestLoadBufData(const void* data128) {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = CM_LOADBUF_DATA;
  if (data128) memcpy(c.Body, data128, CM_CHUNK);
  return cm_PostCommand(&c);
}

// ---------------------------------------------------------- transport glue

int cm_FlushOutgoing() {
  if (nt_Socket < 0) {
    while (cm_Command* c = out_rec(s_out_head)) {
      // A replay's commands come from its log: what this machine posts
      // goes nowhere, but for the hello, which the queue answers itself.
      if (cm_ReplayActive() && c->Id != CM_HELLO) {
        out_pop();
        continue;
      }
      if (cm_QueueIncoming(c)) return 1;
      out_pop();
    }
    return 0;
  }
  // Every record that is ready goes into the transport's send buffer, and
  // the buffer goes out in one call; a record that finds no room waits in
  // the send state for the next flush.
  for (;;) {
    if (nt_SendRecord) {
      if (nt_Send()) return 0;
      if (nt_SendRecord) return 0;
    }
    while (cm_Command* c = out_rec(s_out_head)) {
      int r = nt_QueueSend(cm_Bytes(c));
      if (r == 0) break;
      out_pop();
    }
    if (nt_FlushSend()) return 0;
    if (!s_out_head || nt_SendPending() > int(NT_SEND_BUFFER) - int(NT_MAX_MESSAGE)) return 0;
  }
}

// A received message whose length differs from the one its id and body
// give is malformed: it is rejected, and an own request fails.
static bool accept_received(const cm_Command* rec, int wire_length) {
  if (wire_length < NT_HEAD || wire_length > NT_MAX_MESSAGE) return false;
  int len = cm_GetCommandSize(rec);
  if (len == wire_length) return true;
  err_Messagef("cm_ReceiveCommands(): command %u of %i bytes rejected (its id and body give %i)",
               rec->Id, wire_length, len);
  if (rec->Slot >= 0 && rec->Slot < CM_SLOTS)
    cm_RequestStates[rec->Slot] = cm_RequestState{CM_FAILED, CM_RESULT_NONE, rec->Slot, 0};
  return false;
}

int cm_AcceptReceived(const cm_Command* rec, int wire_length) {
  if (!accept_received(rec, wire_length)) return 0;
  return cm_QueueIncoming(rec) ? -1 : 1;
}

int cm_ReceiveCommands() {
  if (nt_Socket < 0) return 0;
  // Every completed message is queued at once, so a receive that is not in
  // progress has nothing waiting in the staging record.
  if (!nt_RecvRecord) nt_StartRecv(cm_Bytes(&s_staging));
  if (nt_Recv() || nt_RecvRecord) return 0;
  for (;;) {
    int wire = nt_GetU16(cm_Bytes(&s_staging) + NT_OFS_LENGTH);
    if (cm_AcceptReceived(&s_staging, wire) < 0) {
      err_Message("cm_ReceiveCommands(): the command pool is full");
      nt_Disconnect();
      return 1;
    }
    nt_StartRecv(cm_Bytes(&s_staging));
    if (nt_Recv() || nt_RecvRecord) return 0;
  }
}

// -------------------------------------------------------------- waiting

// Ticks of the time base since t0; where the time base does not run (tests,
// a stalled timer), the wall clock stands in at 14 ms per tick so that a
// wait always ends.
static uint32_t ticks_since(uint32_t tick0, uint32_t ms0) {
  uint32_t t = static_cast<uint32_t>(tb_Ticks) - tick0;
  uint32_t m = (os_TimeMs() - ms0) / 14;
  return t > m ? t : m;
}

cm_Command* cm_WaitForCommand(int id, int ticks) {
  uint32_t tick0 = tb_Ticks, ms0 = os_TimeMs();
  for (;;) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    for (cm_Command* c = cm_FirstIncoming(); c; c = cm_NextIncoming(c))
      if (c->Id == id) return c;
    if (ticks_since(tick0, ms0) >= static_cast<uint32_t>(ticks) || (nt_Socket < 0 && nt_Failed))
      return nullptr;
    os_Sleep(1);
  }
}

int cm_SendHello() {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = CM_HELLO;
  cm_SetI32(&c, 16, static_cast<int32_t>(NT_HELLO_PROBE));
  return cm_PostCommand(&c);
}

int cm_WaitHello() {
  cm_Command* c = cm_WaitForCommand(CM_HELLO, CM_HELLO_TICKS);
  if (!c) return 0;
  bool ok = static_cast<uint32_t>(cm_GetI32(c, 16)) == NT_HELLO_PROBE;
  if (c->Slot >= 0 && c->Slot < CM_SLOTS) cm_RequestStates[c->Slot].State = CM_DONE;
  cm_FreeCommand(c);
  return ok;
}

// ------------------------------------------------------------ savegames

void cm_GetQueueState(cm_QueueState* out) {
  out->in_head = s_in_head;
  out->free_head = s_free;
  out->out_head = s_out_head;
  out->batch_first = s_batch_first;
  out->batch_end = s_batch_end;
}

cm_Tables* cm_IdleTables() { return cm_LiveTables == &s_tables[0] ? &s_tables[1] : &s_tables[0]; }

void cm_CommitIdleTables(const cm_QueueState* in) {
  cm_LiveTables = cm_IdleTables();
  cm_SetQueueState(in);
}

void cm_SetQueueState(const cm_QueueState* in) {
  s_free = in->free_head;
  s_in_head = in->in_head;
  s_in_tail = 0;
  s_in_count = 0;
  uint32_t prev = 0;
  for (uint32_t h = s_in_head; h && s_in_count < CM_POOL; h = pool_rec(h)->Next) {
    pool_rec(h)->Prev = prev;
    prev = s_in_tail = h;
    s_in_count++;
  }
  s_out_head = in->out_head;
  s_out_tail = 0;
  s_out_count = 0;
  memset(s_out_queued, 0, sizeof s_out_queued);
  prev = 0;
  for (uint32_t h = s_out_head; h && s_out_count < CM_SLOTS; h = out_rec(h)->Next) {
    out_rec(h)->Prev = prev;
    s_out_queued[h - 1] = true;
    prev = s_out_tail = h;
    s_out_count++;
  }
  s_req_pending = 0;
  s_batch_first = in->batch_first;
  s_batch_end = in->batch_end;
}
