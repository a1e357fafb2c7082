// Computer players, offices and privileges.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Takes a free avatar for a new computer master and fills the person from it
// (profession, sex, faith, names, talents, desires, model, head); 1 when one
// was free, 0 when none is.
int ai_TakeAvatar(PlayerRecord* p);
// The {min, max} range of a desire of a profession group; 0 when unknown.
int ai_GetDesireRange(int group, int desire, float* min, float* max);
// Resets the state of a master (offsets 436..451 of the person).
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
// the office command (15 bytes) is valid.
int amt_CheckApplication(const void* rec7);
int amt_CheckOfficeCommand(const void* rec15);

// The clock step of the computer players: the desires of every person, the
// per-step table of the masters' evaluation, the evaluation of one person
// as a computer master (the count of evaluated masters reset first), and
// the tick that acts on the evaluations.
void ai_UpdateAllDesires();
void ai_ClearStepTable();
void ai_ResetEvaluatedCount();
int ai_EvaluateMeister(PlayerRecord* p);
void ai_Tick();
