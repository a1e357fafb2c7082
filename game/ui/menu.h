// The options, load and save menus and their settings.
#pragma once

#include <cstdint>

void menu_ReadOptionsIni();
// 0 when the settings file could not be written (reported).
int menu_WriteOptionsIni();
void menu_ApplyGameOptions();
void menu_ApplyGfxOptions();
void menu_ApplySoundOptions();
// Music volume of the options, overall volume applied (0..127).
int menu_MusicVolume();
int menu_SampleVolume();
int menu_InfoTextsOn();
// 1 while the in-game menu is open (no pause opens then).
extern uint8_t sv_InGameMenuOpen;
int menu_OptionsOpen();
// The in-game options menu.
void menu_Options();
// The pause of a single-player game, until the next Space.
void menu_Pause();
int menu_NetworkSave(const char* key, const char* name);
// The menus the main menu opens. menu_LoadGame sets GameModeFlags and
// main_SaveName; menu_LoadNetworkGame leaves the chosen name in name.
int menu_LoadGame();
int menu_LoadNetworkGame(char* name, int size);
void menu_OptionsGame();
void menu_OptionsGfx();
// The colour correction menu behind the graphics menu's "Gamma" button.
void menu_OptionsAdvancedGfx();
void menu_OptionsSfx();
void menu_Credits();
// Non-zero when a file was chosen; its name goes to out.
int menu_FileSelector(int flags, const char* title, const char* folder, const char* extension, char* out,
                      int size);
// The in-game menu's pieces: one of its buttons, and the passage into and
// out of its full-screen state.
int menu_OptionsButton(int index, int text, int window);
void menu_EnterFullScreen();
void menu_LeaveFullScreen();
// Takes the 3D view into menu_Thumbnail.
void menu_CaptureThumbnail();
// The save menus: a single-player game with the thumbnail taken before the
// menu opened, and a network game on every machine at once.
int menu_SaveGame(const uint16_t* thumbnail);
int menu_SaveNetworkGame();
// Saves the quick savegame; 1 when written.
int menu_QuickSave();
// The quicksave's file of a single game as the game stands (its thumbnail
// taken from the 3D view), without the frame menu_QuickSave shows first;
// 1 when written.
int menu_WriteQuickSave();
// A network game's quicksave: asks every machine to save the game as
// "QUICKSAVE" (slot 1) at the same place of the command order; the request
// slot, -1 when it could not be posted.
int menu_PostNetworkQuickSave();
// The game speed option (0..160; -1 when the options are not there) and
// setting it.
int menu_GetSpeedOption();
void menu_SetSpeedOption(int speed);
// The panel-skin option (0 by profession, 1..4 a skin) and whether the HUD
// buttons carry their tooltips.
int menu_PanelMode();
int menu_PanelHelpOn();
// Scales the rectangle (x0, y0)-(x1, y1) of a picture of 0xAARRGGBB words
// with a tent filter into 160 x 120 R5G6B5 pixels; 0 for an empty rectangle.
int menu_ScaleToThumbnail(const uint32_t* argb, int width, int height, int x0, int y0, int x1, int y1,
                          uint16_t out[120][160]);
// One frame of the credits: every 4th frame at 80 frames a second or more,
// every 2nd at 30 or more, else every frame, the text rises one pixel. 0
// once the text has scrolled through.
int menu_CreditsStep(int window, int* offset, int frame, int fps);
int menu_CreditsFrameStep(int fps);
