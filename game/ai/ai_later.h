// Entry points the computer players call in parts of the game that come
// later: the masters' businesses. Until they are written each reports once through err_Message
// that it is not built yet and fails (returns 0 or does nothing).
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
