// The texture stock of game_ddraw on the DirectX 6 style device.
#include <cstdio>
#include <cstring>

#include "d3ts6.h"
#include "err.h"
#include "mem.h"

// Keeps a table of reference-counted textures and a cache of device objects left over from
// generated ones. LoadTextureSoft claims a free entry, gets its surface and texture from the cache
// or has them created, and writes the caller's pixels. d3ts_Release drops a reference and, at the
// last one, offers the objects of a '*' name to the cache and releases those of other names.
// Table, cache and counters are globals, so InitTextures has to run before a load can succeed. A
// table entry with RefCount 0 is free, and a cache slot with size 0 is empty.
#define TS_CALL(call) dd_Check((call), "ts_texture", __LINE__, #call)

ts_CacheEntry* ts_Cache;
// ts_CacheUsed rises when an empty slot is filled, falls when a slot is taken, and stays the same
// when a full cache swaps one entry for another.
int ts_CacheSize, ts_CacheUsed;
int ts_StockOption;
int ts_GeneratedCount;
int32_t d3_Frame;

namespace {

// The pointers come by reference and are cleared, so a second call on the same entry or slot
// releases nothing twice.
void ReleaseObjects(dx6_Surface*& surface, dx6_Surface*& texture) {
  if (texture) dx6_SurfaceRelease(texture);
  if (surface) dx6_SurfaceRelease(surface);
  texture = surface = nullptr;
}

const dx6_PixelFormat* FormatFor(int wide) {
  // Wide textures take the display-matching 16-bit format, the others the
  // first (palettised or alpha) format of the device's choice.
  return wide ? &d3d_UsedTexFormat.b : &d3d_UsedTexFormat.a;
}

// Takes cached device objects of that size and kind; 1 when there were some.
int TakeFromCache(d3_Texture* t) {
  if (!ts_Cache) return 0;
  int wide = (t->DdFlags & TS_FLAG_WIDE) != 0, nomip = (t->DdFlags & TS_FLAG_NO_MIPMAPS) != 0;
  for (int i = 0; i < ts_CacheSize; i++) {
    ts_CacheEntry& c = ts_Cache[i];
    // Size and mipmaps must match exactly. A slot of the other width still fits when both formats
    // are the same.
    if (!c.size || c.size != t->Size || c.no_mipmaps != nomip || (c.wide != wide && !d3d_UsedTexFormat.same_format))
      continue;
    t->DdSurface = c.surface;
    t->DdTexture = c.texture;
    // The objects now belong to the texture; clearing the slot keeps the cache from handing them
    // out or releasing them again.
    c = ts_CacheEntry{};
    ts_CacheUsed--;
    return 1;
  }
  return 0;
}

// Leaves the texture without objects on every path: they move into a slot, or are released when
// there is no cache or no slot.
void GiveToCache(d3_Texture* t) {
  if (!ts_Cache || ts_CacheSize <= 0) {
    ReleaseObjects(t->DdSurface, t->DdTexture);
    return;
  }
  ts_CacheEntry* slot = nullptr;
  if (ts_CacheUsed >= ts_CacheSize) {
    // Full: the entry used least recently takes them, its own are released.
    for (int i = 0; i < ts_CacheSize; i++)
      if (ts_Cache[i].size && (!slot || ts_Cache[i].frame < slot->frame)) slot = &ts_Cache[i];
    if (!slot) {
      ReleaseObjects(t->DdSurface, t->DdTexture);
      return;
    }
    // With slots stamped 12, 7 and 9, the one stamped 7 is emptied here and filled again below, so
    // ts_CacheUsed does not change.
    ReleaseObjects(slot->surface, slot->texture);
  } else {
    for (int i = 0; i < ts_CacheSize && !slot; i++)
      if (!ts_Cache[i].size) slot = &ts_Cache[i];
    if (!slot) {
      ReleaseObjects(t->DdSurface, t->DdTexture);
      return;
    }
    ts_CacheUsed++;
  }
  if (t->DdSurface) {
    dx6_SurfaceDesc d = {};
    d.dwSize = sizeof d;
    // A palette left on an 8-bit surface would stay attached and reach the next texture that takes
    // this slot.
    if (dx6_GetSurfaceDesc(t->DdSurface, &d) == DD_OK && (d.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8))
      if (dx6_SetPalette(t->DdSurface, nullptr) != DD_OK) dd_ErrorString("ts_texture", __LINE__, "sce->surf->lpVtbl->SetPalette(sce->surf, NULL)");
  }
  slot->surface = t->DdSurface;
  slot->texture = t->DdTexture;
  slot->size = t->Size;
  slot->frame = d3_Frame;
  slot->wide = (t->DdFlags & TS_FLAG_WIDE) != 0;
  slot->no_mipmaps = (t->DdFlags & TS_FLAG_NO_MIPMAPS) != 0;
  t->DdSurface = t->DdTexture = nullptr;
}

// Writes size x size 16-bit pixels (or bytes for 8-bit formats) into the
// texture's top level.
void WriteData(d3_Texture* t, const void* data) {
  if (!data || !t->DdSurface) return;
  dx6_SurfaceDesc d = {};
  d.dwSize = sizeof d;
  if (TS_CALL(dx6_Lock(t->DdSurface, nullptr, &d, DDLOCK_WAIT, nullptr)) != DD_OK) return;
  // Rounds up to whole bytes: 16 bits give 23 / 8 = 2, and 15 bits give 22 / 8 = 2 as well.
  int bytes = (d.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) ? 1 : (int)(d.ddpfPixelFormat.dwRGBBitCount + 7) / 8;
  // The smaller side wins, so neither buffer is overrun. A 64 x 64 picture on a 32 x 32 surface
  // leaves its top left quarter there, unscaled.
  int rows = (int)d.dwHeight < t->Size ? (int)d.dwHeight : t->Size;
  int cols = (int)d.dwWidth < t->Size ? (int)d.dwWidth : t->Size;
  uint8_t* dst = (uint8_t*)d.lpSurface;
  for (int y = 0; y < rows; y++)
    memcpy(dst + (size_t)y * d.lPitch, (const uint8_t*)data + (size_t)y * t->Size * bytes, (size_t)cols * bytes);
  dx6_Unlock(t->DdSurface, nullptr);
}

}  // namespace

// Frees the array only, so objects still held in its slots must be released beforehand, as
// CloseTextures does. A size of 0 or less means working without a cache and counts as success.
int d3ts_InitSurfaceCache(int size) {
  if (ts_Cache) m_free(ts_Cache);
  ts_Cache = nullptr;
  ts_CacheSize = ts_CacheUsed = 0;
  if (size <= 0) return 1;
  ts_Cache = (ts_CacheEntry*)m_alloc_debug(sizeof(ts_CacheEntry) * (size_t)size, "d3_ts:SurfaceCache");
  if (!ts_Cache) return 0;
  ts_CacheSize = size;
  return 1;
}

int InitTextures(int count, int palette_sets, int option, int cache_size) {
  (void)palette_sets;   // the program opens the stock without palette sets
  if (d3ts_Table) CloseTextures();
  if (count <= 0) return 0;
  d3ts_Table = (d3_Texture*)m_alloc_debug(sizeof(d3_Texture) * (size_t)count, "d3_ts:InitTextures(tex)");
  if (!d3ts_Table) return 0;
  memset(d3ts_Table, 0, sizeof(d3_Texture) * (size_t)count);
  d3ts_Count = count;
  d3ts_InUse = 0;
  // -1 stands for no family. The zeros from memset would not do, because family numbers start at
  // 0.
  for (int i = 0; i < count; i++) d3ts_Table[i].Family = d3ts_Table[i].Base = -1;
  ts_StockOption = option;
  d3ts_MipLevels = option;
  ts_GeneratedCount = 0;
  d3ts_NextFamily = 0;
  d3ts_ResetScroll();
  return d3ts_InitSurfaceCache(cache_size);
}

int InitTextures(int count, int mip_levels) { return InitTextures(count, 0, mip_levels, TS_OPEN_CACHE); }

void CloseTextures() {
  for (int i = 0; i < d3ts_Count; i++)
    while (d3ts_Table[i].RefCount > 0) d3ts_Release(&d3ts_Table[i]);
  if (d3ts_Table) m_free(d3ts_Table);
  d3ts_Table = nullptr;
  d3ts_Count = 0;
  // Comes after the table is emptied, because releasing generated textures can put more objects
  // into the cache.
  for (int i = 0; i < ts_CacheSize; i++) ReleaseObjects(ts_Cache[i].surface, ts_Cache[i].texture);
  d3ts_InitSurfaceCache(0);
}

// Does not claim the entry: until the caller sets RefCount, the next search returns the same one.
d3_Texture* d3ts_FreeEntry() {
  for (int i = 0; i < d3ts_Count; i++)
    if (d3ts_Table[i].RefCount == 0) return &d3ts_Table[i];
  return nullptr;
}

d3_Texture* LoadTextureSoft(const char* name, int size, int wide, uint32_t transparency, int point_uv, int scroll,
                            int colours, const void* data, int mipmaps) {
  (void)colours;
  if (size < 1 || size > 2048) return nullptr;
  d3_Texture* t = d3ts_FreeEntry();
  if (!t) return nullptr;
  memset(t, 0, sizeof *t);
  snprintf(t->Name, sizeof t->Name, "%s", name ? name : "*");
  t->Size = t->FullSize = size;
  t->LoadWord = transparency;
  t->Source = 0x10000 | size;
  if (point_uv) t->DdFlags |= TS_FLAG_POINT_UV;
  t->ScrollU = (uint8_t)(scroll & 31);
  // A wide texture only where the wide format exists.
  if (wide && d3d_UsedTexFormat.b.dwRGBBitCount) t->DdFlags |= TS_FLAG_WIDE;
  if (!mipmaps) t->DdFlags |= TS_FLAG_NO_MIPMAPS;
  t->RefCount = 1;
  t->Family = t->Base = -1;
  const dx6_PixelFormat* pf = FormatFor(t->DdFlags & TS_FLAG_WIDE);
  t->DdFormat = t->DdLoadedFormat = (uint8_t)pf->dwRGBBitCount;
  ts_GeneratedCount++;
  if (!d3d_Device) return t;
  if (TakeFromCache(t)) {
    d3d_SetSurfacePalette(nullptr, t->DdSurface, 0, nullptr);
  } else if (!d3d_CreateDynamicTexture(pf, &t->DdSurface, &t->DdTexture, size, 0, nullptr,
                                       (t->DdFlags & TS_FLAG_NO_MIPMAPS) ? 0 : ts_StockOption)) {
    // A failed creation may leave one of the two objects behind. The entry is still returned, and
    // WriteData does nothing without a surface.
    ReleaseObjects(t->DdSurface, t->DdTexture);
  }
  WriteData(t, data);
  return t;
}

void d3ts_Release(d3_Texture* t) {
  if (!t || t->RefCount <= 0) return;
  if (--t->RefCount > 0) return;
  // The frames after frame 0 of an animation live as long as it does.
  if (t->Family >= 0 && t->Frame == 0)
    for (int i = 0; i < d3ts_Count; i++) {
      // Each nested call drops one reference, and as its frame is not 0 it does not walk the
      // family again.
      d3_Texture* m = &d3ts_Table[i];
      if (m != t && m->RefCount > 0 && m->Family == t->Family && m->Frame != 0) d3ts_Release(m);
    }
  if (t->Name[0] == '*' && d3d_Device) GiveToCache(t);
  else ReleaseObjects(t->DdSurface, t->DdTexture);
  if (t->Data8) m_free(t->Data8);
  t->Data8 = nullptr;
}

d3_Texture* d3ts_FindVariant(int index, int variant) {
  if (index < 0 || index >= d3ts_Count) return nullptr;
  d3_Texture* t = &d3ts_Table[index];
  if (variant == 0) return t;
  if (t->Family < 0) return nullptr;
  // Named textures are placed the same way, opaque ones from the start of the table and the others
  // from its end, so when a family has both kinds the search meets the matching one first.
  bool transparent = (t->LoadWord & 255) < 255 || (t->LoadWord & TS_GLOW);
  if (transparent) {
    for (int i = d3ts_Count - 1; i >= 0; i--)
      if (d3ts_Table[i].RefCount > 0 && d3ts_Table[i].Family == t->Family && d3ts_Table[i].Frame == variant)
        return &d3ts_Table[i];
  } else {
    for (int i = 0; i < d3ts_Count; i++)
      if (d3ts_Table[i].RefCount > 0 && d3ts_Table[i].Family == t->Family && d3ts_Table[i].Frame == variant)
        return &d3ts_Table[i];
  }
  return nullptr;
}
