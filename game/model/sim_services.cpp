// The town simulation's neighbours (laws, craft halls, offices, messages,
// the supermap, figures) and its savegame section.
#include <cstring>

#include "amt.h"
#include "ch_game.h"
#include "cm.h"
#include "cut.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he.h"
#include "sim.h"
#include "sim_fio.h"
#include "sv_game.h"
#include "tb.h"
#include "vfs.h"

namespace {

// Connects the simulation to its neighbours through the replaceable function table sim_Svc, and
// gives it a random generator of its own. A load takes two steps: sim_LoadState fills g_staged,
// and sim_CommitState copies it into the live state if that read was complete. The section carries
// no field marks, so saving and loading must keep the same order and widths.
constexpr uint8_t kBirthCutscene = 7;

// On a false return out is untouched.
bool law(int index, sim_Law* out) {
  Gesetz g{};
  if (!gs_GetGesetz(index, &g)) return false;
  *out = sim_Law{g.min, g.max, g.severity, g.limitation, g.value};
  return true;
}

bool zunfthaus(int group) { return amt_HasZunfthaus(group); }

// Code 0 stands for no office and fails like an unknown code, leaving pay and level as they were.
bool office(int code, int* pay, int* level) {
  amt_OfficeType t{};
  if (!code || !amt_GetOfficeTypeInfo(code, &t)) return false;
  *pay = t.pay;
  *level = t.level;
  return true;
}

int message(int32_t receiver, const char* text, int flags, const char* second) {
  return he_MessageBoxText(receiver, -1, text, flags, 0, second);
}

// Sends what is queued before reading and executing, so a request just made can go out in the same
// step.
void network_step() {
  cm_FlushOutgoing();
  cm_ReceiveCommands();
  cm_ExecCommand();
}

int32_t seize(PlayerRecord* p, int32_t amount, int text) {
  int32_t v = sv_SeizeGoods(p, amount, text);
  // A negative result becomes 0, so callers can treat the answer as an amount.
  return v < 0 ? 0 : v;
}


sim_Services defaults() {
  // The entries are matched by position, so their order must follow the fields of sim_Services.
  return {law,        zunfthaus,          office,
          message,    network_step,       ch_TownSupermapCell,
          ch_TownSupermapSize, ch_TownSupermapPos, gs_CommitStraftat,
          seize,      ch_CreatePersonFigure, sim_BirthCutscene};
}

// What a savegame being read holds until the whole file was read.
struct Staged {
  TownStats stats;
  float growth;
  GameTime last;
  float actual, possible;
  CatastropheSettings cat;
  SimHistoryEntry history[SIM_HISTORY];
  int32_t taxes[5][SIM_TAX_YEARS];
  TownCell grid[64];
  bool valid;
} g_staged;

// With an item size of 1 the result counts bytes, so a partial transfer is recognised as a
// failure.
bool put(t_vfs_file* f, const void* p, int n) { return vfs_fwrite(p, 1, n, f) == n; }
bool get(t_vfs_file* f, void* p, int n) { return vfs_fread(p, 1, n, f) == n; }

uint32_t g_driver_seed = 0x2545F491u;

// Runs one draw on the driver's own generator and puts the shared one back.
template <class F>
auto driver_draw(F f) {
  uint32_t keep = RandomGetSeed();
  RandomSeed(g_driver_seed);
  auto r = f();
  // The advanced seed is kept, so the next draw continues the driver's sequence instead of
  // repeating it.
  g_driver_seed = RandomGetSeed();
  RandomSeed(keep);
  return r;
}

}  // namespace

int sim_DriverRandom(int n) {
  return driver_draw([n] { return RandomInt(n); });
}
float sim_DriverFloat() {
  return driver_draw([] { return gm_RandFloat(); });
}
float sim_DriverSignedSquare() {
  return driver_draw([] { return gm_RandSignedSquare(); });
}
void sim_SeedDriverRandom(uint32_t seed) { g_driver_seed = seed; }
// Passing this value to sim_SeedDriverRandom later resumes the sequence at the same point.
uint32_t sim_DriverRandomState() { return g_driver_seed; }

sim_Services sim_Svc = defaults();
void sim_ResetServices() { sim_Svc = defaults(); }

int sim_SaveState(t_vfs_file* f) {
  if (!f) return 0;
  // The chain stops at the first failed write, and its order is the section's layout.
  // sim_LoadState reads the same sizes in the same order.
  bool ok = put(f, &sim_Stats, sizeof sim_Stats) && put(f, &sim_GrowthRate, 4) && put(f, &sim_LastUpdate, 14) &&
            put(f, &sim_ActualPopulation, 4) && put(f, &sim_PossiblePopulation, 4) &&
            put(f, &sim_Catastrophes, sizeof sim_Catastrophes);
  static_assert(sizeof(SimHistoryEntry) == 20);
  ok = ok && put(f, sim_History, sizeof sim_History) && put(f, sim_TaxStatistics, sizeof sim_TaxStatistics);
  for (int i = 0; ok && i < 64; ++i) {
    const TownCell& c = sim_Grid[i];
    // The fields are written singly, 9 bytes a cell and 576 for the grid, which leaves out padding
    // and the values that sim_CommitState resets.
    ok = put(f, &c.nb_crime, 2) && put(f, &c.crime, 2) && put(f, &c.count, 1) && put(f, &c.mean_value, 4);
  }
  if (!ok) err_Message("sim_SaveState(): the town simulation could not be written");
  return ok ? 1 : 0;
}

int sim_LoadState(t_vfs_file* f) {
  // Cleared before anything can fail, so an earlier load's data cannot be committed after a failed
  // one.
  g_staged = Staged{};
  if (!f) return 0;
  Staged& s = g_staged;
  bool ok = get(f, &s.stats, sizeof s.stats) && get(f, &s.growth, 4) && get(f, &s.last, 14) && get(f, &s.actual, 4) &&
            get(f, &s.possible, 4) && get(f, &s.cat, sizeof s.cat) && get(f, s.history, sizeof s.history) &&
            get(f, s.taxes, sizeof s.taxes);
  for (int i = 0; ok && i < 64; ++i) {
    TownCell& c = s.grid[i];
    ok = get(f, &c.nb_crime, 2) && get(f, &c.crime, 2) && get(f, &c.count, 1) && get(f, &c.mean_value, 4);
  }
  if (!ok) {
    err_Message("sim_LoadState(): the town simulation section ends early");
    return 0;
  }
  s.valid = true;
  return 1;
}

// Without a complete staged load this changes nothing, and a second call after a commit does
// nothing either.
void sim_CommitState() {
  if (!g_staged.valid) return;
  const Staged& s = g_staged;
  sim_Stats = s.stats;
  sim_GrowthRate = s.growth;
  sim_LastUpdate = s.last;
  sim_ActualPopulation = s.actual;
  sim_PossiblePopulation = s.possible;
  sim_Catastrophes = s.cat;
  // Copies by the size of the live arrays, so the staged ones must keep the same dimensions and
  // element types.
  memcpy(sim_History, s.history, sizeof sim_History);
  memcpy(sim_TaxStatistics, s.taxes, sizeof sim_TaxStatistics);
  memcpy(sim_Grid, s.grid, sizeof sim_Grid);
  // The crime weight, spread and presence are rebuilt from the open crimes.
  for (TownCell& c : sim_Grid) c.weight = c.spread = c.presence = 0;
  g_staged.valid = false;
}

// The birth scene of a human parent (cutscene type 7, wide-screen): the
// parent leads it and names the newborn, who is its second participant.
int sim_BirthCutscene(int32_t parent_id, int32_t child_id, const GameTime* start) {
  const PlayerRecord* parent = gm_GetPlayerById(parent_id);
  if (!parent || !start || !gm_GetPlayerById(child_id)) return -1;
  CutsceneEntry e{};
  e.id = -1;
  e.type = kBirthCutscene;
  e.flags = CUT_F_CINEMASCOPE;
  e.master = parent_id;
  e.target = -1;
  memcpy(e.start, start, sizeof e.start);
  // Free places must read -1, because the zeroed entry would otherwise name id 0 as a participant.
  for (int32_t& p : e.participants) p = -1;
  e.participants[e.count++] = parent_id;
  e.participants[e.count++] = child_id;
  return cm_RequestAllocCutscene(&e);
}
