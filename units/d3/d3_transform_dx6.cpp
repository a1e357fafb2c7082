// Morph blending of game_ddraw: the streams and slots are the shared
// engine's; the software pipeline blends a morphing level's points itself
// when it transforms them, so a stock object needs no device mesh first.
#include "d3_anim.h"

void d3_PrepareMorphMesh(d3_StockObject*) {}
