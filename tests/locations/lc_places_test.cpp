// The robbers' camp's deeds, the tavern's regulars' table, dark corner and
// invitation, the market place's contacts and the residence's examination,
// wine cabinet and lovers over the demo tables,
// headless: the bytes of the requests posted from the selection, the
// refusals that post nothing, and the commands a purchase or a join
// carries out.
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_fixture.h"
#include "lc_frames.h"
#include "lc_markt.h"
#include "lc_raeuber.h"
#include "lc_rooms.h"
#include "lc_wirtshaus.h"
#include "lc_wohnsitz.h"
#include "main.h"
#include "main_later.h"
#include "sv_master.h"
#include "sv_view.h"

namespace {

// The P_ values are building prototypes passed to gm_CreateGebaeude, the HE_ values are the Typ
// bytes of pool entries and requests. They have to agree with the demo tables and the handler
// numbers, since both are compared as plain numbers.
enum {
  P_CAMP = 39, P_SMITHY = 41, P_SMITHY_2 = 42, P_TAVERN = 53, P_TAVERN_2 = 54, P_MARKET = 29,
  HE_UEBERFALL = 72, HE_ANGRIFF = 73, HE_SCHUTZGELD = 98, HE_RAUBZUG = 117,
};

// An empty handler that the tests register for a type, so a request of that type can be carried
// out without the real deed changing the figures under test.
void stand_in(Handlung*) {}

// Both sides are widened to int64_t, so enums, bools and fields of different width and sign
// compare by value. A -1 stored in an unsigned 16-bit field would read as 65535 and not match -1.
// Pointers do not fit the cast and need EXPECT_EQ.
#define EQ(a, b) EXPECT_EQ(static_cast<int64_t>(a), static_cast<int64_t>(b))

// Offsets are byte offsets into a raw byte array, so the value is copied out with memcpy; a cast
// pointer could be misaligned. The bytes are read in the machine's own order.
int32_t I32(const uint8_t* p, int at) {
  int32_t v;
  memcpy(&v, p + at, 4);
  return v;
}

// Each test gets a fresh game with one local player and a driver that clicks dialogs away, so
// modal code returns without a user. The helpers fill the global tables the location code reads:
// Put writes running deeds straight into the pool, Room fills the person list and selection, Give
// and Settle go through the command queue. TearDown clears those globals again.
class Places : public LocationTest {
 protected:
  PlayerRecord* me = nullptr;
  // Filled by Room in the order of sv_CommandList, so crew[i] is the person at list position i and
  // the selected ones come first.
  std::vector<PlayerRecord*> crew;
  void SetUp() override {
    LocationTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so the failure has to
    // be checked here before going on without a valid setup.
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(lcfix::StartGame({1, 10, 0, 0}));
    gs_ResetStraftaten();
    me = lcfix::NewPlayer();
    ASSERT_NE(me, nullptr);
    // The location code acts for the current player, so this has to name the test's player before
    // a dialog or purchase runs.
    main_CurPlayer = me->Slot;
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    // The forms of the dialogs; every dialog is confirmed from its second
    // frame on, and left when it does not close by that.
    CopyDemo({"forms"});
    ASSERT_NO_FATAL_FAILURE(Mount());
    lcframes::Install();
    lcframes::g_player = [](int) {
      static sv_LoopFn last;
      static int frames;
      sv_LoopFn t = lcframes::top();
      if (t != last) {
        last = t;
        frames = 0;
        return 0;
      }
      // Traced for one dialog: frame 1 resets the count, frames 2 to 5 count 1 to 4 and click OK,
      // frame 6 counts 5 and sets sv_MasterLeave. Without this limit a dialog that ignores OK
      // would hang the test.
      if (++frames > 4) sv_MasterLeave = 1;
      else d2_Clicked = D2_ID_OK;
      return 1;
    };
  }
  void TearDown() override {
    // The driver goes first, then the camp pointer and the person lists, which refer to objects of
    // the running game, and the game itself is stopped last. A pointer left set would carry over
    // into the next test.
    lcframes::Uninstall();
    lc_SetRaeuberCamp(nullptr);
    sv_MasterLeave = 0;
    main_CurPlayer = -1;
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    gs_ResetStraftaten();
    lcfix::StopGame();
    LocationTest::TearDown();
  }
  // A null occupant gives an unowned building with GM_NO_SLOT, as the market place needs. The
  // function returns a value, so it can use only EXPECT; callers have to check the result for
  // null.
  GebaeudeInst* Building(int prot, PlayerRecord* occupant) {
    const uint16_t slot = occupant ? occupant->Slot : uint16_t(GM_NO_SLOT);
    GebaeudeInst* g = gm_CreateGebaeude(prot, slot);
    EXPECT_NE(g, nullptr);
    if (g) g->Occupant = slot;
    return g;
  }
  // Returns a pointer into gm_Players, or null when no slot was given out. The kind is handed on
  // unchanged to gm_CreatePlayer.
  PlayerRecord* Person(int kind = 0) {
    uint16_t s = gm_CreatePlayer(kind, -1, -1, 30, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    return s == GM_NO_SLOT ? nullptr : &gm_Players[s];
  }
  // Places a deed directly in the pool, as if it had been running already, without a request or a
  // handler call. Data starts zeroed and the caller fills in the offsets its deed uses. Without an
  // owner the id is -1 and the slot HE_NO_SLOT; a full pool returns null.
  Handlung* Put(int type, const PlayerRecord* owner, int32_t target) {
    for (int i = 0; i < HE_POOL; ++i) {
      Handlung& h = Handlungen[i];
      // A Typ of 0 marks a free entry; ending an affair in the lovers' test relies on the same
      // rule.
      if (h.Typ) continue;
      memset(&h, 0, sizeof h);
      h.Typ = static_cast<uint8_t>(type);
      // The index makes the id unique within the pool, so a person's Handlung field can be matched
      // to one entry.
      h.Id = 7000 + i;
      h.OwnerId = owner ? owner->PlayerID : -1;
      h.OwnerSlot = owner ? owner->Slot : uint16_t(HE_NO_SLOT);
      h.Target = target;
      // Handlungen_LAST is the highest index in use, inclusive. Scans stop there, so an entry
      // placed beyond it would go unseen unless the mark is raised.
      if (i > Handlungen_LAST) Handlungen_LAST = i;
      return &h;
    }
    return nullptr;
  }
  // n persons in the room, the first `selected` of them selected.
  void Room(int n, int selected) {
    crew.clear();
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    for (int i = 0; i < n; ++i) {
      PlayerRecord* p = Person();
      ASSERT_NE(p, nullptr);
      crew.push_back(p);
      // The two tables are indexed differently: the command list by position in the room, the
      // selection by the person's player slot.
      sv_CommandList[i] = p;
      sv_CharacterSelection[p->Slot] = i < selected;
    }
  }
  // The receiver comes first and the giver second; -1 stands in the giver's place, so no other
  // player's cash is touched. The money arrives only when the command is carried out, hence the
  // Settle.
  void Give(PlayerRecord* p, int32_t amount) {
    const int slot = cm_RequestForceMoveWare(p->PlayerID, -1, gm_CurrentTown, amount);
    ASSERT_GE(slot, 0);
    Settle(slot);
  }
  // Steps the game until the request leaves CM_PENDING, at most six times. It does not check
  // success, so a caller that cares must look at the request state or the effect.
  void Settle(int slot) {
    for (int i = 0; i < 6 && cm_GetRequestState(slot) == CM_PENDING; ++i) lcfix::Step();
  }
};

// ------------------------------------------------------------ camp

TEST_F(Places, TheCampsRequestsCarryTheirTargetsAndMen) {
  // The ambush and attack requests take no player argument; their owner comes from this building's
  // occupant, so the camp has to belong to me.
  GebaeudeInst* camp = Building(P_CAMP, me);
  PlayerRecord* smith = Person(1);
  GebaeudeInst* smithy = Building(P_SMITHY, smith);
  ASSERT_TRUE(camp && smithy);
  // Ten selected is more than any of the limits, so the results of 8 and 6 come from the caps and
  // not from a shortage of men.
  ASSERT_NO_FATAL_FAILURE(Room(10, 10));

  HandlungRequest r;
  // A place name longer than the field is cut and terminated.
  const std::string road(60, 'N');
  EQ(lc_LauernRequest(camp, road.c_str(), &r), 8) << "eight lie in wait at most";
  EQ(r.Typ, HE_UEBERFALL);
  EQ(r.Owner, me->PlayerID) << "the camp's occupant";
  EQ(r.Target, camp->GebID);
  EQ(r.Flags, 2);
  EXPECT_EQ(strlen(reinterpret_cast<const char*>(r.Daten)), size_t(LC_PLACE_NAME - 1));

  EQ(lc_AngriffRequest(camp, smithy, &r), 6) << "six attack";
  EQ(r.Typ, HE_ANGRIFF);
  EQ(r.Owner, me->PlayerID);
  EQ(r.Target, camp->GebID);
  EQ(r.Flags, 1);
  EQ(I32(r.Daten, 0), smithy->GebID);
  EQ(I32(r.Daten, 4), camp->GebID);
  for (int i = 0; i < 6; ++i) EQ(r.Teilnehmer[i], crew[i]->PlayerID) << i;
  // Ten are selected and six go, so index 6 is the first place that has to stay empty.
  EQ(r.Teilnehmer[6], 0);

  EQ(lc_SchutzgeldRequest(camp, smithy, me, -1, &r), 1);
  EQ(r.Typ, HE_SCHUTZGELD);
  EQ(r.Flags, 2);
  EQ(r.Target, camp->GebID) << "the place shown";
  EQ(I32(r.Daten, 0), crew[0]->PlayerID) << "the first selected collects";
  EQ(I32(r.Daten, 4), smithy->GebID);
  EQ(I32(r.Daten, 16), camp->GebID);
  EQ(I32(r.Daten, 20), -1);
  // The same request object held six attackers a moment ago, so the zeros also show that filling
  // it clears what was there before.
  for (int i = 0; i < 8; ++i) EQ(r.Teilnehmer[i], 0) << "no participants";

  // Spying and raids take the selected of the whole person table.
  struct Case {
    int (*fill)(const GebaeudeInst*, const GebaeudeInst*, const PlayerRecord*, HandlungRequest*);
    int type;
  };
  // Both deeds share one layout: the victim's building at offset 0, the camp at offset 4, and a
  // Target of 0.
  for (const Case& c : {Case{lc_SpionageGebaeudeRequest, 64}, Case{lc_RaubzugRequest, HE_RAUBZUG}}) {
    EQ(c.fill(camp, smithy, me, &r), 8) << c.type;
    EQ(r.Typ, c.type);
    EQ(r.Owner, me->PlayerID);
    EQ(r.Target, 0);
    EQ(r.Flags, 1);
    EQ(I32(r.Daten, 0), smithy->GebID);
    EQ(I32(r.Daten, 4), camp->GebID);
    int32_t ids[8];
    // The expected men are read from the table scan and not from crew, because the order of the
    // participants follows that scan. Its limit of 8 matches the cap on the ten selected.
    lc_SelectedInTable(ids, 8);
    for (int i = 0; i < 8; ++i) EQ(r.Teilnehmer[i], ids[i]) << i;
  }
}

TEST_F(Places, ASecondAmbushAtOnePlacePostsNothing) {
  GebaeudeInst* camp = Building(P_CAMP, me);
  ASSERT_NE(camp, nullptr);
  // Two men are selected, so the missing request later on cannot be put down to an empty
  // selection.
  ASSERT_NO_FATAL_FAILURE(Room(2, 2));
  Handlung* h = Put(HE_UEBERFALL, me, camp->GebID);
  ASSERT_NE(h, nullptr);
  // The name lies at the start of Data, the same place where the ambush request carries it in
  // Daten, and is cut to the same field length.
  snprintf(reinterpret_cast<char*>(h->Data), LC_PLACE_NAME, "%s", "sp_AUFLAUERLEGEN_NORDEN");
  EQ(lc_HasLauern(camp, "sp_AUFLAUERLEGEN_NORDEN"), 1);
  EQ(lc_HasLauern(camp, "sp_AUFLAUERLEGEN_SUEDEN"), 0);
  // Another camp's ambush at that place is its own.
  GebaeudeInst* other = Building(P_CAMP, me);
  EQ(lc_HasLauern(other, "sp_AUFLAUERLEGEN_NORDEN"), 0);
  const int before = cm_OutgoingCount();
  // lc_ConfirmLauern receives just the place name and works on the camp set here, so the camp has
  // to be set first.
  lc_SetRaeuberCamp(camp);
  lc_ConfirmLauern("sp_AUFLAUERLEGEN_NORDEN");
  EQ(cm_OutgoingCount(), before);
}

TEST_F(Places, ARunningAttackGainsTheSelectedMen) {
  GebaeudeInst* camp = Building(P_CAMP, me);
  GebaeudeInst* smithy = Building(P_SMITHY, Person(1));
  ASSERT_TRUE(camp && smithy);
  Handlung* attack = Put(HE_ANGRIFF, me, camp->GebID);
  ASSERT_NE(attack, nullptr);
  // The running attack is recognised by this pair, the victim at offset 0 and the camp at offset
  // 4, laid out as in the attack request.
  he_SetI32(attack->Data, 0, smithy->GebID);
  he_SetI32(attack->Data, 4, camp->GebID);
  ASSERT_NO_FATAL_FAILURE(Room(3, 3));
  lc_SetRaeuberCamp(camp);
  lc_ConfirmAngriff(smithy);
  EQ(sv_MasterLeave, 2) << "two dialog levels are left";
  int joined = 0;
  // Joining shows in the person's own Handlung field, which takes the id of the attack.
  for (PlayerRecord* p : crew) joined += p->Handlung == attack->Id;
  EQ(joined, 3) << "the men went to the running attack";
  int attacks = 0;
  for (int i = 0; i <= Handlungen_LAST; ++i) attacks += Handlungen[i].Typ == HE_ANGRIFF;
  EQ(attacks, 1) << "no second attack";
}

TEST_F(Places, AProtectionPayerIsNeitherExtortedSpiedOnNorRaided) {
  GebaeudeInst* camp = Building(P_CAMP, me);
  GebaeudeInst* payer = Building(P_SMITHY, Person(1));
  GebaeudeInst* free_smithy = Building(P_SMITHY, Person(1));
  ASSERT_TRUE(camp && payer && free_smithy);
  // The deed has no owner and no target, so a refusal has to rest on its data: the paying building
  // at offset 4 and the paid mark at offset 12.
  Handlung* paid = Put(HE_SCHUTZGELD, nullptr, -1);
  ASSERT_NE(paid, nullptr);
  he_SetI32(paid->Data, 4, payer->GebID);
  he_SetI32(paid->Data, 12, 1);
  ASSERT_NO_FATAL_FAILURE(Room(4, 4));
  struct Case {
    int deed;
    GebaeudeInst* b;
    int refusal;
  };
  // A refusal of 0 lets the deed go ahead; other values are message numbers. For the payer,
  // extortion gives 5799 while spying and raiding give 5800.
  const Case cases[] = {
      {LC_DEED_PROTECTION, free_smithy, 0},    {LC_DEED_SPY, free_smithy, 0},     {LC_DEED_RAID, free_smithy, 0},
      {LC_DEED_PROTECTION, payer, 5799},       {LC_DEED_SPY, payer, 5800},        {LC_DEED_RAID, payer, 5800},
  };
  for (const Case& c : cases)
    EQ(lc_RaeuberAbsage(c.deed, camp, c.b, me), c.refusal) << c.deed << (c.b == payer ? " payer" : " free");
  // Asked and not yet paid: extorting again is refused as running.
  he_SetI32(paid->Data, 12, 0);
  // With the mark at 0 the building is not yet protected from spying, but the running demand still
  // blocks a second one.
  EQ(lc_RaeuberAbsage(LC_DEED_SPY, camp, payer, me), 0);
  EQ(lc_RaeuberAbsage(LC_DEED_PROTECTION, camp, payer, me), 5799);
  // Nobody selected: no collector.
  ASSERT_NO_FATAL_FAILURE(Room(2, 0));
  EQ(lc_RaeuberAbsage(LC_DEED_PROTECTION, camp, free_smithy, me), 5775);
  // The confirmation of a refused deed posts nothing.
  lc_SetRaeuberCamp(camp);
  // The mark goes back to 1 because at 0 spying on this building was let through, and all three
  // confirmations are meant to meet a refusal.
  he_SetI32(paid->Data, 12, 1);
  const int before = cm_OutgoingCount();
  for (void (*confirm)(GebaeudeInst*) : {lc_ConfirmSchutzgeld, lc_ConfirmSpionageGebaeude, lc_ConfirmRaubzug}) {
    confirm(payer);
    EQ(cm_OutgoingCount(), before);
  }
}

TEST_F(Places, AFifthEspionageOnALevelTwoTargetIsRefused) {
  GebaeudeInst* camp = Building(P_CAMP, me);
  GebaeudeInst* target = Building(P_SMITHY_2, Person(1));
  ASSERT_TRUE(camp && target);
  // Two reports on other buildings, one on the target itself (not counted),
  // one spying without a report.
  for (int32_t watched : {1001, 1002, int32_t(target->GebID)}) {
    ObjektInst* rep = gm_CreateObjekt(camp->GebID, 202, 1);
    ASSERT_NE(rep, nullptr);
    // The first value of a report is the id of the building watched. The ids 1001 and 1002 are
    // mere numbers and need no building behind them.
    gm_SetI32(rep->Werte, 0, watched);
  }
  Handlung* h = Put(64, me, 0);
  ASSERT_NE(h, nullptr);
  he_SetI32(h->Data, 0, 2001);
  // Buildings 1001 and 1002 from the reports and 2001 from the running spying make 3; the report
  // on the target itself is left out.
  EQ(lc_RaeuberSpionageCount(camp, target, me), 3);
  EQ(lc_RaeuberAbsage(LC_DEED_SPY, camp, target, me), 0) << "a fourth may go";
  // A spying a report covers counts once.
  Handlung* covered = Put(64, me, 0);
  ASSERT_NE(covered, nullptr);
  he_SetI32(covered->Data, 0, 1001);
  // Building 1001 now has both a report and a running spying. Counting is by building, so the
  // total stays at 3.
  EQ(lc_RaeuberSpionageCount(camp, target, me), 3);
  Handlung* fourth = Put(64, me, 0);
  ASSERT_NE(fourth, nullptr);
  he_SetI32(fourth->Data, 0, 2002);
  EQ(lc_RaeuberSpionageCount(camp, target, me), 4);
  // The count has gone from 3, which was allowed, to 4, which is the limit for this target.
  EQ(lc_RaeuberAbsage(LC_DEED_SPY, camp, target, me), 5650) << "the fifth on a level-2 target";
}

// ------------------------------------------------------------ tavern

TEST(TavernRules, TheStrangerInvitesAfterElevenAWealthAboveTenThousand) {
  struct Case {
    float draw;
    int hour;
    int32_t wealth;
    float chance;
    int invited;
    float after;
  };
  // From noon on the chance shrinks with every call, whether or not an invitation comes. From 0.5
  // it becomes 0.33 and then loses 0.1 when invited, giving 0.23, or 0.02 otherwise, giving 0.31.
  // It is not held at zero: a chance of 0 ends at -0.02.
  const Case cases[] = {
      {0.1f, 11, 50000, 0.5f, 0, 0.5f},                 // before noon nothing changes
      {0.1f, 12, 50000, 0.5f, 1, 0.5f * 0.66f - 0.1f},  // invited
      {0.1f, 12, 9999, 0.5f, 0, 0.5f * 0.66f - 0.02f},  // too poor: never invited
      {0.6f, 20, 50000, 0.5f, 0, 0.5f * 0.66f - 0.02f}, // the draw above the chance
      {0.0f, 12, 10000, 0.0f, 0, -0.02f},               // a chance of 0 never invites
  };
  for (const Case& c : cases) {
    // The function rewrites the chance through the pointer, so each case works on its own copy.
    float chance = c.chance;
    EQ(lc_WirtshausEinladung(c.draw, c.hour, c.wealth, &chance), c.invited) << c.hour << " " << c.wealth;
    EXPECT_FLOAT_EQ(chance, c.after) << c.hour << " " << c.wealth;
  }
}

TEST_F(Places, AJoinPostsItsCommandAndASecondTavernRefusesTheMember) {
  PlayerRecord* host = Person(5);
  GebaeudeInst* tavern = Building(P_TAVERN, host);
  GebaeudeInst* other = Building(P_TAVERN_2, Person(5));
  ASSERT_TRUE(tavern && other);
  // The table comes with the building when it is created; the deep search is needed because it
  // stands inside a room and not directly in the building.
  ObjektInst* table = gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, 301, GM_OK_DEEP);
  ASSERT_NE(table, nullptr) << "the regulars' table stands in the taproom";
  ASSERT_NE(gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, 288, GM_OK_DEEP), nullptr);
  EQ(lc_StammtischAnderswo(other, me->PlayerID), 0);

  const int slot = lc_StammtischBeitreten(tavern, me);
  ASSERT_GE(slot, 0);
  // Joining merely posts a command; the seat is written when the game carries it out, so reading
  // earlier would find the table unchanged.
  Settle(slot);
  EQ(cm_GetRequestState(slot), CM_DONE);
  int seats = 0;
  // The table's first four 32-bit values are its seats, each holding a player id. The sum has to
  // be exactly 1, so a member seated twice would fail too.
  for (int i = 0; i < 4; ++i) seats += I32(table->Werte, 4 * i) == me->PlayerID;
  EQ(seats, 1);
  EQ(lc_StammtischAnderswo(other, me->PlayerID), 1) << "a member elsewhere";
  EQ(lc_StammtischAnderswo(tavern, me->PlayerID), 0) << "not elsewhere from his own table";
}

TEST_F(Places, ASlotBoughtByAnotherShowsTheMessageAndChargesNothing) {
  PlayerRecord* host = Person(5);
  PlayerRecord* rival = Person(6);
  PlayerRecord* thief = Person(3);
  GebaeudeInst* tavern = Building(P_TAVERN_2, host);
  ASSERT_TRUE(host && rival && thief && tavern);
  ObjektInst* corner = gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, 300, GM_OK_DEEP);
  ASSERT_NE(corner, nullptr);
  Straftat& st = gs_Straftaten[0];
  memset(&st, 0, sizeof st);
  st.st_id = 777;
  st.offender = thief->PlayerID;
  st.victim = host->PlayerID;
  st.state = 1;
  // The corner's values hold ids of recorded offences for sale, so this id has to match the st_id
  // of the entry prepared above.
  gm_SetI32(corner->Werte, 0, 777);
  ASSERT_NO_FATAL_FAILURE(Give(me, 5000));
  // The rival gets enough money as well, so his later refusal is due to the sold slot and not to
  // his purse.
  ASSERT_NO_FATAL_FAILURE(Give(rival, 5000));
  // The balances are read after the gifts have settled, so the differences below come from the
  // purchase alone.
  const int32_t mine = gm_GetPlayerCash(me), hosts = gm_GetPlayerCash(host);

  // The result is an outcome and no request slot: 1 for a purchase posted, 0 for an offer already
  // gone, -1 for too little money. With no slot to wait on, the test runs a fixed six steps.
  EQ(lc_DunkleEckeKaufen(tavern, me, 777, 300), 1);
  for (int i = 0; i < 6; ++i) lcfix::Step();
  EQ(gm_GetI32(corner->Werte, 0), -1) << "the slot is taken";
  EQ(gm_GetPlayerCash(me), mine - 300);
  EQ(gm_GetPlayerCash(host), hosts + 300);

  const int32_t rivals = gm_GetPlayerCash(rival);
  const int before = cm_OutgoingCount();
  // The second buyer has to be the current player too, since the dialog and the purchase act for
  // that player.
  main_CurPlayer = rival->Slot;
  EQ(lc_DunkleEckeKaufen(tavern, rival, 777, 300), 0);
  EQ(cm_OutgoingCount(), before) << "nothing posted";
  EQ(gm_GetPlayerCash(rival), rivals);
}

TEST_F(Places, ABuyerWithoutTheMoneyPaysNothing) {
  GebaeudeInst* tavern = Building(P_TAVERN, Person(5));
  ASSERT_NE(tavern, nullptr);
  ObjektInst* corner = gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, 300, GM_OK_DEEP);
  ASSERT_NE(corner, nullptr);
  // This offer sits in the second slot, at offset 4. The player is given no money in this test, so
  // the price of 300 is out of reach and the offer has to stay.
  gm_SetI32(corner->Werte, 4, 778);
  const int before = cm_OutgoingCount();
  EQ(lc_DunkleEckeKaufen(tavern, me, 778, 300), -1);
  EQ(cm_OutgoingCount(), before);
  EQ(gm_GetI32(corner->Werte, 4), 778);
}

// ------------------------------------------------------------ market

TEST(MarketRules, EveryContactOpensWhatItNames) {
  struct Case {
    const char* name;
    int what;
  };
  // Names have to match in full: a bare ob_MARKTSTAND or a longer ob_TRIBUENE_2 opens nothing and
  // gives 0. The board is also found under its name with the contact_ prefix.
  const Case cases[] = {
      {"ob_MARKTSTAND_TISCHLER_SCHMIEDE", 146}, {"ob_MARKTSTAND_STEINMETZ_WIRT", 147},
      {"ob_MARKTSTAND_PARFUM_KRAEUTER", 148},   {"ob_MARKTSTAND_ROHSTOFFE", 149},
      {"ob_MARKTSTAND_IMPORTEUR", 150},         {"ob_MARKTSTAND_KIRCHE", 151},
      {"ob_SCHWARZES_BRETT", LC_MARKT_BOARD},   {"contact_ob_SCHWARZES_BRETT", LC_MARKT_BOARD},
      {"ob_TRIBUENE", LC_MARKT_TRIBUNE},        {"ob_MARKTSTAND", 0},
      {"ob_TRIBUENE_2", 0},                     {"", 0},
  };
  for (const Case& c : cases) EQ(lc_MarktKlick(c.name), c.what) << c.name;
  EQ(lc_MarktKlick(nullptr), 0);
  // The first argument asks for the German version, the second tells whether the scene has that
  // model. Both have to be true for the _germ name; otherwise the plain one is used.
  EXPECT_STREQ(lc_KartentischModel(false, true), "ob_KARTENTISCH") << "English shows the plain model";
  EXPECT_STREQ(lc_KartentischModel(true, true), "ob_KARTENTISCH_germ");
  EXPECT_STREQ(lc_KartentischModel(true, false), "ob_KARTENTISCH") << "a scene without the German model";
}

TEST_F(Places, AStandWithoutItsObjectOpensNothing) {
  GebaeudeInst* market = Building(P_MARKET, nullptr);
  ASSERT_NE(market, nullptr);
  ObjektInst* stand = gm_FindFirstObjekt(gm_ListOf(market), 2, GM_OK_PROT, 151, GM_OK_DEEP);
  // Finding stand 151 shows that the market place was furnished, so the failure to open 152 below
  // is due to that number.
  ASSERT_NE(stand, nullptr) << "the demo market place holds its stands";
  // A stand number the market place does not hold leaves no room behind.
  lc_OpenMarktstand(market, 152);
  EXPECT_EQ(lc_CurRaum, nullptr);
}

// ------------------------------------------------------------ residence

TEST_F(Places, TheExaminationNeedsFourPointsAndLeavesNone) {
  // Type 38 gets empty handlers, so the posted examination can run and the points change through
  // the request alone.
  ASSERT_EQ(he_RegisterType(38, stand_in, stand_in), 0);
  struct Case {
    int32_t points;
    bool posted;
    int32_t left;
  };
  // The examination costs 4 points: 3 are too few and stay 3, 4 become 0, and 6 leave 2.
  for (const Case& c : {Case{3, false, 3}, Case{4, true, 0}, Case{6, true, 2}}) {
    me->APLeft = c.points;
    // The examination posted in the previous round of the loop is dropped, so each case starts
    // from an empty pool.
    he_FreeAll();
    const int slot = lc_MeisterpruefungAblegen(me);
    EXPECT_EQ(slot >= 0, c.posted) << c.points;
    if (slot >= 0) Settle(slot);
    // These steps also run when nothing was posted, which shows that a refused examination does
    // not take points later either.
    for (int i = 0; i < 4; ++i) lcfix::Step();
    EQ(me->APLeft, c.left) << c.points;
  }
  HandlungRequest r;
  lc_MeisterpruefungRequest(me, &r);
  EQ(r.Typ, 38);
  EQ(r.Owner, me->PlayerID);
  EQ(r.Target, -1);
  EQ(r.Flags, 9);
  EQ(I32(r.Daten, 0), me->PlayerID);
  EQ(r.Start.hour, gm_Now.hour + 2) << "two hours ahead";
}

TEST_F(Places, TheCabinetAtItsOwnAmountMovesNothing) {
  GebaeudeInst* home = Building(4, me);
  ASSERT_NE(home, nullptr);
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(home), 2, GM_OK_PROT, 19, GM_OK_DEEP);
  ASSERT_NE(room, nullptr);
  ASSERT_NO_FATAL_FAILURE(Give(me, 1000));
  // The receiver comes first, so this moves 400 from the player into the room and sets the
  // cabinet's starting amount.
  const int in = cm_RequestMoveWare(room->ObjID, me->PlayerID, gm_CurrentTown, 400);
  ASSERT_GE(in, 0);
  Settle(in);
  EQ(lc_WeinschrankBetrag(room), 400);
  const int before = cm_OutgoingCount();
  // The call takes the amount wanted, not the change. With 400 inside and 400 wanted there is
  // nothing to move, and -1 says that no request was made.
  EQ(lc_WeinschrankSetzen(room, me, 400), -1);
  EQ(cm_OutgoingCount(), before) << "the same amount moves no money";
  const int32_t cash = gm_GetPlayerCash(me);
  const int out = lc_WeinschrankSetzen(room, me, 150);
  ASSERT_GE(out, 0);
  Settle(out);
  EQ(lc_WeinschrankBetrag(room), 150);
  // Lowering the cabinet from 400 to 150 returns the difference of 250 to the player.
  EQ(gm_GetPlayerCash(me), cash + 250);
}

TEST_F(Places, AFifthLoverOnlyAfterOneEndedAndOneIntrigueARound) {
  GebaeudeInst* home = Building(4, me);
  ASSERT_NE(home, nullptr);
  std::vector<Handlung*> affairs;
  for (int i = 0; i < 4; ++i) {
    Handlung* h = Put(111, me, home->GebID);
    ASSERT_NE(h, nullptr);
    // An affair belongs to the player whose id is at offset 0, with the lover's id at offset 4.
    // The count goes by these ids, as the affair of another person below shows.
    he_SetI32(h->Data, 0, me->PlayerID);
    he_SetI32(h->Data, 4, Person(3)->PlayerID);
    affairs.push_back(h);
  }
  // Another player's affair is not his.
  Handlung* other = Put(111, nullptr, -1);
  ASSERT_NE(other, nullptr);
  he_SetI32(other->Data, 0, Person(6)->PlayerID);
  EQ(lc_Geliebte(me, nullptr, nullptr), 4);
  PlayerRecord* fifth = Person(3);
  EQ(lc_NeueGeliebte(me, home, fifth), -1) << "four lovers: no fifth";
  affairs[2]->Typ = 0;   // an affair ended
  EQ(lc_Geliebte(me, nullptr, nullptr), 3);
  // Registered just before the first request that is accepted; the refusal above returns before
  // anything is posted.
  ASSERT_EQ(he_RegisterType(111, stand_in, stand_in), 0);
  EXPECT_GE(lc_NeueGeliebte(me, home, fifth), 0) << "a place is free again";
  HandlungRequest r;
  lc_GeliebteRequest(me, home, fifth, &r);
  EQ(r.Typ, 111);
  EQ(r.Owner, me->PlayerID);
  EQ(r.Target, home->GebID);
  EQ(r.Flags, 2);
  EQ(I32(r.Daten, 0), me->PlayerID);
  EQ(I32(r.Daten, 4), fifth->PlayerID);

  // The intrigue: once a round, and not without two points.
  Handlung* affair = affairs[0];
  // Offset 16 holds the round of the last intrigue. Setting it to the previous round makes the
  // affair free for one now.
  he_SetI32(affair->Data, 16, gm_Now.round - 1);
  EQ(lc_IntrigeErlaubt(affair), 1);
  PlayerRecord* rival = Person(3);
  me->APLeft = 1;
  EQ(lc_Intrige(me, affair, rival), -1) << "one point is too few";
  // The round is noted only for an accepted intrigue; otherwise a try with too few points would
  // use up the player's turn.
  EQ(lc_IntrigeRunde(affair), gm_Now.round - 1) << "a refused intrigue notes nothing";
  me->APLeft = 5;
  EXPECT_GE(lc_Intrige(me, affair, rival), 0);
  // The round is noted at once, before the game takes another step, so a second click in the same
  // round is already refused.
  EQ(lc_IntrigeRunde(affair), gm_Now.round);
  EQ(lc_IntrigeErlaubt(affair), 0);
  EQ(lc_Intrige(me, affair, rival), -1) << "the second intrigue of the round";
}

}  // namespace
