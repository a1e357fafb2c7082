// The floor as drawable geometry: per tile and texture slot a mesh of the
// quads wholly on that texture and one of the quads where it meets others,
// blended per vertex so the layers of a mixed quad add up to one; the cull
// of the 64 tile boxes and the three drawing passes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3.h"
#include "d3_render.h"
#include "d3d.h"
#include "d3fl.h"
#include "d3ts.h"
#include "d8x_mesh.h"
#include "dd.h"
#include "mem.h"

namespace {
// The texture slot of a point (bit 7, blocked ground, is not drawn).
inline int Tex(const d3_Floor* f, int x, int z) {
  // The coordinates go through Mask, so callers may ask for x + 1 or z + 1 at the far edge and
  // still read inside the map.
  return f->TextureIndex[(z & f->Mask) * f->Size + (x & f->Mask)] & D3FL_SLOT_MASK;
}

// Clears the counts along with the pointers, so a slot left empty by the next build yields no
// mesh. LayerMode is left alone on purpose: d3fl_BuildMaterialMaps sets it before it calls this.
// The device meshes are separate and go through ReleaseMeshes.
void FreeMaterialArrays(d3_FloorMaterial& m) {
  m_free(m.BlendAttributes);
  m_free(m.UniqueEntries);
  m_free(m.BlendEntries);
  m_free(m.UniqueIndices);
  m_free(m.BlendIndices);
  m.BlendAttributes = nullptr;
  m.UniqueEntries = m.BlendEntries = nullptr;
  m.UniqueIndices = m.BlendIndices = nullptr;
  m.UniqueVertexCount = m.BlendVertexCount = m.UniqueTriangleCount = m.BlendTriangleCount = 0;
  m.HasAttributes = 0;
}

// The pointers are nulled because drawing and vertex writing take a null mesh to mean that the
// slot has nothing in this tile.
void ReleaseMeshes(d3_FloorMaterial& m) {
  d8x_MeshRelease(m.Unique);
  d8x_MeshRelease(m.Blend);
  m.Unique = m.Blend = nullptr;
}

// The runtime's 15-bit range, whatever this one's RAND_MAX.
float Jitter(float j) { return j * (2.0f * (float)(rand() & 0x7FFF) / 32767.0f - 1.0f); }

// Corner order of a quad for a texture: 4 corners (x,z), (x+1,z), (x,z+1), (x+1,z+1).
int CornersOn(const d3_Floor* f, int x, int z, int slot) {
  // 4 means the quad lies wholly on the slot, 1 to 3 that it is mixed, 0 that the slot does not
  // touch it. Corners on slots 2, 2, 2, 5 give 3 for slot 2 and 1 for slot 5, so both get the quad
  // in their blend mesh.
  return (Tex(f, x, z) == slot) + (Tex(f, x + 1, z) == slot) + (Tex(f, x, z + 1) == slot) +
         (Tex(f, x + 1, z + 1) == slot);
}

// Builds one mesh's entries and indices over the tile's quads of a class.
struct MeshBuild {
  // Low 24 bits: the grid point; high 8 bits: the vertex alpha, which is the weight of the texture
  // there.
  std::vector<uint32_t> entries;
  std::vector<uint16_t> indices;
  // One value per triangle: 0 is drawn with the slot's own layer, 1 is held back for the adding
  // pass.
  std::vector<uint32_t> attributes;
  std::vector<int32_t> table;   // (T + 1)^2, -1 = no vertex yet
};
}  // namespace

// 255 counts as visible in d3fl_DrawFloor, which tests only for non-zero, until a cull writes 0 or
// 1. A wet tile without strips also loses its water counts, which d3fl_FreeTiles leaves standing.
void d3fl_ResetTile(d3_FloorTile* t) {
  if (!t) return;
  t->Visible = 255;
  if (!t->Strips && t->HasWater) {
    t->WaterVertexCount = 0;
    t->WaterTriangleCount = 0;
  }
}

// Sets the quad diagonals, picks per tile which slots lay the first layer of mixed quads, then
// builds the index arrays. Textures must be assigned before, since only loaded slots may lay that
// layer. d3fl_RestoreFloorBuffers turns the arrays into meshes, so a later change to TextureIndex
// or Divide shows only after both have run again.
void d3fl_BuildMaterialMaps(d3_Floor* f) {
  const int n = f->Size, T = f->TileSize;
  for (int z = 0; z < n - 1; z++)
    for (int x = 0; x < n - 1; x++) {
      // Bit 7 set cuts the quad from (x + 1, z) to (x, z + 1), clear from (x, z) to (x + 1, z +
      // 1). The cut should join two corners of the same texture: with slot 1 at (x, z) and slot 0
      // at the other three, the first pair differs, the bit is set and the odd corner gets a
      // triangle of its own. If both pairs match, the earlier bit stays.
      uint8_t& d = f->Divide[z * n + x];
      if (Tex(f, x, z) != Tex(f, x + 1, z + 1)) d |= 0x80;
      else if (Tex(f, x + 1, z) != Tex(f, x, z + 1)) d &= 0x7F;
    }
  // For each quad, how many of the chosen first-layer slots touch it; best belongs to the cheapest
  // set so far. It may hold values of an earlier tile when no set fits, but then no slot has
  // LayerMode 1 and it is not read.
  std::vector<uint8_t> counts((size_t)T * T), best((size_t)T * T);
  for (int r = 0; r < D3FL_TILES; r++)
    for (int c = 0; c < D3FL_TILES; c++) {
      d3_FloorTile& tile = f->Tiles[r * D3FL_TILES + c];
      const int x0 = c * T, z0 = r * T;
      const int qx1 = std::min(x0 + T, n - 1), qz1 = std::min(z0 + T, n - 1);   // quads up to n - 2
      // Which slots each quad is mixed for (one to three corners).
      std::vector<uint8_t> mixed((size_t)T * T, 0);
      for (int z = z0; z < qz1; z++)
        for (int x = x0; x < qx1; x++) {
          uint8_t m = 0;
          for (int g = 0; g < D3FL_SLOTS; g++) {
            int k = CornersOn(f, x, z, g);
            if (k >= 1 && k <= 3) m |= (uint8_t)(1 << g);
          }
          mixed[(z - z0) * T + (x - x0)] = m;
        }
      // The cheapest set of first-layer slots: every mixed quad needs one,
      // and each one more than needed costs a quad drawn twice.
      uint8_t loaded = 0;
      // d3fl_DrawFloor skips slots without a texture, so such a slot could not lay the first layer
      // of a quad.
      for (int g = 0; g < D3FL_SLOTS; g++)
        if (f->Textures[g]) loaded |= (uint8_t)(1 << g);
      int best_k = 0;
      long best_cost = -1;
      // Each k is a set of slots, one bit per slot. With one quad mixed of slots 0 and 1 (bits 3)
      // and another of 1 and 2 (bits 6), k = 1 misses the second quad, while k = 2 covers each
      // once: cost 0, and the search ends.
      for (int k = 1; k <= 255 && best_cost != 0; k++) {
        if ((k & loaded) != k) continue;
        long cost = 0;
        bool possible = true;
        for (int i = 0; i < T * T && possible; i++) {
          if (!mixed[i]) {
            counts[i] = 0;
            continue;
          }
          int cnt = __builtin_popcount(mixed[i] & k);
          if (!cnt) possible = false;
          counts[i] = (uint8_t)cnt;
          cost += cnt - 1;
        }
        // The strict comparison keeps the first of equally cheap sets. counts is complete only
        // when the inner loop was not cut short, hence the test of possible before it is copied.
        if (possible && (best_cost < 0 || cost < best_cost)) {
          best_cost = cost;
          best_k = k;
          best = counts;
        }
      }
      // 1 lays the first layer, 2 is only added on top. When no set of loaded slots covers the
      // mixed quads, best_k stays 0 and all slots become 2.
      for (int g = 0; g < D3FL_SLOTS; g++) tile.Materials[g].LayerMode = best_k & (1 << g) ? 1 : 2;
      // Meshes cover the quads 0 .. n - 5 in each direction.
      const int mx1 = c == D3FL_TILES - 1 ? x0 + T - 4 : x0 + T;
      const int mz1 = r == D3FL_TILES - 1 ? z0 + T - 4 : z0 + T;
      MeshBuild mb;
      for (int l = 0; l < D3FL_SLOTS; l++) {
        d3_FloorMaterial& mat = tile.Materials[l];
        FreeMaterialArrays(mat);
        for (int blend = 0; blend < 2; blend++) {
          mb.entries.clear();
          mb.indices.clear();
          mb.attributes.clear();
          mb.table.assign((size_t)(T + 1) * (T + 1), -1);
          // Gives the mesh index of a grid point and creates the vertex on first use, so quads of
          // one mesh share corners. TexUV is kept per grid point and not per mesh: a point used by
          // several meshes is jittered anew each time and the last value counts for all of them,
          // which keeps their textures aligned.
          auto vertex = [&](int x, int z) -> uint16_t {
            int32_t& v = mb.table[(z - z0) * (T + 1) + (x - x0)];
            if (v < 0) {
              const int p = (z & f->Mask) * n + (x & f->Mask);
              // A point lies on exactly one slot, so over all blend meshes one has 255 there and
              // the others 0. Since all slots cut the quad along the same diagonal, the
              // interpolated weights add up to one inside it too.
              uint32_t a = !blend || Tex(f, x, z) == l ? 255u : 0u;
              v = (int32_t)mb.entries.size();
              // The point index has to fit in 24 bits, which holds for a Size of up to 4096.
              mb.entries.push_back((uint32_t)p | a << 24);
              // No jitter across tile borders, so neighbouring tiles meet.
              float u = x * f->TextureScale, w = z * f->TextureScale;
              float ju = Jitter(f->TextureJitter), jv = Jitter(f->TextureJitter);
              if (x != x0 && x != x0 + T) u += ju;
              if (z != z0 && z != z0 + T) w += jv;
              f->TexUV[p][0] = u;
              f->TexUV[p][1] = w;
            }
            return (uint16_t)v;
          };
          for (int z = z0; z < mz1; z++)
            for (int x = x0; x < mx1; x++) {
              int k = CornersOn(f, x, z, l);
              if (blend ? !(k >= 1 && k <= 3) : k != 4) continue;
              uint16_t q[6];
              // Both cuts list their corners so that all triangles wind the same way; swapping two
              // of them would turn a triangle over.
              if (!(f->Divide[z * n + x] & 0x80)) {
                uint16_t a = vertex(x, z + 1), b = vertex(x, z), cc = vertex(x + 1, z + 1), d = vertex(x + 1, z);
                uint16_t t[6] = {a, b, cc, cc, b, d};
                memcpy(q, t, sizeof q);
              } else {
                uint16_t a = vertex(x, z), b = vertex(x + 1, z), cc = vertex(x, z + 1), d = vertex(x + 1, z + 1);
                uint16_t t[6] = {a, b, cc, cc, b, d};
                memcpy(q, t, sizeof q);
              }
              mb.indices.insert(mb.indices.end(), q, q + 6);
              uint32_t attr = 0;
              // A quad covered by several first-layer slots may be laid by only one, as that pass
              // overwrites. With slots 0 and 3 both covering it, cnt is 2: slot 0 lowers it to 1
              // and marks its triangles 1, slot 3 then finds 1 and lays the quad with 0.
              if (blend && mat.LayerMode == 1) {
                uint8_t& cnt = best[(z - z0) * T + (x - x0)];
                if (cnt > 1) {
                  cnt--;
                  attr = 1;
                }
              }
              mb.attributes.push_back(attr);
              mb.attributes.push_back(attr);
            }
          if (mb.indices.empty()) continue;
          const size_t nv = mb.entries.size(), ni = mb.indices.size();
          uint32_t* e = (uint32_t*)m_alloc_debug(nv * 4, blend ? "d3fl:BlendVertexIndices" : "d3fl:UniqueVertexIndices");
          uint16_t* ix = (uint16_t*)m_alloc_debug(ni * 2, blend ? "d3fl:BlendIndices" : "d3fl:UniqueIndices");
          // The counts stay 0 after a failed allocation, so this slot gets no mesh and the rest of
          // the tile is still built.
          if (!e || !ix) {
            m_free(e);
            m_free(ix);
            continue;
          }
          memcpy(e, mb.entries.data(), nv * 4);
          memcpy(ix, mb.indices.data(), ni * 2);
          if (!blend) {
            mat.UniqueEntries = e;
            mat.UniqueIndices = ix;
            mat.UniqueVertexCount = (int32_t)nv;
            mat.UniqueTriangleCount = (int32_t)(ni / 3);
          } else {
            mat.BlendEntries = e;
            mat.BlendIndices = ix;
            mat.BlendVertexCount = (int32_t)nv;
            mat.BlendTriangleCount = (int32_t)(ni / 3);
            // Without a marked triangle no array is kept; MakeMesh takes null to mean all zero.
            bool any = std::find(mb.attributes.begin(), mb.attributes.end(), 1u) != mb.attributes.end();
            if (any) {
              mat.BlendAttributes = (uint32_t*)m_alloc_debug(mb.attributes.size() * 4, "d3fl:BlendAttributes");
              if (mat.BlendAttributes) {
                memcpy(mat.BlendAttributes, mb.attributes.data(), mb.attributes.size() * 4);
                mat.HasAttributes = 1;
              }
            }
          }
        }
      }
    }
}

void d3fl_FreeTiles(d3_Floor* f) {
  for (d3_FloorTile& t : f->Tiles) {
    for (d3_FloorMaterial& m : t.Materials) {
      ReleaseMeshes(m);
      FreeMaterialArrays(m);
    }
    m_free(t.WaterIndices);
    m_free(t.WaterVertices);
    m_free(t.TileRegions);
    m_free(t.Strips);
    t.WaterIndices = nullptr;
    t.WaterVertices = nullptr;
    t.TileRegions = nullptr;
    t.Strips = nullptr;
  }
}

// Drops only the device meshes. The index arrays stay in memory, so d3fl_RestoreFloorBuffers can
// make the meshes again without a new build.
void d3fl_ReleaseFloorBuffers(d3_Floor* f) {
  if (!f) return;
  for (d3_FloorTile& t : f->Tiles)
    for (d3_FloorMaterial& m : t.Materials) ReleaseMeshes(m);
}

// Fills indices and attributes only; the vertices come from d3fl_WriteVertices. A triangle has
// three 16-bit indices, hence 6 bytes.
static d8x_Mesh* MakeMesh(int tris, int verts, const uint16_t* idx, const uint32_t* attr) {
  d8x_Mesh* mesh = nullptr;
  if (d8x_CreateMeshFVF((uint32_t)tris, (uint32_t)verts, D8XMESH_VB_WRITEONLY | D8XMESH_VB_DYNAMIC |
                                                           D8XMESH_IB_MANAGED | D8XMESH_IB_WRITEONLY,
                        D3FL_FVF, dd_Device, &mesh) != D8_OK)
    return nullptr;
  void* ib = nullptr;
  if (d8x_MeshLockIndexBuffer(mesh, 0, &ib) == D8_OK) {
    memcpy(ib, idx, (size_t)tris * 6);
    d8x_MeshUnlockIndexBuffer(mesh);
  }
  uint32_t* ab = nullptr;
  if (d8x_MeshLockAttributeBuffer(mesh, 0, &ab) == D8_OK) {
    if (attr) memcpy(ab, attr, (size_t)tris * 4);
    else memset(ab, 0, (size_t)tris * 4);
    d8x_MeshUnlockAttributeBuffer(mesh);
  }
  return mesh;
}

void d3fl_RestoreFloorBuffers(d3_Floor* f) {
  if (!f) return;
  for (d3_FloorTile& t : f->Tiles)
    for (d3_FloorMaterial& m : t.Materials) {
      // Releasing first lets this run on a floor that still has its meshes without leaking them.
      ReleaseMeshes(m);
      if (m.UniqueTriangleCount > 0 && m.UniqueVertexCount > 0)
        m.Unique = MakeMesh(m.UniqueTriangleCount, m.UniqueVertexCount, m.UniqueIndices, nullptr);
      if (m.BlendTriangleCount > 0 && m.BlendVertexCount > 0)
        m.Blend = MakeMesh(m.BlendTriangleCount, m.BlendVertexCount, m.BlendIndices, m.BlendAttributes);
    }
  d3fl_CalcLighting(f);
}

// Sets Visible for each tile and returns how many passed. The boxes rest on Lowest and Highest, so
// these must match the heights before the call.
int d3fl_CullFloorTiles(d3_Floor* f) {
  if (!f) return 0;
  float m[16];
  d3fl_FloorMatrix(f, m);
  // Steps turned into camera space (directions: no translation).
  float o[3] = {m[12], m[13], m[14]}, cs[3], rs[3], hs[3];
  // With the steps turned once, each of the 512 box corners needs only a weighted sum instead of a
  // full matrix product.
  for (int i = 0; i < 3; i++) {
    cs[i] = f->ColumnStep[0] * m[i] + f->ColumnStep[1] * m[4 + i] + f->ColumnStep[2] * m[8 + i];
    rs[i] = f->RowStep[0] * m[i] + f->RowStep[1] * m[4 + i] + f->RowStep[2] * m[8 + i];
    hs[i] = f->HeightStep[0] * m[i] + f->HeightStep[1] * m[4 + i] + f->HeightStep[2] * m[8 + i];
  }
  const int T = f->TileSize;
  int visible = 0;
  for (int r = 0; r < D3FL_TILES; r++)
    for (int c = 0; c < D3FL_TILES; c++) {
      d3_FloorTile& t = f->Tiles[r * D3FL_TILES + c];
      float corners[8][3];
      // The bits of k pick the corner: 1 the far column, 2 the highest level, 4 the far row. k = 5
      // is the far column and far row at the lowest level.
      for (int k = 0; k < 8; k++) {
        float x = (float)(c * T + (k & 1 ? T : 0)), z = (float)(r * T + (k & 4 ? T : 0));
        float h = (float)(k & 2 ? t.Highest : t.Lowest);
        for (int i = 0; i < 3; i++) corners[k][i] = o[i] + x * cs[i] + z * rs[i] + h * hs[i];
      }
      float near_z, far_z;
      uint32_t code = d3_ClipBox(corners, &near_z, &far_z);
      int tris = 0, verts = 0;
      for (const d3_FloorMaterial& mt : t.Materials) {
        tris += mt.UniqueTriangleCount + mt.BlendTriangleCount;
        verts += mt.UniqueVertexCount + mt.BlendVertexCount;
      }
      d3_Stats.PolysTested += tris;
      d3_Stats.VertsTested += verts;
      if (code & 0x40) {
        t.Visible = 0;
        continue;
      }
      t.Visible = 1;
      visible++;
      d3_Stats.PolysDrawn += tris;
      d3_Stats.VertsDrawn += verts;
      // The centre is the mean of the eight corners. Culled tiles skip this and keep their old
      // Centre and Distance.
      float cen[3] = {0, 0, 0};
      for (auto& k : corners)
        for (int i = 0; i < 3; i++) cen[i] += k[i] / 8;
      memcpy(t.Centre, cen, sizeof cen);
      t.Distance = sqrtf(cen[0] * cen[0] + cen[1] * cen[1] + cen[2] * cen[2]);
    }
  return visible;
}

// Draws the tiles passed by the last cull with what d3fl_WriteVertices put into the meshes. The
// order of the passes matters: the adding pass needs the first layer, colour and depth, already in
// place.
void d3fl_DrawFloor(d3_Floor* f) {
  if (!f || !dd_Device) return;
  d8_Device* dev = dd_Device;
  float m[16];
  d3fl_FloorMatrix(f, m);
  d8_Matrix w;
  memcpy(&w, m, sizeof w);
  d8_SetTransform(dev, D8TS_WORLD, &w);
  // The floor carries its shading in its vertex colours.
  d8_SetRenderState(dev, D8RS_LIGHTING, 0);
  d3d_SetBlendState(255, 0, 0, 0, 0);
  // The slot is the outer loop, so each texture is set once per pass and not once per tile.
  for (int l = 0; l < D3FL_SLOTS; l++) {
    if (!f->Textures[l]) continue;
    d8_SetTexture(dev, 0, f->Textures[l]->Device);
    for (d3_FloorTile& t : f->Tiles)
      if (t.Visible && t.Materials[l].Unique) d8x_MeshDrawSubset(t.Materials[l].Unique, 0);
  }
  // The first layer of mixed quads: each texture weighted by its vertex
  // alpha replaces what is there.
  d8_SetRenderState(dev, D8RS_ALPHABLENDENABLE, 1);
  d8_SetRenderState(dev, D8RS_COLORVERTEX, 1);
  d8_SetRenderState(dev, D8RS_SRCBLEND, D8BLEND_SRCALPHA);
  d8_SetRenderState(dev, D8RS_DESTBLEND, D8BLEND_ZERO);
  for (int l = 0; l < D3FL_SLOTS; l++) {
    if (!f->Textures[l]) continue;
    d8_SetTexture(dev, 0, f->Textures[l]->Device);
    for (d3_FloorTile& t : f->Tiles)
      if (t.Visible && t.Materials[l].Blend && t.Materials[l].LayerMode == 1) d8x_MeshDrawSubset(t.Materials[l].Blend, 0);
  }
  // The others are added on top, at the same depth.
  d8_SetRenderState(dev, D8RS_ZWRITEENABLE, 0);
  d8_SetRenderState(dev, D8RS_DESTBLEND, D8BLEND_ONE);
  for (int l = 0; l < D3FL_SLOTS; l++) {
    if (!f->Textures[l]) continue;
    d8_SetTexture(dev, 0, f->Textures[l]->Device);
    for (d3_FloorTile& t : f->Tiles) {
      d3_FloorMaterial& mt = t.Materials[l];
      if (!t.Visible || !mt.Blend) continue;
      // Meshes outside the first layer hold only triangles marked 0 and are added whole. Those of
      // the first layer add just the triangles marked 1, which the pass before left out.
      if (mt.LayerMode != 1) d8x_MeshDrawSubset(mt.Blend, 0);
      if (mt.HasAttributes) d8x_MeshDrawSubset(mt.Blend, 1);
    }
  }
  d8_SetRenderState(dev, D8RS_ALPHABLENDENABLE, 0);
  d8_SetRenderState(dev, D8RS_SRCBLEND, D8BLEND_ONE);
  d8_SetRenderState(dev, D8RS_DESTBLEND, D8BLEND_ZERO);
  d8_SetRenderState(dev, D8RS_COLORVERTEX, 0);
  d8_SetRenderState(dev, D8RS_ZWRITEENABLE, 1);
  // The device states changed behind the blend-state cache.
  d3d_SetBlendState(255, 0, 0, 0, 0);
}

// Rewrites all floor vertices from heights, light and TexUV. Positions take only the x part of the
// column step, the y part of the height step and the z part of the row step.
void d3fl_WriteVertices(d3_Floor* f) {
  if (!f || !f->Light) return;
  const float* amb = d3_Ambient;
  const float* second = d3_SecondColour;
  auto write = [&](d8x_Mesh* mesh, const uint32_t* entries, int count) {
    if (!mesh || !entries) return;
    uint8_t* vb = nullptr;
    // Discarding gives up the old contents, so the whole buffer must be written again, including
    // what has not changed.
    if (d8x_MeshLockVertexBuffer(mesh, D8LOCK_DISCARD, &vb) != D8_OK) return;
    d3_FloorVertex* v = (d3_FloorVertex*)vb;
    for (int i = 0; i < count; i++) {
      // With Size 128, the entry 0xFF00012C is point 300 at full weight: column 44, row 2.
      const uint32_t p = entries[i] & 0xFFFFFF, a = entries[i] >> 24;
      const int x = (int)(p % (uint32_t)f->Size), z = (int)(p / (uint32_t)f->Size);
      v[i].x = x * f->ColumnStep[0];
      v[i].y = f->Heights[p] * f->HeightStep[1];
      v[i].z = z * f->RowStep[2];
      v[i].colour = a << 24 | (d3fl_PointColour(f, (int)p, amb, second) & 0xFFFFFF);
      v[i].u = f->TexUV[p][0];
      v[i].v = f->TexUV[p][1];
    }
    d8x_MeshUnlockVertexBuffer(mesh);
  };
  for (d3_FloorTile& t : f->Tiles)
    for (d3_FloorMaterial& m : t.Materials) {
      write(m.Unique, m.UniqueEntries, m.UniqueVertexCount);
      write(m.Blend, m.BlendEntries, m.BlendVertexCount);
    }
}
