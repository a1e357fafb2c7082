// The work dialogs of one form: a workshop's production, a site's
// production, its mining and its deposit searches. Each lists what the
// building can do as rows (with raw materials and how far the stock
// reaches); a click on a row puts the persons selected in the room on that
// work (creating the building's action for it when there is none) or, with
// nobody selected, selects those who already do it. The store's slot grid
// stands below the rows.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_dialogs.h"
#include "main.h"
#include "main_later.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_panel.h"
#include "sv_control.h"
#include "sv_master.h"
#include "sv_playerbar.h"
#include "sv_view.h"

lc_ProduktZeile lc_ProduktZeilen[LC_PRODUKT_ZEILEN];
int lc_GewaehlterRohstoff;

namespace {

enum {
  OBJ_KNOWLEDGE = 255, OBJ_DEPOSIT = 254, RAW_SKIP = 0xFFFF, KIND_RAW = 23, KIND_RAW2 = 37,
  PROT_ANY_KNOWLEDGE = 30,
  TXT_TITLE = 180, TXT_MAKES = 181, TXT_MINES = 183, TXT_MAKES_HERE = 184,
  TXT_FULL_RAW = 187, TXT_FULL = 188, TXT_NO_RAW = 189,
  TXT_ONE_SHORT = 194, TXT_SHORT = 195, TXT_TITLE_SEARCH = 196, TXT_NEW_SEARCH = 197, TXT_SEARCH = 198,
  TXT_TITLE_MINING = 199, TXT_TITLE_SITE = 200,
  TXT_WORKERS = 1219, TXT_NAME_FIRST = 2151,
  EVT_DIALOG = 31, EVT_NEW_ACTION = 32, NO_SELECT = 0x800,
  ICON_FIRST = 206, ICON_WORKING = 1191, ICON_AFTER_HOURS = 1206, ICON_MINING = 1207, ICON_SEARCHING = 1192,
  ICON_NEW_SEARCH = 1193,
  WIN_GRID = 1, WIN_LIST = 2, WIN_TITLE = 3,
  // Rows are high enough for the raw materials' icons under the product.
  ROW_W = 205, ROW_H = 110, ROW_PITCH_X = 208, ROW_PITCH_Y = 120, ROWS_ACROSS = 3,
  // The list's page buttons and row counter stand on the frame's right
  // margin, beside the rows; the header picture over the title.
  WIN_FRAME = 0, SCROLL_X = 670, SCROLL_Y = 60, HEADER_X = 14, HEADER_Y = 8,
  SCROLL_MEMORY = 64,
};
const char kForm[] = "Handel\\Handel_PRODUKTION";

PlayerRecord* current_player() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

ObjektInst* child_of(ObjektInst* store, int prot) {
  for (ObjektInst* o = store ? gm_FirstChild(store) : nullptr; o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) return o;
  return nullptr;
}

int usable(ObjektInst* store, int prot) {
  ObjektInst* o = child_of(store, prot);
  return o ? gm_GetUsableAmount(store, o) : 0;
}

uint16_t product_of(const Handlung& h) {
  uint16_t v;
  memcpy(&v, h.Data, 2);
  return v;
}

void kill(int32_t& h) {
  if (h >= 0 && h < D2_MAX_OBJECTS && d2_Objects[h].in_use) d2_KillObject(h);
  h = -1;
}

// Frames until the request's slot is settled; a request never posted fails
// at once.
int await(int slot) {
  if (slot < 0) return CM_FAILED;
  while (cm_GetRequestState(slot) == CM_PENDING && MASTER(nullptr, MF_SET_ROUND_LOOP)) {
  }
  return cm_GetRequestState(slot);
}

// Units of a product its raw materials allow: the fewest whole batches any
// raw material gives, times the batch's units; 0 when one is absent
// (have(raw, &amount) is false), INT_MAX when none limits it.
template <class Have>
int producible_by(int product, Have have) {
  const ObjektProt* op = gm_ObjProt(product);
  if (!op) return 0;
  int64_t batches = INT_MAX;
  bool any = false;
  for (int k = 0; k < 4; ++k) {
    const int raw = op->Roh[k];
    if (raw == 0) break;
    if (raw == RAW_SKIP) continue;
    int64_t amount = 0;
    if (!have(raw, &amount)) return 0;
    // A raw material needed 0 times limits nothing (and divides nothing).
    if (op->RohMenge[k] == 0) continue;
    const int64_t b = amount / op->RohMenge[k];
    if (b < batches) batches = b;
    any = true;
  }
  if (!any) return INT_MAX;
  const int64_t units = batches * op->Einheiten;
  return units > INT_MAX ? INT_MAX : static_cast<int>(units);
}

}  // namespace

int lc_Producible(ObjektInst* store, int product) {
  return producible_by(product, [store](int raw, int64_t* amount) {
    ObjektInst* o = child_of(store, raw);
    if (o) *amount = gm_GetUsableAmount(store, o);
    return o != nullptr;
  });
}

int lc_ProduktionBlocked(ObjektInst* store, int product) {
  const ObjektProt* op = gm_ObjProt(product);
  if (!op || !store) return TXT_FULL;
  if (!gm_GetFreeStorage(store, product, op->Einheiten))
    return op->Kind == KIND_RAW || op->Kind == KIND_RAW2 ? TXT_FULL_RAW : TXT_FULL;
  for (int k = 0; k < 4; ++k) {
    const int raw = op->Roh[k];
    if (raw == 0) break;
    if (raw == RAW_SKIP) continue;
    ObjektInst* o = child_of(store, raw);
    if (!o || gm_GetUsableAmount(store, o) < op->RohMenge[k]) return TXT_NO_RAW;
  }
  return 0;
}

namespace {

// What a store holds, looked at once for all rows: the usable amount of
// each child by prototype (-1 none), the places set kept to empty them.
struct StoreView {
  int count;
  uint16_t prot[LC_MAIN_CELLS + LC_SECOND_CELLS + 8];
  bool overflow;   // more goods than the table: ask the store itself
};
int32_t s_usable[GM_OBJ_PROTS];
bool s_usable_ready;

void view_store(ObjektInst* store, StoreView* v) {
  if (!s_usable_ready) {
    for (int32_t& u : s_usable) u = -1;
    s_usable_ready = true;
  }
  v->count = 0;
  v->overflow = false;
  for (ObjektInst* o = store ? gm_FirstChild(store) : nullptr; o; o = gm_NextObjekt(o)) {
    if (o->ObjProt >= GM_OBJ_PROTS || s_usable[o->ObjProt] >= 0) continue;
    if (v->count == static_cast<int>(sizeof v->prot / sizeof v->prot[0])) {
      v->overflow = true;
      return;
    }
    v->prot[v->count++] = o->ObjProt;
    s_usable[o->ObjProt] = gm_GetUsableAmount(store, o);
  }
}

void unview_store(StoreView* v) {
  for (int i = 0; i < v->count; ++i) s_usable[v->prot[i]] = -1;
  v->count = 0;
}

// The usable amount of a prototype, -1 when the store holds none.
int32_t viewed(const StoreView&, int prot) { return prot >= 0 && prot < GM_OBJ_PROTS ? s_usable[prot] : -1; }

int producible_in(const StoreView& v, int product) {
  return producible_by(product, [&v](int raw, int64_t* amount) {
    *amount = viewed(v, raw);
    return *amount >= 0;
  });
}

// Products listed by the current fill carry its stamp.
uint32_t s_listed[GM_OBJ_PROTS];
uint32_t s_listed_stamp;

bool listed_in(int n, int prot) {
  for (int i = 0; i < n; ++i)
    if (lc_ProduktZeilen[i].product == prot) return true;
  return false;
}

}  // namespace

int lc_FillProduktZeilen(GebaeudeInst* g, ObjektInst* store, ObjektInst* knowledge) {
  (void)g;
  if (++s_listed_stamp == 0) {
    for (uint32_t& v : s_listed) v = 0;
    s_listed_stamp = 1;
  }
  StoreView view;
  view_store(store, &view);
  int n = 0;
  for (ObjektInst* o = knowledge ? gm_FirstChild(knowledge) : nullptr; o && n < LC_PRODUKT_ZEILEN;
       o = gm_NextObjekt(o)) {
    if (o->Menge <= 1) continue;
    // A product known twice is listed once: a mark per prototype for this
    // fill instead of a look through the rows so far.
    if (o->ObjProt < GM_OBJ_PROTS) {
      if (s_listed[o->ObjProt] == s_listed_stamp) continue;
      s_listed[o->ObjProt] = s_listed_stamp;
    } else if (listed_in(n, o->ObjProt)) {
      continue;
    }
    lc_ProduktZeile& r = lc_ProduktZeilen[n];
    const ObjektProt* op = gm_ObjProt(o->ObjProt);
    r.product = o->ObjProt;
    for (int k = 0; k < 4; ++k) {
      r.raw[k] = op ? op->Roh[k] : 0;
      r.raw_count[k] = op ? op->RohMenge[k] : 0;
    }
    r.x = ROW_PITCH_X * (n % ROWS_ACROSS);
    r.y = ROW_PITCH_Y * (n / ROWS_ACROSS);
    if (view.overflow) {
      r.producible = lc_Producible(store, r.product);
      r.stock = usable(store, r.product);
    } else {
      r.producible = producible_in(view, r.product);
      const int32_t have = viewed(view, r.product);
      r.stock = have < 0 ? 0 : have;
    }
    ++n;
  }
  unview_store(&view);
  for (int i = n; i < LC_PRODUKT_ZEILEN; ++i) lc_ProduktZeilen[i].product = 0;
  return n;
}

namespace {

bool listed_before(int n, int prot) {
  for (int i = 0; i < n; ++i)
    if (lc_ProduktZeilen[i].product == prot) return true;
  return false;
}

void place_row(lc_ProduktZeile& r, int n) {
  r.x = ROW_PITCH_X * (n % ROWS_ACROSS);
  r.y = ROW_PITCH_Y * (n / ROWS_ACROSS);
}

void clear_rows_from(int n) {
  for (int i = n; i < LC_PRODUKT_ZEILEN; ++i) lc_ProduktZeilen[i].product = 0;
}

// Whether the knowledge object holds a raw material as the site requires:
// prototype 30 with any quantity, every other with quantity 2 exactly.
bool known_raw(const GebaeudeInst* g, ObjektInst* knowledge, int raw) {
  for (ObjektInst* o = knowledge ? gm_FirstChild(knowledge) : nullptr; o; o = gm_NextObjekt(o)) {
    if (o->ObjProt != raw) continue;
    if (g && g->Prot == PROT_ANY_KNOWLEDGE) return true;
    if (o->Menge == 2) return true;
  }
  return false;
}

}  // namespace

int lc_FillOrtZeilen(GebaeudeInst* g, ObjektInst* store, ObjektInst* knowledge) {
  int n = 0;
  const int candidates = g && gm_ListVorkommenObjekte(g) == 0 ? gm_VorkommenCount : 0;
  for (int i = 0; i < candidates && i < GM_OBJ_PROTS && n < LC_PRODUKT_ZEILEN; ++i) {
    const int prot = gm_VorkommenList[i];
    const ObjektProt* op = gm_ObjProt(prot);
    if (!op || op->Kind == KIND_RAW || listed_before(n, prot)) continue;
    bool all = true;
    for (int k = 0; k < 4 && all; ++k) {
      const int raw = op->Roh[k];
      if (raw == 0 || raw == RAW_SKIP) continue;
      all = known_raw(g, knowledge, raw);
    }
    if (!all) continue;
    lc_ProduktZeile& r = lc_ProduktZeilen[n];
    r.product = prot;
    for (int k = 0; k < 4; ++k) {
      r.raw[k] = op->Roh[k];
      r.raw_count[k] = op->RohMenge[k];
    }
    place_row(r, n);
    r.producible = lc_Producible(store, prot);
    r.stock = usable(store, prot);
    ++n;
  }
  clear_rows_from(n);
  return n;
}

int lc_FillAbbauZeilen(GebaeudeInst* g, ObjektInst* store, ObjektInst* knowledge, ObjektInst* deposit) {
  (void)g;
  int n = 0;
  for (ObjektInst* o = knowledge ? gm_FirstChild(knowledge) : nullptr; o && n < LC_PRODUKT_ZEILEN;
       o = gm_NextObjekt(o)) {
    if (o->Menge <= 1 || gm_ObjKind(o->ObjProt) != KIND_RAW || listed_before(n, o->ObjProt)) continue;
    lc_ProduktZeile& r = lc_ProduktZeilen[n];
    r.product = o->ObjProt;
    for (int k = 0; k < 4; ++k) r.raw[k] = r.raw_count[k] = 0;
    place_row(r, n);
    ObjektInst* left = child_of(deposit, o->ObjProt);
    r.producible = left ? left->Menge : 0;
    r.stock = usable(store, o->ObjProt);
    ++n;
  }
  clear_rows_from(n);
  return n;
}

int lc_FillSucheZeilen(ObjektInst* knowledge) {
  // Row 0 searches for new deposits, whatever is known.
  lc_ProduktZeile& first = lc_ProduktZeilen[0];
  first.product = 0;
  for (int k = 0; k < 4; ++k) first.raw[k] = first.raw_count[k] = 0;
  place_row(first, 0);
  int n = 1;
  for (ObjektInst* o = knowledge ? gm_FirstChild(knowledge) : nullptr; o && n < LC_PRODUKT_ZEILEN;
       o = gm_NextObjekt(o)) {
    if (o->Menge <= 1 || gm_ObjKind(o->ObjProt) != KIND_RAW) continue;
    bool listed = false;
    for (int i = 1; i < n; ++i) listed = listed || lc_ProduktZeilen[i].product == o->ObjProt;
    if (listed) continue;
    lc_ProduktZeile& r = lc_ProduktZeilen[n];
    r.product = o->ObjProt;
    for (int k = 0; k < 4; ++k) r.raw[k] = r.raw_count[k] = 0;
    place_row(r, n);
    ++n;
  }
  clear_rows_from(n);
  return n;
}

int lc_ZeilenTyp(int mode, int product) {
  switch (mode) {
    case LC_ZEILEN_ABBAU: return HE_ABBAU;
    case LC_ZEILEN_SUCHE: return product ? HE_VORKOMMEN_SUCHEN : HE_NEUE_VORKOMMEN_SUCHEN;
    default: return HE_PRODUKTION;
  }
}

HandlungRequest lc_ZeilenRequest(GebaeudeInst* g, int mode, int product, ObjektInst* store, ObjektInst* knowledge,
                                 ObjektInst* deposit) {
  HandlungRequest req{};
  PlayerRecord* occupant = g ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
  PlayerRecord* me = current_player();
  const int type = lc_ZeilenTyp(mode, product);
  req.Typ = static_cast<uint8_t>(type);
  if (type == HE_PRODUKTION) req.Owner = occupant ? occupant->PlayerID : me ? me->PlayerID : -1;
  else if (type == HE_ABBAU) req.Owner = occupant ? occupant->PlayerID : -1;
  else req.Owner = me ? me->PlayerID : -1;
  req.Target = g ? g->GebID : -1;
  req.Start = gm_Now;
  req.Flags = 1;
  memset(req.Teilnehmer, 0xFF, sizeof req.Teilnehmer);
  const int32_t geb = g ? g->GebID : -1, st = store ? store->ObjID : -1;
  const int32_t dep = deposit ? deposit->ObjID : -1, kn = knowledge ? knowledge->ObjID : -1;
  const uint16_t p16 = static_cast<uint16_t>(product);
  auto put = [&](int at, int32_t v) { memcpy(req.Daten + at, &v, 4); };
  switch (type) {
    case HE_PRODUKTION:
      memcpy(req.Daten, &p16, 2);
      put(4, -1);
      put(16, geb);
      put(20, st);
      break;
    case HE_ABBAU:
      memcpy(req.Daten, &p16, 2);
      put(12, geb);
      put(16, dep);
      put(20, st);
      break;
    case HE_VORKOMMEN_SUCHEN:
      memcpy(req.Daten, &p16, 2);
      put(4, geb);
      put(8, dep);
      break;
    default:
      put(0, geb);
      put(4, kn);
      put(8, dep);
      break;
  }
  return req;
}

HandlungRequest lc_ProduktionRequest(GebaeudeInst* g, ObjektInst* store, int product) {
  return lc_ZeilenRequest(g, LC_ZEILEN_WERK, product, store, nullptr, nullptr);
}

Handlung* lc_FindZeilenAction(const GebaeudeInst* g, int type, int product) {
  if (!g) return nullptr;
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    Handlung& h = Handlungen[i];
    if (h.Typ != type || h.Target != g->GebID) continue;
    // A search for new deposits is one per building, whatever it finds.
    if (type == HE_NEUE_VORKOMMEN_SUCHEN || product_of(h) == product) return &h;
  }
  return nullptr;
}

namespace {

enum { WORK_INDEX = 64 };
// The building's work by kind and product: a place per prototype for each
// of the three kinds with a product, one for the search for new deposits.
struct WorkIndex {
  int32_t geb;        // the building indexed, -1 none
  int frame;          // the frame it was made in
  int32_t next_id;    // the pool's id counter then: a new action makes it old
  int count;
  const Handlung* h[WORK_INDEX];
  const Handlung* by_prot[3][GM_OBJ_PROTS];   // production, mining, deposit search
  const Handlung* new_search;
  int filled;                                  // places of by_prot set, to empty them again
  int16_t filled_kind[WORK_INDEX];
  uint16_t filled_prot[WORK_INDEX];
};
WorkIndex s_work = {-1, 0, 0, 0, {}, {}, nullptr, 0, {}, {}};

int kind_of(int type) {
  return type == HE_PRODUKTION ? 0 : type == HE_ABBAU ? 1 : type == HE_VORKOMMEN_SUCHEN ? 2 : -1;
}

}  // namespace

void lc_IndexWork(const GebaeudeInst* g) {
  const int32_t id = g ? g->GebID : -1;
  // The rows and the grid of one frame share one look at the pool.
  if (id != -1 && s_work.geb == id && s_work.frame == sv_FrameCount && s_work.next_id == he_NextId) return;
  // Only the places the last index filled are emptied.
  for (int i = 0; i < s_work.filled; ++i) s_work.by_prot[s_work.filled_kind[i]][s_work.filled_prot[i]] = nullptr;
  s_work.filled = 0;
  s_work.new_search = nullptr;
  s_work.geb = id;
  s_work.frame = sv_FrameCount;
  s_work.next_id = he_NextId;
  s_work.count = 0;
  if (!g) return;
  int n = 0;
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last && n < WORK_INDEX; ++i) {
    const Handlung& h = Handlungen[i];
    // Most of the pool is other buildings' work: the target decides first.
    if (h.Target != id) continue;
    const bool work = h.Typ == HE_PRODUKTION || h.Typ == HE_ABBAU || h.Typ == HE_VORKOMMEN_SUCHEN ||
                      h.Typ == HE_NEUE_VORKOMMEN_SUCHEN;
    if (!work) continue;
    s_work.h[n++] = &h;
    // The first of a kind and product is the one the dialogs name.
    const int k = kind_of(h.Typ);
    const uint16_t p = product_of(h);
    if (k < 0) {
      if (!s_work.new_search) s_work.new_search = &h;
    } else if (p < GM_OBJ_PROTS && !s_work.by_prot[k][p]) {
      s_work.by_prot[k][p] = &h;
      s_work.filled_kind[s_work.filled] = static_cast<int16_t>(k);
      s_work.filled_prot[s_work.filled++] = p;
    }
  }
  s_work.count = n;
}

const Handlung* lc_IndexedAction(int type, int product) {
  const Handlung* h = nullptr;
  if (type == HE_NEUE_VORKOMMEN_SUCHEN) h = s_work.new_search;
  else if (const int k = kind_of(type); k >= 0 && product >= 0 && product < GM_OBJ_PROTS) h = s_work.by_prot[k][product];
  // An action ended since keeps no type; its record may hold another's.
  return h && h->Typ == type && h->Target == s_work.geb ? h : nullptr;
}

const Handlung* lc_IndexedWork(int product) {
  const Handlung* h = lc_IndexedAction(HE_PRODUKTION, product);
  return h ? h : lc_IndexedAction(HE_ABBAU, product);
}

Handlung* lc_FindProduktion(const GebaeudeInst* g, int product) {
  return lc_FindZeilenAction(g, HE_PRODUKTION, product);
}

bool lc_AnyoneSelected() {
  for (PlayerRecord* p : sv_CommandList) {
    if (!p) break;
    if (p->Slot < GM_PLAYERS && sv_CharacterSelection[p->Slot]) return true;
  }
  return false;
}

int lc_ZeilenClick(GebaeudeInst* g, int mode, int product, ObjektInst* store, ObjektInst* knowledge,
                   ObjektInst* deposit) {
  if (!g) return -1;
  const int type = lc_ZeilenTyp(mode, product);
  if (!lc_AnyoneSelected()) {
    // Nobody selected: show who does it here.
    for (PlayerRecord* p : sv_CommandList) {
      if (!p) break;
      if (p->Slot >= GM_PLAYERS) continue;
      if (mode == LC_ZEILEN_WERK && (p->Flags456 & NO_SELECT)) continue;
      const Handlung* h = p->Handlung ? he_FindById(p->Handlung) : nullptr;
      if (h && h->Typ == type && h->Target == g->GebID && (type == HE_NEUE_VORKOMMEN_SUCHEN || product_of(*h) == product))
        sv_CharacterSelection[p->Slot] = 1;
    }
    return 0;
  }
  if (mode == LC_ZEILEN_WERK) {
    if (const int why = lc_ProduktionBlocked(store, product)) {
      sv_MessageBox(why, 1);
      return -1;
    }
  }
  Handlung* h = lc_FindZeilenAction(g, type, product);
  if (!h && (mode != LC_ZEILEN_WERK || FTCheckAction(EVT_NEW_ACTION, g, 0, product) == 1)) {
    HandlungRequest req = lc_ZeilenRequest(g, mode, product, store, knowledge, deposit);
    const int slot = cm_RequestCreateHE(&req);
    if (await(slot) == CM_DONE) h = he_FindById(cm_GetRequestResult(slot));
    // The player learns that nothing started rather than watching nobody go.
    if (!h) err_Messagef("lc_ZeilenClick(): the work on %i of type %i was refused", product, type);
    if (mode == LC_ZEILEN_WERK) FTOnEvent(EVT_NEW_ACTION, nullptr, 0, 0);
  }
  snd_WorkerCommandComment();
  // Who works on what is shared state (the worker counts drive the
  // output): each move goes to every machine by command, with the room the
  // worker walks to and the action he joins. Without an action the
  // selected leave their work, except in the searches, which move nobody.
  ObjektInst* room = lc_CurRaum;
  if (!room && mode == LC_ZEILEN_ORT) room = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, static_cast<int>(OBJ_OUTER_ROOM));
  const int32_t room_id = room ? room->ObjID : 0;
  for (PlayerRecord* p : sv_CommandList) {
    if (!p) break;
    if (p->Slot >= GM_PLAYERS || !sv_CharacterSelection[p->Slot]) continue;
    if (h) cm_RequestChangePlayerHe(p->PlayerID, room_id, h->Id);
    else if (mode != LC_ZEILEN_SUCHE) cm_RequestChangePlayerHe(p->PlayerID, room_id, 0);
    if (h || mode != LC_ZEILEN_SUCHE) sv_CharacterSelection[p->Slot] = 0;
  }
  // The start of the work is shared state: it goes to every machine.
  if (h && h->State == 0) he_SendState(h, 1);
  return h ? 1 : -1;
}

int lc_ProduktClick(GebaeudeInst* g, ObjektInst* store, int product) {
  return lc_ZeilenClick(g, LC_ZEILEN_WERK, product, store, nullptr, nullptr);
}

void lc_RohstoffClick(int row, int k) {
  if (row < 0 || row >= LC_PRODUKT_ZEILEN || k < 0 || k > 3) return;
  const lc_ProduktZeile& r = lc_ProduktZeilen[row];
  if (!r.raw[k] || r.raw[k] == RAW_SKIP) return;
  lc_GewaehlterRohstoff = r.selected_raw == k ? 0 : r.raw[k];
}

// ------------------------------------------------------------ header and scroll row

int lc_ProduktionHeader(int mode, int building_type) {
  if (mode != LC_ZEILEN_WERK) return LC_HEADER_DEFAULT;
  switch (building_type) {
    case 4: case 16: case 19: return LC_HEADER_A;
    case 8: case 14: return LC_HEADER_B;
    case 6: return LC_HEADER_C;
    case 11: case 12: case 13: case 22: return LC_HEADER_D;
    default: return LC_HEADER_DEFAULT;
  }
}

const char* lc_ProduktionHeaderBank(int header) {
  static const char* const kNames[LC_HEADERS] = {"_RAHMEN_STANDARD", "_HANDEL_KOPF_HANDWERK", "_HANDEL_KOPF_SCHMIEDE",
                                                 "_HANDEL_KOPF_MUEHLE", "_HANDEL_KOPF_HAFEN"};
  return header >= 0 && header < LC_HEADERS ? kNames[header] : kNames[LC_HEADER_DEFAULT];
}

namespace {

// Which row each workshop's dialog showed first when it was last closed.
// It is this machine's view of the list, so it stays here and not in the
// shared building record (which every machine must hold alike); the oldest
// entry makes way when the table is full.
struct ScrollMemory {
  int32_t geb_id;
  int8_t row;
};
ScrollMemory s_scroll[SCROLL_MEMORY];
int s_scroll_next;

}  // namespace

int lc_WerkScrollRow(int32_t geb_id) {
  for (const ScrollMemory& m : s_scroll)
    if (m.row && m.geb_id == geb_id) return m.row;
  return 0;
}

void lc_SetWerkScrollRow(int32_t geb_id, int row) {
  row = row < 0 ? 0 : row > LC_PRODUKT_ZEILEN ? LC_PRODUKT_ZEILEN : row;
  for (ScrollMemory& m : s_scroll)
    if (m.row && m.geb_id == geb_id) {
      m.row = static_cast<int8_t>(row);
      return;
    }
  if (!row) return;
  s_scroll[s_scroll_next] = {geb_id, static_cast<int8_t>(row)};
  s_scroll_next = (s_scroll_next + 1) % SCROLL_MEMORY;
}

void lc_ForgetWerkScrollRows() {
  for (ScrollMemory& m : s_scroll) m = {};
  s_scroll_next = 0;
}

// ------------------------------------------------------------ drawing

namespace {

void close_row(lc_ProduktZeile& r) {
  for (int32_t& h : r.raw_button) kill(h);
  kill(r.button);
  kill(r.status);
  if (r.caption >= 0) d2_CloseWindow(r.caption);
  if (r.window >= 0) d2_CloseWindow(r.window);
  r.caption = r.window = -1;
}

// The row's window with its product button (or the given icon), the raw
// materials' buttons and the caption window, made on first use.
bool open_row(lc_ProduktZeile& r, int list, int icon) {
  if (r.window >= 0) return true;
  r.window = d2_OpenChildWindow(r.x, r.y, ROW_W, ROW_H, D2_WIN_BORDER, list);
  if (r.window < 0) return false;
  r.button = d2_AddObject(13, 5, icon, r.window);
  for (int k = 0; k < 4; ++k) {
    if (!r.raw[k] || r.raw[k] == RAW_SKIP) continue;
    char count_text[16];
    snprintf(count_text, sizeof count_text, "%i", r.raw_count[k]);
    r.raw_button[k] = d2_OpenButton(17 + 49 * k, 58, ICON_FIRST + r.raw[k], count_text, r.window);
  }
  r.caption = d2_OpenChildWindow(67, 4, 136, 50, D2_WIN_TEXT, r.window);
  for (int32_t& v : r.shown) v = INT_MIN;
  return true;
}

void set_status(lc_ProduktZeile& r, int icon) {
  if (!icon) {
    kill(r.status);
    return;
  }
  if (r.status < 0) r.status = d2_AddObject(ROW_W - 22, 2, icon, r.window);
  else if (d2_Objects[r.status].bank_entry != icon) d2_SetObjectBank(r.status, icon);
}

// Whether the caption already shows these values (or there is none): the
// common case of a frame, checked before any text is put together.
inline bool caption_current(const lc_ProduktZeile& r, const int32_t (&shown)[4]) {
  return r.caption < 0 || !memcmp(r.shown, shown, sizeof shown);
}

// Writes the caption when what it shows has changed.
template <typename F, typename... A>
void caption(lc_ProduktZeile& r, const int32_t (&shown)[4], F fmt, A... args) {
  if (caption_current(r, shown)) return;
  memcpy(r.shown, shown, sizeof shown);
  const int keep = d2_CurrentWindow;
  d2_ClearWindow(r.caption, 1);
  d2_CurrentWindow = r.caption;
  io_Text(fmt, args...);
  d2_CurrentWindow = keep;
}

}  // namespace

int lc_ZeilenWorkers(const Handlung* h) {
  return h ? he_GetI32(h->Param, 0) + he_GetI32(h->Param, 4) : 0;
}

float lc_ZeilenProgress(const Handlung* h) {
  if (!h || !lc_ZeilenWorkers(h)) return 0;
  switch (h->Typ) {
    case HE_PRODUKTION: {
      float left, total;
      memcpy(&left, h->Data + 8, 4);
      memcpy(&total, h->Data + 12, 4);
      // A production without a total shows no progress.
      return total > 0 ? 1.0f - left / total : 0.0f;
    }
    case HE_ABBAU: {
      // The work left is whole units, its total kept as a float beside it.
      float total;
      memcpy(&total, h->Data + 8, 4);
      return total > 0 ? 1.0f - static_cast<float>(he_GetI32(h->Data, 4)) / total : 0.0f;
    }
    case HE_VORKOMMEN_SUCHEN:
    case HE_NEUE_VORKOMMEN_SUCHEN: {
      const int total = gm_TimeDiffMinutes(&h->Start, &h->Next);
      if (total <= 0) return 0;
      const float f = static_cast<float>(gm_TimeDiffMinutes(&h->Start, &gm_Now)) / static_cast<float>(total);
      return f < 0 ? 0.0f : f > 1 ? 1.0f : f;
    }
    default: return 0;
  }
}

namespace {

// The summary's amounts by prototype (INT32_MIN none) for the rows' raw-material
// states, so each raw is one look-up instead of a walk of the summary.
int32_t s_summary_held[GM_OBJ_PROTS];
bool s_summary_ready;

void index_summary(const gm_Summary& s, bool have) {
  if (!s_summary_ready) {
    for (int32_t& v : s_summary_held) v = INT32_MIN;
    s_summary_ready = true;
  }
  // A prototype listed twice shows its last amount, as a walk would.
  for (int i = 0; have && i < s.count && i < 16; ++i)
    if (s.prot[i] < GM_OBJ_PROTS) s_summary_held[s.prot[i]] = s.menge[i];
}

void unindex_summary(const gm_Summary& s, bool have) {
  for (int i = 0; have && i < s.count && i < 16; ++i)
    if (s.prot[i] < GM_OBJ_PROTS) s_summary_held[s.prot[i]] = INT32_MIN;
}

}  // namespace

void lc_DrawProduktZeilen(GebaeudeInst* g, int list, int count, int mode) {
  lc_IndexWork(g);
  gm_Summary summary{};
  const bool have_summary = g && gm_GetProductionSummary(g, &summary, true);
  index_summary(summary, have_summary);
  const bool working = sv_IsWorkingHour(&gm_Now) != 0;
  for (int i = 0; i < LC_PRODUKT_ZEILEN; ++i) {
    lc_ProduktZeile& r = lc_ProduktZeilen[i];
    if (i >= count || !r.product) {
      close_row(r);
      continue;
    }
    if (!open_row(r, list, ICON_FIRST + r.product)) continue;
    // Raw-material states: short, enough or absent, the product button the
    // worst of them.
    int worst = 0, shortfall[4] = {}, held[4] = {};
    r.selected_raw = -1;
    for (int k = 0; k < 4; ++k) {
      if (mode == LC_ZEILEN_ORT && lc_GewaehlterRohstoff && r.raw[k] == lc_GewaehlterRohstoff) r.selected_raw = k;
      if (r.raw_button[k] < 0) continue;
      int state = 2;   // absent
      const int32_t have = r.raw[k] >= 0 && r.raw[k] < GM_OBJ_PROTS ? s_summary_held[r.raw[k]] : INT32_MIN;
      if (have != INT32_MIN) {
        held[k] = have;
        state = have < r.raw_count[k] ? 1 : 0;
        if (state) shortfall[k] = r.raw_count[k] - have;
      }
      if (state > worst) worst = state;
      d2_Objects[r.raw_button[k]].dark = state ? 1 : 0;
    }
    if (r.button >= 0) d2_Objects[r.button].dark = worst ? 1 : 0;
    // The row's action: its production, else its mining.
    const Handlung* h = lc_IndexedWork(r.product);
    const int workers = lc_ZeilenWorkers(h);
    int icon = 0;
    if (workers) {
      if (h->Typ == HE_ABBAU) icon = ICON_MINING;
      else icon = working && !h->Data[28] ? ICON_WORKING : ICON_AFTER_HOURS;
    }
    set_status(r, icon);
    if (r.button >= 0) d2_Objects[r.button].progress = lc_ZeilenProgress(h);
    const int name = TXT_NAME_FIRST + 2 * r.product;
    if (r.selected_raw >= 0) {
      const int k = r.selected_raw, raw_name = TXT_NAME_FIRST + 2 * r.raw[k];
      const int32_t shown[4] = {-2, r.raw[k], held[k], shortfall[k]};
      char need[128] = "";
      if (shortfall[k] == 1) io_TextToBuffer(need, static_cast<int>(TXT_ONE_SHORT));
      else if (shortfall[k] > 1) io_TextToBuffer(need, static_cast<int>(TXT_SHORT), shortfall[k]);
      caption(r, shown, "$C %1S: %i%s", raw_name, held[k], io_Literal(need));
    } else if (const int32_t shown[4] = {workers, r.product, mode, 0}; !caption_current(r, shown)) {
      if (mode == LC_ZEILEN_ABBAU)
        caption(r, shown, "$C %i %ii %1s$A %1S ab", workers, static_cast<int>(TXT_WORKERS), static_cast<int>(TXT_MINES), name);
      else if (mode == LC_ZEILEN_ORT)
        caption(r, shown, "$C %i %ii %s zu$A %1S", workers, static_cast<int>(TXT_WORKERS), static_cast<int>(TXT_MAKES_HERE), name);
      else
        caption(r, shown, "$C %i %ii %1s$A %1S", workers, static_cast<int>(TXT_WORKERS), static_cast<int>(TXT_MAKES), name);
    }
  }
  unindex_summary(summary, have_summary);
}

void lc_DrawSucheZeilen(GebaeudeInst* g, int list, int count) {
  lc_IndexWork(g);
  for (int i = 0; i < LC_PRODUKT_ZEILEN; ++i) {
    lc_ProduktZeile& r = lc_ProduktZeilen[i];
    // Row 0 is the new search and has no product.
    if (i >= count || (i > 0 && !r.product)) {
      close_row(r);
      continue;
    }
    if (!open_row(r, list, r.product ? ICON_FIRST + r.product : ICON_NEW_SEARCH)) continue;
    const Handlung* h = lc_IndexedAction(lc_ZeilenTyp(LC_ZEILEN_SUCHE, r.product), r.product);
    const int workers = lc_ZeilenWorkers(h);
    set_status(r, workers ? ICON_SEARCHING : 0);
    if (r.button >= 0) d2_Objects[r.button].progress = lc_ZeilenProgress(h);
    const int32_t shown[4] = {workers, r.product, LC_ZEILEN_SUCHE, 0};
    if (r.product)
      caption(r, shown, static_cast<int>(TXT_SEARCH), workers, static_cast<int>(TXT_WORKERS), static_cast<int>(TXT_NAME_FIRST) + 2 * r.product);
    else
      caption(r, shown, static_cast<int>(TXT_NEW_SEARCH), workers, static_cast<int>(TXT_WORKERS));
  }
}

// ------------------------------------------------------------ the dialogs

namespace {

struct Dialog {
  int mode;
  int title;
  sv_LoopFn loop;
};

void werk_loop() { lc_HandleProduktion(nullptr); }
void ort_loop() { lc_HandleOrtProduktion(nullptr); }
void suche_loop() { lc_HandleVorkommenSuche(nullptr); }
void abbau_loop() { lc_HandleAbbau(nullptr); }

ObjektInst* find_in(GebaeudeInst* g, int prot) {
  return gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP);
}

int fill(GebaeudeInst* g, int mode, ObjektInst* store, ObjektInst* knowledge, ObjektInst* deposit) {
  switch (mode) {
    case LC_ZEILEN_ORT: return lc_FillOrtZeilen(g, store, knowledge);
    case LC_ZEILEN_ABBAU: return lc_FillAbbauZeilen(g, store, knowledge, deposit);
    case LC_ZEILEN_SUCHE: return lc_FillSucheZeilen(knowledge);
    default: return lc_FillProduktZeilen(g, store, knowledge);
  }
}

void run(GebaeudeInst* g, const Dialog& d) {
  if (sv_CheckGebBlocked(g)) return;
  const bool werk = d.mode == LC_ZEILEN_WERK;
  if (werk) FTOnEvent(EVT_DIALOG, nullptr, 0, 0);
  const int form = d2_LoadForm(0, 0, kForm);
  if (form <= 0) {
    err_Messagef("lc_HandleProduktion(): cannot open the form %s", kForm);
    return;
  }
  d2_CenterForm(form);
  sv_ShowPlayerBar(g, 0);
  d2_SetForm(form, WIN_TITLE);
  io_Text(d.title);
  init_ResetHandelListen();
  const int frame = d2_GetFormWindow(form, WIN_FRAME);
  const int list = d2_GetFormWindow(form, WIN_LIST);
  if (frame >= 0) {
    const int header = d2_FindBank(lc_ProduktionHeaderBank(lc_ProduktionHeader(d.mode, gm_GebTyp(g))));
    if (header >= 0) d2_AddObject(HEADER_X, HEADER_Y, header, frame);
  }
  // The rows scroll a line of three at a time; the counter beside the page
  // buttons shows how many rows there are (the window's own page text
  // would count lines), so it is detached from the window and written here.
  int counter = -1;
  if (frame >= 0 && list >= 0 &&
      sv_CreateScrollList(SCROLL_X, SCROLL_Y, frame, list, ROW_PITCH_Y, nullptr, nullptr, &counter))
    d2_Windows[list].page_text = -1;
  // The rows and the grid, drawn before the first frame and after each pass.
  int count = 0, counted = -1;
  auto refresh = [&] {
    ObjektInst* store = find_in(g, OBJ_STOCK);
    count = fill(g, d.mode, store, find_in(g, OBJ_KNOWLEDGE), find_in(g, OBJ_DEPOSIT));
    if (list >= 0) {
      // The scroll range is the lines of rows there are now, not the most
      // the window ever held.
      const int lines = (count + ROWS_ACROSS - 1) / ROWS_ACROSS;
      d2_Windows[list].content_height = lines ? (lines - 1) * ROW_PITCH_Y + ROW_H : 0;
      if (counter >= 0 && count != counted) {
        char text[16];
        snprintf(text, sizeof text, "%i", count);
        d2_SetTxt(counter, text);
        counted = count;
      }
      if (d.mode == LC_ZEILEN_SUCHE) lc_DrawSucheZeilen(g, list, count);
      else lc_DrawProduktZeilen(g, list, count, d.mode);
    }
    lc_InitSlotRaster(g, store);
    lc_DrawSlotRaster(form, WIN_GRID, 0, g);
  };
  refresh();
  if (werk && list >= 0) d2_ScrollWindow(0, lc_WerkScrollRow(g->GebID) / ROWS_ACROSS * ROW_PITCH_Y, list);

  while (MASTER(d.loop, MF_SET_PANEL)) {
    if (d2_Clicked != -1 && d2_ClickedForm == form && d2_HoverObject >= 0) {
      ObjektInst* store = find_in(g, OBJ_STOCK);
      for (int i = 0; i < count && i < LC_PRODUKT_ZEILEN; ++i) {
        const lc_ProduktZeile& r = lc_ProduktZeilen[i];
        if (r.button < 0) continue;
        if (r.button == d2_HoverObject) {
          lc_ZeilenClick(g, d.mode, r.product, store, find_in(g, OBJ_KNOWLEDGE), find_in(g, OBJ_DEPOSIT));
          break;
        }
        if (d.mode != LC_ZEILEN_ORT) continue;
        bool hit = false;
        for (int k = 0; k < 4 && !hit; ++k)
          if (r.raw_button[k] >= 0 && r.raw_button[k] == d2_HoverObject) {
            lc_RohstoffClick(i, k);
            hit = true;
          }
        if (hit) break;
      }
    }
    if (di_Buttons[DI_RCLICK]) {
      if (lc_AnyoneSelected()) {
        for (PlayerRecord* p : sv_CommandList) {
          if (!p) break;
          if (p->Slot < GM_PLAYERS) sv_CharacterSelection[p->Slot] = 0;
        }
      } else if (!werk || FTIsInputAllowed() == 1) {
        sv_MasterLeave = 1;
        continue;
      }
    }
    refresh();
  }
  if (werk && list >= 0) {
    const d2_Window& w = d2_Windows[list];
    lc_SetWerkScrollRow(g->GebID, (w.scroll_y + w.pending_y) / ROW_PITCH_Y * ROWS_ACROSS);
  }
  d2_CloseForm(form);
  init_ResetHandelListen();
  sv_HidePlayerBar();
  if (werk) FTOnEvent(EVT_DIALOG, nullptr, 1, 0);
}

}  // namespace

void lc_HandleProduktion(GebaeudeInst* g) {
  if (!g) return;   // the loop's own entry on the frame stack
  run(g, {LC_ZEILEN_WERK, TXT_TITLE, werk_loop});
}

void lc_HandleOrtProduktion(GebaeudeInst* g) {
  if (!g) return;
  run(g, {LC_ZEILEN_ORT, TXT_TITLE_SITE, ort_loop});
}

void lc_HandleVorkommenSuche(GebaeudeInst* g) {
  if (!g) return;
  run(g, {LC_ZEILEN_SUCHE, TXT_TITLE_SEARCH, suche_loop});
}

void lc_HandleAbbau(GebaeudeInst* g) {
  if (!g) return;
  run(g, {LC_ZEILEN_ABBAU, TXT_TITLE_MINING, abbau_loop});
}
