// The daily search for candidates for open offices: every day at 17:00 the
// driving machine looks for the highest open office up to level 27, posts
// one or two computer candidates for it and, once they exist, equips them
// and lets them apply; then it looks for the next open office.
// Data: +0 the office being filled, +4 the level limit, +8 and +12 the
// request slots of the two candidates (-1 none).
#include "amt_session.h"
#include "cm.h"
#include "gm.h"
#include "he_amt.h"
#include "he_pool.h"
#include "sim.h"

namespace {

constexpr int kOffice = 0, kLimit = 4, kFirst = 8, kSecond = 12;
constexpr int32_t kLevelLimit = 27;

int32_t get(const Handlung* h, int off) { return he_GetI32(h->Data, off); }
void put(Handlung* h, int off, int32_t v) { he_SetI32(h->Data, off, v); }

void reset(Handlung* h) {
  put(h, kOffice, 0);
  put(h, kLimit, kLevelLimit);
  put(h, kFirst, -1);
  put(h, kSecond, -1);
}
// The next day's 17:00.
void tomorrow(Handlung* h) {
  gm_AddTime(&h->Next, 24, 0, 0);
  gm_SetTimeOfDay(&h->Next, 17, 0, 0);
}
// A candidate's request settled: set up when done; the slot is cleared
// either way. True while it is still pending.
bool settle(Handlung* h, int off) {
  const int req = get(h, off);
  if (req < 0) return false;
  const int st = cm_GetRequestState(req);
  if (st == CM_PENDING) return true;
  if (st == CM_DONE) amt_SetupCandidate(gm_GetPlayerById(cm_GetRequestResult(req)), get(h, kOffice));
  put(h, off, -1);
  return false;
}

}  // namespace

void he_AllocAmtTagesevent(Handlung* h) {
  if (!he_Drives(h)) return;
  h->Next = gm_Now;
  if (gm_Now.hour > 16) gm_AddTime(&h->Next, 24, 0, 0);
  gm_SetTimeOfDay(&h->Next, 17, 0, 0);
  reset(h);
  he_SendState(h, 0);
}

void he_RunAmtTagesevent(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  if (h->State == 0) {
    const int office = get(h, kLimit) ? amt_FindOpenOffice(get(h, kLimit)) : 0;
    if (!office) {
      tomorrow(h);
      reset(h);
      he_SendState(h, 0);
      return;
    }
    put(h, kOffice, office);
    put(h, kFirst, amt_CreateCandidate(office));
    put(h, kSecond, sim_DriverRandom(3) != 0 ? amt_CreateCandidate(office) : -1);
    h->Next = gm_Now;
    he_SendState(h, 1);
    return;
  }
  const bool first = settle(h, kFirst);
  const bool second = settle(h, kSecond);
  h->Next = gm_Now;
  if (!first && !second) {
    gm_AddTime(&h->Next, 0, 5, 0);
    he_SendState(h, 0);
  } else {
    he_SendState(h, 1);
  }
}
