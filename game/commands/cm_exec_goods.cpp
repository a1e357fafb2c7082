// Executors of the item commands: removing persons and buildings, moving,
// creating and removing objects in inventories and containers.
#include <cstring>

#include "cm.h"
#include "cm_exec_table.h"
#include "gm.h"

namespace {

enum { CMD_REMOVE_BY_ID = 14, CMD_MOVE_ITEM = 19, CMD_REMOVE_ITEM_TYPE = 20, CMD_CREATE_OBJ = 21,
       CMD_REMOVE_LIST_ENTRY = 43, CMD_SERVICE_OBJ = 45, CMD_REMOVE_ITEM = 74 };

// In a network game a creating executor takes the id counter the server filled.
void load_counter(const cm_Command* c, int offset) {
  if (!nt_HasServerSocket()) return;
  int32_t counter = cm_GetI32(c, offset);
  if (counter > 0) gm_NextId = counter;
}

// The list a holder id names: a building's contents, an object's children,
// a person's inventory; head null for an unknown id.
gm_List holder_list(int32_t id) {
  GebaeudeInst* g = nullptr;
  ObjektInst* o = nullptr;
  PlayerRecord* p = nullptr;
  switch (gm_FindById(&g, &o, &p, id)) {
    case GM_FOUND_GEBAEUDE: if (g) return gm_ListOf(g); break;
    case GM_FOUND_OBJEKT: if (o) return gm_ListOf(o); break;
    case GM_FOUND_PLAYER: if (p) return gm_ListOf(p); break;
    default: break;
  }
  return gm_List{nullptr};
}

gm_Handle head_get(gm_List l) {
  gm_Handle h;
  memcpy(&h, l.head, sizeof h);
  return h;
}
void head_set(gm_List l, gm_Handle h) { memcpy(l.head, &h, sizeof h); }

// Takes the object out of the list without freeing it; false when absent.
bool unlink(gm_List l, ObjektInst* obj) {
  ObjektInst* prev = nullptr;
  ObjektInst* cur = gm_ListFirst(l);
  for (int guard = 0; cur && guard < GM_OBJ_INST; ++guard) {
    if (cur == obj) {
      if (prev) prev->Next = cur->Next;
      else head_set(l, cur->Next);
      cur->Next = 0;
      return true;
    }
    prev = cur;
    cur = gm_NextObjekt(cur);
  }
  return false;
}

// Command 14: a building is removed, a person marked dead; objects and
// unknown ids refuse.
int exec_remove_by_id(cm_Command* cmd, cm_RequestState* st) {
  GebaeudeInst* g = nullptr;
  ObjektInst* o = nullptr;
  PlayerRecord* p = nullptr;
  int kind = gm_FindById(&g, &o, &p, cm_ResolveField(cmd, 16));
  if (kind == GM_FOUND_GEBAEUDE && g) {
    if (gm_RemoveGebaeude(g) != 0) return 1;
  } else if (kind == GM_FOUND_PLAYER && p) {
    gm_KillPlayer(p->Slot, 1);
  } else {
    return 1;
  }
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// Command 19: the object leaves the source list and goes first into the
// destination's. An object never goes into itself or into one of the
// objects it holds: the lists would form a ring that every walk follows
// for ever (and that no savegame could store).
int exec_move_item(cm_Command* cmd, cm_RequestState* st) {
  gm_List dest = holder_list(cm_ResolveField(cmd, 16));
  gm_List src = holder_list(cm_ResolveField(cmd, 20));
  int32_t dest_id = cm_GetI32(cmd, 16);
  ObjektInst* obj = gm_GetObjektById(cm_ResolveField(cmd, 24));
  if (!dest.head || !src.head || !obj || dest.head == gm_ListOf(obj).head) return 1;
  if (dest_id == obj->ObjID || gm_FindFirstObjekt(gm_ListOf(obj), 2, GM_OK_ID, dest_id, GM_OK_DEEP)) return 1;
  if (!unlink(src, obj)) return 1;
  obj->HolderID = dest_id;
  obj->Next = head_get(dest);
  head_set(dest, gm_ObjHandle(obj));
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// Command 20: the reserve unit of a good (quantity exactly 1) leaves a stock
// or general store.
int exec_remove_item_type(cm_Command* cmd, cm_RequestState* st) {
  ObjektInst* c = gm_GetObjektById(cm_ResolveField(cmd, 16));
  if (!c || (c->ObjProt != OBJ_STOCK && c->ObjProt != OBJ_GENERAL_STORE)) return 1;
  int prot = cm_GetU16(cmd, 20);
  ObjektInst* goods = gm_FindFirstObjekt(gm_ListOf(c), 1, GM_OK_PROT, prot);
  if (!goods || goods->Menge != 1) return 1;
  if (gm_RemoveObjektById(gm_ListOf(c), goods->ObjID) != 0) return 1;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// Command 21: one object of the prototype for the holder, with its 31 values.
int exec_create_obj(cm_Command* cmd, cm_RequestState* st) {
  load_counter(cmd, 53);
  int32_t holder = cm_ResolveField(cmd, 16);
  int prot = cm_GetU16(cmd, 20);
  ObjektInst* o = gm_CreateObjekt(holder, prot, 1);
  if (!o) return 1;
  gm_LastCreated.object = o->ObjID;
  memcpy(o->Werte, cm_Bytes(cmd) + 22, sizeof o->Werte);
  cm_Done(st, CM_RESULT_OBJEKT, o->ObjID);
  return 0;
}

// Command 43: an object and its children leave a holder's list (or the list
// of an object inside a building); the removal's error is the result.
int exec_remove_list_entry(cm_Command* cmd, cm_RequestState* st) {
  int32_t holder = cm_ResolveField(cmd, 16);
  int32_t inner = cm_GetI32(cmd, 20);
  GebaeudeInst* g = nullptr;
  ObjektInst* o = nullptr;
  PlayerRecord* p = nullptr;
  gm_List l{nullptr};
  int kind = gm_FindById(&g, &o, &p, holder);
  if (kind == GM_FOUND_GEBAEUDE && g) {
    if (inner != -1) {
      ObjektInst* in = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_ID, inner);
      if (!in) {
        if (st) st->Result = -2;
        return 1;
      }
      l = gm_ListOf(in);
    } else {
      l = gm_ListOf(g);
    }
  } else if (kind == GM_FOUND_OBJEKT && o) {
    l = gm_ListOf(o);
  } else if (kind == GM_FOUND_PLAYER && p) {
    l = gm_ListOf(p);
  } else {
    return 1;
  }
  int r = gm_RemoveObjektById(l, cm_GetI32(cmd, 24));
  if (r != 0) {
    if (st) st->Result = r;
    return 1;
  }
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// Command 45: the church service object of a building.
int exec_service_obj(cm_Command* cmd, cm_RequestState* st) {
  load_counter(cmd, 16);
  int32_t geb = cm_ResolveField(cmd, 20);
  if (!gm_GetGebaeudeById(geb)) return 1;
  ObjektInst* o = gm_CreateObjekt(geb, OBJ_SERVICE, 1);
  if (!o) return 1;
  gm_LastCreated.object = o->ObjID;
  o->Zustand = 64;
  gm_SetI32(o->Werte, 0, cm_GetI32(cmd, 24));
  uint16_t b = cm_GetU16(cmd, 28), zero = 0;
  memcpy(o->Werte + 4, &b, 2);
  memcpy(o->Werte + 6, &zero, 2);
  cm_Done(st, CM_RESULT_OBJEKT, o->ObjID);
  return 0;
}

// Command 74: the object ends its action, loses its figure and leaves its building.
int exec_remove_item(cm_Command* cmd, cm_RequestState* st) {
  ObjektInst* o = gm_GetObjektById(cm_ResolveField(cmd, 16));
  if (!o) return 1;
  gm_DeleteObjekt(o);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

}  // namespace

void cm_RegisterGoodsCommands() {
  cm_SetExecutor(CMD_REMOVE_BY_ID, exec_remove_by_id);
  cm_SetExecutor(CMD_MOVE_ITEM, exec_move_item);
  cm_SetExecutor(CMD_REMOVE_ITEM_TYPE, exec_remove_item_type);
  cm_SetExecutor(CMD_CREATE_OBJ, exec_create_obj);
  cm_SetExecutor(CMD_REMOVE_LIST_ENTRY, exec_remove_list_entry);
  cm_SetExecutor(CMD_SERVICE_OBJ, exec_service_obj);
  cm_SetExecutor(CMD_REMOVE_ITEM, exec_remove_item);
}
