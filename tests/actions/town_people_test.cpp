// The working people's day (to work by the season's hours, home at night)
// and the town people's walks: accidents, taverns, the choice of a tavern.
#include <algorithm>
#include <map>

#include "actions_fixture.h"
#include "ch.h"
#include "ai.h"
#include "gm_market.h"
#include "gm_relations.h"
#include "gs.h"
#include "he_hiring.h"
#include "he_kidnap.h"
#include "he_sim.h"
#include "he_staff.h"
#include "he_workers.h"
#include "he_workplace.h"
#include "sim.h"

namespace {

// Action type numbers, handed to Start by the tests below.
enum { kRoutine = 58, kAccidents = 102, kTavern = 104, kImmigration = 109 };

// One recorded movement command: its number, the person and building it names, and the game time
// at which it ran, not the time at which it was sent.
struct TpMove {
  int cmd;
  int32_t person, geb;
  int hour, minute;
};
// The command handler and the scene function are plain functions without access to the fixture, so
// what they share with the tests lives in globals, emptied before each test.
std::vector<TpMove> tp_moves;
std::map<uint32_t, float> tp_pos;  // scene handle -> x

// Stands in for the movement commands. It notes the person (offset 16) and the building (offset
// 20) and reports the command as done at once. No figure is moved, so a test that needs someone
// elsewhere must set the figure's building itself.
int tp_record_move(cm_Command* c, cm_RequestState* st) {
  tp_moves.push_back({c->Id, cm_GetI32(c, 16), cm_GetI32(c, 20), gm_Now.hour, gm_Now.minute});
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}
// Answers position queries from the test's own table. Only x differs between buildings, so the
// distance between two of them is the difference of their x. An unknown handle is reported as
// having no position.
bool tp_scene_pos(uint32_t h, float out[3]) {
  auto it = tp_pos.find(h);
  if (it == tp_pos.end()) return false;
  out[0] = it->second;
  out[1] = out[2] = 0;
  return true;
}

// Sets up a town without a scene: buildings get made-up handles and positions, movement commands
// are recorded instead of carried out, and the random generator has a fixed seed. Tests start an
// action, drive the clock with RunUntil or by hand, and then read the recorded moves or the
// persons' records.
class TownPeopleTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    saved_svc_ = gm_Svc;
    gm_Svc.scene_pos = tp_scene_pos;
    tp_moves.clear();
    tp_pos.clear();
    // Commands 47, 48, 53 and 77 go to the recorder. The tests below read 53 as walking to a
    // building and 48 as being placed there.
    for (int id : {47, 48, 53, 77}) cm_ExecTable[id] = tp_record_move;
    sim_SeedDriverRandom(12345);
  }
  void TearDown() override {
    // The figures are looked up by handle because one may already be gone after a death, in which
    // case the lookup gives null and nothing is killed twice.
    for (uint32_t f : figures_)
      if (ch_t* c = ch_FromHandle(f)) ch_Kill(c);
    gm_Svc = saved_svc_;
    gm_Now = {};
    ActionTest::TearDown();
  }
  // A building of the type at x in the town, with a 3D object.
  GebaeudeInst* Place(int type, uint16_t occupant, float x) {
    GebaeudeInst* g = Building(type, occupant);
    // The ASSERT macros return without a value and cannot be used in a function with a result,
    // hence an EXPECT followed by a return of null.
    EXPECT_NE(g, nullptr);
    if (!g) return nullptr;
    // The building's index makes the handle unique, for example 903 for the building at index 3,
    // so each one has its own entry in the position table.
    const uint32_t handle = 900 + (uint32_t)(g - lpGebaeudeINST);
    g->SceneObj = handle;
    tp_pos[handle] = x;
    return g;
  }
  // A worker of the workplace living in the home, its figure standing in
  // the building given.
  PlayerRecord& Worker(GebaeudeInst* work, GebaeudeInst* home, GebaeudeInst* at) {
    PlayerRecord& p = Person(0);
    p.Beruf = 1;
    p.Arbeitsplatz = gm_GebHandle(work);
    // Without a home the field is 0, which the tests read as homeless. Without a building to stand
    // in, the figure's building is -1.
    p.Wohnung = home ? gm_GebHandle(home) : 0;
    ch_t* f = ch_Create();
    EXPECT_NE(f, nullptr);
    f->BuildingId = at ? at->GebID : -1;
    f->RoomId = -1;
    p.Figur = ch_Handle(f);
    figures_.push_back(p.Figur);
    return p;
  }
  // The action starts at the present game time, so gm_Now must be set before this is called.
  Handlung* Start(int type, const PlayerRecord& owner) {
    HandlungRequest r = Request(type, owner.PlayerID, HE_FLAG_LOCAL | HE_FLAG_PERSONAL);
    r.Start = gm_Now;
    return Made(Create(r));
  }
  // Runs the clock minute by minute up to the hour given.
  void RunUntil(int hour, int minute = 0) {
    // Compares hour and minute but not the round. The target must therefore lie later on the same
    // day, and a time already past returns at once. In each minute the clock moves first, then the
    // due actions run, then Step carries out the commands they sent.
    while (gm_Now.hour < hour || (gm_Now.hour == hour && gm_Now.minute < minute)) {
      gm_AddTime(&gm_Now, 0, 1, 0);
      he_RunDue();
      Step();
    }
  }
  // Returns copies in the order in which the commands ran, so the first entry is the earliest
  // move.
  std::vector<TpMove> MovesOf(int cmd, int32_t person) const {
    std::vector<TpMove> out;
    for (const TpMove& m : tp_moves)
      if (m.cmd == cmd && m.person == person) out.push_back(m);
    return out;
  }
  std::vector<uint32_t> figures_;  // handles: a death frees its figure itself
  gm_Services saved_svc_;
};

TEST_F(TownPeopleTest, InSummerNobodyWalksInTheMorningAndAllArePlacedAtWorkAtSeven) {
  gm_Now = {1, 6, 0, 0};  // round 1: summer
  PlayerRecord& me = Person(6);
  PlayerRecord& boss = Person(2);
  GebaeudeInst* home = Place(1, GM_NO_SLOT, 0);
  GebaeudeInst* shop = Place(5, boss.Slot, 500);
  std::vector<PlayerRecord*> workers;
  for (int i = 0; i < 3; ++i) workers.push_back(&Worker(shop, home, home));
  Handlung* h = Start(kRoutine, me);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  // The first run comes a quarter of an hour after the start at 6:00.
  EXPECT_EQ((int)h->Next.hour, 6);
  EXPECT_EQ((int)h->Next.minute, 15);
  RunUntil(7, 30);
  for (PlayerRecord* w : workers) {
    SCOPED_TRACE(w->PlayerID);
    EXPECT_TRUE(MovesOf(53, w->PlayerID).empty()) << "nobody walks before work in summer";
    auto placed = MovesOf(48, w->PlayerID);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].geb, (int32_t)shop->GebID);
    // Hour and minute are joined into one number, so 700 stands for 7:00 exactly.
    EXPECT_EQ(placed[0].hour * 100 + placed[0].minute, 700);
    EXPECT_TRUE((uint32_t)w->Flags456 & HE_ROUTINE_AT_WORK);
  }
  // The action is looked up again by its id, since the pointer from the start need not be good
  // after an hour and a half of runs.
  Handlung* now = he_FindById(id);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ((int)now->State, 1);
  EXPECT_EQ((int)now->Next.hour, 21) << "summer's work ends at 21:00";
}

TEST_F(TownPeopleTest, InSpringNearWorkersWalkOneByOneTheFarAndHumanEmployedArePlacedAtEight) {
  gm_Now = {0, 6, 0, 0};  // spring: work from 8, walking before 7
  PlayerRecord& me = Person(6);
  PlayerRecord& boss = Person(2);
  GebaeudeInst* home = Place(1, GM_NO_SLOT, 0);
  GebaeudeInst* near = Place(5, boss.Slot, 1000);
  // The home is at x 0, so this workshop is 7000 away and the near one 1000. Only the distance
  // separates c from a and b; d has the short way too but a human employer.
  GebaeudeInst* far = Place(5, boss.Slot, 7000);
  GebaeudeInst* mine = Place(5, me.Slot, 1000);
  PlayerRecord& a = Worker(near, home, home);
  PlayerRecord& b = Worker(near, home, home);
  PlayerRecord& c = Worker(far, home, home);
  PlayerRecord& d = Worker(mine, home, home);
  ASSERT_NE(Start(kRoutine, me), nullptr);
  RunUntil(8, 30);
  // The clock runs an action in the minute after it is due.
  struct {
    const PlayerRecord* p;
    bool walks;
  } cases[] = {{&a, true}, {&b, true}, {&c, false}, {&d, false}};
  // The cases are listed in walking order, because each walker is compared with the one before.
  // Zero means nobody has walked yet.
  int last_walk = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.p->PlayerID);
    auto walks = MovesOf(53, k.p->PlayerID);
    auto places = MovesOf(48, k.p->PlayerID);
    if (k.walks) {
      ASSERT_EQ(walks.size(), 1u);
      // Minutes of the day make the times comparable: walks must fall between 375 (6:15) and 420
      // (7:00).
      const int at = walks[0].hour * 60 + walks[0].minute;
      EXPECT_GE(at, 6 * 60 + 15);
      EXPECT_LT(at, 7 * 60) << "walking only before start - 1";
      if (last_walk) {
        EXPECT_GE(at - last_walk, 5) << "one walker per run, five minutes apart";
      }
      last_walk = at;
      EXPECT_TRUE(places.empty()) << "a worker on the way is not placed again";
    } else {
      EXPECT_TRUE(walks.empty());
      ASSERT_EQ(places.size(), 1u);
      EXPECT_EQ(places[0].hour, 8);
      EXPECT_LE(places[0].minute, 1);
    }
  }
}

// The day's mark reaches the person's record only when its command runs, as
// on every other machine of the game; until then the routine that sent it
// still knows the worker is on the way. Two runs before the commands run
// send two different walkers, and the evening's runs likewise.
TEST_F(TownPeopleTest, TheDaysMarksReachTheRecordOnlyByTheirCommandAndNobodyIsSentTwiceMeanwhile) {
  gm_Now = {0, 6, 20, 0};  // spring: walking before 7
  PlayerRecord& me = Person(6);
  PlayerRecord& boss = Person(2);
  GebaeudeInst* home = Place(1, GM_NO_SLOT, 0);
  GebaeudeInst* near = Place(5, boss.Slot, 1000);
  PlayerRecord& a = Worker(near, home, home);
  PlayerRecord& b = Worker(near, home, home);
  Handlung* h = Start(kRoutine, me);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  for (int run = 0; run < 2; ++run) {
    Handlung* r = he_FindById(id);
    ASSERT_NE(r, nullptr);
    // The action is made due by hand, and the clock then moves one minute past it. Step is left
    // out of this loop on purpose: the commands stay queued, so the second run has to know the
    // first walker without any mark in the record.
    r->Next = gm_Now;
    gm_AddTime(&gm_Now, 0, 1, 0);
    he_RunDue();
    for (const PlayerRecord* p : {&a, &b}) EXPECT_EQ((uint32_t)p->Flags456 & HE_ROUTINE_AT_WORK, 0u) << "run " << run;
  }
  // Now the queued commands run, both walks are recorded and the marks reach the records.
  Step();
  for (const PlayerRecord* p : {&a, &b}) {
    SCOPED_TRACE(p->PlayerID);
    EXPECT_EQ(MovesOf(53, p->PlayerID).size(), 1u) << "each walks once";
    EXPECT_TRUE((uint32_t)p->Flags456 & HE_ROUTINE_AT_WORK);
  }
  // The evening: both home, each once, the work mark cleared by the command.
  tp_moves.clear();
  // The recorder moved nobody, so the figures are set into the workplace by hand. For the evening
  // they have to be found at work.
  for (PlayerRecord* p : {&a, &b}) {
    ch_t* f = ch_FromHandle(p->Figur);
    ASSERT_NE(f, nullptr);
    f->BuildingId = near->GebID;
  }
  gm_Now = {0, 20, 0, 0};
  Handlung* r = he_FindById(id);
  ASSERT_NE(r, nullptr);
  // State 1 is the evening part of the routine. Setting it skips the hours between.
  r->State = 1;
  for (int run = 0; run < 2; ++run) {
    r = he_FindById(id);
    ASSERT_NE(r, nullptr);
    r->Next = gm_Now;
    gm_AddTime(&gm_Now, 0, 1, 0);
    he_RunDue();
    for (const PlayerRecord* p : {&a, &b}) EXPECT_EQ((uint32_t)p->Flags456 & HE_ROUTINE_HOME, 0u) << "run " << run;
  }
  Step();
  for (const PlayerRecord* p : {&a, &b}) {
    SCOPED_TRACE(p->PlayerID);
    EXPECT_EQ(MovesOf(53, p->PlayerID).size(), 1u) << "each goes home once";
    // Both bits are compared at once: the home mark must be set and the work mark gone.
    EXPECT_EQ((uint32_t)p->Flags456 & (HE_ROUTINE_AT_WORK | HE_ROUTINE_HOME), (uint32_t)HE_ROUTINE_HOME);
  }
}

TEST_F(TownPeopleTest, InTheEveningHumanEmployersWorkersGoFirstThenOneAtATimeAndTheDayEnds) {
  gm_Now = {0, 19, 0, 0};
  PlayerRecord& me = Person(6);
  PlayerRecord& boss = Person(2);
  GebaeudeInst* home = Place(1, GM_NO_SLOT, 0);
  GebaeudeInst* shop = Place(5, boss.Slot, 1000);
  GebaeudeInst* mine = Place(5, me.Slot, 1000);
  PlayerRecord& a = Worker(shop, home, shop);
  PlayerRecord& b = Worker(shop, home, shop);
  PlayerRecord& mine_worker = Worker(mine, home, mine);
  // The morning is skipped in this test, so the mark it would have left is set by hand.
  for (PlayerRecord* p : {&a, &b, &mine_worker}) p->Flags456 = HE_ROUTINE_AT_WORK;
  Handlung* h = Start(kRoutine, me);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  h->State = 1;  // the morning is over
  // The action is moved to 20:00, the hour at which work ends in spring.
  gm_SetTimeOfDay(&h->Next, 20, 0, 0);
  RunUntil(23, 30);
  // In this order, each at a run of its own five minutes after the last.
  int last = 0;
  // The order of this list is the order expected: the human employer's worker first, then the two
  // others. Three runs five minutes apart all fit before 20:20.
  for (const PlayerRecord* p : {&mine_worker, &a, &b}) {
    SCOPED_TRACE(p->PlayerID);
    auto walks = MovesOf(53, p->PlayerID);
    ASSERT_EQ(walks.size(), 1u);
    EXPECT_EQ(walks[0].geb, (int32_t)home->GebID);
    const int at = walks[0].hour * 60 + walks[0].minute;
    EXPECT_LE(at, 20 * 60 + 20);
    if (last) {
      EXPECT_GE(at - last, 5);
    }
    last = at;
    EXPECT_EQ((uint32_t)p->Flags456 & (HE_ROUTINE_AT_WORK | HE_ROUTINE_HOME), (uint32_t)HE_ROUTINE_HOME)
        << "home today, the work mark cleared";
  }
  EXPECT_EQ(he_FindById(id), nullptr) << "the day ends after the end hour + 2";
}

TEST_F(TownPeopleTest, TheTavernWithTheBestScoreIsChosen) {
  PlayerRecord& host = Person(2);
  GebaeudeInst* home = Place(1, GM_NO_SLOT, 0);
  struct {
    const char* what;
    float x0, x1;
    bool marked1;  // the second tavern's bit 0x0001: counted as next door
    bool homeless;
    // Index in the list of the tavern that must be chosen.
    int want;
  } cases[] = {
      {"equal: the first wins", 1000, 1000, false, false, 0},
      {"the nearer one", 2000, 1000, false, false, 1},
      {"a marked tavern counts as next door", 1000, 3000, true, false, 1},
      {"without a home both count alike", 3000, 1000, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GebaeudeInst* t0 = Place(5, host.Slot, c.x0);
    GebaeudeInst* t1 = Place(5, host.Slot, c.x1);
    if (c.marked1) t1->Flags |= 0x0001;
    PlayerRecord& guest = Person(0);
    // The distance counts from the guest's home at x 0. Without a home there is none to compare,
    // so the taverns at 3000 and 1000 tie and the first in the list wins.
    guest.Wohnung = c.homeless ? 0 : gm_GebHandle(home);
    // The candidates are handed over as a list, so the buildings left from earlier cases take no
    // part in the choice.
    GebaeudeInst* list[2] = {t0, t1};
    int32_t geb = -1, room = -1;
    EXPECT_EQ(he_ChooseWirtshaus(&guest, 2, list, &geb, &room), 1);
    // Only the second tavern's mark changes the third case: by distance alone the one at 1000
    // would beat the one at 3000.
    EXPECT_EQ(geb, (int32_t)list[c.want]->GebID);
  }
}

TEST_F(TownPeopleTest, TheWorkplaceQueryLeavesOutTownPeopleTheJailedAndThoseAlreadyThere) {
  PlayerRecord& boss = Person(2);
  GebaeudeInst* home = Place(1, GM_NO_SLOT, 0);
  GebaeudeInst* shop = Place(5, boss.Slot, 1000);
  struct {
    const char* what;
    int kind;
    bool at_work, jailed;
    // Goes into the person's UiState. 0 is a person who is not away on anything.
    int away_type;
    int want;
  } cases[] = {
      {"a worker at home", 0, false, false, 0, 1},
      {"already at work", 0, true, false, 0, 0},
      {"in jail", 0, false, true, 0, 0},
      {"away on a theft", 0, false, false, 63, 0},
      {"a town person", 13, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a worker who could be sent, at home with a workplace, and changes one
    // thing, so a refusal can be traced to that one condition.
    PlayerRecord& w = Worker(shop, home, c.at_work ? shop : home);
    w.Kind = (uint8_t)c.kind;
    w.Kerker = c.jailed ? 5 : 0;
    w.UiState = (uint8_t)c.away_type;
    int32_t geb = -1, room = -1;
    EXPECT_EQ(he_CheckWorkplace(&w, &geb, &room), c.want);
    // The building is compared only when the query finds a workplace.
    if (c.want) {
      EXPECT_EQ(geb, (int32_t)shop->GebID);
    }
  }
}

// The safety equipment of a workshop: its first installed slot made a
// class-2 slot of the value.
void tp_set_safety(GebaeudeInst* g, int value) {
  // The slots belong to the prototype, which all buildings of a type share, so the const is cast
  // away and the change applies to each building of this type. A condition of 100 lets the slot
  // count with its full value.
  GebaeudeProt* gp = const_cast<GebaeudeProt*>(gm_GebProt(g->Prot));
  gp->SlotClass[0] = 2;
  gp->SlotValue[0] = (uint8_t)value;
  g->Zustand = 100;
}

TEST_F(TownPeopleTest, SafetyOfOneHundredPreventsEveryAccidentAndInjuriesStayInRange) {
  struct {
    int safety;
    bool any;
  } cases[] = {{100, false}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.safety);
    // Persons and buildings are cleared between the cases, so that the walk of the second case
    // does not meet the workers of the first.
    gm_ResetPlayers();
    gm_ClearGebaeude();
    gm_Now = {0, 9, 0, 0};
    PlayerRecord& me = Person(6);
    PlayerRecord& boss = Person(2);
    GebaeudeInst* shop = Place(5, boss.Slot, 0);
    tp_set_safety(shop, c.safety);
    // The accident test rests on this value, so it is checked through the game's own query before
    // the action starts.
    EXPECT_EQ(gm_GetGebaeudeSlotValue(shop, 2, true), c.safety);
    std::vector<PlayerRecord*> workers;
    std::vector<int32_t> before;
    for (int i = 0; i < 24; ++i) {
      workers.push_back(&Worker(shop, nullptr, shop));
      workers.back()->VitMod = 2000;  // strong enough to live through any injury
      before.push_back(workers.back()->VitMod);
    }
    Handlung* h = Start(kAccidents, me);
    ASSERT_NE(h, nullptr);
    const int32_t id = h->Id;
    EXPECT_EQ((int)h->Next.hour, 10);
    // One whole walk over the 768 slots: 64 runs of 12.
    for (int run = 0; run < 64 && he_FindById(id); ++run) {
      // The clock jumps straight to the next due time instead of passing through each minute.
      gm_Now = he_FindById(id)->Next;
      gm_AddTime(&gm_Now, 0, 0, 1);  // the clock runs what is past due
      he_RunDue();
      Step();
    }
    // Data at offset 8 is the walk's position among the person slots. It is back at 0 after 64 x
    // 12 = 768.
    EXPECT_EQ(he_GetI32(he_FindById(id)->Data, 8), 0) << "the walk went round once";
    int hurt = 0;
    for (size_t i = 0; i < workers.size(); ++i) {
      // VitMod drops by the injury, so the difference to the value noted before is the injury
      // itself. A worker without a loss had no accident. The largest loss is 50 + 255 x 2 = 560.
      const int32_t loss = before[i] - workers[i]->VitMod;
      if (!loss) continue;
      ++hurt;
      EXPECT_GE(loss, 50);
      EXPECT_LE(loss, 50 + 510) << "the injury is 50 + up to 255 x 2";
    }
    // With no safety at least one of the 24 workers must be hurt; with a safety of 100 not one may
    // be.
    EXPECT_EQ(hurt > 0, c.any) << hurt << " hurt";
  }
}

TEST_F(TownPeopleTest, ATavernGuestPaysSixtyFivePercentAndTheHostTakesTheWholePrice) {
  gm_Now = {0, 21, 0, 0};
  MarktWare* drinks_ware = gm_FindMarketGood(0, 377);
  ASSERT_NE(drinks_ware, nullptr) << "the demo town trades drinks";
  drinks_ware->Price = 20.0f;
  // Puts a meal out of the guest's reach. By the same reckoning as for the drink it would cost
  // int(0.65 x 600) = 390, and the guest has 100, so the drink is what remains.
  if (MarktWare* meals_ware = gm_FindMarketGood(0, 378)) meals_ware->Price = 400.0f;
  PlayerRecord& me = Person(6);
  PlayerRecord& host = Person(2);
  GebaeudeInst* tavern = Place(22, host.Slot, 0);
  ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, 42, GM_OK_DEEP);
  ASSERT_NE(store, nullptr);
  ObjektInst* drinks = gm_CreateObjekt(store->ObjID, 377, 10);
  ASSERT_NE(drinks, nullptr) << err_LastMessage();
  // The guest works in the tavern and stands in it, so no walk is needed before the visit.
  PlayerRecord& guest = Worker(tavern, nullptr, tavern);
  ASSERT_NE(gm_AddObjekt(guest.PlayerID, gm_GetTownCoin(0), 100), nullptr);
  const int32_t host_cash = gm_GetPlayerCash(&host), units = (int32_t)drinks->Menge;
  ASSERT_NE(Start(kTavern, me), nullptr);
  RunUntil(22, 31);
  // The drink's price is int(1.5 x 20) = 30, and the guest pays int(0.65 x 30) = 19 and keeps 81.
  // The host is still credited with the full 30, so the two amounts differ on purpose.
  EXPECT_EQ(gm_GetPlayerCash(&guest), 100 - 19) << "int(0.65 x int(1.5 x 20))";
  EXPECT_EQ(gm_GetPlayerCash(&host), host_cash + 30);
  EXPECT_EQ((int32_t)drinks->Menge, units - 1);
  int32_t takings;
  int16_t guests, bought;
  // The same layout the round report reads: takings in 32 bits at offset 0, guests in 16 bits at
  // 4, buyers in 16 bits at 6.
  memcpy(&takings, tavern->Daten, 4);
  memcpy(&guests, tavern->Daten + 4, 2);
  memcpy(&bought, tavern->Daten + 6, 2);
  EXPECT_EQ(takings, 30);
  // The number of guests is drawn between 3 and 6, so just the range can be checked. The count of
  // buyers must equal it.
  EXPECT_GE(guests, 3);
  EXPECT_LE(guests, 6);
  EXPECT_EQ(bought, guests);
}

// The illness walk's threshold: int(25 - 10 x draw) without a residence,
// less the residence's comfort (its class-8 slot value x 20 x 0.02, or x
// 0.0125 for a residence of type 2), which can bring it below nothing.
TEST_F(TownPeopleTest, WithoutResidenceTheIllnessThresholdIsFifteenToTwentyFive) {
  GebaeudeInst* house = Place(1, GM_NO_SLOT, 0);
  GebaeudeInst* residence = Place(2, GM_NO_SLOT, 100);
  ASSERT_NE(house, nullptr);
  ASSERT_NE(residence, nullptr);
  // One person serves for all cases; only the home changes. The truncation shows at draw 0.45: 25
  // - 4.5 = 20.5 becomes 20.
  PlayerRecord& p = Person(0);
  struct {
    const char* what;
    GebaeudeInst* home;
    int comfort;
    float draw, threshold;
  } cases[] = {
      {"no residence, the lowest draw", nullptr, 0, 0.0f, 25.0f},
      {"no residence, half way", nullptr, 0, 0.5f, 20.0f},
      {"no residence, truncated", nullptr, 0, 0.45f, 20.0f},
      {"no residence, the highest draw", nullptr, 0, 0.9999f, 15.0f},
      {"a house of comfort 50", house, 50, 0.0f, 5.0f},
      {"a well-equipped house", house, 100, 0.0f, -15.0f},
      {"a residence of type 2, comfort 40", residence, 40, 0.0f, 15.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p.Wohnung = c.home ? gm_GebHandle(c.home) : 0;
    if (c.home) {
      GebaeudeProt* gp = const_cast<GebaeudeProt*>(gm_GebProt(c.home->Prot));
      // Comfort is written into the prototype as a class-8 slot. A house of 50 takes off 50 x 20 x
      // 0.02 = 20 and leaves 5, a house of 100 takes off 40 and leaves -15, and the type 2
      // residence of 40 takes off 40 x 20 x 0.0125 = 10 and leaves 15.
      gp->SlotClass[0] = 8;
      gp->SlotValue[0] = (uint8_t)c.comfort;
      c.home->Zustand = 100;
      // Makes sure the condition of 100 lets the whole comfort count before the threshold is
      // compared.
      ASSERT_EQ(gm_GetGebaeudeSlotValue(c.home, 8, true), c.comfort);
    }
    EXPECT_FLOAT_EQ(he_SimKrankheitThreshold(&p, c.draw), c.threshold);
  }
}

// The immigration's housing state: each run houses the first homeless
// person found and nobody else; with no room left nobody is housed.
TEST_F(TownPeopleTest, OneHomelessPersonIsHousedPerRun) {
  gm_Now = {0, 15, 0, 0};
  PlayerRecord& me = Person(6);
  GebaeudeInst* house = Place(1, GM_NO_SLOT, 0);
  ASSERT_NE(house, nullptr);
  const int room = sim_FreePlaces(house);
  ASSERT_GE(room, 3) << "the demo house has room for the three";
  // All three are homeless, and the list mixes two kinds of person, so housing is shown for both.
  PlayerRecord* homeless[3] = {&Person(0), &Person(1), &Person(0)};
  Handlung* h = Start(kImmigration, me);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  Step();   // the first state it sends itself
  auto housed = [&] {
    int n = 0;
    // Adding the comparison counts the persons whose home is this house.
    for (const PlayerRecord* p : homeless) n += p->Wohnung == gm_GebHandle(house);
    return n;
  };
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    Handlung* a = he_FindById(id);
    ASSERT_NE(a, nullptr);
    // The housing state is set by hand before each run, because the run may move the action on to
    // another state. The clock then goes one second past the due time.
    a->State = 7;
    a->Next = gm_Now;
    gm_AddTime(&gm_Now, 0, 0, 1);
    he_RunDue();
    Step();
    EXPECT_EQ(housed(), run);
    // The free places must fall in step with the persons housed, which shows that one person takes
    // exactly one place.
    EXPECT_EQ(sim_FreePlaces(house), room - run);
  }
  // The last homeless one finds a full house.
  PlayerRecord& last = Person(0);
  // Daten 0 counts the occupants. Adding the free places to it fills the house without creating
  // persons.
  house->Daten[0] = (uint8_t)(house->Daten[0] + sim_FreePlaces(house));
  ASSERT_EQ(sim_FreePlaces(house), 0);
  Handlung* a = he_FindById(id);
  ASSERT_NE(a, nullptr);
  a->State = 7;
  a->Next = gm_Now;
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  Step();
  EXPECT_EQ(+last.Wohnung, 0u);
}

TEST_F(TownPeopleTest, AnIllnessTellsAHumanEmployerOnceAndSendsTheWeakHome) {
  PlayerRecord& me = Person(6);
  PlayerRecord& boss = Person(2);
  GebaeudeInst* home = Place(1, GM_NO_SLOT, 0);
  GebaeudeInst* mine = Place(5, me.Slot, 1000);
  struct {
    const char* what;
    PlayerRecord* employer;
    // The vitality handed to the call decides the case; the worker's own record is left as Worker
    // made it.
    float vitality;
    int boxes, walks;
  } cases[] = {
      {"a human employer, still strong", &me, 100000.0f, 1, 0},
      {"a human employer, weak: sent home", &me, 1.0f, 1, 1},
      {"a human employer, dead", &me, 0.0f, 1, 0},
      {"a computer employer gets no box", &boss, 1.0f, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The worker is in the same workshop in each case. The employer passed to the call, not the
    // owner of the building, is what changes in the last case.
    PlayerRecord& w = Worker(mine, home, mine);
    // Boxes from earlier cases are still counted, so the test compares the difference. The
    // recorded moves are cleared instead.
    const int boxes = Count(HE_MESSAGEBOX);
    tp_moves.clear();
    EXPECT_EQ(he_UnfallResultText(nullptr, &w, c.employer, mine, 3, c.vitality), 0);
    Step();
    EXPECT_EQ(Count(HE_MESSAGEBOX) - boxes, c.boxes);
    EXPECT_EQ((int)MovesOf(53, w.PlayerID).size(), c.walks);
  }
}

}  // namespace

namespace {

// The regulars' table and the church service.
class TableAndChurchTest : public TownPeopleTest {
 protected:
  // Also remembers the table for Seat, so it must be called before anyone is seated.
  GebaeudeInst* Tavern(uint16_t host) {
    GebaeudeInst* g = Building(22, host);  // the tavern: its taproom holds the table (301)
    EXPECT_NE(g, nullptr);
    table_ = g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 301, GM_OK_DEEP) : nullptr;
    EXPECT_NE(table_, nullptr);
    return g;
  }
  // The table holds four person ids as 32-bit values, one after the other in Werte. An id of -1 is
  // a free seat.
  void Seat(int k, const PlayerRecord& p) { gm_SetI32(table_->Werte, 4 * k, p.PlayerID); }
  ObjektInst* table_ = nullptr;
};

TEST_F(TableAndChurchTest, ATableMadeAtTwoAnnouncesAtThreeAndMeetsTheNextEveningAtSevenToTen) {
  gm_Now = {0, 14, 0, 0};
  PlayerRecord& me = Person(6);
  PlayerRecord& host = Person(2);
  GebaeudeInst* tavern = Tavern(host.Slot);
  PlayerRecord& member = Person(0);
  ASSERT_NE(gm_AddObjekt(member.PlayerID, gm_GetTownCoin(0), 1000), nullptr);
  // The four seats are freed first, so the one member seated below is the only one who can pay.
  for (int k = 0; k < 4; ++k) gm_SetI32(table_->Werte, 4 * k, -1);
  Seat(0, member);
  // The fee is a drink and a meal together, 20 + 30 = 50, so both prices are fixed for the check
  // at the end.
  gm_FindMarketGood(0, 377)->Price = 20.0f;
  if (MarktWare* w = gm_FindMarketGood(0, 378)) w->Price = 30.0f;
  HandlungRequest r = Request(42, me.PlayerID, HE_FLAG_LOCAL);
  r.Start = gm_Now;
  memcpy(r.Daten, &tavern->GebID, 4);
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  EXPECT_EQ((int)h->Next.hour, 15);
  GameTime close;
  // The action keeps the time of the meeting at offset 4 of its Data: the next round, on a full
  // hour from 19 to 22.
  memcpy(&close, h->Data + 4, sizeof close);
  EXPECT_EQ((int)close.round, 1);
  EXPECT_GE((int)close.hour, 19);
  EXPECT_LE((int)close.hour, 22);
  EXPECT_EQ((int)close.minute, 0);
  const int boxes = Count(HE_MESSAGEBOX);
  RunUntil(15, 2);
  EXPECT_EQ(Count(HE_MESSAGEBOX) - boxes, 1) << "the announcement reaches the one human, not the host";
  EXPECT_EQ(he_GetI32(he_FindById(id)->Data, 20), 0);
  // Nobody pays on the first evening; the next evening the member pays once.
  int paid_at = -1;
  const int32_t cash = gm_GetPlayerCash(&member);
  // Runs minute by minute through the rest of this round and the whole of the next, so that a
  // payment on the wrong evening would be noticed too.
  while (gm_Now.round < 2) {
    gm_AddTime(&gm_Now, 0, 1, 0);
    he_RunDue();
    Step();
    // The first change of the member's cash is kept as one number: round 1 at 19:01 gives 11901.
    // Dividing by 10000 gives the round, and the remainder gives the time.
    if (paid_at < 0 && gm_GetPlayerCash(&member) != cash) paid_at = gm_Now.round * 10000 + gm_Now.hour * 100 + gm_Now.minute;
  }
  ASSERT_GT(paid_at, 0);
  EXPECT_EQ(paid_at / 10000, 1);
  EXPECT_GE(paid_at % 10000, 1900);
  // One minute more than 22:00, because the clock runs an action in the minute after it is due.
  EXPECT_LE(paid_at % 10000, 2201);
  EXPECT_EQ(gm_GetPlayerCash(&member), cash - 50) << "the fee is a meal and a drink";
}

// Calls the evening's result directly, without the action. The host is the one human, so a single
// box is expected, while the four members are computer persons.
TEST_F(TableAndChurchTest, FourMembersEachPayTheFeeAndTheHostTakesFourFees) {
  PlayerRecord& host = Person(6);
  GebaeudeInst* tavern = Tavern(host.Slot);
  gm_FindMarketGood(0, 377)->Price = 20.0f;
  if (MarktWare* w = gm_FindMarketGood(0, 378)) w->Price = 30.0f;
  std::vector<PlayerRecord*> m;
  for (int k = 0; k < 4; ++k) {
    m.push_back(&Person(2));
    ASSERT_NE(gm_AddObjekt(m.back()->PlayerID, gm_GetTownCoin(0), 500), nullptr);
    Seat(k, *m.back());
  }
  const int32_t host_cash = gm_GetPlayerCash(&host);
  const int boxes = Count(HE_MESSAGEBOX);
  // The opinions are noted beforehand, since the test asks for a rise and not for a certain
  // amount.
  const int host_of_first = gm_Opinion[m[0]->Slot][host.Slot], first_of_second = gm_Opinion[m[1]->Slot][m[0]->Slot];
  EXPECT_EQ(he_StammtischResult(0x65786563, tavern, table_, -1), 0);
  Step();
  for (PlayerRecord* p : m) EXPECT_EQ(gm_GetPlayerCash(p), 450);
  EXPECT_GT(gm_Opinion[m[0]->Slot][host.Slot], host_of_first) << "member and host like each other more";
  EXPECT_GT(gm_Opinion[m[1]->Slot][m[0]->Slot], first_of_second) << "and so do the members";
  // Four fees of 50 make 200, the same sum the members lost, each going from 500 to 450.
  EXPECT_EQ(gm_GetPlayerCash(&host), host_cash + 4 * 50);
  EXPECT_EQ(Count(HE_MESSAGEBOX) - boxes, 1) << "one box to the human host, none to the computer members";
  // Without a building the call refuses with -1.
  EXPECT_EQ(he_StammtischResult(0x65786563, nullptr, table_, -1), -1);
}

TEST_F(TableAndChurchTest, AComputerPriestWithoutATargetWaitsADayAHumanOnesServiceIsHeld) {
  struct {
    const char* what;
    int kind;
    bool ready;
    // A service that will be held keeps its next run in round 1; one that will not is put off to
    // round 2 at the first run.
    int next_round_after_first_run;
    bool held;
  } cases[] = {
      {"a computer priest without a desire", 2, false, 2, false},
      {"a human priest who has not chosen", 6, false, 2, false},
      {"a human priest who has chosen", 6, true, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Now = {0, 6, 0, 0};
    PlayerRecord& priest = Person(c.kind);
    // Without a desire the computer priest has nobody to aim the sermon at. It is cleared for the
    // human priest as well, where the choice alone counts.
    ai_MainDesire(&priest) = AI_NO_DESIRE;
    GebaeudeInst* church = Building(7, priest.Slot);
    ASSERT_NE(church, nullptr);
    HandlungRequest r = Request(43, priest.PlayerID, HE_FLAG_LOCAL);
    r.Start = gm_Now;
    r.Target = church->GebID;
    Handlung* h = Made(Create(r));
    ASSERT_NE(h, nullptr);
    const int32_t id = h->Id;
    Step();
    ObjektInst* sermon = gm_FindFirstObjekt(gm_ListOf(church), 2, GM_OK_PROT, 437, GM_OK_DEEP);
    ASSERT_NE(sermon, nullptr) << "the alloc makes the sermon object";
    // A new sermon is unset: 255 in the first byte and -1 as the person at offset 2.
    EXPECT_EQ(sermon->Werte[0], 255);
    EXPECT_EQ(gm_GetI32(sermon->Werte, 2), -1);
    EXPECT_EQ((int)h->Next.round, 1);
    EXPECT_EQ((int)h->Next.hour, 7);
    // Byte 6 of the sermon records that the priest has made a choice. It is set after the action
    // exists, because the action creates the sermon object.
    if (c.ready) sermon->Werte[6] = 1;
    gm_Now = {1, 7, 1, 0};
    he_RunDue();
    Step();
    Handlung* now = he_FindById(id);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ((int)now->Next.round, c.next_round_after_first_run);
    // Steps through the hours of the service, each time a minute past the hour. For a service put
    // off to the next round these runs must change nothing.
    for (int hour = 8; hour <= 11; ++hour) {
      gm_Now = {1, (uint16_t)hour, 1, 0};
      he_RunDue();
      Step();
    }
    now = he_FindById(id);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ((int)now->State, 0);
    EXPECT_EQ((int)now->Next.round, 2);
    EXPECT_EQ((int)now->Next.hour, 7);
    // A sermon without a choice has 0 here from the start, so the cleared byte is expected in each
    // case. It proves something in the last one, where it was 1.
    EXPECT_EQ(sermon->Werte[6] == 0, c.held || !c.ready) << "a held service clears the choice";
  }
}

}  // namespace

namespace {

using KidnapTest = TownPeopleTest;

// The second request uses a different hideout with a free cell, so the victim is the one thing the
// two have in common and the reason for the refusal.
TEST_F(KidnapTest, ASecondKidnappingOfOneVictimEndsAtOnce) {
  PlayerRecord& me = Person(6);
  PlayerRecord& victim = Person(2);
  GebaeudeInst* home = Building(2, victim.Slot);
  GebaeudeInst* hideout = Building(4, me.Slot);
  GebaeudeInst* other = Building(4, me.Slot);
  ASSERT_TRUE(home && hideout && other);
  // The first value of a hideout is the captive's id, and -1 means the cell is free.
  gm_SetI32(hideout->Daten, 0, -1);
  gm_SetI32(other->Daten, 0, -1);
  // The request carries the victim at offset 0, the building to take the victim from at 4 and the
  // hideout at 8.
  auto kidnap = [&](GebaeudeInst* place) {
    HandlungRequest r = Request(60, me.PlayerID, HE_FLAG_LOCAL | HE_FLAG_PERSONAL);
    r.Start = gm_Now;
    he_SetI32(r.Daten, 0, victim.PlayerID);
    he_SetI32(r.Daten, 4, home->GebID);
    he_SetI32(r.Daten, 8, place->GebID);
    for (int32_t& t : r.Teilnehmer) t = -1;
    return Made(Create(r));
  };
  Handlung* first = kidnap(hideout);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ((int)first->State, 0);
  Handlung* second = kidnap(other);
  ASSERT_NE(second, nullptr);
  // The refused action is still created, but already in its end state -1, and the next due run
  // frees it.
  EXPECT_EQ((int)second->State, -1) << "the victim is already sought";
  const int32_t id = second->Id;
  gm_AddTime(&gm_Now, 0, 1, 0);
  he_RunDue();
  EXPECT_EQ(he_FindById(id), nullptr);
}

// The decision of a ransom or a jailer's bribe comes an hour on, up to 20
// minutes earlier or 9 later: a whole time of day, also when the earlier
// minutes reach back into the hour before.
TEST_F(KidnapTest, TheDecisionComesFortyToSixtyNineMinutesOnAsAWholeTime) {
  int earliest = 1000, latest = -1;
  for (int i = 0; i < 200; ++i) {
    // From 10:05 an hour on is 11:05, and 20 minutes less is 10:45. Starting five minutes past the
    // hour makes the draw cross the hour, which is where the minutes could go negative.
    gm_Now = {3, 10, 5, 0};
    Handlung h;
    // The allocation function is called on a zeroed action of the test's own, without a request or
    // a list.
    memset(&h, 0, sizeof h);
    he_AllocLoesegeld(&h);
    const GameTime next = h.Next;
    const int hour = next.hour, minute = next.minute;
    SCOPED_TRACE(testing::Message() << hour << ":" << minute);
    ASSERT_GE(minute, 0);
    ASSERT_LT(minute, 60);
    EXPECT_EQ(int{next.round}, 3);
    const int after = gm_TimeDiffMinutes(&gm_Now, &next);
    earliest = std::min(earliest, after);
    latest = std::max(latest, after);
  }
  EXPECT_GE(earliest, 40);
  EXPECT_LE(latest, 69);
  // Of 200 draws some must fall below 50 minutes and some above 60, so both directions are shown
  // to be in use.
  EXPECT_LT(earliest, 50) << "the earlier minutes are drawn";
  EXPECT_GT(latest, 60) << "the later minutes are drawn";
}

// With one to three rounds left the demand is 2 percent of the wealth per round, so 3 rounds of
// 1000000 give 60000. With four or six it is a tenth: 100000 gives 10000. For 5000000 it stays at
// 160400 although a tenth would be 500000. No rounds left or a debt gives 0.
TEST_F(KidnapTest, TheRansomIsAShareOfTheCaptivesWealthByTheRoundsLeft) {
  struct {
    int rounds;
    int32_t wealth, want;
  } cases[] = {{4, 5000000, 160400}, {6, 1604000, 160400}, {3, 1000000, 60000}, {2, 1000000, 40000},
               {1, 1000000, 20000}, {0, 1000000, 0}, {4, 100000, 10000}, {4, -500, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rounds);
    EXPECT_EQ(he_RansomDemand(c.rounds, c.wealth), c.want);
  }
}

TEST_F(KidnapTest, AComputerCaptiveRefusesAboutOneDemandInFiveAndPaysTheRest) {
  PlayerRecord& thief = Person(6);
  PlayerRecord& captive = Person(2);
  GebaeudeInst* hideout = Building(4, thief.Slot);
  ASSERT_NE(hideout, nullptr);
  // Enough for a hundred ransoms of 100, so a demand is never left unpaid for lack of money.
  ASSERT_NE(gm_AddObjekt(captive.PlayerID, gm_GetTownCoin(0), 1000000), nullptr);
  // Ties the thief to family record 3, so that gm_GetDynasty finds a family whose ransom income
  // can be checked at the end.
  thief.Family = 0x8000 | 3;
  gm_Dynastien[3].Number = 3;
  Dynastie* family = gm_GetDynasty(&thief);
  ASSERT_NE(family, nullptr);
  int32_t family_ransoms = 0;
  memcpy(reinterpret_cast<uint8_t*>(family) + 32, &family_ransoms, 4);
  const int32_t takings = hideout->Einnahmen, total = gm_GetI32(hideout->Daten, 4);
  int refused = 0, paid = 0;
  for (int i = 0; i < 100; ++i) {
    // A paid ransom frees the cell and ends the imprisonment, so both are set again before each
    // demand.
    gm_SetI32(hideout->Daten, 0, captive.PlayerID);
    captive.Kerker = 3;
    HandlungRequest r = Request(62, captive.PlayerID, HE_FLAG_PERSONAL | HE_FLAG_FRAME);
    r.Start = gm_Now;
    r.Target = hideout->GebID;
    he_SetI32(r.Daten, 0, captive.PlayerID);
    he_SetI32(r.Daten, 4, thief.PlayerID);
    he_SetI32(r.Daten, 8, 100);
    Handlung* h = Made(Create(r));
    ASSERT_NE(h, nullptr);
    const int32_t id = h->Id;
    // The decision comes 69 minutes on at the latest, so two hours are past it in any case.
    gm_AddTime(&gm_Now, 2, 0, 0);  // past the decision's hour
    const int32_t cash = gm_GetPlayerCash(&captive);
    for (int f = 0; f < 4 && he_FindById(id); ++f) {
      // The request has the frame flag, so the action is driven by the frame list and not by the
      // clock's due list.
      he_RunFrameList();
      Step();
    }
    EXPECT_EQ(he_FindById(id), nullptr);
    // Unchanged cash is taken as a refusal, which works because the demand of 100 is never zero.
    if (gm_GetPlayerCash(&captive) == cash) {
      ++refused;
      EXPECT_EQ(gm_GetI32(hideout->Daten, 0), captive.PlayerID) << "a refusal keeps the captive";
    } else {
      ++paid;
      EXPECT_EQ(gm_GetPlayerCash(&captive), cash - 100);
      EXPECT_EQ(gm_GetI32(hideout->Daten, 0), -1) << "a paid ransom frees the cell";
      EXPECT_EQ((int)captive.Kerker, 0);
    }
  }
  // About 20 refusals in 100 are expected. The bounds are wide because each decision is drawn.
  EXPECT_GE(refused, 8);
  EXPECT_LE(refused, 35);
  EXPECT_EQ(refused + paid, 100);
  // Each ransom paid counts to the place's ransom total and to its takings
  // of the round, by command on every machine.
  EXPECT_EQ(gm_GetI32(hideout->Daten, 4), total + 100 * paid);
  EXPECT_EQ(+hideout->Einnahmen, takings + 100 * paid);
  // And to the thief's family's ransom income of the round (the balance
  // sheet's ransom line), likewise by command.
  memcpy(&family_ransoms, reinterpret_cast<const uint8_t*>(family) + 32, 4);
  EXPECT_EQ(family_ransoms, 100 * paid);
}

}  // namespace

namespace {

using StaffTest = TownPeopleTest;

// Whole thousands count, the rest is dropped: 2999 has two and gives 2 x 20 = 40. No money or a
// debt gives 0.
TEST_F(StaffTest, ABanquetBuysTwentyForEveryWholeThousand) {
  ASSERT_EQ(gm_ToTownCurrency(1000, 0), 1000) << "the demo town's rate makes 1000 worth 1000";
  struct {
    int32_t money, want;
  } cases[] = {{2999, 40}, {3000, 60}, {999, 0}, {0, 0}, {-5000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.money);
    EXPECT_EQ(he_BanquetOpinion(c.money, 0), c.want);
  }
}

// Type 51 is the quitting and type 52 the theft. The limit itself, -25, does not count as below,
// so -25 stays and -26 leaves.
TEST_F(StaffTest, AWorkerQuitsOrStealsOnlyBelowARelationOfMinus25) {
  struct {
    int relation;
    bool leaves;
  } cases[] = {{-25, false}, {-26, true}, {0, false}};
  for (int type : {51, 52}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << type << " relation " << c.relation);
      PlayerRecord& boss = Person(2);
      GebaeudeInst* shop = Place(5, boss.Slot, 0);
      ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(shop), 2, GM_OK_PROT, 42, GM_OK_DEEP);
      ASSERT_NE(store, nullptr);
      ObjektInst* goods = gm_CreateObjekt(store->ObjID, 377, 10);
      ASSERT_NE(goods, nullptr);
      const int32_t units = (int32_t)goods->Menge;
      PlayerRecord& w = Worker(shop, nullptr, shop);
      // The opinion is set directly and then read back through the relation query, because the
      // relation is what the action tests.
      gm_Opinion[boss.Slot][w.Slot] = (int8_t)c.relation;
      ASSERT_EQ(gm_GetRelation(boss.Slot, w.Slot), c.relation);
      HandlungRequest r = Request(type, boss.PlayerID, HE_FLAG_LOCAL);
      r.Start = gm_Now;
      he_SetI32(r.Daten, 0, w.PlayerID);
      ASSERT_NE(Made(Create(r)), nullptr);
      gm_AddTime(&gm_Now, 0, 1, 0);
      he_RunDue();
      Step();
      EXPECT_EQ(Count(type), 0);
      if (type == 51) {
        // Two truth values are compared, so the case without consequences is checked as well: the
        // worker must then still have his workplace, and the goods below must be untouched.
        EXPECT_EQ(w.Arbeitsplatz == 0, c.leaves) << "a quitting worker leaves his workplace";
      } else {
        EXPECT_EQ((int32_t)goods->Menge == units - 1, c.leaves) << "a thief takes one unit";
      }
    }
  }
}

// Both requests name the same boss and the same worker, and the count shows that one action was
// kept.
TEST_F(StaffTest, ASecondPromotionWhileOneIsPendingIsDropped) {
  PlayerRecord& boss = Person(6);
  PlayerRecord& w = Person(0);
  for (int i = 0; i < 2; ++i) {
    HandlungRequest r = Request(50, boss.PlayerID, HE_FLAG_LOCAL);
    r.Start = gm_Now;
    he_SetI32(r.Daten, 0, w.PlayerID);
    Create(r);
  }
  EXPECT_EQ(Count(50), 1);
}

}  // namespace

namespace {

using HiringTest = TownPeopleTest;

TEST_F(HiringTest, ALastCounterOfThreeHiresThreeWorkersHalfAnHourApartAndTheyArePaid) {
  gm_Now = {0, 9, 0, 0};
  PlayerRecord& me = Person(6);
  ASSERT_NE(gm_AddObjekt(me.PlayerID, gm_GetTownCoin(0), 100000), nullptr);
  GebaeudeInst* shop = Place(5, me.Slot, 0);
  const int32_t cash = gm_GetPlayerCash(&me);
  HandlungRequest r = Request(6, me.PlayerID, HE_FLAG_LOCAL | HE_FLAG_PERSONAL);
  r.Start = gm_Now;
  r.Target = shop->GebID;
  // The worker class is taken from the workshop's own prototype, so the request asks for a class
  // the workshop employs.
  r.Daten[0] = gm_GebProt(shop->Prot)->ArbeiterKlasse[0];
  // The counters are twelve 32-bit values from offset 4, so the last is at 4 + 44 = 48, right
  // before the -1 at 52. Using the last one shows that the action passes over the empty counters
  // and does not stop at the first.
  he_SetI32(r.Daten, 4 + 4 * 11, 3);  // only the last of the twelve counters
  he_SetI32(r.Daten, 52, -1);
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  std::vector<int> hired_at;  // seconds of the day
  size_t seen = 0;
  // Steps of ten seconds, six to the minute, for at most four hours. The limit keeps an action
  // that never ends from hanging the test.
  for (int step = 0; step < 6 * 60 * 4 && he_FindById(id); ++step) {
    gm_AddTime(&gm_Now, 0, 0, 10);
    he_RunDue();
    Step();
    // Each new worker is placed in the workshop by command 48. The index seen runs on over the
    // recorded moves, so each is looked at once and stamped with the present second.
    for (; seen < tp_moves.size(); ++seen)
      if (tp_moves[seen].cmd == 48) hired_at.push_back(gm_Now.hour * 3600 + gm_Now.minute * 60 + gm_Now.second);
  }
  EXPECT_EQ(he_FindById(id), nullptr) << "the action ends with its last counter";
  ASSERT_EQ(hired_at.size(), 3u) << err_LastMessage();
  for (size_t i = 1; i < hired_at.size(); ++i) {
    const int gap = hired_at[i] - hired_at[i - 1];
    EXPECT_GE(gap, 30 * 60);
    EXPECT_LT(gap, 41 * 60) << "30 to 39 minutes and the steps between";
  }
  int32_t wages = 0;
  int workers = 0;
  // Goes through the whole table of persons, skipping empty slots and the owner, and finds the
  // hired by their workplace.
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && &p != &me && gm_GetWorkplace(&p) == shop) {
      ++workers;
      // The hired are new persons, so the cash they hold is taken as what they were paid. Its sum
      // must equal what the owner lost.
      wages += gm_GetPlayerCash(const_cast<PlayerRecord*>(&p));
    }
  EXPECT_EQ(workers, 3);
  EXPECT_GT(wages, 0);
  EXPECT_EQ(cash - gm_GetPlayerCash(&me), wages) << "what the owner paid, the workers got";
}

}  // namespace
