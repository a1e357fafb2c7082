// The main menu, the network menus and the new-game dialogs: what the next
// session does (GameModeFlags), the player's start record, the server's
// start record of a hosting machine, and the creation of the player's family.
#pragma once

#include "main_session.h"

#include <cstddef>
#include <cstdint>

#include "main.h"

// ------------------------------------------------------------ main menu
enum {
  MAIN_MENU_PLACES = 9,
  MAIN_MENU_X = 32,
  MAIN_MENU_STEP = 43,
  MAIN_MENU_WIDTH = 300,
  MAIN_MENU_CREATED_WIDTH = 174,
  MAIN_MENU_LOOP_FLAGS = 0x24087,
  MAIN_DIALOG_FLAGS = 4310,      // the dialogs of a new game
  MAIN_SCRIPT_FLAGS = 4822,      // the start menu's cutscene scripts
  MAIN_KEY_ESCAPE = 1,
  MAIN_KEY_ENTER = 28,
  MAIN_KEY_MINUS = 74,
  MAIN_KEY_PLUS = 78,
};
// Texts of the entries, in the order of the menu.
enum {
  MAIN_TX_NEW_GAME = 6265, MAIN_TX_LOAD = 6258, MAIN_TX_TUTORIAL = 7355, MAIN_TX_NETWORK = 6266,
  MAIN_TX_GAME_OPTIONS = 6260, MAIN_TX_GFX_OPTIONS = 6261, MAIN_TX_SFX_OPTIONS = 6262,
  MAIN_TX_CREDITS = 6267, MAIN_TX_QUIT = 6268,
};
// The entries' actions.
enum {
  MAIN_ACT_NEW, MAIN_ACT_LOAD, MAIN_ACT_TUTORIAL, MAIN_ACT_NETWORK, MAIN_ACT_GAME_OPTIONS,
  MAIN_ACT_GFX_OPTIONS, MAIN_ACT_SFX_OPTIONS, MAIN_ACT_CREDITS, MAIN_ACT_QUIT,
  MAIN_ACT_CREATE_SAVE, MAIN_ACT_CREATE_NET_SAVE, MAIN_ACT_CHECK_TEXT, MAIN_ACTIONS,
};
struct main_MenuEntry {
  int action;
  int object;     // the entry's button, -1 none
};
// The entries of the open menu (object -1 for those not made).
extern main_MenuEntry main_MenuEntries[MAIN_MENU_PLACES + 3];
extern int main_MenuEntryCount;
extern int main_MenuForm;
extern int main_MenuGroup;

// The menu loop; 1 when it chose a mode or asked to quit, 0 when it could not
// run (no form).
int main_Menue();
// One entry: a text button at x 32, y 43 x place + 10, 300 wide.
int main_AddMenuButton(int place, intptr_t text, int window);
// The developer text view.
void main_CheckTextfile();
// The developer tool that writes a city world file; the result of reloading
// the backdrop (0 when the world could not be built or written).
int main_CreateSave(const char* city, int network);
// The city name of a city INI chosen in the file selector (its name
// already holds the cities folder), below the data root; "Unknown" when
// the file has none.
void main_CityOfIni(const char* chosen, char* city, int size);

// Loads a scene file into the selected universe; 1 on success. Set by the
// scene engine's owner; none leaves the menu without its 3D backdrop.
extern int (*main_LoadSceneFile)(const char* pattern);
// Headless runs that get no input end the menu by themselves after this
// many milliseconds without an input event (0: never).
extern int main_MenuIdleMs;
// The same for the town phase (0: never), which also keeps a screenshot of
// its frame of this number; run once per frame by the frame step.
extern int main_TownIdleMs;
extern int main_HeadlessShotFrame;
void main_WatchHeadlessTown();
// What the last session failed with; the menu shows it when it comes back.
extern char main_SessionFailure[256];
// The menu track, remembered for the fade at the end.
struct music_Track;
extern music_Track* main_MenuTrack;
extern const char* const main_MenuTracks[3];

// ------------------------------------------------------------ network menus
// The server's start record of a hosting machine: ServerStartRecord in main_session.h.
extern char main_SaveName[64];      // the savegame a session loads or continues
extern char main_NetCityFile[260];  // the network city file of a hosted new game
extern int main_MissionNumber;      // 254 none chosen yet, 255 none

enum {
  MAIN_TX_NET_TITLE = 6331, MAIN_TX_NET_HOST = 6332, MAIN_TX_NET_JOIN = 6333,
  MAIN_TX_NET_SAVED = 6334, MAIN_TX_NET_HOST_SAVED = 6335, MAIN_TX_NET_JOIN_SAVED = 6336,
  MAIN_TX_NET_IP = 6340, MAIN_TX_NET_IP_OK = 6342, MAIN_TX_NET_SEARCHING = 6343,
  MAIN_TX_NET_ENTRY = 6354, MAIN_TX_NET_JOIN_BUTTON = 6355, MAIN_TX_NET_SEARCH_AGAIN = 6356,
  MAIN_TX_NET_ADDRESS = 6357, MAIN_TX_PLAYERCOUNT = 5835,
};
enum {
  MAIN_SEARCH_REFRESH_TICKS = 1500,
  MAIN_SEARCH_MS = 3000,
  MAIN_SEARCH_HOSTS = 8,
  MAIN_GAME_KIND_NEW = 63,
  MAIN_GAME_KIND_SAVED = 127,
};
// One discovery answer as the network unit collects it: the sender's
// address, then the host's start record as it was announced, and the game
// kind (63 new, 127 saved) as a 32-bit word at its end.
enum { MAIN_HOST_ADDR = 0, MAIN_HOST_RECORD = 16, MAIN_HOST_KIND = 124 };
struct main_FoundHost {
  char address[16];
  char city[33];
  int players;
  int kind;
  char save_name[33];
  uint8_t header[32];
};
extern main_FoundHost main_FoundHosts[MAIN_SEARCH_HOSTS];
extern int main_FoundHostCount;

int main_NetworkMenu();
int main_SavedNetworkMenu();
int main_ChoosePlayerCount();
int main_HostNewGame();
int main_HostSavedGame();
int main_SearchNetwork(int saved);
int main_EnterIp();
// One collection of discovery answers into main_FoundHosts: the answers that
// suit the saved flag (and, for saved games, whose savegame lies here with
// the same players); the number kept.
int main_CollectHosts(int saved, int milliseconds);
// Reads one discovery answer (128 bytes); 0 when it is not a start record
// this program can use (names that are not plain file names among them).
int main_ReadHostEntry(const uint8_t* entry, main_FoundHost* out);
// A name from the network that will become part of a path: 1 when it is a
// plain file name (no separators, no "..", no drive, printable, bounded).
int main_IsPlainFileName(const char* name, size_t max_len);
// Loads the server library named by the "Server" key and starts it with
// main_ServerStart; 1 when it runs.
int main_StartServer();

// ------------------------------------------------------------ new-game dialogs
// The descent record, kept between the dialogs: entries 0..5 the talent kind
// chosen for the grandparents, father (4) and mother (5) (-1 none), 6..10
// the five talents.
extern int32_t main_Eltern[11];
enum { MAIN_ELTERN_FATHER = 4, MAIN_ELTERN_MOTHER = 5, MAIN_ELTERN_TALENTS = 6 };
enum { MAIN_TALENT_STEP = 21, MAIN_TALENT_POOL = 126, MAIN_TALENT_PARENT = 63, MAIN_TALENT_MAX = 126 };
enum { MAIN_WAPPEN_FIRST = 1342, MAIN_WAPPEN_COUNT = 8 };
enum { MAIN_PROFESSION_GROUPS = 8, MAIN_PORTRAIT_PROFESSION_ONLY = 87 };
extern const int main_ProfessionGroups[MAIN_PROFESSION_GROUPS];
// Parents' profession codes by talent kind 0..4.
extern const uint8_t main_FatherBeruf[5];
extern const uint8_t main_MotherBeruf[5];
struct main_FigureModel {
  const char* model;
  int portrait;
};
extern const main_FigureModel main_MaleFigures[8];
extern const main_FigureModel main_FemaleFigures[7];
// The cities found by the city choice, in the order of the listing.
enum { MAIN_MAX_CITIES = 32 };
extern char main_Cities[MAIN_MAX_CITIES][33];
extern int main_CityCount;
extern int main_CitySelected;

int main_ChooseStadt(int network);
// A city's marker on the map of the city choice: the marker object at the
// map's place "dummy_" + the upper-cased name, named "stadt_" + the name,
// with the city's status text; null (with a message) when the map has no
// such place or the marker cannot be made.
struct d3_Object;
d3_Object* main_CreateStadtPunkt(const char* city);
// The index in main_Cities of the city whose marker the object is, -1 none.
int main_CityOfObject(const d3_Object* object);
int main_ChooseDifficulty();
int main_NewGameMenu();
int main_ChoosePlayer(uint32_t flags, int flag);
int main_ChooseCharacterKind();
int main_ChooseEltern();
// The figures of the descent scene in the order they are made: their place,
// model, talent kind, sex (0 man, 1 woman) and status text (an index of
// main_DescentTexts, whose last entry is the wait box before the scene).
struct main_ElternFigur {
  const char* dummy;
  const char* model;
  int kind, sex, text_index;
};
enum { MAIN_ELTERN_FIGURES = 9, MAIN_DESCENT_TEXTS = 10, MAIN_DESCENT_WAIT_TEXT = 9 };
extern const main_ElternFigur main_ElternFiguren[MAIN_ELTERN_FIGURES];
extern const int main_DescentTexts[MAIN_DESCENT_TEXTS];
// Whether the figure may become the parent of the step (0 father, 1 mother):
// of that sex and not the other parent already; chosen holds both choices
// (-1 none).
int main_ElternPick(int step, int figure, const int chosen[2]);
// One figure of the descent scene at its place, with its status text; null
// (with a message) when the scene lacks the place or the figure.
struct ch_t;
ch_t* main_CreateElternFigur(const char* dummy_name, const char* model, int text_index);
int main_ChooseTalente();
int main_ChooseProfession(uint32_t flags);
int main_ChooseFigur();
// The figure of the current model that the figure choice shows at the
// player's place (null while none is shown).
extern ch_t* main_ChoiceFigure;
// Creates the player, his parents and their links from main_StartRecord;
// 1 when done (also when the record asks for nobody). main_BatchStep: one
// network step while a batch is awaited (null: sv_NetworkStep).
int main_CreateSpieler();
extern int (*main_BatchStep)();
void main_CheatSetup(int player_slot);
// Lists the city files of "gamedata/cities" (".CTY", or ".NET" with the
// network flag) into main_Cities from their headers; -1 when a file cannot
// be read.
int main_ListCities(int network);
