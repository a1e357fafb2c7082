// The cameras of the main view: the free town camera (zoom between two
// height and pitch limits, edge, key and mouse scrolling, following the
// ground), flights to buildings and objects and back to a stored pose, the
// fixed views of a room camera switched at the screen edges, and the
// per-frame clicks of the 3D view.
#pragma once

#include <cstdint>

struct d3_Object;
struct GebaeudeInst;

// One end of the zoom: the camera height over the ground and its pitch in
// radians. The options may replace the pair; the zoom runs from [0] at 0
// to [1] at 1.
struct sv_CameraLimit {
  float Height;
  float Pitch;
};
extern sv_CameraLimit sv_CameraLimits[2];

// The zoom 0..1, kept for the height and for the pitch (set together).
extern float sv_CameraZoom;
extern float sv_CameraPitchZoom;
// The base time B of the camera flights, in the time units of the object
// motions (100 - camera_speed once the options are applied).
extern int32_t sv_FlightBaseTime;
// The scroll_speed option (0..100) that scales the right-button drag.
extern int32_t sv_ScrollSpeedOption;
// Scales the scrolling; the combat scenes slow it down and set it back.
extern float sv_ScrollSpeedFactor;
// The town camera keeps its height over the ground while this is set.
extern int sv_FollowGround;

// The scene object that a click flew the camera to, and the master depth
// at which that happened (-1 none).
extern d3_Object* sv_FocusObject;
extern int sv_FocusDepth;
// Set by a jump of the camera: a restore then leaves the camera where the
// jump put it.
extern int sv_CameraJumped;

// The scrolling state of the town camera.
struct sv_ScrollState {
  float Speed[2];       // sideways (right positive), forward (up positive)
  uint32_t LastTick;
  int Started;          // 0 until the first scroll step
  int Direction;        // pointer shape 0..8
  int Edge[4];          // left, top, right, bottom of the pushing edges
  int Scrolled;         // the camera moved in this frame
  int Initialised;      // the edge rectangle has been set
};
extern sv_ScrollState sv_Scroll;

// Room views: the index (x, y) is sv_RoomPan; the room camera's scene keys
// hold the side views, pairs (position, rotation): 0 left, 1 right, 2 up,
// 3 down. A side view counts only when its position is away from the
// origin.
enum { SV_VIEW_LEFT = 0, SV_VIEW_RIGHT = 1, SV_VIEW_UP = 2, SV_VIEW_DOWN = 3 };
int sv_RoomViewExists(const d3_Object* camera, int view);

// The frames of bank 1233 that the last sv_DrawPanArrows chose for the
// left, right, bottom and top arrow (-1: not drawn).
extern int sv_PanArrowFrames[4];

// In the town universe: both zoom values, the camera's height over the
// ground and its pitch, and the stored pose.
void sv_SetCameraZoom(float zoom);
// The town camera's frame step; 1 when it scrolled in this frame.
int sv_UpdateTownCamera();
// The parts of that step.
int sv_ScrollTownCamera();
void sv_MouseCamera();
void sv_FollowGroundHeight();
// A flight in front of a scene object that keeps the family's camera alone.
void sv_FlyToObject(d3_Object* object);
// A flight back to the stored pose over B.
void sv_FlyToStoredPose();
// Puts the camera back at the stored pose once a panel closes.
void sv_RestoreCamera();
// Room views switched by pushing the pointer against an edge.
void sv_PanRoomCamera();
// The duration of a flight over a distance: B x distance x 0.0005 within
// B..3B.
int32_t sv_FlightTime(float distance);
