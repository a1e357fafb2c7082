// The client side of the transport: connect, partial sends and receives,
// statistics, socket error texts and the host announcements.
#include "nt.h"

#include <cstdio>
#include <cstring>

#include "err.h"
#include "os.h"
#include "pnet.h"

// Moves command records over one TCP connection and gathers host announcements over UDP. Incoming
// bytes go from the socket into s_in, from which nt_Recv cuts one message per call into
// nt_RecvRecord; outgoing records are copied into s_out by nt_QueueSend and leave through
// nt_FlushSend. nt_Connect has to succeed before anything moves: while nt_Socket is negative,
// nt_Recv, nt_Send and nt_FlushSend return 1. Errors and malformed input end in nt_Disconnect,
// which empties both buffers.
int nt_Socket = -1;
int nt_Failed;
int32_t nt_LastRequCount;
int32_t nt_SyncCount;
uint8_t* nt_RecvRecord;
uint16_t nt_RecvCount;
const uint8_t* nt_SendRecord;
uint16_t nt_SendCount;
nt_StatsTable nt_Stats;
int nt_BroadcastSocket = -1;
// The limited broadcast address; with its terminator it fills the 16 bytes exactly.
static char s_bc_addr[16] = "255.255.255.255";
static int s_bc_port;
// What the socket gave and no message has taken yet, and what waits to go out.
static nt_Stream s_in;
// The last receive took all the socket had (it did not fill the room): the
// next incomplete message ends this round of receives without asking again.
static bool s_in_drained;
static uint8_t s_out[NT_SEND_BUFFER];
// Bytes from s_out_pos up to s_out_len are queued and unsent; s_out_pos never passes s_out_len.
static int s_out_pos, s_out_len;

// 16 waits of 500 ms give a connect about 8 seconds at most.
enum { RECV_BUFFER = 262144, SEND_BUFFER = 131072, CONNECT_WAITS = 16, CONNECT_WAIT_MS = 500 };

// A trace goes to no output; it is formatted so that a debugger sees it.
static void trace(const char* fmt, long a, long b) {
  char text[160];
  snprintf(text, sizeof text, fmt, a, b);
  (void)text;
}

static void close_socket(int s) {
  pnet_Shutdown(s);
  pnet_Close(s);
}

// nt_Socket is set only once the connection is up, so nt_HasServerSocket stays 0 after a failure.
int nt_Connect(const char* host, int port) {
  nt_ResetStats();
  if (nt_Socket >= 0) close_socket(nt_Socket);
  nt_Socket = -1;
  nt_RecvRecord = nullptr;
  nt_RecvCount = 0;
  nt_SendRecord = nullptr;
  nt_SendCount = 0;
  // Bytes left from an old connection would otherwise be read as the head of the new one's first
  // message.
  nt_StreamReset(&s_in);
  s_in_drained = false;
  s_out_pos = s_out_len = 0;
  nt_Failed = 0;
  if (!host) return -1;
  int s = pnet_TcpConnect(host, port, RECV_BUFFER, SEND_BUFFER);
  if (s < 0) {
    nt_WinsockError(pnet_LastError());
    return -1;
  }
  int r = 0;
  // A result of 0 means keep waiting; 1 or a failure ends the loop at once.
  for (int i = 0; i < CONNECT_WAITS && r == 0; ++i) r = pnet_WaitWritable(s, CONNECT_WAIT_MS);
  // Running out of waits leaves r at 0 and counts as a failure too, so the unfinished socket is
  // closed here.
  if (r != 1) {
    nt_WinsockError(pnet_LastError());
    close_socket(s);
    return -1;
  }
  // trace hands two values to every format; printf ignores the one this text does not use.
  trace("getsockopt SO_SNDBUF: %ld", pnet_GetSendBuffer(s), 0);
  trace("getsockopt SO_RCVBUF: %ld", pnet_GetRecvBuffer(s), 0);
  nt_Socket = s;
  return s;
}

// May be called repeatedly: nt_Failed is raised only when a socket was open, so a local game does
// not set it here. Whole messages still waiting in s_in and unsent bytes in s_out are dropped.
void nt_Disconnect() {
  if (nt_Socket >= 0) {
    close_socket(nt_Socket);
    nt_Socket = -1;
    nt_Failed = 1;
  }
  nt_RecvRecord = nullptr;
  nt_SendRecord = nullptr;
  nt_StreamReset(&s_in);
  s_in_drained = false;
  s_out_pos = s_out_len = 0;
}

int nt_HasServerSocket() { return nt_Socket >= 0; }

// The record needs NT_RECORD bytes, because nt_StreamNext also clears what lies behind the
// message, and it must stay valid until nt_Recv sets nt_RecvRecord to null.
void nt_StartRecv(uint8_t* rec) {
  nt_RecvRecord = rec;
  nt_RecvCount = 0;
}

// Looks in s_in first and asks the socket only when no whole message is there. A finished and an
// unfinished message both return 0, so the caller tells them apart by nt_RecvRecord being null.
int nt_Recv() {
  if (nt_Socket < 0) return 1;
  if (!nt_RecvRecord) return 0;
  bool filled = false;
  for (;;) {
    int r = nt_StreamNext(&s_in, nt_RecvRecord);
    if (r == NT_ASM_COMPLETE) break;
    if (r == NT_ASM_MALFORMED) {
      // nt_StreamNext leaves a malformed message in place, so its head can still be read for the
      // report. The length is the only framing, so the start of the next message cannot be found
      // and the connection has to end.
      const uint8_t* head = s_in.buf + s_in.pos;
      err_Messagef("nt_Recv(): message of command %u with length %u does not fit a command record",
                   head[NT_OFS_ID], nt_GetU16(head + NT_OFS_LENGTH));
      nt_Disconnect();
      return 1;
    }
    int pending = nt_StreamPending(&s_in);
    nt_RecvCount = static_cast<uint16_t>(pending < NT_MAX_MESSAGE ? pending : NT_MAX_MESSAGE);
    // One receive per call takes everything the socket has; a message still
    // incomplete after it waits for the next call.
    if (filled) return 0;
    // Ends a caller's loop over the buffered messages without another receive; clearing the flag
    // lets a later call ask the socket again.
    if (s_in_drained) {
      s_in_drained = false;
      return 0;
    }
    filled = true;
    // Measured before the fill, since the fill uses up the room. With 131072 bytes free, a receive
    // of 300 sets s_in_drained and one of 131072 does not.
    int room = NT_STREAM_BUFFER - nt_StreamPending(&s_in);
    int n = nt_StreamFill(&s_in, nt_Socket);
    s_in_drained = n > 0 && n < room;
    if (n == 0) return 0;
    if (n == NT_FILL_CLOSED) {
      nt_Disconnect();
      return 1;
    }
    if (n == NT_FILL_ERROR) {
      nt_WinsockError(pnet_LastError());
      nt_Disconnect();
      return 1;
    }
    // Byte totals grow at the socket and packet totals per whole message, so the bytes of an
    // unfinished message are already included.
    nt_Stats.recv_bytes += static_cast<uint32_t>(n);
  }
  const uint8_t* rec = nt_RecvRecord;
  nt_RecvCount = nt_GetU16(rec + NT_OFS_LENGTH);
  int32_t slot = nt_GetI32(rec + NT_OFS_SLOT);
  // Records with slot -1 stand outside the counted sequence and are not checked.
  if (slot != -1) {
    int32_t count = nt_GetI32(rec + NT_OFS_COUNT);
    // Counts are expected to rise by one. After 10, an 11 is in order; a 13 is traced as lost and
    // becomes the new last count, so that 14 fits again.
    if (count == nt_LastRequCount + 1) {
      nt_LastRequCount = count;
    } else if (count == nt_SyncCount) {
      trace("nt_Recv(): Received a Command with Count == cm_LastSyncCount, cmd->Count is %li, LastRequCnt is %li",
            count, nt_LastRequCount);
    } else if (rec[NT_OFS_ID] == NT_CMD_SYSMSG && rec[NT_OFS_BODY] == NT_SYNC_SUBTYPE) {
      // The sync cases leave nt_LastRequCount alone, so the next ordinary record is still measured
      // against the last counted one.
      trace("nt_Recv(): Received Sync, cmd->Count is %li, LastRequCnt is %li", count, nt_LastRequCount);
    } else {
      trace("nt_Recv(): Lost a Command, cmd->Count is %li, nt_LastRequCount is %li", count,
            nt_LastRequCount);
      nt_LastRequCount = count;
    }
  }
  nt_CountMessage(rec, nt_RecvCount, 0);
  nt_RecvRecord = nullptr;
  return 0;
}

// Only the pointer is kept: the record must stay valid and unchanged until nt_SendRecord is null
// again.
void nt_StartSend(const uint8_t* rec) {
  nt_SendRecord = rec;
  nt_SendCount = 0;
}

int nt_QueueSend(const uint8_t* rec) {
  int length = nt_GetU16(rec + NT_OFS_LENGTH);
  if (length < NT_HEAD || length > NT_MAX_MESSAGE) {
    err_Messagef("nt_Send(): record of command %u has the length %i", rec[0], length);
    return -1;
  }
  // Sent bytes at the front are reclaimed only when the tail is too short. With s_out_pos 1000,
  // s_out_len 131000 and a record of 145, the 130000 unsent bytes move to the front and the record
  // ends at 130145.
  if (s_out_len + length > NT_SEND_BUFFER && s_out_pos > 0) {
    memmove(s_out, s_out + s_out_pos, static_cast<size_t>(s_out_len - s_out_pos));
    s_out_len -= s_out_pos;
    s_out_pos = 0;
  }
  if (s_out_len + length > NT_SEND_BUFFER) return 0;
  memcpy(s_out + s_out_len, rec, static_cast<size_t>(length));
  s_out_len += length;
  // Counted when queued, not when sent; the byte total follows in nt_FlushSend.
  nt_CountMessage(rec, length, 1);
  return 1;
}

int nt_SendPending() { return s_out_len - s_out_pos; }

int nt_FlushSend() {
  if (nt_Socket < 0) return 1;
  while (s_out_pos < s_out_len) {
    int r = pnet_Send(nt_Socket, s_out + s_out_pos, s_out_len - s_out_pos);
    // What the socket did not take stays between the two marks and goes out first on the next
    // call, so records keep their order.
    if (r == PNET_WOULDBLOCK) return 0;
    if (r == PNET_ERROR) {
      nt_WinsockError(pnet_LastError());
      nt_Disconnect();
      return 1;
    }
    s_out_pos += r;
    nt_Stats.sent_bytes += static_cast<uint32_t>(r);
  }
  s_out_pos = s_out_len = 0;
  return 0;
}

int nt_Send() {
  if (nt_Socket < 0) return 1;
  if (nt_SendRecord) {
    int r = nt_QueueSend(nt_SendRecord);
    if (r == 0) {
      // The buffer is full: make room, then try once more.
      if (nt_FlushSend()) return 1;
      // If the socket took too little, this gives 0 again and nt_SendRecord stays set for the next
      // call.
      r = nt_QueueSend(nt_SendRecord);
    }
    // A refused record (-1) is let go as well; otherwise each later call would report it again.
    if (r != 0) nt_SendRecord = nullptr;
  }
  return nt_FlushSend();
}

// ---------------------------------------------------------- statistics

void nt_ResetStats() { memset(&nt_Stats, 0, sizeof nt_Stats); }

void nt_CountMessage(const uint8_t* rec, int length, int sent) {
  uint8_t id = rec[NT_OFS_ID];
  if (sent) nt_Stats.sent_packets++;
  else nt_Stats.recv_packets++;
  if (id >= NT_COMMAND_IDS || length <= id) return;
  nt_IdStats& s = nt_Stats.id[id];
  if (sent) {
    s.sent_packets++;
    s.sent_bytes += static_cast<uint32_t>(length);
  } else {
    s.recv_packets++;
    s.recv_bytes += static_cast<uint32_t>(length);
  }
}

// A whole of 0 gives 0 instead of a division by zero. The double comes first, so the product
// cannot overflow 32 bits: 1 of 4 gives 25.
static double pct(uint32_t part, uint32_t whole) { return whole ? 100.0 * part / whole : 0.0; }

int nt_ReportStats() {
  static char text[NT_COMMAND_IDS * 160 + 160];
  const nt_StatsTable& t = nt_Stats;
  int n = snprintf(text, sizeof text, "Recv: %u Packets w/ %u bytes, Send: %u Packets w/ %u bytes\n",
                   t.recv_packets, t.recv_bytes, t.sent_packets, t.sent_bytes);
  // snprintf returns the length it wanted, so n can pass the buffer size; the loop then stops
  // before the size left goes negative, and the return value is capped to the text really stored.
  for (int i = 0; i < NT_COMMAND_IDS && n < (int)sizeof text; ++i) {
    const nt_IdStats& s = t.id[i];
    n += snprintf(text + n, sizeof text - n,
                  "%u. Recv: %u Packets (%02f%%) w/ %u bytes (%02f%%), Send: %u Packets (%02f%%) w/ %u "
                  "bytes (%02f%%)\n",
                  (unsigned)i, s.recv_packets, pct(s.recv_packets, t.recv_packets), s.recv_bytes,
                  pct(s.recv_bytes, t.recv_bytes), s.sent_packets, pct(s.sent_packets, t.sent_packets),
                  s.sent_bytes, pct(s.sent_bytes, t.sent_bytes));
  }
  nt_ResetStats();
  return n < (int)sizeof text ? n : (int)sizeof text - 1;
}

// -------------------------------------------------------------- errors

const char* nt_WinsockErrorText(int code, char* buf, size_t size) {
  static const struct {
    int code;
    const char* text;
  } kTexts[] = {
      {10004, "WSAEINTR: The (blocking) call was canceled through WSACancelBlockingCall."},
      {10014, "WSAEFAULT: The buf parameter is not completely contained in a valid part of the user address space"},
      {10022, "WSAEINVAL: The socket has not been bound with bind, or an unknown flag was specified, or MSG_OOB was specified for a socket with SO_OOBINLINE enabled or (for byte stream sockets only) len was zero or negative."},
      {10035, "WSAEWOULDBLOCK: The socket is marked as nonblocking and the receive operation would block."},
      {10036, "WSAEINPROGRESS: A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a callback function."},
      {10038, "WSAENOTSOCK: The descriptor is not a socket."},
      {10040, "WSAEMSGSIZE: The message was too large to fit into the specified buffer and was truncated."},
      {10045, "WSAEOPNOTSUPP: MSG_OOB was specified, but the socket is not stream-style such as type SOCK_STREAM, OOB data is not supported in the communication domain associated with this socket, or the socket is unidirectional and supports only send operations."},
      {10050, "WSAENETDOWN: The network subsystem has failed!"},
      {10052, "WSAENETRESET: The connection has been broken due to the keep-alive activity detecting a failure while the operation was in progress."},
      {10053, "WSAECONNABORTED: The virtual circuit was terminated due to a time-out or other failure. The application should close the socket as it is no longer usable."},
      {10054, "WSAECONNRESET: The virtual circuit was reset by the remote side executing a hard or abortive close. The application should close the socket as it is no longer usable. On a UPD-datagram socket this error would indicate that a previous send operation resulted in an ICMP >Port Unreachable< message."},
      {10057, "WSAENOTCONN: The socket is not connected."},
      {10058, "WSAESHUTDOWN: The socket has been shut down; it is not possible to receive on a socket after shutdown has been invoked with how set to SD_RECEIVE or SD_BOTH."},
      {10060, "WSAETIMEDOUT: The connection has been dropped because of a network failure or because the peer system failed to respond."},
      {10093, "WSANOTINITIALISED"},
  };
  // A known code returns a constant text and leaves buf alone; an unknown one is written into buf,
  // so that result lives only as long as the caller's buffer.
  for (const auto& t : kTexts)
    if (t.code == code) return t.text;
  snprintf(buf, size, "Unknown winsock error %u!!!", (unsigned)code);
  return buf;
}

void nt_WinsockError(int code) {
  char buf[64];
  err_Messagef("%s (units/net/nt.cpp)", nt_WinsockErrorText(code, buf, sizeof buf));
}

// ---------------------------------------------------------- broadcasts

void nt_OpenBroadcast(int port) {
  // While the socket is open a second call changes nothing, not even the port.
  if (nt_BroadcastSocket >= 0) return;
  nt_BroadcastSocket = pnet_UdpOpen(0, 1);
  s_bc_port = port;
}

int nt_SendBroadcast(const void* data, int length) {
  if (nt_BroadcastSocket < 0 || !data || length <= 0) return 0;
  return pnet_UdpSendTo(nt_BroadcastSocket, s_bc_addr, s_bc_port, data, length) == length;
}

void nt_CloseBroadcast() {
  if (nt_BroadcastSocket >= 0) pnet_Close(nt_BroadcastSocket);
  nt_BroadcastSocket = -1;
}

// Each entry is 128 bytes: the sender's address in the first 16, the announcement from 16 on, and
// an int32 at 124. Returns the number of entries filled, or -2 when there is room for none.
int nt_ListenOnSocket(int sock, int milliseconds, void* entries, int maximum) {
  if (maximum <= 0) return -2;
  uint8_t* out = static_cast<uint8_t*>(entries);
  memset(out, 0, static_cast<size_t>(maximum) * NT_HOST_ENTRY);
  int found = 0;
  uint32_t t0 = os_TimeMs();
  // The unsigned difference stays right when the millisecond clock wraps around.
  while (found < maximum && os_TimeMs() - t0 < static_cast<uint32_t>(milliseconds)) {
    uint8_t d[256];
    char from[16] = "";
    int n = pnet_UdpRecvFrom(sock, d, sizeof d, from, sizeof from);
    if (n < 0) {
      uint8_t ready = 0;
      int remaining = milliseconds - static_cast<int>(os_TimeMs() - t0);
      // Waits in slices of at most 50 ms, so the loop neither spins nor overshoots the time left
      // by much.
      if (remaining > 0) pnet_WaitReadable(&sock, 1, remaining < 50 ? remaining : 50, &ready);
      continue;
    }
    // The length test comes first because the two fields read after it need 6 bytes.
    if (n < 6 || nt_GetU16(d) != 1 || nt_GetU16(d + 4) != 106) continue;
    int kind = nt_GetU16(d + 2);
    if (kind != 1 && kind != 4) continue;
    bool seen = false;
    // Hosts repeat their announcements; the first one from an address is kept and later ones are
    // ignored.
    for (int i = 0; i < found; ++i)
      if (strncmp(reinterpret_cast<char*>(out + i * NT_HOST_ENTRY), from, 16) == 0) seen = true;
    if (seen) continue;
    uint8_t* e = out + found * NT_HOST_ENTRY;
    snprintf(reinterpret_cast<char*>(e), 16, "%s", from);
    int want = kind == 1 ? 42 : 106;
    // At most 106 bytes are copied, ending at 122, before the number at 124. A shorter datagram
    // leaves zeros behind it from the clearing above.
    memcpy(e + 16, d, static_cast<size_t>(n < want ? n : want));
    nt_SetI32(e + 124, kind == 1 ? 63 : 127);
    found++;
  }
  return found;
}

int nt_ListenBroadcast(int port, int milliseconds, void* entries, int maximum) {
  if (maximum <= 0) return -2;
  // The menu shows no stale hosts, also when the socket cannot be set up.
  memset(entries, 0, static_cast<size_t>(maximum) * NT_HOST_ENTRY);
  int s = pnet_UdpOpen(port, 0);
  if (s < 0) {
    fprintf(stderr, "WSAStartup failed with error %d\n", pnet_LastError());
    return -1;
  }
  int n = nt_ListenOnSocket(s, milliseconds, entries, maximum);
  pnet_Close(s);
  return n;
}

const char* nt_GetLocalAddress() {
  static char addr[32];
  // The address is asked for until it is known, then kept; callers share this one buffer.
  if (!addr[0]) pnet_LocalAddress(addr, sizeof addr);
  return addr;
}
