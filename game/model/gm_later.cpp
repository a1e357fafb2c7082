// Entry points of neighbouring model areas that come with their own
// changes; until then each reports that and fails.
#include "gm_later.h"

#include "err.h"

// NOT BUILT YET
void gm_RemovePersonLinks(PlayerRecord*) { err_Message("gm_RemovePersonLinks(): not built yet"); }
