// The numbers the privilege dialogs share with their tests: costs, bounds,
// the result bits of a refusal and the bounded wait for a posted request.
#pragma once

#include <cstdint>

enum {
  OB_PRV_REFUSED = 32,      // lacking points, money or target
  OB_PRV_NOT_FITTING = 96,  // a request the dialog does not take
  OB_PRV_WAIT_STEPS = 600,  // network steps before a posted request counts as failed
  OB_MEDICUS_POINTS = 2,
  OB_EMBEZZLE_POINTS = 4,
  OB_EMBEZZLE_DRAWS = 176,  // the draw 0..175 gives 12.5 % to 100 % of the salary
  OB_PENANCE_MAX = 9,
};

// percent of a wealth, cut to an integer; nothing of a debt.
int32_t ob_PrivPercentOf(int32_t wealth, int percent);
// The embezzled sum for a draw 0..175 (clamped) of an office salary.
int32_t ob_PrivEmbezzlement(int draw, int32_t salary);
// Network steps until the request in `slot` is answered, at most max_steps;
// its state, and a time-out counts as failed.
int ob_PrivAwait(int slot, int max_steps);
