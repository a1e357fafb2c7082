// Item and mission entry points the game model calls; the items and missions
// come with their own sources, until then each reports that and fails.
#include "auf.h"
#include "ob.h"

#include "err.h"

// NOT BUILT YET
bool ob_IsItemActive(const PlayerRecord*, int) {
  err_Message("ob_IsItemActive(): not built yet");
  return false;
}
// NOT BUILT YET
int auf_ResetAuftragZeit(const PlayerRecord*) {
  err_Message("auf_ResetAuftragZeit(): not built yet");
  return -1;
}
// NOT BUILT YET
void ob_UpdateItemEffects() { err_Message("ob_UpdateItemEffects(): not built yet"); }
// NOT BUILT YET
int auf_SetAuftrag(const PlayerRecord*, int, int32_t) {
  err_Message("auf_SetAuftrag(): not built yet");
  return -1;
}
