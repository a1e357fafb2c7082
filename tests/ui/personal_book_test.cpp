// The personnel book of a demo smithy, opened in its working room on the
// headless device with the demo bank, forms, texts and tables: its pages
// (the staff rows, the wage slider, the bonus button), what the clicks on
// its buttons post, the wage patch, and the pages against golden pictures.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "buch.h"
#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_anim.h"
#include "d3t.h"
#include "di.h"
#include "frame_test_util.h"
#include "gfx.h"
#include "gfx_surface.h"
#include "gm.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_frames.h"
#include "lc_later.h"
#include "lc_universe.h"
#include "lc_wohnsitz.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "nt.h"
#include "gs.h"
#include "ob_gesetzbuch.h"
#include "sv_book.h"
#include "sv_box.h"
#include "sv_hover.h"
#include "sv_labels.h"
#include "txt.h"
#include "ui_frame.h"
#include "ui_demo_game.h"
#include "ui_demo_town.h"
#include "ui_pictures.h"
#include "ui_test_util.h"
#include "vfs.h"

namespace {

enum { ROOM_SMITHY = 116, P_SMITHY_2 = 42, CLASS_FIRST = 17, CLASS_SECOND = 18 };

// One command as the loop-back delivered it: its id, its first body words
// and its payload.
struct Sent {
  int id;
  std::vector<uint8_t> body, payload;
};
std::vector<Sent> g_sent;
int Record(cm_Command* c, cm_RequestState*) {
  g_sent.push_back({c->Id, std::vector<uint8_t>(c->Body, c->Body + sizeof c->Body),
                    std::vector<uint8_t>(cm_RecvBuffer, cm_RecvBuffer + cm_RecvLength)});
  return 1;
}
int32_t I32(const std::vector<uint8_t>& v, size_t at) {
  int32_t x = 0;
  if (at + 4 <= v.size()) memcpy(&x, v.data() + at, 4);
  return x;
}
// The value a field patch gives the four-byte field at offset, or INT32_MIN
// when the patch has no entry for it.
int32_t PatchDeltaAt(const Sent& s, int offset) {
  const int n = s.body[4];
  size_t at = 5;
  for (int i = 0; i < n && at + 4 <= s.body.size(); i++) {
    const int width = s.body[at], count = s.body[at + 1];
    const int ofs = s.body[at + 2] | s.body[at + 3] << 8;
    if (ofs == offset && width == 4) return I32(s.body, at + 4);
    at += 4 + size_t(width) * count;
  }
  return INT32_MIN;
}

class PersonalBookTest : public UiFixture {
 protected:
  // A step of the script runs once its loop is on top: the book's steps in
  // the book, the answers in the box or dialog opened over it (whose first
  // frame still sees the book on top).
  struct Step {
    int on_book;
    std::function<void()> run;
  };
  static inline std::vector<Step> s_script;
  static inline size_t s_step;
  static inline PersonalBookTest* s_self;

  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ui_LoadDemoGame(DataRoot(), "Augsburg");
    if (HasFatalFailure()) return;
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    d2_CursorHidden = 1;
    town.Open(DataRoot(), "personal", SW, SH, {"objects", "textures", "scenes", "gebaeude", "gamedata", "forms", "animations"});
    if (HasFatalFailure()) return;
    d3_SetAnimPath("animations/");
    init_LoadObjektScene(ROOM_SMITHY);
    const int u = init_RoomEntry(ROOM_SMITHY);
    ASSERT_GT(u, 0) << err_LastMessage();
    ASSERT_EQ(d3_SelectUniverse(u), 1);
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = 0;
    memset(gm_Opinion, 0, sizeof gm_Opinion);
    gm_Now = GameTime{1, 10, 0, 0};
    me_slot = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(me_slot, GM_NO_SLOT) << err_LastMessage();
    main_CurPlayer = me_slot;
    GameModeFlags = MAIN_MODE_SINGLE;
    smithy = gm_CreateGebaeude(P_SMITHY_2, me_slot);
    ASSERT_NE(smithy, nullptr);
    smithy->Occupant = me_slot;
    smithy->Lohnniveau = 100;
    smithy->Arbeitstempo = 2;
    lc_CurRaum = gm_FindFirstObjekt(gm_ListOf(smithy), 2, GM_OK_PROT, int(ROOM_SMITHY), GM_OK_DEEP);
    // The commands loop back and are recorded instead of run.
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    memcpy(saved_exec, cm_ExecTable, sizeof saved_exec);
    for (int id : {15, 22, 27, 28, 29}) cm_ExecTable[id] = Record;
    g_sent.clear();
    s_script.clear();
    s_step = 0;
    s_self = this;
    lcframes::Install();
    s_book_loop = nullptr;
    s_hold_net = 0;
    // Each frame: the script's next step (a click, an answer to a box), then
    // the network's loop-back unless the step holds it.
    lcframes::g_player = [](int) -> int {
      d2_Clicked = -1;
      d2_HoverObject = -1;
      if (!s_book_loop && buch_Open) s_book_loop = lcframes::top();
      if (s_step < s_script.size()) {
        const Step& st = s_script[s_step];
        const bool on_book = is_book_loop();
        if (s_book_loop && (st.on_book ? on_book : !on_book && lcframes::top())) {
          s_step++;
          st.run();
        }
      } else if (is_book_loop()) {
        di_Buttons[DI_RCLICK] = 1;
      }
      if (!s_hold_net) Deliver();
      s_hold_net = 0;
      return 1;
    };
  }
  void BeforeDeviceRelease() override {
    lcframes::Uninstall();
    memcpy(cm_ExecTable, saved_exec, sizeof saved_exec);
    cm_Reset();
    main_CurPlayer = -1;
    GameModeFlags = 0;
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = 0;
    lc_CurRaum = nullptr;
    gm_ClearObjekte();
    gm_ClearGebaeude();
    d3_SelectUniverse(0);
    town.Close();
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
    town.RemoveCopy();
  }
  static inline sv_LoopFn s_book_loop;
  static inline int s_hold_net;
  // The loop-back: everything posted so far is sent, received and run.
  static void Deliver() {
    for (int i = 0; i < 64 && (cm_OutgoingCount() || cm_IncomingCount()); i++) {
      cm_FlushOutgoing();
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
  }
  static bool is_book_loop() { return s_book_loop && lcframes::top() == s_book_loop; }
  PlayerRecord* Worker(int klasse, int days, const char* first, int sex = 0) {
    const uint16_t s = gm_CreatePlayer(1, -1, -1, 25, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    PlayerRecord* w = &gm_Players[s];
    w->Arbeitsplatz = gm_GebHandle(smithy);
    w->ArbeiterKlasse = static_cast<uint8_t>(klasse);
    w->Dienstzeit = days;
    w->Sex = static_cast<uint8_t>(sex);
    snprintf(w->FirstName, sizeof w->FirstName, "%s", first);
    snprintf(w->FamilyName, sizeof w->FamilyName, "Schmid");   // not drawn from the name lists
    return w;
  }
  // A click on an object of the open book as the pointer path reports it.
  static void Click(int o) {
    ASSERT_TRUE(d2_ValidObject(o)) << "no object to click";
    d2_HoverObject = o;
    d2_Clicked = d2_ObjectId(d2_Objects[o]) >= 0 ? d2_ObjectId(d2_Objects[o]) : 0;
    di_Buttons[DI_LPRESSED] = 1;
  }
  // The page's upper and lower halves read back from their textures.
  static std::vector<uint32_t> Page(int form) {
    std::vector<uint32_t> px(256 * 512, 0xFF000000u);
    for (int half = 0; half < 2; half++) {
      gfx_Surface* s = d2_Forms[form].page[half];
      if (!s || !s->surface) continue;
      std::vector<uint32_t> part(256 * 256);
      d8_SurfaceReadPixels(s->surface, part.data(), 256, 256);
      memcpy(px.data() + half * 256 * 256, part.data(), part.size() * 4);
    }
    return px;
  }
  std::vector<Sent> Of(int id) {
    std::vector<Sent> out;
    for (const Sent& s : g_sent)
      if (s.id == id) out.push_back(s);
    return out;
  }
  UiDemoTown town;
  uint16_t me_slot = GM_NO_SLOT;
  GebaeudeInst* smithy = nullptr;
  cm_ExecFn saved_exec[CM_EXEC_TABLE];
};

TEST(PersonalBookRules, RowsPagesSharesAndPromotion) {
  // Rows stand four to a page from the second page on, two across.
  struct Place { int j, page, x, y; } places[] = {
      {0, 1, 40, 17}, {1, 1, 168, 17}, {2, 1, 40, 177}, {3, 1, 168, 177}, {4, 2, 40, 17}, {11, 3, 168, 177}};
  for (const Place& c : places) {
    int page, x, y;
    buch_RowPlace(c.j, 256, 320, &page, &x, &y);
    EXPECT_EQ(page, c.page) << c.j;
    EXPECT_EQ(x, c.x) << c.j;
    EXPECT_EQ(y, c.y) << c.j;
  }
  int32_t share, opinion;
  buch_BonusShares(100, 3, &share, &opinion);
  EXPECT_EQ(share, 33);
  EXPECT_EQ(opinion, 11);
  buch_BonusShares(100, 0, &share, &opinion);
  EXPECT_EQ(share, 0) << "no staff, no share";
  // What the player pays: a staff bonus once, a mercenary bonus for each.
  struct Bonus { int32_t amount; int count, mercenary; int32_t share, opinion, total; } bonuses[] = {
      {100, 3, 0, 33, 11, 100}, {20, 4, 1, 20, 6, 80}, {20, 0, 1, 20, 6, 0}};
  for (const Bonus& c : bonuses) {
    int32_t total;
    buch_BonusAmounts(c.amount, c.count, c.mercenary, &share, &opinion, &total);
    EXPECT_EQ(share, c.share) << c.amount << " for " << c.count;
    EXPECT_EQ(opinion, c.opinion) << c.amount << " for " << c.count;
    EXPECT_EQ(total, c.total) << c.amount << " for " << c.count;
  }
  EXPECT_EQ(buch_MayPromote(3, 0), 0);
  EXPECT_EQ(buch_MayPromote(4, 0), 1);
  EXPECT_EQ(buch_MayPromote(3, 1), 0);
  EXPECT_EQ(buch_MayPromote(4, 1), 1);
}

// The book over the smithy's staff: the first spread shows the wage slider
// and the bonus button on page 1 and the first four rows on page 2. An empty
// row's hire button posts the hire action, the wage slider's move goes out
// as one patch at a time, and closing sends what is left.
TEST_F(PersonalBookTest, PagesHireButtonAndWagePatch) {
  PlayerRecord* hans = Worker(CLASS_SECOND, 2, "Hans");
  PlayerRecord* greta = Worker(CLASS_FIRST, 5, "Greta", 1);
  (void)hans;
  (void)greta;
  static std::vector<uint32_t> page1, page2;
  static int rows_seen, hire_clicked, wage_moves;
  page1.clear();
  page2.clear();
  rows_seen = hire_clicked = wage_moves = 0;
  s_script = {
      {1, [] {}},
      {1, [] {
        // Both pages drawn once more, then read back.
        for (int i = 0; i < 2; i++) d2_RenderFormSurface(buch_Open->book->pages[i]);
        page1 = Page(buch_Open->book->pages[0]);
        page2 = Page(buch_Open->book->pages[1]);
        rows_seen = buch_Open->row_count;
      }},
      // Row 2 is empty (two staff in four places): its hire button.
      {1, [] { Click(buch_Open->rows[2].frame); }},
      {1, [] { Click(buch_Open->hire_button); hire_clicked = buch_Open->hire_button >= 0; }},
      // The wage from 100 to 120: one patch of +20, held on the way; 130
      // before its answer: no second patch yet.
      {1, [] { d2_SetValue(buch_Open->wage_slider, 50, 150, 120); s_hold_net = 1; }},
      {1, [] {
        wage_moves = buch_Open->wage_sent == 120 && cm_GetRequestState(buch_Open->wage_request) == CM_PENDING;
        d2_SetValue(buch_Open->wage_slider, 50, 150, 130);
        s_hold_net = 1;
      }},
      {1, [] { wage_moves += buch_Open->wage_sent == 120; }},
      {1, [] {}},
  };
  buch_Personalbuch(smithy, "ob_PERSONALBUCH");
  Deliver();
  ASSERT_FALSE(page1.empty()) << err_LastMessage();
  EXPECT_EQ(rows_seen, 4) << "three and one places of the smithy's two classes";
  EXPECT_EQ(hire_clicked, 1);
  EXPECT_EQ(wage_moves, 2) << "the first patch pending, the second one waits for its answer";

  const std::vector<Sent> hires = Of(28);
  ASSERT_EQ(hires.size(), 1u);
  const std::vector<uint8_t>& r = hires[0].payload;
  ASSERT_GE(r.size(), sizeof(HandlungRequest));
  HandlungRequest req;
  memcpy(&req, r.data(), sizeof req);
  EXPECT_EQ(req.Typ, 6);
  EXPECT_EQ(req.Owner, gm_Players[me_slot].PlayerID);
  const int32_t geb_id = smithy->GebID;
  EXPECT_EQ(req.Target, geb_id);
  EXPECT_EQ(req.Flags, 1);
  EXPECT_EQ(req.Daten[0], CLASS_SECOND) << "the second worker class";
  EXPECT_EQ(req.Daten[1], 1);
  EXPECT_EQ(he_GetI32(req.Daten, 4 + 4 * 2), 1) << "row 2's flag";
  EXPECT_EQ(he_GetI32(req.Daten, 4 + 4 * 0), 0);
  ASSERT_NE(lc_CurRaum, nullptr);
  const int32_t room = lc_CurRaum->ObjID;
  EXPECT_EQ(he_GetI32(req.Daten, 52), room) << "word 13 the room";

  // Patches: the move to 120 sends +20 at once; the move to 130 waits for
  // the answer and the closing patch carries its +10 with the work setting
  // unchanged.
  const std::vector<Sent> patches = Of(22);
  ASSERT_GE(patches.size(), 2u);
  EXPECT_EQ(I32(patches[0].body, 0), geb_id);
  EXPECT_EQ(PatchDeltaAt(patches[0], 61), 20);
  int32_t rest = 0;
  for (size_t i = 1; i < patches.size(); i++)
    if (PatchDeltaAt(patches[i], 61) != INT32_MIN) rest += PatchDeltaAt(patches[i], 61);
  EXPECT_EQ(rest, 10) << "what the first patch did not carry";
  for (const Sent& s : patches) EXPECT_EQ(PatchDeltaAt(s, 65), INT32_MIN) << "the work setting did not move";

  ui_ExpectGolden(page1, 256, 512, "personalbuch_seite1.png", 200);
  ui_ExpectGolden(page2, 256, 512, "personalbuch_seite2.png", 200);
}

// Leaving the book while the wage's patch is on its way: the closing patch
// carries both what the wage moved since and the work setting's change.
TEST_F(PersonalBookTest, LeavingSendsOnePatchWithBothDifferences) {
  Worker(CLASS_SECOND, 2, "Hans");
  s_script = {
      {1, [] {}},
      {1, [] { d2_SetValue(buch_Open->wage_slider, 50, 150, 110); s_hold_net = 1; }},
      {1, [] {
        d2_SetValue(buch_Open->wage_slider, 50, 150, 125);
        d2_SetValue(buch_Open->work_setting, 0, 4, 4);
        s_hold_net = 1;
      }},
      // Left while the first patch is still unanswered.
      {1, [] {
        s_hold_net = 1;
        sv_MasterLeave = 1;
      }},
  };
  buch_Personalbuch(smithy, "ob_PERSONALBUCH");
  Deliver();
  const std::vector<Sent> patches = Of(22);
  ASSERT_EQ(patches.size(), 2u) << "the move to 110, then the closing patch";
  EXPECT_EQ(PatchDeltaAt(patches[0], 61), 10);
  EXPECT_EQ(PatchDeltaAt(patches[0], 65), INT32_MIN);
  EXPECT_EQ(PatchDeltaAt(patches[1], 61), 15) << "the wage's rest";
  EXPECT_EQ(PatchDeltaAt(patches[1], 65), 2) << "the work setting from 2 to 4";
}

// The bonus for three staff: each gets a third and a third of that as
// opinion, in groups of their own, and the player pays the whole amount.
TEST_F(PersonalBookTest, BonusIsSharedByTheStaff) {
  Worker(CLASS_SECOND, 1, "Hans");
  Worker(CLASS_SECOND, 1, "Jakob");
  Worker(CLASS_FIRST, 1, "Greta", 1);
  gm_AddObjekt(gm_Players[me_slot].PlayerID, gm_GetTownCoin(gm_CurrentTown), 5000);
  s_script = {
      {1, [] {}},
      {1, [] { Click(buch_Open->bonus_button); }},
      // The bonus dialog: its slider to 100, then its button.
      {0, [] {
        for (int o = 0; o < D2_MAX_OBJECTS; o++)
          if (d2_Objects[o].in_use && d2_Objects[o].kind == D2_KIND_SLIDER && d2_Objects[o].form > 0 &&
              !strcasecmp(d2_Forms[d2_Objects[o].form].name, "misc\\Messagebox"))
            d2_SetValue(o, 10, 150, 100);
        d2_Clicked = D2_ID_OK;
      }},
      {0, [] { sv_MasterLeave = 1; }},   // the box that confirms the payment
      {1, [] {}},
  };
  buch_Personalbuch(smithy, "ob_PERSONALBUCH");
  Deliver();
  const std::vector<Sent> moves = Of(15), opinions = Of(27);
  ASSERT_EQ(moves.size(), 4u) << err_LastMessage();
  ASSERT_EQ(opinions.size(), 3u);
  const int32_t me_id = gm_Players[me_slot].PlayerID;
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(I32(moves[i].body, 13), 33) << i;
    EXPECT_EQ(I32(moves[i].body, 4), -1);
    EXPECT_EQ(I32(opinions[i].body, 0), me_id);
    EXPECT_EQ(I32(opinions[i].body, 8), 11);
  }
  EXPECT_EQ(I32(moves[3].body, 4), me_id) << "the player pays";
  EXPECT_EQ(I32(moves[3].body, 13), 100);
}

// Promotion: three days in the job are too few (a box, nothing posted), four
// are enough (the question answered yes posts the promotion).
TEST_F(PersonalBookTest, PromotionNeedsFourJobDays) {
  PlayerRecord* hans = Worker(CLASS_SECOND, 3, "Hans");
  static PlayerRecord* s_hans;
  s_hans = hans;
  static int boxes;
  boxes = 0;
  s_script = {
      {1, [] {}},
      {1, [] { Click(buch_Open->rows[0].frame); }},
      {1, [] { Click(buch_Open->promote_button); }},
      {0, [] { boxes++; sv_MasterLeave = 1; }},   // the refusal
      {1, [] { s_hans->Dienstzeit = 4; Click(buch_Open->promote_button); }},
      {0, [] { boxes++; d2_Clicked = D2_ID_OK; }},   // the question: yes
      {1, [] {}},
  };
  buch_Personalbuch(smithy, "ob_PERSONALBUCH");
  Deliver();
  EXPECT_EQ(boxes, 2);
  const std::vector<Sent> posted = Of(28);
  ASSERT_EQ(posted.size(), 1u) << "only the second try posts";
  HandlungRequest req;
  memcpy(&req, posted[0].payload.data(), sizeof req);
  EXPECT_EQ(req.Typ, 50);
  EXPECT_EQ(req.Flags, 2);
  const int32_t hans_id = hans->PlayerID;
  EXPECT_EQ(he_GetI32(req.Daten, 0), hans_id);
}

// The criminal law volume in the chancellery: five laws on the left page,
// the other five on the right, each line a link; its pages against a
// golden picture. An unknown volume opens nothing.
TEST_F(PersonalBookTest, CriminalLawVolume) {
  enum { ROOM_KANZLEI = 272 };
  init_LoadObjektScene(ROOM_KANZLEI);
  const int u = init_RoomEntry(ROOM_KANZLEI);
  ASSERT_GT(u, 0) << err_LastMessage();
  ASSERT_EQ(d3_SelectUniverse(u), 1);
  gs_ResetGesetze();
  static std::vector<uint32_t> left, right;
  static int lines_left, lines_right, forms_open;
  static std::string info_title, info_text;
  left.clear();
  right.clear();
  info_title.clear();
  info_text.clear();
  lines_left = lines_right = forms_open = 0;
  lcframes::g_player = [](int) -> int {
    d2_Clicked = -1;
    d2_HoverObject = -1;
    // The explanation opened by a law's line: its texts, then it closes.
    for (int f = D2_MAX_FORMS - 1; f > 0; f--)
      if (d2_Forms[f].in_use && !strcasecmp(d2_Forms[f].name, "Gesetze\\Gesetzbuch_Info")) {
        const int w1 = d2_GetFormWindow(f, 1), w2 = d2_GetFormWindow(f, 2);
        if (w1 >= 0 && d2_Windows[w1].text) info_title = d2_Windows[w1].text;
        if (w2 >= 0 && d2_Windows[w2].text) info_text = d2_Windows[w2].text;
        di_Buttons[DI_RCLICK] = 1;
        return 1;
      }
    static int frames;
    int pages[2] = {-1, -1}, n = 0;
    for (int f = 1; f < D2_MAX_FORMS && n < 2; f++)
      if (d2_Forms[f].in_use && !strcasecmp(d2_Forms[f].name, "Buch\\Gesetzbuch")) pages[n++] = f;
    if (n < 2) {
      frames = 0;
      return 1;
    }
    if (++frames == 2) {
      forms_open = n;
      for (int k = 0; k < 2; k++) d2_RenderFormSurface(pages[k]);
      left = Page(pages[0]);
      right = Page(pages[1]);
      auto links = [](int form) {
        const int w = d2_GetFormWindow(form, 2);
        int c = 0;
        for (int o = 0; o < D2_MAX_OBJECTS; o++)
          if (d2_Objects[o].in_use && d2_Objects[o].parent == w && (d2_Objects[o].button || d2_Objects[o].member))
            c++;
        return c;
      };
      lines_left = links(pages[0]);
      lines_right = links(pages[1]);
    } else if (frames == 3) {
      // A click on the first law's line, as the page's pointer reports it.
      const int w = d2_GetFormWindow(pages[0], 2);
      for (int o = 0; o < D2_MAX_OBJECTS; o++)
        if (d2_Objects[o].in_use && d2_Objects[o].parent == w && d2_Objects[o].button) {
          d2_HoverObject = o;
          d2_Clicked = d2_ObjectId(d2_Objects[o]);
          break;
        }
    } else if (frames > 3) {
      di_Buttons[DI_RCLICK] = 1;
    }
    return 1;
  };
  ob_Gesetzbuch(273);
  ob_Gesetzbuch(276);   // not a volume: returns at once
  ASSERT_FALSE(left.empty()) << err_LastMessage();
  EXPECT_EQ(forms_open, 2);
  EXPECT_EQ(lines_left, 5) << "five laws on the left page of the criminal law";
  EXPECT_EQ(lines_right, 5);
  // The first criminal law (16) explained: its name in the title, its
  // explanation below.
  const std::string name = txt_Get(GS_LAW_TEXT + 5 * 16);
  EXPECT_FALSE(name.empty());
  EXPECT_NE(info_title.find(name), std::string::npos) << info_title;
  EXPECT_EQ(info_text, std::string(txt_Get(GS_LAW_TEXT + 5 * 16 + 2)));
  ui_ExpectGolden(left, 256, 512, "gesetzbuch_strafrecht_links.png", 200);
  ui_ExpectGolden(right, 256, 512, "gesetzbuch_strafrecht_rechts.png", 200);
}

// The book on the frame step with its input from the window's event queue:
// the pointer is picked through the book's mesh to a point on a page form,
// as a player's mouse reaches its rows, buttons and sliders.
class PersonalBookClicks : public PersonalBookTest {
 protected:
  void SetUp() override {
    PersonalBookTest::SetUp();
    if (HasFatalFailure()) return;
    lcframes::Uninstall();
    ASSERT_TRUE(StartClickFrame(SW, SH, 600));
  }
  // The camera over the room's book, where the click on it brings the
  // player.
  void BookCamera() {
    d3_Object* closed = d3t_FindObjectByName("ob_PERSONALBUCH", 0);
    ASSERT_NE(closed, nullptr);
    ASSERT_NE(d3_Camera, nullptr);
    const float eye[3] = {closed->Position[0], closed->Position[1] + 170.0f, closed->Position[2] - 120.0f};
    const float look[3] = {-0.956f, 0, 0};
    d3_SetObjectPosition(d3_Camera, eye);
    d3_SetObjectRotation(d3_Camera, look);
  }
  void BeforeDeviceRelease() override {
    g_script = nullptr;
    di_Shutdown();
    PersonalBookTest::BeforeDeviceRelease();
  }
  // The screen point that the book's pick takes to the page point (px, py)
  // of the form: a coarse search over the screen, then the nearest pixel
  // around the best sample. False when no point of the screen lies within two
  // page pixels of it.
  static bool ScreenPoint(int form, int px, int py, int* sx, int* sy) {
    if (!d2_PickPageTexture || form <= 0) return false;
    const char* name = d2_Forms[form].texture_name[py >= 256 ? 1 : 0];
    if (!name[0]) return false;
    const int want_y = py >= 256 ? py - 256 : py;
    long best = -1;
    auto probe = [&](int x, int y) {
      float u = 0, v = 0;
      int side = 0;
      if (!d2_PickPageTexture(x, y, name, &u, &v, &side)) return;
      const long dx = long(u * side) - px, dy = long(v * side) - want_y, d = dx * dx + dy * dy;
      if (best < 0 || d < best) best = d, *sx = x, *sy = y;
    };
    for (int y = 0; y < SH; y += 8)
      for (int x = 0; x < SW; x += 8) probe(x, y);
    if (best < 0) return false;
    const int cx = *sx, cy = *sy;
    for (int y = cy - 8; y <= cy + 8; y++)
      for (int x = cx - 8; x <= cx + 8; x++)
        if (x >= 0 && y >= 0 && x < SW && y < SH) probe(x, y);
    return best <= 4;
  }
  // The screen point of an object's middle on its page.
  static bool ScreenPointOf(int o, int* sx, int* sy) {
    if (!d2_ValidObject(o)) return false;
    const d2_Object& ob = d2_Objects[o];
    return ScreenPoint(ob.form, ob.x + ob.width / 2, ob.y + ob.height / 2, sx, sy);
  }
  // Moves the cursor to the screen point in frame at, presses two frames
  // later and lets go `hold` frames after that.
  static void PressAt(int f, int at, int x, int y, int hold = 2, int button = SDL_BUTTON_LEFT) {
    if (f == at) Motion(x - di_CursorX, y - di_CursorY);
    if (f == at + 2) Button(button, true);
    if (f == at + 2 + hold) Button(button, false);
  }
  // A slider's page point for a value, on its track: the value's share of
  // the slider's length past the knob's half.
  static void SliderPoint(int o, int value, int* px, int* py) {
    const d2_Object& s = d2_Objects[o];
    const d2_SliderFields& f = s.slider;
    int cap = 0, caph = 0;
    d2_ShapeSize(f.entry, 0, &cap, &caph);
    *px = s.x + cap + int((long long)(value - f.minimum) * f.length / (f.maximum - f.minimum));
    *py = s.y + s.height / 2;
  }
};

// An empty row clicked with the mouse, then its hire button: the book's
// pick finds both on the right page, and the hire goes out as command 28 of
// type 6 for the second worker class in that row of that room.
TEST_F(PersonalBookClicks, AnEmptyRowAndItsHireButtonPostTheHire) {
  ASSERT_NO_FATAL_FAILURE(BookCamera());
  Worker(CLASS_SECOND, 2, "Hans");
  Worker(CLASS_FIRST, 5, "Greta", 1);
  static int row_x, row_y, hire_x, hire_y, row_found, hire_found, selected;
  row_found = hire_found = -1;
  selected = -2;
  g_script = [](int f) {
    Deliver();
    if (!buch_Open) return;
    if (f == 3) row_found = ScreenPointOf(buch_Open->rows[2].frame, &row_x, &row_y);
    if (row_found == 1) PressAt(f, 3, row_x, row_y);
    if (f == 12) {
      selected = buch_Open->selected;
      hire_found = ScreenPointOf(buch_Open->hire_button, &hire_x, &hire_y);
    }
    if (hire_found == 1) PressAt(f, 12, hire_x, hire_y);
    if (f == 24) Button(SDL_BUTTON_RIGHT, true);
    if (f == 25) Button(SDL_BUTTON_RIGHT, false);
  };
  buch_Personalbuch(smithy, "ob_PERSONALBUCH");
  Deliver();
  EXPECT_LT(g_frame, 600) << "the right click closes the book";
  ASSERT_EQ(row_found, 1) << "row 2's frame is reached on the book's page";
  EXPECT_EQ(selected, 2) << "the click on the row selects it";
  ASSERT_EQ(hire_found, 1) << "the empty row offers the hire";
  const std::vector<Sent> hires = Of(28);
  ASSERT_EQ(hires.size(), 1u);
  HandlungRequest req;
  ASSERT_GE(hires[0].payload.size(), sizeof req);
  memcpy(&req, hires[0].payload.data(), sizeof req);
  EXPECT_EQ(req.Typ, 6);
  const int32_t geb_id = smithy->GebID, me_id = gm_Players[me_slot].PlayerID;
  EXPECT_EQ(req.Owner, me_id);
  EXPECT_EQ(req.Target, geb_id);
  EXPECT_EQ(req.Daten[0], CLASS_SECOND) << "the second worker class";
  EXPECT_EQ(req.Daten[1], 1);
  EXPECT_EQ(he_GetI32(req.Daten, 4 + 4 * 2), 1) << "row 2's flag";
  EXPECT_EQ(he_GetI32(req.Daten, 4 + 4 * 0), 0);
  ASSERT_NE(lc_CurRaum, nullptr);
  const int32_t room = lc_CurRaum->ObjID;
  EXPECT_EQ(he_GetI32(req.Daten, 52), room) << "word 13 the room";
}

// A larger smithy's six places put rows 4 and 5 on the third page: the
// right arrow key turns to the second spread, and the empty row 4 and its
// hire button are clicked there, picked through the turned leaf.
TEST_F(PersonalBookClicks, RowsOfTheTurnedSpreadAreClickedThere) {
  enum { P_SMITHY_3 = 43 };
  ASSERT_NO_FATAL_FAILURE(BookCamera());
  GebaeudeInst* big = gm_CreateGebaeude(P_SMITHY_3, me_slot);
  ASSERT_NE(big, nullptr) << err_LastMessage();
  big->Occupant = me_slot;
  big->Lohnniveau = 100;
  big->Arbeitstempo = 2;
  lc_CurRaum = gm_FindFirstObjekt(gm_ListOf(big), 2, GM_OK_PROT, int(ROOM_SMITHY), GM_OK_DEEP);
  ASSERT_NE(lc_CurRaum, nullptr);
  g_ticks_per_frame = 3;   // the turn's animation runs on the clock
  static int rows, turned, row_found, hire_found, selected;
  static int pts[2][2];
  rows = turned = row_found = hire_found = selected = -1;
  g_script = [](int f) {
    Deliver();
    if (!buch_Open) return;
    if (f == 3) rows = buch_Open->row_count;
    if (f == 4) Key(SDL_SCANCODE_RIGHT, true);
    if (f == 5) Key(SDL_SCANCODE_RIGHT, false);
    if (f == 60) {
      turned = buch_Open->book->current;
      row_found = ScreenPointOf(buch_Open->rows[4].frame, &pts[0][0], &pts[0][1]);
    }
    if (row_found == 1) PressAt(f, 60, pts[0][0], pts[0][1]);
    if (f == 70) {
      selected = buch_Open->selected;
      hire_found = ScreenPointOf(buch_Open->hire_button, &pts[1][0], &pts[1][1]);
    }
    if (hire_found == 1) PressAt(f, 70, pts[1][0], pts[1][1]);
    if (f == 80) Button(SDL_BUTTON_RIGHT, true);
    if (f == 81) Button(SDL_BUTTON_RIGHT, false);
  };
  buch_Personalbuch(big, "ob_PERSONALBUCH");
  Deliver();
  EXPECT_LT(g_frame, 600) << "the right click closes the book";
  EXPECT_EQ(rows, 6) << "four and two places";
  ASSERT_EQ(turned, 2) << "the key turned to the second spread";
  ASSERT_EQ(row_found, 1) << "row 4's frame is reached on the third page";
  EXPECT_EQ(selected, 4);
  ASSERT_EQ(hire_found, 1);
  const std::vector<Sent> hires = Of(28);
  ASSERT_EQ(hires.size(), 1u);
  HandlungRequest req;
  ASSERT_GE(hires[0].payload.size(), sizeof req);
  memcpy(&req, hires[0].payload.data(), sizeof req);
  const int32_t geb_id = big->GebID;
  EXPECT_EQ(req.Typ, 6);
  EXPECT_EQ(req.Target, geb_id);
  EXPECT_EQ(he_GetI32(req.Daten, 4 + 4 * 4), 1) << "row 4's flag";
}

// The wage slider pulled with the mouse while its first patch is on the
// way, the work setting moved, then the right click: the first patch
// carries the first pull alone, the closing one the wage's rest and the
// work setting's change together.
TEST_F(PersonalBookClicks, LeavingAfterMouseMovesSendsOnePatchWithBothDifferences) {
  ASSERT_NO_FATAL_FAILURE(BookCamera());
  Worker(CLASS_SECOND, 2, "Hans");
  static int found[3], wage1, wage2, work;
  static int pts[3][2];
  for (int& v : found) v = -1;
  wage1 = wage2 = work = -1;
  g_script = [](int f) {
    // The network holds every patch until the book is left.
    if (!buch_Open) return;
    int px, py;
    if (f == 3) {
      SliderPoint(buch_Open->wage_slider, 120, &px, &py);
      found[0] = ScreenPoint(d2_Objects[buch_Open->wage_slider].form, px, py, &pts[0][0], &pts[0][1]);
    }
    if (found[0] == 1) PressAt(f, 3, pts[0][0], pts[0][1]);
    if (f == 12) {
      wage1 = int(d2_GetValue(buch_Open->wage_slider));
      SliderPoint(buch_Open->work_setting, 3, &px, &py);
      found[1] = ScreenPoint(d2_Objects[buch_Open->work_setting].form, px, py, &pts[1][0], &pts[1][1]);
    }
    if (found[1] == 1) PressAt(f, 12, pts[1][0], pts[1][1]);
    if (f == 21) {
      work = int(d2_GetValue(buch_Open->work_setting));
      SliderPoint(buch_Open->wage_slider, 135, &px, &py);
      found[2] = ScreenPoint(d2_Objects[buch_Open->wage_slider].form, px, py, &pts[2][0], &pts[2][1]);
    }
    if (found[2] == 1) PressAt(f, 21, pts[2][0], pts[2][1]);
    if (f == 30) wage2 = int(d2_GetValue(buch_Open->wage_slider));
    if (f == 32) Button(SDL_BUTTON_RIGHT, true);
    if (f == 33) Button(SDL_BUTTON_RIGHT, false);
  };
  buch_Personalbuch(smithy, "ob_PERSONALBUCH");
  Deliver();
  EXPECT_LT(g_frame, 600) << "the right click closes the book";
  ASSERT_EQ(found[0], 1) << "the wage slider is reached on the first page";
  ASSERT_EQ(found[1], 1) << "and the work setting below it";
  ASSERT_EQ(found[2], 1);
  // The pointer lands within a page pixel of the aimed value.
  EXPECT_NEAR(wage1, 120, 2) << "the pull sets the wage where it is held";
  EXPECT_EQ(work, 3);
  EXPECT_NEAR(wage2, 135, 2);
  const std::vector<Sent> patches = Of(22);
  ASSERT_EQ(patches.size(), 2u) << "the first pull, then the closing patch";
  EXPECT_EQ(PatchDeltaAt(patches[0], 61), wage1 - 100);
  EXPECT_EQ(PatchDeltaAt(patches[0], 65), INT32_MIN) << "the work setting goes with the closing patch";
  EXPECT_EQ(PatchDeltaAt(patches[1], 61), wage2 - wage1) << "the wage's rest";
  EXPECT_EQ(PatchDeltaAt(patches[1], 65), 1) << "the work setting from 2 to 3";
  int32_t wage_now = smithy->Lohnniveau;
  EXPECT_EQ(wage_now, 100) << "recorded, not run: the model waits for the patches";
}

// The wine cabinet of the residence's cellar, opened by its contact: the
// slider pulled with the mouse to a new amount and the OK clicked post one
// money move (command 15) of the difference, out of the cabinet to the
// player or from him into it.
class ResidenceRoomClicks : public PersonalBookClicks {};

TEST_F(ResidenceRoomClicks, TheCabinetsSliderAndOkMoveTheDifference) {
  enum { P_BUERGERHOF = 6, ROOM_CELLAR = 22, IN_CABINET = 400, CASH = 1000 };
  GebaeudeInst* home = gm_CreateGebaeude(P_BUERGERHOF, me_slot);
  ASSERT_NE(home, nullptr) << err_LastMessage();
  home->Occupant = me_slot;
  ObjektInst* cellar = gm_FindFirstObjekt(gm_ListOf(home), 2, GM_OK_PROT, int(ROOM_CELLAR), GM_OK_DEEP);
  if (!cellar) cellar = gm_AllocRaum(home, ROOM_CELLAR);
  ASSERT_NE(cellar, nullptr) << err_LastMessage();
  const int coin = gm_GetTownCoin(gm_CurrentTown);
  PlayerRecord& me = gm_Players[me_slot];
  ASSERT_NE(gm_AddObjekt(cellar->ObjID, coin, IN_CABINET), nullptr);
  ASSERT_NE(gm_AddObjekt(me.PlayerID, coin, CASH), nullptr);
  init_LoadObjektScene(ROOM_CELLAR);
  const int u = init_RoomEntry(ROOM_CELLAR);
  ASSERT_GT(u, 0) << err_LastMessage();
  ASSERT_EQ(d3_SelectUniverse(u), 1);
  lc_CurRaum = cellar;
  // The cabinet pulled down to 150 (250 come out) and up to 1000 (600 go in).
  struct Case { int aim; bool out; } cases[] = {{150, true}, {1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aim);
    static int s_aim, s_clicked, s_open_at, s_shown, s_slider_x, s_slider_y, s_ok_x, s_ok_y, s_closed_at;
    s_aim = c.aim;
    s_clicked = 0;
    s_open_at = s_shown = s_closed_at = -1;
    g_frame = 0;
    g_sent.clear();
    g_script = [](int f) {
      Deliver();
      const int form = [] {
        for (int i = D2_MAX_FORMS - 1; i > 0; i--)
          if (d2_Forms[i].in_use) return i;
        return -1;
      }();
      const bool cabinet = form > 0 && !strcasecmp(d2_Forms[form].name, "locations\\wohnsitz\\weinkeller");
      // The contact's click, as the room's pick reports it.
      if (!s_clicked && lcframes::top() == reinterpret_cast<sv_LoopFn>(lc_HandleWeinkeller))
        for (const StatusTextSlot& slot : sv_StatusTexts)
          if (slot.object && !strcmp(slot.name, "contact_WEINSCHRANK")) {
            sv_ClickedObject = slot.object;
            s_clicked = 1;
          }
      if (cabinet && s_open_at < 0) {
        s_open_at = f;
        for (int o = 0; o < D2_MAX_OBJECTS; o++) {
          const d2_Object& ob = d2_Objects[o];
          if (!ob.in_use || ob.form != form) continue;
          if (ob.kind == D2_KIND_SLIDER) {
            int cap = 0, caph = 0;
            d2_ShapeSize(ob.slider.entry, 0, &cap, &caph);
            s_slider_x = ob.x + cap +
                         int((long long)(s_aim - ob.slider.minimum) * ob.slider.length / (ob.slider.maximum - ob.slider.minimum));
            s_slider_y = ob.y + ob.height / 2;
          } else if (d2_ObjectId(ob) == D2_ID_OK) {
            s_ok_x = ob.x + ob.width / 2;
            s_ok_y = ob.y + ob.height / 2;
          }
        }
      }
      if (s_open_at >= 0) {
        PressAt(f, s_open_at + 1, s_slider_x, s_slider_y);
        if (f == s_open_at + 8 && cabinet)
          for (int o = 0; o < D2_MAX_OBJECTS; o++)
            if (d2_Objects[o].in_use && d2_Objects[o].form == form && d2_Objects[o].kind == D2_KIND_SLIDER)
              s_shown = int(d2_GetValue(o));
        PressAt(f, s_open_at + 9, s_ok_x, s_ok_y);
      }
      // Back in the room once the cabinet closed; the room is left as the
      // frame's back step leaves it.
      if (s_open_at >= 0 && !cabinet && s_closed_at < 0) s_closed_at = f;
      if (s_closed_at >= 0 && f == s_closed_at + 2) sv_MasterLeave = 1;
    };
    lc_HandleWeinkeller(home, cellar);
    Deliver();
    EXPECT_LT(g_frame, 600) << "the room is left";
    ASSERT_EQ(s_clicked, 1) << "the cellar binds its cabinet";
    ASSERT_GE(s_open_at, 0) << "the contact opens the cabinet";
    EXPECT_GE(s_closed_at, 0) << "the OK closes it";
    // The pointer lands within a slider step of the aim (1400 over 240 pixels).
    EXPECT_NEAR(s_shown, c.aim, 8);
    const int32_t target = gm_ToTownCurrency(s_shown, gm_CurrentTown);
    const std::vector<Sent> moves = Of(15);
    ASSERT_EQ(moves.size(), 1u) << err_LastMessage();
    const Sent& m = moves[0];
    // Body bytes from the command's byte 16: receiver, giver, currency, amount.
    const int32_t dest = I32(m.body, 0), src = I32(m.body, 4), amount = I32(m.body, 13);
    const int32_t me_id = me.PlayerID, cellar_id = cellar->ObjID;
    EXPECT_EQ(dest, c.out ? me_id : cellar_id);
    EXPECT_EQ(src, c.out ? cellar_id : me_id);
    EXPECT_EQ(int(m.body[12]), gm_CurrentTown);
    EXPECT_EQ(amount, c.out ? IN_CABINET - target : target - IN_CABINET);
    EXPECT_EQ(lc_WeinschrankBetrag(cellar), IN_CABINET) << "recorded, not run";
    sv_ClickedObject = nullptr;
  }
}

// The talent, evidence and crime panels are reached as the game reaches
// them: the player clicks a contact in a room of his own residence, and the
// room's loop opens the panel. Each case enters the room, clicks the
// contact's scene object and notes the form the panel opened (and, for the
// person chooser of a letter, its title). The writing room (21) has no
// scene of its own in the demo yet: its contacts are two objects of the
// room's scene renamed for the case.
TEST_F(PersonalBookTest, ResidenceContactsOpenTheirPanels) {
  enum { P_BUERGERHOF = 6 };
  struct Case {
    int room;
    void (*handler)(GebaeudeInst*, ObjektInst*);
    const char* contact;
    const char* form;
    const char* stand_in;   // the scene object renamed to the contact, if any
    int title;              // the chooser's title text, if checked
  } cases[] = {
      {19, lc_HandleArbeitszimmer, "contact_VERHANDELN", "Special\\Talente", nullptr, 0},
      {19, lc_HandleArbeitszimmer, "contact_BEWEISBUCH", "privillegien\\Beweise_Sichten", nullptr, 0},
      {19, lc_HandleArbeitszimmer, "contact_SPIONAGE", "special\\amt1", nullptr, 0},   // the person chooser
      {20, lc_HandleHinterzimmer, "contact_SABOTAGE", "Misc\\Landkarte2", nullptr, 0},
      {20, lc_HandleHinterzimmer, "contact_VERPRUEGELN", "special\\amt1", nullptr, 0},
      {20, lc_HandleHinterzimmer, "contact_BEI_NACHT_UND_NEBEL", "Special\\Talente", nullptr, 0},
      {20, lc_HandleHinterzimmer, "contact_BESTECHUNG", "special\\amt3", nullptr, 0},   // the persons of a building
      {23, lc_HandleFestsaal, "contact_KAMPF", "Special\\Talente", nullptr, 0},
      // The threat letter and the pamphlet start with the person they go
      // to, each under its own title.
      {21, lc_HandleSchreibstube, "contact_DROHBRIEF", "special\\amt3", "tisch", 4980},
      {21, lc_HandleSchreibstube, "contact_PAMPHLET", "special\\amt3", "boden", 5413},
  };
  // The panels' frame step and current player, as the game connects them.
  const ui_FrameHooks saved_frame = ui_Frame;
  const he_Services saved_svc = he_Svc;
  sv_ConnectInterfaceFrame();
  he_Svc.current_player = [] { return main_CurPlayer; };
  GebaeudeInst* home = gm_CreateGebaeude(P_BUERGERHOF, me_slot);
  ASSERT_NE(home, nullptr) << err_LastMessage();
  home->Occupant = me_slot;
  static sv_LoopFn s_room;
  static const char* s_contact;
  static std::string s_opened, s_title;
  static bool s_clicked;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contact);
    ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(home), 2, GM_OK_PROT, c.room, GM_OK_DEEP);
    if (!room) room = gm_AllocRaum(home, c.room);
    ASSERT_NE(room, nullptr) << err_LastMessage();
    init_LoadObjektScene(c.room);
    const int u = init_RoomEntry(c.room);
    ASSERT_GT(u, 0) << err_LastMessage();
    ASSERT_EQ(d3_SelectUniverse(u), 1);
    if (c.stand_in) {
      d3_Object* o = d3t_FindObjectByName(c.stand_in, 0);
      ASSERT_NE(o, nullptr) << c.stand_in;
      snprintf(o->Name, sizeof o->Name, "%s", c.contact);
    }
    s_room = reinterpret_cast<sv_LoopFn>(c.handler);
    s_contact = c.contact;
    s_opened.clear();
    s_title.clear();
    s_clicked = false;
    lcframes::g_frame = 0;
    lcframes::g_player = [](int frame) -> int {
      d2_Clicked = -1;
      d2_HoverObject = -1;
      if (!s_clicked) {
        // The contact is a scene object once the room's loop bound it.
        if (lcframes::top() == s_room)
          for (const StatusTextSlot& slot : sv_StatusTexts)
            if (slot.object && !strcmp(slot.name, s_contact)) {
              sv_ClickedObject = slot.object;
              s_clicked = true;
            }
        if (frame > 50) sv_MasterLeave = 1;
        return 1;
      }
      // The panel's form is loaded before its loop's first frame: the
      // newest open form is the panel's. Then every loop is left.
      if (s_opened.empty())
        for (int f = D2_MAX_FORMS - 1; f > 0; f--)
          if (d2_Forms[f].in_use) {
            s_opened = d2_Forms[f].name;
            const int w1 = d2_GetFormWindow(f, 1);
            if (w1 >= 0 && d2_Windows[w1].text) s_title = d2_Windows[w1].text;
            break;
          }
      sv_MasterLeave = 1;
      return 1;
    };
    c.handler(home, room);
    EXPECT_TRUE(s_clicked) << "the room binds " << c.contact;
    EXPECT_STRCASEEQ(s_opened.c_str(), c.form) << err_LastMessage();
    if (c.title) {
      ASSERT_GT(strlen(txt_Get(c.title)), 3u) << "the title text is in the demo texts";
      EXPECT_NE(s_title.find(txt_Get(c.title)), std::string::npos) << s_title;
    }
    sv_ClickedObject = nullptr;
  }
  ui_Frame = saved_frame;
  he_Svc = saved_svc;
}

}  // namespace
