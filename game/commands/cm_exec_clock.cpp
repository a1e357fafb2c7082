// Executors of the commands that drive time and the shared flow of a game:
// creating and updating timed actions (28, 29), the clock step (30), the
// end of a game (31), the system messages (32) and chat (75).
#include <cstdio>
#include <cstring>

#include "ai.h"
#include "auf.h"
#include "ch_game.h"
#include "amt.h"
#include "cm.h"
#include "cm_exec_table.h"
#include "err.h"
#include "gm.h"
#include "he.h"
#include "he_pool.h"
#include "hst.h"
#include "lc.h"
#include "mem.h"
#include "menu.h"
#include "ob.h"
#include "sim.h"
#include "sv_game.h"
#include "tb.h"

int main_update_he = 1;
int main_update_sim = 1;
int main_update_ai = 1;
int32_t cm_LockHolder = -1;
int32_t cm_NetMission = 255;
int32_t cm_NetMissionStart;
int32_t cm_NetSaveChecks[CM_NET_SAVE_CHECKS][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
                                                   {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
char cm_ChatText[CM_CHAT_TEXT];
uint32_t cm_ChatTime;
cm_SessionHooks cm_Session;

namespace {

enum {
  CMD_CREATE_HE = 28, CMD_SET_HE = 29, CMD_SET_TIME = 30, CMD_END_GAME = 31, CMD_CHAT = 75,
  HE_FLAG_OWNER_ONLY = 1, HE_FLAG_DRIVEN = 2,
  MSGBOX_SECOND_TEXT_BYTE = 68, MSGBOX_SECOND_TEXT = 0x10, HE_TIMES = 42,
  KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, OBJ_MAIN_ROOM = 253, SYSMSG_VALUES = 124,
  SAVE_SLOTS = 16, SAVE_DESCRIPTION = 96,
  CHAT_RECIPIENTS = 8, CHAT_LINE = 96, CHAT_MAX_BREAKS = 5, MISSION_NONE = 255,
  MISSION_SCORED = 5,
};

void trace(const char* fmt, long a, const char* s) {
  char text[160];
  snprintf(text, sizeof text, fmt, a, s);
  (void)text;
}

// The person of this machine's human player (the first of kind 6).
PlayerRecord* local_player() {
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == KIND_LOCAL_HUMAN) return &p;
  return nullptr;
}

// A time from the wire: a clock that cannot be (an hour past 23, minutes or
// seconds past 59, a negative round) is refused rather than set.
bool read_time(const cm_Command* c, int offset, GameTime* t) {
  memcpy(t, cm_Bytes(c) + offset, sizeof *t);
  return t->round >= 0 && t->hour < 24 && t->minute >= 0 && t->minute < 60 && t->second >= 0 &&
         t->second < 60;
}

// Tools and tests run commands without a session to hand the work to.
bool no_session(const char* what) {
  err_Messagef("%s: no session is there to take it", what);
  return false;
}

// ----------------------------------------------------------- actions

// The length of a zero-terminated text at [from, end); -1 without its zero.
int text_length(const uint8_t* from, const uint8_t* end) {
  const void* z = memchr(from, 0, static_cast<size_t>(end - from));
  return z ? static_cast<int>(static_cast<const uint8_t*>(z) - from) : -1;
}

// Command 28: an action on every machine, or only where it belongs.
int exec_create_he(cm_Command* cmd, cm_RequestState* st) {
  if (cm_RecvLength < CM_HE_REQUEST) {
    err_Messagef("cm_ExCreateHE(): a request of %i bytes (it needs %i)", cm_RecvLength, (int)CM_HE_REQUEST);
    return 1;
  }
  HandlungRequest req;
  memcpy(&req, cm_RecvBuffer, sizeof req);
  // The texts of a message box: checked before anything is made.
  int text_bytes = 0;
  if (req.Typ == HE_MESSAGEBOX) {
    const uint8_t* at = cm_RecvBuffer + CM_HE_REQUEST;
    const uint8_t* end = cm_RecvBuffer + cm_RecvLength;
    int texts = req.Daten[MSGBOX_SECOND_TEXT_BYTE] & MSGBOX_SECOND_TEXT ? 2 : 1;
    for (int i = 0; i < texts; ++i) {
      int n = at < end ? text_length(at, end) : -1;
      if (n < 0) {
        err_Message("cm_ExCreateHE(): the text of a message box has no end");
        return 1;
      }
      text_bytes += n + 1;
      at += n + 1;
    }
  }
  if (nt_HasServerSocket()) {
    if (req.Flags & HE_FLAG_OWNER_ONLY) {
      const PlayerRecord* owner = gm_GetPlayerById(req.Owner);
      if (!owner || owner->Kind == KIND_REMOTE_HUMAN) return 1;
      if (owner->Kind != KIND_LOCAL_HUMAN && !st) return 1;
    }
    if (!st && (req.Flags & HE_FLAG_DRIVEN))
      req.Flags = static_cast<uint8_t>((req.Flags & ~HE_FLAG_DRIVEN) | HE_FLAG_REPLICA);
    he_SetIdCounter(cm_GetI32(cmd, 16));
  }
  Handlung* h = he_Alloc(&req);
  if (!h) return 1;
  // An alloc may free its action again at once (the command was its whole
  // effect); the poster still receives its id.
  int32_t id = h->Typ ? h->Id : he_NextId - 1;
  if (req.Typ == HE_MESSAGEBOX && !h->Typ) {
    cm_Done(st, CM_RESULT_HANDLUNG, id);
    return 0;
  }
  if (req.Typ == HE_MESSAGEBOX) {
    char* block = static_cast<char*>(m_alloc_debug(static_cast<size_t>(text_bytes), "messagebox"));
    if (!block) return 1;
    memcpy(block, cm_RecvBuffer + CM_HE_REQUEST, static_cast<size_t>(text_bytes));
    if (!he_AttachText(id, block, text_bytes)) {
      m_free(block);
      return 1;
    }
  }
  cm_Done(st, CM_RESULT_HANDLUNG, id);
  return 0;
}

// Command 29: the replicas follow the driver's action.
int exec_set_he(cm_Command* cmd, cm_RequestState* st) {
  if (st) st->Kind = CM_RESULT_HANDLUNG;
  int32_t id = cm_GetI32(cmd, 16);
  char name[33];
  memcpy(name, cm_Bytes(cmd) + 63, 32);
  name[32] = 0;
  if (cm_RecvLength < HE_TYPE_DATA_SIZE) {
    err_Messagef("cm_ExSetHE(): type data of %i bytes (it needs %i)", cm_RecvLength, (int)HE_TYPE_DATA_SIZE);
    return 1;
  }
  if (!he_SetFromCommand(id, cm_Bytes(cmd) + 20, static_cast<int8_t>(cm_GetU8(cmd, 62)), cm_RecvBuffer)) {
    trace("cm_ExSetHE(): He not found. id:%i name:%s", id, name);
    return 1;
  }
  cm_Done(st, CM_RESULT_HANDLUNG, id);
  if (st) he_OnOwnStateDone(id);
  return 0;
}

// ----------------------------------------------------------- the clock

void step_run_due() { he_RunDue(); }
void step_evaluate_masters() {
  ai_ResetEvaluatedCount();
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT) ai_EvaluateMeister(&p);
}

// Command 30: the game time moves on, and everything that happens per
// clock step runs, in this order, on every machine.
int exec_set_time(cm_Command* cmd, cm_RequestState* st) {
  GameTime t;
  if (!read_time(cmd, 16, &t)) {
    err_Messagef("cm_ExSetTime(): no time of day %i:%i:%i", t.hour, t.minute, t.second);
    return 1;
  }
  if (gm_CompareTime(&t, &gm_Now) > 0) {
    gm_Now = t;
    const cm_ClockSteps& s = cm_Clock;
    if (main_update_he) s.run_due();
    if (main_update_sim) {
      s.update_population();
      s.count_buildings();
      if (gm_Now.minute % 6 == 0) s.count_age_buckets();
    }
    if (main_update_ai) s.update_desires();
    s.clear_step_table();
    if (main_update_ai) {
      s.evaluate_masters();
      s.ai_tick();
    }
    s.update_item_effects();
    s.mark_ai_carts();
  }
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// Command 31: the running game ends; the loops unwind to the session.
int exec_end_game(cm_Command*, cm_RequestState* st) {
  if (!cm_Session.unwind_to_session) {
    no_session("cm_ExEndGame(): the session's unwind");
    return 1;
  }
  cm_Session.unwind_to_session();
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// -------------------------------------------------------- chat and system

// Command 75: a chat line for its recipients (and for its poster).
int exec_chat(cm_Command* cmd, cm_RequestState* st) {
  int breaks = 0;
  for (const char* p = cm_ChatText; (p = strstr(p, "$A")) != nullptr; p += 2) ++breaks;
  if (breaks > CHAT_MAX_BREAKS) cm_ChatText[0] = 0;
  bool mine = st != nullptr;
  if (const PlayerRecord* me = local_player())
    for (int i = 0; i < CHAT_RECIPIENTS && !mine; ++i) mine = cm_GetI32(cmd, 16 + 4 * i) == me->PlayerID;
  if (mine) {
    char line[CHAT_LINE + 1];
    memcpy(line, cm_Bytes(cmd) + 48, CHAT_LINE);
    line[CHAT_LINE] = 0;
    size_t have = strnlen(cm_ChatText, sizeof cm_ChatText - 1);
    snprintf(cm_ChatText + have, sizeof cm_ChatText - have, "%s", line);
    cm_ChatTime = static_cast<uint32_t>(tb_Ticks);
  }
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// The values of a system message are at most 124 bytes from offset 17.
int32_t value(const cm_Command* c, int offset) { return cm_GetI32(c, offset); }

// The server names the sender number of the machine that drives (int32 at
// 21 of system messages 7 and 2, which only the server sends, to every
// machine at the same place in the order): its seat commands pass
// without their checks on every machine.
void note_driver(const cm_Command* cmd) {
  int32_t sender = value(cmd, 21);
  if (sender >= 1 && sender <= 255) amt_DriverSender = sender;
}

// One system message; true when it is done.
bool sysmsg(cm_Command* cmd, int subtype) {
  switch (subtype) {
    case 0:
      RandomSeed(static_cast<uint32_t>(value(cmd, 21)));
      return sv_InitDayWeather(value(cmd, 17)) >= 0;
    case 1:   // a barrier
    case 11:
    case 14:  // the sync: its Count is what matters
      return true;
    case 2:
      // The server ends the town phase; its value tells this machine
      // whether it drives the shared events of the coming evaluation.
      cm_RoundOver = 1;
      if (value(cmd, 17)) cm_NetGameFlags = (cm_NetGameFlags | 8) & ~16u;
      else cm_NetGameFlags = (cm_NetGameFlags | 16) & ~8u;
      note_driver(cmd);
      return true;
    case 3: {
      GameTime t;
      if (!read_time(cmd, 17, &t)) return false;
      if (cm_Session.pause_clock) cm_Session.pause_clock(1);
      gm_Now = t;
      cm_ClockTarget = t;
      if (cm_Session.pause_clock) cm_Session.pause_clock(0);
      return true;
    }
    case 4: {
      GebaeudeInst* g = gm_GetGebaeudeById(value(cmd, 17));
      if (!g) return false;
      ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_ID, value(cmd, 21), GM_OK_DEEP);
      return init_SetupRaumDetails(g, room ? room->ObjProt : (uint16_t)OBJ_MAIN_ROOM) >= 0;
    }
    case 5:
      RandomSeed(static_cast<uint32_t>(value(cmd, 17)));
      hst_ClearSeedWait();
      return true;
    case 6:
      cm_HumanPlayers = cmd->Body[1];
      return true;
    case 7:
      cm_PlayerIndex = value(cmd, 17);
      note_driver(cmd);
      return true;
    case 8: {
      int32_t id = value(cmd, 17);
      if (cm_LockHolder != -1 || !gm_GetPlayerById(id)) return false;
      cm_LockHolder = id;
      return true;
    }
    case 9: {
      int mission = cmd->Body[1];
      if (mission > MISSION_SCORED && mission != MISSION_NONE) return false;
      cm_NetMission = mission;
      cm_NetMissionStart = value(cmd, 21);
      return true;
    }
    case 10: {
      if (cm_LockHolder != value(cmd, 17) || cm_LockHolder == -1) return false;
      cm_LockHolder = -1;
      if (value(cmd, 33) == 1) {
        if (cm_Session.end_session) cm_Session.end_session();
        else no_session("cm_ExSysMessage(): the session's end");
      }
      if (cm_NetMission == MISSION_SCORED) auf_SetAuftrag(local_player(), 0, value(cmd, 49));
      return true;
    }
    case 12:
      return ch_RebuildTownSupermap() >= 0;
    case 13:
      return sv_UpdateWappenColors(value(cmd, 17)) >= 0;
    case 15: {
      char name[SYSMSG_VALUES - 4 + 1];
      memcpy(name, cmd->Body + 5, SYSMSG_VALUES - 4);
      name[SYSMSG_VALUES - 4] = 0;
      // The wire may carry what no save menu sends: every machine refuses a
      // slot outside the sixteen or a description the slot cannot hold.
      const int32_t slot = value(cmd, 17);
      const size_t length = strlen(name);
      if (slot < 0 || slot >= SAVE_SLOTS || length >= SAVE_DESCRIPTION) {
        err_Messagef("cm_ExSysMessage(): a save into slot %i with a description of %i characters is refused",
                     static_cast<int>(slot), static_cast<int>(length));
        return false;
      }
      if (!cm_Session.request_save) return no_session("cm_ExSysMessage(): the session's save");
      cm_Session.request_save(slot, name);
      return true;
    }
    case 16:
      for (auto& e : cm_NetSaveChecks) {
        if (e[0] != -1) continue;
        e[0] = value(cmd, 17);
        e[1] = value(cmd, 21);
        return true;
      }
      err_Message("cm_ExSysMessage(): the table of the network save's check is full");
      return false;
    case 17: {
      int32_t cut = value(cmd, 17);
      const PlayerRecord* me = local_player();
      if (cut != -1 && me && me->v520 == cut) return true;
      if (!cm_Session.add_sync) return no_session("cm_ExSysMessage(): the frame's synchronisation");
      cm_Session.add_sync();
      return true;
    }
    case 18: {
      // A level from the wire outside 0..4 becomes 4, as the builder does,
      // so the table is never read outside its bounds.
      int32_t level = value(cmd, 17);
      if (level > 4 || level < 0) level = 4;
      cm_GameSpeedLevel = level;
      cm_GameSpeed = cm_GameSpeedValues[level];
      sv_ShowGameSpeed(level);
      menu_ApplyGameOptions();
      return true;
    }
    case 19:
      cm_LeftPlayerId = value(cmd, 17);
      return true;
    default:
      err_Messagef("cm_ExSysMessage(): no system message %i", subtype);
      return false;
  }
}

// Command 32: the system messages.
int exec_sysmsg(cm_Command* cmd, cm_RequestState* st) {
  int subtype = cmd->Body[0];
  bool done = sysmsg(cmd, subtype);
  char text[48];
  snprintf(text, sizeof text, "cm_ExSysMessage() type: %i", subtype);
  (void)text;
  if (!done) return 1;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

}  // namespace

void cm_ResetClockSteps() {
  cm_Clock.run_due = step_run_due;
  cm_Clock.update_population = sim_UpdatePopulation;
  cm_Clock.count_buildings = sim_CountBuildings;
  cm_Clock.count_age_buckets = sim_CountAgeBuckets;
  cm_Clock.update_desires = ai_UpdateAllDesires;
  cm_Clock.clear_step_table = ai_ClearStepTable;
  cm_Clock.evaluate_masters = step_evaluate_masters;
  cm_Clock.ai_tick = ai_Tick;
  cm_Clock.update_item_effects = ob_UpdateItemEffects;
  cm_Clock.mark_ai_carts = [] { sv_MarkAIKarren(); };
}
cm_ClockSteps cm_Clock;

void cm_RegisterClockCommands() {
  if (!cm_Clock.run_due) cm_ResetClockSteps();
  cm_SetExecutor(CMD_CREATE_HE, exec_create_he);
  cm_SetExecutor(CMD_SET_HE, exec_set_he);
  cm_SetExecutor(CMD_SET_TIME, exec_set_time);
  cm_SetExecutor(CMD_END_GAME, exec_end_game);
  cm_SetExecutor(CM_SYSMSG, exec_sysmsg);
  cm_SetExecutor(CMD_CHAT, exec_chat);
}
