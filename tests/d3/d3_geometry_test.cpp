/*
 * Tests how geometry files become stock objects: point welding, axis and UV conversion, material
 * renumbering, texture sets, name variants, reference counts and damaged input. Most tests build a
 * model in memory, turn it into file bytes, write those below the fixture's root, mount the root
 * and then load by name. Loading also writes: the first load appends a fast-load chunk to the
 * geometry file and later loads read that chunk, so several tests compare the two paths or inspect
 * the file afterwards. Damaged data goes straight to the from-memory loaders, without a file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>

#include "d3_asset_fixture.h"
#include "d3_render.h"
#include "d8x_mesh.h"

namespace {

using Geometry = D3Assets;

// A unit cube exported as 24 points, 4 per side.
asw_Model Cube(bool animated) {
  // One material name gives one box of 12 faces. The flag decides whether the loader later welds
  // the 24 points down to 8 or keeps them all.
  asw_Model m = BoxModel({"HOLZ"}, animated);
  return m;
}

// Counts chunk headers by trying every byte offset instead of parsing the stream. A header is the
// token byte 45, a four-byte size and then the id, hence the id at i + 5. The bound i + 8 keeps
// the last id byte inside the file and makes files shorter than nine bytes count as 0.
int CountChunks(const std::vector<uint8_t>& f) {
  int n = 0;
  for (size_t i = 0; i + 8 < f.size(); i++) {
    uint32_t id;
    memcpy(&id, &f[i + 5], 4);
    if (f[i] == 45 && id == D3_FASTCHUNK_ID) n++;
  }
  return n;
}

TEST_F(Geometry, StaticCubesWeldAnimatedOnesKeepTheirPoints) {
  Write("objects/kiste.bgf", asw_BGF(Cube(false)));
  Write("objects/figur.bgf", asw_BGF(Cube(true)));
  Write("textures/HOLZ.BMP", Square(16));
  Mount();
  d3_StockObject* s = d3_LoadStockObject("kiste", nullptr);
  d3_StockObject* a = d3_LoadStockObject("figur", nullptr);
  ASSERT_TRUE(s && a);
  // The 24 exported points lie on 8 corners, three per corner. Welding merges them for the static
  // cube, while the face count stays at 12, two per side.
  EXPECT_EQ(s->PointCount, 8);
  EXPECT_EQ(a->PointCount, 24);
  EXPECT_EQ(s->FaceCount, 12);
  EXPECT_FALSE(s->Flags & D3SO_ANIMATED);
  EXPECT_TRUE(a->Flags & D3SO_ANIMATED);
  // Bounds of the unit cube from (0,0,0) to (1,1,1).
  EXPECT_NEAR(s->Radius, sqrtf(3), 1e-5);
  // Radius and diagonal agree here only because the cube starts at the origin. The radius reaches
  // from the origin to (1, 1, 1); measured from the centre it would be half as long.
  EXPECT_NEAR(s->Diagonal, sqrtf(3), 1e-5);
  ExpectVec(s->Centre, 0.5f, 0.5f, 0.5f);
  // Bits 0, 1 and 2 of the box index choose the upper x, y and z. Index 3 is binary 011 and gives
  // (1, 1, 0); index 5 is binary 101 and gives (1, 0, 1).
  ExpectVec(s->Box[0], 0, 0, 0);
  ExpectVec(s->Box[3], 1, 1, 0);
  ExpectVec(s->Box[5], 1, 0, 1);
  // Every face has the one texture; the texture list holds it.
  ASSERT_NE(s->TextureList[0], nullptr);
  EXPECT_STREQ(s->TextureList[0]->Name, "HOLZ");
  EXPECT_EQ(s->TextureList[0]->RefCount, 2) << "one reference per stock object";
  // The animated cube has expanded vertices: each corner point keeps one
  // vertex per distinct UV.
  EXPECT_EQ(a->ExpandedCount, 24);
  // Repeat holds the number of expanded vertices of each point, so its sum must equal
  // ExpandedCount. With one UV per point that is 24 times 1.
  int sum = 0;
  for (int i = 0; i < a->PointCount; i++) sum += a->Repeat[i];
  EXPECT_EQ(sum, 24);
  ASSERT_NE(s->Mesh, nullptr);
  EXPECT_EQ(d8x_MeshGetNumFaces(s->Mesh), 12u);
  // The mesh keeps one vertex per distinct point and UV pair of the faces'
  // corners (welded points carry one normal).
  std::set<std::tuple<int, float, float>> distinct;
  // FaceUV holds the three u values first and the three v values after them, so corner k has its u
  // at k and its v at 3 + k. The 12 faces have 36 corners; a set smaller than that shows that
  // corners are shared.
  for (int f = 0; f < s->FaceCount; f++)
    for (int k = 0; k < 3; k++) distinct.insert({s->Indices[f][k], s->FaceUV[f][k], s->FaceUV[f][3 + k]});
  EXPECT_EQ(d8x_MeshGetNumVertices(s->Mesh), distinct.size());
  EXPECT_LT(distinct.size(), 36u);
}

TEST_F(Geometry, AQuadOfTwoFacesWeldsToFourVertices) {
  asw_Model m;
  m.materials.push_back(asw_Material{});
  asw_Mesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  // Both faces use points 0 and 2, with the same UVs each time: (0, 0) and (1, 1). The six corners
  // therefore hold four distinct point and UV pairs. Changing a UV in just one of the faces would
  // split a vertex and break the expected count.
  mesh.faces.push_back({{0, 1, 2}, {0, 1, 1}, {0, 0, 1}, 0});
  mesh.faces.push_back({{0, 2, 3}, {0, 1, 0}, {0, 1, 1}, 0});
  m.meshes.push_back(mesh);
  Write("objects/quad.bgf", asw_BGF(m));
  Mount();
  d3_StockObject* so = d3_LoadStockObject("quad", nullptr);
  ASSERT_NE(so, nullptr);
  ASSERT_NE(so->Mesh, nullptr);
  EXPECT_EQ(d8x_MeshGetNumVertices(so->Mesh), 4u);
  d8x_AttributeRange r[4];
  // On input n is the room in r, on return the number of ranges filled in. One material gives a
  // single range that holds both faces.
  uint32_t n = 4;
  ASSERT_EQ(d8x_MeshGetAttributeTable(so->Mesh, r, &n), D8_OK);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(r[0].FaceCount, 2u);
}

TEST_F(Geometry, AxisChangeMaterialMergeAndUVTransform) {
  asw_Model m;
  asw_Material tiled;
  tiled.base = "A.bmp";
  tiled.u_tile = 2;
  asw_Material unused;
  unused.base = "C.bmp";
  m.materials = {tiled, unused, tiled};  // 0 and 2 are identical; 1 is used by no face
  asw_Mesh mesh;
  // Engine point (-1, 3, -2) is stored as (1, 2, 3) in the file.
  mesh.points = {{-1, 3, -2}, {5, 0, 0}, {0, 0, 5}, {5, 0, 5}};
  // The three faces refer to materials 2, 0 and -1. The first two must end up on the same merged
  // material, and -1 must survive as "no material".
  mesh.faces.push_back({{0, 1, 2}, {0.25f, 0.5f, 1}, {0.25f, 0.5f, 1}, 2});
  mesh.faces.push_back({{1, 3, 2}, {0, 0, 0}, {0, 0, 0}, 0});
  mesh.faces.push_back({{1, 2, 3}, {0, 0, 0}, {0, 0, 0}, -1});
  m.meshes.push_back(mesh);
  asw_Bytes file = asw_BGF(m);
  float stored[3];
  // Finds the first stored point by its token 27. Asking for a 26 five bytes earlier, one token
  // and its four-byte value before, keeps a 27 inside other data from matching.
  memcpy(stored, &file[0] + [&] {
    // the first point follows token 27
    for (size_t i = 0; i + 12 < file.size(); i++)
      if (file[i] == 27 && file[i - 5] == 26) return i + 1;
    return (size_t)0;
  }(), 12);
  // An engine point (x, y, z) is stored as (-x, -z, y), so (-1, 3, -2) becomes (1, 2, 3). The
  // loader has to undo this, which the check of Positions[0] below confirms.
  ExpectVec(stored, 1, 2, 3);
  Write("objects/mix.bgf", file);
  Mount();
  d3_StockObject* so = d3_LoadStockObject("mix", nullptr);
  ASSERT_NE(so, nullptr);
  ExpectVec(so->Positions[0], -1, 3, -2);
  EXPECT_EQ(so->MaterialCount, 1);
  EXPECT_EQ(so->FaceMaterials[0], 0);
  EXPECT_EQ(so->FaceMaterials[1], 0);
  EXPECT_EQ(so->FaceMaterials[2], -1);
  // u tile 2: u' = 2u + 0.5 - 1; v tile 1, no rotation: v' = -v.
  EXPECT_NEAR(so->FaceUV[0][0], 0.0f, 1e-5);
  // Tiling scales about the middle of the map, so u = 0.5 stays where it is: 2 * 0.5 + 0.5 - 1 =
  // 0.5. The corner at 0.25 moves to 0.
  EXPECT_NEAR(so->FaceUV[0][1], 0.5f, 1e-5);
  EXPECT_NEAR(so->FaceUV[0][3], -0.25f, 1e-5);
  EXPECT_NEAR(so->FaceUV[0][5], -1.0f, 1e-5);
  // This test writes no .TXS file, so the single set comes from the map names in the model itself.
  EXPECT_EQ(so->SetCount, 1);
  EXPECT_STREQ(so->Sets[0], "A") << "the map name without its extension";
}

TEST_F(Geometry, FastLoadChunkIsAppendedOnceAndGivesTheSameObject) {
  asw_Model m = BoxModel({"HOLZ", "STEIN"});
  m.named = {{"tuer", {0, 0, -1}, {0, 0, 1}}};
  asw_Bytes file = asw_BGF(m);
  file.insert(file.end(), {9, 9, 9, 9, 9});  // foreign bytes after the stream
  Write("objects/haus.bgf", file);
  Write("textures/HOLZ.BMP", Square(16));
  Write("textures/STEIN.BMP", Square(16));
  Mount();
  // This first load reads the plain stream and adds the chunk to the file. The load as "haus2"
  // further down finds the chunk, so comparing the two objects compares both ways of loading.
  d3_StockObject* first = LoadAGF("OBJECTS/HAUS.BGF", "haus", nullptr, 0, 0);
  ASSERT_NE(first, nullptr);
  std::vector<uint8_t> after = Read("objects/haus.bgf");
  EXPECT_EQ(CountChunks(after), 1);
  EXPECT_EQ(after.back(), 47);
  // The expected size is the stream without its 5 foreign bytes, the token, the four-byte size
  // field, the n bytes it announces and the closing 47. The size field thus counts neither the
  // token, nor itself, nor the closing byte.
  EXPECT_EQ(after.size(), file.size() - 5 + 1 + 4 + (size_t)[&] {
              int32_t n;
              memcpy(&n, &after[file.size() - 5 + 1], 4);
              return n;
            }() + 1) << "the foreign bytes are gone; size field counts id..named points";
  d3_StockObject* second = LoadAGF("OBJECTS/HAUS.BGF", "haus2", nullptr, 0, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(CountChunks(Read("objects/haus.bgf")), 1) << "a file with a chunk is not written again";
  EXPECT_EQ(second->PointCount, first->PointCount);
  EXPECT_EQ(second->FaceCount, first->FaceCount);
  EXPECT_EQ(second->MaterialCount, 2);
  EXPECT_NEAR(second->Radius, first->Radius, 1e-6);
  for (int i = 0; i < first->PointCount; i++) ExpectVec(second->Positions[i], first->Positions[i][0], first->Positions[i][1], first->Positions[i][2]);
  for (int f = 0; f < first->FaceCount; f++) {
    EXPECT_EQ(second->FaceMaterials[f], first->FaceMaterials[f]);
    for (int k = 0; k < 6; k++) EXPECT_FLOAT_EQ(second->FaceUV[f][k], first->FaceUV[f][k]);
    for (int k = 0; k < 3; k++) EXPECT_EQ(second->Indices[f][k], first->Indices[f][k]);
  }
  // Pointers are compared, not names: both objects must refer to the same two texture entries.
  for (int t = 0; t < 2; t++) EXPECT_EQ(second->TextureList[t], first->TextureList[t]);
  EXPECT_EQ(second->NamedCount, 1);
  EXPECT_STREQ(second->NamedPoints[0].Name, "tuer");
  // Both objects came straight from LoadAGF, so the test frees them itself. The links are cleared
  // first so that no neighbour can be reached through an object being freed.
  for (d3_StockObject* so : {first, second}) {
    so->Next = so->Prev = nullptr;
    d3_FreeStockObject(so);
  }
}

TEST_F(Geometry, ThreeHundredMaterialsUseWideReferences) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; i++) names.push_back("T" + std::to_string(i));
  asw_Model m = BoxModel(names);
  // Materials are numbered by first use. Giving face 0 the last material makes file material 299
  // number 0 and shifts the others up by one, so 0 becomes 1 and 298 becomes 299. An index above
  // 255 would not survive in a single byte.
  m.meshes[0].faces[0].material = 299;
  Write("objects/viele.bgf", asw_BGF(m));
  Mount(512);
  d3_StockObject* so = d3_LoadStockObject("viele", nullptr);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->MaterialCount, 300);
  EXPECT_EQ(so->FaceMaterials[0], 0) << "face 0 uses material 299 first and so it is numbered 0";
  EXPECT_EQ(so->FaceMaterials[1], 1) << "face 1 uses the file's material 0";
  // The chunk stores every face's material as an int32: 52 bytes per face.
  std::vector<uint8_t> f = Read("objects/viele.bgf");
  ASSERT_EQ(CountChunks(f), 1);
  // Reads the object from the chunk alone. After d3_FinishStockObject it must show the same
  // numbering as the object loaded from the stream.
  d3_StockObject* again = LoadFastChunk("OBJECTS/VIELE.BGF", "v", nullptr, 0, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->FaceCount, so->FaceCount);
  again->Next = again->Prev = nullptr;
  d3_FinishStockObject(again, 0);
  EXPECT_EQ(again->FaceMaterials[0], 0);
  EXPECT_EQ(again->FaceMaterials[12 * 299 + 5], 0) << "the file's material 299";
  EXPECT_EQ(again->FaceMaterials[12 * 298], 299) << "the file's material 298 is used last";
  d3_FreeStockObject(again);
}

TEST_F(Geometry, TextureSetsAreAdoptedOnlyWhenTheyFit) {
  Write("objects/a.bgf", asw_BGF(BoxModel({"X", "Y"})));
  Write("objects/b.bgf", asw_BGF(BoxModel({"X", "Y"})));
  Write("objects/a.TXS", asw_TXS({{"P", "Q"}, {"R", "S"}}));
  Write("objects/b.TXS", asw_TXS({{"P", "Q", "Z"}}));
  Mount();
  d3_StockObject* a = d3_LoadStockObject("a", nullptr);
  d3_StockObject* b = d3_LoadStockObject("b", nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->SetCount, 2);
  EXPECT_STREQ(a->Sets[0], "P");
  // Sets is one flat list, set after set, with one name per material. With two materials, index 3
  // is the second name of the second set.
  EXPECT_STREQ(a->Sets[3], "S");
  // The first set replaces the model's own names, so material 1 is now "Q" and not "Y". The entry
  // keeps that name although this test writes no texture file.
  EXPECT_STREQ(a->TextureList[1]->Name, "Q");
  EXPECT_EQ(b->SetCount, 1) << "three names per set do not fit two materials";
  EXPECT_STREQ(b->Sets[1], "Y");
}

TEST_F(Geometry, VariantsReferencesAndAttachment) {
  Write("objects/hof.bgf", asw_BGF(BoxModel({"X"})));
  Write("objects/hof_0.bgf", asw_BGF(BoxModel({"X", "Y"})));
  Mount();
  char name[64];
  ASSERT_TRUE(d3_StockVariantName("hof", nullptr, 0, name, nullptr));
  EXPECT_STREQ(name, "hof_0") << "mode 2 takes _1, then _0, then the plain name";
  // The file hof_1 does not exist, so hof_0 is taken ahead of the plain hof. Its two materials
  // prove which file was read.
  d3_StockObject* so = d3_GetStockObject("hof", nullptr);
  ASSERT_NE(so, nullptr);
  EXPECT_STREQ(so->Name, "hof_0");
  EXPECT_EQ(so->MaterialCount, 2);
  EXPECT_EQ(so->RefCount, 1);
  EXPECT_EQ(d3_GetStockObject("hof", nullptr), so);
  d3_ReleaseStockObject(so);
  EXPECT_EQ(so->RefCount, 1) << "getting and releasing leaves the count";
  // In this mode a name comes back although neither hof_s nor hof_1 was written, so success here
  // does not mean that the file exists. Level -1 gives the suffix _s and level 2 gives _1.
  d3_GeometryDetail = 0x80;
  ASSERT_TRUE(d3_StockVariantName("hof", nullptr, -1, name, nullptr));
  EXPECT_STREQ(name, "hof_s");
  ASSERT_TRUE(d3_StockVariantName("hof", nullptr, 2, name, nullptr));
  EXPECT_STREQ(name, "hof_1");
  d3_GeometryDetail = 2;
  EXPECT_FALSE(d3_StockVariantName("hof", nullptr, -1, name, nullptr));

  d3_Object* o1 = SpawnObject(D3_KIND_MESH, "h1");
  d3_Object* o2 = SpawnObject(D3_KIND_MESH, "h2");
  AddObjectDrawData(o1);
  AddObjectDrawData(o2);
  d3io_AttachStockObject(o1, &o1->DrawData->Models[0], "hof_0");
  d3io_AttachStockObject(o2, &o2->DrawData->Models[0], "hof_0");
  // One reference from the get and one per attachment make 3. The release leaves 2 and disposing
  // o1 leaves 1, so the object is still found. Disposing o2 frees it, and so must not be
  // dereferenced after that.
  EXPECT_EQ(so->RefCount, 3);
  EXPECT_EQ(o1->Model, &o1->DrawData->Models[0]);
  EXPECT_EQ(o1->DrawData->ModelCount, 1);
  EXPECT_EQ(o1->Model->FaceCount, 24);
  d3_ReleaseStockObject(so);  // the reference taken by the get
  d3_DisposeObject(o1);
  EXPECT_EQ(d3_FindStockObject("hof_0"), so);
  d3_DisposeObject(o2);
  EXPECT_EQ(d3_FindStockObject("hof_0"), nullptr) << "the last attachment's release frees it";
}

// A detail change attaches the geometry of one group again under the new
// rule: a level suffix "_0", "_1" or "_S" goes before the lookup, other
// names stay as they are, and other groups keep what they have.
std::vector<std::tuple<int, int, int>> g_progress;
// The callback is a plain function and cannot capture, so it stores its calls in a global. A test
// has to clear that list before it uses it.
void RecordProgress(int a, int b, int c) { g_progress.emplace_back(a, b, c); }

TEST_F(Geometry, ReloadingAGroupTakesTheBaseNameOfEachLevel) {
  Write("objects/hof.bgf", asw_BGF(BoxModel({"X"})));
  Write("objects/hof_S.bgf", asw_BGF(BoxModel({"X", "Y"})));
  Write("objects/zaun_2.bgf", asw_BGF(BoxModel({"X", "Y", "Z"})));
  Mount();
  ASSERT_NE(d3_LoadStockObject("hof_S", nullptr), nullptr);
  ASSERT_NE(d3_LoadStockObject("zaun_2", nullptr), nullptr);
  // The three files differ in their material count, 1 for hof, 2 for hof_S and 3 for zaun_2, so
  // the count shows which geometry is attached. Case b has a suffix that is no level, and case c
  // lies outside the reloaded group.
  struct Case {
    const char* name;
    const char* stock;
    int group;
    const char* after;
    int materials;
  } cases[] = {
      {"a", "hof_S", 5, "hof", 1},
      {"b", "zaun_2", 5, "zaun_2", 3},
      {"c", "hof_S", 6, "hof_S", 2},
  };
  d3_Object* objects[3];
  for (int i = 0; i < 3; i++) {
    d3_Object* o = objects[i] = SpawnObject(D3_KIND_MESH, cases[i].name);
    d3_LinkObject(o);
    o->Group = cases[i].group;
    AddObjectDrawData(o);
    d3io_AttachStockObject(o, &o->DrawData->Models[0], cases[i].stock);
    ASSERT_NE(o->Model, nullptr);
  }
  g_progress.clear();
  d3_ReloadStockObjects(D3_MASK_MESH, 5, RecordProgress);
  // The last number is 2 because only the two objects of group 5 count, and the middle one runs
  // from 0. Further calls may follow; they are not checked.
  ASSERT_GE(g_progress.size(), 2u);
  EXPECT_EQ(g_progress[0], std::make_tuple(0, 0, 2));
  EXPECT_EQ(g_progress[1], std::make_tuple(0, 1, 2));
  for (int i = 0; i < 3; i++) {
    const d3_Object* o = objects[i];
    ASSERT_NE(o->Model, nullptr) << cases[i].name;
    const d3_StockObject* so = (const d3_StockObject*)o->Model->Stock;
    EXPECT_STREQ(so->Name, cases[i].after) << cases[i].name;
    EXPECT_EQ(so->MaterialCount, cases[i].materials) << cases[i].name;
  }
  for (d3_Object* o : objects) d3_DisposeObject(o);
}

// Damaged copies of a good file: each is refused (or loads without
// crashing when the damage is harmless) and leaves nothing allocated.
TEST_F(Geometry, BrokenFilesAreRejected) {
  asw_Bytes good = asw_BGF(BoxModel({"X"}));
  auto model_with = [](auto change) {
    asw_Model m = BoxModel({"X"});
    change(m.meshes[0].faces[3]);
    return asw_BGF(m);
  };
  // Patches the int32 after the first occurrence of a byte sequence.
  auto patch = [&](std::vector<uint8_t> seq, int32_t v) {
    asw_Bytes b = good;
    auto it = std::search(b.begin(), b.end(), seq.begin(), seq.end());
    EXPECT_NE(it, b.end());
    // EXPECT_NE records a failure but does not stop the test, so this check keeps the copy from
    // writing past the end when the sequence is missing.
    if (it != b.end()) memcpy(&*(it + seq.size()), &v, 4);
    return b;
  };
  struct Case {
    const char* what;
    asw_Bytes b;
  } cases[] = {
      {"face index past the points", model_with([](asw_Face& f) { f.p[0] = 50; })},
      {"negative face index", model_with([](asw_Face& f) { f.p[1] = -1; })},
      {"material reference past the materials", model_with([](asw_Face& f) { f.material = 7; })},
      {"point count above the limit", patch({24, 0, 0, 0, 0, 25}, 100000)},
      {"negative point count", patch({24, 0, 0, 0, 0, 25}, -5)},
      {"material count above the limit", patch({3, 4}, 100000)},
      {"negative material count", patch({3, 4}, -1)},
  };
  Mount();
  for (auto& c : cases) {
    EXPECT_EQ(d3_StockFromMemory(c.b.data(), c.b.size(), "x"), nullptr) << c.what;
  }
  // Every truncation: nothing crashes, nothing leaks.
  for (size_t n = 0; n < good.size(); n++) {
    d3_StockObject* so = d3_StockFromMemory(good.data(), n, "t");
    // A shortened file may still give an object, and both outcomes are accepted. The caller owns
    // the result and must free it, or the loop would leak.
    if (so) d3_FreeStockObject(so);
  }
  // A fast-load chunk with damaged counts or indices is refused as well.
  Write("objects/c.bgf", good);
  // The file was written after Mount, so the file system is closed and opened again on the same
  // root before the chunk is added.
  vfs_Close(0);
  ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
  ASSERT_TRUE(AddFLChunk("OBJECTS/C.BGF", 1));
  std::vector<uint8_t> chunked = Read("objects/c.bgf");
  size_t at = good.size() + 1 + 4 + 4;  // after token, size and id: M, P, F
  for (size_t field = 0; field < 3; field++)
    for (int32_t v : {-1, 1 << 20}) {
      // Each round starts from an intact copy, so exactly one count is wrong and a refusal can
      // only come from that one.
      asw_Bytes b = chunked;
      memcpy(&b[at + 4 * field], &v, 4);
      EXPECT_EQ(d3_FastChunkFromMemory(b.data(), b.size(), "x"), nullptr) << field << " " << v;
    }
  asw_Bytes b = chunked;
  int32_t p;
  memcpy(&p, &b[at + 4], 4);
  // Skips the three counts, p + 8 entries of 24 bytes and four more bytes to reach the first face
  // index. With p = 8 that is 12 + 16 * 24 + 4 = 400 bytes past at. A change of the chunk layout
  // must be followed here.
  size_t face0 = at + 12 + (size_t)(p + 8) * 24 + 4;
  // Valid indices run from 0 to p - 1, so p is the smallest one that must be refused.
  int32_t bad_index = p;
  memcpy(&b[face0], &bad_index, 4);
  EXPECT_EQ(d3_FastChunkFromMemory(b.data(), b.size(), "x"), nullptr);
  // The cuts start where the chunk is missing altogether. A step of 7 shares no factor with 4, so
  // they fall at every offset within the four-byte fields.
  for (size_t n = good.size(); n < chunked.size(); n += 7) {
    d3_StockObject* so = d3_FastChunkFromMemory(chunked.data(), n, "t");
    if (so) d3_FreeStockObject(so);
  }
}

// Every geometry file of the demo set loads, from a copy of the demo tree.
TEST_F(Geometry, TheDemoAssetsLoad) {
  const char* data = getenv("ORVEK_DATA");
  ASSERT_NE(data, nullptr);
  // Loading appends chunks to geometry files, so the test works on a copy and leaves the demo tree
  // unchanged. The old root is removed first so that only demo files are found.
  std::filesystem::remove_all(root);
  std::filesystem::copy(data, root, std::filesystem::copy_options::recursive);
  Mount(128);
  int loaded = 0;
  for (const auto& e : std::filesystem::directory_iterator(root + "objects")) {
    if (e.path().extension() != ".bgf") continue;
    std::string stem = e.path().stem().string();
    d3_StockObject* so = d3_LoadStockObject(stem.c_str(), nullptr);
    ASSERT_NE(so, nullptr) << stem;
    EXPECT_GT(so->FaceCount, 0) << stem;
    for (int m = 0; m < so->MaterialCount; m++) EXPECT_NE(so->TextureList[m], nullptr) << stem << " material " << m;
    loaded++;
  }
  // Without a minimum, a directory with no .bgf files would pass the loop unnoticed.
  EXPECT_GE(loaded, 8);
  d3_StockObject* house = d3_FindStockObject("haus_wohn_01");
  ASSERT_NE(house, nullptr);
  EXPECT_EQ(house->SetCount, 3) << "its texture sets";
  // Box[0] is the lowest corner and Box[7] the highest; element 1 is the height.
  EXPECT_LT(house->Box[0][1], 0.01f);
  EXPECT_GT(house->Box[7][1], 500.0f) << "walls and roof (6 m in centimetres) stand on y = 0";
  d3_StockObject* fig = d3_FindStockObject("figur_mann");
  ASSERT_NE(fig, nullptr);
  EXPECT_TRUE(fig->Flags & D3SO_ANIMATED);
  EXPECT_EQ(fig->NamedCount, 2);
  d3_Texture* fire = d3ts_FindTexture("FEUER_A0");
  ASSERT_NE(fire, nullptr);
  // A single texture entry carries all three frames.
  EXPECT_EQ(fire->FrameCount, 3);
}

}  // namespace
