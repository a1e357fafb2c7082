// Fighters, weapons and damage. A fighter is a copy of the person taken
// when the battle starts; blows, wounds and blasts change the copy, and
// every change that must agree between machines reaches them as a command
// from the machine that decides the battle.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "cm.h"
#include "cmb.h"
#include "cmb_battle.h"
#include "cmb_units.h"
#include "cmb_weapons.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_rnd.h"
#include "d2.h"
#include "d3_render.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "d3.h"
#include "d3t_effects.h"
#include "d3fl.h"
#include "io.h"
#include "he_msgbox.h"
#include "main_later.h"
#include "sb.h"
#include "sv_view.h"
#include "sim.h"
#include "tb.h"

// The table of weapons; the last row is the bare fist, the fallback.
const WeaponRow cmb_Weapons[CMB_WEAPON_ROWS] = {
    {340, 120, 5, 20, 4, 80.0f, "kampf/stich", 3526, CMB_KIND_MELEE},
    {342, 95, 10, 15, 4, 80.0f, "kampf/streich", 3527, CMB_KIND_MELEE},
    {344, 80, 20, 40, 4, 80.0f, "kampf/hieb", 3528, CMB_KIND_MELEE},
    {370, 110, 5, 10, 5, 80.0f, "kampf/stich", 3529, CMB_KIND_MELEE},
    {366, 100, 5, 10, 5, 80.0f, "kampf/stich", 3530, CMB_KIND_MELEE},
    {372, 100, 0, 30, 6, 200.0f, "kampf/werfen", 3531, CMB_KIND_THROWN},
    {374, 90, 0, 30, 6, 200.0f, "kampf/werfen", 3532, CMB_KIND_THROWN},
    {350, 60, 5, 20, 3, 400.0f, "kampf/schiessen_pistole", 3533, CMB_KIND_SHOTS},
    {352, 70, 10, 30, 3, 600.0f, "kampf/schiessen_armbrust", 3534, CMB_KIND_SHOTS},
    {0, 150, 2, 8, 5, 80.0f, "kampf/schlagen1", 3526, CMB_KIND_MELEE},
};
const float cmb_DamageFactors[CMB_WEAPON_ROWS] = {0.5f, 0.8f, 1.0f, 0.8f, 0.8f, 0.9f, 0.9f, 0.7f, 0.7f, 0.3f};

CombatFigure cmb_Figures[CMB_FIGURES];
int cmb_InCurrentScene = 0;
int32_t cmb_EscortPool[CMB_ESCORT_POOL] = {-1, -1, -1, -1, -1, -1, -1, -1};
float cmb_HitFactor = 1.0f;

namespace {

enum { FALLBACK = CMB_WEAPON_ROWS - 1, KIND_ESCORT = 11, KIND_LOCAL = 6, KIND_REMOTE = 7, DAMAGE_NUMBERS = 32 };
enum { TALENT_OFFSET = 128 + CMB_TALENT_FIGHT };

struct Bomb {
  int32_t attacker;  // -1 free
  uint32_t laid;
  float pos[3];
  d3_Object* object;  // the bomb on the ground, null when not shown
};
Bomb s_bombs[CMB_BOMBS];
// A pot in flight: where it lands and the tick it does.
struct Pot {
  int32_t thrower;  // -1 free
  uint32_t lands;
  float target[3];
  float from[3];      // where it left the thrower's hand
  d3_Object* object;  // the pot in the air, null when not shown
};
Pot s_pots[CMB_POTS];
uint32_t s_last_wound_tick;
bool s_wound_clock_set;

struct DamageNumber {
  int32_t fighter;  // -1 free
  int32_t value;
  int kind;
  float rise;
};
DamageNumber s_numbers[DAMAGE_NUMBERS];
bool s_numbers_ready;

void ready_numbers() {
  if (s_numbers_ready) return;
  for (DamageNumber& d : s_numbers) d = {-1, 0, 0, 0.0f};
  s_numbers_ready = true;
}

int row_index(const WeaponRow* w) { return w ? static_cast<int>(w - cmb_Weapons) : FALLBACK; }

bool has_figure(const CombatFigure* f) { return f && f->figure && f->figure->Mesh; }

// Where a fighter stands: its figure's place, else the place it was given.
bool figure_pose(const CombatFigure* f, float pos[3], float rot[3]) {
  if (!f) return false;
  if (!has_figure(f)) {
    memcpy(pos, f->pos, sizeof f->pos);
    if (rot) memset(rot, 0, 3 * sizeof(float));
    return true;
  }
  memcpy(pos, f->figure->Mesh->Position, 3 * sizeof(float));
  if (rot) memcpy(rot, f->figure->Mesh->Rotation, 3 * sizeof(float));
  return true;
}

float max_vitality(const PlayerRecord* p) { return p ? p->VitMax : 0.0f; }

// The state byte and the modifier travel in command 82: the damage is the
// drop of the modifier.
void post_damage(const CombatFigure* f, int32_t damage, int state) {
  cm_RequestCombatDamage(f->rec.PlayerID, damage, state);
}

// The hand model of a weapon: "ob_" and its prototype's name in capitals.
bool weapon_model(int prototype, char* out, size_t size) {
  const ObjektProt* prot = gm_ObjProt(prototype);
  snprintf(out, size, "ob_%s", prot ? prot->Name : "");
  for (char* c = out + 3; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  return prot != nullptr;
}

// The deciding machine takes a shot from the weapon item by command.
void spend_shot(const PlayerRecord* p) {
  ObjektInst* item = cmb_GetCarriedWeaponItem(p);
  if (!item || !cm_BeginFieldPatch(item, item->ObjID)) return;
  const int32_t minus = -1;
  if (cm_AddFieldIncrement(4, 1, CMB_SHOTS, &minus) == 0) cm_RequestAddFields();
}

// The sounds and looks of a blow are each machine's own: they draw from the
// local generator and change nothing the machines must agree on.
void play_from(const char* bank_name, const char* sample) {
  if (!sample) return;
  if (bank_name) {
    if (sb_Bank* b = sb_FindSampleBank(bank_name)) sb_PlaySample(b, sample, 1, 63, 127, 0, 0);
    return;
  }
  // The general sounds lie in one of the banks loaded at start-up.
  for (sb_Bank* b : main_PreloadedBanks)
    if (b && sb_FindEntry(b, sample)) {
      sb_PlaySample(b, sample, 1, 63, 127, 0, 0);
      return;
    }
}

d3_Object* mesh_of(const CombatFigure* f) { return f && f->figure ? f->figure->Mesh : nullptr; }

void blood(const CombatFigure* f) {
  if (d3_Object* m = mesh_of(f)) d3t_CreateBlood(m, 64, 0.25f, 0.1f, 0.14f, 55.0f);
}

// Idle, or pausing between blows (action type 59).
bool idle_or_pausing(const CombatFigure* f) {
  if (!f || !f->figure) return false;
  const ch_Action* a = f->figure->Queue;
  return !a || a->Type == CH_ACT_WAIT;
}
// Idle or walking (types 45 and 58).
bool idle_or_walking(const CombatFigure* f) {
  if (!f || !f->figure) return false;
  const ch_Action* a = f->figure->Queue;
  return !a || a->Type == CH_ACT_WALK || a->Type == CH_ACT_PATH;
}

void react(CombatFigure* f, const char* motion) {
  if (!f->figure || !motion) return;
  ch_StopActions(f->figure);
  ch_PlayAnimationSpeed(f->figure, motion, 1, 1.4f);
}

// The hit and miss sounds of a weapon row.
struct WeaponSound {
  uint16_t prototype;
  const char* bank;  // null: the general sounds
  const char* hit;
  const char* miss;
};
const WeaponSound kWeaponSounds[] = {
    {340, "kampf\\dolche.sbf", "Treffer", "Daneben_s"},   {342, "kampf\\schwerter.sbf", "Treffer", "Daneben_s"},
    {344, "kampf\\schwerter.sbf", "Treffer", "Daneben_s"}, {370, "kampf\\dolche.sbf", "Treffer", "Daneben_s"},
    {366, "kampf\\dolche.sbf", "Treffer", "Daneben_s"},   {350, "kampf\\pistole.sbf", "schuss_s", "schuss_s"},
    {352, nullptr, "Treffer", nullptr},                  {0, nullptr, "Treffer", "Treffer"},
};

void weapon_sound(const WeaponRow* w, bool hit) {
  for (const WeaponSound& ws : kWeaponSounds) {
    if (ws.prototype != w->prototype) continue;
    const char* name = hit ? ws.hit : ws.miss;
    // "Treffer" is one of the general sounds whatever the weapon.
    play_from(name && !strcmp(name, "Treffer") ? nullptr : ws.bank, name);
    return;
  }
}

// A status text about one or two persons.
void status_text(int text, const char* a, const char* b) {
  static char line[256];
  if (b) io_TextToBuffer(line, text, a, b);
  else io_TextToBuffer(line, text, a);
  sv_SetStatusLine(reinterpret_cast<intptr_t>(line));
}

const char* name_of(const CombatFigure* f) { return f ? f->rec.FirstName : ""; }

}  // namespace

// ------------------------------------------------------------- weapons

const WeaponRow* cmb_GetWeapon(int prototype) {
  if (prototype <= 0) return nullptr;
  for (int i = 0; i < FALLBACK; ++i)
    if (cmb_Weapons[i].prototype == prototype) return &cmb_Weapons[i];
  return nullptr;
}

const WeaponRow* cmb_FallbackWeapon() { return &cmb_Weapons[FALLBACK]; }

int cmb_IsWeapon(int obj_prot) { return cmb_GetWeapon(obj_prot) ? 1 : 0; }

namespace {
// The first item of the person's inventory that is a weapon.
ObjektInst* first_weapon_item(const PlayerRecord* p) {
  if (!p) return nullptr;
  for (ObjektInst* o = gm_ObjFromHandle(p->Child); o; o = gm_NextObjekt(o))
    if (cmb_GetWeapon(o->ObjProt)) return o;
  return nullptr;
}
bool has_shots(const ObjektInst* item, const WeaponRow* w) {
  return w->kind == CMB_KIND_MELEE || gm_GetI32(item, CMB_SHOTS) > 0;
}
}  // namespace

const WeaponRow* cmb_GetAnyWeapon(const PlayerRecord* p) {
  ObjektInst* o = first_weapon_item(p);
  return o ? cmb_GetWeapon(o->ObjProt) : cmb_FallbackWeapon();
}

const WeaponRow* cmb_GetCarriedWeapon(const PlayerRecord* p) {
  ObjektInst* o = first_weapon_item(p);
  if (!o) return cmb_FallbackWeapon();
  const WeaponRow* w = cmb_GetWeapon(o->ObjProt);
  // Only the first weapon counts: an empty pistol is no reason to draw
  // the sword further down.
  return has_shots(o, w) ? w : cmb_FallbackWeapon();
}

ObjektInst* cmb_GetCarriedWeaponItem(const PlayerRecord* p) {
  ObjektInst* o = first_weapon_item(p);
  if (!o) return nullptr;
  return has_shots(o, cmb_GetWeapon(o->ObjProt)) ? o : nullptr;
}

float cmb_GetDamageFactor(const PlayerRecord* fighter) {
  if (!fighter) return 0.0f;
  float ratio = sim_GetVitalityRatio(fighter);
  if (ratio < 0) ratio = 0;
  float talent = gm_GetPlayerTalent(fighter, CMB_TALENT_FIGHT);
  if (talent < 0) talent = 0;
  return ratio * talent * cmb_DamageFactors[row_index(cmb_GetCarriedWeapon(fighter))];
}

int cmb_AttachWeaponModel(PlayerRecord* p) {
  if (!p) return 0;
  ch_t* f = ch_FromHandle(p->Figur);
  if (!f) return 1;
  const WeaponRow* w = cmb_GetCarriedWeapon(p);
  char name[48];
  if (w == cmb_FallbackWeapon()) {
    // Only a weapon goes: what else the hand holds (a carried good) stays.
    for (int i = 0; f->RightHand && i < FALLBACK; ++i)
      if (weapon_model(cmb_Weapons[i].prototype, name, sizeof name) && !strcmp(f->RightHandName, name))
        ch_AttachObject(f, CH_PLACE_RIGHT, nullptr);
    return 1;
  }
  weapon_model(w->prototype, name, sizeof name);
  if (f->RightHand && !strcmp(f->RightHandName, name)) return 1;
  ch_AttachObject(f, CH_PLACE_RIGHT, name);
  return 1;
}

int cmb_SellWeapons(PlayerRecord* p) {
  if (!p) return 0;
  int n = 0;
  for (ObjektInst* o = gm_ObjFromHandle(p->Child); o; o = gm_NextObjekt(o)) {
    if (!cmb_GetWeapon(o->ObjProt) || o->Menge <= 0) continue;
    if (cm_RequestSellObjekt(-1, p->PlayerID, o->ObjProt, o->Menge, gm_CurrentTown, 0) >= 0) ++n;
  }
  return n;
}

// --------------------------------------------------------- hits, points

int cmb_HitRoll(const WeaponRow* w, int talent, int attack_order, int r) {
  if (!w) w = cmb_FallbackWeapon();
  if (w->kind == CMB_KIND_THROWN) return 1;
  double chance = w->accuracy * 0.01 * talent;
  if (attack_order) chance *= cmb_HitFactor;
  return r > 255 - static_cast<int>(chance) ? 1 : 0;
}

int cmb_RollHit(const PlayerRecord* attacker, const WeaponRow* w, int attack_order) {
  if (!attacker) return 0;
  if (w && w->kind == CMB_KIND_THROWN) return 1;
  return cmb_HitRoll(w, attacker->Talente[CMB_TALENT_FIGHT], attack_order, LocalRandomInt(255));
}

int cmb_HitPoints(const WeaponRow* w, int draw, const PlayerRecord* target) {
  if (!w) w = cmb_FallbackWeapon();
  const double points = w->minimum + draw;
  if (!target) return static_cast<int>(points * 9.0);
  return static_cast<int>(points * max_vitality(target) * 0.01);
}

int cmb_RollPoints(const WeaponRow* w, const PlayerRecord* target) {
  if (!w) w = cmb_FallbackWeapon();
  const int span = w->end - w->minimum;
  return cmb_HitPoints(w, span > 0 ? LocalRandomInt(span) : 0, target);
}

int cmb_BlastPoints(int points, float d, float radius) {
  if (!(radius > 0) || !(d < radius)) return 0;
  if (d < 0) d = 0;
  return static_cast<int>(points * (1.0 - static_cast<double>(d) / radius));
}

// -------------------------------------------------------------- fighters

int cmb_IsDecider() {
  if (!cut_IsNetworkGame()) return 1;
  const int32_t me = cut_LocalCharacter();
  return cut_Current && me != -1 && cut_Current->master == me ? 1 : 0;
}

namespace {
bool s_figures_ready;
// The table starts zeroed, which would read as fighters of slot 0.
void ready_figures() {
  if (!s_figures_ready) cmb_ResetFigures();
}
}  // namespace

void cmb_ResetFigures() {
  s_figures_ready = true;
  memset(cmb_Figures, 0, sizeof cmb_Figures);
  for (CombatFigure& f : cmb_Figures) f.rec.Slot = GM_NO_SLOT;
  for (Bomb& b : s_bombs) b = {-1, 0, {0, 0, 0}, nullptr};
  for (Pot& p : s_pots) p = {-1, 0, {0, 0, 0}, {0, 0, 0}, nullptr};
  s_wound_clock_set = false;
}

CombatFigure* cmb_FigureById(int32_t player_id) {
  ready_figures();
  if (player_id == -1) return nullptr;
  for (CombatFigure& f : cmb_Figures)
    if (f.rec.Slot != GM_NO_SLOT && f.rec.PlayerID == player_id) return &f;
  return nullptr;
}

uint8_t* cmb_GetUnitById(int32_t player_id) {
  CombatFigure* f = cmb_FigureById(player_id);
  return f ? reinterpret_cast<uint8_t*>(&f->rec) : nullptr;
}

int cmb_GetUnitPose(int32_t unit_id, float pos[3], float rot[3], int32_t* hit_points) {
  CombatFigure* f = cmb_FigureById(unit_id);
  if (!f) return 0;
  if (hit_points) *hit_points = f->rec.VitMod;
  float p[3], r[3];
  if (!has_figure(f) || !figure_pose(f, p, r)) return 1;
  if (pos) memcpy(pos, p, sizeof p);
  if (rot) memcpy(rot, r, sizeof r);
  return 2;
}

int cmb_SetUnitPose(int32_t unit_id, const float pos[3], const float rot[3]) {
  CombatFigure* f = cmb_FigureById(unit_id);
  if (!f || !f->figure || !f->figure->Mesh) return 0;
  if (pos) memcpy(f->figure->Mesh->Position, pos, 3 * sizeof(float));
  if (rot) memcpy(f->figure->Mesh->Rotation, rot, 3 * sizeof(float));
  return 1;
}

namespace {
// The fighter's figure where the battle is shown: at the entry dummy of the
// current universe, holding no place for others, with its weapon in the
// hand and the pace of that weapon. That universe is the combat's stage, or
// the scene that is current for a building that has no stage; a stage that
// was meant but is missing gives nowhere to stand.
void make_figure(CombatFigure* f, const char* entry_dummy) {
  if (cut_NoDisplay || (cut_SceneDepth <= 0 && !cmb_InCurrentScene) || !d3_CurUniversePtr || !ch_ActionQueue || !sim_Svc.create_figure) return;
  const AppearanceRow* row = sim_GetAppearanceRow(f->rec.Slot);
  if (!row || !row->model[0]) return;
  const uint32_t h = sim_Svc.create_figure(&f->rec, row->model, d3_CurUniverse, nullptr, entry_dummy);
  ch_t* fig = ch_FromHandle(h);
  if (!fig || !fig->Mesh) return;
  f->figure = fig;
  f->rec.Figur = h;
  fig->PathProfile = CMB_PATH_PROFILE;
  fig->Flags |= CH_F_NOSTEPASIDE;
  cmb_AttachWeaponModel(&f->rec);
  fig->SpeedFactor = cmb_GetCarriedWeapon(&f->rec)->speed * 2.0f / 7.0f;
  snprintf(fig->Mesh->Name, sizeof fig->Mesh->Name, "cmb_%i", f->rec.PlayerID);
}
}  // namespace

CombatFigure* cmb_CreateFigure(int32_t player_id, const char* entry_dummy) {
  const PlayerRecord* p = gm_GetPlayerById(player_id);
  if (!p) return nullptr;
  ready_figures();
  CombatFigure* f = nullptr;
  for (CombatFigure& c : cmb_Figures)
    if (c.rec.Slot == GM_NO_SLOT) {
      f = &c;
      break;
    }
  if (!f) return nullptr;
  f->rec = *p;
  f->rec.Figur = 0;
  f->figure = nullptr;
  f->side = nullptr;
  f->behaviour = 0;
  f->selected = 0;
  f->escaped = 0;
  f->carried = -1;
  memset(f->pos, 0, sizeof f->pos);
  // The carried weapon starts the battle loaded, before its model is chosen:
  // an emptied pistol is drawn again.
  if (ObjektInst* item = cmb_GetCarriedWeaponItem(p)) {
    const WeaponRow* w = cmb_GetWeapon(item->ObjProt);
    gm_SetI32(item, CMB_SHOTS, w->kind == CMB_KIND_THROWN ? 6 : 15);
  } else if (ObjektInst* empty = first_weapon_item(p)) {
    const WeaponRow* w = cmb_GetWeapon(empty->ObjProt);
    gm_SetI32(empty, CMB_SHOTS, w->kind == CMB_KIND_THROWN ? 6 : 15);
  }
  make_figure(f, entry_dummy);
  return f;
}

namespace {
// A pool of blood under the fallen, turned as it happens to lie.
void lay_blood_pool(const CombatFigure* f) {
  d3_Object* m = mesh_of(f);
  if (!m || cut_NoDisplay) return;
  const float rot[3] = {0.0f, static_cast<float>(LocalRandomInt(360)) * 3.14159265f / 180.0f, 0.0f};
  if (d3_CreateStockObject(nullptr, m->Position, rot, "ub_Blutlache")) play_from(nullptr, "Koerperfaellt");
}

}  // namespace

int cmb_IsFighting(const CombatFigure* f) {
  return f && f->rec.Slot != GM_NO_SLOT && f->rec.Alive != CMB_STATE_OUT && f->rec.Alive != CMB_STATE_POISONED;
}

int32_t cmb_KnockOutModifier(const CombatFigure* f, int v) {
  const int32_t max = static_cast<int32_t>(f->rec.VitMax);
  return v <= 50 ? 10 - max : -max - 20;
}

namespace {
// The fall of a fighter who went out, alike on every machine: blood, the
// death motion and its pool, the cry, and the goods he carried put down
// where he fell as the defending master's.
void fall(CombatFigure* f) {
  blood(f);
  if (f->figure) {
    ch_StopActions(f->figure);
    ch_PlayAnimation(f->figure, "kampf/todumfallen", 1);
    // The fallen no longer count as persons for picking.
    if (f->figure->Mesh) f->figure->Mesh->PickMask = 0;
    lay_blood_pool(f);
  }
  play_from(nullptr, "Schmerzschrei");
  if (f->carried < 0 || f->carried >= cmb_WareCount) return;
  CombatWare& w = cmb_Wares[f->carried];
  float rot[3] = {0, 0, 0};
  figure_pose(f, w.pos, rot);
  w.shown = 1;
  w.carrier = -1;
  if (w.object) {
    d3_SetObjectPosition(w.object, w.pos);
    d3_SetObjectRotation(w.object, rot);
    d3_ShowObject(w.object, 1);
  }
  if (ObjektInst* item = gm_GetObjektById(w.item))
    if (cmb_Defender) item->OwnerID = cmb_Defender->Slot;
  f->carried = -1;
}
}  // namespace

void cmb_UnitFell(int32_t unit_id) {
  if (CombatFigure* f = cmb_FigureById(unit_id)) fall(f);
}

namespace {
// The deciding machine's damage that no blow carries (wound ticks, blasts):
// points that leave the fighter below a twentieth knock him out, and
// whether he lives is rolled here and travels with the damage, so that
// every machine shows the fall when it arrives. 1 when he went out.
bool post_hurt(CombatFigure* f, int32_t points, int state) {
  PlayerRecord after = f->rec;
  after.VitMod -= points;
  if (!(sim_GetVitalityRatio(&after) < 0.05f)) {
    post_damage(f, points, state);
    return false;
  }
  const int v = LocalRandomInt(100);
  post_damage(f, f->rec.VitMod - cmb_KnockOutModifier(f, v), CMB_STATE_OUT);
  status_text(v <= 50 ? static_cast<int>(CMB_TEXT_WOUNDED) : static_cast<int>(CMB_TEXT_DEAD), name_of(f), nullptr);
  return true;
}
}  // namespace

int cmb_KnockOutCheck(CombatFigure* f) {
  if (!f || f->rec.Alive == CMB_STATE_OUT) return 0;
  const float ratio = sim_GetVitalityRatio(&f->rec);
  if (!(ratio < 0.05f)) return 0;
  f->rec.Alive = CMB_STATE_OUT;
  fall(f);
  // Whether the fighter lives is the deciding machine's roll; the others
  // learn it from its command.
  if (cmb_IsDecider()) {
    const int v = LocalRandomInt(100);
    const int32_t modifier = cmb_KnockOutModifier(f, v);
    post_damage(f, f->rec.VitMod - modifier, CMB_STATE_OUT);
    status_text(v <= 50 ? static_cast<int>(CMB_TEXT_WOUNDED) : static_cast<int>(CMB_TEXT_DEAD), name_of(f), nullptr);
  }
  return 1;
}

int cmb_BlowLands(int32_t target, int32_t attacker, int32_t points) {
  CombatFigure* t = cmb_FigureById(target);
  CombatFigure* a = cmb_FigureById(attacker);
  if (!t || !a) return 0;
  const WeaponRow* w = cmb_GetCarriedWeapon(&a->rec);
  float tp[3], ap[3];
  if (has_figure(t) && has_figure(a) && figure_pose(t, tp, nullptr) && figure_pose(a, ap, nullptr)) {
    const float dx = tp[0] - ap[0], dy = tp[1] - ap[1], dz = tp[2] - ap[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > w->range) points = 0;
  }
  if (cmb_IsDecider() && w->kind != CMB_KIND_MELEE) spend_shot(&a->rec);
  if (points > 0) {
    cmb_ShowDamage(target, points);
    const int v = LocalRandomInt(10);
    if (v > 8) {
      if (!cut_NoDisplay) play_from(nullptr, "_K_C2C_SCHMERZ");
    } else if (v > 5) {
      play_from(nullptr, "Schmerzschrei");
    }
  }
  if (t->rec.Alive == CMB_STATE_OUT || a->rec.Alive == CMB_STATE_OUT) return 1;
  weapon_sound(w, points > 0);
  if (cmb_KnockOutCheck(t)) return 1;
  if (points > 0) {
    blood(t);
    if (idle_or_pausing(t)) react(t, LocalRandomInt(2) ? "kampf/bauch_greifen" : "kampf/arm_greifen");
    if (w->prototype == CMB_WEAPON_POISON) {
      t->rec.Alive = CMB_STATE_POISONED;
      const WeaponRow* tw = cmb_GetCarriedWeapon(&t->rec);
      char weapon[64];
      io_TextToBuffer(weapon, tw->name_text);
      status_text(static_cast<int>(CMB_TEXT_POISONED), weapon, name_of(t));
    }
  } else if (idle_or_pausing(t)) {
    const bool ranged = w->prototype == 350 || w->prototype == 352;
    react(t, ranged ? "kampf/ausweichen_seite" : "kampf/stich_abwehr");
  }
  return 1;
}

// ------------------------------------------------------------- wounds

int cmb_UpdateWounds(uint32_t now) {
  if (!cmb_IsDecider()) return 0;
  if (!s_wound_clock_set) {
    s_last_wound_tick = now;
    s_wound_clock_set = true;
    return 0;
  }
  // A slow frame may step over the exact tick; the next frame catches up.
  if (static_cast<uint32_t>(now - s_last_wound_tick) < CMB_WOUND_TICKS) return 0;
  s_last_wound_tick = now;
  const WeaponRow* poison = cmb_GetWeapon(CMB_WEAPON_POISON);
  int n = 0;
  for (CombatFigure& f : cmb_Figures) {
    if (f.rec.Slot == GM_NO_SLOT || f.rec.Alive < 1 || f.rec.Alive > CMB_STATE_POISONED) continue;
    const int next = f.rec.Alive - 1;
    if (next == 1) {
      post_damage(&f, 0, CMB_STATE_UP);
    } else {
      post_hurt(&f, cmb_RollPoints(poison, &f.rec), next);
    }
    ++n;
  }
  return n;
}

// ------------------------------------------------------ every frame

namespace {
float distance(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Whether the fighter fights for this machine's player.
bool own_side(const CombatFigure* f) {
  const int32_t me = cut_LocalCharacter();
  if (me == -1 || !f->side) return false;
  if (f->side->PlayerID == me) return true;
  const CombatFigure* mine = cmb_FigureById(me);
  return mine && mine->side == f->side;
}

// The attack order of a fighter in the running round's records, marked in
// range; its target's id, -1 none.
int32_t attack_target(const CombatFigure* f) {
  for (const CutInfo& c : cut_Infos) {
    const uint8_t* slots = reinterpret_cast<const uint8_t*>(&c) + 148;
    for (int i = 0; i < 16; ++i) {
      const uint8_t* sl = slots + 44 * i;
      if (gm_GetI32(sl, 0) != f->rec.PlayerID) continue;
      if (sl[4] == CMB_ORDER_ATTACK && sl[29]) return gm_GetI32(sl, 16);
      return -1;
    }
  }
  return -1;
}
}  // namespace

int cmb_StealthVariant(float d) {
  if (!(d < static_cast<float>(CMB_STEALTH_SIGHT))) return -1;
  if (d < 0) d = 0;
  return static_cast<int>(255.0 - d * 0.01 * 255.0);
}

int cmb_UpdateUnits(uint32_t now) {
  ready_figures();
  cmb_UpdateWounds(now);
  for (CombatFigure& f : cmb_Figures) {
    if (f.rec.Slot == GM_NO_SLOT || !has_figure(&f)) continue;
    d3_Object* m = f.figure->Mesh;
    // The stiletto's bearer is seen by his own side half through, by the
    // enemy only close by and the clearer the nearer.
    if (cmb_GetCarriedWeapon(&f.rec)->prototype == CMB_WEAPON_STEALTH) {
      int variant = -1;
      if (own_side(&f)) {
        variant = 128;
      } else {
        float nearest = static_cast<float>(CMB_STEALTH_SIGHT);
        for (const CombatFigure& e : cmb_Figures) {
          if (e.rec.Slot == GM_NO_SLOT || e.side == f.side || e.rec.Alive == CMB_STATE_OUT || !has_figure(&e)) continue;
          const float d = distance(e.figure->Mesh->Position, m->Position);
          if (d < nearest) nearest = d;
        }
        variant = cmb_StealthVariant(nearest);
      }
      ch_SetVisible(f.figure, variant >= 0);
      if (variant >= 0 && m->DrawData) d3_SetObjectTextureVariant(m, &m->DrawData->Models[0], static_cast<uint32_t>(variant));
    }
    // A fighter about to strike turns towards its target.
    const CombatFigure* t = cmb_FigureById(attack_target(&f));
    if (!t || !has_figure(t) || !idle_or_walking(&f)) continue;
    const float* tp = t->figure->Mesh->Position;
    if (!(distance(tp, m->Position) > static_cast<float>(CMB_FACE_MIN_DISTANCE))) continue;
    float rot[3] = {m->Rotation[0], m->Rotation[1], m->Rotation[2]};
    rot[1] = cmb_TurnTowards(m->Rotation[1], m->Position, tp);
    d3_SetObjectRotation(m, rot);
  }
  return 1;
}

float cmb_TurnTowards(float heading, const float from[3], const float to[3]) {
  const double want = std::atan2(static_cast<double>(to[0] - from[0]), static_cast<double>(to[2] - from[2]));
  double diff = want - heading;
  while (diff > M_PI) diff -= 2 * M_PI;
  while (diff < -M_PI) diff += 2 * M_PI;
  if (!(std::fabs(diff) > 0.08)) return heading;
  return static_cast<float>(heading + diff / 4);
}

// ------------------------------------------------------------- blasts

int cmb_Blast(int prot, const float pos[3], float radius) {
  const WeaponRow* w = cmb_GetWeapon(prot);
  if (!w || !pos) return 0;
  int n = 0;
  for (CombatFigure& f : cmb_Figures) {
    if (f.rec.Slot == GM_NO_SLOT || f.rec.Alive == CMB_STATE_OUT) continue;
    float fp[3];
    if (!figure_pose(&f, fp, nullptr)) continue;
    const float dx = fp[0] - pos[0], dy = fp[1] - pos[1], dz = fp[2] - pos[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(d < radius)) continue;
    ++n;
    if (!cmb_IsDecider()) continue;
    const int p = cmb_BlastPoints(cmb_RollPoints(w, &f.rec), d, radius);
    if (p <= 0) continue;
    if (post_hurt(&f, p, f.rec.Alive)) continue;
    if (idle_or_pausing(&f)) react(&f, prot == CMB_WEAPON_BOMB ? "kampf/bauch_greifen" : "kampf/arm_greifen");
  }
  return n;
}

namespace {
const char* const BOMB_BANK = "kampf\\bombeundtopf.sbf";

// What an explosion looks and sounds like where it happens: a bomb's blast
// is bigger (120, 80) than a pot's (70, 50).
void explode(const float pos[3], int size, float spread) {
  if (cut_NoDisplay) return;
  if (sb_Bank* bank = sb_FindSampleBank(BOMB_BANK)) sb_PlaySample(bank, "Explosion_s", 1, 63, 127, 0, 0);
  const float above[3] = {pos[0], pos[1] + 120.0f, pos[2]};
  d3t_CreateSmoke(nullptr, pos, 24, 20.0f, 80.0f, 120.0f, 0.8f, 30.0f, above, 140, 4, 0x30303030);
  d3t_CreateEarthChunks(nullptr, pos, 24, 4.0f, 2.0f, 0.2f, 0.02f, pos[1], 40.0f, 6.0f, 3.0f, 0x20403020);
  d3t_CreateExplosion(nullptr, pos, size, spread, 20.0f, 60.0f, 16.0f, 60);
}

// Where a pot is a share t (0..1) of its flight: from the hand to the
// target through a midpoint half way and 50 higher, turning as it goes.
void pot_flight(const Pot& p, float t, float pos[3], float rot[3]) {
  for (int i = 0; i < 3; ++i) pos[i] = p.from[i] + (p.target[i] - p.from[i]) * t;
  const float mid = 0.5f * (p.from[1] + p.target[1]) + 50.0f;
  // The parabola through the three heights.
  const float a = p.from[1], c = p.target[1];
  pos[1] = (1 - t) * (1 - t) * a + 2 * t * (1 - t) * (2 * mid - 0.5f * (a + c)) + t * t * c;
  rot[0] = t * 4.0f * 3.14159265f;
  rot[1] = 0;
  rot[2] = t * 2.0f * 3.14159265f;
}
}  // namespace

int cmb_LayBomb(int32_t attacker, uint32_t now) {
  ready_figures();
  CombatFigure* a = cmb_FigureById(attacker);
  if (!a) return 0;
  for (Bomb& b : s_bombs) {
    if (b.attacker != -1) continue;
    b.attacker = attacker;
    b.laid = now;
    if (!figure_pose(a, b.pos, nullptr)) memset(b.pos, 0, sizeof b.pos);
    b.object = nullptr;
    if (!cut_NoDisplay && has_figure(a)) {
      b.object = d3_CreateStockObject(nullptr, b.pos, nullptr, "ob_BOMBE");
      if (sb_Bank* bank = sb_FindSampleBank(BOMB_BANK)) sb_PlaySample(bank, "ZuendschnurBrennt_l_01", 3, 63, 127, 0, 0);
    }
    if (cmb_IsDecider()) spend_shot(&a->rec);
    return 1;
  }
  return 0;
}

int cmb_UpdateBombs(uint32_t now) {
  ready_figures();
  int n = 0;
  for (Bomb& b : s_bombs) {
    if (b.attacker == -1 || static_cast<uint32_t>(now - b.laid) <= CMB_BOMB_TICKS) continue;
    explode(b.pos, 120, 80.0f);
    n += cmb_Blast(CMB_WEAPON_BOMB, b.pos, CMB_BOMB_RADIUS);
    if (b.object) d3_RemoveObject(b.object);
    b.object = nullptr;
    b.attacker = -1;
  }
  return n;
}

int cmb_ThrowPot(int32_t thrower, const float target[3], uint32_t now) {
  ready_figures();
  CombatFigure* a = cmb_FigureById(thrower);
  if (!a || !target) return 0;
  if (cmb_IsDecider()) spend_shot(&a->rec);
  for (Pot& p : s_pots) {
    if (p.thrower != -1) continue;
    p.thrower = thrower;
    p.lands = now + CMB_POT_FLIGHT_TICKS;
    memcpy(p.target, target, sizeof p.target);
    if (!figure_pose(a, p.from, nullptr)) memcpy(p.from, target, sizeof p.from);
    p.from[1] += 60.0f;
    p.object = nullptr;
    if (!cut_NoDisplay && has_figure(a)) p.object = d3_CreateStockObject(nullptr, p.from, nullptr, "ob_BOMBE");
    return 1;
  }
  return 0;
}

int cmb_PotCrater(const float pos[3]) {
  d3_Floor* floor = static_cast<d3_Floor*>(d3_CurFloor);
  int column = 0, row = 0;
  if (cut_NoDisplay || !floor || !pos || !d3fl_GetHeight(floor, pos, 0, &column, &row, nullptr)) return 0;
  uint8_t& h = floor->Heights[row * floor->Size + column];
  if (h == 0) return 0;
  h = static_cast<uint8_t>(h < CMB_POT_CRATER ? 0 : h - CMB_POT_CRATER);
  // The ground's shading and its drawn points follow the new height.
  d3fl_CalcLighting(floor);
  d3fl_WriteVertices(floor);
  return 1;
}

int cmb_UpdatePots(uint32_t now) {
  ready_figures();
  int n = 0;
  for (Pot& p : s_pots) {
    if (p.thrower == -1) continue;
    const int32_t left = static_cast<int32_t>(p.lands - now);
    if (left > 0) {
      if (p.object) {
        float pos[3], rot[3];
        pot_flight(p, 1.0f - static_cast<float>(left) / static_cast<float>(CMB_POT_FLIGHT_TICKS), pos, rot);
        d3_SetObjectPosition(p.object, pos);
        d3_SetObjectRotation(p.object, rot);
      }
      continue;
    }
    if (p.object) d3_RemoveObject(p.object);
    p.object = nullptr;
    explode(p.target, 70, 50.0f);
    cmb_PotCrater(p.target);
    n += cmb_Blast(CMB_WEAPON_POT, p.target, CMB_POT_RADIUS);
    p.thrower = -1;
  }
  return n;
}

// ---------------------------------------------------------- weapon loss

int cmb_CheckWeaponLoss(PlayerRecord* p) {
  if (!p || !(p->Flags456 & CMB_HAS_FOUGHT)) return 0;
  const uint8_t n = reinterpret_cast<const uint8_t*>(p)[CMB_FIGHTS_WITHOUT_LOSS];
  cm_BeginFieldPatch(p, p->PlayerID);
  if (LocalRandomInt(10) < n) {
    const WeaponRow* carried = cmb_GetCarriedWeapon(p);
    cmb_SellWeapons(p);
    // The human master of the person's workplace hears of the loss.
    const GebaeudeInst* work = gm_GetWorkplace(p);
    const PlayerRecord* master = work && work->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(work->Occupant) : nullptr;
    if (master && (master->Kind == KIND_LOCAL || master->Kind == KIND_REMOTE) && carried != cmb_FallbackWeapon()) {
      char weapon[64];
      io_TextToBuffer(weapon, static_cast<int>(CMB_TEXT_WEAPON_NAMES) + 2 * carried->prototype);
      char text[HE_MSG_BUFFER];
      io_TextToBuffer(text, static_cast<int>(CMB_TEXT_WEAPON_LOST), weapon, p->FirstName, work->Name);
      he_MessageBox(master->PlayerID, -1, text, 0, he_MessageIcon, nullptr);
    }
    const int8_t back = static_cast<int8_t>(-n);
    if (cm_AddFieldIncrement(1, 1, CMB_FIGHTS_WITHOUT_LOSS, &back) == 0) cm_RequestAddFields();
    return 1;
  }
  const int8_t one = 1;
  if (cm_AddFieldIncrement(1, 1, CMB_FIGHTS_WITHOUT_LOSS, &one) == 0) cm_RequestAddFields();
  cm_RequestSetFieldBits(p->PlayerID, offsetof(PlayerRecord, Flags456), 4, 0, CMB_HAS_FOUGHT);
  return 0;
}

// -------------------------------------------------------------- escorts

int cmb_ListEscorts() {
  int n = 0;
  for (int32_t& e : cmb_EscortPool) e = -1;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == KIND_ESCORT && n < CMB_ESCORT_POOL) cmb_EscortPool[n++] = p.PlayerID;
  return n;
}

int cmb_EquipUnit(CutsceneEntry* entry, int kind) {
  if (!entry) return 0;
  uint8_t* base = reinterpret_cast<uint8_t*>(entry);
  if (kind) gm_SetI32(base, CMB_ESCORT_KIND, kind);
  int weapons[2];
  int talent;
  if (kind == 1) {
    weapons[0] = weapons[1] = 342;
    talent = 168;
  } else if (kind == 2 || kind == 3) {
    weapons[0] = 344;
    weapons[1] = 352;
    talent = 210;
  } else {
    return 0;
  }
  int placed = 0;
  for (int k = 0; k < 2; ++k) {
    int place = -1;
    for (int i = 0; i < CUT_PARTICIPANTS && place < 0; ++i)
      if (gm_GetI32(base, CMB_DEFENDERS + 4 * i) == -1) place = i;
    // The pool holds eight; a place beyond it has no escort to take.
    if (place < 0 || place >= CMB_ESCORT_POOL) break;
    PlayerRecord* e = gm_GetPlayerById(cmb_EscortPool[place]);
    if (!e) break;
    gm_SetI32(base, CMB_DEFENDERS + 4 * place, e->PlayerID);
    cmb_SellWeapons(e);
    cm_RequestSellObjekt(e->PlayerID, -1, weapons[k], 1, gm_CurrentTown, 0);
    sim_ChangeVitality(e->Slot, -e->VitMod);
    if (cm_BeginFieldPatch(e, e->PlayerID)) {
      const int8_t delta = static_cast<int8_t>(talent - e->Talente[CMB_TALENT_FIGHT]);
      if (cm_AddFieldIncrement(1, 1, TALENT_OFFSET, &delta) == 0) cm_RequestAddFields();
    }
    ++placed;
  }
  return placed;
}

// -------------------------------------------------------- damage numbers

int cmb_ShowDamage(int32_t unit_id, int32_t damage) {
  CombatFigure* f = cmb_FigureById(unit_id);
  if (!f) return 0;
  const int kind = f->side && cut_Current && f->side->PlayerID == cut_Current->participants[0] ? 1 : 2;
  return cmb_AddDamageNumber(unit_id, damage, kind);
}

int cmb_AddDamageNumber(int32_t fighter, int32_t points, int kind) {
  ready_numbers();
  const PlayerRecord* p = cmb_FigureById(fighter) ? &cmb_FigureById(fighter)->rec : gm_GetPlayerById(fighter);
  const float unit = max_vitality(p) * 0.01f;
  for (DamageNumber& d : s_numbers) {
    if (d.fighter != -1) continue;
    d = {fighter, unit > 0 ? static_cast<int32_t>(points / unit) : points, kind, 64.0f};
    return 1;
  }
  return 0;
}

namespace {
// The figure a number floats over: the fighter's, else (a duellist) the
// person's own; null when neither is left.
const ch_t* number_figure(int32_t id, bool* exists) {
  const CombatFigure* f = cmb_FigureById(id);
  const PlayerRecord* p = f ? nullptr : gm_GetPlayerById(id);
  *exists = f || p;
  const ch_t* fig = f ? f->figure : p ? ch_FromHandle(p->Figur) : nullptr;
  return fig && fig->Mesh ? fig : nullptr;
}
}  // namespace

void cmb_DrawDamageNumbers() {
  ready_numbers();
  for (DamageNumber& d : s_numbers) {
    if (d.fighter == -1) continue;
    bool exists = false;
    const ch_t* fig = number_figure(d.fighter, &exists);
    // A number over nobody is done; one whose figure is off the screen (or
    // hidden) waits without rising until it shows again. It holds back none
    // of the others: an escaped fighter never shows again.
    if (!exists) {
      d.fighter = -1;
      continue;
    }
    int32_t rect[4] = {0, 0, 0, 0};
    if (!fig || !d3_GetObjectScreenRect(fig->Mesh, rect)) continue;
    if (d2_ScreenSurface) {
      char text[24];
      if (d.kind == 1) snprintf(text, sizeof text, "%c-%i%c", 92, d.value, 93);
      else if (d.kind == 2) snprintf(text, sizeof text, "%c-%i%c", 94, d.value, 95);
      else snprintf(text, sizeof text, "-%i", d.value);
      d2_DrawText(rect[0] + 16, rect[1] - 48 + static_cast<int>(d.rise), 64, d2_FontHeight + 4, d2_ScreenSurface, text, 0);
    }
    d.rise -= 0.5f;
    if (d.rise <= 0) d.fighter = -1;
  }
}

void cmb_ClearDamageNumbers() {
  s_numbers_ready = false;
  ready_numbers();
}

// The numbers are drawn anew every frame and keep no text of their own, so
// freeing them is clearing them.
void cmb_FreeDamageNumbers() { cmb_ClearDamageNumbers(); }

int cmb_DamageNumberCount() {
  ready_numbers();
  int n = 0;
  for (const DamageNumber& d : s_numbers) n += d.fighter != -1;
  return n;
}

// Order data of an attack inside a combat slot.
enum {
  SLOT_ID = 0, SLOT_TARGET = 16, SLOT_AX = 20, SLOT_AY = 24, SLOT_IN_RANGE = 29, SLOT_HIT = 32, SLOT_POINTS = 36,
  SLOT_TARGET_MOD = 40, CMB_BLOW_PAUSE = 140,
};

int cmb_ExecHit(const void* rec44) {
  if (!rec44) return 0;
  const uint8_t* r = static_cast<const uint8_t*>(rec44);
  const int32_t attacker = gm_GetI32(r, SLOT_ID), target = gm_GetI32(r, SLOT_TARGET);
  CombatFigure* a = cmb_FigureById(attacker);
  if (!a) return 0;
  // The target's modifier at posting is not taken over: every change of it
  // arrives by command in the same order everywhere, and an older value
  // would undo a blow that landed after the posting.
  CombatFigure* t = cmb_FigureById(target);
  const WeaponRow* w = cmb_GetCarriedWeapon(&a->rec);
  const bool hit = gm_GetI32(r, SLOT_HIT) != 0, in_range = r[SLOT_IN_RANGE] != 0;
  const int32_t points = hit ? gm_GetI32(r, SLOT_POINTS) : 0;
  ch_t* fig = cut_NoDisplay ? nullptr : a->figure;
  if (w->prototype == CMB_WEAPON_BOMB) {
    if (!hit) return 1;
    if (fig) ch_PlayAnimationSpeed(fig, "spezial/einhaendig_vom_boden_nehmen", 1, 1.0f);
    cmb_LayBomb(attacker, tb_Ticks);
    return 1;
  }
  if (!in_range) return 1;
  // Every machine draws the pause between two blows here, in the order of
  // the commands, whether or not it shows the blow.
  const int pause = CMB_BLOW_PAUSE + cut_rnd(30);
  if (w->prototype == CMB_WEAPON_POT) {
    float cell[3];
    if (!cmb_CellPos(gm_GetI32(r, SLOT_AX), gm_GetI32(r, SLOT_AY), cell)) return 1;
    if (fig) {
      ch_PlayAnimationSpeed(fig, w->animation, 1, 1.0f);
      ch_AddAction(fig, CH_ACT_WAIT, pause);
      if (sb_Bank* bank = sb_FindSampleBank(BOMB_BANK)) sb_PlaySample(bank, "topfwerfen_s", 1, 63, 127, 0, 0);
    }
    cmb_ThrowPot(attacker, cell, tb_Ticks);
    return 1;
  }
  // The points land at once, on every machine alike, whatever the figure is
  // doing; the strike's motion and cry only show the blow.
  if (t && points > 0) t->rec.VitMod -= points;
  if (fig && idle_or_walking(a)) {
    if (LocalRandomInt(10) > 8) play_from(nullptr, "_K_C2C_ANGRIFF");
    ch_PlayAnimationSpeed(fig, w->animation, 1, 1.4f);
    ch_AddAction(fig, CH_ACT_WAIT, pause);
  }
  return cmb_BlowLands(target, attacker, points);
}

uint8_t* cmb_CombatSlot(uint8_t* cut_info, int32_t unit_id) {
  if (!cut_info || unit_id == -1) return nullptr;
  uint8_t* slots = cut_info + 148;
  for (int i = 0; i < 16; ++i)
    if (gm_GetI32(slots + 44 * i, SLOT_ID) == unit_id) return slots + 44 * i;
  for (int i = 0; i < 16; ++i) {
    uint8_t* s = slots + 44 * i;
    if (gm_GetI32(s, SLOT_ID) != -1) continue;
    memset(s, 0, 44);
    gm_SetI32(s, SLOT_ID, unit_id);
    gm_SetI32(s, 8, -1);  // no command waited for yet
    return s;
  }
  return nullptr;
}
