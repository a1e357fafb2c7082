// Rain, snow and sunbeams of the town scene, as the hourly
// weather and the thunder of the shell drive them.
#pragma once

#include <cstdint>

struct d3_Object;
struct d3_Texture;

// ---- rain and snow ----------------------------------------------------------
// Screen-space fields of drops or flakes in a box of side 2 around the
// camera that wraps around; they drift with the wind, fall, and are nudged
// along with the camera's moves and turns. What one machine shows: every
// random draw comes from the local generator.

// One drop or flake: camera-space position in [-1, 1), its own factors,
// and the two screen points of the last projection.
struct d3t_Drop {
  float X, Y, Z;
  float Length;        // rain: trail length factor; snow: size factor
  float Wind, Fall;
  float Screen[4];     // rain: head x, y, tail x, y; snow: top-left x, y, bottom-right x, y
};
static_assert(sizeof(d3t_Drop) == 40);

struct d3t_RainInfo {
  int32_t Count;
  int32_t Capacity;
  int32_t FadeFrom, FadeTo;
  d3t_Drop* Drops;
  float WindFrom[2];
  float Wind[2];
  float WindTo[2];
  int32_t LastTick;
  int32_t FadeStart, FadeEnd;
  int32_t WindStart, WindEnd;
  float CameraRotation[3];
  float CameraPosition[3];
};

struct d3t_SnowInfo {
  int32_t Count;
  int32_t Capacity;
  int32_t FadeFrom, FadeTo;
  d3t_Drop* Flakes;
  float WindFrom[2];
  float Wind[2];
  float WindTo[2];
  float Gust;
  int32_t LastTick;
  int32_t FadeStart, FadeEnd;
  int32_t WindStart, WindEnd;
  float CameraRotation[3];
  float CameraPosition[3];
  d3_Texture* Texture;
};

// Null when an allocation fails. The count is also the first capacity.
d3t_RainInfo* d3t_CreateRain(int count);
void d3t_DestroyRain(d3t_RainInfo* rain);
d3t_SnowInfo* d3t_CreateSnow(int count);
void d3t_DestroySnow(d3t_SnowInfo* snow);
// Particle counts and drift: a list of `commands` commands, each a command
// word and its arguments (0 count; 1 count, time: fade to the count; 2 drift
// x, drift z, time: wind change in thousandths; snow also 3 gust). 0 on
// success, -1 when a list could not grow (the rest is not run).
int d3t_SetRainDrops(d3t_RainInfo* rain, int commands, ...);
int d3t_SetSnowFlakes(d3t_SnowInfo* snow, int commands, ...);
// Updates and draws one frame of the effect.
void d3t_DrawRain(d3t_RainInfo* rain);
void d3t_DrawSnow(d3t_SnowInfo* snow);
// The steps of a frame, without drawing: count and wind at the time base's
// tick and the elapsed time factor; then the field's move by dt.
float d3t_StepRainTime(d3t_RainInfo* rain);
void d3t_UpdateRainDrops(d3t_RainInfo* rain, float dt);
float d3t_StepSnowTime(d3t_SnowInfo* snow);
void d3t_UpdateSnowFlakes(d3t_SnowInfo* snow, float dt);
// The rain's line colour for a count of drops.
uint32_t d3t_RainColour(int count);
// The two vertex buffers (also for device loss).
int d3t_CreateBuffers();
void d3t_ReleaseBuffers();
// The rain that scripts started (null when none); the frame draws it.
extern d3t_RainInfo* d3t_ScriptRain;


// ---- sunbeams ----------------------------------------------------------------
// The sunbeams at the light "pLicht" of the current universe; null when
// they could not be made (no such light, no stock object). Fading out
// removes them.
d3_Object* d3t_CreateSunbeams();
// The sunbeams object of the scene (null when none); kept at the camera and
// turned towards its light once per frame by the object tools' update.
extern d3_Object* d3t_Sunbeams;
void d3t_UpdateSunbeams(d3_Object* beams);
// The second argument has no effect.
void d3t_FadeOutSunbeams(d3_Object* beams, int unused);
void d3t_RemoveSunbeams(d3_Object* beams);
// Fade state of the sunbeams: 1 fading in, -1 fading out, 0 steady.
extern int d3t_SunbeamFade;
// smoothstep(a, b, x): 0 up to a, 1 from b, the cubic in between.
float d3t_SmoothStep(float a, float b, float x);
