// The floor record: made from a description (maps stored in the scene file
// or read from the bitmaps below the stock folder's "boden/"), its diagonal
// choice per quad, its texture slots, its shading and the height query.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bmp.h"
#include "d3.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3fl.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"

// Builds a floor from a square grid of height bytes and answers height, lighting, distance and
// picking queries on it. d3fl_Load takes the maps from the description or from bitmaps, brings the
// texture slots into range and hands over to d3fl_InitMaps, which allocates the derived maps and
// builds the tiles. Columns run along x and rows along z, and neighbour lookups wrap through Mask,
// which needs a power-of-two side. d3fl_CalcLighting fills the Light bytes that d3fl_PointColour
// turns into colours. The short functions without a floor parameter act on d3_CurFloor.
extern float d3l_FalloffTable[1024];

char d3fl_LastTrace[256];

namespace {
uint8_t g_Mipmapping, g_DefaultMode;

// Traces of the floor build are kept, not shown: a scene without floor
// maps is normal for interiors.
__attribute__((format(printf, 1, 2))) void Trace(const char* fmt, ...) {
  // Each message replaces the one before and is cut to the buffer, so just the latest can be read.
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(d3fl_LastTrace, sizeof d3fl_LastTrace, fmt, ap);
  va_end(ap);
}

// A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64.
bool PowerOfTwoSize(int n) { return n >= D3FL_MIN_SIZE && n <= D3FL_MAX_SIZE && (n & (n - 1)) == 0; }

void MapPath(const char* base, const char* suffix, char* out, size_t size) {
  snprintf(out, size, "%sboden/%s%s", d3_GetStockPath(), base, suffix);
}

// A square 8- or 24-bit bitmap of side n (or any allowed side when n is 0)
// into a new map; null when it is missing or of another size.
uint8_t* LoadMap(const char* path, int* n, const char* tag) {
  int w = 0, h = 0, bits = 0;
  // A BMP may give a negative height for top-down rows, hence the absolute value.
  if (!bmp_GetInfo(path, &w, &h, &bits) || (bits != 8 && bits != 24) || w != std::abs(h)) return nullptr;
  // The side goes back through n on success alone, so a failed height load leaves the caller's
  // size at 0.
  if (*n ? w != *n : !PowerOfTwoSize(w)) return nullptr;
  uint8_t* map = (uint8_t*)m_alloc_debug((size_t)w * w, tag);
  if (!map) return nullptr;
  // 24-bit pictures arrive reduced to palette indices: the byte is the value.
  if (!bmp_LoadBMP(path, map, nullptr, BMP_PIXELS)) {
    m_free(map);
    return nullptr;
  }
  *n = w;
  return map;
}

// The floor frees its maps itself, so it needs copies of its own rather than the description's
// arrays. Returns null when memory runs out.
uint8_t* CopyMap(const uint8_t* src, int n, const char* tag) {
  uint8_t* map = (uint8_t*)m_alloc_debug((size_t)n * n, tag);
  if (map) memcpy(map, src, (size_t)n * n);
  return map;
}

// Coordinates one step off the grid are allowed and wrap: with Mask 63, x 64 reads column 0 and x
// -1 reads column 63.
inline int H(const d3_Floor* f, int x, int z) { return f->Heights[(z & f->Mask) * f->Size + (x & f->Mask)]; }
inline int Tex(const d3_Floor* f, int x, int z) {
  return f->TextureIndex[(z & f->Mask) * f->Size + (x & f->Mask)] & D3FL_SLOT_MASK;
}
}  // namespace

// The default mode is read when a floor is loaded, so floors that already exist keep theirs.
void d3fl_SetOptions(uint8_t mipmapping, uint8_t default_mode) {
  g_Mipmapping = mipmapping;
  g_DefaultMode = default_mode;
}
void d3fl_SetMipmapping(uint8_t mipmapping) { g_Mipmapping = mipmapping; }

// Heights and texture indices are required, water is optional. The caller owns the returned floor
// and gets null on failure, after d3fl_FreeFloor has taken back what was built so far.
d3_Floor* d3fl_Load(const d3_FloorDesc* desc) {
  if (!desc) return nullptr;
  // The block has to arrive zeroed: an early failure passes pointers that were never set to
  // d3fl_FreeFloor.
  d3_Floor* f = (d3_Floor*)m_alloc_debug(sizeof(d3_Floor), "d3_fl:Floor");
  if (!f) return nullptr;
  snprintf(f->Name, sizeof f->Name, "%s", desc->Name);
  snprintf(f->TextureInfoName, sizeof f->TextureInfoName, "%s", desc->TextureInfoName);
  f->Mode = (uint8_t)(g_DefaultMode & 15);
  const bool stored = desc->MapSize > 0;
  if (stored && !PowerOfTwoSize(desc->MapSize)) {
    err_Messagef("d3fl_Load(): floor \"%s\": map size %d is not a power of two from %d to %d", desc->Name,
                 desc->MapSize, D3FL_MIN_SIZE, D3FL_MAX_SIZE);
    d3fl_FreeFloor(f);
    return nullptr;
  }
  char path[512];
  int n = 0;
  // A description without stored heights falls back to the bitmap, whose side then sets n.
  if (desc->HeightData && stored) {
    n = desc->MapSize;
    f->Heights = CopyMap(desc->HeightData, n, "d3_fl:Height");
  } else {
    MapPath(desc->Name, ".bmp", path, sizeof path);
    f->Heights = LoadMap(path, &n, "d3_fl:Height");
    if (!f->Heights)
      Trace("Could not open HeightMap-File %s or HeightMap has wrong size!!!", path);
  }
  // If the heights failed, n is 0 and Mask is -1. Nothing may index the maps until the check
  // further down has dropped such a floor.
  f->Size = n;
  f->TileSize = n / D3FL_TILES;
  f->Mask = n - 1;
  // Stored maps are n x n of the stored size: when the heights came from
  // the bitmap instead (the stored array was skipped), the other stored maps
  // are only taken when the sizes agree.
  const bool stored_fits = stored && desc->MapSize == n;
  if (f->Heights && desc->WaterRegionCount > 0 && desc->WaterRegions) {
    if (desc->WaterData && stored_fits) {
      f->Water = CopyMap(desc->WaterData, n, "d3_fl:Water(height)");
    } else {
      MapPath(desc->Name, "_w.bmp", path, sizeof path);
      int wn = n;
      f->Water = LoadMap(path, &wn, "d3_fl:Water(height)");
      if (!f->Water) Trace("Could not open WaterMap-File %s or WaterMap has wrong size!!!", path);
    }
    // The floor keeps the count in one byte, so regions past the 255th are left out.
    int count = std::min(desc->WaterRegionCount, 255);
    f->WaterRegionCount = (uint8_t)count;
    f->WaterRegions = (d3_FloorWaterRegion*)m_alloc_debug(sizeof(d3_FloorWaterRegion) * count,
                                                          "d3_fl:Water(regions)");
    if (f->WaterRegions) {
      memcpy(f->WaterRegions, desc->WaterRegions, sizeof(d3_FloorWaterRegion) * count);
      // The copies hold references of their own.
      for (int i = 0; i < count; i++) {
        d3_FloorWaterRegion& r = f->WaterRegions[i];
        if (r.Texture) d3ts_AddRef(r.Texture, 1);
        // FrameTexture borrows the reference held through Texture, and d3fl_FreeFloor releases
        // Texture alone.
        r.FrameTexture = r.Texture;
      }
    } else {
      // The count must not promise regions that have no array behind them.
      f->WaterRegionCount = 0;
    }
  }
  // Without heights n is 0, and LoadMap would then accept a texture map of any allowed side.
  if (f->Heights) {
    if (desc->TextureData && stored_fits) {
      f->TextureIndex = CopyMap(desc->TextureData, n, "d3_fl:Texture");
    } else {
      MapPath(desc->TextureInfoName, ".bmp", path, sizeof path);
      int tn = n;
      f->TextureIndex = LoadMap(path, &tn, "d3_fl:Texture");
      if (!f->TextureIndex)
        Trace("Could not open Texture-Information-File %s or Texture-Information has wrong size!!!", path);
    }
  }
  if (!f->Heights || !f->TextureIndex) {
    d3fl_FreeFloor(f);
    return nullptr;
  }
  // Normalise first: the smallest slot is slot 0. Bit 7 marks blocked
  // ground and is kept apart from the slot. What is left must name one of
  // the 8 slots, or the tiles would index past their tables.
  uint8_t lo = 127, hi = 0;
  // Slot numbers 3, 5 and a blocked 4 give a lowest slot of 3 and become 0, 2 and a blocked 1.
  for (int i = 0; i < n * n; i++) lo = std::min(lo, (uint8_t)(f->TextureIndex[i] & D3FL_SLOT_MASK));
  for (int i = 0; i < n * n; i++) {
    uint8_t& t = f->TextureIndex[i];
    t = (uint8_t)((t & D3FL_BLOCKED) | ((t & D3FL_SLOT_MASK) - lo));
    hi = std::max(hi, (uint8_t)(t & D3FL_SLOT_MASK));
  }
  if (hi >= D3FL_SLOTS) {
    err_Messagef("d3fl_Load(): floor \"%s\": texture index %d names no slot of %d", desc->Name, hi, D3FL_SLOTS);
    d3fl_FreeFloor(f);
    return nullptr;
  }
  const float s = desc->Spacing, t = desc->HeightScale;
  // Columns advance towards +x and rows towards -z from the corner in Origin. With n 64 and
  // spacing 10 the grid starts at x -320, z 320, and column 63 lies at x 310. Height byte 64 lands
  // at world height 0 unless the description brings its own origin.
  f->ColumnStep[0] = s;
  f->RowStep[2] = -s;
  f->HeightStep[1] = t;
  f->Origin[0] = -n * s / 2;
  f->Origin[1] = -64 * t;
  f->Origin[2] = n * s / 2;
  if (desc->HasOrigin) memcpy(f->Origin, desc->Origin, sizeof f->Origin);
  f->Flags &= (uint8_t)~0x1C;
  for (int i = 0; i < D3FL_SLOTS; i++) f->TextureNames[i][0] = 0;
  for (int i = 0; i < D3FL_SLOTS; i++)
    if (desc->TextureNames[i][0]) d3fl_LoadFloorTexture(f, desc->TextureNames[i], -1);
  // Has to come last, since building the tiles reads the size, the heights and the texture
  // indices.
  d3fl_InitMaps(f);
  return f;
}

// Also takes a partly built floor. It does not clear pointers to the floor held elsewhere;
// d3fl_Destroy does that for the current floor and the current universe.
void d3fl_FreeFloor(d3_Floor* f) {
  if (!f) return;
  d3fl_FreeTiles(f);
  for (d3_Texture*& t : f->Textures) {
    if (t) d3ts_Release(t);
    t = nullptr;
  }
  // The region array holds the texture references, so they are released before it is freed.
  if (f->WaterRegions)
    for (int i = 0; i < f->WaterRegionCount; i++)
      if (f->WaterRegions[i].Texture) d3ts_Release(f->WaterRegions[i].Texture);
  m_free(f->WaterRegions);
  m_free(f->Heights);
  m_free(f->TextureIndex);
  m_free(f->Water);
  m_free(f->Light);
  m_free(f->TexUV);
  m_free(f->Divide);
  m_free(f);
}

// Can be called again on a floor: Divide and Light are allocated anew, TexUV is kept if present,
// and the tiles start from their defaults before d3fl_BuildTiles fills them.
void d3fl_InitMaps(d3_Floor* f) {
  if (!f) return;
  const size_t nn = (size_t)f->Size * f->Size;
  f->WaterMaterial = 255;
  m_free(f->Divide);
  m_free(f->Light);
  f->Divide = (uint8_t*)m_alloc_debug(nn, "d3_fl:Divide0");
  f->Light = (uint8_t*)m_alloc_debug(nn, "d3_fl:Light");
  // Eight bytes per grid point, for two floats.
  if (!f->TexUV) f->TexUV = (float(*)[2])m_alloc_debug(nn * 8, "d3fl:TexUVs");
  for (d3_FloorTile& t : f->Tiles) {
    t = d3_FloorTile{};
    // d3fl_PickPoint skips tiles whose Visible is 0, so a fresh tile counts as visible.
    t.Visible = 255;
  }
  d3fl_BuildTiles(f);
}

// The mode is the low four bits; the upper four survive a change, so 0x23 set to mode 5 becomes
// 0x25. An unchanged mode skips the relighting even when refresh is set.
uint8_t d3fl_SetMode(d3_Floor* f, uint8_t mode, int refresh) {
  if (!f) return 0;
  if ((f->Mode & 15) == (mode & 15)) return f->Mode;
  f->Mode = (uint8_t)((f->Mode & 0xF0) | (mode & 15));
  if (refresh) d3fl_CalcLighting(f);
  return f->Mode;
}

// H wraps, so the quads of the last row and column are judged against the first ones.
void d3fl_BuildDivideMap(d3_Floor* f) {
  const int n = f->Size;
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++) {
      // The diagonal over the smaller height step keeps the surface closest
      // to the grid's own shape.
      bool b = std::abs(H(f, x, z) - H(f, x + 1, z + 1)) <= std::abs(H(f, x + 1, z) - H(f, x, z + 1));
      f->Divide[z * n + x] = b ? 0x80 : 0;
    }
}

// Rebuilds what depends on the heights, water and texture indices, so it is the call to make after
// changing them. Divide must be allocated already, or it returns without doing anything.
void d3fl_BuildTiles(d3_Floor* f) {
  if (!f || !f->Divide) return;
  d3fl_BuildDivideMap(f);
  PrepareFloorWater(f);
  const int T = f->TileSize;
  for (int r = 0; r < D3FL_TILES; r++)
    for (int c = 0; c < D3FL_TILES; c++) {
      d3_FloorTile& t = f->Tiles[r * D3FL_TILES + c];
      int lo = 255, hi = 0;
      // The upper bound is included because neighbouring tiles share their border points: with T 8
      // the first tile covers points 0 to 8. For the last tile the extra row or column wraps to 0.
      for (int z = r * T; z <= r * T + T; z++)
        for (int x = c * T; x <= c * T + T; x++) {
          int h = H(f, x, z);
          lo = std::min(lo, h);
          hi = std::max(hi, h);
          if (f->Water) {
            int w = f->Water[(z & f->Mask) * f->Size + (x & f->Mask)];
            // Water byte 0 means no water at that point; counting it would pull the tile's lowest
            // value down to 0.
            if (w > 0) lo = std::min(lo, w), hi = std::max(hi, w);
          }
        }
      t.Lowest = (uint8_t)lo;
      t.Highest = (uint8_t)hi;
    }
  f->TextureJitter = 0.05f;
  f->TextureScale = 0.25f;
  d3fl_BuildMaterialMaps(f);
  d3fl_RestoreFloorBuffers(f);
}

// Slot -1 picks the first slot without a name. Returns the slot used, or -1 when there is no free
// slot, the number is out of range or the texture file is not found.
int d3fl_LoadFloorTexture(d3_Floor* f, const char* name, int slot) {
  if (!f || !name) return -1;
  if (slot == -1)
    for (int i = 0; i < D3FL_SLOTS && slot < 0; i++)
      if (!f->TextureNames[i][0]) slot = i;
  if (slot < 0 || slot >= D3FL_SLOTS) return -1;
  // The slot is emptied before the file is looked up, so a missing texture leaves it free instead
  // of showing the old picture.
  f->TextureNames[slot][0] = 0;
  if (f->Textures[slot]) d3ts_Release(f->Textures[slot]);
  f->Textures[slot] = nullptr;
  char high[D3FL_NAME + 8], path[512];
  snprintf(high, sizeof high, "%.63s_high", name);
  if (!d3ts_GetTexturePath(high, path, sizeof path)) {
    Trace("Floor-Texture \"%s\" not found!", high);
    return -1;
  }
  // The name is stored without its "_high" ending. Free slots are recognised by an empty name, so
  // the slot counts as taken from here on.
  snprintf(f->TextureNames[slot], D3FL_NAME, "%s", name);
  f->Textures[slot] = d3ts_Load(high, 255, 0, 0);
  if (f->Textures[slot]) d3ts_Upload(f->Textures[slot]);
  return slot;
}

// The range check also refuses -1, so a replacement cannot slip into an automatically chosen slot.
int d3fl_ReplaceTexture(d3_Floor* f, const char* name, int slot) {
  if (!f || slot < 0 || slot >= D3FL_SLOTS) return -1;
  f->TextureNames[slot][0] = 0;
  return d3fl_LoadFloorTexture(f, name, slot);
}

namespace {
// Handed through the object walk: the floor being lit, and the first sun found, which stays null
// until then.
struct LightWalk {
  d3_Floor* floor;
  d3_Object* sun;
};

// Sets bit 7 on the grid points a local light reaches, or records the sun. The sun marks no points
// here; d3fl_CalcLighting applies it afterwards. It returns 1 on each path, also for lights it
// skips.
signed char LightCallback(d3_Object* o, void* arg) {
  LightWalk* w = (LightWalk*)arg;
  d3_Floor* f = w->floor;
  if (o->Kind == D3_KIND_PLIGHT && (o->Flags2 & D3F2_LIGHTOFF)) {
    if (!w->sun) w->sun = o;
    return 1;
  }
  const float range = o->LightParams[0], intensity = o->LightParams[1];
  // Written as a negated test so that NaN is rejected along with zero and negative values.
  if (!(range > 0 && intensity > 0)) return 1;
  float p[3], zero[3] = {0, 0, 0}, h = 0;
  d3_ObjectPointToWorld(o, zero, p);
  int cx, cz;
  if (!d3fl_GetHeight(f, p, 0, &cx, &cz, &h)) return 1;
  const float d = p[1] - h;
  // The light's sphere cuts the level of the floor below it in a circle. Range 50 at 30 above the
  // floor leaves 1600, so a radius of 40, or 4 grid points at spacing 10.
  const float q = range * range - d * d;
  if (!(q > 0)) return 1;
  const float R = sqrtf(q) / f->ColumnStep[0];
  if (R > 1) {
    // A far-reaching light (a sun placed as a lamp) covers the whole grid:
    // only the points inside it are visited.
    const int64_t lim = (int64_t)((double)R * R + 0.5);
    // The comparison with the grid size comes before the cast, so a huge radius never reaches an
    // int. The squared limit is kept in 64 bits for the same reason.
    const int r = R < (float)f->Size ? (int)R + 1 : f->Size;
    const int z0 = std::max(0, cz - r), z1 = std::min(f->Size - 1, cz + r);
    const int x0 = std::max(0, cx - r), x1 = std::min(f->Size - 1, cx + r);
    for (int z = z0; z <= z1; z++)
      for (int x = x0; x <= x1; x++)
        if ((int64_t)(x - cx) * (x - cx) + (int64_t)(z - cz) * (z - cz) < lim) f->Light[z * f->Size + x] |= 0x80;
  } else {
    // A circle of one grid step or less still marks the nearest point, so small lights do not
    // vanish between points.
    f->Light[cz * f->Size + cx] |= 0x80;
  }
  return 1;
}
}  // namespace

// The map is cleared first, since both steps only OR bits in: the walk sets bit 7 for local
// lights, then the sun fills the low seven bits. Both ways out rewrite the vertices.
void d3fl_CalcLighting(d3_Floor* f) {
  if (!f || !f->Light) return;
  const int n = f->Size;
  memset(f->Light, 0, (size_t)n * n);
  LightWalk w = {f, nullptr};
  if (d3_CurUniversePtr)
    d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_LIGHT | D3_MASK_FLICKER | D3_MASK_PLIGHT, LightCallback, &w);
  // The level bits are all 0 here, so SunColour adds nothing in d3fl_PointColour; ambient and
  // local light remain.
  if (!w.sun) {
    f->SunColour[0] = f->SunColour[1] = f->SunColour[2] = 255.0f;
    d3fl_WriteVertices(f);
    return;
  }
  const float k = w.sun->LightParams[1] * 0.5f;
  for (int c = 0; c < 3; c++) f->SunColour[c] = w.sun->Colour[c] / 255.0f;
  float dir[3], z_axis[3] = {0, 0, 1};
  d3_RotateToWorld(w.sun, z_axis, dir);
  const float s = f->ColumnStep[0], t = f->HeightStep[1];
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++) {
      // Normal from the height differences across two grid steps, scaled by 4 * s * s to avoid
      // dividing. With s 10, t 1 and a rise of 20, nx is -400 and ny 400, a slope of 45 degrees.
      // The z term has the opposite sign because rows run towards -z.
      float nx = -2 * s * t * (H(f, x + 1, z) - H(f, x - 1, z));
      float ny = 4 * s * s;
      float nz = 2 * s * t * (H(f, x, z + 1) - H(f, x, z - 1));
      float len = sqrtf(nx * nx + ny * ny + nz * nz);
      if (len <= 0) continue;
      float dot = (nx * dir[0] + ny * dir[1] + nz * dir[2]) / len;
      // A negative dot product means the point faces the light. It becomes a table index: -0.5
      // gives 511, and the cap keeps -1 or slightly beyond inside the 1024 entries.
      if (dot < 0) {
        int i = std::min(1023, (int)(-1023 * dot));
        // Capped at 127 so that the level cannot spill into bit 7, the local light mark.
        int level = std::min(127, (int)lroundf(k * d3l_FalloffTable[i]));
        f->Light[z * n + x] |= (uint8_t)std::max(0, level);
      }
    }
  d3fl_WriteVertices(f);
}

// Returns the colour with component 0 in bits 16 to 23 and component 2 in the lowest byte. Level
// 100 with a sun component of 0.5 and ambient 20 gives 120; second is added where a local light
// reaches. Sums are clamped to 0 to 255.
uint32_t d3fl_PointColour(const d3_Floor* f, int p, const float amb[3], const float second[3]) {
  const int level = f->Light[p] & 0x7F;
  const bool local = (f->Light[p] & 0x80) != 0;
  uint32_t out = 0;
  for (int c = 0; c < 3; c++) {
    float v = 2.0f * level * f->SunColour[c] + amb[c] + (local ? second[c] : 0.0f);
    int b = std::min(255, std::max(0, (int)lroundf(v)));
    out |= (uint32_t)b << (16 - 8 * c);
  }
  return out;
}

// Returns false for a position off the grid. The column, row and height pointers may each be null,
// and without height the interpolation is skipped.
bool d3fl_GetHeight(const d3_Floor* f, const float pos[3], int, int* column, int* row, float* height) {
  if (!f || !f->Heights || !pos) return false;
  float ex = pos[0] - f->Origin[0], ez = pos[2] - f->Origin[2];
  // A zero step leaves the offset as it is instead of dividing by zero.
  if (f->ColumnStep[0] != 0) ex /= f->ColumnStep[0];
  if (f->RowStep[2] != 0) ez /= f->RowStep[2];
  // Nearest point, truncated toward zero (so just before the first column
  // still counts as column 0).
  const float fx0 = ex + 0.5f, fz0 = ez + 0.5f;
  // Tested before the casts, because converting NaN or a huge float to int is undefined. An offset
  // of 3.6 columns becomes 4.1 and so column 4, with a fraction of -0.4.
  if (!(fx0 > -1.0f && fz0 > -1.0f && fx0 < (float)f->Size && fz0 < (float)f->Size)) return false;
  const int cx = (int)fx0, cz = (int)fz0;
  if (column) *column = cx;
  if (row) *row = cz;
  if (cx < 0 || cz < 0 || cx >= f->Size || cz >= f->Size) return false;
  if (!height) return true;
  // The nearest point is the corner, so the fractions lie in -0.5 .. 0.5;
  // the plane of the matching triangle of the neighbouring quad carries over.
  const float fx = ex - cx, fz = ez - cz;
  // At the last column or row the neighbour wraps to the first, which keeps the reads inside the
  // map.
  const int x1 = (cx + 1) & f->Mask, z1 = (cz + 1) & f->Mask;
  auto h = [&](int x, int z) { return (float)f->Heights[z * f->Size + x]; };
  const bool bit = f->Divide && (f->Divide[cz * f->Size + cx] & 0x80);
  float v;
  // Each branch starts at one corner of its triangle and adds the height differences along the two
  // sides that meet there.
  if (!bit) {
    if (fx > fz)
      v = h(x1, cz) + (h(x1, z1) - h(x1, cz)) * fz + (h(cx, cz) - h(x1, cz)) * (1 - fx);
    else
      v = h(cx, z1) + (h(cx, cz) - h(cx, z1)) * (1 - fz) + (h(x1, z1) - h(cx, z1)) * fx;
  } else {
    if (fx + fz > 1)
      v = h(x1, z1) + (h(x1, cz) - h(x1, z1)) * (1 - fz) + (h(cx, z1) - h(x1, z1)) * (1 - fx);
    else
      v = h(cx, cz) + (h(cx, z1) - h(cx, cz)) * fz + (h(x1, cz) - h(cx, cz)) * fx;
  }
  *height = v * f->HeightStep[1] + f->Origin[1];
  return true;
}

// ------------------------------------------------- the current universe's floor

void d3fl_Destroy(void* floor) {
  // The pointers to the floor are cleared before it is freed, so the drawing wrappers do not pick
  // up a dead floor.
  d3_Floor* f = (d3_Floor*)floor;
  if (d3_CurFloor == f) d3_CurFloor = nullptr;
  if (d3_CurUniversePtr && d3_CurUniversePtr->Floor == f) d3_CurUniversePtr->Floor = nullptr;
  d3fl_FreeFloor(f);
}

// Resets the tiles of the current floor, and does nothing when there is none.
void d3fl_MarkChanged() {
  if (d3_Floor* f = (d3_Floor*)d3_CurFloor)
    for (d3_FloorTile& t : f->Tiles) d3fl_ResetTile(&t);
}

void d3fl_CullTiles() { d3fl_CullFloorTiles((d3_Floor*)d3_CurFloor); }
void d3fl_Draw() { d3fl_DrawFloor((d3_Floor*)d3_CurFloor); }
void d3fl_DrawWater() { d3fl_DrawFloorWater((d3_Floor*)d3_CurFloor, 1); }
void d3fl_ReleaseBuffers() { d3fl_ReleaseFloorBuffers((d3_Floor*)d3_CurFloor); }
void d3fl_RestoreBuffers() { d3fl_RestoreFloorBuffers((d3_Floor*)d3_CurFloor); }
void d3fl_ComputeLight(int) { d3fl_CalcLighting((d3_Floor*)d3_CurFloor); }

// Without a floor or camera the answer is 1e10, in effect no limit. The eye is Position plus
// Offset.
float d3fl_GetFarDistance(d3_Object* camera) {
  const d3_Floor* f = (const d3_Floor*)d3_CurFloor;
  if (!f || !camera) return 1e10f;
  float pos[3];
  for (int i = 0; i < 3; i++) pos[i] = camera->Position[i] + camera->Offset[i];
  return d3fl_FarDistance(f, pos, camera->Matrix);
}

// Measures how far the floor reaches in view. The four grid borders are set up as planes in camera
// space, and the nearest accepted crossing along the frustum's plane normals, the view axis among
// them, is the result. f must not be null; d3fl_GetFarDistance checks that.
float d3fl_FarDistance(const d3_Floor* f, const float cam[3], const float M[16]) {
  // Rotation alone, as the points passed in are already relative to the camera.
  auto to_camera = [&](const float w[3], float out[3]) {
    for (int c = 0; c < 3; c++) out[c] = w[0] * M[c] + w[1] * M[4 + c] + w[2] * M[8 + c];
  };
  // The far corner is taken short of the last point: with Size 64 it is column and row 60.
  const float k = (float)(f->Size - 4);
  float a[3], b[3], A[3], B[3];
  for (int i = 0; i < 3; i++) {
    a[i] = f->Origin[i] - cam[i];
    b[i] = f->Origin[i] + k * (f->ColumnStep[i] + f->RowStep[i]) - cam[i];
  }
  to_camera(a, A);
  to_camera(b, B);
  // Rows 0 and 2 of the matrix are the world x and z axes seen from the camera, which serve as
  // border normals.
  const float r0[3] = {M[0], M[1], M[2]}, r2[3] = {M[8], M[9], M[10]};
  struct Plane {
    float n[3], d;
  } border[4];
  // With these signs the normals point into the grid, so d is negative while the camera is on the
  // inner side of that border.
  auto set = [&](Plane& p, const float* nrm, float sign, const float* pt) {
    float len = sqrtf(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    if (len <= 0) len = 1;
    for (int i = 0; i < 3; i++) p.n[i] = sign * nrm[i] / len;
    p.d = p.n[0] * pt[0] + p.n[1] * pt[1] + p.n[2] * pt[2];
  };
  set(border[0], r2, -1, A);
  set(border[1], r0, 1, A);
  set(border[2], r0, -1, B);
  set(border[3], r2, 1, B);
  float m = border[0].d;
  for (const Plane& p : border) m = std::min(m, p.d);
  float result = 1e10f;
  bool taken = false;
  // Planes 0 to 4 are the four sides and the near plane, whose normal is the view axis; the far
  // plane is left out.
  for (int i = 0; i < 5; i++) {
    const float* F = d3_View.Planes[i];
    for (const Plane& p : border) {
      const float c = p.n[0] * F[0] + p.n[1] * F[1] + p.n[2] * F[2];
      // A border nearly parallel to the direction is skipped, which also avoids dividing by zero.
      if (c < -1e-7f || c > 1e-7f) {
        const float t = p.d / c;
        if (t > 0 && t > m && t < result) {
          result = t;
          taken = true;
        }
      }
    }
  }
  // With no crossing, the size of the smallest signed distance stands in; for a camera inside the
  // grid that is the distance to the farthest border.
  return taken ? result : fabsf(m);
}

int32_t d3fl_PickScreenPoint(const d3fl_PickCandidate* points, int count, int x, int y, int radius, float farthest) {
  if (radius <= 0 || !points) return -1;
  const float r2 = (float)radius * (float)radius, far_z = farthest > 0 ? farthest : 1.0f;
  float best = 1.0f;
  int32_t won = -1;
  for (int i = 0; i < count; i++) {
    const float dx = points[i].sx - (float)x, dy = points[i].sy - (float)y, q = dx * dx + dy * dy;
    if (!(q < r2)) continue;
    const float score = sqrtf(q) / (float)radius * (points[i].depth / far_z);
    if (score < best) {
      best = score;
      won = i;
    }
  }
  return won;
}

// Projects the grid points of the visible tiles and returns the picked one as row * 65536 +
// column, so row 3, column 5 is 196613. Returns -1 if none is near enough. out receives screen x,
// screen y and depth, not a world position.
int32_t d3fl_PickPoint(const d3_Floor* f, int sx, int sy, int radius, float out[3]) {
  if (!f || !f->Heights || radius <= 0) return -1;
  float m[16];
  d3fl_FloorMatrix(f, m);
  const d3_ViewState& v = d3_View;
  const float depth_scale = d3_Stats.Farthest > 0 ? d3_Stats.Farthest : 1.0f;
  const float r2 = (float)radius * radius;
  const int T = f->TileSize;
  // The two vectors run in step: the index chosen from hits also finds the grid point in where.
  std::vector<d3fl_PickCandidate> hits;
  std::vector<int32_t> where;
  for (int r = 0; r < D3FL_TILES; r++)
    for (int c = 0; c < D3FL_TILES; c++) {
      if (!f->Tiles[r * D3FL_TILES + c].Visible) continue;
      for (int z = r * T; z < r * T + T; z++)
        for (int x = c * T; x < c * T + T; x++) {
          // Relative to the floor's origin, which d3fl_FloorMatrix adds in its translation.
          const float p[3] = {x * f->ColumnStep[0], f->Heights[z * f->Size + x] * f->HeightStep[1], z * f->RowStep[2]};
          float e[3];
          d3_TransformPoint(p, m, e);
          // Points at or behind the eye must go before the division by e[2].
          if (!(e[2] > 0)) continue;
          const float px = v.Focal * e[0] / e[2] + v.CentreX, py = v.VFocal * e[1] / e[2] + v.CentreY;
          // Runs from 0 at the near distance to 1 at the far one, not linearly. The guard keeps
          // equal distances from dividing by zero.
          const float depth = v.Far > v.Near ? (e[2] - v.Near) * v.Far / ((v.Far - v.Near) * e[2]) : 0.0f;
          if (px < v.Left || px > v.Left + v.Width || py < v.Top || py > v.Top + v.Height) continue;
          if (!(depth >= 0 && depth < 1)) continue;
          const float dx = px - sx, dy = py - sy, d2 = dx * dx + dy * dy;
          if (!(d2 < r2)) continue;
          hits.push_back(d3fl_PickCandidate{px, py, depth});
          where.push_back(z * 65536 + x);
        }
    }
  const int32_t k = d3fl_PickScreenPoint(hits.data(), (int)hits.size(), sx, sy, radius, depth_scale);
  if (k < 0) return -1;
  if (out) {
    out[0] = hits[(size_t)k].sx;
    out[1] = hits[(size_t)k].sy;
    out[2] = hits[(size_t)k].depth;
  }
  return where[(size_t)k];
}

// The floor's world matrix in the active camera's space: both programs'
// floor passes transform its points by it.
void d3fl_FloorMatrix(const d3_Floor* f, float out[16]) {
  // Without an active camera the result is just the move to the floor's origin.
  d3_MatrixIdentity(out);
  const d3_Object* cam = d3_ActiveCamera;
  for (int i = 0; i < 3; i++) out[12 + i] = f->Origin[i] - (cam ? cam->Position[i] + cam->Offset[i] : 0.0f);
  if (cam) {
    float r[16];
    memcpy(r, cam->Matrix, sizeof r);
    // The camera position is already subtracted above, so its translation is zeroed to keep it
    // from counting twice.
    r[12] = r[13] = r[14] = 0.0f;
    d3_MatrixMultiply(out, r, out);
  }
}
