// The update of the actions that involve a person who leaves the game comes
// with the action queries; until then it reports that and fails.
#include "he.h"

#include "err.h"

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return -1;
}

// NOT BUILT YET
int he_OnCharacterLeaves(int32_t) { return not_built("he_OnCharacterLeaves"); }
// NOT BUILT YET
int he_CreateBauObjects(Handlung*) { return not_built("he_CreateBauObjects"); }
