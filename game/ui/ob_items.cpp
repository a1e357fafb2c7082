// The usable items and their activity, and the cart-at-building test.
#include "ob_items.h"

#include <cstdint>
#include <cstring>

#include "ai.h"
#include "ch.h"
#include "cm.h"
#include "d3.h"
#include "gm.h"
#include "he_msgbox.h"
#include "io.h"
#include "lc_universe.h"
#include "main_later.h"
#include "ob.h"
#include "sim.h"

const UsableItemRow ob_UsableItems[OB_ITEM_ROWS + 1] = {
    {341, 0, 4320, -1, 2.0f, 0, nullptr},
    {343, 0, 4320, -1, 3.0f, 0, nullptr},
    {345, 0, 4320, -1, 4.0f, 0, nullptr},
    {346, 0, 4320, -1, 4.0f, 0, nullptr},
    {347, 0, 5760, -1, 3.0f, 0, nullptr},
    {348, 0, 4320, -1, 2.5f, 0, ob_ItemPamphletGuard},
    {349, 0, 7200, -1, 2.5f, 0, nullptr},
    {351, 0, 5760, -1, 2.5f, 0, nullptr},
    {353, 0, 0, -1, 2.0f, 0x2, ob_ItemWeaponCare},
    {354, 0, 0, -1, 1.0f, 0x4, ob_ItemTalent},
    {355, 0, 0, -1, 1.0f, 0x8, ob_ItemTalent},
    {356, 0, 0, -1, 1.0f, 0x10, ob_ItemTalent},
    {357, 0, 4320, -1, 5.0f, 0, nullptr},
    {358, 0, 1440, -1, 1.0f, 0, nullptr},
    {359, 0, 0, -1, 2.0f, 0x20, ob_ItemAffection},
    {361, 0, 0, 3, 6.0f, 0x40, ob_ItemDiscord},
    {360, 0, 0, -1, 2.5f, 0x80, ob_ItemOneTalent},
    {362, 0, 0, 3, 3.5f, 0x100, ob_ItemSlander},
    {363, 0, 4320, -1, 3.0f, 0, nullptr},
    {364, 0, 0, -1, 3.8f, 0x200, ob_ItemTwoTalents},
    {367, 0, 1440, 16, 1.5f, 0, nullptr},
    {365, 0, 0, 16, 2.0f, 0x80000, ob_ItemQuarrel},
    {368, 0, 0, 16, 1.5f, 0x400, ob_ItemAdmirers},
    {369, 0, 1440, 16, 1.5f, 0, nullptr},
    {371, 0, 0, 17, 1.0f, 0x800, ob_ItemActionPoints},
    {373, 0, 0, 17, 4.0f, 0x1000, ob_ItemVitality},
    {375, 0, 180, 23, 1.2f, 0x2000, ob_ItemInfect},
    {376, 0, 180, 23, 1.9f, 0x4000, ob_ItemClearBuilding},
    {379, 0, 1440, 17, 1.5f, 0x8000, ob_ItemMarker},
    // Lasts 1400 minutes, not 1440.
    {380, 0, 1400, 17, 1.5f, 0, ob_ItemDummy},
    {381, 0, 1440, 17, 1.5f, 0x20000, ob_ItemMarker},
    {382, 0, 0, 17, 1.5f, 0x40000, ob_ItemCure},
    {0, 0, 0, 0, 0.0f, 0, nullptr},
};

namespace {

// Inside the object's values (they start at record offset 28).
enum { kRemaining = 0, kActive = 33 - 28, kBound = 37 - 28, kLastCount = 45 - 28 };
enum { KIND_LOCAL = 6, KIND_REMOTE = 7, TEXT_EXPIRED = 6111, TEXT_ITEM_NAMES = 2151 };
enum { EXPIRY_BATCH = 32, PROT_CLEAR_BUILDING = 376, GEB_FLAGS = 90, GEB_FLAG_CLEARED = 0x20 };
static_assert(kLastCount + 10 <= 31, "the last count's round, hour and minute lie inside the values");

// Where the next clock command's expiry walk begins; a loaded game starts
// again at slot 0, which every machine of the session shares.
int s_expiry_slot;

// The last count is a game time without seconds: round, hour, minute.
GameTime last_count(const ObjektInst* o) {
  GameTime t = {};
  memcpy(&t, o->Werte + kLastCount, 10);
  return t;
}
void set_last_count(ObjektInst* o, const GameTime& t) { memcpy(o->Werte + kLastCount, &t, 10); }

// The effect of one item ran out: the owner is told, an area cleared by it
// opens again and the spent unit leaves the inventory.
void expire(PlayerRecord* p, ObjektInst* o) {
  const int prot = o->ObjProt;
  if (p->Kind == KIND_LOCAL) {
    io_TextToBuffer(he_MsgBuffer, int(TEXT_EXPIRED), int(TEXT_ITEM_NAMES) + 2 * prot);
    he_MessageBox(p->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, "_NACHRICHTEN_HS_37");
  }
  if (prot == PROT_CLEAR_BUILDING) {
    const int32_t bound = gm_GetI32(o->Werte, kBound);
    if (gm_GetGebaeudeById(bound)) cm_RequestSetFieldBits(bound, GEB_FLAGS, 2, 0, GEB_FLAG_CLEARED);
  }
  if (ai_IsLocalObject(p) && p->Kind != KIND_REMOTE)
    cm_RequestSellObjekt(-1, p->PlayerID, prot, 1, gm_CurrentTown, 0);
}

bool is_active(const ObjektInst* o) { return o && gm_GetI32(o->Werte, kActive) != 0; }

}  // namespace

void ob_UpdateItemEffects() {
  if (main_CurPlayer < 0 || !gm_GetPlayerBySlot(main_CurPlayer)) return;
  if (s_expiry_slot < 0 || s_expiry_slot >= GM_PLAYERS) s_expiry_slot = 0;
  const int end = s_expiry_slot + EXPIRY_BATCH < GM_PLAYERS ? s_expiry_slot + EXPIRY_BATCH : GM_PLAYERS;
  for (int slot = s_expiry_slot; slot < end; ++slot) {
    PlayerRecord* p = gm_GetPlayerBySlot(slot);
    if (!p) continue;
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(p)); o; o = gm_NextObjekt(o)) {
      const UsableItemRow* row = ob_FindItemRow(o->ObjProt, nullptr);
      if (!row) continue;
      // Every machine runs the same clock command, so these writes are made
      // in place, alike everywhere.
      if (row->minutes < 1) {
        gm_SetI32(o->Werte, kActive, 0);
        continue;
      }
      if (!is_active(o)) continue;
      const GameTime since = last_count(o);
      const int64_t left = int64_t(gm_GetI32(o->Werte, kRemaining)) - gm_TimeDiffMinutes(&since, &gm_Now);
      gm_SetI32(o->Werte, kRemaining, left < INT32_MIN ? INT32_MIN : left > INT32_MAX ? INT32_MAX : int32_t(left));
      set_last_count(o, gm_Now);
      if (left >= 0) continue;
      gm_SetI32(o->Werte, kActive, 0);
      expire(p, o);
    }
  }
  s_expiry_slot = end >= GM_PLAYERS ? 0 : end;
}

int ob_ExpirySlot() { return s_expiry_slot; }
void ob_SetExpirySlot(int slot) { s_expiry_slot = slot >= 0 && slot < GM_PLAYERS ? slot : 0; }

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
    // Each object's own place is where the walk to the world starts: from
    // a zero point every top-level object would stand at the origin, and
    // an idle cart would count as arrived at any building.
    float a[3], b[3];
    d3_GetWorldPosition(fig->Mesh, fig->Mesh->Position, a);
    d3_GetWorldPosition(obj, obj->Position, b);
    if (d3_VecEqual(a, b, 1350.0f) && !fig->Queue) return 1;
  }
  // A cart that drove into the building's own location (the market place's
  // square, a site) stands there in another universe, whose places do not
  // compare with the town's; its holder is still the road it came by.
  if (fig->Universe && fig->Universe != &d3_Universes[0] && fig->BuildingId == g->GebID && !fig->Queue) return 1;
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

int ob_RaiseTalent(const PlayerRecord* p, int talent) {
  if (!p || talent < 0 || talent >= 5) return 0;
  const int t = p->Talente[talent];
  if (t >= 252) return 0;
  // The closer to the top, the smaller and the less random the step: at 0
  // it lies between 9 and 43, near 252 it is 1.
  const float r = static_cast<float>(252 - t) / 252.0f;
  const float d = 0.6f * r + 0.2f;
  const float x = sim_DriverFloat();
  int amount = static_cast<int>(r * ((x * d + 1 - d) * 42) + 1);
  if (t + amount > 252) amount = 252 - t;
  if (amount) cm_RequestAddTalent(p->PlayerID, talent, amount);
  return 1;
}
