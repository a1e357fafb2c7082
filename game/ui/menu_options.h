// The options record, the resolution choice and the camera limit table.
#pragma once

#include <cstdint>

#include "sv_camera.h"

struct GameOptions {
  uint8_t gfx_set, details, texture_scale, lod_handling, shadow_detail, floor_mipmapping, camera_limits, floor_lod,
      character_detail, fog_plane;
  float brightness[4], contrast[4], gamma[4];  // red, green, blue, all
  uint8_t master_vol, sfx_vol, msx_vol, speech_vol, msx_freq;
  int32_t speed;
  uint8_t camera_speed;
  int32_t mouse_speed, scroll_speed;
  uint8_t invert_mouse, nachtwaechter, show_cursor_txt, show_geb_info;
  char stadt[64];
  int32_t historie, mission, net_mission;
  uint8_t panel_mode, help_events, difficulty, hints, panel_help;
};

extern GameOptions menu_GameOptions;
extern const GameOptions menu_DefaultOptions;
// The resolution row 0..2 of the settings file.
extern uint8_t menu_CurRes;
// The settings file the program entry chose; null reads "game.ini".
extern const char* menu_SettingsFile;
// The music frequency 0..1 that the sound options set.
extern float menu_MusicFrequency;
// Camera height and pitch at zoom 0 and zoom 1 for each camera_limits row.
extern const sv_CameraLimit menu_CameraLimitTable[3][2];
// Copies the row in force into the camera's limits.
void menu_ApplyCameraLimits();
