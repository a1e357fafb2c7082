/*
 * Runs queued actions through whole frames and checks what their handlers leave behind: turns,
 * motions, sitting, taking and dropping, universe changes, gates, fades, waits and idle motions. A
 * test queues an action, calls Frame so that the meshes animate before the figures update, and
 * then lets RunUntilIdle count the frames until the queue is empty. That count is -1 when the
 * limit is reached, so a handler that never ends shows up as a failed check. A frame normally
 * lasts 3 ticks, which is why durations are tested as ranges. A second fixture repeats the main
 * actions on the demo data, with its real models and motions.
 */
#include <cmath>
#include <cstring>

#include "ch_fixture.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "vfs.h"

namespace {

using ChHandlers = ChTest;

constexpr float kPi = 3.14159265f;

// A relative turn adds its degrees to the heading the figure has. From 0.3 a turn of -90 ends at
// 0.3 - 1.5708 = -1.2708, and the result is not wrapped into a positive range. A turn of 5 degrees
// still rotates the mesh through TurnAnim but plays no turning motion.
TEST_F(ChHandlers, TurnsEndAtTheirHeading) {
  struct Case {
    int degrees, absolute;
    float start;      // heading before
    float expected;   // mesh rotation y after
    bool motion;      // a turning motion plays
  } cases[] = {
      {90, 0, 0.0f, 90 * kPi / 180, true},
      {-90, 0, 0.3f, 0.3f - 90 * kPi / 180, true},
      {5, 0, 0.0f, 5 * kPi / 180, false},
  };
  for (const Case& c : cases) {
    ch_t* f = Man();
    d3_SetObjectRotation3f(f->Mesh, 0, c.start, 0);
    ch_AddAction(f, CH_ACT_TURN, c.degrees, c.absolute);
    Frame();
    EXPECT_EQ(f->Motion != nullptr, c.motion) << c.degrees;
    ASSERT_NE(f->TurnAnim, nullptr);
    const int frames = RunUntilIdle(f);
    ASSERT_GT(frames, 0) << c.degrees;
    EXPECT_NEAR(f->Mesh->Rotation[1], c.expected, 1e-3f) << c.degrees;
    EXPECT_EQ(f->TurnAnim, nullptr);
    EXPECT_EQ(f->Mesh->ObjAnim, nullptr);
    // Each case makes its man at the origin, so the last one is removed before the next appears on
    // the same spot.
    ch_Kill(f);
  }
}

TEST_F(ChHandlers, AnAbsoluteTurnFacesTheGivenHeading) {
  ch_t* f = Man();
  d3_SetObjectRotation3f(f->Mesh, 0, 2.5f, 0);
  // Absolute headings are given as minus the heading in whole degrees.
  const int degrees = -60;
  ch_AddAction(f, CH_ACT_TURN, degrees, 1);
  ASSERT_GT(RunUntilIdle(f), 0);
  // The object is marked dirty before its axes are used, so that the direction comes from the
  // final rotation and not from an earlier matrix.
  d3_MarkObjectDirty(f->Mesh, 1);
  const float ahead[3] = {0, 0, 1};
  float dir[3];
  d3_RotateToWorld(f->Mesh, ahead, dir);
  float heading = d3_AngleBetween(ahead, dir);
  float want = 60 * kPi / 180;
  // Headings wrap at a full circle, so the shorter way round counts. For 0.001 and 6.282 the plain
  // difference is 6.281, but 2 pi minus that is only about 0.002.
  float diff = std::fmod(std::fabs(heading - want), 2 * kPi);
  EXPECT_LT(std::min(diff, 2 * kPi - diff), 1e-3f) << heading;
}

TEST_F(ChHandlers, ASmallTurnPlaysNoMotionAndLastsEightUnits) {
  ch_t* f = Man();
  ch_AddAction(f, CH_ACT_TURN, 5, 0);
  Frame(1);
  EXPECT_EQ(f->Motion, nullptr);
  ASSERT_NE(f->TurnAnim, nullptr);
  // The key lasts 8 units of 3 ticks, 24 ticks in all, which is about eight frames of the usual
  // length.
  EXPECT_EQ(f->TurnAnim->Keys[0].Duration, 8 * 3);
  ASSERT_GT(RunUntilIdle(f), 0);
}

// The motion needs two frames to appear. On its first run the handler only sets the next motion,
// and the motion itself is playing after the second frame, with the loop count in the pass bits of
// its mode.
TEST_F(ChHandlers, PlayingAMotionRunsItsLoopsThenEnds) {
  ch_t* f = Man();
  ASSERT_EQ(ch_PlayAnimation(f, "nicken", 2), 1);
  Frame();
  EXPECT_NE(f->NextMotion, nullptr) << "first run sets the next motion";
  Frame();
  ASSERT_NE(f->Motion, nullptr);
  EXPECT_STREQ(f->Motion->Stream->Name, "nicken_MANN");
  EXPECT_EQ(f->Motion->Mode & D3A_PASSES, 2u);
  ASSERT_GT(RunUntilIdle(f), 0);
  EXPECT_EQ(f->Motion, nullptr);
}

TEST_F(ChHandlers, AStoppedMotionPlaysAtMostTwoMoreLoops) {
  ch_t* f = Man();
  ch_PlayAnimation(f, "nicken", 10);
  Frame();
  Frame();
  ASSERT_NE(f->Motion, nullptr);
  ch_StopActions(f);
  Frame();
  EXPECT_LE(f->Motion->Mode & D3A_PASSES, 2u);
  // 8 frames of 2 units x 3 ticks: one loop is 42 ticks; two loops and a
  // margin must do.
  EXPECT_GT(RunUntilIdle(f, 40), 0);
}

TEST_F(ChHandlers, AMotionHeldUntilStoppedKeepsTheFigureBusy) {
  ch_t* f = Man();
  ch_PlayAnimation(f, "winken", -1);
  // One pass of this motion is 5 steps of 6 ticks, 30 ticks. After 60 frames, 180 ticks have gone
  // by, so a motion that ended by itself would have left the queue long ago.
  for (int i = 0; i < 60; i++) Frame();
  EXPECT_NE(f->Queue, nullptr) << "holds its last pose";
  EXPECT_TRUE(f->Flags & CH_F_BUSY);
  ch_StopActions(f);
  ASSERT_GT(RunUntilIdle(f), 0);
  EXPECT_FALSE(f->Flags & CH_F_BUSY);
}

TEST_F(ChHandlers, AMissingMotionEndsItsAction) {
  ch_t* f = Man();
  ch_PlayAnimation(f, "tanzen", -1);
  EXPECT_EQ(RunUntilIdle(f, 3), 1);
  EXPECT_FALSE(f->Flags & CH_F_BUSY);
  ch_AddAction(f, CH_ACT_ONCE);
  EXPECT_EQ(RunUntilIdle(f, 3), 1) << "a one-shot without a motion";
}

// The sitting motion lives in SitMotion, apart from Motion, because it has to outlast its action.
// Once the action ends, the figure is free for other work while the pose and the sitting flag
// remain. Only getting up clears both.
TEST_F(ChHandlers, SittingDownAndGettingUp) {
  ch_t* f = Man();
  ASSERT_NE(ch_SitDown(f, "sitzend/hinsetzen"), nullptr);
  Frame();
  EXPECT_TRUE(f->Flags & CH_F_BUSY);
  ASSERT_NE(f->SitMotion, nullptr);
  ASSERT_GT(RunUntilIdle(f), 0);
  EXPECT_TRUE(f->Flags & CH_F_SITTING);
  EXPECT_FALSE(f->Flags & CH_F_BUSY);
  EXPECT_NE(f->SitMotion->Stream, nullptr) << "the sitting pose stays";
  ASSERT_EQ(ch_GetUp(f, "sitzend/aufstehen"), 1);
  ASSERT_GT(RunUntilIdle(f), 0);
  EXPECT_FALSE(f->Flags & CH_F_SITTING);
  EXPECT_EQ(f->SitMotion, nullptr);
}

TEST_F(ChHandlers, TakingAttachesTheObjectAtItsFrameAndDroppingRemovesIt) {
  ch_t* f = Man();
  const float zero[3] = {0, 0, 0};
  d3_Object* box = d3_CreateStockObject(nullptr, zero, zero, "kiste");
  ASSERT_EQ(ch_TakeObjectRight(f, "nehmen/nehmen", box, 6), 1);
  // The action has noted the model's name by now and creates its own copy for the hand, so the
  // original box can go before the motion even starts.
  d3_RemoveObject(box);
  bool seen_before = false;
  for (int i = 0; i < 400 && f->Queue; i++) {
    Frame();
    // The stream is tested as well as the slot, since a stopped slot has a null stream and its
    // frame number would mean nothing. The |= records that at least one frame before frame 6 was
    // seen with an empty hand; without it, the loop could pass without ever looking at that
    // stretch.
    if (f->Motion && f->Motion->Stream && f->Motion->Current < 6 && f->Queue) seen_before |= f->RightHand == nullptr;
    if (f->RightHand && f->Motion && f->Motion->Stream) {
      EXPECT_GE(f->Motion->Current, 6);
    }
  }
  EXPECT_TRUE(seen_before) << "the hand is empty before the frame";
  ASSERT_NE(f->RightHand, nullptr);
  EXPECT_STREQ(f->RightHand->Name, "kiste");
  EXPECT_STREQ(f->RightHandName, "kiste");

  ASSERT_EQ(ch_DropObjectRight(f, "nehmen/nehmen", nullptr, 4), 1);
  ASSERT_GT(RunUntilIdle(f), 0);
  EXPECT_EQ(f->RightHand, nullptr);
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "kiste"), nullptr);
}

TEST_F(ChHandlers, ATakeWithoutMotionAttachesAtOnceAndTheLeftHandDropsAlone) {
  ch_t* f = Man();
  // The entry is filled by hand and gets no motion name. There is then no frame to wait for, so
  // the object is attached on the first run. Data[2] selects the hand and Object names the model.
  ch_Action* t = ch_AddAction(f, CH_ACT_TAKE);
  t->Data[2] = CH_PLACE_LEFT;
  strcpy(t->Object, "kiste");
  EXPECT_EQ(RunUntilIdle(f, 2), 1);
  ASSERT_NE(f->LeftHand, nullptr);
  EXPECT_EQ(f->RightHand, nullptr);
  ch_DropObjectRight(f, "", nullptr, 0);
  EXPECT_EQ(RunUntilIdle(f, 2), 1);
  EXPECT_NE(f->LeftHand, nullptr) << "an empty right hand drops nothing";
  ch_DropObjectLeft(f, "", nullptr, 0);
  EXPECT_EQ(RunUntilIdle(f, 2), 1);
  EXPECT_EQ(f->LeftHand, nullptr);
}

TEST_F(ChHandlers, ChangingUniversePlacesTheFigureAtTheEntrance) {
  // The dummies are spawned while universe 3 is selected, so they belong to it. The selection then
  // goes back to 0, which makes the handler find them in a universe that is not the current one.
  ASSERT_EQ(d3_SelectUniverse(3, 0), 1);
  d3_Object* entrance = SpawnObject(D3_KIND_DUMMY, "dummy_EINGANG");
  d3_SetObjectPosition3f(entrance, 40, 0, -25);
  d3_LinkObject(entrance);
  d3_Object* back = SpawnObject(D3_KIND_DUMMY, "dummy_HINTEN");
  d3_SetObjectPosition3f(back, -70, 0, 10);
  d3_LinkObject(back);
  ASSERT_EQ(d3_SelectUniverse(0, 0), 1);
  // A dummy named in the action decides where the figure arrives. With an empty name, or one that
  // does not exist in the target universe, dummy_EINGANG at 40, -25 is used instead.
  struct Case {
    const char* dummy;
    float x, z;
  } cases[] = {{"", 40, -25}, {"dummy_HINTEN", -70, 10}, {"dummy_FEHLT", 40, -25}};
  for (const Case& c : cases) {
    ch_t* f = Man(5, 5);
    ch_Action* a = ch_AddAction(f, CH_ACT_UNIVERSE, 3, 17, 2);
    ASSERT_NE(a, nullptr);
    strcpy(a->Name, c.dummy);
    EXPECT_EQ(RunUntilIdle(f, 2), 1);
    EXPECT_EQ(f->Universe, &d3_Universes[3]) << c.dummy;
    EXPECT_EQ(f->BuildingId, 17);
    EXPECT_EQ(f->RoomId, 2);
    EXPECT_NEAR(f->Mesh->Position[0], c.x, 1e-3f) << c.dummy;
    EXPECT_NEAR(f->Mesh->Position[2], c.z, 1e-3f) << c.dummy;
    EXPECT_EQ(d3_CurUniverse, 0) << "the current universe is restored";
    ch_Kill(f);
  }
  // Given a position, the figure goes there and back to the town.
  ch_t* f = Man();
  // UsePos makes Pos the arrival point in place of a dummy. Each change takes one frame, so both
  // are done after two, and the way back leaves the figure at the z of 12 it had inside.
  ch_Action* a = ch_AddAction(f, CH_ACT_UNIVERSE, 3, 17, 2);
  a->UsePos = 1;
  a->Pos[0] = 11, a->Pos[2] = 12;
  ch_AddAction(f, CH_ACT_UNIVERSE, 0, -1, -1);
  EXPECT_EQ(RunUntilIdle(f, 3), 2);
  EXPECT_EQ(f->Universe, &d3_Universes[0]);
  EXPECT_NEAR(f->Mesh->Position[2], 12, 1e-3f);
}

TEST_F(ChHandlers, AnInvalidUniverseChangeIsDroppedWithItsMessage) {
  ch_t* f = Man();
  struct {
    int u, building;
    const char* text;
  } cases[] = {
      {-2, -1, "ch_Move2Universe(): Invalid universe (<0)!"},
      {0, 5, "ch_Move2Universe(): invalid combination of ids and universeindex (Action->Data[0]==0 && Action->Data[1]!=CH_ID_NONE)"},
      {4, -1, "ch_Move2Universe(): invalid combination of ids and universeindex (Action->Data[0]!=0 && Action->Data[1]==CH_ID_NONE)"},
  };
  for (const auto& c : cases) {
    // Queued directly, past the checks of the queuing functions.
    ch_Action* a = ch_AddAction(f, CH_ACT_WAIT, 0);
    // A wait is queued and then rewritten, because ch_AddAction would return null for these
    // combinations. The handler has to repeat the check itself: it logs the message, ends the
    // action in the same frame and leaves the figure in universe 0.
    a->Handler = ch_FnHandle(ch_Move2Universe);
    a->Type = CH_ACT_UNIVERSE;
    a->Data[0] = c.u, a->Data[1] = c.building, a->Data[2] = -1;
    EXPECT_EQ(RunUntilIdle(f, 1), 1);
    EXPECT_STREQ(err_LastMessage(), c.text);
    EXPECT_EQ(f->Universe, &d3_Universes[0]);
  }
}

TEST_F(ChHandlers, AGateFadesOutChangesUniverseAndFadesIn) {
  ch_t* f = Man();
  // With -1 for building and room, nothing indoors is being shown. Building 17 is therefore out of
  // sight, and this decides the hidden flag checked at the end.
  ch_ShownBuilding = -1, ch_ShownRoom = -1;
  ASSERT_NE(ch_UseGate(f, "dummy_EINGANG", "dummy_TUER", 3, 17, 2), nullptr);
  Frame();
  // The gate put its steps in front of itself and left.
  std::vector<int> types;
  for (const ch_Action* e = f->Queue; e; e = ch_NextAction(e)) types.push_back(e->Type);
  EXPECT_EQ(types, (std::vector<int>{CH_ACT_FADE, CH_ACT_UNIVERSE, CH_ACT_FADE}));
  EXPECT_STREQ(ch_NextAction(f->Queue)->Name, "dummy_EINGANG");
  ASSERT_GT(RunUntilIdle(f), 0);
  EXPECT_EQ(f->Universe, &d3_Universes[3]);
  EXPECT_EQ(f->BuildingId, 17);
  EXPECT_FALSE(f->Flags & CH_F_FADING);
  // The building is not the one shown: the figure arrives unseen.
  EXPECT_TRUE(f->Flags & CH_F_HIDDEN);
  // A gate into the universe the figure is in does nothing.
  ch_UseGate(f, "dummy_EINGANG", "dummy_TUER", 3, 17, 2);
  EXPECT_EQ(RunUntilIdle(f, 2), 1);
  EXPECT_EQ(ch_CountQueueEntries(), 0);
}

// Fading in shows the figure at the start, while fading out hides it only at the end; in between
// the fading flag is set. The first run comes 1 tick after the start and the others 3 ticks apart,
// so the 50 ticks end on a nearby frame and not on the exact tick.
TEST_F(ChHandlers, AFadeLastsFiftyTicks) {
  ch_t* f = Man();
  ch_SetVisible(f, 0);
  ch_AddAction(f, CH_ACT_FADE, 1);
  const uint32_t start = tb_Ticks;
  Frame(1);
  EXPECT_TRUE(f->Flags & CH_F_FADING);
  EXPECT_FALSE(f->Flags & CH_F_HIDDEN) << "shown while it fades in";
  ASSERT_GT(RunUntilIdle(f), 0);
  const uint32_t took = tb_Ticks - start;
  EXPECT_GE(took, 48u);
  EXPECT_LE(took, 54u);
  EXPECT_FALSE(f->Flags & (CH_F_FADING | CH_F_HIDDEN));
  ch_AddAction(f, CH_ACT_FADE, 0);
  ASSERT_GT(RunUntilIdle(f), 0);
  EXPECT_TRUE(f->Flags & CH_F_HIDDEN);
}

// The two figures stand 10 units apart and neither may step aside. Instead of fading into its
// neighbour, the figure puts a wait of 75 ticks in front of the fade and marks the other one. When
// the wait is over the fade starts from the beginning, so the total is at least the wait plus a
// whole fade.
TEST_F(ChHandlers, AFadeInNextToAnotherFigureWaitsAndStartsAgain) {
  ch_t* f = Man(0, 0);
  ch_t* other = Man(10, 0);
  other->Flags |= CH_F_NOSTEPASIDE;
  f->Flags |= CH_F_NOSTEPASIDE;
  ch_AddAction(f, CH_ACT_FADE, 1);
  Frame();
  ASSERT_NE(f->Queue, nullptr);
  EXPECT_EQ(f->Queue->Type, CH_ACT_WAIT);
  EXPECT_EQ(f->Queue->Data[0], 75);
  EXPECT_TRUE(other->Flags & CH_F_FADEWAIT);
  ch_Kill(other);
  const uint32_t start = tb_Ticks;
  ASSERT_GT(RunUntilIdle(f), 0);
  EXPECT_GE(tb_Ticks - start, 75u + 48u) << "the wait, then the whole fade";
  EXPECT_FALSE(f->Flags & CH_F_HIDDEN);
}

TEST_F(ChHandlers, AFadeInBesideAFigureThatStaysWaitsOnce) {
  // The neighbour never steps aside: after one wait of 75 ticks the fade
  // runs its 50 ticks and ends, and the queue behind it goes on.
  ch_t* f = Man(0, 0);
  ch_t* other = Man(10, 0);
  other->Flags |= CH_F_NOSTEPASIDE;
  f->Flags |= CH_F_NOSTEPASIDE;
  ch_AddAction(f, CH_ACT_FADE, 1);
  // This wait stands behind the fade only to show that the queue goes on. The upper bound of 155
  // ticks rules out a second wait, since two waits and a fade would take 200.
  ch_AddAction(f, CH_ACT_WAIT, 0);
  const uint32_t start = tb_Ticks;
  ASSERT_GT(RunUntilIdle(f), 0) << "the fade never ended";
  const uint32_t took = tb_Ticks - start;
  EXPECT_GE(took, 75u + 48u);
  EXPECT_LE(took, 75u + 80u) << "one wait, not two";
  EXPECT_FALSE(f->Flags & (CH_F_FADING | CH_F_HIDDEN));
  EXPECT_EQ(f->Queue, nullptr);
}



// The first run of a wait only notes the time, and the check comes with the next one, so even a
// wait of 0 takes two frames. A wait of 30 has to be exceeded, not just reached: in steps of 3
// ticks it ends at 33 or 36.
TEST_F(ChHandlers, WaitsAndVisibility) {
  ch_t* f = Man();
  ch_AddAction(f, CH_ACT_WAIT, 0);
  EXPECT_EQ(RunUntilIdle(f), 2) << "a wait of 0 ends on the run after the first";
  ch_AddAction(f, CH_ACT_WAIT, 30);
  const uint32_t start = tb_Ticks;
  ASSERT_GT(RunUntilIdle(f), 0);
  EXPECT_GT(tb_Ticks - start, 30u);
  EXPECT_LE(tb_Ticks - start, 36u);
  ch_AddAction(f, CH_ACT_WAIT, 100000);
  Frame();
  ch_StopActions(f);
  EXPECT_EQ(RunUntilIdle(f), 1) << "a stopped wait ends at once";
  ch_AddAction(f, CH_ACT_VISIBLE, 0);
  EXPECT_EQ(RunUntilIdle(f), 1);
  EXPECT_TRUE(f->Flags & CH_F_HIDDEN);
}

// Idle motions need three things at once: a figure outside universe 0, that universe being the
// current one, and a mesh inside the view. A Visibility of 0 means the mesh was drawn and 0x40
// that it lay outside. The motion is started with a pass count of 0, which loops without end, so a
// queued action has to stop it explicitly.
TEST_F(ChHandlers, IdleFiguresInsideBuildingsPlayIdleMotionsButNotInTheTown) {
  ch_t* town = Man();
  town->Mesh->DrawData->Visibility = 0;
  Frame();
  Frame();
  EXPECT_EQ(town->Motion, nullptr);
  ASSERT_EQ(ch_MoveCharacter2Universe(town, &d3_Universes[2]), 1);
  ASSERT_EQ(d3_SelectUniverse(2, 0), 1);
  town->Mesh->DrawData->Visibility = 0x40;
  Frame();
  EXPECT_EQ(town->Motion, nullptr) << "not while the mesh is outside the view";
  town->Mesh->DrawData->Visibility = 0;  // as the last frame drew it
  Frame();
  ASSERT_NE(town->Motion, nullptr);
  EXPECT_STREQ(town->Motion->Stream->Name, "stehen/stehen_newnoise_MANN");
  EXPECT_TRUE(town->Flags & CH_F_IDLERUNS);
  EXPECT_EQ(town->Motion->Mode & D3A_PASSES, 0u) << "endless";
  // An action stops the idle motion.
  ch_AddAction(town, CH_ACT_WAIT, 1);
  Frame();
  EXPECT_FALSE(town->Flags & CH_F_IDLERUNS);
  ASSERT_EQ(d3_SelectUniverse(0, 0), 1);
}

// The offset of 5 is added to the x of 10 before the figures update. The cleared flag shows that
// it has been used up.
TEST_F(ChHandlers, ThePivotOffsetFoldsIntoThePosition) {
  ch_t* f = Man(10, 20);
  f->PivotOffset[0] = 5;
  f->Flags |= CH_F_PIVOT;
  Frame();
  EXPECT_NEAR(f->Mesh->Position[0], 15, 1e-4f);
  EXPECT_FALSE(f->Flags & CH_F_PIVOT);
}

TEST_F(ChHandlers, CameraViewsSitInTheFiguresFrame) {
  ch_t* f = Man(100, 0);
  float p[3], r[3];
  ch_GetFigureCameraView(f, 3, p, r);
  ExpectVec(p, 100, 65, 0);
  // The sitting flag changes the view: its eye point lies at -3, 48, 36 from the figure, which
  // stands at x 100, and it looks back at the figure with a half turn.
  f->Flags |= CH_F_SITTING;
  ch_GetFigureCameraView(f, 0, p, r);
  ExpectVec(p, 97, 48, 36);
  ExpectVec(r, 0, kPi, 0);
}

}  // namespace

namespace {

// The figures of the demo data tree, as the game loads them.
class ChDemo : public D3Test {
 protected:
  // The paths and the data folder are set before ch_Open, as the module loads models and motions
  // through them. The folder comes from an environment variable, and the test fails when that is
  // not set.
  void SetUp() override {
    D3Test::SetUp();
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    d3_SetStockPath("objects/");
    d3ts_SetTexturePath("textures/");
    d3_SetAnimPath("animations/");
    d3_GeometryDetail = 2;
    ASSERT_EQ(vfs_init(data, 0), 1);
    ASSERT_EQ(InitTextures(128, 1), 1);
    tb_Ticks = 5000;
    ASSERT_EQ(ch_Open(), 1);
  }
  // The figures go first, because their meshes still use the stock objects and streams freed after
  // them. The file system closes last.
  void TearDown() override {
    ch_Close();
    d3_FreeAllStockObjects();
    d3_FreeAllAnimStreams();
    d3ts_Shutdown();
    vfs_Close(0);
    D3Test::TearDown();
  }
  void Frame() {
    tb_Ticks += 3;
    for (ch_t* f : ch_Characters)
      if (f && f->Mesh) d3_AnimateObject(f->Mesh, tb_Ticks);
    ch_Update();
  }
  int RunUntilIdle(ch_t* f) {
    for (int i = 1; i <= 600; i++) {
      Frame();
      if (!f->Queue) return i;
    }
    return -1;
  }
};

// Every model runs through the same round of sitting down, getting up and taking a box. The set in
// the name of the walk is read back from the figure, so a suffix such as MANN2 or KUTTE that was
// split wrongly would find no stream.
TEST_F(ChDemo, EveryTownSetSitsStandsAndTakes) {
  for (const char* model : {"arbeiter_MANN", "bauer_MANN2", "magd_FRAU", "feldarbeiter_SOLDAT", "moench_KUTTE",
                            "wirt_DICKER", "arbeiter_KARREN"}) {
    const float p[3] = {0, 0, 0};
    ch_t* f = ch_Load(model, p);
    ASSERT_NE(f, nullptr) << model;
    char walk[96];
    snprintf(walk, sizeof walk, "bewegung/gehen_%s", f->MotionSet);
    ASSERT_NE(d3_FindAnimStream(walk), nullptr) << model;
    EXPECT_GT(d3_FindAnimStream(walk)->FrameCount, 8);
    ASSERT_NE(ch_SitDown(f, "sitzend/hinsetzen"), nullptr);
    Frame();
    EXPECT_NE(f->SitMotion, nullptr) << model << ": the demo has its sitting motion";
    ASSERT_GT(RunUntilIdle(f), 0) << model;
    EXPECT_TRUE(f->Flags & CH_F_SITTING) << model;
    ch_GetUp(f, "sitzend/aufstehen");
    ASSERT_GT(RunUntilIdle(f), 0) << model;
    EXPECT_FALSE(f->Flags & CH_F_SITTING);
    const float zero[3] = {0, 0, 0};
    d3_Object* box = d3_CreateStockObject(nullptr, zero, zero, "kiste_01");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(ch_TakeObjectRight(f, "nehmen/nehmen", box, 5), 1);
    d3_RemoveObject(box);
    // Two frames are needed before Motion is filled, one to set the next motion and one to start
    // it.
    Frame();
    Frame();
    EXPECT_NE(f->Motion, nullptr) << model << ": the demo has its taking motion";
    ASSERT_GT(RunUntilIdle(f), 0) << model;
    ASSERT_NE(f->RightHand, nullptr) << model;
    EXPECT_STREQ(f->RightHand->Name, "kiste_01");
    ch_Kill(f);
  }
}

TEST_F(ChDemo, TheHorseAndTheCartsOfTheDemo) {
  const float p[3] = {0, 0, 0};
  ch_t* horse = ch_Load("pferd_PFERD", p);
  ASSERT_NE(horse, nullptr);
  EXPECT_EQ(horse->Kind, CH_KIND_ANIMAL | CH_KIND_HORSE);
  ASSERT_NE(d3_FindAnimStream("bewegung/gehen_PFERD"), nullptr);
  ch_t* driver = ch_Load("arbeiter_KARREN", p);
  ASSERT_NE(driver, nullptr);
  for (const char* cart_model : {"ob_KARREN_klein", "ob_KARREN_mittel", "ob_KARREN_GROSS"}) {
    d3_Object* cart = d3_CreateStockObject(nullptr, p, p, cart_model);
    ASSERT_NE(cart, nullptr) << cart_model;
    ASSERT_NE(ch_AttachTransport(driver, cart), nullptr);
    const float to[3] = {120, 0, 40};
    ch_SetPos(driver, to);
    const float* c = cart->Position;
    const float d[3] = {c[0] - 120, c[1], c[2] - 40};
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 70.0f, 1e-2f);
    // The cart is detached before it is removed, so the driver keeps no pointer to it. The driver
    // then returns to the origin, and each cart begins from the same place.
    ch_DetachTransport(driver);
    d3_RemoveObject(cart);
    ch_SetPos(driver, p);
  }
}

}  // namespace
