// Relations between persons: opinions and their changes by command 27,
// sympathy, donations, the round report and the upgrade tree.
#include "gm_relations.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "amt.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "gs.h"
#include "he.h"
#include "sv_control.h"

namespace {

// GM_NO_SLOT marks an empty record, so loops over gm_Players test this before they use p.Slot as
// an index into the opinion matrices.
bool used(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT; }
bool valid_slot(int s) { return s >= 0 && s < GM_PLAYERS; }

// Takes an int so that callers can form the sum before it is narrowed: 120 + 20 arrives as 140 and
// is stored as 127, where an int8_t would have wrapped.
int8_t clamp_opinion(int v) {
  return static_cast<int8_t>(v < GM_OPINION_MIN ? GM_OPINION_MIN : v > GM_OPINION_MAX ? GM_OPINION_MAX : v);
}
float clamp100(float v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

// The decay bounds of a difficulty level: above `high` an opinion steps down
// by `down`, below `low` it steps up by `up`.
struct DecayRow {
  int high, down, low, up;
};
// Indexed by difficulty level 0 to 4. At level 2 an opinion of 71 falls to 59 and one of -96 rises
// to -89, while values from -95 to 70 stay as they are.
constexpr DecayRow kDecay[5] = {
    {100, -4, -75, 11}, {85, -8, -85, 9}, {70, -12, -95, 7}, {55, -16, -105, 5}, {40, -20, -115, 3},
};

}  // namespace

// ------------------------------------------------------------- opinions

int gm_GetRelation(int a, int b) {
  // The range test comes before the equality test, so two equal slots outside the table give 0 and
  // not 127.
  if (!valid_slot(a) || !valid_slot(b)) return 0;
  if (a == b) return GM_OPINION_MAX;
  return gm_Opinion[a][b];
}

// Each call moves an opinion at most one step, and a step may carry it past the bound into the
// resting band: at level 1, 90 becomes 82 and then stays there. Levels outside 0..4 use the
// nearest row.
void gm_DecayOpinions(int32_t level) {
  const DecayRow& d = kDecay[level < 0 ? 0 : level > 4 ? 4 : level];
  bool in_use[GM_PLAYERS];
  for (int i = 0; i < GM_PLAYERS; ++i) in_use[i] = used(gm_Players[i]);
  for (int a = 0; a < GM_PLAYERS; ++a) {
    if (!in_use[a]) continue;
    int8_t* row = gm_Opinion[a];
    for (int b = 0; b < GM_PLAYERS; ++b) {
      if (!in_use[b] || a == b) continue;
      int v = row[b];
      if (v > d.high) v += d.down;
      else if (v < d.low) v += d.up;
      else continue;
      row[b] = clamp_opinion(v);
    }
  }
}

// Decay is handled before the persons are looked up, so it ignores both ids. Every other mode
// needs both persons to exist, even when it uses only one of them, and an unknown mode changes
// nothing yet still returns 0.
int gm_ExecChangeOpinion(int32_t a_id, int32_t b_id, int32_t delta, int32_t mode, float scale,
                         int32_t level) {
  if (mode == GM_OPINION_DECAY) {
    gm_DecayOpinions(level);
    return 0;
  }
  PlayerRecord* a = gm_GetPlayerById(a_id);
  PlayerRecord* b = gm_GetPlayerById(b_id);
  if (!a || !b) return 1;
  int ia = a->Slot, ib = b->Slot;
  if (!valid_slot(ia) || !valid_slot(ib)) return 1;
  // A delta from the wire is any int32; clamp it first so that the sum
  // cannot overflow.
  int d = delta < -255 ? -255 : delta > 255 ? 255 : delta;
  // Both are references into the matrices, so the assignments below write A's opinion of B and A's
  // memory of B in place.
  int8_t& m = gm_Opinion[ia][ib];
  int8_t& r = gm_OpinionMemory[ia][ib];
  switch (mode) {
    case GM_OPINION_ADD:
      m = clamp_opinion(m + d);
      break;
    // The memory takes in the resulting opinion, not the delta. From -20 a delta of -10 gives -30
    // and adds all of it to the memory; from 20 a delta of 10 gives 30 and adds only half, 15. A
    // delta of 0 counts as a rise.
    case GM_OPINION_REMEMBER: {
      m = clamp_opinion(m + d);
      int e = m;
      if (d >= 0) e /= 2;
      r = clamp_opinion(r + e);
      break;
    }
    case GM_OPINION_FORGET:
      r = 0;
      m = clamp_opinion(m + d);
      break;
    // Works on B's whole column of the memory matrix; A and the delta play no part here.
    case GM_OPINION_SCALE_MEMORY: {
      // Everybody's memory of B fades, except that of the person B pursues
      // as a computer master.
      for (const PlayerRecord& p : gm_Players) {
        // A Target of -1 means that B pursues nobody, and then no one is exempt.
        if (!used(p) || (b->Target != -1 && p.PlayerID == b->Target)) continue;
        int8_t& mem = gm_OpinionMemory[p.Slot][ib];
        // The cast cuts towards zero, so a memory of 25 scaled by 0.5 becomes 12 and one of -25
        // becomes -12.
        mem = clamp_opinion(static_cast<int>(mem * scale));
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

// ------------------------------------------------------------- sympathy

static PlayerRecord* slot_person(int s) { return valid_slot(s) ? gm_GetPlayerBySlot(s) : nullptr; }

// Clears the record first, so its fields read as zero when there is no office (code 0) or the
// lookup fails.
static bool office_type(int code, amt_OfficeType* t) {
  memset(t, 0, sizeof *t);
  return code != 0 && amt_GetOfficeTypeInfo(code, t) != 0;
}

// Without an installed service no item counts as active. The bool result is multiplied by the
// bonus points in gm_GetSympathy, so it must stay 0 or 1.
static bool item(const PlayerRecord* p, int prot) {
  return gm_Svc.item_active && gm_Svc.item_active(p, prot);
}

// Starts from A's opinion of B, adds values from buildings tied to A, then B's office, A's active
// items and finally A's illnesses. The result is directional: swapping the slots generally gives
// another value.
float gm_GetSympathy(int ia, int ib, int with_office) {
  if (ia == ib) return 100;
  PlayerRecord* a = slot_person(ia);
  PlayerRecord* b = slot_person(ib);
  if (!a || !b) return 0;
  float g = 0;
  if (GebaeudeInst* home = gm_GetResidence(a)) g += gm_GetGebaeudeSlotValue(home, 4, true);
  amt_OfficeType ta;
  if (office_type(a->Amt, &ta) && ta.group == 4)
    if (GebaeudeInst* hall = gm_GetTownGebaeude(1)) g += gm_GetGebaeudeSlotValue(hall, 4, false);
  // Zunft values 30 to 33 select town buildings 2 to 5. A building with flag bit 0 set adds
  // nothing.
  if (a->Zunft >= 30 && a->Zunft <= 33)
    if (GebaeudeInst* hall = gm_GetTownGebaeude(a->Zunft - 28); hall && !(hall->Flags & 1))
      g += gm_GetGebaeudeSlotValue(hall, 4, false);
  // Shifts the opinion from -127..127 to 0..254 and scales it to about 0..99.6, so a neutral
  // opinion of 0 gives about 49.8 before the building values are added.
  float h = (gm_Opinion[ia][ib] + 127) * 0.003921569f * 100 + g;
  amt_OfficeType tb;
  bool b_office = office_type(b->Amt, &tb);
  // The office's prestige helps when both share a faith and hurts otherwise. The clamp belongs to
  // this branch only: a raw 110 is cut to 100 here before items and illness count, but without the
  // office it keeps its surplus, which can absorb later penalties.
  if (with_office) {
    float o = b_office ? tb.prestige : 0;
    if (o != 0 && he_GetGesetz(2) == 2) o *= 0.75f;
    h = a->Faith == b->Faith ? h + o : h - o;
    h = clamp100(h);
  }
  // The level of B's office decides which of A's items help. This applies even when with_office is
  // 0, since that switch governs only the prestige.
  if (b_office) {
    int level = tb.level;
    if (level >= 1 && level <= 3) {
      h += 10 * item(a, 341) + 10 * item(a, 349);
    } else if (level >= 4 && level <= 7) {
      h += 10 * item(a, 343) + 8 * item(a, 351);
    } else if (level == 8 || level == 9) {
      h += 7 * item(a, 345) + 7 * item(a, 357) + 15 * item(a, 358);
    }
  }
  if (GebaeudeInst* work = gm_GetWorkplace(b); work && work->Occupant == a->Slot && item(a, 363)) h += 7;
  int ill5 = gm_GetKrankheitLevel(a->Krankheiten, 5);
  int ill8 = gm_GetKrankheitLevel(a->Krankheiten, 8);
  // Illness 5 counts only between persons of different sex, illness 8 towards everybody. Each
  // level costs 3 points, so level 2 takes off 6.
  if (a->Sex != b->Sex && ill5 > 0) h -= 3.0f * ill5;
  if (ill8 > 0) h -= 3.0f * ill8;
  return clamp100(h);
}

// The whole-number sympathy the building and credit code read, -1 for
// persons that are not known.
int gm_GetSympathy(const PlayerRecord* who, const PlayerRecord* towards) {
  if (!who || !towards || !used(*who) || !used(*towards)) return -1;
  // The cast drops the fraction, so 59.9 is reported as 59; the office is included.
  return static_cast<int>(gm_GetSympathy(who->Slot, towards->Slot, 1));
}

// Entries of -1 and ids without a person are left out of both the sum and the count, so they do
// not pull the mean down. Sympathies of 60 and 80 give 0.7.
float gm_GetAverageSympathy(int a, int n, const int32_t* ids) {
  float sum = 0;
  int count = 0;
  for (int i = 0; ids && i < n; ++i) {
    if (ids[i] == -1) continue;
    PlayerRecord* p = gm_GetPlayerById(ids[i]);
    if (!p) continue;
    sum += gm_GetSympathy(a, p->Slot, 0);
    ++count;
  }
  return count ? sum / count / 100 : 0.5f;
}

// The opinion that changes is that of the person in the slot, the reverse of
// gm_ChangeOpinionOfAll. A request counts as posted when it returns 0 or more.
int gm_ChangeOpinionOfOfficials(int slot, int32_t amount) {
  PlayerRecord* who = slot_person(slot);
  if (!who) return 0;
  int posted = 0;
  for (const PlayerRecord& p : gm_Players)
    if (used(p) && p.Amt != 0 && cm_RequestChangeOpinion(who->PlayerID, p.PlayerID, amount, GM_OPINION_REMEMBER) >= 0)
      ++posted;
  return posted;
}

bool gm_CheckBestechung(int a, int b, int32_t amount, int32_t price) {
  // The draw comes first so that every machine draws alike, whatever the price.
  float r = gm_RandFloat();
  // Guards the division below. When the amount equals the price and sympathy is 50, the bribe
  // succeeds if the draw is below 0.35; at twice the price the limit is 0.85.
  if (price <= 0) return false;
  return r + 0.15f < gm_GetSympathy(a, b, 1) * 0.01f * amount / price;
}

// ------------------------------------------------------------ donations

int gm_GetSpendenRang(int slot, int32_t amount) {
  if (!valid_slot(slot)) return 0;
  // Added in 64 bits, since two large int32 sums could overflow.
  int64_t mine = static_cast<int64_t>(gm_Players[slot].Spenden) + amount;
  int rank = 1;
  // Equal sums count as ahead. If others gave 500 and 300 and this person would reach 300, the
  // rank is 3. Persons of Kind 10 and above do not compete.
  for (const PlayerRecord& p : gm_Players)
    if (used(p) && p.Slot != slot && p.Kind < 10 && p.Spenden >= mine) ++rank;
  return rank;
}

void gm_GetTopSpender(uint16_t out_slots[5], int32_t out_sums[5]) {
  for (int i = 0; i < 5; ++i) out_slots[i] = GM_NO_SLOT, out_sums[i] = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (!used(p) || p.Kind >= 10) continue;
    // A full list keeps out every sum not above its last one at once.
    if (out_slots[4] != GM_NO_SLOT && p.Spenden <= out_sums[4]) continue;
    // Insert behind every equal sum, so that the lower slot stays first.
    int at = 0;
    while (at < 5 && out_slots[at] != GM_NO_SLOT && out_sums[at] >= p.Spenden) ++at;
    if (at >= 5) continue;
    // Shifts from the end so that no entry is overwritten before it is copied; in a full list the
    // last one drops out.
    for (int k = 4; k > at; --k) out_slots[k] = out_slots[k - 1], out_sums[k] = out_sums[k - 1];
    out_slots[at] = p.Slot;
    out_sums[at] = p.Spenden;
  }
}

// ---------------------------------------------------------- round report

int gm_CollectRoundReport(int slot, gm_RoundReport* out) {
  if (!out) return 0;
  // Cleared before the person is looked up, so an unknown slot leaves an empty report rather than
  // old contents.
  memset(out, 0, sizeof *out);
  PlayerRecord* p = slot_person(slot);
  if (!p) return 0;
  // Stops at the first building the person both occupies and runs as master, so the bonus is given
  // once however many there are.
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && !out->bonus; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || g->Occupant != slot) continue;
    gm_Personal staff;
    gm_GetGebaeudePersonal(g, &staff);
    if (staff.master == slot) out->bonus = GM_MASTER_BONUS;
  }
  out->total = out->bonus;
  for (int i = 0; i < HE_REPORT_LINES && out->count < GM_REPORT_LINES; ++i) {
    he_ReportLine line;
    memset(&line, 0, sizeof line);
    // The first index without a line ends the list, while lines of other persons are merely
    // skipped.
    if (!he_GetReportLine(i, &line)) break;
    if (!line.record || line.slot != slot) continue;
    gm_ReportLine& r = out->lines[out->count++];
    r.record = line.record;
    r.line = i + 1;
    r.text = line.text ? i + 1 : 0;
    if (line.has_amount) {
      r.amount = line.amount;
      // Amounts enter the balance with their sign reversed: lines of 100 and -30 leave money at
      // -70.
      out->money -= line.amount;
    }
    memcpy(&r.time, line.time, sizeof r.time);
  }
  return 0;
}

// ---------------------------------------------------------- upgrade tree

gm_TechNode gm_TechNodes[GM_TECH_NODES];
// Only this many leading entries of gm_TechNodes are valid. Lookups and refreshes stop here, so
// setting it to 0 empties the tree.
int gm_TechNodeCount;
int gm_TechRows;

// Gives -1 both for "no prerequisite" and for one that is not a node of this room. Indices change
// whenever the layout sorts, so look them up again instead of keeping them.
static int node_of(int prot) {
  if (prot <= 0) return -1;
  for (int i = 0; i < gm_TechNodeCount; ++i)
    if (gm_TechNodes[i].prot == prot) return i;
  return -1;
}

// Depth of a node by its prerequisites; a loop in broken data counts as 0.
static int node_depth(int i, int guard) {
  // The depth is the longest chain of prerequisites: if B needs A, and C needs both A and B, they
  // get 0, 1 and 2. Computed depths are kept in the node, with 0xFFFF meaning not yet known, and
  // guard bounds the recursion.
  gm_TechNode& n = gm_TechNodes[i];
  if (n.depth != 0xFFFF) return n.depth;
  if (guard > GM_TECH_NODES || n.pre1 <= 0) return 0;
  int d = 0;
  int p1 = node_of(n.pre1), p2 = node_of(n.pre2);
  if (p1 >= 0) d = 1 + node_depth(p1, guard + 1);
  if (p2 >= 0) d = std::max(d, 1 + node_depth(p2, guard + 1));
  n.depth = static_cast<uint16_t>(d);
  return d;
}

// Collects the slots that follow the room's own slot in the prototype, sorts them into rows by
// depth, places each row under its prerequisites and finally fits everything into the area. It
// rewrites the shared node table, so states and drawing must come after it.
int gm_LayoutTechTree(GebaeudeInst* g, const ObjektInst* room, int w, int h) {
  gm_TechNodeCount = 0;
  gm_TechRows = 0;
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp || !room) return 0;
  int used_slots = gp->UsedSlots > 64 ? 64 : gp->UsedSlots;
  int start = 0;
  for (int s = 0; s < used_slots; ++s)
    if ((gp->Slots[s] & 0x7FFF) == room->ObjProt) {
      start = s + 1;
      break;
    }
  for (int s = start; s < used_slots && gm_TechNodeCount < GM_TECH_NODES; ++s) {
    uint16_t v = gp->Slots[s];
    // A 0 ends the slot list, whereas 0xFFFF is only a gap. Both are tested before the top bit is
    // masked off, because the mask would turn 0xFFFF into 0x7FFF.
    if (v == 0) break;
    if (v == 0xFFFF) continue;
    // The next room ends this room's slots. Seen from the outer room, the
    // side rooms that can be built (kind 6) are upgrades of their own.
    int kind = gm_ObjKind(v & 0x7FFF);
    if (kind == 2 || (kind == 6 && room->ObjProt != OBJ_OUTER_ROOM)) break;
    gm_TechNode& n = gm_TechNodes[gm_TechNodeCount++];
    n.prot = v & 0x7FFF;
    n.pre1 = gp->Prereq[s][0];
    n.pre2 = gp->Prereq[s][1];
    n.depth = 0xFFFF;
    n.x = n.y = 0;
    for (int32_t& o : n.objects) o = -1;
    n.shown = 255;
  }
  int n = gm_TechNodeCount;
  if (!n) return 0;
  for (int i = 0; i < n; ++i) node_depth(i, 0);
  // node_depth returns 0 for a node without prerequisites but does not store it. Left at 0xFFFF,
  // such nodes would sort to the end and spoil the row count.
  for (int i = 0; i < n; ++i)
    if (gm_TechNodes[i].depth == 0xFFFF) gm_TechNodes[i].depth = 0;
  // Puts prerequisites before the nodes that need them, which the placing below relies on; being
  // stable, it keeps slot order within a row.
  std::stable_sort(gm_TechNodes, gm_TechNodes + n,
                   [](const gm_TechNode& a, const gm_TechNode& b) { return a.depth < b.depth; });
  int rows = gm_TechNodes[n - 1].depth + 1;
  gm_TechRows = rows;

  int m = 0;
  while (m < n && gm_TechNodes[m].depth == 0) ++m;
  // Splits the width into m equal parts and centres one root in each, x being 24 left of the
  // centre. With w = 480 and m = 2, t is 120 and the roots stand at 96 and 336.
  int t = w / (2 * m);
  for (int i = 0; i < m; ++i) gm_TechNodes[i].x = t - 24 + 2 * t * i;

  int begin = m;
  for (int row = 1; row < rows; ++row) {
    int end = begin;
    while (end < n && gm_TechNodes[end].depth == row) ++end;
    for (int i = begin; i < end; ++i) {
      gm_TechNode& node = gm_TechNodes[i];
      int sum = 0, count = 0;
      // Only nodes of earlier rows count, as their x is final by now. Prerequisites at 96 and 336
      // put the node at 216.
      for (int pre : {node.pre1, node.pre2}) {
        int k = node_of(pre);
        if (k >= 0 && k < begin) sum += gm_TechNodes[k].x, ++count;
      }
      node.x = count ? sum / count : 0;
    }
    // Brings nodes with the same x side by side, which both the grouping and the gap pass below
    // need.
    std::stable_sort(gm_TechNodes + begin, gm_TechNodes + end,
                     [](const gm_TechNode& a, const gm_TechNode& b) { return a.x < b.x; });
    for (int i = begin; i < end;) {
      int k = 1;
      while (i + k < end && gm_TechNodes[i + k].x == gm_TechNodes[i].x) ++k;
      if (k > 1) {
        // Nodes sharing an x are fanned out around it, over a width that halves with each row. For
        // w = 480, m = 2, row 1 and two nodes, the span is 240 - 48 - 24 = 168, so they move by
        // -84 and +84. A single node is left alone, which also avoids dividing by k - 1 = 0.
        int span = ((w / m) >> (row - 1)) - 24 * k - 24;
        for (int j = 0; j < k; ++j) gm_TechNodes[i + j].x += j * span / (k - 1) - span / 2;
      }
      i += k;
    }
    for (int i = begin; i + 1 < end; ++i) {
      int gap = gm_TechNodes[i + 1].x - gm_TechNodes[i].x;
      // Pushes close neighbours apart by equal shares: a gap of 50 moves each of them by 15 to
      // reach 80.
      if (gap < 80) {
        int half = (80 - gap) / 2;
        gm_TechNodes[i].x -= half;
        gm_TechNodes[i + 1].x += half;
      }
    }
    begin = end;
  }

  int lo = gm_TechNodes[0].x, hi = gm_TechNodes[0].x;
  for (int i = 1; i < n; ++i) lo = std::min(lo, gm_TechNodes[i].x), hi = std::max(hi, gm_TechNodes[i].x);
  // Rescales x only when a node would leave the area. With w = 480, lo = -20 and hi = 340, f is 1
  // and the ends land on 24 and 384, which leaves 96 to the right of the last node.
  if (lo < 24 || hi + 96 >= w) {
    float f = static_cast<float>(w) / static_cast<float>(hi - lo + 120);
    for (int i = 0; i < n; ++i)
      gm_TechNodes[i].x = static_cast<int32_t>((gm_TechNodes[i].x - lo) * f + 24 * f);
  }
  // Rows are 96 apart unless the area is too low. Three rows in h = 400 give a height of 288 and y
  // values of 16, 112 and 208.
  int height = std::min(rows * 96, h - 16);
  for (int i = 0; i < n; ++i) gm_TechNodes[i].y = height * gm_TechNodes[i].depth / rows + 16;
  return n;
}

// Installed means standing in the room itself (the outer room's objects
// stand in the building): goods of the same prototype inside a store do not
// count.
static bool holds(GebaeudeInst* g, const ObjektInst* room, int prot) {
  if (room && room->ObjProt != OBJ_OUTER_ROOM) {
    ObjektInst* r = const_cast<ObjektInst*>(room);
    return gm_FindFirstObjekt(gm_ListOf(r), 1, GM_OK_PROT, prot) != nullptr;
  }
  return gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, prot) != nullptr;
}

void gm_GetTechTreeStates(GebaeudeInst* g, const ObjektInst* room, uint8_t* states, float* progress) {
  if (!g || !states) return;
  int n = gm_TechNodeCount;
  bool installed[GM_TECH_NODES];
  // Finds what is installed for all nodes first, because the second pass looks up prerequisites at
  // any index. Side rooms (kind 6) are searched for in the building, other upgrades where holds()
  // looks.
  for (int i = 0; i < n; ++i) {
    const gm_TechNode& node = gm_TechNodes[i];
    bool room_node = gm_ObjKind(node.prot) == 6;
    installed[i] = room_node ? gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, node.prot) != nullptr
                             : holds(g, room, node.prot);
  }
  for (int i = 0; i < n; ++i) {
    const gm_TechNode& node = gm_TechNodes[i];
    if (progress) progress[i] = 0;
    if (installed[i]) {
      states[i] = GM_TECH_INSTALLED;
      continue;
    }
    bool room_node = gm_ObjKind(node.prot) == 6;
    float p = 0;
    // A running build is checked before the prerequisites, so it shows as building whatever their
    // state. Side rooms are matched by building alone, other upgrades also by the room's object
    // id.
    bool building = room_node
                        ? he_FindBuildInProgress(HE_OBJEKT_BAUEN, g->GebID, -1, node.prot, &p)
                        : he_FindBuildInProgress(HE_UPGRADE_DUMMY, g->GebID, room ? room->ObjID : -1, node.prot, &p);
    if (building) {
      states[i] = GM_TECH_BUILDING;
      if (progress) progress[i] = p;
      continue;
    }
    bool ready = true;
    for (int pre : {node.pre1, node.pre2}) {
      int k = node_of(pre);
      // A prerequisite that is not a node of this tree does not block. For a side room, an
      // installed prerequisite still blocks while its icon is dark.
      if (k < 0) continue;
      if (!installed[k]) ready = false;
      else if (room_node && gm_TechNodes[k].objects[2] != -1 && sv_IsObjectDark(gm_TechNodes[k].objects[2]))
        ready = false;
    }
    states[i] = ready ? GM_TECH_AVAILABLE : GM_TECH_LOCKED;
  }
}

void gm_UpdateTechTree(GebaeudeInst* g, const ObjektInst* room) {
  uint8_t states[GM_TECH_NODES];
  float progress[GM_TECH_NODES];
  gm_GetTechTreeStates(g, room, states, progress);
  for (int i = 0; i < gm_TechNodeCount; ++i) {
    gm_TechNode& node = gm_TechNodes[i];
    // Unchanged nodes are not sent again, except those being built, whose progress moves while the
    // state stays the same. After a layout shown is 255, which matches no state, so every node is
    // sent once.
    if (node.shown == states[i] && states[i] != GM_TECH_BUILDING) continue;
    sv_SetTechTreeNode(&node, states[i], progress[i]);
    node.shown = states[i];
  }
}

int gm_OpenTechTree(const char* form, GebaeudeInst* g, const ObjektInst* room) {
  if (!g || !room) return -1;
  // The building's name text for its outer room, else the room's name
  // text; the prototype's own name where no texts are loaded.
  const bool outer = room->ObjProt == OBJ_OUTER_ROOM;
  const char* name = gm_TextSource ? gm_TextSource(outer ? 1078 + 14 * g->Prot : 2151 + 2 * room->ObjProt) : nullptr;
  if (!name || !*name) name = outer ? g->Name : nullptr;
  if (!name || !*name) {
    const ObjektProt* op = gm_ObjProt(room->ObjProt);
    name = op ? op->Name : "";
  }
  char title[64];
  snprintf(title, sizeof title, "$[%.*s$]", 32, name);
  int w = 0, h = 0;
  // The form has to be opened before the layout because it supplies the width and height. If the
  // room then has no nodes, the form is closed again.
  int handle = sv_OpenTechTreeForm(form, title, &w, &h);
  if (handle < 0) return -1;
  if (gm_LayoutTechTree(g, room, w, h) == 0) {
    sv_CloseTechTreeForm();
    return -1;
  }
  gm_UpdateTechTree(g, room);
  for (int i = 0; i < gm_TechNodeCount; ++i) {
    const gm_TechNode& node = gm_TechNodes[i];
    for (int pre : {node.pre1, node.pre2}) {
      int k = node_of(pre);
      // Prerequisites sort into earlier rows, so k < i holds for a proper link and each one is
      // drawn once, from the later node.
      if (k >= 0 && k < i)
        sv_DrawTechTreeLine(node.x + 23, node.y + 23, gm_TechNodes[k].x + 23, gm_TechNodes[k].y + 23, 88, 31, 20);
    }
  }
  return handle;
}

void gm_CloseTechTree() {
  sv_CloseTechTreeForm();
  // With no nodes left, a later gm_UpdateTechTree has nothing to send to the closed form.
  gm_TechNodeCount = 0;
}

// ---------------------------------------------------------- name order

gm_PlayerNameFn gm_PlayerNameSource;

static void display_name(int32_t id, char* out, int size) {
  // An id without a person keeps the empty name, which sorts ahead of all others.
  out[0] = 0;
  const PlayerRecord* p = gm_GetPlayerById(id);
  if (!p) return;
  if (gm_PlayerNameSource) {
    gm_PlayerNameSource(p, out, size);
    // Ends the text at the buffer's limit, however much the name source wrote.
    out[size - 1] = 0;
    return;
  }
  snprintf(out, static_cast<size_t>(size), "%.*s %.*s", 16, p->FirstName, 16, p->FamilyName);
}

void gm_SortPlayersByName(int n, int32_t* ids, int keep) {
  if (keep || n < 2 || !ids) return;
  enum { NAME = 64 };
  struct Entry {
    int32_t id;
    char name[NAME];
  };
  // Ids past this limit keep their places; only the first GM_PLAYERS are sorted.
  if (n > GM_PLAYERS) n = GM_PLAYERS;
  // Names are fetched once per id before sorting, so comparisons need no lookup. The buffer is
  // static and shared between calls, so the function must not run twice at the same time.
  static Entry entries[GM_PLAYERS];
  for (int i = 0; i < n; ++i) {
    entries[i].id = ids[i];
    display_name(ids[i], entries[i].name, NAME);
  }
  std::stable_sort(entries, entries + n, [](const Entry& a, const Entry& b) {
    return strcmp(a.name, b.name) < 0;  // bytes compared as unsigned
  });
  for (int i = 0; i < n; ++i) ids[i] = entries[i].id;
}

// Here the others' opinions of the person change. Mode 1 is GM_OPINION_REMEMBER, so their memories
// move too; the dead, persons of Kind 15 and the person himself are passed over.
void gm_ChangeOpinionOfAll(int slot, int32_t amount) {
  const PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return;
  for (const PlayerRecord& q : gm_Players)
    if (q.Slot != GM_NO_SLOT && q.Alive && q.Kind != 15 && q.PlayerID != p->PlayerID)
      cm_RequestChangeOpinion(q.PlayerID, p->PlayerID, amount, 1);
}
