// Message boxes in the event bar on a headless interface: a box appears as
// a button with its form, expires, is answered by an injected click, and a
// cutscene box's choice goes out as a command; the bar stays compact.
#include <SDL.h>

#include <string>

#include "cm.h"
#include "cut.h"
#include "d2_internal.h"
#include "di.h"
#include "frame_test_util.h"
#include "gm.h"
#include "gs.h"
#include "he_bar.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "he_unrest.h"
#include "io.h"
#include "model_fixture.h"
#include "txt.h"
#include "ui_test_util.h"

namespace {

// The one cutscene the bar can find here: find_cut returns it for its own id and null for others.
// SetUp resets it to id 77, and a test sets its flags and start to suit.
CutsceneEntry g_cut;
// Counts the direct calls of leave_cut, which tells leaving a cutscene at once from leaving it by
// a command.
int g_left;
CutsceneEntry* find_cut(int32_t id) { return id == g_cut.id ? &g_cut : nullptr; }
void leave_cut(CutsceneEntry*, int32_t) { ++g_left; }

// A demo game with one player, me, whose event bar is shown. A box takes two stages: Post sends
// the request and Step executes it, which makes the action; the next Frame runs the action, which
// opens its form in a bar slot. Clicks are injected as SDL input and take effect in Frame as well.
class BarTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // A failed ASSERT in the base set-up only returns from that function, so each stage has to be
    // checked here before the next one builds on it.
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    // SDL reads this variable when its video part starts, so it has to be set before di_Init. The
    // offscreen driver needs no display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(di_Init(nullptr, nullptr, 1), 1);
    di_SetMouseSpeed(0);
    // Click moves the mouse by the difference between the cursor and its goal, so the cursor
    // starts at a known place and may reach the whole screen.
    di_SetCursorArea(0, 0, SW - 1, SH - 1);
    di_SetCursorPos(0, 0);
    di_PointerFollow = 1;
    d2_ClickSound = nullptr;
    ASSERT_EQ(gm_LoadTables(DemoFolder().c_str()), 0) << err_LastMessage();
    gm_Now = GameTime{2, 8, 0, 0};
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    he_ResetServices();
    he_FreeAll();
    ASSERT_EQ(he_Init(), 0);
    he_NextId = 1;
    he_EventBarCreate();
    me = &gm_Players[gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0)];
    he_EventBarShow(me->Slot);
    ASSERT_GE(he_BarForm, 0) << err_LastMessage();
    g_cut = CutsceneEntry{};
    g_cut.id = 77;
    g_left = 0;
    // The message boxes reach cutscenes through these two functions, so the test needs no real
    // cutscene.
    he_CutSvc = {find_cut, leave_cut};
  }
  void TearDown() override {
    // The bar goes first, while the actions its slots point at still exist; the tables and players
    // go only after the actions.
    he_EventBarDestroy();
    he_FreeAll();
    he_CutSvc = {};
    he_ResetServices();
    cm_Reset();
    gm_FreeTables();
    gm_ResetPlayers();
    di_Shutdown();
    UiFixture::TearDown();
  }
  // One round of the command queue. What is posted while a command executes goes out with the next
  // Step at the earliest, so callers that expect follow-up commands run several.
  static void Step() {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  // One frame of the town view: input, pointer, the every-frame actions.
  // In the order of the frame step: input, pointer, the bar's hover, the
  // every-frame actions, drawing, then the mouse data of the next frame.
  static void Frame() {
    tb_TimerTick();
    di_NextInputEvent();
    d2_UpdatePointer();
    he_EventBarUpdateHover();
    he_RunFrameList();
    d2_DrawAll(1);
    di_ReadMouse();
    if (di_PointerFollow) d2_SetPointerPos(di_CursorX, di_CursorY);
  }
  // Finds the new box by its type and target, so boxes that are alive together need different
  // targets for the right one to come back. The result is null when the command made no box on
  // this machine.
  Handlung* Post(const char* text, int flags = 0, int32_t target = 5) {
    int s = he_MessageBox(me->PlayerID, target, text, flags, he_MessageIcon, nullptr);
    EXPECT_GE(s, 0) << err_LastMessage();
    Step();
    return he_ff_Handlung(2, HE_KEY_TYP, HE_MESSAGEBOX, HE_KEY_TARGET, target);
  }
  // Moves the pointer onto an object and clicks it over a few frames.
  void Click(int object) {
    const d2_Object& o = d2_Objects[object];
    // The motion is relative and aims at the object's centre: with the cursor at x 0, an object at
    // x 100 that is 40 wide gives a motion of 120.
    Motion(o.x + o.width / 2 - di_CursorX, o.y + o.height / 2 - di_CursorY);
    // Two frames are needed before the press: the first ends by handing the new cursor place to
    // the pointer, and only the second runs d2_UpdatePointer with it. Press and release then get a
    // frame each, so that they are seen as two events.
    Frame();
    Frame();
    Button(SDL_BUTTON_LEFT, true);
    Frame();
    Button(SDL_BUTTON_LEFT, false);
    Frame();
  }
  // The object of a form's window whose click reports the id.
  static int ObjectOf(int form, int id) {
    // Looks through the form's first four window places and skips the empty ones. The first object
    // in use with the id wins; -1 means that there is none, which callers check before they click.
    for (int n = 0; n < 4; ++n) {
      int w = d2_GetFormWindow(form, n);
      if (w < 0) continue;
      for (int i = 0; i < d2_Windows[w].object_count; i++) {
        int o = d2_Windows[w].objects[i];
        if (d2_Objects[o].in_use && d2_ObjectId(d2_Objects[o]) == id) return o;
      }
    }
    return -1;
  }
  PlayerRecord* me = nullptr;
};

TEST_F(BarTest, ABoxAppearsInTheBarAndExpiresAfterEightHoursPastSix) {
  // The late hour is chosen so that the plain eight hours end in the night and the rule for times
  // before six applies.
  gm_Now = GameTime{2, 20, 0, 0};
  Handlung* h = Post("Die Ernte ist eingebracht.");
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(he_GetText(h), "Die Ernte ist eingebracht.");
  // The unary plus passes the field's value instead of a reference to the field, and a small
  // integer becomes an int, so a failure prints a number and not a character.
  EXPECT_EQ(+h->State, 0);
  Frame();
  EXPECT_EQ(+h->State, 1);
  ASSERT_EQ(he_EventBarCount(), 1);
  EXPECT_EQ(he_BarSlotOf(h), &Event_Leiste[0]);
  EXPECT_GE(+Event_Leiste[0].form, 0);
  EXPECT_STREQ(d2_Forms[Event_Leiste[0].form].name, "misc\\EventMessagebox") << d2_Forms[Event_Leiste[0].form].name;
  // 20:00 + 8 hours is 4:00, before 6:00: 8 more, 12:00 of the next round.
  EXPECT_EQ(+h->Next.round, 3);
  EXPECT_EQ(+h->Next.hour, 12);
  // The limit itself still belongs to the box's life: at exactly 12:00 it stays, and the smallest
  // step past that removes the action and frees its slot.
  gm_Now = GameTime{3, 12, 0, 0};
  Frame();
  EXPECT_NE(he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX), nullptr) << "not later than its time yet";
  gm_Now = GameTime{3, 12, 0, 1};
  Frame();
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX), nullptr);
  EXPECT_EQ(he_EventBarCount(), 0);
}

TEST_F(BarTest, AnInjectedClickOnTheOkButtonClosesTheBox) {
  Handlung* h = Post("Ein Brief ist angekommen.", HE_MB_SELECT);
  ASSERT_NE(h, nullptr);
  Frame();
  ASSERT_EQ(+h->State, 1);
  int form = Event_Leiste[0].form;
  // The click below needs a form that is on the screen. Boxes posted without HE_MB_SELECT have to
  // be selected through the bar first.
  ASSERT_TRUE(d2_Forms[form].shown) << "box flag 8 selects the box as it opens";
  int ok = ObjectOf(form, HE_MB_TEXT_BUTTON);
  ASSERT_GE(ok, 0);
  Click(ok);
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX), nullptr) << err_LastMessage();
  EXPECT_EQ(he_EventBarCount(), 0);
}

TEST_F(BarTest, TheChoiceOfACutsceneBoxGoesOutAsACommand) {
  // A network game: leaving a cutscene that has not started is command 42.
  he_Svc.game_mode = [] { return uint32_t{HE_MODE_NETWORK}; };
  // The cutscene starts in round 5 while the clock stands in round 2, so it counts as not started.
  g_cut.flags = 0;
  GameTime later{5, 8, 0, 0};
  memcpy(g_cut.start, &later, sizeof later);
  Handlung* h = Post("Der Rat tagt.", HE_MB_CUT | HE_MB_SELECT | HE_MB_QUICKJUMP, 9);
  ASSERT_NE(h, nullptr);
  // The post has no argument for the cutscene, so its id is written into the action's data. This
  // must happen before the first Frame, which opens the box.
  he_SetI32(h->Data, HE_MB_CUTSCENE, 77);
  Frame();
  ASSERT_EQ(+h->State, 1);
  EXPECT_STREQ(d2_Forms[Event_Leiste[0].form].name, "misc\\EventMessagebox_QJ");
  // Posted at 8:00 of round 2, the box ends at 8:00 of round 3. A plain box would end after eight
  // hours, at 16:00 of round 2.
  EXPECT_EQ(+h->Next.round, 3) << "a cutscene box lives 24 hours";
  int cancel = ObjectOf(Event_Leiste[0].form, HE_MB_CANCEL_BUTTON);
  ASSERT_GE(cancel, 0);
  // Click runs frames but no Step, so the command stays in the outgoing queue, where its count and
  // its record can be read.
  int before = cm_OutgoingCount();
  Click(cancel);
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX), nullptr);
  ASSERT_EQ(cm_OutgoingCount(), before + 1);
  const cm_Command* c = nullptr;
  // The slot the command took is not known, so the whole queue is searched for its number. Its
  // data hold the cutscene id at byte 16 and the leaving player's id at byte 20.
  for (int s = 0; s < CM_SLOTS; ++s)
    if (cm_OutRecords[s].Id == 42) c = &cm_OutRecords[s];
  ASSERT_NE(c, nullptr) << "command 42 leaves the cutscene";
  EXPECT_EQ(cm_GetI32(c, 16), 77);
  EXPECT_EQ(cm_GetI32(c, 20), +me->PlayerID);
  // In a quick start the player leaves at once, without a command.
  he_Svc.game_mode = [] { return uint32_t{HE_MODE_QUICK}; };
  h = Post("Der Rat tagt wieder.", HE_MB_CUT | HE_MB_SELECT, 10);
  ASSERT_NE(h, nullptr);
  he_SetI32(h->Data, HE_MB_CUTSCENE, 77);
  Frame();
  // Closes the box without a click: the slot is marked as selected, the close is requested, and
  // the next Frame carries it out.
  he_BarSelected = &Event_Leiste[0];
  he_BarCloseRequest = 1;
  Frame();
  // One call in the whole test also shows that the network case above did not leave the cutscene
  // directly.
  EXPECT_EQ(g_left, 1);
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX), nullptr);
}

TEST_F(BarTest, SeventeenBoxesEvictTheOldestAndDetachingKeepsTheBarCompact) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 17; ++i) {
    Handlung* h = Post(("Nachricht " + std::to_string(i)).c_str(), 0, 100 + i);
    ASSERT_NE(h, nullptr) << i;
    ids.push_back(+h->Id);
    Frame();
    // The clock moves on between the posts, so the boxes differ in age and it is clear which is
    // the oldest.
    gm_AddTime(&gm_Now, 0, 1, 0);
  }
  // The bar has 16 slots. The seventeenth box pushes out the action with ids[0], the others move
  // up, and the newest stands in the last slot, 15.
  EXPECT_EQ(he_EventBarCount(), 16);
  EXPECT_EQ(he_FindById(ids[0]), nullptr) << "the one posted first made room";
  EXPECT_EQ(+Event_Leiste[15].action->Id, ids[16]);
  // Detaching slot 3 of 6 moves the later buttons 32 pixels to the left.
  he_EventBarDestroy();
  he_FreeAll();
  he_EventBarCreate();
  he_EventBarShow(me->Slot);
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(Post("x", 0, 200 + i), nullptr);
    Frame();
  }
  ASSERT_EQ(he_EventBarCount(), 6);
  // The place and the action of slot 4 are noted before the detach, because afterwards that box is
  // found in slot 3.
  int x4 = d2_Objects[Event_Leiste[4].button].x;
  Handlung* moved = Event_Leiste[4].action;
  Handlung* gone = Event_Leiste[3].action;
  // Detaching comes before freeing, so that no slot is left pointing at a freed action.
  he_EventBarDetach(gone);
  he_Free(gone);
  EXPECT_EQ(he_EventBarCount(), 5);
  EXPECT_EQ(+Event_Leiste[3].action, moved);
  EXPECT_EQ(he_BarSlotOf(moved), &Event_Leiste[3]);
  EXPECT_EQ(d2_Objects[Event_Leiste[3].button].x, x4 - HE_BAR_BUTTON);
  // The five boxes left fill slots 0 to 4, so the former last slot must be empty.
  EXPECT_EQ(+Event_Leiste[5].action, nullptr);
}

TEST_F(BarTest, AHelpBoxStopsTheTimeWhileItIsOpenInSinglePlayer) {
  tb_Paused = 0;
  Handlung* h = Post("Hilfe", HE_MB_HELP | HE_MB_SELECT);
  ASSERT_NE(h, nullptr);
  Frame();
  EXPECT_EQ(tb_Paused.load(), 1);
  // Selecting nothing closes the open box, and with it the reason for the pause ends.
  he_EventBarSelect(nullptr);
  EXPECT_EQ(tb_Paused.load(), 0);
  // The mode is exchanged while the box exists: it is asked for when a box is selected, so the
  // same help box no longer pauses the game.
  he_Svc.game_mode = [] { return uint32_t{HE_MODE_NETWORK}; };
  he_EventBarSelect(&Event_Leiste[0]);
  EXPECT_EQ(tb_Paused.load(), 0) << "in a network game time never stops";
}

TEST_F(BarTest, ABoxForAnotherMachinesPlayerIsNotMadeHere) {
  // A player of kind 7 belongs to another machine: the post is accepted and the command runs, but
  // no box is made here. For kind 1, further down, the post itself is refused with -1.
  PlayerRecord& other = gm_Players[gm_CreatePlayer(7, -1, -1, 30, nullptr, 0, 0, 0)];
  int s = he_MessageBox(other.PlayerID, 3, "Fuer dich", 0, 0, nullptr);
  ASSERT_GE(s, 0);
  Step();
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX), nullptr);
  PlayerRecord& master = gm_Players[gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0)];
  EXPECT_EQ(he_MessageBox(master.PlayerID, 3, "nie", 0, 0, nullptr), -1);
  // A contact name must fit 48 bytes with its zero.
  std::string c47(47, 'k'), c48(48, 'k');
  // 47 characters and the zero fill the 48 bytes exactly; 48 characters would need 49.
  ASSERT_GE(he_MessageBoxQuickjump(me->PlayerID, 4, "a", 0, 0, 1, -1, c47.c_str(), nullptr), 0);
  ASSERT_GE(he_MessageBoxQuickjump(me->PlayerID, 6, "b", 0, 0, 1, -1, c48.c_str(), nullptr), 0);
  // The message is read straight after the post that set it, before later calls can replace it.
  EXPECT_NE(strstr(err_LastMessage(), "contactname is too long"), nullptr);
  Step();
  Handlung* a = he_ff_Handlung(1, HE_KEY_TARGET, 4);
  Handlung* b = he_ff_Handlung(1, HE_KEY_TARGET, 6);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->Data + HE_MB_CONTACT)), c47);
  EXPECT_EQ(+b->Data[HE_MB_CONTACT], 0) << "a name too long is left out, the box still sent";
}

// The demo texts carry the captions, law lines, news and poem texts at the
// numbers the game asks for, in both languages.
// The chronicle's donation call and stake offer: the owner's answer in the
// box moves the money to the town's owner record.
class ChronicleBoxBarTest : public BarTest {
 protected:
  void Open(int type) {
    // The game plays with its texts loaded; the box's buttons are labelled
    // from them.
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", "english");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    town = &gm_Players[gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0)];
    other = &gm_Players[gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0)];
    saved_town = gm_StadtHerr;
    gm_StadtHerr = town->PlayerID;
    // Gives the owner money, so that the shares of his wealth the tests work out are above zero
    // and can be paid.
    ASSERT_NE(gm_AddObjekt(me->PlayerID, gm_GetTownCoin(0), 10000), nullptr) << err_LastMessage();
    HandlungRequest r{};
    r.Typ = static_cast<uint8_t>(type);
    r.Owner = me->PlayerID;
    r.Target = me->PlayerID;
    r.Start = gm_Now;
    r.Flags = HE_FLAG_PERSONAL | HE_FLAG_FRAME;
    // -1 marks a participant's place as empty; the zero left by the initialiser would not.
    for (int32_t& t : r.Teilnehmer) t = -1;
    ASSERT_GE(cm_RequestCreateHE(&r), 0) << err_LastMessage();
    Step();
    Step();
    Frame();
    ASSERT_EQ(he_EventBarCount(), 1) << err_LastMessage();
    EXPECT_STREQ(d2_Forms[Event_Leiste[0].form].name, "Berufe\\Messagebox_Meisterpruefung");
    Frame();
    EXPECT_EQ(he_EventBarCount(), 1) << "it waits for the owner's answer";
  }
  void Answer(int button) {
    // These boxes do not open by themselves, so the slot is selected and drawn once before its
    // button can be clicked.
    he_EventBarSelect(&Event_Leiste[0]);
    Frame();
    const int o = ObjectOf(Event_Leiste[0].form, button);
    ASSERT_GE(o, 0);
    Click(o);
    // The answer is carried out by commands that may post others, so several rounds run before the
    // caller looks at the result.
    for (int i = 0; i < 6; ++i) Step();
  }
  void TearDown() override {
    gm_StadtHerr = saved_town;
    txt_CloseText();
    BarTest::TearDown();
  }
  PlayerRecord* town = nullptr;
  PlayerRecord* other = nullptr;
  int32_t saved_town = -1;
};

TEST_F(ChronicleBoxBarTest, ADonationPaysThreePercentAndWinsFavourARefusalLosesIt) {
  struct {
    int button;
    bool paid;
    // The tests below use only the sign: above zero the opinion must rise, otherwise it must fall.
    int opinion;
  } cases[] = {{HE_MB_TEXT_BUTTON, true, 8}, {HE_MB_CANCEL_BUTTON, false, -6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Open(84);
    if (HasFatalFailure()) return;
    const int32_t cash = gm_GetListMoney(gm_ListOf(me));
    // Worked out before the answer, because the payment changes the wealth. The cast drops the
    // fraction: a wealth of 10050 gives 301.5 and so a gift of 301.
    const int32_t gift = static_cast<int32_t>(gm_GetPlayerWealth(me->Slot) * 0.03);
    ASSERT_GT(gift, 0);
    // The opinion is that of a third person who is neither the giver nor the town's owner, so a
    // change shows that the answer is noticed by others.
    const int before = gm_Opinion[other->Slot][me->Slot];
    Answer(c.button);
    EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, 84), nullptr);
    EXPECT_EQ(he_EventBarCount(), 0);
    EXPECT_EQ(gm_GetListMoney(gm_ListOf(me)), c.paid ? cash - gift : cash);
    const int after = gm_Opinion[other->Slot][me->Slot];
    if (c.opinion > 0) {
      EXPECT_GT(after, before);
    } else {
      EXPECT_LT(after, before);
    }
    gm_FreeObjektList(gm_ListOf(town));
  }
}

TEST_F(ChronicleBoxBarTest, TakingTheStakePaysFivePercentAndStartsTheVenture) {
  Open(85);
  if (HasFatalFailure()) return;
  const int32_t cash = gm_GetListMoney(gm_ListOf(me));
  const int32_t stake = static_cast<int32_t>(gm_GetPlayerWealth(me->Slot) * 0.05);
  ASSERT_GT(stake, 0);
  Answer(HE_MB_TEXT_BUTTON);
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, 85), nullptr);
  EXPECT_EQ(gm_GetListMoney(gm_ListOf(me)), cash - stake);
  // The town's owner was created without coins, so his whole money is the stake.
  EXPECT_EQ(gm_GetListMoney(gm_ListOf(town)), stake);
  Handlung* venture = he_ff_Handlung(1, HE_KEY_TYP, 86);
  ASSERT_NE(venture, nullptr);
  // The new action carries its first value in byte 0 and the stake paid as a 32-bit number from
  // byte 4.
  EXPECT_EQ(+venture->Data[0], 4);
  EXPECT_EQ(he_GetI32(venture->Data, 4), stake);
  // The mask leaves just these two flags, so both must be set while other flags may have any
  // value.
  EXPECT_EQ(venture->Flags & (HE_FLAG_ROUNDSTART | HE_FLAG_PERSONAL), HE_FLAG_ROUNDSTART | HE_FLAG_PERSONAL);
}

TEST_F(BarTest, TheDemoTextsStandAtTheirNumbers) {
  for (const char* lang : {"english", "german"}) {
    io_SetLanguage(lang);
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", lang);
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    bool en = lang[0] == 'e';
    // The ids are written as a base plus a code: 294 + 51 is text 345, and 4154 + 5 * 8 is text
    // 4194, the name of law 8, with five texts to a law. Law 8 is read again below through
    // gs_GetGesetzText.
    struct Case {
      int id;
      const char* en;
      const char* de;
    } cases[] = {
        {125, "OK", "OK"},
        // The profession names by code, six levels to a group: 51 is the
        // smiths' first level, 46 their last; women's names follow 76 on.
        {294 + 51, "Apprentice Smith", "Schmiedelehrling"},
        {294 + 46, "Grand Master Smith", "Erster Schmiedemeister"},
        {294 + 76 + 50, "Journeywoman Smith", "Schmiedegesellin"},
        {294 + 18, "Novice", "Novize"},
        {294 + 76 + 13, "Abbess", "Aebtissin"},
        {294 + 31, "Woodcutter", "Holzfaeller"},
        {294 + 76, "Labourer", "Tageloehner"},
        {6071, "Go there", "Hingehen"},
        {6073, "News", "Neuigkeit"},
        {4154 + 5 * 8, "Tax on wealth", "Vermoegenssteuer"},
        {4154 + 5 * 25, "Extortion", "Erpressung"},
        {4131, "forbidden", "verboten"},
        {6724, "Poem 1", "Gedicht 1"},
        {6874, "Poem 51", "Gedicht 51"},
        {7345, "The town is free of the plague.", "Die Stadt ist frei von der Pest."},
        {4819, "Skill", nullptr},  // the text after the laws stays where it was
    };
    for (const Case& c : cases) {
      const char* want = en ? c.en : c.de;
      // A null text means that the case is not checked in this language.
      if (!want) continue;
      ASSERT_NE(txt_Texts[c.id], nullptr) << lang << " " << c.id;
      EXPECT_STREQ(txt_Texts[c.id], want) << lang << " " << c.id;
    }
    char line[128];
    he_Init();
    gs_Init();
    // The two laws cover both forms of a law's value: law 8 prints a number, law 3 a word, the
    // same one that stands at text 4131.
    ASSERT_EQ(gs_GetGesetzText(line, sizeof line, 8), 1);
    EXPECT_STREQ(line, en ? "Tax on wealth: 10" : "Vermoegenssteuer: 10");
    ASSERT_EQ(gs_GetGesetzText(line, sizeof line, 3), 1);
    EXPECT_STREQ(line, en ? "Carrying weapons: forbidden" : "Waffentragen: verboten");
    txt_CloseText();
  }
}

}  // namespace

// A purchase offer for a building of the human player opens its question in
// the bar; his click on OK sells the building to the bidder.
// The siege's question to its helper: the answer reaches only a siege of
// the dialog's own owner, whatever action id the dialog carries.
TEST_F(ChronicleBoxBarTest, ASiegeConfirmationReachesOnlyItsOwnersSiege) {
  io_SetLanguage("english");
  snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", "english");
  ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
  other = &gm_Players[gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0)];
  // Makes a siege for the player and returns its action. The request slot gives the new action's
  // id once the command is done; otherwise the result is null, which the caller checks.
  auto siege_of = [&](const PlayerRecord* p) -> Handlung* {
    HandlungRequest r{};
    r.Typ = HE_EVT_BELAGERUNG;
    r.Owner = p->PlayerID;
    r.Target = -1;
    r.Start = gm_Now;
    r.Flags = HE_FLAG_LOCAL;
    for (int32_t& t : r.Teilnehmer) t = -1;
    he_SetI32(r.Daten, 0, p->PlayerID);
    const int slot = cm_RequestCreateHE(&r);
    Step();
    return cm_GetRequestState(slot) == CM_DONE ? he_FindById(cm_GetRequestResult(slot)) : nullptr;
  };
  Handlung* mine = siege_of(me);
  Handlung* theirs = siege_of(other);
  ASSERT_TRUE(mine && theirs);
  // The order matters: the other owner's siege is tried first, while the own siege has no answer
  // yet. The other way round, the 1 from the own siege would still stand when the second pass
  // expects 0.
  for (Handlung* target : {theirs, mine}) {
    SCOPED_TRACE(target == mine ? "own siege" : "another owner's siege");
    HandlungRequest r{};
    r.Typ = HE_BESTAETIGUNG_MSG;
    r.Owner = me->PlayerID;
    r.Target = -1;
    r.Start = gm_Now;
    r.Flags = HE_FLAG_PERSONAL | HE_FLAG_FRAME;
    for (int32_t& t : r.Teilnehmer) t = -1;
    // The dialog's data name the player at byte 0 and the siege it asks about at byte 4. In the
    // first pass that id belongs to a siege of someone else.
    he_SetI32(r.Daten, 0, me->PlayerID);
    he_SetI32(r.Daten, 4, target->Id);
    ASSERT_GE(cm_RequestCreateHE(&r), 0) << err_LastMessage();
    Step();
    Step();
    Frame();
    ASSERT_EQ(he_EventBarCount(), 1) << err_LastMessage();
    Answer(HE_MB_TEXT_BUTTON);
    EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, HE_BESTAETIGUNG_MSG), nullptr) << "the answer closes the dialog";
    EXPECT_EQ(he_EventBarCount(), 0);
    EXPECT_EQ(he_GetI32(theirs->Data, 4), 0) << "another owner's siege keeps its answer";
    // Byte 4 of a siege's data holds the helper's answer: 0 before one arrives, 1 after the click
    // on OK.
    EXPECT_EQ(he_GetI32(mine->Data, 4), target == mine ? 1 : 0);
  }
}

class OfferBarTest : public BarTest {};
TEST_F(OfferBarTest, TheOwnersClickOnOkSellsTheBuilding) {
  int prots[GM_GEB_PROTS];
  ASSERT_GT(gm_GetGebaeudeProtsOfType(2, prots), 0);
  GebaeudeInst* home = gm_CreateGebaeude(prots[0], me->Slot);
  ASSERT_NE(home, nullptr);
  gm_SetGebaeudeOwner(home, me->Slot, me->Slot);
  PlayerRecord* bidder = &gm_Players[gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0)];
  // The bidder's 9000 cover the 5000 he offers.
  ASSERT_NE(gm_AddObjekt(bidder->PlayerID, gm_GetTownCoin(0), 9000), nullptr) << err_LastMessage();
  HandlungRequest r{};
  r.Typ = 33;
  r.Owner = me->PlayerID;
  r.Target = -1;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_PERSONAL | HE_FLAG_FRAME;
  // The offer's data in order: the building's id, the price and the bidder's player id, copied as
  // three 32-bit values.
  const int32_t words[3] = {home->GebID, 5000, bidder->PlayerID};
  memcpy(r.Daten, words, sizeof words);
  ASSERT_GE(cm_RequestCreateHE(&r), 0) << err_LastMessage();
  Step();
  Step();
  Frame();
  ASSERT_EQ(he_EventBarCount(), 1) << err_LastMessage();
  EXPECT_STREQ(d2_Forms[Event_Leiste[0].form].name, "misc\\EventMessagebox_NULL");
  Frame();
  EXPECT_EQ(he_EventBarCount(), 1) << "it waits for the owner's answer";
  // The offer waits in the bar unselected, so its form has to be opened before the button can take
  // a click.
  he_EventBarSelect(&Event_Leiste[0]);
  Frame();
  const int ok = ObjectOf(Event_Leiste[0].form, HE_MB_TEXT_BUTTON);
  ASSERT_GE(ok, 0);
  Click(ok);
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, 33), nullptr);
  EXPECT_EQ(he_EventBarCount(), 0);
  // A building stores its owner and occupant as player slots, while the offer named the bidder by
  // player id.
  EXPECT_EQ(+home->Owner, +bidder->Slot) << err_LastMessage();
  EXPECT_EQ(+home->Occupant, +bidder->Slot) << "the owner lived there";
  // The seller had no coins before, so his whole money is the price.
  EXPECT_EQ(gm_GetListMoney(gm_ListOf(me)), 5000);
  EXPECT_FALSE(home->Flags & 0x0200);
}

