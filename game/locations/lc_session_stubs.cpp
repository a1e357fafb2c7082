// Until these are written, each reports that it is not built yet and fails.
#include "lc_session.h"

#include "err.h"

