// Playing a cutscene on this machine: the execution state, the decision
// rounds and the staging helpers the type callbacks are written with.
#pragma once

#include <cstdint>

#include "tb.h"

struct CutsceneEntry;
struct CutInfo;

// ------------------------------------------------------------ the loops
// Every waiting loop of a cutscene runs its frames through these, so that
// one body serves the game (the shell's frame step, its network step and
// its synchronisation wait) and a client that only runs commands.
struct cut_LoopHooks {
  int (*frame)(uint32_t flags);   // one frame; 0 when the loop is to end
  int (*net_step)();              // send, receive and execute commands
  void (*sync)(intptr_t label);   // every machine that shows the cutscene meets here
};
extern cut_LoopHooks cut_Loops;
// Whether the game is a network game; null asks the network layer. The
// tests play a network game's ceremonies without a server through it.
extern int (*cut_NetworkGameHook)();
// Points the hooks at the shell's functions again (and the network
// question at the network layer).
void cut_ResetLoopHooks();

// --------------------------------------------------------- execution state
extern int cut_NoDisplay;          // this machine computes the cutscene without showing it
extern int cut_ChoiceRoundCount;   // rounds completed in the running cutscene
extern CutInfo* cut_ChoiceChar;    // the record whose decision callback runs
extern int cut_ChoiceIndex;        // and its place
extern uint32_t cut_MasterFlags;   // the frame word of every cutscene loop
extern int cut_Form;               // the running cutscene's form, 0 none
extern int cut_DecisionLimit;      // seconds a human has for a decision
// The decision clock: the timer thread counts it up and sets the time-out
// flag; the main thread sets the deadline and reads both.
extern tb_Shared<int32_t> cut_DecisionClock;
extern tb_Shared<int32_t> cut_DecisionDeadline;
extern tb_Shared<int32_t> cut_DecisionTimeout;

enum : uint32_t {
  CUT_FLAGS_NORMAL = 0x717C6, CUT_FLAGS_QUIET = 0x716C6, CUT_FLAGS_CEREMONY = 0x702C6,
  CUT_WAIT_BIT = 0x8000, CUT_DRAW_BIT = 0x80, CUT_CLICK_BIT = 0x100,
};
enum { CUT_DECISION_DIVIDER = 70, CUT_DEFAULT_LIMIT = 10, CUT_TICK_MS = 14, CUT_LETTERBOX = 75 };

// The character id of this machine's player, -1 none.
int32_t cut_LocalCharacter();
// Whether this machine plays in a network game, and whether it leads it.
int cut_IsNetworkGame();

// One decision round: every participant decides once; after it every
// machine holds the same records and the shared generator stands where it
// stood before. 1 when the round completed.
int cut_ChoiceRound(CutsceneEntry* entry, void* arg);
// 1 when no place among the first count is active, undecided and held.
int cut_AllDecided(const CutsceneEntry* entry);
// Writes the newly arrived choice texts into the entry's form.
void cut_ShowChoiceTexts(CutsceneEntry* entry);
// The in-turn predecessor of place i: the highest occupied place j with
// 0 < j < i, else 0.
int cut_PrevSlot(const CutsceneEntry* entry, int i);
// Decisions that arrive before the round they belong to has begun here:
// the cutscene has not started on this machine yet (its opening fade still
// runs), its main callback has not reached the round, or this machine is
// still in the round before. They wait, in the order they arrived, and each
// round takes the oldest one of every participant after its reset.
enum { CUT_HELD_DECISIONS = 64 };
// Keeps the 860 bytes of a decision of the participant for the cutscene;
// 0 (with a message) when no place is left.
int cut_HoldDecision(int32_t cut_id, int32_t participant, const uint8_t* record);
// Whether a decision for the running cutscene's record at place slot may be
// written now: a round is open, the record is undecided and no earlier
// decision of its participant waits.
int cut_TakesDecision(int slot);
// Decisions waiting for the cutscene (-1: for any).
int cut_CountHeldDecisions(int32_t cut_id);
// Drops the waiting decisions of the cutscene (-1: all of them).
void cut_ClearHeldDecisions(int32_t cut_id = -1);
// The decision clock's time-base procedure.
void cut_DecisionTimerProc();
// Starts the clock for a human's decision: the deadline is the limit from now.
void cut_StartDecisionClock();
// Pause and resume the game clock in a single-player game.
void cut_PauseWorld();
void cut_ResumeWorld();

// ------------------------------------------------------------- helpers
// Each does nothing (and gives the value named) while cut_NoDisplay is set.
void cut_ShowForm(int form, int show);
void cut_FadeBlack();
// An open black fade gives way to the fade back from black.
void cut_EndFade();
int cut_LoadScene(const char* scene_file);   // 1 loaded [0]
void cut_CloseScene();
int cut_RunScriptArg(const char* path, const char* args);  // [0]
int cut_WaitScriptOrClick(int id, int (*callback)(int), int arg);  // [0]
void cut_WaitScriptQuiet(int id);
void cut_StopScript(int id);
int cut_WaitSeconds(int n);            // 1 waited to the end [0]
int cut_WaitMs(int ms);                // 1 waited to the end [0]
int cut_WaitMsOrClick(int ms, int (*callback)(int), int arg);  // [0]
// A figure of a stock model at a position [null], and its end [1].
struct ch_t;
struct sb_Bank;
ch_t* cut_LoadCharacter(const char* stock_name, const float position[3]);
int cut_KillCharacter(ch_t* figure);
// Speech banks of the language folder [null], their release [0] and a line
// queued for a speaker (a person's slot or a negative generic voice) [0].
sb_Bank* cut_LoadVoiceBank(const char* bank_file, int preload);
int cut_UnloadBank(sb_Bank* bank);
int cut_QueueVoice(int speaker, sb_Bank* bank, const char* sample, int variant, int pause_ms);
// The scene's own music instead of the town's, and its end.
void cut_PlayMusic(const char* track);
void cut_StopMusic();
// The stage's rain.
void cut_StartRain(int amount);
void cut_StopRain();
// The sky the stage had before cut_SetSky.
void cut_RestoreSky();
// Not affected by cut_NoDisplay: the stage's plants and textures as the
// season of the current game time wants them.
void cut_ApplySeason();
// Stops every script bound to the stage, and waits until none runs.
void cut_StopCutsceneScripts();
void cut_WaitCutsceneScripts();
// Not affected by cut_NoDisplay: a countdown bar on an object; with start
// it begins (shows 100), otherwise shows what is left of the duration.
int cut_TimeBar(int object, int duration, int start);
// The tick from which the running bar counts (0 none) and its duration.
extern uint32_t cut_TimeBarStart;
extern int cut_TimeBarDuration;
extern int cut_TimeBarObject;
// The number of stages loaded and not yet closed.
extern int cut_SceneDepth;
