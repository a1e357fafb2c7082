// The panels the workshop rooms open that are not built yet: each reports
// through err_Message that it is not built yet and does nothing.
#include "buch.h"
#include "err.h"
#include "ob_handel.h"
#include "ob_items.h"

// NOT BUILT YET
void ob_Meisterbrief(GebaeudeInst*) { err_Message("ob_Meisterbrief(): not built yet"); }
// NOT BUILT YET
void buch_Personalbuch(GebaeudeInst*, const char*) { err_Message("buch_Personalbuch(): not built yet"); }


// NOT BUILT YET
int ob_UseObjectPanel(ObjektInst*) {
  err_Message("ob_UseObjectPanel(): not built yet");
  return 0;
}
