// The great fire, the house fire and the storm.
//
// The great fire walks from its start building to the nearest building of
// its group still standing, every ten minutes, and sets each alight as a
// house fire of its own. A house fire shows its flames on every machine;
// the machine that drives it burns the building down and sends the people
// inside to fetch water at the nearest watch house. The storm brings three
// hours of storm weather and, on its driving machine, damage to its group.
//
// Draws for the group and the start time come from the driving machine's
// generator and reach the others with the action's state (command 29).
#include "he_fire.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ch_figure.h"
#include "ch_room.h"
#include "cm.h"
#include "cm_queue.h"
#include "d3.h"
#include "d3snd.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "he.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "he_town_scope.h"
#include "io.h"
#include "lc_universe.h"
#include "sb.h"
#include "sim.h"
#include "snd.h"
#include "sv_control.h"
#include "sv_view.h"
#include "sv_weather.h"
#include "tb.h"

namespace {

enum {
  kWatchHouse = 3, kGroupAt = 4, kLastAt = 64, kRadiusAt = 68, kStorm84 = 84, kStorm88 = 88,
  kStrengthAt = 4, kStageAt = 8, kFightersAt = 12, kGreatFireAt = 76, kTellAt = 88,
  kFireText = 9863, kSpreadMinutes = 10, kBurnMinutes = 4, kSpeechTicks = 525, kStormHours = 3,
  kStormRain = 1000, kStormKind = 3, kMaxScripts = 3,
};
constexpr float kDoorReach = 80.0f;
constexpr const char* kFireScript = "specialEvents\\hausbrand.esc";
constexpr float kFallbackFlame[3] = {-243.0f, -90.0f, 190.0f};

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }

// When this machine last said the burning house's line to its player, by
// the fire's place in the pool: the player and the tick clock are this
// machine's own, so the time stays out of the record every machine shares
// (and hashes).
struct LastSpeech {
  int32_t id, tick;
};
LastSpeech s_last_speech[HE_POOL];
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
bool driving(const Handlung* h) { return he_Drives(h); }
bool human(const PlayerRecord* p) { return p && (p->Kind == 6 || p->Kind == 7); }
void later(Handlung* h, int minutes) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, minutes, 0);
}
void speak(const char* sample, int index) { snd_QueueVoice(SND_SPK_NONE, nullptr, sample, index, 0); }

int default_world_pos(const GebaeudeInst* g, float out[3]) {
  return g && g->SceneObj && gm_Svc.scene_pos && gm_Svc.scene_pos(g->SceneObj, out) ? 1 : 0;
}
int default_own_pos(const GebaeudeInst* g, float out[3]) {
  const d3_Object* o = g && g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
  if (!o) return 0;
  memcpy(out, o->Position, sizeof(float) * 3);
  return 1;
}

float distance(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The candidates of the town in building order; their number.
int candidates(bool fire, int32_t* out) {
  int n = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i)
    if (he_CatastropheCandidate(&lpGebaeudeINST[i], fire)) out[n++] = lpGebaeudeINST[i].GebID;
  return n;
}

// Fills the start building (drawn when -1) and its group; false when the
// town has no building to strike.
bool setup_group(Handlung* h, bool fire) {
  for (int k = 0; k < HE_GROUP_NEIGHBOURS; ++k) set_i32(h, kGroupAt + 4 * k, -1);
  if (i32(h, 0) == -1) {
    int32_t all[GM_GEB_INST];
    const int n = candidates(fire, all);
    if (n == 0) return false;
    set_i32(h, 0, all[sim_DriverRandom(n)]);
  }
  const GebaeudeInst* start = gm_GetGebaeudeById(i32(h, 0));
  if (!start) return false;
  int32_t group[HE_GROUP_NEIGHBOURS];
  const int n = he_CatastropheGroup(start, i32(h, kRadiusAt), fire, group);
  for (int k = 0; k < n; ++k) set_i32(h, kGroupAt + 4 * k, group[k]);
  return true;
}

// The house fires a great fire has lit that still burn.
bool fires_of(int32_t great_fire) {
  he_ActionView v;
  for (bool ok = he_FirstOfType(HE_EVT_BRAND, &v); ok; ok = he_NextOfType(&v))
    if (he_GetI32(v.data, kGreatFireAt) == great_fire) return true;
  return false;
}

// ------------------------------------------------------ house-fire sounds
// The looping fire sound of each burning building lives on this machine only.
struct FireSound {
  int32_t id;
  d3snd_Slot* slot;
};
FireSound s_sounds[64];

void attach_sound(int32_t id, d3_Object* o) {
  for (FireSound& s : s_sounds)
    if (s.id == 0) {
      sb_Voice* v = sb_OpenSample(nullptr, "Brand_l");
      d3snd_Slot* slot = v ? d3snd_Attach(v, o, 107, 2200.0f) : nullptr;
      if (!slot) return;
      d3snd_Play(slot, 0, 0, 0);
      s = FireSound{id, slot};
      return;
    }
}
void detach_sound(int32_t id) {
  for (FireSound& s : s_sounds)
    if (s.id == id) {
      d3snd_FreeSlot(s.slot);
      s = FireSound{0, nullptr};
    }
}

PlayerRecord* fighter(const Handlung* h, int k) {
  const int32_t id = i32(h, kFightersAt + 4 * k);
  return id == -1 ? nullptr : gm_GetPlayerById(id);
}

bool busy(const PlayerRecord* p) { return p && p->Figur && ch_GetCurrentActionType(p->Figur) != -1; }

bool place_of(const PlayerRecord* p, ch_FigurePlace* out) { return p && p->Figur && ch_GetFigurePlace(p->Figur, out); }

// The people inside the burning building leave their work and run for water.
void call_fighters(Handlung* h, GebaeudeInst* g) {
  GebaeudeInst* watch = gm_FindNearestGebaeudeOfType(g, kWatchHouse);
  int n = 0;
  for (int s = 0; s < GM_PLAYERS && n < HE_BRAND_FIGHTERS; ++s) {
    PlayerRecord* p = &gm_Players[s];
    if (p->Slot == GM_NO_SLOT || (p->Kind != 0 && p->Kind != 4)) continue;
    ch_FigurePlace at;
    if (!place_of(p, &at) || at.universe == 0 || at.geb_id != g->GebID) continue;
    sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h);
    cm_RequestChrStandUp(p->PlayerID);
    if (watch) cm_RequestChrGotoBuilding(p->PlayerID, watch->GebID, -1, nullptr, 1, "Brand");
    cm_RequestChrPlayAnim(p->PlayerID, "arbeit/schoepfen", 1 + sim_DriverRandom(2));
    set_i32(h, kFightersAt + 4 * n++, p->PlayerID);
  }
}

// One flame stage: sound, the occupant's warning and the flame script.
bool show_flames(Handlung* h, GebaeudeInst* g, int stage) {
  d3_Object* o = g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
  if (!o) return false;
  he_InTown town;
  if (stage == 1) attach_sound(h->Id, o);
  if (stage == 0) {
    if (sb_Voice* v = sb_OpenSample(nullptr, "Stichflamme_s")) d3snd_PlayAtObject(v, o, 127, 2200.0f);
    PlayerRecord* occ = gm_GetPlayerBySlot(g->Occupant);
    if (human(occ)) {
      speak("Brand_Betroffen", -1);
      if (i32(h, kTellAt) == 1) {
        io_TextToBuffer(he_MsgBuffer, static_cast<int>(kFireText), (const void*)g);
        he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + 1, g->GebID, -1, nullptr,
                               nullptr);
      }
    }
  }
  float at[3];
  if (!ch_GetDummyWorldPos(g->SceneObj, stage == 0 ? "dummy_FAHNE" : "dummy_RAUCH_0", at) &&
      !ch_GetDummyWorldPos(g->SceneObj, "dummy_FAHNE", at))
    memcpy(at, kFallbackFlame, sizeof at);
  // The flames flicker at a point of this machine's own choosing: the
  // shared generator is not drawn for what only the eye sees.
  at[0] += static_cast<float>(LocalRandomInt(64) - 32);
  at[2] += static_cast<float>(LocalRandomInt(64) - 32);
  at[1] -= 20.0f;
  evt_t* script = evt_LoadScriptFile(kFireScript);
  if (!script) {
    err_Messagef("he_RunEvtBrand(): cannot load '%s'", kFireScript);
    return true;
  }
  snprintf(script->Name, sizeof script->Name, "brand_he_%i_%i", static_cast<int>(h->Id), stage);
  script->UniverseBound = 1;
  evt_RunScript(script, {static_cast<int32_t>(at[0]), static_cast<int32_t>(at[1]), static_cast<int32_t>(at[2])});
  return true;
}

void end_fire(Handlung* h) {
  if (driving(h))
    for (int k = 0; k < HE_BRAND_FIGHTERS; ++k)
      if (PlayerRecord* p = fighter(h, k)) cm_RequestChrGotoBuilding(p->PlayerID, i32(h, 0), -1, nullptr, 0, "Brand");
  for (int stage = 0; stage < kMaxScripts; ++stage) {
    char name[64];
    snprintf(name, sizeof name, "brand_he_%i_%i", static_cast<int>(h->Id), stage);
    if (evt_t* s = evt_GetScriptByName(name)) evt_StopScript(s);
  }
  detach_sound(h->Id);
  he_Free(h);
}

// The driving machine ends the fire on every machine: each copy then ends
// in state -1 at the same clock step.
void put_out(Handlung* h) {
  const int slot = he_SendState(h, -1);
  if (slot < 0) end_fire(h);
  else h->PendingRequest = slot;
}

void burn(Handlung* h) {
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, 0));
  if (!g || i32(h, kStrengthAt) <= 0) {
    put_out(h);
    return;
  }
  const int m = gm_GetDaytimeMinutes(&h->Extra, &gm_Now);
  const int d = m / 3;
  const int rain = sv_RainParticles ? sv_RainParticles[0] : 0;
  const double r = rain > 0 ? 1.0 + 0.0014 * rain : 1.0;
  set_i32(h, kStrengthAt, static_cast<int32_t>(i32(h, kStrengthAt) - r * d));
  const int left = g->Zustand - d;
  gm_ChangeGebaeudeZustand(g, -d);
  const PlayerRecord* occ = gm_GetPlayerBySlot(g->Occupant);
  const PlayerRecord* me = he_CurrentPlayer();
  const int32_t tick = static_cast<int32_t>(static_cast<uint32_t>(tb_Ticks));
  const ptrdiff_t at = h - Handlungen;
  if (occ && occ == me && left <= 25 && at >= 0 && at < HE_POOL) {
    LastSpeech& last = s_last_speech[at];
    if (last.id != h->Id) last = LastSpeech{h->Id, 0};
    if (tick - last.tick > kSpeechTicks) {
      speak("Brand_Zerstoert", left <= 0 ? 2 : left <= 10 ? 1 : 0);
      last.tick = tick;
    }
  }
  h->Next = gm_Now;
  h->Extra = gm_Now;
  gm_AddTime(&h->Next, 0, kBurnMinutes, 0);
  float door[3];
  const bool has_door = ch_GetDummyWorldPos(g->SceneObj, "dummy_TUER", door);
  GebaeudeInst* watch = gm_FindNearestGebaeudeOfType(g, kWatchHouse);
  for (int k = 0; k < HE_BRAND_FIGHTERS; ++k) {
    PlayerRecord* p = fighter(h, k);
    ch_FigurePlace at;
    if (!place_of(p, &at) || at.universe != 0 || busy(p)) continue;
    const bool at_fire = has_door && distance(at.pos, door) <= kDoorReach;
    if (at_fire && watch) cm_RequestChrGotoBuilding(p->PlayerID, watch->GebID, -1, nullptr, 1, "Brand");
    else if (!at_fire) cm_RequestChrGotoBuilding(p->PlayerID, g->GebID, -1, nullptr, 1, "Brand");
  }
  he_SendState(h, h->Data[kStageAt] < 3 ? 0 : 1);
}

}  // namespace

he_FireServices he_FireSvc = {default_world_pos, default_own_pos};
void he_ResetFireServices() { he_FireSvc = he_FireServices{default_world_pos, default_own_pos}; }

bool he_CatastropheCandidate(const GebaeudeInst* g, bool fire) {
  if (!g || !g->Prot || !g->SceneObj) return false;
  const int t = gm_GebTyp(g);
  if (gm_IsMarktplatz(t) || gm_IsSpecialGebaeudeType(t)) return false;
  return !(fire && t == kWatchHouse);
}

int he_CatastropheGroup(const GebaeudeInst* start, int radius, bool fire, int32_t out[HE_GROUP_NEIGHBOURS]) {
  auto pos = fire ? he_FireSvc.world_pos : he_FireSvc.own_pos;
  float at[3];
  if (!start || !pos || !pos(start, at)) return 0;
  int n = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && n < HE_GROUP_NEIGHBOURS; ++i) {
    const GebaeudeInst& g = lpGebaeudeINST[i];
    if (&g == start || !he_CatastropheCandidate(&g, fire)) continue;
    float p[3];
    if (pos(&g, p) && d3_VecEqual(p, at, static_cast<float>(radius))) out[n++] = g.GebID;
  }
  return n;
}

int he_BrandStrength(GebaeudeInst* g, int base) {
  GebaeudeInst* watch = gm_FindNearestGebaeudeOfType(g, kWatchHouse);
  float a[3], b[3];
  double factor = 1.0;
  if (watch && he_FireSvc.world_pos && he_FireSvc.world_pos(g, a) && he_FireSvc.world_pos(watch, b))
    factor = std::fmin(1.5, 0.001 * distance(a, b));
  return static_cast<int>(factor * base);
}

// ------------------------------------------------------------ great fire

void he_AllocEvtGrossBrand(Handlung* h) {
  if (!driving(h)) return;
  if (!setup_group(h, true)) {
    err_Message("he_AllocEvtGrossBrand(): no building to set alight");
    he_Free(h);
    return;
  }
  set_i32(h, kLastAt, i32(h, 0));
  h->Next = gm_Now;
  const int hour = h->Next.hour;
  if (hour >= 21) gm_AddTime(&h->Next, 24 - hour + 8 + sim_DriverRandom(10), 0, 0);
  else if (hour < 7) gm_AddTime(&h->Next, 8 + sim_DriverRandom(10) - hour, 0, 0);
  h->State = 0;
  he_SendState(h, 0);
}

void he_RunEvtGrossBrand(Handlung* h) {
  switch (h->State) {
    case -2:
    case -1: he_Free(h); return;
    case 0:
      speak("Brand_Beginn", -1);
      h->State = 1;
      return;
    case 1: {
      const GebaeudeInst* last = gm_GetGebaeudeById(i32(h, kLastAt));
      float from[3];
      const bool known = last && he_FireSvc.world_pos(last, from);
      int32_t best = -1;
      float best_d = 0;
      for (int k = 0; k <= HE_GROUP_NEIGHBOURS; ++k) {
        const int32_t id = i32(h, 4 * k);
        const GebaeudeInst* g = id == -1 ? nullptr : gm_GetGebaeudeById(id);
        if (!g || g == last) continue;
        float p[3];
        const float d = known && he_FireSvc.world_pos(g, p) ? distance(p, from) : 1e30f;
        if (best == -1 || d < best_d) {
          best = id;
          best_d = d;
        }
      }
      // The fire breaks out in the start building: while it still stands in
      // the list, it is the first to burn (else a start building without
      // neighbours would never burn at all).
      if (last && i32(h, 0) == last->GebID) best = last->GebID;
      set_i32(h, kLastAt, best);
      h->Next = gm_Now;
      h->State = 2;
      return;
    }
    case 2: {
      const int32_t id = i32(h, kLastAt);
      if (id == -1) {
        h->State = 3;
        return;
      }
      for (int k = 0; k <= HE_GROUP_NEIGHBOURS; ++k)
        if (i32(h, 4 * k) == id) set_i32(h, 4 * k, -1);
      HandlungRequest req;
      memset(&req, 0, sizeof req);
      req.Typ = HE_EVT_BRAND;
      req.Owner = h->OwnerId;
      req.Target = id;
      req.Start = gm_Now;
      req.Flags = HE_FLAG_LOCAL;
      for (int32_t& t : req.Teilnehmer) t = -1;
      gm_SetI32(req.Daten, 0, id);
      gm_SetI32(req.Daten, kStrengthAt, HE_BRAND_STRENGTH);
      gm_SetI32(req.Daten, kGreatFireAt, h->Id);
      gm_SetI32(req.Daten, kTellAt, 1);
      // A great fire that exists on several machines lights each house once:
      // the driving machine asks for it.
      if (driving(h) && cm_RequestCreateHE(&req) < 0)
        err_Message("he_RunEvtGrossBrand(): the house fire could not be requested");
      later(h, kSpreadMinutes);
      h->State = 1;
      return;
    }
    case 3:
      if (fires_of(h->Id)) {
        later(h, kSpreadMinutes);
        return;
      }
      speak("Brand_Ende", -1);
      he_Free(h);
      return;
    default: return;
  }
}

// ------------------------------------------------------------ house fire

void he_AllocEvtBrand(Handlung* h) {
  for (int k = 0; k < HE_BRAND_FIGHTERS; ++k) set_i32(h, kFightersAt + 4 * k, -1);
  h->Next = gm_Now;
  h->Extra = gm_Now;
  h->Data[kStageAt] = 0;
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, 0));
  if (!g) {
    he_Free(h);
    return;
  }
  set_i32(h, kStrengthAt, he_BrandStrength(g, i32(h, kStrengthAt)));
  h->PendingRequest = -1;
}

void he_RunEvtBrand(Handlung* h) {
  if (driving(h) && h->PendingRequest != -1) {
    if (cm_GetRequestState(h->PendingRequest) == CM_PENDING) return;
    h->PendingRequest = -1;
  }
  switch (h->State) {
    case 0: {
      GebaeudeInst* g = gm_GetGebaeudeById(i32(h, 0));
      if (!g) {
        if (driving(h)) burn(h);
        return;
      }
      if (g->Flags & 0x01) {
        end_fire(h);
        return;
      }
      const int stage = h->Data[kStageAt];
      if (stage > 1) {
        if (driving(h)) burn(h);
        return;
      }
      if (!show_flames(h, g, stage)) {
        if (driving(h)) put_out(h);
        return;
      }
      h->Next = gm_Now;
      h->Extra = gm_Now;
      gm_AddTime(&h->Next, 0, kBurnMinutes, 0);
      if (driving(h) && stage == 1) call_fighters(h, g);
      h->Data[kStageAt] = static_cast<uint8_t>(stage + 1);
      // The next step (the damage) is the driving machine's; the others
      // wait in it for the state it sends.
      h->State = 1;
      return;
    }
    case 1:
      if (driving(h)) burn(h);
      return;
    case -1:
    case -2: end_fire(h); return;
    default: return;
  }
}

// ----------------------------------------------------------------- storm

void he_AllocEvtWirbelsturm(Handlung* h) {
  // Nothing else creates a storm that damages, so its damage is pending
  // from the start.
  h->Data[kLastAt] = 1;
  if (!driving(h)) return;
  if (!setup_group(h, false)) {
    err_Message("he_AllocEvtWirbelsturm(): no building to strike");
    he_Free(h);
    return;
  }
  set_i32(h, kStorm84, 0);
  set_i32(h, kStorm88, 0);
  h->Next = gm_Now;
  h->State = 0;
  he_SendState(h, 0);
}

void he_RunEvtWirbelsturm(Handlung* h) {
  switch (h->State) {
    case -2:
    case -1: he_Free(h); return;
    case 0: {
      const int hour = gm_Now.hour;
      for (int k = hour + 1; k <= hour + kStormHours && k < SV_DAY_HOURS; ++k) {
        sv_RainPerHour[k] = kStormRain;
        sv_RainPerHour[SV_DAY_HOURS + k] = kStormKind;
      }
      h->Next = gm_Now;
      h->Next.minute = 0;
      h->Next.second = 0;
      gm_AddTime(&h->Next, 2, 0, 0);
      h->State = 1;
      return;
    }
    case 1:
      if (driving(h) && h->Data[kLastAt]) {
        for (int k = 0; k <= HE_GROUP_NEIGHBOURS; ++k) {
          const int32_t id = i32(h, 4 * k);
          if (GebaeudeInst* g = id == -1 ? nullptr : gm_GetGebaeudeById(id))
            gm_ChangeGebaeudeZustand(g, -(5 + sim_DriverRandom(5)));
        }
        h->Data[kLastAt] = 0;
      }
      he_Free(h);
      return;
    default: return;
  }
}
