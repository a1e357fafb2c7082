// The town table and the building-plot size table; the city reader and the
// world build fill them, the savegame stores them.
#include "lc_stadt.h"

StadtRecord init_StadtRecords[LC_TOWNS];
BKSize rd_BKSizes[LC_BKSIZE_MAX];
int32_t rd_BKSizeCount = 0;
