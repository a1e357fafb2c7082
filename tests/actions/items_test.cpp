// The usable items' table and their activity on a building, and where a
// cart stands by the chain of its holders.
#include "actions_fixture.h"
#include "ob.h"
#include "ob_items.h"

namespace {

class ItemsTest : public ActionTest {};

TEST_F(ItemsTest, RowsAreFoundByPrototypeInTheirFixedOrder) {
  struct {
    int prot, index, minutes, law;
  } cases[] = {{341, 0, 4320, -1}, {360, 16, 0, -1}, {376, 27, 180, 23}, {380, 29, 1400, 17}, {382, 31, 0, 17}};
  for (const auto& c : cases) {
    int index = -1;
    const UsableItemRow* row = ob_FindItemRow(c.prot, &index);
    ASSERT_NE(row, nullptr) << c.prot;
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(row->minutes, c.minutes);
    EXPECT_EQ(row->law, c.law);
  }
  int index = -1;
  EXPECT_EQ(ob_FindItemRow(342, &index), nullptr);
  EXPECT_EQ(index, OB_ITEM_ROWS) << "no row: the row count";
}

TEST_F(ItemsTest, AnItemIsActiveForTheBuildingItIsBoundTo) {
  GebaeudeInst* a = gm_CreateGebaeude(41, GM_NO_SLOT);
  GebaeudeInst* b = gm_CreateGebaeude(41, GM_NO_SLOT);
  PlayerRecord& p = Person(6);
  ASSERT_TRUE(a && b);
  ObjektInst* item = gm_CreateObjekt(p.PlayerID, 376, 1);
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(ob_IsItemActiveFor(a, 376)) << "not yet used";
  gm_SetI32(item->Werte, 5, 1);         // active
  gm_SetI32(item->Werte, 9, a->GebID);  // placed on a
  EXPECT_TRUE(ob_IsItemActiveFor(a, 376));
  EXPECT_FALSE(ob_IsItemActiveFor(b, 376));
  EXPECT_TRUE(ob_IsItemActive(&p, 376));
  EXPECT_FALSE(ob_IsItemActive(&p, 375));
  // Only the first object of the prototype counts.
  gm_SetI32(item->Werte, 5, 0);
  ObjektInst* second = gm_CreateObjekt(p.PlayerID, 376, 1);
  gm_SetI32(second->Werte, 5, 1);
  gm_SetI32(second->Werte, 9, a->GebID);
  EXPECT_FALSE(ob_IsItemActiveFor(a, 376));
}

}  // namespace
