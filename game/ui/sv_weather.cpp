// The tables of the day's weather; the day start fills them.
#include "sv_weather.h"

#include <cstdio>

#include "d3sky.h"

// Keeps the weather and sky state that other code shares, and changes the texture of one sky layer
// at a time. sv_SkyLayers and sv_SkyLayerNames go by the same slot number, so a layer must be in
// its slot before a preset can be applied to it.
int32_t sv_RainPerHour[2 * SV_DAY_HOURS];
float sv_WindPerHour[2 * SV_DAY_HOURS];
int sv_WinterMode;
int sv_RainChance, sv_SnowChance;
d3t_RainInfo* sv_Rain;
d3t_SnowInfo* sv_Snow;
d3_Sky* sv_Sky;
d3_SkyLayer* sv_SkyLayers[SV_SKY_LAYERS];
char sv_SkyLayerNames[SV_SKY_LAYERS][64];
uint32_t sv_FlashStart, sv_FlashTicks;
int sv_LastWeatherHour = -1;

const sv_SkyPreset sv_FairSkies[SV_FAIR_SKIES] = {
    {"Sky_Schoen_01", {3.0f, 0.8f, -0.25f}}, {"Sky_Schoen_02", {3.0f, 0.8f, -0.25f}},
    {"Sky_Leicht_01", {3.0f, 0.8f, -0.25f}}, {"Sky_Leicht_02", {3.0f, 0.8f, -0.25f}},
    {"Sky_Mittel_01", {3.0f, 0.8f, -0.25f}}, {"Sky_Mittel_02", {3.0f, 0.8f, -0.25f}},
    {"Sky_Mittel_03", {3.0f, 0.8f, -0.25f}},
};
const sv_SkyPreset sv_BadSkies[SV_BAD_SKIES] = {
    {"sky_schwer_01", {3.0f, 0.8f, -0.25f}},
    {"sky_schwer_02", {3.0f, 0.8f, -0.25f}},
    {"sky_dunkel_01", {3.0f, 0.8f, -0.25f}},
};

int sv_SetSkyLayerTexture(int slot, const sv_SkyPreset* preset) {
  // The range test comes first because it guards the array read; a refused call leaves texture and
  // name as they were.
  if (slot < 0 || slot >= SV_SKY_LAYERS || !preset || !sv_SkyLayers[slot]) return 0;
  d3sky_SetLayerTexture(sv_SkyLayers[slot], preset->name);
  // Copies the text, cut to 63 characters, so the record does not depend on the preset's lifetime.
  snprintf(sv_SkyLayerNames[slot], sizeof sv_SkyLayerNames[slot], "%s", preset->name);
  return 1;
}
