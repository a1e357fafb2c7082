// Until the recurring town actions are written, each reports that it is
// not built yet and fails.
#include "err.h"
#include "he_need_pop.h"

// NOT BUILT YET
int he_SpawnSimEinwanderung() {
  err_Message("he_SpawnSimEinwanderung(): not built yet");
  return 0;
}
// NOT BUILT YET
int he_SpawnBarde() {
  err_Message("he_SpawnBarde(): not built yet");
  return 0;
}
// NOT BUILT YET
int he_SpawnSimPolitiker() {
  err_Message("he_SpawnSimPolitiker(): not built yet");
  return 0;
}
// NOT BUILT YET
int he_SpawnGottesdienste() {
  err_Message("he_SpawnGottesdienste(): not built yet");
  return 0;
}
