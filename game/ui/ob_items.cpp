// The usable items and their activity, and the cart-at-building test.
#include "ob_items.h"

#include "ch.h"
#include "d3.h"
#include "gm.h"
#include "lc_universe.h"
#include "ob.h"

const UsableItemRow ob_UsableItems[OB_ITEM_ROWS + 1] = {
    {341, 0, 4320, -1, 2.0f, 0},       {343, 0, 4320, -1, 3.0f, 0},      {345, 0, 4320, -1, 4.0f, 0},
    {346, 0, 4320, -1, 4.0f, 0},       {347, 0, 5760, -1, 3.0f, 0},      {348, 0, 4320, -1, 2.5f, 0},
    {349, 0, 7200, -1, 2.5f, 0},       {351, 0, 5760, -1, 2.5f, 0},      {353, 0, 0, -1, 2.0f, 0x2},
    {354, 0, 0, -1, 1.0f, 0x4},        {355, 0, 0, -1, 1.0f, 0x8},       {356, 0, 0, -1, 1.0f, 0x10},
    {357, 0, 4320, -1, 5.0f, 0},       {358, 0, 1440, -1, 1.0f, 0},      {359, 0, 0, -1, 2.0f, 0x20},
    {361, 0, 0, 3, 6.0f, 0x40},        {360, 0, 0, -1, 2.5f, 0x80},      {362, 0, 0, 3, 3.5f, 0x100},
    {363, 0, 4320, -1, 3.0f, 0},       {364, 0, 0, -1, 3.8f, 0x200},     {367, 0, 1440, 16, 1.5f, 0},
    {365, 0, 0, 16, 2.0f, 0x80000},    {368, 0, 0, 16, 1.5f, 0x400},     {369, 0, 1440, 16, 1.5f, 0},
    {371, 0, 0, 17, 1.0f, 0x800},      {373, 0, 0, 17, 4.0f, 0x1000},    {375, 0, 180, 23, 1.2f, 0x2000},
    {376, 0, 180, 23, 1.9f, 0x4000},   {379, 0, 1440, 17, 1.5f, 0x8000}, {380, 0, 1400, 17, 1.5f, 0},
    {381, 0, 1440, 17, 1.5f, 0x20000}, {382, 0, 0, 17, 1.5f, 0x40000},   {0, 0, 0, 0, 0.0f, 0},
};

namespace {

enum { kActive = 33 - 28, kBound = 37 - 28 };  // inside the object's values

bool is_active(const ObjektInst* o) { return o && gm_GetI32(o->Werte, kActive) != 0; }

}  // namespace

const UsableItemRow* ob_FindItemRow(int prot, int* index) {
  int i = 0;
  for (; ob_UsableItems[i].prot; ++i) {
    if (ob_UsableItems[i].prot == prot) {
      if (index) *index = i;
      return &ob_UsableItems[i];
    }
  }
  if (index) *index = i;
  return nullptr;
}

const UsableItemRow* ob_GetItemRow(int prot, int* index) {
  int i = 0;
  const UsableItemRow* row = ob_FindItemRow(prot, &i);
  if (row && index) *index = i;
  return row;
}

bool ob_IsItemActive(const PlayerRecord* p, int prot) {
  if (!p || !ob_FindItemRow(prot, nullptr)) return false;
  gm_List inv = gm_ListOf(const_cast<PlayerRecord*>(p));
  for (ObjektInst* o = gm_ListFirst(inv); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot && is_active(o)) return true;
  return false;
}

bool ob_IsItemActiveFor(const GebaeudeInst* g, int prot) {
  if (!g || !lpObjekteINST || !ob_FindItemRow(prot, nullptr)) return false;
  for (int i = 0; i < GM_OBJ_INST; ++i) {
    const ObjektInst* o = &lpObjekteINST[i];
    if (o->ObjProt != prot) continue;
    return is_active(o) && gm_GetI32(o->Werte, kBound) == g->GebID;
  }
  return false;
}

int ob_IsKarrenAmZiel(const GebaeudeInst* g, const ObjektInst* cart) {
  if (!g || !cart) return 0;
  const ch_t* fig = ch_FromHandle(cart->Figur);
  if (!fig) return 0;
  if (d3_Object* obj = init_SceneObject(g->SceneObj); obj && fig->Mesh) {
    const float zero[3] = {0, 0, 0};
    float a[3], b[3];
    d3_GetWorldPosition(fig->Mesh, zero, a);
    d3_GetWorldPosition(obj, zero, b);
    if (d3_VecEqual(a, b, 1350.0f) && !fig->Queue) return 1;
  }
  // The chain of holders: a building ends it.
  int32_t id = cart->HolderID;
  for (int guard = 0; guard < GM_OBJ_INST; ++guard) {
    GebaeudeInst* hg = nullptr;
    ObjektInst* ho = nullptr;
    PlayerRecord* hp = nullptr;
    const int found = gm_FindById(&hg, &ho, &hp, id);
    if (found == GM_FOUND_GEBAEUDE) return hg == g ? 1 : 0;
    if (found != GM_FOUND_OBJEKT || !ho) return 0;
    id = ho->HolderID;
  }
  return 0;
}
