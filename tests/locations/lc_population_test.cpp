// A new game populated in a small town built by hand: the town's people,
// the computer masters and their workshops and homes, the businesses, the
// office holders and their families, the buildings for sale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "amt.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_population.h"
#include "lc_session.h"
#include "lc_stadt.h"
#include "model_fixture.h"
#include "sv_control.h"
#include "tb.h"
#include "txt.h"
#include "vfs.h"

namespace {

uint32_t g_mode;

class PopulationTest : public ModelTest {
 protected:
  PlayerRecord* town = nullptr;
  PlayerRecord* human = nullptr;

  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    gm_LastCreated = {-1, -1, -1};
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    amt_InitAemter();
    init_ResetSetupEnv();
    g_mode = 8;
    he_Svc.game_mode = [] { return g_mode; };
    memset(init_StadtRecords, 0, sizeof init_StadtRecords);
    snprintf(init_StadtRecords[0].Name, 32, "Testburg");
    init_StadtRecords[0].MaxPlayer = 4;
    init_StadtRecords[0].Waehrung = 468;
  }
  void TearDown() override {
    he_ResetServices();
    cm_Reset();
    nt_Failed = 0;
    ModelTest::TearDown();
  }

  GebaeudeInst* Free(int prot) { return gm_CreateGebaeude(prot, GM_NO_SLOT); }

  // The town: its hall and market, a workshop for every master profession
  // (the second smithy and bakery are left to computer businesses), the
  // outside sites, a robbers' camp and more houses than families.
  void MakeTown(int human_beruf) {
    uint16_t ts = gm_CreatePlayer(10, -1, -1, 40, nullptr, 0, 0, 0);
    town = &gm_Players[ts];
    gm_StadtHerr = town->PlayerID;
    if (human_beruf >= 0) human = &gm_Players[gm_CreatePlayer(6, -1, -1, 18, nullptr, human_beruf, 0, 0)];
    Free(36);
    Free(29);
    for (int p : {23, 23, 41, 41, 33, 47, 50, 53, 20, 11, 14, 26, 44, 30, 31, 32, 39}) Free(p);
    for (int i = 0; i < 10; ++i) Free(4);
    for (int i = 0; i < 6; ++i) Free(5);
    for (int i = 0; i < 4; ++i) Free(1);
  }

  static std::vector<PlayerRecord*> OfKind(int kind) {
    std::vector<PlayerRecord*> v;
    for (PlayerRecord& p : gm_Players)
      if (p.Slot != GM_NO_SLOT && p.Kind == kind) v.push_back(&p);
    return v;
  }
  static GebaeudeInst* Occupied(const PlayerRecord* p, bool workshop) {
    for (int i = 0; i < GM_GEB_INST; ++i) {
      GebaeudeInst& g = lpGebaeudeINST[i];
      int t = gm_GebTyp(&g);
      if (g.Prot && g.Occupant == p->Slot && (t == 2) != workshop) return &g;
    }
    return nullptr;
  }
  static bool Allows(const GebaeudeInst* g, int beruf) {
    const GebaeudeProt* gp = gm_GebProt(g->Prot);
    for (int i = 0; i < 6; ++i)
      if (gp->Berufe[i] == beruf) return true;
    return false;
  }
};

TEST_F(PopulationTest, ANewGameGivesTheTownItsPeopleMastersOfficesAndFamilies) {
  MakeTown(24);
  ASSERT_EQ(init_NeuesSpiel(), 1) << err_LastMessage();
  ASSERT_EQ(init_GebaeudeNamen(), 1);

  // Two judges told apart by their byte 12, eight armed escorts.
  auto judges = OfKind(12);
  ASSERT_EQ(judges.size(), 2u);
  ASSERT_NE(init_Richter[0], nullptr);
  ASSERT_NE(init_Richter[1], nullptr);
  EXPECT_EQ(int(init_Richter[0]->Faith), 0);
  EXPECT_EQ(int(init_Richter[1]->Faith), 1);
  auto escorts = OfKind(11);
  ASSERT_EQ(escorts.size(), 8u);
  EXPECT_EQ(init_EskorteCount, 8);
  for (PlayerRecord* e : escorts) {
    EXPECT_EQ(int(e->ArbeiterKlasse), 19);
    EXPECT_GE(int(e->Age), 16);
    EXPECT_LE(int(e->Age), 23);
    EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(e), 1, GM_OK_PROT, 340), nullptr);
  }

  // Four places, one human: three computer masters, none with the human's
  // profession and no two with the same, each running a workshop of his
  // profession and living in a house of prototype 5.
  auto masters = OfKind(5);
  ASSERT_EQ(masters.size(), 3u);
  std::set<int> berufe;
  const std::set<int> list = {39, 51, 63, 69, 75, 18, 6};
  for (PlayerRecord* m : masters) {
    EXPECT_TRUE(list.count(m->Beruf)) << int(m->Beruf);
    berufe.insert(m->Beruf);
    GebaeudeInst* shop = Occupied(m, true);
    ASSERT_NE(shop, nullptr) << int(m->Beruf);
    EXPECT_TRUE(Allows(shop, m->Beruf));
    GebaeudeInst* home = gm_GetResidence(m);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(int(home->Prot), 5);
    EXPECT_EQ(int(home->Occupant), int(m->Slot));
    // A workshop opens with the raw materials of its first product in its
    // store, so its master can start work on the first morning.
    const int cat = gm_GetGebaeudeCategory(gm_GebTyp(shop));
    if (cat != 1 && cat != 4) continue;
    ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(shop), 2, GM_OK_KIND, 5, GM_OK_DEEP);
    ASSERT_NE(store, nullptr) << int(shop->Prot);
    int32_t raw = 0;
    for (ObjektInst* o = gm_FirstChild(store); o; o = gm_NextObjekt(o))
      if (gm_ObjKind(o->ObjProt) == 37 || gm_ObjKind(o->ObjProt) == 23) raw += o->Menge;
    EXPECT_GT(raw, 0) << "the store of prototype " << int(shop->Prot) << " is empty";
  }
  EXPECT_EQ(berufe.size(), 3u);
  // The human baker runs a bakery and lives in the small house.
  GebaeudeInst* bakery = Occupied(human, true);
  ASSERT_NE(bakery, nullptr);
  EXPECT_EQ(int(bakery->Prot), 23);
  ASSERT_NE(gm_GetResidence(human), nullptr);
  EXPECT_EQ(int(gm_GetResidence(human)->Prot), 4);
  // It employs a worker of each of the bakery's classes.
  const GebaeudeProt* bp = gm_GebProt(bakery->Prot);
  std::multiset<int> classes;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && gm_GetWorkplace(&p) == bakery) classes.insert(p.ArbeiterKlasse);
  EXPECT_EQ(classes, (std::multiset<int>{bp->ArbeiterKlasse[0], bp->ArbeiterKlasse[1]}));

  // The outside sites belong to the town and carry their value.
  for (int t = 11; t <= 13; ++t) {
    GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, t);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(int(g->Owner), int(town->Slot));
    int32_t v = gm_GetI32(g->Daten, 0);
    EXPECT_GT(v, 0);
    EXPECT_EQ(gm_GetI32(g->Daten, 4), 2 * v);
  }

  // Computer businesses: at most two workshops of a type, each run by a
  // master of kind 4 who owns it.
  std::map<int, int> per_type;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst& g = lpGebaeudeINST[i];
    if (!g.Prot) continue;
    // No building is left without an owner: the free ones are for sale.
    EXPECT_NE(int(g.Owner), int(GM_NO_SLOT)) << int(g.Prot);
    PlayerRecord* occ = g.Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(g.Occupant);
    if (occ && occ->Kind == 4 && init_BetriebsKlasse(gm_GebTyp(&g)) == 1) {
      EXPECT_EQ(int(g.Owner), int(g.Occupant));
      EXPECT_LE(++per_type[gm_GebTyp(&g)], 2);
    }
  }
  EXPECT_FALSE(per_type.empty());

  // Every council seat has a holder; the holders are computer-run.
  for (int s = 0; s < 30; ++s) {
    PlayerRecord* h = gm_GetPlayerById(amt_Slots[s].holder);
    ASSERT_NE(h, nullptr) << "seat " << s;
    EXPECT_GE(int(h->Kind), 2);
    EXPECT_LE(int(h->Kind), 4);
    EXPECT_GE(int(h->Stand), 2);
    EXPECT_LE(int(h->Stand), 6);
  }

  // Families: spouses name each other, and a child's age is its mother's
  // less 18.
  int couples = 0;
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || p.Spouse == -1) continue;
    PlayerRecord* s = gm_GetPlayerById(p.Spouse);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(int(s->Spouse), int(p.PlayerID));
    EXPECT_NE(int(s->Sex), int(p.Sex));
    if (p.Sex == 1) ++couples;
  }
  EXPECT_GT(couples, 0);
  for (PlayerRecord* c : OfKind(8)) {
    PlayerRecord* mother = gm_GetPlayerById(c->Mother);
    ASSERT_NE(mother, nullptr);
    EXPECT_EQ(int(c->Age), int(mother->Age) - 18);
    EXPECT_EQ(int(c->Stand), 2);
  }
  // Eight pairs of young people, each pair sharing its career byte (a
  // profession may fix the sex, so only the total is certain).
  std::set<int32_t> holders;
  for (int k = 0; k < AMT_SEATS; ++k) holders.insert(int32_t{amt_Slots[k].holder});
  std::map<int, int> careers;
  for (PlayerRecord* p : OfKind(3))
    if (!holders.count(p->PlayerID) && p->Age <= 18 && p->Amt2 >= 1 && p->Amt2 <= 9 && p->Stand == 2) careers[p->Amt2]++;
  int young = 0;
  for (auto [career, n] : careers) young += n;
  EXPECT_EQ(young, 16);
  for (auto [career, n] : careers) EXPECT_EQ(n % 2, 0) << career;

  // The town's treasury got its start money.
  ObjektInst* treasury = gm_GetTreasury(1);
  ASSERT_NE(treasury, nullptr);
  EXPECT_EQ(gm_GetListMoney(gm_ListOf(treasury)), gm_ToTownCurrency(480000, 0));
}

struct MasterCase {
  const char* name;
  int max_player;
  uint32_t mode;
  int humans[2];
  std::set<int> allowed;
  int masters;
};

class MasterProfessions : public PopulationTest, public ::testing::WithParamInterface<MasterCase> {};

TEST_P(MasterProfessions, FollowTheListLessTheHumans) {
  const MasterCase& c = GetParam();
  g_mode = c.mode;
  init_StadtRecords[0].MaxPlayer = static_cast<uint8_t>(c.max_player);
  MakeTown(c.humans[0]);
  if (c.humans[1] >= 0) gm_CreatePlayer(7, -1, -1, 18, nullptr, c.humans[1], 0, 1);
  ASSERT_EQ(init_NeuesSpiel(), 1) << err_LastMessage();
  auto masters = OfKind(5);
  EXPECT_EQ(static_cast<int>(masters.size()), c.masters);
  for (PlayerRecord* m : masters) EXPECT_TRUE(c.allowed.count(m->Beruf)) << int(m->Beruf);
}

INSTANTIATE_TEST_SUITE_P(
    Population, MasterProfessions,
    ::testing::Values(MasterCase{"tutorial", 4, 8 | 128, {24, -1}, {18}, 3},
                      MasterCase{"two_humans", 8, 8, {24, 6}, {39, 51, 63, 69, 75, 18}, 6},
                      MasterCase{"more_masters_than_entries", 9, 8, {24, -1}, {39, 51, 63, 69, 75, 18, 6}, 8},
                      MasterCase{"town_full", 2, 8, {24, 6}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A production action of the demo town's workshop as a savegame brings it:
// the workers named in the record and bound to it by their action link.
Handlung* ProductionIn(const GebaeudeInst* shop, std::initializer_list<PlayerRecord*> workers) {
  int at = 0;
  while (at < HE_POOL && Handlungen[at].Typ) ++at;
  if (at == HE_POOL) return nullptr;
  Handlung& h = Handlungen[at];
  memset(&h, 0, sizeof h);
  h.Typ = HE_PRODUKTION;
  h.Id = he_NextId++;
  h.Flags = HE_FLAG_PERSONAL;
  h.Target = shop->GebID;
  h.PendingRequest = -1;
  for (int k = 0; k < HE_PARTICIPANTS; ++k) h.Participants[k] = -1;
  int i = 0;
  for (PlayerRecord* w : workers) {
    h.Participants[i++] = w->PlayerID;
    w->Handlung = h.Id;
    w->UiState = HE_PRODUKTION;
  }
  if (at > Handlungen_LAST) Handlungen_LAST = at;
  ++he_Count;
  return &h;
}
int32_t Param(const Handlung* h, int i) { return he_GetI32(h->Param, 4 * i); }

// A council member who works in a workshop dies: he leaves its production
// (the others stay, the worker counts are taken again), the credit that
// names him is run at once, and his seat opens.
TEST_F(PopulationTest, ADeathEndsTheWorkActionAndFreesTheOffice) {
  MakeTown(24);
  ASSERT_EQ(init_NeuesSpiel(), 1) << err_LastMessage();
  he_FreeAll();
  he_NextId = 100;  // ids start past 0, which a person's action link reads as none
  PlayerRecord* dying = gm_GetPlayerById(amt_Slots[0].holder);
  ASSERT_NE(dying, nullptr);
  const uint8_t seat_type = amt_Slots[0].type;
  ASSERT_EQ(+dying->Amt, +seat_type);
  auto masters = OfKind(5);
  ASSERT_FALSE(masters.empty());
  GebaeudeInst* shop = Occupied(masters[0], true);
  ASSERT_NE(shop, nullptr);
  const GebaeudeProt* prot = gm_GebProt(shop->Prot);
  ASSERT_NE(prot->ArbeiterKlasse[0], prot->ArbeiterKlasse[1]);
  std::vector<PlayerRecord*> people;
  for (PlayerRecord* p : OfKind(3))
    if (p != dying) people.push_back(p);
  ASSERT_GE(people.size(), 2u);
  PlayerRecord* first = people[0];
  PlayerRecord* second = people[1];
  for (auto [p, klasse] : {std::pair{dying, 0}, std::pair{first, 0}, std::pair{second, 1}}) {
    p->Arbeitsplatz = gm_GebHandle(shop);
    p->ArbeiterKlasse = prot->ArbeiterKlasse[klasse];
  }
  Handlung* work = ProductionIn(shop, {dying, first, second});
  ASSERT_NE(work, nullptr);
  sv_CountQualifiedWorkers(work);
  EXPECT_EQ(Param(work, 0), 2);
  EXPECT_EQ(Param(work, 1), 1);
  // A credit of the town's lender to him, and one to somebody else.
  Handlung* credits[2] = {};
  for (int k = 0; k < 2; ++k) {
    int at = 0;
    while (Handlungen[at].Typ) ++at;
    Handlung& c = Handlungen[at];
    memset(&c, 0, sizeof c);
    c.Typ = 35;  // a credit
    c.Id = he_NextId++;
    c.Flags = HE_FLAG_PERSONAL;
    c.PendingRequest = -1;
    c.Next = GameTime{gm_Now.round + 3, 0, 0, 0};
    he_SetI32(c.Data, 4, k == 0 ? dying->PlayerID : first->PlayerID);
    if (at > Handlungen_LAST) Handlungen_LAST = at;
    ++he_Count;
    credits[k] = &c;
  }
  gm_Now.hour = 9;

  gm_KillPlayer(dying->Slot, 0);

  EXPECT_EQ(int(dying->Kind), 15);
  EXPECT_EQ(+dying->Handlung, 0) << "his work action ended";
  EXPECT_EQ(int(dying->UiState), 0);
  ASSERT_EQ(he_FindById(+work->Id), work) << "the work goes on with the others";
  std::vector<int32_t> left(work->Participants, work->Participants + HE_PARTICIPANTS);
  EXPECT_EQ(std::count(left.begin(), left.end(), dying->PlayerID), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), first->PlayerID), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), second->PlayerID), 1);
  EXPECT_EQ(Param(work, 0), 1) << "one worker of the first class left";
  EXPECT_EQ(Param(work, 1), 1);
  EXPECT_EQ(+first->Handlung, +work->Id);
  EXPECT_EQ(+credits[0]->Next.round, +gm_Now.round) << "the credit naming him runs now";
  EXPECT_EQ(+credits[0]->Next.hour, +gm_Now.hour);
  EXPECT_EQ(+credits[1]->Next.round, gm_Now.round + 3);
  EXPECT_EQ(+amt_Slots[0].holder, -1) << "his seat is free";
  EXPECT_EQ(+amt_Slots[0].state, +AMT_OPEN) << "before noon it opens for applications";
  EXPECT_EQ(+amt_Slots[0].type, +seat_type);
  EXPECT_EQ(int(dying->Amt), 0);
  for (const OfficeSlot& s : amt_Slots) EXPECT_NE(+s.holder, +dying->PlayerID);
  he_FreeAll();
}

// Work runs in a workshop while its production has a worker: the work value
// is that action's id, else -1 (the workshop atmosphere follows it).
TEST_F(PopulationTest, TheWorkValueIsTheActionWithWorkers) {
  MakeTown(24);
  ASSERT_EQ(init_NeuesSpiel(), 1) << err_LastMessage();
  he_FreeAll();
  he_NextId = 100;
  auto masters = OfKind(5);
  ASSERT_GE(masters.size(), 2u);
  GebaeudeInst* shop = Occupied(masters[0], true);
  GebaeudeInst* other = Occupied(masters[1], true);
  ASSERT_TRUE(shop && other);
  EXPECT_EQ(lc_GetWorkValue(shop), -1);
  Handlung* idle = ProductionIn(shop, {});
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(lc_GetWorkValue(shop), -1) << "a production without workers is no work";
  Handlung* work = ProductionIn(shop, {masters[0]});
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(lc_GetWorkValue(shop), +work->Id);
  EXPECT_EQ(lc_GetWorkValue(other), -1);
  work->Typ = HE_ABBAU;
  EXPECT_EQ(lc_GetWorkValue(shop), +work->Id) << "mining is work too";
  work->Typ = HE_MESSAGEBOX;
  EXPECT_EQ(lc_GetWorkValue(shop), -1);
  EXPECT_EQ(lc_GetWorkValue(nullptr), -1);
  he_FreeAll();
}

TEST_F(PopulationTest, WithoutComputerBusinessesNoFreeWorkshopGetsAMaster) {
  init_Env.include_ai = 0;
  MakeTown(24);
  ASSERT_EQ(init_NeuesSpiel(), 1) << err_LastMessage();
  // Only the robbers' camp gets its master; no workshop of the computer
  // businesses is run by one.
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst& g = lpGebaeudeINST[i];
    if (!g.Prot || g.Occupant == GM_NO_SLOT || init_BetriebsKlasse(gm_GebTyp(&g)) != 1) continue;
    EXPECT_NE(int(gm_GetPlayerBySlot(g.Occupant)->Kind), 4) << int(g.Prot);
  }
}

TEST(PopulationBatches, FollowTheProductCost) {
  struct {
    int cost, type, batches;
  } cases[] = {{1000, 8, 16}, {1000, 21, 24}, {16001, 8, 1}, {30000, 21, 1}, {3, 8, 5333}, {0, 8, 0}};
  for (auto c : cases) EXPECT_EQ(init_BetriebBatches(c.cost, c.type), c.batches) << c.cost << " " << c.type;
}

TEST_F(PopulationTest, AWorkshopIsStockedForItsFirstProduct) {
  MakeTown(-1);
  GebaeudeInst* smithy = gm_FindFirstGebaeude(1, GM_GK_PROT, 41);
  ASSERT_NE(smithy, nullptr);
  gm_SetGebaeudeOwner(smithy, town->Slot, town->Slot);
  ObjektInst* box = gm_FindFirstObjekt(gm_ListOf(smithy), 2, GM_OK_PROT, OBJ_GOODS, GM_OK_DEEP);
  ASSERT_NE(box, nullptr);
  // The start goods open with the town's coin; the first product that is
  // neither money nor a raw material is the nails from iron.
  ASSERT_EQ(int(gm_FirstChild(box)->ObjProt), 468);
  ASSERT_EQ(gm_ObjKind(468), 9);
  // The demo's stock is the store the raw materials go to.
  ASSERT_EQ(gm_ObjKind(OBJ_STOCK), 5);
  ObjektInst* stock = gm_FindFirstObjekt(gm_ListOf(smithy), 2, GM_OK_PROT, OBJ_STOCK, GM_OK_DEEP);
  ASSERT_NE(stock, nullptr);
  int cost = static_cast<int>(eval_ObjektPreis2Credits(467, 100));
  ASSERT_GT(cost, 0);
  int want = 16000 / cost;
  if (want > gm_GetCapacity(stock)) want = gm_GetCapacity(stock);
  ASSERT_EQ(init_Betrieb(smithy), 1);
  for (int i = 0; i < 4; ++i) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  EXPECT_EQ(gm_GetObjektAmountIn(stock, 467), want);

  // A product made of nothing costs nothing: no stock, and a message.
  lpObjektePROT[341].Roh[0] = 0;
  unsigned before = err_MessageCount();
  EXPECT_EQ(init_Betrieb(smithy), 0);
  EXPECT_GT(err_MessageCount(), before);
  EXPECT_NE(strstr(err_LastMessage(), "init_Betrieb(): costs are zero"), nullptr);
  // A residence takes no stock at all.
  EXPECT_EQ(init_Betrieb(gm_FindFirstGebaeude(1, GM_GK_PROT, 4)), 0);
}

TEST_F(PopulationTest, BuildingsAreNamedFromTheirCandidatesWithoutRepeats) {
  MakeTown(-1);
  gm_GebNameSource = [](int prot, int variant) -> const char* {
    static char buf[12][48];
    if (variant < 1 || variant > 12) return nullptr;
    // Prototype 4 offers two short names, one too long and nothing more.
    if (prot == 4) {
      static const char* const names[12] = {"Am Bach", "", "Zum langen Namen, der nicht passen will", "Am Tor"};
      return names[variant - 1];
    }
    snprintf(buf[variant - 1], sizeof buf[0], "P%d-%d", prot, variant);
    return buf[variant - 1];
  };
  RandomSeed(12345);
  ASSERT_EQ(init_BenenneGebaeude(), 1);
  std::set<std::string> names;
  int houses_named = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst& g = lpGebaeudeINST[i];
    if (!g.Prot) continue;
    if (g.Name[0]) {
      EXPECT_TRUE(names.insert(g.Name).second) << g.Name;
    }
    if (g.Prot == 4 && g.Name[0]) {
      ++houses_named;
      EXPECT_TRUE(!strcmp(g.Name, "Am Bach") || !strcmp(g.Name, "Am Tor")) << g.Name;
    }
  }
  // Ten houses, two usable names.
  EXPECT_EQ(houses_named, 2);
  // The same seed names the same way.
  std::vector<std::string> first;
  for (int i = 0; i < GM_GEB_INST; ++i) first.emplace_back(lpGebaeudeINST[i].Name);
  RandomSeed(12345);
  init_BenenneGebaeude();
  for (int i = 0; i < GM_GEB_INST; ++i) EXPECT_EQ(first[i], lpGebaeudeINST[i].Name);
  gm_GebNameSource = nullptr;
}

// The workers a new game puts into the workshops and a worker employed later
// take their names from the demo's name lists: a first name of their sex and
// a family name, none of them empty or a text of another list.
TEST_F(PopulationTest, WorkersAreNamedFromTheNameLists) {
  const char* env = getenv("ORVEK_DATA");
  const std::string data = std::string(env ? env : ".") + "/";
  ASSERT_EQ(vfs_init(data.c_str(), 0), 1);
  io_SetLanguage("german");
  snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", "german");
  ASSERT_EQ(txt_LoadDefinition((data + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
  gm_ConnectFormatter();
  auto list = [](int first, int count) {
    std::set<std::string> names;
    for (int id = first; id < first + count; ++id) names.insert(gm_TextSource(id));
    return names;
  };
  // The lists as the new-game dialog draws the parents' first names.
  const std::set<std::string> men = list(448 + 151, 191), women = list(448 + 348, 112), families = list(448 + 470, 149);
  EXPECT_EQ(men.count("Konrad"), 1u) << "the demo's male first names";
  EXPECT_EQ(women.count("Anna"), 1u) << "the demo's female first names";
  EXPECT_EQ(families.count("Fugger"), 1u) << "the demo's family names";
  auto expect_named = [&](const PlayerRecord* p) {
    const std::string first(p->FirstName, strnlen(p->FirstName, sizeof p->FirstName));
    const std::string family(p->FamilyName, strnlen(p->FamilyName, sizeof p->FamilyName));
    EXPECT_FALSE(first.empty()) << "person " << p->PlayerID;
    EXPECT_EQ((p->Sex == 0 ? men : women).count(first), 1u) << first;
    EXPECT_FALSE(family.empty()) << "person " << p->PlayerID;
    EXPECT_EQ(families.count(family), 1u) << family;
  };

  MakeTown(24);
  ASSERT_EQ(init_NeuesSpiel(), 1) << err_LastMessage();
  int workers = 0;
  GebaeudeInst* smithy = nullptr;
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || (p.Kind != 0 && p.Kind != 1) || !p.Arbeitsplatz) continue;
    ++workers;
    expect_named(&p);
    GebaeudeInst* w = gm_GetWorkplace(&p);
    if (w && w->Prot == 41) smithy = w;
  }
  EXPECT_GT(workers, 5) << "the workshops have their workers";
  ASSERT_NE(smithy, nullptr) << "a smithy with workers";

  // One more worker for the smithy, created by the command on every machine.
  const int slot = cm_RequestEmployChr(smithy->GebID, 0, gm_GebProt(smithy->Prot)->ArbeiterKlasse[0], 0);
  ASSERT_GE(slot, 0) << err_LastMessage();
  ASSERT_EQ(init_WaitRequest(slot), CM_DONE) << err_LastMessage();
  PlayerRecord* hired = gm_GetPlayerById(cm_GetRequestResult(slot));
  ASSERT_NE(hired, nullptr);
  EXPECT_EQ(gm_GetWorkplace(hired), smithy);
  expect_named(hired);
  txt_CloseText();
  gm_TextSource = nullptr;
}

}  // namespace
