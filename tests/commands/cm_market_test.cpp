// The yearly market update of a town: stock toward demand, prices, the
// stands of the played town and the trading posts of the others, and the
// random swing of one good, sent as market commands in a local game.
#include "cm_fixture.h"
#include "gm_market.h"
#include "tb.h"

namespace {

enum { NAILS = 341, TOOLS = 342, CLOTH = 347, MARBLE = 461, MARKTPLATZ = 29, SMITHY = 41, KONTOR = 71 };

class MarketUpdateTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    gm_InitMarkets();
    snprintf(gm_TownInfo[2].Name, sizeof gm_TownInfo[2].Name, "Nachbar");
    gm_TownInfo[2].Population[0][0] = 1400;
    gm_TownInfo[2].Population[0][1] = 8000;
    gm_TownInfo[2].Splendour[0][0] = 1400;
    gm_TownInfo[2].Splendour[0][1] = 30;
  }
  void TearDown() override {
    memset(gm_TownInfo, 0, sizeof gm_TownInfo);
    CommandTest::TearDown();
  }
  // A seed whose first draw of RandomInt(2) is 0: the random event of the
  // update then does nothing.
  static uint32_t QuietSeed() {
    for (uint32_t s = 1;; ++s) {
      RandomSeed(s);
      if (RandomInt(2) == 0) return s;
    }
  }
  static ObjektInst* Find(gm_List l, int prot) {
    return gm_FindFirstObjekt(l, 2, GM_OK_PROT, prot, GM_OK_DEEP);
  }
};

TEST_F(MarketUpdateTest, AnUpdateMovesStockHalfwayToDemandAndClearsTheCounters) {
  MarktRecord before = gm_Markt[2];
  for (MarktWare& w : gm_Markt[2].Goods) {
    w.Trade[0] = w.Trade[1] = w.Trade[2] = w.Trade[3] = 5;
    eval_ObjektPreis2Credits(w.ObjProt, 100);  // fixes the price base
  }
  RandomSeed(QuietSeed());
  ASSERT_EQ(gm_UpdateTownValues(2), 1);
  const MarktRecord& m = gm_Markt[2];
  EXPECT_EQ(m.Population, 8000);
  EXPECT_EQ(m.Splendour, 30);
  int checked = 0;
  for (int i = 0; i < GM_MARKET_GOODS; ++i) {
    const MarktWare& was = before.Goods[i];
    const MarktWare& w = m.Goods[i];
    const int kind = gm_ObjKind(was.ObjProt);
    const bool raw = kind == 23 || kind == 37;
    const float target = raw ? 0.0f : static_cast<float>(static_cast<int32_t>(8000 * double(was.Demand) * 0.0005));
    EXPECT_EQ(+w.ProdTown, +was.ProdElsewhere) << i;
    if (was.Producers[0].type) {
      EXPECT_EQ(+w.Stock, static_cast<float>(was.ProdElsewhere)) << i;
    } else if (!raw) {
      EXPECT_EQ(+w.Stock, was.Stock + (target - was.Stock) * 0.5f) << i;
      ++checked;
    }
    EXPECT_EQ(w.Trade[0] | w.Trade[1] | w.Trade[2] | w.Trade[3], 0) << i;
    // No stand or trading post sells it: the price at quality 100.
    EXPECT_EQ(+w.Price, eval_ObjektPreis2Credits(was.ObjProt, 100)) << i;
  }
  EXPECT_GT(checked, 30);
  // A town without a name takes no part; the played town takes its
  // population from the town simulation.
  EXPECT_EQ(gm_UpdateTownValues(4), 0);
  snprintf(gm_TownInfo[0].Name, sizeof gm_TownInfo[0].Name, "Heimat");
  EXPECT_EQ(gm_UpdateTownValues(0), 1);
}

// The played town: what its workshops offer is offered at its stands.
TEST_F(MarketUpdateTest, TheStandsOfThePlayedTownOfferWhatItsWorkshopsHold) {
  GebaeudeInst* mp = gm_CreateGebaeude(MARKTPLATZ, GM_NO_SLOT);
  GebaeudeInst* smithy = gm_CreateGebaeude(SMITHY, GM_NO_SLOT);
  ASSERT_NE(mp, nullptr);
  ASSERT_NE(smithy, nullptr);
  // The market place is held by the town's lord: goods that lie in it have
  // an owner.
  uint16_t lord = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  gm_SetGebaeudeOwner(mp, lord, lord);
  ObjektInst* box = Find(gm_ListOf(smithy), OBJ_GOODS);
  ASSERT_NE(box, nullptr);
  gm_CreateObjekt(box->ObjID, NAILS, 1);
  // Cloth was offered before; no workshop of the town makes it now.
  ObjektInst* stand = Find(gm_ListOf(mp), OBJ_STAND_FIRST);
  ASSERT_NE(stand, nullptr);
  ObjektInst* offer = gm_FindFirstObjekt(gm_ListOf(stand), 1, GM_OK_PROT, OBJ_GOODS);
  ASSERT_NE(offer, nullptr);
  gm_CreateObjekt(offer->ObjID, CLOTH, 1);
  gm_FindMarketGood(0, CLOTH)->Available = 1;
  gm_UpdateMarket(0);
  Step();
  EXPECT_EQ(gm_MarktplatzOf[0], mp);
  EXPECT_EQ(gm_FindMarketGood(0, NAILS)->Available, 1);
  EXPECT_EQ(gm_FindMarketGood(0, CLOTH)->Available, 0);
  ObjektInst* nails = gm_FindFirstObjekt(gm_ListOf(offer), 1, GM_OK_PROT, NAILS);
  ASSERT_NE(nails, nullptr);
  EXPECT_EQ(+nails->Menge, 1);
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(offer), 1, GM_OK_PROT, CLOTH), nullptr);
  EXPECT_EQ(cm_OutgoingCount(), 0);
  // Without a market place nothing happens.
  gm_RemoveGebaeude(mp);
  uint64_t hash = gm_HashModel();
  gm_UpdateMarket(0);
  Step();
  EXPECT_EQ(gm_MarktplatzOf[0], nullptr);
  EXPECT_EQ(gm_HashModel(), hash);
}

// Another town: its goods come and go with the availability cycle of the
// trading post that stands for it.
TEST_F(MarketUpdateTest, ATradingPostOffersItsGoodsInCycles) {
  ASSERT_NE(gm_CreateGebaeude(MARKTPLATZ, GM_NO_SLOT), nullptr);
  GebaeudeInst* post = gm_CreateGebaeude(KONTOR, GM_NO_SLOT);
  ASSERT_NE(post, nullptr);
  gm_SetI32(post->Daten, 0, 2);
  ObjektInst* buy = Find(gm_ListOf(post), OBJ_POST_STORE1);
  ObjektInst* sell = Find(gm_ListOf(post), OBJ_POST_STORE2);
  ASSERT_NE(buy, nullptr);
  ASSERT_NE(sell, nullptr);
  gm_CreateObjekt(buy->ObjID, NAILS, 5);
  gm_CreateObjekt(sell->ObjID, TOOLS, 5);
  gm_FindMarketGood(2, TOOLS)->Cycle = 250;
  gm_FindMarketGood(2, MARBLE)->Available = 1;
  RandomSeed(99);
  gm_UpdateMarket(2);
  const MarktWare* nails = gm_FindMarketGood(2, NAILS);
  const MarktWare* tools = gm_FindMarketGood(2, TOOLS);
  // A first cycle byte is a draw of 0..254; later ones move on by 24..31.
  RandomSeed(99);
  const int first = RandomInt(255);
  const int step = RandomInt(8);
  EXPECT_EQ(nails->Cycle, first);
  EXPECT_EQ(nails->Available, first <= 128 ? 1 : 0);
  EXPECT_EQ(tools->Cycle, static_cast<uint8_t>(250 + 24 + step));
  EXPECT_EQ(tools->Available, 1);
  EXPECT_EQ(gm_FindMarketGood(2, MARBLE)->Available, 0);
}

TEST_F(MarketUpdateTest, ARandomEventSwingsAtMostOneAvailableGood) {
  for (MarktWare& w : gm_Markt[2].Goods) {
    w.Available = 1, w.Stock = 40, w.Price = 1;
    eval_ObjektPreis2Credits(w.ObjProt, 100);  // fixes the price base
  }
  int changed_runs = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    MarktRecord before = gm_Markt[2];
    RandomSeed(seed);
    gm_RandomMarketEvent(2);
    Step();
    int changed = 0;
    for (int i = 0; i < GM_MARKET_GOODS; ++i) {
      const MarktWare& w = gm_Markt[2].Goods[i];
      if (!memcmp(&w, &before.Goods[i], sizeof w)) continue;
      ++changed;
      EXPECT_LT(i, 61);
      const float B = eval_ObjektPreis2Credits(w.ObjProt, 100);
      const bool up = w.Reference == 1.5f * w.Stock;
      EXPECT_TRUE(up || w.Reference == 0.5f * w.Stock) << i;
      EXPECT_NEAR(+w.Price, (up ? 1.5f : 0.5f) * B, B * 1e-5f) << i;
      gm_Markt[2].Goods[i] = before.Goods[i];
    }
    EXPECT_LE(changed, 1) << seed;
    changed_runs += changed;
  }
  EXPECT_GT(changed_runs, 0);
}

}  // namespace
