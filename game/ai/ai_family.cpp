// The relative who steps in for a person. It is asked on the machine that
// drives the death, so its draw comes from that machine's own generator.
#include "ai_family.h"

#include <cstddef>

#include "cm.h"
#include "gm.h"
#include "sim.h"

namespace {

constexpr float kGrownAge = 11.0f;
constexpr uint32_t kNoHeirBit = 1u << 18;

bool stands_in(const PlayerRecord* q) { return q && q->Kind >= 2 && q->Kind <= 9; }

void cut_link(PlayerRecord* q, size_t offset) {
  const int32_t none = -1;
  if (cm_BeginFieldPatch(q, q->PlayerID) && !cm_AddFieldSet(4, 1, static_cast<int>(offset), &none))
    cm_RequestSetFields();
}

}  // namespace

PlayerRecord* ai_ChooseFamilyHelper(PlayerRecord* p) {
  if (!p || p->Slot == GM_NO_SLOT) return nullptr;
  PlayerRecord* grown[5];
  int n = 0, existing = 0;
  for (int32_t id : p->Children) {
    PlayerRecord* c = id == -1 ? nullptr : gm_GetPlayerById(id);
    if (!c) continue;
    existing++;
    if (c->Alive && gm_GetPlayerAge(c->Slot) > kGrownAge) grown[n++] = c;
  }
  PlayerRecord* child = n ? grown[sim_DriverRandom(n)] : nullptr;
  if (p->Kind != 5) {
    PlayerRecord* s = p->Spouse == -1 ? nullptr : gm_GetPlayerById(p->Spouse);
    if (s && s->Alive && stands_in(s) && !(s->Flags456 & kNoHeirBit)) return s;
    return stands_in(child) ? child : nullptr;
  }
  if (child || !existing) return child;
  // A family head whose children cannot take over: the family ends here.
  PlayerRecord* s = p->Spouse == -1 ? nullptr : gm_GetPlayerById(p->Spouse);
  if (s && s->Spouse == p->PlayerID) cut_link(s, offsetof(PlayerRecord, Spouse));
  for (int32_t id : p->Children) {
    PlayerRecord* c = id == -1 ? nullptr : gm_GetPlayerById(id);
    if (!c) continue;
    if (c->Father == p->PlayerID) cut_link(c, offsetof(PlayerRecord, Father));
    if (c->Mother == p->PlayerID) cut_link(c, offsetof(PlayerRecord, Mother));
  }
  return nullptr;
}
