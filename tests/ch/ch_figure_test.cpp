/*
 * Exercises a figure from creation to removal: taking a table slot, reading its motion set and
 * kind from the model name, carrying a cart and hand objects, blending motions and changing
 * universe. Every test runs on the fixture's small box models and starts with an empty figure
 * table, so slot numbers are predictable. The tests call the figure functions directly and move
 * the clock by hand, which lets them look at the state between two steps of a blend. Refusals are
 * checked through the return value and, where a message is due, the message counter and last text.
 */
#include <cstring>
#include <vector>

#include "ch_fixture.h"

namespace {

using ChFigures = ChTest;

TEST_F(ChFigures, TheTableHolds768FiguresAndRefusesThe769th) {
  std::vector<ch_t*> made;
  // Nothing was created before, so slots come out as 0, 1, 2 and so on. The index in made is
  // therefore also the slot, which the kill of made[300] below relies on.
  for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
    ch_t* f = ch_Create();
    ASSERT_NE(f, nullptr) << i;
    EXPECT_EQ(f->Slot, i);
    made.push_back(f);
  }
  // The message counter keeps running, so a refusal is measured against a value taken just before
  // the call and must add exactly one.
  const unsigned before = err_MessageCount();
  EXPECT_EQ(ch_Create(), nullptr);
  EXPECT_EQ(err_MessageCount(), before + 1);
  EXPECT_STREQ(err_LastMessage(), "ch_Create:Too many characters!");
  // A killed figure's slot is the next one given out.
  ASSERT_EQ(ch_Kill(made[300]), 1);
  EXPECT_EQ(ch_Characters[300], nullptr);
  ch_t* again = ch_Create();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Slot, 300);
  EXPECT_EQ(ch_CreateAt(12), nullptr) << "a used slot is refused";
  EXPECT_EQ(ch_Kill(nullptr), 0);
}

// The name is split at the underscore: the part before it becomes the base name, the part after it
// the motion set, and the set decides the kind. "solo" has no underscore, so its set is empty, the
// whole name is the base and it counts as a person. The horse casts a shadow but has no blob, and
// the rat has neither.
TEST_F(ChFigures, ModelNamesGiveMotionSetBaseNameAndKind) {
  struct Case {
    const char* model;
    const char* set;
    const char* base;
    int kind;
    bool shadow, blob;
  } cases[] = {
      {"mann_MANN", "MANN", "mann", CH_KIND_PERSON, true, true},
      {"pferd_PFERD", "PFERD", "pferd", CH_KIND_ANIMAL | CH_KIND_HORSE, true, false},
      {"hund_HUND", "HUND", "hund", CH_KIND_ANIMAL, true, true},
      {"ratte_RATTE", "RATTE", "ratte", CH_KIND_ANIMAL, false, false},
      {"solo", "", "solo", CH_KIND_PERSON, true, true},
  };
  for (const Case& c : cases) {
    const float p[3] = {0, 0, 0};
    ch_t* f = ch_Load(c.model, p);
    ASSERT_NE(f, nullptr) << c.model;
    EXPECT_STREQ(f->MotionSet, c.set) << c.model;
    EXPECT_STREQ(f->BaseName, c.base) << c.model;
    EXPECT_STREQ(f->Model, c.model);
    EXPECT_EQ(f->Kind, c.kind) << c.model;
    EXPECT_EQ((f->Mesh->Flags2 & 1) != 0, c.shadow) << c.model;
    EXPECT_EQ((f->Mesh->Flags2 & 2) != 0, c.blob) << c.model;
    EXPECT_EQ(f->Mesh->OwnerTag, 0x3000000u);
    EXPECT_EQ(f->Mesh->Flags3 & 3, 3);
    EXPECT_EQ(f->Mesh->Group, 2);
    EXPECT_EQ(f->ScriptId, -1);
    EXPECT_EQ(f->BuildingId, -1);
    EXPECT_EQ(f->RoomId, -1);
    EXPECT_FLOAT_EQ(f->SpeedFactor, 1.0f);
    EXPECT_TRUE(f->Flags & CH_F_IDLE);
    EXPECT_EQ(f->Universe, d3_CurUniversePtr);
  }
}

// The set is added to both names, but the folder and the extension appear only in the file name.
// In the stream table the suffix alone keeps the horse's walk apart from the man's. Backslashes in
// a motion name come out as slashes.
TEST_F(ChFigures, AHorseLoadsItsWalkFromItsOwnMotionFolder) {
  char file[160], name[160];
  ch_MotionFileName("PFERD", "bewegung/gehen", file, sizeof file);
  ch_MotionStockName("PFERD", "bewegung/gehen", name, sizeof name);
  EXPECT_STREQ(file, "character/PFERD/bewegung/gehen_PFERD.baf");
  EXPECT_STREQ(name, "bewegung/gehen_PFERD");
  ch_MotionFileName("MANN", "stehen\\stehen_newnoise", file, sizeof file);
  EXPECT_STREQ(file, "character/MANN/stehen/stehen_newnoise_MANN.baf");

  const float p[3] = {0, 0, 0};
  ch_t* horse = ch_Load("pferd_PFERD", p);
  ASSERT_NE(horse, nullptr);
  // Creation preloads the walk (with its root taken out) and the idle motion.
  tp_veranimstream* walk = d3_FindAnimStream("bewegung/gehen_PFERD");
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->RootExtracted, 1);
  tp_veranimstream* idle = d3_FindAnimStream("stehen/stehen_newnoise_PFERD");
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->RootExtracted, 0);
  EXPECT_EQ(d3_FindAnimStream("bewegung/gehen_MANN"), nullptr) << "streams are per motion set";
}

TEST_F(ChFigures, AMissingModelMakesNoFigure) {
  const float p[3] = {0, 0, 0};
  EXPECT_EQ(ch_Load("geist_GEIST", p), nullptr);
  EXPECT_EQ(ch_CountCharacters(-1, 1), 0);
  EXPECT_EQ(ch_Characters[0], nullptr) << "the slot is given back";
}

// Killing takes along what the figure holds: the cart, the object in its hand and both queue
// entries, which are still waiting because no frame has run. This differs from ch_DetachTransport,
// after which the cart object stays in the world.
TEST_F(ChFigures, KillingRemovesMeshCartHandObjectsAndQueue) {
  ch_t* f = Man();
  const float p[3] = {0, 0, 0};
  d3_Object* cart = d3_CreateStockObject(nullptr, p, p, "karren");
  ASSERT_NE(cart, nullptr);
  ASSERT_NE(ch_AttachTransport(f, cart), nullptr);
  ch_AttachObject(f, CH_PLACE_RIGHT, "kiste");
  ASSERT_NE(f->RightHand, nullptr);
  EXPECT_EQ(f->RightHand->Parent, f->Mesh);
  ch_PlayAnimation(f, "winken", 3);
  ch_PlayAnimation(f, "nicken", 1);
  EXPECT_EQ(ch_CountQueueEntries(), 2);
  EXPECT_EQ(ch_GetCharacterByObject(f->Mesh), f);
  ASSERT_EQ(ch_Kill(f), 1);
  EXPECT_EQ(ch_CountQueueEntries(), 0);
  EXPECT_EQ(ch_CountCharacters(-1, 1), 0);
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "karren"), nullptr);
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "mann_MANN"), nullptr);
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "kiste"), nullptr);
}

TEST_F(ChFigures, LookupAndCountingByUniverseAndPlace) {
  ch_t* a = Man(0, 0);
  ch_t* b = Man(100, 0);
  strcpy(a->Mesh->Name, "sp_17");
  EXPECT_EQ(ch_GetCharacterByName("SP_17"), a);
  EXPECT_EQ(ch_GetCharacterByName("sp_18"), nullptr);
  ch_SetVisible(b, 0);
  b->Mesh->Kind = D3_KIND_HIDDEN;  // as the engine marks a hidden object
  EXPECT_EQ(ch_CountCharacters(0, 0), 1);
  EXPECT_EQ(ch_CountCharacters(0, 1), 2);
  EXPECT_EQ(ch_CountCharacters(5, 1), 0);
  // The point is 1 unit from b and 101 from a, so a radius of 2 finds b alone. As b is hidden, the
  // same search without hidden figures finds nobody.
  const float at[3] = {101, 0, 0};
  EXPECT_EQ(ch_CountCharactersAt(-1, 1, at, 2.0f), 1);
  EXPECT_EQ(ch_CountCharactersAt(-1, 0, at, 2.0f), 0);
  b->Mesh->Kind = D3_KIND_MESH;
}

TEST_F(ChFigures, ACartStaysSeventyUnitsBehindAfterAnyMoves) {
  ch_t* f = Man();
  const float zero[3] = {0, 0, 0};
  d3_Object* cart = d3_CreateStockObject(nullptr, zero, zero, "karren");
  ASSERT_NE(cart, nullptr);
  d3_SetObjectRotation3f(f->Mesh, 0, 0.5f, 0);
  // Cart and figure both stand at the origin here, so there is no direction between them to go by.
  // Attaching must still put the cart 70 units away and give it the figure's heading of 0.5.
  ASSERT_NE(ch_AttachTransport(f, cart), nullptr);
  EXPECT_NEAR(Dist(cart->Position, f->Mesh->Position), 70.0f, 1e-3f);
  EXPECT_FLOAT_EQ(cart->Rotation[1], 0.5f);
  // Straight on, a sharp turn, a step back and a jump.
  const float path[][3] = {{10, 0, 5}, {25, 0, 20}, {25, 0, 60}, {-40, 0, 60}, {-35, 0, 55}, {300, 0, -200}};
  // The distance has to hold after each single move, whatever its length: the step back covers
  // about 7 units, the last jump about 421, six times the length of the coupling.
  for (const auto& p : path) {
    ch_SetPos(f, p);
    EXPECT_NEAR(Dist(cart->Position, f->Mesh->Position), 70.0f, 1e-2f) << p[0] << "," << p[2];
  }
  // The cart faces its figure: its forward axis points at it.
  float m[16];
  d3_BuildWorldMatrix(cart, nullptr, 0, m);
  // Dividing by the distance of 70 checked above gives a unit vector. Its dot product with the
  // cart's forward axis is the cosine of the angle between them, so 0.99 allows about 8 degrees.
  const float to[3] = {(f->Mesh->Position[0] - cart->Position[0]) / 70, 0, (f->Mesh->Position[2] - cart->Position[2]) / 70};
  EXPECT_GT(m[8] * to[0] + m[10] * to[2], 0.99f);
  ch_DetachTransport(f);
  EXPECT_EQ(f->Cart, nullptr);
  EXPECT_NE(d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "karren"), nullptr) << "the cart object stays";
  d3_RemoveObject(cart);
}

// ch_SetNextMotion only stores what comes next; ch_CheckAniMorph does the work on later calls. It
// first swaps the playing motion for a blend, and once that has run out it frees the blend stream
// and starts the stored motion. The pointer in first is kept because f->Motion is already null
// when the old slot is examined. The blend stream is named after the slot number, so two figures
// never share one.
TEST_F(ChFigures, MotionsChainThroughABlendMorph) {
  ch_t* f = Man();
  ASSERT_NE(ch_AttachAni(f, "winken", 1), nullptr);
  EXPECT_EQ(f->CallbackMark, 255);
  d3_MorphSlot* first = f->Motion;
  ASSERT_NE(ch_SetNextMotion(f, "nicken", 2), nullptr);
  EXPECT_EQ(ch_SetNextMotion(f, "winken", 1), nullptr) << "one next motion at a time";
  EXPECT_EQ(ch_MotionFinished(f), 0);
  char blend[32];
  snprintf(blend, sizeof blend, "morph_%i", f->Slot);
  // A motion still plays: the chain blends from it to the next one first.
  ch_CheckAniMorph(f);
  ASSERT_NE(f->Blend, nullptr);
  EXPECT_EQ(f->Motion, nullptr);
  EXPECT_NE(f->NextMotion, nullptr);
  EXPECT_EQ(first->Stream, nullptr) << "the old motion is stopped";
  ASSERT_NE(d3_FindAnimStream(blend), nullptr);
  EXPECT_EQ(d3_FindAnimStream(blend)->FrameCount, 2);
  // The blend runs out, then the next motion starts with its loops.
  int frames = 0;
  // Animating comes before the check, as in the fixture's frame, because the check must see how
  // far the blend has got. The limit of 200 turns a blend that never ends into a failure instead
  // of a hang.
  while (f->Blend && frames < 200) {
    tb_Ticks += 3;
    d3_AnimateObject(f->Mesh, tb_Ticks);
    ch_CheckAniMorph(f);
    frames++;
  }
  EXPECT_GT(frames, 1);
  EXPECT_EQ(d3_FindAnimStream(blend), nullptr) << "the blend stream is released";
  // The frame that ended the blend started the next motion.
  ASSERT_NE(f->Motion, nullptr);
  EXPECT_STREQ(f->Motion->Stream->Name, "nicken_MANN");
  EXPECT_EQ(f->Motion->Mode & D3A_PASSES, 2u);
  EXPECT_EQ(f->NextMotion, nullptr);
  // Ending the motion blends back to the model's own shape.
  ch_EndMotion(f);
  EXPECT_EQ(f->Motion, nullptr);
  ASSERT_NE(f->Blend, nullptr);
  EXPECT_NE(d3_FindAnimStream(blend), nullptr);
  // The motion counts as finished although the blend back is still running. ch_EndBlend cuts that
  // blend short and releases its stream at once.
  EXPECT_EQ(ch_MotionFinished(f), 1);
  ch_EndBlend(f);
  EXPECT_EQ(f->Blend, nullptr);
  EXPECT_EQ(d3_FindAnimStream(blend), nullptr);
}

TEST_F(ChFigures, MissingMotionsStartNothing) {
  ch_t* f = Man();
  EXPECT_EQ(ch_AttachAni(f, "tanzen", 1), nullptr);
  EXPECT_EQ(ch_AttachAni(f, "", 1), nullptr);
  EXPECT_EQ(f->Motion, nullptr);
  EXPECT_EQ(ch_SetNextMotion(f, "tanzen", 1), nullptr);
  EXPECT_EQ(ch_AttachMotion(f, CH_ACT_DEFAULT), nullptr) << "the empty default motion";
  // A figure without any motion reports finished, so an action that waits for the end of a missing
  // motion cannot get stuck.
  EXPECT_EQ(ch_MotionFinished(f), 1);
}

TEST_F(ChFigures, VisibilityAndUniverseMoves) {
  ch_t* f = Man();
  ch_SetVisible(f, 0);
  EXPECT_TRUE(f->Flags & CH_F_HIDDEN);
  ch_SetVisible(f, 1);
  EXPECT_FALSE(f->Flags & CH_F_HIDDEN);
  const unsigned before = err_MessageCount();
  ch_SetVisible(nullptr, 1);
  EXPECT_EQ(err_MessageCount(), before + 1);
  EXPECT_STREQ(err_LastMessage(), "ch_SetVisible(): invalid character");

  // The move has to change the universe of both the figure and its mesh. It also takes the blob
  // flag away on the way into a building and gives it back on the return to universe 0.
  ASSERT_EQ(ch_MoveCharacter2Universe(f, &d3_Universes[3]), 1);
  EXPECT_EQ(f->Universe, &d3_Universes[3]);
  EXPECT_EQ(f->Mesh->Universe, &d3_Universes[3]);
  EXPECT_FALSE(f->Mesh->Flags2 & 2) << "no blob shadow inside buildings";
  EXPECT_EQ(ch_CountCharacters(3, 1), 1);
  EXPECT_EQ(ch_CountCharacters(0, 1), 0);
  ASSERT_EQ(ch_MoveCharacter2Universe(f, &d3_Universes[0]), 1);
  EXPECT_TRUE(f->Mesh->Flags2 & 2);
  EXPECT_EQ(ch_MoveCharacter2Universe(f, nullptr), 0);
}

}  // namespace
