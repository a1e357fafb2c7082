// Figures of persons: their scene objects, action queues and motions.
#pragma once

#include <cstdint>

int ch_Open();
void ch_Close();
void ch_FoldPivotOffsets();
void ch_Update();
void ch_ApplyPivotOffsets();
