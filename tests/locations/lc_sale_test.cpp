// What a new game of the demo town offers for sale: the buildings nobody
// moved into or was given, among them a workshop, each with its sale
// action at the building's value, kept by the town meanwhile.
#include "amt.h"
#include "ch_session.h"
#include "he_pool.h"
#include "lc_fixture.h"
#include "lc_population.h"
#include "lc_stadt.h"

#include <cstring>

namespace {

enum { kForSale = 0x2, kWorkshops = 1, kResidence = 2 };

class DemoSale : public DemoTownTest {
 protected:
  void SetUp() override {
    memcpy(towns_, init_StadtRecords, sizeof towns_);
    DemoTownTest::SetUp();
  }
  // The demo's world names the neighbour towns; the tests after this one
  // start without them.
  void TearDown() override {
    ch_KillAll();
    gm_ResetPlayers();
    memcpy(init_StadtRecords, towns_, sizeof towns_);
    DemoTownTest::TearDown();
  }
  StadtRecord towns_[LC_TOWNS];
  // The sale action of a building, or null.
  static Handlung* SaleOf(const GebaeudeInst* g) {
    for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_GEB_VERKAUFEN); h; h = he_fn_Handlung())
      if (he_GetI32(h->Data, 0) == +g->GebID) return h;
    return nullptr;
  }
};

TEST_F(DemoSale, ANewGameOffersAWorkshopAndAHouseThatNobodyTook) {
  amt_InitAemter();
  ASSERT_EQ(init_NeuesSpiel(), 1) << err_LastMessage();
  lcfix::Step();
  PlayerRecord* town = gm_GetPlayerById(gm_StadtHerr);
  ASSERT_NE(town, nullptr);
  int workshops = 0, houses = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot) continue;
    Handlung* sale = SaleOf(g);
    if (!sale) continue;
    SCOPED_TRACE(+g->Prot);
    EXPECT_TRUE(g->Flags & kForSale);
    EXPECT_EQ(+sale->OwnerId, town->PlayerID) << "the town sells it";
    EXPECT_EQ(+g->Owner, +town->Slot) << "and keeps it until then";
    EXPECT_EQ(he_GetI32(sale->Data, 4), gm_GetGebaeudeValue(g, gm_GetGebaeudeCondition(g)));
    const int type = gm_GebTyp(g);
    workshops += gm_GetGebaeudeCategory(type) == kWorkshops;
    houses += type == kResidence;
  }
  EXPECT_GE(workshops, 1) << "a workshop nobody runs is for sale";
  EXPECT_GE(houses, 1) << "the large house nobody moved into is for sale";
}

}  // namespace
