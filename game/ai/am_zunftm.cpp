// The computer Zunft master's methods: the three Zunft privileges (prices of
// a trade's goods, unrest in a rival's workshop, the move against a council
// member or an office group) and the upkeep of the craft hall of his trade,
// repaired, furnished and upgraded from the hall's treasury or with what the
// master donates.
#include <cstring>
#include <utility>

#include "am_deeds.h"
#include "am_kit.h"
#include "amt_zunftpriv.h"
#include "ob_filter.h"

using namespace amk;

namespace {

enum { M_REPAIR = 15, M_PRICES = 54, M_UNREST = 55, M_LEVEL3 = 56, M_HALL = 57, OBJ_HALL_TREASURY = 322,
       KIND_PRICES = 21, KIND_GROUP = 22 };
enum : uint16_t { GEB_BUILDING = 0x01, GEB_EXCLUDED = 0x04, GEB_DEMOLISH = 0x40 };

// Only 30, 31 and 32 are told apart; every other value gives 26, not just 33. The result therefore
// doesn't prove that the person is a master, which is why plan_hall tests the range 30 to 33
// itself.
int hall_type(int office) { return office == 30 ? 23 : office == 31 ? 24 : office == 32 ? 25 : 26; }
GebaeudeInst* hall_of(const PlayerRecord* p) {
  if (!lpGebaeudeINST) return nullptr;
  const int type = hall_type(p->Zunft);
  for (int i = 0; i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot && gm_GebTyp(&lpGebaeudeINST[i]) == type) return &lpGebaeudeINST[i];
  return nullptr;
}

// ------------------------------------------------------------ 54

int plan_prices(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t*) {
  if (!p || goal != 0 || am_SearchMode(arg) != AM_MODE_TOP || amt_CheckZunftLevel1(p) != 1 || !lpGebaeudeINST) return 0;
  // Indexed by goods group 1 to 7. Entry 0 stays unused, so that 0 in L or H below can mean that
  // no group was found.
  int total[8] = {}, own[8] = {}, best[8] = {}, best_level[8] = {};
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || !occupant(g) || !in(gm_GebTyp(g), {7, 8, 14, 18, 20, 21, 22})) continue;
    const int grp = gm_GetTypeGroup(gm_GebTyp(g));
    if (grp < 1 || grp > 7) continue;
    const int lv = level_of(g);
    total[grp] += lv;
    if (g->Occupant == p->Slot) own[grp] += lv;
    // The strict comparison keeps the first building found among equals. The !best test lets even
    // a building of level 0 stand for its group.
    if (!best[grp] || lv > best_level[grp]) best[grp] = g->Prot, best_level[grp] = lv;
  }
  float score[8], mean[8];
  int L = 0, H = 0;
  for (int grp = 1; grp <= 7; ++grp) {
    score[grp] = -1.0f;
    mean[grp] = 0.0f;
    // Capping both sums at 15 keeps 16 - own at 1 or more, so a master who dominates a trade gets
    // a small score instead of a zero or negative one.
    if (total[grp] > 15) total[grp] = 15;
    if (own[grp] > 15) own[grp] = 15;
    if (total[grp] <= 0) continue;
    ZunftPriceSurvey sv{};
    sv.key = best[grp];
    if (!am_CalcOrvekPrices(&sv)) continue;
    mean[grp] = sv.average;
    // The score falls as the master's own share grows. With own 3 and total 9 it is 13/15 * 7/9,
    // about 0.67 of the surveyed average; with own 0 both factors exceed 1.
    score[grp] = static_cast<float>(16 - own[grp]) * 0.06666667f *
                 (static_cast<float>(total[grp] + 1 - own[grp]) / static_cast<float>(total[grp])) * sv.average;
    if (score[grp] < 0.0f) continue;
    if (!L || score[grp] < score[L]) L = grp;
    if (!H || score[grp] > score[H]) H = grp;
  }
  // L equals H when only one group could be scored, or when all scores tie, since the strict
  // comparisons then leave both at the first group.
  if (!L || !H || L == H) return 0;
  // The master must hold less than half of the levels: with own 3 the total has to be at least 8.
  // As totals are capped at 15, own 7 or more can't pass.
  const bool high_ok = mean[H] >= 1.0f && total[H] > 2 * own[H] + 1;
  int d = 0;
  if (mean[L] > 1.0f || own[L] == 0) {
    if (!high_ok) return 0;
    d = -1;
  }
  if (high_ok) {
    // Draws -1 to 2, and 0 and 2 drop the plan, so half of these tries end here. A direction
    // already forced to -1 above takes no draw.
    if (d != -1) d = rnd(4) - 1;
    if (d != -1 && d != 1) return 0;
  } else {
    if (!(mean[L] <= 1.0f && own[L] > 0)) return 0;
    d = 1;
  }
  put(b1, KIND_PRICES, L, 0, d);
  return M_PRICES;
}

int exec_prices(PlayerRecord* p, uint8_t* b1, uint8_t*) {
  const AmParams g = get(b1);
  if (!p || g.kind != KIND_PRICES || amt_CheckZunftLevel1(p) != 1) return 0;
  ZunftLevel1Request r{3, g.value, g.cost, 0, 0};
  amt_ExecZunftLevel1(p, &r);
  return M_PRICES;
}

// ------------------------------------------------------------ 55

bool has_workers(const GebaeudeInst* g) {
  // Workers are found from the persons' side, by comparing each one's workplace handle with that
  // of the building.
  const gm_Handle h = gm_GebHandle(g);
  for (const PlayerRecord& q : gm_Players)
    if (q.Slot != GM_NO_SLOT && q.Arbeitsplatz == h) return true;
  return false;
}

int plan_unrest(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t*) {
  if (!p || goal != 0 || am_SearchMode(arg) != AM_MODE_TOP || amt_CheckZunftLevel2(p) != 1) return 0;
  // The stake is one percent of wealth but at least 160, and must fit into 22 percent of the cash.
  // A wealth of 50000 gives 500 and needs about 2273 in cash; the minimum of 160 needs 728.
  int32_t m = static_cast<int32_t>(wealth(p) * 0.01);
  if (m < 160) m = 160;
  if (static_cast<int32_t>(am_Cash(p) * 0.22) < m) return 0;
  int32_t id = -1;
  if (!amt_FindBuildingTarget(p, 6, type_mask({4, 7, 8, 14, 16, 18, 19, 20, 21, 22}), 0.0f,
                              static_cast<float>(32 + rnd(32)), &id))
    return 0;
  GebaeudeInst* g = building(id);
  // Only the one building returned by the search is considered. If nobody works there the plan is
  // dropped, without looking for a second target.
  if (!g || !has_workers(g)) return 0;
  put(b1, AMK_BUILDING, g->GebID, 0, m);
  return M_UNREST;
}

int exec_unrest(PlayerRecord* p, uint8_t* b1, uint8_t*) {
  const AmParams g = get(b1);
  // The plan holds just the building's id, so the building is looked up again before the request
  // is made.
  if (!p || g.kind != AMK_BUILDING || !building(g.value)) return 0;
  ZunftLevel2Request r{2, g.value, g.cost};
  return amt_ExecZunftLevel2(p, &r) ? M_UNREST : 0;
}

// ------------------------------------------------------------ 56

bool council(int type) { return type >= 1 && type < AMT_COUNCIL - 2; }
int office_level(int type) {
  amt_OfficeType t{};
  return type && amt_GetOfficeTypeInfo(type, &t) && t.id ? t.level : 0;
}

// Tries the least liked colleague first, then the filtered target list. A master with a council
// office ends there even if the list gives nobody; only one without such an office reaches the
// last loop, which takes the least liked council member of office level below 2, however well
// liked.
PlayerRecord* am_ZunftChooseRival(PlayerRecord* p) {
  if (p->Amt && council(p->Amt) && p->Amt3) {
    PlayerRecord* members[5];
    const int n = amt_ListActableColleagues(p->Amt3, 5, members);
    PlayerRecord* best = nullptr;
    float low = 0.0f;
    for (int i = 0; i < n; ++i) {
      if (!members[i]) continue;
      const float s = sympathy(p, members[i]);
      if (!best || s < low) best = members[i], low = s;
    }
    // The limit rises with the number of colleagues: 60 for one, 92 for five. If even the least
    // liked is above it, the choice passes to the target list.
    if (best && low <= 52.0f + 8.0f * static_cast<float>(n)) return best;
  }
  if (p->Amt && council(p->Amt)) {
    uint32_t cond = ob_GetPersonFilterMask(p, g_CurRival ? 1 : 0, 2) | (0x0Cu << 8);
    int16_t slot = -1;
    return amt_FindTargetFromList(p, 1, &cond, 0.0f, 25.0f, &slot) ? person_at(slot) : nullptr;
  }
  PlayerRecord* best = nullptr;
  float low = 0.0f;
  for (PlayerRecord& q : gm_Players) {
    if (q.Slot == GM_NO_SLOT || &q == p || !q.Amt || !council(q.Amt) || office_level(q.Amt) >= 2) continue;
    const float s = sympathy(p, &q);
    if (!best || s < low) best = &q, low = s;
  }
  return best;
}

int choose_group(PlayerRecord* p, bool liked_by_holders) {
  int order[6] = {1, 2, 3, 4, 5, 6};
  // The first office set decides, in the order Amt3, Amt, Amt2. Without any, the level is 0 and
  // the order stays 1 to 6.
  const int type = p->Amt3 ? p->Amt3 : p->Amt ? p->Amt : p->Amt2;
  const int lv = office_level(type);
  if (lv >= 4 && lv <= 6) {
    const int o[6] = {5, 6, 1, 2, 3, 4};
    memcpy(order, o, sizeof o);
  } else if (lv >= 7 && lv <= 9) {
    const int o[6] = {6, 5, 4, 3, 2, 1};
    memcpy(order, o, sizeof o);
  }
  // Swaps stay within the first three or the last three places, so the preference for the front
  // half survives while the order inside each half varies.
  for (int k = 0; k < 6; ++k) {
    const int a = rnd(3), b = rnd(3);
    std::swap(order[a], order[b]);
    const int c = 3 + rnd(3), d = 3 + rnd(3);
    std::swap(order[c], order[d]);
  }
  for (int k = 0; k < 5; ++k) {
    OfficeSlot seats[6];
    const int n = amt_ListHeldSlotsByGroup(order[k], 6, seats);
    if (n <= 2) continue;
    PlayerRecord* holders[6];
    int h = 0;
    for (int i = 0; i < n; ++i) {
      PlayerRecord* q = person(seats[i].holder);
      // The master is left out of the average, so h can be smaller than n.
      if (q && q != p) holders[h++] = q;
    }
    float sum = 0.0f;
    int pairs = 0;
    if (!liked_by_holders) {
      for (int i = 0; i < h; ++i) sum += sympathy(p, holders[i]), ++pairs;
      if (pairs && sum / static_cast<float>(pairs) < 66.0f) return order[k];
    } else {
      // Here the holders' feelings for one another count, not the master's. Both directions are
      // summed, as sympathy may differ by direction: three holders make six pairs.
      for (int i = 0; i < h; ++i)
        for (int j = 0; j < h; ++j)
          if (i != j) sum += sympathy(holders[i], holders[j]), ++pairs;
      if (pairs && sum / static_cast<float>(pairs) > 33.0f) return order[k];
    }
  }
  return 0;
}

int plan_level3(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t*) {
  if (!p || goal != 0 || am_SearchMode(arg) != AM_MODE_TOP || amt_CheckZunftLevel3(p) != 1) return 0;
  if (p->Zunft == 30) {
    PlayerRecord* v = am_ZunftChooseRival(p);
    if (!v) return 0;
    put(b1, AMK_PERSON, v->PlayerID, 0, 1);
    return M_LEVEL3;
  }
  if (p->Zunft < 31 || p->Zunft > 33) return 0;
  // Masters 31 and 33 look for a group whose holders like each other, master 32 for one that he
  // himself likes little.
  const int grp = choose_group(p, p->Zunft != 32);
  if (!grp) return 0;
  put(b1, KIND_GROUP, grp, 0, 4);
  return M_LEVEL3;
}

int exec_level3(PlayerRecord* p, uint8_t* b1, uint8_t*) {
  const AmParams g = get(b1);
  if (!p || (g.kind != AMK_PERSON && g.kind != KIND_GROUP)) return 0;
  if (g.kind == AMK_PERSON && !person(g.value)) return 0;
  // The cost field carries no money here: it is the 1 or 4 set by plan_level3, 1 for a person and
  // 4 for a group.
  ZunftLevel3Request r{g.cost, g.value};
  return amt_ExecZunftLevel3(p, &r) ? M_LEVEL3 : 0;
}

// ------------------------------------------------------------ 57

int eval_hall(float* s, float* l, int slot, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  *s = *l = -100.0f;
  GebaeudeInst* hall = p ? hall_of(p) : nullptr;
  if (!hall) return 0;
  // The threshold is drawn from 50 to 65, so a hall at 58 counts as run down in 7 of 16 draws.
  // plan_hall draws its own, and the two may disagree.
  if (hall->Zustand >= 50 + rnd(16)) return amt_EvalMethodDefault(s, l, slot, p, nullptr, b1, b2);
  amt_EvalMethodMainDesire(s, l, slot, p, nullptr, b1, b2);
  *s *= 3.0f;
  *l *= 3.0f;
  return 1;
}

int donate(PlayerRecord* p, ObjektInst* box, int32_t f, float share, uint8_t* b1, uint8_t* b2) {
  // A donation is a whole step of its own. The repair, fitting or upgrade it is meant for must be
  // planned again once the money lies in the treasury.
  if (!am_CanDonate(am_Cash(p), share, f)) return 0;
  put(b1, AMK_OBJECT, box->ObjID, 0, 1);
  put(b2, AMK_MONEY, 0, f);
  return M_HALL;
}

int plan_hall(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || goal != 0 || am_SearchMode(arg) != AM_MODE_TOP || get(b1).kind != AMK_FRESH) return 0;
  if (p->Zunft < 30 || p->Zunft > 33) return 0;
  GebaeudeInst* hall = hall_of(p);
  ObjektInst* box = find_in(hall, OBJ_HALL_TREASURY);
  if (!hall || !box) return 0;
  const int32_t M = gm_GetListMoney(gm_ListOf(box));
  if (hall->Zustand < 50 + rnd(16) && !(hall->Flags & GEB_EXCLUDED)) {
    const int step = hall->Zustand <= 32 ? 50 : hall->Zustand < 66 ? 30 : 10;
    put(b1, AMK_BUILDING, hall->GebID, 1, step);
    put(b2, AMK_OBJECT, box->ObjID, M, 1);
    // Repair is handed to method 15 with the treasury as the source. If that refuses although the
    // treasury could pay, the plan ends here and doesn't go on to furnishing.
    if (const int r = sub(M_REPAIR, p, AM_MODE_TOP, b1, b2)) return r;
    const int32_t cost = amt_CalcRepairCost(hall, step);
    // For a hall valued at 100000, step 50 costs 4 * 500 = 2000, so 2032 is donated. At a share of
    // 0.25 that takes a cash of 88128.
    return cost > M ? donate(p, box, cost + 32, 0.25f, b1, b2) : 0;
  }
  int prot = 0;
  int32_t room = -1;
  if (amt_FindUpgradeRoom(&prot, &room, hall)) {
    const int32_t price = am_UnitPrice(prot);
    if (price > M) return donate(p, box, price + 32, 0.25f, b1, b2);
    put(b1, AMK_OBJ_PROT, prot, 1, M_HALL, 0.0f, box->ObjID);
    // A room of -1 means that the fitting belongs in the building itself, so the hall is named as
    // the place instead of a room.
    if (room == -1) put(b2, AMK_BUILDING, hall->GebID, 1, M);
    else put(b2, AMK_OBJECT, room, 1, M);
    return sub(M_HALL, p, AM_MODE_ACQUIRE, b1, b2);
  }
  const GebaeudeProt* gp = gm_GebProt(hall->Prot);
  if ((hall->Flags & (GEB_BUILDING | GEB_EXCLUDED | GEB_DEMOLISH)) || !gp || gp->Level >= gp->MaxLevel) return 0;
  const int next = hall->Prot + 1;
  // The next level is taken to be the next prototype number; this test stops the step from running
  // into a different building type.
  if (!same_type(hall, next)) return 0;
  const int32_t f = static_cast<int32_t>(gm_GetGebaeudeBaseValue(next) * 0.4);
  // The comparison is strict, so a treasury holding exactly f isn't enough. The 32 added to the
  // donation below lifts even an empty treasury past it.
  if (f < M) {
    put(b1, AMK_BUILDING, next, 1, 0, 0.0f, hall->GebID);
    put(b2, AMK_OBJECT, box->ObjID, 1);
    return M_HALL;
  }
  return donate(p, box, f + 32, 0.5f, b1, b2);
}

int exec_hall(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = get(b1), w = get(b2);
  if (!p) return 0;
  // The kinds in the two blocks tell the plans apart: object with money is a donation, building
  // with object an upgrade. Cash is compared again, as it may have changed since planning.
  if (g.kind == AMK_OBJECT && w.kind == AMK_MONEY && w.amount > 0) {
    ObjektInst* box = gm_GetObjektById(g.value);
    if (!box || am_Cash(p) < w.amount) return 0;
    cm_RequestMoveWare(box->ObjID, p->PlayerID, gm_CurrentTown, w.amount);
    return M_HALL;
  }
  if (g.kind == AMK_BUILDING && w.kind == AMK_OBJECT) {
    GebaeudeInst* hall = building(g.extra);
    ObjektInst* box = gm_GetObjektById(w.value);
    if (!hall || !box || !same_type(hall, g.value)) return 0;
    cm_RequestGroupBegin("upgr_ai_zunfthaus");
    cm_RequestMoveWare(-1, box->ObjID, gm_CurrentTown, static_cast<int32_t>(gm_GetGebaeudeBaseValue(g.value) * 0.3));
    HandlungRequest r = request(HE_GEB_UPGRADEN, p->PlayerID, hall->GebID, HE_FLAG_PERSONAL);
    r.Start = gm_Now;
    word(r, 0, hall->GebID);
    const bool posted = post(r);
    // The group is closed before the result is tested, so a failed post can't leave it open.
    cm_RequestGroupEnd("upgr_ai_zunfthaus");
    if (!posted) return 0;
    return M_HALL;
  }
  return 0;
}

}  // namespace

bool am_CanDonate(int32_t cash, float share, int32_t f) {
  // The first 80000 are never touched, and the share applies only to what lies above: a cash of
  // 100000 allows 5000 at 0.25 and 10000 at 0.5.
  if (cash < 80000) return false;
  return static_cast<int32_t>(static_cast<float>(cash - 80000) * share) >= f;
}

bool am_BindZunftHandlers(int id, am_Handlers* h) {
  const am_EvalFn def = amt_EvalMethodDefault;
  // For any other id the handlers in h stay as they were, and false tells the caller so.
  switch (id) {
    case 54: *h = {def, plan_prices, exec_prices}; return true;
    case 55: *h = {def, plan_unrest, exec_unrest}; return true;
    case 56: *h = {def, plan_level3, exec_level3}; return true;
    case 57: *h = {eval_hall, plan_hall, exec_hall}; return true;
    default: return false;
  }
}
