// The tutorial's view of the game: the events that game code reports, the
// questions it asks before an action, and the state of the running
// tutorial that answers them.
#pragma once

#include <cstdint>

// What a report or a question is about: the event, its object (a building,
// room object, person or none), 0 begins / 1 ends, and a prototype, upgrade
// id or the like.
struct FTEventRecord {
  uint32_t event;
  const void* object;
  int32_t phase;
  uint32_t value;
};

// Event ids (phase 0 when a panel opens or an action begins, 1 when it
// closes or ends).
enum {
  FT_EVT_IDLE = 0, FT_EVT_STEP_START = 2, FT_EVT_WAIT = 3, FT_EVT_FAMILY_TREE = 6, FT_EVT_PERSON_TIP = 7,
  FT_EVT_PRIVILEGES = 8, FT_EVT_PROFESSION = 9, FT_EVT_COMPARE = 10, FT_EVT_ADVANCE_GAME = 11,
  FT_EVT_TOWN_STATS = 12, FT_EVT_TOWN_MAP = 13, FT_EVT_CONSTRUCTION = 14, FT_EVT_PERSON_CHOOSER = 15,
  FT_EVT_OWN_BUILDING = 16, FT_EVT_UPGRADE_DIALOG = 17, FT_EVT_BUY_BUILDING = 18, FT_EVT_PLAYER_STATS = 19,
  FT_EVT_INVENTORY = 20, FT_EVT_KEY_N = 22, FT_EVT_MAP_TABLE = 23, FT_EVT_MAP_TABLE_END = 24,
  FT_EVT_ENTER_ROOM = 25, FT_EVT_LEAVE_BUILDING = 26, FT_EVT_ENTER_LOCATION = 27, FT_EVT_LEAVE_LOCATION = 28,
  FT_EVT_STORAGE = 29, FT_EVT_PRODUCTION = 31, FT_EVT_PRODUCE = 32, FT_EVT_PERSONNEL = 33, FT_EVT_HIRE = 34,
  FT_EVT_TRADE = 35, FT_EVT_SEND_CART = 36, FT_EVT_GOODS_37 = 37, FT_EVT_TRADE_38 = 38, FT_EVT_GOODS_39 = 39,
  FT_EVT_TRADE_40 = 40, FT_EVT_GOODS_41 = 41, FT_EVT_GOODS_42 = 42, FT_EVT_UPGRADE = 43, FT_EVT_TALENTS = 44,
  FT_EVT_USE_ITEM = 45, FT_EVT_CITIZENSHIP = 46, FT_EVT_APPLY_OFFICE = 47, FT_EVT_COUNCIL = 48,
};

// Action bits of a step's action mask.
enum : uint32_t {
  FT_ACT_FAMILY_TREE = 1, FT_ACT_PRIVILEGES = 2, FT_ACT_COMPARE = 4, FT_ACT_ADVANCE_GAME = 8,
  FT_ACT_TOWN_STATS = 16, FT_ACT_TOWN_MAP = 32, FT_ACT_CONSTRUCTION = 64, FT_ACT_PERSON_CHOOSER = 128,
  FT_ACT_OWN_BUILDING = 256, FT_ACT_UPGRADES = 512, FT_ACT_BUY_BUILDING = 1024, FT_ACT_PLAYER_STATS = 2048,
  FT_ACT_INVENTORY = 4096, FT_ACT_OTHER_BUILDING = 0x4000,
};

// Contact bits of a step's contact mask.
enum : uint32_t {
  FT_CON_RESIDENCE_TRADE = 8, FT_CON_STORAGE = 16, FT_CON_PRODUCTION = 32, FT_CON_PERSONNEL = 64,
  FT_CON_CERTIFICATE = 128, FT_CON_TRANSPORT = 256, FT_CON_BUY_BUILDING = 512, FT_CON_AGENDA = 1024,
  FT_CON_OFFICE_INFO = 2048, FT_CON_LAW_BOOKS = 4096, FT_CON_CITIZENSHIP = 8192, FT_CON_APPLY = 0x8000,
};

// Exec states of the running tutorial.
enum {
  FTDisabled, FTStart, FTViewing, FTReviewing, FTIdle, FTBeginScript, FTIdleScript, FTEndScript, FTRemind,
  FTPartialSuccsess, FTBeginSuccsess, FTSuccsess, FTEndSuccsess,
};
// Phases of a step's script.
enum { FT_PHASE_NONE = 0, FT_PHASE_WAIT_GOAL = 1, FT_PHASE_SCRIPT = 2, FT_PHASE_SCRIPT_ENDED = 3 };

typedef int (*FTEventFn)(const FTEventRecord* record);

// The part of a tutorial step that the questions read: its action check
// (none: everything allowed) and the masks of allowed actions and contacts.
// The chapter builders fill the rest of the step.
struct TutorialStep {
  FTEventFn action_check;
  uint32_t action_mask;
  uint32_t contact_mask;
};

// The running tutorial's state as the questions see it.
struct FTState {
  int32_t exec_state;
  int32_t goal_state;
  int32_t phase;
  TutorialStep* step;  // current step, null when none
};
extern FTState FTStateBlock;
// Set while a tutorial runs; clear until one is started.
extern int FTRunning;

// Reports a game event to the running tutorial step; the exec state, or
// null when no tutorial runs.
const int32_t* FTOnEvent(int event, const void* object, int phase, int value);
// 1 when the action may happen now, 0 when the current step refuses it.
int FTCheckAction(int event, const void* object, int phase, int value);
// 1 allowed, 0 refused: opening a panel (an action bit), offering a room
// contact (a contact bit), closing a dialog with a right click.
int FTIsActionAllowed(int action);
int FTIsContactAllowed(int contact);
int FTIsInputAllowed();
// 1 when no tutorial runs.
int FTIsNotRunning();
// One step of the running tutorial (its event-bar entry's run and the
// answer to its message); non-zero once the tutorial has ended.
int FTUpdate();
// Writes the tutorial's state into the current window (developer overlay).
void FTShowDebugInfo();
// The step's own handling of a reported event; the framework's.
void FTStepHandleEvent(const FTEventRecord* record);

// The tutorial's chapter choice: non-zero when chapters were chosen; the
// tutorial's fixed choices into the player's start record.
int FTChooseMission();
void FTSetStartDefaults();
