// Entering a building: the request is kept for the town loop, which enters
// it after the loops above it have ended; a request while one is pending,
// or a jailed person's request for another building than his prison, is
// ignored; a room already shown only ends the dialogs above it.
#include <gtest/gtest.h>

#include <cstring>

#include "cut.h"
#include "gm.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "main_devkeys.h"
#include "main_later.h"
#include "model_fixture.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_master.h"

namespace {

volatile int g_sink;
void dialog() { g_sink = 1; }

class EnterTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 51, 0, 0);
    main_CurPlayer = me;
    shop = gm_CreateGebaeude(41, me);
    jail = gm_CreateGebaeude(jail_prot(), GM_NO_SLOT);
    ASSERT_NE(shop, nullptr);
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(shop)); o; o = gm_NextObjekt(o))
      if (o->ObjProt && !room) room = o;
    if (!room) room = gm_AllocRaum(shop, 200);
    ASSERT_NE(room, nullptr);
    memset(&QuickJump, 0, sizeof QuickJump);
    lc_CurGebaeude = nullptr;
    lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    // The town loop at level 1, a dialog above it.
    sv_ResetMasterStack();
    sv_MasterStack[1] = lc_HandleStadt;
    sv_MasterStack[2] = dialog;
    sv_MasterDepth = 2;
    lc_RaumMasterDepth = 1;
  }
  void TearDown() override {
    sv_ResetMasterStack();
    memset(&QuickJump, 0, sizeof QuickJump);
    lc_CurGebaeude = nullptr;
    lc_CurRaum = nullptr;
    ModelTest::TearDown();
  }
  // The first building prototype of the town jail's type, else the shop's.
  static int jail_prot() {
    for (int p = 1; p < 256; p++)
      if (const GebaeudeProt* gp = gm_GebProt(p); gp && gp->Typ == 6) return p;
    return 41;
  }
  uint16_t me = GM_NO_SLOT;
  GebaeudeInst* shop = nullptr;
  GebaeudeInst* jail = nullptr;
  ObjektInst* room = nullptr;
};

TEST_F(EnterTest, ARoomRequestIsKeptAndTheLoopsUnwindToTheTown) {
  EXPECT_EQ(sv_EnterGebaeude(shop, room->ObjID, "Meister"), 1);
  EXPECT_EQ(QuickJump.Active, 1);
  EXPECT_EQ(QuickJump.Gebaeude, shop);
  EXPECT_EQ(QuickJump.Raum, room);
  EXPECT_STREQ(QuickJump.ContactName, "Meister");
  EXPECT_EQ((int)shop->Hauptraum, (int)room->ObjProt) << "the building opens at that room";
  EXPECT_EQ(sv_MasterLeave, 1) << "the dialog above the town loop ends";
  // A second request while the first is pending changes nothing.
  sv_MasterLeave = 0;
  EXPECT_EQ(sv_EnterGebaeude(jail ? jail : shop, -1, "Wache"), 0);
  EXPECT_EQ(QuickJump.Gebaeude, shop);
  EXPECT_STREQ(QuickJump.ContactName, "Meister");
  EXPECT_EQ(sv_MasterLeave, 0);
}

TEST_F(EnterTest, TheShownBuildingOrRoomNeedsNoJourney) {
  // The building shown, no room asked: nothing is left pending.
  lc_CurGebaeude = shop;
  EXPECT_EQ(sv_EnterGebaeude(shop, -1, nullptr), 1);
  EXPECT_EQ(QuickJump.Active, 0);
  EXPECT_EQ(sv_MasterLeave, 0);
  // The room shown with a dialog above it: the dialog ends, the contact is
  // clicked there.
  lc_CurRaum = room;
  EXPECT_EQ(sv_EnterGebaeude(shop, room->ObjID, "Meister"), 1);
  EXPECT_EQ(QuickJump.Active, 1);
  EXPECT_EQ(sv_MasterLeave, 1);
  // Without loops above, the request is answered at once.
  memset(&QuickJump, 0, sizeof QuickJump);
  sv_MasterLeave = 0;
  sv_MasterDepth = 1;
  EXPECT_EQ(sv_EnterGebaeude(shop, room->ObjID, ""), 1);
  EXPECT_EQ(QuickJump.Active, 0);
  EXPECT_EQ(sv_MasterLeave, 0);
}

TEST_F(EnterTest, AJailedPersonEntersOnlyHisPrison) {
  ASSERT_NE(jail, nullptr);
  if (gm_GebTyp(jail) != 6) GTEST_SKIP() << "the demo tables have no town jail";
  gm_Players[me].Kerker = 1;
  EXPECT_EQ(sv_EnterGebaeude(shop, room->ObjID, ""), 0);
  EXPECT_EQ(QuickJump.Active, 0);
  EXPECT_EQ(sv_MasterLeave, 0);
  EXPECT_EQ(sv_EnterGebaeude(jail, -1, ""), 1);
  EXPECT_EQ(QuickJump.Gebaeude, jail);
  gm_Players[me].Kerker = 0;
}

// Jail time for this machine's player ends the dialogs down to the town
// loop; outside the town loop nothing is unwound.
TEST_F(EnterTest, UnwindingToTheTownEndsTheLoopsAboveIt) {
  sv_MasterStack[3] = dialog;  // a second dialog (its id repeats: only the depth counts here)
  sv_MasterDepth = 3;
  EXPECT_EQ(sv_UnwindToTown(), 1);
  EXPECT_EQ(sv_MasterLeave, 2);
  sv_ResetMasterStack();
  sv_MasterStack[1] = dialog;
  sv_MasterDepth = 1;
  EXPECT_EQ(sv_UnwindToTown(), 0);
  EXPECT_EQ(sv_MasterLeave, 0);
}

// The test-combat keys' request: a combat (type 3) of the kind asked, 30
// game minutes from now, between the two buildings' masters, decided on this
// machine, the attacker's building its base.
TEST_F(EnterTest, TheTestCombatRequestIsACombatBetweenTwoBuildings) {
  uint16_t other_master = gm_CreatePlayer(5, -1, -1, 40, nullptr, 51, 0, 0);
  GebaeudeInst* other = gm_CreateGebaeude(41, other_master);
  ASSERT_NE(other, nullptr);
  gm_Now = {2, 22, 45, 0};
  CutsceneEntry e;
  ASSERT_EQ(sv_TestCombatEntry(4, shop, other, &e), 1);
  const int32_t me_id = gm_Players[me].PlayerID, other_id = gm_Players[other_master].PlayerID;
  const int32_t shop_geb = shop->GebID, other_geb = other->GebID;
  EXPECT_EQ((int)e.type, 3);
  EXPECT_EQ((int)e.master, me_id);
  EXPECT_EQ((int)e.target, other_geb);
  GameTime start;
  memcpy(&start, e.start, sizeof start);
  EXPECT_EQ((int)start.round, 2);
  EXPECT_EQ((int)start.hour, 23);
  EXPECT_EQ((int)start.minute, 15);
  EXPECT_EQ((int)e.count, 2);
  EXPECT_EQ((int)e.participants[0], me_id);
  EXPECT_EQ((int)e.participants[1], other_id);
  EXPECT_EQ((int)e.type_data[0], 4);
  int32_t base, fighter, cart;
  memcpy(&base, e.type_data + 144, 4);
  memcpy(&fighter, e.type_data + 4, 4);
  memcpy(&cart, e.type_data + 132, 4);
  EXPECT_EQ(base, shop_geb);
  EXPECT_EQ(fighter, -1);
  EXPECT_EQ(cart, -1);
  // A building does not fight itself.
  EXPECT_EQ(sv_TestCombatEntry(2, shop, shop, &e), 0);
}

}  // namespace
