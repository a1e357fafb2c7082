// The hostile deeds of the computer players: bribes, sabotage, beatings,
// spying, threats, pamphlets, denunciation, insults, blackmail and the dark
// corner of a tavern. The planners pick the victim and the price with the
// turn's own draws; the executors post the payment or the timed action that
// plays the deed out, and fail quietly when a person or building named in
// an earlier turn is gone.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "am_deeds.h"
#include "am_kit.h"
#include "amt_privuse.h"
#include "he.h"
#include "he.h"
#include "he_schutzgeld.h"
#include "ob_filter.h"
#include "sim.h"

using namespace amk;

namespace {

// Method ids: planners and executors return them on success and 0 otherwise, scale_work and
// score_gain index am_Methods with them, and the cases in am_BindDeedHandlers must use the same
// numbers.
enum { M_BRIBE = 9, M_SABOTAGE = 23, M_BEAT = 24, M_SPY = 37, M_THREAT = 40, M_PAMPHLET = 41, M_DENOUNCE = 42,
       M_INSULT = 43, M_BLACKMAIL = 44, M_CORNER = 50 };
// Law numbers handed to law_value and eval_law; they are not method ids, although sabotage happens
// to be 23 in both lists.
enum { LAW_PAMPHLET = 3, LAW_INSULT = 4, LAW_BRIBE = 15, LAW_BEAT = 20, LAW_THREAT = 18, LAW_BLACKMAIL = 21,
       LAW_SABOTAGE = 23 };
enum { OBJ_DEED_TOOLS = 20, OBJ_WORD_TOOLS = 21, OBJ_CORNER_ROOM = 288, OBJ_CORNER = 300, TYPE_TAVERN = 22 };
// Written to both scores, together with a return of 0, when a method is ruled out; far below what
// the weighting in score_gain yields.
constexpr float kNoScore = -1.0e30f;

// The filter gets 1 while a current rival is set, else 0, so the same planner searches differently
// during a feud.
uint32_t rival_mask(PlayerRecord* p, int d) { return ob_GetPersonFilterMask(p, g_CurRival ? 1 : 0, d); }

// Runs the list search for a single target with a single condition; slot is read only after the
// search reports success, so the -1 never reaches person_at.
PlayerRecord* find_one(PlayerRecord* p, uint32_t cond, float lo, float hi) {
  int16_t slot = -1;
  if (!amt_FindTargetFromList(p, 1, &cond, lo, hi, &slot)) return nullptr;
  return person_at(slot);
}

// Posts the change as a request instead of writing the record. The planners read these bits on
// later turns to make a repeated deed less likely.
void set_trait(PlayerRecord* p, uint32_t bit) {
  cm_RequestSetFieldBits(p->PlayerID, static_cast<int>(offsetof(PlayerRecord, Flags484)), 4,
                         static_cast<int32_t>(bit), 0);
}

// Every short-term change of the method's working copy scaled.
void scale_work(int id, float by) {
  // Always starts from shortFx, so repeated calls do not multiply up. am_Methods is shared by all
  // persons, so the scaled values stay until workFx is next written.
  AiMethod& m = am_Methods[id];
  for (int i = 0; i < AM_EFFECTS; ++i) m.workFx[i].change = m.shortFx[i].change * by;
}

// The preparation of bribes, sabotage and beatings: a home, the trait of a
// computer person, the furnishing the deeds need. True when it decided,
// with the result in *out.
bool prepare_deed(PlayerRecord* p, int own, uint8_t* b1, uint8_t* b2, int* out) {
  // The checks run from the most basic need to the least. On false both blocks are untouched, so
  // the planner can still read what the evaluation left in them.
  GebaeudeInst* home = residence(p);
  if (!home && p->Kind != KIND_NPC) {
    // Beatings ask outright for building prototype 4; bribes and sabotage pass a fresh block and
    // leave the choice open, bribes with a cash share of 0.66.
    if (own == M_BEAT) put(b1, AMK_GEB_PROT, 4, 1);
    else put(b1, AMK_FRESH, 0, 0, 0, own == M_BRIBE ? 0.66f : 0.0f);
    put(b2, AMK_FRESH);
    *out = sub(own, p, AM_MODE_ACQUIRE, b1, b2);
    return true;
  }
  // A person who has bribed before goes on only when the draw is 0, one time in eight.
  if (own == M_BRIBE && (p->Flags484 & TRAIT_BRIBED) && rnd(8) != 0) return *out = 0, true;
  // An NPC needs the deeds trait. One with the trait but without a home passes all the checks,
  // while one with a home must still own the tools.
  if (p->Kind == KIND_NPC && !(p->Flags484 & TRAIT_DEEDS)) return *out = 0, true;
  // The goal pair reads: one object of this prototype in the first block, the building it is meant
  // for in the second.
  if (home && !holds(home, OBJ_DEED_TOOLS)) {
    put(b1, AMK_OBJ_PROT, OBJ_DEED_TOOLS, 1, 0, 0.22f);
    put(b2, AMK_BUILDING, home->GebID, 1);
    *out = sub(own, p, AM_MODE_ACQUIRE, b1, b2);
    return true;
  }
  return false;
}

// The preparation of threats, pamphlets and denunciation.
bool prepare_words(PlayerRecord* p, int own, uint8_t* b1, uint8_t* b2, int* out) {
  GebaeudeInst* home = residence(p);
  // For an NPC the trait alone decides. Unlike in prepare_deed, home and tools are not looked at,
  // even if the NPC has a home.
  if (p->Kind == KIND_NPC) {
    if (!(p->Flags484 & TRAIT_WORDS)) return *out = 0, true;
    return false;
  }
  if (!home) {
    // The missing home is requested in the name of the threat method, whichever of the three deeds
    // asked.
    put(b1, AMK_GEB_PROT, 4, 1);
    put(b2, AMK_FRESH);
    *out = sub(M_THREAT, p, AM_MODE_ACQUIRE, b1, b2);
    return true;
  }
  if (!holds(home, OBJ_WORD_TOOLS)) {
    // Only pamphlets keep their own id for this purchase; denunciation shares the threat's.
    put(b1, AMK_OBJ_PROT, OBJ_WORD_TOOLS, 1, 0, 0.44f);
    put(b2, AMK_BUILDING, home->GebID, 1);
    *out = sub(own == M_PAMPHLET ? M_PAMPHLET : M_THREAT, p, AM_MODE_ACQUIRE, b1, b2);
    return true;
  }
  return false;
}

// Used when a skill roll fails: the turn goes to a goal of kind 14 naming the talent that was
// rolled (2 sabotage, 3 beating, 4 threat). Both blocks are overwritten, so the chosen victim is
// lost.
int train(int own, PlayerRecord* p, int talent, uint8_t* b1, uint8_t* b2) {
  put(b1, 14, talent, 1);
  put(b2, AMK_FRESH);
  return sub(own, p, AM_MODE_TOP, b1, b2);
}

// Positive effects weighed by the desire's value, twice for the main one.
void score_gain(float* s, float* l, int slot, PlayerRecord* p) {
  // Short effects add up in *s, long ones in *l; losses are ignored and a desire index outside the
  // table is skipped. Example: a change of 10 on a desire valued 50 adds 5, or 10 if it is the
  // main desire.
  const AiMethod& m = am_Methods[slot];
  const int main = ai_MainDesire(p);
  *s = 0.0f;
  *l = 0.0f;
  for (int i = 0; i < AM_EFFECTS; ++i) {
    const AiEffect& a = m.shortFx[i];
    if (a.desire < AI_DESIRES && a.change > 0.0f) *s += a.change * ai_Value(p, a.desire) * (a.desire == main ? 0.02f : 0.01f);
    const AiEffect& b = m.longFx[i];
    if (b.desire < AI_DESIRES && b.change > 0.0f) *l += b.change * ai_Value(p, b.desire) * (b.desire == main ? 0.02f : 0.01f);
  }
}

bool is_judge(const PlayerRecord* q) { return q && q->Kind == KIND_JUDGE; }

// ------------------------------------------------------------ 9 bribe

int eval_bribe(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  // A non-null arg means some search mode; a bribe is only a top-level choice and rules itself out
  // there.
  if (arg || !p) {
    *s = *l = kNoScore;
    return 0;
  }
  // Holders of an Amt3 are scored on gain alone, without the law; plan_bribe then picks the victim
  // among the colleagues.
  if (p->Amt3) {
    score_gain(s, l, slot, p);
    return 1;
  }
  if (p->Amt != 13) {
    // Looks for a running trial whose second parameter word is this person. Words 2 to 4 name the
    // three people who could be bribed.
    for (const Handlung& h : Handlungen) {
      if (h.Typ != HE_PROZESS || h.State < 0) continue;
      int32_t w[5];
      memcpy(w, h.Param, sizeof w);
      if (w[1] != p->PlayerID) continue;
      // A judge in word 2 ends the search through all actions, not just this trial, and the
      // law-based evaluation below decides.
      if (is_judge(person(w[2]))) break;
      // Picks the one with the lowest sympathy. Missing people and the current rival count as 100,
      // which is never below the starting value, so they cannot be chosen.
      PlayerRecord* best = nullptr;
      float low = 100.0f;
      for (int k = 2; k < 5; ++k) {
        PlayerRecord* q = person(w[k]);
        const float v = !q || q == g_CurRival ? 100.0f : sympathy(p, q);
        if (v < low) low = v, best = q;
      }
      if (best) {
        // Naming the person here makes plan_bribe take its AMK_PERSON branch, with the narrower
        // price bounds for a named victim.
        put(b1, AMK_PERSON, best->PlayerID, 1);
        score_gain(s, l, slot, p);
        return 1;
      }
    }
  }
  return eval_law(s, l, slot, p, LAW_BRIBE, b1, b2);
}

int plan_bribe(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  int out = 0;
  if (prepare_deed(p, M_BRIBE, b1, b2, &out)) return out;
  // At most a third of the cash is at stake; both sets of price bounds are derived from this
  // budget.
  const int32_t budget = static_cast<int32_t>(static_cast<double>(am_Cash(p)) * 0.33);
  const AmParams g = get(b1);
  PlayerRecord* v = nullptr;
  int32_t least, highest;
  // A fresh block means the evaluation named nobody, so the victim is chosen here: the least liked
  // colleague for an Amt3 holder, otherwise a search with an upper limit drawn from 10 to 34.
  if (g.kind == AMK_FRESH) {
    if (p->Amt3) {
      PlayerRecord* members[6];
      const int n = amt_ListActableColleagues(p->Amt3, 6, members);
      float low = 100.0f;
      for (int i = 0; i < n; ++i) {
        // The list may contain the person too, and nobody bribes himself or the current rival.
        if (!members[i] || members[i] == g_CurRival || members[i] == p) continue;
        const float sv = sympathy(p, members[i]);
        if (sv < low) low = sv, v = members[i];
      }
    } else {
      v = find_one(p, 0x10000500u, 0.0f, static_cast<float>(10 + rnd(25)));
    }
    if (!v) return 0;
    am_BribeBounds(budget, false, static_cast<int64_t>(wealth(p)) + wealth(v), &least, &highest);
    // Without this test a poor person would draw from a range whose upper end, capped at the
    // budget, lies below its lower end.
    if (budget < least) return 0;
  } else if (g.kind == AMK_PERSON) {
    v = person(g.value);
    if (!v || v == g_CurRival) return 0;
    am_BribeBounds(budget, true, 0, &least, &highest);
  } else {
    return 0;
  }
  // An even draw between the two bounds, truncated to whole coins.
  const int32_t a = static_cast<int32_t>(rndf() * static_cast<float>(highest - least) + static_cast<float>(least));
  const int64_t sum = static_cast<int64_t>(wealth(p)) + wealth(v);
  // The bribe's weight against both fortunes, stored as cost and turned into opinion by
  // exec_bribe. Example: 2000 against a joint wealth of 100000 gives 10. The product is formed in
  // 64 bits because 500 times a sum above about 4.29 million exceeds 32 bits; a joint wealth of
  // zero or less gives 0.
  const int32_t k = sum > 0 ? static_cast<int32_t>(static_cast<int64_t>(a) * 500 / sum) : 0;
  put(b1, AMK_PERSON, v->PlayerID, 1);
  put(b2, AMK_MONEY, 0, a, k);
  return M_BRIBE;
}

int exec_bribe(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  // The blocks may stem from an earlier turn, so kinds, victim and cash are all checked again
  // before anything is posted.
  const AmParams g = get(b1), w = get(b2);
  if (!p || g.kind != AMK_PERSON || w.kind != AMK_MONEY) return 0;
  PlayerRecord* v = person(g.value);
  // Who cannot pay changes nothing: no opinion bought, no flag set.
  if (!v || w.amount <= 0 || am_Cash(p) < w.amount) return 0;
  cm_RequestGroupBegin("bestechung");
  cm_RequestMoveWare(v->PlayerID, p->PlayerID, gm_CurrentTown, w.amount);
  // Here cost is the weight from plan_bribe, not a price. Example: 10 gives 11 * 2.55, truncated
  // to 28; a weight of 0 still gives 2.
  cm_RequestChangeOpinion(p->PlayerID, v->PlayerID, static_cast<int32_t>((w.cost + 1) * 2.55), 1);
  set_trait(p, TRAIT_BRIBED);
  // Only victims played by people get the message; computer persons have no use for it.
  if (v->Kind == KIND_HUMAN || v->Kind == KIND_REMOTE) he_MessageBox(v->PlayerID, 4973, -1, "_NACHRICHTEN_HS_22");
  cm_RequestGroupEnd("bestechung");
  return M_BRIBE;
}

// ------------------------------------------------------------ 23, 24

int eval_force(float* s, float* l, int slot, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2, int law) {
  *s = *l = 0.0f;
  if (!p) return 0;
  // With the law's value at 0, or for a KIND_HEAD with bit 0x2 set, the deed is judged like any
  // ordinary method; otherwise the law enters the score. The search mode is ignored here, since
  // the planners refuse it themselves.
  if (law_value(law) == 0 || (p->Kind == KIND_HEAD && (p->Flags456 & 0x2)))
    return amt_EvalMethodDefault(s, l, slot, p, nullptr, b1, b2);
  return eval_law(s, l, slot, p, law, b1, b2);
}
int eval_sabotage(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  return eval_force(s, l, slot, p, arg, b1, b2, LAW_SABOTAGE);
}
int eval_beat(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  return eval_force(s, l, slot, p, arg, b1, b2, LAW_BEAT);
}

int plan_sabotage(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  int out = 0;
  if (prepare_deed(p, M_SABOTAGE, b1, b2, &out)) return out;
  const int32_t V = law_value(LAW_SABOTAGE);
  // While the deed is punishable the person backs out one time in four, but never during a feud.
  if (V != 0 && rnd(4) == 0 && !g_CurRival) return 0;
  if (get(b1).kind != AMK_FRESH) return 0;
  const uint32_t types = type_mask({2, 4, 5, 7, 8, 9, 14, 18, 19, 20, 21, 22});
  int32_t id = -1;
  // The rival's buildings come first, over the full range of 0 to 100. Only if none is found does
  // the general search run, with an upper limit drawn from 19 to 50; -1 marks no result.
  if (g_CurRival) amt_FindBuildingTarget(g_CurRival, 4, types, 0.0f, 100.0f, &id);
  if (id == -1) amt_FindBuildingTarget(p, 6, types, 0.0f, static_cast<float>(19 + rnd(32)), &id);
  GebaeudeInst* g = building(id);
  PlayerRecord* occ = occupant(g);
  if (!occ) return 0;
  // Five percent of the building's value plus two percent of the person's wealth. Example: value
  // 100000 and wealth 500000 give 15000, or 7500 with grant 27.
  int32_t price = static_cast<int32_t>(gm_GetGebaeudeValue(g, 100) * 0.05 + wealth(p) * 0.02);
  if (granted(27, p)) price /= 2;
  // The price may take up to 44 percent of the cash, so 15000 needs about 34100 in hand.
  if (price > am_Cash(p) * 0.44) return 0;
  // The roll comes after the price test, so only someone who could afford the deed turns to
  // training.
  if (!skill_roll(p, occ, 2)) return train(M_SABOTAGE, p, 2, b1, b2);
  if (!he_CheckNoFurcht(occ->PlayerID, p->PlayerID) || !he_CheckNoDrohen(occ->PlayerID, p->PlayerID) ||
      !he_CheckNoSchutzgeld(g))
    return 0;
  // The cash_share field carries no share here but the factor for the method's effects: a law
  // value of 3 gives 7. exec_sabotage hands it to scale_work.
  put(b1, AMK_BUILDING, g->GebID, 1, price, static_cast<float>(2 * V + 1));
  return M_SABOTAGE;
}

int exec_sabotage(PlayerRecord* p, uint8_t* b1, uint8_t*) {
  const AmParams a = get(b1);
  GebaeudeInst* g = a.kind == AMK_BUILDING ? building(a.value) : nullptr;
  // The building may have gone since planning; a refusal here comes before the request group is
  // opened.
  if (!p || !g || a.cost < 0) return 0;
  cm_RequestGroupBegin("sabotage");
  HandlungRequest r = request(T_SABOTAGE, p->PlayerID, residence_id(p), HE_FLAG_PERSONAL);
  word(r, 0, g->GebID);
  word(r, 9, a.cost);
  // The result is kept instead of returning at once, so that the group is closed on failure too.
  const bool posted = post(r);
  cm_RequestGroupEnd("sabotage");
  if (!posted) return 0;
  // Scaled only once the action is posted, so a failed attempt leaves the working effects as they
  // were.
  scale_work(M_SABOTAGE, a.cash_share);
  return M_SABOTAGE;
}

int plan_beat(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  // The price is tested before prepare_deed, so someone who could not pay for the beating does not
  // start buying a home or tools for it. Example: a wealth of 100000 gives about 850, which needs
  // some 3900 in cash.
  int32_t price = static_cast<int32_t>(wealth(p) * 0.0085);
  if (granted(27, p)) price /= 2;
  if (price > am_Cash(p) * 0.22) return 0;
  int out = 0;
  if (prepare_deed(p, M_BEAT, b1, b2, &out)) return out;
  const int32_t V = law_value(LAW_BEAT);
  // The same hesitation as in plan_sabotage, but one time in three.
  if (V != 0 && rnd(3) == 0 && !g_CurRival) return 0;
  if (get(b1).kind != AMK_FRESH) return 0;
  PlayerRecord* v = find_one(p, rival_mask(p, 2) | 0x3C0500u, 0.0f, static_cast<float>(32 + rnd(32)));
  // The victim must have at least two action points left.
  if (!v || v->APLeft <= 1) return 0;
  if (!skill_roll(p, v, 3)) return train(M_BEAT, p, 3, b1, b2);
  if (!he_CheckNoFurcht(v->PlayerID, p->PlayerID) || !he_CheckNoDrohen(v->PlayerID, p->PlayerID)) return 0;
  // As with sabotage, the last field holds the effect factor 2 * V + 1, not a share of cash.
  put(b1, AMK_PERSON, v->PlayerID, 1, price, static_cast<float>(2 * V + 1));
  return M_BEAT;
}

int exec_beat(PlayerRecord* p, uint8_t* b1, uint8_t*) {
  const AmParams a = get(b1);
  PlayerRecord* v = a.kind == AMK_PERSON ? person(a.value) : nullptr;
  if (!p || !v || a.cost < 0) return 0;
  scale_work(M_BEAT, a.cash_share);
  cm_RequestGroupBegin("pruegel");
  HandlungRequest r = request(HE_PRUEGEL, p->PlayerID, residence_id(p), HE_FLAG_PERSONAL);
  // The place is drawn at execution from the victim's side, so it is not fixed by the plan; the
  // victim's own id goes into word 2.
  word(r, 0, sim_PickRandomBuilding(v));
  word(r, 2, v->PlayerID);
  word(r, 11, a.cost);
  const bool posted = post(r);
  cm_RequestGroupEnd("pruegel");
  if (!posted) return 0;
  return M_BEAT;
}

// ------------------------------------------------------------ 37 spying

int plan_spy(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  PlayerRecord* v = find_one(p, rival_mask(p, 4) | 0x3C0500u, 0.0f, static_cast<float>(10 + rnd(25)));
  if (!v) return 0;
  // Half a percent of each fortune. Example: 400000 and 200000 give about 3000, which needs some
  // 13700 in cash under the 22 percent limit.
  const int32_t price = static_cast<int32_t>(wealth(v) * 0.005 + wealth(p) * 0.005);
  // Only one spying action per person at a time: a running one blocks the next.
  if (price > am_Cash(p) * 0.22 || count_owned(HE_SPIONAGE, p->PlayerID)) return 0;
  put(b1, AMK_PERSON, v->PlayerID, 1, price);
  put(b2, AMK_FRESH);
  return M_SPY;
}

int exec_spy(PlayerRecord* p, uint8_t* b1, uint8_t*) {
  const AmParams a = get(b1);
  PlayerRecord* v = a.kind == AMK_PERSON ? person(a.value) : nullptr;
  if (!p || !v || a.cost < 0) return 0;
  cm_RequestGroupBegin("spionage");
  // The action names no place of its own (-1); the person's residence travels in word 0 instead.
  HandlungRequest r = request(HE_SPIONAGE, p->PlayerID, -1, HE_FLAG_LOCAL);
  word(r, 0, residence_id(p));
  word(r, 6, v->PlayerID);
  word(r, 14, a.cost);
  const bool posted = post(r);
  cm_RequestGroupEnd("spionage");
  if (!posted) return 0;
  return M_SPY;
}

// ------------------------------------------------------------ 40 threats

int eval_threat(float* s, float* l, int slot, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  // The mode is ignored: threats are scored in searches as well, though plan_threat acts only at
  // the top level.
  return p ? eval_law(s, l, slot, p, LAW_THREAT, b1, b2) : 0;
}
int eval_guarded(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2, int law) {
  // Pamphlets, insults and blackmail share this test: in a search mode they rule themselves out,
  // otherwise the given law decides the score.
  if (arg || !p) {
    *s = *l = kNoScore;
    return 0;
  }
  return eval_law(s, l, slot, p, law, b1, b2);
}
int eval_pamphlet(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  return eval_guarded(s, l, slot, p, arg, b1, b2, LAW_PAMPHLET);
}
int eval_insult(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  return eval_guarded(s, l, slot, p, arg, b1, b2, LAW_INSULT);
}
int eval_blackmail(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  return eval_guarded(s, l, slot, p, arg, b1, b2, LAW_BLACKMAIL);
}

// The victim of a threat: an offender the person holds some, but not much,
// evidence against and does not like.
int aip_PlanDrohen(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  // Matches the two action points aip_ExecDrohen takes.
  if (p->APLeft < 2) return 0;
  int32_t offenders[GS_LIST];
  int counts[GS_LIST];
  const int n = gs_ListAccusable(offenders, counts, p->Slot);
  if (n <= 0) return 0;
  // Walks the list as a ring from a random start, so the first entries are not favoured: with n 5
  // and start 3 the order is 3, 4, 0, 1, 2.
  const int start = rnd(n);
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    PlayerRecord* off = person(offenders[i]);
    // Either condition ends the whole search, not just this candidate.
    if (!off || !he_CheckNoDrohen(p->PlayerID, off->PlayerID)) return 0;
    const float s = sympathy(p, off);
    // Both limits are drawn anew for each candidate. Sympathy must lie below 20 to 80 and the
    // evidence count below 2 to 5, so a sympathy of 80 or a count of 5 never qualifies.
    if (static_cast<float>(20 + rnd(61)) > s && counts[i] < 2 + rnd(4)) {
      put(b2, AMK_PERSON, off->PlayerID, 0, off->Slot);
      // Read, changed and written back so that the block's kind and value survive; only amount,
      // from 1 up to the evidence count, and cost, from 0 to 2, are new.
      AmParams g = get(b1);
      g.amount = 1 + rnd(counts[i]);
      g.cost = rnd(3);
      am_PutParams(b1, g);
      return 1;
    }
  }
  return 0;
}

int plan_threat(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  int out = 0;
  if (prepare_words(p, M_THREAT, b1, b2, &out)) return out;
  if (!aip_PlanDrohen(p, b1, b2)) return 0;
  // aip_PlanDrohen reports only success, so the victim is read back from the second block. If the
  // roll fails, train overwrites that block.
  PlayerRecord* v = person(get(b2).value);
  if (v && skill_roll(p, v, 4)) return M_THREAT;
  return train(M_THREAT, p, 4, b1, b2);
}

int aip_ExecDrohen(PlayerRecord* p, uint8_t*, uint8_t* b2) {
  const AmParams w = get(b2);
  PlayerRecord* v = w.kind == AMK_PERSON ? person(w.value) : nullptr;
  if (!v) return 0;
  cm_RequestGroupBegin("aip_ExecDrohen");
  // A second roll, after the one at planning. If it fails no threat is created, but the action
  // points are still spent and the method counts as carried out.
  if (skill_roll(p, v, 4)) {
    // The action belongs to the victim, not to the one who threatens; the latter is named in word
    // 1.
    HandlungRequest r = request(T_DROHEN, v->PlayerID, -1, HE_FLAG_LOCAL);
    word(r, 0, v->PlayerID);
    word(r, 1, p->PlayerID);
    cm_RequestCreateHE(&r);
  }
  cm_RequestAddActionPoints(p->PlayerID, -2);
  cm_RequestGroupEnd("aip_ExecDrohen");
  return 1;
}
int exec_threat(PlayerRecord* p, uint8_t* b1, uint8_t* b2) { return p && aip_ExecDrohen(p, b1, b2) ? M_THREAT : 0; }

// ------------------------------------------------------------ 41 pamphlets

int aip_PlanPamphlet(PlayerRecord* p, uint8_t*, uint8_t* b2) {
  if (p->APLeft < 1) return 0;
  // The upper limit is drawn from 0 to 63, so a low draw often finds nobody. The rival filter is
  // not used here.
  PlayerRecord* v = find_one(p, 0x3C0500u, 0.0f, static_cast<float>(rnd(64)));
  if (!v) return 0;
  int n = 0;
  if (!he_CheckNoPamphlet(p->PlayerID, v->PlayerID, &n) || n >= 4) return 0;
  // Each pamphlet already counted makes another less likely: 0 never stops it, 1 stops it a
  // quarter of the time, 3 three quarters; 4 were refused above.
  if (rndf() < static_cast<float>(n) * 0.25f) return 0;
  put(b2, AMK_PERSON, v->PlayerID);
  return 1;
}

int plan_pamphlet(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  // After a first pamphlet only one try in four goes on; tested before the preparation so that no
  // tools are bought for a deed that is dropped.
  if ((p->Flags484 & TRAIT_PAMPHLETS) && rnd(4) != 0) return 0;
  int out = 0;
  if (prepare_words(p, M_PAMPHLET, b1, b2, &out)) return out;
  put(b1, AMK_FRESH);
  put(b2, AMK_FRESH);
  return aip_PlanPamphlet(p, b1, b2) ? M_PAMPHLET : 0;
}

int aip_ExecPamphlet(PlayerRecord* p, uint8_t*, uint8_t* b2) {
  const AmParams w = get(b2);
  PlayerRecord* v = w.kind == AMK_PERSON ? person(w.value) : nullptr;
  if (!v) return 0;
  cm_RequestGroupBegin("aip_ExecPamphlet");
  HandlungRequest r = request(HE_PAMPHLET, p->PlayerID, p->PlayerID, HE_FLAG_LOCAL);
  // The current time goes to the front of the data block, whereas the denunciation and the dark
  // corner put it into Start.
  memcpy(r.Daten, &gm_Now, sizeof gm_Now);
  word(r, 4, v->PlayerID);
  r.Daten[21] = static_cast<uint8_t>(rnd(29));
  const bool posted = post(r);
  cm_RequestGroupEnd("aip_ExecPamphlet");
  if (!posted) return 0;
  return 1;
}
int exec_pamphlet(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  if (!p || !aip_ExecPamphlet(p, b1, b2)) return 0;
  // Set only after the action was posted, so a failed attempt does not slow down the next one.
  set_trait(p, TRAIT_PAMPHLETS);
  return M_PAMPHLET;
}

// ------------------------------------------------------------ 42 denounce

int aip_PlanAnschwaerzen(PlayerRecord* p, uint8_t*, uint8_t* b2) {
  // Matches the three action points aip_ExecAnschwaerzen takes.
  if (p->APLeft < 3) return 0;
  const uint32_t cond = rival_mask(p, 2) | 0x3C0500u;
  // Each search takes two slots packed in one word: the person in the low half, the first pick in
  // the high half. 0xFFFF stands for no first pick yet.
  const uint32_t none = 0xFFFFu;
  int16_t t1 = -1, t2 = -1;
  if (!amt_FindTargetFromListSingle(p, cond, p->Slot | (none << 16), 0xFFFFFFFFu, 0.0f,
                                    static_cast<float>(33 + rnd(16)), &t1))
    return 0;
  PlayerRecord* a = person_at(t1);
  if (!a) return 0;
  // The first search ends at 33 to 48 and this one starts at 50, so the ranges for the person
  // blackened and the person told do not overlap.
  if (!amt_FindTargetFromListSingle(p, cond, p->Slot | (static_cast<uint32_t>(t1) << 16), 0xFFFFFFFFu, 50.0f, 100.0f,
                                    &t2))
    return 0;
  PlayerRecord* b = person_at(t2);
  if (!b || b == a || b == p || !skill_roll(p, a, 4)) return 0;
  // Amount holds no quantity here but the id of the second person; aip_ExecAnschwaerzen reads it
  // back as such.
  put(b2, AMK_PERSON, a->PlayerID, b->PlayerID);
  return 1;
}

int plan_denounce(int, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  // Someone who has denounced before goes on only one time in eight.
  if ((p->Flags484 & TRAIT_DENOUNCED) && rnd(8) != 0) return 0;
  int out = 0;
  if (prepare_words(p, M_DENOUNCE, b1, b2, &out)) return out;
  return aip_PlanAnschwaerzen(p, b1, b2) ? M_DENOUNCE : 0;
}

int aip_ExecAnschwaerzen(PlayerRecord* p, uint8_t*, uint8_t* b2) {
  const AmParams w = get(b2);
  PlayerRecord* a = w.kind == AMK_PERSON ? person(w.value) : nullptr;
  PlayerRecord* b = a ? person(w.amount) : nullptr;
  if (!b) return 0;
  cm_RequestGroupBegin("aip_ExecAnschwaerzen");
  // The message belongs to the person who is told; the one blackened goes into word 0 and the one
  // denouncing into word 1.
  HandlungRequest r = request(T_ANSCHWAERZEN_MSG, b->PlayerID, -1, HE_FLAG_PERSONAL);
  r.Start = gm_Now;
  word(r, 0, a->PlayerID);
  word(r, 1, p->PlayerID);
  word(r, 2, b->PlayerID);
  const bool posted = post(r);
  cm_RequestAddActionPoints(p->PlayerID, -3);
  cm_RequestGroupEnd("aip_ExecAnschwaerzen");
  return posted ? 1 : 0;
}
int exec_denounce(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  if (!p || !aip_ExecAnschwaerzen(p, b1, b2)) return 0;
  set_trait(p, TRAIT_DENOUNCED);
  return M_DENOUNCE;
}

// ------------------------------------------------------------ 43, 44

int plan_privilege(int own, int priv, int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP) return 0;
  // Insults and blackmail are carried out through privileges 8 and 4. The block names the
  // privilege as a goal of kind 16, and the shared privilege code chooses and later starts the
  // action.
  put(b1, 16, priv, 0);
  put(b2, AMK_FRESH);
  return amt_ChoosePrivilegeAction(goal, p, AM_MODE_TOP, b1, b2) ? own : 0;
}
int plan_insult(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  return plan_privilege(M_INSULT, 8, goal, p, arg, b1, b2);
}
int plan_blackmail(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  return plan_privilege(M_BLACKMAIL, 4, goal, p, arg, b1, b2);
}
int exec_insult(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  return p && amt_StartPrivilegeAction(p, b1, b2) ? M_INSULT : 0;
}
int exec_blackmail(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  return p && amt_StartPrivilegeAction(p, b1, b2) ? M_BLACKMAIL : 0;
}

// ------------------------------------------------------------ 50 corner

ObjektInst* corner_room(GebaeudeInst* g) { return find_in(g, OBJ_CORNER_ROOM); }
// Searched inside the corner room, not in the whole building, so the room must be there first.
ObjektInst* corner_of(GebaeudeInst* g) { return find_in(corner_room(g), OBJ_CORNER); }
bool corner_tavern(GebaeudeInst* g) { return gm_GebTyp(g) == TYPE_TAVERN && level_of(g) > 1 && corner_of(g); }
// Werte is raw bytes, so the entry is copied out instead of being read through a cast. Callers use
// slots 0 to 2; -1 marks an empty one.
int32_t slot_crime(ObjektInst* corner, int i) {
  int32_t v;
  memcpy(&v, corner->Werte + 4 * i, 4);
  return v;
}

bool innkeeper(const PlayerRecord* p) {
  // A code of 0 means no membership in group 4; members count as innkeepers from rank 3 up.
  const int code = gm_GetPlayerCodeInGroup(p->Slot, 4);
  return code && gm_GetRankInGroup(code) > 2;
}

int eval_corner(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  *s = *l = kNoScore;
  if (arg || !p) return 0;
  if (innkeeper(p)) {
    // An innkeeper without a free corner gets no score at all, not even as a buyer. On success the
    // blocks are filled, and plan_corner can use them without a second search.
    if (!amt_FindDunkleEcke(p, b1, b2)) return 0;
    amt_EvalMethodMainDesire(s, l, slot, p, nullptr, b1, b2);
    *s *= 6.0f;
    *l *= 2.0f;
    return 1;
  }
  // Everyone else comes as a buyer, and only in the evening.
  if (gm_Now.hour < 20) return 0;
  return amt_EvalMethodDefault(s, l, slot, p, nullptr, b1, b2);
}

int plan_corner(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2) {
  if (!p || am_SearchMode(arg) != AM_MODE_TOP || !in(goal, {0, M_SPY, M_CORNER})) return 0;
  if (innkeeper(p)) {
    // A building with an object is the pair left by eval_corner; if it is missing, the search runs
    // again. An innkeeper with no free corner goes on to buying below.
    if (get(b1).kind == AMK_BUILDING && get(b2).kind == AMK_OBJECT) return M_CORNER;
    if (amt_FindDunkleEcke(p, b1, b2)) return M_CORNER;
  }
  return amt_ChooseDunkleEckeInfo(p, b1, b2) ? M_CORNER : 0;
}

int amt_StartDunkleEcke(PlayerRecord* p, GebaeudeInst* g, ObjektInst* room) {
  HandlungRequest r = request(T_DUNKLE_ECKE, p->PlayerID, g->GebID, HE_FLAG_LOCAL);
  r.Start = gm_Now;
  word(r, 0, g->GebID);
  word(r, 1, room->ObjID);
  if (!post(r)) return 0;
  // Charged only after the action was posted; the early return above costs nothing.
  cm_RequestAddActionPoints(p->PlayerID, -1);
  return M_CORNER;
}

int amt_BuyDunkleEcke(PlayerRecord* p, GebaeudeInst* g, int32_t crime, int32_t price) {
  ObjektInst* corner = corner_of(g);
  PlayerRecord* occ = occupant(g);
  // The -1 has to be refused here: an empty slot also holds -1 and would pass the listing test
  // below.
  if (!corner || !occ || crime == -1 || price < 0) return 0;
  bool listed = false;
  // The crime was chosen at planning; it must still be on offer in one of the three slots now.
  for (int i = 0; i < 3; ++i) listed = listed || slot_crime(corner, i) == crime;
  if (!listed) return 0;
  cm_RequestGroupBegin("buy dunkle ecke");
  const int32_t rec[5] = {0x62757920, p->PlayerID, g->GebID, crime, price};
  cm_RequestDunkleEcke(rec);
  // What the buyer gains is evidence of the crime; the price goes to the tavern's occupant.
  cm_RequestAddBeweis(crime, p->PlayerID);
  cm_RequestForceMoveWare(occ->PlayerID, p->PlayerID, 0, price);
  cm_RequestGroupEnd("buy dunkle ecke");
  return M_CORNER;
}

int exec_corner(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  const AmParams g = get(b1), w = get(b2);
  if (!p) return 0;
  // The kinds of the two blocks tell the roles apart: building and object for the innkeeper
  // opening a corner, kind 19 and building for the guest buying a crime.
  if (g.kind == AMK_BUILDING && w.kind == AMK_OBJECT) {
    GebaeudeInst* t = building(g.value);
    ObjektInst* room = gm_GetObjektById(w.value);
    // Checks that the room is still this tavern's corner room and that no corner action is already
    // running there.
    if (!t || !room || room != corner_room(t) || !corner_of(t) || any_target(T_DUNKLE_ECKE, t->GebID)) return 0;
    return amt_StartDunkleEcke(p, t, room);
  }
  if (g.kind == 19 && w.kind == AMK_BUILDING) {
    GebaeudeInst* t = building(w.value);
    return t ? amt_BuyDunkleEcke(p, t, g.value, g.cost) : 0;
  }
  return 0;
}

}  // namespace

int amt_FindDunkleEcke(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  if (!p || !lpGebaeudeINST) return 0;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    // Skips unused entries, other people's houses, taverns without a usable corner and those whose
    // corner is already open; the first one left is taken. corner_tavern has found the corner by
    // way of its room, so the room can be read below.
    if (!g->Prot || g->Occupant != p->Slot || !corner_tavern(g) || any_target(T_DUNKLE_ECKE, g->GebID)) continue;
    put(b1, AMK_BUILDING, g->GebID);
    put(b2, AMK_OBJECT, corner_room(g)->ObjID);
    return 1;
  }
  return 0;
}

int amt_ChooseDunkleEckeInfo(PlayerRecord* p, uint8_t* b1, uint8_t* b2) {
  if (!p || !lpGebaeudeINST || gm_Now.hour <= 20) return 0;
  // Spreads the buyers over the hours: at 21 ids divisible by 3 may buy, at 22 those with
  // remainder 1, at 23 those with remainder 2. Adding 3 keeps negative ids in range: -1 becomes 2.
  if (gm_Now.hour % 3 != ((p->PlayerID % 3) + 3) % 3) return 0;
  GebaeudeInst* cand[8];
  int n = 0;
  // Stops at eight candidates in table order; the draw below is among these only.
  for (int i = 0; i < GM_GEB_INST && n < 8; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || !occupant(g) || g->Occupant == p->Slot || !corner_tavern(g)) continue;
    cand[n++] = g;
  }
  if (n == 0) return 0;
  GebaeudeInst* t = cand[rnd(n)];
  ObjektInst* corner = corner_of(t);
  PlayerRecord* occ = occupant(t);
  const int start = rnd(3);
  const int32_t cash = gm_GetPlayerCash(p);
  for (int k = 0; k < 3; ++k) {
    const int32_t crime = slot_crime(corner, (start + k) % 3);
    int32_t fine = 0;
    int off_slot = -1, law = -1;
    // Empty slots and crimes for which no fine can be worked out are passed over.
    if (crime == -1 || !gs_GetBussgeld(crime, occ, &fine, &off_slot, &law)) continue;
    // The fine is also the price and may take at most five percent of the cash: 600 needs about
    // 12000.
    if (fine > cash * 0.05) continue;
    PlayerRecord* off = person_at(off_slot);
    amt_OfficeType ot{};
    const int level = off && amt_GetOfficeTypeInfo(off->Amt, &ot) ? ot.level : 0;
    // The higher the offender's office, the more the crime interests the buyer: level 0 passes one
    // time in twelve, level 5 six times, level 11 always. A failed draw ends the search and does
    // not move on to the next slot.
    if (level < rnd(12)) return 0;
    // The crime goes into value and the price into cost, as exec_corner expects them for kind 19.
    put(b1, 19, crime, 0, fine);
    put(b2, AMK_BUILDING, t->GebID);
    return 1;
  }
  return 0;
}

void am_BribeBounds(int32_t budget, bool named, int64_t wealth_sum, int32_t* least, int32_t* highest) {
  // For a named victim only the budget counts. Example: 100000 gives 3200 to 15000, since one
  // percent would be below the floor of 3200.
  if (named) {
    *least = std::max<int32_t>(3200, static_cast<int32_t>(budget * 0.01));
    *highest = std::min<int32_t>(static_cast<int32_t>(budget * 0.15), 160000);
    return;
  }
  // Otherwise the joint wealth sets the lower bound, taken by size so that debts count too.
  // Example: 10000000 gives 7843, and the upper bound is 327843 or the budget if that is smaller.
  // With a small budget the upper bound falls below the lower; plan_bribe refuses that case before
  // drawing.
  const double w = std::fabs(static_cast<double>(wealth_sum));
  *least = static_cast<int32_t>(std::max(1600.0, w * 0.0007843137));
  *highest = static_cast<int32_t>(std::min<int64_t>(budget, static_cast<int64_t>(*least) + 320000));
}

// The deed handlers by method id.
bool am_BindDeedHandlers(int id, am_Handlers* h) {
  // Each entry holds evaluation, planning and execution in that order. An id not listed leaves *h
  // untouched and returns false.
  switch (id) {
    case 9: *h = {eval_bribe, plan_bribe, exec_bribe}; return true;
    case 23: *h = {eval_sabotage, plan_sabotage, exec_sabotage}; return true;
    case 24: *h = {eval_beat, plan_beat, exec_beat}; return true;
    // Spying and denunciation have no evaluation of their own and use the general one, so no law
    // enters through eval_law.
    case 37: *h = {amt_EvalMethodDefault, plan_spy, exec_spy}; return true;
    case 40: *h = {eval_threat, plan_threat, exec_threat}; return true;
    case 41: *h = {eval_pamphlet, plan_pamphlet, exec_pamphlet}; return true;
    case 42: *h = {amt_EvalMethodDefault, plan_denounce, exec_denounce}; return true;
    case 43: *h = {eval_insult, plan_insult, exec_insult}; return true;
    case 44: *h = {eval_blackmail, plan_blackmail, exec_blackmail}; return true;
    case 50: *h = {eval_corner, plan_corner, exec_corner}; return true;
    default: return false;
  }
}
