// The working people's day (HE_SIM_PERSONAL): in the morning everybody
// with a profession goes to the workplace, walking while the day is young
// and the way short, placed there once work begins; in the evening home or,
// with money in the purse, to a tavern.
//
// Each machine moves only the persons it simulates, so every walk is sent
// once; the day's marks on the person go out by command 25, and the action
// writes them at once on this machine too, so a person is not sent twice
// before the command is back.
#include "he_workers.h"

#include <cmath>
#include <cstring>

#include "ai.h"
#include "ch.h"
#include "cm.h"
#include "d3.h"
#include "gm.h"
#include "he.h"
#include "he_pool.h"
#include "he_workplace.h"
#include "sim.h"

namespace {

enum {
  KIND_TOWN_PERSON = 13, KIND_PASSER = 14, KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7,
  TYPE_HIDEOUT = 4, TYPE_CAMP = 16, TYPE_GUARD = 19, TYPE_TAVERN = 22,
  PROT_SITE_WORK = 55, PROT_SITE_ROOM = 253, PROT_TAPROOM = 288,
  kMaxFigures = 32, kMaxTaverns = 32, kMaxHomeWalks = 64, kTavernCash = 3200,
  kOffsetRoutine = 456, kTavernSlotClass = 9,
};
constexpr float kWalkReach = 7000.0f;
const char kEntry[] = "dummy_EINGANG";
const char kDoor[] = "dummy_TUER";

const int kStart[4] = {8, 7, 8, 9}, kEnd[4] = {20, 21, 20, 19};

int season_index() {
  const int s = gm_GetSeason(&gm_Now);
  return s < 0 ? 0 : s > 3 ? 3 : s;
}

bool away(int type) {
  static const int kAway[] = {20, 24, 26, 60, 63, 64, 68, 72, 73, 97, 98, 100, 101, 117};
  for (int t : kAway)
    if (t == type) return true;
  return false;
}

bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }

const ch_t* figure(const PlayerRecord* p) { return p && p->Figur ? ch_FromHandle(p->Figur) : nullptr; }

// The persons this machine moves: workers by their employer, the others by
// themselves.
bool handled_here(const PlayerRecord* p) {
  return p->Kind == 0 || p->Kind == 1 ? ai_IsLocalWorker(p) != 0 : ai_IsLocalObject(p) != 0;
}

bool used(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT && p.Alive; }

bool position_of(const GebaeudeInst* g, float out[3]) {
  return g && g->SceneObj && gm_Svc.scene_pos && gm_Svc.scene_pos(g->SceneObj, out);
}

// Where the figure stands: the building it is in, else its own place in
// the town.
bool figure_position(const ch_t* c, float out[3]) {
  if (!c) return false;
  if (c->BuildingId != -1) return position_of(gm_GetGebaeudeById(c->BuildingId), out);
  if (!c->Mesh) return false;
  const float zero[3] = {0, 0, 0};
  d3_GetWorldPosition(c->Mesh, zero, out);
  return true;
}

float distance(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The routine bits change only by their command, at the same place of the
// command order on every machine; until it has come round this machine
// remembers what it sent, so that it does not send a person off twice.
struct Pending {
  int32_t id = 0;
  uint32_t set = 0, clear = 0;
  int slot = -1;
};
Pending s_pending[GM_PLAYERS];

uint32_t routine(const PlayerRecord& p) {
  uint32_t f = p.Flags456;
  const Pending& q = p.Slot < GM_PLAYERS ? s_pending[p.Slot] : Pending{};
  if (q.slot >= 0 && q.id == p.PlayerID && cm_GetRequestState(q.slot) == CM_PENDING) f = (f | q.set) & ~q.clear;
  return f;
}

void mark(PlayerRecord& p, uint32_t set, uint32_t clear) {
  const int slot = cm_RequestSetFieldBits(p.PlayerID, kOffsetRoutine, 4, (int32_t)set, (int32_t)clear);
  if (p.Slot >= GM_PLAYERS) return;
  Pending& q = s_pending[p.Slot];
  if (q.id != p.PlayerID || q.slot < 0 || cm_GetRequestState(q.slot) != CM_PENDING) q = Pending{p.PlayerID, 0, 0, -1};
  q.set = (q.set | set) & ~clear;
  q.clear = (q.clear | clear) & ~set;
  q.slot = slot;
}

// Put at once where the walk would end: into the building's universe by
// its entry, then to the room.
void place(const PlayerRecord& p, int32_t geb, int32_t room) {
  cm_RequestStopChrScript(p.PlayerID);
  cm_RequestChrMoveToUniverse(p.PlayerID, geb, room, kEntry);
  cm_RequestChrWalkToDummy(p.PlayerID, geb, room, "");
}

// Whether a person of the routine is to be brought to work now: a
// profession or a worker class, a workplace and a figure, not yet sent, and
// a workplace other than the building the figure stands in.
bool to_work(const PlayerRecord& p, int32_t* geb, int32_t* room) {
  if (!used(p) || !(p.Beruf || p.ArbeiterKlasse) || !p.Arbeitsplatz || !p.Figur) return false;
  if (routine(p) & HE_ROUTINE_AT_WORK) return false;
  const ch_t* c = figure(&p);
  if (!c || !handled_here(&p)) return false;
  if (!he_CheckWorkplace(&p, geb, room)) return false;
  return *geb != c->BuildingId;
}

void end_of_morning(Handlung* h, int season) {
  h->Next = gm_Now;
  gm_SetTimeOfDay(&h->Next, kEnd[season], 0, 0);
  he_SetI32(h->Data, 0, 0);
  h->State = 1;
}

void morning(Handlung* h) {
  const int season = season_index();
  bool walked = false;
  const bool early = gm_Now.hour < kStart[season] - 1;
  // From the start hour on the placing below treats everybody this pass
  // would, with the same commands; the figures are counted once, as no
  // figure comes or goes while the run only posts commands.
  const bool starting = gm_Now.hour >= kStart[season];
  const int figures = starting ? 0 : ch_CountCharacters(-1, 0);
  for (int s = 0; s < GM_PLAYERS && !starting; ++s) {
    PlayerRecord& p = gm_Players[s];
    int32_t geb = -1, room = -1;
    if (!to_work(p, &geb, &room)) continue;
    GebaeudeInst* work = gm_GetWorkplace(&p);
    if (!work) continue;
    if (gm_IsSpecialGebaeudeType(gm_GebTyp(work)) || !work->SceneObj) {
      place(p, geb, room);
      mark(p, HE_ROUTINE_AT_WORK, 0);
      he_SetI32(h->Data, 0, s);
      continue;
    }
    if (!early) continue;
    const PlayerRecord* occ = work->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(work->Occupant);
    if (human(occ) || figures >= kMaxFigures) continue;
    float from[3], to[3];
    if (!figure_position(figure(&p), from) || !position_of(work, to)) continue;
    if (distance(from, to) >= kWalkReach) continue;
    cm_RequestStopChrScript(p.PlayerID);
    cm_RequestChrGotoBuilding(p.PlayerID, geb, room, nullptr, 0, "Go to work");
    mark(p, HE_ROUTINE_AT_WORK, 0);
    he_SetI32(h->Data, 0, s);
    walked = true;
    break;
  }
  if (walked) {
    h->Next = gm_Now;
    gm_AddTime(&h->Next, 0, 5, 0);
  }
  if (gm_Now.hour < kStart[season]) return;
  for (int s = 0; s < GM_PLAYERS; ++s) {
    PlayerRecord& p = gm_Players[s];
    int32_t geb = -1, room = -1;
    if (!to_work(p, &geb, &room)) continue;
    place(p, geb, room);
    mark(p, HE_ROUTINE_AT_WORK, 0);
  }
  end_of_morning(h, season);
}

int collect_taverns(GebaeudeInst** out) {
  int n = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, (int)TYPE_TAVERN); g && n < kMaxTaverns;
       g = gm_FindNextGebaeude())
    if (g->Occupant != GM_NO_SLOT && g->SceneObj) out[n++] = g;
  return n;
}

// The evening's candidate: where it goes after work, when that is not where
// the figure stands.
bool to_home(const PlayerRecord& p, int32_t* geb, int32_t* room, bool* human_employer) {
  if (!used(p) || !(p.Beruf || p.ArbeiterKlasse) || !p.Arbeitsplatz || !p.Figur) return false;
  if (routine(p) & HE_ROUTINE_HOME) return false;
  GebaeudeInst* work = gm_GetWorkplace(&p);
  if (!work) return false;
  const int t = gm_GebTyp(work);
  if (t == TYPE_HIDEOUT || t == TYPE_CAMP || t == TYPE_GUARD) return false;
  const ch_t* c = figure(&p);
  if (!c || !handled_here(&p)) return false;
  if (!he_FindWalkTarget(&p, geb, room, nullptr)) return false;
  if (*geb == c->BuildingId && *room == c->RoomId) return false;
  const PlayerRecord* occ = work->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(work->Occupant);
  *human_employer = human(occ);
  return true;
}

// Sends one person away for the evening: 1 when a walk went out, 0 when
// nothing did, -1 when the home walk waits for a later run.
int send_evening(PlayerRecord& p, int32_t geb, int32_t room, int count, GebaeudeInst* const* taverns,
                 int walks_sent, bool capped) {
  if (room != -1 && capped && walks_sent >= kMaxHomeWalks) return -1;
  cm_RequestStopChrScript(p.PlayerID);
  int sent = 0;
  if (count > 0 && gm_GetPlayerCash(&p) > kTavernCash && sim_DriverRandom(2) == 1) {
    int32_t tg = -1, tr = -1;
    if (he_ChooseWirtshaus(&p, count, taverns, &tg, &tr)) {
      cm_RequestChrGotoBuilding(p.PlayerID, tg, tr, nullptr, 0, "Go to wirtshaus");
      sent = 1;
    }
  } else {
    cm_RequestChrGotoBuilding(p.PlayerID, geb, room, nullptr, room == -1 ? 1 : 0, "Go home");
    sent = 1;
  }
  mark(p, HE_ROUTINE_HOME, HE_ROUTINE_AT_WORK);
  return sent;
}

void place_evening(PlayerRecord& p, int32_t geb, int32_t room, int count, GebaeudeInst* const* taverns) {
  cm_RequestStopChrScript(p.PlayerID);
  if (count > 0 && gm_GetPlayerCash(&p) > kTavernCash && sim_DriverRandom(2) == 1) {
    int32_t tg = -1, tr = -1;
    if (he_ChooseWirtshaus(&p, count, taverns, &tg, &tr)) {
      cm_RequestChrMoveToUniverse(p.PlayerID, tg, tr, kEntry);
      cm_RequestChrWalkToDummy(p.PlayerID, tg, tr, "");
    }
  } else if (room == -1) {
    cm_RequestChrMoveToUniverse(p.PlayerID, geb, -1, kDoor);
  } else {
    cm_RequestChrMoveToUniverse(p.PlayerID, geb, room, kEntry);
    cm_RequestChrWalkToDummy(p.PlayerID, geb, room, "");
  }
  mark(p, HE_ROUTINE_HOME, HE_ROUTINE_AT_WORK);
}

// A person the evening treats, with where it goes: the passes below read
// these once per run, as nothing they depend on changes while the run only
// posts commands, except the person's own mark once it is sent.
struct EveningCandidate {
  int slot;
  int32_t geb, room;
  bool boss;
};

void evening(Handlung* h) {
  if ((he_Svc.game_mode() & HE_MODE_TUTORIAL) || h->Start.round != gm_Now.round) {
    he_Free(h);
    return;
  }
  GebaeudeInst* taverns[kMaxTaverns];
  const int count = collect_taverns(taverns);
  EveningCandidate cand[GM_PLAYERS];
  int n = 0;
  for (int s = 0; s < GM_PLAYERS; ++s) {
    EveningCandidate& k = cand[n];
    k.slot = s;
    k.geb = k.room = -1;
    k.boss = false;
    if (to_home(gm_Players[s], &k.geb, &k.room, &k.boss)) ++n;
  }
  int sent = 0;
  for (int i = 0; i < n; ++i) {
    const EveningCandidate& k = cand[i];
    if (!k.boss) continue;
    if (send_evening(gm_Players[k.slot], k.geb, k.room, count, taverns, sent, true) == 1) ++sent;
    he_SetI32(h->Data, 0, k.slot);
  }
  for (int i = 0; i < n && !sent; ++i) {
    const EveningCandidate& k = cand[i];
    if (k.boss) continue;
    if (send_evening(gm_Players[k.slot], k.geb, k.room, count, taverns, 0, false) == 1) ++sent;
    he_SetI32(h->Data, 0, k.slot);
  }
  if (sent) {
    h->Next = gm_Now;
    gm_AddTime(&h->Next, 0, 5, 0);
  }
  if (gm_Now.hour <= kEnd[season_index()] + 2) return;
  for (int i = 0; i < n; ++i) {
    PlayerRecord& p = gm_Players[cand[i].slot];
    if (routine(p) & HE_ROUTINE_HOME) continue;
    place_evening(p, cand[i].geb, cand[i].room, count, taverns);
  }
  he_Free(h);
}

}  // namespace

int he_WorkStartHour(int season) { return kStart[season < 0 ? 0 : season > 3 ? 3 : season]; }
int he_WorkEndHour(int season) { return kEnd[season < 0 ? 0 : season > 3 ? 3 : season]; }

int he_CheckWorkplace(const PlayerRecord* p, int32_t* geb_id, int32_t* room_id) {
  if (geb_id) *geb_id = -1;
  if (room_id) *room_id = -1;
  if (!p || !geb_id || !room_id) return 0;
  if (p->Kind == KIND_TOWN_PERSON || p->Kind == KIND_PASSER) return 0;
  GebaeudeInst* work = gm_GetWorkplace(p);
  const ch_t* c = figure(p);
  if (!work || !c || away(p->UiState) || p->Kerker) return 0;
  *geb_id = work->GebID;
  if (gm_IsSpecialGebaeudeType(gm_GebTyp(work))) {
    // Outside sites: the workers of the site's own works stand at its work
    // place, the others in its room.
    const bool works = p->UiState == 3 || p->UiState == 8 || p->UiState == 9;
    const int prot = works ? PROT_SITE_WORK : PROT_SITE_ROOM;
    ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(work), 2, GM_OK_PROT, prot, GM_OK_DEEP);
    const int32_t id = o ? o->ObjID : -1;
    if (c->BuildingId == work->GebID && c->RoomId == id) return 0;
    *room_id = prot == PROT_SITE_ROOM ? -1 : id;
    return 1;
  }
  if (c->BuildingId == work->GebID) return 0;
  ObjektInst* main = gm_GetGebaeudeMainObjekt(work);
  *room_id = main ? main->ObjID : 0;
  return 1;
}

int he_ChooseWirtshaus(const PlayerRecord* p, int count, GebaeudeInst* const* taverns, int32_t* geb_id,
                       int32_t* room_id) {
  if (geb_id) *geb_id = -1;
  if (room_id) *room_id = -1;
  if (!p || !taverns || count <= 0 || !geb_id || !room_id) return 0;
  if (count > kMaxTaverns) count = kMaxTaverns;
  float home[3];
  const bool has_home = position_of(gm_GetResidence(p), home);
  float d[kMaxTaverns];
  float m = 0.01f;
  for (int i = 0; i < count; ++i) {
    float at[3];
    d[i] = 0.0f;
    if (!taverns[i] || (taverns[i]->Flags & 0x0001) || !has_home || !position_of(taverns[i], at)) continue;
    d[i] = distance(home, at);
    if (d[i] > m) m = d[i];
  }
  int best = -1;
  float best_score = 0.0f;
  for (int i = 0; i < count; ++i) {
    if (!taverns[i]) continue;
    const float score =
        0.0125f * (float)gm_GetGebaeudeSlotValue(taverns[i], kTavernSlotClass, true) + (1.0f - d[i] / m);
    if (best < 0 || score > best_score) {
      best = i;
      best_score = score;
    }
  }
  if (best < 0) return 0;
  GebaeudeInst* g = taverns[best];
  *geb_id = g->GebID;
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, (int)PROT_TAPROOM, GM_OK_DEEP);
  *room_id = room ? room->ObjID : -1;
  return g->SceneObj ? 1 : 0;
}

void he_AllocSimPersonal(Handlung* h) {
  he_SetI32(h->Data, 4, 3);
  he_SetI32(h->Data, 0, 0);
  h->Start = gm_Now;
  h->Next = gm_Now;
  gm_SetTimeOfDay(&h->Next, 6, 15, 0);
}

void he_RunSimPersonal(Handlung* h) {
  switch (h->State) {
    case 0: morning(h); return;
    case 1: evening(h); return;
    case -1:
    case -2: he_Free(h); return;
    default: return;
  }
}
