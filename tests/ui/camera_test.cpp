// The town camera over a flat ground of known height and a supermap of
// known size, flights and their durations, the room views switched at the
// screen edges and their arrows, and the right-click back step and door
// clicks of the 3D view, with the demo prototype tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_anim.h"
#include "d3sm.h"
#include "d3t.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "he_bar.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_universe.h"
#include "main_later.h"
#include "mem.h"
#include "sv_camera.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tb.h"

namespace {

constexpr float kGround = 100.0f;
// 64 cells of 100 units from -3200 to 3200 on both axes: the camera may
// go 20 cells = 2000 units in from each edge, so to +-1200.
constexpr int kCells = 64;
constexpr float kStep = 100.0f, kOrigin = -3200.0f, kInner = 1200.0f;

class CameraTest : public ::testing::Test {
 protected:
  d3_Supermap map{};
  std::vector<uint8_t> heights;
  d3_Object* cam = nullptr;

  void SetUp() override {
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "test_camera", 0);
    if (!m_IsOpen()) m_Open(1 << 16);
    d3_ResetUniverses();
    d3_CreateDefaultCameras();
    d3_SetViewCamera(d3_Camera);
    cam = d3_ActiveCamera;
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(d3_CurUniverse, 0);
    // A flat ground: every height byte 0 at unit 0 lies at the origin's height.
    heights.assign(kCells * kCells, 0);
    map.Origin[0] = kOrigin, map.Origin[1] = kGround, map.Origin[2] = kOrigin;
    map.StepX = kStep, map.StepZ = kStep, map.Unit = 0.0f;
    map.Size = kCells;
    map.Heights = heights.data();
    d3_CurUniversePtr->Supermap = &map;

    d2_ScreenWidth = 800, d2_ScreenHeight = 600;
    // The first step of the town camera puts the pointer where the input's is.
    d2_PointerX = di_CursorX = 400, d2_PointerY = di_CursorY = 300;
    memset(di_Frame.buttons, 0, sizeof di_Frame.buttons);
    memset(di_KeyHeld, 0, sizeof di_KeyHeld);
    di_Frame.dx = di_Frame.dy = 0;
    di_Key = 0;
    tb_Paused = 0;
    tb_Ticks = 1000;
    sv_Scroll = {};
    sv_CameraZoom = sv_CameraPitchZoom = 0;
    sv_FlightBaseTime = 50;
    sv_ScrollSpeedFactor = 1.0f;
    sv_FollowGround = 1;
    sv_FocusObject = nullptr;
    sv_FocusDepth = -1;
    sv_CameraJumped = 0;
    sv_RoomPan[0] = sv_RoomPan[1] = 0;
    sv_MasterFlags = 0;
    sv_ResetMasterStack();
    lc_RaumMasterDepth = 0;
    lc_LeavePlace();
  }
  void TearDown() override {
    d3t_CameraFlight = nullptr;
    d3t_CameraFlightActive = 0;
    if (cam) d3_FreeObjAnim(cam);
    d3_CurUniversePtr->Supermap = nullptr;
    d3_ResetUniverses();
    main_CurPlayer = -1;
    lc_LeavePlace();
    sv_ResetMasterStack();
    sv_ClickedRaumObjekt = nullptr;
    sv_SelectedWorker = nullptr;
    sv_SelectedObjekt = nullptr;
    sv_FocusGebaeude = nullptr;
  }
  void Place(float x, float y, float z, float pitch = -0.4712389f, float yaw = 0.0f) {
    d3_SetObjectPosition3f(cam, x, y, z);
    d3_SetObjectRotation3f(cam, pitch, yaw, 0);
  }
  d3_ObjAnim* Flight() { return static_cast<d3_ObjAnim*>(cam->ObjAnim); }
  // One frame of the town camera, ticks moving on by 10 (a full step).
  int Frame() {
    tb_Ticks = tb_Ticks + 10;
    return sv_UpdateTownCamera();
  }
};

TEST_F(CameraTest, ZoomSetsHeightOverTheGroundAndPitch) {
  struct Case {
    float zoom, height, pitch;
  } cases[] = {
      {0.0f, 450.0f, -0.4712389f},
      {1.0f, 1600.0f, -1.0821041f},
      {0.5f, 1025.0f, -0.4712389f - 0.6108652f * 0.5f},
      {-0.5f, 450.0f, -0.4712389f},   // outside 0..1 the limits hold
      {3.0f, 1600.0f, -1.0821041f},
  };
  for (const Case& c : cases) {
    Place(300, 5000, -400, 0.0f, 0.7f);
    sv_SetCameraZoom(c.zoom);
    EXPECT_NEAR(cam->Position[1], kGround + c.height, 1e-3) << c.zoom;
    EXPECT_NEAR(cam->Rotation[0], c.pitch, 1e-6) << c.zoom;
    EXPECT_FLOAT_EQ(cam->Rotation[1], 0.7f) << "the heading stays";
    EXPECT_FLOAT_EQ(cam->Position[0], 300.0f);
    EXPECT_FLOAT_EQ(sv_CameraZoom, sv_CameraPitchZoom);
    EXPECT_FLOAT_EQ(sv_StoredCameraPose.Position[1], cam->Position[1]) << "the pose is stored";
    EXPECT_FLOAT_EQ(sv_StoredCameraPose.Rotation[0], cam->Rotation[0]);
  }
}

TEST_F(CameraTest, FlightTimeGrowsWithDistanceBetweenBAndThreeB) {
  struct Case {
    int32_t B;
    float distance;
    int32_t time;
  } cases[] = {
      {50, 10000.0f, 150}, {50, 500.0f, 50}, {50, 0.0f, 50}, {50, 4000.0f, 100}, {80, 100000.0f, 240},
  };
  for (const Case& c : cases) {
    sv_FlightBaseTime = c.B;
    EXPECT_EQ(sv_FlightTime(c.distance), c.time) << c.B << " over " << c.distance;
  }
}

TEST_F(CameraTest, AFlightToAnObjectLastsByItsDistanceAndBecomesTheStoredPose) {
  d3_Object* far_obj = SpawnObject(D3_KIND_DUMMY, "far");
  ASSERT_NE(far_obj, nullptr);
  d3_LinkObject(far_obj);
  // The object stays on the supermap; the camera starts far off it or near.
  struct Case {
    float from, z;
    int32_t time;
  } cases[] = {{-9000.0f, 2000.0f, 150}, {0.0f, 1500.0f, 50}};
  for (const Case& c : cases) {
    Place(0, kGround + 450, c.from);
    d3_SetObjectPosition3f(far_obj, 0, kGround, c.z);
    sv_FlyToObject(far_obj);
    d3_ObjAnim* a = Flight();
    ASSERT_NE(a, nullptr) << c.z;
    ASSERT_GE(a->KeyCount, 2);
    // Key durations are kept in ticks, three to a unit of motion time.
    EXPECT_EQ(a->Keys[0].Duration, 3 * c.time) << c.z;
    EXPECT_EQ(d3t_CameraFlight, a) << "the camera's move is the flight";
    // The target lies behind the object along the view, at zoom 0's height.
    EXPECT_NEAR(sv_StoredCameraPose.Position[1], kGround + 450.0f, 1e-3);
    EXPECT_LT(sv_StoredCameraPose.Position[2], c.z);
    EXPECT_FLOAT_EQ(sv_StoredCameraPose.Rotation[0], cam->Rotation[0]) << "the camera keeps its rotation";
    EXPECT_NEAR(d3t_CameraTarget[2], sv_StoredCameraPose.Position[2], 1e-3);
  }
  // A second flight replaces the first: the running motion stops.
  d3_SetObjectPosition3f(far_obj, 0, kGround, 2500.0f);
  sv_FlyToObject(far_obj);
  EXPECT_NE(Flight(), nullptr);
}

TEST_F(CameraTest, FlightAndJumpToABuildingFocusItAndFlightWritesTheFamilyCamera) {
  d3_Object* house = SpawnObject(D3_KIND_DUMMY, "house");
  ASSERT_NE(house, nullptr);
  d3_LinkObject(house);
  d3_SetObjectPosition3f(house, 200, kGround, 3000);
  GebaeudeInst g{};
  const uint32_t handle = init_SceneHandle(house);
  ASSERT_NE(handle, 0u);
  g.SceneObj = handle;
  // A human family head: kind 6 with family record 3.
  gm_ResetPlayers();
  PlayerRecord& p = gm_Players[5];
  p.Slot = 5, p.Kind = 6, p.Family = 0x8003;
  main_CurPlayer = 5;
  Dynastie& d = gm_Dynastien[3];
  memset(reinterpret_cast<uint8_t*>(&d) + 128, 0, sizeof d - 128);

  Place(0, kGround + 450, 0);
  sv_CameraZoom = sv_CameraPitchZoom = 0.25f;
  sv_FlyToGebaeude(&g);
  ASSERT_NE(Flight(), nullptr);
  EXPECT_EQ(sv_FocusGebaeude, &g);
  float zoom, pos[3], rot[3];
  memcpy(&zoom, reinterpret_cast<uint8_t*>(&d) + 128, 4);
  memcpy(pos, reinterpret_cast<uint8_t*>(&d) + 132, 12);
  memcpy(rot, reinterpret_cast<uint8_t*>(&d) + 148, 12);
  EXPECT_FLOAT_EQ(zoom, 0.25f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(pos[i], sv_StoredCameraPose.Position[i]) << i;
    EXPECT_FLOAT_EQ(rot[i], sv_StoredCameraPose.Rotation[i]) << i;
  }
  EXPECT_NEAR(pos[1], kGround + 450 + 1150 * 0.25f, 1e-3);

  // The jump computes the same pose and takes it at once, without a flight.
  const sv_CameraPose flown = sv_StoredCameraPose;
  Place(0, kGround + 450, 0);
  sv_FocusGebaeude = nullptr;
  sv_JumpToGebaeude(&g);
  EXPECT_EQ(Flight(), nullptr);
  EXPECT_EQ(d3t_CameraFlight, nullptr);
  EXPECT_EQ(sv_FocusGebaeude, &g);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(cam->Position[i], flown.Position[i], 1e-3) << i;
  init_ForgetSceneHandle(house);
  gm_ResetPlayers();
}

TEST_F(CameraTest, ScrollingStopsTwentyCellsFromTheSupermapEdges) {
  struct Case {
    int px, py;                 // pointer pushing against an edge (800 x 600 screen)
    float x, z;                 // start
    int axis;                   // 0 x, 2 z
    float limit;
  } cases[] = {
      {799, 300, 1100, 0, 0, kInner},    // right edge: +x at heading 0
      {0, 300, -1100, 0, 0, -kInner},    // left edge
      {400, 0, 0, 1100, 2, kInner},      // top edge: forward, +z
      {400, 599, 0, -1100, 2, -kInner},  // bottom edge
  };
  for (const Case& c : cases) {
    sv_Scroll = {};
    Place(c.x, kGround + 450, c.z);
    d2_PointerX = di_CursorX = (int16_t)c.px, d2_PointerY = di_CursorY = (int16_t)c.py;
    int moved = 0;
    for (int i = 0; i < 40; ++i) moved += Frame();
    EXPECT_GT(moved, 0) << c.px << "," << c.py;
    EXPECT_FLOAT_EQ(cam->Position[c.axis], c.limit) << c.px << "," << c.py;
    EXPECT_EQ(Frame(), 0) << "at the border the camera does not move";
  }
}

TEST_F(CameraTest, ScrollSpeedStartsAtTenGrowsToFiftyAndDecays) {
  Place(0, kGround + 450, 0);
  di_KeyHeld[205] = 1;   // right arrow key
  Frame();
  EXPECT_FLOAT_EQ(sv_Scroll.Speed[0], 10.0f);
  EXPECT_EQ(sv_Scroll.Direction, 3) << "the pointer shape shows the direction right";
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_FLOAT_EQ(sv_Scroll.Speed[0], 50.0f);
  di_KeyHeld[205] = 0;
  Frame();   // the first frame after the push decays by g = 5 x b = 20
  EXPECT_FLOAT_EQ(sv_Scroll.Speed[0], 30.0f);
  EXPECT_EQ(sv_Scroll.Direction, 0);
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(sv_Scroll.Speed[0], 0.0f) << "it stops at 0";
  // A push in the other direction starts again at -10.
  di_KeyHeld[203] = 1;
  Frame();
  EXPECT_FLOAT_EQ(sv_Scroll.Speed[0], -10.0f);
  di_KeyHeld[203] = 0;
}

TEST_F(CameraTest, TheCameraFollowsTheGroundInLimitedSteps) {
  struct Case {
    float y, expected;
  } cases[] = {
      {kGround + 450 + 600, kGround + 450 + 590},   // far above: at most 10 a frame
      {kGround + 450 + 60, kGround + 450 + 56},     // difference / 15
      {kGround + 450 + 4, kGround + 450 + 4},       // within 5: stays
      {kGround + 450 - 30, kGround + 450 - 28},
  };
  for (const Case& c : cases) {
    Place(0, c.y, 0);
    sv_FollowGroundHeight();
    EXPECT_NEAR(cam->Position[1], c.expected, 1e-3) << c.y;
  }
  // The Tab key holds the height in the frame step.
  Place(0, kGround + 1000, 0);
  di_KeyHeld[15] = 1;
  Frame();
  EXPECT_FLOAT_EQ(cam->Position[1], kGround + 1000);
  di_KeyHeld[15] = 0;
  Frame();
  EXPECT_FLOAT_EQ(cam->Position[1], kGround + 990);
}

TEST_F(CameraTest, TheWheelZoomsAndAPausedClockHoldsTheCamera) {
  Place(0, kGround + 450, 0);
  di_Buttons[DI_WHEEL_DOWN] = 1;
  Frame();
  EXPECT_NEAR(sv_CameraZoom, 0.1f, 1e-6);
  EXPECT_NEAR(cam->Position[1], kGround + 450 + 115, 1e-3);
  di_Buttons[DI_WHEEL_DOWN] = 0;
  di_Buttons[DI_WHEEL_UP] = 1;
  Frame();
  Frame();
  EXPECT_NEAR(sv_CameraZoom, 0.0f, 1e-6) << "zoom stays within 0..1";
  di_Buttons[DI_WHEEL_UP] = 0;

  tb_Paused = 1;
  di_KeyHeld[205] = 1;
  const float x = cam->Position[0];
  EXPECT_EQ(Frame(), 0);
  EXPECT_FLOAT_EQ(cam->Position[0], x);
  di_KeyHeld[205] = 0;
  tb_Paused = 0;
}

// ------------------------------------------------------------ room views

class RoomViewTest : public CameraTest {
 protected:
  const float centre[3] = {10, 20, 30};
  const float right_pos[3] = {80, 20, 30}, right_rot[3] = {-0.2f, 0.5f, 0};
  void SetUp() override {
    CameraTest::SetUp();
    d3_CurUniversePtr->Supermap = nullptr;
    Place(centre[0], centre[1], centre[2], -0.3f, 0);
    memset(cam->Keys, 0, sizeof cam->Keys);
    memcpy(cam->Keys[SV_VIEW_RIGHT][0], right_pos, sizeof right_pos);
    memcpy(cam->Keys[SV_VIEW_RIGHT][1], right_rot, sizeof right_rot);
    memcpy(sv_StoredCameraPose.Position, cam->Position, 12);
    memcpy(sv_StoredCameraPose.Rotation, cam->Rotation, 12);
    sv_Scroll.Initialised = 1;
    sv_Scroll.Edge[0] = 0, sv_Scroll.Edge[1] = 0, sv_Scroll.Edge[2] = 792, sv_Scroll.Edge[3] = 600;
    Pointer(400, 300);
    sv_PanRoomCamera();
  }
  void Pointer(int x, int y) { d2_PointerX = x, d2_PointerY = y; }
  void Finish() {
    // The flight reaches its target.
    d3_FreeObjAnim(cam);
    d3t_CameraFlight = nullptr;
    d3t_CameraFlightActive = 0;
    d3_SetObjectPosition(cam, sv_StoredCameraPose.Position);
    d3_SetObjectRotation(cam, sv_StoredCameraPose.Rotation);
  }
};

TEST_F(RoomViewTest, WithoutALeftViewTheLeftEdgeKeepsTheCameraAndTheRightEdgeReturnsToCentre) {
  ASSERT_FALSE(sv_RoomViewExists(cam, SV_VIEW_LEFT));
  ASSERT_TRUE(sv_RoomViewExists(cam, SV_VIEW_RIGHT));
  Pointer(0, 300);
  sv_PanRoomCamera();
  EXPECT_EQ(sv_RoomPan[0], -1.0f) << "the index keeps its new value";
  EXPECT_EQ(Flight(), nullptr) << "and nothing moves";
  EXPECT_FLOAT_EQ(cam->Position[0], centre[0]);

  Pointer(400, 300);
  sv_PanRoomCamera();
  Pointer(799, 300);
  sv_PanRoomCamera();
  EXPECT_EQ(sv_RoomPan[0], 0.0f);
  ASSERT_NE(Flight(), nullptr) << "the camera moves to the centre view";
  EXPECT_EQ(Flight()->Keys[0].Duration, 3 * 50) << "over B (three ticks a unit)";
  EXPECT_FLOAT_EQ(sv_StoredCameraPose.Position[0], centre[0]);
  Finish();

  // Still at the edge: nothing happens until the pointer is back inside.
  sv_PanRoomCamera();
  EXPECT_EQ(sv_RoomPan[0], 0.0f);
  EXPECT_EQ(Flight(), nullptr);
  Pointer(400, 300);
  sv_PanRoomCamera();
  Pointer(799, 300);
  sv_PanRoomCamera();
  EXPECT_EQ(sv_RoomPan[0], 1.0f);
  ASSERT_NE(Flight(), nullptr);
  EXPECT_FLOAT_EQ(sv_StoredCameraPose.Position[0], right_pos[0]) << "the right view becomes the stored pose";
  EXPECT_FLOAT_EQ(sv_StoredCameraPose.Rotation[1], right_rot[1]);
  Finish();

  // Back from the right view to the centre the camera was in.
  Pointer(400, 300);
  sv_PanRoomCamera();
  Pointer(0, 300);
  sv_PanRoomCamera();
  EXPECT_EQ(sv_RoomPan[0], 0.0f);
  EXPECT_FLOAT_EQ(sv_StoredCameraPose.Position[0], centre[0]);
}

TEST_F(RoomViewTest, TheTopAndBottomEdgesSwitchTheVerticalIndex) {
  Pointer(400, 0);
  sv_PanRoomCamera();
  EXPECT_EQ(sv_RoomPan[0], 0.0f);
  EXPECT_EQ(sv_RoomPan[1], -1.0f) << "the top edge lowers the y index";
  EXPECT_EQ(Flight(), nullptr) << "no up view";
  Pointer(400, 599);
  sv_PanRoomCamera();
  EXPECT_EQ(sv_RoomPan[1], 0.0f);
}

TEST_F(RoomViewTest, ArrowsDrawOnlyWithTheirFrameBitAndGateAccess) {
  struct Case {
    uint32_t flags;
    int32_t access;
    int left, right;
  } cases[] = {
      {MF_PAN_ARROWS, 0x1000, -1, 5},   // centre view: only the right view exists
      {MF_PAN_ARROWS, 0x0FFF, -1, -1},
      {0, 0x1000, -1, -1},
      {MF_SET_TOWN & ~MF_PAN_ARROWS, 0xFFFF, -1, -1},
  };
  for (const Case& c : cases) {
    sv_MasterFlags = c.flags;
    sv_CurAccessFlags = c.access;
    sv_DrawPanArrows();
    EXPECT_EQ(sv_PanArrowFrames[0], c.left) << std::hex << c.flags << " " << c.access;
    EXPECT_EQ(sv_PanArrowFrames[1], c.right) << std::hex << c.flags << " " << c.access;
    EXPECT_EQ(sv_PanArrowFrames[2], -1);
    EXPECT_EQ(sv_PanArrowFrames[3], -1);
  }
  // In the right view the left arrow leads back: frame 3 without a left view.
  sv_MasterFlags = MF_PAN_ARROWS;
  sv_CurAccessFlags = 0x1000;
  sv_RoomPan[0] = 1;
  sv_DrawPanArrows();
  EXPECT_EQ(sv_PanArrowFrames[0], 3);
  EXPECT_EQ(sv_PanArrowFrames[1], -1);
  // A left view as well: the centre shows both, the right view frame 2.
  const float left_pos[3] = {-50, 20, 30};
  memcpy(cam->Keys[SV_VIEW_LEFT][0], left_pos, sizeof left_pos);
  sv_DrawPanArrows();
  EXPECT_EQ(sv_PanArrowFrames[0], 2);
  sv_RoomPan[0] = 0;
  sv_DrawPanArrows();
  EXPECT_EQ(sv_PanArrowFrames[0], 3);
  EXPECT_EQ(sv_PanArrowFrames[1], 5);
  sv_RoomPan[0] = -1;
  sv_DrawPanArrows();
  EXPECT_EQ(sv_PanArrowFrames[1], 4);
  sv_RoomPan[0] = 0;
  sv_CurAccessFlags = 0;
}

// ------------------------------------------------------------ view input

std::string DemoData() {
  const char* d = getenv("ORVEK_DATA");
  return d ? d : ".";
}

// A church of the demo tables visited at the room loop's level.
class ViewInputTest : public CameraTest {
 protected:
  GebaeudeInst* church = nullptr;
  ObjektInst booth{};   // a room of prototype 242, which the demo church lacks
  void SetUp() override {
    CameraTest::SetUp();
    ASSERT_EQ(gm_LoadTables((DemoData() + "/data/").c_str()), 0) << err_LastMessage();
    church = gm_CreateGebaeude(20, GM_NO_SLOT);
    ASSERT_NE(church, nullptr) << err_LastMessage();
    ASSERT_NE(gm_GetGebaeudeHauptraum(church), nullptr);
    booth.ObjProt = 242;
    lc_CurGebaeude = church;
    // The town loop at depth 1, the room's handler loop at depth 2 on top.
    sv_ResetMasterStack();
    sv_MasterStack[1] = lc_HandleStadt;
    sv_MasterStack[2] = reinterpret_cast<sv_LoopFn>(lc_HandleRaumDefault);
    sv_MasterDepth = 2;
    lc_RaumMasterDepth = sv_MasterDepth;
    Place(0, 50, 0, -0.3f, 0);
    memcpy(sv_StoredCameraPose.Position, cam->Position, 12);
    memcpy(sv_StoredCameraPose.Rotation, cam->Rotation, 12);
    sv_MasterLeave = 0;
  }
  void TearDown() override {
    sv_ResetMasterStack();
    CameraTest::TearDown();
    gm_FreeTables();
    gm_ResetPlayers();
  }
  void RightClick() {
    memset(di_Frame.buttons, 0, sizeof di_Frame.buttons);
    di_Buttons[DI_RCLICK] = 1;
    sv_HandleViewInput(MF_VIEW_INPUT_EXTRA);
    di_Buttons[DI_RCLICK] = 0;
  }
};

TEST_F(ViewInputTest, ARightClickInTheConfessionBoothGoesToTheMainRoom) {
  lc_CurRaum = &booth;
  const int main_room = gm_GetGebaeudeHauptraum(church)->ObjProt;
  ASSERT_NE(main_room, 242);
  RightClick();
  EXPECT_EQ(int{church->Hauptraum}, main_room);
  EXPECT_EQ(lc_CurGebaeude, church) << "the building is not left";
  EXPECT_EQ(sv_MasterLeave, 1) << "only the room's loop ends";
}

TEST_F(ViewInputTest, ARightClickInAnyOtherRoomLeavesTheBuilding) {
  lc_CurRaum = gm_GetGebaeudeHauptraum(church);
  const uint16_t before = church->Hauptraum;
  d3_SetObjectPosition3f(cam, 5, 50, 0);   // moved a little, within nothing: restored below
  memcpy(sv_StoredCameraPose.Position, cam->Position, 12);
  sv_RoomPan[0] = 1;
  RightClick();
  EXPECT_EQ(lc_CurGebaeude, nullptr);
  EXPECT_EQ(lc_CurRaum, nullptr);
  EXPECT_EQ(sv_MasterLeave, 1);
  EXPECT_EQ(int{church->Hauptraum}, int{before});
  EXPECT_EQ(sv_RoomPan[0], 0.0f) << "the room view is centred";
}

TEST_F(ViewInputTest, TheBackStepFirstEndsAFlightThenFliesHome) {
  lc_CurRaum = gm_GetGebaeudeHauptraum(church);
  // A flight heading home is cut short at the stored pose.
  const float home[3] = {cam->Position[0], cam->Position[1], cam->Position[2]};
  d3_SetObjectPosition3f(cam, 300, 50, 0);
  ASSERT_EQ(d3t_MoveObjectTo(cam, sv_StoredCameraPose.Position, sv_StoredCameraPose.Rotation, 50, 8), 1);
  RightClick();
  EXPECT_EQ(d3t_CameraFlight, nullptr);
  EXPECT_FLOAT_EQ(cam->Position[0], home[0]);
  EXPECT_EQ(lc_CurGebaeude, church) << "the click only ended the flight";
  // Away from the stored pose without a flight: the click flies home.
  d3_SetObjectPosition3f(cam, 300, 50, 0);
  RightClick();
  EXPECT_NE(d3t_CameraFlight, nullptr);
  EXPECT_EQ(lc_CurGebaeude, church);
  EXPECT_EQ(sv_MasterLeave, 0);
}

TEST_F(ViewInputTest, ALoopAboveTheGameLevelIsLeftOneAtATime) {
  lc_CurRaum = gm_GetGebaeudeHauptraum(church);
  // A panel's loop above the room's.
  sv_MasterStack[3] = reinterpret_cast<sv_LoopFn>(lc_HandleEinkaufContact);
  sv_MasterDepth = 3;
  RightClick();
  EXPECT_EQ(sv_MasterLeave, 1);
  EXPECT_EQ(lc_CurGebaeude, church) << "the panel's loop ends, the building stays";
}

TEST_F(ViewInputTest, ADoorClickMovesToTheDoorsRoom) {
  lc_CurRaum = gm_GetGebaeudeHauptraum(church);
  ObjektInst* other = nullptr;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(church)); o; o = gm_NextObjekt(o))
    if (gm_ObjKind(o->ObjProt) == 2 && o != lc_CurRaum) other = o;
  ASSERT_NE(other, nullptr) << "the demo church has a second room";
  sv_RoomPan[0] = -1;
  d3_SetObjectPosition3f(cam, 300, 50, 0);
  sv_ClickedRaumObjekt = other;
  sv_HandleViewInput(MF_VIEW_INPUT_EXTRA);
  EXPECT_EQ(int{church->Hauptraum}, int{other->ObjProt});
  EXPECT_EQ(sv_MasterLeave, 1) << "the room loop goes on with the door's room";
  EXPECT_FLOAT_EQ(cam->Position[0], sv_StoredCameraPose.Position[0]) << "camera at the stored pose";
  EXPECT_EQ(sv_RoomPan[0], 0.0f);

  // Without the frame bit of the view clicks nothing happens.
  sv_MasterLeave = 0;
  church->Hauptraum = lc_CurRaum->ObjProt;
  sv_HandleViewInput(MF_VIEW_INPUT);
  EXPECT_EQ(int{church->Hauptraum}, int{lc_CurRaum->ObjProt});
  EXPECT_EQ(sv_MasterLeave, 0);
}

TEST_F(ViewInputTest, AnOpenEventMessageTakesTheRightClickOrEnter) {
  lc_CurRaum = gm_GetGebaeudeHauptraum(church);
  Handlung h{};
  h.Typ = 17;
  he_BarSlot slot{&h, -1, -1};
  he_BarSelected = &slot;
  he_BarCloseRequest = 0;
  RightClick();
  EXPECT_EQ(he_BarCloseRequest, 1) << "the message is asked to close";
  EXPECT_EQ(lc_CurGebaeude, church) << "and the click does nothing else";
  EXPECT_EQ(sv_MasterLeave, 0);
  he_BarCloseRequest = 0;
  di_Key = 28;
  sv_HandleViewInput(MF_VIEW_INPUT_EXTRA);
  EXPECT_EQ(he_BarCloseRequest, 1);
  EXPECT_EQ(di_Key, 0) << "Enter is consumed";
  he_BarSelected = nullptr;
  he_BarCloseRequest = 0;
}

TEST_F(ViewInputTest, AClickedFigureNamesItsPerson) {
  gm_ResetPlayers();
  gm_Players[7].Slot = 7;
  gm_Players[7].Kind = 3;
  d3_Object* figure = SpawnObject(D3_KIND_MESH, "sp_1");
  ASSERT_NE(figure, nullptr);
  figure->OwnerTag = 0x3000000u + 7;
  sv_ClickedObject = figure;
  EXPECT_EQ(sv_GetClickedPerson(), &gm_Players[7]);
  figure->OwnerTag = 0x2000000u + 7;   // a building's object
  EXPECT_EQ(sv_GetClickedPerson(), nullptr);
  sv_ClickedObject = nullptr;
  EXPECT_EQ(sv_GetClickedPerson(), nullptr);
  d3_DisposeObject(figure);
}

}  // namespace
