// Fuzz target: the input is the byte stream a client sends to the server.
// It reaches the stream reader the server and the clients share in pieces
// (as receives would hand it over); every message the reader cuts out goes
// through the server's frame check, as the server's receive does. The
// reader must never hand over a message longer than a record or leave
// bytes of an earlier one behind it; the check must accept only what the
// length rule accepts.
//
// Then the same stream goes to a real server over the loopback interface,
// from a connection of its own beside a second player that said hello and
// reads through the game's client receive: the server relays, stamps, fills
// ids, follows groups and runs the day from it (the second player answers
// each barrier of the stream with its own). Whatever the first client
// sends, the server never sends either client a message its reader refuses,
// never drops the well-behaved player, and relays no more of the stream's
// messages than the frame check accepted.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "err.h"
#include "nt.h"
#include "pnet.h"
#include "srv.h"

// What the last input gave, for the corpus test.
int fuzz_net_frames = 0;    // messages cut out
int fuzz_net_accepted = 0;  // messages the server's check accepted
bool fuzz_net_malformed = false;
int fuzz_net_relayed = 0;   // messages of the stream the second player received
bool fuzz_net_served = false;  // the server part ran
bool fuzz_net_day_ended = false;  // a day the stream started ended with the round-over message

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// Closes with a reset: thousands of connections a minute leave no sockets
// waiting out their close behind them.
void CloseNow(int sock) {
  if (sock < 0) return;
  linger l{1, 0};
  setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  pnet_Close(sock);
}

// The first client's side: everything the server sends back to it must cut
// into whole messages.
struct Peer {
  int sock = -1;
  bool closed = false;
  nt_Stream in;
};

void DrainRaw(Peer& p) {
  while (!p.closed) {
    int n = nt_StreamFill(&p.in, p.sock);
    if (n == 0) break;
    if (n < 0) {
      p.closed = true;  // the server closed it: a stream it refused
      break;
    }
    uint8_t rec[NT_RECORD];
    int r;
    while ((r = nt_StreamNext(&p.in, rec)) == NT_ASM_COMPLETE) {
    }
    Check(r != NT_ASM_MALFORMED);
  }
}

// The second player reads through the client's own receive; it must never
// lose its connection here. It posts its barrier after each one of the
// stream's (as a machine ends its round information), so that the stream
// can start the day. Its own messages come back with its slot, the
// stream's with slot -1, the server's own with sender 0.
const int32_t kOwnSlot = 0x5EED;

void DrainClient(bool* saw_clock) {
  for (int guard = 0; guard < 100000; ++guard) {
    uint8_t rec[NT_RECORD];
    nt_StartRecv(rec);
    if (nt_Recv() != 0) abort();  // disconnected: a message it refused, or dropped by the server
    if (nt_RecvRecord) {          // nothing whole yet
      nt_RecvRecord = nullptr;
      return;
    }
    const bool server = rec[NT_OFS_SENDER] == 0;
    if (!server && nt_GetI32(rec + NT_OFS_SLOT) == kOwnSlot) continue;
    if (!server) fuzz_net_relayed++;
    if (server && rec[NT_OFS_ID] == 30) *saw_clock = true;
    if (rec[NT_OFS_ID] == NT_CMD_SYSMSG && rec[NT_OFS_BODY] == 2) fuzz_net_day_ended = true;
    if (!server && rec[NT_OFS_ID] == NT_CMD_SYSMSG && rec[NT_OFS_BODY] == 1) {
      uint8_t barrier[NT_RECORD] = {};
      barrier[NT_OFS_ID] = NT_CMD_SYSMSG;
      nt_SetU16(barrier + NT_OFS_LENGTH, 141);
      nt_SetI32(barrier + NT_OFS_SLOT, kOwnSlot);
      barrier[NT_OFS_BODY] = 1;
      if (nt_QueueSend(barrier) != 1 || nt_FlushSend() != 0) abort();
    }
  }
}

// One server for the whole run (its buffers take megabytes to clear): each
// input comes with two new connections, and once both have gone the server
// takes the next game as it took the first.
bool OpenServer() {
  srv_Options opt{};
  opt.port = -1;
  opt.players = 2;
  opt.loopback_only = 1;
  // A day of three clock steps, one a millisecond, so that a day the
  // stream starts also ends within the input.
  opt.clock_ms = 1;
  opt.clock_seconds = 6 * 3600;
  opt.resume_round = -1;
  return srv_Open(&opt) == 1;
}

void Serve(const uint8_t* data, size_t size, int piece) {
  static bool open = OpenServer();
  if (!open) return;
  if (srv_ClientCount() != 0) abort();  // the last input's connections are still there
  fuzz_net_served = true;
  static Peer a;
  a.closed = false;
  nt_StreamReset(&a.in);
  a.sock = pnet_TcpConnect("127.0.0.1", srv_Port(), 65536, 65536);
  if (a.sock < 0 || pnet_WaitWritable(a.sock, 2000) != 1) abort();
  srv_Step(0);  // the stream's connection comes first: it sends the world once it is a player
  if (nt_Connect("127.0.0.1", srv_Port()) < 0) abort();
  srv_Step(0);
  uint8_t hello[NT_RECORD] = {};
  hello[NT_OFS_ID] = NT_CMD_HELLO;
  nt_SetU16(hello + NT_OFS_LENGTH, 20);
  nt_SetI32(hello + NT_OFS_SLOT, -1);
  if (nt_QueueSend(hello) != 1 || nt_FlushSend() != 0) abort();
  bool clock = false;
  srv_Step(0);
  DrainClient(&clock);

  size_t at = 0;
  for (int guard = 0; at < size && !a.closed && guard < 1000000; ++guard) {
    int n = static_cast<int>(size - at < static_cast<size_t>(piece) ? size - at : piece);
    int r = pnet_Send(a.sock, data + at, n);
    if (r == PNET_ERROR) break;  // the server closed the connection
    if (r > 0) at += static_cast<size_t>(r);
    srv_Step(0);
    DrainRaw(a);
    DrainClient(&clock);
  }
  for (int i = 0; i < 4; ++i) {
    srv_Step(0);
    DrainRaw(a);
    DrainClient(&clock);
  }
  // A day that began runs to its end, one clock step a millisecond.
  for (int i = 0; clock && !fuzz_net_day_ended && i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    srv_Step(0);
    DrainRaw(a);
    DrainClient(&clock);
  }
  Check(fuzz_net_relayed <= fuzz_net_accepted);
  CloseNow(a.sock);
  a.sock = -1;
  int own = nt_Socket;
  nt_Socket = -1;
  CloseNow(own);
  nt_Disconnect();
  // The server sees both hang up.
  for (int i = 0; i < 1000 && srv_ClientCount() > 0; ++i) srv_Step(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refused messages report through the handler, which writes nowhere.
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  static const int kPieces[] = {1, 2, 3, 7, 64, 145, 4096, NT_STREAM_BUFFER + 1};
  const int piece = kPieces[size % (sizeof kPieces / sizeof kPieces[0])];
  static nt_Stream stream;
  nt_StreamReset(&stream);
  fuzz_net_frames = fuzz_net_accepted = fuzz_net_relayed = 0;
  fuzz_net_malformed = fuzz_net_served = fuzz_net_day_ended = false;
  size_t at = 0;
  while (!fuzz_net_malformed && at < size) {
    int n = static_cast<int>(size - at < static_cast<size_t>(piece) ? size - at : piece);
    int put = nt_StreamPut(&stream, data + at, n);
    at += static_cast<size_t>(put);
    for (;;) {
      uint8_t rec[NT_RECORD];
      memset(rec, 0xA5, sizeof rec);
      int r = nt_StreamNext(&stream, rec);
      if (r == NT_ASM_MALFORMED) fuzz_net_malformed = true;  // the server closes here
      if (r != NT_ASM_COMPLETE) break;
      int length = nt_GetU16(rec + NT_OFS_LENGTH);
      if (length < NT_HEAD || length > NT_MAX_MESSAGE) abort();
      for (int i = length; i < NT_RECORD; ++i)
        if (rec[i] != 0) abort();
      fuzz_net_frames++;
      if (srv_CheckFrame(rec, length)) {
        if (rec[NT_OFS_ID] >= NT_COMMAND_IDS || nt_CommandLength(rec) != length) abort();
        fuzz_net_accepted++;
      }
    }
    if (put == 0) break;
  }
  // Single bytes over the sockets would cost a system call each; the
  // server's reads take what the socket holds anyway.
  Serve(data, size, piece < NT_MAX_MESSAGE ? NT_MAX_MESSAGE * (1 + static_cast<int>(size % 3)) : piece);
  return 0;
}
