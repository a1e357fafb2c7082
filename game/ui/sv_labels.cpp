// Floating labels, status texts, form captions and the status line. The
// labels hold scene objects that the scene may dispose of between frames,
// so a label's object is looked for in the current universe before it is
// touched.
#include "sv_labels.h"

#include <cstdio>
#include <cstring>

#include "d2.h"
#include "d3.h"
#include "d3_render.h"
#include "io.h"
#include "sv_view.h"
#include "tb.h"
#include "ui_frame.h"

// Holds texts in fixed tables and lays them over the picture again on each draw call. The setters
// fill a slot or the status line; figure labels and the line are stamped with tb_Ticks and expire
// in their draw functions, while status texts stay until cleared. Texts tied to a scene object go
// through DrawOver, which finds the place above it, and then DrawIn, which restores the font it
// found. Marks are kept apart from the slots, so sv_HasStatusTextMark can still answer yes after
// sv_ClearStatusTexts.
sv_ObjectLabel sv_ObjectLabels[SV_LABELS];
StatusTextSlot sv_StatusTexts[SV_STATUS_TEXTS];
char sv_StatusTextError[160];
char sv_StatusLine[128];
uint32_t sv_StatusLineTick;

namespace {

enum { kBoxW = 160, kBoxH = 96, kAlignCentre = D2_TEXT_BOX | D2_TEXT_CENTRE, kAlignLeft = D2_TEXT_BOX };
enum { kCombatBit = 1u << 15 };
enum { kMarks = 2 * SV_STATUS_TEXTS };

// Objects that carry the status-text mark; the mark stays when the slots are
// cleared and goes when they are released.
const d3_Object* s_marks[kMarks];

// Stores the bare pointer once and never reads through it. Entries fill from the front and shift
// down together, so index 0 is the oldest mark.
void Mark(const d3_Object* o) {
  for (const d3_Object* m : s_marks)
    if (m == o) return;
  for (const d3_Object*& m : s_marks)
    if (!m) {
      m = o;
      return;
    }
  // Full: the oldest mark goes.
  memmove(s_marks, s_marks + 1, sizeof(s_marks) - sizeof(s_marks[0]));
  s_marks[kMarks - 1] = o;
}

// Fonts by their letter: 'A' the interface font, then the entries after it.
int Font(char letter) { return d2_BankFont + (letter - 'A'); }

// Does nothing for an empty text or without a screen surface. A font that cannot be set falls back
// to the interface font, and the entry selected before is put back so that later drawing keeps its
// font; a negative entry means there is none to restore.
void DrawIn(int x, int y, int w, int h, const char* text, int flags, char font) {
  if (!text || !text[0] || !d2_ScreenSurface) return;
  const int before = d2_FontEntry;
  if (!d2_SetFont(Font(font))) d2_SetFont(d2_BankFont);
  d2_DrawText(x, y, w, h, d2_ScreenSurface, text, flags);
  if (before >= 0) d2_SetFont(before);
}

// A text box centred above an object's screen rectangle; false when the
// object is not drawn.
bool DrawOver(d3_Object* o, const char* text) {
  int32_t r[4];
  if (!d3_GetObjectScreenRect(o, r)) return false;
  // A rectangle from x 300 to 340 with its top at 200 gives centre 320, so the box starts at 240,
  // 136 and its 96 rows reach 32 below the object's top.
  const int cx = (r[0] + r[2]) / 2;
  DrawIn(cx - kBoxW / 2, r[1] - 64, kBoxW, kBoxH, text, kAlignCentre, 'C');
  return true;
}

struct Presence {
  const d3_Object* wanted[SV_LABELS];
  bool found[SV_LABELS];
};

// Compares addresses only, so a pointer to a disposed object is never followed. The result is the
// same for a match and a miss, as several figures are sought in one walk.
signed char FindLabelled(d3_Object* o, void* arg) {
  Presence* p = static_cast<Presence*>(arg);
  for (int i = 0; i < SV_LABELS; i++)
    if (p->wanted[i] == o) p->found[i] = true;
  return 1;
}

bool Shown(const d3_Object* o) { return o->Kind != D3_KIND_HIDDEN; }

uint32_t FrameFlags() { return ui_Frame.flags ? ui_Frame.flags() : 0; }

}  // namespace

void sv_SetObjectLabel(d3_Object* figure, int text_id, const char* text) {
  if (!figure || figure->Universe != d3_CurUniversePtr) return;
  int slot = -1;
  for (int i = 0; i < SV_LABELS; i++) {
    if (sv_ObjectLabels[i].figure == figure) return;
    // Remembers the first free slot but keeps looping, since the figure may still have a label in
    // a later one.
    if (slot < 0 && !sv_ObjectLabels[i].figure) slot = i;
  }
  const int32_t now = (int32_t)tb_Ticks;
  // With the table full, the highest slot stamped before this tick is reused, which need not be
  // the oldest. If all 64 were set in this tick, the new label is dropped.
  if (slot < 0)
    for (int i = SV_LABELS - 1; i >= 0 && slot < 0; i--)
      if (sv_ObjectLabels[i].tick < now) slot = i;
  if (slot < 0) return;
  sv_ObjectLabel& l = sv_ObjectLabels[slot];
  l.text_id = text_id;
  l.tick = now;
  l.figure = figure;
  snprintf(l.text, sizeof l.text, "%s", text ? text : "");
}

void sv_ClearObjectLabel(d3_Object* figure) {
  if (!figure) return;
  for (sv_ObjectLabel& l : sv_ObjectLabels)
    if (l.figure == figure) l = sv_ObjectLabel{};
}

void sv_DrawObjectLabels() {
  const int32_t now = (int32_t)tb_Ticks;
  Presence p{};
  bool any = false;
  for (int i = 0; i < SV_LABELS; i++) {
    sv_ObjectLabel& l = sv_ObjectLabels[i];
    // Expiry comes before the walk, so outdated figures are not searched for. A label set at tick
    // 1000 is still drawn at 1300 and emptied at 1301.
    if (l.figure && l.tick + SV_LABEL_TICKS < now) l = sv_ObjectLabel{};
    p.wanted[i] = l.figure;
    any = any || l.figure;
  }
  if (!any) return;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_ALL, FindLabelled, &p);
  for (int i = 0; i < SV_LABELS; i++) {
    sv_ObjectLabel& l = sv_ObjectLabels[i];
    if (!l.figure || !p.found[i] || !Shown(l.figure)) continue;
    // The formatter leaves the buffer as it was for a text it does not know.
    char text[256] = "";
    if (l.text[0])
      snprintf(text, sizeof text, "%s", l.text);
    else
      io_TextToBufferN(text, sizeof text, (TextId)l.text_id);
    DrawOver(l.figure, text);
  }
}

d3_Object* RegisterStatusText(const char* name, intptr_t text, int style) {
  sv_StatusTextError[0] = 0;
  if (!name || !name[0]) {
    snprintf(sv_StatusTextError, sizeof sv_StatusTextError, "RegisterStatusText(): Object not found: %s", "");
    return nullptr;
  }
  // A name already bound returns its object without a scene search and keeps its old text and
  // style; the new arguments are ignored. It is marked again because its mark may have been pushed
  // out.
  for (StatusTextSlot& s : sv_StatusTexts)
    // Names are kept cut to the slot's size, and so compared.
    if (s.object && strncmp(s.name, name, sizeof s.name - 1) == 0) {
      Mark(s.object);
      return s.object;
    }
  StatusTextSlot* free = nullptr;
  for (StatusTextSlot& s : sv_StatusTexts)
    if (!s.object) {
      free = &s;
      break;
    }
  if (!free) {
    snprintf(sv_StatusTextError, sizeof sv_StatusTextError, "RegisterStatusText(): Too many Objects:%s", name);
    return nullptr;
  }
  d3_Object* o = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, name);
  if (!o) {
    snprintf(sv_StatusTextError, sizeof sv_StatusTextError, "RegisterStatusText(): Object not found: %s", name);
    return nullptr;
  }
  // The slot is taken only after the object was found, so a failed search leaves it free. Free
  // slots are zeroed, so an unknown text id leaves the text empty.
  free->object = o;
  snprintf(free->name, sizeof free->name, "%s", name);
  free->style = style;
  io_TextToBufferN(free->text, sizeof free->text, (TextId)text);
  Mark(o);
  return o;
}

int sv_HasStatusTextMark(const d3_Object* o) {
  if (!o) return 0;
  for (const d3_Object* m : s_marks)
    if (m == o) return 1;
  return 0;
}

int sv_ClearStatusTexts() {
  for (StatusTextSlot& s : sv_StatusTexts) s = StatusTextSlot{};
  return 1;
}

void sv_ReleaseStatusTexts() {
  sv_ClearStatusTexts();
  for (const d3_Object*& m : s_marks) m = nullptr;
}

void sv_DrawStatusTexts() {
  for (StatusTextSlot& s : sv_StatusTexts) {
    if (!s.object) continue;
    // A hidden object is skipped only when it has no model; one with a model is still drawn if it
    // has a screen rectangle.
    if (!s.object->Model && !Shown(s.object)) continue;
    DrawOver(s.object, s.text);
  }
  sv_DrawGateLabels();
}

void sv_DrawFormCaptions() {
  // Form 0 gets no caption. The hidden flag of the first window's first object decides for the
  // whole form, and the indices are range-checked before use.
  for (int f = 1; f < D2_MAX_FORMS; f++) {
    const d2_Form& form = d2_Forms[f];
    if (!form.in_use || form.window_count < 1) continue;
    const int w = form.windows[0];
    if (w < 0 || w >= D2_MAX_WINDOWS) continue;
    const d2_Window& win = d2_Windows[w];
    if (!win.objects || win.object_count < 1) continue;
    const int first = win.objects[0];
    if (first < 0 || first >= D2_MAX_OBJECTS || d2_Objects[first].hidden) continue;
    DrawIn(win.x, win.y - 20, kBoxW, kBoxH, form.name, kAlignLeft, 'C');
  }
}

void sv_SetStatusLine(intptr_t text) {
  // Emptied first because an unknown id leaves the buffer untouched, and the previous line would
  // stay. Zero just clears the line.
  sv_StatusLine[0] = 0;
  if (text) io_TextToBufferN(sv_StatusLine, sizeof sv_StatusLine, (TextId)text);
  sv_StatusLineTick = (uint32_t)tb_Ticks;
}

void sv_SetStatusLinePlain(const char* text) {
  snprintf(sv_StatusLine, sizeof sv_StatusLine, "%s", text ? text : "");
  sv_StatusLineTick = (uint32_t)tb_Ticks;
}

int sv_StatusLineY() {
  const int base = (FrameFlags() & kCombatBit) ? 505 : 575;
  // Scales the height for an 800-wide layout by the screen's width: at 1024 the line sits at 575 *
  // 1024 / 800 = 736, or at 646 with the combat bit set.
  return base * d2_ScreenWidth / 800;
}

void sv_DrawStatusLine() {
  if (!sv_StatusLine[0]) return;
  // The unsigned difference stays right when the tick counter wraps. A line set at tick 1000 is
  // last drawn at 1349.
  if ((uint32_t)tb_Ticks - sv_StatusLineTick >= SV_STATUS_LINE_TICKS) {
    sv_StatusLine[0] = 0;
    return;
  }
  DrawIn((d2_CentreX > 0 ? d2_CentreX : d2_ScreenWidth / 2) - 300, sv_StatusLineY(), 600, 24, sv_StatusLine, kAlignCentre, 'B');
}
