// The side-by-side runner of the benchmarks that compare a renderer of ours
// (the device, the 3D engine, the floor) with the same work in plain GL.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "bench_gl.h"
#include "pd.h"

// The side-by-side run of our renderer against the same work in plain GL on
// one context, frame by frame in turn (bench_Alternate). `ours` draws one
// frame of our side and returns its seconds; before each of its frames the
// display layer forgets the GL state the plain side left behind. `Plain` is
// the plain side: Open, Bind (takes the context over), Frame (returns its
// seconds) and Close. `name` names our side in the counters "<name>_ms",
// "gl_ms" and "<name>/gl"; `before_close` may read the plain side before it
// closes. The medians go to the two outputs.
template <class Plain, class Ours, class BeforeClose>
void bench_SideBySideGL(benchmark::State& state, int warm_up, const char* name, Ours ours, double* median_ours,
                        double* median_gl, BeforeClose before_close) {
  Plain gl;
  gl.Open();
  auto our_frame = [&] {
    pd_ForgetState();
    return ours();
  };
  auto plain = [&] {
    gl.Bind();
    return gl.Frame();
  };
  bench_Alternate(state, warm_up, our_frame, plain, median_ours, median_gl);
  before_close(gl);
  gl.Close();
  state.counters[std::string(name) + "_ms"] = *median_ours * 1e3;
  state.counters["gl_ms"] = *median_gl * 1e3;
  state.counters[std::string(name) + "/gl"] = *median_gl > 0 ? *median_ours / *median_gl : 0;
}
template <class Plain, class Ours>
void bench_SideBySideGL(benchmark::State& state, int warm_up, const char* name, Ours ours, double* median_ours,
                        double* median_gl) {
  bench_SideBySideGL<Plain>(state, warm_up, name, ours, median_ours, median_gl, [](Plain&) {});
}
