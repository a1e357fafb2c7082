// The Zunft house's dialogs played click by click on the headless device
// with the demo forms, texts and tables: the treasury a visitor only reads
// and the master pays into, the price privilege with its trades and its
// refusal once used in the round, the town hall's citizenship, refused one
// coin below its price and sold at it, the church's indulgence for a person
// without crimes and the jail's bribe.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "gm.h"
#include "he_pool.h"
#include "io.h"
#include "amt.h"
#include "gs.h"
#include "lc_frames.h"
#include "lc_kerker.h"
#include "lc_kirche.h"
#include "lc_rathaus.h"
#include "lc_zunft.h"
#include "main.h"
#include "main_later.h"
#include "sv_box.h"
#include "sv_master.h"
#include "txt.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace zunft_dialogs_test {

enum {
  P_ZUNFT_SMITHS_1 = 59, P_ZUNFT_SMITHS_3 = 61, P_SMITHY = 41, P_TOWN_HALL = 38, P_TREASURY = 322,
  OFFICE_SMITHS = 31, USED_LEVEL1 = 0x4000000, MOVE_WARE = 15, SET_BITS = 25, CREATE_HE = 28, POINTS = 90,
};

class ZunftDialogs : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    // The office seats are the town's for the whole process: what a test
    // changes there goes back when it ends.
    memcpy(s_found_seats, amt_Slots, sizeof amt_Slots);
    s_seats_saved = true;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_CurrentTown = 0;
    gm_Opt.static_prices = 1;
    gm_EvalCoinPrices();
    gm_ConnectFormatter();
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    town = gm_CreatePlayer(3, -1, -1, 50, nullptr, 0, 0, 0);
    ASSERT_NE(me, GM_NO_SLOT) << err_LastMessage();
    ASSERT_NE(town, GM_NO_SLOT) << err_LastMessage();
    main_CurPlayer = me;
    GameModeFlags = MAIN_MODE_SINGLE;
    gm_Now = GameTime{1, 10, 0, 0};
    ASSERT_EQ(he_Init(), 0) << err_LastMessage();
    he_FreeAll();
    cm_Reset();
    memset(cm_OutRecords, 0, sizeof cm_OutRecords);
    d2_CursorHidden = 1;
    lcframes::Install();
    sv_ConnectInterfaceFrame();
    s_seen.clear();
    s_frames = 0;
    s_shot.clear();
    s_self = this;
  }
  void BeforeDeviceRelease() override {
    if (s_seats_saved) memcpy(amt_Slots, s_found_seats, sizeof amt_Slots);
    s_seats_saved = false;
    lcframes::Uninstall();
    main_CurPlayer = -1;
    GameModeFlags = 0;
    gm_Opt.static_prices = 0;
    he_FreeAll();
    he_Done();
    gm_ClearObjekte();
    gm_ClearGebaeude();
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
  }
  GebaeudeInst* House(int prot) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, town);
    EXPECT_NE(g, nullptr) << err_LastMessage();
    if (g) g->Occupant = town;
    return g;
  }
  static int Posted(int id) {
    int n = 0;
    for (const cm_Command& c : cm_OutRecords) n += c.Id == id;
    return n;
  }
  PlayerRecord& Me() { return gm_Players[me]; }

  static inline ZunftDialogs* s_self;
  static inline std::vector<uint32_t> s_shot;
  static void Shoot() {
    s_self->Clear(0xFF000000u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    s_shot = s_self->Grab();
  }
  // What the frames showed: every window text, joined.
  static inline std::string s_seen;
  static inline int s_frames;
  static void Look() {
    for (const d2_Window& w : d2_Windows)
      if (w.in_use && w.text) s_seen += std::string(w.text) + "\n";
  }
  static int Count(int kind) {
    int n = 0;
    for (const d2_Object& o : d2_Objects) n += o.in_use && !o.hidden && o.kind == kind;
    return n;
  }
  uint16_t me = GM_NO_SLOT, town = GM_NO_SLOT;
  static inline OfficeSlot s_found_seats[AMT_SEATS];
  static inline bool s_seats_saved = false;
};

// The n-th shown text link that does not cancel, -1 none.
int LinkOf(int n) {
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& b = d2_Objects[o];
    if (!b.in_use || b.hidden || b.kind != D2_KIND_BUTTON || (b.options & D2_OPT_CANCEL) || b.label[0] == 0) continue;
    if (n-- == 0) return o;
  }
  return -1;
}
void Click(int o) {
  if (o < 0) return;
  d2_HoverObject = o;
  d2_Clicked = d2_ObjectId(d2_Objects[o]);
}

TEST_F(ZunftDialogs, AVisitorReadsTheTreasuryAndTheMasterPaysIn) {
  GebaeudeInst* house = House(P_ZUNFT_SMITHS_1);
  ASSERT_NE(house, nullptr);
  ObjektInst* chest = gm_FindFirstObjekt(gm_ListOf(house), 2, GM_OK_PROT, int(P_TREASURY), GM_OK_DEEP);
  ASSERT_NE(chest, nullptr) << "the house holds its treasury";
  ASSERT_NE(gm_AddObjekt(chest->ObjID, gm_GetTownCoin(0), 4321), nullptr) << err_LastMessage();
  EXPECT_EQ(lc_ZunftKassenstand(house), 4321);
  ASSERT_NE(gm_AddObjekt(Me().PlayerID, gm_GetTownCoin(0), 500000), nullptr) << err_LastMessage();

  // A visitor: the sum, no slider, and closing pays nothing.
  static int s_sliders;
  s_sliders = -1;
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    if (++s_frames == 2) {
      Look();
      s_sliders = Count(D2_KIND_SLIDER);
      sv_MasterLeave = 1;
    }
    return 1;
  };
  lc_ZunftKasse(house);
  EXPECT_NE(s_seen.find("The treasury holds"), std::string::npos) << s_seen;
  EXPECT_EQ(s_sliders, 0) << "no pay-in for a visitor";
  EXPECT_EQ(Posted(MOVE_WARE), 0);

  // The master of the smiths' house: the slider from 1600, and paying in
  // moves what it shows to the chest.
  Me().Zunft = OFFICE_SMITHS;
  s_frames = 0;
  s_seen.clear();
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    d2_HoverObject = -1;
    ++s_frames;
    if (s_frames == 2) {
      Look();
      s_sliders = Count(D2_KIND_SLIDER);
      Shoot();
    } else if (s_frames == 3) {
      Click(LinkOf(0));
    } else if (s_frames > 6) {
      sv_MasterLeave = 1;
    }
    return 1;
  };
  lc_ZunftKasse(house);
  EXPECT_EQ(s_sliders, 1);
  EXPECT_NE(s_seen.find("will you pay in"), std::string::npos) << s_seen;
  EXPECT_EQ(Posted(MOVE_WARE), 1) << "the payment, a checked move";
  EXPECT_LE(s_frames, 5) << "paying in ends the dialog";
  ui_ExpectGolden(s_shot, SW, SH, "zunft_kasse.png", 200);

  // A master of another trade is a visitor here.
  memset(cm_OutRecords, 0, sizeof cm_OutRecords);
  Me().Zunft = 30;
  EXPECT_FALSE(lc_ZunftMeister(&Me(), house));
}

TEST_F(ZunftDialogs, ThePricePrivilegeOffersSevenTradesAndASecondUseShows4770) {
  GebaeudeInst* house = House(P_ZUNFT_SMITHS_1);
  ASSERT_NE(house, nullptr);
  ASSERT_NE(gm_CreateGebaeude(P_SMITHY, town), nullptr) << "a trade with goods to drive up";
  Me().Zunft = OFFICE_SMITHS;
  Me().APLeft = 10;
  static int s_trades;
  s_trades = 0;
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    d2_HoverObject = -1;
    ++s_frames;
    if (s_frames == 2) {
      Look();
      for (const d2_Object& o : d2_Objects)
        s_trades += o.in_use && o.kind == D2_KIND_BUTTON && o.label[0] == 0;
      Shoot();
    } else if (s_frames == 3) {
      Click(LinkOf(0));   // raise the prices
    } else if (s_frames > 8) {
      sv_MasterLeave = sv_MasterDepth;
    }
    return 1;
  };
  lc_ZunftLevel1(house);
  EXPECT_NE(s_seen.find("prices of the smiths' guild"), std::string::npos) << s_seen;
  EXPECT_GE(s_trades, 7) << "a picture button for each of the seven trades";
  EXPECT_EQ(Posted(SET_BITS), 1) << "the used bit";
  EXPECT_EQ(Posted(POINTS), 1) << "three action points";
  ui_ExpectGolden(s_shot, SW, SH, "zunft_preise.png", 200);

  // Marked as used this round: the box, and no dialog.
  Me().Flags456 |= USED_LEVEL1;
  memset(cm_OutRecords, 0, sizeof cm_OutRecords);
  s_frames = 0;
  s_seen.clear();
  lcframes::g_player = [](int) -> int {
    if (++s_frames == 2) Look();
    if (s_frames >= 2) sv_MasterLeave = 1;
    return 1;
  };
  lc_ZunftLevel1(house);
  EXPECT_NE(s_seen.find("used this privilege this year"), std::string::npos) << s_seen;
  EXPECT_EQ(s_seen.find("prices of the"), std::string::npos) << "the dialog stays shut";
  EXPECT_EQ(Posted(SET_BITS) + Posted(POINTS), 0);
}

// The button that answers yes, -1 none.
int OkButton() {
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& b = d2_Objects[o];
    if (b.in_use && !b.hidden && b.kind == D2_KIND_BUTTON && d2_ObjectId(b) == D2_ID_OK) return o;
  }
  return -1;
}

// Citizenship costs 16000: one coin less gets the refusal and no form; the
// full sum opens the offer, and yes posts the fee, an award for every human
// (here the buyer and the other machine's player) and the cleared mark as
// one group.
TEST_F(ZunftDialogs, CitizenshipAt16000AwardsEveryHumanAnd15999IsRefused) {
  ASSERT_FALSE(he_TypeNotBuilt(HE_TITEL_VERGABE)) << "the title award is built";
  GebaeudeInst* hall = House(P_TOWN_HALL);
  ASSERT_NE(hall, nullptr);
  ASSERT_NE(gm_FindFirstObjekt(gm_ListOf(hall), 2, GM_OK_PROT, 277, GM_OK_DEEP), nullptr) << "the hall's treasury";
  const uint16_t remote = gm_CreatePlayer(7, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(remote, GM_NO_SLOT) << err_LastMessage();
  ASSERT_NE(gm_CreatePlayer(3, -1, -1, 30, nullptr, 0, 0, 0), GM_NO_SLOT) << "a town person gets no award";
  ASSERT_NE(gm_AddObjekt(Me().PlayerID, gm_GetTownCoin(0), 15999), nullptr) << err_LastMessage();
  ASSERT_EQ(gm_GetPlayerCash(&Me()), 15999);
  Me().Stand = 1;
  Me().Flags456 |= 0x4000;

  static int s_ok;
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    d2_HoverObject = -1;
    if (++s_frames == 2) Look();
    if (s_frames >= 2) sv_MasterLeave = 1;
    return 1;
  };
  lc_RathausBuergerrecht(hall);
  const std::string refusal = txt_Get(5656);
  ASSERT_FALSE(refusal.empty());
  EXPECT_NE(s_seen.find(refusal), std::string::npos) << s_seen;
  EXPECT_EQ(Posted(MOVE_WARE) + Posted(CREATE_HE) + Posted(SET_BITS), 0) << "nothing posted below the price";

  ASSERT_NE(gm_AddObjekt(Me().PlayerID, gm_GetTownCoin(0), 1), nullptr);
  memset(cm_OutRecords, 0, sizeof cm_OutRecords);
  s_frames = 0;
  s_seen.clear();
  s_ok = -1;
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    d2_HoverObject = -1;
    ++s_frames;
    if (s_frames == 2) {
      Look();
      s_ok = OkButton();
      Click(s_ok);
    } else if (s_frames > 3) {
      sv_MasterLeave = 1;
    }
    return 1;
  };
  lc_RathausBuergerrecht(hall);
  EXPECT_EQ(s_seen.find(refusal), std::string::npos) << s_seen;
  ASSERT_GE(s_ok, 0) << "the offer has a yes: " << s_seen;
  EXPECT_EQ(Posted(MOVE_WARE), 1) << "the fee, a checked move";
  EXPECT_EQ(Posted(CREATE_HE), 2) << "an award for each human";
  EXPECT_EQ(Posted(SET_BITS), 1) << "the mark cleared";
}

// The stem of a text, up to its first argument or control.
std::string Stem(int id) {
  std::string t = txt_Get(id) ? txt_Get(id) : "";
  const size_t cut = t.find_first_of("%$");
  return t.substr(0, cut);
}

// Without crimes the indulgence offers nothing: the form says so (5497)
// and posts nothing.
TEST_F(ZunftDialogs, NoIndulgenceWithoutCrimes) {
  GebaeudeInst* church = House(21);
  ASSERT_NE(church, nullptr);
  ASSERT_NE(gm_AddObjekt(Me().PlayerID, gm_GetTownCoin(0), 1000000), nullptr) << err_LastMessage();
  ASSERT_EQ(gs_CountOpenStraftaten(Me().PlayerID), 0);
  EXPECT_EQ(lc_KircheAblassPreisFuer(&Me(), church), 0);
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    if (++s_frames == 2) Look();
    if (s_frames >= 2) sv_MasterLeave = 1;
    return 1;
  };
  lc_KircheAblass(church);
  const std::string none = std::string(txt_Get(5497)).substr(std::string(txt_Get(5497)).find(',') + 1);
  EXPECT_NE(s_seen.find(none), std::string::npos) << s_seen;
  EXPECT_EQ(Posted(MOVE_WARE), 0);
}

// The bribe: no jailer's seat does nothing, a vacant seat says 5581, the
// slider runs from 150 and starts at 250, and a second bribe while the
// first runs says 5582 and posts nothing.
TEST_F(ZunftDialogs, TheJailersBribeStartsAt150AndASecondOneIsRefused) {
  enum { JAILER = 17, BRIBE = 57 };
  GebaeudeInst* jail = House(17);
  ASSERT_NE(jail, nullptr);
  ASSERT_NE(gm_AddObjekt(Me().PlayerID, gm_GetTownCoin(0), 5000), nullptr) << err_LastMessage();
  Me().Kerker = 3;
  auto leave_at_2 = [](int) -> int {
    d2_Clicked = -1;
    if (++s_frames == 2) Look();
    if (s_frames >= 2) sv_MasterLeave = 1;
    return 1;
  };
  // No seats at all: nothing opens.
  for (OfficeSlot& seat : amt_Slots) seat = OfficeSlot{};
  OfficeSlot found{};
  ASSERT_FALSE(amt_GetSlotByType(JAILER, &found));
  lcframes::g_player = leave_at_2;
  lc_KerkermeisterBestechen(jail);
  EXPECT_EQ(s_frames, 0) << "no jailer, no dialog: " << s_seen;
  EXPECT_EQ(Posted(MOVE_WARE) + Posted(CREATE_HE), 0);

  amt_InitAemter();
  ASSERT_TRUE(amt_GetSlotByType(JAILER, &found)) << "the demo town has a jailer's office";
  amt_Slots[found.index].holder = -1;
  s_frames = 0;
  s_seen.clear();
  lc_KerkermeisterBestechen(jail);
  EXPECT_NE(s_seen.find(Stem(5581)), std::string::npos) << s_seen;
  EXPECT_EQ(Posted(MOVE_WARE) + Posted(CREATE_HE), 0);

  const uint16_t js = gm_CreatePlayer(3, -1, -1, 45, nullptr, 0, 0, 0);
  ASSERT_NE(js, GM_NO_SLOT);
  amt_Slots[found.index].holder = gm_Players[js].PlayerID;
  static int s_lo, s_value;
  s_lo = s_value = -1;
  s_frames = 0;
  s_seen.clear();
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    d2_HoverObject = -1;
    ++s_frames;
    if (s_frames == 2) {
      Look();
      for (const d2_Object& o : d2_Objects)
        if (o.in_use && !o.hidden && o.kind == D2_KIND_SLIDER) {
          s_lo = o.slider.minimum;
          s_value = o.slider.value;
        }
      Click(OkButton());
    } else if (s_frames > 3) {
      sv_MasterLeave = 1;
    }
    return 1;
  };
  lc_KerkermeisterBestechen(jail);
  EXPECT_EQ(s_lo, 150) << s_seen;
  EXPECT_EQ(s_value, 250);
  EXPECT_EQ(Posted(MOVE_WARE), 1) << "the bribe to the jailer";
  EXPECT_EQ(Posted(CREATE_HE), 1) << "and its action, in one group";

  // The first attempt runs: a second one is refused.
  memset(cm_OutRecords, 0, sizeof cm_OutRecords);
  Handlung& h = Handlungen[0];
  memset(&h, 0, sizeof h);
  h.Typ = BRIBE;
  h.Id = 77;
  h.OwnerSlot = me;
  h.OwnerId = Me().PlayerID;
  if (Handlungen_LAST < 0) Handlungen_LAST = 0;
  s_frames = 0;
  s_seen.clear();
  lcframes::g_player = leave_at_2;
  lc_KerkermeisterBestechen(jail);
  EXPECT_NE(s_seen.find(Stem(5582)), std::string::npos) << s_seen;
  EXPECT_EQ(Posted(MOVE_WARE) + Posted(CREATE_HE), 0);
  memset(&h, 0, sizeof h);
  Me().Kerker = 0;
}

// The shown text button with the caption, -1 none.
int ButtonLabelled(const char* caption) {
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& b = d2_Objects[o];
    if (b.in_use && !b.hidden && b.kind == D2_KIND_BUTTON && strcmp(b.label, caption) == 0) return o;
  }
  return -1;
}

// A citizen who applied for office 5 is shown that office's form at once,
// his apply button disabled; with three applicants it is open to a citizen
// who has not applied, with four it stays disabled.
TEST_F(ZunftDialogs, AnApplicantSeesHisOfficesFormAndFourApplicantsKeepApplyDisabled) {
  amt_InitAemter();
  OfficeSlot seat{};
  ASSERT_TRUE(amt_GetSlotByType(5, &seat)) << "the demo town has office 5";
  Me().Stand = 2;
  Me().Amt3 = 5;
  for (int i = 0; i < 3; ++i) {
    const uint16_t s = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
    ASSERT_NE(s, GM_NO_SLOT);
    gm_Players[s].Amt3 = 5;
  }
  static int s_apply_disabled;
  s_apply_disabled = -1;
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    d2_HoverObject = -1;
    if (++s_frames == 2) {
      Look();
      const int o = ButtonLabelled("Apply");
      s_apply_disabled = o >= 0 ? d2_Objects[o].disabled : -1;
    }
    if (s_frames >= 2) sv_MasterLeave = 1;
    return 1;
  };
  lc_RathausAmtsbewerbung();
  const std::string office = txt_Get(525 + 5) ? txt_Get(525 + 5) : "";
  ASSERT_FALSE(office.empty());
  EXPECT_NE(s_seen.find("Application: " + office), std::string::npos) << s_seen;
  EXPECT_EQ(s_apply_disabled, 1) << "four applicants: " << s_seen;

  // Three applicants and a citizen who has not applied: apply is open.
  Me().Amt3 = 0;
  s_frames = 0;
  s_seen.clear();
  s_apply_disabled = -1;
  lc_RathausAmtsformular(&Me(), 5);
  EXPECT_EQ(s_apply_disabled, 0) << s_seen;
  // A fourth applicant fills the list: closed to him as well.
  const uint16_t fourth = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
  ASSERT_NE(fourth, GM_NO_SLOT);
  gm_Players[fourth].Amt3 = 5;
  s_frames = 0;
  s_seen.clear();
  s_apply_disabled = -1;
  lc_RathausAmtsformular(&Me(), 5);
  EXPECT_EQ(s_apply_disabled, 1) << s_seen;
  EXPECT_EQ(Posted(CREATE_HE), 0) << "nothing applied without a click";
}

}  // namespace zunft_dialogs_test
