// Workshops and mines as actions in a local game: workers' minutes become
// units in the store, a full store or a missing material pauses the work
// and is told once, a deposit gives what it still holds.
#include <string>

#include "actions_fixture.h"
#include "he_msgbox.h"
#include "he_works.h"
#include "sv_control.h"

namespace {

enum { SMITHY = 41, NAILS = 341, IRON = 467, ANVIL = 60 };

class ProduktionTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    me_ = &Person(6);
    shop_ = gm_CreateGebaeude(SMITHY, me_->Slot);
    ASSERT_NE(shop_, nullptr);
    gm_SetGebaeudeOwner(shop_, me_->Slot, me_->Slot);
    // No equipment: the work factor is 1.
    gm_RemoveGebaeudeObjekt(shop_, ANVIL);
    shop_->Arbeitstempo = 2;
    store_ = he_FindStore(shop_);
    ASSERT_NE(store_, nullptr);
    // A nail takes 36 units of work and one iron.
    saved_ = lpObjektePROT[NAILS];
    saved_iron_ = lpObjektePROT[IRON];
    lpObjektePROT[NAILS].Zeit = 36;
    lpObjektePROT[NAILS].Einheiten = 1;
    ASSERT_NE(gm_CreateObjekt(store_->ObjID, IRON, 100), nullptr);
    gm_Now = {1, 10, 0, 0};
  }
  void TearDown() override {
    if (lpObjektePROT) lpObjektePROT[NAILS] = saved_, lpObjektePROT[IRON] = saved_iron_;
    ActionTest::TearDown();
  }
  PlayerRecord& Worker(int klasse) {
    PlayerRecord& w = Person(0);
    w.ArbeiterKlasse = static_cast<uint8_t>(klasse);
    w.Arbeitsplatz = gm_GebHandle(shop_);
    return w;
  }
  Handlung* Start() {
    HandlungRequest r = Request(HE_PRODUKTION, me_->PlayerID, HE_FLAG_PERSONAL);
    r.Target = shop_->GebID;
    r.Start = gm_Now;
    const uint16_t prod = NAILS;
    const int32_t none = -1, geb = shop_->GebID, store = store_->ObjID;
    memcpy(r.Daten + 0, &prod, 2);
    memcpy(r.Daten + 4, &none, 4);
    memcpy(r.Daten + 16, &geb, 4);
    memcpy(r.Daten + 20, &store, 4);
    Handlung* h = Made(Create(r));
    if (!h) return nullptr;
    const GebaeudeProt* gp = gm_GebProt(SMITHY);
    for (int k : {gp->ArbeiterKlasse[0], gp->ArbeiterKlasse[0], gp->ArbeiterKlasse[1]})
      sv_ChangePlayerHE(shop_, nullptr, Worker(k).Slot, h);
    Step();
    // Neither mood nor health: F = 1.
    const float zero = 0, one = 1;
    memcpy(h->Data + 32, &zero, 4);
    memcpy(h->Data + 40, &one, 4);
    return h;
  }
  static void Advance(int minutes) {
    gm_AddTime(&gm_Now, 0, minutes, 0);
    he_RunDue();
    Step();
  }
  int Nails() const {
    ObjektInst* s = gm_FindFirstObjekt(gm_ListOf(store_), 1, GM_OK_PROT, NAILS);
    return s ? gm_GetUsableAmount(store_, s) : 0;
  }
  int Boxes(int32_t target) const {
    int n = 0;
    for (Handlung* b = he_ff_Handlung(2, HE_KEY_TYP, HE_MESSAGEBOX, HE_KEY_TARGET, target); b; b = he_fn_Handlung()) n++;
    return n;
  }
  PlayerRecord* me_ = nullptr;
  GebaeudeInst* shop_ = nullptr;
  ObjektInst* store_ = nullptr;
  ObjektProt saved_{}, saved_iron_{};
};

TEST_F(ProduktionTest, TwoQualifiedAndOneOtherWorkerMakeAUnitEveryTenMinutes) {
  EXPECT_FLOAT_EQ(he_ProduktionWorkPerMinute(2, 1, 1.0f), 3.6f);
  EXPECT_FLOAT_EQ(he_ProduktionWorkPerMinute(0, 3, 0.5f), 1.5f);
  Handlung* h = Start();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(he_GetI32(h->Param, 0), 2);
  EXPECT_EQ(he_GetI32(h->Param, 4), 1);
  Advance(1);  // the first run starts the work
  EXPECT_EQ(+h->State, 1);
  for (int step = 1; step <= 6; ++step) {
    Advance(5);
    // Minute 1 + 5 x step of work at 3.6 a minute, 36 a nail.
    const int minutes = 5 * step;
    EXPECT_EQ(Nails(), (minutes + 1) * 36 / 10 / 36) << minutes;
  }
  EXPECT_GE(Nails(), 3);
}

TEST_F(ProduktionTest, AFullStoreIsToldOnceAndTheWorkGoesOnWhenRoomIsMade) {
  store_->Werte[0] = store_->Werte[1] = 0;  // no slot for another good
  Handlung* h = Start();
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  for (int i = 0; i < 6; ++i) Advance(10);
  EXPECT_EQ(Boxes(id), 1) << "one box however long it lasts";
  EXPECT_EQ(he_GetI32(h->Data, 28), 1);
  EXPECT_EQ(Nails(), 0);
  const GebaeudeProt* gp = gm_GebProt(SMITHY);
  store_->Werte[0] = gp->LagerRohMax;
  store_->Werte[1] = gp->LagerProdMax;
  for (int i = 0; i < 4; ++i) Advance(10);
  EXPECT_EQ(he_GetI32(h->Data, 28), 0);
  EXPECT_EQ(Boxes(id), 0) << "withdrawn when the work goes on";
  EXPECT_GT(Nails(), 0);
}

TEST_F(ProduktionTest, AUnitThatCannotBeMadeOfItsMaterialsIsToldAsAShortage) {
  Handlung* h = Start();
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  Advance(1);
  // The run posts a finished nail; before the command runs the iron is
  // gone down to the store's reserve unit, so the command refuses it with
  // its reason 8 (nothing to make of the materials).
  gm_AddTime(&gm_Now, 0, 10, 0);
  he_RunDue();
  ASSERT_NE(he_GetI32(h->Data, 24), -1) << "a production request is out";
  ObjektInst* iron = gm_FindFirstObjekt(gm_ListOf(store_), 1, GM_OK_PROT, IRON);
  ASSERT_NE(iron, nullptr);
  iron->Menge = 1;
  Step();
  EXPECT_EQ(Boxes(id), 0);
  Advance(1);
  EXPECT_EQ(Boxes(id), 1) << "the occupant hears of the missing iron";
  EXPECT_EQ(he_GetI32(h->Data, 28), 1);
  EXPECT_EQ(Nails(), 0);
}

TEST_F(ProduktionTest, ADepositOfThreeWithBatchesOfTenGivesThreeAndRunsDry) {
  lpObjektePROT[IRON].Einheiten = 10;
  lpObjektePROT[IRON].Zeit = 1;
  ObjektInst* deposit = gm_CreateObjekt(shop_->GebID, OBJ_GOODS, 1);
  ASSERT_NE(deposit, nullptr);
  ASSERT_NE(gm_CreateObjekt(deposit->ObjID, IRON, 3), nullptr);
  // Room in the store for the find.
  gm_FindFirstObjekt(gm_ListOf(store_), 1, GM_OK_PROT, IRON)->Menge = 5;
  ASSERT_GE(gm_GetFreeStorage(store_, IRON, 3), 3);
  const int before = gm_GetObjektAmountIn(store_, IRON);
  HandlungRequest r = Request(HE_ABBAU, me_->PlayerID, HE_FLAG_PERSONAL);
  r.Target = shop_->GebID;
  r.Start = gm_Now;
  const uint16_t prot = IRON;
  const int32_t geb = shop_->GebID, dep = deposit->ObjID, store = store_->ObjID;
  memcpy(r.Daten + 0, &prot, 2);
  memcpy(r.Daten + 12, &geb, 4);
  memcpy(r.Daten + 16, &dep, 4);
  memcpy(r.Daten + 20, &store, 4);
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  sv_ChangePlayerHE(shop_, nullptr, Worker(gm_GebProt(SMITHY)->ArbeiterKlasse[0]).Slot, h);
  Step();
  for (int i = 0; i < 6 && he_FindById(id); ++i) {
    Advance(1);
  }
  EXPECT_EQ(gm_GetObjektAmountIn(store_, IRON), before + 3);
  EXPECT_EQ(he_FindById(id), nullptr) << "a dry deposit ends the work";
  EXPECT_EQ(Boxes(-1), 1) << "and says so";
}

TEST_F(ProduktionTest, AProductWithoutTimeEndsTheWork) {
  lpObjektePROT[NAILS].Zeit = 0;
  Handlung* h = Start();
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  Advance(1);
  Advance(1);
  EXPECT_EQ(he_FindById(id), nullptr);
}

}  // namespace
