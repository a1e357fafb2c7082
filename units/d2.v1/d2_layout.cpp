// Running text of text windows: the buffer that the formatter fills is broken
// into words and lines between the margins every time the window is drawn,
// aligned or justified, flowed around the window's objects, and the markup
// codes left in it move the pen, change fonts and colours and create the
// buttons, icons and fields that the text asks for. Windows may grow to fit.
#include <cstdio>
#include <cstring>

#include "d2_internal.h"
#include "err.h"

namespace {

enum { MAX_WORDS = 64, WORD_CHARS = 255, MAX_PLACE_TRIES = 64 };
enum { ALIGN_DEFAULT = 0, ALIGN_RIGHT = 64, ALIGN_JUSTIFY = 128, ALIGN_CENTRE = 256 };
enum { W_TEXT, W_TAB, W_BRACKET };

struct Word {
  char t[WORD_CHARS + 2];   // room for the '-' of a cut
  int width;
  int kind;
  int stop;                 // tab words: the x they move to
  int entry, shape;         // bracket words
  int font;
  int bright;
  int nospace;              // "$M": no space after it
  int coloured;
  uint8_t rgb[3];
};

struct Layout {
  d2_Window* w;
  int h;
  int draw;
  int x, y, left, right, top;
  int line_x;               // where the current line began
  int align;
  int pending;              // a break height that replaces the next one
  int vi;                   // next entry of the value list
  int widest;
  int font, lh, sw, mw;
  int coloured;
  uint8_t rgb[3];
  int bright_next;
  int red_created;
  Word words[MAX_WORDS];
  int nw;
};

Layout L;

const uint8_t kColours[9][3] = {{220, 0, 0},     {0, 220, 0},     {96, 96, 220},
                                {255, 255, 0},   {255, 0, 168},   {255, 255, 255},
                                {168, 168, 168}, {0, 255, 196},   {150, 3, 3}};

void SetLayoutFont(int font) {
  if (!d2_ValidEntry(font) || d2_FileObjs[font].type != D2_TYPE_FONT) return;
  L.font = font;
  int lh = d2_FontLineHeight(font);
  if (lh > 0) L.lh = lh;
  // The space of a font, as the text drawing measures it.
  L.sw = (font == d2_BankFont || font == d2_BankFont + 2) ? 8 : 4;
  L.mw = d2_GetTextWidth("M", font);
}

int Overlaps(const d2_Object& o, int x0, int x1, int y0, int y1) {
  return x0 < o.x + o.width && x1 > o.x && y0 < o.y + o.height && y1 > o.y;
}

// The objects the text flows around: the window's own, less its decoration
// objects and the inline ones. A book page's objects are all hidden for the
// screen, yet they stand on the page, so there the hidden flag is not asked.
template <class F>
void ForFlowObjects(F f) {
  d2_Window& w = *L.w;
  for (int i = w.decorations; i < w.object_count; i++) {
    int o = w.objects[i];
    if (!d2_ValidObject(o) || d2_Objects[o].inline_text) continue;
    const int form = d2_Objects[o].form;
    const bool on_page = d2_ValidForm(form) && d2_Forms[form].surface_form;
    if (d2_Objects[o].hidden && !on_page) continue;
    if (f(d2_Objects[o])) return;
  }
}

void DrawGlyphs(const Word& wd, int x, int y, int right) {
  int font = wd.font;
  // Coloured words use the plain faces of the two bright fonts.
  if (wd.coloured && (font == 68 || font == 69)) font -= 2;
  if (!d2_SetFont(font)) return;
  int r = 200, g = 200, b = 200;
  if (wd.bright) r = g = b = 255;
  if (wd.coloured) r = wd.rgb[0], g = wd.rgb[1], b = wd.rgb[2];
  int px = x;
  for (int ci = 0; wd.t[ci] && px < right; ci++) {
    unsigned char c = (unsigned char)wd.t[ci];
    if (c == '~') continue;
    shp_Shape* gl = shp_GetBankShape(d2_FontBank, c);
    if (!gl) continue;
    if (ci > 0) px -= d2_GlyphKerning(gl);
    shp_DrawShapeQuads(px, y, gl, 1.0f, r, g, b);
    px += d2_LetterSpacing + d2_GlyphAdvance(gl);
  }
}

// Draws the collected words of one line and empties the word buffer.
void DrawLine(int last) {
  if (!L.nw) return;
  if (!L.draw) {
    L.nw = 0;
    return;
  }
  const d2_Window& w = *L.w;
  int mode = L.align;
  if (!mode) mode = (w.flags & D2_WIN_RIGHT) ? ALIGN_RIGHT : (w.flags & D2_WIN_JUSTIFIED) ? ALIGN_JUSTIFY
                    : (w.flags & D2_WIN_CENTRED) ? ALIGN_CENTRE : ALIGN_DEFAULT;
  int lw = 0, count = 0;
  for (int i = 0; i < L.nw; i++)
    if (L.words[i].kind != W_TAB) {
      lw += L.words[i].width;
      count++;
    }
  int y = L.y;
  if (mode != ALIGN_RIGHT)
    ForFlowObjects([&](const d2_Object& o) {
      if (y < o.y + o.height && y + L.lh > o.y) lw += o.width + L.sw + 6;
      return false;
    });
  int x = L.line_x, gap = L.sw, extra = 0;
  if (mode == ALIGN_JUSTIFY && count >= 2 && !last) {
    int room = L.right - lw - x;
    if (room < 0) room = 0;
    gap = room / (count - 1);
    extra = room % (count - 1);
  } else {
    int room = L.right - L.sw * (count - 1) - lw;
    if (mode == ALIGN_RIGHT) x = room;
    else if (mode == ALIGN_CENTRE) x = x + (room - x) / 2;
  }
  int saved = d2_FontEntry;
  for (int i = 0; i < L.nw; i++) {
    const Word& wd = L.words[i];
    if (wd.kind == W_TAB) {
      x = wd.stop;
      continue;
    }
    if (wd.kind == W_BRACKET) {
      shp_Shape* s = d2_EntryShape(wd.entry, wd.shape);
      if (s) shp_DrawShapeQuads(x, y, s, 1.0f, 200, 200, 200);
      x += wd.width + gap;
      continue;
    }
    for (int tries = 0; tries < MAX_PLACE_TRIES; tries++) {
      int moved = 0;
      ForFlowObjects([&](const d2_Object& o) {
        if (Overlaps(o, x, x + wd.width, y, y + L.lh)) {
          x = o.x + o.width + 6;
          moved = 1;
          return true;
        }
        return false;
      });
      if (!moved) break;
    }
    DrawGlyphs(wd, x, y, L.right);
    x += wd.width;
    size_t n = strlen(wd.t);
    if (!(n && wd.t[n - 1] == '~') && !wd.nospace) {
      x += gap;
      if (extra > 0) {
        x++;
        extra--;
      }
    }
  }
  if (saved >= 0) d2_SetFont(saved);
  L.nw = 0;
}

// Ends the line and moves the pen down by the given height. A line that a
// break code ends closes its paragraph and is not spread by justification.
void NewLine(int height, int paragraph = 0) {
  DrawLine(paragraph);
  L.y += height;
  L.x = L.line_x = L.left;
}

// Ends the line when it holds anything.
void BreakLine() {
  if (L.nw || L.x > L.left) NewLine(L.lh);
}

void PushWord(const char* t, int width, int kind) {
  if (L.nw >= MAX_WORDS) NewLine(L.lh);   // a line holds so many words at most
  Word& wd = L.words[L.nw++];
  snprintf(wd.t, sizeof(wd.t), "%s", t);
  wd.width = width;
  wd.kind = kind;
  wd.stop = 0;
  wd.entry = wd.shape = -1;
  wd.font = L.font;
  wd.bright = L.bright_next;
  L.bright_next = 0;
  wd.nospace = 0;
  wd.coloured = L.coloured;
  memcpy(wd.rgb, L.rgb, 3);
}

int Width(const char* t) { return d2_GetTextWidth(t, L.font); }

void SetRight() {
  const d2_Window& w = *L.w;
  L.right = (w.flags & D2_WIN_SCROLL_ARROWS) ? w.x + w.width - 12 : w.x + w.width - w.margin_right;
}

// Cuts a word at its last '~' or '-' whose head, with a '-', fits in room.
int CutWord(const char* t, int room, char* head, size_t cap) {
  int n = (int)strlen(t);
  for (int p = n - 1; p > 0; p--) {
    if (t[p] != '~' && t[p] != '-') continue;
    if (p == n - 1) continue;   // nothing would move on
    if ((size_t)p + 2 > cap) continue;
    memcpy(head, t, (size_t)p);
    head[p] = '-';
    head[p + 1] = 0;
    if (Width(head) <= room) return p;
  }
  return -1;
}

// Places one word of text (or a bracket) on the current line, breaking,
// cutting and flowing as needed.
void PlaceWord(const char* text, int kind, int entry, int shape, int bracket_width) {
  char word[WORD_CHARS + 2];
  snprintf(word, sizeof(word), "%s", text);
  int ww = kind == W_BRACKET ? bracket_width : Width(word);
  d2_Window& w = *L.w;
  for (int tries = 0; tries < MAX_PLACE_TRIES; tries++) {
    for (int t = 0; t < MAX_PLACE_TRIES; t++) {
      int moved = 0;
      ForFlowObjects([&](const d2_Object& o) {
        if (Overlaps(o, L.x, L.x + ww, L.y, L.y + L.lh)) {
          L.x = o.x + o.width + 6;
          moved = 1;
          return true;
        }
        return false;
      });
      if (!moved) break;
    }
    if (L.x + ww <= L.right) break;
    if (w.flags & D2_WIN_GROW_WIDTH) {
      if (L.x + ww < d2_ScreenWidth) {
        d2_ResizeWindow(w.width + ww, w.height, L.h);
        SetRight();
        if (L.x + ww <= L.right) break;
      } else {
        d2_ResizeWindow(d2_ScreenWidth - w.x, w.height, L.h);
        SetRight();
      }
      if (!L.nw && L.x <= L.left) break;   // it cannot fit anywhere
      NewLine(L.lh);
      continue;
    }
    if (kind == W_TEXT) {
      char head[WORD_CHARS + 2];
      int cut = CutWord(word, L.right - L.x, head, sizeof(head));
      if (cut >= 0) {
        L.widest = L.widest > L.x + L.sw + Width(head) - w.x ? L.widest : L.x + L.sw + Width(head) - w.x;
        PushWord(head, Width(head), W_TEXT);
        NewLine(L.lh);
        memmove(word, word + cut + 1, strlen(word + cut + 1) + 1);
        ww = Width(word);
        continue;
      }
    }
    if (!L.nw && L.x <= L.left) break;   // alone on its line: it overflows
    NewLine(L.lh);
  }
  int span = L.x + L.sw + ww - w.x;
  if (span > L.widest) L.widest = span;
  if (!word[0] && kind == W_TEXT) return;
  L.x += ww + L.sw;
  PushWord(word, ww, kind);
  if (kind == W_BRACKET) {
    L.words[L.nw - 1].entry = entry;
    L.words[L.nw - 1].shape = shape;
  }
}

int* NextValue() {
  d2_Window& w = *L.w;
  if (L.vi >= w.value_count || L.vi >= 64) {
    L.vi++;
    return nullptr;
  }
  return &w.values[L.vi++];
}

// Removes n characters at position p of the buffer.
void Cut(char* buf, size_t p, size_t n) {
  size_t len = strnlen(buf, D2_WINDOW_TEXT - 1);
  if (p >= len) return;
  if (p + n > len) n = len - p;
  memmove(buf + p, buf + p + n, len - p - n + 1);
}

// Inserts a text at position p, cut to what the buffer holds; its length.
size_t Insert(char* buf, size_t p, const char* t) {
  size_t len = strnlen(buf, D2_WINDOW_TEXT - 1);
  if (p > len) p = len;
  size_t n = strlen(t);
  if (len + n > D2_WINDOW_TEXT - 1) n = D2_WINDOW_TEXT - 1 - len;
  memmove(buf + p + n, buf + p, len - p + 1);
  memcpy(buf + p, t, n);
  return n;
}

// The text in square brackets at p (spaces before it allowed), copied out
// and removed from the buffer; 0 when there is none.
int TakeBracketText(char* buf, size_t p, char* out, size_t cap) {
  size_t q = p;
  while (buf[q] == ' ') q++;
  if (buf[q] != '[') return 0;
  const char* end = strchr(buf + q + 1, ']');
  if (!end) return 0;   // "Missing ']'": the text stays as it is
  size_t n = (size_t)(end - (buf + q + 1));
  snprintf(out, cap, "%.*s", (int)(n < cap ? n : cap - 1), buf + q + 1);
  Cut(buf, p, (size_t)(end - buf) + 1 - p);
  return 1;
}

const char* TextOf(int id) {
  const char* t = d2_TextById ? d2_TextById(id) : nullptr;
  return t ? t : "";
}

int Rel(int v, int base) { return v - base; }

// Handles the code at position i; the position after it.
size_t Code(size_t i) {
  d2_Window& w = *L.w;
  char* buf = w.text;
  char marker = buf[i];
  size_t j = i + 1;
  int d = -1;
  if (buf[j] >= '0' && buf[j] <= '9') d = buf[j++] - '0';
  char c = buf[j];
  if (!c) return j;
  j++;
  int plain = marker == '$' && d < 0;
  switch (c) {
    case 'A': {
      int n = (d >= 1 && d <= 8) ? d : 1;
      int move = L.pending ? L.pending : n * L.lh;
      L.pending = 0;
      NewLine(move, 1);
      L.coloured = 0;
      break;
    }
    case 'N':
    case 'Y':
      if (!plain) break;
      {
        int move = L.pending ? L.pending : (c == 'N' ? L.lh * 3 / 2 : L.lh / 2);
        L.pending = 0;
        NewLine(move, 1);
        if (c == 'N') L.coloured = 0;
      }
      break;
    case '<':
      BreakLine();
      L.right = w.x + w.width - w.margin_right - (d < 0 ? 0 : d) * 2 * L.mw;
      break;
    case '>':
      BreakLine();
      L.left = w.x + w.margin_left + (d < 0 ? 0 : d) * 2 * L.mw;
      L.x = L.line_x = L.left;
      break;
    case 'T': {
      int stop = L.left + (d < 0 ? 1 : d) * 3 * L.mw;
      if (L.x < stop) {
        if (stop > L.right) {
          NewLine(L.lh);
        } else {
          L.x = stop;
          PushWord("", 0, W_TAB);
          L.words[L.nw - 1].stop = stop;
        }
      }
      break;
    }
    case 'L':
      L.align = ALIGN_DEFAULT;
      L.x = L.left;
      break;
    case 'R':
      BreakLine();
      L.align = ALIGN_RIGHT;
      break;
    case 'B': L.align = ALIGN_JUSTIFY; break;
    case 'Z': L.align = ALIGN_CENTRE; break;
    case 'C': {
      // Start over with what follows; the values the removed codes used go too.
      Cut(buf, 0, i);
      int used = L.vi < w.value_count ? L.vi : w.value_count;
      if (used > 0) {
        memmove(w.values, w.values + used, sizeof(int32_t) * (size_t)(w.value_count - used));
        w.value_count -= used;
      }
      L.vi = 0;
      L.nw = 0;
      L.y = L.top - w.scroll_y;
      L.x = L.line_x = L.left;
      return j - i;
    }
    case 'F':
      if (buf[j] == 'F') {
        j++;
        if (d >= 0 && d <= 8) {
          L.coloured = 1;
          memcpy(L.rgb, kColours[d], 3);
        } else {
          L.coloured = 0;
        }
      } else {
        SetLayoutFont(d2_BankFont + (d < 0 ? 0 : d));
      }
      break;
    case 'H': L.bright_next = 1; break;
    case 'M':
      if (L.nw) L.words[L.nw - 1].nospace = 1;
      break;
    case '[':
    case ']': {
      int e = d2_BankHeadlineGoldBig + 2 * (L.font - d2_BankFont);
      int bw = d2_ValidEntry(e) ? d2_FileObjs[e].width : 0;
      PlaceWord("", W_BRACKET, e, c == '[' ? 0 : 1, bw);
      break;
    }
    case 'i': {
      char k = buf[j];
      if (!strchr("anicbt", k) || !k) break;
      j++;
      int* v = NextValue();
      if (k == 'a' || k == 'n') {
        if (v && *v == -1) {
          char label[64] = "";
          if (TakeBracketText(buf, j, label, sizeof(label))) {
            int b = d2_OpenButton(Rel(L.x, w.x), Rel(L.y, w.y), d2_FindBank("_BUTTON_RED"), label, L.h);
            if (b >= 0) {
              if (k == 'n') d2_Objects[b].options |= D2_OPT_CANCEL;
              *v = b;
              L.red_created = 1;
            }
          }
        }
        if (v && d2_ValidObject(*v) && d2_Objects[*v].kind == D2_KIND_BUTTON) {
          const d2_Object& b = d2_Objects[*v];
          if (L.x < b.x + b.width) L.x = b.x + b.width;
          L.pending = b.height + 7;
        }
        break;
      }
      if (!v || *v < 0 || !d2_ValidEntry(*v)) break;
      int e = *v, ew = 0, eh = 0;
      d2_ShapeSize(e, -1, &ew, &eh);
      if (w.width < ew) break;
      char label[64] = "";
      if (k == 't') TakeBracketText(buf, j, label, sizeof(label));
      if (L.x + ew > L.right) NewLine(L.lh);
      int px = L.x + (L.x > L.left ? 6 : 0);
      int py = L.y + ((e == D2_ID_OK || (d2_BankMisc >= 0 && (e == d2_BankMisc || e == d2_BankMisc + 1))) ? 2 : 0);
      int o = d2_AddObject(px - w.x + w.scroll_x, py - w.y + w.scroll_y, e, L.h);
      if (o >= 0) {
        d2_Object& ob = d2_Objects[o];
        ob.button = k == 'b' || k == 't';
        ob.member = k == 'c';
        if (k == 't') {
          ob.options = D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
          d2_SetObjectFont(o, w.font);
          snprintf(ob.label, sizeof(ob.label), "%s", label);
        }
        L.x = px + ew;
        *v = -1;
      }
      break;
    }
    case 'l': {
      int* v = NextValue();
      if (!v || *v == -1) break;
      const char* t = TextOf(*v);
      int o = ShowTxt(Rel(L.x, w.x), L.y - w.y + w.scroll_y, t, L.h);
      if (o >= 0) {
        d2_Objects[o].kind = D2_KIND_INLINE_TEXT;
        d2_Objects[o].inline_text = 1;
      }
      Insert(buf, j, " ");
      Insert(buf, j + 1, t);
      *v = -1;
      break;
    }
    case 'm': {
      if (buf[j] == 't') {
        j++;
        int* first = NextValue();
        int* cur = NextValue();
        if (!first || !cur) break;
        if (*first != -1) {
          int o = d2_OpenInputIconOnWindow(Rel(L.x, w.x), L.y - w.y + w.scroll_y, 8, L.lh, D2_IN_CHOICE, L.h);
          if (o >= 0) {
            d2_InputField& in = d2_Inputs[d2_Objects[o].number];
            in.first_text = *first;
            in.current_text = *cur;
            in.text_count = d > 0 ? d : 1;
            Insert(buf, j, " ");
            in.insert_at = (int)j + 1;
            in.insert_len = (int)Insert(buf, j + 1, TextOf(*cur));
            *first = -1;
            *cur = in.number;
          }
        }
        if (*cur > 0 && *cur < D2_MAX_INPUTS && d2_Inputs[*cur].in_use) {
          d2_InputField& in = d2_Inputs[*cur];
          in.insert_at = (int)j + 1;
          d2_SetObjectPos(L.x, L.y, in.object);
          char t[WORD_CHARS + 1];
          snprintf(t, sizeof(t), "%.*s", in.insert_len, buf + (in.insert_len > 0 ? in.insert_at : 0));
          d2_Objects[in.object].width = in.width = Width(t) > 8 ? Width(t) : 8;
        }
        break;
      }
      int* v = NextValue();
      if (!v || *v != -1) break;
      int px = L.x + (L.x > L.left ? 6 : 0);
      int o = d2_OpenInputIconOnWindow(Rel(px, w.x), L.y - w.y + w.scroll_y, 16, L.lh,
                                       D2_IN_NUMBER | D2_IN_STEPPED, L.h);
      if (o >= 0) {
        *v = d2_Objects[o].number;
        L.x = px + d2_Objects[o].width + 6;
      }
      break;
    }
    case 't': {
      if (marker != '%') break;
      int* v = NextValue();
      if (!v || *v == -1) break;
      const char* t = (unsigned)*v < 18432u ? TextOf(*v) : "";
      int px = L.x + (L.x > L.left ? 6 : 0);
      int tw = Width(t);
      int o = d2_OpenInputIconOnWindow(Rel(px, w.x), L.y - w.y + w.scroll_y, tw, L.lh, D2_IN_TEXT, L.h);
      if (o >= 0) d2_SetValue(o, t);
      *v = -1;
      break;
    }
    default:
      break;   // an unknown code letter is skipped
  }
  return j;
}

}  // namespace

void d2_LayoutWindowText(int h, gfx_Surface* surface) {
  if (!d2_ValidWindow(h) || !d2_Windows[h].text) return;
  d2_Window& w = d2_Windows[h];
  char* buf = w.text;
  buf[D2_WINDOW_TEXT - 1] = 0;
  memset(&L, 0, sizeof(L));
  L.w = &w;
  L.h = h;
  L.draw = surface != nullptr && !d2_LayoutOnly;
  L.lh = 24;
  L.sw = 4;
  SetLayoutFont(d2_ValidEntry(w.font) ? w.font : d2_BankFont);
  L.left = w.x + w.margin_left;
  SetRight();
  L.top = (w.flags & D2_WIN_TITLE_ICON) ? w.y + 12 : w.y + w.margin_top;
  L.y = L.top - w.scroll_y;
  L.x = L.line_x = L.left;
  if (w.value_count < 0) w.value_count = 0;
  if (w.value_count > 64) w.value_count = 64;

  size_t i = 0;
  while (buf[i]) {
    char c = buf[i];
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      i++;
      continue;
    }
    if ((c == '$' || c == '%') && !(c == '%' && buf[i + 1] == '%')) {
      i = Code(i);
      continue;
    }
    // A word runs to a space or a marker; "%%" stands for a '%' of the text.
    char word[WORD_CHARS + 1];
    size_t n = 0;
    while (buf[i] && buf[i] != ' ' && buf[i] != '\n' && buf[i] != '\r' && buf[i] != '\t' && n < WORD_CHARS) {
      if (buf[i] == '%' && buf[i + 1] == '%') {
        word[n++] = '%';
        i += 2;
        continue;
      }
      if (buf[i] == '$' || buf[i] == '%') break;
      word[n++] = buf[i++];
    }
    word[n] = 0;
    if (n) PlaceWord(word, W_TEXT, -1, -1, 0);
  }
  DrawLine(1);

  if (w.flags & D2_WIN_GROW_HEIGHT) {
    if (L.y + L.lh - 8 > d2_ScreenHeight) {
      int o = w.object;
      const d2_Object* wo = d2_ValidObject(o) ? &d2_Objects[o] : nullptr;
      if (wo && d2_ValidWindow(wo->parent)) {
        int p = d2_Windows[wo->parent].object;
        int up = L.y + L.lh - 8 - d2_ScreenHeight;
        if (d2_ValidObject(p)) d2_SetObjectPos(d2_Objects[p].x, d2_Objects[p].y - up, p);
        L.y -= up;
      } else if (wo) {
        int up = L.y + L.lh + 8 - d2_ScreenHeight;
        d2_SetObjectPos(wo->x, wo->y - up, o);
        L.y -= up;
      }
    }
    d2_ResizeWindow(w.width, L.lh + L.y - w.y, h);
  }
  L.y += L.lh;
  if ((w.flags & D2_WIN_GROW_WIDTH) && L.widest > 0) d2_ResizeWindow(L.widest, w.height, h);
  if (w.content_height < L.y - w.y) w.content_height = L.y - w.y;

  // Buttons made by the text get one common width.
  if (L.red_created && w.object_count != w.equalised) {
    // Measured from their texts, so that equalising again does not grow them.
    int widest = 0;
    for (int k = 0; k < w.object_count; k++) {
      int o = w.objects[k];
      if (!d2_ValidObject(o) || d2_Objects[o].kind != D2_KIND_BUTTON) continue;
      int lw, lh, rw, rh;
      d2_ShapeSize(d2_Objects[o].data, 0, &lw, &lh);
      d2_ShapeSize(d2_Objects[o].data, 2, &rw, &rh);
      int natural = d2_GetTextWidth(d2_Objects[o].label, d2_BankFont) + lw + rw + 4;
      if (natural > widest) widest = natural;
    }
    int bw = widest + 8 > 128 ? widest + 8 : 128;
    for (int k = 0; k < w.object_count; k++) {
      int o = w.objects[k];
      if (d2_ValidObject(o) && d2_Objects[o].kind == D2_KIND_BUTTON) {
        d2_Objects[o].centred = 1;
        d2_Objects[o].width = bw;
      }
    }
    w.equalised = w.object_count;
  }
}
