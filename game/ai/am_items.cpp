#include "am_deeds.h"
bool am_BindItemHandlers(int, am_Handlers*) { return false; }
