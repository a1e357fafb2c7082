/*
 * Checks how the engine keeps several universes, each with its own camera and object list, and how
 * lights, ambient colour and fog are interpolated over seven phases. d3_SelectUniverse decides
 * which universe the globals d3_ActiveCamera, d3_ListHead and d3_ListTail describe, so the same
 * globals are read before and after a switch. The tests that switch go back to universe 0 before
 * they end. The phase tests fill the keys with values that grow evenly with the phase, so that a
 * blended result can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "d3.h"
#include "d3_fixture.h"

namespace {

using D3Universe = D3Test;

TEST_F(D3Universe, SelectingAnUnusedUniverseGivesItMegaCam) {
  d3_Object* cam0 = d3_ActiveCamera;
  ASSERT_NE(cam0, nullptr);
  d3_Object* thing = SpawnObject(D3_KIND_MESH, "thing");
  d3_LinkObject(thing);
  // A position unlike the new camera's 0, 0, -256 shows later that universe 0's camera comes back
  // unchanged and was not reset.
  d3_SetObjectPosition3f(cam0, 1, 2, 3);
  ASSERT_EQ(d3_SelectUniverse(5), 1);
  EXPECT_EQ(d3_CurUniverse, 5);
  EXPECT_EQ(d3_CurUniversePtr, &d3_Universes[5]);
  ASSERT_NE(d3_ActiveCamera, nullptr);
  EXPECT_NE(d3_ActiveCamera, cam0);
  EXPECT_STREQ(d3_ActiveCamera->Name, "MegaCam");
  EXPECT_EQ(d3_ActiveCamera->Kind, D3_KIND_CAMERA);
  ExpectVec(d3_ActiveCamera->Position, 0, 0, -256, 0);
  ExpectVec(d3_Ambient, 200, 200, 200, 0);
  EXPECT_EQ(d3_ReservedWords[0], 4);
  EXPECT_EQ(d3_ReservedWords[1], 15);
  EXPECT_EQ(d3_ActiveCamera->Universe, &d3_Universes[5]);
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, "thing"), nullptr) << "universe 0's objects stay there";
  EXPECT_EQ(d3_UniverseChanged, 1);
  // Going back restores the camera with its position and the list.
  ASSERT_EQ(d3_SelectUniverse(0, 1), 1);
  EXPECT_EQ(d3_ActiveCamera, cam0);
  ExpectVec(cam0->Position, 1, 2, 3, 0);
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, "thing"), thing);
  // Indexes 64 and -1 are refused with 0, and the current universe stays 0.
  EXPECT_EQ(d3_SelectUniverse(64), 0);
  EXPECT_EQ(d3_SelectUniverse(-1), 0);
  EXPECT_EQ(d3_CurUniverse, 0);
}

TEST_F(D3Universe, SelectingTheCurrentOneOnlySetsTheChangedFlag) {
  d3_UniverseChanged = 0;
  d3_Object* cam = d3_ActiveCamera;
  d3_Object* first = d3_ListHead.Next;
  // With 1 as second argument the flag stays 0; with 0 it becomes 1. In both cases the camera and
  // the head of the list stay as they were.
  ASSERT_EQ(d3_SelectUniverse(0, 1), 1);
  EXPECT_EQ(d3_UniverseChanged, 0);
  ASSERT_EQ(d3_SelectUniverse(0, 0), 1);
  EXPECT_EQ(d3_UniverseChanged, 1);
  EXPECT_EQ(d3_ActiveCamera, cam);
  EXPECT_EQ(d3_ListHead.Next, first);
}

TEST_F(D3Universe, DeletingAnotherUniverseLeavesTheCurrentOneAsItWas) {
  d3_Object* a = SpawnObject(D3_KIND_MESH, "a");
  d3_LinkObject(a);
  d3_Object* cam = d3_ActiveCamera;
  d3_SelectUniverse(3, 1);
  d3_Object* b = SpawnObject(D3_KIND_MESH, "b");
  d3_LinkObject(b);
  EXPECT_EQ(b->Universe, &d3_Universes[3]);
  d3_SelectUniverse(0, 1);
  // Universe 3 is not selected here, so its objects are reached through FirstObject and not
  // through d3_ListHead. This also proves there is something for the deletion to remove.
  ASSERT_NE(d3_Universes[3].FirstObject, nullptr);
  ASSERT_EQ(d3_DeleteUniverse(3), 1);
  EXPECT_EQ(d3_Universes[3].FirstObject, nullptr);
  EXPECT_EQ(d3_Universes[3].Camera, nullptr);
  EXPECT_EQ(d3_CurUniverse, 0);
  EXPECT_EQ(d3_ActiveCamera, cam);
  // The whole chain of universe 0 is walked, head, camera, a, tail, to show that the deletion left
  // no foreign object in it and dropped none.
  EXPECT_EQ(d3_ListHead.Next, cam);
  EXPECT_EQ(cam->Next, a);
  EXPECT_EQ(a->Next, &d3_ListTail);
  EXPECT_EQ(d3_DeleteUniverse(64), 0);
  // Its next selection creates a new camera.
  d3_SelectUniverse(3, 1);
  ASSERT_NE(d3_ActiveCamera, nullptr);
  EXPECT_STREQ(d3_ActiveCamera->Name, "MegaCam");
  d3_SelectUniverse(0, 1);
  // Clearing the current one leaves only a fresh camera.
  d3_Ambient[0] = 17;
  d3_ClearUniverse();
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, "a"), nullptr);
  ASSERT_NE(d3_ActiveCamera, nullptr);
  EXPECT_STREQ(d3_ActiveCamera->Name, "MegaCam");
  EXPECT_EQ(d3_ListHead.Next, d3_ActiveCamera);
  EXPECT_EQ(d3_ActiveCamera->Next, &d3_ListTail);
  // The 17 written before the call is back at 200, so clearing resets the ambient colour as well
  // as the objects; day phase 4 holds the same 200.
  EXPECT_FLOAT_EQ(d3_Ambient[0], 200);
  EXPECT_FLOAT_EQ(d3_DayPhases[4].Ambient[0], 200);
}

TEST_F(D3Universe, MovingARootBetweenUniverses) {
  d3_Object* a = SpawnObject(D3_KIND_MESH, "a");
  d3_Object* child = SpawnObject(D3_KIND_DUMMY, "child");
  d3_LinkObject(a);
  d3_AttachObject(a, child);
  // Both refused moves must leave a where it was, because the valid move below still names
  // universe 0 as its source.
  EXPECT_EQ(d3_MoveObjectToUniverse(child, &d3_Universes[0], &d3_Universes[2]), 0) << "children cannot move";
  EXPECT_EQ(d3_MoveObjectToUniverse(a, &d3_Universes[1], &d3_Universes[2]), 0) << "not a root of universe 1";
  ASSERT_EQ(d3_MoveObjectToUniverse(a, &d3_Universes[0], &d3_Universes[2]), 1);
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, "a"), nullptr);
  EXPECT_EQ(a->Universe, &d3_Universes[2]);
  // The child was attached but never linked by itself; it changes universe along with its root.
  EXPECT_EQ(child->Universe, &d3_Universes[2]);
  d3_SelectUniverse(2, 1);
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, "child"), child);
  ASSERT_NE(d3_ActiveCamera, nullptr) << "the target got its camera";
  EXPECT_EQ(d3_ListHead.Next, d3_ActiveCamera);
  // The target's camera comes first and the moved root is appended at the tail, although universe
  // 2 had not been selected before the move.
  EXPECT_EQ(d3_ListTail.Prev, a);
  d3_SelectUniverse(0, 1);
}

TEST_F(D3Universe, LightPhases) {
  d3_Object* l = SpawnObject(5, "Lamp");
  d3_LinkObject(l);
  // Key k holds intensity k + 1, range 10k, x 100k and colour 20k, so a blend at phase p and
  // fraction f gives intensity p + 1 + f as long as p is below 6.
  for (int k = 0; k < 7; k++) {
    l->LightInfo->Keys[k].Intensity = (float)(k + 1);
    l->LightInfo->Keys[k].Range = 10.0f * k;
    l->LightInfo->Keys[k].Position[0] = 100.0f * k;
    l->LightInfo->Keys[k].Colour[1] = 20.0f * k;
  }
  // Phase, fraction and offset add up: 2 + 0.5 + 0.75 = 3.25 lies a quarter of the way from key 3
  // to key 4, giving intensity 4.25, range 32.5 and x 325. Phase 6 wraps round to key 0, so
  // halfway the intensity is (7 + 1) / 2 = 4.
  struct Case {
    const char* what;
    float offset;
    int phase;
    float fraction, intensity, range, x;
  } cases[] = {
      {"all on: linear", 0, 2, 0.5f, 3.5f, 25, 250},
      {"offset moves into the next phase", 0.75f, 2, 0.5f, 4.25f, 32.5f, 325},
      {"phase 6 runs towards 0", 0, 6, 0.5f, 4, 30, 300},
  };
  for (const auto& c : cases) {
    l->LightInfo->PhaseOffset = c.offset;
    ASSERT_EQ(d3_ApplyLightPhase(l, c.phase, c.fraction), 1) << c.what;
    EXPECT_NEAR(l->LightParams[1], c.intensity, 1e-4f) << c.what;
    EXPECT_NEAR(l->LightParams[0], c.range, 1e-4f) << c.what;
    EXPECT_NEAR(l->Position[0], c.x, 1e-3f) << c.what;
  }
  l->LightInfo->PhaseOffset = 0;
  // Off in phase 4, on in phase 5: nothing in the first half, phase 5's after.
  l->LightInfo->Keys[4].Intensity = 0;
  d3_ApplyLightPhase(l, 4, 0.25f);
  EXPECT_FLOAT_EQ(l->LightParams[1], 0);
  d3_ApplyLightPhase(l, 4, 0.75f);
  // Key 5's full intensity of 6 applies, not a blend with the 0 of key 4, which would give 4.5.
  EXPECT_FLOAT_EQ(l->LightParams[1], 6);
  // The colour is still blended while the intensity switches: from 80 to 100 at 0.75 gives 95.
  EXPECT_NEAR(l->Colour[1], 20 * 4.75f, 1e-3f);
  EXPECT_EQ(d3_ApplyLightPhase(l, 7, 0), 0);
  EXPECT_EQ(d3_ApplyLightPhase(l, 1, 1.5f), 0);
  EXPECT_EQ(d3_ApplyLightPhase(nullptr, 1, 0), 0);
  d3_ShowObject(l, 0);
  EXPECT_EQ(d3_ApplyLightPhase(l, 1, 0), 0) << "a hidden light is not a light";
}

TEST_F(D3Universe, DayPhasesAndFogPresets) {
  for (int p = 0; p < 7; p++) {
    d3_DayPhases[p].Ambient[0] = 10.0f * p;
    d3_DayPhases[p].SecondColour[2] = 1.0f * p;
    d3_DayPhases[p].Fog[1].Red = (uint8_t)(20 * p);
    d3_DayPhases[p].Fog[1].Start = 100.0f * p;
  }
  // Phase 6 blends into phase 0 for the fog presets too: red (120 + 0) / 2 = 60 and start (600 +
  // 0) / 2 = 300.
  ASSERT_EQ(d3_SetDayPhase(6, 0.5f, 1.0f, 0), 1);
  EXPECT_FLOAT_EQ(d3_Ambient[0], 30) << "halfway from phase 6 (60) to phase 0 (0)";
  EXPECT_FLOAT_EQ(d3_SecondColour[2], 3);
  EXPECT_EQ(d3_FogPresets[1].Red, 60);
  EXPECT_FLOAT_EQ(d3_FogPresets[1].Start, 300);
  ASSERT_EQ(d3_SetDayPhase(2, 0.25f, 0.5f, 0), 1);
  // The blend of 20 and 30 at 0.25 is 22.5, and brightness 0.5 halves it to 11.25.
  EXPECT_FLOAT_EQ(d3_Ambient[0], 11.25f) << "brightness scales the ambient";
  EXPECT_FLOAT_EQ(d3_SecondColour[2], 2.25f) << "but not the second colour";
  EXPECT_EQ(d3_SetDayPhase(7, 0, 1, 0), 0);
  EXPECT_EQ(d3_SetDayPhase(1, -0.1f, 1, 0), 0);

  // Brightness scales only the lights named with a leading "p".
  d3_Object* p = SpawnObject(5, "pTorch");
  d3_Object* q = SpawnObject(5, "Sun");
  d3_LinkObject(p);
  d3_LinkObject(q);
  // Equal keys make the blend 2 at any fraction, so a different result can only come from the
  // brightness: 2 * 0.25 = 0.5 for pTorch.
  for (int k = 0; k < 7; k++) p->LightInfo->Keys[k].Intensity = q->LightInfo->Keys[k].Intensity = 2;
  d3_SetDayPhase(3, 0.5f, 0.25f, 0);
  EXPECT_FLOAT_EQ(p->LightParams[1], 0.5f);
  EXPECT_FLOAT_EQ(q->LightParams[1], 2);

  d3_FogPresets[0] = d3_FogPreset{10, 20, 30, 0, 100, 200};
  d3_FogPresets[5] = d3_FogPreset{110, 121, 255, 0, 300, 1000};
  ASSERT_EQ(d3_SetFogPhase(0, 5, 1.0f), 1);
  EXPECT_FLOAT_EQ(d3_FogStart, 300);
  EXPECT_FLOAT_EQ(d3_FogEnd, 1000);
  // The preset's first value, 110 (0x6E), ends up in the lowest byte and its third, 255, in bits
  // 16 to 23.
  EXPECT_EQ(d3_ClearColour, 0x00FF796Eu);
  d3_FogFactor = 2.0f;
  ASSERT_EQ(d3_SetFogPhase(0, 5, 0.5f), 1);
  // d3_FogFactor multiplies the blended distances: (100 + 300) / 2 * 2 = 400 and (200 + 1000) / 2
  // * 2 = 1200.
  EXPECT_FLOAT_EQ(d3_FogStart, 400);
  EXPECT_FLOAT_EQ(d3_FogEnd, 1200);
  // (20 + 121) / 2 = 70.5 becomes 70 and (30 + 255) / 2 = 142.5 becomes 142. The factor does not
  // touch the colour.
  EXPECT_EQ(d3_ClearColour, (142u << 16) | (70u << 8) | 60u) << "bytes interpolated and truncated";
  EXPECT_EQ(d3_SetFogPhase(0, 6, 0.5f), 0);
  EXPECT_EQ(d3_SetFogPhase(0, 1, 1.5f), 0);
}
}  // namespace
