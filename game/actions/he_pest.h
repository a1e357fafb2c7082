// The plague and its walk over the workshops of the town.
#pragma once

#include <cstdint>

struct Handlung;
struct GebaeudeInst;

enum { HE_EVT_PEST = 89 };

void he_AllocEvtPest(Handlung* h);
void he_RunEvtPest(Handlung* h);
// The first run: the plague house, the walk, the reapers and the figures.
void he_EvtPestStart(Handlung* h);
// How many of the workers catch the plague at a draw m (0..1): m x workers,
// all of them above 0.8, at least one.
int he_PestVictims(int workers, float m);
// The next building with an occupant whose type the plague visits (4, 8,
// 14, 18..22), walking the building table from the position by the
// stride; the position moves past it. Null when none is found.
GebaeudeInst* he_NextVisitable(int32_t* walk, int32_t stride);
