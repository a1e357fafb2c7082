// The scene side of buildings and plant plots, as the building commands
// reach it: universes, object groups, building sites and plots.
#pragma once

#include <cstdint>

#include "lc_plants.h"

struct GebaeudeInst;
struct ObjektInst;
struct PlantRecord;

// The universe of a room object or of a building's type; -1 when none is
// loaded.
int init_GetObjektUniverse(const ObjektInst* room);
int init_GetGebaeudeUniverse(const GebaeudeInst* g);

enum { LC_GROUP_NAMES = 4, LC_GROUP_NAME = 96 };
// Loads the first existing file of the candidate object groups into the
// town universe at the position and rotation, lifted to the ground, and
// names it for the building; with `replace` the building's old scene object
// leaves the quadtree and is disposed, and the upgrade effect, season
// textures, torches, lighting and chimney smoke follow. 1 loaded, 0 none of
// the files exists, -1 a file could not be loaded.
int init_LoadGebaeudeGroup(GebaeudeInst* g, const char names[LC_GROUP_NAMES][LC_GROUP_NAME],
                           const float pos[3], const float rot[3], int replace);
// Clears the building site of a new building (the objects standing on it)
// registers the plot size of its object and lays its paths to the road;
// non-zero on success.
int lc_ClearBauplatz(GebaeudeInst* g);
// Takes the building's scene object out of the quadtree, disposes it and
// stops its script; non-zero on success.
int init_RemoveGebaeudeScene(GebaeudeInst* g);

// Plant plots of a garden building (the plant types in lc_plants.h).
// The plot at (x, y) of the building's plant map, null when there is none.
PlantRecord* pfl_GetPlot(GebaeudeInst* g, int x, int y);
// Whether the plot at (x, y) is free for a plant of the size.
int pfl_PlotFree(GebaeudeInst* g, int x, int y, int size);
// Sets or replaces the plant of a plot with a new running plant id and its
// model in the building's universe; the plot or null.
PlantRecord* pfl_SetPlot(GebaeudeInst* g, int x, int y, int type, int keep_id);
// Removes the plant's scene object and clears the plot's model.
int init_SetPflanzenMap(GebaeudeInst* g, PlantRecord* plot, int model);
// The running plant plot counter (loaded from the command in a network game).
int pfl_SetPlantCounter(int32_t next);
