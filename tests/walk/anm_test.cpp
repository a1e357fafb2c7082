/*
 * Runs the town's animals on a small map by stepping the clock by hand and reading the slot table
 * after a number of frames. The fixture provides the figure models, four dummies, a door position
 * and a season, the last two through the hooks in anm_Town. Tests steer the outcome through the
 * globals anm_Details, g_season and tb_Ticks, then compare anm_Count with the slots. SetUp has to
 * finish the data tree and the dummies before anm_Init.
 */
#include <gtest/gtest.h>

#include "anm.h"
#include "walk_fixture.h"

namespace {

float g_door[3];
int g_season;
int Door(float out[3]) {
  memcpy(out, g_door, sizeof g_door);
  return 1;
}
int Season() { return g_season; }

class Animals : public FigureWorld {
 protected:
  std::vector<d3_Object*> dummies;
  void SetUp() override {
    FigureWorld::SetUp();
    for (const char* m : {"hund_HUND", "katze_KATZE", "kuh_KUH", "schaf_SCHAF", "schwein_SCHWEIN", "pferd_PFERD"})
      WriteFigure(m);
    // The base class has already mounted the tree, so it is mounted again to take in the figures
    // written just now.
    vfs_Close(0);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    for (const char* d : {"dummy_COW", "dummy_SHEEP", "dummy_PIG", "dummy_HORSE"}) {
      d3_Object* o = SpawnObject(D3_KIND_DUMMY, d);
      float p[3];
      d3sm_GetCellPosition(town.get(), 16, 16, p);
      d3_SetObjectPosition(o, p);
      d3_LinkObject(o);
      dummies.push_back(o);
    }
    d3sm_GetCellPosition(town.get(), 8, 8, g_door);
    g_season = 1;
    anm_Town = {Season, Door};
    anm_Details = 2;
    ASSERT_EQ(anm_Init(), 1);
  }
  void TearDown() override {
    // The animals go first, while the figure system that the base class closes is still open.
    for (int i = 0; i < ANM_SLOTS; i++) anm_DeleteAnimal(&anm_Animals[i]);
    anm_Free();
    anm_Town = {};
    for (d3_Object* d : dummies) d3_RemoveObject(d);
    FigureWorld::TearDown();
  }
  // n frames of 10 ticks: the animals' step, their motions, the figures.
  void Frames(int n) {
    for (int i = 0; i < n; i++) {
      tb_Ticks = tb_Ticks + 10;
      anm_Update();
      // The slots are read again in each frame, since the update just before may have filled or
      // emptied some.
      for (int k = 0; k < ANM_SLOTS; k++)
        if (ch_t* f = anm_Animals[k].Figure) d3_AnimateObject(f->Mesh, tb_Ticks);
      ch_Update();
    }
  }
  static int Living() {
    int n = 0;
    for (int k = 0; k < ANM_SLOTS; k++) n += anm_Animals[k].Figure != nullptr;
    return n;
  }
  static void AllOutOfSight() {
    for (int k = 0; k < ANM_SLOTS; k++)
      if (ch_t* f = anm_Animals[k].Figure)
        if (f->Mesh && f->Mesh->DrawData) f->Mesh->DrawData->Visibility |= 0x40;
  }
};

// Each half runs 4000 ticks, twice the time after which the lifetime test already expects animals.
TEST_F(Animals, NoneWithoutDetailsOrInWinter) {
  anm_Details = 0;
  Frames(400);
  EXPECT_EQ(anm_Count, 0);
  anm_Details = 2;
  g_season = 3;
  Frames(400);
  EXPECT_EQ(anm_Count, 0);
}

TEST_F(Animals, AppearWanderAndStayBounded) {
  bool wandered = false;
  for (int i = 0; i < 300; i++) {
    Frames(10);
    EXPECT_EQ(anm_Count, Living());
    EXPECT_LT(anm_Count, 32);
    for (int k = 0; k < ANM_SLOTS; k++) {
      const AnimalSlot& a = anm_Animals[k];
      if (!a.Figure) continue;
      EXPECT_EQ(a.Figure->Kind, CH_KIND_ANIMAL);
      EXPECT_EQ(a.Figure->Mesh->PickMask, 0u) << "animals cannot be clicked";
      // Distance on the ground, height left out. The flag stays set once reached, as the animal
      // may turn back or be removed later.
      if (std::hypot(a.Figure->Mesh->Position[0] - a.Home[0], a.Figure->Mesh->Position[2] - a.Home[2]) > 40)
        wandered = true;
    }
  }
  EXPECT_GT(anm_Count, 0);
  EXPECT_TRUE(wandered) << "some animal walked away from where it appeared";
}

TEST_F(Animals, FixedLifetimeThenRemovedOutOfSight) {
  Frames(200);  // 2000 ticks: some animals appear
  ASSERT_GT(anm_Count, 0);
  // Out of sight but young: they stay.
  int32_t oldest = INT32_MAX;
  // The smallest Born belongs to the animals that have lived longest; if one of those survives,
  // age alone has not been met.
  for (int k = 0; k < ANM_SLOTS; k++)
    if (anm_Animals[k].Figure && anm_Animals[k].Born < oldest) oldest = anm_Animals[k].Born;
  AllOutOfSight();
  Frames(ANM_SLOTS);
  int alive = 0;
  for (int k = 0; k < ANM_SLOTS; k++) alive += anm_Animals[k].Figure && anm_Animals[k].Born == oldest;
  EXPECT_GT(alive, 0) << "an animal out of sight is kept before its lifetime is over";
  // Past the lifetime of every animal, with no new ones coming (winter
  // would remove them anyway, so the details stay and nothing is culled).
  anm_Details = 0;
  // Jumps one tick past the lifetime, so even an animal born in the last frame is now too old.
  tb_Ticks = tb_Ticks + ANM_LIFETIME + 1;
  Frames(1);
  AllOutOfSight();
  Frames(ANM_SLOTS + 1);
  EXPECT_EQ(anm_Count, 0);
  EXPECT_EQ(Living(), 0);
}

TEST_F(Animals, WinterRemovesEveryAnimalOnItsTurn) {
  Frames(300);
  ASSERT_GT(anm_Count, 0);
  g_season = 3;
  // One frame per slot is enough here, and no animal has to be marked out of sight first.
  Frames(ANM_SLOTS);
  EXPECT_EQ(anm_Count, 0);
}

}  // namespace
