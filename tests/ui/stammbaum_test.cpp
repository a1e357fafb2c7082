// The family tree, the person information and the gift and apprenticeship
// dialogs on the headless device with the demo bank, forms, texts and
// tables: where the relatives stand, what a parent's clicks post, the
// gift's range, and the tree and the information panel against goldens.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "frame_test_util.h"
#include "gm.h"
#include "gs.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_frames.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "nt.h"
#include "ob.h"
#include "ob_priv.h"
#include "ob_privilegien.h"
#include "ob_stammbaum.h"
#include "ob_wappen.h"
#include "ob_werbung.h"
#include "prv.h"
#include "shp.h"
#include "sv_box.h"
#include "sv_master.h"
#include "txt.h"
#include "ui_frame.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

std::vector<std::vector<uint8_t>> g_requests;   // command 28's payloads
int RecordCreate(cm_Command*, cm_RequestState*) {
  g_requests.emplace_back(cm_RecvBuffer, cm_RecvBuffer + cm_RecvLength);
  return 1;
}

class StammbaumTest : public UiFixture {
 protected:
  struct Step {
    const char* form;   // the step runs once this form is open on top
    std::function<void()> run;
  };
  static inline std::vector<Step> s_script;
  static inline size_t s_step;
  static inline StammbaumTest* s_self;
  static inline std::vector<std::vector<uint32_t>> s_shots;

  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_CurrentTown = 0;
    gm_EvalCoinPrices();
    gm_ConnectFormatter();
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = 0;
    gm_Now = GameTime{3, 10, 0, 0};
    GameModeFlags = MAIN_MODE_SINGLE;
    d2_CursorHidden = 1;
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    memcpy(saved_exec, cm_ExecTable, sizeof saved_exec);
    cm_ExecTable[28] = RecordCreate;
    g_requests.clear();
    s_script.clear();
    s_shots.clear();
    s_step = 0;
    s_self = this;
    lcframes::Install();
    lcframes::g_player = [](int) -> int {
      d2_Clicked = -1;
      d2_HoverObject = -1;
      if (s_step < s_script.size()) {
        if (TopForm(s_script[s_step].form)) s_script[s_step++].run();
      } else {
        di_Buttons[DI_RCLICK] = 1;
      }
      for (int i = 0; i < 64 && (cm_OutgoingCount() || cm_IncomingCount()); i++) {
        cm_FlushOutgoing();
        cm_ReceiveCommands();
        cm_ExecCommand();
      }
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
    gm_ClearObjekte();
    gm_ClearGebaeude();
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
  }
  // The newest open form has this name (its loop runs from the next frame).
  static bool TopForm(const char* name) {
    int top = -1;
    for (int f = 1; f < D2_MAX_FORMS; f++)
      if (d2_Forms[f].in_use && d2_Forms[f].enabled) top = f;
    return top > 0 && !strcasecmp(d2_Forms[top].name, name);
  }
  static void Shot() {
    s_self->Clear(0xFF000000u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    s_shots.push_back(s_self->Grab());
  }
  // The object of the named open form whose text contains the words.
  static int TextObject(const char* words) {
    for (int o = 0; o < D2_MAX_OBJECTS; o++) {
      const d2_Object& x = d2_Objects[o];
      if (x.in_use && x.kind != D2_KIND_SLIDER && strstr(x.label, words) && (x.button || x.member)) return o;
    }
    return -1;
  }
  static void Click(int o) {
    ASSERT_TRUE(d2_ValidObject(o)) << "nothing to click";
    d2_HoverObject = o;
    d2_Clicked = d2_ObjectId(d2_Objects[o]) >= 0 ? d2_ObjectId(d2_Objects[o]) : 0;
    di_Buttons[DI_LPRESSED] = 1;
  }
  PlayerRecord* Person(int sex, int age, const char* first, int32_t father = -1, int32_t mother = -1) {
    const uint16_t s = gm_CreatePlayer(sex == 1 ? 1 : 1, father, mother, age, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT) << err_LastMessage();
    PlayerRecord* p = &gm_Players[s];
    p->Sex = static_cast<uint8_t>(sex);
    p->Father = father;
    p->Mother = mother;
    snprintf(p->FirstName, sizeof p->FirstName, "%s", first);
    snprintf(p->FamilyName, sizeof p->FamilyName, "Weber");
    return p;
  }
  // Parents, the player (a father), his wife and three children (a new
  // person is entered as a child of the parents it is made with).
  void Family() {
    PlayerRecord* grandpa = Person(0, 60, "Konrad");
    PlayerRecord* grandma = Person(1, 58, "Berta");
    PlayerRecord* me = Person(0, 35, "Ulrich", grandpa->PlayerID, grandma->PlayerID);
    me->Kind = 6;
    PlayerRecord* wife = Person(1, 31, "Agnes");
    me->Spouse = wife->PlayerID;
    wife->Spouse = me->PlayerID;
    for (const char* n : {"Lena", "Paul", "Jakob"}) {
      PlayerRecord* c = Person(n[0] == 'L', 9, n, me->PlayerID, wife->PlayerID);
      kids.push_back(c);
    }
    player = me;
    parents[0] = grandpa;
    parents[1] = grandma;
    main_CurPlayer = me->Slot;
  }
  PlayerRecord* player = nullptr;
  PlayerRecord* parents[2] = {};
  std::vector<PlayerRecord*> kids;
  cm_ExecFn saved_exec[CM_EXEC_TABLE];
};

TEST(StammbaumRules, GiftRange) {
  struct Case { int32_t wealth, cash, lo, hi; } cases[] = {
      {10000, 500, 1600, 3200},          // small wealth: the fixed range
      {1000000, 100000, 5000, 50000},    // 0.5 % and the smaller of cash and 5 %
      {1000000, 1000, 5000, 5000},       // rich with little cash: the minimum alone
      {0, 0, 1600, 3200},
  };
  for (const Case& c : cases) {
    int32_t lo, hi;
    ob_GeschenkBounds(c.wealth, c.cash, &lo, &hi);
    EXPECT_EQ(lo, c.lo) << c.wealth << " " << c.cash;
    EXPECT_EQ(hi, c.hi) << c.wealth << " " << c.cash;
  }
}

TEST_F(StammbaumTest, LayoutPlacesParentsSpouseSiblingsAndChildren) {
  Family();
  ob_TreeLayout t;
  const int W = 580, F = 56, M = W / 2;
  ASSERT_EQ(ob_StammbaumLayout(player, W, F, &t), 1);
  EXPECT_EQ(t.parents[0], parents[0]);
  EXPECT_EQ(t.parent_x[0], M - F - 90);
  EXPECT_EQ(t.parent_x[1], M + 90);
  EXPECT_EQ(t.person_x, M - F - 16) << "beside the spouse";
  EXPECT_EQ(t.spouse_x, M + 16);
  ASSERT_EQ(t.child_count, 3);
  const int J = M - F / 2, s = F + 40;
  EXPECT_EQ(t.child_x[0], J);
  EXPECT_EQ(t.child_x[1], J - s);
  EXPECT_EQ(t.child_x[2], J + s);
  EXPECT_EQ(t.sibling_count, 0);
  // A child's tree: no spouse, centred; its two siblings at the first two
  // sibling places; no children.
  ASSERT_EQ(ob_StammbaumLayout(kids[1], W, F, &t), 1);
  EXPECT_EQ(t.person_x, M - F / 2);
  EXPECT_EQ(t.spouse_x, -1);
  ASSERT_EQ(t.sibling_count, 2);
  EXPECT_EQ(t.sibling_x[0], W / 5 + 16);
  EXPECT_EQ(t.sibling_x[1], 2 * W / 5 - F - 16);
  // Four children stand by the even rule.
  PlayerRecord* hans = Person(0, 2, "Hans", player->PlayerID, -1);
  for (int32_t& k : player->Children)
    if (k <= 0 || k == hans->PlayerID) {
      k = hans->PlayerID;
      break;
    }
  ASSERT_EQ(ob_StammbaumLayout(player, W, F, &t), 1);
  ASSERT_EQ(t.child_count, 4);
  const int even[4] = {M - F - 20, M + 20, M - 2 * F - 60, M + F + 60};
  for (int i = 0; i < 4; i++) EXPECT_EQ(t.child_x[i], even[i]) << i;
  // The grandparents have no parents: both parent places stay empty.
  ASSERT_EQ(ob_StammbaumLayout(parents[0], W, F, &t), 1);
  EXPECT_EQ(t.parents[0], nullptr);
  EXPECT_EQ(t.parents[1], nullptr);
}

// The tree of the player with his parents, wife and three children; a click
// on a child opens its information with the father's buttons; the
// apprenticeship posts the training action for the chosen craft.
TEST_F(StammbaumTest, TreeInfoAndApprenticeship) {
  Family();
  gm_AddObjekt(player->PlayerID, gm_GetTownCoin(gm_CurrentTown), 5000);
  static PlayerRecord* s_kid;
  s_kid = kids[1];
  static int frames_with_buttons;
  frames_with_buttons = 0;
  s_script = {
      {"special\\Stammbaum", [] { Shot(); }},
      {"special\\Stammbaum", [] {
         // The middle child stands at the left of the row.
         int best = -1;
         for (int o = 0; o < D2_MAX_OBJECTS; o++)
           if (d2_Objects[o].in_use && d2_Objects[o].button && d2_Objects[o].hoverable &&
               d2_Objects[o].bank_entry == d2_FindBank("_INFOPANEL_BUTTONS") + 10 &&
               (best < 0 || d2_Objects[o].y > d2_Objects[best].y ||
                (d2_Objects[o].y == d2_Objects[best].y && d2_Objects[o].x < d2_Objects[best].x)))
             best = o;
         Click(best);
       }},
      {"panel\\info_spieler", [] {
         Shot();
         frames_with_buttons += TextObject("A gift") >= 0;
         frames_with_buttons += TextObject("apprenticeship") >= 0;
         Click(TextObject("apprenticeship"));
       }},
      {"Menu\\CHOOSEPROFESSION", [] {
         Shot();
         for (int o = 0; o < D2_MAX_OBJECTS; o++)
           if (d2_Objects[o].in_use && d2_Objects[o].bank_entry == 1350 + 2 && d2_Objects[o].button) {
             Click(o);
             break;
           }
       }},
  };
  ob_Stammbaum(player->PlayerID, OB_TREE_CLICK_FAMILY, 0, MF_SET_PANEL);
  ASSERT_GE(s_shots.size(), 3u) << err_LastMessage();
  EXPECT_EQ(frames_with_buttons, 2) << "the father sees the gift and the apprenticeship";
  ASSERT_EQ(g_requests.size(), 1u);
  HandlungRequest r;
  ASSERT_GE(g_requests[0].size(), sizeof r);
  memcpy(&r, g_requests[0].data(), sizeof r);
  EXPECT_EQ(r.Typ, 94);
  const int32_t kid_id = s_kid->PlayerID, me_id = player->PlayerID;
  EXPECT_EQ(r.Owner, kid_id);
  EXPECT_EQ(r.Target, -1);
  EXPECT_EQ(r.Flags, 18);
  EXPECT_EQ(he_GetI32(r.Daten, 0), me_id);
  EXPECT_EQ(he_GetI32(r.Daten, 4), gm_GetRankCode(3, 1)) << "the third group's first profession";
  EXPECT_EQ(he_GetI32(r.Daten, 8),
            static_cast<int32_t>(static_cast<int64_t>(gm_GetPlayerWealth(player->Slot)) * 15 / 1000));
  ui_ExpectGolden(s_shots[0], SW, SH, "stammbaum.png", 200);
  ui_ExpectGolden(s_shots[1], SW, SH, "info_spieler.png", 200);
}

// A parent who already gave this round sees no buttons for the child.
TEST_F(StammbaumTest, GiftMarkHidesTheParentsButtons) {
  Family();
  player->Flags456 |= 1 << 5;
  static int buttons;
  buttons = -1;
  s_script = {
      {"panel\\info_spieler", [] { buttons = (TextObject("A gift") >= 0) + (TextObject("apprenticeship") >= 0); }},
  };
  ob_InfoSpieler(kids[0], 0);
  EXPECT_EQ(buttons, 0);
}

// An unmarried suitor sees the women of other families as candidates; a
// click on a card and the confirmation post the courting action.
TEST_F(StammbaumTest, CourtingCandidatesAndStart) {
  PlayerRecord* me = Person(0, 26, "Ulrich");
  me->Kind = 6;
  main_CurPlayer = me->Slot;
  std::vector<PlayerRecord*> women;
  for (const char* n : {"Agnes", "Berta", "Clara", "Dora"}) women.push_back(Person(1, 22, n));
  int32_t ids[OB_WERBUNG_CANDIDATES];
  const int n = ob_WerbungKandidaten(me, ids);
  ASSERT_EQ(n, 4) << "the four women, not the suitor himself";
  for (int i = 0; i < n; i++) EXPECT_EQ(gm_GetPlayerById(ids[i])->Sex, 1);
  static int cards;
  cards = 0;
  s_script = {
      {"privillegien\\werbung1", [] {
         Shot();
         int first = -1;
         for (int o = 0; o < D2_MAX_OBJECTS; o++)
           if (d2_Objects[o].in_use && d2_Objects[o].button && d2_Objects[o].hoverable) {
             cards++;
             if (first < 0) first = o;
           }
         Click(first);
       }},
      {"privillegien\\werbung2", [] {
         Shot();
         d2_Clicked = D2_ID_OK;
       }},
  };
  PrivRequest request{};
  request.mode = PRV_USE;
  EXPECT_EQ(ob_PrivWerbung(me, &request), 2);
  EXPECT_EQ(cards, 4);
  ASSERT_EQ(g_requests.size(), 1u) << err_LastMessage();
  HandlungRequest r;
  ASSERT_GE(g_requests[0].size(), sizeof r);
  memcpy(&r, g_requests[0].data(), sizeof r);
  const int32_t me_id = me->PlayerID;
  EXPECT_EQ(r.Typ, 65);
  EXPECT_EQ(r.Owner, me_id);
  EXPECT_EQ(r.Target, me_id);
  EXPECT_EQ(r.Flags, 2);
  EXPECT_EQ(he_GetI32(r.Daten, 0), me_id);
  bool courted_candidate = false;
  for (int i = 0; i < n; i++) courted_candidate |= he_GetI32(r.Daten, 4) == ids[i];
  EXPECT_TRUE(courted_candidate);
  ASSERT_GE(s_shots.size(), 2u);
  ui_ExpectGolden(s_shots[0], SW, SH, "werbung_kandidaten.png", 200);
}

// The player reaches the courting as the game opens it: the privileges
// panel (the HUD's name button) lists privilege 0 for an unmarried
// character, with the real privilege table behind it; its line opens the
// candidates, a card the confirmation, whose OK posts the courting.
TEST_F(StammbaumTest, CourtingOpensFromThePrivilegesPanel) {
  PlayerRecord* me = Person(0, 26, "Ulrich");
  me->Kind = 6;
  main_CurPlayer = me->Slot;
  PlayerRecord* agnes = Person(1, 22, "Agnes");
  ASSERT_NE(agnes, nullptr);
  const ui_FrameHooks saved = ui_Frame;
  sv_ConnectInterfaceFrame();
  ASSERT_EQ(ob_PrivDispatch, prv_Dispatch) << "the panel asks the real table";
  static char line[PRV_TEXT];
  io_TextToBuffer(line, 6378);
  static bool listed;
  listed = false;
  s_script = {
      {"panel\\privilegien", [] {}},   // its lines come with its first pass
      {"panel\\privilegien", [] {
         const int o = TextObject(line);
         listed = o >= 0;
         if (listed) Click(o);
       }},
      {"privillegien\\werbung1", [] {
         for (int o = 0; o < D2_MAX_OBJECTS; o++)
           if (d2_Objects[o].in_use && d2_Objects[o].button && d2_Objects[o].hoverable) {
             Click(o);
             break;
           }
       }},
      {"privillegien\\werbung2", [] { d2_Clicked = D2_ID_OK; }},
  };
  ob_Privilegien(me->Slot);
  ui_Frame = saved;
  EXPECT_TRUE(listed) << "the panel lists the courting: " << line;
  EXPECT_EQ(s_step, s_script.size()) << "the candidates and the confirmation opened";
  ASSERT_EQ(g_requests.size(), 1u) << err_LastMessage();
  HandlungRequest r;
  ASSERT_GE(g_requests[0].size(), sizeof r);
  memcpy(&r, g_requests[0].data(), sizeof r);
  const int32_t agnes_id = agnes->PlayerID;
  EXPECT_EQ(r.Typ, 65);
  EXPECT_EQ(he_GetI32(r.Daten, 4), agnes_id);
}

// The candidates and the confirmation on the frame step, their input from
// the window's event queue: a click on a card opens the confirmation, a
// click on its OK posts the courting (type 65) of that candidate.
class CourtingClicks : public StammbaumTest {
 protected:
  void SetUp() override {
    StammbaumTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(StartClickFrame(SW, SH, 400));
    // The request is noted and answered as made, as the server answers it.
    cm_ExecTable[28] = [](cm_Command* c, cm_RequestState* st) {
      RecordCreate(c, st);
      cm_Done(st, CM_RESULT_HANDLUNG, 1);
      return 0;
    };
  }
  void BeforeDeviceRelease() override {
    g_script = nullptr;
    di_Shutdown();
    StammbaumTest::BeforeDeviceRelease();
  }
  static int NewestForm() {
    for (int f = D2_MAX_FORMS - 1; f > 0; f--)
      if (d2_Forms[f].in_use) return f;
    return -1;
  }
  // Moves onto the object, presses two frames later, lets go two after.
  static void ClickOn(int f, int at, int object) {
    if (f == at && d2_ValidObject(object)) {
      const d2_Object& o = d2_Objects[object];
      Motion(o.x + o.width / 2 - di_CursorX, o.y + o.height / 2 - di_CursorY);
    }
    if (f == at + 2) Button(SDL_BUTTON_LEFT, true);
    if (f == at + 4) Button(SDL_BUTTON_LEFT, false);
  }
};

TEST_F(CourtingClicks, ACardAndTheAcceptPostTheCourting) {
  PlayerRecord* me = Person(0, 26, "Ulrich");
  me->Kind = 6;
  main_CurPlayer = me->Slot;
  PlayerRecord* agnes = Person(1, 22, "Agnes");
  ASSERT_NE(agnes, nullptr);
  static int card_at, ok_at, card, ok;
  card_at = ok_at = -1;
  card = ok = -1;
  g_script = [](int f) {
    // The loop-back runs every frame, as the network step does.
    for (int i = 0; i < 64 && (cm_OutgoingCount() || cm_IncomingCount()); i++) {
      cm_FlushOutgoing();
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
    const int form = NewestForm();
    const char* name = form > 0 ? d2_Forms[form].name : "";
    if (card_at < 0 && !strcasecmp(name, "privillegien\\werbung1") && f > 2) {
      for (int o = 0; o < D2_MAX_OBJECTS && card < 0; o++)
        if (d2_Objects[o].in_use && d2_Objects[o].form == form && d2_Objects[o].button && d2_Objects[o].hoverable)
          card = o;
      if (card >= 0) card_at = f;
    }
    if (card_at >= 0) ClickOn(f, card_at, card);
    if (ok_at < 0 && !strcasecmp(name, "privillegien\\werbung2")) {
      for (int o = 0; o < D2_MAX_OBJECTS && ok < 0; o++)
        if (d2_Objects[o].in_use && d2_Objects[o].form == form && d2_ObjectId(d2_Objects[o]) == D2_ID_OK) ok = o;
      if (ok >= 0) ok_at = f + 2;
    }
    if (ok_at >= 0) ClickOn(f, ok_at, ok);
  };
  PrivRequest request{};
  request.mode = PRV_USE;
  EXPECT_EQ(ob_PrivWerbung(me, &request), 2);
  EXPECT_LT(g_frame, 400) << "the courting started closes the panels";
  EXPECT_GE(card_at, 0) << "the candidates showed a card";
  EXPECT_GE(ok_at, 0) << "the card's click opened the confirmation";
  ASSERT_EQ(g_requests.size(), 1u) << err_LastMessage();
  HandlungRequest r;
  ASSERT_GE(g_requests[0].size(), sizeof r);
  memcpy(&r, g_requests[0].data(), sizeof r);
  const int32_t me_id = me->PlayerID, agnes_id = agnes->PlayerID;
  EXPECT_EQ(r.Typ, 65);
  EXPECT_EQ(r.Owner, me_id);
  EXPECT_EQ(he_GetI32(r.Daten, 0), me_id);
  EXPECT_EQ(he_GetI32(r.Daten, 4), agnes_id);
}

// Runs the loop-back until nothing is queued.
void Deliver() {
  for (int i = 0; i < 64 && (cm_OutgoingCount() || cm_IncomingCount()); i++) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
}

// A computer suitor posts at once and cannot court twice.
TEST_F(StammbaumTest, CourtingDirectPath) {
  PlayerRecord* ai = Person(0, 30, "Hinz");
  ai->Kind = 7;
  PlayerRecord* her = Person(1, 24, "Gret");
  PrivRequest request{};
  request.mode = PRV_USE;
  request.target = her->PlayerID;
  EXPECT_EQ(ob_PrivWerbung(ai, &request), 16);
  Deliver();
  ASSERT_EQ(g_requests.size(), 1u);
  request.target = 999999;
  EXPECT_EQ(ob_PrivWerbung(ai, &request), 32) << "a missing target";
  // Once the courting runs (the action in the pool), a second is refused.
  Handlung& h = Handlungen[0];
  memset(&h, 0, sizeof h);
  h.Typ = 65;
  h.Id = 1;
  he_SetI32(h.Data, 0, ai->PlayerID);
  request.target = her->PlayerID;
  EXPECT_EQ(ob_PrivWerbung(ai, &request), 32);
  Deliver();
  EXPECT_EQ(g_requests.size(), 1u);
}

// Another family's coat is taken; the free one chosen is set by a patch.
TEST_F(StammbaumTest, CoatOfArmsChooser) {
  PlayerRecord* me = Person(0, 30, "Ulrich");
  me->Kind = 6;
  me->Wappen = OB_WAPPEN_FIRST;
  PlayerRecord* other = Person(0, 30, "Kunz");
  other->Kind = 5;
  other->Wappen = OB_WAPPEN_FIRST;
  main_CurPlayer = me->Slot;
  EXPECT_EQ(ob_WappenTaken(me, OB_WAPPEN_FIRST), 1);
  EXPECT_EQ(ob_WappenTaken(me, OB_WAPPEN_FIRST + 1), 0);
  EXPECT_EQ(ob_WappenTaken(other, OB_WAPPEN_FIRST), 1) << "the player's own counts for the other";
  static int enabled_first;
  enabled_first = -1;
  s_script = {
      {"misc\\choosewappen", [] {
         for (int o = 0; o < D2_MAX_OBJECTS; o++)
           if (d2_Objects[o].in_use && d2_Objects[o].bank_entry == OB_WAPPEN_FIRST + 2) {
             for (int g = 0; g < D2_MAX_RADIO; g++)
               for (int k = 0; k < d2_RadioGroups[g].count; k++)
                 if (d2_RadioGroups[g].members[k] == o) d2_SetRadioGroup(g, k);
           }
       }},
      {"misc\\choosewappen", [] {
         // One pass has run: the taken coat is disabled by now.
         for (int o = 0; o < D2_MAX_OBJECTS; o++)
           if (d2_Objects[o].in_use && d2_Objects[o].bank_entry == OB_WAPPEN_FIRST) enabled_first = !d2_Objects[o].disabled;
         d2_Clicked = D2_ID_OK;
       }},
  };
  EXPECT_EQ(ob_ChooseWappen(), 2);
  EXPECT_EQ(enabled_first, 0) << "the other family's coat is disabled";
  EXPECT_EQ(me->Wappen, OB_WAPPEN_FIRST + 2) << "set by the patch as it came back";
}

}  // namespace

namespace {
// The medicus offers his visit at its price; a right click closes the offer
// without a cost (2: the privilege is still held).
TEST_F(StammbaumTest, MedicusOfferCancelledCostsNothing) {
  Family();
  player->APLeft = 5;
  s_script.push_back({"privillegien\\medicus", [] {
                        Shot();
                        di_Buttons[DI_RCLICK] = 1;
                      }});
  PrivRequest r{};
  r.mode = PRV_USE;
  EXPECT_EQ(ob_PrivMedicus(player, &r), 2);
  ASSERT_EQ(s_shots.size(), 1u);
  ui_ExpectGolden(s_shots[0], SW, SH, "priv_medicus.png", 200);
  EXPECT_EQ(player->APLeft, 5);
  EXPECT_FALSE(player->Flags456 & PRV_F_NO_MEDICUS);
}
// The dialogs a privilege's click runs, as the player sees them: the
// divorce's offer, a law's change with its slider and the twelve
// professions; each cancelled by a right click, costing nothing.
TEST_F(StammbaumTest, PrivilegeDialogsShowTheirOffers) {
  Family();
  player->APLeft = 10;
  player->Stand = 5;
  gs_ResetGesetze();
  int number_law = -1;
  for (int i = 0; i < GS_GESETZE && number_law < 0; i++)
    if (gs_Gesetze[i].kind == 0 && gs_Gesetze[i].max > gs_Gesetze[i].min) number_law = i;
  ASSERT_GE(number_law, 0);
  struct Case {
    const char* form;
    int (*dialog)(PlayerRecord*, PrivRequest*);
    int cancelled;
    const char* golden;
  } cases[] = {
      {"privillegien\\scheidung", ob_PrivScheidung, 2, "priv_scheidung.png"},
      {"privillegien\\gesetz", ob_PrivGesetz, 0, "priv_gesetz.png"},
      {"privillegien\\berufwechseln", ob_PrivBerufWechseln, 0, "priv_beruf.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    s_script.clear();
    s_shots.clear();
    s_step = 0;
    s_script.push_back({c.form, [] {
                          Shot();
                          di_Buttons[DI_RCLICK] = 1;
                        }});
    PrivRequest r{};
    r.mode = PRV_USE;
    r.param1 = number_law;
    r.law_number = 1;
    EXPECT_EQ(c.dialog(player, &r), c.cancelled);
    ASSERT_EQ(s_shots.size(), 1u);
    ui_ExpectGolden(s_shots[0], SW, SH, c.golden, 200);
    EXPECT_EQ(player->APLeft, 10);
  }
  EXPECT_NE(player->Spouse, -1);
}

// The player accepts the divorce: eight points go, the spouse is paid 8 % of
// the wealth and leaves the family, and a box names her. With seven points
// the offer comes back after the refusal and a right click leaves it with
// nothing taken.
TEST_F(StammbaumTest, DivorceAcceptedPaysTheSpouseAndPartsThem) {
  Family();
  PlayerRecord* wife = gm_GetPlayerById(player->Spouse);
  ASSERT_NE(wife, nullptr);
  const int32_t wife_cash = gm_GetPlayerCash(wife);
  ASSERT_EQ(gm_ExecMoveMoney(player->PlayerID, -1, gm_CurrentTown, 10000, false), 0) << err_LastMessage();
  ASSERT_EQ(gm_GetPlayerCash(player), 10000);
  static bool named;
  struct Case {
    int points;
    int result;
  } cases[] = {{7, 2}, {9, 129}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    player->APLeft = c.points;
    s_script.clear();
    s_step = 0;
    named = false;
    s_script.push_back({"privillegien\\scheidung", [] { d2_Clicked = D2_ID_OK; }});
    if (c.result == 129)
      s_script.push_back({"misc\\Messagebox", [] {
                            for (const d2_Window& w : d2_Windows)
                              named |= w.in_use && w.text && strstr(w.text, "Agnes") != nullptr;
                            di_Buttons[DI_RCLICK] = 1;
                          }});
    PrivRequest r{};
    r.mode = PRV_USE;
    EXPECT_EQ(ob_PrivScheidung(player, &r), c.result);
    if (c.result != 129) {
      EXPECT_EQ(player->APLeft, c.points) << "too few points take nothing";
      EXPECT_EQ(player->Spouse, wife->PlayerID);
      EXPECT_EQ(wife->Spouse, player->PlayerID);
      EXPECT_EQ(gm_GetPlayerCash(player), 10000);
      continue;
    }
    EXPECT_EQ(s_step, s_script.size()) << "the confirmation was shown";
    EXPECT_TRUE(named) << "the box names the spouse";
    EXPECT_EQ(player->APLeft, c.points - 8);
    EXPECT_EQ(player->Spouse, -1);
    EXPECT_EQ(wife->Spouse, -1);
    EXPECT_EQ(wife->Family, 0xFFFF) << "she leaves the family";
    EXPECT_EQ(gm_GetPlayerCash(wife) - wife_cash, 800) << "8 % of 10000";
    EXPECT_EQ(gm_GetPlayerCash(player), 9200);
  }
}


// The person dialogs the chooser runs on its choice end their levels through
// the leave counter: two on cancel, three after an insult, four after an
// intimidation or a charm. Charm refuses a target of the player's own sex
// before it offers anything or takes a point.
TEST_F(StammbaumTest, PersonDialogsCloseTheirLevelsAndCharmRefusesTheOwnSex) {
  Family();
  PlayerRecord* wife = gm_GetPlayerById(player->Spouse);
  ASSERT_NE(wife, nullptr);
  PlayerRecord* grandpa = parents[0];
  struct Case {
    int (*dialog)(PlayerRecord*, GebaeudeInst*);
    const char* form;   // the offer, null when none may come
    bool accept;
    bool man;           // the target: the grandfather, else the wife
    int result, leave, points;
    const char* what;
  } cases[] = {
      {ob_BeleidigungBrief, "misc\\perga_rolle", true, false, 1, 3, 2, "insult"},
      {ob_BeleidigungBrief, "misc\\perga_rolle", false, false, 0, 2, 0, "insult cancelled"},
      {ob_FurchtDialog, "privillegien\\furcht_einfloessen", true, false, 1, 4, 2, "intimidation"},
      {ob_FurchtDialog, "privillegien\\furcht_einfloessen", false, false, 0, 2, 0, "intimidation cancelled"},
      {ob_BecircenDialog, "privillegien\\becircen", true, false, 1, 4, 1, "charm of 1"},
      {ob_BecircenDialog, "privillegien\\becircen", false, false, 0, 2, 0, "charm cancelled"},
      {ob_BecircenDialog, nullptr, false, true, 0, 0, 0, "charm of a man"},
  };
  static bool offered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player->APLeft = 9;
    wife->Flags456 = 0;
    s_script.clear();
    s_step = 0;
    offered = false;
    // The offer is accepted or cancelled; the box after it closes by the
    // right click that ends every script.
    if (c.form)
      s_script.push_back({c.form, [accept = c.accept] {
                            offered = true;
                            if (accept) d2_Clicked = D2_ID_OK;
                            else di_Buttons[DI_RCLICK] = 1;
                          }});
    sv_MasterLeave = 0;
    const int got = c.dialog(c.man ? grandpa : wife, nullptr);
    const int leave = sv_MasterLeave;
    sv_MasterLeave = 0;
    // The commands the dialog posted run in the next frames.
    for (int i = 0; i < 64 && (cm_OutgoingCount() || cm_IncomingCount()); i++) {
      cm_FlushOutgoing();
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(leave, c.leave);
    EXPECT_EQ(offered, c.form != nullptr) << "the offer came";
    EXPECT_EQ(player->APLeft, 9 - c.points);
  }
}


// The player's blackmail: the offenders he holds evidence against stand as
// portraits; a click on one with only two open crimes shows the text that
// three are needed and takes nothing, with three the confirmation comes.
TEST_F(StammbaumTest, BlackmailWantsThreeOpenCrimes) {
  Family();
  PlayerRecord* offender = parents[0];
  static int offender_slot;
  offender_slot = offender->Slot;
  static bool told, confirmed;
  struct Case {
    int crimes;
    bool confirm;
  } cases[] = {{2, false}, {3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crimes);
    gs_ResetStraftaten();
    for (int i = 0; i < c.crimes; i++) {
      gs_Straftaten[i].st_id = 100 + i;
      gs_Straftaten[i].offender = offender->PlayerID;
      gs_Straftaten[i].victim = -1;
      gs_Straftaten[i].law = 4;
      gs_Straftaten[i].state = 1;
      gs_Beweise[i] = Beweis{player->PlayerID, 100 + i};
    }
    player->APLeft = 9;
    told = confirmed = false;
    g_requests.clear();
    s_script.clear();
    s_step = 0;
    s_script.push_back({"privillegien\\erpressung", [] {
                          for (int o = 0; o < D2_MAX_OBJECTS; o++)
                            if (d2_Objects[o].in_use && d2_Objects[o].button && d2_Objects[o].value == offender_slot)
                              return Click(o);
                          ADD_FAILURE() << "no portrait of the offender";
                        }});
    if (c.confirm) {
      s_script.push_back({"privillegien\\erpressung2", [] {
                            confirmed = true;
                            di_Buttons[DI_RCLICK] = 1;
                          }});
    } else {
      s_script.push_back({"misc\\Messagebox", [] {
                            const char* t = txt_Get(6490);
                            const std::string fixed(t, strcspn(t, "%$"));
                            for (const d2_Window& w : d2_Windows)
                              told |= w.in_use && w.text && !fixed.empty() && strstr(w.text, fixed.c_str());
                            di_Buttons[DI_RCLICK] = 1;
                          }});
    }
    PrivRequest r{};
    r.mode = PRV_USE;
    EXPECT_EQ(ob_PrivErpressung(player, &r), 2) << "the list closed without a blackmail";
    EXPECT_EQ(s_step, s_script.size());
    EXPECT_EQ(told, !c.confirm) << "text 6490";
    EXPECT_EQ(confirmed, c.confirm);
    EXPECT_EQ(player->APLeft, 9);
    EXPECT_TRUE(g_requests.empty());
  }
  gs_ResetStraftaten();
}


// The player changes a law of his office on its dialog: the slider moved to
// another value and the change accepted; the law takes the value, two
// points go and the office's first law is marked used. Accepting the
// unchanged value does nothing: the dialog waits for a change.
TEST_F(StammbaumTest, LawChangeAcceptedSetsTheLawAndMarksItUsed) {
  Family();
  player->APLeft = 10;
  player->Flags456 = 0;
  gs_ResetGesetze();
  int law = -1;
  for (int i = 0; i < GS_GESETZE && law < 0; i++)
    if (gs_Gesetze[i].kind == 0 && gs_Gesetze[i].max > gs_Gesetze[i].min + 1) law = i;
  ASSERT_GE(law, 0);
  static int32_t want, lo, hi;
  const Gesetz before = gs_Gesetze[law];
  want = before.value == before.max ? before.min : before.max;
  lo = before.min;
  hi = before.max;
  s_script.clear();
  s_step = 0;
  static int slider;
  slider = -1;
  // The first accept with the old value is ignored, the second after the
  // slider moved is taken.
  s_script.push_back({"privillegien\\gesetz", [] { d2_Clicked = D2_ID_OK; }});
  s_script.push_back({"privillegien\\gesetz", [] {
                        for (int o = 0; o < D2_MAX_OBJECTS; o++)
                          if (d2_Objects[o].in_use && d2_Objects[o].kind == D2_KIND_SLIDER) slider = o;
                        if (slider >= 0) d2_SetValue(slider, lo, hi, want);
                      }});
  s_script.push_back({"privillegien\\gesetz", [] { d2_Clicked = D2_ID_OK; }});
  PrivRequest r{};
  r.mode = PRV_USE;
  r.param1 = law;
  r.law_number = 1;
  EXPECT_EQ(ob_PrivGesetz(player, &r), 128);
  EXPECT_GE(slider, 0) << "the number law has its slider";
  EXPECT_EQ(s_step, s_script.size());
  EXPECT_EQ(gs_Gesetze[law].value, want);
  EXPECT_EQ(player->APLeft, 8);
  EXPECT_TRUE(player->Flags456 & PRV_F_LAW1_USED);
  EXPECT_FALSE(player->Flags456 & PRV_F_LAW2_USED);
  gs_ResetGesetze();
}

}  // namespace
