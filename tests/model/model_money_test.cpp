// Money: coins of the town currency, conversion, money texts and valuation.
#include "model_fixture.h"

namespace {

// A small world for prices: prototypes with known production data.
void PriceTables(HandTables& t) {
  t.Obj(10, 32, 0, "FIXED");
  t.obj[10].PreisBasis = 100;
  t.Obj(13, 32, 3, "FIXED_GROUP3");
  t.obj[13].PreisBasis = 100;
  t.Obj(11, 23, 0, "RAW");
  t.obj[11].Zeit = 60;
  t.obj[11].Einheiten = 4;
  t.Obj(12, 32, 0, "MADE");
  t.obj[12].Zeit = 40;
  t.obj[12].Einheiten = 2;
  t.obj[12].Roh[0] = 11;
  t.obj[12].RohMenge[0] = 3;
  t.obj[12].Roh[1] = 0xFFFF;  // a missing raw material adds nothing
  t.Obj(14, 32, 6, "SMITHED");  // made in the group-6 building 41
  t.obj[14].Zeit = 72;
  t.obj[14].Einheiten = 1;
  t.Obj(20, 32, 0, "LOOP_A");
  t.obj[20].Roh[0] = 21;
  t.obj[20].RohMenge[0] = 1;
  t.Obj(21, 32, 0, "LOOP_B");
  t.obj[21].Roh[0] = 20;
  t.obj[21].RohMenge[0] = 1;
  t.Obj(30, 2, 0, "ROOM");
  t.Obj(253, 2, 0, "OUTER");
  t.Obj(468, 9, 0, "GOLDGULDEN");
  t.Obj(470, 9, 0, "DUKATEN");
  t.Geb(41, 18, "SMITHY", {0x8000 | 253, 0x8000 | 30, 0x8000 | 10, 12});
  t.geb[41].BaseValue = 2;
  t.geb[41].ArbeiterLohn[0] = 2;
  t.geb[41].ArbeiterLohn[1] = 1;
  t.geb[41].BerufLohn[0] = 3;
  t.geb[41].Berufe[0] = 51;
  t.Geb(44, 19, "GUARD", {0x8000 | 253});
  t.geb[44].BerufLohn[0] = 2;
}

}  // namespace

class MoneyTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    HandTables t;
    PriceTables(t);
    t.Write(dir);
    ASSERT_EQ(gm_LoadTables((dir.path + "/").c_str()), 0) << err_LastMessage();
  }
  void TearDown() override {
    gm_WaehrungFaktor[468] = 1;
    gm_SetTownCoin(1, 0);
    ModelTest::TearDown();
  }
  TempDir dir;
};

TEST_F(MoneyTest, MoneyTexts) {
  struct Case {
    int32_t credits;
    int factor;
    const char* want;
  } cases[] = {
      {1234567, 1, "1.234.567"}, {-999, 1, "-999"}, {0, 1, "0"},      {999, 1, "999"},
      {1000, 1, "1.000"},        {-1234, 1, "-1.234"}, {42, 4, "11"}, {41, 4, "10"},
      {-1, 4, "0"},              {-4000, 4, "-1.000"},
  };
  for (const Case& c : cases) {
    gm_WaehrungFaktor[468] = c.factor;
    char out[32];
    gm_FormatMoney(c.credits, 0, out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(c.want) + char(GM_COIN_SIGN)) << c.credits;
  }
  char tiny[3];
  gm_WaehrungFaktor[468] = 1;
  gm_FormatMoney(123456, 0, tiny, sizeof tiny);
  EXPECT_EQ(strlen(tiny), 2u);  // cut, always terminated
}

// The coin of a town that names none follows the loaded table: a table
// rewritten in place, or one without the coin, is looked up again.
TEST_F(MoneyTest, TheDefaultCoinFollowsTheTable) {
  ASSERT_NE(lpObjektePROT, nullptr);
  EXPECT_EQ(gm_GetTownCoin(0), 468);
  snprintf(lpObjektePROT[468].Name, sizeof lpObjektePROT[468].Name, "%s", "GULDEN_ALT");
  EXPECT_EQ(gm_GetTownCoin(0), 0) << "no prototype bears the name";
  snprintf(lpObjektePROT[470].Name, sizeof lpObjektePROT[470].Name, "%s", "GOLDGULDEN");
  EXPECT_EQ(gm_GetTownCoin(0), 470);
  snprintf(lpObjektePROT[470].Name, sizeof lpObjektePROT[470].Name, "%s", "DUKATEN");
  snprintf(lpObjektePROT[468].Name, sizeof lpObjektePROT[468].Name, "%s", "GOLDGULDEN");
  EXPECT_EQ(gm_GetTownCoin(0), 468);
}

TEST_F(MoneyTest, ConversionByTheTownCoin) {
  EXPECT_EQ(gm_GetTownCoin(0), 468);  // a town that names no coin uses "GOLDGULDEN"
  EXPECT_EQ(gm_GetTownCoin(99), 468);
  gm_SetTownCoin(1, 470);
  EXPECT_EQ(gm_GetTownCoin(1), 470);
  gm_WaehrungFaktor[468] = 4;
  EXPECT_EQ(gm_ToTownCurrency(10, 0), 40);
  EXPECT_EQ(gm_FromTownCurrency(42, 0), 11);
  EXPECT_EQ(gm_FromTownCurrency(41, 0), 10);
  EXPECT_EQ(gm_ToCoinUnits(3, 468), 12);
  EXPECT_EQ(gm_FromCoinUnits(43, 468), 10);
  EXPECT_EQ(gm_ToTownCurrency(10, 1), 10);
  gm_WaehrungFaktor[470] = 0;  // not a valid factor: counted as 1
  EXPECT_EQ(gm_FromCoinUnits(43, 470), 43);
  gm_WaehrungFaktor[470] = 1;
  // Coin objects of the town currency, apart from other coins.
  GebaeudeInst* g = gm_CreateGebaeude(44, GM_NO_SLOT);
  gm_AddObjekt(g->GebID, 468, 30);
  gm_AddObjekt(g->GebID, 470, 5);
  EXPECT_EQ(gm_GetListCurrency(gm_ListOf(g), 0), 30);
  EXPECT_EQ(gm_GetListCurrency(gm_ListOf(g), 1), 5);
  EXPECT_EQ(gm_GetListMoney(gm_ListOf(g)), 35);
}

TEST_F(MoneyTest, PricesOfPrototypes) {
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(10, 50), 1600.0f);
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(13, 50), 2400.0f);
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(10, 256 + 50), 1600.0f);  // quality is a byte
  // A raw material: l = 60 / 4 x 4 / 2 = 30, x 2.2, never stored.
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(11, 100), 66.0f);
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(11, 10), 66.0f);
  EXPECT_EQ(+lpObjektePROT[11].PreisBasis, 0);
  // Made from it: l = 40 / 2 x 4 / 2 + 66 x 3 / 2 = 139; base 9 is stored.
  EXPECT_NEAR(eval_ObjektPreis2Credits(12, 100), 305.8f, 0.01f);
  EXPECT_EQ(+lpObjektePROT[12].PreisBasis, 9);
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(12, 100), 288.0f);  // now from the stored base
  // Produced in building 41: the two worker wages, 2 and 1 units of 896 per 720.
  float w = 3 * 896.0f / 720.0f;
  EXPECT_NEAR(eval_ObjektPreis2Credits(14, 100), 100 * (72 * w / 2) * 0.01f * 2.2f, 0.01f);
  EXPECT_NEAR(gm_GetLohnkosten(14), w * 72, 0.01f);
  // A loop of raw materials is cut off with an error instead of running away.
  eval_ObjektPreis2Credits(20, 100);
  EXPECT_NE(strstr(err_LastMessage(), "loop"), nullptr);
  EXPECT_EQ(eval_ObjektPreis2Credits(GM_OBJ_PROTS, 100), 0.0f);
}

TEST_F(MoneyTest, ValuesOfBuildingsAndEstates) {
  EXPECT_EQ(gm_GetGebaeudeBaseValue(41), 2 * 3840 + 3200);
  EXPECT_EQ(gm_GetGebaeudeBaseValue(GM_GEB_PROTS), 0);
  uint16_t s = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  GebaeudeInst* g = gm_CreateGebaeude(41, s);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(gm_GetGebaeudeValue(g, 100), 2 * 3840 + 3200);
  EXPECT_EQ(gm_GetGebaeudeValue(g, 50), (2 * 3840 + 3200) / 2);
  ObjektInst* tool = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 10, GM_OK_DEEP);
  ASSERT_NE(tool, nullptr);
  tool->Zustand = 50;
  EXPECT_EQ(gm_GetGebaeudeValue(g, 100), 2 * 3840 + 1600);
  gm_AddObjekt(gm_Players[s].PlayerID, 468, 500);
  EXPECT_EQ(gm_GetPlayerWealth(s), 500 + 2 * 3840 + 1600);
  EXPECT_EQ(gm_GetPlayerWealth(GM_PLAYERS), -1);
  EXPECT_EQ(gm_GetPlayerWealth(s + 1), -1);  // a free slot
  int32_t loot[2];
  gm_GetEinbruchBeute(g, loot);
  EXPECT_EQ(loot[0], static_cast<int32_t>((500 + 2 * 3840 + 1600) * 0.03));
  EXPECT_EQ(loot[1], 0);
}

TEST_F(MoneyTest, EscortCostsAndWages) {
  struct Case {
    int32_t value;
    int level, want;
  } cases[] = {{10000, 2, 3200}, {500000, 3, 38400}, {100000, 1, 5000}, {100000, 4, 0}, {40000, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(gm_GetEskorteKosten(c.value, c.level), +c.want) << c.value;
  PlayerRecord npc = {}, human = {};
  npc.Kind = 1;
  human.Kind = 6;
  gm_Opt.difficulty = 0;
  EXPECT_FLOAT_EQ(gm_GetLohn(&npc, 41, 0, -1), 3 * 896.0f);
  EXPECT_FLOAT_EQ(gm_GetLohn(&human, 41, 0, -1), 3 * 896.0f * 0.5f);
  EXPECT_FLOAT_EQ(gm_GetLohn(&npc, 41, -1, 1), 896.0f);
  EXPECT_FLOAT_EQ(gm_GetLohn(&npc, 41, -1, -1), 0.0f);
  EXPECT_FLOAT_EQ(gm_GetLohn(&npc, 41, 9, -1), 0.0f);  // index outside the six
  gm_Opt.difficulty = 2;
  EXPECT_FLOAT_EQ(gm_GetLohn(&human, 41, 0, -1), 3 * 896.0f);
  EXPECT_FLOAT_EQ(gm_GetScaledProtValue(&npc, 41, 0, -1), 3 * 896.0f * 3);
  EXPECT_FLOAT_EQ(gm_GetScaledProtValue(&npc, 44, 0, -1), 2 * 896.0f * 9);  // group 10
  gm_Opt.difficulty = 0;
}

TEST_F(ModelTest, DemoCoinPricesAndEveryPrototypeValues) {
  LoadDemo();
  gm_EvalCoinPrices();
  for (int p = 1; p < GM_OBJ_PROTS; ++p) EXPECT_GE(eval_ObjektPreis2Credits(p, 100), 0.0f) << p;
  for (int g = 1; g < GM_GEB_PROTS; ++g) EXPECT_GE(gm_GetGebaeudeBaseValue(g), 0) << g;
  EXPECT_GT(eval_ObjektPreis2Credits(382, 100), eval_ObjektPreis2Credits(377, 100));
}
