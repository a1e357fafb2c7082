// The stock list both programs share: the stock folder, lookup by name, the
// texture sets, loading a geometry file into the list, references and
// freeing, and objects made from stock geometry by name. What a stock
// object holds after loading and how it is destroyed is the display's
// (d3_StockPreloadOrGet, d3_DestroyStockObject).
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3t.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

// Keeps loaded geometry in a ring around a sentinel, d3_StockList, which links to itself while the
// ring is empty, so adding at the tail needs no special case. A load turns a name into a path,
// reads an optional table of texture names, passes both to LoadAGF and appends the result.
// Creating or replacing an object's geometry goes through the same names, then attaches the stock
// to the object's model slots. Reference counts decide when d3_FreeStockObject destroys an entry,
// while d3_FreeAllStockObjects ignores them.
d3_StockObject d3_StockList = {"<stock>", nullptr, 0, nullptr, 0, {}, {}, 0, 0, 0, 0, 0, 0, 0,
                               &d3_StockList, &d3_StockList, nullptr, {}, nullptr, nullptr, {}, nullptr,
                               nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr};
int d3_GeometryDetail = 2;
static char s_StockPath[VFS_PATH_SIZE] = "objects/";

// The path is put directly in front of the search pattern, so it must bring its own trailing
// slash. Null becomes an empty path, and text longer than the buffer is cut.
void d3_SetStockPath(const char* path) { snprintf(s_StockPath, sizeof(s_StockPath), "%s", path ? path : ""); }
const char* d3_GetStockPath() { return s_StockPath; }

char* d3_StockFile(const char* name, const char* ext, char* out, size_t size) {
  if (!vfs_root || !name || !*name) return nullptr;
  char pattern[VFS_PATH_SIZE];
  // snprintf returns the length it wanted to write, so a result equal to the buffer size already
  // means a cut pattern. Searching with that could find the wrong file.
  if (snprintf(pattern, sizeof(pattern), "%s*%s%s", s_StockPath, name, ext) >= (int)sizeof(pattern)) return nullptr;
  return vfs_GetPath(pattern, vfs_root, vfs_root, out, size);
}

// Case is ignored and only the first 63 characters count, so two names that differ later are the
// same entry. New entries go to the tail, so the walk meets the oldest match first.
d3_StockObject* d3_FindStockObject(const char* name) {
  if (!name) return nullptr;
  for (d3_StockObject* s = d3_StockList.Next; s && s != &d3_StockList; s = s->Next)
    if (strncasecmp(s->Name, name, 63) == 0) return s;
  return nullptr;
}

// The file holds three 32-bit values (a magic number, the set count, the names per set) and then
// the names, 64 bytes each. On success the old *table is freed and replaced, so it must be null or
// a block from the same allocator, and the caller owns the new one. On failure none of the outputs
// is touched.
bool LoadtextureSet(const char* name, char (**table)[64], int* sets, int* per_set) {
  char path[VFS_PATH_SIZE];
  if (!table || !d3_StockFile(name, ".TXS", path, sizeof(path))) return false;
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  if (!f) return false;
  int32_t head[3] = {};
  bool ok = vfs_fread(head, 1, 12, f) == 12 && (uint32_t)head[0] == 0x23F209AEu && head[1] > 0 && head[2] > 0;
  // The names must be in the file: counts are checked against its length.
  int64_t left = vfs_Remaining(f);
  // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 and pass the test.
  // When the remaining length comes back negative, only the cap of 65536 names applies.
  if (ok && ((int64_t)head[1] * head[2] > 65536 || (left >= 0 && (int64_t)head[1] * head[2] * 64 > left))) {
    err_Messagef("LoadtextureSet(): \"%s\" declares %d x %d names that it does not hold", path, head[1], head[2]);
    ok = false;
  }
  char(*t)[64] = nullptr;
  if (ok) {
    size_t n = (size_t)head[1] * head[2];
    t = (char(*)[64])m_alloc_debug(64 * n, "d3_io:LoadtextureSet");
    ok = t && vfs_fread(t, 1, (int)(64 * n), f) == (int)(64 * n);
    if (ok) {
      // The file need not terminate its names; forcing the last byte to zero lets later code use
      // each one as a string.
      for (size_t i = 0; i < n; i++) t[i][63] = 0;
    } else {
      if (t) err_Messagef("LoadtextureSet(): \"%s\" is shorter than its names", path);
      m_free(t);
    }
  }
  vfs_fclose(f);
  if (!ok) return false;
  // The old table goes only now, when its replacement has been read completely.
  m_free(*table);
  *table = t;
  if (sets) *sets = head[1];
  if (per_set) *per_set = head[2];
  return true;
}

// Links the object in just before the sentinel. The old tail is reached through d3_StockList.Prev,
// so that pointer must be overwritten last. In an empty ring the tail is the sentinel itself, and
// both its links end up at the new object.
static void Append(d3_StockObject* so) {
  so->Prev = d3_StockList.Prev;
  so->Next = &d3_StockList;
  d3_StockList.Prev->Next = so;
  d3_StockList.Prev = so;
}

// Does no lookup of its own: a second call with the same name appends a second entry, which
// d3_FindStockObject will not reach while the first is listed. Returns null when the file is not
// found or LoadAGF fails.
d3_StockObject* d3_LoadStockObject(const char* file, const char* stock_name) {
  if (!file) return nullptr;
  if (!stock_name || !*stock_name) stock_name = file;
  char path[VFS_PATH_SIZE];
  if (!d3_StockFile(file, ".bgf", path, sizeof(path))) return nullptr;
  char(*sets)[64] = nullptr;
  int set_count = 0, per_set = 0;
  // A set under the stock name wins over one under the file name, so one geometry file can serve
  // several stock names with different textures. Finding neither is no error: the table stays null
  // and both counts 0.
  if (!LoadtextureSet(stock_name, &sets, &set_count, &per_set)) LoadtextureSet(file, &sets, &set_count, &per_set);
  d3_StockObject* so = LoadAGF(path, stock_name, sets, set_count, per_set);
  // The table belongs to the stock object only if its Sets points at it; otherwise it is still
  // ours and would leak.
  if (sets && (!so || so->Sets != sets)) m_free(sets);
  if (!so) return nullptr;
  Append(so);
  return so;
}

d3_StockObject* d3_PreloadStockObject(const char* file, const char* stock_name) {
  return d3_StockPreloadOrGet(file, stock_name, false);
}
d3_StockObject* d3_GetStockObject(const char* file, const char* stock_name) {
  return d3_StockPreloadOrGet(file, stock_name, true);
}

// Only lowers the count, and not below zero. The object stays in the list at zero references,
// ready to be found again; d3_FreeStockObject is the call that destroys.
void d3_ReleaseStockObject(d3_StockObject* so) {
  if (so && so->RefCount > 0) so->RefCount--;
}

void d3_FreeStockObject(d3_StockObject* so) {
  if (!so || so == &d3_StockList) return;
  // The test sees the count before the decrement: 2 becomes 1 and the object lives on, while 1 or
  // 0 falls through to destruction. Starting from 0 leaves -1, hence the reset below.
  if (so->RefCount-- >= 2) return;
  so->RefCount = 0;
  // Unlinking writes through both neighbours, so an object outside the ring is made its own
  // neighbour first.
  if (!so->Next) so->Next = so->Prev = so;  // made from memory, in no list
  d3_DestroyStockObject(so);
}

// The loop ends only because destroying an object takes it out of the ring; it restarts from the
// head each time since the destroyed object's links can't be followed.
void d3_FreeAllStockObjects() {
  while (d3_StockList.Next != &d3_StockList) d3_DestroyStockObject(d3_StockList.Next);
}

float d3_StockRadius(const d3_ModelSlot* slot) {
  return slot && slot->Stock ? ((const d3_StockObject*)slot->Stock)->Radius : 0.0f;
}

// Returns null for an empty name, a failed spawn or a name without geometry. Missing position or
// rotation means zeros. The object is already attached or linked when its geometry is looked up,
// so the failure path has to unlink it before disposal.
d3_Object* d3_CreateStockObject(d3_Object* parent, const float position[3], const float rotation[3],
                                const char* name) {
  if (!name || !*name) return nullptr;
  d3_Object* o = SpawnObject(D3_KIND_MESH, name);
  if (!o) return nullptr;
  const float zero[3] = {0, 0, 0};
  if (parent) d3_AttachObject(parent, o);
  d3_SetObjectPosition(o, position ? position : zero);
  d3_SetObjectRotation(o, rotation ? rotation : zero);
  // An object with a parent was attached above; only one without a parent is linked by itself.
  if (!parent) d3_LinkObject(o);
  if (!d3_FindStockObject(name)) d3_PreloadStockObject(name, nullptr);
  d3_AttachStockLods(o, nullptr, name);
  if (!o->Model || !o->DrawData) {
    // No geometry of that name: nothing is left behind.
    d3_UnlinkObject(o);
    d3_DisposeObject(o);
    return nullptr;
  }
  for (int i = 0; i < 4; i++) {
    d3_ModelSlot& s = o->DrawData->Models[i];
    if (!s.Textures) continue;
    for (int m = 0; m < s.MaterialCount; m++)
      if (s.Textures[m]) d3ts_Upload(static_cast<d3_Texture*>(s.Textures[m]));
  }
  return o;
}

// ------------------------------------------------ shared by both displays

void d3_MeasureStockObject(d3_StockObject* so, int compute_normals) {
  // The bounds come first because the diagonal and centre below are computed from Box, whose
  // corners 0 and 7 are taken as opposite ends.
  const int32_t np = so->PointCount;
  d3_FastChunkBounds(so);
  if (np > 0) {
    float d[3] = {so->Box[7][0] - so->Box[0][0], so->Box[7][1] - so->Box[0][1], so->Box[7][2] - so->Box[0][2]};
    so->Diagonal = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  } else {
    so->Radius = so->Diagonal = 0;
  }
  // The centre is the mean of the eight corners: four at x = -1 and four at x = 3 sum to 8 and
  // give 1.
  for (int a = 0; a < 3; a++) {
    float s = 0;
    for (int k = 0; k < 8; k++) s += so->Box[k][a];
    so->Centre[a] = s / 8;
  }
  // CentreRadius is the distance from that centre to the farthest point, kept apart from Radius,
  // which d3_StockRadius returns.
  so->CentreRadius = 0;
  for (int32_t i = 0; i < np; i++) {
    const float* p = so->Points[i].Pos;
    float d[3] = {p[0] - so->Centre[0], p[1] - so->Centre[1], p[2] - so->Centre[2]};
    so->CentreRadius = std::max(so->CentreRadius, sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  }
  if (compute_normals) d3_ComputeStockNormals(so);
}

void d3_FillStockTextureList(d3_StockObject* so) {
  // At least one entry is requested, so a null list means a failed allocation and not a model
  // without materials.
  so->TextureList = (d3_Texture**)m_alloc_debug(sizeof(d3_Texture*) * (size_t)std::max(1, so->MaterialCount),
                                                "d3_io:Stock(textures)");
  if (!so->TextureList) return;
  // The first face that uses a material and has a texture slot decides that material's texture;
  // later faces are not compared with it.
  for (int32_t m = 0; m < so->MaterialCount; m++)
    for (int32_t f = 0; f < so->FaceCount; f++)
      if (so->Faces[f].Material == m && so->Faces[f].TextureSlot >= 0) {
        so->TextureList[m] = d3ts_At(so->Faces[f].TextureSlot);
        break;
      }
}

// Needs non-null neighbours; a self-linked object passes through unharmed. The object's own links
// and TextureList are left as they were, so a second call would release the textures twice.
void d3_UnlinkStockObject(d3_StockObject* so) {
  so->Prev->Next = so->Next;
  so->Next->Prev = so->Prev;
  if (so->TextureList)
    for (int32_t m = 0; m < so->MaterialCount; m++) d3ts_Release(so->TextureList[m]);
}

// Tries the suffixes in order, so with cart_0.bgf and cart.bgf present "cart" gives "_0". An empty
// result means the plain name exists, null that none does. The string is static and must not be
// freed.
const char* d3_FindStockDetailSuffix(const char* base) {
  static const char* const tries[] = {"_1", "_0", ""};
  for (const char* t : tries) {
    char name[128], path[VFS_PATH_SIZE];
    snprintf(name, sizeof name, "%s%s", base, t);
    if (d3_StockFile(name, ".bgf", path, sizeof path)) return t;
  }
  return nullptr;
}

void d3_FormatStockVariant(const char* base, const char* base2, const char* suffix, char* out, char* out2) {
  // The base name is shortened rather than the suffix, so variants of a long name stay distinct:
  // with "_1" at most D3_STOCK_NAME - 3 characters of the base are kept. Both output buffers must
  // hold D3_STOCK_NAME bytes.
  snprintf(out, D3_STOCK_NAME, "%.*s%s", (int)(D3_STOCK_NAME - 1 - strlen(suffix)), base, suffix);
  if (!out2) return;
  if (base2)
    snprintf(out2, D3_STOCK_NAME, "%.*s%s", (int)(D3_STOCK_NAME - 1 - strlen(suffix)), base2, suffix);
  else
    out2[0] = 0;
}

// A texture set of the model in place of the slot's textures (the carts
// show their owner's arms this way); both displays keep the same lists.
int SelectTextureSet(d3_Object* o, d3_ModelSlot* slot, int set, int upload) {
  if (!o || !o->DrawData || !slot) return 0;
  if (slot->TextureSet == set) return 1;
  o->Flags |= D3F_DIRTY;
  // Stock is a d3_StockObject only while the stock geometry table is in use; under another table
  // the cast would read a foreign type, so the request is refused.
  const d3_StockObject* so =
      d3_Geometry == &d3stock_Ops ? static_cast<const d3_StockObject*>(slot->Stock) : nullptr;
  if (!so || set < 0 || set >= so->SetCount || !so->Sets || !slot->Textures) return 0;
  slot->TextureSet = set;
  int ok = 1;
  const int materials = std::min(slot->MaterialCount, so->MaterialCount);
  for (int m = 0; m < materials; m++) {
    // Names lie set after set, so the stock object's own material count is the stride: with 3
    // materials, set 2, material 1 is entry 7.
    const char* name = so->Sets[set * so->MaterialCount + m];
    d3_Texture* old = static_cast<d3_Texture*>(slot->Textures[m]);
    if (!name[0] || !old) continue;
    uint8_t format = 0, scroll = 0;
    d3ts_GetLoadBytes(old, &format, &scroll);
    d3_Texture* t = d3ts_Load(name, old->LoadWord, format, scroll);
    if (t && t->Size <= 0) {
      // An entry without a picture: the name was not found.
      d3ts_Release(t);
      t = nullptr;
    }
    // A name that fails to load keeps the old texture in place; the rest are still tried, and the
    // call returns 0.
    if (!t) {
      ok = 0;
      continue;
    }
    if (upload) d3ts_Upload(t);
    slot->Textures[m] = t;
    if (slot->DrawTextures) slot->DrawTextures[m] = t;
    // Released only after both lists point to the new entry, so neither names a texture that has
    // been given back.
    d3ts_Release(old);
  }
  d3_RefreshSlotTextures(o, slot);
  return ok;
}

// ------------------------------------------- replacing and variants of a tree

namespace {
bool HasShadowData(const d3_Object* o) {
  if (!o->DrawData) return false;
  for (const d3_ShadowSlot& s : o->DrawData->Shadows)
    if (s.Data) return true;
  return false;
}

signed char TreeVariant(d3_Object* o, void* arg) {
  if (!o->DrawData) return 1;
  const uint32_t value = *static_cast<const uint32_t*>(arg);
  for (d3_ModelSlot& s : o->DrawData->Models)
    if (s.Stock && s.Textures) d3_SetObjectTextureVariant(o, &s, value);
  return 1;
}
}  // namespace

// Returns nonzero if the object has a model afterwards. The old children, chain members and draw
// data are gone by the time the new name is tried, so an unknown name leaves the object without
// its former geometry.
int d3_ReplaceObjectGeometry(d3_Object* o, const char* name) {
  if (!o || !name || !*name) return 0;
  if (o->Child) {
    d3_Object* c = o->Child;
    o->Child = nullptr;
    d3_DisposeObject(c);
  }
  // The non-root members after the object go; its chain then goes on at the
  // next root (or ends).
  d3_Object* after = o->Next;
  while (after && !(after->Flags & D3F_ISROOT)) after = after->Next;
  // Cuts out the run between the object and the next root. For o, a, b, R with R a root, a and b
  // are detached at both ends and disposed, then o and R are joined.
  if (o->Next && o->Next != after) {
    d3_Object* first = o->Next;
    first->Prev = nullptr;
    o->Next = nullptr;
    // Dispose consumes the chain up to the next root.
    d3_Object* last = first;
    while (last->Next && last->Next != after) last = last->Next;
    last->Next = nullptr;
    d3_DisposeObject(first);
    o->Next = after;
    if (after) after->Prev = o;
  }
  // This must precede d3_FreeDrawData, since the shadow slots live in the draw data.
  if ((o->Flags2 & D3F2_CASTSSHADOW) && HasShadowData(o)) d3s_RemoveObjectShadows(o);
  d3_FreeDrawData(o);
  d3_PreloadStockObject(name, nullptr);
  d3_AttachStockLods(o, nullptr, name);
  d3ts_UploadAll(nullptr);
  d3_MarkObjectDirty(o, 1);
  return o->Model != nullptr;
}

void d3_SetTreeTextureVariant(d3_Object* o, const uint32_t* value) {
  if (!o || !value) return;
  uint32_t v = *value;
  // The callback gets the address of the local copy, which is valid only for the duration of the
  // walk.
  d3_WalkObjects(o->Universe, o, D3_MASK_MESH | D3_MASK_HIDDEN | D3_MASK_SUBTREE, TreeVariant, &v);
}

// Passes each texture to push once, however many meshes share it. The marks of the whole table are
// cleared first, or textures pushed by an earlier call would be skipped. Only the object's current
// Model slot is looked at.
void d3ts_PreloadMeshTextures(void (*push)(d3_Texture*)) {
  for (int i = 0; i < d3ts_Count; i++) d3ts_Table[i].Flags &= (uint8_t)~D3TS_PRELOADED;
  struct Preload {
    static signed char Cb(d3_Object* o, void* arg) {
      d3_ModelSlot* s = o->Model;
      if (!s || !s->Textures) return 1;
      // The function pointer travels by address because a void pointer is not guaranteed to hold a
      // function pointer itself.
      auto fn = *static_cast<void (**)(d3_Texture*)>(arg);
      for (int m = 0; m < s->MaterialCount; m++) {
        d3_Texture* t = static_cast<d3_Texture*>(s->Textures[m]);
        if (!t || (t->Flags & D3TS_PRELOADED)) continue;
        fn(t);
        t->Flags |= D3TS_PRELOADED;
      }
      return 1;
    }
  };
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, Preload::Cb, &push);
}
