// Placing a new building on a free site of the town: the preview follows
// the pointer and snaps onto the sites that pennants mark, the town map
// takes the player to a site, a click asks whether to buy there.
#include "lc_placement.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_scene.h"
#include "d3sm.h"
#include "d3t.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "lc_universe.h"
#include "main_later.h"
#include "ob_landkarte.h"
#include "sv_box.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tb.h"
#include "vfs.h"

lc_Placement lc_CurPlacement;

namespace {

enum {
  TXT_MAP_PROMPT = 5128, TXT_BUY_HERE = 5131, TXT_NO_FREE_SITE = 5132, TXT_NO_SITE_HERE = 5133,
  TXT_SECOND_HOME = 5134, TXT_BUILDING_NAMES = 1078, TXT_NAME_STEP = 14,
  KEY_ESCAPE = 0x01, KEY_M = 0x32, CHOOSE_SITE = 8, TYPE_RESIDENCE = 2,
  PENNANT_VARIANT = 128, PREVIEW_VARIANT = 221, PREVIEW_FLAG = 0x80,
};
const uint8_t kPennantTint[3] = {192, 160, 128};
const uint8_t kOnSite[3] = {64, 192, 64};
const uint8_t kOffSite[3] = {192, 64, 64};
const char kPennantGroup[] = "*sp_BAU_WIMPEL.ogr";
const char kPennantAnim[] = "sonstiges\\sp_WIMPEL.baf";
volatile int g_loop_sink;   // gives the loop function a body of its own

PlayerRecord* current_player() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

void world_pos(const d3_Object* o, float out[3]) { d3_GetWorldPosition(o, o->Position, out); }

// The texture variant on every model slot of an object and the objects
// below it.
signed char variant_cb(d3_Object* o, void* arg) {
  uint32_t v = *static_cast<uint32_t*>(arg);
  if (o->DrawData)
    for (d3_ModelSlot& s : o->DrawData->Models)
      if (s.Stock) d3_SetObjectTextureVariant(o, &s, v);
  return 1;
}
void set_variant(d3_Object* o, uint32_t v) {
  if (o) d3_WalkObjects(o->Universe, o, D3_MASK_ALL | D3_MASK_SUBTREE, variant_cb, &v);
}

// Where the player is looking: the building the camera went to, else the
// camera itself.
bool focus_position(float out[3]) {
  if (GebaeudeInst* g = sv_FocusGebaeude)
    if (d3_Object* o = g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr) {
      world_pos(o, out);
      return true;
    }
  return d3_GetActiveCameraPos(out) != 0;
}

// The free site nearest to a position in the horizontal plane, at any
// distance; null when there is none.
d3_Object* nearest_site(const lc_Placement* p, const float at[3]) {
  d3_Object* best = nullptr;
  float best_d = 0;
  for (int i = 0; i < p->SiteCount && i < LC_MAX_SITES; ++i) {
    d3_Object* s = p->Sites.Sites[i];
    if (!s) continue;
    float w[3];
    world_pos(s, w);
    float dx = w[0] - at[0], dz = w[2] - at[2], d = dx * dx + dz * dz;
    if (!best || d < best_d) {
      best = s;
      best_d = d;
    }
  }
  return best;
}

// Green and a blank status line on a site, red and the hint off one.
void show_on_site(lc_Placement* p, bool on) {
  int want = on ? 1 : 0;
  if (p->OnSite == want) return;
  p->OnSite = want;
  const uint8_t* c = on ? kOnSite : kOffSite;
  d3_SetObjectTreeTint(p->Preview, c[0], c[1], c[2]);
  sv_SetStatusLine(on ? io_Literal("") : static_cast<intptr_t>(TXT_NO_SITE_HERE));
}

// Puts the preview onto a site, turned the way the site faces.
void put_on_site(lc_Placement* p, d3_Object* site) {
  float w[3], rot[3];
  world_pos(site, w);
  lc_SetGebaeudeHoehe(p->Preview, w);
  lc_GetGebaeudeGroesse(rot, site);
  d3_SetObjectRotation(p->Preview, rot);
  p->Target = site;
}

void remove_pennants(lc_Placement* p) {
  for (d3_Object*& o : p->Pennants) {
    if (o) d3_RemoveObject(o);
    o = nullptr;
  }
}

void clear_up(lc_Placement* p) {
  remove_pennants(p);
  if (p->Preview) d3_RemoveObject(p->Preview);
  p->Preview = nullptr;
  p->Target = nullptr;
}

// A family that lives in a residence of this prototype is asked whether it
// wants a second one.
bool second_home_wanted(int prot) {
  const GebaeudeProt* gp = gm_GebProt(prot);
  PlayerRecord* me = current_player();
  if (!gp || gp->Typ != TYPE_RESIDENCE || !me) return true;
  bool has = false;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_OCCUPANT, static_cast<int>(me->Slot)); g && !has;
       g = gm_FindNextGebaeude())
    has = g->Prot == prot && gm_GebTyp(g) == TYPE_RESIDENCE;
  if (!has) return true;
  char text[IO_BUFFER];
  io_TextToBuffer(text, static_cast<int>(TXT_SECOND_HOME), TXT_BUILDING_NAMES + TXT_NAME_STEP * prot);
  return sv_QuestionBox(io_Literal(text), 0) != 0;
}

void put_pennants(lc_Placement* p) {
  bool reported = false;
  for (int i = 0; i < p->SiteCount && i < LC_MAX_SITES; ++i) {
    d3_Object* s = p->Sites.Sites[i];
    if (!s) continue;
    d3_Object* o = d3_LoadObjectGroup(kPennantGroup, nullptr, nullptr);
    if (!o) {
      // The sites stay choosable; only their markers are missing.
      if (!reported) err_Messagef("lc_GebaeudeAusrichten(): Could not load 3D-Object-Group '%s'...", kPennantGroup);
      reported = true;
      continue;
    }
    float w[3];
    world_pos(s, w);
    d3_SetObjectPosition(o, w);
    set_variant(o, PENNANT_VARIANT);
    d3_SetObjectTreeTint(o, kPennantTint[0], kPennantTint[1], kPennantTint[2]);
    d3t_PlayObjectAnim(o, kPennantAnim, 0);
    p->Pennants[i] = o;
  }
}

// The town map in its site mode; the site chosen there, or null. The map
// hands back the site object, which must be one of this placement's.
d3_Object* choose_on_map(lc_Placement* p) {
  // The map offers this placement's sites, not every free one of the town.
  ob_SetLandkarteSites(&p->Sites, p->SiteCount);
  const void* chosen = ob_ChooseOnLandkarte(CHOOSE_SITE, nullptr, TXT_MAP_PROMPT, nullptr, 0);
  ob_SetLandkarteSites(nullptr, 0);
  if (!chosen) return nullptr;
  for (int i = 0; i < p->SiteCount && i < LC_MAX_SITES; ++i)
    if (p->Sites.Sites[i] && static_cast<const void*>(p->Sites.Sites[i]) == chosen) return p->Sites.Sites[i];
  return nullptr;
}

bool map_asked() {
  if (di_Key == KEY_M) return true;
  if (!di_Buttons[DI_LPRESSED]) return false;
  for (int b : sv_LandkarteButtons)
    if (b != -1 && d2_HoverObject == b) return true;
  return false;
}

bool over_map_button() {
  for (int b : sv_LandkarteButtons)
    if (b != -1 && d2_HoverObject == b) return true;
  return false;
}

// The supermap cell under the pointer, when the pointer is over the town
// floor and not over a building or an interface object.
bool cell_under_pointer(int cell[2]) {
  if (sv_HoveredGebaeude || d2_HoverObject != -1 || !d3_CurUniversePtr) return false;
  auto* map = static_cast<const d3_Supermap*>(d3_CurUniversePtr->Supermap);
  return map && d3sm_PickCell(map, d2_PointerX, d2_PointerY, &cell[0], &cell[1]);
}

bool ask_purchase(const lc_Placement* p) {
  const GebaeudeProt* gp = gm_GebProt(p->Prot);
  char text[IO_BUFFER];
  io_TextToBuffer(text, static_cast<int>(TXT_BUY_HERE), gm_GetWeightedGebaeudeValue(current_player(), p->Prot),
                  TXT_BUILDING_NAMES + TXT_NAME_STEP * p->Prot, gp ? gp->Bauzeit : 0);
  return sv_QuestionBox(io_Literal(text), 0) != 0;
}

}  // namespace

// ------------------------------------------------------------ groups

bool lc_IsGroupName(const char* name) {
  if (!name || !name[0]) return false;
  size_t n = 0;
  for (; name[n]; ++n) {
    if (n >= LC_GROUP_NAME_SIZE - 1) return false;
    unsigned char c = static_cast<unsigned char>(name[n]);
    if (!isalnum(c) && c != '_') return false;
  }
  return true;
}

int lc_GebaeudeGroupFile(const char* name, char* out, size_t size) {
  if (out && size) out[0] = 0;
  if (!out || !size || !lc_IsGroupName(name)) return 0;
  char path[VFS_PATH_SIZE];
  if (snprintf(path, sizeof path, "gebaeude/*%s.ogr", name) >= static_cast<int>(sizeof path)) return 0;
  if (!vfs_FileExists(path)) return 0;
  if (snprintf(out, size, "%s", path) >= static_cast<int>(size)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

int lc_FindGebaeudeGroups(int prot, lc_GroupCandidates* out) {
  if (!out) return 0;
  out->Count = 0;
  const GebaeudeProt* gp = prot > 0 ? gm_GebProt(prot) : nullptr;
  if (!gp) return 0;
  char base[LC_GROUP_NAME_SIZE] = "gb_";
  size_t n = 3;
  for (size_t i = 0; i < sizeof gp->Name && gp->Name[i] && n + 3 < sizeof base; ++i)
    base[n++] = static_cast<char>(toupper(static_cast<unsigned char>(gp->Name[i])));
  base[n] = 0;
  char path[VFS_PATH_SIZE];
  if (lc_GebaeudeGroupFile(base, path, sizeof path)) snprintf(out->Names[out->Count++], LC_GROUP_NAME_SIZE, "%s", base);
  // The lettered variants end at the first missing letter, and at Z: a
  // letter past it would put a bracket or a backslash into the name.
  for (char letter = 'A'; letter <= 'Z' && out->Count < LC_GROUP_CANDIDATES; ++letter) {
    char name[LC_GROUP_NAME_SIZE + 8];   // a name too long for a group is refused below
    snprintf(name, sizeof name, "%s_%c", base, letter);
    if (!lc_GebaeudeGroupFile(name, path, sizeof path)) break;
    memcpy(out->Names[out->Count++], name, strlen(name) + 1);   // a group name fits
  }
  return out->Count;
}

int lc_SetBauRequestSite(HandlungRequest* req, d3_Object* site, const char* group) {
  if (!req || !site) return 0;
  if (!lc_IsGroupName(group)) {
    err_Messagef("lc_SetBauRequestSite(): '%s' is no object group name", group ? group : "");
    return 0;
  }
  float pos[3], rot[3];
  world_pos(site, pos);
  lc_GetGebaeudeGroesse(rot, site);
  memcpy(req->Daten + LC_BAU_POSITION, pos, sizeof pos);
  memcpy(req->Daten + LC_BAU_ROTATION, rot, sizeof rot);
  memset(req->Daten + LC_BAU_GROUP, 0, LC_GROUP_NAME_SIZE);
  memcpy(req->Daten + LC_BAU_GROUP, group, strlen(group));
  return 1;
}

// ------------------------------------------------------------ placement

int lc_PlacementBegin(lc_Placement* p, int prot) {
  if (!p) return 0;
  memset(p, 0, sizeof *p);
  p->Prot = prot;
  p->OnSite = -1;
  if (!second_home_wanted(prot)) return 0;

  static lc_GroupCandidates groups;
  if (!lc_FindGebaeudeGroups(prot, &groups)) {
    err_Message("lc_GebaeudeAusrichten(): Could not find any 3D-Object-Group fitting this building...");
    return 0;
  }
  // Only this machine places: the draw must leave the shared generator alone.
  snprintf(p->Group, sizeof p->Group, "%s", groups.Names[LocalRandomInt(groups.Count)]);

  if (!lc_GetBKName(prot, p->Kind)) return 0;
  p->SiteCount = lc_CollectBauplaetze(p->Kind, &p->Sites);
  put_pennants(p);
  float focus[3];
  if (focus_position(focus)) p->Target = nearest_site(p, focus);
  d3_Object* last = nullptr;
  for (int i = 0; i < p->SiteCount && i < LC_MAX_SITES; ++i)
    if (p->Sites.Sites[i]) last = p->Sites.Sites[i];
  if (!last) {
    clear_up(p);
    sv_MessageBox(TXT_NO_FREE_SITE, 0);
    return 0;
  }

  d3_RefreshFloorLight(1);
  char path[VFS_PATH_SIZE];
  if (lc_GebaeudeGroupFile(p->Group, path, sizeof path)) p->Preview = d3_LoadObjectGroup(path, nullptr, nullptr);
  if (!p->Preview) {
    err_Messagef("lc_GebaeudeAusrichten(): Could not load 3D-Object-Group '%s'...", p->Group);
    clear_up(p);
    return 0;
  }
  d3_InflateObjectTree(p->Preview);
  float w[3];
  world_pos(last, w);
  lc_SetGebaeudeHoehe(p->Preview, w);
  world_pos(p->Preview, w);
  d3_Object* under = lc_FindNearestBauplatz(w, &p->Sites, p->SiteCount);
  if (under) {
    float rot[3];
    lc_GetGebaeudeGroesse(rot, under);
    d3_SetObjectRotation(p->Preview, rot);
  }
  d3_RelightObject(p->Preview, 1);
  show_on_site(p, under != nullptr);
  return 1;
}

int lc_PlacementSnap(lc_Placement* p) {
  if (!p || !p->Preview) return 0;
  float w[3];
  world_pos(p->Preview, w);
  d3_Object* site = lc_FindNearestBauplatz(w, &p->Sites, p->SiteCount);
  if (site && site != p->Target) put_on_site(p, site);
  show_on_site(p, site != nullptr);
  return site != nullptr;
}

void lc_PlacementMoveTo(lc_Placement* p, const float pos[3]) {
  if (!p || !p->Preview || !pos) return;
  lc_SetGebaeudeHoehe(p->Preview, pos);
  lc_PlacementSnap(p);
}

int lc_PlacementPass(lc_Placement* p) {
  if (!p || !p->Preview) return LC_PLACE_ENDED;
  int cell[2];
  bool first = !p->MapDone;
  if (first || map_asked()) {
    p->MapDone = 1;
    d3_Object* site = choose_on_map(p);
    if (!site && first) return LC_PLACE_ENDED;
    if (site) {
      float w[3];
      world_pos(site, w);
      lc_SetGebaeudeHoehe(p->Preview, w);
      // The preview stays where the map put it until the pointer moves on.
      p->HaveCell = cell_under_pointer(cell);
      if (p->HaveCell) memcpy(p->LastCell, cell, sizeof cell);
    }
  }
  if (cell_under_pointer(cell) && (!p->HaveCell || cell[0] != p->LastCell[0] || cell[1] != p->LastCell[1])) {
    memcpy(p->LastCell, cell, sizeof cell);
    p->HaveCell = 1;
    float w[3];
    auto* map = static_cast<const d3_Supermap*>(d3_CurUniversePtr->Supermap);
    if (d3sm_GetCellPosition(map, cell[0], cell[1], w)) {
      d3_SetObjectPosition(p->Preview, w);
      d3t_PlaceOnGround(p->Preview, 1, 0);
    }
  }
  int on_site = lc_PlacementSnap(p);
  if (!p->Prepared) {
    p->Prepared = 1;
    set_variant(p->Preview, PREVIEW_VARIANT);
    p->Preview->Flags |= PREVIEW_FLAG;
  }
  if (di_Buttons[DI_LCLICK] && on_site && p->Target && !over_map_button()) {
    if (ask_purchase(p)) p->Result = p->Target;
    return p->Result ? LC_PLACE_CHOSEN : LC_PLACE_ENDED;
  }
  if (di_Buttons[DI_RCLICK] || di_Key == KEY_ESCAPE) return LC_PLACE_ENDED;
  return LC_PLACE_GOING;
}

d3_Object* lc_PlacementFinish(lc_Placement* p, char* group_out, int group_size) {
  if (group_out && group_size > 0) group_out[0] = 0;
  if (!p) return nullptr;
  clear_up(p);
  d3_Object* site = p->Result;
  if (site && group_out && group_size > 0) snprintf(group_out, static_cast<size_t>(group_size), "%s", p->Group);
  memset(p, 0, sizeof *p);
  return site;
}

void lc_PlacementLoop() { g_loop_sink = 1; }

d3_Object* lc_GebaeudeAusrichten(int prot, char* group_out, int group_size) {
  if (group_out && group_size > 0) group_out[0] = 0;
  lc_Placement* p = &lc_CurPlacement;
  if (!lc_PlacementBegin(p, prot)) {
    memset(p, 0, sizeof *p);
    return nullptr;
  }
  while (MASTER(lc_PlacementLoop, MF_SET_PANEL_NOKEYS)) {
    if (lc_PlacementPass(p) != LC_PLACE_GOING && sv_MasterLeave == 0) sv_MasterLeave = 1;
  }
  return lc_PlacementFinish(p, group_out, group_size);
}
