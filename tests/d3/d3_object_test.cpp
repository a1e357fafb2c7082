/*
 * Builds small object trees in the current universe and checks how the engine walks, searches,
 * links, frees, clones, hides, dirties and reparents them. The tests mostly look at a tree through
 * d3_WalkObjects, with callbacks that append object names to a vector reached through g_seen, so a
 * walk is compared as an ordered list of names. D3Tree links the same seven objects before its
 * tests, after the camera that is already in the list, and the expected lists and block counts
 * follow from that layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3.h"
#include "d3_fixture.h"

namespace {

using D3Object = D3Test;

// The walks pass nullptr as callback data, so the callbacks reach their output through this
// pointer. It aims at a local vector of Walk or Dirty and is valid only while that function runs;
// set it before each walk.
std::vector<std::string>* g_seen;
signed char Record(d3_Object* o, void*) {
  g_seen->push_back(o->Name);
  return 1;
}
// A negative result leaves out the children of this object but goes on with its siblings. From r
// the walk therefore gives r, a, b, b1, Lamp: a1 is missing because a is a mesh, while b1 is still
// reached through the dummy b.
signed char SkipMeshChildren(d3_Object* o, void*) {
  g_seen->push_back(o->Name);
  return o->Kind == D3_KIND_MESH ? -1 : 1;
}
// Zero ends the whole walk and becomes the result of d3_WalkObjects. The name is stored before the
// comparison, so "b" itself is still in the list.
signed char StopAtB(d3_Object* o, void*) {
  g_seen->push_back(o->Name);
  return strcmp(o->Name, "b") == 0 ? 0 : 1;
}

// Runs one walk and returns the names in visiting order. A null start means the whole universe,
// and result is written only if the caller passes it.
std::vector<std::string> Walk(d3_Object* start, uint32_t mask, d3_WalkFn fn = Record, int* result = nullptr) {
  std::vector<std::string> seen;
  g_seen = &seen;
  int r = d3_WalkObjects(d3_CurUniversePtr, start, mask, fn, nullptr);
  if (result) *result = r;
  return seen;
}

// For a requested kind above 4 the name decides the final kind: a leading r gives 6, p gives 7, s
// gives 8, and the other names here give 5. So "Sun" asked for as 8 ends as 5, since the capital S
// does not count. Kinds up to 4 stay as requested whatever the name.
TEST_F(D3Object, LightKindsFollowTheFirstLetter) {
  struct Case {
    int kind;
    const char* name;
    int expect;
    bool shadow;
  } cases[] = {
      {5, "Licht", 5, false}, {5, "rLicht", 6, false}, {5, "pLicht", 7, false}, {6, "sLicht", 8, true},
      {8, "Sun", 5, false},   {4, "mesh", 4, false},   {2, "dummy_X", 2, false}, {0, "vol", 0, false},
  };
  for (const auto& c : cases) {
    d3_Object* o = SpawnObject(c.kind, c.name);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Kind, c.expect) << c.name;
    EXPECT_EQ(o->SavedKind, c.expect) << c.name;
    EXPECT_EQ((o->Flags2 & D3F2_CASTSSHADOW) != 0, c.shadow) << c.name;
    EXPECT_EQ(o->LightInfo != nullptr, c.kind > 4) << c.name;
    if (o->LightInfo) {
      EXPECT_EQ(o->LightInfo->FlickerPeriod, 15);
      EXPECT_FLOAT_EQ(o->LightInfo->FlickerDepth, 0.3f);
      EXPECT_FLOAT_EQ(o->LightInfo->FlickerFactor, 1.0f);
      EXPECT_FLOAT_EQ(o->LightInfo->Keys[6].Spare, 0.3f);
    }
    // The whole flag value is compared, so an extra bit set at creation fails here too.
    EXPECT_EQ(o->Flags, 0x95) << "root, dirty, model changed, persistent";
    EXPECT_EQ(o->Universe, d3_CurUniversePtr);
    d3_DisposeObject(o);
  }
  // Names are cut at the field.
  std::string longname(100, 'x');
  d3_Object* o = SpawnObject(4, longname.c_str());
  // The 100 characters are cut to 63 and the string is still terminated.
  EXPECT_EQ(strlen(o->Name), 63u);
  d3_DisposeObject(o);
}

// root r with children a (mesh, with child a1), b (dummy, with child b1), c.
class D3Tree : public D3Test {
 public:
  d3_Object *r, *a, *a1, *b, *b1, *c, *r2;
  // A parent is in place before its children are attached. The order of the attach calls is the
  // sibling order a, b, c, and r2, linked last, is the root after r. The walk lists depend on
  // both.
  void SetUp() override {
    D3Test::SetUp();
    r = SpawnObject(D3_KIND_DUMMY, "r");
    d3_LinkObject(r);
    a = SpawnObject(D3_KIND_MESH, "a");
    a1 = SpawnObject(D3_KIND_DUMMY, "a1");
    b = SpawnObject(D3_KIND_DUMMY, "b");
    b1 = SpawnObject(D3_KIND_MESH, "b1");
    // The field is c but the name is "Lamp", which is what the walk lists show. Its first letter
    // keeps the object at kind 5.
    c = SpawnObject(5, "Lamp");
    d3_AttachObject(r, a);
    d3_AttachObject(a, a1);
    d3_AttachObject(r, b);
    d3_AttachObject(b, b1);
    d3_AttachObject(r, c);
    r2 = SpawnObject(D3_KIND_MESH, "r2");
    d3_LinkObject(r2);
  }
};

// Walks go depth first, a parent before its children and these before the next sibling. From a
// child the walk runs on through the later siblings; 1023 is 511 plus the bit 512, which confines
// it to the subtree of the start. A root start does not run on to the next root even without that
// bit.
TEST_F(D3Tree, WalksByMaskAndCallbackResult) {
  struct Case {
    const char* what;
    d3_Object* D3Tree::*start;
    uint32_t mask;
    d3_WalkFn fn;
    int result;
    std::vector<std::string> seen;
  } cases[] = {
      {"whole universe", nullptr, 511, Record, 1, {"MegaCam", "r", "a", "a1", "b", "b1", "Lamp", "r2"}},
      {"meshes only", nullptr, D3_MASK_MESH, Record, 1, {"a", "b1", "r2"}},
      {"from a, its chain", &D3Tree::a, 511, Record, 1, {"a", "a1", "b", "b1", "Lamp"}},
      {"from a, subtree only", &D3Tree::a, 1023, Record, 1, {"a", "a1"}},
      {"root r stops at r2", &D3Tree::r, 511, Record, 1, {"r", "a", "a1", "b", "b1", "Lamp"}},
      {"negative skips mesh children", &D3Tree::r, 511, SkipMeshChildren, 1, {"r", "a", "b", "b1", "Lamp"}},
      {"zero stops everything", nullptr, 511, StopAtB, 0, {"MegaCam", "r", "a", "a1", "b"}},
      {"lights", &D3Tree::r, D3_MASK_LIGHT, Record, 1, {"Lamp"}},
  };
  for (const auto& cs : cases) {
    int result = -1;
    auto seen = Walk(cs.start ? this->*cs.start : nullptr, cs.mask, cs.fn, &result);
    EXPECT_EQ(seen, cs.seen) << cs.what;
    EXPECT_EQ(result, cs.result) << cs.what;
  }
  int result = -1;
  EXPECT_TRUE(Walk(nullptr, 0, Record, &result).empty());
  EXPECT_EQ(result, 0) << "mask 0 returns false and calls nothing";
  // A hidden object is skipped unless the mask has 0x80; its children are not.
  d3_ShowObject(a, 0);
  EXPECT_EQ(Walk(r, D3_MASK_MESH | D3_MASK_DUMMY), (std::vector<std::string>{"r", "a1", "b", "b1"}));
  EXPECT_EQ(Walk(r, D3_MASK_HIDDEN), (std::vector<std::string>{"a"}));
}

// When both an object and a name are given, both must match: b1 with "b1" is found, b1 with "a1"
// is not. With neither given the result is null.
TEST_F(D3Tree, FindByNameObjectAndStart) {
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, "b1"), b1);
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, "B1"), nullptr);
  EXPECT_EQ(d3_FindObjectNoCase(nullptr, 511, nullptr, "B1"), b1);
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, "b1"), nullptr) << "b1 is a mesh";
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, nullptr), nullptr);
  // With a start object only its subtree is searched, never what follows it.
  EXPECT_EQ(d3_FindObject(a, 511, nullptr, "b"), nullptr);
  EXPECT_EQ(d3_FindObject(a, 511, nullptr, "a1"), a1);
  EXPECT_EQ(a->Next, b) << "the chain is restored";
  EXPECT_EQ(d3_FindObject(r, 511, b1, nullptr), b1);
  EXPECT_EQ(d3_FindObject(a, 511, b1, nullptr), nullptr);
  EXPECT_EQ(d3_FindObject(r, 511, b1, "b1"), b1);
  EXPECT_EQ(d3_FindObject(r, 511, b1, "a1"), nullptr);
  // A leading "!" is not part of the name for lookups.
  strcpy(b->Name, "!hid");
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, "hid"), b);
  // A child's successor is its next sibling and a root's is the next root. The chain ends at the
  // last sibling, so c gives null and does not climb to r2.
  EXPECT_EQ(d3_NextInChain(a), b);
  EXPECT_EQ(d3_NextInChain(c), nullptr);
  EXPECT_EQ(d3_NextInChain(r), r2);
  EXPECT_EQ(d3_NextInChain(r2), nullptr);
}

TEST_F(D3Tree, RemovingAndDisposing) {
  m_Stats s0, s1;
  m_GetTotals(&s0);
  ASSERT_EQ(d3_RemoveObject(a), 1);
  EXPECT_EQ(r->Child, b) << "the second child becomes the first";
  EXPECT_EQ(b->Prev, nullptr);
  EXPECT_EQ(b->Next, c);
  m_GetTotals(&s1);
  EXPECT_EQ(s0.cur_blocks - s1.cur_blocks, 2) << "a and a1 freed";
  EXPECT_EQ(d3_RemoveObject(nullptr), 0);
  // Disposing the parent frees its whole child chain (b, b1 and the lamp
  // with its light block).
  d3_RemoveObject(r);
  // s0 is reused for the later reading, so the subtraction below is the other way round from the
  // one above.
  m_GetTotals(&s0);
  // The five blocks are r, b, b1, the lamp and its light block; a and a1 were freed by the first
  // removal.
  EXPECT_EQ(s1.cur_blocks - s0.cur_blocks, 5);
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, "r"), nullptr);
  EXPECT_EQ(d3_ListHead.Next->Next, r2) << "the camera, then r2";
  d3_Object* vol = SpawnObject(D3_KIND_POINT, "vol");
  d3_LinkObject(vol);
  EXPECT_FALSE(vol->Flags & D3F_LINKED) << "point volumes are never in the list";
  // The volume never got into the list, so it has to be disposed of directly.
  d3_DisposeObject(vol);
}

// An appended sibling joins the chain of the object it follows: d takes over a1's parent, while e
// becomes a root at the end of the list. A clone joins nothing, even if its source has a parent,
// so the caller must link it or dispose of it.
TEST_F(D3Tree, AppendSiblingAndClone) {
  d3_Object* d = SpawnObject(D3_KIND_DUMMY, "d");
  d3_AppendSibling(a1, d);
  EXPECT_EQ(a1->Next, d);
  EXPECT_EQ(d->Parent, a);
  EXPECT_FALSE(d->Flags & D3F_ISROOT);
  d3_Object* e = SpawnObject(D3_KIND_DUMMY, "e");
  d3_AppendSibling(r2, e);
  EXPECT_EQ(d3_ListTail.Prev, e);
  EXPECT_TRUE(e->Flags & D3F_ISROOT);

  c->LightInfo->Keys[3].Intensity = 2.5f;
  d3_SetObjectPosition3f(c, 1, 2, 3);
  d3_Object* k = CloneObject(c);
  ASSERT_NE(k, nullptr);
  EXPECT_STREQ(k->Name, "Lamp_");
  EXPECT_EQ(k->Kind, 5);
  EXPECT_EQ(k->Parent, nullptr);
  EXPECT_FALSE(k->Flags & (D3F_ISROOT | D3F_LINKED));
  EXPECT_TRUE(k->Flags & D3F_DIRTY);
  EXPECT_EQ(k->ObjAnim, nullptr);
  // The clone has its own light block holding copied values, so disposing of the clone leaves the
  // lamp's block alone.
  ASSERT_NE(k->LightInfo, c->LightInfo);
  EXPECT_FLOAT_EQ(k->LightInfo->Keys[3].Intensity, 2.5f);
  ExpectVec(k->Position, 1, 2, 3, 0);
  EXPECT_EQ(CloneObject(nullptr), nullptr);
  d3_DisposeObject(k);
}

// Hiding replaces Kind and keeps the real one in SavedKind, from which showing restores it. A
// second hide must not store the hidden kind there, or the object could not come back as a light.
// Showing also strips a leading "!" from the name.
TEST_F(D3Tree, HideShowAndNames) {
  d3_ShowObject(c, 0);
  EXPECT_EQ(c->Kind, D3_KIND_HIDDEN);
  d3_ShowObject(c, 0);
  EXPECT_EQ(c->SavedKind, 5) << "hiding twice keeps the real kind";
  strcpy(c->Name, "!Lamp");
  d3_ShowObject(c, 1);
  EXPECT_EQ(c->Kind, 5);
  EXPECT_STREQ(c->Name, "Lamp");
  d3_ShowObjectTree(r, 0);
  EXPECT_EQ(Walk(nullptr, D3_MASK_HIDDEN), (std::vector<std::string>{"r", "a", "a1", "b", "b1", "Lamp"}));
  d3_ShowObjectTree(r, 1);
  EXPECT_EQ(a->Kind, D3_KIND_MESH);
  EXPECT_EQ(b->Kind, D3_KIND_DUMMY);
  EXPECT_EQ(c->Kind, D3_KIND_LIGHT);
  EXPECT_EQ(r2->Kind, D3_KIND_MESH);
}

std::vector<std::string> Dirty() {
  std::vector<std::string> out;
  g_seen = &out;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, 511,
                 [](d3_Object* o, void*) -> signed char {
                   if (o->Flags & D3F_DIRTY) g_seen->push_back(o->Name);
                   return 1;
                 },
                 nullptr);
  return out;
}
// Sets the valid bits by hand, without computing matrices, so that a later setter can be seen to
// clear them.
void ClearDirty() {
  d3_WalkObjects(d3_CurUniversePtr, nullptr, 511,
                 [](d3_Object* o, void*) -> signed char {
                   o->Flags &= (uint8_t)~D3F_DIRTY;
                   o->Flags3 |= D3F3_WORLDVALID | D3F3_CAMERAVALID;
                   return 1;
                 },
                 nullptr);
}

// Every step starts from cleared marks, so a list shows the effect of one setter. Moving r reaches
// everything below it but not r2 or the camera; moving b leaves out its earlier sibling a.
TEST_F(D3Tree, DirtyMarksOfTheSetters) {
  ClearDirty();
  d3_SetObjectPosition3f(r, 5, 0, 0);
  EXPECT_EQ(Dirty(), (std::vector<std::string>{"r", "a", "a1", "b", "b1", "Lamp"}));
  EXPECT_FALSE(a1->Flags3 & D3F3_WORLDVALID);
  ClearDirty();
  d3_SetObjectPosition3f(b, 1, 0, 0);
  EXPECT_EQ(Dirty(), (std::vector<std::string>{"b", "b1", "Lamp"})) << "b, its subtree and what follows it";
  ClearDirty();
  d3_SetObjectPosition3f(d3_ActiveCamera, 0, 0, -100);
  // Eight is the camera plus the seven objects of the fixture.
  EXPECT_EQ(Dirty().size(), 8u) << "the view camera marks everything";
  ClearDirty();
  d3_SetObjectRotation3f(d3_ActiveCamera, 0, 0.5f, 0);
  EXPECT_EQ(Dirty().size(), 8u);
  EXPECT_TRUE(a1->Flags3 & D3F3_WORLDVALID) << "turning the camera keeps world matrices";
  EXPECT_FALSE(a1->Flags3 & D3F3_CAMERAVALID);
  // The camera's matrix is that of the negated angles.
  float m[16], neg[3] = {0, -0.5f, 0};
  d3_MatrixFromEuler(neg, m);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(d3_ActiveCamera->Matrix[i], m[i]);
}

// A refused move returns 0; a move to the parent the object already has returns 1 and keeps the
// sibling order.
TEST_F(D3Tree, ReparentingRules) {
  EXPECT_EQ(d3_SetParent(a, a1), 0) << "under its own descendant";
  EXPECT_EQ(d3_SetParent(a, a), 0);
  EXPECT_EQ(d3_SetParent(nullptr, r), 0);
  EXPECT_EQ(d3_SetParent(b, r), 1);
  EXPECT_EQ(r->Child, a) << "under its current parent: no change";
  EXPECT_EQ(a->Next, b);
  // A light's phase keys move with it into the new parent's space.
  d3_SetObjectPosition3f(r, 100, 0, 0);
  c->LightInfo->Keys[2].Position[0] = 1;
  ASSERT_EQ(d3_SetParent(c, nullptr), 1);
  // r is unturned at x = 100, so the key at x = 1 becomes 100 + 1 = 101 and the lamp's own x of 0
  // becomes 100.
  EXPECT_NEAR(c->LightInfo->Keys[2].Position[0], 101, 1e-3f);
  EXPECT_NEAR(c->Position[0], 100, 1e-3f);
}
}  // namespace
