// Entry points of later parts of the game that the computer players call;
// each reports once that it is not built yet and fails.
#include "ai_later.h"

#include "err.h"
#include "gm.h"

namespace {
// One report per entry point: these are called for every person on every
// clock step, and one line says all there is to say.
void report_once(bool& said, const char* name) {
  if (said) return;
  said = true;
  err_Messagef("%s(): not built yet", name);
}
}  // namespace

#define AI_NOT_BUILT_VOID(name, ...)      \
  void name(__VA_ARGS__) {                \
    static bool said = false;             \
    report_once(said, #name);             \
  }

// NOT BUILT YET
AI_NOT_BUILT_VOID(ai_RepairCarts, PlayerRecord*)
// NOT BUILT YET
AI_NOT_BUILT_VOID(ai_CalcProduction, PlayerRecord*)
// NOT BUILT YET
AI_NOT_BUILT_VOID(ai_CalcProductionSpecial, PlayerRecord*)
// NOT BUILT YET
AI_NOT_BUILT_VOID(ai_CalcFarming, PlayerRecord*)
// NOT BUILT YET
AI_NOT_BUILT_VOID(ai_CalcMeisterWache, PlayerRecord*)
// NOT BUILT YET
AI_NOT_BUILT_VOID(ai_CalcMeisterDiebe, PlayerRecord*)
// NOT BUILT YET
AI_NOT_BUILT_VOID(ai_CalcMeisterRaeuber, PlayerRecord*)
// NOT BUILT YET
AI_NOT_BUILT_VOID(ai_CalcBankmeister, PlayerRecord*)
// NOT BUILT YET
AI_NOT_BUILT_VOID(ai_CalcMeisterTransport, PlayerRecord*)

int ob_IsPersonSelectable(int searcher, int candidate, const PersonFilter* filter) {
  if (searcher == candidate || candidate < 0 || candidate >= GM_PLAYERS) return 0;
  const PlayerRecord& c = gm_Players[candidate];
  if (c.Slot == GM_NO_SLOT || c.Kerker || c.Kind > 9) return 0;
  if (!filter || filter->Conditions == 0) return 1;
  // NOT BUILT YET: the condition bits of the interface's person filter.
  static bool said = false;
  report_once(said, "ob_IsPersonSelectable");
  return 0;
}

// NOT BUILT YET
int ob_FilterObject(const GebaeudeInst*, uint32_t, int) {
  static bool said = false;
  report_once(said, "ob_FilterObject");
  return 0;
}
