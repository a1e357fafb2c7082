// Random events: the generator's sequence, the actions a round posts and
// the dispatch's verdicts before any handler runs.
#include "actions_fixture.h"
#include "randev.h"

namespace {

// Fixes the seed and the clock so that the results can be worked out beforehand. The generator and
// the dispatch are called directly, while the events of a round are posted as commands and can be
// found in the action list only after Step. randev_Seed and gm_Now are globals, so TearDown resets
// both to keep one test from affecting the next.
class RandomEventTest : public ActionTest {
 protected:
  void TearDown() override {
    randev_Seed = 0;
    gm_Now = {};
    ActionTest::TearDown();
  }
  static std::vector<uint8_t> Data(int32_t player, uint16_t index) {
    // The person's id fills bytes 0 to 3 and the event's index bytes 4 and 5; the rest stays zero.
    std::vector<uint8_t> d(HE_DATA, 0);
    memcpy(d.data(), &player, 4);
    memcpy(d.data() + 4, &index, 2);
    return d;
  }
};

TEST_F(RandomEventTest, TheGeneratorFollowsItsLinearCongruence) {
  randev_Seed = 0;
  EXPECT_EQ(randev_Random(0), 0);
  EXPECT_EQ(randev_Seed, 0u) << "n = 0 leaves the seed";
  // 0 x 1103515245 + 12345: the high half is 0.
  EXPECT_EQ(randev_Random(4), 0);
  EXPECT_EQ(randev_Seed, 12345u);
  // 12345 x 1103515245 + 12345 = 3554416254 (mod 2^32), high half 54236,
  // taken modulo 32767 before the range.
  EXPECT_EQ(randev_Random(69), 54236 % 32767 % 69);
  EXPECT_EQ(randev_Seed, 3554416254u);
  // The high half of 2802067423 is 42756; modulo 32767 that is 9989, and modulo 69 it is 53.
  // Without the middle step the result would be 45.
  EXPECT_EQ(randev_Random(69), 42756 % 32767 % 69);
  EXPECT_EQ(randev_Seed, 2802067423u);
}

TEST_F(RandomEventTest, ARoundPostsTheDrawnNumberOfEventsForThePerson) {
  PlayerRecord& p = Person(6);
  gm_Now = {3, 8, 15, 0};
  struct {
    uint32_t seed;
    int count;
  } cases[] = {{3, 0}, {2, 1}, {1, 2}, {5, 3}};
  // The counts agree with a first draw of randev_Random(4): seed 1 becomes 1103527590, whose high
  // half 16838 leaves 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    // Removes the previous case's events, which would otherwise be counted again.
    he_FreeAll();
    randev_Seed = c.seed;
    EXPECT_EQ(randev_Generate(3, p.PlayerID), c.count);
    Step();
    int made = 0;
    for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_RANDOM_EVENT); h; h = he_fn_Handlung()) {
      made++;
      int32_t who;
      uint16_t index;
      memcpy(&who, h->Data, 4);
      memcpy(&index, h->Data + 4, 2);
      EXPECT_EQ(who, p.PlayerID);
      EXPECT_EQ(+h->OwnerId, p.PlayerID);
      EXPECT_EQ(+h->Target, -1);
      EXPECT_LT(index, RANDEV_EVENTS);
      // Each event waits for an hour of the working day.
      EXPECT_EQ(+h->Next.round, 3);
      EXPECT_GE(+h->Next.hour, 10);
      EXPECT_LE(+h->Next.hour, 19);
      EXPECT_GE(+h->Next.minute, 0);
      EXPECT_LE(+h->Next.minute, 58);
      EXPECT_EQ(+h->Next.second, 0);
    }
    EXPECT_EQ(made, c.count);
  }
}

TEST_F(RandomEventTest, TheDispatchRefusesBeforeAnyHandlerRuns) {
  PlayerRecord& p = Person(6);
  PlayerRecord& jailed = Person(6);
  jailed.Kerker = 2;
  struct {
    const char* what;
    int round;
    bool data;
    int32_t player;
    uint16_t index;
    int verdict;
  } cases[] = {
      {"the first rounds are quiet", 7, true, p.PlayerID, 0, 0},
      {"no type data", 8, false, p.PlayerID, 0, -1},
      {"an unknown person", 8, true, 987654, 0, RANDEV_NOT_NOW},
      {"a person in jail", 8, true, jailed.PlayerID, 0, RANDEV_NOT_NOW},
      {"an index past the table", 9, true, p.PlayerID, 69, -2},
  };
  // Round 7 answers 0 even for a valid person and event, so the refusals are tried from round 8
  // on. Index 69 is the first one past the table's 0 to 68.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Now = {c.round, 12, 0, 0};
    std::vector<uint8_t> d = Data(c.player, c.index);
    EXPECT_EQ(randev_Dispatch(c.data ? d.data() : nullptr), c.verdict);
  }
}

}  // namespace
