// The law book panels are not built yet.
#include "err.h"
#include "ob_gesetzbuch.h"

// NOT BUILT YET
void ob_Gesetzbuch(int) { err_Message("ob_Gesetzbuch(): not built yet"); }
