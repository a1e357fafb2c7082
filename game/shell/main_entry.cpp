// The program entry: settings file, command line, single instance and the
// program loop around the sessions.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "err.h"
#include "hst.h"
#include "io.h"
#include "main.h"
#include "main_script.h"
#include "main_session.h"
#include "main_later.h"
#include "main_menu.h"
#include "main_rounds.h"
#include "os.h"
#include "main_device.h"
#include "pw.h"
#include "sv_master.h"
#include "tb.h"
#include "txt.h"
#ifdef ORVEK_HAVE_GAME_MODEL
#include "gm.h"
#endif

// Starts the program and runs it until it quits. WinMain first gathers the settings into the
// globals below: defaults, then the settings file, then the command line, each overriding the one
// before. It then opens window, services, texts, graphics and game in that order and enters the
// program loop, where each pass gets a start mode from quick start, a network join or the menu and
// runs sessions with it. Failures leave their text in main_StopReason, and the engine is closed at
// the end even when opening it stopped halfway.
char main_ProgramDir[MAIN_PATH + 1];
char main_ProgramDirNoSep[MAIN_PATH + 1];
// The 16 extra bytes hold the file name appended to the longest program directory: \"orvek.ini\"
// takes 9 characters and the final zero one more.
char main_SettingsPath[MAIN_PATH + 16];
char main_ServerPath[MAIN_PATH];
int main_NTFlag = 1;
int main_TextureDivider;
int main_MusicOn, main_SfxOn, main_WeatherOn = 1;
int main_Windowed;
char main_GfxPath[MAIN_PATH];
char main_GamePath[MAIN_PATH];
char main_MoviePath[MAIN_PATH];
char main_Language[64];
int main_ShowIntro;
uint8_t main_CurRes;
int main_ScreenWidth = 800, main_ScreenHeight = 600;
char main_Stadt[64];
char main_Beruf[MAIN_PATH];
char main_Host[128];
int main_Port = 7531;
// Set by an IP= switch. The program loop then skips the menu, joins directly and ends the program
// after that session.
int main_JoinFlag;
int main_MoMoney, main_ManualInit, main_Cheats, main_QuickStart, main_RoundInfo = 1,
    main_IncludeAi = 1, main_DebugAi, main_GodMode, main_TestCombat, main_MakeText,
    main_StaticPrices, main_Hotkeys, main_CreateSaves, main_UseAiIni, main_AutoTest;
int main_HotkeyUser;
int main_QuitProgram;
int main_ReopenGfx;
uint32_t GameModeFlags;
PlayerStartRecord main_StartRecord;
// Why the program stopped. WinMain empties it at the start and later writers here fill it only
// while it is empty, so the first reason is kept.
char main_StopReason[256];

// Indexed by the settings value cur_res: 1 gives 1024 x 768.
const main_Resolution main_ResTable[3] = {{800, 600}, {1024, 768}, {1152, 864}};

// Copies at most size - 1 characters and always ends the text: \"BREMEN\" into 4 bytes becomes
// \"BRE\". A negative length gives an empty text, and a size of 0 or less writes nothing.
static void copy_bounded(char* out, int size, const char* from, int len) {
  if (size <= 0) return;
  if (len > size - 1) len = size - 1;
  if (len < 0) len = 0;
  memcpy(out, from, (size_t)len);
  out[len] = 0;
}

// dir must end in a separator, since the file name is appended directly. game.ini is taken if it
// can be opened for reading; otherwise the path becomes orvek.ini, whether or not that file
// exists.
void main_ChooseSettingsPath(const char* dir) {
  snprintf(main_SettingsPath, sizeof(main_SettingsPath), "%sgame.ini", dir);
  FILE* f = fopen(main_SettingsPath, "r");
  if (f) {
    fclose(f);
    return;
  }
  snprintf(main_SettingsPath, sizeof(main_SettingsPath), "%sorvek.ini", dir);
}

// Returns 1 as soon as the name occurs in the line, even when the value is empty, and out is then
// overwritten. Returns 0 with out untouched when the name is absent, which lets callers keep an
// earlier value. The comparison is case-sensitive, so the line must already be in capitals.
int main_SwitchValue(const char* line, const char* name, char* out, int size) {
  const char* p = strstr(line, name);
  if (!p) return 0;
  p += strlen(name);
  // The value stands between double quotes right after the name; without
  // either quote it is empty. (From a Unix shell: STADT='"Bremen"'.)
  const char* start = p;
  const char* end = p;
  if (*p == '"') {
    start = p + 1;
    end = strchr(start, '"');
    if (!end) end = start;
  }
  copy_bounded(out, size, start, (int)(end - start));
  return 1;
}

// Makes switches independent of case, and with them their values: STADT=\"Bremen\" is stored as
// BREMEN. A null input gives an empty line, and input beyond size - 1 characters is cut off. The
// cast keeps characters above 127 from reaching toupper as negative numbers.
static void upper_line(const char* in, char* out, size_t size) {
  size_t i = 0;
  for (; in && in[i] && i + 1 < size; i++) out[i] = (char)toupper((unsigned char)in[i]);
  out[i] = 0;
}

struct FlagSwitch {
  const char* name;
  int* flag;
  int value;
};

static void apply_flag_switches(const char* line) {
  // game_ddraw knows MO_MONEY alone of these; every other flag keeps its
  // default there.
  if (main_DDrawProgram) {
    if (strstr(line, "MO_MONEY")) main_MoMoney = 1;
    return;
  }
  // Names are found anywhere in the line and applied in table order, not in the order typed. NO_AI
  // stands after INCLUDE_AI and therefore wins when both are given.
  static const FlagSwitch kSwitches[] = {
      {"MO_MONEY", &main_MoMoney, 1},     {"MANUALINIT", &main_ManualInit, 1},
      {"CHEATS", &main_Cheats, 1},        {"QUICKSTART", &main_QuickStart, 1},
      {"NO_ROUNDINFO", &main_RoundInfo, 0}, {"INCLUDE_AI", &main_IncludeAi, 1},
      {"NO_AI", &main_IncludeAi, 0},      {"DEBUG_AI", &main_DebugAi, 1},
      {"GOD_MODE", &main_GodMode, 1},     {"TEST_COMBAT", &main_TestCombat, 1},
      {"MAKE_TEXT", &main_MakeText, 1},   {"STATIC_PRICES", &main_StaticPrices, 1},
      {"HOTKEYS", &main_Hotkeys, 1},
  };
  for (const FlagSwitch& s : kSwitches)
    if (strstr(line, s.name)) *s.flag = s.value;
  // The layout is read only with HOTKEYS present, as HOTKEY_USER= does not contain that name.
  // HOTKEYS HOTKEY_USER=\"KESTOR\" gives 2; a quoted name that is neither of the two gives 0.
  if (main_Hotkeys) {
    const char* p = strstr(line, "HOTKEY_USER=");
    if (p) {
      p += strlen("HOTKEY_USER=");
      // Only text after the opening quote names the layout.
      if (*p != '"') main_HotkeyUser = 0;
      else main_HotkeyUser = strstr(p + 1, "VORNEL") ? 1 : strstr(p + 1, "KESTOR") ? 2 : 0;
    }
  }
  // These can only switch on: an intro enabled in the settings file cannot be turned off from the
  // command line.
  static const FlagSwitch kLater[] = {
      {"SHOW_INTRO", &main_ShowIntro, 1}, {"CREATE_SAVES", &main_CreateSaves, 1},
      {"USE_AI_INI", &main_UseAiIni, 1},  {"AUTO_TEST", &main_AutoTest, 1},
  };
  for (const FlagSwitch& s : kLater)
    if (strstr(line, s.name)) *s.flag = s.value;
}

// Absent switches leave their variables alone, so the values read from the settings file remain.
static void apply_value_switches(const char* line) {
  main_SwitchValue(line, "STADT=", main_Stadt, sizeof(main_Stadt));
  main_SwitchValue(line, "BERUF=", main_Beruf, sizeof(main_Beruf));
  if (main_SwitchValue(line, "IP=", main_Host, sizeof(main_Host))) main_JoinFlag = 1;
  char port[32];
  if (main_SwitchValue(line, "PORT=", port, sizeof(port))) main_Port = atoi(port);
}

// Puts a command line on top of the current settings without resetting them or reading the
// settings file. When both display switches occur, FULLSCREEN wins because it is tested last.
void main_ApplySwitches(const char* command_line) {
  static char line[8192];
  upper_line(command_line, line, sizeof(line));
  if (strstr(line, "DIRECTWINDOW")) main_Windowed = 1;
  if (strstr(line, "FULLSCREEN")) main_Windowed = 0;
  apply_flag_switches(line);
  apply_value_switches(line);
}

// Covers the settings that command line switches can only set, never clear, so that a second
// reading does not inherit them from the first. Town, host, port and language are missing here
// because main_ReadSettings always assigns them.
static void reset_settings() {
  main_TextureDivider = 0;
  main_MusicOn = main_SfxOn = 0;
  main_WeatherOn = 1;
  main_Windowed = 0;
  main_ShowIntro = 0;
  main_CurRes = 0;
  main_ScreenWidth = 800;
  main_ScreenHeight = 600;
  main_Beruf[0] = 0;
  main_JoinFlag = 0;
  main_MoMoney = main_ManualInit = main_Cheats = main_QuickStart = 0;
  main_RoundInfo = main_IncludeAi = 1;
  main_DebugAi = main_GodMode = main_TestCombat = main_MakeText = main_StaticPrices = 0;
  main_Hotkeys = main_CreateSaves = main_UseAiIni = main_AutoTest = 0;
  main_HotkeyUser = 0;
}

// The order matters: each switch is applied after the file value it may override. program_dir
// should end in '/', because the settings path is built from it directly and the variant without
// separator is cut at the last '/': \"/games/orvek/\" becomes \"/games/orvek\".
void main_ReadSettings(const char* program_dir, const char* command_line) {
  reset_settings();
  main_NTFlag = 1;
  snprintf(main_ProgramDir, sizeof(main_ProgramDir), "%s", program_dir ? program_dir : "");
  snprintf(main_ProgramDirNoSep, sizeof(main_ProgramDirNoSep), "%s", main_ProgramDir);
  char* last = strrchr(main_ProgramDirNoSep, '/');
  if (last) *last = 0;
  main_ChooseSettingsPath(main_ProgramDir);
  const char* ini = main_SettingsPath;

  os_GetProfileString("Network", "Server", "Server\\Server.dll", main_ServerPath, sizeof(main_ServerPath), ini);
  static char line[8192];
  upper_line(command_line, line, sizeof(line));

  main_TextureDivider = os_GetProfileInt("Gfx", "TextureDivider", 0, ini);
  main_MusicOn = os_GetProfileInt("Sound", "msx", 0, ini);
  main_SfxOn = os_GetProfileInt("Sound", "sfx", 0, ini);
  main_WeatherOn = os_GetProfileInt("Sound", "weather", 1, ini);
  char mode[256], mode_upper[256];
  os_GetProfileString("General", "Bildmodus", "FULLSCREEN", mode, sizeof(mode), ini);
  upper_line(mode, mode_upper, sizeof(mode_upper));
  // Only the exact word, in any case, selects a window; every other value means full screen.
  main_Windowed = strcmp(mode_upper, "DIRECTWINDOW") == 0;
  if (strstr(line, "DIRECTWINDOW")) main_Windowed = 1;
  if (strstr(line, "FULLSCREEN")) main_Windowed = 0;

  os_GetProfileString("General", "GfxPath", "\\project\\gfx\\", main_GfxPath, sizeof(main_GfxPath), ini);
  os_GetProfileString("General", "GamePath", "\\project\\game\\", main_GamePath, sizeof(main_GamePath), ini);
  os_GetProfileString("General", "MoviePath", "\\project\\movie\\", main_MoviePath, sizeof(main_MoviePath), ini);
  os_GetProfileString("General", "Language", "german", main_Language, sizeof(main_Language), ini);
  io_SetLanguage(main_Language);
  main_ShowIntro = os_GetProfileInt("General", "show_intro", 0, ini);
  // The value is narrowed to 8 bits before the range check, so 7 falls back to the first row,
  // while 257 becomes 1 and selects the second.
  main_CurRes = (uint8_t)os_GetProfileInt("Gfx", "cur_res", 0, ini);
  // Values beyond the table take its first row.
  const main_Resolution& res = main_ResTable[main_CurRes < 3 ? main_CurRes : 0];
  main_ScreenWidth = res.width;
  main_ScreenHeight = res.height;

  apply_flag_switches(line);

  os_GetProfileString("General", "Stadt", "Augsburg", main_Stadt, sizeof(main_Stadt), ini);
  // Every way into a network game sets the host before it is used; the IP
  // dialog offers the loopback address, so that is the default here too.
  os_GetProfileString("Network", "Host", "127.0.0.1", main_Host, sizeof(main_Host), ini);
  main_Port = os_GetProfileInt("Network", "Port", 7531, ini);
  // Must follow the reads of Stadt, Host and Port, or the file would overwrite what the command
  // line gave.
  apply_value_switches(line);
}

// ------------------------------------------------------------ quick start

int main_FindProfession(const char* name, const char* const names[MAIN_BERUF_COUNT]) {
  // A missing name, a missing table or a name without a match gives the default profession. Empty
  // table entries are skipped, and case is ignored, which the capitalised BERUF= value relies on.
  if (!name || !*name || !names) return MAIN_BERUF_DEFAULT;
  for (int i = 0; i < MAIN_BERUF_COUNT; i++) {
    const char* t = names[i];
    if (t && *t && strcasecmp(t, name) == 0) return i;
  }
  return MAIN_BERUF_DEFAULT;
}

int main_ChooseProfession(const char* name) {
  if (!name || !*name) return MAIN_BERUF_DEFAULT;
  const char* names[MAIN_BERUF_COUNT];
  // Compares against the loaded texts, so the name has to be given in the language in use and the
  // texts must be loaded before this runs.
  for (int i = 0; i < MAIN_BERUF_COUNT; i++) names[i] = txt_Get(MAIN_BERUF_FIRST_TEXT + i);
  return main_FindProfession(name, names);
}

// Builds the start record that the menu's dialogs would otherwise supply. Clearing it first leaves
// every field not set here at zero.
void main_FillQuickStart() {
  PlayerStartRecord& r = main_StartRecord;
  memset(&r, 0, sizeof(r));
  r.beruf = (uint8_t)main_ChooseProfession(main_Beruf);
  r.father_beruf = (uint8_t)(RandomInt(MAIN_BERUF_COUNT) + 1);
  r.mother_beruf = (uint8_t)(RandomInt(MAIN_BERUF_COUNT) + 1);
  r.age = 18;
  r.wappen = 1342;
  r.sex = 0;
  r.faith = 1;
  snprintf(r.first_name, sizeof(r.first_name), "%s", "Konrad");
  snprintf(r.family_name, sizeof(r.family_name), "%s", "Steinmetz");
#ifdef ORVEK_HAVE_GAME_MODEL
  if (const uint8_t* t = gm_GetBerufTalente(r.beruf))
    for (int i = 0; i < 5; i++) r.talents[i] = t[i];
#endif
  // Set after the profession's talents are copied, so this value replaces the table's fourth one.
  r.talents[3] = 168;
  // Portrait 87 of the character icons; none when the bank lacks them, as
  // the bare offset would name some other shape.
  int icons = main_GuiShapes[MAIN_GS_CHARACTER_ICONS];
  // With the icon bank starting at shape 200, the portrait is shape 287.
  r.portrait = icons >= 0 ? icons + 87 : -1;
  hst_SetMode(1);
}

// ------------------------------------------------------------ program loop

void main_ProgramLoop() {
  while (!main_QuitProgram) {
    if (main_QuickStart) {
      main_FillQuickStart();
      GameModeFlags = main_DrivenStartMode(9);
    } else if (main_JoinFlag) {
      GameModeFlags = main_DrivenStartMode(5);
    } else {
      int chosen = main_Menue();
      if (main_ReopenGfx) {
        // The graphics options changed the display: the menu comes back on
        // the new one, or the program ends when it cannot be made.
        if (!main_ReopenGraphics()) {
          main_QuitProgram = 1;
          break;
        }
      } else if (!chosen) {
        // Without a menu there is nothing to choose: end the program.
        if (!main_StopReason[0]) snprintf(main_StopReason, sizeof(main_StopReason), "%s", err_LastMessage());
        main_QuitProgram = 1;
        break;
      }
    }
    // Preset so that the first session runs. The loop below clears it before each session, so
    // another one follows only if it was set again in the meantime.
    main_RunAgain = 1;
    if (GameModeFlags && !main_QuitProgram) {
      while (main_RunAgain) {
        main_RunAgain = 0;
        if (!main_RunGame(0)) {
          if (!main_StopReason[0]) snprintf(main_StopReason, sizeof(main_StopReason), "%s", err_LastMessage());
          // Back in the menu, the player learns what stopped the session.
          // The session keeps the message of the step that failed; the
          // clean-up after it may have reported more since.
          snprintf(main_SessionFailure, sizeof(main_SessionFailure), "%s",
                   main_SessionError[0] ? main_SessionError : err_LastMessage());
          // Leaves only the session loop. Unless the program was started for a quick start or a
          // join, the next pass shows the menu again.
          break;
        }
      }
    }
    // These two starts bypass the menu, so without this the same session would begin again on the
    // next pass.
    if (main_QuickStart || main_JoinFlag) main_QuitProgram = 1;
    sv_ResetMasterStack();
  }
}

// Returns 1 only when it stops before the window is made, on a bad script or when the instance
// mutex is refused. Later failures still return 0 and are told through main_StopReason.
int WinMain(void* instance, void*, const char* command_line, int show) {
  main_StopReason[0] = 0;
  main_QuitProgram = 0;
  main_ReadSettings(os_ProgramDir(), command_line);
  // A test's scripted player is checked whole before anything runs.
  if (!main_ScriptLoad()) return 1;
  void* mutex = nullptr;
  if (main_CreateInstanceMutex(&mutex) != 0) return 1;

  main_CountScreenshots();
  main_TownIdleMs = 4000;
  main_HeadlessShotFrame = 10;
  // The base services are opened only once the window exists; if either step fails, everything up
  // to the clean-up is skipped.
  int ok = main_CreateWindow(instance, show, main_Windowed) && main_OpenBaseServices();
  if (ok) {
    if (main_ShowIntro) main_PlayIntro();
    char def[MAIN_PATH + 32];
    // The folder must end in its separator: the default gives \project\game\orvek_loc_text.def.
    snprintf(def, sizeof(def), "%s%s.def", main_GamePath, "orvek_loc_text");
    int text_ok = main_MakeText ? txt_OpenText(def, 0) : txt_LoadDefinition(def);
    // Missing texts are reported but do not stop the start; ok keeps its value.
    if (!text_ok) err_Message("main_OpenEngine(): could not open txt-engine!");
    // game_ddraw hands its display mode number: 1 a window, 3 full screen.
    ok = main_OpenGfx(main_DDrawProgram ? (main_Windowed ? 1 : 3) : main_Windowed);
    if (ok) {
      main_LoadGuiShapes();
      ok = main_OpenGame();
    }
    if (ok) {
      pw_InhibitScreenSaver(1);
      main_ProgramLoop();
    }
  }
  // Copied before the engine closes, so that messages from closing cannot take the place of the
  // cause.
  if (!ok && !main_StopReason[0]) snprintf(main_StopReason, sizeof(main_StopReason), "%s", err_LastMessage());
  main_CloseEngine();
  return 0;
}
