// The quarrels between persons: trials summoned, threats, defamations told
// to a third person, extortions, insults that end in duels, a journeyman
// who asks for work and a day of intimidation.
//
// They are driven by the machine that made them; their tests of talent run
// there alone and draw from its own generator, and what they change goes
// out as commands.
#include "he_quarrel.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "amt.h"
#include "amt_favour.h"
#include "cm.h"
#include "cut.h"
#include "d2_ui.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he.h"
#include "he_bar.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "ls.h"
#include "sim.h"
#include "snd.h"
#include "sv_control.h"
#include "txt.h"

namespace {

// Bits of a person's Flags456 that mark a running affair: kExtorting on the extortioner, kExtorted
// on the victim, kInsultAffair on both sides of an insult. The creation functions test them to
// refuse a second affair of the same sort. Extorting and being extorted are separate bits, so one
// person can be in both roles at once.
enum : uint32_t { kExtorting = 0x100, kExtorted = 0x200, kInsultAffair = 0x400 };
enum {
  kProzess = 44, kBeleidigungMsg = 70, kCutTrial = 2, kCutDuel = 4, kCutFlags = 162, kIconTrial = 10,
  kIconQuarrel = 4, kIconDefamation = 8, kLawThreat = 18, kLawExtortion = 21, kLawInsult = 4,
  kRefused = 8,  // data byte of an extortion that ended at its creation
};
// The flags are changed by a command that names the field by its byte offset in the record, not by
// a direct write here.
const int kFlagsOffset = static_cast<int>(offsetof(PlayerRecord, Flags456));

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
bool driving(const Handlung* h) { return he_Drives(h); }
PlayerRecord* person(const Handlung* h, int at) { return gm_GetPlayerById(i32(h, at)); }
bool human(const PlayerRecord* p) { return p && (p->Kind == 6 || p->Kind == 7); }
// Counts from the current time and overwrites the old Next; nothing is added to a deadline already
// set.
void later(Handlung* h, int hours, int minutes) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, hours, minutes, 0);
}
// The next day at 06:30, the morning of a duel.
void next_morning(Handlung* h) {
  // A full day is added first and the clock time set afterwards, so the wait varies: called at
  // 22:00 it is 8.5 hours, called at 01:00 it is 29.5 hours.
  later(h, 24, 0);
  gm_SetTimeOfDay(&h->Next, 6, 30, 0);
}
// Does not free the record. It sends state -1 with a new Next, and a later run that finds the
// negative state does the freeing, so h stays usable after the call. Next has to be set before
// he_SendState, because the times travel with the state.
void end(Handlung* h, int minutes) {
  later(h, 0, minutes);
  he_SendState(h, -1);
}
// The scene of a crime for gs_CommitStraftat: the first person's residence, else the second's,
// else -1. The order of the arguments therefore matters.
int32_t place_of(const PlayerRecord* a, const PlayerRecord* b) {
  const GebaeudeInst* g = gm_GetResidence(a);
  if (!g) g = gm_GetResidence(b);
  return g ? g->GebID : -1;
}
// Accepts a null person and then does nothing, so an ending affair can clear the bits of both
// sides even when one of them no longer exists.
void set_bits(const PlayerRecord* p, uint32_t set, uint32_t clear) {
  if (p) cm_RequestSetFieldBits(p->PlayerID, kFlagsOffset, 4, static_cast<int32_t>(set), static_cast<int32_t>(clear));
}
// Only human players get a box; a null person or any other kind is skipped, so callers need not
// test. The text is composed first because its finished length picks the box: 256 characters still
// fit the normal one, 257 take the big one. The buffer is shared by all messages, so the next text
// overwrites it.
template <class... A>
void tell(const PlayerRecord* to, int icon, const char* voice, int text, A... a) {
  if (!human(to)) return;
  io_TextToBuffer(he_MsgBuffer, text, a...);
  const int flags = strlen(he_MsgBuffer) > 256 ? HE_MB_BIG : 0;
  he_MessageBox(to->PlayerID, -1, he_MsgBuffer, flags, he_MessageIcon + icon, voice);
}
int slot(const PlayerRecord* p) { return p->Slot; }
// Copied bytewise because the data block gives no alignment: the trial keeps its date at +25. A
// GameTime takes 14 bytes, so that date fills +25 to +38 and stays clear of the request slot at
// +40.
GameTime time_at(const Handlung* h, int at) {
  GameTime t;
  memcpy(&t, h->Data + at, sizeof t);
  return t;
}
void set_time_at(Handlung* h, int at, const GameTime& t) { memcpy(h->Data + at, &t, sizeof t); }

// Gives a zeroed request with all participants at -1 and the start the given minutes from now. The
// count is still 0, so the caller must fill in both the participants and their count before
// sending it.
CutsceneEntry cut_entry(int type, int32_t target, int minutes) {
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = static_cast<uint8_t>(type);
  const PlayerRecord* me = he_CurrentPlayer();
  e.master = me ? me->PlayerID : -1;
  e.target = target;
  GameTime start = gm_Now;
  gm_AddTime(&start, 0, minutes, 0);
  memcpy(e.start, &start, sizeof e.start);
  e.flags = kCutFlags;
  for (int32_t& q : e.participants) q = -1;
  return e;
}

// A form's text window: the text of a number with its arguments.
template <class... A>
void window_text(int form, int window, int text, A... a) {
  // Selects the window as the target before printing. With no form, or when the window can't be
  // selected, nothing is printed, since the text would otherwise land in whatever was selected
  // before.
  if (form >= 0 && d2_SetForm(form, window) >= 0) io_Text(text, a...);
}
// Gives -1 when the action has no bar slot or the shell has set no click service. Callers compare
// with the button numbers, so -1 reads as no answer yet.
int clicked(const Handlung* h) {
  const he_BarSlot* s = he_BarSlotOf(h);
  return s && he_BoxSvc.clicked_control ? he_BoxSvc.clicked_control(s->form) : -1;
}
int box_form(const Handlung* h) {
  const he_BarSlot* s = he_BarSlotOf(h);
  return s ? s->form : -1;
}
// The bar button is detached while the record still exists; h must not be used after this call.
void free_detached(Handlung* h) {
  he_EventBarDetach(h);
  he_Free(h);
}
void speak(const char* sample) { snd_QueueVoiceHandle(SND_SPK_PLAIN, nullptr, sample, 0, 0); }

}  // namespace

// ------------------------------------------------------------------ trial
// Data: +0 accused, +4 accuser, +8 judge, +12 and +16 assessors, +20 a
// further participant (-1 none), +24 court key, +25 the trial date, +40 the
// request slot of binding the crimes.

void he_AllocProzess(Handlung* h) {
  // The earliest date is tomorrow at 10:00. It is stored before the driving test, so a replica
  // holds a date too; the driving machine may then move it and sends the final one with the state.
  GameTime date = gm_Now;
  gm_AddTime(&date, 24, 0, 0);
  gm_SetTimeOfDay(&date, 10, 0, 0);
  set_time_at(h, 25, date);
  h->Next = gm_Now;
  if (!driving(h)) return;
  PlayerRecord* accused = person(h, 0);
  PlayerRecord* accuser = person(h, 4);
  if (!accused || !accuser) {
    end(h, 0);
    return;
  }
  // One court, told apart by the key at +24, takes only one trial against the same accused. The
  // action skips itself, as it already stands in the pool. State is not looked at: a trial that is
  // ending still counts until its record is freed.
  for (const Handlung& o : Handlungen) {
    if (&o == h || o.Typ != kProzess || o.Data[24] != h->Data[24]) continue;
    if (he_GetI32(o.Data, 0) == i32(h, 0)) {
      tell(accused, kIconTrial, nullptr, 6100, slot(accused), slot(accuser));
      end(h, 0);
      return;
    }
  }
  // Every trial of the court before this one pushes it a day further.
  for (const Handlung& o : Handlungen) {
    if (&o == h || o.Typ != kProzess || o.Data[24] != h->Data[24]) continue;
    GameTime other;
    memcpy(&other, o.Data + 25, sizeof other);
    // One pass is enough in any pool order, since the date always ends a day after the latest
    // trial not before it. With trials on days 2 and 3 and a start at day 2, the order 2, 3 moves
    // it to 3 and then 4; the order 3, 2 moves it to 4 at once and day 2 no longer counts.
    if (gm_CompareTime(&other, &date) >= 0) {
      date = other;
      gm_AddTime(&date, 24, 0, 0);
      gm_SetTimeOfDay(&date, 10, 0, 0);
    }
  }
  set_time_at(h, 25, date);
  // Ties the crimes to this action by its id. The request slot is kept in the data before
  // he_SendState, because the run at state 0 reads the outcome from there.
  const int req = cm_RequestSetStraftatState(accused->PlayerID, accuser->PlayerID, h->Id, 1);
  set_i32(h, 40, req);
  h->PendingRequest = req;
  he_SendState(h, 0);
}

// State 0 checks that the crimes were bound, invites everyone and waits for the trial date in
// state 1. State 1 requests the court scene and leaves the action at -1, which he_RunPrologue
// frees on a later run.
void he_RunProzess(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  PlayerRecord* accused = person(h, 0);
  PlayerRecord* accuser = person(h, 4);
  if (!accused || !accuser) {
    end(h, 0);
    return;
  }
  const GameTime date = time_at(h, 25);
  GameDate d;
  gm_GetDate(&date, &d);
  const int hour = date.hour;
  if (h->State == 0) {
    const int slot40 = i32(h, 40);
    // Only CM_DONE lets the trial go on. A slot below 0 means no request was made, and it is
    // tested first so that it is never looked up.
    if (slot40 < 0 || cm_GetRequestState(slot40) != CM_DONE) {
      tell(accused, kIconTrial, nullptr, 6100, slot(accuser));
      end(h, 2);
      return;
    }
    // Set before state 1 is sent, so that the next run falls due at the trial date.
    h->Next = date;
    PlayerRecord* judge = person(h, 8);
    PlayerRecord* a1 = person(h, 12);
    PlayerRecord* a2 = person(h, 16);
    PlayerRecord* extra = i32(h, 20) == -1 ? nullptr : person(h, 20);
    // A judge or assessor who can't be found does not stop the trial; the texts get slot -1 for
    // that place.
    const int js = judge ? judge->Slot : -1, s1 = a1 ? a1->Slot : -1, s2 = a2 ? a2->Slot : -1;
    tell(accuser, 0, "_NACHRICHTEN_HS_16", 6102, slot(accused), (const void*)&date, hour, js, s1, s2);
    // The accused is told apart from the others because this box is always the big one, while
    // tell() chooses by the length of the text.
    if (human(accused)) {
      io_TextToBuffer(he_MsgBuffer, 6101, slot(accuser), (const void*)&date, hour, js, s1, s2);
      he_MessageBox(accused->PlayerID, -1, he_MsgBuffer, HE_MB_BIG, he_MessageIcon, "_NACHRICHTEN_HS_15");
    }
    for (PlayerRecord* a : {a1, a2}) tell(a, 0, "_NACHRICHTEN_HS_11", 6103, slot(accused), slot(accuser), (const void*)&date, hour);
    for (PlayerRecord* a : {judge, extra}) tell(a, 0, "_NACHRICHTEN_HS_12", 6104, slot(accused), slot(accuser), (const void*)&date, hour);
    he_SendState(h, 1);
    return;
  }
  if (h->State == 1) {
    CutsceneEntry e = cut_entry(kCutTrial, -1, 45);
    // The further participant takes the sixth place. Without one the count is 5 and the last place
    // keeps the -1 from cut_entry.
    const bool extra = i32(h, 20) != -1;
    e.count = extra ? 6 : 5;
    // The court reads place 0 as the plaintiff and 1 as the accused; the
    // action keeps them the other way round.
    static constexpr int kFrom[6] = {4, 0, 8, 12, 16, 20};
    for (int k = 0; k < e.count; k++) e.participants[k] = i32(h, kFrom[k]);
    e.parameter = h->Data[24];
    memcpy(e.type_data, &h->Id, 4);
    cm_RequestAllocCutscene(&e);
    // Adds to the old Next, where end() would count from now.
    gm_AddTime(&h->Next, 0, 2, 0);
    he_SendState(h, -1);
  }
}

// ----------------------------------------------------------------- threat
// Data: +0 the threatened person, +4 the one who threatens.

void he_AllocDrohen(Handlung* h) {
  // Minus one means no request; 0 would read as a valid slot.
  h->PendingRequest = -1;
  if (!driving(h)) return;
  PlayerRecord* victim = person(h, 0);
  PlayerRecord* threat = person(h, 4);
  if (!victim || !threat) {
    end(h, 0);
    return;
  }
  // The victim hears of the threat at once, the one who threatens only when the run comes after 48
  // hours. The crime and the loss of opinion also count from the start, not from that run.
  later(h, 48, 0);
  he_SendState(h, 0);
  cm_RequestChangeOpinion(threat->PlayerID, victim->PlayerID, -20, 1);
  tell(victim, 0, nullptr, 4982, slot(threat));
  gs_CommitStraftat(kLawThreat, 1, threat->PlayerID, victim->PlayerID, place_of(threat, victim));
}

// Runs at state 0 once the 48 hours are over, reports to the one who threatens and ends a minute
// later.
void he_RunDrohen(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  PlayerRecord* victim = person(h, 0);
  PlayerRecord* threat = person(h, 4);
  if (!victim || !threat) {
    end(h, 0);
    return;
  }
  if (h->State == 0) {
    tell(threat, kIconQuarrel, nullptr, 4985, slot(victim));
    end(h, 1);
  }
}

// ------------------------------------------------------------- defamation
// Data: +0 the defamed person, +4 the defamer, +8 the listener.

void he_RunAnschwaerzenMsg(Handlung* h) {
  // State 0 opens the box for a human listener, state 1 waits up to 24 hours for a button, state 2
  // decides by talent. State -2 drops the action without any outcome. There is no he_RunPrologue
  // here, so every path that ends has to free the record itself.
  PlayerRecord* defamed = person(h, 0);
  PlayerRecord* defamer = person(h, 4);
  PlayerRecord* listener = person(h, 8);
  if (h->State == -2 || !defamed || !defamer || !listener) {
    free_detached(h);
    return;
  }
  // Here -1 does not mean the end but a decision without the listener: it goes straight to the
  // talent test, as for a listener who is not a human player.
  if (h->State == -1 || !human(listener)) h->State = 2;
  int outcome = 0;  // 1 believed, -1 rejected
  if (h->State == 0) {
    he_EventBarAttach(h, 0, 0, "Berufe\\Messagebox_Meisterpruefung", he_MessageIcon);
    window_text(box_form(h), 0, 4991, slot(defamer), slot(defamed));
    later(h, 24, 0);
    speak("_NACHRICHTEN_HS_20");
    h->State = 1;
    return;
  }
  if (h->State == 1) {
    if (gm_CompareTime(&gm_Now, &h->Next) > 0) {
      // Too late to click: the box goes and the same call falls through to the talent test below.
      he_EventBarDetach(h);
      h->State = 2;
    } else {
      const int c = clicked(h);
      if (c == HE_MB_TEXT_BUTTON) outcome = 1;
      else if (c == HE_MB_CANCEL_BUTTON) outcome = -1;
      else return;
    }
  }
  if (h->State == 2) {
    // The defamer's talent match against the defamed is added to a random draw, and a sum of 1 or
    // more is believed. A match of 0.3 needs a draw of at least 0.7.
    const float t = gm_GetTalentMatch(defamer, defamed, 4);
    outcome = sim_DriverFloat() + t >= 1 ? 1 : -1;
  }
  if (outcome > 0) {
    tell(defamer, kIconDefamation, nullptr, 4992, slot(listener), slot(defamed));
    cm_RequestChangeOpinion(defamed->PlayerID, listener->PlayerID, -20, 1);
  } else if (outcome < 0) {
    tell(defamer, kIconDefamation, nullptr, 4993);
    cm_RequestChangeOpinion(defamer->PlayerID, listener->PlayerID, -15, 1);
    cm_RequestChangeOpinion(listener->PlayerID, defamer->PlayerID, -15, 1);
  }
  free_detached(h);
}

// -------------------------------------------------------------- extortion
// Data: +0 extortioner, +4 victim, +8 set when it ended at its creation.

void he_AllocErpressung(Handlung* h) {
  later(h, 96, 0);
  // Rounds down to the full hour: begun at 14:37, the extortion ends four days later at 14:00.
  h->Next.minute = 0;
  // Set on replicas as well, ahead of the driving test, so a successful start needs no
  // he_SendState. The run acts on state 2 and on negative states only.
  h->State = 2;
  if (!driving(h)) return;
  PlayerRecord* ext = person(h, 0);
  PlayerRecord* victim = person(h, 4);
  if (!ext || (ext->Flags456 & kExtorting) || !victim || (victim->Flags456 & kExtorted)) {
    // The bits belong to the extortion that runs: this one leaves them.
    h->Data[kRefused] = 1;
    end(h, 2);
    return;
  }
  tell(victim, kIconQuarrel, "_NACHRICHTEN_HS_21", 6500, slot(ext));
  gs_CommitStraftat(kLawExtortion, 1, ext->PlayerID, victim->PlayerID, place_of(ext, victim));
  set_bits(ext, kExtorting, 0);
  set_bits(victim, kExtorted, 0);
  cm_RequestAddActionPoints(ext->PlayerID, -2);
  // The 52 points given here are taken back twice over at the end with -104, which leaves a change
  // of -52 from the two requests.
  cm_RequestChangeOpinion(ext->PlayerID, victim->PlayerID, 52, 1);
  int32_t ids[GS_LIST];
  int n = gs_ListBeweisIds(victim->PlayerID, ids, ext->Slot);
  // Cut before the shuffle, so of 20 entries only the first 16 can be drawn. The shuffle swaps
  // each place from the last down with a random one not above it, and the first three are then
  // removed; with two entries both go.
  if (n > 16) n = 16;
  for (int k = n - 1; k > 0; k--) {
    const int j = sim_DriverRandom(k + 1);
    const int32_t t = ids[k];
    ids[k] = ids[j];
    ids[j] = t;
  }
  for (int k = 0; k < n && k < 3; k++) cm_RequestRemoveBeweis(ids[k], ext->PlayerID, 0);
  // Counted for a person of kind 6 only, not for the other human kind, 7.
  if (ext->Kind == 6) auf_CountAuftragEvent(ext, 11);
}

void he_RunErpressung(Handlung* h) {
  PlayerRecord* ext = person(h, 0);
  PlayerRecord* victim = person(h, 4);
  // Every machine frees its record, but only the driving one clears the bits, and only if they
  // still belong to this extortion.
  if (h->State < 0) {
    if (driving(h) && !h->Data[kRefused]) {
      set_bits(ext, 0, kExtorting);
      set_bits(victim, 0, kExtorted);
    }
    he_Free(h);
    return;
  }
  if (h->State != 2 || !driving(h)) return;
  set_bits(ext, 0, kExtorting);
  set_bits(victim, 0, kExtorted);
  if (ext && victim) {
    cm_RequestChangeOpinion(ext->PlayerID, victim->PlayerID, -104, 1);
    tell(victim, kIconQuarrel, nullptr, 6502, slot(ext));
    tell(ext, kIconQuarrel, nullptr, 6501, slot(victim));
  }
  // Two minutes pass until the record is freed, and a new extortion may set the same bits
  // meanwhile; a second clearing would take them from it. The mark must stand before end(), which
  // sends the data.
  h->Data[kRefused] = 1;  // the bits are cleared already
  end(h, 2);
}

// ------------------------------------------------------------------ insult
// Data: +0 insulter, +4 insulted person.

namespace {

int she(const PlayerRecord* p) { return p->Sex ? 6514 : 6513; }

// Group 0 stands for an insulted person without office. An office holder gives the office's group,
// or a random one of 1 to 3 when the office can't be found. The drop is 9 plus eight times the
// insulter's talent plus 0 to 7: a talent of 0.5 costs 13 to 20 points.
void favour_falls(const PlayerRecord* insulted, const PlayerRecord* insulter) {
  int group = 0;
  if (insulted->Amt) {
    amt_OfficeType t;
    group = amt_GetOfficeOf(insulted, &t, nullptr) ? t.group : 1 + sim_DriverRandom(3);
  }
  const int drop = static_cast<int>(8 * gm_GetPlayerTalent(insulter, 4)) + sim_DriverRandom(8) + 9;
  amt_ChangeGroupFavour(insulted, group, -drop);
}

// The challenge's message: the language of index 2 names the time last.
void tell_duel(const PlayerRecord* to, int text, const PlayerRecord* other, const GameTime* when) {
  if (io_GetLanguage() == 2) tell(to, kIconQuarrel, "_DUELL_INTRO_EVENT_DUELLANTEN_HS_00", text, slot(other), slot(other), (const void*)when);
  else tell(to, kIconQuarrel, "_DUELL_INTRO_EVENT_DUELLANTEN_HS_00", text, slot(other), (const void*)when, slot(other));
}

}  // namespace

// A human victim is asked through a separate message action while this one waits in state 1. For
// anyone else the answer falls here: state 2 for an accepted duel, or a refusal that costs favour
// and ends the action.
void he_AllocBeleidigung(Handlung* h) {
  h->PendingRequest = -1;
  next_morning(h);
  if (!driving(h)) return;
  PlayerRecord* insulter = person(h, 0);
  PlayerRecord* insulted = person(h, 4);
  if (!insulter || !insulted || (insulter->Flags456 & kInsultAffair) || (insulted->Flags456 & kInsultAffair)) {
    end(h, 2);
    return;
  }
  gs_CommitStraftat(kLawInsult, 1, insulter->PlayerID, insulted->PlayerID, place_of(insulter, insulted));
  if (human(insulted)) {
    HandlungRequest req;
    memset(&req, 0, sizeof req);
    req.Typ = kBeleidigungMsg;
    req.Owner = insulted->PlayerID;
    req.Target = insulted->PlayerID;
    req.Start = gm_Now;
    // Personal and run every frame: the dialog exists only where the insulted person plays, and it
    // can watch for clicks there.
    req.Flags = HE_FLAG_PERSONAL | HE_FLAG_FRAME;
    for (int32_t& q : req.Teilnehmer) q = -1;
    // The dialog keeps the id and looks the insult up anew on each run, so it notices when the
    // insult is gone.
    he_SetI32(req.Daten, 0, h->Id);
    cm_RequestCreateHE(&req);
    next_morning(h);
    he_SendState(h, 1);
    set_bits(insulter, kInsultAffair, 0);
    set_bits(insulted, kInsultAffair, 0);
    return;
  }
  const float t = gm_GetTalentMatch(insulted, insulter, 3);
  // A match of 0.25 needs a draw of at least 0.75 for the challenge to be accepted.
  if (sim_DriverFloat() + t >= 1) {
    set_bits(insulter, kInsultAffair, 0);
    set_bits(insulted, kInsultAffair, 0);
    // Next must hold the morning before the message is composed, as its text names that time.
    next_morning(h);
    tell_duel(insulter, 6540, insulted, &h->Next);
    he_SendState(h, 2);
    return;
  }
  tell(insulter, kIconQuarrel, nullptr, 6538, slot(insulted), slot(insulted), she(insulted));
  favour_falls(insulted, insulter);
  cm_RequestChangeOpinion(insulted->PlayerID, insulter->PlayerID, -20, 1);
  end(h, 2);
}

void he_RunBeleidigung(Handlung* h) {
  PlayerRecord* insulter = person(h, 0);
  PlayerRecord* insulted = person(h, 4);
  if (h->State < 0) {
    if (driving(h)) {
      set_bits(insulter, 0, kInsultAffair);
      set_bits(insulted, 0, kInsultAffair);
    }
    he_Free(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  // Still state 1 in the morning: the dialog brought no answer, so the affair lapses without a
  // duel.
  if (h->State == 1) {
    set_bits(insulter, 0, kInsultAffair);
    set_bits(insulted, 0, kInsultAffair);
    end(h, 2);
  } else if (h->State == 2) {
    if (insulter && insulted) {
      // The action runs at 06:30, so the duel starts at 07:00. If either person no longer exists,
      // no scene is requested and the affair just closes.
      CutsceneEntry e = cut_entry(kCutDuel, -1, 30);
      e.participants[0] = insulter->PlayerID;
      e.participants[1] = insulted->PlayerID;
      e.count = 2;
      cm_RequestAllocCutscene(&e);
    }
    set_bits(insulter, 0, kInsultAffair);
    set_bits(insulted, 0, kInsultAffair);
    end(h, 2);
  }
}

// The dialog of an insulted player. Data: +0 the insult's HandlungId.

void he_AllocBeleidigungMsg(Handlung* h) {
  h->Start = h->Next = gm_Now;
  gm_AddTime(&h->Next, 2, 0, 0);
}

// Leaves Next alone: it still holds the morning chosen at the creation, which both messages name
// and at which state 2 starts the duel. With a person missing nothing is sent and the insult stays
// as it was.
void he_BeleidigungAccept(Handlung* insult) {
  PlayerRecord* insulter = person(insult, 0);
  PlayerRecord* insulted = person(insult, 4);
  if (!insulter || !insulted) return;
  set_bits(insulter, kInsultAffair, 0);
  set_bits(insulted, kInsultAffair, 0);
  tell_duel(insulter, 6540, insulted, &insult->Next);
  tell_duel(insulted, 6539, insulter, &insult->Next);
  he_SendState(insult, 2);
}

void he_BeleidigungDecline(Handlung* insult) {
  PlayerRecord* insulter = person(insult, 0);
  PlayerRecord* insulted = person(insult, 4);
  if (!insulter || !insulted) return;
  tell(insulter, kIconQuarrel, nullptr, 6538, slot(insulted), slot(insulted), she(insulted));
  set_bits(insulter, 0, kInsultAffair);
  set_bits(insulted, 0, kInsultAffair);
  favour_falls(insulted, insulter);
  cm_RequestChangeOpinion(insulter->PlayerID, insulted->PlayerID, -20, 1);
  // Without this the insult would keep its record until the next morning before the negative state
  // is handled.
  insult->Next = gm_Now;
  he_SendState(insult, -1);
}

void he_RunBeleidigungMsg(Handlung* h) {
  Handlung* insult = he_FindById(i32(h, 0));
  PlayerRecord* insulter = insult ? person(insult, 0) : nullptr;
  PlayerRecord* insulted = insult ? person(insult, 4) : nullptr;
  if (!insult || !insulter || !insulted || h->State < 0) {
    // A dialog that can't go on takes its insult with it, if that still exists, by sending it to
    // -1 due now.
    if (insult) {
      insult->Next = gm_Now;
      he_SendState(insult, -1);
    }
    free_detached(h);
    return;
  }
  if (h->State == 0) {
    he_EventBarAttach(h, 0, 0, "Special\\Beleidigung", he_MessageIcon);
    // Not while the windows are rebuilt after loading a savegame.
    const int phase = he_Svc.town_phase ? he_Svc.town_phase() : 0;
    if (phase != 2 && ls_RestoreMode != 2 && he_BoxSvc.new_message_sound) he_BoxSvc.new_message_sound();
    const int form = box_form(h);
    window_text(form, 1, 6517);
    window_text(form, 3, 6516, (int)insult->Data[8], (int)insult->Data[10], slot(insulter));
    // The two hours start again when the box appears, so time spent before the first run is not
    // taken from the player.
    h->Start = h->Next = gm_Now;
    gm_AddTime(&h->Next, 2, 0, 0);
    h->State = 1;
    return;
  }
  const int c = clicked(h);
  if (c == HE_MB_TEXT_BUTTON) {
    he_BeleidigungAccept(insult);
  } else if (c == HE_MB_CANCEL_BUTTON || gm_CompareTime(&gm_Now, &h->Next) > 0) {
    he_BeleidigungDecline(insult);
  } else {
    return;
  }
  free_detached(h);
}

// -------------------------------------------------------------- journeyman
// Data: +0 the person told, +4 the workplace, +8 its room, +12 uint16 the
// message's text number, +16 the request slot of the new worker.

void he_AllocRandomGeselle(Handlung* h) {
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, 4));
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) {
    he_Free(h);
    return;
  }
  // The worker comes by command and is not there yet; the run reads the person's id from the
  // result of the request kept at +16.
  set_i32(h, 16, cm_RequestEmployChr(g->GebID, 0, gp->ArbeiterKlasse[0], 0));
  later(h, 0, 6);
}

void he_RunRandomGeselle(Handlung* h) {
  // Set first, so that a request still pending is looked at again in four minutes.
  later(h, 0, 4);
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, 4));
  if (h->State == -2 || !g) {
    he_Free(h);
    return;
  }
  if (h->State != 0) return;
  const int req = i32(h, 16);
  const int st = req < 0 ? CM_FAILED : cm_GetRequestState(req);
  if (st == CM_PENDING) return;
  PlayerRecord* w = st == CM_DONE ? gm_GetPlayerById(cm_GetRequestResult(req)) : nullptr;
  uint16_t text;
  memcpy(&text, h->Data + 12, 2);
  // The number comes from the action's data and is checked against the limit before the lookup.
  // With no such text the error is logged, and a worker already hired is neither sent to the room
  // nor announced.
  const char* t = text < IO_TEXT_LIMIT ? txt_Get(text) : nullptr;
  if (!t || !t[0]) {
    err_Messagef("he_RunRandomGeselle(): the message text %u does not exist", (unsigned)text);
  } else if (w) {
    cm_RequestChrGotoBuilding(w->PlayerID, g->GebID, i32(h, 8), nullptr, 0, "RndGeselle");
    // The text number of the trade is a base chosen by Sex plus the worker class: class 3 gives
    // 501 or 474.
    io_TextToBuffer(he_MsgBuffer, (int)text, slot(w), (w->Sex ? 498 : 471) + w->ArbeiterKlasse, (const void*)g);
    he_MessageBoxQuickjump(i32(h, 0), -1, he_MsgBuffer, 0, he_MessageIcon, g->GebID, i32(h, 8), nullptr,
                           "_NACHRICHTEN_HS_00");
  }
  he_Free(h);
}

// ------------------------------------------------------------ intimidation
// Data: +0 intimidator, +4 intimidated person.

void he_AllocFurchtEinfloessen(Handlung* h) {
  // The action changes no values of its own. Its record in the pool is the effect, found by
  // he_CheckNoFurcht for as long as it exists.
  h->PendingRequest = -1;
  later(h, 24, 0);
  if (!driving(h)) return;
  PlayerRecord* a = person(h, 0);
  PlayerRecord* b = person(h, 4);
  if (!a || !b) {
    end(h, 0);
    return;
  }
  if (io_GetLanguage() == 2) tell(b, kIconQuarrel, "_NACHRICHTEN_HS_20", 6509, slot(a), slot(a), (const void*)&h->Next);
  else tell(b, kIconQuarrel, "_NACHRICHTEN_HS_20", 6509, slot(a), (const void*)&h->Next, slot(a));
  he_SendState(h, 0);
}

void he_RunFurchtEinfloessen(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  // The record remains another two minutes after the day is over, and he_CheckNoFurcht still finds
  // it then.
  if (h->State == 0) end(h, 2);
}

// Gives 0 while this actor intimidates this victim, else 1; the reverse pair does not count. It
// walks the pool directly, which leaves a filter walk of the caller undisturbed. In an empty pool
// entry 0 is still looked at and does not match, its type being 0.
int he_CheckNoFurcht(int32_t actor, int32_t victim) {
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Typ == HE_FURCHT_EINFLOESSEN && i32(&h, 0) == actor && i32(&h, 4) == victim) return 0;
  }
  return 1;
}
