// The options, load and save menus and their settings.
#pragma once

#include <cstdint>

void menu_ReadOptionsIni();
void menu_WriteOptionsIni();
void menu_ApplyGameOptions();
void menu_ApplyGfxOptions();
void menu_ApplySoundOptions();
// Music volume of the options, overall volume applied (0..127).
int menu_MusicVolume();
int menu_SampleVolume();
int menu_InfoTextsOn();
int menu_OptionsOpen();
// The in-game options menu.
void menu_Options();
void menu_Pause();
int menu_NetworkSave(const char* key, const char* name);
