// The cutscene queue comes with its own module; until then these
// placeholders report that and fail, so no savegame claims to hold them.
#include "err.h"
#include "cut_fio.h"

// NOT BUILT YET
int cut_SaveQueue(t_vfs_file*) {
  err_Message("cut_SaveQueue(): not built yet");
  return 0;
}
// NOT BUILT YET
int cut_LoadQueue(t_vfs_file*) {
  err_Message("cut_LoadQueue(): not built yet");
  return 0;
}
// NOT BUILT YET
void cut_CommitQueue() { err_Message("cut_CommitQueue(): not built yet"); }
