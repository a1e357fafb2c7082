// The command path of a local game: post, loop back, execute; with payloads
// and field patches, and the length rule on its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench_model.h"
#include "cm.h"
#include "gm.h"
#include "mem.h"

namespace {

// Measures commands by posting them and then driving one flush, receive and execute round. This
// executor does no work beyond completing its request, so the timings show the path itself. Setup
// has to install it under id 95 before the first post.
int Count(cm_Command*, cm_RequestState* st) {
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// The static initializer runs once per process, however often the library calls the benchmarks.
void Setup() {
  static bool once = [] {
    bench_LoadModel();
    nt_Connect(nullptr, 0);
    cm_Init();
    cm_SetExecutor(95, Count);
    return true;
  }();
  (void)once;
}

void Step() {
  cm_FlushOutgoing();
  cm_ReceiveCommands();
  cm_ExecCommand();
}

void BM_PostLoopBackExecute(benchmark::State& state) {
  Setup();
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = 95;
  // The whole batch shares one Step, so its fixed cost is spread over 1, 64 or 1024 posts.
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) cm_PostCommand(&c);
    Step();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PostLoopBackExecute)->Arg(1)->Arg(64)->Arg(1024);

void BM_PayloadOf1022Bytes(benchmark::State& state) {
  Setup();
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = 95;
  uint8_t data[1022] = {};
  for (auto _ : state) {
    // The payload is attached anew before each post.
    cm_SetRequestBuffer(sizeof data, data);
    cm_PostCommand(&c);
    Step();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof data));
}
BENCHMARK(BM_PayloadOf1022Bytes);

void BM_FieldPatch(benchmark::State& state) {
  Setup();
  GebaeudeInst* g = gm_CreateGebaeude(10, GM_NO_SLOT);
  if (!g) {
    state.SkipWithError("no demo tables");
    return;
  }
  uint8_t one = 1;
  int32_t v = 5;
  for (auto _ : state) {
    // Both increments, one byte and four bytes wide, travel in a single request.
    cm_BeginFieldPatch(g, g->GebID);
    cm_AddFieldIncrement(1, 1, offsetof(GebaeudeInst, Zustand), &one);
    cm_AddFieldIncrement(4, 1, offsetof(GebaeudeInst, Budget), &v);
    cm_RequestAddFields();
    Step();
  }
}
BENCHMARK(BM_FieldPatch);

void BM_CommandLength(benchmark::State& state) {
  cm_Command c[96];
  memset(c, 0, sizeof c);
  // Covers ids 0 to 95 with all other fields zero; no queue is involved, so Setup is not needed.
  for (int i = 0; i < 96; ++i) c[i].Id = static_cast<uint8_t>(i);
  for (auto _ : state)
    for (const cm_Command& r : c) benchmark::DoNotOptimize(cm_GetCommandSize(&r));
  state.SetItemsProcessed(state.iterations() * 96);
}
BENCHMARK(BM_CommandLength);

}  // namespace

BENCHMARK_MAIN();
