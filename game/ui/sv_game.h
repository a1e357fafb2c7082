// In-game interface entry points used by the game model.
#pragma once

#include <cstdint>

// Pennants of a building in the town scene: removed (the number), and put
// at the flag markers of its model in the coat of arms of the person (-1:
// the building's occupant) when that person is of kind 5, 6 or 7 (the
// number put up).
int sv_RemoveWimpel(int32_t geb_id);
int sv_AddWimpel(int32_t geb_id, int32_t player_id);
// After a load: the pennants of every family building again (the number of
// buildings).
int sv_RefreshAllWimpel();
// The scene walks of the pennants: flag markers, recolouring (arg: the
// texture set), collecting.
struct d3_Object;
signed char sv_WimpelAtFahneCallback(d3_Object* o, void* arg);
signed char sv_RecolorWimpelCallback(d3_Object* o, void* arg);
signed char sv_CollectWimpelCallback(d3_Object* o, void* arg);
// Shows the decorations of a residence room that stand for the given
// object prototypes (five numbers, 0 none) and hides the others, when that
// room's scene is the one shown; the number shown.
int sv_ShowDekoObjekte(int32_t geb_id, int32_t room_obj_id, const int deko[5]);
// The day's weather of a round (system message 0): sv_InitDayWeather.
#include "sv_weather.h"
// Recolours a player's pennants and carts (system message 13).
int sv_UpdateWappenColors(int32_t player_id);
// Marks the carts of the computer masters (every clock step).
int sv_MarkAIKarren();
// The status line after a sale from a stock: the text, formatted with the
// price, and the sale's sound.
int sv_ShowSaleStatus(int text_id, int32_t price);
// The status line's text of a game speed level.
int sv_ShowGameSpeed(int level);
struct PlayerRecord;
// Draws the segmented bar of one talent of a person (current value against
// its base) on the current window, with the given graphics entry.
void sv_DrawValueBar(int x, int y, const PlayerRecord* p, int talent, int entry);
// Seizes goods of a person for an amount (cash first, then goods at half
// price) and reports it with the text; the value seized.
int32_t sv_SeizeGoods(PlayerRecord* p, int32_t amount, int report_text);
