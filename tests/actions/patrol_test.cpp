// The town watch: a patrol's day and its wages, and the strength test of a
// raid.
#include <set>

#include "actions_fixture.h"
#include "gm.h"
#include "he_patrol.h"
#include "sim.h"

namespace {

// Checks the wage draw and the raid test as plain functions, then runs one patrol through its day.
// The patrol is driven by jumping the clock to each due time, running the action and then its
// commands, until the action is gone.
enum { kStreife = 67 };

class PatrolTest : public ActionTest {
 protected:
  void TearDown() override {
    gm_Now = {};
    ActionTest::TearDown();
  }
};

TEST_F(PatrolTest, AGuardsWageGrowsWithHisTalent) {
  sim_SeedDriverRandom(5);
  // Three to six draws, each 2 + (0 or 1) at talent 0 and 14 + (0..55) at 252.
  struct {
    int talent, lo, hi;
  } cases[] = {{0, 3 * 2, 6 * 3}, {252, 3 * 14, 6 * 69}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.talent);
    int lo = 1 << 30, hi = 0;
    for (int k = 0; k < 4000; k++) {
      const int w = he_PatrolWage(c.talent);
      lo = std::min(lo, w);
      hi = std::max(hi, w);
    }
    // At talent 0 the extremes 6 and 18 are common enough for 4000 draws to hit both. At 252 the
    // limits 42 and 414 are too rare, so wider bounds are used.
    if (c.talent == 0) {
      EXPECT_EQ(lo, c.lo);
      EXPECT_EQ(hi, c.hi);
    } else {
      EXPECT_GE(lo, c.lo);
      EXPECT_LT(lo, 3 * 30);
      EXPECT_LE(hi, c.hi);
      EXPECT_GT(hi, 5 * 40) << "the spread is that of h = 7";
    }
  }
}

TEST_F(PatrolTest, WithGodModeEveryRaidOnAWeakBuildingSucceeds) {
  for (int draw = 0; draw < 75; draw++) EXPECT_TRUE(he_RaidSucceeds(299, draw, 5.0f)) << draw;
  EXPECT_FALSE(he_RaidSucceeds(300, 0, 5.0f)) << "at 300 the weakest draw fails";
  // Without knowledge an undefended building needs a draw above 25.
  EXPECT_FALSE(he_RaidSucceeds(0, 25, 1.0f));
  // The threshold is strict: 25 still fails, 26 succeeds.
  EXPECT_TRUE(he_RaidSucceeds(0, 26, 1.0f));
}

TEST_F(PatrolTest, APatrolFromEightWalksUntilAfterFourAndThenGoesHome) {
  PlayerRecord& owner = Person(6);
  PlayerRecord& guard = Person(0);
  guard.Figur = 1;  // stands in the town; its walks are this test's business
  GebaeudeInst* watch = Building(8, owner);
  GebaeudeInst* target = Building(8, owner);
  ASSERT_TRUE(watch && target);
  gm_Now = {9, 8, 0, 0};
  HandlungRequest r = Request(kStreife, owner.PlayerID, HE_FLAG_LOCAL);
  r.Start = gm_Now;
  he_SetI32(r.Daten, 0, target->GebID);
  he_SetI32(r.Daten, 4, watch->GebID);
  // Clears all eight fields from offset 8 to 36 first; the guard then takes the one at 24.
  for (int at = 8; at < 40; at += 4) he_SetI32(r.Daten, at, -1);
  he_SetI32(r.Daten, 24, guard.PlayerID);
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  const int32_t cash = gm_GetPlayerCash(&owner);
  GameTime home{};
  for (int k = 0; k < 2000 && he_FindById(id); k++) {
    gm_Now = he_FindById(id)->Next;
    gm_AddTime(&gm_Now, 0, 0, 1);
    he_RunDue();
    Step();
    // Keeps the first moment of the end state; hour 0 stands for not yet seen, which works as he
    // goes home in the afternoon.
    if (he_FindById(id) && he_FindById(id)->State == -1 && !home.hour) home = gm_Now;
  }
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(+home.round, 9);
  EXPECT_EQ(+home.hour, 16);
  EXPECT_LE(+home.minute, 3) << "home soon after 16:00";
  EXPECT_GT(gm_GetPlayerCash(&owner), cash) << "the watch's owner is paid";
}

}  // namespace
