// The equipment panel's rules and rows on the headless device with the
// demo bank, forms and tables: which storage it hands out from, why a
// weapon or an item is refused, and how the fighters' rows follow the room
// and their inventories.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "frame_test_util.h"
#include "gm.h"
#include "io.h"
#include "main.h"
#include "lc_dialogs.h"
#include "main_later.h"
#include "nt.h"
#include "ob_equipment.h"
#include "ob_site.h"
#include "sv_hover.h"
#include "sv_view.h"
#include "txt.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace equipment_test {

enum { kHideout = 11, kThiefClass = 1, kDagger = 340, kSword = 342, kBomb = 372, kPoisonDagger = 366 };

class EquipmentPanel : public UiFixture {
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
    hideout = gm_CreateGebaeude(kHideout, GM_NO_SLOT);
    ASSERT_NE(hideout, nullptr) << err_LastMessage();
    thief = person(kThiefClass, hideout);
    clerk = person(0, nullptr);
    ASSERT_TRUE(thief && clerk);
    for (PlayerRecord*& p : sv_CommandList) p = nullptr;
    ob_ResetEquipmentRows();
    d2_CursorHidden = 1;
  }
  void BeforeDeviceRelease() override {
    for (PlayerRecord*& p : sv_CommandList) p = nullptr;
    if (form > 0) d2_CloseForm(form);
    ob_ResetEquipmentRows();
    d2_ClearCursorItems();
    gm_ClearObjekte();
    gm_ClearGebaeude();
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
  }
  PlayerRecord* person(int klasse, GebaeudeInst* work) {
    const uint16_t s = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    if (s == GM_NO_SLOT) return nullptr;
    PlayerRecord* p = &gm_Players[s];
    p->ArbeiterKlasse = static_cast<uint8_t>(klasse);
    p->Arbeitsplatz = gm_GebHandle(work);
    return p;
  }
  std::vector<uint32_t> Shot() {
    Clear(0xFF000000u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    return Grab();
  }
  GebaeudeInst* hideout = nullptr;
  PlayerRecord *thief = nullptr, *clerk = nullptr;
  int form = -1;
};

TEST_F(EquipmentPanel, TheStockIsPreferredToTheGeneralStore) {
  EXPECT_EQ(ob_EquipmentStorage(hideout), nullptr) << "a building without storage opens no panel";
  ASSERT_NE(gm_AddObjekt(hideout->GebID, OBJ_GENERAL_STORE, 1), nullptr);
  ObjektInst* s = ob_EquipmentStorage(hideout);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(int(s->ObjProt), int(OBJ_GENERAL_STORE));
  ASSERT_NE(gm_AddObjekt(hideout->GebID, OBJ_STOCK, 1), nullptr);
  s = ob_EquipmentStorage(hideout);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(int(s->ObjProt), int(OBJ_STOCK));
  EXPECT_EQ(ob_EquipmentStorage(nullptr), nullptr);
}

TEST_F(EquipmentPanel, WeaponsAndItemsAreRefusedForTheirReasons) {
  EXPECT_TRUE(ob_IsFighter(thief)) << "worker class 1 is of kind 11";
  EXPECT_FALSE(ob_IsFighter(clerk));
  EXPECT_FALSE(ob_IsFighter(nullptr));
  struct Case {
    int prot;
    bool weapon;
    int text;
  } unarmed[] = {
      {kDagger, true, 0},         // a thief takes a dagger
      {kBomb, false, 0},          // and a bomb, which the hideout's people may use
      {kPoisonDagger, false, 5624},  // poison belongs to the robbers' camp
      {341, true, 5621},          // the combat knows no such thing
      {341, false, 5621},
  };
  for (const Case& c : unarmed) EXPECT_EQ(ob_EquipRefusal(thief, c.prot, c.weapon), c.text) << c.prot;
  // Armed, he takes no second weapon, but items still.
  ASSERT_NE(gm_AddObjekt(thief->PlayerID, kDagger, 1), nullptr);
  EXPECT_EQ(ob_EquipRefusal(thief, kSword, true), 5623);
  EXPECT_EQ(ob_EquipRefusal(thief, kBomb, false), 0);
  // A bomb alone is no weapon: the bomber may still be handed a sword.
  PlayerRecord* bomber = person(kThiefClass, hideout);
  ASSERT_NE(bomber, nullptr);
  ASSERT_NE(gm_AddObjekt(bomber->PlayerID, kBomb, 2), nullptr);
  EXPECT_EQ(ob_EquipRefusal(bomber, kSword, true), 0);
  // Without a workplace nothing may be used.
  EXPECT_EQ(ob_EquipRefusal(clerk, kDagger, true), 5624);
  EXPECT_EQ(ob_EquipRefusal(nullptr, kDagger, true), 5621);
}

TEST_F(EquipmentPanel, RowsFollowTheRoomAndTheInventory) {
  form = d2_LoadForm(0, 0, "locations\\diebesorvek\\diebesorvek_equipment");
  ASSERT_GT(form, 0) << err_LastMessage();
  d2_CenterForm(form);
  d2_SetForm(form, 3);
  io_Text(5619);
  const int w2 = d2_GetFormWindow(form, 2);
  ASSERT_GE(w2, 0);
  int money = -1;
  for (int p = 1; p < GM_OBJ_PROTS && money < 0; p++)
    if (gm_ObjKind(p) == KIND_MONEY) money = p;
  ASSERT_GT(money, 0);
  ASSERT_NE(gm_AddObjekt(thief->PlayerID, money, 50), nullptr);
  ASSERT_NE(gm_AddObjekt(thief->PlayerID, kDagger, 1), nullptr);
  ASSERT_NE(gm_AddObjekt(thief->PlayerID, kBomb, 3), nullptr);
  sv_CommandList[0] = clerk;
  sv_CommandList[1] = thief;
  EXPECT_FALSE(ob_RefreshEquipmentRows(form, w2)) << "nothing picked yet";
  const ob_EquipmentRow& r = ob_EquipmentRows[0];
  ASSERT_EQ(r.person, thief) << "only the fighter takes a row, the first";
  EXPECT_EQ(ob_EquipmentRows[1].person, nullptr);
  EXPECT_GE(r.frame, 0);
  EXPECT_GE(r.window, 0);
  // Money is not shown; the dagger and the bombs take the first slots.
  EXPECT_EQ(r.slots[0].prot, kDagger);
  EXPECT_EQ(r.slots[1].prot, kBomb);
  EXPECT_EQ(r.slots[2].prot, 0);
  ASSERT_GE(r.slots[1].picker, 0);
  EXPECT_EQ(d2_Objects[r.slots[1].picker].bank_entry, 206 + kBomb);
  EXPECT_EQ(d2_Objects[r.slots[1].picker].x - d2_Windows[w2].x, 80 + 54);
  EXPECT_EQ(d2_Objects[r.slots[1].picker].y - d2_Windows[w2].y, 40);
  ui_ExpectGolden(Shot(), SW, SH, "equipment_row.png", 200);
  // Two bombs picked ride at the cursor; more than he carries clamp.
  d2_SetValue(r.slots[1].picker, 0, 3, 2);
  d2_ClearCursorItems();
  EXPECT_TRUE(ob_RefreshEquipmentRows(form, w2));
  EXPECT_EQ(d2_CountCursorItems(), 1);
  EXPECT_EQ(d2_GetValue(r.slots[1].picker), 2);
  // The dagger gone from his inventory, its slot goes.
  ASSERT_TRUE(gm_SubObjekt(thief->PlayerID, kDagger, 1));
  d2_ClearCursorItems();
  ob_RefreshEquipmentRows(form, w2);
  EXPECT_EQ(r.slots[0].prot, 0);
  EXPECT_EQ(r.slots[0].picker, -1);
  EXPECT_EQ(r.slots[1].prot, kBomb);
  // He leaves the room: his row is emptied.
  sv_CommandList[1] = nullptr;
  d2_ClearCursorItems();
  EXPECT_FALSE(ob_RefreshEquipmentRows(form, w2));
  EXPECT_EQ(r.person, nullptr);
  EXPECT_EQ(r.slots[1].picker, -1);
  EXPECT_EQ(r.frame, -1);
}

// The panel on the frame step with its input from the window's event queue:
// a click on the storage's dagger picks one, a click on the thief's row
// hands it to him; a click on the dagger in his row and one on the rows'
// area take it back. The goods move by command 17 over the loop-back.
class EquipmentClicks : public EquipmentPanel {
 protected:
  void SetUp() override {
    EquipmentPanel::SetUp();
    if (HasFatalFailure()) return;
    storage = gm_AddObjekt(hideout->GebID, OBJ_STOCK, 1);
    ASSERT_NE(storage, nullptr);
    ASSERT_NE(gm_AddObjekt(storage->ObjID, kDagger, 2), nullptr);
    // A worker of the hideout: the player's own characters carry no weapons.
    thief->Kind = 1;
    sv_CommandList[0] = thief;
    // The player works in his hideout: he may take from its storage.
    saved_access = sv_CurAccessFlags;
    sv_CurAccessFlags = 0x200;
    ASSERT_TRUE(StartClickFrame(SW, SH, 400));
    // The commands loop back; each is noted before it runs.
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    memcpy(saved_exec, cm_ExecTable, sizeof saved_exec);
    s_run_sale = cm_ExecTable[17];
    s_sales.clear();
    cm_ExecTable[17] = [](cm_Command* c, cm_RequestState* r) {
      s_sales.push_back({cm_GetI32(c, 16), cm_GetI32(c, 20), cm_GetU16(c, 24), cm_GetI32(c, 31), cm_GetI32(c, 35)});
      return s_run_sale(c, r);
    };
  }
  void BeforeDeviceRelease() override {
    g_script = nullptr;
    sv_Duties = sv_DefaultDuties;
    memcpy(cm_ExecTable, saved_exec, sizeof saved_exec);
    cm_Reset();
    di_Shutdown();
    sv_CurAccessFlags = saved_access;
    EquipmentPanel::BeforeDeviceRelease();
  }
  struct Sale {
    int32_t dest, src;
    int prot;
    int32_t amount, price;
  };
  static inline std::vector<Sale> s_sales;
  static inline cm_ExecFn s_run_sale;
  // Moves onto the object in frame at, presses two frames later and lets
  // go two frames after that.
  static void ClickOn(int f, int at, int object, int button = SDL_BUTTON_LEFT) {
    if (f == at && d2_ValidObject(object)) {
      const d2_Object& o = d2_Objects[object];
      Motion(o.x + o.width / 2 - di_CursorX, o.y + o.height / 2 - di_CursorY);
    }
    if (f == at + 2) Button(button, true);
    if (f == at + 4) Button(button, false);
  }
  static int DaggerCell() {
    for (const lc_SlotCell& c : lc_ListViews.cells)
      if (c.prot == kDagger) return c.button;
    return -1;
  }
  static int Carried(PlayerRecord* p) {
    int n = 0;
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(p)); o; o = gm_NextObjekt(o))
      if (o->ObjProt == kDagger) n += o->Menge;
    return n;
  }
  ObjektInst* storage = nullptr;
  uint32_t saved_access = 0;
  cm_ExecFn saved_exec[CM_EXEC_TABLE];
};

TEST_F(EquipmentClicks, AClickedDaggerGoesToTheClickedThiefAndBack) {
  static int picked, in_hand, cell_after, row_pick, frame_x, frame_y;
  static size_t sales_at_pick;
  static PlayerRecord* s_thief;
  s_thief = thief;
  picked = in_hand = cell_after = row_pick = -1;
  frame_x = frame_y = -1;
  sales_at_pick = 99;
  g_script = [](int f) {
    const ob_EquipmentRow& r = ob_EquipmentRows[0];
    ClickOn(f, 4, DaggerCell());
    if (f == 10) {
      for (const lc_SlotCell& c : lc_ListViews.cells)
        if (c.prot == kDagger) picked = c.entered;
      sales_at_pick = s_sales.size();
      if (r.frame >= 0) {
        frame_x = d2_Objects[r.frame].x;
        frame_y = d2_Objects[r.frame].y;
      }
    }
    ClickOn(f, 10, r.frame);
    if (f == 20) {
      in_hand = Carried(s_thief);
      for (const lc_SlotCell& c : lc_ListViews.cells)
        if (c.prot == kDagger) cell_after = c.entered;
    }
    // The dagger now shown in his row: pick it there, then click the
    // rows' area below the row.
    ClickOn(f, 20, r.slots[0].picker);
    if (f == 30 && r.slots[0].picker >= 0) row_pick = int(d2_GetValue(r.slots[0].picker));
    if (f == 30 && r.frame >= 0) {
      const int w2 = d2_Objects[r.frame].parent;
      Motion(d2_Windows[w2].x + 100 - di_CursorX, d2_Windows[w2].y + 200 - di_CursorY);
    }
    if (f == 32) Button(SDL_BUTTON_LEFT, true);
    if (f == 34) Button(SDL_BUTTON_LEFT, false);
    if (f == 44) Button(SDL_BUTTON_RIGHT, true);
    if (f == 45) Button(SDL_BUTTON_RIGHT, false);
  };
  ob_ThiefEquipment(hideout);
  EXPECT_LT(g_frame, 400) << "the right click closes the panel";
  EXPECT_EQ(picked, 1) << "a click on the storage's dagger picks one";
  EXPECT_EQ(sales_at_pick, 0u) << "picking moves nothing yet";
  EXPECT_GE(frame_x, 0) << "the thief has his row";
  EXPECT_EQ(in_hand, 1) << "the click on his row hands him the dagger";
  EXPECT_EQ(cell_after, 0) << "and takes it off the pick";
  EXPECT_EQ(row_pick, 1) << "a click on the dagger in his row picks it";
  ASSERT_EQ(s_sales.size(), 2u);
  const Sale& give = s_sales[0];
  EXPECT_EQ(give.dest, int32_t(thief->PlayerID));
  EXPECT_EQ(give.src, int32_t(storage->ObjID));
  EXPECT_EQ(give.prot, kDagger);
  EXPECT_EQ(give.amount, 1);
  EXPECT_EQ(give.price, 0) << "handed, not sold";
  const Sale& back = s_sales[1];
  EXPECT_EQ(back.dest, int32_t(storage->ObjID));
  EXPECT_EQ(back.src, int32_t(thief->PlayerID));
  EXPECT_EQ(back.prot, kDagger);
  EXPECT_EQ(back.amount, 1);
  EXPECT_EQ(Carried(thief), 0) << "the click on the rows' area took it back";
  int stored = 0;
  for (ObjektInst* o = gm_FirstChild(storage); o; o = gm_NextObjekt(o))
    if (o->ObjProt == kDagger) stored += o->Menge;
  EXPECT_EQ(stored, 2) << "both daggers are in the storage again";
}

}  // namespace equipment_test
