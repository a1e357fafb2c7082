// A worker's harvest of a farm's plot.
#pragma once

#include <cstdint>

struct Handlung;

enum { HE_ERNTEN = 40 };

void he_AllocErnten(Handlung* h);
void he_RunErnten(Handlung* h);
// The units a plot of a growth stage yields: 2 to the power (stage - 1);
// nothing for an empty plot or a stage the plant cannot have.
int32_t he_HarvestYield(int stage, int max_stage);
// The growth handed to the harvest scripts: stage / divisor, a divisor of 0
// taken as 1.
int he_HarvestGrowth(int stage, int divisor);
// The farm's harvest script of a phase ("start" or "end") for a plant:
// "<script folder>locations/<farm>/<farm>_Ernten_<phase>_<plant>.esc"; 0
// when it does not fit the buffer.
int he_HarvestScriptPath(char* out, int size, const char* farm, const char* phase, const char* plant);
