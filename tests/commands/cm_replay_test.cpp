// The command log: a local game's commands written as they run, played
// again from the file with this machine's own posts going nowhere; the
// reader's checks on logs written byte by byte from the file's description.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "cm_exec_table.h"
#include "cm_fixture.h"
#include "cm_replay.h"
#include "err.h"
#include "nt.h"
#include "sim.h"

namespace {

std::string TempLog(const char* name) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "_" + std::to_string(getpid()) + ".log";
}

// Runs network steps until the request ends (at most 50).
int WaitFor(int slot) {
  for (int i = 0; i < 50 && cm_GetRequestState(slot) == CM_PENDING; ++i) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  return cm_GetRequestState(slot);
}

// An executor that posts a command of its own and waits for it, as the
// game's waiting executors do: a pass inside a pass.
int NestingExec(cm_Command* c, cm_RequestState* st) {
  const int32_t tag = cm_GetI32(c, 16);
  g_seen.tags.push_back(1000 + tag);
  cm_Command inner;
  memset(&inner, 0, sizeof inner);
  inner.Id = 95;
  cm_SetI32(&inner, 16, tag + 100);
  const int slot = cm_PostCommand(&inner);
  const int state = WaitFor(slot);
  g_seen.tags.push_back(state == CM_DONE ? cm_GetRequestResult(slot) : -999);
  cm_Done(st, CM_RESULT_NONE, tag * 3);
  return 0;
}
// Refuses the members tagged 4.
int RefuseFour(cm_Command* c, cm_RequestState*) { return cm_GetI32(c, 16) == 4; }

class ReplayTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    g_seen = {};
    cm_SetExecutor(95, RecordingExec);
    cm_SetExecutor(93, NestingExec);
    cm_SetCheck(95, RefuseFour);
  }
  void TearDown() override {
    cm_CmdLogClose();
    cm_ReplayClose();
    for (const std::string& p : files_) unlink(p.c_str());
    CommandTest::TearDown();
  }
  std::string File(const char* name) {
    files_.push_back(TempLog(name));
    return files_.back();
  }

  // The program of the game: what it posts, waits for and marks. Returns
  // the outcome of every request it made, in order.
  std::vector<std::pair<int, int32_t>> Play(bool replaying) {
    std::vector<std::pair<int, int32_t>> out;
    // This machine's own generator, drawn between the hash lines: the
    // replay takes the recording's state at each of them.
    auto mark = [&](int line) {
      if (replaying) {
        sim_SeedDriverRandom(777u * static_cast<uint32_t>(line));
        EXPECT_EQ(cm_ReplayAtMark(), 1) << "line " << line;
        EXPECT_EQ(cm_ReplayTakeMark(line), 1) << "line " << line;
      } else {
        sim_DriverRandom(100);
        cm_CmdLogMark(line);
      }
      out.emplace_back(-1, static_cast<int32_t>(sim_DriverRandomState()));
    };
    auto done = [&](int slot) {
      const int state = WaitFor(slot);
      out.emplace_back(state, cm_GetRequestResult(slot));
    };
    // Two commands, one with a payload of three pieces.
    std::vector<uint8_t> payload(300);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(cm_SetRequestBuffer(static_cast<int>(payload.size()), payload.data()), 1);
    const int a = PostTagged(1);
    const int b = PostTagged(2);
    done(a);
    done(b);
    mark(1);
    // A group the check refuses, and one it lets pass.
    cm_RequestGroupBegin("refused");
    const int c = PostTagged(3);
    const int d = PostTagged(4);
    cm_RequestGroupEnd("refused");
    done(c);
    done(d);
    cm_RequestGroupBegin("passed");
    const int e = PostTagged(5);
    cm_RequestGroupEnd("passed");
    done(e);
    mark(2);
    // An executor that waits for a command it posts.
    done(PostTagged(7, 93));
    mark(3);
    return out;
  }

 private:
  std::vector<std::string> files_;
};

TEST_F(ReplayTest, TheReplayRunsWhatTheRecordingRanAndAnswersThePostsAlike) {
  const std::string log = File("replay");
  ASSERT_EQ(cm_CmdLogOpen(log.c_str()), 1);
  const auto recorded = Play(false);
  ASSERT_EQ(cm_CmdLogClose(), 1);
  const Seen seen = g_seen;
  // What the executors saw: 1 with its payload, 2, the passed group's 5,
  // and the waiting executor around its own command.
  ASSERT_EQ(seen.tags, (std::vector<int32_t>{1, 2, 5, 1007, 107, 214}));
  EXPECT_EQ(seen.payloads[0].size(), 300u);
  std::vector<std::pair<int, int32_t>> expected = {{CM_DONE, 2},    {CM_DONE, 4},   {-1, 0},      {CM_FAILED, 0},
                                                  {CM_FAILED, 0}, {CM_DONE, 10}, {-1, 0},      {CM_DONE, 21},
                                                  {-1, 0}};
  for (size_t i = 0; i < expected.size(); ++i)
    if (expected[i].first == -1) expected[i].second = recorded[i].second;  // the generator's states
  EXPECT_EQ(recorded, expected);

  // A new game on this machine, played from the log.
  cm_Reset();
  ASSERT_EQ(cm_ReplayOpen(log.c_str()), 1);
  ASSERT_EQ(cm_Init(), 1);  // the hello still goes round
  g_seen = {};
  const auto replayed = Play(true);
  EXPECT_EQ(g_seen.tags, seen.tags) << "every command once, in the recorded order";
  EXPECT_EQ(g_seen.payloads, seen.payloads);
  EXPECT_EQ(g_seen.had_state, seen.had_state);
  EXPECT_EQ(replayed, expected);
  EXPECT_EQ(cm_ReplayAtEnd(), 1);
  const cm_ReplayStats st = cm_GetReplayStats();
  EXPECT_EQ(st.replayed, st.commands);
  EXPECT_EQ(st.flattened, 0);
  // Nothing this machine posted during the replay reached its queue.
  EXPECT_EQ(cm_IncomingCount(), 0);
}

TEST_F(ReplayTest, AMarkTheLogDoesNotHoldThereIsOutOfStep) {
  const std::string log = File("marks");
  ASSERT_EQ(cm_CmdLogOpen(log.c_str()), 1);
  WaitFor(PostTagged(1));
  cm_CmdLogMark(1);
  ASSERT_EQ(cm_CmdLogClose(), 1);
  cm_Reset();
  ASSERT_EQ(cm_ReplayOpen(log.c_str()), 1);
  ASSERT_EQ(cm_Init(), 1);
  // The program reaches its hash line before the log's command ran.
  EXPECT_EQ(cm_ReplayAtMark(), 0);
  EXPECT_EQ(cm_ReplayTakeMark(1), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("out of step"), std::string::npos) << err_LastMessage();
  EXPECT_EQ(nt_Failed, 1) << "the game ends as at a lost connection";
}

// ------------------------------------------------------------ the reader
// Logs written from the file's description, byte by byte.
struct LogBytes {
  std::vector<uint8_t> b;
  std::vector<size_t> whole;  // lengths at which the log is complete
  LogBytes() {
    for (char c : std::string("ORVKCLOG")) b.push_back(static_cast<uint8_t>(c));
    i32(1);
    whole.push_back(b.size());
  }
  void u8(int v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(int v) { u8(v & 0xFF), u8(v >> 8 & 0xFF); }
  void i32(int32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<int>(static_cast<uint32_t>(v) >> (8 * i) & 0xFF));
  }
  LogBytes& pass(int depth, int32_t counter) {
    u8('P'), u8(depth), i32(counter);
    return *this;
  }
  LogBytes& end(int depth, int32_t counter) {
    u8('E'), u8(depth), i32(counter), i32(0x12345);
    if (depth == 1) whole.push_back(b.size());
    return *this;
  }
  LogBytes& mark(int32_t line, int32_t counter) {
    u8('M'), i32(line), i32(counter), i32(0x54321);
    whole.push_back(b.size());
    return *this;
  }
  // Command 95 (145 bytes, its length field right) with a payload.
  LogBytes& command(int32_t counter, int payload, int id = 95, int length = 145, int length_field = -1) {
    u8('C'), i32(counter), u8(0), u16(length);
    std::vector<uint8_t> rec(static_cast<size_t>(length > 0 ? length : 0), 0);
    if (!rec.empty()) rec[0] = static_cast<uint8_t>(id);
    if (rec.size() >= 3) {
      const int f = length_field < 0 ? length : length_field;
      rec[1] = static_cast<uint8_t>(f & 0xFF), rec[2] = static_cast<uint8_t>(f >> 8);
    }
    if (rec.size() >= 20) rec[16] = 42;
    b.insert(b.end(), rec.begin(), rec.end());
    u16(payload);
    for (int i = 0; i < payload; ++i) u8(i);
    return *this;
  }
};

TEST(ReplayReader, AWellFormedLogIsReadAndEveryCutInsideAnEntryIsRefused) {
  LogBytes log;
  log.pass(1, 1).command(1, 0).command(2, 5).pass(2, 3).command(3, 0).end(2, 3).end(1, 3);
  log.mark(1, 3);
  log.pass(1, 4).command(4, 1022).end(1, 4).mark(2, 4);
  ASSERT_EQ(cm_ReplayOpenBytes(log.b.data(), log.b.size()), 1) << err_LastMessage();
  EXPECT_EQ(cm_GetReplayStats().commands, 4);
  EXPECT_EQ(cm_ReplayAtMark(), 0);
  // Cut at every byte: a log is complete only where a pass of depth 1 or a
  // hash line ends (or behind the head); anywhere else it is refused.
  for (size_t n = 0; n < log.b.size(); ++n) {
    const bool complete = std::find(log.whole.begin(), log.whole.end(), n) != log.whole.end();
    EXPECT_EQ(cm_ReplayOpenBytes(log.b.data(), n), complete ? 1 : 0) << "cut at " << n;
    if (!complete) {
      EXPECT_NE(std::string(err_LastMessage()).find("nothing is replayed"), std::string::npos) << n;
      EXPECT_EQ(cm_ReplayActive(), 0) << n;
    }
  }
  cm_ReplayClose();
}

TEST(ReplayReader, EveryMalformedEntryIsRefusedWithWhatIsWrong) {
  struct Case {
    const char* what;
    LogBytes log;
    const char* says;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, const char* says, auto build) {
    Case c{what, LogBytes{}, says};
    build(c.log);
    cases.push_back(std::move(c));
  };
  add("another file", "no command log", [](LogBytes& l) { l.b[0] = 'X'; });
  add("a later version", "version", [](LogBytes& l) { l.b[8] = 2; });
  add("an unknown entry", "unknown type", [](LogBytes& l) { l.u8('Z'); });
  add("a record longer than 145 bytes", "outside 16..145",
      [](LogBytes& l) { l.pass(1, 0).command(1, 0, 95, 200).end(1, 1); });
  add("a record shorter than its head", "outside 16..145",
      [](LogBytes& l) { l.pass(1, 0).command(1, 0, 95, 10).end(1, 1); });
  add("a length field that differs", "differs from the one its id and body give",
      [](LogBytes& l) { l.pass(1, 0).command(1, 0, 95, 145, 140).end(1, 1); });
  add("a length its id does not give", "differs from the one its id and body give",
      [](LogBytes& l) { l.pass(1, 0).command(1, 0, 3, 145).end(1, 1); });  // the hello has 20
  add("an id without executor", "without an executor",
      [](LogBytes& l) { l.pass(1, 0).command(1, 0, 96).end(1, 1); });
  add("a payload over 1022 bytes", "longer than 1022",
      [](LogBytes& l) { l.pass(1, 0).command(1, 1023).end(1, 1); });
  add("a payload past the end", "ends inside a payload", [](LogBytes& l) {
    l.pass(1, 0).command(1, 40);
    l.b.resize(l.b.size() - 20);
  });
  add("a pass that skips a depth", "does not follow", [](LogBytes& l) { l.pass(2, 0).end(2, 0); });
  add("a pass ending that was not open", "not open", [](LogBytes& l) { l.end(1, 0); });
  add("an end of another depth", "not open", [](LogBytes& l) { l.pass(1, 0).pass(2, 0).end(1, 0); });
  add("a command outside every pass", "outside every pass", [](LogBytes& l) { l.command(1, 0); });
  add("a hash line inside a pass", "inside a pass", [](LogBytes& l) { l.pass(1, 0).mark(1, 0).end(1, 0); });
  add("a hash line 0", "out of range", [](LogBytes& l) { l.mark(0, 0); });
  add("a negative counter", "counter out of range", [](LogBytes& l) { l.pass(1, -5).end(1, 0); });
  add("a counter near the wrap", "counter out of range",
      [](LogBytes& l) { l.pass(1, 0).command(0x7FFFFFF0, 0).end(1, 0); });
  add("unknown flags", "unknown flags", [](LogBytes& l) {
    l.pass(1, 0).command(1, 0).end(1, 1);
    l.b[12 + 6 + 5] = 4;  // the flags byte of the command
  });
  add("a log that ends inside a pass", "ends inside a pass", [](LogBytes& l) { l.pass(1, 0).command(1, 0); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cm_ReplayOpenBytes(c.log.b.data(), c.log.b.size()), 0);
    EXPECT_EQ(cm_ReplayActive(), 0);
    const std::string msg = err_LastMessage();
    EXPECT_NE(msg.find("cm_ReplayOpen()"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
  }
}

TEST(ReplayReader, AMissingOrForeignFileIsRefused) {
  EXPECT_EQ(cm_ReplayOpen("/nonexistent/dir/log"), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("cannot be read"), std::string::npos);
  EXPECT_EQ(cm_ReplayOpen("/proc/self/status"), 0);  // a file whose size the system does not know
  EXPECT_EQ(cm_ReplayActive(), 0);
}

}  // namespace
