// Command groups of the script language.
#pragma once

#include <cstdint>

int ecmd_ImportBase();
int ecmd_ImportObjects();
int ecmd_ImportCharacter();
int ecmd_ImportSound();
