// The city world build of the create-save tool.
#include "lc_world.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "amt.h"
#include "cm.h"
#include "d3.h"
#include "d3_scene.h"
#include "d3sm.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "gs.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_paths.h"
#include "lc_sites.h"
#include "lc_stadt.h"
#include "lc_universe.h"
#include "nt.h"
#include "os.h"
#include "tb.h"

// Each entry is looked for as a case-sensitive substring of object names. No entry is contained in
// another, so a dummy already named after one kind is not collected again for a later one.
const char* const init_SiteKinds[14] = {
    "bk_BRUNNEN",      "bk_GEFAENGNIS",   "bk_HANDWERK",    "bk_KIRCHE_KL",   "bk_KIRCHE_MT",
    "bk_KIRCHE_GR",    "bk_RATHAUS",      "bk_STADTWACHE",  "bk_WIRTSHAUS_KL", "bk_WIRTSHAUS_GR",
    "bk_WOHNSITZ_KL",  "bk_WOHNSITZ_GR",  "bk_ZUNFTHAUS",   "bk_RAUBRITTERFESTE",
};

namespace {

enum {
  PROT_FORESTRY = 30, PROT_QUARRY = 31, PROT_MINE = 32, PROT_TOWN_A = 68, PROT_TOWN_B = 69,
  PROT_TRADING_POST = 71, TYPE_TOWN_OWNED = 28, CONTAINER_STOCK = 255, CONTAINER_RESERVE = 254,
  // The limit holds for one batch; wait_batch starts counting anew on each call.
  WAIT_MS = 30000,
};

// The goods an extraction place starts with, and the goods paired with
// each (0: none).
struct FirstStock {
  int prot;
  // A zero ends the list, so a place with three goods leaves the fourth slot empty.
  int goods[4];
  // Shares its index with goods, but a zero here only skips the partner: the quarry's 442 has
  // none, while 443 still brings 462.
  int paired[4];
};
constexpr FirstStock kFirstStock[3] = {
    {PROT_MINE, {445, 446, 447, 448}, {464, 465, 466, 467}},
    {PROT_QUARRY, {442, 443, 444}, {0, 462, 463}},
    {PROT_FORESTRY, {439, 440, 441}, {458, 459, 460}},
};

// Runs the command layer until the open batch has been executed.
bool wait_batch(const char* what) {
  uint32_t t0 = os_TimeMs();
  for (;;) {
    // Polled before the limit is tested, so a batch that is done counts as done even when the time
    // has just run out.
    int c = cm_CheckBatch();
    if (c != 0) return true;
    if (nt_Failed || os_TimeMs() - t0 > WAIT_MS) break;
    // Nothing else drives the command layer while this loop waits: requests go out, commands come
    // in, and one is executed before the next poll.
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  err_Messagef("init_CreateStadt(): %s did not come back", what);
  return false;
}

bool is_point(const d3_Object* o) { return o->Kind == D3_KIND_POINT; }

// A missing container is created directly, not through the batch, because the caller needs its
// ObjID at once for the sell commands. The result can still be null.
ObjektInst* container_of(GebaeudeInst* g, int prot) {
  ObjektInst* c = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP);
  return c ? c : gm_CreateObjekt(g->GebID, prot, 1);
}

// The destination comes first and the source second; -1 as source means that no object gives up
// the goods.
void sell_in(int32_t dest, int good, int32_t amount) { cm_RequestSellObjekt(dest, -1, good, amount, 0, 0); }

void fill_post_store(ObjektInst* store, const uint16_t* goods, int n) {
  if (!store) return;
  // Zeros may stand anywhere in the list, so the filled entries are counted rather than taking the
  // first zero as the end.
  uint8_t count = 0;
  for (int i = 0; i < n; ++i)
    if (goods[i]) ++count;
  int32_t four = 4;
  // The patch addresses the store by raw offsets: one byte at 28 for the count and one four-byte
  // value at 14. Both must follow any change to the layout of ObjektInst.
  if (cm_BeginFieldPatch(store, store->ObjID)) {
    cm_AddFieldSet(1, 1, 28, &count);
    cm_AddFieldSet(4, 1, 14, &four);
    cm_RequestSetFields();
  }
  // One in and one out again registers the good with the store.
  for (int i = 0; i < n; ++i) {
    if (!goods[i]) continue;
    cm_RequestSellObjekt(store->ObjID, -1, goods[i], 1, 0, 0);
    cm_RequestSellObjekt(-1, store->ObjID, goods[i], 1, 0, 0);
  }
}

struct Collected {
  const char* kind;
  d3_Object* objects[LC_MAX_SITE_OBJECTS];
  int count;
};

// Returns 1 to go on with the walk and 0 to end it. With the array full, the next match ends the
// walk and the remaining objects of the kind stay unconverted.
signed char collect_kind(d3_Object* o, void* a) {
  auto* c = static_cast<Collected*>(a);
  if (!strstr(o->Name, c->kind)) return 1;
  if (c->count >= LC_MAX_SITE_OBJECTS) return 0;
  c->objects[c->count++] = o;
  return 1;
}

void replace_by_dummy(d3_Object* old, const char* kind) {
  // Without a dummy the old object stays in the scene untouched.
  d3_Object* dummy = SpawnObject(D3_KIND_DUMMY, kind);
  if (!dummy) return;
  snprintf(dummy->Name, sizeof dummy->Name, "%s", kind);
  d3_Object* parent = old->Parent;
  d3_AttachObject(parent, dummy);
  d3_SetObjectPosition(dummy, old->Position);
  d3_SetObjectRotation(dummy, old->Rotation);
  d3_SetObjectOffset(dummy, old->Offset);
  // The dummy stands where the old object stood, so its children keep their
  // own place when they move under it.
  while (d3_Object* child = old->Child) {
    d3_UnlinkObject(child);
    d3_AttachObject(dummy, child);
  }
  if (d3_SceneQuadtree) d3_RemoveFromQuadtree(old, d3_SceneQuadtree);
  d3_RemoveObject(old);
}

}  // namespace

void init_OnSceneObject(d3_Object* o) {
  if (!o) return;
  if (is_point(o)) {
    if (o->Parent) o->GameRecord = o->Parent->GameRecord;
    return;
  }
  // The name is parsed first, because the building type is then read from OwnerTag.
  if (!init_ParseObjectName(o)) return;
  int prot = init_TagBuildingType(o->OwnerTag);
  if (prot <= 0) return;
  GebaeudeInst* g = gm_CreateGebaeude(prot, GM_NO_SLOT);
  if (!g) return;
  if (prot == PROT_TRADING_POST) {
    // Only the part after the last underscore is compared, ignoring case, so a town name
    // containing an underscore would not match.
    const char* tail = strrchr(o->Name, '_');
    for (int t = 1; tail && t <= LC_NEIGHBOURS; ++t) {
      const StadtRecord& r = init_StadtRecords[t];
      if (r.Name[0] && strcasecmp(tail + 1, r.Name) == 0) {
        // The town index goes into the first four bytes of Daten, where init_KontorwarenVerteilen
        // reads it back to choose the goods lists.
        gm_SetI32(g->Daten, 0, t);
        snprintf(g->Name, sizeof g->Name, "%s", r.Name);
        break;
      }
    }
  }
  g->SceneObj = init_SceneHandle(o);
  o->GameRecord = g;
}

void init_FindObjectOwner(d3_Object* o) {
  if (!o || o->GameRecord) return;
  // The nearest ancestor with a record wins, so a point several levels below its building still
  // finds it. Without such an ancestor the record stays null.
  for (d3_Object* p = o->Parent; p; p = p->Parent)
    if (p->GameRecord) {
      o->GameRecord = p->GameRecord;
      return;
    }
}

void init_RegistriereBK(const char* kind) {
  if (!kind || !kind[0]) return;
  // Static because of its 512 pointers, so kind and count are set anew on each call and the
  // function must not be entered twice at once.
  static Collected c;
  c.kind = kind;
  c.count = 0;
  // The matches are only collected here and replaced afterwards, so the tree does not change under
  // the walk.
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_DUMMY | D3_MASK_HIDDEN | D3_MASK_MESH, collect_kind, &c);
  if (c.count == 0) return;
  // The size is taken from the first match before the loop below removes that object.
  if (strncasecmp(kind, "bk_", 3) == 0 || strncasecmp(kind, "!bk_", 4) == 0) rd_RegisterBKSize(kind, c.objects[0]);
  for (int i = 0; i < c.count; ++i) replace_by_dummy(c.objects[i], kind);
}

void init_AbbauorteAusstatten() {
  if (!lpGebaeudeINST) return;
  for (const FirstStock& fs : kFirstStock)
    for (int i = 0; i < GM_GEB_INST; ++i) {
      GebaeudeInst* g = &lpGebaeudeINST[i];
      if (g->Prot != fs.prot) continue;
      ObjektInst* stock = container_of(g, CONTAINER_STOCK);
      ObjektInst* reserve = container_of(g, CONTAINER_RESERVE);
      if (!stock || !reserve) continue;
      // In a mine, 445 gets 2 in stock and at least 20 in reserve, and its partner 464 gets 2; 446
      // to 448 and their partners get 1 each. A forestry gets 2 of each good, partners of 2, 1 and
      // 1, and nothing in reserve.
      for (int k = 0; k < 4 && fs.goods[k]; ++k) {
        bool first = k == 0;
        if (fs.prot == PROT_FORESTRY) {
          sell_in(stock->ObjID, fs.goods[k], 2);
        } else {
          sell_in(stock->ObjID, fs.goods[k], first ? 2 : 1);
          if (first) sell_in(reserve->ObjID, fs.goods[k], 20 + RandomInt(20));
        }
        if (fs.paired[k]) sell_in(stock->ObjID, fs.paired[k], first ? 2 : 1);
      }
    }
}

void init_KontorwarenVerteilen() {
  if (!lpGebaeudeINST) return;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot != PROT_TRADING_POST) continue;
    int t = gm_GetI32(g->Daten, 0);
    if (t < 0 || t >= LC_CITY_RECORDS) continue;
    const StadtRecord& r = init_StadtRecords[t];
    fill_post_store(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_POST_STORE1, GM_OK_DEEP), r.Import, 16);
    fill_post_store(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_POST_STORE2, GM_OK_DEEP), r.Export, 16);
  }
}

int init_StadtSzene(const char* city) {
  gm_NextId = 1;
  // The description is read before the scene, because init_OnSceneObject compares trading posts
  // with the names in init_StadtRecords.
  if (!init_LeseStadtIni(city, 0)) return 0;
  // The treasury is paid in each town's own coin.
  for (int t = 0; t < LC_TOWNS; ++t) gm_SetTownCoin(t, init_StadtRecords[t].Waehrung);
  d3_SelectUniverse(0);
  if (!init_LoadStadtScene(city)) return 0;
  amt_InitAemter();
  gs_Init();

  // The passes build on each other: buildings get their records first, then points search upwards
  // for them. The sites come last, because replace_by_dummy copies no GameRecord to the new dummy.
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_DUMMY | D3_MASK_MESH, init_OnSceneObject);
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, [](d3_Object* o) { init_ParseObjectName(o); });
  d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_POINT, init_FindObjectOwner);
  for (const char* kind : init_SiteKinds) init_RegistriereBK(kind);
  return 1;
}

int init_StadtPerson() {
  cm_BeginBatch();
  cm_RequestCreateGebaeude(PROT_TOWN_A, -1, nullptr, 0);
  cm_RequestCreateGebaeude(PROT_TOWN_B, -1, nullptr, 0);
  int ps = cm_RequestCreateChr(LC_TOWN_PERSON_KIND, -1, -1, 18, -1, 0, 0, 1);
  cm_EndBatch();
  if (!wait_batch("the town person")) return 0;
  // The request's result can be read only after the batch has run, so everything that needs the
  // person's id goes into later batches.
  PlayerRecord* town = gm_GetPlayerById(cm_GetRequestResult(ps));
  if (!town) {
    err_Message("init_CreateStadt(): the town person was not created");
    return 0;
  }

  int32_t tid = town->PlayerID;
  cm_BeginBatch();
  // Six bytes, so the terminating zero is written along with the five letters.
  char name[6] = "STADT";
  if (cm_BeginFieldPatch(town, tid)) {
    cm_AddFieldSet(1, sizeof name, offsetof(PlayerRecord, FirstName), name);
    cm_RequestSetFields();
  }
  cm_RequestMoveWare(tid, -1, 0, LC_TOWN_MONEY);
  cm_EndBatch();
  gm_StadtHerr = tid;
  if (!wait_batch("the town's treasury")) return 0;
  cm_BeginBatch();
  // Index 0 was paid in the batch before. Records without a name or a currency are skipped.
  for (int t = 1; t <= LC_NEIGHBOURS; ++t)
    if (init_StadtRecords[t].Name[0] && init_StadtRecords[t].Waehrung) cm_RequestMoveWare(tid, -1, t, LC_TOWN_MONEY);
  cm_EndBatch();
  return wait_batch("the neighbour currencies") ? 1 : 0;
}

int init_StadtAusstattung() {
  cm_BeginBatch();
  init_AbbauorteAusstatten();
  init_KontorwarenVerteilen();
  cm_EndBatch();
  if (!wait_batch("the first stock")) return 0;
  PlayerRecord* town = gm_GetPlayerById(gm_StadtHerr);
  // Owners are set directly by slot, outside the batch. An empty Prot marks an unused entry and is
  // tested before its type is asked for.
  for (int i = 0; town && lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot && gm_GebTyp(g) == TYPE_TOWN_OWNED) gm_SetGebaeudeOwner(g, town->Slot, town->Slot);
  }
  return 1;
}

int init_StadtMaerkte() {
  // The town values are brought up to date before the goods of the markets are set up.
  gm_UpdateAllTownValues();
  for (int t = 0; t < LC_CITY_RECORDS; ++t)
    if (init_StadtRecords[t].Name[0]) gm_InitMarketGoods(t);
  cm_BeginBatch();
  gm_UpdateMarket(gm_CurrentTown);
  cm_EndBatch();
  return wait_batch("the market") ? 1 : 0;
}

void init_StadtSupermap() {
  d3_SelectUniverse(1);
  d3_SelectUniverse(0);
  d3_Universe& u = d3_Universes[0];
  d3sm_Destroy(static_cast<d3_Supermap*>(u.Supermap));
  // Cleared before the floor is looked at, so a scene without a floor is left with no supermap
  // instead of a pointer to the destroyed one.
  u.Supermap = nullptr;
  d3_FloorInfo fi;
  if (d3_CurFloor && d3fl_GetInfo(d3_CurFloor, &fi)) {
    // A floor of size 64 gets a map of 128, every other size one of 256.
    int n = fi.Size == 64 ? 128 : 256;
    u.Supermap = d3sm_Create(d3_CurFloor, n, 2);
    u.SupermapSize = n;
  }
}

int init_CreateStadt(const char* city) {
  if (!init_StadtSzene(city)) return 1;
  // The steps return 1 on success, this function 0. The order matters: init_StadtPerson sets
  // gm_StadtHerr, which init_StadtAusstattung uses to find the owner.
  if (!init_StadtPerson() || !init_StadtAusstattung() || !init_StadtMaerkte()) return 1;
  init_StadtSupermap();
  return 0;
}
