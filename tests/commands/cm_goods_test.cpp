// The item commands change the model on every machine alike: objects are
// created, moved and removed in the lists their holders name.
#include "cm_fixture.h"

namespace {

// Runs the item commands through the loopback against two holders, a building and a person, that
// SetUp makes anew for each test. Create posts one command and steps once, so its result is in the
// model on return; other tests post several requests and let one Step run them all.
class GoodsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The building is itself made by a command, so its id can be read only after Step has run it;
    // the person is put straight into the model.
    int s = cm_RequestCreateGebaeude(10, -1, nullptr, 1);
    Step();
    ASSERT_EQ(cm_GetRequestState(s), CM_DONE);
    geb = cm_GetRequestResult(s);
    slot = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(slot, GM_NO_SLOT);
    person = gm_Players[slot].PlayerID;
  }
  // Command 21 for the holder; the new object's id, or -1.
  int32_t Create(int32_t holder, int prot, const uint8_t* values31 = nullptr) {
    cm_Command c = Blank(21);
    // Command 21 holds the holder id at byte 16, the 16-bit prototype at 20 and 31 value bytes at
    // 22 to 52. Without values31 those bytes stay zero from Blank.
    cm_SetI32(&c, 16, holder);
    nt_SetU16(cm_Bytes(&c) + 20, static_cast<uint16_t>(prot));
    if (values31) memcpy(cm_Bytes(&c) + 22, values31, 31);
    int s = cm_PostCommand(&c);
    Step();
    return cm_GetRequestState(s) == CM_DONE ? cm_GetRequestResult(s) : -1;
  }
  static bool InList(gm_List l, int32_t id) {
    for (ObjektInst* o = gm_ListFirst(l); o; o = gm_NextObjekt(o))
      if (o->ObjID == id) return true;
    return false;
  }
  int32_t geb = -1, person = -1;
  uint16_t slot = GM_NO_SLOT;
};

TEST_F(GoodsTest, CreatedObjectTakesItsValuesAndBecomesTheLastObject) {
  uint8_t values[31];
  // The values 1 to 31 are all different and nonzero, so a shifted or shortened copy fails the
  // comparison.
  for (int i = 0; i < 31; ++i) values[i] = static_cast<uint8_t>(i + 1);
  int32_t id = Create(person, 341, values);
  ASSERT_GT(id, 0);
  ObjektInst* o = gm_GetObjektById(id);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(int{o->ObjProt}, 341);
  EXPECT_EQ(int32_t{o->HolderID}, person);
  EXPECT_EQ(memcmp(o->Werte, values, 31), 0);
  EXPECT_EQ(gm_LastCreated.object, id);
  EXPECT_TRUE(InList(gm_ListOf(&gm_Players[slot]), id));
  // An unknown holder refuses and creates nothing.
  int live = gm_LiveObjekte;
  EXPECT_EQ(Create(987654, 341), -1);
  EXPECT_EQ(gm_LiveObjekte, live);
}

TEST_F(GoodsTest, MovedObjectLeavesTheSourceAndStandsFirstAtTheDestination) {
  int32_t first = Create(geb, 342);
  int32_t moved = Create(person, 341);
  ASSERT_GT(first, 0);
  ASSERT_GT(moved, 0);
  int s = cm_RequestMoveItem(geb, person, moved);
  Step();
  ASSERT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_FALSE(InList(gm_ListOf(&gm_Players[slot]), moved));
  GebaeudeInst* g = gm_GetGebaeudeById(geb);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(int32_t{gm_ListFirst(gm_ListOf(g))->ObjID}, moved);
  EXPECT_TRUE(InList(gm_ListOf(g), first));
  // The list and the object's own HolderID must change together, as either can be used to find
  // where it lies.
  EXPECT_EQ(int32_t{gm_GetObjektById(moved)->HolderID}, geb);
  // Moving it again from the person finds it no longer there.
  s = cm_RequestMoveItem(geb, person, moved);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
}

TEST_F(GoodsTest, RemovalCommandsTakeObjectsOut) {
  int32_t a = Create(person, 341), b = Create(geb, 342), c = Create(geb, 343);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_GT(c, 0);
  // All three requests wait for the same Step and run in posting order. The third repeats the
  // first and must fail, because the object is gone by then.
  int s43 = cm_RequestRemoveListEntry(person, -1, a);
  int s74 = cm_RequestRemoveItem(b);
  int s_missing = cm_RequestRemoveListEntry(person, -1, a);
  Step();
  EXPECT_EQ(cm_GetRequestState(s43), CM_DONE);
  EXPECT_EQ(cm_GetRequestState(s74), CM_DONE);
  EXPECT_EQ(cm_GetRequestState(s_missing), CM_FAILED);
  EXPECT_EQ(gm_GetObjektById(a), nullptr);
  EXPECT_EQ(gm_GetObjektById(b), nullptr);
  // This object shares its holder with the removed b, which shows that only the named object goes.
  EXPECT_NE(gm_GetObjektById(c), nullptr);
}

TEST_F(GoodsTest, ServiceObjectCarriesItsConditionAndValues) {
  int s = cm_RequestCreateGottesdienstObjekt(geb, 12345, 0x7B0321);
  Step();
  ASSERT_EQ(cm_GetRequestState(s), CM_DONE);
  ObjektInst* o = gm_GetObjektById(cm_GetRequestResult(s));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(int{o->ObjProt}, 437);
  EXPECT_EQ(int{o->Zustand}, 64);
  EXPECT_EQ(gm_GetI32(o->Werte, 0), 12345);
  // Of 0x7B0321 only the low 16 bits arrive, low byte first: 0x21 in byte 4 and 0x03 in byte 5.
  // The 0x7B does not spill into bytes 6 and 7.
  EXPECT_EQ(o->Werte[4] | o->Werte[5] << 8, 0x0321);
  EXPECT_EQ(o->Werte[6] | o->Werte[7] << 8, 0);
  // An unknown building refuses.
  s = cm_RequestCreateGottesdienstObjekt(987654, 1, 1);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
}

TEST_F(GoodsTest, RemoveByIdKillsPersonsRemovesBuildingsAndRefusesObjects) {
  int32_t obj = Create(person, 341);
  int sp = cm_RequestRemoveById(person);
  int sg = cm_RequestRemoveById(geb);
  int so = cm_RequestRemoveById(obj);
  int su = cm_RequestRemoveById(987654);
  Step();
  // Each request keeps its own state, so the two refusals do not disturb the removals run in the
  // same Step.
  EXPECT_EQ(cm_GetRequestState(sp), CM_DONE);
  EXPECT_EQ(cm_GetRequestState(sg), CM_DONE);
  EXPECT_EQ(cm_GetRequestState(so), CM_FAILED);
  EXPECT_EQ(cm_GetRequestState(su), CM_FAILED);
  EXPECT_EQ(gm_GetGebaeudeById(geb), nullptr);
}

}  // namespace
