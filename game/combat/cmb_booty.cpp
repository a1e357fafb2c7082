// What a won fight brings in: the faction a building fights for, the money
// and goods taken from a building and the goods taken from carts. Every
// change travels as a command; the shares are drawn from the lockstep
// generator, so every machine that computes a booty computes the same one.
#include <cstring>

#include "cm.h"
#include "cmb.h"
#include "cmb_units.h"
#include "cmb_weapons.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_rnd.h"
#include "err.h"
#include "gm.h"

namespace {

enum { TYPE_HIDEOUT = 4, TYPE_ROBBERS = 16, TYPE_GUARD = 19, CASH_CAP = 640000 };
enum { DYN_BOOTY = 28, GEB_BOOTY = 77 };

ObjektInst* store_of(GebaeudeInst* g, int prot) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
}

int32_t capped_cash(PlayerRecord* p) {
  int32_t cash = p ? gm_GetPlayerCash(p) : 0;
  if (cash < 0) cash = 0;
  if (cash > CASH_CAP) cash = CASH_CAP;
  return cash;
}

int32_t holder_id(const ObjektInst* store) { return store ? store->ObjID : -1; }

}  // namespace

int cmb_GetFaction(const GebaeudeInst* building) {
  switch (gm_GebTyp(building)) {
    case TYPE_ROBBERS: return 1;
    case TYPE_HIDEOUT: return 2;
    default: return 0;  // the guard and whoever else hires mercenaries
  }
}

int32_t cmb_RaidMoney(int32_t cash, int draw) {
  if (cash < 0) cash = 0;
  if (cash > CASH_CAP) cash = CASH_CAP;
  return static_cast<int32_t>((draw * 0.001 + 0.07) * cash);
}

int32_t cmb_GoodsShare(int32_t quantity, int draw) {
  const int32_t amount = static_cast<int32_t>((draw + 80) * 0.01 * quantity);
  return amount < 1 ? 1 : amount;
}

void cmb_AddBootyTotals(PlayerRecord* attacker, GebaeudeInst* base, int32_t value) {
  if (value == 0) return;
  if (base && cm_BeginFieldPatch(base, base->GebID)) {
    if (cm_AddFieldIncrement(4, 1, GEB_BOOTY, &value) == 0) cm_RequestAddFields();
  }
  // The family's total rises by the same kind of patch, so that every
  // machine adds the booty alike.
  if (Dynastie* d = attacker ? gm_GetDynasty(attacker) : nullptr)
    if (cm_BeginFieldPatch(d, gm_FamilyPatchId(d)) && cm_AddFieldIncrement(4, 1, DYN_BOOTY, &value) == 0)
      cm_RequestAddFields();
}

int cmb_PayBooty(GebaeudeInst* target, GebaeudeInst* base, PlayerRecord* attacker, PlayerRecord* defender) {
  if (!attacker || !defender) {
    err_Message("cmb_PayBooty(): no attacker or no defender");
    return 0;
  }
  ObjektInst* loot = store_of(base, OBJ_GENERAL_STORE);
  ObjektInst* victim = store_of(target, OBJ_STOCK);
  const int32_t money = cmb_RaidMoney(capped_cash(defender), cut_rnd(50));
  cm_RequestMoveWare(attacker->PlayerID, defender->PlayerID, gm_CurrentTown, money);
  int32_t value = money;
  if (loot && victim) {
    for (ObjektInst* o = gm_FirstChild(victim); o; o = gm_NextObjekt(o)) {
      // A store keeps one unit of each good it lists; the rest can go.
      const int32_t quantity = gm_GetUsableAmount(victim, o);
      if (quantity <= 0) continue;
      const int32_t amount = cmb_GoodsShare(quantity, cut_rnd(20));
      cm_RequestSellObjekt(loot->ObjID, victim->ObjID, o->ObjProt, amount, gm_CurrentTown, 0);
      value = static_cast<int32_t>(value + gm_GetMarketPrice(o->ObjProt, gm_CurrentTown) * amount);
    }
  }
  cmb_AddBootyTotals(attacker, nullptr, value);
  return value;
}

int cmb_LootCarts(const CutsceneEntry* entry, GebaeudeInst* base, PlayerRecord* attacker, PlayerRecord* defender,
                  float share) {
  if (!entry || !attacker) {
    err_Message("cmb_LootCarts(): no combat or no attacker");
    return 0;
  }
  (void)defender;
  ObjektInst* loot = store_of(base, OBJ_GENERAL_STORE);
  int32_t total = 0;
  for (int i = 0; i < 3; ++i) {
    ObjektInst* cart = gm_GetObjektById(gm_GetI32(entry, CMB_CARTS + 4 * i));
    if (!cart || gm_GetI32(entry, CMB_CARTS + 4 * i) == -1) continue;
    ObjektInst* cargo = gm_FindFirstObjekt(gm_ListOf(cart), 1, GM_OK_PROT, OBJ_CARGO);
    if (!cargo) continue;
    int32_t value = 0;
    for (ObjektInst* o = gm_FirstChild(cargo); o; o = gm_NextObjekt(o)) {
      if (o->Menge <= 0) continue;
      int32_t amount = static_cast<int32_t>(share * o->Menge);
      if (amount < 1) amount = 1;
      cm_RequestSellObjekt(holder_id(loot), cargo->ObjID, o->ObjProt, amount, gm_CurrentTown, 0);
      value = static_cast<int32_t>(value + amount * gm_GetMarketPrice(o->ObjProt, gm_CurrentTown));
    }
    // Without a store to take the goods the raiders sell them off for half.
    int32_t booty = value;
    if (!loot) {
      booty = static_cast<int32_t>(value * 0.5);
      cm_RequestMoveWare(attacker->PlayerID, -1, gm_CurrentTown, booty);
    }
    cmb_AddBootyTotals(attacker, nullptr, booty);
    total += booty;
  }
  return total;
}

int cmb_ListFighters(CutsceneEntry* entry, int attacking, GebaeudeInst* building) {
  if (!entry || !building) return 0;
  const int off = attacking ? CMB_ATTACKERS : CMB_DEFENDERS;
  int n = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (n >= 6) break;
    if (p.Slot == GM_NO_SLOT || !p.Alive || gm_GetWorkplace(&p) != building) continue;
    gm_SetI32(entry, off + 4 * n++, p.PlayerID);
  }
  return n;
}
