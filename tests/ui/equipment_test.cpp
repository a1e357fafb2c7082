// The equipment panel's rules and rows on the headless device with the
// demo bank, forms and tables: which storage it hands out from, why a
// weapon or an item is refused, and how the fighters' rows follow the room
// and their inventories.
#include <cstring>
#include <vector>

#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "gm.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "ob_equipment.h"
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

}  // namespace equipment_test
