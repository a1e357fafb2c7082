// The duel's state while it is fought, and its steps, which the tests
// drive one at a time.
#pragma once

#include <cstdint>

#include "gm_records.h"

struct CutsceneEntry;

// The decision byte of a duellist's record (data offset 0).
enum : uint8_t { CUT_DUEL_FAIR = 0, CUT_DUEL_CHEAT = 1, CUT_DUEL_INSULT = 2, CUT_DUEL_COVER = 3, CUT_DUEL_FIRE = 4 };

struct cut_DuelState {
  PlayerRecord copy[2];  // A and B as the duel sees them; hits lower these
  uint8_t damage[2];     // summed over the hits taken
  uint8_t insult[2];     // per exchange: insulted successfully
  uint8_t cover[2];      // per exchange: took cover successfully
  uint8_t cheater[2];
  int over;              // a duellist collapsed
  int exchanges;         // exchanges begun
  int cheats;
  int shots;
  int shots_before;      // shots fired before the first exchange
  int over_at;           // the exchange in which a duellist collapsed (0 the cheat round)
  int32_t loser;         // PlayerID, -1 none
};
extern cut_DuelState cut_Duel;

// The damage of a hit: 5..19 behind cover, else 15..44.
int cut_DuelShotDamage(bool cover);
// Resolves one duellist's action of an exchange (sides 0 A, 1 B).
void cut_DuelAction(int actor, int opponent, int decision);
// One shot: its draws and, on the master's machine, the vitality it takes.
void cut_DuelShot(int shooter, int target);
// 1 when the side's vitality ratio fell below a fifth: the duel is over.
int cut_DuelCollapse(int side);
// The outcome without display: the lower shooting talent loses.
int cut_DuelHidden(CutsceneEntry* entry);
// The next element of the text deck, modulo n.
int cut_DuelDeck(int n);
