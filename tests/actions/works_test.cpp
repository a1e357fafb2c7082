// The small works of a workshop as actions in a local game: repairs over
// time, storage extensions step by step, the secret meeting's clock.
#include <string>
#include <utility>

#include "actions_fixture.h"
#include "he_works.h"

namespace {

class WorksTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    me_ = &Person(6);
    int prots[GM_GEB_PROTS];
    ASSERT_GT(gm_GetGebaeudeProtsOfType(12, prots), 0);
    shop_ = gm_CreateGebaeude(prots[0], me_->Slot);
    ASSERT_NE(shop_, nullptr);
    gm_SetGebaeudeOwner(shop_, me_->Slot, me_->Slot);
  }
  Handlung* Post(int type, std::initializer_list<std::pair<int, int32_t>> data) {
    HandlungRequest r = Request(type, me_->PlayerID, HE_FLAG_PERSONAL);
    r.Target = shop_->GebID;
    r.Start = gm_Now;
    for (auto [at, v] : data) memcpy(r.Daten + at, &v, 4);
    return Made(Create(r));
  }
  // Moves the clock on and runs what is due, with its commands.
  static void Advance(int minutes) {
    gm_AddTime(&gm_Now, 0, minutes, 0);
    he_RunDue();
    Step();
  }
  PlayerRecord* me_ = nullptr;
  GebaeudeInst* shop_ = nullptr;
};

TEST_F(WorksTest, ARepairRisesInStepsAndEndsExactlyAtItsTarget) {
  struct {
    int start, points, end;
  } cases[] = {{50, 20, 70}, {90, 20, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    ObjektInst* cart = gm_CreateObjekt(shop_->GebID, 342, 1);
    ASSERT_NE(cart, nullptr);
    cart->Zustand = static_cast<uint8_t>(c.start);
    Handlung* h = Post(16, {{0, +cart->ObjID}, {4, c.points}, {12, 3}});
    ASSERT_NE(h, nullptr);
    const int32_t id = h->Id;
    EXPECT_EQ(he_GetI32(h->Data, 8), c.end);
    Step();
    EXPECT_TRUE(cart->b19 & 0x20) << "marked under repair";
    // A second repair of the same object is refused.
    EXPECT_EQ(Post(16, {{0, +cart->ObjID}, {4, 5}, {12, 3}}), nullptr);
    int runs = 0, last = c.start;
    while (he_FindById(id) && runs < 40) {
      Advance(6);
      runs++;
      EXPECT_LE(+cart->Zustand, c.end);
      EXPECT_GE(+cart->Zustand, last);
      last = cart->Zustand;
    }
    EXPECT_EQ(he_FindById(id), nullptr);
    EXPECT_EQ(+cart->Zustand, c.end);
    EXPECT_FALSE(cart->b19 & 0x20);
    // Three minutes a point: the target is reached after the points' time
    // and at most one six-minute step more ends it.
    EXPECT_GE(runs * 6, (c.end - c.start) * 3);
    EXPECT_LE(runs * 6, (c.end - c.start) * 3 + 18);
  }
}

TEST_F(WorksTest, AStorageExtensionUsesUpItsStepsAtTheLimit) {
  ObjektInst* store = he_FindStore(shop_);
  ASSERT_NE(store, nullptr);
  const GebaeudeProt* gp = gm_GebProt(shop_->Prot);
  store->Werte[0] = gp->LagerRohMax;  // already at its limit
  store->Werte[1] = 0;
  Handlung* h = Post(18, {{0, +store->ObjID}, {4, 2}, {8, 1}});
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  EXPECT_EQ(+h->Next.hour, 10) << "two hours after the start";
  int runs = 0;
  while (he_FindById(id) && runs < 10) {
    Advance(121);
    runs++;
  }
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(+store->Werte[0], +gp->LagerRohMax) << "the first counter stays at its limit";
  EXPECT_EQ(+store->Werte[1], gp->LagerProdMax > 0 ? 1 : 0);
  EXPECT_EQ(runs, 1 + 3) << "the first run only starts it";

  const int32_t before = store->Menge;
  h = Post(19, {{0, +store->ObjID}, {4, 3}});
  ASSERT_NE(h, nullptr);
  runs = 0;
  while (he_FindById(h->Id) && runs < 10) {
    Advance(121);
    runs++;
  }
  EXPECT_EQ(+store->Menge, before + 3);
  // A storage that is gone ends the work with a message.
  h = Post(19, {{0, 987654}, {4, 3}});
  ASSERT_NE(h, nullptr);
  Advance(121);
  Advance(121);
  EXPECT_EQ(he_FindById(h->Id), nullptr);
}

// An object bought for a building: one purchase a minute after the start,
// then a step a minute up to a limit of 32; past the limit the work ends.
// An object prototype or a building that does not exist ends it at once.
TEST_F(WorksTest, AnObjectPurchaseBuysOnceAndEndsPastItsThirtyTwoSteps) {
  constexpr int kMason = 33, kShed = 71;
  GebaeudeInst* mason = gm_CreateGebaeude(kMason, me_->Slot);
  ASSERT_NE(mason, nullptr);
  gm_Now = {4, 9, 0, 0};
  auto post = [&](int32_t geb, int32_t prot) {
    HandlungRequest r = Request(HE_OBJEKT_BAUEN, me_->PlayerID, HE_FLAG_PERSONAL);
    r.Target = geb;
    r.Start = gm_Now;
    const int32_t owner = me_->PlayerID;
    memcpy(r.Daten + 0, &geb, 4);
    memcpy(r.Daten + 4, &owner, 4);
    memcpy(r.Daten + 8, &prot, 4);
    return Made(Create(r));
  };
  auto sheds = [&] {
    int n = 0;
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(mason)); o; o = gm_NextObjekt(o)) n += o->ObjProt == kShed;
    return n;
  };
  const int before = sheds();
  Handlung* h = post(mason->GebID, kShed);
  ASSERT_NE(h, nullptr) << err_LastMessage();
  const int32_t id = h->Id;
  Advance(2);  // bought
  Advance(1);  // the purchase is in
  h = he_FindById(id);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(+h->State, 2);
  EXPECT_EQ(sheds(), before + 1) << "one object, bought once";
  EXPECT_EQ(he_GetI32(h->Data, 20), 32);
  const ObjektInst* bought = gm_GetObjektById(he_GetI32(h->Data, 12));
  ASSERT_NE(bought, nullptr);
  EXPECT_EQ(+bought->ObjProt, kShed);
  Advance(30);
  ASSERT_NE(he_FindById(id), nullptr) << "30 steps are within the limit";
  EXPECT_LE(he_GetI32(he_FindById(id)->Data, 24), 32);
  Advance(5);
  EXPECT_EQ(he_FindById(id), nullptr) << "past 32 steps the work ends";
  EXPECT_EQ(sheds(), before + 1);

  const int32_t mason_id = mason->GebID;
  for (auto [geb, prot] : {std::pair<int32_t, int32_t>{mason_id, 9999}, {987654, kShed}}) {
    Handlung* bad = post(geb, prot);
    ASSERT_NE(bad, nullptr);
    const int32_t bad_id = bad->Id;
    Advance(2);
    EXPECT_EQ(he_FindById(bad_id), nullptr) << geb << " " << prot;
    EXPECT_NE(std::string(err_LastMessage()).find("he_RunObjektBauen"), std::string::npos) << err_LastMessage();
  }
  EXPECT_EQ(sheds(), before + 1);
}

TEST_F(WorksTest, TheSecretMeetingKeepsTimeOnlyInItsMeetingState) {
  HandlungRequest r = Request(23, me_->PlayerID, HE_FLAG_PERSONAL);
  GameTime at = {2, 14, 0, 0};
  memcpy(r.Daten + 8, &at, sizeof at);
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(+h->Next.hour, 14);
  gm_Now = {2, 15, 0, 0};
  h->State = 3;
  he_RunDue();
  EXPECT_EQ(+h->Next.hour, 15);
  EXPECT_EQ(+h->Next.minute, 1);
  h->State = 5;
  gm_Now = {2, 16, 0, 0};
  he_RunDue();
  EXPECT_EQ(+h->Next.hour, 15) << "other states wait for the meeting";
  h->State = 9;
  he_RunDue();
  EXPECT_EQ(he_FindById(h->Id), nullptr);
}

}  // namespace

namespace {

TEST(TrainingGain, TheGainShrinksWithTheTalentAndStopsAt252) {
  struct {
    int minutes, slot, talent, gain;
  } cases[] = {
      {30, 0, 0, 8},      // eight a half hour
      {29, 0, 0, 0},      // whole half hours only
      {60, 0, 126, 10},   // 16 / 1.5
      {60, 50, 0, 24},    // equipment adds half
      {60, 0, 250, 2},    // 250 ends at 252
      {600, 0, 252, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(he_TrainingGain(c.minutes, c.slot, c.talent), c.gain) << c.minutes << " " << c.talent;
  }
}

class TrainingTest : public WorksTest {};

TEST_F(TrainingTest, ATalentAt250EndsAt252AndTheTrainingEnds) {
  PlayerRecord& pupil = Person(6);
  pupil.Talente[2] = 250;
  Handlung* h = Post(22, {{0, 2}, {4, +pupil.PlayerID}, {8, -1}});
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  EXPECT_EQ(pupil.Handlung, id) << "bound to the training";
  for (int i = 0; i < 20 && he_FindById(id); ++i) Advance(31);
  EXPECT_EQ(+pupil.Talente[2], 252);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_NE(pupil.Handlung, id) << "released";
}

}  // namespace
