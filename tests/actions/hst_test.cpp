// The town chronicle: dates, the two text variants, the tokens of the game
// texts, the command lines' groups, the choice of the entry due, the
// savegame section and the seed of the round start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cm_fixture.h"
#include "cm_queue.h"
#include "err.h"
#include "he_fio.h"
#include "he_session.h"
#include "hst.h"
#include "lc_stadt.h"
#include "nt.h"
#include "os.h"
#include "tb.h"
#include "txt.h"
#include "vfs.h"

namespace {

// Labels far above every demo text hold a chronicle written by the test.
constexpr int kBase = 18000;
// The month names that SetUp places at texts 80 to 91, where the date formatter takes them from,
// so the tests need no text file.
const char* const kMonths[12] = {"Januar", "Februar", "Maerz", "April", "Mai", "Juni",
                                 "Juli", "August", "September", "Oktober", "November", "Dezember"};

class ChronicleTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The chronicle functions refuse to work while no texts are open, so the flag is raised by
    // hand and restored in TearDown.
    saved_open_ = txt_IsOpen;
    txt_IsOpen = 1;
    for (int m = 0; m < 12; ++m) {
      saved_months_[m] = txt_Texts[80 + m];
      txt_Texts[80 + m] = kMonths[m];
    }
    saved_town_ = init_StadtRecords[0];
    memset(&init_StadtRecords[0], 0, sizeof init_StadtRecords[0]);
    strcpy(init_StadtRecords[0].Name, "Augsburg");
    gm_CurrentTown = 0;
    for (int g = 0; g < HST_GROUPS; ++g) hst_ResetGroup(g);
    // -1 means that no chronicle is loaded. A test has to call Labels before it parses anything.
    hst_FirstLabel = hst_LastLabel = hst_CurLabel = -1;
    hst_Mode = HST_HISTORIC;
    hst_WaitForSeed = 0;
    hst_LastTrace[0] = 0;
    // hst_Expand is a replaceable function pointer. Several tests put RecordingExpand there, and
    // TearDown takes it out again.
    saved_expand_ = hst_Expand;
  }
  void TearDown() override {
    // The table holds bare pointers, some into strings local to a test, so the whole range used by
    // the tests is cleared before the next one.
    for (int i = kBase; i < kBase + 64; ++i) txt_Texts[i] = nullptr;
    for (int m = 0; m < 12; ++m) txt_Texts[80 + m] = saved_months_[m];
    txt_IsOpen = saved_open_;
    init_StadtRecords[0] = saved_town_;
    hst_Expand = saved_expand_;
    hst_FirstLabel = hst_LastLabel = hst_CurLabel = -1;
    hst_Mode = HST_OFF;
    CommandTest::TearDown();
  }
  // The chronicle's labels, in order from the first.
  void Labels(const std::vector<const char*>& texts) {
    // Only the pointers are stored, so the strings must live as long as the labels are used. The
    // list counts in threes: date, text, command line.
    for (size_t i = 0; i < texts.size(); ++i) txt_Texts[kBase + i] = texts[i];
    hst_FirstLabel = hst_CurLabel = kBase;
    // The last label is inclusive: three texts end at kBase + 2. The cursor starts on the first.
    hst_LastLabel = kBase + (int)texts.size() - 1;
  }
  // Wraps a string as a text id of its own, so a case can be parsed without being one of the
  // chronicle's labels.
  static TextId Lit(const char* s) { return io_Literal(s); }

 private:
  int saved_open_ = 0;
  const char* saved_months_[12] = {};
  StadtRecord saved_town_{};
  hst_ExpandFn saved_expand_ = nullptr;
};

// ------------------------------------------------------------ dates

TEST_F(ChronicleTest, ADateGivesItsRoundAndTheTownsWayOfWritingIt) {
  // The content does not matter, but hst_ParseDate refuses everything while no chronicle is
  // loaded.
  Labels({"x"});
  struct Case {
    const char* label;
    int32_t round;
    const char* shown;
  } cases[] = {
      {"12.03.1402", 2, "Augsburg, 12 Maerz 1402"},
      {"00.06.1403", 3, "Augsburg, Juni 1403"},   // no day
      {"00.00.1404", 4, "Augsburg, 1404"},        // no day, no month
      {"17.00.1399", -1, "Augsburg, 1399"},       // no month outweighs the day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The outputs start with values no case expects, so one that was never written is noticed.
    int32_t round = 99;
    char out[HST_DATE_SIZE] = "unchanged";
    hst_CurDate[0] = 0;
    ASSERT_EQ(hst_ParseDate(Lit(c.label), HST_DATE_STORE | HST_DATE_FORMAT, &round, out, sizeof out), 1);
    // The round is the year minus 1400: 1402 gives 2, 1500 gives 100, and a year before that goes
    // negative, as 1399 gives -1.
    EXPECT_EQ(round, c.round);
    EXPECT_STREQ(out, c.shown);
    EXPECT_STREQ(hst_CurDate, c.label);
  }
  // Flag 4 copies the label as it is; without flag 1 the date is not kept.
  char out[HST_DATE_SIZE];
  strcpy(hst_CurDate, "kept");
  int32_t round = 0;
  ASSERT_EQ(hst_ParseDate(Lit("01.01.1500"), HST_DATE_COPY, &round, out, sizeof out), 1);
  EXPECT_STREQ(out, "01.01.1500");
  EXPECT_EQ(round, 100);
  EXPECT_STREQ(hst_CurDate, "kept");
}

TEST_F(ChronicleTest, ADateOfAnotherLengthOrWithoutTextIsRefused) {
  // Nine, eleven and ten characters: only a date of exactly ten is accepted. The trace names the
  // label by its distance from the chronicle's first one.
  Labels({"1.03.1402", "12.03.14021", "12.03.1402"});
  int32_t round = 0;
  char out[HST_DATE_SIZE];
  for (int label : {kBase, kBase + 1}) {
    hst_LastTrace[0] = 0;
    EXPECT_EQ(hst_ParseDate(label, HST_DATE_FORMAT, &round, out, sizeof out), 0) << label;
    EXPECT_EQ(std::string(hst_LastTrace),
              "hst_ParseDate() failed: Label " + std::to_string(label - kBase) + " is not a <<DATE>> ");
  }
  // With no flags set, nothing is written, so a null buffer of size 0 is accepted and the call
  // only checks the date and gives its round.
  EXPECT_EQ(hst_ParseDate(kBase + 2, 0, &round, nullptr, 0), 1);
  EXPECT_EQ(hst_ParseDate(kBase + 3, 0, &round, nullptr, 0), 0) << "past the chronicle's last label";
  hst_FirstLabel = -1;
  EXPECT_EQ(hst_ParseDate(kBase + 2, 0, &round, nullptr, 0), 0) << "no chronicle loaded";
  hst_FirstLabel = kBase;
  txt_IsOpen = 0;
  EXPECT_EQ(hst_ParseDate(kBase + 2, 0, &round, nullptr, 0), 0) << "no texts open";
}

// ------------------------------------------------------------ text variants

TEST_F(ChronicleTest, TheAlternativesGiveTheHistoricOrTheGameText) {
  Labels({"x"});
  struct Case {
    const char* text;
    const char* historic;  // null: a syntax error
    const char* game;      // null: refused
    bool traced_historic;
  } cases[] = {
      {"Im Jahr [der Pest#des Festes] bluehte die Stadt.", "Im Jahr der Pest bluehte die Stadt.",
       "Im Jahr des Festes bluehte die Stadt.", false},
      {"[a#b] und [c#d]", "a und c", "b und d", false},
      {"kein Wechsel", "kein Wechsel", "kein Wechsel", false},
      {"[#nur im Spiel]", "", "nur im Spiel", false},
      {"a # b", nullptr, nullptr, true},         // "#" outside brackets
      {"[a[b#c]]", nullptr, nullptr, true},      // "[" inside brackets
      {"[a#b#c]", nullptr, nullptr, true},       // a second "#"
      {"a ] b", nullptr, nullptr, true},         // "]" without "["
      {"[a b]", nullptr, nullptr, true},         // "]" without "#"
      {"[a#b", nullptr, nullptr, false},         // unclosed: the historic pass stays silent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char out[HST_TEXT_SIZE];
    hst_LastTrace[0] = 0;
    // The historic pass returns nothing. Its failure shows only in the empty output and the trace,
    // and for an unclosed bracket in the output alone.
    hst_ParseText_Real(out, sizeof out, Lit(c.text));
    EXPECT_STREQ(out, c.historic ? c.historic : "");
    EXPECT_EQ(strstr(hst_LastTrace, "hst_ParseText_Real() failed: Syntax Error in Label") != nullptr,
              c.traced_historic);
    hst_LastTrace[0] = 0;
    // The game pass takes the part behind the "#" and reports failure by its result, with a trace
    // for each faulty case, the unclosed bracket included.
    EXPECT_EQ(hst_ParseText_Fake_1st_Pass(out, sizeof out, Lit(c.text)), c.game ? 1 : 0);
    EXPECT_STREQ(out, c.game ? c.game : "");
    if (!c.game) {
      EXPECT_NE(strstr(hst_LastTrace, "hst_ParseText_Fake_1st_Pass() failed: Syntax Error in Label"), nullptr);
    }
  }
  // One character over the limit. Taking it off again below gives a label of exactly the allowed
  // length, so both sides of the limit are tried.
  std::string longest(HST_MAX_LABEL + 1, 'a');
  char out[HST_TEXT_SIZE];
  EXPECT_EQ(hst_ParseText_Fake_1st_Pass(out, sizeof out, Lit(longest.c_str())), 0);
  EXPECT_NE(strstr(hst_LastTrace, "is too long"), nullptr);
  hst_ParseText_Real(out, sizeof out, Lit(longest.c_str()));
  EXPECT_STREQ(out, "") << "a label past 6080 characters is not read";
  longest.pop_back();
  EXPECT_EQ(hst_ParseText_Fake_1st_Pass(out, sizeof out, Lit(longest.c_str())), 1) << "6080 characters still are";
}

// ------------------------------------------------------------ tokens

std::vector<std::string> g_tokens;
// The group handed to the latest expansion, by which a test sees what the command line chose.
HistorieGruppe* g_group = nullptr;
int g_fail_on = -1;  // the call (from 0) whose expansion fails
// Takes the place of the real expansion. It notes the token and puts it in angle brackets, so the
// output shows exactly where the cut was made.
int RecordingExpand(const char* token, char* out, size_t size, HistorieGruppe* group) {
  g_tokens.push_back(token);
  g_group = group;
  // The token is already in the list, so size minus one is the number of this call. Tests must
  // clear the list first, or the count goes on from the run before.
  if ((int)g_tokens.size() - 1 == g_fail_on) return 0;
  snprintf(out, size, "<%s>", token);
  return 1;
}

TEST_F(ChronicleTest, TheSecondPassCutsTokensAtTheirOptionDigits) {
  // The third label is the entry's command line. This one names no group, so the tokens are cut
  // without one.
  Labels({"x", "x", "plain line"});
  hst_Expand = RecordingExpand;
  // A token runs from "_" over two "-" to the last digit behind the second one. In
  // "_A-x-12,_B-y-3" the comma ends the first token, and 12 is taken as a whole.
  struct Case {
    const char* text;
    const char* out;  // null: a syntax error
    std::vector<std::string> tokens;
  } cases[] = {
      {"Der Rat _NEW_0_BUERGERMEISTER-%s-0 tagt.", "Der Rat <_NEW_0_BUERGERMEISTER-%s-0> tagt.",
       {"_NEW_0_BUERGERMEISTER-%s-0"}},
      {"_A-x-12,_B-y-3", "<_A-x-12>,<_B-y-3>", {"_A-x-12", "_B-y-3"}},
      {"am Ende _A-x-7", "am Ende <_A-x-7>", {"_A-x-7"}},
      {"am Ende _A-x-", "am Ende <_A-x->", {"_A-x-"}},   // two "-" seen: still a token
      {"ohne Token", "ohne Token", {}},
      {"_A x-y-1", nullptr, {}},                        // a space before the second "-"
      {"_A-x y-1", nullptr, {}},
      {"_A-x--1", nullptr, {}},                         // a third "-"
      {"_A-x-y", nullptr, {}},                          // no digit behind the second "-"
      {"am Ende _A-x", nullptr, {}},                    // the text ends with one "-" seen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_tokens.clear();
    hst_LastTrace[0] = 0;
    char text[HST_TEXT_SIZE];
    // The pass rewrites its buffer in place and the result may be longer than the input, so the
    // case is copied into a buffer of full size.
    snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(hst_ParseText_Fake_2nd_Pass(text, sizeof text, kBase + 2), c.out ? 1 : 0);
    if (c.out) {
      EXPECT_STREQ(text, c.out);
      EXPECT_EQ(g_tokens, c.tokens);
    } else {
      EXPECT_NE(strstr(hst_LastTrace, "hst_ParseText_Fake_2nd_Pass() failed: Syntax Error in Label 2 <"), nullptr)
          << hst_LastTrace;
      // A malformed token is refused before it reaches the expansion.
      EXPECT_TRUE(g_tokens.empty());
    }
  }
}

TEST_F(ChronicleTest, TheCommandLineChoosesTheGroupAndAFailedExpansionClosesIt) {
  Labels({"x", "x", " _SET_1 #_FEST-3"});
  hst_Expand = RecordingExpand;
  // The group starts closed and with a used slot, so that both effects of _SET can be seen.
  hst_Gruppen[1].Active = 0;
  hst_Gruppen[1].Slots[3].Id = 77;
  char text[HST_TEXT_SIZE] = "_A-x-1 und _B-y-2";
  g_tokens.clear();
  g_fail_on = -1;
  ASSERT_EQ(hst_ParseText_Fake_2nd_Pass(text, sizeof text, kBase + 2), 1);
  EXPECT_EQ(g_group, &hst_Gruppen[1]);
  EXPECT_EQ(hst_Gruppen[1].Active, 1) << "_SET opens the group again";
  EXPECT_EQ(hst_Gruppen[1].Slots[3].Id, -1) << "and clears its slots";
  strcpy(text, "_A-x-1 und _B-y-2");
  g_tokens.clear();
  // The first token still expands and the second fails. That is enough to fail the whole text and
  // close the group, although _SET had just opened it.
  g_fail_on = 1;
  EXPECT_EQ(hst_ParseText_Fake_2nd_Pass(text, sizeof text, kBase + 2), 0);
  EXPECT_EQ(hst_Gruppen[1].Active, 0);
  // The number is global and would otherwise make a later test's second token fail.
  g_fail_on = -1;
}

TEST_F(ChronicleTest, TheFormatGetsASpaceBeforeEachPercentThatFollowsAnotherCharacter) {
  struct Case {
    const char* arg;
    const char* format;
    const char* option;
  } cases[] = {
      {"-x%d-1", "x %d", "1"},
      {"- %d-2", " %d", "2"},
      {"-%d-0", "%d", "0"},
      {"-a%b%c-", "a %b %c", ""},
      {"-%%-12", "% %", "12"},
      {"-ohne", "ohne", ""},
  };
  for (const Case& c : cases) {
    char format[64], option[16];
    // The leading "-" is dropped, the format runs to the next "-", and the rest is the option. So
    // "-x%d-1" gives "x %d" and "1". A percent at the start or behind a space gets no further
    // space.
    hst_SplitArgs(c.arg, format, sizeof format, option, sizeof option);
    EXPECT_STREQ(format, c.format) << c.arg;
    EXPECT_STREQ(option, c.option) << c.arg;
  }
}

TEST_F(ChronicleTest, AReplacementTokenNeedsItsGroupSlotAndKeyword) {
  // The keywords are prefixes found in table order.
  EXPECT_EQ(hst_FindReplacement("BUERGERMEISTER-%s-0"), 0);
  // The order of the table matters: RND_AMTSTRAEGER is a prefix of RND_AMTSTRAEGERIN, so the
  // longer keyword has to stand first or it would never be found.
  EXPECT_EQ(hst_FindReplacement("RND_AMTSTRAEGERIN-%s-1"), 3);
  EXPECT_EQ(hst_FindReplacement("RND_AMTSTRAEGER-%s-1"), 4);
  EXPECT_EQ(hst_FindReplacement("RND_SPIELER-%s-0"), 14);
  EXPECT_EQ(hst_FindReplacement("SCHMIED-%s-0"), -1);

  HistorieGruppe& g = hst_Gruppen[0];
  struct Case {
    const char* token;
    HistorieGruppe* group;
    const char* trace;
  } cases[] = {
      {"_NEW_0_BUERGERMEISTER-%s-0", nullptr, "hst_ParseContext() failed: Wrong group reference"},
      {"_REL_9_BISCHOF-%s-0", &g, "hst_ParseContext() failed: Wrong slot reference 9"},
      {"_NEW_0_SCHMIED-%s-0", &g, "hst_ParseContext() failed: Unknown Replacement"},
      {"_USE_2-%s-0", &g, "hst_ParseContext() failed: Unknown Replacement"},  // slot 2 never picked
      {"_SCHMIED-%s-0", &g, "hst_ParseContext() failed: Unknown Replacement"},
  };
  for (const Case& c : cases) {
    // A failed token may close its group, and a closed group is refused before anything else is
    // checked. Each case therefore starts with a fresh one.
    hst_ResetGroup(0);
    hst_LastTrace[0] = 0;
    char out[64] = "x";
    EXPECT_EQ(hst_ParseContext(c.token, out, sizeof out, c.group), 0) << c.token;
    EXPECT_STREQ(hst_LastTrace, c.trace) << c.token;
    EXPECT_STREQ(out, "");
  }
  hst_ResetGroup(0);
  // Closed by hand: the group pointer is valid, yet the token is refused with the same trace as
  // for a null group.
  g.Active = 0;
  char out[64];
  EXPECT_EQ(hst_ParseContext("_USE_0-%s-0", out, sizeof out, &g), 0);
  EXPECT_STREQ(hst_LastTrace, "hst_ParseContext() failed: Wrong group reference") << "an inactive group";
  // "_NEW" notes its keyword in the slot before the pick runs; a pick that
  // fails closes the group.
  hst_ResetGroup(0);
  // The slot is 5 and the keyword RND_REICH, number 11 in the table. The number stays in the slot
  // even though the pick failed.
  EXPECT_EQ(hst_ParseContext("_NEW_5_RND_REICH-%s-1", out, sizeof out, &g), 0);
  EXPECT_EQ(g.Slots[5].Keyword, 11);
  EXPECT_EQ(g.Active, 0);
}

TEST_F(ChronicleTest, TheFirstPassOfACommandLineFindsItsGroup) {
  struct Case {
    const char* line;
    int group;  // -1 none
    bool reset;
    bool traced;
  } cases[] = {
      {" _SET_2 #_FEST-3", 2, true, false},
      {" _USE_1 #_FEST-3", 1, false, false},
      {" _SET_0", 0, true, false},
      {" _SET_7 #_FEST-3", -1, false, true},   // past the four groups
      {" _SET_x", -1, false, true},            // no digit
      {" _SET_-1", -1, false, false},          // a negative number: silently none
      {"#_FEST-3", -1, false, false},          // no group named
      {"", -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Labels({"x", "x", c.line});
    for (int g = 0; g < HST_GROUPS; ++g) {
      hst_ResetGroup(g);
      // A closed group with a marked slot tells the two commands apart: _SET clears the slot to -1
      // and opens the group, while _USE returns it untouched, with 5 in the slot and still closed.
      hst_Gruppen[g].Slots[0].Id = 5;
      hst_Gruppen[g].Active = 0;
    }
    hst_LastTrace[0] = 0;
    HistorieGruppe* got = hst_ParseCommandline_1st_Pass(kBase + 2);
    EXPECT_EQ(got, c.group >= 0 ? &hst_Gruppen[c.group] : nullptr);
    if (got) {
      EXPECT_EQ(got->Slots[0].Id, c.reset ? -1 : 5);
      EXPECT_EQ(got->Active, c.reset ? 1 : 0);
    }
    // Both no group and a wrong one give a null pointer; the trace is what separates them. A
    // negative number counts as none and leaves no trace.
    EXPECT_EQ(strstr(hst_LastTrace, "hst_ParseCommandline_1st_Pass() failed: Wrong group index in Label 2") != nullptr,
              c.traced);
  }
}

TEST_F(ChronicleTest, TheSecondPassOfACommandLineRunsOnlyForAnOpenGroup) {
  // A closed group stops the commands without a trace, since that is how a failed token suppresses
  // them. A number past the groups is an error and is traced.
  struct Case {
    const char* line;
    int active;  // of group 3
    int result;
    const char* trace;
  } cases[] = {
      {" _USE_3 #_FEST-3", 0, 0, ""},
      {" _USE_3", 1, 1, ""},
      {" _USE_9 #_FEST-3", 1, 0, "hst_ParseCommandline_2nd_Pass() failed: Invalid GROUP reference in Label 2"},
      {"", 0, 1, ""},            // no group: the words run on their own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Labels({"x", "x", c.line});
    hst_Gruppen[3].Active = c.active;
    hst_LastTrace[0] = 0;
    EXPECT_EQ(hst_ParseCommandline_2nd_Pass(kBase + 2), c.result);
    EXPECT_STREQ(hst_LastTrace, c.trace);
  }
  // The prefix names a valid, open group, so the refusal can only come from the length, which
  // exceeds the limit by those eight characters.
  std::string longest = " _USE_3 " + std::string(HST_MAX_LABEL, 'a');
  Labels({"x", "x", longest.c_str()});
  EXPECT_EQ(hst_ParseCommandline_2nd_Pass(kBase + 2), 0);
  EXPECT_STREQ(hst_LastTrace, "hst_ParseCommandline_2nd_Pass() failed: Label 2 is too long");
}

// ------------------------------------------------------------ entries due

TEST_F(ChronicleTest, AnEntryIsShownInTheYearAfterItsDateAndPassedOverLater) {
  const std::vector<const char*> chronicle = {
      "00.03.1402", "Die Bruecke wird gebaut.", "",
      "00.00.1403", "[#nur im Spiel]", "",           // no historic text: passed over
      "00.00.1403", "Ein Markt wird gehalten.", "",
  };
  // In round 4 the entry of 1402 is too old, the next one has an empty historic text and is passed
  // over, and the third is shown. The cursor then stands behind the last entry, at 3, and the mode
  // goes off.
  struct Case {
    int32_t round;
    std::vector<std::string> shown;  // in order, then
    int last;                        // the result that ends the fetching
    int cursor_entry;                // the entry the cursor is left on
    int mode;
  } cases[] = {
      {1, {}, HST_WAIT, 0, HST_HISTORIC},
      {2, {}, HST_WAIT, 0, HST_HISTORIC},
      {3, {"Die Bruecke wird gebaut."}, HST_WAIT, 1, HST_HISTORIC},
      {4, {"Ein Markt wird gehalten."}, HST_FINISHED, 3, HST_OFF},
      {9, {}, HST_FINISHED, 3, HST_OFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.round);
    Labels(chronicle);
    // A case that reaches the end switches the mode off, so it is set again for each one.
    hst_Mode = HST_HISTORIC;
    gm_Now.round = c.round;
    std::vector<std::string> shown;
    char date[HST_DATE_SIZE], text[HST_TEXT_SIZE];
    int r;
    while ((r = hst_NextRealEntry(date, sizeof date, text, sizeof text)) == HST_SHOW) shown.push_back(text);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(r, c.last);
    // An entry is three labels, so entry 1 starts at kBase + 3 and the end of the chronicle is
    // kBase + 9.
    EXPECT_EQ(hst_CurLabel, kBase + 3 * c.cursor_entry);
    EXPECT_EQ(hst_Mode, c.mode);
  }
  // The date shown with the first entry.
  Labels(chronicle);
  hst_Mode = HST_HISTORIC;
  gm_Now.round = 3;
  char date[HST_DATE_SIZE], text[HST_TEXT_SIZE];
  ASSERT_EQ(hst_NextRealEntry(date, sizeof date, text, sizeof text), HST_SHOW);
  EXPECT_STREQ(date, "Augsburg, Maerz 1402");
  EXPECT_STREQ(hst_CurDate, "00.03.1402");
}

TEST_F(ChronicleTest, ABadDateEndsTheChronicle) {
  for (const char* bad : {"00.03.140", "00.03.14022"}) {
    Labels({bad, "Text", ""});
    hst_Mode = HST_HISTORIC;
    gm_Now.round = 3;
    char date[HST_DATE_SIZE], text[HST_TEXT_SIZE];
    EXPECT_EQ(hst_NextRealEntry(date, sizeof date, text, sizeof text), HST_BAD_DATE) << bad;
    EXPECT_EQ(hst_Mode, HST_OFF);
    // The bad date is reported once. It also switches the mode off, so the next call says that the
    // chronicle is finished and does not meet the same date again.
    EXPECT_EQ(hst_NextRealEntry(date, sizeof date, text, sizeof text), HST_FINISHED);
  }
}

TEST_F(ChronicleTest, AGameEntryWhoseTokenFailsIsPassedOverAndItsCommandsDoNotRun) {
  // Both entries are of 1402 and due in round 3. The first opens group 0, and the second only uses
  // it, so it shows whether the group stayed closed after the failure.
  Labels({"00.00.1402", "[x#Der Rat unter _A-x-1 tagt.]", " _SET_0",
          "00.00.1402", "[x#Ein Markt.]", " _USE_0"});
  hst_Expand = RecordingExpand;
  g_tokens.clear();
  // The very first token fails. The second entry has none, so nothing else is expanded.
  g_fail_on = 0;
  hst_Mode = HST_GAME;
  gm_Now.round = 3;
  char date[HST_DATE_SIZE], text[HST_TEXT_SIZE];
  EXPECT_EQ(hst_NextFakeEntry(date, sizeof date, text, sizeof text, 0), HST_SHOW);
  EXPECT_STREQ(text, "Ein Markt.") << "the first entry's token failed";
  EXPECT_EQ(hst_Gruppen[0].Active, 0) << "and closed its group";
  // The mode goes off in the same call that still delivers the last entry, so a caller has to look
  // at the result and not only at the mode.
  EXPECT_EQ(hst_Mode, HST_OFF) << "the cursor passed the last label";
  g_fail_on = -1;
}

// ------------------------------------------------------------ round start

TEST_F(ChronicleTest, TheRoundStartSeedsTheGeneratorThroughTheSystemMessage) {
  // Without a socket this machine plays alone, and the seed message comes back to it within
  // hst_RoundStart.
  ASSERT_EQ(nt_Socket, -1);
  hst_Mode = HST_OFF;
  // The seed is the clock in milliseconds, which the test cannot know exactly. The two readings
  // around the call enclose it.
  const uint32_t t0 = os_TimeMs();
  EXPECT_EQ(hst_RoundStart(1), HST_OFF);
  const uint32_t t1 = os_TimeMs();
  // The wait is already over on return, so the numbers drawn next come from the new seed.
  EXPECT_EQ(hst_WaitForSeed, 0);
  int drawn[4];
  for (int& d : drawn) d = RandomInt(30000);
  // The message carried the clock of the moment it was posted.
  bool found = false;
  // Tries each millisecond between the readings as a seed and compares the first four draws. Four
  // numbers below 30000 make a chance match very unlikely.
  for (uint32_t s = t0; s <= t1 && !found; ++s) {
    RandomSeed(s);
    found = true;
    for (int d : drawn) found = found && RandomInt(30000) == d;
  }
  EXPECT_TRUE(found) << "the generator runs from a seed between " << t0 << " and " << t1;
}

TEST_F(ChronicleTest, AMachineThatDoesNotLeadPostsNoSeedAndAFailedNetworkEndsTheWait) {
  const int socket = nt_Socket;
  const uint32_t flags = cm_NetGameFlags;
  // Any number other than -1 passes for an open network game; the flag cleared next is what marks
  // the leading machine.
  nt_Socket = 7;
  cm_NetGameFlags &= ~8u;
  hst_Mode = HST_OFF;
  const int32_t posted = cm_RequCount;
  EXPECT_EQ(hst_RoundStart(0), HST_OFF);
  // The count of posted requests is unchanged: a machine that does not lead leaves the seed to the
  // one that does.
  EXPECT_EQ(cm_RequCount, posted);
  // Set by hand as if a seed were still awaited. The failure code 3 must come back as the result,
  // or the round start would wait for a message that can no longer arrive.
  hst_WaitForSeed = 1;
  nt_Failed = 3;
  EXPECT_EQ(hst_RoundStart(0), 3);
  // These globals are not restored by this fixture's TearDown, so the test puts them back itself.
  nt_Failed = 0;
  hst_WaitForSeed = 0;
  nt_Socket = socket;
  cm_NetGameFlags = flags;
}

}  // namespace
