// The town's small timers. Each is driven by the machine that made it and
// sends its state to the others; the persons a change of faith converts are
// chosen on that machine and reach everybody as field patches.
#include "he_timers.h"

#include <cstddef>

#include "cm.h"
#include "gm.h"
#include "he_pool.h"
#include "sim.h"

namespace {

enum { kDaysLeft = 0, kPersons = 0, kFaithDays = 4, kOldFaith = 8, kMaxConvertKind = 4, kRetryMinutes = 5 };

void in_hours(Handlung* h, int hours, int minutes) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, hours, minutes, 0);
}

// Gives the person the other faith, for every machine.
bool convert(PlayerRecord& p, int old_faith) {
  const uint8_t faith = static_cast<uint8_t>(1 - old_faith);
  if (!cm_BeginFieldPatch(&p, p.PlayerID)) return false;
  if (cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Faith), &faith)) return false;
  return cm_RequestSetFields() >= 0;
}

}  // namespace

int32_t he_FaithBatch(int32_t persons, int32_t days) {
  if (persons <= 0 || days <= 0) return 0;
  const int64_t n = (static_cast<int64_t>(persons) + days - 1) / days;
  return static_cast<int32_t>(n < persons ? n : persons);
}

void he_AllocCountdown(Handlung* h) {
  if (!he_Drives(h)) return;
  h->Next = h->Start;
  he_SendState(h, 0);
}

void he_RunCountdown(Handlung* h) {
  if (h->State < 0 || he_GetI32(h->Data, kDaysLeft) <= 0) {
    he_Free(h);
    return;
  }
  if (!he_Drives(h)) return;
  he_SetI32(h->Data, kDaysLeft, he_GetI32(h->Data, kDaysLeft) - 1);
  in_hours(h, 24, 0);
  he_SendState(h, 0);
}

void he_RunEvtGlaubenswechsel(Handlung* h) {
  const int32_t persons = he_GetI32(h->Data, kPersons);
  const int32_t days = he_GetI32(h->Data, kFaithDays);
  if (h->State < 0 || persons <= 0 || days <= 0) {
    he_Free(h);
    return;
  }
  if (!he_Drives(h)) return;
  // Only a faith the persons can hold: a peer's or a savegame's other value
  // would convert nobody and give nobody a faith outside 0 and 1.
  const int old_faith = he_GetI32(h->Data, kOldFaith);
  if (old_faith != 0 && old_faith != 1) {
    he_SendState(h, -1);
    return;
  }
  const int32_t n = he_FaithBatch(persons, days);
  int32_t done = 0;
  const int start = sim_DriverRandom(GM_PLAYERS);
  for (int k = 0; k < GM_PLAYERS && done < n; ++k) {
    PlayerRecord& p = gm_Players[(start + k) % GM_PLAYERS];
    if (p.Slot == GM_NO_SLOT || p.Kind > kMaxConvertKind || p.Faith != old_faith) continue;
    if (convert(p, old_faith)) ++done;
  }
  if (done < n) {
    // Too few believers of the old faith are left: the change is over.
    in_hours(h, 0, kRetryMinutes);
    he_SendState(h, -1);
    return;
  }
  he_SetI32(h->Data, kPersons, persons - n);
  he_SetI32(h->Data, kFaithDays, days - 1);
  in_hours(h, 24, 0);
  he_SendState(h, 0);
}

void he_AllocMarker(Handlung* h) {
  if (!he_Drives(h)) return;
  in_hours(h, 24, 0);
  he_SendState(h, 0);
}

void he_RunMarker(Handlung* h) {
  if (h->State < 0) {
    he_Free(h);
    return;
  }
  if (!he_Drives(h)) return;
  h->Next = gm_Now;
  he_SendState(h, -1);
}
