// The texture stock of game_ddraw on the DirectX 6 style device.
#include <cstdio>
#include <cstring>

#include "d3ts6.h"
#include "err.h"
#include "mem.h"

#define TS_CALL(call) dd_Check((call), "ts_texture", __LINE__, #call)

ts_Texture* ts_Textures;
int ts_TextureCount;
ts_CacheEntry* ts_Cache;
int ts_CacheSize, ts_CacheUsed;
int ts_StockOption;
int ts_GeneratedCount;
int32_t d3_Frame;

namespace {

uint8_t s_ScrollU[32], s_ScrollV[32];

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
int TakeFromCache(ts_Texture* t) {
  if (!ts_Cache) return 0;
  int wide = (t->flags & TS_FLAG_WIDE) != 0, nomip = (t->flags & TS_FLAG_NO_MIPMAPS) != 0;
  for (int i = 0; i < ts_CacheSize; i++) {
    ts_CacheEntry& c = ts_Cache[i];
    if (!c.size || c.size != t->size || c.no_mipmaps != nomip || (c.wide != wide && !d3d_UsedTexFormat.same_format))
      continue;
    t->surface = c.surface;
    t->texture = c.texture;
    c = ts_CacheEntry{};
    ts_CacheUsed--;
    return 1;
  }
  return 0;
}

void GiveToCache(ts_Texture* t) {
  if (!ts_Cache || ts_CacheSize <= 0) {
    ReleaseObjects(t->surface, t->texture);
    return;
  }
  ts_CacheEntry* slot = nullptr;
  if (ts_CacheUsed >= ts_CacheSize) {
    // Full: the entry used least recently takes them, its own are released.
    for (int i = 0; i < ts_CacheSize; i++)
      if (ts_Cache[i].size && (!slot || ts_Cache[i].frame < slot->frame)) slot = &ts_Cache[i];
    if (!slot) {
      ReleaseObjects(t->surface, t->texture);
      return;
    }
    ReleaseObjects(slot->surface, slot->texture);
  } else {
    for (int i = 0; i < ts_CacheSize && !slot; i++)
      if (!ts_Cache[i].size) slot = &ts_Cache[i];
    if (!slot) {
      ReleaseObjects(t->surface, t->texture);
      return;
    }
    ts_CacheUsed++;
  }
  if (t->surface) {
    dx6_SurfaceDesc d = {};
    d.dwSize = sizeof d;
    if (dx6_GetSurfaceDesc(t->surface, &d) == DD_OK && (d.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8))
      if (dx6_SetPalette(t->surface, nullptr) != DD_OK) dd_ErrorString("ts_texture", __LINE__, "sce->surf->lpVtbl->SetPalette(sce->surf, NULL)");
  }
  slot->surface = t->surface;
  slot->texture = t->texture;
  slot->size = t->size;
  slot->frame = d3_Frame;
  slot->wide = (t->flags & TS_FLAG_WIDE) != 0;
  slot->no_mipmaps = (t->flags & TS_FLAG_NO_MIPMAPS) != 0;
  t->surface = t->texture = nullptr;
}

// Writes size x size 16-bit pixels (or bytes for 8-bit formats) into the
// texture's top level.
void WriteData(ts_Texture* t, const void* data) {
  if (!data || !t->surface) return;
  dx6_SurfaceDesc d = {};
  d.dwSize = sizeof d;
  if (TS_CALL(dx6_Lock(t->surface, nullptr, &d, DDLOCK_WAIT, nullptr)) != DD_OK) return;
  int bytes = (d.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) ? 1 : (int)(d.ddpfPixelFormat.dwRGBBitCount + 7) / 8;
  int rows = (int)d.dwHeight < t->size ? (int)d.dwHeight : t->size;
  int cols = (int)d.dwWidth < t->size ? (int)d.dwWidth : t->size;
  uint8_t* dst = (uint8_t*)d.lpSurface;
  for (int y = 0; y < rows; y++)
    memcpy(dst + (size_t)y * d.lPitch, (const uint8_t*)data + (size_t)y * t->size * bytes, (size_t)cols * bytes);
  dx6_Unlock(t->surface, nullptr);
}

}  // namespace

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
  if (count <= 0) return 0;
  ts_Textures = (ts_Texture*)m_alloc_debug(sizeof(ts_Texture) * (size_t)count, "d3_ts:InitTextures(tex)");
  if (!ts_Textures) return 0;
  ts_TextureCount = count;
  for (int i = 0; i < count; i++) ts_Textures[i].group = -1;
  ts_StockOption = option;
  ts_GeneratedCount = 0;
  memset(s_ScrollU, 0, sizeof s_ScrollU);
  memset(s_ScrollV, 0, sizeof s_ScrollV);
  return d3ts_InitSurfaceCache(cache_size);
}

void CloseTextures() {
  for (int i = 0; i < ts_TextureCount; i++)
    while (ts_Textures[i].refs > 0) d3ts_Release(&ts_Textures[i]);
  if (ts_Textures) m_free(ts_Textures);
  ts_Textures = nullptr;
  ts_TextureCount = 0;
  for (int i = 0; i < ts_CacheSize; i++) ReleaseObjects(ts_Cache[i].surface, ts_Cache[i].texture);
  d3ts_InitSurfaceCache(0);
}

ts_Texture* d3ts_FreeEntry() {
  for (int i = 0; i < ts_TextureCount; i++)
    if (ts_Textures[i].refs == 0) return &ts_Textures[i];
  return nullptr;
}

ts_Texture* LoadTextureSoft(const char* name, int size, int wide, uint32_t transparency, int point_uv, int scroll,
                            int colours, const void* data, int mipmaps) {
  (void)colours;
  if (size < 1 || size > 2048) return nullptr;
  ts_Texture* t = d3ts_FreeEntry();
  if (!t) return nullptr;
  memset(t, 0, sizeof *t);
  snprintf(t->name, sizeof t->name, "%s", name ? name : "*");
  t->size = t->full_size = size;
  t->transparency = transparency;
  t->source = 0x10000 | size;
  if (point_uv) t->flags |= TS_FLAG_POINT_UV;
  t->scroll_u = (uint8_t)(scroll & 31);
  // A wide texture only where the wide format exists.
  if (wide && d3d_UsedTexFormat.b.dwRGBBitCount) t->flags |= TS_FLAG_WIDE;
  if (!mipmaps) t->flags |= TS_FLAG_NO_MIPMAPS;
  t->refs = 1;
  t->group = -1;
  const dx6_PixelFormat* pf = FormatFor(t->flags & TS_FLAG_WIDE);
  t->format = t->loaded_format = (uint8_t)pf->dwRGBBitCount;
  ts_GeneratedCount++;
  if (!d3d_Device) return t;
  if (TakeFromCache(t)) {
    d3d_SetSurfacePalette(nullptr, t->surface, 0, nullptr);
  } else if (!d3d_CreateDynamicTexture(pf, &t->surface, &t->texture, size, 0, nullptr,
                                       (t->flags & TS_FLAG_NO_MIPMAPS) ? 0 : ts_StockOption)) {
    ReleaseObjects(t->surface, t->texture);
  }
  WriteData(t, data);
  return t;
}

void d3ts_Release(ts_Texture* t) {
  if (!t || t->refs <= 0) return;
  if (--t->refs > 0) return;
  if (t->name[0] == '*' && d3d_Device) GiveToCache(t);
  else ReleaseObjects(t->surface, t->texture);
  if (t->data8) m_free(t->data8);
  t->data8 = nullptr;
}

ts_Texture* d3ts_FindVariant(int index, int variant) {
  if (index < 0 || index >= ts_TextureCount) return nullptr;
  ts_Texture* t = &ts_Textures[index];
  if (variant == 0) return t;
  if (t->group < 0) return nullptr;
  bool transparent = (t->transparency & 255) < 255 || (t->transparency & TS_GLOW);
  if (transparent) {
    for (int i = ts_TextureCount - 1; i >= 0; i--)
      if (ts_Textures[i].refs > 0 && ts_Textures[i].group == t->group && ts_Textures[i].variant == variant)
        return &ts_Textures[i];
  } else {
    for (int i = 0; i < ts_TextureCount; i++)
      if (ts_Textures[i].refs > 0 && ts_Textures[i].group == t->group && ts_Textures[i].variant == variant)
        return &ts_Textures[i];
  }
  return nullptr;
}
