// Mirrors of game_ddraw by clipping: the frame's mirror, its clipping
// planes from its outline as seen from the eye, and the reflected copies of
// the meshes it shows.
#pragma once

#include <cstdint>

#include "d3_engine6.h"

struct d3_Object;
struct d3_ModelSlot;
struct d3_DrawData;

struct d3mir_Record {
  d3_Object* object;
  d3_ModelSlot* geometry;
  d3_Texture* material;      // the texture with the mirror flag
  d3_Poly* first;            // the first polygon with it
  d3_ClipPlaneSet* planes;   // outline planes, then the frustum planes touched
  float normal[3];           // the mirror's plane in the camera frame: normal . p = distance
  float distance;
  uint8_t flags;             // bit 0 visible this frame, bit 1 the mirror changed
};

extern d3mir_Record d3mir_Mirror;
// The mirror of this frame (null until the object collection finds one).
extern d3_Object* d3mir_FrameMirror;

// Outline edges of points seen from the eye at the origin: every ordered
// pair whose plane through the eye has no other point more than 0.01 behind
// it; visited is count x count bytes, out holds count x count pairs.
int d3mir_FindOutlineEdges(int count, uint8_t* visited, const float (*points)[3], int* out_count, int (*out)[2]);
// The outline's edges chained into segments, collinear edges merged; out
// holds up to count x count pairs of point indices.
int d3mir_CreateOutline(const float (*points)[3], int count, int (*out)[2], int* out_count);
// The clipping planes of mirror points (duplicates dropped) whose clip
// codes OR to codes: one through the eye per outline segment, inside
// towards the other points, then the frustum planes of codes. Null for
// fewer than three points or segments, or more planes than a set holds.
d3_ClipPlaneSet* d3mir_PlanesOfPoints(const float (*points)[3], int count, int codes);
// The planes of the mesh's visible polygons with the mirror material.
d3_ClipPlaneSet* d3mir_CreateClipping(d3_Object* mirror, const d3_Texture* material);
// Reflects camera-space points about the plane n . p = d and projects them;
// the reflection factor goes into light[0].
void d3mir_ReflectPoints(d3_Point* points, int count, const float n[3], float d);
// Called by the object collection for every collected mesh; the object when
// it became this frame's mirror.
d3_Object* d3mir_FindMirror(d3_Object* object, d3mir_Record* record);
// 1 when the mesh's reflected box can show through the mirror.
int d3mir_TestMirroredBox(d3_Object* object, const d3mir_Record* record);
// Object walk: the mesh's reflected polygons into the frame's list.
signed char d3mir_MirrorPolys(d3_Object* object, void* record);
// The render pass's steps: forget the last frame's mirror; reflect the
// universe in this frame's mirror; drop the mirror record.
void d3mir_BeginFrame();
void d3mir_DrawMirrored();
void d3mir_Release();
