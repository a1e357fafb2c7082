// The demo town's watch house and robbers' nest: the guards' room where a
// patrol ends, neighbours close enough for a patrol to walk between, and the
// staff a new game gives both.
#include "amt.h"
#include "ch_session.h"
#include "he_pool.h"
#include "lc_fixture.h"
#include "lc_population.h"

namespace {

enum { kWatchHouse = 44, kHideout = 11, kGuardRoom = 326, kNestType = 16, kTavern = 53, kStreife = 67 };

class DemoWatch : public DemoTownTest {
 protected:
  // The new game's figures go while their universe is still there, their
  // meshes with them: the next new game looks figures up by name.
  void TearDown() override {
    ch_KillAll();
    gm_ResetPlayers();
    DemoTownTest::TearDown();
  }
  static GebaeudeInst* ByProt(int prot) { return gm_FindFirstGebaeude(1, GM_GK_PROT, prot); }
  static std::vector<int32_t> WayPoints(int32_t target, int32_t start, int32_t owner) {
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = kStreife;
    r.Owner = owner;
    r.Target = target;
    r.Flags = HE_FLAG_LOCAL;
    r.Start = gm_Now;
    memset(r.Teilnehmer, 0xFF, sizeof r.Teilnehmer);
    memcpy(r.Daten, &target, 4);
    memcpy(r.Daten + 4, &start, 4);
    for (int k = 0; k < 8; k++) memset(r.Daten + 8 + 4 * k, 0xFF, 4);
    const int slot = cm_RequestCreateHE(&r);
    lcfix::Step();
    std::vector<int32_t> way;
    const Handlung* h = cm_GetRequestState(slot) == CM_DONE ? he_FindById(cm_GetRequestResult(slot)) : nullptr;
    if (!h) return way;
    for (int k = 0; k < 4; k++) {
      const int32_t id = he_GetI32(h->Data, 8 + 4 * k);
      if (id != -1) way.push_back(id);
    }
    return way;
  }
};

TEST_F(DemoWatch, APatrolFromTheWatchHouseWalksToTheNeighboursOfItsTarget) {
  GebaeudeInst* watch = ByProt(kWatchHouse);
  GebaeudeInst* nest = gm_FindFirstGebaeude(1, GM_GK_TYPE, kNestType);
  GebaeudeInst* tavern = ByProt(kTavern);
  ASSERT_NE(watch, nullptr);
  ASSERT_NE(nest, nullptr);
  ASSERT_NE(tavern, nullptr);
  EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(watch), 2, GM_OK_PROT, kGuardRoom, GM_OK_DEEP), nullptr)
      << "the room the guards go home to";
  // The nest's only neighbour within reach, the watch house not counted,
  // is the tavern; the tavern's is the nest.
  EXPECT_EQ(WayPoints(nest->GebID, watch->GebID, me->PlayerID), std::vector<int32_t>{tavern->GebID});
  EXPECT_EQ(WayPoints(tavern->GebID, watch->GebID, me->PlayerID), std::vector<int32_t>{nest->GebID});
}

TEST_F(DemoWatch, ANewGameStaffsTheWatchHouseTheRobbersNestAndTheHideout) {
  amt_InitAemter();
  ASSERT_EQ(init_NeuesSpiel(), 1) << err_LastMessage();
  for (GebaeudeInst* g : {ByProt(kWatchHouse), gm_FindFirstGebaeude(1, GM_GK_TYPE, kNestType), ByProt(kHideout)}) {
    ASSERT_NE(g, nullptr);
    SCOPED_TRACE(g->Prot);
    const PlayerRecord* master = gm_GetPlayerBySlot(g->Occupant);
    ASSERT_NE(master, nullptr) << "run by a computer master";
    int staff = 0;
    for (PlayerRecord& p : gm_Players) staff += p.Slot != GM_NO_SLOT && &p != master && gm_GetWorkplace(&p) == g;
    EXPECT_GE(staff, 3) << "three men at least go out on the master's errands";
  }
}

}  // namespace
