// The person clicked in the view, which the remarks use; until it is
// written it reports that and fails.
#include "err.h"
#include "sv_view.h"

// NOT BUILT YET
PlayerRecord* sv_GetClickedPerson() {
  static int reported;
  if (!reported++) err_Message("sv_GetClickedPerson(): not built yet");
  return nullptr;
}
