// The methods through which a computer player climbs the town's ranks and,
// in office, looks after the town's buildings: applications, citizenship,
// confession and indulgences, the regulars' table, and the mayor's and the
// master builder's repairs, upgrades and new buildings paid from the town
// hall's treasury.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "am_deeds.h"
#include "am_kit.h"
#include "amt_privuse.h"
#include "msg.h"
#include "sim.h"

using namespace amk;

namespace {

// These ids must agree with the literal case numbers in am_BindTownHandlers, because nothing ties
// the two together at compile time.
enum { M_APPLY = 10, M_REPAIR = 15, M_CITIZEN = 25, M_INDULGENCE = 38, M_USE_AMT = 39, M_MAYOR = 46,
       M_BUILDER = 47, M_MAYOR_UPGRADE = 48, M_TOWN_HALL = 49, M_TABLE = 53, M_PRISON = 60, M_WORK_UPGRADE = 21 };
enum { AMT_MAYOR = 15, AMT_BUILDER = 10, OBJ_CONFESSIONAL = 242, OBJ_TABLE = 301, PROT_TABLE_TAVERN = 55,
       TYPE_LODGING = 1, TYPE_WELL = 3, TYPE_PRISON = 6, TYPE_CHURCH = 7, TYPE_TOWN_HALL = 15, KIND_OFFICE = 10,
       KIND_TITLE = 13, KIND_CONFESS = 15 };
enum : uint16_t { GEB_BUILDING = 0x01, GEB_EXCLUDED = 0x04, GEB_DEMOLISH = 0x40 };
constexpr float kNoScore = -1.0e30f;
constexpr int32_t kCitizenship = 16000;
// Both are bits of Flags456. exec_citizen clears the first once citizenship is paid for.
// exec_table sets the second whenever it succeeds, and plan_table offers nothing while that bit
// stands.
constexpr uint32_t kMayBuyCitizenship = 0x4000u, kUsedTable = 0x2000000u;
constexpr int32_t kJoin = 0x6A6F696E, kLeave = 0x6C656176, kNoop = 0x6E6F6F70;

// A snapshot of the town hall and its cash box. When no box is found the pointer stays null and
// money stays 0, so users test box before they charge it. Later payments do not change money in a
// snapshot already taken.
struct Treasury {
  GebaeudeInst* hall = nullptr;
  ObjektInst* box = nullptr;
  int32_t money = 0;
};
Treasury town_treasury() {
  Treasury t;
  t.hall = gm_GetTownGebaeude(1);
  t.box = gm_GetTreasury(1);
  if (t.box) t.money = gm_GetListMoney(gm_ListOf(t.box));
  return t;
}

// The worse the condition, the larger the step: up to 32 gives 50, 33 to 65 gives 30, and 66 or
// more gives 10.
int repair_step(int condition) { return condition <= 32 ? 50 : condition < 66 ? 30 : 10; }

// A town building repaired through the repair method, paid from the
// treasury.
int town_repair(PlayerRecord* p, GebaeudeInst* g, const Treasury& t, uint8_t* b1, uint8_t* b2) {
  // The caller must have checked t.box, which is dereferenced here. The repair step travels in the
  // cost field, and the second block names the cash box with the money seen in it. A result of 0
  // means no repair was arranged, and the caller may then try something else.
  put(b1, AMK_BUILDING, g->GebID, 1, repair_step(g->Zustand));
  put(b2, AMK_OBJECT, t.box->ObjID, t.money, 1);
  return sub(M_REPAIR, p, AM_MODE_TOP, b1, b2);
}

// The room or fitting the building lacks, bought through the purchase
// methods.
int town_fitting(PlayerRecord* p, GebaeudeInst* g, uint8_t* b1, uint8_t* b2) {
  int prot = 0;
  int32_t room = -1;
  if (!amt_FindUpgradeRoom(&prot, &room, g)) return 0;
  put(b1, AMK_OBJ_PROT, prot, 1, 0, 0.44f);
  // A room of -1 means the piece is meant for the building as a whole, so the second block then
  // names the building instead of a room object.
  if (room == -1) put(b2, AMK_BUILDING, g->GebID, 1);
  else put(b2, AMK_OBJECT, room, 1);
  return sub(M_WORK_UPGRADE, p, AM_MODE_ACQUIRE, b1, b2);
}

bool may_upgrade(const GebaeudeInst* g) { return !(g->Flags & (GEB_BUILDING | GEB_EXCLUDED | GEB_DEMOLISH)); }
// The planners that call this ask for more than is charged later: 0.4 of the base value for an
// upgrade that costs 0.3, and 1.2 for a new building that costs 1.0. With a base value of 100000,
// an upgrade needs 40000 in the treasury and takes 30000 from it.
bool enough_for(int32_t money, int prot, double share) {
  return money >= static_cast<double>(gm_GetGebaeudeBaseValue(prot)) * share;
}

// Pays 0.3 of the new prototype's base value from the treasury and starts
// the building's upgrade, in one command group.
int post_town_upgrade(PlayerRecord* p, const char* group, int32_t geb_id, int new_prot) {
  // The plan hands over only an id and a prototype, so treasury and building are looked up afresh.
  // Either may have changed since planning, which is also why same_type is asked again before
  // anything is requested.
  const Treasury t = town_treasury();
  GebaeudeInst* g = building(geb_id);
  if (!t.box || !g || !same_type(g, new_prot)) return 0;
  cm_RequestGroupBegin(group);
  cm_RequestMoveWare(-1, t.box->ObjID, gm_CurrentTown,
                     static_cast<int32_t>(gm_GetGebaeudeBaseValue(new_prot) * 0.3));
  HandlungRequest r = request(HE_GEB_UPGRADEN, p->PlayerID, g->GebID, HE_FLAG_PERSONAL);
  r.Start = gm_Now;
  word(r, 0, g->GebID);
  const bool posted = post(r);
  cm_RequestGroupEnd(group);
  if (!posted) return 0;
  return 1;
}
// A new town building on behalf of the town's lord; the treasury pays its
// full base value.
int post_town_build(const char* group, uint8_t* b1, uint8_t* b2) {
  const Treasury t = town_treasury();
  PlayerRecord* lord = person(gm_StadtHerr);
  const AmParams g = get(b1);
  // The building is put up in the lord's name, so without a lord nothing is requested. The block
  // must hold a prototype, because its value also sets the price below.
  if (!t.box || !lord || g.kind != AMK_GEB_PROT) return 0;
  cm_RequestGroupBegin(group);
  const int ok = amt_ExecGebaeudeBauen(lord, b1, b2);
  // The treasury is charged only after the building request has succeeded, so a refused building
  // costs the town nothing.
  if (ok) cm_RequestMoveWare(-1, t.box->ObjID, gm_CurrentTown, gm_GetGebaeudeBaseValue(g.value));
  cm_RequestGroupEnd(group);
  return ok;
}

// ------------------------------------------------------------ 10 apply

int eval_apply(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (arg || !p) {
    *s = *l = kNoScore;
    return 0;
  }
  amt_EvalMethodDefault(s, l, slot, p, nullptr, b1, b2);
  // A person with Amt2 but no Amt has both scores multiplied by ten, which makes an application
  // far weightier for exactly this group.
  if (p->Amt2 && !p->Amt) *s *= 10.0f, *l *= 10.0f;
  return 1;
}

// The stages are tried in order. Below title 2 the plan only looks for a way to acquire that
// title, a request that plan_citizen can answer. After that it draws one of at most two open
// offices, and when it finds none, one call in four turns to a privilege instead.
int plan_apply(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  if (p->Stand <= 1) {
    put(b1, KIND_TITLE, 2, 1, 0, 0.44f);
    put(b2, AMK_FRESH);
    return sub(M_APPLY, p, AM_MODE_ACQUIRE, b1, b2);
  }
  // More than two years of life must be left by the estimate. With an estimate of 62, a person
  // aged 59 may apply and one aged 60 may not.
  if (gm_Now.hour >= 13 && !p->Amt3 && sim_EstimateLifeYears(p) - p->Age > 2) {
    amt_OpenOffice open[2];
    const int n = amt_ListOpenOffices(p, 2, open);
    if (n > 0) {
      const int type = open[rnd(n)].type;
      if (type < 1 || type > 27) return 0;
      put(b1, KIND_OFFICE, type);
      return M_APPLY;
    }
  }
  if (rnd(4) != 0) return 0;
  put(b1, 16, 18, 0);
  put(b2, AMK_FRESH);
  return amt_ChoosePrivilege(goal, p, AM_MODE_TOP, b1, b2) ? M_USE_AMT : 0;
}

int exec_apply(PlayerRecord* p, uint8_t* b1, uint8_t*) {
  const AmParams g = get(b1);
  return p && g.kind == KIND_OFFICE && amt_Amtsbewerbung(p, g.value) ? M_APPLY : 0;
}

// ------------------------------------------------------------ 25 citizen

int plan_citizen(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t*) {
  if (!p) return 0;
  const int mode = am_SearchMode(arg);
  const AmParams g = get(b1);
  // In acquire mode the asker must want exactly title 2, which is what plan_apply puts into the
  // block. At the top level the content of the block does not matter.
  if (mode == AM_MODE_ACQUIRE ? (g.kind != KIND_TITLE || g.value != 2) : mode != AM_MODE_TOP) return 0;
  const int32_t cash = am_Cash(p);
  // The price may take at most 0.44 of the cash, so 16000 calls for at least 36364 in hand. The
  // permission bit must still be set, and nobody who already has title 2 or higher gets through.
  if (p->Stand >= 2 || !(p->Flags456 & kMayBuyCitizenship) || cash < 0 || cash * 0.44 < kCitizenship) return 0;
  put(b1, KIND_TITLE, 2, 1);
  return M_CITIZEN;
}

// Adds a span to the current time, carrying minutes into hours and hours into rounds of 24. From
// 22:50, adding 3 hours and 14 minutes gives 64 minutes and hour 26, which becomes 2:04 of the
// next round. Both arguments are expected to be zero or more.
GameTime later_by(int hours, int minutes) {
  GameTime t = gm_Now;
  int32_t m = t.minute + minutes;
  int h = t.hour + hours + m / 60;
  t.minute = m % 60;
  t.round += h / 24;
  t.hour = static_cast<uint16_t>(h % 24);
  return t;
}

int exec_citizen(PlayerRecord* p, uint8_t*, uint8_t*) {
  const Treasury t = town_treasury();
  if (!p || !t.hall || gm_GebTyp(t.hall) != TYPE_TOWN_HALL || !t.box) return 0;
  // Money may have been spent between planning and execution, so the plan's cash test is not
  // relied on here.
  if (gm_GetPlayerCurrency(p, 0) < kCitizenship) return 0;
  cm_RequestGroupBegin("buergerrecht");
  cm_RequestForceMoveWare(t.box->ObjID, p->PlayerID, 0, kCitizenship);
  if (cm_BeginFieldPatch(p, p->PlayerID)) {
    const uint8_t title = 2;
    // The title is written as a single byte, hence the uint8_t whose address is passed.
    cm_AddFieldSet(1, 1, static_cast<int>(offsetof(PlayerRecord, Stand)), &title);
    cm_RequestSetFields();
  }
  // The last two arguments are the bits to set and the bits to clear. Clearing the permission
  // closes this method to the person, since plan_citizen requires the bit.
  cm_RequestSetFieldBits(p->PlayerID, static_cast<int>(offsetof(PlayerRecord, Flags456)), 4, 0,
                         static_cast<int32_t>(kMayBuyCitizenship));
  cm_RequestGroupEnd("buergerrecht");
  if (p->Kind == KIND_HEAD) {
    // The time is drawn once before the loop, so every human player's event starts at the same
    // moment, 1 to 4 hours and 0 to 49 minutes from now. Only a family head's new title leads to
    // these events.
    const GameTime when = later_by(1 + rnd(4), 7 * rnd(8));
    for (const PlayerRecord& h : gm_Players) {
      if (h.Slot == GM_NO_SLOT || (h.Kind != KIND_HUMAN && h.Kind != KIND_REMOTE)) continue;
      HandlungRequest r = request(HE_TITEL_VERGABE, h.PlayerID, -1, HE_FLAG_PERSONAL | HE_FLAG_FRAME);
      r.Start = when;
      word(r, 0, 2);
      word(r, 1, p->PlayerID);
      cm_RequestCreateHE(&r);
    }
  }
  return M_CITIZEN;
}

// ------------------------------------------------------------ 38 church

int plan_indulgence(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP || !lpGebaeudeINST) return 0;
  // Clearing the sign bit keeps the remainders below from being negative. They spread the work
  // over time: a person with id 13 gets through only in rounds where round % 4 is 1, and then at
  // hours 5, 13 and 21.
  const int id = p->PlayerID & 0x7FFFFFFF;
  if (gm_Now.round % 4 != id % 4 || gm_Now.hour % 8 != id % 8) return 0;
  const int S = gs_SumSchwere(p->PlayerID), n = gs_CountOpenStraftaten(p->PlayerID);
  // Below 8 no draw can pass, from 15 on every one does: only between
  // them is the draw made.
  if (S < 8 || (S < 15 && S < 8 + rnd(8))) return 0;
  // Sized for the whole building table, so the scan cannot overrun it even if every entry were a
  // church.
  GebaeudeInst* churches[GM_GEB_INST];
  int c = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    // The church needs an occupant because exec_indulgence credits that person as the priest, and
    // it must not be the sinner's own.
    if (g->Prot && gm_GebTyp(g) == TYPE_CHURCH && occupant(g) && g->Occupant != p->Slot && !(g->Flags & GEB_BUILDING))
      churches[c++] = g;
  }
  if (c == 0) return 0;
  GebaeudeInst* church = churches[rnd(c)];
  // With more than 3 action points left the person confesses and pays in points, otherwise an
  // indulgence is bought with money. Either way the cost field holds the price and the cash_share
  // field the number of crimes to clear. The kind of the second block tells exec_indulgence which
  // of the two was planned.
  if (p->APLeft > 3) {
    int h = 0, k = 0;
    am_ConfessionCost(p->APLeft, n, &h, &k);
    put(b1, AMK_BUILDING, church->GebID, 0, h, static_cast<float>(k));
    put(b2, KIND_CONFESS);
    return M_INDULGENCE;
  }
  const int32_t u = am_IndulgencePrice(wealth(p), sympathy(p, occupant(church)), S);
  // The price may take at most 0.44 of the cash. Even the lowest price of 3200 therefore needs
  // 7273 in hand.
  if (static_cast<int32_t>(am_Cash(p) * 0.44) < u) return 0;
  put(b1, AMK_BUILDING, church->GebID, 0, u, static_cast<float>(n > 1 ? n : 1));
  put(b2, AMK_MONEY);
  return M_INDULGENCE;
}

int exec_indulgence(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = get(b1), w = get(b2);
  GebaeudeInst* church = g.kind == AMK_BUILDING ? building(g.value) : nullptr;
  PlayerRecord* priest = occupant(church);
  if (!p || !priest) return 0;
  const int crimes = static_cast<int>(g.cash_share);
  if (w.kind == KIND_CONFESS) {
    // Points may have gone elsewhere since the plan was made, so the price is compared with what
    // is left now.
    if (!holds(church, OBJ_CONFESSIONAL) || g.cost < 0 || g.cost > p->APLeft) return 0;
    cm_RequestGroupBegin("beichte");
    gs_ClearStraftaten(p->PlayerID, crimes);
    cm_RequestAddActionPoints(p->PlayerID, -g.cost);
    cm_RequestAddActionPoints(priest->PlayerID, 1);
    cm_RequestGroupEnd("beichte");
    msg_BeichteNachricht(p, priest, church->Name);
    return M_INDULGENCE;
  }
  if (w.kind != AMK_MONEY) return 0;
  const int32_t u = g.cost;
  // Who cannot pay changes nothing.
  if (u < 2 || am_Cash(p) < u) return 0;
  // log10(1) is 0, and the test for u below 2 keeps that out of the division. The priest's part
  // grows more slowly than the price: 100000 / 5 gives 20000, while 3200 / 3.505 is cut to 912.
  const int32_t share = static_cast<int32_t>(u / std::log10(static_cast<double>(u)));
  cm_RequestGroupBegin("ablass");
  if (cm_BeginFieldPatch(p, p->PlayerID)) {
    cm_AddFieldIncrement(4, 1, static_cast<int>(offsetof(PlayerRecord, Spenden)), &u);
    cm_RequestAddFields();
  }
  // The person pays the full price and the priest receives only the share, as two separate
  // movements.
  cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, u);
  cm_RequestMoveWare(priest->PlayerID, -1, gm_CurrentTown, share);
  gs_ClearStraftaten(p->PlayerID, crimes);
  cm_RequestGroupEnd("ablass");
  msg_AblassNachricht(p, priest, church->Name, share, u);
  // This entry belongs to the method, not to the person, so its first three working effects are
  // set anew for each indulgence: the change per crime times the number of crimes. Starting from
  // shortFx keeps repeated indulgences from multiplying up.
  AiMethod& m = am_Methods[M_INDULGENCE];
  for (int i = 0; i < 3; ++i) m.workFx[i].change = m.shortFx[i].change * g.cash_share;
  return M_INDULGENCE;
}

// ------------------------------------------------------------ mayor

bool is_mayor(const PlayerRecord* p) { return p && p->Amt == AMT_MAYOR; }
// Reads the statistics as a row of floats, which requires TownStats to begin with ten of them.
// index must lie between 0 and 9.
float town_stat(int index) {
  TownStats st{};
  sim_GetStats(&st);
  float v[10];
  memcpy(v, &st, sizeof v);
  return v[index];
}
// With a gain of 7 the bound is (7 - 2) * 0.4 = 2, so housing is wanted as soon as statistic 3
// exceeds 2. eval_mayor and plan_mayor both ask this, so the raised score and the housing plan go
// together.
bool town_needs_housing(PlayerRecord* p) {
  return (ai_Gain(p, AI_GEMEINHEIT) - 2.0f) * 0.4f < town_stat(3);
}

int eval_mayor(float* s, float* l, int slot, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  if (!is_mayor(p)) {
    *s = *l = kNoScore;
    return 0;
  }
  if (town_needs_housing(p)) {
    amt_EvalMethodMainDesire(s, l, slot, p, nullptr, b1, b2);
    *s *= 3.0f;
    *l *= 3.0f;
    return 1;
  }
  return amt_EvalMethodDefault(s, l, slot, p, nullptr, b1, b2);
}

// One pass over the buildings notes the lodging in the worst condition below 80 and the last
// usable ones of prototypes 1 and 2. When housing is wanted, an upgrade goes before a new building
// and repair is not considered. Otherwise repair is the only choice.
int plan_mayor(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (goal != 0 || am_SearchMode(arg) != AM_MODE_TOP || !is_mayor(p) || !lpGebaeudeINST) return 0;
  const Treasury t = town_treasury();
  if (!t.box) return 0;
  GebaeudeInst *worst = nullptr, *last1 = nullptr, *last2 = nullptr;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || gm_GebTyp(g) != TYPE_LODGING || !may_upgrade(g)) continue;
    if (g->Zustand < 80 && (!worst || g->Zustand < worst->Zustand)) worst = g;
    if (g->Prot == 1) last1 = g;
    if (g->Prot == 2) last2 = g;
  }
  if (town_needs_housing(p)) {
    GebaeudeInst* up = last1 ? last1 : last2;
    if (up) {
      const int next = up->Prot + 1;
      if (!same_type(up, next) || !enough_for(t.money, next, 0.4)) return 0;
      // For an upgrade the first block carries the new prototype, although its kind says building,
      // and the second block the building to be raised. exec_mayor tells an upgrade from a new
      // building by the kind of the second block.
      put(b1, AMK_BUILDING, next, 1);
      put(b2, AMK_BUILDING, up->GebID, 1);
      return M_MAYOR;
    }
    if (!enough_for(t.money, 1, 1.2)) return 0;
    put(b1, AMK_GEB_PROT, 1, 1);
    return amt_CheckBuildingType(p, b1, b2, 1) ? M_MAYOR : 0;
  }
  // Below 66 a repair is sought in any case, and above that the chance falls. At 79 the draw must
  // be 14 or more out of 0 to 31, which is 18 cases in 32.
  if (worst && static_cast<int>(worst->Zustand) - rnd(32) < 66) return town_repair(p, worst, t, b1, b2);
  return 0;
}

int exec_mayor(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  if (!is_mayor(p)) return 0;
  const AmParams g = get(b1), w = get(b2);
  if (w.kind == AMK_BUILDING) return post_town_upgrade(p, "upgr_arbeiter_unterk", w.value, g.value) ? M_MAYOR : 0;
  return post_town_build("bau_arbeiter_unterk", b1, b2) ? M_MAYOR : 0;
}

int plan_mayor_upgrade(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (am_SearchMode(arg) != AM_MODE_TOP || !is_mayor(p) || get(b1).kind != AMK_FRESH) return 0;
  if (goal != 0 && ai_MainDesire(p) != AI_ANSEHEN && ai_MainDesire(p) != AI_RECHTSCHAFFENHEIT) return 0;
  // A try that finds no building, or no fitting to buy for it, leads to the next one. town_fitting
  // may overwrite both blocks, so whether the request came in fresh is tested before the loop and
  // not inside it.
  for (int k = 0; k < 4; ++k) {
    int32_t id = -1;
    if (!amt_FindBuildingTarget(p, 2, type_mask({TYPE_LODGING}), 0.0f, 100.0f, &id)) continue;
    GebaeudeInst* g = building(id);
    if (!g) continue;
    if (const int r = town_fitting(p, g, b1, b2)) return r;
  }
  return 0;
}

// Serves both the town hall and the prison: type picks the building and own is the id returned for
// an upgrade. Repair comes first, then a missing fitting, then the upgrade, and the first that can
// be arranged ends the plan.
int plan_hall_or_prison(int own, int type, int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (am_SearchMode(arg) != AM_MODE_TOP || !is_mayor(p) || get(b1).kind != AMK_FRESH) return 0;
  if (goal != 0 && ai_MainDesire(p) != AI_AMT && ai_MainDesire(p) != AI_ANSEHEN) return 0;
  int32_t id = -1;
  amt_FindBuildingTarget(p, 2, type_mask({type}), 0.0f, 100.0f, &id);
  GebaeudeInst* g = building(id);
  const Treasury t = town_treasury();
  if (!g || !t.box) return 0;
  // The bound lies between 37 and 100, so a building below 37 qualifies without luck and one at
  // 100 never does. At 68 half of the draws let it through.
  if (!(g->Flags & GEB_EXCLUDED) && g->Zustand < 37 + rnd(64))
    if (const int r = town_repair(p, g, t, b1, b2)) return r;
  // A repair search that came to nothing has already written to both blocks, so they are reset
  // before the next one.
  put(b1, AMK_FRESH);
  put(b2, AMK_FRESH);
  if (const int r = town_fitting(p, g, b1, b2)) return r;
  if (g->Flags & (GEB_BUILDING | GEB_DEMOLISH)) return 0;
  // The town hall climbs from prototype 36 over 37 to 38 and the prison from 17 over 18 to 19. Any
  // other prototype, the last step included, ends the plan.
  const int base = type == TYPE_TOWN_HALL ? 36 : 17;
  int range = 0, threshold = 0;
  if (g->Prot == base) range = 512, threshold = 1250;
  else if (g->Prot == base + 1) range = 1024, threshold = 5000;
  else return 0;
  // Chance can make up only part of the threshold. For the first step a statistic of 739 passes
  // only with the highest draw, 511, and 1250 passes with any. For the second step the span runs
  // from 3977 to 5000.
  if (static_cast<float>(rnd(range)) + town_stat(6) < static_cast<float>(threshold)) return 0;
  if (!same_type(g, g->Prot + 1) || !enough_for(t.money, g->Prot + 1, 0.4)) return 0;
  put(b1, AMK_BUILDING, g->Prot + 1, 1, 0);
  put(b2, AMK_BUILDING, g->GebID, 1, 0);
  return own;
}
int plan_town_hall(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  return plan_hall_or_prison(M_TOWN_HALL, TYPE_TOWN_HALL, goal, p, arg, b1, b2);
}
int plan_prison(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  return plan_hall_or_prison(M_PRISON, TYPE_PRISON, goal, p, arg, b1, b2);
}
int exec_hall_or_prison(int own, const char* group, PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = get(b1), w = get(b2);
  if (!is_mayor(p) || w.kind != AMK_BUILDING) return 0;
  return post_town_upgrade(p, group, w.value, g.value) ? own : 0;
}
int exec_town_hall(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  return exec_hall_or_prison(M_TOWN_HALL, "upgr_rathaus", p, b1, b2);
}
int exec_prison(PlayerRecord* p, uint8_t* b1, uint8_t* b2) { return exec_hall_or_prison(M_PRISON, "upgr_kerker", p, b1, b2); }

// ------------------------------------------------------------ 47 builder

int plan_builder(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (gm_Now.round < 4 || goal != 0 || am_SearchMode(arg) != AM_MODE_TOP || !p || p->Amt != AMT_BUILDER) return 0;
  if (!lpGebaeudeINST) return 0;
  const Treasury t = town_treasury();
  // The bar is drawn anew at each call and lies between 32000 and 127968.
  if (!t.box || t.money < (1000 + rnd(3000)) * 32) return 0;
  GebaeudeInst *last9 = nullptr, *last_low = nullptr;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || gm_GebTyp(g) != TYPE_WELL || (g->Flags & GEB_EXCLUDED)) continue;
    // Each well gets its own draw, so the plan takes the first well that falls below its bound and
    // can be repaired, which need not be the one in the worst condition.
    if (g->Zustand < 37 + rnd(64)) {
      if (const int r = town_repair(p, g, t, b1, b2)) return r;
    }
    const bool free = !(g->Flags & (GEB_BUILDING | GEB_DEMOLISH));
    if (g->Prot == 9 && free) last9 = g;
    else if (g->Prot == 8 && free) last_low = g;
  }
  if (rnd(8) != 0) return 0;
  // The upgrade and new-well paths leave no repair step behind in the
  // block's cost field.
  if ((last_low && same_type(last_low, 9)) || (last9 && same_type(last9, 10))) {
    // The step from 8 to 9 goes before the one from 9 to 10. The test is repeated because the
    // condition above may have been met by last9 alone.
    GebaeudeInst* g = last_low && same_type(last_low, 9) ? last_low : last9;
    put(b1, AMK_BUILDING, g == last_low ? 9 : 10, 1, 0);
    put(b2, AMK_BUILDING, g->GebID, 1);
    return M_BUILDER;
  }
  put(b1, AMK_GEB_PROT, 8, 1, 0);
  return amt_CheckBuildingType(p, b1, b2, 1) ? M_BUILDER : 0;
}

int exec_builder(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  if (!p || p->Amt != AMT_BUILDER) return 0;
  const AmParams g = get(b1), w = get(b2);
  const int ok = w.kind == AMK_BUILDING ? post_town_upgrade(p, "upgr_brunnen", w.value, g.value)
                                        : post_town_build("bau_brunnen", b1, b2);
  if (!ok) return 0;
  if (g.cost >= 1 && g.cost <= 3) {
    AiMethod& m = am_Methods[M_BUILDER];
    m.workFx[g.cost].change = 2.0f * m.shortFx[0].change;
  }
  return M_BUILDER;
}

// ------------------------------------------------------------ 53 table

ObjektInst* table_of(GebaeudeInst* g) { return g && g->Prot == PROT_TABLE_TAVERN ? find_in(g, OBJ_TABLE) : nullptr; }
// The object's values hold four person ids of four bytes each, and memcpy reads them without
// relying on alignment. i must be 0 to 3, and -1 marks a free seat.
int32_t seat(const ObjektInst* t, int i) {
  int32_t v;
  memcpy(&v, t->Werte + 4 * i, 4);
  return v;
}

// Returning M_TABLE with the noop code is not the same as returning 0. The noop still reaches
// exec_table, which sets kUsedTable and so uses up the opportunity, while 0 leaves the bit alone
// and the plan open for another call.
int plan_table(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || goal != 0 || am_SearchMode(arg) != AM_MODE_TOP || (p->Flags456 & kUsedTable) || !lpGebaeudeINST) return 0;
  // All strides are odd and so share no factor with 256, which makes the walk visit each of the
  // 256 indices exactly once from any start. Values near 256 walk backwards: 255 acts as -1 under
  // the mask.
  static constexpr int k_strides[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};
  int at = rnd(256);
  const int stride = k_strides[rnd(16)];
  GebaeudeInst* found[4];
  int n = 0;
  for (int k = 0; k < 256 && n < 4; ++k, at = (at + stride) & 255) {
    GebaeudeInst* g = &lpGebaeudeINST[at];
    if (!g->Prot || !occupant(g) || g->Occupant == p->Slot || !table_of(g)) continue;
    found[n++] = g;
  }
  auto noop = [&] {
    put(b1, AMK_FRESH, -1, kNoop);
    return M_TABLE;
  };
  if (n == 0) return rndf() <= 0.33f ? 0 : noop();
  for (int i = 0; i < n; ++i) {
    ObjektInst* t = table_of(found[i]);
    bool member = false;
    float sum = 0.0f;
    int others = 0;
    for (int s = 0; s < 4; ++s) member = member || seat(t, s) == p->PlayerID;
    // The first table found at which the person already sits settles the plan, because every path
    // below returns. A member therefore does not go on to look for a free seat elsewhere.
    if (!member) continue;
    for (int s = 0; s < 4; ++s) {
      PlayerRecord* q = person(seat(t, s));
      if (!q || q == p) continue;
      sum += sympathy(p, q);
      ++others;
    }
    auto leave = [&] {
      put(b1, AMK_BUILDING, found[i]->GebID, kLeave);
      return M_TABLE;
    };
    if (others == 0) return rnd(4) == 0 ? leave() : 0;
    const float mean = sum / (static_cast<float>(others) * 100.0f);
    if (mean <= 0.666f) return 0;
    return rndf() + 0.166667f < mean ? leave() : noop();
  }
  // The random start keeps the table found first from being favoured. Only the first table with a
  // free seat counts: about one time in four the person joins it, otherwise the opportunity is
  // used up. If all tables are full the plan returns 0.
  const int start = rnd(n);
  for (int k = 0; k < n; ++k) {
    GebaeudeInst* g = found[(start + k) % n];
    ObjektInst* t = table_of(g);
    bool free_seat = false;
    for (int s = 0; s < 4; ++s) free_seat = free_seat || seat(t, s) == -1;
    if (!free_seat) continue;
    if (rndf() > 0.75f) {
      put(b1, AMK_BUILDING, g->GebID, kJoin);
      put(b2, AMK_MONEY, occupant(g)->PlayerID);
      return M_TABLE;
    }
    return noop();
  }
  return 0;
}

int exec_table(PlayerRecord* p, uint8_t* b1, uint8_t*) {
  if (!p) return 0;
  const AmParams g = get(b1);
  const int32_t code = g.amount;
  if (code == kNoop) {
    cm_RequestSetFieldBits(p->PlayerID, static_cast<int>(offsetof(PlayerRecord, Flags456)), 4,
                           static_cast<int32_t>(kUsedTable), 0);
    return M_TABLE;
  }
  if (code != kJoin && code != kLeave) return 0;
  GebaeudeInst* tavern = building(g.value);
  if (!tavern || !table_of(tavern)) return 0;
  const char* group = code == kJoin ? "stammtisch join AI-Plr" : "stammtisch leave AI-Plr";
  cm_RequestGroupBegin(group);
  const int32_t rec[3] = {code, p->PlayerID, tavern->GebID};
  cm_RequestJoinLeave(rec);
  cm_RequestSetFieldBits(p->PlayerID, static_cast<int>(offsetof(PlayerRecord, Flags456)), 4,
                         static_cast<int32_t>(kUsedTable), 0);
  cm_RequestGroupEnd(group);
  return M_TABLE;
}

}  // namespace

// Spends about half of the a points, rounded up to an even number, at two points per crime. With a
// = 7 the half is 3, so h = 4 and k = 2. If only one crime is open, this drops to h = 2 and k = 1.
// The result never exceeds a for zero or more points.
void am_ConfessionCost(int a, int n, int* h, int* k) {
  const int half = a / 2;
  *h = half + (half & 1);
  *k = *h / 2;
  if (n < *k) {
    *h = 2 * n;
    *k = n;
  }
}

// The price rises with wealth and with S and falls with sympathy. A wealth of 10000000, a sympathy
// of 50 and S = 10 give 50000 * 1.5 * 10 * 0.01, about 7500. A tenth of that wealth would give
// about 750 and is lifted to the minimum of 3200; the maximum is 320000.
int32_t am_IndulgencePrice(int32_t w, float s, int S) {
  const float base = static_cast<float>(w) * 0.005f;
  double u = static_cast<double>(static_cast<int64_t>(base * ((200.0f - s) * 0.01f * static_cast<float>(S)))) * 0.01;
  if (u < 3200.0) u = 3200.0;
  if (u > 320000.0) u = 320000.0;
  return static_cast<int32_t>(u);
}

// Fills in the handlers for the ids handled here and returns true. For any other id it returns
// false and leaves *h untouched.
bool am_BindTownHandlers(int id, am_Handlers* h) {
  const am_EvalFn def = amt_EvalMethodDefault;
  switch (id) {
    case 10: *h = {eval_apply, plan_apply, exec_apply}; return true;
    case 25: *h = {def, plan_citizen, exec_citizen}; return true;
    case 38: *h = {def, plan_indulgence, exec_indulgence}; return true;
    case 46: *h = {eval_mayor, plan_mayor, exec_mayor}; return true;
    case 47: *h = {def, plan_builder, exec_builder}; return true;
    // The purchase its sub-search finds runs in its place.
    case 48: h->eval = def, h->plan = plan_mayor_upgrade; return true;
    case 49: *h = {def, plan_town_hall, exec_town_hall}; return true;
    case 53: *h = {def, plan_table, exec_table}; return true;
    case 60: *h = {def, plan_prison, exec_prison}; return true;
    default: return false;
  }
}
