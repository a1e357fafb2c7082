// Pamphlets: how many may be about, what writing one costs, and how far one
// reaches over its day.
#include <set>
#include <utility>
#include <vector>

#include "actions_fixture.h"
#include "gm_relations.h"
#include "he_feast.h"
#include "sim.h"

namespace {

class PamphletTest : public OpinionActionTest {
 protected:
  PamphletTest() : OpinionActionTest(777) {}
  Handlung* Write(const PlayerRecord& author, const PlayerRecord& target) {
    HandlungRequest r = Request(HE_PAMPHLET, author.PlayerID, HE_FLAG_LOCAL);
    r.Target = author.PlayerID;
    he_SetI32(r.Daten, 16, target.PlayerID);
    return Made(Create(r));
  }
  void RunMinutes(int minutes) {
    for (int i = 0; i < minutes; ++i) {
      gm_AddTime(&gm_Now, 0, 1, 0);
      he_RunDue();
      Step();
    }
  }
  static int Running() {
    int n = 0;
    for (const Handlung& h : Handlungen)
      if (h.Typ == HE_PAMPHLET && h.State >= 0) ++n;
    return n;
  }
};

// Up to four pamphlets may be about at once; the one that would make five
// ends as it is written and costs nothing.
TEST_F(PamphletTest, AFifthPamphletIsRefusedAndCostsNothing) {
  struct Case {
    int already;
    bool runs;
  } cases[] = {{0, true}, {3, true}, {4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.already);
    he_FreeAll();
    gs_Init();
    PlayerRecord& target = Person(2);
    for (int i = 0; i < c.already; ++i) ASSERT_NE(Write(Person(2), target), nullptr);
    ASSERT_EQ(Running(), c.already);
    PlayerRecord& author = Person(2);
    author.APLeft = 5;
    Handlung* h = Write(author, target);
    ASSERT_NE(h, nullptr);
    Step();
    EXPECT_EQ(Running(), c.runs ? c.already + 1 : c.already);
    EXPECT_EQ(author.APLeft, c.runs ? 4 : 5);
  }
}

// A written pamphlet runs for a day; 16 slots an hour plus the last run's
// give 400 at most, every person reached once, the target never.
TEST_F(PamphletTest, ADayReachesAtMostFourHundredDistinctPersons) {
  PlayerRecord& author = Person(2);
  PlayerRecord& target = Person(2);
  const int32_t target_id = target.PlayerID;
  while (gm_CreatePlayer(0, -1, -1, 30, nullptr, 0, 0, 0) != GM_NO_SLOT) {}
  ASSERT_NE(Write(author, target), nullptr);
  RunMinutes(26 * 60);
  EXPECT_EQ(Running(), 0) << "the day is over";
  std::set<int32_t> reached;
  for (const RecordedOpinion& o : recorded_opinions) {
    EXPECT_EQ(o.of, target_id);
    EXPECT_NE(o.about, target_id);
    EXPECT_TRUE(reached.insert(o.about).second) << "reached twice: " << o.about;
  }
  EXPECT_LE(reached.size(), 400u);
  EXPECT_GE(reached.size(), 399u) << "every slot is in use, the target's is the only one left out";
}

// The strides visit every slot once over a whole walk.
TEST_F(PamphletTest, EveryStrideVisitsEachSlotOnce) {
  for (int32_t stride : he_PamphletStrides) {
    SCOPED_TRACE(stride);
    std::vector<bool> seen(HE_PAMPHLET_SLOTS);
    int32_t pos = 123;
    for (int k = 0; k < HE_PAMPHLET_SLOTS; ++k, pos = (pos + stride) % HE_PAMPHLET_SLOTS) {
      EXPECT_FALSE(seen[pos]);
      seen[pos] = true;
    }
  }
}

}  // namespace
