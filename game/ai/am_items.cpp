// The computer players' use of items: eight methods, one for each desire the
// items serve, buy a fitting item at a market stand when the person has none
// and use one when it has; perfume and potion are used through two methods
// of their own on behalf of the method that picked them. A use that took or
// failed scales the desire effects the method model applies afterwards.
#include <cstring>

#include "am_deeds.h"
#include "am_kit.h"
#include "ob.h"
#include "ob_filter.h"
#include "ob_items.h"

using namespace amk;

namespace {

// Matches what a person carries against short lists of item kinds and turns the outcome into a
// purchase or a use. A planner counts the fitting items, then fills two parameter blocks: for a
// use, b1 holds the object and b2 the targets, with the asking method's number in the cost field.
// Planning ends there for a direct use, while perfume and potion go through a sub-search whose
// planners only check mode and block kind. The executor reads the same blocks, uses the item and
// writes scaled effects into the shared am_Methods table, so the blocks must stay unchanged
// between planning and execution.
enum { M_MILITARY = 27, M_ANSEHEN = 28, M_APS = 29, M_BILDUNG = 30, M_HEALTH = 31, M_FAMILY = 32, M_MEAN = 33,
       M_SAFETY = 34, M_PERFUME = 35, M_POTION = 36, OBJ_MONEY_KIND = 9, LAW_PERFUME = 16, LAW_POTION = 17 };
constexpr float kNoScore = -1.0e30f;

// How an item is used: directly by its method, or through perfume or potion.
enum Via { DIRECT = 0, PERFUME = M_PERFUME, POTION = M_POTION };

}  // namespace

// Fills quantity and obj for the kinds already set in w[i].prot. When the person carries two
// objects of one kind, the later one in the list sets obj and quantity, while the summary counts
// both.
void amt_CountObjectsByKind(PlayerRecord* p, int n, amt_ItemCount* w, amt_ItemSummary* s) {
  *s = amt_ItemSummary{};
  // Runs before the null test, so a null person yields zero quantities and no objects instead of
  // leftover values.
  for (int i = 0; i < n; ++i) w[i].quantity = 0, w[i].obj = -1;
  if (!p) return;
  const uint32_t used = static_cast<uint32_t>(p->UiState2);
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(p)); o; o = gm_NextObjekt(o)) {
    if (gm_ObjKind(o->ObjProt) == OBJ_MONEY_KIND) continue;
    ++s->objects;
    for (int i = 0; i < n; ++i) {
      if (w[i].prot != o->ObjProt) continue;
      w[i].obj = o->ObjID;
      const UsableItemRow* row = ob_FindItemRow(o->ObjProt, nullptr);
      // A kind without an item row counts as blocked, since there is nothing to use it by.
      // Otherwise either the effect bit in UiState2 or the item being active is enough to block
      // it.
      if (!row || (row->effect_bit && (used & row->effect_bit)) || ob_IsItemActive(p, o->ObjProt)) {
        w[i].quantity = -1;
        ++s->blocked;
      } else {
        ++s->usable;
        w[i].quantity = o->Menge;
      }
      break;
    }
  }
  // An effect can outlast its item, so kinds without an object are checked once more. Without this
  // pass pick_to_buy would take a kind whose effect is still running.
  for (int i = 0; i < n; ++i) {
    if (w[i].obj != -1) continue;
    const UsableItemRow* row = ob_FindItemRow(w[i].prot, nullptr);
    if (row && row->effect_bit && (used & row->effect_bit)) {
      w[i].quantity = -1;  // marks an active effect of an item not owned
      ++s->blocked;
    }
  }
}

namespace {

// The nine places are filled completely by the list in plan_ansehen. count does not check the
// bound, so a longer list needs a larger array.
struct Items {
  amt_ItemCount w[9];
  int n = 0;
  amt_ItemSummary s{};
};
Items count(PlayerRecord* p, std::initializer_list<int> prots) {
  Items it;
  for (int v : prots) it.w[it.n++] = amt_ItemCount{v, 0, -1};
  amt_CountObjectsByKind(p, it.n, it.w, &it.s);
  return it;
}
// A quantity of 0 with obj -1 is the one state that leaves a kind open for buying.
bool owned_or_active(const amt_ItemCount& c) { return c.obj != -1 || c.quantity < 0; }
// From a random start (or the one given), the first item neither owned nor
// active; -1 none.
int pick_to_buy(const Items& it, int start = -1) {
  // Goes once round the list and wraps at its end. With nine kinds and start 7 the order is 7, 8,
  // 0, 1 and so on to 6.
  int i = start < 0 ? rnd(it.n) : start % it.n;
  for (int k = 0; k < it.n; ++k, i = (i + 1) % it.n)
    if (!owned_or_active(it.w[i])) return i;
  return -1;
}
// Starts at a random place so that no kind is favoured. Blocked kinds (-1) and kinds not owned (0)
// both fail the test for at least 1.
int pick_to_use(const Items& it) {
  int i = rnd(it.n);
  for (int k = 0; k < it.n; ++k, i = (i + 1) % it.n)
    if (it.w[i].quantity >= 1) return i;
  return -1;
}
// Ends the planning when the blocked count equals the number of wanted kinds, or when the person
// carries more than five objects besides money and none of them is a usable wanted one. Six
// objects with one usable among them still pass.
bool inapplicable(const Items& it) {
  return (it.s.objects == 6 && it.s.usable == 0) || it.s.blocked == it.n || (it.s.objects > 5 && it.s.usable == 0);
}

// Returns what the market search returns, not the caller's own number. The fallback stands in when
// goal is 0, so the search has a method to work for.
int buy(int goal, int fallback, PlayerRecord* p, int prot, uint8_t* b1, uint8_t* b2) {
  put(b1, AMK_OBJ_PROT, prot, 1, 0, 0.05f);
  put(b2, AMK_PERSON, p->PlayerID, 1);
  return sub(goal ? goal : fallback, p, AM_MODE_MARKET, b1, b2);
}
// The use of an owned item with its targets.
int use(int own, PlayerRecord* p, const amt_ItemCount& c, Via via, int kind, int32_t t1, int32_t t2, uint8_t* b1,
        uint8_t* b2, float share = 0.0f) {
  put(b1, AMK_OBJECT, c.obj, 1, 0, share);
  // The method's own number travels in the cost field; eval_via and exec_via read it there to
  // learn on whose behalf the item is used.
  put(b2, kind, t1, t2, own);
  if (via == DIRECT) return own;
  return sub(own, p, via == PERFUME ? AM_MODE_PERFUME : AM_MODE_POTION, b1, b2);
}

// Keeps the eight item planners out of sub-searches, including the market, perfume and potion ones
// they start themselves.
bool top(const void* arg) { return am_SearchMode(arg) == AM_MODE_TOP; }

// ------------------------------------------------------------ planners

int plan_military(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || !top(arg) || goal != 0) return 0;
  int32_t id = -1;
  if (!amt_FindBuildingTarget(p, 4, type_mask({4, 16, 19}), 0.0f, 100.0f, &id)) return 0;
  GebaeudeInst* g = building(id);
  if (!g) return 0;
  int sum = 0, workers = 0;
  const gm_Handle h = gm_GebHandle(g);
  for (const PlayerRecord& q : gm_Players)
    if (q.Slot != GM_NO_SLOT && q.Arbeitsplatz == h) sum += q.Talente[3], ++workers;
  // The workers' average of talent 3 is a whole number and gets a draw of 0 to 3 added. A sum of
  // 13 over three workers gives 4, so draws 2 and 3 go on; an average of 2 or less always stops, 6
  // or more always passes. A building without workers skips the test.
  if (workers && rnd(4) + sum / workers < 6) return 0;
  Items it = count(p, {353});
  if (inapplicable(it) || it.s.blocked >= 1) return 0;
  // The goal is 0 here, so the purchase is searched for under M_ANSEHEN, not under M_MILITARY.
  if (it.s.usable == 0) return buy(goal, M_ANSEHEN, p, 353, b1, b2);
  return use(M_MILITARY, p, it.w[0], DIRECT, AMK_BUILDING, g->GebID, -1, b1, b2);
}

int plan_ansehen(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || !top(arg) || goal != 0) return 0;
  Items it = count(p, {341, 349, 343, 351, 345, 357, 358, 363, 368});
  if (inapplicable(it)) return 0;
  if (it.s.usable == 0) {
    int start = 7;
    amt_OfficeType t{};
    // The office level sets where the search for a kind to buy begins. Level 5 starts at index 2
    // and tries 343, 351, 345 and onward, reaching 341 and 349 last; a person without an office
    // starts at 363.
    if (p->Amt && amt_GetOfficeTypeInfo(p->Amt, &t) && t.id) start = t.level <= 3 ? 0 : t.level <= 6 ? 2 : 4;
    const int i = pick_to_buy(it, start);
    return i < 0 ? 0 : buy(goal, M_ANSEHEN, p, it.w[i].prot, b1, b2);
  }
  const int i = pick_to_use(it);
  if (i < 0) return 0;
  return use(M_ANSEHEN, p, it.w[i], it.w[i].prot == 368 ? PERFUME : DIRECT, AMK_FRESH, -1, -1, b1, b2);
}

int plan_aps(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  // Takes a goal other than 0 as well, as do plan_bildung and plan_health; buy then passes that
  // goal on to the market search.
  if (!p || !top(arg)) return 0;
  Items it = count(p, {371, 347});
  if (inapplicable(it)) return 0;
  if (it.s.usable == 0) {
    const int i = pick_to_buy(it);
    return i < 0 ? 0 : buy(goal, M_APS, p, it.w[i].prot, b1, b2);
  }
  const int i = pick_to_use(it);
  if (i < 0) return 0;
  return use(M_APS, p, it.w[i], it.w[i].prot == 371 ? POTION : DIRECT, AMK_FRESH, -1, -1, b1, b2);
}

int plan_bildung(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || !top(arg)) return 0;
  Items it = count(p, {360, 364});
  if (inapplicable(it)) return 0;
  if (it.s.usable == 0) {
    const int i = pick_to_buy(it);
    return i < 0 ? 0 : buy(goal, M_BILDUNG, p, it.w[i].prot, b1, b2);
  }
  const int i = pick_to_use(it);
  return i < 0 ? 0 : use(M_BILDUNG, p, it.w[i], DIRECT, AMK_FRESH, -1, -1, b1, b2);
}

int plan_health(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || !top(arg)) return 0;
  int prot = 382;
  // A sick person wants 382 at once, a healthy one wants 373 in one of three draws. The list holds
  // a single kind, so one blocked item ends the planning.
  if (!p->Krankheiten) {
    if (rnd(3) != 0) return 0;
    prot = 373;
  }
  Items it = count(p, {prot});
  if (inapplicable(it)) return 0;
  if (it.s.usable == 0) return owned_or_active(it.w[0]) ? 0 : buy(goal, M_HEALTH, p, prot, b1, b2);
  return it.w[0].quantity >= 1 ? use(M_HEALTH, p, it.w[0], POTION, AMK_FRESH, -1, -1, b1, b2) : 0;
}

// The first two words of a running courtship's data are the courting person and the courted one. A
// negative State marks an action that is not running; courted is written only when true is
// returned.
bool courting(const PlayerRecord* p, int32_t* courted) {
  for (const Handlung& h : Handlungen) {
    if (h.Typ != HE_WERBUNG || h.State < 0) continue;
    int32_t w[2];
    memcpy(w, h.Data, sizeof w);
    if (w[0] == p->PlayerID) return *courted = w[1], true;
  }
  return false;
}

int plan_family(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || !top(arg) || goal != 0) return 0;
  PlayerRecord* child = nullptr;
  // The first child under 40 decides both the items and the target, before marriage or courtship
  // is looked at. person returns null for stale ids, which are passed over.
  for (int32_t id : p->Children) {
    PlayerRecord* c = person(id);
    if (c && c->Age < 40) {
      child = c;
      break;
    }
  }
  int32_t courted = -1;
  Items it;
  int32_t target = p->PlayerID;
  if (child) {
    it = count(p, {354, 355, 356});
    target = child->PlayerID;
  } else if (p->Spouse != -1) {
    // Reached only without such a child: a married person then has no use for these items.
    return 0;
  } else if (courting(p, &courted)) {
    it = count(p, {359});
    target = courted;
  } else {
    it = count(p, {368});
  }
  if (inapplicable(it)) return 0;
  if (it.s.usable == 0) {
    const int i = pick_to_buy(it);
    return i < 0 ? 0 : buy(goal, M_FAMILY, p, it.w[i].prot, b1, b2);
  }
  const int i = pick_to_use(it);
  if (i < 0) return 0;
  const Via via = it.w[i].prot == 368 ? PERFUME : DIRECT;
  return use(M_FAMILY, p, it.w[i], via, AMK_PERSON, target, -1, b1, b2, 0.05f);
}

// Tries the current rival's buildings first. Failing that, one of three type sets is drawn and
// searched with a random upper bound of 0 to 63; -1 means neither search found a building.
int32_t mean_building(PlayerRecord* p) {
  int32_t id = -1;
  if (g_CurRival &&
      amt_FindBuildingTarget(g_CurRival, 4, type_mask({4, 7, 8, 9, 14, 18, 19, 20, 21, 22}), 0.0f, 100.0f, &id))
    return id;
  const int k = rnd(3);
  const uint32_t types = k == 2   ? type_mask({8, 9, 14, 18, 20, 21, 22})
                         : k == 1 ? type_mask({8, 9, 22})
                                  : type_mask({14, 18, 20, 21});
  return amt_FindBuildingTarget(p, 6, types, 0.0f, static_cast<float>(rnd(64)), &id) ? id : -1;
}

int plan_mean(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || !top(arg) || goal != 0) return 0;
  Items it = count(p, {361, 362, 375, 376, 381, 365, 379});
  if (inapplicable(it)) return 0;
  if (it.s.usable == 0) {
    const int i = pick_to_buy(it);
    return i < 0 ? 0 : buy(goal, M_ANSEHEN, p, it.w[i].prot, b1, b2);
  }
  const int i = pick_to_use(it);
  if (i < 0) return 0;
  const int prot = it.w[i].prot;
  const Via via = prot == 361 || prot == 362 ? DIRECT : POTION;
  // This item works on a building, so it skips the choice of persons below.
  if (prot == 376) {
    const int32_t g = mean_building(p);
    return g == -1 ? 0 : use(M_MEAN, p, it.w[i], via, AMK_BUILDING, g, -1, b1, b2);
  }
  // 361 and 365 need two persons, the others one. Both places share the same filter, and a missing
  // second person cancels the use.
  const int n = prot == 361 || prot == 365 ? 2 : 1;
  const uint32_t base = ob_GetPersonFilterMask(p, g_CurRival ? 1 : 0, 2) | 0x3C0500u | (prot == 375 ? 0x10000u : 0u);
  const uint32_t cond[2] = {base, base};
  int16_t slots[2] = {-1, -1};
  if (!amt_FindTargetFromList(p, n, cond, 0.0f, static_cast<float>(rnd(64)), slots)) return 0;
  PlayerRecord* a = person_at(slots[0]);
  PlayerRecord* b = n == 2 ? person_at(slots[1]) : nullptr;
  if (!a || (n == 2 && !b)) return 0;
  if (prot == 375) {
    // 375 is aimed at the chosen person's residence, so a person without one gives no target.
    const int32_t home = residence_id(a);
    return home == -1 ? 0 : use(M_MEAN, p, it.w[i], via, AMK_BUILDING, home, -1, b1, b2);
  }
  return use(M_MEAN, p, it.w[i], via, AMK_PERSON, a->PlayerID, b ? b->PlayerID : -1, b1, b2);
}

int plan_safety(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || !top(arg) || goal != 0) return 0;
  Items it = count(p, {380, 369, 367, 348, 346});
  if (inapplicable(it)) return 0;
  if (it.s.usable == 0) {
    const int i = pick_to_buy(it);
    return i < 0 ? 0 : buy(goal, M_SAFETY, p, it.w[i].prot, b1, b2);
  }
  const int i = pick_to_use(it);
  if (i < 0) return 0;
  const int prot = it.w[i].prot;
  const Via via = prot == 346 ? DIRECT : prot == 380 ? POTION : PERFUME;
  return use(M_SAFETY, p, it.w[i], via, AMK_FRESH, -1, -1, b1, b2);
}

// ------------------------------------------------------------ 35, 36

int eval_via(float* s, float* l, int slot, PlayerRecord* p, uint8_t* b1, uint8_t* b2, int law) {
  *s = *l = 0.0f;
  const AmParams w = get(b2);
  // Rejects a block whose cost is not a method from M_ANSEHEN to M_SAFETY, leaving both scores at
  // 0. M_MILITARY lies outside since it uses its item directly.
  if (!p || w.cost < M_ANSEHEN || w.cost > M_SAFETY) return 0;
  return eval_law(s, l, slot, p, law, b1, b2);
}
int eval_perfume(float* s, float* l, int slot, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  return eval_via(s, l, slot, p, b1, b2, LAW_PERFUME);
}
int eval_potion(float* s, float* l, int slot, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  return eval_via(s, l, slot, p, b1, b2, LAW_POTION);
}
// Chooses nothing itself: item and targets were already set by use, so the mode and an object in
// b1 are enough. The goal is ignored.
int plan_perfume(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t*) {
  return p && get(b1).kind == AMK_OBJECT && am_SearchMode(arg) == AM_MODE_PERFUME ? M_PERFUME : 0;
}
int plan_potion(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t*) {
  return p && get(b1).kind == AMK_OBJECT && am_SearchMode(arg) == AM_MODE_POTION ? M_POTION : 0;
}

// ------------------------------------------------------------ executors

// Uses the item of the goal block; 1 with the use's result in *r (1 took,
// -1 failed).
bool use_item(PlayerRecord* p, const uint8_t* b1, int32_t t1, int32_t t2, int* r, float* factor) {
  const AmParams g = get(b1);
  ObjektInst* o = g.kind == AMK_OBJECT ? gm_GetObjektById(g.value) : nullptr;
  // The object is looked up again by id and must still be held by this person, as it may have gone
  // since the planning.
  if (!o || gm_GetObjektHolderPlayer(o) != p) return false;
  const UsableItemRow* row = ob_FindItemRow(o->ObjProt, nullptr);
  if (!row) return false;
  ItemUse u{o, t1, t2, 0, 0};
  // A refused use returns false and leaves r and factor alone. A use that went through but did not
  // succeed returns true with -1, so its effects are still scaled.
  if (ob_UseItem(p, &u) != 1) return false;
  *r = u.success == 1 ? 1 : -1;
  *factor = row->factor;
  return true;
}

template <int ID>
int exec_use(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  if (!p) return 0;
  const AmParams w = get(b2);
  const bool first_only = ID == M_MILITARY || ID == M_FAMILY, both = ID == M_MEAN;
  // Only the methods that aim at something hand on targets: the first for military and family,
  // both for mean. The rest pass -1, whatever the block holds.
  const int32_t t1 = first_only || both ? w.value : -1, t2 = both ? w.amount : -1;
  int r = 0;
  float f = 1.0f;
  if (!use_item(p, b1, t1, t2, &r, &f)) return 0;
  AiMethod& m = am_Methods[ID];
  const float k = am_ItemScale(r, f, ID == M_BILDUNG || ID == M_HEALTH);
  const int n = ID == M_MEAN ? AM_EFFECTS : 1;
  // Scales from shortFx into workFx, so the base values stay intact and repeated uses do not pile
  // up. Mean scales its whole effect list, the others their first entry.
  for (int i = 0; i < n; ++i) m.workFx[i].change = m.shortFx[i].change * k;
  return ID;
}

template <int ID>
int exec_via(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  if (!p) return 0;
  const AmParams w = get(b2);
  // The range test must come before the cost field is used as an index into am_Methods.
  if (w.cost < M_ANSEHEN || w.cost > M_SAFETY) return 0;
  int r = 0;
  float f = 1.0f;
  if (!use_item(p, b1, w.value, w.amount, &r, &f)) return 0;
  const AiMethod& caller = am_Methods[w.cost];
  AiMethod& m = am_Methods[ID];
  const float k = am_ItemScale(r, f, false);
  // Copies desires as well as changes, so that perfume or potion serves the caller's desires. With
  // factor 1.5 a failed use gives -0.75 times the caller's changes, whichever method called.
  for (int i = 0; i < AM_EFFECTS; ++i) m.workFx[i] = AiEffect{caller.shortFx[i].desire, caller.shortFx[i].change * k};
  return ID;
}

}  // namespace

// With factor 2, a use that took gives 2, a failed one -1, or -2 when failure counts whole. Any
// other result leaves the effects unscaled at 1.
float am_ItemScale(int result, float factor, bool full_failure) {
  if (result == 1) return factor;
  if (result == -1) return factor * (full_failure ? -1.0f : -0.5f);
  return 1.0f;
}

// The template number must equal the case, since the executor returns it and uses it to pick its
// table entry. For other ids h is left untouched.
bool am_BindItemHandlers(int id, am_Handlers* h) {
  const am_EvalFn def = amt_EvalMethodDefault;
  switch (id) {
    case 27: *h = {def, plan_military, exec_use<27>}; return true;
    case 28: *h = {def, plan_ansehen, exec_use<28>}; return true;
    case 29: *h = {def, plan_aps, exec_use<29>}; return true;
    case 30: *h = {def, plan_bildung, exec_use<30>}; return true;
    case 31: *h = {def, plan_health, exec_use<31>}; return true;
    case 32: *h = {def, plan_family, exec_use<32>}; return true;
    case 33: *h = {def, plan_mean, exec_use<33>}; return true;
    case 34: *h = {def, plan_safety, exec_use<34>}; return true;
    case 35: *h = {eval_perfume, plan_perfume, exec_via<35>}; return true;
    case 36: *h = {eval_potion, plan_potion, exec_via<36>}; return true;
    default: return false;
  }
}
