// The award ceremonies: the title's names and fanfares, the title written
// once by the receiver's own ceremony on his machine while the town runs,
// and refused levels.
#include "actions_fixture.h"
#include "gm.h"
#include "he_ceremony.h"

namespace {

// The fixture for the title and talent ceremonies. Requests are made in the name of one person and
// may name another as receiver, so one machine can play both the receiver's own ceremony and one
// that only tells of a rival.
class CeremonyTest : public NoonActionTest {
 protected:
  // The level goes into the first byte of Daten and the receiver's id to offset 4. The cast to a
  // byte keeps 200 as 200, so the test of refused levels really sends that value.
  Handlung* Title(const PlayerRecord& owner, const PlayerRecord& receiver, int level) {
    HandlungRequest r;
    he_PersonalRequest(&r, HE_TITEL_VERGABE, owner.PlayerID, gm_Now);
    r.Daten[0] = static_cast<uint8_t>(level);
    he_SetI32(r.Daten, 4, receiver.PlayerID);
    return Made(Create(r));
  }
  // Static because the lambda put into he_Svc.town_phase captures nothing and so could not read a
  // member of the fixture object.
  static int g_phase;
};
int CeremonyTest::g_phase = 1;

TEST(CeremonyValues, TitleNamesAndFanfaresByLevel) {
  struct {
    int level;
    bool woman;
    // The expected texts lie in two runs: 279 + level for a woman and 272 + level for a man, so
    // level 3 gives 282 and 275.
    int text;
  } names[] = {{2, true, 281}, {2, false, 274}, {3, true, 282}, {3, false, 275}, {7, true, 286}, {7, false, 279}};
  for (const auto& n : names) EXPECT_EQ(he_TitleNameText(n.level, n.woman), n.text) << n.level << n.woman;
  EXPECT_STREQ(he_TitleFanfare(2), "FanfarePositivHeldenhaftKurz");
  EXPECT_STREQ(he_TitleFanfare(3), "FanfarePositivHeldenhaftKurz");
  EXPECT_STREQ(he_TitleFanfare(4), "FanfarePositivHeldenhaftMittel");
  EXPECT_STREQ(he_TitleFanfare(5), "FanfarePositivHeldenhaftMittel");
  EXPECT_STREQ(he_TitleFanfare(6), "FanfarePositivHeldenhaftLang");
}

TEST_F(CeremonyTest, TheReceiversOwnCeremonyWritesTheTitleOnceTheTownRuns) {
  PlayerRecord& me = Person(6);  // the current player
  me.Stand = 1;
  he_Svc.town_phase = [] { return g_phase; };
  g_phase = 0;
  Handlung* h = Title(me, me, 3);
  ASSERT_NE(h, nullptr);
  // The id is kept because the ceremony may be gone after a run; from here on it is looked up by
  // id and not through h.
  const int32_t id = h->Id;
  he_RunFrameList();
  Step();
  EXPECT_EQ(+me.Stand, 1) << "a paused town waits";
  ASSERT_NE(he_FindById(id), nullptr);
  g_phase = 1;
  he_RunFrameList();
  Step();
  EXPECT_EQ(+me.Stand, 3);
  g_phase = 1;
}

TEST_F(CeremonyTest, ARivalsCeremonyAndAnotherMachinesOneWriteNothing) {
  PlayerRecord& me = Person(6);  // the current player
  PlayerRecord& rival = Person(6);
  me.Stand = rival.Stand = 1;
  // Shown to me: a rival's title is only told.
  ASSERT_NE(Title(me, rival, 4), nullptr);
  // The rival's own ceremony belongs to his player, who is not the current one.
  Handlung* his = Title(rival, rival, 4);
  ASSERT_NE(his, nullptr);
  const int32_t id = his->Id;
  // Three passes, so that a title written late, after a first pass that only waits, would be
  // noticed too.
  for (int i = 0; i < 3; ++i) {
    he_RunFrameList();
    Step();
  }
  EXPECT_EQ(+rival.Stand, 1);
  EXPECT_EQ(+me.Stand, 1);
  EXPECT_NE(he_FindById(id), nullptr) << "it waits for its own player";
}

TEST_F(CeremonyTest, ATitleLevelOutsideTheTitlesIsRefused) {
  PlayerRecord& me = Person(6);
  me.Stand = 1;
  // The values just below and just above the titles, and one far off. Creation succeeds for each;
  // the refusal comes with the first frame run, which ends the ceremony and leaves Stand at 1.
  for (int level : {0, 8, 200}) {
    SCOPED_TRACE(level);
    Handlung* h = Title(me, me, level);
    ASSERT_NE(h, nullptr);
    const int32_t id = h->Id;
    he_RunFrameList();
    Step();
    EXPECT_EQ(he_FindById(id), nullptr);
    EXPECT_EQ(+me.Stand, 1);
  }
}

TEST_F(CeremonyTest, ATalentCeremonyWithATalentOrLevelOutOfRangeEnds) {
  PlayerRecord& me = Person(6);
  struct {
    int talent, level;
    bool kept;
  } cases[] = {{-1, 2, false}, {5, 2, false}, {0, 0, false}, {0, 7, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.talent << "/" << c.level);
    HandlungRequest r;
    he_PersonalRequest(&r, HE_AMT_VERGABE, me.PlayerID, gm_Now);
    he_SetI32(r.Daten, 0, c.talent);
    he_SetI32(r.Daten, 4, c.level);
    Handlung* h = Made(Create(r));
    ASSERT_NE(h, nullptr);
    // The test fills only offsets 0 and 4. The variant at offset 8 must lie in 0 to 5 before the
    // first frame run, even in a ceremony that is about to end.
    const int32_t variant = he_GetI32(h->Data, 8);
    EXPECT_GE(variant, 0);
    EXPECT_LT(variant, 6);
    const int32_t id = h->Id;
    he_RunFrameList();
    EXPECT_EQ(he_FindById(id) != nullptr, c.kept);
  }
}

}  // namespace

// The lover: the daily cost, the end's price by the days, and a lover who
// is somebody's already.
#include "he_apevent.h"
#include "he_lover.h"

namespace {

class LoverTest : public NoonActionTest {
 protected:
  Handlung* Affair(const PlayerRecord& person, const PlayerRecord& lover) {
    HandlungRequest r = Request(HE_GELIEBTE, person.PlayerID);
    r.Start = gm_Now;
    he_SetI32(r.Daten, 0, person.PlayerID);
    he_SetI32(r.Daten, 4, lover.PlayerID);
    return Made(Create(r));
  }
  // Time moves a single minute per pass, so no due time is jumped over; a day takes 1440 passes.
  void RunMinutes(int minutes) {
    for (int i = 0; i < minutes; ++i) {
      gm_AddTime(&gm_Now, 0, 1, 0);
      he_RunDue();
      Step();
    }
  }
};

// Ten days cost 5 * 10 + 10 = 60, or 90 with the dearer end. Days below zero count as none, hence
// 40 for -3, and a sum too large for 32 bits stays at INT32_MAX.
TEST(LoverValues, TheEndCostsFiveADayAndTenOrFortyMore) {
  EXPECT_EQ(he_LoverEndCost(10, false), 60);
  EXPECT_EQ(he_LoverEndCost(10, true), 90);
  EXPECT_EQ(he_LoverEndCost(0, false), 10);
  EXPECT_EQ(he_LoverEndCost(-3, true), 40);
  EXPECT_EQ(he_LoverEndCost(INT32_MAX, true), INT32_MAX);
}

TEST_F(LoverTest, AnAffairMarksTheLoverCostsAPointADayAndALoverIsNobodyElses) {
  PlayerRecord& me = Person(6);
  PlayerRecord& lover = Person(2);
  PlayerRecord& rival = Person(2);
  Handlung* h = Affair(me, lover);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  Step();
  EXPECT_NE(lover.Flags456 & HE_LOVER_BIT, 0u);
  RunMinutes(3 * 24 * 60);
  ASSERT_NE(he_FindById(id), nullptr);
  EXPECT_EQ(he_GetI32(he_FindById(id)->Data, 8), 3) << "three days so far";
  EXPECT_EQ(he_GetApDelta(me.Slot), -3);
  // The same lover for another person is refused.
  Handlung* second = Affair(rival, lover);
  // The second affair may be refused at creation or end shortly after; -1 stands for the first
  // case, so that one lookup covers both.
  const int32_t second_id = second ? second->Id : -1;
  RunMinutes(5);
  EXPECT_EQ(he_FindById(second_id), nullptr);
  // The person ends the affair.
  he_FindById(id)->State = 1;
  // An hour more than a day, so that a daily run falls into the span whatever the hour of the last
  // one.
  RunMinutes(25 * 60);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(lover.Flags456 & HE_LOVER_BIT, 0u);
}

}  // namespace
