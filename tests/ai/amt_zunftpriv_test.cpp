// The Zunft masters' privileges on the demo tables: who may use which level,
// the price survey of a trade's goods, the price manipulation, the unrest
// paid for in a rival's workshop, and a level-3 request that does not fit.
#include <cstring>
#include <string>

#include "ai_fixture.h"
#include "amt_zunftpriv.h"
#include "gm_market.h"
#include "he.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "txt.h"

namespace amt_zunftpriv_test {

enum : uint32_t { USED1 = 0x4000000u, USED2 = 0x8000000u, USED3 = 0x10000000u };
enum { SMITH_HALL_1 = 59, SMITH_HALL_2 = 60, SMITH_HALL_3 = 61, SMITHY = 41, BAKERY = 23 };

class ZunftPrivTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    gm_InitMarkets();
    gm_Now = {2, 9, 0, 0};
    ai_SeedRandom(11);
  }
  // A smiths' Zunft master (office 31) with action points and coins.
  PlayerRecord* Master(int ap, int32_t coins) {
    PlayerRecord* p = Make(5);
    p->Zunft = 31;
    p->Beruf = 50;
    p->APLeft = ap;
    if (coins > 0) gm_CreateObjekt(p->PlayerID, gm_GetTownCoin(gm_CurrentTown), coins);
    return p;
  }
  GebaeudeInst* Building(int prot, PlayerRecord* occupant) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, occupant ? occupant->Slot : static_cast<uint16_t>(GM_NO_SLOT));
    EXPECT_NE(g, nullptr);
    if (g) g->Flags &= ~1u;
    return g;
  }
};

// Level 1 needs only the office, levels 2 and 3 a standing hall of that
// level; then the used bit and the action points (3, 5, 8) decide.
TEST_F(ZunftPrivTest, WhoMayUseWhichLevel) {
  struct Case {
    const char* what;
    int office, hall, ap;
    uint32_t flags;
    int want[3];
  } cases[] = {
      {"no Zunft office", 0, SMITH_HALL_3, 20, 0, {0, 0, 0}},
      {"a thieves' master", 28, SMITH_HALL_3, 20, 0, {0, 0, 0}},
      {"no hall", 31, 0, 20, 0, {1, 0, 0}},
      {"a hall of level 1", 31, SMITH_HALL_1, 20, 0, {1, 0, 0}},
      {"a hall of level 2", 31, SMITH_HALL_2, 20, 0, {1, 1, 0}},
      {"a hall of level 3", 31, SMITH_HALL_3, 20, 0, {1, 1, 1}},
      {"used this round", 31, SMITH_HALL_3, 20, USED1 | USED3, {-1, 1, -1}},
      {"4 action points", 31, SMITH_HALL_3, 4, 0, {1, -2, -2}},
      {"2 action points", 31, SMITH_HALL_3, 2, 0, {-2, -2, -2}},
      {"another trade's hall", 30, SMITH_HALL_3, 20, 0, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    PlayerRecord* p = Master(c.ap, 0);
    p->Zunft = static_cast<uint8_t>(c.office);
    p->Flags456 = c.flags;
    GebaeudeInst* hall = c.hall ? Building(c.hall, nullptr) : nullptr;
    EXPECT_EQ(amt_CheckZunftLevel1(p), c.want[0]) << c.what;
    EXPECT_EQ(amt_CheckZunftLevel2(p), c.want[1]) << c.what;
    EXPECT_EQ(amt_CheckZunftLevel3(p), c.want[2]) << c.what;
    if (hall) gm_RemoveGebaeude(hall);
  }
  PlayerRecord* p = Master(20, 0);
  GebaeudeInst* hall = Building(SMITH_HALL_3, nullptr);
  hall->Flags |= 1;
  EXPECT_EQ(amt_CheckZunftLevel3(p), 0) << "a hall under construction does not stand";
}

// The survey rates each good of a prototype's row against its base price.
TEST_F(ZunftPrivTest, ThePriceSurveyOfATradesGoods) {
  struct Case {
    int key;
    int count;
    int first, last;
  } cases[] = {{SMITHY, 3, 468, 342}, {43, 7, 468, 346}, {31, 1, 461, 461}, {BAKERY, 3, 472, 372}};
  // A price base is kept from its first evaluation, as the start-up does.
  for (int good = 341; good <= 474; ++good) eval_ObjektPreis2Credits(good, 100);
  for (const Case& c : cases) {
    ZunftPriceSurvey s{};
    s.key = c.key;
    ASSERT_EQ(am_CalcOrvekPrices(&s), 1) << c.key;
    EXPECT_EQ(s.key, c.key);
    ASSERT_EQ(s.count, c.count) << c.key;
    EXPECT_EQ(s.goods[0], c.first) << c.key;
    EXPECT_EQ(s.goods[c.count - 1], c.last) << c.key;
    float sum = 0.0f;
    for (int i = 0; i < s.count; ++i) {
      const int32_t market = static_cast<int32_t>(gm_GetMarketPrice(s.goods[i], gm_CurrentTown));
      const int32_t base = static_cast<int32_t>(eval_ObjektPreis2Credits(s.goods[i], 100));
      EXPECT_EQ(s.market[i], market) << c.key << " good " << s.goods[i];
      EXPECT_EQ(s.base[i], base) << c.key << " good " << s.goods[i];
      if (base > 0) {
        EXPECT_FLOAT_EQ(s.ratio[i], static_cast<float>(market) / static_cast<float>(base));
      }
      sum += s.ratio[i];
      EXPECT_LE(s.ratio[i], s.ratio[s.highest]);
      EXPECT_GE(s.ratio[i], s.ratio[s.lowest]);
    }
    EXPECT_FLOAT_EQ(s.average, sum / static_cast<float>(s.count));
  }
  for (int key : {0, 1, 999}) {
    ZunftPriceSurvey s{};
    s.key = key;
    EXPECT_EQ(am_CalcOrvekPrices(&s), 0) << "no row for " << key;
  }
}

// Raising the smiths' prices moves the price parameter of two of the best
// smithy's goods by the talent's factor, and spends the level.
TEST_F(ZunftPrivTest, RaisingATradesPricesChangesTwoOfItsGoods) {
  PlayerRecord* p = Master(10, 0);
  p->Talente[2] = 126;
  Building(SMITHY, nullptr);
  Building(42, nullptr);
  MarktWare before[8];
  const int goods[5] = {468, 341, 342, 344, 343};
  for (int i = 0; i < 5; ++i) {
    MarktWare* w = gm_FindMarketGood(gm_CurrentTown, goods[i]);
    if (w) w->Stock = 100.0f + 10.0f * static_cast<float>(i);
    before[i] = w ? *w : MarktWare{};
  }
  ZunftLevel1Request r{3, 1, 1, -7, -7};
  EXPECT_EQ(amt_ExecZunftLevel1(p, &r), 0);
  Drain();
  const int first = r.first_good, second = r.second_good;
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0) << "the best smithy (prototype 42) has five goods";
  EXPECT_NE(first, second);
  int changed = 0;
  for (int i = 0; i < 5; ++i) {
    const MarktWare* w = gm_FindMarketGood(gm_CurrentTown, goods[i]);
    if (!w) continue;
    const bool chosen = goods[i] == first || goods[i] == second;
    if (!chosen) {
      EXPECT_FLOAT_EQ(w->Reference, before[i].Reference) << goods[i] << " was not chosen";
      continue;
    }
    ++changed;
    // Raise: (r + 1) x t x 0.4 + 1.2 with r in 0..1, t = 0.5.
    const float f = w->Reference / before[i].Stock;
    EXPECT_GE(f, 1.0f * 0.5f * 0.4f + 1.2f - 1e-4f) << goods[i];
    EXPECT_LE(f, 2.0f * 0.5f * 0.4f + 1.2f + 1e-4f) << goods[i];
  }
  EXPECT_EQ(changed, 2);
  EXPECT_TRUE(p->Flags456 & USED1);
  EXPECT_EQ(p->APLeft, 7);
  ZunftLevel1Request bad{2, 1, 1, 0, 0};
  EXPECT_EQ(amt_ExecZunftLevel1(p, &bad), 0);
  Drain();
  EXPECT_EQ(p->APLeft, 7) << "a request of another mode changes nothing";
}

// Unrest: the master pays, the workers think less of their employer and
// share the money; who cannot pay changes nothing.
TEST_F(ZunftPrivTest, UnrestIsPaidAndTurnsTheWorkersAgainstTheirEmployer) {
  PlayerRecord* rival = Make(5);
  GebaeudeInst* shop = Building(BAKERY, rival);
  PlayerRecord* workers[3];
  for (PlayerRecord*& w : workers) {
    w = Make(0);
    w->Arbeitsplatz = gm_GebHandle(shop);
  }
  struct Case {
    const char* what;
    int32_t coins, money;
    bool done;
  } cases[] = {{"can pay", 5000, 3000, true}, {"cannot pay", 100, 3000, false}};
  for (const Case& c : cases) {
    PlayerRecord* p = Master(10, c.coins);
    int before[3], cash[3];
    for (int i = 0; i < 3; ++i) {
      before[i] = gm_Opinion[rival->Slot][workers[i]->Slot] + gm_Opinion[workers[i]->Slot][rival->Slot];
      cash[i] = gm_GetPlayerCurrency(workers[i], gm_CurrentTown);
    }
    const int32_t had = gm_GetPlayerCurrency(p, gm_CurrentTown);
    ZunftLevel2Request r{2, shop->GebID, c.money};
    EXPECT_EQ(amt_ExecZunftLevel2(p, &r), 1) << c.what;
    Drain();
    EXPECT_EQ(gm_GetPlayerCurrency(p, gm_CurrentTown), c.done ? had - c.money : had) << c.what;
    EXPECT_EQ(p->APLeft, c.done ? 5 : 10) << c.what;
    EXPECT_EQ((p->Flags456 & USED2) != 0, c.done) << c.what;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(gm_GetPlayerCurrency(workers[i], gm_CurrentTown), cash[i] + (c.done ? c.money / 3 + 32 : 0))
          << c.what;
      const int now = gm_Opinion[rival->Slot][workers[i]->Slot] + gm_Opinion[workers[i]->Slot][rival->Slot];
      if (c.done) {
        EXPECT_LT(now, before[i]) << c.what;
      } else {
        EXPECT_EQ(now, before[i]) << c.what;
      }
    }
  }
  PlayerRecord* p = Master(10, 5000);
  GebaeudeInst* own = Building(BAKERY, p);
  ZunftLevel2Request r{2, own->GebID, 100};
  EXPECT_EQ(amt_ExecZunftLevel2(p, &r), 0) << "not in his own workshop";
  // A workshop without workers: the money is spent, and nobody is paid.
  GebaeudeInst* empty = Building(BAKERY, Make(5));
  PlayerRecord* q = Master(10, 5000);
  const int32_t had = gm_GetPlayerCurrency(q, gm_CurrentTown);
  int32_t cash[3];
  for (int i = 0; i < 3; ++i) cash[i] = gm_GetPlayerCurrency(workers[i], gm_CurrentTown);
  ZunftLevel2Request none{2, empty->GebID, 3000};
  EXPECT_EQ(amt_ExecZunftLevel2(q, &none), 1);
  Drain();
  EXPECT_EQ(gm_GetPlayerCurrency(q, gm_CurrentTown), had - 3000);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gm_GetPlayerCurrency(workers[i], gm_CurrentTown), cash[i]) << "another's workers";
}

// A level-3 request must fit the master's office and name a council member.
TEST_F(ZunftPrivTest, ALevelThreeRequestThatDoesNotFitChangesNothing) {
  PlayerRecord* p = Master(20, 0);
  PlayerRecord* plain = Make(5);
  struct Case {
    const char* what;
    int office;
    ZunftLevel3Request r;
  } cases[] = {
      {"office 30 against a person without council office", 30, {1, plain->PlayerID}},
      {"office 30 with the group mode", 30, {4, 2}},
      {"office 31 with the person mode", 31, {1, plain->PlayerID}},
      {"office 31 with group 7", 31, {4, 7}},
      {"office 31 with group 0", 31, {4, 0}},
  };
  for (Case c : cases) {
    p->Zunft = static_cast<uint8_t>(c.office);
    EXPECT_EQ(amt_ExecZunftLevel3(p, &c.r), 0) << c.what;
    Drain();
    EXPECT_EQ(p->APLeft, 20) << c.what;
    EXPECT_FALSE(p->Flags456 & USED3) << c.what;
  }
  p->Zunft = 31;
  ZunftLevel3Request r{4, 2};
  const int got = amt_ExecZunftLevel3(p, &r);
  EXPECT_TRUE(got == 1 || got == -1);
  Drain();
  EXPECT_EQ(p->APLeft, 12) << "used, whether it worked or not";
  EXPECT_TRUE(p->Flags456 & USED3);
}

// The player of this machine who stirs up unrest reads the outcome at once
// in a modal box, not among his queued messages; the workshop's human
// occupant gets his quick-jump message as before.
struct Box {
  std::string text;
  int flags = -1;
  int count = 0;
};
Box g_box;
int g_modal(const char* text, int flags) {
  g_box.text = text ? text : "";
  g_box.flags = flags;
  ++g_box.count;
  return 0;
}

TEST_F(ZunftPrivTest, TheActingPlayerReadsTheOutcomeInAModalBox) {
  gm_ConnectFormatter();
  io_SetLanguage("english");
  ASSERT_EQ(txt_LoadDefinition((DataTree() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
  he_FreeAll();
  ASSERT_EQ(he_Init(), 0);
  const he_BoxServices saved = he_BoxSvc;
  g_box = Box{};
  he_BoxSvc.modal_box = g_modal;
  PlayerRecord* rival = Make(5);
  GebaeudeInst* shop = Building(BAKERY, rival);
  PlayerRecord* w = Make(0);
  w->Arbeitsplatz = gm_GebHandle(shop);
  PlayerRecord* p = Master(10, 5000);
  p->Kind = 6;
  ZunftLevel2Request r{2, shop->GebID, 1000};
  EXPECT_EQ(amt_ExecZunftLevel2(p, &r), 1);
  Drain();
  EXPECT_EQ(g_box.count, 1);
  EXPECT_EQ(g_box.flags, 0) << "a plain modal box";
  EXPECT_FALSE(g_box.text.empty());
  EXPECT_EQ(he_ff_Handlung(2, HE_KEY_TYP, static_cast<int>(HE_MESSAGEBOX), HE_KEY_OWNERSLOT, static_cast<int>(p->Slot)),
            nullptr)
      << "nothing queued for the actor";
  // Without an interface to open it, the box waits among his messages.
  he_BoxSvc.modal_box = nullptr;
  p->APLeft = 10;
  p->Flags456 &= ~USED2;
  EXPECT_EQ(amt_ExecZunftLevel2(p, &r), 1);
  Drain();
  EXPECT_NE(he_ff_Handlung(2, HE_KEY_TYP, static_cast<int>(HE_MESSAGEBOX), HE_KEY_OWNERSLOT, static_cast<int>(p->Slot)),
            nullptr);
  he_BoxSvc.modal_box = g_modal;
  // A computer master is told nothing.
  PlayerRecord* q = Master(10, 5000);
  EXPECT_EQ(amt_ExecZunftLevel2(q, &r), 1);
  Drain();
  EXPECT_EQ(g_box.count, 1);
  he_BoxSvc = saved;
  he_FreeAll();
}

}  // namespace amt_zunftpriv_test
