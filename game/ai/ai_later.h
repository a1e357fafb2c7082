// Entry points the computer players call in parts of the game that come
// later: the masters' businesses, the news of feuds, the person and object
// filters of the interface and the sum of a person's open crimes. Until they
// are written each reports once through err_Message that it is not built
// yet and fails (returns 0 or does nothing).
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

// News of a feud: begun (3972), turned hostile (3982), ended (3962).
void msg_Text3972(const PlayerRecord* person, const PlayerRecord* rival);
void msg_Text3982(const PlayerRecord* person, const PlayerRecord* rival);
void msg_Text3962(const PlayerRecord* person, const PlayerRecord* rival);
// The news of an office swap.
void msg_AmtTauschNachricht(const PlayerRecord* payer, const PlayerRecord* a, const PlayerRecord* b);
// The news to a holder that a deposition was moved against him.
void msg_Text7326(const PlayerRecord* holder, const PlayerRecord* accuser);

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
// The sum of the severities of the open crimes of a person.
float gs_SumSchwere(const PlayerRecord* p);
