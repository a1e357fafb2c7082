// Tooltips on the demo data: a long right press over a building icon, a
// good's record and a person opens the tooltip form filled with the texts
// its builder composes; the release closes it.
#include <string>

#include "di.h"
#include "gm.h"
#include "io.h"
#include "lc.h"
#include "tt.h"
#include "txt.h"
#include "ui_test_util.h"

namespace {

class TooltipTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_CurrentTown = 0;
    gm_EvalCoinPrices();  // as at start-up: prices count in evaluated coins
    gm_ConnectFormatter();
    io_SetLanguage("german");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "german");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    err_Message("");
  }
  void TearDown() override {
    Release();
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::TearDown();
  }
  // A right long press over an interface object, held for one frame.
  void Press(int id, const void* record) {
    tt_PointerState s{id, 1, id, record, nullptr, nullptr, 120, 130};
    tt_Step(s);
  }
  void Release() {
    tt_PointerState s{-1, 0, -1, nullptr, nullptr, nullptr, 120, 130};
    tt_Step(s);
  }
  static std::string Text(int form, int n) {
    int w = d2_GetFormWindow(form, n);
    return w >= 0 && d2_Windows[w].text ? d2_Windows[w].text : "<none>";
  }
  static std::string Money(int32_t v) {
    char m[64];
    gm_FormatMoney(v, gm_CurrentTown, m, sizeof m);
    return m;
  }
};

TEST_F(TooltipTest, BuildingIconShowsNameLevelDescriptionAndFacts) {
  Press(1015, nullptr);  // the icon of building prototype 5, a level 2 dwelling
  int form = tt_ShownForm();
  ASSERT_GT(form, 0) << err_LastMessage();
  EXPECT_STREQ(d2_Forms[form].name, "ToolTip\\ToolTip_Gebaeude");
  EXPECT_EQ(tt_IsShown(), 1);
  EXPECT_EQ(Text(form, 1), "Wohnhaus, Stufe II");
  EXPECT_EQ(Text(form, 2), "Ein solides Haus mit Stube und Kammer.");
  const GebaeudeProt* gp = gm_GebProt(5);
  ASSERT_NE(gp, nullptr);
  EXPECT_EQ(Text(form, 3), "Ausbaustufe II$AWert: " + Money(gm_GetWeightedGebaeudeValue(nullptr, 5)) +
                               "$ABauzeit: " + std::to_string(gp->Bauzeit) + " Tage$A");
  // Held on the same id the form stays; the release closes it and puts the
  // system cursor where the pointer is.
  Press(1015, nullptr);
  EXPECT_EQ(tt_ShownForm(), form);
  di_PointerFollow = 0;
  Release();
  EXPECT_EQ(tt_ShownForm(), -1);
  EXPECT_EQ(tt_IsShown(), 0);
  EXPECT_FALSE(d2_Forms[form].in_use);
  EXPECT_EQ(di_PointerFollow, 1);
  EXPECT_EQ(di_CursorX, 120);
  EXPECT_EQ(di_CursorY, 130);
}

TEST_F(TooltipTest, GoodShowsPricesMakersAndRawMaterials) {
  // Bread (prototype 371) by its prototype record: three bakery levels have
  // it among their start goods; it is made from flour. Its first valuation
  // stores the good's price base, so the prices are read once before.
  eval_ObjektPreis2Credits(371, 100);
  Press(1, &lpObjektePROT[371]);
  int form = tt_ShownForm();
  ASSERT_GT(form, 0) << err_LastMessage();
  EXPECT_STREQ(d2_Forms[form].name, "ToolTip\\ToolTip_Objekte_Handelsgut");
  EXPECT_EQ(Text(form, 1), "Brot");
  EXPECT_EQ(Text(form, 2), "Ein Gut des Handels.");
  const int32_t market = (int32_t)gm_GetMarketPrice(371, 0);
  const int32_t best = (int32_t)eval_ObjektPreis2Credits(371, 100);
  const std::string prices = "Marktpreis: " + Money(market) + "$ABeste Qualitaet: " + Money(best) + "$A";
  EXPECT_EQ(Text(form, 3), prices + "Hergestellt in:$ABaeckerei$NBaeckerei$NBaeckerei$N");
  const ObjektProt* op = gm_ObjProt(371);
  EXPECT_EQ(Text(form, 4), "Herstellung: " + std::to_string(op->Zeit) + " Stunden$ARohstoffe:$A" +
                               std::to_string(op->RohMenge[0]) + " Mehl$N");
  // Another subject under the same press replaces the tooltip in the frame.
  Press(2, &lpObjektePROT[422]);
  int flour = tt_ShownForm();
  ASSERT_GT(flour, 0);
  EXPECT_EQ(Text(flour, 1), "Mehl");
  // A raw material ends its makers with the line of the outside sites.
  EXPECT_NE(Text(flour, 3).find("Hergestellt in:$A" + std::string(txt_Get(1484)) ), std::string::npos);
}

TEST_F(TooltipTest, PersonShowsNameFactsAndFamily) {
  uint16_t slot = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(slot, GM_NO_SLOT);
  PlayerRecord& p = gm_Players[slot];
  snprintf(p.FirstName, sizeof p.FirstName, "Hans");
  snprintf(p.FamilyName, sizeof p.FamilyName, "Kunz");
  p.Sex = 0;
  p.Stand = 3;
  p.Amt = 2;
  p.Zunft = 0;
  p.Beruf = 2;
  p.Faith = 0;
  p.Spouse = 0;
  for (int32_t& c : p.Children) c = 0;
  Press(1, &p);
  int form = tt_ShownForm();
  ASSERT_GT(form, 0) << err_LastMessage();
  EXPECT_STREQ(d2_Forms[form].name, "ToolTip\\ToolTip_Personen");
  // Name with office (type 3), then the facts in their order.
  EXPECT_EQ(Text(form, 1), std::string("$Z$[") + txt_Get(527) + " Hans Kunz$]");
  const std::string expect = "Alter: " + std::to_string((int)gm_GetPlayerAge(slot)) + " Jahre$A" +
                             "Beruf: " + txt_Get(296) + " (Rang " + std::to_string(gm_GetRankInGroup(2)) + ")$A" +
                             "Aemter:$A$3>" + txt_Get(527) + "$A" + "Stand: Buerger$A" +
                             "Vermoegen: " + Money(gm_GetPlayerWealth(slot)) + "$A" + "Familie:$A" + "ledig$A" +
                             "Glaube: katholisch$A" + "Kinder:$A" + "$3>keine$A";
  EXPECT_EQ(Text(form, 2), expect);
  // A person without an office shows the line for none.
  Release();
  p.Amt = 0;
  Press(1, &p);
  EXPECT_NE(Text(tt_ShownForm(), 2).find("Aemter:$A$3>ohne Amt$A"), std::string::npos);
}

TEST_F(TooltipTest, SubjectsWithoutTooltip) {
  // An object instance whose prototype lies past the table.
  ObjektInst* o = gm_AllocObjektSlot();
  ASSERT_NE(o, nullptr);
  o->ObjProt = 800;
  Press(1, o);
  EXPECT_EQ(tt_ShownForm(), -1);
  // Prototype 0 and ids outside the icon ranges stand for nothing.
  Press(206, nullptr);
  EXPECT_EQ(tt_ShownForm(), -1);
  Press(5000, nullptr);
  EXPECT_EQ(tt_ShownForm(), -1);
  // A cart (object kind 29) has no upgrade tooltip.
  EXPECT_EQ(tt_ToolTipUpgrade(308), -1);
}

TEST_F(TooltipTest, ContactLooksUpItsHelpTextInUpperCase) {
  tt_PointerState s{-1, 1, -1, nullptr, "brunnen", nullptr, 10, 10};
  tt_Step(s);
  int form = tt_ShownForm();
  ASSERT_GT(form, 0) << err_LastMessage();
  EXPECT_EQ(Text(form, 1), "$Z$[Der Brunnen$]");
  EXPECT_EQ(Text(form, 2), "Hier holen die Leute ihr Wasser.");
  // The end of the long press closes a contact's tooltip.
  s.long_press = 0;
  tt_Step(s);
  EXPECT_EQ(tt_ShownForm(), -1);
  EXPECT_EQ(tt_ToolTipContact("unbekannt"), -1);
}

TEST_F(TooltipTest, EnglishTextsFillTheSameForms) {
  txt_CloseText();
  io_SetLanguage("english");
  snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
  ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
  Press(1015, nullptr);
  int form = tt_ShownForm();
  ASSERT_GT(form, 0);
  EXPECT_EQ(Text(form, 1), "Dwelling, level II");
  EXPECT_EQ(Text(form, 2), "A solid house with parlour and chamber.");
  Release();
  Press(1, &lpObjektePROT[371]);
  EXPECT_EQ(Text(tt_ShownForm(), 1), "Bread");
  EXPECT_EQ(Text(tt_ShownForm(), 3).find("Made in:$ABakery$NBakery$NBakery$N") != std::string::npos, true);
}

TEST_F(TooltipTest, UpgradeShowsItsEffectInTheBuildingOfTheContext) {
  // The fireplace (69) is a slot of class 1 and value 5 of the dwelling (5).
  GebaeudeInst* g = gm_AllocGebaeudeSlot();
  ASSERT_NE(g, nullptr);
  g->Prot = 5;
  lc_CurGebaeude = g;
  eval_ObjektPreis2Credits(69, 100);
  Press(206 + 69, nullptr);
  int form = tt_ShownForm();
  ASSERT_GT(form, 0) << err_LastMessage();
  EXPECT_STREQ(d2_Forms[form].name, "ToolTip\\ToolTip_Objekte_Upgrades");
  EXPECT_EQ(Text(form, 1), "Kamin");
  const int32_t price = (int32_t)(eval_ObjektPreis2Credits(69, 100) * (0.5f + 0.25f * gm_Opt.difficulty));
  EXPECT_EQ(Text(form, 3), "Preis: " + Money(price) + "$AHerstellung: " + std::to_string(gm_ObjProt(69)->Zeit) +
                               " Stunden$AWirkung im Gebaeude:$A5\x16 Produktion$N");
  lc_CurGebaeude = nullptr;
}

}  // namespace
