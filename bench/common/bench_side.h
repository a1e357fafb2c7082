// Timing two pieces of work side by side in one run: a clock, a median and
// a loop that runs both in turn.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

inline double bench_Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double bench_Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs two timed frames in turn, swapping which goes first each iteration so
// that both see the same load of a shared machine, after `warm_up` untimed
// rounds; gives the median frame time of each side. Each side returns the
// seconds its own frame took.
template <class State, class FrameA, class FrameB>
void bench_Alternate(State& state, int warm_up, FrameA a, FrameB b, double* median_a, double* median_b) {
  for (int i = 0; i < warm_up; i++) a(), b();
  std::vector<double> ta, tb;
  for (auto _ : state) {
    if (ta.size() % 2) {
      ta.push_back(a());
      tb.push_back(b());
    } else {
      tb.push_back(b());
      ta.push_back(a());
    }
  }
  *median_a = bench_Median(ta);
  *median_b = bench_Median(tb);
}
