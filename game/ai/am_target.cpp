// The target list of the thinking person (up to 32 persons from the offices
// around it) and the target searches of the hostile and political methods:
// the rival first, then the list in a shuffled round robin, or the whole
// person or building table in a random stride that visits every slot once.
#include <cstring>

#include "ai.h"
#include "ai_later.h"
#include "am.h"
#include "amt.h"
#include "gm.h"
#include "gm_relations.h"

// Shared state of the list searches: am_BuildTargetList fills it for one person, and am_NextTarget
// hands out entries while moving its cursor. It has to be rebuilt for the person whose turn it is
// before a list search runs, since the entries hold sympathies relative to that person. The public
// searches are thin wrappers: find_n and find_single set up the filter and try the rival, then
// call from_list or from_table through a function pointer. Peer and building searches walk their
// tables on their own and leave the list alone.
TargetList am_TargetList;

namespace {

// A stride must share no factor with the table size, or the walk would return to its start early.
// For 768 slots that means odd and not divisible by 3; the upper eight mirror the lower ones (745
// + 23 = 768) and so walk backwards.
const int k_person_strides[16] = {1, 5, 7, 11, 13, 17, 19, 23, 745, 749, 751, 755, 757, 761, 763, 767};
// The same idea for 256 slots, where any odd stride will do: 255 is a step of -1, 237 a step of
// -19.
const int k_building_strides[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};
const int k_list_primes[11] = {1, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31};

// MAX_TARGETS bounds find_n, which fills one Excluded entry per target.
enum { KIND_MASTER = 5, KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, MAX_TARGETS = 3 };

bool used(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT; }
// The clamp keeps the sympathy bonus computed from it between 0 and 20.
int difficulty() {
  int d = gm_Opt.difficulty;
  return d < 0 ? 0 : d > 4 ? 4 : d;
}

TargetEntry* find_entry(const PlayerRecord* p) {
  for (int i = 0; i < am_TargetList.count; ++i)
    if (am_TargetList.entries[i].person == p) return &am_TargetList.entries[i];
  return nullptr;
}

// Null persons, the owner and anything beyond AM_TARGETS are dropped silently, so callers can pass
// lookup results unchecked. Duplicates are not detected here; passes that may meet a person twice
// call find_entry first.
void append(PlayerRecord* owner, PlayerRecord* p, int32_t category) {
  TargetList& t = am_TargetList;
  if (!p || p == owner || t.count >= AM_TARGETS) return;
  t.entries[t.count++] = TargetEntry{p, gm_GetSympathy(p->Slot, owner->Slot, 1), category};
}

// Both level bounds are inclusive; 0 to 99 is used where the level should not matter.
void append_group(PlayerRecord* owner, int group, int32_t category, int level_lo, int level_hi) {
  OfficeSlot seats[6];
  int n = amt_ListHeldSlotsByGroup(group, 6, seats);
  for (int i = 0; i < n; ++i) {
    int lv = amt_GetOfficeLevel(seats[i].type);
    if (lv < level_lo || lv > level_hi) continue;
    append(owner, gm_GetPlayerById(seats[i].holder), category);
  }
}

void prepare_filter(PersonFilter* f, uint32_t conditions) {
  memset(f, 0, sizeof *f);
  f->Conditions = conditions;
  f->Options = OB_FO_EXCLUDED_PERSONS;
  // Zero from the memset would name slot 0, a valid person, so the unused entries get 0xFFFF.
  for (uint16_t& s : f->Excluded) s = 0xFFFF;
}

// False means that sympathy is not looked at: for the full 0 to 100, but also for an empty or
// reversed range such as 50 to 50 or 60 to 30. Only the table walks ask this; from_list compares
// in every case.
bool range_active(float min, float max) { return (min > 0.0f || max < 100.0f) && min < max; }

// The rival of the turn as the first target, when it passes the filter.
bool rival_first(PlayerRecord* p, uint32_t condition, PersonFilter* f, int16_t* out) {
  if (!g_CurRival) return false;
  // The rival is judged without this condition bit and without the sympathy range. The changed
  // Conditions stay in the filter, so the callers set them again before searching on.
  f->Conditions = condition & ~0x08000000u;
  if (!ob_IsPersonSelectable(p->Slot, g_CurRival->Slot, f)) return false;
  out[0] = static_cast<int16_t>(g_CurRival->Slot);
  return true;
}

// Looks at no more than count entries. The cursor is not reset, so the next search continues
// behind the person found here, which spreads the targets over the list.
bool from_list(PlayerRecord* p, PersonFilter* f, float min, float max, int16_t* out) {
  TargetList& t = am_TargetList;
  for (int k = 0; k < t.count; ++k) {
    TargetEntry* e = am_NextTarget();
    if (!e->person) return false;
    if (e->sympathy < min || e->sympathy > max) continue;
    if (!ob_IsPersonSelectable(p->Slot, e->person->Slot, f)) continue;
    *out = static_cast<int16_t>(e->person->Slot);
    return true;
  }
  return false;
}

bool from_table(PlayerRecord* p, PersonFilter* f, float min, float max, int16_t* out) {
  int slot = ai_Random(GM_PLAYERS);
  int stride = k_person_strides[ai_Random(16)];
  bool ranged = range_active(min, max);
  // With slot 760 and stride 13 in a table of 768, the next slot is 773 % 768 = 5.
  for (int k = 0; k < GM_PLAYERS; ++k, slot = (slot + stride) % GM_PLAYERS) {
    if (!ob_IsPersonSelectable(p->Slot, slot, f)) continue;
    if (ranged) {
      float s = gm_GetSympathy(slot, p->Slot, 1);
      if (s < min || s > max) continue;
    }
    *out = static_cast<int16_t>(slot);
    return true;
  }
  return false;
}

typedef bool (*SearchFn)(PlayerRecord*, PersonFilter*, float, float, int16_t*);

// All or nothing: one target that cannot be found makes the result 0, though out may already hold
// earlier ones. Asking for 0 targets succeeds.
int find_n(PlayerRecord* p, int n, const uint32_t* conditions, float min, float max, int16_t* out,
           SearchFn search) {
  if (!p || n < 0 || n > MAX_TARGETS || (n > 0 && (!conditions || !out))) return 0;
  PersonFilter f;
  prepare_filter(&f, n ? conditions[0] : 0);
  int i = 0;
  if (n > 0 && rival_first(p, conditions[0], &f, out)) i = 1;
  for (; i < n; ++i) {
    f.Conditions = conditions[i];
    // Keeps the targets distinct: without a rival, the person itself goes into entry 0, the first
    // target into entry 1 and the second into entry 2.
    f.Excluded[i] = static_cast<uint16_t>(i == 0 ? p->Slot : out[i - 1]);
    if (!search(p, &f, min, max, &out[i])) return 0;
  }
  return 1;
}

int find_single(PlayerRecord* p, uint32_t conditions, uint32_t w1, uint32_t w2, float min, float max,
                int16_t* out, SearchFn search) {
  if (!p || !out) return 0;
  PersonFilter f;
  prepare_filter(&f, conditions);
  // The two words are the four excluded slots, two to a word.
  f.Excluded[0] = static_cast<uint16_t>(w1 & 0xFFFF);
  // A w1 of 0x00070003 excludes slots 3 and 7. All four entries are overwritten, so a caller has
  // to put 0xFFFF into a half it does not use.
  f.Excluded[1] = static_cast<uint16_t>(w1 >> 16);
  f.Excluded[2] = static_cast<uint16_t>(w2 & 0xFFFF);
  f.Excluded[3] = static_cast<uint16_t>(w2 >> 16);
  // Comes after the exclusions are set, so an excluded rival is held to them as well.
  if (rival_first(p, conditions, &f, out)) return 1;
  f.Conditions = conditions;
  return search(p, &f, min, max, out) ? 1 : 0;
}

}  // namespace

void am_BuildTargetList(PlayerRecord* p) {
  TargetList& t = am_TargetList;
  // Emptied before the checks, so a null person leaves an empty list instead of the previous
  // person's.
  memset(&t, 0, sizeof t);
  t.stride = 1;
  if (!p || p->Slot >= GM_PLAYERS) return;
  if (p->Amt == 0) {
    for (int g = 1; g <= 3; ++g) append_group(p, g, 64, 0, 2);
  } else {
    int L = amt_GetOfficeLevel(p->Amt), G = amt_GetOfficeGroup(p->Amt);
    // Group numbers to add, 0 meaning none. A person of group 2 and level 3 gets chosen {1, 3} and
    // further {4, 5}, the latter limited to levels 2 to 4.
    int chosen[2] = {0, 0}, further[3] = {0, 0, 0}, higher[3] = {0, 0, 0};
    if (G >= 1 && G <= 3) {
      int k = 0;
      for (int g = 1; g <= 3; ++g)
        if (g != G) chosen[k++] = g;
      if (L == 3) further[0] = 4, further[1] = 5;
    } else if (G == 4 || G == 5) {
      chosen[0] = G == 4 ? 5 : 4;
      if (L == 6) further[0] = 6;
      if (L == 4) higher[0] = 1, higher[1] = 2, higher[2] = 3;
    } else if (L == 7) {
      higher[0] = 4, higher[1] = 5;
    }
    append_group(p, G, 16, 0, 99);
    for (int g : chosen)
      if (g) append_group(p, g, 1, 0, 99);
    if (L == 3 || L == 6)
      for (int g : further)
        if (g) append_group(p, g, 64, L - 1, L + 1);
    if (L == 4 || L == 7)
      for (int g : higher)
        if (g) append_group(p, g, 128, L - 1, L + 1);
  }
  if (p->Amt3) {
    PlayerRecord* colleagues[6];
    int n = amt_ListActableColleagues(p->Amt3, 6, colleagues);
    for (int i = 0; i < n; ++i) {
      // Someone already listed only gains category bits: an entry from the own group (16) who is a
      // colleague (2) and has the same Amt3 (4) ends at 22.
      if (TargetEntry* e = find_entry(colleagues[i])) e->category += 2;
      else append(p, colleagues[i], 2);
    }
  }
  if (p->Amt3 || p->Kind == KIND_MASTER) {
    // Runs last and in table order, so when the list is nearly full the office holders and
    // colleagues already have their places and low slots take the rest.
    for (PlayerRecord& q : gm_Players) {
      if (!used(q) || &q == p) continue;
      int32_t bits = (p->Kind == KIND_MASTER && q.Kind >= 5 && q.Kind <= 7) ? 1 : 0;
      if (q.Amt3 == p->Amt3) bits += 4;
      if (!bits) continue;
      if (TargetEntry* e = find_entry(&q)) e->category += bits;
      else append(p, &q, bits);
    }
  }
  // From 20 at difficulty 0 down to 0 at 4. At difficulty 1 a human with sympathy 30 is listed
  // with 45, and a list search with a maximum of 40 passes over that person. Only the list's copy
  // is raised.
  float bonus = 5.0f * static_cast<float>(4 - difficulty());
  for (int i = 0; i < t.count; ++i) {
    int k = t.entries[i].person->Kind;
    if (k == KIND_LOCAL_HUMAN || k == KIND_REMOTE_HUMAN) t.entries[i].sympathy += bonus;
  }
  if (t.count <= 3) {
    t.cursor = 0;
    t.stride = 1;
    return;
  }
  t.cursor = ai_Random(t.count);
  // Counts the strides below the list size: 12 entries allow 1, 3, 5, 7 and 11. At least 4 entries
  // are left at this point, so the random draw has two or more to pick from.
  int primes = 0;
  while (primes < 11 && k_list_primes[primes] < t.count) ++primes;
  t.stride = k_list_primes[ai_Random(primes)];
  if (t.stride > 1 && t.count % t.stride == 0) t.stride += ai_Random(2) ? 1 : -1;
}

TargetEntry* am_NextTarget() {
  TargetList& t = am_TargetList;
  // Never returns null: an empty list yields entry 0, whose person is null after a build, and
  // from_list tests for that.
  if (t.count <= 0) return &t.entries[0];
  // Returns the current entry and then advances. Five entries with stride 3 come out as 0, 3, 1,
  // 4, 2.
  int c = t.cursor < 0 || t.cursor >= t.count ? 0 : t.cursor;
  t.cursor = (c + t.stride) % t.count;
  return &t.entries[c];
}

int amt_FindTargetFromList(PlayerRecord* p, int n, const uint32_t* conditions, float min, float max,
                           int16_t* out) {
  return find_n(p, n, conditions, min, max, out, from_list);
}
int amt_FindTargetFromListSingle(PlayerRecord* p, uint32_t conditions, uint32_t w1, uint32_t w2, float min,
                                 float max, int16_t* out) {
  return find_single(p, conditions, w1, w2, min, max, out, from_list);
}
int amt_FindTargets(PlayerRecord* p, int n, const uint32_t* conditions, float min, float max, int16_t* out) {
  return find_n(p, n, conditions, min, max, out, from_table);
}
int amt_FindTarget(PlayerRecord* p, uint32_t conditions, uint32_t w1, uint32_t w2, float min, float max,
                   int16_t* out) {
  return find_single(p, conditions, w1, w2, min, max, out, from_table);
}

// Collects up to count persons and returns how many it found, which may be fewer. Unlike the other
// person searches it gives the rival no precedence.
int amt_FindPeerTargets(PlayerRecord* p, int count, uint32_t conditions, float min, float max, uint16_t* out) {
  if (!p || count <= 0 || !out) return 0;
  PersonFilter f;
  prepare_filter(&f, conditions);
  int own = gm_GetAmtLevel(p->Slot, false);
  bool ranged = range_active(min, max);
  int slot = ai_Random(GM_PLAYERS);
  int stride = k_person_strides[ai_Random(16)];
  int found = 0;
  for (int k = 0; k < GM_PLAYERS && found < count; ++k, slot = (slot + stride) % GM_PLAYERS) {
    const PlayerRecord& q = gm_Players[slot];
    if (!used(q) || q.Kind == 5 || q.Kind == 7 || q.Kind == 8 || q.Kind == 9) continue;
    if (!ob_IsPersonSelectable(p->Slot, slot, &f)) continue;
    int d = gm_GetAmtLevel(slot, false) - own;
    // Up to four levels apart in either direction passes: from level 3, a 7 still counts and an 8
    // does not.
    if (d <= -5 || d >= 5) continue;
    if (ranged) {
      float s = gm_GetSympathy(slot, p->Slot, 1);
      if (s < min || s > max) continue;
    }
    out[found++] = static_cast<uint16_t>(slot);
  }
  return found;
}

int amt_FindBuildingTarget(PlayerRecord* p, int building_type, uint32_t conditions, float min, float max,
                           int32_t* out) {
  // Set before the other checks, so a caller with a valid out reads -1 after any failure.
  if (out) *out = -1;
  if (!p || !out || !lpGebaeudeINST) return 0;
  bool ranged = range_active(min, max);
  // The condition bits are the building type mask, the type byte the
  // occupant mode; hidden buildings never qualify.
  PersonFilter f;
  memset(&f, 0, sizeof f);
  f.TypeMask = conditions | OB_MASK_NOT_HIDDEN;
  f.OccupantMode = static_cast<uint8_t>(building_type);
  int i = ai_Random(GM_GEB_INST);
  int stride = k_building_strides[ai_Random(16)];
  for (int k = 0; k < GM_GEB_INST; ++k, i = (i + stride) % GM_GEB_INST) {
    const GebaeudeInst& g = lpGebaeudeINST[i];
    if (!g.Prot || !ob_FilterObject(p, &f, &g)) continue;
    if (ranged) {
      // Occupant is a person slot only below GM_PLAYERS. A building without one has no sympathy to
      // compare, so it can be found only when no range is active.
      if (g.Occupant >= GM_PLAYERS) continue;
      float s = gm_GetSympathy(g.Occupant, p->Slot, 1);
      if (s < min || s > max) continue;
    }
    *out = g.GebID;
    return 1;
  }
  return 0;
}

// The mask wraps any index into the table: 17 gives entry 1, and -1 gives entry 15.
int am_BuildingStride(int i) { return k_building_strides[i & 15]; }
