// The town scene and the figures come with their own modules; until then these
// placeholders report that and fail, so no savegame claims to hold them.
#include "err.h"
#include "scene_fio.h"

// NOT BUILT YET
int scn_SaveTownScene(t_vfs_file*) {
  err_Message("scn_SaveTownScene(): not built yet");
  return 0;
}
// NOT BUILT YET
int scn_LoadTownScene(t_vfs_file*) {
  err_Message("scn_LoadTownScene(): not built yet");
  return 0;
}
// NOT BUILT YET
void scn_CommitTownScene() { err_Message("scn_CommitTownScene(): not built yet"); }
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
