// Fighters of a combat, their weapons and what blows, poison, bombs and
// pots do to them. Which machine rolls what: the machine that decides the
// battle rolls hits and points and the wound ticks with its own generator
// and sends them; what every machine computes alike draws cut_rnd.
#pragma once

#include <cstdint>

#include "gm.h"

struct CutsceneEntry;
struct ch_t;

enum {
  CMB_FIGURES = 32, CMB_WEAPON_ROWS = 10, CMB_ESCORT_POOL = 8, CMB_BOMBS = 32, CMB_POTS = 32,
  CMB_STATE_UP = 100, CMB_STATE_POISONED = 4, CMB_STATE_OUT = 0,
  CMB_TALENT_FIGHT = 3, CMB_FIGHTS_WITHOUT_LOSS = 453, CMB_HAS_FOUGHT = 0x20000000,
  CMB_SHOTS = 32,  // offset of the shots in a weapon item
  CMB_WOUND_TICKS = 350, CMB_BOMB_TICKS = 350, CMB_BOMB_RADIUS = 170, CMB_POT_RADIUS = 100,
  CMB_ORDER_ATTACK = 2, CMB_TEXT_DEAD = 3556, CMB_TEXT_WOUNDED = 3557, CMB_TEXT_POISONED = 3563, CMB_TEXT_WEAPON_LOST = 6112,
  CMB_TEXT_WEAPON_NAMES = 2151, CMB_STEALTH_SIGHT = 100, CMB_FACE_MIN_DISTANCE = 10,
  CMB_WEAPON_BOMB = 372, CMB_WEAPON_POT = 374, CMB_WEAPON_POISON = 366, CMB_WEAPON_STEALTH = 370,
  CMB_PATH_PROFILE = 4,  // the fighters' row of the path cost table
};
// Offsets of the combat fields inside the entry's type data.
enum { CMB_KIND_BITS = 124, CMB_DEFENDERS = 128, CMB_ATTACKERS = 192, CMB_CARTS = 256, CMB_BASE = 268, CMB_ESCORT_KIND = 272 };

#pragma pack(push, 1)
struct WeaponRow {
  uint16_t prototype;
  uint8_t accuracy;
  uint8_t minimum;
  uint8_t end;        // points are minimum .. end - 1
  uint8_t speed;
  float range;
  char animation[67];
  int32_t name_text;
  uint8_t kind;       // 0 no shots, 1 fires shots, 2 thrown
};
#pragma pack(pop)
enum { CMB_KIND_MELEE = 0, CMB_KIND_SHOTS = 1, CMB_KIND_THROWN = 2 };

// A fighter: a copy of the person (same layout, so the commands reach its
// state at 8 and its vitality modifier at 36), its side and its figure.
struct CombatFigure {
  PlayerRecord rec;
  const PlayerRecord* side;
  ch_t* figure;
  float pos[3];  // where it stands while it has no figure
  uint8_t behaviour;  // the computer side's assignment, 0 attack .. 5 flee
  uint8_t selected;   // chosen by the local player
  uint8_t escaped;    // left the field by an escape flag
  int32_t carried;    // index of the goods it carries, -1 none
};

extern const WeaponRow cmb_Weapons[CMB_WEAPON_ROWS];
extern const float cmb_DamageFactors[CMB_WEAPON_ROWS];
extern CombatFigure cmb_Figures[CMB_FIGURES];
// The escort persons (kind 11) in slot order; -1 unused.
extern int32_t cmb_EscortPool[CMB_ESCORT_POOL];
extern float cmb_HitFactor;

const WeaponRow* cmb_GetWeapon(int prototype);
const WeaponRow* cmb_FallbackWeapon();
const WeaponRow* cmb_GetAnyWeapon(const PlayerRecord* p);
const WeaponRow* cmb_GetCarriedWeapon(const PlayerRecord* p);
ObjektInst* cmb_GetCarriedWeaponItem(const PlayerRecord* p);
float cmb_GetDamageFactor(const PlayerRecord* fighter);

// The deciding machine's rolls, carried in its commands afterwards.
// Whether a blow hits (r is RandomInt(255)); the chance is truncated after
// the attack order's factor.
int cmb_HitRoll(const WeaponRow* w, int talent, int attack_order, int r);
int cmb_RollHit(const PlayerRecord* attacker, const WeaponRow* w, int attack_order);
// Points of a hit for w drawn as minimum + draw: against a fighter of that
// maximum vitality, or (target null) against a cell.
int cmb_HitPoints(const WeaponRow* w, int draw, const PlayerRecord* target);
int cmb_RollPoints(const WeaponRow* w, const PlayerRecord* target);
// Blast points p at distance d within radius: p x (1 - d / radius).
int cmb_BlastPoints(int points, float d, float radius);

// Whether this machine decides the running battle.
int cmb_IsDecider();
void cmb_ResetFigures();
// Non-zero while a combat is fought in the scene that is current, having no
// stage of its own (set by the scenario, for the figures it creates).
extern int cmb_InCurrentScene;
CombatFigure* cmb_CreateFigure(int32_t player_id, const char* entry_dummy);
CombatFigure* cmb_FigureById(int32_t player_id);
// Counts for victory and strength: up and not just poisoned.
int cmb_IsFighting(const CombatFigure* f);
int cmb_KnockOutCheck(CombatFigure* f);
// What the deciding machine sends for a knock-out: the survival roll v
// (0..99) gives the new vitality modifier.
int32_t cmb_KnockOutModifier(const CombatFigure* f, int v);
int cmb_BlowLands(int32_t target, int32_t attacker, int32_t points);
// The wound ticks; on the deciding machine only, now the local tick.
int cmb_UpdateWounds(uint32_t now);
// A bomb laid by the attacker at its position; its explosion after 350 ticks.
int cmb_LayBomb(int32_t attacker, uint32_t now);
int cmb_UpdateBombs(uint32_t now);
// A pot thrown at a place; it bursts when its flight has ended, hurting
// every fighter up within 100.
enum { CMB_POT_FLIGHT_TICKS = 50 };
int cmb_ThrowPot(int32_t thrower, const float target[3], uint32_t now);
int cmb_UpdatePots(uint32_t now);
// Where a pot bursts on a shown stage the floor point there sinks by 5,
// when it has ground above 0 there; 1 when it sank.
enum { CMB_POT_CRATER = 5 };
int cmb_PotCrater(const float pos[3]);
// The explosion of a blast of weapon prot at a position: every fighter up
// within radius is hurt, both sides alike; posted as command 82 by the
// deciding machine. The number of fighters hurt.
int cmb_Blast(int prot, const float pos[3], float radius);
// Gives a weapon-loss roll r (RandomInt(10)) its effect; 1 lost.
int cmb_CheckWeaponLoss(PlayerRecord* p);
int cmb_SellWeapons(PlayerRecord* p);
// Lists the escort persons; escorts of a kind into the entry's defender places.
int cmb_ListEscorts();
int cmb_EquipUnit(CutsceneEntry* entry, int kind);
// Damage numbers floating over fighters.
int cmb_DamageNumberCount();
// Once a frame of the battle: the wound ticks (deciding machine), the
// stiletto bearers' visibility and the strikers' turn towards their target.
int cmb_UpdateUnits(uint32_t now);
// The texture variant an enemy sees a stiletto bearer with from the nearest
// distance d, -1 hidden.
int cmb_StealthVariant(float d);
// The heading after one frame's turn from heading towards a point: a
// quarter of the angle, none within 0.08.
float cmb_TurnTowards(float heading, const float from[3], const float to[3]);
