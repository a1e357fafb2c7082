// Game clock arithmetic: pure computations on records the caller passes.
#include <algorithm>

#include "gm.h"

// Adds to, compares and measures game times made of a round and a time of day, and turns rounds
// into dates and seasons. A round is 24 hours on the clock but a whole year in the date. Adding
// carries seconds into minutes, minutes into hours and hours into rounds, so 23:50 plus 20 minutes
// is 00:10 of the next round. The work and daytime counts share one helper that clips each day to
// a window.
void gm_AddTime(GameTime* t, int hours, int minutes, int seconds) {
  int s = t->second + seconds;
  t->second = s % 60;
  t->minute = t->minute + s / 60;
  int m = t->minute + minutes;
  t->minute = m % 60;
  t->hour = static_cast<uint16_t>(t->hour + m / 60);
  int h = static_cast<int>(t->hour) + hours;
  if (h >= 24) {
    t->round += h / 24;
    h %= 24;
  }
  // Negative hours borrow whole rounds: 2 - 5 = -3 gives k = 1, so the clock shows 21 in the round
  // before.
  if (h < 0) {
    int k = (-1 - h) / 24 + 1;
    t->round -= k;
    h += 24 * k;
  }
  t->hour = static_cast<uint16_t>(h);
}

void gm_AddTimeSpan(GameTime* t, int, int hours, int minutes, int seconds) {
  gm_AddTime(t, hours, minutes, seconds);
}

void gm_SetTimeOfDay(GameTime* t, int hour, int minute, int second) {
  t->hour = static_cast<uint16_t>(hour & 0xFF);
  t->minute = minute & 0xFF;
  t->second = second & 0xFF;
}

int gm_CompareTime(const GameTime* a, const GameTime* b) {
  if (a->round != b->round) return a->round < b->round ? -1 : 1;
  int64_t sa = int64_t(a->hour) * 3600 + int64_t(a->minute) * 60 + a->second;
  int64_t sb = int64_t(b->hour) * 3600 + int64_t(b->minute) * 60 + b->second;
  if (sa == sb) return 0;
  return sa < sb ? -1 : 1;
}

// Ignores seconds and is negative when to lies before from.
int gm_TimeDiffMinutes(const GameTime* from, const GameTime* to) {
  return ((to->round - from->round) * 24 + int(to->hour) - int(from->hour)) * 60 + to->minute -
         from->minute;
}

int gm_GetSeason(const GameTime* t) { return t->round % 4; }

void gm_GetDate(const GameTime* t, GameDate* out) {
  out->day = 1;
  out->month = static_cast<uint8_t>(gm_GetSeason(t) * 3 + 1);
  out->year = static_cast<uint16_t>(1400 + t->round);
  out->hour = static_cast<uint8_t>(t->hour);
  out->minute = static_cast<uint8_t>(t->minute);
  out->second = t->second;
}

// Agrees with gm_GetSeason because 1400 is divisible by 4: round 5 is year 1405, and both give 1.
int gm_GetDateSeason(const GameDate* d) { return static_cast<int16_t>(d->year) % 4; }

static const float kWorkHours[4][2] = {{8, 20}, {7, 21}, {8, 20}, {9, 19}};

// Minutes between from and to inside the daily window lo..hi (minutes of
// the day); the cursor of a later day starts at lo.
static int window_minutes(const GameTime* from, const GameTime* to, int lo, int hi) {
  if (gm_CompareTime(from, to) > 0) return 0;
  auto clampm = [&](const GameTime* t) {
    return std::clamp(int(t->hour) * 60 + t->minute, lo, hi);
  };
  int sum = 0;
  int cursor_round = from->round;
  int cursor_min = clampm(from);
  // For window 480..1200, round 3 at 18:00 to round 5 at 10:00 gives 120 for the first day, 720
  // for round 4 and 120 for the last, 960 in all.
  if (from->round < to->round) {
    sum = hi - cursor_min;
    cursor_round = from->round + 1;
    cursor_min = lo;
  }
  for (int r = cursor_round; r < to->round; ++r) sum += hi - lo;
  return sum + clampm(to) - cursor_min;
}

int gm_GetDaytimeMinutes(const GameTime* from, const GameTime* to) {
  return window_minutes(from, to, 360, 1380);
}

int gm_GetWorkMinutes(const GameTime* from, const GameTime* to) {
  // The tutorial counts every minute; otherwise the season of the starting round sets the window
  // for the whole span.
  if (gm_Opt.tutorial) return gm_TimeDiffMinutes(from, to);
  int s = gm_GetSeason(from);
  if (s < 0) s = 0;  // rounds are never negative in play
  int lo = static_cast<int>(kWorkHours[s][0] * 60);
  int hi = static_cast<int>(kWorkHours[s][1] * 60);
  return window_minutes(from, to, lo, hi);
}
