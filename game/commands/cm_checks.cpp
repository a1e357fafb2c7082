// Group checks of the office, tavern and cutscene commands. A check reads
// the shared state only, so every machine decides alike; it sees the state
// from before the group (placeholders pass, see cm_IsPlaceholder).
#include <cstring>

#include "ai.h"
#include "cm.h"
#include "cm_exec_table.h"
#include "gm.h"

enum {
  CMD_AMTSBEWERBUNG = 68, CMD_SET_AMT = 69, CMD_DUNKLE_ECKE = 83, CMD_STAMMTISCH = 84,
  CMD_CUTSCENE_READY = 89,
  CODE_CLEAR = 0x636C6572,  // 'cler'
  CODE_BUY = 0x62757920,    // 'buy '
  CODE_JOIN = 0x6A6F696E,   // 'join'
  CODE_LEAVE = 0x6C656176,  // 'leav'
  CORNER_IDS = 3, CORNER_ROUND = 40, TABLE_PLACES = 4, OBJ_VALUES = 28,
  READY_PARTICIPANTS = 16, KIND_DEAD = 15,
};

// The tavern object of a prototype anywhere in a building's contents (a
// tavern keeps it in its taproom, not at the top level); null when the
// building or the object is missing.
static ObjektInst* tavern_object(int32_t geb_id, int prot) {
  GebaeudeInst* g = gm_GetGebaeudeById(geb_id);
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
}
static int32_t value(const ObjektInst* o, int offset) { return gm_GetI32(o, offset); }

static int check_application(cm_Command* cmd, cm_RequestState*) {
  return amt_CheckApplication(cm_Bytes(cmd) + 16) ? 0 : 1;
}
static int check_office_command(cm_Command* cmd, cm_RequestState*) {
  return amt_CheckOfficeCommandFrom(cm_Bytes(cmd) + 16, cmd->Sender) ? 0 : 1;
}

// The dark corner: three information ids (-1 free) and the round of the
// last clearing, which may happen once per round.
static int check_dunkle_ecke(cm_Command* cmd, cm_RequestState*) {
  int32_t code = cm_GetI32(cmd, 16), geb = cm_GetI32(cmd, 24);
  if (code != CODE_CLEAR && code != CODE_BUY) return 1;
  if (cm_IsPlaceholder(geb)) return 0;
  ObjektInst* corner = tavern_object(geb, OBJ_DARK_CORNER);
  if (!corner) return 1;
  if (code == CODE_CLEAR) {
    int64_t rounds = static_cast<int64_t>(gm_Now.round) - value(corner, CORNER_ROUND);
    return rounds < 2 ? 1 : 0;
  }
  // -1 marks a free place, never an information to take.
  int32_t info = cm_GetI32(cmd, 28);
  if (info == -1) return 1;
  for (int i = 0; i < CORNER_IDS; ++i)
    if (value(corner, OBJ_VALUES + 4 * i) == info) return 0;
  return 1;
}

// The regulars' table: four PlayerIDs (-1 free).
static int check_stammtisch(cm_Command* cmd, cm_RequestState*) {
  int32_t code = cm_GetI32(cmd, 16), who = cm_GetI32(cmd, 20), geb = cm_GetI32(cmd, 24);
  if (code != CODE_JOIN && code != CODE_LEAVE && code != CODE_CLEAR) return 1;
  if (cm_IsPlaceholder(geb) || (code != CODE_CLEAR && cm_IsPlaceholder(who))) return 0;
  if (code == CODE_CLEAR) {
    GebaeudeInst* g = gm_GetGebaeudeById(geb);
    if (!g) return 1;
    PlayerRecord* occupant = g->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(g->Occupant);
    if (occupant && occupant->Kind != KIND_DEAD && occupant->PlayerID != gm_StadtHerr) return 1;
  }
  ObjektInst* table = tavern_object(geb, OBJ_REGULARS);
  if (!table) return 1;
  if (code == CODE_CLEAR) return 0;
  bool member = false, free_place = false;
  for (int i = 0; i < TABLE_PLACES; ++i) {
    int32_t id = value(table, OBJ_VALUES + 4 * i);
    member |= id == who;
    free_place |= id == -1;
  }
  if (code == CODE_LEAVE) return member ? 0 : 1;
  return member || !free_place || !gm_GetPlayerById(who) ? 1 : 0;
}

// A human player's person (kind 6 or 7) takes part in one cutscene at a
// time: the binding at person offset 520 names it (-1 none).
static int check_cutscene_ready(cm_Command* cmd, cm_RequestState*) {
  int32_t cut = cm_GetI32(cmd, 16);
  if (cut == -1) return 1;
  for (int i = 0; i < READY_PARTICIPANTS; ++i) {
    int32_t id = cm_GetI32(cmd, 20 + 4 * i);
    if (id == -1 || cm_IsPlaceholder(id)) continue;
    const PlayerRecord* p = gm_GetPlayerById(id);
    if (p && (p->Kind == 6 || p->Kind == 7) && p->v520 != -1 && p->v520 != cut) return 1;
  }
  return 0;
}

void cm_RegisterGroupChecks() {
  cm_SetCheck(CMD_AMTSBEWERBUNG, check_application);
  cm_SetCheck(CMD_SET_AMT, check_office_command);
  cm_SetCheck(CMD_DUNKLE_ECKE, check_dunkle_ecke);
  cm_SetCheck(CMD_STAMMTISCH, check_stammtisch);
  cm_SetCheck(CMD_CUTSCENE_READY, check_cutscene_ready);
}
