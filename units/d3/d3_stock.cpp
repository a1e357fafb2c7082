// The stock of shared geometry: lookup, variants by detail setting,
// loading with texture sets, finishing (bounds, meshes, textures) and the
// model slots of mesh objects that show it.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "d3_internal.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "d8x_mesh.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

// Turns a geometry name and the detail setting into shared stock objects and hangs them on mesh
// objects. Finishing converts the points and faces left by parsing into device meshes and compact
// per-face arrays, then drops the originals. Attaching only finds what the stock already holds, so
// loading has to come first. Each attach counts one reference on the stock object and one on each
// of its textures; releasing the slot passes them back through d3_FreeStockObject and
// d3ts_Release. The low seven bits of d3_GeometryDetail choose the variants, and bit 0x80 admits
// the "_s" one.
static const uint32_t kStockFVF = D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1;

// Variant 0 is the main geometry: the plain name, or in mode 2 the finest file that exists.
// Variant -1 is the "_s" geometry and is refused unless bit 0x80 is set. In mode 1, variants 1 and
// 2 become "_0" and "_1". On false the output buffers are left unwritten.
bool d3_StockVariantName(const char* base, const char* base2, int variant, char* out, char* out2) {
  if (!base || !out) return false;
  int mode = d3_GeometryDetail & 0x7F;
  char suffix[16] = "";
  if (variant == 0 && mode == 2) {
    const char* t = d3_FindStockDetailSuffix(base);
    if (!t) return false;
    snprintf(suffix, sizeof(suffix), "%s", t);
  } else if (variant >= 1) {
    snprintf(suffix, sizeof(suffix), "_%d", mode == 2 ? 1 - variant : variant - 1);
  } else if (variant == -1) {
    if (!(d3_GeometryDetail & 0x80)) return false;
    snprintf(suffix, sizeof(suffix), "_s");
  } else if (variant != 0) {
    return false;
  }
  d3_FormatStockVariant(base, base2, suffix, out, out2);
  return true;
}

// Loads the variants of a name; with take_refs each loaded one holds a reference.
d3_StockObject* d3_StockPreloadOrGet(const char* file, const char* stock_name, bool take_refs) {
  if (!file) return nullptr;
  if (!stock_name) stock_name = file;
  char f0[D3_STOCK_NAME], s0[D3_STOCK_NAME];
  if (!d3_StockVariantName(file, stock_name, 0, f0, s0)) return nullptr;
  d3_StockObject* so = d3_FindStockObject(s0);
  if (!so) so = d3_FindStockObject(f0);
  // A main geometry already in stock ends the call here, so the other variants are neither loaded
  // nor given a reference.
  if (so) {
    if (take_refs) so->RefCount++;
    return so;
  }
  so = d3_LoadStockObject(f0, s0);
  if (so && take_refs) so->RefCount++;
  char fv[D3_STOCK_NAME], sv[D3_STOCK_NAME];
  // The extra variants are tried even when the main geometry failed to load, and the result
  // reports only the main one.
  if (d3_StockVariantName(file, stock_name, -1, fv, sv) && !d3_FindStockObject(sv))
    if (d3_StockObject* v = d3_LoadStockObject(fv, sv); v && take_refs) v->RefCount++;
  if ((d3_GeometryDetail & 0x7F) == 1)
    for (int i = 1; i <= 2; i++)
      if (d3_StockVariantName(file, stock_name, i, fv, sv) && !d3_FindStockObject(sv))
        if (d3_StockObject* v = d3_LoadStockObject(fv, sv); v && take_refs) v->RefCount++;
  return so;
}

void d3_DestroyStockObject(d3_StockObject* so) {
  // Unlinking has to come first, because it gives back the texture references while the object and
  // its texture list still exist.
  d3_UnlinkStockObject(so);
  m_free(so->Sets);
  m_free(so->TextureList);
  d8x_MeshRelease(so->Mesh);
  d8x_MeshRelease(so->Expanded);
  m_free(so->Positions);
  m_free(so->Indices);
  m_free(so->FaceMaterials);
  m_free(so->FaceUV);
  m_free(so->ExpandedUV);
  m_free(so->ExpandedIndices);
  m_free(so->Repeat);
  m_free(so->Points);
  m_free(so->Faces);
  m_free(so->PickFaces);
  m_free(so);
}

// --------------------------------------------------------------- finish

static void BuildExpanded(d3_StockObject* so) {
  const int32_t np = so->PointCount, nf = so->FaceCount;
  // Corners of each point in face order.
  int32_t* start = (int32_t*)m_alloc_debug(sizeof(int32_t) * (np + 1), "d3_io:Expand");
  int32_t* corners = (int32_t*)m_alloc_debug(sizeof(int32_t) * 3 * nf + 4, "d3_io:Expand");
  so->Repeat = (int32_t*)m_alloc_debug(sizeof(int32_t) * (np ? np : 1), "d3_io:Expand(repeat)");
  so->ExpandedIndices = (uint16_t(*)[3])m_alloc_debug(6 * (size_t)nf, "d3_io:Expand(indices)");
  so->ExpandedUV = (float(*)[2])m_alloc_debug(8 * (size_t)std::max(np, 3 * nf) + 8, "d3_io:Expand(uv)");
  // What was already stored in the stock object stays there for d3_DestroyStockObject to free;
  // only the two work arrays are released here.
  if (!start || !corners || !so->Repeat || !so->ExpandedIndices || !so->ExpandedUV) {
    m_free(start);
    m_free(corners);
    return;
  }
  for (int32_t f = 0; f < nf; f++)
    for (int k = 0; k < 3; k++) start[so->Faces[f].Point[k] + 1]++;
  // Running sums turn the counts into ranges: the corners of point p lie at start[p] up to start[p
  // + 1]. Faces (0,1,2) and (0,2,3) give counts 2,1,2,1 and so starts 0,2,3,5,6.
  for (int32_t i = 0; i < np; i++) start[i + 1] += start[i];
  std::vector<int32_t> fill(start, start + np);
  // A corner is stored as 3 * face + k, so c / 3 and c % 3 recover both parts later. In the
  // example above, point 2 gets corners 2 and 4.
  for (int32_t f = 0; f < nf; f++)
    for (int k = 0; k < 3; k++) corners[fill[so->Faces[f].Point[k]]++] = 3 * f + k;
  int32_t next = 0;
  auto same = [](float u0, float v0, float u1, float v1) {
    return std::fabs(u0 - u1) <= 0.0001f && std::fabs(v0 - v1) <= 0.0001f;
  };
  for (int32_t p = 0; p < np; p++) {
    int32_t first = next;
    for (int32_t i = start[p]; i < start[p + 1]; i++) {
      int32_t c = corners[i];
      const d3_StockFace& face = so->Faces[c / 3];
      float u = face.U[c % 3], v = face.V[c % 3];
      int32_t found = -1;
      // The search covers only this point's own vertices, from first on. Equal coordinates at
      // different points must stay apart, since their positions differ.
      for (int32_t e = first; e < next; e++)
        if (same(so->ExpandedUV[e][0], so->ExpandedUV[e][1], u, v)) {
          found = e;
          break;
        }
      if (found < 0) {
        found = next++;
        so->ExpandedUV[found][0] = u;
        so->ExpandedUV[found][1] = v;
      }
      // Sixteen bits are enough: 16384 faces, the most a file may hold, have 49152 corners.
      so->ExpandedIndices[c / 3][c % 3] = (uint16_t)found;
    }
    so->Repeat[p] = next - first;
  }
  so->ExpandedCount = next;
  m_free(start);
  m_free(corners);
}

// Made on the first call and then kept by the stock object, which releases it. Only attributes and
// indices are filled in; the vertices are left for the caller to write. A failed creation is not
// remembered, so the next call tries again.
d8x_Mesh* d3_ExpandedMesh(d3_StockObject* so) {
  if (!so || !(so->Flags & D3SO_ANIMATED) || !so->ExpandedIndices || so->ExpandedCount <= 0) return nullptr;
  if (so->Expanded) return so->Expanded;
  d8x_Mesh* m = nullptr;
  if (d8x_CreateMeshFVF((uint32_t)so->FaceCount, (uint32_t)so->ExpandedCount,
                        D8XMESH_VB_WRITEONLY | D8XMESH_VB_DYNAMIC | D8XMESH_IB_MANAGED | D8XMESH_IB_WRITEONLY, kStockFVF,
                        dd_Device, &m) != D8_OK)
    return nullptr;
  uint32_t* attr;
  void* ib;
  d8x_MeshLockAttributeBuffer(m, 0, &attr);
  // Reads FaceMaterials because the faces themselves are gone once finishing is done. A face
  // without a material (-1) goes to subset 0.
  for (int32_t f = 0; f < so->FaceCount; f++) attr[f] = (uint32_t)std::max(0, so->FaceMaterials[f]);
  d8x_MeshUnlockAttributeBuffer(m);
  d8x_MeshLockIndexBuffer(m, 0, &ib);
  memcpy(ib, so->ExpandedIndices, 6 * (size_t)so->FaceCount);
  d8x_MeshUnlockIndexBuffer(m);
  so->Expanded = m;
  return m;
}

// Starts with three separate vertices per face, lets the weld merge the identical ones, then sorts
// by attribute. It copies the point normals, so they must be computed beforehand. If a step fails,
// Mesh is simply not set.
static void BuildMesh(d3_StockObject* so) {
  const int32_t nf = so->FaceCount;
  so->Positions = (float(*)[3])m_alloc_debug(12 * (size_t)std::max(1, so->PointCount), "d3_io:Stock(positions)");
  so->Indices = (uint16_t(*)[3])m_alloc_debug(6 * (size_t)std::max(1, nf), "d3_io:Stock(indices)");
  if (!so->Positions || !so->Indices) return;
  for (int32_t i = 0; i < so->PointCount; i++) memcpy(so->Positions[i], so->Points[i].Pos, 12);
  for (int32_t f = 0; f < nf; f++)
    for (int k = 0; k < 3; k++) so->Indices[f][k] = (uint16_t)so->Faces[f].Point[k];
  d8x_Mesh* sys = nullptr;
  if (d8x_CreateMeshFVF((uint32_t)nf, 3u * nf, D8XMESH_SYSTEMMEM, kStockFVF, dd_Device, &sys) != D8_OK) return;
  uint8_t* vb;
  void* ibp;
  uint32_t* attr;
  d8x_MeshLockAttributeBuffer(sys, 0, &attr);
  d8x_MeshLockVertexBuffer(sys, 0, &vb);
  d8x_MeshLockIndexBuffer(sys, 0, &ibp);
  uint16_t* ib = (uint16_t*)ibp;
  for (int32_t f = 0; f < nf; f++) {
    const d3_StockFace& face = so->Faces[f];
    attr[f] = (uint32_t)std::max(0, face.Material);
    for (int k = 0; k < 3; k++) {
      // A vertex takes 32 bytes, matching kStockFVF: floats 0 to 2 position, 3 to 5 normal, 6 and
      // 7 texture coordinates. Corner 1 of face 2 is vertex 7, at byte 224.
      float* v = (float*)(vb + (size_t)(3 * f + k) * 32);
      const d3_StockPoint& p = so->Points[face.Point[k]];
      memcpy(v, p.Pos, 12);
      memcpy(v + 3, p.Normal, 12);
      v[6] = face.U[k];
      v[7] = face.V[k];
      ib[3 * f + k] = (uint16_t)(3 * f + k);
    }
  }
  d8x_MeshUnlockIndexBuffer(sys);
  d8x_MeshUnlockVertexBuffer(sys);
  d8x_MeshUnlockAttributeBuffer(sys);
  // Identical vertices only; our optimiser orders by attribute and first
  // use and needs no adjacency, so none is made.
  if (d8x_WeldVertices(sys, 0, nullptr, nullptr, nullptr, nullptr, nullptr) == D8_OK &&
      d8x_MeshOptimizeInplace(sys, D8XMESHOPT_ATTRSORT | D8XMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr) ==
          D8_OK) {
    // The system memory mesh is only a workspace; the stock object keeps this managed copy, and
    // the workspace is released whether or not the copy was made.
    d8x_MeshCloneMeshFVF(sys, D8XMESH_MANAGED | D8XMESH_WRITEONLY, kStockFVF, dd_Device, &so->Mesh);
  }
  d8x_MeshRelease(sys);
}

// The order matters: measuring supplies the normals that BuildMesh copies, and everything that
// reads Points or Faces must run before they are freed at the end. PointCount and FaceCount stay
// valid afterwards.
void d3_FinishStockObject(d3_StockObject* so, int compute_normals) {
  if (!so) return;
  const int32_t nf = so->FaceCount;
  d3_MeasureStockObject(so, compute_normals);
  BuildMesh(so);
  if (so->Flags & D3SO_ANIMATED) BuildExpanded(so);
  for (int32_t f = 0; f < nf; f++) {
    d3_Texture* t = d3ts_At(so->Faces[f].TextureSlot);
    if (!t || !t->RefCount || !(t->Flags & D3TS_MIRROR)) continue;
    const float* p0 = so->Points[so->Faces[f].Point[0]].Pos;
    const float* p1 = so->Points[so->Faces[f].Point[1]].Pos;
    const float* p2 = so->Points[so->Faces[f].Point[2]].Pos;
    float n[3];
    d3_TriangleNormal(p0, p1, p2, n);
    so->MirrorPlane[0] = n[0];
    so->MirrorPlane[1] = n[1];
    so->MirrorPlane[2] = n[2];
    // The plane satisfies n . x + d = 0. With normal (0,1,0) and p0 = (5,2,7), d is -2, so points
    // at height 2 lie on it. The first mirror face decides for the whole object.
    so->MirrorPlane[3] = -(n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2]);
    so->Flags |= D3SO_MIRROR;
    break;
  }
  d3_FillStockTextureList(so);
  so->FaceMaterials = (int32_t*)m_alloc_debug(4 * (size_t)std::max(1, nf), "d3_io:Stock(materials)");
  so->FaceUV = (float(*)[6])m_alloc_debug(24 * (size_t)std::max(1, nf), "d3_io:Stock(uv)");
  if (so->FaceMaterials && so->FaceUV)
    for (int32_t f = 0; f < nf; f++) {
      so->FaceMaterials[f] = so->Faces[f].Material;
      // Three u values come first, then three v values. The finishing in d3_stock_dx6.cpp
      // interleaves them as u, v pairs instead, so readers of FaceUV are not interchangeable.
      memcpy(so->FaceUV[f], so->Faces[f].U, 12);
      memcpy(so->FaceUV[f] + 3, so->Faces[f].V, 12);
    }
  // The expanded geometry needs the faces only while it is built.
  m_free(so->Points);
  m_free(so->Faces);
  so->Points = nullptr;
  so->Faces = nullptr;
}

// ---------------------------------------------------------- model slots

void d3_FreeMorphSlots(d3_Object* object, d3_ModelSlot* slot);

void d3_ReleaseModelSlot(d3_Object* o, d3_ModelSlot* slot) {
  if (!slot) return;
  // A slot shown translucent holds variant copies of its textures: back to
  // the entries it was made from before they are released.
  if (o && (o->Flags2 & D3F2_TRANSPARENT) && ((slot->Transparency & 255) < 255 || (slot->Transparency & 0x10000)))
    d3_SetObjectTextureVariant(o, slot, 255);
  d3_FreeMorphSlots(o, slot);
  if (slot->Textures) {
    for (int32_t m = 0; m < slot->MaterialCount; m++) d3ts_Release((d3_Texture*)slot->Textures[m]);
    // DrawTextures points into this same block, so it must not be freed separately.
    m_free(slot->Textures);
  }
  d3_StockObject* so = (d3_StockObject*)slot->Stock;
  bool shadow = o && o->DrawData && slot == &o->DrawData->Models[3];
  // Models[3] is never counted in ModelCount, neither here nor when attaching.
  if (so && o && o->DrawData && !shadow && o->DrawData->ModelCount > 0) o->DrawData->ModelCount--;
  // No other slot is chosen in its place; Model stays null until a later attach to one of the
  // first three slots picks one.
  if (o && o->Model == slot) o->Model = nullptr;
  // Clearing the slot wipes its stock pointer, which is why it was saved in a local first.
  memset(slot, 0, sizeof(*slot));
  if (so) d3_FreeStockObject(so);
}

// Does nothing when the name is not in stock or the object has no draw data. A slot in use is
// released before it is refilled.
void d3io_AttachStockObject(d3_Object* o, d3_ModelSlot* slot, const char* stock_name) {
  d3_StockObject* so = d3_FindStockObject(stock_name);
  if (!so || !o || !slot || !o->DrawData) return;
  if (slot->Stock || slot->Textures) d3_ReleaseModelSlot(o, slot);
  slot->PointCount = so->PointCount;
  slot->FaceCount = so->FaceCount;
  slot->Stock = so;
  slot->Owner = o;
  slot->TextureSet = 0;
  slot->BlendFlags = 0;
  slot->MaterialCount = so->MaterialCount;
  int32_t nm = so->MaterialCount;
  // One block holds two lists. With 3 materials, Textures is entries 0 to 2 and DrawTextures
  // entries 3 to 5. Both start out equal, but only one reference is taken per texture, matching
  // the single release per material.
  void** list = (void**)m_alloc_debug(sizeof(void*) * 2 * std::max(1, nm), "d3_io:AttachStockObject");
  slot->Textures = list;
  slot->DrawTextures = list ? list + nm : nullptr;
  if (list && so->TextureList)
    for (int32_t m = 0; m < nm; m++) {
      list[m] = list[nm + m] = so->TextureList[m];
      if (so->TextureList[m]) d3ts_AddRef(so->TextureList[m], 1);
    }
  if (slot != &o->DrawData->Models[3]) {
    o->DrawData->ModelCount++;
    if (!o->Model)
      for (auto& s : o->DrawData->Models)
        if (&s != &o->DrawData->Models[3] && s.PointCount && s.FaceCount && s.Stock) {
          o->Model = &s;
          break;
        }
  }
  so->RefCount++;
}

// A given slot receives exactly the named stock object, without variants. Otherwise the main
// geometry goes to Models[0] and the "_s" one to Models[3].
void d3_AttachStockLods(d3_Object* o, d3_ModelSlot* slot, const char* name) {
  if (!o || !name) return;
  if (slot) {
    d3io_AttachStockObject(o, slot, name);
    return;
  }
  char v[D3_STOCK_NAME];
  // Checked before draw data is added, so an object whose geometry is not in stock stays
  // unchanged.
  if (!d3_StockVariantName(name, nullptr, 0, v, nullptr) || !d3_FindStockObject(v)) return;
  AddObjectDrawData(o);
  if (!o->DrawData) return;
  d3io_AttachStockObject(o, &o->DrawData->Models[0], v);
  if (d3_StockVariantName(name, nullptr, -1, v, nullptr) && d3_FindStockObject(v))
    d3io_AttachStockObject(o, &o->DrawData->Models[3], v);
  if ((d3_GeometryDetail & 0x7F) == 1) {
    // The index advances only past variants that were found, so no slot is skipped: if "_0" is
    // missing, "_1" lands in Models[1].
    int next = 1;
    for (int i = 1; i <= 2; i++)
      if (d3_StockVariantName(name, nullptr, i, v, nullptr) && d3_FindStockObject(v))
        d3io_AttachStockObject(o, &o->DrawData->Models[next++], v);
  }
}

// Attaches by the stock objects' own names rather than through variant names, so the clone gets
// the same geometry whatever the detail setting is now. Textures come from the stock object, not
// from the source's slots, and slots empty in the source are left alone.
void d3_AttachSameStock(d3_Object* clone, const d3_Object* src) {
  if (!clone || !src || !src->DrawData || !clone->DrawData) return;
  for (int i = 0; i < 4; i++) {
    const d3_ModelSlot& s = src->DrawData->Models[i];
    if (s.Stock) d3io_AttachStockObject(clone, &clone->DrawData->Models[i], ((d3_StockObject*)s.Stock)->Name);
  }
}
