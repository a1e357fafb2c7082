// A town phase on the demo town, played headless: the player double-clicks
// the smithy, its workshop is shown with the furniture its level has and
// runs the handler of its room type, the back step returns to the town;
// the town and the workshop are compared with their golden images. Out of
// hours the smithy stays shut; the town hall's room has no handler yet and
// sends the player back out.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "d3_demo_fixture.h"
#include "d3_scene.h"
#include "ch.h"
#include "d8x.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "lc.h"
#include "lc_frames.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_room.h"
#include "lc_scene.h"
#include "lc_universe.h"
#include "main.h"
#include "main_later.h"
#include "sv_hover.h"
#include "sv_labels.h"

namespace {

enum { PROT_ZUNFT_HOUSE = 56, PROT_SMITHY = 41, ROOM_WORKSHOP = 18, ROOM_ZUNFT = 312 };

std::string GoldenPath(const char* name) { return std::string(LC_GOLDEN_DIR) + "/" + name; }

struct Seen {
  std::vector<uint32_t> town, room;
  int entered_frame = -1, single_click_frame = -1, room_prot = -1, universe = -1;
  bool anvil = false, forge = false, after_single_click = false, back_in_town = false;
  // The main view's level (where the function keys and HUD buttons work)
  // against the loop depth: in the town, in the room, back in the town.
  int town_level = -1, town_depth = -2, room_level = -1, room_depth = -2, back_level = -1, back_depth = -2;
  int32_t evt_location = 0;
};

class TownPhaseFrame : public D3DemoTreeTest {
 protected:
  static inline TownPhaseFrame* s_self;
  static inline Seen s_seen;
  static inline GebaeudeInst* s_target;
  uint16_t keeper = GM_NO_SLOT;   // runs the buildings the player visits

  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(gm_LoadTables((std::string(data) + "/data/").c_str()), 0) << err_LastMessage();
    MountDemoTree("lctown", {"objects", "textures", "scenes", "scripts"});
    if (HasFatalFailure()) return;
    UseGameView();
    init_ResetUniverses();
    init_Opt = init_Options{};
    srand(1);   // the floor's texture jitter draws from the runtime's generator
    ASSERT_TRUE(init_LoadStadtScene("Augsburg"));
    uint16_t s = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(s, GM_NO_SLOT);
    main_CurPlayer = s;
    keeper = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
    ASSERT_NE(keeper, GM_NO_SLOT);
    GameModeFlags = MAIN_MODE_SINGLE;
    gm_Now.round = 1;   // summer
    lcframes::Install();
    QuickJump = {};
    s_self = this;
    s_seen = Seen{};
  }
  void TearDown() override {
    lcframes::Uninstall();
    sv_HoveredGebaeude = sv_FocusGebaeude = nullptr;
    lc_LeavePlace();
    main_CurPlayer = -1;
    GameModeFlags = 0;
    init_FreeUniverses();
    UnmountDemoTree();
    gm_FreeTables();
    gm_ResetPlayers();
    D3RenderTest::TearDown();
  }
  // The frame as the player sees it.
  static std::vector<uint32_t> Shot() {
    for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = d3_Ambient[c] / 2;
    d3_RefreshFloorLight(0);
    d3_RenderFrame(0);
    for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = 0;
    return s_self->Grab();
  }
  void Compare(const std::vector<uint32_t>& px, const char* name) {
    ASSERT_EQ(px.size(), (size_t)(W * H)) << name << " was not taken";
    if (getenv("LC_UPDATE_GOLDEN")) {
      ASSERT_EQ(d8x_WritePNG(GoldenPath(name).c_str(), px.data(), W, H), 1);
    }
    d8x_Image golden;
    ASSERT_EQ(d8x_ReadImageFile(GoldenPath(name).c_str(), &golden), 1) << "missing golden; run with LC_UPDATE_GOLDEN=1";
    ASSERT_EQ(golden.width, (uint32_t)W);
    int bad = 0;
    for (int i = 0; i < W * H; i++)
      if (d3test_MaxDiff(golden.pixels[i], px[i]) > 8) bad++;
    d8x_FreeImage(&golden);
    EXPECT_LE(bad, W * H / 200) << name;
  }
  // The hover step's result: the pointer over the building's door, the
  // camera gone there.
  static void Hover(GebaeudeInst* g) {
    sv_HoveredGebaeude = sv_FocusGebaeude = g;
  }
};

// Whether the room set-up traced the scene object to an object of the
// building.
bool linked(const char* name) {
  d3_Object* o = d3_FindObject(nullptr, D3_MASK_MESH | D3_MASK_HIDDEN, nullptr, name);
  return o && o->GameRecord != nullptr;
}

TEST_F(TownPhaseFrame, DoubleClickEntersTheSmithyAndTheBackStepReturnsToTown) {
  s_target = gm_CreateGebaeude(PROT_SMITHY, keeper);
  ASSERT_NE(s_target, nullptr);
  gm_Now.hour = 10;
  lcframes::g_player = [](int frame) {
    using namespace lcframes;
    sv_LoopFn t = top();
    if (t == town() && s_seen.town.empty()) {
      s_seen.town = Shot();
      Hover(s_target);
      di_Buttons[DI_LCLICK] = 1;   // a single click without the door cursor
      d2_CursorShape = 0;
      s_seen.single_click_frame = frame;
      return 1;
    }
    if (t == town() && s_seen.entered_frame < 0 && frame == s_seen.single_click_frame + 1) {
      s_seen.after_single_click = lc_CurGebaeude == nullptr && d3_CurUniverse == 0;
      s_seen.town_level = sv_MainViewLevel, s_seen.town_depth = sv_MasterDepth;
      Hover(s_target);   // the pointer is still over the door
      di_Buttons[DI_LDOUBLE] = 1;
      return 1;
    }
    if (t == default_room() && s_seen.room.empty()) {
      s_seen.entered_frame = frame;
      s_seen.room_prot = lc_CurRaum ? lc_CurRaum->ObjProt : -1;
      s_seen.universe = d3_CurUniverse;
      s_seen.evt_location = evt_CurLocation;
      s_seen.anvil = linked("ob_AMBOSS");
      s_seen.forge = linked("ob_ESSE");
      s_seen.room = Shot();
      s_seen.room_level = sv_MainViewLevel, s_seen.room_depth = sv_MasterDepth;
      // The back step in the main room.
      lc_LeavePlace();
      sv_MasterLeave = 1;
      return 1;
    }
    if (t == town() && !s_seen.room.empty()) {
      if (!s_seen.back_in_town) s_seen.back_level = sv_MainViewLevel, s_seen.back_depth = sv_MasterDepth;
      s_seen.back_in_town = lc_CurGebaeude == nullptr && d3_CurUniverse == 0;
      sv_MasterLeave = 1;   // the day ends
      return 1;
    }
    AnswerDialog();
    return 0;
  };
  lc_HandleStadt();

  EXPECT_EQ(lc_TownPhase, 0);
  EXPECT_TRUE(s_seen.after_single_click) << "a single click without the door cursor enters nothing";
  EXPECT_EQ(s_seen.town_level, s_seen.town_depth) << "the town is the main view";
  EXPECT_EQ(s_seen.room_level, s_seen.room_depth) << "the shown room is the main view";
  EXPECT_EQ(s_seen.back_level, s_seen.back_depth) << "the town is the main view again";
  EXPECT_GT(s_seen.entered_frame, s_seen.single_click_frame + 1) << "the double click entered";
  EXPECT_EQ(s_seen.room_prot, ROOM_WORKSHOP);
  EXPECT_GT(s_seen.universe, 0) << "the workshop has a universe of its own";
  EXPECT_EQ(s_seen.evt_location, int32_t{gm_FindFirstObjekt(gm_ListOf(s_target), 1, GM_OK_PROT, 18)->ObjID});
  EXPECT_TRUE(s_seen.anvil) << "the first level installs the anvil";
  EXPECT_FALSE(s_seen.forge) << "the forge comes with an upgrade";
  EXPECT_TRUE(s_seen.back_in_town);
  EXPECT_EQ(+s_target->Hauptraum, +ROOM_WORKSHOP) << "the building shows the same room next time";
  EXPECT_EQ(ch_ShownBuilding, -1);
  Compare(s_seen.town, "lc_town.png");
  Compare(s_seen.room, "lc_schmiede.png");
}

TEST_F(TownPhaseFrame, OutOfHoursTheSmithyStaysShut) {
  s_target = gm_CreateGebaeude(PROT_SMITHY, keeper);
  ASSERT_NE(s_target, nullptr);
  gm_Now.hour = 21;
  lcframes::g_player = [](int frame) {
    using namespace lcframes;
    sv_LoopFn t = top();
    if (t == default_room()) s_seen.entered_frame = frame;
    if (t == town()) {
      if (frame == 2) {
        Hover(s_target);
        di_Buttons[DI_LDOUBLE] = 1;
      }
      if (frame > 6) sv_MasterLeave = 1;
      return 1;
    }
    AnswerDialog();
    return 0;
  };
  lc_HandleStadt();
  EXPECT_EQ(s_seen.entered_frame, -1) << "the room was never shown";
  EXPECT_GT(lcframes::g_foreign_frames, 0) << "the closed message was shown and answered";
  EXPECT_EQ(d3_CurUniverse, 0);
}

TEST_F(TownPhaseFrame, AZunftHouseIsEnteredAtItsParlourAndLeftForTheTown) {
  s_target = gm_CreateGebaeude(PROT_ZUNFT_HOUSE, keeper);
  ASSERT_NE(s_target, nullptr);
  ASSERT_EQ(+s_target->Hauptraum, +ROOM_ZUNFT);
  gm_Now.hour = 10;
  static bool s_default_ran, s_in;
  s_default_ran = s_in = false;
  lcframes::g_player = [](int frame) {
    using namespace lcframes;
    if (top() == default_room()) s_default_ran = true;
    if (top() == reinterpret_cast<sv_LoopFn>(lc_HandleZunfthausLevel1) && !s_in) {
      // The parlour's own loop: the player goes back out.
      s_in = true;
      lc_LeavePlace();
      sv_MasterLeave = 1;
      return 1;
    }
    if (top() != town()) return 0;
    if (frame == 2) {
      Hover(s_target);
      di_Buttons[DI_LDOUBLE] = 1;
    } else if (s_in || frame > 200) {
      s_seen.back_in_town = lc_CurGebaeude == nullptr && d3_CurUniverse == 0;
      sv_MasterLeave = 1;
    }
    return 1;
  };
  lc_HandleStadt();
  EXPECT_TRUE(s_in) << "the parlour's handler ran its loop: " << err_LastMessage();
  EXPECT_FALSE(s_default_ran);
  EXPECT_TRUE(s_seen.back_in_town);
  EXPECT_GT(init_RoomEntry(ROOM_ZUNFT), 0) << "the room's scene was loaded on the way in";
}

}  // namespace

namespace {

int registered(const char** name) {
  int n = 0;
  for (const StatusTextSlot& s : sv_StatusTexts)
    if (s.object) {
      ++n;
      if (name) *name = s.name;
    }
  return n;
}

TEST_F(TownPhaseFrame, AVisitorSeesOnlyTheFirstPurchaseContactOfTheWorkshop) {
  GebaeudeInst* g = gm_CreateGebaeude(PROT_SMITHY, keeper);
  ASSERT_NE(g, nullptr);
  init_LoadObjektScene(ROOM_WORKSHOP);
  int u = init_RoomEntry(ROOM_WORKSHOP);
  ASSERT_GT(u, 0);
  ASSERT_EQ(d3_SelectUniverse(u), 1);
  ASSERT_NE(d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, "contact_EINKAUF_HOLZ"), nullptr);

  sv_ClearStatusTexts();
  lc_HandleEinkaufContact(g);
  const char* name = nullptr;
  EXPECT_EQ(registered(&name), 1) << "the wood counter stands behind the metal one";
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "contact_EINKAUF_METALL");

  // A click on it opens the buy panel: here, without the 2D engine, the
  // panel asks for its form and reports that it cannot open it (the panel
  // itself is tested with the 2D engine in tests/ui).
  sv_ClickedObject = d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, "contact_EINKAUF_METALL");
  lc_HandleEinkaufContact(g);
  EXPECT_STREQ(err_LastMessage(), "ob_Handel(): cannot open the form Handel\\Handel_Transport");
  sv_ClickedObject = nullptr;

  // The keeper buys nothing from himself.
  sv_ClearStatusTexts();
  g->Occupant = static_cast<uint16_t>(main_CurPlayer);
  lc_HandleEinkaufContact(g);
  EXPECT_EQ(registered(nullptr), 0);
  sv_ClearStatusTexts();
  d3_SelectUniverse(0);
}

}  // namespace
