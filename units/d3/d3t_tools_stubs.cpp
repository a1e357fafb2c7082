// Object tools that are declared for their callers but not written yet; each
// reports that it is not built and fails.
#include "d3t.h"

#include "err.h"

d3_ObjAnim* d3t_CameraFlight = nullptr;
uint8_t d3t_CameraFlightActive = 0;
float d3t_CameraTarget[6] = {};

namespace {
int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return 0;
}
}  // namespace

// NOT BUILT YET
int d3t_MoveObject(d3_Object*, float, float, float, float, float, float, int32_t, uint32_t) { return not_built("d3t_MoveObject"); }
// NOT BUILT YET
int d3t_MoveObjectTo(d3_Object*, const float*, const float*, int32_t, uint32_t) { return not_built("d3t_MoveObjectTo"); }
// NOT BUILT YET
int d3t_MoveCameraTo(d3_Object*, int32_t) { return not_built("d3t_MoveCameraTo"); }
// NOT BUILT YET
int d3t_MoveObjectAlongPath(int32_t, int, const char*, ...) { return not_built("d3t_MoveObjectAlongPath"); }
// NOT BUILT YET
d3_ObjAnim* d3t_CreateFlightAnim(d3_Object*, int32_t, int, d3_Object**) { not_built("d3t_CreateFlightAnim"); return nullptr; }
// NOT BUILT YET
d3_Object* d3t_FindObjectByName(const char*, uint32_t) { not_built("d3t_FindObjectByName"); return nullptr; }
// NOT BUILT YET
int d3t_PlayObjectAnim(d3_Object*, const char*, uint32_t) { return not_built("d3t_PlayObjectAnim"); }
// NOT BUILT YET
int d3t_StopObjectAnim(d3_Object*, const char*) { return not_built("d3t_StopObjectAnim"); }
// NOT BUILT YET
int d3t_StopAllAnims(d3_Object*) { return not_built("d3t_StopAllAnims"); }
// NOT BUILT YET
int d3_CountUniverses() { not_built("d3_CountUniverses"); return -1; }
// NOT BUILT YET
int d3_GetUniverseIndex(const d3_Universe*) { not_built("d3_GetUniverseIndex"); return -1; }
// NOT BUILT YET
int d3t_GetObjectHeightRange(d3_Object*, float* lo, float* hi) { if (lo) *lo = 0; if (hi) *hi = 0; not_built("d3t_GetObjectHeightRange"); return 1; }
// NOT BUILT YET
int d3t_GetFootprint(d3_Object*, float, float*, float*, float*, float*) { not_built("d3t_GetFootprint"); return 1; }
// NOT BUILT YET
int d3t_GetObjectCenter(d3_Object*, d3_Object*, float*, float*) { return not_built("d3t_GetObjectCenter"); }
// NOT BUILT YET
void d3t_GetObjectBox(float*, float*, d3_Object*) { not_built("d3t_GetObjectBox"); }
// NOT BUILT YET
int d3t_FloorQuadRange(const d3_Floor*, float*, float*, const float*, const float*, const float*, const float*) { not_built("d3t_FloorQuadRange"); return 1; }
// NOT BUILT YET
int d3t_FindGroundContacts(d3t_GroundBox*, d3_Object*) { not_built("d3t_FindGroundContacts"); return 1; }
// NOT BUILT YET
int d3t_PlaceOnGround(d3_Object*, int, int) { not_built("d3t_PlaceOnGround"); return 1; }
// NOT BUILT YET
void d3_SetObjectTint(d3_Object*, uint8_t, uint8_t, uint8_t) { not_built("d3_SetObjectTint"); }
// NOT BUILT YET
void d3_HighlightObject(d3_Object*, int) { not_built("d3_HighlightObject"); }
// NOT BUILT YET
void d3_SetObjectTreeTint(d3_Object*, uint8_t, uint8_t, uint8_t) { not_built("d3_SetObjectTreeTint"); }
