// Figures that the game model makes and asks about: the draught figures of
// carts with their cart models, persons' figures, the positions of scene
// objects and the town's supermap.
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "ch_figure.h"
#include "ch_scene_util.h"
#include "ch_game.h"
#include "ch_walk.h"
#include "d3sm.h"
#include "err.h"
#include "gm.h"
#include "lc.h"
#include "lc_scene.h"
#include "lc_universe.h"
#include "tb.h"

namespace {

using ch_scene::InUniverse;
using ch_scene::kDummyMask;
using ch_scene::kTown;
using ch_scene::world_pos;

d3_Supermap* town_map() { return ch_GetUniverseSupermap(&d3_Universes[kTown]); }

}  // namespace

const char* ch_CartModel(int cart_prot) {
  switch (cart_prot) {
    case OBJ_CART_SMALL: return "ob_KARREN_klein";
    case OBJ_CART_MIDDLE: return "ob_KARREN_mittel";
    case OBJ_CART_BIG: return "ob_KARREN_GROSS";
    default: return nullptr;
  }
}

uint32_t ch_CreateCartFigure(int32_t cart_obj_id, int cart_prot, int32_t scene_geb_id, int32_t holder_geb_id,
                             int texture_set) {
  const char* cart_model = ch_CartModel(cart_prot);
  ObjektInst* cart_obj = gm_GetObjektById(cart_obj_id);
  if (!cart_model || !cart_obj) {
    err_Messagef("ch_CreateCartFigure(): no cart %i of prototype %i", cart_obj_id, cart_prot);
    return 0;
  }
  int universe = kTown;
  GebaeudeInst* site = scene_geb_id == -1 ? nullptr : gm_GetGebaeudeById(scene_geb_id);
  if (scene_geb_id != -1) universe = site ? init_GetGebaeudeUniverse(site) : -1;
  if (universe < 0 || universe >= D3_UNIVERSES) {
    err_Message("ch_CreateCartFigure(): Could not get universe...");
    return 0;
  }
  GebaeudeInst* holder = holder_geb_id == -1 ? nullptr : gm_GetGebaeudeById(holder_geb_id);
  d3_Object* holder_obj = holder ? init_SceneObject(holder->SceneObj) : nullptr;
  float pos[3] = {0, 0, 0};
  if (holder_obj) {
    d3_Object* d = d3_FindObject(holder_obj, kDummyMask, nullptr, "dummy_TRANSPORTER");
    world_pos(d ? d : holder_obj, pos);
  }
  static const char* const kDrivers[] = {"arbeiter_KARREN", "holzfaeller_KARREN", "handwerker_KARREN"};
  const char* model = cart_prot == OBJ_CART_BIG ? "pferd_PFERD" : kDrivers[RandomInt(3)];

  InUniverse in(universe);
  ch_t* f = ch_Load(model, pos);
  if (!f) {
    err_Messagef("ch_CreateCartFigure(): the figure %s could not be made", model);
    return 0;
  }
  ch_PreloadAnimations(f, 1, "bewegung/karren_ziehen");
  snprintf(f->Mesh->Name, sizeof f->Mesh->Name, "sp_%i", cart_obj_id);
  f->Mesh->GameRecord = cart_obj;
  f->GameRecord = cart_obj;
  d3_Object* cart = d3_CreateStockObject(nullptr, f->Mesh->Position, f->Mesh->Rotation, cart_model);
  if (!cart) {
    err_Messagef("ch_CreateCartFigure(): the cart %s could not be made", cart_model);
    ch_Kill(f);
    return 0;
  }
  d3_ShowObjectTree(cart, 1);
  f->TextureSet = static_cast<uint8_t>(texture_set);
  if (texture_set > 0 && cart->Model) SelectTextureSet(cart, cart->Model, texture_set, 1);
  if (!ch_AttachTransport(f, cart)) {
    d3_RemoveObject(cart);
    ch_Kill(f);
    return 0;
  }
  if (site) {
    f->BuildingId = site->GebID;
  } else if (holder) {
    // Held in a town building: it waits there unseen.
    ch_SetVisible(f, 0);
  }
  return ch_Handle(f);
}

int ch_SetCartTexture(uint32_t figure, int texture_set) {
  ch_t* f = ch_FromHandle(figure);
  if (!f || !f->Cart || !f->Cart->Object || !f->Cart->Object->Model) return -1;
  f->TextureSet = static_cast<uint8_t>(texture_set);
  return SelectTextureSet(f->Cart->Object, f->Cart->Object->Model, texture_set, 1) ? 1 : -1;
}

bool ch_GetSceneObjectPos(uint32_t scene_obj, float out[3]) {
  d3_Object* o = init_SceneObject(scene_obj);
  if (!o || !out) return false;
  // The world walk adds the offsets and the parents' placements; the
  // object's own place is the point it starts from. Without it every
  // building of the town would stand at its parent's origin, and the
  // distances between buildings (patrol ways, the nearest house) would all
  // be nought.
  d3_GetWorldPosition(o, o->Position, out);
  return true;
}

int ch_RebuildTownSupermap() {
  d3_Supermap* map = town_map();
  if (!map) {
    err_Message("ch_RebuildTownSupermap(): the town has no supermap");
    return -1;
  }
  int ok;
  {
    InUniverse in(kTown);
    ok = d3sm_Build(map, d3_CurFloor);
  }
  ch_ForgetGroundTypes();
  if (!ok) {
    err_Message("ch_RebuildTownSupermap(): the town's supermap could not be built");
    return -1;
  }
  return 1;
}

int ch_TownSupermapSize() {
  d3_Supermap* map = town_map();
  return map ? map->Size : 0;
}

bool ch_TownSupermapCell(const float pos[3], int* x, int* y) {
  d3_Supermap* map = town_map();
  float h;
  return map && pos && x && y && d3sm_3D2SuperMap(map, pos, x, y, &h);
}

bool ch_TownSupermapPos(int x, int y, float out[3]) {
  d3_Supermap* map = town_map();
  return map && out && d3sm_GetCellPosition(map, x, y, out);
}

uint32_t ch_CreatePersonFigure(PlayerRecord* p, const char* model, int universe, GebaeudeInst* g,
                               const char* dummy) {
  if (!p || p->Slot == GM_NO_SLOT || !model || !model[0] || universe < 0 || universe >= D3_UNIVERSES) {
    err_Message("ch_CreatePersonFigure(): no person, model or universe");
    return 0;
  }
  InUniverse in(universe);
  // The anchor: the named dummy of the building's object or of the scene;
  // without a name an idle-walk dummy of the scene, else its entrance.
  d3_Object* anchor = nullptr;
  if (dummy && dummy[0]) {
    d3_Object* o = g ? init_SceneObject(g->SceneObj) : nullptr;
    if (o) anchor = d3_FindObject(o, kDummyMask, nullptr, dummy);
    if (!anchor) anchor = d3_FindObject(nullptr, kDummyMask, nullptr, dummy);
  } else {
    anchor = ch_GetRandomWalkDummy();
    if (!anchor) anchor = d3_FindObject(nullptr, kDummyMask, nullptr, "dummy_EINGANG");
  }
  float pos[3] = {0, 0, 0};
  if (anchor) world_pos(anchor, pos);
  ch_t* f = ch_Load(model, pos);
  if (!f) {
    err_Messagef("ch_CreatePersonFigure(): the figure %s could not be made", model);
    return 0;
  }
  if (anchor) ch_SetToDummy(f, anchor);
  snprintf(f->Mesh->Name, sizeof f->Mesh->Name, "sp_%i", p->PlayerID);
  f->Mesh->GameRecord = p;
  f->Mesh->OwnerTag = 0x3000000u + p->Slot;
  f->GameRecord = p;
  f->BuildingId = g ? g->GebID : -1;
  const uint32_t h = ch_Handle(f);
  // The caller links the person to the figure; the set is chosen by the
  // person's id, which the lookup by figure cannot find before that.
  const uint32_t before = p->Figur;
  p->Figur = h;
  ch_SelectFigureTextureSet(h, universe);
  p->Figur = before;
  if (g && g->GebID != ch_ShownBuilding && g != lc_CurObjektGebaeude) ch_SetVisible(f, 0);
  return h;
}
