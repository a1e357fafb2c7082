// Commands per second: posted, looped back and executed in a local game;
// posted, relayed by the server to two clients, executed by the poster and
// received by the other client; and, as the reference, a plain TCP echo of
// the same bytes on loopback that, like the server, also forwards them to a
// second connection. The side-by-side run compares the relays alone: the
// same two clients (a sender of ready frames that takes back what it sent,
// and a second connection that cuts what it receives into records) talk to
// the server and to the echo in turn, batch by batch, and the ratio is that
// of their median batch times, with its median over repetitions. Every
// thread that has nothing to do waits in the kernel, so that the side not
// being timed takes no processor from the one that is.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench_model.h"
#include "bench_side.h"
#include "cm.h"
#include "nt.h"
#include "os.h"
#include "pnet.h"
#include "srv.h"

namespace {

constexpr int kId = 95;  // a fixed-length command whose executor the bench owns
int s_executed;

int Count(cm_Command*, cm_RequestState* st) {
  ++s_executed;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

cm_Command Record() {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = kId;
  return c;
}

// Posts a batch and steps the command layer until all of it has run.
bool RunBatch(int batch) {
  cm_Command c = Record();
  int target = s_executed + batch;
  for (int i = 0; i < batch; ++i)
    if (cm_PostCommand(&c) < 0) return false;
  uint32_t t0 = os_TimeMs();
  while (s_executed < target) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
    if (nt_Failed || os_TimeMs() - t0 > 10000) return false;
  }
  return true;
}

void BM_LocalLoopBack(benchmark::State& state) {
  bench_LoadModel();
  nt_Connect(nullptr, 0);
  cm_Init();
  cm_SetExecutor(kId, Count);
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state)
    if (!RunBatch(batch)) {
      state.SkipWithError("the local loop-back lost commands");
      break;
    }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_LocalLoopBack)->Arg(64)->Arg(1024)->MinWarmUpTime(0.2);

// The socket buffers of the client transport (receive 256 KiB, send
// 128 KiB), for every connection of a client, so that only what lies
// between the sockets differs.
int ClientSocket(int port) {
  int s = pnet_TcpConnect("127.0.0.1", port, 1 << 18, 1 << 17);
  if (s >= 0 && pnet_WaitWritable(s, 2000) != 1) {
    pnet_Close(s);
    s = -1;
  }
  return s;
}

// ------------------------------------------------------------ the server

// The second client reads everything the server relays to it, as the
// transport does (bulk receives cut into messages in memory), and counts
// the commands.
struct Drain {
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};  // the connection ended or broke
  std::atomic<int> got{0};
  std::thread thread;
};

// Cuts what the socket brings into records and counts the benchmark's
// commands, waiting in the kernel while nothing comes; the same for the
// server's second client and the echo's.
void DrainStream(Drain* d, int s) {
  auto stream = std::make_unique<nt_Stream>();
  nt_StreamReset(stream.get());
  uint8_t rec[NT_RECORD];
  while (!d->stop) {
    int n = nt_StreamFill(stream.get(), s);
    if (n < 0) break;
    if (n == 0) {
      uint8_t readable;
      pnet_WaitReadable(&s, 1, 5, &readable);
      continue;
    }
    int r, got = 0;
    while ((r = nt_StreamNext(stream.get(), rec)) == NT_ASM_COMPLETE) got += rec[NT_OFS_ID] == kId;
    if (got) {
      d->got.fetch_add(got, std::memory_order_release);
      d->got.notify_all();
    }
    if (r == NT_ASM_MALFORMED) break;
  }
  // Whoever waits for the count wakes and sees the end.
  d->ended = true;
  d->got.fetch_add(1 << 30, std::memory_order_release);
  d->got.notify_all();
}

// Waits in the kernel until the drain has counted `target` commands or ten
// seconds have passed; whether it got there.
bool WaitDrained(Drain* d, int target) {
  const uint32_t t0 = os_TimeMs();
  for (int got = d->got.load(std::memory_order_acquire); got < target; got = d->got.load(std::memory_order_acquire)) {
    if (os_TimeMs() - t0 > 10000 || d->ended) return false;
    d->got.wait(got, std::memory_order_acquire);
  }
  return !d->ended;
}

void DrainClient(Drain* d, int port) {
  int s = ClientSocket(port);
  if (s < 0) return;
  uint8_t hello[20] = {NT_CMD_HELLO, 20};
  nt_SetI32(hello + 16, static_cast<int32_t>(NT_HELLO_PROBE));
  pnet_Send(s, hello, sizeof hello);
  DrainStream(d, s);
  pnet_Close(s);
}

// The server runs on a thread of this process, as the hosting game runs it
// (and as the echo below runs); the poster is this thread's transport.
struct ServerPath {
  Drain drain;
  bool ok = false;

  const char* Open() {
    bench_LoadModel();
    srv_Options opt{};
    opt.port = -1;
    opt.players = 2;
    opt.loopback_only = 1;
    if (!srv_StartThread(&opt)) return "the server did not start";
    int port = srv_Port();
    drain.thread = std::thread(DrainClient, &drain, port);
    if (nt_Connect("127.0.0.1", port) < 0) return "the poster did not connect";
    cm_NetGameFlags = 0;  // the flags of the last run's game must not count
    cm_Init();
    cm_SetExecutor(kId, Count);
    for (uint32_t t0 = os_TimeMs(); !(cm_NetGameFlags & 4);) {
      cm_FlushOutgoing();
      cm_ReceiveCommands();
      cm_ExecCommand();
      if (nt_Failed || os_TimeMs() - t0 > 10000) return "the clients did not meet at the server";
      os_Sleep(1);
    }
    ok = true;
    return nullptr;
  }

  // A batch is through when the poster has run it and the other client has
  // received all of it.
  const char* Batch(int batch) {
    int target = drain.got + batch;
    if (!RunBatch(batch)) return "commands were lost on the way through the server";
    return WaitDrained(&drain, target) ? nullptr : "the other client did not get every command";
  }

  void Close() {
    nt_Disconnect();
    drain.stop = true;
    if (drain.thread.joinable()) drain.thread.join();
    srv_StopThread();
  }
};

// ------------------------------------------------------ the raw sender

// The client of the side-by-side run: sends a batch of ready frames (the
// bytes the command layer sends for the benchmark's command) and takes back
// as many bytes, waiting in the kernel whenever the socket can take nothing
// and has nothing.
struct Sender {
  int sock = -1;
  int length = 0;  // of one frame
  static inline uint8_t out[1024 * NT_MAX_MESSAGE], in[1024 * NT_MAX_MESSAGE];

  void Prepare() {
    cm_Command c = Record();
    length = nt_CommandLength(cm_Bytes(&c));
    nt_SetU16(cm_Bytes(&c) + NT_OFS_LENGTH, static_cast<uint16_t>(length));
    for (int i = 0; i < 1024; ++i) memcpy(out + i * length, cm_Bytes(&c), static_cast<size_t>(length));
  }

  bool Batch(int batch) {
    const int total = batch * length;
    int sent = 0, got = 0;
    while (got < total) {
      bool moved = false;
      if (sent < total) {
        int w = pnet_Send(sock, out + sent, total - sent);
        if (w > 0) sent += w, moved = true;
        else if (w != PNET_WOULDBLOCK) return false;
      }
      int r = pnet_Recv(sock, in + got, total - got);
      if (r > 0) got += r, moved = true;
      else if (r != PNET_WOULDBLOCK) return false;
      if (!moved) {
        const uint8_t want = static_cast<uint8_t>(PNET_WANT_READ | (sent < total ? PNET_WANT_WRITE : 0));
        uint8_t ready = 0;
        pnet_WaitSockets(&sock, &want, 1, 5, &ready);
      }
    }
    benchmark::DoNotOptimize(in[total - 1]);
    return true;
  }
};

// The server with the raw sender and the second client: the sender says
// hello and reads the server's replies up to its flags before the first
// batch.
struct RawServerPath {
  Drain drain;
  Sender sender;

  const char* Open() {
    bench_LoadModel();
    srv_Options opt{};
    opt.port = -1;
    opt.players = 2;
    opt.loopback_only = 1;
    if (!srv_StartThread(&opt)) return "the server did not start";
    const int port = srv_Port();
    drain.thread = std::thread(DrainClient, &drain, port);
    sender.sock = ClientSocket(port);
    if (sender.sock < 0) return "the sender did not connect";
    sender.Prepare();
    uint8_t hello[20] = {NT_CMD_HELLO, 20};
    nt_SetI32(hello + 16, static_cast<int32_t>(NT_HELLO_PROBE));
    if (pnet_Send(sender.sock, hello, sizeof hello) != static_cast<int>(sizeof hello)) return "no hello";
    // Its hello back, then the flags and its index once both are present.
    auto stream = std::make_unique<nt_Stream>();
    nt_StreamReset(stream.get());
    uint8_t rec[NT_RECORD];
    bool flags = false, index = false;
    for (uint32_t t0 = os_TimeMs(); !(flags && index);) {
      if (os_TimeMs() - t0 > 10000) return "the clients did not meet at the server";
      int n = nt_StreamFill(stream.get(), sender.sock);
      if (n < 0) return "the server closed the sender";
      if (n == 0) {
        uint8_t readable;
        pnet_WaitReadable(&sender.sock, 1, 5, &readable);
      }
      while (nt_StreamNext(stream.get(), rec) == NT_ASM_COMPLETE) {
        flags |= rec[NT_OFS_ID] == NT_CMD_NETFLAGS;
        index |= rec[NT_OFS_ID] == NT_CMD_SYSMSG;
      }
    }
    return nt_StreamPending(stream.get()) ? "the server sent more than its replies" : nullptr;
  }

  const char* Batch(int batch) {
    const int target = drain.got + batch;
    if (!sender.Batch(batch)) return "the server closed the sender";
    return WaitDrained(&drain, target) ? nullptr : "the other client did not get every command";
  }

  void Close() {
    if (sender.sock >= 0) pnet_Close(sender.sock);
    drain.stop = true;
    if (drain.thread.joinable()) drain.thread.join();
    srv_StopThread();
  }
};

// -------------------------------------------------------------- the echo

// The reference does what the server does with the bytes, and nothing
// else: each read from the sender goes back to the sender and to a second
// connection, and a batch is through when both have received all of it.
struct Echo {
  std::atomic<bool> stop{false};
  std::atomic<int> accepted{0};
};

// Sends all n bytes to each socket, to whichever takes them first, waiting
// in the kernel while neither takes any.
bool SendToAll(const int* socks, const uint8_t* data, int n, const Echo* e) {
  int at[2] = {0, 0};
  for (bool left = true; left && !e->stop;) {
    left = false;
    bool moved = false;
    uint8_t want[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      if (at[k] == n) continue;
      int w = pnet_Send(socks[k], data + at[k], n - at[k]);
      if (w > 0) at[k] += w, moved = true;
      else if (w != PNET_WOULDBLOCK) return false;
      left |= at[k] < n;
      want[k] = at[k] < n ? PNET_WANT_WRITE : 0;
    }
    if (left && !moved) {
      uint8_t ready[2] = {0, 0};
      pnet_WaitSockets(socks, want, 2, 5, ready);
    }
  }
  return true;
}

void EchoServer(int listener, Echo* e) {
  // The second connection is accepted first, then the sender.
  int socks[2] = {-1, -1};
  for (int k = 0; k < 2 && !e->stop;) {
    uint8_t readable;
    pnet_WaitReadable(&listener, 1, 5, &readable);
    socks[k] = pnet_Accept(listener);
    if (socks[k] >= 0) e->accepted = ++k;
  }
  const int sender = socks[1];
  const int order[2] = {sender, socks[0]};  // the sender first, as the server does
  static uint8_t buf[NT_STREAM_BUFFER];     // reads as much at once as the server
  while (!e->stop && sender >= 0) {
    int n = pnet_Recv(sender, buf, sizeof buf);
    if (n == 0 || (n < 0 && n != PNET_WOULDBLOCK)) break;
    if (n < 0) {
      // As the server does between bursts: it waits until the sender writes.
      uint8_t readable;
      pnet_WaitReadable(&sender, 1, 5, &readable);
      continue;
    }
    if (!SendToAll(order, buf, n, e)) break;
  }
  for (int s : socks)
    if (s >= 0) pnet_Close(s);
}

struct EchoPath {
  Echo e;
  Drain drain;
  Sender sender;
  int listener = -1, other = -1;
  std::thread server;

  const char* Open() {
    listener = pnet_TcpListen(0, 1);
    if (listener < 0) return "no listening socket";
    server = std::thread(EchoServer, listener, &e);
    const int port = pnet_LocalPort(listener);
    other = ClientSocket(port);
    if (other < 0) return "the second connection did not connect";
    for (uint32_t t0 = os_TimeMs(); e.accepted < 1;) {
      if (os_TimeMs() - t0 > 2000) return "the echo did not accept";
      os_Sleep(1);
    }
    drain.thread = std::thread(DrainStream, &drain, other);
    sender.sock = ClientSocket(port);
    if (sender.sock < 0) return "the sender did not connect";
    sender.Prepare();
    return nullptr;
  }

  const char* Batch(int batch) {
    const int target = drain.got + batch;
    if (!sender.Batch(batch)) return "the echo closed the sender";
    return WaitDrained(&drain, target) ? nullptr : "the echo lost bytes";
  }

  void Close() {
    e.stop = true;
    drain.stop = true;
    if (sender.sock >= 0) pnet_Close(sender.sock);
    if (server.joinable()) server.join();
    if (drain.thread.joinable()) drain.thread.join();
    if (other >= 0) pnet_Close(other);
    if (listener >= 0) pnet_Close(listener);
  }
};

// ------------------------------------------------------------ the runs

template <class Path>
void RunPath(benchmark::State& state) {
  Path p;
  const char* err = p.Open();
  const int batch = static_cast<int>(state.range(0));
  if (err) state.SkipWithError(err);
  for (auto _ : state) {
    if (err) break;
    if ((err = p.Batch(batch)) != nullptr) state.SkipWithError(err);
  }
  state.SetItemsProcessed(state.iterations() * batch);
  p.Close();
}

// Through the command layer: posted, flushed, received and executed by the
// poster, received by the other client.
void BM_ServerTwoClients(benchmark::State& state) { RunPath<ServerPath>(state); }
BENCHMARK(BM_ServerTwoClients)->Arg(1)->Arg(64)->Arg(1024)->UseRealTime()->MinWarmUpTime(0.5);

// The relays alone, each with the raw sender and the second client.
void BM_ServerRaw(benchmark::State& state) { RunPath<RawServerPath>(state); }
BENCHMARK(BM_ServerRaw)->Arg(1)->Arg(64)->Arg(1024)->UseRealTime()->MinWarmUpTime(0.5);

void BM_PlainTcpEcho(benchmark::State& state) { RunPath<EchoPath>(state); }
BENCHMARK(BM_PlainTcpEcho)->Arg(1)->Arg(64)->Arg(1024)->UseRealTime()->MinWarmUpTime(0.5);

// echo_per_server of every repetition of every batch size, for the ratio
// lines at the end.
std::map<int, std::vector<double>> s_ratios;

// Both set up at once and run batch by batch in turn, so that both see the
// same load of a shared machine; echo_per_server is the echo's median batch
// time over the server's (1.0: as fast as the plain echo).
void BM_ServerBesideEcho(benchmark::State& state) {
  RawServerPath srv;
  EchoPath echo;
  const char* err = srv.Open();
  if (!err) err = echo.Open();
  const int batch = static_cast<int>(state.range(0));
  auto timed = [&err, batch](auto& path) {
    if (err) return 0.0;
    double t = bench_Now();
    err = path.Batch(batch);
    return bench_Now() - t;
  };
  double t_srv = 0, t_echo = 0;
  if (err) {
    state.SkipWithError(err);
  } else {
    bench_Alternate(
        state, 200, [&] { return timed(srv); }, [&] { return timed(echo); }, &t_srv, &t_echo);
    if (err) state.SkipWithError(err);
  }
  state.counters["server_us"] = t_srv * 1e6;
  state.counters["echo_us"] = t_echo * 1e6;
  state.counters["echo_per_server"] = t_srv > 0 ? t_echo / t_srv : 0;
  if (!err && t_srv > 0) s_ratios[batch].push_back(t_echo / t_srv);
  srv.Close();
  echo.Close();
}
BENCHMARK(BM_ServerBesideEcho)->Arg(1)->Arg(64)->Arg(1024)->Iterations(2000)->Repetitions(5);

}  // namespace

// After the runs, one line per batch size: the server's speed as a share of
// the plain echo's, measured side by side (goal: at least 0.8), the median
// over the repetitions with the lowest and the highest.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto& [batch, ratios] : s_ratios) {
    std::sort(ratios.begin(), ratios.end());
    printf("  server beside echo, batch %-5d %5.2f of the echo's speed (goal 0.80; median of %zu, %.2f..%.2f)\n",
           batch, bench_Median(ratios), ratios.size(), ratios.front(), ratios.back());
  }
  return 0;
}
