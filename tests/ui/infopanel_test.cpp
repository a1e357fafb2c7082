// The info panel under the crest on the headless device with the demo bank,
// forms, texts and tables: the panel chosen for what is focused (a
// building, a cart, one or two workers, the town), its title, picture,
// buttons and live values, the progress of building works and of a
// worker's action, the transport button's store test, and the panel
// hidden while the player bar is open. Each panel's frame is compared with
// a golden picture.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d8x.h"
#include "gm.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_stadt.h"
#include "main_later.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_hud.h"
#include "sv_infopanel.h"
#include "sv_master.h"
#include "sv_playerbar.h"
#include "sv_session.h"
#include "sv_view.h"
#include "tt.h"
#include "txt.h"
#include "ui_demo_game.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

enum { kSmithy = 41, kResidence = 4, kCart = 308, kGoods = 467, kSkin = 1241, kJail = 17, kTownHall = 38, kHallRoom = 270 };
int g_info_me = -1;   // the status panel's person

class InfoPanelTest : public UiFixture {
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
    const uint16_t slot = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(slot, GM_NO_SLOT) << err_LastMessage();
    me = &gm_Players[slot];
    snprintf(me->FirstName, sizeof me->FirstName, "Anna");
    snprintf(me->FamilyName, sizeof me->FamilyName, "Weber");
    me->Stand = 2;
    me->APLeft = 12;
    main_CurPlayer = slot;
    g_info_me = slot;
    tt_CurrentPlayer = [] { return g_info_me; };
    gm_Now = GameTime{1, 10, 0, 0};
    sv_FocusGebaeude = nullptr;
    sv_SelectedObjekt = nullptr;
    sv_SelectedWorker = nullptr;
    sv_Hover.selected_count = 0;
    sv_Hover.cart_mode = 0;
    sv_BauButton = -1;
    sv_MasterFlags = 0;
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = 0;
    d2_CursorHidden = 1;
    ASSERT_EQ(sv_CreateHud(kSkin), 1) << err_LastMessage();
    sv_DrawStatusPanel(1, 0);
  }
  void BeforeDeviceRelease() override {
    sv_HidePlayerBar();
    sv_FreeHud();
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = 0;
    sv_FocusGebaeude = nullptr;
    sv_SelectedObjekt = nullptr;
    sv_SelectedWorker = nullptr;
    sv_Hover.selected_count = 0;
    main_CurPlayer = -1;
    tt_CurrentPlayer = nullptr;
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
  }
  GebaeudeInst* Smithy(const char* own_name = "") {
    GebaeudeInst* g = gm_CreateGebaeude(kSmithy, me->Slot);
    EXPECT_NE(g, nullptr) << err_LastMessage();
    if (!g) return nullptr;
    gm_SetGebaeudeOwner(g, me->Slot, me->Slot);
    snprintf(g->Name, sizeof g->Name, "%s", own_name);
    g->Zustand = 80;
    return g;
  }
  static std::string TitleText() {
    if (sv_InfoPanel.form <= 0) return "";
    const int w = d2_GetFormWindow(sv_InfoPanel.form, 2);
    return w >= 0 && d2_Windows[w].text ? d2_Windows[w].text : "";
  }
  static int Entry(int object) { return object >= 0 && d2_Objects[object].in_use ? d2_Objects[object].bank_entry : -1; }
  void DrawFrame() {
    Clear(0xFF000000u);
    sv_DrawStatusPanel(2, 0);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
  }
  // The frame against its golden picture; UI_UPDATE_GOLDEN=1 writes it, and
  // the frame drawn is kept beside the test binary for a look.
  void ExpectFrame(const char* name) {
    DrawFrame();
    std::vector<uint32_t> px = Grab();
    ui_ExpectGolden(px, SW, SH, name, 500);
  }
  Handlung* Action(int type, int32_t target) {
    for (int i = 0; i < HE_POOL; i++)
      if (!Handlungen[i].Typ) {
        Handlung& h = Handlungen[i];
        memset(&h, 0, sizeof h);
        h.Typ = static_cast<uint8_t>(type);
        h.Id = 5000 + i;
        h.Target = target;
        if (i > Handlungen_LAST) Handlungen_LAST = i;
        return &h;
      }
    return nullptr;
  }
  // Removes the first object of the prototype from the building or one of
  // its rooms.
  static bool RemoveDeep(GebaeudeInst* g, int prot) {
    if (gm_RemoveObjekt(gm_ListOf(g), prot) == 0) return true;
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o))
      if (gm_FirstChild(o) && gm_RemoveObjekt(gm_ListOf(o), prot) == 0) return true;
    return false;
  }
  PlayerRecord* me = nullptr;
};

TEST_F(InfoPanelTest, AFocusedBuildingShowsItsOccupantNamesPictureConditionAndButtons) {
  GebaeudeInst* g = Smithy("Hammerhall");
  ASSERT_NE(g, nullptr);
  sv_FocusGebaeude = g;
  sv_InfoPanelStep();
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_BUILDING) << err_LastMessage();
  const std::string title = TitleText();
  EXPECT_NE(title.find(">Hammerhall<"), std::string::npos) << title;
  EXPECT_NE(title.find(txt_Get(1078 + 14 * kSmithy)), std::string::npos) << title;
  EXPECT_NE(title.find("Anna"), std::string::npos) << "the occupant: " << title;
  EXPECT_EQ(Entry(sv_InfoPanel.picture), 1010 + kSmithy);
  ASSERT_GE(sv_InfoPanel.slider, 0);
  EXPECT_EQ(d2_Objects[sv_InfoPanel.slider].slider.value, 80);
  ASSERT_GE(sv_InfoPanel.open, 0);
  EXPECT_STREQ(d2_Objects[sv_InfoPanel.open].label, txt_Get(6991)) << "the player's own building opens";
  ASSERT_GE(sv_InfoPanel.transport, 0) << "a workshop trades";
  EXPECT_FALSE(d2_Objects[sv_InfoPanel.transport].disabled) << "the smithy has its store 42";
  EXPECT_EQ(sv_InfoPanel.content[0], -1) << "no work runs on it";
  ExpectFrame("infopanel_gebaeude.png");

  // The same focus builds nothing new; the condition follows the building.
  const int form = sv_InfoPanel.form;
  g->Zustand = 55;
  sv_InfoPanelStep();
  EXPECT_EQ(sv_InfoPanel.form, form);
  EXPECT_EQ(d2_Objects[sv_InfoPanel.slider].slider.value, 55);

  // Another player's house without an own name: the look caption, no
  // transport for a residence, and no own-name line.
  GebaeudeInst* other = gm_CreateGebaeude(kResidence, GM_NO_SLOT);
  ASSERT_NE(other, nullptr);
  sv_FocusGebaeude = other;
  sv_InfoPanelStep();
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_BUILDING);
  EXPECT_EQ(TitleText().find('>'), std::string::npos) << TitleText();
  ASSERT_GE(sv_InfoPanel.open, 0);
  EXPECT_STREQ(d2_Objects[sv_InfoPanel.open].label, txt_Get(6993));
  EXPECT_EQ(sv_InfoPanel.transport, -1);
}

TEST_F(InfoPanelTest, InsideTheOwnWorkshopTheRoomPanelOffersItsUpgradesAndThePersons) {
  GebaeudeInst* g = Smithy();
  ASSERT_NE(g, nullptr);
  ObjektInst* workshop = nullptr;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o))
    if (o->ObjProt == 18) workshop = o;
  ASSERT_NE(workshop, nullptr) << "the demo smithy has its workshop 18";
  lc_CurGebaeude = g;
  lc_CurRaum = workshop;
  sv_CurAccessFlags = gm_GetGebaeudeAccessFlags(me->Slot, g, workshop, nullptr);
  ASSERT_NE(sv_CurAccessFlags & 0x10, 0) << "the player runs his own workshop";
  sv_InfoPanelStep();
  lc_CurGebaeude = nullptr;
  lc_CurRaum = nullptr;
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_OBJECT) << err_LastMessage();
  const std::string title = TitleText();
  EXPECT_NE(title.find(txt_Get(1078 + 14 * kSmithy)), std::string::npos) << title;
  EXPECT_NE(title.find(txt_Get(2151 + 2 * 18)), std::string::npos) << title;
  EXPECT_EQ(Entry(sv_InfoPanel.picture), 206 + 18);
  ASSERT_GE(sv_InfoPanel.open, 0) << "the workshop makes goods, so it has upgrades";
  EXPECT_STREQ(d2_Objects[sv_InfoPanel.open].label, txt_Get(6994));
  ASSERT_GE(sv_InfoPanel.persons, 0);
  EXPECT_STREQ(d2_Objects[sv_InfoPanel.persons].label, txt_Get(6995));

  // Another player's room: no upgrades, only the persons.
  sv_CloseInfoPanel();
  sv_InfoPanelRebuild = 1;
  g->Owner = g->Occupant = GM_NO_SLOT;
  lc_CurGebaeude = g;
  lc_CurRaum = workshop;
  sv_CurAccessFlags = gm_GetGebaeudeAccessFlags(me->Slot, g, workshop, nullptr);
  sv_InfoPanelStep();
  lc_CurGebaeude = nullptr;
  lc_CurRaum = nullptr;
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_OBJECT);
  EXPECT_EQ(sv_InfoPanel.open, -1);
  EXPECT_GE(sv_InfoPanel.persons, 0);
}

TEST_F(InfoPanelTest, TheTransportButtonStaysDisabledWithoutAStoreOf42Or278) {
  GebaeudeInst* g = Smithy();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(sv_InfoTransportEnabled(nullptr)) << "nothing focused";
  EXPECT_TRUE(sv_InfoTransportEnabled(g));
  // The store stands in the workshop's room, not in the building's own list.
  ASSERT_TRUE(RemoveDeep(g, 42));
  EXPECT_FALSE(sv_InfoTransportEnabled(g));
  ASSERT_NE(gm_CreateObjekt(g->GebID, 278, 1), nullptr);
  EXPECT_TRUE(sv_InfoTransportEnabled(g)) << "the general store serves as well";
  ASSERT_TRUE(RemoveDeep(g, 278));

  sv_FocusGebaeude = g;
  sv_InfoPanelStep();
  ASSERT_GE(sv_InfoPanel.transport, 0);
  EXPECT_TRUE(d2_Objects[sv_InfoPanel.transport].disabled);
  // A click on the disabled button opens nothing.
  sv_MasterFlags = MF_KEYS;
  d2_Clicked = d2_Objects[sv_InfoPanel.transport].bank_entry;
  d2_ClickedObject = &d2_Objects[sv_InfoPanel.transport];
  err_Message("");
  sv_InfoPanelStep();
  d2_Clicked = -1;
  d2_ClickedObject = nullptr;
  EXPECT_EQ(std::string(err_LastMessage()).find("ob_Handel"), std::string::npos) << err_LastMessage();
}

TEST_F(InfoPanelTest, AConstructionShowsFivePercentInItsFirstFourStatesThenItsStages) {
  GebaeudeInst* g = Smithy();
  ASSERT_NE(g, nullptr);
  g->Flags |= 1;   // under construction
  Handlung* h = Action(HE_GEBAEUDE_BAUEN, g->GebID);
  ASSERT_NE(h, nullptr);
  he_SetI32(h->Data, 12, g->GebID);
  he_SetI32(h->Data, 24, 10);   // stages
  const struct { int state, stage; float want; } cases[] = {
      {0, 0, 0.05f}, {1, 0, 0.05f}, {2, 7, 0.05f}, {3, 9, 0.05f},
      {4, 3, 0.3f},  {5, 0, 0.01f}, {6, 10, 1.0f}, {4, -1, 0.01f},
  };
  for (const auto& c : cases) {
    h->State = c.state;
    he_SetI32(h->Data, 28, c.stage);
    EXPECT_NEAR(sv_GebaeudeWorkProgress(g), c.want, 1e-5) << "state " << c.state << " stage " << c.stage;
  }
  // On the panel: the progress icon 1194 with that fraction.
  h->State = 2;
  sv_FocusGebaeude = g;
  sv_InfoPanelStep();
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_BUILDING);
  ASSERT_GE(sv_InfoPanel.content[0], 0);
  EXPECT_EQ(Entry(sv_InfoPanel.content[0]), 1194);
  EXPECT_NEAR(d2_Objects[sv_InfoPanel.content[0]].progress, 0.05f, 1e-6);
  EXPECT_EQ(sv_InfoPanel.open, -1) << "a building under construction has no buttons";
  // Finished: the icon goes.
  g->Flags &= ~1;
  sv_InfoPanelStep();
  EXPECT_EQ(sv_InfoPanel.content[0], -1);
}

TEST_F(InfoPanelTest, RenovationUpgradeAndRoomUpgradeCountTheirMinutes) {
  GebaeudeInst* g = Smithy();
  ASSERT_NE(g, nullptr);
  const GameTime start{1, 6, 0, 0};   // four hours ago
  GameTime end8 = start;
  gm_AddTime(&end8, 8, 0, 0);
  Handlung* ren = Action(HE_GEB_RENOVIEREN, g->GebID);
  ren->Start = start;
  memcpy(ren->Data + 12, &end8, sizeof end8);
  Handlung* up = Action(HE_GEB_UPGRADEN, g->GebID);
  up->Start = start;
  up->Next = start;
  gm_AddTime(&up->Next, 16, 0, 0);
  Handlung* room = Action(HE_GEB_RAUM_UPGRADEN, g->GebID);
  room->Start = start;
  room->Next = start;
  gm_AddTime(&room->Next, 5, 0, 0);
  const struct { uint16_t flag; float want; } cases[] = {{0x4, 0.5f}, {0x40, 0.25f}, {0x80, 0.8f}, {0, -1.0f}};
  for (const auto& c : cases) {
    g->Flags = c.flag;
    EXPECT_NEAR(sv_GebaeudeWorkProgress(g), c.want, 1e-4) << std::hex << c.flag;
  }
}

TEST_F(InfoPanelTest, AWorkersActionProgressGoesByItsType) {
  const GameTime start{1, 4, 0, 0};   // six hours ago
  GameTime end12 = start;
  gm_AddTime(&end12, 12, 0, 0);
  struct Case {
    int type, state, end_at;   // end_at: the type-data offset of the end time, -1 none
    float want;
  };
  const Case cases[] = {
      {22, 0, 12, 0.5f},    // training: the end at type-data offset 12
      {64, 1, -1, 0.01f},   // spying, not yet inside
      {64, 2, -1, 0.5f},    // spying: the next run
      {72, 0, 32, 0.01f}, {72, 1, 32, 0.5f},   // ambush: the end at offset 32
      {98, 3, -1, 0.01f}, {98, 4, -1, 0.0625f},   // protection money: 96 hours
      {101, 1, -1, 0.01f}, {101, 2, -1, 0.25f}, {67, 0, -1, 0.25f},   // patrols: 24 hours
      {108, 0, 8, 0.5f},    // healing: the end at offset 8
      {4, 0, -1, 0.0f},     // production has no fraction here
  };
  for (const Case& c : cases) {
    Handlung h{};
    h.Typ = static_cast<uint8_t>(c.type);
    h.State = c.state;
    h.Start = start;
    h.Next = end12;
    if (c.end_at >= 0) memcpy(h.Data + c.end_at, &end12, sizeof end12);
    EXPECT_NEAR(sv_ActionProgress(&h), c.want, 1e-4) << "type " << c.type << " state " << c.state;
  }
  // The pickpocket counts eight hours from the time at offset 24.
  Handlung t{};
  t.Typ = 97;
  const GameTime from{1, 8, 0, 0};
  memcpy(t.Data + 24, &from, sizeof from);
  EXPECT_NEAR(sv_ActionProgress(&t), 0.25f, 1e-4);
}

TEST_F(InfoPanelTest, ASelectedCartShowsItsOwnerConditionAndCargo) {
  GebaeudeInst* g = Smithy();
  ASSERT_NE(g, nullptr);
  ObjektInst* cart = gm_CreateObjekt(g->GebID, kCart, 1);
  ASSERT_NE(cart, nullptr) << err_LastMessage();
  cart->OwnerID = me->PlayerID;
  cart->Zustand = 70;
  ObjektInst* hold = nullptr;
  for (ObjektInst* o = gm_FirstChild(cart); o; o = gm_NextObjekt(o))
    if (o->ObjProt == OBJ_CARGO) hold = o;
  ASSERT_NE(hold, nullptr) << "a cart holds its cargo";
  ASSERT_NE(gm_CreateObjekt(hold->ObjID, kGoods, 7), nullptr) << err_LastMessage();
  sv_FocusGebaeude = g;
  sv_SelectedObjekt = cart;
  sv_InfoPanelStep();
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_CART) << err_LastMessage();
  EXPECT_NE(TitleText().find(txt_Get(2151 + 2 * kCart)), std::string::npos) << TitleText();
  EXPECT_EQ(Entry(sv_InfoPanel.picture), 206 + kCart);
  ASSERT_GE(sv_InfoPanel.slider, 0);
  EXPECT_EQ(d2_Objects[sv_InfoPanel.slider].slider.value, 70);
  EXPECT_EQ(Entry(sv_InfoPanel.content[0]), 206 + kGoods);
  ASSERT_GE(sv_InfoPanel.content_amount[0], 0);
  char want[16];
  snprintf(want, sizeof want, "%i", gm_GetUsableAmount(hold, gm_FirstChild(hold)));
  EXPECT_STREQ(d2_ObjectText(sv_InfoPanel.content_amount[0]), want);
  EXPECT_EQ(sv_InfoPanel.content[1], -1);
  ExpectFrame("infopanel_transporter.png");
}

TEST_F(InfoPanelTest, OneSelectedWorkerShowsHisFaceAndValuesTwoShowTheirCount) {
  GebaeudeInst* g = Smithy();
  ASSERT_NE(g, nullptr);
  int klasse = 0;
  for (int k = 1; k < 64 && !klasse; k++)
    if (const int kind = gm_GetArbeiterKind(k); kind >= 10 && kind <= 12) klasse = k;
  ASSERT_NE(klasse, 0) << "the demo tables have a worker class of kinds 10..12";
  const uint16_t slot = gm_CreatePlayer(0, -1, -1, 25, nullptr, 0, klasse, 0);
  ASSERT_NE(slot, GM_NO_SLOT);
  PlayerRecord* w = &gm_Players[slot];
  snprintf(w->FirstName, sizeof w->FirstName, "Jakob");
  w->Arbeitsplatz = gm_GebHandle(g);
  w->Talente[2] = 120;
  w->Talente[3] = 60;
  w->Portrait = d2_FindBank("_CHARACTER_ICONS");
  sv_SelectedWorker = w;
  sv_Hover.selected_count = 1;
  sv_InfoPanelStep();
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_PERSON) << err_LastMessage();
  const std::string title = TitleText();
  EXPECT_NE(title.find("Jakob"), std::string::npos) << title;
  EXPECT_NE(title.find("%%"), std::string::npos) << "the vitality with its sign: " << title;
  ASSERT_GE(sv_InfoPanel.slider, 0);
  EXPECT_EQ(d2_Objects[sv_InfoPanel.slider].slider.minimum, -127);
  EXPECT_EQ(d2_Objects[sv_InfoPanel.slider].slider.maximum, 127);
  EXPECT_EQ(Entry(sv_InfoPanel.face), w->Portrait);
  ExpectFrame("infopanel_personen.png");

  // A second worker selected: the count and "Arbeiter", the blank face.
  sv_Hover.selected_count = 2;
  sv_InfoPanelStep();
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_PERSON);
  EXPECT_NE(TitleText().find("2 Arbeiter"), std::string::npos) << TitleText();
  EXPECT_EQ(Entry(sv_InfoPanel.face), 1222);
  EXPECT_EQ(sv_InfoPanel.slider, -1);
}

TEST_F(InfoPanelTest, TheTownWithNothingFocusedShowsTheStandardPanel) {
  sv_InfoPanelStep();
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_STANDARD) << err_LastMessage();
  ASSERT_GE(sv_InfoPanel.open, 0);
  ASSERT_GE(sv_InfoPanel.persons, 0);
  EXPECT_STREQ(d2_Objects[sv_InfoPanel.open].label, txt_Get(6990));
  EXPECT_STREQ(d2_Objects[sv_InfoPanel.persons].label, txt_Get(6995));
  EXPECT_EQ(d2_Objects[sv_InfoPanel.open].y, 262 + 140);
  EXPECT_EQ(d2_Objects[sv_InfoPanel.persons].y, 262 + 166);
  EXPECT_EQ(d2_Objects[sv_InfoPanel.open].x, SW - 104 + 3);
  ExpectFrame("infopanel_standard.png");
}

TEST_F(InfoPanelTest, ThePanelStaysHiddenWhileThePlayerBarIsOpenAndGoesWithTheHud) {
  GebaeudeInst* g = Smithy();
  ASSERT_NE(g, nullptr);
  sv_FocusGebaeude = g;
  sv_InfoPanelStep();
  const int form = sv_InfoPanel.form;
  ASSERT_GT(form, 0);
  ASSERT_EQ(sv_ShowPlayerBar(g, 0), 1) << err_LastMessage();
  EXPECT_FALSE(d2_Forms[form].shown) << "the bar stands in its place";
  sv_ShowPanels(0);
  sv_ShowPanels(1);
  EXPECT_FALSE(d2_Forms[form].shown) << "showing the panels keeps it hidden under the open bar";
  sv_InfoPanelStep();
  EXPECT_FALSE(d2_Forms[form].shown) << "no step while the bar is open";
  sv_HidePlayerBar();
  ASSERT_GT(sv_InfoPanel.form, 0);
  EXPECT_TRUE(d2_Forms[sv_InfoPanel.form].shown);
  EXPECT_EQ(sv_InfoPanel.kind, SV_INFO_BUILDING);

  sv_FreeHud();
  EXPECT_EQ(sv_InfoPanel.form, -1) << "the HUD takes the panel with it";
  EXPECT_EQ(sv_InfoPanelRebuild, 1);
  ASSERT_EQ(sv_CreateHud(kSkin), 1);
  sv_InfoPanelStep();
  EXPECT_EQ(sv_InfoPanel.kind, SV_INFO_BUILDING) << "rebuilt for the same focus";
}

// The town hall entered by a jump while the jail was focused in the town:
// the jump focuses the hall, the room loop drops the focus, and the panel
// is built anew for the hall's main room under the hall's name. The demo
// names come from the English texts: the jail is the dungeon, the hall the
// town hall.
TEST_F(InfoPanelTest, TheTownHallEnteredAfterTheJailWasFocusedIsNamedAsTheHall) {
  GebaeudeInst* jail = gm_CreateGebaeude(kJail, GM_NO_SLOT);
  GebaeudeInst* hall = gm_CreateGebaeude(kTownHall, GM_NO_SLOT);
  ASSERT_NE(jail, nullptr) << err_LastMessage();
  ASSERT_NE(hall, nullptr) << err_LastMessage();
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(hall), 1, GM_OK_PROT, kHallRoom);
  ASSERT_NE(room, nullptr) << "the demo town hall has its main room 270";
  sv_FocusGebaeude = jail;
  sv_InfoPanelStep();
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_BUILDING);
  EXPECT_EQ(sv_InfoPanel.building, jail);
  EXPECT_NE(TitleText().find("Jail"), std::string::npos) << TitleText();

  sv_FocusGebaeude = hall;  // as the jump in front of it leaves it
  sv_InfoPanelStep();
  EXPECT_EQ(sv_InfoPanel.building, hall) << "the jump's focus";
  sv_ResetGebHover(-1);
  sv_ResetHover();
  lc_CurGebaeude = hall;
  lc_CurRaum = room;
  sv_InfoPanelStep();
  lc_CurGebaeude = nullptr;
  lc_CurRaum = nullptr;
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_OBJECT) << err_LastMessage();
  EXPECT_EQ(sv_InfoPanel.building, hall);
  EXPECT_EQ(sv_InfoPanel.objekt, room);
  const std::string title = TitleText();
  EXPECT_NE(title.find("Town hall"), std::string::npos) << title;
  EXPECT_EQ(title.find("Jail"), std::string::npos) << "nothing of the jail is left: " << title;
}

// The panel names a building by the text of its prototype: every prototype
// of the demo tables has one, and those of the town's jail, hall, tavern
// and guild halls say what they are.
TEST_F(InfoPanelTest, EveryDemoBuildingPrototypeHasTheNameOfItsKind) {
  int named = 0;
  for (int p = 1; p < GM_GEB_PROTS; ++p) {
    const GebaeudeProt* gp = gm_GebProt(p);
    if (!gp || !gp->Typ) continue;
    const char* t = txt_Get(1078 + 14 * p);
    EXPECT_TRUE(t && t[0]) << "prototype " << p << " (" << gp->Name << ") has no name";
    named += t && t[0];
  }
  EXPECT_GT(named, 40);
  const struct {
    int prot;
    const char* name;
  } kCases[] = {{kJail, "Jail"}, {kTownHall, "Town hall"}, {53, "Tavern"}, {55, "Tavern"},
                {56, "Guild hall"}, {59, "Guild hall"}, {67, "Guild hall"}, {kSmithy, "Smith"}};
  for (const auto& c : kCases) {
    const std::string t = txt_Get(1078 + 14 * c.prot) ? txt_Get(1078 + 14 * c.prot) : "";
    EXPECT_EQ(t.rfind(c.name, 0), 0u) << c.prot << ": " << t;
  }
}

}  // namespace
