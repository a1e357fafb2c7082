// A working day on two clients: both machines' routines and the accident
// walk move and decide the workers each machine simulates, and the day
// ends with the same model on both.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "duo_harness.h"

namespace {

// The ids of the "mine <id>" notes of a client.
std::set<std::string> routine_mine(const DuoRun& r) {
  std::set<std::string> out;
  for (const std::string& l : r.notes)
    if (l.rfind("mine ", 0) == 0) out.insert(l.substr(5));
  return out;
}

int routine_count(const std::vector<std::string>& lines, const std::string& prefix, const std::string& part) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0 && l.find(part) != std::string::npos;
  return n;
}

void check_day(const std::array<DuoRun, 2>& r) {
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(Has(r[0].out, "no world")) << r[0].raw;
  // Each machine holds its own player's routine and accident walk only.
  for (const DuoRun& c : r) {
    EXPECT_TRUE(Has(c.notes, "routines here 1")) << c.raw;
    EXPECT_TRUE(Has(c.notes, "accident walks here 1")) << c.raw;
    EXPECT_TRUE(Has(c.notes, "routines left 0")) << c.raw;
  }
  // Every worker is simulated by exactly one machine, and both have some.
  const auto a = routine_mine(r[0]), b = routine_mine(r[1]);
  EXPECT_FALSE(a.empty());
  EXPECT_FALSE(b.empty());
  for (const std::string& id : a) EXPECT_EQ(b.count(id), 0u) << "worker " << id << " decided on both machines";
  ASSERT_TRUE(Has(r[0].out, "workers 240")) << r[0].raw;
  EXPECT_EQ(a.size() + b.size(), 240u);
  // By eight everybody, of both machines' shares, is marked at work.
  EXPECT_EQ(routine_count(r[0].out, "morning: ", "at work 1 home 0"), 240) << r[0].raw;
  // The working hours bring accidents (the draws of each machine are
  // seeded alike in every run), each decided by the worker's own machine:
  // both print the same vitalities.
  EXPECT_GT(routine_count(r[0].out, "day: ", "vitality -"), 0) << r[0].raw;
  // After ten at night every living worker is marked home; the work mark
  // is cleared, except for the injured whom their accident sent home
  // before the evening.
  const int living = routine_count(r[0].out, "night: ", "alive 1");
  int home = 0;
  for (const std::string& l : r[0].out) {
    if (l.rfind("night: ", 0) != 0 || l.find("alive 1") == std::string::npos) continue;
    home += l.find(" home 1") != std::string::npos;
    if (l.find("at work 1") != std::string::npos) {
      EXPECT_NE(l.find("vitality -"), std::string::npos) << l;
    }
  }
  EXPECT_EQ(home, living) << r[0].raw;
  EXPECT_GT(living, 0) << r[0].raw;
}

TEST(DuoRoutine, ADayOfWorkAccidentsAndTheWayHomeEndsAlikeOnBothMachines) { check_day(RunDuoPair("routine_day")); }

// The second machine receives late, in batches: its routine and its
// accidents run at the same clock commands all the same.
TEST(DuoRoutine, TheDayEndsAlikeWhenOneMachineLags) { check_day(RunDuoPair("routine_day", 25)); }

}  // namespace
