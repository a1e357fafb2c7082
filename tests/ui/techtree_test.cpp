// The upgrade tree of the demo smithy's workshop, opened from inside the
// workshop as the room's "open" button does, on the headless device with
// the demo bank, forms, texts, tables and scenes: the nodes' frames and
// icons by state, the lines between prerequisites, the effects button,
// the right click that closes it, and the frame against its golden picture.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "d3.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3sm.h"
#include "d3ts.h"
#include "d8x.h"
#include "di.h"
#include "gm.h"
#include "gm_relations.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_frames.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_sites.h"
#include "lc_stadt.h"
#include "lc_universe.h"
#include "lc_upgrade.h"
#include "lc_world.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "sv_hover.h"
#include "sv_hud.h"
#include "txt.h"
#include "ui_demo_game.h"
#include "ui_demo_town.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

enum { PROT_SMITHY = 41, ROOM_WORKSHOP = 18, ANVIL = 60, FORGE = 61, ICONS = 206 };

struct Seen {
  std::vector<uint32_t> frame;
  int dialog_frames = 0, nodes = 0, form = -1;
  int anvil_frame = -1, anvil_icon = -1, forge_frame = -1, forge_icon = -1;
  int effects_buttons = 0;
  bool line_pixel = false, closed = false;
  int nodes_after = -1;
};

class TechTreeTest : public UiFixture {
 protected:
  static inline TechTreeTest* s_self;
  static inline Seen s_seen;
  static inline bool s_open_called;
  static inline std::string s_msg;   // the last message while the dialog ran

  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ui_LoadDemoGame(DataRoot(), "Augsburg");
    if (HasFatalFailure()) return;
    lc_LeavePlace();
    me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(me, GM_NO_SLOT) << err_LastMessage();
    main_CurPlayer = me;
    keeper = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
    ASSERT_NE(keeper, GM_NO_SLOT);
    GameModeFlags = MAIN_MODE_SINGLE;
    gm_Now = GameTime{1, 10, 0, 0};
    d2_CursorHidden = 1;
    s_self = this;
    s_seen = Seen{};
    s_open_called = false;
    OpenTown();
  }
  void BeforeDeviceRelease() override {
    lcframes::Uninstall();
    lc_LeavePlace();
    main_CurPlayer = -1;
    GameModeFlags = 0;
    town.Close();
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
    town.RemoveCopy();
  }
  // The engine on a scratch copy of the demo data (the loader may append to
  // the geometry files), over the whole screen.
  void OpenTown() {
    town.Open(DataRoot(), "techtree", SW, SH, {"objects", "textures", "scenes", "scripts", "gebaeude", "gamedata", "forms"});
    if (HasFatalFailure()) return;
  }
  // The frame as the player sees it: the room, then the interface.
  static std::vector<uint32_t> Shot() {
    s_self->Clear(0xFF000000u);
    for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = d3_Ambient[k] / 2;
    d3_RefreshFloorLight(0);
    d3_RenderFrame(0);
    for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = 0;
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    return s_self->Grab();
  }
  void ExpectFrame(const std::vector<uint32_t>& px, const char* name) {
    ui_ExpectGolden(px, SW, SH, name, 200);
  }

  // What the dialog shows on its first frame.
  static void LookAtDialog() {
    Seen& s = s_seen;
    s.nodes = gm_TechNodeCount;
    for (int i = 0; i < gm_TechNodeCount; i++) {
      const gm_TechNode& n = gm_TechNodes[i];
      auto entry = [](int32_t o) { return o >= 0 && d2_Objects[o].in_use ? d2_Objects[o].bank_entry : -1; };
      if (n.prot == ANVIL) s.anvil_frame = entry(n.objects[1]), s.anvil_icon = entry(n.objects[2]);
      if (n.prot == FORGE) {
        s.forge_frame = entry(n.objects[1]);
        s.forge_icon = entry(n.objects[2]);
        // The line from the forge to its prerequisite, the anvil, runs
        // between the two boxes' centres: its middle is drawn in the
        // tree's colour under the boxes.
        for (int k = 0; k < gm_TechNodeCount; k++) {
          if (gm_TechNodes[k].prot != ANVIL) continue;
          const int x = (n.x + gm_TechNodes[k].x) / 2 + 23, y = (n.y + gm_TechNodes[k].y) / 2 + 23;
          for (int w = 0; w < D2_MAX_WINDOWS; w++) {
            const d2_Window& win = d2_Windows[w];
            if (!win.in_use || !win.paintbox || !gfx_LockSurface(win.paintbox)) continue;
            for (int dy = -1; dy <= 1 && !s.line_pixel; dy++)
              for (int dx = -1; dx <= 1 && !s.line_pixel; dx++) {
                const int px = x + dx, py = y + dy;
                if (px < 0 || py < 0 || px >= win.paintbox->width || py >= win.paintbox->height) continue;
                const uint8_t* p = win.paintbox->pixels + (size_t)py * win.paintbox->pitch + 4 * px;
                uint8_t rgb[3] = {p[2], p[1], p[0]};
                if (abs(rgb[0] - 88) <= 2 && abs(rgb[1] - 31) <= 2 && abs(rgb[2] - 20) <= 2) s.line_pixel = true;
              }
            gfx_UnlockSurface(win.paintbox);
          }
        }
      }
    }
    for (int o = 0; o < D2_MAX_OBJECTS; o++)
      if (d2_Objects[o].in_use && d2_Objects[o].kind == D2_KIND_BUTTON && d2_Objects[o].hidden == 0) s.effects_buttons++;
    s.frame = Shot();
  }

  PlayerRecord* Me() { return &gm_Players[me]; }
  uint16_t me = GM_NO_SLOT, keeper = GM_NO_SLOT;
  UiDemoTown town;
};

TEST_F(TechTreeTest, TheWorkshopsTreeOpensFromTheRoomShowsItsStatesAndClosesOnARightClick) {
  GebaeudeInst* smithy = gm_CreateGebaeude(PROT_SMITHY, keeper);
  ASSERT_NE(smithy, nullptr);
  lcframes::Install();
  lcframes::g_player = [](int) -> int {
    using namespace lcframes;
    sv_LoopFn t = top();
    if (t == default_room() && !s_open_called) {
      s_open_called = true;
      if (!lc_CurRaum) return 0;
      // What the room's "open" button does inside a building.
      lc_HandleUpgrade(lc_CurGebaeude, lc_CurRaum->ObjProt);
      s_seen.closed = true;
      s_seen.nodes_after = gm_TechNodeCount;
      lc_LeavePlace();
      sv_MasterLeave = 1;
      return 1;
    }
    if (s_open_called && !s_seen.closed && t != default_room() && t != room_loop()) {
      if (s_seen.dialog_frames++ == 0) LookAtDialog();
      else di_Buttons[DI_RCLICK] = 1;
      return 1;
    }
    AnswerDialog();
    return 0;
  };
  lc_HandleGebaeude(smithy, ROOM_WORKSHOP);

  ASSERT_TRUE(s_open_called) << "the workshop was not entered: " << err_LastMessage();
  ASSERT_GT(s_seen.dialog_frames, 0) << err_LastMessage();
  EXPECT_TRUE(s_seen.closed);
  EXPECT_LE(s_seen.dialog_frames, 3) << "a right click closes the tree";
  // The workshop's slots after its room: the anvil (installed with the
  // building), the stock, the goods chest, three goods and the forge, which
  // needs the anvil.
  EXPECT_EQ(s_seen.nodes, 7);
  EXPECT_EQ(s_seen.anvil_frame, 1230) << "installed";
  EXPECT_EQ(s_seen.anvil_icon, ICONS + ANVIL);
  EXPECT_EQ(s_seen.forge_frame, 1231) << "available: its prerequisite is installed";
  EXPECT_EQ(s_seen.forge_icon, ICONS + FORGE);
  EXPECT_TRUE(s_seen.line_pixel) << "the line from the forge to the anvil";
  EXPECT_EQ(s_seen.effects_buttons, 1) << "the effects button of text 5118";
  EXPECT_EQ(s_seen.nodes_after, 0) << "closing empties the node table";
  ExpectFrame(s_seen.frame, "techtree_schmiede.png");
}

// A click on an available upgrade whose installing action has no handlers
// yet is refused before anything is asked or paid: no question box, no
// money moved, and the dialog says why.
TEST_F(TechTreeTest, AnUpgradeWhoseActionIsNotBuiltIsRefusedBeforePaying) {
  GebaeudeInst* smithy = gm_CreateGebaeude(PROT_SMITHY, keeper);
  ASSERT_NE(smithy, nullptr);
  static int32_t cash_before;
  cash_before = gm_GetPlayerCash(&gm_Players[keeper]);
  // The action types as the game registers them at its start.
  ASSERT_EQ(he_Init(), 0) << err_LastMessage();
  // The installing action is built; it lends the handlers of a type that
  // is still not built, so that the refusal is what is under test.
  int unbuilt = -1;
  for (int t = 0; t < HE_TYPES && unbuilt < 0; ++t)
    if (he_TypeNotBuilt(t)) unbuilt = t;
  ASSERT_GE(unbuilt, 0);
  he_RegisterType(2, he_AllocTable[unbuilt], he_RunTable[unbuilt]);
  ASSERT_TRUE(he_TypeNotBuilt(2)) << "this test is about an action without handlers";
  lcframes::Install();
  lcframes::g_player = [](int) -> int {
    using namespace lcframes;
    sv_LoopFn t = top();
    if (t == default_room() && !s_open_called) {
      s_open_called = true;
      if (!lc_CurRaum) return 0;
      lc_HandleUpgrade(lc_CurGebaeude, lc_CurRaum->ObjProt);
      s_seen.closed = true;
      lc_LeavePlace();
      sv_MasterLeave = 1;
      return 1;
    }
    if (s_open_called && !s_seen.closed && t != default_room() && t != room_loop()) {
      const int frame = s_seen.dialog_frames++;
      if (frame == 1) {
        for (int i = 0; i < gm_TechNodeCount; i++)
          if (gm_TechNodes[i].prot == FORGE) {
            d2_HoverObject = gm_TechNodes[i].objects[2];
            d2_Clicked = ICONS + FORGE;
          }
      } else if (frame == 2) {
        s_msg = err_LastMessage();
      } else if (frame >= 3) {
        di_Buttons[DI_RCLICK] = 1;
      }
      return 1;
    }
    AnswerDialog();
    return 0;
  };
  lc_HandleGebaeude(smithy, ROOM_WORKSHOP);
  ASSERT_TRUE(s_seen.closed);
  EXPECT_EQ(lcframes::g_foreign_frames, 0) << "no question was asked";
  EXPECT_NE(s_msg.find("lc_HandleUpgrade(): the action that installs ESSE is not built yet"), std::string::npos)
      << s_msg;
  EXPECT_EQ(gm_GetPlayerCash(&gm_Players[keeper]), cash_before);
  he_Done();
}

// The tree without a prerequisite installed: the forge of a workshop whose
// anvil is gone is locked, with the locked picture in its grey frame.
TEST_F(TechTreeTest, AnUpgradeWhosePrerequisiteIsMissingIsLocked) {
  GebaeudeInst* smithy = gm_CreateGebaeude(PROT_SMITHY, keeper);
  ASSERT_NE(smithy, nullptr);
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(smithy), 1, GM_OK_PROT, ROOM_WORKSHOP);
  ASSERT_NE(room, nullptr);
  ObjektInst* anvil = gm_FindFirstObjekt(gm_ListOf(room), 1, GM_OK_PROT, ANVIL);
  ASSERT_NE(anvil, nullptr) << "the anvil stands in the workshop";
  gm_RemoveObjektById(gm_ListOf(room), anvil->ObjID);
  ASSERT_EQ(gm_FindFirstObjekt(gm_ListOf(room), 1, GM_OK_PROT, ANVIL), nullptr);
  ASSERT_GE(gm_OpenTechTree("techtree\\TechTree", smithy, room), 1) << err_LastMessage();
  int forge_frame = -1, forge_icon = -1, anvil_frame = -1;
  for (int i = 0; i < gm_TechNodeCount; i++) {
    const gm_TechNode& n = gm_TechNodes[i];
    if (n.prot == FORGE) forge_frame = d2_Objects[n.objects[1]].bank_entry, forge_icon = d2_Objects[n.objects[2]].bank_entry;
    if (n.prot == ANVIL) anvil_frame = d2_Objects[n.objects[1]].bank_entry;
  }
  EXPECT_EQ(anvil_frame, 1231) << "the anvil itself can be bought again";
  EXPECT_EQ(forge_frame, 1232);
  EXPECT_EQ(forge_icon, 1190);
  gm_CloseTechTree();
  for (int o = 0; o < D2_MAX_OBJECTS; o++)
    if (d2_Objects[o].in_use && (d2_Objects[o].bank_entry == 1232 || d2_Objects[o].bank_entry == 1190)) {
      ADD_FAILURE() << "object " << o << " outlived the tree";
      break;
    }
}

// A left click on the town floor at a free building site shows the
// standard info panel at the screen's right edge with the build button; a
// click where no site is, or leaving the town, takes it away.
TEST_F(TechTreeTest, AClickOnAFreeSiteShowsTheBuildButton) {
  init_StadtSupermap();   // as the town's world build makes it
  ASSERT_EQ(d3_CurUniverse, 0);
  lc_SiteList sites;
  const int n = lc_CollectBauplaetze(nullptr, &sites);
  ASSERT_GT(n, 0) << "the demo town has building sites";
  auto* map = static_cast<const d3_Supermap*>(d3_CurUniversePtr->Supermap);
  ASSERT_NE(map, nullptr);
  // A point of the screen over a free site, and one over the floor far
  // from every site.
  int on[2] = {-1, -1}, off[2] = {-1, -1};
  for (int y = 40; y < SH - 40 && (on[0] < 0 || off[0] < 0); y += 6)
    for (int x = 0; x < SW && (on[0] < 0 || off[0] < 0); x += 6) {
      int cell[2];
      float w[3];
      if (!d3sm_PickCell(map, x, y, &cell[0], &cell[1]) || !d3sm_GetCellPosition(map, cell[0], cell[1], w)) continue;
      const bool near = lc_FindNearestBauplatz(w, &sites, n) != nullptr;
      if (near && on[0] < 0) on[0] = x, on[1] = y;
      if (!near && off[0] < 0) off[0] = x, off[1] = y;
    }
  ASSERT_GE(on[0], 0) << "no free site on the screen";
  ASSERT_GE(off[0], 0);
  auto click = [](const int at[2]) {
    d2_PointerX = at[0];
    d2_PointerY = at[1];
    d2_HoverObject = -1;
    di_Buttons[DI_LCLICK] = 1;
    lc_HandleBauplatzKlick();
    di_Buttons[DI_LCLICK] = 0;
  };
  lc_TownPhase = 1;
  sv_HoveredGebaeude = nullptr;
  sv_BauButton = -1;
  click(off);
  EXPECT_EQ(sv_BauButton, -1) << "no site there";
  click(on);
  ASSERT_GE(sv_BauButton, 0) << err_LastMessage();
  const d2_Object& b = d2_Objects[sv_BauButton];
  EXPECT_EQ(b.x, SW - 104 + 3);
  EXPECT_EQ(b.y, 262 + 140);
  EXPECT_EQ(b.width, 96);
  char caption[64];
  io_TextToBuffer(caption, 6990);
  EXPECT_STREQ(b.label, caption);
  // Without a click the panel stays; a click on the interface is the
  // interface's and leaves it too.
  lc_HandleBauplatzKlick();
  EXPECT_GE(sv_BauButton, 0);
  d2_HoverObject = sv_BauButton;
  di_Buttons[DI_LCLICK] = 1;
  lc_HandleBauplatzKlick();
  di_Buttons[DI_LCLICK] = 0;
  EXPECT_GE(sv_BauButton, 0) << "a click on the button is for the town loop";
  click(off);
  EXPECT_EQ(sv_BauButton, -1) << "a click away from the sites closes the panel";
  click(on);
  ASSERT_GE(sv_BauButton, 0);
  lc_TownPhase = 0;
  lc_HandleBauplatzKlick();
  EXPECT_EQ(sv_BauButton, -1) << "leaving the town closes the panel";
  for (int f = 1; f < D2_MAX_FORMS; f++) EXPECT_FALSE(d2_Forms[f].in_use) << "form " << f;
}

TEST(UpgradeRules, TheClickedIdsNameThePrototypesOfTheTable) {
  // Node ids are 206 + prototype; the table holds 731 prototypes, so 937
  // names none.
  const struct { int clicked, prot; } cases[] = {{205, -1}, {206, 0}, {206 + 61, 61}, {936, 730}, {937, -1}, {1210, -1}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(lc_UpgradeOfClick(c.clicked), c.prot) << c.clicked;
}

}  // namespace
