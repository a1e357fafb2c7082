// What the frame runs from its key handling: the advance-game loop, the
// quick-chat line, and for the developers the update switches, the key
// modes and the debug overlay with its pages.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "amt.h"
#include "ch_game.h"
#include "cm_queue.h"
#include "cmb.h"
#include "cut.h"
#include "cut_theatre.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_later.h"
#include "io.h"
#include "lc.h"
#include "lc_scene.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "main_devkeys.h"
#include "nt.h"
#include "randev.h"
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
int sv_TestMissionFlag;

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
      if (sv_FocusGebaeude) dbg_DebugAngriff(sv_FocusGebaeude);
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
  if (main_HotkeyUser == 0) sv_UpdateSwitchKey(key);
  else if (main_HotkeyUser == 1) sv_TestKey(key);
  else if (main_HotkeyUser == 2) sv_FigureTestKey(key);
}

// ------------------------------------------------------------ test keys

namespace {

enum {
  HE_EVT_BRAND = 79, HE_KILL_PLAYER = 114, HE_EVT_AUFSTAND = 125, HE_EVT_BELAGERUNG = 127,
  CUT_DUEL = 4, CUT_EXECUTION = 5, CUT_START_MINUTES = 30, RANDOM_EVENTS = 69,
  OFF_KIND = 2, OFF_ALIVE = 8, OFF_STAND = 13, OFF_FAMILY = 80, OFF_SPOUSE = 92, OFF_OFFICE = 358, OFF_JAIL = 433,
};

PlayerRecord* me() { return gm_GetPlayerBySlot(main_CurPlayer); }
PlayerRecord* overlay_person() { return gm_GetPlayerBySlot(sv_DebugPerson >= 0 ? sv_DebugPerson : main_CurPlayer); }

// An action of a type for an owner on a target, starting now.
int post_action(int type, int32_t owner, int32_t target, int32_t first = -1) {
  HandlungRequest req{};
  req.Typ = (uint8_t)type;
  req.Owner = owner;
  req.Target = target;
  req.Start = gm_Now;
  req.Flags = 1;
  for (int32_t& t : req.Teilnehmer) t = -1;
  req.Teilnehmer[0] = first;
  // An action on a person names it in its data as well.
  if (first != -1) memcpy(req.Daten, &first, 4);
  return cm_RequestCreateHE(&req);
}

// Sets person fields of one byte or four by a field patch.
int patch(PlayerRecord* p, int width, int offset, int32_t value) {
  if (!p || !cm_BeginFieldPatch(p, p->PlayerID)) return -1;
  uint8_t v8 = (uint8_t)value;
  if (cm_AddFieldSet(width, 1, offset, width == 1 ? static_cast<const void*>(&v8) : &value)) return -1;
  return cm_RequestSetFields();
}

// A cutscene of a type 30 game minutes from now with the current player as
// master and the given participants.
int post_cutscene(int type, const int32_t* ids, int n) {
  PlayerRecord* m = me();
  if (!m) return -1;
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = (uint8_t)type;
  e.master = m->PlayerID;
  e.target = -1;
  GameTime start = gm_Now;
  gm_AddTime(&start, 0, CUT_START_MINUTES, 0);
  memcpy(e.start, &start, sizeof e.start);
  for (int32_t& p : e.participants) p = -1;
  int count = 0;
  for (int i = 0; i < n && count < 16; i++)
    if (ids[i] != -1) e.participants[count++] = ids[i];
  e.count = (uint8_t)count;
  return cm_RequestAllocCutscene(&e);
}

int s_random_event;                     // the next random event of the Z key
uint8_t s_marked[GM_PLAYERS];           // kind-5 persons the H key took apart
int s_sitting;                          // the A key's figure sat down last

void kill_selected() {
  PlayerRecord* p = sv_SelectedWorker;
  if (p) sim_ChangeVitality(p->Slot, -1000);
}

}  // namespace

int sv_TestKey(int key) {
  PlayerRecord* m = me();
  switch (key) {
    case 18:   // E: a siege of the current player
      // The siege calls its owner to help (its data +0).
      if (m) post_action(HE_EVT_BELAGERUNG, m->PlayerID, -1, m->PlayerID);
      return 1;
    case 32:   // D: an uprising of the town's owner
      if (gm_StadtHerr >= 0) post_action(HE_EVT_AUFSTAND, gm_StadtHerr, -1);
      return 1;
    case 34:   // G: every human player of low standing rises to 2; three offices fall vacant
      for (int s = 0; s < GM_PLAYERS; s++) {
        PlayerRecord* p = gm_GetPlayerBySlot(s);
        if (p && (p->Kind == 6 || p->Kind == 7) && p->Stand < 2) patch(p, 1, OFF_STAND, 2);
      }
      for (int type : {1, 4, 7}) amt_RequestVacateByType(type);
      return 1;
    case 35: { // H: a computer master loses favour, money and standing; then as T
      for (int s = 0; s < GM_PLAYERS; s++) {
        PlayerRecord* p = gm_GetPlayerBySlot(s);
        if (!p || p->Kind != 5 || s_marked[s]) continue;
        s_marked[s] = 1;
        if (m) cm_RequestChangeOpinion(m->PlayerID, p->PlayerID, -50, 0);
        cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, 640000);
        patch(p, 1, OFF_STAND, 3);
        break;
      }
      kill_selected();
      return 1;
    }
    case 20:   // T: the selected person dies
      kill_selected();
      return 1;
    case 44: { // Z: the next random event for the current player
      if (!m) return 1;
      uint8_t data[160] = {};
      memcpy(data, &m->PlayerID, 4);
      const uint16_t index = (uint16_t)s_random_event;
      memcpy(data + 4, &index, 2);
      s_random_event = (s_random_event + 1) % RANDOM_EVENTS;
      randev_Dispatch(data);
      return 1;
    }
    default: return 0;
  }
}

int sv_FigureTestKey(int key) {
  PlayerRecord* m = me();
  PlayerRecord* sel = sv_SelectedWorker;
  GebaeudeInst* g = sv_FocusGebaeude;
  switch (key) {
    case 17: { // W: a visitor sits down with a tankard and writes
      GebaeudeInst* place = lc_CurGebaeude ? lc_CurGebaeude : lc_CurObjektGebaeude;
      if (!place) return 1;
      const int tankard = gm_FindObjektProtByName("BIERKRUG");
      const int slot = cm_RequestCreateVisitor(1, place->GebID, lc_CurRaum ? lc_CurRaum->ObjID : -1, 0, 0,
                                               tankard > 0 ? tankard : 0, "Besucher");
      if (slot < 0) return 1;
      while (cm_GetRequestState(slot) == CM_PENDING && MASTER(nullptr, MF_SET_ROUND_LOOP)) {
      }
      if (cm_GetRequestState(slot) != CM_DONE) return 1;
      const PlayerRecord* v = gm_GetPlayerBySlot(cm_GetRequestResult(slot));
      if (!v) v = gm_GetPlayerById(cm_GetRequestResult(slot));
      if (!v) return 1;
      cm_RequestChrPlayAnim(v->PlayerID, "sitzend/hinsetzen", 1);
      cm_RequestChrPlayAnim(v->PlayerID, "sitzend/sitz_schreiben", 4);
      return 1;
    }
    case 22: { // U: the overlay person's vitality modifier rises by 0..127
      PlayerRecord* p = overlay_person();
      // This machine's own generator: the shared one is drawn alike on
      // every machine, and a key is pressed on one.
      if (p) sim_ChangeVitality(p->Slot, LocalRandomInt(128));
      return 1;
    }
    case 23:   // I: the mission check's developer flag
      sv_TestMissionFlag = 1;
      return 1;
    case 25:   // P: the current player's profession again
      if (m) cm_RequestSetBeruf(m->PlayerID, m->Beruf);
      return 1;
    case 30:   // A: the office held toggles; the selected figure sits or stands
      if (m) patch(m, 1, OFF_OFFICE, m->Amt == 0 ? 15 : 0);
      if (sel && sel->Figur) {
        cm_RequestStopChrScript(sel->PlayerID);
        if (s_sitting) {
          cm_RequestChrStandUp(sel->PlayerID);
        } else {
          cm_RequestChrPlayAnim(sel->PlayerID, "sitzend/hinsetzen", 1);
          cm_RequestChrPlayAnim(sel->PlayerID, "sitzend/sitz_schreiben", 6);
        }
        s_sitting = !s_sitting;
      }
      return 1;
    case 31:   // S: the network wait
      wait_message();
      return 1;
    case 32: { // D: a duel with another human player
      if (!m) return 1;
      for (int s = 0; s < GM_PLAYERS; s++) {
        const PlayerRecord* p = gm_GetPlayerBySlot(s);
        if (!p || p == m || (p->Kind != 6 && p->Kind != 7)) continue;
        const int32_t ids[2] = {m->PlayerID, p->PlayerID};
        post_cutscene(CUT_DUEL, ids, 2);
        break;
      }
      return 1;
    }
    case 33:   // F: a fire in the selected building
      if (g && m) post_action(HE_EVT_BRAND, m->PlayerID, g->GebID);
      return 1;
    case 34:   // G: the selected person loses its figure
      // The figure is taken apart by the figure module, which also forgets
      // it; freeing its memory behind the module's back would leave the
      // module a dangling figure.
      if (sel && sel->Figur) {
        ch_DestroyFigure(sel->Figur);
        sel->Figur = 0;
      }
      return 1;
    case 35: { // H: a wife for the current player, or a child
      if (!m) return 1;
      if (m->Spouse == -1) {
        for (int s = m->Slot + 1; s < 255; s++) {
          PlayerRecord* p = gm_GetPlayerBySlot(s);
          if (!p || p->Sex != 1 || p->Kind == 10 || p->Spouse != -1) continue;
          cm_RequestGroupBegin("marriage");
          patch(p, 1, OFF_KIND, 8);
          patch(p, 4, OFF_SPOUSE, m->PlayerID);
          if (cm_BeginFieldPatch(p, p->PlayerID) && !cm_AddFieldSet(2, 1, OFF_FAMILY, &m->Family)) cm_RequestSetFields();
          patch(m, 4, OFF_SPOUSE, p->PlayerID);
          patch(m, 1, OFF_ALIVE, 0);
          cm_RequestGroupEnd("marriage");
          break;
        }
      } else {
        cm_RequestCreateChr(8, m->PlayerID, m->Spouse, 0, -1, 0, 0, LocalRandomInt(2));
      }
      return 1;
    }
    case 36:   // J: the current player into the town dungeon
      if (m) patch(m, 1, OFF_JAIL, 2);
      return 1;
    case 37:   // K: the current player has the selected person killed
      if (m && sel) post_action(HE_KILL_PLAYER, m->PlayerID, sel->PlayerID, sel->PlayerID);
      return 1;
    case 38:   // L: the selected building's 3D object goes
      if (g) init_RemoveGebaeudeScene(g);
      return 1;
    case 46: { // C: an execution with the persons of the next two slots
      if (main_TestCombat || !m) return 1;
      int32_t ids[3] = {m->PlayerID, -1, -1};
      for (int k = 1; k <= 2; k++) {
        const PlayerRecord* p = gm_GetPlayerBySlot(m->Slot + k);
        if (p) ids[k] = p->PlayerID;
      }
      post_cutscene(CUT_EXECUTION, ids, 3);
      return 1;
    }
    case 48:   // B: the current player's profession one lower
      if (m && m->Beruf > 0) gm_SetPlayerBeruf(m->Slot, m->Beruf - 1);
      return 1;
    default: return 0;
  }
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
  // A combat may run hidden, plays in a letter box and is bound to its
  // participants, as every combat is.
  e->flags = CUT_F_NO_DISPLAY | CUT_F_CINEMASCOPE | CUT_F_BOUND;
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
  // The men of each building fight for it.
  cmb_ListFighters(e, 1, const_cast<GebaeudeInst*>(attacker));
  cmb_ListFighters(e, 0, const_cast<GebaeudeInst*>(target));
  return 1;
}

// Another owner's building: one that has an owner and not the target's.
static bool other_owners(const GebaeudeInst& g, const GebaeudeInst* target) {
  return g.Prot && &g != target && g.Owner != GM_NO_SLOT && g.Owner != target->Owner;
}

static int count_other_owners(const GebaeudeInst* target) {
  int count = 0;
  for (int i = 0; target && lpGebaeudeINST && i < GM_GEB_INST; i++) count += other_owners(lpGebaeudeINST[i], target);
  return count;
}

GebaeudeInst* dbg_DebugAttacker(const GebaeudeInst* target, int draw) {
  const int count = count_other_owners(target);
  if (!count || draw < 0) return nullptr;
  int k = draw % count;
  for (int i = 0; i < GM_GEB_INST; i++)
    if (other_owners(lpGebaeudeINST[i], target) && k-- == 0) return &lpGebaeudeINST[i];
  return nullptr;
}

int dbg_DebugAngriff(const GebaeudeInst* target) {
  // Only this machine presses the key: the draw is its own, the combat goes
  // out as a request like every other.
  const int count = count_other_owners(target);
  GebaeudeInst* attacker = count ? dbg_DebugAttacker(target, LocalRandomInt(count)) : nullptr;
  CutsceneEntry e;
  if (!attacker || !sv_TestCombatEntry(2, attacker, target, &e)) return 0;
  cm_RequestAllocCutscene(&e);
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
