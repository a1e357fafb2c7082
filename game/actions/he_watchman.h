// The night watchman: the bell and the calls of the hours at the start and
// the end of the working day and late in the evening, for this machine's
// player only.
#pragma once

struct Handlung;

enum { HE_NACHTWAECHTER = 115 };

void he_AllocNachtwaechter(Handlung* h);
void he_RunNachtwaechter(Handlung* h);
// The hours of the working day's start and end in a season (0 spring ..
// 3 winter).
int he_WatchStartHour(int season);
int he_WatchEndHour(int season);
