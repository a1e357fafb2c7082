// Commands per second: posted, looped back and executed in a local game;
// posted, relayed by the server to two clients, executed by the poster and
// received by the other client; and, as the reference, a plain TCP echo of
// the same bytes on loopback.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench_model.h"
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

// The second client reads everything the server relays to it, as the
// transport does (bulk receives cut into messages in memory), and counts
// the commands.
struct Drain {
  std::atomic<bool> stop{false};
  std::atomic<bool> ready{false};
  std::atomic<int> got{0};
  std::thread thread;
};

void DrainClient(Drain* d, int port) {
  int s = pnet_TcpConnect("127.0.0.1", port, 1 << 18, 1 << 17);
  if (s < 0 || pnet_WaitWritable(s, 2000) != 1) return;
  uint8_t hello[20] = {NT_CMD_HELLO, 20};
  nt_SetI32(hello + 16, static_cast<int32_t>(NT_HELLO_PROBE));
  pnet_Send(s, hello, sizeof hello);
  static nt_Stream stream;
  nt_StreamReset(&stream);
  uint8_t rec[NT_RECORD];
  d->ready = true;
  while (!d->stop) {
    int n = nt_StreamFill(&stream, s);
    if (n < 0) break;
    int r;
    while ((r = nt_StreamNext(&stream, rec)) == NT_ASM_COMPLETE)
      if (rec[NT_OFS_ID] == kId) d->got.fetch_add(1, std::memory_order_relaxed);
    if (r == NT_ASM_MALFORMED) break;
    // It receives as the echo's client does: it asks again at once.
  }
  pnet_Close(s);
}

// The server runs on a thread of this process, as the hosting game runs it
// (and as the echo below runs).
void BM_ServerTwoClients(benchmark::State& state) {
  bench_LoadModel();
  srv_Options opt{};
  opt.port = -1;
  opt.players = 2;
  opt.loopback_only = 1;
  if (!srv_StartThread(&opt)) {
    state.SkipWithError("the server did not start");
    return;
  }
  int port = srv_Port();
  Drain drain;
  drain.thread = std::thread(DrainClient, &drain, port);
  bool ok = nt_Connect("127.0.0.1", port) >= 0;
  if (ok) {
    cm_NetGameFlags = 0;  // the flags of the last run's game must not count
    cm_Init();
    cm_SetExecutor(kId, Count);
    uint32_t t0 = os_TimeMs();
    while (ok && !(cm_NetGameFlags & 4)) {
      cm_FlushOutgoing();
      cm_ReceiveCommands();
      cm_ExecCommand();
      ok = !nt_Failed && os_TimeMs() - t0 < 10000;
      os_Sleep(1);
    }
  }
  const int batch = static_cast<int>(state.range(0));
  if (!ok) state.SkipWithError("the clients did not meet at the server");
  for (auto _ : state) {
    if (!ok) break;
    // A batch is through when the poster has run it and the other client
    // has received all of it.
    int target = drain.got + batch;
    if (!RunBatch(batch)) {
      state.SkipWithError("commands were lost on the way through the server");
      break;
    }
    uint32_t t0 = os_TimeMs();
    while (drain.got < target && os_TimeMs() - t0 < 10000) {
    }
    if (drain.got < target) {
      state.SkipWithError("the other client did not get every command");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * batch);
  nt_Disconnect();
  drain.stop = true;
  drain.thread.join();
  srv_StopThread();
}
BENCHMARK(BM_ServerTwoClients)->Arg(64)->Arg(1024)->UseRealTime()->MinWarmUpTime(0.5);

void EchoServer(int listener, std::atomic<bool>* stop) {
  int s = -1;
  while (s < 0 && !*stop) {
    uint8_t readable;
    pnet_WaitReadable(&listener, 1, 5, &readable);
    s = pnet_Accept(listener);
  }
  static uint8_t buf[NT_STREAM_BUFFER];  // reads as much at once as the transport
  while (!*stop && s >= 0) {
    int n = pnet_Recv(s, buf, sizeof buf);
    if (n == 0 || (n < 0 && n != PNET_WOULDBLOCK)) break;
    if (n < 0) {
      uint8_t readable;
      pnet_WaitReadable(&s, 1, 5, &readable);
      continue;
    }
    for (int at = 0; at < n && !*stop;) {
      int w = pnet_Send(s, buf + at, n - at);
      if (w > 0) at += w;
      else if (w != PNET_WOULDBLOCK) return pnet_Close(s);
    }
  }
  if (s >= 0) pnet_Close(s);
}

void BM_PlainTcpEcho(benchmark::State& state) {
  int listener = pnet_TcpListen(0, 1);
  if (listener < 0) {
    state.SkipWithError("no listening socket");
    return;
  }
  std::atomic<bool> stop{false};
  std::thread echo(EchoServer, listener, &stop);
  // The socket buffers of the client transport (receive 256 KiB, send
  // 128 KiB), so that only what lies between the sockets differs.
  int s = pnet_TcpConnect("127.0.0.1", pnet_LocalPort(listener), 1 << 18, 1 << 17);
  bool ok = s >= 0 && pnet_WaitWritable(s, 2000) == 1;
  cm_Command c = Record();
  const int length = nt_CommandLength(cm_Bytes(&c));
  const int batch = static_cast<int>(state.range(0));
  static uint8_t out[1024 * NT_RECORD], in[1024 * NT_RECORD];
  for (int i = 0; i < batch; ++i) memcpy(out + i * length, cm_Bytes(&c), static_cast<size_t>(length));
  const int total = batch * length;
  if (!ok) state.SkipWithError("no connection to the echo");
  for (auto _ : state) {
    if (!ok) break;
    int sent = 0, got = 0;
    while (got < total) {
      if (sent < total) {
        int w = pnet_Send(s, out + sent, total - sent);
        if (w > 0) sent += w;
        else if (w != PNET_WOULDBLOCK) break;
      }
      int r = pnet_Recv(s, in + got, total - got);
      if (r > 0) got += r;
      else if (r != PNET_WOULDBLOCK) break;
    }
    benchmark::DoNotOptimize(in[total - 1]);
  }
  state.SetItemsProcessed(state.iterations() * batch);
  stop = true;
  if (s >= 0) pnet_Close(s);
  echo.join();
  pnet_Close(listener);
}
BENCHMARK(BM_PlainTcpEcho)->Arg(64)->Arg(1024)->UseRealTime()->MinWarmUpTime(0.5);

}  // namespace

BENCHMARK_MAIN();
