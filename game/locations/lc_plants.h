// The tree plots of a forestry: the plant types, the 64 plots of its plant
// map on the interior floor, their growth and their 3D models.
#pragma once

#include <cstdint>

struct PlantRecord;
struct d3_Object;

#pragma pack(push, 1)
struct PflanzenTyp {
  uint16_t id;         // object prototype; 0 ends the table
  char name[64];
  uint8_t size;        // side of the square a plant takes, in floor tiles
  uint8_t divisor;     // stages per model
  uint8_t max_stage;
};
#pragma pack(pop)
static_assert(sizeof(PflanzenTyp) == 69);

extern const PflanzenTyp PflanzenTypen[];
enum { PFL_EMPTY = 255 };

// The next plot id handed out (saved with the game; loaded from the
// planting command in a network game).
extern int32_t pfl_NextPlotId;

const PflanzenTyp* pfl_FindPlantType(int id);
PlantRecord* pfl_FindPlotAt(PlantRecord* map, int x, int y);
PlantRecord* pfl_FindPlotByObject(PlantRecord* map, const d3_Object* object);
PlantRecord* pfl_FindPlotById(PlantRecord* map, int32_t id);
PlantRecord* pfl_FindPlotCovering(PlantRecord* map, int x, int y);
int pfl_CanPlant(PlantRecord* map, int x, int y, int size);
PlantRecord* pfl_SetPlot(PlantRecord* map, int x, int y, int type, int autumn);
// Loads the plot's model (the autumn variant with the flag) into the
// current universe, placed on the current floor; 1 loaded, 0 not.
int init_SetPflanzenMap(PlantRecord* plot, int autumn);
void pfl_GrowPlots(PlantRecord* map);
void pfl_ShowPlots(PlantRecord* map);
void pfl_HidePlots(PlantRecord* map);
// Drops the plot's model.
void pfl_DropModel(PlantRecord* plot);
