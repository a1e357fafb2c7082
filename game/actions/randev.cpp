// Random events: the generator, the actions that carry them and the
// dispatch to the events' handlers.
#include "randev.h"

#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"
#include "os.h"
#include "sim.h"
#include "tb.h"

uint32_t randev_Seed;

namespace {

enum { kDataPlayer = 0, kDataIndex = 4 };

}  // namespace

int randev_Random(int n) {
  if (n == 0) return 0;
  randev_Seed = randev_Seed * 1103515245u + 12345u;
  // Modulo 0x7FFF, not 0x8000: the largest value of the high half never
  // comes out on its own.
  return (int)(((randev_Seed >> 16) & 0xFFFF) % 32767u % (uint32_t)n);
}

int randev_Generate(int max_count, int32_t player_id) {
  const int count = randev_Random(max_count + 1);
  randev_Seed = gm_ClockSeed();
  HandlungRequest req;
  memset(&req, 0, sizeof req);
  req.Typ = HE_RANDOM_EVENT;
  req.Owner = player_id;
  req.Target = -1;
  req.Start = gm_Now;
  req.Flags = HE_FLAG_PERSONAL;
  int posted = 0;
  for (int i = 0; i < count; i++) {
    memcpy(req.Daten + kDataPlayer, &player_id, 4);
    const uint16_t index = (uint16_t)randev_Random(RANDEV_EVENTS);
    memcpy(req.Daten + kDataIndex, &index, 2);
    if (cm_RequestCreateHE(&req) >= 0) posted++;
  }
  return posted;
}

int randev_Dispatch(const uint8_t* data) {
  if (gm_Now.round < RANDEV_ROUND_FROM) return 0;
  if (!data) return -1;
  int32_t id;
  memcpy(&id, data + kDataPlayer, 4);
  const PlayerRecord* p = gm_GetPlayerById(id);
  if (!p || p->Kerker != 0) return RANDEV_NOT_NOW;
  uint16_t index;
  memcpy(&index, data + kDataIndex, 2);
  if (index >= RANDEV_EVENTS) return -2;
  return randev_RunHandler(data);
}

void he_AllocRandomEvent(Handlung* h) {
  h->Next = gm_Now;
  // The event lives on its person's machine alone: its hour comes from that
  // machine's own generator.
  h->Next.hour = (uint16_t)(10 + sim_DriverRandom(10));
  h->Next.minute = sim_DriverRandom(59);
  h->Next.second = 0;
}

void he_RunRandomEvent(Handlung* h) {
  if (h->State != -2) randev_Dispatch(h->Data);
  he_Free(h);
}
