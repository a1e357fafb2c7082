#include "am_deeds.h"
bool am_BindZunftHandlers(int, am_Handlers*) { return false; }
