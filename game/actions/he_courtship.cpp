// Courtship. The suitor's machine drives it: once a day at eight it checks
// the pair, counts a courting day and draws new gift offers from its own
// generator; after the days needed the two are promised to each other by
// field patches, then the wedding scene is asked for. A refusal ends it and
// a human suitor is told why.
#include "he_courtship.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "cm.h"
#include "cut.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "ob_werbung.h"
#include "sim.h"

namespace {

// Layout of the type data: two person ids, four single bytes from +12 to +15, three gift grades at
// +16 to +18, and three 4-byte prices from +20.
enum {
  kSuitorAt = 0, kCourtedAt = 4, kDoneAt = 12, kNeededAt = 13, kFirstDayAt = 14, kAskedAt = 15, kGradeAt = 16,
  kPriceAt = 20, kGifts = 3, kGiftKinds = 17,
  KIND_MASTER = 5, KIND_LOCAL_HUMAN = 6,
  kEngaged = 0x40000, kCutWedding = 6, kCutFlags = 178,
  TXT_REFUSED = 6388, TXT_TOO_FAR = 6389, TXT_TOO_FAR_END = 6390, TXT_PROMISED = 6391, TXT_PROMISED_TO = 6392,
  TXT_CLOSE = 6393, TXT_COURTED = 6394, TXT_COURTED_PARENT = 6395, TXT_DAY = 6396, TXT_DAYS_LEFT = 6397,
  TXT_ENGAGED = 6458,
};
// Floor for each side's wealth in the gift prices. Two poor persons count as 64000 together, which
// makes a price 100 times grade + 1.
constexpr int32_t kMinWealth = 32000;
constexpr float kWeddingBloom = 1.1f;
// Byte offsets into PlayerRecord, because the field commands address a field by its position.
const int kSpouseAt = static_cast<int>(offsetof(PlayerRecord, Spouse));
const int kFamilyAt = static_cast<int>(offsetof(PlayerRecord, Family));
const int kBloomAt = static_cast<int>(offsetof(PlayerRecord, BirthProgress));
const int kFlagsAt = static_cast<int>(offsetof(PlayerRecord, Flags456));

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
PlayerRecord* person(const Handlung* h, int at) { return gm_GetPlayerById(i32(h, at)); }
bool driving(const Handlung* h) { return he_Drives(h); }
// Tests for the local kind alone, as the action is driven on the suitor's own machine.
bool human_suitor(const PlayerRecord* p) { return p && p->Kind == KIND_LOCAL_HUMAN; }
// Counts from now and not from the old Next, so a late run does not shorten the wait.
void later(Handlung* h, int hours, int minutes) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, hours, minutes, 0);
}
// Asks for state -1; he_RunWerbung frees the action once it sees a negative state.
void end(Handlung* h) {
  later(h, 0, 2);
  he_SendState(h, -1);
}
void send(Handlung* h, int state) { h->PendingRequest = he_SendState(h, state); }

// A null family leaves that field untouched. If an add fails the function returns before the
// request, so no partial patch is sent.
void set_spouse(const PlayerRecord* p, int32_t partner, const uint16_t* family) {
  if (!cm_BeginFieldPatch(nullptr, p->PlayerID)) return;
  if (cm_AddFieldSet(4, 1, kSpouseAt, &partner)) return;
  if (family && cm_AddFieldSet(2, 1, kFamilyAt, family)) return;
  cm_RequestSetFields();
}

// Appends a text to the message buffer.
template <class... A>
void add(int text, A... a) {
  // Writes over the old terminator and is limited to the space behind it. The buffer must hold a
  // terminated string, which is why callers zero its first byte before the first add.
  const size_t n = strlen(he_MsgBuffer);
  io_TextToBufferN(he_MsgBuffer + n, sizeof he_MsgBuffer - n, static_cast<TextId>(text), a...);
}

// Who answers for the courted person: a living parent unless the courted
// person is a master of a family.
const PlayerRecord* answerer(const PlayerRecord* courted) {
  const PlayerRecord* parent = gm_GetPlayerById(courted->Father);
  if (courted->Kind != KIND_MASTER && parent && parent->Alive) return parent;
  return courted;
}

// The refusal told to a human suitor: the offices too far apart, or the
// courted person promised to another.
void refusal(const PlayerRecord* suitor, const PlayerRecord* courted, bool promised) {
  // Builds one message from pieces: the refusal, its reason, the courted person, the end of the
  // reason and a closing. For a promise the rival is read from the courted person's Spouse, with
  // -1 as slot when no such player is found.
  if (!human_suitor(suitor)) return;
  const PlayerRecord* who = answerer(courted);
  const int courted_text = who == courted ? TXT_COURTED : TXT_COURTED_PARENT;
  he_MsgBuffer[0] = 0;
  add(TXT_REFUSED, (int)who->Slot, (int)suitor->Slot);
  add(promised ? TXT_PROMISED : TXT_TOO_FAR);
  add(courted_text, (int)courted->Slot);
  if (promised) {
    const PlayerRecord* other = gm_GetPlayerById(courted->Spouse);
    add(TXT_PROMISED_TO, other ? (int)other->Slot : -1);
  } else {
    add(TXT_TOO_FAR_END);
  }
  add(TXT_CLOSE, (int)who->Slot);
  he_MessageBox(suitor->PlayerID, -1, he_MsgBuffer, HE_MB_BIG, he_MessageIcon, nullptr);
}

// Looks for a live courtship in which this suitor is himself the courted one. Actions with a
// negative state are already ending and do not count.
bool another_courts_suitor(const Handlung* h, int32_t suitor) {
  for (const Handlung& a : Handlungen)
    if (&a != h && a.Typ == HE_WERBUNG && a.State >= 0 && he_GetI32(a.Data, kCourtedAt) == suitor) return true;
  return false;
}

// Sets the hour alone; minutes and seconds stay those of now, so 15:40 becomes 8:40 tomorrow.
// he_AllocWerbung zeroes them itself.
void next_day(Handlung* h) {
  later(h, 24, 0);
  h->Next.hour = 8;
}

// Another courting day follows, or the days are done and the engagement comes.
void go_on(Handlung* h, PlayerRecord* suitor, PlayerRecord* courted) {
  // With 3 days done of 5 a human suitor reads that 2 are left and new gifts are drawn; at 5 of 5
  // state 1 follows in two minutes. The gifts are written before send, since the command carries
  // the type data.
  const int done = h->Data[kDoneAt], needed = h->Data[kNeededAt];
  if (done >= needed) {
    later(h, 0, 2);
    send(h, 1);
    return;
  }
  if (human_suitor(suitor)) {
    he_MsgBuffer[0] = 0;
    add(TXT_DAY);
    add(TXT_DAYS_LEFT, (int)courted->Slot, 93, needed - done, 93);
    he_MessageBox(suitor->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, nullptr);
  }
  next_day(h);
  h->Data[kFirstDayAt] = 1;
  he_WerbungGifts(h, suitor, courted);
  send(h, 0);
}

// Result 1 counts a day and works out the days needed afresh, so the goal can move during the
// courtship. 0 and -1027 end it with a refusal, -1024 to -1026 end it silently, and other results
// go on without counting the day.
void court(Handlung* h, PlayerRecord* suitor, PlayerRecord* courted) {
  const int r = ob_CheckWerbungPartners(suitor->PlayerID, courted->PlayerID);
  if (r == 1) {
    h->Data[kNeededAt] = static_cast<uint8_t>(ob_WerbungChance(suitor->PlayerID, courted->PlayerID));
    h->Data[kDoneAt] = static_cast<uint8_t>(h->Data[kDoneAt] + 1);
    go_on(h, suitor, courted);
  } else if (r == 0) {
    refusal(suitor, courted, false);
    end(h);
  } else if (r == -1027) {
    refusal(suitor, courted, true);
    end(h);
  } else if (r <= -1024 && r >= -1026) {
    end(h);
  } else {
    go_on(h, suitor, courted);
  }
}

// The courted person takes the suitor's family while his own stays as it is. Both Spouse patches
// go in one group; state 5 follows a minute later and checks that they took hold.
void engage(Handlung* h, PlayerRecord* suitor, PlayerRecord* courted) {
  const uint16_t family = suitor->Family;
  cm_RequestGroupBegin("werbung");
  set_spouse(courted, suitor->PlayerID, &family);
  set_spouse(suitor, courted->PlayerID, nullptr);
  cm_RequestGroupEnd("werbung");
  cm_RequestSetFieldBits(courted->PlayerID, kFlagsAt, 4, kEngaged, 0);
  cm_RequestSetFieldBits(suitor->PlayerID, kFlagsAt, 4, kEngaged, 0);
  later(h, 0, 1);
  send(h, 5);
}

void ask_wedding(Handlung* h, PlayerRecord* suitor, PlayerRecord* courted) {
  // The promise must stand on both sides. If another change has replaced either Spouse since
  // engage, the wedding is off.
  if (suitor->Spouse != courted->PlayerID || courted->Spouse != suitor->PlayerID) {
    refusal(suitor, courted, true);
    end(h);
    return;
  }
  // The command takes a difference, so 127 minus the present value lifts the opinion to 127: from
  // 40 that is 87. Each direction has its own entry.
  cm_RequestChangeOpinion(suitor->PlayerID, courted->PlayerID, 127 - gm_Opinion[suitor->Slot][courted->Slot], 1);
  cm_RequestChangeOpinion(courted->PlayerID, suitor->PlayerID, 127 - gm_Opinion[courted->Slot][suitor->Slot], 1);
  if (suitor->Kind == KIND_MASTER || suitor->Kind == KIND_LOCAL_HUMAN) {
    // Relies on he_RunWerbung having ended pairs of the same sex: if the courted person is not the
    // woman, the suitor is. The field command adds, so 0.3 gets 0.8 to arrive at 1.1.
    const PlayerRecord* woman = courted->Sex == 1 ? courted : suitor;
    cm_RequestAddFieldFloat(woman->PlayerID, kBloomAt, kWeddingBloom - woman->BirthProgress);
    if (human_suitor(suitor)) {
      io_TextToBuffer(he_MsgBuffer, (int)TXT_ENGAGED, (int)courted->Slot);
      he_MessageBox(suitor->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, nullptr);
    }
  }
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = kCutWedding;
  e.flags = kCutFlags;
  const PlayerRecord* me = he_CurrentPlayer();
  e.master = me ? me->PlayerID : -1;
  e.target = -1;
  const GameTime start = he_WeddingStart(gm_Now);
  memcpy(e.start, &start, sizeof e.start);
  // The memset left zeros, but an unused place is marked by -1, so the list is filled before the
  // two are entered.
  for (int32_t& q : e.participants) q = -1;
  e.participants[0] = suitor->PlayerID;
  e.participants[1] = courted->PlayerID;
  e.count = 2;
  cm_RequestAllocCutscene(&e);
  h->Data[kAskedAt] = 1;
  // State 4 wakes at the wedding's start and then lets the action end two minutes later.
  h->Next = start;
  h->PendingRequest = -1;
  send(h, 4);
}

}  // namespace

// Two hours' notice, cut to the full hour, within 7 to 22 o'clock: 14:35 gives 16:00, 20:59 gives
// 22:00, 3:00 gives 11:00 the same day, and 21:10 gives 11:00 the next day.
GameTime he_WeddingStart(const GameTime& asked) {
  GameTime t = asked;
  gm_AddTime(&t, 2, 0, 0);
  t.minute = 0;
  t.second = 0;
  if (t.hour > 22 || t.round != asked.round) {
    // Past 22:00 on the day asked (or already into the next): the next day.
    GameTime day = asked;
    // Starts from the time asked, not from t: t may have passed midnight already, and 24 hours
    // more would skip a day.
    gm_AddTime(&day, 24, 0, 0);
    gm_SetTimeOfDay(&day, 11, 0, 0);
    return day;
  }
  if (t.hour < 7) gm_SetTimeOfDay(&t, 11, 0, 0);
  return t;
}

void he_WerbungGifts(Handlung* h, const PlayerRecord* suitor, const PlayerRecord* courted) {
  const int level = gm_GetAmtLevel(suitor->Slot, false);
  int32_t w = gm_GetPlayerWealth(suitor->Slot), v = gm_GetPlayerWealth(courted->Slot);
  if (w < kMinWealth) w = kMinWealth;
  if (v < kMinWealth) v = kMinWealth;
  // Three distinct kinds of 0..16, drawn on this machine alone.
  int32_t kinds[kGiftKinds];
  for (int i = 0; i < kGiftKinds; ++i) kinds[i] = i;
  // A shuffle stopped after three places: each draw swaps in a kind from the places not yet fixed,
  // so none comes twice.
  for (int i = 0; i < kGifts; ++i) {
    const int j = i + sim_DriverRandom(kGiftKinds - i);
    const int32_t t = kinds[i];
    kinds[i] = kinds[j];
    kinds[j] = t;
  }
  for (int i = 0; i < kGifts; ++i) {
    // The grade rises with the suitor's office level and the kind: level 3 and kind 2 give 4. At
    // the wealth floor that gift costs 64000 * 5 * 0.0015625 = 500. The sum is taken in double, so
    // two large fortunes cannot overflow.
    const uint8_t grade = static_cast<uint8_t>(level + kinds[i] - 1);
    h->Data[kGradeAt + i] = grade;
    he_SetI32(h->Data, kPriceAt + 4 * i,
              static_cast<int32_t>((static_cast<double>(w) + v) * (grade + 1) * 0.0015625));
  }
}

// State and PendingRequest are set on each machine; the checks, draws and requests below are left
// to the driving one.
void he_AllocWerbung(Handlung* h) {
  h->State = 0;
  h->PendingRequest = -1;
  if (!driving(h)) return;
  PlayerRecord* suitor = person(h, kSuitorAt);
  PlayerRecord* courted = person(h, kCourtedAt);
  if (!suitor || !courted || suitor->Sex == courted->Sex) {
    end(h);
    return;
  }
  const int32_t none = -1;
  // Old promises of both are taken back first. This is requested even if the courtship then ends
  // because someone is courting the suitor.
  for (const PlayerRecord* p : {courted, suitor})
    if (p->Spouse != -1 && cm_BeginFieldPatch(nullptr, p->PlayerID) && !cm_AddFieldSet(4, 1, kSpouseAt, &none))
      cm_RequestSetFields();
  if (another_courts_suitor(h, suitor->PlayerID)) {
    end(h);
    return;
  }
  next_day(h);
  h->Next.minute = 0;
  h->Next.second = 0;
  h->Data[kDoneAt] = 0;
  h->Data[kNeededAt] = static_cast<uint8_t>(ob_WerbungChance(suitor->PlayerID, courted->PlayerID));
  h->Data[kFirstDayAt] = 0;
  he_WerbungGifts(h, suitor, courted);
  h->Data[kAskedAt] = 0;
  send(h, 0);
}

// The states run 0 (courting days), 1 (engagement), 5 (wedding asked for), 4 (waiting for its
// start), then -1. The negative state is handled before he_RunPrologue and frees the action on
// machines that do not drive it too.
void he_RunWerbung(Handlung* h) {
  PlayerRecord* suitor = person(h, kSuitorAt);
  PlayerRecord* courted = person(h, kCourtedAt);
  if (h->State < 0) {
    // Only one of the two is left: the promise it still carries goes.
    if (driving(h) && (!suitor) != (!courted)) {
      const PlayerRecord* left = suitor ? suitor : courted;
      if (left->Flags456 & kEngaged) cm_RequestSetFieldBits(left->PlayerID, kFlagsAt, 4, 0, kEngaged);
    }
    he_Free(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  if (!suitor || !courted || suitor->Sex == courted->Sex) {
    end(h);
    return;
  }
  switch (h->State) {
    case 0: court(h, suitor, courted); break;
    case 1: engage(h, suitor, courted); break;
    case 5: ask_wedding(h, suitor, courted); break;
    case 4:
      gm_AddTime(&h->Next, 0, 2, 0);
      he_SendState(h, -1);
      break;
    default: end(h); break;
  }
}
