// Emitter parameters the particle tests and the effects benchmark start
// from: a steady trigger and the usual fade in, full and fade out of a
// puff, with the shape, opacity and grey the caller gives.
#pragma once

#include <cstring>

#include "d3p.h"

inline d3p_Params d3ptest_Params(int kind, float width, float height, float depth, float alpha, uint8_t grey) {
  d3p_Params p;
  memset(&p, 0, sizeof p);
  p.Kind = kind;
  p.Size[0] = width;
  p.Size[1] = height;
  p.Size[2] = depth;
  p.TriggerAmount = 1;
  p.Alpha = alpha;
  p.FadeIn = 20;
  p.FullUntil = 160;
  p.Lifetime = 180;
  p.Colour[0] = p.Colour[1] = p.Colour[2] = grey;
  return p;
}
