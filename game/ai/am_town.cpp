#include "am_deeds.h"
bool am_BindTownHandlers(int, am_Handlers*) { return false; }
