// The options panel of a building and its renovate dialog on the headless
// device with the demo bank, forms, texts and tables: the condition texts'
// index, the renovation's floor price, the rooms a prototype takes, the
// panel that flag 0x400 keeps shut or closes, and the owner's panel with
// the renovation of a quarter posted as money and action together, each
// frame against its golden picture.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cm.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "gm.h"
#include "he.h"
#include "he_feast.h"
#include "he_pool.h"
#include "io.h"
#include "lc_frames.h"
#include "main.h"
#include "main_later.h"
#include "ob.h"
#include "ob_briefe.h"
#include "ob_gebaeude.h"
#include "ob_pflanzen.h"
#include "ob_site.h"
#include "lc_plants.h"
#include "lc_universe.h"
#include "d3.h"
#include "d3fl.h"
#include "sv_hover.h"
#include "sv_view.h"
#include "sv_box.h"
#include "sv_master.h"
#include "txt.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace gebaeude_panel_test {

enum { P_BAKERY = 23, TXT_FEAST_GIVE = 5000 };

class BuildingPanel : public UiFixture {
 protected:
  static inline BuildingPanel* s_self;
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_CurrentTown = 0;
    gm_Opt.static_prices = 1;
    gm_EvalCoinPrices();
    gm_ConnectFormatter();
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(me, GM_NO_SLOT) << err_LastMessage();
    main_CurPlayer = me;
    GameModeFlags = MAIN_MODE_SINGLE;
    gm_Now = GameTime{1, 10, 0, 0};
    ASSERT_EQ(he_Init(), 0) << err_LastMessage();
    he_FreeAll();
    cm_Reset();
    memset(cm_OutRecords, 0, sizeof cm_OutRecords);
    d2_CursorHidden = 1;
    s_self = this;
    lcframes::Install();
    sv_ConnectInterfaceFrame();
  }
  void BeforeDeviceRelease() override {
    lcframes::Uninstall();
    main_CurPlayer = -1;
    GameModeFlags = 0;
    gm_Opt.static_prices = 0;
    he_FreeAll();
    he_Done();
    gm_ClearObjekte();
    gm_ClearGebaeude();
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
  }
  static std::vector<uint32_t> Shot() {
    s_self->Clear(0xFF000000u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    return s_self->Grab();
  }
  GebaeudeInst* Bakery(int condition) {
    GebaeudeInst* g = gm_CreateGebaeude(P_BAKERY, me);
    if (!g) return nullptr;
    gm_SetGebaeudeOwner(g, me, me);
    g->Zustand = static_cast<uint8_t>(condition);
    snprintf(g->Name, sizeof g->Name, "%s", "Golden Loaf");
    return g;
  }
  static int Posted(int id) {
    int n = 0;
    for (const cm_Command& c : cm_OutRecords) n += c.Id == id;
    return n;
  }
  uint16_t me = GM_NO_SLOT;
};

// The shown button whose caption is the text, -1 none.
int ButtonOf(int text) {
  const char* caption = txt_Get(text);
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& b = d2_Objects[o];
    if (b.in_use && !b.hidden && b.kind == D2_KIND_BUTTON && caption && strcmp(b.label, caption) == 0) return o;
  }
  return -1;
}
// The n-th shown text button that does not cancel, -1 none.
int LinkOf(int n) {
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& b = d2_Objects[o];
    if (!b.in_use || b.hidden || b.kind != D2_KIND_BUTTON || (b.options & D2_OPT_CANCEL)) continue;
    if (n-- == 0) return o;
  }
  return -1;
}
void Click(int o) {
  if (o < 0) return;
  d2_HoverObject = o;
  d2_Clicked = d2_ObjectId(d2_Objects[o]);
}

TEST_F(BuildingPanel, ConditionTextsRenovationFloorAndRooms) {
  // k of the condition texts: the full panel rounds, the reduced one cuts.
  struct {
    int condition, full, reduced;
  } ks[] = {{100, 0, 0}, {56, 3, 4}, {95, 0, 0}, {94, 0, 0}, {50, 4, 4}, {5, 9, 9}, {0, 9, 9}};
  for (const auto& k : ks) {
    EXPECT_EQ(ob_ConditionTextIndex(k.condition, true), k.full) << k.condition;
    EXPECT_EQ(ob_ConditionTextIndex(k.condition, false), k.reduced) << k.condition;
  }
  // A building worth little still costs 128 a point; a dear one half a
  // percent of its value.
  int cheap = 0, dear = 0;
  for (int prot = 1; prot < GM_GEB_PROTS && !(cheap && dear); prot++) {
    if (!gm_GebProt(prot) || !gm_GebProt(prot)->Name[0]) continue;
    GebaeudeInst* g = gm_CreateGebaeude(prot, me);
    if (!g) continue;
    const int32_t value = gm_GetGebaeudeValue(g, 100);
    if (value > 0 && value * 0.005 < 128 && !cheap) {
      EXPECT_EQ(ob_RenovationPricePerPoint(g), 128) << prot << " worth " << value;
      cheap = prot;
    } else if (value * 0.005 >= 256 && !dear) {
      EXPECT_EQ(ob_RenovationPricePerPoint(g), static_cast<int32_t>(value * 0.005)) << prot;
      dear = prot;
    }
  }
  EXPECT_TRUE(dear) << "a demo building worth more than 51200";
  // A quarter, a half and the whole of 44 missing points.
  EXPECT_EQ(ob_RenovationPoints(44, 0), 11);
  EXPECT_EQ(ob_RenovationPoints(45, 1), 22);
  EXPECT_EQ(ob_RenovationPoints(45, 2), 45);
  // The rooms of the bakery's prototype: kinds 2 and 6, never the outer room.
  GebaeudeInst* g = Bakery(100);
  ASSERT_NE(g, nullptr);
  int rooms[OB_MAX_ROOMS];
  const int n = ob_RoomPrototypes(g, rooms);
  for (int i = 0; i < n; i++) {
    EXPECT_NE(rooms[i], 253);
    EXPECT_TRUE(gm_ObjKind(rooms[i]) == 2 || gm_ObjKind(rooms[i]) == 6) << rooms[i];
  }
}

TEST(BuildingRules, ARoomUnderConstructionFillsByItsTime) {
  // Started at 10:00 and due at 15:00: the part of the five hours gone.
  const GameTime start{2, 10, 0, 0}, next{2, 15, 0, 0};
  struct {
    GameTime now;
    float fill;
  } cases[] = {{{2, 10, 0, 0}, 0.0f}, {{2, 11, 0, 0}, 0.2f}, {{2, 12, 30, 0}, 0.5f}, {{2, 15, 0, 0}, 1.0f},
               {{2, 18, 0, 0}, 1.0f}, {{2, 9, 0, 0}, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(ob_RoomBuildFill(start, next, c.now), c.fill, 1e-4) << c.now.hour;
  EXPECT_EQ(ob_RoomBuildFill(start, start, start), 1.0f) << "no time to fill";
}

TEST_F(BuildingPanel, FlagFourHundredKeepsThePanelShutAndClosesAnOpenOne) {
  GebaeudeInst* g = Bakery(80);
  ASSERT_NE(g, nullptr);
  static int s_frames;
  static GebaeudeInst* s_g;
  s_frames = 0;
  s_g = g;
  lcframes::g_player = [](int) -> int {
    ++s_frames;
    return 1;
  };
  g->Flags |= 0x400;
  ob_GebaeudeOptionen(g);
  EXPECT_EQ(s_frames, 0) << "no panel";
  EXPECT_EQ(Posted(23) + Posted(28) + Posted(15), 0);
  g->Flags &= ~0x400;
  lcframes::g_player = [](int) -> int {
    if (++s_frames == 3) s_g->Flags |= 0x400;
    return 1;
  };
  ob_GebaeudeOptionen(g);
  EXPECT_GE(s_frames, 3);
  EXPECT_LE(s_frames, 5) << "the flag closes the panel";
  EXPECT_EQ(Posted(28) + Posted(15), 0);
}

// The owner's panel: the building's lines, its name and the options; the
// renovation dialog at condition 56 with its three prices, of which the
// quarter is chosen: money and action in one group.
TEST_F(BuildingPanel, TheOwnersPanelAndARenovationOfAQuarter) {
  GebaeudeInst* g = Bakery(56);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(gm_AddObjekt(gm_Players[me].PlayerID, gm_GetTownCoin(0), 500000), nullptr) << err_LastMessage();
  static std::vector<uint32_t> s_panel, s_dialog;
  static int s_step, s_renovate, s_sell;
  s_panel.clear();
  s_dialog.clear();
  s_step = 0;
  s_renovate = s_sell = -1;
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    d2_HoverObject = -1;
    switch (s_step++) {
      case 0: break;  // a loop's first frame
      case 1:
        s_panel = Shot();
        s_renovate = ButtonOf(5057);
        s_sell = ButtonOf(5056);
        Click(s_renovate);
        break;
      case 2: break;
      case 3:
        s_dialog = Shot();
        Click(LinkOf(0));  // a quarter
        break;
      default: di_Buttons[DI_RCLICK] = 1; break;
    }
    return 1;
  };
  // Were nobody to carry out a renovation, nothing would be charged: the
  // type takes the handlers of one that is still not built.
  int unbuilt = -1;
  for (int t = 1; t < HE_TYPES && unbuilt < 0; ++t)
    if (he_TypeNotBuilt(t)) unbuilt = t;
  ASSERT_GE(unbuilt, 0);
  he_RegisterType(28, he_AllocTable[unbuilt], he_RunTable[unbuilt]);
  ASSERT_TRUE(he_TypeNotBuilt(28));
  ob_GebaeudeOptionen(g);
  EXPECT_EQ(Posted(15) + Posted(28), 0) << "no payment for an action that is not built";
  // With its action's handlers (a stand-in here), price and action go out.
  he_RegisterType(28, he_Nothing, he_Nothing);
  s_step = 0;
  ob_GebaeudeOptionen(g);
  ASSERT_GE(s_step, 4) << err_LastMessage();
  EXPECT_GE(s_renovate, 0) << "the owner may renovate";
  EXPECT_GE(s_sell, 0) << "and sell";
  EXPECT_EQ(Posted(15), 1) << "the quarter's price";
  EXPECT_EQ(Posted(28), 1) << "the renovation's action";
  ASSERT_FALSE(s_panel.empty());
  ui_ExpectGolden(s_panel, SW, SH, "gebaeude_optionen.png", 200);
  ASSERT_FALSE(s_dialog.empty());
  ui_ExpectGolden(s_dialog, SW, SH, "gebaeude_renovieren.png", 200);
}


// The residence's rooms dialog: every room not yet there is a line with its
// name and its price at the middle difficulty (the base times 32); the room
// the residence was built with says so; the frame against its golden.
TEST_F(BuildingPanel, TheResidenceRoomsListTheirNamesAndPrices) {
  enum { P_RESIDENCE = 5, TXT_ROOM_THERE = 5102 };
  GebaeudeInst* g = gm_CreateGebaeude(P_RESIDENCE, me);
  ASSERT_NE(g, nullptr) << err_LastMessage();
  gm_SetGebaeudeOwner(g, me, me);
  snprintf(g->Name, sizeof g->Name, "%s", "Home");
  const int difficulty = gm_Opt.difficulty;
  gm_Opt.difficulty = 2;
  struct Row {
    int room;
    int32_t price;
  };
  static const Row kRows[] = {{19, 4800}, {20, 6400}, {21, 8000}, {22, 8000}, {23, 12800}, {24, 9600}};
  static std::vector<uint32_t> s_rooms;
  static std::vector<std::string> s_lines;
  static int s_step;
  s_rooms.clear();
  s_lines.clear();
  s_step = 0;
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    d2_HoverObject = -1;
    if (s_step++ == 1) {
      s_rooms = Shot();
      for (int o = 0; o < D2_MAX_OBJECTS; o++)
        if (d2_Objects[o].in_use && d2_Objects[o].kind == D2_KIND_TEXT && !d2_Objects[o].hidden)
          s_lines.emplace_back(d2_ObjectText(o));
    } else if (s_step > 2) {
      di_Buttons[DI_RCLICK] = 1;
    }
    return 1;
  };
  ob_RaumErweitern(g);
  gm_Opt.difficulty = difficulty;
  ASSERT_GE(s_step, 2) << err_LastMessage();
  bool installed = false;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o)) installed = installed || o->ObjProt == 19;
  for (const Row& r : kRows) {
    const char* name = txt_Get(2151 + 2 * r.room);
    ASSERT_TRUE(name && name[0]) << r.room;
    char money[40];
    gm_FormatMoney(r.price, gm_CurrentTown, money, sizeof money);
    const std::string want = r.room == 19 && installed ? txt_Get(TXT_ROOM_THERE) : std::string(name) + ": " + money;
    EXPECT_NE(std::find(s_lines.begin(), s_lines.end(), want), s_lines.end()) << "no line \"" << want << "\"";
  }
  ASSERT_FALSE(s_rooms.empty());
  ui_ExpectGolden(s_rooms, SW, SH, "gebaeude_raeume.png", 200);
}


// ------------------------------------------------------------ plots and party

enum { P_FORESTRY = 30 };

TEST_F(BuildingPanel, APlantCostsAtLeast1024AndASeedlessPlotDoesNotPlant) {
  bool cheap = false;
  for (int kind : {439, 440, 441}) {
    const int32_t half = static_cast<int32_t>(eval_ObjektPreis2Credits(kind, 100)) / 2;
    EXPECT_EQ(ob_PlantPrice(kind), half < 1024 ? 1024 : half) << kind;
    cheap = cheap || half < 1024;
  }
  EXPECT_TRUE(cheap) << "a demo plant is cheaper than 2048";
  EXPECT_EQ(ob_PlantPrice(0), 1024);

  GebaeudeInst* g = gm_CreateGebaeude(P_FORESTRY, me);
  ASSERT_NE(g, nullptr);
  int seeds[OB_MAX_SEEDS];
  ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 255, GM_OK_DEEP);
  if (store) {
    const int32_t holder = store->HolderID, geb = g->GebID;
    ObjektInst* inner = holder == geb ? nullptr : gm_GetObjektById(holder);
    gm_RemoveObjektById(inner ? gm_ListOf(inner) : gm_ListOf(g), store->ObjID);
  }
  ASSERT_EQ(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 255, GM_OK_DEEP), nullptr) << "the seed store is gone";
  EXPECT_EQ(ob_SeedCount(g, seeds), -1);
  static int s_frames;
  s_frames = 0;
  lcframes::g_player = [](int) -> int {
    ++s_frames;
    di_Buttons[DI_RCLICK] = 1;
    return 1;
  };
  d3_Floor floor;
  memset(&floor, 0, sizeof floor);
  void* keep = d3_CurFloor;
  d3_CurFloor = &floor;
  ob_HandleBepflanzung(g);
  d3_CurFloor = keep;
  EXPECT_EQ(s_frames, 0) << "no planting mode without seeds";
}

TEST_F(BuildingPanel, HoveringAYoungPlantSaysSoAndARipeOneSendsTheSelectedWorkers) {
  GebaeudeInst* g = gm_CreateGebaeude(P_FORESTRY, me);
  ASSERT_NE(g, nullptr);
  PlantRecord* map = gm_GetPlantMap(g);
  ASSERT_NE(map, nullptr);
  PlantRecord* plant = pfl_SetPlot(map, 4, 4, 439, 0);
  ASSERT_NE(plant, nullptr);
  static d3_Object model;
  memset(&model, 0, sizeof model);
  plant->scene = init_SceneHandle(&model);
  const uint16_t worker = gm_CreatePlayer(0, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(worker, GM_NO_SLOT);
  sv_Hover.object = &model;
  sv_Hover.selected_count = 1;
  sv_CharacterSelection[worker] = 1;
  di_Buttons[DI_LCLICK] = 1;

  plant->stage = 1;
  ob_HandleErnte(g, map);
  EXPECT_EQ(Posted(28), 0) << "a young plant is not harvested";
  EXPECT_EQ(std::string(d2_InfoText), txt_Get(140));

  plant->stage = 3;
  ASSERT_FALSE(he_TypeNotBuilt(40)) << "the harvest is built";
  ob_HandleErnte(g, map);
  EXPECT_EQ(Posted(28), 1) << "one harvest per selected worker";
  EXPECT_NE(std::string(d2_InfoText).find("ripe"), std::string::npos) << d2_InfoText;
  // The posted request, executed, makes the harvest: it takes the worker
  // and marks the plot as its own (command 44, mode 1).
  for (int i = 0; i < 6; ++i) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, 40);
  ASSERT_NE(h, nullptr) << "the harvest runs: " << err_LastMessage();
  EXPECT_EQ(he_GetI32(h->Data, 0), int32_t(g->GebID));
  EXPECT_EQ(he_GetI32(h->Data, 4), int32_t(gm_Players[worker].PlayerID));
  EXPECT_EQ(he_GetI32(h->Data, 12), int32_t(plant->id));
  EXPECT_EQ(+gm_Players[worker].UiState, 40) << "the worker is bound to it";
  EXPECT_EQ(int32_t(plant->v16), int32_t(h->Id)) << "the plot is marked as this harvest's";
  // A second click on the marked plot sends nobody else to it.
  memset(cm_OutRecords, 0, sizeof cm_OutRecords);
  const uint16_t second = gm_CreatePlayer(0, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(second, GM_NO_SLOT);
  sv_CharacterSelection[worker] = 0;
  sv_CharacterSelection[second] = 1;
  ob_HandleErnte(g, map);
  for (int i = 0; i < 6; ++i) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  int harvests = 0;
  for (Handlung* x = he_ff_Handlung(1, HE_KEY_TYP, 40); x; x = he_fn_Handlung()) ++harvests;
  EXPECT_EQ(harvests, 1) << "a marked plot keeps its one harvester";
  EXPECT_NE(+gm_Players[second].UiState, 40);
  EXPECT_EQ(int32_t(plant->v16), int32_t(h->Id));
  sv_CharacterSelection[second] = 0;

  di_Buttons[DI_LCLICK] = 0;
  sv_CharacterSelection[worker] = 0;
  sv_Hover = {};
  init_ForgetSceneHandle(&model);
}

TEST_F(BuildingPanel, ThePartyIsPaidWithItsActionAndNeedsAHundred) {
  GebaeudeInst* g = Bakery(100);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(ob_PartyMaximum(5000), 1000);
  EXPECT_EQ(ob_PartyMaximum(400), 400);
  static int s_step;
  static std::vector<uint32_t> s_shot;
  s_step = 0;
  s_shot.clear();
  auto script = [](int) -> int {
    d2_Clicked = -1;
    switch (s_step++) {
      case 0: break;
      case 1:
        s_shot = Shot();
        Click(LinkOf(0));
        break;
      default: di_Buttons[DI_RCLICK] = 1; break;
    }
    return 1;
  };
  // Fifty coins: no amount field, nothing posted.
  ASSERT_NE(gm_AddObjekt(gm_Players[me].PlayerID, gm_GetTownCoin(0), 50), nullptr);
  lcframes::g_player = script;
  ob_Gelage(g);
  EXPECT_EQ(Posted(15) + Posted(28), 0);
  // With the money the party is given: its price and its action together
  // (once the party's action has handlers; a stand-in here).
  ASSERT_NE(gm_AddObjekt(gm_Players[me].PlayerID, gm_GetTownCoin(0), 5000), nullptr);
  he_RegisterType(56, he_Nothing, he_Nothing);
  s_step = 0;
  ob_Gelage(g);
  EXPECT_EQ(Posted(15), 1);
  EXPECT_EQ(Posted(28), 1);
  ASSERT_FALSE(s_shot.empty());
  ui_ExpectGolden(s_shot, SW, SH, "gelage.png", 200);
}
// The feast of a residence's hall. Its rating: the guests' mean standing,
// the host's cost (10 - kind - food) x wealth x guests / 1000.
TEST_F(BuildingPanel, TheFeastsRatingFollowsItsKindAndFood) {
  PlayerRecord* host = &gm_Players[me];
  ASSERT_NE(gm_AddObjekt(host->PlayerID, gm_GetTownCoin(0), 20000), nullptr);
  ASSERT_GT(gm_GetPlayerWealth(host->Slot), 0);
  const uint16_t a = gm_CreatePlayer(4, -1, -1, 30, nullptr, 0, 0, 0), b = gm_CreatePlayer(4, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_TRUE(a != GM_NO_SLOT && b != GM_NO_SLOT);
  const int32_t guests[4] = {gm_Players[a].PlayerID, -1, gm_Players[b].PlayerID, -1}, none[4] = {-1, -1, -1, -1};
  struct Case {
    int kind, food, rating;
  } cases[] = {{0, 0, 2}, {5, 5, 0}, {4, 5, 1}, {5, 4, 1}, {2, 3, 2}};
  for (const Case& c : cases) {
    int32_t cost = -1;
    EXPECT_EQ(ob_FeastRating(host, c.kind, c.food, guests, &cost), c.rating) << c.kind << "/" << c.food;
    EXPECT_EQ(cost, static_cast<int32_t>((10 - c.kind - c.food) * gm_GetPlayerWealth(host->Slot) * 2 * 0.001));
  }
  int32_t cost = -1;
  EXPECT_EQ(ob_FeastRating(host, 0, 0, none, &cost), 0) << "no guests";
  EXPECT_EQ(cost, 0);
}

// Giving the feast: the guests go into the hall's record in order with the
// free places after them, and the feast and one invitation per guest are
// posted together; a human guest's invitation waits in his event bar.
TEST_F(BuildingPanel, AGivenFeastWritesItsGuestsAndPostsTheirInvitations) {
  GebaeudeInst* home = gm_CreateGebaeude(4, me);
  ASSERT_NE(home, nullptr);
  gm_SetGebaeudeOwner(home, me, me);
  ObjektInst* hall = gm_CreateObjekt(home->GebID, HE_FEAST_TABLE, 1);
  ASSERT_NE(hall, nullptr) << err_LastMessage();
  const uint16_t human = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0), other = gm_CreatePlayer(4, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_TRUE(human != GM_NO_SLOT && other != GM_NO_SLOT);
  auto run = [] {
    for (int i = 0; i < 6; ++i) {
      cm_FlushOutgoing();
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
  };
  const int32_t nobody[4] = {-1, -1, -1, -1};
  const GameTime date = he_FeastTime(gm_Now);
  EXPECT_EQ(ob_FestEinladenGive(&gm_Players[me], home, hall, nobody, date), 0);
  EXPECT_EQ(Posted(28), 0) << "no feast without a guest";
  const int32_t guests[4] = {-1, gm_Players[human].PlayerID, -1, gm_Players[other].PlayerID};
  EXPECT_EQ(ob_FestEinladenGive(&gm_Players[me], home, hall, guests, date), 2);
  run();
  int32_t kept[4];
  memcpy(kept, hall->Werte, sizeof kept);
  EXPECT_EQ(kept[0], gm_Players[human].PlayerID);
  EXPECT_EQ(kept[1], gm_Players[other].PlayerID);
  EXPECT_EQ(kept[2], -1);
  EXPECT_EQ(kept[3], -1);
  int feasts = 0, invitations = 0;
  const int32_t home_id = home->GebID, host_id = gm_Players[me].PlayerID, human_id = gm_Players[human].PlayerID;
  for (const Handlung& h : Handlungen) {
    if (h.Typ == HE_FEST && h.Target == home_id) {
      ++feasts;
      EXPECT_EQ(int32_t{h.OwnerId}, host_id);
      EXPECT_EQ(he_GetI32(h.Data, 20), 0) << "the dialog sends the invitations itself";
    }
    if (h.Typ != HE_FEST_MSG) continue;
    ++invitations;
    EXPECT_EQ(int32_t{h.Target}, home_id);
    EXPECT_EQ(he_GetI32(h.Data, 16), 0) << "to the hall's table";
    EXPECT_EQ(int{h.Flags}, h.OwnerId == human_id ? 9 : 1);
  }
  EXPECT_EQ(feasts, 1);
  EXPECT_EQ(invitations, 2);
}

// The dialog: the feast's kind by its link, the food 5 without a kitchen;
// the guest list cannot give a feast without guests and a right click
// leaves it, keeping only the choices. A feast already set shows its
// summary and posts nothing.
TEST_F(BuildingPanel, TheFeastDialogChoosesItsKindAndGivesNothingWithoutGuests) {
  GebaeudeInst* home = gm_CreateGebaeude(4, me);
  ASSERT_NE(home, nullptr);
  gm_SetGebaeudeOwner(home, me, me);
  ObjektInst* hall = gm_CreateObjekt(home->GebID, HE_FEAST_TABLE, 1);
  ASSERT_NE(hall, nullptr);
  static int s_step;
  static bool s_give_disabled;
  static std::vector<uint32_t> s_list;
  s_step = 0;
  s_give_disabled = false;
  static int s_left;
  s_left = 0;
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    ++s_step;
    if (s_step == 2) Click(LinkOf(2));  // the third kind
    // Once the guest list stands: its picture, then a click on the feast
    // that cannot be given, then away.
    const int give = s_step > 2 ? ButtonOf(TXT_FEAST_GIVE) : -1;
    if (s_left == 0 && give >= 0) {
      s_list = Shot();
      s_give_disabled = d2_Objects[give].disabled != 0;
      Click(give);
      s_left = s_step;
    } else if (s_left && s_step > s_left + 1) {
      di_Buttons[DI_RCLICK] = 1;
    }
    return 1;
  };
  ob_FestEinladen(home, hall);
  di_Buttons[DI_RCLICK] = 0;
  for (int i = 0; i < 4; ++i) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  EXPECT_TRUE(s_give_disabled) << "no guests, no feast";
  EXPECT_EQ(Posted(28), 0);
  EXPECT_EQ(hall->Werte[16], 2) << "the kind chosen";
  EXPECT_EQ(hall->Werte[17], 5) << "no kitchen in the house";
  ASSERT_FALSE(s_list.empty());
  ui_ExpectGolden(s_list, SW, SH, "fest_gaeste.png", 200);

  // With a feast set for the house only its summary opens.
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = HE_FEST;
  r.Owner = gm_Players[me].PlayerID;
  r.Target = home->GebID;
  r.Flags = HE_FLAG_LOCAL;
  cm_RequestCreateHE(&r);
  for (int i = 0; i < 4; ++i) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  memset(cm_OutRecords, 0, sizeof cm_OutRecords);
  static int s_forms;
  s_step = 0;
  s_forms = 0;
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    if (s_step++ == 1) {
      for (int w = 0; w < D2_MAX_WINDOWS; ++w) s_forms += d2_Windows[w].in_use != 0;
      di_Buttons[DI_RCLICK] = 1;
    }
    return 1;
  };
  ob_FestEinladen(home, hall);
  di_Buttons[DI_RCLICK] = 0;
  EXPECT_GT(s_forms, 0) << "the summary was shown";
  EXPECT_EQ(Posted(22) + Posted(28), 0) << "a set feast is not changed";
}
}  // namespace gebaeude_panel_test
