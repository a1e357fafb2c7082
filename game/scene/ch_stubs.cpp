// Figure entry points the game model calls; the scene comes with its own
// module, until then each reports that and fails.
#include "ch_game.h"

#include "err.h"

// NOT BUILT YET
uint32_t ch_CreateCartFigure(int32_t, int, int32_t, int32_t, int) {
  err_Message("ch_CreateCartFigure(): not built yet");
  return 0;
}
// NOT BUILT YET
int ch_SetCartTexture(uint32_t, int) {
  err_Message("ch_SetCartTexture(): not built yet");
  return -1;
}
// NOT BUILT YET
bool ch_GetSceneObjectPos(uint32_t, float*) {
  err_Message("ch_GetSceneObjectPos(): not built yet");
  return false;
}
// NOT BUILT YET
int ch_RebuildTownSupermap() {
  err_Message("ch_RebuildTownSupermap(): not built yet");
  return -1;
}
// NOT BUILT YET
int ch_TownSupermapSize() {
  err_Message("ch_TownSupermapSize(): not built yet");
  return 0;
}
// NOT BUILT YET
bool ch_TownSupermapCell(const float*, int*, int*) {
  err_Message("ch_TownSupermapCell(): not built yet");
  return false;
}
// NOT BUILT YET
bool ch_TownSupermapPos(int, int, float*) {
  err_Message("ch_TownSupermapPos(): not built yet");
  return false;
}
// NOT BUILT YET
uint32_t ch_CreatePersonFigure(PlayerRecord*, const char*, int, GebaeudeInst*, const char*) {
  err_Message("ch_CreatePersonFigure(): not built yet");
  return 0;
}
