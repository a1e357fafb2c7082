// Entering a building: the request is kept for the town loop, which enters
// it after the loops above it have ended; a request while one is pending,
// or a jailed person's request for another building than his prison, is
// ignored; a room already shown only ends the dialogs above it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "cut.h"
#include "d3.h"
#include "gm.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_scene.h"
#include "lc_universe.h"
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

 public:
  // A new building of the first prototype of that type.
  GebaeudeInst* typed(int type) {
    for (int p = 1; p < 256; p++)
      if (const GebaeudeProt* gp = gm_GebProt(p); gp && gp->Typ == type) return gm_CreateGebaeude(p, GM_NO_SLOT);
    return nullptr;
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

// The request as a table of cases: each sets up the view and the player,
// asks for a building and a room, and says what the request does: taken
// (1) or ignored (0), left pending, the room kept, the loops ended.
struct EnterCase {
  const char* what;
  int (*ask)(EnterTest&);   // the request's result
  int result;
  int pending;              // QuickJump.Active afterwards
  int with_room;            // QuickJump.Raum set
  int leave;                // sv_MasterLeave afterwards
};

int holder_of(GebaeudeInst* hideout, int32_t id) {
  gm_SetI32(hideout->Daten, 0, id);
  return 0;
}

TEST_F(EnterTest, TheRequestByCase) {
  static const EnterCase kCases[] = {
      {"a request while one is pending is ignored",
       [](EnterTest& t) {
         QuickJump.Active = 1;
         QuickJump.Gebaeude = t.jail;
         return sv_EnterGebaeude(t.shop, t.room->ObjID, "x");
       },
       0, 1, 0, 0},
      {"a jailed person may enter the town jail (type 6)",
       [](EnterTest& t) {
         gm_Players[t.me].Kerker = 1;
         return sv_EnterGebaeude(t.typed(6), -1, "");
       },
       1, 1, 0, 1},
      {"a jailed person may enter the hideout that holds him (type 4)",
       [](EnterTest& t) {
         gm_Players[t.me].Kerker = 1;
         GebaeudeInst* h = t.typed(4);
         holder_of(h, gm_Players[t.me].PlayerID);
         return sv_EnterGebaeude(h, -1, "");
       },
       1, 1, 0, 1},
      {"a jailed person may not enter a hideout holding another",
       [](EnterTest& t) {
         gm_Players[t.me].Kerker = 1;
         GebaeudeInst* h = t.typed(4);
         holder_of(h, gm_Players[t.me].PlayerID + 1);
         return sv_EnterGebaeude(h, -1, "");
       },
       0, 0, 0, 0},
      {"a jailed person may not enter a workshop",
       [](EnterTest& t) {
         gm_Players[t.me].Kerker = 1;
         return sv_EnterGebaeude(t.shop, t.room->ObjID, "");
       },
       0, 0, 0, 0},
      {"the room shown with a dialog above it ends the dialog",
       [](EnterTest& t) {
         lc_CurGebaeude = t.shop;
         lc_CurRaum = t.room;
         return sv_EnterGebaeude(t.shop, t.room->ObjID, "ob_AMBOSS");
       },
       1, 1, 1, 1},
      {"the room shown without loops above answers at once",
       [](EnterTest& t) {
         lc_CurGebaeude = t.shop;
         lc_CurRaum = t.room;
         sv_MasterDepth = 1;
         return sv_EnterGebaeude(t.shop, t.room->ObjID, "");
       },
       1, 0, 1, 0},
      {"another part of a site shown ends its room loop and the one above",
       [](EnterTest&) {
         GebaeudeInst* mine = gm_CreateGebaeude(32, GM_NO_SLOT);
         ObjektInst* shown = gm_AllocRaum(mine, 92);
         ObjektInst* other = gm_AllocRaum(mine, 92);
         lc_CurObjektGebaeude = mine;
         lc_CurRaum = shown;
         int r = sv_EnterGebaeude(mine, other->ObjID, "");
         return r && mine->Hauptraum == 92 ? 1 : -1;
       },
       1, 1, 1, 2},
      {"a room id of another building enters without a room",
       [](EnterTest& t) {
         GebaeudeInst* other = gm_CreateGebaeude(41, GM_NO_SLOT);
         ObjektInst* foreign = gm_FindFirstObjekt(gm_ListOf(other), 1, GM_OK_PROT, 18);
         return sv_EnterGebaeude(t.shop, foreign->ObjID, "");
       },
       1, 1, 0, 1},
      {"the trading post is entered at its outside view, whatever the id",
       [](EnterTest& t) {
         GebaeudeInst* post = gm_CreateGebaeude(71, GM_NO_SLOT);
         int r = sv_EnterGebaeude(post, t.room->ObjID, "");
         return r && QuickJump.Raum && QuickJump.Raum->ObjProt == 253 ? 1 : -1;
       },
       1, 1, 1, 1},
  };
  for (const EnterCase& c : kCases) {
    SCOPED_TRACE(c.what);
    memset(&QuickJump, 0, sizeof QuickJump);
    sv_MasterLeave = 0;
    sv_MasterDepth = 2;
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    gm_Players[me].Kerker = 0;
    EXPECT_EQ(c.ask(*this), c.result);
    EXPECT_EQ(QuickJump.Active, c.pending);
    EXPECT_EQ(QuickJump.Raum != nullptr, c.with_room != 0);
    EXPECT_EQ(sv_MasterLeave, c.leave);
  }
  gm_Players[me].Kerker = 0;
  lc_CurObjektGebaeude = nullptr;
}

// What the room's load saw of the request: it runs with nothing pending,
// nothing skipped and the room as the one shown.
struct PreloadSeen {
  int loads = 0, pending = -1, skip = -1;
  ObjektInst* shown = nullptr;
};
PreloadSeen g_preload;

TEST_F(EnterTest, AWorkshopRoomIsLoadedWhileTheRequestIsMadeASiteOrTheMarketIsNot) {
  const init_LoadHooks saved = init_Hooks;
  init_Hooks = {};
  init_Hooks.fade = [](bool) {
    ++g_preload.loads;
    g_preload.pending = QuickJump.Active;
    g_preload.skip = sv_SkipDraw;
    g_preload.shown = lc_CurRaum;
    return false;
  };
  init_ResetUniverses();
  // The town holds universe 0.
  snprintf(d3_Universes[0].SceneName, sizeof d3_Universes[0].SceneName, "stadt");
  ObjektInst* shown_before = gm_AllocRaum(gm_CreateGebaeude(41, GM_NO_SLOT), 18);
  struct Case {
    const char* what;
    GebaeudeInst* g;
    int room_prot;
    int loads;
  } cases[] = {
      {"a workshop", shop, 18, 1},
      {"the market place", typed(10), 146, 0},
      {"a mine (a site)", typed(13), 253, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.g, nullptr);
    ObjektInst* r = gm_FindFirstObjekt(gm_ListOf(c.g), 1, GM_OK_PROT, c.room_prot);
    ASSERT_NE(r, nullptr);
    memset(&QuickJump, 0, sizeof QuickJump);
    g_preload = PreloadSeen{};
    sv_MasterLeave = 0;
    sv_SkipDraw = 3;
    lc_CurRaum = shown_before;
    // The room's universe set aside, not loaded yet.
    lc_CurRaum = nullptr;
    const int u = init_GetObjektUniverse(r);
    lc_CurRaum = shown_before;
    if (c.loads) {
      ASSERT_TRUE(u > 0 && d3_Universes[u].Reserved);
    }
    EXPECT_EQ(sv_EnterGebaeude(c.g, r->ObjID, "ob_AMBOSS"), 1);
    EXPECT_EQ(g_preload.loads, c.loads);
    if (c.loads) {
      EXPECT_EQ(g_preload.pending, 0);
      EXPECT_EQ(g_preload.skip, 0);
      EXPECT_EQ(g_preload.shown, r);
    }
    EXPECT_EQ(QuickJump.Active, 1) << "the request is pending again";
    EXPECT_EQ(sv_SkipDraw, 3);
    EXPECT_EQ(lc_CurRaum, shown_before);
    EXPECT_STREQ(QuickJump.ContactName, "ob_AMBOSS");
  }
  init_Hooks = saved;
  sv_SkipDraw = 0;
  for (d3_Universe& u : d3_Universes) {
    u.Reserved = 0;
    memset(u.SceneName, 0, sizeof u.SceneName);
  }
  init_ResetUniverses();
}

// A contact name longer than a scene object's name is cut to fit and ends.
TEST_F(EnterTest, AContactNameIsCutToItsBufferAndTerminated) {
  char longer[200];
  memset(longer, 'k', sizeof longer - 1);
  longer[sizeof longer - 1] = 0;
  memset(QuickJump.ContactName, 'x', sizeof QuickJump.ContactName);
  EXPECT_EQ(sv_EnterGebaeude(shop, -1, longer), 1);
  EXPECT_EQ(strnlen(QuickJump.ContactName, sizeof QuickJump.ContactName), sizeof QuickJump.ContactName - 1);
  EXPECT_EQ(QuickJump.ContactName[0], 'k');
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
  // Bound to its participants: a combat without the bit is dropped as one
  // this machine takes no part in when it falls due.
  EXPECT_EQ((int)e.flags, 0xA2);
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

// Key K: the attack on the chosen building comes from a building of
// another owner, never from one of the target's owner, an ownerless one or
// the target itself; every draw lands on one of them; without any, no
// attack is requested.
TEST_F(EnterTest, KeyKAttacksFromABuildingOfAnotherOwner) {
  uint16_t other_master = gm_CreatePlayer(5, -1, -1, 40, nullptr, 51, 0, 0);
  GebaeudeInst* other = gm_CreateGebaeude(41, other_master);
  GebaeudeInst* mine2 = gm_CreateGebaeude(41, me);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(mine2, nullptr);
  bool saw_other = false;
  int count = 0;
  for (int draw = 0; draw < GM_GEB_INST; ++draw) {
    GebaeudeInst* g = dbg_DebugAttacker(shop, draw);
    ASSERT_NE(g, nullptr) << draw;
    if (draw > 0 && g == dbg_DebugAttacker(shop, 0)) {
      count = draw;
      break;
    }
    EXPECT_NE(g, shop);
    EXPECT_NE(g, mine2) << "the target's owner does not attack himself";
    const int owner = g->Owner, target_owner = shop->Owner;  // packed fields: copied
    EXPECT_NE(owner, GM_NO_SLOT);
    EXPECT_NE(owner, target_owner);
    saw_other = saw_other || g == other;
  }
  EXPECT_TRUE(saw_other);
  ASSERT_GT(count, 0);
  EXPECT_EQ(dbg_DebugAttacker(shop, count + 1), dbg_DebugAttacker(shop, 1)) << "draws wrap around the candidates";
  EXPECT_EQ(dbg_DebugAttacker(shop, -1), nullptr);
  EXPECT_EQ(dbg_DebugAttacker(nullptr, 0), nullptr);
  // Everything the target's owner's or nobody's: no attacker, no request.
  for (int i = 0; i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot && lpGebaeudeINST[i].Owner != GM_NO_SLOT) lpGebaeudeINST[i].Owner = me;
  EXPECT_EQ(dbg_DebugAttacker(shop, 0), nullptr);
  EXPECT_EQ(dbg_DebugAngriff(shop), 0);
}

}  // namespace
