// Bank fonts: the current font, text measure and text drawing.
#include <cstdio>
#include <cstring>

#include "d2.h"
#include "d2_internal.h"
#include "gfx.h"
#include "shp.h"

// Measures and draws text with the glyph shapes of a bank, keeping one current font in shared
// variables. d2_SetFont fills these; both drawing functions call EnsureFont first, which falls
// back to the "_FONT" bank or fetches the chosen bank again. d2_DrawText fits words to a width
// line by line and leaves its measure in shared variables, while d2_DrawTextToSurface handles a
// single line and has its own pair of results. With a null surface both measure without drawing.
int d2_FontEntry = -1;
shp_ShapeBank* d2_FontBank;
int d2_FontHeight, d2_SpaceWidth = 4, d2_LetterSpacing = 2;
uint8_t d2_TextColour[3] = {255, 255, 255};
int d2_TextMaxWidth, d2_TextMinX, d2_TextHeight;
int d2_SurfaceTextWidth, d2_SurfaceTextHeight;

enum { MAX_TEXT = 1535, MAX_WORD = 95 };

// The left bearing and the advance of a glyph are the columns of its two
// anchors (record offsets 22 and 26; the copy starts at offset 14).
static int Kerning(const shp_Shape* s) { return s ? (s->refpoints[8] | s->refpoints[9] << 8) : 0; }
static int Advance(const shp_Shape* s) { return s ? (s->refpoints[12] | s->refpoints[13] << 8) : 0; }
int d2_GlyphKerning(const shp_Shape* s) { return Kerning(s); }
int d2_GlyphAdvance(const shp_Shape* s) { return Advance(s); }

// The bank "_FONT" and the entry two after it get spaces of 8 pixels, others 4; if "_FONT" is not
// found, the answer is 4.
static int SpaceWidthOf(int entry) {
  int f = d2_FindBank("_FONT");
  return (f >= 0 && (entry == f || entry == f + 2)) ? 8 : 4;
}

static shp_ShapeBank* FontBankOf(int entry) {
  if (entry < 0 || entry >= d2_FileObjCount || d2_FileObjs[entry].type != D2_TYPE_FONT) return nullptr;
  return (shp_ShapeBank*)d2_GetBank(entry);
}

// An entry that is no font leaves the current font untouched and returns null; a successful change
// also resets the letter spacing to 2.
shp_ShapeBank* d2_SetFont(int entry) {
  shp_ShapeBank* b = FontBankOf(entry);
  if (!b) return nullptr;
  d2_FontEntry = entry;
  d2_FontBank = b;
  d2_FontHeight = b->max_height;
  d2_SpaceWidth = SpaceWidthOf(entry);
  d2_LetterSpacing = 2;
  return b;
}

static void EnsureFont() {
  if (d2_FontEntry < 0 || !d2_FontBank) d2_SetFont(d2_FindBank("_FONT"));
  // The cache may have unloaded and rebuilt the bank since it was chosen.
  else d2_FontBank = FontBankOf(d2_FontEntry);
}

// A glyph adds its advance plus 2 and loses its kerning unless it starts the text or follows a
// space; '~' counts for nothing. Two glyphs with advance 10 and kerning 1 give 12 + 11 + 2 = 25,
// and an empty text gives 2.
static int WidthIn(shp_ShapeBank* b, int space_width, const char* t, size_t len) {
  int w = 0;
  int first = 1;
  unsigned char prev = 0;
  for (size_t i = 0; i < len; i++) {
    unsigned char c = (unsigned char)t[i];
    if (c == '~') continue;
    shp_Shape* g = shp_GetBankShape(b, c);
    if (g) {
      if (!first && prev != ' ') w -= Kerning(g);
      w += 2 + Advance(g);
    }
    if (c == ' ') w += space_width;
    first = 0;
    prev = c;
  }
  return w + 2;
}

int d2_GetTextWidth(const char* text, int font_entry) {
  shp_ShapeBank* b = FontBankOf(font_entry);
  if (!b || !text) return 0;
  return WidthIn(b, SpaceWidthOf(font_entry), text, strlen(text));
}

static int WordWidth(const char* w) { return WidthIn(d2_FontBank, d2_SpaceWidth, w, strlen(w)); }

static void GlyphColour(int flags, int* r, int* g, int* b) {
  int v = flags & D2_TEXT_BRIGHT ? 255 : flags & D2_TEXT_DIM ? 128 : 200;
  *r = *g = *b = v;
  if (flags & D2_TEXT_COLOUR) {
    *r = d2_TextColour[0];
    *g = d2_TextColour[1];
    *b = d2_TextColour[2];
  }
}

struct Word {
  char t[MAX_WORD + 2];   // room for a '-' put at a cut
};

int d2_DrawText(int x, int y, int width, int height, gfx_Surface* surface, const char* text, int flags) {
  EnsureFont();
  if (!d2_FontBank || !text) return 0;
  // The box must lie under the text but needs its size, so a call without a surface measures
  // first.
  if (surface && (flags & (D2_TEXT_BOX | D2_TEXT_BOX_ONSCREEN))) {
    d2_DrawText(x, y, width, height, nullptr, text, flags & ~(D2_TEXT_BOX | D2_TEXT_BOX_ONSCREEN));
    if (flags & D2_TEXT_BOX_ONSCREEN) {
      if (x + d2_TextMaxWidth > d2_ScreenWidth) x = d2_ScreenWidth - d2_TextMaxWidth;
      if (y + d2_TextHeight > d2_ScreenHeight) y = d2_ScreenHeight - d2_TextHeight;
      // Measured again because d2_TextMinX still belongs to the old x.
      d2_DrawText(x, y, width, height, nullptr, text, flags & ~(D2_TEXT_BOX | D2_TEXT_BOX_ONSCREEN));
    }
    int top = y, bottom = y + d2_TextHeight;
    if (top < shp_ClipTop) top = shp_ClipTop;
    if (bottom > shp_ClipBottom) bottom = shp_ClipBottom;
    if (bottom > top && d2_BlackTexture)
      shp_DrawTextureStretched(d2_TextMinX, top, d2_TextMaxWidth, bottom - top, d2_BlackTexture, 0.7f);
  }
  // Split into words; a word longer than the buffer is cut into pieces.
  static Word words[MAX_TEXT + 1];
  // The words array is static and shared by nested calls, so the measuring calls above have to
  // finish before it is filled. A word takes at least one of the 1535 characters read, so the
  // array cannot overflow.
  int nw = 0;
  size_t len = strnlen(text, MAX_TEXT);
  for (size_t i = 0; i < len;) {
    while (i < len && text[i] == ' ') i++;
    if (i >= len) break;
    size_t n = 0;
    while (i < len && text[i] != ' ' && n < MAX_WORD) words[nw].t[n++] = text[i++];
    words[nw].t[n] = 0;
    nw++;
  }
  int r, g, b;
  GlyphColour(flags, &r, &g, &b);
  int lh = d2_FontHeight, sw = d2_SpaceWidth, sp = d2_LetterSpacing;
  int py = y, lines = 0, maxw = 0, minx = x;
  int wi = 0;
  char carry[MAX_WORD + 2];
  int line_no = 0;
  while (wi < nw) {
    int first = wi, has_carry = 0;
    int k = first, run = 0;
    // Words are added until the line reaches the width, so the last one may stick out; a word
    // ending in '~' ends the line at once.
    while (k < nw) {
      const char* w = words[k].t;
      run += WordWidth(w) + (k < nw - 1 ? sw : 0);
      size_t l = strlen(w);
      k++;
      if (l && w[l - 1] == '~') break;
      if (x + run >= x + width) break;
    }
    // A line measures as it was collected: every word but the text's last
    // carries its following space, also the last word of a wrapped line. The
    // head of a cut word has no space after it.
    auto content = [&](int a, int e, int cut_last) {
      int s = 0;
      for (int i = a; i < e; i++)
        s += WordWidth(words[i].t) + (i < nw - 1 && !(cut_last && i == e - 1) ? sw : 0);
      return s;
    };
    int lw = content(first, k, 0);
    if (lw > width) {
      Word& last = words[k - 1];
      int before = content(first, k - 1, 0);
      int cut = -1;
      // Searches from the right for the longest head that fits: "ab-cd~ef" is tried as "ab-cd-",
      // then as "ab-" with "cd~ef" carried over.
      for (int p = (int)strlen(last.t) - 1; p > 0 && cut < 0; p--) {
        if (last.t[p] != '-' && last.t[p] != '~') continue;
        if (p == (int)strlen(last.t) - 1) continue;   // nothing would move on
        char head[MAX_WORD + 2];
        memcpy(head, last.t, (size_t)p);
        head[p] = '-';
        head[p + 1] = 0;
        if (before + WordWidth(head) <= width) cut = p;
      }
      if (cut >= 0) {
        snprintf(carry, sizeof(carry), "%s", last.t + cut + 1);
        last.t[cut] = '-';
        last.t[cut + 1] = 0;
        has_carry = 1;
      } else if (k - 1 > first) {
        // The word moves whole to the next line; a word alone on its line stays, or the loop would
        // not advance.
        k--;
      }
      lw = content(first, k, has_carry);
    }
    int lx = x;
    // A line of 120 in a width of 200 starts 40 pixels in when centred and 80 when right-aligned.
    if ((flags & D2_TEXT_CENTRE) && lw <= width) lx = x + (width - lw) / 2;
    else if (flags & D2_TEXT_RIGHT) lx = x + width - lw;
    if (line_no++ == 0 || lx < minx) minx = lx;
    if (lw > maxw) maxw = lw;
    // Draw (or only walk, for the measure) the words of the line.
    int px = lx;
    for (int i = first; i < k; i++) {
      const char* w = words[i].t;
      for (int ci = 0; w[ci]; ci++) {
        unsigned char c = (unsigned char)w[ci];
        if (c == '~') continue;
        shp_Shape* gl = shp_GetBankShape(d2_FontBank, c);
        if (!gl) continue;
        if (ci > 0) px -= Kerning(gl);
        if (surface) shp_DrawShapeQuads(px, py, gl, 1.0f, r, g, b);
        px += sp + Advance(gl);
        // A word alone can still be too wide, so it wraps between letters here. That adds to
        // lines, which is why the walk also runs without a surface.
        if (px > x + width + sp && w[ci + 1]) {
          px = x;
          py += lh;
          lines++;
        }
      }
      px += sw;
    }
    py += lh;
    lines++;
    // The rest of a cut word starts the next line in the cut word's slot.
    if (has_carry) {
      memcpy(words[k - 1].t, carry, sizeof(carry));
      wi = k - 1;
    } else {
      wi = k;
    }
  }
  d2_TextMaxWidth = maxw;
  d2_TextMinX = minx;
  d2_TextHeight = lines * lh;
  (void)height;
  return d2_TextHeight;
}

// Here flags is a plain number, 2 for level 255, 1 for 128 and otherwise 200, not the D2_TEXT_
// bits. The text is not wrapped but stops once px reaches the screen width.
void d2_DrawTextToSurface(int x, int y, gfx_Surface* surface, const char* text, int flags) {
  EnsureFont();
  if (!d2_FontBank || !text) return;
  int v = flags == 2 ? 255 : flags == 1 ? 128 : 200;
  int px = x;
  for (const unsigned char* p = (const unsigned char*)text; *p && px < d2_ScreenWidth; p++) {
    shp_Shape* gl = shp_GetBankShape(d2_FontBank, *p);
    px -= Kerning(gl);
    if (*p == '~') continue;
    if (*p == ' ') {
      px += d2_SpaceWidth;
      continue;
    }
    if (!gl) continue;
    if (surface) shp_DrawShapeQuads(px, y, gl, 1.0f, v, v, v);
    px += d2_LetterSpacing + Advance(gl);
  }
  d2_SurfaceTextWidth = px - x;
  d2_SurfaceTextHeight = d2_FontHeight;
}
