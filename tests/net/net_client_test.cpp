// The client transport against a server played by the test on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "cm.h"
#include "err.h"
#include "mem.h"
#include "os.h"
#include "pnet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Loops because one send may take only part of the bytes, and tries again at once while the socket
// is full. An error or a closed peer ends it silently, so a client that has already hung up cannot
// keep the server thread here.
void SendAll(int s, const uint8_t* p, int n) {
  while (n > 0) {
    int r = pnet_Send(s, p, n);
    if (r == PNET_WOULDBLOCK) continue;
    if (r <= 0) return;
    p += r, n -= r;
  }
}

// A server of one connection: echoes the hello (unless told not to), then
// runs the test's script on the connected socket.
class FakeServer {
 public:
  // Listening on port 0 lets the system choose a free port. The port is read before the thread
  // starts, so port() is valid as soon as the constructor returns. The script runs on the server's
  // thread: whatever it captures by reference must be declared before the FakeServer, so that it
  // outlives the join in the destructor.
  FakeServer(bool echo_hello, std::function<void(int)> script) {
    listen_ = pnet_TcpListen(0, 1);
    port_ = pnet_LocalPort(listen_);
    thread_ = std::thread([this, echo_hello, script] {
      int s = -1;
      auto t0 = std::chrono::steady_clock::now();
      // The accept is polled with a deadline, so the thread still ends, and can be joined, when no
      // client ever connects.
      while (s < 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
        s = pnet_Accept(listen_);
        if (s < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (s < 0) return;
      uint8_t rec[NT_RECORD];
      nt_Assembler a{rec, 0};
      while (nt_AssembleStep(s, &a, nullptr) == NT_ASM_PARTIAL && !stop_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Sends back exactly the bytes assembled, which the client's cm_Init waits for.
      if (echo_hello) SendAll(s, rec, a.have);
      script(s);
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pnet_Close(s);
    });
  }
  // The thread polls the listening socket, so it must be joined before that socket is closed.
  // Until the stop flag is set the thread also keeps the client's connection open, so the end of a
  // script does not look like a lost server.
  ~FakeServer() {
    stop_ = true;
    thread_.join();
    pnet_Close(listen_);
  }
  int port() const { return port_; }

 private:
  int listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Builds a record with its id in byte 0, its length in bytes 1 and 2, and a body from byte 16 in
// which each byte holds its own index, so a lost or shifted piece shows in a memcmp. The length
// must not exceed NT_RECORD, because the body is written into a buffer of that size.
std::vector<uint8_t> Message(int id, int length, int32_t slot) {
  std::vector<uint8_t> m(NT_RECORD, 0);
  m[0] = static_cast<uint8_t>(id);
  nt_SetU16(m.data() + 1, static_cast<uint16_t>(length));
  m[3] = 2;
  nt_SetI32(m.data() + NT_OFS_SLOT, slot);
  nt_SetI32(m.data() + NT_OFS_COUNT, 1);
  for (int i = 16; i < length; ++i) m[i] = static_cast<uint8_t>(i);
  return m;
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_IsOpen()) m_Open(48000);
  }
  // Connecting to no host clears nt_Failed, so a test that ended with a broken connection does not
  // pass its failure on to the next one.
  void TearDown() override {
    nt_Disconnect();
    nt_Connect(nullptr, 0);
    cm_Reset();
  }
  // Receives until cond holds or 3 s have passed.
  static bool ReceiveUntil(const std::function<bool()>& cond) {
    auto t0 = std::chrono::steady_clock::now();
    while (!cond()) {
      if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(3)) return false;
      // Commands are sent and received here but not executed, so what arrives stays in the queue
      // for the test to count and inspect.
      cm_FlushOutgoing();
      cm_ReceiveCommands();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

TEST_F(ClientTest, AMessageInPiecesIsQueuedOnceWhenComplete) {
  auto m = Message(95, 145, -1);
  FakeServer srv(true, [&](int s) {
    // The cuts fall inside the header and the body: 1 + 2 + 50 + 92 = 145 bytes. The first piece
    // is the id alone, the second completes the length. The pauses let the client read each piece
    // by itself.
    for (auto [from, n] : {std::pair{0, 1}, {1, 2}, {3, 50}, {53, 92}}) {
      SendAll(s, m.data() + from, n);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  ASSERT_GE(nt_Connect("127.0.0.1", srv.port()), 0);
  ASSERT_EQ(cm_Init(), 1);
  EXPECT_EQ(nt_Failed, 0);
  ASSERT_TRUE(ReceiveUntil([] { return cm_IncomingCount() > 0; }));
  cm_Command* c = cm_FirstIncoming();
  EXPECT_EQ(memcmp(c, m.data(), 145), 0);
  // A further pass after a pause would show a second copy of the message.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  cm_ReceiveCommands();
  EXPECT_EQ(cm_IncomingCount(), 1);
  // Counted once per message and direction, by id; the report clears them.
  EXPECT_EQ(nt_Stats.id[95].recv_packets, 1u);
  EXPECT_EQ(nt_Stats.id[95].recv_bytes, 145u);
  EXPECT_EQ(nt_Stats.id[3].sent_packets, 1u);
  EXPECT_EQ(nt_Stats.id[3].recv_bytes, 20u);
  // The echoed hello of 20 bytes and the message of 145 make 165.
  EXPECT_EQ(nt_Stats.recv_bytes, 165u);
  EXPECT_EQ(nt_Stats.sent_bytes, 20u);
  EXPECT_GT(nt_ReportStats(), 0);
  EXPECT_EQ(nt_Stats.recv_packets, 0u);
}

TEST_F(ClientTest, AMessageThatFitsNoRecordClosesTheConnection) {
  // 3 and 15 end before the body at byte 16; 146 and 300 are longer than the 145 bytes sent. The
  // length is patched afterwards because Message could not build a body of 300.
  for (int length : {3, 15, 146, 300}) {
    auto m = Message(95, 145, -1);
    nt_SetU16(m.data() + 1, static_cast<uint16_t>(length));
    FakeServer srv(true, [&](int s) { SendAll(s, m.data(), 145); });
    ASSERT_GE(nt_Connect("127.0.0.1", srv.port()), 0);
    cm_Init();
    ASSERT_TRUE(ReceiveUntil([] { return nt_Failed != 0; })) << length;
    EXPECT_NE(strstr(err_LastMessage(), "nt_Recv()"), nullptr) << err_LastMessage();
    EXPECT_EQ(cm_IncomingCount(), 0);
    // The next execution pass fails every request.
    cm_ExecCommand();
    // Nothing was ever posted in slot 123, which shows that the failure covers more than the
    // requests in use.
    EXPECT_EQ(cm_GetRequestState(123), CM_FAILED);
  }
}

TEST_F(ClientTest, ACommandWhoseLengthDisagreesWithItsIdIsRejected) {
  // A length of 30 is acceptable for a record, so the stream stays in step and the good message
  // behind it can still be read; only the check against the id refuses it.
  auto bad = Message(3, 30, 7);  // a hello is 20 bytes long
  auto good = Message(95, 145, -1);
  FakeServer srv(true, [&](int s) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // after the hello wait
    SendAll(s, bad.data(), 30);
    SendAll(s, good.data(), 145);
  });
  ASSERT_GE(nt_Connect("127.0.0.1", srv.port()), 0);
  cm_Init();
  // Set by hand, since the test posts nothing: the rejected message names slot 7, and its request
  // must turn from pending to failed.
  cm_RequestStates[7].State = CM_PENDING;
  ASSERT_TRUE(ReceiveUntil([] { return cm_IncomingCount() > 0; }));
  EXPECT_EQ(cm_FirstIncoming()->Id, 95);
  EXPECT_EQ(cm_GetRequestState(7), CM_FAILED);
  EXPECT_NE(strstr(err_LastMessage(), "rejected"), nullptr) << err_LastMessage();
  EXPECT_EQ(nt_Failed, 0);
}

TEST_F(ClientTest, AServerThatKeepsTheHelloIsLeft) {
  FakeServer srv(false, [](int) {});
  ASSERT_GE(nt_Connect("127.0.0.1", srv.port()), 0);
  cm_Init();
  EXPECT_EQ(nt_Socket, -1);
  EXPECT_EQ(nt_Failed, 1);
  EXPECT_EQ(cm_PostCommand(&cm_Pool[0]), -1);
}

// The flag is raised first to show that a local game clears it. Without a socket, receiving and
// sending report 1 rather than an error.
TEST_F(ClientTest, ALocalGameHasNoSocket) {
  nt_Failed = 1;
  EXPECT_EQ(nt_Connect(nullptr, 0), -1);
  EXPECT_EQ(nt_Failed, 0);
  EXPECT_EQ(nt_HasServerSocket(), 0);
  EXPECT_EQ(nt_Recv(), 1);
  EXPECT_EQ(nt_Send(), 1);
  EXPECT_EQ(nt_Connect("127.0.0.1", 1), -1);  // nobody listens there
}

TEST(Broadcast, TheListenerKeepsOneEntryPerHostOfTheAcceptedForm) {
  int listen = pnet_UdpOpen(0, 0);
  ASSERT_GE(listen, 0);
  int port = pnet_LocalPort(listen);
  int out = pnet_UdpOpen(0, 0);
  auto datagram = [](int kind, int size_field, int n) {
    // The buffer has at least 6 bytes, so the three header fields fit even for the datagram sent
    // with 5; the length really sent comes from the lengths array, in the same order.
    std::vector<uint8_t> d(n < 6 ? 6 : n, 0x41);
    nt_SetU16(d.data(), 1);
    nt_SetU16(d.data() + 2, static_cast<uint16_t>(kind));
    nt_SetU16(d.data() + 4, static_cast<uint16_t>(size_field));
    return d;
  };
  std::vector<std::vector<uint8_t>> sent = {datagram(2, 106, 106), datagram(3, 106, 106),
                                            datagram(1, 105, 42), datagram(1, 106, 5),
                                            datagram(1, 106, 42), datagram(4, 106, 106)};
  const int lengths[] = {106, 106, 42, 5, 42, 106};
  for (size_t i = 0; i < sent.size(); ++i) pnet_UdpSendTo(out, "127.0.0.1", port, sent[i].data(), lengths[i]);
  uint8_t entries[4 * NT_HOST_ENTRY];
  // No room for entries is refused before anything is read: the datagrams sent above are still
  // there for the next call.
  EXPECT_EQ(nt_ListenOnSocket(listen, 300, entries, 0), -2);
  int n = nt_ListenOnSocket(listen, 300, entries, 4);
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(reinterpret_cast<char*>(entries), "127.0.0.1");
  EXPECT_EQ(nt_GetU16(entries + 16 + 2), 1);
  EXPECT_EQ(nt_GetI32(entries + 124), 63);
  // The longer datagrams before it carry 0x41 at this place, so a leftover of theirs would show.
  EXPECT_EQ(entries[16 + 42], 0);  // a kind-1 entry holds 42 bytes
  pnet_Close(out);
  pnet_Close(listen);
}

TEST(Broadcast, AListenerThatCannotOpenItsPortLeavesNoStaleEntries) {
  // A socket that holds the port without sharing it.
  int holder = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  // The port is zero here, so the system picks a free one, and getsockname then tells which.
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
  uint8_t entries[2 * NT_HOST_ENTRY];
  // Filled with a nonzero byte, so the zeros counted below must come from the failed call itself.
  memset(entries, 0x41, sizeof entries);
  EXPECT_EQ(nt_ListenBroadcast(ntohs(a.sin_port), 50, entries, 2), -1);
  EXPECT_EQ(std::count(entries, entries + sizeof entries, 0), static_cast<long>(sizeof entries));
  close(holder);
}

TEST(SocketErrors, TextsByCode) {
  char buf[64];
  // Compares the 14 characters of the name and its colon only, leaving the description free; the
  // next code has a name without one.
  EXPECT_EQ(strncmp(nt_WinsockErrorText(10054, buf, sizeof buf), "WSAECONNRESET:", 14), 0);
  EXPECT_STREQ(nt_WinsockErrorText(10093, buf, sizeof buf), "WSANOTINITIALISED");
  EXPECT_STREQ(nt_WinsockErrorText(12345, buf, sizeof buf), "Unknown winsock error 12345!!!");
}

}  // namespace
