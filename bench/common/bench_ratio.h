// A console reporter that keeps every run's time, so that a benchmark
// binary can print the side-by-side ratios of its pairs at the end.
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
  // The name without its "/min_time:..." and "/min_warmup_time:..." parts.
  static std::string Key(std::string name) {
    for (size_t p; (p = name.find("/min_")) != std::string::npos;) {
      size_t e = name.find('/', p + 1);
      name.erase(p, e == std::string::npos ? std::string::npos : e - p);
    }
    return name;
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) ns_[Key(r.benchmark_name())] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Ratio(const char* what, const std::string& ours, const std::string& ref) const {
    auto a = ns_.find(ours), b = ns_.find(ref);
    if (a == ns_.end() || b == ns_.end() || b->second <= 0) return;
    printf("  %-*s %7.2fx  (%s / %s)\n", width_, what, a->second / b->second, ours.c_str(), ref.c_str());
  }

 private:
  int width_;
  std::map<std::string, double> ns_;
};
