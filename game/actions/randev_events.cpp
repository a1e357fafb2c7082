// The 69 random events: what each one needs of the person's buildings,
// carts, workers and standing, and what it does.
//
// An event runs on the one machine of the person it concerns, so every draw
// here comes from the driver's own generator (the shared one must move alike
// on every machine) and every change goes out as a command.
#include <cstdio>
#include <cstring>

#include "am.h"
#include "amt.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "he_works.h"
#include "io.h"
#include "lc.h"
#include "randev.h"
#include "sim.h"

namespace {

// Carries out one random event for one person. randev_RunHandler reads person and index from the
// action's data, packs them into an Ev and calls the handler from k_events, with empty entries
// going to ev_store. A handler first checks its conditions and returns RANDEV_NOT_NOW if they
// fail; otherwise it draws amounts, requests the changes and reports through tell or tell_jump.
// The index also picks the message, text 3890 + index, so table order and text order belong
// together. Messages share he_MsgBuffer, and the building and action searches keep their position
// outside the loops that use them.
enum {
  kDataPlayer = 0, kDataIndex = 4, kText = 3890, kTalentMax = 252, kTransport = 15, kDismiss = 49,
  kJourneyman = 74, kTradingPost = 71, kTavern = 22, kChurch = 7, kOfficeNone = 14,
  kIconTransport = 3, kBigText = 256,
};

// Picks such as found[R(n)] rely on results from 0 to n - 1, so n must be the number of filled
// entries and not 0 there.
int R(int n) { return sim_DriverRandom(n); }

// p is never null in a handler, since randev_RunHandler looks the person up before building this.
struct Ev {
  PlayerRecord* p;
  int index;
};

// The message of an event: text 3890 + index, formatted; a long text gets
// the large box.
template <class... A>
void tell(const Ev& e, int icon, A... a) {
  io_TextToBuffer(he_MsgBuffer, kText + e.index, a...);
  // The length is measured after formatting, because inserted names count too; exactly 256
  // characters still fit the normal box.
  const int flags = strlen(he_MsgBuffer) > kBigText ? HE_MB_BIG : 0;
  he_MessageBox(e.p->PlayerID, e.p->PlayerID, he_MsgBuffer, flags, he_MessageIcon + icon, nullptr);
}
// Like tell, but the box can jump to building g, which must not be null since its GebID is read
// here.
template <class... A>
void tell_jump(const Ev& e, const GebaeudeInst* g, A... a) {
  io_TextToBuffer(he_MsgBuffer, kText + e.index, a...);
  const int flags = strlen(he_MsgBuffer) > kBigText ? HE_MB_BIG : 0;
  he_MessageBoxQuickjump(e.p->PlayerID, e.p->PlayerID, he_MsgBuffer, flags, he_MessageIcon, g->GebID, -1, nullptr,
                         nullptr);
}

int32_t wealth(const PlayerRecord* p) { return gm_GetPlayerWealth(p->Slot); }
// Takes b to b + n - 1 percent of the person's wealth, cut to a whole number. With wealth 5000, b
// = 2, n = 3 and a draw of 1 this is 3 percent, or 150. Another f rescales the percent step.
int32_t share(const PlayerRecord* p, int b, int n, double f = 0.01) {
  return static_cast<int32_t>(static_cast<double>(wealth(p)) * (b + R(n)) * f);
}
// Gain and loss use the same command with the ends swapped: the person comes first when receiving
// and second when paying, and -1 stands for no person at the other end.
void gain(const PlayerRecord* p, int32_t amount) { cm_RequestForceMoveWare(p->PlayerID, -1, gm_CurrentTown, amount); }
void lose(const PlayerRecord* p, int32_t amount) { cm_RequestForceMoveWare(-1, p->PlayerID, gm_CurrentTown, amount); }
// The amount is drawn once and used for both the transfer and the message, so the two agree.
int gain_event(const Ev& e, int b, int n, double f = 0.01) {
  const int32_t a = share(e.p, b, n, f);
  gain(e.p, a);
  tell(e, 0, a);
  return 0;
}
int loss_event(const Ev& e, int b, int n) {
  const int32_t a = share(e.p, b, n);
  lose(e.p, a);
  tell(e, 0, a);
  return 0;
}
void opinion(const PlayerRecord* p, int t_slot, int d) {
  const PlayerRecord* t = gm_GetPlayerBySlot(t_slot);
  // An empty slot is skipped silently, so callers may pass a slot without checking it.
  if (t) cm_RequestChangeOpinion(p->PlayerID, t->PlayerID, d, 1);
}
// One person whose sympathy lies in the range; -1 none.
int find_person(PlayerRecord* p, uint32_t mask, float lo, float hi) {
  int16_t out = -1;
  // Asks for a single target and accepts it only if its slot still leads to a person, so callers
  // can use the result directly.
  if (amt_FindTargets(p, 1, &mask, lo, hi, &out) < 1 || out < 0 || !gm_GetPlayerBySlot(out)) return -1;
  return out;
}

// One of the person's buildings of a category (0: 1 or 2), drawn from the
// first 8 found.
GebaeudeInst* own_building(const PlayerRecord* p, int category) {
  GebaeudeInst* found[8];
  int n = 0;
  // The search continues from a position kept by gm itself, so no other building search may be
  // started inside this loop.
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_OWNER, (int)p->Slot); g && n < 8; g = gm_FindNextGebaeude()) {
    const int c = gm_GetGebaeudeCategory(gm_GebTyp(g));
    if (category ? c == category : (c == 1 || c == 2)) found[n++] = g;
  }
  // Null when nothing matched; callers turn that into RANDEV_NOT_NOW.
  return n ? found[R(n)] : nullptr;
}

// The workers of a building in slot order (worker class set), at most max.
int workers(const GebaeudeInst* g, bool kind0_only, int max, PlayerRecord** out) {
  const gm_Handle h = gm_GebHandle(g);
  int n = 0;
  for (int s = 0; s < GM_PLAYERS && n < max; s++) {
    PlayerRecord& w = gm_Players[s];
    // Workplaces are compared by building handle, and class 0 is left out because occupation
    // builds a text number from the class.
    if (w.Slot == GM_NO_SLOT || w.Arbeitsplatz != h || w.ArbeiterKlasse == 0) continue;
    if (kind0_only && w.Kind != 0) continue;
    out[n++] = &w;
  }
  return n;
}
// Text number of the worker's trade: class 3 gives 474 for a man (sex 0) and 501 for a woman.
int occupation(const PlayerRecord* w) { return (w->Sex == 0 ? 471 : 498) + w->ArbeiterKlasse; }

// ------------------------------------------------------------ transports
struct Trip {
  Handlung* h;
  ObjektInst* cart;
  // Either end may be null in a trip found without the trade filter, as one outside end is enough
  // there.
  GebaeudeInst* from;
  GebaeudeInst* to;
};
bool is_post(const GebaeudeInst* g) { return g && g->Prot == kTradingPost; }
bool is_outside(const GebaeudeInst* g) { return g && gm_IsSpecialGebaeudeType(gm_GebTyp(g)); }

// The person's transports with an outside end, at most 8; trade only keeps
// those between two existing ends of which one is a trading post.
int trips(const PlayerRecord* p, bool trade, Trip* out) {
  int n = 0;
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, kTransport); h && n < 8; h = he_fn_Handlung()) {
    // The transport's data holds the cart's id at 0, the origin building at 4 and the destination
    // at 8.
    ObjektInst* cart = gm_GetObjektById(he_GetI32(h->Data, 0));
    if (!cart || cart->OwnerID != p->PlayerID) continue;
    GebaeudeInst* from = gm_GetGebaeudeById(he_GetI32(h->Data, 4));
    GebaeudeInst* to = gm_GetGebaeudeById(he_GetI32(h->Data, 8));
    if (!is_outside(to) && !is_outside(from)) continue;
    // Trade trips need both ends present, which lets trade_trip read from and to without null
    // checks.
    if (trade && !(from && to && (is_post(from) || is_post(to)))) continue;
    out[n++] = Trip{h, cart, from, to};
  }
  return n;
}
// The town table hands out its names in one buffer of its own, so each name
// is copied before the next is asked for.
struct TownName {
  char s[64];
};
TownName town_name(int town) {
  TownName n;
  const char* s = lc_GetTownName(town);
  snprintf(n.s, sizeof n.s, "%s", s ? s : "");
  return n;
}
int town_of(const GebaeudeInst* post) {
  // A trading post keeps its town number at the start of its data; a number out of range falls
  // back to town 0.
  const int32_t t = he_GetI32(post->Daten, 0);
  return t >= 0 && t < GM_TOWNS ? t : 0;
}
// A trade trip drawn, with its origin and destination town names.
bool trade_trip(const PlayerRecord* p, Trip* t, TownName* origin, TownName* dest) {
  Trip all[8];
  const int n = trips(p, true, all);
  if (!n) return false;
  *t = all[R(n)];
  // The end that is not taken as the post is named as town 0. A trip from an ordinary building to
  // the post of town 4 therefore reads as town 0 to town 4. If both ends are posts, the origin
  // counts and the destination is given as town 0.
  const bool from_post = is_post(t->from);
  *origin = town_name(from_post ? town_of(t->from) : 0);
  *dest = town_name(from_post ? 0 : (is_post(t->to) ? town_of(t->to) : 0));
  return true;
}

// ------------------------------------------------------------ stores
int store_loss(const Ev& e, double x, bool jump, bool percent_first) {
  GebaeudeInst* b = own_building(e.p, 0);
  ObjektInst* store = he_FindStore(b);
  if (!store) return RANDEV_NOT_NOW;
  ObjektInst* o = gm_FirstChild(store);
  if (!o) return RANDEV_NOT_NOW;
  // Goes through the first 12 entries of the store at most.
  for (int k = 0; o && k < 12; k++, o = gm_NextObjekt(o)) {
    // Single items are spared, and larger stacks lose at least one: with x = 0.13 a stack of 10
    // loses 1, and a stack of 2 also loses 1 although the share rounds down to 0.
    if (o->Menge <= 1) continue;
    int q = static_cast<int>(x * o->Menge);
    if (q < 1) q = 1;
    cm_RequestSellObjekt(-1, store->ObjID, o->ObjProt, q, gm_CurrentTown, 0);
  }
  const int pct = static_cast<int>(x * 100);
  // The three texts take building and percentage in different orders, so the arguments must follow
  // the text and cannot be unified.
  if (!jump) tell(e, 0, (const void*)b, pct);
  else if (percent_first) tell_jump(e, b, pct, (const void*)b);
  else tell_jump(e, b, (const void*)b, pct);
  return 0;
}

// ------------------------------------------------------------ talents
int talent_up(PlayerRecord* who, int t, int step) {
  // The step is cut so the talent stops at 252: from 248 a step of 10 becomes 4. Callers first
  // refuse a talent already at 252 or above, where the cut would give zero or a negative step.
  const int v = who->Talente[t];
  if (v + step > kTalentMax) step = kTalentMax - v;
  cm_RequestAddTalent(who->PlayerID, t, step);
  return 0;
}
int talent_down(PlayerRecord* who, int t, int step) {
  // The step is cut so the talent stops at 0: from 3 a step of 8 takes away 3.
  const int v = who->Talente[t];
  if (step > v) step = v;
  cm_RequestAddTalent(who->PlayerID, t, -step);
  return 0;
}

// ------------------------------------------------------------ the events
int ev_money(const Ev& e) {
  // Indices without a case here have handlers of their own in k_events; should one arrive anyway,
  // it ends in RANDEV_NOT_NOW.
  switch (e.index) {
    case 0: return gain_event(e, 1, 3);
    case 1: return e.p->Amt == kOfficeNone ? RANDEV_NOT_NOW : gain_event(e, 2, 3);
    case 3: return e.p->Amt == kOfficeNone ? RANDEV_NOT_NOW : gain_event(e, 1, 3);
    case 4: return gm_GetProfessionGroup(e.p->Beruf) == 7 ? RANDEV_NOT_NOW : gain_event(e, 1, 4);
    case 5: {
      // The 3 to 8 days appear in the message alone; the money is a separate draw of 2 to 5
      // percent.
      const int days = 3 + R(6);
      const int32_t a = share(e.p, 2, 4);
      gain(e.p, a);
      tell(e, 0, days, a);
      return 0;
    }
    case 6: case 8: return gain_event(e, 1, 3);
    // It is enough that a building of this type exists; the search does not ask for its owner.
    case 7: return gm_FindFirstGebaeude(1, GM_GK_TYPE, (int)kTavern) ? gain_event(e, 2, 5) : RANDEV_NOT_NOW;
    case 9: return gain_event(e, 2, 3);
    // The factor changes the percent step: 1.25 or 2.5 percent here, and about 1.7, 2.5 or 3.3
    // percent for index 11.
    case 10: return gain_event(e, 1, 2, 0.0125);
    case 11: return gain_event(e, 2, 3, 0.008333333333333333);
    case 12: return e.p->Amt == kOfficeNone ? RANDEV_NOT_NOW : loss_event(e, 1, 3);
    case 13: return loss_event(e, 2, 3);
    case 14: {
      const int32_t a = share(e.p, 1, 2);
      // As a is 1 or 2 percent of the wealth, this can hold only for wealth below zero; the event
      // then passes silently and counts as having taken place.
      if (wealth(e.p) < a) return 0;
      lose(e.p, a);
      tell(e, 0, a);
      return 0;
    }
    case 15: return gm_GetProfessionGroup(e.p->Beruf) == 7 ? RANDEV_NOT_NOW : loss_event(e, 1, 4);
    case 16: return e.p->Amt || e.p->Zunft ? loss_event(e, 1, 4) : RANDEV_NOT_NOW;
    case 18: case 19: return loss_event(e, 1, 2);
    case 20: {
      // k, from 2 to 16, is used by the message only and does not affect the loss.
      const int k = 2 + R(15);
      const int32_t a = share(e.p, 1, 3);
      lose(e.p, a);
      tell(e, 0, k, a);
      return 0;
    }
  }
  return RANDEV_NOT_NOW;
}

// Another office holder of the same office group pays the person. The first match in seat order
// wins, without a draw; groups outside 1 to 6 are refused.
int ev_office_pays(const Ev& e) {
  const int group = e.p->Amt ? amt_GetOfficeGroup(e.p->Amt) : 0;
  if (group < 1 || group > 6) return RANDEV_NOT_NOW;
  OfficeSlot seats[6];
  const int n = amt_ListSlotsByGroup(group, 6, seats);
  for (int i = 0; i < n; i++) {
    if (seats[i].state != AMT_OPEN || seats[i].holder == -1) continue;
    for (int s = 0; s < GM_PLAYERS; s++) {
      PlayerRecord& o = gm_Players[s];
      // The payer is found by comparing office types, not through the seat's holder field, and
      // must be of kind 3 or 4.
      if (o.Slot == GM_NO_SLOT || (o.Kind != 3 && o.Kind != 4) || o.Amt != seats[i].type) continue;
      // The payer's wealth counts, not that of the person receiving: 10000 with a draw of 1 gives
      // 3 percent, or 300.
      const int32_t a = static_cast<int32_t>(static_cast<double>(wealth(&o)) * (2 + R(4)) * 0.01);
      cm_RequestForceMoveWare(e.p->PlayerID, o.PlayerID, gm_CurrentTown, a);
      tell(e, 0, (int)o.Slot, (int)e.p->Slot, 525 + seats[i].type, a);
      return 0;
    }
  }
  return RANDEV_NOT_NOW;
}

// The building found is named in the message; the cost is 1 to 3 percent of the person's own
// wealth.
int ev_building_loss(const Ev& e) {
  int32_t id = -1;
  if (!amt_FindBuildingTarget(e.p, 6, 0x400000, 0, 100, &id)) return RANDEV_NOT_NOW;
  GebaeudeInst* b = gm_GetGebaeudeById(id);
  if (!b) return RANDEV_NOT_NOW;
  const int32_t a = share(e.p, 1, 3);
  lose(e.p, a);
  tell(e, 0, (const void*)b, a);
  return 0;
}

int ev_opinion(const Ev& e) {
  struct Row {
    uint32_t mask;
    float lo;
    int base, n, sign, args;
  };
  // Rows stand for indices 21 to 28. The two zero rows fill the places of 24 and 25, which
  // k_events sends to ev_church and ev_guild; removing them would shift the rows behind them.
  static const Row rows[] = {
      {0x1180C00, 0, 4, 4, 1, 2},  {0x180C00, 33, 6, 5, 1, 2},  {0x180C01, 33, 6, 7, 1, 2},
      {0, 0, 0, 0, 0, 0},          {0, 0, 0, 0, 0, 0},          {0x180C00, 0, 6, 5, -1, 3},
      {0x180C00, 0, 10, 15, -1, 1}, {0x180C00, 0, 4, 8, -1, 2},
  };
  const Row& r = rows[e.index - 21];
  const int t = find_person(e.p, r.mask, r.lo, 100);
  if (t < 0) return RANDEV_NOT_NOW;
  // Changes go in steps of two: index 22 gives +6 to +14, index 27 gives -10 to -38.
  opinion(e.p, t, r.sign * (r.base + 2 * R(r.n)));
  // args tells how often the text mentions the person, so the slot is passed that many times.
  if (r.args == 1) tell(e, 0, t);
  else if (r.args == 2) tell(e, 0, t, t);
  else tell(e, 0, t, t, t);
  return 0;
}

int ev_church(const Ev& e) {
  uint8_t seen[GM_PLAYERS] = {};
  int churches = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, (int)kChurch); g && churches < 16;
       g = gm_FindNextGebaeude()) {
    // The range check must come first because Occupant indexes seen below. Churches without a
    // known occupant do not count towards the limit of 16.
    if (g->Occupant >= GM_PLAYERS || !gm_GetPlayerBySlot(g->Occupant)) continue;
    churches++;
    // An occupant of several churches changes opinion once only.
    if (seen[g->Occupant]) continue;
    seen[g->Occupant] = 1;
    opinion(e.p, g->Occupant, 6 + 2 * R(4));
  }
  if (!churches) return RANDEV_NOT_NOW;
  return loss_event(e, 2, 4);
}

int ev_guild(const Ev& e) {
  const int hall = e.p->Zunft;
  const int g = gm_GetProfessionGroup(e.p->Beruf);
  // Needs one of the guild halls 30 to 33 and a profession with a group; the hall also selects the
  // name text, 595 to 598, in the message.
  if (hall < 30 || hall > 33 || g == 0) return RANDEV_NOT_NOW;
  for (int s = 0; s < GM_PLAYERS; s++) {
    const PlayerRecord& o = gm_Players[s];
    // Human players and the person are left out; others of the same profession group get an
    // opinion change of 1 to 8 each.
    if (o.Slot == GM_NO_SLOT || o.Kind == 6 || o.Kind == 7 || &o == e.p) continue;
    if (gm_GetProfessionGroup(o.Beruf) == g) opinion(e.p, s, 1 + R(8));
  }
  const int32_t a = share(e.p, 1, 4);
  lose(e.p, a);
  tell(e, 0, 595 + hall - 30, a);
  return 0;
}

int ev_accident(const Ev& e) {
  GebaeudeInst* b = own_building(e.p, 0);
  if (!b) return RANDEV_NOT_NOW;
  PlayerRecord* ws[6];
  const int n = workers(b, false, 6, ws);
  // Index 30 needs at least three workers in the building, 29 and 31 just one.
  if (n < (e.index == 30 ? 3 : 1)) return RANDEV_NOT_NOW;
  PlayerRecord* w = ws[R(n)];
  // Half of the accidents end here without message or harm, which still counts as having taken
  // place.
  if (R(2) == 0) return 0;
  if (e.index == 29) {
    const float v = w->VitMax;
    tell(e, 0, (const void*)b, occupation(w), (int)w->Slot);
    // With VitMax 100 the worker loses 10 to 39 points.
    sim_ChangeVitality(w->Slot, -(R(static_cast<int>(0.3f * v)) + static_cast<int>(0.1f * v)));
  } else if (e.index == 30) {
    tell(e, 0, (const void*)b, occupation(w), (int)w->Slot, (int)w->Slot);
    // One more than the maximum is taken, so the loss exceeds whatever the worker has up to
    // VitMax.
    sim_ChangeVitality(w->Slot, -static_cast<int>(w->VitMax + 1));
  } else {
    // Index 31 strikes the person instead of the worker: with VitMax 100 the loss is 5 to 29
    // points.
    const float v = e.p->VitMax;
    tell(e, 0, (const void*)b);
    sim_ChangeVitality(e.p->Slot, -(R(static_cast<int>(0.25f * v)) + static_cast<int>(0.05f * v)));
  }
  return 0;
}

int ev_points(const Ev& e) {
  if (e.index == 32) {
    const int k = 2 + R(3);
    // Refused when fewer than the drawn 2 to 4 points are left, so the loss cannot exceed what the
    // person has.
    if (e.p->APLeft < k) return RANDEV_NOT_NOW;
    cm_RequestAddActionPoints(e.p->PlayerID, -k);
    tell(e, 0, k);
  } else {
    const int k = 3 + R(3);
    cm_RequestAddActionPoints(e.p->PlayerID, k);
    // The converted money amount is only mentioned in the text; this event moves action points,
    // not money.
    tell(e, 0, gm_ToTownCurrency(1, gm_CurrentTown), k);
  }
  return 0;
}

int ev_cart(const Ev& e) {
  Trip t;
  TownName origin, dest;
  // Indices 38 and 39 are pure news: nothing happens to the cart. They take trips with an outside
  // end, except those running from one trading post to another.
  if (e.index == 38 || e.index == 39) {
    Trip all[8];
    int n = 0;
    Trip found[8];
    const int m = trips(e.p, false, all);
    for (int i = 0; i < m; i++)
      if (!(is_post(all[i].from) && is_post(all[i].to))) found[n++] = all[i];
    if (!n) return RANDEV_NOT_NOW;
    t = found[R(n)];
    tell(e, kIconTransport, (const void*)t.from, (const void*)t.to, 2 + R(3));
    return 0;
  }
  if (!trade_trip(e.p, &t, &origin, &dest)) return RANDEV_NOT_NOW;
  const char* from = origin.s;
  const char* to = dest.s;
  switch (e.index) {
    case 34: {
      // The cart keeps 60 to 94 percent of its present condition: 200 with a draw of 15 becomes
      // 150.
      const uint8_t cond = static_cast<uint8_t>((60 + R(35)) * 0.01 * t.cart->Zustand);
      // The change is sent only if the patch was opened (nonzero) and the field was accepted
      // (zero); the two calls report success in opposite ways.
      if (cm_BeginFieldPatch(t.cart, t.cart->ObjID) && !cm_AddFieldSet(1, 1, 18, &cond)) cm_RequestSetFields();
      tell(e, kIconTransport, from, to);
      return 0;
    }
    case 35: {
      // The value of cart and load is summed before the removal is requested, because the loop
      // walks the cart's contents. It serves the message only.
      double v = eval_ObjektPreis2Credits(t.cart->ObjProt, t.cart->Zustand);
      for (ObjektInst* o = gm_FirstChild(t.cart); o; o = gm_NextObjekt(o))
        v += static_cast<double>(eval_ObjektPreis2Credits(o->ObjProt, t.cart->Zustand)) * o->Menge;
      // Makes the transport action due now instead of at its planned time, as its cart is being
      // taken away.
      t.h->Next = gm_Now;
      // The removal names the list the cart is held in; without a holder
      // the command finds no list and the cart would stay on the road.
      cm_RequestRemoveListEntry(t.cart->HolderID, -1, t.cart->ObjID);
      cm_RequestSetHE(-1, t.h->Id);
      tell(e, kIconTransport, from, to, static_cast<int32_t>(v));
      return 0;
    }
    case 36: tell(e, kIconTransport, from, to, to); return 0;
    case 37: {
      const int32_t a = share(e.p, 1, 2);
      lose(e.p, a);
      tell(e, kIconTransport, to, a);
      return 0;
    }
    case 41: {
      // A copy of the time moved one round ahead, for the text only; gm_Now stays as it is.
      GameTime when = gm_Now;
      when.round = static_cast<uint16_t>(when.round + 1);
      tell(e, kIconTransport, from, to, (const void*)&when, to);
      return 0;
    }
    case 42: tell(e, kIconTransport, from, to, 2 + R(3), to); return 0;
  }
  return RANDEV_NOT_NOW;
}

int ev_staff(const Ev& e) {
  GebaeudeInst* b = own_building(e.p, e.index == 43 ? 1 : 0);
  if (!b) return RANDEV_NOT_NOW;
  PlayerRecord* ws[6];
  const int n = workers(b, true, 6, ws);
  // Index 43 needs three workers of kind 0 in a category 1 building, index 44 two in a building of
  // category 1 or 2.
  if (n < (e.index == 43 ? 3 : 2)) return RANDEV_NOT_NOW;
  PlayerRecord* w = ws[R(n)];
  // Index 44 only tells about the worker; the dismissal below belongs to 43.
  if (e.index == 44) {
    tell(e, 0, occupation(w), (int)w->Slot, (int)w->Slot, occupation(w));
    return 0;
  }
  // The better the sympathy, the rarer the dismissal: at 20 the draws 21 to 49 lead to it, 29 out
  // of 50, and from 49 on it cannot happen.
  if (R(50) <= static_cast<int>(gm_GetSympathy(e.p->Slot, w->Slot, 1))) return RANDEV_NOT_NOW;
  tell(e, 0, occupation(w), (int)w->Slot, (const void*)b);
  HandlungRequest req;
  memset(&req, 0, sizeof req);
  req.Typ = kDismiss;
  req.Owner = e.p->PlayerID;
  req.Target = b->GebID;
  req.Start = gm_Now;
  req.Flags = HE_FLAG_PERSONAL;
  // The memset left zeros here; unused participants have to be marked with -1 instead.
  for (int32_t& t : req.Teilnehmer) t = -1;
  he_SetI32(req.Daten, 0, w->PlayerID);
  cm_RequestCreateHE(&req);
  return 0;
}

int ev_journeyman(const Ev& e) {
  GebaeudeInst* b = own_building(e.p, 0);
  const GebaeudeProt* gp = b ? gm_GebProt(b->Prot) : nullptr;
  if (!gp) return RANDEV_NOT_NOW;
  // One threshold from 25 to 44 is drawn for the whole staff, and a single kind 0 worker whose
  // sympathy lies below it ends the event.
  const int t = 25 + R(20);
  const gm_Handle h = gm_GebHandle(b);
  int n = 0;
  for (int s = 0; s < GM_PLAYERS; s++) {
    const PlayerRecord& w = gm_Players[s];
    if (w.Slot == GM_NO_SLOT || w.Arbeitsplatz != h || w.Kind != 0) continue;
    if (gm_GetSympathy(e.p->Slot, s, 1) < t) return RANDEV_NOT_NOW;
    n++;
  }
  // There must be two such workers and a free place: with 3 + 2 places the event needs two to four
  // workers.
  if (n < 2 || n >= gp->ArbeiterPlaetze[0] + gp->ArbeiterPlaetze[1]) return RANDEV_NOT_NOW;
  const PlayerRecord* me = he_CurrentPlayer();
  HandlungRequest req;
  memset(&req, 0, sizeof req);
  req.Typ = kJourneyman;
  req.Owner = me ? me->PlayerID : e.p->PlayerID;
  req.Target = b->GebID;
  req.Start = gm_Now;
  req.Flags = HE_FLAG_PERSONAL;
  for (int32_t& p : req.Teilnehmer) p = -1;
  he_SetI32(req.Daten, 0, e.p->PlayerID);
  he_SetI32(req.Daten, 4, b->GebID);
  const ObjektInst* main = gm_GetGebaeudeMainObjekt(b);
  he_SetI32(req.Daten, 8, main ? main->ObjID : -1);
  // No message is sent here; the new action carries text number 3936 itself, as 16 bits behind the
  // ids of person, building and main object.
  const uint16_t text = kText + 46;
  memcpy(req.Daten + 12, &text, 2);
  cm_RequestCreateHE(&req);
  return 0;
}

int ev_master_talent(const Ev& e) {
  GebaeudeInst* b = own_building(e.p, 1);
  if (!b) return RANDEV_NOT_NOW;
  const gm_Handle h = gm_GebHandle(b);
  PlayerRecord* m = nullptr;
  // Takes the first person of kind 1 who works in the building, in slot order.
  for (int s = 0; s < GM_PLAYERS && !m; s++)
    if (gm_Players[s].Slot != GM_NO_SLOT && gm_Players[s].Kind == 1 && gm_Players[s].Arbeitsplatz == h)
      m = &gm_Players[s];
  if (!m) return RANDEV_NOT_NOW;
  if (e.index == 47) {
    // Checked before the draw and the request, so a talent already at its limit brings neither a
    // change nor a message.
    if (m->Talente[1] >= kTalentMax) return RANDEV_NOT_NOW;
    talent_up(m, 1, 5 + R(10));
    tell(e, 0, 4820, (int)m->Slot, (const void*)b);
  } else {
    if (m->Talente[1] == 0) return RANDEV_NOT_NOW;
    talent_down(m, 1, 5 + R(10));
    tell(e, 0, (int)m->Slot, (const void*)b, (int)m->Slot, 4820);
  }
  return 0;
}

int ev_gift(const Ev& e) {
  GebaeudeInst* b = own_building(e.p, 0);
  if (!b) return RANDEV_NOT_NOW;
  int found[16];
  int n = 0;
  // Both draws are made in any case, although low matters only when the search runs upwards.
  const bool low = R(2) != 0;
  const bool down = R(2) != 0;
  auto take = [&](int s) {
    const PlayerRecord& q = gm_Players[s];
    // Accepts persons of a kind below 10 who are not human players.
    if (q.Slot != GM_NO_SLOT && q.Kind < 10 && q.Kind != 6 && q.Kind != 7) found[n++] = s;
  };
  if (down) {
    for (int s = 384; s >= 1 && n < 16; s--) take(s);
  } else {
    // Upwards the search covers slots 0 to 383 or 384 to the end; downwards it goes from 384 to 1.
    // It stops at 16 finds, so slots near the start of the chosen direction are favoured.
    for (int s = low ? 0 : 384; s < (low ? 384 : GM_PLAYERS) && n < 16; s++) take(s);
  }
  if (!n) return RANDEV_NOT_NOW;
  const int x = found[R(n)];
  // The building receives one of two neighbouring cart types. The person drawn is merely named in
  // the message and gives up nothing.
  cm_RequestSellObjekt(b->GebID, -1, OBJ_CART_SMALL + R(2), 1, gm_CurrentTown, 0);
  tell_jump(e, b, x);
  return 0;
}

int ev_theft(const Ev& e) {
  if (e.index == 56) {
    // A high talent 2 protects: at 64 the draw falls below it in 64 of 256 cases and the theft
    // fails.
    if (R(256) < e.p->Talente[2]) return RANDEV_NOT_NOW;
    ObjektInst* items[6];
    int n = 0;
    // Considers the first six things the person carries, money excepted.
    for (ObjektInst* o = gm_ObjFromHandle(e.p->Child); o && n < 6; o = gm_NextObjekt(o))
      if (gm_ObjKind(o->ObjProt) != KIND_MONEY) items[n++] = o;
    if (!n) return RANDEV_NOT_NOW;
    ObjektInst* o = items[R(n)];
    cm_RequestSellObjekt(-1, e.p->PlayerID, o->ObjProt, 1, gm_CurrentTown, 0);
    // Name texts of objects lie two apart: ObjProt 10 gives text 2171.
    tell(e, 0, 2151 + 2 * (int)o->ObjProt);
    return 0;
  }
  // For index 57 the same talent helps the person: at 64, 65 of 256 draws let the gain through.
  if (R(256) > e.p->Talente[2]) return RANDEV_NOT_NOW;
  return gain_event(e, 1, 3);
}

int ev_own_talent(const Ev& e) {
  // One of the talents 0 to 4 is drawn once; if it is already at its limit the event is dropped,
  // with no second draw.
  const int t = R(5);
  if (e.index == 58) {
    if (e.p->Talente[t] >= kTalentMax) return RANDEV_NOT_NOW;
    talent_up(e.p, t, 8 + R(17));
  } else {
    if (e.p->Talente[t] == 0) return RANDEV_NOT_NOW;
    talent_down(e.p, t, 6 + R(12));
  }
  tell(e, 0, 4819 + t);
  return 0;
}

int ev_illness(const Ev& e) {
  switch (e.index) {
    case 60: return e.p->Krankheiten ? loss_event(e, 1, 4) : RANDEV_NOT_NOW;
    case 61: {
      if (!e.p->Krankheiten) return RANDEV_NOT_NOW;
      GameDate d;
      gm_GetDate(&gm_Now, &d);
      tell(e, 0, 76 + gm_GetDateSeason(&d));
      return 0;
    }
    case 62: {
      const int32_t sum = gm_ToTownCurrency(1 + R(5), gm_CurrentTown);
      // The sum is taken only after the infection succeeded, so a person who cannot be infected
      // pays nothing.
      if (!gm_InfectKrankheitA(e.p)) return RANDEV_NOT_NOW;
      lose(e.p, sum);
      tell(e, 0, sum);
      return 0;
    }
    // Indices 63 to 65 do their work in the condition itself; on success they leave the switch for
    // the shared message below.
    case 63: if (!gm_InfectKrankheitB(e.p)) return RANDEV_NOT_NOW; break;
    case 64: if (!gm_HealKrankheitA(e.p)) return RANDEV_NOT_NOW; break;
    case 65: if (!gm_HealKrankheitB(e.p)) return RANDEV_NOT_NOW; break;
  }
  tell(e, 0);
  return 0;
}

int ev_news(const Ev& e) {
  tell(e, 0);
  return 0;
}
// For indices that never apply: it reports RANDEV_NOT_NOW, whereas ev_quiet reports an event that
// took place without a word.
int ev_never(const Ev&) { return RANDEV_NOT_NOW; }
int ev_quiet(const Ev&) { return 0; }

// Handlers share one signature so that the table can be indexed directly by event. The null
// entries 50 to 52 stand for ev_store, which is defined after the table.
typedef int (*EventFn)(const Ev& e);
// Indices that share a handler share its row.
const EventFn k_events[RANDEV_EVENTS] = {
    ev_money, ev_money, ev_office_pays, ev_money, ev_money, ev_money, ev_money, ev_money,  // 0..7
    ev_money, ev_money, ev_money, ev_money, ev_money, ev_money, ev_money, ev_money,        // 8..15
    ev_money, ev_building_loss, ev_money, ev_money, ev_money, ev_opinion, ev_opinion,      // 16..22
    ev_opinion, ev_church, ev_guild, ev_opinion, ev_opinion, ev_opinion, ev_accident,      // 23..29
    ev_accident, ev_accident, ev_points, ev_points, ev_cart, ev_cart, ev_cart, ev_cart,    // 30..37
    ev_cart, ev_cart, ev_never, ev_cart, ev_cart, ev_staff, ev_staff, ev_quiet,            // 38..45
    ev_journeyman, ev_master_talent, ev_master_talent, ev_gift, nullptr, nullptr, nullptr,  // 46..52
    ev_never, ev_never, ev_never, ev_theft, ev_theft, ev_own_talent, ev_own_talent,        // 53..59
    ev_illness, ev_illness, ev_illness, ev_illness, ev_illness, ev_illness, ev_news,       // 60..66
    ev_news, ev_news,                                                                      // 67..68
};

// The loss is 13 to 25 percent for index 50, 5 to 19 for 51 and 5 to 24 for 52. The flags choose a
// plain box or one with a jump, and the order of the text's arguments.
int ev_store(const Ev& e) {
  switch (e.index) {
    case 50: return store_loss(e, (13 + R(13)) * 0.01, false, false);
    case 51: return store_loss(e, (5 + R(15)) * 0.01, true, false);
    default: return store_loss(e, (5 + R(20)) * 0.01, true, true);
  }
}

}  // namespace

// Expects data that is not null. Round and jail are checked in randev_Dispatch, not here, so a
// direct call runs the event regardless of both.
int randev_RunHandler(const uint8_t* data) {
  const int32_t id = he_GetI32(data, kDataPlayer);
  uint16_t index;
  memcpy(&index, data + kDataIndex, 2);
  // Must come before the table access below, which has no check of its own.
  if (index >= RANDEV_EVENTS) return -2;
  PlayerRecord* p = gm_GetPlayerById(id);
  if (!p) return RANDEV_NO_PERSON;
  const Ev e{p, index};
  const EventFn f = k_events[index] ? k_events[index] : ev_store;
  return f(e);
}
