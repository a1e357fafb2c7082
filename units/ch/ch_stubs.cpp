// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "ch.h"

#include "err.h"

// NOT BUILT YET
int ch_Open() {
  err_Message("ch_Open(): not built yet");
  return 0;
}
// NOT BUILT YET
void ch_Close() {
  err_Message("ch_Close(): not built yet");
}
// NOT BUILT YET
void ch_FoldPivotOffsets() {
  static int reported;
  if (!reported++) err_Message("ch_FoldPivotOffsets(): not built yet");
}
// NOT BUILT YET
void ch_Update() {
  static int reported;
  if (!reported++) err_Message("ch_Update(): not built yet");
}
// NOT BUILT YET
void ch_ApplyPivotOffsets() {
  static int reported;
  if (!reported++) err_Message("ch_ApplyPivotOffsets(): not built yet");
}
// NOT BUILT YET
int ch_CountCharacters(int, int) {
  static int reported;
  if (!reported++) err_Message("ch_CountCharacters(): not built yet");
  return 0;
}
// NOT BUILT YET
int ch_CountCharactersAt(int, int, const float*, float) {
  static int reported;
  if (!reported++) err_Message("ch_CountCharactersAt(): not built yet");
  return 0;
}
