// The HUD over the demo town on the headless device with the demo bank,
// texts and tables: a frame compared with its golden image, the status
// panel's buttons and money line, the clock, compass and skin rules, the
// ground-plan markers and the parchment scroll.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ch.h"
#include "d3.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "di.h"
#include "gm.h"
#include "he_bar.h"
#include "io.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_stadt.h"
#include "lc_universe.h"
#include "lc_world.h"
#include "sv_hover.h"
#include "sv_hud.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "sv_session.h"
#include "sv_view.h"
#include "tt.h"
#include "txt.h"
#include "ui_demo_game.h"
#include "ui_demo_town.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

int g_me = -1;

class HudTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ui_LoadDemoGame(DataRoot(), "Augsburg");
    if (HasFatalFailure()) return;
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    g_me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(g_me, GM_NO_SLOT) << err_LastMessage();
    me = &gm_Players[g_me];
    me->APLeft = 12;
    snprintf(me->FirstName, sizeof me->FirstName, "Anna");
    snprintf(me->FamilyName, sizeof me->FamilyName, "Weber");
    me->Stand = 2;
    tt_CurrentPlayer = [] { return g_me; };
    gm_Now = GameTime{1, 9, 30, 0};
    sv_GeldVorschau = 0;
    sv_Hud.money_source = 0;
    d2_CursorHidden = 1;
    err_Message("");
  }
  void BeforeDeviceRelease() override {
    sv_FreeHud();
    town.Close();
    tt_CurrentPlayer = nullptr;
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
    town.RemoveCopy();
  }
  // The engine on a scratch copy of the demo town (its loader may append to
  // the geometry files), over the whole 800 x 600 screen.
  void OpenTown() {
    town.Open(DataRoot(), "hud", SW, SH, {"objects", "textures", "scenes", "gebaeude", "gamedata", "forms"});
    if (HasFatalFailure()) return;
    ASSERT_NE(d3_Camera, nullptr);
  }
  // One frame as the frame step draws it: the 3D view, the status panel
  // under the interface objects, then the batch.
  void DrawFrame(int mode) {
    Clear(0xFF000000u);
    if (town.engine) {
      for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = d3_Ambient[k] / 2;
      d3_RefreshFloorLight(0);
      d3_RenderFrame(0);
      for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = 0;
    }
    sv_DrawStatusPanel(mode, 0x67fff);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
  }
  // The frame against its golden picture: a few pixels of the 3D view may
  // differ by the rasterizer's rounding. UI_UPDATE_GOLDEN=1 writes it; the
  // frame drawn is kept beside the test binary for a look.
  void ExpectFrame(const char* name) {
    std::vector<uint32_t> px = Grab();
    ui_ExpectGolden(px, SW, SH, name, 200);
  }
  PlayerRecord* me = nullptr;
  UiDemoTown town;
};

TEST_F(HudTest, TownFrameShowsDateClockMoneyAndActionPoints) {
  OpenTown();
  if (HasFatalFailure()) return;
  ASSERT_EQ(gm_ExecMoveMoney(me->PlayerID, -1, 0, 1234, false), 0) << err_LastMessage();
  ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
  DrawFrame(1);
  DrawFrame(2);
  // The money line names the purse in the town's coins, the name line the
  // person; the crest of the town stands in the right column.
  const int32_t purse = gm_GetListCurrency(gm_ListOf(me), 0);
  ASSERT_GT(purse, 0);
  char coins[32];
  snprintf(coins, sizeof coins, "%i", (int)gm_FromTownCurrency(purse, 0));
  const std::string money = d2_ObjectText(sv_Hud.money);
  EXPECT_NE(money.find(coins[0]), std::string::npos) << money;
  char none[64];
  io_TextToBuffer(none, 6884);
  EXPECT_NE(money, none) << "a full purse is no empty one";
  char name[IO_NAME_SIZE];
  ASSERT_EQ(io_PlayerName(me->Slot, 1, 2, name), 1);
  EXPECT_STREQ(d2_ObjectText(sv_Hud.name), name);
  ASSERT_GE(sv_Hud.crest, 0);
  EXPECT_EQ(d2_Objects[sv_Hud.crest].bank_entry, d2_FindBank("_STADTWAPPEN_AUGSBURG"));
  EXPECT_FALSE(d2_Objects[sv_Hud.compass].hidden) << "the compass shows in the town";
  EXPECT_TRUE(d2_Objects[sv_Hud.plan_frame].hidden);
  ExpectFrame("hud_town.png");
}

// The door marker of the town's smithy, found below its building object.
d3_Object* smithy_door() {
  d3_Object* smithy = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "gb_SCHMIEDE_1");
  if (!smithy) return nullptr;
  for (d3_Object* c = smithy->Child; c; c = c->Next)
    if (strcmp(c->Name, "tp_TUER") == 0) return c;
  return nullptr;
}

// The pointer at a place of the screen, as the frame's pointer step sees it
// (it follows the mouse: the input layer's position of the frame).
void point_at(int x, int y) {
  di_Frame.x = static_cast<int16_t>(x);
  di_Frame.y = static_cast<int16_t>(y);
  d2_SetPointerPos(x, y);
  d2_UpdatePointer();
}

// The pointer over the smithy's door in the town names the smithy beside
// it with the pointer shape its access gives; while the pointer scrolls or
// lies on the HUD's clock nothing is picked and a click stays there.
TEST_F(HudTest, TheSmithysDoorIsNamedUnderThePointerAndTheHudKeepsItsClicks) {
  OpenTown();
  if (HasFatalFailure()) return;
  // The town's buildings and what stands for them, as the world set-up
  // links them.
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_DUMMY | D3_MASK_MESH, init_OnSceneObject);
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, [](d3_Object* o) { init_ParseObjectName(o); });
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_POINT, init_FindObjectOwner);
  ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
  d2_CursorHidden = 0;
  DrawFrame(1);
  d3_Object* door = smithy_door();
  ASSERT_NE(door, nullptr) << "the town's smithy has its door marker";
  int32_t r[4];
  ASSERT_EQ(d3_GetObjectScreenRect(door, r), 1);
  const int x = (r[0] + r[2]) / 2, y = (r[1] + r[3]) / 2;
  ASSERT_TRUE(x > 0 && x < SW - 110 && y > 60 && y < SH) << x << "," << y;
  const uint32_t flags = sv_MasterFlags;
  sv_MasterFlags = static_cast<uint32_t>(MF_SET_TOWN) | static_cast<uint32_t>(MF_OBJECTS);
  point_at(x, y);
  d2_CursorShape = 0;
  sv_HoverGates();
  ASSERT_EQ(sv_Hover.object, door);
  GebaeudeInst* g = sv_Hover.gebaeude;
  ASSERT_NE(g, nullptr) << "the door stands for its building";
  EXPECT_EQ(sv_HoveredGebaeude, g);
  char name[128];
  io_TextToBuffer(name, static_cast<TextId>(1078 + 14 * g->Prot));
  char verb[64];
  io_TextToBuffer(verb, 131);
  const std::string shown = d2_InfoText;
  EXPECT_EQ(shown.rfind(name, 0), 0u) << shown;
  const bool may_enter = gm_GetGebaeudeAccessFlags(me->Slot, g, nullptr, nullptr) & 1;
  EXPECT_EQ(d2_CursorShape, may_enter ? 11 : 22);
  EXPECT_EQ(shown.find(verb) != std::string::npos, may_enter) << shown;
  DrawFrame(2);
  d2_DrawInfoText(67);
  shp_FlushQuads();
  shp_EndQuads();
  ExpectFrame("hover_town.png");

  // Scrolling: the shape shows the direction and nothing is picked.
  d2_CursorShape = 3;
  sv_HoverGates();
  EXPECT_EQ(sv_Hover.object, nullptr);
  EXPECT_EQ(d2_CursorShape, 3);
  // On the clock's hot area: nothing picked, the click never reaches the view.
  d2_CursorShape = 0;
  point_at(SW - 80 + 24, 17 + 24);
  EXPECT_NE(d2_HotAreaHovered, -1);
  sv_HoverGates();
  EXPECT_EQ(sv_Hover.object, nullptr);
  di_Buttons[DI_LCLICK] = 1;
  sv_HandleObjects();
  di_Buttons[DI_LCLICK] = 0;
  EXPECT_EQ(sv_ClickedObject, nullptr);
  EXPECT_EQ(sv_Hover.clicked, nullptr);
  // Back on the door, the same click reaches it.
  point_at(x, y);
  sv_HoverGates();
  di_Buttons[DI_LCLICK] = 1;
  sv_HandleObjects();
  di_Buttons[DI_LCLICK] = 0;
  EXPECT_EQ(sv_ClickedObject, door);
  EXPECT_EQ(sv_FocusGebaeude, g);
  sv_MasterFlags = flags;
  sv_ResetHover();
  sv_HoveredGebaeude = sv_FocusGebaeude = nullptr;
}

}  // namespace

namespace {

TEST(HudRules, SkinFollowsTheOptionThenTheProfessionGroup) {
  const struct { int mode, group, skin; } cases[] = {
      {1, 0, 1241}, {2, 0, 1245}, {3, 0, 1249}, {4, 0, 1253}, {5, 3, 1241}, {9, 6, 1241}, {-1, 6, 1241},
      {0, 1, 1241}, {0, 2, 1241}, {0, 10, 1241}, {0, 3, 1245}, {0, 4, 1245}, {0, 6, 1249}, {0, 11, 1249},
      {0, 12, 1249}, {0, 5, 1253}, {0, 7, 1253}, {0, 8, 1253}, {0, 9, 1253}, {0, 0, 1241}, {0, 13, 1241}};
  for (const auto& c : cases) EXPECT_EQ(sv_HudSkinFor(c.mode, c.group), c.skin) << c.mode << " " << c.group;
}

TEST(HudRules, ClockAndCompassFrames) {
  const struct { int minute, frame; } minutes[] = {{0, 0}, {1, 0}, {2, 1}, {30, 24}, {45, 36}, {59, 47}, {60, 0}};
  for (const auto& c : minutes) EXPECT_EQ(sv_ClockMinuteFrame(c.minute), c.frame) << c.minute;
  // 4/3 of a frame per hour and one per 15 minutes, wrapping at 48.
  const struct { int hour, minute, frame; } hours[] = {
      {0, 0, 0}, {0, 14, 0}, {0, 15, 1}, {1, 0, 1}, {3, 0, 4}, {6, 0, 8}, {12, 30, 18}, {23, 59, 34}, {36, 0, 0},
      {36, 15, 1}};
  for (const auto& c : hours) EXPECT_EQ(sv_ClockHourFrame(c.hour, c.minute), c.frame) << c.hour << ":" << c.minute;
  const float pi = 3.14159265f;
  const struct { float yaw; int frame; } yaws[] = {
      {0, 0}, {pi, 24}, {pi / 2, 12}, {-pi / 2, 36}, {2 * pi - 0.01f, 0}, {4 * pi + pi / 2, 12}, {-3 * pi / 2, 12}};
  for (const auto& c : yaws) EXPECT_EQ(sv_CompassFrame(c.yaw), c.frame) << c.yaw;
}

TEST(HudRules, MarkerColoursAndScrollFrames) {
  const uint8_t markers[15][3] = {{0xFF, 0xFE, 0x05}, {0x05, 0x25, 0xFF}, {0xFF, 0x2F, 0x11}, {0x05, 0xFF, 0x18},
                                  {0xFC, 0x36, 0xE3}, {0xFF, 0x99, 0x05}, {0x05, 0xFF, 0xF6}, {0x7A, 0x05, 0x05},
                                  {0xB6, 0x57, 0xFF}, {0x3C, 0x05, 0x50}, {0x19, 0x48, 0x05}, {0x0B, 0xC4, 0x5E},
                                  {0xC5, 0x05, 0x67}, {0xEF, 0x9C, 0x99}, {0x05, 0x08, 0x72}};
  for (int n = 0; n < 15; n++) EXPECT_EQ(sv_MarkerIndex(markers[n]), n);
  const uint8_t white[3] = {255, 255, 255}, near[3] = {0xFF, 0xFE, 0x06};
  EXPECT_EQ(sv_MarkerIndex(white), 15);
  EXPECT_EQ(sv_MarkerIndex(near), 15);
  const struct { int offset, frame; } scroll[] = {{0, 0}, {5, 0}, {6, 1}, {11, 1}, {66, 11}, {71, 11}, {72, 0}, {-6, 0}};
  for (const auto& c : scroll) EXPECT_EQ(sv_ScrollFrame(c.offset), c.frame) << c.offset;
}

TEST_F(HudTest, EmptyPurseShowsTheNoMoneyTextAndThePendingChangeCounts) {
  char none[64], shown[96];
  io_TextToBuffer(none, 6884);
  ASSERT_STRNE(none, "");
  sv_HudMoneyText(0, 0, shown, sizeof shown);
  EXPECT_STREQ(shown, none);
  ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
  DrawFrame(1);
  EXPECT_STREQ(d2_ObjectText(sv_Hud.money), none) << "not a 0";
  // A pending sale shows in the money line before it is booked.
  sv_GeldVorschau = 500;
  DrawFrame(2);
  sv_HudMoneyText(500, 0, shown, sizeof shown);
  EXPECT_STREQ(d2_ObjectText(sv_Hud.money), shown);
  EXPECT_STRNE(shown, none);
  sv_GeldVorschau = 0;
}

TEST_F(HudTest, ButtonsComeWithTheFirstFullDrawAndGoWithTheHud) {
  const Census before = Count();
  ASSERT_EQ(sv_CreateHud(1245), 1) << err_LastMessage();
  EXPECT_EQ(sv_HudExists, 1);
  EXPECT_LT(sv_Hud.stats, 0) << "no buttons before the first full draw";
  // Only a human player's own person has a status panel.
  me->Kind = 7;
  DrawFrame(1);
  EXPECT_LT(sv_Hud.stats, 0);
  me->Kind = 6;
  DrawFrame(1);
  const int buttons[] = {sv_Hud.wappen, sv_Hud.compare, sv_Hud.name, sv_Hud.stats, sv_Hud.inventory,
                         sv_Hud.plan_frame, sv_Hud.compass, sv_Hud.money, sv_Hud.crest};
  for (int h : buttons) ASSERT_GE(h, 0);
  EXPECT_EQ(d2_Objects[sv_Hud.stats].x, SW - 141);
  EXPECT_EQ(d2_Objects[sv_Hud.stats].y, SH - 115);
  EXPECT_EQ(d2_Objects[sv_Hud.wappen].bank_entry, me->Wappen);
  // A new coat of arms replaces the button's picture.
  me->Wappen = 1343;
  DrawFrame(2);
  EXPECT_EQ(d2_Objects[sv_Hud.wappen].bank_entry, 1343);
  sv_ShowPanels(0);
  for (int h : {sv_Hud.wappen, sv_Hud.stats, sv_Hud.money, sv_Hud.crest, sv_Hud.compass})
    EXPECT_TRUE(d2_Objects[h].hidden) << h;
  EXPECT_EQ(sv_Hud.panels_visible, 0);
  sv_ShowPanels(1);
  EXPECT_FALSE(d2_Objects[sv_Hud.stats].hidden);
  EXPECT_TRUE(d2_Objects[sv_Hud.bar_toggle].hidden) << "the event-bar toggle is never shown with the panels";
  ASSERT_EQ(sv_FreeHud(), 1);
  EXPECT_EQ(sv_Hud.skin, -1);
  EXPECT_EQ(sv_HudExists, 0);
  EXPECT_TRUE(Count() == before) << "every object of the HUD is gone";
}

TEST_F(HudTest, ClickedButtonOpensItsPanelAndTheClockAdvances) {
  ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
  DrawFrame(1);
  EXPECT_EQ(sv_HudButtonClicked(), -1);
  const struct { int h, button; } cases[] = {{sv_Hud.wappen, SV_HUD_WAPPEN}, {sv_Hud.compare, SV_HUD_COMPARE},
                                             {sv_Hud.crest, SV_HUD_CREST},   {sv_Hud.inventory, SV_HUD_INVENTORY},
                                             {sv_Hud.stats, SV_HUD_STATS},   {sv_Hud.name, SV_HUD_NAME}};
  for (const auto& c : cases) {
    d2_Clicked = d2_Objects[c.h].bank_entry;
    d2_ClickedObject = &d2_Objects[c.h];
    EXPECT_EQ(sv_HudButtonClicked(), c.button);
  }
  d2_Clicked = -1;
  d2_ClickedObject = nullptr;
  // The clock's area, clicked through the pointer.
  static int advanced;
  advanced = 0;
  sv_HudAdvanceGame = [] { advanced++; };
  di_Frame.buttons[DI_LPRESSED] = 1;
  point_at(SW - 60, 40);
  di_Frame.buttons[DI_LPRESSED] = 0;
  const int b = sv_HudButtonClicked();
  EXPECT_EQ(b, SV_HUD_ADVANCE);
  sv_OpenHudPanel(b);
  EXPECT_EQ(advanced, 1);
  sv_HudAdvanceGame = nullptr;
}

TEST_F(HudTest, MarkerPixelsPlaceTheRoomIconsOfABuilding) {
  ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
  gm_GrundrissIconBase = 1342;   // icons drawn from the shields for the test
  // A residence: its rooms are the room objects of its contents in list
  // order; a living room and a chamber have plan icons.
  GebaeudeInst* hall = gm_CreateGebaeude(4, GM_NO_SLOT);
  ASSERT_NE(hall, nullptr) << err_LastMessage();
  ASSERT_EQ(gm_GebProt(4)->Typ, 2);
  ObjektInst* rooms[15] = {};
  for (int prot : {19, 9})
    if (!gm_FindFirstObjekt(gm_ListOf(hall), 1, GM_OK_PROT, prot)) {
      ASSERT_NE(gm_CreateObjekt(hall->GebID, prot, 1), nullptr);
    }
  const int n = sv_PlanRooms(hall, rooms, 15);
  ASSERT_GE(n, 2);
  const int icon0 = gm_GetGrundrissIcon(rooms[0]), icon1 = gm_GetGrundrissIcon(rooms[1]);
  gfx_Surface t{};
  t.width = 24;
  t.height = 12;
  t.bpp = 32;
  gfx_Surface* m = gfx_CreateSurface(&t, GFX_IMAGE);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(gfx_LockSurface(m), 1);
  gfx_ClearSurface(m);
  gfx_LockSurface(m);
  auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = m->pixels + (size_t)y * m->pitch + (size_t)x * 4;
    p[0] = b; p[1] = g; p[2] = r; p[3] = 255;
  };
  put(3, 2, 255, 255, 255);          // white, then colour 1: the second room
  put(4, 2, 0x05, 0x25, 0xFF);
  put(10, 6, 0xFF, 0xFE, 0x05);      // colour 0 without its white mark: nothing
  put(5, 8, 255, 255, 255);          // white, then colour 0: the first room
  put(6, 8, 0xFF, 0xFE, 0x05);
  put(23, 9, 255, 255, 255);         // white in the last column has no neighbour
  put(8, 10, 255, 255, 255);         // white before an unknown colour
  put(9, 10, 0x12, 0x34, 0x56);
  const int placed = sv_PlaceRoomIcons(m, hall);
  gfx_UnlockSurface(m);
  gfx_KillSurface(m);
  const int expect = (icon1 >= 0) + (icon0 >= 0);
  ASSERT_GE(icon1, 0) << "the second room has a plan icon";
  EXPECT_EQ(placed, expect);
  {
    ASSERT_GE(sv_Hud.room_icons[0], 0);
    EXPECT_EQ(d2_Objects[sv_Hud.room_icons[0]].x, SW + 3 - 126);
    EXPECT_EQ(d2_Objects[sv_Hud.room_icons[0]].y, 2 + 76);
    EXPECT_EQ(d2_Objects[sv_Hud.room_icons[0]].bank_entry, icon1);
  }
  gm_GrundrissIconBase = 0;
}

TEST_F(HudTest, ScrollOpensOnceTurnsItsRollsWithTheTextAndCloses) {
  const Census before = Count();
  const int form = sv_ShowScroll();
  ASSERT_GE(form, 1) << err_LastMessage();
  EXPECT_EQ(sv_ShowScroll(), -1) << "a second scroll while one is open";
  const int text = d2_GetFormWindow(form, 1);
  ASSERT_GE(text, 0);
  EXPECT_EQ(d2_CurrentWindow, text) << "the caller's texts go to the text window";
  d2_Windows[text].scroll_y = 13;
  sv_AnimateScroll();
  int rolls = 0;
  for (const d2_Object& o : d2_Objects)
    if (o.in_use && o.form == form && o.kind == D2_KIND_ANIMATION) {
      EXPECT_EQ(shp_Anims[o.number].shown, 2);
      rolls++;
    }
  EXPECT_EQ(rolls, 2);
  EXPECT_EQ(sv_HideScroll(), 1);
  EXPECT_TRUE(Count() == before);
  sv_AnimateScroll();   // nothing open: nothing happens
  EXPECT_GE(sv_ShowScroll(), 1) << "it opens again after closing";
  sv_HideScroll();
}

TEST_F(HudTest, LoadingBarHidesThePanelsUntilTheLastStep) {
  ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
  DrawFrame(1);
  static int skip;
  skip = 0;
  sv_HudSkipDraw = &skip;
  sv_SceneLoadProgress(0, 0, 10);
  ASSERT_GE(sv_Hud.loading_slider, 0);
  EXPECT_EQ(sv_SceneLoading, 1);
  EXPECT_TRUE(d2_Objects[sv_Hud.stats].hidden);
  sv_SceneLoadProgress(0, 5, 10);
  EXPECT_EQ(d2_Objects[sv_Hud.loading_slider].slider.value, 100);
  sv_SceneLoadProgress(1, 5, 10);
  EXPECT_EQ(d2_Objects[sv_Hud.loading_slider].slider.value, 300);
  sv_SceneLoadProgress(1, 9, 10);
  EXPECT_EQ(sv_Hud.loading_slider, -1);
  EXPECT_EQ(sv_SceneLoading, 0);
  EXPECT_FALSE(d2_Objects[sv_Hud.stats].hidden);
  EXPECT_EQ(skip, 1);
  sv_HudSkipDraw = nullptr;
  d2_FreeAllFades();
}

}  // namespace

namespace {

TEST_F(HudTest, DraggedRectangleSelectsTheWorkersWhoseFiguresItCovers) {
  OpenTown();
  if (HasFatalFailure()) return;
  ASSERT_EQ(ch_Open(), 1);
  // A worker of the player's workshop, his figure standing where the town
  // hall stands; a second worker without a figure; a third one past the
  // list's end.
  GebaeudeInst* shop = gm_CreateGebaeude(14, me->Slot);
  ASSERT_NE(shop, nullptr) << err_LastMessage();
  shop->Occupant = me->Slot;
  PlayerRecord* w[3];
  for (auto& p : w) {
    const int s = gm_CreatePlayer(2, -1, -1, 25, nullptr, 0, 0, 0);
    ASSERT_NE(s, GM_NO_SLOT);
    p = &gm_Players[s];
    p->Arbeitsplatz = gm_GebHandle(shop);
  }
  ch_t* fig = ch_Create();
  ASSERT_NE(fig, nullptr);
  fig->Mesh = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "gb_RATHAUS");
  ASSERT_NE(fig->Mesh, nullptr);
  fig->Universe = d3_CurUniversePtr;
  w[0]->Figur = ch_Handle(fig);
  d3_RenderFrame(0);
  int32_t r[4];
  ASSERT_EQ(d3_GetObjectScreenRect(fig->Mesh, r), 1);
  for (PlayerRecord*& p : sv_CommandList) p = nullptr;
  sv_CommandList[0] = w[0];
  sv_CommandList[1] = w[1];
  sv_CommandList[3] = w[2];
  for (PlayerRecord* p : w) sv_CharacterSelection[p->Slot] = 1;

  // Dragged from below right to above left over the whole figure.
  d2_PointerX = r[2] + 2;
  d2_PointerY = r[3] + 2;
  sv_BeginSelectionRect();
  d2_PointerX = r[0] - 2;
  d2_PointerY = r[1] - 2;
  sv_UpdateSelectionRect();
  EXPECT_EQ(sv_CharacterSelection[w[0]->Slot], 1);
  EXPECT_EQ(sv_CharacterSelection[w[1]->Slot], 0) << "no figure, no selection";
  EXPECT_EQ(sv_CharacterSelection[w[2]->Slot], 1) << "past the list's end: left alone";
  // A rectangle in the sky beside it selects nobody; the pointer past the
  // view's corner keeps the rectangle's corner on the view's edge.
  d2_PointerX = 2;
  d2_PointerY = 2;
  sv_BeginSelectionRect();
  d2_PointerX = -40;
  d2_PointerY = -30;
  sv_UpdateSelectionRect();
  EXPECT_EQ(sv_SelectionRect.x1, 0);
  EXPECT_EQ(sv_SelectionRect.y1, 0);
  EXPECT_EQ(sv_CharacterSelection[w[0]->Slot], 0);
  // Someone else's worker is not the player's to select.
  shop->Occupant = GM_NO_SLOT;
  d2_PointerX = r[2] + 2;
  d2_PointerY = r[3] + 2;
  sv_BeginSelectionRect();
  d2_PointerX = r[0] - 2;
  d2_PointerY = r[1] - 2;
  sv_UpdateSelectionRect();
  EXPECT_EQ(sv_CharacterSelection[w[0]->Slot], 0);
  sv_EndSelectionRect();
  for (PlayerRecord*& p : sv_CommandList) p = nullptr;
  fig->Mesh = nullptr;
  ch_Kill(fig);
  ch_Close();
}

}  // namespace

namespace {

TEST_F(HudTest, GroundPlanOfTheVisitedBuildingPlacesItsRoomIconsAndNamesTheHoveredRoom) {
  ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
  DrawFrame(1);
  gm_GrundrissIconBase = 1342;   // icons drawn from the shields for the test
  GebaeudeInst* home = gm_CreateGebaeude(4, GM_NO_SLOT);
  ASSERT_NE(home, nullptr) << err_LastMessage();
  for (int prot : {19, 9})
    if (!gm_FindFirstObjekt(gm_ListOf(home), 1, GM_OK_PROT, prot)) {
      ASSERT_NE(gm_CreateObjekt(home->GebID, prot, 1), nullptr);
    }
  ObjektInst* rooms[15] = {};
  ASSERT_EQ(sv_PlanRooms(home, rooms, 15), 2);

  // Without plans in the data tree the column shows none.
  snprintf(sv_HudDataPath, sizeof sv_HudDataPath, "%s/", dir.path.c_str());
  lc_CurGebaeude = home;
  sv_DrawCrestOrPlan(0);
  EXPECT_EQ(sv_Hud.plan, nullptr);
  EXPECT_EQ(sv_Hud.room_icons[0], -1);

  // The demo tree's own plan of the residence: its five places two by two
  // in rows, the first row's white marks at (11, 12) and (65, 12); only the
  // two rooms the house holds get icons.
  snprintf(sv_HudDataPath, sizeof sv_HudDataPath, "%s", DataRoot().c_str());
  sv_Hud.force_refresh = 1;
  sv_DrawCrestOrPlan(0);
  ASSERT_NE(sv_Hud.plan, nullptr);
  ASSERT_NE(sv_Hud.plan_marker, nullptr);
  ASSERT_GE(sv_Hud.room_icons[1], 0);
  EXPECT_EQ(sv_Hud.room_icons[2], -1);
  const d2_Object& i0 = d2_Objects[sv_Hud.room_icons[0]];
  const d2_Object& i1 = d2_Objects[sv_Hud.room_icons[1]];
  EXPECT_EQ(i0.x, SW + 11 - 126);
  EXPECT_EQ(i0.y, 12 + 76);
  EXPECT_EQ(i0.bank_entry, gm_GetGrundrissIcon(rooms[0]));
  EXPECT_EQ(i1.x, SW + 65 - 126);
  EXPECT_EQ(i1.bank_entry, gm_GetGrundrissIcon(rooms[1]));

  // The pointer over the second room's area names it; without bit 13 the
  // plan takes no notice of the pointer.
  d2_SetInfoText("");
  d2_PointerX = SW - 114 + 80;
  d2_PointerY = 89 + 25;
  sv_DrawCrestOrPlan(0);
  EXPECT_STREQ(d2_InfoText, "");
  sv_DrawCrestOrPlan(0x2000);
  char name[128];
  io_TextToBuffer(name, 2151 + 2 * rooms[1]->ObjProt);
  ASSERT_STRNE(name, "");
  EXPECT_STREQ(d2_InfoText, name);

  // Back in the town the icons go and the crest returns.
  lc_CurGebaeude = nullptr;
  DrawFrame(2);
  EXPECT_EQ(sv_Hud.room_icons[0], -1);
  EXPECT_EQ(sv_Hud.plan, nullptr);
  EXPECT_GE(sv_Hud.crest, 0);
  gm_GrundrissIconBase = 0;
  sv_HudDataPath[0] = 0;
}

}  // namespace
