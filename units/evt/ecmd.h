// Command groups of the script language.
#pragma once

#include <cstdint>

// The core commands (output, random numbers, time, scripts, sleeping, user
// callbacks); 1 when every one registered.
int ecmd_ImportBase();
int ecmd_ImportObjects();
int ecmd_ImportCharacter();
int ecmd_ImportSound();
// The speech queue that "SpeechQueued" appends to (the game's sound
// director sets it; null: the command reports and does nothing).
struct sb_Bank;
extern int (*ecmd_QueueVoice)(int speaker, sb_Bank* bank, const char* name, int variation, int delay_ms);
// The command "ecmd_Dummy" as a scene-event handler: does nothing, returns 1.
int ecmd_Dummy(void* target, int id, const char* text, int zero);
