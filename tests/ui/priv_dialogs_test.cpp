// The direct paths of the medicus, embezzlement and penance privileges as a
// computer player uses them: which requests go out, in one group and with
// which fields, which requests are refused before anything is posted, and
// that their chances leave the shared generator alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cm.h"
#include "cm_queue.h"
#include "gm.h"
#include "gs.h"
#include "ob_priv.h"
#include "ob_priv_rules.h"
#include "prv.h"
#include "tb.h"

namespace {

// One executed command reduced to its id and leading body words, which is enough to check who is
// meant, how much is changed and which bit is set.
struct Sent {
  int id;
  int32_t w[4];   // the first four words of the body
};
// Filled in the order the commands run. It is file-wide because the entries of cm_ExecTable are
// plain functions and get no pointer to the fixture. It keeps growing until a test clears it.
std::vector<Sent> g_sent;

// Takes the place of the real executors and applies nothing: after a recorded -2 the person still
// has the same APLeft, and a recorded mark is not in the person's flags. Tests that need such an
// effect set it by hand.
int Record(cm_Command* c, cm_RequestState*) {
  Sent s{c->Id, {}};
  memcpy(s.w, c->Body, sizeof s.w);
  g_sent.push_back(s);
  return 1;
}

// Ids as they appear in cm_Command::Id. They all lie within 7 to 95, the range SetUp hands to
// Record, so each of them shows up in g_sent when it runs.
enum { SET_FIELDS = 23, SET_BITS = 25, OPINION = 27, CREATE_HE = 28, MOVE_WARE = 15, ACTION_POINTS = 90 };

// Gives each test one person and a live command queue whose executors only record. A test calls a
// dialog, lets Run carry the posted commands through the queue, then reads g_sent.
class PrivDirect : public ::testing::Test {
 protected:
  void SetUp() override {
    gm_ResetPlayers();
    const uint16_t s = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(s, GM_NO_SLOT);
    p = &gm_Players[s];
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    // Saved only after cm_Init, so the copy holds the table as the init left it, and before the
    // loop below overwrites it.
    memcpy(saved, cm_ExecTable, sizeof saved);
    // Ids 0 to 6 keep their own executors; they run as usual and leave nothing in g_sent.
    for (int i = 7; i < 96; i++) cm_ExecTable[i] = Record;
    g_sent.clear();
  }
  void TearDown() override {
    // The table is global, so without this the recorders would stay in place for tests that run
    // later in the same process.
    memcpy(cm_ExecTable, saved, sizeof saved);
    cm_Reset();
    gm_ResetPlayers();
  }
  // Runs what was posted; the ids in the order they ran.
  std::vector<int> Run() {
    // Each pass sends, receives and executes at most one command, and the loop ends once both
    // queues are empty. The limit of 64 keeps a command that never leaves the queue from hanging
    // the test.
    for (int i = 0; i < 64 && (cm_OutgoingCount() || cm_IncomingCount()); i++) {
      cm_FlushOutgoing();
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
    // Built from the whole of g_sent, not just from this call, so a test that runs twice has to
    // clear the list in between or it sees the earlier ids again.
    std::vector<int> ids;
    for (const Sent& s : g_sent) ids.push_back(s.id);
    return ids;
  }
  // Gives the first match only, or null. The pointer goes into g_sent and is stale after the next
  // clear or recorded command.
  const Sent* Find(int id) const {
    for (const Sent& s : g_sent)
      if (s.id == id) return &s;
    return nullptr;
  }
  PlayerRecord* p = nullptr;
  // Holds the full table, so the entry beyond the command ids that one test replaces is put back
  // too.
  cm_ExecFn saved[CM_EXEC_TABLE];
};

TEST(PrivRules, EmbezzlementAndShares) {
  // The share is (draw + 25) x 0.005 with the draw held to 0..175: a draw of 75 gives 100 x 0.005
  // = 0.5, so 400 of 800. A salary of zero or less yields 0.
  struct Case { int draw; int32_t salary, sum; } cases[] = {
      {0, 800, 100},      // 25 x 0.005 = 12.5 %
      {175, 800, 800},    // 200 x 0.005 = 100 %
      {75, 800, 400},     // half
      {-3, 800, 100},     // a draw below the range is the lowest
      {999, 800, 800},    // above it the highest
      {0, 0, 0},          // no salary, nothing to take
      {175, -50, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ob_PrivEmbezzlement(c.draw, c.salary), c.sum) << c.draw << " " << c.salary;
  // 2 % of 12345 is 246.9; the fraction is dropped, not rounded.
  EXPECT_EQ(ob_PrivPercentOf(12345, 2), 246);
  EXPECT_EQ(ob_PrivPercentOf(-500, 2), 0);
  // The product 2000000000 x 8 is 16000000000, which does not fit 32 bits although the result
  // does.
  EXPECT_EQ(ob_PrivPercentOf(2000000000, 8), 160000000);   // no overflow on a great fortune
}

TEST_F(PrivDirect, RefusalsPostNothing) {
  // The refusal codes differ by dialog: medicus answers 0 where embezzlement answers
  // OB_PRV_REFUSED. The penances of 10 and -1 come with 50 points, so it is the amount that rules
  // them out; only the last case fails for want of points.
  struct Case {
    int (*dialog)(PlayerRecord*, PrivRequest*);
    int32_t points, param1, result;
    const char* what;
  } cases[] = {
      {ob_PrivMedicus, 1, 0, 0, "medicus with 1 point"},
      {ob_PrivUnterschlagung, 3, 0, OB_PRV_REFUSED, "embezzlement with 3 points"},
      {ob_PrivAbbitteLeisten, 9, 0, OB_PRV_NOT_FITTING, "penance of 0"},
      {ob_PrivAbbitteLeisten, 50, 10, OB_PRV_NOT_FITTING, "penance of 10"},
      {ob_PrivAbbitteLeisten, 50, -1, OB_PRV_NOT_FITTING, "penance of -1"},
      {ob_PrivAbbitteLeisten, 4, 5, OB_PRV_NOT_FITTING, "penance of 5 with 4 points"},
  };
  for (const Case& c : cases) {
    g_sent.clear();
    p->APLeft = c.points;
    PrivRequest r{};
    r.mode = PRV_USE;
    r.param1 = c.param1;
    EXPECT_EQ(c.dialog(p, &r), c.result) << c.what;
    EXPECT_TRUE(Run().empty()) << c.what;
  }
  PrivRequest r{};
  EXPECT_EQ(ob_PrivMedicus(nullptr, &r), OB_PRV_NOT_FITTING);
  EXPECT_EQ(ob_PrivUnterschlagung(p, nullptr), OB_PRV_NOT_FITTING);
}

TEST_F(PrivDirect, MedicusTakesPointsAndMarksEitherWayAndLeavesTheSharedDraws) {
  // Exactly the price. Record does not book the -2, so the person can pay again in every round of
  // the loop.
  p->APLeft = 2;
  p->VitMod = -40;
  RandomSeed(4242);
  // The number the shared generator gives first after this seed. The second seeding rewinds it, so
  // a single draw by the dialog would make the comparison at the end fail.
  const int expect_next = RandomNext();
  RandomSeed(4242);
  bool saw_paid = false, saw_free = false;
  // Both outcomes return 17 and the seed does not steer them, so the dialog is repeated until each
  // has been seen. They are told apart by the count: points and mark alone, or at least one
  // command more.
  for (int i = 0; i < 40 && !(saw_paid && saw_free); i++) {
    g_sent.clear();
    PrivRequest r{};
    r.mode = PRV_USE;
    ASSERT_EQ(ob_PrivMedicus(p, &r), 17);
    const std::vector<int> ids = Run();
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0], ACTION_POINTS);
    EXPECT_EQ(ids[1], SET_BITS);
    const Sent* ap = Find(ACTION_POINTS);
    ASSERT_TRUE(ap);
    EXPECT_EQ(ap->w[0], p->PlayerID);
    EXPECT_EQ(ap->w[1], -2);
    const Sent* mark = Find(SET_BITS);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->w[0], p->PlayerID);
    // Word 1 carries 456, as in the name Flags456, and word 3 the bit that is set there.
    EXPECT_EQ(mark->w[1], 456);
    EXPECT_EQ(mark->w[3], 0x40);
    // The paid half is the one that heals; a fee of 2 % of nothing is not sent.
    if (ids.size() == 2) saw_free = true;
    else saw_paid = true;
  }
  EXPECT_TRUE(saw_free);
  EXPECT_TRUE(saw_paid);
  EXPECT_EQ(RandomNext(), expect_next);
}

TEST_F(PrivDirect, EmbezzlementAndPenanceGoOutAsOneGroup) {
  // Two more than the price of 4, and still 6 at the second call below, because the recorded
  // deduction is never booked.
  p->APLeft = 6;
  PrivRequest r{};
  r.mode = PRV_USE;
  EXPECT_EQ(ob_PrivUnterschlagung(p, &r), 0);
  std::vector<int> ids = Run();
  ASSERT_EQ(ids.size(), 2u);   // no salary without an office: no money moves
  ASSERT_TRUE(Find(ACTION_POINTS));
  EXPECT_EQ(Find(ACTION_POINTS)->w[1], -4);
  ASSERT_TRUE(Find(SET_BITS));
  EXPECT_EQ(Find(SET_BITS)->w[3], 0x400000);

  // In the name of a blackmailed treasurer the mark goes on him.
  const uint16_t vs = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 1);
  ASSERT_NE(vs, GM_NO_SLOT);
  g_sent.clear();
  // This mode splits the roles: the mark goes to the victim, while the points are still paid by
  // the person who uses the privilege.
  r.mode = PRV_USE_VICTIM;
  r.victim = &gm_Players[vs];
  EXPECT_EQ(ob_PrivUnterschlagung(p, &r), 0);
  Run();
  ASSERT_TRUE(Find(SET_BITS));
  EXPECT_EQ(Find(SET_BITS)->w[0], gm_Players[vs].PlayerID);
  EXPECT_EQ(Find(ACTION_POINTS)->w[0], p->PlayerID);

  g_sent.clear();
  PrivRequest pen{};
  pen.mode = PRV_USE;
  pen.param1 = 3;
  // The penance costs as many points as param1 asks for, and having just that many is enough.
  p->APLeft = 3;
  EXPECT_EQ(ob_PrivAbbitteLeisten(p, &pen), 0);
  ids = Run();
  ASSERT_EQ(ids, std::vector<int>{ACTION_POINTS});   // no open crimes: nothing to close
  EXPECT_EQ(Find(ACTION_POINTS)->w[1], -3);
}

// Unlike Record it leaves no trace in g_sent.
int RefuseMark(cm_Command*, cm_RequestState*) { return 1; }

// When one member of the group is refused, the points are not taken either.
TEST_F(PrivDirect, ARefusedMarkTakesThePointsBackWithIt) {
  // This entry lies NT_COMMAND_IDS beyond the one for SET_BITS itself, where Record stays
  // installed. An empty list therefore shows that neither the mark nor the points were executed.
  cm_ExecTable[static_cast<int>(NT_COMMAND_IDS) + static_cast<int>(SET_BITS)] = RefuseMark;
  struct Case {
    int (*dialog)(PlayerRecord*, PrivRequest*);
    const char* what;
  } cases[] = {{ob_PrivMedicus, "medicus"}, {ob_PrivUnterschlagung, "embezzlement"}};
  for (const Case& c : cases) {
    g_sent.clear();
    // More than either dialog costs (2 and 4), so an empty run cannot come from a lack of points.
    p->APLeft = 10;
    PrivRequest r{};
    r.mode = PRV_USE;
    c.dialog(p, &r);
    EXPECT_TRUE(Run().empty()) << c.what;
  }
}

// The persons' dialogs as a computer player uses them: a second person is
// the target, the shared generator stays where it was.
class PrivPersons : public PrivDirect {
 protected:
  void SetUp() override {
    PrivDirect::SetUp();
    const uint16_t s = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 1);
    ASSERT_NE(s, GM_NO_SLOT);
    q = &gm_Players[s];
    // Seeded only after the second person exists, since creating one draws from the same
    // generator. The first draw is kept in shared_next and the generator rewound, so tests can
    // check at their end that nothing was drawn.
    RandomSeed(777);
    shared_next = RandomNext();
    RandomSeed(777);
  }
  // Builds a computer player's request. Persons left out are -1, meaning nobody, rather than the 0
  // that r{} would leave.
  PrivRequest Use(int32_t target = -1, int32_t param1 = 0) {
    PrivRequest r{};
    r.mode = PRV_USE;
    r.target = target;
    r.target2 = -1;
    r.param1 = param1;
    return r;
  }
  // Needed where a dialog posts the same id more than once, as Find stops at the first.
  int Count(int id) const {
    int n = 0;
    for (const Sent& s : g_sent) n += s.id == id;
    return n;
  }
  PlayerRecord* q = nullptr;
  int shared_next = 0;
};

TEST_F(PrivPersons, AComputersBlackmailSucceedsOrAngersTheOffenderBy26) {
  // Without evidence only the draw 0 lets a blackmail pass: both outcomes
  // come. Neither costs the computer points.
  bool passed = false, failed = false;
  // The result is 16 either way, so only the commands tell success from failure. Comparing the
  // whole list also proves that no points command went out with them.
  for (int i = 0; i < 60 && !(passed && failed); i++) {
    g_sent.clear();
    p->APLeft = 5;
    PrivRequest r = Use(q->PlayerID);
    ASSERT_EQ(ob_PrivErpressung(p, &r), 16);
    const std::vector<int> ids = Run();
    if (ids == std::vector<int>{CREATE_HE}) {
      passed = true;
    } else {
      ASSERT_EQ(ids, std::vector<int>{OPINION});
      const Sent* o = Find(OPINION);
      // The offender's opinion of the blackmailer.
      EXPECT_EQ(o->w[0], q->PlayerID);
      EXPECT_EQ(o->w[1], p->PlayerID);
      EXPECT_EQ(o->w[2], -26);
      failed = true;
    }
  }
  EXPECT_TRUE(passed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(RandomNext(), shared_next);
  g_sent.clear();
  PrivRequest none = Use(-1);
  EXPECT_EQ(ob_PrivErpressung(p, &none), OB_PRV_NOT_FITTING);
  EXPECT_TRUE(Run().empty());
}

TEST_F(PrivPersons, DirectPathsRefuseBeforeTheyPost) {
  // Several cases sit one point below the price shown in the tests further down: hatred 3 of 4,
  // peace 2 of 3, interrogation 1 of 2, divorce 7 of 8. The others have points to spare but lack a
  // target, a second person, an office, evidence or a fitting amount.
  struct Case {
    int (*dialog)(PlayerRecord*, PrivRequest*);
    int32_t points, param1;
    bool target, second;
    int result;
    const char* what;
  } cases[] = {
      {ob_PrivBeleidigung, 9, 0, false, false, OB_PRV_NOT_FITTING, "insult without target"},
      {ob_PrivFurchtEinfloessen, 9, 0, false, false, OB_PRV_NOT_FITTING, "intimidation without target"},
      {ob_PrivBecircen, 9, 0, true, false, OB_PRV_NOT_FITTING, "charm of 0"},
      {ob_PrivBecircen, 9, 6, true, false, OB_PRV_NOT_FITTING, "charm of 6"},
      {ob_PrivBecircen, 2, 3, true, false, OB_PRV_NOT_FITTING, "charm of 3 with 2 points"},
      {ob_PrivBecircen, 9, 1, false, false, OB_PRV_NOT_FITTING, "charm without target"},
      {ob_PrivHassErzeugen, 3, 0, true, true, OB_PRV_REFUSED, "hatred with 3 points"},
      {ob_PrivHassErzeugen, 9, 0, true, false, OB_PRV_REFUSED, "hatred with one person"},
      {ob_PrivFriedenStiften, 2, 0, true, true, OB_PRV_REFUSED, "peace with 2 points"},
      {ob_PrivFriedenStiften, 9, 0, true, false, OB_PRV_NOT_FITTING, "peace with one person"},
      {ob_PrivVerhoer, 1, 0, true, false, OB_PRV_REFUSED, "interrogation with 1 point"},
      {ob_PrivVerhoer, 9, 0, false, false, OB_PRV_NOT_FITTING, "interrogation without target"},
      {ob_PrivScheidung, 7, 0, false, false, 34, "divorce with 7 points"},
      {ob_PrivSesselVertauschen, 9, 0, false, false, OB_PRV_REFUSED, "swap without the office"},
      {ob_PrivBekehren, 5, 0, false, false, OB_PRV_REFUSED, "conversion with 5 points"},
      {ob_PrivWunderWirken, 3, 0, false, false, OB_PRV_REFUSED, "miracle with 3 points"},
      {ob_PrivGegenspionage, 3, 0, false, false, OB_PRV_REFUSED, "counter-espionage with 3 points"},
      {ob_PrivAnklageErheben, 9, 0, false, false, OB_PRV_NOT_FITTING, "charge without target"},
      {ob_PrivAnklageErheben, 9, 0, true, false, OB_PRV_NOT_FITTING, "charge without evidence"},
      {ob_PrivInquisitorBestellen, 9, 0, true, false, OB_PRV_NOT_FITTING, "inquisitor without evidence"},
  };
  // The person is married for the divorce's points test.
  p->Spouse = q->PlayerID;
  // An unmarried person gets 34 from the divorce as well, so without the spouse set above that
  // case would say nothing about points.
  for (const Case& c : cases) {
    g_sent.clear();
    p->APLeft = c.points;
    PrivRequest r = Use(c.target ? q->PlayerID : -1, c.param1);
    if (c.second) r.target2 = p->PlayerID;
    EXPECT_EQ(c.dialog(p, &r), c.result) << c.what;
    EXPECT_TRUE(Run().empty()) << c.what;
  }
  EXPECT_EQ(RandomNext(), shared_next);
}

TEST_F(PrivPersons, DirectPathsTakeTheirPointsWithTheirDeed) {
  // Insult and intimidation start an action and post no opinion; the other three change opinions
  // at once, one for charm and two for hatred and peace. Charm costs its param1, here 4.
  struct Case {
    int (*dialog)(PlayerRecord*, PrivRequest*);
    int32_t param1;
    bool second;
    int result, points, opinions, actions;
    const char* what;
  } cases[] = {
      {ob_PrivBeleidigung, 0, false, 16, -2, 0, 1, "insult"},
      {ob_PrivFurchtEinfloessen, 0, false, 16, -2, 0, 1, "intimidation"},
      {ob_PrivBecircen, 4, false, 16, -4, 1, 0, "charm of 4"},
      {ob_PrivHassErzeugen, 0, true, 16, -4, 2, 0, "hatred"},
      {ob_PrivFriedenStiften, 0, true, 16, -3, 2, 0, "peace"},
  };
  const uint16_t third = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(third, GM_NO_SLOT);
  RandomSeed(777);   // a new person draws from the shared generator; the dialogs must not
  for (const Case& c : cases) {
    g_sent.clear();
    p->APLeft = 9;
    PrivRequest r = Use(q->PlayerID, c.param1);
    if (c.second) r.target2 = gm_Players[third].PlayerID;
    EXPECT_EQ(c.dialog(p, &r), c.result) << c.what;
    Run();
    ASSERT_TRUE(Find(ACTION_POINTS)) << c.what;
    EXPECT_EQ(Find(ACTION_POINTS)->w[0], p->PlayerID) << c.what;
    EXPECT_EQ(Find(ACTION_POINTS)->w[1], c.points) << c.what;
    EXPECT_EQ(Count(OPINION), c.opinions) << c.what;
    EXPECT_EQ(Count(CREATE_HE), c.actions) << c.what;
  }
  // One check covers all five dialogs, because a draw in any of them would have moved the sequence
  // on.
  EXPECT_EQ(RandomNext(), shared_next);
}

TEST_F(PrivPersons, InterrogationCostsTheTargetThreeAndIsUsedOnce) {
  // Just enough for the asker's own cost of 2; the 3 taken from the target are a separate command.
  p->APLeft = 2;
  q->APLeft = 5;
  PrivRequest r = Use(q->PlayerID);
  ASSERT_EQ(ob_PrivVerhoer(p, &r), 16);
  Run();
  ASSERT_EQ(Count(ACTION_POINTS), 2);
  // Read by position, since both commands share an id: the asker pays first, then the target.
  EXPECT_EQ(g_sent[0].w[0], p->PlayerID);
  EXPECT_EQ(g_sent[0].w[1], -2);
  EXPECT_EQ(g_sent[1].w[0], q->PlayerID);
  EXPECT_EQ(g_sent[1].w[1], -3);
  ASSERT_TRUE(Find(SET_BITS));
  EXPECT_EQ(Find(SET_BITS)->w[3], 0x8000);
  // With the mark set (as the command leaves it) the privilege is used up.
  p->Flags456 |= 0x8000;
  g_sent.clear();
  // The person still has 2 points and the same target, so the mark alone causes this refusal.
  EXPECT_EQ(ob_PrivVerhoer(p, &r), OB_PRV_REFUSED);
  EXPECT_TRUE(Run().empty());
}

TEST_F(PrivPersons, AComputerDivorcePassesAtEightPointsAndPartsBoth) {
  p->Spouse = q->PlayerID;
  q->Spouse = p->PlayerID;
  // No target is named; the partner is found through Spouse.
  PrivRequest r = Use();
  p->APLeft = 7;
  EXPECT_EQ(ob_PrivScheidung(p, &r), 34) << "seven points are not enough";
  EXPECT_TRUE(Run().empty());
  p->APLeft = 8;
  ASSERT_EQ(ob_PrivScheidung(p, &r), 17);
  Run();
  ASSERT_TRUE(Find(ACTION_POINTS));
  EXPECT_EQ(Find(ACTION_POINTS)->w[1], -8);
  EXPECT_EQ(Count(SET_FIELDS), 2);   // both spouse ids, the partner's family too
  EXPECT_EQ(Count(MOVE_WARE), 0);    // 8 % of nothing is not sent
  g_sent.clear();
  p->Spouse = -1;
  // The 8 points that were enough before do not help without a spouse, and the code is the same as
  // for too few points.
  EXPECT_EQ(ob_PrivScheidung(p, &r), 34);   // unmarried
  EXPECT_TRUE(Run().empty());
}

TEST(PrivRules, DialogTables) {
  int grave, foul;
  // The two texts are 6518 + g and 6527 + f, each index held to 0..8 on its own: -1 and 9 give
  // 6518 and 6535.
  struct Insult { int g, f, grave, foul; } insults[] = {
      {0, 0, 6518, 6527}, {8, 8, 6526, 6535}, {-1, 9, 6518, 6535}, {4, 2, 6522, 6529}};
  for (const Insult& c : insults) {
    ob_PrivInsultTexts(c.g, c.f, &grave, &foul);
    EXPECT_EQ(grave, c.grave) << c.g;
    EXPECT_EQ(foul, c.foul) << c.f;
  }
  // Offices 15, 21 and 27 each command the two numbers just below them, so 15 swaps 13 and 14. For
  // other offices tried here the answer is false and the outputs are not looked at.
  struct Pair { int office, lower, upper; bool ok; } pairs[] = {
      {15, 13, 14, true}, {21, 19, 20, true}, {27, 25, 26, true}, {14, 0, 0, false}, {0, 0, 0, false}};
  for (const Pair& c : pairs) {
    int lo = 0, hi = 0;
    EXPECT_EQ(ob_PrivSwapPair(c.office, &lo, &hi), c.ok) << c.office;
    if (c.ok) {
      EXPECT_EQ(lo, c.lower);
      EXPECT_EQ(hi, c.upper);
    }
  }
  EXPECT_EQ(ob_PrivDivorcePrice(10000), 800);
  EXPECT_EQ(ob_PrivDivorcePrice(-10000), 0);

  PlayerRecord full{};
  for (uint8_t& t : full.Talente) t = 231;
  EXPECT_EQ(ob_PrivMiracleTalent(&full, 0), -1);   // five full talents: nothing changes
  // One below full is enough to be chosen. Starting at 3 the search passes 3, 4 and 0, all full,
  // and stops at 1.
  full.Talente[1] = 230;
  EXPECT_EQ(ob_PrivMiracleTalent(&full, 3), 1);    // from the drawn one on, wrapping round
  EXPECT_EQ(ob_PrivMiracleTalent(&full, 1), 1);

  Gesetz law{};
  law.kind = 2;
  law.min = 0;
  law.max = 1;
  law.value = 1;
  // The value asked for equals the current one here and in the next check, yet the result is the
  // opposite: for a switch the wish does not count.
  EXPECT_EQ(ob_PrivLawNewValue(&law, 1), 0);   // a switch takes the other value
  law.value = 0;
  EXPECT_EQ(ob_PrivLawNewValue(&law, 0), 1);
  law.kind = 0;
  law.min = 2;
  law.max = 8;
  law.value = 5;
  EXPECT_EQ(ob_PrivLawNewValue(&law, 7), 7);
  EXPECT_EQ(ob_PrivLawNewValue(&law, 12), 8);   // within the law's range
  EXPECT_EQ(ob_PrivLawNewValue(&law, -4), 2);
  EXPECT_EQ(ob_PrivLawNewValue(nullptr, 3), -1);
}

TEST(PrivRules, ProfessionChangeCosts) {
  // This test has no fixture, so it empties the global player table itself, before and after.
  gm_ResetPlayers();
  const uint16_t s = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(s, GM_NO_SLOT);
  PlayerRecord* p = &gm_Players[s];
  gm_SetPlayerBeruf(s, gm_GetRankCode(1, 2));
  int code = 0;
  // Within a group the person has a code in, 4 points; into a new one, 8 and
  // the group's first code.
  EXPECT_EQ(ob_PrivProfessionCost(p, 1, &code), 4);
  EXPECT_EQ(code, gm_GetPlayerCodeInGroup(s, 1));
  // Guards the comparison above, which would also hold if both sides were 0, the value code starts
  // with.
  EXPECT_GT(code, 0);
  EXPECT_EQ(ob_PrivProfessionCost(p, 2, &code), 8);
  EXPECT_EQ(code, gm_GetRankCode(2, 1));
  gm_ResetPlayers();
}

}  // namespace
