// POSIX sockets behind the pnet_ functions.
#include "pnet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Wraps non-blocking IPv4 TCP and UDP sockets, handing plain descriptors to the caller and turning
// errno into Winsock-style codes. A client gets a descriptor from pnet_TcpConnect, learns the
// outcome from pnet_WaitWritable, then moves bytes with pnet_Send and pnet_Recv; a server listens,
// waits for readiness and accepts. The caller owns a returned descriptor and gives it back through
// pnet_Close. The shared state is this per-thread code, which a success does not clear, so read it
// only right after a failure.
static thread_local int t_last_error;

static int map_errno(int e) {
  switch (e) {
    case EINTR: return PNET_E_INTR;
    case EFAULT: return PNET_E_FAULT;
    case EINVAL: return PNET_E_INVAL;
    case EAGAIN: return PNET_E_WOULDBLOCK;
    case EINPROGRESS: return PNET_E_WOULDBLOCK;
    case EALREADY: return PNET_E_INPROGRESS;
    case EBADF:
    case ENOTSOCK: return PNET_E_NOTSOCK;
    case EMSGSIZE: return PNET_E_MSGSIZE;
    case EOPNOTSUPP: return PNET_E_OPNOTSUPP;
    case ENETDOWN: return PNET_E_NETDOWN;
    case ENETRESET: return PNET_E_NETRESET;
    case ECONNABORTED: return PNET_E_CONNABORTED;
    case ECONNRESET:
    case EPIPE: return PNET_E_CONNRESET;
    case ENOTCONN: return PNET_E_NOTCONN;
    case ESHUTDOWN: return PNET_E_SHUTDOWN;
    case ETIMEDOUT: return PNET_E_TIMEDOUT;
    case ECONNREFUSED: return PNET_E_CONNREFUSED;
    case EHOSTUNREACH: return PNET_E_HOSTUNREACH;
    // An errno without a case keeps its number above 10000: EACCES, 13 on Linux, becomes 10013.
    default: return 10000 + e;
  }
}
// Reads errno, so it has to run before close() or another call that may overwrite it. Functions
// that promise -1 write "fail(), -1" to record the code and drop the PNET_ERROR (-2) returned
// here.
static int fail() {
  t_last_error = map_errno(errno);
  return PNET_ERROR;
}

int pnet_LastError() { return t_last_error; }

static int set_nonblocking(int s) {
  int fl = fcntl(s, F_GETFL, 0);
  return fl >= 0 && fcntl(s, F_SETFL, fl | O_NONBLOCK) == 0;
}

static bool resolve(const char* host, int port, sockaddr_in* out) {
  memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons(static_cast<uint16_t>(port));
  // A dotted address is settled here without a lookup. A host name goes on to getaddrinfo(), which
  // can block the calling thread while it resolves.
  if (inet_pton(AF_INET, host, &out->sin_addr) == 1) return true;
  addrinfo hints{};
  // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid. Only the first
  // result's address is copied, so the port set above stays.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
  out->sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return true;
}

// A returned descriptor means only that the connect was started; pnet_WaitWritable tells whether
// it succeeded. On failure the socket is closed here, so -1 leaves nothing to release.
int pnet_TcpConnect(const char* host, int port, int recv_buf, int send_buf) {
  if (!host || port <= 0 || port > 65535) {
    t_last_error = PNET_E_INVAL;
    return -1;
  }
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return fail(), -1;
  int one = 1;
  linger lg{0, 0};
  // The buffer sizes are set before connect() because TCP settles its window scaling in the
  // handshake. The chain stops at the first failure, leaving that call's errno for fail().
  bool ok = setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
            setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) == 0 &&
            setsockopt(s, SOL_SOCKET, SO_RCVBUF, &recv_buf, sizeof recv_buf) == 0 &&
            setsockopt(s, SOL_SOCKET, SO_SNDBUF, &send_buf, sizeof send_buf) == 0 &&
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 && set_nonblocking(s);
  if (!ok) {
    fail();
    close(s);
    return -1;
  }
  sockaddr_in addr;
  if (!resolve(host, port, &addr)) {
    t_last_error = PNET_E_HOSTUNREACH;
    close(s);
    return -1;
  }
  // EINPROGRESS is the normal answer of a non-blocking connect, so it passes as success.
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    fail();
    close(s);
    return -1;
  }
  return s;
}

int pnet_WaitWritable(int sock, int ms) {
  pollfd p{sock, POLLOUT, 0};
  int r = poll(&p, 1, ms);
  if (r < 0) return fail(), -1;
  if (r == 0) {
    t_last_error = PNET_E_TIMEDOUT;
    return 0;
  }
  // poll() also wakes for a failed connect, so its return alone proves nothing. SO_ERROR holds the
  // connect's result, 0 for success, and reading it clears it.
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return fail(), -1;
  if (err) {
    t_last_error = map_errno(err);
    return -1;
  }
  return 1;
}

// Gives -1 on failure without touching t_last_error. Linux reports twice the size that was set, so
// a granted 65536 reads back as 131072.
static int get_int_opt(int sock, int opt) {
  int v = 0;
  socklen_t len = sizeof v;
  return getsockopt(sock, SOL_SOCKET, opt, &v, &len) == 0 ? v : -1;
}
int pnet_GetSendBuffer(int sock) { return get_int_opt(sock, SO_SNDBUF); }
int pnet_GetRecvBuffer(int sock) { return get_int_opt(sock, SO_RCVBUF); }

// Can send fewer than n bytes; the caller must keep the rest and send it later. MSG_NOSIGNAL turns
// a write to a closed connection into EPIPE, reported as PNET_E_CONNRESET, instead of a signal
// that would by default end the process.
int pnet_Send(int sock, const void* data, int n) {
  if (n <= 0) return 0;
  ssize_t r = send(sock, data, static_cast<size_t>(n), MSG_NOSIGNAL);
  if (r >= 0) return static_cast<int>(r);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    t_last_error = PNET_E_WOULDBLOCK;
    return PNET_WOULDBLOCK;
  }
  return fail();
}

int pnet_Recv(int sock, void* data, int n) {
  // A request for no bytes also gives 0, so a caller that takes 0 for a closed peer must pass a
  // positive n.
  if (n <= 0) return 0;
  ssize_t r = recv(sock, data, static_cast<size_t>(n), 0);
  if (r >= 0) return static_cast<int>(r);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    t_last_error = PNET_E_WOULDBLOCK;
    return PNET_WOULDBLOCK;
  }
  return fail();
}

// The descriptor stays allocated afterwards, so pnet_Close must still follow.
void pnet_Shutdown(int sock) {
  if (sock >= 0) shutdown(sock, SHUT_RDWR);
}
void pnet_Close(int sock) {
  if (sock >= 0) close(sock);
}

int pnet_TcpListen(int port, int loopback_only) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return fail(), -1;
  int one = 1;
  // Lets bind() succeed while connections of an earlier run are still in TIME_WAIT.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(loopback_only ? INADDR_LOOPBACK : INADDR_ANY);
  // Non-blocking mode is what makes pnet_Accept return at once when no connection waits.
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, SOMAXCONN) != 0 ||
      !set_nonblocking(s)) {
    fail();
    close(s);
    return -1;
  }
  return s;
}

int pnet_LocalPort(int sock) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return fail(), -1;
  return ntohs(a.sin_port);
}

int pnet_Accept(int listen_sock) {
  // Linux does not pass the listener's O_NONBLOCK on to accepted sockets, so it is requested here.
  // With nobody waiting the code becomes PNET_E_WOULDBLOCK, which tells an idle listener from a
  // real error.
  int s = accept4(listen_sock, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (s < 0) return fail(), -1;
  int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A relay hands a whole receive (up to 128 KiB) to each peer at once: a
  // send buffer that takes it spares a wait for the socket to drain before
  // the rest goes out (the kernel's first buffer is far smaller).
  int send_buf = PNET_ACCEPT_SEND_BUFFER;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, &send_buf, sizeof send_buf);
  return s;
}

// Takes at most 64 sockets. The ready array is written only when poll() succeeds, so look at it
// only after a positive result.
int pnet_WaitReadable(const int* socks, int n, int ms, uint8_t* ready) {
  enum { MAX = 64 };
  if (n < 0 || n > MAX) {
    t_last_error = PNET_E_INVAL;
    return -1;
  }
  pollfd p[MAX];
  for (int i = 0; i < n; ++i) p[i] = pollfd{socks[i], POLLIN, 0};
  int r = poll(p, static_cast<nfds_t>(n), ms);
  if (r < 0) {
    if (errno == EINTR) return 0;
    return fail(), -1;
  }
  int count = 0;
  for (int i = 0; i < n; ++i) {
    // Hang-ups and errors count so that the caller goes on to pnet_Recv and learns of them there.
    // poll() skips a negative descriptor, which leaves its entry 0.
    ready[i] = (p[i].revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
    count += ready[i];
  }
  return count;
}

int pnet_WaitSockets(const int* socks, const uint8_t* want, int n, int ms, uint8_t* ready) {
  enum { MAX = 64 };
  if (n < 0 || n > MAX) {
    t_last_error = PNET_E_INVAL;
    return -1;
  }
  pollfd p[MAX];
  for (int i = 0; i < n; ++i) {
    short ev = 0;
    if (want[i] & PNET_WANT_READ) ev |= POLLIN;
    if (want[i] & PNET_WANT_WRITE) ev |= POLLOUT;
    p[i] = pollfd{socks[i], ev, 0};
  }
  int r = poll(p, static_cast<nfds_t>(n), ms);
  if (r < 0) {
    // A signal returns 0 like a time-out, so flags from an earlier call are cleared first.
    for (int i = 0; i < n; ++i) ready[i] = 0;
    if (errno == EINTR) return 0;
    return fail(), -1;
  }
  int count = 0;
  for (int i = 0; i < n; ++i) {
    ready[i] = 0;
    // poll() reports POLLHUP and POLLERR even unasked, so a socket with want 0 can still come back
    // as readable.
    if (p[i].revents & (POLLIN | POLLHUP | POLLERR)) ready[i] |= PNET_WANT_READ;
    if (p[i].revents & POLLOUT) ready[i] |= PNET_WANT_WRITE;
    // A socket counts once: ready 3, for read and write together, adds 1.
    count += ready[i] != 0;
  }
  return count;
}

int pnet_UdpOpen(int port, int broadcast) {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return fail(), -1;
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Without SO_BROADCAST the kernel refuses sends to a broadcast address, so a failure here fails
  // the open.
  if (broadcast && setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
    fail();
    close(s);
    return -1;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !set_nonblocking(s)) {
    fail();
    close(s);
    return -1;
  }
  return s;
}

int pnet_UdpSendTo(int sock, const char* addr, int port, const void* data, int n) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  // Only dotted addresses pass; a host name gives PNET_E_INVAL and no lookup takes place.
  if (!addr || inet_pton(AF_INET, addr, &a.sin_addr) != 1) {
    t_last_error = PNET_E_INVAL;
    return PNET_ERROR;
  }
  ssize_t r = sendto(sock, data, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (r >= 0) return static_cast<int>(r);
  if (errno == EAGAIN || errno == EWOULDBLOCK) return PNET_WOULDBLOCK;
  return fail();
}

// One call takes one datagram. Bytes beyond n are lost, and 0 means an empty datagram, not a
// closed peer.
int pnet_UdpRecvFrom(int sock, void* data, int n, char* from, size_t from_size) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ssize_t r = recvfrom(sock, data, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&a), &len);
  if (r < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return PNET_WOULDBLOCK;
    return fail();
  }
  if (from && from_size) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    snprintf(from, from_size, "%s", text);
  }
  return static_cast<int>(r);
}

int pnet_LocalAddress(char* out, size_t out_size) {
  if (!out || !out_size) return 0;
  // gethostname() is not given the last byte, whose zero keeps a cut name terminated.
  char name[513] = "";
  sockaddr_in a{};
  if (gethostname(name, sizeof name - 1) != 0 || !resolve(name, 0, &a)) {
    snprintf(out, out_size, "127.0.0.1");
    return 0;
  }
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  snprintf(out, out_size, "%s", text);
  return 1;
}

int pnet_PeerIsLoopback(int sock) {
  sockaddr_storage a{};
  socklen_t n = sizeof a;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
  if (a.ss_family == AF_INET) {
    uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(&a)->sin_addr.s_addr);
    return (ip >> 24) == 127;
  }
  if (a.ss_family == AF_INET6) {
    const in6_addr& ip = reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&ip) ? 1 : 0;
  }
  return 0;
}
