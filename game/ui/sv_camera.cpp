// The town camera and its flights, the return to the stored pose, and the
// fixed views of a room camera.
#include "sv_camera.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3e.h"
#include "d3sm.h"
#include "d3t.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_universe.h"
#include "main_later.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tb.h"
#include "tt.h"

// Moves the active camera over the town map, flies it to buildings and objects and back, and
// switches a room camera between its centre and side views. sv_UpdateTownCamera is the frame step:
// it runs scrolling, the mouse and ground following in that order, then copies the result into
// sv_StoredCameraPose. Flights to a target write that same pose, so sv_RestoreCamera and
// sv_FlyToStoredPose know where to return. Scrolling, mouse and ground following stand aside while
// d3_CameraFlight() reports a flight, and a new flight stops the old motion first. The family
// record gets its own copy of the town camera, separate from the stored pose.
sv_CameraLimit sv_CameraLimits[2] = {{450.0f, -0.4712389f}, {1600.0f, -1.0821041f}};
float sv_CameraZoom;
float sv_CameraPitchZoom;
int32_t sv_FlightBaseTime = 50;
int32_t sv_ScrollSpeedOption;
float sv_ScrollSpeedFactor = 1.0f;
int sv_FollowGround = 1;
d3_Object* sv_FocusObject;
int sv_FocusDepth = -1;
int sv_CameraJumped;
sv_ScrollState sv_Scroll;

namespace {

enum {
  KEY_TAB = 15, KEY_UP = 200, KEY_LEFT = 203, KEY_RIGHT = 205, KEY_DOWN = 208,
  MAP_BORDER = 20, CORNER = 64, EDGE_OFF = 32000,
  FLIGHT_MODE = 0x68, VIEW_MODE = 8,
};
constexpr float kFlightBack = -600.0f;
constexpr float kPoseEpsilon = 0.1f;

// The family record keeps the town camera where the savegame stores its
// float at 128 and the blocks at 132 and 148: zoom, position, rotation.
constexpr size_t kFamilyZoom = 128, kFamilyPosition = 132, kFamilyRotation = 148;
// store_family writes by byte offset, so a change to the layout of Dynastie must stop the build
// here rather than overwrite other fields.
static_assert(offsetof(Dynastie, v128) == kFamilyZoom);
static_assert(offsetof(Dynastie, Rest) == kFamilyPosition);
static_assert(kFamilyRotation + 12 <= sizeof(Dynastie));

// The right-button drag of the mouse camera.
struct Drag {
  // Values taken when the right button goes down; edge keeps the scroll edges while the drag
  // replaces them, and wheel sums the steps turned while both buttons are held.
  int active;
  int x, y;
  int edge[4];
  float zoom, yaw;
  int wheel;
};
Drag s_drag;

// The room view switch waits for the pointer to come back inside.
int s_view_wait;
// The centre view of the room camera, taken when it left the centre.
sv_CameraPose s_centre;
// Compared by address only, so that the centre pose of one camera is not applied to another.
const d3_Object* s_centre_camera;

d3_Object* camera() { return d3_ActiveCamera; }

float lerp(float a, float b, float t) { return a + (b - a) * t; }
// Zoom 0 gives the first limit and zoom 1 the second: with the default limits, zoom 0.5 gives a
// height of 1025.
float zoom_height(float z) { return lerp(sv_CameraLimits[0].Height, sv_CameraLimits[1].Height, z); }
float zoom_pitch(float z) { return lerp(sv_CameraLimits[0].Pitch, sv_CameraLimits[1].Pitch, z); }
float clamp01(float z) { return z < 0.0f ? 0.0f : z > 1.0f ? 1.0f : z; }

// The camera's view axis in the world: the camera matrix is built from the
// negated angles, and its third column is where the view looks.
void view_axes(const d3_Object* cam, float forward[3], float up[3]) {
  const float neg[3] = {-cam->Rotation[0], -cam->Rotation[1], -cam->Rotation[2]};
  float m[16];
  d3_MatrixFromEuler(neg, m);
  forward[0] = m[2], forward[1] = m[6], forward[2] = m[10];
  up[0] = m[1], up[1] = m[5], up[2] = m[9];
}

// The heading on the ground (x, z), unit length; taken from the up axis
// when the camera looks nearly straight down.
void ground_heading(const d3_Object* cam, float out[2]) {
  float f[3], u[3];
  view_axes(cam, f, u);
  float x = f[0], z = f[2];
  // Looking straight down leaves almost no ground part in the view axis, and dividing by that
  // length would give a jumping direction or a division by zero.
  if (sqrtf(x * x + z * z) < 0.01f) x = u[0], z = u[2];
  const float len = sqrtf(x * x + z * z);
  if (len < 1e-6f) {
    out[0] = 0, out[1] = 1;
    return;
  }
  out[0] = x / len, out[1] = z / len;
}

// The eye sits at the position plus the pivot, which is why code that places the camera at a
// wanted height subtracts RotationPivot[1].
float eye_height(const d3_Object* cam) { return cam->Position[1] + cam->RotationPivot[1]; }

void get_pose(const d3_Object* cam, sv_CameraPose* p) {
  memcpy(p->Position, cam->Position, sizeof p->Position);
  memcpy(p->Rotation, cam->Rotation, sizeof p->Rotation);
}
void set_pose(d3_Object* cam, const sv_CameraPose& p) {
  d3_SetObjectPosition(cam, p.Position);
  d3_SetObjectRotation(cam, p.Rotation);
}
bool near3(const float a[3], const float b[3]) {
  for (int i = 0; i < 3; ++i)
    if (fabsf(a[i] - b[i]) > kPoseEpsilon) return false;
  return true;
}
// The same 0.1 is applied to world units and to radians, so a turn of up to about 5.7 degrees on
// an axis still counts as being at the pose.
bool at_pose(const d3_Object* cam, const sv_CameraPose& p) {
  return near3(cam->Position, p.Position) && near3(cam->Rotation, p.Rotation);
}

// Any motion of the camera ends; a flight is then no flight any more.
void stop_camera(d3_Object* cam) {
  if (cam) d3_FreeObjAnim(cam);
  d3t_CameraFlight = nullptr;
  d3t_CameraFlightActive = 0;
}

PlayerRecord* current_person() { return gm_GetPlayerBySlot(main_CurPlayer); }

// The values are copied bytewise because the rotation has no field of its own here; without a
// dynasty for the current player nothing is stored.
void store_family(const float pos[3], const float rot[3], float zoom) {
  Dynastie* d = gm_GetDynasty(current_person());
  if (!d) return;
  uint8_t* b = reinterpret_cast<uint8_t*>(d);
  memcpy(b + kFamilyZoom, &zoom, sizeof zoom);
  memcpy(b + kFamilyPosition, pos, 3 * sizeof(float));
  memcpy(b + kFamilyRotation, rot, 3 * sizeof(float));
}

bool game_level() { return sv_MasterDepth <= lc_RaumMasterDepth; }
bool town_view() { return !lc_CurGebaeude && !lc_CurObjektGebaeude; }

const d3_Supermap* town_map() {
  return d3_CurUniversePtr ? static_cast<const d3_Supermap*>(d3_CurUniversePtr->Supermap) : nullptr;
}

// Keeps x and z inside the supermap less its border; nothing without one.
void clamp_to_map(float p[3]) {
  const d3_Supermap* map = town_map();
  if (!map || map->Size <= 0) return;
  // On a map smaller than two borders both limits fall on the middle: Size 30 gives lo 15 and hi
  // 15, while Size 100 gives 20 and 80.
  const int lo = std::min<int>(MAP_BORDER, map->Size / 2), hi = std::max<int>(map->Size - MAP_BORDER, map->Size / 2);
  const float x0 = map->Origin[0] + (float)lo * map->StepX, x1 = map->Origin[0] + (float)hi * map->StepX;
  const float z0 = map->Origin[2] + (float)lo * map->StepZ, z1 = map->Origin[2] + (float)hi * map->StepZ;
  // The steps may be negative, which would swap the two ends, and std::clamp needs its lower bound
  // first.
  p[0] = std::clamp(p[0], std::min(x0, x1), std::max(x0, x1));
  p[2] = std::clamp(p[2], std::min(z0, z1), std::max(z0, z1));
}

// Moves the camera to a point on the ground plane, clamped; true when it
// moved by more than the epsilon on an axis.
bool move_on_ground(d3_Object* cam, float dx, float dz) {
  // The comparison uses the clamped point, so pushing against the map border counts as no
  // movement. A step of 0.1 or less on both axes is dropped, not saved up for the next call.
  float p[3] = {cam->Position[0] + dx, cam->Position[1], cam->Position[2] + dz};
  clamp_to_map(p);
  if (near3(p, cam->Position)) return false;
  d3_SetObjectPosition(cam, p);
  return true;
}

// Height and pitch for a zoom, keeping the yaw given.
void apply_zoom(d3_Object* cam, float zoom, float yaw) {
  // Both zoom values change together here, so height and pitch stay matched. The ground is read
  // under the present x and z, and the roll is kept.
  sv_CameraZoom = sv_CameraPitchZoom = zoom;
  float p[3] = {cam->Position[0], 0, cam->Position[2]};
  p[1] = d3t_GetGroundHeight(cam->Position) + zoom_height(zoom) - cam->RotationPivot[1];
  const float r[3] = {zoom_pitch(zoom), yaw, cam->Rotation[2]};
  d3_SetObjectPosition(cam, p);
  d3_SetObjectRotation(cam, r);
}

// The pose in front of a scene object: back along the view by the flight
// distance, at the zoom's height over the ground there, moved so that the
// view meets the object about half-way up.
bool pose_in_front(const d3_Object* cam, d3_Object* object, sv_CameraPose* out) {
  // For example, with a view axis of (0, -0.6, 0.8) the offset is (0, 360, -480). An object 200
  // high standing at height 0 on flat ground, with a zoom height of 620, gives a reach of 720 and
  // k = 0.5, so the camera ends 480 x 2.3 = 1104 back along z.
  if (!cam || !object) return false;
  float f[3], u[3];
  view_axes(cam, f, u);
  const float offset[3] = {f[0] * kFlightBack, f[1] * kFlightBack, f[2] * kFlightBack};
  const float zero[3] = {0, 0, 0};
  float at[3];
  d3_ObjectPointToWorld(object, zero, at);
  float t[3] = {at[0] + offset[0], 0, at[2] + offset[2]};
  float height = d3t_GetGroundHeight(t) + zoom_height(sv_CameraZoom);
  float lowest = 0, highest = 0;
  d3t_GetObjectHeightRange(object, &lowest, &highest);
  const float reach = (highest - lowest) * 0.5f + height - at[1];
  // A reach near zero would blow up the quotient; k = 0 then leaves the full factor of 2.8.
  const float k = fabsf(reach) > 1e-3f ? offset[1] / reach : 0.0f;
  t[0] = at[0] + offset[0] * (2.8f - k);
  t[2] = at[2] + offset[2] * (2.8f - k);
  // The point has moved since the first sample, so the ground is read again for the final height.
  height = d3t_GetGroundHeight(t) + zoom_height(sv_CameraZoom);
  t[1] = height - cam->RotationPivot[1];
  memcpy(out->Position, t, sizeof t);
  // The rotation is taken over unchanged, so a flight to an object shifts the camera without
  // turning it.
  memcpy(out->Rotation, cam->Rotation, sizeof out->Rotation);
  return true;
}

float distance(const float a[3], const float b[3]) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Starts the flight to a pose, which becomes the stored pose.
bool fly_to(d3_Object* cam, const sv_CameraPose& target) {
  // The old motion ends even when the new one cannot start, but the stored pose changes only after
  // a successful start.
  stop_camera(cam);
  const int32_t T = sv_FlightTime(distance(cam->Position, target.Position));
  if (!d3t_MoveObjectTo(cam, target.Position, target.Rotation, T, FLIGHT_MODE)) return false;
  sv_StoredCameraPose = target;
  return true;
}

void leave_focus() {
  // The object is told before the pointer is cleared; sv_FocusDepth is left to the caller.
  if (sv_FocusObject) d3e_FireObjectEvent(sv_FocusObject, D3E_ZOOM_OUT_OBJECT);
  sv_FocusObject = nullptr;
}

d3_Object* building_object(const GebaeudeInst* g) { return g ? init_SceneObject(g->SceneObj) : nullptr; }

}  // namespace

int32_t sv_FlightTime(float dist) {
  const int32_t B = sv_FlightBaseTime;
  // With B = 50, a distance of 1000 gives 25 and is raised to 50, 4000 gives 100, and 10000 gives
  // 250 and is cut to 150.
  const float t = (float)B * dist * 0.0005f;
  if (t < (float)B) return B;
  if (t > 3.0f * (float)B) return 3 * B;
  return (int32_t)t;
}

// ------------------------------------------------------------ zoom

void sv_SetCameraZoom(float zoom) {
  d3_Object* cam = camera();
  // Only universe 0 has the town ground and zoom; elsewhere the call changes neither the camera
  // nor the stored pose.
  if (!cam || d3_CurUniverse != 0) return;
  apply_zoom(cam, clamp01(zoom), cam->Rotation[1]);
  get_pose(cam, &sv_StoredCameraPose);
}

// ------------------------------------------------------------ town camera

// The edges push from the screen's rim, less the last 8 pixels on the right;
// set again while the screen had no size when they were first set.
static void init_edges() {
  const bool empty = sv_Scroll.Edge[2] <= sv_Scroll.Edge[0];
  // A drag parks the edges far outside the screen, so they must not be set again until it ends.
  if (sv_Scroll.Initialised && !(empty && d2_ScreenWidth > 0 && !s_drag.active)) return;
  sv_Scroll.Edge[0] = 0, sv_Scroll.Edge[1] = 0;
  sv_Scroll.Edge[2] = d2_ScreenWidth - 8, sv_Scroll.Edge[3] = d2_ScreenHeight;
  if (!sv_Scroll.Initialised) d2_SetPointerPos(di_CursorX, di_CursorY);
  sv_Scroll.Initialised = 1;
}

int sv_UpdateTownCamera() {
  init_edges();
  sv_Scroll.Scrolled = 0;
  d3_Object* cam = camera();
  if (!cam || tb_Paused) return 0;
  if (sv_SelectionRectOpen || tt_IsShown()) return 0;
  // With the right button held the mouse moves the camera, so edge and key scrolling is skipped
  // for that frame.
  if (!di_Buttons[DI_RHELD]) sv_Scroll.Scrolled = sv_ScrollTownCamera();
  if (!(sv_MasterFlags & MF_COMBAT)) sv_MouseCamera();
  if (sv_FollowGround && !di_KeyHeld[KEY_TAB]) sv_FollowGroundHeight();
  // Restricted to the town view at game level, so that scrolling inside a building does not
  // overwrite the family's town position. Mouse movement stores its own copy in sv_MouseCamera.
  if (sv_Scroll.Scrolled && game_level() && town_view()) store_family(cam->Position, cam->Rotation, sv_CameraPitchZoom);
  get_pose(cam, &sv_StoredCameraPose);
  return sv_Scroll.Scrolled;
}

int sv_ScrollTownCamera() {
  d3_Object* cam = camera();
  if (!cam || d3_CameraFlight()) return 0;
  const uint32_t now = tb_Ticks;
  float b = 1.0f;
  // Scales the step by elapsed ticks: 2 ticks give 0.8 and 10 or more give 4. The cap stops a leap
  // after a long gap, such as a flight during which LastTick was not updated.
  if (sv_Scroll.Started) b = std::min(4.0f, (float)(now - sv_Scroll.LastTick) * 0.4f);
  sv_Scroll.Started = 1;
  sv_Scroll.LastTick = now;
  const float g = 5.0f * b;

  // Pushed directions: sideways -1 left / +1 right, forward +1 up / -1 down.
  const int x = d2_PointerX, y = d2_PointerY;
  const int L = sv_Scroll.Edge[0], T = sv_Scroll.Edge[1], R = sv_Scroll.Edge[2], B = sv_Scroll.Edge[3];
  int side = 0, ahead = 0;
  // Before the screen has a size the edges push nothing.
  const bool edges = R > L + 2 * CORNER && B > T + 2 * CORNER;
  // Within 64 pixels of a corner a side edge also pushes up or down, so the corner is easier to
  // hit; the top and bottom edges do the same sideways below.
  if (edges && (x <= L || x >= R)) {
    side = x <= L ? -1 : 1;
    if (y < T + CORNER) ahead = 1;
    else if (y > B - CORNER) ahead = -1;
  }
  if (edges && (y <= T || y >= B - 1)) {
    ahead = y <= T ? 1 : -1;
    if (x < L + CORNER) side = -1;
    else if (x > R - CORNER) side = 1;
  }
  // Keys come after the edges and override them on their axis; with opposite keys held, right wins
  // over left and down over up.
  if (di_KeyHeld[KEY_LEFT]) side = -1;
  if (di_KeyHeld[KEY_RIGHT]) side = 1;
  if (di_KeyHeld[KEY_UP]) ahead = 1;
  if (di_KeyHeld[KEY_DOWN]) ahead = -1;

  static const int kShape[3][3] = {{7, 2, 8}, {4, 0, 3}, {5, 1, 6}};   // [ahead + 1][side + 1]
  // Pushing up and right reads kShape[2][2] = 6; no push reads the middle entry, 0.
  const int dir = kShape[ahead + 1][side + 1];
  if (dir != sv_Scroll.Direction) {
    // On release the pointer goes back to 0 only if it still shows a scroll shape, so a shape set
    // elsewhere survives.
    if (dir || (d2_CursorShape >= 1 && d2_CursorShape <= 8)) d2_CursorShape = dir;
    sv_Scroll.Direction = dir;
  }

  auto speed = [g](float& v, int push) {
    if (push) {
      // Starting from rest or reversing jumps straight to 10, then each step adds g up to 50. At b
      // = 1, g is 5, so full speed comes after eight further steps, and release takes ten steps to
      // stop. Slowing ends at exactly 0, which the test for standing still relies on.
      if (v * (float)push <= 0.0f) v = 10.0f * (float)push;
      else v = std::clamp(v + g * (float)push, -50.0f, 50.0f);
    } else if (v > 0.0f) {
      v = std::max(0.0f, v - g);
    } else if (v < 0.0f) {
      v = std::min(0.0f, v + g);
    }
  };
  speed(sv_Scroll.Speed[0], side);
  speed(sv_Scroll.Speed[1], ahead);
  if (sv_Scroll.Speed[0] == 0.0f && sv_Scroll.Speed[1] == 0.0f) return 0;

  // Higher zoom scrolls faster: the factor is 0.6 at zoom 0 and 2.1 at zoom 1. At full speed, with
  // b and the option factor at 1, zoom 0 moves 50 x 0.6 x 1.1 = 33 units.
  float s = (sv_CameraZoom * 1.5f + 0.6f) * b * sv_ScrollSpeedFactor;
  if (lc_CurObjektGebaeude) s *= 0.5f;
  else if (lc_CurGebaeude) s *= 0.25f;
  float h[2];
  ground_heading(cam, h);
  // The heading turned a quarter on the ground: heading (0, 1) gives right (1, 0).
  const float right[2] = {h[1], -h[0]};
  const float a = sv_Scroll.Speed[0] * s * 1.1f, f = sv_Scroll.Speed[1] * s * 1.1f;
  return move_on_ground(cam, a * right[0] + f * h[0], a * right[1] + f * h[1]) ? 1 : 0;
}

void sv_MouseCamera() {
  d3_Object* cam = camera();
  if (!cam || d3_CameraFlight()) return;
  const bool right = di_Buttons[DI_RHELD] != 0, left = di_Buttons[DI_LHELD] != 0;
  const int wheel = di_Buttons[DI_WHEEL_DOWN] ? 1 : di_Buttons[DI_WHEEL_UP] ? -1 : 0;
  if (right && !s_drag.active) {
    s_drag.active = 1;
    s_drag.x = d2_PointerX, s_drag.y = d2_PointerY;
    memcpy(s_drag.edge, sv_Scroll.Edge, sizeof s_drag.edge);
    s_drag.zoom = sv_CameraZoom;
    s_drag.yaw = cam->Rotation[1];
    s_drag.wheel = 0;
    // While the drag lasts the pointer may cross the edges without scrolling.
    sv_Scroll.Edge[0] = sv_Scroll.Edge[1] = -EDGE_OFF;
    sv_Scroll.Edge[2] = sv_Scroll.Edge[3] = EDGE_OFF;
  } else if (!right && s_drag.active) {
    s_drag.active = 0;
    // Edges and pointer go back together; a pointer left on the rim by the drag could otherwise
    // start scrolling at once.
    memcpy(sv_Scroll.Edge, s_drag.edge, sizeof s_drag.edge);
    d2_SetPointerPos(s_drag.x, s_drag.y);
    di_SetCursorPos(s_drag.x, s_drag.y);
  }
  if (right && left) {
    s_drag.wheel += wheel;
    // Computed from the values at the start of the drag, not from the last frame, so rounding does
    // not build up. Moving 200 pixels down adds 0.3 to the zoom, and one wheel step counts as 5
    // pixels.
    const float z = clamp01(s_drag.zoom + ((float)s_drag.wheel * 5.0f + (float)(d2_PointerY - s_drag.y)) * 0.0015f);
    apply_zoom(cam, z, s_drag.yaw - (float)(d2_PointerX - s_drag.x) * 0.0035f);
    store_family(cam->Position, cam->Rotation, sv_CameraPitchZoom);
  } else if (right) {
    // An option of 33 moves 2 units per mouse count, and 0 switches this drag off.
    const float k = (float)sv_ScrollSpeedOption / 16.5f;
    if (di_Frame.dx == 0 && di_Frame.dy == 0) return;
    float h[2];
    ground_heading(cam, h);
    const float side = (float)di_Frame.dx * k, ahead = -(float)di_Frame.dy * k;
    if (move_on_ground(cam, side * h[1] + ahead * h[0], -side * h[0] + ahead * h[1]))
      store_family(cam->Position, cam->Rotation, sv_CameraPitchZoom);
  } else if (wheel) {
    sv_SetCameraZoom(clamp01(sv_CameraZoom + (float)wheel * 0.1f));
  }
}

// Closes a fifteenth of the gap per call, at most 10 units, so hills do not jolt the view: a gap
// of 60 moves 4, and one of 300 moves 10. Gaps up to 5 are left alone, which keeps the camera from
// trembling over small bumps.
void sv_FollowGroundHeight() {
  d3_Object* cam = camera();
  if (!cam || d3_CameraFlight()) return;
  const float target = d3t_GetGroundHeight(cam->Position) + zoom_height(sv_CameraZoom);
  const float d = target - eye_height(cam);
  if (fabsf(d) <= 5.0f) return;
  const float p[3] = {cam->Position[0], cam->Position[1] + std::clamp(d / 15.0f, -10.0f, 10.0f), cam->Position[2]};
  d3_SetObjectPosition(cam, p);
}

// ------------------------------------------------------------ flights

void sv_FlyToGebaeude(GebaeudeInst* g) {
  d3_Object* cam = camera();
  d3_Object* o = building_object(g);
  if (!g || !o || !cam) {
    err_Message("sv_FlyToGebaeude(): no building object or no camera");
    return;
  }
  sv_CameraPose target;
  if (!pose_in_front(cam, o, &target) || !fly_to(cam, target)) return;
  // The target is stored, not the camera's position, because the flight has only just begun.
  store_family(target.Position, target.Rotation, sv_CameraPitchZoom);
  sv_FocusGebaeude = g;
}

void sv_JumpToGebaeude(GebaeudeInst* g) {
  d3_Object* cam = camera();
  d3_Object* o = building_object(g);
  if (!g || !o || !cam) {
    err_Message("sv_JumpToGebaeude(): no building object or no camera");
    return;
  }
  sv_CameraPose target;
  if (!pose_in_front(cam, o, &target)) return;
  stop_camera(cam);
  set_pose(cam, target);
  sv_StoredCameraPose = target;
  sv_FocusGebaeude = g;
  // Tells the next sv_RestoreCamera to leave the camera here; that call clears the flag, so it
  // holds for one restore.
  sv_CameraJumped = 1;
}

void sv_FlyToObject(d3_Object* object) {
  d3_Object* cam = camera();
  if (!object || !cam) {
    err_Message("sv_FlyToObject(): no object or no camera");
    return;
  }
  sv_CameraPose target;
  if (pose_in_front(cam, object, &target)) fly_to(cam, target);
}

void sv_FlyToStoredPose() {
  d3_Object* cam = camera();
  if (!cam) return;
  stop_camera(cam);
  // The duration is the plain base time whatever the distance, unlike the flights to objects.
  d3t_MoveObjectTo(cam, sv_StoredCameraPose.Position, sv_StoredCameraPose.Rotation, sv_FlightBaseTime, VIEW_MODE);
}

void sv_RestoreCamera() {
  d3_Object* cam = camera();
  if (cam && d3_CameraFlight()) {
    // Must be read before the flight is stopped. A flight already heading home is finished at once
    // by setting the pose, so the check below does not start it a second time.
    const bool homeward = near3(d3t_CameraTarget, sv_StoredCameraPose.Position);
    stop_camera(cam);
    if (homeward) set_pose(cam, sv_StoredCameraPose);
  }
  if (cam && !sv_CameraJumped) {
    if (!game_level()) {
      // Above the game level the camera returns only when the focus was made at or beyond the
      // depth that remains. With depth 3 and a leave of 1, a focus depth of 2 starts the flight
      // and one of 1 does not.
      const int after = sv_MasterDepth - sv_MasterLeave;
      if (sv_FocusDepth >= 0 && sv_FocusDepth >= after) {
        sv_FlyToStoredPose();
        sv_FocusDepth = after;
        leave_focus();
      }
    } else if (!at_pose(cam, sv_StoredCameraPose)) {
      sv_FlyToStoredPose();
      leave_focus();
    }
  }
  sv_CameraJumped = 0;
  sv_ResetGebHover(-1);
}

// ------------------------------------------------------------ room views

int sv_RoomViewExists(const d3_Object* cam, int view) {
  if (!cam || view < 0 || view > SV_VIEW_DOWN) return 0;
  const float* p = cam->Keys[view][0];
  // A position within 0.2 of the origin on every axis means the view was not set up.
  return fabsf(p[0]) > 0.2f || fabsf(p[1]) > 0.2f || fabsf(p[2]) > 0.2f;
}

void sv_PanRoomCamera() {
  d3_Object* cam = camera();
  if (!cam) return;
  init_edges();
  const int L = sv_Scroll.Edge[0], T = sv_Scroll.Edge[1], R = sv_Scroll.Edge[2], B = sv_Scroll.Edge[3];
  if (R - L < 4 || B - T < 4) return;   // no screen yet
  const int x = d2_PointerX, y = d2_PointerY;
  const bool mid_y = y > T + 1 && y < B - 1;
  const bool inside = mid_y && x >= L + 1 && x <= R - 1;
  // After a switch the pointer has to come back inside before it can push again; otherwise a
  // pointer resting on the rim would step on every frame.
  if (s_view_wait) {
    if (inside) s_view_wait = 0;
    return;
  }
  if (inside) return;
  const int old_x = (int)sv_RoomPan[0], old_y = (int)sv_RoomPan[1];
  int ix = old_x, iy = old_y;
  // Each push moves one step on its axis and clears the other. From the left view the right edge
  // returns to the centre, while the top edge goes directly to the up view. In a corner the top or
  // bottom edge wins.
  if (mid_y) {
    if (x < L + 1) ix = std::max(-1, ix - 1);
    else ix = std::min(1, ix + 1);
    iy = 0;
  } else {
    if (y <= T + 1) iy = std::max(-1, iy - 1);
    else iy = std::min(1, iy + 1);
    ix = 0;
  }
  if (ix == old_x && iy == old_y) return;
  // Taken only when leaving the centre; between side views the stored pose is already a side view
  // and would replace the real centre.
  if (old_x == 0 && old_y == 0) {
    s_centre = sv_StoredCameraPose;
    s_centre_camera = cam;
  }
  sv_RoomPan[0] = (float)ix;
  sv_RoomPan[1] = (float)iy;
  sv_CameraPose target;
  if (ix == 0 && iy == 0) {
    target = s_centre_camera == cam ? s_centre : sv_StoredCameraPose;
  } else {
    // One of the two indexes was cleared above, so the order of these tests cannot hide a view.
    const int view = ix < 0 ? SV_VIEW_LEFT : ix > 0 ? SV_VIEW_RIGHT : iy < 0 ? SV_VIEW_UP : SV_VIEW_DOWN;
    if (!sv_RoomViewExists(cam, view)) return;
    memcpy(target.Position, cam->Keys[view][0], sizeof target.Position);
    memcpy(target.Rotation, cam->Keys[view][1], sizeof target.Rotation);
  }
  // Stored before the flight, so a later return to the stored pose leads to this view and not the
  // previous one.
  sv_StoredCameraPose = target;
  stop_camera(cam);
  d3t_MoveObjectTo(cam, target.Position, target.Rotation, sv_FlightBaseTime, VIEW_MODE);
  s_view_wait = 1;
}
