// The inventory window on the headless device with the demo bank, texts and
// tables: seven kinds of item and money in a person's inventory show as six
// slots without the money, a running item cannot be picked and shows how
// much of its time has passed, a slot follows its item out of the inventory
// and the next kind moves in, and a picked amount rides at the cursor.
#include <cstdint>
#include <cstring>
#include <vector>

#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "gm.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "ob_items.h"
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
  std::vector<uint32_t> Shot() {
    Clear(0xFF000000u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    return Grab();
  }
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

}  // namespace inventory_test
