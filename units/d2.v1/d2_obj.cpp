// Objects of the 2D interface and their z-order: pictures, icons, text
// buttons, texts, input fields, sliders, pictures from pixels, radio groups.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "d2_internal.h"
#include "err.h"
#include "mem.h"

// Keeps the interface objects in a fixed pool of records and orders them for stacking in a
// separate list of record indices. Creators take a record from AllocObject, fill in what their
// kind needs, and either leave it free on the screen or pass it to d2_AttachObjectToWindow, which
// fixes its stacking place, clip and window list. Text blocks and surfaces sit in side arrays
// under the same index as the record. The setters change a live record in place, following window
// contents where needed. d2_KillObject takes it all back, after which the index can be handed out
// again.
d2_Object d2_Objects[D2_MAX_OBJECTS];
// Object indices from bottom to top, ended by the first negative entry. The slots must hold -1
// before the first object is made: a zeroed list would read as full, and AllocObject would refuse.
int32_t d2_ZOrder[D2_MAX_OBJECTS];
d2_InputField d2_Inputs[D2_MAX_INPUTS];
d2_RadioGroup d2_RadioGroups[D2_MAX_RADIO];
// Number of the input with the focus; 0 means none, which is why input numbers start at 1.
int d2_FocusInput;
int d2_HoverObject = -1;

// Owned by the object of the same index: allocated in MakeText, freed in d2_KillObject, null for
// objects without a text block.
static char* s_TextBlock[D2_MAX_OBJECTS];
static gfx_Surface* s_Surface[D2_MAX_OBJECTS];
// One result buffer per input, so d2_InputText results for different inputs can be used side by
// side.
static char s_InputText[D2_MAX_INPUTS][64];

// ------------------------------------------------------------ helpers

shp_ShapeBank* d2_BankOf(int entry) {
  // Entries of type 16 and up are not shape banks, so their data must not be cast to one.
  if (!d2_ValidEntry(entry) || d2_FileObjs[entry].type >= 16) return nullptr;
  return (shp_ShapeBank*)d2_GetBank(entry);
}

shp_Shape* d2_EntryShape(int entry, int n) {
  void* d = nullptr;
  if (!d2_ValidEntry(entry) || d2_FileObjs[entry].type >= 16) return nullptr;
  d2_GetBankEx(entry, &d, nullptr);
  // A negative n asks for the current shape. It is read after the bank lookup, so a change made by
  // that call counts.
  if (n < 0) n = d2_CurrentShape;
  return shp_GetBankShape((shp_ShapeBank*)d, n);
}

// Takes the size from the shape itself and falls back to the size in the file entry. An invalid
// entry leaves 0 by 0 and returns 0; the fallback counts as found only if both sides are above
// zero.
int d2_ShapeSize(int entry, int n, int* w, int* h) {
  *w = *h = 0;
  if (!d2_ValidEntry(entry)) return 0;
  shp_Shape* s = d2_EntryShape(entry, n);
  if (s) {
    *w = s->width;
    *h = s->height;
    return 1;
  }
  *w = d2_FileObjs[entry].width;
  *h = d2_FileObjs[entry].height;
  return *w > 0 && *h > 0;
}

int d2_FontLineHeight(int font) {
  shp_ShapeBank* b = d2_BankOf(font);
  return b ? b->max_height : 0;
}

const char* d2_ObjectText(int o) { return o >= 0 && o < D2_MAX_OBJECTS && s_TextBlock[o] ? s_TextBlock[o] : ""; }
gfx_Surface* d2_ObjectSurface(int o) { return o >= 0 && o < D2_MAX_OBJECTS ? s_Surface[o] : nullptr; }

// Narrows the first rectangle to the part it shares with the second. Without overlap the result is
// inverted, which stands for empty: 0 to 100 cut with 150 to 200 gives left 150 and right 100.
void d2_IntersectClip(int* l, int* t, int* r, int* b, int l2, int t2, int r2, int b2) {
  if (*l < l2) *l = l2;
  if (*t < t2) *t = t2;
  if (*r > r2) *r = r2;
  if (*b > b2) *b = b2;
}

static void CopyText(char* dst, size_t cap, const char* src) {
  // snprintf cuts the text to cap and still ends it with a zero; a null source becomes an empty
  // text.
  snprintf(dst, cap, "%s", src ? src : "");
}

// ------------------------------------------------------------ z-order

static int ZCount() {
  // Counts by scanning to the end mark. A completely full list has no end mark, so the bound on n
  // is needed as well.
  int n = 0;
  while (n < D2_MAX_OBJECTS && d2_ZOrder[n] >= 0) n++;
  return n;
}

static int ZIndex(int o) {
  for (int i = 0; i < D2_MAX_OBJECTS && d2_ZOrder[i] >= 0; i++)
    if (d2_ZOrder[i] == o) return i;
  return -1;
}

// Closes the gap and writes a new end mark. Taking 7 out of 4, 7, 2 finds i = 1 and n = 3, moves
// one entry down and leaves 4, 2, -1. An object not in the list changes nothing.
static void ZRemove(int o) {
  int i = ZIndex(o);
  if (i < 0) return;
  int n = ZCount();
  memmove(&d2_ZOrder[i], &d2_ZOrder[i + 1], sizeof(int32_t) * (size_t)(n - i - 1));
  d2_ZOrder[n - 1] = -1;
}

// Shifts the entries from slot upwards by one. A slot past the end means on top, so AllocObject
// can simply pass D2_MAX_OBJECTS. No end mark is written: the shift relies on the unused slots
// already holding -1.
static void ZInsert(int slot, int o) {
  int n = ZCount();
  if (n >= D2_MAX_OBJECTS) return;
  if (slot > n) slot = n;
  memmove(&d2_ZOrder[slot + 1], &d2_ZOrder[slot], sizeof(int32_t) * (size_t)(n - slot));
  d2_ZOrder[slot] = o;
}

void d2_ObjectToFront(int o) {
  if (!d2_ValidObject(o)) return;
  int i = ZIndex(o), n = ZCount();
  // Covers three cases at once: not in the list, already on top, and the bottom entry, which keeps
  // its place at index 0.
  if (i <= 0 || i == n - 1) return;
  ZRemove(o);
  // After the removal the list holds n - 1 entries, so slot n - 1 is the new top.
  ZInsert(n - 1, o);
}

// Whether an object lies on the window or on one of its child windows.
static int OnWindow(int o, int w) {
  // Climbs from the object to its parent window's own object and on to that window's parent, until
  // w turns up or a parent is invalid. The depth limit ends the climb even if the parents formed a
  // ring.
  for (int depth = 0; o >= 0 && depth < D2_MAX_WINDOWS; depth++) {
    const d2_Object& ob = d2_Objects[o];
    if (ob.kind == D2_KIND_WINDOW && ob.number == w) return 1;
    if (ob.parent == w) return 1;
    if (!d2_ValidWindow(ob.parent)) return 0;
    o = d2_Windows[ob.parent].object;
  }
  return 0;
}

// Raises a window with its contents in two passes. With W owning a and b, the order W, a, X, b, Y
// first becomes Y, W, a, X, b as a block; raising W, a and b singly then gives Y, X, W, a, b, so
// the foreign X ends up below the window.
void d2_WindowToFront(int w) {
  if (!d2_ValidWindow(w)) return;
  int wo = d2_Windows[w].object;
  int first = ZIndex(wo);
  if (first < 0) return;
  int n = ZCount(), last = first;
  for (int i = first; i < n; i++)
    if (OnWindow(d2_ZOrder[i], w)) last = i;
  // The block from the window object to its topmost object goes on top, the
  // objects of other windows lying between included.
  int len = last - first + 1;
  // The block needs a copy because the entries above it slide down over its old place before it is
  // written back on top.
  int32_t block[D2_MAX_OBJECTS];
  memcpy(block, &d2_ZOrder[first], sizeof(int32_t) * (size_t)len);
  memmove(&d2_ZOrder[first], &d2_ZOrder[last + 1], sizeof(int32_t) * (size_t)(n - last - 1));
  memcpy(&d2_ZOrder[n - len], block, sizeof(int32_t) * (size_t)len);
  // Then the window's own list in list order; a child window brings its
  // contents along so that they stay above its background.
  d2_ObjectToFront(wo);
  d2_Window& win = d2_Windows[w];
  for (int i = 0; i < win.object_count; i++) {
    int o = win.objects[i];
    if (!d2_ValidObject(o)) continue;
    // Recursion needs the window nesting to be free of rings, since nothing here limits its depth.
    if (d2_Objects[o].kind == D2_KIND_WINDOW && d2_ValidWindow(d2_Objects[o].number)) d2_WindowToFront(d2_Objects[o].number);
    else d2_ObjectToFront(o);
  }
}

// ------------------------------------------------------------ records

// Takes a free record and puts it on top of the z-order; -1 when none.
static int AllocObject() {
  // The last record is never handed out; d2_SetValue rejects its index for the same reason.
  for (int i = 0; i < D2_MAX_OBJECTS - 1; i++) {
    d2_Object& o = d2_Objects[i];
    if (o.in_use) continue;
    if (ZCount() >= D2_MAX_OBJECTS) return -1;
    memset(&o, 0, sizeof(o));
    o.index = i;
    o.in_use = 1;
    // Later code takes 0 and up as a real bank entry, window or scroll target, so the zeroed
    // record needs -1 wherever nothing is set yet.
    o.bank_entry = -1;
    o.data = -1;
    o.parent = -1;
    o.draw_state = 2;
    o.font = d2_BankFont;
    o.label_x = o.label_y = -1;
    o.overlay_entry = -1;
    o.scroll_target = -1;
    // Starts with the clip rectangle in force at this moment; callers that need the screen or a
    // window replace it afterwards.
    o.clip_left = shp_ClipLeft;
    o.clip_top = shp_ClipTop;
    o.clip_right = shp_ClipRight;
    o.clip_bottom = shp_ClipBottom;
    ZInsert(D2_MAX_OBJECTS, i);
    return i;
  }
  return -1;
}

static void ClipToScreen(d2_Object& o) {
  o.clip_left = 0;
  o.clip_top = 0;
  o.clip_right = d2_ScreenWidth;
  o.clip_bottom = d2_ScreenHeight;
}

// Right and bottom are the first pixels outside. The cut with the screen matters for windows that
// reach past its edge.
static void ClipToWindow(d2_Object& o, int w) {
  const d2_Window& win = d2_Windows[w];
  o.clip_left = win.x;
  o.clip_top = win.y;
  o.clip_right = win.x + win.width;
  o.clip_bottom = win.y + win.height;
  d2_IntersectClip(&o.clip_left, &o.clip_top, &o.clip_right, &o.clip_bottom, 0, 0, d2_ScreenWidth, d2_ScreenHeight);
}

// Only ever raises the height, so removing an object does not shrink the content again.
static void RaiseContent(int w, int bottom) {
  d2_Window& win = d2_Windows[w];
  if (bottom > win.content_height) win.content_height = bottom;
}

// The object's bottom in content coordinates of its window.
static int ContentBottom(const d2_Object& o, int w) {
  const d2_Window& win = d2_Windows[w];
  // Object positions are on the screen and already scrolled, so the scroll offset is added back: y
  // 150, height 20, window at 100 and scroll 30 give 150 + 20 - 100 + 30 = 100.
  return o.y + o.height - win.y + win.scroll_y;
}

// Also returns 1 for an invalid window, though without a message. Creators ask this before they
// take a record, so the later attach cannot turn the new object away for a full list.
static int WindowFull(const char* fn, int w) {
  if (!d2_ValidWindow(w)) return 1;
  if (d2_Windows[w].object_count >= D2_MAX_WIN_OBJECTS) {
    (void)fn;
    err_Message("Too many objects on window!");
    return 1;
  }
  return 0;
}

int d2_CreateObject(int x, int y, int entry) {
  if (!d2_ValidEntry(entry)) return -1;
  void* data = nullptr;
  int used = entry;
  // From here on everything follows used, the entry the lookup hands back, not the one asked for.
  // The reference is counted on used and stored in bank_entry, where d2_KillObject finds it.
  d2_GetBankEx(entry, &data, &used);
  if (!d2_ValidEntry(used)) return -1;
  // Copied at once, before a further call can change the global.
  int shape = d2_CurrentShape;
  int h = AllocObject();
  if (h < 0) return -1;
  d2_Object& o = d2_Objects[h];
  const d2_FileObj& fo = d2_FileObjs[used];
  o.x = x;
  o.y = y;
  o.kind = fo.type;
  o.bank_entry = used;
  o.data = used;
  d2_AddRefcount(used);
  shp_ShapeBank* bank = fo.type < 16 ? (shp_ShapeBank*)data : nullptr;
  int bw = bank ? bank->max_width : fo.width, bh = bank ? bank->max_height : fo.height;
  if (fo.type == D2_TYPE_CLICK_ICONS) o.button = 1;
  switch (fo.type) {
    case D2_TYPE_PICTURE:
      o.width = bw;
      o.height = bh;
      break;
    case D2_TYPE_ANIMATION:
      // number holds the animation handle, which d2_KillObject closes and d2_SetObjectPos uses to
      // move it.
      o.number = shp_OpenAnimation(x, y, bank, 0);
      o.width = bw;
      o.height = bh;
      break;
    case D2_TYPE_ICONS:
    case D2_TYPE_CLICK_ICONS: {
      o.number = shape;
      shp_Shape* s = shp_GetBankShape(bank, shape);
      // The icon is as large as its own shape, while the help size covers the largest shape of the
      // bank, so the two can differ within one bank.
      o.width = s ? s->width : fo.width;
      o.height = s ? s->height : fo.height;
      o.help_width = bw;
      o.help_height = bh;
      break;
    }
    case D2_TYPE_RAW_SIZED: {
      // The raw data's own size; data shorter than its header gives none.
      const uint8_t* raw = (const uint8_t*)d2_GetBank(used);
      if (raw && fo.size >= 16) {
        int16_t w16, h16;
        // Width and height are signed 16-bit values at bytes 12 and 14, hence the check for 16
        // bytes. memcpy avoids a misaligned read. Without a readable header both stay 0 from
        // AllocObject.
        memcpy(&w16, raw + 12, 2);
        memcpy(&h16, raw + 14, 2);
        o.width = w16;
        o.height = h16;
      }
      o.number = 2;
      break;
    }
    default:
      o.width = fo.width;
      o.height = fo.height;
  }
  return h;
}

// Expects position and size already set in the window record and copies them. It does not write
// the new index into the window's object field; the caller has to, as the z-order functions look
// it up there.
int d2_NewWindowObject(int w) {
  int h = AllocObject();
  if (h < 0) return -1;
  const d2_Window& win = d2_Windows[w];
  d2_Object& o = d2_Objects[h];
  o.kind = D2_KIND_WINDOW;
  o.bank_entry = D2_WINDOW_OBJECT_ID + w;
  o.data = w;
  o.number = w;
  o.x = win.x;
  o.y = win.y;
  o.width = win.width;
  o.height = win.height;
  o.clip_left = win.x;
  o.clip_top = win.y;
  o.clip_right = win.x + win.width;
  o.clip_bottom = win.y + win.height;
  return h;
}

// Puts the object directly above the window's own topmost content but below its child windows. In
// the order W, a, C, c, where C is a child window holding c, the scan stops at a and the result is
// W, a, new, C, c. The object also takes over the form and hidden state of the window.
int d2_AttachObjectToWindow(int obj, int w) {
  if (!d2_ValidObject(obj) || WindowFull("d2_AttachObjectToWindow", w)) return 0;
  d2_Window& win = d2_Windows[w];
  d2_Object& o = d2_Objects[obj];
  // AllocObject has already put it on top. Taking it out first keeps it from being counted in the
  // scan and from shifting the slot found.
  ZRemove(obj);
  int top = -1;
  for (int i = 0; i < D2_MAX_OBJECTS && d2_ZOrder[i] >= 0; i++) {
    const d2_Object& z = d2_Objects[d2_ZOrder[i]];
    if (d2_ZOrder[i] == win.object || (z.parent == w && z.kind != D2_KIND_WINDOW)) top = i;
  }
  if (top < 0) err_Message("Jotu, wir haben ein Problem...");
  else ZInsert(top + 1, obj);
  o.parent = w;
  if (d2_ValidObject(win.object)) {
    o.form = d2_Objects[win.object].form;
    o.hidden = d2_Objects[win.object].hidden;
  }
  ClipToWindow(o, w);
  // Leaves 4 pixels of room below the lowest object.
  RaiseContent(w, ContentBottom(o, w) + 4);
  win.objects[win.object_count++] = obj;
  return 1;
}

int d2_AddObject(int x, int y, int entry, int w) {
  if (WindowFull("d2_AddObject", w)) return -1;
  const d2_Window& win = d2_Windows[w];
  // Turns window coordinates into screen coordinates: x 20 in a window at 100, scrolled by 5,
  // lands at 115.
  int o = d2_CreateObject(win.x + x - win.scroll_x, win.y + y - win.scroll_y, entry);
  if (o < 0) return -1;
  d2_AttachObjectToWindow(o, w);
  return o;
}

int d2_AddWindowObject(int x, int y, int entry, int w, int scale) {
  int o = d2_AddObject(x, y, entry, w);
  if (o < 0) return -1;
  // Attaching clipped the object to the window; this opens the clip to the whole screen again. The
  // order matters below too: the content height is raised after scaling so that it uses the scaled
  // height.
  ClipToScreen(d2_Objects[o]);
  d2_SetObjectScale(o, scale);
  RaiseContent(w, y + d2_Objects[o].height);
  return o;
}

int d2_OpenButton(int x, int y, int entry, const char* text, int w) {
  if (WindowFull("d2_OpenButton", w) || !d2_ValidEntry(entry)) return -1;
  int h = AllocObject();
  if (h < 0) return -1;
  const d2_Window& win = d2_Windows[w];
  d2_Object& o = d2_Objects[h];
  o.kind = D2_KIND_BUTTON;
  o.x = win.x + x;
  o.y = win.y + y;
  o.bank_entry = entry;
  o.data = entry;
  o.button = 1;
  o.options = D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
  int pw, ph;
  d2_ShapeSize(entry, 0, &pw, &ph);
  o.height = ph;
  // Kind and data must be set before this call, since it chooses the width formula by kind and
  // measures the end pieces through data.
  d2_SetButtonTxt(h, text);
  d2_AddRefcount(entry);
  d2_AttachObjectToWindow(h, w);
  return h;
}

static int MakeText(int x, int y, const char* text, int font) {
  int h = AllocObject();
  if (h < 0) return -1;
  char* block = (char*)m_alloc_debug(D2_TEXT_BLOCK, "d2:ShowTxt");
  // The record is already in the z-order, so a failed allocation has to take it out again and
  // clear in_use by hand.
  if (!block) {
    ZRemove(h);
    memset(&d2_Objects[h], 0, sizeof(d2_Object));
    return -1;
  }
  CopyText(block, D2_TEXT_BLOCK, text);
  s_TextBlock[h] = block;
  d2_Object& o = d2_Objects[h];
  o.kind = D2_KIND_TEXT;
  o.x = x;
  o.y = y;
  o.font = font;
  // Leaves 96 pixels of spare width beyond the text; d2_SetTxt later sets the measured width
  // without it.
  o.width = d2_GetTextWidth(block, font) + 96;
  o.height = d2_FontLineHeight(font);
  return h;
}

int ShowTxt(int x, int y, const char* text, int w) {
  if (WindowFull("ShowTxt", w)) return -1;
  const d2_Window& win = d2_Windows[w];
  // A negative window font means none of its own, so the general font is used.
  int h = MakeText(win.x + x, win.y + y - win.scroll_y, text, win.font >= 0 ? win.font : d2_BankFont);
  if (h < 0) return -1;
  d2_AttachObjectToWindow(h, w);
  return h;
}

// Shows a text that belongs to no window: the coordinates are screen coordinates and only the
// screen edge cuts it off.
int ShowTxtEx(int x, int y, const char* text) {
  int h = MakeText(x, y, text, d2_BankFont);
  if (h >= 0) ClipToScreen(d2_Objects[h]);
  return h;
}

// ------------------------------------------------------------ inputs

int d2_InputStep(int range) {
  // Must stay sorted from large to small, because the first threshold exceeded wins. The
  // comparison is strict: a range of 100 steps by 10, 99 falls through to 1, and 500 gives 50.
  static const struct { int above, step; } table[] = {
      {124999, 10000}, {99999, 5000}, {74999, 4000}, {49999, 3000}, {37499, 2000}, {24999, 1500},
      {12499, 1000}, {4999, 500}, {2499, 200}, {999, 100}, {249, 50}, {99, 10}};
  for (auto& t : table)
    if (range > t.above) return t.step;
  return 1;
}

static int Digits(int v) {
  int n = 1;
  // Widened so that the lowest int can be negated. The sign is not counted, and 0 has one digit.
  for (long long m = v < 0 ? -(long long)v : v; m >= 10 && n < 10; m /= 10) n++;
  return n;
}

// Returns the field's own text for text inputs and otherwise formats the value into the input's
// buffer, which the next call for the same input overwrites. An unused or invalid number gives an
// empty text, never null.
const char* d2_InputText(int r) {
  if (r <= 0 || r >= D2_MAX_INPUTS || !d2_Inputs[r].in_use) return "";
  d2_InputField& in = d2_Inputs[r];
  if (in.flags & D2_IN_TEXT) return in.text;
  char* out = s_InputText[r];
  size_t cap = sizeof(s_InputText[r]);
  if (in.flags & D2_IN_WEIGHT) {
    // The value counts units of multiplier grams: 25 with multiplier 100 is 2500 g and shows as
    // 2.5 kg.
    double g = (double)in.value * in.multiplier;
    if (g < 1000) snprintf(out, cap, "%li g", (long)g);
    else if (g <= 999999) snprintf(out, cap, "%.1f kg", g * 0.001);
    else snprintf(out, cap, "%.1f t", g * 0.000001);
  } else if (in.flags & D2_IN_PIECES) {
    char fmt[24];
    // Builds the format first, with the digit count as the zero-padded width: 3 digits give %03i,
    // so 7 shows as 007 Stk.
    snprintf(fmt, sizeof(fmt), "%%0%ii Stk.", in.digits);
    snprintf(out, cap, fmt, in.value);
  } else {
    snprintf(out, cap, "%i", in.value);
  }
  return out;
}

static int AllocInput() {
  // Only finds a free number and does not mark it. MakeInput marks it after the object is secured,
  // so a failure there leaves nothing to undo.
  for (int i = 1; i < D2_MAX_INPUTS; i++)
    if (!d2_Inputs[i].in_use) return i;
  err_Message("d2_OpenInputIcon(): Too many inputs on screen...");
  return -1;
}

// Ties two records together: the object's number and data name the input, and the input's object
// names the object. An entry of -1 means no icon; with an icon the given width and height are
// replaced by the size of the current shape.
static int MakeInput(int x, int y, int width, int height, int flags, int entry) {
  int r = AllocInput();
  if (r < 0) return -1;
  int h = AllocObject();
  if (h < 0) return -1;
  d2_InputField& in = d2_Inputs[r];
  memset(&in, 0, sizeof(in));
  in.number = r;
  in.in_use = 1;
  in.object = h;
  in.x = x;
  in.y = y;
  in.flags = flags;
  // For text this is 32; for numbers 999 matches the three digits set next.
  in.maximum = (flags & D2_IN_TEXT) ? 32 : 999;
  in.digits = 3;
  in.font = d2_BankFont;
  in.icon_entry = entry;
  in.multiplier = 1;
  d2_Object& o = d2_Objects[h];
  o.kind = D2_KIND_INPUT;
  o.x = x;
  o.y = y;
  o.data = r;
  o.number = r;
  if (flags & (D2_IN_CHOICE | D2_IN_INLINE)) o.inline_text = 1;
  if (entry >= 0) {
    in.flags |= D2_IN_ICON;
    o.bank_entry = entry;
    d2_ShapeSize(entry, -1, &width, &height);
    o.help_width = width;
    o.help_height = height;
    d2_AddRefcount(entry);
  } else if (flags & D2_IN_NUMBER) {
    // Widens the field to fit its first text. d2_InputText answers only for a record in use and
    // formats with digits and multiplier, so those have to be set by now.
    int tw = d2_GetTextWidth(d2_InputText(r), in.font);
    if (tw > width) width = tw;
  }
  in.width = o.width = width;
  in.height = o.height = height;
  return h;
}

int d2_OpenInputIcon(int x, int y, int width, int height, int flags) {
  return MakeInput(x, y, width, height, flags, -1);
}

int d2_CreateInputIcon(int x, int y, int entry, int flags) {
  if (!d2_ValidEntry(entry)) return -1;
  return MakeInput(x, y, 0, 0, flags, entry);
}

static int InputOnWindow(int x, int y, int width, int height, int flags, int entry, int w) {
  if (WindowFull("d2_OpenInput", w)) return -1;
  const d2_Window& win = d2_Windows[w];
  int h = MakeInput(win.x + x, win.y + y - win.scroll_y, width, height, flags, entry);
  if (h < 0) return -1;
  // The font is kept in both records, so both must change together, as in d2_SetObjectFont.
  d2_Objects[h].font = win.font;
  d2_Inputs[d2_Objects[h].number].font = win.font;
  d2_AttachObjectToWindow(h, w);
  return h;
}

int d2_OpenInputIconOnWindow(int x, int y, int width, int height, int flags, int w) {
  int h = InputOnWindow(x, y, width, height, flags, -1, w);
  if (h >= 0) {
    const d2_Window& win = d2_Windows[w];
    // Room from the field's left edge to the window's right margin: a window at 100, 300 wide with
    // margin 10, and a field at 250 leave 140. A field beyond the margin gets 0.
    int room = win.x + win.width - win.margin_right - d2_Objects[h].x;
    d2_Inputs[d2_Objects[h].number].max_width = room > 0 ? room : 0;
  }
  return h;
}

int d2_OpenInput(int x, int y, int entry, int flags, int w) {
  if (!d2_ValidEntry(entry)) return -1;
  return InputOnWindow(x, y, 0, 0, flags, entry, w);
}

// ------------------------------------------------------------ sliders, surfaces

int d2_CreateSlider(int x, int y, int length, int minimum, int maximum, int entry, int flags) {
  int h = AllocObject();
  if (h < 0) return -1;
  d2_Object& o = d2_Objects[h];
  o.kind = D2_KIND_SLIDER;
  o.x = x;
  o.y = y;
  o.bank_entry = entry;
  o.data = entry;
  o.button = 1;
  o.font = 0;
  // Filled by position, so the order here must match the order of the fields in the struct.
  o.slider = {minimum, minimum, maximum, flags, length, maximum / 2, entry};
  int w0 = 0, h0 = 0, big = 0;
  d2_ShapeSize(entry, 0, &w0, &h0);
  // The thickness is that of the thickest of shapes 0, 1 and 3. The long side is the track plus
  // shape 0 once at each end: length 100 with a 16 pixel shape gives 132.
  for (int n : {0, 1, 3}) {
    int sw, sh;
    d2_ShapeSize(entry, n, &sw, &sh);
    int v = (flags & D2_SL_VERTICAL) ? sw : sh;
    if (v > big) big = v;
  }
  if (flags & D2_SL_VERTICAL) {
    o.width = big;
    o.height = length + 2 * h0;
  } else {
    o.width = length + 2 * w0;
    o.height = big;
  }
  return h;
}

int d2_OpenSlider(int x, int y, int length, int minimum, int maximum, int entry, int flags, int w) {
  if (WindowFull("d2_OpenSlider", w)) return -1;
  const d2_Window& win = d2_Windows[w];
  int h = d2_CreateSlider(win.x + x, win.y + y - win.scroll_y, length, minimum, maximum, entry, flags);
  if (h >= 0) d2_AttachObjectToWindow(h, w);
  return h;
}

int d2_CreateSurfaceObject(int x, int y, int width, int height, const uint16_t* pixels) {
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return -1;
  gfx_Surface t = {};
  t.width = width;
  t.height = height;
  t.bpp = 16;
  gfx_Surface* s = gfx_CreateSurface(&t, 0);
  if (!s) return -1;
  // Without pixels, or if the lock fails, the object is still made and the surface keeps whatever
  // it was created with.
  if (pixels && gfx_LockSurface(s)) {
    // The source rows are packed at two bytes per pixel, while a surface row may be longer, so
    // each row is copied to its own pitch offset.
    for (int r = 0; r < height; r++) memcpy(s->pixels + (size_t)r * s->pitch, pixels + (size_t)r * width, (size_t)width * 2);
    gfx_UnlockSurface(s);
  }
  int h = AllocObject();
  if (h < 0) {
    // No record refers to the surface yet, so it has to be released here.
    gfx_KillSurface(s);
    return -1;
  }
  d2_Object& o = d2_Objects[h];
  o.kind = D2_KIND_SURFACE;
  o.x = x;
  o.y = y;
  o.width = width;
  o.height = height;
  s_Surface[h] = s;
  return h;
}

int d2_AddSurfaceObject(int x, int y, int width, int height, const uint16_t* pixels, int w) {
  if (WindowFull("d2_AddSurfaceObject", w)) return -1;
  const d2_Window& win = d2_Windows[w];
  int h = d2_CreateSurfaceObject(win.x + x - win.scroll_x, win.y + y - win.scroll_y, width, height, pixels);
  if (h >= 0) d2_AttachObjectToWindow(h, w);
  return h;
}

// ------------------------------------------------------------ changes

void d2_SetObjectPos(int x, int y, int obj) {
  if (!d2_ValidObject(obj)) return;
  d2_Object& o = d2_Objects[obj];
  int dx = x - o.x, dy = y - o.y;
  o.x = x;
  o.y = y;
  if (o.kind == D2_KIND_WINDOW) {
    o.clip_left = x;
    o.clip_top = y;
    o.clip_right = x + o.width;
    o.clip_bottom = y + o.height;
  } else {
    ClipToScreen(o);
  }
  if (d2_ValidWindow(o.parent)) {
    const d2_Window& p = d2_Windows[o.parent];
    d2_IntersectClip(&o.clip_left, &o.clip_top, &o.clip_right, &o.clip_bottom, p.x, p.y, p.x + p.width, p.y + p.height);
  }
  d2_IntersectClip(&o.clip_left, &o.clip_top, &o.clip_right, &o.clip_bottom, 0, 0, d2_ScreenWidth, d2_ScreenHeight);
  if (o.kind == D2_KIND_WINDOW && d2_ValidWindow(o.number)) {
    d2_Window& w = d2_Windows[o.number];
    // The window record moves before its contents do, because each child's clip is cut with the
    // rectangle read from it. The children shift by the same distance, and child windows carry
    // their own contents along through the recursion.
    w.x += dx;
    w.y += dy;
    for (int i = 0; i < w.object_count; i++) {
      int c = w.objects[i];
      if (d2_ValidObject(c)) d2_SetObjectPos(d2_Objects[c].x + dx, d2_Objects[c].y + dy, c);
    }
  } else if (o.kind == D2_KIND_ANIMATION && o.number >= 0 && o.number < SHP_MAX_ANIMS) {
    // Animations and inputs hold their own copy of the position, which must follow the object.
    shp_Anims[o.number].x = (int16_t)x;
    shp_Anims[o.number].y = (int16_t)y;
  } else if (o.kind == D2_KIND_INPUT && o.number > 0 && o.number < D2_MAX_INPUTS) {
    d2_Inputs[o.number].x = x;
    d2_Inputs[o.number].y = y;
  }
}

// Exchanges the picture but leaves the kind as it is. The old reference is dropped and one on the
// entry actually used is taken; the size changes only if the new shape has one.
void d2_SetObjectBank(int obj, int entry) {
  if (!d2_ValidObject(obj) || !d2_ValidEntry(entry)) return;
  d2_Object& o = d2_Objects[obj];
  if (o.kind < 64 && d2_ValidEntry(o.bank_entry)) d2_SubRefcount(o.bank_entry);
  int used = entry;
  void* data = nullptr;
  d2_GetBankEx(entry, &data, &used);
  o.number = d2_CurrentShape;
  o.bank_entry = used;
  o.data = used;
  int w, h;
  // number was set from the current shape just above, so this measures exactly the shape now
  // stored.
  if (d2_ShapeSize(used, o.number, &w, &h)) {
    o.width = w;
    o.height = h;
  }
  ClipToScreen(o);
  d2_AddRefcount(used);
}

void d2_SetObjectScale(int obj, int factor) {
  if (!d2_ValidObject(obj)) return;
  d2_Object& o = d2_Objects[obj];
  if (o.kind != D2_KIND_PICTURE && o.kind != D2_KIND_ICON && o.kind != D2_KIND_CLICK_ICON) return;
  o.scale = factor;
  // Works on the current size, so a second call adds up: width 40 with factor 2 becomes 80, then
  // 160. Negative factors shrink by whole division, 40 with -3 giving 13; factors from -1 to 1
  // leave the size alone.
  if (factor > 1) {
    o.width *= factor;
    o.height *= factor;
  } else if (factor < -1) {
    o.width /= -factor;
    o.height /= -factor;
  }
}

void d2_SetObjectWidth(int obj, int width) {
  if (d2_ValidObject(obj)) d2_Objects[obj].width = width;
}

void d2_CenterObject(int obj) {
  if (!d2_ValidObject(obj) || !d2_Objects[obj].centred) return;
  d2_Object& o = d2_Objects[obj];
  if (d2_ValidWindow(o.parent)) {
    const d2_Window& w = d2_Windows[o.parent];
    // Only x changes: an object 80 wide in a window at 100 that is 300 wide goes to 100 + 110 =
    // 210.
    d2_SetObjectPos(w.x + (w.width - o.width) / 2, o.y, obj);
  } else {
    d2_SetObjectPos((d2_ScreenWidth - o.width) / 2, o.y, obj);
  }
}

void d2_SetButtonTxt(int obj, const char* text) {
  if (!d2_ValidObject(obj)) return;
  d2_Object& o = d2_Objects[obj];
  CopyText(o.label, sizeof(o.label), text);
  if (o.kind == D2_KIND_BUTTON) {
    int lw, lh, rw, rh;
    d2_ShapeSize(o.data, 0, &lw, &lh);
    d2_ShapeSize(o.data, 2, &rw, &rh);
    // A button is its text plus the left end piece, shape 0, the right one, shape 2, and 4 pixels:
    // 50 of text with two pieces of 10 gives 74.
    o.width = d2_GetTextWidth(o.label, d2_BankFont) + lw + rw + 4;
    return;
  }
  // 24 pixels stand in for the picture width only where the object has no bank to measure.
  int g = 24, gh;
  if (o.bank_entry >= 0 && o.kind < 64) d2_ShapeSize(o.data, o.number, &g, &gh);
  if (o.centred) o.width = g;
  else o.width = d2_GetTextWidth(o.label, o.font) + g + 6;
}

void d2_SetTxt(int obj, const char* text) {
  if (!d2_ValidObject(obj) || !s_TextBlock[obj]) return;
  d2_Object& o = d2_Objects[obj];
  CopyText(s_TextBlock[obj], D2_TEXT_BLOCK, text);
  // Centred and right-aligned texts keep the width they have.
  if (!o.centred && !o.right_aligned) o.width = d2_GetTextWidth(s_TextBlock[obj], o.font);
}

void d2_SetObjectName(int obj, const char* name) {
  if (d2_ValidObject(obj)) CopyText(d2_Objects[obj].name, sizeof(d2_Objects[obj].name), name);
}

// Expects exactly count text pointers. Each part is followed by a bar, the last one too: Axe and 5
// kg become Axe|5 kg|. A null pointer gives an empty part.
void d2_SetItemTexts(int obj, int count, ...) {
  if (!d2_ValidObject(obj)) return;
  d2_Object& o = d2_Objects[obj];
  o.help[0] = 0;
  va_list ap;
  va_start(ap, count);
  size_t len = 0;
  for (int i = 0; i < count; i++) {
    const char* t = va_arg(ap, const char*);
    int n = snprintf(o.help + len, sizeof(o.help) - len, "%s|", t ? t : "");
    // snprintf returns the length it would have needed, so reaching the space left means this part
    // was cut and no further one fits.
    if (n < 0 || len + (size_t)n >= sizeof(o.help)) {
      len = sizeof(o.help) - 1;
      break;
    }
    len += (size_t)n;
  }
  va_end(ap);
  o.help[sizeof(o.help) - 1] = 0;
}

void d2_SetSliderFlags(int obj, int flags) {
  if (d2_ValidObject(obj) && d2_Objects[obj].kind == D2_KIND_SLIDER) d2_Objects[obj].slider.flags = flags;
}

void d2_SetObjectFont(int obj, int font) {
  if (!d2_ValidObject(obj)) return;
  d2_Object& o = d2_Objects[obj];
  o.font = font;
  if (o.kind == D2_KIND_WINDOW && d2_ValidWindow(o.number)) d2_Windows[o.number].font = font;
  if (o.kind == D2_KIND_INPUT && o.number > 0 && o.number < D2_MAX_INPUTS) d2_Inputs[o.number].font = font;
}

void d2_SetInputMax(int obj, int maximum) {
  if (d2_ValidObject(obj) && d2_Objects[obj].kind == D2_KIND_INPUT) d2_Inputs[d2_Objects[obj].number].maximum = maximum;
}

void d2_ShowObject(int obj, int show) {
  if (!d2_ValidObject(obj)) return;
  d2_Object& o = d2_Objects[obj];
  o.hidden = !show;
  if (o.kind == D2_KIND_WINDOW && d2_ValidWindow(o.number)) {
    const d2_Window& w = d2_Windows[o.number];
    // Goes down through child windows, overwriting the hidden state each object had before.
    for (int i = 0; i < w.object_count; i++) d2_ShowObject(w.objects[i], show);
  }
}

void d2_EnableObject(int obj, int enable) {
  if (!d2_ValidObject(obj)) return;
  d2_Objects[obj].disabled = !enable;
  d2_Objects[obj].dark = !enable;
}

// The arguments depend on the kind: one text pointer for text inputs; minimum, maximum and value
// for other inputs; the same three for sliders, plus the mark if D2_SL_MARK is set; one number for
// buttons and radio members. Returns 0 if the object takes no value or the text is refused.
int d2_SetValue(int obj, ...) {
  if (obj < 0 || obj > D2_MAX_OBJECTS - 2 || !d2_Objects[obj].in_use) return 0;
  d2_Object& o = d2_Objects[obj];
  va_list ap;
  va_start(ap, obj);
  int ok = 1;
  if (o.kind == D2_KIND_INPUT && o.number > 0 && o.number < D2_MAX_INPUTS) {
    d2_InputField& in = d2_Inputs[o.number];
    if (in.flags & D2_IN_TEXT) {
      const char* t = va_arg(ap, const char*);
      // Refuses a text above 254 characters outright; a shorter one is still cut to the size of
      // the field.
      if (!t || strlen(t) > 254) ok = 0;
      else CopyText(in.text, sizeof(in.text), t);
    } else {
      in.minimum = va_arg(ap, int);
      in.maximum = va_arg(ap, int);
      in.value = va_arg(ap, int);
      if (in.flags & D2_IN_STEPPED) {
        // Computed wide because maximum minus minimum can exceed an int. For 0 to 537 the step is
        // 50, the maximum drops to 500 and a value of 123 becomes 100.
        long long range = (long long)in.maximum - in.minimum;
        int s = d2_InputStep(range > 0x7FFFFFFF ? 0x7FFFFFFF : (int)range);
        if (range > 0) in.maximum -= (int)(range % s);
        // With D2_IN_NO_VALUE, -1 marks an empty field; rounding would turn it into 0 and lose the
        // mark.
        if (!(in.value == -1 && (in.flags & D2_IN_NO_VALUE))) in.value = s * (in.value / s);
        // Limits the field to 25 steps. For a range of 60 the step is 1 and the maximum becomes
        // 25; in the middle ranges the step table already stays below the limit.
        if (range / s > 25) in.maximum = 25 * s;
        if (in.value < in.minimum && !(in.value == -1 && (in.flags & D2_IN_NO_VALUE))) in.value = in.minimum;
      }
      // Comes after the rounding so that the padding width fits the final maximum.
      in.digits = (uint8_t)Digits(in.maximum);
      snprintf(in.text, sizeof(in.text), "%i", in.value);
    }
  } else if (o.kind == D2_KIND_SLIDER) {
    o.slider.minimum = va_arg(ap, int);
    o.slider.maximum = va_arg(ap, int);
    o.slider.value = va_arg(ap, int);
    if (o.slider.flags & D2_SL_MARK) o.slider.mark = va_arg(ap, int);
  } else if (o.member || o.button) {
    // Only the low byte is kept, so 256 counts as 0.
    int v = va_arg(ap, int) & 0xFF;
    o.value = v;
    o.highlight = v;
  } else {
    ok = 0;
  }
  va_end(ap);
  return ok;
}

// For text inputs the result is a pointer into the input record, good only until the object is
// killed. -1 stands for no value, which includes buttons outside a radio group, but an input or
// slider can also hold -1 itself.
intptr_t d2_GetValue(int obj) {
  if (!d2_ValidObject(obj)) return -1;
  const d2_Object& o = d2_Objects[obj];
  if (o.kind == D2_KIND_INPUT && o.number > 0 && o.number < D2_MAX_INPUTS) {
    const d2_InputField& in = d2_Inputs[o.number];
    if (in.flags & D2_IN_CHOICE) return in.current_text;
    if (in.flags & D2_IN_TEXT) return (intptr_t)in.text;
    return in.value;
  }
  if (o.kind == D2_KIND_SLIDER) return o.slider.value;
  if (o.member) return o.value;
  return -1;
}

// ------------------------------------------------------------ radio groups

int d2_CreateRadioGroup(int count, ...) {
  if (count > D2_MAX_RADIO_MEMBERS) {
    err_Message("d2_CreateRadioGroup: Too many objecthandles...");
    return -1;
  }
  int g = -1;
  for (int i = 0; i < D2_MAX_RADIO && g < 0; i++)
    if (!d2_RadioGroups[i].count) g = i;
  if (g < 0) return -1;
  d2_RadioGroup& r = d2_RadioGroups[g];
  memset(&r, 0, sizeof(r));
  // Nothing is selected until d2_SetRadioGroup is called; 0 would already name the first member.
  r.selected = -1;
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; i++) {
    int o = va_arg(ap, int);
    r.members[r.count++] = o;
    if (d2_ValidObject(o)) {
      d2_Objects[o].member = 1;
      d2_Objects[o].options &= ~D2_OPT_HOVER;
    }
  }
  va_end(ap);
  return g;
}

int d2_AddRadioButton(int g, int o) {
  if (g < 0 || g >= D2_MAX_RADIO) return 0;
  d2_RadioGroup& r = d2_RadioGroups[g];
  if (r.count >= D2_MAX_RADIO_MEMBERS) {
    err_Message("d2_CreateRadioGroup: Too many objecthandles...");
    return 0;
  }
  r.members[r.count++] = o;
  if (d2_ValidObject(o)) {
    d2_Objects[o].member = 1;
    d2_Objects[o].options &= ~D2_OPT_HOVER;
  }
  // With nothing selected yet, the first member of the group is chosen, which need not be the one
  // just added.
  if (r.selected < 0) d2_SetRadioGroup(g, 0);
  return 1;
}

// Switches one member on and all others off. An n outside the group switches every member off and
// stores -1.
void d2_SetRadioGroup(int g, int n) {
  if (g < 0 || g >= D2_MAX_RADIO) return;
  d2_RadioGroup& r = d2_RadioGroups[g];
  for (int i = 0; i < r.count; i++)
    if (d2_ValidObject(r.members[i])) {
      d2_Objects[r.members[i]].value = i == n;
      d2_Objects[r.members[i]].highlight = i == n;
    }
  r.selected = n >= 0 && n < r.count ? n : -1;
}

int d2_GetRadioGroup(int g) { return g >= 0 && g < D2_MAX_RADIO ? d2_RadioGroups[g].selected : -1; }

// Frees only the group; its objects live on and keep their member flag.
void d2_KillRadioGroup(int g) {
  if (g >= 0 && g < D2_MAX_RADIO) {
    memset(&d2_RadioGroups[g], 0, sizeof(d2_RadioGroup));
    d2_RadioGroups[g].selected = -1;
  }
}

// ------------------------------------------------------------ destruction

static void LeaveWindowList(int obj, int w) {
  if (!d2_ValidWindow(w)) return;
  d2_Window& win = d2_Windows[w];
  for (int i = 0; i < win.object_count; i++) {
    if (win.objects[i] != obj) continue;
    memmove(&win.objects[i], &win.objects[i + 1], sizeof(int32_t) * (size_t)(win.object_count - i - 1));
    win.object_count--;
    // The first decorations entries of the list are the window's decorations, so taking one out
    // lowers that count as well.
    if (i < win.decorations) win.decorations--;
    return;
  }
}

// Releases what the kind owns, then wipes every reference to the index, and clears the record last
// because the steps before still read kind, parent and bank entry from it.
void d2_KillObject(int obj) {
  if (!d2_ValidObject(obj)) return;
  d2_Object& o = d2_Objects[obj];
  switch (o.kind) {
    case D2_KIND_ANIMATION: shp_CloseAnimation(o.number); break;
    case D2_KIND_BUTTON:
      if (d2_ValidWindow(o.parent)) d2_Windows[o.parent].equalised = 0;
      break;
    case D2_KIND_WINDOW:
      // Destroys the window only if it still names this object as its own.
      if (d2_ValidWindow(o.number) && d2_Windows[o.number].object == obj) d2_DestroyWindow(o.number);
      break;
    case D2_KIND_INPUT:
      if (o.number > 0 && o.number < D2_MAX_INPUTS) {
        if (d2_FocusInput == o.number) d2_FocusInput = 0;
        if (d2_Inputs[o.number].icon_entry >= 0) d2_SubRefcount(d2_Inputs[o.number].icon_entry);
        memset(&d2_Inputs[o.number], 0, sizeof(d2_InputField));
      }
      break;
    case D2_KIND_TEXT:
    case D2_KIND_INLINE_TEXT:
      m_free(s_TextBlock[obj]);
      s_TextBlock[obj] = nullptr;
      break;
    case D2_KIND_SURFACE:
      gfx_KillSurface(s_Surface[obj]);
      s_Surface[obj] = nullptr;
      break;
    default: break;
  }
  if (o.kind < 64 && d2_ValidEntry(o.bank_entry)) d2_SubRefcount(o.bank_entry);
  // AllocObject hands out the lowest free index again, so a number left behind in a window, the
  // hover or the caret would soon point to an unrelated object.
  if (o.scroll_target >= 0 && o.scroll_target < D2_MAX_WINDOWS) {
    d2_Window& t = d2_Windows[o.scroll_target];
    if (t.page_next == obj) t.page_next = -1;
    if (t.page_prev == obj) t.page_prev = -1;
  }
  for (auto& w : d2_Windows)
    if (w.in_use && w.page_text == obj) w.page_text = -1;
  if (d2_HoverObject == obj) d2_HoverObject = -1;
  if (d2_CaretObject == obj) d2_CaretObject = -1;
  LeaveWindowList(obj, o.parent);
  ZRemove(obj);
  memset(&o, 0, sizeof(o));
  // The index is the one field that stays set in a free record.
  o.index = obj;
}

void d2_KillSlider(int obj) { d2_KillObject(obj); }
