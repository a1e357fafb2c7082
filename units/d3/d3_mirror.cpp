// The mirror pass: the current universe drawn a second time, reflected in
// the plane of the frame's mirror, between the opaque meshes and the
// translucent subsets (the mirror surface itself is one of those).
#include <cstring>

#include "d3_render.h"
#include "d3d.h"
#include "d8x.h"
#include "dd.h"

// Draws the mesh objects again through reflections built from the mirror's plane. d3_DrawMirror
// fills these three matrices and g_camera, then walks the universe with DrawMirrored, which reads
// them for each object, so they must be complete before the walk starts. World and view hold the
// same reflection in two spaces.
float d3_MirrorWorld[16], d3_MirrorView[16], d3_MirrorNormal[16];

namespace {

d8_Matrix M(const float* m) {
  d8_Matrix r;
  memcpy(&r, m, sizeof r);
  return r;
}

// The model-space plane moved by the point transform m, and its reflection.
int ReflectionThrough(const float plane[4], const float* m, float out[16]) {
  d8_Matrix t = M(m), inv, it;
  // Planes transform by the inverse transpose of the point matrix; a matrix without an inverse
  // gives 0 and no mirror pass.
  if (!d8x_MatrixInverse(&inv, nullptr, &t)) return 0;
  d8x_MatrixTranspose(&it, &inv);
  d8_Plane p = {plane[0], plane[1], plane[2], plane[3]}, q;
  d8x_PlaneTransform(&q, &p, &it);
  d8_Matrix r;
  d8x_MatrixReflect(&r, &q);
  memcpy(out, &r, sizeof r);
  return 1;
}

d3_Object* g_camera;

signed char DrawMirrored(d3_Object* o, void*) {
  d3_DrawData* dd = o->DrawData;
  d3_ModelSlot* slot = o->Model;
  if (!dd || !slot || !slot->Stock || slot->PointCount <= 0 || slot->FaceCount <= 0) return 1;
  if (!(o->Flags3 & D3F3_WORLDVALID)) {
    d3_BuildWorldMatrix(o, nullptr, 0, dd->WorldMatrix);
    o->Flags3 |= D3F3_WORLDVALID;
  }
  float m[16], view[16];
  // The reflection comes after the object's world matrix and before the camera, because
  // d3_MirrorWorld is a world-space transform.
  d3_MatrixMultiply(dd->WorldMatrix, d3_MirrorWorld, m);
  if (g_camera && !(o->Flags & D3F_ABSOLUTE)) {
    memcpy(view, g_camera->Matrix, sizeof view);
    // The camera's position is subtracted below, so its matrix must contribute rotation alone.
    // World x 10 with Position 3 and Offset 1 becomes 6 before the rotation.
    view[12] = view[13] = view[14] = 0.0f;
    for (int i = 0; i < 3; i++) m[12 + i] -= g_camera->Position[i] + g_camera->Offset[i];
    d3_MatrixMultiply(m, view, m);
  }
  memcpy(dd->MirrorMatrix, m, sizeof m);
  if (d3_GetTransformedBox(o, slot, m) && !(d3_ClipBox(slot->Corners, nullptr, nullptr) & 0x40))
    d3_DrawSubsets(o, slot, m, d3_MirrorView, d3_MirrorNormal, D3_SUBSET_MIRROR);
  d3_Stats.VertsDrawn += slot->PointCount;
  d3_Stats.PolysDrawn += slot->FaceCount;
  return 1;
}

}  // namespace

void d3_DrawMirror(d3_Object* mirror) {
  float plane[4];
  if (!mirror || !mirror->DrawData || !mirror->Model || !d3_Geometry || !d3_Geometry->MirrorPlane ||
      !d3_Geometry->MirrorPlane(mirror->Model, plane))
    return;
  g_camera = d3_ActiveCamera;
  // Both matrices are read below, so either one being stale calls for the update.
  if (!(mirror->Flags3 & D3F3_WORLDVALID) || !(mirror->Flags3 & D3F3_CAMERAVALID))
    d3_UpdateObjectMatrix(mirror, g_camera, 0);
  if (!ReflectionThrough(plane, mirror->DrawData->WorldMatrix, d3_MirrorWorld) ||
      !ReflectionThrough(plane, mirror->DrawData->CameraMatrix, d3_MirrorView))
    return;
  d8_Matrix v = M(d3_MirrorView), inv, it;
  if (!d8x_MatrixInverse(&inv, nullptr, &v)) return;
  d8x_MatrixTranspose(&it, &inv);
  memcpy(d3_MirrorNormal, &it, sizeof it);
  // Switched on after the last early return, so it is switched off again on each path that reaches
  // it.
  d3d_SetMirrored(1);
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, DrawMirrored, nullptr);
  d3d_SetMirrored(0);
}
