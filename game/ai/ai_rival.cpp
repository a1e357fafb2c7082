// Feuds of computer persons who hold an office: the choice of a rival who
// bears a grudge, the brewing, active and cooling phases, and the end with
// a reconciliation. Runs on the thinking machine only; every change leaves
// it as a field patch or an opinion command.
#include <cstdlib>

#include "ai.h"
#include "ai_later.h"
#include "cm.h"
#include "gm.h"
#include "gm_relations.h"
#include "msg.h"

namespace {

enum { KIND_MASTER = 5, KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, ORDINARY = 1 };

bool used(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT; }
bool holds_office(const PlayerRecord& p) { return p.Amt != 0 || p.Zunft != 0; }
int difficulty() {
  int d = gm_Opt.difficulty;
  return d < 0 ? 0 : d > 4 ? 4 : d;
}

// The feud fields of the person in one patch: counter, limit, rival, grudge
// and class are set together or in the subsets the phases need.
struct FeudPatch {
  // The constructor opens the patch and post sends it. If opening fails, every later call does
  // nothing, so callers need no test of their own.
  PlayerRecord* p;
  bool ok;
  explicit FeudPatch(PlayerRecord* who) : p(who), ok(cm_BeginFieldPatch(who, who->PlayerID) != nullptr) {}
  void u8(int ofs, int v) {
    uint8_t b = static_cast<uint8_t>(v);
    if (ok) cm_AddFieldDelta(1, 1, ofs, &b);
  }
  void i32(int ofs, int32_t v) {
    if (ok) cm_AddFieldDelta(4, 1, ofs, &v);
  }
  void post() {
    if (ok) cm_RequestAddFields();
  }
};

// Looks for the candidate with the worst weighted memory. The result is null even when a feud
// begins, because the feud still has to brew in later updates.
PlayerRecord* start_feud(PlayerRecord* p) {
  float best = 128.0f;
  PlayerRecord* cand = nullptr;
  int own_level = gm_GetAmtLevel(p->Slot, false);
  for (PlayerRecord& i : gm_Players) {
    if (!used(i)) continue;
    bool is_cand = (i.Kind == KIND_LOCAL_HUMAN && &i != p) || i.Kind == KIND_REMOTE_HUMAN ||
                   (i.Kind >= 2 && i.Kind <= 5 && holds_office(i) && &i != p);
    if (!is_cand) continue;
    int dist = std::abs(gm_GetAmtLevel(i.Slot, false) - own_level);
    // Nearness in office strengthens a grudge: a memory of -60 counts -60 at equal level and -48
    // at four levels' distance.
    float w = static_cast<float>(gm_OpinionMemory[i.Slot][p->Slot]) * (10.0f - dist * 0.5f) * 0.1f;
    if (w < best && gm_GetSympathy(i.Slot, p->Slot, 1) < 34.0f) {
      best = w;
      cand = &i;
    }
  }
  if (!cand) return nullptr;
  int grudge = gm_Opinion[cand->Slot][p->Slot] / 2 + gm_OpinionMemory[cand->Slot][p->Slot];
  int r = ai_Random(32);
  // The draw moves the threshold between -50 and -81. Opinion -20 and memory -60 make -70, which
  // starts a feud for draws below 20.
  if (!(grudge < -50 - r)) return nullptr;
  int lim = std::abs(static_cast<int>(best)) / 3 + 1;
  int lo = 2 * difficulty() + 15, hi = 2 * difficulty() + 35;
  // At difficulty 2 the limit lies between 19 and 39: a best of -60 gives 21, while -30 gives 11
  // and is raised to 19.
  lim = lim < lo ? lo : lim > hi ? hi : lim;
  FeudPatch f(p);
  f.u8(AI_OFS_FEUD_COUNTER, 0);
  f.u8(AI_OFS_FEUD_LIMIT, lim);
  f.i32(AI_OFS_RIVAL, cand->PlayerID);
  f.u8(AI_OFS_GRUDGE, static_cast<uint8_t>(gm_OpinionMemory[cand->Slot][p->Slot]));
  f.post();
  cm_RequestChangeOpinion(cand->PlayerID, p->PlayerID, 0, 2);
  msg_Text3972(p, cand);
  return nullptr;
}

// Clears the feud even when the rival no longer exists; the reconciliation then falls away.
PlayerRecord* end_feud(PlayerRecord* p, PlayerRecord* r) {
  FeudPatch f(p);
  f.u8(AI_OFS_FEUD_COUNTER, 0);
  f.u8(AI_OFS_FEUD_LIMIT, 0);
  f.i32(AI_OFS_RIVAL, -1);
  f.u8(AI_OFS_GRUDGE, 0);
  f.u8(AI_OFS_METHOD_CLASS, ORDINARY);
  f.post();
  if (r) {
    cm_RequestChangeOpinion(r->PlayerID, p->PlayerID, 60, 2);
    msg_Text3962(p, r);
  }
  return nullptr;
}

}  // namespace

int ai_TakesPartInRivalry(const PlayerRecord* p) {
  return p && (holds_office(*p) || p->Kind == KIND_MASTER) ? 1 : 0;
}

// Returns the rival only while the feud is active; ai_UpdateAICharacter keeps him in g_CurRival
// for that turn. Counters up to 3 are brewing, from 4 to below the limit active, and from the
// limit on cooling.
PlayerRecord* ai_UpdateRivalry(PlayerRecord* p) {
  if (!p || p->Slot >= GM_PLAYERS) return nullptr;
  bool takes_part = ai_TakesPartInRivalry(p);
  if (p->Target == -1) return takes_part ? start_feud(p) : nullptr;
  PlayerRecord* r = gm_GetPlayerById(p->Target);
  if (!takes_part || !r ||
      !(holds_office(*r) || r->Kind == KIND_MASTER || r->Kind == KIND_LOCAL_HUMAN || r->Kind == KIND_REMOTE_HUMAN))
    return end_feud(p, r);
  int counter = p->AiStatus1, limit = p->AiStatus2;
  // With limit 20 the counter cools one step per update from 20 to 25, and at 26 the feud ends.
  if (counter > limit + 5) return end_feud(p, r);
  if (counter >= limit) {
    FeudPatch f(p);
    f.u8(AI_OFS_FEUD_COUNTER, counter + 1);
    f.u8(AI_OFS_METHOD_CLASS, ORDINARY);
    f.post();
    return nullptr;
  }
  // The cast reads the stored byte as signed, so 200 counts as -56. A sum above zero skips
  // straight to cooling.
  if (gm_OpinionMemory[r->Slot][p->Slot] + static_cast<int8_t>(p->v528) > 0) {
    FeudPatch f(p);
    f.u8(AI_OFS_FEUD_COUNTER, limit + 1);
    f.u8(AI_OFS_METHOD_CLASS, ORDINARY);
    f.post();
    return nullptr;
  }
  if (counter > 3) return r;
  // Steps of 1 or 2 make the brewing last two to four updates.
  int k = ai_Random(2) + 1;
  int next = counter + k;
  FeudPatch f(p);
  f.u8(AI_OFS_FEUD_COUNTER, next);
  bool hostile = next > 3;
  if (hostile) f.u8(AI_OFS_METHOD_CLASS, p->Appearance);
  f.post();
  if (!hostile) return nullptr;
  msg_Text3982(p, r);
  return r;
}
