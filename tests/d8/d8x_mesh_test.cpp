/*
 * Tests the mesh helpers: welding vertices, sorting faces by attribute, cloning to another vertex
 * format and drawing one subset. The first three build small meshes through Make, with no device,
 * and read the result back through locked buffers. The last one draws on the headless device and
 * checks pixels of the back buffer. Faces start out with their own three vertices, so any sharing
 * seen later comes from the call under test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d8.h"
#include "d8_test_util.h"
#include "d8x_mesh.h"

namespace {

const uint32_t kFVF = D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1;
// The layout has to match kFVF byte for byte: three floats of position, three of normal and two of
// texture coordinates, 32 bytes in all, because Make copies the array straight into the vertex
// buffer.
struct V {
  float x, y, z, nx, ny, nz, u, v;
};

// A mesh of faces given as vertex triples (each face its own vertices).
d8x_Mesh* Make(const std::vector<V>& verts, const std::vector<uint32_t>& attrib, uint32_t options = D8XMESH_SYSTEMMEM) {
  d8x_Mesh* m = nullptr;
  EXPECT_EQ(d8x_CreateMeshFVF((uint32_t)attrib.size(), (uint32_t)verts.size(), options, kFVF, nullptr, &m), D8_OK);
  uint8_t* vb;
  void* ib;
  uint32_t* at;
  d8x_MeshLockVertexBuffer(m, 0, &vb);
  memcpy(vb, verts.data(), verts.size() * sizeof(V));
  d8x_MeshLockIndexBuffer(m, 0, &ib);
  // Index i refers to vertex i, so verts must hold exactly three vertices for each entry of
  // attrib.
  for (uint32_t i = 0; i < verts.size(); i++) ((uint16_t*)ib)[i] = (uint16_t)i;
  d8x_MeshLockAttributeBuffer(m, 0, &at);
  memcpy(at, attrib.data(), attrib.size() * 4);
  return m;
}

// Returns a copy, so the indices stay as they were when the mesh changes or is released.
std::vector<uint16_t> Indices(d8x_Mesh* m) {
  void* ib;
  d8x_MeshLockIndexBuffer(m, D8LOCK_READONLY, &ib);
  return std::vector<uint16_t>((uint16_t*)ib, (uint16_t*)ib + 3 * d8x_MeshGetNumFaces(m));
}

using D8xMesh = D8Fixture;

TEST_F(D8xMesh, WeldingMergesEqualVerticesOnly) {
  // Two triangles of a quad sharing an edge; the second copy of corner 2
  // differs by a tiny amount in u.
  std::vector<V> v = {{0, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 0, 1, 1},
                      {0, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 1, 0, 1, 0, 1.0001f, 1}, {0, 0, 1, 0, 1, 0, 0, 1}};
  d8x_Mesh* m = Make(v, {0, 0});
  // Both arrays have an entry per face corner: three for each of the two faces.
  std::vector<uint32_t> adj(6), remap(6);
  ASSERT_EQ(d8x_WeldVertices(m, 0, nullptr, nullptr, adj.data(), nullptr, remap.data()), D8_OK);
  EXPECT_EQ(d8x_MeshGetNumVertices(m), 5u) << "identical vertices only";
  EXPECT_EQ(remap[3], remap[0]);
  EXPECT_NE(remap[4], remap[2]);
  d8x_WeldEpsilons eps = {};
  // The u values differ by 0.0001, below this limit of 0.001, so the second pass merges the pair
  // that the exact comparison kept apart.
  eps.Texcoord[0] = 0.001f;
  ASSERT_EQ(d8x_WeldVertices(m, 0, &eps, nullptr, adj.data(), nullptr, nullptr), D8_OK);
  EXPECT_EQ(d8x_MeshGetNumVertices(m), 4u) << "within the texture epsilon";
  std::vector<uint16_t> idx = Indices(m);
  EXPECT_EQ(idx[0], idx[3]);
  EXPECT_EQ(idx[2], idx[4]);
  // The faces share the edge between corners 0 and 2.
  EXPECT_EQ(adj[2], 1u);
  EXPECT_EQ(adj[3], 0u);
  EXPECT_EQ(adj[0], D8X_NO_ADJACENT);
  d8x_MeshRelease(m);
}

TEST_F(D8xMesh, OptimisingGroupsFacesByAttribute) {
  std::vector<V> v;
  for (int f = 0; f < 4; f++)
    for (int k = 0; k < 3; k++) v.push_back({(float)f, (float)k, 0, 0, 0, 1, 0, 0});
  d8x_Mesh* m = Make(v, {2, 0, 2, 1});
  std::vector<uint32_t> face_remap(4);
  ASSERT_EQ(d8x_MeshOptimizeInplace(m, D8XMESHOPT_ATTRSORT | D8XMESHOPT_VERTEXCACHE, nullptr, nullptr,
                                    face_remap.data(), nullptr),
            D8_OK);
  // Each new position gives the old face number: attributes 2, 0, 2, 1 sort to 0, 1, 2, 2, taken
  // from faces 1, 3, 0 and 2.
  EXPECT_EQ(face_remap, (std::vector<uint32_t>{1, 3, 0, 2})) << "stable within an attribute";
  uint32_t* at;
  d8x_MeshLockAttributeBuffer(m, D8LOCK_READONLY, &at);
  EXPECT_EQ(std::vector<uint32_t>(at, at + 4), (std::vector<uint32_t>{0, 1, 2, 2}));
  d8x_AttributeRange r[3];
  // Goes in as the room in r and comes back as the number of ranges.
  uint32_t n = 3;
  ASSERT_EQ(d8x_MeshGetAttributeTable(m, r, &n), D8_OK);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(r[2].AttribId, 2u);
  EXPECT_EQ(r[2].FaceStart, 2u);
  EXPECT_EQ(r[2].FaceCount, 2u);
  // Vertices follow the faces: the subset of attribute 2 uses vertices 6..11.
  EXPECT_EQ(r[2].VertexStart, 6u);
  EXPECT_EQ(r[2].VertexCount, 6u);
  uint8_t* vb;
  d8x_MeshLockVertexBuffer(m, D8LOCK_READONLY, &vb);
  EXPECT_EQ(((V*)vb)[0].x, 1.0f) << "old face 1's vertices come first";
  d8x_MeshRelease(m);
}

TEST_F(D8xMesh, CloningToAnotherFormatKeepsSharedComponents) {
  std::vector<V> v = {{1, 2, 3, 0, 1, 0, 0.5f, 0.25f}, {4, 5, 6, 0, 1, 0, 1, 0}, {7, 8, 9, 0, 1, 0, 0, 1}};
  d8x_Mesh* m = Make(v, {3});
  d8x_Mesh* c = nullptr;
  const uint32_t fvf = D8FVF_XYZ | D8FVF_DIFFUSE | D8FVF_TEX1;
  ASSERT_EQ(d8x_MeshCloneMeshFVF(m, D8XMESH_MANAGED, fvf, nullptr, &c), D8_OK);
  // Position 12, colour 4 and texture coordinates 8 bytes make 24. The normal is dropped, and the
  // colour, which the source lacks, is filled with 0.
  EXPECT_EQ(d8x_MeshGetStride(c), 24u);
  uint8_t* vb;
  d8x_MeshLockVertexBuffer(c, D8LOCK_READONLY, &vb);
  struct C {
    float x, y, z;
    uint32_t col;
    float u, v;
  };
  const C* cv = (const C*)vb;
  EXPECT_EQ(cv[0].y, 2.0f);
  EXPECT_EQ(cv[0].col, 0u);
  EXPECT_EQ(cv[0].u, 0.5f);
  EXPECT_EQ(cv[0].v, 0.25f);
  uint32_t* at;
  d8x_MeshLockAttributeBuffer(c, D8LOCK_READONLY, &at);
  EXPECT_EQ(at[0], 3u);
  d8x_MeshRelease(c);
  d8x_MeshRelease(m);
  d8x_Mesh* bad = nullptr;
  EXPECT_NE(d8x_CreateMeshFVF(1, 70000, 0, kFVF, nullptr, &bad), D8_OK) << "16-bit indices reach 65535 vertices";
  EXPECT_EQ(bad, nullptr);
}

TEST_F(D8DeviceFixture, DrawingASubsetDrawsOnlyItsFaces) {
  const uint32_t fvf = D8FVF_XYZRHW | D8FVF_DIFFUSE;
  struct S {
    float x, y, z, rhw;
    uint32_t c;
  };
  // Two squares in screen coordinates, red from x 10 to 50 and green from 70 to 110, each made of
  // two triangles that repeat the corners of their diagonal.
  S quads[12] = {
      {10, 10, 0, 1, 0xFFFF0000u}, {50, 10, 0, 1, 0xFFFF0000u}, {10, 50, 0, 1, 0xFFFF0000u},
      {50, 10, 0, 1, 0xFFFF0000u}, {50, 50, 0, 1, 0xFFFF0000u}, {10, 50, 0, 1, 0xFFFF0000u},
      {70, 10, 0, 1, 0xFF00FF00u}, {110, 10, 0, 1, 0xFF00FF00u}, {70, 50, 0, 1, 0xFF00FF00u},
      {110, 10, 0, 1, 0xFF00FF00u}, {110, 50, 0, 1, 0xFF00FF00u}, {70, 50, 0, 1, 0xFF00FF00u},
  };
  d8x_Mesh* m = nullptr;
  ASSERT_EQ(d8x_CreateMeshFVF(4, 12, D8XMESH_MANAGED, fvf, dev, &m), D8_OK);
  uint8_t* vb;
  void* ib;
  uint32_t* at;
  d8x_MeshLockVertexBuffer(m, 0, &vb);
  memcpy(vb, quads, sizeof quads);
  d8x_MeshLockIndexBuffer(m, 0, &ib);
  for (int i = 0; i < 12; i++) ((uint16_t*)ib)[i] = (uint16_t)i;
  d8x_MeshLockAttributeBuffer(m, 0, &at);
  at[0] = at[1] = 0;
  at[2] = at[3] = 1;
  // Each square loses its two repeated corners, so 12 vertices become 8. The result arrays may all
  // be null.
  ASSERT_EQ(d8x_WeldVertices(m, 0, nullptr, nullptr, nullptr, nullptr, nullptr), D8_OK);
  EXPECT_EQ(d8x_MeshGetNumVertices(m), 8u);
  d8_SetRenderState(dev, D8RS_LIGHTING, 0);
  d8_SetRenderState(dev, D8RS_CULLMODE, D8CULL_NONE);
  // Clears to black, so a pixel that no triangle touched reads as 0.
  d8_Clear(dev, 0, nullptr, D8CLEAR_TARGET, 0, 1, 0);
  ASSERT_EQ(d8x_MeshDrawSubset(m, 1), D8_OK);
  std::vector<uint32_t> px = Grab();
  // The point lies on the diagonal from (110, 10) to (70, 50), so a gap between the two triangles
  // would show as well.
  EXPECT_EQ(At(px, 90, 30), 0x00FF00u);
  EXPECT_EQ(At(px, 30, 30), 0u) << "the other subset is not drawn";
  // A rewrite of the vertices reaches the device on the next draw.
  d8x_MeshLockVertexBuffer(m, 0, &vb);
  // The count is asked for again because only 8 vertices are left after the weld.
  for (uint32_t i = 0; i < d8x_MeshGetNumVertices(m); i++) ((S*)vb)[i].c = 0xFF0000FFu;
  ASSERT_EQ(d8x_MeshDrawSubset(m, 0), D8_OK);
  px = Grab();
  // Blue, not the red the square was created with, shows that the draw used the rewritten
  // vertices.
  EXPECT_EQ(At(px, 30, 30), 0x0000FFu);
  d8x_MeshRelease(m);
}

}  // namespace
