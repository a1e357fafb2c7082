// Office privileges used by computer players: the choice among the unique
// and office privileges a person may use (his own, or those of the person
// he blackmails), the planners that pick a target, and the start through
// the privilege dispatcher. The method "UseAmt" runs on them.
#include "amt_privuse.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "ai.h"
#include "ai_gesetz.h"
#include "am.h"
#include "amt.h"
#include "cm_queue.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "he.h"
#include "he_pool.h"
#include "ob_filter.h"
#include "prv.h"

namespace {

// Works in two steps that share two parameter blocks. Planning asks the privilege dispatcher what
// the person may use, writes the chosen privilege and the route, own or through the blackmailed
// victim, into b1, and lets a planner put the target or value into b2. Starting reads both blocks
// back and turns them into one dispatcher request. What value and amount in b2 mean depends on the
// privilege, so a planner and the case for the same privilege in amt_StartUniquePrivilege must be
// changed together.
enum { KIND_PRIVILEGE = 16, KIND_LAW = 17, KIND_PERSON = 7, OWN = 3, VIA_VICTIM = 4, METHOD_USE_AMT = 39, METHOD_USE_PRIVS = 45 };

// Fifteen entries, exactly what the candidate arrays in choose() hold; its loop would ignore a
// sixteenth.
constexpr int k_unique[] = {18, 19, 20, 28, 29, 33, 36, 37, 39, 40, 41, 42, 43, 44, 45};

// The blocks lie unaligned inside the person record: copied, never cast.
AmParams get(const uint8_t* b) {
  AmParams a;
  memcpy(&a, b, sizeof a);
  return a;
}
void put(uint8_t* b, const AmParams& a) { memcpy(b, &a, sizeof a); }

// Gives null for -1, for an unknown id and for a person whose slot has been emptied, so ids stored
// earlier can be resolved without further checks.
PlayerRecord* by_id(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return p && p->Slot != GM_NO_SLOT ? p : nullptr;
}

int query(int id, PlayerRecord* p, int mode, PlayerRecord* victim, PrivRequest* r) {
  // Cleared on each call, so nothing from the previous question remains. Afterwards r carries what
  // the dispatcher filled in, which plan_law reads.
  memset(r, 0, sizeof *r);
  r->mode = mode;
  r->victim = victim;
  return prv_Dispatch(id, p, r);
}

// The deposition planner: a held seat of the office's group whose holder
// thinks little of the person; an ambitious holder rather aims higher.
int plan_deposition(PlayerRecord* p, int mode, PlayerRecord* victim, uint8_t* b2) {
  const PlayerRecord* acting = mode == OWN ? p : victim;
  // The office belongs to the acting person, who is the victim when the privilege is borrowed. A
  // running application stops the person only on the own route.
  if (!acting || (mode == OWN && p->Amt3)) return 0;
  amt_OfficeType t;
  if (!amt_GetOfficeTypeInfo(acting->Amt, &t) || t.id == 0) return 0;
  OfficeSlot seats[6];
  const int n = amt_ListSlotsByGroup(t.group, 6, seats);
  int motions = 0;
  for (int i = 0; i < n; ++i) {
    if (seats[i].state != AMT_MOVED) continue;
    // Nobody whose own seat is under a motion brings another.
    if (seats[i].holder == acting->PlayerID) return 0;
    ++motions;
  }
  // With three motions already pending in the group no further one is planned; two still leave
  // room.
  if (motions > 2 || n == 0) return 0;
  auto sympathy = [&](const PlayerRecord* h) { return gm_GetSympathy(h->Slot, p->Slot, 1); };
  // Only the seats the group lists are walked (the lower groups list four).
  PlayerRecord* remembered = nullptr;
  // A random start with wrap-around visits each seat at most once without favouring the first:
  // with n = 4 and start 3 the order is 3, 0, 1, 2.
  const int start = ai_Random(n);
  for (int k = 0; k < n && !remembered; ++k) {
    const OfficeSlot& s = seats[(start + k) % n];
    PlayerRecord* h = by_id(s.holder);
    if (!h || h == acting || s.state != AMT_HELD || sympathy(h) >= 33.0f) continue;
    remembered = h;
  }
  PlayerRecord* target = remembered;
  // Levels 3, 6 and 9 are the top of their groups, with nothing above to aim at. For the others a
  // higher holder replaces the remembered target; if none is accepted, the remembered one stays.
  if (t.level != 3 && t.level != 6 && t.level != 9 && ai_MainDesire(p) == AI_AMT) {
    const int from = ai_Random(n);
    for (int k = 0; k < n; ++k) {
      const OfficeSlot& s = seats[(from + k) % n];
      PlayerRecord* h = by_id(s.holder);
      if (!h || h == acting || s.state != AMT_HELD || amt_GetOfficeLevel(s.type) <= t.level) continue;
      // The limit is drawn anew for each seat, from 40 to 71, so a holder of a higher office can
      // be picked who would be too friendly for the fixed limit of 33.
      if (40.0f + static_cast<float>(ai_Random(32)) > sympathy(h)) {
        target = h;
        break;
      }
    }
  }
  // A spouse as the final target ends the plan; no other seat is tried.
  if (!target || target->PlayerID == p->Spouse) return 0;
  AmParams place{};
  place.kind = KIND_PERSON;
  place.value = target->PlayerID;
  put(b2, place);
  return 1;
}

// The law planner: the law the query left in the request, and the value the
// office holder's handler proposes for it.
int plan_law(PlayerRecord* p, const PrivRequest& r, uint8_t* b2) {
  int32_t v = 0;
  // r.param1 is the law from the latest query, so no other query may come between that one and
  // this call.
  if (!ai_ProposeGesetz(p, r.param1, &v)) return 0;
  AmParams place{};
  place.kind = KIND_LAW;
  place.value = r.param1;
  place.amount = v;
  put(b2, place);
  return 1;
}

// ------------------------------------------------------------ the other planners

// The person filter of the privilege targets.
uint32_t target_filter(const PlayerRecord* p) {
  return ob_GetPersonFilterMask(p, g_CurRival != nullptr, 2) | 0x3C0500u;
}
// The target searches return slots, while the blocks store person ids; a missing or invalid slot
// becomes -1, which put_target refuses as a first target.
int32_t slot_id(int16_t slot) {
  const PlayerRecord* q = slot >= 0 && slot < GM_PLAYERS ? gm_GetPlayerBySlot(static_cast<uint16_t>(slot)) : nullptr;
  return q ? q->PlayerID : -1;
}
// Only the first target decides success. The second value is stored as it is, so a planner that
// cannot do without it must check it beforehand.
int put_target(uint8_t* b2, int32_t first, int32_t second = 0) {
  if (first == -1) return 0;
  AmParams place{};
  place.kind = KIND_PERSON;
  place.value = first;
  place.amount = second;
  put(b2, place);
  return 1;
}
// True in one round out of four, spread over persons by id: id 6 has its turn in rounds 2, 6, 10
// and so on.
bool my_turn4(const PlayerRecord* p) { return gm_Now.round % 4 == p->PlayerID % 4; }

int plan_becircen(PlayerRecord* p, uint8_t* b2) {
  if (p->APLeft < 3) return 0;
  // Asks for the other sex: bit 1 for a person with Sex 0, bit 0 otherwise.
  const uint32_t cond = target_filter(p) | (p->Sex == 0 ? 0x2u : 0x1u);
  int16_t who = -1;
  if (!amt_FindTargetFromList(p, 1, &cond, 0.0f, static_cast<float>(ai_Random(64)), &who)) return 0;
  const int h = p->APLeft / 2;
  int amount;
  // Each ai_Random(h) is a fresh draw. The amount 5 needs a draw of at least 5, so h must be 6 or
  // more, which takes 12 points; with 8 points h is 4 and the amount is 1 or a draw from 0 to 3.
  if (ai_Random(h) > 1 && ai_Random(h) >= 5) amount = 5;
  else if (ai_Random(h) <= 1) amount = 1;
  else amount = ai_Random(h);
  return put_target(b2, slot_id(who), amount);
}

// Two persons with the filter, favour 0 up to the limit; the first and
// the second target.
bool two_persons(PlayerRecord* p, float lo, float hi, int16_t out[2]) {
  const uint32_t f = target_filter(p);
  const uint32_t cond[2] = {f, f};
  return amt_FindTargetFromList(p, 2, cond, lo, hi, out) != 0;
}

int plan_hass(PlayerRecord* p, uint8_t* b2) {
  int16_t two[2] = {-1, -1};
  if (!two_persons(p, 0.0f, static_cast<float>(ai_Random(64)), two)) return 0;
  return put_target(b2, slot_id(two[0]), slot_id(two[1]));
}

int plan_frieden(PlayerRecord* p, uint8_t* b2) {
  int16_t two[2] = {-1, -1};
  if (!two_persons(p, 33.0f, 77.0f + static_cast<float>(ai_Random(24)), two)) return 0;
  if (two[0] < 0 || two[1] < 0) return 0;
  // Two persons who both like each other by more than 60 need no reconciling; if one of them does
  // not, the plan goes on.
  if (gm_GetSympathy(two[0], two[1], 1) > 60.0f && gm_GetSympathy(two[1], two[0], 1) > 60.0f) return 0;
  return put_target(b2, slot_id(two[0]), slot_id(two[1]));
}

int plan_verhoer(PlayerRecord* p, uint8_t* b2) {
  if (p->APLeft < 3) return 0;
  const uint32_t cond = target_filter(p);
  int16_t who = -1;
  if (!amt_FindTargetFromList(p, 1, &cond, 0.0f, 32.0f + static_cast<float>(ai_Random(18)), &who)) return 0;
  return put_target(b2, slot_id(who));
}

int plan_abbitte(PlayerRecord* p, uint8_t* b1) {
  const int n = gs_CountOpenStraftaten(p->PlayerID);
  if (p->APLeft < 2 || n < 1) return 0;
  // The amount goes into b1, not b2. choose() has already stored the privilege and route there, so
  // the block is read, extended and written back rather than built afresh.
  AmParams g = get(b1);
  // Limited by half the points and by the open offences: 7 points and 5 offences give 3. The test
  // for at least 2 points above keeps the result from being 0.
  g.cost = p->APLeft / 2 < n ? p->APLeft / 2 : n;
  put(b1, g);
  return 1;
}

// The first accusable offender with enough of the person's evidence who is
// alive and holds none of the judging offices.
int plan_inquisitor(PlayerRecord* p, uint8_t* b2, int least, int spread) {
  if (p->Amt == 13) return 0;
  int32_t offenders[GS_LIST];
  int counts[GS_LIST];
  const int n = gs_ListAccusable(offenders, counts, p->Slot);
  // The evidence needed is drawn once for the whole list: 2 to 5 when called with 2 and 4, 5 to 12
  // with 5 and 8.
  const int need = least + ai_Random(spread);
  // The arrays hold GS_LIST entries, so the walk stops there even if the count returned were
  // larger.
  for (int i = 0; i < n && i < GS_LIST; ++i) {
    if (counts[i] < need) continue;
    const PlayerRecord* q = by_id(offenders[i]);
    if (!q || q->Kind == 15 || !q->Alive) continue;
    if (q->Amt == 13 || q->Amt == 15 || q->Amt == 21 || q->Amt == 27) continue;
    return put_target(b2, q->PlayerID);
  }
  return 0;
}

// The expulsion of a worker: a building of the rival, or of another owner
// the person does not like much, and a worker of it found from a random
// person slot on.
uint32_t type_mask(std::initializer_list<int> types) {
  uint32_t m = 0;
  // Each type becomes one bit of a 32-bit mask, so types must stay below 32.
  for (int t : types) m |= 1u << t;
  return m;
}
int plan_ausweisen(PlayerRecord* p, uint8_t* b2) {
  int32_t geb = -1;
  if (g_CurRival && g_CurRival->Slot != GM_NO_SLOT) {
    const uint32_t types = type_mask({7, 8, 9, 14, 18, 20, 21, 22});
    const int start = ai_Random(GM_GEB_INST);
    for (int k = 0; k < GM_GEB_INST && geb == -1; ++k) {
      const GebaeudeInst& g = lpGebaeudeINST[(start + k) % GM_GEB_INST];
      const int t = gm_GebTyp(&g);
      // The type is checked against 0 and 32 before the shift, which would be undefined outside
      // that range.
      if (g.Prot && g.Occupant == g_CurRival->Slot && t >= 0 && t < 32 && (types & (1u << t))) geb = g.GebID;
    }
  } else {
    // Draw 1 takes types 8, 9 and 22, draw 0 takes 14, 18, 20 and 21, and draw 2 both sets
    // together.
    const int r = ai_Random(3);
    const uint32_t types = r == 2 ? type_mask({8, 9, 14, 18, 20, 21, 22}) : r == 1 ? type_mask({8, 9, 22})
                                                                                    : type_mask({14, 18, 20, 21});
    amt_FindBuildingTarget(p, 6, types, 0.0f, 32.0f + static_cast<float>(ai_Random(32)), &geb);
  }
  const GebaeudeInst* g = geb == -1 ? nullptr : gm_GetGebaeudeById(geb);
  if (!g) return 0;
  const int start = ai_Random(GM_PLAYERS);
  for (int k = 0; k < GM_PLAYERS; ++k) {
    const PlayerRecord& w = gm_Players[(start + k) % GM_PLAYERS];
    // The worker is the target and the building id goes along as the second value, which the start
    // passes on as target2.
    if (w.Slot != GM_NO_SLOT && w.Kind == 0 && w.Arbeitsplatz == gm_GebHandle(g)) return put_target(b2, w.PlayerID, geb);
  }
  return 0;
}

// The insult, when a method asks for it: a person who may still be
// insulted, and a roll of the quick wit.
int plan_beleidigung(PlayerRecord* p, uint8_t* b2) {
  if (p->APLeft < 3 || (p->Flags456 & PRV_F_NO_INSULT)) return 0;
  const uint32_t cond = target_filter(p);
  int16_t who = -1;
  if (!amt_FindTargetFromList(p, 1, &cond, 0.0f, 18.0f + static_cast<float>(ai_Random(32)), &who)) return 0;
  const PlayerRecord* q = who >= 0 ? gm_GetPlayerBySlot(static_cast<uint16_t>(who)) : nullptr;
  if (!q || (q->Flags456 & PRV_F_NO_INSULT)) return 0;
  // The match is the chance of success: at 0.3 the draw between 0 and 1 must reach 0.7, about
  // three times in ten. A match of 1 or more always succeeds.
  if (gm_GetTalentMatch(p, q, 3) + static_cast<float>(ai_Random(32768)) / 32767.0f < 1.0f) return 0;
  return put_target(b2, q->PlayerID);
}

// The common actions: courting, accusing, blackmail, intimidation.
constexpr int k_common[] = {0, 3, 7};

int plan_werbung(PlayerRecord* p, uint8_t* b2) {
  if (!my_turn4(p) || p->Spouse != -1) return 0;
  for (const Handlung& h : Handlungen) {
    // The first two ids in the data of a courtship are its two persons. If the person is either
    // one in an entry whose state is not negative, no second courtship is planned.
    if (h.Typ != HE_WERBUNG || h.State < 0) continue;
    int32_t a, b;
    memcpy(&a, h.Data, 4);
    memcpy(&b, h.Data + 4, 4);
    if (a == p->PlayerID || b == p->PlayerID) return 0;
  }
  uint16_t peers[12];
  // Plus one, not or: 0x...09 asks for men (bit 0), 0x...0A for women (bit 1).
  const int n = amt_FindPeerTargets(p, 12, 0x301409u + (p->Sex == 0 ? 1u : 0u), 30.0f, 100.0f, peers);
  // The pick is limited to the twelve entries of peers, whatever count comes back.
  if (n <= 0) return 0;
  return put_target(b2, slot_id(static_cast<int16_t>(peers[ai_Random(n < 12 ? n : 12)])));
}

int plan_erpressung(PlayerRecord* p, uint8_t* b2) {
  // A person blackmails one victim at a time; the flag set for the person blocks another attempt.
  if (p->APLeft < 2 || (p->Flags456 & PRV_F_BLACKMAILS)) return 0;
  int32_t offenders[GS_LIST];
  int counts[GS_LIST];
  const int n = gs_ListAccusable(offenders, counts, p->Slot);
  for (int i = 0; i < n && i < GS_LIST; ++i) {
    const PlayerRecord* q = by_id(offenders[i]);
    // Takes the first offender with at least four pieces of evidence who holds an office of level
    // 4 or higher and is not being blackmailed already.
    if (!q || counts[i] <= 3 || (q->Flags456 & PRV_F_BLACKMAILED) || amt_GetOfficeLevel(q->Amt) <= 3) continue;
    return put_target(b2, q->PlayerID);
  }
  return 0;
}

int plan_furcht(PlayerRecord* p, uint8_t* b2) {
  if (p->APLeft < 2) return 0;
  const uint32_t cond = target_filter(p);
  int16_t who = -1;
  if (!amt_FindTargetFromList(p, 1, &cond, 0.0f, 40.0f + static_cast<float>(ai_Random(32)), &who)) return 0;
  const int32_t id = slot_id(who);
  // The one person found is tested; if the check says no, the plan fails without looking for
  // another.
  if (id == -1 || !he_CheckNoFurcht(p->PlayerID, id)) return 0;
  return put_target(b2, id);
}

}  // namespace

PlayerRecord* amt_FindBlackmailVictim(const PlayerRecord* p) {
  // The flag is tested first, which spares most persons the walk through the actions.
  if (!p || !(p->Flags456 & PRV_F_BLACKMAILS)) return nullptr;
  // he_fn_Handlung takes no argument and continues the search begun by he_ff_Handlung, so no other
  // search of this kind may start inside the loop.
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, static_cast<int>(HE_ERPRESSUNG)); h; h = he_fn_Handlung()) {
    int32_t who, victim;
    memcpy(&who, h->Data, 4);
    memcpy(&victim, h->Data + 4, 4);
    // Null here means the victim no longer exists, which callers treat like having none.
    if (who == p->PlayerID) return by_id(victim);
  }
  return nullptr;
}

namespace {

// The choice over a list of privileges; actions: the common actions'
// planners, else the unique and office privileges'.
int choose(const int* list, int count, bool actions, PlayerRecord* p, int mode, uint8_t* b1, uint8_t* b2) {
  if (!p || !b1 || !b2 || mode != 0) return 0;
  PlayerRecord* victim = amt_FindBlackmailVictim(p);
  AmParams g = get(b1);
  PrivRequest r;
  int id = -1, how = 0;
  // A block that already names a privilege fixes the choice and leaves only the route open, the
  // person's own right being tried first. Otherwise the privilege is drawn from the list.
  if (g.kind == KIND_PRIVILEGE) {
    id = g.value;
    if (query(id, p, PRV_ASK, nullptr, &r) & PRV_OWN) how = OWN;
    else if (victim && (query(id, p, PRV_ASK_VICTIM, victim, &r) & PRV_OWN)) how = VIA_VICTIM;
    else return 0;
  } else {
    // One privilege may enter both lists, if the person and the victim each have it.
    int own[15], theirs[15], n_own = 0, n_theirs = 0;
    for (int i = 0; i < count && i < 15; ++i) {
      const int v = list[i];
      if (query(v, p, PRV_ASK, nullptr, &r) & PRV_OWN) own[n_own++] = v;
      if (victim && (query(v, p, PRV_ASK_VICTIM, victim, &r) & PRV_OWN)) theirs[n_theirs++] = v;
    }
    if (n_own == 0 && n_theirs == 0) return 0;
    // The coin is tossed only when both lists have entries; with one list empty the other is used
    // without a draw.
    const bool use_victim = n_own == 0 || (n_theirs > 0 && ai_Random(2) != 0);
    how = use_victim ? VIA_VICTIM : OWN;
    id = use_victim ? theirs[ai_Random(n_theirs)] : own[ai_Random(n_own)];
    // The loop left r holding the answer for the last privilege asked about, so the chosen one is
    // asked again before a planner reads r.
    if (!(query(id, p, how == OWN ? PRV_ASK : PRV_ASK_VICTIM, victim, &r) & PRV_OWN)) return 0;
    g = AmParams{};
    g.kind = KIND_PRIVILEGE;
    g.value = id;
  }
  g.amount = how;
  // Written before the planner runs, because plan_abbitte reads it back. b1 is therefore changed
  // even when the planner then finds no target.
  put(b1, g);
  if (actions) {
    switch (id) {
      case prva_WERBUNG: return plan_werbung(p, b2);
      case prva_ANKLAGE_ERHEBEN: return plan_inquisitor(p, b2, 5, 8);
      case prva_ERPRESSUNG: return plan_erpressung(p, b2);
      case prva_FURCHT_EINFLOESSEN: return plan_furcht(p, b2);
      case prva_BELEIDIGUNG: return plan_beleidigung(p, b2);
      default: return 0;
    }
  }
  switch (id) {
    case prva_ABSETZUNG_BEANTRAGEN: return plan_deposition(p, how, victim, b2);
    case prva_GESETZ:
    case prva_GESETZ2: return plan_law(p, r, b2);
    case prva_UNIQUE_BECIRCEN: return plan_becircen(p, b2);
    // This and the other cases that return a plain condition need no target, so b2 stays as it
    // was.
    case prva_UNIQUE_GEGENSPIONAGE: return ai_Random(4) == 0;
    case prva_UNIQUE_UNTERSCHLAGUNG: return 1;
    case prva_UNIQUE_SESSEL_VERTAUSCHEN:
      // Person 13 qualifies in rounds 1, 5, 9 and so on, at hours 5, 13 and 21, and then once in
      // four tries.
      return my_turn4(p) && p->PlayerID % 8 == gm_Now.hour % 8 && ai_Random(4) == 0;
    case prva_UNIQUE_HASS_ERZEUGEN: return plan_hass(p, b2);
    case prva_UNIQUE_VERHOER: return plan_verhoer(p, b2);
    case prva_UNIQUE_BEKEHREN:
      // Profession group 7 has two chances, two in three and then one in four, together three in
      // four; others have just the one in four.
      return (gm_GetProfessionGroup(p->Beruf) == 7 && ai_Random(3) != 0) || ai_Random(4) == 0;
    case prva_UNIQUE_FRIEDEN_STIFTEN: return plan_frieden(p, b2);
    case prva_UNIQUE_ABBITTE_LEISTEN: return plan_abbitte(p, b1);
    case prva_UNIQUE_INQUISITOR_BESTELLEN: return plan_inquisitor(p, b2, 2, 4);
    case prva_UNIQUE_WUNDER_WIRKEN: return p->APLeft >= 8 && my_turn4(p) && ai_Random(4) == 0;
    case prva_UNIQUE_ARBEITER_AUSWEISEN: return plan_ausweisen(p, b2);
    default: return 0;
  }
}

}  // namespace

int amt_ChoosePrivilege(int, PlayerRecord* p, int mode, uint8_t* b1, uint8_t* b2) {
  return choose(k_unique, static_cast<int>(std::size(k_unique)), false, p, mode, b1, b2);
}
int amt_ChoosePrivilegeAction(int, PlayerRecord* p, int mode, uint8_t* b1, uint8_t* b2) {
  return choose(k_common, static_cast<int>(std::size(k_common)), true, p, mode, b1, b2);
}

int amt_StartUniquePrivilege(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  if (!p || !b1 || !b2) return 0;
  const AmParams goal = get(b1), where = get(b2);
  const AmParams* g = &goal;
  const AmParams* place = &where;
  // Accepts only a block completed by choose(): a privilege together with one of the two routes.
  if (g->kind != KIND_PRIVILEGE || (g->amount != OWN && g->amount != VIA_VICTIM)) return 0;
  PrivRequest r{};
  if (g->amount == VIA_VICTIM) {
    // The victim is looked up again rather than stored in the plan, since the blackmail may have
    // ended in the meantime; the start then fails.
    r.victim = amt_FindBlackmailVictim(p);
    if (!r.victim) return 0;
  }
  // Planning used the asking modes; here the route itself is the mode.
  r.mode = g->amount;
  switch (g->value) {
    case prva_ABSETZUNG_BEANTRAGEN:
    case prva_UNIQUE_VERHOER:
    case prva_UNIQUE_INQUISITOR_BESTELLEN:
    case prva_WERBUNG:
    case prva_ANKLAGE_ERHEBEN:
    case prva_ERPRESSUNG:
    case prva_FURCHT_EINFLOESSEN:
    case prva_BELEIDIGUNG: r.target = place->value; break;
    case prva_GESETZ:
    case prva_GESETZ2:
      // The law and the value proposed for it, as plan_law stored them.
      r.param1 = place->value;
      r.param2 = place->amount;
      break;
    case prva_UNIQUE_BECIRCEN:
      r.target = place->value;
      r.param1 = place->amount;
      break;
    case prva_UNIQUE_HASS_ERZEUGEN:
    case prva_UNIQUE_ARBEITER_AUSWEISEN:
    case prva_UNIQUE_FRIEDEN_STIFTEN:
      r.target = place->value;
      r.target2 = place->amount;
      break;
    // Read from b1, where plan_abbitte put it.
    case prva_UNIQUE_ABBITTE_LEISTEN: r.param1 = g->cost; break;
    case prva_UNIQUE_GEGENSPIONAGE:
    case prva_UNIQUE_UNTERSCHLAGUNG:
    case prva_UNIQUE_SESSEL_VERTAUSCHEN:
    case prva_UNIQUE_BEKEHREN:
    case prva_UNIQUE_WUNDER_WIRKEN: break;
    // A privilege without a case here fails before the dispatcher is called.
    default: return 0;
  }
  // Every change of the model goes out as a command: a privilege that
  // answers without refusal but posted none (its holder lacked the points
  // its deed costs, say) did nothing, and the start fails.
  const int32_t posted_before = cm_RequCount;
  const int res = prv_Dispatch(g->value, p, &r);
  // Either of the two bits counts as a refusal, whatever else the answer contains.
  return (res & (0x20 | 0x40)) == 0 && cm_RequCount != posted_before ? 1 : 0;
}

// A top-level choice only (goal 0, no search argument).
int am_PlanUseAmt(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (goal != 0 || arg || !b1) return 0;
  // Emptied so that choose() finds no privilege left from an earlier plan and makes a free choice.
  put(b1, AmParams{});
  return amt_ChoosePrivilege(0, p, 0, b1, b2) ? METHOD_USE_AMT : 0;
}

// Returns the method number on success, as the planning step does, and 0 on failure.
int am_ExecUseAmt(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  return amt_StartUniquePrivilege(p, b1, b2) ? METHOD_USE_AMT : 0;
}

int amt_StartPrivilegeAction(PlayerRecord* p, uint8_t* b1, uint8_t* b2) { return amt_StartUniquePrivilege(p, b1, b2); }

// Same steps as am_PlanUseAmt, but over the common actions, and reported under its own method
// number.
int am_PlanUsePrivs(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (goal != 0 || arg || !b1) return 0;
  put(b1, AmParams{});
  return amt_ChoosePrivilegeAction(0, p, 0, b1, b2) ? METHOD_USE_PRIVS : 0;
}

int am_ExecUsePrivs(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  // The start is shared with the unique privileges: its switch covers both sets, so the method
  // number is all that differs.
  return amt_StartPrivilegeAction(p, b1, b2) ? METHOD_USE_PRIVS : 0;
}
