// The pointer's steps over the demo town beside the bare picks they make:
// the hover step (sv_HoverGates) and the click step (sv_HandleObjects) at
// eight fixed pointer places, against the same places picked with
// d3_PickObject among markers and then meshes. And the list of the people
// present (sv_CollectRoomCharacters) over 768 persons with figures, against
// a plain loop over the same records. Each pair runs in turn in one
// benchmark; the ratio is a counter.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_device.h"
#include "bench_engine.h"
#include "bench_side.h"
#include "bench_town.h"
#include "ch.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3d.h"
#include "d3t.h"
#include "d3ts.h"
#include "di.h"
#include "err.h"
#include "gfx.h"
#include "gm.h"
#include "io.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_universe.h"
#include "lc_world.h"
#include "main.h"
#include "main_later.h"
#include "mem.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_room.h"
#include "sv_view.h"
#include "txt.h"
#include "vfs.h"

namespace {

enum { W = 800, H = 600, PLACES = 8 };
d8_Device* g_dev;
GebaeudeInst* g_workshop;
// Pointer places over the town: houses, their doors, the square, the sky.
const int kPlaces[PLACES][2] = {{160, 540}, {150, 240}, {400, 250}, {620, 260},
                                {400, 350}, {60, 350}, {580, 520}, {300, 120}};

bool Setup() {
  static bool ok = [] {
    if (!bench_OpenDemoTown("bench_pick", W, H,
                            {"objects", "textures", "scenes", "gebaeude", "gamedata", "forms", "gfx", "textbin_english",
                             "animations"},
                            &g_dev))
      return false;
    d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_DUMMY | D3_MASK_MESH, init_OnSceneObject);
    d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, [](d3_Object* o) { init_ParseObjectName(o); });
    d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_POINT, init_FindObjectOwner);
    main_CurPlayer = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    if (main_CurPlayer == static_cast<int>(GM_NO_SLOT)) return false;
    gm_Now = GameTime{1, 9, 30, 0};
    // One frame drawn: the picks read the frame's view of each object.
    d3_RenderFrame(0);
    sv_MasterFlags = static_cast<uint32_t>(MF_SET_TOWN) | static_cast<uint32_t>(MF_OBJECTS);

    // 768 persons with figures, 40 of them in a workshop.
    if (!ch_Open()) return false;
    g_workshop = gm_CreateGebaeude(41, GM_NO_SLOT);
    if (!g_workshop) return false;
    const float at[3] = {0, 0, 0};
    for (int i = 0; i < GM_PLAYERS; i++) {
      PlayerRecord& p = gm_Players[i];
      if (p.Slot == GM_NO_SLOT) {
        memset(&p, 0, sizeof p);
        p.Slot = static_cast<uint16_t>(i);
        p.PlayerID = 1000 + i;
        p.Kind = 5;
        p.Alive = 2;
      }
      ch_t* f = ch_Load("arbeiter_MANN", at);
      if (!f) return false;
      f->BuildingId = i % 19 == 0 ? g_workshop->GebID : -1;
      p.Figur = ch_Handle(f);
    }
    return true;
  }();
  return ok;
}

double HoverAndClick() {
  const double t0 = bench_Now();
  for (const auto& xy : kPlaces) {
    // The pointer comes from the input frame, as the game's does: the 2D
    // layer follows the device's pointer on every update.
    di_Frame.x = xy[0];
    di_Frame.y = xy[1];
    d2_SetPointerPos(xy[0], xy[1]);
    d2_UpdatePointer();
    d2_CursorShape = 0;
    sv_HoverGates();
    di_Buttons[DI_LCLICK] = 1;
    sv_HandleObjects();
    di_Buttons[DI_LCLICK] = 0;
    benchmark::DoNotOptimize(sv_ClickedObject);
  }
  const double t = bench_Now() - t0;
  // A click may start a flight to the building: the camera stays put.
  sv_ResetGebHover(-1);
  sv_ResetHover();
  sv_FocusGebaeude = sv_HoveredGebaeude = nullptr;
  return t;
}

double BarePicks() {
  const double t0 = bench_Now();
  for (const auto& xy : kPlaces) {
    // The pointer comes from the input frame, as the game's does: the 2D
    // layer follows the device's pointer on every update.
    di_Frame.x = xy[0];
    di_Frame.y = xy[1];
    d2_SetPointerPos(xy[0], xy[1]);
    d2_UpdatePointer();
    d3_Object* o = d3_PickObject(xy[0], xy[1], D3_MASK_POINT, 0);
    if (!o) o = d3_PickObject(xy[0], xy[1], D3_MASK_MESH, 0);
    benchmark::DoNotOptimize(o);
  }
  return bench_Now() - t0;
}

void BM_HoverAndClickBesidePicks(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError(err_LastMessage());
    return;
  }
  d3_Object* cam = d3_ActiveCamera;
  float pos[3], rot[3];
  memcpy(pos, cam->Position, sizeof pos);
  memcpy(rot, cam->Rotation, sizeof rot);
  auto steps = [&] {
    const double t = HoverAndClick();
    d3t_StopAllAnims(cam);
    d3_SetObjectPosition(cam, pos);
    d3_SetObjectRotation(cam, rot);
    return t;
  };
  double steps_s = 0, picks_s = 0;
  bench_Alternate(state, 20, steps, BarePicks, &steps_s, &picks_s);
  state.counters["steps_us"] = steps_s * 1e6;
  state.counters["picks_us"] = picks_s * 1e6;
  state.counters["ratio"] = picks_s > 0 ? steps_s / picks_s : 0;
}
BENCHMARK(BM_HoverAndClickBesidePicks)->Iterations(400)->Unit(benchmark::kMicrosecond);

// The plain loop: the same records, the same figure lookups and test.
double PlainList() {
  const double t0 = bench_Now();
  PlayerRecord* list[32] = {};
  int n = 0;
  for (PlayerRecord& p : gm_Players) {
    if (n >= 31) break;
    if (p.Slot == GM_NO_SLOT) continue;
    ch_t* f = p.Figur ? ch_FromHandle(p.Figur) : nullptr;
    if (!f || f->BuildingId != g_workshop->GebID) continue;
    list[n++] = &p;
  }
  benchmark::DoNotOptimize(list);
  return bench_Now() - t0;
}

double Collect() {
  const double t0 = bench_Now();
  sv_CollectRoomCharacters();
  benchmark::DoNotOptimize(sv_CommandList[0]);
  return bench_Now() - t0;
}

void BM_RoomCharactersBesideAPlainLoop(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError(err_LastMessage());
    return;
  }
  lc_CurGebaeude = g_workshop;
  double collect_s = 0, plain_s = 0;
  bench_Alternate(state, 50, Collect, PlainList, &collect_s, &plain_s);
  lc_CurGebaeude = nullptr;
  state.counters["collect_us"] = collect_s * 1e6;
  state.counters["plain_us"] = plain_s * 1e6;
  state.counters["ratio"] = plain_s > 0 ? collect_s / plain_s : 0;
}
BENCHMARK(BM_RoomCharactersBesideAPlainLoop)->Iterations(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
