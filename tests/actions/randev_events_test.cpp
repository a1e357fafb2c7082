// The random events' handlers on the demo tables and texts: which apply in
// a bare town, what they pay or take, and the events that need workers or
// talents.
#include <set>
#include <string>
#include <vector>

#include "actions_fixture.h"
#include "cm_queue.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_works.h"
#include "io.h"
#include "lc_stadt.h"
#include "randev.h"
#include "sim.h"
#include "txt.h"
#include "vfs.h"

namespace {

class EventHandlerTest : public DemoTreeActionTest {
 protected:
  void SetUp() override {
    DemoTreeActionTest::SetUp();
    if (HasFatalFailure()) return;
    LoadTexts("english");
    if (HasFatalFailure()) return;
    gm_Now = {9, 12, 0, 0};
    sim_SeedDriverRandom(77);
  }
  void TearDown() override {
    gm_Now = {};
    DemoTreeActionTest::TearDown();
  }
  PlayerRecord& Rich(int32_t cash) {
    PlayerRecord& p = Person(6);
    if (cash) { EXPECT_EQ(gm_ExecMoveMoney(p.PlayerID, -1, gm_CurrentTown, cash, false), 0); }
    return p;
  }
  // Runs an event for the person and the commands it posted.
  static int Run(const PlayerRecord& p, int index) {
    uint8_t d[HE_DATA] = {};
    memcpy(d, &p.PlayerID, 4);
    const uint16_t i = static_cast<uint16_t>(index);
    memcpy(d + 4, &i, 2);
    const int verdict = randev_Dispatch(d);
    Step();
    return verdict;
  }
  static int Boxes() { return Count(HE_MESSAGEBOX); }
  static std::string LastBox() {
    std::string s;
    for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX); h; h = he_fn_Handlung())
      if (he_GetText(h)) s = he_GetText(h);
    return s;
  }
  // The text's words before its first code.
  static std::string Head(int id) {
    const char* t = txt_Get(id);
    std::string s = t ? t : "";
    return s.substr(0, s.find('%'));
  }
  PlayerRecord& Worker(GebaeudeInst* g) {
    PlayerRecord& w = Person(0);
    w.Arbeitsplatz = gm_GebHandle(g);
    w.ArbeiterKlasse = 1;
    return w;
  }
};

// A person alone in the town, with money, action points and middling
// talents: what every event does to him.
TEST_F(EventHandlerTest, InABareTownEachEventAppliesOrNotAsItsConditionsSay) {
  enum { NOT = RANDEV_NOT_NOW, ANY = -9 };
  // verdict, and the money's direction when it applies (+1 gain, -1 loss).
  struct Row {
    int verdict, money;
  };
  const Row rows[RANDEV_EVENTS] = {
      {0, 1},    {0, 1},    {NOT, 0},  {0, 1},    {0, 1},    {0, 1},    {0, 1},    {NOT, 0},   // 0..7
      {0, 1},    {0, 1},    {0, 1},    {0, 1},    {0, -1},   {0, -1},   {0, -1},   {0, -1},    // 8..15
      {NOT, 0},  {NOT, 0},  {0, -1},   {0, -1},   {0, -1},   {NOT, 0},  {NOT, 0},  {NOT, 0},   // 16..23
      {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},   // 24..31
      {0, 0},    {0, 0},    {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},   // 32..39
      {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {0, 0},    {NOT, 0},  {NOT, 0},   // 40..47
      {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},  {NOT, 0},   // 48..55
      {NOT, 0},  {ANY, 1},  {0, 0},    {0, 0},    {NOT, 0},  {NOT, 0},  {ANY, -1}, {ANY, 0},   // 56..63
      {NOT, 0},  {NOT, 0},  {0, 0},    {0, 0},    {0, 0},                                       // 64..68
  };
  for (int i = 0; i < RANDEV_EVENTS; i++) {
    SCOPED_TRACE(i);
    he_FreeAll();
    gm_ResetPlayers();
    PlayerRecord& p = Rich(100000);
    p.APLeft = 10;
    for (uint8_t& t : p.Talente) t = 100;
    const int32_t cash = gm_GetPlayerCash(&p);
    const int verdict = Run(p, i);
    if (rows[i].verdict != ANY) { EXPECT_EQ(verdict, rows[i].verdict); }
    const int32_t after = gm_GetPlayerCash(&p);
    if (verdict == NOT) {
      EXPECT_EQ(after, cash) << "an event that does not apply changes nothing";
      EXPECT_EQ(Boxes(), 0);
      continue;
    }
    ASSERT_EQ(verdict, 0);
    if (rows[i].money > 0) { EXPECT_GT(after, cash); }
    if (rows[i].money < 0) { EXPECT_LT(after, cash); }
    if (rows[i].money == 0) { EXPECT_EQ(after, cash); }
    if (i == 45) {
      EXPECT_EQ(Boxes(), 0) << "the quiet event tells nothing";
      continue;
    }
    ASSERT_EQ(Boxes(), 1);
    EXPECT_EQ(LastBox().rfind(Head(3890 + i), 0), 0u) << LastBox() << " | " << Head(3890 + i);
  }
}

TEST_F(EventHandlerTest, TheSharesOfWealthAreTheDrawnPercentages) {
  struct Case {
    int index;
    std::set<int32_t> amounts;
  } cases[] = {
      {0, {1000, 2000, 3000}},
      {10, {1250, 2500}},
      {11, {1666, 2500, 3333}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::set<int32_t> seen;
    for (int k = 0; k < 40; k++) {
      gm_ResetPlayers();
      he_FreeAll();
      PlayerRecord& p = Rich(100000);
      ASSERT_EQ(Run(p, c.index), 0);
      seen.insert(gm_GetPlayerCash(&p) - 100000);
    }
    EXPECT_EQ(seen, c.amounts);
  }
}

TEST_F(EventHandlerTest, ALossAtNegativeWealthDoesNothing) {
  PlayerRecord& p = Rich(1);
  // A debt: the purse holds less than nothing.
  ObjektInst* purse = gm_FindFirstObjekt(gm_ListOf(&p), 1, GM_OK_PROT, gm_GetTownCoin(gm_CurrentTown));
  ASSERT_NE(purse, nullptr);
  purse->Menge = -5000;
  ASSERT_LT(gm_GetPlayerWealth(p.Slot), 0);
  const int32_t cash = gm_GetPlayerCash(&p);
  EXPECT_EQ(Run(p, 14), 0);
  EXPECT_EQ(gm_GetPlayerCash(&p), cash);
  EXPECT_EQ(Boxes(), 0);
}

TEST_F(EventHandlerTest, TheDeadlyAccidentNeedsThreeWorkersAtTheBuilding) {
  PlayerRecord& p = Rich(1000);
  GebaeudeInst* g = Building(8, p);
  ASSERT_NE(g, nullptr);
  Worker(g);
  Worker(g);
  EXPECT_EQ(Run(p, 30), RANDEV_NOT_NOW) << "two workers";
  Worker(g);
  // Half the draws pass quietly; the others kill one of the three.
  int deaths = 0;
  for (int k = 0; k < 12 && !deaths; k++) {
    EXPECT_EQ(Run(p, 30), 0);
    for (const PlayerRecord& w : gm_Players)
      if (w.Slot != GM_NO_SLOT && w.Arbeitsplatz == gm_GebHandle(g) && !w.Alive) deaths++;
  }
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(Boxes(), 1);
  EXPECT_NE(he_ff_Handlung(1, HE_KEY_TYP, 114), nullptr) << "the worker's death is under way";
}

TEST_F(EventHandlerTest, TalentsGrowToTheirLimitAndFadeToZero) {
  PlayerRecord& p = Rich(1000);
  for (uint8_t& t : p.Talente) t = 250;
  EXPECT_EQ(Run(p, 58), 0);
  int at_limit = 0;
  for (uint8_t t : p.Talente) at_limit += t == 252;
  EXPECT_EQ(at_limit, 1) << "one talent grew, and stopped at 252";
  for (uint8_t& t : p.Talente) t = 3;
  EXPECT_EQ(Run(p, 59), 0);
  int zero = 0;
  for (uint8_t t : p.Talente) zero += t == 0;
  EXPECT_EQ(zero, 1) << "one talent faded, and stopped at 0";
  for (uint8_t& t : p.Talente) t = 252;
  EXPECT_EQ(Run(p, 58), RANDEV_NOT_NOW) << "no talent can grow";
}

TEST_F(EventHandlerTest, TheEventActionRunsAndIsFreedWithoutEffectInTheFirstRounds) {
  PlayerRecord& p = Rich(100000);
  HandlungRequest r = Request(HE_RANDOM_EVENT, p.PlayerID, HE_FLAG_PERSONAL);
  memcpy(r.Daten, &p.PlayerID, 4);
  gm_Now = {7, 9, 0, 0};
  const int slot = Create(r);
  Handlung* h = Made(slot);
  ASSERT_NE(h, nullptr);
  EXPECT_GE(+h->Next.hour, 10);
  gm_Now = h->Next;
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  Step();
  EXPECT_EQ(he_FindById(cm_GetRequestResult(slot)), nullptr);
  EXPECT_EQ(gm_GetPlayerCash(&p), 100000);
  EXPECT_EQ(Boxes(), 0);
}

// The action requests (command 28) the events posted, as the executor got
// them; the executor then runs as in the game.
std::vector<HandlungRequest> g_requests;
cm_ExecFn g_create_he = nullptr;
int RecordCreateHE(cm_Command* c, cm_RequestState* st) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  memcpy(&r, cm_RecvBuffer, static_cast<size_t>(cm_RecvLength) < sizeof r ? cm_RecvLength : sizeof r);
  g_requests.push_back(r);
  return g_create_he(c, st);
}

// A workshop of the person with its master (kind 1) and hands (kind 0).
class StaffedEventTest : public EventHandlerTest {
 protected:
  enum { kCreateHE = 28, kWorkshop = 8, kIron = 467, kNails = 341, kFlour = 456, kCoat = 349 };
  void SetUp() override {
    EventHandlerTest::SetUp();
    if (HasFatalFailure()) return;
    g_requests.clear();
    g_create_he = cm_ExecTable[kCreateHE];
    cm_ExecTable[kCreateHE] = RecordCreateHE;
    me_ = &Rich(100000);
    shop_ = Building(kWorkshop, *me_);
    ASSERT_NE(shop_, nullptr);
  }
  void TearDown() override {
    g_requests.clear();
    EventHandlerTest::TearDown();
  }
  PlayerRecord& Hand(int opinion_of_him) {
    PlayerRecord& w = Worker(shop_);
    gm_Opinion[me_->Slot][w.Slot] = static_cast<int8_t>(opinion_of_him);
    return w;
  }
  PlayerRecord& Master() {
    PlayerRecord& m = Person(1);
    m.Arbeitsplatz = gm_GebHandle(shop_);
    m.ArbeiterKlasse = 1;
    return m;
  }
  const HandlungRequest* Requested(int type) const {
    for (const HandlungRequest& r : g_requests)
      if (r.Typ == type) return &r;
    return nullptr;
  }
  PlayerRecord* me_ = nullptr;
  GebaeudeInst* shop_ = nullptr;
};

// Events 47 and 48 work on the master's craft (talent 1), which stays
// within 0..252.
TEST_F(StaffedEventTest, TheMastersCraftGrowsAndFadesWithinItsBounds) {
  PlayerRecord& m = Master();
  struct Case {
    int index, start, low, high, verdict;
  } cases[] = {
      {47, 100, 105, 114, 0},  // 5 + RandomInt(10)
      {47, 250, 252, 252, 0},
      {47, 252, 252, 252, RANDEV_NOT_NOW},
      {48, 100, 86, 95, 0},
      {48, 3, 0, 0, 0},
      {48, 0, 0, 0, RANDEV_NOT_NOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "event " << c.index << " from " << c.start);
    he_FreeAll();
    m.Talente[1] = static_cast<uint8_t>(c.start);
    EXPECT_EQ(Run(*me_, c.index), c.verdict);
    EXPECT_GE(+m.Talente[1], c.low);
    EXPECT_LE(+m.Talente[1], c.high);
    EXPECT_EQ(Boxes(), c.verdict ? 0 : 1);
    if (!c.verdict) { EXPECT_EQ(LastBox().rfind(Head(3890 + c.index), 0), 0u) << LastBox(); }
  }
}

// Event 43: a hand who dislikes the master (sympathy below a draw of 0..49)
// gives notice, which goes out as a dismissal action; two hands are too few,
// and a well-liked hand never quits.
TEST_F(StaffedEventTest, AHandWhoDislikesHisMasterGivesNotice) {
  const int32_t a = Hand(-127).PlayerID, b = Hand(-127).PlayerID;
  EXPECT_EQ(Run(*me_, 43), RANDEV_NOT_NOW) << "two hands";
  const int32_t c = Hand(-127).PlayerID;
  int quit = 0;
  for (int k = 0; k < 10; k++) quit += Run(*me_, 43) == 0;
  EXPECT_GE(quit, 8) << "a draw of 0 against sympathy 0 is the only way out";
  int notices = 0;
  for (const HandlungRequest& r : g_requests) {
    if (r.Typ != 49) continue;
    notices++;
    const int32_t owner = r.Owner, target = r.Target, who = he_GetI32(r.Daten, 0);
    EXPECT_EQ(owner, +me_->PlayerID);
    EXPECT_EQ(target, +shop_->GebID);
    EXPECT_EQ(+r.Flags, HE_FLAG_PERSONAL);
    EXPECT_TRUE(who == a || who == b || who == c) << who;
  }
  EXPECT_EQ(notices, quit) << "one dismissal per notice";
  EXPECT_EQ(LastBox().rfind(Head(3890 + 43), 0), 0u) << LastBox();
  g_requests.clear();
  for (int s = 0; s < GM_PLAYERS; s++) gm_Opinion[me_->Slot][s] = 127;
  for (int k = 0; k < 10; k++) EXPECT_EQ(Run(*me_, 43), RANDEV_NOT_NOW);
  EXPECT_EQ(Requested(49), nullptr);
}

// Event 46: with at least two well-liked hands and a free place a
// journeyman asks for work; one disliked hand or a single hand stops him.
TEST_F(StaffedEventTest, AJourneymanComesWhereTheHandsAreContentAndAPlaceIsFree) {
  const GebaeudeProt* gp = gm_GebProt(shop_->Prot);
  ASSERT_NE(gp, nullptr);
  ASSERT_GT(gp->ArbeiterPlaetze[0] + gp->ArbeiterPlaetze[1], 2) << "the demo workshop has room for a third";
  Hand(127);
  EXPECT_EQ(Run(*me_, 46), RANDEV_NOT_NOW) << "one hand";
  PlayerRecord& second = Hand(127);
  EXPECT_EQ(Run(*me_, 46), 0);
  const HandlungRequest* r = Requested(74);
  ASSERT_NE(r, nullptr);
  const int32_t target = r->Target;
  EXPECT_EQ(target, +shop_->GebID);
  EXPECT_EQ(+r->Flags, HE_FLAG_PERSONAL);
  const int32_t told = he_GetI32(r->Daten, 0), where = he_GetI32(r->Daten, 4), room = he_GetI32(r->Daten, 8);
  EXPECT_EQ(told, +me_->PlayerID);
  EXPECT_EQ(where, +shop_->GebID);
  const ObjektInst* main = gm_GetGebaeudeMainObjekt(shop_);
  EXPECT_EQ(room, main ? +main->ObjID : -1);
  uint16_t text;
  memcpy(&text, r->Daten + 12, 2);
  EXPECT_EQ(text, 3890 + 46);
  EXPECT_EQ(Boxes(), 0) << "the journeyman's own action tells of him";
  g_requests.clear();
  gm_Opinion[me_->Slot][second.Slot] = -127;
  EXPECT_EQ(Run(*me_, 46), RANDEV_NOT_NOW) << "a disliked hand";
  EXPECT_EQ(Requested(74), nullptr);
}

// Events 50 to 52 take a share of every good in the workshop's store that
// holds more than one unit, at least one unit each; the box names the share.
TEST_F(StaffedEventTest, AStoreLossTakesItsShareOfEveryGoodButTheSingleOnes) {
  ObjektInst* store = he_FindStore(shop_);
  ASSERT_NE(store, nullptr) << "the demo workshop has its store";
  // What the new store already holds stays at one unit, out of the way.
  for (ObjektInst* o = gm_FirstChild(store); o; o = gm_NextObjekt(o)) o->Menge = 1;
  ObjektInst* iron = gm_CreateObjekt(store->ObjID, kIron, 100);
  ObjektInst* one = gm_CreateObjekt(store->ObjID, kNails, 1);
  ObjektInst* few = gm_CreateObjekt(store->ObjID, kFlour, 3);
  ASSERT_TRUE(iron && one && few);
  int held = 0;
  for (ObjektInst* o = gm_FirstChild(store); o; o = gm_NextObjekt(o)) held++;
  ASSERT_LE(held, 12) << "all three among the first twelve";
  struct Case {
    int index, low, high;  // the share in per cent: x = (b + RandomInt(n)) / 100
  } cases[] = {{50, 13, 25}, {51, 5, 19}, {52, 5, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    iron->Menge = 100;
    few->Menge = 3;
    he_FreeAll();
    EXPECT_EQ(Run(*me_, c.index), 0);
    const int taken = 100 - iron->Menge;
    EXPECT_GE(taken, c.low);
    EXPECT_LE(taken, c.high);
    EXPECT_EQ(+one->Menge, 1) << "a single unit stays";
    EXPECT_EQ(+few->Menge, 2) << "a small stock loses one unit at least";
    ASSERT_EQ(Boxes(), 1);
    EXPECT_NE(LastBox().find(std::to_string(taken)), std::string::npos) << LastBox();
  }
}

// Event 49: a well-wisher leaves a small or middle cart at the workshop.
TEST_F(StaffedEventTest, AGiftOfACartArrivesAtTheWorkshop) {
  Master();  // someone who may give it
  auto carts = [&] {
    int n = 0;
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(shop_)); o; o = gm_NextObjekt(o))
      if (o->ObjProt == OBJ_CART_SMALL || o->ObjProt == OBJ_CART_MIDDLE) n += o->Menge;
    return n;
  };
  int given = 0;
  for (int k = 0; k < 12; k++) {
    SCOPED_TRACE(k);
    he_FreeAll();
    const int before = carts();
    const int verdict = Run(*me_, 49);
    // The half of the person table searched may hold no one.
    ASSERT_TRUE(verdict == 0 || verdict == RANDEV_NOT_NOW) << verdict;
    EXPECT_EQ(carts(), before + (verdict == 0 ? 1 : 0));
    EXPECT_EQ(Boxes(), verdict == 0 ? 1 : 0);
    given += verdict == 0;
  }
  EXPECT_GT(given, 0);
}

// Event 56: a pickpocket takes one thing that is not money, unless the
// person's wits (talent 2) beat the draw.
TEST_F(StaffedEventTest, APickpocketTakesOneThingButNeverMoney) {
  me_->Talente[2] = 0;
  EXPECT_EQ(Run(*me_, 56), RANDEV_NOT_NOW) << "only money in the purse";
  ObjektInst* coat = gm_CreateObjekt(me_->PlayerID, kCoat, 2);
  ASSERT_NE(coat, nullptr);
  const int32_t cash = gm_GetPlayerCash(me_);
  EXPECT_EQ(Run(*me_, 56), 0);
  EXPECT_EQ(+coat->Menge, 1);
  EXPECT_EQ(gm_GetPlayerCash(me_), cash);
  ASSERT_EQ(Boxes(), 1);
  EXPECT_EQ(LastBox().rfind(Head(3890 + 56), 0), 0u) << LastBox();
}

// A cart of the person on its way from a trading post of another town to an
// outside site: the events of the road name both towns.
class CartEventTest : public EventHandlerTest {
 protected:
  enum { kTradingPost = 71, kQuarry = 31, kCart = 310, kTransport = 15 };
  void SetUp() override {
    EventHandlerTest::SetUp();
    if (HasFatalFailure()) return;
    memcpy(saved_, init_StadtRecords, sizeof saved_);
    memset(init_StadtRecords, 0, sizeof saved_);
    snprintf(init_StadtRecords[0].Name, sizeof init_StadtRecords[0].Name, "Hometown");
    snprintf(init_StadtRecords[1].Name, sizeof init_StadtRecords[1].Name, "Fartown");
    me_ = &Rich(100000);
    post_ = gm_CreateGebaeude(kTradingPost, GM_NO_SLOT);
    quarry_ = gm_CreateGebaeude(kQuarry, GM_NO_SLOT);
    ASSERT_TRUE(post_ && quarry_);
    gm_SetI32(post_->Daten, 0, 1);  // the post lies in the second town
  }
  void TearDown() override {
    memcpy(init_StadtRecords, saved_, sizeof saved_);
    EventHandlerTest::TearDown();
  }
  // A cart on the road and its transport.
  Handlung* Send(ObjektInst** cart_out) {
    ObjektInst* cart = gm_CreateObjekt(post_->GebID, kCart, 1);
    if (!cart) return nullptr;
    cart->OwnerID = me_->PlayerID;
    cart->Zustand = 80;
    HandlungRequest r = Request(kTransport, -1, HE_FLAG_LOCAL);
    r.Start = gm_Now;
    he_SetI32(r.Daten, 0, cart->ObjID);
    he_SetI32(r.Daten, 4, post_->GebID);
    he_SetI32(r.Daten, 8, quarry_->GebID);
    *cart_out = cart;
    return Made(Create(r));
  }
  StadtRecord saved_[LC_TOWNS];
  PlayerRecord* me_ = nullptr;
  GebaeudeInst* post_ = nullptr;
  GebaeudeInst* quarry_ = nullptr;
};

TEST_F(CartEventTest, TheRoadsEventsNameTheTownsAndTouchOnlyTheirCart) {
  EXPECT_EQ(Run(*me_, 36), RANDEV_NOT_NOW) << "no cart on the road";
  struct Case {
    int index, verdict;
    bool origin, dest;  // the box names the origin town, the destination town
  } cases[] = {
      {34, 0, true, true}, {35, 0, true, true}, {36, 0, true, true}, {37, 0, false, true},
      {38, 0, false, false}, {39, 0, false, false}, {40, RANDEV_NOT_NOW, false, false},
      {41, 0, true, true}, {42, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    he_FreeAll();
    ObjektInst* cart = nullptr;
    Handlung* trip = Send(&cart);
    ASSERT_NE(trip, nullptr);
    const int32_t trip_id = trip->Id, cart_id = cart->ObjID;
    const int32_t cash = gm_GetPlayerCash(me_);
    EXPECT_EQ(Run(*me_, c.index), c.verdict);
    if (c.verdict) {
      EXPECT_EQ(Boxes(), 0);
      continue;
    }
    ASSERT_EQ(Boxes(), 1);
    const std::string box = LastBox();
    EXPECT_EQ(box.rfind(Head(3890 + c.index), 0), 0u) << box;
    if (c.origin) { EXPECT_NE(box.find("Fartown"), std::string::npos) << box; }
    if (c.dest) { EXPECT_NE(box.find("Hometown"), std::string::npos) << box; }
    if (c.index == 34) {
      // (60 + RandomInt(35)) per cent of the condition 80.
      EXPECT_GE(+cart->Zustand, 48);
      EXPECT_LE(+cart->Zustand, 75);
    } else if (cart->ObjProt) {
      EXPECT_EQ(+cart->Zustand, 80);
    }
    if (c.index == 35) {
      EXPECT_EQ(gm_GetObjektById(cart_id), nullptr) << "the cart is lost";
      Handlung* h = he_FindById(trip_id);
      EXPECT_TRUE(!h || h->State == -1) << "its trip ends";
    } else {
      EXPECT_NE(gm_GetObjektById(cart_id), nullptr);
      EXPECT_NE(he_FindById(trip_id), nullptr);
    }
    if (c.index == 37) { EXPECT_LT(gm_GetPlayerCash(me_), cash); }
    else { EXPECT_EQ(gm_GetPlayerCash(me_), cash); }
  }
}

}  // namespace
