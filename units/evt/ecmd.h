// Command groups of the script language.
#pragma once

#include <cstdint>

// The core commands (output, random numbers, time, scripts, sleeping, user
// callbacks); 1 when every one registered.
int ecmd_ImportBase();
int ecmd_ImportObjects();
int ecmd_ImportCharacter();
int ecmd_ImportSound();
// The command "ecmd_Dummy" as a scene-event handler: does nothing, returns 1.
int ecmd_Dummy(void* target, int id, const char* text, int zero);
