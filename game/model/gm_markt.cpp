// The market table; the market module fills and updates it.
#include "gm_markt.h"

MarktRecord gm_Markt[9];
