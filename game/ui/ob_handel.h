// The trade panels that rooms and contacts open.
#pragma once

struct GebaeudeInst;

// The trade panel in buy mode for a building's goods.
void ob_HandelEinkauf(GebaeudeInst* g);
// The trade panel in a mode (1 buy at a building of the town, 2 sell at a
// trading post, 4 buy from afar at a trading post) for a building.
void ob_Handel(GebaeudeInst* g, int mode);
// The storage options of a building's contents.
void ob_LagerOptionen(GebaeudeInst* g);
// The master's certificate of a workshop.
void ob_Meisterbrief(GebaeudeInst* g);
