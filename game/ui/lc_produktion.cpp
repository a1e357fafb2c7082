// The production dialog of a workshop: a row per product the workshop
// knows, with its raw materials and how far the stock reaches; a click on
// a row puts the persons selected in the room on that product (creating
// the building's production of it when there is none) or, with nobody
// selected, selects those who already make it. The store's slot grid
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
#include "sv_control.h"
#include "sv_master.h"
#include "sv_playerbar.h"
#include "sv_view.h"

lc_ProduktZeile lc_ProduktZeilen[LC_PRODUKT_ZEILEN];
int lc_GewaehlterRohstoff;

namespace {

enum {
  OBJ_KNOWLEDGE = 255, RAW_SKIP = 0xFFFF, KIND_RAW = 23, KIND_RAW2 = 37,
  TXT_TITLE = 180, TXT_MAKES = 181, TXT_FULL_RAW = 187, TXT_FULL = 188, TXT_NO_RAW = 189,
  TXT_WORKERS = 1219, TXT_NAME_FIRST = 2151,
  EVT_DIALOG = 31, EVT_NEW_ACTION = 32, NO_SELECT = 0x800,
  ICON_FIRST = 206, ICON_WORKING = 1191, ICON_AFTER_HOURS = 1206,
  WIN_GRID = 1, WIN_LIST = 2, WIN_TITLE = 3,
  // Rows are high enough for the raw materials' icons under the product.
  ROW_W = 205, ROW_H = 110, ROW_PITCH_X = 208, ROW_PITCH_Y = 120, ROWS_ACROSS = 3,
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

void produktion_loop() { lc_HandleProduktion(nullptr); }

}  // namespace

int lc_Producible(ObjektInst* store, int product) {
  const ObjektProt* op = gm_ObjProt(product);
  if (!op) return 0;
  int64_t batches = INT_MAX;
  bool any = false;
  for (int k = 0; k < 4; ++k) {
    const int raw = op->Roh[k];
    if (raw == 0) break;
    if (raw == RAW_SKIP) continue;
    ObjektInst* o = child_of(store, raw);
    if (!o) return 0;
    // A raw material needed 0 times limits nothing (and divides nothing).
    if (op->RohMenge[k] == 0) continue;
    const int64_t b = gm_GetUsableAmount(store, o) / op->RohMenge[k];
    if (b < batches) batches = b;
    any = true;
  }
  if (!any) return INT_MAX;
  const int64_t units = batches * op->Einheiten;
  return units > INT_MAX ? INT_MAX : static_cast<int>(units);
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

int lc_FillProduktZeilen(GebaeudeInst* g, ObjektInst* store, ObjektInst* knowledge) {
  (void)g;
  int n = 0;
  for (ObjektInst* o = knowledge ? gm_FirstChild(knowledge) : nullptr; o && n < LC_PRODUKT_ZEILEN;
       o = gm_NextObjekt(o)) {
    if (o->Menge <= 1) continue;
    bool listed = false;
    for (int i = 0; i < n; ++i) listed = listed || lc_ProduktZeilen[i].product == o->ObjProt;
    if (listed) continue;
    lc_ProduktZeile& r = lc_ProduktZeilen[n];
    const ObjektProt* op = gm_ObjProt(o->ObjProt);
    r.product = o->ObjProt;
    for (int k = 0; k < 4; ++k) {
      r.raw[k] = op ? op->Roh[k] : 0;
      r.raw_count[k] = op ? op->RohMenge[k] : 0;
    }
    r.x = ROW_PITCH_X * (n % ROWS_ACROSS);
    r.y = ROW_PITCH_Y * (n / ROWS_ACROSS);
    r.producible = lc_Producible(store, r.product);
    r.stock = usable(store, r.product);
    ++n;
  }
  for (int i = n; i < LC_PRODUKT_ZEILEN; ++i) lc_ProduktZeilen[i].product = 0;
  return n;
}

HandlungRequest lc_ProduktionRequest(GebaeudeInst* g, ObjektInst* store, int product) {
  HandlungRequest req{};
  PlayerRecord* occupant = g ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
  PlayerRecord* me = current_player();
  req.Typ = HE_PRODUKTION;
  req.Owner = occupant ? occupant->PlayerID : me ? me->PlayerID : -1;
  req.Target = g ? g->GebID : -1;
  req.Start = gm_Now;
  req.Flags = 1;
  memset(req.Teilnehmer, 0xFF, sizeof req.Teilnehmer);
  const uint16_t p16 = static_cast<uint16_t>(product);
  memcpy(req.Daten, &p16, 2);
  const int32_t none = -1, geb = g ? g->GebID : -1, st = store ? store->ObjID : -1;
  memcpy(req.Daten + 4, &none, 4);
  memcpy(req.Daten + 16, &geb, 4);
  memcpy(req.Daten + 20, &st, 4);
  return req;
}

Handlung* lc_FindProduktion(const GebaeudeInst* g, int product) {
  if (!g) return nullptr;
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    Handlung& h = Handlungen[i];
    if (h.Typ == HE_PRODUKTION && h.Target == g->GebID && product_of(h) == product) return &h;
  }
  return nullptr;
}

bool lc_AnyoneSelected() {
  for (PlayerRecord* p : sv_CommandList) {
    if (!p) break;
    if (p->Slot < GM_PLAYERS && sv_CharacterSelection[p->Slot]) return true;
  }
  return false;
}

int lc_ProduktClick(GebaeudeInst* g, ObjektInst* store, int product) {
  if (!g) return -1;
  if (!lc_AnyoneSelected()) {
    // Nobody selected: show who makes it here.
    for (PlayerRecord* p : sv_CommandList) {
      if (!p) break;
      if (p->Slot >= GM_PLAYERS || (p->Flags456 & NO_SELECT)) continue;
      const Handlung* h = p->Handlung ? he_FindById(p->Handlung) : nullptr;
      if (h && h->Typ == HE_PRODUKTION && h->Target == g->GebID && product_of(*h) == product)
        sv_CharacterSelection[p->Slot] = 1;
    }
    return 0;
  }
  if (const int why = lc_ProduktionBlocked(store, product)) {
    sv_MessageBox(why, 1);
    return -1;
  }
  Handlung* h = lc_FindProduktion(g, product);
  if (!h && FTCheckAction(EVT_NEW_ACTION, g, 0, product) == 1) {
    HandlungRequest req = lc_ProduktionRequest(g, store, product);
    const int slot = cm_RequestCreateHE(&req);
    if (await(slot) == CM_DONE) h = he_FindById(cm_GetRequestResult(slot));
    else err_Messagef("lc_HandleProduktion(): the production of %i was refused", product);
    FTOnEvent(EVT_NEW_ACTION, nullptr, 0, 0);
  }
  snd_WorkerCommandComment();
  // Who works on what is shared state (the worker counts drive the
  // output): each move goes to every machine by command, with the room the
  // worker walks to and the action he joins.
  const int32_t room_id = lc_CurRaum ? lc_CurRaum->ObjID : 0;
  for (PlayerRecord* p : sv_CommandList) {
    if (!p) break;
    if (p->Slot >= GM_PLAYERS || !sv_CharacterSelection[p->Slot]) continue;
    if (h) cm_RequestChangePlayerHe(p->PlayerID, room_id, h->Id);
    sv_CharacterSelection[p->Slot] = 0;
  }
  // The start of the work is shared state: it goes to every machine.
  if (h && h->State == 0) he_SendState(h, 1);
  return 1;
}

// ------------------------------------------------------------ drawing

namespace {

void draw_rows(int list, int count, ObjektInst* store, GebaeudeInst* g) {
  gm_Summary summary{};
  const bool have_summary = g && gm_GetProductionSummary(g, &summary, true);
  GameDate date{};
  gm_GetDate(&gm_Now, &date);
  const bool working = sv_IsWorkingHour(&gm_Now) != 0;
  for (int i = 0; i < LC_PRODUKT_ZEILEN; ++i) {
    lc_ProduktZeile& r = lc_ProduktZeilen[i];
    if (i >= count || !r.product) {
      for (int32_t& h : r.raw_button) kill(h);
      kill(r.button);
      kill(r.status);
      if (r.caption >= 0) d2_CloseWindow(r.caption);
      if (r.window >= 0) d2_CloseWindow(r.window);
      r.caption = r.window = -1;
      continue;
    }
    if (r.window < 0) {
      r.window = d2_OpenChildWindow(r.x, r.y, ROW_W, ROW_H, D2_WIN_BORDER, list);
      if (r.window < 0) continue;
      r.button = d2_AddObject(13, 5, ICON_FIRST + r.product, r.window);
      for (int k = 0; k < 4; ++k) {
        if (!r.raw[k] || r.raw[k] == RAW_SKIP) continue;
        char count_text[16];
        snprintf(count_text, sizeof count_text, "%i", r.raw_count[k]);
        r.raw_button[k] = d2_OpenButton(17 + 49 * k, 58, ICON_FIRST + r.raw[k], count_text, r.window);
      }
      r.caption = d2_OpenChildWindow(67, 4, 136, 50, D2_WIN_TEXT, r.window);
    }
    // Raw-material states: short, enough or absent, the product button the
    // worst of them.
    int worst = 0;
    for (int k = 0; k < 4; ++k) {
      if (r.raw_button[k] < 0) continue;
      int state = 2;   // absent
      for (int s = 0; have_summary && s < summary.count && s < 16; ++s)
        if (summary.prot[s] == r.raw[k]) state = summary.menge[s] < r.raw_count[k] ? 1 : 0;
      if (state > worst) worst = state;
      d2_Objects[r.raw_button[k]].dark = state ? 1 : 0;
    }
    if (r.button >= 0) d2_Objects[r.button].dark = worst ? 1 : 0;
    // The row's action: workers, progress and the status icon.
    const Handlung* h = lc_FindProduktion(g, r.product);
    int workers = 0;
    float progress = 0;
    if (h) {
      const int32_t w0 = he_GetI32(h->Param, 0), w1 = he_GetI32(h->Param, 4);
      workers = w0 + w1;
      if (workers) {
        float left, total;
        memcpy(&left, h->Data + 8, 4);
        memcpy(&total, h->Data + 12, 4);
        // A production without a total shows no progress.
        progress = total > 0 ? 1.0f - left / total : 0.0f;
      }
    }
    if (workers) {
      const int icon = working && !h->Data[28] ? ICON_WORKING : ICON_AFTER_HOURS;
      if (r.status < 0) r.status = d2_AddObject(ROW_W - 22, 2, icon, r.window);
      else d2_SetObjectBank(r.status, icon);
    } else {
      kill(r.status);
    }
    if (r.button >= 0) d2_Objects[r.button].progress = progress;
    if (r.caption >= 0) {
      const int keep = d2_CurrentWindow;
      d2_ClearWindow(r.caption, 1);
      d2_CurrentWindow = r.caption;
      io_Text("$C %i %ii %1s$A %1S", workers, static_cast<int>(TXT_WORKERS), static_cast<int>(TXT_MAKES),
              static_cast<int>(TXT_NAME_FIRST) + 2 * r.product);
      d2_CurrentWindow = keep;
    }
  }
  (void)store;
}

}  // namespace

void lc_HandleProduktion(GebaeudeInst* g) {
  if (!g) return;   // the loop's own entry on the frame stack
  if (sv_CheckGebBlocked(g)) return;
  FTOnEvent(EVT_DIALOG, nullptr, 0, 0);
  const int form = d2_LoadForm(0, 0, kForm);
  if (form <= 0) {
    err_Messagef("lc_HandleProduktion(): cannot open the form %s", kForm);
    return;
  }
  d2_CenterForm(form);
  sv_ShowPlayerBar(g, 0);
  d2_SetForm(form, WIN_TITLE);
  io_Text(static_cast<int>(TXT_TITLE));
  init_ResetHandelListen();
  const int list = d2_GetFormWindow(form, WIN_LIST);
  // The rows and the grid, drawn before the first frame and after each pass.
  auto refresh = [&] {
    ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, static_cast<int>(OBJ_STOCK), GM_OK_DEEP);
    ObjektInst* knowledge = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, static_cast<int>(OBJ_KNOWLEDGE), GM_OK_DEEP);
    const int count = lc_FillProduktZeilen(g, store, knowledge);
    if (list >= 0) draw_rows(list, count, store, g);
    lc_InitSlotRaster(g, store);
    lc_DrawSlotRaster(form, WIN_GRID, 0, g);
  };
  refresh();

  while (MASTER(produktion_loop, MF_SET_PANEL)) {
    ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, static_cast<int>(OBJ_STOCK), GM_OK_DEEP);
    if (d2_Clicked != -1 && d2_ClickedForm == form && d2_HoverObject >= 0) {
      for (const lc_ProduktZeile& r : lc_ProduktZeilen) {
        if (!r.product || r.button < 0 || r.button != d2_HoverObject) continue;
        lc_ProduktClick(g, store, r.product);
        break;
      }
    }
    if (di_Buttons[DI_RCLICK]) {
      if (lc_AnyoneSelected()) {
        for (PlayerRecord* p : sv_CommandList) {
          if (!p) break;
          if (p->Slot < GM_PLAYERS) sv_CharacterSelection[p->Slot] = 0;
        }
      } else if (FTIsInputAllowed() == 1) {
        sv_MasterLeave = 1;
        continue;
      }
    }
    refresh();
  }
  d2_CloseForm(form);
  init_ResetHandelListen();
  sv_HidePlayerBar();
  FTOnEvent(EVT_DIALOG, nullptr, 1, 0);
}
