// Pamphlets. The author's machine writes one: it checks how many are about,
// charges the action point, commits the crime and picks where the walk over
// the person slots begins and how far it strides, from its own generator.
// Each hour the walk reaches sixteen more slots and lowers the target's
// standing with everyone it finds; its position goes out with the state so
// that every machine keeps the same record.
#include "he_feast.h"

#include <cstring>

#include "cm.h"
#include "gm.h"
#include "gs.h"
#include "he_pool.h"
#include "msg.h"
#include "ob.h"
#include "sim.h"

const int32_t he_PamphletStrides[16] = {1, 5, 7, 11, 13, 17, 19, 23, 745, 749, 751, 755, 757, 761, 763, 767};

namespace {

enum {
  kEndAt = 0, kTargetAt = 16, kPosAt = 24, kStrideAt = 28, kLeftAt = 32, kTalentAt = 36,
  kLawPamphlet = 3, kGuardItem = 348, kTalent = 4, kMaxKind = 10,
};

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
float f32(const Handlung* h, int at) {
  float v;
  memcpy(&v, h->Data + at, sizeof v);
  return v;
}
void set_f32(Handlung* h, int at, float v) { memcpy(h->Data + at, &v, sizeof v); }
bool driving(const Handlung* h) { return he_Drives(h); }
void later(Handlung* h, int hours, int minutes) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, hours, minutes, 0);
}
void end(Handlung* h, int minutes) {
  later(h, 0, minutes);
  he_SendState(h, -1);
}

int pamphlets_about() {
  int n = 0;
  for (const Handlung& a : Handlungen)
    if (a.Typ == HE_PAMPHLET && a.State >= 0) ++n;
  return n;
}

}  // namespace

void he_AllocPamphlet(Handlung* h) {
  h->State = 0;
  h->PendingRequest = -1;
  if (!driving(h)) return;
  PlayerRecord* target = gm_GetPlayerById(i32(h, kTargetAt));
  PlayerRecord* author = gm_GetPlayerById(h->OwnerId);
  if (!target || !author) {
    end(h, 0);
    return;
  }
  if (pamphlets_about() > HE_PAMPHLET_MAX) {
    end(h, 0);
    msg_Text7328(author);
    return;
  }
  h->Start = gm_Now;
  GameTime until = gm_Now;
  gm_AddTime(&until, 24, 0, 0);
  memcpy(h->Data + kEndAt, &until, sizeof until);
  later(h, 0, 1);
  cm_RequestAddActionPoints(author->PlayerID, -1);
  const GebaeudeInst* home = gm_GetResidence(author);
  gs_CommitStraftat(kLawPamphlet, 1, author->PlayerID, target->PlayerID, home ? home->GebID : -1);
  set_i32(h, kPosAt, sim_DriverRandom(HE_PAMPHLET_SLOTS));
  set_i32(h, kStrideAt, he_PamphletStrides[sim_DriverRandom(16)]);
  set_f32(h, kTalentAt, gm_GetPlayerTalent(author, kTalent));
  set_i32(h, kLeftAt, HE_PAMPHLET_SLOTS);
  if (ob_IsItemActive(target, kGuardItem)) {
    end(h, 0);
    msg_PamphletAbgewehrtNachricht(target, author);
    return;
  }
  msg_Text7329(target);
  he_SendState(h, 0);
}

void he_RunPamphlet(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  PlayerRecord* target = gm_GetPlayerById(i32(h, kTargetAt));
  if (!target) {
    GameTime next = h->Next;
    gm_AddTime(&next, 0, 1, 0);
    h->Next = next;
    he_SendState(h, -1);
    return;
  }
  int32_t pos = i32(h, kPosAt), left = i32(h, kLeftAt);
  const int32_t stride = i32(h, kStrideAt);
  // A record from elsewhere could hold anything: a walk that cannot be
  // right is over.
  if (pos < 0 || pos >= HE_PAMPHLET_SLOTS || stride <= 0 || stride >= HE_PAMPHLET_SLOTS || left > HE_PAMPHLET_SLOTS)
    left = 0;
  const float talent = f32(h, kTalentAt);
  for (int k = 0; k < HE_PAMPHLET_PER_RUN && left > 0; ++k, --left) {
    const PlayerRecord& p = gm_Players[pos];
    pos = (pos + stride) % HE_PAMPHLET_SLOTS;
    if (p.Slot == GM_NO_SLOT || !p.Alive || p.Kind >= kMaxKind || &p == target) continue;
    const float g = gm_GetPamphletFactor(talent, gm_GetPlayerTalent(&p, kTalent));
    cm_RequestChangeOpinion(target->PlayerID, p.PlayerID, static_cast<int32_t>(1.0f - 10.0f * g), 1);
  }
  set_i32(h, kPosAt, pos);
  set_i32(h, kLeftAt, left);
  GameTime until;
  memcpy(&until, h->Data + kEndAt, sizeof until);
  if (gm_CompareTime(&until, &gm_Now) > 0) {
    later(h, 1, 0);
    h->PendingRequest = he_SendState(h, 0);
  } else {
    end(h, 1);
  }
}
