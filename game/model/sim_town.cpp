// The town grid, the shared statistics and the population. The grid and
// the counts are rebuilt alike on every machine; the statistics are computed
// on the driving machine and reach every machine through command 65.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "err.h"
#include "gm.h"
#include "gm_sim_later.h"
#include "gs.h"
#include "io.h"
#include "nt.h"
#include "os.h"
#include "sim.h"
#include "tb.h"

// Eight by eight cells, stored as row * 8 + column. The crime points, the wealth count and the
// statistics each keep their own fields in it.
TownCell sim_Grid[64];
TownStats sim_Stats;
// Persons per game minute: sim_UpdatePopulation() multiplies it by the minutes passed.
float sim_GrowthRate;
GameTime sim_LastUpdate;
// A value of 0 means not yet started: sim_Update() then proposes 95 percent of the possible
// population.
float sim_ActualPopulation;
float sim_PossiblePopulation;
SimHistoryEntry sim_History[SIM_HISTORY];
CatastropheSettings sim_Catastrophes;
int32_t sim_TaxStatistics[5][SIM_TAX_YEARS];
AgeStatistics sim_AgeStats;
float sim_Residential, sim_Industry;
uint8_t sim_AverageTalents[5];
// Posts since the last batch went out. The long passes set it to 0 at their start and end.
int32_t sim_RequestCounter;
SimKindRow sim_KindTable[SIM_KINDS];

// Housing places, population weight, town points, quality flag.
const uint16_t sim_ProtRows[SIM_PROT_ROWS][4] = {
    {0, 0, 0, 0},     {8, 50, 0, 0},    {12, 75, 0, 0},   {20, 125, 0, 0},  {0, 8, 0, 0},     {0, 12, 0, 0},
    {0, 15, 0, 0},    {0, 20, 0, 0},    {0, 10, 0, 3},    {0, 15, 0, 9},    {0, 25, 0, 16},   {0, 20, 6, 20},
    {0, 30, 9, 60},   {0, 45, 12, 110}, {0, 30, 0, 10},   {0, 45, 0, 30},   {0, 70, 0, 60},   {0, 10, 0, 10},
    {0, 20, 0, 30},   {0, 25, 0, 60},   {0, 30, 3, 15},   {0, 45, 6, 50},   {0, 80, 9, 120},  {0, 30, 3, 20},
    {0, 50, 5, 50},   {0, 75, 6, 100},  {0, 30, 0, 15},   {0, 50, 0, 35},   {0, 75, 0, 70},   {0, 0, 0, 0},
    {0, 30, 10, 30},  {0, 30, 10, 30},  {0, 30, 10, 30},  {0, 30, 3, 20},   {0, 50, 5, 50},   {0, 75, 6, 100},
    {0, 20, 0, 5},    {0, 40, 0, 10},   {0, 100, 0, 20},  {0, 30, 12, 30},  {0, 10, 0, 0},    {0, 30, 3, 20},
    {0, 50, 5, 50},   {0, 75, 6, 100},  {0, 30, 8, 20},   {0, 50, 10, 40},  {0, 75, 12, 80},  {0, 30, 3, 20},
    {0, 50, 5, 50},   {0, 75, 6, 100},  {0, 30, 3, 20},   {0, 50, 5, 50},   {0, 75, 6, 100},  {0, 30, 4, 25},
    {0, 50, 5, 40},   {0, 80, 6, 70},   {0, 20, 0, 5},    {0, 40, 0, 10},   {0, 80, 0, 20},   {0, 20, 0, 5},
    {0, 40, 0, 10},   {0, 80, 0, 20},   {0, 20, 0, 5},    {0, 40, 0, 10},   {0, 80, 0, 20},   {0, 20, 0, 5},
    {0, 40, 0, 10},   {0, 80, 0, 20},
};

namespace {

// The three constants of each building type.
constexpr uint16_t kKindConst[SIM_KINDS][3] = {
    {0, 0, 0},          {0, 100, 0},      {0, 10, 0},       {300, 5, 150},    {100, 25, 500},  {350, 10, 500},
    {800, 10, 500},     {600, 20, 250},   {600, 20, 400},   {800, 20, 600},   {65535, 30, 0},  {1000, 30, 2000},
    {1000, 30, 2000},   {1000, 30, 2000}, {500, 30, 1000},  {1500, 15, 0},    {200, 30, 500},  {800, 5, 1800},
    {250, 30, 250},     {1500, 20, 300},  {250, 30, 250},   {250, 30, 250},   {250, 20, 400},  {1200, 10, 1000},
    {1200, 10, 1000},   {1200, 10, 1000}, {1200, 10, 1000}, {0, 0, 0},
};

enum { KIND_DEAD = 15, KIND_LOCAL_HUMAN = 6 };

// A quotient whose divisor is 0 counts as 0: an empty town has no
// unemployment, no homelessness and no possible population.
double ratio(double a, double b) { return b != 0 ? a / b : 0.0; }

int clamp7(int v) { return v < 0 ? 0 : v > 7 ? 7 : v; }

bool counts(const GebaeudeInst* g) {
  if (!g || !g->Prot || !g->SceneObj) return false;
  int t = gm_GebTyp(g);
  return t != 11 && t != 12 && t != 13 && t != 16;
}

// Kinds 0 and 1 form the population that the statistics measure; persons of other kinds do not
// count as jobless or homeless.
bool town_person(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT && (p.Kind == 0 || p.Kind == 1); }

// A failed lookup gives an all-zero law, whose equal limits make ratio() return 0 instead of
// dividing by 0.
sim_Law law(int i) {
  sim_Law l{};
  if (!sim_Svc.law || !sim_Svc.law(i, &l)) l = sim_Law{};
  return l;
}

}  // namespace

// The posts of a long pass (a church's donations, the year's taxes) go out
// in batches, so that the outgoing slots they hold are freed. Inside a
// command only the sending: the pass often runs inside a command's executor (the clock's
// due actions), and a full network step would run the commands behind that
// one in its middle, on this machine alone, while every other machine runs
// them after it.
void sim_CountRequest() {
  if (++sim_RequestCounter > 64) {
    if (cm_Executing()) cm_FlushOutgoing();
    else if (sim_Svc.network_step) sim_Svc.network_step();
    sim_RequestCounter = 0;
  }
}

// Waits for a posted request by running network steps, for about ten seconds at most. A negative
// slot is a post that failed outright. After a timeout or a network failure the result can still
// be CM_PENDING, so callers must be ready for that answer.
int sim_AwaitRequest(int slot) {
  if (slot < 0) return CM_FAILED;
  constexpr uint32_t kLimitMs = 10000;
  // Unsigned, so the difference in the loop stays right when the millisecond clock wraps around.
  const uint32_t t0 = os_TimeMs();
  while (cm_GetRequestState(slot) == CM_PENDING && sim_Svc.network_step && !nt_Failed &&
         os_TimeMs() - t0 < kLimitMs) {
    sim_Svc.network_step();
    if (cm_GetRequestState(slot) == CM_PENDING) os_Sleep(1);
  }
  return cm_GetRequestState(slot);
}

void sim_Reset() {
  memset(&sim_Catastrophes, 0, sizeof sim_Catastrophes);
  sim_Catastrophes.enabled = -1;
  memset(sim_TaxStatistics, 0, sizeof sim_TaxStatistics);
  memset(&sim_AgeStats, 0, sizeof sim_AgeStats);
  memset(sim_Grid, 0, sizeof sim_Grid);
  memset(sim_History, 0, sizeof sim_History);
  memset(&sim_Stats, 0, sizeof sim_Stats);
  // With both populations at 0, sim_UpdatePopulation() lets nothing grow, and the next
  // sim_Update() makes a new start.
  sim_ActualPopulation = 0;
  sim_PossiblePopulation = 0;
  sim_GrowthRate = 0;
  sim_LastUpdate = gm_Now;
  sim_Residential = sim_Industry = 0;
  sim_RequestCounter = 0;
  for (int i = 0; i < SIM_KINDS; ++i) {
    for (int k = 0; k < 3; ++k) sim_KindTable[i].c[k] = kKindConst[i][k];
    sim_KindTable[i].count = 0;
    sim_KindTable[i].cleared = 0;
  }
}

// The map is n by n squares and a town cell covers n / 8 of them a side: with n = 64, x = 20 falls
// into row 20 / 8 = 2. A map below 8 is refused, as the cell size would be 0 and the division
// fail. On failure row and column are left untouched.
int sim_GetCell(const float pos[3], int* row, int* column) {
  int x = 0, y = 0;
  int n = sim_Svc.supermap_size ? sim_Svc.supermap_size() : 0;
  if (n < 8 || !sim_Svc.supermap_cell || !sim_Svc.supermap_cell(pos, &x, &y)) return 0;
  int c = n / 8;
  if (x < 0 || y < 0 || x >= n || y >= n) return 0;
  *row = x / c;
  *column = y / c;
  return 1;
}

int sim_GetGebaeudeCell(const GebaeudeInst* g, int* row, int* column) {
  float pos[3];
  if (!g || !g->SceneObj || !gm_Svc.scene_pos || !gm_Svc.scene_pos(g->SceneObj, pos)) return 0;
  return sim_GetCell(pos, row, column);
}

// The reverse of sim_GetCell(): with n = 64 and row 2, x is drawn from 16 to 23.
int sim_RandomPosInCell(int row, int column, float out[3]) {
  int n = sim_Svc.supermap_size ? sim_Svc.supermap_size() : 0;
  if (n < 8 || !sim_Svc.supermap_pos) return 0;
  int c = n / 8;
  int x = row * c + RandomInt(c), y = column * c + RandomInt(c);
  return sim_Svc.supermap_pos(x, y, out) ? 1 : 0;
}

// Rebuilds the count and the mean building value of the cells. Buildings without a scene object or
// a cell are left out, and an empty cell gets a mean of 0.
void sim_CountWealth() {
  int64_t sum[64] = {};
  for (TownCell& c : sim_Grid) c.count = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    int r = 0, c = 0;
    if (!g->Prot || !g->SceneObj || !sim_GetGebaeudeCell(g, &r, &c)) continue;
    sum[r * 8 + c] += gm_GetGebaeudeValue(g, g->Zustand);
    if (sim_Grid[r * 8 + c].count < 255) ++sim_Grid[r * 8 + c].count;
  }
  for (int i = 0; i < 64; ++i)
    sim_Grid[i].mean_value = sim_Grid[i].count ? static_cast<int32_t>(sum[i] / sim_Grid[i].count) : 0;
}

// Adds the law's severity or, with sign -1, takes it away: in crime for the building's own cell,
// in nb_crime for the 3 by 3 block around it, that cell included. A removal cancels an earlier
// addition as long as the building's cell and the law's severity are unchanged.
static void crime_points(int32_t id, int law_index, int sign, int* row, int* column) {
  sim_Law l = law(law_index);
  GebaeudeInst* g = nullptr;
  ObjektInst* o = nullptr;
  PlayerRecord* p = nullptr;
  int found = gm_FindById(&g, &o, &p, id);
  // Drawn before the place is looked up, so a caller that asks for a cell gets a random one when
  // the id is no building in the grid. The two draws are used up even if the real cell replaces
  // them.
  if (row && column) {
    *row = RandomInt(8);
    *column = RandomInt(8);
  }
  int r = 0, c = 0;
  if (found != GM_FOUND_GEBAEUDE || !g || !g->SceneObj || !sim_GetGebaeudeCell(g, &r, &c)) return;
  int16_t sev = static_cast<int16_t>(l.severity);
  sim_Grid[r * 8 + c].crime = static_cast<int16_t>(sim_Grid[r * 8 + c].crime + sign * sev);
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc) {
      int rr = r + dr, cc = c + dc;
      // Neighbours beyond the edge are skipped, so a corner cell reaches 4 cells instead of 9.
      if (rr < 0 || rr > 7 || cc < 0 || cc > 7) continue;
      TownCell& t = sim_Grid[rr * 8 + cc];
      t.nb_crime = static_cast<uint16_t>(t.nb_crime + sign * sev);
    }
  if (row && column) {
    *row = r;
    *column = c;
  }
}

// Hands over its own r and c, so row and column may be null independently. It returns 1 even when
// the id led to no building and no points were added.
int sim_AddCrimeById(int32_t id, int law_index, int* row, int* column) {
  int r = 0, c = 0;
  crime_points(id, law_index, 1, &r, &c);
  if (row) *row = r;
  if (column) *column = c;
  return 1;
}

int sim_AddCrime(GebaeudeInst* place, int law_index) {
  return sim_AddCrimeById(place ? place->GebID : -1, law_index, nullptr, nullptr);
}

int sim_RemoveCrime(int32_t id, int law_index) {
  crime_points(id, law_index, -1, nullptr, nullptr);
  return 1;
}

int sim_GetHouseCapacity(int prot, uint16_t row[4]) {
  if (prot < 0 || prot >= SIM_PROT_ROWS) return 0;
  for (int k = 0; k < 4; ++k) row[k] = sim_ProtRows[prot][k];
  return 1;
}

// Gathers up to 16 candidates and draws one. Workplace and home come first if they have a scene
// object; then up to 32 randomly chosen types add at most 3 buildings apiece. A type can come up
// again, so a building may stand in the list more than once and be likelier to be drawn.
int32_t sim_PickRandomBuilding(const PlayerRecord* p) {
  if (!p) return -1;
  static const uint8_t kTypes[4][5] = {
      {1, 2, 5, 7, 10}, {6, 4, 19, 22, 9}, {15, 23, 25, 26, 24}, {8, 14, 18, 20, 21}};
  int32_t list[16];
  int n = 0;
  GebaeudeInst* w = gm_GetWorkplace(p);
  GebaeudeInst* h = gm_GetResidence(p);
  if (w && w->SceneObj) list[n++] = w->GebID;
  if (h && h->SceneObj) list[n++] = h->GebID;
  for (int choice = 0; choice < 32 && n < 16; ++choice) {
    int type = kTypes[sim_DriverRandom(4)][sim_DriverRandom(5)];
    int added = 0;
    for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && added < 3; ++i) {
      GebaeudeInst* g = &lpGebaeudeINST[i];
      if (!g->Prot || gm_GebTyp(g) != type) continue;
      if (n >= 16) return list[sim_DriverRandom(n)];
      // Passing over a quarter of the buildings gives those further back a chance against the
      // limit of 3.
      if (sim_DriverRandom(4) < 3) {
        list[n++] = g->GebID;
        ++added;
      }
    }
  }
  // Nobody to walk to: the caller gets no building rather than a draw from
  // an empty list.
  if (!n) return -1;
  return list[sim_DriverRandom(n)];
}

void sim_StoreHistory() {
  // The oldest entry falls out at the front. sim_TownReport() relies on the newest ones standing
  // at the end.
  memmove(&sim_History[0], &sim_History[1], sizeof(SimHistoryEntry) * (SIM_HISTORY - 1));
  SimHistoryEntry& e = sim_History[SIM_HISTORY - 1];
  e.unemployment = sim_Stats.unemployment;
  e.crime = sim_Stats.crime;
  e.homelessness = sim_Stats.homelessness;
  e.satisfaction = sim_Stats.satisfaction;
  e.population = static_cast<int32_t>(sim_ActualPopulation);
}

void sim_UpdatePopulation() {
  int m = gm_TimeDiffMinutes(&sim_LastUpdate, &gm_Now);
  if (m == 0) {
    sim_LastUpdate = gm_Now;
    return;
  }
  // Outside 7:00 to 20:59 sim_LastUpdate stays put, so the minutes of the night are not lost but
  // enter with the next call by day.
  if (sim_PossiblePopulation == 0 || gm_Now.hour < 7 || gm_Now.hour > 20) return;
  float a = sim_ActualPopulation + static_cast<float>(m) * sim_GrowthRate;
  // A shrinking population stops at a quarter of the possible one.
  float low = sim_PossiblePopulation * 0.25f;
  sim_ActualPopulation = a < low ? low : a;
  sim_LastUpdate = gm_Now;
}

void sim_CountBuildings() {
  for (SimKindRow& k : sim_KindTable) k.count = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    const GebaeudeInst* g = &lpGebaeudeINST[i];
    int t = gm_GebTyp(g);
    if (!g->Prot || t < 1 || t > 27) continue;
    const GebaeudeProt* gp = gm_GebProt(g->Prot);
    float lv = gp ? gp->Level : 0;
    float add;
    // Type 3 counts level * 1.5 whoever occupies it. Otherwise level 2 gives 2 * 2 - 1 = 3, or 3 *
    // 2 - 1 = 5 for the types singled out below, and without an occupant half of that.
    if (t == 3) {
      add = lv * 1.5f;
    } else {
      add = (t == 7 || t == 15 || t == 19 || t > 22) ? 3 * lv - 1 : 2 * lv - 1;
      if (g->Occupant == GM_NO_SLOT) add *= 0.5f;
    }
    sim_KindTable[t].count += add;
  }
  sim_Residential = 0;
  sim_Industry = 0;
  // Types 1 and 2 make up the residential sum and 3 to 27 the industry sum, weighted by the second
  // constant of the type.
  for (int t = 1; t <= 2; ++t) sim_Residential += sim_KindTable[t].c[1] * sim_KindTable[t].count;
  for (int t = 3; t <= 27; ++t) sim_Industry += sim_KindTable[t].c[1] * sim_KindTable[t].count;
}

// The lower laws 8 to 14 stand within their limits, the higher the result. A law at its minimum
// adds its full weight and at its maximum nothing; law 8 halfway between adds 0.3 * 0.5 = 0.15.
float sim_GetTaxFactor() {
  static const float kW[7] = {0.3f, 0.25f, 0.12f, 0.1f, 0.05f, 0.08f, 0.1f};
  float sum = 0, last = 0;
  for (int i = 0; i < 7; ++i) {
    sim_Law l = law(8 + i);
    float term = kW[i] * (1.0f - static_cast<float>(ratio(l.value - l.minimum, l.maximum - l.minimum)));
    sum += term;
    last = term;
  }
  return sum + last;
}

// Higher values of laws 0 and 1 lower the factor: 2 and 0 give 2 * 0.25 * 0.75 + 0.25 = 0.625.
float sim_GetConstitutionFactor() {
  return (4 - law(0).value) * 0.25f * 0.75f + (1 - law(1).value) * 0.25f;
}

// The weights add up to 1, so the result is a weighted mean of laws 16 to 25. out10 may be null;
// otherwise it receives the raw values.
float sim_GetLawWeightedFactor(float out10[10]) {
  static const float kW[10] = {0.06f, 0.05f, 0.08f, 0.04f, 0.13f, 0.1f, 0.13f, 0.12f, 0.14f, 0.15f};
  float sum = 0;
  for (int i = 0; i < 10; ++i) {
    float v = static_cast<float>(law(16 + i).value);
    if (out10) out10[i] = v;
    sum += v * kW[i];
  }
  return sum;
}

static void update_crime_map() {
  for (TownCell& c : sim_Grid) c.weight = c.spread = c.presence = 0;
  for (const Straftat& s : gs_Straftaten) {
    if (s.st_id == 0 || s.st_id == -1 || s.value == 0) continue;
    GebaeudeInst* g = gm_GetGebaeudeById(s.place);
    int r = 0, c = 0;
    if (!counts(g) || !sim_GetGebaeudeCell(g, &r, &c)) continue;
    sim_Law l = law(s.law);
    // Severity times the offence's limitation as a share of the law's: 6 of 12 with severity 4
    // gives e = 2 and f = 1. The offence's own cell gets f here and again in the loop, a neighbour
    // gets it once; spread grows by e in the whole block.
    float e = static_cast<float>(ratio(s.limitation, l.limitation) * l.severity);
    float f = e * 0.5f;
    sim_Grid[r * 8 + c].weight += f;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        int rr = clamp7(r + dr), cc = clamp7(c + dc);
        // Clamping changes just the indices outside the grid, so a difference marks a neighbour to
        // skip.
        if (rr != r + dr || cc != c + dc) continue;
        sim_Grid[rr * 8 + cc].spread += e;
        sim_Grid[rr * 8 + cc].weight += f;
      }
  }
}

void sim_ComputeStats(TownStats* out) {
  // Has to come first, because it also clears presence, which the loop over the persons then
  // fills.
  update_crime_map();
  int P = 0, W = 0, H = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (!town_person(p)) continue;
    ++P;
    int r = 0, c = 0;
    // A workplace counts against unemployment wherever it is; presence grows only if the building
    // passes counts() and has a cell. Homes are treated alike.
    if (GebaeudeInst* w = gm_GetWorkplace(&p)) {
      ++W;
      if (counts(w) && sim_GetGebaeudeCell(w, &r, &c)) sim_Grid[r * 8 + c].presence += 1.0f;
    }
    if (GebaeudeInst* h = gm_GetResidence(&p)) {
      ++H;
      if (counts(h) && sim_GetGebaeudeCell(h, &r, &c)) sim_Grid[r * 8 + c].presence += 1.0f;
    }
  }
  int64_t K = 0, J = 0, T = 0, L1 = 0, Q1 = 0, L2 = 0, Q2 = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    const GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || g->Prot >= SIM_PROT_ROWS || g->Occupant == GM_NO_SLOT) continue;
    const uint16_t* row = sim_ProtRows[g->Prot];
    K += row[0];
    J += row[1];
    T += row[2];
    const GebaeudeProt* gp = gm_GebProt(g->Prot);
    int lv = gp ? gp->Level : 0, mx = gp ? gp->MaxLevel : 0;
    if (row[1]) {
      L1 += lv;
      Q1 += mx;
    }
    if (row[3]) {
      L2 += lv;
      Q2 += mx;
    }
  }
  // At least 2 * 8 = 16 places, so that a town with few or no dwellings keeps a usable divisor for
  // P / K.
  if (K < 2 * sim_ProtRows[1][0]) K = 2 * sim_ProtRows[1][0];
  TownStats s{};
  s.town_people = P;
  s.points = static_cast<int32_t>(T);
  s.housing = static_cast<int32_t>(K);
  // With level ratios of 0.5 and 0.8 the first factor is 0.9; 40 persons on 80 places give 0.5,
  // and with J = 1000 the result is 450.
  s.possible = static_cast<float>((ratio(L1, Q1) * ratio(L2, Q2) + 0.5) * ratio(P, K) * J);
  s.tax_factor = sim_GetTaxFactor();
  s.homelessness = P ? static_cast<float>(1.0 - ratio(H, P)) : 0.0f;
  s.unemployment = P ? static_cast<float>(1.0 - ratio(W, P)) : 0.0f;
  double S = 0;
  for (TownCell& c : sim_Grid) {
    // The floor of 1 avoids a division by 0 in cells without crime. A person adds up to 2 to
    // presence, for work and home, so dividing by 2 * P yields the cell's share of the town, and
    // crime weighs more where more people are.
    if (c.spread < 1.0f) c.spread = 1.0f;
    c.presence = static_cast<float>(ratio(c.presence, 2.0 * P));
    S += c.weight / c.spread * c.presence;
  }
  s.crime = static_cast<float>((1 - (0.3 * sim_GetConstitutionFactor() + 0.7 * sim_GetLawWeightedFactor(nullptr))) * S);
  float u = 1 - s.homelessness, w = 1 - s.unemployment, t = s.tax_factor, v = 1 - s.crime;
  // Mean plus twice the product, scaled by a third: four figures of 1 give (1 + 2) / 3 = 1, four
  // of 0.5 give (0.5 + 0.125) / 3, about 0.21. Through the product one bad figure pulls down the
  // whole.
  s.satisfaction = ((v + t + w + u) / 4 + 2 * v * t * w * u) * 0.33333334f;
  *out = s;
}

// Stores the new statistics here and posts the full state. The populations and the growth rate are
// not changed in this function; they change when sim_SetState() takes a record.
void sim_Update() {
  TownStats s;
  sim_ComputeStats(&s);
  sim_Stats = s;
  float possible, actual = sim_ActualPopulation;
  if (sim_ActualPopulation == 0) {
    possible = s.possible;
    actual = s.possible * 0.95f;
  } else {
    // Goes half of the way to the new figure, so a sudden change is smoothed: from 1000 towards
    // 1200 gives 1100.
    possible = sim_PossiblePopulation + (s.possible - sim_PossiblePopulation) * 0.5f;
  }
  sim_Stats.possible = possible;
  SimStateRecord rec;
  memset(&rec, 0, sizeof rec);
  rec.stats = sim_Stats;
  rec.stats.actual = actual;
  // A gap of 100 between possible and actual gives about 0.073 persons per minute; a negative gap
  // makes the town shrink.
  rec.growth = static_cast<float>((possible - actual) * 0.0007336182331406322);
  rec.time = gm_Now;
  if (cm_RequestSimState(&rec) < 0) err_Message("sim_Update(): the town state could not be sent");
}

int sim_SetState(const void* state58) {
  if (!state58) return 0;
  SimStateRecord rec;
  memcpy(&rec, state58, sizeof rec);
  sim_Stats = rec.stats;
  sim_GrowthRate = rec.growth;
  sim_LastUpdate = rec.time;
  sim_ActualPopulation = rec.stats.actual;
  sim_PossiblePopulation = rec.stats.possible;
  int64_t sum[5] = {};
  int n = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || p.Kind >= 10 || !p.Alive) continue;
    ++n;
    for (int t = 0; t < 5; ++t) sum[t] += p.Talente[t];
  }
  for (int t = 0; t < 5; ++t) sim_AverageTalents[t] = n ? static_cast<uint8_t>(sum[t] / n) : 0;
  // Falls on rounds 8, 12, 16 and so on, and comes after the new state is in place, since the
  // report also reads the current laws.
  if (gm_Now.round >= 8 && gm_Now.round % 4 == 0) sim_TownReport();
  return 1;
}

// An empty text instead of null, so that the formatting calls below get a valid string.
static const char* text_of(int id) {
  const char* t = gm_TextSource ? gm_TextSource(id) : nullptr;
  return t ? t : "";
}

// Averages the last four history entries and sends up to two messages to a local human player: a
// report on general satisfaction and the most pressing problem. Returns 1 if at least one message
// was accepted.
int sim_TownReport() {
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  for (int i = SIM_HISTORY - 4; i < SIM_HISTORY; ++i) {
    a0 += sim_History[i].homelessness;
    a1 += sim_History[i].unemployment;
    a2 += sim_History[i].crime;
    a3 += sim_History[i].satisfaction;
  }
  a0 /= 4;
  a1 /= 4;
  a2 /= 4;
  a3 /= 4;
  double t = sim_GetTaxFactor();
  int v0 = a0 <= 0.15 ? 6183 : 6187, v1 = a1 <= 0.15 ? 6184 : 6188, v2 = t >= 0 ? 6185 : 6189,
      v3 = a2 <= 0.15 ? 6186 : 6190;
  double vals[4] = {a0, a1, t, a2};
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (vals[i] > vals[best]) best = i;
  static char problem[1024], report[2048];
  problem[0] = report[0] = 0;
  if (vals[best] > 0.2) {
    static const int kBase[4] = {6155, 6161, 6167, 6173};
    // Three grades of two consecutive texts: if crime leads with 0.35, the texts are 6173 + 2 =
    // 6175 and 6176.
    int n = kBase[best] + (vals[best] < 0.3 ? 0 : vals[best] < 0.5 ? 2 : 4);
    snprintf(problem, sizeof problem, "%s%s", text_of(n), text_of(n + 1));
  }
  // From 0.45 to 0.55 neither branch runs; the report stays empty and is not sent.
  if (a3 > 0.55)
    io_TextToBuffer(report, text_of(6179), text_of(v0), text_of(v1), text_of(v2), text_of(v3), text_of(6180));
  else if (a3 < 0.45)
    io_TextToBuffer(report, text_of(6181), text_of(v0), text_of(v1), text_of(v2), text_of(v3), text_of(6182));
  int sent = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || p.Kind != KIND_LOCAL_HUMAN || !sim_Svc.message) continue;
    if (report[0]) sent += sim_Svc.message(p.PlayerID, report, 1, nullptr) >= 0;
    if (problem[0]) sent += sim_Svc.message(p.PlayerID, problem, 0, nullptr) >= 0;
  }
  return sent ? 1 : 0;
}

float sim_GetStats(TownStats* out) {
  if (!out) return 0;
  *out = sim_Stats;
  // The population goes on growing between two states, so the stored figure is replaced by the
  // current one.
  out->actual = sim_ActualPopulation;
  return sim_Stats.satisfaction;
}

// A number below 0 gives 0 and one above 4 gives 126, so the array is not read outside its five
// entries.
uint8_t sim_GetAverageTalent(int talent) {
  if (talent < 0) return 0;
  return talent < 5 ? sim_AverageTalents[talent] : 126;
}

// Divides the sum of levels by the sum of maximum levels over the building entries 1 to 27, so a
// building with more levels weighs more. Without a usable entry the result is 0.
float sim_GetAverageQuality() {
  int64_t lv = 0, mx = 0;
  for (int i = 1; lpGebaeudeINST && i < 28 && i < GM_GEB_INST; ++i) {
    const GebaeudeInst* g = &lpGebaeudeINST[i];
    const GebaeudeProt* gp = g->Prot ? gm_GebProt(g->Prot) : nullptr;
    if (!gp) continue;
    lv += gp->Level;
    mx += gp->MaxLevel;
  }
  return mx ? static_cast<float>(lv) / static_cast<float>(mx) : 0.0f;
}
