// What the planting mode and the drinking party compute.
#pragma once

#include <cstdint>

struct GebaeudeInst;

enum { OB_MAX_SEEDS = 8 };
// Half a plant kind's price at full condition, at least 1024 credits.
int32_t ob_PlantPrice(int plant_kind);
// The seed prototypes of the plot building's seed store (at most eight);
// -1 without a seed store.
int ob_SeedCount(GebaeudeInst* building, int out[OB_MAX_SEEDS]);
// The party's largest amount in coins: 1000, or the cash when it is less.
int32_t ob_PartyMaximum(int32_t cash_coins);
