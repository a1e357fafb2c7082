// The dark corner's informant and the effects of usable items on buildings
// (action types 116, 118 and 119).
#pragma once

struct Handlung;
struct ParticleSystem;
struct UsableItemRow;
struct d3_Object;

void he_AllocDunkleEcke(Handlung* h);
void he_RunDunkleEcke(Handlung* h);
void he_AllocObjektEffekt(Handlung* h);
void he_RunObjektEffekt(Handlung* h);
void he_AllocGebRaeumen(Handlung* h);
void he_RunGebRaeumen(Handlung* h);
// The smoke and the dots of the two items, on a building's scene object.
ParticleSystem* he_EffektRauch(d3_Object* o);
ParticleSystem* he_EffektPunkte(d3_Object* o);

// The row of a usable item (its duration in minutes), null none; the
// interface's item table by default, a test may put its own here.
extern const UsableItemRow* (*he_ItemRow)(int prot);
