// Which timed action a person works on: the participant lists and worker
// counts of the actions, moving a person from one action to another, the
// door tests of persons and carts, and the icons of what a person does.
//
// The lists, counts and the person's action link change directly on the
// machine that runs the change (every machine runs it inside an executor or
// an action); only the activity type and, for the listed types, the ended
// action itself travel as commands.
#include <cmath>
#include <cstring>

#include "ch.h"
#include "ch_figure.h"
#include "cm.h"
#include "cmb.h"
#include "cmb_weapons.h"
#include "d3.h"
#include "evt.h"
#include "gm.h"
#include "he_pool.h"
#include "lc_scene.h"
#include "lc_universe.h"
#include "sv_control.h"

namespace {

enum {
  TYPE_TOWN_GUARD = 19, TYPE_WORK_ANY_HOUR = 4, TYPE_CHURCH = 7, TYPE_MARKET = 10,
  CHR_DOOR = 750, CART_DOOR = 650, CART_DOOR_MARKET = 1950, CART_DOOR_NO_DUMMY = 3250,
};
constexpr char kLabel[] = "sv_ChangePlayerHE";

// Start and end hour of the working day by season (spring .. winter).
constexpr int kWorkStart[4] = {8, 7, 8, 9};
constexpr int kWorkEnd[4] = {20, 21, 20, 19};

uint16_t data_u16(const Handlung* h, int offset) {
  uint16_t v;
  memcpy(&v, h->Data + offset, sizeof v);
  return v;
}

// The types whose worker counts follow their participants.
bool counts_workers(int type) {
  return type == HE_ABBAU || type == HE_PRODUKTION || type == HE_VORKOMMEN_SUCHEN ||
         type == HE_NEUE_VORKOMMEN_SUCHEN || type == 20 || type == 21;
}

ch_t* figure_of(const PlayerRecord* p) { return p && p->Figur ? ch_FromHandle(p->Figur) : nullptr; }

// The name of a script without its folder and extension.
bool script_is_pause(const ch_t* f) {
  if (!f || f->ScriptId < 0) return false;
  const evt_t* s = evt_GetScript(f->ScriptId);
  if (!s) return false;
  const char* base = s->Name;
  for (const char* c = s->Name; *c; ++c)
    if (*c == '/' || *c == '\\') base = c + 1;
  size_t n = strcspn(base, ".");
  return n == 5 && (strncmp(base, "pause", 5) == 0 || strncmp(base, "Pause", 5) == 0);
}

void world_pos(const d3_Object* o, float out[3]) { d3_GetWorldPosition(o, o->Position, out); }

// The world position of the building's door marker, else of the building.
bool door_pos(d3_Object* building, float out[3]) {
  d3_Object* d = d3_FindObject(building, D3_MASK_POINT | D3_MASK_MESH | D3_MASK_HIDDEN | D3_MASK_DUMMY, nullptr,
                               "dummy_TUER");
  world_pos(d ? d : building, out);
  return d != nullptr;
}

bool within(const float a[3], const float b[3], float tolerance) {
  for (int k = 0; k < 3; ++k)
    if (fabsf(a[k] - b[k]) > tolerance) return false;
  return true;
}

// The figure into the room's universe and then to one of its dummies.
void move_figure(PlayerRecord* p, GebaeudeInst* g, ObjektInst* room) {
  ch_t* f = figure_of(p);
  if (!f || !g) return;
  const int universe = room->ObjProt == OBJ_OUTER_ROOM ? init_GetGebaeudeUniverse(g) : init_GetObjektUniverse(room);
  const int type = gm_GebTyp(g);
  const bool any_hour = type == TYPE_WORK_ANY_HOUR || type == TYPE_TOWN_GUARD;
  if (!any_hour && !sv_IsWorkingHour(&gm_Now)) return;
  if (universe < 0 || universe >= D3_UNIVERSES) return;
  if (f->Universe == &d3_Universes[universe]) return;
  ch_AddAction(p->Figur, CH_ACT_TO_UNIVERSE, universe, g->GebID, room->ObjID, nullptr, nullptr, kLabel, 0, nullptr);
  ch_AddAction(p->Figur, CH_ACT_ENTER_ROOM, universe, 0, 0, nullptr, nullptr, kLabel, 0, nullptr);
  ch_StopScript(p->Figur);
}

// What leaving an action does to it, by its type.
void leave_action(PlayerRecord* p, Handlung* h) {
  sv_RemoveHEParticipant(p->Slot, h);
  switch (h->Typ) {
    case HE_ABBAU:
    case HE_PRODUKTION:
    case HE_VORKOMMEN_SUCHEN:
    case HE_NEUE_VORKOMMEN_SUCHEN:
      sv_CountQualifiedWorkers(h);
      break;
    case 20:
    case 21:
      // Gathering with nobody left ends at its next run, which is now.
      sv_CountQualifiedWorkers(h);
      if (sv_CountHEParticipants(h) == 0) {
        h->Next = gm_Now;
        cm_RequestSetHE(h->State, h->Id);
      }
      break;
    case HE_SPIELER_TRAINIEREN:
      he_Free(h);
      break;
    case 40:
      if (p->Figur) ch_StopScript(p->Figur);
      if (h->State < 3) {
        h->Next = gm_Now;
        h->State = -1;
      }
      break;
    case 72:
    case 73:
    case 117:
      if (sv_CountHEParticipants(h) == 0) cm_RequestSetHE(h->State, h->Id);
      break;
    default:
      break;
  }
}

}  // namespace

int sv_IsWorkingHour(const GameTime* t) {
  if (!t) return 0;
  int s = gm_GetSeason(t);
  if (s < 0 || s > 3) s = 0;
  return t->hour >= kWorkStart[s] && t->hour < kWorkEnd[s] ? 1 : 0;
}

int sv_AddHEParticipant(int slot, Handlung* h) {
  const PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p || !h) return 0;
  for (int i = 0; i < HE_PARTICIPANTS; ++i)
    if (h->Participants[i] == p->PlayerID) return 1;
  for (int i = 0; i < HE_PARTICIPANTS; ++i)
    if (h->Participants[i] == -1) {
      h->Participants[i] = p->PlayerID;
      return 1;
    }
  return 0;
}

int sv_RemoveHEParticipant(int slot, Handlung* h) {
  const PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p || !h) return 0;
  int removed = 0;
  for (int i = 0; i < HE_PARTICIPANTS; ++i)
    if (h->Participants[i] == p->PlayerID) {
      h->Participants[i] = -1;
      removed = 1;
    }
  return removed;
}

int sv_CountHEParticipants(const Handlung* h) {
  if (!h) return 0;
  int n = 0;
  for (int i = 0; i < HE_PARTICIPANTS; ++i) n += h->Participants[i] != -1;
  return n;
}

int sv_ChangePlayerHE(GebaeudeInst* geb, ObjektInst* room, int slot, Handlung* action) {
  if (slot < 0 || slot >= GM_PLAYERS) return 0;
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return 0;
  Handlung* old = p->Handlung != 0 && p->Handlung != -1 ? he_FindById(p->Handlung) : nullptr;
  if (old == action) return 0;
  // The part of a run that only the driving machine of a network game does
  // binds and releases persons by command, so that the participants change
  // on every machine at the same place of the command order.
  if (!geb && !room && he_InDrivenRun(action ? action : old)) return cm_RequestChangePlayerHe(p->PlayerID, 0, action ? action->Id : 0) >= 0;
  if (!geb) geb = gm_GetWorkplace(p);
  if (room) move_figure(p, geb, room);

  if (old) {
    leave_action(p, old);
  } else if (script_is_pause(figure_of(p))) {
    ch_StopScript(p->Figur);
  }
  if (action) {
    sv_AddHEParticipant(slot, action);
    if (counts_workers(action->Typ)) sv_CountQualifiedWorkers(action);
  }
  if ((old || action) && !(action && action->Typ == 0)) {
    const uint8_t type = action ? action->Typ : 0;
    if (cm_BeginFieldPatch(p, p->PlayerID) && !cm_AddFieldSet(1, 1, offsetof(PlayerRecord, UiState), &type))
      cm_RequestSetFields();
  }
  p->Handlung = action ? action->Id : 0;
  return 1;
}

int sv_IsChrAtDoor(const PlayerRecord* p, const GebaeudeInst* g) {
  if (!p || !g) return 0;
  ch_t* f = figure_of(p);
  d3_Object* building = g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
  if (building && f && f->Mesh) {
    float door[3], at[3];
    door_pos(building, door);
    world_pos(f->Mesh, at);
    return within(at, door, CHR_DOOR) && !f->Queue ? 1 : 0;
  }
  return f && f->BuildingId == g->GebID ? 1 : 0;
}

int sv_IsKarrenAtDoor(const ObjektInst* cart, const GebaeudeInst* g) {
  if (!cart || !g) return 0;
  ch_t* f = cart->Figur ? ch_FromHandle(cart->Figur) : nullptr;
  if (!f || !f->Mesh) return 0;
  // A cart sent to an outside site drives on through its gate into the
  // site's own universe once it reaches the door: it stands inside then,
  // and that is past the door. Inside any other building it is at no door.
  if (f->Universe != &d3_Universes[0]) return f->BuildingId == g->GebID ? 1 : 0;
  d3_Object* building = g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
  if (building) {
    float door[3], at[3];
    float tolerance = gm_GebTyp(g) == TYPE_MARKET ? CART_DOOR_MARKET : CART_DOOR;
    if (!door_pos(building, door)) tolerance = CART_DOOR_NO_DUMMY;
    world_pos(f->Mesh, at);
    return within(at, door, tolerance) ? 1 : 0;
  }
  return f->BuildingId == g->GebID ? 1 : 0;
}

int sv_GetActivityText(const PlayerRecord* p, int icons[SV_ACTIVITY_ICONS]) {
  if (!p || !icons) return 0;
  int n = 0;
  const Handlung* h = p->Handlung != 0 && p->Handlung != -1 ? he_FindById(p->Handlung) : nullptr;
  auto icon = [&](int entry) {
    if (n < SV_ACTIVITY_ICONS) icons[n++] = entry;
  };
  auto object = [&](int prot) { icon(206 + prot); };
  if (h) {
    switch (h->Typ) {
      case HE_ABBAU: icon(1196); object(data_u16(h, 0)); break;
      case HE_PRODUKTION: {
        const int t = gm_GebTyp(gm_GetWorkplace(p));
        icon(t == 7 ? 1203 : t == 8 || t == 14 ? 1201 : 1194);
        object(data_u16(h, 0));
        break;
      }
      case HE_VORKOMMEN_SUCHEN: icon(1195); object(data_u16(h, 0)); break;
      case HE_NEUE_VORKOMMEN_SUCHEN: icon(1195); break;
      case 20: case 21: icon(1195); object(data_u16(h, 2)); break;
      case HE_SPIELER_TRAINIEREN: icon(1204); break;
      case 40: icon(1194); object(data_u16(h, 16)); break;
      case 60: icon(1199); break;
      case 63: case 73: icon(1205); break;
      case HE_GEB_SPIONAGE: icon(1198); break;
      case 67: case 97: case 100: case 101: icon(1202); break;
      case 72: case 117: icon(1197); break;
      case 98: icon(1209); break;
      case 108: icon(1200); break;
      default: break;
    }
  }
  const WeaponRow* weapon = cmb_GetCarriedWeapon(p);
  if (weapon && weapon->prototype > 0) object(weapon->prototype);
  return n;
}
