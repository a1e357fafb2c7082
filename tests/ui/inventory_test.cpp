// The inventory window on the headless device with the demo bank, texts and
// tables: seven kinds of item and money in a person's inventory show as six
// slots without the money, a running item cannot be picked and shows how
// much of its time has passed, a slot follows its item out of the inventory
// and the next kind moves in, and a picked amount rides at the cursor.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cm.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "he.h"
#include "lc_frames.h"
#include "ob.h"
#include "gm.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "ob_items.h"
#include "sv_master.h"
#include "txt.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace inventory_test {

class InventoryWindow : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_ConnectFormatter();
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(me, GM_NO_SLOT) << err_LastMessage();
    main_CurPlayer = me;
    d2_CursorHidden = 1;
  }
  void BeforeDeviceRelease() override {
    ob_CloseInventoryWindow();
    main_CurPlayer = -1;
    gm_ClearObjekte();
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
  }

 public:
  std::vector<uint32_t> Shot() {
    Clear(0xFF000000u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    return Grab();
  }

 protected:
  uint16_t me = GM_NO_SLOT;
};

int MoneyProt() {
  for (int p = 1; p < GM_OBJ_PROTS; p++)
    if (gm_ObjKind(p) == 9) return p;
  return -1;
}

TEST_F(InventoryWindow, SixKindsShownWithoutMoneyTheRunningOneLockedAndSlotsFollowTheInventory) {
  PlayerRecord* p = &gm_Players[me];
  const int money = MoneyProt();
  ASSERT_GT(money, 0) << "the demo tables have a money prototype";
  // Money first, so that it would take the first slot if it were shown.
  ASSERT_NE(gm_AddObjekt(p->PlayerID, money, 500), nullptr);
  const int items[7] = {341, 343, 345, 346, 347, 375, 362};
  for (int i = 0; i < 7; i++) ASSERT_NE(gm_AddObjekt(p->PlayerID, items[i], i + 1), nullptr) << items[i];
  // 375 runs for 180 minutes; 45 are left, so three quarters have passed.
  ObjektInst* running = nullptr;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(p)); o; o = gm_NextObjekt(o))
    if (o->ObjProt == 375) running = o;
  ASSERT_NE(running, nullptr);
  gm_SetI32(running->Werte, 0, 45);
  gm_SetI32(running->Werte, 33 - 28, 1);

  const int w = ob_OpenInventoryWindow(-1, 300, 200, me, 6950);
  ASSERT_GE(w, 0) << err_LastMessage();
  EXPECT_EQ(ob_OpenInventoryWindow(-1, 0, 0, me, 6950), w) << "one window at a time";
  EXPECT_FALSE(ob_UpdateInventoryWindow()) << "nothing picked yet";
  for (int j = 0; j < 6; j++) {
    const int o = ob_InventorySlotObject(j);
    ASSERT_GE(o, 0) << "slot " << j;
    EXPECT_EQ(ob_InventorySlotProt(j), items[j]) << "slot " << j;
    EXPECT_EQ(d2_Objects[o].x - d2_Windows[w].x, 21 + 56 * (j % 3)) << j;
    EXPECT_EQ(d2_Objects[o].y - d2_Windows[w].y, 74 + 54 * (j / 3)) << j;
    EXPECT_EQ(d2_Objects[o].bank_entry, 206 + items[j]);
    EXPECT_EQ(d2_Objects[o].disabled != 0, items[j] == 375) << items[j];
  }
  const int run = ob_InventorySlotObject(5);
  EXPECT_NEAR(d2_Objects[run].progress, 0.75f, 1e-4);
  EXPECT_NE(strstr(d2_Objects[ob_InventorySlotObject(2)].label, "3"), nullptr) << d2_Objects[ob_InventorySlotObject(2)].label;
  ui_ExpectGolden(Shot(), SW, SH, "inventory_window.png", 200);

  // Two of the four units of 346 picked: they ride at the cursor.
  d2_SetValue(ob_InventorySlotObject(3), 0, 4, 2);
  EXPECT_TRUE(ob_UpdateInventoryWindow());
  ASSERT_EQ(d2_CountCursorItems(), 1);
  ob_ResetInventoryAmounts();
  EXPECT_FALSE(ob_UpdateInventoryWindow());
  EXPECT_EQ(d2_CountCursorItems(), 0);

  // 343 leaves the inventory: its slot empties and the seventh kind, 362,
  // moves into it in the same refresh.
  gm_RemoveObjekt(gm_ListOf(p), 343);
  ob_UpdateInventoryWindow();
  EXPECT_EQ(ob_InventorySlotProt(1), 362);
  int shown = 0;
  for (int j = 0; j < 6; j++) shown += ob_InventorySlotObject(j) >= 0;
  EXPECT_EQ(shown, 6);

  // The effect ran out: the slot can be picked again and its fill is gone.
  gm_SetI32(running->Werte, 33 - 28, 0);
  ob_UpdateInventoryWindow();
  EXPECT_EQ(d2_Objects[run].disabled, 0);
  EXPECT_EQ(d2_Objects[run].progress, 0.0f);

  ob_CloseInventoryWindow();
  EXPECT_EQ(ob_InventoryWindow(), -1);
  EXPECT_EQ(ob_InventorySlotObject(0), -1);
}

// The HUD's inventory panel: the window in its frame at the lower right;
// with the god switch the N key gives the six items to the owner by
// command, J takes one unit of the first slot's item, and a right click
// with nothing picked leaves.
class InventoryPanel : public InventoryWindow {
 protected:
  static inline InventoryPanel* s_self;
  static inline std::vector<uint32_t> s_shot;
  static inline int s_frames, s_window = -2, s_form_window = -2, s_x, s_y;
  void SetUp() override {
    InventoryWindow::SetUp();
    if (HasFatalFailure()) return;
    GameModeFlags = MAIN_MODE_SINGLE;
    cm_Reset();
    memset(cm_OutRecords, 0, sizeof cm_OutRecords);
    s_self = this;
    s_frames = 0;
    s_window = s_form_window = -2;
    s_shot.clear();
    lcframes::Install();
    sv_ConnectInterfaceFrame();
  }
  void BeforeDeviceRelease() override {
    lcframes::Uninstall();
    GameModeFlags = 0;
    main_GodMode = 0;
    InventoryWindow::BeforeDeviceRelease();
  }
};

TEST_F(InventoryPanel, OpensAtTheLowerRightGivesTheSixItemsOnNAndLeavesOnARightClick) {
  PlayerRecord* p = &gm_Players[me];
  ASSERT_NE(gm_AddObjekt(p->PlayerID, 357, 2), nullptr);
  ASSERT_NE(gm_AddObjekt(p->PlayerID, 358, 1), nullptr);
  main_GodMode = 1;
  lcframes::g_player = [](int) -> int {
    switch (s_frames++) {
      case 0:
        s_window = ob_InventoryWindow();
        s_form_window = s_window >= 0 && d2_Windows[s_window].object >= 0 ? d2_Objects[d2_Windows[s_window].object].parent : -3;
        s_x = s_window >= 0 ? d2_Windows[s_window].x : -1;
        s_y = s_window >= 0 ? d2_Windows[s_window].y : -1;
        s_shot = s_self->Shot();
        break;
      case 1: di_Key = 49; break;   // N
      case 2: di_Key = 36; break;   // J
      default: di_Buttons[DI_RCLICK] = 1; break;
    }
    return 1;
  };
  ob_Inventar(me);
  ASSERT_GT(s_frames, 0) << err_LastMessage();
  EXPECT_LE(s_frames, 5) << "a right click leaves the panel";
  ASSERT_GE(s_window, 0);
  ASSERT_GE(s_form_window, 0) << "the window opens inside the panel's frame";
  EXPECT_EQ(s_x, SW - 344 + 24);
  EXPECT_EQ(s_y, SH - 264 + 24);
  EXPECT_EQ(ob_InventoryWindow(), -1) << "closed on leaving";
  // Six gifts from nobody and one unit of 357 given up to nobody.
  int moves = 0;
  for (const cm_Command& c : cm_OutRecords) moves += c.Id == 17;
  EXPECT_EQ(moves, 7) << "six gifts and one unit taken";
  ui_ExpectGolden(s_shot, SW, SH, "inventory_panel.png", 200);
}


// A usable item's slot leads into the use-object dialog: its name and
// description with the use and throw-away links; using it posts the effect
// bit, the action points and the consumed unit, and the result shows in the
// notice panel of the same form.
TEST_F(InventoryPanel, AUsableSlotOpensTheUseDialogAndTheResultFollows) {
  PlayerRecord* p = &gm_Players[me];
  ASSERT_NE(gm_AddObjekt(p->PlayerID, MoneyProt(), 500), nullptr);
  ASSERT_NE(gm_AddObjekt(p->PlayerID, 371, 2), nullptr);
  static std::vector<uint32_t> s_dialog, s_notice;
  static int s_step;
  s_dialog.clear();
  s_notice.clear();
  s_step = 0;
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    d2_HoverObject = -1;
    if (s_step >= 6) {
      di_Buttons[DI_RCLICK] = 1;
      return 1;
    }
    switch (s_step++) {
      case 0: {  // the inventory: a click on the item's slot
        const int o = ob_InventorySlotObject(0);
        if (o < 0) {
          s_step = 0;
          break;
        }
        d2_HoverObject = o;
        d2_Clicked = d2_ObjectId(d2_Objects[o]);
        break;
      }
      // A new loop's first frame comes before the loop is on the stack;
      // its controls answer from the second frame on.
      case 1: break;
      case 2:  // the use dialog: looked at, then used
        s_dialog = s_self->Shot();
        for (int o = 0; o < D2_MAX_OBJECTS; o++) {
          const d2_Object& b = d2_Objects[o];
          if (!b.in_use || b.hidden || b.kind != D2_KIND_BUTTON || (b.options & D2_OPT_CANCEL)) continue;
          d2_HoverObject = o;
          d2_Clicked = d2_ObjectId(b);
        }
        break;
      case 3: break;
      case 4:  // the notice panel with the result
        s_notice = s_self->Shot();
        di_Buttons[DI_RCLICK] = 1;
        break;
      default: di_Buttons[DI_RCLICK] = 1; break;
    }
    return 1;
  };
  const int32_t points = p->APLeft;
  ob_Inventar(me);
  ASSERT_GE(s_step, 5) << err_LastMessage();
  // What was posted: the effect bit (25), two action points and one unit
  // given up to nobody (17).
  int bits = 0, sold = 0, other = 0;
  for (const cm_Command& c : cm_OutRecords) {
    if (c.Id == 25) ++bits;
    else if (c.Id == 17) ++sold;
    else if (c.Id != 0) ++other;
  }
  EXPECT_EQ(bits, 1);
  EXPECT_EQ(sold, 1);
  EXPECT_GE(other, 1) << "the action points";
  EXPECT_EQ(p->APLeft, points) << "nothing changes before the commands run";
  ASSERT_FALSE(s_dialog.empty());
  ui_ExpectGolden(s_dialog, SW, SH, "use_dialog.png", 200);
  ASSERT_FALSE(s_notice.empty());
  ui_ExpectGolden(s_notice, SW, SH, "use_notice.png", 200);
}
}  // namespace inventory_test
