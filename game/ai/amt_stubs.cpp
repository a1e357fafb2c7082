// Office entry points the command executors and the relations call; the
// offices come with the computer players' module, until then each reports
// that and fails.
#include "amt.h"

#include "err.h"

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return 0;
}

// NOT BUILT YET
int amt_ApplyApplication(const void*) { return not_built("amt_ApplyApplication"); }
// NOT BUILT YET
int amt_ExecOfficeCommand(const void*) { return not_built("amt_ExecOfficeCommand"); }
// NOT BUILT YET
int amt_CheckSwapOffices(const void*) { return not_built("amt_CheckSwapOffices"); }
// NOT BUILT YET
int amt_LeaveOffice(PlayerRecord*, int) { return not_built("amt_LeaveOffice"); }
// NOT BUILT YET
int amt_GetOfficeTypeInfo(int, amt_OfficeType*) { return not_built("amt_GetOfficeTypeInfo"); }
// NOT BUILT YET
bool amt_HasZunfthaus(int) { return not_built("amt_HasZunfthaus") != 0; }
