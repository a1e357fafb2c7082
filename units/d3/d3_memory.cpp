// The scene's memory estimate for the developer view: fixed sizes per
// record, with geometries, animation streams and texture entries that
// several objects share counted once per estimate through marks on them.
#include <set>

#include "d3.h"
#include "d3_anim.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3_stock.h"
#include "d3fl.h"
#include "d3sm.h"
#include "d3ts.h"

namespace {

// Streams have no byte of their own for the mark: the marked ones are kept
// here (only for the estimate; nothing else reads it).
std::set<const tp_veranimstream*> s_streams;

// Takes the counted mark off each entry of the stock list. The list is circular with d3_StockList
// as its head, so the walk ends on coming back to the head, and it also stops on a null link.
void ClearGeometryMarks() {
  for (d3_StockObject* so = d3_StockList.Next; so && so != &d3_StockList; so = so->Next) so->Flags &= ~D3SO_COUNTED;
}

// The preloaded bit doubles as the texture mark of the estimate, so clearing the marks drops that
// bit from the whole table.
void ClearTextureMarks() {
  for (int i = 0; i < d3ts_Count; i++) d3ts_Table[i].Flags &= (uint8_t)~D3TS_PRELOADED;
}

// Bytes for one geometry, or 0 if it is null or already marked. With SetCount 2, MaterialCount 3,
// no expanded data and no face materials the result is 2 * 3 + 676 = 682.
uint32_t GeometrySize(d3_StockObject* so) {
  if (!so || (so->Flags & D3SO_COUNTED)) return 0;
  so->Flags |= D3SO_COUNTED;
  uint32_t n = (uint32_t)(so->SetCount * so->MaterialCount);
  n += so->ExpandedCount > 0 ? 868u + 24u * (uint32_t)so->ExpandedCount : 676u;
  if (so->FaceMaterials) n += 56u * (uint32_t)so->FaceCount;
  return n;
}

// A flat 112 bytes for a texture entry not yet marked. For a copy the mark goes on its base, so a
// base and its copies add 112 together, whichever comes first.
uint32_t TextureSize(d3_Texture* t) {
  if (!t) return 0;
  // A variant copy counts the entry whose picture it shares.
  if ((t->Flags & D3TS_COPY) && t->Base >= 0) {
    d3_Texture* base = d3ts_At(t->Base);
    if (base) t = base;
  }
  if (t->Flags & D3TS_PRELOADED) return 0;
  t->Flags |= D3TS_PRELOADED;
  return 112;
}

// The casts to d3_StockObject and d3_Texture in d3_ObjectSize hold only under the stock
// operations. Under d3mesh_Ops the same slot pointers lead to d3_Mesh and d3_MeshTexture records,
// which have no such flags.
bool StockGeometry() { return d3_Geometry == &d3stock_Ops; }

}  // namespace

void d3mem_ClearMarks(uint32_t flags) {
  if (!(flags & D3MEM_KEEP_GEOMETRY)) ClearGeometryMarks();
  if (!(flags & D3MEM_KEEP_STREAMS)) s_streams.clear();
  if (!(flags & D3MEM_KEEP_TEXTURES)) ClearTextureMarks();
}

// Marks are cleared first unless the KEEP bits say otherwise, so a plain call gives the object's
// full size, shared data included. On a null argument it returns false and leaves both the marks
// and *out alone.
bool d3_ObjectSize(d3_Object* o, uint32_t flags, uint32_t* out) {
  if (!o || !out) return false;
  d3mem_ClearMarks(flags);
  uint32_t n = 0;
  d3_DrawData* dd = o->DrawData;
  if (flags & D3MEM_OBJECTS) {
    n += o->LightInfo ? 980 : 552;
    if (dd) {
      n += 5696;
      for (const d3_ModelSlot& s : dd->Models)
        if (s.Textures) n += 4u * (uint32_t)s.MaterialCount;
    }
  }
  if (dd) {
    for (int i = 0; i < 4; i++) {
      d3_ModelSlot& s = dd->Models[i];
      if ((flags & D3MEM_GEOMETRY) && s.Stock && StockGeometry())
        n += GeometrySize(static_cast<d3_StockObject*>(s.Stock));
      if ((flags & D3MEM_STREAMS) && i < 3)
        for (void* m : s.Morph) {
          const d3_MorphSlot* ms = static_cast<const d3_MorphSlot*>(m);
          if (ms && ms->Stream && s_streams.insert(ms->Stream).second) n += (uint32_t)d3_AnimStreamSize(ms->Stream);
        }
      if ((flags & D3MEM_TEXTURES) && s.Textures && StockGeometry())
        for (int k = 0; k < s.MaterialCount; k++) n += TextureSize(static_cast<d3_Texture*>(s.Textures[k]));
    }
  }
  if ((flags & D3MEM_KEYFRAMES) && o->ObjAnim)
    n += 68u + 88u * (uint32_t)static_cast<const d3_ObjAnim*>(o->ObjAnim)->KeyCount;
  if ((flags & D3MEM_EVENTS) && o->Events) n += 924;
  *out = n;
  return true;
}

namespace {
struct SumArg {
  uint32_t flags, total;
};
signed char SumCb(d3_Object* o, void* a) {
  SumArg* s = static_cast<SumArg*>(a);
  uint32_t n = 0;
  // The KEEP bits let marks last from one object to the next; without them a geometry used by ten
  // objects would be added ten times.
  if (d3_ObjectSize(o, s->flags | D3MEM_KEEP_GEOMETRY | D3MEM_KEEP_STREAMS | D3MEM_KEEP_TEXTURES, &n)) s->total += n;
  return 1;
}
}  // namespace

// A nonzero keep carries on with the marks of earlier calls, so what those counted is left out
// here. A mask of 0 skips the objects.
uint32_t d3_UniverseSize(uint32_t mask, uint32_t flags, int keep) {
  if (!keep) d3mem_ClearMarks(0);
  SumArg a{flags & ~(uint32_t)(D3MEM_FLOOR | D3MEM_SUPERMAP), 0};
  if (mask) d3_WalkObjects(d3_CurUniversePtr, nullptr, mask, SumCb, &a);
  if ((flags & D3MEM_FLOOR) && d3_CurFloor) a.total += d3_FloorSize(d3_CurFloor, 1);
  if ((flags & D3MEM_SUPERMAP) && d3_CurUniversePtr->Supermap)
    a.total += d3_SupermapSize(static_cast<const d3_Supermap*>(d3_CurUniversePtr->Supermap));
  return a.total;
}

uint32_t d3_FloorSize(void* floor, int clear) {
  if (!floor) return 0;
  if (clear) ClearTextureMarks();
  d3_FloorInfo fi;
  if (!d3fl_GetInfo(floor, &fi)) return 0;
  const uint32_t n = (uint32_t)fi.Size;
  uint32_t total = 32824;
  for (int i = 0; i < 4; i++)
    if (fi.MapBits & (1u << i)) total += n * n;
  // Bits 4 to 6 stand for maps whose side halves each time: for n = 256 they add 65536, 16384 and
  // 4096 bytes.
  for (int i = 0; i < 3; i++)
    if (fi.MapBits & (1u << (4 + i))) total += (n >> i) * (n >> i);
  total += 344u * (uint32_t)fi.WaterRegions;
  // Each region's texture is a stock entry, counted once like any other.
  for (int i = 0; fi.Regions && i < fi.WaterRegions; i++) total += TextureSize(fi.Regions[i].Texture);
  const uint32_t t = (uint32_t)fi.TileSize;
  // Half a tile's squared side times 20 bytes: a tile size of 8 gives 32 * 20 = 640 per tile with
  // data.
  total += (t * t / 2) * 20u * (uint32_t)fi.TilesWithData;
  return total;
}

// A map of Size 64 with both arrays takes 52 + 4096 + 28 * 4096 = 118836 bytes.
uint32_t d3_SupermapSize(const d3_Supermap* m) {
  if (!m) return 0;
  const uint32_t n2 = (uint32_t)m->Size * (uint32_t)m->Size;
  return 52u + (m->Heights ? n2 : 0u) + (m->Cells ? 28u * n2 : 0u);
}
