// The object tools: moves and camera flights reach their targets at the
// times their durations give (a key's duration in frames of 3 ticks), a
// camera busy with a flight refuses other moves, animations start and stop
// by name, objects are set onto the ground, tints and universe counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "d3_asset_fixture.h"
#include "d3fl.h"
#include "d3t.h"
#include "tb.h"

namespace {

class Tools : public D3Assets {
 protected:
  // Owned by the fixture and freed in TearDown; it stays null in tests that do not call FlatFloor.
  d3_Floor* floor = nullptr;
  void TearDown() override {
    // The flight state is global and a test may end in mid-flight; left set, it would make the
    // camera look busy to the next test.
    d3t_CameraFlight = nullptr;
    d3t_CameraFlightActive = 0;
    // Cleared before the floor is freed, so the global does not point at released memory.
    d3_CurFloor = nullptr;
    d3fl_FreeFloor(floor);
    D3Assets::TearDown();
  }
  // A box of 1 x 1 x 1 from its origin up, as a stock object.
  d3_Object* Box(const char* name, float x, float y, float z) {
    // Needs WriteBox and Mount beforehand, because the model is always the stock object kiste; the
    // name passed in labels only this one object.
    d3_Object* o = SpawnObject(D3_KIND_MESH, name);
    d3_LinkObject(o);
    AddObjectDrawData(o);
    // The attach below finds the model by name, so it has to be in the stock first. EXPECT is used
    // because gtest's ASSERT cannot return from a function with a result.
    EXPECT_NE(d3_LoadStockObject("kiste", nullptr), nullptr);
    d3io_AttachStockObject(o, &o->DrawData->Models[0], "kiste");
    d3_SetObjectPosition3f(o, x, y, z);
    return o;
  }
  void WriteBox() {
    // The model's material names holz, so its picture is written along with it.
    Write("textures/holz.bmp", Square(16));
    Write("objects/kiste.bgf", asw_BGF(BoxModel({"holz"})));
  }
  d3_Object* Dummy(const char* name, float x, float y, float z, float ry) {
    d3_Object* o = SpawnObject(D3_KIND_DUMMY, name);
    d3_LinkObject(o);
    d3_SetObjectPosition3f(o, x + 100, y, z);   // the flight takes the second placement
    // With this flag the object carries a second placement: position in Colour, rotation in
    // LightParams. The first one lies 100 off in x, so a flight reading the wrong one would miss
    // clearly.
    o->Flags |= D3F_SECONDTRANSFORM;
    o->Colour[0] = x, o->Colour[1] = y, o->Colour[2] = z;
    o->LightParams[0] = 0, o->LightParams[1] = ry, o->LightParams[2] = 0;
    return o;
  }
  // A flat floor of 16 x 16 points 2 apart; height byte 64 lies at y = 0.
  void FlatFloor() {
    std::vector<uint8_t> h(16 * 16, 64), t(16 * 16, 0);
    d3_FloorDesc d = {};
    snprintf(d.Name, sizeof d.Name, "flach");
    // The descriptor points into local vectors, so these pointers are good only until FlatFloor
    // returns.
    d.HeightData = h.data();
    d.TextureData = t.data();
    d.MapSize = 16;
    d.Spacing = 2;
    d.HeightScale = 0.5f;
    floor = d3fl_Load(&d);
    // A failed ASSERT leaves only this helper; the calling test has to check HasFatalFailure
    // itself.
    ASSERT_NE(floor, nullptr);
    d3_CurFloor = floor;
  }
};

TEST_F(Tools, MoveReachesItsTargetAfterItsDuration) {
  WriteBox();
  Mount();
  // Set before the move, which counts from the current tick: 1000 + 20 x 3 = 1060 is its end.
  tb_Ticks = 1000;
  d3_Object* o = Box("kiste", 10, 0, 0);
  // 20 frames = 60 ticks to (30, 0, 6), turned by 1 about y.
  ASSERT_EQ(d3t_MoveObject(o, 30, 0, 6, 0, 1, 0, 20, 0), 1);
  ASSERT_NE(o->ObjAnim, nullptr);
  const d3_ObjAnim* a = static_cast<const d3_ObjAnim*>(o->ObjAnim);
  EXPECT_EQ(a->Mode, (uint32_t)(D3A_SPLINE | D3A_HOLD)) << "no passes, no keep: the move ends with itself";
  EXPECT_EQ(d3t_CameraFlight, nullptr) << "only camera moves are flights";
  // A frame shows the tick the frame before reached.
  d3_AnimateObject(o, 1030);
  // This frame shows tick 1030, half way through the move; the wide bounds leave the shape of the
  // spline open.
  d3_AnimateObject(o, 1040);
  EXPECT_GT(o->Position[0], 10.5f);
  EXPECT_LT(o->Position[0], 29.5f) << "on the way at tick 30 of 60";
  d3_AnimateObject(o, 1060);
  // The frame at 1060 reaches the end of the move, and this one shows it.
  d3_AnimateObject(o, 1070);
  ExpectVec(o->Position, 30, 0, 6, 1e-3f);
  EXPECT_NEAR(o->Rotation[1], 1.0f, 1e-4f);
  d3_DisposeObject(o);
}

TEST_F(Tools, CameraFlightPassesItsDummiesAtEvenShares) {
  tb_Ticks = 0;
  d3_Object* cam = d3_ActiveCamera;
  ASSERT_NE(cam, nullptr);
  d3_SetObjectPosition3f(cam, 0, 10, 0);
  // The flight begins at the camera's present place, so a known pose gives a known first key.
  d3_SetObjectRotation3f(cam, 0, 0, 0);
  Dummy("d1", 10, 10, 0, 0.5f);
  Dummy("d2", 10, 10, 10, 1.0f);
  Dummy("d3", 0, 20, 10, 1.5f);
  Dummy("d4", 0, 20, 0, 2.0f);
  // A name that is not there fails the whole flight.
  EXPECT_EQ(d3t_MoveObjectAlongPath(400, 2, "d1", "fehlt"), 0);
  EXPECT_EQ(d3t_CameraFlightActive, 0);
  ASSERT_EQ(d3t_MoveObjectAlongPath(400, 5, "d1", "", "d2", "d3", "d4"), 1) << "empty names are skipped";
  ASSERT_NE(d3t_CameraFlight, nullptr);
  EXPECT_EQ(d3t_CameraFlightActive, 1);
  const d3_ObjAnim* a = d3t_CameraFlight;
  // The start plus four dummies make five keys. The empty name counts in the argument 5 but gets
  // neither a key nor a share of the time: 400 / 4 = 100 frames, or 300 ticks, for each leg.
  ASSERT_EQ(a->KeyCount, 5);
  for (int i = 0; i < 4; i++) EXPECT_EQ(a->Keys[i].Duration, 100 * 3) << "400 frames over 4 dummies, key " << i;
  EXPECT_EQ(a->Mode, (uint32_t)(D3A_SPLINE | D3A_KEEP | D3A_HOLD));

  // Busy: no other camera move, no second flight.
  EXPECT_EQ(d3t_MoveObject(cam, 5, 5, 5, 0, 0, 0, 10, 0), 0);
  EXPECT_EQ(d3t_MoveObjectAlongPath(10, 1, "d1"), 0);
  EXPECT_EQ(cam->ObjAnim, a) << "the running flight is left as it was";

  // Each leg lasts 300 ticks, so dummy n is passed at tick 300 x n with its own position and turn.
  struct Pass {
    uint32_t tick;
    float x, y, z, ry;
  } passes[] = {{300, 10, 10, 0, 0.5f}, {600, 10, 10, 10, 1.0f}, {900, 0, 20, 10, 1.5f}, {1200, 0, 20, 0, 2.0f}};
  uint32_t t = 0;
  for (const Pass& p : passes) {
    // The frame at the key's tick, then one more to show it.
    for (; t < p.tick; t += 10) d3_AnimateObject(cam, t + 10);
    // One tick past the key is enough to show the key itself, as a frame displays what the one
    // before reached. t then goes back to the key's tick, so the next leg again steps in tens from
    // there.
    d3_AnimateObject(cam, p.tick + 1);
    t = p.tick;
    ExpectVec(cam->Position, p.x, p.y, p.z, 0.05f);
    EXPECT_NEAR(cam->Rotation[1], p.ry, 0.01f) << p.tick;
    d3t_Update();
    // Tick 1200 is the end of the last leg, so whether the flight still counts as active there is
    // left unchecked.
    if (p.tick < 1200) {
      EXPECT_EQ(d3t_CameraFlightActive, 1) << p.tick;
    }
  }
  // Three more frames, at 1210, 1220 and 1230, carry the animation past its end; d3t_Update then
  // drops the flight while the camera stays at the last dummy.
  for (int i = 0; i < 3; i++) d3_AnimateObject(cam, t += 10);
  d3t_Update();
  EXPECT_EQ(d3t_CameraFlight, nullptr) << "the finished flight is ended by the update";
  EXPECT_EQ(d3t_CameraFlightActive, 0);
  EXPECT_EQ(cam->ObjAnim, nullptr);
  ExpectVec(cam->Position, 0, 20, 0, 1e-3f);

  // A plain camera move is a flight too, with its target kept for the view.
  ASSERT_EQ(d3t_MoveObject(cam, 1, 2, 3, 0, 0.25f, 0, 10, 0), 1);
  EXPECT_EQ(d3t_CameraFlightActive, 1);
  // The target holds the position in elements 0 to 2 and the rotation from 3 on, so [2] is z and
  // [4] the turn about y.
  EXPECT_FLOAT_EQ(d3t_CameraTarget[2], 3);
  EXPECT_FLOAT_EQ(d3t_CameraTarget[4], 0.25f);
  // This flight is still running when the test ends; TearDown clears its globals.
  EXPECT_EQ(d3_CameraFlight(), 1);
}

TEST_F(Tools, ShortWayTurnsAcrossTheFullCircle) {
  WriteBox();
  Mount();
  tb_Ticks = 0;
  d3_Object* o = Box("kiste", 0, 0, 0);
  d3_SetObjectRotation3f(o, 0, 6.0f, 0);
  // The last argument, 8, asks for the short way round. The position stays the same, so only the
  // turn is tested.
  ASSERT_EQ(d3t_MoveObject(o, 0, 0, 0, 0, 0.2f, 0, 10, 8), 1);
  const d3_ObjAnim* a = static_cast<const d3_ObjAnim*>(o->ObjAnim);
  // Key 1 holds the turn relative to the start: 0.2 - 6.0 = -5.8 is the long way, and adding a
  // full circle makes it about 0.483.
  EXPECT_NEAR(a->Keys[1].Rot[1], 0.2f + 6.2831853f - 6.0f, 1e-4f) << "0.48 forward, not 5.8 back";
  d3_DisposeObject(o);
}

TEST_F(Tools, AnimationsStartAndStopByName) {
  const char* data = getenv("ORVEK_DATA");
  ASSERT_NE(data, nullptr);
  // The fixture's folder is emptied and filled with a copy of the demo data, which must happen
  // before Mount.
  std::filesystem::remove_all(root);
  std::filesystem::copy(data, root, std::filesystem::copy_options::recursive);
  Mount(128);
  tb_Ticks = 0;
  d3_Object* man = SpawnObject(D3_KIND_MESH, "mann");
  d3_LinkObject(man);
  AddObjectDrawData(man);
  ASSERT_NE(d3_LoadStockObject("figur_mann", nullptr), nullptr);
  ASSERT_NE(d3_LoadStockObject("kiste_01", nullptr), nullptr);
  d3io_AttachStockObject(man, &man->DrawData->Models[0], "figur_mann");
  ASSERT_NE(man->Model, nullptr);
  // A morph stream by its file name: loaded from the animations and started.
  ASSERT_EQ(d3t_PlayObjectAnim(man, "figur_mann_gehen.baf", 2 | 0x20), 1);
  // The slot outlives its stream: stopping sets Stream to null, so ms can still be read after the
  // stop below.
  const d3_MorphSlot* ms = static_cast<const d3_MorphSlot*>(man->Model->Morph[0]);
  ASSERT_NE(ms, nullptr);
  ASSERT_NE(ms->Stream, nullptr);
  EXPECT_STREQ(ms->Stream->Name, "figur_mann_gehen");
  // Flags 2 | 0x20 become hold and ease in the slot's mode, with backwards left out.
  EXPECT_EQ(ms->Mode & (D3A_HOLD | D3A_EASE | D3A_BACKWARDS), (uint32_t)(D3A_HOLD | D3A_EASE));
  EXPECT_EQ(ms->Control & D3M_RUNNING, D3M_RUNNING);
  ASSERT_EQ(d3t_PlayObjectAnim(man, "figur_mann_stehen", 4), 1) << "a second stream in the next slot";
  d3t_StopObjectAnim(man, "FIGUR_MANN_GEHEN");
  EXPECT_EQ(ms->Stream, nullptr) << "stopped by its name, ignoring case";
  const d3_MorphSlot* idle = static_cast<const d3_MorphSlot*>(man->Model->Morph[1]);
  ASSERT_NE(idle, nullptr);
  EXPECT_NE(idle->Stream, nullptr) << "the other stream plays on";
  d3t_StopAllAnims(man);
  EXPECT_EQ(idle->Stream, nullptr);

  // No stream of that name: the keyframe file is played on the object.
  d3_Object* box = SpawnObject(D3_KIND_MESH, "kiste_01");
  d3_LinkObject(box);
  AddObjectDrawData(box);
  d3io_AttachStockObject(box, &box->DrawData->Models[0], "kiste_01");
  // 0x10 becomes D3A_KEEP in the animation's mode. The result lands in ObjAnim, not in a morph
  // slot of the model.
  ASSERT_EQ(d3t_PlayObjectAnim(box, "kiste_01_hub", 0x10), 1);
  const d3_ObjAnim* k = static_cast<const d3_ObjAnim*>(box->ObjAnim);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->Control & D3K_RUNNING);
  EXPECT_TRUE(k->Mode & D3A_KEEP);
  d3_AnimateObject(box, 30);
  // Two frames are needed: this one shows tick 30, which the first reached.
  d3_AnimateObject(box, 60);
  EXPECT_GT(box->Position[1], 0.1f) << "the box is lifted by its keys";
  EXPECT_EQ(d3t_PlayObjectAnim(box, "gibt_es_nicht", 0), 0);
  EXPECT_EQ(d3t_PlayObjectAnim(nullptr, "kiste_01_hub", 0), 0);
  d3_DisposeObject(man);
  d3_DisposeObject(box);
}

TEST_F(Tools, PlaceOnGroundLandsTheLowestPointOnTheFloor) {
  WriteBox();
  Mount();
  FlatFloor();
  if (HasFatalFailure()) return;
  d3_Object* o = Box("kiste", 3, 50, -2);
  float lo = 0, hi = 0;
  // Here 0 means success, as with d3t_PlaceOnGround and d3t_GetFootprint, while d3t_MoveObject and
  // d3t_GetObjectCenter return 1.
  ASSERT_EQ(d3t_GetObjectHeightRange(o, &lo, &hi), 0);
  EXPECT_NEAR(lo, 50, 1e-4f);
  EXPECT_NEAR(hi, 51, 1e-4f);
  // The 1 keeps the object in place if there is no ground; the last argument chooses the highest
  // ground below instead of the lowest.
  EXPECT_EQ(d3t_PlaceOnGround(o, 1, 0), 0);
  EXPECT_NEAR(o->Position[1], 0, 1e-4f) << "lowered by 50 onto the floor at height 0";
  EXPECT_FLOAT_EQ(o->Position[0], 3);
  EXPECT_FLOAT_EQ(o->Position[2], -2);

  // Another box under it is ground too: on its top with on-highest.
  d3_Object* base = Box("sockel", 3, 0, -2);
  // Lifted to 20 so that both the box top at 1 and the floor at 0 lie below it.
  d3_SetObjectPosition3f(o, 3, 20, -2);
  EXPECT_EQ(d3t_PlaceOnGround(o, 0, 1), 0);
  EXPECT_NEAR(o->Position[1], 1, 1e-4f) << "on the top of the box below";
  // Starting from 1 on top of the other box, it goes down through that box to the floor.
  EXPECT_EQ(d3t_PlaceOnGround(o, 0, 0), 0);
  EXPECT_NEAR(o->Position[1], 0, 1e-4f) << "the lowest ground is the floor";

  // Without a floor and keeping its place without one: not moved.
  d3_CurFloor = nullptr;
  d3_SetObjectPosition3f(o, 3, 20, -2);
  // The return value 1 reports that nothing was placed.
  EXPECT_EQ(d3t_PlaceOnGround(o, 1, 0), 1);
  EXPECT_FLOAT_EQ(o->Position[1], 20);
  d3_DisposeObject(o);
  d3_DisposeObject(base);
}

TEST_F(Tools, BoxesCentresAndFootprints) {
  WriteBox();
  Mount();
  d3_Object* o = Box("kiste", 10, 2, 0);
  float c[3], r = 0;
  ASSERT_EQ(d3t_GetObjectCenter(o, nullptr, c, &r), 1);
  ExpectVec(c, 10.5f, 2.5f, 0.5f);
  // The radius reaches from the centre to a corner: sqrt(3 x 0.5 x 0.5) = 0.866 for a unit box.
  EXPECT_NEAR(r, sqrtf(0.75f), 1e-4f);
  float f[4][3];
  // The limit is a height in the world: the bottom face at y = 2 lies under 2.1, but not under the
  // 1.9 tried next. f[0] and f[2] are opposite corners.
  ASSERT_EQ(d3t_GetFootprint(o, 2.1f, f[0], f[1], f[2], f[3]), 0);
  ExpectVec(f[0], 10, 2, 0);
  ExpectVec(f[2], 11, 2, 1);
  EXPECT_EQ(d3t_GetFootprint(o, 1.9f, f[0], f[1], f[2], f[3]), 1) << "no point that low";
  d3_Object* child = Box("deckel", 0, 0, 0);
  d3_SetParent(child, o);
  // Set after the parent, so 5 is relative to it: the child spans y = 7 to 8, which raises the top
  // of the whole box to 8.
  d3_SetObjectPosition3f(child, 0, 5, 0);
  float mn[3], mx[3];
  d3t_GetObjectBox(mn, mx, o);
  ExpectVec(mn, 10, 2, 0);
  ExpectVec(mx, 11, 8, 1);
  d3_DisposeObject(o);
}

TEST_F(Tools, TintsHighlightsAndUniverseCounts) {
  WriteBox();
  Mount();
  d3_Object* o = Box("kiste", 0, 0, 0);
  d3_Object* child = Box("deckel", 0, 1, 0);
  d3_SetParent(child, o);
  d3_Object* next = Box("nachbar", 5, 0, 0);
  d3_SetObjectTint(o, 10, 20, 30);
  // Packed as 0xFF, red, green, blue: 10, 20 and 30 are 0A, 14 and 1E.
  EXPECT_EQ(o->Model->BlendFlags, 0xFF0A141Eu);
  d3_HighlightObject(o, 1);
  EXPECT_EQ(o->Model->BlendFlags, 0xFF808080u);
  d3_HighlightObject(o, 0);
  EXPECT_EQ(o->Model->BlendFlags, 0xFF000000u) << "off is black, not the tint from before";
  // Walks down from o to its children but not along o's own siblings, which the untouched next
  // shows.
  d3_SetObjectTreeTint(o, 1, 2, 3);
  EXPECT_EQ(child->Model->BlendFlags, 0xFF010203u);
  EXPECT_EQ(next->Model->BlendFlags, 0u) << "the following sibling keeps its tint";

  EXPECT_EQ(d3t_FindObjectByName("KISTE", 0), o);
  EXPECT_EQ(d3_GetUniverseIndex(&d3_Universes[7]), 7);
  EXPECT_EQ(d3_GetUniverseIndex(nullptr), -1);
  // Marks universes 0 to 5 as taken and the others as free, whatever earlier tests left behind.
  for (int i = 0; i < D3_UNIVERSES; i++) d3_Universes[i].InUse = i <= 5;
  EXPECT_EQ(d3_CountUniverses(), 6);
  d3_Universes[6].Reserved = 1;
  EXPECT_EQ(d3_CountUniverses(), 7) << "a reserved universe is taken";
  for (int i = 0; i < D3_UNIVERSES; i++) d3_Universes[i].InUse = 1;
  // With every universe in use the answer is -1, not D3_UNIVERSES.
  EXPECT_EQ(d3_CountUniverses(), -1);
  // Starts at 1 so that universe 0 stays in use; the marks are global, and the reservation of 6
  // has to go as well.
  for (int i = 1; i < D3_UNIVERSES; i++) d3_Universes[i].InUse = d3_Universes[i].Reserved = 0;
  d3_DisposeObject(o);
  d3_DisposeObject(next);
}

}  // namespace
