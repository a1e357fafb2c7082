// The chat console of a network game: the crests of the other human players
// to choose the recipients, the typed line, and the last lines received.
#include "sv_chat.h"

#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "gm.h"
#include "io.h"
#include "main_dialog.h"
#include "main_later.h"
#include "main_menu.h"
#include "sv_master.h"
#include "txt.h"

enum { TXT_RECIPIENTS = 6361, CREST_X = 100, CREST_Y = 4, CREST_STEP = 48, KIND_REMOTE = 7 };

// The recipients chosen last time, by the position of the player among the
// other human players; all chosen at first.
static int s_chosen[SV_CHAT_RECIPIENTS] = {1, 1, 1, 1, 1, 1, 1, 1};

int sv_ComposeChat(int crest_entry, const char* typed, char* out, int size) {
  if (!out || size < 1) return 0;
  out[0] = 0;
  if (!typed) typed = "";
  char head[24];
  int n = snprintf(head, sizeof head, "$%iFF ", crest_entry - SV_CHAT_CREST_FIRST);
  const int tail = 2;  // "$A"
  if (n < 0 || n + tail >= size) return 0;
  int room = size - 1 - n - tail;
  int len = 0;
  memcpy(out, head, (size_t)n);
  // The typed line is shown to the others as it stands: a '$' of its own
  // would start markup in their windows, so it is left out.
  for (const char* p = typed; *p && len < room; p++)
    if (*p != '$') out[n + len++] = *p;
  memcpy(out + n + len, "$A", 3);
  return n + len + tail;
}

int sv_ChatRecipients(const int chosen[SV_CHAT_RECIPIENTS], int32_t out[SV_CHAT_RECIPIENTS]) {
  int k = 0, n = 0;
  for (int i = 0; i < SV_CHAT_RECIPIENTS; i++) out[i] = -1;
  for (int i = 0; i < GM_PLAYERS && k < SV_CHAT_RECIPIENTS; i++) {
    const PlayerRecord& p = gm_Players[i];
    if (p.Slot == GM_NO_SLOT || p.Kind != KIND_REMOTE) continue;
    if (chosen[k]) out[n++] = p.PlayerID;
    k++;
  }
  return n;
}

int sv_SendChat(const char* typed) {
  const PlayerRecord* me = gm_GetPlayerBySlot(main_CurPlayer);
  sv_ChatRecord rec;
  memset(&rec, 0, sizeof rec);
  int n = sv_ChatRecipients(s_chosen, rec.recipients);
  if (!n || !typed || !typed[0]) return 0;
  if (!sv_ComposeChat(me ? me->Wappen : SV_CHAT_CREST_FIRST, typed, rec.text, sizeof rec.text)) return 0;
  return cm_RequestChatMessage(&rec) >= 0;
}

void sv_SetChatChoice(int position, int chosen) {
  if (position >= 0 && position < SV_CHAT_RECIPIENTS) s_chosen[position] = chosen ? 1 : 0;
}
int sv_ChatChoice(int position) {
  return position >= 0 && position < SV_CHAT_RECIPIENTS ? s_chosen[position] : 0;
}

// The console's own loop body: the frame does the rest.
void sv_ChatConsoleLoop() {}

void sv_ChatConsole() {
  cm_ChatTime = 0;  // the quick-chat line gives way to the console
  int form = d2_LoadForm(0, 0, "misc\\chatconsole");
  if (form < 0) return;
  d2_AlignFormScaled(form, 0);
  int w = d2_GetFormWindow(form, 0);
  int crests[SV_CHAT_RECIPIENTS];
  int count = 0;
  for (int i = 0; i < GM_PLAYERS && count < SV_CHAT_RECIPIENTS; i++) {
    const PlayerRecord& p = gm_Players[i];
    if (p.Slot == GM_NO_SLOT || p.Kind != KIND_REMOTE) continue;
    int o = d2_AddObject(CREST_X + CREST_STEP * count, CREST_Y, p.Wappen, w);
    if (o >= 0) {
      char name[40];
      snprintf(name, sizeof name, "%.16s %.16s", p.FirstName, p.FamilyName);
      d2_SetItemTexts(o, 1, name);
      d2_Objects[o].dark = !s_chosen[count];
    }
    crests[count++] = o;
  }
  ShowTxt(16, 60, txt_Get(TXT_RECIPIENTS), w);
  int field = d2_OpenInputIconOnWindow(16, 84, w >= 0 ? d2_Windows[w].width - 32 : 400, 24, D2_IN_TEXT, w);
  d2_SetInputMax(field, SV_CHAT_LINE);
  d2_SetInputFocus(field);
  // The loop leaves through the frame step, which takes it off the stack.
  auto leave = [] {
    if (sv_MasterLeave == 0) sv_MasterLeave = 1;
  };
  while (MASTER(sv_ChatConsoleLoop, MF_SET_PANEL_NOKEYS)) {
    if (d2_SetForm(form, 0)) io_Text("$C%s", cm_ChatText);  // a peer's text, shown as it stands
    if (di_Buttons[DI_RCLICK] || di_Key == MAIN_KEY_ESCAPE) {
      leave();
      continue;
    }
    if (d2_Clicked != -1 && d2_ClickedObject) {
      int o = (int)(d2_ClickedObject - d2_Objects);
      for (int k = 0; k < count; k++)
        if (crests[k] >= 0 && crests[k] == o) {
          s_chosen[k] = !s_chosen[k];
          d2_Objects[o].dark = !s_chosen[k];
        }
    }
    if (!d2_HasInputFocus()) d2_SetInputFocus(field);
    if (di_Key == MAIN_KEY_ENTER) {
      char typed[SV_CHAT_LINE + 1];
      snprintf(typed, sizeof typed, "%s", main_FieldText(field));
      d2_SetValue(field, "");
      sv_SendChat(typed);
      leave();
    }
  }
  d2_CloseForm(form);
  di_Key = 0;
}
