// The field of a battle: its sides, its grid, its flags and its goods.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "cmb.h"
#include "cmb_battle.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "d3sm.h"
#include "gm.h"

// Holds the shared state of one battle and answers the order code's questions about it.
// cmb_ResetBattle empties the tables, cmb_AddFlag and cmb_AddWare then fill them from the front,
// and the lookups scan just the filled part. Positions and grid cells are converted through
// cmb_Map; without a map the cell lookups report failure. Distances start from a fighter's mesh
// when he has one, otherwise from his stored position, so the same tests serve battles with and
// without figures.
CutsceneEntry* cmb_Cutscene;
PlayerRecord* cmb_Attacker;
PlayerRecord* cmb_Defender;
int32_t cmb_MasterId = -1;
PlayerRecord* cmb_Loser;
int cmb_Settled;
int32_t cmb_SettledBooty;
int cmb_AttackerFaction;
int cmb_DefenderFaction;
d3_Supermap* cmb_Map;
CombatFlag cmb_Flags[CMB_FLAGS];
int cmb_FlagCount;
CombatWare cmb_Wares[CMB_WARES];
int cmb_WareCount;

// Empties the tables but leaves the two sides, the cutscene and the map as they are. The -1 values
// are set after each memset because a zeroed holder, carrier or item would read as an id.
void cmb_ResetBattle() {
  cmb_ResetFigures();
  memset(cmb_Flags, 0, sizeof cmb_Flags);
  for (CombatFlag& f : cmb_Flags) f.holder = -1;
  cmb_FlagCount = 0;
  memset(cmb_Wares, 0, sizeof cmb_Wares);
  for (CombatWare& w : cmb_Wares) w.carrier = -1, w.item = -1;
  cmb_WareCount = 0;
  cmb_Loser = nullptr;
  cmb_Settled = 0;
  cmb_SettledBooty = 0;
}

int cmb_AddFlag(const char* name, const float pos[3], int conquer, d3_Object* object) {
  if (cmb_FlagCount >= CMB_FLAGS || !name || !pos) return -1;
  CombatFlag& f = cmb_Flags[cmb_FlagCount];
  memset(&f, 0, sizeof f);
  snprintf(f.name, sizeof f.name, "%s", name);
  memcpy(f.pos, pos, sizeof f.pos);
  f.conquer = conquer ? 1 : 0;
  f.holder = -1;
  f.object = object;
  return cmb_FlagCount++;
}

CombatFlag* cmb_FindFlag(const char* name) {
  if (!name) return nullptr;
  // Names come from slots that travel between machines: never read past 16.
  char key[17];
  memcpy(key, name, 16);
  key[16] = 0;
  for (int i = 0; i < cmb_FlagCount; ++i)
    if (!strcmp(cmb_Flags[i].name, key)) return &cmb_Flags[i];
  return nullptr;
}

int cmb_AddWare(const char* name, int32_t item, const float pos[3], d3_Object* object) {
  if (cmb_WareCount >= CMB_WARES || !name || !pos) return -1;
  CombatWare& w = cmb_Wares[cmb_WareCount];
  memset(&w, 0, sizeof w);
  snprintf(w.name, sizeof w.name, "%s", name);
  w.item = item;
  memcpy(w.pos, pos, sizeof w.pos);
  w.shown = 1;
  w.carrier = -1;
  w.object = object;
  return cmb_WareCount++;
}

CombatWare* cmb_FindWare(const char* name) {
  if (!name) return nullptr;
  char key[17];
  memcpy(key, name, 16);
  key[16] = 0;
  for (int i = 0; i < cmb_WareCount; ++i)
    if (!strcmp(cmb_Wares[i].name, key)) return &cmb_Wares[i];
  return nullptr;
}

int cmb_IsUp(const CombatFigure* f) { return cmb_IsFighting(f) && !f->escaped; }

CutInfo* cmb_InfoOf(const PlayerRecord* master) {
  if (!master) return nullptr;
  return reinterpret_cast<CutInfo*>(cut_FindCutInfo(master->PlayerID, nullptr));
}

const uint8_t* cmb_SideList(const CutsceneEntry* e, const PlayerRecord* master) {
  if (!e) return nullptr;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(e);
  // Every master other than the attacker, a null one included, gets the defenders' list.
  return base + (master && master == cmb_Attacker ? CMB_ATTACKERS : CMB_DEFENDERS);
}

// ----------------------------------------------------------------- grid

int cmb_IsCellFree(int x, int y) {
  const d3_Supermap* m = cmb_Map;
  // Cells outside the map count as not free, which lets cmb_FindFreeCell run its columns past the
  // edges without clamping them.
  if (!m || !m->Cells || x < 0 || y < 0 || x >= m->Size || y >= m->Size) return 0;
  const int t = m->Cells[y * m->Size + x].Type;
  return t != D3SM_BLOCKED && t != D3SM_BORDER;
}

int cmb_FindFreeCell(int x, int y, int* ox, int* oy) {
  const d3_Supermap* m = cmb_Map;
  if (!m || !m->Cells) return 0;
  // Searches growing diamonds around the cell: at radius 2 the row y - 1 has a span of 1 and
  // covers x - 1 to x + 1. The first hit is therefore the nearest in steps along rows and columns,
  // and a free starting cell is its own answer. After radius 63 it gives up and leaves the outputs
  // untouched.
  for (int r = 0; r < 64; ++r) {
    const int top = y - r < 0 ? 0 : y - r, bottom = y + r >= m->Size ? m->Size - 1 : y + r;
    for (int row = top; row <= bottom; ++row) {
      const int span = r - std::abs(row - y);
      for (int col = x - span; col <= x + span; ++col)
        if (cmb_IsCellFree(col, row)) {
          *ox = col;
          *oy = row;
          return 1;
        }
    }
  }
  return 0;
}

int cmb_CellOf(const float pos[3], int* x, int* y) {
  const d3_Supermap* m = cmb_Map;
  if (!m || !pos || m->StepX == 0 || m->StepZ == 0) return 0;
  // Rounds to the nearest cell: 2.6 steps from the origin give column 3. floor is needed below
  // zero, where -0.7 steps become -1 and are refused, while a plain cast would turn them into
  // column 0. On failure x and y keep the caller's values, and run_carry relies on that.
  const int col = static_cast<int>(std::floor((pos[0] - m->Origin[0]) / m->StepX + 0.5f));
  const int row = static_cast<int>(std::floor((pos[2] - m->Origin[2]) / m->StepZ + 0.5f));
  if (col < 0 || row < 0 || col >= m->Size || row >= m->Size) return 0;
  *x = col;
  *y = row;
  return 1;
}

int cmb_CellPos(int x, int y, float out[3]) {
  if (!cmb_Map || !cmb_Map->Heights) return 0;
  return d3sm_GetCellPosition(cmb_Map, x, y, out) ? 1 : 0;
}

// Without a map the size is 1, so run_attack can still divide by it.
float cmb_CellSize() { return cmb_Map ? std::fabs(cmb_Map->StepX) : 1.0f; }

void cmb_FigurePos(const CombatFigure* f, float out[3]) {
  if (f->figure && f->figure->Mesh) memcpy(out, f->figure->Mesh->Position, 3 * sizeof(float));
  else memcpy(out, f->pos, 3 * sizeof(float));
}

float cmb_DistanceToPoint(const CombatFigure* f, const float pos[3]) {
  float p[3];
  cmb_FigurePos(f, p);
  // Height is ignored: 3 across and 4 along make 5 on any slope.
  const float dx = p[0] - pos[0], dz = p[2] - pos[2];
  return std::sqrt(dx * dx + dz * dz);
}

float cmb_DistanceToCell(const CombatFigure* f, int x, int y) {
  float c[3];
  // A cell without a position counts as very far away, so no arrival test succeeds by accident.
  if (!cmb_CellPos(x, y, c)) return 1e9f;
  return cmb_DistanceToPoint(f, c);
}

int cmb_IsEnemy(const CombatFigure* a, const CombatFigure* b) { return a && b && a->side != b->side; }

int cmb_IsOwnUnit(const PlayerRecord* p) {
  if (!p) return 0;
  if (gm_Opt.god_mode) return 2048;
  // The room's characters in a battle are the fighters' copies.
  const CombatFigure* f = cmb_FigureById(p->PlayerID);
  const int32_t me = cut_LocalCharacter();
  return f && f->side && me != -1 && f->side->PlayerID == me ? 2048 : 0;
}

void cmb_MarkSelected(const PlayerRecord* p, int on) {
  if (CombatFigure* f = p ? cmb_FigureById(p->PlayerID) : nullptr) f->selected = on ? 1 : 0;
}
