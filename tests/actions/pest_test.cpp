// The plague: how many of a workshop's staff catch it, its walk over the
// town's workshops, and a whole plague from the church to a workshop and
// back.
#include "actions_fixture.h"
#include "gm.h"
#include "he_pest.h"
#include "he_reaper.h"
#include "sim.h"

namespace {

// Tests the plague from its arithmetic up to a full run, and the reaper's step and its refusals.
// The pure functions are checked by value; the plague itself is created from a request and driven
// by setting the clock to each due time, running the action and then its commands. Which buildings
// exist decides the outcome: without a church the plague ends at once, and staff fall ill in an
// occupied workshop but not in a residence.
enum { kPestShop = 4, kPestChurch = 7, kPestHome = 2 };

class PestTest : public ActionTest {
 protected:
  void TearDown() override {
    gm_Now = {};
    ActionTest::TearDown();
  }
  PlayerRecord& Worker(const GebaeudeInst* at) {
    PlayerRecord& p = Person(0);
    // A workplace is stored as the building's index in the array plus one.
    p.Arbeitsplatz = static_cast<gm_Handle>(at - lpGebaeudeINST + 1);
    return p;
  }
  HandlungRequest Plague(int visits) {
    HandlungRequest r = Request(HE_EVT_PEST, -1, HE_FLAG_LOCAL);
    r.Start = gm_Now;
    r.Target = -1;
    for (int32_t& t : r.Teilnehmer) t = -1;
    // The number of workshops to visit before going home.
    he_SetI32(r.Daten, 0, visits);
    return r;
  }
  void RunOut(int32_t id, int limit = 400) {
    for (int k = 0; k < limit && he_FindById(id); ++k) {
      const GameTime next = he_FindById(id)->Next;
      // The clock is only moved forward: a due time already past leaves it as it is. The extra
      // second puts it beyond the due time.
      if (gm_TimeDiffMinutes(&gm_Now, &next) > 0) gm_Now = next;
      gm_AddTime(&gm_Now, 0, 0, 1);
      he_RunDue();
      Step();
    }
  }
  static bool Ill(const PlayerRecord& p) { return gm_GetKrankheitLevel(p.Krankheiten, 1) != 0; }
};

TEST_F(PestTest, TheShareOfWorkersThatCatchThePlague) {
  struct {
    int workers;
    float m;
    int victims;
  } cases[] = {{10, 0.5f, 5}, {10, 0.9f, 10}, {10, 0.8f, 8}, {10, 0.05f, 1}, {3, 0.5f, 1}, {0, 0.9f, 0}, {16, 0.0f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workers * 100 + static_cast<int>(c.m * 100));
    EXPECT_EQ(he_PestVictims(c.workers, c.m), c.victims);
  }
}

TEST_F(PestTest, TheWalkFindsOnlyOccupiedWorkshopsAndToleratesABadPosition) {
  PlayerRecord& owner = Person(6);
  GebaeudeInst* empty = Building(kPestShop, GM_NO_SLOT);
  GebaeudeInst* church = Building(kPestChurch, owner);
  GebaeudeInst* shop = Building(kPestShop, owner);
  ASSERT_TRUE(empty && church && shop);
  empty->Occupant = GM_NO_SLOT;
  // -5 and 1000 lie outside the 256 places and must be brought into range, not used as an index.
  for (int32_t start : {0, 17, 255, -5, 1000}) {
    SCOPED_TRACE(start);
    int32_t walk = start;
    EXPECT_EQ(he_NextVisitable(&walk, 237), shop);
    EXPECT_GE(walk, 0);
    EXPECT_LT(walk, 256);
    // The walk moves on from the workshop it found: index 30 would leave it at 30 + 237 = 267,
    // which wraps to 11. As 237 is odd, such steps reach all 256 places before one repeats.
    EXPECT_EQ(walk, (static_cast<int32_t>(shop - lpGebaeudeINST) + 237) % 256) << "past the workshop found";
  }
  shop->Occupant = GM_NO_SLOT;
  int32_t walk = 3;
  // With no occupied workshop left the search gives up with null instead of going round forever.
  EXPECT_EQ(he_NextVisitable(&walk, 1), nullptr);
}

TEST_F(PestTest, ASecondPlagueIsRefusedAndATownWithoutAChurchHasNone) {
  gm_Now = {9, 12, 0, 0};
  Handlung* first = Made(Create(Plague(3)));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(+first->State, 5);
  // Refused because the first plague is still in the pool, as the count of 1 confirms.
  EXPECT_EQ(Made(Create(Plague(3))), nullptr);
  EXPECT_EQ(Count(HE_EVT_PEST), 1);
  RunOut(first->Id);
  EXPECT_EQ(Count(HE_EVT_PEST), 0) << "no plague house: the plague ends at once";
}

TEST_F(PestTest, APlagueVisitsTheWorkshopInfectsItsWorkersAndEnds) {
  sim_SeedDriverRandom(11);
  gm_Now = {9, 12, 0, 0};
  PlayerRecord& owner = Person(6);
  GebaeudeInst* church = Building(kPestChurch, owner);
  GebaeudeInst* shop = Building(kPestShop, owner);
  GebaeudeInst* house = Building(kPestHome, owner);
  ASSERT_TRUE(church && shop && house);
  std::vector<PlayerRecord*> staff;
  for (int k = 0; k < 6; ++k) staff.push_back(&Worker(shop));
  PlayerRecord& elsewhere = Worker(house);
  Handlung* h = Made(Create(Plague(1)));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  bool visited = false, home = false;
  for (int k = 0; k < 400 && he_FindById(id); ++k) {
    Handlung* p = he_FindById(id);
    // Read before each run, since the action may be gone afterwards; both flags keep what was seen
    // once.
    visited |= he_GetI32(p->Data, 32) == shop->GebID;
    home |= p->State == 3;
    const GameTime next = p->Next;
    if (gm_TimeDiffMinutes(&gm_Now, &next) > 0) gm_Now = next;
    gm_AddTime(&gm_Now, 0, 0, 1);
    he_RunDue();
    Step();
  }
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_TRUE(visited);
  EXPECT_TRUE(home) << "after its one visit the plague goes home";
  int ill = 0;
  for (PlayerRecord* p : staff) ill += Ill(*p) ? 1 : 0;
  // The draw on this seed infects at least one; an infection leaves one
  // worker in sixteen healthy, so the exact count is the draw's.
  EXPECT_GE(ill, 1);
  EXPECT_FALSE(Ill(elsewhere)) << "a residence is not visited";
}

TEST_F(PestTest, TheReapersStepDoublesFromSpeedZeroToTwoAndAnOldTickMovesNothing) {
  // The length is ticks x (speed + 2) / 4: speed 0 at 100 ticks gives 50, speed 4 at 10 ticks
  // gives 15. Negative ticks count as none.
  EXPECT_FLOAT_EQ(he_SensenmannStepLength(0, 100), 50.0f);
  EXPECT_FLOAT_EQ(he_SensenmannStepLength(2, 100), 100.0f);
  EXPECT_FLOAT_EQ(he_SensenmannStepLength(2, 100), 2.0f * he_SensenmannStepLength(0, 100));
  EXPECT_FLOAT_EQ(he_SensenmannStepLength(4, 10), 15.0f);
  EXPECT_FLOAT_EQ(he_SensenmannStepLength(2, 0), 0.0f);
  EXPECT_FLOAT_EQ(he_SensenmannStepLength(2, -40), 0.0f) << "a tick of an earlier run";
}

TEST_F(PestTest, AReaperWithoutATargetOrWithoutItsBuildingsInTheSceneEndsAtOnce) {
  gm_Now = {9, 12, 0, 0};
  PlayerRecord& me = Person(6);
  GebaeudeInst* church = Building(kPestChurch, me);
  ASSERT_NE(church, nullptr);
  // The type has a working implementation, so the refusals below come from its own checks.
  EXPECT_FALSE(he_TypeNotBuilt(HE_EVT_SENSENMANN));
  HandlungRequest r = Request(HE_EVT_SENSENMANN, me.PlayerID, HE_FLAG_PERSONAL | HE_FLAG_FRAME);
  r.Target = -1;
  r.Start = gm_Now;
  for (int32_t& t : r.Teilnehmer) t = -1;
  he_SetI32(r.Daten, 0, church->GebID);
  he_SetI32(r.Daten, 4, church->GebID);
  he_SetI32(r.Daten, 8, -1);
  he_SetI32(r.Daten, 16, 1);
  he_SetI32(r.Daten, 20, 2);
  // Only the church exists so far. Once the shop stands, the same request gets further and fails
  // on the missing scene objects.
  EXPECT_EQ(Made(Create(r)), nullptr) << "no workshop to fly to";
  GebaeudeInst* shop = Building(kPestShop, me);
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(Made(Create(r)), nullptr) << "the buildings have no scene objects here";
  EXPECT_EQ(Count(HE_EVT_SENSENMANN), 0);
  // A refused reaper must not leave its music marked as playing.
  EXPECT_FALSE(he_SensenmannMusic);
}

}  // namespace
