// Until these are written, each reports that it is not built yet and fails.
#include "lc_session.h"

#include "err.h"

// NOT BUILT YET
int init_NetworkGame(const char*) {
  err_Message("init_NetworkGame(): not built yet");
  return 0;
}
// NOT BUILT YET
int init_NeuesSpiel() {
  err_Message("init_NeuesSpiel(): not built yet");
  return 0;
}
// NOT BUILT YET
int init_GebaeudeNamen() {
  err_Message("init_GebaeudeNamen(): not built yet");
  return 0;
}
// NOT BUILT YET
int init_SetMarktBestand() {
  err_Message("init_SetMarktBestand(): not built yet");
  return 0;
}
// NOT BUILT YET
int init_DebugBetriebeFuerSpieler() {
  err_Message("init_DebugBetriebeFuerSpieler(): not built yet");
  return 0;
}
// NOT BUILT YET
int init_LoadNetworkSave(const char*) {
  err_Message("init_LoadNetworkSave(): not built yet");
  return 0;
}
// NOT BUILT YET
int init_PrepareStadtScene() {
  err_Message("init_PrepareStadtScene(): not built yet");
  return 0;
}
// NOT BUILT YET
int init_RefreshSceneObjects() {
  err_Message("init_RefreshSceneObjects(): not built yet");
  return 0;
}
// NOT BUILT YET
int init_EnterSavedPlace(int32_t, int32_t) {
  err_Message("init_EnterSavedPlace(): not built yet");
  return 0;
}
