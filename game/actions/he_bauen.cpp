// Constructions: a new building is paid, its record made, a scaffold raised
// on the site, the vegetation of the site felled by builders, and the
// scaffold grows stage by stage over the working hours until the finished
// building is shown and handed to its owner. And the small sibling that
// buys one object for a building.
//
// States 0 to 3 are decided by the driving machine and sent; from state 4
// on every machine builds its own scaffold and counts the stages from the
// shared times, drawing nothing, so all stand at the same stage. The end of
// the felling, which waits on builder scripts running in real time, is the
// driving machine's to decide and send.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d3.h"
#include "d3_scene.h"
#include "d3t.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "gm_sim_later.h"
#include "he.h"
#include "he_bau.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "he_town_scope.h"
#include "io.h"
#include "lc_dialogs.h"
#include "lc_paths.h"
#include "lc_placement.h"
#include "lc_room.h"
#include "lc_sites.h"
#include "lc_townprep.h"
#include "lc_universe.h"
#include "mem.h"
#include "sb.h"
#include "sim.h"
#include "sv_game.h"
#include "vfs.h"

namespace {

enum {
  B_PAYER = 0, B_PROT = 4, B_PRICE = 8, B_GEB = 12, B_SCRIPT = 16, B_STAGE_MIN = 20, B_STAGES = 24,
  B_STAGE = 28, B_REQ = 32, B_POS = 40, B_ROT = 56, B_GROUP = 68,
  kTown = 0, kKindOther = 5, kKindLocal = 6, kKindRemote = 7,
  kScripts = 64,
};

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
void vec(const Handlung* h, int at, float out[3]) { memcpy(out, h->Data + at, 12); }
bool driving(const Handlung* h) { return (h->Flags & HE_FLAG_LOCAL) != 0; }


// What each construction runs on this machine, by HandlungId: its
// "Hausbau_2" script, the builder scripts felling the site and how many of
// them are still at work, and whether the site has been cleared here.
// Scripts run in real time, each machine at its own pace, so none of this
// goes into the shared type data: command 29 carries the driver's, which
// names nothing here.
struct LocalBau {
  int32_t action;
  int32_t script;
  int32_t builders;
  int32_t felling[LC_MAX_VEGETATION];
  bool cleared;
};
LocalBau s_local[kScripts];

LocalBau* local(int32_t action, bool make) {
  if (!action) return nullptr;
  for (LocalBau& s : s_local)
    if (s.action == action) return &s;
  if (!make) return nullptr;
  for (LocalBau& s : s_local) {
    if (!s.action) {
      s = LocalBau{};
      s.action = action;
      s.script = -1;
      for (int32_t& f : s.felling) f = -1;
      return &s;
    }
  }
  err_Messagef("he_RunGebaeudeBauen(): more than %d constructions at once", (int)kScripts);
  return nullptr;
}

int32_t local_script(int32_t action) {
  const LocalBau* s = local(action, false);
  return s ? s->script : -1;
}
void set_local_script(int32_t action, int32_t script) {
  if (LocalBau* s = local(action, script != -1)) s->script = script;
}
void stop_script(int32_t id) {
  if (id != -1)
    if (evt_t* s = evt_GetScript(id)) evt_StopScript(s);
}
void stop_felling(LocalBau* s) {
  if (!s) return;
  for (int32_t& f : s->felling) {
    stop_script(f);
    f = -1;
  }
  s->builders = 0;
}
void stop_local_script(int32_t action) {
  stop_script(local_script(action));
  set_local_script(action, -1);
}
// The construction has ended here: nothing of it runs on.
void forget_local(int32_t action) {
  if (LocalBau* s = local(action, false)) {
    stop_felling(s);
    stop_script(s->script);
    *s = LocalBau{};
  }
}

// The scaffold groups by building prototype.
struct ScaffoldRow {
  int prots[4];
  const char* group;
};
const ScaffoldRow k_scaffolds[] = {
    {{8, 9, 10, 0}, "*bau_BRUNNEN_a.ogr"},       {{5, 0, 0, 0}, "*bau_BUERGERHAUS_a.ogr"},
    {{17, 0, 0, 0}, "*bau_GEFAENGNIS_a.ogr"},    {{18, 19, 0, 0}, "*bau_GEFAENGNIS_b.ogr"},
    {{50, 51, 52, 0}, "*bau_HANDWERK_b.ogr"},    {{33, 34, 35, 0}, "*bau_WIRTSHAUS_a.ogr"},
    {{14, 15, 16, 0}, "*bau_WIRTSHAUS_a.ogr"},   {{41, 42, 43, 0}, "*bau_WIRTSHAUS_a.ogr"},
    {{26, 27, 28, 0}, "*bau_HANDWERK_d.ogr"},    {{4, 2, 0, 0}, "*bau_HAUS_a.ogr"},
    {{3, 1, 0, 0}, "*bau_HAUS_a.ogr"},           {{22, 0, 0, 0}, "*bau_KIRCHE_GROSS_a.ogr"},
    {{20, 0, 0, 0}, "*bau_KIRCHE_KLEIN_a.ogr"},  {{21, 0, 0, 0}, "*bau_KIRCHE_MITTEL_a.ogr"},
    {{44, 0, 0, 0}, "*bau_STADTWACHE_a.ogr"},    {{45, 0, 0, 0}, "*bau_STADTWACHE_b.ogr"},
    {{46, 0, 0, 0}, "*bau_STADTWACHE_b.ogr"},    {{11, 12, 13, 0}, "*bau_STADTWACHE_b.ogr"},
    {{23, 24, 25, 0}, "*bau_WIRTSHAUS_a.ogr"},   {{47, 48, 49, 0}, "*bau_WIRTSHAUS_a.ogr"},
    {{53, 54, 55, 0}, "*bau_WIRTSHAUS_a.ogr"},   {{6, 7, 0, 0}, "*bau_WOHNSITZ_GROSS_a.ogr"},
    {{57, 58, 56, 0}, "*bau_ZUNFTHAUS_a.ogr"},   {{60, 61, 59, 0}, "*bau_ZUNFTHAUS_a.ogr"},
    {{63, 64, 62, 0}, "*bau_ZUNFTHAUS_a.ogr"},   {{66, 67, 65, 0}, "*bau_ZUNFTHAUS_a.ogr"},
};

d3_Object* scaffold_root(const Handlung* h) {
  char name[32];
  snprintf(name, sizeof name, "he_%i", h->Id);
  return d3_FindObject(nullptr, D3_MASK_ALL, nullptr, name);
}

d3_Object* building_object(const GebaeudeInst* g) { return g ? init_SceneObject(g->SceneObj) : nullptr; }

void world_pos(const d3_Object* o, float out[3]) { d3_GetWorldPosition(o, o->Position, out); }

// The door dummy of the building whose object stands nearest to a point,
// among the buildings in use other than the one given.
d3_Object* nearest_door(const float at[3], const GebaeudeInst* except) {
  d3_Object* best = nullptr;
  float best_d = 1e35f;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    const GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || g == except) continue;
    d3_Object* obj = building_object(g);
    if (!obj) continue;
    d3_Object* door = d3_FindObject(obj, D3_MASK_ALL | D3_MASK_SUBTREE, nullptr, "dummy_TUER");
    if (!door) continue;
    float p[3];
    world_pos(obj, p);
    const float dx = p[0] - at[0], dy = p[1] - at[1], dz = p[2] - at[2];
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < best_d) {
      best_d = d;
      best = door;
    }
  }
  return best;
}

void end(Handlung* h) { h->PendingRequest = he_SendState(h, -1); }

// Hides or shows the scaffold's objects for a stage; out of the town's
// quadtree they stay in any case: the scaffold is never drawn through it.
struct StageWalk {
  int stage;
};
signed char stage_object(d3_Object* o, void* arg) {
  const int stage = static_cast<StageWalk*>(arg)->stage;
  if (d3_SceneQuadtree) d3_RemoveFromQuadtree(o, d3_SceneQuadtree);
  if (stage >= 0) {
    const int show = he_BauStageVisible(o->Name, stage);
    if (show >= 0) d3_ShowObject(o, show);
  }
  return 1;
}

struct StageCount {
  int stages;
};
signed char count_object(d3_Object* o, void* arg) {
  int from = 0, to = 0;
  if (he_BauStageRange(o->Name, &from, &to))
    static_cast<StageCount*>(arg)->stages = std::max(static_cast<StageCount*>(arg)->stages, to);
  return 1;
}

void walk_below(d3_Object* root, d3_WalkFn fn, void* arg) {
  for (d3_Object* c = root ? root->Child : nullptr; c; c = c->Next)
    d3_WalkObjects(nullptr, c, D3_MASK_ALL | D3_MASK_SUBTREE, fn, arg);
}

d3_Object* load_group(const char* pattern) {
  char path[VFS_PATH_SIZE];
  for (const char* dir : {"", "gebaeude/"}) {
    snprintf(path, sizeof path, "%s%s", dir, pattern);
    if (vfs_FileExists(path)) return d3_LoadObjectGroup(path, nullptr, nullptr);
  }
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------- stage names

bool he_BauStageRange(const char* name, int* from, int* to) {
  if (!name) return false;
  const size_t n = strlen(name);
  auto two = [&](size_t at, int* out) {
    if (at + 3 > n || name[at] != '_' || !isdigit((unsigned char)name[at + 1]) ||
        !isdigit((unsigned char)name[at + 2]))
      return false;
    *out = (name[at + 1] - '0') * 10 + (name[at + 2] - '0');
    return true;
  };
  int a = 0, b = 0;
  if (n < 3 || !two(n - 3, &b)) return false;
  if (n >= 6 && two(n - 6, &a)) {
    *from = a;
    *to = b;
    return true;
  }
  *from = b;
  *to = b;
  return true;
}

int he_BauStageVisible(const char* name, int stage) {
  int from = 0, to = 0;
  if (!he_BauStageRange(name, &from, &to)) return -1;
  const size_t n = strlen(name);
  const bool range = n >= 6 && name[n - 6] == '_' && isdigit((unsigned char)name[n - 5]) &&
                     isdigit((unsigned char)name[n - 4]);
  if (range) return from <= stage && stage <= to ? 1 : 0;
  return stage >= from ? 1 : 0;
}

const char* he_BauScaffoldGroup(int prot) {
  for (const ScaffoldRow& r : k_scaffolds)
    for (int p : r.prots)
      if (p == prot) return r.group;
  return "*bau_HAUS_a.ogr";
}

int he_BauMinutesPerStage(int days, int stages, bool god_mode) {
  if (god_mode) return 10;
  if (stages < 1) stages = 1;
  return std::max(1, days * 1020 / stages);
}

bool he_BauBecomesHome(const GebaeudeInst* home, const GebaeudeInst* built, int prot) {
  if (prot < 4 || prot > 7 || home == built) return false;
  return !(home && gm_GebTyp(home) == 2 && home->Prot > prot);
}

int he_BauAdvance(int counted, int* carry, int per_stage, int* stage) {
  const int f = counted + *carry;
  if (per_stage < 1) per_stage = 1;
  if (f < per_stage) return 0;
  *stage += f / per_stage;
  *carry = f % per_stage;
  return f / per_stage;
}

int he_CountBauStages(Handlung* h) {
  he_InTown town;
  StageCount c{0};
  walk_below(scaffold_root(h), count_object, &c);
  return c.stages;
}

int he_CreateBauObjects(Handlung* h) {
  if (!h) return 0;
  he_InTown town;
  d3_Object* root = scaffold_root(h);
  const int stage = i32(h, B_STAGE), stages = i32(h, B_STAGES);
  if (stage > stages) {
    // Finished (or given up): the building shows, the scaffold goes.
    if (d3_Object* b = building_object(gm_GetGebaeudeById(i32(h, B_GEB)))) d3_ShowObjectTree(b, 1);
    if (root) {
      StageWalk w{-1};
      walk_below(root, stage_object, &w);
      if (d3_SceneQuadtree) d3_RemoveFromQuadtree(root, d3_SceneQuadtree);
      d3_RemoveObject(root);
    }
    return 1;
  }
  if (!root) return 0;
  StageWalk w{stage};
  walk_below(root, stage_object, &w);
  if (stage < 0) d3_ShowObjectTree(root, 0);
  else d3_ShowObject(root, 1);
  return 1;
}

d3_Object* he_CreateBauScene(Handlung* h) {
  he_InTown town;
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, B_GEB));
  float pos[3], rot[3];
  vec(h, B_POS, pos);
  vec(h, B_ROT, rot);
  d3_Object* scaffold = load_group(he_BauScaffoldGroup(i32(h, B_PROT) & 0xFF));
  if (!scaffold) {
    err_Messagef("he_CreateBauScene(): the scaffold %s could not be loaded", he_BauScaffoldGroup(i32(h, B_PROT) & 0xFF));
    return nullptr;
  }
  d3_SetObjectPosition(scaffold, pos);
  d3_SetObjectRotation(scaffold, rot);
  scaffold->Flags2 &= (uint8_t)~D3F2_CASTSSHADOW;
  scaffold->Flags |= D3F_PERSISTENT;
  snprintf(scaffold->Name, sizeof scaffold->Name, "he_%i", h->Id);

  char group[LC_GROUP_NAME_SIZE] = {};
  memcpy(group, h->Data + B_GROUP, LC_GROUP_NAME_SIZE - 1);
  char path[VFS_PATH_SIZE];
  d3_Object* building = lc_GebaeudeGroupFile(group, path, sizeof path) ? d3_LoadObjectGroup(path, nullptr, nullptr)
                                                                        : nullptr;
  if (!building) {
    err_Messagef("he_CreateBauScene(): the building group '%s' could not be loaded", group);
    d3_RemoveObject(scaffold);
    return nullptr;
  }
  d3_InflateObjectTree(building);
  d3_SetObjectPosition(building, pos);
  d3_SetObjectRotation(building, rot);
  building->Flags2 &= (uint8_t)~D3F2_CASTSSHADOW;
  building->Flags |= D3F_PERSISTENT;
  init_AttachFackelLichter(building);
  d3t_PlaceOnGround(building, 1, 0);
  if (building->Position[1] < pos[1]) d3_SetObjectPosition(building, pos);
  d3_ShowObjectTree(building, 0);
  set_i32(h, B_STAGE, -1);
  set_i32(h, B_SCRIPT, -1);
  he_CreateBauObjects(h);
  if (g) init_NameSceneObject(building, g, 2);
  return building;
}

// A builder script says it has felled one plant. The action may be gone by
// then, or the object: then nothing happens.
void he_BauForgetAll() {
  for (LocalBau& s : s_local)
    if (s.action) forget_local(s.action);
}

void he_OnVegetationFelled(int32_t object_handle, int32_t action_id) {
  Handlung* h = he_FindById(action_id);
  if (!h || h->Typ != HE_GEBAEUDE_BAUEN) return;
  d3_Object* o = static_cast<d3_Object*>(evt_HandlePointer(EVT_H_OBJECT, object_handle));
  // The plant may have been cleared from the site meanwhile.
  if (o && m_IsValidPointer(o)) {
    float r[3] = {o->Rotation[0] + 1.47f, o->Rotation[1], o->Rotation[2]};
    d3t_MoveObjectTo(o, o->Position, r, 70, 32);
  }
  if (LocalBau* s = local(action_id, false)) s->builders = std::max(0, s->builders - 1);
}

namespace {

int32_t start_script(const char* file, std::initializer_list<evt_Arg> args) {
  evt_t* s = evt_LoadScriptFile(file);
  if (!s) return -1;
  evt_RunScript(s, args);
  evt_StepScript(s);
  return s->Id;
}

// The step from 4 to 5: the scene of the site.
void state_scene(Handlung* h) {
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, B_GEB));
  if (!g) {
    h->State = -1;
    return;
  }
  d3_Object* building = he_CreateBauScene(h);
  if (!building) {
    if (driving(h)) end(h);
    else h->State = -1;
    return;
  }
  const GebaeudeProt* gp = gm_GebProt(i32(h, B_PROT) & 0xFF);
  const int stages = he_CountBauStages(h);
  set_i32(h, B_STAGES, std::max(1, stages));
  set_i32(h, B_STAGE_MIN, he_BauMinutesPerStage(gp ? gp->Bauzeit : 1, std::max(1, stages), gm_Opt.god_mode != 0));
  set_i32(h, B_STAGE, 0);
  gm_AddTime(&h->Next, 0, 1, 0);
  h->State = 5;
}

// 5 to 6: builders walk from the nearest door to the plants of the site.
void state_builders(Handlung* h) {
  he_InTown town;
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, B_GEB));
  lc_BauplatzInfo site;
  if (!g || !lc_GetGebaeudeBauplatz(&site, g)) {
    if (driving(h)) end(h);
    return;
  }
  d3_Object* door = nearest_door(site.Position, g);
  if (!door) {
    if (driving(h)) end(h);
    return;
  }
  d3_Object* plants[LC_MAX_VEGETATION];
  const int n = lc_CollectVegetation(site.Site, plants, LC_MAX_VEGETATION);
  LocalBau* s = local(h->Id, true);
  stop_felling(s);
  const int32_t fn = evt_RegisterUserFunction2(he_OnVegetationFelled);
  for (int i = 0; s && i < n; ++i) {
    if (!plants[i] || (plants[i]->Kind == D3_KIND_HIDDEN)) continue;
    const int32_t d = evt_NewHandle(EVT_H_OBJECT, door), v = evt_NewHandle(EVT_H_OBJECT, plants[i]);
    const int32_t id = start_script("SpecialEvents\\Hausbau.esc", {d, v, fn, h->Id});
    if (id != -1) s->felling[s->builders++] = id;
  }
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, 10, 0);
  h->State = 6;
}

// Takes the site's plants away on this machine, once.
void clear_site(Handlung* h, const lc_BauplatzInfo& site) {
  LocalBau* s = local(h->Id, true);
  if (s && s->cleared) return;
  // Builders still at work here (a slower machine) stop: the plants go.
  stop_felling(s);
  d3_Object* plants[LC_MAX_VEGETATION];
  const int n = lc_CollectVegetation(site.Site, plants, LC_MAX_VEGETATION);
  for (int i = 0; i < n; ++i) {
    if (!plants[i]) continue;
    if (d3_SceneQuadtree) d3_RemoveFromQuadtree(plants[i], d3_SceneQuadtree);
    d3_RemoveObject(plants[i]);
  }
  if (s) s->cleared = true;
}

// 6 to 7: the plants are felled, the working time begins. The builders
// finish in real time, each machine at its own pace, so the driving machine
// alone decides when and sends the start of the working time; the others
// wait for its command.
void state_felling(Handlung* h) {
  gm_AddTime(&h->Next, 0, 20, 0);
  if (!driving(h) || !he_Drives(h)) return;
  const LocalBau* s = local(h->Id, false);
  if (s && s->builders != 0) return;
  he_InTown town;
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, B_GEB));
  lc_BauplatzInfo site;
  if (!g || !lc_GetGebaeudeBauplatz(&site, g)) {
    end(h);
    return;
  }
  clear_site(h, site);
  // Written only to be sent; command 29 sets them here as everywhere.
  const GameTime extra = h->Extra, next = h->Next;
  const int32_t carry = i32(h, B_PRICE);
  h->Extra = gm_Now;
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, 10, 0);
  set_i32(h, B_PRICE, 0);
  h->PendingRequest = he_SendState(h, 7);
  h->Extra = extra;
  h->Next = next;
  set_i32(h, B_PRICE, carry);
}

void finish(Handlung* h, GebaeudeInst* g, bool town_shown) {
  he_InTown town;
  stop_local_script(h->Id);
  set_i32(h, B_SCRIPT, -1);
  d3_Object* obj = building_object(g);
  if (!town_shown && obj) {
    obj->Flags2 |= D3F2_CASTSSHADOW;
    obj->Flags4 |= 1;
  }
  he_CreateBauObjects(h);
  if (obj) {
    init_SelectObjectTextureSet(obj);
    if (d3_SceneQuadtree) d3_RebuildQuadtree(obj, d3_SceneQuadtree);
    d3_ShowObjectTree(obj, 1);
  }
  PlayerRecord* occ = g && g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
  if (occ && (occ->Kind == kKindOther || occ->Kind == kKindLocal || occ->Kind == kKindRemote))
    sv_AddWimpel(g->GebID, occ->PlayerID);
  lc_UpdateBauplaetze();
  if (obj) {
    if (d3_Object* smoke = d3_FindObject(obj, D3_MASK_ALL | D3_MASK_SUBTREE, nullptr, "dummy_RAUCH_0")) {
      (void)smoke;
      float c[3];
      float r = 0;
      d3t_GetObjectCenter(obj, nullptr, c, &r);
      start_script("Effekte\\geb_bauen.esc",
                   {(int32_t)c[0], (int32_t)c[1], (int32_t)c[2], (int32_t)r, (int32_t)(r * 1.8f),
                    evt_NewHandle(EVT_H_OBJECT, obj)});
    }
    rd_InitPaths(obj, g->Prot);
  }
  const int prot = g->Prot;
  if (driving(h)) {
    cm_RequestSetFieldBits(g->GebID, 90, 2, 0, 1);
    if (prot >= 4 && prot <= 7 && cm_BeginFieldPatch(g, g->GebID)) {
      uint8_t now[14];
      memcpy(now, &gm_Now, sizeof now);
      cm_AddFieldDelta(1, 14, 105, now);
      cm_RequestAddFields();
    }
    if (occ && occ->Kind == kKindLocal) {
      const bool house = prot >= 4 && prot <= 7;
      io_TextToBuffer(he_MsgBuffer, house ? 6213 : 6205, (const void*)g);
      he_MessageBoxQuickjump(occ->PlayerID, h->Target, he_MsgBuffer, house ? HE_MB_BIG : 0, he_MessageIcon + 11,
                             g->GebID, -1, nullptr, "_NACHRICHTEN_HS_49");
      sb_PlaySample(nullptr, "NeuesGebaeude_s", 1, 63, 127, 0, 0);
    }
    if (occ && (occ->Kind == kKindOther || occ->Kind == kKindLocal)) {
      for (int s = 0; s < GM_PLAYERS; ++s) {
        const PlayerRecord* p = gm_GetPlayerBySlot(s);
        if (!p || p == occ || (p->Kind != kKindLocal && p->Kind != kKindRemote)) continue;
        io_TextToBuffer(he_MsgBuffer, 6214, (int)occ->Slot, 1078 + 14 * prot);
        he_MessageBoxQuickjump(p->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, g->GebID, -1, nullptr,
                               "_NACHRICHTEN_HS_50");
      }
    }
    uint8_t body[124] = {};
    cm_RequestSysMessage(12, body, (int)sizeof body);
  }
  if (occ) {
    // A new family house is where its builder lives from now on, unless
    // he already has a better one; it is no dwelling of the town's count,
    // whose places the assignment below asks for. A dwelling left behind
    // has one inhabitant less.
    GebaeudeInst* home = gm_GetResidence(occ);
    if (he_BauBecomesHome(home, g, prot)) {
      if (home && gm_GebTyp(home) == 1 && home->Daten[0] > 0) --home->Daten[0];
      occ->Wohnung = gm_GebHandle(g);
    }
    sim_AssignWorkplace(occ, g);
  }
}

// 7: the stages over the working time.
void state_working(Handlung* h) {
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, B_GEB));
  if (!g) {
    if (driving(h)) end(h);
    else h->State = -1;
    return;
  }
  {
    he_InTown town;
    lc_BauplatzInfo site;
    if (lc_GetGebaeudeBauplatz(&site, g)) clear_site(h, site);
  }
  const int g_min = std::max(1, i32(h, B_STAGE_MIN));
  const int f = gm_GetDaytimeMinutes(&h->Extra, &gm_Now) + i32(h, B_PRICE);
  if (f < g_min) {
    gm_AddTime(&h->Next, 0, 30, 0);
    return;
  }
  h->Extra = h->Next;
  const bool town_shown = d3_CurUniverse == kTown;
  int stage = i32(h, B_STAGE);
  if (local_script(h->Id) == -1 && stage > 1) {
    he_InTown town;
    d3_Object* root = scaffold_root(h);
    float p[3] = {0, 0, 0};
    if (root) world_pos(root, p);
    d3_Object* door = root ? nearest_door(p, g) : nullptr;
    if (root && door) {
      const int32_t id = start_script("SpecialEvents\\Hausbau_2.esc",
                                      {evt_NewHandle(EVT_H_OBJECT, root), evt_NewHandle(EVT_H_OBJECT, door), 2});
      set_local_script(h->Id, id);
    }
  }
  int carry = 0;
  he_BauAdvance(f, &carry, g_min, &stage);
  set_i32(h, B_STAGE, stage);
  set_i32(h, B_PRICE, carry);
  gm_AddTime(&h->Next, 0, g_min, 0);
  if (town_shown) {
    if (i32(h, B_STAGES) >= stage) he_CreateBauObjects(h);
    if (stage == 2 && driving(h)) {
      uint8_t body[124] = {};
      cm_RequestSysMessage(12, body, (int)sizeof body);
    }
  }
  if (stage > i32(h, B_STAGES)) {
    finish(h, g, town_shown);
    forget_local(h->Id);
    he_Free(h);
  }
}

void aborted(Handlung* h) {
  {
    he_InTown town;
    forget_local(h->Id);
    set_i32(h, B_STAGE, i32(h, B_STAGES) + 1);
    he_CreateBauObjects(h);
  }
  if (driving(h)) {
    if (gm_GetGebaeudeById(i32(h, B_GEB))) cm_RequestRemoveGebaeude(i32(h, B_GEB));
    uint8_t body[124] = {};
    cm_RequestSysMessage(12, body, (int)sizeof body);
  }
  he_Free(h);
}

}  // namespace

// ------------------------------------------------------------ type 13

void he_AllocGebaeudeBauen(Handlung* h) {
  for (Handlung* o = he_ff_Handlung(1, HE_KEY_TYP, HE_GEBAEUDE_BAUEN); o; o = he_fn_Handlung()) {
    if (o != h && o->State < 5) {
      he_Free(h);
      return;
    }
  }
  h->Next = h->Start;
  gm_AddTime(&h->Next, 0, 1, 0);
  set_i32(h, B_STAGES, 0);
  set_i32(h, B_STAGE, 0);
  const int prot = i32(h, B_PROT) & 0xFF;
  char group[LC_GROUP_NAME_SIZE] = {};
  memcpy(group, h->Data + B_GROUP, LC_GROUP_NAME_SIZE - 1);
  char kind[LC_BK_NAME];
  if (prot <= 0 || prot >= GM_GEB_PROTS || !gm_GebProt(prot) || !lc_IsGroupName(group) || !lc_GetBKName(prot, kind)) {
    err_Messagef("he_AllocGebaeudeBauen(): prototype %i or group '%s' refused", i32(h, B_PROT), group);
    he_Free(h);
    return;
  }
  // Payer and price are the model's, not the sender's: the owner pays for
  // himself, the town only for a town building its builder may order, and
  // the price is the one the dialog showed him, worked out here alike on
  // every machine.
  const PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  const int32_t payer = i32(h, B_PAYER);
  const bool town_pays = gm_StadtHerr != -1 && payer == gm_StadtHerr && owner && lc_BauKategorieFrei(owner, 3) &&
                         gm_GetGebaeudeCategory(gm_GebProt(prot)->Typ) == 3;
  if (!owner || (payer != owner->PlayerID && !town_pays)) {
    err_Messagef("he_AllocGebaeudeBauen(): payer %i refused for the owner %i", (int)payer, (int)h->OwnerId);
    he_Free(h);
    return;
  }
  set_i32(h, B_PRICE, gm_GetWeightedGebaeudeValue(owner, prot));
  he_InTown town;
  static lc_SiteList sites;
  const int n = lc_CollectBauplaetze(kind, &sites);
  float pos[3];
  vec(h, B_POS, pos);
  if (!lc_FindNearestBauplatz(pos, &sites, n)) {
    err_Messagef("he_AllocGebaeudeBauen(): no free site of kind %s at the place", kind);
    he_Free(h);
    return;
  }
  h->PendingRequest = -1;
}

void he_RunGebaeudeBauen(Handlung* h) {
  if (h->State < 0) {
    aborted(h);
    return;
  }
  if (h->PendingRequest != -1 && cm_GetRequestState(h->PendingRequest) == CM_PENDING) return;
  h->PendingRequest = -1;
  switch (h->State) {
    case 0: {
      if (!driving(h) || !he_Drives(h)) return;
      const int32_t payer = i32(h, B_PAYER), price = i32(h, B_PRICE);
      if (payer == gm_StadtHerr) {
        gm_PayFromTreasury(price);
        set_i32(h, B_REQ, -1);
      } else {
        PlayerRecord* p = gm_GetPlayerById(payer);
        if (!p) {
          end(h);
          return;
        }
        set_i32(h, B_REQ, cm_RequestMoveWare(-1, payer, gm_CurrentTown, price));
      }
      h->PendingRequest = he_SendState(h, 1);
      return;
    }
    case 1: {
      if (!driving(h) || !he_Drives(h)) return;
      const int req = i32(h, B_REQ);
      const int st = req == -1 ? CM_DONE : cm_GetRequestState(req);
      if (st == CM_PENDING) return;
      if (st == CM_FAILED) end(h);
      else h->PendingRequest = he_SendState(h, 2);
      return;
    }
    case 2: {
      if (!driving(h) || !he_Drives(h)) return;
      set_i32(h, B_REQ, cm_RequestCreateGebaeude(i32(h, B_PROT) & 0xFF, i32(h, B_PAYER), nullptr, 1));
      h->PendingRequest = he_SendState(h, 3);
      return;
    }
    case 3: {
      if (!driving(h) || !he_Drives(h)) return;
      const int req = i32(h, B_REQ);
      const int st = cm_GetRequestState(req);
      if (st == CM_PENDING) return;
      GebaeudeInst* g = st == CM_DONE ? gm_GetGebaeudeById(cm_GetRequestResult(req)) : nullptr;
      if (!g) {
        end(h);
        return;
      }
      set_i32(h, B_GEB, g->GebID);
      h->Target = g->GebID;
      h->PendingRequest = he_SendState(h, 4);
      return;
    }
    case 4: state_scene(h); return;
    case 5: state_builders(h); return;
    case 6: state_felling(h); return;
    case 7: state_working(h); return;
    default: return;
  }
}

// ------------------------------------------------------------ type 12
// +0 the building, +4 the owner, +8 the object prototype, +12 the object
// bought, +20 the step limit, +24 the step counter, +28 the purchase.

void he_AllocObjektBauen(Handlung* h) {
  h->Next = h->Extra = h->Start;
  gm_AddTime(&h->Next, 0, 1, 0);
  set_i32(h, 16, 0);
  set_i32(h, 20, 0);
  set_i32(h, 24, 0);
}

void he_RunObjektBauen(Handlung* h) {
  switch (h->State) {
    case 0: {
      const int prot = i32(h, 8);
      if (!gm_ObjProt(prot) || !gm_GetGebaeudeById(i32(h, 0))) {
        err_Messagef("he_RunObjektBauen(): object %i for building %i refused", prot, i32(h, 0));
        he_Free(h);
        return;
      }
      // Only the machine that posted it buys.
      set_i32(h, 28, (h->Flags & HE_FLAG_REPLICA) ? -1
                                                  : cm_RequestSellObjekt(i32(h, 0), -1, prot, 1, gm_CurrentTown, 0));
      h->State = 1;
      return;
    }
    case 1: {
      const int req = i32(h, 28);
      const int st = req == -1 ? CM_FAILED : cm_GetRequestState(req);
      if (st == CM_PENDING) return;
      if (st == CM_FAILED) {
        he_Free(h);
        return;
      }
      set_i32(h, 12, cm_GetRequestResult(req));
      set_i32(h, 20, 32);
      set_i32(h, 24, 0);
      gm_AddTime(&h->Next, 0, 1, 0);
      h->State = 2;
      return;
    }
    case 2: {
      // One step a minute up to now; past the limit the object's model is
      // named for it and the work ends.
      ObjektInst* o = gm_GetObjektById(i32(h, 12));
      int steps = i32(h, 24);
      while (gm_CompareTime(&h->Next, &gm_Now) < 0 && steps <= i32(h, 20)) {
        gm_AddTime(&h->Next, 0, 1, 0);
        steps++;
      }
      set_i32(h, 24, steps);
      if (steps > i32(h, 20) || !o) {
        if (o)
          if (d3_Object* model = init_SceneObject(init_GetObjektSceneHandle(o))) init_NameSceneObject(model, o, 1);
        he_Free(h);
      }
      return;
    }
    default: he_Free(h); return;
  }
}
