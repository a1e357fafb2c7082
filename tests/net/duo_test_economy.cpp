// The town's economy on two clients: the same commands leave the same model.
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>

#include "duo_harness.h"

namespace {

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int value_after(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return atoi(l.c_str() + prefix.size());
  return -1;
}

TEST(DuoEconomy, AWorkshopACartAMarketDayAndRefusedBuildsEndAlike) {
  auto r = RunDuoPair("economy");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(has(r[0].out, "no town")) << r[0].raw;
  ASSERT_FALSE(has(r[0].out, "no cart")) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "production 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "qualified 2 others 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "supervisor 1")) << r[0].raw;
  EXPECT_TRUE(has(r[1].notes, "transport 1")) << r[1].raw;
  // Both construction requests are refused by their alloc on every machine:
  // no machine keeps one.
  EXPECT_TRUE(has(r[0].out, "constructions 0")) << r[0].raw;
  // Without iron the workshop stands still and says so; the iron that fits
  // into the store is bought and becomes nails on both machines.
  EXPECT_TRUE(has(r[0].notes, "shortage 1")) << r[0].raw;
  EXPECT_EQ(value_after(r[0].notes, "iron bought "), 1) << r[0].raw;
  EXPECT_GT(value_after(r[0].out, "nails "), 0) << r[0].raw;
  // The cart has arrived and is free again; the day has ended the market.
  EXPECT_TRUE(has(r[0].out, "cart bound 0 at bakery 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "transports 0 supervisors 0")) << r[0].raw;
  // The market day moved the prices, alike on both machines.
  EXPECT_GT(value_after(r[0].out, "market goods 62 prices moved "), 0) << r[0].raw;
  // The workers' activity (the production's type) is shared by command.
  EXPECT_TRUE(has(r[1].out, "worker activity 4")) << r[1].raw;
}

// The trip's steps run on the driver alone; the other machine follows each
// one, so both hold the same trip while it is under way.
TEST(DuoEconomy, ACartUnderWayIsTheSameTripOnBothMachines) {
  auto r = RunDuoPair("cart_underway");
  EXPECT_DUO_AGREE(r);
  ASSERT_TRUE(has(r[1].notes, "transport 1")) << r[1].raw;
  ASSERT_EQ(r[0].out.size(), 1u) << r[0].raw;
  int state = -9, steps = -1;
  ASSERT_EQ(sscanf(r[0].out[0].c_str(), "trip state %d steps %d", &state, &steps), 2) << r[0].raw;
  EXPECT_EQ(state, 1);
  EXPECT_EQ(steps, 1) << r[0].raw;
}

TEST(DuoEconomy, AConstructionRisesAlikeOnBothMachines) {
  auto r = RunDuoPair("construction");
  EXPECT_DUO_AGREE(r);
  ASSERT_TRUE(has(r[0].notes, "construction 1")) << r[0].raw;
  // Twelve stages of the demo scaffold, finished within four days.
  EXPECT_TRUE(has(r[0].notes, "stages 12 finished 1")) << r[0].raw;
  // Paid once, made once and handed over to its builder on both machines; each machine took
  // its own scaffold down.
  EXPECT_TRUE(has(r[0].out, "constructions 0 house 1 under construction 0")) << r[0].raw;
  EXPECT_EQ(value_after(r[0].out, "builder cash "), 3800) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "builder cash 3800 lives there 1")) << "the hut is his home: " << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "scaffold 0")) << r[0].raw;
  EXPECT_TRUE(has(r[1].notes, "scaffold 0")) << r[1].raw;
}

// The builders felling the site run in real time, each machine at its own
// pace; the second machine's here take a step only on every twelfth clock
// step. Its working time still starts when the driver's does, and every
// stage is reached at the same hour on both.
TEST(DuoEconomy, SlowBuildersOnOneMachineLeaveTheStagesInStep) {
  auto r = RunDuoPair("construction_slow_builders");
  EXPECT_DUO_AGREE(r);
  ASSERT_TRUE(has(r[0].notes, "construction 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "stages 12 finished 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "constructions 0 house 1 under construction 0")) << r[0].raw;
  const std::string* seen = nullptr;
  for (const std::string& l : r[1].out)
    if (l.rfind("seen work ", 0) == 0) seen = &l;
  ASSERT_NE(seen, nullptr) << r[1].raw;
  EXPECT_NE(seen->find(" 12@"), std::string::npos) << *seen;
  EXPECT_TRUE(has(r[1].notes, "scaffold 0")) << r[1].raw;
}

}  // namespace

namespace {

// One player's build, production and upgrade dialogs on the first client:
// what they post changes both machines alike.
TEST(DuoEconomy, TheBuildProductionAndUpgradeDialogsActAlikeOnBothMachines) {
  auto r = RunDuoPair("workshop_dialogs");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(has(r[0].out, "no site")) << r[0].raw;
  ASSERT_FALSE(has(r[0].out, "no workshops or workers")) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "build 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "production click 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "upgrade 1")) << r[0].raw;
  EXPECT_TRUE(has(r[1].out, "constructions 1")) << r[1].raw;
  // The production and the shed's building run on the poster's machine;
  // both selected workers are on the bread, started by command.
  EXPECT_TRUE(has(r[0].notes, "productions 1 object builds 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "bread state 1 workers on it 2 participants 2")) << r[0].raw;
  // The other machine sees both at work and the shed paid.
  EXPECT_EQ(std::count(r[1].out.begin(), r[1].out.end(), std::string("worker activity 4")), 2) << r[1].raw;
  EXPECT_GT(value_after(r[1].out, "master cash "), 0) << r[1].raw;
  EXPECT_LT(value_after(r[1].out, "master cash "), 20000) << r[1].raw;
}

}  // namespace
