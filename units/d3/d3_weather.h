// Rain, snow, sky layers and sunbeams of the town scene, as the hourly
// weather and the thunder of the shell drive them.
#pragma once

#include <cstdint>

struct d3t_RainInfo;
struct d3t_SnowInfo;
struct d3sky_Sky;
struct d3sky_Layer;
struct d3_Object;

// Particle counts and drift: a list of `commands` commands, each a command
// word and its arguments (0 count; 1 count, time: fade to the count; 2 drift
// x, drift z, time: wind change). 0 on success, -1 when nothing was set.
int d3t_SetRainDrops(d3t_RainInfo* rain, int commands, ...);
int d3t_SetSnowFlakes(d3t_SnowInfo* snow, int commands, ...);
// Updates and draws one frame of the effect.
void d3t_DrawRain(d3t_RainInfo* rain);
void d3t_DrawSnow(d3t_SnowInfo* snow);

// Sky layers: the texture and its mapping values, the fade to a target
// alpha over a time in ms, the scroll speed; the current alpha (0 faded out,
// 255 fully in; -1 no layer) and texture name ("" none).
int d3sky_SetLayerTexture(d3sky_Layer* layer, const char* name, const float values[3]);
int d3sky_SetLayerFade(d3sky_Sky* sky, d3sky_Layer* layer, int alpha, float ms);
int d3sky_SetLayerSpeed(d3sky_Sky* sky, d3sky_Layer* layer, float speed);
int d3sky_LayerAlpha(const d3sky_Layer* layer);
const char* d3sky_LayerTexture(const d3sky_Layer* layer);

// The sunbeams at the light "pLicht" of the current universe; null when
// they could not be made. Fading out removes them.
d3_Object* d3t_CreateSunbeams();
// The sunbeams object of the scene (null when none); kept at its light once
// per frame by the object tools' update.
extern d3_Object* d3t_Sunbeams;
void d3t_UpdateSunbeams(d3_Object* beams);
void d3t_FadeOutSunbeams(d3_Object* beams, int remove);
