// Weather, missions and hotkeys come with the interface; until then these
// placeholders report that and fail, so no savegame claims to hold them.
#include "err.h"
#include "ui_fio.h"

// NOT BUILT YET
int sv_SaveWetter(t_vfs_file*) {
  err_Message("sv_SaveWetter(): not built yet");
  return 0;
}
// NOT BUILT YET
int sv_LoadWetter(t_vfs_file*) {
  err_Message("sv_LoadWetter(): not built yet");
  return 0;
}
// NOT BUILT YET
void sv_CommitWetter() { err_Message("sv_CommitWetter(): not built yet"); }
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
// NOT BUILT YET
int hk_Save(t_vfs_file*) {
  err_Message("hk_Save(): not built yet");
  return 0;
}
// NOT BUILT YET
int hk_Load(t_vfs_file*) {
  err_Message("hk_Load(): not built yet");
  return 0;
}
// NOT BUILT YET
void hk_CommitHotkeys() { err_Message("hk_CommitHotkeys(): not built yet"); }
