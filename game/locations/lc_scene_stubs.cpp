// The building scenes and plant plots come with the locations module; until
// then each entry reports that it is not built yet and fails.
#include "lc_scene.h"

#include "err.h"

static int not_built(const char* name, int result) {
  err_Messagef("%s(): not built yet", name);
  return result;
}

// NOT BUILT YET
int init_LoadGebaeudeGroup(GebaeudeInst*, const char[LC_GROUP_NAMES][LC_GROUP_NAME], const float*, const float*,
                           int) {
  return not_built("init_LoadGebaeudeGroup", -1);
}
// NOT BUILT YET
int init_RemoveGebaeudeScene(GebaeudeInst*) { return not_built("init_RemoveGebaeudeScene", 0); }
