// The text formatter over a small hand-made text table and a stand-in for
// the game: numbers, money, nouns with their forms and articles, names,
// random variants, the markup codes, and the bounds that outside text meets.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "d2.h"
#include "err.h"
#include "io.h"
#include "mem.h"
#include "tb.h"
#include "txt.h"

namespace {

struct Services : ::testing::Environment {
  void SetUp() override {
    m_Open(48000);
    err_Open(nullptr, nullptr, "formatter test", 0);
    d2_OpenInterface();
    // The window layout that io_Text asks for may report once per process;
    // let it do so here, before the tests look at the last message.
    d2_LayoutWindowText(-1, nullptr);
  }
};
const auto* const kServices = ::testing::AddGlobalTestEnvironment(new Services);

// Forms of a text are separated by NUL, as the resource files hold them.
struct Text {
  int id;
  std::string forms;
  uint32_t flag;
};

// Persons of the stand-in game: 3 a man with standing, office and
// profession; 4 a woman without family name, with a worker class; 5 the
// town's owner; 6 a man with a hostile first name.
bool FakePerson(int slot, io_PersonView* out) {
  io_PersonView p{};
  switch (slot) {
    case 3: p = {0, 3, 2, 5, 0, 0, "Hans", "Kunz"}; break;
    case 4: p = {1, 0, 0, 0, 2, 0, "Grete", ""}; break;
    case 5: p = {0, 0, 0, 0, 0, 1, "", ""}; break;
    case 6: p = {0, 0, 0, 0, 0, 0, "%s%i$W2", "Peter"}; break;
    case 7: p = {0, 0, 0, 0, 0, 0, "Peter", "Maier"}; break;
    default: return false;
  }
  *out = p;
  return true;
}
struct FakeBuilding {
  int prot;
  const char* name;
};
bool FakeBuildingHook(const void* inst, int* prot, char* name, int size) {
  auto* b = static_cast<const FakeBuilding*>(inst);
  *prot = b->prot;
  snprintf(name, (size_t)size, "%s", b->name);
  return true;
}
struct FakeTime {
  int season, year;
};
bool FakeDate(const void* t, int* season, int* year) {
  *season = static_cast<const FakeTime*>(t)->season;
  *year = static_cast<const FakeTime*>(t)->year;
  return true;
}
void FakeMoney(int32_t amount, char* out, int size) { snprintf(out, (size_t)size, "[%d]%c", amount, 17); }
int FakeCoin(int town) { return town == 2 ? 5 : -1; }
const char* FakeTownName() { return "Flussau"; }

struct FormatterTest : ::testing::Test {
  std::vector<std::string> storage;
  int win = -1, win2 = -1, win0 = -1;

  void SetUp() override {
    for (uint32_t& f : txt_Flags) f = TXT_FLAG_NONE;
    memset(txt_Texts, 0, sizeof txt_Texts);
    storage.reserve(64);
    German();
    txt_TextCount = 300;
    txt_IsOpen = 1;
    io_SetLanguage("german");
    io_Game = {FakePerson, FakeBuildingHook, FakeDate, FakeMoney, FakeCoin, FakeTownName};
    // A form of three text windows; the texts go to its window 1.
    win0 = d2_OpenWindow(0, 0, 300, 200, D2_WIN_TEXT);
    win = d2_OpenWindow(0, 0, 300, 200, D2_WIN_TEXT);
    win2 = d2_OpenWindow(0, 0, 300, 200, D2_WIN_TEXT);
    ASSERT_GE(win2, 0);
    d2_Form& f = d2_Forms[1];
    f.handle = 1;
    f.in_use = 1;
    f.window_count = 3;
    f.windows[0] = win0, f.windows[1] = win, f.windows[2] = win2;
    for (int w : {win0, win, win2}) d2_Objects[d2_Windows[w].object].form = 1;
    ASSERT_EQ(d2_SetForm(1, 1), 1);
    err_Message("");
  }
  void TearDown() override {
    memset(&d2_Forms[1], 0, sizeof d2_Forms[1]);
    for (int w : {win0, win, win2}) d2_CloseWindow(w);
    memset(txt_Texts, 0, sizeof txt_Texts);
    for (uint32_t& f : txt_Flags) f = TXT_FLAG_NONE;
    txt_IsOpen = 0;
    txt_TextCount = 0;
    io_Game = {};
  }
  void Set(const Text& t) {
    storage.push_back(t.forms + std::string(1, '\0'));
    txt_Texts[t.id] = storage.back().c_str();
    txt_Flags[t.id] = t.flag;
  }
  static std::string F8(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f,
                        const char* g, const char* h) {
    std::string s;
    for (const char* p : {a, b, c, d, e, f, g, h}) s += std::string(p) + '\0';
    return s;
  }
  void German() {
    Set({56, F8("der", "des", "dem", "den", "die", "der", "den", "die"), TXT_MASCULINE});
    Set({57, F8("die", "der", "der", "die", "die", "der", "den", "die"), TXT_FEMININE});
    Set({58, F8("das", "des", "dem", "das", "die", "der", "den", "die"), TXT_NEUTER});
    Set({59, F8("ein", "eines", "einem", "einen", "einige", "einiger", "einigen", "einige"), TXT_MASCULINE});
    Set({60, F8("eine", "einer", "einer", "eine", "einige", "einiger", "einigen", "einige"), TXT_FEMININE});
    Set({61, F8("ein", "eines", "einem", "ein", "einige", "einiger", "einigen", "einige"), TXT_NEUTER});
    Set({62, F8("dieser", "dieses", "diesem", "diesen", "diese", "dieser", "diesen", "diese"), TXT_MASCULINE});
    Set({64, F8("dieses", "dieses", "diesem", "dieses", "diese", "dieser", "diesen", "diese"), TXT_NEUTER});
    Set({77, "Sommer", TXT_FLAG_NONE});
    Set({200, F8("Kerze", "Kerze", "Kerze", "Kerze", "Kerzen", "Kerzen", "Kerzen", "Kerzen"), TXT_FEMININE});
    Set({201, F8("Haus", "Hauses", "Haus", "Haus", "Haeuser", "Haeuser", "Haeuser", "Haeuser"), TXT_NEUTER});
    Set({202, F8("arbre", "arbre", "arbre", "arbre", "arbres", "arbres", "arbres", "arbres"), TXT_MASCULINE});
    Set({203, F8("Tisch", "Tisches", "Tisch", "Tisch", "Tische", "Tische", "Tische", "Tische"), TXT_MASCULINE});
    Set({210, "Preis: %i", TXT_FLAG_NONE});
    // titles, offices, professions, worker classes (men first, women + offset)
    Set({274, "Fremder", TXT_FLAG_NONE});
    Set({275, "Buerger", TXT_FLAG_NONE});
    Set({299, "Schmied", TXT_FLAG_NONE});
    Set({500, "Magd", TXT_FLAG_NONE});
    Set({527, "Richter", TXT_FLAG_NONE});
    Set({1042, "keiner", TXT_FLAG_NONE});
    Set({5720, "niemand", TXT_FLAG_NONE});
    Set({1148, F8("Wohnhaus", "Wohnhauses", "Wohnhaus", "Wohnhaus", "Wohnhaeuser", "Wohnhaeuser", "Wohnhaeuser",
                  "Wohnhaeuser"),
         TXT_NEUTER});
    Set({2161, F8("Taler", "Talers", "Taler", "Taler", "Taler (Mehrzahl)", "Taler", "Talern", "Taler"), TXT_MASCULINE});
  }
  std::string WinText(int w) const { return d2_Windows[w].text; }
  void Clear() {
    for (int w : {win0, win, win2}) {
      d2_Windows[w].text[0] = 0;
      d2_Windows[w].value_count = 0;
    }
    d2_SetForm(1, 1);
  }
  template <class T, class... A>
  std::string Format(T text, const A&... a) {
    Clear();
    int r = io_Text(text, a...);
    return r < 0 ? "<refused>" : WinText(win);
  }
};

TEST_F(FormatterTest, NumbersAreGroupedByThousandsInWindowsAndPlainInBuffers) {
  struct Case {
    const char* fmt;
    int value;
    const char* window;  // io_Text
    const char* buffer;  // io_TextToBuffer groups the other code
  } cases[] = {
      {"%i", 1234567, "1.234.567", "1234567"}, {"%i", -1234, "-1.234", "-1234"},
      {"%i", 999, "999", "999"},               {"%i", 1000, "1.000", "1000"},
      {"%I", 1234567, "1234567", "1.234.567"}, {"%I", -1234567, "-1234567", "-1.234.567"},
      {"%5i", 42, "00.042", "00042"},           {"%5i", 123456, "123.456", "123456"},
      {"%5I", 42, "00042", "00.042"},           {"%0i", 7, "7", "7"},
      {"%i", -2147483647 - 1, "-2.147.483.648", "-2147483648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.fmt, c.value), c.window) << c.fmt << " " << c.value;
    char buf[64];
    io_TextToBuffer(buf, c.fmt, c.value);
    EXPECT_STREQ(buf, c.buffer) << c.fmt << " " << c.value;
  }
  EXPECT_EQ(Format("%f|%f3|%6f1", 3.14159, 2.5, 2.25), "3.14|2.500|0002.2");
}

TEST_F(FormatterTest, MoneyDatesAndCurrencyComeFromTheGame) {
  FakeTime t{1, 1405};
  EXPECT_EQ(Format("Kosten %T", 1500), "Kosten [1500]\x11");
  EXPECT_EQ(Format("%1T $T", 1500), "%1T $T");  // only "%T" is money
  EXPECT_EQ(Format("%D", static_cast<const void*>(&t)), "Sommer 1405");
  EXPECT_EQ(Format("100 %w", 2), "100 Taler (Mehrzahl)");
  EXPECT_EQ(Format("%a Punkte", 5), "5\x14 Punkte");
  io_Game = {};
  EXPECT_EQ(Format("[%T]", 1500), "[]");  // without the game the code is empty
}

TEST_F(FormatterTest, NounsTakeTheirFormsAndThePluralOfTheNumberBefore) {
  struct Case {
    const char* fmt;
    int number;
    int noun;
    const char* expect;
  } cases[] = {
      {"%i %s", 1, 200, "1 Kerze"},   {"%i %s", 0, 200, "0 Kerzen"},   {"%i %s", 3, 200, "3 Kerzen"},
      {"%i %s", -2, 200, "-2 Kerze"}, {"%i %2s", 1, 201, "1 Hauses"},  {"%i %S", 1, 201, "1 Haeuser"},
      {"%i %9s", 1, 201, "1 Haus"},  // a form digit past the four cases falls back to the first
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.fmt, c.number, c.noun), c.expect) << c.fmt << " " << c.number;
  // The plural flag is used once.
  EXPECT_EQ(Format("%i %s %s", 2, 200, 200), "2 Kerzen Kerze");
  EXPECT_EQ(Format("$1S", 200), "Kerzen");
  // Text of the table expands in turn and takes the next argument.
  EXPECT_EQ(Format("%s!", 210, 1500), "Preis: 1.500!");
}

TEST_F(FormatterTest, ArticlesFollowGenderCaseAndLanguage) {
  struct Case {
    const char* fmt;
    int noun;
    const char* german;
    const char* english;
  } cases[] = {
      {"%U%s", 200, "Eine Kerze", "eine Kerze"},      {"%u%s", 200, "eine Kerze", "eine Kerze"},
      {"%b%s", 201, "das Haus", "das Haus"},          {"%B%2s", 201, "Des Hauses", "des Hauses"},
      {"%B%3s", 203, "Dem Tisch", "dem Tisch"},        {"%b%S", 201, "die Haeuser", "die Haeuser"},
      {"%e %s", 201, " dieses Haus", " dieses Haus"}, {"%E.%s", 203, "Dieser Tisch", "dieser Tisch"},
      {"3 %u%S", 200, "einige 3 Kerzen", "einige 3 Kerzen"},  // the number moves behind the article
      {"x $B%s", 201, "x $BHaus", "x $BHaus"},        // "b" and "B" need the marker "%"
  };
  for (const Case& c : cases) {
    io_SetLanguage("german");
    EXPECT_EQ(Format(c.fmt, c.noun), c.german) << c.fmt;
    io_SetLanguage("english");
    EXPECT_EQ(Format(c.fmt, c.noun), c.english) << c.fmt;
  }
  io_SetLanguage("german");
  // Other codes between the article and its noun leave it pending.
  EXPECT_EQ(Format("%U%i: %s", 4, 200), "4: Einige Kerzen");
  // A literal has no gender: the article is dropped, not guessed.
  EXPECT_EQ(Format("%b%s", "Brunnen"), "Brunnen");
}

TEST_F(FormatterTest, FrenchElidesTheDefiniteArticleBeforeAVowel) {
  io_SetLanguage("french");
  Set({56, F8("le", "du", "au", "le", "les", "des", "aux", "les"), TXT_MASCULINE});
  Set({59, F8("un", "d'un", "a un", "un", "des", "de", "a des", "des"), TXT_MASCULINE});
  Set({62, F8("ce", "de ce", "a ce", "ce", "ces", "de ces", "a ces", "ces"), TXT_MASCULINE});
  EXPECT_EQ(Format("%b%s", 202), "l'arbre");
  EXPECT_EQ(Format("%e.%s", 202), "c'arbre");
  EXPECT_EQ(Format("%B%s", 202), "l'arbre");     // no capital outside German
  EXPECT_EQ(Format("%u%s", 202), "un arbre");    // the indefinite article stays
  EXPECT_EQ(Format("%b%s", 203), "le Tisch");    // a consonant keeps it
  EXPECT_EQ(Format("%b%S", 202), "les arbres");  // a plural article is not elided
}

TEST_F(FormatterTest, PersonNamesByTypeAndForm) {
  struct Case {
    const char* fmt;
    int slot;
    const char* german;
  } cases[] = {
      {"%1N1", 3, "Hans"},          {"%2N1", 3, "Hans'"},          {"%1N2", 3, "Buerger Hans Kunz"},
      {"%1N3", 3, "Richter Hans Kunz"}, {"%2N3", 3, "Richter Hans Kunz'"}, {"%1N4", 3, "Schmied Hans"},
      {"%1N5", 3, "Richter"},        {"%1N6", 3, "Kunz"},            {"%1N7", 3, "Hans Kunz"},
      {"%2N7", 7, "Peter Maiers"},   {"%1N8", 3, "Richter Hans"},    {"%1N2", 4, "Grete"},
      {"%1N4", 4, "Magd Grete"},     {"%1N6", 4, "Grete"},            {"%2N7", 4, "Gretes"},
      {"%2N1", 5, "Flussau's"},      {"%1N1", 0xFFFE, "Fremder"},     {"%1N1", -1, "niemand"},
      {"%1N1", 0xFFFF, "niemand"},   {"%1N1", 99, "niemand"},
      {"%b%1N1", 4, "die Grete"},    {"%B%1N1", 5, "Das Flussau"},    {"%1N9", 3, ""},
      {"$1N1", 3, "$1N1"},           {"%N1", 3, "%N1"},  // the code needs "%" and a form digit
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.fmt, c.slot), c.german) << c.fmt << " " << c.slot;
  io_SetLanguage("french");
  EXPECT_EQ(Format("%2N7", 7), "Peter Maier");
  char out[IO_NAME_SIZE] = "";
  EXPECT_EQ(io_PlayerNameTwoLines(3, 1, 2, out), 1);
  EXPECT_STREQ(out, "Buerger$AHans Kunz");
  EXPECT_EQ(io_PlayerNameTwoLines(0xFFFE, 1, 1, out), 0);
  EXPECT_STREQ(out, "keiner");
}

TEST_F(FormatterTest, RandomVariantsComeFromTheGroupBehindTheText) {
  Set({100, "Heute: {r1_3} Ende", TXT_FLAG_NONE});
  Set({101, "eins", 9});
  Set({102, "zwei", 9});
  Set({103, "drei", 9});
  Set({104, "Immer {r1} so", TXT_FLAG_NONE});
  std::set<std::string> seen;
  for (int i = 0; i < 60; i++) seen.insert(Format(100));
  EXPECT_EQ(seen, (std::set<std::string>{"Heute: eins Ende", "Heute: zwei Ende", "Heute: drei Ende"}));
  // Without count digits the count is 0: always the first text; the
  // character behind the tag goes with it.
  Set({105, "ganz", 9});
  Set({106, "gar", 9});
  EXPECT_EQ(Format(104), "Immer ganzso");
  // A literal string finds no variants: the tag stays and an error is told.
  EXPECT_EQ(Format("Heute: {r1_3} Ende"), "Heute: {r1_3} Ende");
  EXPECT_STREQ(err_LastMessage(), "io_Text(): Missing Random-Text (e.g. {r1})...");
}

TEST_F(FormatterTest, MarkupCodesStayOrBecomeTheirCharacters) {
  struct Case {
    const char* fmt;
    const char* expect;
  } cases[] = {
      {"100%%", "100\x16"}, {"a$Sb", "a          b"}, {"$A$N$Z$[x$]", "$A$N$Z$[x$]"}, {"{s{S", "{s{S"},
      {"$a|{a|%3a", "\x14|\x14|%\x14"}, {"%F%q", "%F%q"}, {"$ %", "$ %"}, {"%", "%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.fmt), c.expect) << c.fmt;
  // Icon and list codes stay and fill the window's value list in order. The
  // window's layout would turn them into objects and use the values up; here
  // the list is looked at as the formatter hands it over.
  d2_Windows[win].flags &= ~D2_WIN_TEXT;
  EXPECT_EQ(Format("%ii%ic %ia %it %l %mt %mb", 7, 8, 9, 10, 11), "%ii%ic %ia %it %l %mt %mb");
  const d2_Window& w = d2_Windows[win];
  ASSERT_EQ(w.value_count, 8);
  int32_t expect[] = {7, 8, -1, 1213, 9, 10, 11, -1};
  for (int i = 0; i < 8; i++) EXPECT_EQ(w.values[i], expect[i]) << i;
}

TEST_F(FormatterTest, ClearAndWindowSwitch) {
  Clear();
  ASSERT_GE(io_Text("alt%ii", 5), 0);
  EXPECT_EQ(d2_Windows[win].value_count, 1);
  io_Text("neu$Cda");
  EXPECT_EQ(WinText(win), "neu$Cda");
  EXPECT_EQ(d2_Windows[win].value_count, 0);
  // The part before "$W2" goes to the current window with a blank, the rest
  // to window 2 of the current form.
  Clear();
  io_Text("abc$W2def");
  EXPECT_EQ(WinText(win), "abc$ ");
  EXPECT_EQ(WinText(win2), "def");
  EXPECT_EQ(d2_CurrentWindow, win2);
  // An invalid number is refused by the form; the rest stays where it was.
  Clear();
  io_Text("abc$W9def");
  EXPECT_STREQ(err_LastMessage(), "d2_SetForm(): invalid win number");
  EXPECT_EQ(WinText(win), "abc$ def");
  // A window of the form without a text buffer cannot take the rest: the
  // switch is refused, and a clear after it clears the current window.
  int bare = d2_OpenWindow(0, 0, 50, 50, 0);
  ASSERT_GE(bare, 0);
  ASSERT_EQ(d2_Windows[bare].text, nullptr);
  d2_Forms[1].windows[3] = bare;
  d2_Forms[1].window_count = 4;
  Clear();
  EXPECT_GE(io_Text("abc$W3x$Cdef"), 0);
  EXPECT_EQ(d2_CurrentWindow, win);
  EXPECT_NE(strstr(err_LastMessage(), "has no text"), nullptr) << err_LastMessage();
  EXPECT_EQ(WinText(win), "x$Cdef");
  d2_Forms[1].window_count = 3;
  d2_CloseWindow(bare);
}

TEST_F(FormatterTest, ABufferKeepsWindowCodesWithoutTakingTheirArguments) {
  struct Case {
    const char* fmt;
    const char* expect;
  } cases[] = {
      {"%l %i", "%l 7"}, {"%t %i", "%t 7"}, {"%mt %i", "%mt 7"}, {"%mb %i", "%mb 7"}, {"%l%t%m %i|%i", "%l%t%m 7|42"},
  };
  for (const Case& c : cases) {
    char buf[64];
    io_TextToBuffer(buf, c.fmt, 7, 42);
    EXPECT_STREQ(buf, c.expect) << c.fmt;
  }
}

TEST_F(FormatterTest, BuildingsShowTheirPrototypeAndOwnName) {
  FakeBuilding named{5, "Zum Anker"}, plain{5, ""};
  EXPECT_EQ(Format("%G", &plain), "Wohnhaus");
  EXPECT_EQ(Format("%G", &named), "Wohnhaus >Zum Anker<");
  EXPECT_EQ(Format("%B%G", &named), "Das Wohnhaus >Zum Anker<");
  EXPECT_EQ(Format("%2G", &plain), "Wohnhauses");
}

// Text that comes from players or peers is inserted as it is: its markers
// neither expand nor take the arguments meant for later placeholders.
TEST_F(FormatterTest, OutsideTextIsPlainText) {
  EXPECT_EQ(Format("%s|%i", "chat %s %i %T $W2 {r1_3}", 5), "chat %s %i %T $W2 {r1_3}|5");
  EXPECT_EQ(Format("%1N1|%i", 6, 5), "%s%i$W2|5");
  FakeBuilding evil{5, "%s%s%s"};
  EXPECT_EQ(Format("%G|%i", &evil, 5), "Wohnhaus >%s%s%s<|5");
  EXPECT_EQ(WinText(win2), "");
  // An integer that is no text number is not taken for a pointer.
  EXPECT_EQ(Format("[%s]", 100000), "[]");
  EXPECT_EQ(Format("[%s]", -5), "[]");
  EXPECT_EQ(Format("[%s]", nullptr), "[]");
  // A placeholder without its argument reads nothing from the stack.
  EXPECT_EQ(Format("%s %i %G %1N1", 0), " 0  niemand");
}

TEST_F(FormatterTest, LiteralsArePointerWideAndBuffersAreBounded) {
  static_assert(sizeof(TextId) == sizeof(void*));
  std::string heap = std::string("literal ") + "%i";
  EXPECT_EQ(Format(heap.c_str(), 3), "literal 3");
  EXPECT_EQ(io_Literal(heap.c_str()), reinterpret_cast<intptr_t>(heap.c_str()));
  // A table text of 6080 characters is taken, one more is refused.
  std::string t6080(6080, 'x');
  Set({150, t6080, TXT_FLAG_NONE});
  EXPECT_EQ(Format(150).size(), 6080u);
  Set({151, t6080 + "x", TXT_FLAG_NONE});
  EXPECT_EQ(Format(151), "<refused>");
  // A longer literal is cut to the buffer instead of overrunning it.
  std::string big(9000, 'y');
  EXPECT_EQ(Format(big.c_str()).size(), 6095u);
  // A replacement that would pass the buffer fails the whole call.
  std::string huge(6000, 'z');
  Clear();
  EXPECT_EQ(io_Text(std::string(100, 'a').append("%s%s").c_str(), huge.c_str(), huge.c_str()), -1);
  EXPECT_EQ(WinText(win), "");
  // The window's text stays below its size over several calls.
  Clear();
  std::string half(4000, 'h');
  EXPECT_GE(io_Text(half.c_str()), 0);
  EXPECT_EQ(io_Text(half.c_str()), -1);
  EXPECT_EQ(WinText(win).size(), 4000u);
  // A small destination gets a cut, terminated result.
  char small[8];
  io_TextToBuffer(small, "%I", 1234567);
  EXPECT_STREQ(small, "1.234.5");
}

TEST_F(FormatterTest, FullValueListIsReportedAndNotOverrun) {
  std::string fmt;
  for (int i = 0; i < 65; i++) fmt += "%ii";
  Clear();
  EXPECT_GE(io_Text(fmt.c_str(), 1, 2, 3), 0);
  EXPECT_EQ(d2_Windows[win].value_count, 64);
  EXPECT_STREQ(err_LastMessage(), "io_Text(): too many icons before redraw!");
}

TEST_F(FormatterTest, RefusesWithoutTextsOrWindow) {
  txt_IsOpen = 0;
  EXPECT_EQ(Format("x"), "<refused>");
  txt_IsOpen = 1;
  EXPECT_EQ(Format(299), "Schmied");
  EXPECT_EQ(Format(298), "<refused>");  // no text behind the number
  d2_CurrentWindow = -1;
  EXPECT_EQ(io_Text("x"), -1);
  // The object count before the text is returned for the caller.
  d2_SetForm(1, 1);
  d2_Windows[win].text[0] = 0;
  EXPECT_EQ(io_Text("y"), d2_Windows[win].object_count);
}

// The main menu's long text is shown with sample values instead of arguments.
TEST_F(FormatterTest, AppendUsesTheSampleValues) {
  Set({220, "%i|%I|%s|%a|%1N1|%T|%ii%l", TXT_FLAG_NONE});
  Clear();
  d2_Windows[win].flags &= ~D2_WIN_TEXT;  // the values as handed to the layout
  ASSERT_GE(io_TextAppend(220), 0);
  EXPECT_EQ(WinText(win), "999|9999|XXXXXXXXX|4\x14|Spielername|999\x11|%ii%l");
  const d2_Window& w = d2_Windows[win];
  ASSERT_EQ(w.value_count, 2);
  EXPECT_EQ(w.values[0], 999);
  EXPECT_EQ(w.values[1], 6278);
}

}  // namespace
