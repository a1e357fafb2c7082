// The F12 panel of the building hotkeys.
#include "err.h"
#include "hk.h"

// NOT BUILT YET
void hk_ShowPanel() { err_Message("hk_ShowPanel(): not built yet"); }
