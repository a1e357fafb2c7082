// The trade panels that rooms and contacts open.
#pragma once

struct GebaeudeInst;

// The trade panel in buy mode for a building's goods.
void ob_HandelEinkauf(GebaeudeInst* g);
