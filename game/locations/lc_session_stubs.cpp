// Until these are written, each reports that it is not built yet and fails.
#include "lc_session.h"

#include "err.h"

// NOT BUILT YET
int init_EnterSavedPlace(int32_t, int32_t) {
  err_Message("init_EnterSavedPlace(): not built yet");
  return 0;
}
