// The entry points of the locations that are not built yet: each reports
// through err_Message that it is not built yet and fails.

#include "err.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_session.h"

namespace {
void leave_room(const char* name) {
  err_Messagef("%s(): not built yet", name);
  lc_LeavePlace();
}
}  // namespace


// NOT BUILT YET
void lc_HandleZunfthausLevel2(GebaeudeInst*, ObjektInst*) { leave_room("lc_HandleZunfthausLevel2"); }
// NOT BUILT YET
void lc_HandleZunfthausLevel1(GebaeudeInst*, ObjektInst*) { leave_room("lc_HandleZunfthausLevel1"); }
// NOT BUILT YET
void lc_HandleZunfthausKasse(GebaeudeInst*, ObjektInst*) { leave_room("lc_HandleZunfthausKasse"); }
