// Model functions of neighbouring model areas (markets, relations, the
// yearly person update) that this part of the model calls.
#pragma once

#include <cstddef>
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
// Vitality (built in gm_vitality.cpp): the value of the age curve and the
// vitality (curve + modifier, not below 0), -1 for a free or dead person;
// sim_ChangeVitality moves the modifier by delta through a field patch and
// returns the new vitality, or 0 when it is used up: the person is then
// marked dead and its death requested. -1 for a free or dead person and for
// kind 10.
float sim_GetAgeCurveValue(const PlayerRecord* p);
float sim_GetVitality(const PlayerRecord* p);
float sim_ChangeVitality(uint16_t slot, int32_t delta);
// The appearance row of a sex (0 male, 1 female) and profession code: its
// figure model name and first head index; false when there is none.
bool sim_FindAppearanceRow(int sex, int beruf, char* model, int model_size, int* first_head);

struct GebaeudeInst;

#pragma pack(push, 1)
// One goods entry of a town's market.
struct MarktWare {
  uint16_t ObjProt;        // 0; 0 an unused entry
  uint8_t pad2[2];
  int32_t Available;       // 4
  float Demand;            // 8 per inhabitant
  int32_t TableValue;      // 12
  int32_t Trade[4];        // 16..28 trade counters of the period
  float Stock;             // 32
  float Reference;         // 36
  uint8_t Cycle;           // 40
  uint8_t pad41[3];
  float TradeValue;        // 44
  int32_t ProdElsewhere;   // 48
  int32_t ProdTown;        // 52
  float Price;             // 56
  uint16_t Stand;          // 60
  uint8_t pad62[2];
  struct {
    uint8_t type;
    uint8_t pad[3];
    float amount;
  } Producers[4];          // 64
  uint8_t unused96[32];
};
#pragma pack(pop)
static_assert(sizeof(MarktWare) == 128);
static_assert(offsetof(MarktWare, Stock) == 32);
static_assert(offsetof(MarktWare, TradeValue) == 44);
static_assert(offsetof(MarktWare, Price) == 56);

// The market entry of a good in a town; null when the town does not trade it.
MarktWare* gm_FindMarketGood(int town, int obj_prot);
// The worker search of the town simulation: a person without a job for the
// worker class and profession (*out null when nobody qualifies). 1 when the
// search ran, 0 when it could not.
int sim_FindWorkerCandidate(GebaeudeInst* workplace, int klasse, int beruf, PlayerRecord** out);
// The residence with a free place nearest to the workplace (*out null when
// there is none); 1 when the search ran, 0 when it could not.
int sim_FindNearestResidence(int unused, GebaeudeInst* workplace, GebaeudeInst** out);
