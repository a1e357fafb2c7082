// Combat: the weapon table and the units.
#pragma once

#include <cstdint>

// Whether an object prototype has a row of non-zero type in the weapon table.
int cmb_IsWeapon(int obj_prot);

// The combat unit of a person: 0 no unit; 1 a unit without a scene figure
// (its hit points filled); 2 a unit with a figure (position, rotation and
// hit points filled); -1 when it cannot be told.
int cmb_GetUnitPose(int32_t unit_id, float pos[3], float rot[3], int32_t* hit_points);
struct PlayerRecord;
// Whether a person's combat unit fights for this machine's player.
int cmb_IsOwnUnit(const PlayerRecord* p);

struct GebaeudeInst;
// The faction a building fights for: 0 the guard's mercenaries (also any
// building of no fighting trade), 1 robbers, 2 thieves.
int cmb_GetFaction(const GebaeudeInst* building);
// The attacker's booty from a building it has beaten, moved into the loot
// store of the base; its value.
int cmb_PayBooty(GebaeudeInst* target, GebaeudeInst* base, PlayerRecord* attacker, PlayerRecord* defender);
