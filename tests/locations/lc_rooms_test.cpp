// The rooms of the hideout, the guard house, the town hall, the church and
// the jail over the demo tables, headless: the rules their dialogs follow
// (ransom, spying limit, indulgence, donation, Zunft price, confession),
// the bytes of the requests their jobs post from the room's selection, the
// contacts they offer, and the commands of a conversion executed.
#include <cmath>
#include <cstring>
#include <vector>

#include "amt.h"
#include "amt_zunftpriv.h"
#include "cm.h"
#include "gm.h"
#include "gs.h"
#include "he_pool.h"
#include "he_schutzgeld.h"
#include "lc.h"
#include "lc_diebe.h"
#include "lc_fixture.h"
#include "lc_kerker.h"
#include "lc_kirche.h"
#include "lc_rathaus.h"
#include "lc_rooms.h"
#include "lc_wache.h"
#include "lc_zunft.h"
#include "main.h"
#include "main_later.h"
#include "sv_view.h"

namespace {

// Prototype numbers in the building tables. Levels of one house follow each other, so 11 and 12
// are the hideout's levels 1 and 2, and 44 and 46 the guard house's levels 1 and 3.
enum {
  P_HIDEOUT_1 = 11, P_HIDEOUT_2 = 12, P_GUARD = 44, P_GUARD_3 = 46, P_SMITHY = 41, P_CHURCH = 21, P_JAIL = 17,
  P_TOWN_HALL = 38,
};

// Packed fields compared by value.
#define EQ(a, b) EXPECT_EQ(static_cast<int64_t>(a), static_cast<int64_t>(b))

// Reads a 32-bit word out of a request's byte array at a byte offset. The copy avoids an unaligned
// access and keeps the machine's byte order.
int32_t I32(const uint8_t* p, int at) {
  int32_t v;
  memcpy(&v, p + at, 4);
  return v;
}

// ------------------------------------------------------------ rules

TEST(RoomRules, RansomByTheTimeHeldAndTheCap) {
  // Below four counts each count adds 2 percent, so 100000 held 3 gives 6000. The draw r sets the
  // cap and r2 the replacement wealth: 1500000 with r 0 exceeds 1.2 millions, and r2 1 makes it 2
  // millions, a tenth of which is 200000. With r 0.5 the cap is 1.6 millions, so the true wealth
  // counts and gives 150000.
  struct Case {
    int32_t wealth;
    int held;
    double r, r2;
    int32_t ransom;
  };
  // A tenth from four counts on, of the wealth or, above a cap of
  // 1.2 to 2 millions, of a fresh draw in that range.
  const Case cases[] = {
      {100000, 4, 0.0, 0.0, 10000}, {100000, 4, 1.0, 1.0, 10000}, {100000, 9, 0.3, 0.7, 10000},
      {100000, 3, 0.5, 0.5, 6000},  {100000, 2, 0.5, 0.5, 4000},  {100000, 1, 0.5, 0.5, 2000},
      {100000, 0, 0.5, 0.5, 0},     {5000000, 4, 0.0, 0.5, 160000}, {1500000, 4, 0.0, 1.0, 200000},
      {1500000, 4, 0.5, 0.0, 150000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lc_Loesegeld(c.wealth, c.held, c.r, c.r2), c.ransom)
        << c.wealth << " held " << c.held << " draws " << c.r << ", " << c.r2;
}

// The arguments are reports, running spyings and the hideout's level. Their sum must stay below
// twice the level: 0 + 3 passes at level 2, while 1 + 3 reaches 4 and is refused.
TEST(RoomRules, SpyingStopsAtTwiceTheLevel) {
  EXPECT_TRUE(lc_SpionageFrei(0, 3, 2));
  EXPECT_TRUE(lc_SpionageFrei(2, 1, 2));
  EXPECT_FALSE(lc_SpionageFrei(4, 0, 2));
  EXPECT_FALSE(lc_SpionageFrei(1, 3, 2));
  EXPECT_FALSE(lc_SpionageFrei(2, 0, 1));
  EXPECT_TRUE(lc_SpionageFrei(5, 0, 3));
}

TEST(RoomRules, IndulgencePriceAndThePriestsShare) {
  // The priest himself, severity 10, worth a million: 1.5 x 10 x 1e6 x
  // 0.005 = 75000, a tenth of it.
  EXPECT_EQ(lc_AblassPreis(10, 1000000, true, 0), 7500);
  // A visitor by his sympathy for the priest: (200 - 50) / 100.
  EXPECT_EQ(lc_AblassPreis(10, 1000000, false, 50), 7500);
  // Sympathy 100 makes the factor 1.0: 10 x 1e6 x 0.005 = 50000, a tenth of which is 5000.
  EXPECT_EQ(lc_AblassPreis(10, 1000000, false, 100), 5000);
  // Never below 3200 nor above 320000; nothing without crimes.
  EXPECT_EQ(lc_AblassPreis(1, 1000, false, 0), 3200);
  // Severity times wealth is 4e11 here, beyond 32 bits, so the product must be formed in a wider
  // type before the upper bound is applied.
  EXPECT_EQ(lc_AblassPreis(200, 2000000000, false, 0), 320000);
  // The test for severity 0 has to come before the lower bound, or an innocent visitor would be
  // charged 3200.
  EXPECT_EQ(lc_AblassPreis(0, 1000000, false, 0), 0);
  // 7500 / log10(7500) = 1935.6
  EXPECT_EQ(lc_AblassAnteil(7500), 1935);
  // The share is cut to a whole number, not rounded: 3200 / 3.505 is about 912.9 and gives 912.
  EXPECT_EQ(lc_AblassAnteil(3200), static_cast<int32_t>(3200 / std::log10(3200.0)));
  EXPECT_EQ(lc_AblassAnteil(1), 0) << "no division by a log of 0";
}

TEST(RoomRules, DonationZunftPriceAndConfession) {
  // The gain is amount x 255 / sum: 1000 x 255 / 255000 = 1. It is not capped at 255, as the third
  // case shows with 100 x 255 / 2 = 12750.
  EXPECT_EQ(lc_SpendeMeinung(1000, 255000), 1);
  EXPECT_EQ(lc_SpendeMeinung(2000000000, 2000000000), 255) << "amount x 255 in 64 bits";
  EXPECT_EQ(lc_SpendeMeinung(100, 0), 12750) << "a sum below 2 counts 2";
  // The price is a hundredth of the sum with a floor of 160: 5000 would give 50 and is lifted to
  // 160, 100000 gives 1000.
  EXPECT_EQ(lc_ZunftLevel2Preis(5000), 160);
  EXPECT_EQ(lc_ZunftLevel2Preis(100000), 1000);
  EXPECT_EQ(lc_ZunftLevel2Preis(0), 160);
  // Half the value is remitted, rounded down, so 5 gives 2.
  EXPECT_EQ(lc_BeichteErlass(5), 2);
  EXPECT_EQ(lc_BeichteErlass(2), 1);
  EXPECT_EQ(lc_BeichteErlass(6), 3);
  // The texts lie in pairs from 5522: the first argument picks within a pair, and going from 116
  // to 117 moves on by two.
  EXPECT_EQ(lc_KonfessionText(0, 116), 5522);
  EXPECT_EQ(lc_KonfessionText(1, 116), 5523);
  EXPECT_EQ(lc_KonfessionText(0, 117), 5524);
  EXPECT_EQ(lc_KonfessionText(1, 117), 5525);
}

TEST(RoomRules, EachZunftHouseBelongsToOneMastersOffice) {
  // Houses of types 23..26 and the Zunft offices 30..33 that meet there;
  // the level-3 contact's words by the office.
  struct {
    // Types 22 and 27 sit just outside the range on either side and must give office 0, which in
    // turn has no level-3 text.
    int type, office, level3_text;
  } cases[] = {{23, 30, 4760}, {24, 31, 4742}, {25, 32, 4752}, {26, 33, 4742}, {22, 0, 0}, {27, 0, 0}, {4, 0, 0}};
  for (const auto& c : cases) {
    // The text is looked up by the expected office, not by this call's result, so an error in one
    // mapping does not show up as a failure of the other.
    EXPECT_EQ(lc_ZunftAmtVonTyp(c.type), c.office) << c.type;
    EXPECT_EQ(lc_ZunftLevel3Text(c.office), c.level3_text) << c.office;
  }
  EXPECT_EQ(lc_ZunftLevel3Text(28), 0) << "the thieves' master has no house";
  EXPECT_EQ(lc_ZunftLevel3Text(34), 0);
  // Only a check's 1 goes on; 0 refuses without a word.
  EXPECT_EQ(lc_ZunftStart(1, 3), 1);
  EXPECT_EQ(lc_ZunftStart(0, 3), 0);
}

// ------------------------------------------------------------ the rooms' jobs

class RoomJobs : public LocationTest {
 protected:
  // Points into gm_Players, as do the entries of crew. It is valid only between SetUp and
  // TearDown.
  PlayerRecord* me = nullptr;
  // The persons of the last Room call in the order of sv_CommandList, which is the order the
  // request builders are expected to take them in.
  std::vector<PlayerRecord*> crew;
  void SetUp() override {
    LocationTest::SetUp();
    // A fatal assertion in the base class returns only from the base's SetUp, so it has to be
    // checked here before the game is started on a failed fixture.
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(lcfix::StartGame({1, 10, 0, 0}));
    me = lcfix::NewPlayer();
    ASSERT_NE(me, nullptr);
    main_CurPlayer = me->Slot;
    // Both lists are globals that outlive a test. Leftover entries would be counted as selected
    // persons by the request builders.
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    memset(sv_CommandList, 0, sizeof sv_CommandList);
  }
  void TearDown() override {
    main_CurPlayer = -1;
    // The command list holds pointers to player records, so it is emptied before the game they
    // belong to is stopped. The base is torn down last, in reverse of SetUp.
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    lcfix::StopGame();
    LocationTest::TearDown();
  }
  GebaeudeInst* Building(int prot, PlayerRecord* occupant) {
    const uint16_t slot = occupant ? occupant->Slot : uint16_t(GM_NO_SLOT);
    GebaeudeInst* g = gm_CreateGebaeude(prot, slot);
    // EXPECT is used because ASSERT cannot return from a function with a result. A failed creation
    // therefore comes back as null, and callers check it before use.
    EXPECT_NE(g, nullptr);
    if (g) g->Occupant = slot;
    return g;
  }
  PlayerRecord* Person(int kind = 0) {
    uint16_t s = gm_CreatePlayer(kind, -1, -1, 30, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    return s == GM_NO_SLOT ? nullptr : &gm_Players[s];
  }
  // A running action of the type in the pool, as a command would leave it.
  Handlung* Put(int type, int32_t owner) {
    // Takes the first free place, one whose Typ is 0, and writes it directly without he_Alloc.
    // Only the type, id and owner are set; the rest is zero, so each test fills in the data words
    // it needs.
    for (int i = 0; i < HE_POOL; ++i) {
      Handlung& h = Handlungen[i];
      if (h.Typ) continue;
      memset(&h, 0, sizeof h);
      h.Typ = static_cast<uint8_t>(type);
      h.Id = 5000 + i;
      PlayerRecord* p = gm_GetPlayerById(owner);
      // The owner id is kept even if no such player is found, as with -1. Only the slot then falls
      // back to HE_NO_SLOT.
      h.OwnerId = owner;
      h.OwnerSlot = p ? p->Slot : uint16_t(HE_NO_SLOT);
      // Handlungen_LAST must cover the new place, or code that scans the pool only up to it would
      // miss the action.
      if (i > Handlungen_LAST) Handlungen_LAST = i;
      return &h;
    }
    return nullptr;
  }
  // n persons in the room, the first `selected` of them selected.
  void Room(int n, int selected) {
    // Persons from an earlier call stay in gm_Players and only leave the lists, so a test can call
    // this again with a new count. Its fatal assertions do not stop the caller, which is why calls
    // are wrapped in ASSERT_NO_FATAL_FAILURE.
    crew.clear();
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    for (int i = 0; i < n; ++i) {
      PlayerRecord* p = Person();
      ASSERT_NE(p, nullptr);
      crew.push_back(p);
      sv_CommandList[i] = p;
      // The two lists are indexed differently: sv_CommandList by place in the room,
      // sv_CharacterSelection by player slot.
      sv_CharacterSelection[p->Slot] = i < selected;
    }
  }
};

TEST_F(RoomJobs, AZunftHousesLevelGrantsItsMastersPrivilegesAndItsTreasuryHoldsTheMoney) {
  GebaeudeInst* house = Building(59, nullptr);   // the smiths', level 1
  ASSERT_NE(house, nullptr);
  // Office 31 is the one that meets in this house. The privilege checks answer 1 for allowed, 0
  // for no house of that level, and a negative number for a refusal with a reason.
  me->Zunft = 31;
  me->APLeft = 10;
  EXPECT_TRUE(lc_ZunftMeister(me, house));
  EXPECT_EQ(amt_CheckZunftLevel1(me), 1);
  EXPECT_EQ(amt_CheckZunftLevel2(me), 0) << "a house of level 1";
  EXPECT_EQ(amt_CheckZunftLevel3(me), 0);
  me->APLeft = 2;
  EXPECT_EQ(amt_CheckZunftLevel1(me), -2) << "three points wanted";
  // The points are restored so that the mark set next is the only possible cause of the refusal.
  me->APLeft = 10;
  me->Flags456 |= 0x4000000;
  EXPECT_EQ(amt_CheckZunftLevel1(me), -1) << "used this round";
  me->Zunft = 32;
  EXPECT_FALSE(lc_ZunftMeister(me, house)) << "the alchemists' master is a guest here";
  ObjektInst* chest = gm_FindFirstObjekt(gm_ListOf(house), 2, GM_OK_PROT, 322, GM_OK_DEEP);
  ASSERT_NE(chest, nullptr);
  EXPECT_EQ(lc_ZunftKassenstand(house), 0);
  // The balance is read from coins of the current town lying in the chest, object 322, so the
  // money is put there and not into the house itself.
  ASSERT_NE(gm_AddObjekt(chest->ObjID, gm_GetTownCoin(gm_CurrentTown), 2500), nullptr);
  EXPECT_EQ(lc_ZunftKassenstand(house), 2500);
  me->Zunft = 0;
  me->Flags456 = 0;
}

TEST_F(RoomJobs, TwelveSelectedSendEightBurglarsAndSixPickpockets) {
  PlayerRecord* keeper = Person(1);
  GebaeudeInst* hideout = Building(P_HIDEOUT_1, me);
  GebaeudeInst* smithy = Building(P_SMITHY, keeper);
  ASSERT_TRUE(hideout && smithy);
  ASSERT_NO_FATAL_FAILURE(Room(12, 12));

  HandlungRequest r;
  // The request is passed in uninitialised and reused by each builder below, so a builder has to
  // set every field itself. The result is the number of persons sent, here cut from 12 to 8.
  EQ(lc_DiebeEinbruchRequest(hideout, smithy, me, &r), 8);
  EQ(r.Typ, 63);
  EQ(r.Owner, me->PlayerID);
  EQ(r.Target, 0);
  EQ(r.Flags, 1);
  EQ(I32(r.Daten, 0), smithy->GebID);
  EQ(I32(r.Daten, 4), hideout->GebID);
  for (int i = 0; i < 8; ++i) EQ(r.Teilnehmer[i], crew[i]->PlayerID) << i;

  // This builder gets no player and takes the owner from the hideout's occupant. Places 6 and 7
  // still held burglars from the request before, so the zeros checked below show that they were
  // cleared.
  EQ(lc_DiebeTaschendiebRequest(hideout, &r), 6);
  EQ(r.Typ, 97);
  EQ(r.Owner, me->PlayerID) << "the hideout's holder";
  EQ(r.Target, hideout->GebID);
  EQ(I32(r.Daten, 40), me->PlayerID);
  for (int i = 0; i < 6; ++i) EQ(r.Teilnehmer[i], crew[i]->PlayerID) << i;
  EQ(r.Teilnehmer[6], 0) << "an empty place is zero";
  EQ(r.Teilnehmer[7], 0);

  EQ(lc_DiebeAngriffRequest(hideout, smithy, &r), 8);
  EQ(r.Typ, 73);
  EQ(r.Target, hideout->GebID);
  EQ(I32(r.Daten, 0), smithy->GebID);
  EQ(I32(r.Daten, 4), hideout->GebID);

  EQ(lc_DiebeSpionageRequest(hideout, smithy, me, &r), 8);
  EQ(r.Typ, 64);
  EQ(I32(r.Daten, 0), smithy->GebID);
  EQ(I32(r.Daten, 4), hideout->GebID);
}

TEST_F(RoomJobs, KidnappingAndRansomCarryTheirWords) {
  PlayerRecord* victim = Person(1);
  GebaeudeInst* hideout = Building(P_HIDEOUT_1, me);
  GebaeudeInst* home = Building(4, victim);
  ASSERT_TRUE(victim && hideout && home);
  ASSERT_NO_FATAL_FAILURE(Room(3, 2));
  HandlungRequest r;
  // Three are in the room and two are selected, so the third participant place must stay zero.
  EQ(lc_DiebeEntfuehrungRequest(hideout, victim, home, me, &r), 2) << "only the selected go";
  EQ(r.Typ, 60);
  EQ(r.Owner, me->PlayerID);
  EQ(I32(r.Daten, 0), victim->PlayerID);
  EQ(I32(r.Daten, 4), home->GebID);
  EQ(I32(r.Daten, 8), hideout->GebID);
  EQ(r.Teilnehmer[2], 0);

  // The request belongs to the victim, who is to pay, and the kidnapper is named in the second
  // data word. The sum is passed in ready-made and carried unchanged.
  lc_DiebeLoesegeldRequest(hideout, victim, me, 10000, &r);
  EQ(r.Typ, 62);
  EQ(r.Owner, victim->PlayerID);
  EQ(r.Target, hideout->GebID);
  EQ(r.Flags, 9);
  EQ(I32(r.Daten, 0), victim->PlayerID);
  EQ(I32(r.Daten, 4), me->PlayerID);
  EQ(I32(r.Daten, 8), 10000);
}

TEST_F(RoomJobs, ALevelOneHideoutRefusesAClassTwoTargetAndReportsCountAgainstSpying) {
  GebaeudeInst* h1 = Building(P_HIDEOUT_1, me);
  GebaeudeInst* h2 = Building(P_HIDEOUT_2, me);
  GebaeudeInst* smithy2 = Building(42, Person(1));
  ASSERT_TRUE(h1 && h2 && smithy2);
  ASSERT_EQ(gm_GetGebaeudeClass(smithy2), 2);
  // The target's class must not exceed the hideout's level: class 2 is too much for level 1 and
  // just right for level 2.
  EXPECT_FALSE(gm_CheckLevelForClass(h1, smithy2));
  EXPECT_TRUE(gm_CheckLevelForClass(h2, smithy2));

  // Two reports on other buildings and two spyings no report covers: a
  // level-2 hideout is full.
  for (int i = 0; i < 2; ++i) {
    ObjektInst* rep = gm_CreateObjekt(h2->GebID, 202, 1);
    ASSERT_NE(rep, nullptr);
    // A report's first value is the id of the building it describes. It is compared with the first
    // data word of a running spying, which names its target.
    gm_SetI32(rep->Werte, 0, 1000 + i);
  }
  for (int i = 0; i < 2; ++i) {
    Handlung* h = Put(HE_GEB_SPIONAGE, me->PlayerID);
    ASSERT_NE(h, nullptr);
    he_SetI32(h->Data, 0, 2000 + i);
  }
  // A spying the reports already cover is not counted twice.
  Handlung* covered = Put(HE_GEB_SPIONAGE, me->PlayerID);
  ASSERT_NE(covered, nullptr);
  // Target 1000 is the building of the first report, so the total stays at 2 + 2 = 4 instead of 5.
  he_SetI32(covered->Data, 0, 1000);
  int reports = 0, running = 0;
  EQ(lc_CountSpying(h2, me, &reports, &running), 4);
  EQ(reports, 2);
  EQ(running, 2);
  EXPECT_FALSE(lc_SpionageFrei(reports, running, 2));
}

TEST_F(RoomJobs, ProtectionMoneyKeepsBurglarsAway) {
  GebaeudeInst* smithy = Building(P_SMITHY, Person(1));
  ASSERT_NE(smithy, nullptr);
  // A result of 1 means that no protection money stands in the way. A null building counts as
  // unprotected too.
  EQ(he_CheckNoSchutzgeld(smithy), 1);
  EQ(he_CheckNoSchutzgeld(nullptr), 1);
  Handlung* h = Put(98, -1);
  ASSERT_NE(h, nullptr);
  // The action names the protected building at byte 4. The word at byte 12 tells whether it was
  // paid, and only with both set does the check turn to 0.
  he_SetI32(h->Data, 4, smithy->GebID);
  EQ(he_CheckNoSchutzgeld(smithy), 1) << "asked, not yet paid";
  he_SetI32(h->Data, 12, 1);
  EQ(he_CheckNoSchutzgeld(smithy), 0);
}

TEST_F(RoomJobs, GuardsGoSixOnARaidAndTheFirstInspects) {
  GebaeudeInst* house = Building(P_GUARD, me);
  GebaeudeInst* target = Building(P_HIDEOUT_1, Person(1));
  ASSERT_TRUE(house && target);
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(house), 2, GM_OK_PROT, 326, GM_OK_DEEP);
  ASSERT_NE(room, nullptr) << "the guard room";
  ASSERT_NO_FATAL_FAILURE(Room(7, 7));
  HandlungRequest r;
  EQ(lc_WacheRazziaRequest(house, target, me, &r), 6);
  EQ(r.Typ, 68);
  EQ(r.Flags, 2);
  EQ(r.Target, 0);
  EQ(I32(r.Daten, 0), target->GebID);
  EQ(I32(r.Daten, 4), house->GebID);
  EQ(r.Teilnehmer[5], crew[5]->PlayerID);
  EQ(r.Teilnehmer[6], 0);

  ASSERT_NO_FATAL_FAILURE(Room(3, 3));
  // The result is the number selected, not the number sent. Only the first of the three is used,
  // and the caller needs the count to tell the player so.
  EQ(lc_WachePruefungRequest(house, room, target, me, &r), 3) << "three selected: the caller says 5770";
  EQ(r.Typ, 100);
  EQ(r.Flags, 1);
  EQ(r.Target, house->GebID);
  EQ(I32(r.Daten, 0), crew[0]->PlayerID) << "the first one goes";
  EQ(I32(r.Daten, 4), target->GebID);
  EQ(I32(r.Daten, 8), house->GebID);
  EQ(I32(r.Daten, 12), room->ObjID);
  EQ(r.Teilnehmer[0], 0) << "the inspector goes in the data, not as a participant";

  ASSERT_NO_FATAL_FAILURE(Room(5, 5));
  EQ(lc_WacheStreifeRequest(house, target, me, &r), 4);
  EQ(r.Typ, 67);
  // The patrol's members are in the data at bytes 24, 28, 32 and 36, not in the participant list.
  // The fifth selected guard is left out.
  for (int i = 0; i < 4; ++i) EQ(I32(r.Daten, 24 + 4 * i), crew[i]->PlayerID) << i;
  ASSERT_NO_FATAL_FAILURE(Room(2, 2));
  lc_WacheStreifeRequest(house, target, me, &r);
  // With two guards the third place, at 24 + 4 x 2 = 32, is the first empty one. Unlike
  // participant places, which are zero when empty, it holds -1.
  EQ(I32(r.Daten, 32), -1) << "an empty patrol place is -1";

  // The post's name keeps its end inside its 32 bytes.
  const char* post = "sp_AUFLAUERLEGEN_EIN_SEHR_LANGER_POSTEN";
  EQ(lc_WacheUmlandRequest(house, room, post, me, &r), 2);
  EQ(r.Typ, 101);
  EQ(r.Target, house->GebID);
  // The name has 39 characters, of which 31 are kept and the last byte is the terminator. A longer
  // copy would run into the house id stored at byte 32.
  EQ(r.Daten[31], 0);
  EQ(strncmp(reinterpret_cast<const char*>(r.Daten), post, 31), 0);
  EQ(I32(r.Daten, 32), house->GebID);
  EQ(I32(r.Daten, 36), room->ObjID);
}

TEST_F(RoomJobs, BothCashBoxesShowThePlainOne) {
  GebaeudeInst* g1 = Building(P_GUARD, me);
  GebaeudeInst* g3 = Building(P_GUARD_3, me);
  ASSERT_TRUE(g1 && g3);
  EXPECT_STREQ(lc_WacheKassenDummy(g1), "ob_ZOLLKASSE");
  EXPECT_STREQ(lc_WacheKassenDummy(g3), "ob_ZOLLKASSE_MIT_GEHEIMFACH");
  // Object 327 is the plain box. It is added to a level-3 house, which already has the box with
  // the secret compartment, to make the case of both.
  ASSERT_NE(gm_AddObjekt(g3->GebID, 327, 1), nullptr);
  EXPECT_STREQ(lc_WacheKassenDummy(g3), "ob_ZOLLKASSE") << "a house with both shows only the plain box";
}

TEST_F(RoomJobs, CitizenshipAwardsEveryHumanAndItsContactNeedsTheMark) {
  PlayerRecord* other = Person(7);
  Person(3);
  ASSERT_NE(other, nullptr);
  HandlungRequest r[8];
  // The person of kind 3 gets no request; only me and the person of kind 7 count as human. The new
  // citizen's own request comes first.
  ASSERT_EQ(lc_BuergerrechtRequests(me, 2, r, 8), 2) << "the new citizen's and the other human's";
  EQ(r[0].Typ, 105);
  EQ(r[0].Owner, me->PlayerID);
  EQ(r[1].Owner, other->PlayerID);
  for (const HandlungRequest& q : {r[0], r[1]}) {
    EQ(q.Target, -1);
    EQ(q.Flags, 9);
    EQ(I32(q.Daten, 0), 2);
    EQ(I32(q.Daten, 4), me->PlayerID);
    EQ(q.Start.hour, 12) << "two hours from ten";
  }
  me->Stand = 1;
  me->Flags456 = 0;
  EXPECT_FALSE(lc_BuergerrechtOffen(me));
  me->Flags456 = 0x4000;
  EXPECT_TRUE(lc_BuergerrechtOffen(me));
  // The mark 0x4000 is still set here, so it is the higher title alone that closes the contact.
  me->Stand = 2;
  EXPECT_FALSE(lc_BuergerrechtOffen(me));
}

TEST_F(RoomJobs, FourApplicantsInTableOrderAndTheTreasuryOnlyForTheCouncil) {
  std::vector<PlayerRecord*> applied;
  for (int i = 0; i < 5; ++i) {
    PlayerRecord* p = Person(3);
    ASSERT_NE(p, nullptr);
    // Amt3 holds the office applied for. Five persons apply for office 5 but the output has four
    // places, so the last one created is dropped.
    p->Amt3 = 5;
    applied.push_back(p);
  }
  PlayerRecord* out[4] = {};
  ASSERT_EQ(lc_Bewerber(5, out), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], applied[i]) << i;
  EQ(lc_Bewerber(6, out), 0);

  me->Amt = 0;
  EXPECT_FALSE(lc_RatsMitglied(me));
  me->Amt = 5;
  EXPECT_TRUE(lc_RatsMitglied(me));
  // AMT_COUNCIL is the first number past the council's offices, so the upper bound is exclusive,
  // and 0 means no office.
  me->Amt = AMT_COUNCIL;
  EXPECT_FALSE(lc_RatsMitglied(me)) << "a Zunft office is no council office";

  GebaeudeInst* hall = Building(P_TOWN_HALL, nullptr);
  ASSERT_NE(hall, nullptr);
  EQ(+hall->Hauptraum, 270) << "the town hall shows its hall first";
  EQ(lc_RathausKasse(hall), 0);
}

TEST_F(RoomJobs, ThePlanListsOnlyTheTownDungeonsPrisoners) {
  GebaeudeInst* jail = Building(P_JAIL, nullptr);
  GebaeudeInst* hideout = Building(P_HIDEOUT_1, Person(1));
  ASSERT_TRUE(jail && hideout);
  PlayerRecord* jailed = Person(3);
  PlayerRecord* held = Person(3);
  jailed->Kerker = 2;
  held->Kerker = 3;
  // Both prisoners have a Kerker count. What sets them apart is that the hideout's first data word
  // names the second one, which keeps him off the town's plan.
  gm_SetI32(hideout->Daten, 0, held->PlayerID);
  int32_t slots[8];
  ASSERT_EQ(lc_KerkerInsassen(slots, 8), 1);
  // The list is filled with player slots, not with player ids.
  EQ(slots[0], jailed->Slot);
}

TEST_F(RoomJobs, TheBribeRequestAndASecondBribe) {
  PlayerRecord* jailer = Person(3);
  HandlungRequest r;
  // The request is owned by the jailer, while the data words carry the briber, the jailer and the
  // sum in that order.
  lc_KerkerBestechungRequest(me, jailer, 250, &r);
  EQ(r.Typ, 57);
  EQ(r.Owner, jailer->PlayerID);
  EQ(r.Target, -1);
  EQ(r.Flags, 9);
  EQ(I32(r.Daten, 0), me->PlayerID);
  EQ(I32(r.Daten, 4), jailer->PlayerID);
  EQ(I32(r.Daten, 8), 250);
  EQ(lc_HatBestechung(me), 0);
  ASSERT_NE(Put(57, me->PlayerID), nullptr);
  EQ(lc_HatBestechung(me), 1) << "a second attempt is refused";
}

TEST_F(RoomJobs, AConvertingPriestTakesHisChildrenNotHisSpouse) {
  PlayerRecord* spouse = Person(3);
  PlayerRecord* child = Person(8);
  ASSERT_TRUE(spouse && child);
  me->Faith = 0;
  spouse->Faith = 0;
  child->Faith = 0;
  me->Spouse = spouse->PlayerID;
  // All places are set to -1 first, so that the one child entered next is the only one the
  // conversion can find.
  for (int32_t& c : me->Children) c = -1;
  me->Children[0] = child->PlayerID;
  const int slot = lc_KircheKonvertieren(me);
  ASSERT_GE(slot, 0);
  // The conversion is posted as a request and takes effect only when the game steps. Four steps
  // are the limit, so a request that stays pending fails the assertion below instead of looping
  // forever.
  for (int i = 0; i < 4 && cm_GetRequestState(slot) == CM_PENDING; ++i) lcfix::Step();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE);
  EQ(me->Faith, 1);
  EQ(child->Faith, 1);
  EQ(spouse->Faith, 0);
}

TEST_F(RoomJobs, DemoBuildingsHoldTheirRooms) {
  struct Case {
    int prot;
    std::vector<int> rooms;
  };
  const Case cases[] = {
      {P_HIDEOUT_1, {84, 77, 92, 96, 101}},
      {P_GUARD, {326, 332, 325}},
      {P_TOWN_HALL, {270, 272, 276}},
      {P_CHURCH, {229, 240, 242, 247}},
      {P_JAIL, {183, 186, 187}},
  };
  // The search goes deep because a room may lie inside another object of the house and not
  // directly in its list.
  for (const Case& c : cases) {
    GebaeudeInst* g = Building(c.prot, nullptr);
    ASSERT_NE(g, nullptr) << c.prot;
    for (int room : c.rooms)
      EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, room, GM_OK_DEEP), nullptr)
          << "prototype " << c.prot << " room " << room;
  }
}

}  // namespace
