// Mission conditions: whether the person of an active mission has reached
// its goal. The tests only read the model; the entry's held-since time and
// event count are the one state they keep.
#include <cstring>
#include <initializer_list>

#include "auf.h"
#include "auf_internal.h"
#include "err.h"
#include "gm.h"
#include "sim.h"
#include "sv_control.h"

namespace {
// The KIND_ values are compared with PlayerRecord::Kind; KIND_PERSON_LIMIT is an exclusive upper
// bound for the faith count of mission 41. RESIDENCE is a building type for each_gebaeude().
enum { KIND_MASTER = 5, KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, KIND_PERSON_LIMIT = 10, RESIDENCE = 2 };

// The family money totals by their place among the record's int32 words;
// the 16th is the running total of the trading-post trade.
int32_t dyn_total(const PlayerRecord* p, int word) {
  // The word index counts from byte 44 of the record, so word 16 lies at byte 108. A person
  // without a dynasty has a total of 0.
  const Dynastie* d = gm_GetDynasty(p);
  if (!d) return 0;
  int32_t v;
  memcpy(&v, reinterpret_cast<const uint8_t*>(d) + 44 + 4 * word, 4);
  return v;
}
int32_t units(int32_t credits) { return gm_FromTownCurrency(credits, gm_CurrentTown); }

// A slot without a player record counts as not human.
bool human(uint16_t slot) {
  const PlayerRecord* o = gm_GetPlayerBySlot(slot);
  return o && (o->Kind == KIND_LOCAL_HUMAN || o->Kind == KIND_REMOTE_HUMAN);
}

// Calls f for each used building of the type; type 0 takes every type, and entries with Prot 0 are
// unused. f cannot end the walk early, so callers keep their result in captured variables. Without
// a building table f is never called and their counts stay 0.
template <class F>
void each_gebaeude(int type, F f) {
  if (!lpGebaeudeINST) return;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot) continue;
    if (type && gm_GebTyp(g) != type) continue;
    f(g);
  }
}

// Every building of the type held by human players (types without
// buildings pass); the number so held.
bool all_human(int type, int* held) {
  // The count is added to *held, not stored, so that a caller can sum several types, as mission 43
  // does.
  auf_Anteil a = auf_GebaeudeAnteilMenschen(type);
  if (held) *held += a.held;
  return a.held == a.total;
}

bool slots_filled(GebaeudeInst* g) {
  // The slot list ends at the first zero or after 64 entries. The top bit is no part of the object
  // number: 0x8005 looks for object 5. A building with an empty list counts as filled.
  const GebaeudeProt& prot = lpGebaeudePROT[g->Prot];
  for (int s = 0; s < 64 && prot.Slots[s]; ++s) {
    int obj = prot.Slots[s] & 0x7FFF;
    if (!gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, obj, GM_OK_DEEP)) return false;
  }
  return true;
}

int32_t i32_at(const GebaeudeInst* g, int off) {
  int32_t v;
  memcpy(&v, g->Daten + off, 4);
  return v;
}

// T and D change their meaning with the mission: T may be a rank, a sum, a count or a percentage,
// D minutes or a talent level. The index is needed because timed and counted missions keep their
// state in auf_Aktive.
bool condition(int index, const AuftragDef& r, PlayerRecord* p) {
  const int T = r.target, D = r.second;
  switch (r.id) {
    case 0: case 42: return false;
    case 2: case 7: return gm_GetRankInGroup(p->Beruf) >= T;
    // The test goes into auf_CheckDauer() even when it fails, since only that call restarts the
    // waiting time.
    case 3: case 10: case 24: return auf_CheckDauer(index, p->Stand >= T, D) == 1;
    case 4: case 9: case 29: {
      int n = 0;
      // The factor is 1/42 and the cast cuts off the fraction: a talent value of 100 gives 2.38
      // and so level 2, 130 gives level 3. At least T talents must reach level D.
      for (uint8_t t : p->Talente) n += static_cast<int>(static_cast<float>(t) * 0.023809524f) >= D;
      return n >= T;
    }
    case 5: case 13: case 21: case 30: return units(gm_GetPlayerWealth(p->Slot)) >= T;
    case 8: {
      bool found = false;
      each_gebaeude(RESIDENCE, [&](GebaeudeInst* g) {
        // The residence must be occupied by the person, be above Prot 4 and carry the person's id
        // in its first four data bytes. The time stored right behind the id must then lie more
        // than D minutes back.
        if (found || g->Occupant != p->Slot || g->Prot <= 4 || i32_at(g, 0) != p->PlayerID) return;
        GameTime stored;
        memcpy(&stored, g->Daten + 4, sizeof stored);
        found = gm_TimeDiffMinutes(&stored, &gm_Now) > D;
      });
      return found;
    }
    case 11: case 19: case 28: case 40: return auf_Aktive[index].events >= T;
    case 12: {
      int type = gm_GetBetriebTypeOfBeruf(p->Beruf);
      if (type <= 0) return false;
      int n = 0;
      each_gebaeude(type, [&](GebaeudeInst* g) { n += g->Occupant == p->Slot && slots_filled(g); });
      return n >= 3;
    }
    case 15: case 16: case 17: case 18: case 34: case 35: return auf_CheckDauer(index, p->Amt == T, D) == 1;
    // The family totals must exceed the target, while wealth and cash need only reach it: with T
    // at 1000, a total of exactly 1000 is not enough here.
    case 20: case 25: case 36: return units(dyn_total(p, 14)) + units(dyn_total(p, 12)) > T;
    case 26: case 37: return units(dyn_total(p, 13)) > T;
    case 27: return units(dyn_total(p, 16)) > T;
    case 31: return units(gm_GetPlayerCurrency(p, gm_CurrentTown)) >= T;
    case 33: {
      int n = 0;
      each_gebaeude(0, [&](GebaeudeInst* g) { n += g->Prot == 7 && g->Occupant == p->Slot; });
      // The duration check stands first so that its clock runs or resets whatever the number of
      // buildings; swapped, a short count would skip it.
      return auf_CheckDauer(index, p->Stand >= T, D) == 1 && n > 2;
    }
    case 38:
      for (int type : {21, 20, 18}) {
        auf_Anteil a = auf_GebaeudeAnteil(p, type);
        // Each of the three types needs at least three buildings, all of them held by the person.
        if (a.total < 3 || a.held != a.total) return false;
      }
      return true;
    case 39: {
      auf_Anteil a = auf_GebaeudeAnteil(p, 19);
      // At least one building of type 19 must exist. Types 4 and 16 below pass with no building at
      // all, as 0 of 0 is held.
      if (a.total == 0 || a.held != a.total) return false;
      for (int type : {4, 16}) {
        auf_Anteil b = auf_GebaeudeAnteil(p, type);
        if (b.held != b.total) return false;
      }
      return true;
    }
    case 41: {
      int all = 0, same = 0;
      for (const PlayerRecord& o : gm_Players) {
        if (o.Slot == GM_NO_SLOT || o.Kind >= KIND_PERSON_LIMIT) continue;
        ++all;
        same += o.Faith == p->Faith;
      }
      // The float factor keeps the fraction: 2 of 3 persons give 66.67, which misses a target of
      // 67. The test on all avoids a division by zero.
      return all > 0 && same * 100.0f / all >= T;
    }
    case 43: {
      int held = 0;
      // One building of these types outside human hands fails the mission; otherwise the six
      // counts together must reach T.
      for (int type : {21, 20, 18, 22, 8, 9})
        if (!all_human(type, &held)) return false;
      return held >= T;
    }
    case 44: {
      bool ok = true;
      // No early return here: a failed type has to reach auf_CheckDauer() to reset the clock.
      for (int type : {11, 12, 13}) ok = ok && all_human(type, nullptr);
      return auf_CheckDauer(index, ok && T <= 3, D) == 1;
    }
    case 45: {
      TownStats s{};
      float v = sim_GetStats(&s);
      return v <= 0.1f && s.unemployment >= 0.3f && s.crime >= 0.3f && s.homelessness >= 0.3f;
    }
    case 46: {
      // Before round 10 the clock is left untouched, so no time is gathered in the early rounds.
      if (gm_Now.round < 10) return false;
      TownStats s{};
      sim_GetStats(&s);
      return auf_CheckDauer(index, !(T < s.actual), D) == 1;
    }
    case 47: return auf_GebaeudeAnteilMenschen(0).share >= T * 0.01f;
    case 48: {
      float out[10];
      return sim_GetLawWeightedFactor(out) == 0.0f;
    }
    case 49: {
      bool none = true;
      each_gebaeude(0, [&](GebaeudeInst* g) {
        // Empty buildings and slots without a record do not stand in the way; only an occupant of
        // KIND_MASTER does.
        const PlayerRecord* o = g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
        if (o && o->Kind == KIND_MASTER) none = false;
      });
      return none;
    }
    default:
      // Numbers below 50 without a case of their own, such as 1, 6 or 14, are decided by the money
      // total in word 15.
      if (r.id >= 50) return false;
      return units(dyn_total(p, 15)) > T;
  }
}
}  // namespace

// An all-zero start time means that the condition did not hold at the last check. The first check
// that finds it true stores the current time, and one that finds it false clears it again. With 60
// minutes, a condition true from 10:00 succeeds at 11:00, but a false check at 10:30 starts the
// wait anew. With -1 minutes it is enough that it holds now.
int auf_CheckDauer(int index, bool holds, int minutes) {
  if (index < 0 || index >= AUF_ACTIVE) return 0;
  GameTime& since = auf_Aktive[index].since;
  if (!holds) {
    since = GameTime{};
    return 0;
  }
  const GameTime zero{};
  if (memcmp(&since, &zero, sizeof since) == 0) since = gm_Now;
  if (minutes == -1) return 1;
  return gm_TimeDiffMinutes(&since, &gm_Now) >= minutes ? 1 : 0;
}

// A null person holds nothing but still gets the total. Without buildings of the type the share
// stays 0 instead of dividing by zero; 2 of 5 give 0.4.
auf_Anteil auf_GebaeudeAnteil(const PlayerRecord* p, int type) {
  auf_Anteil a{0, 0, 0.0f};
  each_gebaeude(type, [&](GebaeudeInst* g) {
    ++a.total;
    a.held += p && g->Occupant == p->Slot;
  });
  if (a.total) a.share = static_cast<float>(a.held) / static_cast<float>(a.total);
  return a;
}

auf_Anteil auf_GebaeudeAnteilMenschen(int type) {
  auf_Anteil a{0, 0, 0.0f};
  each_gebaeude(type, [&](GebaeudeInst* g) {
    ++a.total;
    // Unoccupied buildings count in the total but not as held, so a single empty one keeps
    // all_human() from passing.
    a.held += g->Occupant != GM_NO_SLOT && human(g->Occupant);
  });
  if (a.total) a.share = static_cast<float>(a.held) / static_cast<float>(a.total);
  return a;
}

int auf_CheckAuftrag(int index) {
  if (index < 0 || index >= AUF_ACTIVE) return 0;
  const ActiveAuftrag& e = auf_Aktive[index];
  const AuftragDef* r = auf_GetAuftragDef(e.id);
  // No game runs while no person is alive.
  if (!r || gm_LivePlayers <= 0) return 0;
  const int mode = auf_GetAuftragMode();
  // The cheat fulfils one mission per setting, as the flag is cleared by the check that uses it.
  // In modes outside 0 to 5 it stays set.
  if (auf_CheatErfuellt == 1 && mode >= 0 && mode <= 5) {
    auf_CheatErfuellt = 0;
    return 1;
  }
  PlayerRecord* p = gm_GetPlayerById(e.person);
  if (!p) return 0;
  return condition(index, *r, p) ? 1 : 0;
}

int auf_CountAuftragEvent(const PlayerRecord* p, int event) {
  if (!p) return 0;
  if (event != 11 && event != 19 && event != 23 && event != 28 && event != 40) return 0;
  int i = auf_FindAuftragOf(p->PlayerID);
  if (i < 0) return 0;
  // The event number is the id of the mission that counts it. An event that does not match the
  // person's mission changes nothing, yet the call still returns 1.
  if (auf_Aktive[i].id == event) ++auf_Aktive[i].events;
  return 1;
}
