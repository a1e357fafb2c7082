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
// Sets (on non-zero) or clears the selection of a person's fighter; nothing
// when the person fights in no battle here.
void cmb_MarkSelected(const PlayerRecord* p, int on);

struct GebaeudeInst;
struct CutsceneEntry;
// The faction a building fights for: 0 the guard's mercenaries (also any
// building of no fighting trade), 1 robbers, 2 thieves.
int cmb_GetFaction(const GebaeudeInst* building);
// The attacker's booty from a building it has beaten: 7.0 to 11.9 % of the
// defender's cash (counted up to 640000) and 80 to 99 % of each good in the
// target's stock, moved into the loot store of the base. The value in
// money, goods at market price.
int cmb_PayBooty(GebaeudeInst* target, GebaeudeInst* base, PlayerRecord* attacker, PlayerRecord* defender);
// The share (0..1) of every cart's cargo taken by the raiders of the entry;
// the value.
int cmb_LootCarts(const CutsceneEntry* entry, GebaeudeInst* base, PlayerRecord* attacker, PlayerRecord* defender,
                  float share);
// The parts of a booty: the money from capped cash with a draw of 0..49,
// a good's share (at least 1) with a draw of 0..19.
int32_t cmb_RaidMoney(int32_t cash, int draw);
int32_t cmb_GoodsShare(int32_t quantity, int draw);
// A booty counted into the attacker's family total and the base's counter.
void cmb_AddBootyTotals(PlayerRecord* attacker, GebaeudeInst* base, int32_t value);
// Lists up to six living persons who work in the building as the fighters
// of a side of the entry (attacking non-zero: the attackers); the number.
int cmb_ListFighters(CutsceneEntry* entry, int attacking, GebaeudeInst* building);
