// The guard house, the thieves' hideout and the robbers' camp of computer
// masters for twenty rounds on two clients through the server: every kind
// of errand goes out, and both clients end with the same model.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "duo_harness.h"

namespace duo_bands_test {

// round, spying, attack, burglary, kidnapping, pickpocketing, ambush,
// protection money, town patrol, inspection
struct Row {
  int round, n[9];
};

std::vector<Row> Rows(const DuoRun& r) {
  std::vector<Row> rows;
  for (const std::string& l : r.out) {
    Row x;
    if (sscanf(l.c_str(), "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &x.round, &x.n[0], &x.n[1], &x.n[2], &x.n[3], &x.n[4],
               &x.n[5], &x.n[6], &x.n[7], &x.n[8]) == 10)
      rows.push_back(x);
  }
  return rows;
}

TEST(DuoMasters, FortyRoundsOfBandsOnTwoClients) {
  auto r = RunDuoPair("bands_40");
  EXPECT_DUO_AGREE(r);
  const std::vector<Row> rows = Rows(r[0]);
  ASSERT_EQ(rows.size(), 40u) << r[0].raw;
  printf("round,spying,attack,burglary,kidnapping,pickpocketing,ambush,protection,patrol,inspection\n");
  for (const std::string& l : r[0].out) printf("%s\n", l.c_str());
  int total[9] = {};
  for (const Row& x : rows)
    for (int i = 0; i < 9; ++i) total[i] += x.n[i];
  const char* names[9] = {"spying", "attack", "burglary", "kidnapping", "pickpocketing", "ambush", "protection money",
                          "town patrol", "inspection"};
  for (int i = 0; i < 9; ++i) EXPECT_GT(total[i], 0) << names[i];
}

}  // namespace duo_bands_test
