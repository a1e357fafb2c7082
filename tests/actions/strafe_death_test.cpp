// Punishments, fines and titles; healing; the deaths of persons and where
// their estates go.
#include "actions_fixture.h"
#include "ai_family.h"
#include "cut.h"
#include "gm.h"
#include "he_death.h"
#include "he_penalty.h"
#include "ob_items.h"
#include "sim.h"

namespace {

// Tests punishments, healing, deaths and lessons by calling the rule functions directly or by
// creating an action and driving it through its steps. The clock is set past the action's Next,
// he_RunDue runs it, and Step carries out the commands it posted; lessons go through
// he_RunRoundStart instead. Results that travel by command show in the records only after Step.
// Actions are found again by id, because a run may free them. The course fixture builds on the
// punishment fixture and counts payments in a shared event list, which it clears before and after
// a test.
enum { kKill = 114, kHeal = 108, kGeldstrafe = 91, kPranger = 92 };

class StrafeTest : public NoonActionTest {
 protected:
  void TearDown() override {
    // Tests store the id of one of their own persons here; it must not outlast them.
    gm_StadtHerr = -1;
    NoonActionTest::TearDown();
  }
  PlayerRecord& WithCash(int kind, int32_t cash) {
    PlayerRecord& p = Person(kind);
    // The cash comes from -1 instead of a second person, so no other balance has to be set up; 0
    // reports success.
    EXPECT_EQ(gm_ExecMoveMoney(p.PlayerID, -1, gm_CurrentTown, cash, false), 0);
    return p;
  }
  // Moves the clock past the action's next run, runs what is due and the
  // commands it posted; until the action is gone or the steps are used up.
  static void RunOut(int32_t id, int steps = 20) {
    // The id is looked up anew on each pass, since the run or its commands may have freed the
    // action and a kept pointer would dangle.
    for (int k = 0; k < steps && he_FindById(id); k++) {
      gm_Now = he_FindById(id)->Next;
      gm_AddTime(&gm_Now, 0, 0, 1);
      he_RunDue();
      Step();
    }
  }
  int32_t Kill(const PlayerRecord& p) {
    HandlungRequest r = Request(kKill, -1, HE_FLAG_LOCAL);
    r.Start = gm_Now;
    // The dying person's id travels in the first four bytes of the request's data; the request's
    // own person stays -1.
    memcpy(r.Daten, &p.PlayerID, 4);
    Handlung* h = Made(Create(r));
    // Gives -1 when no action was made, which is how a test sees that a second death is dropped.
    return h ? h->Id : -1;
  }
};

TEST_F(StrafeTest, WealthPastTheNextThresholdRaisesAComputerPersonsTitle) {
  struct {
    int32_t cash;
    int title;
  } cases[] = {{640001, 3}, {640000, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cash);
    // Clears the previous case's person, so that the update over all persons meets only this one.
    gm_ResetPlayers();
    PlayerRecord& p = WithCash(5, c.cash);
    p.Stand = 2;
    gs_UpdateTitelAll();
    Step();
    // The unary plus turns the byte into an int, so a failure prints a number and not a character.
    EXPECT_EQ(+p.Stand, c.title);
  }
}

TEST_F(StrafeTest, PunishmentsAreCheckedAndCarriedOut) {
  PlayerRecord& p = WithCash(5, 100000);
  // The refusals differ: -3 for punishment 10, -1 for a missing person, -4 when the person has
  // nothing this punishment could take.
  EXPECT_EQ(gs_CheckStrafe(&p, 10), -3);
  EXPECT_EQ(gs_CheckStrafe(nullptr, 0), -1);
  EXPECT_EQ(gs_CheckStrafe(&p, 5), -4) << "no office to lose";
  p.Stand = 0;
  EXPECT_EQ(gs_CheckStrafe(&p, 7), -4) << "no title to lower";
  // The title falls to 2 from 3 and above, else to 1.
  for (auto [from, to] : {std::pair{4, 2}, {2, 1}, {3, 2}}) {
    p.Stand = static_cast<uint8_t>(from);
    EXPECT_EQ(gs_StrafeAusfuehren(&p, 7), 0);
    Step();
    EXPECT_EQ(+p.Stand, to) << from;
  }
  // The fine takes 3 % of the wealth a day; the pillory three points.
  ASSERT_EQ(gs_StrafeAusfuehren(&p, 3), 0);
  // Both punishments are ordered before one Step; each makes an action of its own type, which the
  // lookups below tell apart.
  ASSERT_EQ(gs_StrafeAusfuehren(&p, 2), 0);
  Step();
  Handlung* fine = he_ff_Handlung(1, HE_KEY_TYP, kGeldstrafe);
  ASSERT_NE(fine, nullptr);
  // 3 % of the 100000 in cash; making the action has not yet taken anything from it.
  EXPECT_EQ(he_GetI32(fine->Data, 0), 3000);
  EXPECT_EQ(he_GetI32(fine->Data, 4), 4);
  Handlung* pillory = he_ff_Handlung(1, HE_KEY_TYP, kPranger);
  ASSERT_NE(pillory, nullptr);
  EXPECT_EQ(he_GetI32(pillory->Data, 0), 3);
  EXPECT_EQ(he_GetI32(pillory->Data, 4), 3);
  ASSERT_EQ(gs_StrafeAusfuehren(&p, 6), 0);
  Step();
  EXPECT_EQ(+p.Kerker, 2);
}

TEST_F(StrafeTest, TheFineGrowsWithTheLawsSeverityAndTheJudgesSympathy) {
  PlayerRecord& off = Person(5);
  PlayerRecord& judge = Person(3);
  PlayerRecord& victim = Person(0);
  const int law = 4;
  gs_Gesetze[law].severity = 4;
  Straftat& s = gs_Straftaten[0];
  s.st_id = 7;
  s.law = law;
  s.offender = off.PlayerID;
  s.victim = victim.PlayerID;
  // The table is read as the judge's opinion of the offender: the judge's slot comes first.
  gm_Opinion[judge.Slot][off.Slot] = -127;  // sympathy 0
  // Starting values that a correct result cannot have, so the checks prove that the call wrote all
  // three.
  int32_t fine = -1;
  int slot = -1, broken = -1;
  ASSERT_EQ(gs_GetBussgeld(7, &judge, &fine, &slot, &broken), 1);
  EXPECT_EQ(fine, 3200);
  EXPECT_EQ(slot, off.Slot);
  EXPECT_EQ(broken, law);
  gm_Opinion[judge.Slot][off.Slot] = 127;  // sympathy near 100: near twice
  ASSERT_EQ(gs_GetBussgeld(7, &judge, &fine, &slot, &broken), 1);
  // Sympathy 0 gave 3200, and 100 would give twice that, 6400. The highest opinion comes just
  // short of 100, hence a range instead of one number.
  EXPECT_GT(fine, 6300);
  EXPECT_LE(fine, 6400);
  EXPECT_EQ(gs_GetBussgeld(-1, &judge, &fine, &slot, &broken), 0);
  // A failed lookup still writes the fine: the value above 6300 from the call before must be
  // replaced by 0.
  EXPECT_EQ(fine, 0);
  EXPECT_EQ(gs_GetBussgeld(99, &judge, &fine, &slot, &broken), 0) << "no such crime";
  gs_Gesetze[law].severity = 0;
  EXPECT_EQ(gs_GetBussgeld(7, &judge, &fine, &slot, &broken), 0) << "a law without weight";
  // The laws are a global table, so the severity changed here would otherwise reach later tests.
  gs_ResetGesetze();
}

TEST_F(StrafeTest, APatientInGoodHealthLeavesAtTheSecondStep) {
  PlayerRecord& owner = Person(6);
  PlayerRecord& patient = Person(0);
  patient.VitCrossAge = 0;
  patient.VitMax = 1000;
  patient.VitMod = -50;  // 0.95 of the curve
  GebaeudeInst* bath = Building(8, owner);
  ASSERT_NE(bath, nullptr);
  HandlungRequest r = Request(kHeal, owner.PlayerID, HE_FLAG_LOCAL);
  r.Target = bath->GebID;
  memcpy(r.Daten, &patient.PlayerID, 4);
  he_SetI32(r.Daten, 24, -1);
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  // Kept because the last step frees the action, after which h must not be read.
  const int32_t id = h->Id;
  EXPECT_EQ(he_GetI32(h->Data, 4), 200);
  // First step: no time has passed, nothing to heal yet.
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  Step();
  ASSERT_NE(he_FindById(id), nullptr);
  EXPECT_EQ(+h->State, 0);
  // Ten minutes later the gain would reach full health: the stay ends.
  gm_Now = h->Next;
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  // State 1 only marks the end of the stay; the action itself is released by the run after it. The
  // run that ends the stay also leaves out its gain, so VitMod keeps its -50.
  EXPECT_EQ(+h->State, 1);
  EXPECT_EQ(+patient.VitMod, -50) << "no gain";
  // The closing run is due at once, so the clock moves on by one tick and does not go to Next.
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  EXPECT_EQ(he_FindById(id), nullptr);
}

TEST_F(StrafeTest, TheEstateGoesToTheGrownChildElseToTheTown) {
  PlayerRecord& town = Person(4);
  // The town's heir is looked up through gm_StadtHerr, so the test has to name a person there
  // before anyone dies.
  gm_StadtHerr = town.PlayerID;
  for (bool with_child : {true, false}) {
    SCOPED_TRACE(with_child);
    PlayerRecord& dead = Person(1);
    GebaeudeInst* g = Building(8, dead);
    ASSERT_NE(g, nullptr);
    PlayerRecord* child = nullptr;
    if (with_child) {
      const uint16_t s = gm_CreatePlayer(2, dead.PlayerID, -1, 20, nullptr, 0, 0, 0);
      ASSERT_NE(s, GM_NO_SLOT);
      child = &gm_Players[s];
      // The child is created with the dead person as its parent, and the link from parent to child
      // is set here by hand.
      dead.Children[0] = child->PlayerID;
    }
    const int32_t id = Kill(dead);
    ASSERT_NE(id, -1);
    RunOut(id);
    EXPECT_EQ(he_FindById(id), nullptr);
    EXPECT_EQ(+dead.Kind, 15) << "the dead person was released";
    if (with_child) {
      // A building's owner is a slot, not a person's id.
      EXPECT_EQ(+g->Owner, +child->Slot);
    } else {
      EXPECT_EQ(+g->Owner, +town.Slot);
    }
  }
}

TEST_F(StrafeTest, APersonDiesOnceAndNotDuringACutscene) {
  PlayerRecord& town = Person(4);
  gm_StadtHerr = town.PlayerID;
  PlayerRecord& p = Person(1);
  const int32_t id = Kill(p);
  ASSERT_NE(id, -1);
  // The first death is still pending here, and no second action may join it: the count stays at 1.
  EXPECT_EQ(Kill(p), -1) << "a second death of the same person is dropped";
  EXPECT_EQ(Count(kKill), 1);
  p.v520 = 12;  // in a cutscene
  const GameTime start = gm_Now;
  // Three runs only, because the action puts itself off again while the cutscene lasts and would
  // use up any number of steps.
  RunOut(id, 3);
  ASSERT_NE(he_FindById(id), nullptr);
  EXPECT_EQ(+he_FindById(id)->State, 0) << "it waits for the cutscene's end";
  // Measured from before the three runs: their delays must add up to more than ten minutes, so the
  // wait is not a retry at each tick.
  EXPECT_GT(gm_TimeDiffMinutes(&start, &he_FindById(id)->Next), 10);
  p.v520 = -1;
  RunOut(id);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(+p.Kind, 15);
}

// A player's death asks for its cutscene: the dead person its master and
// only participant, no target, half an hour after the step that asks.
TEST_F(StrafeTest, APlayersDeathAsksForItsCutsceneHalfAnHourOn) {
  PlayerRecord& town = Person(4);
  gm_StadtHerr = town.PlayerID;
  PlayerRecord& p = Person(6);
  // The record of seen commands is shared, so entries of an earlier test would end the loop below
  // before it starts.
  g_seen = {};
  cm_SetExecutor(39, RecordingExec);  // the cutscene command, kept instead of run
  const int32_t id = Kill(p);
  ASSERT_NE(id, -1);
  GameTime asked{};
  for (int k = 0; k < 10 && g_seen.payloads.empty() && he_FindById(id); k++) {
    gm_Now = he_FindById(id)->Next;
    gm_AddTime(&gm_Now, 0, 0, 1);
    // The clock of the latest run. The loop stops once the command is recorded, so this ends as
    // the moment of asking, from which the half hour is measured.
    asked = gm_Now;
    he_RunDue();
    Step();
  }
  ASSERT_EQ(g_seen.payloads.size(), 1u);
  CutsceneEntry e;
  // The payload must be exactly one entry; checked first, or the copy could read past its end.
  ASSERT_EQ(g_seen.payloads[0].size(), sizeof e);
  memcpy(&e, g_seen.payloads[0].data(), sizeof e);
  EXPECT_EQ(+e.type, 8);
  EXPECT_EQ(+e.flags, 160);
  EXPECT_EQ(e.master, p.PlayerID);
  EXPECT_EQ(e.target, -1);
  EXPECT_EQ(+e.count, 1);
  EXPECT_EQ(e.participants[0], p.PlayerID);
  for (int k = 1; k < 16; k++) EXPECT_EQ(e.participants[k], -1) << k;
  GameTime start{};
  // The entry holds its start as raw bytes, which are copied into a GameTime before the time
  // functions can use them.
  memcpy(&start, e.start, sizeof e.start);
  EXPECT_EQ(gm_TimeDiffMinutes(&asked, &start), 30);
}

TEST_F(StrafeTest, AFamilyHeadWithoutAGrownChildLosesItsFamilyLinks) {
  PlayerRecord& head = Person(5);
  PlayerRecord& wife = Person(8);
  head.Spouse = wife.PlayerID;
  wife.Spouse = head.PlayerID;
  const uint16_t s = gm_CreatePlayer(8, head.PlayerID, wife.PlayerID, 5, nullptr, 0, 0, 0);
  ASSERT_NE(s, GM_NO_SLOT);
  PlayerRecord& baby = gm_Players[s];
  head.Children[0] = baby.PlayerID;
  baby.Father = head.PlayerID;
  // A living wife is not enough for a head of kind 5: without a grown child the answer is null,
  // and the links to wife and baby are cut by commands, hence the Step before they are read.
  EXPECT_EQ(ai_ChooseFamilyHelper(&head), nullptr);
  Step();
  EXPECT_EQ(wife.Spouse, -1);
  EXPECT_EQ(baby.Father, -1);
  // A person of another kind leaves it to the spouse.
  PlayerRecord& man = Person(1);
  PlayerRecord& widow = Person(8);
  man.Spouse = widow.PlayerID;
  // The same call for a person of kind 1 returns the spouse at once.
  EXPECT_EQ(ai_ChooseFamilyHelper(&man), &widow);
}

TEST_F(StrafeTest, FourChildrenLeaveACoupleATwentyFifthOfTheChance) {
  PlayerRecord& man = Person(1);
  PlayerRecord& wife = Person(8);
  man.Spouse = wife.PlayerID;
  wife.Spouse = man.PlayerID;
  EXPECT_FLOAT_EQ(he_NachwuchsChance(&man), 1.0f);
  for (int k = 0; k < 4; k++) man.Children[k] = Person(8).PlayerID;
  // Without children the chance was 1.0; four of them leave 1/25 of it, 0.04.
  EXPECT_FLOAT_EQ(he_NachwuchsChance(&man), 0.04f);
  Handlung* h = Made(Create(Request(93, man.PlayerID, HE_FLAG_LOCAL)));
  ASSERT_NE(h, nullptr);
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  float grown;
  memcpy(&grown, h->Data, 4);
  // The action keeps a growing chance as a float at the start of its Data. After the first failed
  // try it holds a tenth of the couple's 0.04, which is 0.004.
  EXPECT_FLOAT_EQ(grown, 0.004f) << "the chance grows by a tenth of d at a failed try";
  EXPECT_EQ(+h->State, 0);
}

TEST_F(StrafeTest, ATalentCrossingALevelAsksForTheCeremony) {
  // The ceremony's own handlers come with the ceremonies; here it only has
  // to be made.
  ASSERT_EQ(he_RegisterType(106, he_Nothing, he_Nothing), 0);
  PlayerRecord& me = Person(6);
  // From 83 the training carries the talent over a level, from 10 it does not. Exactly one of the
  // two answers must follow: the ceremony, or a message box if no level was crossed.
  for (auto [from, ceremony] : {std::pair{83, true}, {10, false}}) {
    SCOPED_TRACE(from);
    // Removes the previous case's actions, as the counts below cover all actions of a type.
    he_FreeAll();
    me.Talente[0] = static_cast<uint8_t>(from);
    Handlung* h = Made(Create(Request(96, me.PlayerID, HE_FLAG_LOCAL)));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(+h->Data[0], 21);
    EXPECT_EQ(+h->Data[1], from == 83 ? 8 : 6);
    gm_Now = h->Next;
    gm_AddTime(&gm_Now, 0, 0, 1);
    he_RunDue();
    Step();
    EXPECT_GT(+me.Talente[0], from);
    EXPECT_EQ(Count(106), ceremony ? 1 : 0);
    EXPECT_EQ(Count(HE_MESSAGEBOX), ceremony ? 0 : 1);
  }
  // 252 is the top of a talent, so the training is refused when it is created and not at its first
  // run.
  me.Talente[0] = 252;
  EXPECT_EQ(Made(Create(Request(96, me.PlayerID, HE_FLAG_LOCAL))), nullptr) << "nothing left to train";
}

// Lessons run at the round start; each one's state comes back by command.
class CourseTest : public StrafeTest {
 protected:
  // The round start flag puts these actions under he_RunRoundStart, which Round calls in place of
  // he_RunDue.
  static constexpr uint8_t kCourseFlags = HE_FLAG_LOCAL | HE_FLAG_ROUNDSTART;
  void SetUp() override {
    StrafeTest::SetUp();
    he_ClearApEvents();
    payer_ = &Person(6);
    // Ties the payer to family 1, whose record is zeroed below so that its count of finished
    // studies starts at 0.
    payer_->Family = 0x8000 | 1;
    pupil_ = &Person(8);
    memset(&gm_Dynastien[1], 0, sizeof gm_Dynastien[1]);
  }
  void TearDown() override {
    he_ClearApEvents();
    StrafeTest::TearDown();
  }
  // Each pair is a byte offset in the request's data and its value. Both kinds of course have the
  // payer at 0 and the price of a lesson at 8; an apprenticeship adds the profession at 4, a
  // university course its two talents at 12 and 13.
  int32_t Begin(int type, std::initializer_list<std::pair<int, int32_t>> words,
                std::initializer_list<std::pair<int, uint8_t>> bytes) {
    HandlungRequest r = Request(type, pupil_->PlayerID, kCourseFlags);
    r.Start = gm_Now;
    for (auto [at, v] : words) memcpy(r.Daten + at, &v, 4);
    for (auto [at, v] : bytes) r.Daten[at] = v;
    Handlung* h = Made(Create(r));
    return h ? h->Id : -1;
  }
  static void Round() {
    gm_Now.round++;
    he_RunRoundStart();
    // Needed before a test looks at the action, because the lesson's new state returns by command.
    Step();
  }
  static int Lessons(int32_t payer_slot) {
    int n = 0;
    // Counts lessons by what was paid for them: entries of exactly -300 in the payer's slot. A
    // course started with another price would not be counted.
    for (const ApEvent& e : he_ApEvents) n += e.slot == payer_slot && e.money_delta == -300;
    return n;
  }
  static int32_t Studied(int family) {
    int32_t n;
    // The family's count of finished studies lies at byte 96 of its record and is copied out as
    // raw bytes.
    memcpy(&n, reinterpret_cast<const uint8_t*>(&gm_Dynastien[family]) + 96, 4);
    return n;
  }
  PlayerRecord* payer_ = nullptr;
  PlayerRecord* pupil_ = nullptr;
};

TEST_F(CourseTest, AnApprenticeshipOfThreeLessonsTeachesTwoTalentsAndTheProfession) {
  // Group 4 teaches talents 1 and 2; talent 1 starts near the top and stops
  // at 252 instead of wrapping round its byte.
  const int beruf = gm_GetRankCode(4, 1);
  // Only 7 below the top, so the gains of the course would pass 252 if they were not stopped
  // there.
  pupil_->Talente[1] = 245;
  pupil_->Talente[2] = 10;
  const int32_t id = Begin(94, {{0, payer_->PlayerID}, {8, 300}}, {{4, static_cast<uint8_t>(beruf)}});
  ASSERT_NE(id, -1);
  const int32_t second = Begin(94, {{0, payer_->PlayerID}, {8, 300}}, {{4, static_cast<uint8_t>(beruf)}});
  for (int lesson = 1; lesson <= 3; lesson++) {
    Round();
    ASSERT_NE(he_FindById(id), nullptr);
    if (lesson == 1) {
      EXPECT_EQ(he_FindById(second), nullptr) << "one apprenticeship at a time";
    }
    EXPECT_EQ(Lessons(payer_->Slot), lesson);
    EXPECT_EQ(+he_FindById(id)->Data[12], lesson);
    // The third lesson only sets State to 1. The profession comes in the fourth round, which
    // leaves State at -1, and the fifth round finds the action gone.
    EXPECT_EQ(+he_FindById(id)->State, lesson == 3 ? 1 : 0);
    EXPECT_EQ(+pupil_->Beruf, 0) << "no profession before the graduation";
  }
  Round();
  ASSERT_NE(he_FindById(id), nullptr);
  EXPECT_EQ(+he_FindById(id)->State, -1) << "ended at the graduation";
  EXPECT_EQ(+pupil_->Beruf, beruf);
  EXPECT_EQ(+pupil_->Talente[1], 252);
  // From 10 the whole course adds 16 to 31, which gives 26 to 41.
  EXPECT_GE(+pupil_->Talente[2], 26);
  EXPECT_LE(+pupil_->Talente[2], 41);
  EXPECT_EQ(Count(HE_MESSAGEBOX), 1) << "the payer is told";
  Round();
  EXPECT_EQ(he_FindById(id), nullptr);
  // Still three payments after five rounds: the graduation and the release cost nothing.
  EXPECT_EQ(Lessons(payer_->Slot), 3);
}

TEST_F(CourseTest, ACourseWithoutPayerOrWithABadValueEndsWithoutGraduation) {
  // A payer of -1 stands for an id that belongs to nobody and 0 for the real payer, so each case
  // has just one thing wrong.
  struct Case {
    int type;
    int32_t payer;
    uint8_t beruf, talent_a, talent_b;
  } cases[] = {
      {94, -1, static_cast<uint8_t>(gm_GetRankCode(6, 1)), 0, 0},
      {94, 0, 200, 0, 0},  // no such profession
      {94, 0, 31, 0, 0},   // an office, not a craft
      {95, -1, 0, 1, 3},
      {95, 0, 0, 1, 7},  // no talent 7
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << +c.beruf << " " << +c.talent_b);
    he_FreeAll();
    const uint8_t before[5] = {pupil_->Talente[0], pupil_->Talente[1], pupil_->Talente[2], pupil_->Talente[3],
                               pupil_->Talente[4]};
    const int32_t payer = c.payer == -1 ? 999999 : payer_->PlayerID;
    const int32_t id = c.type == 94 ? Begin(94, {{0, payer}, {8, 300}}, {{4, c.beruf}})
                                    : Begin(95, {{0, payer}, {8, 300}}, {{12, c.talent_a}, {13, c.talent_b}});
    // The course is made in spite of its bad value; the refusal comes in the rounds, before any
    // payment or gain.
    ASSERT_NE(id, -1);
    Round();
    Round();
    EXPECT_EQ(he_FindById(id), nullptr);
    EXPECT_EQ(+pupil_->Beruf, 0);
    EXPECT_EQ(memcmp(before, pupil_->Talente, 5), 0);
    EXPECT_EQ(Lessons(payer_->Slot), 0);
  }
}

TEST_F(CourseTest, FiveLessonsAtTheUniversityRaiseTwoTalentsAndCountInTheFamily) {
  const int32_t id = Begin(95, {{0, payer_->PlayerID}, {8, 300}}, {{12, 1}, {13, 3}});
  ASSERT_NE(id, -1);
  // Names talents 0 and 4, which the first course does not teach, so the check of talent 0 at the
  // end also shows that this one taught nothing.
  const int32_t second = Begin(95, {{0, payer_->PlayerID}, {8, 300}}, {{12, 0}, {13, 4}});
  const int first = pupil_->Talente[0];
  int last1 = pupil_->Talente[1], last3 = pupil_->Talente[3];
  for (int lesson = 1; lesson <= 5; lesson++) {
    Round();
    ASSERT_NE(he_FindById(id), nullptr);
    if (lesson == 1) {
      EXPECT_EQ(he_FindById(second), nullptr) << "one course at a time";
    }
    EXPECT_EQ(Lessons(payer_->Slot), lesson);
    // Compared with the value after the previous lesson, so both talents must rise in each of the
    // five and not just over the whole course.
    EXPECT_GT(+pupil_->Talente[1], last1);
    EXPECT_GT(+pupil_->Talente[3], last3);
    last1 = pupil_->Talente[1];
    last3 = pupil_->Talente[3];
  }
  EXPECT_EQ(+he_FindById(id)->State, 1);
  // The fifth lesson does not count as a finished study yet; the sixth round does the counting,
  // and the seventh must not repeat it.
  EXPECT_EQ(Studied(1), 0);
  Round();
  EXPECT_EQ(Studied(1), 1);
  EXPECT_EQ(Count(HE_MESSAGEBOX), 1);
  Round();
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(Studied(1), 1) << "counted once";
  EXPECT_EQ(+pupil_->Talente[0], first) << "only the two talents of the course";
}

TEST_F(CourseTest, ATalentRaiseShrinksTowardsTheTopAndStopsThere) {
  struct Case {
    uint8_t from;
    // The gain allowed from each start: 9 to 43 from 0, exactly 1 from 251, since 252 is the top,
    // and nothing from 252.
    int lo, hi;
  } cases[] = {{0, 9, 43}, {251, 1, 1}, {252, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(+c.from);
    // A raise may be any value in its range, so one call would say little about the limits.
    for (int k = 0; k < 20; k++) {
      pupil_->Talente[4] = c.from;
      // The result tells whether there was anything to raise; the talent itself changes only with
      // the Step below.
      EXPECT_EQ(ob_RaiseTalent(pupil_, 4), c.from < 252 ? 1 : 0);
      Step();
      EXPECT_GE(pupil_->Talente[4] - c.from, c.lo);
      EXPECT_LE(pupil_->Talente[4] - c.from, c.hi);
    }
  }
  // Talents are numbered 0 to 4, so 5 is refused with the same 0 as a talent at its top.
  EXPECT_EQ(ob_RaiseTalent(pupil_, 5), 0);
}

}  // namespace
