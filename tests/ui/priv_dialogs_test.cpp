// The direct paths of the medicus, embezzlement and penance privileges as a
// computer player uses them: which requests go out, in one group and with
// which fields, which requests are refused before anything is posted, and
// that their chances leave the shared generator alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cm.h"
#include "cm_queue.h"
#include "gm.h"
#include "ob_priv.h"
#include "ob_priv_rules.h"
#include "prv.h"
#include "tb.h"

namespace {

struct Sent {
  int id;
  int32_t w[4];   // the first four words of the body
};
std::vector<Sent> g_sent;

int Record(cm_Command* c, cm_RequestState*) {
  Sent s{c->Id, {}};
  memcpy(s.w, c->Body, sizeof s.w);
  g_sent.push_back(s);
  return 1;
}

enum { SET_BITS = 25, ACTION_POINTS = 90 };

class PrivDirect : public ::testing::Test {
 protected:
  void SetUp() override {
    gm_ResetPlayers();
    const uint16_t s = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(s, GM_NO_SLOT);
    p = &gm_Players[s];
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    memcpy(saved, cm_ExecTable, sizeof saved);
    for (int i = 7; i < 96; i++) cm_ExecTable[i] = Record;
    g_sent.clear();
  }
  void TearDown() override {
    memcpy(cm_ExecTable, saved, sizeof saved);
    cm_Reset();
    gm_ResetPlayers();
  }
  // Runs what was posted; the ids in the order they ran.
  std::vector<int> Run() {
    for (int i = 0; i < 64 && (cm_OutgoingCount() || cm_IncomingCount()); i++) {
      cm_FlushOutgoing();
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
    std::vector<int> ids;
    for (const Sent& s : g_sent) ids.push_back(s.id);
    return ids;
  }
  const Sent* Find(int id) const {
    for (const Sent& s : g_sent)
      if (s.id == id) return &s;
    return nullptr;
  }
  PlayerRecord* p = nullptr;
  cm_ExecFn saved[CM_EXEC_TABLE];
};

TEST(PrivRules, EmbezzlementAndShares) {
  struct Case { int draw; int32_t salary, sum; } cases[] = {
      {0, 800, 100},      // 25 x 0.005 = 12.5 %
      {175, 800, 800},    // 200 x 0.005 = 100 %
      {75, 800, 400},     // half
      {-3, 800, 100},     // a draw below the range is the lowest
      {999, 800, 800},    // above it the highest
      {0, 0, 0},          // no salary, nothing to take
      {175, -50, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ob_PrivEmbezzlement(c.draw, c.salary), c.sum) << c.draw << " " << c.salary;
  EXPECT_EQ(ob_PrivPercentOf(12345, 2), 246);
  EXPECT_EQ(ob_PrivPercentOf(-500, 2), 0);
  EXPECT_EQ(ob_PrivPercentOf(2000000000, 8), 160000000);   // no overflow on a great fortune
}

TEST_F(PrivDirect, RefusalsPostNothing) {
  struct Case {
    int (*dialog)(PlayerRecord*, PrivRequest*);
    int32_t points, param1, result;
    const char* what;
  } cases[] = {
      {ob_PrivMedicus, 1, 0, 0, "medicus with 1 point"},
      {ob_PrivUnterschlagung, 3, 0, OB_PRV_REFUSED, "embezzlement with 3 points"},
      {ob_PrivAbbitteLeisten, 9, 0, OB_PRV_NOT_FITTING, "penance of 0"},
      {ob_PrivAbbitteLeisten, 50, 10, OB_PRV_NOT_FITTING, "penance of 10"},
      {ob_PrivAbbitteLeisten, 50, -1, OB_PRV_NOT_FITTING, "penance of -1"},
      {ob_PrivAbbitteLeisten, 4, 5, OB_PRV_NOT_FITTING, "penance of 5 with 4 points"},
  };
  for (const Case& c : cases) {
    g_sent.clear();
    p->APLeft = c.points;
    PrivRequest r{};
    r.mode = PRV_USE;
    r.param1 = c.param1;
    EXPECT_EQ(c.dialog(p, &r), c.result) << c.what;
    EXPECT_TRUE(Run().empty()) << c.what;
  }
  PrivRequest r{};
  EXPECT_EQ(ob_PrivMedicus(nullptr, &r), OB_PRV_NOT_FITTING);
  EXPECT_EQ(ob_PrivUnterschlagung(p, nullptr), OB_PRV_NOT_FITTING);
}

TEST_F(PrivDirect, MedicusTakesPointsAndMarksEitherWayAndLeavesTheSharedDraws) {
  p->APLeft = 2;
  p->VitMod = -40;
  RandomSeed(4242);
  const int expect_next = RandomNext();
  RandomSeed(4242);
  bool saw_paid = false, saw_free = false;
  for (int i = 0; i < 40 && !(saw_paid && saw_free); i++) {
    g_sent.clear();
    PrivRequest r{};
    r.mode = PRV_USE;
    ASSERT_EQ(ob_PrivMedicus(p, &r), 17);
    const std::vector<int> ids = Run();
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0], ACTION_POINTS);
    EXPECT_EQ(ids[1], SET_BITS);
    const Sent* ap = Find(ACTION_POINTS);
    ASSERT_TRUE(ap);
    EXPECT_EQ(ap->w[0], p->PlayerID);
    EXPECT_EQ(ap->w[1], -2);
    const Sent* mark = Find(SET_BITS);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->w[0], p->PlayerID);
    EXPECT_EQ(mark->w[1], 456);
    EXPECT_EQ(mark->w[3], 0x40);
    // The paid half is the one that heals; a fee of 2 % of nothing is not sent.
    if (ids.size() == 2) saw_free = true;
    else saw_paid = true;
  }
  EXPECT_TRUE(saw_free);
  EXPECT_TRUE(saw_paid);
  EXPECT_EQ(RandomNext(), expect_next);
}

TEST_F(PrivDirect, EmbezzlementAndPenanceGoOutAsOneGroup) {
  p->APLeft = 6;
  PrivRequest r{};
  r.mode = PRV_USE;
  EXPECT_EQ(ob_PrivUnterschlagung(p, &r), 0);
  std::vector<int> ids = Run();
  ASSERT_EQ(ids.size(), 2u);   // no salary without an office: no money moves
  ASSERT_TRUE(Find(ACTION_POINTS));
  EXPECT_EQ(Find(ACTION_POINTS)->w[1], -4);
  ASSERT_TRUE(Find(SET_BITS));
  EXPECT_EQ(Find(SET_BITS)->w[3], 0x400000);

  // In the name of a blackmailed treasurer the mark goes on him.
  const uint16_t vs = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 1);
  ASSERT_NE(vs, GM_NO_SLOT);
  g_sent.clear();
  r.mode = PRV_USE_VICTIM;
  r.victim = &gm_Players[vs];
  EXPECT_EQ(ob_PrivUnterschlagung(p, &r), 0);
  Run();
  ASSERT_TRUE(Find(SET_BITS));
  EXPECT_EQ(Find(SET_BITS)->w[0], gm_Players[vs].PlayerID);
  EXPECT_EQ(Find(ACTION_POINTS)->w[0], p->PlayerID);

  g_sent.clear();
  PrivRequest pen{};
  pen.mode = PRV_USE;
  pen.param1 = 3;
  p->APLeft = 3;
  EXPECT_EQ(ob_PrivAbbitteLeisten(p, &pen), 0);
  ids = Run();
  ASSERT_EQ(ids, std::vector<int>{ACTION_POINTS});   // no open crimes: nothing to close
  EXPECT_EQ(Find(ACTION_POINTS)->w[1], -3);
}

int RefuseMark(cm_Command*, cm_RequestState*) { return 1; }

// When one member of the group is refused, the points are not taken either.
TEST_F(PrivDirect, ARefusedMarkTakesThePointsBackWithIt) {
  cm_ExecTable[static_cast<int>(NT_COMMAND_IDS) + static_cast<int>(SET_BITS)] = RefuseMark;
  struct Case {
    int (*dialog)(PlayerRecord*, PrivRequest*);
    const char* what;
  } cases[] = {{ob_PrivMedicus, "medicus"}, {ob_PrivUnterschlagung, "embezzlement"}};
  for (const Case& c : cases) {
    g_sent.clear();
    p->APLeft = 10;
    PrivRequest r{};
    r.mode = PRV_USE;
    c.dialog(p, &r);
    EXPECT_TRUE(Run().empty()) << c.what;
  }
}

}  // namespace
