// The entry points of the cutscenes that are not built yet: each reports
// through err_Message that it is not built yet and fails.

#include "cut.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "err.h"

