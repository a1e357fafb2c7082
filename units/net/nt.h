// The network transport: one non-blocking TCP connection to the server that
// carries command records, and UDP broadcasts through which hosts announce
// themselves. A local game has no socket (nt_Socket -1).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <cstdint>

// ---------------------------------------------------------------- wire
// A message is exactly the first `length` bytes of a command record: byte
// id, uint16 length (little-endian, head included), then the rest of the
// head and the body. There is no other framing.
enum {
  NT_HEAD = 16,          // head of a command record
  NT_MAX_MESSAGE = 145,  // head + 129 bytes of body
  NT_RECORD = 153,       // the record in memory (two queue links behind)
  NT_COMMAND_IDS = 96,   // ids 0..95 have executors
  NT_PATCH_BYTES = 118,  // entry bytes of a field patch or a desire list
};
// Offsets of the head fields.
enum { NT_OFS_ID = 0, NT_OFS_LENGTH = 1, NT_OFS_SENDER = 3, NT_OFS_SLOT = 4, NT_OFS_COUNT = 8,
       NT_OFS_CHUNK = 12, NT_OFS_BODY = 16 };
// The largest world a transfer carries (command 8 announces its size):
// every receiver refuses more, so the sender and the server refuse it at the start.
enum { NT_MAX_TRANSFER = 16 << 20 };
// The highest round a record may name, on the clients and on the server
// alike: the year shown, 1400 + round, stays a signed 16-bit value.
enum { NT_MAX_ROUND = 32767 - 1400 };
enum : uint32_t { NT_HELLO_PROBE = 0x4B56524Fu };
enum { NT_CMD_HELLO = 3, NT_CMD_NETFLAGS = 4, NT_CMD_CHUNK = 7, NT_CMD_SYSMSG = 32,
       NT_SYNC_SUBTYPE = 14 };

// The length of a record by its id and body (the record holds NT_MAX_MESSAGE
// readable bytes); -1 when the body describes entries that do not fit into
// one record (commands 22, 23, 24), which makes the record malformed.
// Inline, as the server checks every record it relays: the lengths that an
// id alone gives, 0 for the ids whose body gives it (22, 23, 24, 32), are a
// copy per translation unit (a global would be defined twice where the
// server library and a program both hold this module); nt_BodyLength gives
// the others. A plain array in a struct rather than std::array: this header
// is in most of the game's files, and <array> was most of its compile time.
struct nt_LengthTable {
  uint8_t len[256];
  constexpr uint8_t operator[](size_t id) const { return len[id]; }
};
constexpr nt_LengthTable nt_MakeFixedLengths() {
  nt_LengthTable table{};
  auto& len = table.len;
  for (auto& l : len) l = NT_MAX_MESSAGE;
  // Their body gives their length.
  for (int id : {22, 23, 24, 32}) len[static_cast<size_t>(id)] = 0;
  auto set = [&len](std::initializer_list<int> ids, int v) {
    for (int id : ids) len[static_cast<size_t>(id)] = static_cast<uint8_t>(v);
  };
  set({3, 8, 28, 40, 49, 59, 66, 67, 74, 77, 87, 88}, 20);
  set({4}, 17);
  set({10}, 80);
  set({11}, 42);
  set({12}, 73);
  set({13, 33, 35, 36, 38, 39, 41, 42, 51, 57, 58, 90}, 24);
  set({15, 44}, 33);
  set({17, 61}, 39);
  set({18, 30}, 30);
  set({19, 26, 37, 43, 52, 54, 56, 71, 82, 84, 91, 93}, 28);
  set({20}, 22);
  set({21}, 57);
  set({25, 83}, 36);
  set({27}, 40);
  set({29}, 95);
  set({34}, 61);
  set({45, 69}, 31);
  set({46, 60}, 32);
  set({47, 48}, 60);
  set({50}, 48);
  set({53}, 93);
  set({55}, 69);
  set({62, 79, 94}, 52);
  set({64}, 47);
  set({65}, 74);
  set({68}, 23);
  set({70}, 25);
  set({72}, 21);
  set({73}, 55);
  set({75}, 144);
  set({76}, 53);
  set({78}, 64);
  set({80, 81}, 68);
  set({85}, 97);
  set({86}, 56);
  set({92}, 26);
  return table;
}
static constexpr nt_LengthTable nt_FixedLengths = nt_MakeFixedLengths();
int nt_BodyLength(const uint8_t* rec);
inline int nt_CommandLength(const uint8_t* rec) {
  const int fixed = nt_FixedLengths[rec[0]];
  return fixed ? fixed : nt_BodyLength(rec);
}

// Little-endian field access inside a record (offsets checked by the caller).
inline int32_t nt_GetI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void nt_SetI32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u), p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16), p[3] = static_cast<uint8_t>(u >> 24);
}
inline uint16_t nt_GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void nt_SetU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
}

// Assembles one message from a non-blocking stream: first the 3 bytes of id
// and length, then the rest. The buffer is cleared when a message starts so
// that no byte of an earlier one stays behind it.
struct nt_Assembler {
  uint8_t* rec;    // NT_RECORD bytes
  uint16_t have;   // bytes received so far
};
enum { NT_ASM_PARTIAL = 0, NT_ASM_COMPLETE = 1, NT_ASM_CLOSED = 2, NT_ASM_ERROR = 3,
       NT_ASM_MALFORMED = 4 };
// Reads what the socket has for the current message; NT_ASM_COMPLETE when it
// is whole (the caller starts the next with have = 0). A length outside
// 16..145 gives NT_ASM_MALFORMED; a receive of 0 bytes NT_ASM_CLOSED. It never
// reads past the message (a reader of single messages).
int nt_AssembleStep(int sock, nt_Assembler* a, uint32_t* bytes_read);

// The length a message head (id and uint16 length, 3 bytes) declares, or -1
// when it does not fit a command record (below 16 or above 145).
inline int nt_FrameLength(const uint8_t* head) {
  int length = head[NT_OFS_LENGTH] | head[NT_OFS_LENGTH + 1] << 8;
  return length < NT_HEAD || length > NT_MAX_MESSAGE ? -1 : length;
}

// The bulk reader of the client and the server: one receive takes as much as
// the socket has (up to 128 KiB), and the messages are then cut out of memory.
enum { NT_STREAM_BUFFER = 131072 };
struct nt_Stream {
  uint8_t buf[NT_STREAM_BUFFER];
  int pos;  // bytes before pos are taken
  int len;  // bytes before len are filled
};
enum { NT_FILL_CLOSED = -1, NT_FILL_ERROR = -2 };
void nt_StreamReset(nt_Stream* st);
// Bytes received and not yet taken.
int nt_StreamPending(const nt_Stream* st);
// Appends up to n bytes from memory; returns how many fitted.
int nt_StreamPut(nt_Stream* st, const void* data, int n);
// One receive into the free space: the bytes read (> 0), 0 when the socket
// has nothing now (or the buffer is full), NT_FILL_CLOSED when the peer
// closed, NT_FILL_ERROR on an error (pnet_LastError has the code).
int nt_StreamFill(nt_Stream* st, int sock);
// Takes the next whole message into rec (NT_RECORD bytes, zero beyond the
// message): NT_ASM_COMPLETE, NT_ASM_PARTIAL when it is not complete yet (its
// bytes stay), NT_ASM_MALFORMED when its length does not fit a record.
int nt_StreamNext(nt_Stream* st, uint8_t* rec);

// ----------------------------------------------------------- transport
extern int nt_Socket;      // -1 in a local game
extern int nt_Failed;      // a connection ended; cleared by nt_Connect
extern int32_t nt_LastRequCount;
// The Count of the last posted sync, kept by the command layer; only the
// receive diagnostics read it.
extern int32_t nt_SyncCount;
// Receive state: the record being received (null when none) and its count.
extern uint8_t* nt_RecvRecord;
extern uint16_t nt_RecvCount;
// Send state: the record being sent (null when none) and its count.
extern const uint8_t* nt_SendRecord;
extern uint16_t nt_SendCount;

struct nt_IdStats {
  uint32_t recv_packets, recv_bytes, sent_packets, sent_bytes;
};
struct nt_StatsTable {
  nt_IdStats id[NT_COMMAND_IDS];
  uint32_t recv_packets, recv_bytes, sent_packets, sent_bytes;
};
extern nt_StatsTable nt_Stats;

// Connects to a server; returns the socket or -1. Always first resets the
// statistics and the receive and send state and clears nt_Failed; a null
// host means a local game and returns -1 at once.
int nt_Connect(const char* host, int port);
void nt_Disconnect();
// Whether a server connection exists (a network game).
int nt_HasServerSocket();
// Points the receive at a record (count 0).
void nt_StartRecv(uint8_t* rec);
// Continues the receive; 1 when the connection was closed (or a local game),
// else 0. Clears nt_RecvRecord when the message is complete.
int nt_Recv();
// Starts sending the first `length` bytes of a record.
void nt_StartSend(const uint8_t* rec);
// Continues the send; 1 when the connection was closed (or a local game).
// The record is copied into the send buffer (the send state is cleared once
// it is there) and everything in the buffer goes out in one call.
int nt_Send();
// Messages go out in bulk: records are appended to the send buffer, and one
// call sends all of it that the socket takes.
enum { NT_SEND_BUFFER = 131072 };
// Appends the first `length` bytes of a record: 1 appended, 0 no room now,
// -1 the record's length does not fit a record (reported; nothing appended).
int nt_QueueSend(const uint8_t* rec);
// Sends what the buffer holds; 1 when the connection was closed (or a local
// game), else 0.
int nt_FlushSend();
// Bytes in the send buffer not yet taken by the socket.
int nt_SendPending();

void nt_ResetStats();
// Formats the report lines into a local buffer (the report has no output);
// returns the length of the text, and clears the counters.
int nt_ReportStats();
void nt_CountMessage(const uint8_t* rec, int length, int sent);
// Reports the text of a socket error code through the error handler.
void nt_WinsockError(int code);
const char* nt_WinsockErrorText(int code, char* buf, size_t size);

// ---------------------------------------------------------- broadcasts
enum { NT_DISCOVERY_PORT = 12345, NT_HOST_ENTRY = 128 };
extern int nt_BroadcastSocket;
void nt_OpenBroadcast(int port);
int nt_SendBroadcast(const void* data, int length);
void nt_CloseBroadcast();
// Listens for host announcements; entries receive maximum x 128 bytes.
int nt_ListenBroadcast(int port, int milliseconds, void* entries, int maximum);
// Same, on a given bound UDP socket (tests pass their own socket).
int nt_ListenOnSocket(int sock, int milliseconds, void* entries, int maximum);
const char* nt_GetLocalAddress();
