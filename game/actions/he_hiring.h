// A workshop hires workers and masters.
#pragma once

struct Handlung;

void he_AllocEinstellen(Handlung* h);
void he_RunArbeiterEinstellen(Handlung* h);
void he_RunMeisterEinstellen(Handlung* h);
// An installed object delivered after its making time.
void he_AllocUpgradeDummy(Handlung* h);
void he_RunUpgradeDummy(Handlung* h);
