// The frame step MASTER and the modal loops built on it, the window message
// pump, the network step and the synchronisation waits.
#pragma once

#include <cstdint>

// A modal loop's identity is its function.
typedef void (*sv_LoopFn)();

enum { SV_MASTER_STACK = 128 };

// MasterFlags bits.
enum : uint32_t {
  MF_GAMETIME = 0x1, MF_POINTER = 0x4, MF_PAN_ARROWS = 0x8, MF_OBJECTS = 0x10,
  MF_CHARACTERS = 0x20, MF_3D = 0x40, MF_DRAW = 0x80, MF_VIEW_INPUT = 0x100,
  MF_SCRIPTS = 0x200, MF_TOOLTIPS = 0x400, MF_VIEW_INPUT_EXTRA = 0x800, MF_HUD_OVERLAYS = 0x1000,
  MF_KEYS = 0x2000, MF_WEATHER = 0x4000, MF_COMBAT = 0x8000, MF_CUTSCENE = 0x10000,
  MF_NETWORK = 0x20000, MF_DAYLIGHT = 0x40000, MF_COMBAT_CAMERA = 0x80000,
  MF_NO_INPUT = 0x100000, MF_NO_SAVE_SYNC = 0x200000,
};
// Standard flag sets of the loops.
enum : uint32_t {
  MF_SET_TOWN = 0x67fff, MF_SET_PANEL = 0x677c7, MF_SET_PANEL_NOKEYS = 0x657c7,
  MF_SET_MENU = 0x24087, MF_SET_ROUND_LOOP = 0x20007, MF_SET_LOADING = 0x603c7,
  MF_SET_CHRONICLE = 0x66087, MF_SET_CUTSCENE = 0x717c6,
};
// Network step interval in ticks.
enum { SV_NET_STEP_TICKS = 7 };

extern sv_LoopFn sv_MasterStack[SV_MASTER_STACK];
extern int sv_MasterDepth;
extern int sv_MasterLeave;
extern uint32_t sv_MasterFlags;
extern int sv_MainViewLevel;
extern int sv_SkipDraw;
extern uint32_t sv_NextNetStep;
extern int sv_RoundEndRequest;
extern uint8_t sv_AdvanceActive;
extern int sv_PendingSaveSlot;
extern char sv_PendingSaveName[260];
extern uint32_t sv_SyncCountdown;
extern int sv_FrameCount;
extern int sv_FramesPerSecond;
extern uint32_t sv_CutsceneFrameFlags;   // the flag word of cutscene frames
extern int sv_LastWeatherHour;
extern int sv_ScreenCentreX, sv_ScreenCentreY;  // as last set by sv_SetScreenCentre

// One frame; 1 while the calling loop goes on, 0 when it is to end.
int MASTER(sv_LoopFn fn, uint32_t flags);
void sv_UnwindTo(sv_LoopFn fn);
// Empties the loop stack (depth and leave counter 0).
void sv_ResetMasterStack();
int sv_PumpMessages();
int sv_NetworkStep();
void sv_NetworkSync(uint32_t flags);
void sv_NetworkSyncTextFlags(uint32_t flags, intptr_t label);
void sv_NetworkSyncText(intptr_t label);
void sv_SetScreenCentre(uint32_t flags);
void sv_SetCursorOffset();
// The frame-rate counter: sv_FpsTimerProc turns sv_FrameCount into
// sv_FramesPerSecond every 71 ticks.
int sv_OpenFpsCounter();
void sv_CloseFpsCounter();
void sv_FpsTimerProc();

// What the frame calls, in one table, so that the duties of later modules
// are plain entries (and a test can watch their order). Queries read state
// kept by other modules.
struct sv_FrameDuties {
  // queries
  int (*window_inactive)();
  int (*town_phase)();
  int (*location_change)();
  int (*end_session)();
  int (*single_player)();
  int (*network_game)();
  int (*tutorial)();
  int (*player_dies)();        // the current player's death cutscene is queued
  int32_t (*current_place)();  // sv_CurGebaeude, else sv_CurLocation; -1 none
  int (*has_room_or_location)();
  int (*has_hud)();
  int (*right_drag)();
  int (*game_hour)();
  int (*round_over)();
  int (*mission_active)();
  int (*left_ctrl)();
  int (*left_alt)();
  int (*key)();                // scan code of the frame
  int (*info_text_blocked)();  // drag, hover target, flight, selection, ...
  // duties, in frame order
  int (*pump)();
  void (*next_input_event)();
  void (*clear_input)();
  void (*death_unwind)();
  void (*update_pointer)();
  void (*view_input)(uint32_t flags);
  void (*event_bar_hover)();
  void (*frame_actions)();
  void (*post_clock)();
  void (*cutscene_dispatch)();
  int (*net_flush)();
  int (*net_receive)();
  int (*net_exec)();
  void (*scripts)();
  void (*daylight)();
  void (*mark_quadtree)();
  void (*effects_update)();
  void (*render)();
  void (*room_characters)();
  void (*room_scripts)(int32_t place);
  void (*player_bar)(int32_t place);
  void (*set_figure_place)(int32_t place);
  void (*ch_fold)();
  void (*ch_update)();
  void (*ch_apply)();
  void (*hour_weather)(int hour);
  void (*sound_weather)();
  void (*sound_ambience)();
  void (*sound_queue)();
  void (*sound_music)();
  void (*thunder)();
  void (*cutscene_rain)();
  void (*selection_rect)(int combat);
  void (*sound3d_update)();
  void (*water_sound_update)();
  void (*samples_update)();
  void (*hover_gates)();
  void (*reset_hover)(int reset_cursor);
  void (*handle_objects)();
  void (*character_clicks)();
  void (*tooltip)();
  void (*draw)(uint32_t flags);
  void (*update_fades)();
  void (*developer)();
  void (*test_combat_keys)();
  void (*read_mouse)();
  void (*screen_centre)(uint32_t flags);
  void (*present)(uint32_t flags);
  void (*restore_screen)(int view);   // view: the 3D view is drawn next
  void (*options_menu)();
  void (*quick_chat)();
  void (*chat_console)();
  void (*advance_game)();
  void (*pause)();
  void (*misc_keys)();
  void (*function_keys)();
  void (*hud_buttons)();
  void (*round_end_question)();
  void (*mission_check)(uint32_t flags);
  void (*save)(const char* key, const char* name);
  void (*sync)(uint32_t flags);
};
extern sv_FrameDuties sv_Duties;
// The table as the program wires it.
extern const sv_FrameDuties sv_DefaultDuties;
