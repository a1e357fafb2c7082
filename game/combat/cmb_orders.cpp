// Orders of the fighters: the builders that post them (command 80), the
// run of every slot on the machine that decides the battle, and the
// combat actions every machine applies when command 85 arrives.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "cm.h"
#include "cm_queue.h"
#include "cmb_battle.h"
#include "cmb_units.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "d3.h"
#include "gm.h"
#include "io.h"
#include "sv_view.h"
#include "tb.h"

namespace {

// Carries an order from its builder to its effect. A cmb_Order function writes the order into the
// fighter's slot and posts a copy; cmb_UpdateUnitAi then visits the slots pass by pass and hands
// each to its run_ function, which requests walks and actions until the order is done and finish
// posts the slot without an order. The slot's request field holds the last request made for it,
// and a slot is left alone while that is pending. The cmb_Exec functions change the battle's own
// state: flags, wares, escapes and the loser.
enum { TEXT_NO_SHOTS = 3612, TEXT_NO_BOMBS = 3613, TEXT_NO_POTS = 3614, TEXT_CONQUERED = 3611, TEXT_LOST = 3610 };

CombatSlot* slots_of(CutInfo* info) { return info ? reinterpret_cast<CombatSlot*>(info->data) : nullptr; }

// The CMB_S_ offsets count from the start of the slot, which is why accesses through data subtract
// 16 from them.
int32_t geti(const CombatSlot* s, int off) { return gm_GetI32(s, off); }
void seti(CombatSlot* s, int off, int32_t v) { gm_SetI32(s, off, v); }
uint8_t* bytes(CombatSlot* s) { return reinterpret_cast<uint8_t*>(s); }

int post(CutInfo* info, const CombatSlot* s) {
  CombatSlot copy = *s;
  // A request slot means something only on the machine that posted it.
  copy.request = -1;
  return cm_RequestSetCutOrder(info->participant, &copy);
}

// A fighter without a figure is always idle, since his walks are finished at once.
bool idle(const CombatFigure* f) { return !f->figure || !f->figure->Queue; }

// The weapons that cmb_OrderAttack lets through without looking for ammunition.
bool is_melee(int prot) {
  return prot == 0 || prot == 340 || prot == 342 || prot == 344 || prot == CMB_WEAPON_POISON || prot == CMB_WEAPON_STEALTH;
}

void status(int text, const char* name) {
  // Static because sv_SetStatusLine is handed the address, which must stay valid after the return.
  // The next message overwrites the text.
  static char line[256];
  if (name) io_TextToBuffer(line, text, name);
  else io_TextToBuffer(line, text);
  sv_SetStatusLine(reinterpret_cast<intptr_t>(line));
}

bool cell_of_fighter(const CombatFigure* f, int* x, int* y) {
  float p[3];
  cmb_FigurePos(f, p);
  return cmb_CellOf(p, x, y) != 0;
}

// The walk of a fighter to a cell. A fighter without a figure (a battle
// nobody watches) simply stands there.
int walk(CombatFigure* f, int x, int y, const CombatFigure* follow) {
  if (!f->figure) {
    float c[3];
    if (cmb_CellPos(x, y, c)) memcpy(f->pos, c, sizeof c);
    // cmb_UpdateUnitAi takes a request of 1 as finished and does not ask for its state.
    return 1;
  }
  char name[24], target[24] = "";
  // Figures are addressed by name: the fighter with PlayerID 7 is "cmb_7". A followed target is
  // named the same way.
  snprintf(name, sizeof name, "cmb_%i", f->rec.PlayerID);
  if (follow) snprintf(target, sizeof target, "cmb_%i", follow->rec.PlayerID);
  return cm_RequestChrWalkEx(name, x, y, follow ? target : nullptr);
}

int act(CombatFigure* f, int action, const CombatSlot* s) {
  // The whole slot travels with the action, since the receiving side needs more than the id, such
  // as the name of a flag or ware.
  CombatSlot copy = *s;
  copy.request = -1;
  return cm_RequestCombatAction(f->rec.PlayerID, action, &copy);
}

void stop(CombatFigure* f, const CombatSlot* s) { act(f, CMB_ACT_STOP, s); }

// The order ends: the slot as it was at the start of the pass, with no
// order, frees the slot on every machine.
void finish(CutInfo* info, CombatSlot start) {
  // start is a copy, so the caller's slot is not changed here, and whatever this pass wrote into
  // it stays out of the post.
  start.order = CMB_ORDER_NONE;
  post(info, &start);
}

void mark_fought(const CombatFigure* f) {
  cm_RequestSetFieldBits(f->rec.PlayerID, offsetof(PlayerRecord, Flags456), 4, CMB_HAS_FOUGHT, 0);
}

void roll_blow(CombatSlot* s, const CombatFigure* f, const CombatFigure* t, const WeaponRow* w, int attack_order) {
  // The outcome is rolled before the blow is sent and stored in the slot, so it travels with the
  // action. A miss carries 0 points; an attack on a cell has no target record to draw on.
  const int hit = cmb_RollHit(&f->rec, w, attack_order);
  seti(s, CMB_S_HIT, hit);
  seti(s, CMB_S_POINTS, hit ? cmb_RollPoints(w, t ? &t->rec : nullptr) : 0);
  seti(s, CMB_S_TARGET_MOD, t ? t->rec.VitMod : 0);
}

// The other participant's record, where a struck fighter's answer goes.
CutInfo* other_info(const CutInfo* mine) {
  for (CutInfo& c : cut_Infos)
    if (&c != mine && c.participant != -1 && c.participant != 0) return &c;
  return nullptr;
}

void strike_back(CutInfo* info, CombatFigure* f, CombatFigure* t) {
  CutInfo* other = other_info(info);
  if (!other || !t) return;
  CombatSlot* ts = cmb_GetUnitSlot(other, t);
  if (!ts) return;
  // The struck fighter answers only when his slot has no request under way and no order, so a blow
  // never replaces what he was told to do.
  const bool done = ts->request == -1 || ts->request == 1 || cm_GetRequestState(ts->request) != CM_PENDING;
  // An unarmed fighter never strikes back; a melee weapon is always ready.
  if (!done || ts->order != CMB_ORDER_NONE || !cmb_GetCarriedWeaponItem(&t->rec)) return;
  // The zeros are placeholders, as cmb_OrderAttack takes the cell from the target. Keeping the
  // request makes cmb_UpdateUnitAi wait until the order has been dealt with.
  ts->request = cmb_OrderAttack(other, t, f, 0, 0);
}

bool safe_cell_near(const CombatFigure* f, int x, int y, int rings, int* ox, int* oy) {
  return cmb_FindSafeCell(f, x, y, rings, ox, oy) != 0;
}

void withdraw(CombatFigure* f, int rings) {
  // When no safe cell lies within the given rings, the fighter stays where he is.
  int x, y, sx, sy;
  if (cell_of_fighter(f, &x, &y) && safe_cell_near(f, x, y, rings, &sx, &sy)) walk(f, sx, sy, nullptr);
}

// One pass of an attack order; false when the record's run stops here.
void run_attack(CutInfo* info, CombatSlot* s, CombatFigure* f, const CombatSlot& start) {
  // Target 0 means an attack on a cell, as bombs and pots are ordered. Any other id must still
  // belong to a fighter on the field, otherwise the order ends below.
  const int32_t tid = geti(s, CMB_S_TARGET);
  CombatFigure* t = tid ? cmb_FigureById(tid) : nullptr;
  if ((tid && (!t || t->rec.Alive == CMB_STATE_OUT || t->escaped)) || f->rec.Alive == CMB_STATE_OUT) {
    CombatSlot halt = start;
    halt.order = CMB_ORDER_NONE;
    stop(f, &halt);
    finish(info, start);
    return;
  }
  const WeaponRow* w = cmb_GetCarriedWeapon(&f->rec);
  const WeaponRow* any = cmb_GetAnyWeapon(&f->rec);
  // Someone who owns a weapon that is not melee but is left with the fallback ends his attack here
  // instead of closing in to use it.
  if (any->kind != CMB_KIND_MELEE && w == cmb_FallbackWeapon()) {
    finish(info, start);
    return;
  }
  float goal[3];
  if (t) cmb_FigurePos(t, goal);
  else cmb_CellPos(geti(s, CMB_S_AX), geti(s, CMB_S_AY), goal);
  const float d = cmb_DistanceToPoint(f, goal);
  const uint8_t before = s->data[CMB_S_IN_RANGE - 16];
  uint8_t in = 0;
  // A bomb is carried to a free cell first, and counts as in range only once that walk has ended
  // within 120 of the cell. A pot also has a least distance, a tenth of its range, until the
  // fighter has started walking: with a range of 500 he may throw from 50 to 500.
  if (w->prototype == CMB_WEAPON_BOMB) {
    if (!before && !s->started) {
      int x, y;
      if (cmb_FindFreeCell(geti(s, CMB_S_AX), geti(s, CMB_S_AY), &x, &y)) {
        // The cell found replaces the ordered one, so the arrival test measures to where he really
        // goes.
        seti(s, CMB_S_AX, x);
        seti(s, CMB_S_AY, y);
        s->request = walk(f, x, y, nullptr);
        s->started = 1;
      }
    }
    if (s->started && idle(f)) in = cmb_DistanceToCell(f, geti(s, CMB_S_AX), geti(s, CMB_S_AY)) <= 120.0f;
  } else if (w->prototype == CMB_WEAPON_POT) {
    in = d <= w->range && (s->started || d >= 0.1f * w->range);
  } else {
    in = d <= w->range;
  }
  // While he is busy and his range state has not changed there is nothing to decide. An idle
  // fighter goes on even without a change, which is how blows repeat.
  if (in == before && !idle(f)) return;
  s->data[CMB_S_IN_RANGE - 16] = in;
  // Any blow sent below uses this pass's roll. Coming into range while still busy rolls too, but
  // that result is replaced before a blow goes out.
  if (in) roll_blow(s, f, t, w, 1);
  if (in && t && w->kind == CMB_KIND_MELEE) strike_back(info, f, t);
  const bool stay = s->data[CMB_S_STAY - 16] != 0;
  if (!in && !stay && idle(f)) {
    // The cell in the slot is the fallback: if the target stands off the grid, these values
    // survive the failed lookup.
    int tx = geti(s, CMB_S_AX), ty = geti(s, CMB_S_AY);
    if (t) cell_of_fighter(t, &tx, &ty);
    if (w->kind == CMB_KIND_MELEE) {
      seti(s, CMB_S_AX, tx);
      seti(s, CMB_S_AY, ty);
      // Passing the target makes this a walk that follows him, while the ranged branch below heads
      // for a fixed safe cell.
      s->request = walk(f, tx, ty, t);
      s->started = 1;
    } else if (w->prototype != CMB_WEAPON_BOMB) {
      int sx, sy;
      // Converts the range to rings of cells and keeps a tenth in reserve: range 1000 with cells
      // of 80 gives 12.5, then 11.25, so 11 rings.
      const int rings = static_cast<int>(w->range / cmb_CellSize() * 0.9f);
      if (safe_cell_near(f, tx, ty, rings, &sx, &sy)) {
        s->request = walk(f, sx, sy, nullptr);
        s->started = 1;
      }
    }
    return;
  }
  // A fighter told to stay also ends up here when out of range, and waits without walking.
  if (!in || !idle(f)) return;
  const bool hit = geti(s, CMB_S_HIT) != 0;
  mark_fought(f);
  act(f, CMB_ACT_BLOW, s);
  // Only a hit with these weapons ends the order. After a miss, or with another weapon, the order
  // stands and a later pass rolls and strikes again.
  if ((w->kind == CMB_KIND_THROWN && hit) ||
      ((w->prototype == CMB_WEAPON_POISON || w->prototype == CMB_WEAPON_STEALTH) && hit)) {
    // Strike and withdraw: a bomb's layer keeps nearer to the fuse he
    // watches than the others run.
    withdraw(f, w->prototype == CMB_WEAPON_BOMB ? 8 : 12);
    finish(info, start);
  }
}

void run_go(CutInfo* info, CombatSlot* s, CombatFigure* f, const CombatSlot& start) {
  const int x = geti(s, CMB_S_CELL_X), y = geti(s, CMB_S_CELL_Y);
  if (!s->started) {
    int fx, fy;
    // Without a free cell the order stays unstarted and is tried again on the next pass.
    if (!cmb_FindFreeCell(x, y, &fx, &fy)) return;
    s->started = 1;
    // The stop has to go out before the walk, because stopping clears the figure's actions and
    // would cancel a walk requested earlier.
    stop(f, s);
    s->request = walk(f, fx, fy, nullptr);
    return;
  }
  if (cmb_DistanceToCell(f, x, y) <= 30.0f) {
    CombatSlot halt = start;
    halt.order = CMB_ORDER_NONE;
    stop(f, &halt);
    finish(info, start);
  }
}

void run_escape(CutInfo* info, CombatSlot* s, CombatFigure* f, const CombatSlot& start) {
  const int x = geti(s, CMB_S_CELL_X), y = geti(s, CMB_S_CELL_Y);
  if (!s->started) {
    int fx, fy;
    if (!cmb_FindFreeCell(x, y, &fx, &fy)) return;
    s->started = 1;
    stop(f, s);
    s->request = walk(f, fx, fy, nullptr);
  }
  // Tested in the starting pass too, so a fighter already near the flag, or one without a figure
  // who was just placed there, can leave at once.
  if (cmb_DistanceToCell(f, x, y) <= 50.0f) {
    act(f, CMB_ACT_ESCAPE, s);
    finish(info, start);
  }
}

void run_conquer(CutInfo* info, CombatSlot* s, CombatFigure* f, const CombatSlot& start) {
  CombatFlag* flag = cmb_FindFlag(reinterpret_cast<const char*>(bytes(s) + CMB_S_NAME));
  // The flag is gone: nothing is left to take.
  if (!flag) {
    finish(info, start);
    return;
  }
  CombatFigure* h = cmb_FigureById(flag->holder);
  // An enemy holder blocks the flag only while he is up and within 49.5 of it. The order stays in
  // the slot during that fight and resumes when he falls or moves away.
  if (h && cmb_IsEnemy(f, h) && cmb_IsUp(h) && cmb_DistanceToPoint(h, flag->pos) <= 49.5f) {
    cmb_AttackCarrier(info, f, h);
    return;
  }
  if (h && !cmb_IsEnemy(f, h)) {
    if (!cmb_IsUp(h)) finish(info, start);
    return;
  }
  const float d = cmb_DistanceToPoint(f, flag->pos);
  if (d <= 49.5f) {
    act(f, CMB_ACT_CONQUER, s);
    finish(info, start);
  } else if (!s->started) {
    int x, y, fx, fy;
    if (!cmb_CellOf(flag->pos, &x, &y) || !cmb_FindFreeCell(x, y, &fx, &fy)) return;
    seti(s, CMB_S_FX, fx);
    seti(s, CMB_S_FY, fy);
    s->started = 1;
    stop(f, s);
    s->request = walk(f, fx, fy, nullptr);
  } else if (idle(f)) {
    s->started = 0;  // the walk ended short of the flag: try again
  }
}

void run_carry(CutInfo* info, CombatSlot* s, CombatFigure* f, const CombatSlot& start) {
  CombatWare* ware = cmb_FindWare(reinterpret_cast<const char*>(bytes(s) + CMB_S_NAME));
  if (!ware) {
    CombatSlot halt = start;
    halt.order = CMB_ORDER_NONE;
    stop(f, &halt);
    finish(info, start);
    return;
  }
  const int x = bytes(s)[CMB_S_WX], y = bytes(s)[CMB_S_WY];
  // The order has three phases: 0 walks to the ware and picks it up, 1 chooses where to bring it,
  // and the default phase drops it there. WX and WY hold the ware's cell at first and the
  // destination from phase 2 on.
  switch (bytes(s)[CMB_S_PHASE]) {
    case 0:
      if (!s->started && idle(f)) {
        int fx, fy;
        if (!cmb_FindFreeCell(x, y, &fx, &fy)) return;
        s->started = 1;
        stop(f, s);
        s->request = walk(f, fx, fy, nullptr);
      } else if (s->started && cmb_DistanceToCell(f, x, y) <= 50.0f) {
        act(f, CMB_ACT_PICK_UP, s);
        bytes(s)[CMB_S_PHASE] = 1;
        CombatSlot copy = *s;
        // The new phase is shared with the other machines, and keeping this request holds back
        // phase 1 until it is settled.
        s->request = cm_RequestCombatUnitUpdate(info->participant, &copy);
      }
      break;
    case 1: {
      if (!idle(f)) return;
      int sx = x, sy = y, fx, fy;
      for (int i = 0; i < cmb_FlagCount; ++i) {
        const char* want = f->side == cmb_Attacker ? "dummy_sp_OFF_WARENSAVE" : "dummy_sp_DEF_WARENSAVE";
        // Only 15 characters are compared, so any name beginning "dummy_sp_OFF_WA" matches for the
        // attacker. The last match wins; with none, the ware's own cell remains the destination.
        if (!strncmp(cmb_Flags[i].name, want, 15)) cmb_CellOf(cmb_Flags[i].pos, &sx, &sy);
      }
      if (!cmb_FindFreeCell(sx, sy, &fx, &fy)) return;
      bytes(s)[CMB_S_WX] = static_cast<uint8_t>(fx);
      bytes(s)[CMB_S_WY] = static_cast<uint8_t>(fy);
      bytes(s)[CMB_S_PHASE] = 2;
      CombatSlot copy = *s;
      cm_RequestCombatUnitUpdate(info->participant, &copy);
      // The walk's request replaces the earlier one, so the drop is not considered while it is
      // pending.
      s->request = walk(f, fx, fy, nullptr);
      break;
    }
    default:
      if (cmb_DistanceToCell(f, x, y) <= 50.0f) {
        act(f, CMB_ACT_DROP, s);
        finish(info, start);
      }
      break;
  }
}

}  // namespace

CombatSlot* cmb_GetUnitSlot(CutInfo* info, const CombatFigure* f) {
  if (!info || !f) return nullptr;
  return reinterpret_cast<CombatSlot*>(cmb_CombatSlot(reinterpret_cast<uint8_t*>(info), f->rec.PlayerID));
}

CombatSlot* cmb_FindUnit(const CombatFigure* f) {
  if (!f) return nullptr;
  // Searches the slots of all records, for callers that do not know which participant leads the
  // fighter.
  for (CutInfo& c : cut_Infos) {
    CombatSlot* s = slots_of(&c);
    for (int i = 0; i < CUT_UNIT_SLOTS; ++i)
      if (s[i].id == f->rec.PlayerID) return &s[i];
  }
  return nullptr;
}

// Like most builders, gives back the request of the post, or -1 when the fighter has no slot.
// started is cleared so that the first pass of run_go requests the walk.
int cmb_OrderGo(CutInfo* info, CombatFigure* f, int x, int y) {
  CombatSlot* s = cmb_GetUnitSlot(info, f);
  if (!s) return -1;
  s->order = CMB_ORDER_GO;
  s->started = 0;
  seti(s, CMB_S_CELL_X, x);
  seti(s, CMB_S_CELL_Y, y);
  return post(info, s);
}

int cmb_OrderAttack(CutInfo* info, CombatFigure* f, CombatFigure* target, int x, int y) {
  CombatSlot* s = cmb_GetUnitSlot(info, f);
  if (!s) return -1;
  if (target) cell_of_fighter(target, &x, &y);
  s->started = 0;
  s->data[CMB_S_STAY - 16] = 0;
  const WeaponRow* w = cmb_GetAnyWeapon(&f->rec);
  const bool loaded = cmb_GetCarriedWeaponItem(&f->rec) != nullptr;
  const int32_t tid = target ? target->rec.PlayerID : 0;
  if (is_melee(w->prototype)) {
    seti(s, CMB_S_TARGET, tid);
  } else if (w->prototype == 350 || w->prototype == 352) {
    if (!loaded) return status(TEXT_NO_SHOTS, nullptr), -1;
    seti(s, CMB_S_TARGET, tid);
  } else if (w->prototype == CMB_WEAPON_BOMB || w->prototype == CMB_WEAPON_POT) {
    if (!loaded) return status(w->prototype == CMB_WEAPON_BOMB ? TEXT_NO_BOMBS : TEXT_NO_POTS, nullptr), -1;
    // Bombs and pots are aimed at the ground: the target's cell was taken above, and he may walk
    // away from it.
    seti(s, CMB_S_TARGET, 0);
  } else {
    return post(info, s);
  }
  seti(s, CMB_S_AX, x);
  seti(s, CMB_S_AY, y);
  s->data[CMB_S_IN_RANGE - 16] = 0;
  s->order = CMB_ORDER_ATTACK;
  // Behaviours from CMB_B_CARRY to CMB_B_HOLD, both included, fight from where they stand:
  // run_attack sends them no walk.
  if (f->behaviour >= CMB_B_CARRY && f->behaviour <= CMB_B_HOLD) s->data[CMB_S_STAY - 16] = 1;
  return post(info, s);
}

int cmb_OrderEscape(CutInfo* info, CombatFigure* f, const CombatFlag* flag) {
  int x, y;
  if (!flag || !cmb_CellOf(flag->pos, &x, &y)) return -1;
  CombatSlot* s = cmb_GetUnitSlot(info, f);
  if (!s) return -1;
  s->order = CMB_ORDER_ESCAPE;
  s->started = 0;
  seti(s, CMB_S_CELL_X, x);
  seti(s, CMB_S_CELL_Y, y);
  return post(info, s);
}

int cmb_OrderConquer(CutInfo* info, CombatFigure* f, const CombatFlag* flag) {
  int x = 0, y = 0;
  if (!flag) return 0;
  // A flag off the grid leaves cell 0, 0, which does no harm to the order: run_conquer finds the
  // flag by name and works from its position.
  cmb_CellOf(flag->pos, &x, &y);
  CombatSlot* s = cmb_GetUnitSlot(info, f);
  if (!s) return 0;
  s->order = CMB_ORDER_CONQUER;
  s->started = 0;
  memset(bytes(s) + CMB_S_NAME, 0, 16);
  // At most 15 characters go into the 16 cleared bytes, so the name always ends in a zero.
  memcpy(bytes(s) + CMB_S_NAME, flag->name, strnlen(flag->name, 15));
  seti(s, CMB_S_FX, x);
  seti(s, CMB_S_FY, y);
  // Like every order it travels, so the deciding machine runs it too.
  return post(info, s) >= 0 ? 1 : 0;
}

int cmb_OrderCarryWare(CutInfo* info, CombatFigure* f, const CombatWare* ware) {
  int x, y;
  // A fighter carries one ware at a time, so one who has his hands full is refused.
  if (!ware || !f || f->carried != -1 || !cmb_CellOf(ware->pos, &x, &y)) return -1;
  CombatSlot* s = cmb_GetUnitSlot(info, f);
  if (!s) return -1;
  s->order = CMB_ORDER_CARRY;
  s->started = 0;
  // Clearing the data also sets the phase to 0, where run_carry begins.
  memset(s->data, 0, sizeof s->data);
  memcpy(bytes(s) + CMB_S_NAME, ware->name, strnlen(ware->name, 15));
  bytes(s)[CMB_S_WX] = static_cast<uint8_t>(x);
  bytes(s)[CMB_S_WY] = static_cast<uint8_t>(y);
  return post(info, s);
}

int cmb_OrderFallBack(CutInfo* info, CombatFigure* f) {
  int x, y, sx, sy;
  // The safe cell, at most 8 rings away, is chosen now; run_go later treats it like any other
  // destination.
  if (!f || !cell_of_fighter(f, &x, &y) || !cmb_FindSafeCell(f, x, y, 8, &sx, &sy)) return -1;
  CombatSlot* s = cmb_GetUnitSlot(info, f);
  if (!s) return -1;
  s->order = CMB_ORDER_FALL_BACK;
  s->started = 0;
  seti(s, CMB_S_CELL_X, sx);
  seti(s, CMB_S_CELL_Y, sy);
  return post(info, s);
}

int cmb_OrderHold(CutInfo* info, CombatFigure* f) {
  CombatSlot* s = cmb_GetUnitSlot(info, f);
  if (!s) return -1;
  // The order is never finished by its run: it stops the fighter once and then occupies the slot,
  // which also keeps strike_back from answering for him.
  s->order = CMB_ORDER_HOLD;
  s->started = 0;
  return post(info, s);
}

int cmb_AttackCarrier(CutInfo* info, CombatFigure* f, CombatFigure* carrier) {
  CombatSlot* s = cmb_GetUnitSlot(info, f);
  if (!s || !carrier) return -1;
  // Works on a copy, so that the conquer order in the real slot survives the blow.
  CombatSlot a = *s;
  a.order = CMB_ORDER_ATTACK;
  seti(&a, CMB_S_TARGET, carrier->rec.PlayerID);
  a.data[CMB_S_STAY - 16] = f->behaviour >= CMB_B_CARRY && f->behaviour <= CMB_B_HOLD;
  const WeaponRow* w = cmb_GetCarriedWeapon(&f->rec);
  if (cmb_GetAnyWeapon(&f->rec)->kind != CMB_KIND_MELEE && w == cmb_FallbackWeapon()) return -1;
  float p[3];
  cmb_FigurePos(carrier, p);
  const bool ranged = w->prototype == 350 || w->prototype == 352 || w->prototype == CMB_WEAPON_BOMB;
  // Prototypes 350 and 352 and the bomb strike from any distance here. Others first walk up to the
  // carrier, unless they are busy or told to stay.
  if (!ranged && cmb_DistanceToPoint(f, p) > w->range) {
    int x, y, fx, fy;
    if (!idle(f) || a.data[CMB_S_STAY - 16] || !cell_of_fighter(carrier, &x, &y) || !cmb_FindFreeCell(x, y, &fx, &fy))
      return -1;
    return walk(f, fx, fy, nullptr);
  }
  if (!idle(f)) return -1;
  roll_blow(&a, f, carrier, w, 0);
  a.data[CMB_S_IN_RANGE - 16] = 1;
  // Only the deciding machine may give the answering order, or it would be posted more than once.
  if (cmb_IsDecider() && w->kind == CMB_KIND_MELEE) strike_back(info, f, carrier);
  mark_fought(f);
  return act(f, CMB_ACT_BLOW, &a);
}

int cmb_PostDefeat(const PlayerRecord* loser) {
  if (!loser || !cmb_Cutscene) return -1;
  // The loser's slot is taken from the attacker's record whichever side has lost.
  CutInfo* first = cmb_InfoOf(cmb_Attacker);
  if (!first) return -1;
  CombatSlot* s = reinterpret_cast<CombatSlot*>(cmb_CombatSlot(reinterpret_cast<uint8_t*>(first), loser->PlayerID));
  if (!s) return -1;
  s->order = CMB_ORDER_DEFEAT;
  return post(first, s);
}

int cmb_UpdateUnitAi(CutInfo* info) {
  CombatSlot* slots = slots_of(info);
  if (!slots) return 0;
  int run = 0;
  // Once a loser is known no further slot is run, even in the middle of a pass.
  for (int i = 0; i < CUT_UNIT_SLOTS && !cmb_Loser; ++i) {
    CombatSlot* s = &slots[i];
    if (s->order == CMB_ORDER_NONE || s->id == -1) continue;
    if (s->request != -1 && s->request != 1 && cm_GetRequestState(s->request) == CM_PENDING) continue;
    s->request = -1;
    // Kept from before the pass so that finish can post the slot without the pass's changes.
    const CombatSlot start = *s;
    // Handled before the fighter lookup because the loser is a player record and need not be a
    // figure of the battle.
    if (s->order == CMB_ORDER_DEFEAT) {
      PlayerRecord* p = gm_GetPlayerById(s->id);
      if (!p) continue;
      CombatSlot copy = *s;
      s->request = cm_RequestCombatAction(s->id, CMB_ACT_DEFEAT, &copy);
      ++run;
      continue;
    }
    CombatFigure* f = cmb_FigureById(s->id);
    if (!f || f->rec.Alive == CMB_STATE_OUT) {
      s->id = -1;
      s->order = CMB_ORDER_NONE;
      break;
    }
    ++run;
    switch (s->order) {
      case CMB_ORDER_GO:
      case CMB_ORDER_FALL_BACK: run_go(info, s, f, start); break;
      case CMB_ORDER_ATTACK: run_attack(info, s, f, start); break;
      case CMB_ORDER_ESCAPE: run_escape(info, s, f, start); break;
      case CMB_ORDER_CONQUER: run_conquer(info, s, f, start); break;
      case CMB_ORDER_CARRY: run_carry(info, s, f, start); break;
      case CMB_ORDER_HOLD:
        if (!s->started) {
          s->started = 1;
          stop(f, s);
        }
        break;
      default: break;
    }
  }
  return run;
}

// ------------------------------------------------ actions on every machine

namespace {
CombatFigure* fighter_of(const void* rec44) {
  return rec44 ? cmb_FigureById(gm_GetI32(rec44, 0)) : nullptr;
}
}  // namespace

int cmb_ExecCheer(const void* rec44) {
  CombatFigure* f = fighter_of(rec44);
  if (!f) return 0;
  // The fighter has left the field by the flag and counts no more.
  f->escaped = 1;
  if (f->figure && !cut_NoDisplay) ch_PlayAnimation(f->figure, "gestik/jubeln", 1);
  if (f->figure) ch_SetVisible(f->figure, 0);
  return 1;
}

int cmb_ExecConquer(const void* rec44) {
  if (!rec44) return 0;
  const uint8_t* r = static_cast<const uint8_t*>(rec44);
  CombatFlag* flag = cmb_FindFlag(reinterpret_cast<const char*>(r + CMB_S_NAME));
  if (!flag) return 0;
  const int32_t id = gm_GetI32(r, 0);
  // An id of -1 or an unknown fighter leaves the flag without a holder and without a banner.
  CombatFigure* f = id == -1 ? nullptr : cmb_FigureById(id);
  if (f) status(TEXT_CONQUERED, f->rec.FirstName);
  const int32_t holder = f ? f->rec.PlayerID : -1;
  if (holder != flag->holder) {
    if (flag->banner) d3_RemoveObject(flag->banner);
    flag->banner = nullptr;
    if (f && !cut_NoDisplay) flag->banner = d3_CreateStockObject(nullptr, flag->pos, nullptr, "ub_FLUCHTFLAGGE");
    flag->holder = holder;
  }
  return 1;
}

int cmb_ExecPickUpWare(const void* rec44) {
  CombatFigure* f = fighter_of(rec44);
  CombatWare* w = rec44 ? cmb_FindWare(static_cast<const char*>(rec44) + CMB_S_NAME) : nullptr;
  // A ware that already has a carrier is refused, so of two fighters reaching it the first keeps
  // it.
  if (!f || !w || w->carrier != -1) return 0;
  if (f->figure) ch_StopActions(f->figure);
  if (ObjektInst* item = gm_GetObjektById(w->item))
    if (f->side) item->OwnerID = f->side->Slot;
  w->carrier = f->rec.PlayerID;
  w->shown = 0;
  if (w->object) d3_ShowObject(w->object, 0);
  // Stores the index in cmb_Wares, so the third ware gives 2. Carrier and carried point at each
  // other and must change together, as cmb_ExecDropWare does.
  f->carried = static_cast<int32_t>(w - cmb_Wares);
  return 1;
}

int cmb_ExecDropWare(const void* rec44) {
  CombatFigure* f = fighter_of(rec44);
  if (!f) return 0;
  if (f->figure) ch_StopActions(f->figure);
  // Having nothing to drop counts as success.
  if (f->carried < 0 || f->carried >= cmb_WareCount) return 1;
  CombatWare& w = cmb_Wares[f->carried];
  // The ware lies where the fighter stands now, and later orders to carry it start from this
  // position.
  cmb_FigurePos(f, w.pos);
  w.shown = 1;
  w.carrier = -1;
  if (w.object) {
    d3_SetObjectPosition(w.object, w.pos);
    d3_ShowObject(w.object, 1);
  }
  f->carried = -1;
  return 1;
}

int cmb_ExecStopUnit(const void* rec44) {
  CombatFigure* f = fighter_of(rec44);
  if (!f) return 0;
  if (f->figure) ch_StopActions(f->figure);
  return 1;
}

int cmb_ExecFlagMessage(const void* rec44) {
  if (!rec44) return 0;
  PlayerRecord* p = gm_GetPlayerById(gm_GetI32(rec44, 0));
  if (!p) return 0;
  // Setting the loser is what ends the runs in cmb_UpdateUnitAi.
  cmb_Loser = p;
  status(TEXT_LOST, p->FirstName);
  return 1;
}
