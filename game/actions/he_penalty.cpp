// Actions that run for days or rounds on one person: the ban on cart
// escorts, the fine paid by the day, the pillory, a couple's children, an
// apprenticeship, a course at the university and the training of a talent.
//
// The fine, the pillory, the children and the talent training run wherever
// the action is held and change their own state there alike; what they
// change of the shared game goes out as commands from the machine that
// drives them. The apprenticeship and the university are driven by the
// machine that made them; their lessons and their states travel with
// command 29, so that every machine holds the same record.
#include "he_penalty.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cm.h"
#include "cut.h"
#include "err.h"
#include "gm.h"
#include "he_apevent.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "ob_items.h"
#include "sim.h"
#include "tb.h"
#include "txt.h"

namespace {

enum {
  kBerufsausbildung = 94, kUni = 95, kLehreText = 5809, kLehreDone = 5810, kUniText = 5812, kUniDone = 5813,
  kBerufFemale = 370, kBerufMaleShift = 76, kLehreLessons = 3, kUniLessons = 5, kStudiedAt = 96,
  kTalentSpieler = 96, kAmtVergabe = 106, kTalentMax = 252, kPilloryLabel = 4452, kTalentText = 4878,
  kTalentName = 4879, kCutBirth = 7, kCutBirthFlags = 32,
};

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
float f32(const Handlung* h, int at) {
  float v;
  memcpy(&v, h->Data + at, 4);
  return v;
}
void set_f32(Handlung* h, int at, float v) { memcpy(h->Data + at, &v, 4); }
bool driving(const Handlung* h) { return he_Drives(h); }
PlayerRecord* owner(const Handlung* h) {
  return h->OwnerSlot == HE_NO_SLOT ? nullptr : gm_GetPlayerBySlot(h->OwnerSlot);
}
void later(Handlung* h, int hours, int minutes, int seconds = 0) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, hours, minutes, seconds);
}
int level(int talent) { return static_cast<int>(talent * 0.023809524); }

// One day of a fine or the pillory; false once the action is done.
bool next_day(Handlung* h) {
  set_i32(h, 4, i32(h, 4) - 1);
  if (i32(h, 4) > 0) {
    later(h, 24, 0);
    return true;
  }
  he_Free(h);
  return false;
}

// Whether the owner holds another action of the type.
bool has_other(const Handlung* h, int type) {
  for (const Handlung& o : Handlungen)
    if (&o != h && o.Typ == type && o.OwnerSlot == h->OwnerSlot && h->OwnerSlot != HE_NO_SLOT) return true;
  return false;
}
// The next lesson falls in the next round: the hour runs past the day, as
// times compare by round first and then by the seconds of the day.
void next_lesson(Handlung* h) { h->Next.hour = static_cast<uint16_t>(h->Next.hour + 24); }
// Ends a driven action now.
void end_now(Handlung* h) {
  h->Next = gm_Now;
  he_SendState(h, -1);
}
// A second course of the same pupil: every machine sees the first one in its
// pool alike, so each ends the new record at once, and the driving machine
// tells the others as well.
void refuse(Handlung* h) {
  h->State = -1;
  h->Next = gm_Now;
  if (driving(h)) he_SendState(h, -1);
}
// The fee of the round goes to the payer's round report.
void charge(const PlayerRecord* payer, int text, const PlayerRecord* pupil, int32_t fee) {
  char line[HE_APEVENT_TEXT * 4];
  io_TextToBuffer(line, text, (int)pupil->Slot);
  he_RegisterApEvent(payer->Slot, line, 0, -fee);
}
void tell_payer(const PlayerRecord* payer, const char* text) {
  if (payer->Kind == 6 || payer->Kind == 7) he_MessageBox(payer->PlayerID, payer->PlayerID, text, 0, he_MessageIcon, nullptr);
}

}  // namespace

// ----------------------------------------------------------- escort ban

void he_AllocEskorteVerhindern(Handlung* h) { later(h, 96, 0); }

void he_RunEskorteVerhindern(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  if (h->State == 0) {
    later(h, 0, 2);
    he_SendState(h, -1);
  }
}

// -------------------------------------------------------- fine, pillory
// Data: +0 the amount a day (money, or action points), +4 days left.

void he_AllocStrafe(Handlung* h) { later(h, 0, 5); }

void he_RunGeldstrafe(Handlung* h) {
  PlayerRecord* p = owner(h);
  if (h->State < 0 || !p) {
    he_Free(h);
    return;
  }
  if (h->State != 0) return;
  if (driving(h)) cm_RequestForceMoveWare(-1, p->PlayerID, gm_CurrentTown, i32(h, 0));
  next_day(h);
}

void he_RunPranger(Handlung* h) {
  PlayerRecord* p = owner(h);
  if (h->State < 0 || !p) {
    he_Free(h);
    return;
  }
  if (h->State != 0) return;
  he_RegisterApEvent(p->Slot, txt_Get(kPilloryLabel), -i32(h, 0), 0);
  next_day(h);
}

// ------------------------------------------------------------- children
// Data: +0 float, the chance that grows while the wife is not expecting,
// then the rounds of the pregnancy.

void he_AllocNachwuchs(Handlung* h) {
  h->State = 0;
  set_f32(h, 0, 0);
}

float he_NachwuchsChance(const PlayerRecord* p) {
  int k = 0;
  for (int32_t id : p->Children) k += id != -1 && gm_GetPlayerById(id) != nullptr;
  const float d = (5 - k) * 0.2f;
  return d * d;
}

void he_RunNachwuchs(Handlung* h) {
  PlayerRecord* p = owner(h);
  PlayerRecord* spouse = p && p->Spouse != -1 ? gm_GetPlayerById(p->Spouse) : nullptr;
  if (h->State < 0 || !p || !p->Alive || !spouse || !spouse->Alive) {
    he_Free(h);
    return;
  }
  if (h->State == 0) {
    int k = 0;
    for (int32_t id : p->Children) k += id != -1 && gm_GetPlayerById(id) != nullptr;
    if (k >= 5) {
      he_Free(h);
      return;
    }
    const float d = he_NachwuchsChance(p);
    // Every machine that holds the couple draws this alike from the shared
    // generator.
    if (f32(h, 0) * d > gm_RandFloat() + (1 - d)) {
      h->State = 1;
      h->Next.round = static_cast<uint16_t>(h->Next.round + 1);
      set_f32(h, 0, 0);
    } else {
      set_f32(h, 0, f32(h, 0) + 0.1f * d);
    }
    return;
  }
  if (h->State != 1) return;
  if (f32(h, 0) < 3) {
    h->Next.round = static_cast<uint16_t>(h->Next.round + 1);
    set_f32(h, 0, f32(h, 0) + 1);
    return;
  }
  if (driving(h)) {
    if (p->Kind == 6) {
      const int32_t parents[2] = {p->PlayerID, spouse->PlayerID};
      he_RequestFamilyScene(kCutBirth, kCutBirthFlags, parents, 2);
    }
    const bool male = p->Sex == 0;
    const GebaeudeInst* home = gm_GetResidence(p);
    cm_RequestCreateChr(8, male ? p->PlayerID : spouse->PlayerID, male ? spouse->PlayerID : p->PlayerID, 0,
                        home ? home->GebID : -1, 0, 0, 2);
  }
  set_f32(h, 0, 0);
  h->State = 0;
  h->Next.round = static_cast<uint16_t>(h->Next.round + 1 + RandomInt(8));
}

// ------------------------------------------------------- apprenticeship
// Data: +0 the payer, +4 uint8 the profession taught, +8 the fee a round,
// +12 uint8 the lessons given. Three lessons, one a round, then the pupil
// graduates into the profession.

void he_AllocBerufsausbildung(Handlung* h) {
  if (has_other(h, kBerufsausbildung)) {
    refuse(h);
    return;
  }
  h->State = 0;
  h->Data[12] = 0;
  if (driving(h)) he_SendState(h, 0);
}

void he_RunBerufsausbildung(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  PlayerRecord* pupil = owner(h);
  const int beruf = h->Data[4];
  const int group = gm_GetProfessionGroup(beruf);
  // The profession arrives with the request: one outside the twelve
  // groups could not be taught.
  if (!pupil || group < 1 || group > 12) {
    if (pupil) err_Messagef("he_RunBerufsausbildung(): profession %i cannot be taught", beruf);
    end_now(h);
    return;
  }
  PlayerRecord* payer = gm_GetPlayerById(i32(h, 0));
  if (h->State == 0) {
    if (!payer) {
      end_now(h);
      return;
    }
    charge(payer, kLehreText, pupil, i32(h, 8));
    next_lesson(h);
    const int given = h->Data[12];
    h->Data[12] = static_cast<uint8_t>(given + 1);
    he_SendState(h, given >= kLehreLessons - 1 ? 1 : 0);
    return;
  }
  if (h->State != 1) return;
  int t1 = 1, t2 = 0;
  gm_GetAusbildungTalent(group, &t1, &t2);
  // Both talents grow by 16..31, but never past 252: a raw byte would wrap.
  uint8_t inc[5] = {};
  for (int t : {t1, t2}) {
    if (t < 0 || t > 4) continue;
    const int room = kTalentMax - pupil->Talente[t] - inc[t];
    int e = 16 + sim_DriverRandom(16);
    if (e > room) e = room > 0 ? room : 0;
    inc[t] = static_cast<uint8_t>(inc[t] + e);
  }
  if (cm_BeginFieldPatch(pupil, pupil->PlayerID)) {
    int n = 0;
    for (int t = 0; t < 5; ++t)
      if (inc[t]) n += !cm_AddFieldIncrement(1, 1, static_cast<int>(offsetof(PlayerRecord, Talente)) + t, &inc[t]);
    if (n) cm_RequestAddFields();
  }
  cm_RequestSetBeruf(pupil->PlayerID, beruf);
  if (payer) {
    const int name = kBerufFemale + beruf - (pupil->Sex == 0 ? kBerufMaleShift : 0);
    io_TextToBuffer(he_MsgBuffer, (int)kLehreDone, (int)pupil->Slot, name);
    tell_payer(payer, he_MsgBuffer);
  }
  end_now(h);
}

// ------------------------------------------------------------ university
// Data: +0 the payer, +8 the fee a round, +12 and +13 uint8 the two talents
// raised, +14 uint8 the lessons given. Five lessons, one a round.

void he_AllocUni(Handlung* h) {
  if (has_other(h, kUni)) {
    refuse(h);
    return;
  }
  h->State = 0;
  h->Data[14] = 0;
}

void he_RunUni(Handlung* h) {
  PlayerRecord* pupil = owner(h);
  // The graduation is counted in the payer's family on every machine, at
  // the same round start; the record then waits for its end from the
  // driving machine.
  if (h->State == 1 && pupil) {
    PlayerRecord* payer = gm_GetPlayerById(i32(h, 0));
    Dynastie* d = payer ? gm_GetDynasty(payer) : nullptr;
    if (d) {
      int32_t n;
      memcpy(&n, reinterpret_cast<uint8_t*>(d) + kStudiedAt, 4);
      ++n;
      memcpy(reinterpret_cast<uint8_t*>(d) + kStudiedAt, &n, 4);
    }
    h->State = 2;
    if (!driving(h)) return;
    if (payer) {
      io_TextToBuffer(he_MsgBuffer, (int)kUniDone, (int)pupil->Slot);
      tell_payer(payer, he_MsgBuffer);
    }
    end_now(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  const int ta = h->Data[12], tb = h->Data[13];
  if (!pupil || ta > 4 || tb > 4) {
    if (pupil) err_Messagef("he_RunUni(): talents %i and %i are not 0..4", ta, tb);
    end_now(h);
    return;
  }
  if (h->State != 0) return;
  PlayerRecord* payer = gm_GetPlayerById(i32(h, 0));
  if (!payer) {
    end_now(h);
    return;
  }
  ob_RaiseTalent(pupil, ta);
  ob_RaiseTalent(pupil, tb);
  charge(payer, kUniText, pupil, i32(h, 8));
  const int given = h->Data[14];
  h->Data[14] = static_cast<uint8_t>(given + 1);
  next_lesson(h);
  he_SendState(h, given >= kUniLessons - 1 ? 1 : 0);
}

// ------------------------------------------------------ talent training
// Data: +0 uint8 base gain, +1 uint8 spread, +2 uint8 talent 0..4.

void he_AllocTalentSpieler(Handlung* h) {
  PlayerRecord* p = owner(h);
  const int t = h->Data[2];
  if (!p || t > 4) {
    err_Messagef("he_AllocTalentSpieler(): no person or a talent %i out of range", t);
    he_Free(h);
    return;
  }
  for (const Handlung& o : Handlungen)
    if (&o != h && o.Typ == kTalentSpieler && o.OwnerSlot == h->OwnerSlot) {
      he_Free(h);
      return;
    }
  if (p->Talente[t] >= kTalentMax) {
    he_Free(h);
    return;
  }
  h->Data[0] = 21;
  h->Data[1] = static_cast<uint8_t>(2 * static_cast<int>(p->Talente[t] * 0.023809524 + 1) + 4);
  h->State = 0;
  h->Start = gm_Now;
  if (gm_Opt.god_mode) later(h, 0, 0, 1);
  else later(h, 5, 0);
}

void he_RunTalentSpieler(Handlung* h) {
  PlayerRecord* p = owner(h);
  const int t = h->Data[2];
  if (h->State == -2 || !p || t > 4 || !driving(h)) {
    he_Free(h);
    return;
  }
  const int old = p->Talente[t];
  int e = h->Data[0] - sim_DriverRandom(h->Data[1]);
  if (old + e > kTalentMax) e = kTalentMax - old;
  cm_RequestAddTalent(p->PlayerID, t, e);
  if (p->Kind == 6) {
    if (level(old + e) > level(old)) {
      HandlungRequest req;
      he_PersonalRequest(&req, kAmtVergabe, p->PlayerID, gm_Now);
      he_SetI32(req.Daten, 0, t);
      he_SetI32(req.Daten, 4, level(old + e));
      cm_RequestCreateHE(&req);
    } else {
      char first[256], second[256], voice[16];
      io_TextToBuffer(first, (int)kTalentText);
      io_TextToBuffer(second, kTalentName + t);
      io_TextToBuffer(he_MsgBuffer, "%s%s", (const char*)first, (const char*)second);
      snprintf(voice, sizeof voice, "tal_0%i", t);
      he_MessageBox(p->PlayerID, p->PlayerID, he_MsgBuffer, 0, he_MessageIcon, voice);
    }
  }
  cm_RequestUpdateTalentDeko(p->PlayerID);
  he_Free(h);
}
