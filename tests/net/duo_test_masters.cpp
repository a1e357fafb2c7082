// Computer masters run a bakery, a bank and a trading post for some rounds:
// one client alone writes a line a round and master, two clients through
// the server end with the same model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "duo_harness.h"

namespace duo_masters_test {

struct Row {
  int round, master, type, cash, wealth, workers, carts, stock, rate;
};

std::vector<Row> Rows(const DuoRun& r) {
  std::vector<Row> rows;
  for (const std::string& l : r.out) {
    Row x;
    if (sscanf(l.c_str(), "%d,%d,%d,%d,%d,%d,%d,%d,%d", &x.round, &x.master, &x.type, &x.cash, &x.wealth,
               &x.workers, &x.carts, &x.stock, &x.rate) == 9)
      rows.push_back(x);
  }
  return rows;
}

TEST(DuoMasters, TwentyRoundsOfComputerMasters) {
  DuoRun r = RunDuoAlone("masters_20");
  ASSERT_EQ(r.rc, 0) << r.raw;
  std::vector<Row> rows = Rows(r);
  ASSERT_EQ(rows.size(), 60u) << r.raw;
  printf("round,master,type,cash,wealth,workers,carts,stock,rate\n");
  for (const std::string& l : r.out) printf("%s\n", l.c_str());
  for (const std::string& l : r.notes) printf("# %s\n", l.c_str());
  int last_rate = 0;
  for (const Row& x : rows) {
    EXPECT_GE(x.cash, 0) << "round " << x.round << " master " << x.master;
    if (x.type == 5) last_rate = x.rate;
  }
  // The bank's rate moves to within 3 of the law (16) and stays there.
  for (const Row& x : rows)
    if (x.type == 5 && x.round >= 10) {
      EXPECT_LE(std::abs(x.rate - 16), 3) << "round " << x.round;
    }
  EXPECT_LE(std::abs(last_rate - 16), 3);
}

TEST(DuoMasters, TwoClientsEndThreeRoundsAlike) {
  auto r = RunDuoPair("masters_3");
  EXPECT_DUO_AGREE(r);
  EXPECT_EQ(Rows(r[0]).size(), 9u) << r[0].raw;
}

// The second client as a loaded machine: the first one's commands and its
// answers to the masters' thinking reach it in batches.
TEST(DuoMasters, TwoClientsEndThreeRoundsAlikeWhenOneIsSlow) {
  auto r = RunDuoPair("masters_3", 25);
  EXPECT_DUO_AGREE(r);
  EXPECT_EQ(Rows(r[0]).size(), 9u) << r[0].raw;
}

}  // namespace duo_masters_test
