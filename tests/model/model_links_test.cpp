// The model's answers that rest on other modules: credits (actions), talent
// markers and items, the nearest buildings (scene positions) and the takeover
// of another person. The other modules are replaced through gm_Svc.
#include <map>
#include <string>
#include <vector>

#include "ch_game.h"
#include "he.h"
#include "model_fixture.h"
#include "sim.h"
#include "tb.h"

namespace {

struct FakeAction {
  int32_t id;
  uint8_t type;
  int32_t owner_id;
  uint8_t data[HE_TYPE_DATA_SIZE];
};
std::vector<FakeAction> g_actions;
size_t g_cursor;
int g_filter;
int g_walks;  // started walks

bool fake_next(he_ActionView* out) {
  while (g_cursor < g_actions.size()) {
    const FakeAction& a = g_actions[g_cursor++];
    if (a.type != g_filter) continue;
    *out = {a.id, a.type, 2, 0, a.owner_id, -1, a.data};
    return true;
  }
  return false;
}
bool fake_first(int type, he_ActionView* out) {
  ++g_walks;
  g_filter = type;
  g_cursor = 0;
  return fake_next(out);
}

void AddKredit(int32_t id, int32_t lender_geb_id, int32_t borrower_id) {
  FakeAction a = {id, HE_KREDIT, -1, {}};
  uint16_t l = static_cast<uint16_t>(lender_geb_id);
  memcpy(a.data, &l, 2);
  gm_SetI32(a.data, 4, borrower_id);
  g_actions.push_back(a);
}
void AddMarker(int32_t owner_id, uint8_t t0, uint8_t t1) {
  FakeAction a = {static_cast<int32_t>(g_actions.size() + 1), HE_TALENT_MARKER, owner_id, {}};
  a.data[0] = t0;
  a.data[1] = t1;
  g_actions.push_back(a);
}

std::map<uint32_t, std::vector<float>> g_pos;
bool fake_pos(uint32_t h, float out[3]) {
  auto it = g_pos.find(h);
  if (it == g_pos.end()) return false;
  for (int i = 0; i < 3; ++i) out[i] = it->second[i];
  return true;
}

int32_t g_item_owner = -1;
bool fake_item(const PlayerRecord* p, int prot) { return prot == 346 && p->PlayerID == g_item_owner; }

std::vector<int32_t> g_missions, g_taken_over;
int fake_mission(const PlayerRecord* p) {
  g_missions.push_back(p->PlayerID);
  return 0;
}
void fake_taken_over(int32_t id) { g_taken_over.push_back(id); }

bool g_row_exists;
int g_row_sex = -1, g_row_beruf = -1;
bool fake_row(int sex, int beruf, char* model, int size, int* head) {
  g_row_sex = sex;
  g_row_beruf = beruf;
  if (!g_row_exists) return false;
  snprintf(model, static_cast<size_t>(size), "%s", "test_FRAU");
  *head = 7;
  return true;
}

}  // namespace

class LinksTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    g_actions.clear();
    g_pos.clear();
    g_missions.clear();
    g_taken_over.clear();
    g_item_owner = -1;
    g_walks = 0;
    g_row_exists = false;
    gm_Svc = {fake_first, fake_next, fake_pos, fake_item, fake_mission, fake_taken_over, fake_row};
    HandTables t;
    t.Obj(253, 2, 0, "OUTER");
    t.Obj(468, 9, 0, "GOLDGULDEN");
    t.Geb(1, 5, "LENDER", {0x8000 | 253});
    t.Geb(2, 18, "SMITHY", {0x8000 | 253});
    t.Geb(3, 11, "MINE", {0x8000 | 253});
    t.Geb(4, 10, "MARKET", {0x8000 | 253});
    t.Geb(5, 16, "CAMP", {0x8000 | 253});
    t.Geb(6, 28, "RAIDERS", {0x8000 | 253});
    t.Write(dir);
    ASSERT_EQ(gm_LoadTables((dir.path + "/").c_str()), 0) << err_LastMessage();
  }
  void TearDown() override {
    gm_ResetServices();
    ModelTest::TearDown();
  }
  static std::vector<int32_t> Ids(const int32_t* ids, int n) { return std::vector<int32_t>(ids, ids + n); }
  TempDir dir;
};

// --------------------------------------------------------------- credits

TEST_F(LinksTest, CreditsAreFoundByBorrowerLenderAndOccupant) {
  uint16_t m = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  uint16_t n = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  uint16_t b = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  uint16_t c = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  GebaeudeInst* g = gm_CreateGebaeude(1, m);
  GebaeudeInst* h = gm_CreateGebaeude(1, m);
  GebaeudeInst* j = gm_CreateGebaeude(1, n);
  ASSERT_TRUE(g && h && j);
  int32_t bid = gm_Players[b].PlayerID, cid = gm_Players[c].PlayerID;
  AddKredit(101, g->GebID, bid);
  AddKredit(102, g->GebID, cid);
  AddMarker(bid, 0, 0);  // another type: never a credit
  AddKredit(103, h->GebID, bid);
  AddKredit(104, j->GebID, bid);

  struct ByBorrower {
    uint16_t slot;
    const GebaeudeInst* lender;
    std::vector<int32_t> want;
  } borrower_cases[] = {
      {b, nullptr, {101, 103, 104}}, {b, g, {101}}, {c, nullptr, {102}}, {c, h, {}}, {m, nullptr, {}},
  };
  for (const ByBorrower& k : borrower_cases) {
    int32_t out[GM_KREDIT_MAX];
    int cnt = gm_FindPlayerActions(k.slot, k.lender, out);
    EXPECT_EQ(Ids(out, cnt), k.want) << "borrower slot " << k.slot;
  }
  struct ByLender {
    uint16_t lender_slot;
    const GebaeudeInst* lender;
    uint16_t borrower;
    std::vector<int32_t> want;
  } lender_cases[] = {
      {m, nullptr, GM_NO_SLOT, {101, 102, 103}}, {m, g, GM_NO_SLOT, {101, 102}}, {m, nullptr, b, {101, 103}},
      {n, nullptr, b, {104}},                    {n, g, GM_NO_SLOT, {}},          {b, nullptr, GM_NO_SLOT, {}},
  };
  for (const ByLender& k : lender_cases) {
    int32_t out[GM_KREDIT_MAX];
    int cnt = gm_FindPlayerKredite(k.lender_slot, k.lender, k.borrower, out);
    EXPECT_EQ(Ids(out, cnt), k.want) << "lender slot " << k.lender_slot;
  }
  EXPECT_EQ(gm_CountKredite(g), 2);
  // No more than nine are listed, however many there are.
  for (int i = 0; i < 12; ++i) AddKredit(200 + i, g->GebID, bid);
  int32_t out[GM_KREDIT_MAX];
  EXPECT_EQ(gm_FindPlayerActions(b, nullptr, out), GM_KREDIT_MAX);
  EXPECT_EQ(gm_FindPlayerKredite(m, g, b, out), GM_KREDIT_MAX);
  EXPECT_EQ(out[0], 101);
  EXPECT_EQ(out[8], 207);
}

TEST_F(LinksTest, CreditOffersFollowWealthCashAndDuration) {
  gm_Now.round = 10;
  uint16_t m = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  uint16_t b = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  GebaeudeInst* g = gm_CreateGebaeude(1, m);
  ASSERT_NE(g, nullptr);
  gm_SetI32(g, 101, 10);                      // base interest
  gm_AddObjekt(g->GebID, 468, 40000);          // lender cash
  gm_AddObjekt(gm_Players[b].PlayerID, 468, 100000);  // the borrower's whole wealth
  gm_KreditAngebot got[GM_KREDIT_OFFERS];
  // A computer borrower asks on the machine that runs its plans alone: the
  // offers are drawn from that machine's own generator, and the shared one
  // keeps its place.
  gm_SeedRandom(77);
  const uint32_t shared = RandomGetSeed();
  sim_SeedDriverRandom(91);
  ASSERT_EQ(gm_GetKreditAngebote(g, &gm_Players[b], 3, got), 3);
  EXPECT_EQ(RandomGetSeed(), shared);
  // Limit: min(0.3 x 100000, 40000 / 2) = 20000; the three offers take a
  // quarter, a half and all of it, less up to 29 per cent.
  sim_SeedDriverRandom(91);
  const double share[3] = {0.25, 0.5, 1.0};
  for (int i = 0; i < 3; ++i) {
    int cut = sim_DriverRandom(30), d = 2 + sim_DriverRandom(6);
    EXPECT_EQ(got[i].amount, static_cast<int32_t>(20000 * (1 - cut / 100.0) * share[i])) << i;
    EXPECT_EQ(got[i].duration, d) << i;
    EXPECT_EQ(got[i].interest, static_cast<int>(7 + 8.0 * d / 6.0)) << i;
    EXPECT_GE(got[i].duration, 2);
    EXPECT_LE(got[i].duration, 7);
  }
  // A computer borrower's offers are not kept in the building.
  for (int i = 0; i < 36; ++i) EXPECT_EQ(reinterpret_cast<uint8_t*>(g)[GM_KREDIT_STORE + i], 0) << i;
  EXPECT_EQ(gm_GetKreditAngebote(g, &gm_Players[b], 2, got), 2);
  EXPECT_EQ(gm_GetKreditAngebote(g, &gm_Players[b], 0, got), 0);
  EXPECT_EQ(gm_GetKreditAngebote(nullptr, &gm_Players[b], 3, got), 0);
  // A lender with nine running credits offers nothing.
  for (int i = 0; i < 9; ++i) AddKredit(300 + i, g->GebID, 1);
  EXPECT_EQ(gm_GetKreditAngebote(g, &gm_Players[b], 3, got), 0);
  // Nor does a building without occupant.
  g_actions.clear();
  GebaeudeInst* empty = gm_CreateGebaeude(1, GM_NO_SLOT);
  gm_AddObjekt(empty->GebID, 468, 40000);
  EXPECT_EQ(gm_GetKreditAngebote(empty, &gm_Players[b], 3, got), 0);
}

TEST_F(LinksTest, OffersToTheLocalPlayerAreKeptUntilTaken) {
  gm_Now.round = 10;
  uint16_t m = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  uint16_t b = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(b, GM_NO_SLOT);
  GebaeudeInst* g = gm_CreateGebaeude(1, m);
  gm_SetI32(g, 101, 12);
  gm_AddObjekt(g->GebID, 468, 40000);
  gm_AddObjekt(gm_Players[b].PlayerID, 468, 100000);
  gm_KreditAngebot first[3], again[3];
  const uint32_t shared = RandomGetSeed();
  ASSERT_EQ(gm_GetKreditAngebote(g, &gm_Players[b], 3, first), 3);
  // Asked on the player's machine alone: the shared generator keeps its
  // place and the building is not written here; the offers travel by a
  // field patch, whose effect stands in below.
  EXPECT_EQ(RandomGetSeed(), shared);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(reinterpret_cast<uint8_t*>(g)[GM_KREDIT_STORE + i], 0) << i;
  memcpy(reinterpret_cast<uint8_t*>(g) + GM_KREDIT_STORE, first, sizeof first);
  // Asked again, the lender repeats its offers without drawing new ones.
  ASSERT_EQ(gm_GetKreditAngebote(g, &gm_Players[b], 3, again), 3);
  EXPECT_EQ(memcmp(first, again, sizeof first), 0);
  // With less cash, an offer it can no longer pay counts as taken (-1).
  ASSERT_TRUE(gm_SubObjekt(g->GebID, 468, 40000 - first[1].amount));
  ASSERT_EQ(gm_GetKreditAngebote(g, &gm_Players[b], 3, again), 3);
  EXPECT_EQ(again[0].amount, first[0].amount);
  EXPECT_EQ(again[1].amount, -1);  // equal to the cash is no longer below it
  EXPECT_EQ(again[2].amount, -1);
  EXPECT_EQ(again[2].duration, first[2].duration);
}

TEST_F(LinksTest, EarlyInTheGameAPoorComputerLenderIsToppedUp) {
  gm_Now.round = 2;
  uint16_t m = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  uint16_t b = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  GebaeudeInst* g = gm_CreateGebaeude(1, m);
  gm_SetI32(g, 101, 10);
  gm_AddObjekt(gm_Players[b].PlayerID, 468, 100000);
  gm_KreditAngebot got[3];
  LocalRandomSeed(5);
  ASSERT_EQ(gm_GetKreditAngebote(g, &gm_Players[b], 3, got), 3);
  // What is sent to the empty lender, a fifth of the borrower's wealth,
  // counts as its cash at once, and half of it is the limit.
  double w = gm_GetPlayerWealth(b);
  ASSERT_GE(w, 100000);
  int32_t top = static_cast<int32_t>(0.2 * w < 64000 ? 0.2 * w : 64000);
  double limit = top / 2.0;
  // The player's offers are drawn on a seed of the local generator.
  LocalRandomSeed(5);
  const uint32_t hi = static_cast<uint32_t>(LocalRandomNext()), lo = static_cast<uint32_t>(LocalRandomNext());
  RandomSeed(hi << 15 | lo);
  int cut = RandomInt(30);
  EXPECT_EQ(got[0].amount, static_cast<int32_t>(limit * (1 - cut / 100.0) * 0.25));
  EXPECT_GT(got[0].amount, 0);
}

// ---------------------------------------------------------------- talents

TEST_F(LinksTest, TalentMarkersAndItem346ChangeTalents) {
  uint16_t s = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  PlayerRecord& p = gm_Players[s];
  int32_t other = p.PlayerID + 1000;
  const uint8_t none = 255;
  struct Marker {
    int32_t owner;
    uint8_t t0, t1;
  };
  struct Case {
    const char* what;
    std::vector<Marker> markers;
    bool item;
    int talent;
    float want;
  } cases[] = {
      {"no marker", {}, false, 0, 0.5f},
      {"one marker", {{p.PlayerID, 0, none}}, false, 0, 0.5f - 1 / 6.0f},
      {"second byte names it", {{p.PlayerID, 2, 0}}, false, 0, 0.5f - 1 / 6.0f},
      {"two markers weigh 1.5", {{p.PlayerID, 0, none}, {p.PlayerID, 3, 0}}, false, 0, 0.25f},
      {"the other talent of the pair", {{p.PlayerID, 0, none}, {p.PlayerID, 3, 0}}, false, 3, 0.5f - 1 / 6.0f},
      {"talent 4 falls by a third", {{p.PlayerID, 4, none}}, false, 4, 0.5f - 1 / 3.0f},
      {"talent 4 never below 0", {{p.PlayerID, 4, none}, {p.PlayerID, 4, none}, {p.PlayerID, 4, none}},
       false, 4, 0.0f},
      {"talent 1 has no markers", {{p.PlayerID, 1, 1}}, false, 1, 0.5f},
      {"another person's marker", {{other, 0, none}}, false, 0, 0.5f},
      {"item 346 raises talent 3", {}, true, 3, 0.5f + 1 / 6.0f},
      {"item 346 only talent 3", {}, true, 2, 0.5f},
      {"marker and item cancel", {{p.PlayerID, 3, none}}, true, 3, 0.5f},
  };
  for (const Case& c : cases) {
    g_actions.clear();
    for (const Marker& mk : c.markers) AddMarker(mk.owner, mk.t0, mk.t1);
    g_item_owner = c.item ? p.PlayerID : -1;
    for (int t = 0; t < 5; ++t) p.Talente[t] = 126;
    p.Krankheiten = 0;
    EXPECT_NEAR(gm_GetPlayerTalent(&p, c.talent), c.want, 1e-5) << c.what;
  }
  // Clamped at 1 with the item.
  g_actions.clear();
  g_item_owner = p.PlayerID;
  p.Talente[3] = 240;
  EXPECT_FLOAT_EQ(gm_GetPlayerTalent(&p, 3), 1.0f);
}

// ------------------------------------------------------ nearest buildings

TEST_F(LinksTest, NearestBuildingsByScenePosition) {
  uint16_t occ = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  auto at = [](GebaeudeInst* g, uint32_t h, float x, float y, float z) {
    g->SceneObj = h;
    g_pos[h] = {x, y, z};
  };
  GebaeudeInst* from = gm_CreateGebaeude(2, GM_NO_SLOT);
  GebaeudeInst* far = gm_CreateGebaeude(2, GM_NO_SLOT);
  GebaeudeInst* near_busy = gm_CreateGebaeude(2, occ);
  GebaeudeInst* unplaced = gm_CreateGebaeude(2, GM_NO_SLOT);   // no scene object
  GebaeudeInst* unknown = gm_CreateGebaeude(2, GM_NO_SLOT);    // the scene does not know it
  GebaeudeInst* mine = gm_CreateGebaeude(3, GM_NO_SLOT);       // outside site
  GebaeudeInst* market = gm_CreateGebaeude(4, GM_NO_SLOT);
  GebaeudeInst* lender = gm_CreateGebaeude(1, GM_NO_SLOT);
  ASSERT_TRUE(from && far && near_busy && unplaced && unknown && mine && market && lender);
  at(from, 1, 1, 1, 1);
  at(far, 2, 11, 1, 1);          // 10 away
  at(near_busy, 3, 1, 4, 5);     // 5 away, in 3D
  unknown->SceneObj = 4;
  at(mine, 5, 1, 1, 2);
  at(market, 6, 1, 2, 1);
  at(lender, 7, 1e9f, 0, 0);     // beyond the starting distance

  struct Case {
    const char* what;
    GebaeudeInst* got;
    GebaeudeInst* want;
  } cases[] = {
      {"nearest of the type", gm_FindNearestGebaeudeOfType(from, 18), near_busy},
      {"nearest free of the prototype", gm_FindNearestFreeGebaeude(from, 2), far},
      {"outside sites are never chosen", gm_FindNearestGebaeudeOfType(from, 11), nullptr},
      {"nor the market place", gm_FindNearestGebaeudeOfType(from, 10), nullptr},
      {"nothing nearer than 1e8", gm_FindNearestGebaeudeOfType(from, 5), nullptr},
      {"from a building without position", gm_FindNearestGebaeudeOfType(unplaced, 18), nullptr},
      {"from nothing", gm_FindNearestFreeGebaeude(nullptr, 2), nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The building itself is never its own nearest.
  EXPECT_EQ(gm_FindNearestGebaeudeOfType(near_busy, 18), from);
  // A robbers' camp (type 16) and a raiders' site (type 28) are outside
  // sites too: never chosen, also when they lie nearest.
  GebaeudeInst* camp = gm_CreateGebaeude(5, GM_NO_SLOT);
  GebaeudeInst* raiders = gm_CreateGebaeude(6, GM_NO_SLOT);
  ASSERT_TRUE(camp && raiders);
  at(camp, 8, 1, 1, 1.5f);
  at(raiders, 9, 1, 1.5f, 1);
  EXPECT_EQ(gm_FindNearestGebaeudeOfType(from, 16), nullptr);
  EXPECT_EQ(gm_FindNearestGebaeudeOfType(from, 28), nullptr);
  EXPECT_EQ(gm_FindNearestFreeGebaeude(from, 5), nullptr);
  EXPECT_EQ(gm_FindNearestFreeGebaeude(from, 6), nullptr);
}

// ---------------------------------------------------------------- takeover

TEST_F(LinksTest, TakeOverRestartsMissionUpdatesActionsAndSuitsTheFigure) {
  struct Case {
    const char* what;
    int chosen_sex;
    bool row;
    const char* want_model;
    bool want_row_portrait;  // else: the player's (same sex) or the chosen person's
  } cases[] = {
      {"same sex keeps the player's figure", 0, true, "player_MANN", false},
      {"other sex takes the appearance row", 1, true, "test_FRAU", true},
      {"other sex without row", 1, false, "", false},
  };
  for (const Case& c : cases) {
    gm_ResetPlayers();
    g_missions.clear();
    g_taken_over.clear();
    g_row_exists = c.row;
    g_row_sex = g_row_beruf = -1;
    uint16_t pl = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    uint16_t ch = gm_CreatePlayer(1, -1, -1, 25, nullptr, 51, 0, c.chosen_sex);
    ASSERT_NE(ch, GM_NO_SLOT);
    snprintf(gm_Players[pl].Model, sizeof gm_Players[pl].Model, "%s", "player_MANN");
    gm_Players[pl].Portrait = 1500;
    gm_Players[ch].Portrait = 1600;
    int32_t pid = gm_Players[pl].PlayerID, cid = gm_Players[ch].PlayerID;
    ASSERT_EQ(gm_TakeOverPerson(pid, cid), pl) << c.what;
    const PlayerRecord& p = gm_Players[pl];
    EXPECT_EQ(g_missions, std::vector<int32_t>{pid}) << c.what;
    EXPECT_EQ(g_taken_over, (std::vector<int32_t>{pid, cid})) << c.what;
    EXPECT_STREQ(p.Model, c.want_model) << c.what;
    int want_portrait = c.chosen_sex == 0 ? 1500 : c.want_row_portrait ? 1462 + 7 : 1600;
    EXPECT_EQ(p.Portrait, want_portrait) << c.what;
    if (c.chosen_sex != 0) {
      // The row of the new sex and of the profession the player ends up with.
      EXPECT_EQ(g_row_sex, 1) << c.what;
      EXPECT_EQ(g_row_beruf, +p.Beruf) << c.what;
      EXPECT_EQ(+p.Beruf, 51) << c.what;
    }
  }
  // Unknown ids change nothing and restart no mission.
  g_missions.clear();
  EXPECT_EQ(gm_TakeOverPerson(424242, 1), -1);
  EXPECT_TRUE(g_missions.empty());
}

// ------------------------------------------------ until the modules exist

TEST_F(LinksTest, WithoutTheOtherModulesTheQueriesFailAndSaySo) {
  gm_ResetServices();
  uint16_t b = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  GebaeudeInst* g = gm_CreateGebaeude(2, GM_NO_SLOT);
  GebaeudeInst* h = gm_CreateGebaeude(2, GM_NO_SLOT);
  g->SceneObj = 1;
  h->SceneObj = 2;
  int32_t out[GM_KREDIT_MAX];
  // The action pool answers: the person has no actions.
  EXPECT_EQ(gm_FindPlayerActions(b, nullptr, out), 0);
  EXPECT_EQ(gm_FindNearestGebaeudeOfType(g, 18), nullptr);
  // Handles that name no scene object give no position.
  float pos[3] = {7, 7, 7};
  EXPECT_FALSE(ch_GetSceneObjectPos(g->SceneObj, pos));
  EXPECT_EQ(pos[0], 7);
}
