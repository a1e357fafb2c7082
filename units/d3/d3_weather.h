// Rain, snow and sunbeams of the town scene, as the hourly
// weather and the thunder of the shell drive them.
#pragma once

#include <cstdint>

struct d3t_RainInfo;
struct d3t_SnowInfo;
struct d3_Object;

// Particle counts and drift: a list of `commands` commands, each a command
// word and its arguments (0 count; 1 count, time: fade to the count; 2 drift
// x, drift z, time: wind change). 0 on success, -1 when nothing was set.
int d3t_SetRainDrops(d3t_RainInfo* rain, int commands, ...);
int d3t_SetSnowFlakes(d3t_SnowInfo* snow, int commands, ...);
// Updates and draws one frame of the effect.
void d3t_DrawRain(d3t_RainInfo* rain);
void d3t_DrawSnow(d3t_SnowInfo* snow);
// The day's rain and snow, made with a capacity of `count` particles (their
// count starts at 0); null when they could not be made. Destroying frees
// the record with its particle list.
d3t_RainInfo* d3t_CreateRain(int count);
d3t_SnowInfo* d3t_CreateSnow(int count);
void d3t_DestroyRain(d3t_RainInfo* rain);
void d3t_DestroySnow(d3t_SnowInfo* snow);

// The sunbeams at the light "pLicht" of the current universe; null when
// they could not be made. Fading out removes them.
d3_Object* d3t_CreateSunbeams();
// The sunbeams object of the scene (null when none); kept at its light once
// per frame by the object tools' update.
extern d3_Object* d3t_Sunbeams;
void d3t_UpdateSunbeams(d3_Object* beams);
void d3t_FadeOutSunbeams(d3_Object* beams, int remove);
