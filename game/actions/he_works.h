// The workshop economy as actions: production and mining, prospecting,
// constructions, carts and their trading trips, the mission watch, repairs,
// storage work, gathering, catching and training.
#pragma once

#include <cstdint>

struct Handlung;
struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;

// Repairs, storage, gathering, training and the secret meeting.
void he_AllocReparatur(Handlung* h);
void he_RunReparatur(Handlung* h);
void he_AllocLager(Handlung* h);
void he_RunLagerslotsBauen(Handlung* h);
void he_RunLagerErweitern(Handlung* h);
void he_AllocKraeuterSammeln(Handlung* h);
void he_RunKraeuterSammeln(Handlung* h);
void he_AllocGetierFangen(Handlung* h);
void he_RunGetierFangen(Handlung* h);
void he_AllocSpielerTrainieren(Handlung* h);
void he_RunSpielerTrainieren(Handlung* h);
// The talent a training adds for its working minutes, with the equipment
// value of class 12, never past 252.
int he_TrainingGain(int minutes, int slot_value, int talent);
void he_AllocGeheimTreffen(Handlung* h);
void he_RunGeheimTreffen(Handlung* h);

// The message rule of the small works: a box to the owner unless the person
// living in the building has switched its messages off.
bool he_ResidentOptsOut(const GebaeudeInst* g);
// The first store (prototype 42) in a building's contents, nested.
ObjektInst* he_FindStore(GebaeudeInst* g);

// Production, mining and prospecting.
void he_AllocProduktion(Handlung* h);
void he_RunProduktion(Handlung* h);
void he_AllocAbbau(Handlung* h);
void he_RunAbbau(Handlung* h);
void he_AllocVorkommenSuchen(Handlung* h);
void he_RunVorkommenSuchen(Handlung* h);
void he_AllocNeueVorkommenSuchen(Handlung* h);
void he_RunNeueVorkommenSuchen(Handlung* h);
void he_RunNeueVorkommenSuchenMsg(Handlung* h);
// The work a minute of the workers: qualified ones count 1.3 times.
float he_ProduktionWorkPerMinute(int qualified, int others, float F);
