// The entry points of the locations that are not built yet: each reports
// through err_Message that it is not built yet and fails.

#include "err.h"
#include "lc_later.h"

// NOT BUILT YET
void lc_ShowKreditListe(const PlayerRecord*, int) {
  static bool said = false;
  if (said) return;
  said = true;
  err_Message("lc_ShowKreditListe(): not built yet");
}
