// A credit's life: the interest at every round start, the principal back
// after the last, the seizure when the debtor is short, a replica that only
// counts, and a debtor who is gone.
#include <cstring>
#include <string>

#include "actions_fixture.h"
#include "gm_market.h"
#include "he_kredit.h"

namespace {

enum { TYPE_LENDER = 5, KREDIT = 35 };

class Credit : public MoneyActionTest {
 protected:
  void SetUp() override {
    MoneyActionTest::SetUp();
    gm_Now = {3, 8, 0, 0};
  }
  void TearDown() override {
    gm_Now = {};
    MoneyActionTest::TearDown();
  }
  static int32_t Cash(PlayerRecord& p) { return gm_GetPlayerCash(&p); }
  static int32_t HouseCash(GebaeudeInst* g) { return gm_GetListCurrency(gm_ListOf(g), 0); }
  void Give(PlayerRecord& p, int32_t amount) { ASSERT_NE(gm_AddObjekt(p.PlayerID, gm_GetTownCoin(0), amount), nullptr); }
  // A credit of the house to the debtor as the lender's room posts it.
  Handlung* Lend(GebaeudeInst* house, int32_t debtor_id, int32_t principal, int32_t term, int32_t rate,
                 uint8_t flags = HE_FLAG_LOCAL | HE_FLAG_ROUNDSTART) {
    const PlayerRecord* lender = gm_GetPlayerBySlot(house->Occupant);
    HandlungRequest r = Request(KREDIT, lender ? lender->PlayerID : -1, flags);
    r.Target = house->GebID;
    r.Start = gm_Now;
    const int32_t words[6] = {house->GebID, debtor_id, principal, term, 0, rate};
    memcpy(r.Daten, words, sizeof words);
    return Made(Create(r));
  }
};

TEST(CreditRules, TheInterestIsTheRateInPercentOfThePrincipal) {
  struct Case {
    int32_t principal, rate, interest;
  } cases[] = {{1000, 20, 200}, {1234, 15, 185}, {999, 1, 9}, {5000, 0, 0}, {0, 20, 0}, {-100, 20, 0},
               {2000000000, 40, 800000000}};
  for (const Case& c : cases)
    EXPECT_EQ(he_KreditZins(c.principal, c.rate), c.interest) << c.principal << " at " << c.rate;
}

// A term of T pays interest at T + 1 round starts and is repaid at the last.
TEST_F(Credit, ATermOfTPaysInterestTPlusOneTimesAndThePrincipalAtTheLast) {
  for (int term : {2, 3, 7}) {
    SCOPED_TRACE(term);
    PlayerRecord& lender = Person(5);
    PlayerRecord& debtor = Person(5);
    GebaeudeInst* house = Building(TYPE_LENDER, lender);
    ASSERT_NE(house, nullptr);
    ASSERT_NO_FATAL_FAILURE(Give(debtor, 20000));
    const int32_t income = +house->Einnahmen2;
    Handlung* h = Lend(house, debtor.PlayerID, 1000, term, 20);
    ASSERT_NE(h, nullptr) << err_LastMessage();
    const int32_t id = h->Id;
    EXPECT_EQ(he_GetI32(h->Data, HE_KREDIT_LEFT), term) << "set by the alloc";
    GameTime due;
    memcpy(&due, h->Data + HE_KREDIT_DUE, sizeof due);
    EXPECT_EQ(due.round, 3 + term);
    EXPECT_EQ(due.hour, 8);
    for (int k = 1; k <= term; ++k) {
      he_RunRoundStart();
      Drain();
      ASSERT_NE(he_FindById(id), nullptr) << "round start " << k;
      EXPECT_EQ(Cash(debtor), 20000 - 200 * k);
      EXPECT_EQ(he_GetI32(he_FindById(id)->Data, HE_KREDIT_LEFT), term - k);
    }
    he_RunRoundStart();
    Drain();
    EXPECT_EQ(he_FindById(id), nullptr) << "repaid and ended";
    EXPECT_EQ(Cash(debtor), 20000 - 200 * (term + 1) - 1000);
    EXPECT_EQ(HouseCash(house), 200 * (term + 1) + 1000);
    EXPECT_EQ(+house->Einnahmen2, income + 200 * (term + 1)) << "the house's income, by command";
  }
}

// Short of cash, the interest is collected from what he has and the rest
// forced; a human lender's debtor hears of it.
TEST_F(Credit, ADebtorShortOfTheInterestPaysWhatHeHasAndIsToldSo) {
  // Boxes are made where their receiver plays: both play here.
  PlayerRecord& lender = Person(6);
  PlayerRecord& debtor = Person(6);
  GebaeudeInst* house = Building(TYPE_LENDER, lender);
  ASSERT_NE(house, nullptr);
  ASSERT_NO_FATAL_FAILURE(Give(debtor, 50));
  const int boxes = Count(HE_MESSAGEBOX);
  Handlung* h = Lend(house, debtor.PlayerID, 1000, 3, 20);
  ASSERT_NE(h, nullptr) << err_LastMessage();
  Drain();
  EXPECT_EQ(Count(HE_MESSAGEBOX), boxes + 1) << "the human lender hears of the new credit";
  const int32_t income = +house->Einnahmen2;
  he_RunRoundStart();
  Drain();
  EXPECT_EQ(HouseCash(house), 200) << "the house has its interest";
  EXPECT_EQ(+house->Einnahmen2, income + 50) << "what was collected of his own";
  EXPECT_EQ(Count(HE_MESSAGEBOX), boxes + 2) << "the debtor's box";
}

// Where another machine drives the credit, this one counts the rounds and
// ends it at the same round start, but moves no money.
TEST_F(Credit, AReplicaCountsTheRoundsAndEndsAloneButPostsNothing) {
  PlayerRecord& lender = Person(5);
  PlayerRecord& debtor = Person(5);
  GebaeudeInst* house = Building(TYPE_LENDER, lender);
  ASSERT_NE(house, nullptr);
  ASSERT_NO_FATAL_FAILURE(Give(debtor, 5000));
  Handlung* h = Lend(house, debtor.PlayerID, 1000, 2, 20, HE_FLAG_REPLICA | HE_FLAG_ROUNDSTART);
  ASSERT_NE(h, nullptr) << err_LastMessage();
  const int32_t id = h->Id;
  const int out = cm_OutgoingCount();
  for (int k = 0; k < 2; ++k) he_RunRoundStart();
  ASSERT_NE(he_FindById(id), nullptr);
  EXPECT_EQ(he_GetI32(he_FindById(id)->Data, HE_KREDIT_LEFT), 0);
  he_RunRoundStart();
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(cm_OutgoingCount(), out) << "nothing posted";
  Drain();
  EXPECT_EQ(Cash(debtor), 5000);
}

// A debtor who is gone ends the credit by command; the human lender is told
// the money is lost.
TEST_F(Credit, ADebtorWhoIsGoneEndsTheCreditByCommand) {
  PlayerRecord& lender = Person(6);
  GebaeudeInst* house = Building(TYPE_LENDER, lender);
  ASSERT_NE(house, nullptr);
  Handlung* h = Lend(house, 987654, 1000, 3, 20);
  ASSERT_NE(h, nullptr) << err_LastMessage();
  const int32_t id = h->Id;
  const int boxes = Count(HE_MESSAGEBOX);
  he_RunRoundStart();
  Drain();
  EXPECT_EQ(Count(HE_MESSAGEBOX), boxes + 1) << "text 5375 to the lender";
  const Handlung* now = he_FindById(id);
  ASSERT_TRUE(now == nullptr || now->State == -1);
  he_RunRoundStart();
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(HouseCash(house), 0);
}

// The human lender's notice of a new credit names all it is given, in both
// languages, and ends with the money still lying in the house.
TEST_F(Credit, TheLendersNoticeEndsWithTheMoneyLeftInTheHouse) {
  PlayerRecord& lender = Person(6);
  PlayerRecord& debtor = Person(5);
  GebaeudeInst* house = Building(TYPE_LENDER, lender);
  ASSERT_NE(house, nullptr);
  ASSERT_NE(gm_AddObjekt(house->GebID, gm_GetTownCoin(0), 777), nullptr);
  char left[64];
  gm_FormatMoney(777, 0, left, sizeof left);
  for (const char* language : {"english", "german"}) {
    SCOPED_TRACE(language);
    LoadTexts(language);
    if (HasFatalFailure()) return;
    Handlung* h = Lend(house, debtor.PlayerID, 1000, 3, 20);
    ASSERT_NE(h, nullptr) << err_LastMessage();
    Drain();
    std::string text;
    for (Handlung* b = he_ff_Handlung(2, HE_KEY_TYP, HE_MESSAGEBOX, HE_KEY_OWNERSLOT, static_cast<int>(lender.Slot)); b;
         b = he_fn_Handlung())
      text = he_GetText(b) ? he_GetText(b) : "";
    ASSERT_FALSE(text.empty()) << "the lender hears of the credit";
    const std::string tail = std::string(left) + ".";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    EXPECT_EQ(text.find("93"), std::string::npos) << text;
    he_FreeAll();
  }
}

}  // namespace
