// The masters of the guard house, the thieves' hideout and the robbers'
// camp: when they send their men out, whom and how many, and the
// spy-then-attack decision.
#include <cstring>
#include <vector>

#include "ai_fixture.h"
#include "ai_later.h"
#include "ai_meister.h"
#include "ai_wache.h"
#include "he_pool.h"

namespace {

// Demo prototypes of a guard house, a hideout, a robbers' camp, a town
// house and a forest plot.
enum { CMD_CREATE_HE = 28, TYPE_WACHE = 44, TYPE_DIEBE = 11, TYPE_RAEUBER = 39, TYPE_HOUSE = 1, TYPE_FOREST = 30 };

std::vector<HandlungRequest> g_actions;

int Record(cm_Command*, cm_RequestState* st) {
  HandlungRequest r;
  memcpy(&r, cm_RecvBuffer, sizeof r);
  g_actions.push_back(r);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

int Members(const HandlungRequest& r) {
  int n = 0;
  for (int32_t t : r.Teilnehmer) n += t != -1;
  return n;
}

class BandTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    g_actions.clear();
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = 0;
    ai_ResetMeisterTables();
    ai_SeedRandom(11);
    gm_Now = {8, 9, 0, 0};
    gm_StadtHerr = -1;
    cm_ExecTable[CMD_CREATE_HE] = Record;
  }
  void TearDown() override {
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = 0;
    AiTest::TearDown();
  }
  // A fresh game for the next case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }
  // A building of a prototype held by a person of the kind, with a master and
  // men, of whom the first busy ones have an action.
  void MakeBand(int type, int holder_kind, int men, int busy) {
    holder_ = Make(holder_kind);
    home_ = gm_CreateGebaeude(type, holder_->Slot);
    ASSERT_NE(home_, nullptr) << type;
    home_->Occupant = holder_->Slot;
    uint16_t ms = gm_CreatePlayer(2, -1, -1, 30, home_, 0, 0, 0);
    ASSERT_NE(ms, GM_NO_SLOT);
    master_ = &gm_Players[ms];
    master_->Kind = 2;
    master_->Arbeitsplatz = gm_GebHandle(home_);
    men_.clear();
    for (int i = 0; i < men; ++i) {
      uint16_t s = gm_CreatePlayer(0, -1, -1, 20, nullptr, 0, 0, 0);
      ASSERT_NE(s, GM_NO_SLOT);
      PlayerRecord& w = gm_Players[s];
      w.ArbeiterKlasse = 1;
      w.Arbeitsplatz = gm_GebHandle(home_);
      w.Alive = 1;
      w.Handlung = i < busy ? 900 + i : 0;
      men_.push_back(&w);
    }
  }
  // Other holders' buildings to go for.
  GebaeudeInst* Victim(int type, int32_t cash = 5000) {
    PlayerRecord* h = Make(5);
    GebaeudeInst* g = gm_CreateGebaeude(type, h->Slot);
    EXPECT_NE(g, nullptr);
    g->Occupant = h->Slot;
    gm_CreateObjekt(h->PlayerID, gm_GetTownCoin(0), cash);
    return g;
  }
  // One evaluation in a fresh third hour.
  void Evaluate(void (*fn)(PlayerRecord*)) {
    for (int h = 9; h <= 11; ++h)
      if ((h + master_->PlayerID) % 3 == 0) gm_Now.hour = static_cast<uint16_t>(h);
    ai_HourMarks(master_) &= ~0x20u;
    fn(master_);
    Drain();
  }
  int Count(int type) const {
    Drain();
    int n = 0;
    for (const HandlungRequest& r : g_actions) n += r.Typ == type;
    return n;
  }
  const HandlungRequest* First(int type) const {
    Drain();
    for (const HandlungRequest& r : g_actions)
      if (r.Typ == type) return &r;
    return nullptr;
  }
  // A spy report on the target; in_room puts it into the building's main
  // room instead of its top level.
  void Report(int32_t target, int quality, int security = 0, bool in_room = false) {
    ObjektInst* room = in_room ? gm_GetGebaeudeHauptraum(home_) : nullptr;
    if (in_room) {
      ASSERT_NE(room, nullptr);
    }
    ObjektInst* o = gm_CreateObjekt(room ? room->ObjID : home_->GebID, AI_OBJ_SPY_REPORT, 1);
    ASSERT_NE(o, nullptr);
    memcpy(o->Werte + 14, &target, 4);
    o->Werte[26] = static_cast<uint8_t>(security);
    o->Werte[27] = static_cast<uint8_t>(quality);
  }
  void Running(int type, int32_t target, int32_t home, int at = 8) {
    Handlung& h = Handlungen[HE_POOL - at];
    h.Typ = static_cast<uint8_t>(type);
    h.Id = 7000 + at;
    memcpy(h.Data, &target, 4);
    memcpy(h.Data + 4, &home, 4);
    memcpy(h.Data + 8, &home, 4);
    Handlungen_LAST = HE_POOL - 1;
  }
  PlayerRecord* holder_ = nullptr;
  PlayerRecord* master_ = nullptr;
  GebaeudeInst* home_ = nullptr;
  std::vector<PlayerRecord*> men_;
};

class AiGuard : public BandTest {};
class AiThieves : public BandTest {};

// ------------------------------------------------------------ guards

// The band goes out only when at least half of the men present are free,
// and then once a third hour.
TEST_F(AiGuard, HeadCountAndThirdHour) {
  struct Case {
    int men, busy;
    bool goes;
  } cases[] = {{4, 3, false}, {4, 2, true}, {3, 2, true}, {6, 4, false}, {6, 3, true}, {0, 0, true}};
  for (const Case& c : cases) {
    Fresh();
    MakeBand(TYPE_WACHE, 5, c.men, c.busy);
    ai_Band b;
    ASSERT_EQ(ai_GetBand(master_, &b), 1);
    EXPECT_EQ(b.present_count, c.men);
    EXPECT_EQ(b.idle_count, c.men - c.busy);
    for (int h = 9; h <= 11; ++h)
      if ((h + master_->PlayerID) % 3 == 0) gm_Now.hour = static_cast<uint16_t>(h);
    EXPECT_EQ(ai_BandMayGo(master_, b, "t") == 1, c.goes) << c.men << " men, " << c.busy << " busy";
    EXPECT_EQ(ai_BandMayGo(master_, b, "t"), 0) << "a second look in the same third hour";
    gm_Now.hour = static_cast<uint16_t>(gm_Now.hour + 1);
    EXPECT_EQ(ai_BandMayGo(master_, b, "t"), 0) << "not a third hour";
    gm_Now.hour = static_cast<uint16_t>(gm_Now.hour + 2);
    EXPECT_EQ(ai_BandMayGo(master_, b, "t") == 1, c.goes) << "the next third hour";
    gm_Now.hour = 6;
    EXPECT_EQ(ai_BandMayGo(master_, b, "t"), 0) << "before seven";
  }
}

// Four men of whom one is idle: nothing at all is sent out.
TEST_F(AiGuard, OneOfFourIdleDoesNothing) {
  MakeBand(TYPE_WACHE, 5, 4, 3);
  Victim(TYPE_HOUSE);
  for (int i = 0; i < 40; ++i) Evaluate(ai_CalcMeisterWache);
  for (int t : {AI_HE_STREIFE, AI_HE_PRUEFUNG, AI_HE_PATROL, AI_HE_SPIONAGE, AI_HE_ANGRIFF}) EXPECT_EQ(Count(t), 0) << t;
}

// A human's guard house patrols and inspects but never spies or attacks;
// a computer's does, from the round 7 minus the difficulty on.
TEST_F(AiGuard, AttacksOnlyForAComputerFromItsRound) {
  struct Case {
    int holder_kind, round, difficulty;
    bool attacks;
  } cases[] = {{6, 20, 4, false}, {5, 5, 1, false}, {5, 5, 2, true}, {5, 7, 0, true}, {5, 6, 0, false}};
  for (const Case& c : cases) {
    Fresh();
    gm_Now.round = static_cast<uint16_t>(c.round);
    gm_Opt.difficulty = c.difficulty;
    MakeBand(TYPE_WACHE, c.holder_kind, 6, 0);
    Victim(TYPE_DIEBE);
    for (int i = 0; i < 200; ++i) Evaluate(ai_CalcMeisterWache);
    EXPECT_EQ(Count(AI_HE_SPIONAGE) > 0, c.attacks)
        << "kind " << c.holder_kind << " round " << c.round << " difficulty " << c.difficulty;
    EXPECT_EQ(Count(AI_HE_ANGRIFF), 0) << "no attack without a report";
    EXPECT_GT(Count(AI_HE_PATROL), 0) << "the countryside patrol is always among the errands";
    if (const HandlungRequest* p = First(AI_HE_PATROL)) {
      EXPECT_EQ(p->Flags, 2);
      EXPECT_EQ(p->Owner, +holder_->PlayerID);
      EXPECT_EQ(p->Target, +home_->GebID);
      EXPECT_EQ(strncmp(reinterpret_cast<const char*>(p->Daten), "sp_AUFLAUERLEGEN_", 17), 0);
      EXPECT_EQ(gm_GetI32(p->Daten, 32), +home_->GebID);
      EXPECT_EQ(gm_GetI32(p->Daten, 36), +gm_GetGebaeudeHauptraum(home_)->ObjID);
      EXPECT_EQ(Members(*p), 6);
    }
  }
}

// The attack decision on a chosen target: a report of quality 49 never
// leads to the attack, one of 100 always does; with only two idle men the
// attack waits, and a spying still running is not doubled.
TEST_F(AiGuard, ReportDecidesTheAttack) {
  struct Case {
    int quality, idle;
    bool spying_runs;
    int result, spying, attack;
  } cases[] = {
      {-1, 6, false, 1, 1, 0},  // no report: spy first
      {49, 6, false, 1, 1, 0},  {100, 6, false, 1, 0, 1}, {100, 2, false, 0, 0, 0},
      {100, 6, true, 1, 0, 0},  {49, 6, true, 1, 0, 0},
  };
  for (const Case& c : cases)
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
      Fresh();
      ai_SeedRandom(seed);
      MakeBand(TYPE_WACHE, 5, c.idle, 0);
      GebaeudeInst* target = Victim(TYPE_RAEUBER);
      ai_MeisterTarget(master_) = target->GebID;
      if (c.quality >= 0) Report(target->GebID, c.quality, 0, seed % 2 == 0);
      if (c.spying_runs) Running(AI_HE_SPIONAGE, target->GebID, home_->GebID);
      EXPECT_EQ(ai_CalcAngriff(master_, c.idle), c.result) << "quality " << c.quality << " idle " << c.idle;
      EXPECT_EQ(Count(AI_HE_SPIONAGE), c.spying) << "quality " << c.quality << " idle " << c.idle;
      EXPECT_EQ(Count(AI_HE_ANGRIFF), c.attack) << "quality " << c.quality << " idle " << c.idle;
      if (const HandlungRequest* a = First(AI_HE_ANGRIFF)) {
        EXPECT_EQ(gm_GetI32(a->Daten, 0), +target->GebID);
        EXPECT_EQ(gm_GetI32(a->Daten, 4), +home_->GebID);
        EXPECT_EQ(Members(*a), c.idle);
        EXPECT_EQ(ai_MeisterTarget(master_), -1) << "the target is cleared once the attack goes out";
      } else {
        EXPECT_EQ(ai_MeisterTarget(master_), +target->GebID) << "the target is kept for a later look";
      }
    }
}

// Targets are only the bands and guards of others, never the town lord's.
TEST_F(AiGuard, ChoosesOnlyOthersBands) {
  MakeBand(TYPE_WACHE, 5, 6, 0);
  Victim(TYPE_HOUSE);
  GebaeudeInst* lords = Victim(TYPE_DIEBE);
  gm_StadtHerr = ai_Holder(lords)->PlayerID;
  gm_CreateGebaeude(TYPE_RAEUBER, holder_->Slot)->Occupant = holder_->Slot;  // its own camp
  EXPECT_EQ(ai_CalcAngriff(master_, 6), 0) << "no candidate";
  EXPECT_TRUE(g_actions.empty());
  GebaeudeInst* camp = Victim(TYPE_RAEUBER);
  EXPECT_EQ(ai_CalcAngriff(master_, 6), 1);
  EXPECT_EQ(ai_MeisterTarget(master_), +camp->GebID);
  ASSERT_EQ(Count(AI_HE_SPIONAGE), 1);
  EXPECT_EQ(Members(*First(AI_HE_SPIONAGE)), 6);
}

// ------------------------------------------------------------ thieves

// The hideout's store counts only when it stands in one of the hideout's
// rooms: the demo hideout's stands in its thieves' chamber (room 77), one
// at the building's top level is no room's.
TEST_F(AiThieves, TheStoreStandsInARoom) {
  MakeBand(TYPE_DIEBE, 4, 4, 0);
  ObjektInst* store = ai_HideoutStorage(home_);
  ASSERT_NE(store, nullptr) << "the demo hideout comes with its store";
  EXPECT_EQ(+store->ObjProt, +AI_OBJ_BANDE_LAGER);
  GebaeudeInst* hg = nullptr;
  ObjektInst* room = nullptr;
  PlayerRecord* hp = nullptr;
  ASSERT_EQ(gm_FindById(&hg, &room, &hp, store->HolderID), GM_FOUND_OBJEKT);
  EXPECT_EQ(+room->ObjProt, 77);
  ASSERT_NE(gm_CreateObjekt(home_->GebID, AI_OBJ_BANDE_LAGER, 1), nullptr);
  EXPECT_EQ(ai_HideoutStorage(home_), store) << "a store at the building's top level is no room's";
  EXPECT_EQ(ai_HideoutStorage(nullptr), nullptr);
}

// A good report with a spying still running at the target: nothing; once
// it is done the burglary goes out and the target is cleared.
TEST_F(AiThieves, WaitForTheSpyingBeforeTheBurglary) {
  MakeBand(TYPE_DIEBE, 6, 4, 0);
  GebaeudeInst* target = Victim(TYPE_HOUSE);
  Report(target->GebID, 100);
  Running(AI_HE_SPIONAGE, target->GebID, home_->GebID);
  ai_MeisterTarget(master_) = target->GebID;
  int evaluations = 0;
  for (; evaluations < 60 && !Count(AI_HE_TASCHENDIEB) && !Count(AI_HE_ENTFUEHREN); ++evaluations) {
    ai_MeisterTarget(master_) = target->GebID;
    Evaluate(ai_CalcMeisterDiebe);
  }
  EXPECT_EQ(Count(AI_HE_EINBRUCH), 0);
  EXPECT_EQ(Count(AI_HE_SPIONAGE), 0);
  memset(Handlungen, 0, sizeof Handlungen);
  for (int i = 0; i < 60 && !Count(AI_HE_EINBRUCH); ++i) {
    ai_MeisterTarget(master_) = target->GebID;
    Evaluate(ai_CalcMeisterDiebe);
  }
  ASSERT_EQ(Count(AI_HE_EINBRUCH), 1);
  const HandlungRequest* r = First(AI_HE_EINBRUCH);
  EXPECT_EQ(gm_GetI32(r->Daten, 0), +target->GebID);
  EXPECT_EQ(gm_GetI32(r->Daten, 4), +home_->GebID);
  EXPECT_EQ(Members(*r), 4);
  EXPECT_EQ(ai_MeisterTarget(master_), -1);
}

// Whether a report is good enough for a burglary: 95 always; below, when
// a draw of 0..19 plus twice the house's security is not above it.
TEST_F(AiThieves, ReportQualityForABurglary) {
  struct Case {
    int quality, security;
    bool always_spy, always_burgle;
  } cases[] = {{95, 100, false, true}, {94, 48, true, false}, {94, 47, false, false}, {40, 10, false, true}, {30, 10, false, false}};
  for (const Case& c : cases) {
    int burglaries = 0, spyings = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
      Fresh();
      ai_SeedRandom(seed);
      MakeBand(TYPE_DIEBE, 6, 4, 0);
      GebaeudeInst* target = Victim(TYPE_HOUSE);
      Report(target->GebID, c.quality, c.security);
      for (int i = 0; i < 40 && !Count(AI_HE_EINBRUCH) && !Count(AI_HE_SPIONAGE); ++i) {
        ai_MeisterTarget(master_) = target->GebID;
        Evaluate(ai_CalcMeisterDiebe);
      }
      burglaries += Count(AI_HE_EINBRUCH);
      spyings += Count(AI_HE_SPIONAGE);
    }
    EXPECT_GT(burglaries + spyings, 20) << c.quality;
    if (c.always_spy) {
      EXPECT_EQ(burglaries, 0) << c.quality << "/" << c.security;
    }
    if (c.always_burgle) {
      EXPECT_EQ(spyings, 0) << c.quality << "/" << c.security;
    }
    if (!c.always_spy && !c.always_burgle) {
      EXPECT_GT(burglaries, 0) << c.quality << "/" << c.security;
      EXPECT_GT(spyings, 0) << c.quality << "/" << c.security;
    }
  }
}

// A kidnapping needs the cell, a victim and an empty cell; it is tried one
// time in twenty and takes one to three men.
TEST_F(AiThieves, KidnapOnlyWithAnEmptyCell) {
  for (bool held : {false, true}) {
    Fresh();
    MakeBand(TYPE_DIEBE, 5, 6, 0);
    if (!ai_FindIn(home_, AI_OBJ_ZELLE)) {
      ASSERT_NE(gm_CreateObjekt(home_->GebID, AI_OBJ_ZELLE, 1), nullptr);
    }
    const int32_t hostage = held ? men_[0]->PlayerID : -1;
    memcpy(home_->Daten, &hostage, 4);
    GebaeudeInst* rich = Victim(TYPE_HOUSE, 90000);
    for (int i = 0; i < 400 && !Count(AI_HE_ENTFUEHREN); ++i) Evaluate(ai_CalcMeisterDiebe);
    if (held) {
      EXPECT_EQ(Count(AI_HE_ENTFUEHREN), 0);
    } else {
      ASSERT_EQ(Count(AI_HE_ENTFUEHREN), 1);
      const HandlungRequest* r = First(AI_HE_ENTFUEHREN);
      EXPECT_EQ(gm_GetI32(r->Daten, 0), +ai_Holder(rich)->PlayerID);
      EXPECT_EQ(gm_GetI32(r->Daten, 4), +rich->GebID);
      EXPECT_EQ(gm_GetI32(r->Daten, 8), +home_->GebID);
      EXPECT_GE(Members(*r), 1);
      EXPECT_LE(Members(*r), 3);
    }
    EXPECT_GT(Count(AI_HE_TASCHENDIEB), 0) << "pickpocketing is the fallback";
  }
}

// ------------------------------------------------------------ robbers

// The ambush takes two to four men: one idle man stays home, six send four.
TEST_F(AiThieves, AmbushTakesTwoToFour) {
  struct Case {
    int men, ambush_members;
  } cases[] = {{1, 0}, {2, 2}, {3, 3}, {6, 4}};
  for (const Case& c : cases) {
    Fresh();
    MakeBand(TYPE_RAEUBER, 6, c.men, 0);
    for (int i = 0; i < 40; ++i) Evaluate(ai_CalcMeisterRaeuber);
    for (const HandlungRequest& r : g_actions)
      if (r.Typ == AI_HE_UEBERFALL) {
        EXPECT_EQ(Members(r), c.ambush_members) << c.men << " men";
        EXPECT_EQ(r.Flags, 2);
        EXPECT_EQ(strncmp(reinterpret_cast<const char*>(r.Daten), "sp_AUFLAUERLEGEN_", 17), 0);
      }
    EXPECT_EQ(Count(AI_HE_UEBERFALL) > 0, c.ambush_members > 0) << c.men << " men";
    EXPECT_EQ(Count(AI_HE_SPIONAGE) + Count(AI_HE_ANGRIFF), 0) << "a human's camp never attacks";
  }
}

// Protection money is asked of a house in town, never of an outside site,
// by one man, with the camp's main room.
TEST_F(AiThieves, ProtectionMoney) {
  MakeBand(TYPE_RAEUBER, 5, 4, 0);
  GebaeudeInst* house = Victim(TYPE_HOUSE, 20000);
  Victim(TYPE_FOREST, 900000);  // an outside site
  for (int i = 0; i < 300 && !Count(AI_HE_SCHUTZGELD); ++i) Evaluate(ai_CalcMeisterRaeuber);
  ASSERT_EQ(Count(AI_HE_SCHUTZGELD), 1);
  const HandlungRequest* r = First(AI_HE_SCHUTZGELD);
  EXPECT_EQ(gm_GetI32(r->Daten, 0), +men_[0]->PlayerID);
  EXPECT_EQ(gm_GetI32(r->Daten, 4), +house->GebID);
  EXPECT_EQ(gm_GetI32(r->Daten, 16), +home_->GebID);
  EXPECT_EQ(gm_GetI32(r->Daten, 20), +gm_GetGebaeudeHauptraum(home_)->ObjID);
  EXPECT_EQ(Members(*r), 0);
}

}  // namespace
