// The frame step for the town and room loops under test: every duty of the
// frame does nothing except its input step, which runs the test's player
// (a function that looks at the loop on top and acts as the player would:
// clicks, keys, the back step). Message boxes are answered as they appear.
#pragma once

#include <cstring>

#include "d2_ui.h"
#include "di.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "sv_camera.h"
#include "sv_master.h"

namespace lcframes {

inline int (*g_player)(int frame);   // returns 0 to let the frame run as it is
inline int g_frame;
inline int g_foreign_frames;          // frames of loops that are neither town nor room

inline sv_LoopFn town() { return lc_HandleStadt; }
inline sv_LoopFn room_loop() { return reinterpret_cast<sv_LoopFn>(lc_HandleGebaeude); }
inline sv_LoopFn default_room() { return reinterpret_cast<sv_LoopFn>(lc_HandleRaumDefault); }
inline sv_LoopFn top() { return sv_MasterDepth > 0 ? sv_MasterStack[sv_MasterDepth] : nullptr; }

inline void input_step() {
  memset(di_Frame.buttons, 0, sizeof di_Frame.buttons);
  di_Key = 0;
  ++g_frame;
  if (g_frame > 2000) {  // a loop that does not end fails the test instead of hanging it
    sv_MasterLeave = sv_MasterDepth;
    return;
  }
  if (g_player) g_player(g_frame);
}

// Installs the quiet frame; the town phase and hours are the model's.
inline void Install() {
  sv_Duties = sv_DefaultDuties;
  sv_FrameDuties& D = sv_Duties;
  D.window_inactive = [] { return 0; };
  D.town_phase = [] { return lc_TownPhase; };
  D.location_change = [] { return 0; };
  D.end_session = [] { return 0; };
  D.single_player = [] { return 1; };
  D.network_game = [] { return 0; };
  D.tutorial = [] { return 1; };   // the day does not end while a test plays
  D.player_dies = [] { return 0; };
  D.current_place = [] { return int32_t{-1}; };
  D.has_room_or_location = [] { return 0; };
  D.has_hud = [] { return 0; };
  D.right_drag = [] { return 0; };
  D.game_hour = [] { return -1; };
  D.round_over = [] { return 0; };
  D.mission_active = [] { return 0; };
  D.left_ctrl = [] { return 0; };
  D.left_alt = [] { return 0; };
  D.key = [] { return 0; };
  D.info_text_blocked = [] { return 0; };
  D.pump = [] { return 1; };
  D.next_input_event = input_step;
  D.clear_input = [] {};
  D.death_unwind = [] {};
  D.update_pointer = [] {};
  D.view_input = [](uint32_t) {};
  D.event_bar_hover = [] {};
  D.frame_actions = [] {};
  D.post_clock = [] {};
  D.cutscene_dispatch = [] {};
  D.net_flush = [] { return 1; };
  D.net_receive = [] { return 1; };
  D.net_exec = [] { return 1; };
  D.scripts = [] {};
  D.daylight = [] {};
  D.mark_quadtree = [] {};
  D.effects_update = [] {};
  D.render = [] {};
  D.room_characters = [] {};
  D.room_scripts = [](int32_t) {};
  D.player_bar = [](int32_t) {};
  D.set_figure_place = [](int32_t) {};
  D.ch_fold = [] {};
  D.ch_update = [] {};
  D.ch_apply = [] {};
  D.hour_weather = [](int) {};
  D.sound_weather = [] {};
  D.sound_ambience = [] {};
  D.sound_queue = [] {};
  D.sound_music = [] {};
  D.thunder = [] {};
  D.cutscene_rain = [] {};
  D.selection_rect = [](int) {};
  D.sound3d_update = [] {};
  D.water_sound_update = [] {};
  D.samples_update = [] {};
  D.hover_gates = [] {};
  D.reset_hover = [](int) {};
  D.handle_objects = [] {};
  D.character_clicks = [] {};
  D.tooltip = [] {};
  D.draw = [](uint32_t) {};
  D.update_fades = [] {};
  D.developer = [] {};
  D.test_combat_keys = [] {};
  D.read_mouse = [] {};
  D.screen_centre = [](uint32_t) {};
  D.present = [](uint32_t) {};
  D.options_menu = [] {};
  D.quick_chat = [] {};
  D.chat_console = [] {};
  D.advance_game = [] {};
  D.pause = [] {};
  D.misc_keys = [] {};
  D.function_keys = [] {};
  D.hud_buttons = [] {};
  D.round_end_question = [] {};
  D.mission_check = [](uint32_t) {};
  D.save = [](const char*, const char*) {};
  D.sync = [](uint32_t) {};
  sv_ResetMasterStack();
  sv_MainViewLevel = 0;
  sv_SkipDraw = 0;
  sv_RoundEndRequest = 0;
  g_player = nullptr;
  g_frame = 0;
  g_foreign_frames = 0;
  // The town camera holds still under the test player: the pointer rests
  // mid-screen, away from the scrolling edges, and the camera keeps the
  // scene's height instead of following the ground.
  d2_PointerX = di_CursorX = 400;
  d2_PointerY = di_CursorY = 300;
  sv_FollowGround = 0;
}
inline void Uninstall() {
  sv_FollowGround = 1;
  sv_Duties = sv_DefaultDuties;
  sv_ResetMasterStack();
  g_player = nullptr;
}

// Answers a message box or other dialog on top of the loops under test.
inline bool AnswerDialog() {
  sv_LoopFn t = top();
  if (!t || t == town() || t == room_loop() || t == default_room()) return false;
  ++g_foreign_frames;
  sv_MasterLeave = 1;
  return true;
}

}  // namespace lcframes
