// Helpers shared by the director's source files.
#pragma once

#include <cstdint>

#include "snd.h"

// Sample-system time: tick counter x 13.
uint32_t snd_Now();
// A draw 0..n-1 from the director's random source (0 for n <= 0).
int snd_Rand(int n);
// A draw / 32767, in 0..1.
float snd_RandFloat();
// The season of the clock, always 0..3.
int snd_Season();
// The current location: the building shown, else the building of the
// visited object location; null outside.
GebaeudeInst* snd_CurLocation();
// The trace text (formatted, no output).
void snd_Tracef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

void snd_ResetWeather();
void snd_ResetMusic();
