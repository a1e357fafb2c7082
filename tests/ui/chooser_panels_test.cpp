// The person choosers, office panels and statistics on the headless device
// with the demo bank, forms, texts and tables: clicks pushed into each
// panel's frame loop choose (or do not), right clicks leave with nothing,
// and each panel's frame is compared with a golden picture.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "amt.h"
#include "d8x.h"
#include "di.h"
#include "gm.h"
#include "gm_records.h"
#include "gs.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_stadt.h"
#include "main_later.h"
#include "ob.h"
#include "ob_amt.h"
#include "ob_card.h"
#include "ob_person.h"
#include "ob_playerstats.h"
#include "ob_stats.h"
#include "sim.h"
#include "tb.h"
#include "txt.h"
#include "ui_demo_game.h"
#include "ui_frame.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

// A scripted run of the panels' loops: each frame of any loop runs the next
// step; after the script a right click. leave() ends the innermost loop.
std::vector<void (*)()> g_script;
// Index of the next step to run; once it reaches the script's length, ScriptedFrame presses the
// right button on every frame.
size_t g_frame;
// Set by the leave hook and cleared by the next ScriptedFrame call, which then ends its loop.
int g_leave;
// Reads the drawn frame. It is a plain function pointer set in SetUp, so that script steps, which
// are free functions or lambdas without captures, can take pictures.
std::vector<uint32_t> (*g_grab)();
int g_me = -1;

// Takes the place of the master frame function: returning 1 keeps the calling loop running and 0
// ends it. A step therefore runs inside the panel's own loop, and the panel sees the input it
// leaves behind only after this returns.
int ScriptedFrame(ui_LoopFn, uint32_t) {
  // The request is cleared as it is honoured, so only one loop ends. With panels nested, the outer
  // one carries on with the next step of the same script.
  if (g_leave) {
    g_leave = 0;
    return 0;
  }
  // Input is wiped before every step, so a click lasts exactly one frame and can't hit the next
  // panel as well.
  d2_Clicked = -1;
  d2_HoverObject = -1;
  di_Key = 0;
  di_Buttons[DI_RCLICK] = di_Buttons[DI_LPRESSED] = di_Buttons[DI_RHELD] = 0;
  // Drawing comes before the step, so a picture taken in the step shows the panel as it stands in
  // this frame.
  d2_DrawAll(1);
  shp_FlushQuads();
  shp_EndQuads();
  // The index moves on before the step runs, so a step is not repeated. The right clicks after the
  // last step also keep a panel from running forever when an expected click found nothing.
  if (g_frame < g_script.size()) g_script[g_frame++]();
  else di_Buttons[DI_RCLICK] = 1;
  return 1;
}

// Clicks the middle of an object: one at 10, 20 of size 100 by 40 is picked at 60, 40. A missing
// or unused object is ignored, and the script simply goes on.
void ClickOn(int o) {
  if (o < 0 || !d2_Objects[o].in_use) return;
  const d2_Object& ob = d2_Objects[o];
  d2_PickObject(ob.x + ob.width / 2, ob.y + ob.height / 2);
  // Hover and click are then set by hand, so the named object gets the click whatever the pick
  // found at that spot. An object without a bank entry reports 0, as a negative value would read
  // as no click.
  d2_HoverObject = o;
  d2_Clicked = ob.bank_entry >= 0 ? ob.bank_entry : 0;
  di_Buttons[DI_LPRESSED] = 1;
}
void RightClick() { di_Buttons[DI_RCLICK] = 1; }

// The open form of a name and its window n.
int FormWindow(const char* name, int n) {
  // Names are compared without regard to case. A form that isn't open gives -1, which ObjectsOf
  // accepts and answers with an empty list, so steps needn't check for it.
  for (int f = 1; f < D2_MAX_FORMS; f++)
    if (d2_Forms[f].in_use && !strcasecmp(d2_Forms[f].name, name)) return d2_GetFormWindow(f, n);
  return -1;
}
// The objects of a window showing a bank entry.
std::vector<int> ObjectsOf(int window, int entry) {
  // A negative entry means no choice by picture and returns every object in use. The order is that
  // of the window's own list.
  std::vector<int> v;
  if (window < 0) return v;
  for (int i = 0; i < d2_Windows[window].object_count; i++) {
    const int o = d2_Windows[window].objects[i];
    if (o >= 0 && d2_Objects[o].in_use && (entry < 0 || d2_Objects[o].bank_entry == entry)) v.push_back(o);
  }
  return v;
}

// A picture and the name of its golden file. The pixels are copied when it is taken and compared
// only after the panel has closed.
struct Shot {
  std::string name;
  std::vector<uint32_t> px;
};
std::vector<Shot> g_shots;
void Snap(const char* name) { g_shots.push_back({name, g_grab()}); }

// Fixture for whole panels: it opens the demo data, replaces the frame hooks with the scripted
// ones and makes Anna Weber, kind 6, the current player. Tests set a script, call a panel as the
// game would, and look at its result and pictures.
class ChooserPanelsTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // A fatal assertion leaves only the function it stands in, so each loading stage has to be
    // followed by this check before the next one builds on it.
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ui_LoadDemoGame(DataRoot(), "Augsburg");
    if (HasFatalFailure()) return;
    amt_InitAemter();
    memset(gm_Opinion, 0, sizeof gm_Opinion);
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = 0;
    memset(sim_History, 0, sizeof sim_History);
    gm_StadtHerr = -1;
    saved_frame = ui_Frame;
    saved_svc = he_Svc;
    ui_Frame.master = ScriptedFrame;
    // Leaving only raises the flag; the loop really ends at its next frame, when ScriptedFrame
    // returns 0.
    ui_Frame.leave = [] { g_leave = 1; };
    ui_Frame.flags = nullptr;
    me = Person(6, 0, "Anna", "Weber");
    me->Sex = 1;
    me->Wappen = 1343;
    me->Stand = 2;
    g_me = me->Slot;
    main_CurPlayer = me->Slot;
    he_Svc.current_player = [] { return g_me; };
    // A fixed game time keeps anything on the panels that depends on the date the same from run to
    // run, as the golden pictures need.
    gm_Now = GameTime{9, 10, 0, 0};
    // Keeps the mouse cursor out of the pictures.
    d2_CursorHidden = 1;
    g_grab = [] {
      std::vector<uint32_t> px(SW * SH);
      d8_Surface* bb = nullptr;
      d8_GetBackBuffer(dd_Device, 0, &bb);
      d8_SurfaceReadPixels(bb, px.data(), SW, SH);
      return px;
    };
    g_shots.clear();
  }
  // Undoes the setup while the device still exists: the hooks and services go back first, then
  // input, actions and tables are cleared, and the base class comes last.
  void BeforeDeviceRelease() override {
    ui_Frame = saved_frame;
    he_Svc = saved_svc;
    di_Key = 0;
    for (int i = 0; i < DI_BUTTON_COUNT; i++) di_Buttons[i] = 0;
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = 0;
    main_CurPlayer = -1;
    gm_StadtHerr = -1;
    memset(sim_History, 0, sizeof sim_History);
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
  }
  // Like the game's own creation, but with kind, sex, names and portrait fixed afterwards, because
  // these show on the cards and must be the same in every run.
  PlayerRecord* Person(int kind, int sex, const char* first, const char* family, int age = 30) {
    const uint16_t s = gm_CreatePlayer(kind, -1, -1, age, nullptr, 0, 0, sex);
    EXPECT_NE(s, GM_NO_SLOT) << err_LastMessage();
    PlayerRecord* p = &gm_Players[s];
    p->Kind = (uint8_t)kind;
    p->Sex = (uint8_t)sex;
    snprintf(p->FirstName, sizeof p->FirstName, "%s", first);
    snprintf(p->FamilyName, sizeof p->FamilyName, "%s", family);
    p->Portrait = d2_FindBank("_CHARACTER_ICONS");
    return p;
  }
  // Loads a new script and rewinds. A leave request left over from an earlier run is dropped, as
  // it would end the next panel on its first frame.
  void Script(std::vector<void (*)()> s) {
    g_script = std::move(s);
    g_frame = 0;
    g_leave = 0;
  }
  // Every picture taken during the run against its golden; UI_UPDATE_GOLDEN=1
  // writes them, and each is kept beside the test binary for a look.
  void ExpectShots() {
    for (const Shot& s : g_shots) {
      ui_ExpectGolden(s.px, SW, SH, s.name.c_str(), 500);
    }
    // Emptied so that a second call in the same test compares only the pictures taken since.
    g_shots.clear();
  }
  // Seats a person directly.
  static void Seat(PlayerRecord* p, int seat) {
    // A held seat is recorded twice, as the holder on the seat and as the office on the person.
    // Both are written here so that they agree whichever side a panel reads.
    amt_Slots[seat].holder = p->PlayerID;
    amt_Slots[seat].state = AMT_HELD;
    p->Amt = amt_Slots[seat].type;
  }
  PlayerRecord* me = nullptr;
  ui_FrameHooks saved_frame;
  he_Services saved_svc;
};

// The card frames of the office panel's cards window.
std::vector<int> CardFrames() {
  // The frame picture is found relative to the start of its bank, so the entry isn't a fixed
  // number. The result is empty while the cards form is closed.
  const int base = d2_FindBank("_INFOPANEL_BUTTONS");
  return ObjectsOf(FormWindow("special\\amt2", 1), base + 9);
}

TEST_F(ChooserPanelsTest, TheWheelOpensThePlayersAndAClickedCardIsTheChoice) {
  // Static because the script steps can't capture locals. Such variables outlive the test body, so
  // they are set again before each use.
  static PlayerRecord* other;
  other = Person(5, 0, "Konrad", "Fugger");
  other->Wappen = 1345;
  Person(4, 0, "Hans", "Knecht");  // not a player: not on the players' panel
  static int zunft_clickable, cards;
  // A value of -1 after the run means that the step never ran or found no object, which differs
  // from a button that is switched off.
  zunft_clickable = cards = -1;
  // The empty first step lets one frame pass before the wheel is pictured and searched. The second
  // opens the players' cards, and the third picks the card whose value is the wanted slot.
  Script({[] {},
          [] {
            Snap("chooser_wheel.png");
            const std::vector<int> z = ObjectsOf(FormWindow("special\\amt1", 1), 1331);
            zunft_clickable = z.empty() ? -1 : d2_Objects[z[0]].button;
            const std::vector<int> b = ObjectsOf(FormWindow("special\\amt1", 1), 1326);
            if (!b.empty()) ClickOn(b[0]);
          },
          [] {
            Snap("amt_players.png");
            const std::vector<int> f = CardFrames();
            cards = (int)f.size();
            for (int o : f)
              if (d2_Objects[o].value == other->Slot) ClickOn(o);
          }});
  PlayerRecord* chosen = ob_ChoosePerson(nullptr, 0, 0, nullptr);
  EXPECT_EQ(zunft_clickable, 0) << "no Zunft-master seat is held";
  EXPECT_EQ(cards, 2) << "the two persons of kinds 5 to 7";
  EXPECT_EQ(chosen, other);
  ExpectShots();
  // A right click leaves with nothing.
  Script({RightClick});
  EXPECT_EQ(ob_ChoosePerson(nullptr, 0, 0, nullptr), nullptr);
  // With option 4 the wheel stays open after a choice and, left by a right
  // click, returns nothing.
  PersonFilter stay;
  // A zeroed filter with just the stay-open option; its condition word of 0 puts no conditions on
  // the persons.
  memset(&stay, 0, sizeof stay);
  stay.Options = OB_FO_STAY_OPEN;
  static int wheel_again;
  wheel_again = 0;
  Script({[] {},
          [] {
            const std::vector<int> b = ObjectsOf(FormWindow("special\\amt1", 1), 1326);
            if (!b.empty()) ClickOn(b[0]);
          },
          [] {
            for (int o : CardFrames())
              if (d2_Objects[o].value == other->Slot) ClickOn(o);
          },
          [] { wheel_again = FormWindow("special\\amt1", 1) >= 0 && FormWindow("special\\amt2", 1) < 0; }});
  // The script has run out when the wheel is back, so the automatic right click closes it. The
  // earlier choice is not what the call returns.
  EXPECT_EQ(ob_ChoosePerson(&stay, 0, 0, nullptr), nullptr);
  EXPECT_EQ(wheel_again, 1) << "back on the wheel after the choice";
}

TEST_F(ChooserPanelsTest, TheSeatPyramidChoosesAHolderAndNotAnEmptySeat) {
  OfficeSlot seats[6];
  ASSERT_EQ(amt_ListSlotsByGroup(1, 6, seats), 4);
  static PlayerRecord* holder;
  holder = Person(4, 0, "Jakob", "Rem");
  // Seats 1 and 2 of the four get holders, which leaves the first and the last empty for the click
  // that must choose nothing.
  Seat(holder, seats[1].index);
  Seat(Person(3, 1, "Barbara", "Ilsung"), seats[2].index);
  static int empty_clicked_stayed, frames;
  empty_clicked_stayed = frames = 0;
  // An empty seat's card carries the value -1 in place of a slot. One such click is enough, hence
  // the break.
  Script({[] {
            Snap("amt_pyramid.png");
            const std::vector<int> f = CardFrames();
            frames = (int)f.size();
            for (int o : f)
              if (d2_Objects[o].value == -1) {
                ClickOn(o);
                break;
              }
          },
          [] {
            // This step can run only if the panel is still open, so reaching it is itself the
            // proof that the empty seat ended nothing.
            empty_clicked_stayed = 1;
            for (int o : CardFrames())
              if (d2_Objects[o].value == holder->Slot) ClickOn(o);
          }});
  EXPECT_EQ(ob_AmtPanel(1, nullptr, io_Literal("Whom do you accuse?"), 0, nullptr), holder);
  EXPECT_EQ(frames, 4) << "four seats, two of them empty";
  EXPECT_EQ(empty_clicked_stayed, 1) << "an empty seat chooses nothing";
  ExpectShots();
  // A filter that refuses the holder leaves his card unclickable.
  PersonFilter women;
  memset(&women, 0, sizeof women);
  women.Conditions = OB_F_NOT_SEX0;
  static int clickable;
  clickable = -1;
  // Adds up the button marks of the cards. Of the two holders only Barbara is admitted by the
  // filter, so the sum must be 1; after this step the right click closes the panel.
  Script({[] {
    int n = 0;
    for (int o : CardFrames()) n += d2_Objects[o].button;
    clickable = n;
  }});
  EXPECT_EQ(ob_AmtPanel(1, &women, 0, 0, nullptr), nullptr);
  EXPECT_EQ(clickable, 1) << "only the woman's card";
}

TEST_F(ChooserPanelsTest, TheRelationsChooserShowsItsTabAndRefreshesKeepingTheScroll) {
  static PlayerRecord* friends[6];
  const char* names[6] = {"Ulrich", "Marx", "Lukas", "Veit", "Sixt", "Georg"};
  for (int i = 0; i < 6; i++) {
    friends[i] = Person(4, 0, names[i], "Welser");
    // Opinions from 90 to 115 make six friends, and -120 below makes one enemy, so the two tabs
    // have known sizes.
    gm_Opinion[me->Slot][friends[i]->Slot] = (int8_t)(90 + 5 * i);
  }
  PlayerRecord* foe = Person(3, 0, "Matthaeus", "Lang");
  gm_Opinion[me->Slot][foe->Slot] = -120;
  static int list_scroll, after_refresh, tab_buttons, cards_shown;
  // Pictures the chooser, scrolls the list and moves the tick counter on by one refresh interval.
  // The empty step after it gives the refresh a frame to happen before the scroll is read again.
  Script({[] {
            Snap("chooser_relations.png");
            const int list = FormWindow("special\\amt3", 2);
            tab_buttons = (int)ObjectsOf(FormWindow("special\\amt3", 4), -1).size();
            cards_shown = (int)ObjectsOf(list, d2_FindBank("_INFOPANEL_BUTTONS") + 9).size();
            // The offset wanted and the offset last drawn are set together, so the list counts as
            // already standing at 224.
            d2_Windows[list].scroll_y = d2_Windows[list].drawn_scroll_y = 224;
            list_scroll = d2_Windows[list].scroll_y;
            tb_Ticks += OB_REFRESH_TICKS;
          },
          [] {},
          [] { after_refresh = d2_Windows[FormWindow("special\\amt3", 2)].scroll_y; }});
  // The chooser is called with tab -1, which means the tab remembered here, the friends. The later
  // calls name their tab directly.
  ob_ChooserLastTab = 1;
  EXPECT_EQ(ob_PersonChooser(nullptr, io_Literal("Who is your friend?"), -1, nullptr), nullptr);
  EXPECT_EQ(cards_shown, 6);
  EXPECT_GE(tab_buttons, OB_TABS);
  EXPECT_EQ(list_scroll, 224);
  EXPECT_EQ(after_refresh, 224) << "the refresh keeps the scroll when the count is the same";
  // A new friend changes the count: the next refresh lists seven and starts
  // the list at the top.
  static int seven_cards;
  // The refresh must come neither early nor late. The clock is first moved to one tick short of
  // the interval, the cards are counted, and only then is the last tick added.
  Script({[] {
            const int list = FormWindow("special\\amt3", 2);
            d2_Windows[list].scroll_y = d2_Windows[list].drawn_scroll_y = 224;
          },
          [] {
            // The new friend is created while the chooser is open, from inside its loop, so only a
            // refresh can bring her onto the list.
            const uint16_t s = gm_CreatePlayer(4, -1, -1, 30, nullptr, 0, 0, 1);
            gm_Players[s].Kind = 4;
            gm_Opinion[g_me][s] = 127;
            tb_Ticks += OB_REFRESH_TICKS - 1;
          },
          [] {
            const int list = FormWindow("special\\amt3", 2);
            seven_cards = (int)ObjectsOf(list, d2_FindBank("_INFOPANEL_BUTTONS") + 9).size();
            tb_Ticks += 1;
          },
          [] {},
          [] {
            const int list = FormWindow("special\\amt3", 2);
            after_refresh = d2_Windows[list].scroll_y;
            // Both counts are packed into one number: six cards before the refresh and seven after
            // it give 607.
            seven_cards = seven_cards * 100 + (int)ObjectsOf(list, d2_FindBank("_INFOPANEL_BUTTONS") + 9).size();
          }});
  ob_PersonChooser(nullptr, 0, 1, nullptr);
  EXPECT_EQ(seven_cards, 6 * 100 + 7) << "not before 216 ticks, then the new count";
  EXPECT_EQ(after_refresh, 0);
  ExpectShots();
  // The enemies tab by its button, and a card's frame chooses.
  static PlayerRecord* got;
  // The run starts on tab 0 and switches by clicking the enemies' button. The loop in the next
  // step clicks each card, but there is only one enemy.
  Script({[] { ClickOn(ob_ChooserTabs[2].button); },
          [] {
            const int list = FormWindow("special\\amt3", 2);
            for (int o : ObjectsOf(list, d2_FindBank("_INFOPANEL_BUTTONS") + 9)) ClickOn(o);
          }});
  got = ob_PersonChooser(nullptr, 0, 0, nullptr);
  EXPECT_EQ(got, foe);
  EXPECT_EQ(ob_ChooserLastTab, 2) << "the tab shown last is remembered";
}

TEST_F(ChooserPanelsTest, TheItemTargetChooserTakesOnlyTheViewersOwnChild) {
  PlayerRecord* spouse = Person(4, 0, "Jakob", "Weber");
  static PlayerRecord* child;
  child = Person(4, 1, "Greta", "Weber", 6);
  // All three share a family number and are linked both ways where needed, so spouse and child
  // both appear on the family tab and only the item's own condition can tell them apart.
  spouse->Family = child->Family = me->Family;
  me->Spouse = spouse->PlayerID;
  spouse->Spouse = me->PlayerID;
  // Unused places must hold -1, so that the one child entered next is the only one linked.
  for (int32_t& c : me->Children) c = -1;
  me->Children[0] = child->PlayerID;
  ASSERT_TRUE(sim_IsChild(child->Slot));
  ASSERT_FALSE(sim_IsChild(spouse->Slot));
  // One run clicks the first card of the family tab, the other the second:
  // the spouse's click chooses nothing, the child's chooses the child.
  static int card;
  static size_t shown;
  PlayerRecord* got[2];
  // The loop variable itself is static, because the script step reads it to know which card to
  // click in this run.
  for (card = 0; card < 2; card++) {
    Script({[] {
      const std::vector<int> frames = ObjectsOf(FormWindow("special\\amt3", 2), d2_FindBank("_INFOPANEL_BUTTONS") + 9);
      shown = frames.size();
      if ((size_t)card < frames.size()) ClickOn(frames[card]);
    }});
    got[card] = ob_ChooseItemTarget(io_Literal("Who gets it?"), 0);
    EXPECT_EQ(shown, 2u) << "the family tab shows spouse and child";
  }
  // Which of the two cards comes first is left open. What counts is that one run returned the
  // child and the other nothing.
  EXPECT_TRUE((got[0] == child && got[1] == nullptr) || (got[0] == nullptr && got[1] == child))
      << got[0] << " " << got[1];
}

TEST_F(ChooserPanelsTest, TheCrimeHeaderShowsTheLawsSeverityAndTheTalentTested) {
  struct {
    const char* what;
    int32_t value, severity;
    uint8_t talent;
    size_t icons;
    bool talent_line;
  } cases[] = {
      {"a law in force", 2, 3, 2, 3, true},
      {"a law of value 0 shows no severity", 0, 3, 4, 0, true},
      {"a law without severity", 1, 0, 0, 0, true},
      {"talent 5 is none", 1, 2, 5, 2, false},
      {"the icons end at the window's sixteen", 1, 40, 1, 16, true},
  };
  // The law table is global and each case overwrites entry 23, so the entry is kept here and put
  // back at the end.
  const Gesetz keep = gs_Gesetze[23];
  for (int t = 0; t < 5; t++) me->Talente[t] = 100;  // a bar with something to show
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The header is drawn into a form opened directly, without a panel loop around it, so no
    // script is needed. Each case opens its own and closes it again.
    const int form = d2_LoadForm(0, 0, "special\\amt3");
    ASSERT_GT(form, 0);
    // The form's title is a text window, as the talent's line wants; its
    // scroll-button and tab windows take the icons and the bar.
    const int sev = d2_GetFormWindow(form, 3), tal = d2_GetFormWindow(form, 1), bar = d2_GetFormWindow(form, 4);
    // Emptied first, so that everything counted afterwards was drawn by the header.
    d2_ClearWindow(sev, 1);
    d2_ClearWindow(tal, 1);
    d2_ClearWindow(bar, 1);
    // The number of icons follows the severity, but only while the law's value isn't 0, and it
    // stops at sixteen: severity 3 gives 3 icons, 40 gives 16.
    gs_Gesetze[23].value = c.value;
    gs_Gesetze[23].severity = c.severity;
    // The form comes first, then its window numbers for severity, talent line and talent bar, then
    // the talent and the law. Talents 0 to 4 exist; 5 leaves line and bar empty.
    const CrimeHeader h = {form, 3, 1, 4, c.talent, 23};
    ob_DrawCrimeHeader(&h);
    const std::vector<int> icons = ObjectsOf(sev, OB_SHAPE_SEVERITY);
    EXPECT_EQ(icons.size(), c.icons);
    // Icons stand in a row from 5 pixels inside the window, 16 apart, so the third one is at 37.
    for (size_t i = 0; i < icons.size(); i++) {
      EXPECT_EQ(d2_Objects[icons[i]].x - d2_Windows[sev].x, 5 + 16 * (int)i);
      EXPECT_EQ(d2_Objects[icons[i]].y - d2_Windows[sev].y, 5);
    }
    const char* line = d2_Windows[tal].text;
    EXPECT_EQ(line != nullptr && line[0] != 0, c.talent_line) << "the talent's name";
    EXPECT_EQ(!ObjectsOf(bar, -1).empty(), c.talent_line) << "the player's bar of it";
    // Without a form nothing is drawn anywhere.
    const int before = (int)(ObjectsOf(sev, -1).size() + ObjectsOf(bar, -1).size());
    const CrimeHeader none = {-1, 3, 1, 4, c.talent, 23};
    ob_DrawCrimeHeader(&none);
    EXPECT_EQ((int)(ObjectsOf(sev, -1).size() + ObjectsOf(bar, -1).size()), before);
    d2_CloseForm(form);
  }
  gs_Gesetze[23] = keep;
}

TEST_F(ChooserPanelsTest, TheDescriptionAndTheAgenda) {
  OfficeSlot seats[6];
  ASSERT_EQ(amt_ListSlotsByGroup(1, 6, seats), 4);
  amt_Slots[seats[0].index].state = AMT_OPEN;
  // Five candidates for the open seat, men and women in turn, which is more than the agenda has
  // room to list.
  for (int i = 0; i < 5; i++) Person(4, i % 2, i % 2 ? "Ursula" : "Peter", "Hoechstetter")->Amt3 = seats[0].type;
  Script({[] { Snap("amt_info.png"); }});
  ob_AmtInfo(seats[1].type, nullptr);
  Script({[] { Snap("agenda.png"); }});
  ob_Tagesordnung(1);
  ExpectShots();
}

TEST_F(ChooserPanelsTest, ABuildingsPersonsFromTheTownMapChooser) {
  static GebaeudeInst* g;
  // The building is made for the player and the smith is tied to it by its handle as his
  // workplace, which accounts for the two persons expected below.
  g = gm_CreateGebaeude(41, me->Slot);
  ASSERT_NE(g, nullptr);
  static PlayerRecord* smith;
  smith = Person(1, 0, "Michel", "Schmid");
  smith->Beruf = 1;
  smith->Arbeitsplatz = gm_GebHandle(g);
  PlayerRecord* list[OB_BUILDING_PERSONS];
  ASSERT_EQ(ob_CollectGebaeudePersonen(g, list), 2);
  static int frames;
  Script({[] {
            Snap("gebaeude_personen.png");
            // This form frames its cards with another picture than the office and relations panels
            // do: entry 10 of the bank, not 9, in the form's window 2.
            const std::vector<int> f =
                ObjectsOf(FormWindow("Gesetze\\Auswahl2", 2), d2_FindBank("_INFOPANEL_BUTTONS") + 10);
            frames = (int)f.size();
            for (int o : f)
              if (d2_Objects[o].value == smith->Slot) ClickOn(o);
          }});
  EXPECT_EQ(ob_ChooseGebaeudePerson(g, nullptr, io_Literal("Whom?"), nullptr), smith);
  EXPECT_EQ(frames, 2);
  ExpectShots();
  EXPECT_EQ(ob_ChooseGebaeudePerson(nullptr, nullptr, 0, nullptr), nullptr);
  // Besides a missing building, a town building without an occupant must also give no person.
  GebaeudeInst* hall = gm_CreateGebaeude(36, GM_NO_SLOT);
  ASSERT_NE(hall, nullptr);
  EXPECT_EQ(ob_ChooseGebaeudePerson(hall, nullptr, 0, nullptr), nullptr) << "a town building";
}

TEST_F(ChooserPanelsTest, TheTownStatisticsAndThePlayersCompared) {
  // Fills the whole history by formula, so the picture is the same every time. The sine takes the
  // mood above and below zero, the population climbs from 600 to 1200, and unemployment and crime
  // run in opposite directions.
  for (int k = 0; k < SIM_HISTORY; k++) {
    SimHistoryEntry& e = sim_History[k];
    e.population = 600 + 40 * k;
    e.satisfaction = 0.4f * std::sin((float)k * 0.7f);
    e.unemployment = 0.1f + 0.01f * (float)k;
    e.crime = 0.3f - 0.015f * (float)k;
    e.homelessness = 0.05f;
  }
  gm_Now = GameTime{24, 10, 0, 0};
  sim_ActualPopulation = 1250.0f;
  sim_Stats.actual = 1250.0f;
  sim_Stats.satisfaction = 0.3f;
  sim_Stats.crime = 0.1f;
  sim_Stats.unemployment = 0.25f;
  sim_Stats.homelessness = 0.05f;
  // Five low bits, one for each line of the chart, so that the picture shows them all.
  ob_ChartLines = 0x1F;
  Script({[] { Snap("statistik_stadt.png"); }});
  ob_StatistikStadt();
  const char* names[3] = {"Konrad", "Jakob", "Ulrich"};
  for (int i = 0; i < 3; i++) {
    PlayerRecord* p = Person(5, 0, names[i], "Fugger");
    // Each rival gets his own coat of arms and a first talent of 0, 60 or 120, so mixed-up columns
    // or bars would show in the picture.
    p->Wappen = 1344 + i;
    p->Talente[0] = (uint8_t)(60 * i);
  }
  me->Talente[1] = 200;
  Script({[] { Snap("pcompare.png"); }});
  ob_PlayerCompare(me->Slot);
  ExpectShots();
}

TEST_F(ChooserPanelsTest, ThePlayerStatisticsTabsAndABuildingsDetail) {
  GebaeudeInst* smithy = gm_CreateGebaeude(41, me->Slot);
  GebaeudeInst* bakery = gm_CreateGebaeude(23, me->Slot);
  ASSERT_TRUE(smithy && bakery);
  gm_SetGebaeudeOwner(smithy, me->Slot, me->Slot);
  gm_SetGebaeudeOwner(bakery, me->Slot, me->Slot);
  smithy->Budget = gm_ToTownCurrency(3000, gm_CurrentTown);
  PlayerRecord* master = Person(1, 0, "Michel", "Schmid");
  master->Beruf = 1;
  master->Arbeitsplatz = gm_GebHandle(smithy);
  master->MeisterState[1] = 1200;
  // A credit the player owes to a lender's house.
  GebaeudeInst* lender = gm_CreateGebaeude(23, GM_NO_SLOT);
  ASSERT_NE(lender, nullptr);
  snprintf(lender->Name, sizeof lender->Name, "Zum goldenen Pfennig");
  // The entry is filled by hand, with the lender's building id at offset 0 and the debtor's person
  // id at offset 4. Handlungen_LAST is raised to 3 below so that a scan reaches it.
  Handlung& credit = Handlungen[3];
  memset(&credit, 0, sizeof credit);
  credit.Typ = 35;
  credit.Id = 7003;
  credit.Target = lender->GebID;
  he_SetI32(credit.Data, 0, lender->GebID);
  he_SetI32(credit.Data, 4, me->PlayerID);
  he_SetI32(credit.Data, 8, 5000);
  he_SetI32(credit.Data, 12, 6);
  he_SetI32(credit.Data, 20, 4);
  Handlungen_LAST = 3;
  static int rows, detail_open;
  rows = detail_open = 0;
  ob_StatsTab = 0;
  // Walks through the tabs by switching the radio group, with an empty step after each switch so
  // that the new tab is built and drawn before its picture is taken.
  Script({[] { Snap("player_stats_money.png"); },
          [] {
            // The group's index isn't known here, so it is recognised by having as many members as
            // there are tabs.
            for (int g = 0; g < D2_MAX_RADIO; g++)
              if (d2_RadioGroups[g].count == OB_STATS_TABS) d2_SetRadioGroup(g, 1);
          },
          [] {},
          [] {
            Snap("player_stats_buildings.png");
            for (int g = 0; g < D2_MAX_RADIO; g++)
              if (d2_RadioGroups[g].count == OB_STATS_TABS) d2_SetRadioGroup(g, 2);
          },
          [] {},
          [] {
            Snap("player_stats_masters.png");
            // Read while the masters tab is open. The bakery adds no row because nobody works
            // there as its master.
            rows = ob_MasterRowCount;
          }});
  ob_PlayerStats(me->Slot);
  EXPECT_EQ(rows, 1) << "the smithy's master; the bakery has none";
  EXPECT_EQ(ob_StatsTab, 2) << "the tab is remembered";
  ExpectShots();
  int texts[12];
  int32_t values[12];
  // The bakery has had no income or expenses, so of the detail lines one is left.
  ASSERT_EQ(ob_GebaeudeDetailLines(bakery, me, texts, values), 1) << "an empty balance shows the condition only";
  EXPECT_EQ(texts[0], 160);
  // Without a building run by a master the masters tab is disabled.
  master->Arbeitsplatz = 0;
  static int masters_enabled;
  masters_enabled = -1;
  // Starts from the tab that is about to be disabled, so the panel has to correct the remembered
  // value itself.
  ob_StatsTab = 2;
  Script({[] {
    for (int g = 0; g < D2_MAX_RADIO; g++)
      if (d2_RadioGroups[g].count == OB_STATS_TABS) {
        // The third member of the group is the masters button. A result of -1 would mean that the
        // group or its button was missing, not that it was disabled.
        const int b = d2_RadioGroups[g].members[2];
        masters_enabled = b >= 0 ? !d2_Objects[b].disabled : -1;
      }
  }});
  ob_PlayerStats(me->Slot);
  EXPECT_EQ(masters_enabled, 0);
  EXPECT_EQ(ob_StatsTab, 0) << "a remembered masters tab falls back to money";
}

}  // namespace
