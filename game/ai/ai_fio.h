// Savegame sections of the offices and of the computer players' avatars.
// Each reader reads into staging of its own and the commit takes it over,
// so that a savegame that fails later leaves the running game as it was.
#pragma once

struct t_vfs_file;

int amt_fio_SaveAemter(t_vfs_file* file);
int amt_fio_LoadAemter(t_vfs_file* file);
void amt_fio_CommitAemter();
int av_SaveAvatars(t_vfs_file* file);
int av_LoadAvatars(t_vfs_file* file);
void av_CommitAvatars();
