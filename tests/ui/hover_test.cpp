// The thing under the pointer and the click on it, over a hand-made scene
// in front of the camera with the demo tables and texts: a building is
// named by its prototype's text and gets the enter shape where it may be
// entered, a locked door shows the look shape, nothing is picked while the
// pointer scrolls, the HUD and windows keep clicks from the view, a click
// focuses a building or selects a worker, and a pending jump clicks its
// contact once its room is shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_render.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "lc.h"
#include "lc_universe.h"
#include "main.h"
#include "main_later.h"
#include "mem.h"
#include "sv_camera.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tb.h"
#include "txt.h"
#include "vfs.h"

namespace {

std::string Data() {
  const char* d = getenv("ORVEK_DATA");
  return std::string(d ? d : ".") + "/";
}

constexpr int kResidence = 4, kSmithy = 41;

class HoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "test_hover", 0);
    if (!m_IsOpen()) m_Open(1 << 16);
    d3_ResetUniverses();
    d3_CreateDefaultCameras();
    d3_SetViewCamera(d3_Camera);
    d3_SetObjectPosition3f(d3_ActiveCamera, 0, 0, 0);
    d3_SetObjectRotation3f(d3_ActiveCamera, 0, 0, 0);
    d3_SetViewport(800, 600, 0, 0, 4, 12000, 640, 800, 600);
    d2_ScreenWidth = 800, d2_ScreenHeight = 600;
    main_GameViewRect = {0, 0, 694, 600};
    ASSERT_EQ(gm_LoadTables((Data() + "data/").c_str()), 0) << err_LastMessage();
    vfs_Close(0);
    ASSERT_EQ(vfs_init(Data().c_str(), 0), 1);
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    ASSERT_EQ(txt_LoadDefinition((Data() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    gm_ConnectFormatter();
    main_CurPlayer = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(main_CurPlayer, GM_NO_SLOT) << err_LastMessage();
    me = &gm_Players[main_CurPlayer];
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    sv_MasterFlags = MF_SET_TOWN;
    d2_PointerX = 300, d2_PointerY = 300;
    d2_HoverObject = d2_HotAreaHovered = d2_PointerWindow = -1;
    d2_CursorShape = 0;
    memset(di_Frame.buttons, 0, sizeof di_Frame.buttons);
    sv_FocusGebaeude = nullptr;
    sv_HoveredGebaeude = nullptr;
    sv_ResetHover();
    QuickJump = {};
    d2_SetInfoText("");
  }
  void TearDown() override {
    sv_ForgetHover();
    sv_ResetGebHover(-1);
    sv_ResetHover();
    QuickJump = {};
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    d3_ResetUniverses();
    txt_CloseText();
    vfs_Close(0);
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
  }
  // A marker object straight ahead of the camera, which looks along +z: at
  // screen x 400 + 640 * x / z.
  // Markers hang below a root of the scene at the origin.
  d3_Object* Marker(const char* name, float x, float z, uint32_t tag, void* record) {
    if (!scene) {
      scene = SpawnObject(D3_KIND_DUMMY, "scene");
      d3_LinkObject(scene);
    }
    d3_Object* o = SpawnObject(D3_KIND_POINT, name);
    d3_AttachObject(scene, o);
    d3_SetObjectPosition3f(o, x, 0, z);
    o->Radius = 60;
    o->OwnerTag = tag;
    o->GameRecord = record;
    return o;
  }
  static std::string Text(int id) {
    const char* t = txt_Get(id);
    return t ? t : "";
  }
  static std::string Info() { return d2_InfoText; }
  PlayerRecord* me = nullptr;
  d3_Object* scene = nullptr;
};

TEST_F(HoverTest, AHouseIsNamedByItsPrototypeAndTheFocusedOneMayBeEntered) {
  GebaeudeInst* own = gm_CreateGebaeude(kResidence, GM_NO_SLOT);
  ASSERT_NE(own, nullptr);
  gm_SetGebaeudeOwner(own, me->Slot, me->Slot);
  Marker("gb_Huette", -100, 640, LC_TAG_BUILDING + kResidence, own);   // at x 300
  sv_HoverGates();
  const std::string name = Text(1078 + 14 * kResidence);
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(Info(), name);
  EXPECT_EQ(sv_HoveredGebaeude, own);
  EXPECT_EQ(d2_CursorShape, 0) << "not focused yet";
  // A click focuses it; hovered again it shows the enter shape.
  di_Buttons[DI_LCLICK] = 1;
  sv_HandleObjects();
  di_Buttons[DI_LCLICK] = 0;
  EXPECT_EQ(sv_FocusGebaeude, own);
  EXPECT_EQ(sv_ClickedObject, sv_Hover.object);
  // The town loop's pass of that frame: the click was made without the
  // door, so it shows none yet and the town loop does not enter (the first
  // click of a double click would otherwise enter on its own).
  sv_UpdateHover();
  EXPECT_EQ(d2_CursorShape, 0) << "the focusing click's own frame shows no door";
  EXPECT_EQ(sv_HoveredGebaeude, own);
  sv_HoverGates();
  EXPECT_EQ(d2_CursorShape, 11);
  // Its own name follows the prototype's.
  snprintf(own->Name, sizeof own->Name, "Zur Linde");
  sv_HoverGates();
  EXPECT_EQ(Info(), name + " >Zur Linde<");
  // Nothing under the pointer: no text, no shape, no hovered building.
  d2_PointerX = 600;
  sv_HoverGates();
  EXPECT_EQ(Info(), "");
  EXPECT_EQ(d2_CursorShape, 0);
  EXPECT_EQ(sv_HoveredGebaeude, nullptr);
  // A click on nothing releases the focus.
  di_Buttons[DI_LCLICK] = 1;
  sv_HandleObjects();
  di_Buttons[DI_LCLICK] = 0;
  EXPECT_EQ(sv_FocusGebaeude, nullptr);
}

TEST_F(HoverTest, ALockedDoorShowsTheLookShapeAndAnOpenOneTheEnterVerb) {
  GebaeudeInst* foreign = gm_CreateGebaeude(kSmithy, GM_NO_SLOT);
  GebaeudeInst* own = gm_CreateGebaeude(kSmithy, GM_NO_SLOT);
  ASSERT_TRUE(foreign && own);
  gm_SetGebaeudeOwner(own, me->Slot, me->Slot);
  const int32_t locked = gm_GetGebaeudeAccessFlags(me->Slot, foreign, nullptr, nullptr);
  const int32_t open = gm_GetGebaeudeAccessFlags(me->Slot, own, nullptr, nullptr);
  ASSERT_EQ(locked & 1, 0) << "a stranger's workshop is locked";
  ASSERT_NE(open & 1, 0) << "the own one is open";
  const std::string name = Text(1078 + 14 * kSmithy), verb = Text(131);
  d3_Object* door = Marker("tp_TUER", -100, 640, LC_TAG_BUILDING + kSmithy, foreign);
  sv_HoverGates();
  EXPECT_EQ(Info(), name);
  EXPECT_EQ(d2_CursorShape, 22);
  door->GameRecord = own;
  sv_HoverGates();
  EXPECT_EQ(Info(), name + " " + verb);
  EXPECT_EQ(d2_CursorShape, 11);
}

TEST_F(HoverTest, NothingIsPickedWhileScrollingOrUnderTheHudAndClicksStayThere) {
  GebaeudeInst* own = gm_CreateGebaeude(kResidence, GM_NO_SLOT);
  gm_SetGebaeudeOwner(own, me->Slot, me->Slot);
  Marker("gb_Huette", -100, 640, LC_TAG_BUILDING + kResidence, own);
  struct Case {
    const char* what;
    int shape, hot_area, window_object, x;
  };
  const Case cases[] = {
      {"scrolling left", 1, -1, -1, 300}, {"scrolling down-right", 8, -1, -1, 300},
      {"a hot area of the HUD", 0, 0, -1, 300}, {"an interface object", 0, -1, 5, 300},
      {"the panel column right of the view", 0, -1, -1, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d2_CursorShape = c.shape;
    d2_HotAreaHovered = c.hot_area;
    d2_HoverObject = c.window_object;
    d2_PointerX = c.x;
    sv_HoverGates();
    EXPECT_EQ(sv_Hover.object, nullptr);
    EXPECT_EQ(sv_HoveredGebaeude, nullptr);
    di_Buttons[DI_LCLICK] = 1;
    sv_HandleObjects();
    di_Buttons[DI_LCLICK] = 0;
    EXPECT_EQ(sv_ClickedObject, nullptr);
    EXPECT_EQ(sv_FocusGebaeude, nullptr);
  }
  d2_CursorShape = 0;
  d2_HotAreaHovered = d2_HoverObject = -1;
  d2_PointerX = 300;
  sv_HoverGates();
  EXPECT_NE(sv_Hover.object, nullptr) << "back in the view the house is picked";
}

TEST_F(HoverTest, AClickOnAnOwnWorkerSelectsHimAndTheResetDropsHim) {
  GebaeudeInst* own = gm_CreateGebaeude(kSmithy, GM_NO_SLOT);
  gm_SetGebaeudeOwner(own, me->Slot, me->Slot);
  const uint16_t slot = gm_CreatePlayer(0, -1, -1, 20, nullptr, 0, 0, 0);
  ASSERT_NE(slot, GM_NO_SLOT);
  PlayerRecord* w = &gm_Players[slot];
  w->Arbeitsplatz = gm_GebHandle(own);
  w->ArbeiterKlasse = 17;
  lc_CurGebaeude = own;
  lc_CurRaum = gm_GetGebaeudeHauptraum(own);
  const int32_t access = gm_GetGebaeudeAccessFlags(me->Slot, nullptr, nullptr, w);
  ASSERT_NE(access & 0x800, 0) << "the own worker can be commanded";
  Marker("sp_worker", -100, 640, LC_TAG_FIGURE + slot, w);
  sv_HoverGates();
  char name[IO_NAME_SIZE];
  ASSERT_EQ(io_PlayerName(slot, 0, 1, name), 1);
  EXPECT_EQ(Info(), name);
  di_Buttons[DI_LCLICK] = 1;
  sv_HandleObjects();
  di_Buttons[DI_LCLICK] = 0;
  EXPECT_EQ(sv_SelectedWorker, w);
  EXPECT_EQ(sv_CharacterSelection[slot], 1);
  EXPECT_EQ(sv_Hover.selected_count, 1);
  EXPECT_EQ(sv_FocusGebaeude, nullptr) << "a selected worker keeps the focus where it was";
  // A worker whose flag was cleared elsewhere is forgotten at the next step.
  sv_CharacterSelection[slot] = 0;
  sv_HandleObjects();
  EXPECT_EQ(sv_SelectedWorker, nullptr);
  sv_CharacterSelection[slot] = 1;
  sv_ResetHover();
  EXPECT_EQ(sv_CharacterSelection[slot], 0);
  EXPECT_EQ(sv_Hover.selected_count, 0);
}

TEST_F(HoverTest, APendingJumpClicksItsContactOnceTheRoomIsShownAndAMissingOneClearsIt) {
  GebaeudeInst* own = gm_CreateGebaeude(kSmithy, GM_NO_SLOT);
  gm_SetGebaeudeOwner(own, me->Slot, me->Slot);
  ObjektInst* room = gm_GetGebaeudeHauptraum(own);
  ASSERT_NE(room, nullptr);
  d3_Object* contact = Marker("contact_amboss", 2000, 640, 0, nullptr);  // off the screen
  lc_CurGebaeude = own;
  lc_CurRaum = room;
  // Another room is pending: nothing happens yet.
  ObjektInst other{};
  other.ObjProt = 60;
  QuickJump = {1, own, &other, "contact_amboss"};
  sv_HandleObjects();
  EXPECT_EQ(QuickJump.Active, 1);
  EXPECT_EQ(sv_ClickedObject, nullptr);
  // Its room shown: the contact is clicked without a mouse click.
  QuickJump = {1, own, room, "contact_amboss"};
  sv_HandleObjects();
  EXPECT_EQ(QuickJump.Active, 0);
  EXPECT_EQ(sv_ClickedObject, contact);
  // A contact the room lacks: the entry ends, nothing is clicked.
  QuickJump = {1, own, room, "contact_fehlt"};
  sv_HandleObjects();
  EXPECT_EQ(QuickJump.Active, 0);
  EXPECT_EQ(sv_ClickedObject, nullptr);
  EXPECT_NE(strstr(sv_Hover.error, "contact_fehlt"), nullptr);
  // Without a contact name the entry only ends.
  QuickJump = {1, own, room, ""};
  sv_HandleObjects();
  EXPECT_EQ(QuickJump.Active, 0);
  EXPECT_EQ(sv_ClickedObject, nullptr);
}

TEST_F(HoverTest, AGateNamesItsRoomWhenItMayBeUsedAndShortNamesAreNoGate) {
  GebaeudeInst* own = gm_CreateGebaeude(kSmithy, GM_NO_SLOT);
  gm_SetGebaeudeOwner(own, me->Slot, me->Slot);
  lc_CurGebaeude = own;
  lc_CurRaum = gm_GetGebaeudeHauptraum(own);
  ObjektInst* target = nullptr;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(own)); o; o = gm_NextObjekt(o))
    if (gm_ObjKind(o->ObjProt) == 2 && o->ObjProt != OBJ_OUTER_ROOM && o != lc_CurRaum) target = o;
  if (!target) target = lc_CurRaum;
  ASSERT_NE(target, nullptr);
  const std::string gate = std::string("contact_gate_") + "xxx" + gm_ObjProt(target->ObjProt)->Name;
  d3_Object* o = Marker(gate.c_str(), -100, 640, 0, nullptr);
  sv_HoverGates();
  ASSERT_NE(gm_GetGebaeudeAccessFlags(me->Slot, own, target, nullptr) & 1, 0);
  EXPECT_EQ(sv_Hover.gate, target);
  EXPECT_EQ(d2_CursorShape, 11);
  EXPECT_EQ(Info(), Text(2151 + 2 * target->ObjProt) + " " + Text(131));
  EXPECT_FALSE(Text(131).empty());
  // "contact_gate_" and three more characters: no room name at all.
  snprintf(o->Name, sizeof o->Name, "contact_gate_abc");
  sv_HoverGates();
  EXPECT_EQ(sv_Hover.gate, nullptr);
}

}  // namespace
