// Prototype and instance tables, the shared id counter and id lookups.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "mem.h"
#include "os.h"

// Loads the building and object prototypes from two fixed-size files into zeroed heap tables,
// checks every record, and derives from them which building prototype goes with each object. The
// instance tables sit beside them; a slot is free while its Prot or ObjProt is zero, so clearing a
// slot also releases it. Lookups by handle, id or name scan these tables and answer null or 0
// while nothing is loaded. gm_LoadTables has to succeed before the derived data means anything,
// and gm_FreeTables undoes it.
gm_Options gm_Opt = {};
GameTime gm_Now = {0, 0, 0, 0};
int gm_CurrentTown = 0;
int32_t gm_StadtHerr = -1;
gm_TextFn gm_TextSource = nullptr;

GebaeudeProt* lpGebaeudePROT = nullptr;
GebaeudeInst* lpGebaeudeINST = nullptr;
ObjektProt* lpObjektePROT = nullptr;
ObjektInst* lpObjekteINST = nullptr;
// Indexed by an object prototype's Gruppe; the value is the first building prototype considered
// for that group, so group 6 starts at building 41. A 0 leads gm_ListVorkommenObjekte to pass the
// object over.
int32_t gm_GruppenBetrieb[GM_GRUPPEN] = {0, 0, 0, 0, 0, 0, 41, 50, 47, 20, 33, 23, 53,
                                         0, 30, 31, 32, 0, 0, 0, 0, 0, 0, 0, 0};
int32_t gm_ObjektBetrieb[GM_OBJ_PROTS];
// Has to equal the number of slots in lpObjekteINST with a non-zero ObjProt, because gm_FindById
// stops scanning once it has seen this many.
int32_t gm_LiveObjekte = 0;
int32_t gm_NextId = 1;
gm_LastCreatedIds gm_LastCreated = {-1, -1, -1};
int gm_VorkommenCount = 0;
uint16_t gm_VorkommenList[GM_OBJ_PROTS];

// Hands out the current value and then advances, so the first id is 1 and no id repeats until the
// counter is set back.
int32_t gm_TakeId() { return gm_NextId++; }

// Lets a caller name the most recently created person, building or object without knowing its id.
// The result is -1 while gm_LastCreated still has its initial value; any other id passes through
// unchanged.
int32_t gm_ResolveId(int32_t id) {
  switch (id) {
    case GM_LAST_PERSON: return gm_LastCreated.person;
    case GM_LAST_BUILDING: return gm_LastCreated.building;
    case GM_LAST_OBJECT: return gm_LastCreated.object;
    default: return id;
  }
}


// A handle is the table index plus one, which leaves 0 free to mean none: handle 1 is slot 0 and
// handle GM_OBJ_INST is the last slot. The slot may be a free one, since ObjProt is not looked at.
ObjektInst* gm_ObjFromHandle(gm_Handle h) {
  if (!lpObjekteINST || h == 0 || h > GM_OBJ_INST) return nullptr;
  return &lpObjekteINST[h - 1];
}

GebaeudeInst* gm_GebFromHandle(gm_Handle h) {
  if (!lpGebaeudeINST || h == 0 || h > GM_GEB_INST) return nullptr;
  return &lpGebaeudeINST[h - 1];
}

// Copies through memcpy because the offset need not be aligned for an int32_t. The bytes are taken
// in the machine's own order, and the caller answers for the four bytes lying inside the record.
int32_t gm_GetI32(const void* base, int offset) {
  int32_t v;
  memcpy(&v, static_cast<const unsigned char*>(base) + offset, 4);
  return v;
}

void gm_SetI32(void* base, int offset, int32_t v) {
  memcpy(static_cast<unsigned char*>(base) + offset, &v, 4);
}

// ------------------------------------------------------------ loading

// Checks a building prototype read from the file; the text of the first
// fault goes to err_Message.
static bool check_geb_prot(const GebaeudeProt& g, int i) {
  // The name lookups use strcasecmp, which would run past the field if no zero byte ended the
  // name.
  if (!memchr(g.Name, 0, sizeof g.Name)) {
    err_Messagef("gm_LoadTables(): A_Geb.dat record %i: name not terminated", i);
    return false;
  }
  if (g.UsedSlots > 64) {
    err_Messagef("gm_LoadTables(): A_Geb.dat record %i: %i used slots, the slot table has 64", i,
                 g.UsedSlots);
    return false;
  }
  for (int s = 0; s < 64; ++s) {
    uint16_t v = g.Slots[s];
    // 0xFFFF marks an empty slot. Otherwise the low 15 bits index lpObjektePROT and the top bit is
    // a flag, so 0x8005 names object 5. The prerequisites below have no empty marker and must all
    // be in range.
    if (v != 0xFFFF && (v & 0x7FFF) >= GM_OBJ_PROTS) {
      err_Messagef("gm_LoadTables(): A_Geb.dat record %i: slot %i names object %i", i, s,
                   v & 0x7FFF);
      return false;
    }
    for (int k = 0; k < 2; ++k)
      if (g.Prereq[s][k] >= GM_OBJ_PROTS) {
        err_Messagef("gm_LoadTables(): A_Geb.dat record %i: prerequisite %i of slot %i", i,
                     g.Prereq[s][k], s);
        return false;
      }
  }
  return true;
}

static bool check_obj_prot(const ObjektProt& o, int i) {
  if (!memchr(o.Name, 0, sizeof o.Name)) {
    err_Messagef("gm_LoadTables(): A_Obj.dat record %i: name not terminated", i);
    return false;
  }
  // Gruppe indexes gm_GruppenBetrieb, so it has to stay below GM_GRUPPEN.
  if (o.Gruppe >= GM_GRUPPEN) {
    err_Messagef("gm_LoadTables(): A_Obj.dat record %i: producer group %i", i, o.Gruppe);
    return false;
  }
  for (int k = 0; k < 4; ++k)
    if (o.Roh[k] != 0xFFFF && o.Roh[k] >= GM_OBJ_PROTS) {
      err_Messagef("gm_LoadTables(): A_Obj.dat record %i: raw material %i", i, o.Roh[k]);
      return false;
    }
  return true;
}

// Reads a whole file of count records of size bytes. The file must hold
// exactly that many bytes: a short or long file is reported and refused.
static bool read_table(const char* folder, const char* name, void* dst, size_t size, int count) {
  char path[512];
  snprintf(path, sizeof path, "%s%s", folder, name);
  FILE* f = os_fopen(path, "rb");
  if (!f) {
    err_Messagef("gm_LoadTables(): cannot open %s", path);
    return false;
  }
  size_t want = size * size_t(count);
  size_t got = fread(dst, 1, want, f);
  // Tries to read one byte beyond the expected size; anything but EOF means the file is too long,
  // even though all wanted bytes arrived.
  int extra = fgetc(f);
  fclose(f);
  if (got != want || extra != EOF) {
    err_Messagef("gm_LoadTables(): %s holds %s%zu bytes, expected %zu", name,
                 extra != EOF ? "more than " : "", got, want);
    // Leaves no half-read records behind in the caller's table.
    memset(dst, 0, want);
    return false;
  }
  return true;
}

// Walks the building prototypes in runs of equal Typ and maps each building's position in its run
// proportionally onto the run of the group's producer. An object used by several buildings keeps
// the lowest producer found.
void gm_CalcObjektBetrieb() {
  // GM_GEB_PROTS stands for not found yet; it is above every possible candidate, so the first one
  // always replaces it.
  for (int i = 0; i < GM_OBJ_PROTS; ++i) gm_ObjektBetrieb[i] = GM_GEB_PROTS;
  if (!lpGebaeudePROT || !lpObjektePROT) return;
  auto run_length = [](int start) {
    int L = 1;
    while (start + L < GM_GEB_PROTS && lpGebaeudePROT[start + L].Typ == lpGebaeudePROT[start].Typ)
      ++L;
    return L;
  };
  int i = 0;
  while (i < GM_GEB_PROTS) {
    int L = run_length(i);
    for (int p = 0; p < L; ++p) {
      const GebaeudeProt& g = lpGebaeudePROT[i + p];
      int used = g.UsedSlots > 64 ? 64 : g.UsedSlots;
      for (int s = 0; s < used; ++s) {
        if (g.Slots[s] == 0xFFFF) continue;
        int o = g.Slots[s] & 0x7FFF;
        if (o >= GM_OBJ_PROTS) continue;
        int grp = lpObjektePROT[o].Gruppe;
        int gb = grp < GM_GRUPPEN ? gm_GruppenBetrieb[grp] : 0;
        int L2 = run_length(gb);
        // With a run of L = 4, position p = 2, and a producer run of L2 = 2 starting at 41, this
        // gives 41 + 4 / 4 = 42. As p is below L, the result never leaves the producer's run.
        int cand = gb + (L2 * p) / L;
        if (cand < gm_ObjektBetrieb[o]) gm_ObjektBetrieb[o] = cand;
      }
    }
    i += L;
  }
  // Objects that no building has in its used slots fall back to the first producer of their group.
  for (int o = 0; o < GM_OBJ_PROTS; ++o)
    if (gm_ObjektBetrieb[o] == GM_GEB_PROTS) {
      int grp = lpObjektePROT[o].Gruppe;
      gm_ObjektBetrieb[o] = grp < GM_GRUPPEN ? gm_GruppenBetrieb[grp] : 0;
    }
}

// Adds to the RoomCount read from the file instead of replacing it, so it may run only once per
// load. Only slots with the top bit set count, and a zero slot ends the list.
static void count_installed_rooms() {
  for (int i = 0; i < GM_GEB_PROTS; ++i) {
    GebaeudeProt& g = lpGebaeudePROT[i];
    int n = 0;
    for (int s = 0; s < 64; ++s) {
      uint16_t v = g.Slots[s];
      if (v == 0) break;
      if (v == 0xFFFF || !(v & 0x8000)) continue;
      int o = v & 0x7FFF;
      int k = gm_ObjKind(o);
      if ((k == 2 || k == 6) && o != OBJ_OUTER_ROOM) ++n;
    }
    g.RoomCount = static_cast<uint8_t>(g.RoomCount + n);
  }
}

static void* alloc_table(size_t bytes, m_Tag tag) {
  void* p = m_alloc_debug(bytes, tag);
  if (p) memset(p, 0, bytes);
  return p;
}

// Releases memory only and does not take buildings down one by one; that suits a failed load,
// where no instance exists yet. Nulling the pointers makes the lookups report nothing.
static void free_all_tables() {
  m_free(lpGebaeudePROT);
  m_free(lpGebaeudeINST);
  m_free(lpObjektePROT);
  m_free(lpObjekteINST);
  lpGebaeudePROT = nullptr;
  lpGebaeudeINST = nullptr;
  lpObjektePROT = nullptr;
  lpObjekteINST = nullptr;
  gm_LiveObjekte = 0;
}

// Returns 0, or a negative number for the step that failed: -1, -2, -4 and -5 for an allocation,
// -3 and -6 for a bad building or object file. After a failure all four tables are gone.
int gm_LoadTables(const char* folder) {
  gm_InitMarkets();
  // Tables from an earlier load are taken down with their buildings first, otherwise the new
  // pointers would overwrite the old ones.
  if (lpGebaeudePROT || lpObjekteINST) gm_FreeTables();
  lpGebaeudePROT = static_cast<GebaeudeProt*>(
      alloc_table(sizeof(GebaeudeProt) * GM_GEB_PROTS, "q4_gm:lpGebaeudePROT"));
  if (!lpGebaeudePROT) return -1;
  lpGebaeudeINST = static_cast<GebaeudeInst*>(
      alloc_table(sizeof(GebaeudeInst) * GM_GEB_INST, "q4_gm:lpGebaeudeINST"));
  if (!lpGebaeudeINST) {
    free_all_tables();
    return -2;
  }
  if (!read_table(folder, "A_Geb.dat", lpGebaeudePROT, sizeof(GebaeudeProt), GM_GEB_PROTS)) {
    free_all_tables();
    return -3;
  }
  for (int i = 0; i < GM_GEB_PROTS; ++i)
    if (!check_geb_prot(lpGebaeudePROT[i], i)) {
      free_all_tables();
      return -3;
    }
  lpObjektePROT = static_cast<ObjektProt*>(
      alloc_table(sizeof(ObjektProt) * GM_OBJ_PROTS, "q4_gm:lpObjektePROT"));
  if (!lpObjektePROT) {
    free_all_tables();
    return -4;
  }
  lpObjekteINST = static_cast<ObjektInst*>(
      alloc_table(sizeof(ObjektInst) * GM_OBJ_INST, "q4_gm:lpObjekteINST"));
  if (!lpObjekteINST) {
    free_all_tables();
    return -5;
  }
  if (!read_table(folder, "A_Obj.dat", lpObjektePROT, sizeof(ObjektProt), GM_OBJ_PROTS)) {
    free_all_tables();
    return -6;
  }
  for (int i = 0; i < GM_OBJ_PROTS; ++i)
    if (!check_obj_prot(lpObjektePROT[i], i)) {
      free_all_tables();
      return -6;
    }
  // Needs both prototype tables, so it comes after the last check.
  gm_CalcObjektBetrieb();
  gm_ResetPlayers();
  count_installed_rooms();
  gm_SeedRandomFromTime();
  return 0;
}

// Buildings are removed while all tables still exist, since gm_RemoveGebaeude works on a live
// instance; only then does the memory go.
void gm_FreeTables() {
  if (lpGebaeudeINST)
    for (int i = 0; i < GM_GEB_INST; ++i)
      if (lpGebaeudeINST[i].Prot) gm_RemoveGebaeude(&lpGebaeudeINST[i]);
  free_all_tables();
}

void gm_ClearGebaeude() {
  if (!lpGebaeudeINST) return;
  for (int i = 0; i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot) gm_RemoveGebaeude(&lpGebaeudeINST[i]);
  memset(lpGebaeudeINST, 0, sizeof(GebaeudeInst) * GM_GEB_INST);
}

// Takes each object out through its holder's list so that no building, person or other object
// keeps a reference to a wiped slot.
void gm_ClearObjekte() {
  if (!lpObjekteINST) return;
  for (int i = 0; i < GM_OBJ_INST; ++i) {
    ObjektInst* o = &lpObjekteINST[i];
    if (!o->ObjProt) continue;
    GebaeudeInst* g = nullptr;
    ObjektInst* h = nullptr;
    PlayerRecord* p = nullptr;
    int r = gm_FindById(&g, &h, &p, o->HolderID);
    // Kept in a local because the removal is expected to clear the slot that o points to.
    int32_t id = o->ObjID;
    if (r == GM_FOUND_GEBAEUDE) gm_RemoveObjektById(gm_ListOf(g), id);
    else if (r == GM_FOUND_OBJEKT && h != o) gm_RemoveObjektById(gm_ListOf(h), id);
    else if (r == GM_FOUND_PLAYER) gm_RemoveObjektById(gm_ListOf(p), id);
    if (o->ObjProt) {  // not in its holder's list: free it with its contents
      gm_FreeObjektList(gm_ListOf(o));
      memset(o, 0, sizeof *o);
      --gm_LiveObjekte;
    }
  }
  memset(lpObjekteINST, 0, sizeof(ObjektInst) * GM_OBJ_INST);
  gm_LiveObjekte = 0;
}

// ------------------------------------------------------------- lookups

int gm_FindById(GebaeudeInst** geb, ObjektInst** obj, PlayerRecord** player, int32_t id) {
  if (geb) *geb = nullptr;
  if (obj) *obj = nullptr;
  if (player) *player = nullptr;
  if (player)
    for (int i = 0; i < GM_PLAYERS; ++i)
      if (gm_Players[i].Slot != GM_NO_SLOT && gm_Players[i].PlayerID == id) {
        *player = &gm_Players[i];
        return GM_FOUND_PLAYER;
      }
  if (!lpObjektePROT) return GM_FOUND_NONE;
  if (geb && lpGebaeudeINST)
    for (int i = 0; i < GM_GEB_INST; ++i)
      if (lpGebaeudeINST[i].Prot && lpGebaeudeINST[i].GebID == id) {
        *geb = &lpGebaeudeINST[i];
        return GM_FOUND_GEBAEUDE;
      }
  if (obj && lpObjekteINST) {
    int seen = 0;
    // With three live objects the scan ends after the third occupied slot, wherever it lies.
    for (int i = 0; i < GM_OBJ_INST && seen < gm_LiveObjekte; ++i) {
      const ObjektInst& o = lpObjekteINST[i];
      if (!o.ObjProt) continue;
      ++seen;
      if (o.ObjID == id) {
        *obj = &lpObjekteINST[i];
        return GM_FOUND_OBJEKT;
      }
    }
  }
  return GM_FOUND_NONE;
}

ObjektInst* gm_GetObjektById(int32_t id) {
  if (!lpObjekteINST) return nullptr;
  for (int i = 0; i < GM_OBJ_INST; ++i)
    if (lpObjekteINST[i].ObjProt && lpObjekteINST[i].ObjID == id) return &lpObjekteINST[i];
  return nullptr;
}

GebaeudeInst* gm_GetGebaeudeById(int32_t id) {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot && lpGebaeudeINST[i].GebID == id) return &lpGebaeudeINST[i];
  return nullptr;
}

// Ignores case and returns the first match. 0 is also the answer for an unknown name, so it cannot
// be told apart from record 0.
int gm_FindObjektProtByName(const char* name) {
  if (!lpObjektePROT || !name) return 0;
  for (int i = 0; i < GM_OBJ_PROTS; ++i)
    if (strcasecmp(lpObjektePROT[i].Name, name) == 0) return i;
  return 0;
}

int gm_FindGebaeudeProtByName(const char* name) {
  if (!lpGebaeudePROT || !name) return 0;
  for (int i = 0; i < GM_GEB_PROTS; ++i)
    if (strcasecmp(lpGebaeudePROT[i].Name, name) == 0) return i;
  return 0;
}

// The caller's array must hold every match, at worst GM_GEB_PROTS entries.
int gm_GetGebaeudeProtsOfType(int type, int* out) {
  if (!lpGebaeudePROT) return 0;
  int n = 0;
  for (int i = 0; i < GM_GEB_PROTS; ++i)
    if (lpGebaeudePROT[i].Typ == type) out[n++] = i;
  return n;
}

bool gm_IsShownObjektKind(int p) {
  int k = gm_ObjKind(p);
  return k == 1 || k == 3 || k == 4 || k == 11 || (k >= 26 && k <= 28);
}

// Returns 0 on success and 1 when something is missing. The list lives in globals and is
// overwritten by the next call.
int gm_ListVorkommenObjekte(const GebaeudeInst* g) {
  gm_VorkommenCount = 0;
  if (!lpObjektePROT || !lpGebaeudePROT || !g) return 1;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  if (!gp) return 1;
  for (int o = 0; o < GM_OBJ_PROTS; ++o) {
    int b = gm_ObjektBetrieb[o];
    if (b <= 0 || b >= GM_GEB_PROTS) continue;
    // Takes producers of the same type up to the building's own prototype: for Prot 42 in a run 41
    // to 43, objects of 41 and 42 are listed and those of 43 are not.
    if (lpGebaeudePROT[b].Typ == gp->Typ && b <= g->Prot)
      gm_VorkommenList[gm_VorkommenCount++] = static_cast<uint16_t>(o);
  }
  return 0;
}
