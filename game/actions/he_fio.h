// Savegame sections of the actions module: laws, crimes and evidence; the
// actions with the round-report lines and action-point events; the town
// chronicle. Each reader reads into staging of its own and the commit takes
// it over, so that a savegame that fails later leaves the running game as it
// was. The commit of the actions also re-runs the first step of the actions
// whose windows and scene objects are not stored.
#pragma once

struct t_vfs_file;

int gs_SaveStraftaten(t_vfs_file* file);
int gs_LoadStraftaten(t_vfs_file* file);
void gs_CommitStraftaten();
int he_SaveHandlungen(t_vfs_file* file);
int he_LoadHandlungen(t_vfs_file* file);
void he_CommitHandlungen();
int hst_SaveHistorie(t_vfs_file* file);
int hst_LoadHistorie(t_vfs_file* file);
void hst_CommitHistorie();
