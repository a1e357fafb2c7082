// The equipment panel of the fighting men's buildings: the player hands
// weapons and items from the building's storage to its guards or thieves
// and takes them back. Every move is a command of the storage's goods.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;

enum { OB_EQUIP_ROWS = 16, OB_EQUIP_SLOTS = 6 };

struct ob_EquipmentSlot {
  int32_t picker;  // amount picker handle, -1 none
  int32_t prot;    // object prototype shown, 0 a free slot
};
struct ob_EquipmentRow {
  PlayerRecord* person;  // null: a free row
  int32_t frame, portrait, window;
  int32_t shown_vitality;  // what the row window shows, -1 nothing yet
  ob_EquipmentSlot slots[OB_EQUIP_SLOTS];
};
extern ob_EquipmentRow ob_EquipmentRows[OB_EQUIP_ROWS];

// Whether a person fights for his building: his worker class is of kind
// 10, 11 or 12.
bool ob_IsFighter(const PlayerRecord* p);
// The storage the panel hands out from: the building's first stock
// (prototype 42), else its first general store (278); null none.
ObjektInst* ob_EquipmentStorage(GebaeudeInst* g);
// Why one unit of a prototype may not go to a fighter: 0 it may, else the
// text shown (5621 the combat knows no such thing, 5623 he carries a
// weapon already, 5624 he may not use it). `weapon` names a weapon slot.
int ob_EquipRefusal(const PlayerRecord* fighter, int prot, bool weapon);

// Empties the row table (the interface objects must be gone with their
// form).
void ob_ResetEquipmentRows();
// Refreshes the rows against the room's characters: true when an amount
// is picked in a row's slot (and so shown at the cursor).
bool ob_RefreshEquipmentRows(int form, int window);
