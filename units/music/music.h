// Music and atmosphere streams.
#pragma once

#include <cstdint>

// 1 on success.
int music_Open(int channels, int bits, int rate);
void music_Close();
void music_SetFolder(const char* folder);
void music_SetMasterVolume(int volume);
