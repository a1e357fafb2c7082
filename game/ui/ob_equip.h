// The thieves' equipment panel of a building.
#pragma once

struct GebaeudeInst;
// Opens the equipment panel for the building; 0 when it could not.
int ob_ThiefEquipment(GebaeudeInst* building);
