// The computer players' methods against others, for the town and for the
// person itself on the demo tables: the prices and bounds the methods
// compute, the risk evaluator with a law in force, a sabotage against the
// turn's rival or the training when the skill fails, a bribe that cannot be
// paid, the master builder's and the Zunft master's thresholds, and that
// every method has its own handlers.
#include <cmath>
#include <cstring>

#include "ai_fixture.h"
#include "am_buy.h"
#include "am_deeds.h"
#include "gs.h"
#include "he_pool.h"

namespace am_deeds_test {

enum { HUT = 4, BAKERY = 23, BACK_ROOM = 20, T_SABOTAGE = 25, T_TALENT = 96 };

class DeedTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    he_Init();
    he_FreeAll();
    for (int t : {int{T_SABOTAGE}, int{T_TALENT}, int{HE_PRUEGEL}, int{HE_SPIONAGE}, int{HE_GEB_UPGRADEN}})
      he_RegisterType(t, he_Nothing, he_Nothing);
    gs_ResetGesetze();
    gs_ResetStraftaten();
    gm_Now = {2, 8, 0, 0};
    ai_SeedRandom(11);
  }
  void TearDown() override {
    gs_ResetGesetze();
    gs_ResetStraftaten();
    AiTest::TearDown();
  }
  PlayerRecord* Head(int32_t coins) {
    PlayerRecord* p = Make(5);
    if (coins > 0) gm_CreateObjekt(p->PlayerID, gm_GetTownCoin(gm_CurrentTown), coins);
    return p;
  }
  GebaeudeInst* Building(int prot, PlayerRecord* occupant) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, occupant ? occupant->Slot : static_cast<uint16_t>(GM_NO_SLOT));
    EXPECT_NE(g, nullptr);
    if (g && occupant) gm_SetGebaeudeOwner(g, occupant->Slot, occupant->Slot);
    return g;
  }
  // A home with the back room the hostile deeds need.
  GebaeudeInst* Home(PlayerRecord* p) {
    GebaeudeInst* g = Building(HUT, p);
    p->Wohnung = gm_GebHandle(g);
    EXPECT_NE(gm_CreateObjekt(g->GebID, BACK_ROOM, 1), nullptr);
    return g;
  }
  static const Handlung* First(int type) {
    for (const Handlung& h : Handlungen)
      if (h.Typ == type && h.State >= 0) return &h;
    return nullptr;
  }
  static int32_t Word(const Handlung* h, int i) {
    int32_t v;
    memcpy(&v, h->Data + 4 * i, 4);
    return v;
  }
};

TEST_F(DeedTest, PricesAndBoundsOfTheMethods) {
  // Talent training: 1 point below 42, then 2, 3, 5, 7 and 10 from 210;
  // one less with the talent's privilege.
  struct Talent {
    int value, cost, privileged;
  } talents[] = {{0, 1, 0}, {41, 1, 0}, {42, 2, 1}, {125, 3, 2}, {126, 5, 4}, {209, 7, 6}, {210, 10, 9}, {251, 10, 9}};
  for (const Talent& t : talents) {
    EXPECT_EQ(am_TalentCost(t.value, false), t.cost) << t.value;
    EXPECT_EQ(am_TalentCost(t.value, true), t.privileged) << t.value;
  }
  // Confession: half the points rounded up to an even number, half of that
  // in crimes, but never more crimes than are open.
  struct Confess {
    int points, crimes, h, k;
  } confessions[] = {{7, 5, 4, 2}, {7, 1, 2, 1}, {9, 9, 4, 2}, {10, 0, 0, 0}};
  for (const Confess& c : confessions) {
    int h = -1, k = -1;
    am_ConfessionCost(c.points, c.crimes, &h, &k);
    EXPECT_EQ(h, c.h) << c.points << " points, " << c.crimes << " crimes";
    EXPECT_EQ(k, c.k) << c.points << " points, " << c.crimes << " crimes";
  }
  // Indulgence: W x 0.005 x (200 - s) x 0.01 x S x 0.01, within 3200..320000.
  EXPECT_EQ(am_IndulgencePrice(1000000, 50.0f, 10), 3200) << "750 is raised";
  EXPECT_EQ(am_IndulgencePrice(100000000, 50.0f, 10), 75000);
  EXPECT_EQ(am_IndulgencePrice(2000000000, 0.0f, 100), 320000) << "capped";
  // A bribe for a named victim: 3200 or 1 % of the budget up to 15 %, at
  // most 160000; below 21334 the least bribe is above 15 % of the budget.
  struct Bribe {
    int32_t budget, least, highest;
  } bribes[] = {{100000, 3200, 15000}, {2000000, 20000, 160000}, {10000, 3200, 1500}};
  for (const Bribe& b : bribes) {
    int32_t m = 0, h = 0;
    am_BribeBounds(b.budget, true, 0, &m, &h);
    EXPECT_EQ(m, b.least) << b.budget;
    EXPECT_EQ(h, b.highest) << b.budget;
  }
  int32_t m = 0, h = 0;
  am_BribeBounds(50000, false, -3000000, &m, &h);
  EXPECT_EQ(m, 2352) << "|W| x 0.0007843137 above 1600";
  EXPECT_EQ(h, 50000) << "the budget below m + 320000";
  // The Zunft master gives only from what lies above 80000.
  EXPECT_FALSE(am_CanDonate(80000, 0.5f, 32));
  EXPECT_FALSE(am_CanDonate(80063, 0.5f, 32));
  EXPECT_TRUE(am_CanDonate(80064, 0.5f, 32));
  // A used item scales its change by its factor; a failure by half of it
  // negated, or all of it for the training and health items.
  EXPECT_FLOAT_EQ(am_ItemScale(1, 1.5f, false), 1.5f);
  EXPECT_FLOAT_EQ(am_ItemScale(-1, 1.5f, false), -0.75f);
  EXPECT_FLOAT_EQ(am_ItemScale(-1, 1.5f, true), -1.5f);
  EXPECT_FLOAT_EQ(am_ItemScale(0, 1.5f, true), 1.0f);
}

// A law of severity 3 and open crimes of severity 60: with a SICHERHEIT gain
// of 1 the denominator 50 + 63 x (1 - 2) would be negative and is floored
// at 25; at 2 the risk is 0 and the change counts / 50; at 3 it is / 113.
TEST_F(DeedTest, TheRiskEvaluatorStaysFiniteForLowGains) {
  PlayerRecord* p = Make(3, 10.0f);
  for (int i = 0; i < 20; ++i) {  // twenty crimes against law 13 (severity 3)
    Straftat& st = gs_Straftaten[gs_FindFreeStraftat()];
    st = Straftat{};
    st.st_id = 100 + i;
    st.law = 13;
    st.state = 1;
    st.offender = p->PlayerID;
  }
  ASSERT_EQ(gs_SumSchwere(p->PlayerID), 60);
  AiMethod saved = am_Methods[5];
  AiMethod& m = am_Methods[5];
  for (int e = 0; e < AM_EFFECTS; ++e) m.shortFx[e] = m.longFx[e] = AiEffect{255, 0.0f};
  m.shortFx[0] = AiEffect{static_cast<uint8_t>(AI_BILDUNG), 2.0f};
  m.ClassMask = 1;
  Gesetz law{};
  law.severity = 3;
  struct Row {
    float gain, denominator;
  } rows[] = {{1.0f, 25.0f}, {2.0f, 50.0f}, {3.0f, 113.0f}};
  for (const Row& r : rows) {
    ai_Gain(p, AI_SICHERHEIT) = r.gain;
    float s = 0, l = 0;
    amt_EvalMethodByWealth(&s, &l, 5, p, &law, nullptr, nullptr);
    EXPECT_TRUE(std::isfinite(s)) << r.gain;
    EXPECT_FLOAT_EQ(s, 10.0f * 2.0f / r.denominator) << r.gain;
  }
  am_Methods[5] = saved;
}

// The turn's rival holds a bakery: a master with the talent for it plans
// the sabotage of it and posts the action with the building at word 0 and
// the price at word 9; without the talent he trains it instead.
TEST_F(DeedTest, AMasterSabotagesTheRivalsBuildingOrTrainsForIt) {
  PlayerRecord* p = Head(2000000);
  Home(p);
  p->APLeft = 12;
  ai_Value(p, AI_BILDUNG) = 1000.0f;  // the training scores above the other answers
  PlayerRecord* r = Head(0);
  GebaeudeInst* shop = Building(BAKERY, r);
  shop->SceneObj = 1;  // standing in the town: the target searches pass over hidden buildings
  g_CurRival = r;
  const AiMethod* m = am_GetMethod(23);
  ASSERT_NE(m, nullptr);
  p->Talente[2] = 252;
  r->Talente[2] = 0;
  AiMethodParams b1{}, b2{};
  ASSERT_EQ(m->plan(0, p, nullptr, b1, b2), 23);
  const AmParams g = am_GetParams(b1);
  EXPECT_EQ(g.kind, AMK_BUILDING);
  EXPECT_EQ(g.value, int32_t{shop->GebID});
  const int32_t price =
      static_cast<int32_t>(gm_GetGebaeudeValue(shop, 100) * 0.05 + gm_GetPlayerWealth(p->Slot) * 0.02);
  EXPECT_EQ(g.cost, price);
  Gesetz law{};
  ASSERT_EQ(gs_GetGesetz(23, &law), 1);
  EXPECT_FLOAT_EQ(g.cash_share, static_cast<float>(2 * law.value + 1)) << "2V + 1 with V the law's value";
  ASSERT_EQ(m->exec(p, b1, b2), 23);
  Drain();
  const Handlung* h = First(T_SABOTAGE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(int32_t{h->OwnerId}, p->PlayerID);
  EXPECT_EQ(Word(h, 0), int32_t{shop->GebID});
  EXPECT_EQ(Word(h, 9), price);

  // The roll fails: the training of talent 2 answers.
  p->Talente[2] = 0;
  r->Talente[2] = 252;
  memset(b1, 0, sizeof b1);
  memset(b2, 0, sizeof b2);
  ASSERT_EQ(m->plan(0, p, nullptr, b1, b2), 4);
  EXPECT_EQ(am_GetParams(b1).kind, 14);
  EXPECT_EQ(am_GetParams(b1).value, 2);
  EXPECT_EQ(am_GetParams(b1).cost, 1);
  ASSERT_EQ(am_GetMethod(4)->exec(p, b1, b2), 4);
  Drain();
  const Handlung* t = First(T_TALENT);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Data[2], 2);
  EXPECT_EQ(p->APLeft, 11);
}

// The sabotage of the rival's bakery once more: the office holding
// privilege 27 pays half the price (integer halving), and with the sabotage
// law in force the deed's desire effects count three times.
TEST_F(DeedTest, ThePrivilegeHalvesTheSabotageAndTheLawTriplesItsEffects) {
  PlayerRecord* p = Head(2000000);
  Home(p);
  PlayerRecord* r = Head(0);
  GebaeudeInst* shop = Building(BAKERY, r);
  shop->SceneObj = 1;
  g_CurRival = r;
  p->Talente[2] = 252;
  r->Talente[2] = 0;
  const AiMethod* m = am_GetMethod(23);
  ASSERT_NE(m, nullptr);
  const int32_t price =
      static_cast<int32_t>(gm_GetGebaeudeValue(shop, 100) * 0.05 + gm_GetPlayerWealth(p->Slot) * 0.02);
  struct Case {
    int office;
    int32_t law, cost;
    float scale;
  } cases[] = {{0, 0, price, 1.0f}, {20, 0, price / 2, 1.0f}, {25, 1, price / 2, 3.0f}, {0, 1, price, 3.0f}};
  const AiMethod saved = am_Methods[23];
  for (const Case& c : cases) {
    p->Amt = static_cast<uint8_t>(c.office);
    uint8_t rec[9] = {};
    const int32_t law = 23, setter = -1;
    memcpy(rec, &law, 4);
    memcpy(rec + 4, &setter, 4);
    rec[8] = static_cast<uint8_t>(c.law);
    ASSERT_NE(gs_SetGesetz(rec), 0);
    AiMethodParams b1{}, b2{};
    ASSERT_EQ(m->plan(0, p, nullptr, b1, b2), 23) << c.office << " law " << c.law;
    EXPECT_EQ(am_GetParams(b1).cost, c.cost) << c.office;
    ASSERT_EQ(m->exec(p, b1, b2), 23);
    for (int e = 0; e < AM_EFFECTS; ++e)
      EXPECT_FLOAT_EQ(am_Methods[23].workFx[e].change, saved.shortFx[e].change * c.scale) << c.law << " effect " << e;
    am_Methods[23] = saved;
    Drain();
  }
}

// A talent request of another method: accepted while its cost (10 from 210
// on) fits the action points, never for a talent at 252; with every talent
// at 252 the free choice finds nothing.
TEST_F(DeedTest, TrainingTakesTheTalentsCostAndNeverAClosedTalent) {
  PlayerRecord* p = Make(3);
  const AiMethod* m = am_GetMethod(4);
  struct Case {
    uint8_t value;
    int points, result, cost;
  } cases[] = {{210, 10, 4, 10}, {210, 9, 0, 0}, {252, 50, 0, 0}, {0, 1, 4, 1}};
  for (const Case& c : cases) {
    p->Talente[1] = c.value;
    p->APLeft = c.points;
    AiMethodParams b1{}, b2{};
    AmParams g{};
    g.kind = 14;
    g.value = 1;
    am_PutParams(b1, g);
    EXPECT_EQ(m->plan(0, p, nullptr, b1, b2), c.result) << int{c.value} << " with " << c.points;
    if (c.result) {
      EXPECT_EQ(am_GetParams(b1).cost, c.cost) << int{c.value};
    }
  }
  for (int t = 0; t < 5; ++t) p->Talente[t] = 252;
  p->APLeft = 50;
  AiMethodParams b1{}, b2{};
  EXPECT_EQ(m->plan(0, p, nullptr, b1, b2), 0);
}

// An indulgence of 100000: the church's priest receives 100000 / log10
// 100000 = 20000, the buyer pays the whole sum, the crimes named close and
// the first three desire changes count once per closed crime. A sum the
// buyer no longer holds changes nothing.
TEST_F(DeedTest, AnIndulgencePaysThePriestItsShareAndClosesTheCrimes) {
  enum { CHURCH = 21 };
  PlayerRecord* p = Head(150000);
  PlayerRecord* priest = Head(0);
  GebaeudeInst* church = Building(CHURCH, priest);
  for (int i = 0; i < 3; ++i) {
    Straftat& st = gs_Straftaten[gs_FindFreeStraftat()];
    st = Straftat{};
    st.st_id = 200 + i;
    st.law = 13;
    st.state = 1;
    st.offender = p->PlayerID;
  }
  ASSERT_EQ(gs_CountOpenStraftaten(p->PlayerID), 3);
  const AiMethod* m = am_GetMethod(38);
  AiMethodParams b1{}, b2{};
  AmParams g{}, w{};
  g.kind = AMK_BUILDING;
  g.value = church->GebID;
  g.cost = 200000;
  g.cash_share = 2.0f;
  w.kind = AMK_MONEY;
  am_PutParams(b1, g);
  am_PutParams(b2, w);
  EXPECT_EQ(m->exec(p, b1, b2), 0) << "150000 do not pay 200000";
  Drain();
  EXPECT_EQ(am_Cash(p), 150000);
  EXPECT_EQ(am_Cash(priest), 0);
  EXPECT_EQ(gs_CountOpenStraftaten(p->PlayerID), 3);
  g.cost = 100000;
  am_PutParams(b1, g);
  const AiMethod saved = am_Methods[38];
  ASSERT_EQ(m->exec(p, b1, b2), 38);
  for (int e = 0; e < 3; ++e) EXPECT_FLOAT_EQ(am_Methods[38].workFx[e].change, saved.shortFx[e].change * 2.0f) << e;
  EXPECT_FLOAT_EQ(am_Methods[38].workFx[3].change, saved.workFx[3].change);
  am_Methods[38] = saved;
  Drain();
  EXPECT_EQ(am_Cash(p), 50000);
  EXPECT_EQ(am_Cash(priest), 20000);
  EXPECT_EQ(gs_CountOpenStraftaten(p->PlayerID), 1);
}

// A bribe whose sum the briber no longer has changes nothing.
TEST_F(DeedTest, ABribeThatCannotBePaidPostsNothing) {
  PlayerRecord* p = Head(1000);
  PlayerRecord* v = Head(0);
  AiMethodParams b1{}, b2{};
  AmParams g{}, w{};
  g.kind = AMK_PERSON;
  g.value = v->PlayerID;
  w.kind = AMK_MONEY;
  w.amount = 5000;
  am_PutParams(b1, g);
  am_PutParams(b2, w);
  const AiMethod* m = am_GetMethod(9);
  EXPECT_EQ(m->exec(p, b1, b2), 0);
  Drain();
  EXPECT_EQ(p->Flags484 & 0x400u, 0u);
  EXPECT_EQ(am_Cash(v), 0);
  w.amount = 800;
  am_PutParams(b2, w);
  EXPECT_EQ(m->exec(p, b1, b2), 9);
  Drain();
  EXPECT_EQ(p->Flags484 & 0x400u, 0x400u);
  EXPECT_EQ(am_Cash(v), 800);
}

// The master builder waits for round 4 and for 32000 in the treasury at
// least; the perfume and potion methods never plan for a block that no item
// method filled.
TEST_F(DeedTest, ThresholdsThatKeepMethodsOut) {
  PlayerRecord* b = Make(3);
  b->Amt = 10;
  AiMethodParams b1{}, b2{};
  for (int round : {0, 3}) {
    gm_Now.round = round;
    EXPECT_EQ(am_GetMethod(47)->plan(0, b, nullptr, b1, b2), 0) << round;
  }
  for (int id : {35, 36}) {
    const AiMethod* m = am_GetMethod(id);
    float s = 0, l = 0;
    for (int32_t caller : {0, 27, 35}) {
      AmParams w{};
      w.cost = caller;
      am_PutParams(b2, w);
      EXPECT_EQ(m->eval(&s, &l, id, b, nullptr, b1, b2), 0) << id << " for " << caller;
    }
    EXPECT_EQ(m->plan(0, b, nullptr, b1, b2), 0) << id;
  }
}

// The master builder from round 4 on: with 31999 in the treasury no draw
// of the least sum (32000 and up) lets him plan; with a full treasury the
// worn building of the wells' type is repaired through the repair method.
TEST_F(DeedTest, TheMasterBuilderWaitsForThirtyTwoThousandInTheTreasury) {
  enum { WELL_TYPE = 3, HALL_TYPE = 15, REPAIR = 15 };
  GebaeudeInst *hall = nullptr, *well = nullptr;
  for (int prot = 1; prot < 120 && (!hall || !well); ++prot) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, GM_NO_SLOT);
    if (!g) continue;
    if (!hall && gm_GebTyp(g) == HALL_TYPE) hall = g;
    else if (!well && gm_GebTyp(g) == WELL_TYPE) well = g;
    else gm_RemoveGebaeude(g);
  }
  ASSERT_NE(hall, nullptr);
  ASSERT_NE(well, nullptr);
  well->Zustand = 10;
  ObjektInst* box = gm_AddObjekt(hall->GebID, OBJ_TREASURY, 1);
  ASSERT_NE(box, nullptr);
  ObjektInst* coins = gm_AddObjekt(box->ObjID, gm_GetTownCoin(gm_CurrentTown), 31999);
  ASSERT_NE(coins, nullptr);
  PlayerRecord* b = Make(3);
  b->Amt = 10;
  gm_Now.round = 4;
  const AiMethod* m = am_GetMethod(47);
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    ai_SeedRandom(seed);
    AiMethodParams b1{}, b2{};
    EXPECT_EQ(m->plan(0, b, nullptr, b1, b2), 0) << "seed " << seed;
  }
  ASSERT_NE(gm_AddObjekt(box->ObjID, gm_GetTownCoin(gm_CurrentTown), 10000000), nullptr);
  // The repair serves security: it outranks the other answers of the
  // sub-search, which would otherwise tie at 0 and go to the later slot.
  ai_Value(b, AI_SICHERHEIT) = 1000.0f;
  ai_SeedRandom(1);
  AiMethodParams b1{}, b2{};
  EXPECT_EQ(m->plan(0, b, nullptr, b1, b2), REPAIR);
  EXPECT_EQ(am_GetParams(b1).value, int32_t{well->GebID});
}

// Counter-espionage (privilege 29 of office 19) costs 4 action points: a
// holder with 2 has it answered without refusal, but nothing is posted,
// and the office method fails; with 10 it posts the points and succeeds.
TEST_F(DeedTest, AnOfficeUseThatPostsNothingFails) {
  PlayerRecord* p = Make(3);
  p->Amt = 19;
  AiMethodParams b1{}, b2{};
  AmParams g{};
  g.kind = 16;
  g.value = 29;
  g.amount = 3;
  am_PutParams(b1, g);
  const AiMethod* m = am_GetMethod(39);
  p->APLeft = 2;
  EXPECT_EQ(m->exec(p, b1, b2), 0);
  Drain();
  EXPECT_EQ(p->APLeft, 2);
  p->APLeft = 10;
  EXPECT_EQ(m->exec(p, b1, b2), 39);
  Drain();
  EXPECT_EQ(p->APLeft, 6);
}

// The items a person carries, counted for a method's list: money is left
// out, owned items report their quantity, the others -1 for none.
TEST_F(DeedTest, ItemsAreCountedAndFamilyItemsWaitForAChildOrACourtship) {
  PlayerRecord* p = Head(500);
  for (int prot : {353, 373, 382, 341, 349}) ASSERT_NE(gm_CreateObjekt(p->PlayerID, prot, 1), nullptr) << prot;
  ASSERT_NE(gm_CreateObjekt(p->PlayerID, 368, 2), nullptr);
  amt_ItemCount w[3] = {{360, 0, 0}, {368, 0, 0}, {364, 0, 0}};
  amt_ItemSummary s{};
  amt_CountObjectsByKind(p, 3, w, &s);
  EXPECT_EQ(s.objects, 6) << "six objects besides the money";
  EXPECT_EQ(s.usable, 1);
  EXPECT_EQ(s.blocked, 0);
  EXPECT_EQ(w[0].obj, -1);
  EXPECT_EQ(w[1].quantity, 2);
  EXPECT_NE(w[1].obj, -1);
  // Six objects and none of the training items: the inventory is full and
  // nothing is bought.
  AiMethodParams b1{}, b2{};
  EXPECT_EQ(am_GetMethod(30)->plan(0, p, nullptr, b1, b2), 0);
  // Unmarried, courting nobody, without children: the perfume goes on the
  // person itself through the perfume method.
  ASSERT_EQ(p->Spouse, -1);
  EXPECT_EQ(am_GetMethod(32)->plan(0, p, nullptr, b1, b2), 35);
  EXPECT_EQ(am_GetParams(b2).value, p->PlayerID);
  EXPECT_EQ(am_GetParams(b2).cost, 32);
  // Married without a child under 40: no family item at all.
  PlayerRecord* q = Make(5);
  p->Spouse = q->PlayerID;
  memset(b1, 0, sizeof b1);
  memset(b2, 0, sizeof b2);
  EXPECT_EQ(am_GetMethod(32)->plan(0, p, nullptr, b1, b2), 0);
}

// Every named handler of the sixty methods is bound; "@0" and "@1" keep
// their meaning.
TEST_F(DeedTest, EveryMethodHasItsOwnHandlers) {
  for (int id = 1; id <= AM_LAST_METHOD; ++id) {
    const am_Handlers h = am_GetRegisteredHandlers(id);
    EXPECT_NE(h.eval, nullptr) << id;
    EXPECT_NE(h.plan, nullptr) << id;
    EXPECT_NE(h.exec, nullptr) << id;
  }
  PlayerRecord* p = Make(3);
  AiMethodParams b1{}, b2{};
  EXPECT_EQ(am_GetMethod(13)->plan(0, p, nullptr, b1, b2), 0);
  EXPECT_EQ(am_GetMethod(13)->exec(p, b1, b2), 0);
  EXPECT_EQ(am_GetMethod(1)->exec(p, b1, b2), 1);
  for (int id : {1, 2, 3, 6, 7, 8}) {
    EXPECT_EQ(am_GetMethod(id)->plan(0, p, nullptr, b1, b2), id);
    EXPECT_EQ(am_GetMethod(id)->plan(4, p, nullptr, b1, b2), 0) << "only as a goal of its own";
  }
}

}  // namespace am_deeds_test
