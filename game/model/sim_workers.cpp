// Workers, homes and walk targets: the search for a person without a job,
// the nearest home with a free place, the entrance where a figure appears,
// and where a person walks when its work ends. These run inside command
// executors and action steps, alike on every machine.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cm_replay.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "gm_sim_later.h"
#include "lc_scene.h"
#include "nt.h"
#include "sim.h"
#include "tb.h"

namespace {
// Finds homes, workers and walk targets by scanning the building and person tables, and puts
// persons into buildings as figures. A house counts its residents in Daten[0] while the person
// holds a handle in Wohnung, so a move between houses must change both. The candidate search also
// writes a reservation and the walk search may advance a cursor, so repeating either call can give
// another result.
enum { RESIDENCE = 1, FAMILY_RESIDENCE = 2, SHELTER = 22, FLAG_RESERVED = 0x2000, GEB_BUILDING = 1 };
int g_walk_cursor = 0;
bool scene_pos(const GebaeudeInst* g, float out[3]) {
  return g && g->SceneObj && gm_Svc.scene_pos && gm_Svc.scene_pos(g->SceneObj, out);
}
}  // namespace

// Gives 0 for a full house and also for a building that cannot take residents at all. With a
// capacity of 4, three residents leave 1 place; five give 0, not -1.
int sim_FreePlaces(const GebaeudeInst* g) {
  if (!g || !g->Prot || gm_GebTyp(g) != RESIDENCE || (g->Flags & GEB_BUILDING)) return 0;
  uint16_t row[4] = {};
  if (!sim_GetHouseCapacity(g->Prot, row)) return 0;
  int n = row[0] - g->Daten[0];
  return n > 0 ? n : 0;
}

// A capacity of 0 counts as full, which also avoids a division by zero.
static double occupancy(const GebaeudeInst* g) {
  uint16_t row[4] = {};
  sim_GetHouseCapacity(g->Prot, row);
  return row[0] ? static_cast<double>(g->Daten[0]) / row[0] : 1.0;
}

// Compares straight distances where both workplace and house have a scene position, otherwise the
// share of places taken. Only when no residence has a free place does it draw a random shelter;
// null means there was none either.
GebaeudeInst* sim_FindResidenceFor(GebaeudeInst* workplace) {
  float wp[3];
  bool has_wp = scene_pos(workplace, wp);
  GebaeudeInst* best = nullptr;
  double best_d = 1e8;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (sim_FreePlaces(g) <= 0) continue;
    float hp[3];
    if (has_wp && scene_pos(g, hp)) {
      double dx = hp[0] - wp[0], dy = hp[1] - wp[1], dz = hp[2] - wp[2];
      double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (d < best_d) {
        best_d = d;
        best = g;
      }
    } else if (!best || occupancy(g) < occupancy(best)) {
      best = g;
    }
  }
  if (best) return best;
  GebaeudeInst* shelters[16];
  int n = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && n < 16; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || gm_GebTyp(g) != SHELTER) continue;
    if (g->Flags & GEB_BUILDING) break;
    shelters[n++] = g;
  }
  return n ? shelters[RandomInt(n)] : nullptr;
}

int sim_FindNearestResidence(int, GebaeudeInst* workplace, GebaeudeInst** out) {
  if (!out) return 0;
  *out = sim_FindResidenceFor(workplace);
  return 1;
}

// Only RESIDENCE buildings are counted and limited; others take a person without a check of
// places. The free place is tested before the old home is left, so a refusal changes nothing.
int sim_AssignResidence(PlayerRecord* p, GebaeudeInst* g) {
  if (!p || !g || !g->Prot) return 0;
  bool counted = gm_GebTyp(g) == RESIDENCE;
  if (counted && sim_FreePlaces(g) <= 0) return 0;
  if (GebaeudeInst* old = gm_GetResidence(p)) {
    if (old == g) return 1;
    if (gm_GebTyp(old) == RESIDENCE && old->Daten[0] > 0) --old->Daten[0];
  }
  p->Wohnung = gm_GebHandle(g);
  if (counted) ++g->Daten[0];
  return 1;
}

// The candidates this machine chose for a hire, for the round: the search
// runs where the hire is asked, on one machine, and the person record is
// every machine's, so the choice is kept here until the hire's command
// gives the person his workplace.
namespace {
// Person and round must both match, so an entry lapses by itself when the slot goes to another
// person or the round changes: one made in round 7 no longer blocks in round 8.
struct Reservation {
  int32_t person = -1;
  int round = -1;
};
Reservation s_reserved[GM_PLAYERS];

// Slot is used as an index here, so the caller must first rule out values from GM_PLAYERS up.
bool reserved(const PlayerRecord& p) {
  const Reservation& r = s_reserved[p.Slot];
  return (p.Flags456 & FLAG_RESERVED) || (r.person == p.PlayerID && r.round == gm_Now.round);
}
}  // namespace

void sim_ClearReservations() {
  for (Reservation& r : s_reserved) r = Reservation{};
}

// Takes the first match in table order and reserves it, so a second call in the same round passes
// over that person.
PlayerRecord* sim_FindCandidate(GebaeudeInst* workplace, int klasse, int beruf) {
  PlayerRecord* occ = workplace ? gm_GetPlayerBySlot(workplace->Occupant) : nullptr;
  if (!klasse && !beruf) return nullptr;
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot >= GM_PLAYERS || (p.Kind != 0 && p.Kind != 1) || reserved(p) || p.Arbeitsplatz) continue;
    if (klasse) {
      // A person of class 0 fits any requested class, but still needs the age and the exact beruf.
      if (p.ArbeiterKlasse != klasse && p.ArbeiterKlasse != 0) continue;
      if (p.Age < p.VitCrossAge || p.Beruf != beruf) continue;
      int s = gm_SexOfArbeiterKlasse(klasse);
      if (s != 2 && s != p.Sex) continue;
    } else {
      if (p.Beruf != beruf) continue;
      int s = gm_SexOfBeruf(beruf);
      if (s != 2 && s != p.Sex) continue;
    }
    // A relation of -29 to the workplace's occupant still passes, -30 does not.
    if (occ && gm_GetRelation(occ->Slot, p.Slot) < -29) continue;
    s_reserved[p.Slot] = Reservation{p.PlayerID, gm_Now.round};
    return &p;
  }
  return nullptr;
}

int sim_FindWorkerCandidate(GebaeudeInst* workplace, int klasse, int beruf, PlayerRecord** out) {
  if (!out) return 0;
  *out = sim_FindCandidate(workplace, klasse, beruf);
  return 1;
}

// Prototype 288 is tried only when the one for the building type is missing; the result can still
// be null.
ObjektInst* sim_GetEntryObjekt(GebaeudeInst* g) {
  if (!g || !g->Prot) return nullptr;
  int prot = gm_GebTyp(g) == FAMILY_RESIDENCE ? 19 : 18;
  ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, prot);
  if (!o) o = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, 288);
  return o;
}

// The ids are preset to -1, so they are defined on every return. Only a home sets obj_id; a person
// without one gets a building from the scan and no entrance.
GebaeudeInst* sim_GetWalkTargetGebaeude(const PlayerRecord* p, int32_t* geb_id, int32_t* obj_id) {
  if (geb_id) *geb_id = -1;
  if (obj_id) *obj_id = -1;
  if (!p) return nullptr;
  if (GebaeudeInst* home = gm_GetResidence(p)) {
    ObjektInst* e = sim_GetEntryObjekt(home);
    if (geb_id) *geb_id = home->GebID;
    if (obj_id) *obj_id = e ? e->ObjID : -1;
    return home;
  }
  for (int n = 0; lpGebaeudeINST && n < GM_GEB_INST; ++n) {
    int i = (g_walk_cursor + n) % GM_GEB_INST;
    GebaeudeInst* g = &lpGebaeudeINST[i];
    int t = gm_GebTyp(g);
    if (!g->Prot || (t != 3 && t != 15 && t != 22)) continue;
    // The next search starts behind this building, so persons without a home are spread over the
    // matching buildings in turn.
    g_walk_cursor = (i + 1) % GM_GEB_INST;
    if (geb_id) *geb_id = g->GebID;
    return g;
  }
  return nullptr;
}

// A person has at most one figure, so a second call fails while Figur is set. A room_id of -1
// means no room, and the figure is then created at the door dummy; the person's record is written
// only after creation succeeded.
int sim_SpawnFigureAtGebaeude(PlayerRecord* p, GebaeudeInst* g, int32_t room_id) {
  if (!p || p->Slot == GM_NO_SLOT || p->Figur || !g || !g->Prot) return 0;
  ObjektInst* room = nullptr;
  if (room_id != -1) {
    room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_ID, room_id, GM_OK_DEEP);
    if (!room) return 0;
  }
  int universe = gm_IsSpecialGebaeudeType(gm_GebTyp(g)) ? init_GetGebaeudeUniverse(g)
                 : room                                ? init_GetObjektUniverse(room)
                                                       : 0;
  if (universe < 0) return 0;
  const AppearanceRow* row = sim_GetAppearanceRow(p->Slot);
  uint32_t fig = sim_Svc.create_figure
                     ? sim_Svc.create_figure(p, row->model, universe, g, room ? nullptr : "dummy_TUER")
                     : 0;
  if (!fig) return 0;
  p->Figur = fig;
  snprintf(p->Model, sizeof p->Model, "%.*s", static_cast<int>(sizeof p->Model - 1), row->model);
  sim_SelectHead(p);
  return 1;
}

// Bit 1 of flags picks an existing person instead of creating one, bit 2 then overwrites that
// person's beruf and klasse, and bit 4 adds a figure at the workplace. A figure that cannot be
// made does not fail the call: the person is returned all the same.
PlayerRecord* sim_GetWorkerEx(int flags, int kind, int age, int beruf, int klasse, GebaeudeInst* workplace) {
  PlayerRecord* p = nullptr;
  if (flags & 1) {
    uint16_t s = sim_PickRandomPlayer(age);
    p = s == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(s);
    if (p && (flags & 2)) {
      p->Beruf = static_cast<uint8_t>(beruf);
      p->ArbeiterKlasse = static_cast<uint8_t>(klasse);
    }
  } else {
    uint16_t s = gm_CreatePlayer(kind, -1, -1, age, nullptr, beruf, klasse, 2);
    p = s == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(s);
  }
  if (!p) return nullptr;
  if ((flags & 4) && workplace) sim_SpawnFigureAtGebaeude(p, workplace, -1);
  return p;
}

PlayerRecord* sim_GetWorker(int playermode, int beruf, int klasse, GebaeudeInst* home) {
  return sim_GetWorkerEx(4, playermode, 18, beruf, klasse, home);
}

// Moves the person's Wohnung and the resident counts; Arbeitsplatz is not touched. A full building
// or the present home returns 0 before anything changes.
int sim_AssignWorkplace(PlayerRecord* p, GebaeudeInst* g) {
  if (!p || !g) return 0;
  uint16_t row[4];
  if (!sim_GetHouseCapacity(g->Prot, row) || g->Daten[0] >= row[0]) return 0;
  GebaeudeInst* old = gm_GetResidence(p);
  if (old == g) return 0;
  if (old && old->Daten[0] > 0) old->Daten[0]--;
  g->Daten[0]++;
  p->Wohnung = gm_GebHandle(g);
  return 1;
}
