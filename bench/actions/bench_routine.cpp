// The working people's day over a full-size world: 768 persons, 256
// buildings (64 houses, 192 workshops), every person not a master a worker
// with a home, a workshop and a figure standing at home. Three runs of the
// routine, each against a plain loop over the same records that tests the
// same conditions, measures the same door positions once per person and
// builds and queues the same command records:
//  - the early morning: every workshop beyond the walking reach, so each
//    worker's way is measured and nobody walks;
//  - the start of work: every worker placed at work;
//  - the late evening: the workers of the player's workshops walk home (at
//    most 64), then everybody else is placed at home.
// The goal: within 1.5 times the plain loop, and a run inside one 14 ms
// tick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ai.h"
#include "bench_model.h"
#include "bench_ratio.h"
#include "ch.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"
#include "he_workers.h"
#include "nt.h"
#include "sim.h"

namespace {

enum {
  kHouses = 64, kShops = GM_GEB_INST - kHouses, kHouseType = 1, kShopType = 5, kTavernType = 22,
  kRoutine = 58, kMaxHomeWalks = 64, kTavernCash = 3200,
};
constexpr float kReach = 7000.0f;

// Scene positions by scene handle: houses along x from 0, workshops from
// 20000 on, all beyond the reach from every house.
float g_pos[GM_GEB_INST + 1];
bool scene_pos(uint32_t h, float out[3]) {
  if (h == 0 || h > GM_GEB_INST) return false;
  out[0] = g_pos[h];
  out[1] = out[2] = 0.0f;
  return true;
}

uint16_t g_me = GM_NO_SLOT;
std::vector<uint32_t> g_flags;  // every person's routine word as set up
int g_workers;

void Setup() {
  static bool once = [] {
    bench_LoadModel();
    err_Open(nullptr, nullptr, "bench_routine", 0);
    nt_Connect(nullptr, 0);
    cm_Init();
    he_Init();
    he_FreeAll();
    gm_ResetPlayers();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_Svc.scene_pos = scene_pos;
    g_me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    int houses[GM_GEB_PROTS], shops[GM_GEB_PROTS];
    const int nh = gm_GetGebaeudeProtsOfType(kHouseType, houses);
    const int ns = gm_GetGebaeudeProtsOfType(kShopType, shops);
    if (nh <= 0 || ns <= 0) {
      fprintf(stderr, "bench_routine: the demo tables have no house or workshop\n");
      return false;
    }
    GebaeudeInst* home[kHouses] = {};
    GebaeudeInst* shop[kShops] = {};
    for (int i = 0; i < kHouses; ++i) home[i] = gm_CreateGebaeude(houses[i % nh], GM_NO_SLOT);
    // One workshop in four is the player's, the others a computer master's.
    for (int i = 0; i < kShops; ++i) {
      const uint16_t boss = i % 4 == 0 ? g_me : gm_CreatePlayer(2, -1, -1, 40, nullptr, 0, 0, i & 1);
      shop[i] = gm_CreateGebaeude(shops[i % ns], boss);
      if (shop[i]) gm_SetGebaeudeOwner(shop[i], boss, boss);
    }
    for (int i = 0; i < GM_GEB_INST; ++i) {
      GebaeudeInst& g = lpGebaeudeINST[i];
      if (!g.Prot) continue;
      g.SceneObj = (uint32_t)i + 1;
      g_pos[i + 1] = i < kHouses ? 100.0f * (float)i : 20000.0f + 100.0f * (float)i;
    }
    for (int i = 0; gm_CreatePlayer(0, -1, -1, 25, nullptr, 0, 0, i & 1) != GM_NO_SLOT; ++i) {
    }
    int w = 0;
    for (PlayerRecord& p : gm_Players) {
      if (p.Slot == GM_NO_SLOT || p.Kind != 0) continue;
      GebaeudeInst* h = home[w % kHouses];
      GebaeudeInst* s = shop[w % kShops];
      ch_t* f = ch_Create();
      if (!h || !s || !f) break;
      p.Beruf = 1;
      p.Arbeitsplatz = gm_GebHandle(s);
      p.Wohnung = gm_GebHandle(h);
      f->BuildingId = h->GebID;
      f->RoomId = -1;
      p.Figur = ch_Handle(f);
      ++w;
    }
    g_workers = w;
    for (const PlayerRecord& p : gm_Players) g_flags.push_back(p.Flags456);
    return true;
  }();
  if (!once) exit(1);
}

// The day as set up: the routine's marks cleared, the figures at home, the
// commands of the last run dropped.
void Rewind(uint32_t marks, bool at_work) {
  for (int s = 0; s < GM_PLAYERS; ++s) {
    PlayerRecord& p = gm_Players[s];
    p.Flags456 = g_flags[s] | marks;
    if (ch_t* f = p.Figur ? ch_FromHandle(p.Figur) : nullptr) {
      const GebaeudeInst* g = gm_GebFromHandle(at_work ? p.Arbeitsplatz : p.Wohnung);
      f->BuildingId = g ? g->GebID : -1;
    }
  }
  cm_Reset();
  nt_Connect(nullptr, 0);
  cm_Init();
}

Handlung* Routine(int state, GameTime now) {
  he_FreeAll();
  gm_Now = now;
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = kRoutine;
  r.Owner = gm_Players[g_me].PlayerID;
  r.Flags = HE_FLAG_LOCAL | HE_FLAG_PERSONAL;
  r.Start = now;
  Handlung* h = he_Alloc(&r);
  if (h) h->State = state;
  return h;
}

// Spring, round 0: work from 8, walking only before 7, home from 20, placed
// after 22.
const GameTime kEarly = {0, 6, 15, 0}, kStart = {0, 8, 0, 0}, kLate = {0, 23, 0, 0};

void run_routine(benchmark::State& state, int st, GameTime now, uint32_t marks, bool at_work) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    Rewind(marks, at_work);
    Handlung* h = Routine(st, now);
    state.ResumeTiming();
    he_RunSimPersonal(h);
  }
  state.counters["commands"] = cm_OutgoingCount();
  he_FreeAll();
}

void BM_Morning_Early(benchmark::State& state) { run_routine(state, 0, kEarly, 0, false); }
void BM_Morning_Start(benchmark::State& state) { run_routine(state, 0, kStart, 0, false); }
void BM_Evening_Late(benchmark::State& state) { run_routine(state, 1, kLate, HE_ROUTINE_AT_WORK, true); }

// The plain loops: the same records, the same tests, each door position
// measured once, and for every command the routine posts the same record:
// built with its fields and names as the builders write them, then copied
// into a queue slot of its own and stamped with its length and counter, as
// the queue keeps them.
cm_Command g_records[4 * GM_PLAYERS];
int g_filled;
enum { kOffsetRoutine = 456, kNameSize = 32 };
void fill(int id, std::initializer_list<int32_t> fields, const char* name = nullptr, const char* second = nullptr,
          bool flag_byte = false, uint8_t flag = 0) {
  if (g_filled >= 4 * GM_PLAYERS) return;
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = (uint8_t)id;
  int at = 0;
  for (int32_t v : fields) {
    memcpy(c.Body + at, &v, 4);
    at += 4;
  }
  if (flag_byte) c.Body[at++] = flag;
  for (const char* n : {name, second}) {
    if (!n) continue;
    memcpy(c.Body + at, n, strnlen(n, kNameSize - 1));
    at += kNameSize;
  }
  cm_Command& q = g_records[g_filled++];
  memcpy(&q, &c, sizeof c);
  q.Length = (uint16_t)(16 + at);
  q.Slot = g_filled;
  q.Count = g_filled;
}
void fill_bits(int32_t who, uint32_t set, uint32_t clear) {
  fill(25, {who, kOffsetRoutine, 4, (int32_t)set, (int32_t)clear});
}

bool away(int type) {
  static const int kAway[] = {20, 24, 26, 60, 63, 64, 68, 72, 73, 97, 98, 100, 101, 117};
  for (int t : kAway)
    if (t == type) return true;
  return false;
}

// A worker the routine treats here, with its workplace and figure.
bool plain_worker(const PlayerRecord& p, uint32_t mark, GebaeudeInst** work, const ch_t** fig) {
  if (p.Slot == GM_NO_SLOT || !p.Alive || !(p.Beruf || p.ArbeiterKlasse) || !p.Arbeitsplatz || !p.Figur) return false;
  if (p.Flags456 & mark) return false;
  if (p.Kind == 13 || p.Kind == 14 || away(p.UiState) || p.Kerker || !ai_IsLocalWorker(&p)) return false;
  *work = gm_GebFromHandle(p.Arbeitsplatz);
  *fig = ch_FromHandle(p.Figur);
  return *work && *fig;
}

bool door(const GebaeudeInst* g, float out[3]) { return g && g->SceneObj && gm_Svc.scene_pos(g->SceneObj, out); }

void plain_morning(bool early) {
  const int figures = early ? ch_CountCharacters(-1, 0) : 0;
  for (int s = 0; s < GM_PLAYERS; ++s) {
    PlayerRecord& p = gm_Players[s];
    GebaeudeInst* work;
    const ch_t* c;
    if (!plain_worker(p, HE_ROUTINE_AT_WORK, &work, &c) || c->BuildingId == work->GebID) continue;
    if (gm_IsSpecialGebaeudeType(gm_GebTyp(work))) continue;
    ObjektInst* main = gm_GetGebaeudeMainObjekt(work);
    const int32_t room = main ? main->ObjID : 0;
    if (early) {
      const PlayerRecord* occ = work->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(work->Occupant);
      if ((occ && (occ->Kind == 6 || occ->Kind == 7)) || figures >= 32) continue;
      float from[3], to[3];
      if (!door(gm_GetGebaeudeById(c->BuildingId), from) || !door(work, to)) continue;
      const float dx = from[0] - to[0], dy = from[1] - to[1], dz = from[2] - to[2];
      if (std::sqrt(dx * dx + dy * dy + dz * dz) < kReach)
        fill(53, {p.PlayerID, work->GebID, room}, "", "Go to work", true, 0);
      continue;
    }
    fill(77, {p.PlayerID});
    fill(48, {p.PlayerID, work->GebID, room}, "dummy_EINGANG");
    fill(47, {p.PlayerID, work->GebID, room}, "");
    p.Flags456 |= HE_ROUTINE_AT_WORK;
    fill_bits(p.PlayerID, HE_ROUTINE_AT_WORK, 0);
  }
}

void plain_evening() {
  int taverns = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, (int)kTavernType); g; g = gm_FindNextGebaeude())
    taverns += g->Occupant != GM_NO_SLOT && g->SceneObj;
  int walks = 0;
  for (int s = 0; s < GM_PLAYERS; ++s) {
    PlayerRecord& p = gm_Players[s];
    GebaeudeInst* work;
    const ch_t* c;
    if (!plain_worker(p, HE_ROUTINE_HOME, &work, &c)) continue;
    const int t = gm_GebTyp(work);
    if (t == 4 || t == 16 || t == 19) continue;
    GebaeudeInst* home = gm_GetResidence(&p);
    if (!home || gm_IsSpecialGebaeudeType(t)) continue;
    ObjektInst* entry = sim_GetEntryObjekt(home);
    const int32_t room = entry ? entry->ObjID : -1;
    if (home->GebID == c->BuildingId && room == c->RoomId) continue;
    const PlayerRecord* occ = work->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(work->Occupant);
    const bool boss = occ && (occ->Kind == 6 || occ->Kind == 7);
    const bool tavern = taverns > 0 && gm_GetPlayerCash(&p) > kTavernCash;
    fill(77, {p.PlayerID});
    if (boss && (room == -1 || walks < kMaxHomeWalks) && !tavern) {
      fill(53, {p.PlayerID, home->GebID, room}, "", "Go home", true, room == -1 ? 1 : 0);
      ++walks;
    } else if (room == -1) {
      fill(48, {p.PlayerID, home->GebID, room}, "dummy_TUER");
    } else {
      fill(48, {p.PlayerID, home->GebID, room}, "dummy_EINGANG");
      fill(47, {p.PlayerID, home->GebID, room}, "");
    }
    p.Flags456 = (p.Flags456 | HE_ROUTINE_HOME) & ~HE_ROUTINE_AT_WORK;
    fill_bits(p.PlayerID, HE_ROUTINE_HOME, HE_ROUTINE_AT_WORK);
  }
}

void run_plain(benchmark::State& state, int which, GameTime now, uint32_t marks, bool at_work) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    Rewind(marks, at_work);
    gm_Now = now;
    g_filled = 0;
    state.ResumeTiming();
    if (which == 2) plain_evening();
    else plain_morning(which == 0);
  }
  benchmark::DoNotOptimize(g_filled);
  state.counters["commands"] = g_filled;
}

void BM_Morning_Early_PlainLoop(benchmark::State& state) { run_plain(state, 0, kEarly, 0, false); }
void BM_Morning_Start_PlainLoop(benchmark::State& state) { run_plain(state, 1, kStart, 0, false); }
void BM_Evening_Late_PlainLoop(benchmark::State& state) { run_plain(state, 2, kLate, HE_ROUTINE_AT_WORK, true); }

BENCHMARK(BM_Morning_Early)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_Morning_Early_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_Morning_Start)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_Morning_Start_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_Evening_Late)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_Evening_Late_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  int buildings = 0, persons = 0;
  for (int i = 0; i < GM_GEB_INST; i++) buildings += lpGebaeudeINST[i].Prot != 0;
  for (const PlayerRecord& p : gm_Players) persons += p.Slot != GM_NO_SLOT;
  printf("world: %i persons (%i workers with figures), %i buildings\n", persons, g_workers, buildings);
  bench_RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of the first / time of the second):\n");
  rep.Ratio("early morning, nobody in reach", "BM_Morning_Early", "BM_Morning_Early_PlainLoop");
  rep.Ratio("start of work, everybody placed", "BM_Morning_Start", "BM_Morning_Start_PlainLoop");
  rep.Ratio("late evening, walks and placing", "BM_Evening_Late", "BM_Evening_Late_PlainLoop");
  benchmark::Shutdown();
  return 0;
}
