// The master exam: the human player's check announces it once, a computer
// person's exam promotes him at the round start after its runs, and the
// passed exam's celebration waits for its owner's machine.
#include "actions_fixture.h"
#include "gm.h"
#include "he_exam.h"
#include "he_messenger.h"
#include "lc_stadt.h"

namespace {

enum { kGroupOneFirst = 51, kGroupOneTop = 46 };

class ExamTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    gm_Now = {5, 8, 0, 0};
  }
  void TearDown() override {
    gm_Now = {};
    ActionTest::TearDown();
  }
  // A person of the kind at the first rank of group 1 who has served long
  // enough for the exam (or not).
  PlayerRecord& Candidate(int kind, bool ready) {
    PlayerRecord& p = Person(kind);
    p.Beruf = kGroupOneFirst;
    p.Talente[1] = 0;
    p.Dienstzeit = ready ? 4 : 0;
    return p;
  }
  void RunMinutes(int minutes) {
    for (int i = 0; i < minutes; ++i) {
      gm_AddTime(&gm_Now, 0, 1, 0);
      he_RunDue();
      Step();
    }
  }
  // Runs the clock on until the action has run (its next run moved); false
  // when it did not within the minutes.
  bool RunUntilItRuns(int32_t id, int minutes) {
    const Handlung* h = he_FindById(id);
    if (!h) return false;
    const GameTime before = h->Next;
    for (int i = 0; i < minutes; ++i) {
      RunMinutes(1);
      h = he_FindById(id);
      if (!h || gm_CompareTime(&h->Next, &before) != 0) return true;
    }
    return false;
  }
  // The exam of a computer person as the round cycle makes it.
  Handlung* ComputerExam(const PlayerRecord& p, int runs) {
    HandlungRequest r = Request(HE_MEISTER_PRUEFUNG, p.PlayerID, HE_FLAG_PERSONAL | HE_FLAG_ROUNDSTART | HE_FLAG_LOCAL);
    r.Start = gm_Now;
    he_SetI32(r.Daten, 0, p.PlayerID);
    he_SetI32(r.Daten, 8, 1);
    he_SetI32(r.Daten, 12, runs);
    return Made(Create(r));
  }
};

TEST_F(ExamTest, TheCheckAnnouncesTheExamOnceAndThenLooksEveryFourHours) {
  PlayerRecord& me = Candidate(6, false);
  HandlungRequest r = Request(HE_MEISTER_PRUEFUNG_CHECK, me.PlayerID, HE_FLAG_PERSONAL | HE_FLAG_LOCAL);
  r.Start = gm_Now;
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  EXPECT_EQ(gm_TimeDiffMinutes(&gm_Now, &h->Next), 20);
  // Not ready: each look comes 20 minutes after the last.
  ASSERT_TRUE(RunUntilItRuns(id, 30));
  EXPECT_EQ(gm_TimeDiffMinutes(&gm_Now, &he_FindById(id)->Next), 20);
  ASSERT_TRUE(RunUntilItRuns(id, 30));
  EXPECT_EQ(Count(HE_MEISTER_PRUEFUNG_MSG), 0);
  EXPECT_EQ(me.Flags456 & HE_EXAM_ANNOUNCED, 0u);
  me.Dienstzeit = 4;
  ASSERT_TRUE(RunUntilItRuns(id, 30));
  ASSERT_EQ(Count(HE_MEISTER_PRUEFUNG_MSG), 1);
  EXPECT_NE(me.Flags456 & HE_EXAM_ANNOUNCED, 0u);
  EXPECT_EQ(gm_TimeDiffMinutes(&gm_Now, &he_FindById(id)->Next), 4 * 60);
  Handlung* notice = he_ff_Handlung(1, HE_KEY_TYP, (int)HE_MEISTER_PRUEFUNG_MSG);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(+notice->OwnerId, me.PlayerID);
  EXPECT_EQ(notice->Flags & (HE_FLAG_PERSONAL | HE_FLAG_FRAME), HE_FLAG_PERSONAL | HE_FLAG_FRAME);
  EXPECT_EQ(he_GetI32(notice->Data, 0), me.PlayerID);
  EXPECT_EQ(he_GetI32(notice->Data, 8), 2);
  // Announced: it looks every 4 hours and says nothing more.
  ASSERT_TRUE(RunUntilItRuns(id, 5 * 60));
  EXPECT_EQ(gm_TimeDiffMinutes(&gm_Now, &he_FindById(id)->Next), 4 * 60);
  RunMinutes(12 * 60);
  EXPECT_EQ(Count(HE_MEISTER_PRUEFUNG_MSG), 1) << "announced once";
  ASSERT_NE(he_FindById(id), nullptr);
  // A new master's celebration clears the flag: the check speaks again.
  me.Flags456 &= ~HE_EXAM_ANNOUNCED;
  RunMinutes(4 * 60 + 1);
  EXPECT_EQ(Count(HE_MEISTER_PRUEFUNG_MSG), 2);
}

// The check runs on the player's machine alone; the announcement's mark on
// the person record goes out by command and reaches the record when the
// command runs, as on every other machine.
TEST_F(ExamTest, TheAnnouncementsMarkReachesThePersonByItsCommand) {
  PlayerRecord& me = Candidate(6, false);
  me.Dienstzeit = 4;
  HandlungRequest r = Request(HE_MEISTER_PRUEFUNG_CHECK, me.PlayerID, HE_FLAG_PERSONAL | HE_FLAG_LOCAL);
  r.Start = gm_Now;
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  bool ran = false;
  for (int i = 0; i < 30 && !ran; ++i) {
    const GameTime before = he_FindById(id)->Next;
    gm_AddTime(&gm_Now, 0, 1, 0);
    he_RunDue();
    ran = gm_CompareTime(&he_FindById(id)->Next, &before) != 0;
    if (!ran) Step();
  }
  ASSERT_TRUE(ran);
  EXPECT_EQ(me.Flags456 & HE_EXAM_ANNOUNCED, 0u) << "not written on this machine's copy";
  Step();
  EXPECT_NE(me.Flags456 & HE_EXAM_ANNOUNCED, 0u);
  EXPECT_EQ(Count(HE_MEISTER_PRUEFUNG_MSG), 1);
}

TEST_F(ExamTest, AComputerPersonsExamPromotesHimAfterItsRoundStarts) {
  struct {
    int runs;
    int kind;
    int code;
    int round_starts;      // until the promotion
    int expected_code;     // after it
    int celebrations;      // passed-exam actions made
  } cases[] = {
      {0, 2, kGroupOneFirst, 1, kGroupOneFirst - 1, 0},
      {1, 2, kGroupOneFirst, 2, kGroupOneFirst - 1, 0},
      {0, 6, kGroupOneFirst, 1, kGroupOneFirst - 1, 1},   // a human examinee celebrates
      {0, 2, kGroupOneTop, 1, kGroupOneTop, 0},           // no rank above the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "runs " << c.runs << " kind " << c.kind << " code " << c.code);
    he_FreeAll();
    PlayerRecord& p = Candidate(c.kind, true);
    p.Beruf = static_cast<uint8_t>(c.code);
    Handlung* h = ComputerExam(p, c.runs);
    ASSERT_NE(h, nullptr);
    const int32_t id = h->Id;
    for (int i = 1; i < c.round_starts; ++i) {
      he_RunRoundStart();
      Step();
      EXPECT_EQ(+p.Beruf, c.code);
      ASSERT_NE(he_FindById(id), nullptr);
    }
    he_RunRoundStart();
    Step();
    EXPECT_EQ(+p.Beruf, c.expected_code);
    EXPECT_EQ(he_FindById(id), nullptr);
    EXPECT_EQ(Count(HE_MEISTER_BESTANDEN), c.celebrations);
  }
}

TEST_F(ExamTest, AnExamWhosePersonIsGoneEndsWithoutAPromotion) {
  PlayerRecord& p = Candidate(2, true);
  Handlung* h = ComputerExam(p, 0);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  he_SetI32(h->Data, 0, 987654);
  he_RunRoundStart();
  Step();
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(+p.Beruf, kGroupOneFirst);
}

TEST_F(ExamTest, TheCelebrationEndsTheNoticeAndWaitsForItsOwnersMachine) {
  PlayerRecord& other = Person(6);  // this machine's player
  PlayerRecord& me = Candidate(6, true);  // a second player of this machine, not the current one
  HandlungRequest n = Request(HE_MEISTER_PRUEFUNG_MSG, me.PlayerID, HE_FLAG_PERSONAL | HE_FLAG_LOCAL);
  n.Start = gm_Now;
  Handlung* notice = Made(Create(n));
  ASSERT_NE(notice, nullptr);
  HandlungRequest r = Request(HE_MEISTER_BESTANDEN, me.PlayerID, HE_FLAG_PERSONAL | HE_FLAG_FRAME | HE_FLAG_LOCAL);
  r.Start = gm_Now;
  he_SetI32(r.Daten, 0, me.PlayerID);
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(+notice->State, -1) << "the notice of the same owner ends";
  he_RunFrameList();
  Step();
  ASSERT_NE(he_FindById(h->Id), nullptr);
  EXPECT_EQ(+h->State, 0) << "another machine's player: nothing here";
  EXPECT_EQ(+me.Beruf, kGroupOneFirst);
  (void)other;
}

TEST(ExamValues, CertificateWorkplaceTextsAndFanfares) {
  // 3 x group + 4488 + half the rank, cut.
  EXPECT_EQ(he_ExamWorkshopText(gm_GetRankCode(1, 1)), 4491);
  EXPECT_EQ(he_ExamWorkshopText(gm_GetRankCode(1, 2)), 4492);
  EXPECT_EQ(he_ExamWorkshopText(gm_GetRankCode(1, 5)), 4493);
  EXPECT_EQ(he_ExamWorkshopText(gm_GetRankCode(12, 4)), 4526);
  EXPECT_EQ(he_ExamWorkshopText(0), 0);
  EXPECT_STREQ(he_ExamFanfare(1), "FanfarePositivKurz");
  EXPECT_STREQ(he_ExamFanfare(2), "FanfarePositivMittel");
  EXPECT_STREQ(he_ExamFanfare(3), "FanfarePositivMittel");
  EXPECT_STREQ(he_ExamFanfare(4), "FanfarePositivLang");
}

class MessengerTest : public ExamTest {
 protected:
  // The money of the town's coin that the building holds.
  static int32_t Coins(const GebaeudeInst* g, int town) {
    int32_t n = 0;
    const int coin = gm_GetTownCoin(town);
    for (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(const_cast<GebaeudeInst*>(g)), 2, GM_OK_PROT, coin, GM_OK_DEEP); o;
         o = gm_FindNextObjekt())
      n += o->Menge;
    return n;
  }
};

TEST_F(MessengerTest, TheMoneyOfAnotherTownArrivesADayLaterAtTheFullHour) {
  if (!init_StadtRecords[0].Name[0]) snprintf(init_StadtRecords[0].Name, sizeof init_StadtRecords[0].Name, "Augsburg");
  PlayerRecord& me = Person(6);
  GebaeudeInst* g = Building(4, me);
  ASSERT_NE(g, nullptr);
  gm_Now = {5, 8, 40, 0};
  struct {
    int town;
    int32_t amount;
    int32_t paid;
  } cases[] = {{0, 300, 300}, {200, 300, 0}, {0, -50, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.town << " " << c.amount);
    const int32_t before = Coins(g, 0);
    HandlungRequest r = Request(HE_GELDBOTE, me.PlayerID);
    r.Start = gm_Now;
    he_SetI32(r.Daten, 0, g->GebID);
    r.Daten[4] = static_cast<uint8_t>(c.town);
    he_SetI32(r.Daten, 8, c.amount);
    Handlung* h = Made(Create(r));
    ASSERT_NE(h, nullptr);
    const int32_t id = h->Id;
    EXPECT_EQ(+h->Next.round, gm_Now.round + 1);
    EXPECT_EQ(+h->Next.hour, +gm_Now.hour);
    EXPECT_EQ(+h->Next.minute, 0);
    RunMinutes(23 * 60);
    EXPECT_EQ(Coins(g, 0), before);
    RunMinutes(2 * 60);
    EXPECT_EQ(Coins(g, 0), before + c.paid);
    EXPECT_EQ(he_FindById(id), nullptr);
  }
  HandlungRequest r = Request(HE_GELDBOTE, me.PlayerID);
  he_SetI32(r.Daten, 0, 987654);  // no such building
  EXPECT_EQ(Made(Create(r)), nullptr);
}

}  // namespace
