// The server against raw sockets on 127.0.0.1, and two game clients that
// run the same commands through it.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "nt.h"
#include "pnet.h"
#include "srv.h"

namespace {

// 1 MiB of commands in one burst, sent as fast as the socket takes them.
constexpr int kBurst = (1 << 20) / NT_MAX_MESSAGE;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_Options opt{};
    opt.port = -1;
    opt.players = players;
    opt.loopback_only = 1;
    opt.clock_ms = clock_ms;
    opt.clock_seconds = clock_seconds;
    ASSERT_EQ(srv_StartThread(&opt), 1);
    port = srv_Port();
  }
  void TearDown() override {
    for (int s : socks) pnet_Close(s);
    srv_StopThread();
  }
  int Connect() {
    int s = pnet_TcpConnect("127.0.0.1", port, 65536, 65536);
    EXPECT_GE(s, 0);
    EXPECT_EQ(pnet_WaitWritable(s, 2000), 1);
    socks.push_back(s);
    return s;
  }
  static void SendAll(int s, const uint8_t* p, int n) {
    while (n > 0) {
      int r = pnet_Send(s, p, n);
      if (r == PNET_WOULDBLOCK) continue;
      ASSERT_GT(r, 0);
      p += r, n -= r;
    }
  }
  // Reads one whole message within 2 s; its length, 0 when the server
  // closed the connection, -1 on time-out.
  static int ReadMessage(int s, uint8_t* rec) {
    nt_Assembler a{rec, 0};
    auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2)) {
      int r = nt_AssembleStep(s, &a, nullptr);
      if (r == NT_ASM_COMPLETE) return a.have;
      if (r == NT_ASM_CLOSED || r == NT_ASM_ERROR) return 0;
      uint8_t ready;
      pnet_WaitReadable(&s, 1, 50, &ready);
    }
    return -1;
  }
  static std::vector<uint8_t> Command(int id, int length) {
    std::vector<uint8_t> m(NT_RECORD, 0);
    m[0] = static_cast<uint8_t>(id);
    nt_SetU16(m.data() + 1, static_cast<uint16_t>(length));
    nt_SetI32(m.data() + NT_OFS_SLOT, 5);
    nt_SetI32(m.data() + NT_OFS_COUNT, 5);
    return m;
  }
  // kBurst commands of id 95 at the largest size, back to back.
  static std::vector<uint8_t> Burst() {
    auto m = Command(95, NT_MAX_MESSAGE);
    std::vector<uint8_t> burst(static_cast<size_t>(kBurst) * NT_MAX_MESSAGE);
    for (int i = 0; i < kBurst; ++i) memcpy(burst.data() + i * NT_MAX_MESSAGE, m.data(), NT_MAX_MESSAGE);
    return burst;
  }

  static std::vector<uint8_t> Hello() {
    auto m = Command(NT_CMD_HELLO, 20);
    nt_SetI32(m.data() + 16, static_cast<int32_t>(NT_HELLO_PROBE));
    return m;
  }
  void SayHello(int s) {
    auto h = Hello();
    SendAll(s, h.data(), 20);
    uint8_t rec[NT_RECORD];
    ASSERT_EQ(ReadMessage(s, rec), 20);
    EXPECT_EQ(memcmp(rec, h.data(), 20), 0);  // handed back unchanged
  }
  int players = 2;
  int clock_ms = 0, clock_seconds = 0;
  int port = 0;
  std::vector<int> socks;
};

TEST_F(ServerTest, HelloComesBackEvenInPiecesAndFlagsFollow) {
  int a = Connect(), b = Connect();
  auto h = Hello();
  // 1 byte, then 2 (the length complete), then the rest.
  SendAll(a, h.data(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  SendAll(a, h.data() + 1, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  SendAll(a, h.data() + 3, 17);
  uint8_t rec[NT_RECORD];
  ASSERT_EQ(ReadMessage(a, rec), 20);
  EXPECT_EQ(memcmp(rec, h.data(), 20), 0);
  SayHello(b);
  // Both present: the first learns it drives the game, the second not.
  ASSERT_EQ(ReadMessage(a, rec), 17);
  EXPECT_EQ(rec[0], NT_CMD_NETFLAGS);
  EXPECT_EQ(rec[16], 1 | 4 | 8);
  ASSERT_EQ(ReadMessage(a, rec), 141);
  EXPECT_EQ(rec[16], 7);
  EXPECT_EQ(nt_GetI32(rec + 17), 0);
  ASSERT_EQ(ReadMessage(b, rec), 17);
  EXPECT_EQ(rec[16], 4 | 16);
  ASSERT_EQ(ReadMessage(b, rec), 141);
  EXPECT_EQ(nt_GetI32(rec + 17), 1);
}

// The library the hosting game loads starts the server through "Init".
TEST(ServerLibrary, InitStartsAServerOnTheRecordsPort) {
  void* lib = dlopen(SERVER_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto init = reinterpret_cast<int (*)(const void*)>(dlsym(lib, "Init"));
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init(nullptr), 0);
  uint8_t start[SRV_START_RECORD] = {};
  nt_SetU16(start, 1);
  nt_SetU16(start + 2, 1);
  nt_SetU16(start + 4, SRV_START_RECORD);
  start[38] = 1;
  int port = 20000 + getpid() % 20000;
  nt_SetU16(start + 40, static_cast<uint16_t>(port));
  ASSERT_EQ(init(start), 1);
  int s = pnet_TcpConnect("127.0.0.1", port, 65536, 65536);
  ASSERT_GE(s, 0);
  ASSERT_EQ(pnet_WaitWritable(s, 2000), 1);
  uint8_t h[20] = {NT_CMD_HELLO, 20};
  nt_SetI32(h + 16, static_cast<int32_t>(NT_HELLO_PROBE));
  ASSERT_EQ(pnet_Send(s, h, 20), 20);
  uint8_t rec[NT_RECORD];
  nt_Assembler a{rec, 0};
  for (int i = 0; i < 200 && nt_AssembleStep(s, &a, nullptr) == NT_ASM_PARTIAL; ++i) {
    uint8_t ready;
    pnet_WaitReadable(&s, 1, 10, &ready);
  }
  EXPECT_EQ(a.have, 20);
  EXPECT_EQ(memcmp(rec, h, 20), 0);
  pnet_Close(s);
  // The library's thread runs until the process ends; it is not unloaded.
}

// The hosting machine reaches its own server through the loopback address;
// a remote player who connects first still does not take the lead.
class ServerOpenTest : public ServerTest {
 protected:
  void SetUp() override {
    srv_Options opt{};
    opt.port = -1;
    opt.players = 2;
    ASSERT_EQ(srv_StartThread(&opt), 1);
    port = srv_Port();
  }
};

TEST_F(ServerOpenTest, TheLoopbackClientLeadsEvenWhenItComesSecond) {
  char addr[64] = "";
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i && !addr[0]; i = i->ifa_next)
      if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && !(i->ifa_flags & IFF_LOOPBACK))
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, addr, sizeof addr);
    freeifaddrs(list);
  }
  if (!addr[0]) GTEST_SKIP() << "this machine has no address besides the loopback";
  int remote = pnet_TcpConnect(addr, port, 65536, 65536);
  ASSERT_GE(remote, 0);
  ASSERT_EQ(pnet_WaitWritable(remote, 2000), 1);
  socks.push_back(remote);
  SayHello(remote);
  int host = Connect();
  SayHello(host);
  uint8_t rec[NT_RECORD];
  ASSERT_EQ(ReadMessage(host, rec), 17);
  EXPECT_EQ(rec[16], 1 | 4 | 8) << "the host sends the world and drives";
  ASSERT_EQ(ReadMessage(host, rec), 141);
  EXPECT_EQ(nt_GetI32(rec + 17), 0);
  ASSERT_EQ(ReadMessage(remote, rec), 17);
  EXPECT_EQ(rec[16], 4 | 16);
  ASSERT_EQ(ReadMessage(remote, rec), 141);
  EXPECT_EQ(nt_GetI32(rec + 17), 1);
}

TEST_F(ServerTest, RelayStampsTheSenderFillsIdsAndMarksOthersCopies) {
  int a = Connect(), b = Connect();
  SayHello(a);
  SayHello(b);
  uint8_t rec[NT_RECORD];
  for (int s : {a, b}) {
    ASSERT_EQ(ReadMessage(s, rec), 17);
    ASSERT_EQ(ReadMessage(s, rec), 141);
  }
  auto cmd = Command(10, 80);
  cmd[NT_OFS_SENDER] = 77;  // a client's word on its sender counts for nothing
  nt_SetI32(cmd.data() + 16, 0);
  SendAll(b, cmd.data(), 80);
  auto cmd2 = cmd;
  SendAll(b, cmd2.data(), 80);
  uint8_t ra[NT_RECORD], rb[NT_RECORD];
  ASSERT_EQ(ReadMessage(a, ra), 80);
  ASSERT_EQ(ReadMessage(b, rb), 80);
  EXPECT_EQ(ra[NT_OFS_SENDER], rb[NT_OFS_SENDER]);
  EXPECT_NE(ra[NT_OFS_SENDER], 77);
  EXPECT_NE(ra[NT_OFS_SENDER], 0);
  EXPECT_EQ(nt_GetI32(ra + NT_OFS_SLOT), -1);
  EXPECT_EQ(nt_GetI32(rb + NT_OFS_SLOT), 5);
  int32_t id1 = nt_GetI32(ra + 16);
  EXPECT_EQ(id1, nt_GetI32(rb + 16));
  EXPECT_GT(id1, 0);
  ASSERT_EQ(ReadMessage(a, ra), 80);
  EXPECT_GE(nt_GetI32(ra + 16), id1 + SRV_ID_STRIDE);  // fresh for the next one
}

TEST_F(ServerTest, MalformedFramesCloseOnlyThatConnection) {
  struct Case {
    const char* what;
    int id, length, send;
    int subtype = 0;
  } cases[] = {
      {"length below the head", 95, 10, 10},
      {"length above a record", 95, 200, 200},
      {"length against the id", 3, 30, 30},
      {"id without executor", 120, 145, 145},
      {"flags from a client", NT_CMD_NETFLAGS, 17, 17},
      {"patch entries past the record", 22, 145, 145},
      {"round over from a client", NT_CMD_SYSMSG, 141, 141, 2},
      {"player index from a client", NT_CMD_SYSMSG, 141, 141, 7},
  };
  for (const Case& c : cases) {
    int s = Connect();
    SayHello(s);
    auto m = Command(c.id, c.length);
    m.resize(256, 0);
    if (c.id == 22) m[20] = 1, m[21] = 4, m[22] = 60;
    if (c.id == NT_CMD_SYSMSG) m[16] = static_cast<uint8_t>(c.subtype);
    uint32_t before = srv_GetStats().rejected;
    SendAll(s, m.data(), c.send);
    uint8_t rec[NT_RECORD];
    EXPECT_EQ(ReadMessage(s, rec), 0) << c.what;
    EXPECT_EQ(srv_GetStats().rejected, before + 1) << c.what;
  }
  // The server goes on: a new client is still answered.
  int ok = Connect();
  SayHello(ok);
}

TEST_F(ServerTest, CommandsBeforeTheHelloAreRefused) {
  int s = Connect();
  auto m = Command(95, 145);
  SendAll(s, m.data(), 145);
  uint8_t rec[NT_RECORD];
  EXPECT_EQ(ReadMessage(s, rec), 0);
}

// Two game clients post their commands at the same time; both run the same
// commands in the same order and end with equal game models.
TEST_F(ServerTest, TwoClientsExecuteTheSameCommandsInTheSameOrder) {
  char cmd[2][512];
  FILE* p[2];
  for (int i = 0; i < 2; ++i) {
    snprintf(cmd[i], sizeof cmd[i], "'%s' %d 2 %d 40", NET_CLIENT, port, 1000 * (i + 1));
    p[i] = popen(cmd[i], "r");
    ASSERT_NE(p[i], nullptr);
  }
  std::string out[2];
  for (int i = 0; i < 2; ++i) {
    char line[256];
    while (fgets(line, sizeof line, p[i])) out[i] += line;
    EXPECT_EQ(pclose(p[i]), 0) << out[i];
  }
  ASSERT_FALSE(out[0].empty());
  EXPECT_EQ(out[0], out[1]);
  // 2 x (40 tagged + 1 marker) recorded, the groups built.
  EXPECT_NE(out[0].find("executed 82 build 1"), std::string::npos) << out[0];
}

// The stand-alone program: it tells its port, answers a client, and ends
// when its last client has left.
TEST(ServerProgram, ServesAClientAndEndsWhenItLeaves) {
  std::string cmd = std::string("'") + GAME_SERVER + "' --port -1 --players 1 --loopback --no-announce --exit-when-empty";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  int port = 0;
  ASSERT_EQ(fscanf(p, "port %d", &port), 1);
  int s = pnet_TcpConnect("127.0.0.1", port, 65536, 65536);
  ASSERT_GE(s, 0);
  ASSERT_EQ(pnet_WaitWritable(s, 2000), 1);
  uint8_t h[20] = {NT_CMD_HELLO, 20};
  nt_SetI32(h + 16, static_cast<int32_t>(NT_HELLO_PROBE));
  ASSERT_EQ(pnet_Send(s, h, 20), 20);
  uint8_t rec[NT_RECORD];
  nt_Assembler a{rec, 0};
  for (int i = 0; i < 200 && nt_AssembleStep(s, &a, nullptr) == NT_ASM_PARTIAL; ++i) {
    uint8_t ready;
    pnet_WaitReadable(&s, 1, 10, &ready);
  }
  EXPECT_EQ(a.have, 20);
  pnet_Close(s);
  EXPECT_EQ(pclose(p), 0);
}

}  // namespace

namespace {

// The day clock with a fast beat: one game hour every 2 ms.
class ServerDayTest : public ServerTest {
 protected:
  ServerDayTest() { clock_ms = 2, clock_seconds = 3600; }
  void Start() {
    a = Connect(), b = Connect();
    SayHello(a);
    SayHello(b);
    uint8_t rec[NT_RECORD];
    for (int s : {a, b}) {
      ASSERT_EQ(ReadMessage(s, rec), 17);
      ASSERT_EQ(ReadMessage(s, rec), 141);
    }
  }
  static void SysMsg(int s, int subtype, int32_t value) {
    auto m = Command(NT_CMD_SYSMSG, 141);
    m[16] = static_cast<uint8_t>(subtype);
    nt_SetI32(m.data() + 17, value);
    SendAll(s, m.data(), 141);
  }
  static void Clock(int s, int32_t round, int hour, int minute) {
    auto m = Command(30, 30);
    nt_SetI32(m.data() + 16, round);
    nt_SetU16(m.data() + 20, static_cast<uint16_t>(hour));
    nt_SetI32(m.data() + 22, minute);
    SendAll(s, m.data(), 30);
  }
  struct Seen {
    std::vector<std::array<int32_t, 3>> clocks;  // round, hour, minute of the server's clocks
    int round_over = -1;                         // the value of system message 2, -1 none
    int relayed = 0;
  };
  // Reads until system message 2 arrives (or nothing more comes).
  static Seen ReadDay(int s) {
    Seen seen;
    uint8_t rec[NT_RECORD];
    for (;;) {
      int n = ReadMessage(s, rec);
      if (n <= 0) return seen;
      if (nt_GetI32(rec + NT_OFS_SLOT) != -1 || rec[NT_OFS_SENDER] != 0) {
        seen.relayed++;
        continue;
      }
      if (rec[0] == 30) {
        seen.clocks.push_back({nt_GetI32(rec + 16), nt_GetU16(rec + 20), nt_GetI32(rec + 22)});
      } else if (rec[0] == NT_CMD_SYSMSG && rec[16] == 2) {
        seen.round_over = nt_GetI32(rec + 17);
        return seen;
      }
    }
  }
  // Whether anything arrives within ms.
  static bool Quiet(int s, int ms) {
    uint8_t ready = 0;
    pnet_WaitReadable(&s, 1, ms, &ready);
    return !ready;
  }
  int a = -1, b = -1;
};

}  // namespace

TEST_F(ServerDayTest, TheDayRunsFromSixToElevenOnceEveryPlayerIsPastTheBarrier) {
  Start();
  SysMsg(a, 0, 7);  // the round information announces round 7
  SysMsg(a, 1, 0);
  uint8_t rec[NT_RECORD];
  for (int s : {a, b}) {
    ASSERT_EQ(ReadMessage(s, rec), 141);
    ASSERT_EQ(ReadMessage(s, rec), 141);
  }
  EXPECT_TRUE(Quiet(a, 60));  // b has not reached its barrier: no clock yet
  SysMsg(b, 1, 0);
  Seen da = ReadDay(a), db = ReadDay(b);
  EXPECT_EQ(da.relayed, 1);
  ASSERT_EQ(da.clocks.size(), 18u);  // 06:00 .. 23:00
  EXPECT_EQ(da.clocks, db.clocks);
  for (size_t i = 0; i < da.clocks.size(); ++i) {
    EXPECT_EQ(da.clocks[i][0], 7);
    EXPECT_EQ(da.clocks[i][1], static_cast<int32_t>(6 + i));
    EXPECT_EQ(da.clocks[i][2], 0);
  }
  // Each machine learns its own part: the first is the round master.
  EXPECT_EQ(da.round_over, 1);
  EXPECT_EQ(db.round_over, 0);
  EXPECT_TRUE(Quiet(a, 30));  // the clock stops with the day
}

TEST_F(ServerDayTest, TheNextDayStartsAfterTheLatestTimeTheClientsPosted) {
  Start();
  struct Case {
    const char* what;
    int32_t announced;   // weather key, -1 none
    int32_t round, hour, minute;  // a clock posted by a client before the barriers
    int32_t first_round, first_hour, first_minute;
  } cases[] = {
      {"the rest of the day reached 23:30", -1, 3, 23, 30, 4, 6, 0},
      {"a round announced after the evening", 5, 4, 23, 0, 5, 6, 0},
      {"a later time than the announced morning", 6, 6, 10, 30, 6, 10, 30},
  };
  for (const Case& c : cases) {
    Clock(a, c.round, c.hour, c.minute);
    if (c.announced >= 0) SysMsg(b, 0, c.announced);
    SysMsg(a, 1, 0);
    SysMsg(b, 1, 0);
    Seen da = ReadDay(a), db = ReadDay(b);
    ASSERT_FALSE(da.clocks.empty()) << c.what;
    EXPECT_EQ(da.clocks.front(), (std::array<int32_t, 3>{c.first_round, c.first_hour, c.first_minute})) << c.what;
    EXPECT_EQ(da.clocks.back(), (std::array<int32_t, 3>{c.first_round, 23, 0})) << c.what;
    EXPECT_EQ(da.clocks, db.clocks) << c.what;
    EXPECT_EQ(da.round_over, 1) << c.what;
  }
}

TEST_F(ServerDayTest, WhenTheRoundMasterLeavesTheNextPlayerTakesOver) {
  Start();
  SysMsg(a, 1, 0);
  pnet_Close(a);
  socks.erase(socks.begin());
  for (int i = 0; i < 200 && srv_ClientCount() != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(srv_ClientCount(), 1);
  // b alone is present now, and its barrier completes the day.
  SysMsg(b, 1, 0);
  Seen db = ReadDay(b);
  EXPECT_FALSE(db.clocks.empty());
  EXPECT_EQ(db.round_over, 1);
}

// Two game clients play a town phase: both follow the same clock to 23:00,
// and the round-over message tells exactly one of them that it drives the
// evaluation.
TEST_F(ServerDayTest, TwoClientsFollowOneClockAndOneOfThemDrives) {
  char cmd[2][512];
  FILE* p[2];
  for (int i = 0; i < 2; ++i) {
    snprintf(cmd[i], sizeof cmd[i], "'%s' %d 2 %d 10 day", NET_CLIENT, port, 1000 * (i + 1));
    p[i] = popen(cmd[i], "r");
    ASSERT_NE(p[i], nullptr);
  }
  std::string order[2], day[2], flags[2];
  for (int i = 0; i < 2; ++i) {
    char line[256];
    while (fgets(line, sizeof line, p[i])) {
      std::string l = line;
      (l.rfind("order", 0) == 0 ? order[i] : l.rfind("day", 0) == 0 ? day[i] : flags[i]) += l;
    }
    EXPECT_EQ(pclose(p[i]), 0) << order[i] << day[i];
  }
  EXPECT_EQ(order[0], order[1]);
  EXPECT_EQ(day[0], "day round 9 23:00 clocks 18\n");
  EXPECT_EQ(day[0], day[1]);
  std::vector<std::string> seen = {flags[0], flags[1]};
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"flags 16\n", "flags 8\n"}));
}

namespace {

// Three clock commands a day (06:00, 16:00, 23:00), 400 ms apart.
class ServerGroupDayTest : public ServerDayTest {
 protected:
  ServerGroupDayTest() { clock_ms = 400, clock_seconds = 10 * 3600; }
  static void Group(int s, int id) {
    auto m = Command(id, NT_MAX_MESSAGE);
    SendAll(s, m.data(), NT_MAX_MESSAGE);
  }
  // What one client reads until the round-over message, in order: "5" and
  // "6" for relayed group brackets, "b" a relayed barrier, "c<hour>" a server
  // clock, "o<value>" the round-over message.
  static std::vector<std::string> Stream(int s) {
    std::vector<std::string> out;
    uint8_t rec[NT_RECORD];
    for (;;) {
      int n = ReadMessage(s, rec);
      if (n <= 0) return out;
      bool server = nt_GetI32(rec + NT_OFS_SLOT) == -1 && rec[NT_OFS_SENDER] == 0;
      if (!server) out.push_back(rec[0] == NT_CMD_SYSMSG ? "b" : std::to_string(rec[0]));
      else if (rec[0] == 30) out.push_back("c" + std::to_string(nt_GetU16(rec + 20)));
      else if (rec[0] == 6) out.push_back("x");  // a group the server closed
      else if (rec[0] == NT_CMD_SYSMSG && rec[16] == 2) {
        out.push_back("o" + std::to_string(nt_GetI32(rec + 17)));
        return out;
      }
    }
  }
};

}  // namespace

// The server's clock and round-over message never land inside a command
// group: a refused group would take them with it on every machine.
TEST_F(ServerGroupDayTest, ClockAndRoundOverWaitForAnOpenGroupToClose) {
  Start();
  struct Case {
    const char* what;
    bool open_before_barriers;  // else after the day's first clock
    std::vector<std::string> stream;
  } cases[] = {
      {"a group open when the barriers complete", true, {"b", "5", "b", "6", "c6", "c16", "c23", "o0"}},
      {"a group open during the day", false, {"b", "b", "c6", "5", "6", "c16", "c23", "o0"}},
  };
  for (const Case& c : cases) {
    SysMsg(a, 1, 0);
    if (c.open_before_barriers) Group(a, 5);
    SysMsg(b, 1, 0);
    if (!c.open_before_barriers) {
      uint8_t rec[NT_RECORD];
      for (int i = 0; i < 3; ++i) ASSERT_GT(ReadMessage(a, rec), 0) << c.what;  // b, b, c6
      Group(a, 5);
    }
    // Longer than two clock intervals: nothing of the server's may follow
    // the open group yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    Group(a, 6);
    EXPECT_EQ(Stream(b), c.stream) << c.what;
    Stream(a);
  }
}

namespace {

// The server under attack: every test starts it on loopback with short
// time limits, so that what it does over time shows in a fraction of a
// second.
class ServerGuardTest : public ServerTest {
 protected:
  void SetUp() override {}
  void Start(int players_, int hello_ms = 0, int stall_ms = 0, int32_t first_id = 0) {
    srv_Options opt{};
    opt.port = -1;
    opt.players = players_;
    opt.loopback_only = 1;
    opt.hello_ms = hello_ms;
    opt.stall_ms = stall_ms;
    opt.first_id = first_id;
    ASSERT_EQ(srv_StartThread(&opt), 1);
    port = srv_Port();
  }
  // Reads the flags and the player index that follow the last hello.
  static void ReadFlags(int s) {
    uint8_t rec[NT_RECORD];
    ASSERT_EQ(ReadMessage(s, rec), 17);
    ASSERT_EQ(ReadMessage(s, rec), 141);
  }
  // Whether the server closes the connection within ms (whatever it sends
  // before is read and dropped).
  static bool ClosedWithin(int s, int ms) {
    uint8_t buf[4096];
    auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(ms)) {
      int r = pnet_Recv(s, buf, sizeof buf);
      if (r == 0 || r == PNET_ERROR) return true;
      if (r == PNET_WOULDBLOCK) {
        uint8_t ready;
        pnet_WaitReadable(&s, 1, 10, &ready);
      }
    }
    return false;
  }
  // The sender number the server stamps on this client's commands.
  static int SenderOf(int s) {
    auto m = Command(95, 145);
    SendAll(s, m.data(), 145);
    uint8_t rec[NT_RECORD];
    int n;
    while ((n = ReadMessage(s, rec)) > 0)
      if (nt_GetI32(rec + NT_OFS_SLOT) == 5 && rec[0] == 95) return rec[NT_OFS_SENDER];
    return -1;
  }
};

// Reads everything a client gets in a thread of its own, counting the
// messages of id 95, until `want` of them arrived, the server closed, or
// the time is up.
struct Reader {
  std::thread thread;
  std::atomic<int> got{0};
  std::atomic<bool> closed{false}, stop{false};
  void Run(int s, int want, int ms) {
    thread = std::thread([this, s, want, ms] {
      nt_Stream* st = new nt_Stream();
      uint8_t rec[NT_RECORD];
      auto t0 = std::chrono::steady_clock::now();
      while (!stop && got < want && std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(ms)) {
        int n = nt_StreamFill(st, s);
        if (n < 0) {
          closed = true;
          break;
        }
        while (nt_StreamNext(st, rec) == NT_ASM_COMPLETE)
          if (rec[0] == 95) got++;
        if (n == 0) {
          uint8_t ready;
          pnet_WaitReadable(&s, 1, 5, &ready);
        }
      }
      delete st;
    });
  }
};


TEST_F(ServerGuardTest, ABurstFromOneClientDropsNoClientThatReads) {
  Start(3);
  int a = Connect(), h1 = Connect(), h2 = Connect();
  for (int s : {a, h1, h2}) SayHello(s);
  for (int s : {a, h1, h2}) ReadFlags(s);
  Reader r1, r2, own;
  r1.Run(h1, kBurst, 8000);
  r2.Run(h2, kBurst, 8000);
  own.Run(a, kBurst, 8000);  // the sender takes its own copies too
  const std::vector<uint8_t> burst = Burst();
  SendAll(a, burst.data(), static_cast<int>(burst.size()));
  r1.thread.join();
  r2.thread.join();
  own.thread.join();
  EXPECT_EQ(r1.got, kBurst);
  EXPECT_EQ(r2.got, kBurst);
  EXPECT_EQ(own.got, kBurst);
  EXPECT_EQ(srv_GetStats().dropped, 0u);
  EXPECT_EQ(srv_ClientCount(), 3);
}

TEST_F(ServerGuardTest, AClientThatDoesNotReadIsDroppedAloneAfterTheStallTime) {
  Start(3, 0, 300);
  int a = Connect(), h1 = Connect(), h2 = Connect();
  for (int s : {a, h1, h2}) SayHello(s);
  for (int s : {a, h1, h2}) ReadFlags(s);
  Reader r1, r2;
  r1.Run(h1, INT32_MAX, 8000);
  r2.Run(h2, INT32_MAX, 8000);
  // The sender never reads its own copies. It sends for as long as its
  // socket takes the bytes, until the server has had enough of it (the
  // sockets between hold some MiB before anything piles up at the server).
  const std::vector<uint8_t> burst = Burst();
  size_t at = 0;
  auto t0 = std::chrono::steady_clock::now();
  while (srv_GetStats().dropped == 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(4)) {
    int w = pnet_Send(a, burst.data() + at, static_cast<int>(burst.size() - at));
    if (w > 0) at = (at + static_cast<size_t>(w)) % burst.size();
    else if (w == PNET_ERROR) break;
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(ClosedWithin(a, 1000));
  // The readers take what was relayed before the drop, and keep their places.
  uint32_t relayed = srv_GetStats().relayed;
  for (int i = 0; i < 400 && (r1.got != static_cast<int>(relayed) || r2.got != static_cast<int>(relayed)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  r1.stop = r2.stop = true;
  r1.thread.join();
  r2.thread.join();
  EXPECT_FALSE(r1.closed);
  EXPECT_FALSE(r2.closed);
  EXPECT_EQ(static_cast<uint32_t>(r1.got), relayed);
  EXPECT_EQ(static_cast<uint32_t>(r2.got), relayed);
  EXPECT_GT(relayed, static_cast<uint32_t>(kBurst));
  EXPECT_EQ(srv_GetStats().dropped, 1u);
  EXPECT_EQ(srv_ClientCount(), 2);
}

TEST_F(ServerGuardTest, OnlyAHelloTakesAPlaceAndTheHelloHasATimeLimit) {
  Start(2, 300);
  int bare = Connect();
  int slow = Connect();
  auto h = Hello();
  SendAll(slow, h.data(), 1);  // the rest of its hello comes too late
  int a = Connect(), b = Connect();
  SayHello(a);
  SayHello(b);
  // Both players are present: neither waiting connection kept one out.
  ReadFlags(a);
  ReadFlags(b);
  for (int i = 1; i < 20; ++i) {
    if (ClosedWithin(slow, 25)) break;
    SendAll(slow, h.data() + i, 1);
  }
  EXPECT_TRUE(ClosedWithin(bare, 1000));
  EXPECT_TRUE(ClosedWithin(slow, 1000));
  // The server thread finishes its bookkeeping after the peer already sees
  // the close.
  for (int i = 0; i < 200 && (srv_GetStats().refused != 2u || srv_ClientCount() != 2); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(srv_GetStats().refused, 2u);
  EXPECT_EQ(srv_ClientCount(), 2);
}

TEST_F(ServerGuardTest, AHelloBeyondThePlayersIsClosed) {
  Start(1);
  int a = Connect();
  SayHello(a);
  ReadFlags(a);
  int late = Connect();
  auto h = Hello();
  SendAll(late, h.data(), 20);
  EXPECT_TRUE(ClosedWithin(late, 1000));
  EXPECT_GE(SenderOf(a), 1);
}

TEST_F(ServerGuardTest, ASenderNumberIsNeverGivenToASecondConnectedPlayer) {
  Start(3);
  int stay = Connect();
  SayHello(stay);
  int mine = SenderOf(stay);
  ASSERT_GE(mine, 1);
  std::vector<int> seen;
  // More joins and leaves than there are numbers.
  for (int i = 0; i < 300; ++i) {
    int s = pnet_TcpConnect("127.0.0.1", port, 65536, 65536);
    ASSERT_GE(s, 0);
    ASSERT_EQ(pnet_WaitWritable(s, 2000), 1);
    SayHello(s);
    int n = SenderOf(s);
    pnet_Close(s);
    ASSERT_GE(n, 1) << i;
    ASSERT_NE(n, mine) << "join " << i;
    seen.push_back(n);
    if (i % 50 == 49) {
      // Keep the staying player's input small.
      uint8_t buf[65536];
      while (pnet_Recv(stay, buf, sizeof buf) > 0) {
      }
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_GE(std::unique(seen.begin(), seen.end()) - seen.begin(), 200);
}

TEST_F(ServerGuardTest, IdsStopBeforeTheirCounterRunsOut) {
  // Room for exactly two more creating commands of 4096 ids each.
  Start(2, 0, 0, INT32_MAX - 2 * SRV_ID_STRIDE + 1);
  int a = Connect(), b = Connect();
  SayHello(a);
  SayHello(b);
  ReadFlags(a);
  ReadFlags(b);
  auto cmd = Command(10, 80);
  for (int i = 0; i < 3; ++i) SendAll(a, cmd.data(), 80);
  uint8_t rec[NT_RECORD];
  ASSERT_EQ(ReadMessage(b, rec), 80);
  EXPECT_EQ(nt_GetI32(rec + 16), INT32_MAX - 2 * SRV_ID_STRIDE + 1);
  ASSERT_EQ(ReadMessage(b, rec), 80);
  EXPECT_EQ(nt_GetI32(rec + 16), INT32_MAX - SRV_ID_STRIDE + 1);  // its last id is INT32_MAX
  // The third would run the counter out: its sender is closed, nothing wraps.
  EXPECT_TRUE(ClosedWithin(a, 1000));
  EXPECT_EQ(srv_GetStats().refused, 1u);
  EXPECT_EQ(srv_GetStats().relayed, 2u);
  // Commands that create nothing still go through.
  EXPECT_GE(SenderOf(b), 1);
}

TEST_F(ServerGuardTest, RoundsOutsideTheirRangeCloseTheSender) {
  Start(SRV_MAX_CLIENTS);  // the game never starts: every case has a player of its own
  struct Case {
    const char* what;
    int id, subtype;
    int32_t round;
    int hour;
    bool closes;
  } cases[] = {
      {"weather round at the top of the range", NT_CMD_SYSMSG, 0, SRV_MAX_ROUND, 0, false},
      {"clock at the last hour of the last round", 30, 0, SRV_MAX_ROUND, 23, false},
      {"weather round INT32_MAX", NT_CMD_SYSMSG, 0, INT32_MAX, 0, true},
      {"weather round one past the range", NT_CMD_SYSMSG, 0, SRV_MAX_ROUND + 1, 0, true},
      {"weather round -1", NT_CMD_SYSMSG, 0, -1, 0, true},
      {"clock round INT32_MAX", 30, 0, INT32_MAX, 0, true},
      {"clock whose hours carry past the range", 30, 0, SRV_MAX_ROUND, 24, true},
      {"clock round -1", 30, 0, -1, 6, true},
      {"set-time message round INT32_MAX", NT_CMD_SYSMSG, 3, INT32_MAX, 0, true},
  };
  for (const Case& c : cases) {
    int s = Connect();
    SayHello(s);
    uint32_t rejected = srv_GetStats().rejected;
    int length = c.id == 30 ? 30 : 141;
    auto m = Command(c.id, length);
    int at = 16;
    if (c.id == NT_CMD_SYSMSG) m[16] = static_cast<uint8_t>(c.subtype), at = 17;
    nt_SetI32(m.data() + at, c.round);
    nt_SetU16(m.data() + at + 4, static_cast<uint16_t>(c.hour));
    SendAll(s, m.data(), length);
    if (c.closes) {
      EXPECT_TRUE(ClosedWithin(s, 1000)) << c.what;
      EXPECT_EQ(srv_GetStats().rejected, rejected + 1) << c.what;
    } else {
      uint8_t rec[NT_RECORD];
      EXPECT_EQ(ReadMessage(s, rec), length) << c.what;  // its own copy
      EXPECT_EQ(srv_GetStats().rejected, rejected) << c.what;
      pnet_Close(s);
      socks.pop_back();
    }
  }
}

}  // namespace

// The machine that opened a group leaves before its end: the server closes
// the group in the order with an end of its own, and the day goes on.
TEST_F(ServerGroupDayTest, AGroupLeftOpenByALeavingClientIsClosedAndTheDayGoesOn) {
  Start();
  SysMsg(a, 1, 0);
  SysMsg(b, 1, 0);
  uint8_t rec[NT_RECORD];
  for (int i = 0; i < 3; ++i) ASSERT_GT(ReadMessage(a, rec), 0);  // b, b, c6
  Group(a, 5);
  auto member = Command(95, NT_MAX_MESSAGE);
  SendAll(a, member.data(), NT_MAX_MESSAGE);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pnet_Close(a);
  socks.erase(socks.begin());
  EXPECT_EQ(Stream(b), (std::vector<std::string>{"b", "b", "c6", "5", "95", "x", "c16", "c23", "o1"}));
}

// A client that leaves inside a group someone else opened leaves it to its
// owner: no end comes from the server.
TEST_F(ServerGroupDayTest, AGroupOfAnotherClientStaysItsOwnersToClose) {
  Start();
  SysMsg(a, 1, 0);
  SysMsg(b, 1, 0);
  uint8_t rec[NT_RECORD];
  for (int i = 0; i < 3; ++i) ASSERT_GT(ReadMessage(b, rec), 0);  // b, b, c6
  for (int i = 0; i < 3; ++i) ASSERT_GT(ReadMessage(a, rec), 0);
  Group(b, 5);
  ASSERT_EQ(ReadMessage(a, rec), NT_MAX_MESSAGE);  // the begin is in the order before a's member
  EXPECT_EQ(rec[0], 5);
  auto member = Command(95, NT_MAX_MESSAGE);
  SendAll(a, member.data(), NT_MAX_MESSAGE);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pnet_Close(a);
  socks.erase(socks.begin());
  for (int i = 0; i < 200 && srv_ClientCount() != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Group(b, 6);
  EXPECT_EQ(Stream(b), (std::vector<std::string>{"5", "95", "6", "c16", "c23", "o1"}));
}

// Every game the process hosts starts the server anew; the one before ends.
TEST(ServerLibrary, ASecondInitEndsTheFirstServerAndStartsTheNext) {
  void* lib = dlopen(SERVER_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto init = reinterpret_cast<int (*)(const void*)>(dlsym(lib, "Init"));
  ASSERT_NE(init, nullptr);
  auto hello_on = [](int port) {
    int s = pnet_TcpConnect("127.0.0.1", port, 65536, 65536);
    if (s < 0) return false;
    bool ok = false;
    if (pnet_WaitWritable(s, 2000) == 1) {
      uint8_t h[20] = {NT_CMD_HELLO, 20};
      nt_SetI32(h + 16, static_cast<int32_t>(NT_HELLO_PROBE));
      if (pnet_Send(s, h, 20) == 20) {
        uint8_t rec[NT_RECORD];
        nt_Assembler a{rec, 0};
        for (int i = 0; i < 200 && nt_AssembleStep(s, &a, nullptr) == NT_ASM_PARTIAL; ++i) {
          uint8_t ready;
          pnet_WaitReadable(&s, 1, 10, &ready);
        }
        ok = a.have == 20 && memcmp(rec, h, 20) == 0;
      }
    }
    pnet_Close(s);
    return ok;
  };
  int ports[2] = {21000 + (getpid() + 7) % 19000, 21000 + (getpid() + 13) % 19000};
  for (int port : ports) {
    uint8_t start[SRV_START_RECORD] = {};
    nt_SetU16(start, 1);
    nt_SetU16(start + 2, 1);
    nt_SetU16(start + 4, SRV_START_RECORD);
    start[38] = 2;
    nt_SetU16(start + 40, static_cast<uint16_t>(port));
    ASSERT_EQ(init(start), 1) << port;
    EXPECT_TRUE(hello_on(port)) << port;
  }
  EXPECT_FALSE(hello_on(ports[0])) << "the first game's server still runs";
}

TEST(ServerThread, StopsAndStartsAgainInOneRun) {
  for (int i = 0; i < 3; ++i) {
    srv_Options opt{};
    opt.port = -1;
    opt.players = 1;
    opt.loopback_only = 1;
    ASSERT_EQ(srv_StartThread(&opt), 1) << i;
    int port = srv_Port();
    int s = pnet_TcpConnect("127.0.0.1", port, 65536, 65536);
    ASSERT_GE(s, 0);
    EXPECT_EQ(pnet_WaitWritable(s, 2000), 1);
    pnet_Close(s);
    if (i == 1) srv_StopThread();  // an explicit stop, and a start over a running one
  }
  srv_StopThread();
}

namespace {

// Attacks that once locked honest players out, each on loopback with short
// time limits.
class ServerAttackTest : public ServerGuardTest {
 protected:
  void StartWith(srv_Options opt) {
    opt.port = -1;
    opt.loopback_only = 1;
    ASSERT_EQ(srv_StartThread(&opt), 1);
    port = srv_Port();
  }
  // A connection whose connect is only started (no wait for it).
  int ConnectNoWait() {
    int s = pnet_TcpConnect("127.0.0.1", port, 65536, 65536);
    EXPECT_GE(s, 0);
    return s;
  }
  // Sends commands of id 95 from s for as long as the server reads them,
  // until it holds every player back: the relayed count then stands still.
  // Returns that count.
  static uint32_t FloodUntilHeld(int s) {
    const std::vector<uint8_t> burst = Burst();
    size_t at = 0;
    uint32_t last = srv_GetStats().relayed;
    auto still_since = std::chrono::steady_clock::now();
    auto t0 = still_since;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(8)) {
      // Whole messages only, so that the stream stays in step.
      int want = static_cast<int>(burst.size() - at);
      int w = pnet_Send(s, burst.data() + at, want);
      if (w > 0) at = (at + static_cast<size_t>(w)) % burst.size();
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
      uint32_t now = srv_GetStats().relayed;
      if (now != last) last = now, still_since = std::chrono::steady_clock::now();
      else if (std::chrono::steady_clock::now() - still_since > std::chrono::milliseconds(300)) break;
    }
    // A message the socket took in part stays unfinished: the server,
    // which reads no more from anyone, never relays it.
    return last;
  }
};

// 127 KiB of commands, one receive of the server.
constexpr int kNewcomerBurst = 876;

TEST_F(ServerAttackTest, ANewcomersBurstBehindItsHelloWaitsWhilePlayersAreHeld) {
  srv_Options opt{};
  opt.players = 5;
  opt.stall_ms = 60000;
  StartWith(opt);
  int slow = Connect(), sender = Connect();
  SayHello(slow);
  SayHello(sender);
  Reader own;
  own.Run(sender, INT32_MAX, 30000);  // the sender reads its copies; slow reads nothing
  const uint32_t held = FloodUntilHeld(sender);
  // Three newcomers, each with its hello and a burst in one write.
  auto h = Hello();
  auto m = Command(95, NT_MAX_MESSAGE);
  std::vector<uint8_t> write(20 + static_cast<size_t>(kNewcomerBurst) * NT_MAX_MESSAGE);
  memcpy(write.data(), h.data(), 20);
  for (int i = 0; i < kNewcomerBurst; ++i) memcpy(write.data() + 20 + i * NT_MAX_MESSAGE, m.data(), NT_MAX_MESSAGE);
  // What the sockets between do not hold waits in the writers.
  int newcomers[3];
  std::thread writers[3];
  for (int i = 0; i < 3; ++i) {
    int c = newcomers[i] = Connect();
    writers[i] = std::thread([c, &write] { SendAll(c, write.data(), static_cast<int>(write.size())); });
    uint8_t rec[NT_RECORD];
    EXPECT_EQ(ReadMessage(c, rec), 20);  // its hello, handed back
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(srv_GetStats().relayed, held) << "commands went out while the players were held";
  // The slow player reads again: everything goes through, and nobody was
  // dropped for what the newcomers sent.
  Reader r_slow, r_new[3];
  r_slow.Run(slow, INT32_MAX, 20000);
  for (int i = 0; i < 3; ++i) r_new[i].Run(newcomers[i], INT32_MAX, 20000);
  uint32_t total = 0;
  for (int i = 0; i < 1000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    total = srv_GetStats().relayed;
    if (r_slow.got == static_cast<int>(total) && own.got == static_cast<int>(total) &&
        total >= held + 3 * kNewcomerBurst)
      break;
  }
  for (std::thread& w : writers) w.join();
  r_slow.stop = own.stop = true;
  for (Reader& r : r_new) r.stop = true;
  r_slow.thread.join();
  own.thread.join();
  for (Reader& r : r_new) r.thread.join();
  EXPECT_EQ(srv_GetStats().dropped, 0u);
  EXPECT_FALSE(r_slow.closed);
  EXPECT_EQ(static_cast<uint32_t>(r_slow.got), total);
  EXPECT_GE(total, held + 3 * kNewcomerBurst);
  EXPECT_EQ(srv_ClientCount(), 5);
}

TEST_F(ServerAttackTest, BareConnectionsThatReconnectKeepNoPlayerOut) {
  srv_Options opt{};
  opt.players = SRV_MAX_CLIENTS;
  StartWith(opt);
  // More bare connections than the server has places, each opened again
  // as soon as the server closes it.
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    int bare[SRV_CONNECTIONS + 2];
    for (int& b : bare) b = pnet_TcpConnect("127.0.0.1", port, 4096, 4096);
    while (!stop) {
      for (int& b : bare) {
        uint8_t byte;
        int r = b < 0 ? 0 : pnet_Recv(b, &byte, 1);
        if (r == 0 || r == PNET_ERROR) {
          pnet_Close(b);
          b = pnet_TcpConnect("127.0.0.1", port, 4096, 4096);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int b : bare) pnet_Close(b);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int joined = 0;
  const int tries = 20;
  for (int i = 0; i < tries; ++i) {
    int s = pnet_TcpConnect("127.0.0.1", port, 65536, 65536);
    ASSERT_GE(s, 0);
    if (pnet_WaitWritable(s, 2000) == 1) {
      auto h = Hello();
      SendAll(s, h.data(), 20);
      uint8_t rec[NT_RECORD];
      joined += ReadMessage(s, rec) == 20;
    }
    pnet_Close(s);
  }
  stop = true;
  flood.join();
  EXPECT_GE(joined, tries - 2) << joined << " of " << tries << " joins";
}

// The clock with three beats a day, and a group time limit of 600 ms.
class ServerGroupLimitTest : public ServerGroupDayTest {
 protected:
  void SetUp() override {
    srv_Options opt{};
    opt.port = -1;
    opt.players = 2;
    opt.loopback_only = 1;
    opt.clock_ms = clock_ms;
    opt.clock_seconds = clock_seconds;
    opt.group_ms = 600;
    ASSERT_EQ(srv_StartThread(&opt), 1);
    port = srv_Port();
  }
};

TEST_F(ServerGroupLimitTest, AGroupLeftOpenPastItsTimeLimitIsClosedAndTheDayGoesOn) {
  Start();
  SysMsg(a, 1, 0);
  SysMsg(b, 1, 0);
  uint8_t rec[NT_RECORD];
  for (int i = 0; i < 3; ++i) ASSERT_GT(ReadMessage(a, rec), 0);  // b, b, c6
  Group(a, 5);
  auto member = Command(95, NT_MAX_MESSAGE);
  SendAll(a, member.data(), NT_MAX_MESSAGE);
  // a never ends its group: the server closes it in the order, and a,
  // which holds it open, leaves the game as if it had gone.
  EXPECT_EQ(Stream(b), (std::vector<std::string>{"b", "b", "c6", "5", "95", "x", "c16", "c23", "o1"}));
  int n;
  while ((n = ReadMessage(a, rec)) > 0) {
  }
  EXPECT_EQ(n, 0) << "the owner of the group is still connected";
}

TEST_F(ServerAttackTest, ANonReaderThatReadsBrieflyNowAndThenIsStillDropped) {
  srv_Options opt{};
  opt.players = 3;
  opt.stall_ms = 600;
  StartWith(opt);
  int a = Connect(), h1 = Connect(), h2 = Connect();
  for (int s : {a, h1, h2}) SayHello(s);
  for (int s : {a, h1, h2}) ReadFlags(s);
  Reader r1, r2;
  r1.Run(h1, INT32_MAX, 10000);
  r2.Run(h2, INT32_MAX, 10000);
  // a sends without pause and reads its copies only for 10 ms of every
  // 200: each time it dips under its share, and it is over it most of the time.
  const std::vector<uint8_t> burst = Burst();
  std::vector<uint8_t> sink(1 << 20);
  size_t at = 0;
  auto t0 = std::chrono::steady_clock::now();
  auto next_read = t0 + std::chrono::milliseconds(200);
  bool closed = false;
  while (!closed && srv_GetStats().dropped == 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
    int w = pnet_Send(a, burst.data() + at, static_cast<int>(burst.size() - at));
    if (w > 0) at = (at + static_cast<size_t>(w)) % burst.size();
    else if (w == PNET_ERROR) closed = true;
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (std::chrono::steady_clock::now() >= next_read) {
      auto r0 = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() - r0 < std::chrono::milliseconds(10)) {
        int r = pnet_Recv(a, sink.data(), static_cast<int>(sink.size()));
        if (r == 0 || r == PNET_ERROR) {
          closed = true;
          break;
        }
      }
      next_read = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    }
  }
  EXPECT_TRUE(closed || ClosedWithin(a, 1000));
  r1.stop = r2.stop = true;
  r1.thread.join();
  r2.thread.join();
  EXPECT_EQ(srv_GetStats().dropped, 1u);
  EXPECT_FALSE(r1.closed);
  EXPECT_FALSE(r2.closed);
}

TEST_F(ServerAttackTest, OnlyTheMachineThatSendsTheWorldMayPostTheTransfer) {
  srv_Options opt{};
  opt.players = 3;
  StartWith(opt);
  int host = Connect(), o1 = Connect(), o2 = Connect();
  for (int s : {host, o1, o2}) SayHello(s);
  uint8_t rec[NT_RECORD];
  ASSERT_EQ(ReadMessage(host, rec), 17);
  ASSERT_EQ(rec[16], 1 | 4 | 8);  // the host sends the world
  ASSERT_EQ(ReadMessage(host, rec), 141);
  ReadFlags(o1);
  ReadFlags(o2);
  struct Case {
    const char* what;
    int id, length;
    int from;
    bool closes;
  } cases[] = {
      {"transfer start from another player", 8, 20, o1, true},
      {"transfer block from another player", 9, NT_MAX_MESSAGE, o2, true},
      {"transfer start from the host", 8, 20, host, false},
      {"transfer block from the host", 9, NT_MAX_MESSAGE, host, false},
  };
  for (const Case& c : cases) {
    auto msg = Command(c.id, c.length);
    if (c.id == 8) nt_SetI32(msg.data() + 16, 4096);
    uint32_t rejected = srv_GetStats().rejected;
    SendAll(c.from, msg.data(), c.length);
    if (c.closes) {
      EXPECT_TRUE(ClosedWithin(c.from, 1000)) << c.what;
      for (int i = 0; i < 200 && srv_GetStats().rejected == rejected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(srv_GetStats().rejected, rejected + 1) << c.what;
    } else {
      ASSERT_EQ(ReadMessage(host, rec), c.length) << c.what;
      EXPECT_EQ(rec[0], c.id) << c.what;
      EXPECT_EQ(srv_GetStats().rejected, rejected) << c.what;
    }
  }
}

TEST_F(ServerAttackTest, ATransferLargerThanEveryReceiverTakesIsRefusedAtItsStart) {
  srv_Options opt{};
  opt.players = 1;
  StartWith(opt);
  int host = Connect();
  SayHello(host);
  ReadFlags(host);
  auto msg = Command(8, 20);
  nt_SetI32(msg.data() + 16, NT_MAX_TRANSFER + 1);
  SendAll(host, msg.data(), 20);
  uint8_t rec[NT_RECORD];
  EXPECT_EQ(ReadMessage(host, rec), 0);
  EXPECT_EQ(srv_GetStats().rejected, 1u);
}

// A saved game whose clock stands at the evening of the last round the
// clients may name: the server starts no day past it.
class ServerLastRoundTest : public ServerDayTest {
 protected:
  void SetUp() override {
    srv_Options opt{};
    opt.port = -1;
    opt.players = 2;
    opt.loopback_only = 1;
    opt.clock_ms = clock_ms;
    opt.clock_seconds = clock_seconds;
    opt.resume_round = SRV_MAX_ROUND;
    opt.resume_second = 23 * 3600 + 30 * 60;
    ASSERT_EQ(srv_StartThread(&opt), 1);
    port = srv_Port();
  }
};

TEST_F(ServerLastRoundTest, TheDayClockNeverPassesTheLastRoundItEnforces) {
  Start();
  SysMsg(a, 1, 0);
  SysMsg(b, 1, 0);
  Seen da = ReadDay(a);
  for (const auto& c : da.clocks) EXPECT_LE(c[0], SRV_MAX_ROUND);
  EXPECT_EQ(da.relayed, 2);
  // Both clients stay: none was closed for a round the server sent.
  EXPECT_EQ(srv_ClientCount(), 2);
}

TEST_F(ServerAttackTest, AServerTakesANewGameWhenEveryClientOfTheLastHasLeft) {
  srv_Options opt{};
  opt.players = 1;
  StartWith(opt);
  for (int game = 0; game < 3; ++game) {
    int s = Connect();
    SayHello(s);
    ReadFlags(s);
    pnet_Close(s);
    socks.pop_back();
    for (int i = 0; i < 400 && srv_ClientCount() != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(srv_ClientCount(), 0) << game;
  }
}

TEST_F(ServerAttackTest, ManyQuickConnectsAllCompleteAtOnce) {
  srv_Options opt{};
  opt.players = 1;
  StartWith(opt);
  enum { N = 200 };
  std::vector<int> s(N);
  auto t0 = std::chrono::steady_clock::now();
  for (int& c : s) c = ConnectNoWait();
  int late = 0;
  for (int c : s) {
    auto left = std::chrono::milliseconds(800) -
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    if (pnet_WaitWritable(c, left.count() > 0 ? static_cast<int>(left.count()) : 0) != 1) ++late;
  }
  for (int c : s) pnet_Close(c);
  EXPECT_EQ(late, 0) << "connects that waited for a retransmitted SYN";
}

}  // namespace

namespace {

// The stand-alone server's resume options: five id counters and the saved
// time, or a clear refusal that leaves the options as they were.
TEST(ServerResumeOptions, TakeTheSavedCountersAndTimeOrSayWhatIsWrong) {
  srv_Options opt{};
  opt.resume_round = -1;
  char why[200] = "";
  ASSERT_EQ(srv_ParseResume("1048700,5000,1000004,12,0", "3:14:30:05", &opt, why, sizeof why), 1) << why;
  const int32_t ids[5] = {1048700, 5000, 1000004, 12, 0};
  EXPECT_EQ(0, memcmp(opt.resume_ids, ids, sizeof ids));
  EXPECT_EQ(opt.resume_round, 3);
  EXPECT_EQ(opt.resume_second, 14 * 3600 + 30 * 60 + 5);

  struct Case {
    const char* what;
    const char* ids;
    const char* time;
    const char* says;  // a piece of the reason
  } cases[] = {
      {"ids without a time", "1,2,3,4,5", nullptr, "go together"},
      {"a time without ids", nullptr, "3:14:00:00", "go together"},
      {"four counters", "1,2,3,4", "3:14:00:00", "five counters"},
      {"six counters", "1,2,3,4,5,6", "3:14:00:00", "five counters"},
      {"a negative counter", "1,-2,3,4,5", "3:14:00:00", "five counters"},
      {"a counter that leaves no id to give", "1,2,3,2147480000,5", "3:14:00:00", "five counters"},
      {"a counter past 32 bits", "1,2,3,4,99999999999", "3:14:00:00", "five counters"},
      {"a word for a counter", "1,two,3,4,5", "3:14:00:00", "five counters"},
      {"an empty counter", "1,,3,4,5", "3:14:00:00", "five counters"},
      {"a space after the counters", "1,2,3,4,5 ", "3:14:00:00", "five counters"},
      {"a time without seconds", "1,2,3,4,5", "3:14:00", "ROUND:HH:MM:SS"},
      {"an hour of 24", "1,2,3,4,5", "3:24:00:00", "ROUND:HH:MM:SS"},
      {"a minute of 60", "1,2,3,4,5", "3:14:60:00", "ROUND:HH:MM:SS"},
      {"a round past the last", "1,2,3,4,5", "31368:14:00:00", "ROUND:HH:MM:SS"},
      {"a negative round", "1,2,3,4,5", "-1:14:00:00", "ROUND:HH:MM:SS"},
      {"the start of time, which no saved game holds", "1,2,3,4,5", "0:00:00:00", "no time"},
  };
  for (const Case& c : cases) {
    srv_Options before{};
    before.resume_round = -1;
    srv_Options o = before;
    why[0] = 0;
    EXPECT_EQ(srv_ParseResume(c.ids, c.time, &o, why, sizeof why), 0) << c.what;
    EXPECT_NE(strstr(why, c.says), nullptr) << c.what << ": " << why;
    EXPECT_EQ(0, memcmp(&o, &before, sizeof o)) << c.what << ": the options changed";
  }
}

// The program refuses bad resume values before it listens, with the reason.
TEST(ServerProgram, RefusesResumeValuesThatDoNotFit) {
  const char* const args[] = {"--resume-ids 1,2,3,4,5", "--resume-time 3:14:00:00",
                              "--resume-ids 1,2,3 --resume-time 3:14:00:00",
                              "--resume-ids 1,2,3,4,5 --resume-time 3:25:00:00"};
  for (const char* a : args) {
    std::string cmd = std::string("'") + GAME_SERVER + "' --port -1 --loopback --no-announce " + a + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char out[400] = "";
    const size_t n = fread(out, 1, sizeof out - 1, p);
    out[n] = 0;
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << a;
    EXPECT_NE(strstr(out, "game_server: --resume"), nullptr) << a << ": " << out;
    EXPECT_EQ(strstr(out, "port "), nullptr) << a << ": it listened";
  }
}

// A server started from the resume options runs the saved day on from the
// saved time.
class ServerResumedDayTest : public ServerDayTest {
 protected:
  void SetUp() override {
    srv_Options opt{};
    opt.port = -1;
    opt.players = 2;
    opt.loopback_only = 1;
    opt.clock_ms = clock_ms;
    opt.clock_seconds = clock_seconds;
    char why[200] = "";
    ASSERT_EQ(srv_ParseResume("1048700,5000,1000004,12,0", "4:14:00:00", &opt, why, sizeof why), 1) << why;
    ASSERT_EQ(srv_StartThread(&opt), 1);
    port = srv_Port();
  }
};

TEST_F(ServerResumedDayTest, TheClockGoesOnFromTheSavedTime) {
  Start();
  SysMsg(a, 1, 0);
  SysMsg(b, 1, 0);
  Seen da = ReadDay(a);
  ASSERT_FALSE(da.clocks.empty());
  for (const auto& c : da.clocks) {
    EXPECT_EQ(c[0], 4) << "the saved round";
    EXPECT_GE(c[1], 14) << "no time before the save";
  }
  EXPECT_EQ(da.clocks.back()[1], 23);
  EXPECT_LE(da.clocks.size(), 10u) << "the day from 14:00, not from 06:00";
}

}  // namespace
