// The city world build, building sites and footpaths: the demo town built
// into its world (buildings, sites, the town person, the trading post's
// goods, markets), its world file read back, paths from every building to
// the road on the painted floor, and small scenes of the test's own for the
// site rules.
#include <cmath>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "cm.h"
#include "d3.h"
#include "d3fl.h"
#include "d3sm.h"
#include "gm.h"
#include "gm_market.h"
#include "lc_city.h"
#include "lc_fixture.h"
#include "lc_paths.h"
#include "lc_room.h"
#include "lc_sites.h"
#include "lc_stadt.h"
#include "lc_world.h"
#include "ls.h"
#include "model_fixture.h"
#include "nt.h"

namespace {

// Demo prototypes named in data/demo/model/buildings.txt and the demo town.
enum {
  P_HUETTE = 4, P_WOHNHAUS = 5, P_MARKTPLATZ = 29, P_RATHAUS = 36, P_KIRCHE = 21, P_TAVERNE = 53, P_KERKER = 17,
  P_KONTORHAUS = 26, P_SCHMIEDE = 41, P_BAECKEREI = 23, P_HANDELSKONTOR = 71, P_WACHHAUS = 44, P_RAEUBERNEST = 39, P_VERSTECK = 11,
  P_WALDSTUECK = 30, P_STEINBRUCH = 31, P_MINE = 32, P_BANK = 14, P_BUERGERHOF = 6, P_ZUNFTHAUS = 61, P_BRUNNEN = 8, P_LODGING = 1, P_LODGING_2 = 2,
  O_WOLLE = 459, O_KRAEUTER = 460, O_HOLZ = 458,
};

class World : public LocationTest {
 protected:
  void SetUp() override {
    LocationTest::SetUp();
    if (HasFatalFailure()) return;
    cm_Reset();
    nt_Connect(nullptr, 0);
    cm_Init();
    gm_InitMarkets();
    rd_BKSizeCount = 0;
    memset(rd_BKSizes, 0, sizeof rd_BKSizes);
    gm_StadtHerr = -1;
    init_Opt = init_Options{};
  }
  void TearDown() override {
    cm_Reset();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    LocationTest::TearDown();
  }
  void MountDemo() {
    CopyDemo({"scenes", "objects", "textures", "scripts", "gamedata"});
    Mount();
  }
  static std::vector<int> prots() {
    std::vector<int> v;
    for (int i = 0; i < GM_GEB_INST; ++i)
      if (lpGebaeudeINST[i].Prot) v.push_back(lpGebaeudeINST[i].Prot);
    return v;
  }
  static GebaeudeInst* first_of(int prot) {
    for (int i = 0; i < GM_GEB_INST; ++i)
      if (lpGebaeudeINST[i].Prot == prot) return &lpGebaeudeINST[i];
    return nullptr;
  }
  // A dummy, hidden object or mesh at a place of the current universe.
  static d3_Object* Obj(int kind, const char* name, float x, float y, float z, d3_Object* parent = nullptr) {
    d3_Object* o = SpawnObject(kind, name);
    snprintf(o->Name, sizeof o->Name, "%s", name);
    d3_AttachObject(parent, o);
    d3_SetObjectPosition3f(o, x, y, z);
    return o;
  }
  // A building of the prototype standing as a scene object at a place.
  static GebaeudeInst* Building(int prot, float x, float z) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, GM_NO_SLOT);
    d3_Object* o = Obj(D3_KIND_DUMMY, "gb_X", x, 0, z);
    g->SceneObj = init_SceneHandle(o);
    return g;
  }
};

// ------------------------------------------------------------------ demo

TEST_F(World, TheDemoTownBecomesItsBuildingsSitesAndTownPerson) {
  MountDemo();
  ASSERT_EQ(init_CreateStadt("Augsburg"), 0) << err_LastMessage();

  // The twenty-eight "gb_" objects of the town scene, in scene order (the
  // three outside sites, the bank, two more smithies, the large house for
  // sale, the Zunft house south of the town, the well by the square and the
  // lane of lodgings with its well last), then the two buildings the town
  // keeps without a scene object.
  const std::vector<int> expect = {P_RATHAUS, P_MARKTPLATZ, P_KIRCHE, P_TAVERNE, P_KERKER, P_KONTORHAUS,
                                   P_SCHMIEDE, P_BAECKEREI, P_HUETTE, P_WOHNHAUS, P_HANDELSKONTOR, P_WACHHAUS,
                                   P_RAEUBERNEST, P_VERSTECK, P_WALDSTUECK, P_STEINBRUCH, P_MINE, P_BANK, P_SCHMIEDE,
                                   P_SCHMIEDE, P_BUERGERHOF, P_ZUNFTHAUS, P_BRUNNEN, P_LODGING, P_LODGING,
                                   P_LODGING_2, P_LODGING, P_BRUNNEN,
                                   68, 69};
  EXPECT_EQ(prots(), expect);
  for (int i = 0; i < 28; ++i) {
    d3_Object* o = init_SceneObject(lpGebaeudeINST[i].SceneObj);
    ASSERT_NE(o, nullptr) << i;
    EXPECT_EQ(o->GameRecord, &lpGebaeudeINST[i]) << o->Name;
    EXPECT_EQ(strncmp(o->Name, "gb_", 3), 0) << o->Name;
  }
  // The trading post's name ends in a neighbour of the demo town.
  GebaeudeInst* post = first_of(P_HANDELSKONTOR);
  ASSERT_NE(post, nullptr);
  EXPECT_STREQ(post->Name, "Nuernberg");
  EXPECT_EQ(gm_GetI32(post->Daten, 0), 1) << "Nuernberg is the first neighbour";

  // The town person: kind 10, "STADT", the town's and both neighbours' money.
  PlayerRecord* town = gm_GetPlayerById(gm_StadtHerr);
  ASSERT_NE(town, nullptr);
  EXPECT_EQ(town->Kind, LC_TOWN_PERSON_KIND);
  EXPECT_STREQ(town->FirstName, "STADT");
  // The post is an outside site the town keeps: the town person owns and
  // runs it, and it holds its outside view and its two stores, no room.
  EXPECT_EQ(gm_GebTyp(post), 28);
  EXPECT_TRUE(gm_IsSpecialGebaeudeType(gm_GebTyp(post)));
  const uint16_t owner = post->Owner, occupant = post->Occupant, keeper = town->Slot;
  EXPECT_EQ(owner, keeper);
  EXPECT_EQ(occupant, keeper);
  for (int prot : {253, 475, 476})
    EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(post), 2, GM_OK_PROT, prot, GM_OK_DEEP), nullptr) << prot;
  ObjektInst* view = gm_GetGebaeudeHauptraum(post);
  ASSERT_NE(view, nullptr);
  const int view_prot = view->ObjProt;
  EXPECT_EQ(view_prot, 253);
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(post)); o; o = gm_NextObjekt(o)) {
    const int prot = o->ObjProt;
    EXPECT_TRUE(prot == 253 || gm_ObjKind(prot) != 2) << "a room " << prot;
  }
  // Gulden of the town, Taler of Nuernberg, Dukaten of Muenchen.
  for (int coin : {468, 469, 470}) {
    ObjektInst* m = gm_FindFirstObjekt(gm_ListOf(town), 2, GM_OK_PROT, coin, GM_OK_DEEP);
    ASSERT_NE(m, nullptr) << coin;
    int32_t menge = m->Menge;
    EXPECT_EQ(menge, LC_TOWN_MONEY) << coin;
  }

  // Every site kind of the scene got one plot-size row from its model
  // ("bauplatz_01", 8 x 8 m, 0.1 m high, in the world's centimetres); kinds
  // the scene lacks got none.
  const char* kinds[] = {"bk_BRUNNEN",    "bk_HANDWERK",     "bk_KIRCHE_KL",   "bk_KIRCHE_GR",
                         "bk_RATHAUS",    "bk_STADTWACHE",   "bk_WIRTSHAUS_KL", "bk_WOHNSITZ_KL",
                         "bk_WOHNSITZ_GR", "bk_ZUNFTHAUS",   "bk_GEFAENGNIS",   "bk_WIRTSHAUS_GR"};
  EXPECT_EQ(rd_BKSizeCount, 12);
  for (const char* k : kinds) {
    const BKSize* row = rd_GetBKSize(k);
    ASSERT_NE(row, nullptr) << k;
    EXPECT_FLOAT_EQ(row->Min[0], -400.0f) << k;
    EXPECT_FLOAT_EQ(row->Max[2], 400.0f) << k;
    EXPECT_NEAR(row->Max[1] - row->Min[1], 10.0f, 1e-2f) << k;
  }
  EXPECT_EQ(rd_GetBKSize("bk_HAFEN"), nullptr);
  // The site meshes became dummies named exactly their kind.
  d3_Object* site = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "bk_ZUNFTHAUS");
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->Kind, D3_KIND_DUMMY);
  EXPECT_FLOAT_EQ(site->Position[0], 2600.0f) << "26 m east";
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_MESH | D3_MASK_HIDDEN, nullptr, "bk_HANDWERK"), nullptr);

  // The trading post of Nuernberg registers that town's import and export;
  // its stores are empty again afterwards.
  ObjektInst* buy = gm_FindFirstObjekt(gm_ListOf(post), 2, GM_OK_PROT, OBJ_POST_STORE1, GM_OK_DEEP);
  ObjektInst* sell = gm_FindFirstObjekt(gm_ListOf(post), 2, GM_OK_PROT, OBJ_POST_STORE2, GM_OK_DEEP);
  ASSERT_NE(buy, nullptr);
  ASSERT_NE(sell, nullptr);
  int32_t buy_menge = buy->Menge, sell_menge = sell->Menge;
  EXPECT_EQ(buy->Werte[0], 1) << "Nuernberg.ini lists one import";
  EXPECT_EQ(sell->Werte[0], 1) << "and one export";
  EXPECT_EQ(buy_menge, 4);
  EXPECT_EQ(sell_menge, 4);
  EXPECT_EQ(gm_GetObjektAmountIn(buy, O_HOLZ), 0);
  EXPECT_EQ(gm_GetObjektAmountIn(sell, O_WOLLE), 0);

  // The markets of the town and its two neighbours were set up.
  for (int t = 0; t < 3; ++t) EXPECT_NE(gm_Markt[t].Goods[0].ObjProt, 0) << t;
  // The town universe has its supermap: 256 cells for the 256-point floor.
  ASSERT_NE(d3_Universes[0].Supermap, nullptr);
  EXPECT_EQ(static_cast<d3_Supermap*>(d3_Universes[0].Supermap)->Size, 256);
}

// The markets take part for the town and both neighbours it names, with
// their population curves; a raw good's norm is the town's production of
// it after each market update, and grows with another producer.
TEST_F(World, TheDemoMarketsKnowTheTownsAndARawGoodsNormFollowsTheTownsProduction) {
  MountDemo();
  ASSERT_EQ(init_CreateStadt("Augsburg"), 0) << err_LastMessage();
  EXPECT_STREQ(gm_TownInfo[0].Name, "Augsburg");
  EXPECT_STREQ(gm_TownInfo[1].Name, "Nuernberg");
  EXPECT_STREQ(gm_TownInfo[2].Name, "Muenchen");
  EXPECT_STREQ(gm_TownInfo[3].Name, "") << "the demo town names two neighbours";
  // Nuernberg.ini: 2000 inhabitants and splendour 12 in 1400.
  EXPECT_EQ(gm_TownInfo[1].Population[0][0], 1400);
  EXPECT_EQ(gm_TownInfo[1].Population[0][1], 2000);
  EXPECT_EQ(gm_TownInfo[1].Splendour[0][1], 12);
  EXPECT_GT(gm_Markt[1].Population, 0) << "the neighbour's market was updated from its curve";

  MarktWare* wood = gm_FindMarketGood(0, O_HOLZ);
  ASSERT_NE(wood, nullptr);
  const int kind = gm_ObjKind(O_HOLZ);
  ASSERT_TRUE(kind == 23 || kind == 37) << "wood is a raw good";
  const MarktWare before = *wood;
  const int32_t made = static_cast<int32_t>(gm_GetTownProduction(0, &before));
  ASSERT_GT(made, 0) << "the demo town's church and tailor make wood";
  ASSERT_EQ(gm_UpdateTownPrices(0), 1) << err_LastMessage();
  EXPECT_EQ(wood->ProdTown, made);
  EXPECT_FLOAT_EQ(wood->Stock, static_cast<float>(made));

  const MarktWare now = *wood;
  const int32_t same = static_cast<int32_t>(gm_GetTownProduction(0, &now));
  ASSERT_NE(gm_CreateGebaeude(P_KIRCHE, GM_NO_SLOT), nullptr) << err_LastMessage();
  const int32_t more = static_cast<int32_t>(gm_GetTownProduction(0, &now));
  EXPECT_GT(more, same) << "a second church makes more wood";
  ASSERT_EQ(gm_UpdateTownPrices(0), 1) << err_LastMessage();
  EXPECT_EQ(wood->ProdTown, more);
  EXPECT_FLOAT_EQ(wood->Stock, static_cast<float>(more));
}

// In a network game one machine decides the round's market entries: they
// reach the towns only by its commands, which leave every entry as the
// update on a machine alone would; a machine that does not decide changes
// no entry.
TEST_F(World, TheDecidingMachineSendsTheRoundsMarketEntriesAndTheOthersChangeNone) {
  MountDemo();
  ASSERT_EQ(init_CreateStadt("Augsburg"), 0) << err_LastMessage();
  ASSERT_EQ(gm_UpdateTownPrices(0), 1) << err_LastMessage();  // a first round, so prices stand
  static MarktRecord start[GM_MARKET_TOWNS], alone[GM_MARKET_TOWNS];
  memcpy(start, gm_Markt, sizeof start);
  // What a machine alone sets (its stands and random swings aside).
  for (int t = 0; t < GM_MARKET_TOWNS; ++t) gm_UpdateTownPrices(t);
  memcpy(alone, gm_Markt, sizeof alone);
  const auto steps = [] {
    for (int i = 0; i < 8; ++i) {
      cm_FlushOutgoing();
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
  };
  for (const bool decides : {false, true}) {
    SCOPED_TRACE(decides ? "deciding machine" : "another machine");
    memcpy(gm_Markt, start, sizeof start);
    ASSERT_EQ(gm_SendAllTownPrices(decides), 1) << err_LastMessage();
    for (int t = 0; t < GM_MARKET_TOWNS; ++t)
      EXPECT_EQ(memcmp(gm_Markt[t].Goods, start[t].Goods, sizeof start[t].Goods), 0) << "town " << t << " before the commands";
    EXPECT_EQ(cm_OutgoingCount() > 0, decides);
    steps();
    for (int t = 0; t < GM_MARKET_TOWNS; ++t) {
      const MarktWare* want = decides ? alone[t].Goods : start[t].Goods;
      for (int i = 0; i < GM_MARKET_GOODS; ++i) {
        if (!want[i].ObjProt) continue;
        SCOPED_TRACE(testing::Message() << "town " << t << " good " << want[i].ObjProt);
        EXPECT_FLOAT_EQ(gm_Markt[t].Goods[i].Price, want[i].Price);
        EXPECT_FLOAT_EQ(gm_Markt[t].Goods[i].Stock, want[i].Stock);
        EXPECT_EQ(gm_Markt[t].Goods[i].ProdTown, want[i].ProdTown);
        EXPECT_EQ(gm_Markt[t].Goods[i].Trade[0], want[i].Trade[0]);
      }
    }
  }
  // The update changed something to compare at all.
  int changed = 0;
  for (int i = 0; i < GM_MARKET_GOODS; ++i) changed += alone[0].Goods[i].Price != start[0].Goods[i].Price;
  EXPECT_GT(changed, 0);
}

TEST_F(World, TheDemoWorldFileReadsBackTheSameBuildingsAndTownPerson) {
  // The world file the build wrote into the demo tree.
  CopyDemo({"scenes", "objects", "textures", "scripts", "gamedata"});
  Mount();
  ls_ResetSections();
  ASSERT_EQ(ls_LoadGame("gamedata/cities/Augsburg/Augsburg.cty", 2), 1) << err_LastMessage();
  const std::vector<int> expect = {P_RATHAUS, P_MARKTPLATZ, P_KIRCHE, P_TAVERNE, P_KERKER, P_KONTORHAUS,
                                   P_SCHMIEDE, P_BAECKEREI, P_HUETTE, P_WOHNHAUS, P_HANDELSKONTOR, P_WACHHAUS,
                                   P_RAEUBERNEST, P_VERSTECK, P_WALDSTUECK, P_STEINBRUCH, P_MINE, P_BANK, P_SCHMIEDE,
                                   P_SCHMIEDE, P_BUERGERHOF, P_ZUNFTHAUS, P_BRUNNEN, P_LODGING, P_LODGING,
                                   P_LODGING_2, P_LODGING, P_BRUNNEN,
                                   68, 69};
  EXPECT_EQ(prots(), expect);
  PlayerRecord* town = gm_GetPlayerById(gm_StadtHerr);
  ASSERT_NE(town, nullptr);
  EXPECT_STREQ(town->FirstName, "STADT");
  EXPECT_EQ(rd_BKSizeCount, 12);
}

// The tutorial town's world as the build wrote it: the buildings its
// chapters lead the player to, by building type (2 residence, 10 market
// place, 13 mine, 15 town hall, 18 the tutorial profession's smithy), with
// the rooms the steps wait for: the living room 19, the town hall's rooms
// 270 and 272, the market stands 146 to 151, and the forge 116 of every
// smithy (the second chapter's last step waits in the first one's).
TEST_F(World, TheTutorialWorldHoldsWhatItsChaptersVisit) {
  CopyDemo({"scenes", "objects", "textures", "scripts", "gamedata"});
  Mount();
  ls_ResetSections();
  ASSERT_EQ(ls_LoadGame("gamedata/cities/Tutorial/Tutorial.cty", 2), 1) << err_LastMessage();
  int count[32] = {};
  for (int i = 0; i < GM_GEB_INST; ++i) {
    const int t = gm_GebTyp(&lpGebaeudeINST[i]);
    if (lpGebaeudeINST[i].Prot && t >= 0 && t < 32) count[t]++;
  }
  struct Need {
    int type, at_least;
  } needs[] = {{2, 2}, {10, 1}, {13, 1}, {15, 1}, {18, 2}};
  for (const Need& n : needs) EXPECT_GE(count[n.type], n.at_least) << "buildings of type " << n.type;
  auto has_room = [](int type, int room) {
    for (int i = 0; i < GM_GEB_INST; ++i) {
      GebaeudeInst* g = &lpGebaeudeINST[i];
      if (g->Prot && gm_GebTyp(g) == type && gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, room)) return true;
    }
    return false;
  };
  EXPECT_TRUE(has_room(2, 19)) << "a residence's living room";
  for (int room : {270, 272}) EXPECT_TRUE(has_room(15, room)) << "the town hall's room " << room;
  for (int room = 146; room <= 151; room++) EXPECT_TRUE(has_room(10, room)) << "the market stand " << room;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || gm_GebTyp(g) != 18) continue;
    EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, 116), nullptr) << "the forge of smithy " << g->GebID;
  }
}

// Whether, from the tile, painted path tiles lead to a road tile.
bool ReachesRoad(const d3_Floor* f, int x, int z, int path_slot, int road_slot) {
  const int n = f->Size;
  auto slot = [&](int i) { return f->TextureIndex[i] & 0x7F; };
  std::vector<char> seen((size_t)n * n, 0);
  std::queue<int> q;
  if (x < 0 || z < 0 || x >= n || z >= n || slot(z * n + x) != path_slot) return false;
  q.push(z * n + x);
  seen[z * n + x] = 1;
  while (!q.empty()) {
    int i = q.front();
    q.pop();
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        int xx = i % n + dx, zz = i / n + dz;
        if (xx < 0 || zz < 0 || xx >= n || zz >= n) continue;
        int j = zz * n + xx;
        if (slot(j) == road_slot) return true;
        if (!seen[j] && slot(j) == path_slot) {
          seen[j] = 1;
          q.push(j);
        }
      }
  }
  return false;
}

TEST_F(World, PathsLeadFromEveryDemoBuildingWithASiteToTheRoad) {
  MountDemo();
  ASSERT_EQ(init_CreateStadt("Augsburg"), 0) << err_LastMessage();
  d3_Floor* f = static_cast<d3_Floor*>(d3_CurFloor);
  ASSERT_NE(f, nullptr);
  int simple = -1, splendid = -1;
  rd_FindPathTextures(f, &simple, &splendid);
  EXPECT_EQ(simple, 3) << "the demo floor's \"EINFACHER_WEG\" slot";
  EXPECT_EQ(splendid, 1) << "no \"PRUNK_WEG\" slot";
  const int road = 1;   // "ERDWEG"
  int painted = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    char kind[LC_BK_NAME];
    d3_Object* o = g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
    if (!o) continue;
    SCOPED_TRACE(o->Name);
    if (!lc_GetBKName(g->Prot, kind)) {
      EXPECT_EQ(rd_InitPaths(o, g->Prot), 0) << "a prototype without a site kind gets no path";
      continue;
    }
    rd_FloorDirty = 0;
    ASSERT_EQ(rd_InitPaths(o, g->Prot), 1);
    EXPECT_EQ(rd_FloorDirty, 1) << "the town frame rebuilds the floor";
    ++painted;
    d3_Object* door = nullptr;
    for (d3_Object* c = o->Child; c && !door; c = c->Next)
      if (strcmp(c->Name, "dummy_TUER") == 0) door = c;
    // The market place has no door: its paths start at its middle.
    if (!door) door = o;
    float w[3];
    d3_GetWorldPosition(door, door->Position, w);
    int x = (int)((w[0] - f->Origin[0]) / f->ColumnStep[0]), z = (int)((w[2] - f->Origin[2]) / f->RowStep[2]);
    EXPECT_TRUE(ReachesRoad(f, x, z, simple, road)) << "door tile " << x << "," << z;
  }
  EXPECT_EQ(painted, 22) << "every building of the demo town but the trading post, the robbers' nest and the market place";
}

// Tables of the test's own with the extraction places and their goods as
// the first-stock table names them (the demo tables number them otherwise).
TEST_F(World, ExtractionPlacesGetTheirFirstStock) {
  HandTables t;
  t.Obj(254, 30, 0, "RESERVE");
  t.Obj(255, 30, 0, "WARENKISTE");
  for (int o : {439, 440, 441, 442, 443, 444, 445, 446, 447, 448, 458, 459, 460, 462, 463, 464, 465, 466, 467})
    t.Obj(o, 23, 0, ("GUT_" + std::to_string(o)).c_str());
  const uint16_t box = 0x8000 | 255;
  t.Geb(30, 11, "Wald", {box});
  t.Geb(31, 12, "Bruch", {box});
  t.Geb(32, 13, "Mine", {});
  TempDir dir;
  t.Write(dir);
  gm_FreeTables();
  ASSERT_EQ(gm_LoadTables((dir.path + "/").c_str()), 0) << err_LastMessage();
  GebaeudeInst* wald = gm_CreateGebaeude(30, GM_NO_SLOT);
  GebaeudeInst* bruch = gm_CreateGebaeude(31, GM_NO_SLOT);
  GebaeudeInst* mine = gm_CreateGebaeude(32, GM_NO_SLOT);
  ASSERT_TRUE(wald && bruch && mine);
  cm_BeginBatch();
  init_AbbauorteAusstatten();
  cm_EndBatch();
  for (int i = 0; i < 1000 && cm_CheckBatch() == 0; ++i) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  ASSERT_EQ(cm_CheckBatch(), 1) << err_LastMessage();
  auto in = [](GebaeudeInst* g, int container, int good) {
    ObjektInst* c = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, container, GM_OK_DEEP);
    return c ? gm_GetObjektAmountIn(c, good) : -2;
  };
  struct Case {
    GebaeudeInst* g;
    int good, amount;
  } stock[] = {
      {wald, 439, 2}, {wald, 440, 2}, {wald, 441, 2}, {wald, 458, 2}, {wald, 459, 1}, {wald, 460, 1},
      {bruch, 442, 2}, {bruch, 443, 1}, {bruch, 444, 1}, {bruch, 462, 1}, {bruch, 463, 1},
      {mine, 445, 2}, {mine, 446, 1}, {mine, 447, 1}, {mine, 448, 1},
      {mine, 464, 2}, {mine, 465, 1}, {mine, 466, 1}, {mine, 467, 1},
  };
  for (const Case& c : stock) EXPECT_EQ(in(c.g, 255, c.good), c.amount) << c.g->Prot << " " << c.good;
  // The reserve holds 20 to 39 of the first good of a quarry and a mine, and
  // nothing of a forestry's.
  for (auto [g, good] : {std::pair{bruch, 442}, std::pair{mine, 445}}) {
    int r = in(g, 254, good);
    EXPECT_GE(r, 20) << good;
    EXPECT_LT(r, 40) << good;
  }
  EXPECT_EQ(in(wald, 254, 439), -1) << "the forestry's reserve stays empty";
  EXPECT_EQ(in(bruch, 254, 443), -1) << "only the first good goes into the reserve";
}

// ----------------------------------------------------- site table and rules

TEST_F(World, PrototypesMapToTheirSiteKinds) {
  struct Case {
    int prot;
    const char* kind;
  } cases[] = {{12, "bk_HANDWERK"}, {41, "bk_HANDWERK"}, {35, "bk_HANDWERK"}, {8, "bk_BRUNNEN"},
               {22, "bk_KIRCHE_GR"}, {3, "bk_WOHNSITZ_KL"}, {67, "bk_ZUNFTHAUS"}, {0, ""},
               {29, ""}, {71, ""}, {-1, ""}, {500, ""}};
  for (const Case& c : cases) {
    char out[LC_BK_NAME] = "junk";
    EXPECT_EQ(lc_GetBKName(c.prot, out), c.kind[0] ? 1 : 0) << c.prot;
    EXPECT_STREQ(out, c.kind) << c.prot;
  }
}

TEST_F(World, SiteNamesAndNearness) {
  EXPECT_TRUE(lc_IsSiteName("bk_HANDWERK", "bk_HANDWERK"));
  EXPECT_TRUE(lc_IsSiteName("BK_handwerk_2", "bk_HANDWERK"));
  EXPECT_TRUE(lc_IsSiteName("!bk_HANDWERK", "bk_HANDWERK")) << "one mark character";
  EXPECT_FALSE(lc_IsSiteName("!!bk_HANDWERK", "bk_HANDWERK"));
  EXPECT_FALSE(lc_IsSiteName("gb_HANDWERK", "bk_HANDWERK"));
  const float a[3] = {0, 0, 0}, b[3] = {100, -100, 100}, c[3] = {100.5f, 0, 0};
  EXPECT_TRUE(lc_IsNear(a, b));
  EXPECT_FALSE(lc_IsNear(a, c));
}

TEST_F(World, AFreeSiteIsOneWithNoBuildingNearItItsParentOrItsMarkers) {
  d3_SelectUniverse(0);
  d3_Object* open = Obj(D3_KIND_DUMMY, "bk_HANDWERK", 0, 0, 0);
  d3_Object* parent = Obj(D3_KIND_DUMMY, "hof", 1000, 0, 0);
  d3_Object* child = Obj(D3_KIND_DUMMY, "bk_HANDWERK", 150, 0, 0, parent);   // world x 1150
  d3_Object* marked = Obj(D3_KIND_HIDDEN, "!bk_WOHNSITZ_KL", 3000, 0, 0);
  d3_Object* with_marker = Obj(D3_KIND_DUMMY, "bk_WOHNSITZ_KL", 5000, 0, 0);
  Obj(D3_KIND_DUMMY, "bk_ecke", 400, 0, 0, with_marker);   // world x 5400
  Obj(D3_KIND_MESH, "bk_HANDWERK", 7000, 0, 0);            // a mesh is no site
  Building(P_SCHMIEDE, 1000, 0);   // beside the parent, 150 from its child site
  Building(P_HUETTE, 5450, 0);     // beside the marker only

  lc_SiteList list;
  ASSERT_EQ(lc_CollectBauplaetze("bk_HANDWERK", &list), 2);
  EXPECT_EQ(list.Sites[0], open);
  EXPECT_EQ(list.Sites[1], nullptr) << "its parent stands next to a building";
  (void)child;
  ASSERT_EQ(lc_CollectBauplaetze("bk_WOHNSITZ_KL", &list), 2);
  EXPECT_EQ(list.Sites[0], marked);
  EXPECT_EQ(list.Sites[1], nullptr) << "a building stands at its marker";
  EXPECT_EQ(lc_CollectBauplaetze(nullptr, &list), 5) << "every bk_ site and its marker";
}

TEST_F(World, TheNearestSiteIgnoresHeightAndKeepsTheEarlierOfTwo) {
  d3_SelectUniverse(0);
  lc_SiteList list{};
  list.Sites[0] = Obj(D3_KIND_DUMMY, "bk_A", 30, 500, 0);
  list.Sites[1] = Obj(D3_KIND_DUMMY, "bk_B", -30, 0, 0);
  list.Sites[2] = nullptr;
  list.Sites[3] = Obj(D3_KIND_DUMMY, "bk_C", 0, 0, 99.5f);
  const float at[3] = {0, 0, 0};
  EXPECT_EQ(lc_FindNearestBauplatz(at, &list, 4), list.Sites[0]) << "500 above, but nearest in x and z";
  const float far[3] = {0, 0, -200};
  EXPECT_EQ(lc_FindNearestBauplatz(far, &list, 4), nullptr);
  const float near_c[3] = {0, 0, 60};
  EXPECT_EQ(lc_FindNearestBauplatz(near_c, &list, 4), list.Sites[3]);
}

TEST_F(World, VegetationOnFreeSitesFollowsTheDetailOption) {
  d3_SelectUniverse(0);
  d3_Object* site = Obj(D3_KIND_DUMMY, "bk_HANDWERK", 0, 0, 0);
  d3_Object* v[3];
  for (int i = 0; i < 3; ++i) v[i] = Obj(D3_KIND_MESH, "vg_busch", (float)i, 0, 0, site);
  d3_Object* taken = Obj(D3_KIND_DUMMY, "bk_HANDWERK", 1000, 0, 0);
  d3_Object* tv = Obj(D3_KIND_MESH, "vg_baum", 0, 0, 0, taken);
  Building(P_SCHMIEDE, 1000, 0);
  auto shown = [](d3_Object* o) { return o->Kind != D3_KIND_HIDDEN; };
  struct Case {
    int details;
    bool s0, s1, s2;
  } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, true, true}};
  for (const Case& c : cases) {
    init_Opt.details = c.details;
    lc_UpdateBauplaetze();
    EXPECT_EQ(shown(v[0]), c.s0) << c.details;
    EXPECT_EQ(shown(v[1]), c.s1) << c.details;
    EXPECT_EQ(shown(v[2]), c.s2) << c.details;
    EXPECT_FALSE(shown(tv)) << "a building stands on that site";
  }
}

TEST_F(World, ASiteKindRegisteredTwiceAddsOneRowAndLongerNamesJoinIt) {
  d3_SelectUniverse(0);
  Obj(D3_KIND_DUMMY, "bk_HANDWERK_NORD", 5, 0, 0);
  d3_Object* parent = Obj(D3_KIND_DUMMY, "hof", 0, 0, 0);
  d3_Object* old = Obj(D3_KIND_HIDDEN, "bk_HANDWERK", 10, 0, 0, parent);
  d3_Object* grandchild = Obj(D3_KIND_DUMMY, "vg_gras", 1, 0, 0, old);
  init_RegistriereBK("bk_HANDWERK");
  init_RegistriereBK("bk_HANDWERK");
  // Dummies have no model to measure.
  EXPECT_EQ(rd_BKSizeCount, 0);
  d3_Object* renamed = d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, "bk_HANDWERK_NORD");
  EXPECT_EQ(renamed, nullptr) << "renamed to the kind";
  ASSERT_NE(parent->Child, nullptr);
  EXPECT_STREQ(parent->Child->Name, "bk_HANDWERK");
  EXPECT_EQ(parent->Child->Kind, D3_KIND_DUMMY);
  EXPECT_FLOAT_EQ(parent->Child->Position[0], 10.0f);
  EXPECT_EQ(grandchild->Parent, parent->Child) << "the children move under the new dummy";
  init_RegistriereBK("bk_NIRGENDS");
  EXPECT_EQ(rd_BKSizeCount, 0);
}

TEST_F(World, TheSiteOfABuildingAndItsHeading) {
  d3_SelectUniverse(0);
  d3_Object* s = Obj(D3_KIND_DUMMY, "!bk_HANDWERK", 300, 0, 40);
  d3_SetObjectRotation3f(s, 0, 1.0f, 0);
  Obj(D3_KIND_DUMMY, "bk_HANDWERK", 0, 0, 0);
  GebaeudeInst* g = Building(P_SCHMIEDE, 330, 40);
  lc_BauplatzInfo info;
  ASSERT_EQ(lc_GetGebaeudeBauplatz(&info, g), 1);
  EXPECT_EQ(info.Site, s);
  EXPECT_STREQ(info.Name, "bk_HANDWERK") << "from its bk_ on";
  EXPECT_FLOAT_EQ(info.Position[0], 330.0f);
  float rot[3];
  lc_GetGebaeudeGroesse(rot, s);
  EXPECT_FLOAT_EQ(rot[0], 0.0f);
  // A building turned by the heading faces the way the site does.
  d3_Object* probe = Obj(D3_KIND_DUMMY, "probe", 0, 0, 0);
  d3_SetObjectRotation(probe, rot);
  const float axis[3] = {0, 0, 1};
  float want[3], got[3];
  d3_RotateToWorld(s, axis, want);
  d3_RotateToWorld(probe, axis, got);
  EXPECT_NEAR(got[0], want[0], 1e-4f);
  EXPECT_NEAR(got[2], want[2], 1e-4f);
  GebaeudeInst* post = Building(P_HANDELSKONTOR, 300, 40);
  EXPECT_EQ(lc_GetGebaeudeBauplatz(&info, post), 0) << "no site kind";
}

TEST_F(World, ATradingPostNamedForNoNeighbourKeepsIndexZero) {
  MountDemo();
  ASSERT_EQ(init_LeseStadtIni("Augsburg", 0), 1);
  d3_SelectUniverse(0);
  d3_Object* a = Obj(D3_KIND_MESH, "gb_HANDELSKONTOR_ROM", 0, 0, 0);
  d3_Object* b = Obj(D3_KIND_MESH, "gb_HANDELSKONTOR_muenchen", 0, 0, 0);
  d3_Object* pt = Obj(D3_KIND_POINT, "p_licht", 0, 0, 0, b);
  init_OnSceneObject(a);
  init_OnSceneObject(b);
  init_OnSceneObject(pt);
  auto* ga = static_cast<GebaeudeInst*>(a->GameRecord);
  auto* gb = static_cast<GebaeudeInst*>(b->GameRecord);
  ASSERT_NE(ga, nullptr);
  ASSERT_NE(gb, nullptr);
  EXPECT_EQ(gm_GetI32(ga->Daten, 0), 0);
  EXPECT_EQ(gm_GetI32(gb->Daten, 0), 2);
  EXPECT_STREQ(gb->Name, "Muenchen");
  EXPECT_EQ(pt->GameRecord, gb) << "a point takes its parent's record";
}

// ------------------------------------------------------------------ floor

// A 32 x 32 floor of metre tiles whose origin is at (0, 0, 0), with the
// given slot names, and a supermap over it.
struct SmallFloor {
  d3_Floor* f = nullptr;
  rd_Ground g{};
  explicit SmallFloor(std::initializer_list<const char*> slots) {
    static uint8_t heights[32 * 32], tex[32 * 32];
    memset(heights, 64, sizeof heights);
    memset(tex, 0, sizeof tex);
    d3_FloorDesc d{};
    d.HeightData = heights;
    d.TextureData = tex;
    d.Spacing = 1;
    d.HeightScale = 0.1f;
    d.MapSize = 32;
    int i = 0;
    for (const char* s : slots) snprintf(d.TextureNames[i++], 64, "%s", s);
    d.HasOrigin = 1;
    f = d3fl_Load(&d);
    if (f) d3_CurFloor = f;
    g.floor = f;
    g.map = f ? d3sm_Create(f, 32, 2) : nullptr;
  }
  ~SmallFloor() {
    if (g.map) d3sm_Destroy(g.map);
    if (f) {
      if (d3_CurFloor == f) d3_CurFloor = nullptr;
      d3fl_FreeFloor(f);
    }
  }
};

TEST_F(World, PathTexturesFallBackToSlotsTwoAndOne) {
  struct Case {
    std::initializer_list<const char*> slots;
    int simple, splendid;
  } cases[] = {{{"WIESE", "ERDE"}, 2, 1},
               {{"WIESE", "einfacher_weg_2", "PRUNK_WEG"}, 1, 2},
               {{"PRUNK_WEG", "WIESE", "WIESE", "EINFACHER_WEG"}, 3, 0}};
  for (const Case& c : cases) {
    d3_Floor f{};
    int i = 0;
    for (const char* s : c.slots) snprintf(f.TextureNames[i++], 64, "%s", s);
    int s = -1, p = -1;
    rd_FindPathTextures(&f, &s, &p);
    EXPECT_EQ(s, c.simple);
    EXPECT_EQ(p, c.splendid);
  }
}

TEST_F(World, AQuadrilateralIsSampledInsideTheFloorOnly) {
  CopyDemo({"textures"});
  Mount();
  d3_SelectUniverse(0);
  SmallFloor sf({"WIESE", "ERDE"});
  ASSERT_NE(sf.f, nullptr) << d3fl_LastTrace;
  // A plot 0.4 tiles wide still marks its tiles.
  const float thin[4][2] = {{5.1f, 5.1f}, {5.5f, 5.1f}, {5.5f, 8.9f}, {5.1f, 8.9f}};
  rd_FuelleViereck(&sf.g, thin, 1, RD_NO_CHANGE);
  for (int z = 5; z <= 8; ++z) EXPECT_EQ(sf.f->TextureIndex[z * 32 + 5] & 0x7F, 1) << z;
  EXPECT_EQ(sf.f->TextureIndex[5 * 32 + 6] & 0x7F, 0);
  // A plot reaching past every border writes only the tiles inside.
  const float huge[4][2] = {{-10, -10}, {50, -10}, {50, 50}, {-10, 50}};
  rd_FuelleViereck(&sf.g, huge, 1, RD_NO_CHANGE);
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(sf.f->TextureIndex[i] & 0x7F, 1) << i;
}

TEST_F(World, APathSearchEndsOnTheNearestRoadCell) {
  CopyDemo({"textures"});
  Mount();
  d3_SelectUniverse(0);
  SmallFloor sf({"WIESE", "ERDE"});
  ASSERT_NE(sf.f, nullptr);
  ASSERT_NE(sf.g.map, nullptr);
  rd_Path p;
  EXPECT_FALSE(rd_WegSuchen(&sf.g, 4, 4, -1, -1, &p)) << "no road yet";
  // A road column at x = 20.
  const float road[4][2] = {{20, 1}, {21, 1}, {21, 31}, {20, 31}};
  rd_FuelleViereck(&sf.g, road, RD_NO_CHANGE, RD_GROUND_PATH);
  ASSERT_TRUE(rd_WegSuchen(&sf.g, 4, 10, -1, -1, &p));
  ASSERT_GT(p.count, 1);
  // The supermap's cells meet the tiles in world space: within one tile.
  EXPECT_NEAR(p.pts[0][0], 4, 1);
  EXPECT_NEAR(p.pts[0][1], 10, 1);
  EXPECT_NEAR(p.pts[p.count - 1][0], 20, 1);
  EXPECT_NEAR(p.pts[p.count - 1][1], 10, 1);
  EXPECT_FALSE(rd_WegSuchen(&sf.g, 40, 10, -1, -1, &p)) << "a start outside the floor";
}

}  // namespace
