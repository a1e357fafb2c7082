// The demo town's watch house and robbers' nest: the guards' room where a
// patrol ends, neighbours close enough for a patrol to walk between, and the
// staff a new game gives both; its three smithies, whose richest holder
// becomes the smiths' Zunft master with the privileges of their house.
#include <vector>

#include "amt.h"
#include "amt_session.h"
#include "amt_zunftpriv.h"
#include "ch_session.h"
#include "he_pool.h"
#include "lc_fixture.h"
#include "lc_population.h"
#include "lc_zunft.h"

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

// The three smithies of the demo town make a trade with a Zunft: with a
// smithy of his own and the most wealth, the human player becomes the
// smiths' master at the round's Zunft update, and the demo town's smiths'
// house (level 3) opens all three privileges to him and none to the other
// smithies' holders.
TEST_F(DemoWatch, TheRichestOfTheThreeSmithiesHoldersGetsTheSmithsHousesPrivileges) {
  enum { kSmithy = 18, kSmithsHouse = 24, kSmithsOffice = 31 };
  amt_InitAemter();
  ASSERT_EQ(init_NeuesSpiel(), 1) << err_LastMessage();
  std::vector<GebaeudeInst*> smithies;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, kSmithy); g; g = gm_FindNextGebaeude()) smithies.push_back(g);
  ASSERT_EQ(smithies.size(), 3u) << "the demo town's smithies";
  GebaeudeInst* house = gm_FindFirstGebaeude(1, GM_GK_TYPE, kSmithsHouse);
  ASSERT_NE(house, nullptr) << "the demo town's smiths' house";
  ASSERT_NE(gm_GebProt(house->Prot), nullptr);
  EXPECT_EQ(+gm_GebProt(house->Prot)->Level, 3);

  // The player takes over the smithy with no computer master (or the last).
  GebaeudeInst* mine = smithies.back();
  for (GebaeudeInst* g : smithies)
    if (!gm_GetPlayerBySlot(g->Occupant)) mine = g;
  gm_SetGebaeudeOwner(mine, me->Slot, me->Slot);
  me->Beruf = 46;
  ASSERT_NE(gm_AddObjekt(me->PlayerID, gm_GetTownCoin(gm_CurrentTown), 5000000), nullptr) << err_LastMessage();
  main_CurPlayer = me->Slot;
  EXPECT_EQ(amt_CheckZunftLevel1(me), 0) << "no office yet";

  ASSERT_EQ(amt_calc_zuenfte(kSmithsOffice), 1) << err_LastMessage();
  for (int i = 0; i < 6 && me->Zunft != kSmithsOffice; ++i) lcfix::Step();
  ASSERT_EQ(+me->Zunft, kSmithsOffice) << "the richest smith is the master";
  me->APLeft = 20;
  EXPECT_TRUE(lc_ZunftMeister(me, house));
  EXPECT_EQ(amt_CheckZunftLevel1(me), 1) << "the prices, in the parlour";
  EXPECT_EQ(amt_CheckZunftLevel2(me), 1) << "the building, in the hall";
  EXPECT_EQ(amt_CheckZunftLevel3(me), 1) << "the offices, in the chamber";
  EXPECT_EQ(lc_ZunftLevel3Text(me->Zunft), 4742);
  for (GebaeudeInst* g : smithies) {
    PlayerRecord* holder = gm_GetPlayerBySlot(g->Occupant);
    if (!holder || holder == me) continue;
    holder->APLeft = 20;
    EXPECT_FALSE(lc_ZunftMeister(holder, house)) << "smithy " << g->GebID;
    EXPECT_EQ(amt_CheckZunftLevel1(holder), 0) << "smithy " << g->GebID;
  }
  main_CurPlayer = -1;
}

}  // namespace
