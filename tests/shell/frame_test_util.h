// The frame step in the shell's tests: a duty table that runs the input,
// the pointer step and the drawing of the interface and nothing else, a
// script run at the start of every frame, and injected input events.
#pragma once

#include <SDL.h>

#include <functional>

#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "sv_master.h"
#include "tb.h"

// What the frame does in these tests: the input, the pointer step and the
// drawing of the interface; every other duty does nothing.
inline std::function<void(int)> g_script;   // run at the start of every frame
inline int g_frame;
inline int g_ticks_per_frame = 1;
// The frame after which a loop that never ends is left, so that it fails
// its test instead of hanging it; and whether the fades are drawn too.
inline int g_frame_limit = 3000;
inline bool g_draw_fades = false;

#define NONE(name) sv_Duties.name = [] {}
#define NONE_I(name) sv_Duties.name = [] { return 0; }
#define NONE_U(name, T) sv_Duties.name = [](T) {}

// frame_limit and draw_fades as for g_frame_limit and g_draw_fades.
inline void InstallDuties(int frame_limit = 3000, bool draw_fades = false) {
  g_frame_limit = frame_limit;
  g_draw_fades = draw_fades;
  sv_Duties = sv_DefaultDuties;
  NONE_I(window_inactive); NONE_I(town_phase); NONE_I(location_change); NONE_I(end_session);
  sv_Duties.single_player = [] { return 1; };
  NONE_I(network_game); NONE_I(tutorial); NONE_I(player_dies);
  sv_Duties.current_place = [] { return (int32_t)-1; };
  NONE_I(has_room_or_location); NONE_I(has_hud); NONE_I(right_drag);
  sv_Duties.game_hour = [] { return -1; };
  NONE_I(round_over); NONE_I(mission_active); NONE_I(left_ctrl); NONE_I(left_alt);
  sv_Duties.key = [] { return di_Key; };
  NONE_I(info_text_blocked);
  sv_Duties.pump = [] {
    for (int i = 0; i < g_ticks_per_frame; i++) tb_TimerTick();
    // Counted first: a script may open a box whose frames count on.
    int f = g_frame++;
    if (g_script) g_script(f);
    if (g_frame > g_frame_limit && sv_MasterLeave == 0) sv_MasterLeave = 1;
    return 1;
  };
  sv_Duties.next_input_event = di_NextInputEvent;
  sv_Duties.clear_input = di_ClearInput;
  NONE(death_unwind);
  sv_Duties.update_pointer = d2_UpdatePointer;
  NONE_U(view_input, uint32_t); NONE(event_bar_hover); NONE(frame_actions); NONE(post_clock);
  NONE(cutscene_dispatch); NONE_I(net_flush); NONE_I(net_receive); NONE_I(net_exec); NONE(scripts);
  NONE(daylight); NONE(mark_quadtree); NONE(effects_update); NONE(render); NONE(room_characters);
  NONE_U(room_scripts, int32_t); NONE_U(player_bar, int32_t); NONE_U(set_figure_place, int32_t);
  NONE(ch_fold); NONE(ch_update); NONE(ch_apply); NONE_U(hour_weather, int); NONE(sound_weather);
  NONE(sound_ambience); NONE(sound_queue); NONE(sound_music); NONE(thunder); NONE(cutscene_rain);
  NONE_U(selection_rect, int); NONE(sound3d_update); NONE(water_sound_update); NONE(samples_update);
  NONE(hover_gates); NONE_U(reset_hover, int); NONE(handle_objects); NONE(character_clicks); NONE(tooltip);
  sv_Duties.draw = [](uint32_t) {
    d2_DrawAll(1);
    if (g_draw_fades) d2_DrawFades();
  };
  NONE(update_fades); NONE(developer); NONE(test_combat_keys);
  sv_Duties.read_mouse = [] {
    di_ReadMouse();
    if (di_PointerFollow) d2_SetPointerPos(di_CursorX, di_CursorY);
  };
  NONE_U(screen_centre, uint32_t); NONE_U(present, uint32_t); NONE(options_menu); NONE(quick_chat);
  NONE(chat_console); NONE(advance_game); NONE(pause); NONE(misc_keys); NONE(function_keys);
  NONE(hud_buttons); NONE(round_end_question); NONE_U(mission_check, uint32_t);
  sv_Duties.save = [](const char*, const char*) {};
  NONE_U(sync, uint32_t);
}

// The window's mouse for a test that clicks: the offscreen video driver and
// a pointer that follows the mouse one to one over a w x h screen, from its
// top left corner. False when the input could not be opened.
inline bool OpenTestMouse(int w, int h) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (di_Init(nullptr, nullptr, 1) != 1) return false;
  di_SetMouseSpeed(0);
  di_SetCursorArea(0, 0, w - 1, h - 1);
  di_SetCursorPos(0, 0);
  di_PointerFollow = 1;
  return true;
}

// OpenTestMouse, the timer run in, no click sound, the cursor shown, and
// the frame step of InstallDuties on an empty loop stack.
inline bool StartClickFrame(int w, int h, int frame_limit) {
  if (!OpenTestMouse(w, h)) return false;
  for (int i = 0; i < 100; i++) tb_TimerTick();
  d2_ClickSound = nullptr;
  d2_CursorHidden = 0;
  InstallDuties(frame_limit);
  sv_ResetMasterStack();
  g_frame = 0;
  g_ticks_per_frame = 1;
  g_script = nullptr;
  return true;
}

inline void Push(const SDL_Event& e) { SDL_PushEvent(const_cast<SDL_Event*>(&e)); }
inline void Motion(int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  Push(e);
}
inline void Button(int b, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = (Uint8)b;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  Push(e);
}
inline void Key(SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  Push(e);
}
