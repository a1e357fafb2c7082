// Buildings: the building table, rooms and stores, ownership and staff,
// permissions, access masks and condition.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ch_game.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_market.h"
#include "he.h"
#include "mem.h"
#include "sv_game.h"
#include "tb.h"

// Holds the building table's logic: creating a building from its prototype, giving it rooms,
// stores and a name, finding it again, changing its owner, judging rights and wear, and removing
// it. Creation reads the prototype's slot list, in which a room entry is followed by the room's
// contents; several later queries walk the same list. Some functions write the records directly,
// such as gm_CreateGebaeude and gm_SetGebaeudeOwner, while others, such as gm_BuyGebaeude and
// gm_ChangeGebaeudeZustand, only send commands. Shared state is the plant map table, indexed like
// the building table, and the single search state behind gm_FindFirstGebaeude and
// gm_FindNextGebaeude.
gm_GebNameFn gm_GebNameSource = nullptr;
int gm_GrundrissIconBase = 0;

// Plant maps of gardens; a garden's int32 113 holds its index + 1.
static PlantRecord* s_PlantMaps[GM_GEB_INST];

// Groups types for the permission, access and main object rules. Types without a case, such as 10,
// 16, 17 and 28, yield 0, and so does the -1 that gm_GebTyp gives for a missing building.
int gm_GetGebaeudeCategory(int t) {
  switch (t) {
    case 8: case 14: case 18: case 20: case 21: case 22: return 1;
    case 11: case 12: case 13: return 2;
    case 1: case 3: case 6: case 15: return 3;
    case 7: return 4;
    case 23: case 24: case 25: case 26: return 5;
    case 2: return 6;
    case 19: return 7;
    case 4: case 5: case 9: return 8;
    default: return 0;
  }
}

bool gm_IsSpecialGebaeudeType(int t) { return t == 11 || t == 12 || t == 13 || t == 16 || t == 28; }
bool gm_IsMarktplatz(int t) { return t == 10; }

// Gives -1 for a null pointer or a missing prototype, so callers can compare the result with a
// type without checking first.
int gm_GebTyp(const GebaeudeInst* g) {
  if (!g) return -1;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  return gp ? gp->Typ : -1;
}

// Town-building kinds: 1 the town hall (type 15), 2..5 the craft halls (types 23..26).
static int town_kind_type(int kind) {
  if (kind == 1) return 15;
  if (kind >= 2 && kind <= 5) return 21 + kind;
  return -1;
}

// The inverse of town_kind_type for kinds 1 to 5: type 24 gives 3, and kind 3 gives type 24 again.
// Kinds 6 and 7 are written to out as well, but the function returns false for them.
bool gm_GetTownGebaeudeKind(const GebaeudeInst* g, int* out) {
  int t = gm_GebTyp(g);
  int k = 0;
  if (t == 15) k = 1;
  else if (t >= 23 && t <= 26) k = t - 21;
  else if (t == 4 || t == 16) k = 7;
  else if (t == 7) k = 6;
  if (out) *out = k;
  return k >= 1 && k <= 5;
}

// A record with Prot 0 is free. Nothing is reserved here, so the caller must set Prot before
// asking for another slot.
GebaeudeInst* gm_AllocGebaeudeSlot() {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_GEB_INST; ++i)
    if (!lpGebaeudeINST[i].Prot) return &lpGebaeudeINST[i];
  return nullptr;
}

PlantRecord* gm_GetPlantMap(const GebaeudeInst* g) {
  if (!g || g->Prot != 30) return nullptr;
  // The stored number is the table index plus 1, so a zeroed record means no map. The range test
  // keeps a bad number from reading outside the table.
  int32_t h = gm_GetI32(g->Daten, 12);
  if (h <= 0 || h > GM_GEB_INST) return nullptr;
  return s_PlantMaps[h - 1];
}

// Bit 15 of a slot entry marks an object that is built at creation; the low 15 bits are its object
// prototype.
static int kind_of_slot(uint16_t v) { return gm_ObjKind(v & 0x7FFF); }
static bool is_room_kind(int k) { return k == 2 || k == 6; }

// ------------------------------------------------------------ naming

static void give_name(GebaeudeInst* g) {
  g->Name[0] = 0;
  const char* generic = gm_GebNameSource ? gm_GebNameSource(g->Prot, 0) : nullptr;
  const char* first = gm_GebNameSource ? gm_GebNameSource(g->Prot, 1) : nullptr;
  if (generic && first && first[0]) snprintf(g->Name, sizeof g->Name, "%s", generic);
  const char* cand[12];
  int n = 0;
  for (int v = 1; v <= 12 && gm_GebNameSource; ++v) {
    const char* s = gm_GebNameSource(g->Prot, v);
    if (!s || !s[0]) continue;
    // Names of 32 characters or more are passed over instead of being cut short.
    if (strlen(s) >= 32) {
      char dbg[80];
      snprintf(dbg, sizeof dbg, "Building name too long: %s", s);
      continue;
    }
    bool taken = false;
    for (int i = 0; i < GM_GEB_INST && !taken; ++i) {
      const GebaeudeInst& o = lpGebaeudeINST[i];
      // Skips the building itself and free records, whose leftover names do not count as taken.
      taken = &o != g && o.Prot && strncmp(o.Name, s, sizeof o.Name) == 0;
    }
    if (!taken) cand[n++] = s;
  }
  // RandomInt is called only with at least one candidate, and this choice replaces the generic
  // name.
  if (n > 0) snprintf(g->Name, sizeof g->Name, "%s", cand[RandomInt(n)]);
}

// ------------------------------------------------------------ creation

static const uint16_t kStartWaren[][11] = {
    {41, 468, 341, 342},
    {42, 468, 341, 342, 344, 343},
    {43, 468, 341, 342, 344, 343, 345, 346},
    {50, 469, 347, 348},
    {51, 469, 347, 348, 349, 350},
    {52, 469, 347, 348, 349, 350, 352, 351},
    {33, 471, 365, 366},
    {34, 471, 365, 366, 367, 368},
    {35, 471, 365, 366, 367, 368, 369, 370},
    {23, 472, 371, 372},
    {24, 472, 371, 372, 373, 375},
    {25, 472, 371, 372, 373, 375, 376, 374},
    {47, 470, 353, 354},
    {48, 470, 353, 354, 355, 356},
    {49, 470, 353, 354, 355, 356, 357, 358},
    {53, 473, 377, 378},
    {54, 473, 377, 378, 379, 380},
    {55, 473, 377, 378, 379, 380, 381, 382},
    {20, 474, 359, 360},
    {21, 474, 359, 360, 361, 362},
    {22, 474, 359, 360, 361, 362, 363, 364},
    {31, 461},
    {0},
};

// Searches the start goods in reverse: which building prototypes begin with this object. The break
// ends only the inner loop, so each row adds its building once; max bounds the output.
int gm_GetStartWarenGebaeude(int obj_prot, int* out, int max) {
  int n = 0;
  for (int r = 0; kStartWaren[r][0] && n < max; ++r)
    for (int k = 1; k < 11 && kStartWaren[r][k]; ++k)
      if (kStartWaren[r][k] == obj_prot) {
        out[n++] = kStartWaren[r][0];
        break;
      }
  return n;
}

// Puts the start goods of the building's prototype into its goods box. It needs the box to exist,
// so it runs after the rooms are built, and it does nothing without one.
void gm_CreateStartWaren(GebaeudeInst* g) {
  if (!g) return;
  for (int r = 0; kStartWaren[r][0]; ++r) {
    if (kStartWaren[r][0] != g->Prot) continue;
    ObjektInst* box = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_GOODS, GM_OK_DEEP);
    if (!box) return;
    for (int k = 1; k < 11; ++k) {
      int p = kStartWaren[r][k];
      if (!p) break;
      bool present = false;
      // Goods already in the box are not created again, so a repeated call adds no duplicates.
      for (ObjektInst* o = gm_FirstChild(box); o; o = gm_NextObjekt(o)) present |= o->ObjProt == p;
      if (!present) gm_CreateObjekt(box->ObjID, p, 2);
    }
    return;
  }
}

// Slot counts of a stock 42 (step 2 of the room set-up).
static void init_stock(ObjektInst* stock, const GebaeudeProt& gp) {
  stock->Werte[0] = gp.LagerRoh >= 2 ? gp.LagerRoh : 2;
  stock->Werte[1] = gp.LagerProd >= 2 ? gp.LagerProd : 2;
  // A building with general storage alone gets that number in the first field, replacing the
  // minimum of 2 set above; the second field stays 2.
  if (gp.LagerRoh == 0 && gp.LagerProd == 0 && gp.LagerAllg != 0) stock->Werte[0] = gp.LagerAllg;
}

// Applies the prototype's storage sizes to the stock and the general store of a finished building.
// Returns the general store, or null if the building has none, even when a stock was set.
ObjektInst* gm_InitLagerSlots(GebaeudeInst* g) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) return nullptr;
  if (ObjektInst* st = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_STOCK, GM_OK_DEEP))
    init_stock(st, *gp);
  ObjektInst* gs = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP);
  // Here LagerAllg is taken as it is. A value of 4 replaces the 6 that gm_AllocRaum gave the store
  // as a minimum.
  if (gs && gp->LagerRoh == 0 && gp->LagerProd == 0 && gp->LagerAllg != 0)
    gs->Werte[0] = gp->LagerAllg;
  return gs;
}

ObjektInst* gm_AllocRaum(GebaeudeInst* g, int room) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) return nullptr;
  // Refuses a new room unless more than 64 object records are free, because a room brings its
  // contents with it and should not run out of records halfway.
  if (gm_LiveObjekte >= GM_OBJ_INST - 64) {
    err_Message("gm_AllocRaum(): Too many objects, fewer than 64 records are free");
    return nullptr;
  }
  ObjektInst* r = gm_CreateObjekt(g->GebID, room, 1);
  if (!r) return nullptr;
  int s = 0;
  // Looks for the room's own entry. 0xFFFF is a gap and must be tested first, since masking it
  // would give 0x7FFF and not an empty value; 0 ends the list.
  while (s < 64 && gp->Slots[s] != 0 && (gp->Slots[s] == 0xFFFF || (gp->Slots[s] & 0x7FFF) != room))
    ++s;
  if (s < 64 && gp->Slots[s] != 0) {
    for (int k = s + 1; k < 64; ++k) {
      uint16_t v = gp->Slots[k];
      if (v == 0) break;
      if (v == 0xFFFF) continue;
      // The next room entry ends this room's contents. For the order room A, x, y, room B, z,
      // building A creates x and y but not z.
      if (is_room_kind(kind_of_slot(v))) break;
      if (v & 0x8000) gm_CreateObjekt(r->ObjID, v & 0x7FFF, 1);
    }
  }
  if (ObjektInst* st = gm_FindFirstObjekt(gm_ListOf(r), 1, GM_OK_PROT, OBJ_STOCK)) {
    st->Menge = 2;
    st->HolderID = g->GebID;
    init_stock(st, *gp);
  }
  if (ObjektInst* gs = gm_FindFirstObjekt(gm_ListOf(r), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP)) {
    gs->Menge = 2;
    gs->HolderID = r->ObjID;
    gs->Werte[0] = gp->LagerRoh >= 6 ? gp->LagerRoh : 6;
    gs->Werte[1] = gp->LagerProd >= 6 ? gp->LagerProd : 6;
    // With neither raw nor product storage, the first field follows LagerAllg, again with a
    // minimum of 6.
    if (gp->LagerRoh == 0 && gp->LagerProd == 0) gs->Werte[0] = gp->LagerAllg >= 6 ? gp->LagerAllg : 6;
  }
  // Market stands override the sizes just set with 12 and 0, so this must come after the general
  // store set-up. They also get a goods box filled with the stand's goods for the current town.
  if (room >= OBJ_STAND_FIRST && room <= OBJ_STAND_LAST) {
    ObjektInst* gs = gm_FindFirstObjekt(gm_ListOf(r), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP);
    if (gs) {
      gs->Werte[0] = 12;
      gs->Werte[1] = 0;
      gs->Menge = 3;
    } else {
      err_Message("gm_AllocRaum(): ob_LAGERFLAECHE_ALLGEMEIN is missing in ob_MARKTSTAND!");
    }
    if (ObjektInst* box = gm_CreateObjekt(r->ObjID, OBJ_GOODS, 1)) {
      uint16_t goods[16];
      int n = gm_GetStandGoods(gm_CurrentTown, room, goods, 16);
      // The test against 16 holds the loop inside the array even if the returned count is larger.
      for (int i = 0; i < n && i < 16; ++i) gm_CreateObjekt(box->ObjID, goods[i], 1);
    }
  }
  return r;
}

// Outside sites use their outer room and type 4 its hideout, since the general rule passes over
// outer rooms. Other types take the first object of kind 2 directly in the building's list; the
// order of creation therefore matters.
ObjektInst* gm_GetGebaeudeHauptraum(GebaeudeInst* g) {
  int t = gm_GebTyp(g);
  if (t < 0) return nullptr;
  if (gm_IsSpecialGebaeudeType(t)) return gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, OBJ_OUTER_ROOM);
  if (t == 4) return gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, OBJ_HIDEOUT);
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o))
    if (gm_ObjKind(o->ObjProt) == 2 && o->ObjProt != OBJ_OUTER_ROOM) return o;
  return nullptr;
}

ObjektInst* gm_GetGebaeudeMainObjekt(GebaeudeInst* g) {
  int t = gm_GebTyp(g);
  if (t < 0) return nullptr;
  int cat = gm_GetGebaeudeCategory(t);
  // Types 22 and 4 prefer a particular object. If it is not found, the search goes on to the slot
  // list below.
  if (cat == 1 || cat == 7 || cat == 8) {
    if (t == 22)
      if (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_MAIN_22, GM_OK_DEEP)) return o;
    if (t == 4)
      if (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_HIDEOUT, GM_OK_DEEP)) return o;
  }
  if (cat == 4) return gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 247, GM_OK_DEEP);
  // Every outside site, the robbers' camps among them, not only category 2.
  if (gm_IsSpecialGebaeudeType(t)) return gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, OBJ_OUTER_ROOM);
  // No null check is needed, because a type of 0 or more already proves that the prototype exists.
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  for (int s = 0; s < 64 && gp->Slots[s]; ++s) {
    uint16_t v = gp->Slots[s];
    if (v == 0xFFFF) continue;
    int p = v & 0x7FFF;
    // Only the first suitable room entry counts. If that room has not been built, the result is
    // null and later entries are not tried.
    if (gm_ObjKind(p) == 2 && p != OBJ_OUTER_ROOM)
      return gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, p, GM_OK_DEEP);
  }
  return nullptr;
}

// Takes a free record, fills in the defaults and builds rooms and loose objects from the slot
// list. The main room, per-prototype data, storage sizes and start goods follow in that order, as
// they rely on the objects already being there. Returns null for an unknown prototype or a full
// table.
GebaeudeInst* gm_CreateGebaeude(int prot, uint16_t slot) {
  const GebaeudeProt* gp = gm_GebProt(prot);
  if (!gp || !lpObjektePROT || prot == 0) return nullptr;
  GebaeudeInst* g = gm_AllocGebaeudeSlot();
  if (!g) {
    err_Message("gm_CreateGebaeude(): Too many buildings, the building table is full");
    return nullptr;
  }
  // Clears what is left of an earlier building, and leaves the Daten bytes at zero for the
  // prototypes that set none of them below.
  memset(g, 0, sizeof *g);
  g->Prot = static_cast<uint8_t>(prot);
  g->GebID = gm_TakeId();
  g->Owner = slot;
  g->Occupant = slot;
  g->Budget = 32000;
  g->Lohnniveau = 100;
  g->Arbeitstempo = 2;
  g->Preisniveau = 100;
  g->Preisfaktor = 1.0f;
  g->Zustand = 100;
  g->Rauch = -1;
  g->Meister[0] = 1;
  g->Meister[3] = 0xFFFFFFFFu;
  give_name(g);
  bool rooms = false;
  for (int s = 0; s < 64; ++s) {
    uint16_t v = gp->Slots[s];
    if (v == 0) break;
    if (v == 0xFFFF) continue;
    bool room = is_room_kind(kind_of_slot(v));
    // Set even for a room that is not built at creation. The loose entries after it belong to that
    // room, and must not end up directly in the building.
    if (room) rooms = true;
    if (!(v & 0x8000)) continue;
    // gm_AllocRaum creates the room's contents itself. Entries after a room are therefore skipped
    // here, or they would exist twice.
    if (room) gm_AllocRaum(g, v & 0x7FFF);
    else if (!rooms) gm_CreateObjekt(g->GebID, v & 0x7FFF, 1);
  }
  ObjektInst* main = nullptr;
  // A first choice of main room, which gm_GetGebaeudeHauptraum replaces if it finds one, and
  // prototype 38 replaces in turn.
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o && !main; o = gm_NextObjekt(o))
    if (gm_ObjKind(o->ObjProt) == 2 && o->ObjProt != OBJ_OUTER_ROOM) main = o;
  if (ObjektInst* h = gm_GetGebaeudeHauptraum(g)) main = h;
  if (main) g->Hauptraum = main->ObjProt;
  if (prot == 38) g->Hauptraum = OBJ_ROOM_38;
  if (gm_IsSpecialGebaeudeType(gp->Typ)) g->Weg = 5000;
  if (prot >= 4 && prot <= 7) {
    PlayerRecord* p = gm_GetPlayerBySlot(slot);
    // The first int32 of the data holds the ID of the player in the given slot, or -1 without one;
    // the creation time follows at offset 4.
    gm_SetI32(g->Daten, 0, p ? p->PlayerID : -1);
    memcpy(g->Daten + 4, &gm_Now, sizeof gm_Now);
  } else if (prot >= 11 && prot <= 13) {
    gm_SetI32(g->Daten, 0, -1);
  } else if (prot >= 14 && prot <= 16) {
    gm_SetI32(g->Daten, 0, 10);
    gm_SetI32(g->Daten, 4, 3);
    gm_SetI32(g->Daten, 8, 5);
  } else if (prot >= 20 && prot <= 22) {
    if (ObjektInst* svc = gm_CreateObjekt(g->GebID, OBJ_SERVICE, 1)) {
      gm_SetI32(svc->Werte, 2, -1);
      svc->Werte[0] = 255;
      svc->Werte[1] = 255;
      svc->Werte[6] = 0;
    }
  } else if (prot >= 30 && prot <= 32) {
    if (prot == 30) {
      int idx = static_cast<int>(g - lpGebaeudeINST);
      PlantRecord* pm = static_cast<PlantRecord*>(
          m_alloc_debug(sizeof(PlantRecord) * GM_PLANT_RECORDS, "q4_gm:PlantMap"));
      if (pm) {
        // A stage of 255 marks every record as unplanted.
        for (int i = 0; i < GM_PLANT_RECORDS; ++i) pm[i].stage = 255;
        s_PlantMaps[idx] = pm;
        // Stored only when the allocation succeeded; otherwise the number stays 0 and
        // gm_GetPlantMap returns null.
        gm_SetI32(g->Daten, 12, idx + 1);
      }
    }
    g->Weg = 100;
    g->Preisfaktor = 0.8f;
  } else if (prot >= 53 && prot <= 55) {
    memset(g->Daten, 0, 12);
  } else if (prot == 71) {
    g->Weg = 80000;
  }
  gm_InitLagerSlots(g);
  gm_CreateStartWaren(g);
  return g;
}

// Releases everything that refers to the building before clearing the record. Returns -1 for null,
// -2 for a record already free and 0 on success.
int gm_RemoveGebaeude(GebaeudeInst* g) {
  if (!g) return -1;
  if (!g->Prot) return -2;
  int idx = static_cast<int>(g - lpGebaeudeINST);
  // Must happen while Prot is still set, since it tells whether the building has a plant map.
  if (g->Prot == 30 && s_PlantMaps[idx]) {
    m_free(s_PlantMaps[idx]);
    s_PlantMaps[idx] = nullptr;
  }
  // Players hold handles to their workplace and home. Both are cleared, or they would refer to the
  // next building placed in this record.
  gm_Handle h = gm_GebHandle(g);
  for (auto& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT) continue;
    if (p.Arbeitsplatz == h) p.Arbeitsplatz = 0;
    if (p.Wohnung == h) p.Wohnung = 0;
  }
  // Frees the objects before the memset, which would wipe the list that leads to them.
  gm_FreeObjektList(gm_ListOf(g));
  memset(g, 0, sizeof *g);
  return 0;
}

// ------------------------------------------------------------ search

static struct {
  bool active, has_prot, has_id, has_owner, has_occ, has_type, all;
  int prot, owner, occ, type, index;
  int32_t id;
} B;

GebaeudeInst* gm_FindNextGebaeude() {
  if (!B.active || !lpGebaeudeINST) return nullptr;
  // Without a condition and without GM_GK_ALL the search ends at once instead of returning every
  // building.
  if (!(B.has_prot || B.has_id || B.has_owner || B.has_occ || B.has_type || B.all)) {
    B.active = false;
    return nullptr;
  }
  while (B.index < GM_GEB_INST) {
    // The index moves on before the tests, so the next call resumes behind the building returned
    // here.
    GebaeudeInst* g = &lpGebaeudeINST[B.index++];
    if (!g->Prot) continue;
    if (B.has_prot && g->Prot != B.prot) continue;
    if (B.has_id && g->GebID != B.id) continue;
    if (B.has_owner && g->Owner != B.owner) continue;
    if (B.has_occ && g->Occupant != B.occ) continue;
    if (B.has_type && gm_GebTyp(g) != B.type) continue;
    return g;
  }
  B.active = false;
  return nullptr;
}

// Expects n keys, each followed by its value except GM_GK_ALL, which takes none. The wildcards
// 255, -1 and 0x7FFF switch their condition off; if only wildcards are given, nothing is found.
GebaeudeInst* gm_FindFirstGebaeude(int n, ...) {
  B = {};
  va_list ap;
  va_start(ap, n);
  for (int i = 0; i < n; ++i) {
    switch (va_arg(ap, int)) {
      case GM_GK_PROT: B.prot = va_arg(ap, int) & 0xFF; B.has_prot = B.prot != 255; break;
      case GM_GK_ID: B.id = va_arg(ap, int32_t); B.has_id = B.id != -1; break;
      // The text is not compared, but it has to be fetched so that the following keys are read
      // from the right place.
      case GM_GK_TEXT: (void)va_arg(ap, const char*); break;
      case GM_GK_OWNER: B.owner = va_arg(ap, int) & 0xFFFF; B.has_owner = B.owner != 0x7FFF; break;
      case GM_GK_OCCUPANT: B.occ = va_arg(ap, int) & 0xFFFF; B.has_occ = B.occ != 0x7FFF; break;
      case GM_GK_TYPE: B.type = va_arg(ap, int) & 0xFF; B.has_type = B.type != 255; break;
      case GM_GK_ALL: B.all = true; break;
      default: break;
    }
  }
  va_end(ap);
  B.active = true;
  return gm_FindNextGebaeude();
}

// ----------------------------------------------------- owner and staff

void gm_SetGebaeudeOwner(GebaeudeInst* g, uint16_t owner, uint16_t occupant) {
  if (!g || !g->Prot) return;
  g->Owner = owner;
  // Only the owner changes then. Occupant, homes, carts and pennant all stay as they are.
  if (occupant == GM_NO_SLOT) return;
  gm_Handle h = gm_GebHandle(g);
  // The former occupant loses this home before the new one is entered. If both are the same
  // person, the home is assigned again below when the rules allow.
  if (PlayerRecord* old = gm_GetPlayerBySlot(g->Occupant))
    if (old->Wohnung == h) old->Wohnung = 0;
  g->Occupant = occupant;
  PlayerRecord* p = gm_GetPlayerBySlot(occupant);
  int t = gm_GebTyp(g);
  if (t == 2) {
    // Reads g->Occupant, so it has to follow the assignment above.
    gm_UpdateWohnungDeko(g);
    if (p) {
      GebaeudeInst* cur = gm_GetResidence(p);
      // A person moves in only if he has no home or the new one has an equal or higher prototype
      // number: from 5 to 6 he moves, from 6 to 5 he stays.
      if (!cur || cur->Prot <= g->Prot) p->Wohnung = h;
    }
  }
  if (p && (p->Kind == 6 || p->Kind == 7)) {
    // When a human player takes over, another person acting as master steps down: his worker class
    // and state bit 0 are cleared. In types 5 and 9 he loses the workplace too.
    if (PlayerRecord* w = gm_FindPlayerByGebaeude(g)) {
      if (w != p) {
        w->ArbeiterKlasse = 0;
        w->MeisterState[0] &= ~1;
        if (t == 5 || t == 9) w->Arbeitsplatz = 0;
      }
    }
  }
  for (int i = 0; lpObjekteINST && i < GM_OBJ_INST; ++i) {
    ObjektInst* o = &lpObjekteINST[i];
    // Carts store their building's ID in the first int32 of Werte. Each cart, and its first child,
    // follows the new occupant; without one the owner becomes -1.
    if (!o->ObjProt || gm_ObjKind(o->ObjProt) != KIND_CART || gm_GetI32(o->Werte, 0) != g->GebID) continue;
    o->OwnerID = p ? p->PlayerID : -1;
    if (ObjektInst* c = gm_FirstChild(o)) c->OwnerID = o->OwnerID;
    if (o->Figur) ch_SetCartTexture(o->Figur, gm_CartTextureSet(p));
  }
  // The old pennant is removed in every case. A new one appears only for persons of kind 5 to 7
  // other than the town's owner, and only if the building stands in the scene.
  sv_RemoveWimpel(g->GebID);
  if (p && p->PlayerID != gm_StadtHerr && p->Kind >= 5 && p->Kind <= 7 && g->SceneObj)
    sv_AddWimpel(g->GebID, p->PlayerID);
}

// Sends payment, change of owner and home as one command group. Returns -1 if a person or building
// is unknown or the group cannot begin; after that there is no early return, so the group is
// closed on every path.
int gm_BuyGebaeude(int32_t geb_id, int32_t buyer_id, int32_t price, int32_t handlung_id, int flag) {
  GebaeudeInst* g = gm_GetGebaeudeById(geb_id);
  PlayerRecord* buyer = gm_GetPlayerById(buyer_id);
  if (!g || !buyer) {
    err_Messagef("gm_BuyGebaeude(): unknown building %i or buyer %i", geb_id, buyer_id);
    return -1;
  }
  int coin_town = gm_CurrentTown;
  if (cm_RequestGroupBegin("buy_building") < 0) return -1;
  if (g->Owner == GM_NO_SLOT) {
    // With no owner there is nobody to receive the money, so it leaves the buyer for destination
    // -1.
    cm_RequestMoveWare(-1, buyer_id, coin_town, price);
  } else {
    PlayerRecord* owner = gm_GetPlayerBySlot(g->Owner);
    int32_t owner_id = owner ? owner->PlayerID : -1;
    he_MessageBox(owner_id, 5122, geb_id, "_NACHRICHTEN_HS_30");
    cm_RequestForceMoveWare(owner_id, buyer_id, coin_town, price);
  }
  cm_RequestSetGebOwner(geb_id, buyer_id, buyer_id);
  if (flag && gm_GebTyp(g) == 2) cm_RequestSetWohnung(buyer_id, geb_id);
  // The sale is over with the purchase: left running, it would go on
  // drawing buyers and sell the building away from its new owner.
  if (handlung_id > 0) he_EndNow(handlung_id);
  cm_RequestSetFieldBits(geb_id, offsetof(GebaeudeInst, Flags), 2, 0, 2);
  return cm_RequestGroupEnd("buy_building");
}

// Sorts all persons with this workplace into workers, master and others. A person is tested
// against the two worker classes first, and one who finds a class list full falls through to the
// later tests.
int gm_GetGebaeudePersonal(const GebaeudeInst* g, gm_Personal* out) {
  memset(out, 0, sizeof *out);
  for (auto& s : out->worker1) s = GM_NO_SLOT;
  for (auto& s : out->worker2) s = GM_NO_SLOT;
  for (auto& s : out->other) s = GM_NO_SLOT;
  out->master = GM_NO_SLOT;
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) return 0;
  gm_Handle h = gm_GebHandle(g);
  int allowed = 0;
  while (allowed < 6 && gp->Berufe[allowed]) ++allowed;
  int n1 = 0, n2 = 0, n3 = 0;
  for (auto& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || p.Arbeitsplatz != h) continue;
    if (p.ArbeiterKlasse && p.ArbeiterKlasse == gp->ArbeiterKlasse[0] && n1 < 12) {
      out->worker1[n1++] = p.Slot;
    } else if (p.ArbeiterKlasse && p.ArbeiterKlasse == gp->ArbeiterKlasse[1] && n2 < 12) {
      out->worker2[n2++] = p.Slot;
    } else if (allowed >= 2 && p.Beruf && (p.Beruf == gp->Berufe[0] || p.Beruf == gp->Berufe[1])) {
      out->master = p.Slot;
    } else if (n3 < 12) {
      out->other[n3++] = p.Slot;
    } else {
      // Persons who fit in no list are not counted.
      continue;
    }
    ++out->count;
  }
  return out->count;
}

// The profession list ends at the first 0 or after six entries. Code 0 is refused at once and
// never matches that end mark.
static bool code_allowed(const GebaeudeProt& gp, int code) {
  if (!code) return false;
  for (int i = 0; i < 6 && gp.Berufe[i]; ++i)
    if (gp.Berufe[i] == code) return true;
  return false;
}

// Returns 1 for allowed, 0 for refused and 2 for not this building but possibly another step: a
// different prototype of the same type fits the person's code, or his Stand is still too low.
int gm_CheckGebaeudeErlaubnis(int prot, uint16_t slot) {
  const GebaeudeProt* gp = gm_GebProt(prot);
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p || !gp) return 0;
  if (gm_Opt.god_mode && (p->Kind == 6 || p->Kind == 7)) return 1;
  int code = gm_GetPlayerCodeInGroup(slot, gm_GetTypeGroup(gp->Typ));
  switch (gm_GetGebaeudeCategory(gp->Typ)) {
    case 1: case 7: case 8: {
      if (code_allowed(*gp, code)) return 1;
      for (int i = 0; i < GM_GEB_PROTS; ++i)
        if (i != prot && lpGebaeudePROT[i].Typ == gp->Typ && code_allowed(lpGebaeudePROT[i], code))
          return 2;
      return 0;
    }
    case 2: return 0;
    case 3:
      if (p->Beruf == 15 && (gp->Typ == 1 || gp->Typ == 6 || gp->Typ == 15)) return 1;
      if (p->Beruf == 10 && gp->Typ == 3) return 1;
      return 0;
    case 4: return code_allowed(*gp, code) ? 1 : 0;
    case 6:
      if (prot == 4) return p->Stand == 0 ? 2 : 1;
      // Prototype 5 needs a Stand of 3, 6 needs 4 and 7 needs 5; anything lower gives 2.
      if (prot >= 5 && prot <= 7) return p->Stand < prot - 2 ? 2 : 1;
      return 1;
    default: return 1;
  }
}

// The masks are sets of rights: the owner's, the occupant's and an office's
// rights are joined bit by bit. Added as numbers they overlap and carry, and
// a person who owns and occupies his hideout lost the right to enter it.
int32_t gm_GetGebaeudeAccessFlags(uint16_t slot, GebaeudeInst* g, ObjektInst* o, PlayerRecord* p) {
  int32_t m = 0;
  int op = o ? o->ObjProt : 0;
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (gp) {
    bool O = g->Owner == slot, U = g->Occupant == slot;
    PlayerRecord* sp = gm_GetPlayerBySlot(slot);
    int amt = sp ? sp->Amt : 0;
    bool allowed = code_allowed(*gp, gm_GetPlayerCodeInGroup(slot, gm_GetTypeGroup(gp->Typ)));
    int t = gp->Typ;
    // Offices 13 to 15 bring 0x702, and the office named by the caller adds 0x30. With 15 as that
    // office, its holder gets 0x732.
    auto office_bits = [&](int extra_office) {
      int32_t b = 0;
      if (amt >= 13 && amt <= 15) b |= 0x702;
      if (amt == extra_office) b |= 0x30;
      return b;
    };
    switch (t) {
      case 1: case 15:
        m = 0x5081 | office_bits(15);
        if (op == 276 && !amt) m &= ~0x4001;
        break;
      case 3:
        m = office_bits(10);
        if (op == 276 && !amt) m &= ~0x4001;
        break;
      // Owner and occupant together get 0x3C | 0x5661 = 0x567D. Both contain 0x20, which addition
      // would have carried into 0x569D.
      case 2: m = (O ? 0x3C : 0) | (U ? 0x5661 : 0); break;
      case 4: case 19:
        m = (O ? 0x50BD : 0);
        if (U) m |= allowed ? 0x66E1 : 0x44E1;
        break;
      case 6: m = (O ? 0x503D : 0x5001) | (U ? 0x1660 : 0) | (amt == 15 ? 0x30 : 0); break;
      case 7: {
        // Everyone starts with the visitor's bits, and owning or occupying adds to them. The
        // objects 229 and 230 already give a visitor 0x1000.
        int32_t h = (op == 229 || op == 230) ? 0x1001 : 1;
        if (O) h |= 0x103C;
        if (U) m = h | (allowed ? 0x6660 : 0x4460);
        else m = (o && op != 243) ? h | 0x5000 : h;
        break;
      }
      case 9: m = (O ? 0x403D : 1); if (U) m |= allowed ? 0x76E1 : 0x54E1; break;
      case 10: m = 1; break;
      case 11: case 12: case 13: case 17:
        // An object inside gives an outsider nothing, while the site itself and its occupant start
        // from 0x4081. An owner still receives his bits in the next line.
        m = (o && !U) ? 0 : 0x4081;
        if (O) m |= 0x403C;
        if (U) m |= 0x1670;
        break;
      case 16: m = (U ? (allowed ? 0x76E1 : 0x54E1) : 0) | (O ? 0x3C : 0); break;
      case 23: case 24: case 25: case 26: {
        int hall = sp ? sp->Zunft : 0;
        // Zunft numbers run parallel to the types: 30 belongs to type 23 and 33 to type 26. Type
        // 23 also grants the member rights to Zunft 31.
        m = (hall == t + 7) ? 0x52F1 : 0x5081;
        if (t == 23 && hall != 30) m = (hall == 31) ? 0x52F1 : 0x5081;
        break;
      }
      case 28: {
        if (sp && gm_GetProfessionGroup(sp->Beruf) == 8) m = 1;
        else if (gm_FindFirstGebaeude(2, GM_GK_TYPE, 9, GM_GK_OCCUPANT, slot)) m = 1;
        break;
      }
      case 5: case 8: case 14: case 18: case 20: case 21: case 22: {
        int32_t h = O ? 0x10BD : 0x81;
        if (U) h |= (allowed ? 0x2660 : 0x460) | 0x4000;
        if (op == 288) h |= 0x1000;
        m = h;
        break;
      }
      default: m = 0; break;
    }
  } else if (p) {
    // Without a building, a person is reachable only for the occupant of the building he works in.
    GebaeudeInst* w = gm_GetWorkplace(p);
    m = (w && w->Occupant == slot) ? 0x800 : 0;
  } else if (o) {
    m = gm_ObjKind(op) == 6 ? 0x4001 : 1;
    // Object prototypes outside 145 to 151 are not restricted, so all bits are set.
    if (op < 145 || op > 151) m = -1;
  }
  if (o) {
    if (op == 288) m |= 0x5000;
    if (op == OBJ_MAIN_22) m |= 0x4000;
  }
  // God mode gives all bits, except bit 0 in buildings of type 3. It comes after the object bits
  // so that it replaces them.
  if (gm_Opt.god_mode) m = !gp ? -1 : (gp->Typ == 3 ? -2 : -1);
  // Comes last so that it beats every rule above, god mode included: a building without an
  // occupant gives no rights.
  if (gp && g->Occupant == GM_NO_SLOT) m = 0;
  return m;
}

// Gives -1 for anything that is not a room and for rooms without an entry; otherwise the table
// number is counted from the base.
int gm_GetGrundrissIcon(const ObjektInst* o) {
  static const int16_t kIcons[][2] = {
      {19, 1},   {84, 2},   {21, 4},   {24, 13},  {20, 9},   {22, 24},  {23, 15},  {55, 0},
      {18, 25},  {9, 1},    {207, 32}, {214, 27}, {221, 31}, {288, 10}, {302, 28}, {270, 29},
      {272, 1},  {276, 30}, {313, 30}, {312, 1},  {311, 29}, {242, 14}, {230, 33}, {229, 33},
      {240, 11}, {247, 28}, {183, 21}, {186, 26}, {187, 5},  {77, 7},   {92, 20},  {96, 18},
      {101, 26}, {325, 2},  {326, 21}, {332, 22}, {116, 32}, {133, 32}, {280, 32}, {155, 32},
      {165, 28}, {243, 34}, {44, 32},  {45, 32},  {51, 32}};
  if (!o || !is_room_kind(gm_ObjKind(o->ObjProt))) return -1;
  for (auto& e : kIcons)
    if (e[0] == o->ObjProt) return gm_GrundrissIconBase + e[1];
  return -1;
}

// ------------------------------------------------------------ decorations

void gm_GetTalentDekoNumbers(const PlayerRecord* p, int out[5]) {
  for (int i = 0; i < 5; ++i) {
    int t = p ? p->Talente[i] : 0;
    // Each talent has its own block of object numbers, six apart, and advances one step per 42
    // points. Talent 1 with 100 points gives round(1.88) = 2, so 2 + 6 + 383 = 391. A talent of 0
    // gives 0.
    out[i] = t ? static_cast<int>(std::lround(t * 0.023809524 - 0.5)) + 6 * i + 383 : 0;
  }
}

void gm_ShowTalentObjekte(GebaeudeInst* residence, ObjektInst* room, uint16_t slot) {
  if (!residence || !room) return;
  int deko[5];
  gm_GetTalentDekoNumbers(gm_GetPlayerBySlot(slot), deko);
  sv_ShowDekoObjekte(residence->GebID, room->ObjID, deko);
}

void gm_UpdateWohnungDeko(GebaeudeInst* g) {
  if (gm_GebTyp(g) != 2) return;
  int n = 0;
  // Decorates every room of kind 2 from the occupant's talents, stopping after 32 rooms.
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o && n < 32; o = gm_NextObjekt(o))
    if (gm_ObjKind(o->ObjProt) == 2) {
      gm_ShowTalentObjekte(g, o, g->Occupant);
      ++n;
    }
}

// ------------------------------------------------------------ condition

int gm_GetGebaeudeCondition(const GebaeudeInst* g) { return g ? g->Zustand : 0; }

// Sends the change as an increment after limiting it, then sends the removal if the condition
// reaches 0. It works with the condition read at the start, so the result does not depend on when
// the commands run.
void gm_ChangeGebaeudeZustand(GebaeudeInst* g, int delta) {
  if (!g || !g->Prot) return;
  int c = g->Zustand;
  // Limits the step, not the result: at condition 8 a delta of -20 becomes -8, and at 95 a delta
  // of 10 becomes 5. The byte addition in gm_ExecFieldAdd has no limits of its own.
  if (c + delta < 0) delta = -c;
  if (c + delta > 100) delta = 100 - c;
  int8_t d = static_cast<int8_t>(delta);
  if (cm_BeginFieldPatch(g, g->GebID)) {
    cm_AddFieldIncrement(1, 1, offsetof(GebaeudeInst, Zustand), &d);
    cm_RequestAddFields();
  }
  int t = gm_GebTyp(g);
  // These types stay standing at condition 0, and nobody is told.
  if (c + delta != 0 || t == 6 || t == 10 || t == 15 || t == 16 || t >= 23) return;
  PlayerRecord* occ = gm_GetPlayerBySlot(g->Occupant);
  // The messages go out before the removal is requested, since they name the building by its ID.
  for (auto& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || (p.Kind != 6 && p.Kind != 7)) continue;
    if (&p == occ) he_MessageBox(p.PlayerID, 6249, g->GebID, "_NACHRICHTEN_HS_66");
    else he_MessageBox(p.PlayerID, 6248, g->GebID, "_NACHRICHTEN_HS_67");
  }
  cm_RequestRemoveGebaeude(g->GebID);
}

int gm_GetGebaeudeClass(const GebaeudeInst* g) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  return gp ? gp->Level : 0;
}

// The class of g sets how high the other may be: 1 allows up to 1, 2 up to 2 and 3 up to 7. Any
// other class allows only 0, which is also the result for a missing building.
bool gm_CheckLevelForClass(const GebaeudeInst* g, const GebaeudeInst* other) {
  int l = gm_GetGebaeudeClass(g), o = gm_GetGebaeudeClass(other);
  switch (l) {
    case 1: return o < 2;
    case 2: return o < 3;
    case 3: return o <= 7;
    default: return o <= 0;
  }
}

int gm_GetGebaeudeSlotValue(GebaeudeInst* g, int cls, bool scaled) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) return 0;
  int sum = 0;
  int used = gp->UsedSlots > 64 ? 64 : gp->UsedSlots;
  for (int s = 0; s < used; ++s) {
    uint16_t v = gp->Slots[s];
    if (v == 0 || v == 0xFFFF || gp->SlotClass[s] != cls) continue;
    // A slot counts as soon as its object is found anywhere in the building. Two slots with the
    // same prototype both count, even if only one such object exists.
    if (gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, v & 0x7FFF, GM_OK_DEEP)) sum += gp->SlotValue[s];
  }
  // Divides by 100.0 so that lround can round: 45 at condition 50 gives 22.5 and so 23, where
  // integer division would give 22.
  if (scaled) return static_cast<int>(std::lround(sum * g->Zustand / 100.0));
  return sum;
}

// The same sum as gm_GetGebaeudeSlotValue, but for a building with every slot filled and no wear.
int gm_GetProtSlotValue(int prot, int cls) {
  const GebaeudeProt* gp = gm_GebProt(prot);
  if (!gp) return 0;
  int sum = 0;
  int used = gp->UsedSlots > 64 ? 64 : gp->UsedSlots;
  for (int s = 0; s < used; ++s)
    if (gp->Slots[s] && gp->Slots[s] != 0xFFFF && gp->SlotClass[s] == cls) sum += gp->SlotValue[s];
  return sum;
}

// Lists the slot entries after the object's own up to the next room, leaving out decorations.
// Since out has no size argument, the caller must provide room for 63 entries.
int gm_GetSlotProducts(const GebaeudeInst* g, const ObjektInst* o, uint16_t* out) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp || !o) return 0;
  int s = 0;
  while (s < 64 && gp->Slots[s] && (gp->Slots[s] == 0xFFFF || (gp->Slots[s] & 0x7FFF) != o->ObjProt)) ++s;
  if (s >= 64 || !gp->Slots[s]) return 0;
  int n = 0;
  for (int k = s + 1; k < 64 && gp->Slots[k]; ++k) {
    uint16_t v = gp->Slots[k];
    if (v == 0xFFFF) continue;
    int kind = kind_of_slot(v);
    if (is_room_kind(kind)) break;
    if (kind != KIND_DECO) out[n++] = v & 0x7FFF;
  }
  return n;
}

// ------------------------------------------------------------ town buildings

GebaeudeInst* gm_GetKontorOfTown(int town) {
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot == 71 && gm_GetI32(g->Daten, 0) == town) return g;
  }
  return nullptr;
}

// Returns the first matching building in table order, or null for kinds other than 1 to 5.
GebaeudeInst* gm_GetTownGebaeude(int kind) {
  int t = town_kind_type(kind);
  if (t < 0) return nullptr;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot && gm_GebTyp(&lpGebaeudeINST[i]) == t) return &lpGebaeudeINST[i];
  return nullptr;
}

bool gm_HasTownGebaeude(int kind) { return gm_GetTownGebaeude(kind) != nullptr; }

ObjektInst* gm_GetTreasury(int kind) {
  GebaeudeInst* g = gm_GetTownGebaeude(kind);
  if (!g) return nullptr;
  return gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, kind == 1 ? OBJ_TREASURY : OBJ_HALL_TREASURY,
                            GM_OK_DEEP);
}

// Finds the treasury that pays for an upgrade. For types 23 to 26 the first player of kind 6
// decides through his Zunft, not the building's own type; category 3 uses the town's treasury, and
// other buildings have none.
ObjektInst* gm_GetUpgradeTreasury(GebaeudeInst* g) {
  int t = gm_GebTyp(g);
  if (t >= 23 && t <= 26) {
    PlayerRecord* local = nullptr;
    for (auto& p : gm_Players)
      if (p.Slot != GM_NO_SLOT && p.Kind == 6) {
        local = &p;
        break;
      }
    if (!local || local->Zunft < 30 || local->Zunft > 33) return nullptr;
    // Turns Zunft 30 to 33 into kinds 2 to 5, so 31 gives kind 3, the building of type 24.
    return gm_GetTreasury(local->Zunft - 28);
  }
  if (gm_GetGebaeudeCategory(t) == 3) return gm_GetTreasury(1);
  return nullptr;
}

void gm_PayFromTreasury(int32_t amount) {
  ObjektInst* t = gm_GetTreasury(1);
  if (!t) {
    err_Message("gm_PayFromTreasury(): the town has no treasury");
    return;
  }
  // Destination -1 means that the money leaves the treasury without reaching anyone.
  cm_RequestForceMoveWare(-1, t->ObjID, gm_CurrentTown, amount);
}

// Kerker alone is not enough: a person whose ID stands in the first data field of a type 4
// building does not count as being in the Kerker.
bool gm_IsInKerker(const PlayerRecord* p) {
  if (!p || !p->Kerker) return false;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot && gm_GebTyp(g) == 4 && gm_GetI32(g->Daten, 0) == p->PlayerID) return false;
  }
  return true;
}

void gm_ResetPflanzen() {
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot != 30) continue;
    ObjektInst* box = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_GOODS, GM_OK_DEEP);
    // Only the objects directly in the goods box are set to 2; the plant map is left alone.
    for (ObjektInst* o = box ? gm_FirstChild(box) : nullptr; o; o = gm_NextObjekt(o)) o->Menge = 2;
  }
}

int gm_RemoveGebaeudeObjekt(GebaeudeInst* g, int obj_prot) {
  if (!g) return -3;
  return gm_RemoveObjekt(gm_ListOf(g), obj_prot) == 0 ? 0 : -3;
}

// Multiplies a factor for building and master by one for the staff. With slot value 20, neutral
// sympathy, no human master and tempo 2 the first is 1.2; full vitality and workers all of the
// first class give 1.3, so the result is 1.56. Without known workers it is 0.
float gm_GetGebaeudeEffizienz(GebaeudeInst* g, int n, const int32_t* ids) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) return 0.0f;
  float a = static_cast<float>(gm_GetGebaeudeSlotValue(g, 1, true));
  PlayerRecord* master = gm_FindPlayerByGebaeude(g);
  if (!master) master = gm_GetPlayerBySlot(g->Occupant);
  // Only a human master adds his talent: 252 points are worth about 0.25. If nobody is master, the
  // occupant stands in for him.
  float m = (master && (master->Kind == 6 || master->Kind == 7)) ? master->Talente[1] * 0.000992f : 0.0f;
  PlayerRecord* occ = gm_GetPlayerBySlot(g->Occupant);
  float d = 0, s = 0, e = 0.5f;
  int count = 0, same = 0, symp_n = 0;
  float symp = 0;
  for (int i = 0; i < n; ++i) {
    PlayerRecord* p = gm_GetPlayerById(ids[i]);
    if (!p) continue;
    ++count;
    float r = gm_GetVitalityRatio(p);
    // A negative vitality ratio counts as 0, so one person cannot lower the sum below what the
    // others bring.
    d += r > 0 ? r : 0;
    if (p->ArbeiterKlasse == gp->ArbeiterKlasse[0]) ++same;
    if (occ) {
      int sy = gm_GetSympathy(occ, p);
      if (sy >= 0) {
        symp += sy;
        ++symp_n;
      }
    }
  }
  if (count) {
    d /= count;
    s = 0.3f * same / count;
  }
  // Stays at the neutral 0.5 if no worker has a usable sympathy; the term in the result is then 0.
  if (symp_n) e = symp / symp_n / 100.0f;
  return ((e - 0.5f) * 0.25f + a * 0.01f + 1.0f + m + (g->Arbeitstempo - 2) * 0.1f) * (s + d);
}

// The building nearest to from in 3D among the other buildings that have a
// scene object, are neither outside sites nor the market place and pass the
// filter; none when from itself has no position.
template <typename F>
static GebaeudeInst* nearest_gebaeude(GebaeudeInst* from, F accept) {
  if (!from || !lpGebaeudeINST || !from->SceneObj) return nullptr;
  float p0[3];
  if (!gm_Svc.scene_pos(from->SceneObj, p0)) return nullptr;
  GebaeudeInst* best = nullptr;
  // Also a limit: a building at this distance or farther is never chosen. At equal distance the
  // earlier table entry stays.
  double best_d = 1e8;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || g == from || !g->SceneObj) continue;
    int t = gm_GebTyp(g);
    if (gm_IsSpecialGebaeudeType(t) || gm_IsMarktplatz(t) || !accept(g)) continue;
    float p[3];
    if (!gm_Svc.scene_pos(g->SceneObj, p)) continue;
    double dx = p[0] - p0[0], dy = p[1] - p0[1], dz = p[2] - p0[2];
    double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < best_d) {
      best_d = d;
      best = g;
    }
  }
  return best;
}

GebaeudeInst* gm_FindNearestGebaeudeOfType(GebaeudeInst* from, int type) {
  return nearest_gebaeude(from, [&](const GebaeudeInst* g) { return gm_GebTyp(g) == type; });
}

GebaeudeInst* gm_FindNearestFreeGebaeude(GebaeudeInst* from, int prot) {
  return nearest_gebaeude(
      from, [&](const GebaeudeInst* g) { return g->Prot == prot && g->Occupant == GM_NO_SLOT; });
}

PlantRecord* gm_NewPlantMap(GebaeudeInst* g) {
  // The index comes from pointer arithmetic, so a record outside the table, such as a copy, has to
  // be turned away first.
  if (!g || g->Prot != 30 || !lpGebaeudeINST || g < lpGebaeudeINST || g >= lpGebaeudeINST + GM_GEB_INST)
    return nullptr;
  int idx = static_cast<int>(g - lpGebaeudeINST);
  // An existing map is used again and only cleared. Allocating a second one would lose the first
  // block, which only this table refers to.
  if (!s_PlantMaps[idx])
    s_PlantMaps[idx] = static_cast<PlantRecord*>(
        m_alloc_debug(sizeof(PlantRecord) * GM_PLANT_RECORDS, "q4g:PlantMap"));
  PlantRecord* pm = s_PlantMaps[idx];
  if (!pm) return nullptr;
  memset(pm, 0, sizeof(PlantRecord) * GM_PLANT_RECORDS);
  for (int i = 0; i < GM_PLANT_RECORDS; ++i) pm[i].stage = 255;
  gm_SetI32(g->Daten, 12, idx + 1);
  return pm;
}
