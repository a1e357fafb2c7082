// Jumps into the smithy's workshop from the demo town, played headless:
// every way the game asks for one (the request itself, a message box's
// quick jump, a building hotkey, a loaded game's saved place) ends in the
// workshop with the request answered; a named contact is clicked there
// once, a missing one clears the request without a click. The room's scene
// is loaded while the request is made, before the town loop enters.
#include <cstdlib>
#include <cstring>
#include <string>

#include "d3_demo_fixture.h"
#include "d3_scene.h"
#include "err.h"
#include "gm.h"
#include "he_msgbox.h"
#include "hk.h"
#include "lc.h"
#include "lc_frames.h"
#include "lc_gebaeude.h"
#include "lc_room.h"
#include "lc_scene.h"
#include "lc_session.h"
#include "lc_universe.h"
#include "main.h"
#include "main_later.h"
#include "sv_hover.h"
#include "sv_view.h"

namespace {

enum { JUMP_PROT_SMITHY = 41, JUMP_ROOM_WORKSHOP = 18 };

enum class Caller { Request, MessageBox, Hotkey, SavedPlace };

struct JumpCase {
  const char* what;
  Caller caller;
  const char* contact;   // null: the caller names none
  const char* clicked;   // the scene object clicked in the workshop, null none
};

// The frame numbers and room_prot start at -1 for "not seen", and pending_in_room starts true, so
// a run that never gets as far as the workshop fails the checks instead of passing on defaults.
struct JumpSeen {
  int asked_frame = -1, room_frame = -1, room_prot = -1;
  bool in_smithy = false, pending_in_room = true, loaded_before_entry = false;
  std::string clicked;
  int clicks = 0;
  std::string error;
};

class JumpFrame : public D3DemoTreeTest, public testing::WithParamInterface<JumpCase> {
 protected:
  // These are static because Player and Ask are static functions, with Player installed as a plain
  // hook, and have no fixture object to reach. SetUp renews all but s_case, which the test body
  // sets before the loop starts.
  static inline JumpSeen s_seen;
  static inline GebaeudeInst* s_smithy;
  static inline ObjektInst* s_room;
  static inline const JumpCase* s_case;

  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(gm_LoadTables((std::string(data) + "/data/").c_str()), 0) << err_LastMessage();
    MountDemoTree("lcjump", {"objects", "textures", "scenes", "scripts"});
    if (HasFatalFailure()) return;
    UseGameView();
    init_ResetUniverses();
    init_Opt = init_Options{};
    // A fixed seed gives each case the same sequence from rand().
    srand(1);
    ASSERT_TRUE(init_LoadStadtScene("Augsburg"));
    uint16_t me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(me, GM_NO_SLOT);
    main_CurPlayer = me;
    uint16_t keeper = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
    ASSERT_NE(keeper, GM_NO_SLOT);
    GameModeFlags = MAIN_MODE_SINGLE;
    gm_Now.round = 1;
    gm_Now.hour = 10;
    s_smithy = gm_CreateGebaeude(JUMP_PROT_SMITHY, keeper);
    ASSERT_NE(s_smithy, nullptr);
    // The room is an object in the smithy's own list. The requests name it by this instance's
    // ObjID, while the scene lookup in Ask goes by the prototype number 18.
    s_room = gm_FindFirstObjekt(gm_ListOf(s_smithy), 1, GM_OK_PROT, JUMP_ROOM_WORKSHOP);
    ASSERT_NE(s_room, nullptr);
    lcframes::Install();
    // The clicks of the view run as the game runs them.
    sv_Duties.handle_objects = sv_HandleObjects;
    QuickJump = {};
    s_seen = JumpSeen{};
  }
  void TearDown() override {
    lcframes::Uninstall();
    sv_HoveredGebaeude = sv_FocusGebaeude = nullptr;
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

  // Makes the one request of the case by its caller's own route, then looks at once whether the
  // room's scene is there, before the hook returns to the town loop.
  static void Ask(const JumpCase& c) {
    // Only the direct request gets the empty string for no contact; the message box is handed the
    // null itself, so its case covers that too.
    const char* contact = c.contact ? c.contact : "";
    switch (c.caller) {
      case Caller::Request:
        sv_EnterGebaeude(s_smithy, s_room->ObjID, contact);
        break;
      case Caller::MessageBox:
        main_ConnectBoxServices();
        he_BoxSvc.enter_building(s_smithy->GebID, s_room->ObjID, c.contact);
        break;
      case Caller::Hotkey:
        // The jump takes its target from a slot and the pressed key, so both are set to F1 before
        // the call.
        hk_Slots[0] = {HK_KEY_F1, s_smithy->GebID, s_room->ObjID};
        di_Key = HK_KEY_F1;
        hk_Jump();
        break;
      case Caller::SavedPlace:
        init_EnterSavedPlace(s_smithy->GebID, s_room->ObjID);
        break;
    }
    const int u = init_RoomEntry(JUMP_ROOM_WORKSHOP);
    // An entry still marked Reserved is only set aside, so it does not count as loaded.
    s_seen.loaded_before_entry = u > 0 && u < D3_UNIVERSES && !d3_Universes[u].Reserved;
  }

  // Called for each frame, it tells the stage by the loop on top: ask once in the town, watch the
  // workshop, then end the town loop after the return.
  static int Player(int frame) {
    using namespace lcframes;
    sv_LoopFn t = top();
    if (t == town() && s_seen.asked_frame < 0 && frame >= 2) {
      // Marked before asking, so that the request is made only once.
      s_seen.asked_frame = frame;
      // The workshop's universe is set aside but empty, as after the town
      // was loaded.
      init_GetObjektUniverse(s_room);
      Ask(*s_case);
      return 1;
    }
    if (t == default_room()) {
      // Counted ahead of the arrival branch, so a click on the very first room frame is not
      // missed.
      if (sv_ClickedObject) {
        s_seen.clicked = sv_ClickedObject->Name;
        ++s_seen.clicks;
      }
      if (s_seen.room_frame < 0) {
        s_seen.room_frame = frame;
        s_seen.room_prot = lc_CurRaum ? lc_CurRaum->ObjProt : -1;
        s_seen.in_smithy = lc_CurGebaeude == s_smithy;
        return 1;
      }
      // The wait lets a repeated click show up: with arrival at frame 10, clicks are counted on
      // frames 10 to 13 and the state is read on 13.
      if (frame == s_seen.room_frame + 3) {
        s_seen.pending_in_room = QuickJump.Active != 0;
        s_seen.error = sv_Hover.error;
        lc_LeavePlace();
        sv_MasterLeave = 1;
      }
      return 1;
    }
    if (t == town() && s_seen.room_frame >= 0) {
      sv_MasterLeave = 1;
      return 1;
    }
    // A jump that never arrives ends here, and the test then fails on room_prot still being -1.
    if (t == town() && frame > 200) sv_MasterLeave = 1;
    AnswerDialog();
    return 0;
  }
};

TEST_P(JumpFrame, EndsInTheWorkshopAndClicksItsContactOnce) {
  const JumpCase& c = GetParam();
  s_case = &c;
  // The hover text is global, so one left by an earlier case could otherwise pass for this case's
  // missing contact.
  sv_Hover.error[0] = 0;
  lcframes::g_player = Player;
  lc_HandleStadt();
  EXPECT_GE(s_seen.asked_frame, 0);
  EXPECT_TRUE(s_seen.in_smithy);
  EXPECT_EQ(s_seen.room_prot, JUMP_ROOM_WORKSHOP);
  EXPECT_FALSE(s_seen.pending_in_room) << "the request is answered in the room";
  if (c.caller != Caller::SavedPlace) {
    EXPECT_TRUE(s_seen.loaded_before_entry) << "the room's scene is loaded while the request is made";
  }
  if (c.clicked) {
    EXPECT_EQ(s_seen.clicked, c.clicked);
    EXPECT_EQ(s_seen.clicks, 1) << "the contact is clicked once";
  } else {
    EXPECT_EQ(s_seen.clicks, 0) << s_seen.clicked;
  }
  if (c.contact && !c.clicked) {
    EXPECT_NE(s_seen.error.find(c.contact), std::string::npos) << "the missing contact is named: " << s_seen.error;
  }
}

// The first field becomes the test's name suffix, so it must be unique and hold only letters,
// digits and underscores.
const JumpCase kJumpCases[] = {
    {"Request_Anvil", Caller::Request, "ob_AMBOSS", "ob_AMBOSS"},
    {"Request_MissingContact", Caller::Request, "ob_GIBT_ES_NICHT", nullptr},
    {"MessageBox_Anvil", Caller::MessageBox, "ob_AMBOSS", "ob_AMBOSS"},
    {"MessageBox_NoContact", Caller::MessageBox, nullptr, nullptr},
    {"Hotkey", Caller::Hotkey, nullptr, nullptr},
    {"SavedPlace", Caller::SavedPlace, nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Callers, JumpFrame, testing::ValuesIn(kJumpCases),
                         [](const testing::TestParamInfo<JumpCase>& i) { return std::string(i.param.what); });

}  // namespace
