// The adapter and mode dialog: two lists (adapters, and the modes of the
// selected adapter), their labels and OK. Closing it stores the selection
// as the choice the device is created with next. The procedure holds the
// logic; the view draws it in software with the stock font into the window
// (the device does not exist yet) and feeds it the user's input.
#include <cstdio>
#include <cstring>
#include <vector>

#include "d8_internal.h"
#include "dd.h"
#include "err.h"
#include "os.h"
#include "pi.h"
#include "pw.h"
#include "reg.h"

// The procedure and the view share this one state, so a single dialog can run at a time. Its open
// flag is what keeps the loop in run_view going.
dd_ModeDialogState dd_Dialog;
dd_TextFn dd_DialogText;

namespace {

// A missing hook, a null result and an empty string all fall back to own.
const char* display_text(int id, const char* own) {
  const char* t = dd_DialogText ? dd_DialogText(id) : nullptr;
  return t && *t ? t : own;
}

void copy_text(char* out, int size, const char* text) { snprintf(out, (size_t)size, "%s", text); }

dd_DialogList* list_of(int control) {
  if (control == DD_CTL_ADAPTERS) return &dd_Dialog.adapters;
  if (control == DD_CTL_MODES) return &dd_Dialog.modes;
  return nullptr;
}

// Entries are added in the order of a.Modes and none is skipped, so a row number is also the
// mode's index, which close_dialog relies on. An adapter out of range leaves the list empty with
// sel at -1, and closing then stores nothing.
void fill_modes(int adapter) {
  dd_DialogList& l = dd_Dialog.modes;
  l.count = 0;
  l.sel = -1;
  if (adapter < 0 || adapter >= dd_AdapterCount) return;
  const dd_AdapterInfo& a = dd_Adapters[adapter];
  for (uint32_t i = 0; i < a.ModeCount && l.count < DD_DLG_ITEMS; i++) {
    const dd_ModeInfo& m = a.Modes[i];
    const char* name = d8_FormatName(m.BackFormat);
    snprintf(l.items[l.count++], DD_DLG_ITEM_SIZE, "%i x %i x %i (%s)", (int)m.Width, (int)m.Height,
             d8_FormatBits(m.BackFormat), name ? name : "");
  }
  if (l.count) l.sel = 0;
}

struct View;
void reset_view();

void init_dialog() {
  reset_view();
  memset(&dd_Dialog, 0, sizeof dd_Dialog);
  dd_Dialog.open = 1;
  // Differs from the first selection, 0, so the command sent right after this function makes the
  // procedure fill the mode list.
  dd_Dialog.last_adapter = -1;
  copy_text(dd_Dialog.title, DD_DLG_TEXT_SIZE, display_text(DD_TXT_TITLE, "Display"));
  copy_text(dd_Dialog.label_adapter, DD_DLG_TEXT_SIZE, display_text(DD_TXT_ADAPTER, "Graphics adapter:"));
  copy_text(dd_Dialog.label_mode, DD_DLG_TEXT_SIZE, display_text(DD_TXT_MODE, "Display mode:"));
  pi_ShowCursor(1);
  dd_DialogList& l = dd_Dialog.adapters;
  l.enabled = 1;
  l.sel = -1;
  for (int i = 0; i < dd_AdapterCount && l.count < DD_DLG_ITEMS; i++) {
    const d8_AdapterIdentifier& id = dd_Adapters[i].Identifier;
    char desc[64], driver[48];
    // Bounded copies keep the formatted entry inside its item.
    snprintf(desc, sizeof desc, "%.*s", (int)sizeof desc - 1, id.Description);
    snprintf(driver, sizeof driver, "%.*s", (int)sizeof driver - 1, id.Driver);
    // Each half of the version holds two 16-bit numbers: a high part of 0x00040009 prints as 4.9.
    snprintf(l.items[l.count++], DD_DLG_ITEM_SIZE, "%s (%s %i.%i.%i.%i)", desc, driver,
             (int)(id.DriverVersionHighPart >> 16), (int)(id.DriverVersionHighPart & 0xFFFF),
             (int)(id.DriverVersionLowPart >> 16), (int)(id.DriverVersionLowPart & 0xFFFF));
  }
  if (l.count) l.sel = 0;
  // With a chooser the mode list is for display: Tab, clicks and select_row all check this flag.
  // Its first mode stays selected, so closing still has a mode to store beside the adapter.
  dd_Dialog.modes.enabled = dd_ActiveChooser() == nullptr;
}

// Enter, Escape, OK and closing the window all end here, so each of them stores the current
// selection. There is no way to cancel.
void close_dialog() {
  int a = dd_Dialog.adapters.sel, m = dd_Dialog.modes.sel;
  if (a >= 0 && a < dd_AdapterCount && m >= 0 && (uint32_t)m < dd_Adapters[a].ModeCount)
    dd_WriteModeSettings(a, &dd_Adapters[a].Modes[m]);
  pi_ShowCursor(0);
  dd_Dialog.open = 0;
}

}  // namespace

// Only moves the selection. The caller sends DD_WM_COMMAND for the control afterwards, as
// select_row does; until then the mode list still shows the previous adapter's modes.
int dd_DialogSelect(int control, int index) {
  dd_DialogList* l = list_of(control);
  if (!l || index < 0 || index >= l->count) return 0;
  l->sel = index;
  return 1;
}

// Returns 1 for a message it acted on and 0 for one it ignored, such as a second close. The low 16
// bits of wparam name the control; the notification code above them is not examined.
intptr_t dd_ModeDialogProc(int msg, uintptr_t wparam, intptr_t lparam) {
  (void)lparam;
  switch (msg) {
    case DD_WM_INITDIALOG:
      init_dialog();
      // The adapter's modes show from the start, as after a selection.
      dd_ModeDialogProc(DD_WM_COMMAND, DD_CTL_ADAPTERS | (DD_CBN_SELCHANGE << 16), 0);
      // A chooser picks the mode itself: with a single adapter there is
      // nothing left to ask.
      if (dd_ActiveChooser() && dd_AdapterCount < 2) dd_ModeDialogProc(DD_WM_CLOSE, 0, 0);
      return 1;
    case DD_WM_COMMAND: {
      if (!dd_Dialog.open) return 0;
      int control = (int)(wparam & 0xFFFF);
      if (control == DD_IDOK) return dd_ModeDialogProc(DD_WM_CLOSE, 0, 0);
      // A repeated notification for the same adapter must not refill the list, because fill_modes
      // puts the selection back on the first mode and the user's pick would be lost.
      if (control == DD_CTL_ADAPTERS && dd_Dialog.adapters.sel != dd_Dialog.last_adapter) {
        dd_Dialog.last_adapter = dd_Dialog.adapters.sel;
        fill_modes(dd_Dialog.adapters.sel);
        return 1;
      }
      return 0;
    }
    case DD_WM_CLOSE:
      if (!dd_Dialog.open) return 0;
      close_dialog();
      return 1;
  }
  return 0;
}

// ------------------------------------------------------------ the view

namespace {

// With SCALE 2 a character cell is 12 x 16 pixels and a list row is 20 high.
constexpr int W = DD_DLG_W, H = DD_DLG_H, SCALE = 2, CW = 6 * SCALE, CH = 8 * SCALE, ROW = CH + 4;
constexpr int PAD = 12, TITLE_H = 28, ADAPTER_ROWS = 3, MODE_ROWS = 8;
enum { KEY_ESC = 1, KEY_TAB = 15, KEY_ENTER = 28, KEY_PAD_ENTER = 156, KEY_UP = 200, KEY_DOWN = 208,
       KEY_PGUP = 201, KEY_PGDN = 209 };

const uint32_t kFace = 0xFFD4CCB4, kDark = 0xFF6E6450, kLight = 0xFFF4F0E4, kText = 0xFF201C14,
               kTitle = 0xFF3C3424, kTitleText = 0xFFF4F0E4, kSel = 0xFF5A4A2A, kGrey = 0xFF9A9284;

struct Rect {
  int x, y, w, h;
  bool in(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};
const Rect kAdapterBox = {PAD, TITLE_H + 8 + ROW, W - 2 * PAD, ADAPTER_ROWS * ROW + 4};
// Derived from kAdapterBox, so it has to be defined after it. That box starts at 28 + 8 + 20 = 56
// and is 3 * 20 + 4 = 64 high, which puts this one at 56 + 64 + 8 + 20 = 148. The extra 4 is a 2
// pixel border above and below the rows.
const Rect kModeBox = {PAD, kAdapterBox.y + kAdapterBox.h + 8 + ROW, W - 2 * PAD, MODE_ROWS * ROW + 4};
const Rect kOk = {W - PAD - 96, H - PAD - 28, 96, 28};

struct Canvas {
  std::vector<uint32_t> px = std::vector<uint32_t>(W * H);
  // Clips to the canvas, so a rectangle may reach past any edge.
  void fill(const Rect& r, uint32_t c) {
    for (int y = r.y < 0 ? 0 : r.y; y < r.y + r.h && y < H; y++)
      for (int x = r.x < 0 ? 0 : r.x; x < r.x + r.w && x < W; x++) px[(size_t)y * W + (size_t)x] = c;
  }
  void frame(const Rect& r, uint32_t hi, uint32_t lo) {
    fill({r.x, r.y, r.w, 1}, hi);
    fill({r.x, r.y, 1, r.h}, hi);
    // Drawn after the hi edges, so lo takes the top-right and bottom-left corners. Swapping the
    // two colours turns a raised frame into a sunken one.
    fill({r.x, r.y + r.h - 1, r.w, 1}, lo);
    fill({r.x + r.w - 1, r.y, 1, r.h}, lo);
  }
  // Text clipped to max_w pixels.
  void text(int x, int y, const char* s, uint32_t c, int max_w) {
    // Only whole characters are drawn: 30 pixels hold two cells of 12, and a third is dropped.
    for (int i = 0; s[i] && (i + 1) * CW <= max_w; i++) {
      uint8_t rows[7];
      d8x_StockGlyph((unsigned char)s[i], rows);
      // Bit 0x10 is the leftmost of five columns, so a row of 0x11 lights the first and the last.
      for (int r = 0; r < 7; r++)
        for (int b = 0; b < 5; b++)
          if (rows[r] & (0x10 >> b)) fill({x + i * CW + b * SCALE, y + r * SCALE, SCALE, SCALE}, c);
    }
  }
};

struct View {
  int focus = DD_CTL_ADAPTERS;
  int top[2] = {0, 0};  // first visible row of each list
};

int& top_of(View& v, int control) { return v.top[control == DD_CTL_MODES]; }
int rows_of(int control) { return control == DD_CTL_MODES ? MODE_ROWS : ADAPTER_ROWS; }
const Rect& box_of(int control) { return control == DD_CTL_MODES ? kModeBox : kAdapterBox; }

// Scrolls just far enough to show the selection. With 8 rows, top 0 and selection 10, top becomes
// 3 and rows 3 to 10 show. An empty list, with sel at -1, goes back to 0.
void keep_visible(View& v, int control) {
  const dd_DialogList* l = list_of(control);
  int& t = top_of(v, control);
  if (l->sel < t) t = l->sel < 0 ? 0 : l->sel;
  if (l->sel >= t + rows_of(control)) t = l->sel - rows_of(control) + 1;
}

void draw_list(Canvas& c, View& v, int control, const char* label, int label_y) {
  const dd_DialogList* l = list_of(control);
  const Rect& b = box_of(control);
  c.text(PAD, label_y, label, l->enabled ? kText : kGrey, W - 2 * PAD);
  c.fill(b, l->enabled ? kLight : kFace);
  c.frame(b, kDark, kLight);
  if (v.focus == control) c.frame({b.x + 1, b.y + 1, b.w - 2, b.h - 2}, kSel, kSel);
  // Scrolling happens here and not in select_row, so between two frames top still describes the
  // rows on screen and a click maps to the row the user saw.
  keep_visible(v, control);
  for (int r = 0; r < rows_of(control); r++) {
    int i = top_of(v, control) + r;
    if (i >= l->count) break;
    int y = b.y + 2 + r * ROW;
    bool sel = i == l->sel;
    if (sel) c.fill({b.x + 2, y, b.w - 4, ROW}, l->enabled ? kSel : kGrey);
    c.text(b.x + 6, y + 2, l->items[i], sel ? kLight : (l->enabled ? kText : kGrey), b.w - 12);
  }
}

void draw(Canvas& c, View& v) {
  c.fill({0, 0, W, H}, kFace);
  c.frame({0, 0, W, H}, kLight, kDark);
  c.fill({2, 2, W - 4, TITLE_H - 4}, kTitle);
  c.text(PAD, 7, dd_Dialog.title, kTitleText, W - 2 * PAD);
  draw_list(c, v, DD_CTL_ADAPTERS, dd_Dialog.label_adapter, TITLE_H + 8);
  draw_list(c, v, DD_CTL_MODES, dd_Dialog.label_mode, kAdapterBox.y + kAdapterBox.h + 8);
  c.fill(kOk, kFace);
  c.frame(kOk, kLight, kDark);
  c.text(kOk.x + (kOk.w - 2 * CW) / 2, kOk.y + (kOk.h - 7 * SCALE) / 2, "OK", kText, kOk.w);
}

// Moves a list's selection and notifies the procedure as the list would.
void select_row(int control, int index) {
  dd_DialogList* l = list_of(control);
  if (!l->enabled || !l->count) return;
  // Clamping makes a page jump stop at the end: from row 5 of 10, a jump of 8 gives 13 and lands
  // on 9. A key press at the end changes nothing and sends no notification.
  if (index < 0) index = 0;
  if (index >= l->count) index = l->count - 1;
  if (index == l->sel) return;
  // The selection has to move first, because the procedure reads it when the command arrives.
  dd_DialogSelect(control, index);
  dd_ModeDialogProc(DD_WM_COMMAND, (uintptr_t)control | (DD_CBN_SELCHANGE << 16), 0);
}

View g_view;
// Declared ahead of init_dialog, which runs before View is complete. Each opening starts with the
// adapter list focused and both lists scrolled to the top.
void reset_view() { g_view = View{}; }

void key(View& v, int scan) {
  dd_DialogList* l = list_of(v.focus);
  switch (scan) {
    case KEY_ENTER:
    case KEY_PAD_ENTER: dd_ModeDialogProc(DD_WM_COMMAND, DD_IDOK, 0); break;
    case KEY_ESC: dd_ModeDialogProc(DD_WM_CLOSE, 0, 0); break;
    case KEY_TAB:
      if (dd_Dialog.modes.enabled) v.focus = v.focus == DD_CTL_ADAPTERS ? DD_CTL_MODES : DD_CTL_ADAPTERS;
      break;
    case KEY_UP: select_row(v.focus, l->sel - 1); break;
    case KEY_DOWN: select_row(v.focus, l->sel + 1); break;
    case KEY_PGUP: select_row(v.focus, l->sel - rows_of(v.focus)); break;
    case KEY_PGDN: select_row(v.focus, l->sel + rows_of(v.focus)); break;
  }
}

void click(View& v, int x, int y) {
  if (kOk.in(x, y)) {
    dd_ModeDialogProc(DD_WM_COMMAND, DD_IDOK, 0);
    return;
  }
  for (int control : {DD_CTL_ADAPTERS, DD_CTL_MODES}) {
    const Rect& b = box_of(control);
    if (!b.in(x, y) || !list_of(control)->enabled) continue;
    v.focus = control;
    // The 2 skips the border. Division truncates towards zero, so a click on the top border gives
    // -2 / 20 = 0 and counts as the first row. In the adapter box an offset of 62 gives 60 / 20 =
    // 3, which the range check rejects. A click below the last entry selects that entry.
    int row = (y - b.y - 2) / ROW;
    if (row >= 0 && row < rows_of(control)) select_row(control, top_of(v, control) + row);
  }
}

int run_view(void* window) {
  if (!pd_AttachWindow(window)) {
    err_Messagef("dd_ModeDialog(): %s", pd_GetError());
    return 0;
  }
  // Input that was already open stays open at the end, and the acquisition state saved below is
  // put back, so the caller finds both as they were.
  int opened_input = !pi_IsOpen() && pi_Open();
  int had_keys = pi_KeyboardAcquired(), had_mouse = pi_MouseAcquired();
  pi_AcquireKeyboard(1);
  pi_AcquireMouse(1);
  dd_ModeDialogProc(DD_WM_INITDIALOG, 0, 0);
  pw_Raise();
  Canvas c;
  int mouse_down = 0;
  while (dd_Dialog.open) {
    pw_PeekMessage();
    pw_Msg m;
    // The open test comes first in each of these loops, so once the dialog closes no further
    // message or record is taken from the queue.
    while (dd_Dialog.open && pw_GetMessage(&m))
      if (m.msg == PW_MSG_CLOSE) dd_ModeDialogProc(DD_WM_CLOSE, 0, 0);
    pi_Record r;
    while (dd_Dialog.open && pi_ReadKeyboard(&r))
      if (r.data & 0x80) dd_ModeDialogKey((int)r.ofs);
    while (dd_Dialog.open && pi_ReadMouse(&r))
      if (r.ofs == PI_MOUSE_BUTTON0) {
        int down = (r.data & 0x80) != 0;
        // Acts on the change from up to down only, so a held button does not click again.
        if (down && !mouse_down) {
          int sw, sh, mx, my;
          pd_GetSize(&sw, &sh);
          pi_GetCursorPos(&mx, &my);
          // Subtracts the same centring offset that pd_PresentImage gets below. In a window 200
          // pixels wider than the dialog, a cursor at 110 becomes 10.
          dd_ModeDialogClick(mx - (sw - W) / 2, my - (sh - H) / 2);
        }
        mouse_down = down;
      }
    if (!dd_Dialog.open) break;
    draw(c, g_view);
    int sw, sh;
    pd_GetSize(&sw, &sh);
    pd_PresentImage(c.px.data(), W, H, W * 4, (sw - W) / 2, (sh - H) / 2, W, H, 0xFF000000);
    os_Sleep(15);
  }
  pi_AcquireKeyboard(had_keys);
  pi_AcquireMouse(had_mouse);
  if (opened_input) pi_Close();
  pd_Close();
  return 1;
}

// Without a screen to ask on, the choice is made as a user in a hurry would
// make it: the first adapter and the mode nearest the wanted one.
int automatic_choice() {
  dd_ModeInfo want = {dd_WantedWidth, dd_WantedHeight, 0, D8FMT_X8R8G8B8};
  int key = reg_OpenKey("d8_vesa", REG_READ);
  if (key >= 0) {
    char mstr[128];
    unsigned w, h, f, d;
    // The text holds the back-buffer format before the depth format, while dd_ModeInfo holds them
    // the other way round. Text that does not parse fully leaves the wanted size in place. The
    // stored adapter is not consulted here.
    if (reg_ReadString(key, "d8_Mode", mstr) && sscanf(mstr, "%ux%ux%ux%u", &w, &h, &f, &d) == 4)
      want = {w, h, (int)d, (int)f};
    reg_CloseKey(key);
  }
  const dd_AdapterInfo* a = &dd_Adapters[0];
  // With a chooser any mode will do, since dd_CreateDevice asks the chooser again and uses only
  // the stored adapter.
  int m = dd_ActiveChooser() ? 0 : dd_NearestMode(a, &want);
  if (m < 0) return 0;
  return dd_WriteModeSettings(0, &a->Modes[m]);
}

}  // namespace

// The caller provides room for DD_DLG_W * DD_DLG_H pixels. Drawing may also scroll the lists, as
// it does in the window.
int dd_DrawModeDialog(uint32_t* pixels) {
  if (!pixels) return 0;
  Canvas c;
  draw(c, g_view);
  memcpy(pixels, c.px.data(), c.px.size() * sizeof(uint32_t));
  return 1;
}

void dd_ModeDialogKey(int scan) {
  if (dd_Dialog.open) key(g_view, scan);
}

void dd_ModeDialogClick(int x, int y) {
  if (dd_Dialog.open) click(g_view, x, y);
}

// A result of 1 from the window path means that the dialog ran, not that a choice was stored;
// dd_CreateDevice reads the settings again to find out.
int dd_ModeDialog(void* window) {
  if (dd_AdapterCount <= 0) return 0;
  if (!window || pw_IsHeadless()) return automatic_choice();
  return run_view(window);
}
