// The lease auction: the computer's bid, how a round's bids are taken,
// when the bidding ends and who wins, and how the winning bid is paid.
#include "cut_play_fixture.h"

#include <vector>

#include "cut_pacht.h"

namespace {

constexpr int kForest = 30;  // the demo's forest plot, a leasehold of building type 11

// Scripted bids: per round, per slot, the amount (0: no bid).
std::vector<std::vector<int32_t>> g_script;

int Scripted(CutInfo* info, void* arg) {
  const cut_AuctionState* s = static_cast<const cut_AuctionState*>(arg);
  int32_t amount = 0, flag = 0;
  const int round = 10 - s->countdown;
  for (int j = 0; j < CUT_BIDDERS; ++j)
    if (s->ids[j] == info->participant && round < static_cast<int>(g_script.size()) &&
        j < static_cast<int>(g_script[round].size()) && g_script[round][j] > 0) {
      amount = g_script[round][j];
      flag = 1;
    }
  memcpy(info->data, &amount, 4);
  memcpy(info->data + 4, &flag, 4);
  return 1;
}

class CutAuction : public CutPlayTest {
 protected:
  void SetUp() override {
    CutPlayTest::SetUp();
    g_script.clear();
    cut_TypeTable[CUT_VERSTEIGERUNG].human = Scripted;
    cut_TypeTable[CUT_VERSTEIGERUNG].computer = Scripted;
  }
  // Plays the auction of a forest among n rich computer bidders; hidden,
  // as on a machine that shows nothing.
  int Play(int n, int32_t price = 1000, bool hidden = false) {
    PlayerRecord* lord = P(Person(5));
    gm_StadtHerr = lord->PlayerID;
    forest_ = gm_CreateGebaeude(kForest, lord->Slot);
    EXPECT_NE(forest_, nullptr);
    bidders_.clear();
    for (int i = 0; i < n; ++i) {
      bidders_.push_back(Person(5));
      gm_CreateObjekt(bidders_.back(), gm_GetTownCoin(0), 1000000);
    }
    CutsceneEntry e = Entry(CUT_VERSTEIGERUNG, {});
    for (int32_t b : bidders_) e.participants[e.count++] = b;
    e.master = me;
    e.seed = 17;
    if (hidden) e.flags |= CUT_F_NO_DISPLAY;
    memcpy(e.type_data, &forest_->GebID, 4);
    memcpy(e.type_data + 4, &price, 4);
    EXPECT_EQ(cut_ExecCutscene(&e), 1);
    return cut_Auction.rounds;
  }
  GebaeudeInst* forest_ = nullptr;
  std::vector<int32_t> bidders_;
};

TEST_F(CutAuction, TheComputerBidsAtMostTwiceThePriceInStepsOf32) {
  int bids = 0;
  for (int32_t seed = 1; seed <= 400; ++seed)
    for (int32_t price : {1000, 4096, 20000})
      for (int countdown : {10, 8, 6}) {
        cut_randseed(seed);
        int32_t amount = -1;
        if (!cut_AuctionAiBid(price, countdown, 5000000, &amount)) continue;
        ++bids;
        EXPECT_EQ(amount % 32, 0) << amount;
        EXPECT_GE(amount, price);
        EXPECT_LE(amount, cut_RoundUp32(2LL * price)) << price << " at countdown " << countdown;
      }
  EXPECT_GT(bids, 100);
  int32_t amount = 0;
  for (int32_t seed = 1; seed <= 50; ++seed) {
    cut_randseed(seed);
    EXPECT_EQ(cut_AuctionAiBid(10000, 10, 1000, &amount), 0) << "a poor bidder never bids above its means";
  }
  struct Case {
    int64_t v;
    int32_t up;
  } cases[] = {{0, 0}, {1, 32}, {31, 32}, {32, 32}, {33, 64}, {1000, 1024}};
  for (const Case& c : cases) EXPECT_EQ(cut_RoundUp32(c.v), c.up) << c.v;
}

// Both bidders stop in the second round: the first round's leader wins at
// its bid.
TEST_F(CutAuction, WhenBothStopTheFirstLeaderWins) {
  g_script = {{1200, 1500}, {0, 0}};
  const int rounds = Play(2);
  EXPECT_EQ(rounds, 2);
  ASSERT_EQ(cut_Auction.leader, 1);
  EXPECT_EQ(cut_Auction.leading_bid, 1500);
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(+forest_->Occupant, +P(bidders_[1])->Slot) << "the winner becomes tenant";
  int32_t lease;
  memcpy(&lease, forest_->Daten + 4, 4);
  EXPECT_EQ(lease, 1500) << "the lease price is the winning bid";
}

// Bids in every round still end after five rounds.
TEST_F(CutAuction, FiveRoundsAtMost) {
  g_script.assign(10, {});
  for (int r = 0; r < 10; ++r) g_script[r] = {2000 + 100 * r, 2050 + 100 * r, 1000 + 100 * r};
  EXPECT_EQ(Play(3), 5);
  EXPECT_EQ(cut_Auction.leader, 1);
  EXPECT_EQ(cut_Auction.leading_bid, 2050 + 400);
}

// A single bidder ends the auction in the first round; it wins if it bid.
TEST_F(CutAuction, ASingleBidder) {
  g_script = {{1100}};
  EXPECT_EQ(Play(1), 1);
  EXPECT_EQ(cut_Auction.leader, 0);
  g_script = {{0}};
  EXPECT_EQ(Play(1), 1);
  EXPECT_EQ(cut_Auction.leader, -1) << "nobody bid: the town keeps it";
}

// A bid below the price, or above what the bidder holds, does not count.
TEST_F(CutAuction, ABidCountsFromThePriceToTheCash) {
  cut_AuctionState s{};
  for (int j = 0; j < CUT_BIDDERS; ++j) s.ids[j] = j < 3 ? 100 + j : -1;
  s.price = 1000;
  s.leader = -1;
  CutInfo infos[CUT_INFOS]{};
  auto bid = [&](int j, int32_t amount) {
    const int32_t flag = 1;
    memcpy(infos[j].data, &amount, 4);
    memcpy(infos[j].data + 4, &flag, 4);
  };
  bid(0, 999);
  bid(1, 5000);
  bid(2, 3000);
  const int32_t cash[CUT_BIDDERS] = {10000, 4000, 3000};
  EXPECT_EQ(cut_AuctionCollect(&s, infos, cash), 1);
  EXPECT_EQ(s.leader, 2);
  EXPECT_EQ(s.price, 3000);
  EXPECT_EQ(s.bids[0], -1);
  EXPECT_EQ(s.bids[1], -1);
}

// The payment: nine tenths to the treasury and a tenth to the treasurer,
// who pays only the nine tenths when he wins himself.
TEST_F(CutAuction, TheNinetyTenSplit) {
  struct Case {
    int32_t bid;
    bool treasurer, winner_is_treasurer;
    int32_t treasury, tenth;
  } cases[] = {{1000, false, false, 1000, 0}, {1000, true, false, 900, 100}, {1000, true, true, 900, 0},
               {1005, true, false, 905, 100}};
  for (const Case& c : cases) {
    int32_t t = -1, p = -1;
    cut_AuctionSplit(c.bid, c.treasurer, c.winner_is_treasurer, &t, &p);
    EXPECT_EQ(t, c.treasury) << c.bid << c.treasurer << c.winner_is_treasurer;
    EXPECT_EQ(p, c.tenth);
  }
}

// The winning bid played through, shown and hidden alike: the winner
// becomes tenant and pays the town hall's treasury, nine tenths of it when
// a treasurer (a person of kind 11) takes the tenth.
TEST_F(CutAuction, TheWinnerPaysTheTreasuryShownOrHidden) {
  struct Case {
    bool hidden, treasurer;
    int32_t treasury, tenth;
  } cases[] = {{false, false, 1500, 0}, {true, false, 1500, 0}, {false, true, 1350, 150}, {true, true, 1350, 150}};
  for (const Case& c : cases) {
    GebaeudeInst* hall = gm_CreateGebaeude(38, GM_NO_SLOT);
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(gm_GetTreasury(1), nullptr) << "the town hall comes with its treasury";
    PlayerRecord* treasurer = c.treasurer ? P(Person(11)) : nullptr;
    g_script = {{1200, 1500}, {0, 0}};
    Play(2, 1000, c.hidden);
    for (int i = 0; i < 20; ++i) Step();
    PlayerRecord* winner = P(bidders_[1]);
    EXPECT_EQ(+forest_->Occupant, +winner->Slot) << c.hidden << c.treasurer;
    int32_t lease;
    memcpy(&lease, forest_->Daten + 4, 4);
    EXPECT_EQ(lease, 1500);
    EXPECT_EQ(gm_GetListCurrency(gm_ListOf(gm_GetTreasury(1)), 0), c.treasury) << c.hidden << c.treasurer;
    if (treasurer) {
      EXPECT_EQ(gm_GetPlayerCash(treasurer), c.tenth) << c.hidden;
    }
    EXPECT_EQ(gm_GetPlayerCash(winner), 1000000 - 1500) << c.hidden << c.treasurer;
    EXPECT_EQ(gm_GetPlayerCash(P(bidders_[0])), 1000000) << "the loser keeps his money";
    if (treasurer) treasurer->Kind = 5;  // no longer the treasurer for the next case
    gm_RemoveGebaeude(hall);
  }
}

}  // namespace
