// The command stream fuzz body over a fixed table of broken and valid
// streams: nothing may crash, and no patch may reach a handle field or
// leave its record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cm.h"
#include "gm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern GebaeudeInst* fuzz_cm_building;
extern PlayerRecord* fuzz_cm_person;
extern int fuzz_cm_messages;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Message(int id, int length, std::initializer_list<std::pair<int, uint8_t>> at = {}) {
  Bytes m(length, 0);
  m[0] = static_cast<uint8_t>(id);
  m[1] = static_cast<uint8_t>(length);
  m[2] = static_cast<uint8_t>(length >> 8);
  m[3] = 2;                                  // relayed: the server stamped its sender
  for (int i = 4; i < 8; ++i) m[i] = 0xFF;  // slot -1: another machine's
  for (auto [o, v] : at)
    if (o < length) m[o] = v;
  return m;
}
void SetI32(Bytes& m, int o, int32_t v) {
  for (int i = 0; i < 4; ++i) m[o + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A valid stream: a group with a patch of the building, a payload chain and
// a bulk transfer.
Bytes ValidStream() {
  Bytes s;
  auto add = [&](const Bytes& m) { s.insert(s.end(), m.begin(), m.end()); };
  int32_t geb = fuzz_cm_building ? fuzz_cm_building->GebID : 1;
  add(Message(5, 145));
  Bytes patch = Message(23, 26, {{20, 1}, {21, 1}, {22, 1}, {23, 92}, {25, 77}});
  SetI32(patch, 16, geb);
  add(patch);
  add(Message(6, 145));
  Bytes cmd = Message(95, 145);
  SetI32(cmd, 8, 40);
  SetI32(cmd, 12, 41);
  add(cmd);
  Bytes piece = Message(7, 145, {{16, 200}});
  SetI32(piece, 8, 41);
  SetI32(piece, 12, 42);
  add(piece);
  Bytes piece2 = Message(7, 145);
  SetI32(piece2, 8, 42);
  add(piece2);
  Bytes load = Message(8, 20);
  SetI32(load, 16, 200);
  add(load);
  add(Message(9, 145));
  add(Message(9, 145));
  add(Message(9, 145));
  return s;
}

struct Guard {
  gm_Handle child;
  uint32_t scene;
  gm_Handle inventory;
  uint16_t owner;
};
Guard Snapshot() {
  Guard g{};
  if (fuzz_cm_building) g.child = fuzz_cm_building->Child, g.scene = fuzz_cm_building->SceneObj,
                        g.owner = fuzz_cm_building->Owner;
  if (fuzz_cm_person) g.inventory = fuzz_cm_person->Child;
  return g;
}
void Feed(const Bytes& b) {
  LLVMFuzzerTestOneInput(b.data(), b.size());
}

// The first run sets up the model; the tests read its records before that.
class FuzzCmCorpus : public ::testing::Test {
 protected:
  void SetUp() override { LLVMFuzzerTestOneInput(nullptr, 0); }
};
void ExpectGuarded(const Guard& before, const std::string& what) {
  Guard after = Snapshot();
  EXPECT_EQ(after.child, before.child) << what;
  EXPECT_EQ(after.scene, before.scene) << what;
  EXPECT_EQ(after.inventory, before.inventory) << what;
  EXPECT_EQ(after.owner, before.owner) << what;
}

TEST_F(FuzzCmCorpus, AValidStreamRunsWhole) {
  Bytes s = ValidStream();
  Feed(s);
  EXPECT_EQ(fuzz_cm_messages, 10);
  ASSERT_NE(fuzz_cm_building, nullptr);
  EXPECT_EQ(+fuzz_cm_building->Zustand, 77);
}

// Bytes of a message that never completes change the pieces in which the
// stream reaches the reader, not the messages read.
TEST_F(FuzzCmCorpus, AValidStreamReadsTheSameInEveryPieceSize) {
  const Bytes tail = {95, 145, 0, 0, 0, 0, 0};
  for (size_t k = 0; k <= tail.size(); ++k) {
    Bytes s = ValidStream();
    s.insert(s.end(), tail.begin(), tail.begin() + static_cast<long>(k));
    if (fuzz_cm_building) fuzz_cm_building->Zustand = 0;
    Feed(s);
    EXPECT_EQ(fuzz_cm_messages, 10) << k;
    if (fuzz_cm_building) {
      EXPECT_EQ(+fuzz_cm_building->Zustand, 77) << k;
    }
  }
}

TEST_F(FuzzCmCorpus, EveryTruncationAndBitFlip) {
  Bytes s = ValidStream();
  Guard g = Snapshot();
  for (size_t n = 0; n <= s.size(); n += 3) Feed(Bytes(s.begin(), s.begin() + n));
  ExpectGuarded(g, "truncations");
  for (size_t i = 0; i < s.size(); ++i) {
    for (int bit : {0, 3, 7}) {
      Bytes f = s;
      f[i] ^= static_cast<uint8_t>(1 << bit);
      Feed(f);
    }
  }
  ExpectGuarded(g, "bit flips");
}

TEST_F(FuzzCmCorpus, PatchesAimedAtHandlesAndBeyondTheRecord) {
  if (!fuzz_cm_building || !fuzz_cm_person) GTEST_SKIP() << "no demo tables";
  Guard g = Snapshot();
  struct Case {
    int id;
    int32_t target;
    int width, count, offset;
  } cases[] = {
      {23, fuzz_cm_building->GebID, 4, 1, (int)offsetof(GebaeudeInst, Child)},
      {22, fuzz_cm_building->GebID, 1, 1, (int)offsetof(GebaeudeInst, SceneObj) + 3},
      {23, fuzz_cm_building->GebID, 2, 1, (int)offsetof(GebaeudeInst, Owner)},
      {23, fuzz_cm_building->GebID, 4, 30, (int)sizeof(GebaeudeInst) - 8},
      {23, fuzz_cm_person->PlayerID, 4, 1, (int)offsetof(PlayerRecord, Child)},
      {22, fuzz_cm_person->PlayerID, 2, 50, 500},
      {23, fuzz_cm_person->PlayerID, 1, 1, 0xFFFF},
  };
  for (const Case& c : cases) {
    int len = 21 + 4 + c.width * c.count;
    if (len > 145) continue;
    Bytes m = Message(c.id, len, {{20, 1}, {21, (uint8_t)c.width}, {22, (uint8_t)c.count},
                                  {23, (uint8_t)c.offset}, {24, (uint8_t)(c.offset >> 8)}});
    SetI32(m, 16, c.target);
    for (int i = 25; i < len; ++i) m[i] = 0x7F;
    Feed(m);
    ExpectGuarded(g, "offset " + std::to_string(c.offset));
  }
  // The bits and float commands with a width or offset outside the record.
  for (int offset : {-4, 167, 168, 1 << 20}) {
    Bytes b = Message(25, 36);
    SetI32(b, 16, fuzz_cm_building->GebID);
    SetI32(b, 20, offset);
    SetI32(b, 24, 4);
    SetI32(b, 28, -1);
    Feed(b);
    Bytes f = Message(26, 28);
    SetI32(f, 16, fuzz_cm_building->GebID);
    SetI32(f, 20, offset);
    Feed(f);
  }
  ExpectGuarded(g, "bits and floats");
}

TEST_F(FuzzCmCorpus, RandomBytesAndTinyInputs) {
  uint32_t x = 12345;
  for (int round = 0; round < 300; ++round) {
    Bytes b(static_cast<size_t>(round % 97) * 7);
    for (auto& v : b) v = static_cast<uint8_t>((x = x * 214013 + 2531011) >> 16);
    // Give most records a plausible length so that they get past the framing.
    for (size_t i = 0; i + 3 <= b.size(); i += 40) b[i + 1] = 40, b[i + 2] = 0;
    Feed(b);
  }
  Feed(Bytes{});
  Feed(Bytes{3});
  Feed(Bytes{3, 20});
}

}  // namespace
