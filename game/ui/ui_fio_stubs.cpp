// Missions come with the interface; until then these placeholders report
// that and fail, so no savegame claims to hold them.
#include "err.h"
#include "ui_fio.h"

// NOT BUILT YET
int auf_SaveAuftraege(t_vfs_file*) {
  err_Message("auf_SaveAuftraege(): not built yet");
  return 0;
}
// NOT BUILT YET
int auf_LoadAuftraege(t_vfs_file*) {
  err_Message("auf_LoadAuftraege(): not built yet");
  return 0;
}
// NOT BUILT YET
void auf_CommitAuftraege() { err_Message("auf_CommitAuftraege(): not built yet"); }
