// Kidnapping and ransom: a band of thieves gathers, walks to the hideout
// and carries its victim off into the cell there (HE_ENTFUEHREN); the
// captivity (HE_SPIELER_ENTFUEHRT) runs at each round start and may demand
// a ransom (HE_LOESEGELD) that the captive pays or refuses.
//
// The kidnapping and the ransom run on the machine of the one who ordered
// or is asked; their draws come from that machine's own generator. The
// hideout's captive (its value at +101) changes by field patch everywhere.
#include "he_kidnap.h"

#include <cstddef>
#include <cstring>

#include "cm.h"
#include "d2.h"
#include "gm.h"
#include "gm_later.h"
#include "he.h"
#include "he_apevent.h"
#include "he_bar.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "ob.h"
#include "sim.h"
#include "sv_control.h"

namespace {

// A field patch names its field by byte offset, so the k...At values must keep step with the
// record layouts: kFamilyRansomAt counts within the family's record, the other three within the
// building's.
enum {
  KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, PROT_CELL = 101, ITEM_AMULET = 380, SLOT_CLASS_SAFETY = 15,
  HE_ENTFUEHREN = 60, HE_SPIELER_ENTFUEHRT = 61, HE_LOESEGELD = 62, kIcon = 4, kCaptiveAt = 101, kRansomTotalAt = 105,
  kRansomRoundAt = 77, kFamilyRansomAt = 32,
  TXT_AMULET = 3257, TXT_TAKEN_OWNER = 5588, TXT_FAILED_OWNER = 5589, TXT_TAKEN_VICTIM = 5590,
  TXT_FAILED_VICTIM = 5591, TXT_TAKEN_TOWN = 5592, TXT_KIDNAP = 5593, TXT_CAPTIVE = 5594, TXT_ASK = 5603,
  TXT_PAID = 5612, TXT_REFUSED = 5613, TXT_RELEASED = 5618,
};
constexpr int32_t kMaxWealth = 1604000;
const char kLabel[] = "Entf\xc3\xbchren";
const char kRansomLabel[] = "L\xc3\xb6segeld";
const char kRansomForm[] = "locations\\diebesorvek\\Diebesorvek_Loesegeld_Msg";

// The offset counts bytes in the action's type data, so int32 values lie at 0, 4, 8. A kidnapping
// keeps victim, starting house and hideout there; a captivity keeps captive, hideout and its
// starting time; a ransom keeps captive, kidnapper and amount.
int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }
PlayerRecord* person(const Handlung* h, int at) { return gm_GetPlayerById(i32(h, at)); }
GebaeudeInst* building(const Handlung* h, int at) { return gm_GetGebaeudeById(i32(h, at)); }
// The delay counts from the present time and not from the old Next, so time lost in waiting is not
// made up.
void after(Handlung* h, int hours, int minutes, int seconds) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, hours, minutes, seconds);
}

// Sends whatever he_MsgBuffer holds at the moment, so the caller must fill the buffer right
// before. Recipients that are null or not human get nothing.
void box(const PlayerRecord* to, const char* voice, int flags = 0) {
  if (human(to)) he_MessageBox(to->PlayerID, -1, he_MsgBuffer, flags, he_MessageIcon + kIcon, voice);
}

// The add call returns zero on success, and only then is the patch sent. An id of -1 marks the
// hideout as empty.
void set_captive(GebaeudeInst* g, int32_t id) {
  if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldSet(4, 1, kCaptiveAt, &id)) cm_RequestSetFields();
}

// The kidnappers, each looked up: gaps and persons that are gone are left out.
int band(const Handlung* h, PlayerRecord** out) {
  // The persons found are packed to the front of out, so an index there is no participant number.
  // The caller's array needs room for HE_PARTICIPANTS entries.
  int n = 0;
  const uint8_t* ids = reinterpret_cast<const uint8_t*>(h) + offsetof(Handlung, Participants);
  for (int k = 0; k < HE_PARTICIPANTS; ++k) {
    const int32_t id = he_GetI32(ids, 4 * k);
    if (PlayerRecord* p = id == -1 ? nullptr : gm_GetPlayerById(id)) out[n++] = p;
  }
  return n;
}

// Everyone is made to stand up before being sent off. A building without a main room is given as
// room -1.
void walk_band(Handlung* h, GebaeudeInst* g, int no_room) {
  ObjektInst* room = gm_GetGebaeudeHauptraum(g);
  PlayerRecord* men[HE_PARTICIPANTS];
  const int n = band(h, men);
  for (int i = 0; i < n; ++i) {
    cm_RequestChrStandUp(men[i]->PlayerID);
    cm_RequestChrGotoBuilding(men[i]->PlayerID, g->GebID, room ? room->ObjID : -1, nullptr, no_room, kLabel);
  }
}

// Passing a null action takes each member out of this one, undoing what state 0 of
// he_RunEntfuehren set up. It must come before he_Free, as the band is read from the action.
void release_band(Handlung* h, GebaeudeInst* at) {
  PlayerRecord* men[HE_PARTICIPANTS];
  const int n = band(h, men);
  for (int i = 0; i < n; ++i) sv_ChangePlayerHE(at, nullptr, men[i]->Slot, nullptr);
}

// Both 0 and -1 mean that nobody is held.
bool holds_captive(const GebaeudeInst* g) { return gm_GetI32(g->Daten, 0) != -1 && gm_GetI32(g->Daten, 0) != 0; }

// Brings the victim to the cell, tells those concerned, then records the captivity: hideout value,
// jail time and a new action that runs at round starts. Without a cell object the room is given as
// -1, and a victim without a Figur is recorded as captive but not moved.
void carry_off(Handlung* h, PlayerRecord* victim, PlayerRecord* owner, GebaeudeInst* place) {
  ObjektInst* cell = gm_FindFirstObjekt(gm_ListOf(place), 2, GM_OK_PROT, (int)PROT_CELL, GM_OK_DEEP);
  if (victim->Figur) {
    cm_RequestChrStandUp(victim->PlayerID);
    cm_RequestChrMoveToUniverse(victim->PlayerID, place->GebID, cell ? cell->ObjID : -1, "dummy_EINGANG_ZELLE");
  }
  if (human(owner)) {
    io_TextToBuffer(he_MsgBuffer, (int)TXT_TAKEN_OWNER, (int)TXT_KIDNAP, (int)victim->Slot, (int)victim->Slot,
                    (const void*)place);
    he_MessageBoxQuickjump(owner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + kIcon, place->GebID,
                           cell ? cell->ObjID : -1, nullptr, "_NACHRICHTEN_HS_71");
  }
  io_TextToBuffer(he_MsgBuffer, (int)TXT_TAKEN_VICTIM, (const void*)place);
  box(victim, "_NACHRICHTEN_HS_26");
  // The other human players hear of it only for these two kinds of victim. A human owner is among
  // them and so gets this message besides the one above.
  if (victim->Kind == 5 || victim->Kind == 6) {
    io_TextToBuffer(he_MsgBuffer, (int)TXT_TAKEN_TOWN, (int)victim->Slot);
    for (const PlayerRecord& p : gm_Players)
      if (p.Slot != GM_NO_SLOT && human(&p) && &p != victim)
        he_MessageBox(p.PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, "_NACHRICHTEN_HS_73");
  }
  set_captive(place, victim->PlayerID);
  // Five rounds of jail time; he_RunSpielerEntfuehrt keeps the captivity going as long as Kerker
  // is not zero.
  cm_RequestAddJailTime(victim->PlayerID, 5, 1);
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = HE_SPIELER_ENTFUEHRT;
  // The owner stays the one who ordered the kidnapping; the captivity later hands this id on as
  // the kidnapper who receives the ransom.
  r.Owner = h->OwnerId;
  r.Target = place->GebID;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_LOCAL | HE_FLAG_ROUNDSTART;
  // The record was cleared to zero, but an empty participant place is -1, the value band() skips.
  for (int32_t& t : r.Teilnehmer) t = -1;
  he_SetI32(r.Daten, 0, victim->PlayerID);
  he_SetI32(r.Daten, 4, place->GebID);
  cm_RequestCreateHE(&r);
}

// Tells both sides and wounds every member of the band. The victim's message names the owner, so
// the victim learns who sent them.
void beaten_off(Handlung* h, PlayerRecord* victim, PlayerRecord* owner) {
  if (human(owner)) {
    io_TextToBuffer(he_MsgBuffer, (int)TXT_FAILED_OWNER, (int)victim->Slot, (int)TXT_KIDNAP);
    box(owner, "_NACHRICHTEN_HS_72", HE_MB_BIG);
  }
  if (human(victim) && owner) {
    io_TextToBuffer(he_MsgBuffer, (int)TXT_FAILED_VICTIM, (int)owner->Slot);
    box(victim, nullptr, HE_MB_BIG);
  }
  PlayerRecord* men[HE_PARTICIPANTS];
  const int n = band(h, men);
  for (int i = 0; i < n; ++i) {
    const float v = men[i]->VitMax;
    const int d = sim_DriverRandom((int)v);
    // Half of VitMax is lost for certain, plus 0.7 of a draw below VitMax. With VitMax 100 and a
    // draw of 40 the loss is 28 + 50 = 78; high draws cost more than the whole 100.
    sim_ChangeVitality(men[i]->Slot, -(int32_t)((float)d * 0.7f + v * 0.5f));
  }
}

// The band's attempt at the hideout; the action ends after it either way.
void attempt(Handlung* h) {
  PlayerRecord* victim = person(h, 0);
  PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  GebaeudeInst* place = building(h, 8);
  // State -1 instead of freeing at once lets he_RunEntfuehren send the band home and release it
  // first.
  if (!victim || !owner || !place || victim->Kerker) {
    he_SendState(h, -1);
    return;
  }
  walk_band(h, place, 0);
  PlayerRecord* men[HE_PARTICIPANTS];
  const int n = band(h, men);
  float talent = 0;
  for (int i = 0; i < n; ++i) talent += men[i]->Talente[3];
  // A talent of zero counts as 1, since the chance is divided by it.
  const float defence = victim->Talente[3] ? (float)victim->Talente[3] : 1.0f;
  // The band's average talent over the victim's, raised by 1 percent per point of the hideout's
  // safety value and 10 percent per member. Three members with 60 talent together, safety 20 and a
  // defence of 30 give 1.2 * 1.3 * 20 / 30 = 1.04. The test for n keeps an empty band from
  // dividing by zero.
  const float chance = n ? (1.0f + 0.01f * (float)gm_GetGebaeudeSlotValue(place, SLOT_CLASS_SAFETY, true)) *
                               (1.0f + 0.1f * (float)n) * (talent / (float)n) / defence
                         : 0.0f;
  // An active amulet stops the attempt before any draw, and the band goes home unhurt.
  if (ob_IsItemActive(victim, ITEM_AMULET)) {
    if (human(owner)) {
      io_TextToBuffer(he_MsgBuffer, (int)TXT_AMULET, (int)victim->Slot);
      box(owner, nullptr);
    }
    he_SendState(h, -1);
    return;
  }
  // The half added to the draw shifts the odds: a chance of 1.04 succeeds on draws below 0.54, and
  // one of 0.5 or less needs a negative draw.
  if (sim_DriverFloat() + 0.5f < chance) {
    // The hideout was free when the action was created, but hours have passed and another captive
    // may have come in since. Going on would overwrite that one's id.
    if (holds_captive(place)) {
      he_SendState(h, -1);
      return;
    }
    carry_off(h, victim, owner, place);
  } else {
    beaten_off(h, victim, owner);
  }
  release_band(h, place);
  he_Free(h);
}

// The ransom's rate by the rounds of captivity left.
float ransom_rate(int rounds_left) {
  return rounds_left >= 4 ? 0.1f : rounds_left == 3 ? 0.06f : rounds_left == 2 ? 0.04f : rounds_left == 1 ? 0.02f : 0.0f;
}

// Gives -1 while there is no bar slot or no click service, which he_RunLoesegeld takes as no
// answer yet.
int clicked(const Handlung* h) {
  const he_BarSlot* s = he_BarSlotOf(h);
  return s && he_BoxSvc.clicked_control ? he_BoxSvc.clicked_control(s->form) : -1;
}

// Frees the captive and moves the money. The place may be gone by now; then only the steps on its
// record are left out.
void pay(Handlung* h, PlayerRecord* captive, PlayerRecord* kidnapper, GebaeudeInst* place) {
  const int32_t ransom = i32(h, 8);
  io_TextToBuffer(he_MsgBuffer, (int)TXT_PAID, (int)captive->Slot, ransom, (int)captive->Slot);
  box(kidnapper, nullptr);
  if (place) set_captive(place, -1);
  // Taking off all the time that is left brings Kerker to zero, the value at which
  // he_RunSpielerEntfuehrt lets the captive go.
  cm_RequestAddJailTime(captive->PlayerID, -(int32_t)captive->Kerker, 1);
  if (ransom > 0) cm_RequestForceMoveWare(kidnapper->PlayerID, captive->PlayerID, gm_CurrentTown, ransom);
  int32_t geb = -1, room = -1;
  // The captive is sent to a walk target outside the cell if one is found; room -1 asks for the
  // building without a room.
  if (captive->Figur && he_FindWalkTarget(captive, &geb, &room, nullptr))
    cm_RequestChrGotoBuilding(captive->PlayerID, geb, room, nullptr, room == -1 ? 1 : 0, kRansomLabel);
  // The ransom total and the round's takings of the place, both in the
  // shared record: one patch for every machine.
  if (place && cm_BeginFieldPatch(place, place->GebID) && !cm_AddFieldIncrement(4, 1, kRansomTotalAt, &ransom) &&
      !cm_AddFieldIncrement(4, 1, kRansomRoundAt, &ransom))
    cm_RequestAddFields();
  // The kidnapper's family counts the ransom among the round's income (the
  // balance sheet lists it); the family record is shared, so it rises by
  // patch on every machine.
  Dynastie* d = ransom > 0 ? gm_GetDynasty(kidnapper) : nullptr;
  if (d && cm_BeginFieldPatch(d, gm_FamilyPatchId(d)) && !cm_AddFieldIncrement(4, 1, kFamilyRansomAt, &ransom))
    cm_RequestAddFields();
}

// Only a message: the captivity and its jail time stay as they are, so a new demand can follow at
// a later round start.
void refuse(const PlayerRecord* captive, const PlayerRecord* kidnapper, const GebaeudeInst* place) {
  if (!place || !human(kidnapper)) return;
  io_TextToBuffer(he_MsgBuffer, (int)TXT_REFUSED, (int)captive->Slot);
  he_MessageBoxQuickjump(kidnapper->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + kIcon, place->GebID, -1,
                         nullptr, nullptr);
}

// Found by the captive's id in the type data; null if no captivity of that person is running.
Handlung* captivity_of(int32_t captive) {
  for (Handlung* k = he_ff_Handlung(1, HE_KEY_TYP, (int)HE_SPIELER_ENTFUEHRT); k; k = he_fn_Handlung())
    if (he_GetI32(k->Data, 0) == captive) return k;
  return nullptr;
}

}  // namespace

// ============================================================ kidnapping

void he_AllocEntfuehren(Handlung* h) {
  // The first run comes a second later, even for an action refused below, whose state -1 is then
  // cleaned up there.
  after(h, 0, 0, 1);
  const int32_t victim = i32(h, 0), place = i32(h, 8);
  const PlayerRecord* v = gm_GetPlayerById(victim);
  const GebaeudeInst* g = gm_GetGebaeudeById(place);
  // One victim and one hideout can each serve only one kidnapping at a time, so any other such
  // action sharing either of them rules this one out. A missing hideout is not caught here but in
  // attempt().
  bool taken = !v || v->Kerker || (g && holds_captive(g));
  for (const Handlung& o : Handlungen)
    if (&o != h && o.Typ == HE_ENTFUEHREN && (he_GetI32(o.Data, 0) == victim || he_GetI32(o.Data, 8) == place))
      taken = true;
  if (taken) h->State = -1;
}

// State 0 gathers the band at its base, state 1 waits until it is there, state 2 makes the
// attempt. Negative states send the band home, release it and free the action.
void he_RunEntfuehren(Handlung* h) {
  GebaeudeInst* base = building(h, 4);
  switch (h->State) {
    case 0: {
      ObjektInst* room = base ? gm_GetGebaeudeHauptraum(base) : nullptr;
      if (!room) {
        h->State = -1;
        return;
      }
      PlayerRecord* men[HE_PARTICIPANTS];
      const int n = band(h, men);
      for (int i = 0; i < n; ++i) sv_ChangePlayerHE(base, nullptr, men[i]->Slot, h);
      walk_band(h, base, 1);
      after(h, 0, 30, 0);
      h->State = 1;
      return;
    }
    case 1: {
      if (!base) {
        h->State = -1;
        return;
      }
      PlayerRecord* men[HE_PARTICIPANTS];
      const int n = band(h, men);
      // One member away from the door is enough to wait another ten minutes, with no limit on the
      // number of waits. Members without a Figur cannot walk and are not waited for.
      for (int i = 0; i < n; ++i)
        if (men[i]->Figur && !sv_IsChrAtDoor(men[i], base)) {
          after(h, 0, 10, 0);
          return;
        }
      after(h, 0, 0, 1);
      h->State = 2;
      return;
    }
    case 2:
      attempt(h);
      return;
    case -1:
    case -2:
      // Without the base there is nowhere to walk to, and the action is just freed.
      if (base) {
        walk_band(h, base, 1);
        release_band(h, base);
      }
      he_Free(h);
      return;
    default:
      return;
  }
}

// ============================================================ captivity

void he_AllocSpielerEntfuehrt(Handlung* h) {
  // Keeps the start of the captivity behind the two ids; the message at each round start shows it.
  memcpy(h->Data + 8, &gm_Now, sizeof gm_Now);
  h->Next = gm_Now;
}

void he_RunSpielerEntfuehrt(Handlung* h) {
  PlayerRecord* captive = person(h, 0);
  GebaeudeInst* place = building(h, 4);
  // Ending by state clears the jail time directly in this machine's record, without a request, as
  // every machine that gets the state does the same.
  if (h->State < 0) {
    if (captive) captive->Kerker = 0;
    he_Free(h);
    return;
  }
  if (h->State != 0) return;
  if (!captive || !place) {
    h->State = -1;
    return;
  }
  // Fills in the captive in this machine's own record if the hideout still shows none.
  if (gm_GetI32(place->Daten, 0) == -1) gm_SetI32(place->Daten, 0, captive->PlayerID);
  const bool driving = (h->Flags & HE_FLAG_LOCAL) != 0;
  // While jail time is left, only the driving machine sends messages and demands; the others
  // return and keep their copy for the next round.
  if (captive->Kerker) {
    if (!driving || !he_Drives(h)) return;
    if (place->Occupant != GM_NO_SLOT) he_RegisterApEvent(place->Occupant, "", -2, 0);
    GameTime since;
    memcpy(&since, h->Data + 8, sizeof since);
    io_TextToBuffer(he_MsgBuffer, (int)TXT_CAPTIVE, (const void*)&since);
    box(captive, nullptr);
    const PlayerRecord* keeper = gm_FindPlayerByGebaeude(place);
    // Without a keeper, or with this bit unset, no ransom is asked and the captive only gets the
    // message above.
    if (keeper && (keeper->MeisterState[0] & 1)) {
      const int32_t ransom = he_RansomDemand(captive->Kerker, gm_GetPlayerWealth(captive->Slot));
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Typ = HE_LOESEGELD;
      // The captive owns the demand, as it is the captive who has to answer it. The kidnapper
      // travels in the type data at 4 instead.
      r.Owner = captive->PlayerID;
      r.Target = place->GebID;
      r.Start = gm_Now;
      r.Flags = HE_FLAG_PERSONAL | HE_FLAG_FRAME;
      for (int32_t& t : r.Teilnehmer) t = -1;
      he_SetI32(r.Daten, 0, captive->PlayerID);
      he_SetI32(r.Daten, 4, h->OwnerId);
      he_SetI32(r.Daten, 8, ransom);
      cm_RequestCreateHE(&r);
    }
    return;
  }
  // Kerker has reached zero, by time or by ransom: the captive is told, sent off and struck from
  // the hideout.
  if (driving) {
    io_TextToBuffer(he_MsgBuffer, (int)TXT_RELEASED, (int)captive->Slot);
    box(captive, nullptr);
    int32_t geb = -1, room = -1;
    if (captive->Figur && he_FindWalkTarget(captive, &geb, &room, nullptr))
      cm_RequestChrGotoBuilding(captive->PlayerID, geb, room, nullptr, room == -1 ? 1 : 0, kRansomLabel);
    set_captive(place, -1);
  }
  he_Free(h);
}

// ================================================================ ransom

// An hour on, from 20 minutes earlier to 9 minutes later: 40 to 69
// minutes, given as one span the clock carries, as it does not carry a
// negative minute into the hour.
void he_AllocLoesegeld(Handlung* h) {
  after(h, 0, 60 + sim_DriverRandom(30) - 20, 0);
}

int32_t he_RansomDemand(int rounds_left, int32_t wealth) {
  // Debts count as no wealth and riches beyond the limit are cut off. With 3 rounds left, 100000
  // gives 6000; with 4 left, 2000000 counts as 1604000 and gives 160400.
  const int32_t base = wealth < kMaxWealth ? (wealth > 0 ? wealth : 0) : kMaxWealth;
  return (int32_t)(ransom_rate(rounds_left) * (float)base);
}

// A human captive goes from state 0, showing the demand, to state 1, waiting for a click. Any
// other captive goes to state 2, where a draw decides, and after paying to state 3.
void he_RunLoesegeld(Handlung* h) {
  PlayerRecord* captive = person(h, 0);
  PlayerRecord* kidnapper = person(h, 4);
  GebaeudeInst* place = gm_GetGebaeudeById(h->Target);
  if (!captive || !kidnapper || h->State < 0) {
    he_EventBarDetach(h);
    he_Free(h);
    return;
  }
  if (!human(captive) && (h->State == 0 || h->State == 2)) {
    // The delay set in he_AllocLoesegeld must pass before a captive who is not human answers.
    if (gm_CompareTime(&gm_Now, &h->Next) <= 0) return;
    h->State = 2;
  }
  switch (h->State) {
    case 0:
      if (he_EventBarAttach(h, 0, 0, kRansomForm, he_MessageIcon + kIcon) != 0 || !h->BarSlot) {
        // A demand that cannot be shown counts as refused rather than waiting for ever.
        refuse(captive, kidnapper, place);
        he_Free(h);
        return;
      }
      if (const he_BarSlot* s = he_BarSlotOf(h); s && s->form >= 0 && d2_SetForm(s->form, 0) >= 0)
        io_Text((int)TXT_ASK, i32(h, 8));
      h->State = 1;
      return;
    case 1: {
      // Any other click, or none, leaves the state at 1 and the demand open.
      const int c = clicked(h);
      if (c == HE_MB_TEXT_BUTTON) pay(h, captive, kidnapper, place);
      else if (c == HE_MB_CANCEL_BUTTON) refuse(captive, kidnapper, place);
      else return;
      he_EventBarDetach(h);
      he_Free(h);
      return;
    }
    case 2:
      // 21 of 100 draws, 0 to 20, refuse; the other 79 pay.
      if (sim_DriverRandom(100) < 21) {
        refuse(captive, kidnapper, place);
        he_Free(h);
        return;
      }
      pay(h, captive, kidnapper, place);
      // The action is kept for one more run, which ends the captivity after the payment's requests
      // have been sent.
      h->State = 3;
      return;
    case 3:
      // A paid ransom ends the captivity everywhere.
      if (Handlung* k = captivity_of(captive->PlayerID)) he_SendState(k, -1);
      he_Free(h);
      return;
    default:
      return;
  }
}
