// The pointer of the 2D interface: what lies under it, clicks on controls,
// toggles and radio members, the keyboard focus of input fields and the keys
// they take, number drags and sliders, page buttons and the wheel, hot
// areas, the right-button hold that tooltips use, and the info line.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "d2_internal.h"
#include "d2_widgets.h"
#include "di.h"
#include "err.h"
#include "sb.h"

// Each call of d2_UpdatePointer takes the pointer position, finds the object under it and then
// runs the handlers in a fixed order: fields, sliders, right hold, page buttons and wheel, click,
// hot areas, scroll strip. The handlers share d2_HoverObject and the live button array of
// di_Frame, and some clear or set entries there, so an earlier handler can take an event away from
// a later one. Keys work the same way through di_Key, which is zeroed by whoever uses it. Radio
// groups are updated by a separate call for each group, which reads the hover and scroll results
// left by the last pick.
int d2_TooltipObject = -1;
int d2_PointerWindow = -1;
// Topmost window under the pointer that has a scroll step. It can lie below d2_PointerWindow, and
// while it is set the wheel scrolls it instead of moving a radio group.
int d2_ScrollWindowUnder = -1;
int d2_IdUnderPointer = -1;
int d2_Clicked = -1;
int d2_LastClick = -1;
d2_Object* d2_ClickedObject;
int d2_ClickedIndex = -1;
// Unlike the other click results this is not cleared on each call, so it must be read together
// with d2_Clicked.
int d2_ClickedForm = -1;
int d2_RightHoldId = -1;
int d2_PagePointX, d2_PagePointY;
char d2_PageTexture[64];
// Position of the focused field in its window's object list, or -1; it is not the record number
// held in d2_FocusInput.
int d2_FocusIndex = -1;
int d2_CaretObject = -1;
// Pointer height at which the running number drag reaches the field's minimum.
int d2_InputDragRef;
d2_HotArea d2_HotAreas[D2_MAX_HOT_AREAS];
int d2_HotAreaCount;
int d2_HotAreaHovered = -1, d2_HotAreaClicked = -1;
char d2_InfoText[128];
int d2_HoverIndex = -1;

static void PlayClick(const char* name) { sb_PlaySample(nullptr, name, 1, 63, 127, 0, 0); }
// Can be replaced by another player; a null pointer makes clicks silent.
void (*d2_ClickSound)(const char* name) = PlayClick;

static int s_InfoAllowed = 1;
static int s_PrevId = -1;
static int s_HoldX, s_HoldY;
// Set when the last call ended with the left button held and a field focused. It keeps a drag that
// wanders over another field from taking the focus there.
static int s_PrevHeldWithFocus;
// The number drag of the focused field.
static int s_Dragging, s_Confined, s_DragY, s_DragValue;
// The cursor area as it was before a drag confined it; valid only while s_Confined is set.
static int s_AreaMinX, s_AreaMinY, s_AreaMaxX, s_AreaMaxY;
// Where the pointer stood at the last keyboard or wheel change of a group.
static int s_GroupKeyX = -1, s_GroupKeyY = -1;

// Hands out the frame's own array, not a copy: what one handler writes here is what the next one
// reads.
static int32_t* B() { return di_Frame.buttons; }

// While di_PointerFollow is set, the next d2_UpdatePointer overwrites this position with the one
// from di_Frame.
void d2_SetPointerPos(int x, int y) {
  d2_PointerX = x;
  d2_PointerY = y;
}

int d2_GetCursorKind() { return d2_CursorShape; }
void d2_SetDrawInfoTextAllowed(int allowed) { s_InfoAllowed = allowed; }
int d2_HasInputFocus() { return d2_FocusInput != 0; }

// Null counts as empty text, and longer text is cut to 127 characters so that the terminator fits.
void d2_SetInfoText(const char* text) {
  size_t n = text ? strnlen(text, sizeof(d2_InfoText) - 1) : 0;
  if (n) memcpy(d2_InfoText, text, n);
  d2_InfoText[n] = 0;
}

void d2_DrawInfoText(int font) {
  if (!d2_InfoText[0] || !s_InfoAllowed) return;
  // The font is shared state, so the entry in use is remembered and put back at the end if there
  // was one.
  int f = d2_FontEntry;
  if (!d2_SetFont(font)) d2_SetFont(d2_BankFont);
  const int y = d2_PointerY + 52;
  d2_DrawText(d2_PointerX - 54, y, 160, 96, d2_ScreenSurface, d2_InfoText,
              D2_TEXT_BOX_ONSCREEN | D2_TEXT_BOX | D2_TEXT_CENTRE);
  // The text and its shade, where the box kept them on the screen: a
  // display that restores only what was drawn must restore this too.
  const int top = y + d2_TextHeight > d2_ScreenHeight ? d2_ScreenHeight - d2_TextHeight : y;
  d2w_NoteRect(d2_TextMinX, top, d2_TextMaxWidth, d2_TextHeight);
  if (f >= 0) d2_SetFont(f);
}

// ------------------------------------------------------------ hit test

static int OfSurfaceForm(const d2_Object& o) {
  return o.form > 0 && o.form < D2_MAX_FORMS && d2_Forms[o.form].in_use && d2_Forms[o.form].surface_form;
}

// Buttons answer with the common OK or Cancel id whatever their picture is; other objects are
// known by their bank entry.
int d2_ObjectId(const d2_Object& o) {
  if (o.kind == D2_KIND_BUTTON) return (o.options & D2_OPT_CANCEL) ? D2_ID_CANCEL : D2_ID_OK;
  return o.bank_entry;
}

// Left and top edges belong to the box, right and bottom do not: a box 10 wide at x = 5 covers 5
// to 14, so neighbours never both match.
static int Inside(int x, int y, int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; }

static int InClip(const d2_Object& o, int x, int y) {
  // The object's own clip counts only as a fallback. With a valid parent window, the clip of that
  // window's object replaces it and is then cut to the window's rectangle, so a control scrolled
  // out of view cannot be hit.
  int l = o.clip_left, t = o.clip_top, r = o.clip_right, b = o.clip_bottom;
  if (d2_ValidWindow(o.parent)) {
    const d2_Window& w = d2_Windows[o.parent];
    if (d2_ValidObject(w.object)) {
      const d2_Object& wo = d2_Objects[w.object];
      l = wo.clip_left, t = wo.clip_top, r = wo.clip_right, b = wo.clip_bottom;
    }
    d2_IntersectClip(&l, &t, &r, &b, w.x, w.y, w.x + w.width, w.y + w.height);
  }
  return Inside(x, y, l, t, r, b);
}

// The first negative entry ends the order, so the list must be kept without gaps; the result is
// the number of entries in use.
static int ZTop() {
  int n = 0;
  while (n < D2_MAX_OBJECTS && d2_ZOrder[n] >= 0) n++;
  return n;
}

// Finds the page showing the named texture under a screen point. It must return nonzero on a hit
// and fill u and v as fractions of the page and side as its size in pixels. Null turns picking on
// surface forms off.
int (*d2_PickPageTexture)(int x, int y, const char* texture, float* u, float* v, int* side);

static int Contains(const d2_Object& o, int x, int y) { return Inside(x, y, o.x, o.y, o.x + o.width, o.y + o.height); }

// The pages of surface forms lie on meshes of the 3D scene: the first page
// under the pointer gives a point in page coordinates (the second page lies
// 256 lower), and the objects of its form are searched there, hidden,
// disabled or not.
static int PickSurfaceForms(int x, int y) {
  d2_PagePointX = d2_PagePointY = 0;
  d2_PageTexture[0] = 0;
  if (!d2_PickPageTexture) return -1;
  for (int f = 1; f < D2_MAX_FORMS; f++) {
    const d2_Form& form = d2_Forms[f];
    if (!form.in_use || !form.enabled || !form.surface_form) continue;
    for (int page = 0; page < 2; page++) {
      const char* name = form.texture_name[page];
      if (!name[0]) continue;
      float u = 0, v = 0;
      int side = 0;
      if (!d2_PickPageTexture(x, y, name, &u, &v, &side)) continue;
      // The fractions become page pixels: u = 0.5 and v = 0.25 with a side of 256 give (128, 64)
      // on the first page and (128, 320) on the second.
      int px = (int)(u * side), py = (int)(v * side) + (page ? 256 : 0);
      d2_PagePointX = px;
      d2_PagePointY = py;
      snprintf(d2_PageTexture, sizeof(d2_PageTexture), "%s", name);
      for (int i = form.window_count - 1; i >= 0; i--) {
        int wh = form.windows[i];
        if (!d2_ValidWindow(wh)) continue;
        const d2_Window& w = d2_Windows[wh];
        if (d2_ValidObject(w.object) && Contains(d2_Objects[w.object], px, py)) d2_PointerWindow = wh;
        for (int k = 0; k < w.object_count; k++) {
          int o = w.objects[k];
          if (!d2_ValidObject(o) || !Contains(d2_Objects[o], px, py)) continue;
          // A window in the list is only noted as the window under the pointer; the search goes on
          // for a control inside it.
          if (d2_Objects[o].kind == D2_KIND_WINDOW) {
            d2_PointerWindow = d2_Objects[o].number;
            continue;
          }
          d2_HoverObject = o;
          // The bank entry is returned as it is, without the OK and Cancel ids that d2_ObjectId
          // gives to buttons on the screen.
          return d2_Objects[o].bank_entry;
        }
      }
      // The first page hit ends the search even when no object lies at the point, so forms behind
      // it are not reached.
      return -1;
    }
  }
  return -1;
}

// Searches the z-order from the top twice, first for windows and then for controls, and asks the
// surface forms only when no enabled control was hit. Returns the id of the object or -1, and
// leaves the object's index in d2_HoverObject.
int d2_PickObject(int x, int y) {
  d2_PointerWindow = d2_ScrollWindowUnder = -1;
  d2_HoverObject = d2_TooltipObject = -1;
  int n = ZTop();
  for (int i = n - 1; i >= 0; i--) {
    int h = d2_ZOrder[i];
    if (!d2_ValidObject(h)) continue;
    const d2_Object& o = d2_Objects[h];
    if (o.kind != D2_KIND_WINDOW || OfSurfaceForm(o) || o.disabled || o.hidden) continue;
    if (!Inside(x, y, o.x, o.y, o.x + o.width, o.y + o.height) || y < o.clip_top || y >= o.clip_bottom) continue;
    if (d2_PointerWindow < 0) d2_PointerWindow = o.number;
    if (d2_ScrollWindowUnder < 0 && d2_ValidWindow(o.number) && d2_Windows[o.number].scroll_step)
      d2_ScrollWindowUnder = o.number;
    // The walk goes on past the topmost window until one that scrolls is found, so the wheel
    // reaches a scrolling window beneath a plain one.
    if (d2_ScrollWindowUnder >= 0) break;
  }
  for (int i = n - 1; i >= 0; i--) {
    int h = d2_ZOrder[i];
    if (!d2_ValidObject(h)) continue;
    const d2_Object& o = d2_Objects[h];
    if (OfSurfaceForm(o) || o.hidden) continue;
    if (!Inside(x, y, o.x, o.y, o.x + o.width, o.y + o.height) || !InClip(o, x, y)) continue;
    if (!(o.button || o.member || o.kind == D2_KIND_INPUT || o.hoverable)) continue;
    if (!o.disabled) {
      d2_HoverObject = h;
      d2_TooltipObject = h;
      if (d2_ValidWindow(o.parent)) d2_PointerWindow = o.parent;
      return d2_ObjectId(o);
    }
    // A disabled control does not stop the search. It is remembered for the tooltip, but an
    // enabled control further down still takes the hover and replaces it.
    if (d2_TooltipObject < 0) d2_TooltipObject = h;
  }
  return PickSurfaceForms(x, y);
}

// ------------------------------------------------------------ focus

static d2_InputField* Focused() {
  // Record 0 stands for no focus, so usable records start at 1. A record that is no longer in use
  // counts as no focus too.
  return d2_FocusInput > 0 && d2_FocusInput < D2_MAX_INPUTS && d2_Inputs[d2_FocusInput].in_use
             ? &d2_Inputs[d2_FocusInput]
             : nullptr;
}

static void KillCaret() {
  if (d2_ValidObject(d2_CaretObject)) d2_KillObject(d2_CaretObject);
  d2_CaretObject = -1;
}

static int TextWidthOf(const d2_InputField& in) {
  return d2_GetTextWidth(in.text, d2_ValidEntry(in.font) ? in.font : d2_BankFont);
}

// Puts the caret behind the last character; editing happens only at the end of the text. Number
// and choice fields without the text flag have no caret, so a leftover one is removed.
static void PlaceCaret(const d2_InputField& in) {
  if (!(in.flags & D2_IN_TEXT)) {
    KillCaret();
    return;
  }
  int x = in.x + TextWidthOf(in), y = in.y - 7;
  if (!d2_ValidObject(d2_CaretObject)) {
    d2_CaretObject = d2_CreateObject(x, y, d2_BankExtraSymbols + 8);
    if (d2_CaretObject >= 0) {
      // The caret is a mark, not a control.
      d2_Objects[d2_CaretObject].button = 0;
      d2_Objects[d2_CaretObject].member = 0;
    }
  } else {
    d2_SetObjectPos(x, y, d2_CaretObject);
  }
}

static int ListIndex(int object) {
  if (!d2_ValidObject(object)) return -1;
  int p = d2_Objects[object].parent;
  if (!d2_ValidWindow(p)) return -1;
  const d2_Window& w = d2_Windows[p];
  for (int i = 0; i < w.object_count; i++)
    if (w.objects[i] == object) return i;
  return -1;
}

// Gives the cursor its old area back if the drag had confined it. Calling it with no drag running
// does no harm.
static void EndDrag() {
  if (s_Confined) di_SetCursorArea(s_AreaMinX, s_AreaMinY, s_AreaMaxX, s_AreaMaxY);
  s_Confined = 0;
  s_Dragging = 0;
}

// A value of -1 means that there is no value. It is set only for a flagged field whose range and
// value are all 0 while the cursor holds no items, and it then blocks stepping and dragging.
static void NoValueRule(d2_InputField& in) {
  if ((in.flags & D2_IN_NO_VALUE) && in.minimum == 0 && in.maximum == 0 && in.value == 0 && !d2_CountCursorItems())
    in.value = -1;
}

static void Focus(int record, int number_one) {
  // The old field is read and its highlight cleared before d2_FocusInput changes, as Focused()
  // could no longer find it afterwards.
  d2_InputField* old = Focused();
  if (old && d2_ValidObject(old->object)) d2_Objects[old->object].highlight = 0;
  EndDrag();
  d2_InputField& in = d2_Inputs[record];
  d2_FocusInput = record;
  if (d2_ValidObject(in.object)) d2_Objects[in.object].highlight = 1;
  d2_FocusIndex = ListIndex(in.object);
  NoValueRule(in);
  // Only focus set through d2_SetInputFocus starts a number at 1; clicks and the move to the next
  // field pass 0 and keep the value.
  if (number_one && (in.flags & D2_IN_NUMBER) && in.maximum != 0 && in.value != -1) {
    in.value = 1;
    snprintf(in.text, sizeof(in.text), "%i", in.value);
  }
  PlaceCaret(in);
}

void d2_SetInputFocus(int object) {
  if (!d2_ValidObject(object) || d2_Objects[object].kind != D2_KIND_INPUT) return;
  int r = d2_Objects[object].number;
  // A field that already has the focus is left alone, otherwise a repeated call would put its
  // number back to 1.
  if (r <= 0 || r >= D2_MAX_INPUTS || !d2_Inputs[r].in_use || d2_FocusInput == r) return;
  Focus(r, 1);
}

void d2_KillInputFocus() {
  d2_InputField* in = Focused();
  if (in && d2_ValidObject(in->object)) d2_Objects[in->object].highlight = 0;
  d2_FocusInput = 0;
  d2_FocusIndex = -1;
  s_Dragging = 0;   // a confined range comes back with the next pointer step
  KillCaret();
}

void d2_ResetInput() {
  d2_Clicked = -1;
  di_ClearInput();
  di_Key = 0;
}

// ------------------------------------------------------------ keys

static int Step(const d2_InputField& in) {
  if (!(in.flags & D2_IN_STEPPED)) return 1;
  // Taken in 64 bits because maximum minus minimum can exceed an int, then held between 0 and the
  // largest int for d2_InputStep.
  long long range = (long long)in.maximum - in.minimum;
  return d2_InputStep(range > 0x7FFFFFFF ? 0x7FFFFFFF : (int)(range < 0 ? 0 : range));
}

// The next or previous input field of the focused field's window list.
static int NextField(int back) {
  d2_InputField* in = Focused();
  if (!in || !d2_ValidObject(in->object)) return -1;
  int p = d2_Objects[in->object].parent;
  if (!d2_ValidWindow(p)) return -1;
  const d2_Window& w = d2_Windows[p];
  int at = ListIndex(in->object);
  if (at < 0) return -1;
  // Skips hidden fields and the focused field itself, so a window with a single field yields -1
  // and the focus stays where it is.
  auto field = [&](int i) {
    int o = w.objects[i];
    return d2_ValidObject(o) && d2_Objects[o].kind == D2_KIND_INPUT && !d2_Objects[o].hidden && o != in->object;
  };
  if (!back) {
    int from = at == w.object_count - 1 ? 0 : at + 1;
    for (int i = from; i < w.object_count; i++)
      if (field(i)) return w.objects[i];
  } else {
    int from = at == 0 ? w.object_count - 1 : at - 1;
    for (int i = from; i >= 0; i--)
      if (field(i)) return w.objects[i];
  }
  return -1;
}

// The number in a field's text, held to the int range.
static int TextNumber(const char* t) {
  // Text without digits gives 0, so deleting the last digit leaves the value 0.
  long long v = strtoll(t, nullptr, 10);
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int)v;
}

// Feeds the current key to the focused field. A key that is used sets di_Key to 0; a key left in
// place can still be acted on by later code.
static void ApplyKeys(d2_InputField& in) {
  int key = di_Key;
  int shift = di_KeyHeld[42] || di_KeyHeld[54];
  int alt = di_KeyHeld[56] || di_KeyHeld[184];
  int number = !(in.flags & D2_IN_TEXT);
  switch (key) {
    case 0: return;
    case 14: {
      size_t n = strlen(in.text);
      if (n) in.text[n - 1] = 0;
      di_Key = 0;
      break;
    }
    case 15: {
      int o = NextField(shift);
      di_Key = 0;
      if (o >= 0) Focus(d2_Objects[o].number, 0);
      return;
    }
    // The key is not consumed here, so a reader that runs later, such as d2_UpdateRadioGroup, can
    // still see it.
    case 28: d2_KillInputFocus(); return;
    case 1: case 59: case 60: case 61: case 62: case 63: case 64: case 65: case 66: case 67: case 68:
    case 87: case 88: return;
    default: {
      if (number) {
        if (key < 2 || key > 11 || shift) return;   // stays for the dialog
        // The text is rebuilt from the value first, so a digit is appended to the current number:
        // 5 typed at a value of 12 gives 125.
        snprintf(in.text, sizeof(in.text), "%i", in.value);
      }
      int c = di_ScanCodeToChar(shift, 0, alt, key);
      di_Key = 0;
      size_t n = strlen(in.text);
      // For text fields the maximum is not a value but the greatest number of characters.
      size_t limit = number ? in.digits : (size_t)(in.maximum < 0 ? 0 : in.maximum);
      if (limit > sizeof(in.text) - 1) limit = sizeof(in.text) - 1;
      // The width is measured before the new character is added, so the check asks whether the
      // text has already reached the limit.
      int room = !in.max_width || TextWidthOf(in) < in.max_width;
      if (c && n < limit && room) {
        in.text[n] = (char)c;
        in.text[n + 1] = 0;
      }
      break;
    }
  }
  if (number) in.value = TextNumber(in.text);
  PlaceCaret(in);
}

// Steps a choice field to its next text and puts that text in the window's
// running text in place of the old one.
static void StepChoice(d2_InputField& in) {
  if (in.text_count <= 0) return;
  // Wraps to the first text after the last, and also when the current one lies outside the range:
  // with first text 40 and three texts the order is 40, 41, 42, 40.
  int next = in.current_text + 1;
  if (next > in.first_text + in.text_count - 1 || next < in.first_text) next = in.first_text;
  in.current_text = next;
  if (!d2_ValidObject(in.object)) return;
  int p = d2_Objects[in.object].parent;
  if (!d2_ValidWindow(p) || !d2_Windows[p].text) return;
  char* buf = d2_Windows[p].text;
  size_t len = strnlen(buf, D2_WINDOW_TEXT - 1);
  size_t at = (size_t)(in.insert_at < 0 ? 0 : in.insert_at), old = (size_t)(in.insert_len < 0 ? 0 : in.insert_len);
  if (at > len) return;
  if (at + old > len) old = len - at;
  const char* t = d2_TextById ? d2_TextById(next) : nullptr;
  if (!t) t = "";
  size_t n = strlen(t);
  // The new text is cut so that the whole still fits the window's buffer with its terminator.
  if (len - old + n > D2_WINDOW_TEXT - 1) n = D2_WINDOW_TEXT - 1 - (len - old);
  // The tail moves before the new text is written, or a longer text would overwrite it. In "Size:
  // small." with at = 6 and old = 5, putting in "medium" moves the full stop and the terminator, 2
  // bytes, from 11 to 12.
  memmove(buf + at + n, buf + at + old, len - at - old + 1);
  memcpy(buf + at, t, n);
  // The next step must remove exactly the text put in now, so its length is stored.
  in.insert_len = (int)n;
}

// The pointer height at which a drag from the origin reaches a value that
// lies the given distance below the origin value (four pixels a step).
static int DragY(long long distance, int step) {
  // For a drag begun at height 300, a distance of 50 gives 500 with step 1 and 340 with step 5.
  // The sum is made in 64 bits and then held to a 16-bit range.
  long long y = s_DragY + 4 * distance / (step > 0 ? step : 1);
  return y < -32768 ? -32768 : y > 32767 ? 32767 : (int)y;
}

static void Inputs() {
  int32_t* b = B();
  d2_InputField* in = Focused();
  if (in && s_Dragging && !b[DI_LHELD] && !b[DI_LDOUBLE]) {
    // EndDrag must come first: d2_KillInputFocus clears only the drag flag and would leave the
    // cursor confined for now.
    EndDrag();
    d2_KillInputFocus();
    in = nullptr;
  }
  if (!in) {
    KillCaret();
    if (s_Confined) EndDrag();
  }
  const d2_Object* hov = d2_ValidObject(d2_HoverObject) ? &d2_Objects[d2_HoverObject] : nullptr;
  if (b[DI_LHELD] && hov && hov->kind == D2_KIND_INPUT && hov->number > 0 && hov->number < D2_MAX_INPUTS &&
      hov->number != d2_FocusInput && !s_PrevHeldWithFocus) {
    Focus(hov->number, 0);
    in = Focused();
  }
  if (in && b[DI_LPRESSED] && (in->flags & D2_IN_ICON) && !(in->flags & D2_IN_TEXT) && hov &&
      hov->number == d2_FocusInput && hov->kind == D2_KIND_INPUT) {
    if (in->value < in->maximum && in->value != -1) {
      long long range = (long long)in->maximum - in->minimum;
      // A click on an icon field raises its value by one step, held to the maximum.
      in->value += d2_InputStep(range > 0x7FFFFFFF ? 0x7FFFFFFF : (int)(range < 0 ? 0 : range));
      if (in->value > in->maximum) in->value = in->maximum;
      snprintf(in->text, sizeof(in->text), "%i", in->value);
    }
    NoValueRule(*in);
  }
  if (in && b[DI_RCLICK]) {
    // A right click that leaves a text field is used up here; one that leaves another kind of
    // field stays visible to later handlers.
    if (in->flags & D2_IN_TEXT) b[DI_RCLICK] = 0;
    d2_KillInputFocus();
    in = nullptr;
  }
  if (in) {
    // A key can move the focus to another field or drop it, so the field is looked up again before
    // it is used further.
    ApplyKeys(*in);
    in = Focused();
  }
  if (in && !(in->flags & D2_IN_TEXT) && !(in->flags & D2_IN_CHOICE)) {
    if (b[DI_LDOUBLE]) {
      in->value = in->maximum;
      snprintf(in->text, sizeof(in->text), "%i", in->value);
    }
    if (b[DI_LHELD] && in->value != -1) {
      int s = Step(*in);
      // The first held frame fixes the origin. Later frames compute the value from this origin and
      // not from the last value, so rounding does not add up.
      if (!s_Dragging) {
        s_Dragging = 1;
        s_DragY = d2_PointerY;
        s_DragValue = in->value;
        d2_InputDragRef = DragY((long long)in->value - in->minimum, s);
        if (in->flags & D2_IN_STEPPED) {
          s_AreaMinX = di_CursorMinX, s_AreaMinY = di_CursorMinY;
          s_AreaMaxX = di_CursorMaxX, s_AreaMaxY = di_CursorMaxY;
          s_Confined = 1;
          // Upward means larger, so the top limit is where the maximum is reached and the bottom
          // where the minimum is. With step 1, range 0 to 100, value 30 and height 200 the limits
          // are -80 and 320.
          di_SetCursorArea(di_CursorMinX, DragY((long long)in->value - in->maximum, s), di_CursorMaxX, d2_InputDragRef);
        }
      }
      // Each full four pixels count as one step: 12 pixels up from a value of 30 with step 5 gives
      // 45. Division rounds toward zero, so up to three pixels either way change nothing.
      long long v = (long long)s_DragValue - (long long)s * ((d2_PointerY - s_DragY) / 4);
      int keep = (in->flags & D2_IN_NO_VALUE) && in->minimum == 0 && in->maximum == 0 && in->value == -1;
      if (!keep) {
        if (v < in->minimum) v = in->minimum;
        if (v > in->maximum) v = in->maximum;
        in->value = (int)v;
      }
      snprintf(in->text, sizeof(in->text), "%i", in->value);
    }
  }
  if (in && (in->flags & D2_IN_CHOICE) && b[DI_LPRESSED] && hov && hov->kind == D2_KIND_INPUT && hov->number == d2_FocusInput)
    StepChoice(*in);
  // Stored last, after every focus change of this call, for the test at the next one.
  s_PrevHeldWithFocus = b[DI_LHELD] && d2_FocusInput;
}

// ------------------------------------------------------------ sliders

static int ArrowWidth(int entry) {
  shp_ShapeBank* bank = d2_BankOf(entry);
  int w = 0, h = 0;
  // The arrow is shape 6 in a bank with more than six shapes, otherwise shape 3.
  d2_ShapeSize(entry, bank && bank->count > 6 ? 6 : 3, &w, &h);
  return w;
}

// The limits are applied in order, so the maximum wins over the mark and the minimum. The 64-bit
// argument lets callers pass value + 1 or value - 1 without overflow.
static void LimitSlider(d2_Object& o, long long v) {
  d2_SliderFields& s = o.slider;
  if (v < s.minimum) v = s.minimum;
  if ((s.flags & D2_SL_MARK) && v > s.mark) v = s.mark;
  if (v > s.maximum) v = s.maximum;
  s.value = (int)v;
  o.show_slider_value = 1;
}

static void Sliders() {
  if (!d2_ValidObject(d2_HoverObject)) return;
  d2_Object& o = d2_Objects[d2_HoverObject];
  if (o.kind != D2_KIND_SLIDER) return;
  d2_SliderFields& s = o.slider;
  if (s.flags & D2_SL_PASSIVE) return;
  int32_t* b = B();
  int px = d2_PointerX, py = d2_PointerY;
  // Objects of surface forms have page coordinates, so the point found by the pick is used instead
  // of the screen position.
  if (OfSurfaceForm(o)) px = d2_PagePointX, py = d2_PagePointY;
  int aw = ArrowWidth(s.entry);
  int vertical = s.flags & D2_SL_VERTICAL;
  int cap = 0, caph = 0;
  d2_ShapeSize(s.entry, 0, &cap, &caph);
  if (vertical) cap = caph;
  if (b[DI_LHELD] && (s.flags & D2_SL_NO_KNOB) != D2_SL_NO_KNOB && s.length > 0) {
    int on_track = vertical ? (py >= o.y + aw && py < o.y + o.height - aw) : (px >= o.x + aw && px < o.x + o.width - aw);
    if (on_track) {
      // The size of shape 0 is taken off so that the track starts at zero; vertical sliders count
      // from the bottom. With o.x = 100, a cap of 10, length 200 and range 0 to 50, a pointer at
      // 210 gives position 100 and value 25.
      double pos = vertical ? (double)(o.y + o.height - cap - py) : (double)(px - o.x - cap);
      double v = s.minimum + pos * ((double)s.maximum - s.minimum) / s.length;
      // Rounds to the nearest whole value; the cast alone would cut toward zero.
      LimitSlider(o, (long long)(v < 0 ? v - 0.5 : v + 0.5));
    }
  }
  // A press moves the value by one. Repeating while the button is dragged is kept for sliders
  // whose maximum is at least 100.
  if (b[DI_LPRESSED] || (b[DI_LDRAG] && s.maximum >= 100)) {
    int low = vertical ? (py >= o.y + o.height - aw) : (px < o.x + aw);
    int high = vertical ? (py < o.y + aw) : (px >= o.x + o.width - aw);
    if (low) LimitSlider(o, (long long)s.value - 1);
    else if (high) LimitSlider(o, (long long)s.value + 1);
  }
}

// ------------------------------------------------------------ radio groups

static int GroupIndex(const d2_RadioGroup& g, int object) {
  for (int i = 0; i < g.count; i++)
    if (g.members[i] == object) return i;
  return -1;
}

void d2_UpdateRadioGroup(int group) {
  if (group < 0 || group >= D2_MAX_RADIO) return;
  d2_RadioGroup& g = d2_RadioGroups[group];
  if (g.count <= 0) return;
  int32_t* b = B();
  int sel = g.selected;
  int hovered = GroupIndex(g, d2_HoverObject);
  // Hovering selects a member unless flag bit 1 asks for a press. It is ignored while the pointer
  // has not moved since the last key or wheel change, or a resting pointer would at once undo that
  // change.
  if (!d2_FocusInput && hovered >= 0 && !(d2_PointerX == s_GroupKeyX && d2_PointerY == s_GroupKeyY))
    if (!(g.flags & 1) || b[DI_LPRESSED]) sel = hovered;
  int wheel_up = b[DI_WHEEL_UP] && d2_ScrollWindowUnder < 0;
  int wheel_down = b[DI_WHEEL_DOWN] && d2_ScrollWindowUnder < 0;
  int moved = 0;
  if (di_Key == 200 || wheel_up) {
    // With nothing selected (-1), going up starts at the last member and going down at the first;
    // both directions wrap around.
    sel = sel <= 0 ? g.count - 1 : sel - 1;
    moved = 1;
  } else if (di_Key == 208 || wheel_down) {
    sel = sel < 0 || sel >= g.count - 1 ? 0 : sel + 1;
    moved = 1;
  }
  if (moved) {
    // The wheel takes the pointer along to the new member's centre; the keys leave it where it is.
    if ((wheel_up || wheel_down) && di_Key != 200 && di_Key != 208 && d2_ValidObject(g.members[sel])) {
      const d2_Object& m = d2_Objects[g.members[sel]];
      d2_PointerX = m.x + m.width / 2;
      d2_PointerY = m.y + m.height / 2;
      di_SetCursorPos(d2_PointerX, d2_PointerY);
    }
    s_GroupKeyX = d2_PointerX;
    s_GroupKeyY = d2_PointerY;
  }
  if (sel < 0 && hovered < 0) d2_SetRadioGroup(group, -1);
  else d2_SetRadioGroup(group, sel);
  // Turns the key into a click on the selected member. The key is zeroed so that a group updated
  // afterwards does not answer it as well.
  if (di_Key == 28 && g.selected >= 0 && d2_ValidObject(g.members[g.selected])) {
    b[DI_LPRESSED] = 1;
    di_Key = 0;
    d2_HoverObject = g.members[g.selected];
    d2_Clicked = d2_ObjectId(d2_Objects[d2_HoverObject]);
  }
}

// ------------------------------------------------------------ hot areas

int d2_AddHotArea(int x, int y, int width, int height, int value) {
  // Slots are filled from 1 upwards, which leaves 0 free as the answer for a full table.
  d2_HotAreaCount++;
  if (d2_HotAreaCount > D2_MAX_HOT_AREAS - 1) return 0;
  d2_HotAreas[d2_HotAreaCount] = {x, y, width, height, value, 1};
  return d2_HotAreaCount;
}

void d2_RemoveHotArea(int number) {
  if (d2_HotAreaCount < 1 || number < 0) return;
  if (number < D2_MAX_HOT_AREAS) d2_HotAreas[number] = {};
  d2_HotAreaCount--;
}

// The lowest active slot containing the pointer wins. Unlike Inside(), both edges count here: an
// area 10 wide at x = 5 covers 5 to 15.
static void HotAreas() {
  d2_HotAreaHovered = d2_HotAreaClicked = -1;
  for (int i = 0; i < D2_MAX_HOT_AREAS; i++) {
    const d2_HotArea& a = d2_HotAreas[i];
    if (!a.active) continue;
    if (d2_PointerX >= a.x && d2_PointerX <= a.x + a.width && d2_PointerY >= a.y && d2_PointerY <= a.y + a.height) {
      d2_HotAreaHovered = i;
      if (B()[DI_LPRESSED]) d2_HotAreaClicked = i;
      return;
    }
  }
}

// ------------------------------------------------------------ the frame

static void RightHold(int id) {
  int32_t* b = B();
  // Another object, a drift of more than 5 pixels or the left button ends the hold. If the right
  // button is still dragged, the next block starts a new hold at once from the present place and
  // object.
  if (id != s_PrevId || abs(d2_PointerX - s_HoldX) > 5 || abs(d2_PointerY - s_HoldY) > 5 || b[DI_LHELD]) {
    d2_RightHoldId = -1;
    s_HoldX = d2_PointerX;
    s_HoldY = d2_PointerY;
  }
  if (d2_RightHoldId == -1) {
    if (b[DI_RDRAG] && id != -1) {
      d2_RightHoldId = id;
      s_HoldX = d2_PointerX;
      s_HoldY = d2_PointerY;
    }
  } else if (!b[DI_RDRAG]) {
    d2_RightHoldId = -1;
    b[DI_RCLICK] = 0;   // the release of a hold is no right click
  }
  s_PrevId = id;
}

static void PageButtonsAndWheel() {
  // While a field has the focus, held buttons and the wheel do not scroll.
  if (d2_FocusInput) return;
  int32_t* b = B();
  if (d2_ValidObject(d2_HoverObject) && b[DI_LHELD]) {
    const d2_Object& o = d2_Objects[d2_HoverObject];
    int t = o.scroll_target;
    if (t >= 0 && t < D2_MAX_WINDOWS && d2_Windows[t].in_use) {
      d2_Window& w = d2_Windows[t];
      // A held button asks for another step only when the window is at rest or has one speed step
      // left. With speed 4, a pending distance of 0, 4 or -4 passes and 12 waits, so requests do
      // not pile up.
      if (w.pending_y == 0 || w.pending_y == w.scroll_speed || w.pending_y == -w.scroll_speed) {
        if (w.page_next == o.index) d2_ScrollWindow(0, w.scroll_step, t);
        else if (w.page_prev == o.index) d2_ScrollWindow(0, -w.scroll_step, t);
      }
    }
  }
  if (d2_ValidWindow(d2_ScrollWindowUnder)) {
    int s = d2_Windows[d2_ScrollWindowUnder].scroll_step;
    if (b[DI_WHEEL_UP]) d2_ScrollWindow(0, -s, d2_ScrollWindowUnder);
    if (b[DI_WHEEL_DOWN]) d2_ScrollWindow(0, s, d2_ScrollWindowUnder);
  }
}

static void Click(int id) {
  int32_t* b = B();
  d2_Clicked = -1;
  d2_ClickedObject = nullptr;
  d2_ClickedIndex = -1;
  if (!b[DI_LPRESSED] || id == -1 || !d2_ValidObject(d2_HoverObject)) return;
  d2_Object& o = d2_Objects[d2_HoverObject];
  // Sliders are handled by Sliders() and never report a click.
  if (!(o.member || o.button) || o.kind == D2_KIND_SLIDER) return;
  d2_Clicked = id;
  di_Swallow = 1;
  // Clicks on surface forms and disabled forms leave the previous form number standing.
  if (o.form <= 0 || o.form >= D2_MAX_FORMS) d2_ClickedForm = -1;
  else if (d2_Forms[o.form].enabled && !d2_Forms[o.form].surface_form) d2_ClickedForm = o.form;
  if (o.member) {
    o.value = !o.value;
    o.highlight = o.value;
    if (d2_ClickSound) d2_ClickSound("MausclickLinks_s_01");
  } else if (d2_ClickSound) {
    d2_ClickSound(id == D2_ID_CANCEL ? "MausclickRechts_s_01" : "MausclickLinks_s_01");
  }
  // Runs after the toggle above and overrides its value: pressing the selected member again would
  // switch it off, but here it is set back to 1 and the others to 0. Only the first group holding
  // the object is changed.
  for (auto& g : d2_RadioGroups) {
    int k = GroupIndex(g, o.index);
    if (g.count <= 0 || k < 0) continue;
    for (int i = 0; i < g.count; i++)
      if (d2_ValidObject(g.members[i])) d2_Objects[g.members[i]].value = i == k;
    g.selected = k;
    break;
  }
  // Keeps the last id until another click, whereas d2_Clicked lasts for one call.
  d2_LastClick = id;
  d2_ClickedIndex = d2_HoverIndex;
  d2_ClickedObject = &o;
}

static void ScrollStrip() {
  if (!d2_ValidWindow(d2_PointerWindow) || !B()[DI_LHELD]) return;
  d2_Window& w = d2_Windows[d2_PointerWindow];
  // The height test also keeps the divisor below, height - 24, above zero.
  if (!(w.flags & D2_WIN_SCROLL_ARROWS) || w.height <= 24) return;
  int px = d2_PointerX, py = d2_PointerY;
  if (px < w.x + w.width - 12 || px >= w.x + w.width || py <= w.y + 10 || py >= w.y + w.height - 10) return;
  // Maps the pointer's place between the arrows to the content: in a window at y = 100, 224 high
  // with content 1000 high, a pointer at 212 gives 100 * 1000 / 200 + 4 = 504.
  long long s = (long long)(py - w.y - 12) * w.content_height / (w.height - 24) + 4;
  w.scroll_y = (int)s;
  // Drops any scrolling still to be done, which would otherwise carry the window away from the
  // chosen place.
  w.pending_y = 0;
}

void d2_UpdatePointer() {
  if (di_PointerFollow) {
    d2_PointerX = di_Frame.x;
    d2_PointerY = di_Frame.y;
  }
  int id = d2_PickObject(d2_PointerX, d2_PointerY);
  d2_IdUnderPointer = id;
  Inputs();
  d2_InputField* in = Focused();
  // Focus is read again because Inputs() may have changed it. During a number drag the pointer may
  // cross sliders or help texts, and these must not react.
  int number_drag = in && !(in->flags & D2_IN_TEXT) && B()[DI_LHELD] && in->value != -1;
  if (!number_drag) {
    Sliders();
    if (d2_ValidObject(d2_HoverObject) && (d2_Objects[d2_HoverObject].options & D2_OPT_INFO_LINE))
      d2_SetInfoText(d2_Objects[d2_HoverObject].help);
  }
  // Must be set before Click(), which copies it into d2_ClickedIndex.
  d2_HoverIndex = ListIndex(d2_HoverObject);
  RightHold(id);
  PageButtonsAndWheel();
  Click(id);
  HotAreas();
  ScrollStrip();
}
