// What a clicked person says, by what the person does and who the person
// is, and the marks on the carts of computer masters, on the demo tables.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "err.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "model_fixture.h"
#include "sv_game.h"
#include "sv_labels.h"
#include "tb.h"

namespace {

// Checks remarks by the text id sv_PersonRemark returns, and cart marks by the b19 field
// sv_MarkAIKarren leaves behind. A test creates persons with Person, may give one an action
// through Doing, and then draws many remarks, because each call picks at random. The action table
// and its bound are global, so they are emptied and set before each test and put back after it.
class RemarkTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    if (HasFatalFailure()) return;
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "remark test", 0);
    memset(Handlungen, 0, sizeof Handlungen);
    saved_last = Handlungen_LAST;
    // The slots filled by hand here, 3 and 9, lie below this bound.
    Handlungen_LAST = 16;
    // A fixed seed gives the random draws the same start in each test.
    LocalRandomSeed(99);
  }
  void TearDown() override {
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = saved_last;
    ModelTest::TearDown();
  }
  int32_t saved_last = 0;
  // Starts without an action, so remarks are about topics until Doing links one.
  PlayerRecord& Person(int beruf = 0) {
    uint16_t s = gm_CreatePlayer(1, -1, -1, 30, nullptr, beruf, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    gm_Players[s].Handlung = -1;
    return gm_Players[s];
  }
  // Person and action are tied by id, not by slot: slot 3 gets id 5003 and the person stores 5003.
  // Using the same slot again replaces the earlier action.
  void Doing(PlayerRecord& p, int slot, int type, int32_t target) {
    Handlung& h = Handlungen[slot];
    h.Typ = (uint8_t)type;
    h.Id = 5000 + slot;
    h.Target = target;
    p.Handlung = h.Id;
  }
  // Topic ids run in blocks of fifteen from 3660, so 3675 to 3689 is topic 1 and 3735 begins topic
  // 5. The action texts in the table below start at 3757, past these blocks.
  static int Topic(int id) { return (id - 3660) / 15; }
};

TEST_F(RemarkTest, AnActionGivesOneOfItsThreeTexts) {
  PlayerRecord& a = Person();
  PlayerRecord& b = Person();
  // Type 64 appears twice in the table: aimed at the house b lives in it has its own texts, aimed
  // at this empty one it falls back to a topic.
  GebaeudeInst* empty_house = gm_CreateGebaeude(23, GM_NO_SLOT);
  GebaeudeInst* lived_in = gm_CreateGebaeude(23, b.Slot);
  ASSERT_TRUE(empty_house && lived_in);
  struct Case {
    int type;
    int32_t target;
    int base;  // -1: no remark about the action
  } cases[] = {
      {20, -1, 3769}, {24, b.PlayerID, 3781}, {25, lived_in->GebID, 3775}, {26, b.PlayerID, 3802},
      {40, -1, 3760}, {60, b.PlayerID, 3766}, {63, lived_in->GebID, 3763}, {64, lived_in->GebID, 3784},
      {64, empty_house->GebID, -1}, {67, -1, 3787}, {68, lived_in->GebID, 3772}, {72, -1, 3793},
      {73, lived_in->GebID, 3757}, {97, -1, 3790}, {98, -1, 3778}, {100, lived_in->GebID, 3796},
      {101, -1, 3799}, {117, lived_in->GebID, 3763}, {4, -1, -1}, {21, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    Doing(a, 3, c.type, c.target);
    std::set<int> seen;
    // If the three texts are equally likely, the chance of missing one in 60 draws is below one in
    // a billion.
    for (int i = 0; i < 60; i++) {
      char text[256];
      const int id = sv_PersonRemark(&a, text, sizeof text);
      seen.insert(id);
      if (c.base >= 0) {
        EXPECT_GE(id, c.base);
        EXPECT_LE(id, c.base + 2);
      } else {
        // Without an action text the id must lie in topics 1 to 4, that is 3675 to 3734.
        EXPECT_GE(Topic(id), 1);
        EXPECT_LE(Topic(id), 4);
      }
    }
    if (c.base >= 0) {
      EXPECT_EQ(seen.size(), 3u) << "all three texts come up";
    }
  }
}

TEST_F(RemarkTest, TopicsByPersonAndTheTownTalk) {
  int rogue_code = 0;
  // Takes the first profession code of group 11 from the loaded tables instead of fixing a number
  // here.
  for (int c = 1; c <= 75 && !rogue_code; c++)
    if (gm_GetProfessionGroup(c) == 11) rogue_code = c;
  ASSERT_NE(rogue_code, 0);
  PlayerRecord& rogue = Person(rogue_code);
  PlayerRecord& plain = Person();
  std::set<int> rogue_topics, plain_topics;
  for (int i = 0; i < 400; i++) {
    char text[256];
    const int r = sv_PersonRemark(&rogue, text, sizeof text);
    const int p = sv_PersonRemark(&plain, text, sizeof text);
    rogue_topics.insert(Topic(r));
    plain_topics.insert(Topic(p));
    // Each topic has fifteen texts; the town value and the draw stay in them.
    EXPECT_LT((r - 3660) % 15, 15);
    EXPECT_EQ(text[0], 0) << "a topic is shown by its text id";
  }
  // Comparing whole sets also demands that each listed topic came up within the 400 draws.
  EXPECT_EQ(rogue_topics, (std::set<int>{1, 2, 4})) << "rogues never talk of topic 3";
  EXPECT_EQ(plain_topics, (std::set<int>{1, 2, 3, 4}));
  // While the town talks, about half the remarks are of topic 5; without a
  // current line that is its first text.
  Handlungen[9].Typ = 82;
  Handlungen[9].Id = 9009;
  int talk = 0;
  for (int i = 0; i < 200; i++) {
    char text[256];
    const int id = sv_PersonRemark(&plain, text, sizeof text);
    if (Topic(id) == 5) {
      EXPECT_EQ(id, 3660 + 75);
      talk++;
    }
  }
  // At one half, 100 of 200 are expected with a spread of about 7, so these limits lie more than
  // five spreads away.
  EXPECT_GT(talk, 60);
  EXPECT_LT(talk, 140);
  char text[8];
  EXPECT_EQ(sv_PersonRemark(nullptr, text, sizeof text), -1);
}

TEST_F(RemarkTest, CartsOfComputerMastersAreMarked) {
  PlayerRecord& master = Person();
  master.Flags484 |= 1;
  PlayerRecord& unmarked = Person();
  GebaeudeInst* a = gm_CreateGebaeude(23, master.Slot);
  GebaeudeInst* b = gm_CreateGebaeude(41, unmarked.Slot);
  ASSERT_TRUE(a && b);
  master.Arbeitsplatz = gm_GebHandle(a);
  unmarked.Arbeitsplatz = gm_GebHandle(b);
  ObjektInst* cart_a = gm_CreateObjekt(a->GebID, 308, 1);
  ObjektInst* cart_b = gm_CreateObjekt(b->GebID, 310, 1);
  ObjektInst* goods = gm_CreateObjekt(a->GebID, 341, 3);
  ASSERT_TRUE(cart_a && cart_b && goods);
  // The first value of a cart holds the id of its building, which leads on to the master working
  // there.
  gm_SetI32(cart_a->Werte, 0, a->GebID);
  gm_SetI32(cart_b->Werte, 0, b->GebID);
  cart_a->b19 = 0x20;
  cart_b->b19 = 0x21;
  goods->b19 = 0x40;
  EXPECT_EQ(sv_MarkAIKarren(), 1);
  EXPECT_EQ(cart_a->b19, 1);
  EXPECT_EQ(cart_b->b19, 0) << "a master without the mark, and old bits cleared";
  EXPECT_EQ(goods->b19, 0x40) << "only carts";
  // A human master's carts stay unmarked.
  master.Kind = 6;
  sv_MarkAIKarren();
  EXPECT_EQ(cart_a->b19, 0);
}

}  // namespace
