// Footpaths on the town floor: when a building has been put on its site, a
// path is laid from the front of its plot and from its door to the nearest
// road, avoiding the other free plots, and painted with the path texture.
// Also the plot-size table of the site kinds those plots are cut from.
#pragma once

#include <cstdint>

struct d3_Object;
struct d3_Floor;
struct d3_Supermap;
struct BKSize;

// Ground types of the supermap the paths read and write.
enum { RD_GROUND_BLOCKED = 0, RD_GROUND_PAVED = 6, RD_GROUND_PATH = 11, RD_NO_CHANGE = 255 };
enum { RD_PATH_POINTS = 1024 };

// Set when paths were painted onto the town floor: the town frame rebuilds
// the floor's tiles and clears it.
extern int rd_FloorDirty;
// The texture slots of the simple and the splendid path of the town floor,
// as the last path operation found them.
extern int rd_EinfacherWeg, rd_PrunkWeg;

// The town floor with the supermap the paths are searched on.
struct rd_Ground {
  d3_Floor* floor;
  d3_Supermap* map;
};

// A list of floor tiles (x, z) from a path's start to its goal.
struct rd_Path {
  int32_t count;
  uint16_t pts[RD_PATH_POINTS][2];
};

// The plot size row of a site kind, by name in any case; null when none.
BKSize* rd_GetBKSize(const char* name);
// Appends the plot size row of a kind, measured from the object's model
// (its box in the object's own frame); 1 added, 0 a row of that name exists
// already, the table is full or the object has no model.
int rd_RegisterBKSize(const char* name, d3_Object* object);
// The path texture slots of a floor: the simple path (slot 2 when no slot
// name contains "EINFACHER_WEG") and the splendid path (slot 1 when none
// contains "PRUNK_WEG").
void rd_FindPathTextures(const d3_Floor* floor, int* simple, int* splendid);
// Floor tile coordinates of a point given in the site's frame.
void rd_PunktZuKachel(float* x, float* z, const float local[3], const d3_Object* site, const d3_Floor* floor);
// Rasterises a quadrilateral given in tile coordinates: every sampled tile
// inside the floor takes the texture (unless 255) and its supermap cell the
// ground type (unless 255).
void rd_FuelleViereck(rd_Ground* g, const float corners[4][2], int texture, int ground);
// Blocks the plot of one site on the supermap (nothing for an unknown kind).
void rd_AllBauplatzToSupermap(rd_Ground* g, d3_Object* site);
// Blocks the plot of every free site of the town.
void rd_AllePlaetzeSperren(rd_Ground* g);
// A path of tiles from (x, z) to the target, or to the nearest road cell
// when the target is negative; false when there is none.
bool rd_WegSuchen(rd_Ground* g, int x, int z, int tx, int tz, rd_Path* out);
// Lays and paints the paths of a building just put on its site; 1 when
// they were painted, else 0 with nothing painted.
int rd_InitPaths(d3_Object* building, int prot);
