// What of the shell the entry, the start-up and the frame call: the main menu, the sound preload, the session with its
// game clock, intro, interface shapes and screenshot counter, the developer
// keys and debug screens, and the hourly weather.
#pragma once

#include <cstdint>

// Developer switches of the debug screens (on by default).
extern int update_d3, update_character, update_panel;
// The session's flags and the current player (persons table index, -1 none).
extern int main_EndSession;
extern int main_RunAgain;
extern int main_CurPlayer;
extern int main_ScreenshotNumber;

// The main menu; 1 when it chose a mode (GameModeFlags), 0 when it could not run.
int main_Menue();
// One session; also the loop identity of the session.
int main_RunGame(int resume);
// TimeBaseProc of the game clock.
void main_UpdateSpielzeit();
void main_PlayIntro();
// The named interface shapes: bank entries of the interface's graphics bank
// (-1 when the bank has no entry of that name), in the order of lookup.
enum { MAIN_GUI_SHAPES = 76 };
enum { MAIN_GS_CHARACTER_ICONS = 6 };  // also the base of the portrait shapes
extern int main_GuiShapes[MAIN_GUI_SHAPES];
extern const char* const main_GuiShapeNames[MAIN_GUI_SHAPES];
// Looks the shapes up once the interface engine is open; the number found.
int main_LoadGuiShapes();
// Sets main_ScreenshotNumber past the highest "orvek<n>.bmp" in the
// screenshot folder below main_GfxPath (0 after 9999, or with none).
void main_CountScreenshots();
// The sample banks of the preload list, in its order (null: not loaded).
struct sb_Bank;
enum { MAIN_PRELOADED_BANKS = 96 };
extern sb_Bank* main_PreloadedBanks[MAIN_PRELOADED_BANKS];
// Loads the banks the list names; 1 when the whole list was read, 0 when it
// could not be opened (with a message box) or a line broke off the reading.
int main_PreloadSound(const char* list_path);
// Releases every preloaded bank once.
void main_UnloadSound();
// File tests: the path opens for reading; gfx\ + name below the game path
// does; the tutorial's speech exists in the language (else the common one).
int main_FileExists(const char* path);
int main_GfxFileExists(const char* name);
int main_HasTutorialSprache();
// The developer overlay.
void sv_DrawDebugInfo();
void sv_DeveloperKeys();
void sv_TestCombatKeys();
// The quick-chat line.
void sv_QuickChat();
void sv_ChatConsole();
// The advance-game loop.
void sv_AdvanceGame();
// Applies the weather of a new game hour.
void sv_UpdateHourWeather(int hour);
// Rain, snow, thunder and sunbeams.
void sv_Thunder();
// The loading screen of a session: main_ShowLoading shows the picture and the
// form with the bar; main_SetLoadingProgress moves the bar to a percentage
// (the text is not shown) and presents the frame; main_LoadingProgressCb is
// the scene loader's callback (phase 0 fills 10 to 45 percent, phase 1 45 to
// 80); main_EndLoading fades to black and closes the screen.
// main_LoadingForm is -1 while no loading form is open.
extern int32_t main_LoadingForm;
void main_ShowLoading();
void main_SetLoadingProgress(const char* text, int percent);
void main_LoadingProgressCb(int phase, int done, int total);
void main_EndLoading();
// The player's family from the start record (1 when created).
int main_CreateSpieler();
