// A person's lover: the affair costs action points every day, and its end
// costs the lover's favour by its length.
#pragma once

#include <cstdint>

struct Handlung;

enum : uint32_t { HE_LOVER_BIT = 0x800000u };
enum { HE_TXT_LOVER_FEMALE = 177, HE_TXT_LOVER_MALE = 178 };

void he_AllocGeliebte(Handlung* h);
void he_RunGeliebte(Handlung* h);

// What the end of an affair of so many days costs the lover's opinion:
// ended by the person (state 1), or by his disappearance.
int32_t he_LoverEndCost(int32_t days, bool disappeared);
