// The build dialog and a bakery's production dialog on the headless device
// with the demo bank, forms, texts and tables: what each shows on its first
// frame (the greyed category, the listed buildings, the product rows and the
// store grid), the right click that closes it, and the frame against its
// golden picture.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "d8x.h"
#include "dice.h"
#include "di.h"
#include "gm.h"
#include "gm_market.h"
#include "cm.h"
#include "he.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_dialogs.h"
#include "lc_frames.h"
#include "lc_geldleihe.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_stadt.h"
#include "lc_wirtshaus.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_playerbar.h"
#include "sv_view.h"
#include "tb.h"
#include "txt.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

enum { P_BAKERY = 23, MEHL = 456, GETREIDE = 466, BROT = 371, SPRENGKUGEL = 372, BREZEL = 373 };

struct Seen {
  std::vector<uint32_t> frame;
  int frames = 0;
  int objects_with_entry[4] = {};   // 1010 + 4 (a hut), 1190 (greyed), 206 + bread, 206 + flour
  int dark_buttons = 0;
  int bakery_icons = 0;
  bool closed = false;
};

class WorkDialogsFrame : public UiFixture {
 protected:
  static inline WorkDialogsFrame* s_self;
  static inline Seen s_seen;

  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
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
    lc_LeavePlace();
    me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(me, GM_NO_SLOT) << err_LastMessage();
    main_CurPlayer = me;
    GameModeFlags = MAIN_MODE_SINGLE;
    gm_Now = GameTime{1, 10, 0, 0};
    he_FreeAll();
    d2_CursorHidden = 1;
    s_self = this;
    s_seen = Seen{};
    lcframes::Install();
    lcframes::g_player = [](int) -> int {
      Seen& s = s_seen;
      if (s.frames++ == 0) {
        for (int o = 0; o < D2_MAX_OBJECTS; o++) {
          const d2_Object& x = d2_Objects[o];
          if (!x.in_use || x.hidden) continue;
          const int entries[4] = {1010 + 4, 1190, 206 + BROT, 206 + MEHL};
          for (int k = 0; k < 4; k++) s.objects_with_entry[k] += x.bank_entry == entries[k];
          if (x.kind == D2_KIND_BUTTON && x.dark) s.dark_buttons++;
          if (x.bank_entry >= 1010 + 23 && x.bank_entry <= 1010 + 25) s.bakery_icons++;
        }
        s.frame = Shot();
      } else {
        di_Buttons[DI_RCLICK] = 1;
      }
      return 1;
    };
  }
  void BeforeDeviceRelease() override {
    lcframes::Uninstall();
    main_CurPlayer = -1;
    GameModeFlags = 0;
    gm_Opt.static_prices = 0;
    he_FreeAll();
    gm_ClearObjekte();
    gm_ClearGebaeude();
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
  }
  static std::vector<uint32_t> Shot() {
    s_self->Clear(0xFF000000u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    return s_self->Grab();
  }
  void ExpectFrame(const std::vector<uint32_t>& px, const char* name) {
    ui_ExpectGolden(px, SW, SH, name, 200);
  }
  uint16_t me = GM_NO_SLOT;
};

TEST_F(WorkDialogsFrame, TheBuildDialogListsHomesGreysTheTownAndClosesOnARightClick) {
  gm_Players[me].Amt = 0;   // no office: the town's buildings are not his to build
  gm_Players[me].Beruf = 24;   // a baker: the bakeries are his to build
  lc_BauDialog();
  ASSERT_GT(s_seen.frames, 0) << err_LastMessage();
  EXPECT_LE(s_seen.frames, 3) << "a right click closes the dialog";
  EXPECT_EQ(s_seen.dark_buttons, 2) << "the town and the guard categories";
  // The first category is the crafts: the baker's are listed with their
  // pictures, those allowed only through a sister prototype greyed.
  lc_BauEintrag e[LC_BAU_ENTRIES];
  const int n = lc_BauListe(&gm_Players[me], 1, e);
  int greyed = 0, bakeries = 0;
  for (int i = 0; i < n; i++) greyed += e[i].greyed, bakeries += !e[i].greyed && e[i].prot >= 23 && e[i].prot <= 25;
  EXPECT_GT(bakeries, 0);
  EXPECT_EQ(s_seen.objects_with_entry[1], greyed);
  EXPECT_EQ(s_seen.bakery_icons, bakeries);
  ExpectFrame(s_seen.frame, "bau_dialog.png");
}

TEST_F(WorkDialogsFrame, TheProductionDialogShowsTheRowsAboveTheStore) {
  GebaeudeInst* g = gm_CreateGebaeude(P_BAKERY, me);
  ASSERT_NE(g, nullptr);
  g->Occupant = me;
  ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(OBJ_STOCK), GM_OK_DEEP);
  ObjektInst* knowledge = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 255, GM_OK_DEEP);
  ASSERT_TRUE(store && knowledge);
  gm_FreeObjektList(gm_ListOf(store));
  gm_FreeObjektList(gm_ListOf(knowledge));
  for (int p : {BROT, SPRENGKUGEL, BREZEL}) ASSERT_NE(gm_AddObjekt(knowledge->ObjID, p, 2), nullptr);
  ASSERT_NE(gm_AddObjekt(store->ObjID, MEHL, 7), nullptr);
  ASSERT_NE(gm_AddObjekt(store->ObjID, BROT, 4), nullptr);
  lc_HandleProduktion(g);
  ASSERT_GT(s_seen.frames, 0) << err_LastMessage();
  EXPECT_LE(s_seen.frames, 3);
  // Bread in its row and in the store's grid; flour as a raw material of
  // two rows and in the grid.
  EXPECT_EQ(s_seen.objects_with_entry[2], 2);
  EXPECT_GE(s_seen.objects_with_entry[3], 3);
  ExpectFrame(s_seen.frame, "produktion_dialog.png");
}

// Eleven products are four lines of rows in a list that shows two: the page
// button scrolls until the last row stands inside the list, the counter
// beside it shows the rows, the header shows the bakery's picture, and the
// dialog opens again where it was left on this machine.
TEST_F(WorkDialogsFrame, TheRowsPastTheSecondLineAreReachedByScrolling) {
  GebaeudeInst* g = gm_CreateGebaeude(P_BAKERY, me);
  ASSERT_NE(g, nullptr);
  g->Occupant = me;
  ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(OBJ_STOCK), GM_OK_DEEP);
  ObjektInst* knowledge = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 255, GM_OK_DEEP);
  ASSERT_TRUE(store && knowledge);
  gm_FreeObjektList(gm_ListOf(store));
  gm_FreeObjektList(gm_ListOf(knowledge));
  for (int p : {int(BROT), int(SPRENGKUGEL), int(BREZEL), 449, 450, 451, 452, 453, 454, 464, 465})
    ASSERT_NE(gm_AddObjekt(knowledge->ObjID, p, 2), nullptr);
  ASSERT_NE(gm_AddObjekt(store->ObjID, MEHL, 7), nullptr);
  lc_ForgetWerkScrollRows();
  struct Scroll {
    int list = -1, header_pictures = 0, frames = 0, counter_11 = 0;
    bool last_hidden_at_first = false, last_shown_at_end = false, next_enabled_at_first = false;
    int scroll_at_open = -1;
    std::vector<uint32_t> shot;
  };
  static Scroll s;
  s = Scroll{};
  static int header;
  header = d2_FindBank(lc_ProduktionHeaderBank(lc_ProduktionHeader(LC_ZEILEN_WERK, gm_GebTyp(g))));
  ASSERT_GE(header, 0) << "the demo bank holds the header picture";
  auto inside = [](int row) {
    const lc_ProduktZeile& r = lc_ProduktZeilen[row];
    if (r.window < 0 || s.list < 0) return false;
    const d2_Window& l = d2_Windows[s.list];
    const d2_Window& w = d2_Windows[r.window];
    return w.y >= l.y && w.y + w.height <= l.y + l.height;
  };
  static bool (*inside_fn)(int);
  inside_fn = +inside;
  lcframes::g_player = [](int) -> int {
    Shot();   // the window scroll steps as it is drawn
    if (s.frames++ == 0) {
      const lc_ProduktZeile& r = lc_ProduktZeilen[0];
      s.list = r.window >= 0 ? d2_Objects[d2_Windows[r.window].object].parent : -1;
      if (s.list < 0) return sv_MasterLeave = 1;
      s.scroll_at_open = d2_Windows[s.list].scroll_y;
      s.last_hidden_at_first = !inside_fn(10);
      const int next = d2_Windows[s.list].page_next;
      s.next_enabled_at_first = next >= 0 && !d2_Objects[next].disabled;
      for (int o = 0; o < D2_MAX_OBJECTS; o++) {
        const d2_Object& x = d2_Objects[o];
        if (!x.in_use || x.hidden) continue;
        s.header_pictures += x.bank_entry == header;
        s.counter_11 += !strcmp(d2_ObjectText(o), "11");
      }
      return 1;
    }
    // Press the page button as long as it offers more.
    const d2_Window& l = d2_Windows[s.list];
    if (s.frames < 60 && l.page_next >= 0 && !d2_Objects[l.page_next].disabled) {
      d2_ScrollWindow(0, l.scroll_step, s.list);
      return 1;
    }
    if (s.frames < 60 && l.pending_y) return 1;
    s.last_shown_at_end = inside_fn(10);
    s.shot = Shot();
    di_Buttons[DI_RCLICK] = 1;
    return 1;
  };
  lc_HandleProduktion(g);
  ASSERT_GE(s.list, 0) << err_LastMessage();
  EXPECT_EQ(s.scroll_at_open, 0);
  EXPECT_TRUE(s.last_hidden_at_first) << "the fourth line starts below the list";
  EXPECT_TRUE(s.next_enabled_at_first);
  EXPECT_TRUE(s.last_shown_at_end) << "the page button reaches the eleventh row";
  EXPECT_EQ(s.header_pictures, 1);
  EXPECT_EQ(s.counter_11, 1) << "the counter shows the rows";
  EXPECT_EQ(lc_WerkScrollRow(g->GebID), 6) << "the first visible row, kept on this machine";
  ExpectFrame(s.shot, "produktion_dialog_scrolled.png");

  // Opened again, the dialog goes back to where it was left.
  static int scroll_later;
  scroll_later = -1;
  s.frames = 0;
  lcframes::g_player = [](int) -> int {
    Shot();
    if (++s.frames < 40) return 1;
    const lc_ProduktZeile& r = lc_ProduktZeilen[0];
    if (r.window >= 0) scroll_later = d2_Windows[d2_Objects[d2_Windows[r.window].object].parent].scroll_y;
    di_Buttons[DI_RCLICK] = 1;
    return 1;
  };
  lc_HandleProduktion(g);
  EXPECT_EQ(scroll_later, 240);
  lc_ForgetWerkScrollRows();
}

TEST(ProduktionHeader, TheWorkshopDialogPicksItsPictureByTheBuildingType) {
  const struct {
    int type, header;
  } cases[] = {{4, LC_HEADER_A}, {16, LC_HEADER_A}, {19, LC_HEADER_A}, {8, LC_HEADER_B}, {14, LC_HEADER_B},
               {6, LC_HEADER_C}, {11, LC_HEADER_D}, {12, LC_HEADER_D}, {13, LC_HEADER_D}, {22, LC_HEADER_D},
               {2, LC_HEADER_DEFAULT}, {-1, LC_HEADER_DEFAULT}};
  for (const auto& c : cases) EXPECT_EQ(lc_ProduktionHeader(LC_ZEILEN_WERK, c.type), c.header) << c.type;
  for (int mode : {LC_ZEILEN_ABBAU, LC_ZEILEN_ORT, LC_ZEILEN_SUCHE})
    for (int type : {4, 8, 6, 22}) EXPECT_EQ(lc_ProduktionHeader(mode, type), LC_HEADER_DEFAULT) << mode << " " << type;
  EXPECT_STRNE(lc_ProduktionHeaderBank(LC_HEADER_A), lc_ProduktionHeaderBank(LC_HEADER_D));
}

// The mine's deposit search: the search for new deposits first, then the
// known ores, one of them with a searcher at work (his status icon and
// progress), over the mine's store.
TEST_F(WorkDialogsFrame, TheSearchDialogOffersTheNewSearchFirst) {
  enum { P_MINE = 32, ERZ = 464, KOHLE = 465 };
  GebaeudeInst* g = gm_CreateGebaeude(P_MINE, me);
  ASSERT_NE(g, nullptr);
  g->Occupant = me;
  ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(OBJ_STOCK), GM_OK_DEEP);
  ObjektInst* knowledge = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 255, GM_OK_DEEP);
  ASSERT_TRUE(store && knowledge);
  gm_FreeObjektList(gm_ListOf(store));
  gm_FreeObjektList(gm_ListOf(knowledge));
  for (int p : {ERZ, KOHLE}) ASSERT_NE(gm_AddObjekt(knowledge->ObjID, p, 2), nullptr);
  ASSERT_NE(gm_AddObjekt(store->ObjID, ERZ, 9), nullptr);
  // A search for coal with one searcher, a quarter of its way.
  Handlung& h = Handlungen[0];
  memset(&h, 0, sizeof h);
  h.Typ = HE_VORKOMMEN_SUCHEN;
  h.Id = 1;
  h.Target = g->GebID;
  const uint16_t coal = KOHLE;
  memcpy(h.Data, &coal, 2);
  const int32_t one = 1;
  memcpy(h.Param, &one, 4);
  h.Start = gm_Now;
  gm_AddTime(&h.Start, 0, -60, 0);
  h.Next = h.Start;
  gm_AddTime(&h.Next, 4, 0, 0);
  Handlungen_LAST = 0;
  static int searching_icons;
  searching_icons = 0;
  lcframes::g_player = [](int) -> int {
    Seen& s = s_seen;
    if (s.frames++ == 0) {
      for (int o = 0; o < D2_MAX_OBJECTS; o++) {
        const d2_Object& x = d2_Objects[o];
        if (!x.in_use || x.hidden) continue;
        s.objects_with_entry[0] += x.bank_entry == 1193 && x.width > 0;   // the new search
        s.objects_with_entry[1] += x.bank_entry == 206 + ERZ;     // row and grid
        s.objects_with_entry[2] += x.bank_entry == 206 + KOHLE;   // row
        searching_icons += x.bank_entry == 1192 && x.width > 0;
      }
      s.frame = Shot();
    } else {
      di_Buttons[DI_RCLICK] = 1;
    }
    return 1;
  };
  lc_HandleVorkommenSuche(g);
  ASSERT_GT(s_seen.frames, 0) << err_LastMessage();
  EXPECT_LE(s_seen.frames, 3);
  EXPECT_EQ(s_seen.objects_with_entry[0], 1);
  EXPECT_EQ(s_seen.objects_with_entry[1], 2);
  EXPECT_EQ(s_seen.objects_with_entry[2], 1);
  EXPECT_EQ(searching_icons, 1) << "the coal's searcher at work";
  he_FreeAll();
  ExpectFrame(s_seen.frame, "suche_dialog.png");
}

// The bakery's working room lists the workers in the player bar for its
// occupant while he is in it, and not for a visitor; a dialog opened from
// it leaves the bar open behind it.
TEST_F(WorkDialogsFrame, TheWorkingRoomShowsThePlayerBarToItsOccupant) {
  GebaeudeInst* g = gm_CreateGebaeude(P_BAKERY, me);
  ASSERT_NE(g, nullptr);
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, 207);
  ASSERT_NE(room, nullptr) << "the bakery's working room is the mixing room";
  static int open_frames, frames;
  lcframes::g_player = [](int) -> int {
    ++frames;
    open_frames += sv_PlayerBar.form != -1;
    if (frames >= 2) sv_MasterLeave = 1;
    return 1;
  };
  for (const bool occupant : {true, false}) {
    g->Occupant = occupant ? me : uint16_t(GM_NO_SLOT);
    open_frames = frames = 0;
    lc_GetRaumHandler(207)(g, room);
    EXPECT_GE(frames, 2);
    EXPECT_EQ(open_frames, occupant ? frames : 0) << (occupant ? "the occupant" : "a visitor");
    EXPECT_EQ(sv_PlayerBar.form, -1) << "closed on leaving";
  }
}

// The tavern's dice table on a stranger's invitation: the intro with its
// three choices, the three stakes, and the board with both sides' dice and
// the move buttons; a fold ends the game with the lost page. The dice and
// the payment are the test's own, so the pictures stay the same.
TEST_F(WorkDialogsFrame, TheDiceTableShowsTheInvitationTheStakesAndTheBoard) {
  enum { P_TAVERN = 53 };
  GebaeudeInst* g = gm_CreateGebaeude(P_TAVERN, -1);
  ASSERT_NE(g, nullptr);
  PlayerRecord* p = gm_GetPlayerBySlot(me);
  ASSERT_NE(p, nullptr);
  p->Family = 0x8000;
  Dynastie* family = gm_GetDynasty(p);
  ASSERT_NE(family, nullptr);
  const float sure = 1.0f;
  memcpy(reinterpret_cast<uint8_t*>(family) + LC_DYN_INVITATION, &sure, sizeof sure);
  ASSERT_EQ(gm_ExecMoveMoney(p->PlayerID, -1, gm_CurrentTown, 60000, false), 0);
  ASSERT_GT(gm_GetPlayerWealth(me), 9999);
  gm_Now = GameTime{1, 14, 0, 0};
  const dice_Random saved_rnd = dice_Rnd;
  auto saved_pay = dice_Pay;
  // A fixed sequence under which neither side wins on the ante, so the
  // game waits for the player's move.
  static uint32_t seed;
  seed = 1;
  dice_Rnd.integer = [](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((uint64_t(seed) * uint32_t(n)) >> 32);
  };
  dice_Rnd.real = [] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  dice_Pay = [](PlayerRecord*, int32_t) { return 1; };
  struct Dice {
    int phase = 0;
    std::vector<uint32_t> intro, board;
    int invite_buttons = 0, stake_buttons = 0, move_buttons = 0, dice_shown = 0;
    bool lost_page = false;
    std::string clicked;
  };
  static Dice d;
  d = Dice{};
  static int faces;
  faces = d2_FindBank("_WUERFEL");
  ASSERT_GE(faces, 0) << "the dice faces are in the bank";
  lcframes::g_player = [](int) -> int {
    tb_Ticks += 5;
    d2_Clicked = -1;
    d2_HoverObject = -1;
    std::vector<int> buttons;   // the shown text buttons, left to right
    int dice = 0;
    for (int o = 0; o < D2_MAX_OBJECTS; o++) {
      const d2_Object& x = d2_Objects[o];
      if (!x.in_use || x.hidden) continue;
      if (x.kind == D2_KIND_BUTTON && x.bank_entry == 1195) buttons.push_back(o);
      dice += x.bank_entry >= faces && x.bank_entry <= faces + 6;
    }
    std::sort(buttons.begin(), buttons.end(), [](int a, int b) {
      const d2_Object &p = d2_Objects[a], &q = d2_Objects[b];
      return p.y != q.y ? p.y < q.y : p.x < q.x;
    });
    // A page counts once its buttons differ from those last clicked (the
    // frame that leaves a loop still shows them).
    std::string labels;
    for (int o : buttons) labels += std::string(d2_Objects[o].label) + "|";
    if (labels == d.clicked) return 1;
    auto click = [&labels](int o) {
      d.clicked = labels;
      d2_HoverObject = o;
      d2_Clicked = d2_ObjectId(d2_Objects[o]);
    };
    switch (d.phase) {
      case 0:   // the invitation: rules, play, leave
        if (buttons.size() != 3) break;
        d.invite_buttons = 3;
        d.intro = Shot();
        click(buttons[1]);
        d.phase = 1;
        break;
      case 1:   // the stakes by level
        if (buttons.size() != 3) break;
        d.stake_buttons = 3;
        click(buttons[0]);
        d.phase = 2;
        break;
      case 2:   // ready: the buttons are gone
        if (!buttons.empty()) break;
        d2_Clicked = D2_ID_OK;
        d.phase = 3;
        break;
      case 3:   // the board, once the human may move
        if (buttons.empty() || !dice) break;
        d.move_buttons = int(buttons.size());
        d.dice_shown = dice;
        d.board = Shot();
        click(buttons.back());   // fold
        d.phase = 4;
        break;
      default:  // the result page: closed by a right click
        d.lost_page = buttons.empty();
        di_Buttons[DI_RCLICK] = 1;
        break;
    }
    return 1;
  };
  lc_WirtshausWuerfeln(g);
  dice_Rnd = saved_rnd;
  dice_Pay = saved_pay;
  EXPECT_LT(lcframes::g_frame, 2000) << "the dialog ended by itself; stopped at step " << d.phase;
  EXPECT_EQ(d.invite_buttons, 3);
  EXPECT_EQ(d.stake_buttons, 3);
  EXPECT_GE(d.move_buttons, 2) << "at least stand and fold";
  EXPECT_GE(d.dice_shown, 6) << "three dice of each side after the ante";
  EXPECT_TRUE(d.lost_page);
  ExpectFrame(d.intro, "wuerfel_einladung.png");
  ExpectFrame(d.board, "wuerfel_brett.png");
}

// The lender's owner sees his debtor's row; a visitor at the exchange sees
// his coins and the house's, the town's own first.
TEST_F(WorkDialogsFrame, TheLendersDebtorsAndTheExchangeShowTheirRows) {
  enum { P_LENDER = 14, TALER = 469 };
  ASSERT_EQ(he_Init(), 0);
  GebaeudeInst* g = gm_CreateGebaeude(P_LENDER, me);
  ASSERT_NE(g, nullptr);
  g->Occupant = me;
  const uint16_t ds = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(ds, GM_NO_SLOT);
  PlayerRecord* debtor = gm_GetPlayerBySlot(ds);
  snprintf(debtor->FirstName, sizeof debtor->FirstName, "Konrad");
  for (int32_t amount : {2000, 3500}) {
    HandlungRequest r{};
    r.Typ = HE_KREDIT;
    r.Owner = gm_GetPlayerBySlot(me)->PlayerID;
    r.Target = g->GebID;
    r.Flags = HE_FLAG_LOCAL | HE_FLAG_ROUNDSTART;
    const int32_t words[6] = {g->GebID, debtor->PlayerID, amount, 4, 0, 20};
    memcpy(r.Daten, words, sizeof words);
    ASSERT_NE(he_Alloc(&r), nullptr) << err_LastMessage();
  }
  // A frame or two for the rows, then the picture and a right click.
  lcframes::g_player = [](int) -> int {
    Seen& s = s_seen;
    if (++s.frames == 3) s.frame = Shot();
    if (s.frames >= 3) di_Buttons[DI_RCLICK] = 1;
    return 1;
  };
  lc_KreditGeber(g);
  ExpectFrame(s_seen.frame, "geldleihe_schuldner.png");

  // The exchange of a visitor: the house is another's now.
  g->Occupant = ds;
  ASSERT_EQ(gm_ExecMoveMoney(gm_GetPlayerBySlot(me)->PlayerID, -1, gm_CurrentTown, 5000, false), 0);
  ASSERT_NE(gm_AddObjekt(gm_GetPlayerBySlot(me)->PlayerID, TALER, 1200), nullptr);
  ASSERT_EQ(gm_ExecMoveMoney(g->GebID, -1, gm_CurrentTown, 40000, false), 0);
  s_seen = Seen{};
  lc_Geldwechsel(g);
  ExpectFrame(s_seen.frame, "geldleihe_wechsel.png");
  he_FreeAll();
}

}  // namespace
