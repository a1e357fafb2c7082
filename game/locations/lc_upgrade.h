// The upgrade dialog: the tree of a room's upgrades, bought for money or
// action points.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct HandlungRequest;

// The dialog for the room of the given type in the building (253 the
// building's outer room), a modal loop until a right click.
void lc_HandleUpgrade(GebaeudeInst* g, int room_type);
// The price of an upgrade in credits at a difficulty 0..4: half the base
// price at 0 up to one and a half times at 4.
int lc_UpgradePrice(int obj_prot, int difficulty);
// The upgrade a click on the tree names: the prototype for the clicked ids
// 206 + 0 .. 206 + 730, -1 for any other id.
int lc_UpgradeOfClick(int clicked);
// Buys an upgrade that is not installed, asking with `ask` (the dialog's
// question box: non-zero for yes): a money upgrade checks and takes the
// price of the account that pays (the occupant's purse or, for the town's
// buildings, the treasury that pays upgrades), a points upgrade the
// current player's action points (text 116 when they lack), and the
// installing action is posted in the same group "upgrade" (type 12 for a
// new object of kind 6, else type 2 bound to the room). Whether the
// request went out; it waits for it.
bool lc_BuyUpgrade(GebaeudeInst* g, ObjektInst* contact, int prot, int (*ask)(intptr_t text, int flags));
// The action that installs an upgrade of the building (or of the room
// object contact) for its owner: type 12 for a new object of kind 6, else
// type 2.
HandlungRequest lc_UpgradeRequest(GebaeudeInst* g, ObjektInst* contact, int prot, int32_t owner_id);
