// The politicians of the town: from 11:00 up to ten computer persons step
// out of their homes, call at workshops, churches and taverns, make their
// gestures, sit a while in a room and at 17:00 walk off and vanish. The
// machine that made the action drives it; its draws come from that
// machine's generator and every change goes out as a command.
#include <cstring>

#include "ai.h"
#include "am.h"
#include "ch.h"
#include "cm.h"
#include "d3_weather.h"
#include "gm.h"
#include "he_pool.h"
#include "he_score.h"
#include "he_workers.h"
#include "sim.h"
#include "sv_control.h"
#include "sv_view.h"
#include "sv_weather.h"

namespace {

// Keeps a table of walking persons in the action's Data, one slot each, and moves the taken slots
// on at each run. The alloc empties the slots and sets the first run; a daytime run ends or steps
// each taken slot, counts the active ones and then fills at most one free slot. From kEndHour on
// it only ends them, waiting for figures still on their way. Slots change directly, but persons
// and figures change through requests, so a step must expect that an earlier request has not taken
// effect yet.
enum {
  kStartHour = 11, kEndHour = 17, kLastHour = 22, kMaxTaverns = 32, kTavern = 22,
  // Byte offsets within a slot: two 32-bit ids, then single bytes, so the stride and the building
  // position must fit in 0..255.
  kAt = 0, kGoalAt = 4, kVisitsAt = 8, kFlagsAt = 9, kStrideAt = 10, kBuildingAt = 11, kHourAt = 12,
  kStatusOffset = 456, kNoHour = 255,
};
// Bit t stands for building type t: 5, 7, 8, 9, 14, 15, 18 and 20 to 26 are set.
constexpr uint32_t kStopTypes = 0x7F4C3A0;
constexpr uint32_t kFirstMask = 0x20A0, kSecondMask = 0x102C20;

uint8_t* slot_of(Handlung* h, int k) { return h->Data + HE_POLITIKER_SLOT_SIZE * k; }
int32_t politician_id(Handlung* h, int k) { return he_GetI32(slot_of(h, k), kAt); }
PlayerRecord* politician(Handlung* h, int k) {
  const int32_t id = politician_id(h, k);
  return id == -1 ? nullptr : gm_GetPlayerById(id);
}
uint8_t& flags(Handlung* h, int k) { return slot_of(h, k)[kFlagsAt]; }

// Id -1 marks a slot as free for the run loops, and zero flags let he_PolitikerNeu take it; both
// must be reset together.
void clear_slot(Handlung* h, int k) {
  uint8_t* s = slot_of(h, k);
  memset(s, 0, HE_POLITIKER_SLOT_SIZE);
  he_SetI32(s, kAt, -1);
  he_SetI32(s, kGoalAt, -1);
  s[kHourAt] = kNoHour;
}

bool raining() { return (sv_RainParticles && sv_RainParticles[0] > 0) || (sv_Rain && sv_Rain->Count > 0); }
bool snowing() { return sv_Snow && sv_Snow->Count > 0; }

ch_t* figure_of(const PlayerRecord* p) { return p && p->Figur ? ch_FromHandle(p->Figur) : nullptr; }
bool in_room(const PlayerRecord* p) {
  const ch_t* f = figure_of(p);
  return f && f->BuildingId != -1 && f->RoomId != -1;
}
// At the door of the building, or inside it: a politician sent into a
// room stands in the building's universe, far from the door's point.
bool arrived(const PlayerRecord* p, const GebaeudeInst* g) {
  const ch_t* f = figure_of(p);
  if (!f || !g) return false;
  return sv_IsChrAtDoor(p, g) || (f->BuildingId == g->GebID && !f->Queue);
}

// The searches of the computer players draw from their shared generator,
// which every machine must hold alike; a search made here, on the driving
// machine alone, gets a seed of this machine's own and gives the shared
// state back afterwards.
struct LocalSearch {
  // Read before the constructor body reseeds, as member initialisers run first.
  uint32_t saved = ai_RandomSeedValue();
  LocalSearch() {
    // The high half is drawn first (the operands of | come in no fixed order).
    const uint32_t high = static_cast<uint32_t>(sim_DriverRandom(32768)) << 15;
    ai_SeedRandom(high | static_cast<uint32_t>(sim_DriverRandom(32768)));
  }
  ~LocalSearch() { ai_SeedRandom(saved); }
};

int building_slot(const GebaeudeInst* g) { return g ? static_cast<int>(g - lpGebaeudeINST) & 0xFF : 0; }

// The range test comes first because shifting a 32-bit value by a negative count or by 32 and more
// is undefined.
bool stop_type(const GebaeudeInst& g) {
  const int t = gm_GebTyp(&g);
  return t >= 0 && t < 32 && (kStopTypes >> t & 1);
}

GebaeudeInst* next_tavern(const PlayerRecord* p) {
  GebaeudeInst* taverns[kMaxTaverns];
  int n = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, static_cast<int>(kTavern)); g && n < kMaxTaverns;
       g = gm_FindNextGebaeude())
    if (g->Occupant != GM_NO_SLOT && g->SceneObj) taverns[n++] = g;
  int32_t geb = -1, room = -1;
  if (!he_ChooseWirtshaus(p, n, taverns, &geb, &room)) return nullptr;
  return gm_GetGebaeudeById(geb);
}

// Starts one stride past the stored position and wraps, so position 10 with stride 3 tries 13,
// then 16. It skips the present goal and gives up after GM_GEB_INST tries. The slot is left alone;
// the caller stores the new position.
GebaeudeInst* next_building(Handlung* h, int k) {
  uint8_t* s = slot_of(h, k);
  const int stride = s[kStrideAt] ? s[kStrideAt] : 1;
  int at = s[kBuildingAt];
  for (int n = 0; lpGebaeudeINST && n < GM_GEB_INST; ++n) {
    at = (at + stride) % GM_GEB_INST;
    GebaeudeInst& g = lpGebaeudeINST[at];
    if (g.Prot && g.SceneObj && g.GebID != he_GetI32(s, kGoalAt) && stop_type(g)) return &g;
  }
  return nullptr;
}

}  // namespace

// Weather takes up places: with ten slots, rain lets a new one out only while at most five are
// active, snow at most eight, both at most four.
bool he_PolitikerWeatherAllows(int active, bool rain, bool snow) {
  return active + (snow ? 1 : 0) + (rain ? 4 : 0) < HE_POLITIKER_SLOTS;
}

// A higher result means a shorter round, since the step stops once 10 - visits falls below it. In
// dry weather draw 5 gives 7 and stops at visit 4; draw 0 gives 2 and stops at visit 9.
int he_PolitikerVisitLimit(int draw, bool rain, bool snow) { return 2 + draw + (snow ? 1 : 0) + (rain ? 2 : 0); }

void he_PolitikerGesten(int32_t player_id, int draw) {
  static const char* const kRub = "gestik/haende_reiben";
  switch (draw) {
    case 1: cm_RequestChrPlayAnim(player_id, "gestik/herranwinken", 1); break;
    case 2: cm_RequestChrPlayAnim(player_id, "gestik/kinn_kratzen", 1); break;
    case 3:
      cm_RequestChrPlayAnim(player_id, "gestik/durch_haar_fahr", 1);
      cm_RequestChrPlayAnim(player_id, "gestik/herranwinken", 1);
      break;
    default: break;
  }
  cm_RequestChrPlayAnim(player_id, kRub, 1);
}

// Returns 2 while the figure is still walking to its goal, and the caller must try again later.
// Returns 0 once the slot is free. A lost goal, a missing figure or the hour kLastHour ends the
// wait.
int he_PolitikerEnde(Handlung* h, int k) {
  PlayerRecord* p = politician(h, k);
  if (!p) {
    clear_slot(h, k);
    return 0;
  }
  const GebaeudeInst* goal = gm_GetGebaeudeById(he_GetI32(slot_of(h, k), kGoalAt));
  if (goal && p->Figur && !arrived(p, goal) && gm_Now.hour < kLastHour) return 2;
  if (p->Figur) {
    cm_RequestChrStandUp(p->PlayerID);
    cm_RequestRemoveChrObjekt(p->PlayerID);
  }
  cm_RequestSetFieldBits(p->PlayerID, kStatusOffset, 4, 0, static_cast<int32_t>(HE_POL_ON_THE_WAY));
  clear_slot(h, k);
  return 0;
}

int he_PolitikerNeu(Handlung* h, int k, int active) {
  if (!he_PolitikerWeatherAllows(active, raining(), snowing()) || flags(h, k) != 0 || gm_Now.hour < kStartHour)
    return 0;
  PlayerRecord* me = he_CurrentPlayer();
  if (!me) return 0;
  // With 0 or 1 active the share is at most 0.5 and kSecondMask is tried first; from 2 active on
  // (0.667) kFirstMask leads. The other mask serves only when the first finds nobody.
  const float share = static_cast<float>(active) / static_cast<float>(active + 1);
  const uint32_t masks[2] = {share < 0.66f ? kSecondMask : kFirstMask, share < 0.66f ? kFirstMask : kSecondMask};
  PlayerRecord* p = nullptr;
  int32_t goal_id = -1;
  {
    // The block bounds the borrowed seed: the early returns inside it restore the shared state
    // too.
    LocalSearch local;
    for (uint32_t mask : masks) {
      int16_t slot = -1;
      if (amt_FindTargets(me, 1, &mask, 0.0f, 100.0f, &slot) && slot >= 0) {
        p = gm_GetPlayerBySlot(slot);
        break;
      }
    }
    // A human player's person is nobody's politician, nor one already out
    // (its bit may still be on its way as a command).
    if (!p || p->Kind == 6 || p->Kind == 7 || (p->Flags456 & HE_POL_ON_THE_WAY)) return 0;
    for (int j = 0; j < HE_POLITIKER_SLOTS; ++j)
      if (politician_id(h, j) == p->PlayerID) return 0;
    if (const GebaeudeInst* home = gm_GetResidence(p)) goal_id = home->GebID;
    else if (!amt_FindBuildingTarget(me, 0, kStopTypes, 0.0f, 100.0f, &goal_id)) return 0;
  }
  GebaeudeInst* goal = gm_GetGebaeudeById(goal_id);
  if (!goal) return 0;
  // The more are out, the less likely another: with 3 active the draw must exceed 0.3.
  if (!(sim_DriverFloat() > 0.1f * static_cast<float>(active))) return 0;
  cm_RequestSetFieldBits(p->PlayerID, kStatusOffset, 4, static_cast<int32_t>(HE_POL_ON_THE_WAY), 0);
  uint8_t* s = slot_of(h, k);
  he_SetI32(s, kAt, p->PlayerID);
  he_SetI32(s, kGoalAt, goal->GebID);
  // The walk to the first goal already counts as a visit.
  s[kVisitsAt] = 1;
  s[kFlagsAt] = HE_POL_ACTIVE | HE_POL_ARRIVED | (p->Avatar ? HE_POL_MARKED : 0);
  s[kStrideAt] = static_cast<uint8_t>(am_BuildingStride(sim_DriverRandom(16)));
  s[kBuildingAt] = static_cast<uint8_t>(building_slot(goal));
  s[kHourAt] = kNoHour;
  cm_RequestChrWalkInto(p->PlayerID, goal->GebID, -1);
  return 1;
}

void he_PolitikerSchritt(Handlung* h, int k) {
  PlayerRecord* p = politician(h, k);
  if (!p) {
    clear_slot(h, k);
    return;
  }
  uint8_t* s = slot_of(h, k);
  const bool rain = raining(), snow = snowing();
  // Drawn anew at every step, even when the figure has not arrived, so the limit can differ from
  // one step to the next.
  const int limit = he_PolitikerVisitLimit(sim_DriverRandom(6), rain, snow);
  const GebaeudeInst* goal = gm_GetGebaeudeById(he_GetI32(s, kGoalAt));
  if (!arrived(p, goal)) return;
  s[kFlagsAt] |= HE_POL_ARRIVED;
  if (in_room(p)) {
    s[kFlagsAt] |= HE_POL_IN_ROOM;
    if (s[kHourAt] == kNoHour) s[kHourAt] = static_cast<uint8_t>(gm_Now.hour);
    // Entered in hour 12, the person stays through hour 13 and leaves from 14:00.
    if (static_cast<int>(gm_Now.hour) <= s[kHourAt] + 1) return;
    s[kFlagsAt] &= static_cast<uint8_t>(~HE_POL_IN_ROOM);
    cm_RequestSetFieldBits(p->PlayerID, kStatusOffset, 4, static_cast<int32_t>(HE_POL_LEFT_ROOM), 0);
    cm_RequestStopChrScript(p->PlayerID);
    // Reset so that the next room starts its own count.
    s[kHourAt] = kNoHour;
  }
  const int visits = s[kVisitsAt];
  if (10 - visits < limit) {
    s[kFlagsAt] |= HE_POL_DONE;
    return;
  }
  if (!(s[kFlagsAt] & HE_POL_GESTURED)) {
    // Limit 7 gives m = 4, so a gesture falls at visit 2; limit 2 gives m = 2, a gesture at every
    // even visit. The gesture itself raises the visit count.
    const int m = limit / 2 + 1;
    // After leaving a room the figure may still be inside, as the request is pending; then no
    // gesture is made.
    if ((visits + 2) % m == 0 && !in_room(p)) {
      s[kVisitsAt] = static_cast<uint8_t>(visits + 1);
      he_PolitikerGesten(p->PlayerID, sim_DriverRandom(4));
      s[kFlagsAt] |= HE_POL_GESTURED;
      return;
    }
  }
  // Cleared so that a later stop may gesture again; while set, it made this step move on instead
  // of gesturing twice.
  s[kFlagsAt] &= static_cast<uint8_t>(~HE_POL_GESTURED);
  cm_RequestChrStandUp(p->PlayerID);
  GebaeudeInst* next = sim_DriverFloat() > 0.5f ? next_tavern(p) : next_building(h, k);
  if (!next) {
    // With nowhere to go the slot is only marked; the next run ends it.
    s[kFlagsAt] |= HE_POL_DONE;
    return;
  }
  // Stored for a tavern too, so the next table walk goes on from there.
  s[kBuildingAt] = static_cast<uint8_t>(building_slot(next));
  s[kVisitsAt] = static_cast<uint8_t>(s[kVisitsAt] + 1);
  he_SetI32(s, kGoalAt, next->GebID);
  const int t = gm_GebTyp(next);
  const int no_room = t == 7 || t == 15 || t == kTavern ? 0 : 1;
  cm_RequestChrGotoBuilding(p->PlayerID, next->GebID, -1, nullptr, no_room, "Sim Politicians");
}

void he_AllocSimPolitiker(Handlung* h) {
  h->State = 0;
  // Replicas stop here; the slots and the time set below reach them by command.
  if (!he_Drives(h)) return;
  for (int k = 0; k < HE_POLITIKER_SLOTS; ++k) clear_slot(h, k);
  h->Next = gm_Now;
  gm_SetTimeOfDay(&h->Next, kStartHour, 0, 0);
  h->PendingRequest = he_SendState(h, 0);
}

void he_RunSimPolitiker(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, 5, 0);
  if (gm_Now.hour < kEndHour) {
    int active = 0;
    for (int k = 0; k < HE_POLITIKER_SLOTS; ++k) {
      if (politician_id(h, k) == -1) continue;
      if (flags(h, k) & HE_POL_DONE) he_PolitikerEnde(h, k);
      else he_PolitikerSchritt(h, k);
      // Counted after the step: a slot just cleared has zero flags and drops out, while one marked
      // done but still walking counts on.
      if (flags(h, k) & HE_POL_ACTIVE) active++;
    }
    for (int k = 0; k < HE_POLITIKER_SLOTS; ++k)
      if (he_PolitikerNeu(h, k, active)) {
        // After a success the next try comes in one minute instead of five, so the slots fill one
        // by one.
        h->Next = gm_Now;
        gm_AddTime(&h->Next, 0, 1, 0);
        break;
      }
  } else {
    bool walking = false;
    for (int k = 0; k < HE_POLITIKER_SLOTS; ++k)
      if (politician_id(h, k) != -1 && he_PolitikerEnde(h, k) == 2) walking = true;
    if (!walking) {
      // A run at 17:05 has set Next to 17:10; 24 hours are added and the clock goes to 00:10. The
      // minute is kept, and he_PolitikerNeu refuses until kStartHour.
      const int minute = h->Next.minute;
      gm_AddTime(&h->Next, 24, 0, 0);
      gm_SetTimeOfDay(&h->Next, 0, minute, 0);
    }
  }
  // Sent last, so the command carries the finished slots and Next; he_RunPrologue holds back
  // further runs while it is pending.
  h->PendingRequest = he_SendState(h, 0);
}
