// The tutorial help texts and the tips: the help file's reader on the demo
// files and on files with bad lines, the boxes the two actions show and
// when they stop.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "actions_fixture.h"
#include "gm.h"
#include "he_help.h"
#include "he_msgbox.h"
#include "menu_options.h"
#include "os.h"
#include "txt.h"

namespace {

// Kept global because the message box hook is a plain function pointer and has no other place to
// store what it saw.
std::string g_box_text;
// Stands in for the real box. It keeps only the latest text and answers OK at once, so an error
// box cannot stop a test run.
int CaptureBox(const char* text, const char*, int) {
  g_box_text = text;
  return OS_IDOK;
}

// Counts the entries of the process's descriptor directory. The total includes the dot entries and
// the descriptor opendir itself holds, so only the difference between two calls means anything.
int OpenFiles() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

class HelpTest : public DemoTreeActionTest {
 protected:
  void SetUp() override {
    DemoTreeActionTest::SetUp();
    // he_GamePath is a global array, so its content is copied before it is overwritten. TearDown
    // writes it back, which also undoes the switch made by WriteHelpFile.
    saved_path_ = he_GamePath;
    snprintf(he_GamePath, sizeof he_GamePath, "%s", root_.c_str());
    menu_GameOptions.help_events = menu_GameOptions.hints = 1;
    g_box_text.clear();
    os_SetMessageBoxHandler(CaptureBox);
  }
  void TearDown() override {
    os_SetMessageBoxHandler(nullptr);
    snprintf(he_GamePath, sizeof he_GamePath, "%s", saved_path_.c_str());
    menu_GameOptions.help_events = menu_GameOptions.hints = 1;
    gm_Now = {};
    DemoTreeActionTest::TearDown();
  }
  // A help file of its own in a game folder of its own.
  std::string WriteHelpFile(const std::string& body) {
    std::string dir = testing::TempDir() + "help_test/";
    // The results of mkdir are not checked because the folders may remain from an earlier run. If
    // they could not be made, the fopen below fails and is reported.
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "tutorial").c_str(), 0755);
    FILE* f = fopen((dir + "tutorial/test_help.ini").c_str(), "w");
    // A fatal ASSERT needs a void function, and this one returns a string. Hence the EXPECT here
    // and the separate test of f.
    EXPECT_NE(f, nullptr);
    if (f) {
      fputs(body.c_str(), f);
      fclose(f);
    }
    // From here on he_OpenHelpEvents("test_help") finds the new file: the reader is given the bare
    // name, without the tutorial folder or the ending.
    snprintf(he_GamePath, sizeof he_GamePath, "%s", dir.c_str());
    return dir;
  }
  // The texts of the message boxes the actions have made so far.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    // A box without a text is listed as an empty string, so the number of boxes stays right and no
    // std::string is built from a null pointer.
    for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX); h; h = he_fn_Handlung())
      out.push_back(he_GetText(h) ? he_GetText(h) : "");
    return out;
  }
  // Runs the clock on minute by minute, carrying out the boxes' commands.
  void RunMinutes(int minutes) {
    // The clock goes on in single minutes and the due actions run after each one. One large jump
    // would hide the minute at which a box appears.
    for (int i = 0; i < minutes; ++i) {
      gm_AddTime(&gm_Now, 0, 1, 0);
      he_RunDue();
      Step();
    }
  }
  std::string saved_path_;
};

TEST_F(HelpTest, EveryProfessionsDemoFileNamesKnownTexts) {
  LoadTexts("german");
  if (HasFatalFailure()) return;
  for (const char* name : {"help_events_hw", "help_events_wirt", "help_events_alpa", "help_events_kirche",
                           "help_events_dieb"}) {
    SCOPED_TRACE(name);
    const int n = he_OpenHelpEvents(name);
    // This must be fatal: a missing file gives -1, which would be used as an index on the next
    // line.
    ASSERT_GE(n, 1);
    EXPECT_EQ(he_HelpEvents[n].text, 0) << "the table ends after the file's entries";
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(he_HelpEvents[i].round, 0) << "the demo's help comes in the first round";
      // The text field is a label index. 0 marks the end of the table and -1 an unknown label, so
      // only a positive number names a real text.
      ASSERT_GT(he_HelpEvents[i].text, 0);
      EXPECT_STRNE(txt_Get(he_HelpEvents[i].text), "");
    }
  }
  EXPECT_EQ(g_box_text, "");
}

TEST_F(HelpTest, ALongFileFillsTheTableAndBadLinesAreSkipped) {
  LoadTexts("german");
  if (HasFatalFailure()) return;
  std::string body = "// a comment line\n";
  body += "_HELP_EVENT_HW_1+0:0:8:" + std::string(300, '0') + "\n";  // too long for a help line
  body += "_HELP_EVENT_HW_1+0:0:24:0\n";                                 // no such hour
  body += "_HELP_EVENT_HW_1+0:0:8:-5\n";                                 // nor minute
  body += "_HELP_EVENT_HW_1+0:0:8\n";                                    // a field short
  body += "_NO_SUCH_LABEL+0:1:9:15\n";                                   // kept, but shows nothing
  body += "_HELP_EVENT_HW_1+0:0:9:0 // a note behind\n";                 // a comment anywhere skips it
  // These 200 valid lines carry the rounds 0 to 199, more than the table takes, so the reader has
  // to stop at its limit. The round also tells which line landed in which entry.
  for (int i = 0; i < 200; ++i) body += "_HELP_EVENT_HW_2+0:" + std::to_string(i) + ":10:20\n";
  WriteHelpFile(body);
  const int files = OpenFiles();
  EXPECT_EQ(he_OpenHelpEvents("test_help"), HE_HELP_ENTRIES);
  EXPECT_EQ(OpenFiles(), files) << "the file is closed";
  // The line with the unknown label is the first one kept, so the five bad lines before it took up
  // no entry.
  EXPECT_EQ(he_HelpEvents[0].text, -1);
  EXPECT_EQ(he_HelpEvents[0].round, 1);
  EXPECT_EQ(he_HelpEvents[0].hour, 9);
  EXPECT_EQ(he_HelpEvents[0].minute, 15);
  const int second = txt_GetLabelIndex("_HELP_EVENT_HW_2+0");
  ASSERT_GT(second, 0);
  EXPECT_EQ(he_HelpEvents[1].text, second);
  // Entry 0 is taken by the unknown label, which shifts the numbered lines by one: entry 1 holds
  // round 0, and the last entry, HE_HELP_ENTRIES - 1, holds round HE_HELP_ENTRIES - 2.
  EXPECT_EQ(he_HelpEvents[HE_HELP_ENTRIES - 1].round, HE_HELP_ENTRIES - 2);
  EXPECT_EQ(he_HelpEvents[HE_HELP_ENTRIES - 1].hour, 10);
  EXPECT_EQ(he_HelpEvents[HE_HELP_ENTRIES - 1].minute, 20);
}

TEST_F(HelpTest, AMissingFileSaysSoAndLeavesTheTableEmpty) {
  // A good file is loaded first. Without it an empty table after the failure would not show that
  // the old entries were cleared.
  he_OpenHelpEvents("help_events_hw");
  ASSERT_NE(he_HelpEvents[0].text, 0);
  const int files = OpenFiles();
  EXPECT_EQ(he_OpenHelpEvents("no_such_help_file"), -1);
  EXPECT_EQ(g_box_text, "he_OpenHelpEvents(): Could not open help-definition!");
  EXPECT_EQ(he_HelpEvents[0].text, 0);
  EXPECT_EQ(OpenFiles(), files);
}

TEST_F(HelpTest, TheHelpActionShowsItsProfessionsTextsAtTheirTimesAndOnlyWithTheOption) {
  LoadTexts("german");
  if (HasFatalFailure()) return;
  for (int option : {1, 0}) {
    SCOPED_TRACE(option);
    // The second pass must not count the boxes of the first, so all actions are dropped before the
    // option changes.
    he_FreeAll();
    Step();
    menu_GameOptions.help_events = static_cast<uint8_t>(option);
    PlayerRecord& me = Person(6);
    me.Beruf = static_cast<uint8_t>(gm_GetRankCode(4, 1));  // an innkeeper
    ASSERT_EQ(gm_GetProfessionGroup(me.Beruf), 4);
    gm_Now = {0, 6, 0, 0};
    HandlungRequest r = Request(HE_HELP_EVENTS, me.PlayerID, HE_FLAG_PERSONAL | HE_FLAG_LOCAL);
    r.Start = gm_Now;
    Handlung* h = Made(Create(r));
    ASSERT_NE(h, nullptr);
    const int32_t id = h->Id;
    // The unary plus hands gtest a promoted copy of the field, so that even a character-sized
    // field is printed as a number.
    EXPECT_EQ(+h->Next.hour, 8);
    EXPECT_EQ(+h->Next.minute, 30);
    // 149 minutes from 06:00 give 08:29, one minute before the entry is due. The two minutes after
    // that end at 08:31.
    RunMinutes(149);  // to 08:29
    EXPECT_TRUE(Boxes().empty());
    RunMinutes(2);
    if (option) {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0], txt_Get(txt_GetLabelIndex("_HELP_EVENT_WIRT_1+0")));
    } else {
      EXPECT_TRUE(Boxes().empty());
    }
    // Three more hours end at 11:31 and bring the second text. With the option off the action
    // still goes through its entries to the same end state, only without boxes.
    RunMinutes(3 * 60);
    EXPECT_EQ(Boxes().size(), option ? 2u : 0u);
    ASSERT_NE(he_FindById(id), nullptr);
    EXPECT_EQ(+he_FindById(id)->State, 1) << "nothing more after the last entry";
  }
}

TEST_F(HelpTest, TipsComeEveryEightToElevenHoursEachOnceAndEndAfterTheLast) {
  LoadTexts("german");
  if (HasFatalFailure()) return;
  PlayerRecord& me = Person(6);
  gm_Now = {0, 6, 0, 0};
  HandlungRequest r = Request(HE_TIPPS, me.PlayerID, HE_FLAG_PERSONAL | HE_FLAG_LOCAL);
  r.Start = gm_Now;
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  EXPECT_EQ(+h->Next.round, 0);
  EXPECT_EQ(+h->Next.hour, 8);
  // A set of 26 different numbers whose smallest is 0 and largest 25 holds each number in between,
  // so the order is a true permutation of the tips.
  std::set<int32_t> order(he_TipOrder, he_TipOrder + HE_TIPS);
  EXPECT_EQ(order.size(), 26u);
  EXPECT_EQ(*order.begin(), 0);
  EXPECT_EQ(*order.rbegin(), 25);
  // With the option off it looks again an hour later.
  menu_GameOptions.hints = 0;
  // 121 minutes lead to 08:01, past the first tip's time. The next look is then 60 minutes ahead,
  // at 09:01.
  RunMinutes(121);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(gm_TimeDiffMinutes(&gm_Now, &he_FindById(id)->Next), 60);
  menu_GameOptions.hints = 1;
  GameTime last = gm_Now;
  size_t seen = 0;
  // The limit allows 12 hours for each of the 26 tips, more than the longest gap of 11. Stopping
  // only at 27 boxes leaves room for a surplus tip to show up.
  for (int minute = 0; minute < 26 * 12 * 60 && Boxes().size() < 27; ++minute) {
    RunMinutes(1);
    if (Boxes().size() != seen) {
      seen = Boxes().size();
      // The first tip has no tip before it, so its distance is not checked; last still holds the
      // time at which the option came back on.
      if (seen > 1) {
        // A round counts as 24 hours here. From 20:00 in round 0 to 05:00 in round 1 this gives 24
        // + 5 - 20 = 9 hours.
        const int hours = (gm_Now.round - last.round) * 24 + gm_Now.hour - last.hour;
        EXPECT_GE(hours, 8);
        EXPECT_LE(hours, 11);
      }
      last = gm_Now;
    }
  }
  // A whole further day is longer than the largest gap, so a 27th tip would have come by its end.
  RunMinutes(24 * 60);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 26u) << "every tip once, no 27th";
  std::set<std::string> texts(boxes.begin(), boxes.end());
  EXPECT_EQ(texts.size(), 26u);
  for (int t = HE_TIP_FIRST_TEXT; t < HE_TIP_FIRST_TEXT + HE_TIPS; ++t)
    EXPECT_EQ(texts.count(txt_Get(t)), 1u) << t;
  ASSERT_NE(he_FindById(id), nullptr);
  EXPECT_EQ(+he_FindById(id)->State, 1);
}

TEST_F(HelpTest, TipsWaitFourRoundsWhileHelpTextsRun) {
  PlayerRecord& me = Person(6);
  me.Beruf = static_cast<uint8_t>(gm_GetRankCode(4, 1));
  // Starting in round 2 tells a wait of four rounds from a fixed round: the tips must come in
  // round 2 + 4 = 6.
  gm_Now = {2, 6, 0, 0};
  HandlungRequest r = Request(HE_HELP_EVENTS, me.PlayerID, HE_FLAG_PERSONAL | HE_FLAG_LOCAL);
  r.Start = gm_Now;
  ASSERT_NE(Made(Create(r)), nullptr);
  // The same request is used again with another type. The help action has to exist first, since
  // the tips choose their start time when they are created.
  r.Typ = HE_TIPPS;
  Handlung* tips = Made(Create(r));
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(+tips->Next.round, 6);
  EXPECT_EQ(+tips->Next.hour, 8);
}

TEST_F(HelpTest, TheCameraTourEndsAtOnceWithoutTheAutoTestSwitch) {
  PlayerRecord& me = Person(6);
  gm_Now = {0, 6, 0, 0};
  HandlungRequest r = Request(HE_KAMERA_TOUR, me.PlayerID, HE_FLAG_PERSONAL | HE_FLAG_LOCAL);
  r.Start = gm_Now;
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  // The id is kept instead of the pointer, because the action is expected to be gone when it is
  // looked up again.
  const int32_t id = h->Id;
  RunMinutes(61);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(me.Kind, 6);
}

}  // namespace
