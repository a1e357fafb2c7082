// Award ceremonies. They are personal frame actions of the player they are
// shown to and act only on his machine, while the town runs: the form in
// the event bar, the fanfare and the herald's words. The title itself is
// written once, by the receiver's own ceremony, for every machine.
#include "he_ceremony.h"

#include <cstddef>

#include "cm.h"
#include "d2_ui.h"
#include "gm.h"
#include "he_bar.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "snd.h"
#include "tb.h"

namespace {

enum { kLevel = 0, kReceiver = 4, kWritten = 8 };
enum { kTalent = 0, kTalentLevel = 4, kVariant = 8 };
enum { kVolumeFanfare = 100, kVolumeHerald = 250, kVolumeName = 100 };
constexpr const char* kOwnForm = "SPECIAL\\TITEL";
constexpr const char* kOtherForm = "SPECIAL\\TITEL_ANDERE";
constexpr const char* kTalentForm = "SPECIAL\\TALENT_STUFE";

bool shown_here(const Handlung* h) {
  const int cur = he_Svc.current_player ? he_Svc.current_player() : -1;
  if (cur < 0 || cur != h->OwnerSlot) return false;
  if (he_Svc.town_phase && !he_Svc.town_phase()) return false;
  return gm_CompareTime(&gm_Now, &h->Next) >= 0;
}
void leave(Handlung* h) {
  he_EventBarDetach(h);
  he_Free(h);
}
int form_of(const Handlung* h) {
  const he_BarSlot* s = he_BarSlotOf(h);
  return s ? s->form : -1;
}
// Attaches the form and centres it; false (the action freed) when the bar
// has no room.
bool attach(Handlung* h, const char* form) {
  if (!h->BarSlot && (he_EventBarAttach(h, 0, 0, form, he_MessageIcon) != 0 || !h->BarSlot)) {
    leave(h);
    return false;
  }
  if (form_of(h) >= 0) d2_CenterForm(form_of(h));
  return true;
}
bool window(const Handlung* h, int n) {
  const int form = form_of(h);
  if (form < 0 || d2_SetForm(form, n) <= 0) return false;
  io_Text("$C");
  return true;
}
void say(int speaker, const char* sample, int index, int volume) {
  snd_QueueVoice(speaker, nullptr, sample, index, volume);
}
// State 1: the box stays until its OK button or the bar's close request;
// a box that lost its button is made again.
void wait_for_close(Handlung* h) {
  he_BarSlot* s = he_BarSlotOf(h);
  if (!s) {
    h->State = 0;
    return;
  }
  const int c = he_BoxSvc.clicked_control && s->form >= 0 ? he_BoxSvc.clicked_control(s->form) : -1;
  const bool close = he_BarCloseRequest && he_BarSelected == s;
  if (close) he_BarCloseRequest = 0;
  if (c == HE_MB_TEXT_BUTTON || close) leave(h);
}

}  // namespace

int he_TitleNameText(int level, bool woman) {
  if (level == HE_TITLE_CITIZEN) return woman ? HE_TXT_CITIZEN_WOMAN : HE_TXT_CITIZEN_MAN;
  return HE_TXT_TITLE_NAME_WOMEN + level - (woman ? 0 : 7);
}

const char* he_TitleFanfare(int level) {
  return level <= 3 ? "FanfarePositivHeldenhaftKurz"
                    : level <= 5 ? "FanfarePositivHeldenhaftMittel" : "FanfarePositivHeldenhaftLang";
}

// ------------------------------------------------------------------ title

void he_AllocTitelVergabe(Handlung* h) {
  h->Next = h->Start;
  he_SetI32(h->Data, kWritten, 0);
  h->State = 0;
}

void he_RunTitelVergabe(Handlung* h) {
  PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  PlayerRecord* receiver = gm_GetPlayerById(he_GetI32(h->Data, kReceiver));
  const int level = h->Data[kLevel];
  // A level outside the titles (from a peer or a savegame) awards nothing.
  if (h->State < 0 || !owner || !receiver || level < 1 || level > HE_TITLE_TOP) {
    leave(h);
    return;
  }
  if (!shown_here(h)) return;
  if (h->State != 0) {
    wait_for_close(h);
    return;
  }
  const bool own = receiver == owner;
  // The title is the receiver's whatever becomes of the box: it is written
  // before the box is attached, which a full or missing bar may refuse.
  if (own && he_GetI32(h->Data, kWritten) == 0) {
    const uint8_t stand = static_cast<uint8_t>(level);
    if (cm_BeginFieldPatch(receiver, receiver->PlayerID) && !cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Stand), &stand))
      cm_RequestSetFields();
    he_SetI32(h->Data, kWritten, 1);
  }
  if (!attach(h, own ? kOwnForm : kOtherForm)) return;
  const bool woman = receiver->Sex == 1;
  const int name = he_TitleNameText(level, woman);
  if (own) {
    if (window(h, 1)) {
      const char* town = io_Game.town_name ? io_Game.town_name() : "";
      io_Text(static_cast<int>(level == HE_TITLE_CITIZEN ? HE_TXT_CITIZEN_OWN : HE_TXT_TITLE_OWN), name, town,
              static_cast<const void*>(&gm_Now), static_cast<int>(receiver->Slot));
    }
    say(SND_SPK_PLAIN, he_TitleFanfare(level), -1, kVolumeFanfare);
    say(SND_SPK_NONE, level == HE_TITLE_CITIZEN ? "_VERLEIHUNG_BUERGERRECHT" : "_VERLEIHUNG_TITEL", 0, kVolumeHerald);
    say(SND_SPK_NONE, woman ? "_TITEL_WEIBLICH" : "_TITEL_MAENNLICH", level, kVolumeName);
    say(SND_SPK_PLAIN, "MausclickLinks_s_01", -1, 0);
  } else {
    if (window(h, 1)) {
      if (level == HE_TITLE_CITIZEN) io_Text(static_cast<int>(HE_TXT_CITIZEN_OTHER), static_cast<int>(receiver->Slot));
      else io_Text(static_cast<int>(HE_TXT_TITLE_OTHER), static_cast<int>(receiver->Slot), name);
    }
    if (level == HE_TITLE_CITIZEN) {
      say(SND_SPK_NONE, "_VERLEIHUNG_BUERGERRECHT_KONKURENT", 0, kVolumeHerald);
    } else {
      say(SND_SPK_NONE, "_VERLEIHUNG_TITEL_KONKURENT", 0, kVolumeHerald);
      say(SND_SPK_NONE, woman ? "_TITEL_WEIBLICH" : "_TITEL_MAENNLICH", level, kVolumeName);
    }
  }
  if (window(h, 2)) io_Text(static_cast<int>(HE_TXT_TITLE_FOOT));
  h->State = 1;
}

// ----------------------------------------------------------------- talent

void he_AllocAmtVergabe(Handlung* h) {
  h->Next = h->Start;
  // Only a wording of the box: drawn here, where alone the box is shown.
  he_SetI32(h->Data, kVariant, LocalRandomInt(HE_TALENT_LEVELS));
  h->State = 0;
}

void he_RunAmtVergabe(Handlung* h) {
  PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  const int talent = he_GetI32(h->Data, kTalent);
  const int level = he_GetI32(h->Data, kTalentLevel);
  const int variant = he_GetI32(h->Data, kVariant);
  if (h->State < 0 || !owner || talent < 0 || talent >= HE_TALENTS || level < 1 || level > HE_TALENT_LEVELS ||
      variant < 0 || variant >= HE_TALENT_LEVELS) {
    leave(h);
    return;
  }
  if (!shown_here(h)) return;
  if (h->State != 0) {
    wait_for_close(h);
    return;
  }
  if (!attach(h, kTalentForm)) return;
  const int line = 6 * talent + variant;
  if (window(h, 1)) {
    io_Text(static_cast<int>(HE_TXT_TALENT_HEAD));
    io_Text(static_cast<int>(HE_TXT_TALENT_LINE) + line);
    if (level > 5) io_Text(static_cast<int>(HE_TXT_TALENT_MAX) + talent);
    else io_Text(static_cast<int>(HE_TXT_TALENT_LEVEL) + level);
  }
  say(SND_SPK_PLAIN, "FanfarePositivHeldenhaftKurz", -1, kVolumeFanfare);
  say(SND_SPK_NONE, "_TALENT_MAIN", line, kVolumeHerald);
  if (level > 5) say(SND_SPK_NONE, "_TALENT_MAX", talent, kVolumeName);
  else say(SND_SPK_NONE, "_TALENT_STUFE", level - 1, kVolumeName);
  say(SND_SPK_PLAIN, "MausclickLinks_s_01", -1, 0);
  if (window(h, 2)) io_Text(static_cast<int>(HE_TXT_TALENT_FOOT));
  h->State = 1;
}
