// Vertex and index buffers, textures and surfaces of the device.
#include <cstring>

#include "d8.h"
#include "d8_internal.h"
#include "err.h"
#include "mem.h"
#include "pd.h"

namespace {

// Stores p in the first null slot and returns 1, or returns 0 when the list is full. N comes from
// the array itself, so the limits are the ones in d8_Device: 4096 textures and 1024 of each buffer
// kind. Callers must treat 0 as a failed creation, since an untracked resource would be missed by
// d8_ReleaseAllResources().
template <typename T, size_t N>
int Track(T* (&list)[N], T* p) {
  for (size_t i = 0; i < N; i++)
    if (!list[i]) {
      list[i] = p;
      return 1;
    }
  return 0;
}

// Nulls the slot rather than closing the gap, so the other entries keep their places while
// d8_ReleaseAllResources() is walking the same list.
template <typename T, size_t N>
void Untrack(T* (&list)[N], T* p) {
  for (size_t i = 0; i < N; i++)
    if (list[i] == p) list[i] = nullptr;
}

// Zero means the format cannot back a texture; d8_CreateTexture() uses that as its format check. A
// format added here also needs a size in d8_TexelBytes() and cases in the pack and unpack
// functions.
int PdFormat(int format) {
  switch (format) {
    case D8FMT_A8R8G8B8: return PD_BGRA8;
    case D8FMT_X8R8G8B8: return PD_BGRX8;
    case D8FMT_R5G6B5: return PD_RGB565;
    case D8FMT_A1R5G5B5: return PD_BGRA5551;
    case D8FMT_X1R5G5B5: return PD_BGRX5551;
    case D8FMT_A4R4G4B4: return PD_BGRA4444;
  }
  return 0;
}

// Lock bookkeeping shared by both buffer kinds.
d8_Result LockRange(const char* fn, uint32_t size, uint32_t usage, int* locked, uint32_t* lo,
                    uint32_t* ls, uint32_t* lf, uint32_t offset, uint32_t lsize, uint32_t flags) {
  if (*locked) {
    err_Messagef("%s(): buffer is locked already", fn);
    return D8ERR_INVALIDCALL;
  }
  if ((flags & (D8LOCK_DISCARD | D8LOCK_NOOVERWRITE)) && !(usage & D8USAGE_DYNAMIC)) {
    err_Messagef("%s(): DISCARD and NOOVERWRITE need a dynamic buffer", fn);
    return D8ERR_INVALIDCALL;
  }
  if ((flags & D8LOCK_DISCARD) && (flags & D8LOCK_NOOVERWRITE)) {
    err_Messagef("%s(): DISCARD and NOOVERWRITE together", fn);
    return D8ERR_INVALIDCALL;
  }
  // A size of 0 means "from offset to the end": in a 100-byte buffer, offset 40 with size 0 locks
  // 60 bytes. The offset is tested first because the unsigned subtraction would wrap otherwise.
  if (lsize == 0) {
    if (offset > size) {
      err_Messagef("%s(): offset %u past the end (%u)", fn, offset, size);
      return D8ERR_INVALIDCALL;
    }
    lsize = size - offset;
  }
  // Compared by subtraction because offset + lsize can wrap: 40 + 0xFFFFFFF0 is 24 in 32 bits and
  // would pass as a small range. The caller's lock fields are written only after this last check,
  // so a refused lock leaves them as they were.
  if (offset > size || lsize > size - offset) {
    err_Messagef("%s(): range %u+%u past the end (%u)", fn, offset, lsize, size);
    return D8ERR_INVALIDCALL;
  }
  *locked = 1;
  *lo = offset;
  *ls = lsize;
  *lf = flags;
  return D8_OK;
}

// A discard hands out fresh contents; the old ones stay with the draws made
// before (the backend takes a new store). Earlier bytes are not kept.
void DiscardContents(uint8_t* data, uint32_t size) { memset(data, 0, size); }

// Sends a finished lock to the backend and returns 0 on failure. A read-only lock uploads nothing.
// A discard sends the whole buffer, not just the locked range, because DiscardContents() cleared
// all of it and the backend starts a new store.
int UploadRange(int pd_buf, uint8_t* data, uint32_t size, uint32_t offset, uint32_t lsize,
                uint32_t flags) {
  if (flags & D8LOCK_READONLY) return 1;
  if (flags & D8LOCK_DISCARD) return pd_BufWrite(pd_buf, 0, size, data, 1);
  return pd_BufWrite(pd_buf, offset, lsize, data + offset, 0);
}

// Binding a target resets the viewport to cover all of it with depth 0 to 1, so a smaller viewport
// has to be set after d8_SetRenderTarget(), not before.
void FullViewport(d8_Device* dev, uint32_t w, uint32_t h) {
  dev->viewport = {0, 0, w, h, 0.0f, 1.0f};
  dev->dirty = 1;
}

// Also cleans up half-built textures from d8_CreateTexture(), so handles may be 0 and level
// pointers null. The target goes before the texture it was created on.
void FreeTexture(d8_Texture* t) {
  for (uint32_t l = 0; l < t->levels; l++) m_free(t->data[l]);
  if (t->pd_target) pd_TargetDestroy(t->pd_target);
  if (t->pd_tex) pd_TexDestroy(t->pd_tex);
  m_free(t);
}

}  // namespace

// ----------------------------------------------------------- vertex buffers

d8_Result d8_CreateVertexBuffer(d8_Device* dev, uint32_t length, uint32_t usage, uint32_t fvf,
                                int pool, d8_VertexBuffer** out) {
  // Cleared before any check, so the caller holds null after every failure.
  if (out) *out = nullptr;
  if (!dev || !dev->in_use || !out || length == 0 || length > (64u << 20) || pool < 0 || pool > 2) {
    err_Messagef("d8_CreateVertexBuffer(): bad buffer of %u bytes", length);
    return D8ERR_INVALIDCALL;
  }
  d8_VertexBuffer* vb = (d8_VertexBuffer*)m_alloc_debug(sizeof(d8_VertexBuffer), "d8:VertexBuffer");
  // Each step runs only if the one before it succeeded, so a zero buf stands for any failure in
  // the chain and a single cleanup branch serves them all.
  uint8_t* data = vb ? (uint8_t*)m_alloc_debug(length, "d8:VertexData") : nullptr;
  int buf = data ? pd_BufCreate(length, PD_BUF_VERTEX, (usage & D8USAGE_DYNAMIC) != 0) : 0;
  // Track() comes last and runs only with a complete buffer; if it finds no free slot, nothing has
  // been listed and the three pieces can simply be freed.
  if (!buf || !Track(dev->vb_list, vb)) {
    if (buf) pd_BufDestroy(buf);
    m_free(data);
    m_free(vb);
    err_Message("d8_CreateVertexBuffer(): out of memory");
    return D8ERR_OUTOFVIDEOMEMORY;
  }
  vb->dev = dev;
  vb->size = length;
  vb->usage = usage;
  vb->fvf = fvf;
  vb->pd_buf = buf;
  vb->data = data;
  // Gives the backend the same starting bytes as the system copy, so a draw before the first lock
  // reads matching contents.
  pd_BufWrite(buf, 0, length, data, 0);
  *out = vb;
  return D8_OK;
}

// Hands out a pointer into the system copy, not into backend memory. Writes reach the backend only
// at d8_VBUnlock(), which uses the range and flags that LockRange() stored here.
d8_Result d8_VBLock(d8_VertexBuffer* vb, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
  if (data) *data = nullptr;
  if (!vb || !data) return D8ERR_INVALIDCALL;
  d8_Result r = LockRange("d8_VBLock", vb->size, vb->usage, &vb->locked, &vb->lock_offset,
                          &vb->lock_size, &vb->lock_flags, offset, size, flags);
  if (r != D8_OK) return r;
  // Done only once the lock is granted, so a refused discard wipes nothing.
  if (flags & D8LOCK_DISCARD) DiscardContents(vb->data, vb->size);
  *data = vb->data + vb->lock_offset;
  return D8_OK;
}

d8_Result d8_VBUnlock(d8_VertexBuffer* vb) {
  if (!vb || !vb->locked) return D8ERR_INVALIDCALL;
  // Cleared before the upload, so the buffer can be locked again even if the upload fails.
  vb->locked = 0;
  if (!UploadRange(vb->pd_buf, vb->data, vb->size, vb->lock_offset, vb->lock_size, vb->lock_flags)) {
    err_Messagef("d8_VBUnlock(): %s", pd_GetError());
    return D8ERR_INVALIDCALL;
  }
  return D8_OK;
}

void d8_VBRelease(d8_VertexBuffer* vb) {
  if (!vb) return;
  d8_Device* dev = vb->dev;
  // The device must not keep a pointer to freed memory as its vertex stream.
  if (dev->stream == vb) dev->stream = nullptr;
  Untrack(dev->vb_list, vb);
  pd_BufDestroy(vb->pd_buf);
  m_free(vb->data);
  m_free(vb);
}

uint32_t d8_VBSize(const d8_VertexBuffer* vb) { return vb ? vb->size : 0; }

// ------------------------------------------------------------ index buffers

d8_Result d8_CreateIndexBuffer(d8_Device* dev, uint32_t length, uint32_t usage, int format, int pool,
                               d8_IndexBuffer** out) {
  if (out) *out = nullptr;
  // The 64 MiB cap also keeps the byte counters in d8_IBUnlock() far from 32-bit overflow.
  if (!dev || !dev->in_use || !out || length == 0 || length > (64u << 20) || pool < 0 || pool > 2 ||
      (format != D8FMT_INDEX16 && format != D8FMT_INDEX32)) {
    err_Messagef("d8_CreateIndexBuffer(): bad buffer of %u bytes", length);
    return D8ERR_INVALIDCALL;
  }
  d8_IndexBuffer* ib = (d8_IndexBuffer*)m_alloc_debug(sizeof(d8_IndexBuffer), "d8:IndexBuffer");
  uint8_t* data = ib ? (uint8_t*)m_alloc_debug(length, "d8:IndexData") : nullptr;
  int buf = data ? pd_BufCreate(length, PD_BUF_INDEX, (usage & D8USAGE_DYNAMIC) != 0) : 0;
  if (!buf || !Track(dev->ib_list, ib)) {
    if (buf) pd_BufDestroy(buf);
    m_free(data);
    m_free(ib);
    err_Message("d8_CreateIndexBuffer(): out of memory");
    return D8ERR_OUTOFVIDEOMEMORY;
  }
  ib->dev = dev;
  ib->size = length;
  ib->usage = usage;
  ib->format = format;
  ib->pd_buf = buf;
  ib->data = data;
  pd_BufWrite(buf, 0, length, data, 0);
  *out = ib;
  return D8_OK;
}

// Works as d8_VBLock() does, on the system copy. A discard zeroes the old indices, so they no
// longer count when d8_IBUnlock() looks for the largest one.
d8_Result d8_IBLock(d8_IndexBuffer* ib, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
  if (data) *data = nullptr;
  if (!ib || !data) return D8ERR_INVALIDCALL;
  d8_Result r = LockRange("d8_IBLock", ib->size, ib->usage, &ib->locked, &ib->lock_offset,
                          &ib->lock_size, &ib->lock_flags, offset, size, flags);
  if (r != D8_OK) return r;
  if (flags & D8LOCK_DISCARD) DiscardContents(ib->data, ib->size);
  *data = ib->data + ib->lock_offset;
  return D8_OK;
}

d8_Result d8_IBUnlock(d8_IndexBuffer* ib) {
  if (!ib || !ib->locked) return D8ERR_INVALIDCALL;
  ib->locked = 0;
  // The largest index in the buffer bounds what a draw may read.
  uint32_t mx = 0;
  // The whole buffer is scanned, not just the locked range, because overwriting the old largest
  // index may lower the maximum. Indices 0, 1, 2, 2, 1, 3 give 3. The cost therefore grows with
  // the buffer size even for a small lock.
  if (ib->format == D8FMT_INDEX32) {
    for (uint32_t i = 0; i + 4 <= ib->size; i += 4) {
      uint32_t v;
      memcpy(&v, ib->data + i, 4);
      if (v > mx) mx = v;
    }
  } else {
    // Only whole indices are read: a 7-byte buffer yields three, and its last byte is ignored.
    for (uint32_t i = 0; i + 2 <= ib->size; i += 2) {
      uint16_t v;
      memcpy(&v, ib->data + i, 2);
      if (v > mx) mx = v;
    }
  }
  // Stored before the upload, so it describes the system copy even when the upload then fails.
  ib->max_index = mx;
  if (!UploadRange(ib->pd_buf, ib->data, ib->size, ib->lock_offset, ib->lock_size, ib->lock_flags)) {
    err_Messagef("d8_IBUnlock(): %s", pd_GetError());
    return D8ERR_INVALIDCALL;
  }
  return D8_OK;
}

void d8_IBRelease(d8_IndexBuffer* ib) {
  if (!ib) return;
  d8_Device* dev = ib->dev;
  // Drops the binding first, as the device would otherwise go on pointing at a freed index buffer.
  if (dev->indices == ib) dev->indices = nullptr;
  Untrack(dev->ib_list, ib);
  pd_BufDestroy(ib->pd_buf);
  m_free(ib->data);
  m_free(ib);
}

// ------------------------------------------------------------------ textures

int d8_TexelBytes(int format) {
  switch (format) {
    case D8FMT_A8R8G8B8: case D8FMT_X8R8G8B8: return 4;
    case D8FMT_R5G6B5: case D8FMT_A1R5G5B5: case D8FMT_X1R5G5B5: case D8FMT_A4R4G4B4: return 2;
  }
  return 0;
}

// Narrows each channel by dropping its low bits, without rounding. The caller's output must hold
// count * d8_TexelBytes(format) bytes; an unlisted format writes nothing.
void d8_PackPixels(int format, const uint32_t* argb, uint32_t count, void* out) {
  uint32_t* o32 = (uint32_t*)out;
  uint16_t* o16 = (uint16_t*)out;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t c = argb[i];
    uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    switch (format) {
      case D8FMT_A8R8G8B8: o32[i] = c; break;
      case D8FMT_X8R8G8B8: o32[i] = c | 0xFF000000u; break;
      // 0xFFFF8040 has r 255, g 128 and b 64, which become 31, 32 and 8 and pack to 0xFC08. Alpha
      // is lost.
      case D8FMT_R5G6B5: o16[i] = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); break;
      case D8FMT_A1R5G5B5:
      case D8FMT_X1R5G5B5:
        // One bit of alpha remains, set from 128 upwards. The X format sets it regardless, so its
        // unused bit is written as opaque.
        o16[i] = (uint16_t)(((a >= 128 || format == D8FMT_X1R5G5B5) ? 0x8000 : 0) | ((r >> 3) << 10) |
                            ((g >> 3) << 5) | (b >> 3));
        break;
      case D8FMT_A4R4G4B4:
        o16[i] = (uint16_t)(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
        break;
    }
  }
}

void d8_UnpackPixels(int format, const void* in, uint32_t count, uint32_t* argb) {
  const uint32_t* i32 = (const uint32_t*)in;
  const uint16_t* i16 = (const uint16_t*)in;
  // Fewer bits widen by repeating their top bits.
  auto x5 = [](uint32_t v) { return (v << 3) | (v >> 2); };
  // Repeating the top bits makes full intensity reach 255: 63 widens to 255 and 32 to 130. Packed
  // 0xFC08 thus comes back as 0xFFFF8242, close to the 0xFFFF8040 it came from but not equal.
  auto x6 = [](uint32_t v) { return (v << 2) | (v >> 4); };
  for (uint32_t i = 0; i < count; i++) {
    uint32_t v;
    switch (format) {
      case D8FMT_A8R8G8B8: argb[i] = i32[i]; break;
      case D8FMT_X8R8G8B8: argb[i] = i32[i] | 0xFF000000u; break;
      case D8FMT_R5G6B5:
        v = i16[i];
        argb[i] = 0xFF000000u | x5(v >> 11) << 16 | x6((v >> 5) & 63) << 8 | x5(v & 31);
        break;
      case D8FMT_A1R5G5B5:
      case D8FMT_X1R5G5B5:
        v = i16[i];
        argb[i] = ((v & 0x8000) || format == D8FMT_X1R5G5B5 ? 0xFF000000u : 0) |
                  x5((v >> 10) & 31) << 16 | x5((v >> 5) & 31) << 8 | x5(v & 31);
        break;
      case D8FMT_A4R4G4B4:
        v = i16[i];
        // Multiplying by 17 repeats a 4-bit value in both halves of the byte, so 8 becomes 0x88
        // and 15 becomes 0xFF.
        argb[i] = ((v >> 12) * 17u) << 24 | (((v >> 8) & 15) * 17u) << 16 |
                  (((v >> 4) & 15) * 17u) << 8 | (v & 15) * 17u;
        break;
      // An unlisted format still fills the output, with transparent black, whereas d8_PackPixels()
      // leaves its output untouched.
      default: argb[i] = 0;
    }
  }
}

d8_Result d8_CreateTexture(d8_Device* dev, uint32_t width, uint32_t height, uint32_t levels,
                           uint32_t usage, int format, int pool, d8_Texture** out) {
  if (out) *out = nullptr;
  if (!dev || !dev->in_use || !out) return D8ERR_INVALIDCALL;
  if (width == 0 || height == 0 || width > 4096 || height > 4096 || !PdFormat(format)) {
    err_Messagef("d8_CreateTexture(): %ux%u in format %d is not offered", width, height, format);
    return D8ERR_INVALIDCALL;
  }
  if ((usage & D8USAGE_RENDERTARGET) && pool != D8POOL_DEFAULT) {
    err_Message("d8_CreateTexture(): render targets live in the default pool");
    return D8ERR_INVALIDCALL;
  }
  // Counts the levels of a full chain down to 1x1, following the longer side: 256x64 gives 9. The
  // 4096 limit above gives at most 13, which fits the 16-entry arrays in d8_Texture.
  uint32_t full = 1;
  while ((width >> full) || (height >> full)) full++;
  // Zero asks for the full chain, and a larger request is cut to it. Render targets then drop to a
  // single level.
  if (levels == 0 || levels > full) levels = full;
  if (usage & D8USAGE_RENDERTARGET) levels = 1;
  d8_Texture* t = (d8_Texture*)m_alloc_debug(sizeof(d8_Texture), "d8:Texture");
  if (!t) return D8ERR_OUTOFMEMORY;
  t->dev = dev;
  t->w = width;
  t->h = height;
  t->levels = levels;
  t->usage = usage;
  t->format = format;
  t->pool = pool;
  int bpp = d8_TexelBytes(format);
  for (uint32_t l = 0; l < levels; l++) {
    // The shorter side reaches 0 first and is held at 1: level 7 of 256x64 is 2x1.
    uint32_t w = width >> l ? width >> l : 1, h = height >> l ? height >> l : 1;
    t->pitch[l] = w * (uint32_t)bpp;
    // Surfaces live inside the texture record, so a pointer from d8_TexGetSurfaceLevel() is valid
    // only as long as the texture. That is why d8_SurfaceRelease() has nothing to free.
    t->surfaces[l] = {dev, t, l, w, h, 0};
    // Render targets get no system copy. The null data pointer is what later makes
    // d8_TexLockRect() refuse them and d8_SurfaceReadPixels() read from the backend instead.
    if (usage & D8USAGE_RENDERTARGET) continue;
    t->data[l] = (uint8_t*)m_alloc_debug((size_t)t->pitch[l] * h, "d8:TextureData");
    if (!t->data[l]) {
      FreeTexture(t);
      return D8ERR_OUTOFMEMORY;
    }
  }
  t->pd_tex = pd_TexCreate((int)width, (int)height, (int)levels);
  if (t->pd_tex && (usage & D8USAGE_RENDERTARGET))
    t->pd_target = pd_TargetCreate(t->pd_tex, (int)width, (int)height);
  // Tracking is tried last, so a texture that failed to build never enters the list and
  // FreeTexture() alone can undo it.
  if (!t->pd_tex || ((usage & D8USAGE_RENDERTARGET) && !t->pd_target) || !Track(dev->tex_list, t)) {
    err_Messagef("d8_CreateTexture(): %s", pd_GetError());
    FreeTexture(t);
    return D8ERR_OUTOFVIDEOMEMORY;
  }
  // Uploads the initial contents of each level; for a render target the loop ends at once because
  // data[0] is null.
  for (uint32_t l = 0; l < levels && t->data[l]; l++) {
    uint32_t w = t->surfaces[l].w, h = t->surfaces[l].h;
    pd_TexUpload(t->pd_tex, (int)l, (int)w, (int)h, PdFormat(format), t->data[l]);
  }
  *out = t;
  return D8_OK;
}

void d8_TexRelease(d8_Texture* t) {
  if (!t) return;
  d8_Device* dev = t->dev;
  // The same texture may be bound to several stages, so all of them are searched.
  for (d8_Texture*& s : dev->textures)
    if (s == t) s = nullptr;
  // The target surface is part of the texture about to be freed, so drawing goes back to the back
  // buffer first, in both the device record and the backend.
  if (dev->target && dev->target->tex == t) {
    dev->target = &dev->backbuffer;
    pd_SetTarget(0);
  }
  dev->dirty = 1;
  Untrack(dev->tex_list, t);
  FreeTexture(t);
}

uint32_t d8_TexGetLevelCount(d8_Texture* t) { return t ? t->levels : 0; }

d8_Result d8_TexGetLevelDesc(d8_Texture* t, uint32_t level, d8_SurfaceDesc* out) {
  if (!t || !out || level >= t->levels) return D8ERR_INVALIDCALL;
  return d8_SurfaceGetDesc(&t->surfaces[level], out);
}

d8_Result d8_TexLockRect(d8_Texture* t, uint32_t level, d8_LockedRect* out, const d8_Rect* rect,
                         uint32_t flags) {
  (void)flags;
  if (!t || !out || level >= t->levels) return D8ERR_INVALIDCALL;
  if (!t->data[level]) {
    err_Message("d8_TexLockRect(): render targets cannot be locked");
    return D8ERR_INVALIDCALL;
  }
  // Each level has its own bit, so different levels can be locked at the same time, but a second
  // rectangle in the same level is refused.
  if (t->locked & (1u << level)) {
    err_Message("d8_TexLockRect(): level is locked already");
    return D8ERR_INVALIDCALL;
  }
  uint32_t w = t->surfaces[level].w, h = t->surfaces[level].h;
  uint32_t x = 0, y = 0;
  if (rect) {
    // Right and bottom are exclusive and may equal the level size; empty or inverted rectangles
    // fail. The sign tests come first so that the casts to unsigned are meaningful.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        (uint32_t)rect->right > w || (uint32_t)rect->bottom > h) {
      err_Message("d8_TexLockRect(): rectangle outside the level");
      return D8ERR_INVALIDCALL;
    }
    x = (uint32_t)rect->left;
    y = (uint32_t)rect->top;
  }
  t->locked |= 1u << level;
  out->Pitch = (int32_t)t->pitch[level];
  // Pitch stays that of the whole level even for a sub-rectangle. With 4-byte texels and a pitch
  // of 256, a rectangle at x 4, y 2 starts at byte 2 * 256 + 4 * 4 = 528.
  out->pBits = t->data[level] + (size_t)y * t->pitch[level] + (size_t)x * d8_TexelBytes(t->format);
  return D8_OK;
}

d8_Result d8_TexUnlockRect(d8_Texture* t, uint32_t level) {
  if (!t || level >= t->levels || !(t->locked & (1u << level))) return D8ERR_INVALIDCALL;
  t->locked &= ~(1u << level);
  // Sends the whole level, as the lock does not record its rectangle. The level is already marked
  // unlocked, so a failed upload does not block the next lock.
  if (!pd_TexUpload(t->pd_tex, (int)level, (int)t->surfaces[level].w, (int)t->surfaces[level].h,
                    PdFormat(t->format), t->data[level])) {
    err_Messagef("d8_TexUnlockRect(): %s", pd_GetError());
    return D8ERR_INVALIDCALL;
  }
  return D8_OK;
}

// Nothing is left to load here, since creation and each unlock upload right away.
void d8_TexPreLoad(d8_Texture* t) { (void)t; }

d8_Result d8_TexGetSurfaceLevel(d8_Texture* t, uint32_t level, d8_Surface** out) {
  if (out) *out = nullptr;
  if (!t || !out || level >= t->levels) return D8ERR_INVALIDCALL;
  *out = &t->surfaces[level];
  return D8_OK;
}

// -------------------------------------------------------------------- surfaces

d8_Result d8_GetBackBuffer(d8_Device* dev, uint32_t index, d8_Surface** out) {
  if (out) *out = nullptr;
  // Every valid index yields the same surface record; the count only limits which indices are
  // accepted.
  if (!dev || !dev->in_use || !out || index >= dev->pp.BackBufferCount) return D8ERR_INVALIDCALL;
  // Size is copied from the present parameters on each call, so the record follows a change in
  // them.
  dev->backbuffer.w = dev->pp.BackBufferWidth;
  dev->backbuffer.h = dev->pp.BackBufferHeight;
  *out = &dev->backbuffer;
  return D8_OK;
}

d8_Result d8_GetRenderTarget(d8_Device* dev, d8_Surface** out) {
  if (out) *out = nullptr;
  if (!dev || !dev->in_use || !out) return D8ERR_INVALIDCALL;
  // Goes through d8_GetBackBuffer() so that the surface's width and height are refreshed before
  // the caller sees them.
  if (dev->target->is_back) return d8_GetBackBuffer(dev, 0, out);
  *out = dev->target;
  return D8_OK;
}

d8_Result d8_SetRenderTarget(d8_Device* dev, d8_Surface* target, d8_Surface* depth) {
  (void)depth;
  if (!dev || !dev->in_use) return D8ERR_INVALIDCALL;
  // A null target selects the back buffer, just as passing its own surface does.
  if (!target || target->is_back) {
    pd_SetTarget(0);
    dev->target = &dev->backbuffer;
    FullViewport(dev, dev->pp.BackBufferWidth, dev->pp.BackBufferHeight);
    return D8_OK;
  }
  // Checked before anything changes, so a refused surface leaves the current target and viewport
  // in place.
  if (!target->tex || !target->tex->pd_target || target->level != 0) {
    err_Message("d8_SetRenderTarget(): surface is not a render target");
    return D8ERR_INVALIDCALL;
  }
  pd_SetTarget(target->tex->pd_target);
  dev->target = target;
  FullViewport(dev, target->w, target->h);
  return D8_OK;
}

d8_Result d8_SurfaceGetDesc(d8_Surface* s, d8_SurfaceDesc* out) {
  if (!s || !out) return D8ERR_INVALIDCALL;
  // The back buffer branch sets no Pool, so that field keeps the zero written here.
  memset(out, 0, sizeof *out);
  if (s->is_back) {
    out->Format = s->dev->pp.BackBufferFormat;
    out->Usage = D8USAGE_RENDERTARGET;
    out->Width = s->dev->pp.BackBufferWidth;
    out->Height = s->dev->pp.BackBufferHeight;
  } else {
    out->Format = s->tex->format;
    out->Usage = s->tex->usage;
    out->Pool = s->tex->pool;
    out->Width = s->w;
    out->Height = s->h;
  }
  out->Type = D8RTYPE_SURFACE;
  out->Size = out->Width * out->Height * (uint32_t)(d8_FormatBits(out->Format) / 8);
  return D8_OK;
}

void d8_SurfaceRelease(d8_Surface* s) { (void)s; }

// Fills out with w * h words of 0xAARRGGBB, row by row without padding. Textures with a system
// copy are decoded from it; render targets and the back buffer are read through the backend.
d8_Result d8_SurfaceReadPixels(d8_Surface* s, uint32_t* out, uint32_t w, uint32_t h) {
  if (!s || !out) return D8ERR_INVALIDCALL;
  d8_SurfaceDesc d;
  d8_SurfaceGetDesc(s, &d);
  // No scaling or partial reads: the size must match the surface exactly, which also fixes how
  // much room out needs.
  if (w != d.Width || h != d.Height) return D8ERR_INVALIDCALL;
  if (!s->is_back && s->tex->data[s->level]) {
    d8_Texture* t = s->tex;
    for (uint32_t y = 0; y < h; y++)
      d8_UnpackPixels(t->format, t->data[s->level] + (size_t)y * t->pitch[s->level], w, out + (size_t)y * w);
    return D8_OK;
  }
  // Reading needs the surface bound as the target, so the current one is remembered and put back
  // before the result is tested. A failed read therefore does not redirect later drawing.
  int keep = pd_GetTarget();
  pd_SetTarget(s->is_back ? 0 : s->tex->pd_target);
  int ok = pd_ReadPixels(0, 0, (int)w, (int)h, out);
  pd_SetTarget(keep);
  if (!ok) {
    err_Messagef("d8_SurfaceReadPixels(): %s", pd_GetError());
    return D8ERR_INVALIDCALL;
  }
  // The back buffer has no alpha channel in the formats the device offers.
  int fmt = s->is_back ? s->dev->pp.BackBufferFormat : s->tex->format;
  // Formats without alpha are forced opaque, matching what d8_UnpackPixels() does on the system
  // copy path.
  if (fmt != D8FMT_A8R8G8B8 && fmt != D8FMT_A1R5G5B5 && fmt != D8FMT_A4R4G4B4)
    for (uint32_t i = 0; i < w * h; i++) out[i] |= 0xFF000000u;
  return D8_OK;
}

// Uses the ordinary release functions so that bindings are dropped along with the memory. Each one
// nulls its own slot through Untrack(), leaving the lists empty afterwards.
void d8_ReleaseAllResources(d8_Device* dev) {
  for (d8_Texture*& t : dev->tex_list)
    if (t) d8_TexRelease(t);
  for (d8_VertexBuffer*& v : dev->vb_list)
    if (v) d8_VBRelease(v);
  for (d8_IndexBuffer*& i : dev->ib_list)
    if (i) d8_IBRelease(i);
}
