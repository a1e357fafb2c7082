// A console reporter that keeps every run's time, so that a benchmark
// binary can print the side-by-side ratios of its pairs at the end.
//
// With --benchmark_repetitions (or ->Repetitions(n)) a pair's ratio is the
// ratio of the two medians over the repetitions, and the line says how many
// there were; without, it is the ratio of the two single runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class bench_RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Width of the label column of the ratio lines.
  explicit bench_RatioReporter(int width = 44) : width_(width) {}
  // The name without its "/min_time:...", "/min_warmup_time:..." and
  // "/repeats:..." parts; everything else stays, the "_median", "_mean",
  // "_stddev" or "_cv" of an aggregate included.
  static std::string Key(std::string name) {
    for (const char* part : {"/min_time:", "/min_warmup_time:", "/repeats:"})
      for (size_t p; (p = name.find(part)) != std::string::npos;) {
        size_t e = p + std::string(part).size();
        // The value runs to the next '/' or to the aggregate's '_' suffix.
        while (e < name.size() && name[e] != '/' && name[e] != '_') e++;
        name.erase(p, e - p);
      }
    return name;
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double ns = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      if (r.run_type == Run::RT_Aggregate) {
        // Only the median is a time to compare; mean, stddev and cv are not
        // what the ratio lines print.
        if (r.aggregate_name == "median") {
          Timing& t = times_[Key(r.run_name.str())];
          t.median_ns = ns;
          t.repetitions = r.repetitions;
        }
      } else {
        times_[Key(r.run_name.str())].single_ns = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of a run by its key: the median over repetitions when there
  // were some, else the single run's; negative when it did not run.
  double Time(const std::string& key, long* repetitions = nullptr) const {
    auto it = times_.find(Key(key));
    if (it == times_.end()) return -1;
    if (repetitions) *repetitions = it->second.median_ns >= 0 ? it->second.repetitions : 1;
    return it->second.median_ns >= 0 ? it->second.median_ns : it->second.single_ns;
  }
  void Ratio(const char* what, const std::string& ours, const std::string& ref) const {
    long ra = 1, rb = 1;
    const double a = Time(ours, &ra), b = Time(ref, &rb);
    if (a < 0 || b <= 0) {
      printf("  %-*s    n/a    (%s / %s: %s did not run)\n", width_, what, ours.c_str(), ref.c_str(),
             a < 0 ? ours.c_str() : ref.c_str());
      return;
    }
    if (ra > 1 && rb > 1)
      printf("  %-*s %7.2fx  (%s / %s, medians of %ld and %ld repetitions)\n", width_, what, a / b, ours.c_str(),
             ref.c_str(), ra, rb);
    else
      printf("  %-*s %7.2fx  (%s / %s)\n", width_, what, a / b, ours.c_str(), ref.c_str());
  }

 private:
  struct Timing {
    double single_ns = -1, median_ns = -1;
    long repetitions = 1;
  };
  int width_;
  std::map<std::string, Timing> times_;
};
