// The outside sites and the robbers' camp of the demo data entered as the
// town loop enters them, headless: each location binds the contacts its
// occupant's rights and its objects allow, a contact opens its dialog, the
// upgrade board is a scene of its own from which the player comes back to
// the location, and the forestry, the quarry and the trading post are
// drawn against their golden images.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "d3_demo_fixture.h"
#include "d3_scene.h"
#include "ch.h"
#include "d8x.h"
#include "err.h"
#include "gm.h"
#include "lc.h"
#include "lc_frames.h"
#include "lc_gebaeude.h"
#include "lc_objekt.h"
#include "lc_room.h"
#include "lc_scene.h"
#include "lc_universe.h"
#include "main.h"
#include "main_later.h"
#include "sv_hover.h"
#include "sv_labels.h"
#include "sv_view.h"

namespace {

enum { FORESTRY = 30, QUARRY = 31, MINE = 32, CAMP = 39, TRADING_POST = 71, UPGRADE_BOARD = 265, OUTSIDE = 253, ACCESS_ENTER = 0x1 };

std::string GoldenPath(const char* name) { return std::string(LC_GOLDEN_DIR) + "/" + name; }

sv_LoopFn handler_of(int prot) {
  switch (prot) {
    case FORESTRY: return reinterpret_cast<sv_LoopFn>(lc_HandleForst);
    case QUARRY: return reinterpret_cast<sv_LoopFn>(lc_HandleSteinbruch);
    case MINE: return reinterpret_cast<sv_LoopFn>(lc_HandleBergwerk);
    case CAMP: return reinterpret_cast<sv_LoopFn>(lc_HandleRaeuberlager);
    case TRADING_POST: return reinterpret_cast<sv_LoopFn>(lc_HandleKontor);
    default: return nullptr;
  }
}

// What the player saw, frame by frame.
struct Seen {
  std::set<std::string> registered;   // the status texts of the location's first pass
  int location_frames = 0;
  bool in_location = false;
  int board_frames = 0, board_room_type = -1;
  bool board_is_room = false;   // its own scene shown
  int room_type_after_board = -1;
  bool room_after_board_cleared = false;
  std::string after_click;             // the last message after a contact was clicked
  std::vector<uint32_t> shot;
};

class LocationFrame : public D3DemoTreeTest {
 protected:
  static inline Seen s_seen;
  static inline GebaeudeInst* s_site;
  static inline const char* s_click;   // the contact clicked on the second pass, null none
  static inline bool s_board;          // visit the upgrade board
  static inline bool s_shoot;
  static inline LocationFrame* s_self;
  uint16_t me = GM_NO_SLOT, keeper = GM_NO_SLOT;

  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(gm_LoadTables((std::string(data) + "/data/").c_str()), 0) << err_LastMessage();
    MountDemoTree("lcobj", {"objects", "textures", "scenes", "scripts"});
    if (HasFatalFailure()) return;
    UseGameView();
    init_ResetUniverses();
    init_Opt = init_Options{};
    srand(1);
    ASSERT_TRUE(init_LoadStadtScene("Augsburg"));
    me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(me, GM_NO_SLOT);
    main_CurPlayer = me;
    keeper = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
    ASSERT_NE(keeper, GM_NO_SLOT);
    GameModeFlags = MAIN_MODE_SINGLE;
    gm_Now.round = 1;
    gm_Now.hour = 10;
    lcframes::Install();
    QuickJump = {};
    s_seen = Seen{};
    s_click = nullptr;
    s_board = false;
    s_shoot = false;
    s_self = this;
  }
  void TearDown() override {
    lcframes::Uninstall();
    lc_LeavePlace();
    QuickJump = {};
    main_CurPlayer = -1;
    GameModeFlags = 0;
    init_FreeUniverses();
    UnmountDemoTree();
    gm_FreeTables();
    gm_ResetPlayers();
    D3RenderTest::TearDown();
  }

  GebaeudeInst* Site(int prot, bool mine) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, mine ? me : keeper);
    EXPECT_NE(g, nullptr);
    if (g) g->Occupant = mine ? me : keeper;
    return g;
  }

  static std::vector<uint32_t> Render() {
    for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = d3_Ambient[c] / 2;
    d3_RenderFrame(0);
    for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = 0;
    return s_self->Grab();
  }

  static int Player(int) {
    using namespace lcframes;
    Seen& s = s_seen;
    const sv_LoopFn t = top();
    GebaeudeInst* B = s_site;
    // The input of a frame comes before its loop takes the stack: the
    // board's scene is shown from its first frame, its loop on top from
    // the second.
    if (lc_CurRaum && lc_CurRaum->ObjProt == UPGRADE_BOARD) {
      if (++s.board_frames == 1) {
        s.board_room_type = B->Hauptraum;
        s.board_is_room = d3_CurUniverse == init_RoomEntry(UPGRADE_BOARD) && d3_CurUniverse > 0;
      }
      if (t == reinterpret_cast<sv_LoopFn>(lc_HandleUpgradeContact)) sv_MasterLeave = 1;
      return 1;
    }
    if (t == handler_of(B->Prot)) {
      s.in_location = lc_CurObjektGebaeude == B;
      ++s.location_frames;
      if (s.location_frames == 2) {
        for (const StatusTextSlot& slot : sv_StatusTexts)
          if (slot.object) s.registered.insert(slot.name);
        if (s_shoot) s.shot = Render();
        if (s_click) {
          for (const StatusTextSlot& slot : sv_StatusTexts)
            if (slot.object && strcmp(slot.name, s_click) == 0) sv_ClickedObject = slot.object;
          err_Message("");
        }
        if (s_board) {
          sv_Hover.clicked_objekt = gm_FindFirstObjekt(gm_ListOf(B), 2, GM_OK_PROT, int(UPGRADE_BOARD), GM_OK_DEEP);
          sv_Hover.clicked_person = nullptr;
        }
        return 1;
      }
      if (s.location_frames == 3) {
        s.after_click = err_LastMessage();
        s.room_type_after_board = B->Hauptraum;
        s.room_after_board_cleared = lc_CurRaum == nullptr;
      }
      if (s.location_frames >= 3) {
        lc_LeavePlace();
        sv_MasterLeave = 1;
      }
      return 1;
    }
    AnswerDialog();
    return 0;
  }

  void Enter(GebaeudeInst* g) {
    s_site = g;
    lcframes::g_player = Player;
    lc_HandleObjektLocation(g);
  }
};

// The contacts each demo location binds for its occupant, by its table:
// the quarry holds only the target and the mine only the straw man, the
// forestry trains at both; the camp binds its transport to the dummy
// without a prefix.
TEST_F(LocationFrame, EachSiteBindsTheContactsOfItsRightsAndObjects) {
  struct Case {
    int prot;
    std::vector<const char*> bound, unbound;
  };
  const Case cases[] = {
      {FORESTRY,
       {"contact_LAGER", "contact_PRODUKTION_HOLZ", "contact_GELAGE", "contact_TRANSPORT", "ob_ZIELSCHEIBE",
        "ob_STROHPUPPE"},
       {}},
      {QUARRY,
       {"contact_LAGER", "contact_ABBAU", "contact_SUCHEN_STEIN", "contact_PRODUKTION", "contact_TRANSPORT",
        "contact_GELAGE", "ob_ZIELSCHEIBE"},
       {"ob_STROHPUPPE"}},
      {MINE, {"contact_PRODUKTION_METALL", "contact_TRANSPORT", "contact_LAGER", "contact_GELAGE", "ob_STROHPUPPE"},
       {"ob_ZIELSCHEIBE"}},
      // A camp master whose profession the camp does not allow manages it
      // but sends nobody out.
      {CAMP, {"contact_LAGER", "contact_GELAGE", "TRANSPORT"},
       {"contact_TRANSPORT", "contact_ANGRIFF", "contact_AUF_LAUER_LEGEN", "ob_STROHPUPPE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prot);
    s_seen = Seen{};
    lcframes::g_frame = 0;
    GebaeudeInst* g = Site(c.prot, true);
    ASSERT_NE(g, nullptr);
    Enter(g);
    EXPECT_TRUE(s_seen.in_location) << err_LastMessage();
    EXPECT_GE(s_seen.location_frames, 3);
    for (const char* d : c.bound) EXPECT_EQ(s_seen.registered.count(d), 1u) << d;
    for (const char* d : c.unbound) EXPECT_EQ(s_seen.registered.count(d), 0u) << d;
    EXPECT_EQ(lc_CurObjektGebaeude, nullptr) << "left";
    EXPECT_EQ(ch_ShownBuilding, -1);
    EXPECT_EQ(d3_CurUniverse, 0) << "back in the town's universe";
  }
}

// A camp master of the camp's own profession also sends his men out: the
// deeds' contacts and the straw man and target the camp holds.
TEST_F(LocationFrame, ARobberMasterSeesTheDeedsOfTheCamp) {
  gm_Players[me].Beruf = 45;
  GebaeudeInst* g = Site(CAMP, true);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(gm_GetGebaeudeAccessFlags(me, g, nullptr, nullptr) & LC_ACCESS_WORK) << "a robber may work here";
  Enter(g);
  EXPECT_TRUE(s_seen.in_location) << err_LastMessage();
  for (const char* d : {"contact_AUSRUESTEN", "contact_AUF_LAUER_LEGEN", "contact_ANGRIFF", "ob_STROHPUPPE",
                        "ob_ZIELSCHEIBE", "contact_SCHUTZGELD_ERPRESSEN", "contact_GEBAEUDE_AUSSPIONIEREN",
                        "contact_RAUBUEBERFALL", "contact_REGENERATION", "contact_LAGER", "contact_GELAGE", "TRANSPORT"})
    EXPECT_EQ(s_seen.registered.count(d), 1u) << d;
}

// A visitor of a site others work sees its purchase contact only.
TEST_F(LocationFrame, AVisitorSeesNoWorkContacts) {
  GebaeudeInst* g = Site(QUARRY, false);
  ASSERT_NE(g, nullptr);
  Enter(g);
  EXPECT_TRUE(s_seen.in_location) << err_LastMessage();
  EXPECT_EQ(s_seen.registered.count("contact_ABBAU"), 0u);
  EXPECT_EQ(s_seen.registered.count("contact_LAGER"), 0u);
  EXPECT_EQ(s_seen.registered.count("contact_EINKAUF_STEIN"), 1u) << "visitors buy stone";
}

// The trading post of a neighbour town is a location the town keeps: a
// trader (or a counting house's occupant) may go in, anybody else may not;
// inside, its two trade contacts are bound for every visitor, and the
// purchase from afar opens the trade panel (the headless tree has no
// forms: the panel says it cannot open its form).
TEST_F(LocationFrame, ATraderVisitsTheTradingPostAndTradesThere) {
  GebaeudeInst* g = Site(TRADING_POST, false);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(gm_IsSpecialGebaeudeType(gm_GebTyp(g))) << "an outside site";
  ObjektInst* view = lc_OutsideView(g);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->ObjProt, OUTSIDE);
  EXPECT_EQ(gm_GetGebaeudeAccessFlags(me, g, nullptr, nullptr) & ACCESS_ENTER, 0) << "not a trader";
  EXPECT_EQ(lc_CheckZutritt(g), 0);
  ASSERT_EQ(gm_GetProfessionGroup(30), 8);
  gm_Players[me].Beruf = 30;
  EXPECT_NE(gm_GetGebaeudeAccessFlags(me, g, nullptr, nullptr) & ACCESS_ENTER, 0) << "a trader";
  EXPECT_EQ(gm_GetGebaeudeAccessFlags(me, g, nullptr, nullptr) & LC_ACCESS_WORK, 0) << "he runs nothing here";
  s_click = "FERNEINKAUF";
  Enter(g);
  EXPECT_TRUE(s_seen.in_location) << err_LastMessage();
  for (const char* d : {"FERNEINKAUF", "VERKAUF"}) EXPECT_EQ(s_seen.registered.count(d), 1u) << d;
  EXPECT_NE(s_seen.after_click.find("ob_Handel(): cannot open the form"), std::string::npos) << s_seen.after_click;
  EXPECT_EQ(lc_CurObjektGebaeude, nullptr) << "left";
  EXPECT_EQ(d3_CurUniverse, 0) << "back in the town's universe";
}

// A contact's click opens its dialog (the headless tree has no forms, so
// the dialog says it cannot open its form: it was asked for).
TEST_F(LocationFrame, AContactOpensItsDialog) {
  struct Case {
    int prot;
    const char* contact;
    const char* says;
  };
  const Case cases[] = {
      {QUARRY, "contact_ABBAU", "cannot open the form"},
      {QUARRY, "contact_SUCHEN_STEIN", "cannot open the form"},
      {FORESTRY, "contact_PRODUKTION_HOLZ", "cannot open the form"},
      {QUARRY, "contact_GELAGE", "ob_Gelage(): cannot open the form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contact);
    s_seen = Seen{};
    lcframes::g_frame = 0;
    s_click = c.contact;
    GebaeudeInst* g = Site(c.prot, true);
    ASSERT_NE(g, nullptr);
    Enter(g);
    EXPECT_NE(s_seen.after_click.find(c.says), std::string::npos) << s_seen.after_click;
  }
}

// The upgrade board is a scene of its own: while it is shown it is the
// room and the building's room type; back in the location the room type is
// the outside view's again.
TEST_F(LocationFrame, TheUpgradeBoardIsAContactSceneAndTheLocationComesBack) {
  GebaeudeInst* g = Site(MINE, true);
  ASSERT_NE(g, nullptr);
  s_board = true;
  Enter(g);
  EXPECT_EQ(s_seen.board_frames, 2) << err_LastMessage();
  EXPECT_TRUE(s_seen.board_is_room) << "the board's own scene is shown";
  EXPECT_EQ(s_seen.board_room_type, UPGRADE_BOARD);
  EXPECT_EQ(s_seen.room_type_after_board, OUTSIDE);
  EXPECT_TRUE(s_seen.room_after_board_cleared);
}

// The forestry, the quarry and the trading post as their occupant sees
// them.
TEST_F(LocationFrame, TheForestryTheQuarryAndTheTradingPostMatchTheirGoldens) {
  for (int prot : {FORESTRY, QUARRY, TRADING_POST}) {
    const char* name = prot == FORESTRY ? "lc_forst.png" : prot == QUARRY ? "lc_steinbruch.png" : "lc_kontor.png";
    SCOPED_TRACE(name);
    s_seen = Seen{};
    lcframes::g_frame = 0;
    s_shoot = true;
    srand(1);
    GebaeudeInst* g = Site(prot, true);
    ASSERT_NE(g, nullptr);
    Enter(g);
    ASSERT_EQ(s_seen.shot.size(), size_t(W * H));
    d8_Surface* bb = nullptr;
    d8_GetBackBuffer(dev, 0, &bb);
    if (getenv("LC_UPDATE_GOLDEN")) {
      // The back buffer still holds the shot: nothing was drawn since.
      ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath(name).c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
    }
    d8x_Image golden;
    ASSERT_EQ(d8x_ReadImageFile(GoldenPath(name).c_str(), &golden), 1) << "missing golden; run with LC_UPDATE_GOLDEN=1";
    ASSERT_EQ(golden.width, uint32_t(W));
    int bad = 0;
    for (int i = 0; i < W * H; i++)
      if (d3test_MaxDiff(golden.pixels[i], s_seen.shot[i]) > 8) bad++;
    d8x_FreeImage(&golden);
    EXPECT_LE(bad, W * H / 200);
  }
}

}  // namespace
