// The name of a town as the formatter, the news and the chronicle see it:
// its display name, else its file name, cut to the field and terminated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gm.h"
#include "io.h"
#include "lc.h"
#include "lc_stadt.h"

namespace {

TEST(TownName, DisplayNameElseNameAndNothingOutsideTheTable) {
  StadtRecord saved[LC_TOWNS];
  memcpy(saved, init_StadtRecords, sizeof saved);
  memset(init_StadtRecords, 0, sizeof init_StadtRecords);
  strcpy(init_StadtRecords[0].Name, "augsburg");
  strcpy(init_StadtRecords[0].DisplayName, "Augsburg");
  strcpy(init_StadtRecords[1].Name, "Ulm");
  memset(init_StadtRecords[2].Name, 'x', sizeof init_StadtRecords[2].Name);         // no end inside
  memset(init_StadtRecords[2].DisplayName, 'L', sizeof init_StadtRecords[2].DisplayName);
  strcpy(init_StadtRecords[4].DisplayName, "Geisterstadt");  // no name: not a town
  struct Case {
    int town;
    std::string name;
  } cases[] = {{0, "Augsburg"}, {1, "Ulm"}, {2, std::string(32, 'L')}, {3, ""}, {4, ""}, {-1, ""}, {LC_TOWNS, ""}};
  for (const Case& c : cases) EXPECT_EQ(lc_GetTownName(c.town), c.name) << c.town;
  // The formatter asks for the current town.
  const int saved_town = gm_CurrentTown;
  gm_ConnectFormatter();
  gm_CurrentTown = 1;
  ASSERT_NE(io_Game.town_name, nullptr);
  EXPECT_STREQ(io_Game.town_name(), "Ulm");
  gm_CurrentTown = saved_town;
  memcpy(init_StadtRecords, saved, sizeof saved);
}

}  // namespace
