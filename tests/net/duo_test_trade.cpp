// Persons, trade, markets and the clock on two clients through the server:
// both end with the same model, and alone the same commands do the same.
#include <gtest/gtest.h>

#include <algorithm>

#include "duo_harness.h"

namespace {

// Jakob is client 0's own player and Ursula client 1's, so each name must show the opposite kind
// on the two machines.
TEST(DuoTrade, EachMachineSeesItsOwnPlayerAsKind6AndTheOtherAsKind7) {
  auto r = RunDuoPair("persons");
  EXPECT_DUO_AGREE(r);
  ASSERT_EQ(r[0].out.size(), 3u) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "Jakob kind 6")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "Ursula kind 7")) << r[0].raw;
  EXPECT_TRUE(Has(r[1].notes, "Jakob kind 7")) << r[1].raw;
  EXPECT_TRUE(Has(r[1].notes, "Ursula kind 6")) << r[1].raw;
  EXPECT_TRUE(Has(r[1].notes, "town person 1")) << r[1].raw;
}

TEST(DuoTrade, ASaleAProductionStepAndARefusedGroupEndAlikeOnBothClients) {
  auto r = RunDuoPair("trade");
  EXPECT_DUO_AGREE(r);
  // The whole list is compared, so an extra line or another order fails too. Ursula's two nails
  // come out of the stock: client 0 alone ends with 15 nails, and both clients together end with
  // 13.
  EXPECT_EQ(r[0].out, (std::vector<std::string>{"jakob 20 ursula 25", "stock nails 13 iron 3",
                                                "ursula carries 2", "made 8"}))
      << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "produce 1")) << r[0].raw;
  EXPECT_TRUE(Has(r[1].notes, "buy 1")) << r[1].raw;
  EXPECT_TRUE(Has(r[1].notes, "group 2 2")) << r[1].raw;
  // Alone, client 0's part runs the same way.
  DuoRun alone = RunDuoAlone("trade");
  EXPECT_EQ(alone.rc, 0) << alone.raw;
  EXPECT_TRUE(Has(alone.out, "stock nails 15 iron 3")) << alone.raw;
}

TEST(DuoTrade, MarketEntriesByCommandAndTheUpdateAgreeAndTheUpdatePostsNothingInANetworkGame) {
  auto r = RunDuoPair("markets");
  EXPECT_DUO_AGREE(r);
  // Checked on both clients, since an update that posted or drew on either machine alone would
  // already break the rule.
  for (const DuoRun& c : r) EXPECT_TRUE(Has(c.notes, "posted 0 drew 0")) << c.raw;
  EXPECT_TRUE(Has(r[0].notes, "set 1"));
  EXPECT_TRUE(Has(r[1].notes, "add 1"));
  ASSERT_EQ(r[0].out.size(), 1u) << r[0].raw;
  // Stock halfway from 50 to 6000 x 6 x 0.0005 = 18; the update's price.
  EXPECT_EQ(r[0].out[0].rfind("nails stock 34.000 ", 0), 0u) << r[0].out[0];
}

TEST(DuoTrade, TheClockMovesOnceForTheSameTimeFromBothClientsAndTheLockHasOneHolder) {
  auto r = RunDuoPair("clock");
  EXPECT_DUO_AGREE(r);
  ASSERT_GE(r[0].out.size(), 1u) << r[0].raw;
  // If the second client's request for the same time counted again, the clock would stand later
  // than 23:00 after these 30 steps.
  EXPECT_EQ(r[0].out[0], "time 2 23:00 after 30 steps");
  EXPECT_TRUE(Has(r[0].out, "lock held by jakob"));
  // The two clients get different answers to the same request: 1 goes to client 0, whose player
  // Jakob holds the lock, and 2 to the client that was refused.
  EXPECT_TRUE(Has(r[0].notes, "lock 1"));
  EXPECT_TRUE(Has(r[1].notes, "lock 2"));
  EXPECT_TRUE(Has(r[0].out, "speed 0 1155"));
  EXPECT_TRUE(Has(r[0].out, "save check 10 20"));
  EXPECT_TRUE(Has(r[0].out, "save check 11 21"));
  EXPECT_TRUE(Has(r[0].out, "report progress 100"));
}

}  // namespace
