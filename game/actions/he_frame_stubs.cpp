// The economy table of the town's round start comes with the town economy;
// until then clearing it reports that it is not built yet.
#include "he_frame.h"

#include "err.h"

// NOT BUILT YET
void he_ClearGameTable() {
  err_Message("he_ClearGameTable(): not built yet");
}
