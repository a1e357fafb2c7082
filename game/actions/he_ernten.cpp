// The harvest of one plot of a farm by a worker: the plot is marked as his
// (command 44), he works while the start script runs, the end script shows
// him finishing, the plot is emptied, the store gets the yield and he moves
// on to a neighbouring plot as ripe of the same plant. The action lives on
// its owner's machine; its changes go out as commands.
#include "he_ernten.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ch.h"
#include "cm.h"
#include "evt.h"
#include "gm.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_plants.h"
#include "sv_control.h"
#include "vfs.h"

namespace {

// Carries one harvest through its states, looking the plot up afresh by its id on each run instead
// of keeping a pointer. The claim on the plot is the action's id in v16, the hold on the worker is
// set through sv_ChangePlayerHE; once that is taken, each way out gives the worker back before the
// action is freed. State 3 does not loop but posts a new action for the next plot. The names
// ending in At are byte offsets into Data, the others object prototypes and the action type.
enum {
  kFarmAt = 0, kHarvesterAt = 4, kScriptAt = 8, kPlotAt = 12, kTypeAt = 16, kRequestAt = 20,
  kStore = 42, kHarvestType = 40, kEntrance = 253,
};

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }

// An emptied plot counts as gone, so the action ends when something else has cleared its plot.
PlantRecord* plot_of(const Handlung* h, GebaeudeInst* farm) {
  PlantRecord* map = farm ? gm_GetPlantMap(farm) : nullptr;
  const int32_t id = i32(h, kPlotAt);
  for (int k = 0; map && k < GM_PLANT_RECORDS; ++k)
    if (map[k].id == id && map[k].stage != PFL_EMPTY) return &map[k];
  return nullptr;
}

void release(PlayerRecord* p) {
  if (p) sv_ChangePlayerHE(nullptr, nullptr, p->Slot, nullptr);
}

// Clears the stored id as well, so a later stop cannot hit another script.
void stop_script(Handlung* h) {
  if (evt_t* s = evt_GetScript(i32(h, kScriptAt))) evt_StopScript(s);
  set_i32(h, kScriptAt, -1);
}

// Starts the farm's harvest script of the phase ("start" or "end") for the
// plant, bound to the harvester's figure; only where the farm is shown and
// its script exists.
void run_script(Handlung* h, GebaeudeInst* farm, PlayerRecord* p, const PlantRecord* plot, const char* phase) {
  const GebaeudeProt* gp = gm_GebProt(farm->Prot);
  const PflanzenTyp* t = pfl_FindPlantType(plot->type);
  if (!gp || !t || lc_CurGebaeude != farm || !p->Figur) return;
  char path[2 * sizeof evt_ScriptPath];
  if (!he_HarvestScriptPath(path, sizeof path, gp->Name, phase, t->name) || !vfs_root ||
      !vfs_FindFile(path, vfs_root, nullptr))
    return;
  evt_t* s = evt_LoadScript(path);
  if (!s) return;
  char me[32];
  snprintf(me, sizeof me, "sp_%i", static_cast<int>(p->PlayerID));
  const int32_t value = static_cast<int32_t>(plot->scene);
  if (!evt_RunScript(s, {me, value, he_HarvestGrowth(plot->stage, t->divisor)})) return;
  ch_t* f = ch_FromHandle(p->Figur);
  // Script and figure are linked both ways, and the id is kept in Data so that stop_script finds
  // it.
  s->Figure = f;
  if (f) f->ScriptId = s->Id;
  set_i32(h, kScriptAt, s->Id);
}

// The next plot of the same plant, at least as ripe, near this one.
const PlantRecord* neighbour(const PlantRecord* map, const PlantRecord* plot) {
  const PflanzenTyp* t = pfl_FindPlantType(plot->type);
  // A plant of size 1 gives a reach of 3, so a neighbour lies at most 2 fields away on each axis.
  // The first match in table order is taken, not the nearest.
  const int reach = (t ? t->size : 0) + 2;
  for (int k = 0; k < GM_PLANT_RECORDS; ++k) {
    const PlantRecord& o = map[k];
    if (&o == plot || o.stage == PFL_EMPTY || o.type != plot->type || o.stage < plot->stage) continue;
    if (std::abs(o.x - plot->x) < reach && std::abs(o.y - plot->y) < reach) return &o;
  }
  return nullptr;
}

}  // namespace

int he_HarvestScriptPath(char* out, int size, const char* farm, const char* phase, const char* plant) {
  if (!out || size <= 0) return 0;
  char part[96];
  const int m = snprintf(part, sizeof part, "Ernten_%s_%s", phase, plant);
  const int n = snprintf(out, static_cast<size_t>(size), "%slocations/%s/%s_%s.esc", evt_ScriptPath, farm, farm, part);
  // snprintf returns the length it needed, so a cut in either the 96-byte part or the caller's
  // buffer yields 0; out may then hold a shortened path.
  return m >= 0 && m < static_cast<int>(sizeof part) && n >= 0 && n < size ? 1 : 0;
}

int he_HarvestGrowth(int stage, int divisor) { return stage / (divisor > 0 ? divisor : 1); }

int32_t he_HarvestYield(int stage, int max_stage) {
  // Stage 31 gives 2 to the 30th, the largest power of two an int32_t holds; an unknown plant
  // comes in with a max_stage of 0 and yields nothing.
  if (stage < 1 || stage == PFL_EMPTY || stage > max_stage || stage > 31) return 0;
  return static_cast<int32_t>(1u << (stage - 1));
}

void he_AllocErnten(Handlung* h) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, 0, 1);
  h->State = 0;
  GebaeudeInst* farm = gm_GetGebaeudeById(i32(h, kFarmAt));
  PlayerRecord* p = gm_GetPlayerById(i32(h, kHarvesterAt));
  PlantRecord* plot = plot_of(h, farm);
  // Refuses a plot that is already claimed and a worker already in a harvest; nothing has been
  // bound yet, so a plain free is enough.
  if (!farm || !plot || plot->v16 != -1 || !p || p->UiState == kHarvestType) {
    he_Free(h);
    return;
  }
  ObjektInst* entrance = gm_FindFirstObjekt(gm_ListOf(farm), 2, GM_OK_PROT, kEntrance, GM_OK_DEEP);
  sv_ChangePlayerHE(farm, entrance, p->Slot, h);
  set_i32(h, kRequestAt, cm_RequestSetPlant(farm->GebID, plot->x, plot->y, plot->type, 1, h->Id));
  set_i32(h, kScriptAt, -1);
  set_i32(h, kTypeAt, plot->type);
  // No request slot: the worker was bound above and must be let go again.
  if (i32(h, kRequestAt) < 0) {
    release(p);
    he_Free(h);
  }
}

void he_RunErnten(Handlung* h) {
  GebaeudeInst* farm = gm_GetGebaeudeById(i32(h, kFarmAt));
  PlayerRecord* p = gm_GetPlayerById(i32(h, kHarvesterAt));
  PlantRecord* plot = plot_of(h, farm);
  if (h->State == -1 || h->State == -2) {
    stop_script(h);
    // Gives back the claim: the same command as at the start, with 0 in place of 1.
    if (farm && plot) cm_RequestSetPlant(farm->GebID, plot->x, plot->y, plot->type, 0, h->Id);
    release(p);
    he_Free(h);
    return;
  }
  // A v16 of -1 is accepted because the claim may not have arrived yet; with a foreign id the plot
  // is left untouched.
  if (!farm || !p || !plot || (plot->v16 != -1 && plot->v16 != h->Id)) {
    stop_script(h);
    release(p);
    he_Free(h);
    return;
  }
  const PflanzenTyp* t = pfl_FindPlantType(plot->type);
  switch (h->State) {
    case 0: {
      const int slot = i32(h, kRequestAt);
      if (slot >= 0 && cm_GetRequestState(slot) == CM_PENDING) return;
      if (slot >= 0 && cm_GetRequestState(slot) != CM_DONE) {
        release(p);
        he_Free(h);
        return;
      }
      if (lc_CurGebaeude == farm) run_script(h, farm, p, plot, "start");
      else set_i32(h, kRequestAt, -1);
      h->Next = gm_Now;
      gm_AddTime(&h->Next, 0, 0, 1);
      h->State = 1;
      return;
    }
    case 1: {
      set_i32(h, kRequestAt, -1);
      const ObjektProt* op = gm_ObjProt(plot->type);
      // Stage 3 with a Zeit of 30 gives 90 / 4 = 22 minutes; the product is taken in 64 bits so it
      // cannot overflow.
      const int minutes = static_cast<int>(static_cast<int64_t>(plot->stage) * (op ? op->Zeit : 0) / 4);
      h->Next = gm_Now;
      gm_AddTime(&h->Next, 0, minutes > 0 ? minutes : 0, 0);
      h->State = 2;
      return;
    }
    case 2:
      // run_script overwrites the stored id, so the start script has to be stopped first.
      stop_script(h);
      run_script(h, farm, p, plot, "end");
      h->Next = gm_Now;
      gm_AddTime(&h->Next, 0, 10, 0);
      h->State = 3;
      return;
    case 3: {
      stop_script(h);
      // Yield, neighbour and type are read before the command that empties the plot, as plot
      // points into the live map.
      const int32_t yield = he_HarvestYield(plot->stage, t ? t->max_stage : 0);
      const PlantRecord* next = neighbour(gm_GetPlantMap(farm), plot);
      const int32_t next_id = next ? next->id : -1;
      const int type = plot->type;
      cm_RequestSetPlant(farm->GebID, plot->x, plot->y, 0, 0, -1);
      ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(farm), 2, GM_OK_PROT, kStore, GM_OK_DEEP);
      if (store && yield > 0) cm_RequestSellObjekt(store->ObjID, -1, type, yield, gm_CurrentTown, 0);
      // Free first: the next harvest refuses a worker still bound to one.
      release(p);
      if (next_id != -1) {
        HandlungRequest r;
        memset(&r, 0, sizeof r);
        r.Typ = kHarvestType;
        r.Owner = h->OwnerId;
        r.Target = farm->GebID;
        r.Params[0] = 1;
        r.Start = gm_Now;
        r.Flags = HE_FLAG_PERSONAL;
        for (int32_t& x : r.Teilnehmer) x = -1;
        // These are the places he_AllocErnten reads; it fills in the type, request and script
        // itself.
        he_SetI32(r.Daten, kFarmAt, farm->GebID);
        he_SetI32(r.Daten, kHarvesterAt, p->PlayerID);
        he_SetI32(r.Daten, kPlotAt, next_id);
        cm_RequestCreateHE(&r);
      }
      he_Free(h);
      return;
    }
    default:
      return;
  }
}
