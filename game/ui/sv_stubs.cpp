// Interface entry points the game model calls; the interface comes with its
// own module, until then each reports that and fails.
#include "sv_game.h"

#include "err.h"

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return -1;
}

// NOT BUILT YET
int sv_RemoveWimpel(int32_t) { return not_built("sv_RemoveWimpel"); }
// NOT BUILT YET
int sv_AddWimpel(int32_t, int32_t) { return not_built("sv_AddWimpel"); }
// NOT BUILT YET
int sv_UpdateWappenColors(int32_t) { return not_built("sv_UpdateWappenColors"); }
// NOT BUILT YET
int32_t sv_SeizeGoods(PlayerRecord*, int32_t, int) { return not_built("sv_SeizeGoods"); }
