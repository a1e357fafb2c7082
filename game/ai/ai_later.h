// The masters' businesses: the entry points the computer players' step
// dispatches to by the kind of a master's workplace.
#pragma once

#include <cstdint>

struct PlayerRecord;
struct GebaeudeInst;
struct ObjektInst;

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
// Hands better weapons from a band's storage to its armed men.
void ai_ArmWorkers(PlayerRecord* master, ObjektInst* storage);


// The person and building tests of the interface's choosers, which the
// target searches use as well.
#include "ob_filter.h"
