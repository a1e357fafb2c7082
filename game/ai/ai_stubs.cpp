// Entry points the game model calls into the computer players and offices,
// which come with their own module; until then each reports that and fails.
#include "ai.h"
#include "amt.h"

#include "err.h"

// NOT BUILT YET
int ai_HasPrivileg(const PlayerRecord*, int) {
  err_Message("ai_HasPrivileg(): not built yet");
  return 0;
}
// NOT BUILT YET
bool amt_HasZunfthaus(int) {
  err_Message("amt_HasZunfthaus(): not built yet");
  return false;
}
