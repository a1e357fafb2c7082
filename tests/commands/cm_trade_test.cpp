// Persons, trade, production, market entries and espionage reports change
// the model through their commands, looped back as in a local game.
#include "cm_fixture.h"
#include "gm_market.h"
#include "sv_labels.h"
#include "txt.h"

namespace {

enum { NAILS = 341, TOOLS = 342, IRON = 467, WOOD = 413, SMITHY = 41, CARGO = 477 };

class TradeTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    gm_InitMarkets();
    seller = NewPerson(5);
    buyer = NewPerson(5);
    shop_a = Smithy(seller);
    shop_b = Smithy(buyer);
    coin = gm_GetTownCoin(0);
  }
  static int32_t NewPerson(int kind) {
    uint16_t s = gm_CreatePlayer(kind, -1, -1, 30, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    return gm_Players[s].PlayerID;
  }
  // A smithy owned and occupied by the person; its stock.
  static ObjektInst* Smithy(int32_t owner) {
    GebaeudeInst* g = gm_CreateGebaeude(SMITHY, gm_GetPlayerById(owner)->Slot);
    EXPECT_NE(g, nullptr);
    gm_SetGebaeudeOwner(g, gm_GetPlayerById(owner)->Slot, gm_GetPlayerById(owner)->Slot);
    ObjektInst* stock = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_STOCK, GM_OK_DEEP);
    EXPECT_NE(stock, nullptr);
    return stock;
  }
  int32_t Money(int32_t id) { return gm_GetListCurrency(gm_ListOf(gm_GetPlayerById(id)), 0); }
  static int32_t Amount(gm_List l, int prot) {
    for (ObjektInst* o = gm_ListFirst(l); o; o = gm_NextObjekt(o))
      if (o->ObjProt == prot) return o->Menge;
    return -1;
  }
  int Run(int slot) {
    Step();
    return cm_GetRequestState(slot);
  }
  // Command 17 as another machine may send it: values no builder posts.
  static int PostSell(int32_t dest, int32_t src, int prot, int32_t menge, int32_t price) {
    cm_Command c = Blank(17);
    cm_SetI32(&c, 16, dest);
    cm_SetI32(&c, 20, src);
    uint16_t p = static_cast<uint16_t>(prot);
    memcpy(reinterpret_cast<uint8_t*>(&c) + 24, &p, 2);
    cm_SetI32(&c, 31, menge);
    cm_SetI32(&c, 35, price);
    return cm_PostCommand(&c);
  }
  int32_t seller = -1, buyer = -1;
  ObjektInst* shop_a = nullptr;
  ObjektInst* shop_b = nullptr;
  int coin = 0;
};

TEST_F(TradeTest, SellingAWholeGoodsObjectRemovesItAndMovesTheMoneyOnce) {
  gm_AddObjekt(seller, NAILS, 5);
  gm_AddObjekt(buyer, coin, 200);
  int s = cm_RequestSellObjekt(shop_b->ObjID, seller, NAILS, 5, 0, 10);
  ASSERT_EQ(Run(s), CM_DONE);
  EXPECT_EQ(Amount(gm_ListOf(gm_GetPlayerById(seller)), NAILS), -1);
  // A new goods object in a stock holds one unit more than can be used.
  EXPECT_EQ(Amount(gm_ListOf(shop_b), NAILS), 6);
  EXPECT_EQ(Money(seller), 50);
  EXPECT_EQ(Money(buyer), 150);
  EXPECT_EQ(cm_GetRequestKind(s), CM_RESULT_OBJEKT);
  EXPECT_EQ(cm_GetRequestResult(s), gm_LastCreated.object);
  // A second sale grows the same object.
  gm_AddObjekt(seller, NAILS, 2);
  ASSERT_EQ(Run(cm_RequestSellObjekt(shop_b->ObjID, seller, NAILS, 2, 0, 10)), CM_DONE);
  EXPECT_EQ(Amount(gm_ListOf(shop_b), NAILS), 8);
  EXPECT_EQ(Money(buyer), 130);
}

// A human player's sale from his own stock shows the building kind's sale
// text (1078 + 14 x prototype) with the price on his status line.
TEST_F(TradeTest, AHumansSaleFromHisStockShowsTheSaleText) {
  const int32_t human = NewPerson(6);
  ObjektInst* stock = Smithy(human);
  const int text = 1078 + 14 * SMITHY;
  const char* saved = txt_Texts[text];
  txt_Texts[text] = "Aus der Schmiede verkauft: %i";
  sv_StatusLine[0] = 0;
  ASSERT_NE(gm_CreateObjekt(stock->ObjID, NAILS, 5), nullptr);
  gm_AddObjekt(buyer, coin, 200);
  ASSERT_EQ(Run(cm_RequestSellObjekt(buyer, stock->ObjID, NAILS, 2, 0, 12)), CM_DONE);
  EXPECT_STREQ(sv_StatusLine, "Aus der Schmiede verkauft: 12");
  // A computer master's sale leaves the line alone.
  sv_StatusLine[0] = 0;
  gm_CreateObjekt(shop_a->ObjID, NAILS, 5);
  ASSERT_EQ(Run(cm_RequestSellObjekt(buyer, shop_a->ObjID, NAILS, 2, 0, 12)), CM_DONE);
  EXPECT_STREQ(sv_StatusLine, "");
  txt_Texts[text] = saved;
}

// Every refusal leaves goods and money where they were.
TEST_F(TradeTest, RefusedSalesChangeNothing) {
  gm_AddObjekt(seller, NAILS, 3);
  gm_AddObjekt(buyer, coin, 20);
  gm_AddObjekt(shop_a->ObjID, TOOLS, 3);  // 2 usable
  GebaeudeInst* nobodys = gm_CreateGebaeude(SMITHY, GM_NO_SLOT);
  ASSERT_NE(nobodys, nullptr);
  const int32_t empty_geb = nobodys->GebID;
  gm_AddObjekt(empty_geb, NAILS, 2);
  struct Case {
    const char* what;
    int32_t dest, src;
    int prot;
    int32_t menge, price;
  } cases[] = {
      {"the buyer cannot pay", shop_b->ObjID, seller, NAILS, 3, 10},
      {"more than the source holds", shop_b->ObjID, seller, NAILS, 4, 0},
      {"the reserve unit of a stock", shop_b->ObjID, shop_a->ObjID, TOOLS, 3, 0},
      {"a good the source does not hold", shop_b->ObjID, seller, WOOD, 1, 0},
      {"an unknown destination", 987654, seller, NAILS, 1, 0},
      {"a prototype outside the table", shop_b->ObjID, seller, 40000, 1, 0},
      {"no quantity", shop_b->ObjID, seller, NAILS, 0, 0},
      {"a negative price", shop_b->ObjID, seller, NAILS, 1, -5},
      {"a negative quantity: goods and money would run backwards", seller, shop_b->ObjID, NAILS, -3, 10},
      {"a price past the range of a purse", shop_b->ObjID, seller, NAILS, 3, INT32_MAX / 2},
      {"a seller nobody holds", shop_b->ObjID, empty_geb, NAILS, 1, 10},
  };
  for (const Case& c : cases) {
    int live = gm_LiveObjekte;
    EXPECT_EQ(Run(PostSell(c.dest, c.src, c.prot, c.menge, c.price)), CM_FAILED) << c.what;
    EXPECT_EQ(Amount(gm_ListOf(gm_GetPlayerById(seller)), NAILS), 3) << c.what;
    EXPECT_EQ(Amount(gm_ListOf(shop_a), TOOLS), 3) << c.what;
    EXPECT_EQ(Amount(gm_ListOf(nobodys), NAILS), 2) << c.what;
    EXPECT_EQ(Money(buyer), 20) << c.what;
    EXPECT_EQ(Money(seller), 0) << c.what;
    EXPECT_EQ(gm_LiveObjekte, live) << c.what;
  }
}

TEST_F(TradeTest, APersonBuysOnlyWhatItMayCarry) {
  gm_AddObjekt(shop_a->ObjID, NAILS, 6);  // 5 usable
  gm_AddObjekt(buyer, coin, 100);
  int s = cm_RequestSellObjekt(buyer, shop_a->ObjID, NAILS, 5, 0, 10);
  ASSERT_EQ(Run(s), CM_DONE);
  EXPECT_EQ(Amount(gm_ListOf(gm_GetPlayerById(buyer)), NAILS), 3);
  EXPECT_EQ(Amount(gm_ListOf(shop_a), NAILS), 3);
  EXPECT_EQ(Money(buyer), 70);
  EXPECT_EQ(Money(seller), 30);
  // Three are as many as a person carries of one good: a limit of 0 refuses.
  EXPECT_EQ(Run(cm_RequestSellObjekt(buyer, shop_a->ObjID, NAILS, 1, 0, 10)), CM_FAILED);
  EXPECT_EQ(Money(buyer), 70);
  EXPECT_EQ(Amount(gm_ListOf(shop_a), NAILS), 3);
}

// A stock keeps back (capacity x the good's reserve in quarters) / 4 from a
// buyer who does not own the goods.
TEST_F(TradeTest, AStockKeepsItsReserveFromOtherBuyers) {
  ObjektInst* goods = gm_AddObjekt(shop_a->ObjID, NAILS, 1);
  ASSERT_NE(goods, nullptr);
  gm_SetI32(goods->Werte, 0, 1);
  int reserve = gm_GetCapacity(shop_a) * 1 / 4;
  ASSERT_GT(reserve, 0);
  goods->Menge = 1 + reserve + 2;  // the reserve unit, the reserve and two to sell
  EXPECT_EQ(Run(cm_RequestSellObjekt(shop_b->ObjID, shop_a->ObjID, NAILS, 3, 0, 0)), CM_FAILED);
  EXPECT_EQ(Run(cm_RequestSellObjekt(shop_b->ObjID, shop_a->ObjID, NAILS, 2, 0, 0)), CM_DONE);
  EXPECT_EQ(+goods->Menge, 1 + reserve);
}

// A store's goods belong to its building, so its holder is their owner: the
// holder's own cart loads a slot kept whole, another holder's cart nothing.
TEST_F(TradeTest, TheReserveIsKeptFromOthersButNotFromTheStoresHolder) {
  ObjektInst* goods = gm_AddObjekt(shop_a->ObjID, NAILS, 1);
  ASSERT_NE(goods, nullptr);
  gm_SetI32(goods->Werte, 0, 4);
  goods->Menge = 1 + 6;
  auto cart_load = [](ObjektInst* stock) {
    ObjektInst* cargo = gm_CreateObjekt(gm_GetObjektGebaeude(stock)->GebID, CARGO, 2);
    if (cargo) cargo->Werte[0] = 2;  // goods slots, as a cart gives its cargo
    return cargo;
  };
  ObjektInst* foreign = cart_load(shop_b);
  ObjektInst* own = cart_load(shop_a);
  ASSERT_NE(foreign, nullptr);
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(gm_GetOwnerPlayer(own), gm_GetPlayerById(seller));
  EXPECT_EQ(Run(cm_RequestSellObjekt(foreign->ObjID, shop_a->ObjID, NAILS, 1, 0, 0)), CM_FAILED);
  EXPECT_EQ(Run(cm_RequestSellObjekt(own->ObjID, shop_a->ObjID, NAILS, 4, 0, 0)), CM_DONE);
  EXPECT_EQ(+goods->Menge, 1 + 2);
  EXPECT_EQ(Amount(gm_ListOf(own), NAILS), 4);
  EXPECT_EQ(Amount(gm_ListOf(foreign), NAILS), -1);
}

TEST_F(TradeTest, ARawMaterialForAHumanOwnersStockIsMarkedAndCargoTradeIsCounted) {
  int32_t human = NewPerson(6);
  ObjektInst* stock = Smithy(human);
  gm_AddObjekt(seller, IRON, 2);
  ASSERT_EQ(Run(cm_RequestSellObjekt(stock->ObjID, seller, IRON, 2, 0, 0)), CM_DONE);
  ObjektInst* iron = gm_GetObjektById(gm_LastCreated.object);
  ASSERT_NE(iron, nullptr);
  EXPECT_EQ(+iron->Menge, 3);
  EXPECT_EQ(gm_GetI32(iron->Werte, 0), 4);
  // Goods sold into a cargo count at offset 24 of the town's market entry,
  // goods bought from one at offset 28.
  GebaeudeInst* shop = gm_GetObjektGebaeude(shop_b);
  ObjektInst* cargo = gm_CreateObjekt(shop->GebID, CARGO, 2);
  ASSERT_NE(cargo, nullptr);
  cargo->Werte[0] = 4;  // goods slots, as a cart gives its cargo
  MarktWare* w = gm_FindMarketGood(0, NAILS);
  ASSERT_NE(w, nullptr);
  gm_AddObjekt(seller, NAILS, 4);
  gm_AddObjekt(buyer, coin, 100);
  ASSERT_EQ(Run(cm_RequestSellObjekt(cargo->ObjID, seller, NAILS, 4, 0, 1)), CM_DONE);
  EXPECT_EQ(+w->Trade[2], 4);
  ASSERT_EQ(Run(cm_RequestSellObjekt(shop_a->ObjID, cargo->ObjID, NAILS, 3, 0, 1)), CM_DONE);
  EXPECT_EQ(+w->Trade[3], 3);
}

TEST_F(TradeTest, APlaceholderRightAfterANewPlayerGivesHimTheGoods) {
  GebaeudeInst* g = gm_GetObjektGebaeude(shop_a);
  gm_AddObjekt(g->GebID, NAILS, 2);
  cm_BeginBatch();
  int p = cm_RequestCreatePlayerChr(-1, -1, 20, 0, 1342, 0, 1, "Anna", "Vogt");
  int s = cm_RequestSellObjekt(GM_LAST_PERSON, g->GebID, NAILS, 2, 0, 0);
  cm_EndBatch();
  Step();
  ASSERT_EQ(cm_GetRequestState(p), CM_DONE);
  ASSERT_EQ(cm_GetRequestState(s), CM_DONE);
  PlayerRecord* anna = gm_GetPlayerById(cm_GetRequestResult(p));
  ASSERT_NE(anna, nullptr);
  EXPECT_EQ(Amount(gm_ListOf(anna), NAILS), 2);
}

TEST_F(TradeTest, TwoPurchasesOfOneBuyerInAGroupAreCheckedTogether) {
  gm_AddObjekt(shop_a->ObjID, NAILS, 5);
  gm_AddObjekt(shop_a->ObjID, TOOLS, 5);
  gm_AddObjekt(buyer, coin, 50);
  cm_RequestGroupBegin("buy");
  int a = cm_RequestSellObjekt(shop_b->ObjID, shop_a->ObjID, NAILS, 3, 0, 10);
  int b = cm_RequestSellObjekt(shop_b->ObjID, shop_a->ObjID, TOOLS, 3, 0, 10);
  cm_RequestGroupEnd("buy");
  Step();
  EXPECT_EQ(cm_GetRequestState(a), CM_FAILED);
  EXPECT_EQ(cm_GetRequestState(b), CM_FAILED);
  EXPECT_EQ(Money(buyer), 50);
  EXPECT_EQ(Amount(gm_ListOf(shop_a), NAILS), 5);
  // Within the purse the group runs whole.
  cm_RequestGroupBegin("buy");
  a = cm_RequestSellObjekt(shop_b->ObjID, shop_a->ObjID, NAILS, 2, 0, 10);
  b = cm_RequestSellObjekt(shop_b->ObjID, shop_a->ObjID, TOOLS, 3, 0, 10);
  cm_RequestGroupEnd("buy");
  Step();
  EXPECT_EQ(cm_GetRequestState(a), CM_DONE);
  EXPECT_EQ(cm_GetRequestState(b), CM_DONE);
  EXPECT_EQ(Money(buyer), 0);
  EXPECT_EQ(Money(seller), 50);
}

TEST_F(TradeTest, APaymentToAnUnknownReceiverLeavesTheSourceAsItWas) {
  gm_AddObjekt(buyer, coin, 80);
  int live = gm_LiveObjekte;
  EXPECT_EQ(Run(cm_RequestMoveWare(987654, buyer, 0, 80)), CM_FAILED);
  EXPECT_EQ(Money(buyer), 80);
  EXPECT_EQ(gm_LiveObjekte, live);
  EXPECT_EQ(Run(cm_RequestMoveWare(seller, buyer, 0, 80)), CM_DONE);
  EXPECT_EQ(Money(seller), 80);
  EXPECT_EQ(Money(buyer), 0);
}

// A receiver that exists but cannot take the money (no object record is
// free for its first coins) gives it back: the payer keeps every coin.
TEST_F(TradeTest, APaymentThatFindsNoRoomAtTheReceiverGoesBack) {
  gm_AddObjekt(seller, coin, 100);
  GebaeudeInst* g = gm_GetObjektGebaeude(shop_a);
  while (gm_LiveObjekte < GM_OBJ_INST)
    if (!gm_CreateObjekt(g->GebID, OBJ_GOODS, 1)) break;
  ASSERT_EQ(gm_LiveObjekte, GM_OBJ_INST);
  EXPECT_EQ(Run(cm_RequestMoveWare(buyer, seller, 0, 30)), CM_FAILED);
  EXPECT_EQ(Money(seller), 100);
  EXPECT_EQ(Money(buyer), 0);
}

// --------------------------------------------------------- production

TEST_F(TradeTest, AProductionStepUsesRawMaterialsAndIsLimitedByThem) {
  // Nails: one iron per batch, four units per batch.
  const ObjektProt* nails = gm_ObjProt(NAILS);
  ASSERT_EQ(+nails->Roh[0], IRON);
  ASSERT_EQ(+nails->RohMenge[0], 1);
  ASSERT_EQ(+nails->Einheiten, 4);
  gm_AddObjekt(shop_a->ObjID, IRON, 4);  // 3 usable
  GebaeudeInst* g = gm_GetObjektGebaeude(shop_a);
  // The first valuation of a prototype fixes its price base; from then on
  // it answers alike.
  eval_ObjektPreis2Credits(NAILS, 100);
  const int32_t value = static_cast<int32_t>(eval_ObjektPreis2Credits(NAILS, 100) * 3);
  int32_t income = g->Einnahmen;
  int s = cm_RequestProduce(shop_a->ObjID, NAILS, 5);
  ASSERT_EQ(Run(s), CM_DONE);
  EXPECT_EQ(cm_GetRequestKind(s), CM_RESULT_OBJEKT);
  EXPECT_EQ(Amount(gm_ListOf(shop_a), IRON), 1);
  EXPECT_EQ(Amount(gm_ListOf(shop_a), NAILS), 3 * 4 + 1);
  EXPECT_EQ(+g->Einnahmen, income + value);
  EXPECT_EQ(gm_GetI32(gm_GetDynasty(gm_GetPlayerById(seller)), 36), value);
  EXPECT_EQ(+gm_FindMarketGood(0, NAILS)->Trade[0], 12);
}

TEST_F(TradeTest, AProductionStepWithoutItsRawMaterialChangesNothing) {
  int live = gm_LiveObjekte;
  int s = cm_RequestProduce(shop_a->ObjID, NAILS, 2);
  EXPECT_EQ(Run(s), CM_FAILED);
  EXPECT_EQ(cm_GetRequestKind(s), 8);
  EXPECT_EQ(gm_LiveObjekte, live);
  // Only the reserve unit of the raw material: nothing either.
  gm_AddObjekt(shop_a->ObjID, IRON, 1);
  EXPECT_EQ(Run(cm_RequestProduce(shop_a->ObjID, NAILS, 2)), CM_FAILED);
  EXPECT_EQ(Amount(gm_ListOf(shop_a), IRON), 1);
  EXPECT_EQ(Amount(gm_ListOf(shop_a), NAILS), -1);
  // A person is no production place.
  EXPECT_EQ(Run(cm_RequestProduce(seller, NAILS, 2)), CM_FAILED);
}

// ------------------------------------------------------------ persons

TEST_F(TradeTest, ThePersonBuildersSetTheirSeeds) {
  int a = cm_RequestCreateChr(3, -1, -1, 20, -1, 0, 0, 2);
  int b = cm_RequestCreateChr(3, -1, -1, 20, -1, 0, 0, 2);
  int c = cm_RequestCreatePlayerChr(-1, -1, 20, 0, 1342, 0, 1, "A", "B");
  int d = cm_RequestCreatePlayerChr(-1, -1, 20, 0, 1342, 0, 1, "A", "B");
  EXPECT_NE(cm_GetI32(&cm_OutRecords[a], 38), cm_GetI32(&cm_OutRecords[b], 38));
  EXPECT_NE(cm_GetI32(&cm_OutRecords[c], 69), cm_GetI32(&cm_OutRecords[d], 69));
}

// The seed the command carries decides every draw of the new person.
TEST_F(TradeTest, APersonIsMadeFromTheSeedItsCommandCarries) {
  GebaeudeInst* home = gm_CreateGebaeude(1, GM_NO_SLOT);
  ASSERT_NE(home, nullptr);
  auto make = [&](int32_t seed) -> PlayerRecord {
    cm_Command c = Blank(11);
    cm_Bytes(&c)[20] = 3;
    cm_SetI32(&c, 21, -1);
    cm_SetI32(&c, 25, -1);
    nt_SetU16(cm_Bytes(&c) + 29, 25);
    cm_SetI32(&c, 31, home->GebID);
    cm_Bytes(&c)[37] = 2;  // a random sex
    cm_SetI32(&c, 38, seed);
    int s = cm_PostCommand(&c);
    Step();
    EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
    PlayerRecord* p = gm_GetPlayerById(cm_GetRequestResult(s));
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(gm_LastCreated.person, p->PlayerID);
    return *p;
  };
  // The same seed from the same state: the same person, bit for bit.
  gm_ResetPlayers();
  int32_t next = gm_NextId;
  PlayerRecord a = make(77);
  gm_ResetPlayers();
  gm_NextId = next;
  PlayerRecord b = make(77);
  for (size_t i = 0; i < sizeof a; ++i)
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&a)[i], reinterpret_cast<uint8_t*>(&b)[i]) << "byte " << i;
  EXPECT_EQ(+a.Wohnung, gm_GebHandle(home));
  // Another seed: another person.
  gm_ResetPlayers();
  gm_NextId = next;
  PlayerRecord other = make(78);
  EXPECT_NE(memcmp(&a, &other, sizeof a), 0);
  // A home that does not exist refuses.
  cm_Command c = Blank(11);
  cm_SetI32(&c, 31, 987654);
  EXPECT_EQ(Run(cm_PostCommand(&c)), CM_FAILED);
}

TEST_F(TradeTest, APlayersPersonTakesNamesCoatOfArmsAndFaithAndNamesItsFamily) {
  int s = cm_RequestCreatePlayerChr(-1, -1, 20, 0, 1345, 1, 2, "Margarethe", "Fuggerlingstochter");
  ASSERT_EQ(Run(s), CM_DONE);
  EXPECT_EQ(cm_GetRequestKind(s), CM_RESULT_PLAYER);
  PlayerRecord* p = gm_GetPlayerById(cm_GetRequestResult(s));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(+p->Kind, 6);  // posted here
  EXPECT_STREQ(p->FirstName, "Margarethe");
  EXPECT_STREQ(p->FamilyName, "Fuggerlingstoch");  // 15 characters and the zero
  EXPECT_EQ(+p->Wappen, 1345);
  EXPECT_EQ(+p->Faith, 2);
  EXPECT_EQ(+p->Sex, 1);
  Dynastie* d = gm_GetDynasty(p);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(+d->Number, +p->Family);
  EXPECT_STREQ(d->Name, "Fuggerlingstoch");
  EXPECT_EQ(+d->v128, -1.0f);
  // The same command from another machine makes a person of kind 7.
  cm_Command c = cm_OutRecords[s];
  c.Slot = -1;
  ASSERT_EQ(cm_QueueIncoming(&c), 0);
  cm_ExecCommand();
  PlayerRecord* other = gm_GetPlayerById(gm_LastCreated.person);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, p);
  EXPECT_EQ(+other->Kind, 7);
}

TEST_F(TradeTest, BecomingAnotherPersonAnswersWithThePersonPlayed) {
  int32_t child = NewPerson(1);
  int s = cm_RequestBecomeChr(seller, child);
  ASSERT_EQ(Run(s), CM_DONE);
  EXPECT_EQ(cm_GetRequestKind(s), CM_RESULT_PLAYER);
  EXPECT_EQ(cm_GetRequestResult(s), seller);  // the player keeps his id
  s = cm_RequestBecomeChr(987654, child);
  ASSERT_EQ(Run(s), CM_DONE);
  EXPECT_EQ(cm_GetRequestKind(s), CM_RESULT_NONE);
  EXPECT_EQ(cm_GetRequestResult(s), 0);
}

TEST_F(TradeTest, RemovingAFigureNeedsOne) {
  EXPECT_EQ(Run(cm_RequestRemoveChrObjekt(seller)), CM_FAILED);
  // A figure number that names no figure of the scene: the scene refuses,
  // and the person keeps the number rather than losing track of a figure.
  gm_GetPlayerById(seller)->Figur = 7;
  EXPECT_EQ(Run(cm_RequestRemoveChrObjekt(seller)), CM_FAILED);
  EXPECT_EQ(gm_GetPlayerById(seller)->Figur, 7u);
}

// -------------------------------------------------------------- markets

TEST_F(TradeTest, MarketEntriesAreSetWholeOrByDifferences) {
  MarktWare w = *gm_FindMarketGood(4, NAILS);
  w.Stock = 33.5f;
  w.Price = 900.0f;
  w.Trade[0] = 7;
  w.Available = 1;
  // Bytes nobody reads go out as zeros, whatever the caller left in them.
  MarktWare sent = w;
  sent.pad41[1] = 0x5A, sent.unused96[7] = 0xAB, sent.Producers[2].pad[0] = 9;
  int slot = cm_RequestSetMarketGood(&sent, 4);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(cm_Bytes(&cm_OutRecords[slot])[17 + 42], 0);
  EXPECT_EQ(cm_Bytes(&cm_OutRecords[slot])[17 + 96 + 7], 0);
  EXPECT_EQ(cm_Bytes(&cm_OutRecords[slot])[17 + 64 + 2 * 8 + 1], 0);
  ASSERT_EQ(Run(slot), CM_DONE);
  EXPECT_EQ(memcmp(gm_FindMarketGood(4, NAILS), &w, sizeof w), 0);
  // Differences: every machine ends with the poster's values.
  MarktWare n = w;
  n.Trade[0] = 2, n.Trade[1] = -5, n.Trade[2] = 9;
  n.Stock = 12.25f, n.Reference = 40.0f, n.TradeValue = -3.5f, n.Price = 1200.0f;
  n.Available = 0;  // not one of the seven: stays
  ASSERT_EQ(Run(cm_RequestAddMarketGood(&n, 4)), CM_DONE);
  const MarktWare* now = gm_FindMarketGood(4, NAILS);
  EXPECT_EQ(+now->Trade[0], 2);
  EXPECT_EQ(+now->Trade[1], -5);
  EXPECT_EQ(+now->Trade[2], 9);
  EXPECT_EQ(+now->Stock, 12.25f);
  EXPECT_EQ(+now->Reference, 40.0f);
  EXPECT_EQ(+now->TradeValue, -3.5f);
  EXPECT_EQ(+now->Price, 1200.0f);
  EXPECT_EQ(+now->Available, 1);
  // A good the town does not trade, or a town outside the nine, refuses.
  MarktWare odd = w;
  odd.ObjProt = WOOD;
  EXPECT_EQ(cm_RequestAddMarketGood(&odd, 4), -1);
  EXPECT_EQ(Run(cm_RequestSetMarketGood(&odd, 4)), CM_FAILED);
  EXPECT_EQ(Run(cm_RequestSetMarketGood(&w, 9)), CM_FAILED);
}

// ------------------------------------------------------------ espionage

TEST_F(TradeTest, AnEspionageReportIsKeptPerSpiedBuildingAndItsProgressStopsAt100) {
  GebaeudeInst* spy = gm_GetObjektGebaeude(shop_a);
  GebaeudeInst* spied = gm_GetObjektGebaeude(shop_b);
  uint8_t report[28] = {};
  nt_SetI32(report + 0, 11);
  nt_SetI32(report + 4, 22);
  nt_SetI32(report + 8, 33);
  nt_SetU16(report + 12, 44);
  nt_SetI32(report + 14, spied->GebID);
  nt_SetI32(report + 22, 55);
  report[26] = 66;
  report[27] = 60;
  ASSERT_EQ(Run(cm_RequestSetSpionageInfo(spy->GebID, report)), CM_DONE);
  ObjektInst* o = gm_GetObjektById(gm_LastCreated.object);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(+o->ObjProt, 202);
  EXPECT_EQ(gm_GetI32(o->Werte, 0), 11);
  EXPECT_EQ(gm_GetI32(o->Werte, 4), 22);
  EXPECT_EQ(gm_GetI32(o->Werte, 8), 33);
  EXPECT_EQ(o->Werte[12] | o->Werte[13] << 8, 44);
  EXPECT_EQ(gm_GetI32(o->Werte, 14), +spied->GebID);
  EXPECT_EQ(gm_GetI32(o->Werte, 22), 55);
  EXPECT_EQ(+o->Werte[26], 66);
  EXPECT_EQ(+o->Werte[27], 60);
  // The next report on the same building updates the same object.
  int live = gm_LiveObjekte;
  nt_SetI32(report + 0, 99);
  ASSERT_EQ(Run(cm_RequestSetSpionageInfo(spy->GebID, report)), CM_DONE);
  EXPECT_EQ(gm_LiveObjekte, live);
  EXPECT_EQ(gm_GetI32(o->Werte, 0), 99);
  EXPECT_EQ(+o->Werte[27], 100);
  // A spied building that does not exist refuses.
  nt_SetI32(report + 14, 987654);
  EXPECT_EQ(Run(cm_RequestSetSpionageInfo(spy->GebID, report)), CM_FAILED);
}

}  // namespace

namespace {

// Goods and money never pass the range of a quantity: the receiving object
// keeps its amount when a delivery or a payment would run it over.
TEST_F(TradeTest, ADeliveryOrPaymentPastTheRangeOfAQuantityIsRefused) {
  gm_AddObjekt(shop_b->ObjID, NAILS, INT32_MAX - 5);
  gm_AddObjekt(seller, NAILS, 10);
  gm_AddObjekt(buyer, coin, 1000);
  EXPECT_EQ(Run(PostSell(shop_b->ObjID, seller, NAILS, 6, 0)), CM_FAILED);
  EXPECT_EQ(Amount(gm_ListOf(shop_b), NAILS), INT32_MAX - 5);
  EXPECT_EQ(Amount(gm_ListOf(gm_GetPlayerById(seller)), NAILS), 10);
  // The seller's purse near the top: the buyer's payment would wrap it.
  gm_AddObjekt(seller, coin, INT32_MAX - 50);
  EXPECT_EQ(Run(PostSell(shop_a->ObjID, seller, NAILS, 2, 30)), CM_FAILED);
  EXPECT_EQ(Money(seller), INT32_MAX - 50);
  EXPECT_EQ(Money(buyer), 1000);
  EXPECT_EQ(Amount(gm_ListOf(gm_GetPlayerById(seller)), NAILS), 10);
}

// What no builder posts: each refuses before anything is sent.
TEST_F(TradeTest, BuildersRefuseAmountsThatRunBackwardsOrPastTheirRange) {
  gm_AddObjekt(buyer, coin, INT32_MAX - 10);
  ObjektInst* box = gm_CreateObjekt(seller, NAILS, 1);
  ASSERT_NE(box, nullptr);
  struct Case {
    const char* what;
    int slot;
  } cases[] = {
      {"15 negative", cm_RequestMoveWare(seller, buyer, 0, -1)},
      {"16 negative", cm_RequestForceMoveWare(seller, buyer, 0, -1)},
      {"15 past the receiver's range", cm_RequestMoveWare(buyer, seller, 0, 11)},
      {"16 past the receiver's range", cm_RequestForceMoveWare(buyer, -1, 0, 11)},
      {"17 negative quantity", cm_RequestSellObjekt(seller, buyer, NAILS, -1, 0, 0)},
      {"17 no quantity", cm_RequestSellObjekt(seller, buyer, NAILS, 0, 0, 0)},
      {"17 negative price", cm_RequestSellObjekt(seller, buyer, NAILS, 1, 0, -1)},
      {"17 a cost past a purse's range", cm_RequestSellObjekt(seller, buyer, NAILS, 2, 0, INT32_MAX / 2 + 1)},
      {"19 into itself", cm_RequestMoveItem(box->ObjID, seller, box->ObjID)},
      {"8 larger than a receiver takes", cm_RequestLoadBuf(NT_MAX_TRANSFER + 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.slot, -1) << c.what;
  // The limits themselves still pass.
  EXPECT_GE(cm_RequestMoveWare(buyer, seller, 0, 10), 0);
  EXPECT_GE(cm_RequestLoadBuf(NT_MAX_TRANSFER), 0);
}

// Group checks: a negative payment, and payments that are each within
// range but together run the receiver's purse past it, fail the group.
TEST_F(TradeTest, GroupChecksRefuseNegativePaymentsAndSumsPastAPursesRange) {
  gm_AddObjekt(seller, coin, 1000);
  gm_AddObjekt(buyer, coin, INT32_MAX - 100);
  auto money = [](int id, int32_t dest, int32_t src, int32_t amount) {
    cm_Command c = Blank(id);
    cm_SetI32(&c, 16, dest);
    cm_SetI32(&c, 20, src);
    cm_SetI32(&c, 29, amount);
    return cm_PostCommand(&c);
  };
  struct Case {
    const char* what;
    int id1;
    int32_t a1;
    int id2;
    int32_t a2;
  } cases[] = {
      {"a negative payment", 15, 10, 15, -10},
      {"a negative forced payment", 15, 10, 16, -10},
      {"two payments that pass the range together", 15, 60, 15, 60},
      {"a payment and a forced one that pass it together", 15, 60, 16, 60},
  };
  for (const Case& c : cases) {
    cm_RequestGroupBegin("pay");
    int s1 = money(c.id1, buyer, seller, c.a1);
    int s2 = money(c.id2, buyer, seller, c.a2);
    cm_RequestGroupEnd("pay");
    EXPECT_EQ(Run(s1), CM_FAILED) << c.what;
    EXPECT_EQ(cm_GetRequestState(s2), CM_FAILED) << c.what;
    EXPECT_EQ(Money(seller), 1000) << c.what;
    EXPECT_EQ(Money(buyer), INT32_MAX - 100) << c.what;
  }
  // Within the range the same group pays.
  cm_RequestGroupBegin("pay");
  int s1 = money(15, buyer, seller, 60);
  int s2 = money(15, buyer, seller, 40);
  cm_RequestGroupEnd("pay");
  EXPECT_EQ(Run(s1), CM_DONE);
  EXPECT_EQ(cm_GetRequestState(s2), CM_DONE);
  EXPECT_EQ(Money(buyer), INT32_MAX);
}

}  // namespace
