// Office privileges used by computer players.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlayerRecord;

// A method's parameter block as the handlers read it.
struct AmParams {
  uint8_t kind;
  uint8_t pad[3];
  int32_t value;
  int32_t amount;
  int32_t extra;
  int32_t cost;
  float cash_share;
};
static_assert(sizeof(AmParams) == 24);
static_assert(offsetof(AmParams, value) == 4);
static_assert(offsetof(AmParams, cost) == 16);

// The person that a blackmailer holds in his hand, null none.
PlayerRecord* amt_FindBlackmailVictim(const PlayerRecord* p);
// Chooses one of the unique and office privileges the person may use, and
// its target: goal block {16, privilege, 3 own or 4 through the victim},
// place block the target. A goal block of kind 16 asks for that privilege.
// Non-zero when chosen.
int amt_ChoosePrivilege(int goal, PlayerRecord* p, int mode, uint8_t* goal_block, uint8_t* place_block);
// Fills the privilege request from the blocks and starts it; non-zero on
// success.
int amt_StartUniquePrivilege(PlayerRecord* p, uint8_t* goal_block, uint8_t* place_block);
// The same over the common actions (courting, accusing, intimidation; the
// blackmail when asked for by id).
int amt_ChoosePrivilegeAction(int goal, PlayerRecord* p, int mode, uint8_t* goal_block, uint8_t* place_block);
int amt_StartPrivilegeAction(PlayerRecord* p, uint8_t* goal_block, uint8_t* place_block);
// The handlers of the methods "UsePrivs" (45) and "UseAmt" (39).
int am_PlanUsePrivs(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
int am_ExecUsePrivs(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
int am_PlanUseAmt(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
int am_ExecUseAmt(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
