// Highway robbery and the attack on a building (action types 72 and 73);
// the raid (117) runs with the burglary.
#pragma once

struct Handlung;

void he_AllocUeberfall(Handlung* h);
void he_RunUeberfall(Handlung* h);
void he_RunAngriff(Handlung* h);

// Whether a band of a level (average talent / 42) goes for a cart of that
// cargo; any band takes a cart that passes close by.
bool he_BandTakesCargo(int level, int cargo);
// Whether an attack gets in: the building's defence slot value, the
// band's information (1, or from a spy report) and the draw (0..74).
bool he_AttackSucceeds(int defence_slot, float information, int draw);
