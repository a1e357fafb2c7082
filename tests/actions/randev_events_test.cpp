// The random events' handlers on the demo tables and texts: which apply in
// a bare town, what they pay or take, and the events that need workers or
// talents.
#include <set>
#include <string>

#include "actions_fixture.h"
#include "gm.h"
#include "he_msgbox.h"
#include "io.h"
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

}  // namespace
