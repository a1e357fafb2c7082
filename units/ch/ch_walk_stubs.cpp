// Walking and path finding come in their own files; until then each entry
// the queue and the update reach reports that it is not built yet and fails.
#include "ch.h"
#include "err.h"

// NOT BUILT YET
int ch_Walk(ch_Action* entry) {
  err_Message("ch_Walk(): not built yet");
  ch_FreeWaypoints(entry);
  ch_RemoveAction(entry);
  return 0;
}
// NOT BUILT YET
int ch_Walk2RndDummy(ch_Action* entry) {
  err_Message("ch_Walk2RndDummy(): not built yet");
  ch_RemoveAction(entry);
  return 0;
}
// NOT BUILT YET
int ch_WalkOnPath(ch_Action* entry) {
  err_Message("ch_WalkOnPath(): not built yet");
  ch_FreeWaypoints(entry);
  ch_RemoveAction(entry);
  return 0;
}
// NOT BUILT YET
d3_Supermap* ch_GetSupermap(ch_t*) {
  static int reported;
  if (!reported++) err_Message("ch_GetSupermap(): not built yet");
  return nullptr;
}
// NOT BUILT YET
d3_Supermap* ch_GetUniverseSupermap(d3_Universe*) {
  static int reported;
  if (!reported++) err_Message("ch_GetUniverseSupermap(): not built yet");
  return nullptr;
}
// NOT BUILT YET
void ch_BackupGroundTypes(d3_Supermap*) {
  static int reported;
  if (!reported++) err_Message("ch_BackupGroundTypes(): not built yet");
}
// NOT BUILT YET
bool ch_FindFreeCell(d3_Supermap*, const float*, const float*, int column, int row, int* out_column, int* out_row,
                     int, uint32_t) {
  err_Message("ch_FindFreeCell(): not built yet");
  if (out_column) *out_column = column;
  if (out_row) *out_row = row;
  return false;
}
