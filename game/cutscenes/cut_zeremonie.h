// The ceremonies' rules that do not need a stage, for their callers and
// the tests.
#pragma once

// The day phase a ceremony takes at an hour of the day (0..6).
int cut_CeremonyDayPhase(int hour);
// The scene time of an execution's manner (0..4) in milliseconds, 0 for
// an unknown manner.
int cut_ExecutionMs(int manner);
// The birth's speech variant for the sexes of parent and child (draws the
// cutscene generator once).
int cut_BirthSpeechVariant(int parent_sex, int child_sex);
// Whether the naming line is done: a name that is not empty, confirmed by
// Return or by leaving the line.
int cut_BirthNameDone(const char* text, int return_pressed, int focus_lost);
// A name into a person's 16 bytes: cut at 15 characters and terminated.
void cut_SetBirthName(char out[16], const char* text);
// Ends the wedding at once (the right click and the last step).
int cut_EndWedding(void* state);
// What the last ceremony played on this machine waited for its manner and
// which day phase it took (the tests read them).
extern int cut_Waited;
extern int cut_DayPhaseUsed;
