// The client-to-server stream fuzz body over a table of valid and broken
// streams: the reader cuts out exactly the messages written, in every piece
// size, and the server's check answers each by the length rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nt.h"
#include "srv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_net_frames;
extern int fuzz_net_accepted;
extern bool fuzz_net_malformed;
extern int fuzz_net_relayed;
extern bool fuzz_net_served;
extern bool fuzz_net_day_ended;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Message(int id, int length, int byte16 = 0) {
  Bytes m(length, 0);
  m[0] = static_cast<uint8_t>(id);
  m[1] = static_cast<uint8_t>(length);
  m[2] = static_cast<uint8_t>(length >> 8);
  if (length > 16) m[16] = static_cast<uint8_t>(byte16);
  return m;
}

void Feed(const Bytes& b) { LLVMFuzzerTestOneInput(b.data(), b.size()); }

TEST(FuzzNetCorpus, TheServersCheckFollowsTheLengthRule) {
  struct Case {
    const char* what;
    int id, length, byte16;
    bool accepted;
  } cases[] = {
      {"hello of 20 bytes", 3, 20, 0, true},
      {"hello of 30 bytes", 3, 30, 0, false},
      {"creation of a building, 80 bytes", 10, 80, 0, true},
      {"command 16 has 145 bytes", 16, 145, 0, true},
      {"command 16 is not its twin's 33", 16, 33, 0, false},
      {"command 75 of 144 bytes", 75, 144, 0, true},
      {"command 75 of 145 bytes", 75, 145, 0, false},
      {"a sync of 17 bytes", 32, 17, 14, true},
      {"a sync of 141 bytes", 32, 141, 14, false},
      {"a barrier of 141 bytes", 32, 141, 1, true},
      {"a round-over message from a client", 32, 141, 2, false},
      {"a player index from a client", 32, 141, 7, false},
      {"network flags from a client", 4, 17, 0, false},
      {"an id without executor", 96, 145, 0, false},
      {"the last id", 255, 145, 0, false},
      {"an empty patch list of 21 bytes", 22, 21, 0, true},
  };
  for (const Case& c : cases) {
    Feed(Message(c.id, c.length, c.byte16));
    EXPECT_EQ(fuzz_net_frames, 1) << c.what;
    EXPECT_EQ(fuzz_net_accepted, c.accepted ? 1 : 0) << c.what;
  }
  // A weather key with a round past the range is refused, one inside passes.
  for (int32_t round : {0, 5, int(SRV_MAX_ROUND), int(SRV_MAX_ROUND) + 1, -1, INT32_MAX}) {
    Bytes m = Message(32, 141, 0);
    nt_SetI32(m.data() + 17, round);
    Feed(m);
    EXPECT_EQ(fuzz_net_accepted, round >= 0 && round <= SRV_MAX_ROUND ? 1 : 0) << round;
  }
}

// A stream of many messages, followed by 0..7 bytes of a message that never
// completes (each length gives the reader other piece sizes).
TEST(FuzzNetCorpus, EveryPieceSizeCutsOutTheSameMessages) {
  Bytes s;
  int count = 0;
  for (int i = 0; i < 600; ++i) {
    static const int kIds[][2] = {{3, 20}, {10, 80}, {95, 145}, {20, 22}, {4, 17}};
    Bytes m = Message(kIds[i % 5][0], kIds[i % 5][1]);
    s.insert(s.end(), m.begin(), m.end());
    count++;
  }
  const Bytes tail = {95, 145, 0, 0, 0, 0, 0};
  for (size_t k = 0; k <= tail.size(); ++k) {
    Bytes f = s;
    f.insert(f.end(), tail.begin(), tail.begin() + static_cast<long>(k));
    Feed(f);
    EXPECT_EQ(fuzz_net_frames, count) << k;
    EXPECT_EQ(fuzz_net_accepted, count - count / 5) << k;  // the flags are the server's
    EXPECT_FALSE(fuzz_net_malformed) << k;
    // The server relays up to the first flags message, and closes the
    // connection there: the other player gets the three commands between
    // the hello and it.
    EXPECT_TRUE(fuzz_net_served) << k;
    EXPECT_EQ(fuzz_net_relayed, 3) << k;
  }
}

// The round information of the stream ends with its barrier; the other
// player posts its own, and the server runs the day to its round-over
// message.
TEST(FuzzNetCorpus, AStreamThatEndsItsRoundInformationRunsADay) {
  Bytes s = Message(3, 20);
  Bytes weather = Message(32, 141, 0);
  nt_SetI32(weather.data() + 17, 5);
  Bytes barrier = Message(32, 141, 1);
  s.insert(s.end(), weather.begin(), weather.end());
  s.insert(s.end(), barrier.begin(), barrier.end());
  Feed(s);
  EXPECT_EQ(fuzz_net_accepted, 3);
  EXPECT_EQ(fuzz_net_relayed, 2);
  EXPECT_TRUE(fuzz_net_day_ended);
  // Without the barrier no day begins.
  s.resize(s.size() - barrier.size());
  Feed(s);
  EXPECT_EQ(fuzz_net_relayed, 1);
  EXPECT_FALSE(fuzz_net_day_ended);
}

TEST(FuzzNetCorpus, AMalformedLengthEndsTheStreamThere) {
  for (int length : {0, 3, 15, 146, 0xFFFF}) {
    Bytes s = Message(3, 20);
    Bytes bad = Message(95, 145);
    bad[1] = static_cast<uint8_t>(length);
    bad[2] = static_cast<uint8_t>(length >> 8);
    s.insert(s.end(), bad.begin(), bad.end());
    Bytes after = Message(3, 20);
    s.insert(s.end(), after.begin(), after.end());
    Feed(s);
    EXPECT_EQ(fuzz_net_frames, 1) << length;
    EXPECT_TRUE(fuzz_net_malformed) << length;
  }
}

TEST(FuzzNetCorpus, TruncationsBitFlipsAndRandomBytes) {
  Bytes s;
  for (int id : {3, 5, 10, 22, 23, 24, 30, 32, 75, 95}) {
    Bytes m = Message(id, id == 3 ? 20 : id == 10 ? 80 : id == 30 ? 30 : id == 75 ? 144 : id == 32 ? 141 : id == 22 || id == 23 || id == 24 ? 21 : 145);
    s.insert(s.end(), m.begin(), m.end());
  }
  for (size_t n = 0; n <= s.size(); ++n) Feed(Bytes(s.begin(), s.begin() + static_cast<long>(n)));
  for (size_t i = 0; i < s.size(); ++i)
    for (int bit : {0, 4, 7}) {
      Bytes f = s;
      f[i] ^= static_cast<uint8_t>(1 << bit);
      Feed(f);
    }
  uint32_t x = 99;
  for (int round = 0; round < 300; ++round) {
    Bytes b(static_cast<size_t>(round % 89) * 11);
    for (auto& v : b) v = static_cast<uint8_t>((x = x * 214013 + 2531011) >> 16);
    for (size_t i = 0; i + 3 <= b.size(); i += 30) b[i + 1] = 30, b[i + 2] = 0;
    Feed(b);
  }
}

}  // namespace
