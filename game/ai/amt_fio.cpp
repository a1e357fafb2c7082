// The savegame section of the office seats: the count 37 and the six fields
// of every seat. A load reads into staging and checks every seat before the
// commit takes it over, so a bad section leaves the running seats alone.
#include <cstdio>
#include <cstring>

#include "ai_fio.h"
#include "amt.h"
#include "err.h"
#include "vfs.h"

namespace {
OfficeSlot s_staged[AMT_SEATS];
bool s_have_staged = false;

bool put(t_vfs_file* f, const void* v, int n) { return vfs_fwrite(v, 1, n, f) == n; }
bool get(t_vfs_file* f, void* v, int n) { return vfs_fread(v, 1, n, f) == n; }

// The seat table of a new game, against which a loaded seat's type and
// index are checked: the types of the seats never change.
bool seat_sound(const OfficeSlot& s, int k) {
  return s.index == k && s.type == amt_SeatType(k) && s.applicants >= 0 && s.applicants <= AMT_MAX_APPLICANTS &&
         s.state <= AMT_CLOSED && s.holder >= -1 && s.accuser >= -1;
}
}  // namespace

int amt_fio_SaveAemter(t_vfs_file* f) {
  if (!f) return 0;
  int32_t count = AMT_SEATS;
  char trace[48];
  snprintf(trace, sizeof trace, "amt_fio_SaveAemter(): count is %i", count);
  (void)trace;
  if (!put(f, &count, 4)) return 0;
  for (const OfficeSlot& s : amt_Slots)
    if (!put(f, &s.index, 1) || !put(f, &s.holder, 4) || !put(f, &s.type, 1) || !put(f, &s.applicants, 4) ||
        !put(f, &s.state, 1) || !put(f, &s.accuser, 4))
      return 0;
  return 1;
}

int amt_fio_LoadAemter(t_vfs_file* f) {
  s_have_staged = false;
  if (!f) return 0;
  int32_t count = 0;
  if (!get(f, &count, 4)) return 0;
  if (count != AMT_SEATS) {
    err_Messagef("amt_fio_LoadAemter(): count read is %i, expected %i", count, AMT_SEATS);
    return 0;
  }
  for (int k = 0; k < AMT_SEATS; ++k) {
    OfficeSlot& s = s_staged[k];
    if (!get(f, &s.index, 1) || !get(f, &s.holder, 4) || !get(f, &s.type, 1) || !get(f, &s.applicants, 4) ||
        !get(f, &s.state, 1) || !get(f, &s.accuser, 4))
      return 0;
    if (!seat_sound(s, k)) {
      err_Messagef("amt_fio_LoadAemter(): seat %i is out of range (index %u, type %u, state %u, applicants %i)", k,
                   s.index, s.type, s.state, s.applicants);
      return 0;
    }
  }
  s_have_staged = true;
  return 1;
}

void amt_fio_CommitAemter() {
  if (!s_have_staged) return;
  memcpy(amt_Slots, s_staged, sizeof amt_Slots);
  s_have_staged = false;
}
