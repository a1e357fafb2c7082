// The texture stock of game_ddraw under the names the scene engine calls:
// textures found by name and drawing word, counted by reference, their
// device objects loaded from the texture folder at the texture quality, and
// the frames of animated textures that objects show (ts_texture_dx6.cpp
// keeps the table, the generated textures and the surface cache).
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "bmp.h"
#include "d3.h"
#include "d3_engine6.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "err.h"
#include "vfs.h"

namespace {

char s_Path[VFS_PATH_SIZE] = "textures/";

bool Live(const d3_Texture* t) { return t && t->RefCount > 0; }

bool Generated(const d3_Texture* t) { return t->Name[0] == '*'; }

bool FirstOfAnimation(const d3_Texture* t) { return t->Family >= 0 && t->Frame == 0 && t->FrameCount > 1; }

// Loads the entry's picture into new device objects: 16-bit display
// format for a 24-bit picture (bit 2, wide), the palettised one for an
// 8-bit picture. Without a 3D device nothing is loaded (the path without a
// device draws nothing, its writers being empty).
int LoadDeviceObjects(d3_Texture* t) {
  if (!d3d_Device || Generated(t)) return d3d_Device != nullptr;
  char path[VFS_PATH_SIZE];
  if (!d3ts_GetTexturePath(t->Name, path, sizeof path)) {
    err_Messagef("d3ts_AddRef(): no picture for \"%s\"", t->Name);
    return 0;
  }
  int w = 0, h = 0, bits = 0;
  if (!bmp_GetInfo(path, &w, &h, &bits) || w != h || w != t->FullSize) {
    err_Messagef("d3ts_AddRef(): \"%s\" is not a %d x %d picture", path, t->FullSize, t->FullSize);
    return 0;
  }
  if (bits == 24 && d3d_UsedTexFormat.b.dwRGBBitCount) t->DdFlags |= TS_FLAG_WIDE;
  else t->DdFlags &= (uint8_t)~TS_FLAG_WIDE;
  const dx6_PixelFormat* pf = (t->DdFlags & TS_FLAG_WIDE) ? &d3d_UsedTexFormat.b : &d3d_UsedTexFormat.a;
  int shift = (t->DdFlags & TS_FLAG_NEVER_REDUCED) ? 0 : d3d_TextureShift;
  int saved = d3d_TextureShift;
  d3d_TextureShift = shift;
  int ok = LoadTexture(path, pf, &t->DdSurface, &t->DdTexture,
                       (t->DdFlags & TS_FLAG_NO_MIPMAPS) ? 0 : ts_StockOption, w, h);
  d3d_TextureShift = saved;
  if (!ok) return 0;
  t->DdLoadedFormat = t->DdFormat = (uint8_t)pf->dwRGBBitCount;
  t->Size = t->FullSize >> shift;
  if (t->Size < 1) t->Size = 1;
  return 1;
}

d3_Texture* Allocate(uint32_t word) {
  if (!d3ts_Table) return nullptr;
  // Transparent entries from the end, opaque ones from the start, so that
  // their table indices (the batch order) keep them apart.
  bool opaque = (word & 255) == 255 && !(word & TS_GLOW);
  if (opaque) {
    for (int i = 0; i < d3ts_Count; i++)
      if (!d3ts_Table[i].RefCount) return &d3ts_Table[i];
  } else {
    for (int i = d3ts_Count - 1; i >= 0; i--)
      if (!d3ts_Table[i].RefCount) return &d3ts_Table[i];
  }
  return nullptr;
}

}  // namespace

void d3ts_SetTexturePath(const char* path) { snprintf(s_Path, sizeof s_Path, "%s", path ? path : ""); }

char* d3ts_GetTexturePath(const char* name, char* out, int size) {
  if (!name || !*name || !out || size <= 0 || !vfs_root) return nullptr;
  char pattern[VFS_PATH_SIZE];
  if (snprintf(pattern, sizeof pattern, "%s*%s.BMP", s_Path, name) >= (int)sizeof pattern) return nullptr;
  return vfs_GetPath(pattern, vfs_root, vfs_root, out, (size_t)size);
}

d3_Texture* d3ts_FindTexture(const char* name) {
  if (!name || !d3ts_Table) return nullptr;
  for (int i = 0; i < d3ts_Count; i++)
    if (Live(&d3ts_Table[i]) && strncasecmp(d3ts_Table[i].Name, name, 63) == 0) return &d3ts_Table[i];
  return nullptr;
}

d3_Texture* d3ts_Load(const char* name, uint32_t load_word, uint8_t format_byte, uint8_t scroll_byte) {
  if (!name || !*name) return nullptr;
  if (!d3ts_Table) {
    err_Messagef("d3ts_Load(): the texture table is not open (\"%s\")", name);
    return nullptr;
  }
  // The same picture drawn the same way is shared.
  for (int i = 0; i < d3ts_Count; i++) {
    d3_Texture* t = &d3ts_Table[i];
    if (Live(t) && strncasecmp(t->Name, name, 63) == 0 && t->LoadWord == load_word && t->FormatByte == format_byte &&
        t->ScrollByte == scroll_byte) {
      t->RefCount++;
      return t;
    }
  }
  char path[VFS_PATH_SIZE];
  int w = 0, h = 0, bits = 0;
  if (!d3ts_GetTexturePath(name, path, sizeof path) || !bmp_GetInfo(path, &w, &h, &bits)) {
    err_Messagef("d3ts_Load(): cannot read the picture of \"%s\"", name);
    return nullptr;
  }
  if (w != h || w < 1 || w > 2048) {
    err_Messagef("d3ts_Load(): \"%s\" is not square (%dx%d)", name, w, h);
    return nullptr;
  }
  d3_Texture* t = Allocate(load_word);
  if (!t) {
    err_Messagef("d3ts_Load(): Too many textures (\"%s\")", name);
    return nullptr;
  }
  memset(t, 0, sizeof *t);
  snprintf(t->Name, sizeof t->Name, "%s", name);
  t->FullSize = t->Size = w;
  t->LoadWord = load_word;
  t->FormatByte = format_byte;
  t->ScrollByte = scroll_byte;
  t->Scroll = scroll_byte;
  t->ScrollU = (uint8_t)((scroll_byte >> 4) & 15);
  t->ScrollV = (uint8_t)(scroll_byte & 15);
  t->AnimSpeed = (uint8_t)((format_byte >> 2) & 15);
  if (format_byte & 1) {
    t->Flags |= D3TS_ENVMAP;
    t->DdFlags |= TS_FLAG_POINT_UV;
  }
  if (format_byte & 2) t->Flags |= D3TS_TWOSIDED;
  // A mirror's glass: only a see-through one shows the reflection behind it.
  const bool opaque = (load_word & 0xFF) == 255 && !(load_word & D3TS_ADDITIVE);
  if ((format_byte & 0x40) && !opaque) t->Flags |= D3TS_MIRROR;
  if (load_word & TS_COLOUR_KEY) t->Flags |= D3TS_COLORKEY;
  t->Family = t->Base = -1;
  t->RefCount = 1;
  d3ts_InUse++;
  d3ts_AnimationCheck(t, s_Path);
  return t;
}

void d3ts_AddRef(d3_Texture* t, int) {
  if (Live(t)) t->RefCount++;
}

int d3ts_Upload(d3_Texture* t) {
  if (!Live(t)) return 0;
  const int ok = t->DdSurface ? 1 : LoadDeviceObjects(t);
  // Frame 0 of an animation brings the frames after it.
  if (FirstOfAnimation(t))
    for (int i = 0; i < d3ts_Count; i++) {
      d3_Texture* m = &d3ts_Table[i];
      if (m != t && Live(m) && m->Family == t->Family && !m->DdSurface) LoadDeviceObjects(m);
    }
  return ok;
}

// A picture's device objects read again; the loader chooses the wide format
// anew (a 24-bit picture when the device has one), as after a change of the
// textures on disk (the winter's "DC_" pictures when the snow goes).
void d3ts_Reload(d3_Texture* t) {
  if (!Live(t) || Generated(t) || (t->Flags & D3TS_COPY) || (t->DdFlags & TS_FLAG_VARIANT)) return;
  if (t->DdTexture) dx6_SurfaceRelease(t->DdTexture);
  if (t->DdSurface) dx6_SurfaceRelease(t->DdSurface);
  t->DdTexture = t->DdSurface = nullptr;
  LoadDeviceObjects(t);
  if (FirstOfAnimation(t))
    for (int i = 0; i < d3ts_Count; i++)
      if (&d3ts_Table[i] != t && Live(&d3ts_Table[i]) && d3ts_Table[i].Family == t->Family) d3ts_Reload(&d3ts_Table[i]);
}

void d3ts_UploadAll(void (*progress)(int, int, int)) {
  int n = 0;
  for (int i = 0; i < d3ts_Count; i++)
    if (Live(&d3ts_Table[i]) && !Generated(&d3ts_Table[i])) n++;
  int k = 0;
  for (int i = 0; i < d3ts_Count; i++) {
    d3_Texture* t = &d3ts_Table[i];
    if (!Live(t) || Generated(t)) continue;
    // A reload: the quality or the device changed.
    if (t->DdTexture) dx6_SurfaceRelease(t->DdTexture);
    if (t->DdSurface) dx6_SurfaceRelease(t->DdSurface);
    t->DdTexture = t->DdSurface = nullptr;
    LoadDeviceObjects(t);
    if (progress) progress(0, k++, n);
  }
}

// The materials draw the current frames of their animated textures, and so
// do the polygons of the object's current level: each polygon whose
// texture belongs to the family of a texture of the level's list (frame 0,
// or its transparent variant's frame 0) takes that family's current frame.
void d3ts_AnimateObjectTextures(d3_Object* o, uint32_t time) {
  if (!o || !o->Model) return;
  d3_ModelSlot* s = o->Model;
  const uint32_t crc = d3ts_ObjectCrc(o);
  d3ts_AnimateMaterials(s, time, crc);
  if (!s->SoftPolys || !s->SoftTextures || s->SoftTextureCount <= 0) return;
  // The current frame of each animated list entry; entries past the first
  // kListed keep frame 0 (no model of the game has that many textures).
  constexpr int kListed = 64;
  int32_t family[kListed];
  d3_Texture* shown[kListed];
  int n = 0;
  for (int i = 0; i < s->SoftTextureCount && i < kListed; i++) {
    d3_Texture* t = static_cast<d3_Texture*>(s->SoftTextures[i]);
    const int frame = d3ts_AnimationFrame(t, time, crc);
    if (frame < 0) continue;
    d3_Texture* m = frame ? d3ts_FindVariant(d3ts_Index(t), frame) : t;
    family[n] = t->Family;
    shown[n++] = m ? m : t;
  }
  if (!n) return;
  for (int p = 0; p < s->SoftPolyCount; p++) {
    d3_Poly& q = s->SoftPolys[p];
    if (!q.texture || q.texture->Family < 0) continue;
    for (int k = 0; k < n; k++)
      if (q.texture->Family == family[k]) {
        q.texture = shown[k];
        break;
      }
  }
}
