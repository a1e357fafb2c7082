// Until the person chooser is written, it reports that it is not built
// yet and fails.
#include "err.h"
#include "ob_need_map.h"

// NOT BUILT YET
PlayerRecord* ob_ChooseGebaeudePerson(GebaeudeInst*, const void*, intptr_t, ob_PersonCheckFn) {
  err_Message("ob_ChooseGebaeudePerson(): not built yet");
  return nullptr;
}

