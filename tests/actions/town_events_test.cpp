// Town events the chronicle starts: the markers that count down, the stake
// and its payout, the feast's hour, and the mercenaries who plunder a
// workshop's store or damage a residence.
#include <cstring>

#include "actions_fixture.h"
#include "gm.h"
#include "he.h"
#include "he_msgbox.h"
#include "he_town_events.h"
#include "sim.h"

namespace {

// Building types for the workshop and the residence, the prototype number of the store object
// inside the workshop, and the good laid into it.
enum { kEvtWorkshop = 8, kEvtResidence = 2, kEvtStockProt = 42, kEvtGood = 371 };

class TownEventsTest : public DemoTreeActionTest {
 protected:
  // The base fixture comes first, since the texts and prices are set on what it loads. The static
  // price option must be on before the coin prices are worked out. English is loaded because one
  // test looks for the word "plundered". The clock stands at round 9, 12:00.
  void SetUp() override {
    DemoTreeActionTest::SetUp();
    LoadTexts("english");
    gm_Opt.static_prices = 1;
    gm_EvalCoinPrices();
    gm_Now = {9, 12, 0, 0};
  }
  // The option and the clock are globals that outlive the test, so they are put back before the
  // base fixture takes the rest down.
  void TearDown() override {
    gm_Opt.static_prices = 0;
    gm_Now = {};
    DemoTreeActionTest::TearDown();
  }
  // Fills a request with neutral values: -1 for the target and for each participant, and -1 as the
  // person when there is no owner. The start is the present game time, so gm_Now must be set
  // before the call. Callers add their own Daten.
  HandlungRequest Event(int type, const PlayerRecord* owner, uint8_t flags) {
    HandlungRequest r = Request(type, owner ? owner->PlayerID : -1, flags);
    r.Target = -1;
    r.Start = gm_Now;
    for (int32_t& t : r.Teilnehmer) t = -1;
    return r;
  }
  static int32_t Cash(PlayerRecord& p) { return gm_GetListMoney(gm_ListOf(&p)); }
  // The store of a new workshop of the person, holding only the good with
  // the usable amount (one more unit stands for its slot).
  ObjektInst* Store(PlayerRecord& p, int32_t usable) {
    GebaeudeInst* g = Building(kEvtWorkshop, p);
    if (!g) return nullptr;
    ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, kEvtStockProt, GM_OK_DEEP);
    if (!store) return nullptr;
    // The store is emptied first because Usable looks at the first child alone, which must be the
    // good added here. For 8 usable units 9 are added.
    gm_FreeObjektList(gm_ListOf(store));
    gm_AddObjekt(store->ObjID, kEvtGood, usable + 1);
    return store;
  }
  // An empty store has no first child and counts as 0 units.
  static int32_t Usable(ObjektInst* store) {
    ObjektInst* o = gm_FirstChild(store);
    return o ? gm_GetUsableAmount(store, o) : 0;
  }
};

// Talent 252 gives 126 + 64 = 190, so draw 189 doubles and 190 does not. The half point counts
// too: talent 1 gives 64.5 and still beats a draw of 64, and talent 255 gives 191.5 and beats 191.
TEST_F(TownEventsTest, TheStakeDoublesByTalentAndPaysTwiceOrHalf) {
  // 0.5 x talent + 64 above the draw: at talent 252 the draws 0..189.
  struct {
    int talent, r;
    bool doubles;
  } draws[] = {{252, 0, true}, {252, 189, true}, {252, 190, false}, {252, 255, false},
               {0, 63, true}, {0, 64, false}, {255, 191, true}, {255, 192, false}, {1, 64, true}};
  for (const auto& c : draws) {
    SCOPED_TRACE(c.talent * 1000 + c.r);
    EXPECT_EQ(he_StakeDoubles(c.talent, c.r), c.doubles);
  }
  // Going through all 256 draws gives the exact share of wins, 190 of 256, and shows there is no
  // gap between the edges tested above.
  int wins = 0;
  for (int r = 0; r < 256; ++r) wins += he_StakeDoubles(252, r);
  EXPECT_EQ(wins, 190);
  struct {
    int32_t stake;
    bool doubled;
    // A lost stake pays half, rounded down: 1001 gives 500 and 1 gives 0. Doubling stops at
    // INT32_MAX instead of overflowing.
    int32_t payout;
  } pays[] = {{1000, true, 2000}, {1000, false, 500}, {1001, false, 500}, {1, false, 0},
              {0, true, 0}, {INT32_MAX, true, INT32_MAX}};
  for (const auto& c : pays) {
    SCOPED_TRACE(c.stake);
    EXPECT_EQ(he_StakePayout(c.stake, c.doubled), c.payout);
  }
}

// The share is a quarter rounded down, raised to one unit for small stores: 3 gives 1, 7 gives 1,
// 10 gives 2 and 100 gives 25.
TEST_F(TownEventsTest, PlunderersTakeAQuarterButAtLeastOneUnit) {
  struct {
    int32_t usable, taken;
  } cases[] = {{1, 1}, {3, 1}, {4, 1}, {7, 1}, {8, 2}, {10, 2}, {100, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usable);
    EXPECT_EQ(he_PlunderShare(c.usable), c.taken);
  }
}

TEST_F(TownEventsTest, MarkersCountDownAtRoundStartsAndLiveADay) {
  // Robber knights with two extra runs and the stake with four: freed at
  // the run that finds the counter at 0.
  struct {
    int type;
    uint8_t count;
    // Round starts the marker survives. One further run after these must free it.
    int runs_alive;
  } cases[] = {{HE_EVT_RAUBRITTER, 2, 2}, {HE_EVT_RAUBRITTER, 0, 0}, {HE_EVT_KOMMENTARE, 5, 0},
               {HE_EVT_BETEILIGUNG, 4, 4}};
  PlayerRecord& owner = Person(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type * 10 + c.count);
    HandlungRequest r = Event(c.type, &owner, HE_FLAG_LOCAL | HE_FLAG_ROUNDSTART);
    r.Daten[0] = c.count;
    // This writes 32 bits over the count set just above, so for this type the 5 merely labels the
    // trace and Data holds 41. The marker keeps 42 at offset 4, one more than the 41 it was given.
    if (c.type == HE_EVT_KOMMENTARE) he_SetI32(r.Daten, 0, 41);
    if (c.type == HE_EVT_BETEILIGUNG) he_SetI32(r.Daten, 4, 1000);
    Handlung* h = Made(Create(r));
    ASSERT_NE(h, nullptr) << err_LastMessage();
    // The id is kept because the action is freed during the test and its pointer must not be
    // followed after that.
    const int32_t id = h->Id;
    EXPECT_EQ(gm_TimeDiffMinutes(&gm_Now, &h->Next), 24 * 60);
    if (c.type == HE_EVT_KOMMENTARE) {
      EXPECT_EQ(he_GetI32(h->Data, 4), 42);
    }
    // The clock alone does not count them.
    gm_AddTime(&gm_Now, 30, 0, 0);
    he_RunDue();
    ASSERT_NE(he_FindById(id), nullptr);
    EXPECT_EQ(h->Data[0], c.type == HE_EVT_KOMMENTARE ? 41 : c.count);
    // With a count of 2 the marker lives through two runs, at counter 2 and 1, and the run after
    // the loop finds 0 and frees it.
    for (int k = 0; k < c.runs_alive; ++k) {
      he_RunRoundStart();
      ASSERT_NE(he_FindById(id), nullptr) << "run " << k;
    }
    he_RunRoundStart();
    Step();
    EXPECT_EQ(he_FindById(id), nullptr);
  }
}

// A talent of 126 reads as 126 / 252 = 0.5. The marker names two talents in Daten 0 and 1 and
// takes a sixth from each while it lives, so the effect ends with the marker and the stored bytes
// need no repair.
TEST_F(TownEventsTest, ATalentMarkerLowersItsTwoTalentsForADay) {
  PlayerRecord& p = Person(5);
  p.Talente[3] = 126;
  p.Talente[2] = 126;
  p.Talente[0] = 126;
  HandlungRequest r = Event(HE_TALENT_MARKER, &p, HE_FLAG_LOCAL);
  r.Daten[0] = 3;
  r.Daten[1] = 2;
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr) << err_LastMessage();
  const int32_t id = h->Id;
  Step();
  EXPECT_EQ(gm_TimeDiffMinutes(&gm_Now, &h->Next), 24 * 60);
  EXPECT_NEAR(gm_GetPlayerTalent(&p, 3), 0.5f - 1 / 6.0f, 1e-4);
  EXPECT_NEAR(gm_GetPlayerTalent(&p, 2), 0.5f - 1 / 6.0f, 1e-4);
  EXPECT_NEAR(gm_GetPlayerTalent(&p, 0), 0.5f, 1e-4) << "a talent it does not name";
  gm_AddTime(&gm_Now, 23, 0, 0);
  he_RunDue();
  Step();
  ASSERT_NE(he_FindById(id), nullptr) << "still within its day";
  // 25 hours after the start the day is over, but the end comes in two steps: the due run sends a
  // command that makes the state negative, and the next due run frees the action.
  gm_AddTime(&gm_Now, 2, 0, 0);
  he_RunDue();
  Step();
  ASSERT_NE(he_FindById(id), nullptr);
  EXPECT_LT(+h->State, 0) << "ended on every machine by command";
  gm_AddTime(&gm_Now, 0, 1, 0);
  he_RunDue();
  EXPECT_EQ(he_FindById(id), nullptr) << "over after a day";
  EXPECT_NEAR(gm_GetPlayerTalent(&p, 3), 0.5f, 1e-4);
}

TEST_F(TownEventsTest, TheStakePaysByTheOwnersTalentAtTheFifthRoundStart) {
  for (int talent : {0, 252}) {
    for (uint32_t seed : {1u, 7u, 99u}) {
      SCOPED_TRACE(talent * 1000 + static_cast<int>(seed));
      PlayerRecord& owner = Person(6);
      owner.Talente[0] = static_cast<uint8_t>(talent);
      HandlungRequest r = Event(HE_EVT_BETEILIGUNG, &owner, HE_FLAG_PERSONAL | HE_FLAG_ROUNDSTART);
      r.Daten[0] = 4;
      he_SetI32(r.Daten, 4, 1000);
      Handlung* h = Made(Create(r));
      ASSERT_NE(h, nullptr) << err_LastMessage();
      const int32_t id = h->Id;
      for (int k = 0; k < 4; ++k) he_RunRoundStart();
      // The draw the fifth run makes on this machine's generator.
      sim_SeedDriverRandom(seed);
      // Seeding, drawing and seeding again shows the test the very number the fifth run will draw.
      // It holds only if nothing else draws from this generator before the stake does.
      const int draw = sim_DriverRandom(256);
      sim_SeedDriverRandom(seed);
      const int32_t before = Cash(owner);
      const int boxes = Count(HE_MESSAGEBOX);
      he_RunRoundStart();
      // Several steps are run so that commands sent by other commands, such as the payout and its
      // message, are carried out too.
      for (int k = 0; k < 4; ++k) Step();
      EXPECT_EQ(he_FindById(id), nullptr);
      // For talent 0 the draw must be below 64, for talent 252 below 190. The stake of 1000 then
      // brings 2000, otherwise 500.
      const bool doubled = 0.5 * talent + 64 > draw;
      EXPECT_EQ(Cash(owner) - before, doubled ? 2000 : 500);
      EXPECT_EQ(Count(HE_MESSAGEBOX), boxes + 1);
    }
  }
}

TEST_F(TownEventsTest, TheFeastBeginsTwoToFiveHoursAfterItsStart) {
  bool seen[4] = {};
  for (uint32_t seed = 1; seed < 40; ++seed) {
    sim_SeedDriverRandom(seed);
    HandlungRequest r = Event(HE_EVT_STADTFEST, nullptr, HE_FLAG_LOCAL);
    // From a start at 12:00 the feast falls between 14:00 and 17:00 on the same day, so the hours
    // can simply be subtracted.
    r.Start.hour = 12;
    r.Start.minute = 0;
    Handlung* h = Made(Create(r));
    ASSERT_NE(h, nullptr) << err_LastMessage();
    const int later = h->Next.hour - 12;
    ASSERT_GE(later, 2);
    ASSERT_LE(later, 5);
    // Each of the four delays, 2 to 5 hours, must come up at least once within the 39 seeds.
    seen[later - 2] = true;
    EXPECT_EQ(he_GetI32(h->Data, 4), -1);
    he_Free(h);
  }
  for (bool s : seen) EXPECT_TRUE(s);
}

// A band that stays away shows as a null action from Made. Of 64 seeds about 32 are expected on
// each side, and the bound of 16 leaves wide room for chance. Bands that came are freed at once,
// so none remain to be counted at the end.
TEST_F(TownEventsTest, HalfOfTheMercenaryBandsNeverCome) {
  for (int type : {HE_EVT_SOELDNER_PLUENDERN, HE_EVT_SOELDNER_MARODIEREN}) {
    SCOPED_TRACE(type);
    PlayerRecord& owner = Person(5);
    int came = 0, vanished = 0;
    for (uint32_t seed = 1; seed <= 64; ++seed) {
      sim_SeedDriverRandom(seed);
      Handlung* h = Made(Create(Event(type, &owner, HE_FLAG_LOCAL)));
      if (h) {
        ++came;
        he_Free(h);
      } else {
        ++vanished;
      }
    }
    EXPECT_GT(came, 16);
    EXPECT_GT(vanished, 16);
    EXPECT_EQ(Count(type), 0);
  }
}


TEST_F(TownEventsTest, PlunderersEmptyAQuarterOfTheStoreAndTellTheOwner) {
  struct {
    int32_t usable, left;
  } cases[] = {{1, 0}, {8, 6}, {20, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usable);
    PlayerRecord& owner = Person(6);
    ObjektInst* store = Store(owner, c.usable);
    ASSERT_NE(store, nullptr) << err_LastMessage();
    // Checks the test's own set-up: the one extra unit must not count as usable.
    ASSERT_EQ(Usable(store), c.usable);
    const int boxes = Count(HE_MESSAGEBOX);
    Handlung* h = nullptr;
    // About half of the bands never come, so seeds are tried until one does.
    for (uint32_t seed = 1; !h && seed < 64; ++seed) {
      sim_SeedDriverRandom(seed);
      h = Made(Create(Event(HE_EVT_SOELDNER_PLUENDERN, &owner, HE_FLAG_LOCAL)));
    }
    ASSERT_NE(h, nullptr);
    const int32_t id = h->Id;
    // The band is due at its start time, and one minute more puts the clock past it.
    gm_AddTime(&gm_Now, 0, 1, 0);
    he_RunDue();
    for (int k = 0; k < 4; ++k) Step();
    EXPECT_EQ(he_FindById(id), nullptr);
    EXPECT_EQ(Usable(store), c.left);
    EXPECT_EQ(Count(HE_MESSAGEBOX), boxes + 1);
    EXPECT_NE(strstr(he_MsgBuffer, "plundered"), nullptr) << he_MsgBuffer;
  }
}

// The damage stops at 0: a condition of 30 ends at 0, not below. The owner also has a workshop at
// 100, which must keep its condition.
TEST_F(TownEventsTest, MaraudersDamageAResidenceByFiftyAndSpareOtherBuildings) {
  struct {
    int condition, after;
  } cases[] = {{100, 50}, {70, 20}, {30, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    PlayerRecord& owner = Person(6);
    GebaeudeInst* shop = Building(kEvtWorkshop, owner);
    GebaeudeInst* home = Building(kEvtResidence, owner);
    ASSERT_TRUE(shop && home) << err_LastMessage();
    shop->Zustand = 100;
    home->Zustand = static_cast<uint8_t>(c.condition);
    Handlung* h = nullptr;
    for (uint32_t seed = 1; !h && seed < 64; ++seed) {
      sim_SeedDriverRandom(seed);
      h = Made(Create(Event(HE_EVT_SOELDNER_MARODIEREN, &owner, HE_FLAG_LOCAL)));
    }
    ASSERT_NE(h, nullptr);
    gm_AddTime(&gm_Now, 0, 1, 0);
    he_RunDue();
    for (int k = 0; k < 4; ++k) Step();
    EXPECT_EQ(Count(HE_EVT_SOELDNER_MARODIEREN), 0);
    // The unary plus turns the byte into an int, so that a failure prints a number and not a
    // character.
    EXPECT_EQ(+home->Zustand, c.after);
    EXPECT_EQ(+shop->Zustand, 100);
  }
  // An owner without a residence gets nothing and no message.
  PlayerRecord& poor = Person(6);
  GebaeudeInst* shop = Building(kEvtWorkshop, poor);
  ASSERT_NE(shop, nullptr);
  shop->Zustand = 100;
  const int boxes = Count(HE_MESSAGEBOX);
  Handlung* h = nullptr;
  for (uint32_t seed = 1; !h && seed < 64; ++seed) {
    sim_SeedDriverRandom(seed);
    h = Made(Create(Event(HE_EVT_SOELDNER_MARODIEREN, &poor, HE_FLAG_LOCAL)));
  }
  ASSERT_NE(h, nullptr);
  gm_AddTime(&gm_Now, 0, 1, 0);
  he_RunDue();
  for (int k = 0; k < 4; ++k) Step();
  EXPECT_EQ(+shop->Zustand, 100);
  EXPECT_EQ(Count(HE_MESSAGEBOX), boxes);
}

}  // namespace
