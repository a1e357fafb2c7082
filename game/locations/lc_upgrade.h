// The upgrade dialog: the tree of a room's upgrades, bought for money or
// action points.
#pragma once

struct GebaeudeInst;

// The dialog for the room of the given type in the building (253 the
// building's outer room), a modal loop until a right click.
void lc_HandleUpgrade(GebaeudeInst* g, int room_type);
// The price of an upgrade in credits at a difficulty 0..4: half the base
// price at 0 up to one and a half times at 4.
int lc_UpgradePrice(int obj_prot, int difficulty);
// The upgrade a click on the tree names: the prototype for the clicked ids
// 206 + 0 .. 206 + 730, -1 for any other id.
int lc_UpgradeOfClick(int clicked);
