// The offices and the avatars come with their own modules; until then these
// placeholders report that and fail, so no savegame claims to hold them.
#include "err.h"
#include "ai_fio.h"

// NOT BUILT YET
int amt_fio_SaveAemter(t_vfs_file*) {
  err_Message("amt_fio_SaveAemter(): not built yet");
  return 0;
}
// NOT BUILT YET
int amt_fio_LoadAemter(t_vfs_file*) {
  err_Message("amt_fio_LoadAemter(): not built yet");
  return 0;
}
// NOT BUILT YET
void amt_fio_CommitAemter() { err_Message("amt_fio_CommitAemter(): not built yet"); }
// NOT BUILT YET
int av_SaveAvatars(t_vfs_file*) {
  err_Message("av_SaveAvatars(): not built yet");
  return 0;
}
// NOT BUILT YET
int av_LoadAvatars(t_vfs_file*) {
  err_Message("av_LoadAvatars(): not built yet");
  return 0;
}
// NOT BUILT YET
void av_CommitAvatars() { err_Message("av_CommitAvatars(): not built yet"); }
