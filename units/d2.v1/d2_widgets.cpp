// The window and widget drawing both programs share: window backgrounds,
// borders and texts, pictures, icons, buttons, inputs, texts, sliders, help
// texts, the object walk of a frame and the mouse cursor. Only how a shape
// or a fill reaches the screen differs per display (d2_widgets.h).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d2_widgets.h"
#include "di.h"

// Holds the interface's shared state and paints one frame of it. d2w_DrawObjectsAndCursor walks
// d2_ZOrder from its start, so later objects cover earlier ones, works out a clip for each object
// and passes it to the drawing method for its kind; windows go through d2_DrawWindow, which lays
// out text before painting. The current clip and font are globals, so methods that change them for
// a moment put the old values back. Drawing also writes to the objects: highlights, measured sizes
// and slider arrows are updated on the way. Help texts are only noted while objects are drawn and
// are painted later, above their neighbours.
int d2_CentreX, d2_CentreY;
int d2_Background = -1;
int d2_FrameCount;
int d2_CursorShape;
int d2_CursorHidden;
int d2_CursorAnim = -1;
int d2_CursorOffsetX, d2_CursorOffsetY;
// May be null; d2_DrawCursorItems then shows an empty text.
const char* (*d2_TextById)(int id);

enum { NORMAL = D2W_NORMAL, BRIGHT = D2W_BRIGHT, DIM = D2W_DIM };

// The object whose help text is waiting to be drawn, or -1. MaybeHelp sets it and DrawHelp takes
// it and clears it.
static int s_HelpObject = -1;

static int DrawEntryShape(int entry, int n, int x, int y, int colour, float scale = 1.0f) {
  return d2w_DrawEntryShape(entry, n, x, y, colour, scale);
}
static void Fill(int x, int y, int w, int h, int r, int g, int b) { d2w_Fill(x, y, w, h, r, g, b); }

// Puts all tables back to their empty state. The slots are overwritten without releasing what they
// hold, so an interface that is already open has to go through d2_CloseInterface first.
// d2_ScreenWidth and d2_ScreenHeight must be set before the call, because the centre is computed
// from them.
void d2_OpenInterface() {
  for (int i = 0; i < D2_MAX_WINDOWS; i++) {
    memset(&d2_Windows[i], 0, sizeof(d2_Window));
    d2_Windows[i].index = i;
  }
  for (int i = 0; i < D2_MAX_FORMS; i++) {
    memset(&d2_Forms[i], 0, sizeof(d2_Form));
    d2_Forms[i].handle = i;
  }
  for (int i = 0; i < D2_MAX_OBJECTS; i++) {
    memset(&d2_Objects[i], 0, sizeof(d2_Object));
    d2_Objects[i].index = i;
    // A negative entry ends the drawing walk, so an order filled with -1 draws nothing.
    d2_ZOrder[i] = -1;
  }
  memset(d2_Inputs, 0, sizeof(d2_Inputs));
  for (auto& g : d2_RadioGroups) g = {0, 0, -1, {}};
  for (auto& f : d2_Fades) f = nullptr;
  // A negative entry marks a free slot; d2_DrawCursorItems skips it.
  for (auto& c : d2_CursorItems) c = {-1, 0};
  d2_CurrentWindow = -1;
  d2_CurrentForm = 0;
  d2_FocusInput = 0;
  d2_HoverObject = -1;
  d2_CaretObject = -1;
  d2_Background = -1;
  d2_CentreX = d2_ScreenWidth / 2;
  d2_CentreY = d2_ScreenHeight / 2;
  s_HelpObject = -1;
}

// Windows and objects are closed while the display is still open, and the display itself goes
// last.
void d2_CloseInterface() {
  d2_FreeAllFades();
  for (int i = 0; i < D2_MAX_WINDOWS; i++) d2_CloseWindow(i);
  for (int i = 0; i < D2_MAX_OBJECTS - 1; i++) d2_KillObject(i);
  for (auto& f : d2_Forms) memset(&f, 0, sizeof(f));
  d2_ReleaseBackground();
  if (d2_CursorAnim >= 0) shp_CloseAnimation(d2_CursorAnim);
  d2_CursorAnim = -1;
  d2w_CloseDisplay();
}

void d2_SetScreenCentre(int x, int y) {
  d2_CentreX = x;
  d2_CentreY = y;
}

// Returns 0 for equal colours and 1 for different ones, as memcmp does for equality but without
// any ordering. Three bytes are read from each side, so a fourth channel would be ignored.
int gfx_CompareRGB(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] ? 0 : 1; }

// Gives back the reference held on the background entry. Setting it to -1 keeps a second call from
// dropping the same reference again.
void d2_ReleaseBackground() {
  if (d2_ValidEntry(d2_Background)) d2_SubRefcount(d2_Background);
  d2_Background = -1;
}

// ------------------------------------------------------------ helpers

static float DrawFactor(int scale) {
  // Turns the stored scale into a factor: 3 gives 3.0, -4 gives 0.25, and 0, 1 and -1 give 1.0.
  // The value 2 is a special case meaning 1.5, so it must be tested before the general rule for
  // values above 1.
  if (scale == -2) return 0.5f;
  if (scale == 2) return 1.5f;
  if (scale > 1) return (float)scale;
  if (scale < -1) return 1.0f / (float)-scale;
  return 1.0f;
}

static int Scaled(int scale) { return !(scale == 0 || scale == 1 || scale == -1); }

// A rectangle turned inside out by an intersection becomes an empty one: left 50 and right 30 end
// up as 50 and 50, so nothing is drawn instead of a negative width being passed on.
static void SetClip(int l, int t, int r, int b) {
  if (r < l) r = l;
  if (b < t) b = t;
  gfx_SetScreenRect(l, t, r, b);
}

static void ScreenClip() { gfx_SetScreenRect(0, 0, d2_ScreenWidth, d2_ScreenHeight); }

static int Hovered(const d2_Object& o) { return d2_HoverObject == o.index; }

// Bright wins over dim when both are asked for. The alignment bits are added independently of the
// colour.
static int TextFlags(int bright, int dim, const d2_Object& o) {
  int f = bright ? D2_TEXT_BRIGHT : dim ? D2_TEXT_DIM : 0;
  if (o.centred) f |= D2_TEXT_CENTRE;
  if (o.right_aligned) f |= D2_TEXT_RIGHT;
  return f;
}

// ------------------------------------------------------------ windows

static void DrawBorder(const d2_Window& w) {
  // Draws the frame in one of two layouts. The two banks tested below use fixed 8 pixel pieces;
  // other borders are laid out from measured piece sizes.
  int b = w.border;
  if (!d2_ValidEntry(b)) return;
  int x = w.x, y = w.y, W = w.width, H = w.height;
  if (b == d2_BankWinBorder || b == d2_BankWinBorderPerga) {
    DrawEntryShape(b, 0, x, y, NORMAL);
    DrawEntryShape(b, 1, x + W - 8, y, NORMAL);
    DrawEntryShape(b, 2, x, y + H - 8, NORMAL);
    DrawEntryShape(b, 3, x + W - 8, y + H - 8, NORMAL);
    // The edge pieces fill the space between the 8 pixel corners. A width of 96 gives (96 - 16) /
    // 8 = 10 pieces from x + 8 to x + 88, where the right corner begins. The division rounds down,
    // so sizes should be multiples of 8 for the pieces to meet the far corners.
    for (int i = 0; i < (W - 16) / 8; i++) {
      DrawEntryShape(b, 5, x + 8 + i * 8, y, NORMAL);
      DrawEntryShape(b, 8, x + 8 + i * 8, y + H - 8, NORMAL);
    }
    for (int i = 0; i < (H - 16) / 8; i++) {
      DrawEntryShape(b, 11, x, y + 8 + i * 8, NORMAL);
      DrawEntryShape(b, 13, x + W - 8, y + 8 + i * 8, NORMAL);
    }
    if (w.flags & D2_WIN_ORNAMENTS) {
      DrawEntryShape(b, 16, x - 2, y - 2, NORMAL);
      DrawEntryShape(b, 16, x + W - 6, y - 2, NORMAL);
      DrawEntryShape(b, 16, x - 2, y + H - 6, NORMAL);
      DrawEntryShape(b, 16, x + W - 6, y + H - 6, NORMAL);
    }
    return;
  }
  int cw, ch, tw, th, ew, eh;
  if (!d2_ShapeSize(b, 0, &cw, &ch)) return;
  d2_ShapeSize(b + 4, 0, &tw, &th);
  d2_ShapeSize(b + 10, 0, &ew, &eh);
  DrawEntryShape(b, 0, x, y, NORMAL);
  DrawEntryShape(b, 1, x + W - cw, y, NORMAL);
  DrawEntryShape(b, 2, x, y + H - ch, NORMAL);
  DrawEntryShape(b, 3, x + W - cw, y + H - ch, NORMAL);
  // The guard avoids dividing by a zero width when the piece has no size. The horizontal edges
  // take shapes 4 to 7 in turn.
  if (tw > 0)
    for (int i = 0; i < (W - 2 * cw) / tw; i++) {
      DrawEntryShape(b, 4 + i % 4, x + cw + i * tw, y + 10, NORMAL);
      DrawEntryShape(b, 4 + i % 4, x + cw + i * tw, y + H - th - 11, NORMAL);
    }
  if (eh > 0) {
    int n = (H - 2 * ch) / eh;
    for (int i = 0; i < n; i++) {
      // The first side piece is shape 8 and the last is 9; those between cycle through 10 to 13,
      // with the right side one step behind the left. Six pieces give 8, 11, 12, 13, 10, 9 on the
      // left and 8, 10, 11, 12, 13, 9 on the right.
      int sl = i == 0 ? 8 : i == n - 1 ? 9 : 10 + i % 4;
      int sr = i == 0 ? 8 : i == n - 1 ? 9 : 10 + (i - 1) % 4;
      DrawEntryShape(b, sl, x + 10, y + ch + i * eh, NORMAL);
      DrawEntryShape(b, sr, x + W - ew - 10, y + ch + i * eh, NORMAL);
    }
  }
}

// Quads queued before a translucent or textured background must reach the
// screen first, or the background would cover them; a display that draws at
// once has nothing queued.
static void DrawBackground(d2_Window& w) {
  // The layers go from bottom to top: black fill, then one of translucent shade, texture or shape,
  // then the image, the tiled pattern and the paintbox. The black fill covers the whole window,
  // while shade and texture keep to the insets.
  int bx = w.x + w.inset_left, by = w.y + w.inset_top;
  int bw = w.width - w.inset_left - w.inset_right, bh = w.height - w.inset_top - w.inset_bottom;
  if ((w.flags & D2_WIN_TRANSLUCENT) || w.background_texture) shp_FlushQuads();
  if (w.flags & D2_WIN_BLACK_FILL) Fill(w.x, w.y, w.width, w.height, 0, 0, 0);
  if (w.flags & D2_WIN_TRANSLUCENT) {
    // The black fill may itself have been queued after the first flush, so it needs another one to
    // end up beneath the shade.
    if (w.flags & D2_WIN_BLACK_FILL) shp_FlushQuads();
    shp_DrawTextureStretched(bx, by, bw, bh, d2_Black(), w.alpha);
  } else if (w.background_texture) {
    shp_DrawTextureStretched(bx, by, bw, bh, w.background_texture, w.alpha);
  } else if (d2_ValidEntry(w.background_shape)) {
    DrawEntryShape(w.background_shape, w.background_shape_n, w.x - w.scroll_x, w.y - w.scroll_y, NORMAL);
  }
  if (w.background_image) shp_DrawShapeQuads(w.x - w.scroll_x, w.y - w.scroll_y, w.background_image, 1.0f, NORMAL, NORMAL, NORMAL);
  if (d2_ValidEntry(w.background)) {
    int tw, th;
    if (d2_ShapeSize(w.background, 0, &tw, &th) && tw > 0 && th > 0) {
      // Starts the tiling at or above the window's top edge. With tiles 64 high, a scroll of 70
      // starts 6 pixels above. A scroll of -10 leaves a remainder of -10 in C++, and taking off
      // another 64 starts it 54 pixels above instead of 10 below.
      int y0 = w.y - w.scroll_y % th - (w.scroll_y < 0 ? th : 0);
      // The integer quotient plus 1.5 gives two rows more than fit whole, enough to cover the part
      // lost above the top edge and a cut row at the bottom. A height of 200 with tiles of 64
      // gives 3 + 1.5, so five rows are drawn.
      for (int row = 0; row < w.height / th + 1.5; row++)
        for (int col = 0; col < (w.width + tw - 1) / tw; col++)
          DrawEntryShape(w.background, 0, w.x + col * tw, y0 + row * th, NORMAL);
    }
  }
  if (w.paintbox) d2w_DrawPaintbox(w);
}

static void ObjectClip(const d2_Object& o, int* l, int* t, int* r, int* b);

// Draws a window's background, text and border, but not the objects in it; the callers do that.
// The clip in force on entry limits background and text. On return the clip is the whole screen,
// so a caller that needs another one must set it again.
void d2_DrawWindow(int h, gfx_Surface* surface) {
  if (!d2_ValidWindow(h)) return;
  d2_Window& w = d2_Windows[h];
  int saved = d2_LayoutOnly;
  // Windows that grow with their text are measured first without drawing, child windows before
  // this one, because the clip, background and border below depend on the final height. The old
  // flag is put back afterwards, since the caller may itself be in a layout-only pass.
  d2_LayoutOnly = 1;
  for (int i = 0; i < w.object_count; i++) {
    int o = w.objects[i];
    if (!d2_ValidObject(o) || d2_Objects[o].kind != D2_KIND_WINDOW) continue;
    int c = d2_Objects[o].number;
    if (d2_ValidWindow(c) && (d2_Windows[c].flags & D2_WIN_GROW_HEIGHT) && (d2_Windows[c].flags & D2_WIN_TEXT))
      d2_LayoutWindowText(c, nullptr);
  }
  if ((w.flags & D2_WIN_GROW_HEIGHT) && (w.flags & D2_WIN_TEXT)) d2_LayoutWindowText(h, nullptr);
  d2_LayoutOnly = saved;
  // The scroll moves on before anything is painted, so background and text use the same position.
  d2_StepWindowScroll(h);
  int l = shp_ClipLeft, t = shp_ClipTop, r = shp_ClipRight, b = shp_ClipBottom;
  d2_IntersectClip(&l, &t, &r, &b, w.x, w.y, w.x + w.width, w.y + w.height);
  SetClip(l, t, r, b);
  if (!d2_LayoutOnly) DrawBackground(w);
  if ((w.flags & D2_WIN_TEXT) && w.text && w.text[0]) d2_LayoutWindowText(h, surface);
  if ((w.flags & D2_WIN_BORDER) && !d2_LayoutOnly) {
    // The corner ornaments reach 2 pixels past the window.
    int ex = (w.flags & D2_WIN_ORNAMENTS) ? 2 : 0;
    // The border's clip starts from the window's own rectangle and not from the clip used for the
    // background, which would cut off the ornaments outside the window.
    int bl = w.x - ex, bt = w.y - ex, br = w.x + w.width + ex, bb = w.y + w.height + ex;
    // A child window scrolled (partly) out of its parent keeps its border
    // inside the parent too.
    const int parent = d2_ValidObject(w.object) ? d2_Objects[w.object].parent : -1;
    if (d2_ValidWindow(parent) && d2_ValidObject(d2_Windows[parent].object)) {
      int pl, pt, pr, pb;
      ObjectClip(d2_Objects[d2_Windows[parent].object], &pl, &pt, &pr, &pb);
      d2_IntersectClip(&bl, &bt, &br, &bb, pl, pt, pr, pb);
    }
    SetClip(bl, bt, br, bb);
    DrawBorder(w);
  }
  ScreenClip();
}

// ------------------------------------------------------------ objects

static void DrawOverlay(const d2_Object& o) {
  // Called before the object's own graphic, so the overlay lies underneath it.
  if (d2_ValidEntry(o.overlay_entry)) DrawEntryShape(o.overlay_entry, -1, o.x + o.overlay_x, o.y + o.overlay_y, NORMAL);
}

static void DrawPicture(d2_Object& o) {
  DrawOverlay(o);
  // The highlight is worked out here only when both options are set; otherwise it keeps the value
  // it was given elsewhere.
  if (o.options & D2_OPT_HOVER)
    if (o.options & D2_OPT_HIGHLIGHT) o.highlight = (Hovered(o) || o.value) && !o.disabled;
  // A scaled picture is drawn once, bright or normal; the dark state has no effect on it.
  if (Scaled(o.scale)) {
    DrawEntryShape(o.data, 0, o.x, o.y, o.highlight ? BRIGHT : NORMAL, DrawFactor(o.scale));
    return;
  }
  // With normal_under_highlight set, a single copy is drawn, bright or normal, and dark is
  // ignored. With it clear, a normal copy goes down first and a bright or dim one is laid over it.
  if (!o.normal_under_highlight) DrawEntryShape(o.data, 0, o.x, o.y, NORMAL);
  if (o.highlight) DrawEntryShape(o.data, 0, o.x, o.y, BRIGHT);
  else if (o.normal_under_highlight) DrawEntryShape(o.data, 0, o.x, o.y, NORMAL);
  else if (o.dark) DrawEntryShape(o.data, 0, o.x, o.y, DIM);
}

static void DrawProgress(const d2_Object& o, int entry, int shape, int bank_w) {
  if (o.progress <= 0) return;
  // The upper part still to be done is covered with a dim copy of the graphic already drawn. At a
  // height of 48 and a progress of 0.25 the top 36 rows are dimmed and the lower 12 stay normal.
  // From 1.0 on nothing is dimmed.
  int top = (int)((1.0f - o.progress) * o.height);
  if (top > 0) {
    int l = shp_ClipLeft, t = shp_ClipTop, r = shp_ClipRight, b = shp_ClipBottom;
    int l2 = l, t2 = t, r2 = r, b2 = b;
    d2_IntersectClip(&l2, &t2, &r2, &b2, o.x, o.y, o.x + o.width, o.y + top);
    SetClip(l2, t2, r2, b2);
    DrawEntryShape(entry, shape, o.x, o.y, DIM);
    SetClip(l, t, r, b);
  }
  if (!Hovered(o)) {
    char t[16];
    // The percentage is capped at 100 for progress values above 1. It is left out while the
    // pointer is over the object.
    float p = o.progress < 1 ? o.progress : 1;
    snprintf(t, sizeof(t), "%i%%", (int)(p * 100));
    int f = d2_FontEntry;
    d2_SetFont(d2_BankFont + 1);
    d2_DrawText(o.x, o.y + o.height - 15, bank_w, 15, d2_ScreenSurface, t, D2_TEXT_CENTRE | D2_TEXT_BOX);
    d2_SetFont(f);
  }
}

static void DrawLabel(const d2_Object& o, int graphic_w) {
  if (!o.label[0]) return;
  int f = d2_FontEntry;
  if (o.font > 0) d2_SetFont(o.font);
  // An offset of -1 asks for the default place: 6 pixels right of the graphic, level with its top.
  // A graphic 32 wide puts the label at 38.
  int lx = o.label_x == -1 ? graphic_w + 6 : o.label_x;
  int ly = o.label_y == -1 ? 0 : o.label_y;
  int l = shp_ClipLeft, t = shp_ClipTop, r = shp_ClipRight, b = shp_ClipBottom;
  // A label can lie beside its object and so outside the object's clip. Without a parent window it
  // gets this wider area; inside a window the clip stays as it is.
  if (!d2_ValidWindow(o.parent)) SetClip(0, 0, 800, 600);
  d2_DrawText(o.x + lx, o.y + ly, o.width, o.height, d2_ScreenSurface, o.label, TextFlags(o.highlight, o.dark, o));
  SetClip(l, t, r, b);
  d2_SetFont(f);
}

static void MaybeHelp(const d2_Object& o) {
  // Only notes the object, so the last one that qualifies replaces any noted before it and still
  // waiting. Help is held back while an input has the focus.
  if (Hovered(o) && o.help[0] && !d2_FocusInput && !(o.options & D2_OPT_INFO_LINE) && !o.disabled) s_HelpObject = o.index;
}

static void DrawIcon(d2_Object& o) {
  DrawOverlay(o);
  if (o.options & D2_OPT_HIGHLIGHT) o.highlight = Hovered(o) || o.value;
  int gw, gh;
  d2_ShapeSize(o.data, o.number, &gw, &gh);
  if (Scaled(o.scale)) {
    DrawEntryShape(o.data, o.number, o.x, o.y, o.highlight ? BRIGHT : NORMAL, DrawFactor(o.scale));
  } else {
    // A dark icon with progress is drawn normal here, because DrawProgress dims the unfinished
    // part itself. Dimming the whole icon would hide the boundary.
    int c = o.highlight ? BRIGHT : (o.dark && o.progress <= 0) ? DIM : NORMAL;
    DrawEntryShape(o.data, o.number, o.x, o.y, c);
    DrawProgress(o, o.data, o.number, o.help_width);
  }
  DrawLabel(o, gw);
  MaybeHelp(o);
}

static void DrawButton(d2_Object& o) {
  // While an input has the focus, a hover button keeps its last highlight. A group member without
  // the hover option shows its value instead of the pointer's position.
  if ((o.options & D2_OPT_HOVER) && !d2_FocusInput) {
    if (o.options & D2_OPT_HIGHLIGHT) o.highlight = (Hovered(o) || o.value) && !o.disabled;
  } else if (o.member && !(o.options & D2_OPT_HOVER) && !o.disabled) {
    o.highlight = o.value;
  }
  // Shapes 0 to 2 are the left, middle and right pieces of a plain button, 3 to 5 those of a
  // highlighted one.
  int base = o.highlight ? 3 : 0;
  int lw, lh, mw, mh, rw, rh;
  d2_ShapeSize(o.data, base, &lw, &lh);
  d2_ShapeSize(o.data, base + 1, &mw, &mh);
  d2_ShapeSize(o.data, base + 2, &rw, &rh);
  DrawEntryShape(o.data, base, o.x, o.y, NORMAL);
  DrawEntryShape(o.data, base + 2, o.x + o.width - rw, o.y, NORMAL);
  int l = shp_ClipLeft, t = shp_ClipTop, r = shp_ClipRight, b = shp_ClipBottom;
  int l2 = l, t2 = t, r2 = r, b2 = b;
  d2_IntersectClip(&l2, &t2, &r2, &b2, o.x + lw, o.y, o.x + o.width - rw, o.y + o.height);
  SetClip(l2, t2, r2, b2);
  if (mw > 0) {
    // The half added makes sure the middle is filled, and the clip cuts off what runs past the
    // right piece. With 80 pixels to fill and pieces of 30, 2.67 + 0.5 gives 3.17, so four are
    // drawn and the fourth falls outside the clip.
    double pieces = (o.width - rw - lw) / (double)mw + 0.5;
    for (int i = 0; i < pieces; i++) DrawEntryShape(o.data, base + 1, o.x + lw + i * mw, o.y, NORMAL);
  }
  // The caption's clip is built from the saved clip again and begins one pixel further left than
  // the middle pieces. It keeps a long caption off the right end.
  int l3 = l, t3 = t, r3 = r, b3 = b;
  d2_IntersectClip(&l3, &t3, &r3, &b3, o.x + lw - 1, o.y, o.x + o.width - rw, o.y + o.height);
  SetClip(l3, t3, r3, b3);
  int f = d2_FontEntry;
  d2_SetFont(d2_ValidEntry(o.font) ? o.font : d2_BankFont);
  // Centres the line on the left piece, one pixel lower: a piece 32 high and a font 24 high give
  // an offset of 16 - 12 + 1 = 5. The font has to be chosen before d2_FontHeight is read.
  int ty = o.y + lh / 2 - d2_FontHeight / 2 + 1;
  int flags = (o.highlight ? D2_TEXT_BRIGHT : o.dark ? D2_TEXT_DIM : 0) | D2_TEXT_CENTRE;
  d2_DrawText(o.x, ty, o.width, o.height, d2_ScreenSurface, o.label, flags);
  d2_SetFont(f);
  SetClip(l, t, r, b);
}

static void DrawInput(d2_Object& o) {
  // Field 0 stands for no input, as in d2_FocusInput, so it is refused along with numbers past the
  // table.
  if (o.number <= 0 || o.number >= D2_MAX_INPUTS) return;
  d2_InputField& in = d2_Inputs[o.number];
  int f = d2_FontEntry;
  d2_SetFont(d2_ValidEntry(in.font) ? in.font : d2_BankFont);
  if (in.flags & D2_IN_TEXT) {
    int w = o.width;
    // A plain text field is as wide as its text, but at least 48 and at most max_width when that
    // is set. A text of 30 gives 48; one of 200 with a limit of 120 gives 120. The limit is
    // applied last, so one below 48 wins. The result is stored in both the object and the field.
    if (!(in.flags & (D2_IN_ICON | D2_IN_KEEP_WIDTH))) {
      w = d2_GetTextWidth(in.text, d2_FontEntry);
      if (w < 48) w = 48;
      if (in.max_width > 0 && w > in.max_width) w = in.max_width;
    }
    o.width = in.width = w;
    d2_DrawTextToSurface(o.x, o.y, d2_ScreenSurface, in.text, (o.highlight || Hovered(o)) ? D2_TEXT_BRIGHT : 0);
  } else if (in.flags & D2_IN_ICON) {
    int c = o.highlight ? BRIGHT : (o.dark && o.progress <= 0) ? DIM : NORMAL;
    DrawEntryShape(in.icon_entry, -1, o.x, o.y, c);
    DrawProgress(o, in.icon_entry, -1, o.help_width);
  } else {
    const char* t = d2_InputText(o.number);
    int e = d2_BankButtonPulldown;
    int lw, lh, rw, rh, mw, mh;
    d2_ShapeSize(e, 0, &lw, &lh);
    d2_ShapeSize(e, 1, &rw, &rh);
    d2_ShapeSize(e, 2, &mw, &mh);
    // Allows 14 pixels per digit between the two end pieces: ends of 8 and 20 with 4 digits make
    // 84. The object's width is overwritten with this on each draw.
    int w = lw + in.digits * 14 + rw;
    o.width = w;
    DrawEntryShape(e, 0, o.x, o.y, NORMAL);
    if (mw > 0)
      for (int xx = o.x + lw; xx < o.x + w - rw; xx += mw) DrawEntryShape(e, 2, xx, o.y, NORMAL);
    // Drawn after the middle pieces, so it covers the last one where that runs past the right end.
    DrawEntryShape(e, 1, o.x + w - rw, o.y, NORMAL);
    d2_SetFont(d2_BankFont);
    d2_DrawText(o.x + lw, o.y + 1, w - lw - rw, o.height, d2_ScreenSurface, t,
                D2_TEXT_RIGHT | ((o.highlight || Hovered(o)) ? D2_TEXT_BRIGHT : 0));
  }
  d2_SetFont(f);
  MaybeHelp(o);
}

static void DrawTextObject(d2_Object& o) {
  if (o.draw_state < 1 || o.inline_text) return;
  if (o.options & D2_OPT_HOVER)
    if (o.options & D2_OPT_HIGHLIGHT) o.highlight = (Hovered(o) || o.value) && !o.disabled;
  // State 2 falls back to 1 once the text is drawn, so it lasts for a single draw.
  if (o.draw_state == 2) o.draw_state = 1;
  int f = d2_FontEntry;
  d2_SetFont(d2_ValidEntry(o.font) ? o.font : d2_BankFont);
  int h = d2_DrawText(o.x, o.y, o.width, o.height, d2_ScreenSurface, d2_ObjectText(o.index), TextFlags(o.highlight, o.dark, o));
  // The object takes on the height the text really needed; a result of zero or less leaves the old
  // height alone.
  if (h > 0) o.height = h;
  d2_SetFont(f);
}

// Copies item k, counted from 0, out of a list held in the object's help text and separated by
// '|'. "Low|Mid|High" with k = 1 gives "Mid". Returns null when the list has too few items, and
// cuts an item that does not fit the buffer.
static const char* SliderItem(const d2_Object& o, int k, char* buf, size_t cap) {
  const char* p = o.help;
  for (int i = 0; i < k && p; i++) {
    p = strchr(p, '|');
    if (p) p++;
  }
  if (!p) return nullptr;
  const char* e = strchr(p, '|');
  size_t n = e ? (size_t)(e - p) : strlen(p);
  if (n >= cap) n = cap - 1;
  memcpy(buf, p, n);
  buf[n] = 0;
  return buf;
}

// Maps a value to pixels along the track: length 200, range 0 to 10 and value 5 give 100. A result
// between 0 and 1 is raised to 1, so a small value above the minimum still shows. An empty range
// returns 0 and avoids the division by zero.
static int Offset(int length, int minimum, int maximum, int v) {
  if (maximum == minimum) return 0;
  double k = (double)length / (maximum - minimum) * (v - minimum);
  if (k > 0 && k < 1) k = 1;
  return (int)k;
}

// Draws track, filling, ends, knob and texts from one bank: shape 0 is an end, 1 the track, 2 the
// filling, 3 the knob and 4 the mark. Banks with more shapes supply a separate far end and arrow
// lights; otherwise shapes 0 and 3 stand in for them. A vertical slider is measured upwards from
// its bottom end, so its offsets are subtracted from the lower edge.
static void DrawSlider(d2_Object& o) {
  const d2_SliderFields& s = o.slider;
  int e = o.data;
  shp_ShapeBank* bank = d2_BankOf(e);
  if (!bank) return;
  int has5 = bank->count > 5, has6 = bank->count > 6;
  int w0, h0, w1, h1, w3, h3;
  d2_ShapeSize(e, 0, &w0, &h0);
  d2_ShapeSize(e, 1, &w1, &h1);
  d2_ShapeSize(e, 3, &w3, &h3);
  int L = s.length, k = Offset(L, s.minimum, s.maximum, s.value), m = Offset(L, s.minimum, s.maximum, s.mark);
  int vertical = (s.flags & D2_SL_VERTICAL) != 0;
  int l = shp_ClipLeft, t = shp_ClipTop, r = shp_ClipRight, b = shp_ClipBottom;
  int track_dim = o.disabled ? DIM : NORMAL;
  // Narrows the clip to a stretch of the track, starting each time from the clip saved above, so
  // that calls do not cut into one another. The clip stays narrowed until it is put back after the
  // filling.
  auto clip_track = [&](int from, int len) {
    int l2 = l, t2 = t, r2 = r, b2 = b;
    if (vertical) d2_IntersectClip(&l2, &t2, &r2, &b2, o.x, o.y + o.height - h0 - from - len, o.x + o.width, o.y + o.height - h0 - from);
    else d2_IntersectClip(&l2, &t2, &r2, &b2, o.x + w0 + from, o.y, o.x + w0 + from + len, o.y + o.height);
    SetClip(l2, t2, r2, b2);
  };
  auto tiles = [&](int shape, int len, int colour) {
    int tw, th;
    if (!d2_ShapeSize(e, shape, &tw, &th) || len <= 0) return;
    clip_track(0, len);
    int step = vertical ? th : tw;
    if (step <= 0) return;
    // Rounds up so the stretch is filled, and the clip cuts the last tile: 50 pixels with tiles of
    // 16 take 4 tiles and lose 14 pixels. An empty range gets a single tile.
    int n = s.minimum == s.maximum ? 1 : (len + step - 1) / step;
    for (int i = 0; i < n; i++) {
      if (vertical) DrawEntryShape(e, shape, o.x, o.y + o.height - h0 - (i + 1) * th, colour);
      else DrawEntryShape(e, shape, o.x + w0 + i * tw, o.y, colour);
    }
  };
  // A full slider needs no empty track, as the filling covers it. With D2_SL_NO_FILL the track
  // shape itself is drawn further down, only as far as the value.
  if (!(s.flags & D2_SL_NO_FILL) && k < L) tiles(1, L, track_dim);
  if (s.flags & D2_SL_COLOUR_BAR) {
    // The track tiles may have narrowed the clip; the black box has to reach the whole object.
    SetClip(l, t, r, b);
    Fill(o.x, o.y, o.width, o.height, 0, 0, 0);
    // Runs from 0 to 2 and blends red over yellow to green. At a length of 100, an offset of 0
    // gives (196, 0), 25 gives (208, 110), 50 gives (220, 220) and 100 gives (26, 85) for red and
    // green.
    float f = L > 0 ? 2.0f * k / L : 0;
    int cr, cg;
    if (f < 1) cr = 196 + (int)floorf(24 * f), cg = (int)floorf(220 * f);
    else cr = 220 - (int)floorf(194 * (f - 1)), cg = 220 - (int)floorf(135 * (f - 1));
    if (vertical) Fill(o.x, o.y + o.height - h0 - k, o.width, k, cr, cg, 0);
    else Fill(o.x + w0, o.y, k, o.height, cr, cg, 0);
    tiles(1, L, track_dim);
  } else {
    // The mark goes down before the filling, which covers the part they share.
    if (s.flags & D2_SL_MARK) tiles(4, m, NORMAL);
    tiles((s.flags & D2_SL_NO_FILL) ? 1 : 2, k, track_dim);
  }
  SetClip(l, t, r, b);
  int end_c = o.dark ? DIM : NORMAL;
  if (vertical) {
    DrawEntryShape(e, 0, o.x, o.y + o.height - h0, end_c);
    DrawEntryShape(e, has5 ? 5 : 0, o.x, o.y, end_c);
  } else {
    DrawEntryShape(e, 0, o.x, o.y, end_c);
    DrawEntryShape(e, has5 ? 5 : 0, o.x + o.width - w0, o.y, end_c);
  }
  // Worked out anew on each draw, so both stay 0 when the pointer is elsewhere and for vertical or
  // passive sliders.
  o.arrow_left = o.arrow_right = 0;
  if (!(s.flags & D2_SL_NO_ARROW_LIGHT) && Hovered(o) && !(s.flags & D2_SL_PASSIVE) && !vertical) {
    int aw, ah;
    d2_ShapeSize(e, has6 ? 6 : 3, &aw, &ah);
    if (d2_PointerX >= o.x && d2_PointerX < o.x + aw) {
      o.arrow_left = 1;
      DrawEntryShape(e, has6 ? 6 : 3, o.x, o.y, BRIGHT);
    } else if (d2_PointerX >= o.x + o.width - aw && d2_PointerX < o.x + o.width) {
      o.arrow_right = 1;
      DrawEntryShape(e, has6 ? 7 : 3, o.x + o.width - aw, o.y, BRIGHT);
    }
  }
  int f = d2_FontEntry;
  d2_SetFont(d2_ValidEntry(o.font) && o.font ? o.font : d2_BankFont + 1);
  // Centres the knob on the value's offset. With an end of 16, an offset of 100 and a knob 20 wide
  // it starts at o.x + 106.
  int kx = vertical ? o.x + (o.width - w3) / 2 : o.x + w0 + k - w3 / 2;
  int ky = vertical ? o.y + o.height - h0 - k - h3 / 2 : o.y + (o.height - h3) / 2;
  if ((s.flags & D2_SL_NO_KNOB) != D2_SL_NO_KNOB) {
    DrawEntryShape(e, 3, kx, ky, NORMAL);
    if (o.show_slider_value) {
      char buf[64];
      // For a slider the help text doubles as the list of value names, indexed directly by the
      // value. If the list is empty or too short, the number is shown instead.
      const char* txt = o.help[0] ? SliderItem(o, s.value, buf, sizeof(buf)) : nullptr;
      if (!txt) {
        // Rounds to the nearest whole percent and prints no sign: 2 of 3 gives 67. A maximum of 0
        // shows 0 instead of dividing by it.
        if (s.flags & D2_SL_PERCENT_OF_MAX) snprintf(buf, sizeof(buf), "%i", s.maximum ? (int)(s.value * 100.0 / s.maximum + 0.5) : 0);
        else if (s.flags & D2_SL_PERCENT_SIGN) snprintf(buf, sizeof(buf), "%i%%", s.value);
        else snprintf(buf, sizeof(buf), "%i", s.value);
        txt = buf;
      }
      d2_DrawText(kx - 20, ky, w3 + 40, h3, d2_ScreenSurface, txt, D2_TEXT_CENTRE);
    }
  }
  if (s.flags & D2_SL_RANGE_TEXT) {
    char a[16], z[16];
    snprintf(a, sizeof(a), "%i", s.minimum);
    snprintf(z, sizeof(z), "%i", s.maximum);
    d2_DrawText(o.x - 4 - 96, o.y, 96, o.height, d2_ScreenSurface, a, D2_TEXT_RIGHT);
    d2_DrawText(o.x + o.width + 4, o.y, 96, o.height, d2_ScreenSurface, z, 0);
    if (o.show_slider_value) {
      snprintf(a, sizeof(a), "%i", s.value);
      d2_DrawText(kx - 20, ky - 16, w3 + 40, 16, d2_ScreenSurface, a, D2_TEXT_CENTRE);
    }
  }
  if (o.name[0]) {
    if (s.flags & D2_SL_CAPTION_LEFT) d2_DrawText(o.x - 24 - 300, o.y, 300, o.height, d2_ScreenSurface, o.name, D2_TEXT_RIGHT);
    else d2_DrawText(o.x, o.y - 13 - d2_FontHeight / 2, o.width, 24, d2_ScreenSurface, o.name, D2_TEXT_CENTRE);
  }
  // Asks for the value only last for one draw, so whoever wants it shown must set the field again
  // before the next.
  o.show_slider_value = 0;
  d2_SetFont(f);
}

static void DrawHelp() {
  int h = s_HelpObject;
  // Cleared before anything else, so a noted text is drawn at most once even if its object has
  // gone.
  s_HelpObject = -1;
  if (!d2_ValidObject(h)) return;
  const d2_Object& o = d2_Objects[h];
  ScreenClip();
  if (o.options & D2_OPT_HELP_SHADE) {
    // Quads still waiting would otherwise come out on top of the shade.
    shp_FlushQuads();
    shp_DrawTextureStretched(o.x, o.y, o.help_width, o.help_height, d2_Black(), 0.5f);
    d2w_NoteRect(o.x, o.y, o.help_width, o.help_height);
  }
  int lx = o.label_x == -1 ? 0 : o.label_x, ly = o.label_y == -1 ? -16 : o.label_y;
  // The text area reaches 48 pixels past help_width on either side, which keeps it centred on the
  // object. At x = 200 with a help_width of 40 it runs from 152 to 288, with its middle at 220.
  // Help placed below the object ignores the label offsets.
  int x = (o.options & D2_OPT_HELP_BELOW) ? o.x - 48 : o.x + lx - 48;
  int y = (o.options & D2_OPT_HELP_BELOW) ? o.y + o.height : o.y + ly;
  int flags = D2_TEXT_CENTRE | (o.dark ? D2_TEXT_DIM : 0) | (o.right_aligned ? D2_TEXT_RIGHT : 0) |
              ((o.options & D2_OPT_HELP_BOX) ? D2_TEXT_BOX : 0);
  int f = d2_FontEntry;
  d2_SetFont(d2_ValidEntry(o.help_font) && o.help_font ? o.help_font : d2_BankFont + 1);
  int th = d2_DrawText(x, y, o.help_width + 96, o.height, d2_ScreenSurface, o.help, flags);
  d2w_NoteRect(x - 2, y - 2, o.help_width + 100, (th > o.height ? th : o.height) + 4);
  d2_SetFont(f);
}

// The clip of an object: its own, cut by the window objects of all its
// ancestor windows.
static void ObjectClip(const d2_Object& o, int* l, int* t, int* r, int* b) {
  *l = o.clip_left;
  *t = o.clip_top;
  *r = o.clip_right;
  *b = o.clip_bottom;
  int p = o.parent;
  // The depth limit ends the climb even if windows were linked in a circle.
  for (int depth = 0; d2_ValidWindow(p) && depth < D2_MAX_WINDOWS; depth++) {
    const d2_Object& wo = d2_Objects[d2_Windows[p].object];
    d2_IntersectClip(l, t, r, b, wo.clip_left, wo.clip_top, wo.clip_right, wo.clip_bottom);
    p = wo.parent;
  }
}

// Form 0 means no form. The frame walk skips objects of surface forms.
static int OfSurfaceForm(const d2_Object& o) { return o.form > 0 && o.form < D2_MAX_FORMS && d2_Forms[o.form].surface_form; }

// The scale beside a focused stepped number field while it is dragged: its
// marker follows the pointer and shows the value.
static void DrawValueScale() {
  if (d2_FocusInput <= 0 || d2_FocusInput >= D2_MAX_INPUTS) return;
  const d2_InputField& in = d2_Inputs[d2_FocusInput];
  // A value of -1 counts as no value, and a range without any room has nothing to show.
  if (!in.in_use || !(in.flags & D2_IN_STEPPED) || in.value == -1 || in.minimum >= in.maximum) return;
  if (!di_Frame.buttons[DI_LDRAG]) return;
  int e = d2_BankSliderInput;
  int w0, h0, w3, h3;
  d2_ShapeSize(e, 0, &w0, &h0);
  d2_ShapeSize(e, 3, &w3, &h3);
  int sx = in.x - 32, o = d2_InputDragRef;
  DrawEntryShape(e, 0, sx, o - h0 - 100, NORMAL);
  DrawEntryShape(e, 1, sx, o, NORMAL);
  DrawEntryShape(e, 2, sx, o - 100, NORMAL);
  // The marker is placed by the pointer's height and not computed from the value. Its position is
  // also stored in d2_PagePointX and d2_PagePointY.
  int mx = sx + (w0 - w3) / 2, my = d2_PointerY - h3 / 2;
  DrawEntryShape(e, 3, mx, my, NORMAL);
  d2_PagePointX = mx;
  d2_PagePointY = my;
  if (in.value >= -99999 && in.value <= 99999) {
    char t[16];
    snprintf(t, sizeof(t), "%i", in.value);
    int f = d2_FontEntry;
    d2_SetFont(d2_BankFont + 1);
    d2_DrawText(mx, my, w3, h3, d2_ScreenSurface, t, D2_TEXT_CENTRE);
    if (f >= 0) d2_SetFont(f);
  }
}

// Every kind but windows, which their callers draw as they need.
static void DrawObject(d2_Object& o, gfx_Surface* surface) {
  switch (o.kind) {
    case D2_KIND_PICTURE: DrawPicture(o); break;
    case D2_KIND_ANIMATION: shp_DrawAnimation(o.number, surface); break;
    case D2_KIND_ICON:
    case D2_KIND_CLICK_ICON: DrawIcon(o); break;
    case D2_KIND_BUTTON: DrawButton(o); break;
    case D2_KIND_INPUT: DrawInput(o); break;
    case D2_KIND_TEXT: DrawTextObject(o); break;
    case D2_KIND_SLIDER: DrawSlider(o); break;
    case D2_KIND_SURFACE: d2w_DrawSurfaceObject(o); break;
    default: break;
  }
}

void d2_DrawFormPage(int form, int top, int width, int height, gfx_Surface* page) {
  if (form <= 0 || form >= D2_MAX_FORMS || !d2_Forms[form].in_use || !page) return;
  const d2_Form& f = d2_Forms[form];
  // The page shows window rows top..top + height - 1 at its own top; all
  // its objects are hidden for the screen, so the hidden flag is not asked.
  int keep_help = s_HelpObject;
  gfx_Surface* keep_target = d2w_SetTarget(page);
  // Shifts drawing so that window row top lands on row 0 of the page: with top = 300, an object at
  // y = 320 appears at row 20. The clips below stay in window rows.
  shp_OffsetY = -top;
  for (int i = 0; i < f.window_count; i++) {
    int wh = f.windows[i];
    if (!d2_ValidWindow(wh)) continue;
    // Set again for each window, because d2_DrawWindow takes the clip on entry as its limit and
    // leaves the whole screen behind.
    gfx_SetScreenRect(0, top, width, top + height);
    d2_DrawWindow(wh, page);
    const d2_Window& w = d2_Windows[wh];
    for (int k = 0; k < w.object_count; k++) {
      int h = w.objects[k];
      if (!d2_ValidObject(h) || d2_Objects[h].kind == D2_KIND_WINDOW) continue;
      d2_Object& o = d2_Objects[h];
      int l, t, r, b;
      ObjectClip(o, &l, &t, &r, &b);
      d2_IntersectClip(&l, &t, &r, &b, 0, top, width, top + height);
      SetClip(l, t, r, b);
      DrawObject(o, page);
    }
  }
  // Help texts of page objects would land on the screen; the book has none.
  s_HelpObject = keep_help;
  d2w_SetTarget(keep_target);
  shp_OffsetY = 0;
  ScreenClip();
}

// The rectangle a top-level object covers, with its window's corner
// ornaments, a slider's knob and an animation's frames reaching past it.
// Children of a window are restored with their window's rectangle.
static void NoteObjectRect(const d2_Object& o) {
  int grow = 0;
  if (o.kind == D2_KIND_WINDOW && d2_ValidWindow(o.number) && (d2_Windows[o.number].flags & D2_WIN_ORNAMENTS)) grow = 2;
  if (o.kind == D2_KIND_SLIDER) d2w_NoteRect(o.x, o.y - 4, o.width, o.height + 8);
  else if (o.kind == D2_KIND_ANIMATION) d2w_NoteRect(o.x, o.y, o.width + 8, o.height + 8);
  else d2w_NoteRect(o.x - grow, o.y - grow, o.width + 2 * grow, o.height + 2 * grow);
}

// Paints a whole frame: the visible objects in z order, waiting help texts, the value scale and
// finally the cursor, so that it lies on top.
void d2w_DrawObjectsAndCursor() {
  s_HelpObject = -1;
  ScreenClip();
  int help_window = -1;
  for (int i = 0; i < D2_MAX_OBJECTS - 2 && d2_ZOrder[i] >= 0; i++) {
    int h = d2_ZOrder[i];
    if (!d2_ValidObject(h)) continue;
    d2_Object& o = d2_Objects[h];
    if (o.hidden || OfSurfaceForm(o)) continue;
    int l, t, r, b;
    ObjectClip(o, &l, &t, &r, &b);
    // Help waits until the walk leaves the window of its owner, so that siblings drawn later do
    // not cover it while later windows still can. For an owner without a parent it is drawn before
    // the next visible object. This must come before SetClip, since DrawHelp leaves the clip at
    // the whole screen.
    if (s_HelpObject >= 0 && (o.parent != help_window || help_window < 0)) DrawHelp();
    SetClip(l, t, r, b);
    int before = s_HelpObject;
    if (o.kind == D2_KIND_WINDOW) {
      if (o.draw_state > 0) d2_DrawWindow(o.number, d2_ScreenSurface);
    } else {
      DrawObject(o, d2_ScreenSurface);
    }
    if (!d2_ValidWindow(o.parent)) {
      // The rectangle is cut by the screen, not by the object's clip.
      ScreenClip();
      NoteObjectRect(o);
    }
    if (s_HelpObject != before) help_window = o.parent;
  }
  // Catches help whose owner's window was the last one drawn, which no later object has triggered.
  if (s_HelpObject >= 0) DrawHelp();
  ScreenClip();
  DrawValueScale();
  d2_DrawMouseCursor(d2_CursorOffsetX, d2_CursorOffsetY);
}

// The next frame starts from the base font with a line height of 24, whatever was chosen last. The
// height is set after the font so that this value stands.
void d2w_EndFrame() {
  d2_SetFont(d2_BankFont);
  d2_FontHeight = 24;
  d2_FrameCount++;
}

// ------------------------------------------------------------ mouse cursor

void d2_SetCursorOffset(int x, int y) {
  d2_CursorOffsetX = x;
  d2_CursorOffsetY = y;
}

// Swaps the animated cursor; the first argument is not used. The old animation is closed first so
// that it is not lost. Entry 0 returns to the still cursor with shape 0, and an entry without a
// bank leaves no animation and keeps the current shape.
void d2_SetMouseCursor(int, int entry) {
  if (d2_CursorAnim >= 0) shp_CloseAnimation(d2_CursorAnim);
  d2_CursorAnim = -1;
  if (!entry) {
    d2_CursorShape = 0;
    return;
  }
  shp_ShapeBank* b = d2_BankOf(entry);
  if (b) d2_CursorAnim = shp_OpenAnimation(d2_PointerX, d2_PointerY, b, 0);
}

void d2_DrawMouseCursor(int ox, int oy) {
  if (d2_CursorHidden) return;
  int x = d2_PointerX + ox, y = d2_PointerY + oy;
  // While the left button is held the picture moves one pixel left and down, as if pressed. The
  // pointer position itself is not changed.
  if (di_Frame.buttons[DI_LHELD]) {
    x -= 1;
    y += 1;
  }
  ScreenClip();
  if (!d2w_DrawCursorAnimation(x, y) && d2_ValidEntry(d2_BankMouseCursor))
    DrawEntryShape(d2_BankMouseCursor, d2_CursorShape, x, y, NORMAL);
  shp_ShapeBank* cb = d2_BankOf(d2_BankMouseCursor);
  // Uses the bank's largest shape size, so the noted rectangle does not depend on which shape is
  // showing.
  if (cb) d2w_NoteRect(x, y, cb->max_width, cb->max_height);
  d2_DrawCursorItems(x, y);
}

// Draws the carried items at half size right of the cursor, three to a row, with their amounts
// beneath.
void d2_DrawCursorItems(int x, int y) {
  int k = 0;
  int f = d2_FontEntry;
  d2_SetFont(d2_BankFont + 1);
  int line = d2_FontHeight;
  int cw = 0, ch;
  d2_ShapeSize(d2_BankMouseCursor, 0, &cw, &ch);
  if (d2_ValidEntry(d2_BankMouseCursor) && d2_FileObjs[d2_BankMouseCursor].width > 0) cw = d2_FileObjs[d2_BankMouseCursor].width;
  for (auto& it : d2_CursorItems) {
    if (it.entry < 0) continue;
    // Used slots are counted by k, so free slots leave no gaps. The fifth item has k = 4 and lands
    // in the second column of the second row, at x + cw + 26 and y + line + 26.
    int ix = x + cw + (k % 3) * 26, iy = y + (k / 3) * (line + 26);
    k++;
    // An item whose shape cannot be drawn gets no amount either, but keeps its place in the grid
    // because k has already moved on.
    if (!DrawEntryShape(it.entry, -1, ix, iy, NORMAL, 0.5f)) continue;
    d2w_NoteRect(ix - 8, iy, 48, 24 + line);
    char t[32];
    const char* s = t;
    // For entries 206 to 936 an amount of -1 shows text 212 in place of a number; elsewhere -1 is
    // printed as it is.
    if (it.entry >= 206 && it.entry <= 936 && it.amount == -1) s = d2_TextById ? d2_TextById(212) : "";
    else snprintf(t, sizeof(t), "%i", it.amount);
    d2_DrawText(ix - 8, iy + 24, 40, line, d2_ScreenSurface, s ? s : "", D2_TEXT_CENTRE);
  }
  d2_SetFont(f);
}
