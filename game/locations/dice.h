// The tavern's dice game: a human player against a stranger for money.
// Both put in the stake and roll three dice; a triple wins at once,
// otherwise each in turn rolls one more die, stands or folds, and whoever
// stands closer to 17 without going over wins the pot (a tie goes to the
// second side). These are the rules only: the game record, the stranger,
// the stake, the rolls with their talent bias, the allowed moves, the
// stranger's decisions and the judgement of each position.
//
// The game runs on the one machine of the human who plays it: its dice and
// the stranger draw from the machine-local generator, and the only shared
// change, the money the human pays in, goes out as a checked ware move.
#pragma once

#include <cstdint>

struct PlayerRecord;

enum {
  DICE_MAX = 16,   // dice a side may hold: no roll beyond
  DICE_HUMAN_PROFILE = 0xFFFF,
  DICE_ANTE = 1, DICE_ROLL = 2, DICE_STAND = 3, DICE_FOLD = 4,
  DICE_SET_UP = 1, DICE_ANTED = 2, DICE_A_TO_MOVE = 3, DICE_B_TO_MOVE = 4, DICE_A_WINS = 5, DICE_B_WINS = 6,
  DICE_TARGET = 17,
};

struct DiceSide {
  PlayerRecord* player;   // the human, or the stranger's scratch record
  uint8_t count;
  int32_t profile;        // the stranger's class (low byte) and second class (<< 8); 0xFFFF the human
  uint8_t dice[DICE_MAX];
  int32_t move;           // the last move, 0 none
  int32_t spare;
};

struct DiceGame {
  int32_t stake;
  int32_t raise;          // each further roll or stand: stake x 0.1
  int32_t state;
  DiceSide a, b;
  int32_t pot;
};

// The random source of the game: the machine-local generator unless a
// test gives its own.
struct dice_Random {
  int (*integer)(int n);   // 0..n-1
  float (*real)();         // 0..1
};
extern dice_Random dice_Rnd;
// How the human pays into the pot: 1 paid, 0 refused (he lacks the money).
// The game's own posts a checked move of the human's money to nobody.
extern int (*dice_Pay)(PlayerRecord* p, int32_t amount);

// The stranger of the running game (kind 10, not a person of the model).
extern PlayerRecord dice_Stranger;

// The stake before the town's currency factor: wealth (at least 10000)
// / (log10 wealth + 1) x 0.1 x level x 0.25, truncated.
int32_t dice_StakeFor(int32_t wealth, int level);
// Fills the stranger for a level; its profile (class + 256 x second class).
int dice_DrawRiskProfile(int level);
// Sets a game up for the human at level 1, 2 or 4 (1 done, 0 refused).
// *lead is the dynasty's dice lead value: who begins; its new value is
// written back for the caller to store.
int dice_SetupGame(PlayerRecord* player, DiceGame* game, int level, float* lead);
int dice_IsMoveAllowed(const DiceGame* game, const PlayerRecord* player, int move);
int dice_ApplyMove(DiceGame* game, const PlayerRecord* player, int move);
// Carries a move out (pays, rolls, records it); 0 when not allowed or the
// human cannot pay.
int dice_DoMove(DiceGame* game, PlayerRecord* player, int move);
// The roll of a side: three dice when first, else one more (none beyond 16).
void dice_PayOut(DiceGame* game, const PlayerRecord* player, bool first);
// The stranger's next move; 0 when the player is not the stranger or has folded.
int dice_AiDecide(const DiceGame* game, const PlayerRecord* player);
// Advances the state after a move.
void dice_DecideWinner(DiceGame* game);
// The sum of a side's dice.
int dice_Sum(const DiceSide& s);
