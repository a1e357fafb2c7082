// A duellist's decision on the headless device with the demo forms and
// texts: the decision round opens the duel's form for the local player,
// lays its answers out as text buttons, and the button the pointer clicks
// is the decision the round hands on; without a click the time bar's
// default stands. The exchange's form is compared with its golden image.
#include <cstring>
#include <string>
#include <vector>

#include "cut.h"
#include "cut_queue.h"
#include "cut_duell.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_round.h"
#include "cut_types.h"
#include "ai_decide.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "main_later.h"
#include "tb.h"
#include "txt.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

enum { KIND_LOCAL = 6, KIND_COMPUTER = 3 };

class DuelScreen;
DuelScreen* g_screen = nullptr;
int g_frames = 0;
int g_press = -1;          // the answer button to click, -1 none
int g_buttons = 0;         // buttons the form showed when it was clicked
std::string g_text;        // the form's text at that moment
std::vector<uint32_t> g_shot;
const char* g_form = "duell";  // the form the frame looks for
uint32_t g_disabled = 0;       // its answer buttons that were disabled, a bit each

class DuelScreen : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_ConnectFormatter();
    io_SetLanguage("german");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "german");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    d2_CursorHidden = 1;
    cut_NoDisplay = 0;
    g_screen = this;
    saved_ = cut_Loops;
    cut_Loops.frame = Frame;
  }
  void BeforeDeviceRelease() override {
    cut_Loops = saved_;
    cut_ChoiceRoundCount = 0;
    g_form = "duell";
    g_screen = nullptr;
    main_CurPlayer = -1;
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
  }
  PlayerRecord* Duellist(const char* first, int kind) {
    const uint16_t s = gm_CreatePlayer(3, -1, -1, 30, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    PlayerRecord* p = &gm_Players[s];
    snprintf(p->FirstName, sizeof p->FirstName, "%s", first);
    snprintf(p->FamilyName, sizeof p->FamilyName, "%s", "Fugger");
    p->Kind = static_cast<uint8_t>(kind);
    return p;
  }
  std::vector<uint32_t> Shot() {
    Clear(0xFF302820u);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
    return Grab();
  }

  // One frame of the decision loop: the screen is drawn (which lays the
  // form's text out and makes its buttons) and the pointer read; on the third frame the chosen
  // button is clicked through the pointer. Ends the loop after 40 frames.
  static int Frame(uint32_t) {
    ++g_frames;
    std::vector<uint32_t> px = g_screen->Shot();
    // Every frame reads the pointer anew, as the game's frame does.
    di_Frame.buttons[DI_LPRESSED] = 0;
    d2_UpdatePointer();
    if (g_frames != 3) return g_frames < 40;
    int form = -1;
    for (int f = 1; f < D2_MAX_FORMS; ++f)
      if (d2_Forms[f].in_use && strstr(d2_Forms[f].name, g_form)) form = f;
    if (form < 0) return 0;
    g_shot = px;
    const d2_Window& w = d2_Windows[d2_GetFormWindow(form, 0)];
    g_text = w.text ? w.text : "";
    g_buttons = 0;
    g_disabled = 0;
    for (int i = 0; i < w.value_count; ++i)
      if (d2_ValidObject(w.values[i]) && d2_Objects[w.values[i]].kind == D2_KIND_BUTTON) {
        ++g_buttons;
        if (d2_Objects[w.values[i]].disabled) g_disabled |= 1u << i;
      }
    if (g_press < 0 || g_press >= w.value_count || !d2_ValidObject(w.values[g_press])) return 1;
    const d2_Object& b = d2_Objects[w.values[g_press]];
    di_Frame.buttons[DI_LPRESSED] = 1;
    di_Frame.x = static_cast<int16_t>(b.x + b.width / 2);
    di_Frame.y = static_cast<int16_t>(b.y + b.height / 2);
    d2_SetPointerPos(b.x + b.width / 2, b.y + b.height / 2);
    d2_UpdatePointer();
    di_Frame.buttons[DI_LPRESSED] = 0;
    return 1;
  }

  cut_LoopHooks saved_{};
};

TEST_F(DuelScreen, TheClickedAnswerIsTheDuellistsDecision) {
  PlayerRecord* me = Duellist("Jakob", KIND_LOCAL);
  PlayerRecord* other = Duellist("Anton", KIND_COMPUTER);
  main_CurPlayer = me->Slot;
  CutsceneEntry e{};
  e.id = 7;
  e.type = CUT_DUELL;
  e.master = me->PlayerID;
  e.count = 2;
  for (int32_t& p : e.participants) p = -1;
  e.participants[0] = me->PlayerID;
  e.participants[1] = other->PlayerID;
  ASSERT_EQ(cut_InitTypes(), 1);
  ASSERT_EQ(cut_TypeTable[CUT_DUELL].human, cut_ChoiceDuell);

  struct Case {
    int round, press;
    int buttons;       // answers the form offers
    uint8_t decision;  // what the round hands on
  } cases[] = {
      {0, 0, 2, CUT_DUEL_CHEAT},  {0, 1, 2, CUT_DUEL_FAIR},   {0, -1, 2, CUT_DUEL_FAIR},
      {1, 0, 3, CUT_DUEL_INSULT}, {1, 1, 3, CUT_DUEL_COVER}, {2, 2, 3, CUT_DUEL_FIRE},
      {2, -1, 3, CUT_DUEL_FIRE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("round " + std::to_string(c.round) + " button " + std::to_string(c.press));
    tb_Ticks = 1000;  // the time bar never runs out on its own here
    g_frames = 0;
    g_press = c.press;
    g_buttons = 0;
    g_text.clear();
    cut_ChoiceRoundCount = c.round;
    ASSERT_EQ(cut_ChoiceRound(&e, c.round ? &e : nullptr), 1) << err_LastMessage();
    EXPECT_GE(g_frames, 3) << "the form's loop ran";
    EXPECT_EQ(g_buttons, c.buttons);
    EXPECT_NE(g_text.find("Jakob"), std::string::npos) << g_text;
    if (c.round) {
      EXPECT_NE(g_text.find("Anton"), std::string::npos) << g_text;
    }
    EXPECT_EQ(cut_Infos[0].data[0], c.decision);
    // The click ends the form at once; without one it waits for its end.
    if (c.press >= 0) {
      EXPECT_EQ(g_frames, 3);
    }
    if (c.round == 1 && c.press == 1) ui_ExpectGolden(g_shot, SW, SH, "duel_choice.png", 200);
  }
  // The form is closed again after every round.
  for (int f = 1; f < D2_MAX_FORMS; ++f)
    EXPECT_FALSE(d2_Forms[f].in_use && strstr(d2_Forms[f].name, "duell")) << f;
}

// The judge's punishment on the trial's form: of the options 3, 4 and 5
// (a charge weight of 9.5), removal from office (5) is disabled for an
// accused without office; a click on it is no answer, and the time bar's
// end leaves the default (the middle option); a click on an enabled line
// is the judge's decision.
TEST_F(DuelScreen, TheJudgesFormDisablesAPunishmentTheAccusedCannotTake) {
  PlayerRecord* plaintiff = Duellist("Anton", KIND_COMPUTER);
  PlayerRecord* accused = Duellist("Ulrich", KIND_COMPUTER);
  PlayerRecord* judge = Duellist("Jakob", KIND_LOCAL);
  PlayerRecord* first = Duellist("Hans", KIND_COMPUTER);
  PlayerRecord* second = Duellist("Georg", KIND_COMPUTER);
  accused->Amt = 0;
  main_CurPlayer = judge->Slot;
  CutsceneEntry e{};
  e.id = 8;
  e.type = CUT_PROZESS;
  e.master = judge->PlayerID;
  for (int32_t& p : e.participants) p = -1;
  for (PlayerRecord* p : {plaintiff, accused, judge, first, second}) e.participants[e.count++] = p->PlayerID;
  ASSERT_EQ(cut_InitTypes(), 1);
  TrialState t{};
  t.phase = 5;
  t.weight = 9.5f;
  t.vitality = 1000;
  t.ten = 10;
  for (int i = 0; i < 6; ++i) t.people[i] = i < e.count ? e.participants[i] : -1;
  g_form = "prozess";
  struct Case {
    int press;
    int32_t decision;
  } cases[] = {{2, 4}, {0, 3}, {1, 4}, {-1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("button " + std::to_string(c.press));
    tb_Ticks = 1000;
    g_frames = 0;
    g_press = c.press;
    g_buttons = 0;
    g_disabled = 0;
    cut_Current = &e;  // the trial's choices find their places in the running entry
    const int round = cut_ChoiceRound(&e, &t);
    cut_Current = nullptr;
    ASSERT_EQ(round, 1) << err_LastMessage();
    EXPECT_EQ(g_buttons, 3);
    EXPECT_EQ(g_disabled, 1u << 2) << "only removal from office";
    int32_t d;
    memcpy(&d, cut_Infos[TRIAL_JUDGE].data, sizeof d);
    EXPECT_EQ(d, c.decision);
    EXPECT_EQ(g_frames >= 40, c.press < 0 || c.press == 2) << "only an enabled line ends the form";
  }
}

// The forms the other cutscenes load from the demo tree, with the windows
// they write to: the child's question and its name's input line, the bid's
// question and the band with the time bar and the amount.
TEST_F(DuelScreen, TheCeremonyAndAuctionFormsHaveTheirWindows) {
  struct Case {
    const char* form;
    int windows;
  } cases[] = {{"cutscenes\\duell", 2}, {"cutscenes\\hochzeit", 1}, {"cutscenes\\geburt", 3},
               {"cutscenes\\pacht", 2}, {"cutscenes\\pacht_main", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const int f = d2_LoadForm(0, 0, c.form);
    ASSERT_GT(f, 0) << err_LastMessage();
    for (int i = 0; i < c.windows; ++i) EXPECT_GE(d2_GetFormWindow(f, i), 0) << i;
    EXPECT_LT(d2_GetFormWindow(f, c.windows), 0);
    d2_CloseForm(f);
  }
}

// Every text the duel, the ceremonies and the auction show, in both demo
// languages, formatted with the arguments the cutscenes pass: each is there
// and takes all its codes; the announcement's closing lines follow the
// announcement after a space.
TEST_F(DuelScreen, TheCutscenesTextsTakeTheirArguments) {
  PlayerRecord* me = Duellist("Jakob", KIND_LOCAL);
  PlayerRecord* other = Duellist("Anton", KIND_COMPUTER);
  const int a = me->Slot, b = other->Slot;
  const intptr_t word = reinterpret_cast<intptr_t>("Steinbruch");
  auto f = [](int id, auto... x) {
    char buf[512];
    io_TextToBuffer(buf, id, x...);
    return std::string(buf);
  };
  for (const char* language : {"german", "english"}) {
    SCOPED_TRACE(language);
    txt_CloseText();
    io_SetLanguage(language);
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", language);
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    struct Case {
      int id;
      std::string text;
      int names;  // of the two duellists' first names, how many it must show
    };
    std::vector<Case> cases = {
        {3370, f(3370, a, 3371), 1}, {3371, f(3371), 0},        {3372, f(3372), 0},
        {3392, f(3392), 0},          {3393, f(3393, a), 1},     {3401, f(3401, 1, a, b), 2},
        {3403, f(3403, a), 1},       {3455, f(3455), 0},        {3456, f(3456, a, a), 1},
        {3461, f(3461, a, b), 2},    {3462, f(3462, a), 1},     {3463, f(3463, a), 1},
        {3620, f(3620), 0},          {3622, f(3622, b), 1},     {3623, f(3623, a, b), 2},
        {3624, f(3624), 0},          {3625, f(3625, a), 1},     {3627, f(3627, a), 1},
        {3629, f(3629, b), 1},       {3630, f(3630), 0},        {3631, f(3631), 0},
        {5816, f(5816, word, 640), 0}, {5817, f(5817, word, 2, 5, 3, 704), 0},
        {5818, f(5818, a, 704), 1},  {5819, f(5819, word), 0},  {5820, f(5820, 0), 0},
        {5821, f(5821), 0},          {5823, f(5823, a, b), 2},  {5824, f(5824, b, a), 2},
        {5825, f(5825), 0},          {5826, f(5826, a, b), 2},  {5827, f(5827), 0},
        {5828, f(5828), 0},          {5829, f(5829), 0},        {5831, f(5831, a), 1},
        {5833, f(5833, a), 1},       {5834, f(5834), 0},        {7351, f(7351, word, 640), 0},
        {7352, f(7352), 0},
    };
    // The settings' introductions and every variant the text deck may draw.
    for (int id = 3374; id <= 3391; ++id) cases.push_back({id, f(id, a, b), 0});
    for (int id = 3394; id <= 3399; ++id) cases.push_back({id, f(id, a), 1});
    for (int id = 3404; id <= 3411; ++id) cases.push_back({id, f(id), 0});
    for (int id = 3413; id <= 3427; ++id) cases.push_back({id, f(id, a), 0});
    for (int id = 3429; id <= 3434; ++id) cases.push_back({id, f(id, a), 1});
    for (int id = 3436; id <= 3454; ++id)
      if (id != 3445) cases.push_back({id, f(id), 0});
    for (int id = 3457; id <= 3460; ++id) cases.push_back({id, f(id, a), 1});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      EXPECT_FALSE(c.text.empty());
      // A buffer keeps the answer buttons' codes for the window to lay out.
      std::string rest = c.text;
      for (const char* button : {"%ia[", "%in["})
        for (size_t at = rest.find(button); at != std::string::npos; at = rest.find(button)) rest.erase(at, 4);
      EXPECT_EQ(rest.find('%'), std::string::npos) << c.text;
      const int shown = (c.text.find("Jakob") != std::string::npos) + (c.text.find("Anton") != std::string::npos);
      EXPECT_GE(shown, c.names) << c.text;
    }
    // The office lost names its holder's pronoun.
    EXPECT_NE(f(3370, a, 3371).find(f(3371)), std::string::npos);
    EXPECT_NE(f(3370, a, 3372).find(f(3372)), std::string::npos);
    for (int id : {3621, 3632, 7350, 7353}) {
      SCOPED_TRACE(id);
      const std::string line = f(id);
      ASSERT_GT(line.size(), 1u);
      EXPECT_EQ(line[0], ' ') << line;
      EXPECT_NE(line[1], ' ') << line;
    }
    // The texts around them kept their numbers.
    EXPECT_EQ(f(3464), language[0] == 'g' ? "Soeldner" : "Mercenaries");
    EXPECT_EQ(f(5815), language[0] == 'g' ? "Eure Tochter" : "Your daughter");
    EXPECT_EQ(f(7355), language[0] == 'g' ? "Einfuehrung" : "Tutorial");
    EXPECT_EQ(f(3635).find(language[0] == 'g' ? "Ihr klagt" : "You bring"), 0u);
  }
}

}  // namespace
