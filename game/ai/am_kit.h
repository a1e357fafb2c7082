// Small helpers shared by the computer players' method families that act on
// other persons, on the town's buildings and on the person itself: lookups
// that fail quietly for stale ids, the blocks, the sub-search, the law test
// and the turn's own draws. Everything here runs on the machine that thinks
// for the person; the draws come from the computer players' own generator.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "ai.h"
#include "am.h"
#include "am_buy.h"
#include "cm.h"
#include "amt.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "he_pool.h"
#include "prv.h"

namespace amk {

inline PlayerRecord* person(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return p && p->Slot != GM_NO_SLOT ? p : nullptr;
}
inline PlayerRecord* person_at(int slot) {
  if (slot < 0 || slot >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[slot];
  return p->Slot != GM_NO_SLOT ? p : nullptr;
}
inline GebaeudeInst* building(int32_t id) {
  GebaeudeInst* g = id == -1 || !lpGebaeudeINST ? nullptr : gm_GetGebaeudeById(id);
  return g && g->Prot ? g : nullptr;
}
inline GebaeudeInst* by_handle(gm_Handle h) {
  if (!h || h > GM_GEB_INST || !lpGebaeudeINST) return nullptr;
  GebaeudeInst* g = &lpGebaeudeINST[h - 1];
  return g->Prot ? g : nullptr;
}
inline GebaeudeInst* residence(const PlayerRecord* p) { return p ? by_handle(p->Wohnung) : nullptr; }
inline int32_t residence_id(const PlayerRecord* p) {
  const GebaeudeInst* g = residence(p);
  return g ? g->GebID : -1;
}
inline PlayerRecord* occupant(const GebaeudeInst* g) {
  return g && g->Occupant != GM_NO_SLOT ? person_at(g->Occupant) : nullptr;
}
inline int level_of(const GebaeudeInst* g) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  return gp ? gp->Level : 0;
}
// Whether the prototype exists and is of the building's type: an upgrade
// never turns a building into another kind of building.
inline bool same_type(const GebaeudeInst* g, int prot) {
  const GebaeudeProt* gp = g && prot > 0 && prot < 256 ? gm_GebProt(prot) : nullptr;
  return gp && gm_GebProt(g->Prot) && gp->Typ == gm_GebProt(g->Prot)->Typ;
}
inline bool holds(GebaeudeInst* g, int prot) {
  return g && gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) != nullptr;
}
inline ObjektInst* find_in(GebaeudeInst* g, int prot) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
}
inline ObjektInst* find_in(ObjektInst* o, int prot) {
  return o ? gm_FindFirstObjekt(gm_ListOf(o), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
}
inline bool in(int v, std::initializer_list<int> set) {
  for (int x : set)
    if (x == v) return true;
  return false;
}
inline uint32_t type_mask(std::initializer_list<int> types) {
  uint32_t m = 0;
  for (int t : types) m |= 1u << t;
  return m;
}

// The turn's draws.
inline int rnd(int n) { return n > 0 ? ai_Random(n) : 0; }
inline float rndf() { return static_cast<float>(ai_Random(0x10000)) / 65536.0f; }

inline AmParams get(const uint8_t* b) { return am_GetParams(b); }
inline void put(uint8_t* b, int kind, int32_t value = 0, int32_t amount = 0, int32_t cost = 0, float share = 0.0f,
                int32_t extra = 0) {
  AmParams a{};
  a.kind = static_cast<uint8_t>(kind);
  a.value = value;
  a.amount = amount;
  a.extra = extra;
  a.cost = cost;
  a.cash_share = share;
  am_PutParams(b, a);
}
// The sub-search of the method model in a search mode.
inline int sub(int goal, PlayerRecord* p, int mode, uint8_t* b1, uint8_t* b2) {
  const int32_t m = mode;
  return am_EvalSubMethods(goal, p->Slot, &m, b1, b2);
}

inline int32_t law_value(int law) {
  Gesetz g{};
  return gs_GetGesetz(law, &g) ? g.value : 0;
}
// A method whose act a law forbids: with the law in force its risk weighs
// the score, else the default evaluator scores.
inline int eval_law(float* s, float* l, int slot, PlayerRecord* p, int law, uint8_t* b1, uint8_t* b2) {
  Gesetz g{};
  if (gs_GetGesetz(law, &g) && g.value != 0) return amt_EvalMethodByWealth(s, l, slot, p, &g, b1, b2);
  return amt_EvalMethodDefault(s, l, slot, p, nullptr, b1, b2);
}
inline bool granted(int priv, PlayerRecord* p) {
  PrivRequest r{};
  r.mode = PRV_ASK;
  return (prv_Dispatch(priv, p, &r) & 0x2) != 0;
}
inline int32_t wealth(const PlayerRecord* p) { return p ? gm_GetPlayerWealth(p->Slot) : 0; }
inline float sympathy(const PlayerRecord* a, const PlayerRecord* b) { return gm_GetSympathy(a->Slot, b->Slot, 1); }
inline bool skill_roll(const PlayerRecord* p, const PlayerRecord* victim, int talent) {
  return gm_GetTalentMatch(p, victim, talent) + rndf() >= 1.0f;
}

// The running actions of a type: owned by a person, or matching a word.
inline int count_owned(int type, int32_t owner_id) {
  int n = 0;
  for (const Handlung& h : Handlungen) n += h.Typ == type && h.State >= 0 && h.OwnerId == owner_id;
  return n;
}
inline bool any_target(int type, int32_t target) {
  for (const Handlung& h : Handlungen)
    if (h.Typ == type && h.State >= 0 && h.Target == target) return true;
  return false;
}

// A cleared action request, due at once.
inline HandlungRequest request(int type, int32_t owner, int32_t target, int flags) {
  HandlungRequest r{};
  r.Typ = static_cast<uint8_t>(type);
  r.Owner = owner;
  r.Target = target;
  r.Flags = static_cast<uint8_t>(flags);
  return r;
}
// Posts the action request; false when the command layer refused it.
inline bool post(HandlungRequest& r) { return cm_RequestCreateHE(&r) >= 0; }
inline void word(HandlungRequest& r, int index, int32_t v) { memcpy(r.Daten + 4 * index, &v, 4); }

// The action types the methods start.
enum {
  T_SABOTAGE = 25, T_DROHEN = 46, T_ANSCHWAERZEN_MSG = 47, T_MEISTER_PRUEFUNG = 36, T_BERUFSAUSBILDUNG = 94,
  T_UNI = 95, T_TALENT_SPIELER = 96, T_DUNKLE_ECKE = 116, T_FURCHT = 75,
};
enum { KIND_NPC = 3, KIND_HEAD = 5, KIND_HUMAN = 6, KIND_REMOTE = 7, KIND_JUDGE = 12 };
// Bits of the trait word (Flags484) and the privilege flags (Flags456).
enum : uint32_t {
  TRAIT_DEEDS = 0x2, TRAIT_WORDS = 0x4, TRAIT_TALENT3 = 0x8, TRAIT_BRIBED = 0x400, TRAIT_PAMPHLETS = 0x100,
  TRAIT_DENOUNCED = 0x200,
};

}  // namespace amk
