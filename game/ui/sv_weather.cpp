// The tables of the day's weather; the day start fills them.
#include "sv_weather.h"

int32_t sv_RainPerHour[2 * SV_DAY_HOURS];
float sv_WindPerHour[2 * SV_DAY_HOURS];
d3t_RainInfo* sv_Rain;
d3t_SnowInfo* sv_Snow;
d3sky_Sky* sv_Sky;
d3sky_Layer* sv_SkyLayers[SV_SKY_LAYERS];
uint32_t sv_FlashStart, sv_FlashTicks;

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
