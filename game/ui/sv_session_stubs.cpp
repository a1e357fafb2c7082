// Until these are written, each reports that it is not built yet and fails.
#include "sv_session.h"

#include "err.h"

// NOT BUILT YET
int FTStartTutorial() {
  err_Message("FTStartTutorial(): not built yet");
  return 0;
}
// NOT BUILT YET
int FTStopTutorial() {
  err_Message("FTStopTutorial(): not built yet");
  return 0;
}
// NOT BUILT YET
int menu_LoadThumbnail(const char*) {
  err_Message("menu_LoadThumbnail(): not built yet");
  return 0;
}
// NOT BUILT YET
int auf_InitAuftraege() {
  err_Message("auf_InitAuftraege(): not built yet");
  return 0;
}
// NOT BUILT YET
int menu_GetDifficulty() {
  err_Message("menu_GetDifficulty(): not built yet");
  return -1;
}
