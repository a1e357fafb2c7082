// The council session played alone on this machine: what the tallies
// decide, a session without business, a motion and an election decided by
// the chamber's members in decision rounds and posted as office commands,
// and the entry's participant list given back unchanged.
#include "cut_play_fixture.h"

#include <algorithm>
#include <set>

#include "amt.h"
#include "amt_session.h"
#include "cut_sitzung.h"
#include "gm_relations.h"
#include "gs.h"

namespace {

int s_no_display = -1;

class CutSitzung : public CutPlayTest {
 protected:
  void SetUp() override {
    CutPlayTest::SetUp();
    amt_InitAemter();
    for (OfficeSlot& s : amt_Slots) s.state = AMT_OPEN;
    gs_ResetGesetze();
  }
  void TearDown() override {
    gs_ResetGesetze();
    CutPlayTest::TearDown();
  }
  PlayerRecord* Computer() {
    PlayerRecord* p = P(Person(3));
    p->Sex = 0;
    p->Faith = 0;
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
  static int32_t Holder(int k) { return amt_Slots[k].holder; }
  static int State(int k) { return amt_Slots[k].state; }
  // The session entry the round end posts: the humans, flags 0x61.
  CutsceneEntry Session() {
    CutsceneEntry e = Entry(CUT_SITZUNG, {me}, CUT_F_ROUND_END | CUT_F_CINEMASCOPE | CUT_F_QUIET);
    e.master = me;
    e.seed = 777;
    return e;
  }
};

TEST_F(CutSitzung, TheTalliesDecideAsTheChamberVoted) {
  // A motion passes only with fewer no than yes votes.
  struct {
    int yes, no, deposed;
  } motions[] = {{2, 2, 0}, {3, 2, 1}, {0, 0, 0}, {1, 0, 1}, {1, 4, 0}};
  for (const auto& m : motions) EXPECT_EQ(cut_SessionDeposes(m.yes, m.no), m.deposed) << m.yes << ":" << m.no;
  // Two candidates at 2 and one at 1: only the two tied are drawn from,
  // and over many seeds both of them win.
  const int counts[3] = {2, 2, 1};
  std::set<int> winners;
  for (int seed = 0; seed < 64; ++seed) {
    cut_randseed(seed);
    int tie = 0;
    winners.insert(cut_SessionWinner(counts, 3, &tie));
    EXPECT_EQ(tie, 1);
  }
  EXPECT_EQ(winners, (std::set<int>{0, 1}));
  // A clear leader wins without a draw.
  const int clear[3] = {1, 3, 0};
  cut_randseed(5);
  int tie = 1;
  EXPECT_EQ(cut_SessionWinner(clear, 3, &tie), 1);
  EXPECT_EQ(tie, 0);
  EXPECT_EQ(cut_getrandseed(), 5);
  EXPECT_EQ(cut_SessionWinner(clear, 0, &tie), -1);
}

TEST_F(CutSitzung, ASessionWithoutBusinessHoldsNoVoteAndGivesTheListBack) {
  // Group 4 (seats 12..17) fully held by computers, nothing moved.
  for (int k = 12; k <= 17; ++k) Seat(k, Computer());
  CutsceneEntry e = Session();
  const CutsceneEntry before = e;
  EXPECT_EQ(cut_ExecCutscene(&e), 1);
  EXPECT_EQ(cut_ChoiceRoundCount, 0);
  EXPECT_EQ(cut_SceneDepth, 0);
  EXPECT_EQ(memcmp(e.participants, before.participants, sizeof e.participants), 0);
  EXPECT_EQ(e.count, before.count);
  // The validation ran afterwards: every council seat is held or open.
  for (int k = 0; k < AMT_COUNCIL; ++k)
    EXPECT_TRUE(amt_Slots[k].state == AMT_HELD || amt_Slots[k].state == AMT_OPEN) << k;
}

TEST_F(CutSitzung, AMotionAgainstAHumanHolderIsVotedOnByTheChamber) {
  // The player holds seat 17; four computers sit beside him, all of whom
  // like the accuser far better than the player.
  Seat(17, &gm_Players[me_slot]);
  PlayerRecord* accuser = Computer();
  Seat(16, accuser);
  PlayerRecord* others[3];
  for (int i = 0; i < 3; ++i) {
    others[i] = Computer();
    Seat(13 + i, others[i]);
  }
  for (PlayerRecord* v : others) {
    gm_Opinion[accuser->Slot][v->Slot] = 90;
    gm_Opinion[me_slot][v->Slot] = -90;
  }
  amt_Slots[17].state = AMT_MOVED;
  amt_Slots[17].accuser = accuser->PlayerID;
  ASSERT_EQ(amt_HasSessionBusiness(4), 1);
  int liked[3];
  for (int i = 0; i < 3; ++i) liked[i] = gm_Opinion[others[i]->Slot][me_slot];
  CutsceneEntry e = Session();
  const CutsceneEntry before = e;
  EXPECT_EQ(cut_ExecCutscene(&e), 1);
  EXPECT_EQ(cut_ChoiceRoundCount, 1);
  // Three members for the accuser, the accuser himself, the holder
  // against: the player lost the seat, which the validation left open.
  EXPECT_EQ(Holder(17), -1);
  EXPECT_EQ(State(17), AMT_OPEN);
  EXPECT_EQ(Holder(16), accuser->PlayerID);
  // The members who voted yes like the deposed holder 40 less.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(gm_Opinion[others[i]->Slot][me_slot], std::max(liked[i] - 40, int(GM_OPINION_MIN))) << i;
  EXPECT_EQ(memcmp(e.participants, before.participants, sizeof e.participants), 0);
  EXPECT_EQ(e.count, before.count);
}

TEST_F(CutSitzung, AnElectionWithTheHumanAmongTheCandidatesFillsTheSeat) {
  // Seat 17 open; the player and a computer apply; the two members who may
  // act on its office like the computer better.
  PlayerRecord* rival = Computer();
  rival->Stand = 4;
  gm_Players[me_slot].Stand = 4;
  const int type = amt_Slots[17].type;
  std::vector<PlayerRecord*> members;
  for (int k = 12; k <= 16; ++k) {
    PlayerRecord* m = Computer();
    Seat(k, m);
    if (amt_MayActOn(m, type)) members.push_back(m);
  }
  ASSERT_FALSE(members.empty());
  for (PlayerRecord* m : members) {
    gm_Opinion[rival->Slot][m->Slot] = 80;
    gm_Opinion[me_slot][m->Slot] = -80;
  }
  amt_Slots[17].state = AMT_OPEN;
  amt_Slots[17].applicants = 2;
  gm_Players[me_slot].Amt3 = static_cast<uint8_t>(type);
  rival->Amt3 = static_cast<uint8_t>(type);
  ASSERT_EQ(amt_HasSessionBusiness(4), 1);
  // The round end asks for the session because a human applied.
  ASSERT_EQ(amt_CheckSessionAgenda(), 1);
  CutsceneEntry e = Session();
  EXPECT_EQ(cut_ExecCutscene(&e), 1);
  EXPECT_EQ(cut_ChoiceRoundCount, 1);
  EXPECT_EQ(Holder(17), rival->PlayerID);
  EXPECT_EQ(State(17), AMT_HELD);
  EXPECT_EQ(rival->Amt, type);
  // The applications are over once the validation's patches ran: the next
  // round end posts no session.
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(gm_Players[me_slot].Amt3, 0);
  EXPECT_EQ(amt_CheckSessionAgenda(), 0);
}

// The same session computed without display, as a machine that does not
// show it computes it, from the same state and seed: the same seats and
// opinions come out of it.
TEST_F(CutSitzung, TheSessionHiddenDecidesAsTheSessionShown) {
  Seat(17, &gm_Players[me_slot]);
  PlayerRecord* accuser = Computer();
  Seat(16, accuser);
  PlayerRecord* others[3];
  for (int i = 0; i < 3; ++i) {
    others[i] = Computer();
    Seat(13 + i, others[i]);
    // Split the chamber: one member each way, one between.
    gm_Opinion[accuser->Slot][others[i]->Slot] = static_cast<int8_t>(60 - 60 * i);
    gm_Opinion[me_slot][others[i]->Slot] = static_cast<int8_t>(-60 + 60 * i);
  }
  amt_Slots[17].state = AMT_MOVED;
  amt_Slots[17].accuser = accuser->PlayerID;
  PlayerRecord* applicants[2] = {Computer(), Computer()};
  amt_Slots[12].state = AMT_OPEN;
  amt_Slots[12].applicants = 2;
  for (PlayerRecord* a : applicants) a->Amt3 = amt_Slots[12].type;
  static int8_t opinions[GM_PLAYERS][GM_PLAYERS];
  static PlayerRecord people[GM_PLAYERS];
  OfficeSlot seats[AMT_SEATS];
  memcpy(opinions, gm_Opinion, sizeof opinions);
  memcpy(people, gm_Players, sizeof people);
  memcpy(seats, amt_Slots, sizeof seats);
  struct Result {
    OfficeSlot seats[6];
    int8_t towards_holder[4];
    int rounds;
    std::vector<std::string> commands;
  } shown{}, hidden{};
  for (Result* r : {&shown, &hidden}) {
    memcpy(gm_Opinion, opinions, sizeof opinions);
    memcpy(gm_Players, people, sizeof people);
    memcpy(amt_Slots, seats, sizeof seats);
    // The entry names a computer only: with flag 0x02 this machine then
    // computes it hidden.
    CutsceneEntry e = Entry(CUT_SITZUNG, {accuser->PlayerID}, r == &hidden ? CUT_F_NO_DISPLAY : 0);
    e.master = me;
    e.seed = 31337;
    int no_display = -1;
    cut_TypeTable[CUT_SITZUNG].main = [](CutsceneEntry* q) {
      s_no_display = cut_NoDisplay;
      return cut_MainSitzung(q);
    };
    // The computers' votes come from this machine's own sequence, started
    // alike for both runs.
    LocalRandomSeed(2024);
    CommandLog log;
    log.Start();
    EXPECT_EQ(cut_ExecCutscene(&e), 1);
    no_display = s_no_display;
    EXPECT_EQ(no_display, r == &hidden ? 1 : 0);
    for (int i = 0; i < 4; ++i) Step();
    log.Stop();
    r->commands = log.list;
    memcpy(r->seats, &amt_Slots[12], sizeof r->seats);
    PlayerRecord* voters[4] = {accuser, others[0], others[1], others[2]};
    for (int i = 0; i < 4; ++i) r->towards_holder[i] = gm_Opinion[voters[i]->Slot][me_slot];
    r->rounds = cut_ChoiceRoundCount;
  }
  EXPECT_EQ(shown.rounds, 2);
  EXPECT_EQ(hidden.rounds, shown.rounds);
  EXPECT_EQ(memcmp(hidden.seats, shown.seats, sizeof shown.seats), 0);
  EXPECT_EQ(memcmp(hidden.towards_holder, shown.towards_holder, sizeof shown.towards_holder), 0);
  // The same commands went out, in the same order.
  EXPECT_FALSE(shown.commands.empty());
  ASSERT_EQ(hidden.commands.size(), shown.commands.size());
  for (size_t i = 0; i < shown.commands.size(); ++i)
    EXPECT_EQ(hidden.commands[i], shown.commands[i])
        << "command " << i << " of id " << +static_cast<uint8_t>(shown.commands[i][0]);
  // The election was held: one of the two applicants sits on seat 12.
  const int32_t elected = shown.seats[0].holder;
  EXPECT_TRUE(elected == applicants[0]->PlayerID || elected == applicants[1]->PlayerID) << elected;
}

TEST_F(CutSitzung, AComputerVoteLeavesTheLockstepSequenceAlone) {
  PlayerRecord* voter = Computer();
  Seat(12, voter);
  PlayerRecord* a = Computer();
  PlayerRecord* b = Computer();
  a->Amt3 = b->Amt3 = static_cast<uint8_t>(amt_Slots[17].type);
  CutInfo info{};
  info.participant = voter->PlayerID;
  cut_SetSessionDecision(&info, SessionDecision{-1, -1, 0});
  SessionVote v{CUT_SESSION_ELECT, 17, amt_Slots[17].type, {a->PlayerID, b->PlayerID, -1, -1}};
  RandomSeed(4321);
  ASSERT_EQ(cut_AiSitzung(&info, &v), 1);
  EXPECT_EQ(RandomGetSeed(), 4321u);
  // A place that does not vote decides nothing.
  cut_SetSessionDecision(&info, SessionDecision{5, 5, 1});
  ASSERT_EQ(cut_AiSitzung(&info, &v), 1);
  EXPECT_EQ(cut_GetSessionDecision(&info).vote, -1);
}

}  // namespace
