// Computer players, offices and privileges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gm_records.h"

struct PlayerRecord;

// Takes a free avatar for a new computer master and fills the person from it
// (profession, sex, faith, names, talents, desires, model, head); 1 when one
// was free, 0 when none is.
int ai_TakeAvatar(PlayerRecord* p);
// The {min, max} range of a desire of a profession group; 0 when unknown.
int ai_GetDesireRange(int group, int desire, float* min, float* max);
// Resets the state of a master (offsets 436..451 of the person): for a
// person of kind 1 or 2 with a profession the flag word becomes 1 (to be
// evaluated), budget and product 0 and the target building -1.
void ai_ResetMeisterState(PlayerRecord* p);
// The level of an office type, -1 when unknown.
int ai_GetAmtLevel(int amt);
// Whether the person holds a privilege.
int ai_HasPrivileg(const PlayerRecord* p, int privileg);

// The two values the computer players copy into every opinion command (set
// by their clock step): the difficulty, and difficulty / 16 + 0.5. 1 when
// they could be given.
int ai_GetOpinionScale(float* difficulty, float* scale);
// The office code's validation: non-zero when the application (7 bytes) or
// the office command (15 bytes) is valid. The sender is the server's stamp
// of the command (0 in a local game).
int amt_CheckApplication(const void* rec7);
int amt_CheckOfficeCommand(const void* rec15);
int amt_CheckOfficeCommandFrom(const void* rec15, int sender);

// The clock step of the computer players: the desires of every person, the
// per-step table of the masters' evaluation, the evaluation of one person
// as a computer master (the count of evaluated masters reset first), and
// the tick that acts on the evaluations.
void ai_UpdateAllDesires();
void ai_ClearStepTable();
void ai_ResetEvaluatedCount();
int ai_EvaluateMeister(PlayerRecord* p);
void ai_Tick();

// ------------------------------------------------------------ desires
enum {
  AI_APS = 0, AI_UNVERSEHRTHEIT, AI_WOHNUNG, AI_GELD, AI_BERUF, AI_VERGNUEGEN, AI_ANSEHEN,
  AI_AMT, AI_BILDUNG, AI_RECHTSCHAFFENHEIT, AI_GEMEINHEIT, AI_SICHERHEIT, AI_FORTPFLANZUNG,
  AI_TRAEGHEIT, AI_DESIRES = 14, AI_NO_DESIRE = 255,
};
// The three floats of a desire lie at +0 gain, +4 decay, +8 value; the
// model's record calls them value, step and limit.
inline float& ai_Gain(PlayerRecord* p, int d) { return p->Desires[d].value; }
inline float& ai_Decay(PlayerRecord* p, int d) { return p->Desires[d].step; }
inline float& ai_Value(PlayerRecord* p, int d) { return p->Desires[d].limit; }
inline float ai_Value(const PlayerRecord* p, int d) { return p->Desires[d].limit; }

// The computer players' bytes of a person behind the desires.
enum {
  AI_OFS_MAIN_DESIRE = 304, AI_OFS_GOAL = 305, AI_OFS_METHOD = 306, AI_OFS_PARAMS1 = 307,
  AI_OFS_PARAMS2 = 331, AI_PARAMS = 24,
  AI_OFS_RIVAL = 524, AI_OFS_GRUDGE = 528, AI_OFS_FEUD_COUNTER = 529, AI_OFS_FEUD_LIMIT = 530,
  AI_OFS_HOSTILITY = 531, AI_OFS_METHOD_CLASS = 532, AI_OFS_TRAITS = 484, AI_OFS_VITMOD = 36,
};
inline uint8_t& ai_MainDesire(PlayerRecord* p) { return p->AiWork[AI_OFS_MAIN_DESIRE - 304]; }
inline uint8_t& ai_GoalMethod(PlayerRecord* p) { return p->AiWork[AI_OFS_GOAL - 304]; }
inline uint8_t& ai_MethodToRun(PlayerRecord* p) { return p->AiWork[AI_OFS_METHOD - 304]; }
inline uint8_t* ai_Params1(PlayerRecord* p) { return p->AiWork + (AI_OFS_PARAMS1 - 304); }
inline uint8_t* ai_Params2(PlayerRecord* p) { return p->AiWork + (AI_OFS_PARAMS2 - 304); }
static_assert(AI_OFS_PARAMS2 + AI_PARAMS <= 304 + sizeof(PlayerRecord::AiWork));

// Records the step of one person: the standard desire update and the choice
// of the main desire.
void ai_UpdateDesires(PlayerRecord* p);
// One person's turn (only on the machine that thinks for it).
void ai_UpdateAICharacter(PlayerRecord* p);

// ------------------------------------------------------------ the clock
#pragma pack(push, 1)
// The round robin of the turns; stored whole in the savegame.
struct ai_ClockRec {
  int32_t NextPlayer;   // 0: next person slot, 0..767
  GameTime Last;        // 4: game time of the last step
  uint8_t pad18[2];     // 18
  float Fraction;       // 20: carried part of a person, 0 <= f < 1
};
#pragma pack(pop)
static_assert(sizeof(ai_ClockRec) == 24);
static_assert(offsetof(ai_ClockRec, Last) == 4);
static_assert(offsetof(ai_ClockRec, Fraction) == 20);
extern ai_ClockRec ai_ClockRecord;
// Puts the clock record to its start: slot 0, round 0 at 6:00:00, no fraction.
void ai_ResetClock();
// The 24 bytes of the record as the savegame stores them.
void ai_StoreClock(uint8_t out[24]);
// Checks 24 stored bytes (slot 0..767, a time of day, fraction 0..1); 1 when
// they are sound. ai_LoadClock takes them over when they are, else keeps the
// record and returns 0.
int ai_CheckClock(const uint8_t in[24]);
int ai_LoadClock(const uint8_t in[24]);

// ------------------------------------------------------ machine locality
// The index of the human player whose turn it is when several play on one
// machine; the session sets it.
extern int ai_TurnPlayer;
int ai_IsAIMeister(const PlayerRecord* p);
int ai_IsLocalAIMeister(const PlayerRecord* p);
int ai_IsLocalObject(const PlayerRecord* p);
int ai_IsLocalWorker(const PlayerRecord* p);
int ai_IsLocalMeister(const PlayerRecord* p);

// ------------------------------------------------------------ misc state
// The generator of the decisions that one machine takes for its computer
// persons: the same formula as the shared one, but its own state, so a
// decision taken on one machine never moves the sequence that all machines
// share.
int ai_Random(int n);
void ai_SeedRandom(uint32_t seed);
// Seeds it from the game being started or loaded (called when the clock
// record is taken over from the game's file).
void ai_SeedFromGame();
uint32_t ai_RandomSeedValue();

extern float ai_OpinionScale[2];
extern int ai_TradeCount;
extern const uint16_t ai_WeaponLists[2][6];
extern PlayerRecord* g_CurRival;
// What the masters' evaluation of the shown building leaves for the
// developer overlay.
struct ai_EvalScratchRec {
  const GebaeudeInst* building;
  const PlayerRecord* master;
  const PlayerRecord* occupant;
  int32_t budget;
  int32_t workers;
};
extern ai_EvalScratchRec ai_EvalScratch;
// The budget a master works with in this step; kept on this machine only,
// since only the machine that thinks for the master reads it.
int32_t ai_GetMeisterBudget(const PlayerRecord* p);

// Each person of kind 3 gets a new trait word (posted as a field patch).
void am_RollNpcTraits();
// The number of market trades masters may make in one batch.
int ai_GetTradeBatchSize(int population);

// The rivalry step of a turn: the rival in the active phase of a feud, else
// null.
PlayerRecord* ai_UpdateRivalry(PlayerRecord* p);
// Takes part in rivalries: holds an office or a Zunft office, or is kind 5.
int ai_TakesPartInRivalry(const PlayerRecord* p);
