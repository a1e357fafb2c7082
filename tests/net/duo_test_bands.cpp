// The guard house, the thieves' hideout and the robbers' camp of computer
// masters for forty rounds, on two clients through the server and on one
// alone: the errands go out, and both clients end with the same model.
#include <gtest/gtest.h>

#include <array>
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

// The errands posted over 40 rounds, by kind.
std::array<int, 9> Totals(const std::vector<Row>& rows) {
  std::array<int, 9> total{};
  for (const Row& x : rows)
    for (int i = 0; i < 9; ++i) total[i] += x.n[i];
  return total;
}

const char* const kErrandNames[9] = {"spying",        "attack", "burglary",         "kidnapping", "pickpocketing",
                                     "ambush",        "protection money", "town patrol", "inspection"};

TEST(DuoMasters, FortyRoundsOfBandsOnTwoClients) {
  auto r = RunDuoPair("bands_40");
  EXPECT_DUO_AGREE(r);
  const std::vector<Row> rows = Rows(r[0]);
  ASSERT_EQ(rows.size(), 40u) << r[0].raw;
  printf("round,spying,attack,burglary,kidnapping,pickpocketing,ambush,protection,patrol,inspection\n");
  for (const std::string& l : r[0].out) printf("%s\n", l.c_str());
  // Which machine thinks for a master depends on the order the clients
  // join in, and each machine's computer players draw from a sequence of
  // their own: the rarest errands (a kidnapping, protection money, a few in
  // 40 rounds) may or may not come about in a pair. The common ones always do.
  const std::array<int, 9> total = Totals(rows);
  for (int i : {0, 1, 2, 4, 5, 7, 8}) EXPECT_GT(total[i], 0) << kErrandNames[i];
}

// One machine alone thinks for every master in the same order every run:
// there every kind of errand comes about in the 40 rounds.
TEST(DuoMasters, FortyRoundsOfBandsAloneBringEveryErrand) {
  DuoRun alone = RunDuoAlone("bands_40");
  const std::vector<Row> rows = Rows(alone);
  ASSERT_EQ(rows.size(), 40u) << alone.raw;
  const std::array<int, 9> total = Totals(rows);
  for (int i = 0; i < 9; ++i) EXPECT_GT(total[i], 0) << kErrandNames[i];
}

}  // namespace duo_bands_test
