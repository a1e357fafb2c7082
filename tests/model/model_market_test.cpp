// Market prices follow the stock in the stands, the demand follows the
// town's population, and the population and splendour follow their curves.
#include <cmath>
#include <set>
#include <vector>

#include "cm_queue.h"
#include "gm_market.h"
#include "model_fixture.h"

namespace {

enum { NAILS = 341, MARBLE = 461, IRON = 467, DAGGER = 340, MARKTPLATZ = 29 };

class MarketTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    gm_InitMarkets();
  }
  void TearDown() override {
    memset(gm_TownInfo, 0, sizeof gm_TownInfo);
    gm_TownPopulationSource = saved_source_;
    ModelTest::TearDown();
  }
  static int EntryOf(int town, int prot) {
    const MarktWare* w = gm_FindMarketGood(town, prot);
    return w ? static_cast<int>(w - gm_Markt[town].Goods) : -1;
  }
  // The store of the first stand of a new market place.
  static ObjektInst* StandStore() {
    GebaeudeInst* mp = gm_CreateGebaeude(MARKTPLATZ, GM_NO_SLOT);
    EXPECT_NE(mp, nullptr);
    ObjektInst* stand = gm_FindFirstObjekt(gm_ListOf(mp), 2, GM_OK_PROT, OBJ_STAND_FIRST, GM_OK_DEEP);
    EXPECT_NE(stand, nullptr);
    ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(stand), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP);
    EXPECT_NE(store, nullptr);
    return store;
  }
  // The price at quality 100; the first valuation fixes the price base.
  static float Base(int prot) {
    eval_ObjektPreis2Credits(prot, 100);
    return eval_ObjektPreis2Credits(prot, 100);
  }
  int (*saved_source_)(int32_t*) = gm_TownPopulationSource;
};

// The price moves 40 % of the way from the current price to B x f, with
// f = R / L, or R / s for goods other than kind 23 when the stand holds
// more than the stock level, kept within 0.25 .. 5.
TEST_F(MarketTest, ThePriceFollowsStockAndReferenceLevel) {
  ObjektInst* store = StandStore();
  struct Case {
    const char* what;
    int prot;
    float L, R;
    int s;  // in the stand's store
    float P;
    float f;
  } cases[] = {
      {"stock as expected", NAILS, 10, 10, 5, 100, 1.0f},
      {"three times the stock level in the stand", NAILS, 10, 10, 30, 100, 10.0f / 30},
      {"scarce", NAILS, 10, 30, 0, 100, 3.0f},
      {"scarcer than the top", NAILS, 10, 100, 0, 2000, 5.0f},
      {"a glut below the bottom", NAILS, 100, 10, 0, 800, 0.25f},
      {"a raw material ignores the stand", MARBLE, 10, 10, 30, 100, 1.0f},
      {"a raw material is scarce", MARBLE, 20, 30, 30, 100, 1.5f},
  };
  for (const Case& c : cases) {
    gm_FreeObjektList(gm_ListOf(store));
    // The place of sale is the stand whose contents hold the good.
    ASSERT_NE(gm_CreateObjekt(store->ObjID, c.prot, c.s), nullptr);
    int i = EntryOf(0, c.prot);
    ASSERT_GE(i, 0) << c.what;
    MarktWare& w = gm_Markt[0].Goods[i];
    w.Stock = c.L, w.Reference = c.R, w.Price = c.P;
    const float B = Base(c.prot);
    EXPECT_FLOAT_EQ(gm_GetMarketGoodPrice(0, i), c.P + (B * c.f - c.P) * 0.4f) << c.what;
  }
}

TEST_F(MarketTest, AFirstPriceIsThePriceAtQuality100ButAtLeast512) {
  ObjektInst* store = StandStore();
  gm_CreateObjekt(store->ObjID, NAILS, 3);
  int i = EntryOf(0, NAILS);
  gm_Markt[0].Goods[i].Price = 0;
  const float B = Base(NAILS);
  EXPECT_FLOAT_EQ(gm_GetMarketGoodPrice(0, i), B < 512 ? 512.0f : B);
  // Without a place of sale anywhere the price is the price at quality 100.
  gm_ClearObjekte();
  gm_ClearGebaeude();
  gm_Markt[0].Goods[i].Price = 100;
  EXPECT_FLOAT_EQ(gm_GetMarketGoodPrice(0, i), B);
  EXPECT_FLOAT_EQ(gm_GetMarketGoodPrice(3, i), B);
}

TEST_F(MarketTest, RepeatedUpdatesSettleOnTheStandsPrice) {
  ObjektInst* store = StandStore();
  gm_CreateObjekt(store->ObjID, NAILS, 30);
  int i = EntryOf(0, NAILS);
  MarktWare& w = gm_Markt[0].Goods[i];
  const float B = Base(NAILS);
  struct Case {
    float R;
    float settles;
  } cases[] = {{10, B * 10 / 30}, {2, B * 0.25f}};
  for (const Case& c : cases) {
    w.Stock = 10, w.Reference = c.R, w.Price = B;
    for (int n = 0; n < 60; ++n) w.Price = gm_GetMarketGoodPrice(0, i);
    EXPECT_NEAR(w.Price, c.settles, c.settles * 1e-4f);
  }
}

TEST_F(MarketTest, CurvesInterpolateBetweenTheirPointsInMonths) {
  int32_t pts[GM_CURVE_POINTS][2] = {{1400, 100}, {1410, 220}, {1420, 40}};
  auto at = [&](int year) {
    gm_Now = {year - 1400, 8, 0, 0};
    GameDate d;
    gm_GetDate(&gm_Now, &d);
    return std::pair<int32_t, int>{gm_GetCurveValue(pts), d.month};
  };
  // The points after the third do not rise: only three are used.
  EXPECT_EQ(at(1399).first, 100);
  auto [v1405, m1405] = at(1405);
  EXPECT_EQ(v1405, 100 + (m1405 + 5 * 12) * (220 - 100) / (10 * 12));
  auto [v1410, m1410] = at(1410);
  EXPECT_EQ(v1410, 220 + (m1410 + 0) * (40 - 220) / (10 * 12));
  auto [v1413, m1413] = at(1413);
  EXPECT_EQ(v1413, 220 + (m1413 + 3 * 12) * (40 - 220) / (10 * 12));
  EXPECT_EQ(at(1420).first, 40);
  EXPECT_EQ(at(1450).first, 40);
  // A single usable point keeps its value in every year.
  int32_t one[GM_CURVE_POINTS][2] = {{1410, 70}, {1405, 900}};
  for (int year : {1400, 1410, 1411, 1500}) {
    gm_Now = {year - 1400, 8, 0, 0};
    EXPECT_EQ(gm_GetCurveValue(one), 70) << year;
  }
}

TEST_F(MarketTest, DemandFollowsThePopulation) {
  const MarktWare* nails = gm_FindMarketGood(2, NAILS);
  ASSERT_NE(nails, nullptr);
  EXPECT_FLOAT_EQ(nails->Demand, 6.0f);
  gm_Markt[2].Population = 5000;
  EXPECT_EQ(gm_GetDemandTarget(2, nails), static_cast<int32_t>(5000 * 6.0 * 0.0005));
  // The played town asks the town simulation.
  gm_TownPopulationSource = [](int32_t* out) {
    *out = 1234;
    return 1;
  };
  EXPECT_EQ(gm_GetDemandTarget(0, gm_FindMarketGood(0, NAILS)), static_cast<int32_t>(1234 * 6.0 * 0.0025 + 0.5));
  // Raw materials have no demand.
  EXPECT_EQ(gm_GetDemandTarget(2, gm_FindMarketGood(2, MARBLE)), 0);
}

TEST_F(MarketTest, TownProductionCountsTheProducingBuildings) {
  // Entry 49: marble, produced by type 20 with 18 each.
  const MarktWare* marble = gm_FindMarketGood(0, MARBLE);
  ASSERT_NE(marble, nullptr);
  EXPECT_EQ(marble->Producers[0].type, 20);
  EXPECT_EQ(gm_GetTownProduction(0, marble), 0.0f);
  int prot = -1;
  for (int p = 1; p < GM_GEB_PROTS && prot < 0; ++p)
    if (gm_GebProt(p)->Typ == 20) prot = p;
  ASSERT_GT(prot, 0);
  ASSERT_NE(gm_CreateGebaeude(prot, GM_NO_SLOT), nullptr);
  ASSERT_NE(gm_CreateGebaeude(prot, GM_NO_SLOT), nullptr);
  MarktWare w = *marble;
  w.Reference = 0;
  EXPECT_EQ(gm_GetTownProduction(0, &w), 18.0f);  // b / 2 with b = 2 x 18
  w.Reference = 30, w.Stock = 20;
  EXPECT_EQ(gm_GetTownProduction(0, &w), 30.0f / 20 * 18);
  // A good nobody produces: nothing.
  EXPECT_EQ(gm_GetTownProduction(0, gm_FindMarketGood(0, NAILS)), 0.0f);
}

TEST_F(MarketTest, MarketsAreMadeFromTheGoodsTable) {
  gm_TownInfo[3].Population[0][1] = 4000;
  gm_TownInfo[3].Splendour[0][1] = 17;
  gm_InitMarkets();
  EXPECT_EQ(gm_Markt[3].Population, 4000);
  EXPECT_EQ(gm_Markt[3].PopulationFactor, 1000);
  EXPECT_EQ(gm_Markt[3].Splendour, 17);
  EXPECT_EQ(gm_Markt[3].SplendourFactor, 1000);
  // Some rows of the table: good, demand, the value at 12, production
  // elsewhere, stand and the first producer.
  struct Row {
    int entry, prot;
    float demand;
    int value12, elsewhere, stand, type0;
    float amount0;
  } rows[] = {
      {0, 468, 5, 0, 15, 146, 18, 12}, {3, 343, 2, 40, 0, 146, 0, 0},
      {42, 464, 50, -1, 15, 149, 18, 26}, {49, 461, 50, 0, 20, 149, 20, 18},
      {61, 457, 10, 0, 30, 150, 22, 50},
  };
  for (const Row& r : rows) {
    const MarktWare& w = gm_Markt[5].Goods[r.entry];
    EXPECT_EQ(+w.ObjProt, r.prot);
    EXPECT_EQ(+w.Demand, r.demand);
    EXPECT_EQ(+w.TableValue, r.value12);
    EXPECT_EQ(+w.ProdElsewhere, r.elsewhere);
    EXPECT_EQ(+w.Stand, r.stand);
    EXPECT_EQ(+w.Producers[0].type, r.type0);
    EXPECT_EQ(+w.Producers[0].amount, r.amount0);
  }
  // A town's entries: stock at the demand target, reference = stock, the
  // price at quality 100.
  gm_Markt[3].Population = 4000;
  const float B = Base(NAILS);
  gm_InitMarketGoods(3);
  const MarktWare* nails = gm_FindMarketGood(3, NAILS);
  EXPECT_EQ(nails->Stock, static_cast<float>(static_cast<int32_t>(4000 * 6.0 * 0.0005)));
  EXPECT_EQ(nails->Reference, nails->Stock);
  EXPECT_FLOAT_EQ(nails->Price, B);
  EXPECT_EQ(gm_GetMarketPriceByProt(3, NAILS), nails->Price);
  EXPECT_EQ(gm_GetMarketPriceByProt(3, DAGGER), -1.0f) << "a good the table does not carry";
  EXPECT_FLOAT_EQ(gm_GetMarketPriceByProt(3, IRON), Base(IRON)) << "iron is a raw material of the stands";
  // The smithy's and the bakery's start goods are made of goods the stands
  // sell: a workshop that makes none of its raw materials buys them there.
  for (int good : {int(NAILS), 342, 371, 372}) {
    const ObjektProt* op = gm_ObjProt(good);
    ASSERT_NE(op, nullptr) << good;
    for (int i = 0; i < 4; ++i) {
      if (!op->Roh[i]) continue;
      EXPECT_NE(gm_FindMarketGood(3, op->Roh[i]), nullptr) << good << " is made of " << op->Roh[i];
    }
  }
}

// After an upgrade the entries say again what the town makes: a good in a
// building's goods container and the raw materials of it are to be had,
// everything else is not; the entries change in place.
TEST_F(MarketTest, ProducedGoodsAndTheirRawMaterialsBecomeAvailable) {
  GebaeudeInst* smithy = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_NE(smithy, nullptr);
  ObjektInst* box = gm_FindFirstObjekt(gm_ListOf(smithy), 2, GM_OK_PROT, OBJ_GOODS, GM_OK_DEEP);
  ASSERT_NE(box, nullptr);
  std::vector<int32_t> made;  // only the nails are made here
  for (ObjektInst* o = gm_FirstChild(box); o; o = gm_NextObjekt(o)) made.push_back(+o->ObjID);
  for (int32_t id : made) gm_RemoveObjektById(gm_ListOf(box), id);
  ASSERT_NE(gm_CreateObjekt(box->ObjID, NAILS, 1), nullptr);
  std::set<int> want = {NAILS};
  for (int r = 0; r < 4; ++r)
    if (int raw = gm_ObjProt(NAILS)->Roh[r]; raw && gm_FindMarketGood(0, raw)) want.insert(raw);
  for (int i = 0; i < GM_MARKET_GOODS; ++i) gm_Markt[0].Goods[i].Available = 1;
  gm_Markt[0].Goods[EntryOf(0, MARBLE)].Available = 1;
  const int before = cm_OutgoingCount();
  EXPECT_EQ(gm_MarkProducedMarketGoods(0), 1);
  EXPECT_EQ(cm_OutgoingCount(), before) << "nothing is sent";
  for (int i = 0; i < GM_MARKET_GOODS; ++i) {
    const int prot = gm_Markt[0].Goods[i].ObjProt;
    if (prot) {
      EXPECT_EQ(gm_Markt[0].Goods[i].Available != 0, want.count(prot) == 1) << prot;
    }
  }
  EXPECT_EQ(+gm_Markt[0].Goods[EntryOf(0, MARBLE)].Available, 0);
  // Another town's entries are its trading post's business.
  gm_Markt[3].Goods[0].Available = 1;
  EXPECT_EQ(gm_MarkProducedMarketGoods(3), 0);
  EXPECT_EQ(+gm_Markt[3].Goods[0].Available, 1);
}

TEST_F(MarketTest, SuppliersAreListedHighestPriceFirst) {
  ObjektInst* store = StandStore();
  gm_CreateObjekt(store->ObjID, NAILS, 4);
  gm_GetObjektGebaeude(store)->Preisfaktor = 1.0f;
  gm_Markt[0].Goods[EntryOf(0, NAILS)].Price = 100.0f;
  GebaeudeInst* cheap = gm_CreateGebaeude(41, GM_NO_SLOT);
  GebaeudeInst* dear = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_NE(cheap, nullptr);
  ASSERT_NE(dear, nullptr);
  cheap->Preisfaktor = 0.8f;
  dear->Preisfaktor = 1.5f;
  for (GebaeudeInst* g : {cheap, dear}) {
    ObjektInst* stock = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_STOCK, GM_OK_DEEP);
    ASSERT_NE(stock, nullptr);
    gm_CreateObjekt(stock->ObjID, NAILS, 9);
  }
  ASSERT_EQ(gm_CollectSuppliers(NAILS), 0);
  ASSERT_EQ(gm_SupplierCount, 3);
  const float market = gm_GetMarketPrice(NAILS, 0);
  EXPECT_EQ(gm_Suppliers[0].building, dear);
  EXPECT_FLOAT_EQ(gm_Suppliers[0].price, market * 1.5f);
  EXPECT_EQ(gm_Suppliers[0].available, 8);  // one unit stays in the stock
  EXPECT_EQ(gm_Suppliers[2].building, cheap);
  for (int k = 1; k < gm_SupplierCount; ++k) EXPECT_GE(gm_Suppliers[k - 1].price, gm_Suppliers[k].price);
  EXPECT_FLOAT_EQ(gm_GetMapDistance(0, 0, 3, 4), 5 * 2.9081633f);
}

}  // namespace
