// Entry points the computer players call in parts of the game that come
// later: the masters' businesses and the person and object filters of the
// interface. Until they are written each reports once through err_Message
// that it is not built yet and fails (returns 0 or does nothing).
#pragma once

#include <cstdint>

struct PlayerRecord;
struct GebaeudeInst;

// The masters' business logic, one handler per kind of workplace.
void ai_RepairCarts(PlayerRecord* master);
void ai_CalcProduction(PlayerRecord* master);
void ai_CalcProductionSpecial(PlayerRecord* master);
void ai_CalcFarming(PlayerRecord* master);
void ai_CalcMeisterWache(PlayerRecord* master);
void ai_CalcMeisterDiebe(PlayerRecord* master);
void ai_CalcMeisterRaeuber(PlayerRecord* master);
void ai_CalcBankmeister(PlayerRecord* master);
void ai_CalcMeisterTransport(PlayerRecord* master);


// The 40-byte criteria of a person search.
#pragma pack(push, 1)
struct PersonFilter {
  uint32_t Conditions;   // 0
  uint8_t Flag;          // 4
  uint8_t pad5;
  int16_t Persons[4];    // 6
  uint8_t Rest[26];      // 14
};
#pragma pack(pop)
static_assert(sizeof(PersonFilter) == 40);
// The candidate may be chosen by the searcher. The checks that need no
// condition bits are made here; condition bits need the interface's person
// filter, which is not built yet (reported once, the candidate refused).
int ob_IsPersonSelectable(int searcher, int candidate, const PersonFilter* filter);
// A building passes a type mask and owner test of the interface's object
// filter.
int ob_FilterObject(const GebaeudeInst* building, uint32_t conditions, int building_type);
