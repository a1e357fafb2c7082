// The informant of a tavern's dark corner, who calls at buildings around
// the town and brings its occupant evidence of crimes, and what a usable
// item does to a building: its smoke or dots, and the staff going home
// while it works.
#include "he_effect.h"

#include "am.h"
#include "d3.h"
#include "d3t_effects.h"
#include "err.h"
#include "gs.h"
#include "he_trade.h"
#include "lc_universe.h"
#include "ob_items.h"
#include "sim.h"

using namespace he_trade;

// Drives three timed actions as small state machines whose progress lives in the action's State
// and Data bytes, so each run reads back what the last one left. The dark corner draws a search
// order, asks for a visitor, then alternates between choosing a building and waiting for his
// arrival until he returns and reports. The item effect keeps its particle system outside the
// action, in a table of this machine keyed by action id. Both item actions take their duration
// from the row this pointer yields, and end at once without one.
const UsableItemRow* (*he_ItemRow)(int prot) = [](int prot) { return ob_FindItemRow(prot, nullptr); };

namespace {

// kTavernRounds and kHired are byte offsets, the first into the corner object, the second into the
// action's data.
enum {
  kCornerProt = 300, kSmokeProt = 375, kDotsProt = 376, kVisitorMode = 14, kTavernRounds = 40, kCorner = 116, kHired = 32,
};
constexpr uint32_t kVisitable = 0x7FCC3A6;
// Strides for walking the crime table modulo its size. A stride must share no factor with that
// size, or the walk would return to its start early, skipping some crimes and meeting others
// twice.
constexpr int kStrideA[8] = {1, 5, 7, 11, 13, 17, 19, 23};

ObjektInst* corner_of(GebaeudeInst* tavern) {
  return tavern ? gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, kCornerProt, GM_OK_DEEP) : nullptr;
}

// Sends one changed 32-bit field as a command; the request goes out only when the patch opened and
// the field was accepted, which cm_AddFieldSet reports with 0.
void patch_i32(ObjektInst* o, int offset, int32_t v) {
  if (o && cm_BeginFieldPatch(o, o->ObjID) && !cm_AddFieldSet(4, 1, offset, &v)) cm_RequestSetFields();
}

// What the informant learned: up to q open crimes from before his start,
// not of the tavern's occupant, as evidence for that occupant.
void report(Handlung* h, GebaeudeInst* tavern, PlayerRecord* occ) {
  int q = i32(h, 20);
  q = q < 0 ? 0 : q > 3 ? 3 : q;
  int32_t found[3] = {-1, -1, -1};
  int n = 0;
  if (q > 0) {
    const int stride = kStrideA[sim_DriverRandom(8)];
    int at = sim_DriverRandom(GS_STRAFTATEN);
    for (int tries = 0; tries < GS_STRAFTATEN && n < q; ++tries, at = (at + stride) % GS_STRAFTATEN) {
      const Straftat& s = gs_Straftaten[at];
      GameTime when;
      memcpy(&when, s.time, sizeof when);
      // Skips free records, crimes not in state 1, the occupant's own and those later than the
      // action's start; one at exactly the start still counts.
      if (!gs_InUse(s) || s.state != 1 || s.offender == occ->PlayerID || gm_CompareTime(&when, &h->Start) > 0)
        continue;
      found[n++] = s.st_id;
      cm_RequestAddBeweis(s.st_id, occ->PlayerID);
    }
  }
  set_i32(h, 20, n);
  ObjektInst* corner = corner_of(tavern);
  // All three fields are written, -1 where nothing was found, so no id of an earlier report stays
  // behind.
  for (int k = 0; k < 3; ++k) patch_i32(corner, 28 + 4 * k, found[k]);
  tell_jump(occ, 0, 0, nullptr, tavern, i32(h, 8), n > 0 ? 5313 : 5314);
}

bool visitable(const GebaeudeInst* g, const GebaeudeInst* tavern) {
  if (!g || !g->Prot || g == tavern) return false;
  // The range check keeps the shift within the 32-bit mask. Type 1 passes, as bit 1 of kVisitable
  // is set; type 0 does not.
  const int t = gm_GebTyp(g);
  return t >= 0 && t < 32 && ((kVisitable >> t) & 1);
}

}  // namespace

// ------------------------------------------------------------ dark corner

void he_AllocDunkleEcke(Handlung* h) {
  if (!he_Drives(h)) return;
  // Data holds at +0 the visitor request and later his id, at +4 the tavern, +12 the current
  // target, +16 the visits left, +20 the tips, +24 and +28 the place and stride in the building
  // table.
  set_i32(h, 0, -1);
  set_i32(h, 24, sim_DriverRandom(GM_GEB_INST));
  set_i32(h, 28, am_BuildingStride(sim_DriverRandom(16)));
  set_i32(h, 20, 0);
  set_i32(h, 12, -1);
  set_i32(h, 16, 5 + sim_DriverRandom(4));
  h->Start = gm_Now;
  later(h, 1);
  // One informant per tavern: a second action for the same tavern ends here, before the corner is
  // stamped or a visitor requested.
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& o = Handlungen[i];
    if (&o != h && o.Typ == kCorner && he_GetI32(o.Data, 4) == i32(h, 4)) {
      finish(h);
      return;
    }
  }
  GebaeudeInst* tavern = building_at(h, 4);
  ObjektInst* corner = corner_of(tavern);
  if (!corner) {
    finish(h);
    return;
  }
  patch_i32(corner, kTavernRounds, gm_Now.round);
  cm_RequestGroupBegin("Dunkle Ecke");
  set_i32(h, 0, cm_RequestCreateVisitor(kVisitorMode, tavern->GebID, -1, 0, 0, 0, "DunkleEcke"));
  cm_RequestGroupEnd("Dunkle Ecke");
  send(h, 0);
}

void he_RunDunkleEcke(Handlung* h) {
  if (h->State < 0) {
    // +0 names the informant only once he came (a request slot before).
    if (!replica(h) && h->Data[kHired])
      if (PlayerRecord* p = person_at(h, 0)) {
        cm_RequestChrStandUp(p->PlayerID);
        cm_RequestReleaseChr(p->PlayerID, 1);
      }
    he_Free(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  GebaeudeInst* tavern = building_at(h, 4);
  PlayerRecord* occ = occupant(tavern);
  switch (h->State) {
    case 0: {
      if (!request_done(i32(h, 0))) return;
      PlayerRecord* p = gm_GetPlayerById(request_result(i32(h, 0)));
      if (p) {
        set_i32(h, 0, p->PlayerID);
        // From here on +0 is a person id; the negative states release him only when this mark is
        // set.
        h->Data[kHired] = 1;
        after(h, 1);
        send(h, 1);
      } else {
        set_i32(h, 0, -1);
        // No visitor came: a day later state 4 draws the tips without any walking.
        gm_AddTime(&h->Next, 24, 0, 0);
        send(h, 4);
      }
      return;
    }
    case 1: {
      PlayerRecord* informant = person_at(h, 0);
      GebaeudeInst* target = nullptr;
      int at = i32(h, 24);
      const int stride = i32(h, 28);
      for (int k = 0; k < GM_GEB_INST && !target && lpGebaeudeINST; ++k) {
        // Adding the size after the first remainder makes a negative place valid too. The step
        // past a hit is taken as well, so the next search starts beyond this building.
        at = ((at % GM_GEB_INST) + GM_GEB_INST) % GM_GEB_INST;
        if (visitable(&lpGebaeudeINST[at], tavern)) target = &lpGebaeudeINST[at];
        at += stride;
      }
      set_i32(h, 24, ((at % GM_GEB_INST) + GM_GEB_INST) % GM_GEB_INST);
      if (!target || !informant) {
        after(h, 1);
        finish(h);
        return;
      }
      err_Messagef("Dunkle Ecke: next target = %i", target->GebID);
      cm_RequestChrStandUp(informant->PlayerID);
      cm_RequestChrGotoBuilding(informant->PlayerID, target->GebID, -1, nullptr, 1, "Dunkle Ecke");
      set_i32(h, 12, target->GebID);
      after(h, 5);
      send(h, 2);
      return;
    }
    case 2: {
      after(h, 5);
      GebaeudeInst* target = building_at(h, 12);
      PlayerRecord* informant = person_at(h, 0);
      if (!target || !informant) {
        finish(h);
        return;
      }
      if (!sv_IsChrAtDoor(informant, target)) {
        after(h, 5);
        send(h, 2);
        return;
      }
      set_i32(h, 16, i32(h, 16) - 1);
      // The first visit always brings a tip. Later ones test the talent of the visited building's
      // occupant: with 0.2, a draw of 0.3 wins (0.15) and 0.5 fails (0.25).
      const float t = gm_GetPlayerTalent(occupant(target), 2);
      if (i32(h, 20) > 0) {
        if (0.5f * sim_DriverFloat() < t) set_i32(h, 20, i32(h, 20) + 1);
      } else {
        set_i32(h, 20, i32(h, 20) + 1);
      }
      // Three tips are all a report can hold, so he heads home early.
      if (i32(h, 20) > 2) set_i32(h, 16, 0);
      if (!occ) {
        finish(h);
        return;
      }
      if (i32(h, 16) > 0) {
        send(h, 1);
      } else {
        cm_RequestChrStandUp(informant->PlayerID);
        cm_RequestChrGotoBuilding(informant->PlayerID, tavern->GebID, i32(h, 8), nullptr, 0, "Dunkle Ecke");
        send(h, 3);
      }
      return;
    }
    case 3: {
      after(h, 5);
      PlayerRecord* informant = person_at(h, 0);
      if (!tavern || !occ) {
        finish(h);
        return;
      }
      // A vanished informant does not hold up the report; only one still on his way is waited for.
      if (informant && !sv_IsChrAtDoor(informant, tavern)) {
        after(h, 5);
        send(h, 3);
        return;
      }
      report(h, tavern, occ);
      finish(h);
      return;
    }
    case 4:
      if (occ) {
        for (int k = 0; k < 3; ++k)
          if (0.66f * sim_DriverFloat() < gm_GetPlayerTalent(occ, 2)) set_i32(h, 20, i32(h, 20) + 1);
        report(h, tavern, occ);
      }
      h->Next = gm_Now;
      finish(h);
      return;
  }
}

// ------------------------------------------------------- an item's effect

namespace {

// The particle systems of this machine by action id: they are its own
// sight and never leave it.
struct Effect {
  int32_t id;
  ParticleSystem* system;
};
Effect s_effects[32];

// Returns a reference into the table, claiming a free entry (id 0) for a new id, so that what the
// caller stores there is found again on the next run.
ParticleSystem*& system_of(int32_t id) {
  for (Effect& e : s_effects)
    if (e.id == id) return e.system;
  for (Effect& e : s_effects)
    if (e.id == 0) {
      e = {id, nullptr};
      return e.system;
    }
  static ParticleSystem* none;
  none = nullptr;
  return none;
}
void forget(int32_t id) {
  for (Effect& e : s_effects)
    if (e.id == id) e = {0, nullptr};
}

// Selects universe 0 for the length of a block and puts a previously selected one (above 0) back
// on each way out.
struct UniverseScope {
  int before = d3_CurUniverse;
  UniverseScope() {
    if (before != 0) d3_SelectUniverse(0);
  }
  ~UniverseScope() {
    if (before > 0) d3_SelectUniverse(before);
  }
};

}  // namespace

ParticleSystem* he_EffektRauch(d3_Object* o) {
  const float at[3] = {0.0f, 200.0f, 0.0f};
  return d3t_CreateObjectEmitter(o, "Rauch", 1, 100u | (255u << 8) | (160u << 16), at, 300, 1.0f, 30.0f, 2.0f,
                                 7.5f, 0.4f);
}

ParticleSystem* he_EffektPunkte(d3_Object* o) {
  const float at[3] = {0.0f, 50.0f, 0.0f};
  return d3t_CreateObjectEmitter(o, "punkte_nm_2", 1, 50u | (30u << 8) | (80u << 16), at, 300, 1.0f, 50.0f, 1.0f,
                                 2.0f, 0.5f);
}

void he_AllocObjektEffekt(Handlung* h) {
  GebaeudeInst* g = building_at(h, 0);
  int16_t prot;
  memcpy(&prot, h->Data + 22, 2);
  const UsableItemRow* row = he_ItemRow ? he_ItemRow(prot) : nullptr;
  if (!g || !g->SceneObj || !row || row->minutes <= 0) {
    he_Free(h);
    return;
  }
  GameTime end = gm_Now;
  gm_AddTime(&end, 0, row->minutes, 0);
  set_time(h, 8, end);
  set_i32(h, 4, 0);
  h->State = 0;
}

void he_RunObjektEffekt(Handlung* h) {
  ParticleSystem*& sys = system_of(h->Id);
  // A system that ended on its own is dropped here, so no later line touches a dead one.
  if (sys && !d3p_IsLive(sys)) sys = nullptr;
  if (h->State < -2 || h->State > 2) return;
  GebaeudeInst* g = building_at(h, 0);
  int16_t prot;
  memcpy(&prot, h->Data + 22, 2);
  switch (h->State) {
    case 0: {
      UniverseScope in_town;
      d3_Object* o = g ? init_SceneObject(g->SceneObj) : nullptr;
      sys = !o ? nullptr : prot == kSmokeProt ? he_EffektRauch(o) : prot == kDotsProt ? he_EffektPunkte(o) : nullptr;
      h->State = sys ? 1 : -1;
      return;
    }
    case 1:
      if (!sys) {
        // Lost before its time: state 0 builds it anew, while the end time in Data stays.
        h->State = 0;
        return;
      }
      if (passed(time_at(h, 8))) {
        sys->Words[9].i = 0;  // no more births
        h->State = 2;
      }
      return;
    case 2:
      // Waits for the last particles to die, so the effect fades instead of vanishing.
      if (!sys || sys->DeadCount() >= sys->Count) h->State = -1;
      return;
    default:
      if (sys) {
        UniverseScope in_town;
        d3p_Destroy(sys);
      }
      forget(h->Id);
      he_Free(h);
      return;
  }
}

// ------------------------------------------------------ clearing a building

void he_AllocGebRaeumen(Handlung* h) {
  h->Next = gm_Now;
  const UsableItemRow* row = he_ItemRow ? he_ItemRow(kDotsProt) : nullptr;
  if (!row) {
    he_Free(h);
    return;
  }
  GameTime end = gm_Now;
  gm_AddTime(&end, 0, row->minutes, 0);
  set_time(h, 4, end);
}

void he_RunGebRaeumen(Handlung* h) {
  if (h->State != 0 || !he_Drives(h)) {
    if (h->State < 0) he_Free(h);
    return;
  }
  GebaeudeInst* g = building_at(h, 0);
  for (PlayerRecord& p : gm_Players) {
    if (!g || p.Slot == GM_NO_SLOT || gm_GetWorkplace(&p) != g || !gm_GetResidence(&p) || !p.Figur) continue;
    // Each pass sends a worker only on a draw above 0.5, so the staff leaves spread over several
    // passes.
    if (!(sim_DriverFloat() > 0.5f)) continue;
    cm_RequestChangePlayerHe(p.PlayerID, 0, 0);
    cm_RequestStopChrScript(p.PlayerID);
    GebaeudeInst* home = gm_GetResidence(&p);
    if (sim_GetEntryObjekt(home)) cm_RequestChrGotoBuilding(p.PlayerID, home->GebID, -1, nullptr, 1, "Unkendunk");
  }
  later(h, 30);
  if (passed(time_at(h, 4))) finish(h);
  else send(h, 0);
}
