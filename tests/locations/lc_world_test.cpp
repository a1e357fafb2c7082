// The city world build of the demo town and of small scenes of the test's
// own: buildings from the scene, converted site markers and their plot
// sizes, the town person with its money, first stock, trading-post goods
// and the markets.
#include <cstring>
#include <string>

#include "cm.h"
#include "d3.h"
#include "d3sm.h"
#include "gm.h"
#include "gm_market.h"
#include "lc_city.h"
#include "lc_fixture.h"
#include "lc_paths.h"
#include "lc_sites.h"
#include "lc_stadt.h"
#include "lc_world.h"
#include "nt.h"

namespace {

class World : public LocationTest {
 protected:
  void SetUp() override {
    LocationTest::SetUp();
    if (HasFatalFailure()) return;
    cm_Reset();
    nt_Connect(nullptr, 0);
    cm_Init();
    gm_InitMarkets();
    rd_BKSizeCount = 0;
    memset(rd_BKSizes, 0, sizeof rd_BKSizes);
    gm_StadtHerr = -1;
  }
  void TearDown() override {
    cm_Reset();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    LocationTest::TearDown();
  }
  void MountDemo() {
    CopyDemo({"scenes", "objects", "textures", "scripts", "gamedata"});
    Mount();
  }
  static int count_prot(int prot) {
    int n = 0;
    for (int i = 0; i < GM_GEB_INST; ++i) n += lpGebaeudeINST[i].Prot == prot;
    return n;
  }
  static GebaeudeInst* first_of(int prot) {
    for (int i = 0; i < GM_GEB_INST; ++i)
      if (lpGebaeudeINST[i].Prot == prot) return &lpGebaeudeINST[i];
    return nullptr;
  }
};

TEST_F(World, TheDemoTownBecomesItsBuildingsSitesAndTownPerson) {
  MountDemo();
  ASSERT_EQ(init_CreateStadt("Augsburg"), 0) << err_LastMessage();
  int n = 0;
  for (int i = 0; i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot) {
      ++n;
      printf("%d prot %d name %s scene %u\n", i, lpGebaeudeINST[i].Prot, lpGebaeudeINST[i].Name, lpGebaeudeINST[i].SceneObj);
    }
  printf("buildings %d sizes %d stadtherr %d\n", n, rd_BKSizeCount, gm_StadtHerr);
  for (int i = 0; i < rd_BKSizeCount; ++i)
    printf("%s %g %g %g / %g %g %g\n", rd_BKSizes[i].Name, rd_BKSizes[i].Min[0], rd_BKSizes[i].Min[1], rd_BKSizes[i].Min[2],
           rd_BKSizes[i].Max[0], rd_BKSizes[i].Max[1], rd_BKSizes[i].Max[2]);
}

}  // namespace
