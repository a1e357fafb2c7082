// The hotkeys' view of the town view's entry request and focus building.
#include "sv_hover.h"
#include "sv_view.h"

int sv_EntryPending() { return QuickJump.Active ? 1 : 0; }

GebaeudeInst* sv_GetFocusedGebaeude() { return sv_FocusGebaeude; }
