// The market records of the nine towns: the table that the market module
// computes and the savegame stores.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gm_later.h"

enum { GM_MARKT_WAREN = 62 };

#pragma pack(push, 1)
struct MarktRecord {
  int32_t Einwohner;        // 0 population value at the current date
  int32_t EinwohnerFaktor;  // 4 in thousandths
  int32_t Prunk;            // 8 splendour value at the current date
  int32_t PrunkFaktor;      // 12 in thousandths
  MarktWare Waren[GM_MARKT_WAREN];  // 16
};
#pragma pack(pop)
static_assert(sizeof(MarktRecord) == 7952);
static_assert(offsetof(MarktRecord, Waren) == 16);

// Index = town index, 0 the town being played.
extern MarktRecord gm_Markt[9];

// Plant map of a garden made for a building record read from outside (the
// savegame): every plot empty, the building's type data pointing at it.
// Null when it cannot be allocated or the building is no garden.
struct GebaeudeInst;
struct PlantRecord;
PlantRecord* gm_NewPlantMap(GebaeudeInst* g);
