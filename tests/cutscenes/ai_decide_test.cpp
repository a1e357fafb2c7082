// Computer decisions of trials and events: the plea at the weight bounds,
// the punishment classes, the torture's damage per round, the fees, a
// party's standings and a bad party record, an invitation from a rival,
// a priest's sermon target.
#include "cut_play_fixture.h"

#include "ai.h"
#include "ai_decide.h"
#include "ai_sermon.h"
#include "amt.h"
#include "gm_relations.h"
#include "lc_stadt.h"
#include "ob_stammbaum.h"

namespace {

class AiTrial : public CutPlayTest {
 protected:
  TrialState State(float weight) {
    TrialState t{};
    t.weight = weight;
    t.vitality = 1000;
    t.ten = 10;
    for (int i = 0; i < 6; ++i) t.people[i] = -1;
    t.people[TRIAL_PLAINTIFF] = Person(3);
    t.people[TRIAL_ACCUSED] = Person(3);
    t.people[TRIAL_JUDGE] = Person(12);
    return t;
  }
};
using AiEvent = AiTrial;

TEST_F(AiTrial, ThePleaAtTheWeightBoundsAndTheClassesOfAWeight) {
  EXPECT_EQ(ai_TrialVerdict(nullptr), 0);
  TrialState light = State(3.0f), heavy = State(18.0f);
  EXPECT_EQ(ai_TrialVerdict(&light), 0);
  EXPECT_EQ(ai_TrialVerdict(&heavy), 1);
  struct {
    float weight;
    int cls;
  } classes[] = {{0.0f, 0}, {4.4f, 0}, {4.5f, 1}, {6.4f, 1}, {7.0f, 2}, {9.5f, 3}, {12.0f, 4},
                 {14.0f, 5}, {15.0f, 6}, {17.4f, 6}, {17.6f, 7}, {40.0f, 7}};
  for (const auto& c : classes) EXPECT_EQ(ai_PunishmentClass(c.weight), c.cls) << c.weight;
  // Severity: a quarter of the weight, within 2..6.
  struct {
    float weight;
    int severity;
  } sev[] = {{1.0f, 2}, {8.0f, 2}, {12.9f, 3}, {20.0f, 5}, {24.0f, 6}, {90.0f, 6}};
  for (const auto& s : sev) {
    TrialState t = State(s.weight);
    EXPECT_EQ(ai_TrialSeverity(&t), s.severity) << s.weight;
  }
}

TEST_F(AiTrial, AMercifulHandKeepsEachRoundWithinBaseAndHalfTheSpread) {
  for (int instrument = 0; instrument < 7; ++instrument) {
    TrialState t = State(8.0f);  // severity 2
    PlayerRecord* accused = P(t.people[TRIAL_ACCUSED]);
    accused->VitMod = 100000;    // never breaks, never confesses early
    t.instrument = instrument;
    t.severity = ai_TrialSeverity(&t);
    t.hand = 1;
    const TortureRow* row = ai_GetTortureEntry(instrument);
    ASSERT_NE(row, nullptr);
    for (int seed = 1; seed < 40; ++seed) {
      cut_randseed(seed);
      EXPECT_EQ(ai_TrialTortureResult(&t), 0);
      const float d = -t.vitality_change;
      EXPECT_GE(d, 2 * row->base) << instrument;
      EXPECT_LE(d, 2 * (row->base + row->spread / 2)) << instrument;
    }
  }
  EXPECT_EQ(ai_GetTortureEntry(7), nullptr);
  EXPECT_EQ(ai_GetTortureEntry(-1), nullptr);
  // Every machine draws the same: the same seed, the same damage.
  TrialState a = State(20.0f), b = a;
  a.severity = b.severity = 5;
  cut_randseed(99);
  ai_TrialTortureResult(&a);
  cut_randseed(99);
  ai_TrialTortureResult(&b);
  const float da = a.vitality_change, db = b.vitality_change;
  const int ca = a.confessed, cb = b.confessed;
  EXPECT_EQ(da, db);
  EXPECT_EQ(ca, cb);
}

TEST_F(AiTrial, ConfessionOrAGuiltyPleaConvictsAndFeesFollowTheWealth) {
  TrialState t = State(5.0f);
  PlayerRecord* judge = P(t.people[TRIAL_JUDGE]);
  t.confessed = 1;
  EXPECT_EQ(ai_TrialJudgeDecides(judge, &t), 0);
  t.confessed = 0;
  t.guilty_plea = 1;
  EXPECT_EQ(ai_TrialJudgeDecides(judge, &t), 0);
  // Two persons without wealth count as 10000: 10000 / 5 x 0.1 x 32.
  const PlayerRecord* a = P(t.people[TRIAL_PLAINTIFF]);
  const PlayerRecord* b = P(t.people[TRIAL_ACCUSED]);
  ASSERT_EQ(gm_GetPlayerWealth(a->Slot) + gm_GetPlayerWealth(b->Slot), 0);
  EXPECT_EQ(ai_CalcFineAmount(a, b), 6400);
  EXPECT_EQ(ai_CalcSmallFineAmount(a, b), 3200);
  // The punishment stays within 0..9 and never above class + 2.
  for (float w : {0.0f, 9.5f, 17.6f, 40.0f}) {
    TrialState s = State(w);
    const int p = ai_TrialChoosePunishment(P(s.people[TRIAL_JUDGE]), &s);
    EXPECT_GE(p, ai_PunishmentClass(w)) << w;
    EXPECT_LE(p, std::min(9, ai_PunishmentClass(w) + 2)) << w;
  }
}

TEST_F(AiEvent, FourGuestsOfTheHostsLevelStandAtTwoAndFiveAreRefused) {
  PartyRecord party{};
  party.host = P(Person(3));
  for (int i = 0; i < 4; ++i) party.guests[i].person = P(Person(3));
  party.count = 4;
  EXPECT_EQ(ai_RankPartyGuests(&party, 0), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(party.guests[i].standing, 2) << i;
  PartyRecord five = party;
  five.count = 5;
  for (auto& g : five.guests) g.standing = 77;
  five.cost = -9;
  EXPECT_EQ(ai_RankPartyGuests(&five, 1), -5);
  for (const auto& g : five.guests) EXPECT_EQ(g.standing, 77);
  EXPECT_EQ(five.cost, -9);
  // The other bad records, in their order.
  PartyRecord bad = party;
  EXPECT_EQ(ai_RankPartyGuests(nullptr, 0), -1);
  bad.host = nullptr;
  EXPECT_EQ(ai_RankPartyGuests(&bad, 0), -2);
  bad = party;
  bad.x = 6;
  EXPECT_EQ(ai_RankPartyGuests(&bad, 0), -3);
  bad = party;
  bad.y = 6;
  EXPECT_EQ(ai_RankPartyGuests(&bad, 0), -4);
  bad = party;
  bad.count = 0;
  EXPECT_EQ(ai_RankPartyGuests(&bad, 0), -5);
  bad = party;
  bad.guests[2].person = nullptr;
  EXPECT_EQ(ai_RankPartyGuests(&bad, 0), -6);
}

// The three places of study cost the budget (a fortieth of the wealth) in
// the ratio of their distances from the town played, the farthest all of
// it; without distances nothing costs anything.
TEST_F(AiEvent, TheStudyOffersCostByTheirDistance) {
  StadtRecord saved[4];
  memcpy(saved, init_StadtRecords, sizeof saved);
  PlayerRecord* p = P(Person(3));
  p->Wealth = 100000;  // budget 2500
  struct Case {
    int32_t x[4], y[4];
    int32_t cost[3];
  } cases[] = {
      {{0, 30, 60, 0}, {0, 40, 80, 0}, {1250, 2500, 0}},     // distances 50, 100, 0
      {{10, 10, 10, 10}, {5, 5, 5, 5}, {0, 0, 0}},           // all in one place
      {{0, 0, 0, 200}, {0, 0, 400, 0}, {0, 2500, 1250}},     // 0, 400, 200
  };
  const int kB[3][3] = {{0, 3, 1}, {1, 2, 0}, {0, 4, 1}};
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) {
      init_StadtRecords[i].KartenPosition[0] = c.x[i];
      init_StadtRecords[i].KartenPosition[1] = c.y[i];
    }
    ob_StudyOffer offers[3];
    ai_CalcStudyChoice(p, offers);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(offers[k].cost, c.cost[k]) << "offer " << k << " of " << c.cost[0] << "/" << c.cost[1];
      EXPECT_EQ(offers[k].talent_a, 4 - k);
      EXPECT_TRUE(offers[k].talent_b == kB[k][0] || offers[k].talent_b == kB[k][1] || offers[k].talent_b == kB[k][2])
          << offers[k].talent_b;
    }
  }
  memcpy(init_StadtRecords, saved, sizeof saved);
}

TEST_F(AiEvent, ARivalDeclinesAndCharmFollowsTheOffices) {
  PlayerRecord* host = P(Person(3));
  PlayerRecord* invitee = P(Person(3));
  invitee->Target = host->PlayerID;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ai_AcceptInvitation(host, invitee), 0);
  // Equal offices: value x 10 x 3 x 1/3.
  EXPECT_EQ(ai_CalcCharmValue(host, invitee, 7), 70);
}

// A computer priest's sermon: against the fellow office holder he likes
// least, or about nothing in particular (target -1, themes 255); a priest
// without a main desire or with 1 action point chooses nothing. A desire
// other than money or profession gives up on a third of the draws.
class AiEventSermon : public AiEvent {
 protected:
  enum { SERMON = 437, TOPIC1 = 0, TOPIC2 = 1, TARGET = 2, READY = 6 };
  PlayerRecord* priest = nullptr;
  ObjektInst* sermon = nullptr;
  void SetUp() override {
    AiEvent::SetUp();
    priest = P(Person(5));
    priest->APLeft = 6;
    sermon = gm_CreateObjekt(priest->PlayerID, SERMON, 1);
    ASSERT_NE(sermon, nullptr);
    amt_InitAemter();
  }
  void Clear() {
    sermon->Werte[TOPIC1] = sermon->Werte[TOPIC2] = 77;
    sermon->Werte[READY] = 0;
    gm_SetI32(sermon->Werte, TARGET, 12345);
  }
  int Choose(int seed) {
    Clear();
    ai_SeedRandom(static_cast<uint32_t>(seed));
    const int r = ai_ChooseSermonTarget(priest, sermon);
    Step();
    return r;
  }
  bool Untouched() const { return sermon->Werte[READY] == 0 && gm_GetI32(sermon->Werte, TARGET) == 12345; }
  bool Nobody() const {
    return sermon->Werte[READY] == 1 && gm_GetI32(sermon->Werte, TARGET) == -1 && sermon->Werte[TOPIC1] == 255 &&
           sermon->Werte[TOPIC2] == 255;
  }
  void Seat(int k, PlayerRecord* p) {
    amt_Slots[k].holder = p->PlayerID;
    amt_Slots[k].state = AMT_HELD;
    p->Amt = p->Amt2 = static_cast<uint8_t>(amt_Slots[k].type);
  }
};

TEST_F(AiEventSermon, NoDesireTooFewPointsOrNothingToPreachAbout) {
  EXPECT_EQ(ai_ChooseSermonTarget(nullptr, sermon), 0);
  EXPECT_EQ(ai_ChooseSermonTarget(priest, nullptr), 0);
  ai_MainDesire(priest) = AI_NO_DESIRE;
  EXPECT_EQ(Choose(1), 0);
  EXPECT_TRUE(Untouched());
  ai_MainDesire(priest) = AI_GELD;
  priest->APLeft = 1;
  EXPECT_EQ(Choose(1), 0);
  EXPECT_TRUE(Untouched());
  priest->APLeft = 2;
  // Money and profession always preach about nothing in particular.
  for (int desire : {AI_GELD, AI_BERUF}) {
    ai_MainDesire(priest) = static_cast<uint8_t>(desire);
    for (int seed = 1; seed <= 12; ++seed) {
      EXPECT_EQ(Choose(seed), 1) << desire << " seed " << seed;
      EXPECT_TRUE(Nobody()) << desire << " seed " << seed;
    }
  }
  // Another desire without a target gives up when its first draw is 0.
  ai_MainDesire(priest) = AI_VERGNUEGEN;
  int given_up = 0, preached = 0;
  for (int seed = 1; seed <= 60; ++seed) {
    if (Choose(seed)) {
      ++preached;
      EXPECT_TRUE(Nobody()) << seed;
    } else {
      ++given_up;
      EXPECT_TRUE(Untouched()) << seed;
    }
  }
  EXPECT_GT(given_up, 5);
  EXPECT_GT(preached, 20);
}

TEST_F(AiEventSermon, APriestInOfficePreachesAgainstTheHolderHeLikesLittle) {
  ai_MainDesire(priest) = AI_AMT;
  int k = -1, other = -1;
  for (int a = 0; a < AMT_COUNCIL && other < 0; ++a)
    for (int b = a + 1; b < AMT_COUNCIL && other < 0; ++b)
      if (amt_Slots[a].type && amt_GetOfficeGroup(amt_Slots[a].type) == amt_GetOfficeGroup(amt_Slots[b].type))
        k = a, other = b;
  ASSERT_GE(other, 0) << "two seats of one group";
  PlayerRecord* rival = P(Person(5));
  Seat(k, priest);
  Seat(other, rival);
  gm_Opinion[priest->Slot][rival->Slot] = 0;  // below 40, the least limit
  for (int seed = 1; seed <= 10; ++seed) {
    EXPECT_EQ(Choose(seed), 1) << seed;
    EXPECT_EQ(gm_GetI32(sermon->Werte, TARGET), rival->PlayerID) << seed;
    EXPECT_EQ(sermon->Werte[READY], 1);
    EXPECT_LT(sermon->Werte[TOPIC1], 8);
    EXPECT_LT(sermon->Werte[TOPIC2], 8);
  }
  // Liked above any limit (40..69): no target, and the office seeker
  // preaches about nothing or gives up.
  gm_Opinion[priest->Slot][rival->Slot] = 100;
  for (int seed = 1; seed <= 10; ++seed) {
    const int r = Choose(seed);
    EXPECT_TRUE(r ? Nobody() : Untouched()) << seed;
  }
}

}  // namespace
