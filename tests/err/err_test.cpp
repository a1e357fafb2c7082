/*
 * Drives the error handler through its public calls and checks what lands in the log files, on the
 * console and in the message box. The fixture points the handler at a temporary directory and
 * hooks the box, so the tests read results from files, captured streams and g_boxes. Most tests
 * open the handler with one set of flags, report a text and read the output back. Texts reported
 * while the handler is closed take another path: they go to the console and wait for the next
 * open. The open state, directory and box hook are global, so the fixture sets the last two before
 * each test and closes the handler afterwards.
 */
#include "err.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os.h"
#include "test_util.h"

namespace {

// Boxes are appended as "title|text" lines, so a comparison with the whole string also catches a
// second, unwanted box.
std::string g_boxes;
// Returns 7 so that a test can tell the box's answer from the 0 that err_Message gives when no box
// was shown.
int RecordBox(const char* text, const char* title, int) {
  g_boxes += std::string(title) + "|" + text + "\n";
  return 7;
}

// The directory is a member, so it outlives TearDown: err_Close can still write its closing line
// before the folder is removed.
struct ErrTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    g_boxes.clear();
    os_SetMessageBoxHandler(RecordBox);
    err_SetDirectory(dir.path.c_str());
  }
  void TearDown() override {
    // Closing comes first, while the box hook and the log directory are still in place. A test may
    // already have closed the handler, so this call can be the second one.
    err_Close();
    os_SetMessageBoxHandler(nullptr);
  }
  std::string Log(const char* name) { return ReadFile(dir / name); }
};

// A text reported before the handler opens keeps its words: it reaches the
// console at once and the log files when the handler opens with them.
TEST_F(ErrTest, EarlyMessagesReachTheConsoleAndThenTheLog) {
  // The capture ends before err_Open, so errs holds just what the two calls printed at the moment
  // they were made.
  testing::internal::CaptureStderr();
  err_Message("x(): early");
  err_Log("net.cpp", 10, "boom", ERR_CAT_DBG);
  std::string errs = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errs, "MESSAGE: x(): early\n\tModule 'net.cpp':\tLine:10:\tboom\n");
  // The handler has not been opened yet, so the recording box must stay unused even though it is
  // installed.
  EXPECT_EQ(g_boxes, "") << "no box before there is a window";
  EXPECT_STREQ(err_LastMessage(), "x(): early");

  ASSERT_EQ(err_Open(nullptr, nullptr, "t", ERR_LOGFILES), 1);
  std::string log = Log("_error.log");
  size_t banner = log.find("[t], Date: ");
  size_t early = log.find("MESSAGE: x(): early\n");
  ASSERT_NE(banner, std::string::npos);
  ASSERT_NE(early, std::string::npos);
  // The waiting text must follow the banner: err_Open writes the heading first and then hands over
  // what it had kept.
  EXPECT_LT(banner, early);
  // The waiting line kept its category too: it was reported with ERR_CAT_DBG and so lands in
  // _dbg.log.
  EXPECT_NE(Log("_dbg.log").find("\tModule 'net.cpp':\tLine:10:\tboom\n"), std::string::npos);
  err_Close();
  // Written once: a second open has nothing waiting.
  ASSERT_EQ(err_Open(nullptr, nullptr, "t", ERR_LOGFILES), 1);
  std::string again = Log("_error.log");
  // The log grows across opens, so the first copy is still in the file at the same offset. The
  // search starts just behind it and finds a match only if the text was written again.
  EXPECT_EQ(again.find("x(): early", early + strlen("MESSAGE: x(): early")), std::string::npos);
}

// With the flags the program uses (crash report only) early texts go to the
// console alone; so do texts after the handler has closed.
TEST_F(ErrTest, EarlyMessagesWithoutLogsAndAfterClose) {
  testing::internal::CaptureStderr();
  err_Message("main_CountScreenshots(): early");
  err_Open(nullptr, nullptr, "t", ERR_CRASH_ALL);
  // Open with neither console nor log flag, this text goes nowhere; the comparison with errs below
  // would show it.
  err_Message("silent while open");
  err_Close();
  err_Message("late(): after close");
  std::string errs = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errs, "MESSAGE: main_CountScreenshots(): early\nMESSAGE: late(): after close\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "_error.log"));
  // Many early texts never overflow: the first ones are kept and the rest counted.
  testing::internal::CaptureStderr();
  // 100 texts of over 1000 characters come to more than 100,000 characters, far beyond what is
  // kept. The temporary string lives until the call returns, so its c_str() is valid throughout.
  for (int i = 0; i < 100; i++) err_Messagef("many(): %d %s", i, std::string(1000, 'x').c_str());
  testing::internal::GetCapturedStderr();
  err_Open(nullptr, nullptr, "t", ERR_LOGFILES);
  std::string log = Log("_error.log");
  // The text reported after err_Close above was waiting as well, ahead of the hundred, and is
  // written by this open.
  EXPECT_NE(log.find("MESSAGE: late(): after close\n"), std::string::npos);
  EXPECT_NE(log.find("MESSAGE: many(): 0 xxx"), std::string::npos);
  EXPECT_EQ(log.find("MESSAGE: many(): 99 "), std::string::npos);
  EXPECT_NE(log.find("more messages before the error handler opened"), std::string::npos);
}

TEST_F(ErrTest, BannerGoesToTwelveLogFiles) {
  ASSERT_EQ(err_Open(nullptr, nullptr, "Orvek Window", ERR_LOGFILES), 1);
  const char* files[] = {"_error.log", "_ai.log", "_sim.log", "_dbg.log", "_script.log",
                         "_cutscene.log", "_meister.log", "_d3.log", "_stats.log", "_msx.log",
                         "___tracker.log", "_meister2.log"};
  for (int i = 0; i < 12; i++) {
    // Category bit i belongs to file i: 1 << 0 gives _error.log and 1 << 3 gives _dbg.log, so the
    // order of the array matters.
    EXPECT_STREQ(err_CategoryFile(1 << i), files[i]);
    std::string s = Log(files[i]);
    // rfind with position 0 can match only at the start, so the result 0 means that the file
    // begins with the banner.
    ASSERT_EQ(s.rfind("* ------------------------------------------------------------ *\n[Orvek Window], Date: ", 0), 0u)
        << files[i];
    // The date is 24 characters: "Www Mmm dd hh:mm:ss yyyy".
    size_t d = s.find("Date: ") + 6;
    std::string date = s.substr(d, s.find('\n', d) - d);
    EXPECT_EQ(date.size(), 24u) << date;
    // "Www Mmm dd hh:mm:ss" fills the indexes 0 to 18, so index 19 is the blank before the year.
    EXPECT_EQ(date[19], ' ');
  }
  err_Close();
  EXPECT_NE(Log("_msx.log").find("Error-Handler closed.\n"), std::string::npos);
}

TEST_F(ErrTest, MessageOutputsFollowFlags) {
  struct Case { int flags; bool log; bool box; };
  const Case cases[] = {{0, false, false},  {ERR_CRASH_ALL, false, false}, {ERR_LOGFILES, true, false},
                        {ERR_MESSAGEBOX, false, true}, {ERR_LOGFILES | ERR_MESSAGEBOX, true, true}};
  for (const Case& c : cases) {
    // A fresh directory for each case keeps the log of one case from satisfying the next. It is
    // destroyed at the end of the loop body, after err_Close.
    TempDir d;
    err_SetDirectory(d.path.c_str());
    g_boxes.clear();
    err_Open(nullptr, nullptr, "t", c.flags);
    int r = err_Message("cm_ExAllocCutscene(): Cutscene-Queue is full!");
    EXPECT_EQ(r, c.box ? 7 : 0) << c.flags;
    std::string log = ReadFile(d / "_error.log");
    EXPECT_EQ(log.find("MESSAGE: cm_ExAllocCutscene(): Cutscene-Queue is full!\n") != std::string::npos, c.log)
        << c.flags;
    EXPECT_EQ(g_boxes == "Message:|cm_ExAllocCutscene(): Cutscene-Queue is full!\n", c.box) << c.flags;
    EXPECT_STREQ(err_LastMessage(), "cm_ExAllocCutscene(): Cutscene-Queue is full!");
    err_Close();
  }
}

TEST_F(ErrTest, ConsoleAndDebuggerOutputs) {
  err_Open(nullptr, nullptr, "t", ERR_CONSOLE | ERR_DEBUGGER);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  err_Messagef("tb_OpenFunction: Too many %s!", "TimeBaseProcs");
  std::string out = testing::internal::GetCapturedStdout();
  std::string errs = testing::internal::GetCapturedStderr();
  // With the handler open, the text ends in two line breaks on each stream; the early console path
  // uses one.
  EXPECT_EQ(out, "MESSAGE: tb_OpenFunction: Too many TimeBaseProcs!\n\n");
  EXPECT_EQ(errs, "MESSAGE: tb_OpenFunction: Too many TimeBaseProcs!\n\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "_error.log"));
}

TEST_F(ErrTest, CategoryThatIsNotOneBitGoesToErrorLog) {
  err_Open(nullptr, nullptr, "t", ERR_LOGFILES);
  // 6 is binary 110, two category bits at once, so it selects no single file and falls back to
  // _error.log, just as 0 does.
  err_WriteLog("two bits", ERR_LOGFILES, 6);
  err_WriteLog("no bit", ERR_LOGFILES, 0);
  err_WriteLog("ai line", ERR_LOGFILES, ERR_CAT_AI);
  std::string e = Log("_error.log");
  EXPECT_NE(e.find("two bits\n"), std::string::npos);
  EXPECT_NE(e.find("no bit\n"), std::string::npos);
  EXPECT_EQ(e.find("ai line"), std::string::npos);
  EXPECT_NE(Log("_ai.log").find("ai line\n"), std::string::npos);
  EXPECT_EQ(Log("_sim.log").find("two bits"), std::string::npos);
}

TEST_F(ErrTest, LogLinesWithAndWithoutTimeStamp) {
  err_Open(nullptr, nullptr, "t", ERR_LOGFILES);
  err_Log("net.cpp", 42, "connect failed", ERR_CAT_DBG);
  EXPECT_NE(Log("_dbg.log").find("\tModule 'net.cpp':\tLine:42:\tconnect failed\n"), std::string::npos);
  err_Close();
  err_Open(nullptr, nullptr, "t", ERR_LOGFILES | ERR_TIMESTAMP);
  err_Log("net.cpp", 43, "again", ERR_CAT_DBG);
  std::string s = Log("_dbg.log");
  size_t p = s.find("\tModule 'net.cpp':\tLine:43:\tagain\n");
  ASSERT_NE(p, std::string::npos);
  // The stamp takes the 13 characters right before the tab: "Time:" and eight more.
  EXPECT_EQ(s.substr(p - 13, 5), "Time:");
  err_Close();
  // Without the log flag nothing is written.
  TempDir d;
  err_SetDirectory(d.path.c_str());
  err_Open(nullptr, nullptr, "t", ERR_CRASH_ALL);
  err_Log("net.cpp", 44, "silent", ERR_CAT_DBG);
  EXPECT_FALSE(std::filesystem::exists(d / "_dbg.log"));
}

TEST_F(ErrTest, LongLogIsEmptiedAtOpen) {
  // One byte over the limit of 65536 here and exactly on it in the next line, to pin down which
  // side of the limit empties the file.
  WriteFile(dir / "_sim.log", std::string(65537, 'x'));
  WriteFile(dir / "_ai.log", std::string(65536, 'y'));
  err_Open(nullptr, nullptr, "t", ERR_LOGFILES);
  std::string sim = Log("_sim.log");
  EXPECT_EQ(sim.rfind("LogFile has been deleted!\n* ----", 0), 0u);
  // The notice and the banner fit in 200 bytes, so none of the 65537 old ones can remain.
  EXPECT_LT(sim.size(), 200u);
  std::string ai = Log("_ai.log");  // exactly 65536 bytes: kept
  EXPECT_EQ(ai.substr(0, 65536), std::string(65536, 'y'));
}

TEST_F(ErrTest, OutsideTextIsNotAFormat) {
  err_Open(nullptr, nullptr, "t", ERR_LOGFILES);
  // err_Message takes finished text, unlike err_Messagef. If it were used as a format, %s and %n
  // would read arguments that were never passed.
  err_Message("name %s%n%x from a peer");
  EXPECT_NE(Log("_error.log").find("MESSAGE: name %s%n%x from a peer\n"), std::string::npos);
}

}  // namespace
