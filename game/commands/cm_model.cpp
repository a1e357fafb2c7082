// Builders, executors and group checks of the model commands that the
// command layer carries so far: buildings (10, 56, 57, 59), money (15, 16),
// groups (5, 6), the clock target and system message requests.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_exec_table.h"
#include "err.h"
#include "gm.h"

enum { CMD_CREATE_GEB = 10, CMD_MOVE_WARE = 15, CMD_FORCE_MOVE_WARE = 16, CMD_SELL = 17, CMD_SET_TIME = 30,
       CMD_GEB_OWNER = 56, CMD_WOHNUNG = 57, CMD_REMOVE_GEB = 59, GEB_FLAG_FOR_SALE = 0x2,
       SYSMSG_VALUES = 124, GROUP_LABEL = 128, SYS_WEATHER_KEY = 0, SYS_SET_TIME = 3 };

GameTime cm_ClockTarget;
uint32_t cm_NetGameFlags;
int32_t cm_PlayerIndex;
int32_t cm_HumanPlayers;

static cm_Command blank(int id) {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = static_cast<uint8_t>(id);
  return c;
}

// -------------------------------------------------------------- builders

static int post_group(int id, const char* label) {
  cm_Command c = blank(id);
  if (label) snprintf(reinterpret_cast<char*>(c.Body), GROUP_LABEL, "%s", label);
  return cm_PostCommand(&c);
}
int cm_RequestGroupBegin(const char* label) { return post_group(CM_GROUP_BEGIN, label); }
int cm_RequestGroupEnd(const char* label) { return post_group(CM_GROUP_END, label); }

int cm_RequestCreateGebaeude(int prot, int32_t owner_id, const uint8_t* extra48, uint16_t flags) {
  if (prot <= 0 || prot > 255) return -1;
  cm_Command c = blank(CMD_CREATE_GEB);
  nt_SetU16(cm_Bytes(&c) + 20, static_cast<uint16_t>(prot));
  cm_SetI32(&c, 22, owner_id);
  nt_SetU16(cm_Bytes(&c) + 26, flags);
  cm_SetI32(&c, 28, extra48 ? 1 : 0);
  if (extra48) memcpy(cm_Bytes(&c) + 32, extra48, 48);
  return cm_PostCommand(&c);
}

// A payment never runs backwards (a negative amount would take from the
// receiver) and never grows a purse past the range of a coin object's
// quantity; the executor and the group check refuse the same on every machine.
static int post_money(int id, int32_t dest, int32_t src, int currency, int32_t amount) {
  const char* fn = id == CMD_MOVE_WARE ? "cm_RequestMoveWare" : "cm_RequestForceMoveWare";
  if (amount < 0) {
    err_Messagef("%s(): negative amount %i", fn, amount);
    return -1;
  }
  if (dest != -1 && !cm_IsPlaceholder(dest) && currency >= 0 && currency < GM_TOWNS) {
    gm_List d = cm_HolderList(dest);
    if (d.head && !cm_PurseHasRoom(d, currency, amount)) {
      err_Messagef("%s(): %i more would pass the range of the receiver's purse", fn, amount);
      return -1;
    }
  }
  cm_Command c = blank(id);
  cm_SetI32(&c, 16, dest);
  cm_SetI32(&c, 20, src);
  cm_Bytes(&c)[28] = static_cast<uint8_t>(currency);
  cm_SetI32(&c, 29, amount);
  return cm_PostCommand(&c);
}
int cm_RequestMoveWare(int32_t dest, int32_t src, int currency, int32_t amount) {
  return post_money(CMD_MOVE_WARE, dest, src, currency, amount);
}
int cm_RequestForceMoveWare(int32_t dest, int32_t src, int currency, int32_t amount) {
  return post_money(CMD_FORCE_MOVE_WARE, dest, src, currency, amount);
}

int cm_RequestSetGebOwner(int32_t geb_id, int32_t owner_id, int32_t occupant_id) {
  cm_Command c = blank(CMD_GEB_OWNER);
  cm_SetI32(&c, 16, geb_id);
  cm_SetI32(&c, 20, owner_id);
  cm_SetI32(&c, 24, occupant_id);
  return cm_PostCommand(&c);
}

int cm_RequestSetWohnung(int32_t player_id, int32_t geb_id) {
  cm_Command c = blank(CMD_WOHNUNG);
  cm_SetI32(&c, 16, geb_id);
  cm_SetI32(&c, 20, player_id);
  return cm_PostCommand(&c);
}

int cm_RequestRemoveGebaeude(int32_t geb_id) {
  cm_Command c = blank(CMD_REMOVE_GEB);
  cm_SetI32(&c, 16, geb_id);
  return cm_PostCommand(&c);
}

// A time this machine may post: its round, with the hours, minutes and
// seconds carried, lies in 0..NT_MAX_ROUND, the range the server enforces
// (it closes a client that names another).
static bool postable_time(const GameTime* t) {
  int64_t total = static_cast<int64_t>(t->round) * 86400 + static_cast<int64_t>(t->hour) * 3600 +
                  static_cast<int64_t>(t->minute) * 60 + t->second;
  return total >= 0 && total / 86400 <= NT_MAX_ROUND;
}

int cm_RequestSetTimeTo(const GameTime* t) {
  if (!t || gm_CompareTime(t, &gm_Now) == 0) return -1;
  if (!postable_time(t)) {
    err_Messagef("cm_RequestSetTimeTo(): round %i is past the last round %i", t->round, (int)NT_MAX_ROUND);
    return -1;
  }
  cm_Command c = blank(CMD_SET_TIME);
  memcpy(c.Body, t, sizeof *t);
  return cm_PostCommand(&c);
}
int cm_RequestSetTime() { return cm_RequestSetTimeTo(&cm_ClockTarget); }

int cm_RequestSysMessage(int id, const void* body, int length) {
  cm_Command c = blank(CM_SYSMSG);
  c.Body[0] = static_cast<uint8_t>(id);
  if (body && length > 0)
    memcpy(c.Body + 1, body, static_cast<size_t>(length < SYSMSG_VALUES ? length : SYSMSG_VALUES));
  // The weather key and the set time name rounds: the same range as the clock.
  if (id == SYS_WEATHER_KEY) {
    int32_t round = cm_GetI32(&c, 17);
    if (round < 0 || round > NT_MAX_ROUND) {
      err_Messagef("cm_RequestSysMessage(): round %i outside 0..%i", round, (int)NT_MAX_ROUND);
      return -1;
    }
  } else if (id == SYS_SET_TIME) {
    GameTime t;
    memcpy(&t, c.Body + 1, sizeof t);
    if (!postable_time(&t)) {
      err_Messagef("cm_RequestSysMessage(): round %i outside 0..%i", t.round, (int)NT_MAX_ROUND);
      return -1;
    }
  }
  return cm_PostCommand(&c);
}

// ------------------------------------------------------------- executors

// In a network game the creating executors take the id counter from the
// field the server filled; a local game uses the counter as it stands.
static int32_t net_counter(const cm_Command* c, int offset) {
  return nt_HasServerSocket() ? cm_GetI32(c, offset) : 0;
}

// Command 4: the server tells this machine its network game flags.
static int exec_net_flags(cm_Command* cmd, cm_RequestState* st) {
  cm_NetGameFlags |= cmd->Body[0];
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

static int exec_create_geb(cm_Command* cmd, cm_RequestState* st) {
  int32_t owner = cm_ResolveField(cmd, 22);
  int prot = cm_GetU16(cmd, 20);
  const uint8_t* extra = cm_GetI32(cmd, 28) ? cm_Bytes(cmd) + 32 : nullptr;
  GebaeudeInst* g = nullptr;
  if (prot <= 0 || prot > 255 ||
      gm_ExecCreateGebaeude(net_counter(cmd, 16), prot, owner, cm_GetU16(cmd, 26), extra, &g) || !g)
    return 1;
  cm_Done(st, CM_RESULT_GEBAEUDE, g->GebID);
  return 0;
}

static int exec_move_money(cm_Command* cmd, cm_RequestState* st) {
  int32_t dest = cm_ResolveField(cmd, 16);
  int32_t src = cm_ResolveField(cmd, 20);
  int32_t counter = net_counter(cmd, 24);
  if (counter > 0) gm_NextId = counter;
  int town = cm_GetU8(cmd, 28);
  int32_t amount = cm_GetI32(cmd, 29);
  if (town >= GM_TOWNS || amount < 0) return 1;
  // Decided before anything moves: a forced payment too leaves both purses
  // as they were rather than wrap the receiver's.
  if (dest != -1) {
    gm_List d = cm_HolderList(dest);
    if (d.head && !cm_PurseHasRoom(d, town, amount)) return 1;
  }
  if (gm_ExecMoveMoney(dest, src, town, amount, cmd->Id == CMD_MOVE_WARE)) return 1;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

static bool person_slot(int32_t id, uint16_t* slot) {
  if (id == -1) return *slot = GM_NO_SLOT, true;
  PlayerRecord* p = gm_GetPlayerById(id);
  if (!p) return false;
  *slot = p->Slot;
  return true;
}

// A change that was made reads done.
static int exec_geb_owner(cm_Command* cmd, cm_RequestState* st) {
  GebaeudeInst* g = gm_GetGebaeudeById(cm_ResolveField(cmd, 16));
  uint16_t owner, occupant;
  if (!g || !person_slot(cm_ResolveField(cmd, 20), &owner) ||
      !person_slot(cm_ResolveField(cmd, 24), &occupant))
    return 1;
  gm_SetGebaeudeOwner(g, owner, occupant);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// ---------------------------------------------------------------- checks

static gm_List holder_list(int32_t id, bool* found) {
  gm_List l = cm_HolderList(id);
  *found = l.head != nullptr;
  return l;
}

gm_List cm_HolderList(int32_t id) {
  GebaeudeInst* g = nullptr;
  ObjektInst* o = nullptr;
  PlayerRecord* p = nullptr;
  int kind = gm_FindById(&g, &o, &p, id);
  if (kind == GM_FOUND_GEBAEUDE && g) return gm_ListOf(g);
  if (kind == GM_FOUND_OBJEKT && o) return gm_ListOf(o);
  if (kind == GM_FOUND_PLAYER && p) return gm_ListOf(p);
  return gm_List{nullptr};
}

bool cm_QuantityHasRoom(gm_List list, int prot, int64_t amount, int extra) {
  if (amount < 0) return false;
  int64_t have = extra;
  for (ObjektInst* o = gm_ListFirst(list); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) {
      have = o->Menge;
      break;
    }
  return have + amount <= INT32_MAX;
}

bool cm_PurseHasRoom(gm_List purse, int town, int64_t amount) {
  int coin = gm_GetTownCoin(town);
  return coin && cm_QuantityHasRoom(purse, coin, amount, 0);
}

// Commands 15 and 16: the amount is never negative, and the receiver's
// purse, with what earlier members of the group pay into it, stays inside
// its range; command 15 also needs the money at the source.
static int check_move_money(cm_Command* cmd, cm_RequestState*) {
  int32_t amount = cm_GetI32(cmd, 29);
  int town = cm_GetU8(cmd, 28);
  if (amount < 0 || town >= GM_TOWNS) return 1;
  int32_t src = cm_GetI32(cmd, 20);
  bool found;
  if (cmd->Id == CMD_MOVE_WARE && src != -1 && !cm_IsPlaceholder(src)) {
    gm_List l = holder_list(src, &found);
    if (!found || !cm_PurseCheckTake(l, town, amount)) return 1;
  }
  int32_t dest = cm_GetI32(cmd, 16);
  if (dest != -1 && !cm_IsPlaceholder(dest)) {
    gm_List d = holder_list(dest, &found);
    if (found && !cm_PurseCheckGive(d, town, amount)) return 1;
  }
  return 0;
}

// The person that holds what a building, object or person holds: a
// building's occupant, an object's owner, the person itself.
static PlayerRecord* holder_person(int32_t id) {
  GebaeudeInst* g = nullptr;
  ObjektInst* o = nullptr;
  PlayerRecord* p = nullptr;
  int kind = gm_FindById(&g, &o, &p, id);
  if (kind == GM_FOUND_GEBAEUDE && g) return g->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(g->Occupant);
  if (kind == GM_FOUND_OBJEKT && o) return gm_GetOwnerPlayer(o);
  if (kind == GM_FOUND_PLAYER) return p;
  return nullptr;
}

static int check_sell(cm_Command* cmd, cm_RequestState*) {
  int32_t dest = cm_GetI32(cmd, 16), src = cm_GetI32(cmd, 20);
  int prot = cm_GetU16(cmd, 24), town = cm_GetU8(cmd, 30);
  int32_t menge = cm_GetI32(cmd, 31), price = cm_GetI32(cmd, 35);
  if (town >= GM_TOWNS || prot >= GM_OBJ_PROTS || menge <= 0 || price < 0) return 1;
  const int64_t cost = static_cast<int64_t>(menge) * price;
  if (cost > INT32_MAX) return 1;
  if (src != -1 && !cm_IsPlaceholder(src)) {
    bool found;
    gm_List l = holder_list(src, &found);
    if (!found) return 1;
    ObjektInst* goods = gm_FindFirstObjekt(l, 1, GM_OK_PROT, prot);
    if (!goods || goods->Menge < menge) return 1;
  }
  if (dest == -1 || cm_IsPlaceholder(dest)) return 0;
  GebaeudeInst* g = nullptr;
  ObjektInst* o = nullptr;
  PlayerRecord* p = nullptr;
  int kind = gm_FindById(&g, &o, &p, dest);
  if (kind == GM_FOUND_NONE) return 1;
  if (kind == GM_FOUND_OBJEKT && o &&
      (o->ObjProt == OBJ_STOCK || o->ObjProt == OBJ_GENERAL_STORE || o->ObjProt == OBJ_CARGO) &&
      gm_GetFreeStorage(o, prot, menge) < menge)
    return 1;
  if (kind == GM_FOUND_PLAYER && p && gm_GetCarryLimit(p, prot, menge) < menge) return 1;
  // The goods at the destination stay inside the range of a quantity.
  if (!cm_QuantityHasRoom(cm_HolderList(dest), prot, menge, 1)) return 1;
  if (price > 0) {
    PlayerRecord* buyer = holder_person(dest);
    if (!buyer) return 1;
    if (!cm_PurseCheckTake(gm_ListOf(buyer), town, cost)) return 1;
    if (src != -1 && !cm_IsPlaceholder(src))
      if (PlayerRecord* seller = holder_person(src))
        if (!cm_PurseCheckGive(gm_ListOf(seller), town, cost)) return 1;
  }
  return 0;
}

// Inside a group the owner change is a purchase: it passes only while the
// building is still offered for sale. The purchase group clears that flag,
// so of two buyers in one round only the first gets the building.
static int check_geb_owner(cm_Command* cmd, cm_RequestState*) {
  int32_t id = cm_GetI32(cmd, 16);
  if (cm_IsPlaceholder(id)) return 0;
  GebaeudeInst* g = gm_GetGebaeudeById(id);
  return !g || !(g->Flags & GEB_FLAG_FOR_SALE) ? 1 : 0;
}

void cm_RegisterModelCommands() {
  cm_SetExecutor(NT_CMD_NETFLAGS, exec_net_flags);
  cm_SetExecutor(CMD_CREATE_GEB, exec_create_geb);
  cm_SetExecutor(CMD_MOVE_WARE, exec_move_money);
  cm_SetExecutor(CMD_FORCE_MOVE_WARE, exec_move_money);
  cm_SetExecutor(CMD_GEB_OWNER, exec_geb_owner);
  cm_SetCheck(CMD_MOVE_WARE, check_move_money);
  cm_SetCheck(CMD_FORCE_MOVE_WARE, check_move_money);
  cm_SetCheck(CMD_GEB_OWNER, check_geb_owner);
  cm_SetCheck(CMD_SELL, check_sell);
}
