// The trade panel at the player's own workshop on the headless device with
// the demo bank, forms, texts and tables: the worked prices and times of its
// carts, the rows of three carts (small, middle, big) with their goods, the
// purchase of five units into a cart and its sending to the market place
// chosen on the town map, the new-cart dialog and its refusals, each frame
// against its golden picture where one is drawn.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ch_session.h"
#include "cm.h"
#include "d2.h"
#include "d3.h"
#include "d3_anim.h"
#include "d3_stock.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "d8x.h"
#include "di.h"
#include "gm.h"
#include "gm_market.h"
#include "he.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_dialogs.h"
#include "lc_frames.h"
#include "lc_stadt.h"
#include "main.h"
#include "main_later.h"
#include "ob_handel.h"
#include "ob_landkarte.h"
#include "sv_box.h"
#include "sv_hud.h"
#include "sv_master.h"
#include "txt.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace trade_panel_test {

enum { P_BAKERY = 23, P_MARKET = 29, MEHL = 456, GETREIDE = 421, BROT = 371, BREZEL = 373, MAP_ICONS = 1082 };

// ------------------------------------------------------------ worked values

class TradeValues : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_CurrentTown = 0;
    gm_Opt.static_prices = 1;
    gm_EvalCoinPrices();
  }
  void BeforeDeviceRelease() override {
    gm_Opt.static_prices = 0;
    gm_ResetPlayers();
    gm_FreeTables();
    UiFixture::BeforeDeviceRelease();
  }
};

TEST_F(TradeValues, EscortBargainRepairAndSaleFollowTheirRules) {
  // The escort: 5 % (level 1) or 10 % (level 2) of the goods' value held
  // between 32000 and 256000; an empty hold costs nothing.
  struct Escort {
    int32_t value;
    int level;
    int32_t price;
  } escorts[] = {{10000, 1, 1600}, {500000, 1, 12800}, {40000, 2, 4000}, {0, 1, 0}, {40000, 0, 0}};
  for (const Escort& e : escorts) EXPECT_EQ(gm_GetEskorteKosten(e.value, e.level), e.price) << e.value << " " << e.level;

  // The bargain factor 1 + t / 1008 above a first talent of 42.
  const uint16_t me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(me, GM_NO_SLOT);
  struct Talent {
    int t;
    float factor;
  } talents[] = {{42, 1.0f}, {252, 1.25f}, {43, 1.0f + 43.0f / 1008.0f}};
  for (const Talent& t : talents) {
    gm_Players[me].Talente[0] = static_cast<uint8_t>(t.t);
    EXPECT_NEAR(gm_GetTalentPriceFactor(me), t.factor, 1e-4) << t.t;
  }
  // Selling 10 at 2 with the factor of talent 43: a gain of 0.85 is less
  // than one coin, so the factor is dropped; a gain of a coin or more stays.
  ASSERT_EQ(gm_ToTownCurrency(1, 0), 1) << "the demo town's coin is worth one";
  const float f43 = 1.0f + 43.0f / 1008.0f;
  EXPECT_TRUE(ob_BargainBelowCoin(10 * 2 * f43, 10 * 2, 0));
  EXPECT_FALSE(ob_BargainBelowCoin(100 * 2 * f43, 100 * 2, 0));

  // Two carts at conditions 90 and 40: 4 minutes per point of the worst.
  const int prots[2] = {OBJ_CART_SMALL, OBJ_CART_SMALL}, cond[2] = {90, 40};
  EXPECT_EQ(ob_KarrenRepairMinutes(cond, 2), 240);
  const float v = eval_ObjektPreis2Credits(OBJ_CART_SMALL, 100);
  ASSERT_GT(v, 0);
  const int32_t first = static_cast<int32_t>(v * 0.008f * 10);
  EXPECT_EQ(ob_KarrenRepairPrice(prots, cond, 2), static_cast<int32_t>(first + v * 0.008f * 60));
  // Sold at 100 and 50: 0.4 of the two values, each truncated.
  const int sold[2] = {100, 50};
  const int32_t at100 = static_cast<int32_t>(eval_ObjektPreis2Credits(OBJ_CART_SMALL, 100));
  const int32_t at50 = static_cast<int32_t>(eval_ObjektPreis2Credits(OBJ_CART_SMALL, 50));
  EXPECT_EQ(ob_KarrenSaleValue(prots, sold, 2), static_cast<int32_t>(0.4 * (at100 + at50)));

  // One, two or three goods icons at their places beside the cart picture.
  struct Icons {
    int prot, n, x[3];
  } icons[] = {{308, 1, {81}}, {309, 2, {48, 113}}, {310, 3, {17, 82, 147}}, {42, 0, {}}};
  for (const Icons& c : icons) {
    int x[3] = {};
    ASSERT_EQ(ob_KarrenIconOffsets(c.prot, x), c.n) << c.prot;
    for (int i = 0; i < c.n; i++) EXPECT_EQ(x[i], c.x[i]) << c.prot << " slot " << i;
  }
}

// ------------------------------------------------------------ the panel

struct Script {
  std::vector<uint32_t> shot;
  int frames = 0;
  int cart_pictures = 0, goods_icons = 0, escort_buttons = 0;
  bool chooser_seen = false;
  int step = 0;
};

// The cart pictures shown, in row order.
std::vector<int> CartPictures() {
  const int carts = d2_FindBank("_KARREN_BILDER");
  std::vector<int> v;
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& x = d2_Objects[o];
    if (x.in_use && !x.hidden && carts >= 0 && x.bank_entry >= carts && x.bank_entry < carts + 3) v.push_back(o);
  }
  std::sort(v.begin(), v.end(), [](int a, int b) { return d2_Objects[a].y < d2_Objects[b].y; });
  return v;
}

class TradePanelFrame : public UiFixture {
 protected:
  static inline TradePanelFrame* s_self;
  static inline Script s;
  static inline GebaeudeInst* s_market;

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
    ASSERT_EQ(he_Init(), 0) << err_LastMessage();
    he_FreeAll();
    cm_Reset();
    memset(cm_OutRecords, 0, sizeof cm_OutRecords);
    d2_CursorHidden = 1;
    s_self = this;
    s = Script{};
    lcframes::Install();
    sv_ConnectInterfaceFrame();
  }
  void BeforeDeviceRelease() override {
    lcframes::Uninstall();
    // The carts' figures go with their meshes, and the meshes' stock and
    // motions, before the memory they lie in.
    ch_KillAll();
    d3_ResetUniverses();
    d3_FreeAllStockObjects();
    d3_FreeAllAnimStreams();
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
  static std::vector<uint32_t> Shot() {
    s_self->Clear(0xFF000000u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    return s_self->Grab();
  }
  // The player's bakery with flour and grain in its store and the three
  // kinds of cart standing in it, each with goods in its hold.
  GebaeudeInst* Bakery(ObjektInst** carts) {
    GebaeudeInst* g = gm_CreateGebaeude(P_BAKERY, me);
    if (!g) return nullptr;
    g->Occupant = me;
    ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(OBJ_STOCK), GM_OK_DEEP);
    if (!store) return nullptr;
    gm_FreeObjektList(gm_ListOf(store));
    gm_AddObjekt(store->ObjID, MEHL, 12);
    gm_AddObjekt(store->ObjID, GETREIDE, 9);
    const int kinds[3] = {OBJ_CART_SMALL, OBJ_CART_MIDDLE, OBJ_CART_BIG};
    const int goods[3][3] = {{BROT, 0, 0}, {BROT, BREZEL, 0}, {BROT, BREZEL, GETREIDE}};
    for (int k = 0; k < 3; k++) {
      carts[k] = gm_CreateObjekt(g->GebID, kinds[k], 1);
      if (!carts[k]) return nullptr;
      ObjektInst* hold = gm_FindFirstObjekt(gm_ListOf(carts[k]), 1, GM_OK_PROT, int(OBJ_CARGO));
      if (!hold) return nullptr;
      for (int i = 0; i < 3 && goods[k][i]; i++) gm_AddObjekt(hold->ObjID, goods[k][i], 2 + i);
    }
    return g;
  }
  static void CountFirstFrame() {
    const std::vector<int> pictures = CartPictures();
    s.cart_pictures = static_cast<int>(pictures.size());
    const int list = pictures.empty() ? -1 : d2_Objects[pictures[0]].parent;
    const int escort = d2_FindBank("_ESKORTE");
    for (int o = 0; o < D2_MAX_OBJECTS; o++) {
      const d2_Object& x = d2_Objects[o];
      if (!x.in_use || x.hidden) continue;
      s.escort_buttons += x.bank_entry >= escort && x.bank_entry < escort + 3;
      // The goods icons of the carts are the inputs of the cart list.
      s.goods_icons += x.kind == D2_KIND_INPUT && list >= 0 && x.parent == list && x.bank_entry > 206;
    }
  }
  // A click on an object, as the pointer and the 2D layer report it.
  static void Click(int o) {
    ASSERT_GE(o, 0);
    const d2_Object& ob = d2_Objects[o];
    di_CursorX = static_cast<int16_t>(ob.x + ob.width / 2);
    di_CursorY = static_cast<int16_t>(ob.y + ob.height / 2);
    d2_HoverObject = o;
    d2_Clicked = d2_ObjectId(ob);
    di_Buttons[DI_LPRESSED] = 1;
  }
  uint16_t me = GM_NO_SLOT;
};

// The cell of a good in the stock grid, -1 none.
int CellOf(int prot) {
  for (int i = 0; i < LC_MAIN_CELLS + LC_SECOND_CELLS; i++)
    if (lc_ListViews.cells[i].prot == prot && lc_ListViews.cells[i].button >= 0) return i;
  return -1;
}

// The posted commands of some ids in the order they were posted.
std::vector<std::pair<int32_t, int>> Posted(std::initializer_list<int> ids) {
  std::vector<std::pair<int32_t, int>> v;
  for (const cm_Command& c : cm_OutRecords)
    if (std::find(ids.begin(), ids.end(), c.Id) != ids.end()) {
      const int32_t count = c.Count;   // the record is packed
      v.push_back({count, static_cast<int>(c.Id)});
    }
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(TradePanelFrame, TheWorkshopShowsItsStockBesideThreeCartsWithTheirGoods) {
  ObjektInst* carts[3];
  GebaeudeInst* g = Bakery(carts);
  ASSERT_NE(g, nullptr) << err_LastMessage();
  lcframes::g_player = [](int) -> int {
    if (s.frames++ == 0) {
      CountFirstFrame();
      s.shot = Shot();
    } else {
      di_Buttons[DI_RCLICK] = 1;
    }
    return 1;
  };
  ob_HandelEinkauf(g);
  ASSERT_GT(s.frames, 0) << err_LastMessage();
  EXPECT_LE(s.frames, 3) << "a right click leaves the panel";
  EXPECT_EQ(s.cart_pictures, 3);
  EXPECT_EQ(s.escort_buttons, 3);
  EXPECT_EQ(s.goods_icons, 1 + 2 + 3) << "one icon per ware in each hold";
  EXPECT_EQ(sv_GeldVorschau, 0);
  ui_ExpectGolden(s.shot, SW, SH, "handel_transport.png", 200);
}

// Five units of flour chosen in the stock and put into the small cart by a
// click on its picture go out as command 17 (the store to the hold, no price
// in the player's own building); the cart, Send and the market place on the
// town map then post command 28 of a transport (cart, source, destination,
// escort). Run through the command layer, the flour lies in the hold and
// the transport exists, and the cart has left the panel.
TEST_F(TradePanelFrame, FiveUnitsIntoTheCartThenSentToTheMarketPlace) {
  ObjektInst* carts[3];
  GebaeudeInst* g = Bakery(carts);
  ASSERT_NE(g, nullptr) << err_LastMessage();
  s_market = gm_CreateGebaeude(P_MARKET, GM_NO_SLOT);
  ASSERT_NE(s_market, nullptr) << err_LastMessage();
  // The small cart stands empty: its one slot takes the flour.
  gm_FreeObjektList(gm_ListOf(gm_FindFirstObjekt(gm_ListOf(carts[0]), 1, GM_OK_PROT, int(OBJ_CARGO))));
  static int32_t cart_id;
  cart_id = carts[0]->ObjID;
  lcframes::g_player = [](int) -> int {
    ++s.frames;
    if (s.frames > 60) return di_Buttons[DI_RCLICK] = 1;
    const sv_LoopFn top = lcframes::top();
    const std::vector<int> pictures = CartPictures();
    switch (s.step) {
      case 0: {   // five units of flour chosen
        const int c = CellOf(MEHL);
        if (c < 0) return 1;
        d2_SetValue(lc_ListViews.cells[c].button, 0, lc_ListViews.cells[c].amount, 5);
        s.step = 1;
        return 1;
      }
      case 1:   // into the small cart (the first row)
        if (pictures.empty()) return 1;
        Click(pictures[0]);
        s.step = 2;
        return 1;
      case 2: {   // the cart is selected: Send
        // Send is the first of the row of buttons at the panel's foot.
        int send = -1;
        for (int o = 0; o < D2_MAX_OBJECTS; o++) {
          const d2_Object& x = d2_Objects[o];
          if (x.in_use && !x.hidden && x.kind == D2_KIND_BUTTON && x.y > 500 && (send < 0 || x.x < d2_Objects[send].x))
            send = o;
        }
        if (send < 0) return 1;
        Click(send);
        s.step = 3;
        return 1;
      }
      case 3: {   // the town map: the market place's icon
        if (top == lcframes::town()) return 1;
        for (int o = 0; o < D2_MAX_OBJECTS; o++)
          if (d2_Objects[o].in_use && !d2_Objects[o].hidden && d2_Objects[o].bank_entry == MAP_ICONS + P_MARKET) {
            s.chooser_seen = true;
            Click(o);
            s.step = 4;
            return 1;
          }
        return 1;
      }
      default:   // back in the panel: leave it
        di_Buttons[DI_RCLICK] = 1;
        return 1;
    }
  };
  ob_HandelEinkauf(g);
  EXPECT_TRUE(s.chooser_seen) << err_LastMessage();
  EXPECT_EQ(s.step, 4);
  const auto posted = Posted({17, 28});
  ASSERT_GE(posted.size(), 2u);
  EXPECT_EQ(posted[0].second, 17) << "the purchase first";
  EXPECT_EQ(posted.back().second, 28) << "then the transport";
  // Carried out: the flour in the cart, the transport under way.
  for (int i = 0; i < 20 && cm_OutgoingCount() + cm_IncomingCount() > 0; i++) sv_NetworkStep();
  ObjektInst* hold = gm_FindFirstObjekt(gm_ListOf(gm_GetObjektById(cart_id)), 1, GM_OK_PROT, int(OBJ_CARGO));
  ASSERT_NE(hold, nullptr);
  ObjektInst* flour = gm_FindFirstObjekt(gm_ListOf(hold), 1, GM_OK_PROT, int(MEHL));
  ASSERT_NE(flour, nullptr) << "the flour went into the hold";
  const int32_t menge = flour->Menge;   // the record is packed
  EXPECT_EQ(menge, 5);
  EXPECT_EQ(sv_GeldVorschau, 0);
  he_ActionView v;
  bool found = false;
  const int32_t from = g->GebID, to = s_market->GebID;   // the records are packed
  for (bool ok = he_FirstOfType(15, &v); ok; ok = he_NextOfType(&v)) {
    if (he_GetI32(v.data, 0) != cart_id) continue;
    found = true;
    EXPECT_EQ(he_GetI32(v.data, 4), from);
    EXPECT_EQ(he_GetI32(v.data, 8), to);
    EXPECT_EQ(v.data[32], 0) << "no escort";
  }
  EXPECT_TRUE(found) << "the transport of the small cart exists; " << err_LastMessage();
}

// The same purchase and trip with its clicks injected into the window's
// event queue: the frame step reads them as it reads the mouse (the input
// step, then the pointer step finds the object under the pointer and its
// click). Command 17 (stock to the hold, price 0) and then command 28 of a
// transport are posted.
class TradePanelEvents : public TradePanelFrame {
 protected:
  void SetUp() override {
    TradePanelFrame::SetUp();
    if (HasFatalFailure()) return;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(di_Init(nullptr, nullptr, 1), 1);
    di_SetMouseSpeed(0);
    di_SetCursorArea(0, 0, SW - 1, SH - 1);
    di_SetCursorPos(0, 0);
    di_PointerFollow = 1;
    // The quiet frame, but with the game's own input and pointer steps.
    sv_Duties.next_input_event = [] {
      if (++lcframes::g_frame > 2000) {
        sv_MasterLeave = sv_MasterDepth;
        return;
      }
      if (lcframes::g_player) lcframes::g_player(lcframes::g_frame);
      di_ReadMouse();   // the window's events into the input queue, as the pump does
      di_NextInputEvent();
      if (di_PointerFollow) d2_SetPointerPos(di_CursorX, di_CursorY);
    };
    sv_Duties.update_pointer = d2_UpdatePointer;
    // The pointer finds what the last frame drew.
    sv_Duties.render = [] {
      d2_DrawAll(1);
      shp_FlushQuads();
      shp_EndQuads();
    };
  }
  void TearDown() override {
    di_Shutdown();
    TradePanelFrame::TearDown();
  }
  static void Push(const SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&e)), 1) << SDL_GetError(); }
  static void Button(int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<uint8_t>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    Push(e);
  }
  // One frame of a click on the object: the move to its middle, then the
  // press. True once pressed: the press may open a loop of its own (the
  // town map), so the release follows at the start of the next frame.
  static inline int s_phase;
  static inline bool s_release;
  static void Release() {
    if (s_release) Button(SDL_BUTTON_LEFT, false);
    s_release = false;
  }
  static bool ClickByEvents(int o) {
    const d2_Object& ob = d2_Objects[o];
    if (s_phase == 0) {
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.xrel = ob.x + ob.width / 2 - di_CursorX;
      e.motion.yrel = ob.y + ob.height / 2 - di_CursorY;
      Push(e);
      s_phase = 1;
      return false;
    }
    Button(SDL_BUTTON_LEFT, true);
    s_phase = 0;
    s_release = true;
    return true;
  }
};

TEST_F(TradePanelEvents, FiveUnitsTheCartSendAndTheMarketPlaceAsInjectedClicks) {
  ObjektInst* carts[3];
  GebaeudeInst* g = Bakery(carts);
  ASSERT_NE(g, nullptr) << err_LastMessage();
  s_market = gm_CreateGebaeude(P_MARKET, GM_NO_SLOT);
  ASSERT_NE(s_market, nullptr) << err_LastMessage();
  gm_FreeObjektList(gm_ListOf(gm_FindFirstObjekt(gm_ListOf(carts[0]), 1, GM_OK_PROT, int(OBJ_CARGO))));
  static int32_t cart_id;
  cart_id = carts[0]->ObjID;
  s_phase = 0;
  s_release = false;
  lcframes::g_player = [](int) -> int {
    ++s.frames;
    Release();
    if (s.frames > 120 || s.step >= 4) {
      // Leave the panel by a right click.
      Button(SDL_BUTTON_RIGHT, (s.frames & 1) != 0);
      return 1;
    }
    const sv_LoopFn top = lcframes::top();
    const std::vector<int> pictures = CartPictures();
    switch (s.step) {
      case 0: {   // five units of flour entered in the stock's field
        const int c = CellOf(MEHL);
        if (c < 0) return 1;
        d2_SetValue(lc_ListViews.cells[c].button, 0, lc_ListViews.cells[c].amount, 5);
        s.step = 1;
        return 1;
      }
      case 1:   // the small cart (the first row) takes them
        if (pictures.empty()) return 1;
        if (ClickByEvents(pictures[0])) s.step = 2;
        return 1;
      case 2: {   // Send, the first of the buttons at the panel's foot
        int send = -1;
        for (int o = 0; o < D2_MAX_OBJECTS; o++) {
          const d2_Object& x = d2_Objects[o];
          if (x.in_use && !x.hidden && x.kind == D2_KIND_BUTTON && x.y > 500 && (send < 0 || x.x < d2_Objects[send].x))
            send = o;
        }
        if (send >= 0 && ClickByEvents(send)) s.step = 3;
        return 1;
      }
      default: {   // the town map: the market place's icon
        if (top == lcframes::town()) return 1;
        for (int o = 0; o < D2_MAX_OBJECTS; o++)
          if (d2_Objects[o].in_use && !d2_Objects[o].hidden && d2_Objects[o].bank_entry == MAP_ICONS + P_MARKET) {
            s.chooser_seen = true;
            if (ClickByEvents(o)) s.step = 4;
            return 1;
          }
        return 1;
      }
    }
  };
  ob_HandelEinkauf(g);
  EXPECT_TRUE(s.chooser_seen) << err_LastMessage();
  EXPECT_EQ(s.step, 4);
  const auto posted = Posted({17, 28});
  ASSERT_GE(posted.size(), 2u);
  EXPECT_EQ(posted[0].second, 17) << "the purchase first";
  EXPECT_EQ(posted.back().second, 28) << "then the transport";
  for (int i = 0; i < 20 && cm_OutgoingCount() + cm_IncomingCount() > 0; i++) sv_NetworkStep();
  ObjektInst* hold = gm_FindFirstObjekt(gm_ListOf(gm_GetObjektById(cart_id)), 1, GM_OK_PROT, int(OBJ_CARGO));
  ASSERT_NE(hold, nullptr);
  ObjektInst* flour = gm_FindFirstObjekt(gm_ListOf(hold), 1, GM_OK_PROT, int(MEHL));
  ASSERT_NE(flour, nullptr) << "the flour went into the hold";
  const int32_t menge = flour->Menge;
  EXPECT_EQ(menge, 5);
  he_ActionView v;
  bool found = false;
  const int32_t from = g->GebID, to = s_market->GebID;
  for (bool ok = he_FirstOfType(15, &v); ok; ok = he_NextOfType(&v)) {
    if (he_GetI32(v.data, 0) != cart_id) continue;
    found = true;
    EXPECT_EQ(he_GetI32(v.data, 4), from);
    EXPECT_EQ(he_GetI32(v.data, 8), to);
  }
  EXPECT_TRUE(found) << "the transport of the small cart exists; " << err_LastMessage();
}

// A fourth cart is refused with text 238 before any dialog; a player
// without the money for a cart gets text 117 and posts nothing.
TEST_F(TradePanelFrame, NoFourthCartAndNoCartWithoutMoney) {
  ObjektInst* carts[3];
  GebaeudeInst* g = Bakery(carts);
  ASSERT_NE(g, nullptr) << err_LastMessage();
  lcframes::g_player = [](int) -> int {
    ++s.frames;
    lcframes::AnswerDialog();
    return 1;
  };
  ob_NeuerKarren(g);
  EXPECT_EQ(lcframes::g_foreign_frames, 1) << "only the box of text 238";
  EXPECT_TRUE(Posted({15, 16, 17}).empty());

  // With two carts the dialog opens; the buy button without money shows the
  // box of text 117 and nothing is posted.
  gm_DeleteObjekt(carts[2]);
  lcframes::g_foreign_frames = 0;
  s = Script{};
  lcframes::g_player = [](int) -> int {
    ++s.frames;
    if (s.frames > 40) return di_Buttons[DI_RCLICK] = 1;
    if (s.step == 0) {
      if (s.frames < 2) return 1;   // a first pass names the cart on the button
      for (int o = 0; o < D2_MAX_OBJECTS; o++)
        if (d2_Objects[o].in_use && !d2_Objects[o].hidden && d2_Objects[o].kind == D2_KIND_BUTTON) {
          s.shot = Shot();
          Click(o);
          s.step = 1;
          return 1;
        }
      return 1;
    }
    if (s.step == 1 && lcframes::AnswerDialog()) {
      s.step = 2;
      return 1;
    }
    di_Buttons[DI_RCLICK] = 1;
    return 1;
  };
  ob_NeuerKarren(g);
  EXPECT_EQ(s.step, 2) << "the box of text 117 was shown";
  EXPECT_TRUE(Posted({15, 16, 17}).empty());
  ui_ExpectGolden(s.shot, SW, SH, "handel_neuer_karren.png", 200);
}

// The storage options of the bakery while a slot for raw materials is being
// built: a second such slot raises the running order's count (by command 29)
// instead of starting another, and the player pays 8000 once.
TEST_F(TradePanelFrame, ASecondSlotRaisesTheRunningOrder) {
  ObjektInst* carts[3];
  GebaeudeInst* g = Bakery(carts);
  ASSERT_NE(g, nullptr) << err_LastMessage();
  ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(OBJ_STOCK), GM_OK_DEEP);
  ASSERT_NE(store, nullptr);
  store->Werte[0] = 1;   // one slot of each kind built
  store->Werte[1] = 1;
  const int coin = gm_GetTownCoin(0);
  ASSERT_NE(gm_AddObjekt(gm_Players[me].PlayerID, coin, 20000), nullptr);
  HandlungRequest r{};
  r.Typ = 18;
  r.Owner = gm_Players[me].PlayerID;
  r.Target = g->GebID;
  r.Start = gm_Now;
  gm_AddTime(&r.Start, 5, 0, 0);
  r.Flags = 1;
  he_SetI32(r.Daten, 0, store->ObjID);
  he_SetI32(r.Daten, 4, 1);
  ASSERT_GE(cm_RequestCreateHE(&r), 0);
  for (int i = 0; i < 20 && cm_OutgoingCount() + cm_IncomingCount() > 0; i++) sv_NetworkStep();
  he_ActionView v;
  ASSERT_TRUE(he_FirstOfType(18, &v)) << err_LastMessage();
  static int32_t order_id;
  order_id = v.id;
  lcframes::g_player = [](int) -> int {
    ++s.frames;
    if (s.frames > 60) return di_Buttons[DI_RCLICK] = 1;
    std::vector<int> buttons;
    for (int o = 0; o < D2_MAX_OBJECTS; o++) {
      const d2_Object& x = d2_Objects[o];
      if (x.in_use && !x.hidden && !x.disabled && x.kind == D2_KIND_BUTTON) buttons.push_back(o);
    }
    std::sort(buttons.begin(), buttons.end(), [](int a, int b) { return d2_Objects[a].x < d2_Objects[b].x; });
    if (s.step == 0 && s.frames >= 2 && !buttons.empty()) {   // the panel: New slot
      s.shot = Shot();
      Click(buttons[0]);
      s.step = 1;
    } else if (s.step == 1 && lcframes::top() != nullptr && s.frames >= 4 && !buttons.empty()) {
      // The slot choice: raw materials (its first button)
      s.chooser_seen = true;
      Click(buttons[0]);
      s.step = 2;
    } else if (s.step == 2 && s.frames >= 8) {
      di_Buttons[DI_RCLICK] = 1;
    }
    return 1;
  };
  const int32_t cash_before = gm_GetPlayerCurrency(&gm_Players[me], 0);
  ob_LagerOptionen(g);
  for (int i = 0; i < 20 && cm_OutgoingCount() + cm_IncomingCount() > 0; i++) sv_NetworkStep();
  EXPECT_TRUE(s.chooser_seen);
  EXPECT_EQ(gm_GetPlayerCurrency(&gm_Players[me], 0), cash_before - OB_LAGER_SLOT_PRICE);
  int orders = 0;
  for (bool ok = he_FirstOfType(18, &v); ok; ok = he_NextOfType(&v)) {
    ++orders;
    if (v.id == order_id) {
      EXPECT_EQ(he_GetI32(v.data, 4), 2) << "two raw material slots ordered";
    }
  }
  EXPECT_EQ(orders, 1) << "no second order";
  ui_ExpectGolden(s.shot, SW, SH, "handel_lageroptionen.png", 200);
}

}  // namespace trade_panel_test
