// The figure engine comes with the scene module; until then each entry
// reports that it is not built yet and fails.
#include "ch_figure.h"

#include "err.h"

static int not_built(const char* name, int result) {
  err_Messagef("%s(): not built yet", name);
  return result;
}

// NOT BUILT YET
uint32_t ch_AddAction(uint32_t, int, int32_t, int32_t, int32_t, const char*, const float*, const char*, int,
                      const char*) {
  return static_cast<uint32_t>(not_built("ch_AddAction", 0));
}
// NOT BUILT YET
int ch_FindDummy(int, const char*) { return not_built("ch_FindDummy", -1); }
// NOT BUILT YET
int ch_WalkToDummy(uint32_t, int, const char*, const char*) { return not_built("ch_WalkToDummy", 0); }
// NOT BUILT YET
int ch_UseGate(uint32_t, const char*, const char*, int, int32_t, int32_t, const char*) {
  return not_built("ch_UseGate", 0);
}
// NOT BUILT YET
int ch_UniverseBusy(int) { return not_built("ch_UniverseBusy", -1); }
// NOT BUILT YET
int ch_GetDummyWorldPos(uint32_t, const char*, float*) { return not_built("ch_GetDummyWorldPos", 0); }
// NOT BUILT YET
int ch_ChangeModel(uint32_t, const char*) { return not_built("ch_ChangeModel", 0); }
// NOT BUILT YET
int ch_SetPathPoints(uint32_t, int32_t, int32_t, const uint16_t*, int) { return not_built("ch_SetPathPoints", 0); }
// NOT BUILT YET
int ch_SelectFigureTextureSet(uint32_t, int) { return not_built("ch_SelectFigureTextureSet", 0); }
// NOT BUILT YET
int ch_RouteToBuilding(uint32_t, int32_t, int32_t, int, const char*, const char*) {
  return not_built("ch_RouteToBuilding", 0);
}
