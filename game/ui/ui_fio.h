// Savegame sections of the interface: the weather of the day, the missions
// and the building hotkeys; and the thumbnail that the save and load menus
// show. Each reader reads into staging of its own and the commit takes it
// over, so that a savegame that fails later leaves the running game as it was.
#pragma once

#include <cstdint>

struct t_vfs_file;

enum { MENU_THUMB_W = 160, MENU_THUMB_H = 120 };
// The picture of the game for the savegame header, 16-bit 565 pixels, rows
// from the top; the load menu's header read fills it too.
extern uint16_t menu_Thumbnail[MENU_THUMB_H][MENU_THUMB_W];

int sv_SaveWetter(t_vfs_file* file);
int sv_LoadWetter(t_vfs_file* file);
void sv_CommitWetter();
int auf_SaveAuftraege(t_vfs_file* file);
int auf_LoadAuftraege(t_vfs_file* file);
void auf_CommitAuftraege();
int hk_Save(t_vfs_file* file);
int hk_Load(t_vfs_file* file);
void hk_CommitHotkeys();
