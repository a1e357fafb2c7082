// Infections lower the vitality through field patches; a vitality used up
// marks the person dead and requests its death.
#include "cm_fixture.h"
#include "gm_later.h"
#include "sim.h"
#include "tb.h"

namespace {

// Loss of vitality per level and number of levels of the illnesses 1..9.
constexpr int kLoss[10] = {0, 40, 15, 20, 10, 0, 8, 5, 3, 12};
constexpr int kLevels[10] = {1, 16, 16, 16, 4, 8, 8, 8, 4, 16};

class VitalityTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    saved28 = cm_ExecTable[28];
    g_seen = {};
    slot = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(slot, GM_NO_SLOT);
    p = &gm_Players[slot];
    // Past the crossover age the curve stands at its current maximum.
    p->VitInit = 300;
    p->VitMax = 900;
    p->VitCrossAge = 12;
    p->VitMod = 0;
    p->Krankheiten = 0;
  }
  void TearDown() override {
    cm_ExecTable[28] = saved28;
    CommandTest::TearDown();
  }
  // The first seed from which the draws give a severity other than 0, with
  // the illness and severity those draws pick.
  static uint32_t SeedFor(const int* list, int n, bool half, int* illness, int* severity) {
    for (uint32_t seed = 1;; ++seed) {
      RandomSeed(seed);
      int k = n == 1 ? list[0] : list[RandomInt(n)];
      int e = RandomInt(half ? kLevels[k] / 2 : kLevels[k]);
      if (e) {
        *illness = k;
        *severity = e;
        return seed;
      }
    }
  }
  cm_ExecFn saved28 = nullptr;
  uint16_t slot = 0;
  PlayerRecord* p = nullptr;
};

}  // namespace

TEST_F(VitalityTest, ThePlagueCostsFortyPerLevel) {
  const int plague[1] = {1};
  int k = 0, e = 0;
  // The plague draws from the driving machine's generator.
  sim_SeedDriverRandom(SeedFor(plague, 1, false, &k, &e));
  EXPECT_FLOAT_EQ(gm_InfectPest(p), 900.0f - 40 * e);
  Step();
  EXPECT_EQ(gm_GetKrankheitLevel(p->Krankheiten, 1), e);
  EXPECT_EQ(p->VitMod, -40 * e);
  EXPECT_FLOAT_EQ(sim_GetVitality(p), 900.0f - 40 * e);
  EXPECT_EQ(+p->Alive, 100);
  // A second plague finds the first: nothing changes.
  EXPECT_FLOAT_EQ(gm_InfectPest(p), 0.0f);
  Step();
  EXPECT_EQ(p->VitMod, -40 * e);
  EXPECT_EQ(gm_GetKrankheitLevel(p->Krankheiten, 1), e);
}

TEST_F(VitalityTest, EachInfectionCostsItsLossPerLevel) {
  static const int kAll[8] = {2, 3, 4, 5, 6, 7, 8, 9}, kA[4] = {2, 3, 4, 5}, kB[4] = {5, 6, 7, 8};
  struct Case {
    const char* what;
    const int* list;
    int n;
    bool half;
    int which;  // 0 random, 1 A, 2 B
  } cases[] = {
      {"any illness", kAll, 8, false, 0},
      {"illness of the first event", kA, 4, true, 1},
      {"illness of the second event", kB, 4, true, 2},
  };
  for (const Case& c : cases) {
    p->Krankheiten = 0;
    p->VitMod = 0;
    int k = 0, e = 0;
    RandomSeed(SeedFor(c.list, c.n, c.half, &k, &e));
    int got = 0;
    float left = -5;
    if (c.which == 0) {
      EXPECT_TRUE(gm_InfectRandomKrankheit(p, &got, &left)) << c.what;
      EXPECT_FLOAT_EQ(left, 900.0f - e * kLoss[k]) << c.what;
    } else {
      got = c.which == 1 ? gm_InfectKrankheitA(p) : gm_InfectKrankheitB(p);
    }
    EXPECT_EQ(got, k) << c.what;
    Step();
    EXPECT_EQ(gm_GetKrankheitLevel(p->Krankheiten, k), e) << c.what;
    EXPECT_EQ(p->VitMod, -e * kLoss[k]) << c.what << " illness " << k << " level " << e;
  }
}

TEST_F(VitalityTest, AnInfectionThatUsesUpTheVitalityRequestsTheDeath) {
  cm_ExecTable[28] = RecordingExec;
  p->VitMod = -860;  // 40 left: any plague takes it
  const int plague[1] = {1};
  int k = 0, e = 0;
  sim_SeedDriverRandom(SeedFor(plague, 1, false, &k, &e));
  EXPECT_FLOAT_EQ(gm_InfectPest(p), 0.0f);
  Step();
  EXPECT_EQ(+p->Alive, 0);
  EXPECT_EQ(p->VitMod, -860);  // a death moves no modifier
  EXPECT_EQ(gm_GetKrankheitLevel(p->Krankheiten, 1), e);
  ASSERT_EQ(g_seen.payloads.size(), 1u);
  ASSERT_GE(g_seen.payloads[0].size(), sizeof(HandlungRequest));
  HandlungRequest req;
  memcpy(&req, g_seen.payloads[0].data(), sizeof req);
  EXPECT_EQ(+req.Typ, 114);
  EXPECT_EQ(+req.Owner, +p->PlayerID);
  EXPECT_EQ(+req.Teilnehmer[0], +p->PlayerID);
  EXPECT_EQ(+req.Target, -1);
  EXPECT_EQ(+req.Flags, 2);
  GameTime start;
  memcpy(&start, &req.Start, sizeof start);
  EXPECT_EQ(gm_CompareTime(&start, &gm_Now), 0);
  // The dead are not changed any more.
  EXPECT_FLOAT_EQ(sim_ChangeVitality(slot, 10), -1.0f);
}

TEST_F(VitalityTest, VitalityFollowsTheAgeCurveAndItsModifier) {
  // Age 6 of 12: 300 + 6 x (900 - 300) / 12 = 600 on the rising line.
  p->Age = 6;
  p->VitMod = 10;
  EXPECT_FLOAT_EQ(sim_GetAgeCurveValue(p), 600.0f);
  EXPECT_FLOAT_EQ(sim_ChangeVitality(slot, -20), 590.0f);
  Step();
  EXPECT_EQ(p->VitMod, -10);
  p->Age = 12;  // at the crossover age still the line: its end, 900
  EXPECT_FLOAT_EQ(sim_GetAgeCurveValue(p), 900.0f);
  p->Age = 40;
  p->VitMod = -1000;
  EXPECT_FLOAT_EQ(sim_GetVitality(p), 0.0f);  // never below 0
  p->VitMod = 0;
  p->Kind = 10;
  EXPECT_FLOAT_EQ(sim_ChangeVitality(slot, -5), -1.0f);
  Step();
  EXPECT_EQ(p->VitMod, 0);
  EXPECT_FLOAT_EQ(sim_ChangeVitality(GM_NO_SLOT, -5), -1.0f);
}
