/*
 * Keeps shape banks as run-length records and draws them pixel by pixel into locked 15- and 16-bit
 * surfaces. A raw bank is checked whole by shp_CheckBank, copied and converted to the display
 * format by NewBank, then wrapped in a record whose shapes point into the converted bytes. The
 * drawing entries look a shape up through BankShape, which also readies the colours of one-byte
 * banks, and most end in ShowWithMode. Since the drawing loops do not repeat the bounds checks on
 * counts and offsets, a bank has to pass the check before it is drawn. Clip rectangle, masks,
 * palette, light table and animation slots are shared globals, so set the display format and
 * shp_SetHighBitMask first.
 */
#include "shp_dx6.h"

#include "shp.h"

#include <cstdio>
#include <cstring>

#include "dd_vesa.h"
#include "err.h"
#include "mem.h"
#include "tb.h"

int shp_ClipLeft, shp_ClipTop, shp_ClipRight = 800, shp_ClipBottom = 600;
int shp_NoDrawing, shp_TargetFormat = SHP_FMT_DISPLAY;
// Clears the top bit of each colour channel after a right shift by one, where the lowest bit of
// the neighbouring channel has landed. This default suits 5-6-5 pixels; shp_SetHighBitMask works
// it out again for the real display format.
uint16_t shp_HighBitMask = 0x7BEF;
uint32_t shp_PairMask = 0x7BEF7BEFu;
uint16_t* shp_LightTable;
uint32_t shp_FillColour;
// Read by Grab to tell background from picture; red, green, blue.
uint8_t shp_TransparentRGB[3];
// Red, green, blue triples. NewBank overwrites them with the palette of a one-byte bank it
// converts, so they belong to the bank handled last.
uint8_t shp_Palette[256 * 3];
// Size of the shape handed to the drawing code last. ShowWithMode sets it before any clipping, so
// it also holds for a shape that was wholly cut away.
int shp_LastWidth, shp_LastHeight;
// A slot is free when its bank pointer is null.
shp_AnimSlot shp_AnimSlots[SHP_ANIM_SLOTS];

namespace {

uint16_t s_IndexColours[256];   // display colours of the one-byte bank drawn last
// What the table was made from: the palette and the display's format. A
// bank's address alone would not do: another bank may come to lie there.
uint8_t s_IndexPalette[256 * 4];
int s_IndexFormat = -1;
// Value of tb_Ticks3 at the last step of shp_AnimateBanks; the difference from it is the time that
// passed.
uint32_t s_LastTicks3;

// Bank fields lie at odd offsets such as 53, 67 and 69, so these helpers copy bytes instead of
// reading through a cast pointer, which would be an unaligned access.
inline uint32_t U32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline int32_t I32(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline void P32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void P16(uint8_t* p, int v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }

// Any value other than the two named formats counts as three bytes, so the format has to be
// checked before this is called.
int BytesOf(int fmt) { return fmt == SHP_FMT_INDEX ? 1 : fmt == SHP_FMT_DISPLAY ? 2 : 3; }

// Halves all three channels at once. In 5-6-5, white 0xFFFF becomes 0x7FFF after the shift and
// 0x7BEF after the mask, which is 15, 31, 15 instead of 31, 63, 31.
inline uint16_t Halve(uint16_t d) { return (uint16_t)((d >> 1) & shp_HighBitMask); }

// One pixel of a run by draw mode.
inline void Put(uint16_t* d, uint16_t s, int mode) {
  // Darkening and brightening ignore the source pixel and change what is already on the surface,
  // so the shape then serves as a stencil.
  switch (mode) {
    // The sum stays within each channel when the stored pixel is already halved, as NewShape and
    // shp_Convert8To16 do for SHP_MODE_BLEND. White on white gives 0x7BEF + 0x7BEF = 0xF7DE with
    // no carry into the next channel.
    case SHP_MODE_BLEND:
    case SHP_MODE_BLEND2: *d = (uint16_t)(Halve(*d) + s); break;
    case SHP_MODE_DARKEN: *d = Halve(*d); break;
    case SHP_MODE_BRIGHTEN:
      // Without a table the pixel keeps its colour.
      if (shp_LightTable) *d = shp_LightTable[*d];
      break;
    case SHP_MODE_FILL: *d = (uint16_t)shp_FillColour; break;
    default: *d = s; break;
  }
}

// Right and bottom are exclusive. A rectangle with l >= r or t >= b is allowed and lets no pixel
// through.
struct Clip {
  int l, t, r, b;
};

// The clip rectangle within the surface: nothing is drawn outside either.
bool ClipOf(const gfx_Surface* s, Clip* c) {
  // Pixels are written as 16-bit words, so other depths are refused, as is a surface without
  // pixels.
  if (!s || !s->pixels || (s->bpp != 16 && s->bpp != 15)) return false;
  c->l = shp_ClipLeft < 0 ? 0 : shp_ClipLeft;
  c->t = shp_ClipTop < 0 ? 0 : shp_ClipTop;
  c->r = shp_ClipRight > s->width ? s->width : shp_ClipRight;
  c->b = shp_ClipBottom > s->height ? s->height : shp_ClipBottom;
  // A row may hold fewer pixels than the stated width; without this limit the end of one row would
  // spill into the next.
  int pp = s->row_length;
  if (c->r > pp) c->r = pp;
  return true;
}

// row_length counts pixels, not bytes. The row is widened before the multiplication. Nothing is
// clipped here, so the caller must have done it.
inline uint16_t* Pixel(gfx_Surface* s, int x, int y) {
  return (uint16_t*)s->pixels + (ptrdiff_t)y * s->row_length + x;
}

// The 32 name bytes need not end in a zero, so one is added. The result lies in a static buffer
// that the next call overwrites.
const char* BankName(const uint8_t* bank) {
  static char name[33];
  std::memcpy(name, bank + 10, 32);
  name[32] = 0;
  return name;
}

// Walks one record of format fmt inside avail bytes, checking every count
// as it goes against the record and the shape's width: run(row, column,
// pixels, n, plain) sees each run of stored pixels (a plain shape's rows as
// runs of its width) only once that run has been checked. False with the
// reason at the first fault; the runs before it have been seen.
template <typename Run>
bool WalkRecord(const uint8_t* r, size_t avail, int fmt, const char** why, Run run) {
  if (avail < SHP_RECORD_HEADER) { *why = "record runs past the bank"; return false; }
  uint32_t size = U32(r);
  // The record's own size is checked against the available bytes first, because later bounds are
  // tested against that size.
  if (size < SHP_RECORD_HEADER || size > avail) { *why = "record size runs past the bank"; return false; }
  if (r[12] != fmt) { *why = "record format differs from the bank's"; return false; }
  int w = U16(r + 6), h = U16(r + 10), b = BytesOf(fmt);
  int32_t runs = I32(r + 38);
  if (runs == -1) {
    // Sides go up to 65535 each, so the product is taken in 64 bits; in 32 bits it could wrap and
    // pass.
    if ((uint64_t)SHP_RECORD_HEADER + (uint64_t)w * h * b > size) { *why = "plain rows run past the record"; return false; }
    for (int row = 0; row < h; row++) run(row, 0, r + SHP_RECORD_HEADER + (size_t)row * w * b, w, true);
    return true;
  }
  if (runs < 0 || h < 1 || w < 1) { *why = "bad run count or size"; return false; }
  uint32_t table = U32(r + 42);
  // The row table has one 32-bit offset for each row, counted from the start of the record. Its
  // own start then serves as the end of the rows in the checks below.
  if (table < SHP_RECORD_HEADER || (uint64_t)table + 4ull * h > size) { *why = "row table runs past the record"; return false; }
  size_t p = SHP_RECORD_HEADER;
  for (int row = 0; row < h; row++) {
    // Drawing jumps straight to a row through this table, while the checks walk the rows in order.
    // Demanding equality makes sure both read the same bytes.
    if (U32(r + table + 4 * row) != p) { *why = "row table does not match the rows"; return false; }
    if (p + 4 > table) { *why = "rows run into the row table"; return false; }
    uint32_t n_runs = U32(r + p);
    p += 4;
    // A blank row still needs one run, with a skip up to the full width and no pixels.
    if (n_runs < 1) { *why = "a row without runs"; return false; }
    int col = 0;
    for (uint32_t k = 0; k < n_runs; k++) {
      if (p + 8 > table) { *why = "a run runs past the rows"; return false; }
      // The skip counts bytes, the length counts pixels. In the two-byte format a skip of 6 and a
      // length of 4 leave three columns out and store four pixels in 8 bytes.
      uint32_t skip = U32(r + p), n = U32(r + p + 4);
      p += 8;
      if (skip % (uint32_t)b) { *why = "a skip is no whole pixel"; return false; }
      // col never exceeds w, so the difference is not negative, and comparing unsigned before
      // adding means a huge count cannot wrap round the test.
      if (skip / b > (uint32_t)(w - col)) { *why = "a skip runs past the width"; return false; }
      col += (int)(skip / b);
      if (n > (uint32_t)(w - col)) { *why = "a run runs past the width"; return false; }
      if ((uint64_t)p + (uint64_t)n * b > table) { *why = "pixels run past the rows"; return false; }
      run(row, col, r + p, (int)n, false);
      p += (size_t)n * b;
      col += (int)n;
    }
  }
  return true;
}

// Checks one record of the bank's format inside avail bytes.
bool CheckRecord(const uint8_t* r, size_t avail, int fmt, const char** why) {
  // An empty run callback leaves just the checks of WalkRecord, so checking and decoding cannot
  // drift apart.
  return WalkRecord(r, avail, fmt, why, [](int, int, const uint8_t*, int, bool) {});
}

}  // namespace

// ------------------------------------------------------------ tables

int shp_CreateLightTable(int add) {
  // An existing table is filled again in place, so this can be called once more after a change of
  // display format. It has one entry for each of the 65536 possible 16-bit pixels.
  if (!shp_LightTable) shp_LightTable = (uint16_t*)m_alloc_debug(65536 * 2, "d2:shp:shp_LightTable");
  if (!shp_LightTable) return 0;
  for (uint32_t k = 0; k < 65536; k++) {
    uint8_t r, g, b;
    dd_SplitColor(k, &r, &g, &b);
    // Works on eight-bit channels and caps each one by itself: with add at 40, a channel of 230
    // gives 270 and is held at 255.
    int rr = r + add, gg = g + add, bb = b + add;
    shp_LightTable[k] = (uint16_t)dd_MakeColor(rr > 255 ? 255 : rr, gg > 255 ? 255 : gg, bb > 255 ? 255 : bb);
  }
  return 1;
}

void shp_FreeLightTable() {
  if (shp_NoDrawing) return;
  if (shp_LightTable) m_free(shp_LightTable);
  shp_LightTable = nullptr;
}

// Depends on the display's channel shifts and losses, directly here and through dd_MakeColor in
// the light table, so call it after the display format is known and again when it changes.
int shp_SetHighBitMask(int no_drawing, int target_format) {
  shp_NoDrawing = no_drawing;
  if (!no_drawing) shp_CreateLightTable(SHP_LIGHT_ADD);
  shp_TargetFormat = target_format;
  auto chan = [](int shift, int loss) {
    // Gives a channel's bits without the topmost one. For 5-6-5 the parts are 0x7800, 0x03E0 and
    // 0x000F, together 0x7BEF; for 5-5-5 they are 0x3C00, 0x01E0 and 0x000F, together 0x3DEF.
    int bits = 8 - loss;
    return bits > 1 ? (uint32_t)((1u << (bits - 1)) - 1) << shift : 0u;
  };
  shp_HighBitMask = (uint16_t)(chan(rShift, rLoss) | chan(gShift, gLoss) | chan(bShift, bLoss));
  shp_PairMask = (uint32_t)shp_HighBitMask << 16 | shp_HighBitMask;
  return 1;
}

// ------------------------------------------------------------ banks

int shp_CheckBank(const uint8_t* bank, size_t size, const char* what) {
  // Holds the first fault found. Each later stage runs just while it is null, because it relies on
  // the fields the earlier stages have accepted.
  const char* why = nullptr;
  char name[33] = "?";
  // The name ends at byte 42, so even a bank too short for its header can be named in the message.
  if (bank && size >= 42) {
    std::memcpy(name, bank + 10, 32);
    name[32] = 0;
  }
  if (!bank || size < SHP_BANK_HEADER) why = "shorter than its header";
  else if (std::memcmp(bank, "SHAPBANK", 8) != 0 || bank[8] != 1) why = "no SHAPBANK of version 1";
  int count = 0, fmt = 0;
  uint32_t end = 0;
  if (!why) {
    count = U16(bank + 42);
    end = U32(bank + 48);
    fmt = bank[52];
    // The offsets run from byte 69 to the palette at 1093, so a larger count would end up reading
    // palette bytes as offsets.
    if (count > SHP_MAX_SHAPES) why = "more than 255 shapes";
    else if (fmt > SHP_FMT_RGB) why = "unknown pixel format";
    else if (end < SHP_BANK_HEADER || end > size) why = "data end outside the bank";
  }
  for (int k = 0; !why && k < count; k++) {
    uint32_t off = U32(bank + 69 + 4 * k);
    // Each record gets the bytes from its offset to the end of the shape data, never the frame
    // table or whatever else follows.
    if (off < SHP_BANK_HEADER || off >= end) {
      why = "a shape offset outside the data";
      break;
    }
    // The result can be ignored because a failure sets why, which also ends the loop.
    CheckRecord(bank + off, end - off, fmt, &why);
  }
  if (!why) {
    uint32_t ft = U32(bank + 62);
    int frames = U16(bank + 67);
    // An offset of 0 means no frame table. Otherwise it holds 8 bytes a frame, with the shape
    // number in byte 0. The table is bounded by the whole size and not by end, since it may lie
    // behind the shape data, where NewBank puts it.
    if (ft) {
      if (ft < SHP_BANK_HEADER || (uint64_t)ft + 8ull * frames > size) why = "frame table outside the bank";
      for (int f = 0; !why && f < frames; f++)
        if (bank[ft + 8 * f] >= count) why = "a frame names no shape";
    }
  }
  if (!why) return 1;
  err_Messagef("shp_CheckBank(): bank %s (%s) refused: %s", name, what ? what : "", why);
  return 0;
}

uint8_t* shp_CreateBank(size_t capacity) {
  // The capacity must hold at least the fixed header. The caller owns the block and frees it with
  // m_free.
  if (capacity < SHP_BANK_HEADER || capacity > 0x7FFFFFFF) return nullptr;
  uint8_t* b = (uint8_t*)m_alloc_debug(capacity, "d2:shp:NewBank");
  if (!b) return nullptr;
  // The room of a bank made here sits in its unused bytes 53..56; banks
  // from files have 0 there and take no further shapes.
  P32(b + 53, (uint32_t)capacity);
  return b;
}

// Checks the number but not the stored offset, so the bank must have passed shp_CheckBank or been
// built by shp_AddShapeToBank.
uint8_t* shp_GetShape(uint8_t* bank, int n) {
  if (!bank || n < 0 || n >= U16(bank + 42)) return nullptr;
  return bank + U32(bank + 69 + 4 * n);
}

// The raw form the shared game code calls (the bytes of a bank entry as
// read from the file): the bank is checked whole before any shape of it is
// handed out.
const uint8_t* shp_GetShape(const uint8_t* raw, size_t size, int n) {
  // The whole bank is walked on each call, so the cost grows with the bank and not with the shape
  // asked for.
  if (!shp_CheckBank(raw, size, "shp_GetShape()")) return nullptr;
  if (n < 0 || n >= U16(raw + 42)) return nullptr;
  return raw + U32(raw + 69 + 4 * n);
}

// One record of any pixel format drawn as it is stored into a locked
// surface of 15 or 16 bits (display colours) or 24 (red, green, blue) or 32
// (blue, green, red, alpha 255), transparent pixels left as they were. Its
// colours go to the display format as a bank's do when it is loaded: black
// of a run shape stays visible as the darkest grey, black of a plain shape
// is transparent, one-byte pixels take the current palette.
int shp_DecodeRleShape(int x, int y, const uint8_t* rec, size_t avail, gfx_Surface* s) {
  if (!s || !s->pixels || (s->bpp != 15 && s->bpp != 16 && s->bpp != 24 && s->bpp != 32)) {
    err_Message("shp_DecodeRleShape(): no locked surface of 15, 16, 24 or 32 bits");
    return 0;
  }
  const char* why = nullptr;
  // The length is tested before byte 12 is read, and the format before CheckRecord uses it to
  // choose a pixel size.
  if (!rec || avail < SHP_RECORD_HEADER) why = "record runs past its data";
  else if (rec[12] > SHP_FMT_RGB) why = "unknown pixel format";
  else if (rec[12] == SHP_FMT_INDEX && I32(rec + 38) == -1) why = "a plain one-byte shape has no transparent colour";
  // The whole record is checked first, so that a bad one leaves the surface alone.
  else CheckRecord(rec, avail, rec[12], &why);
  if (why) {
    err_Messagef("shp_DecodeRleShape(): shape refused: %s", why);
    return 0;
  }
  const int fmt = rec[12], b = BytesOf(fmt), bpp = s->bpp;
  const uint16_t grey = (uint16_t)dd_MakeColor(5, 5, 5);
  // One-byte pixels are converted once for each palette entry here, so the inner loop needs just a
  // lookup.
  uint16_t index[256];
  if (fmt == SHP_FMT_INDEX)
    for (int i = 0; i < 256; i++)
      index[i] = (uint16_t)dd_MakeColor(shp_Palette[3 * i], shp_Palette[3 * i + 1], shp_Palette[3 * i + 2]);
  // The same record passed this walk above, so it cannot stop halfway now. The surface alone
  // bounds the pixels; the shared clip rectangle plays no part.
  WalkRecord(rec, avail, fmt, &why, [&](int row, int col, const uint8_t* px, int n, bool plain) {
    const int py = y + row;
    // Tested before the row address is formed, since y may be negative.
    if (py < 0 || py >= s->height) return;
    uint8_t* line = s->pixels + (size_t)py * s->pitch;
    for (int i = 0; i < n; i++, px += b) {
      const int cx = x + col + i;
      if (cx < 0 || cx >= s->width) continue;
      uint8_t rgb[3];
      uint16_t v;
      if (fmt == SHP_FMT_RGB) {
        std::memcpy(rgb, px, 3);
        v = (uint16_t)dd_MakeColor(rgb[0], rgb[1], rgb[2]);
        if (!(rgb[0] | rgb[1] | rgb[2])) {
          if (plain) continue;
          v = grey;
        }
      } else {
        v = fmt == SHP_FMT_DISPLAY ? U16(px) : index[*px];
        if (plain && !v) continue;
        if (fmt == SHP_FMT_DISPLAY) dd_SplitColor(v, &rgb[0], &rgb[1], &rgb[2]);
        else std::memcpy(rgb, shp_Palette + 3 * *px, 3);
      }
      if (bpp <= 16) {
        std::memcpy(line + (size_t)cx * 2, &v, 2);
      } else if (bpp == 24) {
        std::memcpy(line + (size_t)cx * 3, rgb, 3);
      } else {
        uint8_t* d = line + (size_t)cx * 4;
        d[0] = rgb[2];
        d[1] = rgb[1];
        d[2] = rgb[0];
        d[3] = 255;
      }
    }
  });
  // Also 1 when the whole shape lay outside the surface.
  return 1;
}

// Appends a copy of the record at the data end and leaves the shape with the caller. It trusts the
// record's own size, so pass a record that was built here or checked.
int shp_AddShapeToBank(const uint8_t* shape, uint8_t* bank) {
  if (!shape || !bank) return 0;
  int count = U16(bank + 42);
  uint32_t end = U32(bank + 48);
  if (count >= SHP_MAX_SHAPES) return 0;
  // The first shape stamps the header and sets the format of the bank; later shapes of another
  // format are refused, because the format is kept once for the whole bank.
  if (count == 0 || end == 0) {
    P32(bank + 48, SHP_BANK_HEADER);
    std::memcpy(bank, "SHAPBANK", 8);
    bank[8] = 1;
    bank[52] = shape[12];
    if (shape[12] == SHP_FMT_INDEX)
      for (int i = 0; i < 256; i++) std::memcpy(bank + 1093 + 4 * i, shp_Palette + 3 * i, 3);
    end = SHP_BANK_HEADER;
    count = 0;
  } else if (bank[52] != shape[12]) {
    return 0;
  }
  uint32_t size = U32(shape);
  uint32_t cap = U32(bank + 53);
  // Added in 64 bits so that a large size cannot wrap. A capacity of 0, as in banks from files,
  // refuses each shape here.
  if ((uint64_t)end + size > cap) return 0;
  std::memcpy(bank + end, shape, size);
  // With the end at 2117 and a record of 300 bytes, the new offset is 2117 and the end moves to
  // 2417. The count is raised last.
  P32(bank + 69 + 4 * count, end);
  P32(bank + 48, end + size);
  if (U16(shape + 6) > U16(bank + 44)) P16(bank + 44, U16(shape + 6));
  if (U16(shape + 10) > U16(bank + 46)) P16(bank + 46, U16(shape + 10));
  P16(bank + 42, count + 1);
  return 1;
}

namespace {

// Rebuilds a run shape with new pixel bytes: conv(src pixel) → 16-bit.
template <typename Conv>
uint8_t* RebuildRuns(const uint8_t* s, int src_bytes, Conv conv, size_t alloc) {
  // The source must have passed WalkRecord, as nothing is bounded here, and alloc must come from
  // RunSize16 for the same record.
  uint8_t* d = (uint8_t*)m_alloc_debug(alloc, "d2:shp:NewShape");
  if (!d) return nullptr;
  std::memcpy(d, s, SHP_RECORD_HEADER);
  d[12] = SHP_FMT_DISPLAY;
  int h = U16(s + 10);
  const uint8_t* p = s + SHP_RECORD_HEADER;
  size_t q = SHP_RECORD_HEADER;
  uint32_t runs = 0, pixels = 0;
  // Row offsets first go into a scratch on the stack of at most 65535 rows.
  static uint32_t rows[65536];
  // Row offsets are collected first because the table goes behind the pixels, whose length is not
  // known yet. The scratch is static, so two calls must not run at the same time.
  for (int r = 0; r < h; r++) {
    rows[r] = (uint32_t)q;
    uint32_t n_runs = U32(p);
    P32(d + q, n_runs);
    p += 4;
    q += 4;
    for (uint32_t k = 0; k < n_runs; k++) {
      uint32_t skip = U32(p), n = U32(p + 4);
      p += 8;
      // Skips are in bytes and shrink or grow with the pixel: from three-byte pixels a skip of 9
      // is three columns and becomes 6.
      P32(d + q, skip / (uint32_t)src_bytes * 2);
      P32(d + q + 4, n);
      q += 8;
      for (uint32_t i = 0; i < n; i++, p += src_bytes, q += 2) {
        uint16_t v = conv(p);
        std::memcpy(d + q, &v, 2);
      }
      pixels += n;
    }
    runs += n_runs;
  }
  // q is the table's start at this point and the record's full size after the loop below, so these
  // two writes cannot change places.
  P32(d + 42, (uint32_t)q);
  for (int r = 0; r < h; r++, q += 4) P32(d + q, rows[r]);
  P32(d + 38, runs);
  P32(d + 46, pixels);
  P32(d, (uint32_t)q);
  return d;
}

// Bytes a run shape needs with 2-byte pixels.
size_t RunSize16(const uint8_t* s, int src_bytes) {
  // Follows the same walk as RebuildRuns and has to change with it. One row with a single run of
  // five pixels needs 50 + 4 + 8 + 10 bytes and 4 for the table, 76 in all.
  int h = U16(s + 10);
  const uint8_t* p = s + SHP_RECORD_HEADER;
  size_t q = SHP_RECORD_HEADER;
  for (int r = 0; r < h; r++) {
    uint32_t n_runs = U32(p);
    p += 4;
    q += 4;
    for (uint32_t k = 0; k < n_runs; k++) {
      uint32_t n = U32(p + 4);
      p += 8 + (size_t)n * src_bytes;
      q += 8 + (size_t)n * 2;
    }
  }
  return q + 4 * (size_t)h;
}

}  // namespace

// Turns a three-byte record into a new one in the display format; the caller frees it with m_free.
// The source stays as it was, and null means another format or no memory.
uint8_t* NewShape(const uint8_t* s) {
  if (!s || s[12] != SHP_FMT_RGB) return nullptr;
  int mode = s[13];
  auto pack = [mode](const uint8_t* p, bool keep_black) {
    uint16_t v = (uint16_t)dd_MakeColor(p[0], p[1], p[2]);
    // Black of a run shape stays visible as the darkest grey.
    if (v == 0 && keep_black) v = (uint16_t)dd_MakeColor(5, 5, 5);
    // Halved once here so that Put has to halve just the surface pixel while blending.
    return mode == SHP_MODE_BLEND ? Halve(v) : v;
  };
  if (I32(s + 38) == -1) {
    int w = U16(s + 6), h = U16(s + 10);
    size_t size = SHP_RECORD_HEADER + (size_t)w * h * 2;
    uint8_t* d = (uint8_t*)m_alloc_debug(size, "d2:shp:NewShape");
    if (!d) return nullptr;
    std::memcpy(d, s, SHP_RECORD_HEADER);
    d[12] = SHP_FMT_DISPLAY;
    for (size_t i = 0; i < (size_t)w * h; i++) {
      // A zero pixel is how a plain shape marks transparency when drawn, so here black must stay
      // zero.
      uint16_t v = pack(s + SHP_RECORD_HEADER + 3 * i, false);
      std::memcpy(d + SHP_RECORD_HEADER + 2 * i, &v, 2);
    }
    // A plain record has no row table and no pixel count; its run count of -1 came over with the
    // copied header.
    P32(d + 42, 0);
    P32(d + 46, 0);
    P32(d, (uint32_t)size);
    return d;
  }
  return RebuildRuns(s, 3, [&](const uint8_t* p) { return pack(p, true); }, RunSize16(s, 3));
}

uint8_t* shp_Convert8To16(const uint8_t* s) {
  if (!s || s[12] != SHP_FMT_INDEX) return nullptr;
  if (I32(s + 38) == -1) {
    err_Message("shp_Convert8To16: Converting of NoReadAndSkip Shapes not surported...");
    return nullptr;
  }
  uint16_t table[256];
  int mode = s[13];
  // Reads the shared palette, so the bank's own palette must be loaded first, as NewBank does.
  for (int i = 0; i < 256; i++) {
    uint16_t v = (uint16_t)dd_MakeColor(shp_Palette[3 * i], shp_Palette[3 * i + 1], shp_Palette[3 * i + 2]);
    table[i] = mode == SHP_MODE_BLEND ? Halve(v) : v;
  }
  return RebuildRuns(s, 1, [&](const uint8_t* p) { return table[*p]; }, RunSize16(s, 1));
}

// Mind who owns what: null leaves the old bank with the caller; the same pointer means nothing
// needed converting; a new pointer means the old bank is already freed, unless keep_old is set.
uint8_t* NewBank(uint8_t* bank, int target_format, int keep_old) {
  if (!bank) return nullptr;
  uint32_t end = U32(bank + 48);
  if (end == 0) return nullptr;
  int fmt = bank[52];
  if (target_format != SHP_FMT_DISPLAY || (fmt != SHP_FMT_RGB && fmt != SHP_FMT_INDEX)) return bank;
  int count = U16(bank + 42);
  // This changes the shared palette for good; it is not put back afterwards.
  if (fmt == SHP_FMT_INDEX)
    // One-byte shapes take the bank's own palette.
    for (int i = 0; i < 256; i++) std::memcpy(shp_Palette + 3 * i, bank + 1093 + 4 * i, 3);
  // Adds up the converted sizes so that the new bank is large enough for what follows. A plain 10
  // x 10 shape counts 50 + 200 = 250 bytes, whatever its old pixel size.
  size_t need = SHP_BANK_HEADER;
  for (int k = 0; k < count; k++) {
    const uint8_t* s = shp_GetShape(bank, k);
    need += I32(s + 38) == -1 ? SHP_RECORD_HEADER + (size_t)U16(s + 6) * U16(s + 10) * 2 : RunSize16(s, BytesOf(fmt));
  }
  uint32_t ft = U32(bank + 62);
  int frames = U16(bank + 67);
  if (ft) need += 8 * (size_t)frames;
  uint8_t* nb = shp_CreateBank(need);
  if (!nb) return nullptr;
  // The header copied next covers bytes 53 to 56, so the new capacity is saved and put back; the
  // old value there would refuse the shapes.
  uint32_t cap = U32(nb + 53);
  std::memcpy(nb, bank, SHP_BANK_HEADER);
  P32(nb + 53, cap);
  // An end and a count of zero make shp_AddShapeToBank treat the bank as empty and stamp it anew
  // with the first shape.
  P32(nb + 48, 0);
  nb[52] = SHP_FMT_DISPLAY;
  P16(nb + 42, 0);
  P32(nb + 62, 0);
  for (int k = 0; k < count; k++) {
    const uint8_t* s = shp_GetShape(bank, k);
    uint8_t* c = fmt == SHP_FMT_RGB ? NewShape(s) : shp_Convert8To16(s);
    if (!c) continue;   // a plain one-byte shape (reported) is left out
    shp_AddShapeToBank(c, nb);
    m_free(c);
  }
  if (ft) {
    // The table goes behind the last shape, or right behind the header when no shape was added.
    // The data end is not moved past it, so add no shapes after this point.
    uint32_t e = U32(nb + 48) ? U32(nb + 48) : (uint32_t)SHP_BANK_HEADER;
    std::memcpy(nb + e, bank + ft, 8 * (size_t)frames);
    P32(nb + 62, e);
  }
  // Freed last, because the frame table was still being copied out of it.
  if (!keep_old) m_free(bank);
  return nb;
}

// ------------------------------------------------------------ grabbing

namespace {

// Writes the runs of the rows 0..h-1, columns 0..w-1 of a picture into the
// scratch; visible(x, y) tells the pixels apart, put(x, y, out) stores one.
template <typename Visible, typename Store>
size_t WriteRuns(uint8_t* d, int w, int h, int bytes, Visible visible, Store store, uint32_t* runs_out,
                 uint32_t* pixels_out) {
  // Returns the full record size with header and row table, or 0 when the row scratch could not be
  // allocated. The caller provides a large enough block and fills in the fixed header.
  size_t q = SHP_RECORD_HEADER;
  uint32_t runs = 0, pixels = 0;
  uint32_t* rows = (uint32_t*)m_alloc_debug(4 * (size_t)h, "shp_t:rows");
  if (!rows) return 0;
  for (int y = 0; y < h; y++) {
    rows[y] = (uint32_t)q;
    // The run count stands before the runs but is known after them, so its place is kept free and
    // filled at the end of the row.
    size_t count_at = q;
    q += 4;
    uint32_t n_runs = 0;
    int x = 0;
    // Runs at least once, so a blank row gets its one run. For five two-byte pixels with the third
    // and fourth visible, it writes skip 4, length 2 and then skip 2, length 0 for the trailing
    // gap.
    do {
      int s = x;
      while (x < w && !visible(x, y)) x++;
      int b = x;
      while (x < w && visible(x, y)) x++;
      P32(d + q, (uint32_t)((b - s) * bytes));
      P32(d + q + 4, (uint32_t)(x - b));
      q += 8;
      for (int i = b; i < x; i++, q += bytes) store(i, y, d + q);
      pixels += (uint32_t)(x - b);
      n_runs++;
    } while (x < w);
    P32(d + count_at, n_runs);
    runs += n_runs;
  }
  P32(d + 42, (uint32_t)q);
  for (int y = 0; y < h; y++, q += 4) P32(d + q, rows[y]);
  m_free(rows);
  *runs_out = runs;
  *pixels_out = pixels;
  return q;
}

// Takes over the scratch and frees it in either case. The result is a copy cut to the real size,
// or null without memory.
uint8_t* Finish(uint8_t* scratch, size_t size) {
  P32(scratch, (uint32_t)size);
  uint8_t* r = (uint8_t*)m_alloc_debug(size, "shp_t:ShapeHeader");
  if (r) std::memcpy(r, scratch, size);
  m_free(scratch);
  return r;
}

// Writes bytes 4 to 29, with the box stored twice. The record size is left to Finish and the run
// count to Grab.
void Header(uint8_t* d, int minx, int miny, int w, int h, int a1x, int a1y, int a2x, int a2y, int fmt, int mode) {
  P16(d + 4, minx);
  P16(d + 6, w);
  P16(d + 8, miny);
  P16(d + 10, h);
  d[12] = (uint8_t)fmt;
  d[13] = (uint8_t)mode;
  P16(d + 14, minx);
  P16(d + 16, miny);
  P16(d + 18, w);
  P16(d + 20, h);
  P16(d + 22, a1x);
  P16(d + 24, a1y);
  P16(d + 26, a2x);
  P16(d + 28, a2y);
}

}  // namespace

namespace {

// One grab of the family: bpp is the picture's (checked by the caller).
uint8_t* Grab(int x, int y, int width, int height, shp_Picture* pic, int mode, int runs) {
  // The rectangle must lie wholly inside the picture; it is refused rather than cut.
  if (!pic || !pic->pixels || width < 1 || height < 1 || x < 0 || y < 0 || x + width > pic->width ||
      y + height > pic->height)
    return nullptr;
  int bpp = pic->bpp;
  int bytes = bpp / 8;
  uint8_t* base = pic->pixels + ((size_t)y * pic->width + x) * bytes;
  // Rows are taken to follow each other without padding, pic->width pixels apart.
  auto at = [&](int cx, int cy) { return base + ((size_t)cy * pic->width + cx) * bytes; };
  const uint8_t* tr = shp_TransparentRGB;
  auto rgb_of = [&](const uint8_t* p, uint8_t out[3]) {
    if (bpp == 24) std::memcpy(out, p, 3);
    else if (bpp == 8 && pic->palette) std::memcpy(out, pic->palette + 3 * p[0], 3);
    else out[0] = out[1] = out[2] = 0;
  };
  // This writes into the caller's picture, as the marker step below does too.
  if (bpp == 8) {
    // Pixels in the transparent colour become index 0.
    for (int cy = 0; cy < height; cy++)
      for (int cx = 0; cx < width; cx++) {
        uint8_t c[3];
        rgb_of(at(cx, cy), c);
        if (pic->palette && std::memcmp(c, tr, 3) == 0) *at(cx, cy) = 0;
      }
  }
  uint16_t tr16 = (uint16_t)dd_MakeColor(tr[0], tr[1], tr[2]);
  // For 16-bit pictures the box counts pixels other than 0, while run_visible compares with the
  // packed transparent colour. The two agree when that colour packs to 0.
  auto box_visible = [&](int cx, int cy) {
    const uint8_t* p = at(cx, cy);
    if (bpp == 24) return std::memcmp(p, tr, 3) != 0;
    if (bpp == 16) return U16(p) != 0;
    return p[0] != 0;
  };
  // The limits start crossed over, so the first visible pixel sets all four, and maxx stays -1
  // when there is none.
  int minx = width, miny = height, maxx = -1, maxy = -1;
  for (int cy = 0; cy < height; cy++)
    for (int cx = 0; cx < width; cx++)
      if (box_visible(cx, cy)) {
        if (cx < minx) minx = cx;
        if (cx > maxx) maxx = cx;
        if (cy < miny) miny = cy;
        if (cy > maxy) maxy = cy;
      }
  // A blank picture becomes a shape of 1 x 1.
  if (maxx < 0) minx = miny = maxx = maxy = 0;
  // Without markers the anchors are two opposite corners of the box. The box was measured before
  // markers are removed, so a marker pixel can widen it.
  int a1x = minx, a1y = miny, a2x = maxx, a2y = maxy;
  // rgb_of gives no colours for 16-bit pixels, so no markers are looked for there.
  if (bpp != 16) {
    // The markers: pure red for the first anchor, pure blue for the second
    // (the last one met wins); both become transparent.
    static const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    for (int cy = 0; cy < height; cy++)
      for (int cx = 0; cx < width; cx++) {
        uint8_t c[3];
        rgb_of(at(cx, cy), c);
        bool is_red = std::memcmp(c, red, 3) == 0, is_blue = std::memcmp(c, blue, 3) == 0;
        if (!is_red && !is_blue) continue;
        if (is_red) { a1x = cx; a1y = cy; }
        else { a2x = cx; a2y = cy; }
        if (bpp == 24) std::memcpy(at(cx, cy), tr, 3);
        else *at(cx, cy) = 0;
      }
  }
  // The size counts from the corner of the grabbed rectangle, not from minx. Visible columns 3 to
  // 7 give a width of 8 with minx 3, and the left three columns are stored as a skip.
  int w = maxx + 1, h = maxy + 1;
  int fmt = bpp == 8 ? SHP_FMT_INDEX : bpp == 16 ? SHP_FMT_DISPLAY : SHP_FMT_RGB;
  // Room for the worst case: a run per pixel and the row table.
  size_t scratch_size = ((size_t)w * 12 + 24) * h + SHP_RECORD_HEADER;
  const char* tag = bpp == 24 ? (runs ? "shp_t:GrabBit24:ShapeHeader" : "shp_t:GrabBit24NoRS:ShapeHeader")
                              : bpp == 16 ? "shp_t:GrabBit8:ShapeHeader" : "d2:shp:_GrabBit8:ShapeHeader";
  // A row needs at most 8 + 3 bytes for each pixel, 8 for a trailing empty run, 4 for its count
  // and 4 for its table entry, which stays below w * 12 + 24.
  uint8_t* d = (uint8_t*)m_alloc_debug(scratch_size, tag);
  if (!d) return nullptr;
  Header(d, minx, miny, w, h, a1x, a1y, a2x, a2y, fmt, mode);
  if (!runs) {
    size_t q = SHP_RECORD_HEADER;
    for (int cy = 0; cy < h; cy++, q += (size_t)w * bytes) std::memcpy(d + q, at(0, cy), (size_t)w * bytes);
    // -1 in place of a run count marks a plain record; drawing then reads the rows by width alone.
    P32(d + 38, (uint32_t)-1);
    return Finish(d, q);
  }
  auto run_visible = [&](int cx, int cy) {
    const uint8_t* p = at(cx, cy);
    if (bpp == 24) return std::memcmp(p, tr, 3) != 0;
    if (bpp == 16) return U16(p) != tr16;
    return p[0] != 0;
  };
  uint32_t n_runs = 0, n_pixels = 0;
  size_t q = WriteRuns(d, w, h, bytes, run_visible,
                       [&](int cx, int cy, uint8_t* out) { std::memcpy(out, at(cx, cy), (size_t)bytes); }, &n_runs,
                       &n_pixels);
  if (!q) {
    m_free(d);
    return nullptr;
  }
  P32(d + 38, n_runs);
  P32(d + 46, n_pixels);
  return Finish(d, q);
}

}  // namespace

// A null picture or another depth gives null. The caller owns the returned record and frees it
// with m_free.
uint8_t* _GrabBit8(int x, int y, int width, int height, shp_Picture* pic, int mode) {
  return pic && pic->bpp == 8 ? Grab(x, y, width, height, pic, mode, 1) : nullptr;
}
uint8_t* GrabBit16(int x, int y, int width, int height, shp_Picture* pic, int mode) {
  return pic && pic->bpp == 16 ? Grab(x, y, width, height, pic, mode, 1) : nullptr;
}
uint8_t* GrabBit16NoRS(int x, int y, int width, int height, shp_Picture* pic, int mode) {
  return pic && pic->bpp == 16 ? Grab(x, y, width, height, pic, mode, 0) : nullptr;
}
uint8_t* GrabBit24(int x, int y, int width, int height, shp_Picture* pic, int mode) {
  return pic && pic->bpp == 24 ? Grab(x, y, width, height, pic, mode, 1) : nullptr;
}
uint8_t* GrabBit24NoRS(int x, int y, int width, int height, shp_Picture* pic, int mode) {
  return pic && pic->bpp == 24 ? Grab(x, y, width, height, pic, mode, 0) : nullptr;
}

uint8_t* shp_GrabShape(int x, int y, int width, int height, shp_Picture* pic, int mode, int runs) {
  if (!pic) return nullptr;
  switch (pic->bpp) {
    case 8: return runs ? _GrabBit8(x, y, width, height, pic, mode) : nullptr;   // no plain one-byte shapes
    case 16: return runs ? GrabBit16(x, y, width, height, pic, mode) : GrabBit16NoRS(x, y, width, height, pic, mode);
    case 24: return runs ? GrabBit24(x, y, width, height, pic, mode) : GrabBit24NoRS(x, y, width, height, pic, mode);
    default: return nullptr;
  }
}

// ------------------------------------------------------------ drawing

namespace {

// Returns 1 for more than a drawn shape: records skipped for their format, or a surface that
// cannot be drawn on, also count as done. 0 covers drawing being off, no shape, or a run shape
// beside the clip rectangle.
int ShowWithMode(int x, int y, gfx_Surface* surface, const uint8_t* s, int mode) {
  if (shp_NoDrawing || !s) return 0;
  int w = U16(s + 6), h = U16(s + 10), fmt = s[12];
  shp_LastWidth = w;
  shp_LastHeight = h;
  Clip c;
  bool can = ClipOf(surface, &c);
  if (I32(s + 38) == -1) {
    if (fmt == SHP_FMT_RGB) return 1;
    if (fmt != SHP_FMT_DISPLAY) return 0;
    if (!can) return 1;
    // In the other modes a plain shape leaves the surface unchanged.
    if (mode != SHP_MODE_COPY && mode != SHP_MODE_DARKEN && mode != SHP_MODE_BRIGHTEN) return 1;
    for (int r = 0; r < h; r++) {
      int py = y + r;
      if (py < c.t || py >= c.b) continue;
      const uint8_t* row = s + SHP_RECORD_HEADER + (size_t)r * w * 2;
      for (int i = 0; i < w; i++) {
        int px = x + i;
        if (px < c.l || px >= c.r) continue;
        uint16_t v = U16(row + 2 * i);
        // Zero is the transparent colour of plain shapes. Run shapes leave transparency to their
        // skips and have no such test.
        if (v) Put(Pixel(surface, px, py), v, mode);
      }
    }
    return 1;
  }
  // A rough test by columns alone. A shape that merely touches an edge passes and is cut pixel by
  // pixel below.
  if (!(x <= shp_ClipRight && x + w >= shp_ClipLeft)) return 0;
  if (fmt == SHP_FMT_RGB) return 1;
  if (!can) return 1;
  int b = BytesOf(fmt);
  // When all columns fit, the test for each pixel is dropped and copied runs can move in one
  // piece.
  bool inside = x >= c.l && x + w <= c.r;
  // Just the rows within the clip rectangle are visited. With y = -10, a clip from 0 to 30 and a
  // height of 50, these are rows 10 to 39; the row table finds row 10 without walking the ones
  // above.
  int r0 = c.t - y > 0 ? c.t - y : 0;
  int r1 = c.b - y < h ? c.b - y : h;
  uint32_t table = U32(s + 42);
  for (int r = r0; r < r1; r++) {
    const uint8_t* p = s + U32(s + table + 4 * r);
    uint32_t n_runs = U32(p);
    p += 4;
    int col = 0;
    uint16_t* row = Pixel(surface, 0, y + r);
    for (uint32_t k = 0; k < n_runs; k++) {
      col += (int)(U32(p) / (uint32_t)b);
      int n = (int)U32(p + 4);
      p += 8;
      if (b == 2 && inside && mode == SHP_MODE_COPY) {
        // Copied runs move whole: the bank check keeps them inside the shape.
        std::memcpy(row + x + col, p, (size_t)n * 2);
        p += (size_t)n * 2;
        col += n;
        continue;
      }
      for (int i = 0; i < n; i++, p += b) {
        int px = x + col + i;
        if (!inside && (px < c.l || px >= c.r)) continue;
        uint16_t v;
        if (b == 1) {
          // The table must belong to this bank. BankShape sees to that, while a direct call of
          // shp_ShowShape uses the colours of the bank looked up last.
          v = s_IndexColours[*p];
          // One-byte shapes know copying and darkening.
          Put(row + px, v, mode == SHP_MODE_DARKEN ? SHP_MODE_DARKEN : SHP_MODE_COPY);
          continue;
        }
        v = U16(p);
        Put(row + px, v, mode);
      }
      col += n;
    }
  }
  return 1;
}

void UseBankColours(const uint8_t* bank) {
  if (bank[52] != SHP_FMT_INDEX) return;
  // The table is kept while both palette and display format are the same, so drawing many shapes
  // of one bank converts its colours once.
  if (s_IndexFormat == dd_FormatCode && std::memcmp(s_IndexPalette, bank + 1093, sizeof s_IndexPalette) == 0) return;
  for (int i = 0; i < 256; i++) {
    const uint8_t* e = bank + 1093 + 4 * i;
    s_IndexColours[i] = (uint16_t)dd_MakeColor(e[0], e[1], e[2]);
  }
  std::memcpy(s_IndexPalette, bank + 1093, sizeof s_IndexPalette);
  s_IndexFormat = dd_FormatCode;
}

uint8_t* BankShape(uint8_t* bank, int n) {
  if (!bank || n < 0 || n >= U16(bank + 42)) {
    if (bank) {
      char trace[128];
      snprintf(trace, sizeof trace, "shp_ShowShapeFromBank:Shapenr is invalidate! Bank:%s", BankName(bank));
      (void)trace;
    }
    return nullptr;
  }
  // Must come before the shape is drawn, as a one-byte record does not carry its palette.
  UseBankColours(bank);
  return shp_GetShape(bank, n);
}

}  // namespace

int shp_ShowShape(int x, int y, gfx_Surface* surface, const uint8_t* shape) {
  if (!shape) return 0;
  // The mode comes from the record itself; values above the known ones are drawn as plain copies.
  return ShowWithMode(x, y, surface, shape, shape[13] > SHP_MODE_FILL ? (int)SHP_MODE_COPY : (int)shape[13]);
}

int shp_ShowShapeFromBank(int x, int y, gfx_Surface* surface, uint8_t* bank, int n) {
  uint8_t* s = BankShape(bank, n);
  if (!s) return 0;
  // The result is dropped: for the caller 1 means the shape exists, even if it was clipped away.
  shp_ShowShape(x, y, surface, s);
  return 1;
}

int shp_ShowShapeFromBankMode2(int x, int y, gfx_Surface* surface, uint8_t* bank, int n) {
  uint8_t* s = BankShape(bank, n);
  if (!s) return 0;
  // Overrides the mode stored in the shape; shp_DrawAnimation uses this for shadows.
  ShowWithMode(x, y, surface, s, SHP_MODE_DARKEN);
  return 1;
}

int shp_ShowShapeFromBankMode3(int x, int y, gfx_Surface* surface, uint8_t* bank, int n) {
  uint8_t* s = BankShape(bank, n);
  if (!s) return 0;
  ShowWithMode(x, y, surface, s, SHP_MODE_BRIGHTEN);
  return 1;
}

int shp_ShowShapeFromBankMode5(int x, int y, gfx_Surface* surface, uint8_t* bank, int n) {
  uint8_t* s = BankShape(bank, n);
  if (!s) return 0;
  // Paints the shape's outline in shp_FillColour. One-byte shapes fall back to copying, and plain
  // shapes are not drawn in this mode.
  ShowWithMode(x, y, surface, s, SHP_MODE_FILL);
  return 1;
}

// Shrinks by leaving pixels out. A factor of -2 keeps every second row and column; factors of -1
// and above draw nothing and return 1.
int shp_ShowShapeFromBankScaled(int x, int y, gfx_Surface* surface, uint8_t* bank, int n, int factor, int brighten) {
  uint8_t* s = BankShape(bank, n);
  if (!s) return 0;
  if (shp_NoDrawing) return 0;
  if (s[12] == SHP_FMT_INDEX) return 0;
  if (s[12] == SHP_FMT_RGB || factor >= 0 || I32(s + 38) == -1) return 1;
  int g = -factor;
  if (g < 2) return 1;
  int w = U16(s + 6), h = U16(s + 10);
  // Rounded up, since column 0 is kept: a width of 7 at a step of 3 keeps columns 0, 3 and 6, so 3
  // pixels.
  int rw = (w + g - 1) / g, rh = (h + g - 1) / g;
  // A picture that reaches past the right clip edge is dropped whole, while one across the left
  // edge is cut pixel by pixel below.
  if (x + rw > shp_ClipRight || x + rw <= shp_ClipLeft) return 0;
  Clip c;
  if (!ClipOf(surface, &c)) return 1;
  uint32_t table = U32(s + 42);
  for (int r = 0; r < h; r += g) {
    int py = y + r / g;
    if (py < c.t) continue;
    // py just grows, so no later row can be visible.
    if (py >= c.b) break;
    const uint8_t* p = s + U32(s + table + 4 * r);
    uint32_t n_runs = U32(p);
    p += 4;
    int col = 0;
    uint16_t* row = Pixel(surface, 0, py);
    for (uint32_t k = 0; k < n_runs; k++) {
      col += (int)(U32(p) / 2);
      int cnt = (int)U32(p + 4);
      p += 8;
      for (int i = 0; i < cnt; i++, p += 2) {
        // The phase is the shape's column, so it carries across runs.
        int sc = col + i;
        // At a step of 3, a run over columns 4 to 7 keeps column 6 alone, drawn at x + 2. Starting
        // the count anew in each run would shift pixels between rows.
        if (sc % g) continue;
        int px = x + sc / g;
        if (px < c.l || px >= c.r) continue;
        Put(row + px, U16(p), brighten ? SHP_MODE_BRIGHTEN : SHP_MODE_COPY);
      }
      col += cnt;
    }
  }
  shp_LastWidth = rw;
  shp_LastHeight = rh;
  return 1;
}

// Draws a run shape in shades of grey, whatever mode it stores. One-byte shapes give 0; plain ones
// are left undrawn and give 1.
int shp_ShowShapeFromBankFast(int x, int y, gfx_Surface* surface, uint8_t* bank, int n) {
  uint8_t* s = BankShape(bank, n);
  if (!s) return 0;
  if (s[12] == SHP_FMT_INDEX) return 0;
  if (shp_NoDrawing || s[12] != SHP_FMT_DISPLAY || I32(s + 38) == -1) return 1;
  Clip c;
  if (!ClipOf(surface, &c)) return 1;
  int h = U16(s + 10);
  uint32_t table = U32(s + 42);
  for (int r = 0; r < h; r++) {
    int py = y + r;
    if (py < c.t || py >= c.b) continue;
    const uint8_t* p = s + U32(s + table + 4 * r);
    uint32_t n_runs = U32(p);
    p += 4;
    int col = 0;
    uint16_t* row = Pixel(surface, 0, py);
    for (uint32_t k = 0; k < n_runs; k++) {
      col += (int)(U32(p) / 2);
      int cnt = (int)U32(p + 4);
      p += 8;
      for (int i = 0; i < cnt; i++, p += 2) {
        int px = x + col + i;
        if (px < c.l || px >= c.r) continue;
        uint8_t rr, gg, bb;
        dd_SplitColor(U16(p), &rr, &gg, &bb);
        // The weights add up to 0.99, so the result stays within eight bits: white gives 102 +
        // 150.45, cut to 252.
        int grey = (int)((rr + bb) * 0.2 + gg * 0.59);
        row[px] = (uint16_t)dd_MakeColor(grey, grey, grey);
      }
      col += cnt;
    }
  }
  return 1;
}

// Halves the brightness of a rectangle in place, so a second call on the same area darkens it
// again.
void shp_DarkenRect(int x, int y, int width, int height, gfx_Surface* surface) {
  if (!surface || !surface->pixels || (surface->bpp != 16 && surface->bpp != 15)) return;
  if (y < shp_ClipTop) {
    // The height shrinks by as much as the top moves down, which keeps the bottom edge where it
    // was.
    height -= shp_ClipTop - y;
    y = shp_ClipTop;
  }
  if (y + height >= shp_ClipBottom) height = shp_ClipBottom - y - 1;
  // Kept inside the surface as well.
  if (y < 0) {
    height += y;
    y = 0;
  }
  if (y + height > surface->height) height = surface->height - y;
  if (x < 0) {
    width += x;
    x = 0;
  }
  int right = surface->width < surface->row_length ? surface->width : surface->row_length;
  if (x + width > right) width = right - x;
  // The cuts above can leave zero or negative sizes when the rectangle lies outside.
  if (width < 1 || height < 1) return;
  for (int r = 0; r < height; r++) {
    uint16_t* p = Pixel(surface, x, y + r);
    for (int i = 0; i < width; i++) p[i] = Halve(p[i]);
  }
}

// ------------------------------------------------------------ animation

int shp_OpenAnimation(int x, int y, uint8_t* bank, int flags) {
  // The slot keeps the pointer and no copy, so the bank must live until the slot is closed.
  if (!bank) return -1;
  for (int i = 0; i < SHP_ANIM_SLOTS; i++) {
    shp_AnimSlot& a = shp_AnimSlots[i];
    if (a.bank) continue;
    a.bank = bank;
    a.x = (int16_t)x;
    a.y = (int16_t)y;
    a.frame = 0;
    a.elapsed = 0;
    uint32_t ft = U32(bank + 62);
    // Starts with the shape of the first frame, or with shape 0 when the bank has no frames.
    a.shape = (uint16_t)(ft && U16(bank + 67) ? bank[ft] : 0);
    a.shadow = flags & 1;
    return i;
  }
  return -1;
}

void shp_CloseAnimation(int slot) {
  // Other numbers are ignored, so the -1 of a failed open may be passed in.
  if (slot >= 0 && slot < SHP_ANIM_SLOTS) shp_AnimSlots[slot] = {};
}

void shp_AnimateBanks() {
  uint32_t now = tb_Ticks3;
  // Several calls within one tick advance the animations once.
  if (now == s_LastTicks3) return;
  // The unsigned difference stays right when the tick counter wraps. Eight bits are kept, so a gap
  // of 300 ticks counts as 44.
  uint8_t step = (uint8_t)(now - s_LastTicks3);
  s_LastTicks3 = now;
  for (int i = 0; i < SHP_ANIM_SLOTS; i++) {
    shp_AnimSlot& a = shp_AnimSlots[i];
    // A negative frame marks an animation that has ended on its last picture; it stays open and is
    // still drawn.
    if (!a.bank || a.frame < 0) continue;
    uint32_t ft = U32(a.bank + 62);
    int frames = U16(a.bank + 67);
    if (!ft || frames < 1) continue;
    a.elapsed = (uint8_t)(a.elapsed + step);
    const uint8_t* f = a.bank + ft + 8 * a.frame;
    // Byte 1 is the frame's duration, and the frame changes once the elapsed ticks exceed it: a
    // value of 4 changes on the fifth tick. A call moves on by one frame at most, and ticks left
    // over are dropped.
    if (a.elapsed <= f[1]) continue;
    a.elapsed = 0;
    int next = a.frame + 1;
    if (next >= frames) {
      // How the bank ends its animation: 1 holds the last frame, 3 frees the slot, other values
      // start over.
      int end = a.bank[66];
      if (end == 1) {
        a.frame = -1;
        a.shape = a.bank[ft + 8 * (frames - 1)];
      } else if (end == 3) {
        shp_CloseAnimation(i);
      } else {
        a.frame = 0;
        a.shape = a.bank[ft];
      }
      continue;
    }
    a.frame = (int8_t)next;
    a.shape = a.bank[ft + 8 * next];
  }
}

int shp_DrawAnimation(int slot, gfx_Surface* surface) {
  if (slot < 0 || slot >= SHP_ANIM_SLOTS || !shp_AnimSlots[slot].bank) return 0;
  shp_AnimSlot& a = shp_AnimSlots[slot];
  // The shadow is the same shape darkened, six pixels right and down, and comes first so that the
  // picture covers it.
  if (a.shadow) shp_ShowShapeFromBankMode2(a.x + 6, a.y + 6, surface, a.bank, a.shape);
  return shp_ShowShapeFromBank(a.x, a.y, surface, a.bank, a.shape);
}

// ------------------------------------------------------------ bank records

shp_ShapeBank* shp_CreateShapeBank(const uint8_t* raw, size_t size) {
  if (!shp_CheckBank(raw, size, "shp_CreateShapeBank()")) return nullptr;
  // The caller keeps raw. A private copy is needed because NewBank may free its input and the
  // shape records point into the bytes for the bank's whole life.
  uint8_t* copy = (uint8_t*)m_alloc_debug(size, "shp:shp_CreateShapeBank:raw");
  if (!copy) {
    err_Message("shp_CreateShapeBank(): out of memory for the bank");
    return nullptr;
  }
  std::memcpy(copy, raw, size);
  uint8_t* bytes = copy;
  if (U32(copy + 48) != 0) {
    // On success the copy is either returned unchanged or already freed; on null it is still ours
    // and is freed here.
    bytes = NewBank(copy, SHP_FMT_DISPLAY, 0);
    if (!bytes) {
      m_free(copy);
      err_Message("shp_CreateShapeBank(): out of memory converting the bank");
      return nullptr;
    }
  }
  // Read from the converted bytes, since shapes that could not be converted are missing there.
  int count = U32(bytes + 48) ? U16(bytes + 42) : 0;
  shp_ShapeBank* bank = (shp_ShapeBank*)m_alloc_debug(sizeof(shp_ShapeBank), "shp:shp_CreateShapeBank:bank");
  shp_Shape** shapes =
      count ? (shp_Shape**)m_alloc_debug(sizeof(shp_Shape*) * (size_t)count, "shp:shp_CreateShapeBank:shapes") : nullptr;
  bool ok = bank && (shapes || !count);
  if (ok) {
    std::memset(bank, 0, sizeof *bank);
    if (shapes) std::memset(shapes, 0, sizeof(shp_Shape*) * (size_t)count);
    // From here on the bank record owns the bytes and shp_FreeShapeBank releases them.
    bank->rle = bytes;
    bank->shapes = shapes;
    bank->count = (uint16_t)count;
    for (int k = 0; k < count && ok; k++) {
      shp_Shape* sh = (shp_Shape*)m_alloc_debug(sizeof(shp_Shape), "shp:shp_CreateShapeBank:shape");
      if (!sh) {
        ok = false;
        break;
      }
      std::memset(sh, 0, sizeof *sh);
      const uint8_t* rec = shp_GetShape(bytes, k);
      sh->x_offset = (int16_t)U16(rec + 4);
      sh->width = U16(rec + 6);
      sh->y_offset = (int16_t)U16(rec + 8);
      sh->height = U16(rec + 10);
      std::memcpy(sh->refpoints, rec + 14, 24);
      // Points into the bank's bytes and is not freed by itself.
      sh->rle = rec;
      shapes[k] = sh;
      if (sh->width > bank->max_width) bank->max_width = sh->width;
      if (sh->height > bank->max_height) bank->max_height = sh->height;
    }
  }
  if (!ok) {
    if (bank) {
      bank->count = (uint16_t)count;
      shp_FreeShapeBank(bank);
    } else {
      if (shapes) m_free(shapes);
      m_free(bytes);
    }
    err_Message("shp_CreateShapeBank(): out of memory for the shape records");
    return nullptr;
  }
  return bank;
}

// Close animations of this bank first: their slots hold its bytes, and shp_AnimateBanks would read
// them after they are freed.
void shp_FreeShapeBank(shp_ShapeBank* bank) {
  if (!bank) return;
  for (int k = 0; bank->shapes && k < bank->count; k++)
    if (bank->shapes[k]) m_free(bank->shapes[k]);
  if (bank->shapes) m_free(bank->shapes);
  if (bank->rle) m_free(bank->rle);
  m_free(bank);
}

// The shape stays the bank's property and is gone once the bank is freed.
shp_Shape* shp_GetBankShape(shp_ShapeBank* bank, int n) {
  if (!bank || n < 0 || n >= bank->count) return nullptr;
  return bank->shapes[n];
}

// The entries from here on take the bank record and hand its converted bytes to the functions of
// the same job above; a null bank counts as no such shape.
int shp_ShowShapeFromBank(int x, int y, gfx_Surface* surface, shp_ShapeBank* bank, int n) {
  return bank ? shp_ShowShapeFromBank(x, y, surface, bank->rle, n) : 0;
}
int shp_ShowShapeFromBankDark(int x, int y, gfx_Surface* surface, shp_ShapeBank* bank, int n) {
  return bank ? shp_ShowShapeFromBankMode2(x, y, surface, bank->rle, n) : 0;
}
int shp_ShowShapeFromBankBright(int x, int y, gfx_Surface* surface, shp_ShapeBank* bank, int n) {
  return bank ? shp_ShowShapeFromBankMode3(x, y, surface, bank->rle, n) : 0;
}
int shp_ShowShapeFromBankColour(int x, int y, gfx_Surface* surface, shp_ShapeBank* bank, int n) {
  return bank ? shp_ShowShapeFromBankMode5(x, y, surface, bank->rle, n) : 0;
}
int shp_OpenAnimation(int x, int y, shp_ShapeBank* bank, int flags) {
  return bank ? shp_OpenAnimation(x, y, bank->rle, flags) : -1;
}
