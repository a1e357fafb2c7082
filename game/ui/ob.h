// Usable items of the persons' inventories, as the game model asks for them.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Whether the person holds the item and its effect is running.
bool ob_IsItemActive(const PlayerRecord* p, int obj_prot);
// Ends the item effects whose time is over (every clock step).
void ob_UpdateItemEffects();
