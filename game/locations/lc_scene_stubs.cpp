// The building scenes and plant plots come with the locations module; until
// then each entry reports that it is not built yet and fails.
#include "lc_scene.h"

#include "err.h"

static int not_built(const char* name, int result) {
  err_Messagef("%s(): not built yet", name);
  return result;
}

// NOT BUILT YET
int init_GetObjektUniverse(const ObjektInst*) { return not_built("init_GetObjektUniverse", -1); }
// NOT BUILT YET
int init_GetGebaeudeUniverse(const GebaeudeInst*) { return not_built("init_GetGebaeudeUniverse", -1); }
// NOT BUILT YET
int init_LoadGebaeudeGroup(GebaeudeInst*, const char[LC_GROUP_NAMES][LC_GROUP_NAME], const float*, const float*,
                           int) {
  return not_built("init_LoadGebaeudeGroup", -1);
}
// NOT BUILT YET
int lc_ClearBauplatz(GebaeudeInst*) { return not_built("lc_ClearBauplatz", 0); }
// NOT BUILT YET
int init_RemoveGebaeudeScene(GebaeudeInst*) { return not_built("init_RemoveGebaeudeScene", 0); }
// NOT BUILT YET
int pfl_FindPlantType(int) { return not_built("pfl_FindPlantType", -1); }
// NOT BUILT YET
PlantRecord* pfl_GetPlot(GebaeudeInst*, int, int) {
  not_built("pfl_GetPlot", 0);
  return nullptr;
}
// NOT BUILT YET
int pfl_PlotFree(GebaeudeInst*, int, int, int) { return not_built("pfl_PlotFree", 0); }
// NOT BUILT YET
PlantRecord* pfl_SetPlot(GebaeudeInst*, int, int, int, int) {
  not_built("pfl_SetPlot", 0);
  return nullptr;
}
// NOT BUILT YET
int init_SetPflanzenMap(GebaeudeInst*, PlantRecord*, int) { return not_built("init_SetPflanzenMap", 0); }
// NOT BUILT YET
int pfl_SetPlantCounter(int32_t) { return not_built("pfl_SetPlantCounter", 0); }
