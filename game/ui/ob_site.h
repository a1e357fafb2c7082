// The panels that the outside sites and the robbers' camp open from their
// contacts: the feast, the training of fighters, the thieves' equipment,
// the harvest of a forestry's plots and its planting.
#pragma once

struct GebaeudeInst;
struct PlantRecord;

void ob_Gelage(GebaeudeInst* g);
void ob_Training(GebaeudeInst* g);
void ob_ThiefEquipment(GebaeudeInst* g);
// The harvest step of a forestry, once a frame while it is shown.
void ob_HandleErnte(GebaeudeInst* g, PlantRecord* map);
void ob_HandleBepflanzung(GebaeudeInst* g);
// The interface object of the forestry's planting button, -1 while it is
// not shown.
extern int ob_BepflanzungButton;
