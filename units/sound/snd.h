// The game sound director.
#pragma once

#include <cstdint>

void snd_UpdateWeather();
void snd_UpdateAmbience();
void snd_UpdateQueue();
void snd_UpdateMusic();
