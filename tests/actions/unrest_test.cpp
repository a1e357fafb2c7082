// Unrest and the small timers: the change of faith spreads its converts
// over the days, the countdown and the marker end on time, the uprising
// turns one office group an hour, and a siege costs and brings its helper
// by his talent.
#include <set>

#include "actions_fixture.h"
#include "gm.h"
#include "gm_later.h"
#include "he_msgbox.h"
#include "he_timers.h"
#include "he_unrest.h"

namespace {

// Drives timed events through game days and checks what they leave behind: faith counts, states,
// message boxes, vitality and wealth. A test puts an event in with Make, moves the clock with
// RunMinutes, then looks it up again by its id. The id is taken right after creation because an
// event that ends can no longer be found, so a null from he_FindById is the sign that it is over.
// The pure arithmetic of batches, losses and rewards is checked apart, without a running game.
class UnrestTest : public NoonActionTest {
 protected:
  // Goes minute by minute so that an event due within the span runs near its own time, and the
  // Step after each run carries out what it posted before the next minute.
  void RunMinutes(int minutes) {
    for (int i = 0; i < minutes; ++i) {
      gm_AddTime(&gm_Now, 0, 1, 0);
      he_RunDue();
      Step();
    }
  }
  // Counts occupied slots of Kind 4 or lower only, so tests compare against a count taken
  // beforehand or set every slot's faith first.
  static int Believers(int faith) {
    int n = 0;
    for (int i = 0; i < GM_PLAYERS; ++i)
      if (gm_Players[i].Slot != GM_NO_SLOT && gm_Players[i].Kind <= 4 && gm_Players[i].Faith == faith) ++n;
    return n;
  }
  // The values fill the event's data as consecutive 32-bit words, so {100, 3, 0} lands at offsets
  // 0, 4 and 8.
  Handlung* Make(int type, std::initializer_list<int32_t> data, int32_t owner = -1) {
    HandlungRequest r = Request(type, owner, HE_FLAG_LOCAL);
    r.Start = gm_Now;
    int at = 0;
    for (int32_t v : data) he_SetI32(r.Daten, 4 * at++, v);
    return Made(Create(r));
  }
};

// Zero days must give 0 rather than divide, and INT32_MAX over 2 shows that rounding up must not
// overflow 32 bits.
TEST(FaithBatch, TheConvertsOfTheDaysLeftRoundedUp) {
  struct {
    int persons, days, batch;
  } cases[] = {{100, 3, 34}, {66, 2, 33}, {33, 1, 33}, {5, 10, 1}, {0, 3, 0}, {10, 0, 0}, {-4, 2, 0},
               {INT32_MAX, 2, 1073741824}};
  for (const auto& c : cases) EXPECT_EQ(he_FaithBatch(c.persons, c.days), c.batch) << c.persons << "/" << c.days;
}

// Each day's batch comes from what remains: 100 over 3 gives 34, 66 over 2 gives 33, 33 over 1
// gives 33. The list holds running totals, and its two extra days show that nobody follows after
// the hundredth.
TEST_F(UnrestTest, AChangeOfFaithOfAHundredOverThreeDaysConverts34And33And33) {
  for (int i = 0; i < 150; ++i) Person(2).Faith = 0;
  const int before = Believers(1);
  Handlung* h = Make(HE_EVT_GLAUBENSWECHSEL, {100, 3, 0});
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  std::vector<int> converted;
  for (int day = 0; day < 5; ++day) {
    RunMinutes(24 * 60);
    converted.push_back(Believers(1) - before);
  }
  EXPECT_EQ(converted, (std::vector<int>{34, 67, 100, 100, 100}));
  EXPECT_EQ(he_FindById(id), nullptr);
}

TEST_F(UnrestTest, AChangeOfFaithStopsWhenTooFewBelieversAreLeft) {
  // With everyone else moved to faith 1, exactly five can convert, fewer than the first batch of
  // 20 / 2 = 10.
  for (int i = 0; i < GM_PLAYERS; ++i)
    if (gm_Players[i].Slot != GM_NO_SLOT) gm_Players[i].Faith = 1;
  for (int i = 0; i < 5; ++i) Person(2).Faith = 0;
  Handlung* h = Make(HE_EVT_GLAUBENSWECHSEL, {20, 2, 0});
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  RunMinutes(30);
  EXPECT_EQ(Believers(0), 0) << "the five are converted";
  EXPECT_EQ(he_FindById(id), nullptr) << "and the change ends";
}

TEST_F(UnrestTest, AnOldFaithOutsideZeroAndOneConvertsNobody) {
  Person(2).Faith = 0;
  const int before = Believers(0);
  // The third word is the faith to convert from; 7 ends the event without touching anyone.
  Handlung* h = Make(HE_EVT_GLAUBENSWECHSEL, {10, 2, 7});
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  RunMinutes(10);
  EXPECT_EQ(Believers(0), before);
  EXPECT_EQ(he_FindById(id), nullptr);
}

TEST_F(UnrestTest, ACountdownRunsItsDaysAndAMarkerLastsADay) {
  Handlung* c = Make(HE_COUNTDOWN, {3});
  Handlung* m = Make(HE_MARKER, {0});
  ASSERT_NE(c, nullptr);
  ASSERT_NE(m, nullptr);
  const int32_t cid = c->Id, mid = m->Id;
  // Looked at in the middle of each day: the countdown's first run is at
  // once, then one a day.
  std::vector<int> left;
  for (int day = 0; day < 4; ++day) {
    // Samples fall 12, 36, 60 and 84 hours after the start, half a day away from the daily runs,
    // so a small shift in timing can't change the result.
    RunMinutes(day == 0 ? 12 * 60 : 24 * 60);
    const Handlung* now = he_FindById(cid);
    left.push_back(now ? he_GetI32(now->Data, 0) : -1);
    if (day == 0) {
      EXPECT_NE(he_FindById(mid), nullptr);
    } else if (day == 1) {
      EXPECT_EQ(he_FindById(mid), nullptr) << "the marker is gone after a day";
    }
  }
  EXPECT_EQ(left, (std::vector<int>{2, 1, 0, -1}));
}

TEST_F(UnrestTest, AnUprisingTellsEveryPlayerAndTurnsOneGroupAnHourFromNine) {
  gm_Now = {9, 6, 0, 0};
  PlayerRecord& me = Person(6);
  Handlung* h = Make(HE_EVT_AUFSTAND, {1});
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  EXPECT_EQ(+h->State, HE_UNREST_START_STATE);
  EXPECT_EQ(+h->Next.hour, 9);
  std::set<int32_t> groups;
  // The groups follow the first word, and the set ignores their order, which may differ from game
  // to game.
  for (int i = 0; i < HE_UNREST_GROUPS; ++i) groups.insert(he_GetI32(h->Data, 4 + 4 * i));
  EXPECT_EQ(groups, (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
  std::vector<int> states;
  int last = h->State;
  // Twelve hours bound the loop, so an uprising that never ends fails the test instead of hanging
  // it.
  for (int minute = 0; minute < 12 * 60 && he_FindById(id); ++minute) {
    RunMinutes(1);
    const Handlung* now = he_FindById(id);
    const int state = now ? now->State : -99;
    if (state != last) {
      // Hour and state share one number: 1102 is state 2 at eleven, and 1600 - 99 is the event
      // gone at four.
      states.push_back(gm_Now.hour * 100 + state);
      last = state;
    }
  }
  EXPECT_EQ(states, (std::vector<int>{900, 1001, 1102, 1203, 1304, 1405, 1506, 1600 - 99}));
  int boxes = 0;
  for (Handlung* b = he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX); b; b = he_fn_Handlung())
    if (b->OwnerId == me.PlayerID) ++boxes;
  EXPECT_EQ(boxes, 1) << "the uprising's news";
}

// The numbers fit a loss of half the vitality times one minus talent, and a reward of 6 % of
// wealth times talent: 1000 x 0.5 x 0.9 = 450. Negative input gives 0, and a huge reward is capped
// at INT32_MAX.
TEST(SiegeValues, ATalentOfZeroCountsAsATenth) {
  // 45 % of the vitality, 0.6 % of the wealth.
  EXPECT_EQ(he_SiegeVitalityLoss(1000.0f, 0.0f), 450);
  EXPECT_EQ(he_SiegeReward(100000, 0.0f), 600);
  EXPECT_EQ(he_SiegeVitalityLoss(1000.0f, 1.0f), 0);
  EXPECT_EQ(he_SiegeReward(100000, 1.0f), 6000);
  EXPECT_EQ(he_SiegeVitalityLoss(-5.0f, 0.5f), 0);
  EXPECT_EQ(he_SiegeReward(-100, 0.5f), 0);
  EXPECT_EQ(he_SiegeReward(INT64_MAX, 1.0f), INT32_MAX);
}

TEST_F(UnrestTest, ASiegeAsksItsHelperAndTellsHimWhenHeDidNotConfirm) {
  gm_Now = {9, 6, 0, 0};
  PlayerRecord& me = Person(6);
  Handlung* h = Make(HE_EVT_BELAGERUNG, {me.PlayerID, 0}, me.PlayerID);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  EXPECT_GE(+h->Next.hour, 9);
  EXPECT_LE(+h->Next.hour, 11);
  EXPECT_EQ(h->Next.minute % 15, 0);
  // Runs to noon, past the latest possible start of 11:45.
  RunMinutes(6 * 60);
  // The dialog was asked for (it ends at once without an event bar here).
  ASSERT_NE(he_FindById(id), nullptr);
  EXPECT_EQ(+he_FindById(id)->State, 1);
  RunMinutes(9 * 60);
  EXPECT_EQ(he_FindById(id), nullptr);
  int boxes = 0;
  for (Handlung* b = he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX); b; b = he_fn_Handlung())
    if (b->OwnerId == me.PlayerID) ++boxes;
  EXPECT_EQ(boxes, 1) << "the siege is over without him";
}

TEST_F(UnrestTest, AConfirmedHelperLosesVitalityAndGetsHisReward) {
  gm_Now = {9, 6, 0, 0};
  PlayerRecord& me = Person(6);
  me.Talente[3] = 0;
  cm_RequestMoveWare(me.PlayerID, -1, gm_CurrentTown, 50000);
  // The money is only requested above; this step books it before the wealth is read.
  Step();
  ASSERT_GT(gm_GetPlayerWealth(me.Slot), 0);
  Handlung* h = Make(HE_EVT_BELAGERUNG, {me.PlayerID, 0}, me.PlayerID);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  RunMinutes(6 * 60);
  ASSERT_NE(he_FindById(id), nullptr);
  he_SetI32(he_FindById(id)->Data, 4, 1);  // as his answer in the dialog sets it
  // Both values are read before the siege ends, since loss and reward are worked out from them.
  const float vitality = sim_GetVitality(&me);
  const int32_t wealth = gm_GetPlayerWealth(me.Slot);
  RunMinutes(9 * 60);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_NEAR(sim_GetVitality(&me), vitality - he_SiegeVitalityLoss(vitality, 0.0f), 1.0f);
  EXPECT_EQ(gm_GetPlayerWealth(me.Slot), wealth + he_SiegeReward(wealth, 0.0f));
}

}  // namespace
