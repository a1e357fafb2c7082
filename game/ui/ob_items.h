// The usable items of the persons' inventories (their table and activity
// queries) and where a cart stands.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;

// What a use of an item is asked to do: the item, the first and second
// target (a person's or building's id; set by the computer players, -1 from
// the dialogs), whether the effect took (1) or failed (0), and whether a
// handler has told the user already.
struct ItemUse {
  ObjektInst* item;
  int32_t target1;
  int32_t target2;
  int32_t success;
  int32_t reported;
};
// An item's effect: 0 refuses the use (no target, target missing), any
// other value lets it go on.
typedef int (*ob_ItemHandler)(PlayerRecord* user, ItemUse* use);

// One usable item: its prototype, how long its effect lasts (0 instant),
// the law its use breaks (-1 none), the weight the computer players give
// it, its effect bit (0 none) and its effect (none for items whose effect
// is only their being active).
struct UsableItemRow {
  uint16_t prot;
  uint16_t zero;
  int32_t minutes;
  int32_t law;
  float factor;
  uint32_t effect_bit;
  ob_ItemHandler handler;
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

// Result codes of ob_UseItem below 0.
enum {
  OB_USE_NO_USER = -1, OB_USE_NO_RECORD = -2, OB_USE_NO_ITEM = -3, OB_USE_NOT_USABLE = -4, OB_USE_USED_BEFORE = -5,
};
// Uses one item for a person: checks, runs the effect, marks the effect bit,
// keeps a lasting item running or consumes an instant one, books the crime
// of the item's law and tells a human user the result. A code above, 0 when
// the effect refused, else the effect's result (1 without one). Every change
// goes out as a command.
int ob_UseItem(PlayerRecord* user, ItemUse* use);
// 1 when the person may use the item by the kind of its workplace; 0
// without a person or a workplace.
int ob_CanUseItem(const PlayerRecord* p, int prot);
// A finished text in the use-object form until a right click closes it.
void ob_NotizPanel(const char* text);

// The effects of the usable items.
int ob_ItemPamphletGuard(PlayerRecord* user, ItemUse* use);
int ob_ItemWeaponCare(PlayerRecord* user, ItemUse* use);
int ob_ItemTalent(PlayerRecord* user, ItemUse* use);
int ob_ItemAffection(PlayerRecord* user, ItemUse* use);
int ob_ItemDiscord(PlayerRecord* user, ItemUse* use);
int ob_ItemOneTalent(PlayerRecord* user, ItemUse* use);
int ob_ItemSlander(PlayerRecord* user, ItemUse* use);
int ob_ItemTwoTalents(PlayerRecord* user, ItemUse* use);
int ob_ItemAdmirers(PlayerRecord* user, ItemUse* use);
int ob_ItemQuarrel(PlayerRecord* user, ItemUse* use);
int ob_ItemActionPoints(PlayerRecord* user, ItemUse* use);
int ob_ItemVitality(PlayerRecord* user, ItemUse* use);
int ob_ItemInfect(PlayerRecord* user, ItemUse* use);
int ob_ItemClearBuilding(PlayerRecord* user, ItemUse* use);
int ob_ItemMarker(PlayerRecord* user, ItemUse* use);
int ob_ItemCure(PlayerRecord* user, ItemUse* use);
int ob_ItemDummy(PlayerRecord* user, ItemUse* use);
// The illness bits ob_ItemCure clears from an illness word (0 none).
uint32_t ob_CureMask(uint32_t illness);
// The three persons an item picks (slots, -1 where none was found): for
// slander every pick holds an office and is not the target; for admirers
// every pick is of the user's other sex and the first holds an office.
// Draws come from the interface's own generator.
void ob_PickThree(const PlayerRecord* user, const PlayerRecord* target, bool admirers, int out[3]);
