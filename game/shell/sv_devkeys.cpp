// What the frame runs from its key handling: the advance-game loop, the
// quick-chat line, and for the developers the update switches, the key
// modes and the debug overlay with its pages.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "cut.h"
#include "cut_theatre.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "main_devkeys.h"
#include "nt.h"
#include "sv_chat.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_session.h"
#include "sv_view.h"
#include "tb.h"

int main_update_d2 = 1;
int update_script = 1;
int sv_DebugPage;
int sv_DebugWindow = -1;
int sv_DebugPerson = -1;

enum {
  KEY_TAB = 15, KEY_F9 = 67, KEY_NUM_MINUS = 74, KEY_NUM_PLUS = 78, KEY_NUM_1 = 79,
  KEY_NUM_2 = 80, KEY_NUM_0 = 82,
};

// ------------------------------------------------------------ advance game

enum { TXT_ADVANCE = 130, FT_ACTION_ADVANCE = 8, FT_EVENT_ADVANCE = 11, ADVANCE_SPEED = 750 };

static void advance_loop() {}

static int advance_ends() {
  const di_InputState& in = di_Frame;
  return di_Key != 0 || in.buttons[DI_LCLICK] || in.buttons[DI_RCLICK];
}

void sv_AdvanceGame() {
  if ((GameModeFlags & MAIN_MODE_TUTORIAL) && FTIsActionAllowed(FT_ACTION_ADVANCE) != 1) return;
  FTOnEvent(FT_EVENT_ADVANCE, nullptr, 0, 0);
  int32_t speed = cm_GameSpeed;
  float factor = main_ClockFactor;
  cm_GameSpeed = ADVANCE_SPEED;
  main_ClockFactor = float(ADVANCE_SPEED) * 0.00625f + 0.25f;
  sv_AdvanceActive = 1;
  int form = d2_LoadForm(0, 0, "misc\\advancegame");
  if (form >= 0) {
    d2_CenterForm(form);
    if (d2_SetForm(form, 1)) io_Text((int)TXT_ADVANCE);
  }
  // The 3D view runs and is drawn; no hover, tooltips, labels or keys.
  const uint32_t drop = MF_PAN_ARROWS | MF_OBJECTS | MF_TOOLTIPS | MF_VIEW_INPUT_EXTRA | MF_HUD_OVERLAYS | MF_KEYS;
  uint32_t flags = (sv_MasterFlags & ~drop) | MF_3D | MF_DRAW;
  // The first frame's key is the one that opened the loop.
  di_Key = 0;
  // The loop leaves through the frame step, which takes it off the stack;
  // when the day's end already unwinds the loops, that unwinding takes it.
  while (MASTER(advance_loop, flags))
    if (advance_ends() && sv_MasterLeave == 0) sv_MasterLeave = 1;
  cm_GameSpeed = speed;
  main_ClockFactor = factor;
  sv_AdvanceActive = 0;
  if (form >= 0) d2_CloseForm(form);
  FTOnEvent(FT_EVENT_ADVANCE, nullptr, 1, 0);
}

// ------------------------------------------------------------ quick chat

enum { QUICK_CHAT_TICKS = 570 };
static int s_quick_form = -1;

int sv_QuickChatShown() { return s_quick_form >= 0; }

void sv_QuickChat() {
  int top_is_console = sv_MasterDepth > 0 && sv_MasterStack[sv_MasterDepth] == sv_ChatConsoleLoop;
  int fresh = cm_ChatTime != 0 && (uint32_t)tb_Ticks - cm_ChatTime < QUICK_CHAT_TICKS;
  if (!top_is_console && fresh && cm_ChatText[0]) {
    if (s_quick_form < 0) {
      s_quick_form = d2_LoadForm(0, 0, "misc\\quickchat");
      if (s_quick_form < 0) return;
      d2_AlignFormScaled(s_quick_form, 0);
    }
    // The line is a peer's text: shown as it is, never read as a format.
    if (d2_SetForm(s_quick_form, 1)) io_Text("$C%s", cm_ChatText);
  } else if (s_quick_form >= 0) {
    d2_CloseForm(s_quick_form);
    s_quick_form = -1;
  }
}

// ------------------------------------------------------------ developer keys

static void toggle(int* flag, const char* off, const char* on) {
  *flag = !*flag;
  sv_SetStatusLine(reinterpret_cast<intptr_t>(*flag ? on : off));
}

static void wait_message() {
  if (!(GameModeFlags & MAIN_MODE_NETWORK)) return;
  int32_t body = -1;
  cm_RequestSysMessage(17, &body, sizeof body);
}

// The update switches; 1 when the key was one of them.
int sv_UpdateSwitchKey(int key) {
  switch (key) {
    case 4: toggle(&update_d3, "update_d3 off", "update_d3 on"); return 1;
    case 18: toggle(&update_script, "update_script off", "update_script on"); return 1;
    case 21: wait_message(); return 1;
    case 23: toggle(&main_update_sim, "main_update_sim off", "main_update_sim on"); return 1;
    case 25: toggle(&update_panel, "update_panel off", "update_panel on"); return 1;
    case 30: toggle(&main_update_ai, "main_update_ai off", "main_update_ai on"); return 1;
    case 32: toggle(&main_update_d2, "main_update_d2 off", "main_update_d2 on"); return 1;
    case 35: toggle(&main_update_he, "Update He off", "Update He on"); return 1;
    case 46: toggle(&update_character, "update_character off", "update_character on"); return 1;
    case 37:
      err_Message("dbg_DebugAngriff(): not built yet");
      return 1;
    default: return 0;
  }
}

void sv_DeveloperKeys() {
  int key = di_Key;
  if (!key) return;
  if (key == KEY_NUM_1) main_HotkeyUser = 1;
  else if (key == KEY_NUM_2) main_HotkeyUser = 2;
  else if (key == KEY_NUM_0) {
    main_HotkeyUser = 0;
    return;
  }
  if (main_HotkeyUser == 0) {
    sv_UpdateSwitchKey(key);
    return;
  }
  // NOT BUILT YET: the test keys of modes 1 and 2 (events, cutscenes and
  // figure tests) come with the modules they start.
  if (key != KEY_NUM_1 && key != KEY_NUM_2)
    err_Messagef("sv_DeveloperKeys(): the test keys of mode %i are not built yet", main_HotkeyUser);
}

// ------------------------------------------------------------ debug overlay

int sv_TurnDebugPage(int page, int step) {
  page += step;
  if (page < 0) page = 7;
  if (page > 7) page = 0;
  return page;
}

// The network page's rates: the counters as they were at the start of the
// last second, and the rates measured over it.
struct NetSample {
  uint32_t tick, recv_packets, recv_bytes, sent_packets, sent_bytes;
  double recv_rate, recv_kb_rate, sent_rate, sent_kb_rate;
};
static NetSample s_net;
enum { TICKS_PER_SECOND = 71 };

void sv_NetworkPageRates(uint32_t now, double* recv, double* recv_kb, double* sent, double* sent_kb) {
  uint32_t span = now - s_net.tick;
  // Counters that went back were reset (a new round): measure anew.
  if (nt_Stats.recv_bytes < s_net.recv_bytes || nt_Stats.sent_bytes < s_net.sent_bytes ||
      nt_Stats.recv_packets < s_net.recv_packets || nt_Stats.sent_packets < s_net.sent_packets) {
    s_net = NetSample{now, nt_Stats.recv_packets, nt_Stats.recv_bytes, nt_Stats.sent_packets, nt_Stats.sent_bytes,
                      0, 0, 0, 0};
  } else if (span >= TICKS_PER_SECOND) {
    double secs = span / (double)TICKS_PER_SECOND;
    s_net.recv_rate = (nt_Stats.recv_packets - s_net.recv_packets) / secs;
    s_net.recv_kb_rate = (nt_Stats.recv_bytes - s_net.recv_bytes) / secs / 1024.0;
    s_net.sent_rate = (nt_Stats.sent_packets - s_net.sent_packets) / secs;
    s_net.sent_kb_rate = (nt_Stats.sent_bytes - s_net.sent_bytes) / secs / 1024.0;
    s_net.tick = now;
    s_net.recv_packets = nt_Stats.recv_packets;
    s_net.recv_bytes = nt_Stats.recv_bytes;
    s_net.sent_packets = nt_Stats.sent_packets;
    s_net.sent_bytes = nt_Stats.sent_bytes;
  }
  *recv = s_net.recv_rate;
  *recv_kb = s_net.recv_kb_rate;
  *sent = s_net.sent_rate;
  *sent_kb = s_net.sent_kb_rate;
}

static void network_page() {
  double recv, recv_kb, sent, sent_kb;
  sv_NetworkPageRates((uint32_t)tb_Ticks, &recv, &recv_kb, &sent, &sent_kb);
  io_Text("$CNet Recv: %i (%ik) $A", (int)nt_Stats.recv_packets, (int)(nt_Stats.recv_bytes / 1024));
  io_Text("Net Recv/Sec: %2f (%2fk) $N", recv, recv_kb);
  io_Text("Net Send: %i (%ik) $A", (int)nt_Stats.sent_packets, (int)(nt_Stats.sent_bytes / 1024));
  io_Text("Net Send/Sec: %2f (%2fk) $A", sent, sent_kb);
  io_Text("Num Requests:%i $A", (int)cm_RequCount);
}

// The talents of the current player and the person the overlay shows, side
// by side.
static void skills_page() {
  const PlayerRecord* me = gm_GetPlayerBySlot(main_CurPlayer);
  const PlayerRecord* other = gm_GetPlayerBySlot(sv_DebugPerson >= 0 ? sv_DebugPerson : main_CurPlayer);
  io_Text("$C**** Compare Skills ****$N");
  if (!me || !other) {
    io_Text("$CFree player slot");
    return;
  }
  for (int t = 0; t < 5; t++) io_Text("%i:$3T %i$6T %i$A", t, (int)me->Talente[t], (int)other->Talente[t]);
}

static void debug_page() {
  switch (sv_DebugPage) {
    case 0:
      io_Text("$CFrames:%2f tb:%i", (double)sv_FramesPerSecond, (int)tb_Ticks);
      io_Text("$AMousepos: %i %i", (int)di_Frame.x, (int)di_Frame.y);
      io_Text("$AFunktionPos:%i  FunktionWall:%i  Backstep:%i", sv_MasterDepth, sv_MainViewLevel,
              sv_MasterLeave);
      io_Text("$ALeftUp:%i LeftClick:%i LeftDown:%i LeftHold:%i", (int)di_Frame.buttons[DI_LPRESSED],
              (int)di_Frame.buttons[DI_LCLICK], (int)di_Frame.buttons[DI_LHELD],
              (int)di_Frame.buttons[DI_LDRAG]);
      break;
    case 5: {
      const PlayerRecord* p = gm_GetPlayerBySlot(main_CurPlayer);
      if (!p) {
        io_Text("$CFree player slot");
        break;
      }
      io_Text("$CCurrent Player SNR: %i APS: %i$N", (int)p->Slot, (int)p->APLeft);
      break;
    }
    case 1: sv_DesiresPage(sv_DebugPerson >= 0 ? sv_DebugPerson : main_CurPlayer); break;
    case 2: sv_TownPage(); break;
    case 3: network_page(); break;
    case 4: sv_TutorialPage(); break;
    case 6:
      sv_EconomyPage(sv_CurGebaeude >= 0 ? gm_GetGebaeudeById(sv_CurGebaeude) : nullptr);
      break;
    case 7: skills_page(); break;
    default: break;
  }
}

void sv_DrawDebugInfo() {
  int key = di_Key;
  if (key == KEY_F9) dbg_DebugMenu();
  if (key == KEY_TAB) {
    if (sv_DebugWindow >= 0) {
      d2_CloseWindow(sv_DebugWindow);
      sv_DebugWindow = -1;
    } else {
      sv_DebugWindow = d2_OpenWindow(8, 32, 320, 256, 0x10);
    }
  }
  if (sv_DebugWindow < 0) return;
  if (key == KEY_NUM_PLUS) sv_DebugPage = sv_TurnDebugPage(sv_DebugPage, 1);
  if (key == KEY_NUM_MINUS) sv_DebugPage = sv_TurnDebugPage(sv_DebugPage, -1);
  d2_CurrentWindow = sv_DebugWindow;
  debug_page();
}

// ------------------------------------------------------------ test combat

enum {
  KEY_T = 20, KEY_P = 25, KEY_C = 46, CUT_COMBAT = 3, COMBAT_START_MINUTES = 30,
  // The combat part of the entry's type data: the kind bits, the defender's
  // and the attacker's fighters, the carts, the attacker's base building.
  CMB_KIND = 0, CMB_DEFENDERS = 4, CMB_ATTACKERS = 68, CMB_CARTS = 132, CMB_BASE = 144,
};

int sv_TestCombatEntry(int kind, const GebaeudeInst* attacker, const GebaeudeInst* target, CutsceneEntry* e) {
  const PlayerRecord* me = gm_GetPlayerBySlot(main_CurPlayer);
  if (!me || !attacker || !target || attacker == target) return 0;
  const PlayerRecord* a = gm_GetPlayerBySlot(attacker->Occupant);
  const PlayerRecord* d = gm_GetPlayerBySlot(target->Occupant);
  memset(e, 0, sizeof *e);
  e->type = CUT_COMBAT;
  e->master = me->PlayerID;
  e->target = target->GebID;
  GameTime start = gm_Now;
  gm_AddTime(&start, 0, COMBAT_START_MINUTES, 0);
  memcpy(e->start, &start, sizeof e->start);
  e->count = 2;
  e->participants[0] = a ? a->PlayerID : -1;
  e->participants[1] = d ? d->PlayerID : -1;
  for (int i = 2; i < 16; i++) e->participants[i] = -1;
  e->type_data[CMB_KIND] = (uint8_t)kind;
  const int32_t none = -1;
  for (int i = 0; i < 16; i++) {
    memcpy(e->type_data + CMB_DEFENDERS + 4 * i, &none, 4);
    memcpy(e->type_data + CMB_ATTACKERS + 4 * i, &none, 4);
  }
  for (int i = 0; i < 3; i++) memcpy(e->type_data + CMB_CARTS + 4 * i, &none, 4);
  memcpy(e->type_data + CMB_BASE, &attacker->GebID, 4);
  return 1;
}

void sv_TestCombatKeys() {
  int key = di_Key;
  if (key != KEY_C && key != KEY_P && key != KEY_T) return;
  GebaeudeInst* selected = sv_FocusGebaeude;
  if (!selected) return;
  CutsceneEntry e;
  int made = 0;
  if (key == KEY_T) {
    // The selected figure's building attacks the selected building.
    if (!sv_SelectedWorker) return;
    made = sv_TestCombatEntry(1, gm_GetWorkplace(sv_SelectedWorker), selected, &e);
  } else {
    // The selected building attacks one chosen on the town map.
    uint8_t filter[40] = {};
    GebaeudeInst* other = ob_ChooseOnLandkarte(1, filter, 0, nullptr, 0);
    if (!other) return;
    made = sv_TestCombatEntry(key == KEY_C ? 2 : 4, selected, other, &e);
  }
  if (made) cm_RequestAllocCutscene(&e);
}
