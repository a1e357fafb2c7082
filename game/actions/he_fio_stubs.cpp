// The chronicle comes with its own module; until then these
// placeholders report that and fail, so no savegame claims to hold them.
#include "err.h"
#include "he_fio.h"

// NOT BUILT YET
int hst_SaveHistorie(t_vfs_file*) {
  err_Message("hst_SaveHistorie(): not built yet");
  return 0;
}
// NOT BUILT YET
int hst_LoadHistorie(t_vfs_file*) {
  err_Message("hst_LoadHistorie(): not built yet");
  return 0;
}
// NOT BUILT YET
void hst_CommitHistorie() { err_Message("hst_CommitHistorie(): not built yet"); }
