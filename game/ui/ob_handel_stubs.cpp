// The trade panels come with the interface module; until then each reports
// that it is not built yet and opens nothing.
#include "ob_handel.h"

#include "err.h"

// NOT BUILT YET
void ob_HandelEinkauf(GebaeudeInst*) { err_Message("ob_HandelEinkauf(): not built yet"); }
