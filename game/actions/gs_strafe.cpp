// Punishments after a verdict, the fine a crime costs, and the titles that
// wealth earns at the round transition.
//
// Everything here goes out as commands. The title check runs on the one
// machine that evaluates the round, so its draws come from that machine's
// own generator.
#include <cstddef>
#include <cstring>

#include "amt.h"
#include "cm.h"
#include "cut.h"
#include "err.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "lc_population.h"
#include "sim.h"

namespace {

enum {
  kPranger = 92, kGeldstrafe = 91, kTitelVergabe = 105, kTownHallType = 15, kTitleObject = 272,
  kTitleBit = 0x4000, kTitleText = 4665, kCutExecution = 5, kCutFlags = 0xA2, kExecutionHour = 10,
  kOfficeLose = 4, kOfficeDeath = 3, kNoTest = 255, kParticipants = 16,
};

bool living(const PlayerRecord* p) { return p && p->Slot != GM_NO_SLOT && p->Alive; }

int32_t fine_of(const PlayerRecord* p) {
  // Three percent of the wealth at this moment, cut to a whole number: 10050 gives 301. The
  // penalty and its text both call this, so they agree as long as the wealth has not changed in
  // between.
  return static_cast<int32_t>(static_cast<double>(gm_GetPlayerWealth(p->Slot)) * 0.03);
}

// A penalty action on the person, an hour from now.
int post_penalty(const PlayerRecord* p, int type, int32_t per_day, int32_t days) {
  HandlungRequest req;
  memset(&req, 0, sizeof req);
  req.Typ = static_cast<uint8_t>(type);
  req.Owner = p->PlayerID;
  req.Target = -1;
  req.Start = gm_Now;
  gm_AddTime(&req.Start, 1, 0, 0);
  req.Flags = HE_FLAG_PERSONAL;
  // Empty participant places are -1, which the zeros of memset would not give.
  for (int32_t& t : req.Teilnehmer) t = -1;
  // The amount per day goes at offset 0 and the number of days at 4.
  he_SetI32(req.Daten, 0, per_day);
  he_SetI32(req.Daten, 4, days);
  return cm_RequestCreateHE(&req);
}

int set_title(const PlayerRecord* p, uint8_t title) {
  // The patch is built in three steps that must stay in this order: begin, add the field, send.
  // The record itself is not written here, although the const is cast away.
  void* rec = cm_BeginFieldPatch(const_cast<PlayerRecord*>(p), p->PlayerID);
  if (!rec || cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Stand), &title)) return -1;
  return cm_RequestSetFields();
}

int seat_of(const PlayerRecord* p) {
  OfficeSlot seat;
  return amt_GetOfficeOf(p, nullptr, &seat) ? seat.index : -1;
}

// The execution: the condemned, the judge and the executioner, then every
// other family head, up to 16.
int request_execution(const PlayerRecord* p) {
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = kCutExecution;
  // Without a current player the condemned himself stands as master.
  const PlayerRecord* me = he_CurrentPlayer();
  e.master = me ? me->PlayerID : p->PlayerID;
  e.target = -1;
  GameTime start = gm_Now;
  // A day is added first and the hour set afterwards, so a verdict at 16:00 leads to 10:00 on the
  // next day, not to an hour already past.
  gm_AddTime(&start, 24, 0, 0);
  gm_SetTimeOfDay(&start, kExecutionHour, 0, 0);
  memcpy(e.start, &start, sizeof e.start);
  e.flags = kCutFlags;
  e.seed = sim_DriverRandom(5);
  // Unused places hold -1; the condemned takes the first place.
  for (int32_t& q : e.participants) q = -1;
  int n = 0;
  e.participants[n++] = p->PlayerID;
  for (const PlayerRecord* r : init_Richter)
    if (r && r->Slot != GM_NO_SLOT && r != p) e.participants[n++] = r->PlayerID;
  for (int s = 0; s < GM_PLAYERS && n < kParticipants; s++) {
    const PlayerRecord& q = gm_Players[s];
    // Kinds 5 to 7 are the family heads.
    if (q.Slot == GM_NO_SLOT || &q == p || q.Kind < 5 || q.Kind > 7) continue;
    bool taken = false;
    // A judge may be a family head too and must not be listed twice.
    for (int k = 0; k < n; k++) taken |= e.participants[k] == q.PlayerID;
    if (!taken) e.participants[n++] = q.PlayerID;
  }
  e.count = static_cast<uint8_t>(n);
  return cm_RequestAllocCutscene(&e);
}

int32_t threshold(int title) {
  // Indexed by the title to be reached: title 3 needs more than 640000. Titles above 6 use the
  // last entry.
  static const int32_t k[] = {0, 160000, 320000, 640000, 1600000, 3200000, 6400000};
  return title <= 0 ? 0 : k[title > 6 ? 6 : title];
}

// The title request of the ceremony: for the owner, about the promoted person.
void post_title(const PlayerRecord* owner, const PlayerRecord* promoted, int title, const GameTime& start) {
  HandlungRequest req;
  // The owner gets the action while the promoted person travels in its data at offset 4; the two
  // differ when others are told of a promotion.
  he_PersonalRequest(&req, kTitelVergabe, owner->PlayerID, start);
  req.Daten[0] = static_cast<uint8_t>(title);
  he_SetI32(req.Daten, 4, promoted->PlayerID);
  cm_RequestCreateHE(&req);
}

bool human(const PlayerRecord& p) { return p.Kind == 6 || p.Kind == 7; }

}  // namespace

int gs_CheckStrafe(const PlayerRecord* p, int type) {
  // Comes first because the later tests read the person's record.
  if (!p || p->Slot == GM_NO_SLOT) return -1;
  if (type < 0 || type > 9) return -3;
  if (type == 5 && p->Amt == 0) return -4;
  if (type == 7 && p->Stand == 0) return -4;
  return 0;
}

int gs_StrafeAusfuehren(const PlayerRecord* p, int type) {
  const int check = gs_CheckStrafe(p, type);
  // Past this check the type is 0 to 9, so the default branch below stands for type 9 alone.
  if (check) {
    err_Messagef("gs_StrafeAusfuehren(): punishment %i cannot be applied (%i)", type, check);
    return check;
  }
  err_Messagef("gs_StrafeAusfuehren() Executing with type: %i, for PlayerID %i", type, p->PlayerID);
  switch (type) {
    case 0: return post_penalty(p, kPranger, 3, 1) < 0 ? -2 : 0;
    case 1: return post_penalty(p, kGeldstrafe, fine_of(p), 1) < 0 ? -2 : 0;
    case 2: return post_penalty(p, kPranger, 3, 3) < 0 ? -2 : 0;
    // The sum is fixed now and taken per day for four days: a wealth of 10050 costs 4 times 301,
    // or 1204.
    case 3: return post_penalty(p, kGeldstrafe, fine_of(p), 4) < 0 ? -2 : 0;
    case 4: return cm_RequestAddJailTime(p->PlayerID, 1, 0) < 0 ? -2 : 0;
    case 5: {
      const int seat = seat_of(p);
      // The office is given up by seat, so a person whose seat is not found yields -2.
      return seat < 0 || amt_RequestAmt(seat, nullptr, nullptr, kOfficeLose, kNoTest) < 0 ? -2 : 0;
    }
    case 6: return cm_RequestAddJailTime(p->PlayerID, 2, 0) < 0 ? -2 : 0;
    // The title drops to a fixed step and not by one: 5 and 3 both become 2, and 2 becomes 1.
    case 7: return set_title(p, p->Stand >= 3 ? 2 : 1) < 0 ? -2 : 0;
    case 8: return cm_RequestAddJailTime(p->PlayerID, 2, 1) < 0 ? -2 : 0;
    default: {
      // A failed step does not stop the following ones. Jail, execution and the loss of office are
      // each posted, and one failure is enough for -2.
      int failed = cm_RequestAddJailTime(p->PlayerID, 255, 1) < 0;
      failed |= request_execution(p) < 0;
      const int seat = seat_of(p);
      if (seat >= 0) failed |= amt_RequestAmt(seat, nullptr, nullptr, kOfficeDeath, kNoTest) < 0;
      return failed ? -2 : 0;
    }
  }
}

int gs_GetStrafeText(const PlayerRecord* p, int type, char* buffer, size_t size) {
  if (!buffer || !size) return 0;
  buffer[0] = 0;
  // Only a missing person or an unknown type is refused. Loss of office for someone without an
  // office still gets its text.
  if (gs_CheckStrafe(p, type) == -1 || type < 0 || type > 9) return 0;
  // Types 1 and 3 follow the same numbering as the rest, 4451 + 3 * 1 = 4454 and 4451 + 3 * 3 =
  // 4460, but their texts also take the sum.
  if (type == 1) io_TextToBufferN(buffer, size, 4454, fine_of(p));
  else if (type == 3) io_TextToBufferN(buffer, size, 4460, 4, fine_of(p));
  else io_TextToBufferN(buffer, size, 4451 + 3 * type);
  return 1;
}

int gs_GetBussgeld(int32_t st_id, const PlayerRecord* judge, int32_t* fine, int* offender_slot, int* law) {
  // Set first, so each early return leaves a fine of 0; the other two results are written only on
  // success.
  if (fine) *fine = 0;
  if (st_id == -1) return 0;
  const Straftat* s = gs_FindStraftat(st_id);
  Gesetz g;
  // Laws of severity 0 carry no fine.
  if (!s || !gs_GetGesetz(s->law, &g) || g.severity <= 0) return 0;
  const PlayerRecord* off = gm_GetPlayerById(s->offender);
  if (!off) return 0;
  // The level counts from 1 for a person without office: the office's own
  // level is one less, so that an offender without office adds nothing.
  const int a = gm_GetAmtLevel(off->Slot, true) - 1;
  // The sympathy runs 0..100: a neutral judge (0) asks half the base.
  const float y = judge && judge->Slot != GM_NO_SLOT ? gm_GetSympathy(judge->Slot, off->Slot, 1) : 0.0f;
  // For severity 3 and no office a sympathy of 0 gives 0.5 * 3 * 1600 = 2400, and 100 gives 4800.
  // An office level of 2 raises the first to 0.5 * 5 * 1600 = 4000.
  if (fine) *fine = static_cast<int32_t>((y * 0.005 + 0.5) * (g.severity + a) * 1600);
  if (offender_slot) *offender_slot = off->Slot;
  if (law) *law = s->law;
  return 1;
}

int gs_UpdateTitel(int slot) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!living(p) || p->Kind >= 10 || p->Kind == 0) return 0;
  const int t = p->Stand;
  // Wealth must exceed the threshold of the next title; exactly 320000 does not lift a person from
  // 1 to 2.
  if (gm_GetPlayerWealth(slot) <= threshold(t + 1)) return 0;
  // The step from 1 to 2 is not made here: the person is only marked with a flag, and a human also
  // gets a message leading to the object in the town hall. Without that hall or object nothing
  // happens and 0 is returned.
  if (t == 1) {
    GebaeudeInst* hall = gm_FindFirstGebaeude(1, GM_GK_TYPE, (int)kTownHallType);
    ObjektInst* o = hall ? gm_FindFirstObjekt(gm_ListOf(hall), 2, GM_OK_PROT, (int)kTitleObject, GM_OK_DEEP) : nullptr;
    if (!o) return 0;
    cm_RequestSetFieldBits(p->PlayerID, offsetof(PlayerRecord, Flags456), 4, kTitleBit, 0);
    if (human(*p)) {
      io_TextToBuffer(he_MsgBuffer, (int)kTitleText, slot);
      he_MessageBoxQuickjump(p->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, hall->GebID, o->ObjID, nullptr,
                             "_NACHRICHTEN_HS_25");
    }
    return 1;
  }
  // Title 0 is not raised here, and 6 is the highest that can be reached.
  if (t < 2 || t > 5) return 0;
  const int title = t + 1;
  GameTime start = gm_Now;
  gm_SetTimeOfDay(&start, 7, 0, 0);
  // A human gets the ceremony action for himself, while for others the title is raised by one
  // directly through a command.
  if (human(*p)) {
    post_title(p, p, title, start);
  } else {
    const int8_t one = 1;
    if (cm_BeginFieldPatch(p, p->PlayerID) && !cm_AddFieldIncrement(1, 1, offsetof(PlayerRecord, Stand), &one))
      cm_RequestAddFields();
  }
  if (p->Kind >= 5 && p->Kind <= 7) {
    // Only these heads shift the start; the delay is drawn once, so all humans are told for the
    // same time.
    if (p->Kind == 5) {
      // Drawn one by one: a call's arguments come in an order each compiler
      // picks, and every machine must draw in the same one.
      const int minutes = 7 * sim_DriverRandom(8);
      const int hours = sim_DriverRandom(4);
      gm_AddTime(&start, hours, minutes, 0);
    }
    int humans = 0;
    for (const PlayerRecord& q : gm_Players) humans += q.Slot != GM_NO_SLOT && human(q);
    int told = 0;
    for (const PlayerRecord& q : gm_Players) {
      // Ends the scan once as many notices are out as there are humans. A promoted human is
      // counted among them but skipped below, since he already has his own request.
      if (told >= humans) break;
      if (q.Slot == GM_NO_SLOT || &q == p || !human(q)) continue;
      post_title(&q, p, title, start);
      told++;
    }
  }
  return 1;
}

int gs_UpdateTitelAll() {
  int n = 0;
  // Slots without a living person, and those not due for a title, add 0.
  for (int s = 0; s < GM_PLAYERS; s++) n += gs_UpdateTitel(s);
  return n;
}
