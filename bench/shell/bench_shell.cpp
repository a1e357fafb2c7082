// Frame rate of an empty modal loop: MASTER with a loop of its own and the
// flag set of the main menu, every later duty a no-op.
#include <benchmark/benchmark.h>

#include "main.h"
#include "sv_master.h"

namespace {

// Empty on purpose: it is the loop body handed to MASTER, so the measured time holds none of its
// own work.
void loop_fn() {}

// Overwrites the global sv_Duties, so whoever calls this has to put sv_DefaultDuties back
// afterwards.
void quiet_duties() {
  sv_FrameDuties& d = sv_Duties;
  // The defaults must be copied first: a later copy would wipe out the overrides below, and a duty
  // not overridden here keeps its default.
  d = sv_DefaultDuties;
  auto none = [] {};
  d.window_inactive = [] { return 0; };
  // Duties are chained by signature, since one lambda has to fit each member in its chain.
  d.town_phase = d.location_change = d.end_session = d.network_game = d.tutorial = d.player_dies =
      d.has_room_or_location = d.has_hud = d.right_drag = d.round_over = d.mission_active =
          d.left_ctrl = d.left_alt = d.key = d.info_text_blocked = [] { return 0; };
  // Answers 1 to agree with network_game, which answers 0 above.
  d.single_player = [] { return 1; };
  d.game_hour = [] { return -1; };
  d.current_place = [] { return (int32_t)-1; };
  d.pump = sv_PumpMessages;  // the real pump: no window, nothing waits
  d.next_input_event = d.clear_input = d.death_unwind = d.update_pointer = d.event_bar_hover =
      d.frame_actions = d.post_clock = d.cutscene_dispatch = d.scripts = d.daylight =
          d.mark_quadtree = d.effects_update = d.render = d.room_characters = d.ch_fold =
              d.ch_update = d.ch_apply = d.sound_weather = d.sound_ambience = d.sound_queue =
                  d.sound_music = d.thunder = d.cutscene_rain = d.sound3d_update =
                      d.water_sound_update = d.samples_update = d.hover_gates = d.handle_objects =
                          d.character_clicks = d.tooltip = d.update_fades = d.developer =
                              d.test_combat_keys = d.read_mouse = d.options_menu = d.quick_chat =
                                  d.chat_console = d.advance_game = d.pause = d.misc_keys =
                                      d.function_keys = d.hud_buttons = d.round_end_question = none;
  d.net_flush = d.net_receive = d.net_exec = [] { return 0; };
  d.view_input = d.draw = d.screen_centre = d.present = d.mission_check = d.sync = [](uint32_t) {};
  d.room_scripts = d.player_bar = d.set_figure_place = [](int32_t) {};
  d.hour_weather = d.selection_rect = d.reset_hover = [](int) {};
  d.save = [](const char*, const char*) {};
}

void BM_EmptyMasterLoop(benchmark::State& state) {
  quiet_duties();
  sv_ResetMasterStack();
  // One call of MASTER counts as one frame, so its entry and exit are timed too; the setup above
  // runs before the clock starts.
  for (auto _ : state) benchmark::DoNotOptimize(MASTER(loop_fn, MF_SET_MENU));
  // kIsRate divides the count by the measured time: 200000 iterations in 0.5 s would show as
  // 400000 frames/s.
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  sv_ResetMasterStack();
  sv_Duties = sv_DefaultDuties;
}
BENCHMARK(BM_EmptyMasterLoop);

}  // namespace

BENCHMARK_MAIN();
