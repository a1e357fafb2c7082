// One town frame of MASTER on the headless device: the demo town drawn, the
// interface drawn and presented, with the HUD (status panel, its buttons and
// key hooks) beside the same frame with the HUD hidden and its hooks off.
// Both run in turn in one benchmark; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_device.h"
#include "bench_engine.h"
#include "bench_side.h"
#include "bench_town.h"
#include "d2.h"
#include "d3.h"
#include "d3d.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "err.h"
#include "gfx.h"
#include "gm.h"
#include "io.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_universe.h"
#include "mem.h"
#include "shp.h"
#include "sv_box.h"
#include "sv_hud.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tt.h"
#include "txt.h"
#include "vfs.h"

namespace {

enum { W = 800, H = 600 };
d8_Device* g_dev;
int g_me = -1;
int g_hud_on = 1;

void LoopFn() {}

bool Setup() {
  static bool ok = [] {
    if (!bench_OpenDemoTown("bench_hud", W, H,
                            {"objects", "textures", "scenes", "gebaeude", "gamedata", "forms", "gfx", "textbin_english"},
                            &g_dev))
      return false;
    gm_EvalCoinPrices();
    g_me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    if (g_me == GM_NO_SLOT) return false;
    PlayerRecord& p = gm_Players[g_me];
    p.APLeft = 12;
    snprintf(p.FirstName, sizeof p.FirstName, "Anna");
    snprintf(p.FamilyName, sizeof p.FamilyName, "Weber");
    gm_ExecMoveMoney(p.PlayerID, -1, 0, 1234, false);
    tt_CurrentPlayer = [] { return g_me; };
    gm_Now = GameTime{1, 9, 30, 0};
    sv_ConnectInterfaceFrame();
    if (!sv_CreateHud(1241)) return false;
    sv_DrawStatusPanel(1, MF_SET_TOWN);

    // The frame's duties: the pointer, the 3D view, drawing and presenting
    // as in a game; with the HUD its status panel and key hooks run too.
    sv_FrameDuties& f = sv_Duties;
    f = sv_DefaultDuties;
    auto none = [] {};
    f.window_inactive = f.town_phase = f.location_change = f.end_session = f.network_game = f.tutorial =
        f.player_dies = f.has_room_or_location = f.right_drag = f.round_over = f.mission_active = f.left_ctrl =
            f.left_alt = f.key = f.info_text_blocked = [] { return 0; };
    f.has_hud = [] { return g_hud_on; };
    f.single_player = [] { return 1; };
    f.game_hour = [] { return 9; };
    f.current_place = [] { return (int32_t)-1; };
    f.next_input_event = f.clear_input = f.death_unwind = f.event_bar_hover = f.frame_actions = f.post_clock =
        f.cutscene_dispatch = f.scripts = f.daylight = f.mark_quadtree = f.effects_update = f.room_characters =
            f.ch_fold = f.ch_update = f.ch_apply = f.sound_weather = f.sound_ambience = f.sound_queue =
                f.sound_music = f.thunder = f.cutscene_rain = f.sound3d_update = f.water_sound_update =
                    f.samples_update = f.hover_gates = f.handle_objects = f.character_clicks = f.tooltip =
                        f.update_fades = f.developer = f.test_combat_keys = f.options_menu = f.quick_chat =
                            f.chat_console = f.advance_game = f.pause = f.misc_keys = f.function_keys =
                                f.round_end_question = none;
    f.net_flush = f.net_receive = f.net_exec = [] { return 0; };
    f.view_input = f.screen_centre = f.mission_check = f.sync = [](uint32_t) {};
    f.present = [](uint32_t) { d8_Present(g_dev); };
    f.room_scripts = f.player_bar = f.set_figure_place = [](int32_t) {};
    f.hour_weather = f.selection_rect = f.reset_hover = [](int) {};
    f.save = [](const char*, const char*) {};
    sv_ResetMasterStack();
    return true;
  }();
  return ok;
}

// One frame with or without the HUD; its seconds.
double Frame(int hud) {
  if (g_hud_on != hud) {
    g_hud_on = hud;
    sv_ShowPanels(hud);
    if (sv_Hud.frame_window >= 0) d2_ShowObject(d2_Windows[sv_Hud.frame_window].object, hud);
  }
  const double t0 = bench_Now();
  benchmark::DoNotOptimize(MASTER(LoopFn, MF_SET_TOWN));
  return bench_Now() - t0;
}

void BM_TownFrame(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError(err_LastMessage());
    return;
  }
  double with_hud = 0, without = 0;
  bench_Alternate(state, 10, [] { return Frame(1); }, [] { return Frame(0); }, &with_hud, &without);
  state.counters["hud_ms"] = with_hud * 1e3;
  state.counters["plain_ms"] = without * 1e3;
  state.counters["ratio"] = without > 0 ? with_hud / without : 0;
}
// Each iteration draws both frames; the counters give their medians.
BENCHMARK(BM_TownFrame)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
