// The slot grid under the list dialogs: one cell per kind of goods in a
// store, grouped into bars of two to four cells, each with the goods'
// icon and amount, a fill bar against its capacity with the reserve mark,
// and the price. The reserve level of a good is shared state: a click on
// the fill bar sends its next level as a field patch.
#include <climits>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "io.h"
#include "lc_dialogs.h"
#include "txt.h"
#include "sv_hover.h"

lc_ListViewsT lc_ListViews;

namespace {

enum {
  KIND_RAW = 23, KIND_RAW2 = 37, CATEGORY_RESIDENCE = 2,
  ACCESS_WORK = 0x200,
  TXT_NAME_FIRST = 2151, TXT_UNITS = 9849,
  ICON_FIRST = 206, MARK_SALE = 3, MARK_PURCHASE = 4,
  CELL_PITCH = 68, ROW_GAP = 22, SECOND_GROUP_DROP = 182, BAR_H = 80,
  PROT_KONTOR = 71, TYPE_MARKET = 10, PROT_MARKET_BUY = 475, PROT_MARKET_SELL = 476,
  ROW_GAP_2 = 28, ROW_GAP_3 = 35,
};

// Slots per bar for the counts 0..16.
const int8_t kRows[17][4] = {
    {2, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {3, 2, 0, 0},
    {4, 2, 0, 0}, {4, 3, 0, 0}, {4, 4, 0, 0}, {4, 3, 2, 0}, {4, 3, 3, 0}, {4, 4, 3, 0},
    {4, 4, 4, 0}, {4, 4, 3, 2}, {4, 4, 3, 3}, {4, 4, 4, 3}, {4, 4, 4, 4},
};
const int8_t kSecond[9][2] = {{0, 2}, {0, 2}, {0, 2}, {0, 3}, {0, 4}, {2, 3}, {2, 4}, {3, 4}, {4, 4}};

void kill(int32_t& h) {
  if (h >= 0 && h < D2_MAX_OBJECTS && d2_Objects[h].in_use) d2_KillObject(h);
  h = -1;
}

// Objects are placed on the screen; the grid's places are the window's.
void place(int obj, int window, int x, int y) {
  if (obj < 0 || window < 0) return;
  const int sx = d2_Windows[window].x + x, sy = d2_Windows[window].y + y;
  if (d2_Objects[obj].x != sx || d2_Objects[obj].y != sy) d2_SetObjectPos(sx, sy, obj);
}

void reset_cell(lc_SlotCell& c) {
  c = lc_SlotCell{};
  c.button = c.mark = c.sale = c.buy = c.slider = c.window = -1;
}

// Whether raw materials go to the main group: in a residence only.
bool residence(const GebaeudeInst* g) {
  const int type = gm_GebTyp(g);
  return type >= 0 && gm_GetGebaeudeCategory(type) == CATEGORY_RESIDENCE;
}

bool main_group(bool in_residence, int prot) {
  const int kind = gm_ObjKind(prot);
  return kind == KIND_RAW2 || (kind == KIND_RAW && in_residence);
}

int find_cell(int first, int count, int prot) {
  for (int i = first; i < first + count; ++i)
    if (lc_ListViews.cells[i].prot == prot) return i;
  return -1;
}

// The cells' goods by group and prototype (-1 none), the places set kept
// to empty them again.
enum { CELLS = LC_MAIN_CELLS + LC_SECOND_CELLS };
int8_t s_cell_of[2][GM_OBJ_PROTS];
bool s_cells_ready;
struct CellIndex {
  int count;
  uint8_t group[2 * CELLS];
  uint16_t prot[2 * CELLS];
};

void note_cell(CellIndex* x, int group, int prot, int cell) {
  if (prot <= 0 || prot >= GM_OBJ_PROTS || x->count == 2 * CELLS) return;
  // A cell whose good went elsewhere keeps no place: the search would not
  // find it there either, since the cell now holds the new good.
  s_cell_of[group][prot] = static_cast<int8_t>(cell);
  x->group[x->count] = static_cast<uint8_t>(group);
  x->prot[x->count++] = static_cast<uint16_t>(prot);
}

void index_cells(CellIndex* x) {
  if (!s_cells_ready) {
    for (auto& g : s_cell_of)
      for (int8_t& c : g) c = -1;
    s_cells_ready = true;
  }
  x->count = 0;
  for (int i = CELLS - 1; i >= 0; --i) {
    // From the last cell back, so the first of a group stays.
    const int prot = lc_ListViews.cells[i].prot;
    note_cell(x, i < LC_MAIN_CELLS ? 0 : 1, prot, i);
  }
}

void unindex_cells(CellIndex* x) {
  for (int i = 0; i < x->count; ++i) s_cell_of[x->group[i]][x->prot[i]] = -1;
  x->count = 0;
}

// The cell of a good in its group, as find_cell would find it.
int cell_of(const CellIndex&, int group, int prot, int first, int count) {
  if (prot <= 0 || prot >= GM_OBJ_PROTS) return find_cell(first, count, prot);
  const int c = s_cell_of[group][prot];
  return c >= first && c < first + count && lc_ListViews.cells[c].prot == prot ? c : -1;
}

int32_t reserve_level(const ObjektInst* good) {
  const int32_t v = gm_GetI32(good->Werte, 0);
  return v < 0 ? 0 : v > 4 ? 4 : v;
}

ObjektInst* child_of(ObjektInst* store, int prot) {
  for (ObjektInst* o = gm_FirstChild(store); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) return o;
  return nullptr;
}

// The progress a cell's button shows: that of the building's production of
// the good, else of its mining.
float progress_of(int prot) { return lc_ZeilenProgress(lc_IndexedWork(prot)); }

}  // namespace

int lc_SlotRows(int slots, int out[LC_MAIN_BARS]) {
  if (slots < 0) slots = 0;
  if (slots > 16) slots = 16;
  int n = 0;
  for (int i = 0; i < LC_MAIN_BARS; ++i) {
    out[i] = kRows[slots][i];
    if (out[i]) n = i + 1;
  }
  return n;
}

void lc_SecondSlotRows(int slots, int out[LC_SECOND_BARS]) {
  if (slots < 0) slots = 0;
  if (slots > 8) slots = 8;
  out[0] = kSecond[slots][0];
  out[1] = kSecond[slots][1];
}

void init_ResetHandelListen() {
  for (lc_SlotBar& b : lc_ListViews.bars) b = lc_SlotBar{-1, 0, 0, 0, 0};
  for (lc_SlotCell& c : lc_ListViews.cells) reset_cell(c);
  lc_ListViews.store_prot = 0;
  for (lc_ProduktZeile& r : lc_ProduktZeilen) {
    r = lc_ProduktZeile{};
    r.selected_raw = -1;
    r.window = r.button = r.status = r.caption = -1;
    for (int32_t& h : r.raw_button) h = -1;
  }
  lc_GewaehlterRohstoff = 0;
}

int lc_CycleReserve(ObjektInst* good) {
  if (!good) return -1;
  const int32_t next = (reserve_level(good) + 1) % 5;
  cm_BeginFieldPatch(good, good->ObjID);
  if (cm_AddFieldSet(4, 1, static_cast<int>(offsetof(ObjektInst, Werte)), &next)) {
    err_Message("lc_CycleReserve(): the reserve level cannot be patched");
    return -1;
  }
  // Shared state: it changes when the patch runs, on every machine alike.
  return cm_RequestSetFields();
}

int lc_InitSlotRaster(GebaeudeInst* g, ObjektInst* store) {
  lc_ListViewsT& v = lc_ListViews;
  v.store_prot = store ? store->ObjProt : 0;
  if (!store) {
    for (lc_SlotBar& b : v.bars) b.slots = 0;
    for (lc_SlotCell& c : v.cells) c.prot = 0;
    return 0;
  }
  // Bars: the main group has a row pattern for up to 8 slots; a store with
  // more takes the full pattern of the other views instead of none.
  int main_rows[LC_MAIN_BARS], second_rows[LC_SECOND_BARS];
  lc_SlotRows(store->Werte[0], main_rows);
  lc_SecondSlotRows(store->Werte[1], second_rows);
  for (int i = 0; i < LC_MAIN_BARS; ++i) v.bars[i].slots = main_rows[i];
  for (int i = 0; i < LC_SECOND_BARS; ++i) v.bars[LC_MAIN_BARS + i].slots = second_rows[i];

  bool seen[LC_MAIN_CELLS + LC_SECOND_CELLS] = {};
  const int capacity = gm_GetCapacity(store);
  const bool in_residence = residence(g);
  // Each good keeps the cell it had: the cells by good, the first of each
  // group as a search of the group would find it, made once for all goods.
  CellIndex index;
  index_cells(&index);
  for (ObjektInst* o = gm_FirstChild(store); o; o = gm_NextObjekt(o)) {
    const bool main = main_group(in_residence, o->ObjProt);
    const int first = main ? 0 : LC_MAIN_CELLS, count = main ? LC_MAIN_CELLS : LC_SECOND_CELLS;
    int c = cell_of(index, main ? 0 : 1, o->ObjProt, first, count);
    if (c < 0) c = find_cell(first, count, 0);
    if (c < 0) continue;
    lc_SlotCell& cell = v.cells[c];
    if (cell.prot != o->ObjProt) note_cell(&index, main ? 0 : 1, o->ObjProt, c);
    cell.prot = o->ObjProt;
    cell.reserve = capacity * reserve_level(o) / 4;
    cell.amount = gm_GetUsableAmount(store, o);
    cell.capacity = capacity;
    seen[c] = true;
  }
  unindex_cells(&index);
  int entered = 0;
  for (int i = 0; i < LC_MAIN_CELLS + LC_SECOND_CELLS; ++i) {
    lc_SlotCell& cell = v.cells[i];
    if (!seen[i]) {
      cell.prot = 0;
      continue;
    }
    if (cell.entered > 0) entered = 1;
  }
  // Reserve clicks: with the rights to work here, nothing on the cursor.
  if ((sv_CurAccessFlags & ACCESS_WORK) && di_Buttons[DI_LPRESSED] && d2_CountCursorItems() == 0 &&
      d2_HoverObject >= 0) {
    for (lc_SlotCell& cell : v.cells) {
      if (!cell.prot || cell.slider < 0 || cell.slider != d2_HoverObject) continue;
      lc_CycleReserve(child_of(store, cell.prot));
      cell.reserve = capacity * reserve_level(child_of(store, cell.prot)) / 4;
      break;
    }
  }
  return entered;
}

namespace {

// Variants 2 and 3: the main group only, every good of the store (a cart,
// a market store) in a cell, the amounts and capacities those of the
// building's own store.
int fill_main_only(GebaeudeInst* g, ObjektInst* store, bool market_filter, bool empty_gone) {
  lc_ListViewsT& v = lc_ListViews;
  for (lc_SlotBar& b : v.bars) b.slots = 0;
  v.store_prot = store ? store->ObjProt : 0;
  if (!store) {
    for (lc_SlotCell& c : v.cells) c.prot = 0;
    return 0;
  }
  int rows[LC_MAIN_BARS];
  lc_SlotRows(store->Werte[0], rows);
  for (int i = 0; i < LC_MAIN_BARS; ++i) v.bars[i].slots = rows[i];
  const bool market = market_filter && (store->ObjProt == PROT_MARKET_BUY || store->ObjProt == PROT_MARKET_SELL);
  ObjektInst* own = g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, static_cast<int>(OBJ_STOCK), GM_OK_DEEP) : nullptr;
  const int own_capacity = own ? gm_GetCapacity(own) : 0;
  bool seen[LC_MAIN_CELLS] = {};
  for (ObjektInst* o = gm_FirstChild(store); o; o = gm_NextObjekt(o)) {
    if (market) {
      // A market store offers only what the town's market lists and the
      // town produces.
      const MarktWare* w = gm_FindMarketGood(gm_CurrentTown, o->ObjProt);
      if (!w || !w->Available) continue;
    }
    int c = find_cell(0, LC_MAIN_CELLS, o->ObjProt);
    if (c < 0) c = find_cell(0, LC_MAIN_CELLS, 0);
    if (c < 0) continue;
    lc_SlotCell& cell = v.cells[c];
    cell.prot = o->ObjProt;
    ObjektInst* held = own ? child_of(own, o->ObjProt) : nullptr;
    cell.amount = held ? gm_GetUsableAmount(own, held) : 0;
    cell.capacity = held ? own_capacity : 0;
    cell.reserve = held ? own_capacity * reserve_level(held) / 4 : 0;
    seen[c] = true;
  }
  int entered = 0;
  for (int i = 0; i < LC_MAIN_CELLS; ++i) {
    lc_SlotCell& cell = v.cells[i];
    if (!seen[i] && empty_gone) cell.prot = 0;
    if (cell.prot && cell.entered > 0) entered = 1;
  }
  for (int i = LC_MAIN_CELLS; i < LC_MAIN_CELLS + LC_SECOND_CELLS; ++i) v.cells[i].prot = 0;
  return entered;
}

}  // namespace

int lc_InitSlotRaster2(GebaeudeInst* g, ObjektInst* store) { return fill_main_only(g, store, false, false); }

int lc_InitSlotRaster3(GebaeudeInst* g, ObjektInst* store) { return fill_main_only(g, store, true, true); }

float lc_SlotSalePrice(const GebaeudeInst* g, int prot) {
  if (!g) return gm_GetMarketPrice(prot, gm_CurrentTown);
  if (g->Prot == PROT_KONTOR) return gm_GetMarketPrice(prot, gm_GetI32(g->Daten, 0));
  if (gm_GebTyp(g) == TYPE_MARKET) return gm_GetMarketPrice(prot, gm_CurrentTown) * 1.1f;
  return gm_GetMarketPrice(prot, gm_CurrentTown) * g->Preisfaktor;
}

float lc_SlotPurchasePrice(const GebaeudeInst* g, int prot) {
  if (g && g->Prot == PROT_KONTOR) return gm_GetMarketPrice(prot, gm_GetI32(g->Daten, 0));
  return gm_GetMarketPrice(prot, gm_CurrentTown) * 0.9f;
}

void lc_DrawSlot(int, int window, int cell, int input_mode, int price_flags, GebaeudeInst* g) {
  if (cell < 0 || cell >= LC_MAIN_CELLS + LC_SECOND_CELLS) return;
  lc_SlotCell& c = lc_ListViews.cells[cell];
  if (!c.prot) {
    kill(c.button);
    kill(c.mark);
    kill(c.sale);
    kill(c.buy);
    kill(c.slider);
    c.window = -1;
    return;
  }
  if (c.window != window) {
    kill(c.button);
    kill(c.mark);
    kill(c.sale);
    kill(c.buy);
    kill(c.slider);
    c.window = window;
  }
  const int icon = ICON_FIRST + c.prot;
  if (c.button < 0) c.shown_amount = INT_MIN;
  if (c.slider < 0) c.slider = d2_OpenSlider(c.x + 6, c.y, 48, 0, 100, d2_FindBank("_SLIDER"), 1, window);
  if (c.button < 0) {
    c.button = input_mode ? d2_OpenInput(c.x + 15, c.y + 6, icon, 0, window) : d2_AddObject(c.x + 15, c.y + 6, icon, window);
    if (c.button >= 0 && input_mode) d2_EnableObject(c.button, (sv_CurAccessFlags & ACCESS_WORK) ? 1 : 0);
  }
  if (c.mark < 0)
    c.mark = d2_AddObject(c.x + 15, c.y + 58, d2_FindBank("_MISC") + ((price_flags & 1) ? MARK_PURCHASE : MARK_SALE), window);
  // Prices and the amount are written again only when they change.
  char text[96];
  if (price_flags & 2) {
    const int32_t price = static_cast<int32_t>(lc_SlotSalePrice(g, c.prot));
    if (c.sale < 0 || price != c.shown_sale) {
      gm_FormatMoney(price, gm_CurrentTown, text, sizeof text);
      if (c.sale < 0) c.sale = ShowTxt(c.x + 18, c.y + 63, text, window);
      else d2_SetTxt(c.sale, text);
      c.shown_sale = price;
    }
  }
  if (price_flags & 1) {
    const int32_t price = static_cast<int32_t>(lc_SlotPurchasePrice(g, c.prot));
    if (c.buy < 0 || price != c.shown_buy) {
      gm_FormatMoney(price, gm_CurrentTown, text, sizeof text);
      if (c.buy < 0) c.buy = ShowTxt(c.x + 18, c.y + 73, text, window);
      else d2_SetTxt(c.buy, text);
      c.shown_buy = price;
    }
  }
  if (c.button >= 0) {
    d2_Objects[c.button].progress = progress_of(c.prot);
    if (input_mode) {
      // The amount a player without the rights may take leaves the reserve.
      int top = (sv_CurAccessFlags & ACCESS_WORK) ? c.amount : c.amount - c.reserve;
      if (top < 0) top = 0;
      d2_SetInputMax(c.button, top);
      const intptr_t got = d2_GetValue(c.button);
      c.entered = got < 0 ? 0 : got > c.amount ? c.amount : static_cast<int32_t>(got);
    }
    if (c.amount != c.shown_amount) {
      // The unit word follows the amount when the text table has one.
      const char* units = txt_Get(TXT_UNITS);
      if (units && units[0])
        io_TextToBuffer(text, "%s~ %i %s", static_cast<int>(TXT_NAME_FIRST) + 2 * c.prot, c.amount, static_cast<int>(TXT_UNITS));
      else
        io_TextToBuffer(text, "%s~ %i", static_cast<int>(TXT_NAME_FIRST) + 2 * c.prot, c.amount);
      d2_SetButtonTxt(c.button, text);
      c.shown_amount = c.amount;
    }
    place(c.button, window, c.x + 15, c.y + 6);
  }
  if (c.slider >= 0) {
    const int cap = c.capacity > 0 ? c.capacity : 1;
    // A slider takes its range with the value (a lone value left the range
    // and the value unread, the fill bar drawn from whatever was there).
    d2_SetValue(c.slider, 0, 100, (c.amount - c.entered) * 100 / cap);
    d2_Objects[c.slider].slider.mark = c.reserve * 100 / cap;
    place(c.slider, window, c.x + 6, c.y);
  }
  if (c.mark >= 0) place(c.mark, window, c.x + 15, c.y + 58);
  if (c.sale >= 0) place(c.sale, window, c.x + 18, c.y + 63);
  if (c.buy >= 0) place(c.buy, window, c.x + 18, c.y + 73);
}

namespace {

// Bars stacked and centred in the window, the cells in their bars' places.
void draw_grid(int form, int window, int input_mode, GebaeudeInst* g, int row_gap, int price_flags) {
  lc_IndexWork(g);
  const int w = d2_GetFormWindow(form, window);
  if (w < 0) return;
  if (input_mode) d2_ClearCursorItems();
  lc_ListViewsT& v = lc_ListViews;
  const int width = d2_Windows[w].width;
  int bank = -2;   // looked up when a bar is made
  int y = 0;
  for (int b = 0; b < LC_MAIN_BARS + LC_SECOND_BARS; ++b) {
    lc_SlotBar& bar = v.bars[b];
    if (b == LC_MAIN_BARS) y = SECOND_GROUP_DROP;
    if (bar.slots < 2) {
      kill(bar.obj);
      bar.shown = 0;
      continue;
    }
    if (bar.obj < 0 || bar.shown != bar.slots) {
      kill(bar.obj);
      if (bank == -2) bank = d2_FindBank("_SLOT_BARS");
      bar.obj = bank >= 0 ? d2_AddObject(0, 0, bank + bar.slots - 2, w) : -1;
      bar.shown = bar.slots;
    }
    const int bw = bar.obj >= 0 ? d2_Objects[bar.obj].width : CELL_PITCH * bar.slots;
    const int bh = bar.obj >= 0 ? d2_Objects[bar.obj].height : BAR_H;
    bar.x = (width - bw) / 2;
    bar.y = y;
    if (bar.obj >= 0) place(bar.obj, w, bar.x, bar.y);
    y += bh + row_gap;
  }
  // The cells fill the bars of their group in order.
  for (int group = 0; group < 2; ++group) {
    const int first_bar = group ? LC_MAIN_BARS : 0, bars = group ? LC_SECOND_BARS : LC_MAIN_BARS;
    const int first_cell = group ? LC_MAIN_CELLS : 0, cells = group ? LC_SECOND_CELLS : LC_MAIN_CELLS;
    int c = first_cell;
    for (int b = first_bar; b < first_bar + bars; ++b) {
      const lc_SlotBar& bar = v.bars[b];
      if (bar.slots < 2) continue;
      for (int k = 0; k < bar.slots && c < first_cell + cells; ++k, ++c) {
        v.cells[c].x = bar.x + CELL_PITCH * k;
        v.cells[c].y = bar.y;
      }
    }
    // Goods without a place in a shown bar are not drawn.
    for (; c < first_cell + cells; ++c) {
      if (!v.cells[c].prot) continue;
      const int keep = v.cells[c].prot;
      v.cells[c].prot = 0;
      lc_DrawSlot(form, w, c, input_mode, price_flags, g);
      v.cells[c].prot = keep;
    }
  }
  // The cells with a place in their group's shown bars are drawn.
  int places[2] = {0, 0};
  for (int b = 0; b < LC_MAIN_BARS + LC_SECOND_BARS; ++b)
    places[b < LC_MAIN_BARS ? 0 : 1] += v.bars[b].slots >= 2 ? v.bars[b].slots : 0;
  for (int c = 0; c < LC_MAIN_CELLS + LC_SECOND_CELLS; ++c) {
    const bool placed = c < LC_MAIN_CELLS ? c < places[0] : c - LC_MAIN_CELLS < places[1];
    if (placed) lc_DrawSlot(form, w, c, input_mode, price_flags, g);
  }
}

}  // namespace

void lc_DrawSlotRaster(int form, int window, int input_mode, GebaeudeInst* g) {
  draw_grid(form, window, input_mode, g, ROW_GAP, 2);
}

void lc_DrawSlotRaster2(int form, int window, int input_mode, GebaeudeInst* g) {
  draw_grid(form, window, input_mode, g, ROW_GAP_2, 3);
}

void lc_DrawSlotRaster3(int form, int window, int input_mode, GebaeudeInst* g) {
  const int prot = lc_ListViews.store_prot;
  draw_grid(form, window, input_mode, g, ROW_GAP_3, prot == PROT_MARKET_BUY ? 1 : prot == PROT_MARKET_SELL ? 2 : 3);
}
