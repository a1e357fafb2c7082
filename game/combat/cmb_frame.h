// Combat as the start-up and the frame drive it.
#pragma once

#include <cstdint>

int cmb_InitTuning();
void cmb_UpdateCamera();
// The combat's animation step of the view input, once a frame.
void cmb_AnimationStep();
