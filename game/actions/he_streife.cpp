// What other modules ask of the running actions about persons and the town
// watch: the actions a person who leaves the game took part in end, a free
// patrol near a deed sees it and comes over, and the figures of a band
// that waits somewhere idle about.
#include "he_streife.h"

#include <cmath>
#include <cstdio>

#include "ch.h"
#include "ch_figure.h"
#include "cm.h"
#include "d3.h"
#include "d3sm.h"
#include "anm.h"
#include "gm.h"
#include "he.h"
#include "he_pool.h"
#include "sim.h"
#include "tb.h"

namespace {

enum { kStreife = 67, kMembersAt = 24, kMembers = 4, kBusyAt = 40, kDetectMinutes = 8 };

bool driven_here(const Handlung& h) { return h.Flags & (HE_FLAG_PERSONAL | HE_FLAG_LOCAL); }

// The figure's world position, from its 3D object.
bool figure_world_pos(const PlayerRecord* p, float out[3]) {
  if (!p || !p->Figur) return false;
  ch_t* f = ch_FromHandle(p->Figur);
  if (!f || !f->Mesh) return false;
  d3_GetWorldPosition(f->Mesh, f->Mesh->Position, out);
  return true;
}

float distance(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int last_index() { return Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1; }

}  // namespace

he_FigurePosFn he_FigurePos = figure_world_pos;

int he_OnCharacterLeaves(int32_t player_id) {
  const PlayerRecord* p = gm_GetPlayerById(player_id);
  if (!p || p->Slot == GM_NO_SLOT) return 0;
  int ended = 0;
  auto end = [&](Handlung& h) {
    he_RunNow(&h);
    ++ended;
  };
  auto walk = [&](int type, auto involves) {
    for (int i = 0; i <= last_index(); ++i) {
      Handlung& h = Handlungen[i];
      if (h.Typ == type && driven_here(h) && h.State >= 0 && involves(h)) end(h);
    }
  };
  auto either = [&](const Handlung& h) {
    return he_GetI32(h.Data, 0) == player_id || he_GetI32(h.Data, 4) == player_id;
  };
  walk(HE_WERBUNG, either);
  walk(HE_GELIEBTE, either);
  walk(HE_ERPRESSUNG, either);
  for (int i = 0; i <= last_index(); ++i) {
    Handlung& h = Handlungen[i];
    if (h.Typ != HE_PROZESS || !driven_here(h) || h.State < 0) continue;
    const int32_t accused = he_GetI32(h.Data, 0), accuser = he_GetI32(h.Data, 4);
    const bool party = accused == player_id || he_GetI32(h.Data, 8) == player_id || he_GetI32(h.Data, 20) == player_id;
    // The accused's crimes that were bound to this trial are free again,
    // unless only the accuser leaves: his charge ends with him.
    if (party) cm_RequestSetStraftatState(accused, accuser, h.Id, 0);
    if (party || accuser == player_id) end(h);
  }
  walk(HE_BELEIDIGUNG, either);
  auto pupil = [&](const Handlung& h) { return he_GetI32(h.Data, 0) == player_id; };
  walk(94, pupil);
  walk(95, pupil);
  return ended;
}

int he_StreifeDetect(StreifeDetectInfo* info) {
  if (!info) return 0;
  info->patrol = nullptr;
  GebaeudeInst* g = info->building;
  float at[3];
  if (!g || !g->SceneObj || !gm_Svc.scene_pos || !gm_Svc.scene_pos(g->SceneObj, at)) return 0;
  const int32_t caller_owner = info->caller ? info->caller->OwnerId : -1;
  Handlung* patrol = nullptr;
  PlayerRecord* spotter = nullptr;
  for (int i = 0; i <= last_index() && !patrol; ++i) {
    Handlung& h = Handlungen[i];
    if (h.Typ != kStreife || he_GetI32(h.Data, kBusyAt) != -1 || h.OwnerId == caller_owner) continue;
    for (int k = 0; k < kMembers; ++k) {
      const int32_t id = he_GetI32(h.Data, kMembersAt + 4 * k);
      PlayerRecord* m = id == -1 ? nullptr : gm_GetPlayerById(id);
      float pos[3];
      if (!m || !he_FigurePos(m, pos)) continue;
      spotter = m;
      if (distance(pos, at) < info->range) {
        patrol = &h;
        break;
      }
    }
  }
  if (!patrol) return 0;
  for (int k = 0; k < kMembers; ++k) {
    const int32_t id = he_GetI32(patrol->Data, kMembersAt + 4 * k);
    PlayerRecord* m = id == -1 ? nullptr : gm_GetPlayerById(id);
    if (!m) continue;
    cm_RequestChrStandUp(m->PlayerID);
    if (m == spotter) cm_RequestChrPlayAnim(m->PlayerID, "gestik/herranwinken", 2);
    cm_RequestChrGotoBuilding(m->PlayerID, g->GebID, -1, nullptr, 1, "Detected");
    cm_RequestChrPlayAnim(m->PlayerID, "gestik/abfaellig", 1 + sim_DriverRandom(2));
  }
  he_SetI32(patrol->Data, kBusyAt, info->caller ? info->caller->Id : -1);
  patrol->Next = gm_Now;
  gm_AddTime(&patrol->Next, 0, kDetectMinutes, 0);
  he_SendState(patrol, 0);
  info->patrol = patrol;
  return 1;
}

void he_CharacterBehavior(Handlung* h, const float pos[3]) {
  if (!h || !pos || d3_CurUniverse != 0) return;
  // The figure tag holds 15 characters; the rest of the name is cut.
  static const char kTag[] = "he_CharacterBehavior";
  static const char* const kGestures[3] = {"gestik/durch_haar_fahr", "gestik/kopf_kratzen", "gestik/mit_faust_droh"};
  for (int k = 0; k < HE_PARTICIPANTS; ++k) {
    const PlayerRecord* p = h->Participants[k] == -1 ? nullptr : gm_GetPlayerById(h->Participants[k]);
    if (!p || !p->Figur || ch_GetCurrentActionType(p->Figur) != -1) continue;
    ch_t* f = ch_FromHandle(p->Figur);
    if (!f) continue;
    // Idle figures are this machine's own business: the draws come from
    // its local generator, so the shared one stays alike everywhere.
    if (LocalRandomInt(100) < 41) {
      float cells[3][3];
      const int n = anm_PickWanderCells(pos, 1 + LocalRandomInt(3), cells);
      d3_Supermap* map = ch_GetUniverseSupermap(&d3_Universes[0]);
      for (int i = 0; map && i < n; ++i) {
        int c, r;
        if (!d3sm_3D2SuperMap(map, cells[i], &c, &r, nullptr)) continue;
        if (ch_Action* w = ch_AddAction(f, CH_ACT_WALK, c, r, 0))
          snprintf(w->Tag, sizeof w->Tag, "%.15s", kTag);
      }
    } else {
      for (int g = 0; g < 2; ++g) {
        const int loops = 1 + LocalRandomInt(3);
        ch_PlayAnimation(f, kGestures[LocalRandomInt(3)], loops);
      }
    }
  }
}
