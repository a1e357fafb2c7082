// Great fire, house fire and storm on small towns whose buildings stand at
// positions the test gives them.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "actions_fixture.h"
#include "gm.h"
#include "he_fire.h"
#include "sim.h"
#include "sv_view.h"
#include "sv_weather.h"

namespace {

// Building types of the demo tables: 4 a workshop, 3 the watch house.
enum { kHouse = 4, kWatch = 3, kMarket = 10 };

// Keyed by the handle a building carries in SceneObj. Each entry must hold three floats, because
// fixture_scene_pos reads all three by index without looking at the size.
std::map<uint32_t, std::vector<float>> s_pos;

// Stands in for the scene's own lookup. An unknown handle gives false and leaves out as it was, so
// a building that At did not place has no position.
bool fixture_scene_pos(uint32_t handle, float out[3]) {
  auto it = s_pos.find(handle);
  if (it == s_pos.end()) return false;
  for (int k = 0; k < 3; ++k) out[k] = it->second[k];
  return true;
}
int fixture_own_pos(const GebaeudeInst* g, float out[3]) { return g && fixture_scene_pos(g->SceneObj, out); }

// Distances between buildings come from s_pos alone: SetUp points both position services at the
// fixtures above, so a test moves a house by writing its entry.
class FireTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    s_pos.clear();
    // The service is a global shared with other tests, so the old pointer is kept before it is
    // overwritten and TearDown puts it back.
    saved_scene_pos_ = gm_Svc.scene_pos;
    gm_Svc.scene_pos = fixture_scene_pos;
    he_FireSvc.own_pos = fixture_own_pos;
    // Storms write into this hourly plan and rain weakens fires, so each test begins dry and
    // leaves nothing behind for the next.
    memset(sv_RainPerHour, 0, sizeof sv_RainPerHour);
    sv_RainParticles = nullptr;
    owner_ = &Person(6);
    gm_Now = {9, 12, 0, 0};
  }
  void TearDown() override {
    gm_Svc.scene_pos = saved_scene_pos_;
    he_ResetFireServices();
    memset(sv_RainPerHour, 0, sizeof sv_RainPerHour);
    sv_RainParticles = nullptr;
    s_pos.clear();
    gm_Now = {};
    ActionTest::TearDown();
  }
  // A building of the type standing at x (y and z 0).
  GebaeudeInst* At(int type, float x) {
    GebaeudeInst* g = Building(type, *owner_);
    EXPECT_NE(g, nullptr);
    if (!g) return nullptr;
    // The handle is derived from the building's id, so no two buildings share a position: id 7
    // gets handle 5007.
    g->SceneObj = 5000 + static_cast<uint32_t>(g->GebID);
    s_pos[uint32_t{g->SceneObj}] = {x, 0.0f, 0.0f};
    // Full condition at the start lets the tests read damage as the distance from 100.
    g->Zustand = 100;
    return g;
  }
  // Prepares a great fire or a storm that begins at the building with id start; -1 leaves the
  // building to be drawn. The target and all participants are set to -1, meaning none.
  HandlungRequest Catastrophe(int type, int32_t start) {
    HandlungRequest r = Request(type, owner_->PlayerID, HE_FLAG_LOCAL);
    r.Start = gm_Now;
    r.Target = -1;
    for (int32_t& t : r.Teilnehmer) t = -1;
    he_SetI32(r.Daten, 0, start);
    he_SetI32(r.Daten, 68, 1000);
    return r;
  }
  // Runs the pool until the action is gone (or the step limit).
  void RunOut(int32_t id, int limit = 400) {
    // The action is looked up anew on each pass because a run may end it and free its record. The
    // limit stops the loop if it never ends.
    for (int k = 0; k < limit && he_FindById(id); ++k) {
      Handlung* h = he_FindById(id);
      // Jumps straight to the next due time instead of ticking through the minutes, and never
      // turns the clock back. The extra second then carries it past the due moment.
      if (gm_TimeDiffMinutes(&gm_Now, &h->Next) > 0) gm_Now = h->Next;
      gm_AddTime(&gm_Now, 0, 0, 1);
      he_RunDue();
      Step();
    }
  }
  bool (*saved_scene_pos_)(uint32_t, float*) = nullptr;
  PlayerRecord* owner_ = nullptr;
};

TEST_F(FireTest, AHouseFireBurnsWeakerNearTheWatchHouseAndAtMostOneAndAHalfTimesFarAway) {
  GebaeudeInst* house = At(kHouse, 0.0f);
  ASSERT_TRUE(house);
  EXPECT_EQ(he_BrandStrength(house, 25), 25) << "a town without a watch house";
  GebaeudeInst* watch = At(kWatch, 600.0f);
  ASSERT_TRUE(watch);
  // The strength scales with the distance over 1000, up to a factor of 1.5, and fractions are cut:
  // 600 away gives 0.6 x 25 = 15, 2000 away gives 1.5 x 25 = 37.5, so 37, and 5000 gives no more
  // than that.
  struct {
    float at;
    int strength;
  } cases[] = {{600.0f, 15}, {2000.0f, 37}, {5000.0f, 37}, {1000.0f, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    s_pos[uint32_t{watch->SceneObj}][0] = c.at;
    EXPECT_EQ(he_BrandStrength(house, 25), c.strength);
  }
}

TEST_F(FireTest, AGreatFireAtNightStartsOnTheNextMorningAndKeepsItsMinutes) {
  GebaeudeInst* house = At(kHouse, 0.0f);
  ASSERT_TRUE(house);
  struct {
    int hour, minute, day_after;
  } cases[] = {{23, 10, 1}, {21, 0, 1}, {3, 40, 0}};
  sim_SeedDriverRandom(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hour);
    // The starting hour is drawn at random, so each case is repeated to try the range 8 to 17 on
    // several draws; the fixed seed keeps the draws alike from run to run.
    for (int k = 0; k < 20; ++k) {
      gm_Now = {9, static_cast<uint16_t>(c.hour), c.minute, 0};
      Handlung* h = Made(Create(Catastrophe(HE_EVT_GROSS_BRAND, house->GebID)));
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(+h->Next.round, 9 + c.day_after);
      EXPECT_GE(+h->Next.hour, 8);
      EXPECT_LE(+h->Next.hour, 17);
      EXPECT_EQ(+h->Next.minute, c.minute);
      he_Free(h);
    }
  }
  gm_Now = {9, 14, 25, 0};
  Handlung* h = Made(Create(Catastrophe(HE_EVT_GROSS_BRAND, house->GebID)));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(+h->Next.hour, 14) << "a fire by day starts at once";
  EXPECT_EQ(+h->Next.minute, 25);
}

TEST_F(FireTest, AGreatFireSpreadsThroughTheLaneNearestFirstAndSparesTheWatchHouseAndFarHouses) {
  // The lane houses all lie within 1000 of the start house and the far one at 1500 does not. The
  // watch house at 100 is nearer than any neighbour, so only its type can keep it out of the
  // group.
  GebaeudeInst* lane[4] = {At(kHouse, 0.0f), At(kHouse, 300.0f), At(kHouse, 900.0f), At(kHouse, -500.0f)};
  GebaeudeInst* far = At(kHouse, 1500.0f);
  GebaeudeInst* watch = At(kWatch, 100.0f);
  for (GebaeudeInst* g : lane) ASSERT_TRUE(g);
  ASSERT_TRUE(far && watch);
  Handlung* h = Made(Create(Catastrophe(HE_EVT_GROSS_BRAND, lane[0]->GebID)));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  std::vector<int32_t> group;
  // The group is kept as 16 ids of four bytes at the front of the data, with -1 in a free place.
  for (int k = 0; k < 16; ++k)
    if (he_GetI32(h->Data, 4 * k) != -1) group.push_back(he_GetI32(h->Data, 4 * k));
  EXPECT_EQ(group, (std::vector<int32_t>{lane[0]->GebID, lane[1]->GebID, lane[2]->GebID, lane[3]->GebID}));
  // Each house fire is seen as it is made: without a scene object it ends
  // at its first run, which lets the great fire go on.
  std::vector<int32_t> burned;
  for (int k = 0; k < 400 && he_FindById(id); ++k) {
    Handlung* g = he_FindById(id);
    if (gm_TimeDiffMinutes(&gm_Now, &g->Next) > 0) gm_Now = g->Next;
    gm_AddTime(&gm_Now, 0, 0, 1);
    he_RunDue();
    Step();
    for (Handlung* f = he_ff_Handlung(1, HE_KEY_TYP, HE_EVT_BRAND); f; f = he_fn_Handlung()) {
      EXPECT_EQ(he_GetI32(f->Data, 76), id);
      EXPECT_EQ(+f->OwnerId, owner_->PlayerID);
      // A fire still burning on the next pass is not listed twice, since only the last entry is
      // compared. A house catching fire again after another one would still show up.
      if (burned.empty() || burned.back() != he_GetI32(f->Data, 0)) burned.push_back(he_GetI32(f->Data, 0));
    }
  }
  EXPECT_EQ(he_FindById(id), nullptr) << "the great fire ends when its last house fire is out";
  // The start house first, then each time the house nearest the one that
  // caught fire last: from 0 the house at 300; from there 900 (600 away)
  // before -500 (800 away); -500 last.
  EXPECT_EQ(burned, (std::vector<int32_t>{lane[0]->GebID, lane[1]->GebID, lane[2]->GebID, lane[3]->GebID}));
}

TEST_F(FireTest, AHouseFireDamagesByTheMinutesOfDaylightAndRainQuenchesIt) {
  GebaeudeInst* house = At(kHouse, 0.0f);
  ASSERT_TRUE(house);
  // Static because the global sv_RainParticles points at it and may still do so when the test
  // returns early, until TearDown clears the pointer.
  static int32_t rain[1];
  struct {
    int rain;
    int from_hour, to_hour;
    int strength, condition;
  } cases[] = {
      {0, 12, 13, 25 - 20, 80},        // 60 minutes: 20 points each
      {500, 12, 13, 25 - 34, 80},      // rain 500: 1.7 x 20 of the strength
      {0, 3, 5, 25, 100},              // at night nothing burns down
      {0, 22, 24, 25 - 20, 80},        // only the hour until 23:00 counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from_hour * 1000 + c.rain);
    house->Zustand = 100;
    rain[0] = c.rain;
    sv_RainParticles = c.rain ? rain : nullptr;
    gm_Now = {9, static_cast<uint16_t>(c.from_hour), 0, 0};
    HandlungRequest r = Request(HE_EVT_BRAND, owner_->PlayerID);
    r.Start = gm_Now;
    r.Target = house->GebID;
    he_SetI32(r.Daten, 0, house->GebID);
    he_SetI32(r.Daten, 4, 25);
    Handlung* h = Made(Create(r));
    ASSERT_NE(h, nullptr);
    // Puts the fire by hand into the state whose next run reckons the damage, so the case needs
    // none of the runs before it.
    h->State = 1;
    h->Data[8] = 2;
    // The whole span passes in one step and the run falls due at its end, so a single run has to
    // account for all of it. From 22:00 to 24:00 that is 120 minutes, of which 60 count.
    gm_AddTime(&gm_Now, c.to_hour - c.from_hour, 0, 0);
    h->Next = gm_Now;
    gm_AddTime(&gm_Now, 0, 0, 1);
    he_RunDue();
    Step();
    ASSERT_EQ(he_FindById(h->Id), h);
    EXPECT_EQ(he_GetI32(h->Data, 4), c.strength);
    EXPECT_EQ(house->Zustand, c.condition);
    EXPECT_EQ(+h->State, 0) << "the next flame stage follows";
    he_Free(h);
  }
}

// The burning house of this machine's player says its line to him now and
// then, timed by this machine's tick clock: two machines whose clocks stand
// apart keep the same record of the fire.
TEST_F(FireTest, AHouseFireOfThisMachinesPlayerKeepsTheSameRecordWhateverTheTickClock) {
  GebaeudeInst* house = At(kHouse, 0.0f);
  ASSERT_TRUE(house);
  ASSERT_EQ(he_CurrentPlayer(), owner_) << "the player lives in the burning house";
  const uint32_t ticks[2] = {1000, 90000}, saved_ticks = tb_Ticks;
  Handlung records[2];
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(ticks[k]);
    // An hour by day costs 20 points, which takes 30 down to 10.
    house->Zustand = 30;
    tb_Ticks = ticks[k];
    gm_Now = {9, 12, 0, 0};
    HandlungRequest r = Request(HE_EVT_BRAND, owner_->PlayerID);
    r.Start = gm_Now;
    r.Target = house->GebID;
    he_SetI32(r.Daten, 0, house->GebID);
    he_SetI32(r.Daten, 4, 25);
    Handlung* h = Made(Create(r));
    ASSERT_NE(h, nullptr);
    h->State = 1;
    h->Data[8] = 2;
    gm_AddTime(&gm_Now, 1, 0, 0);
    h->Next = gm_Now;
    gm_AddTime(&gm_Now, 0, 0, 1);
    he_RunDue();
    Step();
    ASSERT_EQ(he_FindById(h->Id), h);
    EXPECT_EQ(house->Zustand, 10) << "burnt down to where the line is said";
    // The entry is named by its index in the pool, hence the pointer difference. The copy outlives
    // the record, which is freed before the second fire is made.
    ASSERT_TRUE(he_HashedEntry(static_cast<int>(h - Handlungen), &records[k]));
    records[k].Id = 0;  // each fire has an id of its own
    he_Free(h);
  }
  tb_Ticks = saved_ticks;
  // Comparing all bytes catches a tick value kept in any field of the copies, not just in those a
  // test would think to name.
  EXPECT_EQ(memcmp(&records[0], &records[1], sizeof(Handlung)), 0);
}

TEST_F(FireTest, AHouseFireWithoutItsBuildingOrStrengthEnds) {
  GebaeudeInst* house = At(kHouse, 0.0f);
  ASSERT_TRUE(house);
  HandlungRequest r = Request(HE_EVT_BRAND, owner_->PlayerID);
  r.Start = gm_Now;
  he_SetI32(r.Daten, 0, 987654);
  EXPECT_EQ(Made(Create(r)), nullptr) << "no such building";
  he_SetI32(r.Daten, 0, house->GebID);
  he_SetI32(r.Daten, 4, 25);
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  h->State = 1;
  // The strength is taken away only after creation, so the ending is tested on a fire already
  // under way.
  he_SetI32(h->Data, 4, 0);
  const int32_t id = h->Id;
  h->Next = gm_Now;
  gm_AddTime(&gm_Now, 0, 1, 0);
  he_RunDue();
  // The driving machine ends it on every machine by its state.
  Step();
  // The first run only sends the new state and Step carries it out; this second run finds that
  // state and removes the action.
  he_RunDue();
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(house->Zustand, 100);
}

TEST_F(FireTest, AStormPlansStormWeatherForTheNextThreeHoursOfTheDayOnly) {
  GebaeudeInst* house = At(kHouse, 0.0f);
  ASSERT_TRUE(house);
  struct {
    int hour, minute;
    std::vector<int> hours;
  } cases[] = {{22, 30, {23}}, {10, 0, {11, 12, 13}}, {23, 0, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hour);
    memset(sv_RainPerHour, 0, sizeof sv_RainPerHour);
    gm_Now = {9, static_cast<uint16_t>(c.hour), c.minute, 0};
    Handlung* h = Made(Create(Catastrophe(HE_EVT_WIRBELSTURM, house->GebID)));
    ASSERT_NE(h, nullptr);
    gm_AddTime(&gm_Now, 0, 0, 1);
    he_RunDue();
    for (int k = 0; k < SV_DAY_HOURS; ++k) {
      const bool storm = std::find(c.hours.begin(), c.hours.end(), k) != c.hours.end();
      EXPECT_EQ(sv_RainPerHour[k], storm ? 1000 : 0) << k;
      // The plan has two halves of SV_DAY_HOURS entries, the amount for each hour first and then a
      // second value for the same hour. Both must change together.
      EXPECT_EQ(sv_RainPerHour[SV_DAY_HOURS + k], storm ? 3 : 0) << k;
    }
    EXPECT_EQ(+h->State, 1);
    EXPECT_EQ(+h->Next.minute, 0);
    // Adding 24 before the remainder handles midnight: from 22 to 0 it is (0 + 24 - 22) % 24 = 2.
    EXPECT_EQ(int((h->Next.hour + 24 - c.hour) % 24), 2) << "the damage comes two hours on";
    he_Free(h);
  }
}

TEST_F(FireTest, AStormDamagesItsWholeGroupOnceAndEnds) {
  GebaeudeInst* start = At(kHouse, 0.0f);
  // The houses at 999 and 1001 stand on either side of the limit. The near one is a watch house,
  // which a storm strikes although a great fire spares it.
  GebaeudeInst* near = At(kWatch, 999.0f);
  GebaeudeInst* far = At(kHouse, 1001.0f);
  ASSERT_TRUE(start && near && far);
  GebaeudeInst* market = Building(kMarket, *owner_);
  // The market place is checked only if it could be built; the rest of the test holds without it.
  if (market) {
    market->SceneObj = 5000 + static_cast<uint32_t>(market->GebID);
    s_pos[uint32_t{market->SceneObj}] = {10.0f, 0.0f, 0.0f};
    market->Zustand = 100;
  }
  Handlung* h = Made(Create(Catastrophe(HE_EVT_WIRBELSTURM, start->GebID)));
  ASSERT_NE(h, nullptr);
  RunOut(h->Id);
  EXPECT_EQ(Count(HE_EVT_WIRBELSTURM), 0);
  for (GebaeudeInst* g : {start, near}) {
    // One strike costs 5 to 9 points. A second would bring the loss to at least 10 and fall below
    // this bound.
    EXPECT_GE(g->Zustand, 100 - 9) << +g->GebID;
    EXPECT_LE(g->Zustand, 100 - 5) << +g->GebID;
  }
  EXPECT_EQ(far->Zustand, 100) << "outside the radius";
  if (market) {
    EXPECT_EQ(market->Zustand, 100) << "the market place is never struck";
  }
}

TEST_F(FireTest, AGreatFireWithoutNeighboursBurnsItsStartHouseAlone) {
  GebaeudeInst* alone = At(kHouse, 0.0f);
  GebaeudeInst* far = At(kHouse, 5000.0f);
  ASSERT_TRUE(alone && far);
  Handlung* h = Made(Create(Catastrophe(HE_EVT_GROSS_BRAND, alone->GebID)));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  std::vector<int32_t> burned;
  for (int k = 0; k < 100 && he_FindById(id); ++k) {
    const GameTime next = he_FindById(id)->Next;
    if (gm_TimeDiffMinutes(&gm_Now, &next) > 0) gm_Now = next;
    gm_AddTime(&gm_Now, 0, 0, 1);
    he_RunDue();
    Step();
    for (Handlung* f = he_ff_Handlung(1, HE_KEY_TYP, HE_EVT_BRAND); f; f = he_fn_Handlung()) {
      const int32_t at = he_GetI32(f->Data, 0);
      bool seen = false;
      // Here the whole list is searched, so the result says which houses burned, not how often or
      // in what order.
      for (int32_t b : burned) seen = seen || b == at;
      if (!seen) burned.push_back(at);
    }
  }
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(burned, (std::vector<int32_t>{alone->GebID}));
}

TEST_F(FireTest, ACatastropheToBeDrawnInATownWithoutBuildingsIsRefused) {
  for (int type : {HE_EVT_GROSS_BRAND, HE_EVT_WIRBELSTURM}) {
    SCOPED_TRACE(type);
    // With -1 the start must be drawn from the town's buildings, and SetUp places none. The
    // creation then fails and leaves no record in the pool.
    EXPECT_EQ(Made(Create(Catastrophe(type, -1))), nullptr);
    EXPECT_EQ(Count(type), 0);
  }
}

}  // namespace
