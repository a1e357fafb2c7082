// The figure entry points of the commands that queue work for persons'
// figures: actions with their target, label and walk flags, dummies, gates,
// models, received path points, texture sets and the route to a building.
// Figures are named by handle; a handle that names no figure fails.
#include <cstdio>
#include <cstring>
#include <vector>

#include "ch.h"
#include "ch_figure.h"
#include "ch_scene_util.h"
#include "ch_walk.h"
#include "cm.h"
#include "d3_stock.h"
#include "d3sm.h"
#include "err.h"
#include "gm.h"
#include "lc_scene.h"
#include "lc_universe.h"

namespace {

using ch_scene::InUniverse;
using ch_scene::kDummyMask;
using ch_scene::kTown;
using ch_scene::world_pos;

bool valid_universe(int u) { return u >= 0 && u < D3_UNIVERSES; }

void label(ch_Action* e, const char* text) {
  if (e && text) snprintf(e->Tag, sizeof e->Tag, "%s", text);
}

// Sends the next two waypoints of the figure's walk to every machine; the
// other machines walk the same figure along them (command 79).
int send_path(ch_t* f) {
  ch_Action* e = f ? f->Queue : nullptr;
  if (!e || !f->Mesh || !e->Waypoints) return 0;
  const uint8_t* w = ch_WaypointData(e->Waypoints);
  const int cap = ch_WaypointCapacity(e->Waypoints);
  const int count = e->WayCount < cap ? e->WayCount : cap;
  if (!w || count <= 0 || e->WayIndex < 0 || e->WayIndex > count) return 0;
  std::vector<uint16_t> points(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) points[i] = static_cast<uint16_t>(w[2 * i] | (w[2 * i + 1] << 8));
  return cm_RequestChrPath(f->Mesh->Name, points.data(), count, e->WayIndex) >= 0;
}

// The walks that share their path go out through the command layer as soon
// as the figures and the commands are linked into one program.
const bool s_sender = (ch_SendPath = send_path, true);

}  // namespace

uint32_t ch_AddAction(uint32_t figure, int type, int32_t a, int32_t b, int32_t c, const char* target_name,
                      const float* target_pos, const char* callback, int flags, const char* follow) {
  ch_t* f = ch_FromHandle(figure);
  if (!f || !f->Mesh) {
    err_Messagef("ch_AddAction(): figure %u not found", figure);
    return 0;
  }
  ch_Action* e = ch_AddAction(f, type, a, b, c);
  if (!e) return 0;
  label(e, callback);
  if (e->Type == CH_ACT_UNIVERSE) {
    if (target_pos) {
      e->UsePos = 1;
      memcpy(e->Pos, target_pos, sizeof e->Pos);
    } else if (target_name) {
      snprintf(e->Name, sizeof e->Name, "%s", target_name);
    }
  } else if (e->Type == CH_ACT_WALK || e->Type == CH_ACT_PATH) {
    if (flags & CH_WALK_SEARCH) e->WalkFlags |= CH_WF_SEND;
    if ((flags & CH_WALK_FOLLOW) && follow && follow[0]) {
      e->WalkFlags |= CH_WF_FOLLOW;
      snprintf(e->FollowName, sizeof e->FollowName, "%s", follow);
    }
  }
  (void)s_sender;
  return ch_EntryHandle(e);
}

int ch_FindDummy(int universe, const char* name) {
  if (!valid_universe(universe) || !name || !name[0]) return -1;
  InUniverse in(universe);
  return d3_FindObject(nullptr, kDummyMask, nullptr, name) ? 1 : 0;
}

int ch_WalkToDummy(uint32_t figure, int universe, const char* dummy, const char* tag) {
  ch_t* f = ch_FromHandle(figure);
  if (!f || !f->Mesh || !valid_universe(universe) || !dummy) return 0;
  ch_Action* e;
  {
    InUniverse in(universe);
    d3_Object* o = d3_FindObject(nullptr, kDummyMask, nullptr, dummy);
    if (!o) {
      err_Messagef("ch_WalkToDummy(): no dummy %s in universe %i", dummy, universe);
      return 0;
    }
    e = ch_WalkToDummy(f, o);
  }
  label(e, tag);
  return e ? 1 : 0;
}

// The gate dummy of a room object: "dummy_gate_ob_" and the upper-cased
// name of its prototype; the main room's for none.
static void gate_of(const ObjektInst* room, char* out, size_t size) {
  const ObjektProt* op = room && room->ObjProt != OBJ_OUTER_ROOM ? gm_ObjProt(room->ObjProt) : nullptr;
  if (!op) {
    snprintf(out, size, "dummy_gate_ob_AUSSEN_RAUM");
    return;
  }
  char upper[33] = {};
  for (int i = 0; i < 32 && op->Name[i]; ++i)
    upper[i] = static_cast<char>(op->Name[i] >= 'a' && op->Name[i] <= 'z' ? op->Name[i] - 32 : op->Name[i]);
  snprintf(out, size, "dummy_gate_ob_%s", upper);
}

int ch_UseGate(uint32_t figure, const char* from, const char* to, int universe, int32_t geb_id, int32_t room_id,
               const char* callback) {
  ch_t* f = ch_FromHandle(figure);
  if (!f || !f->Mesh || !to || !valid_universe(universe)) return 0;
  char gate[64];
  if (from) snprintf(gate, sizeof gate, "%s", from);
  else gate_of(f->RoomId == -1 ? nullptr : gm_GetObjektById(f->RoomId), gate, sizeof gate);
  // The gate is walked to where the figure stands; the entrance is where it
  // comes out in the target universe.
  ch_Action* e = ch_UseGate(f, to, gate, universe, geb_id, room_id);
  label(e, callback);
  return e ? 1 : 0;
}

int ch_UniverseBusy(int universe) {
  if (!valid_universe(universe)) return -1;
  return d3_Universes[universe].Reserved ? 1 : 0;
}

int ch_GetDummyWorldPos(uint32_t scene_obj, const char* dummy, float out[3]) {
  d3_Object* o = init_SceneObject(scene_obj);
  if (!o || !dummy || !out) return 0;
  d3_Object* d = d3_FindObject(o, kDummyMask, nullptr, dummy);
  if (!d) return 0;
  world_pos(d, out);
  return 1;
}

int ch_ChangeModel(uint32_t figure, const char* model) {
  ch_t* f = ch_FromHandle(figure);
  if (!f || !model || !model[0]) return 0;
  return ch_ChangeMesh(f, model);
}

int ch_SetPathPoints(uint32_t figure, int32_t index, int32_t count, const uint16_t* points, int n) {
  ch_t* f = ch_FromHandle(figure);
  ch_Action* e = f ? f->Queue : nullptr;
  if (!e || e->Type != CH_ACT_PATH || index < 0 || count < 0 || n < 0 || (n > 0 && !points)) return 0;
  // Before its first run the walk has no buffer yet; the points then come
  // again with the next leg.
  uint8_t* w = ch_WaypointData(e->Waypoints);
  const int cap = ch_WaypointCapacity(e->Waypoints);
  if (!w || cap <= 0) return 1;
  e->WayCount = count < cap ? count : cap;
  for (int i = 0; i < n; ++i) {
    const int k = index + i;
    if (k >= e->WayCount) break;
    w[2 * k] = static_cast<uint8_t>(points[i] & 0xFF);
    w[2 * k + 1] = static_cast<uint8_t>(points[i] >> 8);
  }
  return 1;
}

int ch_SelectFigureTextureSet(uint32_t figure, int universe) {
  ch_t* f = ch_FromHandle(figure);
  if (!f || !f->Mesh) return 0;
  // Town figures keep their set.
  if (universe == kTown || !f->Universe || f->Universe == &d3_Universes[kTown]) return 1;
  const PlayerRecord* p = nullptr;
  for (const PlayerRecord& q : gm_Players)
    if (q.Slot != GM_NO_SLOT && q.Figur == figure) p = &q;
  if (!p) return 0;
  const d3_StockObject* so = f->Mesh->Model ? static_cast<const d3_StockObject*>(f->Mesh->Model->Stock) : nullptr;
  const int n = so && so->SetCount > 0 ? so->SetCount : 1;
  const uint32_t id = static_cast<uint32_t>(p->PlayerID);
  f->TextureSet = static_cast<uint8_t>(n > 4 ? id & 3 : id % static_cast<uint32_t>(n));
  if (f->BuildingId == ch_ShownBuilding && f->Mesh->Model) SelectTextureSet(f->Mesh, f->Mesh->Model, f->TextureSet, 1);
  return 1;
}

// ---------------------------------------------------------------- routes

namespace {

bool has_interior(const GebaeudeInst* g) { return g && !gm_IsSpecialGebaeudeType(gm_GebTyp(g)); }

// The universe of a room of a building: a side room has its own, the main
// room is the building's.
int universe_of(const GebaeudeInst* g, const ObjektInst* room) {
  if (room && room->ObjProt != OBJ_OUTER_ROOM) return init_GetObjektUniverse(room);
  return init_GetGebaeudeUniverse(g);
}

struct Route {
  ch_t* f;
  uint32_t h;
  const char* callback;

  ch_Action* add(int type, int32_t a = 0, int32_t b = 0, int32_t c = 0) {
    ch_Action* e = ch_AddAction(f, type, a, b, c);
    label(e, callback);
    return e;
  }
  void get_up() {
    if (f->Flags & CH_F_SITTING) {
      ch_GetUp(f, "sitzend/aufstehen");
      for (ch_Action* e = f->Queue; e; e = ch_NextAction(e))
        if (!ch_NextAction(e)) label(e, callback);
    }
  }
  // A walk to the cell of a dummy or object of a universe.
  bool walk_to(int universe, const d3_Object* o) {
    if (!o || !valid_universe(universe)) return false;
    d3_Supermap* map = ch_GetUniverseSupermap(&d3_Universes[universe]);
    float pos[3], h;
    int col, row;
    world_pos(o, pos);
    if (!map || !d3sm_3D2SuperMap(map, pos, &col, &row, &h)) return false;
    return add(CH_ACT_WALK, col, row, universe) != nullptr;
  }
  bool walk_to_dummy(int universe, const char* name) {
    if (!valid_universe(universe)) return false;
    InUniverse in(universe);
    return walk_to(universe, d3_FindObject(nullptr, kDummyMask, nullptr, name));
  }
  // Hidden, moved into a universe, shown again; null when the move cannot
  // be queued.
  ch_Action* move(int universe, int32_t geb_id, int32_t room_id, const char* target, const float* pos) {
    if (!valid_universe(universe)) {
      err_Messagef("cm_ExChrGotoBuilding(): Could not find universe... (building %i)", (int)geb_id);
      return nullptr;
    }
    add(CH_ACT_FADE, 0);
    ch_Action* e = add(CH_ACT_UNIVERSE, universe, geb_id, room_id);
    if (e && pos) {
      e->UsePos = 1;
      memcpy(e->Pos, pos, sizeof e->Pos);
    }
    if (e && target) snprintf(e->Name, sizeof e->Name, "%s", target);
    add(CH_ACT_FADE, 1);
    return e;
  }
};

// The world position of a dummy below a building's scene object, or of the
// object itself when it has no such dummy; false without an object.
bool door_of(const GebaeudeInst* g, const char* dummy, float out[3]) {
  d3_Object* o = g ? init_SceneObject(g->SceneObj) : nullptr;
  if (!o) return false;
  d3_Object* d = dummy ? d3_FindObject(o, kDummyMask, nullptr, dummy) : nullptr;
  world_pos(d ? d : o, out);
  return true;
}

ObjektInst* room_in(GebaeudeInst* g, int32_t room_id) {
  return room_id == -1 ? nullptr : gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_ID, room_id, GM_OK_DEEP);
}

}  // namespace

int ch_RouteToBuilding(uint32_t figure, int32_t target_geb, int32_t room_id, int no_room, const char* dummy,
                       const char* callback) {
  ch_t* f = ch_FromHandle(figure);
  GebaeudeInst* target = gm_GetGebaeudeById(target_geb);
  if (!f || !f->Mesh || !target) return 0;
  InUniverse keep(d3_CurrentUniverse());
  Route r{f, figure, callback};
  GebaeudeInst* start = f->BuildingId == -1 ? nullptr : gm_GetGebaeudeById(f->BuildingId);
  const bool outdoor_start = start && start->Prot == 68;

  // Out of the building the figure is in.
  if (start && has_interior(start)) {
    ObjektInst* room = f->RoomId == -1 ? nullptr : gm_GetObjektById(f->RoomId);
    if (room && room->ObjProt != OBJ_OUTER_ROOM) {
      ObjektInst* main_room = gm_GetGebaeudeHauptraum(start);
      char gate[64];
      gate_of(room, gate, sizeof gate);
      r.get_up();
      label(ch_UseGate(f, "dummy_gate_ob_AUSSEN_RAUM", gate, universe_of(start, main_room), start->GebID,
                       main_room ? main_room->ObjID : -1),
            callback);
    }
    if (target != start) {
      r.walk_to_dummy(init_GetGebaeudeUniverse(start), "dummy_TRANSPORTER_ENTRY");
      float door[3];
      bool have = door_of(start, "dummy_TUER", door) || door_of(target, "dummy_TUER", door);
      if (!r.move(kTown, -1, -1, nullptr, have ? door : nullptr)) return 0;
    }
  } else if (start && !outdoor_start) {
    r.get_up();
    if (f->Universe) r.walk_to_dummy(static_cast<int>(f->Universe - d3_Universes), "dummy_EINGANG");
    float door[3];
    bool have = door_of(start, "dummy_TUER", door);
    if (!have) err_Message("cm_ExChrGotoBuilding(): start->D3Object is NULL!");
    if (!r.move(kTown, -1, -1, "dummy_TUER", have ? door : nullptr)) return 0;
  }

  const bool inside = f->BuildingId == target->GebID;
  if (has_interior(target)) {
    ObjektInst* main_room = gm_GetGebaeudeHauptraum(target);
    ObjektInst* room = no_room ? nullptr : room_in(target, room_id);
    if (!room && !no_room) room = main_room;
    // Going to no room, a figure enters the building's own universe only
    // when the building has a scene of its own loaded there. A town
    // building's rooms are universes of their own and the building itself
    // has none: the figure stays in the town then, a cart at the building's
    // transporter place, and can drive on from there.
    const int own = init_BuildingEntry(target->Prot);
    const bool stays = !room && !(valid_universe(own) && own != kTown && !d3_Universes[own].Reserved);
    if (!inside) {
      d3_Object* o = init_SceneObject(target->SceneObj);
      d3_Object* at = nullptr;
      if (o && stays && dummy && dummy[0]) at = d3_FindObject(o, kDummyMask, nullptr, dummy);
      if (o && stays && !at && f->Cart) at = d3_FindObject(o, kDummyMask, nullptr, "dummy_TRANSPORTER");
      if (o && !at) at = d3_FindObject(o, kDummyMask, nullptr, "dummy_TUER");
      // Without a door (the market place) it goes to the building itself.
      if (!at && stays) at = o;
      r.walk_to(kTown, at);
    }
    if (stays) {
      // It stands where it walked to.
    } else if (!room) {
      r.move(own, target->GebID, -1, "dummy_TRANSPORTER", nullptr);
    } else if (room != main_room) {
      char gate[64];
      gate_of(room, gate, sizeof gate);
      // From the town the figure comes through the main room to the gate.
      if (!start && !inside)
        r.move(universe_of(target, main_room), target->GebID, main_room ? main_room->ObjID : -1,
               "dummy_TRANSPORTER_ENTRY", nullptr);
      label(ch_UseGate(f, gate, "dummy_EINGANG", universe_of(target, room), target->GebID, room->ObjID), callback);
    } else if (!inside) {
      const int u = universe_of(target, room);
      r.move(u, target->GebID, room->ObjID, "dummy_TRANSPORTER_ENTRY", nullptr);
      r.walk_to_dummy(u, f->Cart ? "dummy_TRANSPORTER" : "dummy_EINGANG");
    }
  } else {
    d3_Object* o = init_SceneObject(target->SceneObj);
    d3_Object* at = nullptr;
    if (o && dummy && dummy[0]) at = d3_FindObject(o, kDummyMask, nullptr, dummy);
    if (o && !at && f->Cart) at = d3_FindObject(o, kDummyMask, nullptr, "dummy_TRANSPORTER");
    if (o && !at) at = d3_FindObject(o, kDummyMask, nullptr, "dummy_TUER");
    r.walk_to(kTown, at ? at : o);
    if (!no_room) {
      int universe = kTown;
      int32_t geb = -1, rid = -1;
      ObjektInst* room = room_in(target, room_id);
      if (room_id == -1) {
        err_Message("cm_ExChrGotoBuilding(): invalid room-id (cm_ID_NONE)");
      } else if (!room) {
        err_Message("cm_ExChrGotoBuilding(): invalid room-id (raum==NULL)");
      } else {
        universe = universe_of(target, room);
        geb = target->GebID;
        rid = room->ObjID;
      }
      if (universe < 0) {
        err_Message("cm_ExChrGotoBuilding(): Could not find universe...");
      } else {
        r.move(universe, universe == kTown ? -1 : geb, universe == kTown ? -1 : rid, nullptr, nullptr);
        r.add(CH_ACT_WANDER, universe);
      }
    }
  }
  return 1;
}
