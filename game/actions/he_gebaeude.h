// The building business: offering a building for sale, renovating it,
// upgrading it to the next prototype, installing a room, tearing it down
// and a purchase offer for someone else's building. Each marks its
// building in the status word at byte 90 while it runs.
#pragma once

#include <cstdint>

struct Handlung;
struct GebaeudeInst;

// The status bits of a building these actions set and clear.
enum : uint16_t {
  HE_GEB_FOR_SALE = 0x0002, HE_GEB_RENOVATING = 0x0004, HE_GEB_UPGRADING = 0x0040,
  HE_GEB_ROOM_BUILDING = 0x0080, HE_GEB_OFFER = 0x0200, HE_GEB_TEARING_DOWN = 0x0400,
};

void he_AllocGebVerkaufen(Handlung* h);
void he_RunGebVerkaufen(Handlung* h);
void he_AllocGebRenovieren(Handlung* h);
void he_RunGebRenovieren(Handlung* h);
void he_AllocGebUpgraden(Handlung* h);
void he_RunGebUpgraden(Handlung* h);
void he_AllocGebRaumUpgraden(Handlung* h);
void he_RunGebRaumUpgraden(Handlung* h);
void he_AllocGebAbreissen(Handlung* h);
void he_RunGebAbreissen(Handlung* h);
void he_AllocGebKaufangebot(Handlung* h);
void he_RunGebKaufangebot(Handlung* h);

// Whether a buyer takes the building at the asking price on the given check
// (0 first) with the draw d (0..99): never on the first two checks.
bool he_SaleFindsBuyer(int32_t price, int32_t value, int check, int d);
// The hours an upgrade from one prototype to the next lasts (no god mode).
int he_UpgradeHours(int prot, int next_prot);
// The factor on the building's value below which a computer owner refuses
// an offer (before sympathy).
float he_OfferFactor(GebaeudeInst* g, int owner_slot);
