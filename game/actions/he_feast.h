// Pamphlets: a slander that spreads over the town for a day.
#pragma once

#include <cstdint>

struct Handlung;

void he_AllocPamphlet(Handlung* h);
void he_RunPamphlet(Handlung* h);

enum { HE_PAMPHLET_SLOTS = 768, HE_PAMPHLET_PER_RUN = 16, HE_PAMPHLET_MAX = 4 };
// The walk's strides over the person slots: none shares a factor with 768,
// so every walk visits each slot once.
extern const int32_t he_PamphletStrides[16];
