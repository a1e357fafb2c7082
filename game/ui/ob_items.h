// The usable items of the persons' inventories (their table and activity
// queries) and where a cart stands.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;

// One usable item: its prototype, how long its effect lasts (0 instant),
// the law its use breaks (-1 none), the weight the computer players give
// it, and its effect bit (0 none).
struct UsableItemRow {
  uint16_t prot;
  uint16_t zero;
  int32_t minutes;
  int32_t law;
  float factor;
  uint32_t effect_bit;
};
enum { OB_ITEM_ROWS = 32 };
// The 32 rows and an end row whose prototype is 0; the row order is fixed.
extern const UsableItemRow ob_UsableItems[OB_ITEM_ROWS + 1];

// The row of a prototype and its index (the row count as index and null
// when the prototype is not usable).
const UsableItemRow* ob_FindItemRow(int prot, int* index);
const UsableItemRow* ob_GetItemRow(int prot, int* index);
// Where the expiry walk of the item effects (ob_UpdateItemEffects, 32 person
// slots a clock command) goes on next; setting it is for tests and tools.
int ob_ExpirySlot();
void ob_SetExpirySlot(int slot);
// Whether the first object of the prototype in the object table is a usable
// item, active and bound to the building.
bool ob_IsItemActiveFor(const GebaeudeInst* g, int prot);
// Whether the cart stands at the building: its figure within 1350 units of
// the building's scene object on every axis and idle, or the building the
// first one in the chain of the cart's holders.
int ob_IsKarrenAmZiel(const GebaeudeInst* g, const ObjektInst* cart);
// Raises a talent (0..4) of the person by a random amount that shrinks as
// the talent nears 252, with command 93; 1 when it could be raised, 0 for an
// index of 5 or more, a talent at 252 or no person. Its callers (the item
// effects, a course at the university) run on one machine, so the amount
// comes from that machine's own generator.
int ob_RaiseTalent(const PlayerRecord* p, int talent);

// The inventory window of a person (its player slot), inside a parent
// window (-1 the screen) at a place with a title: six slots over what the
// person carries, money left out. Only one is open at a time: opening it
// again gives the open one. Its handle, or -1.
int ob_OpenInventoryWindow(int parent, int x, int y, int owner_slot, int title);
// Once a frame of the owner's loop: the slots follow the inventory, the
// amounts picked in them ride at the cursor; true while any is picked.
bool ob_UpdateInventoryWindow();
void ob_CloseInventoryWindow();
// The open window (-1 none), a slot's amount picker (-1 free) and what it
// shows; and all picked amounts put back.
int ob_InventoryWindow();
int ob_InventorySlotObject(int slot);
int ob_InventorySlotProt(int slot);
void ob_ResetInventoryAmounts();
// The use-object dialog of an item: the success flag of its use, or 0.
int ob_UseObjectPanel(ObjektInst* item);
