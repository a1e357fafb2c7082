// The ceremonies: the day phase by the hour, the execution's manner and
// its death, the wedding's bits, the naming of a child, and that a
// ceremony changes the game alike whether it is shown or computed hidden.
#include "cut_play_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "cut_zeremonie.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "sim.h"
#include "sv_master.h"

namespace {

class CutCeremony : public CutPlayTest {
 protected:
  // Runs the entry shown (the local player takes part) or hidden (nobody
  // of this machine does) and lets the posted commands run.
  void Play(CutsceneEntry e, bool hidden) {
    if (hidden) e.flags |= CUT_F_NO_DISPLAY;
    ASSERT_EQ(cut_ExecCutscene(&e), 1);
    for (int i = 0; i < 20; ++i) Step();
  }
};

TEST_F(CutCeremony, TheDayPhaseFollowsTheHour) {
  struct Case {
    int hour, phase;
  } cases[] = {{0, 0}, {7, 0}, {8, 1}, {9, 1}, {10, 2}, {11, 2}, {12, 3}, {14, 3},
               {15, 4}, {17, 4}, {18, 5}, {19, 5}, {20, 6}, {23, 6}};
  for (const Case& c : cases) EXPECT_EQ(cut_CeremonyDayPhase(c.hour), c.phase) << c.hour;
}

TEST_F(CutCeremony, DeathAtHalfPastSevenInTheEveningAndAtEight) {
  struct Case {
    int hour, minute, phase;
  } cases[] = {{19, 30, 5}, {20, 0, 6}};
  for (const Case& c : cases) {
    const int32_t dead = Person(5);
    gm_Now.hour = static_cast<uint16_t>(c.hour);
    gm_Now.minute = static_cast<uint16_t>(c.minute);
    CutsceneEntry e = Entry(CUT_TOD, {dead});
    e.master = -1;  // nobody's game ends here
    cut_DayPhaseUsed = -1;
    Play(e, true);
    EXPECT_EQ(cut_DayPhaseUsed, c.phase) << c.hour << ":" << c.minute;
  }
}

// Each manner waits its own scene time; the condemned dies on the master's
// machine before it starts, and nowhere else.
TEST_F(CutCeremony, TheExecutionWaitsItsMannersTime) {
  struct Case {
    int manner, ms;
  } cases[] = {{0, 14000}, {1, 12000}, {2, 12000}, {3, 15000}, {4, 10000}};
  for (const Case& c : cases) {
    const int32_t condemned = Person(5);
    CutsceneEntry e = Entry(CUT_HINRICHTUNG, {condemned, me});
    e.master = me;
    e.type_data[0] = static_cast<uint8_t>(c.manner);
    cut_Waited = 0;
    Play(e, false);
    EXPECT_EQ(cut_Waited, c.ms) << "manner " << c.manner;
    EXPECT_LE(sim_GetVitality(P(condemned)), 0.0f) << "manner " << c.manner;
  }
  EXPECT_EQ(cut_ExecutionMs(5), 0) << "no sixth manner";
  const int32_t spared = Person(5);
  CutsceneEntry e = Entry(CUT_HINRICHTUNG, {spared, me});
  e.master = Person(5);
  Play(e, false);
  EXPECT_GT(sim_GetVitality(P(spared)), 0.0f) << "not the master's machine";
}

TEST_F(CutCeremony, AnEmptyNameAsksAgain) {
  struct Case {
    const char* text;
    int enter, lost, done;
  } cases[] = {{"", 1, 0, 0}, {"", 0, 1, 0}, {nullptr, 1, 1, 0}, {"Anna", 1, 0, 1},
               {"Anna", 0, 1, 1}, {"Anna", 0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(cut_BirthNameDone(c.text, c.enter, c.lost), c.done) << (c.text ? c.text : "null") << c.enter << c.lost;
  char name[16];
  memset(name, 'x', sizeof name);
  cut_SetBirthName(name, "Bartholomaeus-Maximilian");
  EXPECT_EQ(strlen(name), 15u);
  EXPECT_EQ(std::string(name), "Bartholomaeus-M");
  cut_SetBirthName(name, "Eva");
  EXPECT_EQ(std::string(name), "Eva");
  EXPECT_EQ(name[15], 0);
}

// The birth's speech: a variant pair for each of the four sexes of parent
// and child.
TEST_F(CutCeremony, TheBirthSpeechFollowsTheSexes) {
  struct Case {
    int parent, child, lo;
  } cases[] = {{0, 0, 0}, {0, 1, 2}, {1, 0, 4}, {1, 1, 6}};
  for (const Case& c : cases)
    for (int32_t seed = 1; seed < 20; ++seed) {
      cut_randseed(seed);
      const int v = cut_BirthSpeechVariant(c.parent, c.child);
      EXPECT_GE(v, c.lo);
      EXPECT_LE(v, c.lo + 1);
    }
}

// Shown or hidden, a ceremony changes the game alike: the wedding's bits,
// the condemned's death, the child's kind and the salon's opinions.
TEST_F(CutCeremony, ShownAndHiddenChangeTheSame) {
  struct Result {
    uint32_t bits0, bits1;
    bool dead;
    int kind;
    int opinion_host, opinion_guest;
  };
  auto run = [&](bool hidden) {
    Result r{};
    // Shown: the local player leads; hidden: a computer leads and the
    // local player, whose machine is the master, takes no part.
    const int32_t lead = hidden ? Person(5) : me;
    const int32_t partner = Person(5);
    P(lead)->Sex = 0;
    P(partner)->Sex = 1;
    CutsceneEntry w = Entry(CUT_HOCHZEIT, {lead, partner});
    w.master = me;
    Play(w, hidden);
    r.bits0 = P(lead)->Flags456 & 0x40000;
    r.bits1 = P(partner)->Flags456 & 0x40000;
    const int32_t condemned = Person(5);
    CutsceneEntry x = Entry(CUT_HINRICHTUNG, {condemned, lead});
    x.master = me;
    Play(x, hidden);
    r.dead = sim_GetVitality(P(condemned)) <= 0.0f;
    const int32_t child = Person(0);
    P(lead)->Spouse = partner;
    CutsceneEntry b = Entry(CUT_GEBURT, {lead, child});
    b.master = me;
    Play(b, hidden);
    r.kind = P(child)->Kind;
    const int32_t guest = Person(5);
    CutsceneEntry s = Entry(CUT_SALON, {lead, guest});
    s.master = me;
    const int host0 = gm_GetRelation(P(lead)->Slot, P(guest)->Slot);
    const int guest0 = gm_GetRelation(P(guest)->Slot, P(lead)->Slot);
    Play(s, hidden);
    r.opinion_host = gm_GetRelation(P(lead)->Slot, P(guest)->Slot) - host0;
    r.opinion_guest = gm_GetRelation(P(guest)->Slot, P(lead)->Slot) - guest0;
    return r;
  };
  const Result shown = run(false), hidden = run(true);
  for (const Result* r : {&shown, &hidden}) {
    EXPECT_EQ(r->bits0, 0x40000u);
    EXPECT_EQ(r->bits1, 0x40000u);
    EXPECT_TRUE(r->dead);
    EXPECT_EQ(r->kind, 8);
    EXPECT_EQ(r->opinion_host, 10) << "the salon adds 10 once";
    EXPECT_EQ(r->opinion_guest, 10);
  }
}

// The model as it stands, to play one ceremony twice from the same start.
struct Snapshot {
  void Take() {
    memcpy(people, gm_Players, sizeof people);
    memcpy(opinions, gm_Opinion, sizeof opinions);
    memcpy(families, gm_Dynastien, sizeof families);
    objects.assign(lpObjekteINST, lpObjekteINST + GM_OBJ_INST);
    buildings.assign(lpGebaeudeINST, lpGebaeudeINST + GM_GEB_INST);
  }
  void Put() const {
    memcpy(gm_Players, people, sizeof people);
    memcpy(gm_Opinion, opinions, sizeof opinions);
    memcpy(gm_Dynastien, families, sizeof families);
    std::copy(objects.begin(), objects.end(), lpObjekteINST);
    std::copy(buildings.begin(), buildings.end(), lpGebaeudeINST);
  }
  static inline PlayerRecord people[GM_PLAYERS];
  static inline int8_t opinions[GM_PLAYERS][GM_PLAYERS];
  static inline Dynastie families[GM_DYNASTIES];
  std::vector<ObjektInst> objects;
  std::vector<GebaeudeInst> buildings;
};

constexpr int kLeaseForest = 30, kTownHall = 38;  // the demo's forest plot and town hall
int g_network_game = 0;
// The commands that carry a ceremony's effects.
enum { kMoveWare = 15, kForceMoveWare = 16, kFieldDelta = 22, kFieldBits = 25, kOpinion = 27, kDeathAction = 28 };
int NetworkGame() { return g_network_game; }

// Each ceremony, the auction's sibling the salon, and the death and the
// bankruptcy of a single-player and of a network game, played shown and
// computed hidden from the same model and seed: the same commands go out,
// in the same order, and the game ends alike.
TEST_F(CutCeremony, ShownAndHiddenPostTheSameCommands) {
  struct Case {
    const char* what;
    int type;
    int network;
    int people;   // computer participants
    int effect;   // the command that carries the ceremony's effect
    bool posts;   // whether it goes out
  } cases[] = {
      {"execution", CUT_HINRICHTUNG, 0, 2, kDeathAction, true},
      {"wedding", CUT_HOCHZEIT, 0, 2, kFieldBits, true},
      {"birth", CUT_GEBURT, 0, 2, kFieldDelta, true},
      {"salon", CUT_SALON, 0, 3, kOpinion, true},
      {"lease auction", CUT_VERSTEIGERUNG, 0, 3, kForceMoveWare, true},
      // Alone the game ends on this machine; in a network game the dynasty
      // restarts, its money going to the town by command.
      {"death, alone", CUT_TOD, 0, 1, kMoveWare, false},
      {"death, network game", CUT_TOD, 1, 1, kMoveWare, true},
      {"bankruptcy, alone", CUT_PLEITE, 0, 1, kMoveWare, false},
      {"bankruptcy, network game", CUT_PLEITE, 1, 1, kMoveWare, true},
  };
  cut_NetworkGameHook = NetworkGame;
  // The message box at the end of a death or a bankruptcy is confirmed in
  // its first frame.
  struct KeepDuties {
    sv_FrameDuties saved = sv_Duties;
    ~KeepDuties() { sv_Duties = saved; }
  } keep;
  sv_Duties.pump = [] {
    if (sv_MasterLeave == 0) sv_MasterLeave = 1;
    return 1;
  };
  for (const Case& c : cases) {
    g_network_game = c.network;
    std::vector<int32_t> ids;
    // Computer masters head a family (16 at most); the others need none.
    const bool family = c.type == CUT_TOD || c.type == CUT_PLEITE;
    for (int i = 0; i < c.people; ++i) ids.push_back(Person(family ? 5 : 3));
    PlayerRecord* first = P(ids[0]);
    first->Sex = 0;
    if (c.people > 1) P(ids[1])->Sex = 1;
    if (c.type == CUT_GEBURT) first->Spouse = Person(3);
    if (family) gm_AddObjekt(ids[0], gm_GetTownCoin(gm_CurrentTown), 25000);
    // The auction: a forest of the town's lord, the town hall that keeps
    // the treasury, rich computer bidders.
    int32_t forest = -1;
    if (c.type == CUT_VERSTEIGERUNG) {
      PlayerRecord* lord = P(Person(3));
      gm_StadtHerr = lord->PlayerID;
      GebaeudeInst* plot = gm_CreateGebaeude(kLeaseForest, lord->Slot);
      ASSERT_NE(plot, nullptr);
      ASSERT_NE(gm_CreateGebaeude(kTownHall, GM_NO_SLOT), nullptr);
      forest = plot->GebID;
      for (int32_t id : ids) gm_AddObjekt(id, gm_GetTownCoin(gm_CurrentTown), 200000);
    }
    for (int i = 0; i < 20; ++i) Step();
    Snapshot start;
    start.Take();
    std::vector<std::string> runs[2];
    int alive[2] = {}, ended[2] = {};
    for (int hidden = 0; hidden < 2; ++hidden) {
      start.Put();
      main_EndSession = 0;
      frames = 0;
      CutsceneEntry e = Entry(c.type, {});
      for (int32_t id : ids) e.participants[e.count++] = id;
      e.master = me;
      e.seed = 4242;
      if (hidden) e.flags |= CUT_F_NO_DISPLAY;
      if (forest != -1) {
        const int32_t price = 1000;
        memcpy(e.type_data, &forest, 4);
        memcpy(e.type_data + 4, &price, 4);
      }
      LocalRandomSeed(77);
      sim_SeedDriverRandom(78);
      CommandLog log;
      log.Start();
      ASSERT_EQ(cut_ExecCutscene(&e), 1) << c.what;
      for (int i = 0; i < 20; ++i) Step();
      log.Stop();
      runs[hidden] = log.list;
      alive[hidden] = P(ids[0]) ? P(ids[0])->Alive : -1;
      ended[hidden] = main_EndSession;
    }
    main_EndSession = 0;
    bool effect = false;
    for (const std::string& cmd : runs[0]) effect |= static_cast<uint8_t>(cmd[0]) == c.effect;
    EXPECT_EQ(effect, c.posts) << c.what << ": command " << c.effect;
    ASSERT_EQ(runs[1].size(), runs[0].size()) << c.what;
    for (size_t i = 0; i < runs[0].size(); ++i)
      EXPECT_EQ(runs[1][i], runs[0][i]) << c.what << ": command " << i << " of id "
                                        << +static_cast<uint8_t>(runs[0][i][0]);
    EXPECT_EQ(alive[1], alive[0]) << c.what;
    EXPECT_EQ(ended[1], ended[0]) << c.what;
    if ((c.type == CUT_TOD || c.type == CUT_PLEITE) && !c.network) {
      EXPECT_EQ(ended[0], 1) << c.what << ": a single-player game ends";
      EXPECT_EQ(alive[0], 0) << c.what;
    }
    if (c.network) {
      EXPECT_EQ(ended[0], 0) << c.what << ": the dynasty restarts, the game goes on";
    }
  }
  g_network_game = 0;
}

}  // namespace
