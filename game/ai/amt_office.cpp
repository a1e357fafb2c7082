// The office seats of the town: the constant type table and career matrix,
// the seat table, its queries, the requests that post the office commands
// and the executors of commands 68, 69 and 92. Every write to a seat runs in
// an executor, on every machine in the same order; every id, seat index and
// type of a command body is checked before it addresses a table.
#include <cstring>
#include <utility>

#include "ai.h"
#include "ai_later.h"
#include "amt.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "msg.h"
#include "nt.h"

// Keeps the town's seats and the office fields of the person records in step. Queries read the
// table and hand out copies; requests check what the caller can know and post a command; the
// executors check the body again, because the table may have changed in between, and then write
// the seat and the person together. A seat's holder and the person's Amt or Zunft describe the
// same fact, so changing one without the other breaks lookups such as amt_GetOfficeOf. Seats below
// AMT_COUNCIL and seats from it on are searched separately, since a person can hold one of each.
OfficeSlot amt_Slots[AMT_SEATS];
// While this is -1 no machine counts as the driver, and in a network game
// amt_CheckOfficeCommandFrom refuses each command that skips the tests.
int amt_DriverSender = -1;

namespace {

// Row n describes type n, so a type addresses the table directly and row 0 stands for no office.
// Types 1, 4 and 7 are the twins with two seats each, which is how 34 real types fill 37 seats.
// Levels run 1 to 3, 4 to 6 or 7 to 9 within a group, except in group 7 where each type has level
// 4; the level % 3 tests below depend on that.
constexpr amt_OfficeType k_types[AMT_TYPES] = {
    {0, 0, 0, 0, 0, 5.0f},    {1, 1, 1, 5, 1, 5.0f},    {2, 1, 2, 7, 0, 5.0f},    {3, 1, 3, 10, 0, 5.0f},
    {4, 2, 1, 5, 1, 5.0f},    {5, 2, 2, 7, 0, 5.0f},    {6, 2, 3, 10, 0, 5.0f},   {7, 3, 1, 5, 1, 5.0f},
    {8, 3, 2, 7, 0, 5.0f},    {9, 3, 3, 10, 0, 5.0f},   {10, 4, 4, 20, 0, 5.0f},  {11, 4, 4, 20, 0, 5.0f},
    {12, 4, 4, 20, 0, 5.0f},  {13, 4, 5, 25, 0, 5.0f},  {14, 4, 5, 25, 0, 5.0f},  {15, 4, 6, 30, 0, 5.0f},
    {16, 5, 4, 20, 0, 6.0f},  {17, 5, 4, 20, 0, 6.0f},  {18, 5, 4, 20, 0, 6.0f},  {19, 5, 5, 25, 0, 6.0f},
    {20, 5, 5, 25, 0, 8.0f},  {21, 5, 6, 30, 0, 8.0f},  {22, 6, 7, 50, 0, 7.0f},  {23, 6, 7, 50, 0, 7.0f},
    {24, 6, 7, 50, 0, 10.0f}, {25, 6, 8, 70, 0, 7.0f},  {26, 6, 8, 70, 0, 12.0f}, {27, 6, 9, 100, 0, 7.0f},
    {28, 7, 4, 30, 0, 5.0f},  {29, 7, 4, 30, 0, 5.0f},  {30, 7, 4, 30, 0, 5.0f},  {31, 7, 4, 30, 0, 5.0f},
    {32, 7, 4, 30, 0, 5.0f},  {33, 7, 4, 30, 0, 5.0f},  {34, 7, 4, 30, 0, 8.0f},
};

// TEST_NONE is the value of a command's test byte that asks for the tests to be skipped;
// SWAP_PRICE is taken from the payer's APLeft.
enum { KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, ZUNFT_FIRST_TYPE = 28, SWAP_PRICE = 6, TEST_NONE = 255 };

// A null pointer and an emptied person slot count as the same thing, so callers need no null check
// of their own.
bool is_free(const PlayerRecord* p) { return !p || p->Slot == GM_NO_SLOT; }
PlayerRecord* person(int32_t id) { return id == -1 ? nullptr : gm_GetPlayerById(id); }
int32_t id_of(const PlayerRecord* p) { return p ? p->PlayerID : -1; }
bool council(int seat) { return seat >= 0 && seat < AMT_COUNCIL; }
bool any_seat(int seat) { return seat >= 0 && seat < AMT_SEATS; }
// A vacant seat is not enough: one vacated from noon on has no holder either, but its state is
// AMT_CLOSED and it takes no applications.
bool open_seat(const OfficeSlot& s) { return s.holder == -1 && s.state == AMT_OPEN && s.applicants < AMT_MAX_APPLICANTS; }
bool twin(int type) { return type > 0 && type < AMT_TYPES && k_types[type].twin; }
// Type 0 and types outside the table both give level 0, below each real office, so comparisons
// need no special case for a person without one.
int level(int type) { return type >= 0 && type < AMT_TYPES ? k_types[type].level : 0; }
int group(int type) { return type >= 0 && type < AMT_TYPES ? k_types[type].group : 0; }

// With skip the other seat of a twin type is found: for type 1 the plain call gives seat 0, and
// skipping 0 gives seat 1.
int first_council_seat_of_type(int type, int skip = -1) {
  for (int i = 0; i < AMT_COUNCIL; ++i)
    if (amt_Slots[i].type == type && i != skip) return i;
  return -1;
}
// An id of -1 would match the first vacant seat, so callers make sure of a real person before they
// ask.
int first_council_seat_held(int32_t id) {
  for (int i = 0; i < AMT_COUNCIL; ++i)
    if (amt_Slots[i].holder == id) return i;
  return -1;
}

template <typename T>
T body_of(const void* rec) {
  // The record may lie at any address, so its bytes are copied into a proper object instead of
  // being read through a cast pointer.
  T b;
  memcpy(&b, rec, sizeof b);
  return b;
}

int post_set(int seat, int32_t holder, int state, int test, int32_t accuser) {
  // Zeroed first, so that the bytes the body does not fill go out with a defined value.
  uint8_t rec[15] = {};
  amt_SetBody b{static_cast<uint8_t>(seat), holder, static_cast<uint8_t>(state), static_cast<uint8_t>(test), accuser};
  memcpy(rec, &b, sizeof b);
  return cm_RequestSetAmt(rec);
}

// Opens the seats of type: both tests of an application against the table.
bool application_valid(const amt_ApplyBody& b, bool second_needs_twin) {
  PlayerRecord* a = person(b.applicant);
  // Amt3 holds the type of a running application; a person has one at a time.
  if (is_free(a) || a->Amt3) return false;
  if (b.type == 0 || b.type >= AMT_TYPES) return false;
  // The seat must really be of the type named, because the type goes into Amt3 and is later used
  // to find the counters again.
  if (!council(b.seat1) || amt_Slots[b.seat1].type != b.type || !open_seat(amt_Slots[b.seat1])) return false;
  // The check before execution judges any second seat named. The executor looks at it only for
  // twin types, matching its own counting, which ignores the second seat otherwise.
  if (b.seat2 != AMT_NO_SEAT && (!second_needs_twin || twin(b.type))) {
    // Naming the same seat twice would count one applicant twice.
    if (!council(b.seat2) || b.seat2 == b.seat1 || amt_Slots[b.seat2].type != b.type ||
        !open_seat(amt_Slots[b.seat2]))
      return false;
  }
  return true;
}

}  // namespace

// The row is the group of the present office, 0 for none, and the column the group of the office
// wanted. Moving from group 1 to group 4 gives -2.5, from group 4 to group 1 gives 1.0. Group 7
// has neither row nor column.
const float amt_CareerMatrix[7][7] = {
    {0, -2.5f, -2.5f, -2.5f, -5.0f, -5.0f, -10.0f}, {0, 0.0f, -2.5f, -5.0f, -2.5f, -7.0f, -10.0f},
    {0, -2.5f, 0.0f, -2.5f, -5.0f, -5.0f, -10.0f},  {0, -5.0f, -2.5f, 0.0f, -7.5f, -2.5f, -10.0f},
    {0, 1.0f, 1.0f, 1.0f, 0.0f, -5.0f, -10.0f},     {0, 1.0f, 1.0f, 1.0f, -5.0f, 0.0f, -10.0f},
    {0, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
};

// ------------------------------------------------------------ types

int amt_GetOfficeTypeInfo(int code, amt_OfficeType* out) {
  bool known = code >= 0 && code < AMT_TYPES;
  // An unknown code still fills out with row 0, so the caller never reads an unset structure; the
  // return value tells a real office from none.
  if (out) *out = k_types[known ? code : 0];
  return known && code != 0 ? 1 : 0;
}
int amt_GetOfficeGroup(int type) { return group(type); }
int amt_GetOfficeLevel(int type) { return level(type); }
// Unlike amt_GetOfficeLevel, a type outside the table gives -1 here, which keeps it apart from
// type 0 with its level 0.
int ai_GetAmtLevel(int amt) { return amt >= 0 && amt < AMT_TYPES ? k_types[amt].level : -1; }

int amt_SeatType(int k) {
  if (k < 0 || k >= AMT_SEATS) return 0;
  // The twins shift the numbering by one each time until seat 9; from seat 10 on the shift is two,
  // so seat 10 has type 8 and seat 36 has type 34.
  return k <= 1 ? 1 : k == 2 ? 2 : k == 3 ? 3 : k <= 5 ? 4 : k == 6 ? 5 : k == 7 ? 6 : k <= 9 ? 7 : k - 2;
}

void amt_InitAemter() {
  for (int k = 0; k < AMT_SEATS; ++k) {
    OfficeSlot& s = amt_Slots[k];
    s = OfficeSlot{};
    s.index = static_cast<uint8_t>(k);
    // The mark for a vacant seat is -1, not 0, so a cleared structure alone would not be vacant.
    s.holder = -1;
    s.accuser = -1;
    s.type = static_cast<uint8_t>(amt_SeatType(k));
  }
}

// ------------------------------------------------------------ queries

int amt_GetSlot(int index, OfficeSlot* out) {
  for (const OfficeSlot& s : amt_Slots)
    if (s.index == index) {
      if (out) *out = s;
      return 1;
    }
  return 0;
}

// For a twin type the first seat is the one returned: type 4 gives seat 4, never seat 5.
// amt_GetHolderOfType inherits this and does not see the second holder.
int amt_GetSlotByType(int type, OfficeSlot* out) {
  for (const OfficeSlot& s : amt_Slots)
    if (s.type == type) {
      if (out) *out = s;
      return 1;
    }
  return 0;
}

PlayerRecord* amt_GetHolderOfType(int type) {
  OfficeSlot s;
  return amt_GetSlotByType(type, &s) ? person(s.holder) : nullptr;
}

int amt_GetOfficeOf(const PlayerRecord* p, amt_OfficeType* type_out, OfficeSlot* seat_out) {
  // Amt is zero for a person who holds only a seat of group 7, so such a person has no office
  // here.
  if (is_free(p) || p->Amt == 0) return 0;
  int k = first_council_seat_held(p->PlayerID);
  if (k < 0) return 0;
  if (seat_out) *seat_out = amt_Slots[k];
  if (type_out) amt_GetOfficeTypeInfo(amt_Slots[k].type, type_out);
  return 1;
}

int amt_GetRankFactor(const PlayerRecord* p, int type, float* out) {
  if (is_free(p) || type <= 0 || type >= AMT_COUNCIL) return 0;
  if (p->Amt >= AMT_COUNCIL || p->Amt2 >= AMT_COUNCIL) return 0;
  int L = level(type), K = level(p->Amt2), O = level(p->Amt);
  // The office must lie above the present one and at most one level above that of Amt2. With Amt2
  // at level 3 and no present office, levels 1 to 4 are allowed; with a present office of level 2,
  // only 3 and 4.
  if (L > K + 1 || L <= O) return 0;
  if (out) *out = amt_CareerMatrix[group(p->Amt)][group(type)];
  return 1;
}

int amt_MayActOn(const PlayerRecord* p, int type) {
  if (is_free(p) || type <= 0 || type >= AMT_TYPES || p->Amt == 0 || p->Amt >= AMT_TYPES) return 0;
  if (group(type) != group(p->Amt)) return 0;
  // The remainder is the place within the group: 1 lowest, 2 middle, 0 top. The top can be acted
  // on by both lower places, the middle by the top, the lowest by the middle. Equal places never
  // qualify, which rules out group 7 entirely.
  int d = level(type) % 3, e = level(p->Amt) % 3;
  return (d == 0 && e != 0) || (d == 2 && e == 0) || (d == 1 && e == 2) ? 1 : 0;
}

int amt_ListSlotsByGroup(int group_no, int max, OfficeSlot* out) {
  int n = 0;
  // Walking downward puts the highest office of the group first, an order amt_ListLowerOffices
  // relies on. Groups 1 to 3 have four seats and groups 4 to 6 have six, so the callers' arrays of
  // six hold any of them.
  for (int k = AMT_COUNCIL - 1; k >= 0 && n < max; --k)
    if (group(amt_Slots[k].type) == group_no) out[n++] = amt_Slots[k];
  return n;
}

int amt_ListHeldSlotsByGroup(int group_no, int max, OfficeSlot* out) {
  if (group_no == 0) return 0;
  int n = 0;
  for (int k = AMT_COUNCIL - 1; k >= 0 && n < max; --k)
    if (group(amt_Slots[k].type) == group_no && person(amt_Slots[k].holder)) out[n++] = amt_Slots[k];
  return n;
}

int amt_ListOrvekSlots(int include_vacant, int max, OfficeSlot* out) {
  int n = 0;
  for (int k = AMT_COUNCIL; k < AMT_SEATS && n < max; ++k)
    if (include_vacant || amt_Slots[k].holder != -1) out[n++] = amt_Slots[k];
  return n;
}

int amt_HasOrvekMasters() {
  int vacant = 0;
  // Seats of group 7 stand at the end of the table, so the walk starts there and can stop after
  // seven vacant ones without crossing the council seats.
  for (int k = AMT_SEATS - 1; k >= 0 && vacant < 7; --k) {
    if (group(amt_Slots[k].type) != 7) continue;
    if (person(amt_Slots[k].holder)) return 1;
    ++vacant;
  }
  return 0;
}

int amt_ListActableColleagues(int type, int max, PlayerRecord** out) {
  if (type <= 0 || type >= AMT_TYPES) return 0;
  OfficeSlot seats[6];
  // max limits the seats examined, not just the persons returned: with max 2, the two highest
  // seats of the group are considered.
  int n = amt_ListSlotsByGroup(group(type), max < 6 ? max : 6, seats);
  int found = 0;
  for (int i = 0; i < n; ++i) {
    PlayerRecord* h = person(seats[i].holder);
    if (h && amt_MayActOn(h, type)) out[found++] = h;
  }
  return found;
}

int amt_ListLowerOffices(const PlayerRecord* p, int max, uint8_t* out) {
  amt_OfficeType t;
  if (!amt_GetOfficeOf(p, &t, nullptr)) return 0;
  int P = t.level;
  // Besides the top office of the group, the one a level lower is wanted. A person at level 5 gets
  // open offices of levels 6 and 4; at level 4 there is none lower, and target 0 matches nothing.
  int target = P % 3 == 1 ? 0 : P - 1;
  OfficeSlot seats[6];
  int n = amt_ListSlotsByGroup(t.group, 6, seats);
  int count = 0;
  for (int i = 0; i < n && count < max; ++i) {
    if (seats[i].state != AMT_OPEN) continue;
    int lv = level(seats[i].type);
    if (lv % 3 == 0) {
      out[count++] = seats[i].type;
    } else if (lv == target) {
      out[count++] = seats[i].type;
      // Twins are the lowest offices of their group and come last in the list, so stopping here
      // drops just the second entry for the same type.
      if (twin(seats[i].type)) break;
    }
  }
  return count;
}

static int open_offices(const PlayerRecord* p, int max, amt_OpenOffice* out, int* full) {
  if (max <= 0 || !out) return 0;
  for (int i = 0; i < max; ++i) out[i] = amt_OpenOffice{0, -100.0f, 0};
  if (full) *full = 0;
  int n = 0;
  for (int k = 0; k < AMT_COUNCIL; ++k) {
    const OfficeSlot& s = amt_Slots[k];
    float f;
    if (s.state != AMT_OPEN || !amt_GetRankFactor(p, s.type, &f)) continue;
    if (s.applicants >= AMT_MAX_APPLICANTS) {
      // full tells the caller that an office within the person's reach was left out because its
      // seat has no room for another applicant.
      if (full) *full = 1;
      continue;
    }
    bool listed = false;
    // Both seats of a twin type may be open, but the office is listed once.
    for (int i = 0; i < max; ++i)
      if (out[i].type == s.type && (i < n)) listed = true;
    if (listed) continue;
    amt_OpenOffice e{s.type, f, static_cast<uint8_t>(level(s.type))};
    // Below the lowest-placed entry that beats it.
    int pos = 0;
    // The order is by level, then by factor, both descending. Into (level 5, -2.5), (4, 1.0), (4,
    // -5.0) a new (4, -2.5) goes to position 2. An entry equal in both goes in front of the
    // earlier one.
    for (int i = 0; i < max && i < n; ++i)
      if (out[i].level > e.level || (out[i].level == e.level && out[i].factor > e.factor)) pos = i + 1;
    if (pos >= max) continue;
    // Shifting from the end keeps entries from overwriting each other; in a full list the last one
    // drops out.
    for (int i = max - 1; i > pos; --i) out[i] = out[i - 1];
    out[pos] = e;
    if (n < max) ++n;
  }
  return n;
}

int amt_ListOpenOffices(const PlayerRecord* p, int max, amt_OpenOffice* out) {
  return open_offices(p, max, out, nullptr);
}
int amt_ListOpenOfficesCount(const PlayerRecord* p, int max, amt_OpenOffice* out, int* full) {
  return open_offices(p, max, out, full);
}

// ------------------------------------------------------------ requests

int amt_Amtsbewerbung(PlayerRecord* p, int type) {
  if (is_free(p) || p->Amt3 || type <= 0 || type >= AMT_COUNCIL) return -1;
  int a = first_council_seat_of_type(type);
  if (a < 0) return -1;
  amt_ApplyBody b{p->PlayerID, AMT_NO_SEAT, AMT_NO_SEAT, static_cast<uint8_t>(type)};
  if (twin(type)) {
    // If both twins are open the application names both and counts at each; if one is, that one
    // becomes seat1 and seat2 stays AMT_NO_SEAT.
    int c = first_council_seat_of_type(type, a);
    bool oa = open_seat(amt_Slots[a]), oc = c >= 0 && open_seat(amt_Slots[c]);
    if (oa && oc) b.seat1 = static_cast<uint8_t>(a), b.seat2 = static_cast<uint8_t>(c);
    else if (oa) b.seat1 = static_cast<uint8_t>(a);
    else if (oc) b.seat1 = static_cast<uint8_t>(c);
    else return -1;
  } else {
    if (!open_seat(amt_Slots[a])) return -1;
    b.seat1 = static_cast<uint8_t>(a);
  }
  cm_RequestGroupBegin("Amtsbewerbung");
  // Nothing changes yet: Amt3 is set by the executor. A second application posted before then is
  // turned away there, since Amt3 is no longer zero.
  int slot = cm_RequestAmtsbewerbung(&b);
  cm_RequestGroupEnd("Amtsbewerbung");
  return slot;
}

int amt_RequestAmt(int seat, const PlayerRecord* holder, const PlayerRecord* accuser, int state, int test) {
  // Checked before the seat is narrowed to one byte, where 256 would turn into seat 0.
  if (!any_seat(seat)) return -1;
  return post_set(seat, id_of(holder), state, test, id_of(accuser));
}
int amt_RequestVacate(int seat) { return amt_RequestAmt(seat, nullptr, nullptr, AMT_OPEN, TEST_NONE); }
int amt_RequestVacateByType(int type) {
  int k = first_council_seat_of_type(type);
  return k < 0 ? -1 : amt_RequestVacate(k);
}
int amt_RequestOfficeChange(int seat, const PlayerRecord* p, int test) {
  if (is_free(p)) return -1;
  return amt_RequestAmt(seat, p, nullptr, AMT_HELD, test);
}
int amt_RequestResign(const PlayerRecord* accused, const PlayerRecord* accuser) {
  if (is_free(accused) || is_free(accuser)) return -1;
  int k = first_council_seat_held(accused->PlayerID);
  if (k < 0) return -1;
  // The accused keeps the seat for now; it is marked AMT_MOVED with the accuser noted. Test 0
  // makes the check demand a held seat without an accuser, so a second motion against it fails.
  return amt_RequestAmt(k, accused, accuser, AMT_MOVED, 0);
}
int amt_RequestSwapOffices(const PlayerRecord* payer, const PlayerRecord* a, const PlayerRecord* b) {
  if (is_free(payer) || is_free(a) || is_free(b)) return -1;
  int sa = first_council_seat_held(a->PlayerID), sb = first_council_seat_held(b->PlayerID);
  if (sa < 0 || sb < 0) return -1;
  int ta = amt_Slots[sa].type, tb = amt_Slots[sb].type;
  // Types 11 and 12 can be exchanged, both being group 4 and level 4; types 12 and 13 cannot, as
  // 13 is a level higher.
  if (group(ta) != group(tb) || level(ta) != level(tb)) return -1;
  amt_SwapBody body{payer->PlayerID, static_cast<uint8_t>(sa), static_cast<uint8_t>(sb), SWAP_PRICE};
  return cm_RequestSwapAemter(&body);
}

// ------------------------------------------------------------ commands

int amt_CheckApplication(const void* rec7) {
  if (!rec7) return 0;
  return application_valid(body_of<amt_ApplyBody>(rec7), false) ? 1 : 0;
}

int amt_ApplyApplication(const void* rec7) {
  if (!rec7) return 0;
  amt_ApplyBody b = body_of<amt_ApplyBody>(rec7);
  if (!application_valid(b, true)) return 0;
  PlayerRecord* a = person(b.applicant);
  // Amt3 and the seat counters belong together: leave() uses Amt3 to find the counters it must
  // lower again.
  a->Amt3 = b.type;
  amt_Slots[b.seat1].applicants++;
  if (b.seat2 != AMT_NO_SEAT && twin(b.type)) amt_Slots[b.seat2].applicants++;
  return 1;
}

int amt_CheckOfficeCommandFrom(const void* rec15, int sender) {
  if (!rec15) return 0;
  amt_SetBody b = body_of<amt_SetBody>(rec15);
  if (b.test == TEST_NONE) {
    // Only the round master's machine may skip the tests; in a network game
    // that is the sender the server made the driver.
    if (!nt_HasServerSocket()) return 1;
    return amt_DriverSender >= 0 && sender == amt_DriverSender ? 1 : 0;
  }
  if (!any_seat(b.seat)) return 0;
  const OfficeSlot& s = amt_Slots[b.seat];
  // A tested command needs a seat that is held and under no motion.
  if (s.state != AMT_HELD || s.accuser != -1) return 0;
  if ((b.holder != -1 && !person(b.holder)) || (b.accuser != -1 && !person(b.accuser))) return 0;
  return 1;
}
int amt_CheckOfficeCommand(const void* rec15) { return amt_CheckOfficeCommandFrom(rec15, 0); }

int amt_ExecOfficeCommand(const void* rec15) {
  if (!rec15) return 0;
  amt_SetBody b = body_of<amt_SetBody>(rec15);
  PlayerRecord* accuser = person(b.accuser);
  PlayerRecord* holder = person(b.holder);
  // An id of -1 means nobody and is allowed; any other id must lead to a person. These checks and
  // the next come before the first write, so a refused command leaves nothing half done.
  if ((b.accuser != -1 && !accuser) || (b.holder != -1 && !holder)) return 0;
  if (!any_seat(b.seat) || b.state > AMT_CLOSED) return 0;
  OfficeSlot& s = amt_Slots[b.seat];
  PlayerRecord* old = person(s.holder);
  // When the holder stays, as in a motion to depose, the person's fields are left alone. Otherwise
  // only the field that names this seat's type is cleared, so the old holder keeps an office of
  // the other kind.
  if (old && old != holder) {
    if (old->Amt == s.type) old->Amt = 0;
    else if (old->Zunft == s.type) old->Zunft = 0;
  }
  if (holder && s.type >= ZUNFT_FIRST_TYPE) {
    // A person holds one seat of group 7, so the earlier one is given up before Zunft is
    // overwritten; afterwards its type would be unknown.
    for (int k = AMT_COUNCIL; k < AMT_SEATS; ++k)
      if (k != b.seat && amt_Slots[k].type == holder->Zunft && amt_Slots[k].holder == holder->PlayerID)
        amt_Slots[k].holder = -1;
    holder->Zunft = s.type;
  }
  if (holder && s.type < ZUNFT_FIRST_TYPE) {
    if (holder->Amt) {
      int k = first_council_seat_held(holder->PlayerID);
      // A person holds one council seat too. The one left behind is closed rather than opened,
      // with no applicants and no motion carried over.
      if (k >= 0 && k != b.seat) {
        amt_Slots[k].holder = -1;
        amt_Slots[k].accuser = -1;
        amt_Slots[k].state = AMT_CLOSED;
        amt_Slots[k].applicants = 0;
      }
    }
    // Must come before Amt is overwritten. Rising from level 4 to 5 moves Amt2 along; stepping
    // from 4 down to 2 leaves it as it was.
    if (level(s.type) >= level(holder->Amt)) holder->Amt2 = s.type;
    holder->Amt = s.type;
    if (holder->Amt3 == s.type) holder->Amt3 = 0;
    if (twin(s.type)) {
      int other = first_council_seat_of_type(s.type, b.seat);
      // An application to twins was counted at both seats, so filling one takes an applicant off
      // the other: 3 becomes 2, while 1 becomes 0 and closes it.
      if (other >= 0 && amt_Slots[other].state == AMT_OPEN && amt_Slots[other].applicants > 0) {
        if (--amt_Slots[other].applicants == 0) amt_Slots[other].state = AMT_CLOSED;
      }
    }
  }
  s.holder = id_of(holder);
  s.accuser = b.accuser;
  s.state = b.state;
  if (b.state == AMT_OPEN) s.applicants = 0;
  if (holder && accuser && (holder->Kind == KIND_LOCAL_HUMAN)) msg_Text7326(accuser->Slot, holder);
  return 1;
}

int amt_CheckSwapOffices(const void* rec10) {
  if (!rec10) return 0;
  amt_SwapBody b = body_of<amt_SwapBody>(rec10);
  // Despite its name this carries the exchange out once the conditions hold, so calling it as a
  // mere test would swap the offices and charge the payer.
  PlayerRecord* payer = person(b.payer);
  // The price is the office table's, whatever the body says.
  if (!payer || payer->APLeft < SWAP_PRICE) return 0;
  if (!council(b.seatA) || !council(b.seatB) || b.seatA == b.seatB) return 0;
  OfficeSlot& a = amt_Slots[b.seatA];
  OfficeSlot& c = amt_Slots[b.seatB];
  PlayerRecord* ha = person(a.holder);
  PlayerRecord* hb = person(c.holder);
  if (!ha || !hb) return 0;
  msg_AmtTauschNachricht(payer, ha, hb);
  ha->Amt = c.type;
  hb->Amt = a.type;
  int32_t held_a = a.holder;
  // Holders change places, while state and accuser stay with the seat: a motion pending there now
  // concerns the new holder.
  a.holder = c.holder;
  c.holder = held_a;
  payer->APLeft -= SWAP_PRICE;
  return 1;
}

static int leave(PlayerRecord* p, bool lose, bool removal) {
  if (is_free(p)) return 0;
  int changed = 0;
  int32_t id = p->PlayerID;
  for (OfficeSlot& s : amt_Slots) {
    if (lose && s.holder == id) {
      s.holder = -1;
      s.applicants = 0;
      s.accuser = -1;
      // A seat given up at 11 is open to applications; from 12 on it is closed.
      s.state = gm_Now.hour < 12 ? AMT_OPEN : AMT_CLOSED;
      changed = 1;
    }
    // Motions the person had brought lapse, and the accused simply hold their seats again. A seat
    // just vacated above has its accuser cleared already and is not set back to held.
    if (s.accuser == id) {
      s.state = AMT_HELD;
      s.accuser = -1;
    }
  }
  if (p->Amt3) {
    for (OfficeSlot& s : amt_Slots)
      if (s.type == p->Amt3 && s.applicants > 0) {
        s.applicants--;
        changed = 1;
      }
    p->Amt3 = 0;
  }
  if (lose || removal) {
    p->Amt = 0;
    p->Zunft = 0;
  }
  return changed;
}

int amt_LeaveOffice(PlayerRecord* p, int lose_office) {
  if (is_free(p)) return 0;
  // The result of leave() is dropped: 1 means the person exists, whereas amt_RemoveFromOffices
  // reports whether a seat or an application changed.
  leave(p, lose_office != 0, false);
  return 1;
}

int amt_RemoveFromOffices(PlayerRecord* p) { return leave(p, true, true); }
