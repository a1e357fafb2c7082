// The lockstep random generator of the cutscenes. Every machine that plays
// a cutscene seeds it from the entry and draws in the same order, so what
// the draws decide comes out alike everywhere; nothing else may draw from it.
#pragma once

#include <cstdint>

extern int32_t cut_Seed;

void cut_randseed(int32_t seed);
int32_t cut_getrandseed();
// 0..n-1 (n taken unsigned); 0 without a draw when n is 0.
int cut_rnd(int n);
// 0 up to 32766/32767.
float cut_rndfloat();
