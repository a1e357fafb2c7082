// Sockets for the network transport and the server: non-blocking TCP
// (client and listening side) and UDP datagrams with broadcast. Nothing above
// this layer includes an OS socket header.
//
// Error codes are the Winsock numbers the transport reports (10035 would
// block, 10054 reset by the peer ...), so the layers above need no errno.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  PNET_WOULDBLOCK = -1,  // nothing could be moved now; try again later
  PNET_ERROR = -2,       // the socket failed; pnet_LastError() has the code
};
enum {
  PNET_E_INTR = 10004, PNET_E_FAULT = 10014, PNET_E_INVAL = 10022, PNET_E_WOULDBLOCK = 10035,
  PNET_E_INPROGRESS = 10036, PNET_E_NOTSOCK = 10038, PNET_E_MSGSIZE = 10040,
  PNET_E_OPNOTSUPP = 10045, PNET_E_NETDOWN = 10050, PNET_E_NETRESET = 10052,
  PNET_E_CONNABORTED = 10053, PNET_E_CONNRESET = 10054, PNET_E_NOTCONN = 10057,
  PNET_E_SHUTDOWN = 10058, PNET_E_TIMEDOUT = 10060, PNET_E_CONNREFUSED = 10061,
  PNET_E_HOSTUNREACH = 10065,
};

// The code of the last failed call on this thread.
int pnet_LastError();

// ------------------------------------------------------------------ TCP
// Starts a non-blocking connect to a dotted address or a host name; the
// socket has address reuse, no lingering and the given buffer sizes. Returns
// the socket or -1 (unknown host: error PNET_E_HOSTUNREACH).
int pnet_TcpConnect(const char* host, int port, int recv_buf, int send_buf);
// Waits up to ms for the socket to become writable: 1 connected, 0 time-out,
// -1 error (the connect failed).
int pnet_WaitWritable(int sock, int ms);
// Reads the socket's buffer sizes (for the connect trace).
int pnet_GetSendBuffer(int sock);
int pnet_GetRecvBuffer(int sock);
// Bytes moved (>= 0; a receive of 0 means the peer closed), PNET_WOULDBLOCK
// or PNET_ERROR. Never raises SIGPIPE.
int pnet_Send(int sock, const void* data, int n);
int pnet_Recv(int sock, void* data, int n);
// Shuts a socket down in both directions (ignores errors).
void pnet_Shutdown(int sock);
void pnet_Close(int sock);

// Listening socket on 127.0.0.1 (loopback_only) or every address; port 0
// picks a free port (see pnet_LocalPort). -1 on failure.
int pnet_TcpListen(int port, int loopback_only);
int pnet_LocalPort(int sock);
// Accepts one waiting connection (non-blocking): the new socket, or -1 when
// none waits or on error. It has no send delay and a send buffer of
// PNET_ACCEPT_SEND_BUFFER bytes.
enum { PNET_ACCEPT_SEND_BUFFER = 1 << 20 };
int pnet_Accept(int listen_sock);
// 1 when the peer of a connected socket is this machine's loopback address.
int pnet_PeerIsLoopback(int sock);
// Waits up to ms until one of the sockets is readable; returns the number of
// readable ones (ready[i] set to 1 for each), 0 on time-out, -1 on error.
int pnet_WaitReadable(const int* socks, int n, int ms, uint8_t* ready);
// Waits up to ms until one of the sockets is ready for what want[i] asks
// (PNET_WANT_READ, PNET_WANT_WRITE, both or neither); ready[i] gets the kinds
// that are ready (a hang-up or an error counts as readable). Returns the
// number of ready sockets, 0 on time-out, -1 on error.
enum { PNET_WANT_READ = 1, PNET_WANT_WRITE = 2 };
int pnet_WaitSockets(const int* socks, const uint8_t* want, int n, int ms, uint8_t* ready);

// ------------------------------------------------------------------ UDP
// A datagram socket bound to any address at port (0: any port), non-blocking.
int pnet_UdpOpen(int port, int broadcast);
// Sends one datagram to a dotted address (255.255.255.255 for broadcast).
int pnet_UdpSendTo(int sock, const char* addr, int port, const void* data, int n);
// Reads one datagram; the sender's dotted address goes to from (16 chars).
int pnet_UdpRecvFrom(int sock, void* data, int n, char* from, size_t from_size);

// The host name's first address as dotted text ("127.0.0.1" when unknown).
int pnet_LocalAddress(char* out, size_t out_size);
