// How the computer leads a side: a behaviour for every fighter, drawn from
// shares that depend on the kind of combat, the side and its strength, and
// the order that fits each behaviour. The draws are this machine's own;
// only the orders travel.
#include <cmath>
#include <cstring>

#include "cmb_battle.h"
#include "cmb_frame.h"
#include "d3sm.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "gm.h"
#include "sim.h"
#include "tb.h"

// Planning runs through cmb_PlanSide: cmb_GetTacticRow picks one row of cumulative chances,
// cmb_DrawBehaviour draws from it, cmb_GetSuitability decides which fighter takes each draw, and
// cmb_ActOnBehaviour turns the result into an order. The target, flag, ware and cell searches
// below supply what those orders point at and change no battle state. cmb_InitTuning must have
// filled this table first, because an all-zero row makes each draw fall back to the previous
// behaviour. The plan reads the shared fighters, flags, wares and map, and it writes only the
// behaviour of each fighter before ordering.
float cmb_Tuning[CMB_SITUATIONS][CMB_CLASSES][CMB_BEHAVIOURS];

namespace {

// Percent shares of attack, carry goods, take flag, hold, fall back, flee.
const uint8_t kShares[CMB_SITUATIONS][CMB_CLASSES][CMB_BEHAVIOURS] = {
    {{10, 10, 0, 0, 30, 50}, {40, 20, 0, 0, 20, 20}, {80, 20, 0, 0, 0, 0}, {70, 30, 0, 0, 0, 0}, {50, 50, 0, 0, 0, 0}},
    {{10, 10, 0, 0, 30, 50}, {80, 20, 0, 0, 0, 0}, {80, 20, 0, 0, 0, 0}, {60, 40, 0, 0, 0, 0}, {50, 50, 0, 0, 0, 0}},
    {{5, 0, 5, 0, 20, 70}, {50, 0, 10, 0, 20, 20}, {80, 0, 20, 0, 0, 0}, {70, 0, 30, 0, 0, 0}, {50, 0, 50, 0, 0, 0}},
    {{20, 0, 80, 0, 0, 0}, {30, 0, 70, 0, 0, 0}, {40, 0, 60, 0, 0, 0}, {60, 0, 40, 0, 0, 0}, {70, 0, 30, 0, 0, 0}},
    {{20, 0, 0, 0, 10, 70}, {30, 0, 0, 0, 20, 50}, {100, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}},
    {{20, 0, 0, 0, 10, 70}, {30, 0, 0, 0, 20, 50}, {100, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}},
};

// cmb_GetAnyWeapon ignores the shots left while cmb_GetCarriedWeaponItem gives null without them,
// so the two together mean an empty ranged or thrown weapon. An unarmed fighter gets the fist row,
// which is melee, and so answers false.
bool needs_shots_without(const CombatFigure* f) {
  const WeaponRow* any = cmb_GetAnyWeapon(&f->rec);
  return any->kind != CMB_KIND_MELEE && cmb_GetCarriedWeaponItem(&f->rec) == nullptr;
}

// Clamped at 0 so that a modifier below the maximum's reach cannot turn a score or a reciprocal
// negative.
float ratio_of(const CombatFigure* f) {
  const float r = sim_GetVitalityRatio(&f->rec);
  return r > 0 ? r : 0.0f;
}

float distance3(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The rings of cells around (x, y) in the order the free-cell search takes
// them: ring by ring, rows from the top, each row from the left.
template <typename Fn>
void each_ring_cell(int x, int y, int rings, Fn fn) {
  // Without a map n is 0, bottom becomes -1 and no cell is visited.
  const int n = cmb_Map ? cmb_Map->Size : 0;
  for (int r = 0; r < rings; ++r) {
    // Only rows are clamped to the map. Columns may run past either edge, so the callback has to
    // reject such cells before it reads a height.
    const int top = y - r < 0 ? 0 : y - r, bottom = y + r >= n ? n - 1 : y + r;
    for (int row = top; row <= bottom; ++row) {
      // The rings are diamonds: a cell belongs to ring r when its row and column offsets add up to
      // r. For r = 2, the row one above the centre has span 1 and gives x - 1 and x + 1. The last
      // ring taken is rings - 1.
      const int span = r - std::abs(row - y);
      // Only the ring itself: the inner cells were scored with the same
      // result before and a strict comparison would keep the earlier one.
      if (span == 0) {
        fn(x, row);
      } else {
        fn(x - span, row);
        fn(x + span, row);
      }
    }
  }
}

}  // namespace

// Turns the percent shares into running sums that a single random number can be compared with. The
// row 40, 20, 0, 0, 20, 20 becomes 0.4, 0.6, 0, 0, 0.8, 1.0.
int cmb_InitTuning() {
  for (int s = 0; s < CMB_SITUATIONS; ++s)
    for (int c = 0; c < CMB_CLASSES; ++c) {
      float sum = 0;
      for (int b = 0; b < CMB_BEHAVIOURS; ++b) {
        sum += kShares[s][c][b] * 0.01f;
        // A share of 0 leaves the running sum where it was; it must never
        // be the one drawn.
        cmb_Tuning[s][c][b] = kShares[s][c][b] ? sum : 0.0f;
      }
    }
  return 1;
}

// Class 0 is the weakest and 4 the strongest, with each bound belonging to the higher class: 3
// against 4 gives 0.75 and so class 2.
int cmb_StrengthClass(float own, float enemy) {
  // Against nobody the side is as strong as it gets.
  if (!(enemy > 0)) return 4;
  const float ratio = own / enemy;
  if (ratio >= 1.75f) return 4;
  if (ratio >= 1.25f) return 3;
  if (ratio >= 0.75f) return 2;
  if (ratio >= 0.5f) return 1;
  return 0;
}

// Fallen and poisoned fighters add nothing, since cmb_IsFighting refuses both. A master without a
// list in this cutscene counts as 0.
float cmb_SideStrength(const PlayerRecord* master) {
  const uint8_t* list = cmb_SideList(cmb_Cutscene, master);
  if (!list) return 0;
  float sum = 0;
  for (int i = 0; i < 16; ++i) {
    const CombatFigure* f = cmb_FigureById(gm_GetI32(list, 4 * i));
    if (f && cmb_IsFighting(f)) sum += cmb_GetDamageFactor(&f->rec);
  }
  return sum;
}

int cmb_FlagsHeldByAttackers() {
  int n = 0;
  for (int i = 0; i < cmb_FlagCount; ++i) {
    const CombatFigure* h = cmb_Flags[i].conquer ? cmb_FigureById(cmb_Flags[i].holder) : nullptr;
    if (h && h->side == cmb_Attacker) ++n;
  }
  return n;
}

// Situations come in pairs, the attacker's row first and the defender's after it: carts 0 and 1,
// building 2 and 3, anything else 4 and 5. Carts win when both bits are set.
const float* cmb_GetTacticRow(const PlayerRecord* master) {
  if (!cmb_Cutscene || !master) return cmb_Tuning[0][0];
  const bool attacker = master == cmb_Attacker;
  const uint8_t kind = reinterpret_cast<const uint8_t*>(cmb_Cutscene)[CMB_KIND_BITS];
  const int base = kind & CMB_K_CARTS ? 0 : kind & CMB_K_BUILDING ? 2 : 4;
  const int situation = base + (attacker ? 0 : 1);
  const PlayerRecord* enemy = attacker ? cmb_Defender : cmb_Attacker;
  int cls = cmb_StrengthClass(cmb_SideStrength(master), cmb_SideStrength(enemy));
  // Lost flags replace the defender's class, whatever the strengths say. In a building fight one
  // lost flag gives the shares 30 attack and 70 take flag, two or three give 20 and 80.
  if (!attacker) {
    const int held = cmb_FlagsHeldByAttackers();
    if (held == 1) cls = 1;
    else if (held == 2 || held == 3) cls = 0;
  }
  return cmb_Tuning[situation][cls];
}

// Scores are compared only between fighters for the same behaviour, so their scales need not match
// across cases. Keeping the present behaviour mostly scores higher, which stops fighters from
// swapping tasks at every plan.
float cmb_GetSuitability(const CombatFigure* f, int b) {
  if (!f) return 0;
  const bool empty = needs_shots_without(f);
  const float damage = cmb_GetDamageFactor(&f->rec);
  switch (b) {
    case CMB_B_ATTACK: return damage * (empty ? 0.2f : f->behaviour == CMB_B_ATTACK ? 1.0f : 0.5f);
    // The reciprocal of the damage sends the weakest fighters to the goods and leaves the strong
    // ones to fight.
    case CMB_B_CARRY: {
      const float k = empty ? 1.0f : f->behaviour == CMB_B_CARRY ? 1.0f : f->behaviour == CMB_B_ATTACK ? 0.4f : 0.5f;
      return damage > 0 ? k / damage : 1e9f;
    }
    case CMB_B_CONQUER: return f->behaviour == CMB_B_CONQUER ? 1.0f : 0.5f;
    case CMB_B_HOLD: return 1.0f;
    // Falling back and fleeing suit the wounded: a ratio of 0.25 scores 4, full health 1. A
    // fighter after a flag scores only 0.2, so others are taken first.
    default: {
      if (f->behaviour == CMB_B_CONQUER) return 0.2f;
      const float r = ratio_of(f);
      return r > 0 ? 1.0f / r : 1e9f;
    }
  }
}

// Takes the first non-zero sum that reaches r: with 0.4, 0.6, 0, 0, 0.8, 1.0 a draw of 0.45 gives
// the second behaviour. Rounding can leave the last sum just under 1, and a draw above it then
// repeats prev.
int cmb_DrawBehaviour(const float* row, float r, int prev) {
  for (int b = 0; b < CMB_BEHAVIOURS; ++b)
    if (row[b] > 0 && row[b] >= r) return b;
  return prev;
}

int cmb_PlanSide(PlayerRecord* master) {
  if (!master || !cmb_Cutscene) return 0;
  const float* row = cmb_GetTacticRow(master);
  CutInfo* info = cmb_InfoOf(master);
  const uint8_t* list = cmb_SideList(cmb_Cutscene, master);
  CombatFigure* left[16];
  int n = 0;
  for (int i = 0; i < 16; ++i) {
    const int32_t id = gm_GetI32(list, 4 * i);
    left[i] = id == -1 ? nullptr : cmb_FigureById(id);
    if (id != -1) ++n;
  }
  int prev = CMB_B_ATTACK;
  // One draw for each listed id. A fighter who keeps his task uses the draw up but stays in the
  // pool, so a later draw may pick him again and some may end the loop with their old behaviour.
  for (int k = 0; k < n; ++k) {
    bool any = false;
    for (CombatFigure* f : left) any |= f != nullptr;
    if (!any) break;
    const int b = cmb_DrawBehaviour(row, LocalRandomFloat(), prev);
    prev = b;
    int best = -1;
    float top = 0;
    for (int i = 0; i < 16; ++i) {
      if (!left[i]) continue;
      const float s = cmb_GetSuitability(left[i], b);
      if (best < 0 || s > top) best = i, top = s;
    }
    // A fighter with a task keeps it now and then; the draw is this
    // machine's own, for the lockstep generator must not move here.
    if (left[best]->behaviour == CMB_B_ATTACK || LocalRandomFloat() > 0.25f) {
      left[best]->behaviour = static_cast<uint8_t>(b);
      left[best] = nullptr;
    }
  }
  // Everyone listed is ordered, also those whose behaviour did not change; only calls that did not
  // return a negative value are counted.
  int ordered = 0;
  for (int i = 0; i < 16; ++i)
    if (CombatFigure* f = cmb_FigureById(gm_GetI32(list, 4 * i))) ordered += cmb_ActOnBehaviour(info, f) >= 0;
  return ordered;
}

// Returns what the order function returns, or -1 when the fighter is not up or nothing suitable is
// found.
int cmb_ActOnBehaviour(CutInfo* info, CombatFigure* f) {
  if (!f || !cmb_IsUp(f)) return -1;
  switch (f->behaviour) {
    case CMB_B_ATTACK: {
      if (needs_shots_without(f)) return -1;
      const WeaponRow* w = cmb_GetCarriedWeapon(&f->rec);
      // Thrown weapons are aimed at a cell, not at a fighter, so this order carries no target. The
      // search reaches 500 units, cut down to whole cells.
      if (w->kind == CMB_KIND_THROWN) {
        float p[3];
        int x, y, tx, ty;
        cmb_FigurePos(f, p);
        if (!cmb_CellOf(p, &x, &y)) return -1;
        if (!cmb_FindThrowCell(f, x, y, static_cast<int>(500.0f / cmb_CellSize()), &tx, &ty)) return -1;
        return cmb_OrderAttack(info, f, nullptr, tx, ty);
      }
      CombatFigure* t = cmb_ChooseTarget(f);
      return t ? cmb_OrderAttack(info, f, t, 0, 0) : -1;
    }
    case CMB_B_CARRY: {
      const CombatWare* w = cmb_NearestForeignWare(f);
      return w ? cmb_OrderCarryWare(info, f, w) : -1;
    }
    case CMB_B_CONQUER: {
      const CombatFlag* flag = cmb_ChooseConquerFlag(f);
      return flag ? cmb_OrderConquer(info, f, flag) : -1;
    }
    case CMB_B_HOLD: return cmb_OrderHold(info, f);
    case CMB_B_FALL_BACK: return cmb_OrderFallBack(info, f);
    default: {
      const CombatFlag* flag = cmb_NearestEscapeFlag(f);
      return flag ? cmb_OrderEscape(info, f, flag) : -1;
    }
  }
}

// The lowest product of distance and health wins: an enemy 600 away at half health scores 300 and
// is preferred to a healthy one at 400. Poisoned enemies remain targets; null means none is left.
CombatFigure* cmb_ChooseTarget(const CombatFigure* f) {
  CombatFigure* best = nullptr;
  float bound = 1000000.0f;
  for (CombatFigure& e : cmb_Figures) {
    if (e.rec.Slot == GM_NO_SLOT || !cmb_IsEnemy(f, &e) || e.rec.Alive == CMB_STATE_OUT || e.escaped) continue;
    float p[3];
    cmb_FigurePos(&e, p);
    const float score = cmb_DistanceToPoint(f, p) * ratio_of(&e);
    if (score < bound) bound = score, best = &e;
  }
  return best;
}

const CombatFlag* cmb_NearestEscapeFlag(const CombatFigure* f) {
  const CombatFlag* best = nullptr;
  float bound = 1000000.0f, p[3];
  cmb_FigurePos(f, p);
  for (int i = 0; i < cmb_FlagCount; ++i) {
    if (cmb_Flags[i].conquer || strcasecmp(cmb_Flags[i].name, "sp_ESCAPE")) continue;
    const float d = distance3(p, cmb_Flags[i].pos);
    if (d < bound) bound = d, best = &cmb_Flags[i];
  }
  return best;
}

const CombatWare* cmb_NearestForeignWare(const CombatFigure* f) {
  const CombatWare* best = nullptr;
  float bound = 1000000.0f, p[3];
  cmb_FigurePos(f, p);
  const int mine = f->side ? f->side->Slot : -1;
  for (int i = 0; i < cmb_WareCount; ++i) {
    const CombatWare& w = cmb_Wares[i];
    // The prefix is compared case-sensitively, unlike the escape flag's name. A ware whose item
    // cannot be found passes as foreign.
    if (!w.shown || strncmp(w.name, "WARE_", 5)) continue;
    const ObjektInst* item = gm_GetObjektById(w.item);
    if (item && item->OwnerID == mine) continue;
    const float d = distance3(p, w.pos);
    if (d < bound) bound = d, best = &w;
  }
  return best;
}

const CombatFlag* cmb_ChooseConquerFlag(const CombatFigure* f) {
  const CombatFlag* best = nullptr;
  float bound = 1000000.0f, p[3];
  cmb_FigurePos(f, p);
  for (int i = 0; i < cmb_FlagCount; ++i) {
    const CombatFlag& flag = cmb_Flags[i];
    if (!flag.conquer) continue;
    const CombatFigure* h = cmb_FigureById(flag.holder);
    // The weights stretch the distance: a free flag at 900 beats an enemy's at 100, which scores
    // 1000. Flags held by his own side, and most of all by himself, come last.
    const float weight = !h ? 1.0f : h == f ? 25.0f : cmb_IsEnemy(f, h) ? 10.0f : 15.0f;
    const float d = distance3(p, flag.pos) * weight;
    if (d < bound) bound = d, best = &flag;
  }
  // When the flag he already holds still scores best, there is nothing to conquer and no order
  // follows.
  if (best && best->holder == f->rec.PlayerID) return nullptr;
  return best;
}

// Enemies raise the sum and friends lower it, both fading with distance: an enemy at 35 adds 2 and
// a friend at 70 takes 1 away. The fighter himself is left out.
float cmb_CellThreat(const CombatFigure* f, int x, int y, float radius) {
  float c[3];
  if (!cmb_CellPos(x, y, c)) return 0;
  float threat = 0;
  for (const CombatFigure& o : cmb_Figures) {
    if (o.rec.Slot == GM_NO_SLOT || &o == f || !cmb_IsUp(&o)) continue;
    float p[3];
    cmb_FigurePos(&o, p);
    float d = distance3(c, p);
    if (d > radius) continue;
    // A fighter on the cell itself counts as one a unit away.
    if (d < 1.0f) d = 1.0f;
    threat += cmb_IsEnemy(f, &o) ? 70.0f / d : -70.0f / d;
  }
  return threat;
}

namespace {

// The fighters a search scores against, taken once per search: the same
// sums as cmb_CellThreat, without walking the fighter table per cell.
struct Others {
  float pos[CMB_FIGURES][3];
  float sign[CMB_FIGURES];
  int n = 0;
};

void take_others(const CombatFigure* f, Others* o) {
  o->n = 0;
  for (const CombatFigure& c : cmb_Figures) {
    if (c.rec.Slot == GM_NO_SLOT || &c == f || !cmb_IsUp(&c)) continue;
    cmb_FigurePos(&c, o->pos[o->n]);
    o->sign[o->n++] = cmb_IsEnemy(f, &c) ? 70.0f : -70.0f;
  }
}

// Reads the map directly, so the caller must have checked cmb_Map and its heights and must pass a
// cell on the map.
float threat_at(const Others& o, int x, int y, float radius) {
  const d3_Supermap* m = cmb_Map;
  const float c[3] = {m->Origin[0] + static_cast<float>(x) * m->StepX,
                      m->Origin[1] + static_cast<float>(m->Heights[y * m->Size + x]) * m->Unit,
                      m->Origin[2] + static_cast<float>(y) * m->StepZ};
  float threat = 0;
  for (int i = 0; i < o.n; ++i) {
    const float dx = c[0] - o.pos[i][0], dy = c[1] - o.pos[i][1], dz = c[2] - o.pos[i][2];
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > radius) continue;
    if (d < 1.0f) d = 1.0f;
    threat += o.sign[i] / d;
  }
  return threat;
}

}  // namespace

// The strict comparison keeps the earliest of equal cells, which is the one on the nearer ring.
// The outputs stay untouched when no cell is free.
int cmb_FindSafeCell(const CombatFigure* f, int x, int y, int rings, int* ox, int* oy) {
  if (!cmb_Map || !cmb_Map->Heights) return 0;
  // Twice the search reach, so that cells at the rim still feel fighters standing beyond it.
  const float radius = rings * cmb_CellSize() * 2;
  Others others;
  take_others(f, &others);
  float best = 1000000000.0f;
  bool found = false;
  each_ring_cell(x, y, rings, [&](int cx, int cy) {
    if (!cmb_IsCellFree(cx, cy)) return;
    const float t = threat_at(others, cx, cy, radius);
    if (t < best) best = t, *ox = cx, *oy = cy, found = true;
  });
  return found ? 1 : 0;
}

int cmb_FindThrowCell(const CombatFigure* f, int x, int y, int rings, int* ox, int* oy) {
  if (!cmb_Map || !cmb_Map->Heights) return 0;
  const float radius = rings * cmb_CellSize() * 2;
  Others others;
  take_others(f, &others);
  float best = 0;
  int bx = -1, by = -1;
  each_ring_cell(x, y, rings, [&](int cx, int cy) {
    if (!cmb_IsCellFree(cx, cy)) return;
    const float t = threat_at(others, cx, cy, radius);
    if (t > best) best = t, bx = cx, by = cy;
  });
  // The best cell must exceed 5, which a lone enemy gives only from closer than 14 units. An enemy
  // at 10 with a friend at 35 makes 7 - 2 = 5, and no throw follows.
  if (!(best > 5.0f)) return 0;
  *ox = bx;
  *oy = by;
  return 1;
}
