// Carts on the road: their speed, escort and trading prices, and what a
// transport makes of its request in a local game.
#include "actions_fixture.h"
#include "he_transport.h"

namespace {

TEST(TransportRules, SpeedFollowsConditionSizeWeatherAndDamage) {
  struct {
    int condition, prot, slot, snow, rain;
    bool damaged;
    float speed;
  } cases[] = {
      {80, OBJ_CART_MIDDLE, 0, 0, 0, false, 1.6f},
      {80, OBJ_CART_MIDDLE, 0, 101, 0, false, 1.12f},
      {80, OBJ_CART_MIDDLE, 0, 101, 0, true, 0.896f},
      {80, OBJ_CART_MIDDLE, 0, 100, 201, false, 1.28f},   // not snow enough: rain counts
      {80, OBJ_CART_MIDDLE, 0, 0, 200, false, 1.6f},
      {100, OBJ_CART_BIG, 0, 0, 0, false, 1.0f},
      {0, OBJ_CART_SMALL, 50, 0, 0, false, 1.35f},        // the home's equipment adds half
  };
  for (const auto& c : cases) {
    const float base = he_TransportBaseSpeed(c.condition, c.prot, c.slot);
    EXPECT_NEAR(he_TransportSpeed(base, c.snow, c.rain, c.damaged), c.speed, 1e-5f)
        << c.condition << " " << c.prot << " " << c.snow << " " << c.rain;
  }
}

TEST(TransportRules, EscortByCargoValue) {
  struct {
    float value;
    int level;
  } cases[] = {{40000, 2}, {16000, 1}, {15999, 0}, {0, 0}, {-5, 0}, {1e9f, 2}};
  for (const auto& c : cases) EXPECT_EQ(he_TransportEscort(c.value, 0), c.level) << c.value;
}

TEST(TransportRules, ATripBuysAboveAndSellsBelowTheMarketPrice) {
  EXPECT_EQ(he_TripBuyPrice(10.0f, true, 2.0f), 11);
  EXPECT_EQ(he_TripBuyPrice(10.0f, false, 1.25f), 12) << "elsewhere the seller's price factor";
  EXPECT_EQ(he_TripSellPrice(10.0f), 9);
  EXPECT_EQ(he_TripDumpPrice(10.0f), 8);
}

class TransportTest : public ActionTest {
 protected:
  Handlung* Post(int32_t cart, int32_t from, int32_t to, int32_t escort = 0) {
    HandlungRequest r = Request(15, -1, HE_FLAG_LOCAL);
    r.Start = gm_Now;
    memcpy(r.Daten + 0, &cart, 4);
    memcpy(r.Daten + 4, &from, 4);
    memcpy(r.Daten + 8, &to, 4);
    memcpy(r.Daten + 32, &escort, 4);
    return Made(Create(r));
  }
};

TEST_F(TransportTest, TheRequestGivesTheRouteAndBindsTheCart) {
  GebaeudeInst* smithy = gm_CreateGebaeude(41, GM_NO_SLOT);
  GebaeudeInst* bakery = gm_CreateGebaeude(23, GM_NO_SLOT);
  GebaeudeInst* quarry = gm_CreateGebaeude(31, GM_NO_SLOT);
  GebaeudeInst* mine = gm_CreateGebaeude(32, GM_NO_SLOT);
  // A neighbour town's trading post is an outside site: carts drive out
  // to it and back.
  GebaeudeInst* post = gm_CreateGebaeude(71, GM_NO_SLOT);
  ASSERT_TRUE(smithy && bakery && quarry && mine && post);
  ObjektInst* cart = gm_CreateObjekt(smithy->GebID, 342, 1);  // any object stands in for the cart
  ASSERT_NE(cart, nullptr);
  cart->Zustand = 80;
  struct {
    GebaeudeInst *from, *to;
    int kind;
  } routes[] = {{smithy, quarry, 1}, {quarry, smithy, 2}, {smithy, bakery, 3}, {quarry, mine, 4},
                {smithy, post, 1},   {post, smithy, 2}};
  for (const auto& r : routes) {
    Handlung* h = Post(cart->ObjID, r.from->GebID, r.to->GebID, 1);
    ASSERT_NE(h, nullptr) << r.kind;
    EXPECT_EQ(he_GetI32(h->Data, 28), r.kind);
    EXPECT_EQ(+h->Target, +cart->ObjID);
    EXPECT_EQ(he_GetI32(h->Data, 32), 1) << "a cart of a human keeps the level it was sent with";
    EXPECT_TRUE(cart->b19 & 0x40);
    he_FreeAll();
  }
  EXPECT_EQ(Post(cart->ObjID, quarry->GebID, quarry->GebID), nullptr) << "two outside sites must differ";
  EXPECT_EQ(Post(cart->ObjID, smithy->GebID, 987654), nullptr) << "no goal";
  EXPECT_EQ(Post(987654, smithy->GebID, bakery->GebID), nullptr) << "no cart";
}


// A trip takes a road step every five game minutes. A clock that jumps half
// an hour still gives it the six steps of that half hour, each dated at its
// own time (the driver goes on as soon as its last state is back), and the
// next step falls due five minutes after the last.
TEST_F(TransportTest, AHalfHourClockStepGivesTheTripItsSixRoadSteps) {
  GebaeudeInst* quarry = gm_CreateGebaeude(31, GM_NO_SLOT);
  GebaeudeInst* smithy = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_TRUE(quarry && smithy && gm_CreateGebaeude(68, GM_NO_SLOT) && gm_CreateGebaeude(69, GM_NO_SLOT));
  ObjektInst* cart = gm_CreateObjekt(quarry->GebID, 342, 1);
  ASSERT_NE(cart, nullptr);
  cart->Zustand = 80;
  gm_Now = {3, 9, 0, 0};
  Handlung* h = Post(cart->ObjID, quarry->GebID, smithy->GebID);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  ASSERT_EQ(he_GetI32(h->Data, 28), 2) << "from a site into the town";
  gm_Now = {3, 9, 30, 0};
  he_RunDue();
  for (int i = 0; i < 4; ++i) Step();
  h = he_FindById(id);
  ASSERT_NE(h, nullptr);
  const int state = h->State;
  EXPECT_EQ(state, 1);
  EXPECT_EQ(he_GetI32(h->Data, 40), 6);
  GameTime next;
  memcpy(&next, &h->Next, sizeof next);
  const int hour = next.hour, minute = next.minute, second = next.second;
  EXPECT_EQ(hour, 9);
  EXPECT_EQ(minute, 30);
  EXPECT_EQ(second, 2);
  // The next half hour brings it into the town: more than six steps on a
  // road without a figure to watch mean it has arrived.
  gm_Now = {3, 10, 0, 0};
  he_RunDue();
  for (int i = 0; i < 4; ++i) Step();
  h = he_FindById(id);
  ASSERT_NE(h, nullptr);
  const int ended = h->State;
  EXPECT_EQ(ended, -1);
  EXPECT_EQ(he_GetI32(h->Data, 40), 8);
}

// A computer master's trip that stops at the trading post of another town
// buys from what that post offers (its second store) and sells into what it
// takes in (its first): the post has no store of its own.
TEST_F(TransportTest, AtANeighboursPostATripBuysFromItsOfferAndSellsIntoItsIntake) {
  enum { POST = 26, FOREIGN_POST = 71, WOOL = 459, WOOD = 458, LONG_CART = 310 };
  PlayerRecord& holder = Person(5);
  GebaeudeInst* post = gm_CreateGebaeude(POST, holder.Slot);
  GebaeudeInst* foreign = gm_CreateGebaeude(FOREIGN_POST, GM_NO_SLOT);
  ASSERT_TRUE(post && foreign);
  gm_SetGebaeudeOwner(post, holder.Slot, holder.Slot);
  // The neighbour's post belongs to the town, as a new game gives it.
  PlayerRecord& town = Person(10);
  gm_SetGebaeudeOwner(foreign, town.Slot, town.Slot);
  gm_SetI32(foreign, 101, 1);
  PlayerRecord& master = Person(2);
  master.Arbeitsplatz = gm_GebHandle(post);
  ASSERT_NE(gm_CreateObjekt(holder.PlayerID, gm_GetTownCoin(gm_CurrentTown), 100000), nullptr);
  ObjektInst* intake = gm_FindFirstObjekt(gm_ListOf(foreign), 2, GM_OK_PROT, 475, GM_OK_DEEP);
  ObjektInst* offer = gm_FindFirstObjekt(gm_ListOf(foreign), 2, GM_OK_PROT, 476, GM_OK_DEEP);
  ASSERT_TRUE(intake && offer);
  intake->Werte[0] = offer->Werte[0] = 8;
  ASSERT_NE(gm_CreateObjekt(intake->ObjID, WOOD, 1), nullptr);
  ASSERT_NE(gm_CreateObjekt(offer->ObjID, WOOL, 21), nullptr);
  ObjektInst* cart = gm_CreateObjekt(post->GebID, LONG_CART, 1);
  ASSERT_NE(cart, nullptr);
  cart->OwnerID = holder.PlayerID;
  ObjektInst* load = gm_FindFirstObjekt(gm_ListOf(cart), 2, GM_OK_PROT, 477, GM_OK_DEEP);
  ASSERT_NE(load, nullptr);
  gm_Now = {3, 10, 0, 0};
  // A trip that stays at its stop (no road): it buys five units of wool
  // there, or sells what it carries.
  auto trip = [&](bool sell, int ware) {
    HandlungRequest r = Request(11, holder.PlayerID, HE_FLAG_LOCAL);
    r.Target = post->GebID;
    r.Start = gm_Now;
    const int32_t words[3] = {cart->ObjID, foreign->GebID, master.PlayerID};
    memcpy(r.Daten, words, sizeof words);
    for (int i = 0; i < 3; ++i) {
      const int32_t none = -1;
      memcpy(r.Daten + 12 + 4 * i, &none, 4);
      memcpy(r.Daten + 24 + 4 * i, &none, 4);
    }
    const uint16_t w = static_cast<uint16_t>(ware);
    const int32_t five = 5;
    memcpy(r.Daten + (sell ? 12 : 24), &foreign->GebID, 4);
    memcpy(r.Daten + (sell ? 36 : 42), &w, 2);
    if (!sell) memcpy(r.Daten + 48, &five, 4);
    r.Daten[69] = 1;
    return Made(Create(r));
  };
  ASSERT_NE(trip(false, WOOL), nullptr);
  gm_AddTime(&gm_Now, 2, 0, 0);
  he_RunDue();
  for (int i = 0; i < 8; ++i) Step();
  ObjektInst* bought = gm_FindFirstObjekt(gm_ListOf(load), 2, GM_OK_PROT, WOOL, GM_OK_DEEP);
  ASSERT_NE(bought, nullptr) << "nothing bought at the neighbour's post";
  EXPECT_EQ(+bought->Menge, 5);
  EXPECT_EQ(+gm_FindFirstObjekt(gm_ListOf(offer), 2, GM_OK_PROT, WOOL, GM_OK_DEEP)->Menge, 16);
  he_FreeAll();
  // Now the cart carries wood there and sells it into the intake.
  ASSERT_NE(gm_CreateObjekt(load->ObjID, WOOD, 4), nullptr);
  ASSERT_NE(trip(true, WOOD), nullptr);
  gm_AddTime(&gm_Now, 2, 0, 0);
  he_RunDue();
  for (int i = 0; i < 8; ++i) Step();
  EXPECT_EQ(+gm_FindFirstObjekt(gm_ListOf(intake), 2, GM_OK_PROT, WOOD, GM_OK_DEEP)->Menge, 5)
      << "the four units went into the post's intake";
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(load), 2, GM_OK_PROT, WOOD, GM_OK_DEEP), nullptr);
}

}  // namespace
