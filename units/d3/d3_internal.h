// Shared inside the 3D engine unit only.
#pragma once

#include "d3.h"

// Selects the universe of an object quickly for the lifetime of the guard
// when it is not the current one, and the previous one back afterwards.
struct d3_VisitGuard {
  int previous = -1;
  explicit d3_VisitGuard(const d3_Universe* u);
  ~d3_VisitGuard();
  d3_VisitGuard(const d3_VisitGuard&) = delete;
  d3_VisitGuard& operator=(const d3_VisitGuard&) = delete;
};

// Hooks of the geometry, texture and floor parts of the engine.
void d3_AttachSameStock(d3_Object* clone, const d3_Object* source);
void d3_ReleaseModelSlot(d3_Object* object, d3_ModelSlot* slot);
int d3_GetModelBounds(d3_Object* object, d3_Object* camera, float centre[3], float* radius);
void d3fl_MarkChanged();
void d3fl_Destroy(void* floor);
void d3sky_Destroy(void* sky);
void d3p_DestroyAll();

// Brings the object's world matrix up to date without touching its
// camera-space matrix (which the frame's visibility test keeps).
inline void d3_ValidateWorldMatrix(d3_Object* o) {
  if (!o || !o->DrawData || (o->Flags3 & D3F3_WORLDVALID)) return;
  d3_BuildWorldMatrix(o, nullptr, 0, o->DrawData->WorldMatrix);
  o->Flags3 |= D3F3_WORLDVALID;
}
