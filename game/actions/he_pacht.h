// The lease auction of a town building.
#pragma once

#include <cstdint>

struct Handlung;

enum { HE_PACHT = 103, HE_PACHT_BIDDERS = 8 };

void he_AllocPacht(Handlung* h);
void he_RunPacht(Handlung* h);
// The bidders for a minimum bid: living human persons first (in slot order),
// then the richest computer persons of kinds 3 to 5; none in jail, none
// short of the minimum. Their PlayerIDs; the count.
int he_PachtBidders(int32_t minimum, int32_t out[HE_PACHT_BIDDERS]);
