// The participants' decision records of the running cutscene. One record
// belongs to each participant place of the entry; a decision travels to
// every machine as the 860 bytes of a record, so the layout is a wire
// format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cut_queue.h"

#pragma pack(push, 1)
struct CutInfo {
  int32_t active;        // 0: 1 while the participant takes part in the round
  int32_t ready;         // 4
  int32_t decided;       // 8: the decision has arrived
  int32_t shown;         // 12: 1 when no new choice text waits to be shown
  int32_t participant;   // 16: PlayerID, -1 none
  char text[128];        // 20: the choice text, zero-terminated
  uint8_t data[712];     // 148: the type's own decision fields
};
#pragma pack(pop)
static_assert(sizeof(CutInfo) == CUT_INFO_BYTES);
static_assert(offsetof(CutInfo, ready) == 4);
static_assert(offsetof(CutInfo, decided) == 8);
static_assert(offsetof(CutInfo, shown) == 12);
static_assert(offsetof(CutInfo, participant) == 16);
static_assert(offsetof(CutInfo, text) == 20);
static_assert(offsetof(CutInfo, data) == 148);

// A combat keeps 16 unit slots of 44 bytes in each record's decision data:
// the fighter's PlayerID at +0 (-1 free) and its order byte at +4.
enum { CUT_UNIT_SLOTS = 16, CUT_UNIT_SLOT_BYTES = 44 };

extern CutInfo cut_Infos[CUT_INFOS];
