// Catastrophes that strike buildings: a great fire that spreads through a
// group of neighbouring buildings, the fire of one house, and a storm.
#pragma once

#include <cstdint>

struct Handlung;
struct GebaeudeInst;

enum {
  HE_EVT_GROSS_BRAND = 78, HE_EVT_BRAND = 79, HE_EVT_WIRBELSTURM = 80,
  HE_GROUP_NEIGHBOURS = 15, HE_BRAND_FIGHTERS = 16, HE_BRAND_STRENGTH = 25,
};

void he_AllocEvtGrossBrand(Handlung* h);
void he_RunEvtGrossBrand(Handlung* h);
void he_AllocEvtBrand(Handlung* h);
void he_RunEvtBrand(Handlung* h);
void he_AllocEvtWirbelsturm(Handlung* h);
void he_RunEvtWirbelsturm(Handlung* h);

// Where a building stands: its scene object's world position (fire) or its
// own position vector (storm). 1 when known. Tests point these at fixtures.
struct he_FireServices {
  int (*world_pos)(const GebaeudeInst* g, float out[3]);
  int (*own_pos)(const GebaeudeInst* g, float out[3]);
};
extern he_FireServices he_FireSvc;
void he_ResetFireServices();

// The strength a house fire of base strength burns with: scaled by the
// distance to the nearest watch house (0.001 per unit, at most 1.5), the
// base itself when the town has none.
int he_BrandStrength(GebaeudeInst* g, int base);
// The neighbours of a start building within the radius (a box test in each
// coordinate), in building order, at most HE_GROUP_NEIGHBOURS; their number.
int he_CatastropheGroup(const GebaeudeInst* start, int radius, bool fire, int32_t out[HE_GROUP_NEIGHBOURS]);
// Whether a building can be struck by a great fire (fire) or a storm.
bool he_CatastropheCandidate(const GebaeudeInst* g, bool fire);
