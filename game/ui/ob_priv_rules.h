// The numbers the privilege dialogs share with their tests: costs, bounds,
// the result bits of a refusal and the bounded wait for a posted request.
#pragma once

#include <cstdint>

enum {
  OB_PRV_REFUSED = 32,      // lacking points, money or target
  OB_PRV_NOT_FITTING = 96,  // a request the dialog does not take
  // How long a dialog waits for its posted request before it counts as
  // failed; clock time, since a step of a loaded machine or a slow peer may
  // pass long before the answer arrives.
  OB_PRV_WAIT_MS = 10000,
  OB_MEDICUS_POINTS = 2,
  OB_EMBEZZLE_POINTS = 4,
  OB_EMBEZZLE_DRAWS = 176,  // the draw 0..175 gives 12.5 % to 100 % of the salary
  OB_PENANCE_MAX = 9,
};

// percent of a wealth, cut to an integer; nothing of a debt.
int32_t ob_PrivPercentOf(int32_t wealth, int percent);
// The embezzled sum for a draw 0..175 (clamped) of an office salary.
int32_t ob_PrivEmbezzlement(int draw, int32_t salary);
// Network steps until the request in `slot` is answered, for at most max_ms
// of clock time; its state, and a time-out counts as failed.
int ob_PrivAwait(int slot, uint32_t max_ms);
// Network steps until the person's flag word has one of the bits, for at
// most max_ms; whether it has.
struct PlayerRecord;
bool ob_PrivAwaitFlag(const PlayerRecord* p, uint32_t bits, uint32_t max_ms);

// The divorce's payment to the spouse: 8 % of the wealth.
int32_t ob_PrivDivorcePrice(int32_t wealth);
// The points a change of profession into the group 1..12 costs (4 with an
// own code in it, else 8), and the code it leads to.
int ob_PrivProfessionCost(const PlayerRecord* p, int group, int* code);
// The lower and upper office the holder of type 15, 21 or 27 may swap.
bool ob_PrivSwapPair(int office, int* lower, int* upper);
// The talent a miracle raises from the drawn one on; -1 when all are full.
int ob_PrivMiracleTalent(const PlayerRecord* q, int draw);
struct Gesetz;
// The value a law's dialog sets for the chosen one: a switch takes the
// other value, numbers and choices the chosen one within the law's range.
int32_t ob_PrivLawNewValue(const Gesetz* law, int32_t chosen);
