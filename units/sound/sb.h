// Sample banks and voices.
#pragma once

#include <cstdint>

// 1 on success.
int sb_Init(int budget, int voices, int channels, int bits, int rate);
void sb_Close();
void sb_Update();
void sb_SetFolder(const char* folder);
int sb_LoadBank(const char* name, int preload);
void sb_SetMasterVolume(int volume);
