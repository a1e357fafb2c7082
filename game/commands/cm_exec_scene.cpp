// Executors of the cutscene and combat commands: decision records, the
// cutscene queue and its participants, combat orders, damage and actions,
// the end of a cutscene, readiness and the master.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_exec_table.h"
#include "cmb.h"
#include "cmb_units.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_queue.h"
#include "cut_types.h"
#include "err.h"
#include "gm.h"

namespace {

enum {
  CMD_SEND_CUTINFO = 38, CMD_CREATE_CUTSCENE = 39, CMD_ALLOC_CUTSCENE = 40, CMD_JOIN_CUTSCENE = 41,
  CMD_LEAVE_CUTSCENE = 42, CMD_CUT_ORDER = 80, CMD_UNIT_UPDATE = 81, CMD_COMBAT_DAMAGE = 82,
  CMD_COMBAT_ACTION = 85, CMD_END_CUTSCENE = 88, CMD_CUTSCENE_READY = 89, CMD_CUT_MASTER = 95,
  KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, CUTINFO_PARTICIPANT = 16, CUTINFO_TEXT = 20,
  CUTINFO_TEXT_BYTES = 128, UNIT_STATE = 8, CUT_NET_FLAG = 0x80, CUT_EXECUTION = 5, CUTINFO_AWAITING = 12, CUTINFO_DECIDED = 8,
  SLOT_STATE = 4, SLOT_COMPARED = 16,
};

int done(cm_RequestState* st, int kind = CM_RESULT_NONE, int32_t result = 0) {
  cm_Done(st, kind, result);
  return 0;
}

int32_t running_id() {
  int32_t id = -1;
  if (!cut_GetRunningId(&id)) return -1;
  return id;
}

PlayerRecord* local_player() {
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == KIND_LOCAL_HUMAN) return &p;
  return nullptr;
}

// ------------------------------------------------------ decision records

// Whether a decision arrives from the machine that decides for the
// participant: a human decides on his own machine, a computer on the
// master's. A command of this machine carries its request slot, one of
// another machine -1.
bool from_decider(const cm_Command* cmd, int32_t player, const CutsceneEntry* e) {
  const bool mine = cmd->Slot != -1;
  const PlayerRecord* p = gm_GetPlayerById(player);
  if (!p) return false;
  if (p->Kind == KIND_LOCAL_HUMAN) return mine;
  if (p->Kind == KIND_REMOTE_HUMAN) return !mine;
  const PlayerRecord* me = local_player();
  if (!e) return false;
  const bool master_here = me && e->master == me->PlayerID;
  return master_here == mine;
}

int exec_send_cutinfo(cm_Command* cmd, cm_RequestState* st) {
  int32_t player = cm_ResolveField(cmd, 16), cut = cm_GetI32(cmd, 20);
  if (cm_RecvLength != CUT_INFO_BYTES) {
    err_Messagef("cm_ExSendCutInfo(): a decision record of %i bytes (%i expected)", cm_RecvLength,
                 (int)CUT_INFO_BYTES);
    return 1;
  }
  int slot = -1;
  uint8_t* info = cut_FindCutInfo(player, &slot);
  const bool running = running_id() == cut && cut != -1;
  const bool net = nt_HasServerSocket() != 0;
  if (!running) {
    // A decision for a queued cutscene this machine has not reached yet
    // (the deciding machine began it a few frames earlier) waits for its
    // first round; one for another cutscene is accepted without being
    // written.
    const CutsceneEntry* e = net && cut != -1 ? cut_FindCutscene(cut) : nullptr;
    if (!e || !cut_IsParticipant(player, e)) return info ? done(st, CM_RESULT_CUTINFO, slot) : 1;
    if (!from_decider(cmd, player, e)) {
      err_Messagef("cm_ExSendCutInfo(): a decision for person %i from a machine that does not decide for it",
                   player);
      return 1;
    }
    if (!cut_HoldDecision(cut, player, cm_RecvBuffer)) return 1;
    return done(st, CM_RESULT_CUTINFO, -1);
  }
  if (!info) {
    char trace[128];
    snprintf(trace, sizeof trace,
             "cm_ExSendCutInfo(): io-buffer has not been written, because player not found (player id %i)", player);
    (void)trace;
    return 1;
  }
  if (net) {
    if (!from_decider(cmd, player, cut_Current)) {
      err_Messagef("cm_ExSendCutInfo(): a decision for person %i from a machine that does not decide for it",
                   player);
      return 1;
    }
    // A decision that comes before its round has begun here (between two
    // rounds, or while this machine is still in the round before) waits for
    // that round instead of being lost in its reset.
    if (!cut_TakesDecision(slot)) {
      if (!cut_HoldDecision(cut, player, cm_RecvBuffer)) return 1;
      return done(st, CM_RESULT_CUTINFO, slot);
    }
  }
  // The record stays the participant's, and its text ends in it.
  int32_t owner;
  memcpy(&owner, info + CUTINFO_PARTICIPANT, 4);
  memcpy(info, cm_RecvBuffer, CUT_INFO_BYTES);
  memcpy(info + CUTINFO_PARTICIPANT, &owner, 4);
  info[CUTINFO_TEXT + CUTINFO_TEXT_BYTES - 1] = 0;
  memset(info + CUTINFO_AWAITING, 0, 4);
  return done(st, CM_RESULT_CUTINFO, slot);
}

// --------------------------------------------------------------- queue

// A prepared entry from a payload, its participant count checked against
// the 16 places it has.
bool read_entry(const char* fn, CutsceneEntry* e) {
  if (cm_RecvLength != static_cast<int>(sizeof *e)) {
    err_Messagef("%s(): a cutscene entry of %i bytes (%i expected)", fn, cm_RecvLength, (int)sizeof *e);
    return false;
  }
  memcpy(e, cm_RecvBuffer, sizeof *e);
  if (e->count > CUT_PARTICIPANTS) {
    err_Messagef("%s(): %i participants (at most %i)", fn, e->count, (int)CUT_PARTICIPANTS);
    return false;
  }
  if (e->type >= CUT_TYPES) {
    err_Messagef("%s(): cutscene type %i (at most %i)", fn, e->type, CUT_TYPES - 1);
    return false;
  }
  return true;
}

int exec_create_cutscene(cm_Command* cmd, cm_RequestState* st) {
  CutsceneEntry e;
  if (!read_entry("cm_ExCreateCutscene", &e)) return 1;
  bool net = nt_HasServerSocket() != 0;
  if (net) cut_SetCutsceneCounter(cm_GetI32(cmd, 16));
  CutsceneEntry* q = cut_AllocCutscene(&e);
  if (!q) {
    err_Message("cm_ExCreateCutscene(): Cutscene-Queue is full!");
    return 1;
  }
  if (net) q->flags |= CUT_NET_FLAG;
  q->seed = cm_GetI32(cmd, 20);
  if (!net && q->type == CUT_EXECUTION) {
    PlayerRecord* me = local_player();
    if (!me || q->participants[0] != me->PlayerID) q->flags &= static_cast<uint8_t>(~CUT_NET_FLAG);
  }
  // The next cutscene takes the next id; the server's counter replaces it
  // in a network game.
  if (cut_NextId < INT32_MAX) cut_SetCutsceneCounter(cut_NextId + 1);
  return done(st, CM_RESULT_CUTSCENE, q->id);
}

int exec_alloc_cutscene(cm_Command*, cm_RequestState* st) {
  CutsceneEntry e;
  if (!read_entry("cm_ExAllocCutscene", &e)) return 1;
  CutsceneEntry* q = cut_AllocCutscene(&e);
  if (!q) {
    err_Message("cm_ExAllocCutscene(): Cutscene-Queue is full!");
    return 1;
  }
  if (nt_HasServerSocket()) q->flags |= CUT_NET_FLAG;
  // As for command 39: two entries never share an id.
  if (cut_NextId < INT32_MAX) cut_SetCutsceneCounter(cut_NextId + 1);
  return done(st, CM_RESULT_CUTSCENE, q->id);
}

int exec_join_leave(cm_Command* cmd, cm_RequestState* st) {
  int32_t cut = cm_GetI32(cmd, 16), player = cm_ResolveField(cmd, 20);
  if (!cut_FindCutscene(cut)) return 1;
  int ok = cmd->Id == CMD_JOIN_CUTSCENE ? cut_AddParticipant(cut, player) : cut_RemoveParticipant(cut, player);
  if (!ok) return 1;
  return done(st);
}

// -------------------------------------------------------------- combat

// The unit slot of the participant's decision record that a combat command
// names; null (refused) unless this machine's player takes part in the
// cutscene the command was made for.
uint8_t* combat_slot(cm_Command* cmd) {
  int32_t cut = cm_GetI32(cmd, 64);
  PlayerRecord* me = local_player();
  if (cut == -1 || !me || me->v520 != cut) return nullptr;
  int index = -1;
  uint8_t* info = cut_FindCutInfo(cm_ResolveField(cmd, 16), &index);
  if (!info) return nullptr;
  return cmb_CombatSlot(info, cm_GetI32(cmd, 20));
}

int exec_cut_order(cm_Command* cmd, cm_RequestState* st) {
  uint8_t* slot = combat_slot(cmd);
  if (!slot) return 1;
  if (!cmb_OrderSenderAllowed(cmd, cm_Bytes(cmd) + 20)) {
    err_Messagef("cm_ExSetCutOrder(): an order for %i from a machine that does not lead it", cm_GetI32(cmd, 20));
    return 1;
  }
  memcpy(slot, cm_Bytes(cmd) + 20, CMB_SLOT_BYTES);
  if (slot[SLOT_STATE] == 0) gm_SetI32(slot, 0, -1);
  return done(st, CM_RESULT_CUTINFO, 0);
}

int exec_unit_update(cm_Command* cmd, cm_RequestState* st) {
  uint8_t* slot = combat_slot(cmd);
  if (!slot) return 1;
  if (!cmb_FromDecider(cmd)) {
    err_Message("cm_ExCombatUnitUpdate(): an order update from a machine that does not decide the battle");
    return 1;
  }
  uint8_t state = cm_GetU8(cmd, 24);
  if (slot[SLOT_STATE] == state && (state != 2 || gm_GetI32(slot, SLOT_COMPARED) == cm_GetI32(cmd, 36)))
    memcpy(slot, cm_Bytes(cmd) + 20, CMB_SLOT_BYTES);
  return done(st, CM_RESULT_CUTINFO, 0);
}

int exec_combat_damage(cm_Command* cmd, cm_RequestState* st) {
  int32_t id = cm_GetI32(cmd, 16), damage = cm_GetI32(cmd, 20);
  uint8_t* unit = cmb_GetUnitById(id);
  if (!unit) return 1;
  if (!cmb_FromDecider(cmd)) {
    err_Message("cm_ExCombatDamage(): damage from a machine that does not decide the battle");
    return 1;
  }
  cmb_ShowDamage(id, damage);
  int64_t hp = static_cast<int64_t>(gm_GetI32(unit, CMB_UNIT_HP)) - damage;
  gm_SetI32(unit, CMB_UNIT_HP, static_cast<int32_t>(hp < INT32_MIN ? INT32_MIN : hp > INT32_MAX ? INT32_MAX : hp));
  // The state is the byte at 8; the bytes after it are the copy's sex and age.
  const uint8_t was = unit[UNIT_STATE];
  unit[UNIT_STATE] = cm_GetU8(cmd, 24);
  if (was != 0 && unit[UNIT_STATE] == 0) cmb_UnitFell(id);
  return done(st, CM_RESULT_CUTINFO, 0);
}

int exec_combat_action(cm_Command* cmd, cm_RequestState* st) {
  int32_t cut = cm_GetI32(cmd, 16);
  int action = cm_GetU8(cmd, 20);
  if (cut == -1 || running_id() != cut || action < 1 || action > 7) return 1;
  if (!cmb_FromDecider(cmd)) {
    err_Message("cm_ExCombatAction(): a combat action from a machine that does not decide the battle");
    return 1;
  }
  int32_t unit_id = cm_GetI32(cmd, 53);
  // A defeat names the losing master, who need not fight himself.
  if (action == 7) {
    cmb_ExecFlagMessage(cm_Bytes(cmd) + 53);
    return done(st, CM_RESULT_CUTINFO, 0);
  }
  uint8_t* unit = cmb_GetUnitById(unit_id);
  if (!unit) return 1;
  if (action == 2 || action == 3 || action == 6) {
    float sent_pos[3], sent_rot[3], pos[3], rot[3];
    for (int i = 0; i < 3; ++i) sent_pos[i] = cm_GetF32(cmd, 21 + 4 * i), sent_rot[i] = cm_GetF32(cmd, 37 + 4 * i);
    int32_t hp = 0;
    if (cmb_GetUnitPose(unit_id, pos, rot, &hp) == 2) {
      bool move = cm_PoseDiffers(pos, sent_pos), turn = cm_PoseDiffers(rot, sent_rot);
      if (move || turn) cmb_SetUnitPose(unit_id, move ? sent_pos : pos, turn ? sent_rot : rot);
    }
    // The modifier carried is the one at posting; blows posted in the same
    // frame before this one have lowered it since, on every machine alike,
    // so the carried value would undo them.
  }
  const uint8_t* rec = cm_Bytes(cmd) + 53;
  if (unit[UNIT_STATE] != 0) {
    switch (action) {
      case 1: cmb_ExecCheer(rec); break;
      case 2: cmb_ExecHit(rec); break;
      case 3: cmb_ExecConquer(rec); break;
      case 4: cmb_ExecPickUpWare(rec); break;
      case 5: cmb_ExecDropWare(rec); break;
      default: cmb_ExecStopUnit(rec); break;
    }
  }
  return done(st, CM_RESULT_CUTINFO, 0);
}

// --------------------------------------------------- end, ready, master

int exec_end_cutscene(cm_Command* cmd, cm_RequestState* st) {
  int32_t cut = cm_GetI32(cmd, 16);
  if (cut == -1 || !cut_FindCutscene(cut)) return 1;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.v520 == cut) p.v520 = -1;
  cut_FreeCutscene(cut);
  return done(st);
}

int exec_cutscene_ready(cm_Command* cmd, cm_RequestState* st) {
  // The group check runs again: a ready command outside its group must not
  // bind a person who already takes part in another cutscene.
  if (cm_ExecTable[static_cast<int>(NT_COMMAND_IDS) + static_cast<int>(CMD_CUTSCENE_READY)](cmd, nullptr)) return 1;
  int32_t cut = cm_GetI32(cmd, 16);
  char trace[64];
  snprintf(trace, sizeof trace, "cm_ExCutsceneReady(): executing with id %i", cut);
  (void)trace;
  for (int i = 0; i < CUT_PARTICIPANTS; ++i) {
    int32_t id = cm_ResolveId(cmd, cm_GetI32(cmd, 20 + 4 * i));
    if (id == -1) continue;
    if (PlayerRecord* p = gm_GetPlayerById(id)) p->v520 = cut;
  }
  return done(st);
}

int exec_cut_master(cm_Command* cmd, cm_RequestState* st) {
  CutsceneEntry* e = cut_FindCutscene(cm_GetI32(cmd, 16));
  if (!e) return 1;
  e->master = cm_ResolveField(cmd, 20);
  return done(st);
}

}  // namespace

bool cm_PoseDiffers(const float local[3], const float sent[3]) {
  double d = 0;
  for (int i = 0; i < 3; ++i) d += (static_cast<double>(local[i]) - sent[i]) * (static_cast<double>(local[i]) - sent[i]);
  // NaN from the wire compares false: such a pose is never taken.
  return std::sqrt(d) > 8.0;
}

void cm_RegisterCutsceneCommands() {
  cm_SetExecutor(CMD_SEND_CUTINFO, exec_send_cutinfo);
  cm_SetExecutor(CMD_CREATE_CUTSCENE, exec_create_cutscene);
  cm_SetExecutor(CMD_ALLOC_CUTSCENE, exec_alloc_cutscene);
  cm_SetExecutor(CMD_JOIN_CUTSCENE, exec_join_leave);
  cm_SetExecutor(CMD_LEAVE_CUTSCENE, exec_join_leave);
  cm_SetExecutor(CMD_CUT_ORDER, exec_cut_order);
  cm_SetExecutor(CMD_UNIT_UPDATE, exec_unit_update);
  cm_SetExecutor(CMD_COMBAT_DAMAGE, exec_combat_damage);
  cm_SetExecutor(CMD_COMBAT_ACTION, exec_combat_action);
  cm_SetExecutor(CMD_END_CUTSCENE, exec_end_cutscene);
  cm_SetExecutor(CMD_CUTSCENE_READY, exec_cutscene_ready);
  cm_SetExecutor(CMD_CUT_MASTER, exec_cut_master);
}
