// Kidnapping, captivity and ransom.
#pragma once

#include <cstdint>

struct Handlung;

void he_AllocEntfuehren(Handlung* h);
void he_RunEntfuehren(Handlung* h);
void he_AllocSpielerEntfuehrt(Handlung* h);
void he_RunSpielerEntfuehrt(Handlung* h);
void he_AllocLoesegeld(Handlung* h);
void he_RunLoesegeld(Handlung* h);
// The ransom asked of a captive with the rounds of captivity left and the
// wealth given: 10, 6, 4 or 2 percent of the wealth up to 1604000.
int32_t he_RansomDemand(int rounds_left, int32_t wealth);
