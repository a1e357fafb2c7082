#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "d3_asset_fixture.h"
#include "d3_render.h"
#include "d3ts.h"
#include "d8x_mesh.h"
#include "tb.h"

namespace {

using MorphAnim = D3Assets;

// Frames of a 24-point animated cube: frame f moves every point by
// (f, 2f, 0) x 0.1 plus point i's own wobble, and the root by (0, 0, f).
asw_Anim CubeAnim(int frames, int time_step = 2, float root_step = 1.0f) {
  asw_Model m = BoxModel({"X"}, true);
  asw_Anim a;
  a.named_names = {"hand"};
  for (int f = 0; f < frames; f++) {
    asw_AnimFrame fr;
    fr.time = f * time_step;
    for (size_t i = 0; i < m.meshes[0].points.size(); i++) {
      asw_Vec p = m.meshes[0].points[i];
      fr.points.push_back({p[0] + 0.1f * f + 0.01f * (float)(i % 5) * f, p[1] + 0.2f * f, p[2] + root_step * f});
    }
    fr.root_pos = {0, 0, root_step * f};
    fr.named[0] = {0.5f, 1, root_step * f, 0, 0, 0};
    a.frames.push_back(fr);
  }
  return a;
}

// A mesh object showing the animated cube in its slot 0.
d3_Object* CubeObject(const char* name) {
  d3_Object* o = SpawnObject(D3_KIND_MESH, name);
  AddObjectDrawData(o);
  d3io_AttachStockObject(o, &o->DrawData->Models[0], "wuerfel");
  d3_SetObjectRotation3f(o, 0, 0, 0);
  return o;
}

class Morph : public MorphAnim {
 protected:
  void Setup(const asw_Anim& a, const char* file = "w.baf") {
    Write("objects/wuerfel.bgf", asw_BGF(BoxModel({"X"}, true)));
    Write(std::string("animations/") + file, asw_BAF(a));
    Mount();
    ASSERT_NE(d3_GetStockObject("wuerfel", nullptr), nullptr);
    tb_Ticks = 1000;
  }
};

TEST_F(Morph, OffsetsAreQuantizedAgainstFrameZero) {
  asw_Anim a = CubeAnim(3);
  a.frames[2].time = 5;
  Setup(a);
  tp_veranimstream* s = d3_LoadAnimStream("w.baf", "gehen", 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(d3_LoadAnimStream("w.baf", "gehen", 0), s) << "found in stock by name";
  EXPECT_EQ(s->FrameCount, 3);
  EXPECT_EQ(s->PointCount, 24);
  EXPECT_EQ(s->First, 0);
  EXPECT_EQ(s->Last, 2);
  // Durations: time differences times 3, the last frame repeats the one before.
  EXPECT_EQ(s->Frames[0].Duration, 6);
  EXPECT_EQ(s->Frames[1].Duration, 9);
  EXPECT_EQ(s->Frames[2].Duration, 9);
  ExpectVec(s->Frames[2].RootPos, 0, 0, 2);
  for (int f = 0; f < 3; f++)
    for (int i = 0; i < 24; i++) {
      float want[3] = {0.1f * f + 0.01f * (i % 5) * f, 0.2f * f, 1.0f * f};
      for (int k = 0; k < 3; k++) {
        const d3_MorphFrame& fr = s->Frames[f];
        float got = fr.Offsets[3 * i + k] * fr.Step[k] + fr.Min[k];
        EXPECT_NEAR(got, want[k], fr.Step[k] + 1e-6f) << "frame " << f << " point " << i;
      }
    }
  EXPECT_EQ(d3_AnimStreamSize(s), (size_t)(3 * 24 + 192) * 3 + 364);
  // With root motion taken out, the offsets lose the root's movement.
  tp_veranimstream* r = d3_LoadAnimStream("w.baf", "gehen_root", 1);
  ASSERT_NE(r, nullptr);
  const d3_MorphFrame& f2 = r->Frames[2];
  EXPECT_NEAR(f2.Offsets[2] * f2.Step[2] + f2.Min[2], 0.0f, 1e-5f);
  EXPECT_NEAR(f2.Named[0][2], 0.0f, 1e-5f);
}

TEST_F(Morph, BrokenStreamsAreRefused) {
  asw_Bytes good = asw_BAF(CubeAnim(3));
  Setup(CubeAnim(2));
  tp_veranimstream* ok = d3_LoadBinaryAnimStream(good.data(), good.size(), "ok", 0);
  EXPECT_NE(ok, nullptr);
  d3_FreeAnimStream(ok);
  asw_Anim none = CubeAnim(1);
  none.frames.clear();
  asw_Anim newer = CubeAnim(2);
  newer.version = 0xABCD0002u;
  asw_Bytes no48 = good;
  no48[4] = 47;
  asw_Bytes many = good;
  int32_t frames = 1 << 30;
  memcpy(&many[4 + 1 + 4 + 1 + 4 + 1], &frames, 4);
  for (const asw_Bytes& b : {asw_BAF(none), asw_BAF(newer), no48, many})
    EXPECT_EQ(d3_LoadBinaryAnimStream(b.data(), b.size(), "bad", 0), nullptr);
  for (size_t n = 0; n < good.size(); n += 5) {
    tp_veranimstream* s = d3_LoadBinaryAnimStream(good.data(), n, "cut", 0);
    EXPECT_EQ(s, nullptr) << "cut at " << n;
    d3_FreeAnimStream(s);
  }
}

TEST_F(Morph, ReleasedStreamsStayCachedWithinTheBudget) {
  // Streams of 1 and 3 units: 1 unit = the size of the small stream.
  Write("objects/wuerfel.bgf", asw_BGF(BoxModel({"X"}, true)));
  Write("animations/a.baf", asw_BAF(CubeAnim(40)));
  Write("animations/b.baf", asw_BAF(CubeAnim(40)));
  Write("animations/c.baf", asw_BAF(CubeAnim(40 * 3 + 5)));
  Mount();
  struct Case {
    const char* released;
    bool other_older;
    bool other_kept, released_kept;
  } cases[] = {
      {"b.baf", true, true, true},    // 1 + 1 within a budget of 4
      {"c.baf", true, false, false},  // the older cached one goes first, then the released one
      {"c.baf", false, true, false},  // the released one is older: it alone goes
  };
  for (const auto& c : cases) {
    d3_FreeAllAnimStreams();
    tp_veranimstream* other = d3_LoadAnimStream("a.baf", "a", 0);
    tp_veranimstream* rel = d3_LoadAnimStream(c.released, "r", 0);
    ASSERT_TRUE(other && rel);
    size_t unit = d3_AnimStreamSize(other), mine = d3_AnimStreamSize(rel);
    // 4 units, or (for the large stream) its own size and one unit: the
    // released stream itself then leaves room for exactly one more.
    d3_AnimBudget = (uint32_t)(mine == unit ? 4 * unit : unit + mine);
    other->LastUse = c.other_older ? 10 : 30;
    rel->LastUse = c.other_older ? 30 : 10;
    rel->RefCount = 1;
    d3_ReleaseAnimStream(rel, 0);
    EXPECT_EQ(d3_FindAnimStream("a") != nullptr, c.other_kept) << c.released << " " << c.other_older;
    EXPECT_EQ(d3_FindAnimStream("r") != nullptr, c.released_kept) << c.released << " " << c.other_older;
  }
  // A budget below the stream's own size frees it at once.
  d3_FreeAllAnimStreams();
  tp_veranimstream* s = d3_LoadAnimStream("a.baf", "a", 0);
  d3_AnimBudget = 100;
  s->RefCount = 1;
  d3_ReleaseAnimStream(s, 0);
  EXPECT_EQ(d3_FindAnimStream("a"), nullptr);
}

TEST_F(Morph, OnePassPlaysOnceAndStopsOnTheLastFrame) {
  Setup(CubeAnim(4));
  ASSERT_NE(d3_LoadAnimStream("w.baf", "w", 0), nullptr);
  d3_Object* o = CubeObject("c");
  d3_MorphSlot* ms = d3_StartMorphAnim(o->Model, "w", 1 | D3A_KEEP, 0, D3M_RUNNING);
  ASSERT_NE(ms, nullptr);
  EXPECT_TRUE(ms->Mode & D3A_HOLD) << "one pass holds at the end";
  EXPECT_TRUE(d3_LevelAnimated(o->Model));
  for (uint32_t t = 1001; t < 1100; t++) d3_AnimateObject(o, t);
  EXPECT_FALSE(ms->Control & D3M_RUNNING);
  EXPECT_TRUE(ms->Mode & D3A_FINISHED);
  EXPECT_EQ(ms->Next, 3);
  float wn, wc;
  d3_MorphBlendWeights(ms, &wn, &wc);
  EXPECT_GT(wn, 0.8f) << "on the last frame";
  // The blended cube sits where the file's last frame put it.
  std::vector<float> pos(24 * 3), nrm(24 * 3);
  d3_BlendMorphPoints(o->Model, pos.data(), nrm.data());
  const d3_StockObject* so = (const d3_StockObject*)o->Model->Stock;
  EXPECT_NEAR(pos[1], so->Positions[0][1] + 0.6f * wn + 0.4f * wc, 0.02f);
  // Without keep the slot lets go of the stream when it ends.
  d3_StopMorphAnim(o->Model, "w");
  EXPECT_FALSE(d3_LevelAnimated(o->Model));
  d3_MorphSlot* again = d3_StartMorphAnim(o->Model, "w", 1, 0, D3M_RUNNING);
  ASSERT_NE(again, nullptr);
  for (uint32_t t = 1100; t < 1200; t++) d3_AnimateObject(o, t);
  EXPECT_EQ(again->Stream, nullptr);
  d3_DisposeObject(o);
}

TEST_F(Morph, EasedTwoFramesFollowTheCosineCurve) {
  asw_Anim a = CubeAnim(2, 10);  // durations 30 ticks
  Setup(a);
  d3_LoadAnimStream("w.baf", "w", 0);
  d3_Object* o = CubeObject("c");
  d3_MorphSlot* ms = d3_StartMorphAnim(o->Model, "w", D3A_EASE | 1, 0, D3M_RUNNING);
  ASSERT_NE(ms, nullptr);
  for (int tick : {0, 5, 15, 22}) {
    ms->Tick = tick;
    float wn, wc;
    d3_MorphBlendWeights(ms, &wn, &wc);
    float s = tick / 30.0f;
    EXPECT_NEAR(wn, (1 - cosf(s * (float)M_PI)) / 2, 1e-5) << tick;
    EXPECT_NEAR(wn + wc, 1.0f, 1e-6);
  }
  d3_DisposeObject(o);
}

TEST_F(Morph, TwoSlotsBlendByWeightAndTheMeshCarriesTheResult) {
  asw_Anim up = CubeAnim(2);
  asw_Anim still = CubeAnim(2);
  for (auto& f : still.frames) f.points = still.frames[0].points;
  Write("animations/still.baf", asw_BAF(still));
  Setup(up);
  d3_LoadAnimStream("w.baf", "w", 0);
  d3_LoadAnimStream("still.baf", "still", 0);
  d3_Object* o = CubeObject("c");
  d3_MorphSlot* a = d3_StartMorphAnim(o->Model, "w", 0, 0, 0);
  d3_MorphSlot* b = d3_StartMorphAnim(o->Model, "still", 0, 0, 0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  a->Tick = 3;  // half way through frame 0's 6 ticks
  a->Weight = 0.25f;
  b->Weight = 0.75f;
  std::vector<float> pos(24 * 3);
  d3_BlendMorphPoints(o->Model, pos.data(), nullptr);
  const d3_StockObject* so = (const d3_StockObject*)o->Model->Stock;
  // Slot a adds a quarter of half of frame 1's offset (y + 0.2); slot b adds nothing.
  EXPECT_NEAR(pos[1], so->Positions[0][1] + 0.25f * 0.5f * 0.2f, 0.003f);
  // The dynamic mesh holds the blended points at each point's expanded vertices.
  d8x_Mesh* m = d3_GetMorphMesh(o->Model);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m, so->Expanded);
  uint8_t* vb;
  d8x_MeshLockVertexBuffer(m, D8LOCK_READONLY, &vb);
  EXPECT_NEAR(((float*)vb)[1], pos[1], 1e-5);
  d8x_MeshUnlockVertexBuffer(m);
  EXPECT_EQ(d3_DominantMorphSlot(o->Model), b);
  EXPECT_EQ(d3_StartMorphAnim(o->Model, "nope", 0, 0, 0), nullptr);
  d3_DisposeObject(o);
}

TEST_F(Morph, RootMotionMovesTheObject) {
  Setup(CubeAnim(5));  // root moves 1 per frame, 6 ticks per frame
  d3_LoadAnimStream("w.baf", "extracted", 1);
  d3_LoadAnimStream("w.baf", "plain", 0);
  // Extracted: the object moves along as the frames advance.
  d3_Object* o = CubeObject("walker");
  ASSERT_NE(d3_StartMorphAnim(o->Model, "extracted", 0, D3M_ROOTPOS, D3M_RUNNING), nullptr);
  d3_AnimateObject(o, 1009);  // 9 ticks: frame 1, half way
  EXPECT_NEAR(o->Position[2], 1.5f, 1e-4);
  d3_AnimateObject(o, 1018);
  EXPECT_NEAR(o->Position[2], 3.0f, 1e-4);
  d3_DisposeObject(o);
  // Not extracted: the object moves by the whole pass when the pass wraps.
  d3_Object* p = CubeObject("looper");
  ASSERT_NE(d3_StartMorphAnim(p->Model, "plain", 0, D3M_ROOTPOS, D3M_RUNNING), nullptr);
  d3_AnimateObject(p, 1012);
  EXPECT_NEAR(p->Position[2], 0.0f, 1e-6);
  d3_AnimateObject(p, 1025);  // past frame 3's end (4 frames of 6 ticks to the last)
  EXPECT_NEAR(p->Position[2], 4.0f, 1e-4);
  d3_DisposeObject(p);
}

TEST_F(Morph, ABlendMorphMovesOneGeometryOntoAnother) {
  asw_Model moved = BoxModel({"X"}, true);
  for (auto& p : moved.meshes[0].points) p[1] += 2;
  Write("objects/hoch.bgf", asw_BGF(moved));
  Setup(CubeAnim(3));
  d3_StockObject* a = d3_FindStockObject("wuerfel");
  d3_StockObject* b = d3_LoadStockObject("hoch", nullptr);
  tp_veranimstream* w = d3_LoadAnimStream("w.baf", "w", 0);
  ASSERT_TRUE(a && b && w);
  tp_veranimstream* m = CreateMorphAnim(a, w, 2, nullptr, 0, b, "morph_1", 5);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(d3_FindAnimStream("morph_1"), m);
  EXPECT_EQ(m->Frames[0].Duration, 15);
  ExpectVec(m->Frames[1].RootPos, 0, 0, 2);  // root from the template frame
  for (int i = 0; i < 24; i++) {
    const d3_MorphFrame& f = m->Frames[1];
    EXPECT_NEAR(f.Offsets[3 * i + 1] * f.Step[1] + f.Min[1], 2.0f, 1e-5);
  }
  // From another stream's frame instead of a geometry.
  tp_veranimstream* n = CreateMorphAnim(a, w, 0, w, 2, nullptr, "morph_2", 4);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(memcmp(n->Frames[1].Offsets, w->Frames[2].Offsets, 72), 0);
  EXPECT_EQ(CreateMorphAnim(a, w, 0, nullptr, 0, nullptr, "none", 4), nullptr);
}

// The hand point of the cube's stream moves 1 along z per frame, 6 ticks a
// frame: an object carried from frame 1 to frame 3 follows the hand's
// movement since frame 1 on top of where it stood, and is let go at frame 3.
TEST_F(Morph, ACarriedObjectFollowsTheNamedPointForItsFrames) {
  Setup(CubeAnim(5));
  d3_LoadAnimStream("w.baf", "w", 0);
  d3_Object* o = CubeObject("carrier");
  d3_Object* box = SpawnObject(D3_KIND_DUMMY, "kiste");
  d3_SetObjectPosition3f(box, 10, 0, 0);
  d3_MorphSlot* ms = d3_StartMorphAnim(o->Model, "w", 0, 0, D3M_RUNNING);
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(d3_FrameGuard, 0) << "starting holds the frame off only while it runs";
  struct Refused {
    const char* point;
    int start, end;
  } refused[] = {{"fuss", 1, 3}, {"hand", 3, 3}, {"hand", -1, 2}, {"hand", 5, 7}};
  for (const Refused& r : refused)
    EXPECT_FALSE(d3_StartMorphCarry(o->Model, ms, box, r.point, r.start, r.end)) << r.point << r.start;
  d3_MorphSlot other = *ms;
  EXPECT_FALSE(d3_StartMorphCarry(o->Model, &other, box, "hand", 1, 3)) << "a slot of another level";
  ASSERT_TRUE(d3_StartMorphCarry(o->Model, ms, box, "HAND", 1, 3));
  EXPECT_TRUE(ms->Control & D3M_CARRYING);
  d3_AnimateObject(o, 1003);  // frame 0: before the carry
  ExpectVec(box->Position, 10, 0, 0);
  d3_AnimateObject(o, 1009);  // frame 1, half way: the hand moved 0.5
  ExpectVec(box->Position, 10, 0, 0.5f);
  d3_AnimateObject(o, 1015);  // frame 2, half way: 1.5
  ExpectVec(box->Position, 10, 0, 1.5f);
  d3_AnimateObject(o, 1019);  // frame 3: let go where it was
  EXPECT_EQ(ms->Carried, nullptr);
  EXPECT_FALSE(ms->Control & D3M_CARRYING);
  ExpectVec(box->Position, 10, 0, 1.5f);
  d3_DisposeObject(box);
  d3_DisposeObject(o);
}

TEST_F(Morph, AOneFrameStreamPlayedBackwardsStaysOnItsFrame) {
  Setup(CubeAnim(1));
  ASSERT_NE(d3_LoadAnimStream("w.baf", "w", 0), nullptr);
  d3_Object* o = CubeObject("c");
  d3_MorphSlot* ms = d3_StartMorphAnim(o->Model, "w", D3A_BACKWARDS | 3, 0, D3M_RUNNING);
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(ms->Current, 0);
  EXPECT_EQ(ms->Next, 0) << "there is no second frame to blend towards";
  for (uint32_t t = 1001; t < 1040; t++) {
    d3_AnimateObject(o, t);
    if (!ms->Stream) break;
    ASSERT_EQ(ms->Current, 0) << t;
    ASSERT_EQ(ms->Next, 0) << t;
  }
  d3_DisposeObject(o);
}

TEST_F(Morph, ACarriedObjectTurnsTheMovementWithItsOwnRotation) {
  // The hand moves along +z; a box turned a quarter about y takes that
  // movement turned with it: +z becomes -x.
  Setup(CubeAnim(5));
  d3_LoadAnimStream("w.baf", "w", 0);
  d3_Object* o = CubeObject("carrier");
  d3_Object* box = SpawnObject(D3_KIND_DUMMY, "kiste");
  d3_SetObjectPosition3f(box, 10, 0, 0);
  d3_SetObjectRotation3f(box, 0, 3.14159265f / 2, 0);
  d3_MorphSlot* ms = d3_StartMorphAnim(o->Model, "w", 0, 0, D3M_RUNNING);
  ASSERT_NE(ms, nullptr);
  ASSERT_TRUE(d3_StartMorphCarry(o->Model, ms, box, "hand", 1, 3));
  d3_AnimateObject(o, 1003);
  d3_AnimateObject(o, 1009);  // frame 1, half way: the hand moved 0.5
  ExpectVec(box->Position, 9.5f, 0, 0);
  d3_DisposeObject(box);
  d3_DisposeObject(o);
}

TEST_F(Morph, PartNamesBindChildrenToTheNamedPoints) {
  asw_Model figure = BoxModel({"X"}, true);
  figure.named.push_back({"d3_RightHand", {1, 2, 3}, {0, 0, 0}});
  Write("objects/figur.bgf", asw_BGF(figure));
  Write("objects/schwert.bgf", asw_BGF(BoxModel({"X"})));
  Setup(CubeAnim(3));
  ASSERT_NE(d3_GetStockObject("figur", nullptr), nullptr);
  d3_Object* o = SpawnObject(D3_KIND_MESH, "mann");
  AddObjectDrawData(o);
  d3io_AttachStockObject(o, &o->DrawData->Models[0], "figur");
  ASSERT_NE(o->Model, nullptr);
  const d3_StockObject* so = static_cast<const d3_StockObject*>(o->Model->Stock);
  ASSERT_EQ(so->NamedCount, 1);
  d3_Object* sword = d3_CreateStockObject(o, nullptr, nullptr, "schwert");
  ASSERT_NE(sword, nullptr);
  EXPECT_FALSE(d3_SetPartName(sword, "d3_Head")) << "the figure has no such point";
  EXPECT_STREQ(sword->DrawData->PartName, "");
  d3_Object* loose = d3_CreateStockObject(nullptr, nullptr, nullptr, "schwert");
  EXPECT_FALSE(d3_SetPartName(loose, "d3_RightHand")) << "a part needs a parent";
  d3_RemoveObject(loose);
  ASSERT_TRUE(d3_SetPartName(sword, "d3_RightHand"));
  EXPECT_STREQ(sword->DrawData->PartName, "d3_RightHand");
  // No slot moves the hand: the sword sits at the figure's own point, and
  // stays there while the figure is animated without it.
  ExpectVec(sword->Position, so->NamedPoints[0].First[0], so->NamedPoints[0].First[1], so->NamedPoints[0].First[2]);
  EXPECT_GT(fabsf(sword->Position[0]) + fabsf(sword->Position[1]) + fabsf(sword->Position[2]), 1.0f);
  d3_SetObjectPosition3f(sword, 0, 0, 0);
  d3_AnimateObject(o, 1003);
  ExpectVec(sword->Position, so->NamedPoints[0].First[0], so->NamedPoints[0].First[1], so->NamedPoints[0].First[2]);
  d3_DisposeObject(o);
}

TEST_F(Morph, TextureSetsSwitchTheMaterialsTextures) {
  Write("objects/kiste.bgf", asw_BGF(BoxModel({"HOLZ", "EISEN"})));
  Write("objects/kiste.TXS", asw_TXS({{"HOLZ", "EISEN"}, {"BIRKE", ""}, {"FEHLT", "GOLD"}}));
  for (const char* t : {"HOLZ", "EISEN", "BIRKE", "GOLD"}) Write(std::string("textures/") + t + ".bmp", Square(8));
  Setup(CubeAnim(2));
  d3_Object* o = d3_CreateStockObject(nullptr, nullptr, nullptr, "kiste");
  ASSERT_NE(o, nullptr);
  d3_ModelSlot* slot = o->Model;
  auto name = [&](int m) { return std::string(static_cast<d3_Texture*>(slot->Textures[m])->Name); };
  ASSERT_EQ(name(0), "HOLZ");
  EXPECT_TRUE(SelectTextureSet(o, slot, 0, 0)) << "already shown";
  // Set 1 names a texture for material 0 only: material 1 keeps its own.
  EXPECT_TRUE(SelectTextureSet(o, slot, 1, 1));
  EXPECT_EQ(slot->TextureSet, 1);
  EXPECT_EQ(name(0), "BIRKE");
  EXPECT_EQ(name(1), "EISEN");
  EXPECT_EQ(slot->DrawTextures[0], slot->Textures[0]);
  // Set 2: one name is missing; the other material still switches.
  EXPECT_FALSE(SelectTextureSet(o, slot, 2, 0));
  EXPECT_EQ(slot->TextureSet, 2);
  EXPECT_EQ(name(0), "BIRKE");
  EXPECT_EQ(name(1), "GOLD");
  // A set the model does not have changes nothing.
  EXPECT_FALSE(SelectTextureSet(o, slot, 3, 0));
  EXPECT_EQ(slot->TextureSet, 2);
  EXPECT_FALSE(SelectTextureSet(nullptr, slot, 1, 0));
  d3_RemoveObject(o);
  EXPECT_EQ(d3ts_FindTexture("BIRKE"), nullptr) << "the references went with the object";
}

TEST_F(Morph, GeometryIsReplacedTreesTurnTranslucentAndTexturesPreload) {
  Write("objects/kiste.bgf", asw_BGF(BoxModel({"HOLZ"})));
  Write("objects/fass.bgf", asw_BGF(BoxModel({"EISEN", "GOLD"})));
  for (const char* t : {"HOLZ", "EISEN", "GOLD", "BIRKE"}) Write(std::string("textures/") + t + ".bmp", Square(8));
  Setup(CubeAnim(2));
  d3_Object* o = d3_CreateStockObject(nullptr, nullptr, nullptr, "kiste");
  ASSERT_NE(o, nullptr);
  d3_Object* lid = d3_CreateStockObject(o, nullptr, nullptr, "kiste");
  ASSERT_NE(lid, nullptr);
  // The whole tree turns translucent, and back.
  const uint32_t half = 128;
  d3_SetTreeTextureVariant(o, &half);
  for (d3_Object* x : {o, lid}) {
    EXPECT_TRUE(x->Flags2 & D3F2_TRANSPARENT) << x->Name;
    EXPECT_EQ(x->Model->Transparency, half) << x->Name;
  }
  const uint32_t opaque = 255;
  d3_SetTreeTextureVariant(o, &opaque);
  EXPECT_FALSE(lid->Flags2 & D3F2_TRANSPARENT);
  // Preloading marks the textures the meshes show, and only those.
  d3_Texture* spare = d3ts_Load("BIRKE", 255, 0, 0);
  d3_PreloadTextures();
  EXPECT_TRUE(static_cast<d3_Texture*>(o->Model->Textures[0])->Flags & D3TS_PRELOADED);
  EXPECT_FALSE(spare->Flags & D3TS_PRELOADED);
  d3ts_Release(spare);
  // New geometry: the children go, the model is the new stock object's.
  ASSERT_TRUE(d3_ReplaceObjectGeometry(o, "fass"));
  EXPECT_EQ(o->Child, nullptr);
  ASSERT_NE(o->Model, nullptr);
  EXPECT_STREQ(static_cast<const d3_StockObject*>(o->Model->Stock)->Name, "fass");
  EXPECT_EQ(o->Model->MaterialCount, 2);
  EXPECT_EQ(d3ts_FindTexture("HOLZ"), nullptr) << "the old geometry's textures were released";
  EXPECT_FALSE(d3_ReplaceObjectGeometry(o, "fehlt"));
  EXPECT_EQ(o->Model, nullptr);
  d3_RemoveObject(o);
}

TEST(D3Folders, TheStartUpFoldersReachTheirLoaders) {
  const std::string stock = d3_GetStockPath();
  d3_SetFolders("tex/", "ani/", "obj/", "grp/", "skr/");
  EXPECT_STREQ(d3_GetStockPath(), "obj/");
  EXPECT_STREQ(d3_GetGroupFolder(), "grp/");
  EXPECT_STREQ(d3_GetScriptFolder(), "skr/");
  d3_SetStockDetail(4);
  EXPECT_EQ(d3_GeometryDetail, 4);
  d3_SetStockDetail(2);
  d3_SetFolders("textures/", "animations/", stock.c_str(), "groups/", "scripts/");
}

TEST_F(Morph, TheDemoFigureWalksForwardByItsRoot) {
  const char* data = getenv("ORVEK_DATA");
  ASSERT_NE(data, nullptr);
  std::filesystem::remove_all(root);
  std::filesystem::copy(data, root, std::filesystem::copy_options::recursive);
  Mount(128);
  ASSERT_NE(d3_LoadStockObject("figur_mann", nullptr), nullptr);
  tp_veranimstream* walk = d3_LoadAnimStream("figur_mann_gehen.baf", "gehen", 1);
  ASSERT_NE(walk, nullptr);
  // The demo set is in the world's centimetres: its stride is 1.4 m.
  EXPECT_GT(walk->Frames[walk->FrameCount - 1].RootPos[2], 100.0f) << "the root advances through the cycle";
  for (int f = 1; f < walk->FrameCount; f++) EXPECT_GT(walk->Frames[f].RootPos[2], walk->Frames[f - 1].RootPos[2]);
  d3_Object* o = SpawnObject(D3_KIND_MESH, "sp_1");
  AddObjectDrawData(o);
  d3io_AttachStockObject(o, &o->DrawData->Models[0], "figur_mann");
  d3_SetObjectRotation3f(o, 0, 0, 0);
  tb_Ticks = 0;
  ASSERT_NE(d3_StartMorphAnim(o->Model, "gehen", 0, D3M_ROOTPOS, D3M_RUNNING), nullptr);
  float last = o->Position[2];
  for (uint32_t t = 10; t <= 300; t += 10) {
    d3_AnimateObject(o, t);
    EXPECT_GE(o->Position[2], last) << t;
    last = o->Position[2];
  }
  EXPECT_GT(last, 140.0f) << "more than one cycle of 1.4 m was walked";
  d3_DisposeObject(o);
}

// ------------------------------------------------------------ keyframes

using Keyframes = D3Assets;

TEST(KeyframeNext, IndexTable) {
  struct Case {
    uint32_t mode;
    int current, expect;
  } cases[] = {
      {0, 3, 0}, {0, 1, 2}, {D3A_HOLD, 3, 4}, {D3A_PINGPONG, 3, 2}, {D3A_BACKWARDS, 0, 1}, {D3A_BACKWARDS, 2, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(d3_NextObjAnimKey(c.mode, c.current, 0, 3, 6), c.expect) << c.mode << " " << c.current;
  EXPECT_EQ(d3_NextObjAnimKey(D3A_HOLD, 3, 0, 3, 4), 3) << "hold stays on the last of 4";
}

d3_ObjAnimKey Key(int duration, float x, float y = 0, float z = 0, float ry = 0) {
  d3_ObjAnimKey k = {};
  k.Duration = duration;
  k.Pos[0] = x, k.Pos[1] = y, k.Pos[2] = z;
  k.Rot[1] = ry;
  return k;
}

TEST_F(Keyframes, LinearKeysMoveTheObjectFromItsStart) {
  Write("objects/hub.oam", asw_OAM(D3A_KEEP | D3A_HOLD, {{10, {0, 0, 0}, {0, 0, 0}}, {10, {3, 0, 0}, {0, 1, 0}},
                                                          {10, {3, 6, 0}, {0, 1, 0}}}));
  Mount();
  tb_Ticks = 500;
  d3_Object* o = SpawnObject(D3_KIND_MESH, "kiste");
  d3_SetObjectPosition3f(o, 10, 0, 0);
  d3_ObjAnim* a = d3_LoadObjectAnim("hub", o, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->KeyCount, 3);
  EXPECT_EQ(a->Keys[0].Duration, 30);
  EXPECT_EQ(a->Keys[2].Duration, 30) << "the last key takes the one before's duration";
  // A frame shows the tick reached by the frame before, then advances.
  d3_AnimateObject(o, 515);  // shows tick 0, advances to 15
  ExpectVec(o->Position, 10, 0, 0);
  d3_AnimateObject(o, 530);  // shows tick 15: half way to key 1; on to key 1
  ExpectVec(o->Position, 11.5f, 0, 0);
  EXPECT_NEAR(o->Rotation[1], 0.5f, 1e-5);
  d3_AnimateObject(o, 545);  // shows key 1, on to tick 15 of the second segment
  ExpectVec(o->Position, 13, 0, 0);
  EXPECT_TRUE(a->Control & D3K_RUNNING);
  d3_AnimateObject(o, 550);  // shows (13, 3, 0)
  ExpectVec(o->Position, 13, 3, 0);
  d3_AnimateObject(o, 600);  // reaches the last key: held there
  ExpectVec(o->Position, 13, 6, 0);
  EXPECT_EQ(o->ObjAnim, a) << "kept when it ends with bit 11";
  EXPECT_FALSE(a->Control & D3K_RUNNING);
  EXPECT_TRUE(a->Mode & D3A_FINISHED);
  d3_DisposeObject(o);
}

TEST_F(Keyframes, TwoSplineKeysEaseInAndOut) {
  Mount();
  d3_ObjAnimKey keys[2] = {Key(10, 0), Key(10, 1)};
  // Checked directly through the weights: a quarter of the way in time is
  // less than a quarter of the way in space, half way is half way.
  d3_Object* p = SpawnObject(D3_KIND_MESH, "p");
  d3_ObjAnim* b = CreateObjAnim(p, D3A_SPLINE | D3A_HOLD, 0, D3K_RUNNING, 2, keys);
  ASSERT_NE(b, nullptr);
  uint32_t start = p->FlickerStart;
  d3_AnimateObject(p, start + 8);   // shows tick 0
  d3_AnimateObject(p, start + 15);  // shows tick 8 of 30
  float s = 8 / 30.0f;
  EXPECT_NEAR(p->Position[0], 3 * s * s - 2 * s * s * s, 1e-5);
  EXPECT_LT(p->Position[0], s);
  d3_AnimateObject(p, start + 16);  // shows tick 15
  EXPECT_NEAR(p->Position[0], 0.5f, 1e-5);
  d3_DisposeObject(p);
}

TEST_F(Keyframes, ThreePassesWrapTwiceAndStopAtTheLastKey) {
  Mount();
  d3_Object* o = SpawnObject(D3_KIND_MESH, "k");
  d3_ObjAnimKey keys[3] = {Key(1, 0), Key(1, 1), Key(1, 2)};
  d3_ObjAnim* a = CreateObjAnim(o, 3 | D3A_KEEP, 0, D3K_RUNNING, 3, keys);
  ASSERT_NE(a, nullptr);
  uint32_t t = o->FlickerStart;
  int wraps = 0, last_current = 0;
  while ((a->Control & D3K_RUNNING) && t < o->FlickerStart + 1000) {
    d3_AnimateObject(o, ++t);
    if (a->Current < last_current) wraps++;
    last_current = a->Current;
  }
  EXPECT_EQ(wraps, 2);
  EXPECT_TRUE(a->Mode & D3A_FINISHED);
  ExpectVec(o->Position, 2, 0, 0);
  d3_DisposeObject(o);
}

TEST_F(Keyframes, HalfSpeedAdvancesEverySecondTick) {
  Mount();
  d3_Object* o = SpawnObject(D3_KIND_MESH, "k");
  d3_ObjAnimKey keys[2] = {Key(100, 0), Key(100, 1)};
  d3_ObjAnim* a = CreateObjAnim(o, 0, 0, D3K_RUNNING, 2, keys);
  ASSERT_NE(a, nullptr);
  a->Speed = 0.5f;
  uint32_t t = o->FlickerStart;
  std::vector<int> ticks;
  for (int i = 0; i < 6; i++) {
    d3_AnimateObject(o, ++t);
    ticks.push_back(a->Tick);
  }
  EXPECT_EQ(ticks, (std::vector<int>{0, 1, 1, 2, 2, 3}));
  d3_DisposeObject(o);
}

TEST_F(Keyframes, BrokenFilesGiveNoAnimation) {
  asw_Bytes good = asw_OAM(0, {{10, {0, 0, 0}, {0, 0, 0}}, {10, {1, 0, 0}, {0, 0, 0}}});
  asw_Bytes magic = good, row = good, rows = good, one = asw_OAM(0, {{10, {0, 0, 0}, {0, 0, 0}}});
  magic[0] ^= 1;
  row[16] = 87;
  int32_t many = 1000;
  memcpy(&rows[12], &many, 4);
  memcpy(&rows[4], &many, 4);
  Mount();
  d3_Object* o = SpawnObject(D3_KIND_MESH, "k");
  d3_ObjAnim* ok = d3_ObjAnimFromMemory(good.data(), good.size(), o, 1);
  ASSERT_NE(ok, nullptr);
  m_free(ok->Keys);
  m_free(ok);
  for (const asw_Bytes& b : {magic, row, one, asw_Bytes(good.begin(), good.begin() + 60)})
    EXPECT_EQ(d3_ObjAnimFromMemory(b.data(), b.size(), o, 1), nullptr);
  d3_ObjAnim* short_rows = d3_ObjAnimFromMemory(rows.data(), rows.size(), o, 1);
  ASSERT_NE(short_rows, nullptr) << "the two keys present are used";
  EXPECT_EQ(short_rows->KeyCount, 2);
  m_free(short_rows->Keys);
  m_free(short_rows);
  d3_DisposeObject(o);
}

}  // namespace
