// The tavern dice game's rules with scripted dice: the judgement of
// triples and sums, the allowed moves, the stranger's answer to a stand,
// the stake by wealth and level, the sixteen-dice limit and a move the
// human cannot pay.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dice.h"
#include "gm.h"

namespace {

// Scripted draws: integers and reals in order, the last repeated.
std::vector<int> g_ints;
std::vector<float> g_reals;
size_t g_int_at, g_real_at;
int scripted_int(int n) {
  int v = g_ints.empty() ? 0 : g_ints[g_int_at < g_ints.size() ? g_int_at++ : g_ints.size() - 1];
  return v < n ? v : n - 1;
}
float scripted_real() { return g_reals.empty() ? 0.5f : g_reals[g_real_at < g_reals.size() ? g_real_at++ : g_reals.size() - 1]; }

int g_paid_calls;
bool g_can_pay = true;
int fake_pay(PlayerRecord*, int32_t) {
  ++g_paid_calls;
  return g_can_pay ? 1 : 0;
}

class Dice : public testing::Test {
 protected:
  PlayerRecord human{}, stranger{};
  DiceGame game{};
  dice_Random saved_rnd{};
  int (*saved_pay)(PlayerRecord*, int32_t) = nullptr;

  void SetUp() override {
    saved_rnd = dice_Rnd;
    saved_pay = dice_Pay;
    dice_Rnd = {scripted_int, scripted_real};
    dice_Pay = fake_pay;
    g_ints.clear();
    g_reals.clear();
    g_int_at = g_real_at = 0;
    g_paid_calls = 0;
    g_can_pay = true;
    human.Kind = 6;
    human.Slot = 0;
    stranger.Kind = 10;
    game = DiceGame{};
    game.stake = 100;
    game.raise = 10;
    game.a.player = &human;
    game.b.player = &stranger;
  }
  void TearDown() override {
    dice_Rnd = saved_rnd;
    dice_Pay = saved_pay;
  }
  static void Set(DiceSide& s, std::initializer_list<int> dice, int move) {
    s.count = 0;
    for (int d : dice) s.dice[s.count++] = static_cast<uint8_t>(d);
    s.move = move;
  }
};

TEST_F(Dice, TheAntesDecideTriplesAndTheMovesDecideSums) {
  struct Case {
    const char* what;
    std::initializer_list<int> a, b;
    int a_move, b_move, state, expected;
  };
  const Case cases[] = {
      {"higher triple of A", {5, 5, 5}, {4, 4, 4}, 1, 1, DICE_ANTED, DICE_A_WINS},
      {"higher triple of B", {4, 4, 4}, {5, 5, 5}, 1, 1, DICE_ANTED, DICE_B_WINS},
      {"equal triples go to B", {3, 3, 3}, {3, 3, 3}, 1, 1, DICE_ANTED, DICE_B_WINS},
      {"1-1-1 beats 6-6-5", {1, 1, 1}, {6, 6, 5}, 1, 1, DICE_ANTED, DICE_A_WINS},
      {"no triple: A moves", {6, 6, 5}, {2, 3, 4}, 1, 1, DICE_ANTED, DICE_A_TO_MOVE},
      {"A over 17", {6, 6, 5, 2}, {2, 3, 4}, 2, 1, DICE_A_TO_MOVE, DICE_B_WINS},
      {"A at 17 rolls on", {6, 6, 5}, {2, 3, 4}, 2, 1, DICE_A_TO_MOVE, DICE_B_TO_MOVE},
      {"B folds", {6, 6, 5}, {2, 3, 4}, 3, 4, DICE_B_TO_MOVE, DICE_A_WINS},
      {"both stand, A higher", {6, 6, 4}, {5, 5, 4, 1}, 3, 3, DICE_B_TO_MOVE, DICE_A_WINS},
      {"both stand on 17: a tie goes to B", {6, 6, 5}, {6, 6, 2, 3}, 3, 3, DICE_A_TO_MOVE, DICE_B_WINS},
      {"both stand, B higher", {6, 6, 2}, {6, 6, 2, 3}, 3, 3, DICE_B_TO_MOVE, DICE_B_WINS},
  };
  for (const Case& c : cases) {
    Set(game.a, c.a, c.a_move);
    Set(game.b, c.b, c.b_move);
    game.state = c.state;
    dice_DecideWinner(&game);
    EXPECT_EQ(game.state, c.expected) << c.what;
  }
  game.state = DICE_SET_UP;
  dice_DecideWinner(&game);
  EXPECT_EQ(game.state, DICE_ANTED);
}

TEST_F(Dice, NineMovesAreAllowedAndNoneForAStrangerToTheGame) {
  const int allowed[][2] = {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 3}, {3, 4}};
  int count = 0;
  for (int last = 0; last <= 4; ++last)
    for (int next = 0; next <= 5; ++next) {
      game.a.move = last;
      game.a.count = 3;
      bool want = false;
      for (const auto& p : allowed) want |= p[0] == last && p[1] == next;
      EXPECT_EQ(dice_IsMoveAllowed(&game, &human, next), want ? 1 : 0) << last << " then " << next;
      count += want;
    }
  EXPECT_EQ(count, 9);
  PlayerRecord other{};
  EXPECT_EQ(dice_IsMoveAllowed(&game, &other, DICE_ANTE), 0);
  EXPECT_EQ(dice_ApplyMove(&game, &other, DICE_ANTE), 0);
}

// From a stand the stranger stands again once the other side has three
// dice, whatever its class and sum; it antes first, and rolls far from 17.
TEST_F(Dice, TheStrangerAnswersAStandWithAStand) {
  game.a.player = &stranger;
  game.b.player = &human;
  for (int k = 1; k <= 5; ++k)
    for (int sum = 3; sum <= 20; ++sum) {
      game.a.profile = k;
      Set(game.a, {}, DICE_STAND);
      for (int left = sum; left > 0; left -= 6) game.a.dice[game.a.count++] = static_cast<uint8_t>(left > 6 ? 6 : left);
      Set(game.b, {1, 2, 3}, DICE_STAND);
      EXPECT_EQ(dice_AiDecide(&game, &stranger), DICE_STAND) << "class " << k << " sum " << sum;
    }
  Set(game.a, {}, 0);
  EXPECT_EQ(dice_AiDecide(&game, &stranger), DICE_ANTE);
  Set(game.a, {1, 2, 3}, DICE_ANTE);
  EXPECT_EQ(dice_AiDecide(&game, &stranger), DICE_ROLL) << "sum 6 is more than 5 short of 17";
  Set(game.a, {6, 6, 5}, DICE_ROLL);
  EXPECT_EQ(dice_AiDecide(&game, &stranger), DICE_STAND) << "at 17 it rolls no more";
  Set(game.a, {6, 6, 5}, DICE_FOLD);
  EXPECT_EQ(dice_AiDecide(&game, &stranger), 0);
  EXPECT_EQ(dice_AiDecide(&game, &human), 0) << "the human is not decided for";
}

TEST_F(Dice, TheStakeGrowsWithTheLevelAndAPoorPlayerCountsTenThousand) {
  EXPECT_EQ(dice_StakeFor(9999, 1), 50);
  EXPECT_EQ(dice_StakeFor(0, 1), 50);
  EXPECT_EQ(dice_StakeFor(10000, 4), 200);
  EXPECT_EQ(dice_StakeFor(9999, 4), 200);
  EXPECT_EQ(dice_StakeFor(10000, 2), 100);
  // 100000 / 6 x 0.1 x 0.25, truncated.
  EXPECT_EQ(dice_StakeFor(100000, 1), 416);
  EXPECT_EQ(dice_SetupGame(&stranger, &game, 1, nullptr), 0);
  float lead = 0.5f;
  EXPECT_EQ(dice_SetupGame(&human, &game, 3, &lead), 0) << "levels are 1, 2 and 4";
}

TEST_F(Dice, ASideHoldsSixteenDiceAtMost) {
  Set(game.b, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, DICE_ROLL);
  stranger.Talente[0] = stranger.Talente[2] = 0;
  g_reals = {0.0f};   // face 1
  g_ints = {1};       // no adjustment
  dice_PayOut(&game, &stranger, false);
  EXPECT_EQ(game.b.count, DICE_MAX);
  EXPECT_EQ(dice_IsMoveAllowed(&game, &stranger, DICE_ROLL), 0);
  EXPECT_EQ(dice_AiDecide(&game, &stranger), DICE_STAND);
  dice_PayOut(&game, &stranger, false);
  EXPECT_EQ(game.b.count, DICE_MAX) << "no roll beyond sixteen";
}

// The ante rolls three dice from the class table and adds the bonus unless
// they are a triple; a roll's die is adjusted by the judging talent.
TEST_F(Dice, RollsFollowTheClassTableBonusAndJudgement) {
  stranger.Talente[2] = 0;    // class 0, bonus drawn from RandomInt(8)
  stranger.Talente[0] = 0;
  // mode 1 (to the lowest), bonus 1 (a draw of 0 of 8), faces 2, 1, 4.
  g_ints = {1, 0};
  g_reals = {0.3f, 0.1f, 0.7f};
  dice_PayOut(&game, &stranger, true);
  ASSERT_EQ(game.b.count, 3);
  EXPECT_EQ(game.b.dice[0], 2);
  EXPECT_EQ(game.b.dice[1], 2) << "the lowest die got the bonus";
  EXPECT_EQ(game.b.dice[2], 4);
  // A triple keeps its faces.
  g_ints = {0, 0};
  g_int_at = 0;
  g_reals = {0.95f};
  g_real_at = 0;
  dice_PayOut(&game, &stranger, true);
  EXPECT_EQ(game.b.dice[0], 6);
  EXPECT_EQ(game.b.dice[1], 6);
  EXPECT_EQ(game.b.dice[2], 6);
  // At 18 a poor judge's next die is lowered by one: face 3 becomes 2.
  g_reals = {0.5f};
  g_real_at = 0;
  dice_PayOut(&game, &stranger, false);
  EXPECT_EQ(game.b.count, 4);
  EXPECT_EQ(game.b.dice[3], 2);
}

TEST_F(Dice, AMoveTheHumanCannotPayChangesNothing) {
  g_can_pay = false;
  EXPECT_EQ(dice_DoMove(&game, &human, DICE_ANTE), 0);
  EXPECT_EQ(g_paid_calls, 1);
  EXPECT_EQ(game.pot, 0);
  EXPECT_EQ(game.a.count, 0);
  EXPECT_EQ(game.a.move, 0);
  // The stranger pays nothing, yet its stake counts in the pot.
  stranger.Talente[2] = 0;
  EXPECT_EQ(dice_DoMove(&game, &stranger, DICE_ANTE), 1);
  EXPECT_EQ(g_paid_calls, 1);
  EXPECT_EQ(game.pot, 100);
  EXPECT_EQ(game.b.count, 3);
  EXPECT_EQ(game.b.move, DICE_ANTE);
  EXPECT_EQ(dice_DoMove(&game, &stranger, DICE_STAND), 1);
  EXPECT_EQ(game.pot, 110);
  EXPECT_EQ(dice_DoMove(&game, &stranger, DICE_ROLL), 0) << "after a stand only stand or fold";
}

}  // namespace
