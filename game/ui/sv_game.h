// In-game interface entry points used by the game model.
#pragma once

#include <cstdint>

// Pennants of a building in the town scene.
int sv_RemoveWimpel(int32_t geb_id);
int sv_AddWimpel(int32_t geb_id, int32_t player_id);
// Shows the decorations of a residence room that stand for the given
// object prototypes (five numbers, 0 none) and hides the others.
int sv_ShowDekoObjekte(int32_t geb_id, int32_t room_obj_id, const int deko[5]);
struct PlayerRecord;
// Draws the segmented bar of one talent of a person (current value against
// its base) on the current window, with the given graphics entry.
void sv_DrawValueBar(int x, int y, const PlayerRecord* p, int talent, int entry);
