// Savegame section of the cutscene queue. The reader reads into staging of
// its own and the commit takes it over, so that a savegame that fails later
// leaves the running game as it was.
#pragma once

struct t_vfs_file;

int cut_SaveQueue(t_vfs_file* file);
int cut_LoadQueue(t_vfs_file* file);
void cut_CommitQueue();
