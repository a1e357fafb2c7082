// MASTER: one frame of the game's work, selected by the flag word of the
// calling modal loop, and the stack of nested modal loops.
#include "sv_master.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "ch_game.h"
#include "cm.h"
#include "cm_queue.h"
#include "cmb_frame.h"
#include "cut.h"
#include "d2.h"
#include "d3.h"
#include "d3snd.h"
#include "d3t.h"
#include "evt.h"
#include "di.h"
#include "err.h"
#include "he_frame.h"
#include "lc.h"
#include "main.h"
#include "main_device.h"
#include "main_display.h"
#include "main_later.h"
#include "main_menu.h"
#include "menu.h"
#include "music.h"
#include "nt.h"
#include "os.h"
#include "pw.h"
#include "sb.h"
#include "shp.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_view.h"
#include "tb.h"
#include "tt.h"
#include "txt.h"
#ifdef ORVEK_HAVE_GAME_MODEL
#include "gm.h"
#endif

// Runs one frame of the game per call to MASTER: a modal loop passes its own function and a flag
// word, and goes on while the result is 1. The frame handles input, the loop stack, game time,
// network, scene, sound, drawing and keys in a fixed order, mostly through the sv_Duties table.
// Nested loops share sv_MasterStack; sv_UnwindTo only sets how many to leave, and later frames pop
// them one by one. A sv_SkipDraw above zero holds drawing back. The synchronisation waits post a
// request and run MASTER without a function until it is answered or the program quits.
sv_LoopFn sv_MasterStack[SV_MASTER_STACK];
int sv_MasterDepth;
int sv_MasterLeave;
uint32_t sv_MasterFlags;
int sv_MainViewLevel;
int sv_SkipDraw;
int sv_RoundEndRequest;
uint8_t sv_AdvanceActive;
int sv_PendingSaveSlot;
char sv_PendingSaveName[260];
uint32_t sv_SyncCountdown;
// Frames since the last run of sv_FpsTimerProc, which takes the count and clears it.
static std::atomic<int> s_frames;
int sv_FrameCount;
int sv_FramesPerSecond;
uint32_t sv_CutsceneFrameFlags = MF_SET_CUTSCENE;
int sv_ScreenCentreX, sv_ScreenCentreY;
// Set during step 31, so that a frame run from inside a mission check does not start another one.
static int s_mission_running;

// The cast pointer serves as an identity to look up on the loop stack; it is not called through
// this type here.
static sv_LoopFn session_loop() { return reinterpret_cast<sv_LoopFn>(main_RunGame); }
static sv_LoopFn town_loop() { return lc_HandleStadt; }

// ------------------------------------------------------------ default duties

// The 3D view's input step also moves the town's animals, whichever
// universe is shown.
static void view_input(uint32_t flags) {
  sv_HandleViewInput(flags);
  ch_UpdateAnimals();
}
static int q_window_inactive() { return main_Inactive; }
static int q_town_phase() { return lc_TownPhase; }
static int q_location_change() { return sv_LocationChangePending; }
static int q_end_session() { return main_EndSession; }
static int q_single_player() { return !nt_HasServerSocket(); }
static int q_network_game() { return (GameModeFlags & 4) != 0; }
static int q_tutorial() { return (GameModeFlags & 0x80) != 0; }
// True for a player of Kind 6 or 7 who is no longer alive and for whom a cutscene of type 8 is
// found. MASTER then leaves every loop above the main view, so that the cutscene is not held up
// behind an open panel.
static int q_player_dies() {
#ifdef ORVEK_HAVE_GAME_MODEL
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return 0;
  const PlayerRecord& p = gm_Players[main_CurPlayer];
  if ((p.Kind != 6 && p.Kind != 7) || p.Alive) return 0;
  return cut_FindCutsceneType(p.PlayerID) == 8;
#else
  return 0;
#endif
}
static int32_t q_current_place() { return sv_CurGebaeude >= 0 ? sv_CurGebaeude : sv_CurLocation; }
static int q_has_room_or_location() { return sv_CurRaum >= 0 || sv_CurLocation >= 0; }
static int q_has_hud() { return sv_HudExists; }
static int q_right_drag() { return di_Frame.buttons[DI_RDRAG] != 0; }
static int q_game_hour() {
#ifdef ORVEK_HAVE_GAME_MODEL
  return gm_Now.hour;
#else
  // Without the game model the hour stays at -1, so the test for hour 23 in step 30 cannot come
  // true.
  return -1;
#endif
}
// Set by the server's round-over message; the session clears it.
static int q_round_over() { return cm_RoundOver != 0; }
// A mission's end is handled while its win is claimed.
static int q_mission_active() { return cm_LockHolder != -1; }
static int q_left_ctrl() { return di_KeyHeld[29]; }
static int q_left_alt() { return di_KeyHeld[56]; }
static int q_key() { return di_Key; }
static int q_info_text_blocked() {
  return q_right_drag() || sv_HoverTargetHeld || d3_CameraFlight() || sv_SelectionRectOpen ||
         sv_CursorItemsSuppressed || he_EventBarDragging() || tt_IsShown();
}

static void d_death_unwind() { sv_SetStatusLine(135); }
static void d_mark_quadtree() {
  if (d3_CurrentUniverse() == 0) d3_MarkQuadtreeVisible();
}
static void d_thunder() {
  if (d3_HasFloor()) sv_Thunder();
}
static void d_cutscene_rain() {
  if (d3t_CutsceneRain()) d3t_DrawRain();
}
static void d_selection_rect(int combat) {
  if (!sv_SelectionRectOpen) return;
  if (combat) sv_UpdateCombatSelectionRect();
  else sv_UpdateSelectionRect();
  sv_DrawSelectionRect();
}
// The hover target is forgotten in either case, while the info text stays as long as
// sv_KeepInfoText says so. MASTER passes 0 in combat frames, which leaves the mouse cursor as it
// is.
static void d_reset_hover(int reset_cursor) {
  if (!sv_KeepInfoText()) d2_SetInfoText("");
  sv_ForgetHover();
  if (reset_cursor) d2_SetMouseCursor(0, 0);
}
static void d_character_clicks() {
  sv_HandleCharacterClicks();
  sv_LabelHoveredPerson();
}
static void d_draw(uint32_t flags) {
  const sv_FrameDuties& D = sv_Duties;
  // Asked once and used twice, so that the permission given to d2 here and the info text drawn
  // near the end agree within one frame.
  int blocked = D.info_text_blocked();
  d2_SetDrawInfoTextAllowed((flags & MF_HUD_OVERLAYS) && !blocked);
  if (D.has_hud() && (flags & MF_VIEW_INPUT) && update_panel) sv_DrawStatusPanel();
  d2_DrawAll(!(flags & MF_3D));
  if (cut_TimerRuns()) cut_DrawTimer();
  // Labels belong to the main view alone: a panel loop on top of it raises sv_MasterDepth above
  // sv_MainViewLevel and hides them.
  if ((flags & MF_HUD_OVERLAYS) && sv_MasterDepth == sv_MainViewLevel && !he_EventBarDragging()) {
    sv_DrawObjectLabels();
    if (D.left_ctrl()) sv_DrawStatusTexts();
    else if (D.left_alt()) sv_DrawRoomObjectLabels();
  }
  if (D.left_alt()) sv_DrawFormCaptions();
  if (flags & MF_COMBAT_CAMERA) cmb_UpdateCamera();
  else if ((flags & MF_PAN_ARROWS) && D.has_room_or_location()) sv_DrawPanArrows();
  if ((flags & MF_HUD_OVERLAYS) && !blocked && menu_InfoTextsOn()) d2_DrawInfoText(67);
  sv_DrawStatusLine();
  sv_SetCursorOffset();
  // Quads queued by the drawing above go out before the viewport is put back and the batch is
  // ended.
  shp_FlushQuads();
  d3_RestoreViewport();
  shp_EndQuads();
}
static void d_read_mouse() {
  di_ReadMouse();
  if (di_PointerFollow) d2_SetPointerPos(di_CursorX, di_CursorY);
}
static void d_present(uint32_t) {
  // game_ddraw shows no frame rate over its picture.
  if (!main_DDrawProgram) {
    char text[32];
    snprintf(text, sizeof(text), "fps:%03d", sv_FramesPerSecond);
    main_DisplayDebugText(0, 0, text);
  }
  main_DisplayPresent();
}
// Music and samples drop to a third while the menu is open. Afterwards the volumes are read again
// instead of being restored from a copy, so changes made in the menu count: music at 90 plays at
// 30, and if the player sets 120 it goes on at 120.
static void d_options_menu() {
  music_SetMasterVolume(menu_MusicVolume() / 3);
  sb_SetMasterVolume(menu_SampleVolume() / 3);
  menu_Options();
  music_SetMasterVolume(menu_MusicVolume());
  sb_SetMasterVolume(menu_SampleVolume());
}
static void d_pause() {
  if (!menu_OptionsOpen()) menu_Pause();
}
// A living current player gets the panel of the clicked button; otherwise the click only brings up
// status text 135, the same text as on a death unwind.
static void d_hud_buttons() {
  int b = sv_HudButtonClicked();
  if (b < 0) return;
#ifdef ORVEK_HAVE_GAME_MODEL
  if (main_CurPlayer >= 0 && main_CurPlayer < GM_PLAYERS && gm_Players[main_CurPlayer].Alive) {
    sv_OpenHudPanel(b);
    return;
  }
#endif
  sv_SetStatusLine(135);
}
static void d_round_end_question() { sv_QuestionBox(129, 196); }
static void d_save(const char* key, const char* name) { menu_NetworkSave(key, name); }
static void d_sync(uint32_t flags) { sv_NetworkSyncTextFlags(flags, 6344); }
static void d_post_clock() { cm_RequestSetTime(); }
static void d_developer() {
  sv_DrawDebugInfo();
  sv_DeveloperKeys();
}

// MASTER calls the entries without a null test, so each member it uses needs a function here; one
// left out would be null. Designated initialisers must also follow the member order of
// sv_FrameDuties, so a new duty goes to the same place in both.
const sv_FrameDuties sv_DefaultDuties = {
    .window_inactive = q_window_inactive,
    .town_phase = q_town_phase,
    .location_change = q_location_change,
    .end_session = q_end_session,
    .single_player = q_single_player,
    .network_game = q_network_game,
    .tutorial = q_tutorial,
    .player_dies = q_player_dies,
    .current_place = q_current_place,
    .has_room_or_location = q_has_room_or_location,
    .has_hud = q_has_hud,
    .right_drag = q_right_drag,
    .game_hour = q_game_hour,
    .round_over = q_round_over,
    .mission_active = q_mission_active,
    .left_ctrl = q_left_ctrl,
    .left_alt = q_left_alt,
    .key = q_key,
    .info_text_blocked = q_info_text_blocked,
    .pump = sv_PumpMessages,
    .next_input_event = di_NextInputEvent,
    .clear_input = di_ClearInput,
    .death_unwind = d_death_unwind,
    .update_pointer = d2_UpdatePointer,
    .view_input = view_input,
    .event_bar_hover = he_EventBarUpdateHover,
    .frame_actions = he_RunFrameList,
    .post_clock = d_post_clock,
    .cutscene_dispatch = cut_Dispatch,
    .net_flush = cm_FlushOutgoing,
    .net_receive = cm_ReceiveCommands,
    .net_exec = cm_ExecCommand,
    .scripts = evt_Update,
    .daylight = sv_SetDaylight,
    .mark_quadtree = d_mark_quadtree,
    .effects_update = d3t_Update,
    .render = d3_RenderIfEnabled,
    .room_characters = sv_CollectRoomCharacters,
    .room_scripts = sv_UpdateRoomScripts,
    .player_bar = sv_UpdatePlayerBar,
    .set_figure_place = d3_SetCurrentPlace,
    .ch_fold = ch_FoldPivotOffsets,
    .ch_update = ch_Update,
    .ch_apply = ch_ApplyPivotOffsets,
    .hour_weather = sv_UpdateHourWeather,
    .sound_weather = snd_UpdateWeather,
    .sound_ambience = snd_UpdateAmbience,
    .sound_queue = snd_UpdateQueue,
    .sound_music = snd_UpdateMusic,
    .thunder = d_thunder,
    .cutscene_rain = d_cutscene_rain,
    .selection_rect = d_selection_rect,
    .sound3d_update = d3snd_Update,
    .water_sound_update = d3sndw_Update,
    .samples_update = sb_Update,
    .hover_gates = sv_HoverGates,
    .reset_hover = d_reset_hover,
    .handle_objects = sv_HandleObjects,
    .character_clicks = d_character_clicks,
    .tooltip = tt_UpdateToolTip,
    .draw = d_draw,
    .update_fades = d2_UpdateFades,
    .developer = d_developer,
    .test_combat_keys = sv_TestCombatKeys,
    .read_mouse = d_read_mouse,
    .screen_centre = sv_SetScreenCentre,
    .present = d_present,
    .restore_screen = main_DisplayRestoreChanged,
    .options_menu = d_options_menu,
    .quick_chat = sv_QuickChat,
    .chat_console = sv_ChatConsole,
    .advance_game = sv_AdvanceGame,
    .pause = d_pause,
    .misc_keys = hk_HandleMiscKeys,
    .function_keys = hk_HandleKeys,
    .hud_buttons = d_hud_buttons,
    .round_end_question = d_round_end_question,
    .mission_check = auf_HandleAuftragEnde,
    .save = d_save,
    .sync = d_sync,
};
// The writable copy that MASTER goes through. Replacing an entry takes effect at its next call and
// leaves the default table intact.
sv_FrameDuties sv_Duties = sv_DefaultDuties;

// ------------------------------------------------------------ the stack

void sv_ResetMasterStack() {
  memset(sv_MasterStack, 0, sizeof(sv_MasterStack));
  sv_MasterDepth = 0;
  sv_MasterLeave = 0;
}

// Leaves nothing itself: it searches from the top down and records how many loops lie above fn.
// With depth 5 and fn at level 2 the counter becomes 3, and stack_work then pops one loop per
// call. If fn is already on top the counter becomes 0; if it is not on the stack the counter keeps
// its value.
void sv_UnwindTo(sv_LoopFn fn) {
  for (int level = sv_MasterDepth; level > 0; level--)
    if (sv_MasterStack[level] == fn) {
      sv_MasterLeave = sv_MasterDepth - level;
      return;
    }
}

static sv_LoopFn top_entry() { return sv_MasterDepth > 0 ? sv_MasterStack[sv_MasterDepth] : nullptr; }

// Step 6: pops the top loop while unwinding, registers a new loop.
static int stack_work(sv_LoopFn fn) {
  if (fn == top_entry()) {
    // One level goes per call. The 0 ends the top loop, control returns to the loop below, and
    // that one's next call finds itself on top and is popped in turn until the counter reaches 0.
    if (sv_MasterLeave > 0) {
      sv_MasterLeave--;
      sv_MasterStack[sv_MasterDepth] = nullptr;
      if (sv_MasterDepth > 0) sv_MasterDepth--;
      return 0;
    }
    return 1;
  }
  if (sv_MasterLeave > 0) return 0;  // a loop that starts while unwinding ends at once
  // Popped entries are set to null, so scanning the whole array meets active loops only. A
  // function may stand on the stack just once, because it is the loop's whole identity and
  // sv_UnwindTo could not tell two entries apart.
  for (int i = 0; i < SV_MASTER_STACK; i++)
    if (sv_MasterStack[i] == fn) {
      err_Message("MASTER(): Function already registrated!");
      return 0;
    }
  if (sv_MasterDepth >= SV_MASTER_STACK - 1) {
    // Entry 0 stays empty, so 127 loops fill the stack: the next one is refused.
    err_Message("MASTER(): Too many modal loops!");
    return 0;
  }
  // sv_MasterDepth is the index of the top entry, not of the next free one, so it is raised first
  // and the first loop lands in entry 1.
  sv_MasterStack[++sv_MasterDepth] = fn;
  return 1;
}

// ------------------------------------------------------------ MASTER

int MASTER(sv_LoopFn fn, uint32_t flags) {
  const sv_FrameDuties& D = sv_Duties;
  // Stays 1 for a call without a function, as the synchronisation waits make it: such a frame does
  // its work but registers and pops no loop.
  int result = 1;

  // 1. messages and input
  sv_MasterFlags = flags;
  D.pump();
  D.next_input_event();

  // 2. a new loop takes over the input; the death check
  if (fn) {
    // Input meant for the previous loop must not act on the new one. A loop that resumes after a
    // nested one has been popped is on top again by now, so its input is kept.
    if (fn != top_entry()) D.clear_input();
    if (!(flags & MF_CUTSCENE) && sv_MasterDepth > sv_MainViewLevel && D.player_dies()) {
      // Worked out afresh in each such frame and in step with the pops: depth 4 over main view
      // level 2 gives 2, and after one pop depth 3 gives 1.
      sv_MasterLeave = sv_MasterDepth - sv_MainViewLevel;
      D.death_unwind();
    }
  }

  // 3. nothing runs while the window is inactive
  if (D.window_inactive()) return 1;

  // 4. pointer
  if (flags & MF_POINTER) {
    D.update_pointer();
    // Catches a window that became inactive after step 3; the frame then runs to its end without
    // being drawn.
    if (D.window_inactive()) sv_SkipDraw = 1;
  }

  // 5. 3D view input
  if (sv_MasterLeave == 0 && (flags & MF_VIEW_INPUT) && !(flags & MF_NO_INPUT)) D.view_input(flags);

  // 6. stack
  if (fn) result = stack_work(fn);

  // 7. game time
  if ((flags & MF_GAMETIME) && !D.end_session()) {
    if (flags & MF_VIEW_INPUT) D.event_bar_hover();
    D.frame_actions();
    // Shares its deadline with step 8, which moves it on, so this test has to come first. After
    // step 8 the deadline would already lie ahead and the clock would hardly ever be posted.
    if (D.single_player() && (uint32_t)tb_Ticks > sv_NextNetStep && D.town_phase()) D.post_clock();
    if (!(flags & MF_CUTSCENE) && D.town_phase() && !D.location_change()) D.cutscene_dispatch();
  }

  // 8. network step
  if ((flags & MF_NETWORK) && (uint32_t)tb_Ticks > sv_NextNetStep) {
    // Own requests leave first, and execution comes last so that commands received in this step
    // can be carried out in the same frame.
    D.net_flush();
    D.net_receive();
    D.net_exec();
    // Counted from the present tick, so steps missed during a long frame are not caught up. A step
    // at tick 100 sets 107, and since the test asks for more than that, the next one runs from
    // tick 108 on.
    sv_NextNetStep = (uint32_t)tb_Ticks + SV_NET_STEP_TICKS;
  }

  // 9. the frame after a loop ended is not drawn
  if (result == 0 || D.location_change()) sv_SkipDraw++;

  // 10. scripts
  if (flags & MF_SCRIPTS) D.scripts();

  // 11. 3D; a drawing frame first puts back what the last one drew in this
  // buffer, so that the view drawn now stays under the interface.
  const int view = sv_SkipDraw == 0 && (flags & MF_3D) && update_d3;
  if (flags & MF_DRAW) D.restore_screen(view);
  if (view) {
    // Light and visibility are settled before the render at the end of this block. Cutscene frames
    // leave the daylight as it is.
    if (!(flags & MF_CUTSCENE) && (flags & MF_DAYLIGHT)) D.daylight();
    D.mark_quadtree();
    D.effects_update();
    D.render();
  }

  // 12. the current place
  int32_t place = D.current_place();
  if (!(flags & MF_COMBAT) && D.town_phase()) D.room_characters();
  if (place >= 0 && !(flags & MF_CUTSCENE)) {
    D.room_scripts(place);
    D.player_bar(place);
    D.set_figure_place(place);
  } else {
    // Also reached in cutscene frames while a building is open, so that a place set by an earlier
    // frame does not linger.
    D.set_figure_place(-1);
  }

  // 13. figures
  if (update_character) {
    // The update has to run between folding and applying the pivot offsets, so these three calls
    // belong together in this order.
    D.ch_fold();
    D.ch_update();
    D.ch_apply();
  }

  // 14. the hour's weather
  if (flags & MF_WEATHER) {
    int hour = D.game_hour();
    // Compares with the last hour handled instead of waiting for the change itself, so an hour
    // that turns during frames without MF_WEATHER is made up for in the next frame that has it.
    if (hour != sv_LastWeatherHour) {
      sv_LastWeatherHour = hour;
      D.hour_weather(hour);
    }
  }

  // 15. sounds
  if (main_WeatherOn) D.sound_weather();
  if (main_SfxOn) {
    D.sound_ambience();
    D.sound_queue();
  }
  // MF_DAYLIGHT also gates the music director: MF_SET_MENU (0x24087) lacks the bit 0x40000 and
  // leaves it standing, while MF_SET_CUTSCENE has it and keeps the music going although step 11
  // sets no daylight there.
  if (main_MusicOn && (flags & MF_DAYLIGHT)) D.sound_music();

  // 16. weather effects and the selection rectangle
  if (sv_SkipDraw == 0) {
    int go_on = 1;
    if ((flags & MF_3D) && (flags & MF_WEATHER)) {
      D.thunder();
      // The count is read again after each effect, so that one which raises sv_SkipDraw also stops
      // the rest of this step.
      go_on = sv_SkipDraw == 0;
    }
    if (go_on && (flags & MF_CUTSCENE)) {
      D.cutscene_rain();
      go_on = sv_SkipDraw == 0;
    }
    if (go_on) D.selection_rect((flags & MF_COMBAT) != 0);
  }

  // 17. 3D sound and samples
  if (main_SfxOn) {
    D.sound3d_update();
    if (main_WeatherOn) D.water_sound_update();
    D.samples_update();
  }

  // 18. hover and clicks
  if (sv_MasterLeave == 0 && !(flags & MF_NO_INPUT)) D.hover_gates();
  // During a right drag the hover state is neither reset nor renewed. Otherwise a frame without
  // MF_OBJECTS forgets the old target, since no object handling would replace it.
  if (!D.right_drag()) {
    if (!(flags & MF_OBJECTS)) D.reset_hover(!(flags & MF_COMBAT));
    if (flags & MF_OBJECTS) D.handle_objects();
    if (flags & MF_CHARACTERS) D.character_clicks();
  }

  // 19. tooltips
  if (flags & MF_TOOLTIPS) D.tooltip();

  // 20. drawing
  if (sv_SkipDraw == 0 && (flags & MF_DRAW)) D.draw(flags);
  else if (D.location_change()) D.update_fades();

  // 21. developer keys
  if (main_Hotkeys) D.developer();
  if (main_TestCombat) D.test_combat_keys();

  // 22., 23. mouse data and the screen centre
  D.read_mouse();
  D.screen_centre(flags);

  // 24. presentation
  if (sv_SkipDraw == 0 && (flags & MF_DRAW)) D.present(flags);

  // 25., 26. options menu, quick chat
  int key = D.key();
  // The key was copied once above, so the tests further down still judge this frame's key even if
  // a menu opened here reads more input.
  if (key == 1 && (flags & MF_KEYS)) D.options_menu();
  D.quick_chat();

  // 27. keys of the town phase
  if (D.town_phase()) {
    int network = D.network_game();
    if (network && !d2_HasInputFocus() && key == 28 && (flags & MF_KEYS)) D.chat_console();
    if (key == 207 && !(flags & MF_CUTSCENE) && !sv_AdvanceActive && !network) {
      if (!main_GodMode) {
        D.advance_game();
      } else {
        // In god mode the round ends without the question of step 30, which does not ask again
        // once this request is set.
        sv_RoundEndRequest = 1;
        sv_UnwindTo(session_loop());
      }
    }
    if (key == 57 && !network && !(flags & MF_COMBAT)) D.pause();
    if (!(flags & MF_NO_INPUT) && !(flags & MF_NO_SAVE_SYNC)) D.misc_keys();
  }

  // 28. HUD keys and buttons
  if (D.has_hud() && (flags & MF_KEYS) && !(flags & MF_NO_INPUT) && sv_MasterDepth == sv_MainViewLevel) {
    if (D.town_phase()) D.function_keys();
    D.hud_buttons();
  }

  // 29.
  sv_FrameCount = ++s_frames;

  // 30. round end
  if (!(flags & MF_CUTSCENE)) {
    // Two things end a round: the server's message, held back while loops unwind or the place
    // changes, and in single player the clock from hour 23 on. The tutorial is exempt from both.
    int due = (sv_MasterLeave == 0 && !D.location_change() && D.round_over() && !sv_RoundEndRequest) ||
              (D.single_player() && D.game_hour() >= 23 && !sv_RoundEndRequest);
    if (due && !D.tutorial()) {
      // Set before the question is asked, so that frames run meanwhile do not ask it a second
      // time.
      sv_RoundEndRequest = 1;
      tb_PauseFunction(main_UpdateSpielzeit, 1);
      sv_MasterFlags |= MF_NO_INPUT;
      D.round_end_question();
      sv_UnwindTo(session_loop());
    }
    // Makes the town loop leave when a request stands and nothing is unwinding, which also covers
    // the case that sv_UnwindTo did not find the session loop and changed nothing.
    if (sv_RoundEndRequest && sv_MasterLeave == 0 && top_entry() == town_loop()) sv_MasterLeave = 1;
  }

  // 31. mission check
  if (!(flags & MF_CUTSCENE) && !s_mission_running && D.mission_active() && D.town_phase()) {
    s_mission_running = 1;
    tb_PauseFunction(main_UpdateSpielzeit, 1);
    // The flag word is MF_SET_TOWN without MF_KEYS: 0x67fff less 0x2000.
    D.mission_check(0x65fff);
    tb_PauseFunction(main_UpdateSpielzeit, 0);
    s_mission_running = 0;
  }

  // 32. pending save
  if (sv_PendingSaveName[0] && !(sv_MasterFlags & MF_NO_SAVE_SYNC)) {
    char key_name[32];
    // Slots 1 and 0 have fixed names, other slots carry their number: slot 5 becomes
    // ORVEK_SAVEGAME_5.
    if (sv_PendingSaveSlot == 1) snprintf(key_name, sizeof(key_name), "QUICKSAVE");
    else if (sv_PendingSaveSlot == 0) snprintf(key_name, sizeof(key_name), "AUTOSAVE");
    else snprintf(key_name, sizeof(key_name), "ORVEK_SAVEGAME_%i", sv_PendingSaveSlot);
    char name[sizeof(sv_PendingSaveName)];
    // The name moves to a local buffer and the pending one is cleared before the save starts. A
    // frame run from inside the save then finds nothing pending, and the name passed on stays
    // intact.
    memcpy(name, sv_PendingSaveName, sizeof(name));
    name[sizeof(name) - 1] = 0;
    sv_PendingSaveName[0] = 0;
    D.save(key_name, name);
  }

  // 33. pending synchronisation
  if (sv_SyncCountdown > 0 && !(sv_MasterFlags & MF_NO_SAVE_SYNC)) {
    // Each eligible frame uses up one count, so a value of 3 synchronises in three frames. The
    // frames of the wait itself carry MF_NO_SAVE_SYNC and therefore do not enter steps 32 and 33
    // again.
    sv_SyncCountdown--;
    D.sync(flags);
  }

  // 34.
  if (sv_SkipDraw > 0) sv_SkipDraw--;
  main_WatchHeadlessTown();
  return result;
}

// ------------------------------------------------------------ helpers

int sv_PumpMessages() {
  pw_Msg m;
  while (pw_PeekMessage()) {
    // A zero result is taken as the request to quit; the loop still drains the remaining messages.
    if (!pw_GetMessage(&m)) {
      main_QuitProgram = 1;
      continue;
    }
    pw_DispatchMessage(&m);
  }
  return 1;
}

// Does the exchange of step 8 at once. It neither checks nor moves sv_NextNetStep, so the regular
// step keeps its beat, and it bypasses sv_Duties.
int sv_NetworkStep() {
  cm_FlushOutgoing();
  cm_ReceiveCommands();
  return cm_ExecCommand();
}

enum { SV_SYNC_BODY = 124, SV_SYNC_MESSAGE = 14, SV_SYNC_SHOW_MS = 1500 };

// A label is a text number or a literal text.
static const char* label_text(intptr_t label) {
  // Numbers below 0x10000, such as the 6344 that d_sync passes, are looked up; larger values are
  // taken as the address of a string, which must stay valid for the whole wait.
  if (label >= 0 && label < 0x10000) return txt_Get((int)label);
  return reinterpret_cast<const char*>(label);
}

static int post_sync(const char* label) {
  char body[SV_SYNC_BODY];
  // The request always sends all 124 bytes, so the rest behind a short label is zeroed first. A
  // longer label is cut to 123 characters and the terminator.
  memset(body, 0, sizeof(body));
  if (label) snprintf(body, sizeof(body), "%s", label);
  return cm_RequestSysMessage(SV_SYNC_MESSAGE, body, SV_SYNC_BODY);
}

void sv_NetworkSync(uint32_t flags) {
  int slot = post_sync("sv_NetworkSync");
  sv_MasterFlags = flags;
  sv_ShowWaitBox(122, 1);
  uint32_t t0 = os_TimeMs();
  while (cm_GetRequestState(slot) == 0 && !main_QuitProgram) {
    // Keeps the program alive while waiting: without a function the frame leaves the caller on top
    // of the stack, and the added flags shut out input, saves and a nested synchronisation.
    MASTER(nullptr, flags | MF_NO_INPUT | MF_NO_SAVE_SYNC);
    // The unsigned difference stays right even if the millisecond counter wraps during the wait.
    if (os_TimeMs() - t0 >= SV_SYNC_SHOW_MS) sv_ShowWaitBox(122, 0);
  }
  sv_CloseWaitBox();
}

void sv_NetworkSyncTextFlags(uint32_t flags, intptr_t label) {
  int slot = post_sync(label_text(label));
  while (cm_GetRequestState(slot) == 0 && !main_QuitProgram) {
    sv_SetStatusLine(label);
    MASTER(nullptr, flags | MF_NO_INPUT | MF_NO_SAVE_SYNC);
  }
  sv_SetStatusLine(reinterpret_cast<intptr_t>(""));
}

// The variant for cutscenes: it takes its flags from sv_CutsceneFrameFlags, does not add
// MF_NO_INPUT, and leaves the status text standing when the wait ends.
void sv_NetworkSyncText(intptr_t label) {
  int slot = post_sync(label_text(label));
  while (cm_GetRequestState(slot) == 0 && !main_QuitProgram) {
    sv_SetStatusLine(label);
    MASTER(nullptr, sv_CutsceneFrameFlags | MF_CUTSCENE | MF_NO_SAVE_SYNC);
  }
}

void sv_SetScreenCentre(uint32_t flags) {
  int x = 0, y = 0, w = 0, h = 0;
  if ((flags & MF_3D) && d3_GetViewport(&x, &y, &w, &h)) {
    float cx = (float)x + (float)w / 2.0f;
    float cy = (float)y + (float)h / 2.0f;
    if (flags & MF_VIEW_INPUT) {
      // One unit per 800 pixels of screen width. At 1600 pixels the scale is 2, so a full 1600 by
      // 1200 viewport moves its centre from 800, 600 to 788, 620.
      float scale = (float)main_ScreenWidth * 0.00125f;
      cx -= 6.0f * scale;
      cy += 10.0f * scale;
    }
    sv_ScreenCentreX = (int)cx;
    sv_ScreenCentreY = (int)cy;
  } else {
    sv_ScreenCentreX = main_ScreenWidth / 2;
    sv_ScreenCentreY = main_ScreenHeight / 2;
  }
  d2_SetScreenCentre(sv_ScreenCentreX, sv_ScreenCentreY);
}

void sv_SetCursorOffset() {
  int x = 0, y = 0;
  // Kind 8 joins the offsets of the other two groups. Kinds without a case set 0, 0, so an offset
  // from an earlier cursor does not remain.
  switch (d2_GetCursorKind()) {
    case 1: case 7: x = 0; y = -48; break;
    case 3: case 6: x = -40; y = 0; break;
    case 8: x = -40; y = -48; break;
    default: break;
  }
  d2_SetCursorOffset(x, y);
}

void sv_FpsTimerProc() {
  // Reading and clearing happen in one atomic step, so a frame counted at that moment is not lost
  // but falls into this interval or the next.
  sv_FramesPerSecond = s_frames.exchange(0);
}

int sv_OpenFpsCounter() { return tb_OpenFunction(sv_FpsTimerProc, 71); }
void sv_CloseFpsCounter() { tb_CloseFunction(sv_FpsTimerProc); }
