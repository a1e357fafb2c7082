// Small timers of the town: a countdown of days, a change of faith that
// converts part of the population day by day, and a one-day marker of a
// person's talents.
#pragma once

#include <cstdint>

struct Handlung;

enum { HE_COUNTDOWN = 128, HE_EVT_GLAUBENSWECHSEL = 129, HE_MARKER = 130 };

void he_AllocCountdown(Handlung* h);
void he_RunCountdown(Handlung* h);
void he_RunEvtGlaubenswechsel(Handlung* h);
void he_AllocMarker(Handlung* h);
void he_RunMarker(Handlung* h);

// How many persons a change of faith converts today: the persons still to
// convert spread over the days left, rounded up; 0 when nothing is left.
int32_t he_FaithBatch(int32_t persons, int32_t days);
