// In-game interface entry points used by the game model.
#pragma once

#include <cstdint>

// Pennants of a building in the town scene.
int sv_RemoveWimpel(int32_t geb_id);
int sv_AddWimpel(int32_t geb_id, int32_t player_id);
// Shows the decorations of a residence room that stand for the given
// object prototypes (five numbers, 0 none) and hides the others.
int sv_ShowDekoObjekte(int32_t geb_id, int32_t room_obj_id, const int deko[5]);
