// Courtship: its daily runs, the gift offers, the engagement and the time of
// the wedding it asks for.
#include "actions_fixture.h"
#include "cut.h"
#include "cut_queue.h"
#include "gm_relations.h"
#include "he_courtship.h"
#include "ob_werbung.h"
#include "sim.h"

namespace {

enum { kWedding = 6 };

// The queued wedding a person takes part in, null when none.
const CutsceneEntry* scene_of(const PlayerRecord& p) {
  // An id of -1 marks a free entry, as ClearScenes leaves it, and must be skipped before the type
  // and the participants are looked at.
  for (const CutsceneEntry& e : cut_Queue)
    if (e.id != -1 && e.type == kWedding && cut_IsParticipant(p.PlayerID, &e)) return &e;
  return nullptr;
}

// The start is the asked time plus two hours, cut to the full hour, and stands if it falls from 7
// to 22. So 12:40 gives 14:00 and 20:59 gives 22:00. An earlier hour becomes 11:00 of that day
// (4:59 leads to 6), a later one 11:00 of the next (21:30 leads to 23, 22:10 to past midnight).
TEST(WeddingStart, TwoHoursOnAtTheFullHourKeptWithinTheDay) {
  struct Case {
    int hour, minute;
    int day_after, at_hour;  // days after the one asked, the hour
  } cases[] = {
      {21, 30, 1, 11}, {3, 0, 0, 11}, {12, 40, 0, 14}, {20, 59, 0, 22},
      {22, 10, 1, 11}, {4, 59, 0, 11}, {5, 0, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute);
    // The 17 seconds are there to show that they are dropped along with the minutes.
    const GameTime asked{5, static_cast<uint16_t>(c.hour), c.minute, 17};
    const GameTime t = he_WeddingStart(asked);
    EXPECT_EQ(int(t.round), 5 + c.day_after);
    EXPECT_EQ(int(t.hour), c.at_hour);
    EXPECT_EQ(int(t.minute), 0);
    EXPECT_EQ(int(t.second), 0);
  }
}

// The fixture starts each test at 15:20 of round 4 with a fixed seed and an empty scene queue. The
// expected dates below count from that round.
class CourtshipTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    gm_Now = {4, 15, 20, 0};
    sim_SeedDriverRandom(4242);
    ClearScenes();
  }
  void TearDown() override {
    ClearScenes();
    gm_Now = {};
    ActionTest::TearDown();
  }
  // Zeroing alone is not enough: an id of 0 would pass for a queued scene, so each entry gets -1
  // afterwards. The queue is global and outlives a test, hence the call before and after each one.
  static void ClearScenes() {
    memset(cut_Queue, 0, sizeof cut_Queue);
    for (CutsceneEntry& e : cut_Queue) e.id = -1;
    cut_NextId = 1;
  }
  // Spouse and parents are set to -1, so that neither an old marriage nor a shared parent can
  // decide the outcome of a courtship.
  PlayerRecord& Single(int sex) {
    PlayerRecord& p = Person(2);
    p.Sex = static_cast<uint8_t>(sex);
    p.Spouse = -1;
    p.Father = p.Mother = -1;
    return p;
  }
  // The suitor is both the request's person and its target; Daten holds the suitor at offset 0 and
  // the courted person at 4.
  Handlung* Court(const PlayerRecord& suitor, const PlayerRecord& courted) {
    HandlungRequest r = Request(HE_WERBUNG, suitor.PlayerID, HE_FLAG_LOCAL);
    r.Target = suitor.PlayerID;
    r.Start = gm_Now;
    he_SetI32(r.Daten, 0, suitor.PlayerID);
    he_SetI32(r.Daten, 4, courted.PlayerID);
    Handlung* h = Made(Create(r));
    Step();
    return h;
  }
  // The clock moves before the due actions run, so the minute of until is itself still played. If
  // that time is already reached, nothing runs at all.
  void RunUntil(const GameTime& until) {
    while (gm_CompareTime(&gm_Now, &until) < 0) {
      gm_AddTime(&gm_Now, 0, 1, 0);
      he_RunDue();
      Step();
    }
  }
};

TEST_F(CourtshipTest, DaysCountAtEightEachMorningThenTheCoupleIsEngagedAndTheWeddingAsked) {
  PlayerRecord& suitor = Single(0);
  PlayerRecord& courted = Single(1);
  Handlung* h = Court(suitor, courted);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  EXPECT_EQ(int(h->Next.round), 5);
  EXPECT_EQ(int(h->Next.hour), 8);
  EXPECT_EQ(int(h->Next.minute), 0);
  EXPECT_EQ(h->Data[12], 0);
  // The number of days is read from the new courtship and not fixed here, so the dates below are
  // built from it and hold for each value from 2 to 15.
  const int needed = h->Data[13];
  ASSERT_GE(needed, 2);
  ASSERT_LE(needed, 15);
  // Until the first morning nothing is counted.
  RunUntil({5, 7, 59, 0});
  EXPECT_EQ(he_FindById(id)->Data[12], 0);
  RunUntil({5, 8, 1, 0});
  EXPECT_EQ(he_FindById(id)->Data[12], 1);
  EXPECT_EQ(he_FindById(id)->Data[14], 1) << "the first day has passed";
  // The last count falls on the morning of day 4 + needed; then the pair is
  // promised and the wedding asked for 10:00 that day.
  RunUntil({4 + needed, 8, 30, 0});
  EXPECT_EQ(int32_t(suitor.Spouse), int32_t(courted.PlayerID));
  EXPECT_EQ(int32_t(courted.Spouse), int32_t(suitor.PlayerID));
  EXPECT_NE(suitor.Flags456 & 0x40000u, 0u);
  EXPECT_NE(courted.Flags456 & 0x40000u, 0u);
  EXPECT_EQ(int(courted.Family), int(suitor.Family));
  EXPECT_EQ(gm_Opinion[suitor.Slot][courted.Slot], 127);
  EXPECT_EQ(gm_Opinion[courted.Slot][suitor.Slot], 127);
  const CutsceneEntry* scene = scene_of(suitor);
  ASSERT_NE(scene, nullptr);
  // Both partners must be found in the same entry; two weddings of one person each would be wrong.
  EXPECT_EQ(scene, scene_of(courted));
  EXPECT_EQ(int(scene->type), kWedding);
  EXPECT_EQ(int(scene->count), 2);
  EXPECT_EQ(int32_t(scene->participants[0]), int32_t(suitor.PlayerID));
  EXPECT_EQ(int32_t(scene->participants[1]), int32_t(courted.PlayerID));
  GameTime start;
  memcpy(&start, scene->start, sizeof start);
  EXPECT_EQ(int(start.round), 4 + needed);
  EXPECT_EQ(int(start.hour), 10);
  EXPECT_EQ(int(start.minute), 0);
  ASSERT_NE(he_FindById(id), nullptr);
  EXPECT_EQ(he_FindById(id)->Data[15], 1);
  RunUntil({4 + needed, 10, 10, 0});
  EXPECT_EQ(he_FindById(id), nullptr) << "the courtship is over once the wedding is due";
}

// What ends a courtship before it starts or on its first morning.
TEST_F(CourtshipTest, RefusalsEndTheCourtshipWithoutAPromise) {
  struct Case {
    const char* what;
    int courted_sex;
    bool courted_promised, suitor_courted;
    bool ends_at_once;
  } cases[] = {
      {"same sex", 0, false, false, true},
      {"the suitor is courted himself", 1, false, true, true},
      {"the courted person is promised to another after the start", 1, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one test, so old actions and the clock are reset. Without the clock's reset
    // the second row would begin at 8:10 of day 5, and RunUntil would return without running
    // anything.
    he_FreeAll();
    gm_Now = {4, 15, 20, 0};
    PlayerRecord& suitor = Single(0);
    PlayerRecord& courted = Single(c.courted_sex);
    PlayerRecord& third = Single(1);
    if (c.suitor_courted) {
      ASSERT_NE(Court(third, suitor), nullptr);
    }
    // Counted after the third person's own courtship has begun, so that one is not taken for the
    // refused one.
    const int before = Count(HE_WERBUNG);
    Handlung* h = Court(suitor, courted);
    ASSERT_NE(h, nullptr);
    const int32_t id = h->Id;
    // Set only after the start, so the courtship passes its first checks and has to find the
    // promise on its first morning.
    if (c.courted_promised) courted.Spouse = third.PlayerID;
    RunUntil({5, 8, 10, 0});
    if (c.ends_at_once) {
      EXPECT_EQ(Count(HE_WERBUNG), before);
    }
    EXPECT_EQ(he_FindById(id), nullptr);
    EXPECT_NE(int32_t(suitor.Spouse), int32_t(courted.PlayerID));
    EXPECT_EQ(suitor.Flags456 & 0x40000u, 0u);
    EXPECT_EQ(scene_of(suitor), nullptr);
  }
}

// Each partner's wealth counts as at least 32000 in the gift prices; the
// three grades are distinct.
TEST_F(CourtshipTest, GiftPricesCountEachWealthAsAtLeast32000) {
  PlayerRecord& suitor = Single(0);
  PlayerRecord& courted = Single(1);
  // Both must be below 32000, or the fixed sum of 64000 used for the expected prices would not
  // hold.
  ASSERT_LT(gm_GetPlayerWealth(suitor.Slot), 32000);
  ASSERT_LT(gm_GetPlayerWealth(courted.Slot), 32000);
  Handlung* h = Court(suitor, courted);
  ASSERT_NE(h, nullptr);
  // Repeated because the grades can differ from call to call; each set of three has to be distinct
  // and priced by its own grades.
  for (int round = 0; round < 20; ++round) {
    he_WerbungGifts(h, &suitor, &courted);
    const uint8_t* g = h->Data + 16;
    EXPECT_TRUE(g[0] != g[1] && g[1] != g[2] && g[0] != g[2]);
    for (int i = 0; i < 3; ++i) {
      // 64000 * 0.0015625 is 100, so grade 0 costs 100, grade 1 costs 200 and so on. The grades
      // are bytes at offsets 16 to 18, the prices 32-bit values at 20, 24 and 28.
      const int expected = static_cast<int>(64000.0 * (g[i] + 1) * 0.0015625);
      EXPECT_EQ(he_GetI32(h->Data, 20 + 4 * i), expected) << "grade " << int(g[i]);
    }
  }
}

}  // namespace
