// The dice game's rules: see dice.h.
#include "dice.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "gm.h"
#include "tb.h"

namespace {

enum { KIND_HUMAN = 6, KIND_STRANGER = 10, TALENT_ROLL = 2, TALENT_JUDGE = 0 };

// Cumulative face tables by skill class: the face is the first whose entry
// reaches a uniform draw.
const float kFaces[5][6] = {
    {0.2f, 0.3787f, 0.5444f, 0.711f, 0.8999f, 1.0f},   {0.19f, 0.3565f, 0.5222f, 0.6898f, 0.8666f, 1.0f},
    {0.1678f, 0.3343f, 0.5f, 0.6676f, 0.8444f, 1.0f},  {0.1456f, 0.311f, 0.4888f, 0.6442f, 0.8222f, 1.0f},
    {0.1234f, 0.2998f, 0.4666f, 0.622f, 0.8111f, 1.0f},
};
// Cumulative tables of the stranger's classes 1..5.
const float kProfiles[3][5] = {
    {0.2f, 0.55f, 0.85f, 0.95f, 1.0f}, {0.1f, 0.4f, 0.7f, 0.9f, 1.0f}, {0.05f, 0.25f, 0.55f, 0.8f, 1.0f}};
// Talent range of each class: base, spread.
const int kTalents[5][2] = {{21, 42}, {21, 63}, {63, 63}, {105, 63}, {168, 84}};

// The name lists lie past text 448: male first names from entry 151 (191
// of them), female from entry 348 (112).
enum { NAME_TEXTS = 448, MALE_FIRST = 151, MALE_COUNT = 191, FEMALE_FIRST = 348, FEMALE_COUNT = 112 };

// The allowed (last move, next move) pairs.
const int kAllowed[9][2] = {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 3}, {3, 4}};

int local_int(int n) { return LocalRandomInt(n); }
float local_real() { return LocalRandomFloat(); }

// A checked move of the human's money to nobody: refused when he lacks it.
int pay_by_command(PlayerRecord* p, int32_t amount) {
  // The amount is in the town's currency and is converted before it is compared with the cash.
  // Zero counts as paid without a command, and a negative amount is refused.
  if (!p || amount < 0) return 0;
  if (amount == 0) return 1;
  if (gm_GetPlayerCash(p) < gm_FromTownCurrency(amount, gm_CurrentTown)) return 0;
  return cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, amount) >= 0 ? 1 : 0;
}

int pick_class(const float table[5]) {
  const float r = dice_Rnd.real();
  for (int k = 0; k < 5; ++k)
    if (table[k] >= r) return k + 1;
  return 5;
}

// The parameter cls must be 0 to 4. A higher class lifts the faces: a draw of 0.5 gives 3 in class
// 0 and 4 in class 4.
int face(int cls) {
  const float r = dice_Rnd.real();
  for (int k = 0; k < 6; ++k)
    if (kFaces[cls][k] >= r) return k + 1;
  return 6;
}

float talent(const PlayerRecord* p, int t) {
  // The stranger is no person of the model: his talents are his record's.
  if (p->Kind == KIND_STRANGER) return p->Talente[t] / 252.0f;
  return gm_GetPlayerTalent(p, t);
}

// The entries of a name list that the loaded texts hold.
int loaded_names(int first, int count) {
  // Counting stops at the first missing text, so a draw below the result finds a name. Without a
  // text source the count is 0 and the stranger stays nameless.
  int n = 0;
  while (n < count && gm_TextSource && gm_TextSource(NAME_TEXTS + first + n)) ++n;
  return n;
}

// Sides are found by the record's address, so a copy of a player's record belongs to neither side.
DiceSide* side_of(DiceGame* g, const PlayerRecord* p) {
  if (!g || !p) return nullptr;
  if (g->a.player == p) return &g->a;
  if (g->b.player == p) return &g->b;
  return nullptr;
}
const DiceSide* side_of(const DiceGame* g, const PlayerRecord* p) { return side_of(const_cast<DiceGame*>(g), p); }

bool is_triple(const DiceSide& s) { return s.count >= 3 && s.dice[0] == s.dice[1] && s.dice[1] == s.dice[2]; }
bool both_stand(const DiceGame* g) { return g->a.move == DICE_STAND && g->b.move == DICE_STAND; }

}  // namespace

// The draws of the rules below go through this pair, so replacing it makes a whole game
// repeatable.
dice_Random dice_Rnd = {local_int, local_real};
int (*dice_Pay)(PlayerRecord* p, int32_t amount) = pay_by_command;
// There is one stranger for all games; setting up another game overwrites him.
PlayerRecord dice_Stranger;

int dice_Sum(const DiceSide& s) {
  int sum = 0;
  for (int i = 0; i < s.count && i < DICE_MAX; ++i) sum += s.dice[i];
  return sum;
}

// Wealth below 10000 counts as 10000, which also keeps the logarithm away from zero and negative
// values. At 10000 and level 1 the stake is 10000 / 5 * 0.1 * 0.25 = 50, at level 4 it is 200.
int32_t dice_StakeFor(int32_t wealth, int level) {
  const double w = wealth < 10000 ? 10000.0 : static_cast<double>(wealth);
  return static_cast<int32_t>(w / (std::log10(w) + 1.0) * 0.1 * (level * 0.25));
}

int dice_DrawRiskProfile(int level) {
  const int table = level == 1 ? 0 : level == 2 ? 1 : 2;
  const int k1 = pick_class(kProfiles[table]);
  // The second class comes from the level's own table or a neighbouring one: 0 or 1 for level 1,
  // one of the three for level 2, 1 or 2 above that.
  int second = 2;
  if (table == 1) second = dice_Rnd.integer(3);
  else if (table == 0) second = dice_Rnd.integer(2);
  else second = 2 - dice_Rnd.integer(2);
  const int k2 = pick_class(kProfiles[second]);

  PlayerRecord& s = dice_Stranger;
  memset(&s, 0, sizeof s);
  s.Sex = static_cast<uint8_t>(dice_Rnd.integer(2));
  const bool female = s.Sex != 0;
  const int first = female ? FEMALE_FIRST : MALE_FIRST;
  const int n = loaded_names(first, female ? FEMALE_COUNT : MALE_COUNT);
  if (n > 0) {
    const char* name = gm_TextSource(NAME_TEXTS + first + dice_Rnd.integer(n));
    snprintf(s.FirstName, sizeof s.FirstName, "%s", name ? name : "");
  }
  // The draw starts at 0, so class 1 gives 22 to 63 and class 5 gives 169 to 252. That fits the
  // byte and becomes at most 1.0 when talent divides by 252.
  for (int t = 0; t < 5; ++t)
    s.Talente[t] = static_cast<uint8_t>(kTalents[k1 - 1][0] + dice_Rnd.integer(kTalents[k1 - 1][1]) + 1);
  s.Kind = KIND_STRANGER;
  // Packs both classes in one number: 3 and 2 give 3 + 512 = 515. dice_AiDecide reads the low
  // byte.
  return k1 + 256 * k2;
}

int dice_SetupGame(PlayerRecord* player, DiceGame* game, int level, float* lead) {
  if (!player || !game || !lead || player->Kind != KIND_HUMAN) return 0;
  if (level != 1 && level != 2 && level != 4) return 0;
  const int32_t wealth = gm_GetPlayerWealth(player->Slot);
  memset(game, 0, sizeof *game);
  game->stake = gm_ToTownCurrency(dice_StakeFor(wealth, level), gm_CurrentTown);
  // A tenth of the stake, cut down: 55 gives 5.
  game->raise = static_cast<int32_t>(game->stake * 0.1);
  const int profile = dice_DrawRiskProfile(level);
  DiceSide *human, *stranger;
  // The seats even out over the games. With a lead of 0.5 a draw of 0.7 puts the human on side a,
  // which moves first, and lifts the lead to between 0.7 and 0.81, so that seat is less likely
  // next time.
  if (dice_Rnd.real() > *lead) {
    human = &game->a;
    stranger = &game->b;
    *lead += 0.2f + dice_Rnd.real() * 0.11f;
  } else {
    human = &game->b;
    stranger = &game->a;
    *lead -= 0.2f + dice_Rnd.real() * 0.11f;
  }
  human->player = player;
  human->profile = DICE_HUMAN_PROFILE;
  stranger->player = &dice_Stranger;
  stranger->profile = profile;
  game->state = DICE_SET_UP;
  return 1;
}

// Looks for the pair of the side's last move and the wanted one. No pair starts with 4, so that
// move is final, and after 3 only 3 and 4 are left. A player on neither side may do nothing.
int dice_IsMoveAllowed(const DiceGame* game, const PlayerRecord* player, int move) {
  const DiceSide* s = side_of(game, player);
  if (!s) return 0;
  if (move == DICE_ROLL && s->count >= DICE_MAX) return 0;
  for (const auto& pair : kAllowed)
    if (pair[0] == s->move && pair[1] == move) return 1;
  return 0;
}

int dice_ApplyMove(DiceGame* game, const PlayerRecord* player, int move) {
  if (!dice_IsMoveAllowed(game, player, move)) return 0;
  side_of(game, player)->move = move;
  return 1;
}

int dice_DoMove(DiceGame* game, PlayerRecord* player, int move) {
  if (!dice_IsMoveAllowed(game, player, move)) return 0;
  // The ante costs the stake, a roll or a stand the raise, and folding nothing. With a stake of 50
  // and a raise of 5, two antes and one roll each make a pot of 110. A refused payment returns
  // before the pot or the dice change.
  const int32_t amount = move == DICE_ANTE ? game->stake : (move == DICE_ROLL || move == DICE_STAND) ? game->raise : 0;
  // Only the human pays; the stranger's part only counts in the pot.
  if (player->Kind != KIND_STRANGER && amount > 0 && !dice_Pay(player, amount)) return 0;
  game->pot += amount;
  if (move == DICE_ANTE) dice_PayOut(game, player, true);
  else if (move == DICE_ROLL) dice_PayOut(game, player, false);
  return dice_ApplyMove(game, player, move);
}

void dice_PayOut(DiceGame* game, const PlayerRecord* player, bool first) {
  DiceSide* s = side_of(game, player);
  if (!s) return;
  const float t2 = talent(player, TALENT_ROLL);
  // Maps the talent to a face table in steps of a fifth: 0.5 gives 50 / 20 = 2. A full 1.0 would
  // give 5 and is held at 4.
  int cls = static_cast<int>(t2 * 100) / 20;
  if (cls > 4) cls = 4;
  if (cls < 0) cls = 0;
  if (first) {
    s->count = 3;
    const int mode = dice_Rnd.integer(3);
    int bonus;
    if (t2 > 0.8888f) bonus = dice_Rnd.integer(16) == 0 ? 3 : 2;
    else if (t2 > 0.5555f) bonus = dice_Rnd.integer(16) == 0 ? 2 : 1;
    else if (t2 > 0.3333f) bonus = dice_Rnd.integer(4) == 0 ? 1 : 0;
    else bonus = dice_Rnd.integer(8) == 0 ? 1 : 0;
    for (int i = 0; i < 3; ++i) s->dice[i] = static_cast<uint8_t>(face(cls));
    // Three equal dice are left alone, because a bonus could break the triple that
    // dice_DecideWinner looks for.
    if (!is_triple(*s) && bonus > 0) {
      if (mode == 0) {
        // One point for each die in turn: a bonus of 2 turns 2, 5, 4 into 3, 6, 4. In mode 1 the
        // lowest die takes it all and gives 4, 5, 4; in mode 2 a random die does.
        for (int i = 0; bonus > 0; i = (i + 1) % 3, --bonus) ++s->dice[i];
      } else {
        int at = 0;
        if (mode == 1) {
          for (int i = 1; i < 3; ++i)
            if (s->dice[i] < s->dice[at]) at = i;
        } else {
          at = dice_Rnd.integer(3);
        }
        s->dice[at] = static_cast<uint8_t>(s->dice[at] + bonus);
      }
      for (int i = 0; i < 3; ++i)
        if (s->dice[i] > 6) s->dice[i] = 6;
    }
    return;
  }
  if (s->count >= DICE_MAX) return;
  const int sum = dice_Sum(*s);
  const float t0 = talent(player, TALENT_JUDGE);
  // A better judge gets help sooner: above 0.66 a sum over 12 lowers the next die by one and a sum
  // under 6 raises it. In between the shift is drawn from -1, 0 and 1.
  const int high = t0 > 0.66f ? 12 : t0 > 0.44f ? 13 : 14;
  const int low = t0 > 0.66f ? 6 : t0 > 0.44f ? 5 : 4;
  int e;
  if (sum > high) e = -1;
  else if (sum < low) e = 1;
  else e = dice_Rnd.integer(3) - 1;
  int d = face(cls) + e;
  if (d < 1) d = 1;
  if (d > 6) d = 6;
  s->dice[s->count++] = static_cast<uint8_t>(d);
}

int dice_AiDecide(const DiceGame* game, const PlayerRecord* player) {
  if (!player || player->Kind != KIND_STRANGER) return 0;
  const DiceSide* s = side_of(game, player);
  if (!s) return 0;
  const DiceSide& other = s == &game->a ? game->b : game->a;
  const int sum = dice_Sum(*s);
  const int k = s->profile & 0xFF;
  const int o = other.count;
  const int flag = s == &game->b ? 1 : 0;
  switch (s->move) {
    case 0: return DICE_ANTE;
    case DICE_ANTE:
    case DICE_ROLL:
      if (s->count >= DICE_MAX) return DICE_STAND;
      // At 6 or more below the target no single die can overshoot, so rolling carries no risk.
      if (DICE_TARGET - sum > 5) return DICE_ROLL;
      // The chance grows with the distance and shrinks with the class. At 3 below the target,
      // class 1 rolls with 1.2 * 3 / 6 = 0.6 and class 5 with 0.5.
      if (sum != DICE_TARGET &&
          dice_Rnd.real() < ((1 - k * 0.2f) * 0.25f + 1) * static_cast<float>(DICE_TARGET - sum) / 6.0f)
        return DICE_ROLL;
      return DICE_STAND;
    case DICE_STAND: {
      const float x = static_cast<float>(sum + flag) / float(DICE_TARGET);
      return x >= 1 || 6 - k >= x - 3.5f * o ? DICE_STAND : DICE_FOLD;
    }
    default: return 0;
  }
}

// Takes one step with each call, so it has to be called after each stage of the game. A state in
// which a side has won is left as it is.
void dice_DecideWinner(DiceGame* game) {
  if (!game) return;
  // Equal sums go to side b.
  auto by_sums = [&] { return dice_Sum(game->b) < dice_Sum(game->a) ? DICE_A_WINS : DICE_B_WINS; };
  switch (game->state) {
    case DICE_SET_UP: game->state = DICE_ANTED; break;
    case DICE_ANTED: {
      // A triple counts three times its face and no triple counts 0, so 5-5-5 beats 4-4-4 by 15 to
      // 12. Equal triples go to side b, and triples are compared before a fold is looked at.
      const int ta = is_triple(game->a) ? game->a.dice[0] * 3 : 0;
      const int tb = is_triple(game->b) ? game->b.dice[0] * 3 : 0;
      if (tb < ta) game->state = DICE_A_WINS;
      else if (tb > 0 || game->a.move == DICE_FOLD) game->state = DICE_B_WINS;
      else if (game->b.move == DICE_FOLD) game->state = DICE_A_WINS;
      else game->state = DICE_A_TO_MOVE;
      break;
    }
    case DICE_A_TO_MOVE:
      // Going over the target loses at once, even when the other side has not finished. The sums
      // are compared only when both stand; otherwise the turn passes over.
      if (dice_Sum(game->a) > DICE_TARGET || game->a.move == DICE_FOLD) game->state = DICE_B_WINS;
      else if (!both_stand(game)) game->state = DICE_B_TO_MOVE;
      else game->state = by_sums();
      break;
    case DICE_B_TO_MOVE:
      if (dice_Sum(game->b) > DICE_TARGET || game->b.move == DICE_FOLD) game->state = DICE_A_WINS;
      else if (!both_stand(game)) game->state = DICE_A_TO_MOVE;
      else game->state = by_sums();
      break;
    default: break;
  }
}
