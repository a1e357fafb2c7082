// Queries over the running actions that bind two persons: whether a person
// threatens another, and the pamphlets an author has running. The interface
// asks before it offers a crime, the computer players before they start one.
#include <cstring>

#include "gm.h"
#include "he.h"
#include "he_pool.h"

namespace {
enum { T_DROHEN = 46 };

int32_t word(const Handlung& h, int offset) {
  int32_t v;
  memcpy(&v, h.Data + offset, 4);
  return v;
}
bool live(const Handlung& h, int type) { return h.Typ == type && h.State >= 0; }
// Two words of the type data name the two persons.
bool binds(int type, int32_t first, int32_t second) {
  for (const Handlung& h : Handlungen)
    if (live(h, type) && word(h, 0) == first && word(h, 4) == second) return true;
  return false;
}
}  // namespace

int he_CheckNoDrohen(int32_t actor, int32_t victim) { return binds(T_DROHEN, victim, actor) ? 0 : 1; }

int he_CheckNoPamphlet(int32_t author, int32_t victim, int* count) {
  PlayerRecord* a = gm_GetPlayerById(author);
  if (!a || a->Slot == GM_NO_SLOT) return 1;
  int n = 0;
  for (const Handlung& h : Handlungen) {
    if (!live(h, HE_PAMPHLET) || h.OwnerSlot != a->Slot) continue;
    if (word(h, 16) == victim) return 0;
    ++n;
  }
  if (count) *count = n;
  return 1;
}
