// The town scene made ready: torch lights taken out of their torches,
// building objects flagged for the supermap, gates left as they are, and
// the static meshes given to the quadtree.
#include <cstring>

#include "d3_scene.h"
#include "lc_fixture.h"
#include "lc_townprep.h"

namespace {

class TownPrep : public LocationTest {
 protected:
  d3_Object* Spawn(int kind, const char* name, d3_Object* parent) {
    d3_Object* o = SpawnObject(kind, name);
    if (parent) d3_AttachObject(parent, o);
    else d3_LinkObject(o);
    return o;
  }
  static int Children(const d3_Object* o, const char* part) {
    int n = 0;
    for (d3_Object* c = o->Child; c; c = c->Next) n += strstr(c->Name, part) != nullptr;
    return n;
  }
  void TearDown() override {
    if (d3_SceneQuadtree) d3_FreeQuadtree(d3_SceneQuadtree);
    d3_SceneQuadtree = nullptr;
    LocationTest::TearDown();
  }
};

TEST_F(TownPrep, TorchLightsMoveToTheBuildingAndKeepTheirPlace) {
  d3_Object* house = Spawn(D3_KIND_MESH, "gb_HAUS", nullptr);
  d3_SetObjectPosition3f(house, 100, 0, 50);
  // 40 torches, each a little further along, each with a light and a
  // mesh that is no light.
  for (int i = 0; i < 40; ++i) {
    char name[32];
    snprintf(name, sizeof name, "ub_FACKEL_%02d", i);
    d3_Object* t = Spawn(i % 2 ? D3_KIND_MESH : D3_KIND_HIDDEN, name, house);
    d3_SetObjectPosition3f(t, static_cast<float>(i), 10, 0);
    d3_Object* l = Spawn(D3_KIND_LIGHT, "rLicht", t);
    d3_SetObjectPosition3f(l, 0, 2, 1);
    Spawn(D3_KIND_MESH, "rLicht_glas", t);
  }
  float before[3];
  d3_Object* light = house->Child->Child;
  d3_GetWorldPosition(light, light->Position, before);

  // Only 32 torches in one visit; the other eight stay.
  EXPECT_EQ(init_AttachFackelLichter(house), 32);
  EXPECT_EQ(Children(house, "ub_FACKEL_"), 8);
  EXPECT_EQ(Children(house, "rLicht"), 32);
  EXPECT_EQ(Children(house, "rLicht_glas"), 0);
  d3_Object* first = nullptr;
  for (d3_Object* c = house->Child; c && !first; c = c->Next)
    if (!strcmp(c->Name, "rLicht")) first = c;
  ASSERT_NE(first, nullptr);
  float after[3];
  d3_GetWorldPosition(first, first->Position, after);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k], 1e-3f);
  // A second visit takes the rest.
  EXPECT_EQ(init_AttachFackelLichter(house), 8);
  EXPECT_EQ(Children(house, "ub_FACKEL_"), 0);
}

TEST_F(TownPrep, ATorchWithoutLightIsRemovedAllTheSame) {
  d3_Object* house = Spawn(D3_KIND_MESH, "gb_HAUS", nullptr);
  Spawn(D3_KIND_HIDDEN, "ub_FACKEL_dunkel", house);
  EXPECT_EQ(init_AttachFackelLichter(house), 1);
  EXPECT_EQ(house->Child, nullptr);
}

TEST_F(TownPrep, BuildingMeshesAreFlaggedAndGatesKeepTheirFlags) {
  d3_Object* house = Spawn(D3_KIND_MESH, "gb_HAUS", nullptr);
  d3_Object* gate = Spawn(D3_KIND_MESH, "gb_STADT_TOR_1", nullptr);
  d3_Object* tree = Spawn(D3_KIND_MESH, "vg_BAUM", nullptr);
  for (d3_Object* o : {house, gate, tree}) o->Flags3 = 0x02;
  tree->Group = 2;
  ASSERT_EQ(init_PrepareStadtScene(), 1);
  EXPECT_EQ(house->Flags3, 0x01);
  EXPECT_EQ(gate->Flags3, 0x02);
  EXPECT_EQ(tree->Flags3, 0x02);
  ASSERT_EQ(init_RefreshSceneObjects(), 1);
  // Classes 0, 1, 3 and 4 are static; the tree's class 2 is not.
  EXPECT_TRUE(house->Flags4 & D3F4_QUADTREE);
  EXPECT_FALSE(tree->Flags4 & D3F4_QUADTREE);
}

}  // namespace
