// Figures of persons: their scene objects, action queues and motions.
#pragma once

#include <cstdint>

int ch_Open();
void ch_Close();
void ch_FoldPivotOffsets();
void ch_Update();
void ch_ApplyPivotOffsets();
// Figures of a universe (-1 all); hidden figures count only with the flag.
int ch_CountCharacters(int universe, int include_hidden);
// Figures of a universe (-1 all) standing within the tolerance of a position.
int ch_CountCharactersAt(int universe, int include_hidden, const float pos[3], float tolerance);
