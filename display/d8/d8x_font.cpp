// The small stock font for debug text: 5 x 7 glyphs in 6 x 8 cells, drawn
// as textured pre-transformed quads through the device.
#include <cstring>

#include "d8_internal.h"
#include "d8x.h"
#include "err.h"
#include "mem.h"

namespace {

// Draws text as textured quads cut from a table of 5 x 7 bit patterns. d8x_CreateFont has
// BuildTexture paint the patterns into one texture, and d8x_FontDrawText finds each character's
// cell there by its code, measures the text, collects two triangles per visible glyph and sends
// them in a single draw, then puts the device states back. The lost and reset calls drop and
// rebuild that texture; without it text can still be measured but not drawn. The vertex array is
// static and shared by all fonts, so two draws must not run at the same time.
struct Glyph {
  char c;
  uint8_t rows[7];
};

// Rows top to bottom, bit 4 is the leftmost column. Lower-case letters use
// the capitals; characters without a glyph show as '?'.
const Glyph kGlyphs[] = {
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'"', {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'#', {0x0A, 0x1F, 0x0A, 0x0A, 0x1F, 0x0A, 0x00}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'*', {0x00, 0x0A, 0x04, 0x1F, 0x04, 0x0A, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
};

// Codes 32 to 127 make 96 cells: 16 columns x 6 = 96 of the 128 texels across, and 6 rows x 8 = 48
// of the 64 down. A larger cell or more characters must still fit TEX_W x TEX_H.
constexpr int CELL_W = 6, CELL_H = 8, TEX_W = 128, TEX_H = 64, COLS = 16, MAX_CHARS = 256;

// The field order must match the vertex format given before the draw (D8FVF_XYZRHW, DIFFUSE,
// TEX1): position with rhw, colour, one texture coordinate pair.
struct Vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

// A linear search, null when the character has no glyph. Callers then look up '?' and use the
// result unchecked, so '?' must stay in the table.
const Glyph* Find(char c) {
  if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

}  // namespace

int d8x_StockGlyph(int c, uint8_t rows[7]) {
  // The range is tested before the cast: 321 would otherwise narrow to 65 and pass for 'A'.
  const Glyph* g = (c > 0 && c < 128) ? Find((char)c) : nullptr;
  int found = g != nullptr;
  if (!g) g = Find('?');
  memcpy(rows, g->rows, 7);
  return found;
}

// dev is a plain pointer with no reference taken here, so the device must outlive the font. The
// font owns tex, which is null between the lost and reset calls.
struct d8x_Font {
  d8_Device* dev;
  int height;
  d8_Texture* tex;
};

static int BuildTexture(d8x_Font* f) {
  // A texture that is still there is kept, so a reset without a preceding lost call changes
  // nothing.
  if (f->tex) return 1;
  if (d8_CreateTexture(f->dev, TEX_W, TEX_H, 1, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &f->tex) != D8_OK)
    return 0;
  d8_LockedRect lr;
  d8_TexLockRect(f->tex, 0, &lr, nullptr, 0);
  // Cleared row by row because Pitch may be wider than TEX_W * 4. Texels no glyph sets stay
  // transparent, including the spare column and row of each cell.
  for (int y = 0; y < TEX_H; y++) memset((uint8_t*)lr.pBits + y * lr.Pitch, 0, TEX_W * 4);
  for (int c = 32; c < 128; c++) {
    const Glyph* g = Find((char)c);
    if (!g) g = Find('?');
    // 'A' is 65, and 65 - 32 = 33 gives column 1, row 2, so its cell starts at texel (6, 16). The
    // drawing code repeats this formula and must change with it.
    int cx = ((c - 32) % COLS) * CELL_W, cy = ((c - 32) / COLS) * CELL_H;
    // 0x10 >> b walks from the leftmost column to the right. Set texels are opaque white, so
    // modulating with the vertex colour gives exactly the text colour.
    for (int r = 0; r < 7; r++)
      for (int b = 0; b < 5; b++)
        if (g->rows[r] & (0x10 >> b))
          ((uint32_t*)((uint8_t*)lr.pBits + (cy + r) * lr.Pitch))[cx + b] = 0xFFFFFFFFu;
  }
  d8_TexUnlockRect(f->tex, 0);
  return 1;
}

d8_Result d8x_CreateFont(d8_Device* dev, int height, d8x_Font** out) {
  if (out) *out = nullptr;
  if (!dev || !out) return D8ERR_INVALIDCALL;
  d8x_Font* f = (d8x_Font*)m_alloc_debug(sizeof(d8x_Font), "d8x:Font");
  if (!f) return D8ERR_OUTOFMEMORY;
  f->dev = dev;
  // A zero or negative height falls back to 8, the unscaled cell.
  f->height = height > 0 ? height : CELL_H;
  if (!BuildTexture(f)) {
    m_free(f);
    return D8ERR_OUTOFVIDEOMEMORY;
  }
  *out = f;
  return D8_OK;
}

void d8x_FontOnLostDevice(d8x_Font* f) {
  // Clearing tex is what lets BuildTexture create a new one later; d8x_FontRelease uses the same
  // path to free it.
  if (f && f->tex) {
    d8_TexRelease(f->tex);
    f->tex = nullptr;
  }
}

void d8x_FontOnResetDevice(d8x_Font* f) {
  if (f) BuildTexture(f);
}

void d8x_FontRelease(d8x_Font* f) {
  if (!f) return;
  d8x_FontOnLostDevice(f);
  m_free(f);
}

int d8x_FontDrawText(d8x_Font* f, const char* text, int count, d8_Rect* rect, uint32_t format,
                     uint32_t color) {
  if (!f || !text || !rect) return 0;
  size_t n = count < 0 ? strlen(text) : (size_t)count;
  // Text beyond 256 characters, line breaks included, is neither measured nor drawn.
  if (n > MAX_CHARS) n = MAX_CHARS;
  // Height 16 gives scale 2, so a cell is 12 x 16 pixels.
  float scale = (float)f->height / CELL_H;
  float cw = CELL_W * scale, ch = CELL_H * scale;
  // Lines break at '\n' unless single-line.
  int lines = 1;
  size_t longest = 0, cur = 0;
  // Finds the longest line in characters. "AB\nCDE" at height 8 gives 2 lines and longest 3, so tw
  // = 18 and th = 16. With D8XDT_SINGLELINE a '\n' counts as a character and is later drawn as
  // '?'.
  for (size_t i = 0; i < n; i++) {
    if (text[i] == '\n' && !(format & D8XDT_SINGLELINE)) {
      lines++;
      cur = 0;
    } else if (++cur > longest) {
      longest = cur;
    }
  }
  float tw = longest * cw, th = lines * ch;
  // Returns before the texture is needed, so measuring works while the device is lost. Only right
  // and bottom are changed.
  if (format & D8XDT_CALCRECT) {
    rect->right = rect->left + (int32_t)(tw + 0.5f);
    rect->bottom = rect->top + (int32_t)(th + 0.5f);
    return (int)(th + 0.5f);
  }
  if (!f->tex) return 0;
  float x0 = (float)rect->left, y0 = (float)rect->top;
  // The block is aligned as a whole by its longest line; shorter lines start at the same x0. With
  // left 0, right 100 and tw 18, x0 is 41.
  if (format & D8XDT_CENTER) x0 = (rect->left + rect->right - tw) / 2;
  else if (format & D8XDT_RIGHT) x0 = rect->right - tw;
  if (format & D8XDT_VCENTER) y0 = (rect->top + rect->bottom - th) / 2;
  else if (format & D8XDT_BOTTOM) y0 = rect->bottom - th;
  // Six vertices for each of at most MAX_CHARS characters, so the cap on n above also bounds nv.
  static Vertex v[MAX_CHARS * 6];
  int nv = 0;
  float x = x0, y = y0;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\n' && !(format & D8XDT_SINGLELINE)) {
      x = x0;
      y += ch;
      continue;
    }
    // The texture has cells only for 32 to 127. Holding c unsigned keeps bytes from 128 up from
    // turning into negative cell numbers.
    if (c < 32 || c >= 128) c = '?';
    int clip = !(format & D8XDT_NOCLIP);
    // A glyph crossing the right or bottom edge is dropped whole, with half a pixel of tolerance
    // for fractional sizes; left and top are not tested. Spaces and dropped glyphs still advance
    // x.
    if (c != ' ' && !(clip && (x + cw > rect->right + 0.5f || y + ch > rect->bottom + 0.5f))) {
      float u0 = (float)(((c - 32) % COLS) * CELL_W) / TEX_W, v0 = (float)(((c - 32) / COLS) * CELL_H) / TEX_H;
      float u1 = u0 + (float)CELL_W / TEX_W, v1 = v0 + (float)CELL_H / TEX_H;
      // Pixel edges lie half a pixel before the centres.
      float l = x - 0.5f, t = y - 0.5f, r = x + cw - 0.5f, b = y + ch - 0.5f;
      Vertex q[6] = {{l, t, 0, 1, color, u0, v0}, {r, t, 0, 1, color, u1, v0}, {l, b, 0, 1, color, u0, v1},
                     {r, t, 0, 1, color, u1, v0}, {r, b, 0, 1, color, u1, v1}, {l, b, 0, 1, color, u0, v1}};
      memcpy(v + nv, q, sizeof q);
      nv += 6;
    }
    x += cw;
  }
  // Only spaces or clipped glyphs: the height is reported and the device is left untouched.
  if (nv == 0) return (int)(th + 0.5f);
  d8_Device* dev = f->dev;
  static const int kStates[] = {D8RS_ALPHABLENDENABLE, D8RS_SRCBLEND,  D8RS_DESTBLEND,
                                D8RS_ALPHATESTENABLE,  D8RS_ZENABLE,   D8RS_FOGENABLE,
                                D8RS_CULLMODE,         D8RS_FILLMODE,  D8RS_ZBIAS,
                                D8RS_SPECULARENABLE,   D8RS_COLORWRITEENABLE};
  // Paired with kStates by index, so an entry added to one needs its partner in the other, and
  // both state lists must fit the 16 slots of keep and keep_t.
  static const uint32_t kValues[] = {1, D8BLEND_SRCALPHA, D8BLEND_INVSRCALPHA, 0, 0, 0,
                                     D8CULL_NONE, D8FILL_SOLID, 0, 0, 0xF};
  static const int kStage[] = {D8TSS_COLOROP,   D8TSS_COLORARG1, D8TSS_COLORARG2, D8TSS_ALPHAOP,
                               D8TSS_ALPHAARG1, D8TSS_ALPHAARG2, D8TSS_MAGFILTER, D8TSS_MINFILTER,
                               D8TSS_MIPFILTER, D8TSS_TEXCOORDINDEX, D8TSS_TEXTURETRANSFORMFLAGS,
                               D8TSS_ADDRESSU, D8TSS_ADDRESSV};
  // Paired with kStage by index. Colour and alpha are both texture times diffuse, so empty texels
  // get alpha 0 and the blend leaves the background there.
  static const uint32_t kStageValues[] = {D8TOP_MODULATE, D8TA_TEXTURE, D8TA_DIFFUSE, D8TOP_MODULATE,
                                          D8TA_TEXTURE,   D8TA_DIFFUSE, D8TEXF_POINT, D8TEXF_POINT,
                                          D8TEXF_NONE,    0,            0, D8TADDRESS_CLAMP,
                                          D8TADDRESS_CLAMP};
  const int ns = (int)(sizeof kStates / sizeof kStates[0]);
  const int nt = (int)(sizeof kStage / sizeof kStage[0]);
  // The caller's states come back afterwards (they are not counted as its sets).
  uint32_t keep[16], keep_t[16];
  d8_Stats stats = dev->stats;
  for (int i = 0; i < ns; i++) {
    keep[i] = dev->rs[kStates[i]];
    d8_SetRenderState(dev, kStates[i], kValues[i]);
  }
  for (int i = 0; i < nt; i++) {
    keep_t[i] = dev->tss[0][kStage[i]];
    d8_SetTextureStageState(dev, 0, kStage[i], kStageValues[i]);
  }
  d8_Texture* keep_tex = dev->textures[0];
  uint32_t keep_fvf = dev->fvf;
  d8_VertexBuffer* keep_stream = dev->stream;
  uint32_t keep_stride = dev->stride;
  d8_SetTexture(dev, 0, f->tex);
  d8_SetVertexShader(dev, D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_TEX1);
  d8_DrawPrimitiveUP(dev, D8PT_TRIANGLELIST, (uint32_t)nv / 3, v, sizeof(Vertex));
  for (int i = 0; i < ns; i++) d8_SetRenderState(dev, kStates[i], keep[i]);
  for (int i = 0; i < nt; i++) d8_SetTextureStageState(dev, 0, kStage[i], keep_t[i]);
  d8_SetTexture(dev, 0, keep_tex);
  if (keep_fvf) d8_SetVertexShader(dev, keep_fvf);
  d8_SetStreamSource(dev, 0, keep_stream, keep_stride);
  // Only the draw count survives; the other counters return to their values from before the state
  // changes.
  uint32_t draws = dev->stats.draws;
  dev->stats = stats;
  dev->stats.draws = draws;
  return (int)(th + 0.5f);
}
