// Until these are written, each reports that it is not built yet and fails.
#include "he_session.h"

#include "err.h"

// NOT BUILT YET
int he_RoundStartSpawns() {
  err_Message("he_RoundStartSpawns(): not built yet");
  return 0;
}
// NOT BUILT YET
int he_SimCityEconomy() {
  err_Message("he_SimCityEconomy(): not built yet");
  return 0;
}
// NOT BUILT YET
int gs_UpdateTitelAll() {
  err_Message("gs_UpdateTitelAll(): not built yet");
  return 0;
}
