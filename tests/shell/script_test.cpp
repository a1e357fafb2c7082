// The scripted player's file: what a script may say, and that every faulty
// line is refused with the file's name and the line's number, so that a
// run never starts on half a script.
#include <gtest/gtest.h>

#include <string>

#include "main_script.h"

namespace {

struct Parsed {
  int n;
  std::string err;
  main_ScriptLine lines[8];
};

Parsed parse(const std::string& text, int max = 8) {
  Parsed p{};
  char err[512] = {};
  p.n = main_ParseScript(text.data(), text.size(), "s.txt", p.lines, max, err, sizeof err);
  p.err = err;
  return p;
}

TEST(Script, ReadsEveryVerbWithItsArguments) {
  const Parsed p = parse(
      "# a comment, then a blank line\n"
      "\n"
      "1 08:00 send 0\n"
      "  1 08:30\tbuy 458 5   # the rest of a line after '#' is a comment\n"
      "1 09:00 hire work\r\n"
      "1 09:00 hire 65\n"
      "2 00:00 credit 153 3\n"
      "2 23:59 raid 118 Wald\n"
      "799 12:00 charge 30");
  ASSERT_EQ(p.n, 7) << p.err;
  EXPECT_EQ(p.lines[0].line, 3);
  EXPECT_EQ(p.lines[0].verb, MAIN_VERB_SEND);
  EXPECT_EQ(p.lines[0].args[0], 0);
  EXPECT_EQ(p.lines[1].line, 4);
  EXPECT_EQ(p.lines[1].verb, MAIN_VERB_BUY);
  EXPECT_EQ(p.lines[1].minute, 8 * 60 + 30);
  EXPECT_EQ(p.lines[1].args[0], 458);
  EXPECT_EQ(p.lines[1].args[1], 5);
  EXPECT_EQ(p.lines[2].args[0], -1) << "work stands for the player's own workshop";
  EXPECT_EQ(p.lines[3].args[0], 65);
  EXPECT_EQ(p.lines[4].round, 2);
  EXPECT_EQ(p.lines[4].minute, 0);
  EXPECT_EQ(p.lines[4].args[1], 3);
  EXPECT_EQ(p.lines[5].minute, 23 * 60 + 59);
  EXPECT_STREQ(p.lines[5].place, "Wald");
  EXPECT_EQ(p.lines[6].round, 799);
  EXPECT_EQ(p.lines[6].verb, MAIN_VERB_CHARGE);
  for (int i = 0; i < p.n; ++i) EXPECT_EQ(p.lines[i].done, 0);
}

TEST(Script, AFaultyLineIsNamedByFileAndLine) {
  struct Case {
    const char* text;
    const char* where;  // "s.txt:<line>: " the message begins with
    const char* why;    // a part of the reason
  } cases[] = {
      {"0 08:00 send 0", "s.txt:1: ", "round"},
      {"800 08:00 send 0", "s.txt:1: ", "round"},
      {"-1 08:00 send 0", "s.txt:1: ", "round"},
      {"x 08:00 send 0", "s.txt:1: ", "round"},
      {"1 8:00 send 0", "s.txt:1: ", "hh:mm"},
      {"1 24:00 send 0", "s.txt:1: ", "hh:mm"},
      {"1 08:60 send 0", "s.txt:1: ", "hh:mm"},
      {"1 08:00", "s.txt:1: ", "no verb"},
      {"# first\n1 08:00 steal 3", "s.txt:2: ", "unknown verb"},
      {"1 08:00 buy 458", "s.txt:1: ", "argument 2"},
      {"1 08:00 buy 458 0", "s.txt:1: ", "argument 2"},
      {"1 08:00 buy 458 10001", "s.txt:1: ", "argument 2"},
      {"1 08:00 buy 0 5", "s.txt:1: ", "argument 1"},
      {"1 08:00 buy 458 5x", "s.txt:1: ", "argument 2"},
      {"1 08:00 buy 458 99999999999", "s.txt:1: ", "argument 2"},
      {"1 08:00 credit 153 4", "s.txt:1: ", "argument 2"},
      {"1 08:00 sabotage work", "s.txt:1: ", "argument 1"},
      {"1 08:00 hire 65 2", "s.txt:1: ", "more arguments"},
      {"1 08:00 raid 118", "s.txt:1: ", "place name is missing"},
      {"1 08:00 raid 118 abcdefghijklmnopqrstuvwxyzabcdefgh", "s.txt:1: ", "too long"},
      {"1 08:00 raid 118 abcdefghijklmnopqrstuvwxyzabcdef", "s.txt:1: ", "too long"},  // 32: no room for its end
      {"1 09:00 send 0\n\n1 08:00 send 0", "s.txt:3: ", "before the line above"},
      {"2 08:00 send 0\n1 09:00 send 0", "s.txt:2: ", "before the line above"},
      {"1 08:00 send 0\n1 08:00 se\x01nd 0", "s.txt:2: ", "control character"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_EQ(p.n, -1) << c.text;
    EXPECT_EQ(p.err.rfind(c.where, 0), 0u) << c.text << " -> " << p.err;
    EXPECT_NE(p.err.find(c.why), std::string::npos) << c.text << " -> " << p.err;
  }
}

TEST(Script, ANulByteInTheFileIsRefused) {
  static const char kText[] = "1 08:00 send 0\n1 08:00 se\0nd 0\n";
  const std::string text(kText, sizeof kText - 1);
  const Parsed p = parse(text);
  EXPECT_EQ(p.n, -1);
  EXPECT_EQ(p.err.rfind("s.txt:2: ", 0), 0u) << p.err;
}

TEST(Script, TheLimitsOfAScript) {
  // One line more than the table holds is refused at that line.
  const Parsed full = parse("1 08:00 send 0\n1 08:00 send 0\n1 08:00 send 0\n", 2);
  EXPECT_EQ(full.n, -1);
  EXPECT_EQ(full.err.rfind("s.txt:3: ", 0), 0u) << full.err;
  // A file larger than a script may be is refused whole.
  const std::string big(MAIN_SCRIPT_BYTES + 1, '#');
  const Parsed huge = parse(big);
  EXPECT_EQ(huge.n, -1);
  EXPECT_NE(huge.err.find("64 KiB"), std::string::npos) << huge.err;
  // The longest place name that fits keeps its end.
  const Parsed place = parse("1 08:00 raid 118 abcdefghijklmnopqrstuvwxyzabcde");
  ASSERT_EQ(place.n, 1) << place.err;
  EXPECT_STREQ(place.lines[0].place, "abcdefghijklmnopqrstuvwxyzabcde");
  // An empty script and one of comments only are scripts of no lines.
  EXPECT_EQ(parse("").n, 0);
  EXPECT_EQ(parse("# nothing\n\n   \n").n, 0);
}

}  // namespace
