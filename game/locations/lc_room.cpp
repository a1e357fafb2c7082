// Room and building interiors set up for the building shown, the seasons
// of floors and objects, the floor's level of detail and the town camera.
#include "lc_room.h"

#include <cstdio>
#include <cstring>

#include "ch_figure.h"
#include "ch_room.h"
#include "d3.h"
#include "d3fl.h"
#include "d3snd.h"
#include "d3ts.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "lc.h"
#include "lc_plants.h"
#include "lc_universe.h"
#include "sb.h"
#include "sim.h"
#include "sv_view.h"
#include "sv_season.h"
#include "d3e.h"
#include "vfs.h"

init_Options init_Opt;
// The starting values are the town's: init_VerlasseRaum puts the tuning pair back to the same 1024
// and 64, and init_UpdateStadtCamera sets the zoom to the same 0.35.
init_SceneState init_Scene = {1, 1, {1024, 64}, 0.35f, 0};
sb_Bank* init_RoomSounds;
ObjektInst* init_CurRaumObjekt;
evt_t* init_EinkaufsSkript;

namespace {

// A row is built from MOTIONS_A, four motions of its own and MOTIONS_B, twelve names in all.
// init_PreloadRaumAnimationen hands over 16 entries per row, so names placed beyond the sixteenth
// would not be preloaded.
#define MOTIONS_A "bewegung/gehen", "bewegung/stehen", "gestik/kopf_kratzen", "gestik/zeigen"
#define MOTIONS_B "sitzend/hinsetzen", "sitzend/sitzen", "sitzend/aufstehen", "spezial/meckern"

}  // namespace

// Workers of each building type move in their own ways; the last row
// serves every other type.
const init_AnimRow init_WorkerAnims[19] = {
    {20, {MOTIONS_A, "arbeit/mischen", "arbeit/ruehren", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {5, {MOTIONS_A, "arbeit/verkaufen", "arbeit/zaehlen", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {7, {MOTIONS_A, "arbeit/saegen", "arbeit/hobeln", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {6, {MOTIONS_A, "arbeit/beten", "arbeit/predigen", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {8, {MOTIONS_A, "arbeit/naehen", "arbeit/schneiden", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {14, {MOTIONS_A, "arbeit/meisseln", "arbeit/hacken", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {15, {MOTIONS_A, "arbeit/hacken", "arbeit/schaufeln", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {16, {MOTIONS_A, "arbeit/schleichen", "arbeit/lauern", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {18, {MOTIONS_A, "arbeit/schmieden", "arbeit/blasebalg", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {19, {MOTIONS_A, "arbeit/schreiben", "arbeit/lesen", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {9, {MOTIONS_A, "arbeit/zapfen", "arbeit/servieren", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {13, {MOTIONS_A, "arbeit/wachen", "arbeit/patrouille", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {21, {MOTIONS_A, "arbeit/kneten", "arbeit/backen", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {11, {MOTIONS_A, "arbeit/faellen", "arbeit/pflanzen", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {22, {MOTIONS_A, "arbeit/brauen", "arbeit/ruehren", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {1, {MOTIONS_A, "arbeit/fegen", "arbeit/tragen", "arbeit/hocken", "kampf/stechen", MOTIONS_B}},
    {4, {MOTIONS_A, "arbeit/schleichen", "arbeit/zaehlen", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {12, {MOTIONS_A, "arbeit/zaehlen", "arbeit/schreiben", "arbeit/tragen", "kampf/stechen", MOTIONS_B}},
    {0, {MOTIONS_A, "arbeit/tragen", "arbeit/hocken", "arbeit/fegen", "kampf/stechen", MOTIONS_B}},
};

namespace {

// The building and room the object visits of a set-up look at.
GebaeudeInst* s_Building;
// Voices started by init_SpieleRaumSample, kept so that init_VerlasseRaum can stop them. The first
// s_SampleCount entries are in use.
sb_Voice* s_Samples[LC_ROOM_SAMPLES];
int s_SampleCount;
// The 3D sounds attached to the room's "sfx_" points.
struct Sfx {
  // A null object marks a free entry; init_StoppeSfx clears the whole entry to give it back.
  d3_Object* object;
  d3snd_Slot* slot;
};
Sfx s_Sfx[64];

bool starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

bool is_vegetation(const char* name) {
  return starts_with(name, "pfl_") || starts_with(name, "vg_") || starts_with(name, "!vg_");
}

// Asks for the texture set on the first four models at most. Objects without draw data are passed
// over, so the tree visitors can call this on whatever they meet.
void select_set(d3_Object* o, int set) {
  if (!o || !o->DrawData) return;
  for (int i = 0; i < o->DrawData->ModelCount && i < 4; ++i) SelectTextureSet(o, &o->DrawData->Models[i], set, 1);
}

int prot_kind(int prot) {
  const ObjektProt* op = gm_ObjProt(prot);
  return op ? op->Kind : -1;
}

// A null room widens the search to the whole building; otherwise the room's own list is searched.
// Both go deep, so objects nested in other objects are found too.
ObjektInst* find_prot(GebaeudeInst* g, ObjektInst* room, int prot) {
  gm_List list = room ? gm_ListOf(room) : gm_ListOf(g);
  return gm_FindFirstObjekt(list, 2, GM_OK_PROT, prot, GM_OK_DEEP);
}

// The tie runs both ways: the scene object points at the game record, and the record holds the
// scene handle. unlink has to undo both sides, or the record would keep the handle of an object
// that no longer stands for it.
void link(d3_Object* o, ObjektInst* inst) {
  o->GameRecord = inst;
  init_SetObjektSceneHandle(inst, init_SceneHandle(o));
}
void unlink(d3_Object* o) {
  // The record pointer is untyped, so it is used as an ObjektInst only when it lies inside the
  // object table. A pointer to something else is just dropped.
  if (ObjektInst* inst = static_cast<ObjektInst*>(o->GameRecord))
    if (lpObjekteINST && inst >= lpObjekteINST && inst < lpObjekteINST + GM_OBJ_INST)
      init_SetObjektSceneHandle(inst, 0);
  o->GameRecord = nullptr;
}
// This machine's own character.
PlayerRecord* local_player() {
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == 6) return &p;
  return nullptr;
}
bool hidden(const d3_Object* o) { return o->Kind == D3_KIND_HIDDEN; }
void show(d3_Object* o, bool on) {
  // Nothing is called when the object already has the wanted state.
  if (on == !hidden(o)) return;
  d3_ShowObject(o, on ? 1 : 0);
}

// Whether the list holds another object of the kind with a higher prototype
// number: a higher upgrade replaces the lower one.
bool replaced_by_higher(GebaeudeInst* g, ObjektInst* room, int prot) {
  // If prototypes 40 and 42 share a kind and both are present, 40 is reported as replaced and 42
  // is not. The order of the numbers alone decides here, unlike in parent_replaced, which goes by
  // the slot list.
  int kind = prot_kind(prot);
  for (int p = prot + 1; p < GM_OBJ_PROTS; ++p)
    if (prot_kind(p) == kind && find_prot(g, room, p)) return true;
  return false;
}

// For an object under a parent of a shown kind: whether another object of
// the parent's kind stands later in the building prototype's slot list.
bool parent_replaced(GebaeudeInst* g, ObjektInst* room, int parent_prot) {
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  if (!gp) return false;
  int kind = prot_kind(parent_prot), at = -1;
  for (int i = 0; i < gp->UsedSlots && i < 64; ++i) {
    // The top bit of a slot entry is not part of the prototype number and is masked off before
    // comparing. Only entries after the first match of the parent count: with slots 15, 12 of one
    // kind, both present, 15 is replaced and 12 is not, although its number is lower.
    int p = gp->Slots[i] & 0x7FFF;
    if (p == parent_prot && at < 0) {
      at = i;
    } else if (at >= 0 && p != parent_prot && prot_kind(p) == kind && find_prot(g, room, p)) {
      return true;
    }
  }
  return false;
}

bool floor_texture_exists(const char* name) {
  char path[VFS_PATH_SIZE], high[96];
  // A texture counts as present if either its "_high" variant or the plain name can be found.
  snprintf(high, sizeof high, "%s_high", name);
  return d3ts_GetTexturePath(high, path, sizeof path) || d3ts_GetTexturePath(name, path, sizeof path);
}

// Indexed by the season number. Summer has no suffix because the plain names are the summer
// textures, so loops over this table must skip the null entry.
const char* const kSuffix[4] = {"_FRUEHLING", nullptr, "_HERBST", "_SNOW"};

// The slot name without a season suffix.
void base_name(const char* name, char out[D3FL_NAME]) {
  snprintf(out, D3FL_NAME, "%s", name);
  for (const char* s : kSuffix)
    if (s)
      if (char* at = strstr(out, s)) *at = 0;
}

}  // namespace

// ------------------------------------------------------------ seasons

int init_Season() { return gm_GetSeason(&gm_Now) & 3; }

// Exchanges the floor's texture slots for those of season s, working from the names in the slots.
// The names are thus the only record of what the floor wears: "gras_SNOW" in autumn is cut to
// "gras" and becomes "gras_HERBST" if that texture exists. s is expected in 0 to 3, as init_Season
// gives it.
void init_SetFloorSeason(void* floor_ptr, int s) {
  d3_Floor* f = static_cast<d3_Floor*>(floor_ptr);
  if (!f) return;
  if (s == 1) {
    bool any = false;
    for (auto& n : f->TextureNames)
      for (const char* suf : kSuffix)
        if (suf && strstr(n, suf)) any = true;
    // A floor without a suffixed name is already in its summer state.
    if (!any) return;
    for (int i = 0; i < D3FL_SLOTS; ++i) {
      char base[D3FL_NAME];
      base_name(f->TextureNames[i], base);
      if (!f->TextureNames[i][0] || strcmp(base, f->TextureNames[i]) == 0) continue;
      // A slot whose plain texture cannot be found keeps its seasonal one rather than losing its
      // picture.
      if (floor_texture_exists(base)) d3fl_ReplaceTexture(f, base, i);
    }
    return;
  }
  // Summer returned above, so for s in 0 to 3 the suffix is not null here and strstr may use it.
  const char* suffix = kSuffix[s & 3];
  for (auto& n : f->TextureNames)
    if (strstr(n, suffix)) return;   // the floor already wears this season
  for (int i = 0; i < D3FL_SLOTS; ++i) {
    if (!f->TextureNames[i][0]) continue;
    char base[D3FL_NAME], season[D3FL_NAME + 16];
    base_name(f->TextureNames[i], base);
    snprintf(season, sizeof season, "%s%s", base, suffix);
    // The longer name must still fit a slot with its end mark, and the texture must exist.
    // Otherwise the slot falls back to the plain name, which also removes the suffix of the season
    // before.
    if (strlen(season) < D3FL_NAME && floor_texture_exists(season)) {
      d3fl_ReplaceTexture(f, season, i);
    } else {
      d3fl_ReplaceTexture(f, base, i);
    }
  }
}

void init_SetJahreszeit() { init_SetFloorSeason(d3_CurFloor, init_Season()); }

namespace {
// The detail mode (1, 2 or 4) each floor was last given; the floor's own
// mode byte holds its display mode.
struct FloorDetail {
  const void* floor;
  int mode;
};
FloorDetail s_Details[16];

// Floors are told apart by address alone; the pointer is not followed. With add unset, an unknown
// floor gives null and the table stays as it is.
FloorDetail* detail_of(const void* floor, bool add) {
  for (FloorDetail& d : s_Details)
    if (d.floor == floor) return &d;
  if (!add) return nullptr;
  for (FloorDetail& d : s_Details)
    if (!d.floor) {
      d = {floor, 0};
      return &d;
    }
  s_Details[0] = {floor, 0};   // the oldest entry makes room
  return &s_Details[0];
}
}  // namespace

int init_FloorDetail(const void* floor) {
  const FloorDetail* d = detail_of(floor, false);
  // Mode 0 means the floor has not been given a mode by init_SetSceneDetail.
  return d ? d->mode : 0;
}

void init_SetSceneDetail(void* floor_ptr, int force) {
  d3_Floor* f = static_cast<d3_Floor*>(floor_ptr);
  if (!f) return;
  FloorDetail* d = detail_of(f, true);
  int old = d->mode, mode = old;
  // In the town a floor of size 64 takes mode 1 whatever the option says; for others the options
  // 0, 1 and 2 give 4, 2 and 1. An option outside that range keeps the old mode.
  if (d3_CurUniverse == 0) {
    if (f->Size == 64) {
      mode = 1;
    } else if (init_Opt.floor_lod == 0) {
      mode = 4;
    } else if (init_Opt.floor_lod == 1) {
      mode = 2;
    } else if (init_Opt.floor_lod == 2) {
      mode = 1;
    }
    init_Scene.town_floor_detail = mode;
  } else {
    // Interiors do not use mode 4: the finest option gives them 2, the same as the middle one.
    mode = init_Opt.floor_lod == 2 ? 1 : 2;
  }
  d->mode = mode;
  // The floor itself stores half the mode, so 4, 2 and 1 become 2, 1 and 0 in its low four bits.
  // Comparing those bits as well catches a floor whose own mode was changed since the last call;
  // force sets it again even when nothing differs.
  if (mode != old || force || (f->Mode & 15) != mode / 2) d3fl_SetMode(f, static_cast<uint8_t>(mode / 2), 1);
}

void init_SelectVegetationSet(d3_Object* o) {
  if (o && is_vegetation(o->Name)) select_set(o, init_Scene.season_set);
}
void init_SelectObjectTextureSet(d3_Object* o) {
  if (o && o->Group != 2 && o->Group != 4) select_set(o, init_Scene.season_set);
}

void init_SetObjektTexturStufe(d3_Object* o, GebaeudeInst* g) {
  // Vegetation is left out because its sets stand for seasons, while the sets chosen here stand
  // for the building's level.
  if (!o || !g || is_vegetation(o->Name)) return;
  if (o->PickMask && o->Group >= 2 && o->Group <= 4) return;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  if (!gp) return;
  // Sets are asked for upwards, so the highest comes last. At level 3 a building of type 2 runs
  // through sets 0 to 3, others through 0 to 2.
  int last = gp->Level - (gm_GebTyp(g) == 2 ? 0 : 1);
  for (int set = 0; set <= last; ++set) select_set(o, set);
}

// ------------------------------------------------------------ objects

void init_MarkiereTor(d3_Object* o) {
  // Among the point objects only those with "gate" in their name stay clickable. It also clears
  // the pick mask that init_RaumObjektZustand may have set on a point.
  if (!o || o->Kind != D3_KIND_POINT) return;
  if (strstr(o->Name, "gate")) {
    o->PickMask = 1;
    o->Flags &= static_cast<uint8_t>(~0x40);
  } else {
    o->PickMask = 0;
  }
}

// Visitor that matches one scene object with the game's objects. It takes no further arguments, so
// s_Building and init_CurRaumObjekt must be set before the visit. The owner tag gives the
// prototype; a matching instance is linked and shown, and upgrades that have been replaced are
// hidden.
void init_RaumObjektZustand(d3_Object* o) {
  GebaeudeInst* g = s_Building;
  if (!o || !g) return;
  ObjektInst* room = init_CurRaumObjekt;
  int prot = init_TagRoomType(o->OwnerTag);
  if (prot >= 0) {
    int kind = prot_kind(prot);
    if (kind == 2 || kind == 6 || kind == 33) {
      // These kinds are looked up in the whole building, not just in the current room, since they
      // can lie outside it.
      ObjektInst* inst = find_prot(g, nullptr, prot);
      if (inst) {
        show(o, true);
        link(o, inst);
        // In a building the rooms open to anyone are doors; in a location
        // a contact scene opens to those whose rights let them in.
        bool clickable = false;
        if (kind == 2 || kind == 6) {
          if (g == lc_CurGebaeude) {
            clickable = gm_GetGebaeudeAccessFlags(GM_NO_SLOT, g, inst, nullptr) & 0x4000;
          } else if (g == lc_CurObjektGebaeude) {
            PlayerRecord* me = local_player();
            clickable = me && (gm_GetGebaeudeAccessFlags(me->Slot, g, inst, nullptr) & 0x4000);
          }
        }
        o->PickMask = clickable ? 1 : 0;
      } else if (kind != 33) {
        // Without an instance the object is unlinked and hidden. Kind 33 is exempt and keeps the
        // state it has.
        unlink(o);
        show(o, false);
      }
    } else if (kind != 29) {
      // When the room holds no such object, the scene object is left untouched. Kind 29 does not
      // come here; init_SetupRaumDetails handles it later through its figures.
      ObjektInst* inst = find_prot(g, room, prot);
      if (inst) {
        link(o, inst);
        o->PickMask = 0;
        show(o, true);
        int parent = o->Parent ? init_TagRoomType(o->Parent->OwnerTag) : -1;
        // Three things hide an object that is present: its parent's prototype is missing, a higher
        // prototype of its own kind is there, or its parent has been replaced. The later tests run
        // only while the earlier ones have not hidden it.
        bool hide = parent >= 0 && !find_prot(g, room, parent);
        if (!hide && gm_IsShownObjektKind(prot)) hide = replaced_by_higher(g, room, prot);
        if (!hide && parent >= 0 && gm_IsShownObjektKind(parent)) hide = parent_replaced(g, room, parent);
        if (hide) {
          show(o, false);
          unlink(o);
        }
      }
    }
  }
  if (starts_with(o->Name, "no_") && strlen(o->Name) > 6) {
    int p = gm_FindObjektProtByName(o->Name + 6);
    if (p > 0) {
      ObjektInst* have = find_prot(g, prot_kind(p) == 2 ? nullptr : room, p);
      show(o, have == nullptr);
    }
  }
  if (starts_with(o->Name, "pfl_") || starts_with(o->Name, "vg_")) select_set(o, init_Scene.season_set);
}

void init_StarteSfx(d3_Object* o) {
  if (!o || !starts_with(o->Name, "sfx_")) return;
  // Cleared before the sound tests, so the points cannot be clicked even with the sound switched
  // off.
  o->PickMask = 0;
  if (!init_Opt.sound || !init_RoomSounds) return;
  // The sample's name is whatever follows "sfx_" in the object's name.
  const char* sample = o->Name + 4;
  sb_Voice* v = sb_OpenSample(init_RoomSounds, sample);
  if (!v) return;
  d3snd_Slot* slot = d3snd_Attach(v, o, 127, o->LightParams[0] + 50);
  if (!slot) return;
  for (Sfx& e : s_Sfx)
    if (!e.object) {
      e = {o, slot};
      break;
    }
  // The marks are searched for anywhere in the name, not just at its end, so "bach_rauschen"
  // counts as right. A name with both marks is also played as right.
  bool left = strstr(sample, "_l") != nullptr, right = strstr(sample, "_r") != nullptr;
  d3snd_Play(slot, 0, !left && !right ? 0 : 1, right ? 2000 : 0);
}

void init_StoppeSfx(d3_Object* o) {
  if (!o || !starts_with(o->Name, "sfx_")) return;
  for (Sfx& e : s_Sfx)
    if (e.object == o) {
      d3snd_FreeSlot(e.slot);
      e = {};
    }
}

// ------------------------------------------------------------ set-up

int init_SetupRaumDetails(GebaeudeInst* g, int room_prot) {
  if (!g || !g->Prot) return -1;
  int s = init_Season();
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, room_prot, GM_OK_DEEP);
  int universe;
  // From here on a null room means that the building's own interior is shown. That holds for the
  // main room and also when the asked room is not found.
  if (room && room->ObjProt != LC_MAIN_ROOM) {
    universe = init_RoomEntry(room->ObjProt);
    init_LightPresetA();
  } else {
    room = nullptr;
    universe = init_BuildingEntry(g->Prot);
    init_LightPresetB();
  }
  // Universe 0 is the town: an interior never lives there.
  if (universe <= 0 || universe != d3_CurUniverse) return 0;
  // A current building that is set must be this one. If another is being visited, the shared state
  // below must not be switched to g.
  if ((lc_CurObjektGebaeude && lc_CurObjektGebaeude != g) || (lc_CurGebaeude && lc_CurGebaeude != g)) return 0;
  // Both are read by the visitors further down, which receive nothing but the scene object.
  init_CurRaumObjekt = room;
  s_Building = g;

  if (d3_Object* details = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "ordner_DETAILS"))
    d3_ShowObjectTree(details, init_Opt.details ? 1 : 0);
  ch_ShownBuilding = g->GebID;
  evt_CurLocation = lc_CurRaum ? lc_CurRaum->ObjID : g->GebID;
  d3_FogFactor = 1;
  init_Scene.tuning[0] = 2048;
  init_Scene.outdoor = 0;

  // The season must be stored before the visits, because the selecting callbacks take the set from
  // init_Scene. Only special building types get it on all their objects; for the others
  // init_SetupRaumKontakte picks sets by level.
  init_Scene.season_set = s;
  if (gm_IsSpecialGebaeudeType(gm_GebTyp(g))) {
    d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH | D3_MASK_HIDDEN, init_SelectVegetationSet);
    d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH | D3_MASK_HIDDEN, init_SelectObjectTextureSet);
  }
  if (g->Prot == LC_FORESTRY && room_prot == LC_MAIN_ROOM) pfl_ShowPlots(gm_GetPlantMap(g));

  sv_CollectRoomCharacters();
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_POINT | D3_MASK_MESH | D3_MASK_HIDDEN | D3_MASK_DUMMY,
                  init_RaumObjektZustand);
  // Runs after init_RaumObjektZustand and has the last word on which points can be clicked.
  // init_SetupRaumKontakte makes the purchase contact clickable again, so it has to come after
  // this set-up.
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_POINT, init_MarkiereTor);
  gm_UpdateWohnungDeko(g);

  // Figures: those of this building or room are shown on the floor.
  uint32_t figures[768];
  int n = ch_ListFigures(d3_CurUniverse, figures, 768);
  for (int i = 0; i < n; ++i) {
    ch_FigurePlace place;
    if (!ch_GetFigurePlace(figures[i], &place)) continue;
    // A figure belongs here by its building or, when a single room is shown, also by that room's
    // id.
    bool here = place.geb_id == g->GebID || (room && place.room_id == room->ObjID);
    ch_SetVisible(figures[i], here ? 1 : 0);
    if (here) ch_SnapToFloor(figures[i], 1);
  }
  if (n >= 0) {
    // Persons: the first few of this place are shown, more would crowd it.
    int limit = gm_GebTyp(g) == 1 ? 4 : 8, shown = 0;
    // Goes over the persons again and overrides the loop above. They are counted in table order:
    // in a building of type 1 the fifth person present is hidden although that loop had shown him.
    // Persons in other universes are left alone.
    for (PlayerRecord& p : gm_Players) {
      ch_FigurePlace place;
      if (p.Slot == GM_NO_SLOT || !p.Figur || !ch_GetFigurePlace(p.Figur, &place)) continue;
      if (place.universe != d3_CurUniverse) continue;
      bool here = place.geb_id == g->GebID || (room && place.room_id == room->ObjID);
      if (here && shown < limit) {
        ++shown;
        ch_SetVisible(p.Figur, 1);
        ch_SnapToFloor(p.Figur, 1);
        ch_SelectFigureTextureSet(p.Figur, d3_CurUniverse);
        sim_SelectHead(&p);
      } else {
        ch_SetVisible(p.Figur, 0);
      }
    }
    // Carts standing in this universe follow their character or stay hidden.
    for (int i = 0; lpObjekteINST && i < GM_OBJ_INST; ++i) {
      ObjektInst& o = lpObjekteINST[i];
      if (!o.ObjProt || !o.Figur || prot_kind(o.ObjProt) != 29) continue;
      ch_FigurePlace place;
      if (!ch_GetFigurePlace(o.Figur, &place) || place.universe != d3_CurUniverse) continue;
      // Carts are matched by building only. One that is shown is attached behind its owner, if the
      // owner number is in range and he has a figure.
      bool mine = place.geb_id == g->GebID;
      ch_SetVisible(o.Figur, mine ? 1 : 0);
      if (mine && o.OwnerID >= 0 && o.OwnerID < GM_PLAYERS && gm_Players[o.OwnerID].Figur)
        ch_AttachBehind(o.Figur, gm_Players[o.OwnerID].Figur);
    }
  }
  return 1;
}

// Loads and starts the keeper's purchase script: 1 when it runs, 0 when the keeper, his figure or
// the script is missing. With a room given, the keeper must be standing in exactly that room.
int init_StarteEinkaufsskript(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return 0;
  PlayerRecord* keeper = gm_FindPlayerByGebaeude(g);
  sv_CollectRoomCharacters();
  if (!keeper || keeper->Alive <= 1 || !keeper->Figur) return 0;
  if (room) {
    ch_FigurePlace place;
    if (!ch_GetFigurePlace(keeper->Figur, &place) || place.room_id != room->ObjID) return 0;
  }
  const char* name = "";
  if (gm_IsSpecialGebaeudeType(gm_GebTyp(g))) {
    if (const GebaeudeProt* gp = gm_GebProt(g->Prot)) name = gp->Name;
  } else if (room) {
    if (const ObjektProt* op = gm_ObjProt(room->ObjProt)) name = op->Name;
  }
  char path[256];
  // The name serves twice: "Schmiede" gives scripts/locations/Schmiede/Einkauf_Schmiede.esc.
  // Special building types use the building's prototype name, others the room's.
  snprintf(path, sizeof path, "scripts/locations/%s/Einkauf_%s.esc", name, name);
  if (!vfs_FileExists(path)) return 0;
  evt_t* script = evt_LoadScript(path);
  if (!script) return 0;
  // The keeper's own script is stopped first, so that two scripts do not move the same figure.
  ch_StopScript(keeper->Figur);
  evt_StartScript(script);
  init_EinkaufsSkript = script;
  return 1;
}

int init_SetupRaumKontakte(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return 0;
  if (!room) room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, LC_MAIN_ROOM, GM_OK_DEEP);
  static const char* const kContacts[] = {"contact_EINKAUF", "contact_EINKAUF_METALL", "contact_EINKAUF_SKRIPTE",
                                          "contact_EINKAUF_HOLZ", "contact_EINKAUF_STEIN"};
  d3_Object* contact = nullptr;
  // The first contact in the table's order wins; the later names are not looked up any more.
  for (const char* c : kContacts)
    if (!contact) contact = d3_FindObject(nullptr, D3_MASK_HIDDEN | D3_MASK_POINT, nullptr, c);
  PlayerRecord* me = local_player();
  bool own = me && g->Occupant == me->Slot;
  if (contact) {
    // Customers see the contact and the script starts. For the occupant himself it is hidden and
    // no script runs, but it can be picked in both cases.
    if (!own) {
      show(contact, true);
      init_StarteEinkaufsskript(g, room);
    } else {
      show(contact, false);
    }
    contact->PickMask = 1;
  } else if (gm_GebTyp(g) == 5 && g->Occupant != GM_NO_SLOT && !own) {
    init_StarteEinkaufsskript(g, room);
  }
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_POINT, init_StarteSfx);
  init_StarteRaumGeraeusche(g);
  if (!gm_IsSpecialGebaeudeType(gm_GebTyp(g))) {
    // The visitor is a plain function pointer and its lambda cannot capture g, so the building
    // reaches it through s_Building.
    s_Building = g;
    d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH | D3_MASK_HIDDEN,
                    [](d3_Object* o) { init_SetObjektTexturStufe(o, s_Building); });
  }
  init_SetSceneDetail(d3_CurFloor, 0);
  init_SetJahreszeit();
  // Comes after the calls that choose texture sets, floor mode and season, so that what is
  // preloaded matches what will be drawn.
  d3_PreloadTextures();
  sv_SetSeasonLightTables();
  return 1;
}

int init_PreloadRaumAnimationen(GebaeudeInst* g) {
  if (!g) return 0;
  int type = gm_GebTyp(g);
  // The last row is the fallback for types without a row. The search skips it, as its type is 0.
  const init_AnimRow* row = &init_WorkerAnims[18];
  for (const init_AnimRow& r : init_WorkerAnims)
    if (r.type == type && r.type != 0) {
      row = &r;
      break;
    }
  sv_CollectRoomCharacters();
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || !p.Figur) continue;
    bool works = gm_GebFromHandle(p.Arbeitsplatz) == g;
    ch_FigurePlace place;
    bool inside = !works && ch_GetFigurePlace(p.Figur, &place) && place.geb_id == g->GebID;
    // Covers those who work here, even when they are elsewhere at the moment, and visitors who are
    // inside.
    if (works || inside) ch_PreloadAnimations(p.Figur, 16, row->motions);
  }
  return 1;
}

int init_SpieleRaumSample(const char* name, int volume, int fade) {
  if (!name || !init_RoomSounds || !init_Opt.sound) return 0;
  // The caller's volume is scaled by the option: 80 with the option at 50 plays at 40.
  int v = volume * init_Opt.sound_volume / 100;
  sb_Voice* voice = sb_PlaySample(init_RoomSounds, name, 0, 0, v, fade, 0);
  if (!voice) return 0;
  if (s_SampleCount < LC_ROOM_SAMPLES) s_Samples[s_SampleCount++] = voice;
  return 1;
}

void init_StarteRaumGeraeusche(GebaeudeInst* g) {
  if (!g || !gm_IsSpecialGebaeudeType(gm_GebTyp(g))) return;
  if (g->Hauptraum == LC_MAIN_ROOM && g->Prot == LC_FORESTRY) init_SpieleRaumSample("AesteKnacken_s", 80, 8000);
}

// Undoes what the set-up started. It must run while the interior is still the current universe,
// since both the sound points and the figures' callbacks are found through it.
void init_VerlasseRaum() {
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_POINT, init_StoppeSfx);
  for (int i = 0; i < s_SampleCount; ++i) sb_StopSample(s_Samples[i], 0);
  s_SampleCount = 0;
  init_Scene.tuning[0] = 1024;
  init_Scene.tuning[1] = 64;
  if (init_EinkaufsSkript) {
    // The id is read before the stop, so the wait below does not need the script pointer. Waiting
    // is needed only if a script with that id can still be found.
    int32_t id = init_EinkaufsSkript->Id;
    evt_StopScript(init_EinkaufsSkript);
    if (evt_GetScript(id)) sv_WaitScript(id);
    init_EinkaufsSkript = nullptr;
  }
  ch_ClearCallbacksOfUniverse(d3_CurUniverse);
  ch_ShownBuilding = -1;
  init_CurRaumObjekt = nullptr;
  s_Building = nullptr;
}

// ------------------------------------------------------------ the town

int init_UpdateStadtCamera() {
  // Restores the town's view only when the town is already current; otherwise nothing is touched
  // and 0 is returned.
  if (d3_CurUniverse != 0) return 0;
  // The family record keeps no camera of its own yet: the town view starts
  // from the default zoom.
  init_Scene.zoom = 0.35f;
  for (PlayerRecord& p : gm_Players) {
    ch_FigurePlace place;
    if (p.Slot == GM_NO_SLOT || !p.Figur || !ch_GetFigurePlace(p.Figur, &place)) continue;
    // A negative building id means the person is out in the open, so his figure is shown with the
    // town's texture set.
    if (place.universe == 0 && place.geb_id < 0) {
      ch_SetVisible(p.Figur, 1);
      ch_SelectFigureTextureSet(p.Figur, 0);
    }
  }
  // As in the interiors, the season has to be stored before the two visits that read it.
  init_Scene.season_set = init_Season();
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_POINT | D3_MASK_MESH | D3_MASK_HIDDEN, init_SelectVegetationSet);
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH | D3_MASK_HIDDEN, init_SelectObjectTextureSet);
  init_LightPresetB();
  d3e_FireSceneEvent(D3E_SCENE_ENTER);
  init_SetJahreszeit();
  init_SetSceneDetail(d3_CurFloor, 0);
  init_Scene.outdoor = 1;
  evt_CurLocation = 0;
  // The option counts per cent away from 1: 30 gives 0.7. Interiors set the factor to 1
  // themselves.
  d3_FogFactor = 1.0f - init_Opt.fog_plane * 0.01f;
  sv_SetDaylight();
  d3_UniverseChanged = 0;
  d3_PreloadTextures();
  return 1;
}
