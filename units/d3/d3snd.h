// 3D sound slots and the water-sound grid.
#pragma once

#include <cstdint>

int d3snd_Open(int slots);
void d3snd_Close();
void d3snd_Update();
int d3sndw_Open(int size);
void d3sndw_Close();
void d3sndw_Update();
