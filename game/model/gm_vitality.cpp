// Vitality of persons: the curve over the age, the modifier that illness and
// events move, and death when the vitality is used up. Every change goes out
// as a command, so all machines follow.
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"

enum { KIND_EXTRA = 10, KIND_DEAD = 15, HE_KILL_PLAYER = 114, HE_FLAG_DRIVEN = 2 };

static bool living(const PlayerRecord* p) {
  return p && p->Slot != GM_NO_SLOT && p->Alive != 0 && p->Kind != KIND_DEAD;
}

float sim_GetAgeCurveValue(const PlayerRecord* p) {
  if (!living(p)) return -1.0f;
  float a = p->Age, s = p->VitInit, e = p->VitMax, l = p->VitCrossAge;
  // A crossover age of 0 or less has no rising part.
  if (a <= l && l > 0) return s + a * (e - s) / l;
  return e;
}

float sim_GetVitality(const PlayerRecord* p) {
  if (!living(p)) return -1.0f;
  float v = sim_GetAgeCurveValue(p) + static_cast<float>(p->VitMod);
  return v < 0 ? 0.0f : v;
}

float sim_ChangeVitality(uint16_t slot, int32_t delta) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!living(p) || p->Kind == KIND_EXTRA) return -1.0f;
  float v = sim_GetAgeCurveValue(p) + static_cast<float>(p->VitMod) + static_cast<float>(delta);
  if (v <= 0) {
    const uint8_t dead = 0;
    if (cm_BeginFieldPatch(p, p->PlayerID) && !cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Alive), &dead))
      cm_RequestSetFields();
    HandlungRequest req;
    memset(&req, 0, sizeof req);
    req.Typ = HE_KILL_PLAYER;
    req.Owner = p->PlayerID;
    req.Target = -1;
    req.Start = gm_Now;
    req.Flags = HE_FLAG_DRIVEN;
    for (int32_t& t : req.Teilnehmer) t = -1;
    req.Teilnehmer[0] = p->PlayerID;
  memcpy(req.Daten, &p->PlayerID, 4);  // the dying person
    if (cm_RequestCreateHE(&req) < 0)
      err_Messagef("sim_ChangeVitality(): the death of person %i could not be requested", p->PlayerID);
    return 0.0f;
  }
  if (cm_BeginFieldPatch(p, p->PlayerID) && !cm_AddFieldIncrement(4, 1, offsetof(PlayerRecord, VitMod), &delta))
    cm_RequestAddFields();
  return v;
}
