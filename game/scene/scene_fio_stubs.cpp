// The figures come with their own module; until then these placeholders
// report that and fail, so no savegame claims to hold them.
#include "err.h"
#include "scene_fio.h"

// NOT BUILT YET
int ch_SaveFigures(t_vfs_file*) {
  err_Message("ch_SaveFigures(): not built yet");
  return 0;
}
// NOT BUILT YET
int ch_LoadFigures(t_vfs_file*) {
  err_Message("ch_LoadFigures(): not built yet");
  return 0;
}
// NOT BUILT YET
void ch_CommitFigures() { err_Message("ch_CommitFigures(): not built yet"); }
