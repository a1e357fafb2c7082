// Savegame sections of the scene: the town scene (building objects carry
// their building's GebID in the file) and the figures with the shared action
// queue. Each reader reads into staging of its own and the commit takes it
// over, so that a savegame that fails later leaves the running game as it was.
#pragma once

struct t_vfs_file;

int scn_SaveTownScene(t_vfs_file* file);
int scn_LoadTownScene(t_vfs_file* file);
void scn_CommitTownScene();
int ch_SaveFigures(t_vfs_file* file);
int ch_LoadFigures(t_vfs_file* file);
void ch_CommitFigures();
