// The in-game interface as the session and the round screens use it: the
// HUD, the panels, the parchment scroll, the season's daylight, the town
// map, the tutorial and the options' values.
#pragma once

#include <cstdint>

struct GameTime;

// Each returns 1 when done (a query its answer), its failure value else.
int sv_SetSeasonDayTimes(const GameTime* t);
int ob_LoadLandkarteBitmap();
int sv_CreateHud();
int sv_FreeHud();
int hk_SetDefaults();
int hk_Init();
int FTStartTutorial();
int FTStopTutorial();
int sv_RestorePanels();
int sv_ShowPanels();
int sv_ShowScroll();
int sv_HideScroll();
int menu_LoadThumbnail(const char* path);
int sv_ClearStatusTexts();
int auf_InitAuftraege();
int menu_GetDifficulty();
int FTIsActionAllowed(int action);
