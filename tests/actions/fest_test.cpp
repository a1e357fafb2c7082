// Feasts and their invitations, and the delivery of an installed object.
#include <vector>

#include "actions_fixture.h"
#include "gm_relations.h"
#include "he_feast.h"
#include "he_hiring.h"
#include "he_msgbox.h"
#include "sim.h"

namespace {

enum { kMoveWare = 15, HE_MESSAGEBOX_T = 17, HE_STAMMTISCH_T = 42, PROT_TABLE = 301 };

class FeastTest : public OpinionActionTest {
 protected:
  FeastTest() : OpinionActionTest(4242) {}
  // A feast of the host with the guests (ids, -1 free) and levels; with
  // invite set it sends the invitations itself.
  Handlung* Give(const PlayerRecord& host, std::vector<int32_t> guests, int food, int drink, bool invite,
                 int32_t building = -1) {
    HandlungRequest r = Request(HE_FEST, host.PlayerID, 0);
    r.Target = building;
    r.Start = gm_Now;
    guests.resize(4, -1);
    for (int k = 0; k < 4; ++k) he_SetI32(r.Daten, 4 * k, guests[k]);
    r.Daten[16] = static_cast<uint8_t>(food);
    r.Daten[17] = static_cast<uint8_t>(drink);
    he_SetI32(r.Daten, 20, invite ? 1 : 0);
    Handlung* h = Made(Create(r));
    Step();
    return h;
  }
  void RunTo(int round, int hour) {
    while (gm_Now.round < round || (gm_Now.round == round && gm_Now.hour < hour)) {
      gm_AddTime(&gm_Now, 0, 10, 0);
      he_RunDue();
      Step();
    }
  }
  static std::vector<Handlung*> Invitations() {
    std::vector<Handlung*> out;
    for (Handlung& h : Handlungen)
      if (h.Typ == HE_FEST_MSG) out.push_back(&h);
    return out;
  }
};

TEST_F(FeastTest, AFeastIsHeldTheNextEveningAtEight) {
  struct {
    GameTime asked;
    int round;
  } cases[] = {{{3, 21, 30, 0}, 4}, {{3, 3, 0, 0}, 4}, {{3, 20, 0, 0}, 4}};
  for (const auto& c : cases) {
    const GameTime t = he_FeastTime(c.asked);
    EXPECT_EQ((int)t.round, c.round);
    EXPECT_EQ((int)t.hour, 20);
    EXPECT_EQ((int)t.minute, 0);
  }
  PlayerRecord& host = Person(2);
  Handlung* h = Give(host, {}, 5, 5, false);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ((int)h->Next.round, 4);
  EXPECT_EQ((int)h->Next.hour, 20);
}

// One invitation per guest who exists; a human guest's is shown every
// frame, a computer guest's decides on its due run.
TEST_F(FeastTest, InvitationsGoToTheGuestsThatExist) {
  PlayerRecord& host = Person(2);
  PlayerRecord& human = Person(6);
  PlayerRecord& npc = Person(2);
  ASSERT_NE(Give(host, {human.PlayerID, -1, 999999, npc.PlayerID}, 5, 5, true), nullptr);
  std::vector<Handlung*> inv = Invitations();
  ASSERT_EQ(inv.size(), 2u);
  for (Handlung* h : inv) {
    SCOPED_TRACE(+h->OwnerId);
    EXPECT_EQ(he_GetI32(h->Data, 16), 1) << "an invitation to a feast action";
    EXPECT_NE(he_FindById(he_GetI32(h->Data, 20)), nullptr);
    GameTime at;
    memcpy(&at, h->Data, sizeof at);
    EXPECT_EQ((int)at.round, 4);
    EXPECT_EQ((int)at.hour, 20);
    EXPECT_EQ((h->Flags & HE_FLAG_FRAME) != 0, h->OwnerId == human.PlayerID);
    EXPECT_TRUE(h->OwnerId == human.PlayerID || h->OwnerId == npc.PlayerID);
  }
}

// A computer guest answers two hours on; his rival's feast he declines:
// he is taken off the list and the human host is told once.
TEST_F(FeastTest, AComputerGuestDeclinesHisRivalsFeastAndLeavesTheList) {
  PlayerRecord& host = Person(6);
  PlayerRecord& rival = Person(2);
  rival.Target = host.PlayerID;
  Handlung* feast = Give(host, {rival.PlayerID}, 5, 5, true);
  ASSERT_NE(feast, nullptr);
  const int32_t feast_id = feast->Id;
  ASSERT_EQ(Invitations().size(), 1u);
  const int boxes = Count(HE_MESSAGEBOX_T);
  gm_AddTime(&gm_Now, 1, 50, 0);
  he_RunDue();
  Step();
  EXPECT_EQ(Invitations().size(), 1u) << "not before two hours";
  RunTo(3, 13);
  EXPECT_TRUE(Invitations().empty());
  EXPECT_EQ(he_GetI32(he_FindById(feast_id)->Data, 0), -1);
  EXPECT_EQ(Count(HE_MESSAGEBOX_T) - boxes, 1);
  // The feast comes without guests: nobody judges it and nothing is paid.
  RunTo(4, 21);
  EXPECT_TRUE(recorded_opinions.empty());
  EXPECT_EQ(he_FindById(feast_id), nullptr);
}

// The guests' standing follows the levels of food and drink (offices
// equal): the host's opinion of each moves by its range, the host pays
// (10 - food - drink) thousandths of his wealth per guest and reads one
// line per guest.
TEST_F(FeastTest, TheGuestsJudgeTheFeastByItsFoodAndDrink) {
  struct {
    int food, drink, lo, hi;
  } cases[] = {{5, 5, 8, 15}, {4, 5, 16, 31}, {3, 4, 24, 39}, {0, 0, 24, 39}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.food * 10 + c.drink);
    he_FreeAll();
    recorded_opinions.clear();
    gm_Now = {3, 10, 0, 0};
    PlayerRecord& host = Person(6);
    ASSERT_NE(gm_AddObjekt(host.PlayerID, gm_GetTownCoin(0), 100000), nullptr);
    PlayerRecord& a = Person(2);
    PlayerRecord& b = Person(0);
    Handlung* h = Give(host, {a.PlayerID, -1, b.PlayerID}, c.food, c.drink, false);
    ASSERT_NE(h, nullptr);
    const int32_t cash = gm_GetPlayerCash(&host);
    const int32_t cost = static_cast<int32_t>((10 - c.food - c.drink) * gm_GetPlayerWealth(host.Slot) * 2 * 0.001);
    const int boxes = Count(HE_MESSAGEBOX_T);
    RunTo(4, 19);
    EXPECT_TRUE(recorded_opinions.empty()) << "not before eight";
    RunTo(4, 21);
    ASSERT_EQ(recorded_opinions.size(), 2u);
    for (const RecordedOpinion& o : recorded_opinions) {
      EXPECT_EQ(o.of, +host.PlayerID);
      EXPECT_TRUE(o.about == a.PlayerID || o.about == b.PlayerID);
      EXPECT_GE(o.delta, c.lo);
      EXPECT_LE(o.delta, c.hi);
    }
    EXPECT_EQ(gm_GetPlayerCash(&host), cash - cost);
    EXPECT_EQ(Count(HE_MESSAGEBOX_T) - boxes, 1) << "one report to the human host";
  }
}

// A feast in a building takes place only at its feast table, whose list
// and levels stand in for the action's.
TEST_F(FeastTest, AFeastInABuildingNeedsItsFeastTable) {
  PlayerRecord& host = Person(2);
  PlayerRecord& guest = Person(0);
  GebaeudeInst* g = Building(22, host);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(Give(host, {guest.PlayerID}, 5, 5, false, g->GebID), nullptr);
  RunTo(4, 21);
  EXPECT_TRUE(recorded_opinions.empty()) << "no feast table, no feast";

  ObjektInst* table = gm_AddObjekt(gm_GetGebaeudeMainObjekt(g)->ObjID, HE_FEAST_TABLE, 1);
  ASSERT_NE(table, nullptr);
  PlayerRecord& seated = Person(0);
  for (int k = 0; k < 4; ++k) gm_SetI32(table->Werte, 4 * k, k == 1 ? seated.PlayerID : -1);
  table->Werte[16] = 3;
  table->Werte[17] = 4;
  ASSERT_NE(Give(host, {guest.PlayerID}, 5, 5, false, g->GebID), nullptr);
  RunTo(5, 21);
  ASSERT_EQ(recorded_opinions.size(), 1u);
  EXPECT_EQ(recorded_opinions[0].about, +seated.PlayerID);
  EXPECT_GE(recorded_opinions[0].delta, 24) << "the table's levels: standing 2";
}

// An invitation to the feast table of a house: a refusal takes the guest
// off the table's list by a field patch; a guest no longer on it is
// refused silently.
TEST_F(FeastTest, ARefusalAtTheFeastTableTakesTheGuestOffItsList) {
  PlayerRecord& host = Person(6);
  GebaeudeInst* g = Building(22, host);
  ASSERT_NE(g, nullptr);
  ObjektInst* table = gm_AddObjekt(gm_GetGebaeudeMainObjekt(g)->ObjID, HE_FEAST_TABLE, 1);
  ASSERT_NE(table, nullptr);
  PlayerRecord& rival = Person(2);
  rival.Target = host.PlayerID;
  PlayerRecord& gone = Person(2);
  gone.Target = host.PlayerID;
  for (int k = 0; k < 4; ++k) gm_SetI32(table->Werte, 4 * k, k == 2 ? rival.PlayerID : -1);
  auto invite = [&](const PlayerRecord& guest) {
    HandlungRequest r = Request(HE_FEST_MSG, guest.PlayerID, HE_FLAG_PERSONAL);
    r.Target = g->GebID;
    r.Start = gm_Now;
    const GameTime at = he_FeastTime(gm_Now);
    memcpy(r.Daten, &at, sizeof at);
    he_SetI32(r.Daten, 16, 0);
    return Made(Create(r));
  };
  ASSERT_NE(invite(rival), nullptr);
  ASSERT_NE(invite(gone), nullptr);
  const int boxes = Count(HE_MESSAGEBOX_T);
  RunTo(3, 13);
  EXPECT_TRUE(Invitations().empty());
  int32_t seat;
  memcpy(&seat, table->Werte + 8, sizeof seat);
  EXPECT_EQ(seat, -1);
  EXPECT_EQ(Count(HE_MESSAGEBOX_T) - boxes, 1) << "only the guest on the list is told of";
}

TEST_F(FeastTest, VerdictTextsByStanding) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(he_FeastVerdictText(-2, k), 5029 + k);
    EXPECT_EQ(he_FeastVerdictText(0, k), 5035 + k);
    EXPECT_EQ(he_FeastVerdictText(2, k), 5041 + k);
  }
  EXPECT_EQ(he_FeastVerdictText(-7, 9), 5031);
}

// ------------------------------------------------------- object upgrade

class UpgradeDeliveryTest : public ActionTest {
 protected:
  void TearDown() override {
    gm_Now = {};
    gm_StadtHerr = -1;
    ActionTest::TearDown();
  }
  Handlung* Order(const GebaeudeInst* g, int prot, int32_t container, int32_t owner) {
    HandlungRequest r = Request(HE_UPGRADE_DUMMY, owner, HE_FLAG_PERSONAL);
    r.Target = g->GebID;
    r.Start = gm_Now;
    const uint16_t p = static_cast<uint16_t>(prot);
    memcpy(r.Daten, &p, sizeof p);
    he_SetI32(r.Daten, 4, container);
    return Made(Create(r));
  }
  void RunMinutes(int minutes) {
    for (int i = 0; i < minutes; ++i) {
      gm_AddTime(&gm_Now, 0, 1, 0);
      he_RunDue();
      Step();
    }
  }
  static int Objects(GebaeudeInst* g, int prot) {
    int n = 0;
    for (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP); o; o = gm_FindNextObjekt())
      ++n;
    return n;
  }
};

// A regulars' table is delivered into the taproom after its making time,
// marked as installed, and starts the town owner's regulars' evenings.
TEST_F(UpgradeDeliveryTest, ARegularsTableIsDeliveredAndStartsTheTownOwnersTable) {
  gm_Now = {2, 9, 0, 0};
  PlayerRecord& me = Person(6);
  PlayerRecord& lord = Person(2);
  gm_StadtHerr = lord.PlayerID;
  GebaeudeInst* tavern = Building(22, me);
  ASSERT_NE(tavern, nullptr);
  ObjektInst* first = gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, PROT_TABLE, GM_OK_DEEP);
  ASSERT_NE(first, nullptr);
  const int32_t taproom = first->HolderID;
  // A tavern bought without its table: the new one is a record of its own.
  gm_RemoveObjektById(gm_ListOf(gm_GetObjektById(taproom)), first->ObjID);
  const int before = Objects(tavern, PROT_TABLE);
  ASSERT_EQ(before, 0);
  const int boxes = Count(HE_MESSAGEBOX_T);
  const int tables = Count(HE_STAMMTISCH_T);
  Handlung* h = Order(tavern, PROT_TABLE, taproom, me.PlayerID);
  ASSERT_NE(h, nullptr);
  const ObjektProt* op = gm_ObjProt(PROT_TABLE);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(gm_TimeDiffMinutes(&gm_Now, &h->Next), op->Zeit > 0 ? op->Zeit : 0);
  const int32_t id = h->Id;
  if (op->Zeit > 1) {
    RunMinutes(op->Zeit - 1);
    EXPECT_EQ(Objects(tavern, PROT_TABLE), before) << "not before its making time";
  }
  RunMinutes(3);
  EXPECT_EQ(he_FindById(id), nullptr);
  ASSERT_EQ(Objects(tavern, PROT_TABLE), before + 1);
  int marked = 0;
  for (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, PROT_TABLE, GM_OK_DEEP); o;
       o = gm_FindNextObjekt())
    if ((o->b19 & 0xA0) == 0xA0 && o->HolderID == taproom) ++marked;
  EXPECT_EQ(marked, 1) << "the new one, in the taproom";
  ASSERT_EQ(Count(HE_STAMMTISCH_T), tables + 1);
  int of_lord = 0;
  for (Handlung* t = he_ff_Handlung(1, HE_KEY_TYP, HE_STAMMTISCH_T); t; t = he_fn_Handlung())
    if (t->OwnerId == lord.PlayerID && he_GetI32(t->Data, 0) == tavern->GebID) ++of_lord;
  EXPECT_EQ(of_lord, 1) << "the town owner's, in this tavern";
  EXPECT_EQ(Count(HE_MESSAGEBOX_T) - boxes, 1) << "the human occupant hears of it";
}

TEST_F(UpgradeDeliveryTest, NothingIsDeliveredToABuildingThatIsGone) {
  PlayerRecord& me = Person(6);
  GebaeudeInst* tavern = Building(22, me);
  ASSERT_NE(tavern, nullptr);
  const int32_t main = gm_GetGebaeudeMainObjekt(tavern)->ObjID;
  Handlung* h = Order(tavern, PROT_TABLE, main, me.PlayerID);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  h->Target = 987654;
  RunMinutes(600);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(Count(HE_STAMMTISCH_T), 0);
}

}  // namespace
