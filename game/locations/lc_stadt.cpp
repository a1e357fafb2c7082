// The town table and the building-plot size table; the city reader and the
// world build fill them, the savegame stores them.
#include "lc_stadt.h"

#include <cstdio>

#include "lc.h"

StadtRecord init_StadtRecords[LC_TOWNS];
BKSize rd_BKSizes[LC_BKSIZE_MAX];
int32_t rd_BKSizeCount = 0;

// The name shown for a town: its display name, else the name its file
// gives; "" for a town that is not in the table. The fields need not end
// inside their 32 bytes, so the name is copied out terminated.
const char* lc_GetTownName(int town) {
  static char name[sizeof(StadtRecord::DisplayName) + 1];
  name[0] = 0;
  if (town < 0 || town >= LC_TOWNS) return name;
  const StadtRecord& t = init_StadtRecords[town];
  if (!t.Name[0]) return name;
  const char* src = t.DisplayName[0] ? t.DisplayName : t.Name;
  snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof t.DisplayName), src);
  return name;
}
