// The program entry: the program folder, the settings file and the
// command-line switches (program-wide values read everywhere), the single
// instance, start-up and shutdown, and the main window.
#pragma once

#include <cstddef>
#include <cstdint>

// ------------------------------------------------------------ settings
enum { MAIN_PATH = 260 };

extern char main_ProgramDir[MAIN_PATH + 1];       // ends with a separator
extern char main_ProgramDirNoSep[MAIN_PATH + 1];
extern char main_SettingsPath[MAIN_PATH + 16];
extern char main_ServerPath[MAIN_PATH];
extern int main_NTFlag;
extern int main_TextureDivider;
extern int main_MusicOn, main_SfxOn, main_WeatherOn;
extern int main_Windowed;
extern char main_GfxPath[MAIN_PATH];
extern char main_GamePath[MAIN_PATH];
extern char main_MoviePath[MAIN_PATH];
extern char main_Language[64];
extern int main_ShowIntro;
extern uint8_t main_CurRes;
extern int main_ScreenWidth, main_ScreenHeight;
extern char main_Stadt[64];
extern char main_Beruf[MAIN_PATH];                // quick-start profession name
extern char main_Host[128];
extern int main_Port;
extern int main_JoinFlag;
// Switch flags (0 or 1).
extern int main_MoMoney, main_ManualInit, main_Cheats, main_QuickStart, main_RoundInfo,
    main_IncludeAi, main_DebugAi, main_GodMode, main_TestCombat, main_MakeText,
    main_StaticPrices, main_Hotkeys, main_CreateSaves, main_UseAiIni, main_AutoTest;
extern int main_HotkeyUser;
extern int main_QuitProgram;
extern uint32_t GameModeFlags;
// Bits of GameModeFlags (bit 5 is never used; 0 runs no session).
enum : uint32_t {
  MAIN_MODE_NEW = 1,        // a new game
  MAIN_MODE_LOAD = 2,       // load a savegame; cleared after the first round
  MAIN_MODE_NETWORK = 4,    // a network game
  MAIN_MODE_SINGLE = 8,     // runs on this machine alone
  MAIN_MODE_HOST = 16,      // this machine hosts the server
  MAIN_MODE_NET_SAVED = 64, // continue a saved network game; cleared after the first round
  MAIN_MODE_TUTORIAL = 128,
};

struct main_Resolution { int width, height; };
extern const main_Resolution main_ResTable[3];

// "game.ini" in dir when it opens for reading, else "orvek.ini" there.
void main_ChooseSettingsPath(const char* program_dir);
// Steps 2 to 8 of the entry: program folder, settings path, every key of the
// settings and the switches of the command line.
void main_ReadSettings(const char* program_dir, const char* command_line);
// The switches alone (the line is upper-cased here).
void main_ApplySwitches(const char* command_line);
// A value switch: copies the value between the double quote that follows
// name (which ends with '=') and the next double quote into out, bounded;
// without either quote the value is empty. 1 when the name occurs.
int main_SwitchValue(const char* upper_line, const char* name, char* out, int size);

// The player's start record: the choices of the new-game dialogs (or of the
// quick start, the tutorial, the network identity) from which the session
// creates the player's person and parents.
#pragma pack(push, 1)
struct PlayerStartRecord {
  uint8_t father_beruf, mother_beruf;
  uint8_t age;               // 18 once the choices are complete; 0: no player character
  uint8_t beruf;             // profession code
  int32_t wappen;            // coat of arms, shapes 1342..1349
  uint8_t sex, faith;
  char first_name[32], family_name[32];
  int32_t mission;           // chosen with the chronicle, 255 none
  uint8_t talents[5];
  char figure[51];           // model name of the player's figure
  int32_t portrait;          // the character icons' entry plus the model's offset
};
#pragma pack(pop)
static_assert(sizeof(PlayerStartRecord) == 138);
static_assert(offsetof(PlayerStartRecord, wappen) == 4);
static_assert(offsetof(PlayerStartRecord, first_name) == 10);
static_assert(offsetof(PlayerStartRecord, mission) == 74);
static_assert(offsetof(PlayerStartRecord, talents) == 78);
static_assert(offsetof(PlayerStartRecord, figure) == 83);
static_assert(offsetof(PlayerStartRecord, portrait) == 134);
extern PlayerStartRecord main_StartRecord;
enum { MAIN_BERUF_COUNT = 76, MAIN_BERUF_FIRST_TEXT = 294, MAIN_BERUF_DEFAULT = 6 };
// Profession index of a name among the 76 display names (texts 294 to 369),
// compared without regard to case; 6 when the name is empty or none matches.
int main_ChooseProfession(const char* name);
// The same choice among the given display names.
int main_FindProfession(const char* name, const char* const names[MAIN_BERUF_COUNT]);
void main_FillQuickStart();

// ------------------------------------------------------------ entry
// Runs the whole program; the exit code (1 at once beside another instance).
int WinMain(void* instance, void* prev_instance, const char* command_line, int show);
// The program loop (menu or quick start, sessions).
void main_ProgramLoop();
// When start-up stopped early, what stopped it ("" otherwise).
extern char main_StopReason[256];

// ------------------------------------------------------------ start-up
struct main_Rect { int left, top, right, bottom; };
extern main_Rect main_GameViewRect;
extern void* main_Window;
extern int main_Inactive;
extern uint8_t main_GameServices;

// Steps of start-up that may fail; a test forces one with main_ForcedFailure.
enum {
  MAIN_STEP_NONE = 0, MAIN_STEP_WINDOW, MAIN_STEP_ERR, MAIN_STEP_MEM, MAIN_STEP_TR,
  MAIN_STEP_VFS, MAIN_STEP_TB, MAIN_STEP_DISPLAY, MAIN_STEP_D3, MAIN_STEP_INPUT, MAIN_STEP_D2,
};
extern int main_ForcedFailure;
// Names of the close steps the last shutdown ran, in order.
enum { MAIN_CLOSE_TRACE = 48 };
extern const char* main_CloseTrace[MAIN_CLOSE_TRACE];
extern int main_CloseTraceCount;

int main_CreateInstanceMutex(void** out);
int main_CreateWindow(void* instance, int show, int windowed);
void main_GetVersionString(char* out, int size);
// The title for a language index and a build date such as "Sep 18 2003".
void main_FormatVersion(int language, const char* date, char* out, int size);
int main_OpenBaseServices();
int main_OpenGfx(int windowed);
int main_OpenGame();
// Set by the graphics options when the display must be rebuilt (new
// resolution or display mode); the program loop then reopens the graphics.
extern int main_ReopenGfx;
// Closes the graphics and opens them again with the windowed flag; clears
// main_ReopenGfx. 0 when they could not be opened again.
int main_ReopenGraphics();
void main_CloseGame();
void main_CloseGfx();
void main_CloseBaseServices();
// Lends the switches and the shell's steps to the world set-up.
void main_ConnectWorldSetup();
// The network start's hooks: the status line of the network loading form,
// the player dialogs (1 when a person was chosen), their backdrop scene and
// the number of players of the session.
struct init_NetPlayer;
void main_NetzStatus(int text, int players);
int main_NetChoosePlayer(init_NetPlayer* rec);
void main_NetBackdrop(int show);
int main_NetPlayers();
void main_DestroyWindow();
void main_CloseEngine();
intptr_t main_WndProc(int msg, uintptr_t wparam, intptr_t lparam);

struct main_DisplayMode { int32_t width, height, refresh, format; };
enum { MAIN_FMT_R5G6B5 = 23, MAIN_FMT_X1R5G5B5 = 24, MAIN_FMT_A1R5G5B5 = 25, MAIN_FMT_A4R4G4B4 = 26 };
int main_ChooseDisplayMode(int count, const main_DisplayMode* modes);
// The form loader's lookup of a text label: its text id and text, -1 when
// the texts have no such label.
int main_LookupTextLabel(const char* label, const char** text);
// What the message boxes ask of the game: the town phase, the building and
// room shown, the quick jump, the notification sound.
void main_ConnectBoxServices();
