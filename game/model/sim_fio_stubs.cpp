// The town simulation comes with its own change; until then its savegame
// section reports that and fails, so no save claims to hold it.
#include "err.h"
#include "sim_fio.h"

// NOT BUILT YET
int sim_SaveState(t_vfs_file*) {
  err_Message("sim_SaveState(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_LoadState(t_vfs_file*) {
  err_Message("sim_LoadState(): not built yet");
  return 0;
}
// NOT BUILT YET
void sim_CommitState() { err_Message("sim_CommitState(): not built yet"); }
