// The methods with which a computer player gets what another method lacks
// (an object, a market good, a room, money) and keeps up and extends its
// buildings (repair, a residence bought, built or upgraded, a workshop built,
// bought or upgraded). They run on the machine that drives the person; their
// draws come from the computer players' own generator and their only effect
// on the shared game is the commands the executors post.
#include "am_buy.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "ai.h"
#include "am.h"
#include "cm.h"
#include "gm.h"
#include "gm_market.h"
#include "gs.h"
#include "he.h"
#include "he_pool.h"
#include "prv.h"
#include "tb.h"

namespace {

// Splits each job into a planner and an executor that share two parameter blocks. The planner
// checks the goal, picks a building, offer or good, writes ids and amounts into the blocks and
// returns the method to run, or 0 for nothing to do. The executor reads the same blocks, looks the
// ids up again and posts the commands. A build or purchase planner that is a little short of money
// passes on to the credit planner, which refills the blocks and returns its own number, so the
// method returned need not be the one that was asked. The fitting planners likewise return
// whatever their sub-search picks.
enum {
  M_OBJ = 11, M_MARKET = 12, M_ROOM = 14, M_REPAIR = 15, M_HOME_BUY = 16, M_HOME_BUILD = 17,
  M_HOME_UPGRADE = 18, M_WORK_BUILD = 19, M_WORK_UPGRADE = 21, M_CREDIT = 51, M_ZUNFT_UPGRADE = 57,
  KIND_COMPUTER = 3, KIND_FAMILY_HEAD = 5, TYPE_RESIDENCE = 2, TYPE_LENDER = 5, KIND_ROOM = 2, KIND_ROOM2 = 6,
  GEB_BUILDING = 0x01, GEB_FOR_SALE = 0x02, GEB_EXCLUDED = 0x04, GEB_DEMOLISH = 0x40,
  LAW_RATE = 13, FIRST_RESIDENCE = 4, TOP_RESIDENCE = 7,
};
// Bit in Flags456 that am_ExecBetriebBauen sets after ordering a new workshop. While it is set,
// am_PlanBetriebBauen neither builds nor buys another one, though upgrades in place remain open.
constexpr uint32_t kBuiltWorkshop = 0x1000000u;
constexpr float kBudgetShare = 0.66f, kUpgradeShare = 0.3f, kRoomShare = 0.44f;

// Ids travel in the parameter blocks, and -1 means none. A record without a slot counts as absent,
// so a caller has to test only for null.
PlayerRecord* person_by_id(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return p && p->Slot != GM_NO_SLOT ? p : nullptr;
}
// A building record with prototype 0 is an empty table entry, so it is treated like an unknown id.
GebaeudeInst* building_by_id(int32_t id) {
  GebaeudeInst* g = id == -1 ? nullptr : gm_GetGebaeudeById(id);
  return g && g->Prot ? g : nullptr;
}
// Accepts null, so the result of building_by_id can be passed straight in; a building without an
// occupant also gives null.
PlayerRecord* occupant(const GebaeudeInst* g) {
  return g && g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
}
const GebaeudeProt* prot_of(const GebaeudeInst* g) { return g ? gm_GebProt(g->Prot) : nullptr; }
// Returns 0 both for a null building and for one without a prototype, which sorts it below level 1
// in the comparisons.
int level_of(const GebaeudeInst* g) {
  const GebaeudeProt* gp = prot_of(g);
  return gp ? gp->Level : 0;
}

bool in(int v, std::initializer_list<int> set) {
  for (int x : set)
    if (x == v) return true;
  return false;
}

// Searches the list with GM_OK_DEEP. A prototype number of 0 or less is never held, so an empty
// goal cannot match by accident.
bool holds(gm_List list, int prot) {
  return prot > 0 && gm_FindFirstObjekt(list, 2, GM_OK_PROT, prot, GM_OK_DEEP) != nullptr;
}
// Each slot names up to two prototypes that must already be in the list. The mask drops the top
// bit of the 16-bit entry, so 0x8005 is looked up as 5, and an entry of 0 asks for nothing.
bool prerequisites_in(gm_List list, const GebaeudeProt& gp, int slot) {
  for (int k = 0; k < 2; ++k) {
    const int pre = gp.Prereq[slot][k] & 0x7FFF;
    if (pre && !holds(list, pre)) return false;
  }
  return true;
}

// A budget compared with this share of the cash when the share lies
// strictly between 0 and 1.
int64_t scaled(int64_t budget, float share) {
  // A share of 0, as in a zeroed block, or of 1 and more leaves the budget whole. With a share of
  // 0.44 a budget of 1000 becomes 440.
  return share > 0.0f && share < 1.0f ? static_cast<int64_t>(static_cast<double>(budget) * share) : budget;
}
// Building and buying may use about two thirds of the cash: 1000 in hand gives a budget of 660.
// The gaps in build_credit and sale_credit are measured against this figure and not against the
// full cash.
int32_t budget_of(PlayerRecord* p) { return static_cast<int32_t>(static_cast<double>(am_Cash(p)) * kBudgetShare); }

// Running actions of a type owned by a person, or aimed at a target.
int count_owned(int type, int32_t owner_id) {
  // Actions with a negative state are left out here and in the other searches over Handlungen
  // below.
  int n = 0;
  for (const Handlung& h : Handlungen) n += h.Typ == type && h.State >= 0 && h.OwnerId == owner_id;
  return n;
}
int count_targeting(int type, int32_t target) {
  int n = 0;
  for (const Handlung& h : Handlungen) n += h.Typ == type && h.State >= 0 && h.Target == target;
  return n;
}

// The running sale offer of a building: its HandlungId and asking price.
struct Offer {
  int32_t id = -1, price = 0;
};
bool find_offer(int32_t geb_id, Offer* out) {
  for (const Handlung& h : Handlungen) {
    if (h.Typ != HE_GEB_VERKAUFEN || h.State < 0) continue;
    // The sale action keeps the building id in its first four data bytes and the price in the next
    // four. memcpy reads them without relying on the alignment of the byte array.
    int32_t g, price;
    memcpy(&g, h.Data, 4);
    memcpy(&price, h.Data + 4, 4);
    if (g != geb_id) continue;
    out->id = h.Id;
    out->price = price;
    return true;
  }
  return false;
}
// The reverse lookup of find_offer, from the action to its building. The outputs are written only
// on success, so a caller keeps its own defaults otherwise.
bool find_offer_by_id(int32_t handlung_id, int32_t* geb_id, int32_t* price) {
  for (const Handlung& h : Handlungen) {
    if (h.Typ != HE_GEB_VERKAUFEN || h.State < 0 || h.Id != handlung_id) continue;
    memcpy(geb_id, h.Data, 4);
    memcpy(price, h.Data + 4, 4);
    return true;
  }
  return false;
}

bool may_own_residence(PlayerRecord* p, int prot) {
  // Each residence prototype has its own privilege number; any other prototype gives -1 and is
  // refused. The request runs in PRV_ASK mode, and a superseded privilege counts as much as one
  // that is held.
  int priv = prot == 4 ? 1 : prot == 5 ? 5 : prot == 6 ? 9 : prot == 7 ? 12 : -1;
  if (priv < 0) return false;
  PrivRequest r{};
  r.mode = PRV_ASK;
  const int answer = prv_Dispatch(priv, p, &r);
  return answer == PRV_OWN || answer == PRV_SUPERSEDED;
}

bool occupies_workshop(const PlayerRecord* p) {
  for (int i = 0; i < GM_GEB_INST; ++i) {
    const GebaeudeInst& g = lpGebaeudeINST[i];
    // Compares the occupant and not the owner, so a workshop that is owned but run by someone else
    // does not count.
    if (g.Prot && g.Occupant == p->Slot && in(gm_GebTyp(&g), {4, 5, 7, 8, 9, 14, 16, 18, 19, 20, 21, 22}))
      return true;
  }
  return false;
}

// The money another planner found missing: asks the credit planner for it.
int ask_credit(int own, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2, int64_t missing) {
  // Replaces the caller's goal in b1 with the missing sum, and that stays so even when the credit
  // planner returns 0. A caller that goes on after a refusal must write b1 again. The number in
  // own must be one that am_PlanKreditNehmen accepts as a shortage.
  AmParams g{};
  g.kind = AMK_MONEY;
  g.amount = static_cast<int32_t>(missing);
  am_PutParams(b1, g);
  return am_PlanKreditNehmen(own, p, arg, b1, b2);
}
// Something to build or upgrade: a credit when under a quarter is missing.
int build_credit(int own, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2, int64_t price, int64_t budget) {
  if (price <= 0) return 0;
  // At a price of 1000 a budget of 800 leaves a gap of 0.2, and a credit for the missing 200 is
  // sought. A budget of 750 gives exactly 0.25 and is refused.
  const double gap = static_cast<double>(price - budget) / static_cast<double>(price);
  return gap < 0.25 ? ask_credit(own, p, arg, b1, b2, price - budget) : 0;
}
// A building offered for sale: an overpriced offer needs a smaller gap.
int sale_credit(int own, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2, GebaeudeInst* g, int64_t price,
                int64_t budget) {
  const int32_t value = gm_GetGebaeudeValue(g, g->Zustand);
  if (price <= 0 || value <= 0) return 0;
  const double gap = static_cast<double>(price - budget) / static_cast<double>(price);
  const double over = static_cast<double>(price - value) / static_cast<double>(value);
  // The permitted gap shrinks by half the overpricing. For a value of 1000 and a price of 1200 the
  // limit is 0.25 - 0.1 = 0.15, so a budget of 1050 (gap 0.125) passes. At a price of 1500 the
  // limit is 0 and no credit is sought, while a price below the value widens the limit.
  return gap < 0.25 - 0.5 * over ? ask_credit(own, p, arg, b1, b2, price - budget) : 0;
}

void put3(uint8_t* b, int kind, int32_t value, int32_t amount) {
  // The block starts from zeros, so cost, share and the other fields never carry over from an
  // earlier goal. A caller that needs them must set them itself.
  AmParams a{};
  a.kind = static_cast<uint8_t>(kind);
  a.value = value;
  a.amount = amount;
  am_PutParams(b, a);
}

// The upgrade in place: pays 0.3 of the new prototype's base value and
// starts the upgrade of the building.
int post_upgrade(PlayerRecord* p, GebaeudeInst* g, int new_prot) {
  const int32_t pay = static_cast<int32_t>(static_cast<double>(gm_GetGebaeudeBaseValue(new_prot)) * kUpgradeShare);
  cm_RequestGroupBegin("building_upgrade");
  // The payment and the upgrade action go out in one request group. The share matches the price
  // that the goal branch of am_PlanWohnsitzBauen and the upgrade loop of am_PlanBetriebBauen test:
  // a base value of 10000 costs 3000.
  cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, pay);
  HandlungRequest r{};
  r.Typ = HE_GEB_UPGRADEN;
  r.Owner = p->PlayerID;
  r.Target = g->GebID;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_PERSONAL;
  memcpy(r.Daten, &g->GebID, 4);
  cm_RequestCreateHE(&r);
  cm_RequestGroupEnd("building_upgrade");
  return 1;
}

// The sub-search for the room or fitting a building lacks.
int search_fitting(PlayerRecord* p, GebaeudeInst* g, uint8_t* b1, uint8_t* b2) {
  int prot = 0;
  int32_t room = -1;
  // Returns the missing prototype and the room it belongs in; a room of -1 means that the building
  // itself lacks it, so the place block then names the building.
  if (!amt_FindUpgradeRoom(&prot, &room, g)) return 0;
  AmParams goal{}, place{};
  goal.kind = AMK_OBJ_PROT;
  goal.value = prot;
  goal.amount = 1;
  // The planner that takes the goal compares the price with only 0.44 of the payer's cash, through
  // scaled.
  goal.cash_share = kRoomShare;
  if (room == -1) {
    place.kind = AMK_BUILDING;
    place.value = g->GebID;
  } else {
    place.kind = AMK_OBJECT;
    place.value = room;
  }
  place.amount = 1;
  am_PutParams(b1, goal);
  am_PutParams(b2, place);
  // The acquire mode travels as the argument of the search and is what am_PlanObjektKaufen and
  // am_PlanRaumKaufen require. They divide the goals between them: the first refuses room
  // prototypes and the second takes nothing else.
  const int32_t mode = AM_MODE_ACQUIRE;
  return am_EvalSubMethods(M_WORK_UPGRADE, p->Slot, &mode, b1, b2);
}

// A walk over the building table in random order: a stride that is odd
// (and so prime to 256) from a random start.
int draw_stride() {
  // The last eight strides are 256 minus the first eight, so modulo 256 they walk the table
  // backwards: 255 steps by -1 and 237 by -19.
  static constexpr int k_strides[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};
  return k_strides[ai_Random(16)];
}
struct Walk {
  int at, stride, left;
  explicit Walk(int s) : at(ai_Random(256)), stride(s), left(256) {}
  GebaeudeInst* next() {
    while (left > 0) {
      --left;
      GebaeudeInst* g = &lpGebaeudeINST[at];
      // The mask wraps the index: from 250 with stride 19 the sum 269 becomes 13. The position
      // moves on before the return, so the next call continues behind the building just given.
      at = (at + stride) & 255;
      if (g->Prot) return g;
    }
    return nullptr;
  }
};

}  // namespace

// ------------------------------------------------------------ shared

int am_SearchMode(const void* arg) {
  // A planner called without an argument is in the top-level choice. A sub-search passes a pointer
  // to a 32-bit mode, which is copied out because the argument has no type.
  if (!arg) return AM_MODE_TOP;
  int32_t m;
  memcpy(&m, arg, sizeof m);
  return m;
}
// A null block reads as all zeros and am_PutParams ignores a null target, so handlers need no
// checks of their own. AmParams has to fit into the 24 bytes of a method block, as both functions
// copy its full size.
AmParams am_GetParams(const uint8_t* b) {
  AmParams a{};
  if (b) memcpy(&a, b, sizeof a);
  return a;
}
void am_PutParams(uint8_t* b, const AmParams& a) {
  if (b) memcpy(b, &a, sizeof a);
}
int32_t am_UnitPrice(int obj_prot) { return static_cast<int32_t>(gm_GetMarketPrice(obj_prot, gm_CurrentTown)); }
int32_t am_Cash(PlayerRecord* p) { return p ? gm_GetPlayerCurrency(p, gm_CurrentTown) : 0; }

// ------------------------------------------------------------ 11 object

int am_PlanObjektKaufen(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  // Only an acquire search gets here. The goal in b1 names the prototype and b2 the place that is
  // to receive it; the place also decides who pays, so the cash tested may belong to someone other
  // than p.
  if (!p || am_SearchMode(arg) != AM_MODE_ACQUIRE) return 0;
  AmParams g = am_GetParams(b1);
  const AmParams w = am_GetParams(b2);
  if (g.kind != AMK_OBJ_PROT) return 0;
  const ObjektProt* op = g.value > 0 ? gm_ObjProt(g.value) : nullptr;
  if (!op || op->Kind == KIND_ROOM || op->NoBuy) return 0;
  PlayerRecord* payer = nullptr;
  switch (w.kind) {
    case AMK_OBJECT: {
      ObjektInst* o = gm_GetObjektById(w.value);
      if (!o) return 0;
      const int kind = gm_ObjKind(o->ObjProt);
      // A fitting for a room must have a slot in the building's prototype, and that slot must come
      // after the slot of the room itself. The first loop finds the room and the second searches
      // on from there; without the room, own stays -1 and the goal is refused.
      if (kind == KIND_ROOM || kind == KIND_ROOM2) {
        if (holds(gm_ListOf(o), g.value)) return 0;
        GebaeudeInst* b = gm_GetObjektGebaeude(o);
        const GebaeudeProt* gp = prot_of(b);
        if (!gp) return 0;
        const int slots = gp->UsedSlots < 64 ? gp->UsedSlots : 64;
        int own = -1, want = -1;
        for (int i = 0; i < slots && own < 0; ++i)
          if ((gp->Slots[i] & 0x7FFF) == o->ObjProt) own = i;
        for (int i = own + 1; own >= 0 && i < slots && want < 0; ++i)
          if ((gp->Slots[i] & 0x7FFF) == g.value) want = i;
        if (want < 0 || !prerequisites_in(gm_ListOf(o), *gp, want)) return 0;
      }
      payer = gm_GetObjektHolderPlayer(o);
      break;
    }
    case AMK_BUILDING: {
      GebaeudeInst* b = building_by_id(w.value);
      const GebaeudeProt* gp = prot_of(b);
      // Something the building already holds is not bought twice. Otherwise any slot of the
      // prototype may ask for it, as there is no room whose position matters.
      if (!gp || holds(gm_ListOf(b), g.value)) return 0;
      const int slots = gp->UsedSlots < 64 ? gp->UsedSlots : 64;
      int want = -1;
      for (int i = 0; i < slots && want < 0; ++i)
        if ((gp->Slots[i] & 0x7FFF) == g.value) want = i;
      if (want < 0 || !prerequisites_in(gm_ListOf(b), *gp, want)) return 0;
      payer = occupant(b);
      break;
    }
    case AMK_PERSON: payer = person_by_id(w.value); break;
    default: return 0;
  }
  if (!payer) return 0;
  int64_t budget;
  // For the goal M_ZUNFT_UPGRADE the money comes from the budget in w.cost and not from the
  // payer's cash. The mark left in g.cost tells am_ExecObjektKaufen to charge the treasury; any
  // other goal must clear it, or the executor would take that branch.
  if (goal == M_ZUNFT_UPGRADE) {
    budget = w.cost;
    g.cost = M_ZUNFT_UPGRADE;
  } else {
    budget = am_Cash(payer);
    g.cost = 0;
  }
  am_PutParams(b1, g);
  return scaled(budget, g.cash_share) >= am_UnitPrice(g.value) ? M_OBJ : 0;
}

int am_ExecObjektKaufen(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = am_GetParams(b1), w = am_GetParams(b2);
  if (!p || g.kind != AMK_OBJ_PROT) return 0;
  int32_t receiver = -1;
  switch (w.kind) {
    case AMK_OBJECT:
      if (ObjektInst* o = gm_GetObjektById(w.value)) receiver = o->ObjID;
      break;
    case AMK_BUILDING:
      if (GebaeudeInst* b = building_by_id(w.value)) receiver = b->GebID;
      break;
    case AMK_PERSON:
      if (PlayerRecord* q = person_by_id(w.value)) receiver = q->PlayerID;
      break;
    default: break;
  }
  if (receiver == -1) return 0;
  const int32_t price = am_UnitPrice(g.value);
  if (g.cost == M_ZUNFT_UPGRADE) {
    // The treasury object named in g.extra pays through a command of its own, so the sale that
    // follows carries the price 0. If the treasury is not found, nothing is posted.
    ObjektInst* treasury = gm_GetObjektById(g.extra);
    if (!treasury) return 0;
    cm_RequestMoveWare(-1, treasury->ObjID, gm_CurrentTown, price);
    cm_RequestSellObjekt(receiver, -1, g.value, g.amount, gm_CurrentTown, 0);
    return M_ZUNFT_UPGRADE;
  }
  cm_RequestSellObjekt(receiver, -1, g.value, g.amount, gm_CurrentTown, price);
  return M_OBJ;
}

// ------------------------------------------------------------ 12 market

int am_PlanObjektKaufenMarkt(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_MARKET) return 0;
  const AmParams g = am_GetParams(b1);
  if (g.kind != AMK_OBJ_PROT || g.value <= 0) return 0;
  // The search first finds a stand that has the good and then the object within it. The usable
  // amount is tested as well, because a good can be present without any of it being free to sell.
  ObjektInst* stand = gm_FindInMarket(g.value);
  ObjektInst* o = stand ? gm_FindFirstObjekt(gm_ListOf(stand), 2, GM_OK_PROT, g.value, GM_OK_DEEP) : nullptr;
  if (!o || gm_GetUsableAmount(stand, o) <= 0) return 0;
  if (scaled(am_Cash(p), g.cash_share) < am_UnitPrice(g.value)) return 0;
  // Only b2 is written: it now names the stand, which the executor passes as the seller. The goal
  // in b1 stays as the search set it.
  put3(b2, AMK_OBJECT, stand->ObjID, 1);
  return M_MARKET;
}

int am_ExecObjektKaufenMarkt(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = am_GetParams(b1), w = am_GetParams(b2);
  if (!p || g.kind != AMK_OBJ_PROT || w.kind != AMK_OBJECT || !gm_GetObjektById(w.value)) return 0;
  cm_RequestSellObjekt(p->PlayerID, w.value, g.value, g.amount, gm_CurrentTown, am_UnitPrice(g.value));
  return M_MARKET;
}

// ------------------------------------------------------------ 14 room

int am_PlanRaumKaufen(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || p->Kind == KIND_COMPUTER || am_SearchMode(arg) != AM_MODE_ACQUIRE) return 0;
  const AmParams g = am_GetParams(b1), w = am_GetParams(b2);
  if (g.kind != AMK_OBJ_PROT || g.value <= 0 || gm_ObjKind(g.value) != KIND_ROOM || w.kind != AMK_BUILDING) return 0;
  GebaeudeInst* b = building_by_id(w.value);
  PlayerRecord* occ = occupant(b);
  const GebaeudeProt* gp = prot_of(b);
  if (!occ || !gp) return 0;
  if (scaled(am_Cash(occ), g.cash_share) < am_UnitPrice(g.value)) return 0;
  // Room upgrades already running on the building count as rooms, so two orders cannot claim the
  // same last place. With room for three, two rooms and one running upgrade lead to a refusal. The
  // outer room takes no place.
  int rooms = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(b)); o; o = gm_NextObjekt(o))
    rooms += gm_ObjKind(o->ObjProt) == KIND_ROOM && o->ObjProt != OBJ_OUTER_ROOM;
  rooms += count_targeting(HE_GEB_RAUM_UPGRADEN, b->GebID);
  return rooms < gp->RoomCount ? M_ROOM : 0;
}

int am_ExecRaumKaufen(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = am_GetParams(b1), w = am_GetParams(b2);
  GebaeudeInst* b = building_by_id(w.value);
  if (!p || !b || w.kind != AMK_BUILDING || g.kind != AMK_OBJ_PROT) return 0;
  cm_RequestSellObjekt(b->GebID, -1, g.value, g.amount, gm_CurrentTown, am_UnitPrice(g.value));
  return M_ROOM;
}

// ------------------------------------------------------------ 51 credit

int32_t am_CreditLimit(int level, int hour) {
  // Scales a limit per level by the square of the time left in the day. Up to hour 8 the factor is
  // 1, and from hour 18 it is 0. At hour 13 it is 0.5 squared, so level 2 gives about 3200 instead
  // of 12800.
  const int f = hour > 17 ? 10 : hour - 8 > 0 ? hour - 8 : 0;
  const float g = ((10 - f) * 0.1f) * ((10 - f) * 0.1f);
  switch (level) {
    case 1: return static_cast<int32_t>(g * 6400.0f);
    case 2: return static_cast<int32_t>(g * 12800.0f);
    case 3: return static_cast<int32_t>(g * 25600.0f);
    default: return 0;
  }
}

float am_CreditOfferScore(int32_t sum, int32_t rate, int32_t duration, int law_rate) {
  // A duration of 0 scores 0, which avoids the division and also rules the offer out, as the
  // planner takes only scores above 0. A sum of 1000 at rate 14 over 4 with a law value of 5
  // scores about 2 * 3 / 4 * 1000 = 1500.
  if (duration == 0) return 0.0f;
  return static_cast<float>(rate) * 0.14285715f * static_cast<float>(law_rate - 2) / static_cast<float>(duration) *
         static_cast<float>(sum);
}

namespace {
// The lender's offers are drawn from the generator every machine shares;
// asked here, on the driving machine alone, they must not move it: the
// draws run on a seed from the computer players' own generator and the
// shared one is put back.
int local_offers(GebaeudeInst* lender, PlayerRecord* p, gm_KreditAngebot* out) {
  const uint32_t keep = RandomGetSeed();
  // The high half is drawn first (the operands of | come in no fixed order).
  const uint32_t high = static_cast<uint32_t>(ai_Random(32768)) << 15;
  // Two 15-bit draws make a 30-bit seed: the first fills bits 15 to 29 and the second bits 0 to
  // 14, so they do not overlap.
  RandomSeed(high | static_cast<uint32_t>(ai_Random(32768)));
  const int n = gm_GetKreditAngebote(lender, p, GM_KREDIT_OFFERS, out);
  RandomSeed(keep);
  return n;
}
}  // namespace

int am_PlanKreditNehmen(int goal, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  const int stride = draw_stride();
  if (!p || p->Kind == KIND_COMPUTER) return 0;
  // The top-level choice asks with goal 0: borrowing to invest.
  if (goal == 0) goal = M_CREDIT;
  if (!in(goal, {M_CREDIT, M_WORK_BUILD, M_HOME_BUY, M_HOME_BUILD})) return 0;
  const AmParams asked = am_GetParams(b1);
  const bool shortage = goal != M_CREDIT;
  if (shortage && asked.kind != AMK_MONEY) return 0;
  const int n = count_owned(HE_KREDIT, p->PlayerID);
  // Each credit already running makes another less likely. With none, one draw in ten refuses;
  // with three, four in ten; from nine on every draw does.
  if (ai_Random(10) < n + 1) return 0;
  GebaeudeInst* workshop = nullptr;
  // Only borrowing to invest needs a workshop to receive the money: one that p occupies and whose
  // budget is below the limit for its level and the hour. For a shortage the pointer stays null,
  // and the borrowed sum remains with the person.
  if (!shortage) {
    Walk w(stride);
    for (GebaeudeInst* g = w.next(); g && !workshop; g = w.next())
      if (g->Occupant == p->Slot && in(gm_GebTyp(g), {4, 7, 8, 9, 14, 16, 18, 19, 20, 21, 22}) &&
          g->Budget < am_CreditLimit(level_of(g), gm_Now.hour))
        workshop = g;
    if (!workshop) return 0;
  }
  GebaeudeInst* lender = nullptr;
  Walk w(stride);
  for (GebaeudeInst* g = w.next(); g && !lender; g = w.next())
    if (gm_GebTyp(g) == TYPE_LENDER && g->Occupant != p->Slot) lender = g;
  if (!lender) return 0;
  gm_KreditAngebot offers[GM_KREDIT_OFFERS];
  const int k = local_offers(lender, p, offers);
  if (k <= 0) return 0;
  Gesetz law{};
  const int L = gs_GetGesetz(LAW_RATE, &law) ? law.value : 0;
  int best = -1;
  float best_score = 0.0f;
  for (int i = 0; i < k && i < GM_KREDIT_OFFERS; ++i) {
    const gm_KreditAngebot& o = offers[i];
    float score = am_CreditOfferScore(o.amount, o.interest, o.duration, L);
    // In a shortage the credit must exceed the missing sum; one that is equal or smaller is ruled
    // out however well it scores.
    if (shortage && o.amount <= asked.amount) score = -1.0f;
    if (score > 0.0f && score > best_score) best = i, best_score = score;
  }
  if (best < 0) return 0;
  // The amount field carries a second id here, the workshop or -1. In b2, value is the sum, amount
  // the interest and cost the duration; am_ExecKreditNehmen relies on this layout.
  put3(b1, AMK_BUILDING, lender->GebID, workshop ? workshop->GebID : -1);
  AmParams terms{};
  terms.kind = AMK_CREDIT;
  terms.value = offers[best].amount;
  terms.amount = offers[best].interest;
  terms.cost = offers[best].duration;
  am_PutParams(b2, terms);
  return M_CREDIT;
}

int am_ExecKreditNehmen(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = am_GetParams(b1), w = am_GetParams(b2);
  GebaeudeInst* lender = building_by_id(g.value);
  if (!p || g.kind != AMK_BUILDING || w.kind != AMK_CREDIT || !lender || w.value <= 0) return 0;
  PlayerRecord* lord = occupant(lender);
  cm_RequestGroupBegin("AI Kredit");
  cm_RequestMoveWare(p->PlayerID, lender->GebID, gm_CurrentTown, w.value);
  HandlungRequest r{};
  r.Typ = HE_KREDIT;
  r.Owner = lord ? lord->PlayerID : -1;
  r.Target = lender->GebID;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_LOCAL | HE_FLAG_ROUNDSTART;
  // The credit action's terms: the term at 12, the rate at 20.
  const int32_t words[6] = {lender->GebID, p->PlayerID, w.value, w.cost, 0, w.amount};
  memcpy(r.Daten, words, sizeof words);
  cm_RequestCreateHE(&r);
  // An amount of -1 gives no building, so a credit taken for a shortage skips this step. Otherwise
  // the workshop's budget is raised by the borrowed sum through an increment request, without
  // writing the record here.
  if (GebaeudeInst* workshop = building_by_id(g.amount)) {
    const int32_t sum = w.value;
    if (cm_BeginFieldPatch(workshop, workshop->GebID) &&
        !cm_AddFieldIncrement(4, 1, static_cast<int>(offsetof(GebaeudeInst, Budget)), &sum))
      cm_RequestAddFields();
  }
  cm_RequestGroupEnd("AI Kredit");
  // Not counted as a method done: the goal that wanted the money plans
  // again in a later step.
  return 0;
}

// ------------------------------------------------------------ 15 repair

int am_PlanRepairBuilding(int, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  if (!p) return 0;
  AmParams g = am_GetParams(b1);
  const AmParams w = am_GetParams(b2);
  if (g.kind == AMK_FRESH) {
    // The threshold is drawn anew each time, from 35 to 70, so a building at 60 is repaired on
    // some turns and passed over on others. Below 35 it always qualifies. Equal conditions keep
    // the one found first.
    const int threshold = 35 + ai_Random(36);
    GebaeudeInst* worst = nullptr;
    for (int i = 0; i < GM_GEB_INST; ++i) {
      GebaeudeInst* b = &lpGebaeudeINST[i];
      if (!b->Prot || b->Owner != p->Slot || (b->Flags & (GEB_BUILDING | GEB_EXCLUDED | GEB_DEMOLISH))) continue;
      if (!in(gm_GebTyp(b), {2, 4, 5, 7, 8, 9, 14, 18, 19, 20, 21, 22, 31})) continue;
      if (b->Zustand < threshold && (!worst || b->Zustand < worst->Zustand)) worst = b;
    }
    if (!worst) return 0;
    // A building at 40 gets a step of 50 and one at 60 a step of 30. The step is stored in the
    // goal's cost field, while the price travels in cash_share; the executor reads both that way.
    const int step = worst->Zustand < 50 ? 50 : 30;
    const int cost = amt_CalcRepairCost(worst, step);
    const int32_t cash = am_Cash(p);
    if (cost == 0 || static_cast<double>(cost) > 0.95 * cash) return 0;
    AmParams goal{}, place{};
    goal.kind = AMK_BUILDING;
    goal.value = worst->GebID;
    goal.amount = 1;
    goal.cost = step;
    goal.cash_share = static_cast<float>(cost);
    place.kind = AMK_PERSON;
    place.value = p->PlayerID;
    place.amount = static_cast<int32_t>(0.95 * cash);
    place.cost = 1;
    am_PutParams(b1, goal);
    am_PutParams(b2, place);
    return M_REPAIR;
  }
  if (g.kind != AMK_BUILDING) return 0;
  GebaeudeInst* b = building_by_id(g.value);
  if (!b || (b->Flags & (GEB_BUILDING | GEB_EXCLUDED))) return 0;
  // Here another method has set the building, the step and the money limit in w.amount. Only the
  // computed price is added to the goal, so b2 keeps the payer it named.
  const int cost = amt_CalcRepairCost(b, g.cost);
  if (cost <= 0 || cost > w.amount) return 0;
  g.cash_share = static_cast<float>(cost);
  am_PutParams(b1, g);
  return M_REPAIR;
}

int am_ExecRepairBuilding(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = am_GetParams(b1), w = am_GetParams(b2);
  GebaeudeInst* b = g.kind == AMK_BUILDING ? building_by_id(g.value) : nullptr;
  // The price arrives as a float. A value that is not finite, is below 1 or is too large for a
  // 32-bit integer is refused before the conversion, which would otherwise be undefined.
  if (!p || !b || !std::isfinite(g.cash_share) || g.cash_share < 1.0f || g.cash_share > 2.0e9f) return 0;
  const int32_t cost = static_cast<int32_t>(g.cash_share);
  cm_RequestGroupBegin("renovieren");
  cm_RequestMoveWare(-1, w.value, gm_CurrentTown, cost);
  HandlungRequest r{};
  r.Typ = HE_GEB_RENOVIEREN;
  r.Owner = p->PlayerID;
  r.Target = -1;
  r.Flags = HE_FLAG_PERSONAL;
  const int32_t words[2] = {b->GebID, g.cost};
  memcpy(r.Daten, words, sizeof words);
  cm_RequestCreateHE(&r);
  cm_RequestGroupEnd("renovieren");
  // The family's repair total is shared: it goes out as a field patch.
  if (Dynastie* d = gm_GetDynasty(p))
    if (cm_BeginFieldPatch(d, gm_FamilyPatchId(d)) && !cm_AddFieldIncrement(4, 1, AMT_DYN_REPAIRS, &cost))
      cm_RequestAddFields();
  return M_REPAIR;
}

// ------------------------------------------------------------ 16 residence bought

namespace {

// The mode and goal-block checks, no construction running and a workshop
// occupied: what the residence planners ask first.
bool residence_planner_may(PlayerRecord* p, const void* arg, const AmParams& g) {
  if (!p || p->Kind == KIND_COMPUTER) return false;
  const int mode = am_SearchMode(arg);
  // The mode and the kind of goal must agree: a top-level search starts with a fresh block, and an
  // acquire search names a prototype or a building. The null check on p comes first, as
  // occupies_workshop reads p without one.
  if (mode == AM_MODE_TOP && g.kind != AMK_FRESH) return false;
  if (mode == AM_MODE_ACQUIRE && g.kind != AMK_GEB_PROT && g.kind != AMK_BUILDING) return false;
  if (mode != AM_MODE_TOP && mode != AM_MODE_ACQUIRE) return false;
  return count_owned(HE_GEBAEUDE_BAUEN, p->PlayerID) == 0 && occupies_workshop(p);
}

// The walk over residences for sale; only_prot 0 any permitted prototype.
int residence_walk(PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2, const bool permitted[8],
                   int only_prot, int64_t budget) {
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* b = &lpGebaeudeINST[i];
    if (!b->Prot || gm_GebTyp(b) != TYPE_RESIDENCE || !(b->Flags & GEB_FOR_SALE)) continue;
    // The range test has to come before the lookup, since permitted has only eight entries and is
    // indexed by the prototype.
    if (b->Prot < FIRST_RESIDENCE || b->Prot > TOP_RESIDENCE || !permitted[b->Prot]) continue;
    if (only_prot && b->Prot != only_prot) continue;
    Offer o;
    if (!find_offer(b->GebID, &o)) continue;
    if (o.price <= budget) {
      put3(b1, AMK_BUILDING, b->GebID, 1);
      return M_HOME_BUY;
    }
    // The first residence that fits and has a running offer settles the search: it is bought, a
    // credit is sought for it, or the result is 0. Later and perhaps cheaper offers are not looked
    // at.
    return sale_credit(M_HOME_BUY, p, arg, b1, b2, b, o.price, budget);
  }
  return 0;
}

}  // namespace

int am_PlanWohnsitzKaufen(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  const AmParams g = am_GetParams(b1);
  if (!residence_planner_may(p, arg, g)) return 0;
  const int32_t budget = budget_of(p);
  bool permitted[8] = {};
  for (int prot = FIRST_RESIDENCE; prot <= TOP_RESIDENCE; ++prot) permitted[prot] = may_own_residence(p, prot);
  const GebaeudeInst* home = gm_GetResidence(p);
  if (home && gm_GebTyp(home) == TYPE_RESIDENCE)
    for (int k = 0; k < level_of(home) && k < 4; ++k) permitted[FIRST_RESIDENCE + k] = false;
  if (g.kind == AMK_FRESH) return residence_walk(p, arg, b1, b2, permitted, 0, budget);
  if (g.kind == AMK_GEB_PROT) {
    if (g.value < FIRST_RESIDENCE || g.value > TOP_RESIDENCE || !permitted[g.value]) return 0;
    return residence_walk(p, arg, b1, b2, permitted, g.value, budget);
  }
  return 0;
}

int am_ExecWohnsitzKaufen(PlayerRecord* p, uint8_t* b1, uint8_t*) {
  const AmParams g = am_GetParams(b1);
  Offer o;
  // The offer is looked up again when the purchase is carried out, so the price is the one asked
  // now, and an offer that has ended makes the method fail without a purchase.
  if (!p || g.kind != AMK_BUILDING || !find_offer(g.value, &o)) return 0;
  gm_BuyGebaeude(g.value, p->PlayerID, o.price, o.id, 1);
  return M_HOME_BUY;
}

// ------------------------------------------------------------ 17 residence built

int am_PlanWohnsitzBauen(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  const AmParams g = am_GetParams(b1);
  if (!residence_planner_may(p, arg, g)) return 0;
  const int32_t budget = budget_of(p);
  GebaeudeInst* home = gm_GetResidence(p);
  const bool has_home = home && gm_GebTyp(home) == TYPE_RESIDENCE;
  if (g.kind == AMK_FRESH) {
    if (has_home && !(home->Flags & (GEB_BUILDING | GEB_DEMOLISH))) {
      const int level = level_of(home);
      // A home of level 1 or 3 is raised in place to the next prototype, with b2 naming the
      // building. Other levels go on to a new building below, except level 5, which ends the
      // search.
      if (level < 2 || level == 3) {
        const int next = home->Prot + 1;
        put3(b1, AMK_GEB_PROT, next, 1);
        put3(b2, AMK_BUILDING, home->GebID, 1);
        if (!amt_CheckBuildingType(p, b1, nullptr, 0)) return 0;
        const int32_t price = gm_GetWeightedGebaeudeValue(p, next);
        if (price <= budget) return M_HOME_BUILD;
        return build_credit(M_HOME_BUILD, p, arg, b1, b2, price, budget);
      }
      if (level == 5) return 0;
    }
    // The higher prototype is tried first. Both blocks are prepared again on each pass, which
    // matters because a refused credit leaves b1 holding a sum of money instead of the prototype.
    for (int prot : {6, 4}) {
      put3(b1, AMK_GEB_PROT, prot, 1);
      if (!amt_CheckBuildingType(p, b1, b2, 1)) continue;
      const int32_t price = gm_GetWeightedGebaeudeValue(p, prot);
      if (price <= budget) return M_HOME_BUILD;
      if (const int r = build_credit(M_HOME_BUILD, p, arg, b1, b2, price, budget)) return r;
    }
    return 0;
  }
  if (g.kind != AMK_GEB_PROT) return 0;
  const int v = g.value;
  const GebaeudeProt* vp = v > 0 && v < GM_GEB_PROTS ? gm_GebProt(v) : nullptr;
  if (!vp) return 0;
  int64_t price;
  if (!home) {
    if (vp->Typ != TYPE_RESIDENCE || !amt_CheckBuildingType(p, b1, b2, 1) || p->Kind != KIND_FAMILY_HEAD) return 0;
    price = gm_GetWeightedGebaeudeValue(p, v);
  } else {
    // An existing home can only take the next prototype, and not from 5 or 7, so the steps open
    // here are 4 to 5 and 6 to 7. Without a home, a new building is allowed only to a family head.
    if (!has_home || v != home->Prot + 1 || home->Prot == 5 || home->Prot == 7) return 0;
    put3(b2, AMK_BUILDING, home->GebID, 1);
    price = static_cast<int64_t>(static_cast<double>(gm_GetGebaeudeBaseValue(v)) * kUpgradeShare);
    if (!amt_CheckBuildingType(p, b1, nullptr, 0)) return 0;
  }
  if (price <= budget) return M_HOME_BUILD;
  return build_credit(M_HOME_BUILD, p, arg, b1, b2, price, budget);
}

int am_ExecWohnsitzBauen(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = am_GetParams(b1), w = am_GetParams(b2);
  if (!p || g.kind != AMK_GEB_PROT) return 0;
  // The kind of b2 chooses the way: a building there means an upgrade in place, and anything else
  // is handed to amt_ExecGebaeudeBauen as a new building.
  if (w.kind == AMK_BUILDING) {
    GebaeudeInst* b = building_by_id(w.value);
    if (!b || !gm_GebProt(g.value)) return 0;
    post_upgrade(p, b, g.value);
    return M_HOME_BUILD;
  }
  return amt_ExecGebaeudeBauen(p, b1, b2) ? M_HOME_BUILD : 0;
}

// ------------------------------------------------------------ 18 and 21 fittings

int am_PlanWohnsitzUpgradenCredits(int, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  if (!p || p->Kind == KIND_COMPUTER || am_GetParams(b1).kind != AMK_FRESH) return 0;
  GebaeudeInst* home = gm_GetResidence(p);
  return home ? search_fitting(p, home, b1, b2) : 0;
}

int am_PlanBetriebUpgradenCredits(int goal, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  if (!p || goal != 0 || p->Kind == KIND_COMPUTER || am_GetParams(b1).kind != AMK_FRESH) return 0;
  uint32_t types = 0;
  // Builds a set with one bit for each building type, so types 4 and 5 alone would give 0x30. This
  // works only for type numbers below 32.
  for (int t : {4, 5, 7, 8, 9, 11, 12, 13, 14, 16, 18, 19, 20, 21, 22}) types |= 1u << t;
  int32_t id = -1;
  if (!amt_FindBuildingTarget(p, 4, types, 0.0f, 100.0f, &id)) return 0;
  GebaeudeInst* b = building_by_id(id);
  return b ? search_fitting(p, b, b1, b2) : 0;
}

// ------------------------------------------------------------ 19 workshop

int am_PlanBetriebBauen(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || p->Kind == KIND_COMPUTER || goal != 0) return 0;
  const int mode = am_SearchMode(arg);
  const AmParams g = am_GetParams(b1);
  if (mode == AM_MODE_TOP ? g.kind != AMK_FRESH : mode != AM_MODE_ACQUIRE || g.kind != AMK_GEB_PROT) return 0;
  const int limit = p->Kind == KIND_FAMILY_HEAD ? 3 : 2;
  const int32_t budget = budget_of(p);
  int n = 0, levels = 0, first_level = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    const GebaeudeInst& b = lpGebaeudeINST[i];
    if (!b.Prot || b.Occupant != p->Slot) continue;
    const int group = gm_GetTypeGroup(gm_GebTyp(&b));
    if (group < 1 || group > 12) continue;
    // Three figures for the decisions below: the number of workshops, the sum of their levels and
    // how many are still at level 1.
    ++n;
    levels += level_of(&b);
    first_level += level_of(&b) == 1;
  }
  // A home that lags behind the workshops comes first.
  const GebaeudeInst* home = gm_GetResidence(p);
  const GebaeudeProt* first_home = gm_GebProt(FIRST_RESIDENCE);
  // Compares the home's level, counted from the first residence, with the sum of the workshop
  // levels. A first home beside a sum of 4 gives 0.25 and comes first; beside a sum of 3 it gives
  // 0.333 and does not. The test on levels also keeps the division from 0.
  if (levels > 0 &&
      (!home || (home->Prot != TOP_RESIDENCE && first_home &&
                 static_cast<float>(level_of(home) - first_home->Level + 1) / static_cast<float>(levels) < 0.33f))) {
    AmParams fresh[2] = {};
    // The home is planned in blocks of its own, so that a failed attempt leaves b1 and b2 as the
    // caller set them. They are copied over only with a result, which may be the home or a credit
    // for it.
    uint8_t f1[24], f2[24];
    am_PutParams(f1, fresh[0]);
    am_PutParams(f2, fresh[1]);
    if (const int r = am_PlanWohnsitzBauen(M_WORK_BUILD, p, nullptr, f1, f2)) {
      memcpy(b1, f1, sizeof f1);
      memcpy(b2, f2, sizeof f2);
      return r;
    }
  }
  if (g.kind != AMK_FRESH) return 0;
  int remembered = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* b = &lpGebaeudeINST[i];
    const GebaeudeProt* gp = prot_of(b);
    if (!b->Prot || !gp || b->Occupant != p->Slot || (b->Flags & (GEB_BUILDING | GEB_DEMOLISH))) continue;
    if (gp->Level >= gp->MaxLevel) continue;
    const int group = gm_GetTypeGroup(gp->Typ);
    const int code = gm_GetPlayerCodeInGroup(p->Slot, group);
    if (code <= 0) continue;
    const int rank = gm_GetRankInGroup(code);
    // The rank limits the level: ranks 1 and 2 allow level 1, ranks 3 and 4 level 2, and so on. A
    // workshop of level 1 is therefore upgraded only from rank 3.
    if (gp->Level >= (rank + 1) / 2) continue;
    if (group == 7) {
      // A workshop of this group is not raised in place. Its next prototype is kept for the new
      // building below, unless a later workshop in the table can be upgraded and ends the search
      // first.
      remembered = b->Prot + 1;
      continue;
    }
    const int64_t price =
        static_cast<int64_t>(static_cast<double>(gm_GetGebaeudeBaseValue(b->Prot + 1)) * kUpgradeShare);
    put3(b1, AMK_GEB_PROT, b->Prot + 1, 1);
    put3(b2, AMK_BUILDING, b->GebID, 1);
    if (price <= budget) return M_WORK_BUILD;
    return build_credit(M_WORK_BUILD, p, arg, b1, b2, price, budget);
  }
  if ((p->Flags456 & kBuiltWorkshop) || n > 3) return 0;
  int prot = remembered;
  if (!prot) {
    prot = gm_GetBetriebProtOfBeruf(p->Beruf);
    if (prot <= 0) return 0;
    // With a workshop still at level 1, another is started only while their number is within the
    // limit, and only in one round out of eight, spread by player id: id 13 gets rounds 5, 13, 21
    // and so on. A remembered prototype skips this test.
    if (first_level >= 1 && !(first_level <= limit && gm_Now.round % 8 == p->PlayerID % 8)) return 0;
  }
  put3(b1, AMK_GEB_PROT, prot, 1);
  if (amt_CheckBuildingType(p, b1, b2, 1)) {
    const int32_t price = gm_GetWeightedGebaeudeValue(p, prot);
    if (price <= budget) return M_WORK_BUILD;
    return build_credit(M_WORK_BUILD, p, arg, b1, b2, price, budget);
  }
  // No permission or no site: a workshop of the trade offered for sale.
  const int type = gm_GetBetriebTypeOfGroup(gm_GetProfessionGroup(p->Beruf));
  const int rank = gm_GetRankInGroup(p->Beruf);
  const int top = type == 16 ? 3 : (rank + 1) / 2;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* b = &lpGebaeudeINST[i];
    if (!b->Prot || gm_GebTyp(b) != type || !(b->Flags & GEB_FOR_SALE) || level_of(b) > top) continue;
    Offer o;
    if (!find_offer(b->GebID, &o)) continue;
    if (o.price <= budget) {
      put3(b1, AMK_BUILDING, b->GebID, 1);
      // The offer's id goes into b2 with the kind AMK_SALE, which is how am_ExecBetriebBauen tells
      // a purchase from an upgrade or a new building.
      put3(b2, AMK_SALE, o.id, 0);
      return M_WORK_BUILD;
    }
    return sale_credit(M_WORK_BUILD, p, arg, b1, b2, b, o.price, budget);
  }
  return 0;
}

int am_ExecBetriebBauen(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = am_GetParams(b1), w = am_GetParams(b2);
  if (!p) return 0;
  if (g.kind == AMK_BUILDING && w.kind == AMK_SALE) {
    int32_t geb = -1, price = 0;
    // The offer must still be running and must still belong to the planned building. The price is
    // read from it now, so a changed price applies.
    if (!find_offer_by_id(w.value, &geb, &price) || geb != g.value || !building_by_id(geb)) return 0;
    gm_BuyGebaeude(geb, p->PlayerID, price, w.value, 1);
    return M_WORK_BUILD;
  }
  if (g.kind != AMK_GEB_PROT || !gm_GebProt(g.value)) return 0;
  if (w.kind == AMK_BUILDING) {
    GebaeudeInst* b = building_by_id(w.value);
    if (!b) return 0;
    post_upgrade(p, b, g.value);
    return M_WORK_BUILD;
  }
  if (!amt_ExecGebaeudeBauen(p, b1, b2)) return 0;
  // The mark is set through a command, not written to the record here, and only after
  // amt_ExecGebaeudeBauen succeeds; upgrades and purchases return earlier and leave it alone.
  cm_RequestSetFieldBits(p->PlayerID, static_cast<int>(offsetof(PlayerRecord, Flags456)), 4,
                         static_cast<int32_t>(kBuiltWorkshop), 0);
  return M_WORK_BUILD;
}
