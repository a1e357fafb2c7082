// Figures of the scene used by the game model (carts and their draught figures).
#pragma once

#include <cstdint>

// Makes the figure of a cart; scene_geb_id is the outside site whose scene
// holds it (-1 for the town scene). Returns the figure handle, 0 on failure.
uint32_t ch_CreateCartFigure(int32_t cart_obj_id, int cart_prot, int32_t scene_geb_id,
                             int32_t holder_geb_id, int texture_set);
// The stock model of a cart prototype (308 small, 309 middle, 310 big),
// null for any other.
const char* ch_CartModel(int cart_prot);
// Destroys a figure in its own scene.
int ch_DestroyFigure(uint32_t figure);
// Takes another texture set for a cart figure.
int ch_SetCartTexture(uint32_t figure, int texture_set);
// The position of a scene object in its scene; false when the object is
// unknown (out stays untouched).
bool ch_GetSceneObjectPos(uint32_t scene_obj, float out[3]);
// Rebuilds the supermap of the town universe from its current floor and
// makes the figure update refresh its data of the town (system message 12).
int ch_RebuildTownSupermap();
// The town supermap: its size in cells, the cell of a world position (false
// outside) and the world position of a cell.
int ch_TownSupermapSize();
bool ch_TownSupermapCell(const float pos[3], int* x, int* y);
bool ch_TownSupermapPos(int x, int y, float out[3]);
// Creates a person's figure from a model in a universe, at the named dummy of
// the building's scene object (or the town's), named "sp_%i" with the
// PlayerID and linked to the person; the figure handle, 0 on failure.
struct PlayerRecord;
struct GebaeudeInst;
uint32_t ch_CreatePersonFigure(PlayerRecord* p, const char* model, int universe, GebaeudeInst* g,
                               const char* dummy);
// One frame of the town's ambient animals with the town's season, doors
// and detail setting (the 3D view's input step calls it).
void ch_UpdateAnimals();
