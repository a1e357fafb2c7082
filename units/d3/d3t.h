// Effect buffers of the 3D engine (particles, rain).
#pragma once

#include <cstdint>

int d3t_Init();
void d3t_Shutdown();
void d3t_Update();
int d3t_CutsceneRain();
void d3t_DrawRain();
// Ground height at a position through the supermap of the current floor,
// 0 without a floor.
float d3t_GetGroundHeight(const float pos[3]);
