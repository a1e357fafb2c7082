// The texture stock.
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "bmp.h"
#include "d3.h"
#include "d3d.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

// Keeps a fixed table of reference-counted texture entries, looked up by name and shared when
// their load settings agree. An entry either owns a device texture or is a D3TS_COPY, whose
// SizeMask holds the owner's table index instead of a size mask. Loading fills in the entry and
// reads only the picture's dimensions; d3ts_Upload creates the device texture later and hands it
// to the copies, while d3ts_CreateEntry creates one at once. Releasing an owner passes its texture
// on to a live copy if there is one. InitTextures has to open the table before entries can be
// taken.
static char s_Path[VFS_PATH_SIZE] = "textures/";

static bool InUse(const d3_Texture* t) { return t && t->RefCount > 0; }
// Opaque needs a low byte of exactly 255 and a clear additive bit. The answer also decides from
// which end of the table Allocate takes an entry.
static bool Opaque(uint32_t load_word) { return (load_word & 0xFF) == 255 && !(load_word & D3TS_ADDITIVE); }

// The entry whose picture a copy shows.
static d3_Texture* BaseOf(d3_Texture* t) {
  // Falls back to the entry itself when the stored index leads nowhere, so a non-null argument
  // gives a non-null result. d3ts_Upload relies on this.
  if (!t || !(t->Flags & D3TS_COPY)) return t;
  d3_Texture* b = d3ts_At(t->SizeMask);
  return b ? b : t;
}

int InitTextures(int count, int mip_levels) {
  // An open table is closed first, even when count turns out to be zero, so entry pointers from
  // before this call are no longer valid.
  if (d3ts_Table) d3ts_Shutdown();
  if (count <= 0) return 0;
  d3ts_Table = (d3_Texture*)m_alloc_debug(sizeof(d3_Texture) * count, "d3_ts:InitTextures(tex)");
  if (!d3ts_Table) return 0;
  d3ts_Count = count;
  d3ts_InUse = 0;
  d3ts_MipLevels = mip_levels;
  d3ts_NextFamily = 0;
  d3ts_ResetScroll();
  return 1;
}

void d3ts_Shutdown() {
  if (!d3ts_Table) return;
  for (int i = 0; i < d3ts_Count; i++) {
    d3_Texture* t = &d3ts_Table[i];
    // Copies hold the same Device pointer as their owner, so only the owner releases it; otherwise
    // one texture would be released several times.
    if (t->Device && !(t->Flags & D3TS_COPY)) d8_TexRelease(t->Device);
  }
  m_free(d3ts_Table);
  d3ts_Table = nullptr;
  d3ts_Count = d3ts_InUse = 0;
}

void d3ts_SetTexturePath(const char* path) {
  snprintf(s_Path, sizeof(s_Path), "%s", path ? path : "");
}

char* d3ts_GetTexturePath(const char* name, char* out, int size) {
  if (!name || !out || size <= 0 || !vfs_root) return nullptr;
  char pattern[VFS_PATH_SIZE];
  if (snprintf(pattern, sizeof(pattern), "%s*%s.BMP", s_Path, name) >= (int)sizeof(pattern)) return nullptr;
  return vfs_GetPath(pattern, vfs_root, vfs_root, out, (size_t)size);
}

d3_Texture* d3ts_FindTexture(const char* name) {
  if (!name || !d3ts_Table) return nullptr;
  // Comparing 63 characters fits the 64-byte Name, so a longer name still finds its shortened
  // entry. The lowest matching index is returned, which lets d3ts_Load begin its scan there.
  for (int i = 0; i < d3ts_Count; i++)
    if (InUse(&d3ts_Table[i]) && strncasecmp(d3ts_Table[i].Name, name, 63) == 0) return &d3ts_Table[i];
  return nullptr;
}

// A free entry: non-opaque ones from the end backwards, others from the start.
static d3_Texture* Allocate(uint32_t load_word) {
  // The entry is neither cleared nor counted here. The caller must set RefCount and raise
  // d3ts_InUse before the next call, or the same entry is handed out again.
  if (!d3ts_Table) return nullptr;
  if (!Opaque(load_word)) {
    for (int i = d3ts_Count - 1; i >= 0; i--)
      if (!d3ts_Table[i].RefCount) return &d3ts_Table[i];
  } else {
    for (int i = 0; i < d3ts_Count; i++)
      if (!d3ts_Table[i].RefCount) return &d3ts_Table[i];
  }
  return nullptr;
}

static bool ContainsNoCase(const char* s, const char* what) {
  size_t n = strlen(what);
  for (; *s; s++)
    if (strncasecmp(s, what, n) == 0) return true;
  return false;
}

struct Decoded {
  uint8_t flags, scroll, anim;
  uint32_t tint;
};
static Decoded Decode(uint32_t load_word, uint8_t format, uint8_t scroll) {
  Decoded d{};
  // Bits 2 to 5 of the format byte are the animation speed: 0x0D sets the environment map flag and
  // gives speed 3. The mirror bit counts only for load words that are not opaque.
  if (format & 1) d.flags |= D3TS_ENVMAP;
  if (format & 2) d.flags |= D3TS_TWOSIDED;
  if ((format & 0x40) && !Opaque(load_word)) d.flags |= D3TS_MIRROR;
  d.anim = (format >> 2) & 15;
  d.scroll = (uint8_t)((scroll & 0xF0) | (scroll & 0x0F));
  // The second byte of the load word is repeated as a grey: 0x80FF gives the tint 0x808080.
  d.tint = ((load_word >> 8) & 0xFF) * 0x010101u;
  return d;
}

static void AnimationCheck(d3_Texture* t) { d3ts_AnimationCheck(t, s_Path); }

d3_Texture* d3ts_Load(const char* name, uint32_t load_word, uint8_t format_byte, uint8_t scroll_byte) {
  if (!name || !*name) return nullptr;
  if (!d3ts_Table) {
    err_Messagef("d3ts_Load(): the texture table is not open (\"%s\")", name);
    return nullptr;
  }
  Decoded d = Decode(load_word, format_byte, scroll_byte);
  const uint8_t match_flags = D3TS_ENVMAP | D3TS_MIRROR | D3TS_TWOSIDED;
  d3_Texture* first = d3ts_FindTexture(name);
  if (first) {
    for (int i = d3ts_Index(first); i < d3ts_Count; i++) {
      d3_Texture* t = &d3ts_Table[i];
      if (!InUse(t) || strncasecmp(t->Name, name, 63) != 0) continue;
      // Only the flags that Decode can set are compared. D3TS_COPY, D3TS_NM and D3TS_COLORKEY may
      // differ without making it another setting.
      if (t->LoadWord == load_word && (t->Flags & match_flags) == d.flags && t->Scroll == d.scroll &&
          t->AnimSpeed == d.anim) {
        // The whole family is counted because d3ts_Release on frame 0 takes one reference from
        // every member.
        d3ts_AddRef(t, 1);
        return t;
      }
    }
    d3_Texture* c = Allocate(load_word);
    if (!c) return nullptr;
    // The first entry of that name may itself be a copy. Copies must point straight at the owner,
    // since BaseOf follows just one step.
    d3_Texture* base = BaseOf(first);
    memset(c, 0, sizeof(*c));
    memcpy(c->Name, first->Name, 64);
    c->Size = first->Size;
    c->FullSize = first->FullSize;
    c->Device = first->Device;
    c->SizeMask = d3ts_Index(base);
    // No Base means that d3ts_ReleaseVariant hands this copy back unchanged; only entries from
    // CopyEntry carry one.
    c->Base = -1;
    c->Flags = (uint8_t)(d.flags | D3TS_COPY | (first->Flags & (D3TS_NM | D3TS_COLORKEY)));
    c->PixelFormat = first->PixelFormat;
    c->LoadWord = load_word;
    c->Tint = d.tint;
    c->Scroll = d.scroll;
    c->AnimSpeed = d.anim;
    c->FormatByte = format_byte;
    c->ScrollByte = scroll_byte;
    c->RefCount = 1;
    c->Family = -1;
    d3ts_InUse++;
    AnimationCheck(c);
    return c;
  }
  char path[VFS_PATH_SIZE];
  int w = 0, h = 0, bits = 0;
  // A missing file is no error: the entry is made with size 0, and d3ts_Upload then loads nothing
  // for it. A file that is unreadable or not square fails before an entry is taken.
  bool have_file = d3ts_GetTexturePath(name, path, sizeof(path)) != nullptr;
  if (have_file) {
    if (!bmp_GetInfo(path, &w, &h, &bits)) {
      err_Messagef("d3ts_Load(): cannot read the picture of \"%s\"", name);
      return nullptr;
    }
    if (w != h) {
      err_Messagef("d3ts_Load(): \"%s\" is not square (%dx%d)", name, w, h);
      return nullptr;
    }
  }
  d3_Texture* t = Allocate(load_word);
  if (!t) {
    err_Messagef("d3ts_Load(): Too many textures (\"%s\")", name);
    return nullptr;
  }
  memset(t, 0, sizeof(*t));
  snprintf(t->Name, sizeof(t->Name), "%s", name);
  t->FullSize = t->Size = have_file ? w : 0;
  // A size of 64 gives 4095, which covers every texel index of the square.
  t->SizeMask = t->Size ? ((t->Size * t->Size - 1) | (t->Size - 1)) : 0;
  t->Flags = d.flags;
  t->LoadWord = load_word;
  t->Tint = d.tint;
  t->Scroll = d.scroll;
  t->FormatByte = format_byte;
  t->ScrollByte = scroll_byte;
  t->Base = -1;
  bool nm = false;
  // This search is case-sensitive, while the "_NS" one below ignores case.
  for (const char* p = name; *p; p++)
    if (p[0] == '_' && p[1] == 'N' && p[2] == 'M') nm = true;
  if (nm) t->Flags |= D3TS_NM;
  t->PixelFormat = nm ? D3TS_FMT_DXT3 : D3TS_FMT_DXT1;
  if ((load_word & D3TS_KEYED) || ContainsNoCase(name, "_NS")) t->Flags |= D3TS_COLORKEY;
  t->AnimSpeed = d.anim;
  t->RefCount = 1;
  t->Family = -1;
  d3ts_InUse++;
  AnimationCheck(t);
  return t;
}

void d3ts_AddRef(d3_Texture* t, int whole_family) {
  if (!InUse(t)) return;
  // Only frame 0 stands for its family; a reference to a later frame counts for that frame alone.
  if (whole_family && t->Family >= 0 && t->Frame == 0 && t->FrameCount > 1) {
    for (int i = 0; i < d3ts_Count; i++)
      if (InUse(&d3ts_Table[i]) && d3ts_Table[i].Family == t->Family) d3ts_Table[i].RefCount++;
    return;
  }
  t->RefCount++;
}

void d3ts_Release(d3_Texture* t) {
  if (!InUse(t)) return;
  // Members go first, while this entry still holds its family number. A member with a nonzero
  // Frame skips this block, so it drops just its own reference.
  if (t->Family >= 0 && t->Frame == 0 && t->FrameCount > 1) {
    int family = t->Family;
    for (int i = 0; i < d3ts_Count; i++) {
      d3_Texture* m = &d3ts_Table[i];
      if (m != t && InUse(m) && m->Family == family) d3ts_Release(m);
    }
  }
  if (--t->RefCount > 0) return;
  int self = d3ts_Index(t);
  if (t->Flags & D3TS_COPY) {
    t->Device = nullptr;
  } else {
    // The picture lives on in the first live copy; the other copies follow it.
    d3_Texture* heir = nullptr;
    // With the owner at index 5 and copies at 2 and 9, entry 2 takes over the size mask and
    // texture, and entry 9 has its SizeMask changed from 5 to 2.
    for (int i = 0; i < d3ts_Count; i++) {
      d3_Texture* c = &d3ts_Table[i];
      if (c == t || !InUse(c) || !(c->Flags & D3TS_COPY) || c->SizeMask != self) continue;
      if (!heir) {
        heir = c;
        heir->Flags &= (uint8_t)~D3TS_COPY;
        heir->SizeMask = t->SizeMask;
        heir->Device = t->Device;
      } else {
        c->SizeMask = d3ts_Index(heir);
      }
    }
    if (!heir && t->Device) d8_TexRelease(t->Device);
    t->Device = nullptr;
  }
  // Variant copies pointing at this entry lose their base.
  for (int i = 0; i < d3ts_Count; i++)
    if (d3ts_Table[i].Base == self) d3ts_Table[i].Base = -1;
  memset(t, 0, sizeof(*t));
  // Zero is a valid family and a valid index, so after clearing both need -1 to mean none.
  t->Family = -1;
  t->Base = -1;
  d3ts_InUse--;
}

static int DeviceFormat(int32_t f) { return f == D3TS_FMT_DXT3 ? D8FMT_A4R4G4B4 : D8FMT_A1R5G5B5; }

int d3ts_Upload(d3_Texture* t) {
  if (!InUse(t)) return 0;
  d3_Texture* b = BaseOf(t);
  // Names starting with '*' have no picture file and are left as they are.
  if (!b->Device && b->FullSize > 0 && b->Name[0] != '*') {
    char path[VFS_PATH_SIZE];
    if (d3ts_GetTexturePath(b->Name, path, sizeof(path))) {
      // The shift is a global, so it is saved and put back. Colour-keyed pictures are loaded with
      // it at zero, thus at full size.
      int keep = d3d_TextureShift;
      if (b->Flags & D3TS_COLORKEY) d3d_TextureShift = 0;
      int shift = d3d_TextureShift > 0 && d3d_TextureShift < 8 ? d3d_TextureShift : 0;
      if (LoadTexture(path, DeviceFormat(b->PixelFormat), &b->Device, d3ts_MipLevels, b->FullSize, b->FullSize)) {
        // A FullSize of 256 with a shift of 2 gives 64, and the result never falls below 1.
        b->Size = b->FullSize >> shift ? b->FullSize >> shift : 1;
      }
      d3d_TextureShift = keep;
    }
  }
  int bi = d3ts_Index(b);
  // This runs even when nothing was loaded, so copies made after the first upload get the texture
  // too.
  for (int i = 0; i < d3ts_Count; i++) {
    d3_Texture* c = &d3ts_Table[i];
    if (InUse(c) && (c->Flags & D3TS_COPY) && c->SizeMask == bi) {
      c->Device = b->Device;
      c->Size = b->Size;
      c->FullSize = b->FullSize;
    }
  }
  if (t->Family >= 0 && t->Frame == 0 && t->FrameCount >= 2) {
    for (int i = 0; i < d3ts_Count; i++) {
      d3_Texture* m = &d3ts_Table[i];
      // Later frames do not enter this block themselves, and those whose owner already has a
      // texture are passed over.
      if (m != t && InUse(m) && m->Family == t->Family && !BaseOf(m)->Device) d3ts_Upload(m);
    }
  }
  return b->Device != nullptr;
}

void d3ts_UploadAll(void (*progress)(int, int, int)) {
  for (int i = 0; i < d3ts_Count; i++) {
    d3_Texture* t = &d3ts_Table[i];
    if (progress) progress(1, i, d3ts_Count);
    // Copies need no call of their own, as their owner's upload fills them in.
    if (InUse(t) && !(t->Flags & D3TS_COPY)) d3ts_Upload(t);
  }
}

void d3ts_Reload(d3_Texture* t) {
  if (!InUse(t) || (t->Flags & D3TS_COPY)) return;
  if (t->Device) d8_TexRelease(t->Device);
  // The copies still hold the released pointer at this point. Both branches below replace it,
  // either through d3ts_Upload or by clearing it.
  t->Device = nullptr;
  if (t->FullSize > 0 && t->Name[0] != '*') {
    d3ts_Upload(t);
  } else {
    int ti = d3ts_Index(t);
    for (int i = 0; i < d3ts_Count; i++)
      if ((d3ts_Table[i].Flags & D3TS_COPY) && d3ts_Table[i].SizeMask == ti) d3ts_Table[i].Device = nullptr;
  }
}

void d3ts_SetFormat(d3_Texture* t, int32_t format) {
  // The format is set on the owner, because d3ts_Upload reads it from there. An unchanged format
  // returns early and spares a reload.
  t = BaseOf(t);
  if (!InUse(t) || t->PixelFormat == format) return;
  t->PixelFormat = format;
  d3ts_Reload(t);
}

d3_Texture* d3ts_CreateEntry(const char* name, int size, int32_t format, int creation_arg, uint32_t load_word,
                             int env, uint8_t scroll, int mipmapped) {
  if (!name || size <= 0) return nullptr;
  d3_Texture* t = Allocate(load_word);
  if (!t) {
    err_Messagef("d3ts_CreateEntry(): Too many textures (\"%s\")", name);
    return nullptr;
  }
  memset(t, 0, sizeof(*t));
  snprintf(t->Name, sizeof(t->Name), "%s", name);
  t->Size = t->FullSize = size;
  t->SizeMask = (size * size - 1) | (size - 1);
  t->PixelFormat = format;
  t->LoadWord = load_word;
  t->Tint = ((load_word >> 8) & 0xFF) * 0x010101u;
  t->Scroll = scroll;
  t->ScrollByte = scroll;
  if (env) t->Flags |= D3TS_ENVMAP;
  if (!mipmapped) t->Flags |= D3TS_NM;
  t->RefCount = 1;
  t->Family = -1;
  t->Base = -1;
  d3ts_InUse++;
  d3d_CreateTexture(size, format, (uint32_t)creation_arg, &t->Device,
                    mipmapped && d3ts_MipLevels > 1 ? d3ts_MipLevels - 1 : 0);
  return t;
}

static d3_Texture* CopyEntry(d3_Texture* t, uint32_t load_word) {
  d3_Texture* c = Allocate(load_word);
  if (!c) return nullptr;
  *c = *t;
  c->LoadWord = load_word;
  c->Tint = ((load_word >> 8) & 0xFF) * 0x010101u;
  c->Flags |= D3TS_COPY;
  c->RefCount = 1;
  // Base is the entry copied from, for d3ts_ReleaseVariant to return to, while SizeMask names the
  // owner of the picture. They differ when a copy is copied.
  c->Base = d3ts_Index(t);
  c->SizeMask = d3ts_Index(BaseOf(t));
  d3ts_InUse++;
  return c;
}

d3_Texture* d3ts_MakeVariant(d3_Texture* t, uint32_t load_word, int whole_family) {
  if (!InUse(t)) return nullptr;
  bool family = whole_family && t->Family >= 0 && t->Frame == 0 && t->FrameCount > 1;
  int old_family = t->Family;
  d3_Texture* c = CopyEntry(t, load_word);
  if (!c) return nullptr;
  if (family) {
    // A new family number keeps the variant's frames apart from the source's, so releasing one
    // family leaves the other alone. Fresh copies get it at once and are not copied again by this
    // scan.
    int id = d3ts_NextFamily++;
    c->Family = id;
    for (int i = 0; i < d3ts_Count; i++) {
      d3_Texture* m = &d3ts_Table[i];
      if (m == t || m == c || !InUse(m) || m->Family != old_family) continue;
      d3_Texture* mc = CopyEntry(m, load_word);
      if (mc) mc->Family = id;
    }
  }
  return c;
}

d3_Texture* d3ts_ReleaseVariant(d3_Texture* t, int whole_family) {
  if (!InUse(t)) return nullptr;
  // The base is fetched first, because releasing the last reference wipes the entry.
  d3_Texture* base = d3ts_At(t->Base);
  if (!base || t->Base < 0) return t;
  (void)whole_family;  // a family copy's frame 0 releases its members itself
  d3ts_Release(t);
  return base;
}

d3_Texture* d3ts_GetVariant(d3_Texture* t, uint32_t load_word, int whole_family) {
  if (!InUse(t)) return nullptr;
  // Only going from opaque to not opaque needs a new entry; otherwise the same one is returned
  // with no reference added.
  if (!Opaque(t->LoadWord) || Opaque(load_word)) return t;
  return d3ts_MakeVariant(t, load_word, whole_family);
}

d3_Texture* d3ts_FindVariant(int index, int frame) {
  d3_Texture* t = d3ts_At(index);
  if (!InUse(t)) return nullptr;
  if (frame == 0 || t->Family < 0) return t;
  // The search starts from the end where Allocate places such entries. A missing frame falls back
  // to the given entry.
  if (!Opaque(t->LoadWord)) {
    for (int i = d3ts_Count - 1; i >= 0; i--)
      if (InUse(&d3ts_Table[i]) && d3ts_Table[i].Family == t->Family && d3ts_Table[i].Frame == frame) return &d3ts_Table[i];
  } else {
    for (int i = 0; i < d3ts_Count; i++)
      if (InUse(&d3ts_Table[i]) && d3ts_Table[i].Family == t->Family && d3ts_Table[i].Frame == frame) return &d3ts_Table[i];
  }
  return t;
}

void d3ts_AnimateObjectTextures(d3_Object* o, uint32_t time) {
  if (o) d3ts_AnimateMaterials(o->Model, time, d3ts_ObjectCrc(o));
}

d3_Texture* d3ts_FindByDevice(const d8_Texture* tex) {
  if (!tex || !d3ts_Table) return nullptr;
  // Owner and copies share one Device, so the result is the lowest index among them and can be a
  // copy.
  for (int i = 0; i < d3ts_Count; i++)
    if (InUse(&d3ts_Table[i]) && d3ts_Table[i].Device == tex) return &d3ts_Table[i];
  return nullptr;
}
