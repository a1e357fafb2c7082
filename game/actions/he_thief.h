// Pickpockets, protection money, business inspection and the patrol in
// the countryside (action types 97 to 101).
#pragma once

#include <cstdint>

#include "he_schutzgeld.h"

struct Handlung;

void he_AllocTaschendieb(Handlung* h);
void he_RunTaschendieb(Handlung* h);
void he_AllocSchutzgeld(Handlung* h);
void he_RunSchutzgeld(Handlung* h);
void he_AllocSchutzgeldMsg(Handlung* h);
void he_RunSchutzgeldMsg(Handlung* h);
void he_AllocBetriebsPruefung(Handlung* h);
void he_RunBetriebsPruefung(Handlung* h);
void he_AllocUmlandPatrol(Handlung* h);
void he_RunUmlandPatrol(Handlung* h);

// What a pickpocket of a talent takes from one victim before it is put into
// the town's coins: 4m + 2 draws of m(m + 1), m = talent / 42 + 1; drawn
// from this machine's generator.
int he_PickpocketSum(int talent2);
// The protection money asked of a business of that value.
int32_t he_ProtectionDemand(int32_t value);
// An inspector's fine on a business of that value and condition (0..100),
// with or without a worn cart; 0 when the business passes.
int32_t he_InspectionFine(int32_t value, int condition, bool defect);
