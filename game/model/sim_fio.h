// The town simulation's own state in a savegame (statistics, population,
// catastrophe settings, history, tax statistics, the town grid). The town
// simulation writes and reads it; a load first reads into staging and takes
// it over only when the whole savegame was read.
#pragma once

struct t_vfs_file;

int sim_SaveState(t_vfs_file* file);
int sim_LoadState(t_vfs_file* file);
void sim_CommitState();
