// Objects and inventories: nested singly linked lists of object records.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ch_game.h"
#include "cm.h"
#include "cmb.h"
#include "err.h"
#include "gm.h"
#include "he.h"

// ------------------------------------------------------------- lists

static gm_Handle head_get(gm_List l) {
  gm_Handle h;
  // The head is addressed as bytes inside a holder record, so it's copied rather than read through
  // a handle pointer that might not be aligned.
  memcpy(&h, l.head, 4);
  return h;
}
static void head_set(gm_List l, gm_Handle h) { memcpy(l.head, &h, 4); }

// The three overloads let one set of list functions serve buildings, objects and persons. A null
// holder gives a list with a null head, which gm_ListFirst treats as empty.
gm_List gm_ListOf(GebaeudeInst* g) {
  return {g ? reinterpret_cast<unsigned char*>(g) + offsetof(GebaeudeInst, Child) : nullptr};
}
gm_List gm_ListOf(ObjektInst* o) {
  return {o ? reinterpret_cast<unsigned char*>(o) + offsetof(ObjektInst, Child) : nullptr};
}
gm_List gm_ListOf(PlayerRecord* p) {
  return {p ? reinterpret_cast<unsigned char*>(p) + offsetof(PlayerRecord, Child) : nullptr};
}

ObjektInst* gm_ListFirst(gm_List l) { return l.head ? gm_ObjFromHandle(head_get(l)) : nullptr; }

static void list_append(gm_List l, ObjektInst* o) {
  // Cleared first, because the new object becomes the tail and the tail is known by a Next of 0.
  o->Next = 0;
  ObjektInst* cur = gm_ListFirst(l);
  if (!cur) {
    head_set(l, gm_ObjHandle(o));
    return;
  }
  // No list can be longer than the object table, so the guard ends the loop on a list that runs in
  // a circle.
  for (int guard = 0; cur->Next && guard < GM_OBJ_INST; ++guard) cur = gm_NextObjekt(cur);
  cur->Next = gm_ObjHandle(o);
}

// Frees an object with everything it holds. Lists deeper than the table
// can only come from a broken record; the depth is bounded.
static void free_objekt(ObjektInst* o, int depth);

static void free_list(gm_List l, int depth) {
  if (!l.head) return;
  ObjektInst* cur = gm_ListFirst(l);
  // The holder lets go of the list before the objects are cleared, so it never points at freed
  // records.
  head_set(l, 0);
  for (int guard = 0; cur && guard < GM_OBJ_INST; ++guard) {
    // Read before the free, which zeroes the record and its Next with it.
    ObjektInst* next = gm_NextObjekt(cur);
    free_objekt(cur, depth + 1);
    cur = next;
  }
}

static void free_objekt(ObjektInst* o, int depth) {
  // A slot without a prototype is free already; going on would lower the live count twice.
  if (!o->ObjProt) return;
  if (depth < 64) free_list(gm_ListOf(o), depth);
  // Zeroing the record also sets ObjProt to 0, which is what marks the slot as free for
  // gm_AllocObjektSlot.
  memset(o, 0, sizeof *o);
  // The count has to match the used slots exactly: the table search stops once it has seen that
  // many objects.
  --gm_LiveObjekte;
}

void gm_FreeObjektList(gm_List list) { free_list(list, 0); }

// Unlinks the first object matching (by prototype or by id) and frees it.
static int remove_where(gm_List list, bool by_id, int32_t key) {
  if (!list.head) return -1;
  ObjektInst* cur = gm_ListFirst(list);
  if (!cur) return -1;
  ObjektInst* prev = nullptr;
  for (int guard = 0; cur && guard < GM_OBJ_INST; ++guard) {
    if (by_id ? cur->ObjID == key : cur->ObjProt == key) {
      // The first object has no predecessor, so the holder's head has to move on instead.
      if (prev) prev->Next = cur->Next;
      else head_set(list, cur->Next);
      cur->Next = 0;
      free_objekt(cur, 0);
      return 0;
    }
    prev = cur;
    cur = gm_NextObjekt(cur);
  }
  return -2;
}

int gm_RemoveObjekt(gm_List list, int obj_prot) { return remove_where(list, false, obj_prot); }
int gm_RemoveObjektById(gm_List list, int32_t id) { return remove_where(list, true, id); }

// Finds a slot but doesn't reserve it: until the caller sets ObjProt, the next call returns the
// same one. Null means no table or no free slot.
ObjektInst* gm_AllocObjektSlot() {
  if (!lpObjekteINST) return nullptr;
  for (int i = 0; i < GM_OBJ_INST; ++i)
    if (!lpObjekteINST[i].ObjProt) return &lpObjekteINST[i];
  return nullptr;
}

// Looks at the list itself and not into the objects' own lists; the first match wins.
static ObjektInst* find_in_list(gm_List l, int obj_prot) {
  ObjektInst* cur = gm_ListFirst(l);
  for (int guard = 0; cur && guard < GM_OBJ_INST; ++guard, cur = gm_NextObjekt(cur))
    if (cur->ObjProt == obj_prot) return cur;
  return nullptr;
}

// The list of a holder id and the holder records.
struct Holder {
  int kind;
  GebaeudeInst* g;
  ObjektInst* o;
  PlayerRecord* p;
  gm_List list;
};

// On success only the pointer that belongs to kind may be used.
static bool resolve_holder(int32_t id, Holder* h) {
  h->kind = gm_FindById(&h->g, &h->o, &h->p, id);
  if (h->kind == GM_FOUND_GEBAEUDE) h->list = gm_ListOf(h->g);
  else if (h->kind == GM_FOUND_OBJEKT) h->list = gm_ListOf(h->o);
  else if (h->kind == GM_FOUND_PLAYER) h->list = gm_ListOf(h->p);
  else return false;
  return true;
}

static void create_cart(ObjektInst* cart, const Holder& h) {
  // A cart belongs to a person: for a building that's the occupant, for an object whoever
  // gm_GetOwnerPlayer names. This replaces the owner id that gm_CreateObjekt has set; -1 means
  // nobody.
  int32_t owner = -1;
  if (h.kind == GM_FOUND_GEBAEUDE) {
    PlayerRecord* p = gm_GetPlayerBySlot(h.g->Occupant);
    owner = p ? p->PlayerID : -1;
  } else if (h.kind == GM_FOUND_OBJEKT) {
    PlayerRecord* p = gm_GetOwnerPlayer(h.o);
    owner = p ? p->PlayerID : -1;
  } else {
    owner = h.p->PlayerID;
  }
  cart->OwnerID = owner;
  GebaeudeInst* home = gm_GetObjektGebaeude(cart);
  // gm_GetPlayerKarren finds a building's carts by this id, wherever they are at the time; -1 is a
  // cart without a home.
  gm_SetI32(cart->Werte, 0, home ? home->GebID : -1);
  cart->Werte[40 - 28] = 0;
  // The step from the small cart's prototype gives the size. As the amount of the cargo object it
  // also sets the capacity: size 1 holds 15 of a kind, 2 holds 20, 3 holds 25.
  int size = cart->ObjProt - OBJ_CART_SMALL + 1;
  // Calls back into gm_CreateObjekt with the cart as holder, which works only because the cart
  // already has its id and its place in the table.
  ObjektInst* cargo = gm_CreateObjekt(cart->ObjID, OBJ_CARGO, size);
  if (cargo) {
    cargo->Werte[0] = static_cast<uint8_t>(size);
    cargo->OwnerID = owner;
  }
  int texture = gm_CartTextureSet(gm_GetPlayerById(owner));
  GebaeudeInst* holder_geb = h.kind == GM_FOUND_GEBAEUDE ? h.g : home;
  int32_t scene_geb = -1;
  if (holder_geb) {
    const GebaeudeProt* gp = gm_GebProt(holder_geb->Prot);
    // Only a building of a special type is passed as the scene; with any other the figure gets -1
    // there.
    if (gp && gm_IsSpecialGebaeudeType(gp->Typ)) scene_geb = holder_geb->GebID;
  }
  cart->Figur = ch_CreateCartFigure(cart->ObjID, cart->ObjProt, scene_geb,
                                    holder_geb ? holder_geb->GebID : -1, texture);
}

ObjektInst* gm_CreateObjekt(int32_t holder_id, int obj_prot, int32_t menge) {
  if (!lpObjektePROT || !lpObjekteINST || holder_id == -1) return nullptr;
  if (obj_prot <= 0 || obj_prot >= GM_OBJ_PROTS) {
    err_Messagef("gm_CreateObjekt(): object prototype %i outside the table", obj_prot);
    return nullptr;
  }
  Holder h;
  // The holder is looked up before a slot is taken, so an unknown id changes nothing.
  if (!resolve_holder(holder_id, &h)) return nullptr;
  ObjektInst* o = gm_AllocObjektSlot();
  if (!o) {
    err_Message("gm_CreateObjekt(): Too many objects, the object table is full");
    return nullptr;
  }
  memset(o, 0, sizeof *o);
  o->ObjProt = static_cast<uint16_t>(obj_prot);
  o->ObjID = gm_TakeId();
  o->HolderID = holder_id;
  // An object inside another inherits its owner. In a building it gets the building's id, which
  // owner_slot and gm_GetOwnerPlayer later resolve to the occupant.
  o->OwnerID = h.kind == GM_FOUND_GEBAEUDE ? h.g->GebID
               : h.kind == GM_FOUND_OBJEKT ? h.o->OwnerID
                                           : h.p->PlayerID;
  o->Menge = menge;
  o->Zustand = 100;
  // Linking and counting come before the switch, because create_cart needs a complete object that
  // can be found by its id.
  list_append(h.list, o);
  ++gm_LiveObjekte;
  switch (obj_prot) {
    case 184: o->Werte[0] = 6; break;
    case OBJ_DARK_CORNER:
      // The first three values start at -1. The fourth is set to the round before the current one.
      gm_SetI32(o->Werte, 0, -1);
      gm_SetI32(o->Werte, 4, -1);
      gm_SetI32(o->Werte, 8, -1);
      gm_SetI32(o->Werte, 12, gm_Now.round - 1);
      break;
    case OBJ_REGULARS:
      for (int i = 0; i < 4; ++i) gm_SetI32(o->Werte, 4 * i, -1);
      break;
    case 350: case 352: gm_SetI32(o->Werte, 4, 15); break;
    case 372: case 374: gm_SetI32(o->Werte, 4, 6); break;
    case OBJ_CART_SMALL: case OBJ_CART_MIDDLE: case OBJ_CART_BIG: create_cart(o, h); break;
    default: break;
  }
  return o;
}

// Raises the amount of an object already in the list and makes a new one only when there is none,
// so the result may be an existing object.
ObjektInst* gm_AddObjekt(int32_t holder_id, int obj_prot, int32_t menge) {
  Holder h;
  if (!resolve_holder(holder_id, &h)) {
    char dbg[96];
    snprintf(dbg, sizeof dbg, "gm_AddObjekt(): Parent not found. ObjProt:%i Menge:%i", obj_prot,
             menge);
    return nullptr;
  }
  ObjektInst* o = find_in_list(h.list, obj_prot);
  if (o) {
    o->Menge += menge;
    return o;
  }
  return gm_CreateObjekt(holder_id, obj_prot, menge);
}

bool gm_SubObjekt(int32_t holder_id, int obj_prot, int32_t menge) {
  Holder h;
  if (!resolve_holder(holder_id, &h)) return false;
  ObjektInst* o = find_in_list(h.list, obj_prot);
  // Too small an amount fails before anything changes; there is no partial removal.
  if (!o || o->Menge < menge) return false;
  o->Menge -= menge;
  // An object used up to exactly 0 is unlinked and freed, so pointers to it are no longer valid
  // afterwards.
  if (o->Menge == 0) gm_RemoveObjektById(h.list, o->ObjID);
  return true;
}

bool gm_TakeObjekt(int32_t holder_id, int obj_prot, int32_t menge) {
  Holder h;
  if (!resolve_holder(holder_id, &h)) return false;
  ObjektInst* o = find_in_list(h.list, obj_prot);
  // Unlike gm_SubObjekt this can go below zero: taking 5 of something not there creates it with 0
  // and leaves -5, a debt that a later gm_AddObjekt works off.
  if (!o) o = gm_CreateObjekt(holder_id, obj_prot, 0);
  if (!o) return false;
  o->Menge -= menge;
  if (o->Menge == 0) gm_RemoveObjektById(h.list, o->ObjID);
  return true;
}

void gm_DeleteObjekt(ObjektInst* o) {
  if (!o || !o->ObjProt) return;
  // Int32 36 names an action for some objects; the dark corner and the
  // regulars' table keep other values there.
  int32_t action = gm_GetI32(o->Werte, 8);
  if (action > 0 && o->ObjProt != OBJ_DARK_CORNER && o->ObjProt != OBJ_REGULARS)
    he_SendValue(action, 255);
  // The figure must go while the record still holds its handle; freeing the object only clears the
  // record.
  if (gm_ObjKind(o->ObjProt) == KIND_CART && o->Figur) {
    ch_DestroyFigure(o->Figur);
    o->Figur = 0;
  }
  GebaeudeInst* g = gm_GetObjektGebaeude(o);
  if (g) gm_RemoveObjektById(gm_ListOf(g), o->ObjID);
}

// ------------------------------------------------------------ search

static struct {
  bool active;
  bool deep, table;
  bool has_prot, has_id, has_owner, has_kind, all;
  int prot, owner, kind;
  int32_t id;
  int index, seen, steps;  // table walk; steps bound a list walk
  gm_Handle cur;
  int sp;
} S;
// Child lists found on the way and not yet walked. Each object adds at most one, so the table size
// is enough.
static gm_Handle s_stack[GM_OBJ_INST];

// An owner id can name a person or a building; for a building its occupant counts. 0xFFFF means
// that neither was found.
static int owner_slot(const ObjektInst* o) {
  PlayerRecord* p = gm_GetPlayerById(o->OwnerID);
  if (p) return p->Slot;
  GebaeudeInst* g = gm_GetGebaeudeById(o->OwnerID);
  if (g) return g->Occupant;
  return 0xFFFF;
}

static bool matches(const ObjektInst* o) {
  // A search without any criterion matches nothing; to get every object GM_OK_ALL has to be asked
  // for. The criteria given must all hold.
  if (!(S.has_prot || S.has_id || S.has_owner || S.has_kind || S.all)) return false;
  if (S.has_prot && o->ObjProt != S.prot) return false;
  if (S.has_id && o->ObjID != S.id) return false;
  if (S.has_kind && gm_ObjKind(o->ObjProt) != S.kind) return false;
  if (S.has_owner && owner_slot(o) != S.owner) return false;
  return true;
}

static ObjektInst* next_candidate() {
  if (S.table) {
    // Ends as soon as all live objects have been seen, which spares the empty rest of the table.
    while (S.index < GM_OBJ_INST && S.seen < gm_LiveObjekte) {
      ObjektInst* o = &lpObjekteINST[S.index++];
      if (!o->ObjProt) continue;
      ++S.seen;
      return o;
    }
    return nullptr;
  }
  while (S.steps < GM_OBJ_INST) {
    if (!S.cur) {
      // The current list is done; go on with the child list put aside last, or finish when none is
      // left.
      if (S.sp == 0) return nullptr;
      S.cur = s_stack[--S.sp];
      continue;
    }
    ObjektInst* o = gm_ObjFromHandle(S.cur);
    if (!o || !o->ObjProt) {
      S.cur = 0;
      continue;
    }
    ++S.steps;
    // A list is finished before its children are entered, the last child list first: A holding a,
    // followed by B holding b, come out as A, B, b, a.
    if (S.deep && o->Child && S.sp < GM_OBJ_INST) s_stack[S.sp++] = o->Child;
    // Moved on before o is returned, so the next call doesn't read o again.
    S.cur = o->Next;
    return o;
  }
  return nullptr;
}

ObjektInst* gm_FindNextObjekt() {
  if (!S.active || !lpObjekteINST) return nullptr;
  while (ObjektInst* o = next_candidate())
    if (matches(o)) return o;
  S.active = false;
  return nullptr;
}

ObjektInst* gm_FindFirstObjekt(gm_List list, int n, ...) {
  // Clears active too, so after any early return below gm_FindNextObjekt gives null.
  S = {};
  va_list ap;
  va_start(ap, n);
  // n counts the keys, not their values: a prototype with its number plus GM_OK_DEEP is 2.
  for (int i = 0; i < n; ++i) {
    int key = va_arg(ap, int);
    switch (key) {
      // Each key has a wildcard value that switches its criterion off: 0x7FFF here, -1 for the id,
      // 0xFFFF for the owner and 255 for the kind.
      case GM_OK_PROT: S.prot = va_arg(ap, int) & 0xFFFF; S.has_prot = S.prot != 0x7FFF; break;
      case GM_OK_ID: S.id = va_arg(ap, int32_t); S.has_id = S.id != -1; break;
      case GM_OK_OWNER: S.owner = va_arg(ap, int) & 0xFFFF; S.has_owner = S.owner != 0xFFFF; break;
      case GM_OK_KIND: S.kind = va_arg(ap, int) & 0xFF; S.has_kind = S.kind != 255; break;
      case GM_OK_ALL: S.all = true; break;
      case GM_OK_DEEP: S.deep = true; break;
      case GM_OK_TABLE: S.table = true; break;
      default: break;  // key 2 and keys above 7 take no value
    }
  }
  va_end(ap);
  // A table search already reaches nested objects, so asking for both is refused.
  if (!lpObjekteINST || (S.deep && S.table)) return nullptr;
  if (!S.table) {
    if (!list.head) return nullptr;
    S.cur = head_get(list);
    if (!S.cur) return nullptr;
  }
  S.active = true;
  return gm_FindNextObjekt();
}

// ------------------------------------------------------ holder chain

GebaeudeInst* gm_GetObjektGebaeude(const ObjektInst* o) {
  // Climbs from holder to holder until a building turns up. The bound of 64 steps ends a chain
  // that leads back into itself.
  int32_t id = o ? o->HolderID : -1;
  for (int guard = 0; o && guard < 64; ++guard) {
    GebaeudeInst* g;
    ObjektInst* h;
    // A person holding the chain ends it without a building: the person
    // table need not be searched (ids are unique over all three tables).
    int r = gm_FindById(&g, &h, nullptr, id);
    if (r == GM_FOUND_GEBAEUDE) return g;
    if (r != GM_FOUND_OBJEKT) return nullptr;
    id = h->HolderID;
  }
  return nullptr;
}

PlayerRecord* gm_GetObjektHolderPlayer(const ObjektInst* o) {
  if (!o) return nullptr;
  if (PlayerRecord* p = gm_GetPlayerById(o->OwnerID)) return p;
  GebaeudeInst* g = gm_GetGebaeudeById(o->OwnerID);
  // For a building this asks for the owner, while gm_GetOwnerPlayer asks for the occupant; the two
  // differ when a building is let.
  return g ? gm_GetPlayerBySlot(g->Owner) : nullptr;
}

PlayerRecord* gm_GetOwnerPlayer(const ObjektInst* o) {
  if (!o) return nullptr;
  if (PlayerRecord* p = gm_GetPlayerById(o->OwnerID)) return p;
  GebaeudeInst* g = gm_GetGebaeudeById(o->OwnerID);
  return g ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
}

// ---------------------------------------------------------- capacity

int gm_GetCapacity(const ObjektInst* c) {
  if (!c) return 0;
  if (c->ObjProt == OBJ_CARGO) return c->Menge * 5 + 10;
  // Room for each kind of goods by size: 20, 40 and 80. Size 3 is a case of its own and not 60.
  return c->Menge == 3 ? 80 : c->Menge * 20;
}

static bool counts_empty_slot(int container_prot) {
  return container_prot == OBJ_STOCK || container_prot == OBJ_GENERAL_STORE ||
         container_prot == OBJ_POST_STORE1 || container_prot == OBJ_POST_STORE2;
}

int gm_GetUsableAmount(const ObjektInst* c, const ObjektInst* o) {
  if (!o) return 0;
  // In these stores an entry holds one more than there is, so that a slot can stay assigned to its
  // goods when empty: an amount of 1 means 0 usable, 11 means 10.
  return (c && counts_empty_slot(c->ObjProt)) ? o->Menge - 1 : o->Menge;
}

int gm_GetObjektAmountIn(ObjektInst* c, int obj_prot) {
  if (!c) return -1;
  ObjektInst* o = find_in_list(gm_ListOf(c), obj_prot);
  // -1 means that no slot has these goods, 0 that a slot is assigned but empty.
  return o ? gm_GetUsableAmount(c, o) : -1;
}

static int imin(int a, int b) { return a < b ? a : b; }

int gm_GetFreeStorage(ObjektInst* c, int obj_prot, int wanted) {
  return c ? gm_GetFreeStorageIn(c, gm_GetObjektGebaeude(c), obj_prot, wanted) : 0;
}

int gm_GetFreeStorageIn(ObjektInst* c, const GebaeudeInst* g, int obj_prot, int wanted) {
  if (!c || !g) return 0;
  int cap = gm_GetCapacity(c);
  // Goods already there need no new slot, only room: with capacity 40 and an amount of 11 in a
  // stock, 30 more fit.
  if (ObjektInst* o = find_in_list(gm_ListOf(c), obj_prot))
    return imin(wanted, cap - gm_GetUsableAmount(c, o));
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  bool outside = gp && gm_IsSpecialGebaeudeType(gp->Typ);
  auto is_raw = [&](int prot) {
    int k = gm_ObjKind(prot);
    // Kind 37 counts as raw only in a building that isn't of a special type.
    return k == 23 || (!outside && k == 37);
  };
  int count = 0;
  bool raw = is_raw(obj_prot);
  for (ObjektInst* cur = gm_ListFirst(gm_ListOf(c)); cur; cur = gm_NextObjekt(cur)) {
    // Only the stock keeps raw and other goods in separate slots, so just the slots of the same
    // sort are counted there.
    if (c->ObjProt == OBJ_STOCK && is_raw(cur->ObjProt) != raw) continue;
    ++count;
    if (count > GM_OBJ_INST) break;
  }
  if (c->ObjProt == OBJ_STOCK) {
    if (count >= (raw ? c->Werte[0] : c->Werte[1])) return 0;
  } else if (count >= c->Werte[0]) {
    return 0;
  }
  return imin(wanted, cap);
}

int gm_GetFreeStorageEx(ObjektInst* c, int obj_prot, int wanted) {
  if (!c) return 0;
  int cap = gm_GetCapacity(c);
  // Takes the amount as stored, without the extra one of the stores, and knows a single slot limit
  // for all goods.
  if (ObjektInst* o = find_in_list(gm_ListOf(c), obj_prot)) return imin(wanted, cap - o->Menge);
  int count = 0;
  for (ObjektInst* cur = gm_ListFirst(gm_ListOf(c)); cur && count <= GM_OBJ_INST;
       cur = gm_NextObjekt(cur))
    ++count;
  if (count >= c->Werte[0]) return 0;
  return imin(wanted, cap);
}

int gm_GetCarryLimit(PlayerRecord* p, int obj_prot, int wanted) {
  int k = gm_ObjKind(obj_prot);
  // Money has no limit and is answered before the null test, so it passes even without a person.
  if (k == KIND_MONEY) return wanted;
  if (!p) return 0;
  if ((p->Kind == 6 || p->Kind == 7) && cmb_IsWeapon(obj_prot) == 1) return 0;
  if (obj_prot == 377 || obj_prot == 378) return 0;
  if (!(k == 8 || k == 12 || k == 18 || k == 25 || k == 32 || k == 34)) return 0;
  if (ObjektInst* o = find_in_list(gm_ListOf(p), obj_prot)) {
    int q = o->Menge;
    // At most three of a kind: with 2 in hand and 4 wanted, 1 is allowed. More than three in hand
    // gives 0, not a negative number.
    if (wanted + q > 3) return 3 - q > 0 ? 3 - q : 0;
    return wanted < 0 ? 0 : wanted;
  }
  int items = 0;
  for (ObjektInst* cur = gm_ListFirst(gm_ListOf(p)); cur && items <= GM_OBJ_INST;
       cur = gm_NextObjekt(cur))
    if (gm_ObjKind(cur->ObjProt) != KIND_MONEY) ++items;
  // A new kind needs one of six places; money doesn't take up any.
  if (items >= 6) return 0;
  if (wanted < 0) return 0;
  return imin(wanted, 3);
}

int gm_GetPlayerKarren(const GebaeudeInst* g, ObjektInst** out3) {
  if (!g || !lpObjekteINST) return 0;
  int n = 0;
  // Searches the whole table instead of the building's list, since a cart on the road is held
  // elsewhere. out3 must have room for three, and further carts are left out.
  for (int i = 0; i < GM_OBJ_INST && n < 3; ++i) {
    ObjektInst* o = &lpObjekteINST[i];
    if (o->ObjProt && gm_ObjKind(o->ObjProt) == KIND_CART && gm_GetI32(o->Werte, 0) == g->GebID)
      out3[n++] = o;
  }
  return n;
}

bool gm_GetCargoSummary(ObjektInst* cart, gm_CargoSummary* out) {
  memset(out, 0, sizeof *out);
  if (!cart) return false;
  ObjektInst* cargo = find_in_list(gm_ListOf(cart), OBJ_CARGO);
  if (!cargo) return false;
  out->level = cargo->Werte[0];
  int cap = gm_GetCapacity(cargo);
  // The tables hold 16 kinds; further ones are missing from the totals as well.
  for (ObjektInst* o = gm_FirstChild(cargo); o && out->count < 16; o = gm_NextObjekt(o)) {
    int i = out->count++;
    out->prot[i] = o->ObjProt;
    out->menge[i] = o->Menge;
    out->capacity[i] = cap;
    out->total_menge += o->Menge;
    out->value += eval_ObjektPreis2Credits(o->ObjProt, 100) * o->Menge;
  }
  out->total_capacity = cap;
  return true;
}

void gm_ChangeObjektZustand(int32_t obj_id, int delta) {
  ObjektInst* o = gm_GetObjektById(obj_id);
  if (!o) {
    char dbg[80];
    snprintf(dbg, sizeof dbg, "gm_ChangeObjektZustand():Could not find Object-ID: %i", obj_id);
    return;
  }
  // A change that would go below zero is dropped altogether, not cut short: condition 5 with -10
  // stays at 5.
  if (o->Zustand + delta < 0) delta = 0;
  int8_t d = static_cast<int8_t>(delta);
  if (cm_BeginFieldPatch(o, obj_id)) {
    // Sent as an increment of one byte and not written here; condition changes only when the
    // request is carried out.
    cm_AddFieldIncrement(1, 1, offsetof(ObjektInst, Zustand), &d);
    cm_RequestAddFields();
  }
}
