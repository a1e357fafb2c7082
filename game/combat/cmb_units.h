// Combat units and actions, as the command executors reach them.
#pragma once

#include <cstdint>

struct PlayerRecord;
struct cm_Command;

enum { CMB_SLOT_BYTES = 44, CMB_UNIT_ACTIVE = 8, CMB_UNIT_HP = 36 };

// The combat unit record of a person (active word at 8, hit points at 36),
// null when the person has none.
uint8_t* cmb_GetUnitById(int32_t player_id);
// The 44-byte slot of a unit inside a side's decision record, null when
// the record holds none for it.
uint8_t* cmb_CombatSlot(uint8_t* cut_info, int32_t unit_id);
// A unit that command 82 has just taken out (a blast's knock-out, which the
// deciding machine rolls and sends): the fall every machine shows.
void cmb_UnitFell(int32_t unit_id);
// Shows the damage number over the unit.
int cmb_ShowDamage(int32_t unit_id, int32_t damage);
// Brings the unit's figure to a position and rotation.
int cmb_SetUnitPose(int32_t unit_id, const float pos[3], const float rot[3]);
// The combat actions, carried out alike on every machine; non-zero on success.
int cmb_ExecCheer(const void* rec44);
int cmb_ExecHit(const void* rec44);
int cmb_ExecConquer(const void* rec44);
int cmb_ExecPickUpWare(const void* rec44);
int cmb_ExecDropWare(const void* rec44);
int cmb_ExecStopUnit(const void* rec44);
int cmb_ExecFlagMessage(const void* rec44);
// The floating damage numbers over fighters (also of duels): one added
// (its value in percent of the fighter's maximum vitality, kind 1 an
// attacker, 2 a defender), all drawn and risen by a frame, all cleared.
int cmb_AddDamageNumber(int32_t fighter, int32_t points, int kind);
void cmb_DrawDamageNumbers();
void cmb_ClearDamageNumbers();
void cmb_FreeDamageNumbers();
// Attaches (or with no weapon removes) the weapon model of a person's figure.
int cmb_AttachWeaponModel(PlayerRecord* p);

// Whether a battle command comes from the machine that decides the battle
// (for 81, 82 and 85).
int cmb_FromDecider(const cm_Command* cmd);
// Whether an order (command 80, its 44-byte slot) comes from a machine that
// may give it: the deciding machine, the machine that leads the fighter's
// side, or for a defeat notice the machine of the side that gives up.
int cmb_OrderSenderAllowed(const cm_Command* cmd, const uint8_t* slot44);
