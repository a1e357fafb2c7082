// The player's options: read from and written to the [Gfx], [Sound] and
// [Game] sections of the settings file, and handed to the engines. Every
// value read is checked: one out of its range, or not a number, keeps the
// default and is reported with its key.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ch.h"
#include "ch_walk.h"
#include "cm.h"
#include "d3.h"
#include "d3_render.h"
#include "di.h"
#include "err.h"
#include "main_device.h"
#include "menu.h"
#include "menu_options.h"
#include "music.h"
#include "nt.h"
#include "os.h"
#include "sb.h"
#include "snd.h"
#include "sv_camera.h"
#include "sv_session.h"
#include "sv_view.h"

// Keeps the player's settings in one structure, menu_GameOptions, and moves them between the
// settings file and the engines. One table, kKeys, describes each stored member by section, name,
// kind, range and offset, and both reading and writing walk it. Reading only fills the structure;
// the menu_Apply functions must be called afterwards for a change to reach input, camera, graphics
// or sound. The small functions at the end answer single options from the structure.
GameOptions menu_GameOptions;
// Stored as cur_res in the file but not part of GameOptions, so it is read and written apart from
// the table. It falls back to 0.
uint8_t menu_CurRes;
// While this is null, file() uses "game.ini".
const char* menu_SettingsFile;
// Set by menu_ApplySoundOptions: msx_freq from 0 to 4 becomes 0 to 1 in quarters.
float menu_MusicFrequency;

const GameOptions menu_DefaultOptions = [] {
  // Starts with all members zero, so only the others are named here. Volumes and speed are among
  // those that stay zero when the file has no key for them.
  GameOptions o{};
  o.character_detail = 1;
  // With this value and the colour parts at 0, menu_ApplyGfxOptions works out a brightness of 0:
  // (0.5 + 0.5) * 0.5 + 0 - 0.5.
  o.brightness[3] = 0.5f;
  for (int i = 0; i < 4; ++i) o.contrast[i] = o.gamma[i] = 1.0f;
  o.nachtwaechter = o.show_cursor_txt = o.show_geb_info = 1;
  snprintf(o.stadt, sizeof o.stadt, "%s", "Augsburg");
  o.mission = o.net_mission = 1;
  o.panel_mode = o.help_events = o.difficulty = o.hints = o.panel_help = 1;
  return o;
}();

// One row for each value of camera_limits; its two entries go to sv_CameraLimits[0] and [1]. In
// row 0 both are equal.
const sv_CameraLimit menu_CameraLimitTable[3][2] = {
    {{1200.0f, -0.9f}, {1200.0f, -0.9f}},
    {{650.0f, -0.4712389f}, {1800.0f, -1.0821041f}},
    {{190.0f, -0.1047198f}, {2400.0f, -1.0471976f}},
};

namespace {
// Tells how a member is stored: one byte, a 32-bit integer, a float kept in the file as
// hundredths, or the text stadt.
enum Kind { BYTE, INT, COLOUR, TEXT };
// Ties a key of the file to a place in GameOptions. The member is reached by raw offset, so the
// kind must match its real type; a wrong kind would overwrite neighbouring members.
struct Key {
  const char* section;
  const char* name;
  Kind kind;
  int lo, hi;  // the values the file may hold (colours: in hundredths)
  size_t offset;
};
// The member's name is also the key in the file, so renaming a member makes old files lose that
// setting.
#define OPT(sec, key, kind, lo, hi) {sec, #key, kind, lo, hi, offsetof(GameOptions, key)}
// Addresses one float of an array: index 2 lies 8 bytes behind the array's start.
#define COL(key, field, i, lo, hi) {"Gfx", key, COLOUR, lo, hi, offsetof(GameOptions, field) + (i) * sizeof(float)}
// Colour limits are hundredths, so 0 to 200 lets contrast run from 0.0 to 2.0. A new option needs
// a row here to be both read and written.
const Key kKeys[] = {
    OPT("Gfx", gfx_set, BYTE, 0, 255),
    OPT("Gfx", details, BYTE, 0, 2),
    OPT("Gfx", texture_scale, BYTE, 0, 2),
    OPT("Gfx", lod_handling, BYTE, 0, 1),
    OPT("Gfx", shadow_detail, BYTE, 0, 2),
    OPT("Gfx", floor_mipmapping, BYTE, 0, 1),
    OPT("Gfx", camera_limits, BYTE, 0, 2),
    OPT("Gfx", floor_lod, BYTE, 0, 2),
    OPT("Gfx", character_detail, BYTE, 0, 2),
    OPT("Gfx", fog_plane, BYTE, 0, 50),
    COL("brightness_r", brightness, 0, -50, 50),
    COL("brightness_g", brightness, 1, -50, 50),
    COL("brightness_b", brightness, 2, -50, 50),
    COL("brightness_a", brightness, 3, 0, 100),
    COL("contrast_r", contrast, 0, 0, 200),
    COL("contrast_g", contrast, 1, 0, 200),
    COL("contrast_b", contrast, 2, 0, 200),
    COL("contrast_a", contrast, 3, 0, 150),
    COL("gamma_r", gamma, 0, 50, 600),
    COL("gamma_g", gamma, 1, 50, 600),
    COL("gamma_b", gamma, 2, 50, 600),
    COL("gamma_a", gamma, 3, 0, 150),
    OPT("Sound", master_vol, BYTE, 0, 127),
    OPT("Sound", sfx_vol, BYTE, 0, 127),
    OPT("Sound", msx_vol, BYTE, 0, 127),
    OPT("Sound", speech_vol, BYTE, 0, 127),
    OPT("Sound", msx_freq, BYTE, 0, 4),
    OPT("Game", speed, INT, 0, 160),
    OPT("Game", camera_speed, BYTE, 0, 100),
    OPT("Game", mouse_speed, INT, 0, 500),
    OPT("Game", scroll_speed, INT, 0, 100),
    OPT("Game", invert_mouse, BYTE, 0, 1),
    OPT("Game", nachtwaechter, BYTE, 0, 1),
    OPT("Game", show_cursor_txt, BYTE, 0, 1),
    OPT("Game", show_geb_info, BYTE, 0, 1),
    OPT("Game", stadt, TEXT, 0, 0),
    OPT("Game", historie, INT, 0, 255),
    OPT("Game", mission, INT, INT_MIN, INT_MAX),
    OPT("Game", net_mission, INT, INT_MIN, INT_MAX),
    OPT("Game", panel_mode, BYTE, 0, 4),
    OPT("Game", help_events, BYTE, 0, 1),
    OPT("Game", difficulty, BYTE, 0, 2),
    OPT("Game", hints, BYTE, 0, 1),
    OPT("Game", panel_help, BYTE, 0, 1),
};
#undef OPT
#undef COL

// Returns a byte address whatever the member's type; callers copy integers and floats with memcpy.
uint8_t* field(GameOptions* o, const Key& k) { return reinterpret_cast<uint8_t*>(o) + k.offset; }

// A whole decimal number with an optional sign and nothing behind it.
bool parse_int(const char* s, long* out) {
  if (!*s) return false;
  char* end = nullptr;
  // strtol sets errno only on an error, so an old value must be cleared first.
  errno = 0;
  long v = strtol(s, &end, 10);
  // Rejects overflow, text without digits and trailing characters: "-5" passes, "12x" does not.
  if (errno || end == s || *end) return false;
  *out = v;
  return true;
}

const char* file() { return menu_SettingsFile ? menu_SettingsFile : "game.ini"; }

// Reads one integer key; a missing key is silent, a bad one is reported.
bool read_int(const char* section, const char* key, int lo, int hi, long* out) {
  char text[80];
  // A default that differs from an empty value, so a key that is absent can be told from one with
  // nothing behind the equals sign. The latter is reported as no number.
  const char* missing = "\x01";
  os_GetProfileString(section, key, missing, text, sizeof text, file());
  if (strcmp(text, missing) == 0) return false;
  long v;
  if (!parse_int(text, &v) || v < lo || v > hi) {
    err_Messagef("menu_ReadOptionsIni(): [%s] %s=%s is no number in %i..%i; the default stays", section, key,
                 text, lo, hi);
    return false;
  }
  *out = v;
  return true;
}
}  // namespace

// Fills a local copy that starts from the defaults and assigns it at the end, so other code does
// not see half-read options and old settings do not linger.
void menu_ReadOptionsIni() {
  GameOptions o = menu_DefaultOptions;
  for (const Key& k : kKeys) {
    uint8_t* p = field(&o, k);
    if (k.kind == TEXT) {
      char text[256];
      const char* missing = "\x01";
      os_GetProfileString(k.section, k.name, missing, text, sizeof text, file());
      if (strcmp(text, missing) == 0) continue;
      // A text that does not fit is refused as a whole instead of being cut; the comparison leaves
      // room for the closing zero.
      if (strlen(text) >= sizeof o.stadt) {
        err_Messagef("menu_ReadOptionsIni(): [%s] %s=%s is longer than %i characters; the default stays", k.section,
                     k.name, text, (int)sizeof o.stadt - 1);
        continue;
      }
      // Goes to stadt directly, so a second TEXT row in the table would need this changed.
      memcpy(o.stadt, text, strlen(text) + 1);
      continue;
    }
    long v;
    if (!read_int(k.section, k.name, k.lo, k.hi, &v)) continue;
    if (k.kind == BYTE) {
      *p = static_cast<uint8_t>(v);
    } else if (k.kind == INT) {
      // The range check has already kept the value within an int, so nothing is lost here.
      int32_t i = static_cast<int32_t>(v);
      memcpy(p, &i, 4);
    } else {
      // Hundredths back to a factor: 50 becomes 0.5.
      float f = static_cast<float>(v) * 0.01f;
      memcpy(p, &f, 4);
    }
  }
  // The hidden switch is never in force.
  o.invert_mouse = 0;
  menu_GameOptions = o;
  long res;
  menu_CurRes = read_int("Gfx", "cur_res", 0, 2, &res) ? static_cast<uint8_t>(res) : 0;
}

// Writes menu_GameOptions as it stands, without checking ranges; values outside them would be
// refused at the next read. Returns 0 if a key could not be written.
int menu_WriteOptionsIni() {
  int ok = 1;
  char text[80];
  for (const Key& k : kKeys) {
    const uint8_t* p = field(&menu_GameOptions, k);
    if (k.kind == TEXT) {
      char s[sizeof menu_GameOptions.stadt];
      memcpy(s, p, sizeof s);
      // Ends the copy with a zero even if the member should lack one.
      s[sizeof s - 1] = 0;
      // Combined with &= so that the remaining keys are still written after a failure.
      ok &= os_WriteProfileString(k.section, k.name, s, file());
      continue;
    }
    if (k.kind == BYTE) {
      snprintf(text, sizeof text, "%d", *p);
    } else if (k.kind == INT) {
      int32_t i;
      memcpy(&i, p, 4);
      snprintf(text, sizeof text, "%d", (int)i);
    } else {
      // The small offset takes the sign of the value because the cut goes toward zero: 0.5 gives
      // 50 and -0.25 gives -25.
      float f;
      memcpy(&f, p, 4);
      // Hundredths, cut toward zero; 0.07 is stored as 7 however it rounds.
      snprintf(text, sizeof text, "%d", (int)std::trunc(f * 100.0f + (f >= 0 ? 0.0005f : -0.0005f)));
    }
    ok &= os_WriteProfileString(k.section, k.name, text, file());
  }
  snprintf(text, sizeof text, "%d", menu_CurRes);
  ok &= os_WriteProfileString("Gfx", "cur_res", text, file());
  if (!ok) err_Messagef("menu_WriteOptionsIni(): the settings could not be written to %s", file());
  return ok;
}

void menu_ApplyGameOptions() {
  // Swapped buttons are switched back here, in keeping with invert_mouse, which reading sets to 0.
  if (di_Swap) di_SwapButtons();
  if (nt_HasServerSocket()) {
    // With a server socket the shared speed level replaces the player's own option. A level
    // outside 0 to 4 counts as 2, which gives (0.5 + 0.5) * 0.8 = 0.8.
    const int level = cm_GameSpeedLevel >= 0 && cm_GameSpeedLevel <= 4 ? cm_GameSpeedLevel : 2;
    ch_WalkSpeed = (static_cast<float>(level) * 0.25f + 0.5f) * 0.8f;
  } else {
    // Speed 0 to 160 maps to 0.25 to 1.25; 80 gives 0.75.
    ch_WalkSpeed = 0.25f + static_cast<float>(menu_GameOptions.speed) * 0.00625f;
  }
  // The stored 0 to 500 becomes -64 to 436.
  di_SetMouseSpeed(menu_GameOptions.mouse_speed - 64);
  // Turned round, as a higher camera speed means a shorter time: 100 gives 0.
  sv_FlightBaseTime = 100 - menu_GameOptions.camera_speed;
  sv_ScrollSpeedOption = menu_GameOptions.scroll_speed;
}

void menu_ApplyCameraLimits() {
  // A value beyond the table falls back to row 0, so the index stays in bounds.
  const int row = menu_GameOptions.camera_limits <= 2 ? menu_GameOptions.camera_limits : 0;
  sv_CameraLimits[0] = menu_CameraLimitTable[row][0];
  sv_CameraLimits[1] = menu_CameraLimitTable[row][1];
}

void menu_ApplyGfxOptions() {
  // Static, so that an unknown shadow_detail keeps the size of the last call, or 32 at first.
  // Sizes 0 and 32 go with the blob shadow; 64 turns it off.
  static int shadow_size = 32;
  switch (menu_GameOptions.shadow_detail) {
    case 0: shadow_size = 0; ch_BlobShadow = 1; break;
    case 1: shadow_size = 32; ch_BlobShadow = 1; break;
    case 2: shadow_size = 64; ch_BlobShadow = 0; break;
    default: break;
  }
  // The texture scale is turned round: option 2 is passed as 0 and option 0 as 2.
  d3_SetQuality(menu_GameOptions.floor_mipmapping, 2 - menu_GameOptions.texture_scale, shadow_size, nullptr);
  // The fog belongs to the town view; rooms and locations keep their own.
  if (sv_CurGebaeude == -1 && sv_CurLocation == -1)
    d3_FogFactor = 1.0f - static_cast<float>(menu_GameOptions.fog_plane) * 0.01f;
  ch_SetLowPolyMode(menu_GameOptions.character_detail);
  menu_ApplyCameraLimits();
  d3_SetFlickerLights(menu_GameOptions.details != 0);
  // The fourth brightness value acts on all three colours: 0 to 1 becomes 0.25 to 0.75, with 0.5
  // as the neutral middle.
  const float k = (menu_GameOptions.brightness[3] + 0.5f) * 0.5f;
  float b[3], c[3], g[3];
  for (int i = 0; i < 3; ++i) {
    // Brightness is added up, while contrast and gamma below are multiplied by their common fourth
    // value.
    b[i] = k + menu_GameOptions.brightness[i] - 0.5f;
    c[i] = menu_GameOptions.contrast[3] * menu_GameOptions.contrast[i];
    g[i] = menu_GameOptions.gamma[3] * menu_GameOptions.gamma[i];
  }
  main_SetGamma(b, c, g);
}

void menu_ApplySoundOptions() {
  // The master volume as a factor from 0 to 1. With sfx_vol 100 and master_vol 64 the effects get
  // 50, the fraction being cut.
  const float f = static_cast<float>(menu_GameOptions.master_vol) / 127.0f;
  sb_SetMasterVolume(static_cast<int>(static_cast<float>(menu_GameOptions.sfx_vol) * f));
  music_SetMasterVolume(static_cast<int>(static_cast<float>(menu_GameOptions.msx_vol) * f));
  // The atmosphere follows the effects volume, although the music module plays it.
  music_SetAtmoVolume(static_cast<int>(static_cast<float>(menu_GameOptions.sfx_vol) * f));
  // Scaled by its own value only; the master volume does not enter here.
  snd_SpeechVolume = static_cast<float>(menu_GameOptions.speech_vol) / 127.0f;
  menu_MusicFrequency = static_cast<float>(menu_GameOptions.msx_freq) * 0.25f;
}

// Worked out from the options at each call, so it shows a changed volume even before
// menu_ApplySoundOptions has passed it on.
int menu_MusicVolume() {
  return static_cast<int>(static_cast<float>(menu_GameOptions.msx_vol) * menu_GameOptions.master_vol / 127.0f);
}
int menu_SampleVolume() {
  return static_cast<int>(static_cast<float>(menu_GameOptions.sfx_vol) * menu_GameOptions.master_vol / 127.0f);
}
int menu_InfoTextsOn() { return menu_GameOptions.show_cursor_txt; }
int menu_GetSpeedOption() { return menu_GameOptions.speed; }
// Held to 0..160, the range kKeys accepts, so a written value can be read back. The walking speed
// changes only when menu_ApplyGameOptions runs next.
void menu_SetSpeedOption(int speed) { menu_GameOptions.speed = speed < 0 ? 0 : speed > 160 ? 160 : speed; }
int menu_PanelMode() { return menu_GameOptions.panel_mode; }
int menu_PanelHelpOn() { return menu_GameOptions.panel_help; }
int menu_GetDifficulty() { return menu_GameOptions.difficulty; }
