// The 2D engine's tables that both display backends fill and the game
// reads: the forms and where the pointer is.
#include "d2_ui.h"

d2_Form d2_Forms[D2_MAX_FORMS];
int d2_PointerX, d2_PointerY;
