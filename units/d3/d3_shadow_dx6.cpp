// The shadows of game_ddraw under the names the game calls.
#include "d3s.h"
#include "err.h"

// NOT BUILT YET
void d3s_RemoveObjectShadows(d3_Object*) { err_Message("d3s_RemoveObjectShadows(): not built yet"); }

// NOT BUILT YET
void d3s_RemoveShadowLight(d3_Object*) { err_Message("d3s_RemoveShadowLight(): not built yet"); }
