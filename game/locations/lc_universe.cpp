// The universe table: which universe of the scene engine holds the
// interior of which building type and room type, loading interiors on
// demand, the owner tags of scene objects and the lighting presets.
#include "lc_universe.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ch_figure.h"
#include "ch_room.h"
#include "d3.h"
#include "d3sm.h"
#include "err.h"
#include "gm.h"
#include "he_gfx.h"
#include "lc.h"
#include "lc_room.h"
#include "lc_scene.h"
#include "lc_session.h"

// Keeps track of which scene-engine universe holds which interior, and ties scene objects to game
// records. The getters look a type up in the table; a missing interior is loaded at once when the
// player is in it, otherwise a universe is only reserved, and load_interior fills it later. Names
// of loaded objects are parsed into owner tags, while buildings and rooms refer to their objects
// through numbered handles. Loading and clearing work on the currently selected universe, so the
// selection has to be set first and put back afterwards.
UniverseTabelle init_UniverseTab;
init_LoadHooks init_Hooks;
float init_LightModel[11];
uint32_t init_ObjektScene[GM_OBJ_INST];

namespace {

// ------------------------------------------------------------ handles

enum { HANDLES = 8192 };
// Slot i belongs to handle i + 1, which keeps 0 for "none": slot 0 is handle 1, the last slot
// handle 8192.
d3_Object* s_Handles[HANDLES];

// Universe 0 is the town's even when it looks free: a town read from a
// game or a world file carries no scene name, and an interior given that
// universe would send every figure entering it out into the street.
int first_free_universe() {
  // A universe counts as free when the first two bytes of its scene name are zero, so writing a
  // name is what claims it in reserve().
  for (int i = 1; i < D3_UNIVERSES; ++i)
    if (!d3_Universes[i].SceneName[0] && !d3_Universes[i].SceneName[1]) return i;
  return -1;
}

void upper(char* s) {
  for (; *s; ++s) *s = static_cast<char>(toupper(static_cast<unsigned char>(*s)));
}

const char* obj_name(int prot) {
  const ObjektProt* op = gm_ObjProt(prot);
  return op ? op->Name : "";
}
const char* geb_name(int prot) {
  const GebaeudeProt* gp = gm_GebProt(prot);
  return gp ? gp->Name : "";
}

void visit_parse(d3_Object* o) { init_ParseObjectName(o); }

// Figures of a freshly filled universe: those that stand somewhere keep
// their place on the new floor, those at the origin go to a dummy.
void place_figures(int universe) {
  uint32_t figures[768];
  int n = ch_ListFigures(universe, figures, 768);
  for (int i = 0; i < n; ++i) {
    ch_FigurePlace place;
    if (!ch_GetFigurePlace(figures[i], &place)) continue;
    // Within half a unit of the origin on all three axes means the figure was never placed: (0.3,
    // 0, -0.5) goes to a dummy, (0.6, 0, 0) keeps its position and is snapped to the floor.
    bool at_origin = fabsf(place.pos[0]) <= 0.5f && fabsf(place.pos[1]) <= 0.5f && fabsf(place.pos[2]) <= 0.5f;
    if (!at_origin) {
      ch_SetPos(figures[i], place.pos);
      ch_SnapToFloor(figures[i], 1);
      continue;
    }
    // The first dummy found wins: the cart's place for figures with a cart, then a random walk
    // dummy, the entrance, and last the cart entry. With none of them the figure stays where it
    // is.
    d3_Object* dummy = nullptr;
    if (place.has_cart) dummy = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "dummy_TRANSPORTER");
    if (!dummy) dummy = ch_GetRandomWalkDummy();
    if (!dummy) dummy = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "dummy_EINGANG");
    if (!dummy) dummy = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "dummy_TRANSPORTER_ENTRY");
    if (!dummy) continue;
    float world[3];
    d3_GetWorldPosition(dummy, dummy->Position, world);
    ch_SetPos(figures[i], world);
  }
}

// One interior load; `building` tells the building scenes (detail of the
// floor, no hidden objects visited) from the room scenes.
void load_interior(int entry_index, bool building, const char* name, const char* caller) {
  // A reference into the table, so the assignment after a successful load is what records the
  // universe. The entry tells the state: LC_NO_INTERIOR is never loaded, -1 needs a universe, and
  // an index is either loaded or, with Reserved set, still waiting for its scene.
  int8_t& entry = init_UniverseTab[entry_index];
  if (entry == LC_NO_INTERIOR) return;
  bool pending = entry >= 0 && entry < D3_UNIVERSES && d3_Universes[entry].Reserved;
  if (entry >= 0 && !pending) return;   // already loaded

  d3_ProgressFn progress = nullptr;
  if (init_Hooks.fade && init_Hooks.fade(building && entry < 0)) progress = init_Hooks.progress;
  // Each way out below this line must resume the clock again, including the one without a free
  // universe.
  if (init_Hooks.pause_clock) init_Hooks.pause_clock(true);

  int previous = d3_CurUniverse;
  int target = entry;
  if (target < 0) {
    target = first_free_universe();
    if (target < 0) {
      err_Messagef("%s:Could not find a free universe...", caller);
      if (init_Hooks.pause_clock) init_Hooks.pause_clock(false);
      return;
    }
  }
  char path[128];
  snprintf(path, sizeof path, "scenes/*%s_%s.ed3", building ? "gb" : "ob", name);
  upper(path);
  d3_SelectUniverse(target);
  // When the load fails, the entry and the Reserved mark stay as they were, so the next request
  // tries again.
  if (d3_LoadScene(path, nullptr, progress)) {
    if (building) init_SetSceneDetail(d3_CurFloor, 0);
    if (pending) {
      d3_Universe* u = d3_CurUniversePtr;
      // A reserved universe may already own a supermap from before its floor was loaded. It is
      // dropped and, when a size is set, built anew on the loaded floor.
      d3sm_Destroy(static_cast<d3_Supermap*>(u->Supermap));
      u->Supermap = nullptr;
      if (u->SupermapSize > 0) {
        d3_Supermap* map = d3sm_Create(d3_CurFloor, u->SupermapSize, 2);
        if (map) d3sm_Build(map, d3_CurFloor);
        u->Supermap = map;
      }
    }
    uint32_t mask = D3_MASK_POINT | D3_MASK_MESH | D3_MASK_DUMMY | (building ? 0 : D3_MASK_HIDDEN);
    d3_VisitObjects(d3_CurUniversePtr, nullptr, mask, visit_parse);
    d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_FLICKER, init_AdjustSceneLights);
    if (pending) {
      // Figures can enter a reserved universe before its scene exists, so they get their places
      // now. Clearing Reserved afterwards makes later calls return early as already loaded.
      place_figures(target);
      d3_CurUniversePtr->Reserved = 0;
    }
    entry = static_cast<int8_t>(target);
  }
  d3_SelectUniverse(previous);
  if (init_Hooks.pause_clock) init_Hooks.pause_clock(false);
}

// Reserves the first free universe for an interior loaded later.
int reserve(int8_t& entry, const char* name) {
  int u = first_free_universe();
  if (u < 0) return -1;
  entry = static_cast<int8_t>(u);
  // This mark makes a later load_interior fill the same universe instead of taking the entry for a
  // loaded one.
  d3_Universes[u].Reserved = 1;
  snprintf(d3_Universes[u].SceneName, sizeof d3_Universes[u].SceneName, "%s", name);
  return u;
}

void select_and_clear(int u) {
  d3_SelectUniverse(u);
  d3_ClearUniverse();
  // A cleared universe is free again only when its name is wholly gone.
  memset(d3_CurUniversePtr->SceneName, 0, sizeof d3_CurUniversePtr->SceneName);
}

}  // namespace

// ------------------------------------------------------------ table

int init_RoomEntry(int room_type) {
  if (room_type < 0 || room_type >= GM_OBJ_PROTS) return LC_NO_UNIVERSE;
  return init_UniverseTab[LC_ROOM_BASE + room_type];
}
int init_BuildingEntry(int building_type) {
  if (building_type < 0 || building_type >= GM_GEB_PROTS) return LC_NO_UNIVERSE;
  return init_UniverseTab[building_type];
}
// Tag 0x01000005 gives room type 5 here and -1 from init_TagBuildingType, because the high byte
// has to match the kind asked for.
int init_TagRoomType(uint32_t tag) {
  int i = static_cast<int>(tag & LC_TAG_INDEX);
  return (tag & LC_TAG_KIND) == LC_TAG_ROOM && i < GM_OBJ_PROTS ? i : -1;
}
int init_TagBuildingType(uint32_t tag) {
  int i = static_cast<int>(tag & LC_TAG_INDEX);
  return (tag & LC_TAG_KIND) == LC_TAG_BUILDING && i < GM_GEB_PROTS ? i : -1;
}

// Only the table is reset, LC_NO_INTERIOR entries included; the universes keep their contents. Use
// init_FreeUniverses to empty them.
void init_ResetUniverses() {
  for (int i = LC_ROOM_BASE; i < LC_UNIVERSE_TAB; ++i) init_UniverseTab[i] = LC_NO_UNIVERSE;
  for (int i = 0; i < GM_GEB_PROTS; ++i) init_UniverseTab[i] = LC_NO_UNIVERSE;
}

int init_FreeUniverses() {
  d3_SelectUniverse(0);
  // The quadtree goes before the objects it refers to, and the null pointer keeps
  // init_OnObjectDestroyed from removing each object from a freed tree.
  if (d3_SceneQuadtree) {
    d3_FreeQuadtree(d3_SceneQuadtree);
    d3_SceneQuadtree = nullptr;
  }
  select_and_clear(0);
  for (int i = 0; i < GM_OBJ_PROTS + GM_GEB_PROTS; ++i) {
    int8_t& e = i < GM_OBJ_PROTS ? init_UniverseTab[LC_ROOM_BASE + i] : init_UniverseTab[i - GM_OBJ_PROTS];
    // Passes over -1, the LC_NO_INTERIOR marks, which therefore survive, and 0, the town cleared
    // above.
    if (e <= 0) continue;
    if (e < D3_UNIVERSES) select_and_clear(e);
    e = LC_NO_UNIVERSE;
  }
  for (d3_Universe& u : d3_Universes) {
    d3sm_Destroy(static_cast<d3_Supermap*>(u.Supermap));
    u.Supermap = nullptr;
  }
  d3_SelectUniverse(0);
  return 1;
}

void init_LoadObjektScene(int room_type) {
  if (room_type < 0 || room_type >= GM_OBJ_PROTS) {
    err_Messagef("init_LoadObjektScene(): room type %i is outside the table", room_type);
    return;
  }
  load_interior(LC_ROOM_BASE + room_type, false, obj_name(room_type), "init_LoadObjektScene");
}

void init_LoadGebaeudeScene(int building_type) {
  if (building_type < 0 || building_type >= GM_GEB_PROTS) {
    err_Messagef("init_LoadGebaeudeScene(): building type %i is outside the table", building_type);
    return;
  }
  load_interior(building_type, true, geb_name(building_type), "init_LoadGebaeudeScene");
}

// Only a missing entry is acted on. A reserved universe is returned as it is, even for the current
// room, so its scene still needs init_LoadObjektScene. The result stays -1 when no universe is
// free.
int init_GetObjektUniverse(const ObjektInst* room) {
  if (!room || room->ObjProt >= GM_OBJ_PROTS) return LC_NO_UNIVERSE;
  int8_t& e = init_UniverseTab[LC_ROOM_BASE + room->ObjProt];
  if (e == LC_NO_UNIVERSE) {
    if (room == lc_CurRaum) {
      init_LoadObjektScene(room->ObjProt);
    } else {
      reserve(e, obj_name(room->ObjProt));
    }
  }
  return e;
}

int init_GetGebaeudeUniverse(const GebaeudeInst* g) {
  if (!g || g->Prot >= GM_GEB_PROTS) return LC_NO_UNIVERSE;
  int8_t& e = init_UniverseTab[g->Prot];
  if (e == LC_NO_UNIVERSE) {
    // Prototype 30 is loaded at once even when the player is elsewhere; other buildings only get a
    // reservation.
    if (g == lc_CurObjektGebaeude || g->Prot == 30) {
      init_LoadGebaeudeScene(g->Prot);
    } else {
      reserve(e, geb_name(g->Prot));
    }
  }
  return e;
}

int init_PrepareGebaeudeUniverse() {
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    const GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot && gm_GebTyp(g) == 11) {
      init_GetGebaeudeUniverse(g);
      // One building of type 11 is enough; without one nothing is prepared and the result is still
      // 1.
      break;
    }
  }
  return 1;
}

// ------------------------------------------------------------ names

int init_ParseObjectName(d3_Object* object) {
  if (!object) return 0;
  // One byte longer than the field, so a name that fills it completely still gets its end.
  char name[sizeof object->Name + 1];
  memcpy(name, object->Name, sizeof object->Name);
  name[sizeof object->Name] = 0;
  char* sep = strchr(name, '_');
  if (!sep) return 0;
  *sep = 0;
  const char* prefix = name;
  char* rest = sep + 1;
  char* last = strrchr(rest, '_');
  if (last && last[1] >= 'A' && last[1] <= 'H' && last[2] == 0) *last = 0;

  size_t plen = strlen(prefix);
  // One extra character before "ob" is accepted as well, so "xob_" names a room just as "ob_"
  // does.
  bool room = (plen == 2 && strcmp(prefix, "ob") == 0) || (plen == 3 && strcmp(prefix + 1, "ob") == 0);
  if (room) {
    for (int i = 0; lpObjektePROT && i < GM_OBJ_PROTS; ++i)
      if (lpObjektePROT[i].Name[0] && strcasecmp(rest, lpObjektePROT[i].Name) == 0) {
        object->OwnerTag = LC_TAG_ROOM + static_cast<uint32_t>(i);
        return 1;
      }
    return 0;
  }
  if (strcmp(prefix, "gb") == 0) {
    for (int i = 0; lpGebaeudePROT && i < GM_GEB_PROTS; ++i)
      if (lpGebaeudePROT[i].Name[0] && strcasecmp(rest, lpGebaeudePROT[i].Name) == 0) {
        object->OwnerTag = LC_TAG_BUILDING + static_cast<uint32_t>(i);
        return 1;
      }
    // Reached only when no prototype name fits exactly; such names count as prototype 71, the
    // TRADING_POST of lc_town.cpp.
    if (strstr(rest, "KONTOR")) {
      object->OwnerTag = LC_TAG_BUILDING + 71;
      return 1;
    }
  }
  return 0;
}

// The kind decides how the untyped record is cast, 1 for ObjektInst and 2 for GebaeudeInst, so it
// must fit the pointer. Buildings get their scene handle here; for rooms the caller stores it with
// init_SetObjektSceneHandle.
int init_NameSceneObject(d3_Object* object, void* record, int kind) {
  if (!object || !record || (kind != 1 && kind != 2)) return 0;
  if (kind == 1) {
    const ObjektInst* o = static_cast<const ObjektInst*>(record);
    snprintf(object->Name, sizeof object->Name, "ob_%s", obj_name(o->ObjProt));
    object->Group = 4;
  } else {
    GebaeudeInst* g = static_cast<GebaeudeInst*>(record);
    snprintf(object->Name, sizeof object->Name, "gb_%s", geb_name(g->Prot));
    g->SceneObj = init_SceneHandle(object);
    if (gm_GebTyp(g) == 10) {
      object->Group = 0;
      object->PickMask = 0;
    } else {
      object->Group = 3;
      // A hidden building is shown unless bit 0 of its flags is set, the bit lc_town.cpp names
      // FLAG_BUILDING and refuses entry on.
      if (object->Kind == D3_KIND_HIDDEN && !(g->Flags & 1)) d3_ShowObjectTree(object, 1);
    }
  }
  int matched = init_ParseObjectName(object);
  object->GameRecord = record;
  // Lets the destruction of the object clear its handle and its quadtree entry, which would
  // otherwise point at freed memory.
  if (object->DrawData) object->DrawData->Release = init_OnObjectDestroyed;
  return matched;
}

void init_OnObjectDestroyed(d3_Object* object) {
  if (!object) return;
  he_FreeGfxInfosOfObject(object);
  if (d3_SceneQuadtree) d3_RemoveFromQuadtree(object, d3_SceneQuadtree);
  init_ForgetSceneHandle(object);
}

bool init_LoadStadtScene(const char* city) {
  if (!city || !*city) return false;
  char path[128];
  snprintf(path, sizeof path, "scenes/*stadt_%s.ed3", city);
  upper(path);
  if (!d3_LoadScene(path, nullptr, nullptr)) return false;
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_FLICKER, init_AdjustSceneLights);
  return true;
}

// Torches and candles of the flickering kind are too bright for an
// interior as the scenes give them: their reach is shortened and their
// intensity halved, once, marked by the third range value being set.
void init_AdjustSceneLights(d3_Object* object) {
  if (!object || object->Kind != D3_KIND_FLICKER || !object->LightInfo) return;
  d3_LightInfo* li = object->LightInfo;
  // Read before the loop, which fills this very field.
  bool first_pass = li->Keys[0].Spare == 0.0f;
  for (d3_LightKey& k : li->Keys) {
    if (k.Spare != 0.0f) continue;
    // Computed from Range2 before it shrinks: Range 10 and Range2 20 give Spare 1.5, then Range2
    // becomes 16.
    k.Spare = 0.05f * (k.Range + k.Range2);
    k.Range2 *= 0.8f;
    k.Intensity *= 0.5f;
  }
  // The base values have no third range of their own: they follow the
  // first day-phase entry.
  if (first_pass) {
    object->LightParams[2] *= 0.8f;
    object->LightParams[1] *= 0.5f;
  }
}

void init_LightPresetA() {
  const float v[11] = {1.5f, 1.2f, 1.6f, 0.0f, 0.001f, 0.504f, 0.001f, 0.001f, 0.906f, 0.000012f, 0.05505f};
  // All eleven values are replaced, so nothing of the other preset remains.
  memcpy(init_LightModel, v, sizeof v);
}
void init_LightPresetB() {
  const float v[11] = {1.2f, 1.3f, 1.3f, 0.0f, 0.001f, 0.193f, 0.001f, 0.001f, 0.906f, 0.000011f, 0.008f};
  memcpy(init_LightModel, v, sizeof v);
}

// ------------------------------------------------------------ handles

uint32_t init_SceneHandle(d3_Object* object) {
  if (!object) return 0;
  int free_slot = -1;
  // The search goes on past a free slot, since the object may already sit further back; one object
  // thus keeps a single handle.
  for (int i = 0; i < HANDLES; ++i) {
    if (s_Handles[i] == object) return static_cast<uint32_t>(i + 1);
    if (!s_Handles[i] && free_slot < 0) free_slot = i;
  }
  if (free_slot < 0) {
    err_Message("init_SceneHandle(): Too many scene objects named");
    return 0;
  }
  s_Handles[free_slot] = object;
  return static_cast<uint32_t>(free_slot + 1);
}
d3_Object* init_SceneObject(uint32_t handle) {
  return handle && handle <= HANDLES ? s_Handles[handle - 1] : nullptr;
}
// The slot becomes free for the next object, so a record must not keep the old number: it could
// then name something else.
void init_ForgetSceneHandle(d3_Object* object) {
  if (!object) return;
  for (d3_Object*& h : s_Handles)
    if (h == object) h = nullptr;
}
uint32_t init_GetObjektSceneHandle(const ObjektInst* o) {
  if (!o || !lpObjekteINST || o < lpObjekteINST || o >= lpObjekteINST + GM_OBJ_INST) return 0;
  // The scene handles run parallel to the room records: the third record, at offset 2, uses entry
  // 2.
  return init_ObjektScene[o - lpObjekteINST];
}
void init_SetObjektSceneHandle(const ObjektInst* o, uint32_t handle) {
  if (!o || !lpObjekteINST || o < lpObjekteINST || o >= lpObjekteINST + GM_OBJ_INST) return;
  init_ObjektScene[o - lpObjekteINST] = handle;
}
