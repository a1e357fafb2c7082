// The master exam. A human player's exam is watched on his own machine
// (the check and its notice are personal actions there); a computer
// person's exam counts down to the next round start; the celebration of a
// passed exam shows the certificate to the new master's player and tells
// the other players.
#include "he_exam.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d2_ui.h"
#include "gm.h"
#include "he_bar.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "lc_stadt.h"
#include "snd.h"

// Links four actions that pass work on through commands and the person's announced bit. The check
// looks at the owner's progress again and again, and at 1.0 posts the notice and has the bit set,
// which keeps it from posting twice. The countdown ends in a promotion. The celebration closes an
// open notice, promotes and has the bit cleared, so the check can announce the next exam. Within a
// group codes fall as ranks rise: one code lower is one rank higher. Both boxes sit on a slot of
// the event bar and poll for clicks.
const char* const he_ExamNoticeForm = "Berufe\\Messagebox_Meisterpruefung";
const char* const he_ExamPassedForm = "Berufe\\Meisterpruefung_BESTANDEN";

namespace {

enum { kKindLocal = 6, kKindRemote = 7, kKindTakenOver = 5, kResidenceObject = 19 };
// Data offsets.
enum { kPerson = 0, kRunsLeft = 12, kCodeBefore = 4, kCodeAfter = 5, kPromoted = 6 };
enum { kCheckMinutes = 20, kAnnouncedHours = 4, kTopRank = 6 };

// The commands that change the bits address the field by its byte offset in the record.
constexpr int kFlagsOffset = static_cast<int>(offsetof(PlayerRecord, Flags456));
int32_t u32_to_int(uint32_t bits) {
  int32_t v;
  memcpy(&v, &bits, sizeof v);
  return v;
}

bool human(const PlayerRecord* p) { return p && (p->Kind == kKindLocal || p->Kind == kKindRemote); }
PlayerRecord* person(const Handlung* h) { return gm_GetPlayerById(he_GetI32(h->Data, kPerson)); }
bool due(const Handlung* h) { return gm_CompareTime(&gm_Now, &h->Next) >= 0; }
// Counts from now, not from the old Next, so a late run does not lead to a burst of catch-up runs.
void in_minutes(Handlung* h, int hours, int minutes) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, hours, minutes, 0);
}
int form_of(const Handlung* h) {
  const he_BarSlot* s = he_BarSlotOf(h);
  return s ? s->form : -1;
}
int clicked(const Handlung* h) {
  const int form = form_of(h);
  return form >= 0 && he_BoxSvc.clicked_control ? he_BoxSvc.clicked_control(form) : -1;
}
// Detaches first, while the action the bar slot belongs to still exists.
void leave(Handlung* h) {
  he_EventBarDetach(h);
  he_Free(h);
}
bool attach(Handlung* h, const char* form) {
  return he_EventBarAttach(h, 0, 0, form, he_MessageIcon) == 0 && h->BarSlot;
}

// A speech bank of the certificate, loaded once on this machine.
sb_Bank* bank(const char* name) {
  struct Loaded {
    const char* name;
    sb_Bank* bank;
    bool tried;
  };
  static Loaded loaded[6] = {{"BERUF_TRAINING_SPIELER_WEIBLICH", nullptr, false},
                             {"BERUF_TRAINING_SPIELER_MAENNLICH", nullptr, false},
                             {"BERUF_BESTANDEN", nullptr, false},
                             {"BERUF_LISTE_WEIBLICH", nullptr, false},
                             {"BERUF_LISTE_MAENNLICH", nullptr, false},
                             {"GEBAEUDE_LISTE", nullptr, false}};
  for (Loaded& l : loaded) {
    if (strcmp(l.name, name) != 0) continue;
    // Marked before loading, so a missing file is tried once and not on each call.
    if (!l.tried) {
      l.tried = true;
      char file[64];
      snprintf(file, sizeof file, "%s.sbf", name);
      l.bank = snd_LoadVoiceBank(file, 0);
    }
    return l.bank;
  }
  return nullptr;
}
// Speech from a bank only when the bank is there: without it the queue
// would take a sample of the same name from another bank.
void say(int speaker, const char* bank_name, const char* sample, int variant) {
  if (sb_Bank* b = bank(bank_name)) snd_QueueVoice(speaker, b, sample, variant, 0);
}

// Title texts are indexed from this base by the profession code itself, not by rank.
int title_base(const PlayerRecord* p) { return static_cast<int>(p && p->Sex ? HE_TXT_TITLE_WOMEN : HE_TXT_TITLE_MEN); }

}  // namespace

int he_ExamWorkshopText(int code) {
  const int group = gm_GetProfessionGroup(code);
  const int rank = gm_GetRankInGroup(code);
  if (group < 1 || group > 12 || rank < 1) return 0;
  // Ranks pair up by truncation: in group 2, rank 1 gives 6, ranks 2 and 3 give 7, ranks 4 and 5
  // give 8 above HE_TXT_WORKSHOP.
  return static_cast<int>(rank * 0.5 + 3 * group + static_cast<int>(HE_TXT_WORKSHOP));
}

const char* he_ExamFanfare(int rank) {
  return rank < 2 ? "FanfarePositivKurz" : rank <= 3 ? "FanfarePositivMittel" : "FanfarePositivLang";
}

// ------------------------------------------------------------------ check

void he_AllocMeisterPruefungCheck(Handlung* h) {
  in_minutes(h, 0, kCheckMinutes);
  h->State = 0;
}

void he_RunMeisterPruefungCheck(Handlung* h) {
  if (h->State < 0) {
    he_Free(h);
    return;
  }
  if (h->State != 0) return;
  PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  if (!owner) {
    he_Free(h);
    return;
  }
  // Already announced: nothing is posted, and the pause grows from 20 minutes to 4 hours until the
  // bit is cleared.
  if (owner->Flags456 & HE_EXAM_ANNOUNCED) {
    in_minutes(h, kAnnouncedHours, 0);
    return;
  }
  if (gm_GetMeisterPruefungProgress(owner->Slot, nullptr) >= 1.0f) {
    HandlungRequest req;
    he_PersonalRequest(&req, HE_MEISTER_PRUEFUNG_MSG, owner->PlayerID, gm_Now);
    he_SetI32(req.Daten, 0, owner->PlayerID);
    he_SetI32(req.Daten, 8, 2);
    cm_RequestCreateHE(&req);
    // The mark goes by command, as the person record is every machine's;
    // the next look comes hours after it is back.
    cm_RequestSetFieldBits(owner->PlayerID, kFlagsOffset, 4, u32_to_int(HE_EXAM_ANNOUNCED), 0);
    in_minutes(h, kAnnouncedHours, 0);
    return;
  }
  in_minutes(h, 0, kCheckMinutes);
}

// ----------------------------------------------------------------- notice

void he_RunMeisterPruefungMsg(Handlung* h) {
  if (!due(h)) return;
  PlayerRecord* p = person(h);
  switch (h->State) {
    case 0: {
      if (!attach(h, he_ExamNoticeForm)) {
        leave(h);
        return;
      }
      // With the person gone the box still opens, but without speech or text, and its buttons
      // close it.
      if (p) {
        const int group = gm_GetProfessionGroup(p->Beruf);
        const int rank = gm_GetRankInGroup(p->Beruf);
        // Bank and sample share one name here; the groups count from 1, the variants from 0.
        say(SND_SPK_NONE, p->Sex ? "BERUF_TRAINING_SPIELER_WEIBLICH" : "BERUF_TRAINING_SPIELER_MAENNLICH",
            p->Sex ? "BERUF_TRAINING_SPIELER_WEIBLICH" : "BERUF_TRAINING_SPIELER_MAENNLICH", group - 1);
        const int form = form_of(h);
        if (form >= 0 && d2_SetForm(form, 0) > 0) {
          io_Text("$C");
          io_Text(static_cast<int>(HE_TXT_EXAM_NOTICE), static_cast<int>(p->Slot), static_cast<int>(HE_TXT_RANK) + rank,
                  static_cast<int>(p->Sex ? HE_TXT_GROUP_WOMEN : HE_TXT_GROUP_MEN) + group, 4);
        }
      }
      h->State = 1;
      return;
    }
    case 1: {
      const int c = clicked(h);
      if (c == HE_MB_TEXT_BUTTON && p && he_BoxSvc.enter_building) {
        if (GebaeudeInst* home = gm_GetResidence(p)) {
          const ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(home), 2, GM_OK_PROT, (int)kResidenceObject, GM_OK_DEEP);
          he_BoxSvc.enter_building(home->GebID, o ? o->ObjID : -1, nullptr);
        }
      }
      if (c == HE_MB_TEXT_BUTTON || c == HE_MB_CANCEL_BUTTON) leave(h);
      return;
    }
    // Also reached by the -1 that he_AllocMeisterBestanden sets, which takes the box down.
    default: leave(h); return;
  }
}

// --------------------------------------------------- a computer's exam

void he_RunMeisterPruefung(Handlung* h) {
  if (h->State < 0) {
    he_Free(h);
    return;
  }
  if (h->State > 0) return;
  PlayerRecord* p = person(h);
  if (!p) {
    // Nobody is left to promote.
    he_Free(h);
    return;
  }
  // Acts on the run that takes the count below 0: a 1 waits one run and acts on the second, a 0
  // acts at once.
  int32_t left = he_GetI32(h->Data, kRunsLeft) - 1;
  he_SetI32(h->Data, kRunsLeft, left);
  if (left >= 0) return;
  if (human(p)) {
    HandlungRequest req;
    he_PersonalRequest(&req, HE_MEISTER_BESTANDEN, p->PlayerID, gm_Now);
    he_SetI32(req.Daten, 0, p->PlayerID);
    cm_RequestCreateHE(&req);
  }
  // The top rank of a group has no next one: one code below it is the
  // lowest rank of another group.
  const int rank = gm_GetRankInGroup(p->Beruf);
  if (rank >= 1 && rank < kTopRank) cm_RequestSetBeruf(p->PlayerID, p->Beruf - 1);
  he_Free(h);
}

// ------------------------------------------------------------ celebration

void he_AllocMeisterBestanden(Handlung* h) {
  // Ends the owner's open notice only by setting its state; the notice then detaches and frees
  // itself on its own run, so nothing is freed during the search.
  for (Handlung* m = he_ff_Handlung(2, HE_KEY_TYP, (int)HE_MEISTER_PRUEFUNG_MSG, HE_KEY_OWNERSLOT, (int)h->OwnerSlot); m;
       m = he_fn_Handlung()) {
    m->State = -1;
    break;
  }
  h->Next = gm_Now;
  h->State = 0;
}

void he_RunMeisterBestanden(Handlung* h) {
  if (h->State < 0 || h->State > 2) {
    leave(h);
    return;
  }
  const int cur = he_Svc.current_player ? he_Svc.current_player() : -1;
  // Shown only while the owner is the current player; without the service cur is -1 and nothing
  // happens. The action keeps its state and tries again.
  if (cur < 0 || cur != h->OwnerSlot) return;
  if (he_Svc.town_phase && !he_Svc.town_phase()) return;
  if (!due(h)) return;
  PlayerRecord* p = person(h);
  if (!p) {
    leave(h);
    return;
  }
  // The codes are saved on the first pass, say 5 and 4, because the promotion changes Beruf while
  // the box is open; reading it afresh in the later states would name the wrong ranks. 0 in
  // kCodeAfter means not saved yet.
  if (h->Data[kCodeAfter] == 0) {
    h->Data[kCodeBefore] = p->Beruf;
    h->Data[kCodeAfter] = static_cast<uint8_t>(p->Beruf - 1);
  }
  const int before = h->Data[kCodeBefore], after = h->Data[kCodeAfter];
  const int group = gm_GetProfessionGroup(before);
  const int rank = gm_GetRankInGroup(before);
  if (rank < 1 || rank >= kTopRank || group > 12) {
    // No rank to rise from (or none above it): nothing to celebrate.
    leave(h);
    return;
  }
  const int t = title_base(p);
  switch (h->State) {
    case 0: {
      if (!attach(h, he_ExamPassedForm)) {
        leave(h);
        return;
      }
      const int form = form_of(h);
      if (form >= 0) {
        d2_CenterForm(form);
        if (d2_SetForm(form, 1) > 0) {
          io_Text("$C");
          io_Text(static_cast<int>(HE_TXT_CERTIFICATE), init_StadtRecords[gm_CurrentTown >= 0 && gm_CurrentTown < LC_TOWNS ? gm_CurrentTown : 0].Name,
                  static_cast<const void*>(&gm_Now), t + after, he_ExamWorkshopText(before), static_cast<int>(HE_TXT_GUILD) + group);
        }
      }
      // A box that lost its bar slot comes back here: the promotion and
      // the news to the others happen once.
      if (!h->Data[kPromoted]) {
        h->Data[kPromoted] = 1;
        cm_RequestSetBeruf(p->PlayerID, after);
        // A person of kind 5 is announced as well, but the news goes to human players only, except
        // the new master.
        if (p->Kind == kKindTakenOver || human(p)) {
          io_TextToBuffer(he_MsgBuffer, static_cast<int>(HE_TXT_NEW_MASTER), static_cast<int>(p->Slot), t + before, t + after);
          for (int i = 0; i < GM_PLAYERS; ++i) {
            const PlayerRecord* o = gm_GetPlayerBySlot(i);
            if (o && o != p && human(o)) he_MessageBox(o->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, nullptr);
          }
          // The bits to clear go in the last argument, those to set in the one before it.
          cm_RequestSetFieldBits(p->PlayerID, kFlagsOffset, 4, 0, u32_to_int(HE_EXAM_ANNOUNCED));
        }
      }
      h->State = 1;
      return;
    }
    case 1: {
      char sample[16];
      // Queued in speaking order: the fanfare, then the fixed phrases with the profession and the
      // building between them.
      snd_QueueVoice(SND_SPK_PLAIN, nullptr, he_ExamFanfare(rank), -1, 0);
      say(SND_SPK_HS, "BERUF_BESTANDEN", "SELBST", 1);
      snprintf(sample, sizeof sample, "brk_%02i", group);
      say(SND_SPK_NONE, p->Sex ? "BERUF_LISTE_WEIBLICH" : "BERUF_LISTE_MAENNLICH", sample, rank - 1);
      say(SND_SPK_HS, "BERUF_BESTANDEN", "SELBST", 0);
      // Rank 1 gives variant 2, ranks 2 and 3 give 1, ranks 4 and 5 give 0, as the fraction is cut
      // off.
      say(SND_SPK_NONE, "GEBAEUDE_LISTE", sample, static_cast<int>(3 - (rank + 1) * 0.5));
      say(SND_SPK_HS, "BERUF_BESTANDEN", "GEZEICHNET", -1);
      snd_QueueVoice(SND_SPK_NONE, nullptr, "_BERUFE_VEREINIGUNG_UNTERSCHRIFT", group - 1, 0);
      snd_QueueVoice(SND_SPK_PLAIN, nullptr, "MausclickLinks_s_01", -1, 0);
      // Leaves this state at once, or the speech would be queued again on every run.
      h->State = 2;
      return;
    }
    case 2: {
      he_BarSlot* s = he_BarSlotOf(h);
      // The slot was lost: state 0 attaches the box again and the speech is repeated, while
      // kPromoted and the saved codes keep the promotion and the news from happening twice.
      if (!s) {
        h->State = 0;
        return;
      }
      const int c = clicked(h);
      // Takes the request only when this box is the selected one, and clears it so that no other
      // box closes on it too.
      const bool close = he_BarCloseRequest && he_BarSelected == s;
      if (close) he_BarCloseRequest = 0;
      if (c == HE_MB_TEXT_BUTTON || c == HE_MB_CANCEL_BUTTON || close) leave(h);
      return;
    }
  }
}
