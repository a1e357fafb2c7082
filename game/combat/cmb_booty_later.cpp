// The booty of a beaten building and the factions: not built yet; each
// reports so and fails.
#include "cmb.h"
#include "err.h"

// NOT BUILT YET
int cmb_GetFaction(const GebaeudeInst*) {
  err_Message("cmb_GetFaction(): not built yet");
  return 0;
}
// NOT BUILT YET
int cmb_PayBooty(GebaeudeInst*, GebaeudeInst*, PlayerRecord*, PlayerRecord*) {
  err_Message("cmb_PayBooty(): not built yet");
  return 0;
}
