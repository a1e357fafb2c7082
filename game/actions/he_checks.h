// Whether a running action already binds two persons: a threat, an
// intimidation, a pamphlet of an author against a victim. The computer
// players ask before they start another.
#pragma once

#include <cstdint>

// 0 when a threat action has the victim at +0 and the actor at +4, else 1.
int he_CheckNoDrohen(int32_t actor, int32_t victim);
// 0 when one of the author's pamphlet actions names the victim at +16, else
// 1, with the number of the author's pamphlet actions in *count (when
// given; left unwritten when 0 is returned).
int he_CheckNoPamphlet(int32_t author, int32_t victim, int* count);
