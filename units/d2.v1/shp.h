// Shapes on the display device: the queue of 2D quads.
#pragma once

#include <cstdint>

void shp_FlushQuads();
void shp_EndQuads();
