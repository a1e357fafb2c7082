// Crimes, actions and the chronicle come with their own modules; until then these
// placeholders report that and fail, so no savegame claims to hold them.
#include "err.h"
#include "he_fio.h"

// NOT BUILT YET
int gs_SaveStraftaten(t_vfs_file*) {
  err_Message("gs_SaveStraftaten(): not built yet");
  return 0;
}
// NOT BUILT YET
int gs_LoadStraftaten(t_vfs_file*) {
  err_Message("gs_LoadStraftaten(): not built yet");
  return 0;
}
// NOT BUILT YET
void gs_CommitStraftaten() { err_Message("gs_CommitStraftaten(): not built yet"); }
// NOT BUILT YET
int he_SaveHandlungen(t_vfs_file*) {
  err_Message("he_SaveHandlungen(): not built yet");
  return 0;
}
// NOT BUILT YET
int he_LoadHandlungen(t_vfs_file*) {
  err_Message("he_LoadHandlungen(): not built yet");
  return 0;
}
// NOT BUILT YET
void he_CommitHandlungen() { err_Message("he_CommitHandlungen(): not built yet"); }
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
