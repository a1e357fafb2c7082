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
// A step's start and end action (phase 0 at the start, 1 at the end), its
// script action and its pointer chooser (mode 0 start, 1 advance, 2 stop;
// the animation index, negative to hide the pointer).
typedef void (*FTPhaseFn)(int phase);
typedef void (*FTScriptFn)();
typedef int (*FTChooserFn)(int mode);

// Screen positions of the script panels.
enum { FT_POS_LEFT = 0, FT_POS_RIGHT = 1, FT_POS_TOP = 2, FT_POS_BOTTOM = 3, FT_POS_NONE = -1 };
// Step kinds.
enum {
  FT_KIND_CHAPTER_INTRO = 0, FT_KIND_ACTION = 1, FT_KIND_SCRIPT = 2, FT_KIND_CHAPTER_OUTRO = 3,
  FT_KIND_INTRO = 4, FT_KIND_OUTRO = 5,
};
// Pointer animation states.
enum { FTNoBezierAnim, FTBezierAnimOff, FTBezierStartDelay, FTBezierAnimating, FTBezierEndDelay };
enum { FT_SAMPLE = 40, FT_CHAPTERS = 5, FT_NO_REMINDER = -1 };

// One panel of a step's script: how long it stands before it may be
// continued, where it shows, its text and its spoken sample.
struct FTScriptPart {
  uint32_t duration;
  int32_t position;
  int32_t text;
  char sample[FT_SAMPLE];
};
struct FTPoint {
  float x, y;
};
// The pointer's path: a cubic curve over four points and its three times.
struct FTPointerAnim {
  FTPoint p[4];
  uint32_t start_delay, duration, end_delay;
};

// One step of the tutorial chain. The first three fields are what the
// questions read; the chapter builders fill the rest.
struct TutorialStep {
  FTEventFn action_check;
  uint32_t action_mask;
  uint32_t contact_mask;
  int32_t chapter = {};
  uint32_t tag = {};
  int32_t kind = {};
  int32_t main_text = {};
  char main_sample[FT_SAMPLE] = {};
  int32_t reminder_text = {};
  char reminder_sample[FT_SAMPLE] = {};
  int32_t aux_text = {};
  char aux_sample[FT_SAMPLE] = {};
  int32_t done_text = {};
  char done_sample[FT_SAMPLE] = {};
  uint32_t reminder_delay = {};  // ticks of idleness before the reminder (-1 never)
  uint32_t success_time = {};    // ticks FTSuccsess lasts
  FTPhaseFn start_end = {};
  FTEventFn goal_test = {};
  int32_t goal_event = {};       // 3: wait for time alone
  uint32_t begin_time = {};
  int32_t goal_state = {};       // entered when the goal event begins
  int32_t partial_event = {};
  uint32_t part_count = {};
  FTScriptFn script_action = {};
  FTScriptPart* parts = {};
  int32_t anim_count = {};
  FTChooserFn chooser = {};
  FTPointerAnim* anims = {};
  TutorialStep* next = {};
};

struct Handlung;
struct sb_Voice;

// The running tutorial's state. The questions read the first four fields.
struct FTState {
  int32_t exec_state;
  int32_t goal_state;
  int32_t phase;
  TutorialStep* step;  // current step, null when none
  uint32_t idle_timer, state_timer;
  int32_t events;
  sb_Voice* voice;
  Handlung* main_action;
  int32_t ok_button;
  int32_t reminder_form, aux_form;
  int32_t reminder_shown, aux_shown;
  int32_t done;
  int32_t sub_state;
  uint32_t part_index;
  int32_t part_form, part_position, continue_button;
  const void* event_object;
  int32_t anim_state, anim_index;
  uint32_t anim_start;
  int32_t anim_object, anim_depth;
  int32_t progress_form, progress_slider;
  TutorialStep* chain;  // the first step, for freeing
};
extern FTState FTStateBlock;
// Set while a tutorial runs; clear until one is started.
extern int FTRunning;
// Set while the tutorial may step (the in-game menu clears it while open).
extern int FTActive;
// The chapters chosen in the chapter choice (1 chosen); all at first.
extern int32_t FTChapterFlags[FT_CHAPTERS];
// The names of the exec and pointer states, for the developer readout.
extern const char* const FTExecStateNames[13];
extern const char* const FTAnimStateNames[5];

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
// One frame of the running tutorial: 0 go on; -4 when no tutorial runs, the
// chain has ended, the main form is missing or a step's texts failed.
int FTUpdate();
// Writes the tutorial's state into the current window (developer overlay).
void FTShowDebugInfo();
// The step's own handling of a reported event; the framework's.
void FTStepHandleEvent(const FTEventRecord* record);
// Stops the tutorial from stepping until the next start (in-game menu).
void FTSuspend();

// The tutorial's chapter choice: non-zero when chapters were chosen; the
// tutorial's fixed choices into the player's start record.
int FTChooseMission();
void FTSetStartDefaults();
// Builds the chain of the chosen chapters and starts it: 0 started, -3
// already running, -2 no chapter chosen, -1 a step could not be built.
int FTStartTutorial();
// Stops, frees the chain and closes the tutorial's forms; 1.
int FTStopTutorial();
// The builders of the chain's parts: the part's first step, null when a
// record could not be allocated (what was built is freed).
TutorialStep* FTInitMainIntro();
TutorialStep* FTInitChapter(int chapter);
TutorialStep* FTInitMainOutro();
void FTFreeSteps(TutorialStep* step);

// The main action in the event bar.
int FTBindMainHE(Handlung* action);
void FTUnbindMainHE();
int FTOpenMainForm();
int FTCloseMainForm();
int FTClearMainTexts();
int FTShowStepTexts();
int FTConfirmed();
void FTShowReminder();
void FTHideReminder();
void FTShowAux();
void FTHideAux();
int FTShowScriptPart();
int FTScriptContinue();
void FTOpenProgress();
void FTCloseProgress();
void FTUpdateProgress();
// The slider value of the success wait's progress bar after elapsed ticks.
int FTProgressValue(uint32_t begin_time, uint32_t elapsed);
void FTUpdatePointer(int mode);
FTPoint FTBezierPoint(FTPoint p0, FTPoint p1, FTPoint p2, FTPoint p3, float t, FTPoint* out);
// Plays one of the tutorial's samples (none for an empty name), stopping the
// one that plays.
void FTPlayTutorialSample(const char* name);
// The type-135 action's functions.
void he_AllocTutorialMain(Handlung* h);
void he_RunTutorialMain(Handlung* h);
