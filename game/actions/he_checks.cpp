// Queries over the action pool that the interface asks before it offers a
// crime: whether a person threatens another, and the pamphlets an author
// has running.
#include <cstdint>

#include "he.h"
#include "he_pool.h"
#include "gm.h"

namespace {
constexpr int HE_DROHEN_T = 46;
int last_index() { return Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1; }
}  // namespace

int he_CheckNoDrohen(int32_t actor, int32_t victim) {
  for (int i = 0; i <= last_index(); i++) {
    const Handlung& h = Handlungen[i];
    if (h.Typ == HE_DROHEN_T && he_GetI32(h.Data, 0) == victim && he_GetI32(h.Data, 4) == actor) return 0;
  }
  return 1;
}

int he_CheckNoPamphlet(int32_t author, int32_t victim, int* count) {
  const PlayerRecord* a = gm_GetPlayerById(author);
  if (!a) return 1;
  int n = 0;
  for (int i = 0; i <= last_index(); i++) {
    const Handlung& h = Handlungen[i];
    if (h.Typ != HE_PAMPHLET || h.OwnerSlot != a->Slot) continue;
    if (he_GetI32(h.Data, 16) == victim) return 0;
    n++;
  }
  if (count) *count = n;
  return 1;
}
