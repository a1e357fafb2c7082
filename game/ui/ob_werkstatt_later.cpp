// The panels the workshop rooms and the outside sites open that are not built yet: each reports
// through err_Message that it is not built yet and does nothing.
#include "buch.h"
#include "err.h"
#include "ob_handel.h"
#include "ob_items.h"
#include "ob_site.h"

// NOT BUILT YET
void ob_ThiefEquipment(GebaeudeInst*) { err_Message("ob_ThiefEquipment(): not built yet"); }
