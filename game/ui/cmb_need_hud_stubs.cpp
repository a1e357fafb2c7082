// The combat side of a unit, which the combat selection rectangle asks.
#include "cmb.h"
#include "err.h"

// NOT BUILT YET
int cmb_IsOwnUnit(const PlayerRecord*) {
  static int reported;
  if (!reported++) err_Message("cmb_IsOwnUnit(): not built yet");
  return 0;
}
