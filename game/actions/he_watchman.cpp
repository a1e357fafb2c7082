// The night watchman rings the bell and calls the hour when the working day
// begins and ends, and once more at half past ten. He only speaks to the
// player of this machine: his draws come from the local generator, and he
// sends nothing to the other machines.
#include "he_watchman.h"

#include "gm.h"
#include "he_pool.h"
#include "menu_options.h"
#include "snd.h"
#include "tb.h"

namespace {

enum { kSpring = 0, kAutumn = 2, kWinter = 3, kLateHour = 22, kLateMinute = 30, kLateEnd = 49 };

bool town_phase() { return !he_Svc.town_phase || he_Svc.town_phase(); }
// An announcement is made now and then: with the option on, in three draws of ten.
bool announce() { return town_phase() && menu_GameOptions.nachtwaechter && LocalRandomInt(10) > 7; }
void bell() {
  if (town_phase()) snd_QueueVoice(SND_SPK_PLAIN, nullptr, "_NACHTWAECHTER_GLOCKEN_SFX_SHORT", -1, 250);
}
void say(const Handlung* h, const char* sample, int delay) {
  snd_QueueVoice(he_GetI32(h->Data, 0), nullptr, sample, -1, delay);
}
void today_at(Handlung* h, int hour, int minute) {
  h->Next = gm_Now;
  h->Next.hour = static_cast<uint16_t>(hour);
  h->Next.minute = minute;
  h->Next.second = 0;
}

}  // namespace

int he_WatchStartHour(int season) {
  static const int k[4] = {8, 7, 8, 9};
  return k[season & 3];
}
int he_WatchEndHour(int season) {
  static const int k[4] = {20, 21, 20, 19};
  return k[season & 3];
}

void he_AllocNachtwaechter(Handlung* h) {
  h->Start = gm_Now;
  he_SetI32(h->Data, 0, LocalRandomInt(5) - 5);
  today_at(h, he_WatchStartHour(gm_GetSeason(&gm_Now)), 0);
  h->State = 0;
}

void he_RunNachtwaechter(Handlung* h) {
  if (gm_Now.round != h->Start.round) {
    he_Free(h);
    return;
  }
  const int season = gm_GetSeason(&gm_Now);
  const int hour = gm_Now.hour;
  switch (h->State) {
    case 0: {
      const int start = he_WatchStartHour(season);
      if (hour != start) break;
      bell();
      if (announce()) {
        say(h, "_NACHTWAECHTER_ANKUENDIGUNGEN", 250);
        if (start == 7) say(h, "_NACHTWAECHTER_MORGENS_ZEIT_7", 250);
        else if (start == 8) say(h, season == kAutumn ? "_NACHTWAECHTER_MORGENS_ZEIT_HERBST" : "_NACHTWAECHTER_MORGENS_ZEIT_8", 250);
        else say(h, "_NACHTWAECHTER_MORGENS_ZEIT_9", 1000);
        if (LocalRandomInt(10) > 7) say(h, "_NACHTWAECHTER_MORGENS_SPRUECHE", 1000);
      }
      today_at(h, he_WatchEndHour(season), 0);
      h->State = 1;
      return;
    }
    case 1: {
      const int end = he_WatchEndHour(season);
      if (hour != end) break;
      bell();
      if (announce()) {
        say(h, "_NACHTWAECHTER_ANKUENDIGUNGEN", 250);
        if (end == 19) say(h, "_NACHTWAECHTER_ABENDS_ZEIT_7", 250);
        else if (end == 20) say(h, season == kAutumn ? "_NACHTWAECHTER_ABENDS_ZEIT_8_HERBST" : "_NACHTWAECHTER_ABENDS_ZEIT_8", 250);
        else say(h, "_NACHTWAECHTER_ABENDS_ZEIT_9", 250);
        if (LocalRandomInt(10) > 7) say(h, "_NACHTWAECHTER_ABENDS_SPRUECHE", 1000);
      }
      today_at(h, kLateHour, kLateMinute);
      h->State = 2;
      return;
    }
    case 2:
      if (hour != kLateHour || gm_Now.minute < kLateMinute || gm_Now.minute > kLateEnd) break;
      bell();
      if (announce()) say(h, "_NACHTWAECHTER_NACHTS_ENDE", 250);
      he_Free(h);
      return;
    default: he_Free(h); return;
  }
  // The awaited hour has not come (or has passed while the game was away).
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, 0, 1);
}
