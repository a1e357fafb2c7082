// Message-box actions. The box exists only where its addressee plays (the
// personal rule of command 28) and acts only on the machine whose current
// player is the addressee; nothing of its run is sent.
#include "he_msgbox.h"

#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cut.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "he.h"
#include "he_bar.h"
#include "he_pool.h"
#include "io.h"
#include "ls.h"
#include "snd.h"
#include "tb.h"

int he_MessageIcon;
// Both this buffer's users and post() work one text at a time: post() copies the text into its own
// payload, so the buffer may be overwritten as soon as a message call returns.
char he_MsgBuffer[HE_MSG_BUFFER];
he_CutServices he_CutSvc;

namespace {

// The click of this frame on a control of the box's form.
int clicked_on(int form) { return form >= 0 && d2_ClickedForm == form && d2_Clicked >= 0 ? d2_Clicked : -1; }

enum {
  KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, CAPTION_PLAIN = 125, CAPTION_JUMP = 6071,
  CAPTION_HERE = 6072, CAPTION_BIG = 6073, CUT_RUNNING = 0x80, CUT_KEEP_FOR_JUMP = 0x10,
  VOICE_NAME = 127, TOWN_PHASE_RESTORED = 2,
};

// Builds the request behind every box and returns what cm_RequestCreateHEText() gives, or -1 when
// nothing was sent. With check_kind set, a person who is unknown or not human is refused here;
// without it the caller has to make that test.
int post(int32_t person_id, int32_t target, const char* text, int flags, int icon, const char* voice,
         const uint8_t* extra_data, bool check_kind) {
  const PlayerRecord* p = gm_GetPlayerById(person_id);
  if (check_kind && (!p || (p->Kind != KIND_LOCAL_HUMAN && p->Kind != KIND_REMOTE_HUMAN))) return -1;
  HandlungRequest req;
  memset(&req, 0, sizeof req);
  req.Typ = HE_MESSAGEBOX;
  req.Owner = person_id;
  req.Target = target;
  req.Flags = HE_FLAG_PERSONAL | HE_FLAG_FRAME;
  // The caller's data block must be HE_DATA bytes long. It is copied first, so that the icon here
  // and the flags byte further down overwrite whatever the block holds at those offsets.
  if (extra_data) memcpy(req.Daten, extra_data, HE_DATA);
  he_SetI32(req.Daten, HE_MB_ICON, icon);
  if (!text) text = "";
  char payload[CM_PAYLOAD];
  int n = snprintf(payload, sizeof payload, "%s", text);
  // snprintf returns the length the whole text would need, so a value at or above the buffer size
  // means it was cut. Such a text is refused, not sent shortened.
  if (n < 0 || n >= static_cast<int>(sizeof payload)) {
    err_Message("he_MessageBox(): the text does not fit a command");
    return -1;
  }
  // The payload holds the text and the voice name as two strings, each with its terminator. Text
  // "Hi" with voice "abc" gives n = 2 and len = 3, the name is copied to offset 3, and len ends at
  // 7.
  int len = n + 1;
  if (voice && voice[0]) {
    flags |= HE_MB_SECOND_TEXT;
    int m = static_cast<int>(strlen(voice));
    if (len + m + 1 > static_cast<int>(sizeof payload)) {
      err_Message("he_MessageBox(): the text and the voice name do not fit a command");
      return -1;
    }
    memcpy(payload + len, voice, static_cast<size_t>(m) + 1);
    len += m + 1;
  }
  // Stored last because the voice name may just have added HE_MB_SECOND_TEXT. The type data has
  // one byte for the flags, so a flag above 0x80 would be lost.
  req.Daten[HE_MB_FLAGS] = static_cast<uint8_t>(flags);
  return cm_RequestCreateHEText(&req, len, payload);
}

// Slot and id must both match the current player. Without a town phase, or with its hook still
// null, the box keeps its state and is tried again on a later run.
bool acts_here(const Handlung* h) {
  const PlayerRecord* me = he_CurrentPlayer();
  if (!me || me->Slot != h->OwnerSlot || me->PlayerID != h->OwnerId) return false;
  return he_Svc.town_phase && he_Svc.town_phase() != 0;
}

void clear_help_pause(const Handlung* h) {
  if ((h->Data[HE_MB_FLAGS] & HE_MB_HELP) && !he_IsNetworkGame()) tb_Paused = 0;
}

// Stops the box's voice line, waiting or speaking.
void stop_voice(Handlung* h) {
  snd_StopQueuedVoice(he_GetI32(h->Data, HE_MB_VOICE));
  he_SetI32(h->Data, HE_MB_VOICE, 0);
}

// A box ended by its source, or by a right click on its button.
void end_box(Handlung* h) {
  // The voice handle, the flags and the bar slot are all reached through h, so he_Free() has to
  // come last and callers must not touch h afterwards.
  stop_voice(h);
  clear_help_pause(h);
  he_EventBarDetach(h);
  he_Free(h);
}

// A box the player closed or jumped from.
void close_box(Handlung* h) {
  // The click that closed the box must not reach what lies under it.
  if (di_Buttons[0] || di_Buttons[1]) {
    d2_Clicked = -1;
    di_ClearInput();
  }
  end_box(h);
}

// A cutscene box lets the cutscene go on (run flag), or takes the current
// player out of a cutscene that has not started.
void release_cutscene(Handlung* h, CutsceneEntry* e) {
  // For a running cutscene the run flag is set, unless a quick jump to a building is offered and
  // the entry carries CUT_KEEP_FOR_JUMP. Before the start, quick mode takes the player out
  // directly through the hook, a network game sends a command, and in other modes nothing happens.
  uint8_t flags = h->Data[HE_MB_FLAGS];
  if (e->flags & CUT_RUNNING) {
    bool keep = (flags & HE_MB_QUICKJUMP) && he_GetI32(h->Data, HE_MB_GEB) != -1 && (e->flags & CUT_KEEP_FOR_JUMP);
    if (!keep) e->run = 1;
    return;
  }
  const PlayerRecord* me = he_CurrentPlayer();
  if (!me) return;
  uint32_t mode = he_Svc.game_mode ? he_Svc.game_mode() : 0;
  if (mode & HE_MODE_QUICK) {
    if (he_CutSvc.leave) he_CutSvc.leave(e, me->PlayerID);
  } else if (mode & HE_MODE_NETWORK) {
    cm_RequestLeaveCutscene(e->id, me->PlayerID);
  }
}

// Null stands both for a missing hook and for an entry that no longer exists; callers handle the
// two alike.
CutsceneEntry* find_cutscene(Handlung* h) {
  if (!he_CutSvc.find) {
    err_Message("he_RunMessagebox(): cut_FindCutscene(): not built yet");
    return nullptr;
  }
  return he_CutSvc.find(he_GetI32(h->Data, HE_MB_CUTSCENE));
}

// Attaches the box to the event bar, fills its form, queues the voice line and sets the time
// limit. If the bar takes no box, the action is freed at once instead of waiting unseen.
void open_box(Handlung* h) {
  uint8_t flags = h->Data[HE_MB_FLAGS];
  if (he_EventBarAttach(h, 0, 0, he_MessageboxForm(flags), he_GetI32(h->Data, HE_MB_ICON)) != 0 || !h->BarSlot) {
    he_Free(h);
    return;
  }
  he_BarSlot* s = he_BarSlotOf(h);
  int caption = 0;
  if (flags & HE_MB_QUICKJUMP) {
    int32_t geb = he_GetI32(h->Data, HE_MB_GEB), room = he_GetI32(h->Data, HE_MB_ROOM);
    // The test against -1 is needed because shown_building() also answers -1 when no building is
    // shown; a box without a building would otherwise pass as being "here".
    bool inside = he_BoxSvc.shown_building && he_BoxSvc.shown_building() == geb && geb != -1;
    bool no_contact = h->Data[HE_MB_CONTACT] == 0;
    bool room_ok = room == -1 || (he_BoxSvc.shown_room && he_BoxSvc.shown_room() == room);
    caption = inside && no_contact && room_ok ? CAPTION_HERE : CAPTION_JUMP;
  } else if (flags & (HE_MB_BIG | HE_MB_HISTORY)) {
    caption = CAPTION_BIG;
  } else if (!(flags & (HE_MB_CUT | HE_MB_HELP))) {
    caption = CAPTION_PLAIN;
  }
  if (s && s->form >= 0) {
    d2_CenterForm(s->form);
    if (d2_SetForm(s->form, 0) >= 0) {
      if (caption) io_Text(caption);
      // The text goes in as an argument of "%s", so a percent sign inside it is printed and not
      // read as a format.
      io_Text("%s", he_GetText(h) ? he_GetText(h) : "");
    }
  }
  int phase = he_Svc.town_phase ? he_Svc.town_phase() : 0;
  if (phase != TOWN_PHASE_RESTORED && ls_RestoreMode != TOWN_PHASE_RESTORED && he_BoxSvc.new_message_sound) he_BoxSvc.new_message_sound();
  if (flags & HE_MB_SELECT) he_EventBarSelect(s);
  if (flags & HE_MB_SECOND_TEXT) {
    const char* text = he_GetText(h);
    // Both lengths are bounded by TextLen, since the payload is a counted block. With "Hi", "abc"
    // and TextLen 7, first is 2, the name starts at offset 3 and at most 4 bytes are read, ending
    // at its terminator.
    size_t first = text ? strnlen(text, static_cast<size_t>(h->TextLen)) : 0;
    if (text && static_cast<int32_t>(first + 1) < h->TextLen) {
      char voice[VOICE_NAME + 1];
      snprintf(voice, sizeof voice, "%.*s", static_cast<int>(h->TextLen - first - 1), text + first + 1);
      he_SetI32(h->Data, HE_MB_VOICE, snd_QueueVoiceHandle(SND_SPK_PLAIN, nullptr, voice, 0, 2000));
    }
  }
  h->Start = h->Next = gm_Now;
  if (flags & HE_MB_CUT) {
    gm_AddTime(&h->Next, 24, 0, 0);
  } else {
    // A plain box lasts eight hours, and eight more if that would end before six in the morning:
    // opened at 15:00 it runs to 23:00, opened at 20:00 it runs past 04:00 to 12:00.
    gm_AddTime(&h->Next, 8, 0, 0);
    if (h->Next.hour < 6) gm_AddTime(&h->Next, 8, 0, 0);
  }
  h->State = 1;
}

void quick_jump(Handlung* h) {
  uint8_t flags = h->Data[HE_MB_FLAGS];
  if (flags & HE_MB_CUT) {
    if (CutsceneEntry* e = find_cutscene(h)) {
      bool keep = (flags & HE_MB_QUICKJUMP) && he_GetI32(h->Data, HE_MB_GEB) != -1 && (e->flags & CUT_KEEP_FOR_JUMP);
      if (!keep) e->run = 1;
    }
  }
  if (flags & HE_MB_QUICKJUMP) {
    int32_t geb = he_GetI32(h->Data, HE_MB_GEB);
    if (!gm_FindFirstGebaeude(1, GM_GK_ID, geb)) return;  // the box stays
    char contact[HE_MB_CONTACT_SIZE];
    // The contact is copied out and terminated by force, so a name filling all 48 bytes cannot run
    // on into the voice handle behind it. An empty name is passed as null.
    memcpy(contact, h->Data + HE_MB_CONTACT, sizeof contact);
    contact[sizeof contact - 1] = 0;
    if (!he_BoxSvc.enter_building) {
      err_Message("he_RunMessagebox(): sv_EnterGebaeude(): not built yet");
      return;
    }
    he_BoxSvc.enter_building(geb, he_GetI32(h->Data, HE_MB_ROOM), contact[0] ? contact : nullptr);
  }
  close_box(h);
}

// Runs while the box is open. A cutscene box is bound to the start time of its entry, other boxes
// to h->Next; after that the clicks are read.
void waiting(Handlung* h) {
  uint8_t flags = h->Data[HE_MB_FLAGS];
  if (flags & HE_MB_CUT) {
    CutsceneEntry* e = find_cutscene(h);
    if (!e) {
      h->State = -1;
      return;
    }
    GameTime start;
    memcpy(&start, e->start, sizeof start);
    // Once the start time has passed the box has no more use. With the cutscene running it ends
    // now; otherwise the player is taken out first and state -1 ends the box on its next run.
    if (gm_CompareTime(&gm_Now, &start) > 0) {
      if (e->flags & CUT_RUNNING) {
        release_cutscene(h, e);
        end_box(h);
        return;
      }
      release_cutscene(h, e);
      h->State = -1;
      return;
    }
  } else if (gm_CompareTime(&gm_Now, &h->Next) > 0) {
    clear_help_pause(h);
    he_EventBarDetach(h);
    he_Free(h);
    return;
  }
  he_BarSlot* s = he_BarSlotOf(h);
  if (!s) return;
  int control = he_BoxSvc.clicked_control ? he_BoxSvc.clicked_control(s->form) : -1;
  // The bar's close request concerns the selected box, so the others must not react to it.
  bool close_asked = he_BarCloseRequest && he_BarSelected == s;
  if (control == -1 && !close_asked) return;
  if (control == HE_MB_TEXT_BUTTON) {
    quick_jump(h);
    return;
  }
  if (control == HE_MB_CANCEL_BUTTON || close_asked) {
    if (flags & HE_MB_CUT) {
      if (CutsceneEntry* e = find_cutscene(h)) release_cutscene(h, e);
    }
    he_BarCloseRequest = 0;
    close_box(h);
    return;
  }
  he_BarCloseRequest = 0;
}

}  // namespace

// The initializer goes by position: clicked_on has to stay in the place of clicked_control if the
// struct changes.
he_BoxServices he_BoxSvc = {nullptr, nullptr, nullptr, clicked_on, nullptr, nullptr};

// The first match wins, so the combined case must stay on top: flags 3 give the big quick-jump
// form, and flags 6 give the quick-jump form, not the cutscene one.
const char* he_MessageboxForm(int flags) {
  if ((flags & HE_MB_QUICKJUMP) && (flags & HE_MB_BIG)) return "misc\\EventMessagebox_QJ_BIG";
  if (flags & HE_MB_QUICKJUMP) return "misc\\EventMessagebox_QJ";
  if (flags & HE_MB_BIG) return "misc\\EventMessagebox_BIG";
  if (flags & HE_MB_HISTORY) return "misc\\EventMsgbox_History";
  if (flags & HE_MB_CUT) return "misc\\EventMessagebox_Cutscenes";
  if (flags & HE_MB_HELP) return "misc\\EventMessagebox_Help";
  return "misc\\EventMessagebox";
}

int he_MessageBox(int32_t person_id, int32_t target, const char* text, int box_flags, int icon,
                  const char* voice) {
  return post(person_id, target, text, box_flags, icon, voice, nullptr, true);
}

int he_MessageBoxQuickjump(int32_t person_id, int32_t target, const char* text, int box_flags, int icon,
                           int32_t geb_id, int32_t room_id, const char* contact, const char* voice) {
  uint8_t data[HE_DATA] = {};
  he_SetI32(data, HE_MB_GEB, geb_id);
  he_SetI32(data, HE_MB_ROOM, room_id);
  if (contact) {
    size_t n = strlen(contact);
    // At most 47 characters fit beside the terminator. A longer name is reported and the box is
    // still posted, with an empty contact.
    if (n + 1 > HE_MB_CONTACT_SIZE) err_Message("he_MessageBoxQuickjump(): contactname is too long!");
    else memcpy(data + HE_MB_CONTACT, contact, n + 1);
  }
  return post(person_id, target, text, box_flags | HE_MB_QUICKJUMP, icon, voice, data, false);
}

// The older entry of the game model: a box of a text number, with a jump
// to a building when one is given, and a voice line.
int he_MessageBox(int32_t player_id, int text_id, int32_t geb_id, const char* voice) {
  io_TextToBuffer(he_MsgBuffer, text_id);
  if (geb_id == -1) return he_MessageBox(player_id, -1, he_MsgBuffer, 0, he_MessageIcon, voice);
  // The kind is tested here because he_MessageBoxQuickjump() posts without that test.
  const PlayerRecord* p = gm_GetPlayerById(player_id);
  if (!p || (p->Kind != KIND_LOCAL_HUMAN && p->Kind != KIND_REMOTE_HUMAN)) return -1;
  return he_MessageBoxQuickjump(player_id, -1, he_MsgBuffer, 0, he_MessageIcon, geb_id, -1, nullptr, voice);
}

void he_AllocMessagebox(Handlung* h) {
  h->State = 0;
  he_SetI32(h->Data, HE_MB_VOICE, 0);
  const PlayerRecord* p = gm_GetPlayerBySlot(h->OwnerSlot);
  // A box whose owner is unknown or is not the local human kind is freed right away, so a remote
  // human's box does not stay on this machine.
  if (!p || p->Kind != KIND_LOCAL_HUMAN) he_Free(h);
}

void he_RunMessagebox(Handlung* h) {
  if (!acts_here(h)) return;
  switch (h->State) {
    case -2:
    case -1: end_box(h); break;
    case 0: open_box(h); break;
    case 1: waiting(h); break;
    default: break;
  }
}
