// The methods with which a computer player betters itself and its family:
// the placeholders that let their desire effects work, training of talents,
// the medicus, saving action points, a new profession through a workshop of
// another trade, and the children's vocational training and studies.
#include <cstddef>
#include <cstring>

#include "am_deeds.h"
#include "am_kit.h"
#include "ob_stammbaum.h"

using namespace amk;

namespace {

enum { M_TRAIN = 4, M_TRAIN_TRADE = 5, M_MEDICUS = 22, M_SAVE_AP = 26, M_PROFESSION = 52, M_VOCATION = 58,
       M_STUDY = 59, KIND_TALENT = 14, KIND_FREE_CHOICE = 15, KIND_TRADE = 23 };
constexpr float kNoScore = -1.0e30f;
constexpr uint32_t kStudied = 0x10000u, kBuiltWorkshop = 0x1000000u;
// These three tables share the talent number, 0 to 4, as their index. They give the privilege that
// makes training cheaper, the object the home must hold, and the trait bit that a KIND_NPC person
// needs instead. A 0 in the object table means the talent needs no furnishing, as with talents 0
// and 1.
constexpr int k_talent_priv[5] = {46, 26, 23, 24, 25};
constexpr int k_talent_object[5] = {0, 0, 20, 23, 21};
constexpr uint32_t k_talent_trait[5] = {0, 0, 0x2, 0x8, 0x4};

// Profession talent weights by profession group (1..13), the same for every
// rank of a group.
constexpr uint8_t k_weights[14][6] = {
    {20, 20, 20, 20, 20, 0}, {60, 10, 10, 40, 10, 0}, {40, 60, 10, 10, 20, 0}, {20, 10, 60, 10, 40, 0},
    {30, 20, 10, 10, 60, 0}, {50, 40, 10, 20, 10, 0}, {40, 10, 20, 20, 50, 0}, {30, 50, 20, 10, 30, 0},
    {10, 20, 50, 60, 10, 0}, {20, 10, 40, 60, 20, 0}, {10, 30, 60, 40, 10, 0}, {20, 40, 10, 30, 50, 0},
    {30, 30, 30, 30, 30, 0}, {10, 10, 10, 60, 40, 0},
};

int32_t u32_to_int(uint32_t v) { return static_cast<int32_t>(v); }

// The privilege discount applies to talents 1 to 4 only; talent 0 is charged at the full rate.
int talent_cost_of(PlayerRecord* p, int t) {
  const bool priv = t > 0 && granted(k_talent_priv[t], p);
  return am_TalentCost(p->Talente[t], priv);
}
// A talent at 252 is complete and cannot be trained further, whatever points are left.
bool available(PlayerRecord* p, int t) { return p->Talente[t] != 252 && talent_cost_of(p, t) <= p->APLeft; }

// A training lives as an event owned by the person, so counting those events tells whether one is
// still running. Both training plans use this to allow one at a time.
bool training_running(const PlayerRecord* p) { return count_owned(T_TALENT_SPIELER, p->PlayerID) > 0; }

// Whether the person can train the talent where it lives; false with the
// result in *out when it must ask for furnishing first (or may not train).
bool needs_met(PlayerRecord* p, int t, int ask_goal, uint8_t* b1, uint8_t* b2, int* out) {
  if (!k_talent_object[t]) return true;
  // These persons are judged by their trait bit alone, and without it the talent is simply closed
  // to them, with no purchase to ask for.
  if (p->Kind == KIND_NPC) {
    if (p->Flags484 & k_talent_trait[t]) return true;
    *out = 0;
    return false;
  }
  GebaeudeInst* home = residence(p);
  if (home && holds(home, k_talent_object[t])) return true;
  if (!home) {
    *out = 0;
    return false;
  }
  // The home exists but lacks the object, so the plan becomes a search for a way to buy it for at
  // most 0.44 of the cash. *out then holds the method found, or 0, and the caller returns it in
  // place of the training.
  put(b1, AMK_OBJ_PROT, k_talent_object[t], 1, 0, 0.44f);
  put(b2, AMK_BUILDING, home->GebID, 1);
  *out = sub(ask_goal, p, AM_MODE_ACQUIRE, b1, b2);
  return false;
}

// Used when a person has no residence: instead of training, it searches for a way to acquire one
// and lets that take up to 0.66 of the cash.
int ask_home(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  put(b1, AMK_FRESH, 0, 0, 0, 0.66f);
  put(b2, AMK_FRESH);
  return sub(M_TRAIN, p, AM_MODE_ACQUIRE, b1, b2);
}

// ------------------------------------------------------------ placeholders

template <int ID>
int plan_dummy(int goal, PlayerRecord* p, const void* arg, uint8_t*, uint8_t*) {
  // Answers only at the top level and never as a step towards another goal. The matching exec
  // posts no request and just reports its id as done.
  return p && goal == 0 && am_SearchMode(arg) == AM_MODE_TOP ? ID : 0;
}
template <int ID>
int exec_dummy(PlayerRecord* p, uint8_t*, uint8_t*) {
  return p ? ID : 0;
}

// ------------------------------------------------------------ 4 and 5

int plan_train(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  if (!residence(p) && p->Kind != KIND_NPC) return ask_home(p, b1, b2);
  if (training_running(p)) return 0;
  const AmParams g = get(b1);
  // The caller has already named a talent, as plan_train_trade does for a person without a
  // profession. Only the cost is filled in, and the other fields of the block are kept.
  if (g.kind == KIND_TALENT) {
    if (g.value < 0 || g.value > 4) return 0;
    const int cost = talent_cost_of(p, g.value);
    if (cost > p->APLeft || p->Talente[g.value] == 252) return 0;
    AmParams a = g;
    a.cost = cost;
    am_PutParams(b1, a);
    return M_TRAIN;
  }
  // Starts at a random talent and walks round until one is affordable and not complete. From 3 the
  // order is 3, 4, 0, 1, 2, and tries reaches 5 only if all of them fail.
  int t = rnd(5), tries = 0;
  while (tries < 5 && !available(p, t)) t = (t + 1) % 5, ++tries;
  if (tries == 5) return 0;
  int out = 0;
  if (!needs_met(p, t, M_TRAIN, b1, b2, &out)) return out;
  put(b1, KIND_TALENT, t, 0, talent_cost_of(p, t));
  return M_TRAIN;
}

bool post_training(PlayerRecord* p, const AmParams& g, int32_t target) {
  // The event carries the talent number in byte 2 of its data. The points are taken in the same
  // command group that posts it, so cost must already have been compared with APLeft, as both
  // callers do.
  HandlungRequest r = request(T_TALENT_SPIELER, p->PlayerID, target, HE_FLAG_PERSONAL);
  r.Daten[2] = static_cast<uint8_t>(g.value);
  cm_RequestGroupBegin("talent");
  cm_RequestAddActionPoints(p->PlayerID, -g.cost);
  const bool posted = post(r);
  cm_RequestGroupEnd("talent");
  return posted;
}

int exec_train(PlayerRecord* p, uint8_t* b1, uint8_t*) {
  const AmParams g = get(b1);
  if (!p || g.kind != KIND_TALENT || g.value < 0 || g.value > 4 || g.cost < 0 || g.cost > p->APLeft) return 0;
  return post_training(p, g, -1) ? M_TRAIN : 0;
}

int plan_train_trade(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  // Without a profession there are no weights to go by, so the search is run again for talent 0.
  if (!p->Beruf) {
    put(b1, KIND_TALENT, 0, 0);
    put(b2, AMK_FRESH);
    return sub(M_TRAIN_TRADE, p, AM_MODE_TOP, b1, b2);
  }
  // Despite its name, the function returns the row of talent weights for the profession, and the
  // first five entries are used here.
  const uint8_t* w = gm_GetAvatarColour(p->Beruf);
  if (!residence(p) && p->Kind != KIND_NPC) return ask_home(p, b1, b2);
  if (training_running(p)) return 0;
  // Both picks start at random, and only a strictly greater weight replaces them, so a row of
  // equal weights leaves the choice to chance.
  int first = rnd(5), second = rnd(5);
  for (int t = 0; t < 5; ++t)
    if (w[t] > w[first]) first = t;
  // Finds the second most weighty talent. The test for second == first moves a colliding start to
  // another talent, so the two always differ afterwards. For the weights 60, 10, 10, 40, 10 the
  // result is talent 0 first and talent 3 second.
  for (int t = 0; t < 5; ++t)
    if (t != first && (second == first || w[t] > w[second])) second = t;
  const bool a = available(p, first), b = second != first && available(p, second);
  // Neither of the two main talents can be trained now, so the request is widened to a free choice
  // and searched again.
  if (!a && !b) {
    put(b1, KIND_FREE_CHOICE, 0, 0);
    put(b2, AMK_FRESH);
    return sub(M_TRAIN_TRADE, p, AM_MODE_TOP, b1, b2);
  }
  const int t = a && b ? (rnd(2) ? second : first) : a ? first : second;
  int out = 0;
  if (!needs_met(p, t, M_TRAIN_TRADE, b1, b2, &out)) return out;
  put(b1, KIND_TALENT, t, 0, talent_cost_of(p, t));
  return M_TRAIN_TRADE;
}

int exec_train_trade(PlayerRecord* p, uint8_t* b1, uint8_t*) {
  const AmParams g = get(b1);
  if (!p || g.kind != KIND_TALENT || g.value < 0 || g.value > 4 || g.cost < 0 || g.cost > p->APLeft) return 0;
  return post_training(p, g, p->PlayerID) ? M_TRAIN_TRADE : 0;
}

// ------------------------------------------------------------ 22, 26

int medicus_answer(PlayerRecord* p) {
  // Only asks the privilege and does not use it. An answer of 2 is the one both plan and exec
  // accept, and exec asks again because the situation may have changed in between.
  PrivRequest r{};
  r.mode = PRV_ASK;
  return prv_Dispatch(2, p, &r);
}
int plan_medicus(int, PlayerRecord* p, const void* arg, uint8_t*, uint8_t*) {
  return p && am_SearchMode(arg) == AM_MODE_TOP && medicus_answer(p) == 2 ? M_MEDICUS : 0;
}
int exec_medicus(PlayerRecord* p, uint8_t*, uint8_t*) { return p && medicus_answer(p) == 2 ? M_MEDICUS : 0; }

// Looks at short and long effects alike, since a method may take action points in either list. An
// unknown id counts as costing nothing.
bool costs_action_points(int id) {
  const AiMethod* m = am_GetMethod(id);
  if (!m) return false;
  for (int i = 0; i < AM_EFFECTS; ++i) {
    if (m->shortFx[i].desire == AI_APS && m->shortFx[i].change < 0.0f) return true;
    if (m->longFx[i].desire == AI_APS && m->longFx[i].change < 0.0f) return true;
  }
  return false;
}
int plan_save_ap(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  put(b1, AMK_FRESH, 0, 1);
  put(b2, AMK_FRESH, 0, 1);
  const int found = sub(M_SAVE_AP, p, AM_MODE_TOP, b1, b2);
  // Another method is acceptable only if it takes no action points. Otherwise the blocks, which
  // may now hold that method's parameters, are reset and the plan settles for its own id, whose
  // exec does nothing. When the found method is returned, its parameters stay in the blocks for
  // its own exec.
  if (!found || costs_action_points(found)) {
    put(b1, AMK_FRESH, 0, 1);
    put(b2, AMK_FRESH, 0, 1);
    return M_SAVE_AP;
  }
  return found;
}

// ------------------------------------------------------------ 52

int eval_profession(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  *s = *l = -100.0f;
  if (arg) {
    *s = *l = kNoScore;
    return 0;
  }
  if (!p || p->Kind != KIND_HEAD || p->Zunft) return 0;
  const int r = gm_GetRankInGroup(p->Beruf);
  // Above rank 5 the main desire rates the method, with a raised score. At ranks 3 to 5 the
  // default rating applies with a chance of 1 in 2, 2 in 3 and 3 in 4. In the remaining cases both
  // scores stay at -100.
  if (r > 5) {
    amt_EvalMethodMainDesire(s, l, slot, p, nullptr, b1, b2);
    *s *= 2.0f;
    *l *= 3.0f;
    return 1;
  }
  if (r >= 3 && rnd(r - 1) != 0) return amt_EvalMethodDefault(s, l, slot, p, nullptr, b1, b2);
  return 0;
}

int plan_profession(int, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  if (!p || p->Kind != KIND_HEAD || p->APLeft <= 3) return 0;
  Dynastie* d = gm_GetDynasty(p);
  // The integer division sets the bar at 160000 in cash. A running master's examination also rules
  // the plan out.
  if (!d || am_Cash(p) / 32 < 5000 || count_owned(T_MEISTER_PRUEFUNG, p->PlayerID)) return 0;
  int shops[13] = {};
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    // Groups outside 1 to 12 are dropped, which keeps the index within shops.
    const int g = lpGebaeudeINST[i].Prot ? gm_GetTypeGroup(gm_GebTyp(&lpGebaeudeINST[i])) : 0;
    if (g >= 1 && g <= 12) ++shops[g];
  }
  // The tolerance for competition is drawn at each call: with dd = 2, a trade with up to two
  // workshops in town still qualifies. The trade must also be one the dynasty does not have yet,
  // and group 0 is skipped because it stands for no trade.
  const int dd = rnd(4);
  int g = rnd(13), chosen = 0;
  for (int k = 0; k < 13 && !chosen; ++k, g = (g + 1) % 13)
    if (g != 0 && d->Berufe[g] == 0 && shops[g] < dd + 1) chosen = g;
  if (!chosen) return 0;
  const int f = gm_GetRankCode(chosen, 1);
  const int prot = f ? gm_GetBetriebProtOfBeruf(f) : 0;
  if (!prot) return 0;
  // The cost field carries the profession code f, not a price, and exec_profession passes it on as
  // the new profession.
  put(b1, AMK_GEB_PROT, prot, 1, f);
  if (!amt_CheckBuildingType(p, b1, b2, 1)) return 0;
  if (am_Cash(p) < gm_GetGebaeudeBaseValue(prot)) return 0;
  return M_PROFESSION;
}

int exec_profession(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = get(b1);
  // Everything below depends on the workshop: if building fails, the profession, the flag and the
  // 8 action points are left alone.
  if (!p || g.kind != AMK_GEB_PROT || !amt_ExecGebaeudeBauen(p, b1, b2)) return 0;
  cm_RequestSetFieldBits(p->PlayerID, static_cast<int>(offsetof(PlayerRecord, Flags456)), 4,
                         u32_to_int(kBuiltWorkshop), 0);
  cm_RequestSetBeruf(p->PlayerID, g.cost);
  cm_RequestAddActionPoints(p->PlayerID, 8);
  return M_PROFESSION;
}

// ------------------------------------------------------------ 58, 59

// A person that is not a family head leaves the children to a spouse who
// heads a family or is a human player.
bool leaves_to_spouse(const PlayerRecord* p, bool evaluator) {
  if (p->Kind == KIND_HEAD) return false;
  const PlayerRecord* s = person(p->Spouse);
  if (!s) return false;
  // The evaluator yields only to a spouse who heads a family, while the planner yields to kinds 5
  // to 7. The test on the last line applies to both.
  if (evaluator ? s->Kind == KIND_HEAD : (s->Kind >= 5 && s->Kind <= 7)) return true;
  return s->Sex == 0 && ai_IsAIMeister(s);
}

// Picks the oldest living child without a profession who is within four years of VitCrossAge or
// past it and has no training under way. With a VitCrossAge of 16, a child qualifies from 12. Of
// two children of the same age, the one listed first is taken.
PlayerRecord* child_to_train(const PlayerRecord* p) {
  PlayerRecord* best = nullptr;
  for (int32_t id : p->Children) {
    PlayerRecord* c = person(id);
    if (!c || !c->Alive || c->Beruf) continue;
    if (static_cast<float>(c->Age) + 4.0f < c->VitCrossAge) continue;
    if (count_owned(T_BERUFSAUSBILDUNG, c->PlayerID)) continue;
    if (!best || c->Age > best->Age) best = c;
  }
  return best;
}
PlayerRecord* child_to_study(const PlayerRecord* p) {
  PlayerRecord* best = nullptr;
  for (int32_t id : p->Children) {
    PlayerRecord* c = person(id);
    // A study builds on a profession, so the child must have one, and kStudied limits it to a
    // single study.
    if (!c || !c->Alive || !c->Beruf || (c->Flags456 & kStudied)) continue;
    if (!best || c->Age > best->Age) best = c;
  }
  return best;
}

int eval_vocation(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (arg) {
    *s = *l = kNoScore;
    return 0;
  }
  *s = *l = 0.0f;
  if (!p || leaves_to_spouse(p, true) || !child_to_train(p)) return 0;
  amt_EvalMethodDefault(s, l, slot, p, nullptr, b1, b2);
  return 1;
}

int plan_vocation(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || goal != 0 || am_SearchMode(arg) != AM_MODE_TOP || leaves_to_spouse(p, false)) return 0;
  PlayerRecord* c = child_to_train(p);
  if (!c) return 0;
  // The fee is 1.5 percent of the wealth, and six times that must be at hand in cash: a wealth of
  // 1000000 gives about 15000 and calls for about 90000. The product is formed in 64 bits so that
  // a large fee cannot overflow.
  const int32_t fee = static_cast<int32_t>(wealth(p) * 0.015);
  if (am_Cash(p) < static_cast<int64_t>(fee) * 6) return 0;
  int e = 0;
  if (p->Kind == KIND_HEAD) {
    const Dynastie* d = gm_GetDynasty(p);
    int g = rnd(13);
    // A family head looks for a trade the dynasty lacks, starting from a random group, and takes
    // any of the twelve if none is lacking. Other persons pass on the group of their own
    // profession.
    for (int k = 0; k < 13 && !e && d; ++k, g = (g + 1) % 13)
      if (g != 0 && d->Berufe[g] == 0) e = g;
    if (!e) e = 1 + rnd(12);
  } else {
    e = p->Beruf ? gm_GetProfessionGroup(p->Beruf) : 1 + rnd(12);
  }
  put(b1, AMK_PERSON, c->PlayerID);
  put(b2, KIND_TRADE, gm_GetRankCode(e, 1), 0, fee);
  return M_VOCATION;
}

int exec_vocation(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = get(b1), w = get(b2);
  PlayerRecord* c = g.kind == AMK_PERSON ? person(g.value) : nullptr;
  if (!p || !c || w.kind != KIND_TRADE || w.cost < 0) return 0;
  // The event belongs to the child, while word 0 names the parent and word 2 holds the fee. The
  // profession code is stored in one byte, so it must stay below 256.
  HandlungRequest r = request(T_BERUFSAUSBILDUNG, c->PlayerID, -1, HE_FLAG_LOCAL | HE_FLAG_ROUNDSTART);
  word(r, 0, p->PlayerID);
  r.Daten[4] = static_cast<uint8_t>(w.value);
  word(r, 2, w.cost);
  return post(r) ? M_VOCATION : 0;
}

int plan_study(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || goal != 0 || am_SearchMode(arg) != AM_MODE_TOP || leaves_to_spouse(p, false)) return 0;
  PlayerRecord* c = child_to_study(p);
  if (!c) return 0;
  ob_StudyOffer offers[3];
  ai_CalcStudyChoice(p, offers);
  const uint8_t* w = gm_GetAvatarColour(c->Beruf);
  // Rates an offer by how far its two talents are developed in relation to the weight the child's
  // profession gives them: 84 at weight 60 counts 1.4, at weight 10 it counts 8.4. Weights below 1
  // are treated as 1 to avoid dividing by zero.
  auto score = [&](const ob_StudyOffer& o) {
    const int a = o.talent_a >= 0 && o.talent_a < 5 ? o.talent_a : 0;
    const int b = o.talent_b >= 0 && o.talent_b < 5 ? o.talent_b : 0;
    return static_cast<float>(c->Talente[a]) / static_cast<float>(w[a] > 1 ? w[a] : 1) +
           static_cast<float>(c->Talente[b]) / static_cast<float>(w[b] > 1 ? w[b] : 1);
  };
  // A coin toss decides whether the highest or the lowest rated offer is taken, so the choice is
  // not fixed by the talents alone.
  const bool best = rnd(2) != 0;
  auto better = [&](int i, int j) {  // the later one on a tie
    const float si = score(offers[i]), sj = score(offers[j]);
    return best ? (sj >= si ? j : i) : (sj <= si ? j : i);
  };
  const int pick = better(better(0, 1), 2);
  const ob_StudyOffer& o = offers[pick];
  if (am_Cash(p) < static_cast<int64_t>(o.cost) * 10) return 0;
  put(b1, AMK_PERSON, c->PlayerID, 0, o.cost);
  // The second block's cost field carries the second talent and not a price; exec_study writes
  // both talents into the event's data.
  put(b2, KIND_TALENT, o.talent_a, 0, o.talent_b);
  return M_STUDY;
}

int exec_study(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = get(b1), w = get(b2);
  PlayerRecord* c = g.kind == AMK_PERSON ? person(g.value) : nullptr;
  if (!p || !c || w.kind != KIND_TALENT || g.cost < 0) return 0;
  HandlungRequest r = request(T_UNI, c->PlayerID, -1, HE_FLAG_LOCAL | HE_FLAG_ROUNDSTART);
  word(r, 0, p->PlayerID);
  word(r, 2, g.cost);
  r.Daten[12] = static_cast<uint8_t>(w.value);
  r.Daten[13] = static_cast<uint8_t>(w.cost);
  if (!post(r)) return 0;
  // The child is marked only after the event has been posted, so a failed post leaves it eligible
  // for child_to_study.
  cm_RequestSetFieldBits(c->PlayerID, static_cast<int>(offsetof(PlayerRecord, Flags456)), 4, u32_to_int(kStudied), 0);
  return M_STUDY;
}

}  // namespace

const uint8_t* gm_GetAvatarColour(int code) {
  // Codes of 0 or less and groups outside the table fall back to row 0, which weighs all five
  // talents equally. The caller gets a pointer into the constant table and never null.
  const int g = code > 0 ? gm_GetProfessionGroup(code) : 0;
  return k_weights[g >= 0 && g < 14 ? g : 0];
}

// The cost rises at every 42 points of the talent: 41 costs 1, 42 costs 2, and from 210 on it is
// 10. The privilege takes one off, which makes training below 42 free.
int am_TalentCost(int v, bool privileged) {
  const int base = v < 42 ? 1 : v < 84 ? 2 : v < 126 ? 3 : v < 168 ? 5 : v < 210 ? 7 : 10;
  return privileged ? base - 1 : base;
}

bool am_BindTrainHandlers(int id, am_Handlers* h) {
  const am_EvalFn def = amt_EvalMethodDefault;
  switch (id) {
    case 1: *h = {def, plan_dummy<1>, exec_dummy<1>}; return true;
    case 2: *h = {def, plan_dummy<2>, exec_dummy<2>}; return true;
    case 3: *h = {def, plan_dummy<3>, exec_dummy<3>}; return true;
    case 6: *h = {def, plan_dummy<6>, exec_dummy<6>}; return true;
    case 7: *h = {def, plan_dummy<7>, exec_dummy<7>}; return true;
    case 8: *h = {def, plan_dummy<8>, exec_dummy<8>}; return true;
    case 4: *h = {def, plan_train, exec_train}; return true;
    case 5: *h = {def, plan_train_trade, exec_train_trade}; return true;
    case 22: *h = {def, plan_medicus, exec_medicus}; return true;
    case 26: *h = {def, plan_save_ap, exec_dummy<26>}; return true;
    case 52: *h = {eval_profession, plan_profession, exec_profession}; return true;
    case 58: *h = {eval_vocation, plan_vocation, exec_vocation}; return true;
    case 59: *h = {def, plan_study, exec_study}; return true;
    default: return false;
  }
}
