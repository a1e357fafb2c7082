// The council's round-end business on the command layer: motions whose
// parties died, a tied motion and a deposition with their opinion changes,
// elections with one and with three candidates, a human group sending the
// round end to the session, the validation that opens or confirms every
// seat; computer candidates, the salary sum; the privilege table.
#include <algorithm>
#include <set>

#include "ai_fixture.h"
#include "ai_gesetz.h"
#include "amt_privuse.h"
#include "amt_session.h"
#include "gs.h"
#include "he_amt.h"
#include "he_pool.h"
#include "prv.h"
#include "tb.h"

namespace {

class CouncilTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    amt_InitAemter();
    for (OfficeSlot& s : amt_Slots) s.state = AMT_OPEN;
    gs_ResetGesetze();
  }
  void TearDown() override {
    gs_ResetGesetze();
    AiTest::TearDown();
  }
  // A computer person on seat k (held), talents alike.
  PlayerRecord* Seated(int k) {
    PlayerRecord* p = Person();
    Seat(k, p);
    return p;
  }
  // A computer person whose sympathies come from opinions alone.
  PlayerRecord* Person(int kind = 3) {
    PlayerRecord* p = Make(kind);
    p->Faith = 0;
    p->Sex = 0;
    p->Krankheiten = 0;
    p->Talente[4] = 100;
    return p;
  }
  static void Seat(int k, PlayerRecord* p) {
    amt_Slots[k].holder = p->PlayerID;
    amt_Slots[k].state = AMT_HELD;
    p->Amt = p->Amt2 = amt_Slots[k].type;
    p->Talente[4] = 100;
  }
  static int Op(const PlayerRecord* a, const PlayerRecord* b) { return gm_Opinion[a->Slot][b->Slot]; }
  // How a likes b in the sympathy that votes read (the first argument's
  // opinion of the voter).
  static void Likes(const PlayerRecord* a, const PlayerRecord* voter, int v) { gm_Opinion[a->Slot][voter->Slot] = v; }
  void Apply(PlayerRecord* p, int type) {
    ASSERT_GE(amt_Amtsbewerbung(p, type), 0);
    Drain();
    ASSERT_EQ(p->Amt3, type);
  }
};

// Group 4: seats 12..17 hold types 10..15.
TEST_F(CouncilTest, MotionsWhosePartiesDiedAreDroppedOrClosedThenOpened) {
  PlayerRecord* holder = Seated(17);
  PlayerRecord* accuser = Seated(16);
  amt_Slots[17].state = AMT_MOVED;
  amt_Slots[17].accuser = accuser->PlayerID;
  accuser->Alive = 0;
  PlayerRecord* dead = Seated(15);
  PlayerRecord* accuser2 = Seated(14);
  amt_Slots[15].state = AMT_MOVED;
  amt_Slots[15].accuser = accuser2->PlayerID;
  dead->Alive = 0;

  EXPECT_EQ(amt_CheckSessionAgenda(), 0);
  EXPECT_EQ(amt_Slots[17].state, AMT_HELD) << "the dead accuser's motion is dropped";
  EXPECT_EQ(+amt_Slots[17].holder, holder->PlayerID);
  EXPECT_EQ(+amt_Slots[17].accuser, -1);
  EXPECT_EQ(amt_Slots[15].state, AMT_CLOSED) << "the dead holder's seat is vacated";
  EXPECT_EQ(+amt_Slots[15].holder, -1);

  EXPECT_EQ(amt_ValidateAemter(), 1);
  EXPECT_EQ(amt_Slots[15].state, AMT_OPEN) << "and opened by the same round end";
  EXPECT_EQ(amt_Slots[17].state, AMT_HELD);
  EXPECT_EQ(amt_Slots[16].state, AMT_OPEN) << "the dead accuser's seat is opened";
  EXPECT_EQ(accuser->Amt, 0) << "the dead holder's office is cleared";
  for (int k = 0; k < AMT_COUNCIL; ++k)
    EXPECT_TRUE(amt_Slots[k].state == AMT_HELD || amt_Slots[k].state == AMT_OPEN) << k;
}

// A 2 : 2 motion keeps the holder; 3 : 1 deposes him. The opinions of the
// voters towards the holder change by the vote they gave.
TEST_F(CouncilTest, ATiedMotionKeepsTheHolderAMajorityDeposesHim) {
  struct Case {
    bool second_yes;  // the second member votes for the motion too
    int state;
    int d_accuser, d_yes, d_no, d_abstain;
  } cases[] = {{false, AMT_HELD, -20, -20, 20, 4}, {true, AMT_OPEN, -14, -14, -14, -4}};
  for (const Case& c : cases) {
    gm_ResetPlayers();
    amt_InitAemter();
    for (OfficeSlot& s : amt_Slots) s.state = AMT_OPEN;
    memset(gm_Opinion, 0, sizeof gm_Opinion);
    PlayerRecord* h = Seated(17);
    PlayerRecord* a = Seated(16);
    PlayerRecord* yes = Seated(15);
    PlayerRecord* no = Seated(14);
    PlayerRecord* abstain = Seated(13);
    amt_Slots[17].state = AMT_MOVED;
    amt_Slots[17].accuser = a->PlayerID;
    memset(gm_Opinion, 0, sizeof gm_Opinion);  // new persons start with opinions of their own
    Likes(a, yes, 100);
    Likes(h, no, c.second_yes ? 0 : 100);
    if (c.second_yes) Likes(a, no, 100);
    EXPECT_EQ(amt_CheckSessionAgenda(), 0);
    Drain();
    EXPECT_EQ(amt_Slots[17].state, c.state) << c.second_yes;
    EXPECT_EQ(+amt_Slots[17].holder, c.state == AMT_HELD ? h->PlayerID : -1);
    EXPECT_EQ(Op(a, h), c.d_accuser) << c.second_yes;
    EXPECT_EQ(Op(yes, h), c.d_yes) << c.second_yes;
    EXPECT_EQ(Op(no, h), c.d_no) << c.second_yes;
    EXPECT_EQ(Op(abstain, h), c.d_abstain) << c.second_yes;
    EXPECT_EQ(Op(h, h), 0) << "the holder's own opinion stays";
    if (c.state == AMT_OPEN) {
      EXPECT_EQ(h->Amt, 0);
    }
  }
}

TEST_F(CouncilTest, VotesOnAMotion) {
  PlayerRecord* v = Person();
  PlayerRecord* h = Person();
  PlayerRecord* a = Person();
  memset(gm_Opinion, 0, sizeof gm_Opinion);
  int margin = -1;
  EXPECT_EQ(amt_CalcVoteForCandidate(v, h, a, &margin), 2) << "equal sympathy and talent abstain";
  EXPECT_EQ(margin, 2);
  EXPECT_EQ(amt_CalcVoteForCandidate(a, h, a, nullptr), 0) << "the accuser votes for the motion";
  EXPECT_EQ(amt_CalcVoteForCandidate(h, h, a, nullptr), 1) << "the holder against it";
  Likes(h, v, 20);  // 20 x 100 / 255 = 7.8 points of sympathy, 5.2 weighted
  EXPECT_EQ(amt_CalcVoteForCandidate(v, h, a, &margin), 1);
  EXPECT_EQ(margin, 1);
  Likes(h, v, 0);
  Likes(a, v, 20);
  EXPECT_EQ(amt_CalcVoteForCandidate(v, h, a, nullptr), 0);
  Likes(a, v, 10);  // 2.6 weighted: within the 5 points
  EXPECT_EQ(amt_CalcVoteForCandidate(v, h, a, nullptr), 2);
}

// Seat 17 (type 15, level 6) is open: the holders of types 10..14 may act on
// it. A single applicant is elected without a vote; with votes 2, 2, 1 one
// of the two leaders is drawn.
TEST_F(CouncilTest, ElectionsWithOneAndWithThreeCandidates) {
  PlayerRecord* voters[5];
  for (int i = 0; i < 5; ++i) voters[i] = Seated(12 + i);
  PlayerRecord* only = Person();
  only->Amt2 = 13;
  Apply(only, 15);
  EXPECT_EQ(amt_CheckSessionAgenda(), 0);
  EXPECT_EQ(+amt_Slots[17].holder, only->PlayerID) << "unopposed";
  EXPECT_EQ(amt_Slots[17].state, AMT_HELD);
  EXPECT_EQ(only->Amt, 15);
  EXPECT_EQ(only->Amt3, 0);

  std::set<int32_t> winners;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    amt_Slots[17] = OfficeSlot{17, -1, 15, 0, AMT_OPEN, -1};
    only->Amt = 0;
    PlayerRecord* c[3];
    for (int i = 0; i < 3; ++i) {
      c[i] = Person();
      c[i]->Amt2 = 13;
      Apply(c[i], 15);
    }
    memset(gm_Opinion, 0, sizeof gm_Opinion);
    const int pick[5] = {0, 0, 1, 1, 2};
    for (int i = 0; i < 5; ++i) Likes(c[pick[i]], voters[i], 120);
    RandomSeed(seed);
    EXPECT_EQ(amt_CheckSessionAgenda(), 0);
    const int32_t w = amt_Slots[17].holder;
    EXPECT_TRUE(w == c[0]->PlayerID || w == c[1]->PlayerID) << "seed " << seed << " elected " << w;
    winners.insert(w == c[0]->PlayerID ? 0 : w == c[1]->PlayerID ? 1 : 2);
    EXPECT_EQ(c[2]->Amt3, 15) << "a loser keeps his application until the validation";
    amt_ValidateAemter();
    Drain();
    EXPECT_EQ(c[2]->Amt3, 0);
  }
  EXPECT_EQ(winners, (std::set<int32_t>{0, 1})) << "both leaders win under some seed";
}

// Groups are visited 6 to 1: a computer-only group before the first with a
// human applicant is decided at once, one after it is left to the session.
// A human in prison takes no part.
TEST_F(CouncilTest, AHumanApplicantSendsTheRoundEndToTheSession) {
  PlayerRecord* g6 = Person();
  g6->Amt2 = 26;
  Apply(g6, 27);
  PlayerRecord* human = Person(6);
  human->Amt2 = 13;
  Apply(human, 15);
  PlayerRecord* g1 = Person();
  Apply(g1, 1);
  human->Kerker = 3;
  EXPECT_EQ(amt_HasSessionBusiness(4), 0) << "a prisoner makes no session necessary";
  human->Kerker = 0;
  EXPECT_EQ(amt_HasSessionBusiness(4), 1);
  EXPECT_EQ(amt_CheckSessionAgenda(), 1);
  EXPECT_EQ(+amt_Slots[29].holder, g6->PlayerID) << "group 6 was decided first";
  EXPECT_EQ(+amt_Slots[17].holder, -1) << "the human's group is the session's";
  EXPECT_EQ(+amt_Slots[0].holder, -1) << "group 1 comes after it";
  EXPECT_EQ(+amt_Slots[1].holder, -1);
  EXPECT_EQ(g1->Amt3, 1);
}

TEST_F(CouncilTest, TheCouncilOfTheDemoTownAtItsFirstRoundEnd) {
  // A new game's seats are unset: the validation opens every council seat.
  amt_InitAemter();
  EXPECT_EQ(amt_CheckSessionAgenda(), 0);
  EXPECT_EQ(amt_ValidateAemter(), 1);
  for (int k = 0; k < AMT_COUNCIL; ++k) EXPECT_EQ(amt_Slots[k].state, AMT_OPEN) << k;
  EXPECT_EQ(amt_Slots[30].state, AMT_FREE) << "the Zunft seats are not the council's";
}

TEST_F(CouncilTest, ComputerCandidatesAlternateTheirSexAndGetTheirProfile) {
  amt_CandidateProfile p;
  struct Row {
    int type, ok, min_age, max_money, max_title;
  } rows[] = {{1, 1, 16, 192000, 3}, {9, 1, 16, 192000, 3}, {12, 1, 21, 640000, 4}, {21, 1, 21, 640000, 4},
              {27, 1, 24, 1600000, 5}, {28, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {99, 0, 0, 0, 0}};
  for (const Row& r : rows) {
    ASSERT_EQ(amt_GetCandidateProfile(r.type, &p), r.ok) << r.type;
    if (!r.ok) continue;
    EXPECT_EQ(p.min_age, r.min_age) << r.type;
    EXPECT_EQ(p.max_money, r.max_money) << r.type;
    EXPECT_EQ(p.max_title, r.max_title) << r.type;
  }
  EXPECT_EQ(amt_FindOpenOffice(0), 0);
  EXPECT_EQ(amt_FindOpenOffice(99), 27) << "capped at 27";
  amt_Slots[29].state = AMT_HELD;
  EXPECT_EQ(amt_FindOpenOffice(27), 26);

  amt_ResetCandidateSex();
  int sexes[4];
  for (int i = 0; i < 4; ++i) {
    const int slot = amt_CreateCandidate(22);
    ASSERT_GE(slot, 0);
    Drain();
    ASSERT_EQ(cm_GetRequestState(slot), CM_DONE) << err_LastMessage();
    PlayerRecord* c = gm_GetPlayerById(cm_GetRequestResult(slot));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind, 19);
    EXPECT_GE(c->Age, 24);
    EXPECT_LE(c->Age, 30);
    sexes[i] = c->Sex;
    if (i == 0) {
      ASSERT_EQ(amt_SetupCandidate(c, 22), 1);
      Drain();
      EXPECT_EQ(c->Kind, 3);
      EXPECT_GE(c->Stand, 3);
      EXPECT_LE(c->Stand, 5);
      EXPECT_EQ(c->Amt2, 22);
      EXPECT_EQ(c->Amt3, 22) << "he applied";
      const int32_t money = gm_GetPlayerCash(c);
      EXPECT_GE(money, 640000);
      EXPECT_LE(money, 1600000);
      EXPECT_EQ(amt_SetupCandidate(c, 22), 0) << "no fresh candidate any more";
    }
  }
  EXPECT_NE(sexes[0], sexes[1]);
  EXPECT_EQ(sexes[0], sexes[2]);
  EXPECT_NE(sexes[2], sexes[3]);
}

TEST_F(CouncilTest, SalariesFollowTheSalaryLaw) {
  for (int k : {0, 3, 17, 29}) Seated(k);
  gs_Gesetze[14].value = 2;
  const int32_t at2 = amt_CalcSalaries();
  EXPECT_EQ(at2, (5 + 10 + 30 + 100) * 3200);
  gs_Gesetze[14].value = 4;
  EXPECT_NEAR(amt_CalcSalaries(), 0.9 * at2, 4);
  gs_Gesetze[14].value = 0;
  EXPECT_NEAR(amt_CalcSalaries(), 1.1 * at2, 4);
}

// ------------------------------------------------------------ privileges

int Ask(int id, PlayerRecord* p, int mode = PRV_ASK, PlayerRecord* victim = nullptr) {
  PrivRequest r{};
  r.mode = mode;
  r.victim = victim;
  return prv_Dispatch(id, p, &r);
}

TEST_F(CouncilTest, PrivilegesByTitleOfficeAndLeverage) {
  PlayerRecord* p = Person();
  struct Row {
    const char* what;
    int title, office;
    uint32_t flags;
    int id, want;
  } rows[] = {
      {"title 3, the lower title privilege is superseded", 3, 0, 0, 1, PRV_SUPERSEDED},
      {"title 3, its own", 3, 0, 0, 5, PRV_OWN},
      {"title 3, a higher one", 3, 0, 0, 9, PRV_NO},
      {"title 6 takes 15 over 11", 6, 0, 0, 11, PRV_SUPERSEDED},
      {"title 6 has 15", 6, 0, 0, 15, PRV_OWN},
      {"title 7 has 11 again", 7, 0, 0, 11, PRV_OWN},
      {"a blackmailed mayor keeps his passive privilege", 0, 27, PRV_F_BLACKMAILED, 22, PRV_OWN},
      {"but his swap of seats is blocked", 0, 27, PRV_F_BLACKMAILED, 36, PRV_BLOCKED},
      {"and his peace-making", 0, 27, PRV_F_BLACKMAILED, 42, PRV_BLOCKED},
      {"a free mayor makes peace", 0, 27, 0, 42, PRV_OWN},
      {"a deposition already moved this round", 0, 27, PRV_F_DEPOSITION_USED, 18, PRV_NO},
      {"an office holder may move a deposition", 0, 10, 0, 18, PRV_OWN},
      {"no council office, no deposition", 0, 0, 0, 18, PRV_NO},
      {"office 11's own privilege", 0, 11, 0, 21, PRV_OWN},
      {"the salary privilege of an office", 0, 12, 0, 17, PRV_OWN},
  };
  for (const Row& r : rows) {
    p->Stand = static_cast<uint8_t>(r.title);
    p->Amt = static_cast<uint8_t>(r.office);
    p->Flags456 = r.flags;
    EXPECT_EQ(Ask(r.id, p), r.want) << r.what;
  }
  p->Stand = 0;
  p->Amt = 0;
  p->Flags456 = 0;
  PlayerRecord* widow = Person();
  PlayerRecord* spouse = Person();
  widow->Spouse = spouse->PlayerID;
  EXPECT_EQ(Ask(0, widow), PRV_NO) << "married";
  spouse->Alive = 0;
  EXPECT_EQ(Ask(0, widow), PRV_OWN) << "a widower may court";

  PlayerRecord* victim = Person();
  victim->Amt = 26;
  p->Flags456 = PRV_F_BLACKMAILS;
  for (int id : {29, 41, 45}) EXPECT_EQ(Ask(id, p, PRV_ASK_VICTIM, victim), PRV_VIA_VICTIM) << id;
  EXPECT_EQ(Ask(1, p, PRV_ASK_VICTIM, victim), PRV_NO) << "a title privilege has no leverage";
  EXPECT_EQ(Ask(42, p, PRV_ASK_VICTIM, victim), PRV_NO) << "the victim's office does not fit";
  p->Flags456 = 0;
  EXPECT_EQ(Ask(29, p, PRV_ASK_VICTIM, victim), PRV_NO) << "not blackmailing";

  EXPECT_EQ(prv_Dispatch(-1, p, nullptr), PRV_INVALID);
  EXPECT_EQ(prv_Dispatch(46, p, nullptr), PRV_INVALID);
  EXPECT_EQ(prv_Dispatch(5, nullptr, nullptr), PRV_INVALID);
  PlayerRecord* town = Make(10);
  town->Stand = 3;
  EXPECT_EQ(Ask(5, town), PRV_NO) << "kind 10 has no privileges";
  EXPECT_EQ(Ask(5, p, PRV_NONE), PRV_NO);

  p->Stand = 6;
  EXPECT_EQ(ai_HasPrivileg(p, 15), 1) << "the credit offers ask for 15, then 11";
  EXPECT_EQ(ai_HasPrivileg(p, 11), 0);
  p->Stand = 4;
  EXPECT_EQ(ai_HasPrivileg(p, 11), 1);
}

// A computer holder's law privilege: the law index goes into the request,
// the direct path posts the change, takes two points and marks the law used.
TEST_F(CouncilTest, AComputerHolderChangesHisLawAndMovesADeposition) {
  int office = -1, number = 0, law = -1;
  for (int i = 0; i < GS_GESETZE && law < 0; ++i)
    if (gs_Gesetze[i].office > 0 && gs_Gesetze[i].office < 28) office = gs_Gesetze[i].office, number = gs_Gesetze[i].law_number, law = i;
  ASSERT_GE(law, 0);
  int seat = -1;
  for (int k = 0; k < AMT_COUNCIL; ++k)
    if (amt_Slots[k].type == office) seat = k;
  PlayerRecord* h = Seated(seat);
  h->APLeft = 10;
  PrivRequest r{};
  r.mode = PRV_ASK;
  const int id = number == 1 ? 19 : 20;
  ASSERT_EQ(prv_Dispatch(id, h, &r), PRV_OWN);
  EXPECT_EQ(r.param1, law);
  const Gesetz& g = gs_Gesetze[law];
  const int32_t to = g.value < g.max ? g.value + 1 : g.value - 1;
  r.mode = PRV_USE;
  r.param2 = to;
  const int res = prv_Dispatch(id, h, &r);
  EXPECT_EQ(res & (0x20 | 0x40), 0) << res;
  Drain();
  EXPECT_EQ(gs_Gesetze[law].value, to);
  EXPECT_EQ(h->APLeft, 8);
  EXPECT_NE(h->Flags456 & (number == 1 ? PRV_F_LAW1_USED : PRV_F_LAW2_USED), 0u);
  r.mode = PRV_ASK;
  EXPECT_EQ(prv_Dispatch(id, h, &r), PRV_NO) << "once a round";

  PlayerRecord* other = nullptr;
  for (int k = 0; k < AMT_COUNCIL; ++k)
    if (k != seat && amt_GetOfficeGroup(amt_Slots[k].type) == amt_GetOfficeGroup(office)) {
      other = Seated(k);
      break;
    }
  ASSERT_NE(other, nullptr);
  const int before = Op(other, h);
  PrivRequest d{};
  d.mode = PRV_USE;
  d.target = other->PlayerID;
  EXPECT_EQ(prv_Dispatch(18, h, &d) & 0x60, 0);
  Drain();
  int k = -1;
  for (int i = 0; i < AMT_COUNCIL; ++i)
    if (amt_Slots[i].holder == other->PlayerID) k = i;
  ASSERT_GE(k, 0);
  EXPECT_EQ(amt_Slots[k].state, AMT_MOVED);
  EXPECT_EQ(+amt_Slots[k].accuser, h->PlayerID);
  EXPECT_NE(h->Flags456 & PRV_F_DEPOSITION_USED, 0u);
  EXPECT_EQ(Op(other, h), before - 40) << "the accused thinks less of the accuser";
}

}  // namespace

// ------------------------------------------------------------ laws

namespace {

class LawTest : public CouncilTest {
 protected:
  void SetUp() override {
    CouncilTest::SetUp();
    h = Person();
    for (int d = 0; d < AI_DESIRES; ++d) ai_Gain(h, d) = 2.0f;
    h->Beruf = 0;
    gm_Now.round = 6;
  }
  int Propose(int law, int32_t* out) { return ai_ProposeGesetz(h, law, out); }
  // The town hall with a treasury of the amount.
  void Treasury(int32_t amount) {
    GebaeudeInst* hall = nullptr;
    for (int prot = 1; prot < 120 && !hall; ++prot) {
      GebaeudeInst* g = gm_CreateGebaeude(prot, GM_NO_SLOT);
      if (!g) continue;
      if (gm_GebTyp(g) == 15) hall = g;
      else gm_RemoveGebaeude(g);
    }
    ASSERT_NE(hall, nullptr) << "the demo tables have a town hall";
    ObjektInst* t = gm_AddObjekt(hall->GebID, OBJ_TREASURY, 1);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(gm_AddObjekt(t->ObjID, gm_GetTownCoin(gm_CurrentTown), amount), nullptr);
    ASSERT_EQ(gm_GetListCurrency(gm_ListOf(gm_GetTreasury(1)), gm_CurrentTown), amount);
  }
  PlayerRecord* h = nullptr;
};

TEST_F(LawTest, EveryLawCarriesItsHandler) {
  for (int i = 0; i < GS_GESETZE; ++i) EXPECT_EQ(gs_Gesetze[i].eval, ai_GesetzHandlers[i]) << i;
}

// Law 16: the score is the gain of meanness above 2; on below 0.5 when the
// holder is more righteous than he wants safety, off above it otherwise.
TEST_F(LawTest, ATwoValuedLawSwitchesOnlyBeyondItsThreshold) {
  ai_Gain(h, AI_RECHTSCHAFFENHEIT) = 3.0f;
  ai_Value(h, AI_RECHTSCHAFFENHEIT) = 1.0f;  // R = 1 > S = 0
  struct Case {
    float gain;
    int value, proposes, to;
  } cases[] = {{2.5f, 0, 0, 0}, {2.5f, 1, 0, 0}, {2.4f, 0, 1, 1}, {2.4f, 1, 0, 0}, {2.6f, 0, 0, 0}};
  for (const Case& c : cases) {
    ai_Gain(h, AI_GEMEINHEIT) = c.gain;
    gs_Gesetze[16].value = c.value;
    int32_t v = -1;
    EXPECT_EQ(Propose(16, &v), c.proposes) << c.gain << " at " << c.value;
    if (c.proposes) {
      EXPECT_EQ(v, c.to);
    }
  }
  // Off above the threshold needs more safety than righteousness.
  ai_Gain(h, AI_GEMEINHEIT) = 2.6f;
  gs_Gesetze[16].value = 1;
  ai_Gain(h, AI_SICHERHEIT) = 4.0f;
  ai_Value(h, AI_SICHERHEIT) = 1.0f;  // S = 2 > R
  int32_t v = -1;
  EXPECT_EQ(Propose(16, &v), 1);
  EXPECT_EQ(v, 0);
}

TEST_F(LawTest, TheSalaryLawFollowsTheTreasury) {
  for (int k : {0, 3, 17, 29}) Seated(k);
  const int32_t P = amt_CalcSalaries();
  Treasury(P * 5 / 2);
  gs_Gesetze[14].value = 2;
  int32_t v = -1;
  ASSERT_EQ(Propose(14, &v), 1);
  EXPECT_EQ(v, 3) << "one step towards the lowest salaries, not to them";
  gs_Gesetze[14].value = 3;
  EXPECT_EQ(Propose(14, &v), 0) << "within one step of the target";
  gm_Now.round = 3;
  gs_Gesetze[14].value = 2;
  EXPECT_EQ(Propose(14, &v), 0) << "not before round 4";
}

TEST_F(LawTest, TheTaxAndCourtLawsWaitForTheFourthRound) {
  for (int k : {0, 3, 17, 29}) Seated(k);
  h->Beruf = static_cast<uint8_t>(gm_GetRankCode(9, 1));
  ASSERT_EQ(gm_GetProfessionGroup(h->Beruf), 9);
  gs_Gesetze[8].value = gs_Gesetze[8].max;    // far above the wish
  gs_Gesetze[11].value = gs_Gesetze[11].min;  // below two thirds
  gs_Gesetze[13].value = gs_Gesetze[13].min;  // group 9 wants it high
  gs_Gesetze[14].value = 0;                    // empty treasury: lowest salaries
  int32_t v;
  for (int round = 1; round <= 3; ++round) {
    gm_Now.round = round;
    for (int law : {8, 11, 13, 14}) EXPECT_EQ(Propose(law, &v), 0) << law << " in round " << round;
  }
  gm_Now.round = 4;
  for (int law : {8, 11, 13, 14}) EXPECT_EQ(Propose(law, &v), 1) << law;
  gs_Gesetze[9].value = gs_Gesetze[9].max;
  gm_Now.round = 12;
  EXPECT_EQ(Propose(9, &v), 0) << "no Zunft house";
}

// Law 12 (range 10..25): n = min + range x (3 - gain of money) x the end
// of the vitality curve / 700.
TEST_F(LawTest, LawTwelveNeedsADifferenceOfFour) {
  ai_Gain(h, AI_GELD) = 2.5f;
  h->VitMax = 560.0f;  // 0.5 x 560 / 700 = 0.4 of 15 above 10: 16
  gs_Gesetze[12].value = 13;
  int32_t v;
  EXPECT_EQ(Propose(12, &v), 0) << "16 against 13";
  gs_Gesetze[12].value = 12;
  ASSERT_EQ(Propose(12, &v), 1);
  EXPECT_EQ(v, 16);
}

}  // namespace

// ------------------------------------------------------------ Zunft

namespace {

class ZunftTest : public CouncilTest {
 protected:
  GebaeudeInst* Building(int type, PlayerRecord* occupant) {
    for (int prot = 1; prot < 120; ++prot) {
      GebaeudeInst* g = gm_CreateGebaeude(prot, GM_NO_SLOT);
      if (!g) continue;
      if (gm_GebTyp(g) == type) {
        g->Occupant = occupant ? occupant->Slot : static_cast<uint16_t>(GM_NO_SLOT);
        g->Flags &= ~1u;
        return g;
      }
      gm_RemoveGebaeude(g);
    }
    ADD_FAILURE() << "no prototype of type " << type;
    return nullptr;
  }
  static int seat_of_type(int type) {
    for (int k = AMT_SEATS - 1; k >= AMT_COUNCIL; --k)
      if (amt_Slots[k].type == type) return k;
    return -1;
  }
  PlayerRecord* Master(int beruf, int32_t money) {
    PlayerRecord* p = Person(5);
    p->Beruf = static_cast<uint8_t>(beruf);
    gm_AddObjekt(p->PlayerID, gm_GetTownCoin(gm_CurrentTown), money);
    return p;
  }
};

// Seat 36 (type 34): the occupants of buildings of type 7 with professions
// 13..18. Three counting buildings are needed; the richest takes the seat,
// and a master who changed profession loses it.
TEST_F(ZunftTest, TheRichestQualifiedOccupantBecomesMaster) {
  PlayerRecord* poor = Master(13, 1000);
  PlayerRecord* rich = Master(14, 90000);
  PlayerRecord* other = Master(30, 500000);  // another trade: counts the building, never the seat
  Building(7, poor);
  Building(7, rich);
  EXPECT_EQ(amt_UpdateZuenfte(), 1);
  Drain();
  EXPECT_EQ(+amt_Slots[36].holder, -1) << "two buildings are too few";
  Building(7, other);
  EXPECT_EQ(amt_UpdateZuenfte(), 1);
  Drain();
  EXPECT_EQ(+amt_Slots[36].holder, rich->PlayerID);
  EXPECT_EQ(rich->Zunft, 34);
  rich->Beruf = 40;
  EXPECT_EQ(amt_UpdateZuenfte(), 1);
  Drain();
  EXPECT_EQ(+amt_Slots[36].holder, poor->PlayerID) << "the master of another trade now lost it";
  EXPECT_EQ(rich->Zunft, 0);
}

// A candidate exactly as rich as the master does not replace him.
TEST_F(ZunftTest, EqualWealthKeepsTheMaster) {
  PlayerRecord* master = Master(13, 50000);
  PlayerRecord* equal = Master(14, 50000);
  for (PlayerRecord* p : {master, equal, Master(15, 100)}) Building(7, p);
  EXPECT_EQ(amt_UpdateZuenfte(), 1);
  Drain();
  ASSERT_EQ(+amt_Slots[36].holder, master->PlayerID) << "the first of two equals takes the empty seat";
  EXPECT_EQ(amt_UpdateZuenfte(), 1);
  Drain();
  EXPECT_EQ(+amt_Slots[36].holder, master->PlayerID);
  EXPECT_EQ(equal->Zunft, 0);
}

// Seats 30 (type 28, thieves) and 31 (type 29, robbers) are one contest: a
// robber richer than the thieves' master takes 29 and 28 is emptied.
TEST_F(ZunftTest, ARicherRobberTakesHisSeatAndEmptiesTheThieves) {
  PlayerRecord* thief = Master(2, 1000);
  PlayerRecord* robber = Master(41, 90000);
  Building(4, thief);
  Building(4, Master(3, 10));
  Building(16, robber);
  amt_Slots[30].holder = thief->PlayerID;
  amt_Slots[30].state = AMT_HELD;
  thief->Zunft = 28;
  EXPECT_EQ(amt_UpdateZuenfte(), 1);
  // Each change was awaited: both seats stand changed when the update returns.
  EXPECT_EQ(+amt_Slots[31].holder, robber->PlayerID) << "awaited";
  EXPECT_EQ(+amt_Slots[30].holder, -1) << "awaited";
  Drain();
  EXPECT_EQ(+amt_Slots[31].holder, robber->PlayerID);
  EXPECT_EQ(robber->Zunft, 29);
  EXPECT_EQ(+amt_Slots[30].holder, -1);
  EXPECT_EQ(thief->Zunft, 0);
}

// During a countdown of the fallow seats no house counts, and the question
// (which the taxes ask on every machine) posts nothing.
TEST_F(ZunftTest, AskingForAHouseDuringTheCountdownPostsNothing) {
  he_FreeAll();
  ASSERT_EQ(he_Init(), 0);
  GebaeudeInst* g = Building(24, nullptr);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(amt_HasZunfthaus(1));
  for (int i = 0; i < 3; ++i) Building(18, Master(46 + i, 1000 * (i + 1)));
  // The countdown's own handlers belong to the chronicle; its record in the
  // pool is what the question looks for.
  Handlungen[0].Typ = 128;
  if (Handlungen_LAST < 0) Handlungen_LAST = 0;
  ASSERT_NE(he_ff_Handlung(1, HE_KEY_TYP, 128), nullptr);
  EXPECT_FALSE(amt_HasZunfthaus(1));
  Drain();
  EXPECT_EQ(+amt_Slots[seat_of_type(31)].holder, -1) << "no contest ran";
  he_FreeAll();
}

TEST_F(ZunftTest, AZunftHouseStandsOnlyWhenBuilt) {
  EXPECT_FALSE(amt_HasZunfthaus(1));
  GebaeudeInst* g = Building(24, nullptr);
  ASSERT_NE(g, nullptr);
  g->Flags |= 1;
  EXPECT_FALSE(amt_HasZunfthaus(1)) << "under construction";
  g->Flags &= ~1u;
  EXPECT_TRUE(amt_HasZunfthaus(1));
  EXPECT_FALSE(amt_HasZunfthaus(4)) << "no house for that group";
}

}  // namespace

// ------------------------------------------------------------ using offices

namespace {

class UseAmtTest : public LawTest {};

// The holder of office 25 controls law 14 as his first law: with an empty
// treasury he lowers the salaries one step, through the law privilege.
TEST_F(UseAmtTest, AnOfficeHolderChangesHisLawThroughTheMethod) {
  for (int k : {0, 3, 17}) Seated(k);
  Seat(27, h);
  h->APLeft = 10;
  gs_Gesetze[14].value = 2;
  AmParams goal{}, place{};
  goal.kind = 16;
  goal.value = prva_GESETZ;
  ASSERT_NE(amt_ChoosePrivilege(0, h, 0, reinterpret_cast<uint8_t*>(&goal), reinterpret_cast<uint8_t*>(&place)), 0);
  EXPECT_EQ(goal.amount, 3) << "his own privilege";
  EXPECT_EQ(place.kind, 17);
  EXPECT_EQ(place.value, 14);
  EXPECT_EQ(place.amount, 3);
  EXPECT_EQ(am_ExecUseAmt(h, reinterpret_cast<uint8_t*>(&goal), reinterpret_cast<uint8_t*>(&place)), 39);
  Drain();
  EXPECT_EQ(gs_Gesetze[14].value, 3);
  EXPECT_EQ(am_GetRegisteredHandlers(39).plan, am_PlanUseAmt);
}

// The deposition planner never aims at the spouse and gives up while the
// person's own seat is under a motion.
TEST_F(UseAmtTest, TheDepositionPlannerSparesTheSpouseAndItsOwnSeat) {
  Seat(17, h);
  PlayerRecord* spouse = Seated(16);
  h->Spouse = spouse->PlayerID;
  memset(gm_Opinion, 0, sizeof gm_Opinion);
  gm_Opinion[spouse->Slot][h->Slot] = -127;  // he has no sympathy left for her
  AmParams goal{}, place{};
  goal.kind = 16;
  goal.value = prva_ABSETZUNG_BEANTRAGEN;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    ai_SeedRandom(seed);
    EXPECT_EQ(amt_ChoosePrivilege(0, h, 0, reinterpret_cast<uint8_t*>(&goal), reinterpret_cast<uint8_t*>(&place)), 0);
  }
  // With a rival beside her, a walk that meets her first stops there; one
  // that meets him first aims at him.
  PlayerRecord* rival = Seated(15);
  gm_Opinion[rival->Slot][h->Slot] = -127;
  int aimed = 0;
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    ai_SeedRandom(seed);
    place = AmParams{};
    if (!amt_ChoosePrivilege(0, h, 0, reinterpret_cast<uint8_t*>(&goal), reinterpret_cast<uint8_t*>(&place))) continue;
    EXPECT_EQ(place.value, rival->PlayerID);
    ++aimed;
  }
  EXPECT_GT(aimed, 0);
  EXPECT_LT(aimed, 16);
  amt_Slots[17].state = AMT_MOVED;
  amt_Slots[17].accuser = rival->PlayerID;
  EXPECT_EQ(amt_ChoosePrivilege(0, h, 0, reinterpret_cast<uint8_t*>(&goal), reinterpret_cast<uint8_t*>(&place)), 0);
}

// The holder of office 24 makes amends for his open crimes with half his
// action points, at most one a crime; the holder of office 26 works a
// miracle only with eight action points, in his round of four, one time in
// four.
int SeatOfType(int type) {
  for (int k = 0; k < AMT_COUNCIL; ++k)
    if (amt_Slots[k].type == type) return k;
  return -1;
}
int Plan(PlayerRecord* p, int privilege, AmParams* goal) {
  AmParams place{};
  *goal = AmParams{};
  goal->kind = 16;
  goal->value = privilege;
  return amt_ChoosePrivilege(0, p, 0, reinterpret_cast<uint8_t*>(goal), reinterpret_cast<uint8_t*>(&place));
}

TEST_F(UseAmtTest, AmendsAndMiraclesArePlannedByActionPointsAndRound) {
  const int k24 = SeatOfType(24);
  ASSERT_GE(k24, 0);
  Seat(k24, h);
  gs_ResetStraftaten();
  struct Row {
    int ap, crimes, planned, cost;
  } rows[] = {{1, 3, 0, 0}, {2, 3, 1, 1}, {5, 3, 1, 2}, {10, 3, 1, 3}, {6, 0, 0, 0}};
  for (const Row& r : rows) {
    gs_ResetStraftaten();
    for (int i = 0; i < r.crimes; ++i) {
      Straftat& c = gs_Straftaten[i];
      c.st_id = 100 + i;
      c.offender = h->PlayerID;
      c.victim = -1;
      c.state = 1;
    }
    h->APLeft = r.ap;
    AmParams goal;
    EXPECT_EQ(Plan(h, prva_UNIQUE_ABBITTE_LEISTEN, &goal) != 0, r.planned != 0) << r.ap << " " << r.crimes;
    if (r.planned) {
      EXPECT_EQ(goal.cost, r.cost) << r.ap << " " << r.crimes;
    }
  }
  gs_ResetStraftaten();

  PlayerRecord* saint = Person();
  const int k26 = SeatOfType(26);
  ASSERT_GE(k26, 0);
  Seat(k26, saint);
  struct Miracle {
    int ap;
    bool his_round;
    bool some;
  } miracles[] = {{7, true, false}, {8, false, false}, {8, true, true}};
  for (const Miracle& m : miracles) {
    saint->APLeft = m.ap;
    gm_Now.round = static_cast<uint16_t>(m.his_round ? saint->PlayerID % 4 + 4 : saint->PlayerID % 4 + 5);
    int planned = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      ai_SeedRandom(seed);
      AmParams goal;
      planned += Plan(saint, prva_UNIQUE_WUNDER_WIRKEN, &goal) != 0;
    }
    if (m.some) {
      EXPECT_GT(planned, 2);
      EXPECT_LT(planned, 25) << "about one time in four";
    } else {
      EXPECT_EQ(planned, 0) << m.ap;
    }
  }
}

// The holder of office 22 expels a worker of his rival's workshop; with no
// worker there, nobody.
TEST_F(UseAmtTest, TheExpulsionAimsAtAWorkerOfTheRivalsWorkshop) {
  const int k22 = SeatOfType(22);
  ASSERT_GE(k22, 0);
  Seat(k22, h);
  PlayerRecord* rival = Person();
  GebaeudeInst* shop = gm_CreateGebaeude(23, rival->Slot);
  ASSERT_NE(shop, nullptr);
  gm_SetGebaeudeOwner(shop, rival->Slot, rival->Slot);
  g_CurRival = rival;
  AmParams goal, place{};
  goal = AmParams{};
  goal.kind = 16;
  goal.value = prva_UNIQUE_ARBEITER_AUSWEISEN;
  EXPECT_EQ(amt_ChoosePrivilege(0, h, 0, reinterpret_cast<uint8_t*>(&goal), reinterpret_cast<uint8_t*>(&place)), 0)
      << "no worker";
  PlayerRecord* worker = Make(0);
  worker->Arbeitsplatz = gm_GebHandle(shop);
  goal = AmParams{};
  goal.kind = 16;
  goal.value = prva_UNIQUE_ARBEITER_AUSWEISEN;
  ASSERT_NE(amt_ChoosePrivilege(0, h, 0, reinterpret_cast<uint8_t*>(&goal), reinterpret_cast<uint8_t*>(&place)), 0);
  EXPECT_EQ(place.kind, 7);
  EXPECT_EQ(place.value, worker->PlayerID);
  EXPECT_EQ(place.amount, +shop->GebID);
  g_CurRival = nullptr;
}

// "UsePrivs": a single man courts, in his round of four, one of the women
// who like him; a married man or another round courts nobody.
TEST_F(UseAmtTest, ASingleManCourtsAWomanWhoLikesHimInHisRound) {
  PlayerRecord* man = Person();
  man->Sex = 0;
  man->Spouse = -1;
  man->Stand = 3;
  std::set<int32_t> women;
  for (int i = 0; i < 5; ++i) {
    PlayerRecord* w = Person();
    w->Sex = 1;
    w->Spouse = -1;
    w->Stand = 3;
    Likes(w, man, 70);
    women.insert(w->PlayerID);
  }
  struct Row {
    bool his_round, married, courts;
  } rows[] = {{true, false, true}, {false, false, false}, {true, true, false}};
  for (const Row& r : rows) {
    man->Spouse = r.married ? *women.begin() : -1;
    gm_Now.round = static_cast<uint16_t>(man->PlayerID % 4 + (r.his_round ? 4 : 5));
    int courted = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      ai_SeedRandom(seed);
      AmParams goal{}, place{};
      const int got = am_PlanUsePrivs(0, man, nullptr, reinterpret_cast<uint8_t*>(&goal),
                                      reinterpret_cast<uint8_t*>(&place));
      if (!got) continue;
      EXPECT_EQ(got, 45);
      if (goal.value != prva_WERBUNG) continue;
      ++courted;
      EXPECT_EQ(place.kind, 7);
      EXPECT_EQ(women.count(place.value), 1u) << place.value;
    }
    if (r.courts) EXPECT_GT(courted, 0);
    else EXPECT_EQ(courted, 0) << r.his_round << r.married;
  }
  EXPECT_EQ(am_GetRegisteredHandlers(45).plan, am_PlanUsePrivs);
}

}  // namespace

namespace {

// The daily office event of the action pool, run by hand on one machine: at
// 17:00 it takes the highest open office, posts one or two candidates for
// it, and once they exist they apply; with nothing open it sleeps a day.
int32_t Word(const Handlung& h, int off) { return he_GetI32(h.Data, off); }

TEST_F(CouncilTest, TheDailyOfficeEventFindsCandidatesForTheHighestOpenOffice) {
  Handlung h;
  memset(&h, 0, sizeof h);
  h.Typ = 134;
  h.Id = 4242;
  h.OwnerSlot = 0xFFFF;
  h.OwnerId = -1;
  h.PendingRequest = -1;
  struct Start {
    uint16_t hour;
    int32_t round_of_next;
  } starts[] = {{10, 2}, {16, 2}, {17, 3}, {22, 3}};
  for (const Start& s : starts) {
    gm_Now = {2, s.hour, 30, 0};
    he_AllocAmtTagesevent(&h);
    const GameTime next = h.Next;
    EXPECT_EQ(int32_t{next.round}, s.round_of_next) << s.hour;
    EXPECT_EQ(int{next.hour}, 17) << s.hour;
    EXPECT_EQ(int32_t{next.minute}, 0) << s.hour;
    EXPECT_EQ(Word(h, 0), 0);
    EXPECT_EQ(Word(h, 4), 27);
    EXPECT_EQ(Word(h, 8), -1);
    EXPECT_EQ(Word(h, 12), -1);
  }
  Drain();

  // Every office open: the highest up to 27 is filled first.
  gm_Now = {2, 17, 0, 0};
  h.State = 0;
  he_RunAmtTagesevent(&h);
  EXPECT_EQ(Word(h, 0), 27);
  const int first = Word(h, 8), second = Word(h, 12);
  ASSERT_GE(first, 0) << err_LastMessage();
  Drain();
  ASSERT_EQ(cm_GetRequestState(first), CM_DONE) << err_LastMessage();
  PlayerRecord* c = gm_GetPlayerById(cm_GetRequestResult(first));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Kind, 19) << "a fresh candidate until he is set up";
  h.State = 1;
  he_RunAmtTagesevent(&h);
  Drain();
  EXPECT_EQ(Word(h, 8), -1);
  EXPECT_EQ(Word(h, 12), -1);
  EXPECT_EQ(c->Kind, 3) << "set up as a computer person";
  EXPECT_EQ(c->Amt3, 27) << "he applied for the office";
  if (second >= 0) {
    PlayerRecord* d = gm_GetPlayerById(cm_GetRequestResult(second));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Amt3, 27);
  }
  const GameTime soon = h.Next;
  EXPECT_EQ(int{soon.hour}, 17);
  EXPECT_EQ(int32_t{soon.minute}, 5) << "the next open office five minutes on";

  // Nothing open: the event sleeps until the next day's 17:00.
  for (OfficeSlot& s : amt_Slots) s.state = AMT_HELD;
  h.State = 0;
  gm_Now = {2, 17, 5, 0};
  h.Next = gm_Now;
  he_RunAmtTagesevent(&h);
  const GameTime later = h.Next;
  EXPECT_EQ(int32_t{later.round}, 3);
  EXPECT_EQ(int{later.hour}, 17);
  EXPECT_EQ(int32_t{later.minute}, 0);
  EXPECT_EQ(Word(h, 0), 0);
  Drain();
}

}  // namespace
