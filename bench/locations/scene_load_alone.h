// The reference of the room benchmarks: loading an interior's scene file
// into universe 1 and clearing it again, without the room loop around it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>

#include "d3.h"

// mounted: whether the demo data tree is there; failed: the error shown
// when the scene does not load.
inline void bench_LoadSceneAlone(benchmark::State& state, bool mounted, const char* scene, const char* failed) {
  if (!mounted) {
    state.SkipWithError("no demo data tree");
    return;
  }
  for (auto _ : state) {
    d3_SelectUniverse(1);
    if (!d3_LoadScene(scene, nullptr, nullptr)) {
      state.SkipWithError(failed);
      return;
    }
    d3_ClearUniverse();
    memset(d3_CurUniversePtr->SceneName, 0, sizeof d3_CurUniversePtr->SceneName);
    d3_SelectUniverse(0);
  }
}
