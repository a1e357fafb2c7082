// Model functions of neighbouring model areas (markets, relations, the
// yearly person update) that this part of the model calls.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlayerRecord;

// Markets of the towns live in gm_market.h.
#include "gm_market.h"

// Sympathy 0..100 of one person towards another; -1 when unknown.
int gm_GetSympathy(const PlayerRecord* who, const PlayerRecord* towards);
// Chooses the head (portrait) of a new person.
void gm_ChooseHead(PlayerRecord* p);
// The vitality ratio of a person, -1 when unknown.
float gm_GetVitalityRatio(const PlayerRecord* p);
// At a death: the person leaves its work action, the actions and credits
// that involve it are told, and it leaves every office and application.
// Runs inside the death's command on every machine alike.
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

// The worker search of the town simulation: a person without a job for the
// worker class and profession (*out null when nobody qualifies). 1 when the
// search ran, 0 when it could not.
int sim_FindWorkerCandidate(GebaeudeInst* workplace, int klasse, int beruf, PlayerRecord** out);
// The residence with a free place nearest to the workplace (*out null when
// there is none); 1 when the search ran, 0 when it could not.
int sim_FindNearestResidence(int unused, GebaeudeInst* workplace, GebaeudeInst** out);
