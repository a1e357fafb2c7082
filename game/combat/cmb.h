// Combat: the weapon table.
#pragma once

// Whether an object prototype has a row of non-zero type in the weapon table.
int cmb_IsWeapon(int obj_prot);
