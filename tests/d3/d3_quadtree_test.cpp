// The object quadtree: how it divides, what it stamps, and that culling
// through it finds the same meshes outside the view as testing each mesh.
#include <set>
#include <string>
#include <vector>

#include "d3_render_fixture.h"
#include "d3_scene.h"

namespace {

class D3Quadtree : public D3RenderTest {
 protected:
  d3_Mesh* box = nullptr;
  void SetUp() override {
    D3RenderTest::SetUp();
    box = Keep(d3test_Box(10, 10, 10));
  }
  d3_Object* House(const char* name, float x, float z, bool flagged = true) {
    d3_Object* o = Mesh(name, box, x, 5, z);
    if (flagged) o->Flags4 |= D3F4_QUADTREE;
    return o;
  }
  static int Children(const d3_QuadNode* n) {
    int c = 0;
    for (auto* k : n->Children) c += k != nullptr;
    return c;
  }
};

TEST_F(D3Quadtree, NoFlaggedMeshesGiveNoTree) {
  House("a", 0, 0, false);
  EXPECT_EQ(d3_BuildQuadtree(nullptr, D3_MASK_MESH, 1, 8), nullptr);
}

TEST_F(D3Quadtree, DividesOnlyWhereASplitSeparatesTheMeshes) {
  // Exactly the minimum: no split.
  House("a", -100, -100);
  House("b", 100, 100);
  d3_QuadNode* t = d3_BuildQuadtree(nullptr, D3_MASK_MESH, 2, 8);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Count, 2);
  EXPECT_EQ(Children(t), 0);
  d3_FreeQuadtree(t);
  // Four houses, one per quadrant: four children of one each, taken back.
  House("c", -100, 100);
  House("d", 100, -100);
  t = d3_BuildQuadtree(nullptr, D3_MASK_MESH, 1, 8);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Count, 4);
  EXPECT_EQ(Children(t), 0);
  EXPECT_NEAR(t->Min[0], -105, 1e-3);
  EXPECT_NEAR(t->Min[2], -105, 1e-3);
  EXPECT_NEAR(t->Max[0], 105, 1e-3);
  EXPECT_NEAR(t->Max[1], 10, 1e-3);
  d3_FreeQuadtree(t);
  // A fifth house next to the first: the quadrant with two is divided.
  House("e", -80, -80);
  t = d3_BuildQuadtree(nullptr, D3_MASK_MESH, 1, 8);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Children(t), 4);
  EXPECT_EQ(t->Children[0]->Count, 2);   // min x, min z
  EXPECT_EQ(t->Children[3]->Count, 1);
  d3_FreeQuadtree(t);
}

TEST_F(D3Quadtree, CullingThroughTheTreeFindsTheSameMeshesInFewerTests) {
  // A 7 x 7 town seen from one corner looking along +z.
  std::vector<d3_Object*> houses;
  for (int i = 0; i < 7; i++)
    for (int k = 0; k < 7; k++) {
      std::string n = "h" + std::to_string(i) + "_" + std::to_string(k);
      houses.push_back(House(n.c_str(), -300.0f + 100 * i, 100.0f * k));
    }
  // A few more at the far corner, so that the quadrants differ.
  for (int k = 0; k < 3; k++) houses.push_back(House(("x" + std::to_string(k)).c_str(), 250, 520.0f + 40 * k));
  d3_SetObjectPosition3f(camera, -300, 30, -60);
  d3_SetObjectRotation3f(camera, 0, 0, 0);
  d3_QuadNode* t = d3_BuildQuadtree(nullptr, D3_MASK_MESH, 2, 6);
  ASSERT_NE(t, nullptr);
  d3_SetupFrustum();

  auto culled_plain = [&] {
    std::set<d3_Object*> out;
    d3_MarkAllDirty(1);
    for (d3_Object* h : houses)
      if (d3_TestObject(h) & 0x40) out.insert(h);
    return out;
  };
  std::set<d3_Object*> plain = culled_plain();
  ASSERT_GT(plain.size(), 10u);
  ASSERT_LT(plain.size(), houses.size());

  d3_Stats.Frame = 1234;
  d3_MarkAllDirty(1);
  const int judged = d3_MarkQuadtreeVisible(t, camera, d3_Stats.Frame);
  std::set<d3_Object*> tree;
  int tests = judged;
  for (d3_Object* h : houses) {
    if (h->DrawData->FrustumStamp != d3_Stats.Frame) tests++;
    if (d3_TestObject(h) & 0x40) tree.insert(h);
  }
  EXPECT_EQ(tree, plain) << "judged " << judged << " tests " << tests << " culled " << plain.size();
  EXPECT_LT(tests, (int)houses.size()) << "judged " << judged << " culled " << plain.size();

  // A removed house leaves the tree for good and is no longer stamped.
  d3_Object* gone = houses.back();
  ASSERT_TRUE(plain.count(gone));
  d3_RemoveFromQuadtree(gone, t);
  EXPECT_FALSE(gone->Flags4 & D3F4_QUADTREE);
  EXPECT_EQ(t->Count, (int)houses.size() - 1);
  gone->DrawData->FrustumStamp = -1;
  d3_MarkQuadtreeVisible(t, camera, 5678);
  EXPECT_EQ(gone->DrawData->FrustumStamp, -1);
  EXPECT_EQ(houses.front()->DrawData->FrustumStamp == 5678, false);   // in view, so never stamped
  d3_FreeQuadtree(t);
}

}  // namespace
