// The night watchman's day: when he rings the bell in each season, and that
// he ends with his day.
#include "actions_fixture.h"
#include "gm.h"
#include "he_watchman.h"

namespace {

class WatchmanTest : public ActionTest {
 protected:
  void TearDown() override {
    gm_Now = {};
    ActionTest::TearDown();
  }
};

TEST_F(WatchmanTest, HeCallsAtTheStartAndEndOfTheWorkingDayOfTheSeasonAndAtHalfPastTen) {
  // Rounds 0..3 are spring to winter.
  struct {
    int round;
    std::vector<int> calls;  // hour x 100 (+ 30 in its second half hour) of each call
  } cases[] = {{0, {800, 2000, 2230}}, {1, {700, 2100, 2230}}, {2, {800, 2000, 2230}}, {3, {900, 1900, 2230}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.round);
    gm_Now = {c.round, 6, 0, 0};
    HandlungRequest r = Request(HE_NACHTWAECHTER, -1, HE_FLAG_LOCAL | HE_FLAG_PERSONAL);
    r.Start = gm_Now;
    Handlung* h = Made(Create(r));
    ASSERT_NE(h, nullptr);
    const int32_t id = h->Id;
    const int channel = he_GetI32(h->Data, 0);
    EXPECT_GE(channel, -5);
    EXPECT_LE(channel, -1);
    std::vector<int> calls;
    int state = h->State;
    for (int minute = 0; minute < 18 * 60 && he_FindById(id); ++minute) {
      gm_AddTime(&gm_Now, 0, 1, 0);
      he_RunDue();
      Handlung* now = he_FindById(id);
      if (!now || now->State != state) {
        calls.push_back(gm_Now.hour * 100 + (gm_Now.minute >= 30 ? 30 : 0));
        if (now) state = now->State;
      }
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(he_FindById(id), nullptr) << "his day ends with the last call";
  }
}

TEST_F(WatchmanTest, AWatchmanFromAnotherDayGoesWithoutACall) {
  gm_Now = {5, 6, 0, 0};
  HandlungRequest r = Request(HE_NACHTWAECHTER, -1, HE_FLAG_LOCAL | HE_FLAG_PERSONAL);
  r.Start = gm_Now;
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  gm_Now = {6, 9, 0, 0};
  he_RunDue();
  EXPECT_EQ(he_FindById(id), nullptr);
}

}  // namespace
