// The upgrade tree dialog's view of the interface objects: whether another
// dialog drew a node's icon dark (a room upgrade waits while its
// prerequisites' icons are dark).
#include "d2_ui.h"
#include "sv_control.h"

int sv_IsObjectDark(int32_t object) {
  if (object < 0 || object >= D2_MAX_OBJECTS || !d2_Objects[object].in_use) return 0;
  return d2_Objects[object].dark != 0 ? 1 : 0;
}
