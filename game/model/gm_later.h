// Model functions of neighbouring model areas (markets, relations, the
// yearly person update) that this part of the model calls.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Markets of the towns.
int gm_InitMarkets();
// The current price of a good in a town's market; false when it is not traded.
bool gm_GetMarketGoodPrice(int obj_prot, int town, float* out);
// The goods of a town's market sold at a stand that are produced in the
// town; returns their count (at most max).
int gm_GetStandGoods(int town, int stand_prot, uint16_t* out, int max);
// Sympathy 0..100 of one person towards another; -1 when unknown.
int gm_GetSympathy(const PlayerRecord* who, const PlayerRecord* towards);
// Chooses the head (portrait) of a new person.
void gm_ChooseHead(PlayerRecord* p);
// The vitality ratio of a person, -1 when unknown.
float gm_GetVitalityRatio(const PlayerRecord* p);
// Ends the person's work action, updates its actions and credit partners
// and removes it from every office.
void gm_RemovePersonLinks(PlayerRecord* p);
// The appearance row of a sex (0 male, 1 female) and profession code: its
// figure model name and first head index; false when there is none.
bool sim_FindAppearanceRow(int sex, int beruf, char* model, int model_size, int* first_head);
