// The ratio lines of the benchmark binaries: with repetitions a pair's ratio
// is the ratio of its two medians, whatever aggregates follow them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench_ratio.h"

namespace {

using BenchRun = benchmark::BenchmarkReporter::Run;

// One run of `name` with the "/min_time:0.500" a benchmark gets from
// ->MinTime(0.5), taking `ns` nanoseconds per iteration.
BenchRun Single(const char* name, double ns, int64_t repetitions = 1) {
  BenchRun r;
  r.run_name.function_name = name;
  r.run_name.min_time = "min_time:0.500";
  r.run_type = BenchRun::RT_Iteration;
  r.iterations = 1000;
  r.repetitions = repetitions;
  r.time_unit = benchmark::kNanosecond;
  r.real_accumulated_time = ns * 1e-9 * 1000;
  r.cpu_accumulated_time = r.real_accumulated_time;
  return r;
}

BenchRun Aggregate(const char* name, const char* what, double value, int64_t repetitions,
              benchmark::StatisticUnit unit = benchmark::kTime) {
  BenchRun r = Single(name, value, repetitions);
  r.run_type = BenchRun::RT_Aggregate;
  r.aggregate_name = what;
  r.aggregate_unit = unit;
  r.iterations = 1000;
  if (unit == benchmark::kPercentage) r.real_accumulated_time = r.cpu_accumulated_time = value * 1000;
  return r;
}

std::string RatioLine(const bench_RatioReporter& rep, const char* ours, const char* ref) {
  testing::internal::CaptureStdout();
  rep.Ratio("pair", ours, ref);
  return testing::internal::GetCapturedStdout();
}

TEST(BenchRatio, TheKeyDropsOnlyTheTimingPartsOfAName) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {
      {"BM_Save/min_time:0.500", "BM_Save"},
      {"BM_Save/min_time:0.500_median", "BM_Save_median"},
      {"BM_Save/min_time:0.500_stddev", "BM_Save_stddev"},
      {"BM_Save/min_time:0.500_cv", "BM_Save_cv"},
      {"BM_Lookup/1/min_warmup_time:0.300/min_time:2.000", "BM_Lookup/1"},
      {"BuildWorld/iterations:5", "BuildWorld/iterations:5"},
      {"BM_Load/repeats:5/real_time_median", "BM_Load/real_time_median"},
  };
  for (const auto& c : cases) EXPECT_EQ(bench_RatioReporter::Key(c.name), c.key) << c.name;
}

TEST(BenchRatio, WithRepetitionsTheRatioIsOneOfMedians) {
  bench_RatioReporter rep;
  std::ostringstream sink;
  rep.SetOutputStream(&sink);
  rep.SetErrorStream(&sink);
  // Five repetitions of each side: the medians are equal, the spreads are
  // not (our side's coefficient of variation is three times the other's).
  std::vector<BenchRun> ours, ref;
  for (double ns : {90.0, 100.0, 100.0, 110.0, 140.0}) ours.push_back(Single("BM_Save", ns, 5));
  ours.push_back(Aggregate("BM_Save", "mean", 108, 5));
  ours.push_back(Aggregate("BM_Save", "median", 100, 5));
  ours.push_back(Aggregate("BM_Save", "stddev", 19, 5));
  ours.push_back(Aggregate("BM_Save", "cv", 0.18, 5, benchmark::kPercentage));
  for (double ns : {95.0, 100.0, 100.0, 100.0, 105.0}) ref.push_back(Single("BM_Gzwrite", ns, 5));
  ref.push_back(Aggregate("BM_Gzwrite", "mean", 100, 5));
  ref.push_back(Aggregate("BM_Gzwrite", "median", 100, 5));
  ref.push_back(Aggregate("BM_Gzwrite", "stddev", 6, 5));
  ref.push_back(Aggregate("BM_Gzwrite", "cv", 0.06, 5, benchmark::kPercentage));
  rep.ReportRuns(ours);
  rep.ReportRuns(ref);
  long reps = 0;
  EXPECT_DOUBLE_EQ(rep.Time("BM_Save", &reps), 100.0);
  EXPECT_EQ(reps, 5);
  const std::string line = RatioLine(rep, "BM_Save", "BM_Gzwrite");
  EXPECT_NE(line.find("1.00x"), std::string::npos) << line;
  EXPECT_NE(line.find("medians of 5 and 5 repetitions"), std::string::npos) << line;
}

TEST(BenchRatio, SingleRunsInOtherUnitsCompareInTheSameUnit) {
  bench_RatioReporter rep;
  std::ostringstream sink;
  rep.SetOutputStream(&sink);
  rep.SetErrorStream(&sink);
  BenchRun a = Single("BM_Ours", 3000);  // 3 us, reported in microseconds
  a.time_unit = benchmark::kMicrosecond;
  BenchRun b = Single("BM_Ref", 2000);  // 2 us, reported in nanoseconds
  rep.ReportRuns({a});
  rep.ReportRuns({b});
  const std::string line = RatioLine(rep, "BM_Ours", "BM_Ref");
  EXPECT_NE(line.find("1.50x"), std::string::npos) << line;
  EXPECT_EQ(line.find("repetitions"), std::string::npos) << line;
  // A side that did not run says so instead of printing nothing.
  EXPECT_NE(RatioLine(rep, "BM_Ours", "BM_Missing").find("n/a"), std::string::npos);
}

}  // namespace
