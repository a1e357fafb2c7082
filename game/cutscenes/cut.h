// Cutscenes: the queue, dispatch and timer.
#pragma once

#include <cstddef>
#include <cstdint>

// Type of the queued cutscene the person takes part in, -1 none.
int cut_FindCutsceneType(int32_t player_id);
// Starts the cutscenes that are due.
void cut_Dispatch();
// The running time bar of a decision: whether one counts down in the
// running cutscene, and the frame's update of its object.
int cut_TimerRuns();
void cut_DrawTimer();


#pragma pack(push, 1)
// A queued cutscene as it travels in command 39 and lies in the queue.
struct CutsceneEntry {
  int32_t id;                 // 0; -1 a free slot
  int32_t run;                // 4
  uint8_t type;               // 8
  uint8_t pad9[3];
  int32_t master;             // 12 PlayerID, -1 none
  int32_t reserved16;         // 16
  int32_t target;             // 20
  uint8_t start[14];          // 24 GameTime
  uint8_t flags;              // 38
  uint8_t pad39;
  int32_t readied;            // 40
  int32_t form;               // 44
  uint8_t count;              // 48
  uint8_t reserved49;
  uint8_t pad50[2];
  int32_t participants[16];   // 52
  uint8_t parameter;          // 116
  uint8_t pad117[3];
  int32_t seed;               // 120
  uint8_t type_data[152];     // 124
};
#pragma pack(pop)
static_assert(sizeof(CutsceneEntry) == 276);
static_assert(offsetof(CutsceneEntry, run) == 4);
static_assert(offsetof(CutsceneEntry, type) == 8);
static_assert(offsetof(CutsceneEntry, master) == 12);
static_assert(offsetof(CutsceneEntry, reserved16) == 16);
static_assert(offsetof(CutsceneEntry, target) == 20);
static_assert(offsetof(CutsceneEntry, start) == 24);
static_assert(offsetof(CutsceneEntry, flags) == 38);
static_assert(offsetof(CutsceneEntry, readied) == 40);
static_assert(offsetof(CutsceneEntry, form) == 44);
static_assert(offsetof(CutsceneEntry, count) == 48);
static_assert(offsetof(CutsceneEntry, reserved49) == 49);
static_assert(offsetof(CutsceneEntry, participants) == 52);
static_assert(offsetof(CutsceneEntry, parameter) == 116);
static_assert(offsetof(CutsceneEntry, seed) == 120);
static_assert(offsetof(CutsceneEntry, type_data) == 124);

// CutsceneFlags, the byte at offset 38.
enum : uint8_t {
  CUT_F_ROUND_END = 0x01,   // runs at the round transition, not by the frame's dispatch
  CUT_F_NO_DISPLAY = 0x02,  // may run hidden on a machine whose player takes no part
  CUT_F_STARTED = 0x04,
  CUT_F_QUICK_JUMP = 0x10,
  CUT_F_CINEMASCOPE = 0x20,
  CUT_F_QUIET = 0x40,
  CUT_F_BOUND = 0x80,       // a participant counts only while bound to the entry
};

// The id of the cutscene running on this machine (-1 none); 1 when it could
// be told.
int cut_GetRunningId(int32_t* out);
