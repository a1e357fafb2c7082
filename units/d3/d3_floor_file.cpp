// The floor block of scene files: read at the file's version into a floor
// description and the floor made from it, written back at the version the
// engine writes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bio.h"
#include "d3.h"
#include "d3fl.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"

namespace {
// A string of the file: up to its NUL, keeping what fits (the rest of an
// over-long string is dropped). False when the file ends first.
bool ReadString(t_vfs_file* f, char* out, int size) {
  // The loop runs to the NUL even when the buffer is full, so the file position ends just past the
  // string whatever its length. With size 8, a ten-character string keeps its first seven
  // characters and a terminator. size must be at least 1, since out[i] is written on both exits.
  int i = 0;
  for (;;) {
    int c = vfs_fgetc(f);
    if (c < 0) {
      out[i] = 0;
      return false;
    }
    if (c == 0) break;
    if (i < size - 1) out[i++] = (char)c;
  }
  out[i] = 0;
  return true;
}

// Moves forward by reading and discarding in pieces of at most 4096 bytes; 10000 bytes take 4096,
// 4096 and 1808 when every read is full. A short read just shortens the remainder, while zero or a
// negative result fails.
bool Skip(t_vfs_file* f, int64_t bytes) {
  uint8_t buf[4096];
  while (bytes > 0) {
    int r = vfs_fread(buf, 1, (int)std::min<int64_t>(bytes, sizeof buf), f);
    if (r <= 0) return false;
    bytes -= r;
  }
  return true;
}

// MAP_SKIPPED means there is no data but the file stands just past the array, so reading can go
// on. After MAP_BROKEN the position can't be relied on and the whole block has to be given up.
enum MapResult { MAP_OK, MAP_SKIPPED, MAP_BROKEN };

// A counted array of rows x row_length bytes. One of another shape is
// skipped (the floor then takes that map from its bitmap); one that claims
// more than the file holds breaks the block.
MapResult ReadArray(t_vfs_file* f, int rows, int row_length, uint8_t** out) {
  *out = nullptr;
  int32_t count = 0, size = 0;
  if (bio_rd_int(f, &count) != 4 || bio_rd_int(f, &size) != 4) return MAP_BROKEN;
  // The product is taken in 64 bits, so two large counts can't wrap round to a small size. A
  // negative left turns off the comparison with the rest of the file.
  const int64_t bytes = (int64_t)count * size, left = vfs_Remaining(f);
  if (count < 0 || size < 0 || bytes > 0x7FFFFFFF || (left >= 0 && bytes > left)) return MAP_BROKEN;
  if (count != rows || size != row_length) {
    err_Message("bio_rd_array_quick: Tried to load invalid array-sizes...");
    return Skip(f, bytes) ? MAP_SKIPPED : MAP_BROKEN;
  }
  // An array of zero bytes with the expected shape is a floor without stored maps: nothing is
  // allocated and *out stays null.
  if (!bytes) return MAP_SKIPPED;
  uint8_t* data = (uint8_t*)m_alloc_debug((size_t)bytes, "d3_fl:ReadFloor");
  if (!data) return MAP_BROKEN;
  if (vfs_fread(data, 1, (int)bytes, f) != (int)bytes) {
    m_free(data);
    return MAP_BROKEN;
  }
  *out = data;
  return MAP_OK;
}

// The overloads turn byte counts into success or failure, so reads can be chained with ||. The
// chain also fixes the order of the fields and stops at the first failure.
bool Rd(t_vfs_file* f, uint8_t* b) { return bio_rd_byte(f, b) == 1; }
bool Rd(t_vfs_file* f, int32_t* v) { return bio_rd_int(f, v) == 4; }
bool Rd(t_vfs_file* f, float* v) { return bio_rd_int(f, v) == 4; }

// Frees the description, so d must not be touched afterwards. Callers write "return Broken(...),
// nullptr", where the comma runs this first and then yields the null pointer.
bool Broken(d3_FloorDesc* d, const char* what) {
  err_Messagef("d3_ReadFloor(): the floor block is broken (%s)", what);
  d3fl_FreeDesc(d);
  return false;
}

bool ReadRegion(t_vfs_file* f, uint32_t v, d3_FloorWaterRegion* r) {
  memset(r, 0, sizeof *r);
  uint8_t reserved, fmt, tflag, alpha, spare, b0, b1;
  if (!ReadString(f, r->TextureName, sizeof r->TextureName)) return false;
  if (!Rd(f, &reserved) || !Rd(f, &fmt) || !Rd(f, &tflag) || !Rd(f, &alpha) || !Rd(f, &spare) || !Rd(f, &b0) ||
      !Rd(f, &b1))
    return false;
  // The masks keep later packing within its bits: the caller builds FormatBits << 2 | TextureFlag,
  // so 5 and 1 give 21. Flags joins two stored bytes, b0 as bit 0 and b1 as bit 1; b0 = 0 and b1 =
  // 1 give 2. d3_WriteFloor splits them again.
  r->FormatBits = fmt & 15;
  r->TextureFlag = tflag & 1;
  r->Alpha = alpha;
  r->Spare = spare;
  r->Flags = (uint8_t)((b0 & 1) | (b1 & 1) << 1);
  // Stands for files below 0x3A6C00B6, which don't store this value; newer ones overwrite it.
  r->ViewAlpha = 63.0f;
  if (v >= 0x3A6C00B6 && !Rd(f, &r->ViewAlpha)) return false;
  if (!Rd(f, &r->USpeed) || !Rd(f, &r->VSpeed)) return false;
  for (float& p : r->PhaseSpeed) {
    if (!Rd(f, &p)) return false;
    // Phase speeds of older files are scaled to a third, so a stored 0.3 becomes about 0.1.
    if (v < 0x3A6C00AC) p *= 0.33333334f;
  }
  for (float& a : r->Amplitude)
    if (!Rd(f, &a)) return false;
  // Older files leave SoundKind at the zero set by the memset above.
  if (v >= 0x3A6C00B9 && !Rd(f, &r->SoundKind)) return false;
  return true;
}
}  // namespace

// Frees the description with its maps and regions, and releases the texture of each counted
// region. FrameTexture starts as a second pointer to the same texture, so it isn't released
// separately. A null d is accepted.
void d3fl_FreeDesc(d3_FloorDesc* d) {
  if (!d) return;
  m_free(d->HeightData);
  m_free(d->WaterData);
  m_free(d->TextureData);
  if (d->WaterRegions)
    for (int i = 0; i < d->WaterRegionCount; i++)
      if (d->WaterRegions[i].Texture) d3ts_Release(d->WaterRegions[i].Texture);
  m_free(d->WaterRegions);
  m_free(d);
}

// Reads the block in file order, with the version deciding which fields exist. A null result with
// *read_whole true means only the floor is lost and the scene can be read further; with false the
// block broke off. On success it is false too, so test the pointer first. The caller frees the
// result with d3fl_FreeDesc.
d3_FloorDesc* d3fl_ReadDesc(t_vfs_file* f, uint32_t v, bool* read_whole) {
  if (read_whole) *read_whole = false;
  if (!f) return nullptr;
  if (v < 0x3A6C0009) {
    err_Message("Incompatible Floor-Versions... Sorry!");
    // Nothing more is read for the floor: the scene goes on without one.
    if (read_whole) *read_whole = true;
    return nullptr;
  }
  d3_FloorDesc* d = (d3_FloorDesc*)m_alloc_debug(sizeof(d3_FloorDesc), "d3_fl:FloorDesc");
  if (!d) return nullptr;
  if (!ReadString(f, d->Name, sizeof d->Name)) return Broken(d, "name"), nullptr;
  int32_t n = 0;
  bool maps_ok = true;   // false: the stored size is no size a floor may have
  if (d->Name[0] && v >= 0x3A6C00AD) {
    // Sizes up to four times the maximum are let through here so that their arrays can be read
    // past; maps_ok then rejects the floor at the end. The power-of-two test gives 0 for 64 & 63,
    // but 128 for 192 & 191.
    if (!Rd(f, &n) || n < 0 || n > D3FL_MAX_SIZE * 4) return Broken(d, "map size"), nullptr;
    // Size 0 stores no maps: the floor then reads its bitmaps.
    maps_ok = n == 0 || (n >= D3FL_MIN_SIZE && n <= D3FL_MAX_SIZE && (n & (n - 1)) == 0);
    if (ReadArray(f, n, n, &d->HeightData) == MAP_BROKEN) return Broken(d, "height map"), nullptr;
    if (v >= 0x3A6C00BB) {
      uint8_t* reserved = nullptr;
      // Read only to get past it; the contents are dropped at once.
      MapResult r = ReadArray(f, n, 4 * n, &reserved);
      m_free(reserved);
      if (r == MAP_BROKEN) return Broken(d, "reserved map"), nullptr;
    }
  }
  d->MapSize = n;
  if (v >= 0x3A6C00AA) {
    uint8_t water = 0;
    if (!Rd(f, &water)) return Broken(d, "water flag"), nullptr;
    if (water == 1) {
      int32_t R = 0;
      if (!Rd(f, &R) || R < 0 || R > 255) return Broken(d, "water region count"), nullptr;
      if (R > 0) {
        // Files below 0x3A6C00AD have water regions but no water map.
        if (v >= 0x3A6C00AD && ReadArray(f, n, n, &d->WaterData) == MAP_BROKEN)
          return Broken(d, "water map"), nullptr;
        d->WaterRegions = (d3_FloorWaterRegion*)m_alloc_debug(sizeof(d3_FloorWaterRegion) * R, "d3_fl:FloorDesc");
        if (!d->WaterRegions) return Broken(d, "out of memory"), nullptr;
        for (int i = 0; i < R; i++) {
          d3_FloorWaterRegion& r = d->WaterRegions[i];
          if (!ReadRegion(f, v, &r)) {
            // Only regions read completely are counted, so d3fl_FreeDesc never looks at entries
            // that were not filled in.
            d->WaterRegionCount = i;
            return Broken(d, "water region"), nullptr;
          }
          d->WaterRegionCount = i + 1;
          // The stored bits name the texture's animation speed and its
          // environment bit, in the places the texture stock reads them.
          const uint8_t format = (uint8_t)(r.FormatBits << 2 | r.TextureFlag);
          // A texture that can't be loaded doesn't break the block: Texture stays null and the
          // region keeps its name, which d3_WriteFloor then writes.
          if (r.TextureName[0] && (r.Texture = d3ts_Load(r.TextureName, 127, format, 0)) != nullptr)
            d3ts_Upload(r.Texture);
          r.FrameTexture = r.Texture;
          r.LastTick = 0;
        }
      }
    }
  }
  if (!ReadString(f, d->TextureInfoName, sizeof d->TextureInfoName)) return Broken(d, "texture map name"), nullptr;
  if (d->TextureInfoName[0] && v >= 0x3A6C00AD && ReadArray(f, n, n, &d->TextureData) == MAP_BROKEN)
    return Broken(d, "texture map"), nullptr;
  char ignored[256];
  // These names are no longer used but still have to be read past. Versions 0x3A6C000E and
  // 0x3A6C000F have both the old names and an origin.
  if (v <= 0x3A6C000F)
    for (int i = 0; i < 5; i++)
      if (!ReadString(f, ignored, sizeof ignored)) return Broken(d, "old names"), nullptr;
  const int names = v < 0x3A6C00B0 ? 6 : 8;
  for (int i = 0; i < names; i++)
    if (!ReadString(f, d->TextureNames[i], sizeof d->TextureNames[i])) return Broken(d, "texture names"), nullptr;
  if (!Rd(f, &d->Spacing) || !Rd(f, &d->HeightScale)) return Broken(d, "spacing"), nullptr;
  if (v <= 0x3A6C000F)
    for (int i = 0; i < 256; i++)
      if (!ReadString(f, ignored, sizeof ignored)) return Broken(d, "old names"), nullptr;
  if (v >= 0x3A6C000E) {
    if (bio_rd_vector(f, d->Origin) != 12) return Broken(d, "origin"), nullptr;
    d->HasOrigin = 1;
  }
  // Checked once the block is read, so the file stays in step for what follows.
  if (read_whole) *read_whole = !maps_ok || !std::isfinite(d->Spacing) || !(d->Spacing > 0) ||
                                !std::isfinite(d->HeightScale) ||
                                (d->HasOrigin && !(std::isfinite(d->Origin[0]) && std::isfinite(d->Origin[1]) &&
                                                   std::isfinite(d->Origin[2])));
  if (!maps_ok) {
    err_Messagef("d3_ReadFloor(): floor \"%s\": map size %d is not a power of two from %d to %d", d->Name, n,
                 D3FL_MIN_SIZE, D3FL_MAX_SIZE);
    d3fl_FreeDesc(d);
    return nullptr;
  }
  // Spacing must be finite and above zero, while a height scale of zero or below is accepted. The
  // same test has already set *read_whole, so the two conditions must be changed together.
  if (!std::isfinite(d->Spacing) || !(d->Spacing > 0) || !std::isfinite(d->HeightScale) ||
      (d->HasOrigin && !(std::isfinite(d->Origin[0]) && std::isfinite(d->Origin[1]) && std::isfinite(d->Origin[2])))) {
    err_Messagef("d3_ReadFloor(): floor \"%s\": spacing, height scale or origin out of range", d->Name);
    d3fl_FreeDesc(d);
    return nullptr;
  }
  return d;
}

// *broken becomes 1 only when the block could not be read through. A floor rejected for its
// values, or one that d3fl_Load can't make, gives null with *broken 0. The description is freed
// either way, after its name has been used in the message.
void* d3_ReadFloor(t_vfs_file* file, uint32_t version, int* broken) {
  bool read_whole = false;
  d3_FloorDesc* d = d3fl_ReadDesc(file, version, &read_whole);
  if (broken) *broken = !d && !read_whole;
  if (!d) return nullptr;
  d3_Floor* f = d3fl_Load(d);
  if (!f) err_Messagef("d3_ReadFloor(): the floor \"%s\" could not be made; the scene has no floor", d->Name);
  d3fl_FreeDesc(d);
  return f;
}

// Writes the fields in the order d3fl_ReadDesc expects from the newest version it knows; a change
// here needs its counterpart there. A failed write clears ok but doesn't stop the rest, and the
// result is 1 only if every write succeeded.
int d3_WriteFloor(t_vfs_file* file, void* floor) {
  const d3_Floor* f = (const d3_Floor*)floor;
  if (!file || !f) {
    err_Message("d3_WriteFloor(): no file or no floor");
    return 0;
  }
  const int n = f->Size;
  bool ok = bio_wr_string(file, f->Name) > 0;
  if (f->Name[0]) {
    ok &= bio_wr_int(file, (int32_t)n) == 4;
    ok &= bio_wr_array(file, n, n, f->Heights) >= 0;
    // Fills the reserved map, which the reader discards: n rows of 4 * n bytes, or 16384 bytes for
    // n = 64.
    std::vector<uint8_t> zeros((size_t)n * 4 * n, 0);
    ok &= bio_wr_array(file, 4 * n, n, zeros.data()) >= 0;
    // Water is stored only with both a map and at least one region; otherwise the flag is 0 and
    // neither follows.
    const bool water = f->Water && f->WaterRegionCount > 0 && f->WaterRegions;
    ok &= bio_wr_byte(file, water ? 1 : 0) == 1;
    if (water) {
      ok &= bio_wr_int(file, (int32_t)f->WaterRegionCount) == 4;
      ok &= bio_wr_array(file, n, n, f->Water) >= 0;
      for (int i = 0; i < f->WaterRegionCount; i++) {
        const d3_FloorWaterRegion& r = f->WaterRegions[i];
        const char* name = r.Texture ? r.Texture->Name : r.TextureName;
        ok &= bio_wr_string(file, name) > 0;
        // A region with a texture stores that texture's animation speed and
        // environment bit (what the reader hands back to the texture stock).
        const uint8_t fmt = r.Texture ? (uint8_t)(r.Texture->AnimSpeed & 15) : (uint8_t)(r.FormatBits & 15);
        const uint8_t env = r.Texture ? (uint8_t)((r.Texture->Flags & D3TS_ENVMAP) ? 1 : 0) : (uint8_t)(r.TextureFlag & 1);
        // Same order as the seven bytes in ReadRegion, starting with the reserved one. Flags of 2
        // is written as 0, then 1.
        const uint8_t bytes[7] = {0, fmt, env, r.Alpha, r.Spare, (uint8_t)(r.Flags & 1), (uint8_t)((r.Flags >> 1) & 1)};
        for (uint8_t b : bytes) ok &= bio_wr_byte(file, b) == 1;
        ok &= bio_wr_int(file, r.ViewAlpha) == 4;
        ok &= bio_wr_int(file, r.USpeed) == 4;
        ok &= bio_wr_int(file, r.VSpeed) == 4;
        for (float p : r.PhaseSpeed) ok &= bio_wr_int(file, p) == 4;
        for (float a : r.Amplitude) ok &= bio_wr_int(file, a) == 4;
        ok &= bio_wr_int(file, r.SoundKind) == 4;
      }
    }
  } else {
    // The reader expects the water flag even for a floor without a name, so a zero has to be
    // written here.
    ok &= bio_wr_byte(file, 0) == 1;
  }
  ok &= bio_wr_string(file, f->TextureInfoName) > 0;
  if (f->TextureInfoName[0]) ok &= bio_wr_array(file, n, n, f->TextureIndex) >= 0;
  for (const auto& name : f->TextureNames) ok &= bio_wr_string(file, name) > 0;
  // The reader takes these two values back as Spacing and HeightScale, in this order.
  ok &= bio_wr_int(file, f->ColumnStep[0]) == 4;
  ok &= bio_wr_int(file, f->HeightStep[1]) == 4;
  ok &= bio_wr_vector(file, f->Origin) == 12;
  if (!ok) err_Message("d3_WriteFloor(): the floor block could not be written");
  return ok ? 1 : 0;
}
