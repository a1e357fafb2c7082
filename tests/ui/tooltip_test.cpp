// Tooltips on the demo data: a long right press over a building icon, a
// good's record and a person opens the tooltip form filled with the texts
// its builder composes; the release closes it.
#include <SDL.h>

#include <string>

#include "di.h"
#include "gm.h"
#include "io.h"
#include "lc.h"
#include "tt.h"
#include "txt.h"
#include "tb.h"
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
  Press(2, &lpObjektePROT[456]);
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


// The frame's tooltip step fed by the pointer step from injected mouse
// events: what the pointer code found under a long right press is what the
// tooltip shows.
class TooltipPointerTest : public TooltipTest {
 protected:
  void SetUp() override {
    TooltipTest::SetUp();
    if (HasFatalFailure()) return;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(di_Init(nullptr, nullptr, 1), 1);
    di_SetMouseSpeed(0);
    di_SetCursorArea(0, 0, SW - 1, SH - 1);
    di_SetCursorPos(0, 0);
    di_PointerFollow = 1;
    d2_CursorHidden = 1;
    win = d2_OpenWindow(100, 100, 500, 300, 0);
    ASSERT_GE(win, 0);
  }
  void TearDown() override {
    tt_ObjectRecord = nullptr;
    tt_HoverContact = nullptr;
    di_Shutdown();
    TooltipTest::TearDown();
  }
  static void Ticks(int n) {
    for (int i = 0; i < n; i++) tb_TimerTick();
  }
  // One frame as the frame step orders it: input, pointer step, tooltip.
  static void Step() {
    di_NextInputEvent();
    if (di_PointerFollow) d2_SetPointerPos(di_CursorX, di_CursorY);
    d2_UpdatePointer();
    tt_UpdateToolTip();
    di_ReadMouse();
    Ticks(1);
  }
  static void Steps(int n) {
    for (int i = 0; i < n; i++) Step();
  }
  static void Push(const SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&e)), 1); }
  static void MoveTo(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = x - di_CursorX;
    e.motion.yrel = y - di_CursorY;
    Push(e);
    Steps(2);
  }
  static void Right(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    Push(e);
  }
  // A right press held past the click time.
  static void Hold() {
    Right(true);
    Steps(2);
    Ticks(20);
    Steps(3);
  }
  // The demo bank has no icon pictures: a plain square of the icon's size
  // that reports the icon's id stands in for one.
  int Icon(int x, int y, int id) {
    int o = d2_AddSurfaceObject(x, y, 32, 32, pixels, win);
    EXPECT_GE(o, 0) << err_LastMessage();
    if (o < 0) return -1;
    d2_Objects[o].bank_entry = id;
    d2_Objects[o].hoverable = 1;
    return o;
  }
  uint16_t pixels[32 * 32] = {};
  static int Cx(int o) { return d2_Objects[o].x + d2_Objects[o].width / 2; }
  static int Cy(int o) { return d2_Objects[o].y + d2_Objects[o].height / 2; }
  int win = -1;
};

TEST_F(TooltipPointerTest, ALongRightPressOverAnIconOpensItsTooltipUntilTheRelease) {
  int house = Icon(10, 10, 1015);   // building prototype 5
  int bread = Icon(10, 150, 206 + 371);
  ASSERT_FALSE(HasFailure());
  MoveTo(Cx(house), Cy(house));
  // A short press is no hold: nothing opens.
  Right(true);
  Steps(2);
  EXPECT_EQ(tt_ShownForm(), -1);
  Right(false);
  Steps(2);
  Ticks(50);
  Hold();
  int form = tt_ShownForm();
  ASSERT_GT(form, 0) << err_LastMessage();
  EXPECT_STREQ(d2_Forms[form].name, "ToolTip\\ToolTip_Gebaeude");
  EXPECT_EQ(Text(form, 1), "Wohnhaus, Stufe II");
  EXPECT_EQ(tt_IsShown(), 1);
  // While the press lasts the pointer no longer follows the mouse.
  EXPECT_EQ(di_PointerFollow, 0);
  Steps(3);
  EXPECT_EQ(tt_ShownForm(), form);
  // The release closes it and gives the pointer back to the mouse, where the
  // pointer stood.
  const int px = d2_PointerX, py = d2_PointerY;
  Right(false);
  Steps(3);
  EXPECT_EQ(tt_ShownForm(), -1);
  EXPECT_EQ(tt_IsShown(), 0);
  EXPECT_FALSE(d2_Forms[form].in_use);
  EXPECT_EQ(di_PointerFollow, 1);
  EXPECT_EQ(di_CursorX, px);
  EXPECT_EQ(di_CursorY, py);
  // A hold over the good's icon opens the good's tooltip, by its id alone.
  Ticks(50);
  MoveTo(Cx(bread), Cy(bread));
  eval_ObjektPreis2Credits(371, 100);
  Hold();
  ASSERT_GT(tt_ShownForm(), 0) << err_LastMessage();
  EXPECT_EQ(Text(tt_ShownForm(), 1), "Brot");
  Right(false);
  Steps(3);
  EXPECT_EQ(tt_ShownForm(), -1);
}

const PlayerRecord* g_person;
int g_person_object = -1;

TEST_F(TooltipPointerTest, TheObjectsRecordAndTheSceneContactNameTheSubject) {
  // An icon id outside the icon ranges, made for a person: the record wins.
  uint16_t slot = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(slot, GM_NO_SLOT);
  g_person = &gm_Players[slot];
  g_person_object = Icon(10, 10, 1015);
  ASSERT_FALSE(HasFailure());
  d2_Objects[g_person_object].bank_entry = 5000;
  tt_ObjectRecord = [](int o) -> const void* { return o == g_person_object ? g_person : nullptr; };
  MoveTo(Cx(g_person_object), Cy(g_person_object));
  Hold();
  ASSERT_GT(tt_ShownForm(), 0) << err_LastMessage();
  EXPECT_STREQ(d2_Forms[tt_ShownForm()].name, "ToolTip\\ToolTip_Personen");
  Right(false);
  Steps(3);
  EXPECT_EQ(tt_ShownForm(), -1);
  // Off every interface object, the contact the scene names under the
  // pointer opens while the press lasts.
  Ticks(50);
  MoveTo(400, 500);
  tt_HoverContact = [](const ObjektInst** o) -> const char* {
    *o = nullptr;
    return "brunnen";
  };
  Steps(2);
  EXPECT_EQ(tt_ShownForm(), -1);   // no press, no tooltip
  Hold();
  ASSERT_GT(tt_ShownForm(), 0) << err_LastMessage();
  EXPECT_EQ(Text(tt_ShownForm(), 1), "$Z$[Der Brunnen$]");
  Right(false);
  Steps(3);
  EXPECT_EQ(tt_ShownForm(), -1);
}

}  // namespace
