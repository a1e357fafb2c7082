// Meshes over plain arrays with device buffers made on demand.
#include "d8x_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "err.h"
#include "mem.h"

// The arrays vb, ib and attrib are the master copy and belong to the mesh; dvb and dib are device
// copies that Upload creates and refills when the stale flags ask for it. attrib holds one word
// per face and ib three indices per face. A null table means the attribute runs have to be found
// again before drawing.
struct d8x_Mesh {
  uint32_t fvf, stride, options;
  uint32_t faces, vertices;
  uint8_t* vb;
  void* ib;
  uint32_t* attrib;
  d8x_AttributeRange* table;
  uint32_t table_size;
  d8_Device* dev;
  d8_VertexBuffer* dvb;
  d8_IndexBuffer* dib;
  bool vb_stale, ib_stale;
};

namespace {

// The index width follows from options alone, so the D8XMESH_32BIT bit must not change once ib is
// allocated.
uint32_t IndexSize(const d8x_Mesh* m) { return (m->options & D8XMESH_32BIT) ? 4 : 2; }
uint32_t GetIndex(const d8x_Mesh* m, size_t i) {
  return IndexSize(m) == 4 ? ((const uint32_t*)m->ib)[i] : ((const uint16_t*)m->ib)[i];
}
// A 16-bit mesh keeps only the low 16 bits of v. The limit of 65535 vertices makes 65534 the
// highest valid index, which fits.
void SetIndex(d8x_Mesh* m, size_t i, uint32_t v) {
  if (IndexSize(m) == 4)
    ((uint32_t*)m->ib)[i] = v;
  else
    ((uint16_t*)m->ib)[i] = (uint16_t)v;
}

// Byte offsets of the components of a format; -1 where absent.
struct Layout {
  int pos, pos_size, normal, psize, diffuse, specular, tex, tex_count;
};
// Adds up offsets in the fixed order of the vertex format. Position XYZ, normal, diffuse and one
// texture set give pos 0, normal 12, diffuse 24 and tex 28. Users of the layout step from one
// texture set to the next by 8 bytes, two floats each.
Layout LayoutOf(uint32_t fvf) {
  Layout l{-1, 0, -1, -1, -1, -1, -1, 0};
  int o = 0;
  uint32_t p = fvf & D8FVF_POSITION_MASK;
  if (p == D8FVF_XYZ) l.pos_size = 12;
  if (p == D8FVF_XYZRHW) l.pos_size = 16;
  if (l.pos_size) {
    l.pos = 0;
    o = l.pos_size;
  }
  if (fvf & D8FVF_NORMAL) l.normal = o, o += 12;
  if (fvf & D8FVF_PSIZE) l.psize = o, o += 4;
  if (fvf & D8FVF_DIFFUSE) l.diffuse = o, o += 4;
  if (fvf & D8FVF_SPECULAR) l.specular = o, o += 4;
  l.tex_count = (int)((fvf & D8FVF_TEXCOUNT_MASK) >> D8FVF_TEXCOUNT_SHIFT);
  if (l.tex_count) l.tex = o;
  return l;
}

// Clearing the pointers is what makes Upload create new buffers. Needed whenever the vertex or
// face count changes, since the buffers are sized from those counts.
void FreeDevice(d8x_Mesh* m) {
  if (m->dvb) d8_VBRelease(m->dvb);
  if (m->dib) d8_IBRelease(m->dib);
  m->dvb = nullptr;
  m->dib = nullptr;
}

// Replaces the arrays of a mesh by new ones of the given sizes (contents zero).
bool Resize(d8x_Mesh* m, uint32_t faces, uint32_t vertices) {
  // All three arrays are obtained before an old one is freed, so a failure leaves the mesh as it
  // was. stride and options must be set beforehand, as they give the sizes; the extra byte keeps
  // each request above zero.
  uint8_t* vb = (uint8_t*)m_alloc_debug((size_t)vertices * m->stride + 1, "d8x:Mesh(vertices)");
  void* ib = m_alloc_debug((size_t)faces * 3 * IndexSize(m) + 1, "d8x:Mesh(indices)");
  uint32_t* at = (uint32_t*)m_alloc_debug((size_t)faces * 4 + 1, "d8x:Mesh(attributes)");
  if (!vb || !ib || !at) {
    m_free(vb);
    m_free(ib);
    m_free(at);
    return false;
  }
  m_free(m->vb);
  m_free(m->ib);
  m_free(m->attrib);
  m->vb = vb;
  m->ib = ib;
  m->attrib = at;
  m->faces = faces;
  m->vertices = vertices;
  FreeDevice(m);
  m->vb_stale = m->ib_stale = true;
  return true;
}

bool Near(const uint8_t* a, const uint8_t* b, int off, int floats, float eps) {
  // A component the format lacks counts as equal.
  if (off < 0) return true;
  const float* fa = (const float*)(a + off);
  const float* fb = (const float*)(b + off);
  for (int i = 0; i < floats; i++) {
    float d = fa[i] - fb[i];
    // Written as a negated <= so that a NaN difference counts as not near.
    if (!(std::fabs(d) <= eps)) return false;
  }
  return true;
}
bool NearColour(const uint8_t* a, const uint8_t* b, int off, float eps) {
  if (off < 0) return true;
  // Channels are compared on a 0 to 1 scale. An epsilon of 0.01 accepts a difference of 2 steps
  // (0.0078) but not 3 (0.0118).
  for (int i = 0; i < 4; i++)
    if (std::fabs((a[off + i] - b[off + i]) / 255.0f) > eps) return false;
  return true;
}

}  // namespace

// Makes a mesh with zeroed arrays, or sets *out to null and returns an error. dev is only stored,
// with no reference taken here; it may be null, in which case the mesh can be edited but
// d8x_MeshDrawSubset refuses it.
d8_Result d8x_CreateMeshFVF(uint32_t faces, uint32_t vertices, uint32_t options, uint32_t fvf, d8_Device* dev,
                            d8x_Mesh** out) {
  if (!out) return D8ERR_INVALIDCALL;
  *out = nullptr;
  uint32_t stride = d8_FVFSize(fvf);
  uint32_t max_vertices = (options & D8XMESH_32BIT) ? (1u << 24) : 65535u;
  if (!faces || !vertices || !stride || faces > D8X_MAX_MESH_FACES || vertices > max_vertices) {
    err_Messagef("d8x_CreateMeshFVF(): cannot make a mesh of %u faces, %u vertices, format 0x%X", faces, vertices, fvf);
    return D8ERR_INVALIDCALL;
  }
  // The fields not set below (table, buffers, counts) rely on this memory arriving zeroed, because
  // Resize frees the old array pointers.
  d8x_Mesh* m = (d8x_Mesh*)m_alloc_debug(sizeof(d8x_Mesh), "d8x:Mesh");
  if (!m) return D8ERR_OUTOFMEMORY;
  m->fvf = fvf;
  m->stride = stride;
  m->options = options;
  m->dev = dev;
  if (!Resize(m, faces, vertices)) {
    m_free(m);
    return D8ERR_OUTOFMEMORY;
  }
  *out = m;
  return D8_OK;
}

void d8x_MeshRelease(d8x_Mesh* m) {
  if (!m) return;
  FreeDevice(m);
  m_free(m->vb);
  m_free(m->ib);
  m_free(m->attrib);
  m_free(m->table);
  m_free(m);
}

uint32_t d8x_MeshGetNumFaces(const d8x_Mesh* m) { return m ? m->faces : 0; }
uint32_t d8x_MeshGetNumVertices(const d8x_Mesh* m) { return m ? m->vertices : 0; }
uint32_t d8x_MeshGetFVF(const d8x_Mesh* m) { return m ? m->fvf : 0; }
uint32_t d8x_MeshGetOptions(const d8x_Mesh* m) { return m ? m->options : 0; }
uint32_t d8x_MeshGetStride(const d8x_Mesh* m) { return m ? m->stride : 0; }

// Hands out the array itself, valid until welding or optimizing replaces it. The stale flag is set
// here and not at unlock, so writes must be finished before the next draw, which uploads and
// clears the flag.
d8_Result d8x_MeshLockVertexBuffer(d8x_Mesh* m, uint32_t flags, uint8_t** data) {
  if (!m || !data) return D8ERR_INVALIDCALL;
  *data = m->vb;
  if (!(flags & D8LOCK_READONLY)) m->vb_stale = true;
  return D8_OK;
}
d8_Result d8x_MeshUnlockVertexBuffer(d8x_Mesh* m) { return m ? D8_OK : D8ERR_INVALIDCALL; }
d8_Result d8x_MeshLockIndexBuffer(d8x_Mesh* m, uint32_t flags, void** data) {
  if (!m || !data) return D8ERR_INVALIDCALL;
  *data = m->ib;
  if (!(flags & D8LOCK_READONLY)) m->ib_stale = true;
  return D8_OK;
}
d8_Result d8x_MeshUnlockIndexBuffer(d8x_Mesh* m) { return m ? D8_OK : D8ERR_INVALIDCALL; }
d8_Result d8x_MeshLockAttributeBuffer(d8x_Mesh* m, uint32_t flags, uint32_t** data) {
  if (!m || !data) return D8ERR_INVALIDCALL;
  *data = m->attrib;
  // Faces may change attribute: the subsets must be found again.
  if (!(flags & D8LOCK_READONLY)) {
    // The next d8x_MeshDrawSubset rebuilds the table; until then, or until an optimize,
    // d8x_MeshGetAttributeTable reports 0 ranges.
    m_free(m->table);
    m->table = nullptr;
    m->table_size = 0;
  }
  return D8_OK;
}
d8_Result d8x_MeshUnlockAttributeBuffer(d8x_Mesh* m) { return m ? D8_OK : D8ERR_INVALIDCALL; }

// Lists every face edge, sorts equal edges together and links the first two faces of each group.
// adj needs 3 entries per face. Only shared indices count, so vertices duplicated at the same
// position do not join faces until they are welded.
d8_Result d8x_MeshGenerateAdjacency(d8x_Mesh* m, uint32_t* adj) {
  if (!m || !adj) return D8ERR_INVALIDCALL;
  struct Edge {
    uint32_t a, b, face, side;
  };
  std::vector<Edge> edges;
  edges.reserve((size_t)m->faces * 3);
  for (uint32_t f = 0; f < m->faces; f++)
    for (uint32_t k = 0; k < 3; k++) {
      uint32_t a = GetIndex(m, 3 * f + k), b = GetIndex(m, 3 * f + (k + 1) % 3);
      // Storing the lower index first lets neighbours match although they run along the edge in
      // opposite directions. Faces (0,1,2) and (2,1,3) both yield edge 1-2, as side 1 and side 0,
      // so adj[1] becomes 1 and adj[3] becomes 0.
      edges.push_back({std::min(a, b), std::max(a, b), f, k});
    }
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
    return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.face < y.face;
  });
  std::fill(adj, adj + (size_t)m->faces * 3, (uint32_t)D8X_NO_ADJACENT);
  // Faces sharing an edge pair up in order; an edge of three or more faces
  // keeps the first pair only.
  for (size_t i = 0; i + 1 < edges.size();) {
    size_t j = i + 1;
    while (j < edges.size() && edges[j].a == edges[i].a && edges[j].b == edges[i].b) j++;
    // The face test keeps a degenerate triangle such as (0,1,0), which has edge 0-1 twice, from
    // becoming its own neighbour.
    if (j - i >= 2 && edges[i].face != edges[i + 1].face) {
      adj[3 * edges[i].face + edges[i].side] = edges[i + 1].face;
      adj[3 * edges[i + 1].face + edges[i + 1].side] = edges[i].face;
    }
    i = j;
  }
  return D8_OK;
}

// Finds a representative for each vertex in rep, numbers the representatives, then rewrites
// vertices and indices. The flags and the incoming adjacency are not used. Every index must be
// below the vertex count, since it is used to look up new_index.
d8_Result d8x_WeldVertices(d8x_Mesh* m, uint32_t, const d8x_WeldEpsilons* eps, const uint32_t*,
                           uint32_t* adjacency_out, uint32_t* face_remap, uint32_t* vertex_remap) {
  if (!m) return D8ERR_INVALIDCALL;
  d8x_WeldEpsilons e = {};
  if (eps) e = *eps;
  const Layout l = LayoutOf(m->fvf);
  const uint32_t n = m->vertices, stride = m->stride;
  // Candidates are found along x within the position epsilon; identical
  // vertices (all epsilons 0) are compared byte for byte.
  bool exact = e.Position == 0 && e.Normal == 0 && e.Diffuse == 0 && e.Specular == 0;
  for (float t : e.Texcoord) exact = exact && t == 0;
  std::vector<uint32_t> order(n), rep(n);
  std::iota(order.begin(), order.end(), 0u);
  auto x_of = [&](uint32_t v) { return l.pos >= 0 ? *(const float*)(m->vb + (size_t)v * stride + l.pos) : 0.0f; };
  if (exact) {
    // Identical vertices through a hash table of their bytes: each vertex
    // maps to the first vertex with the same bytes.
    uint32_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    std::vector<uint32_t> slot(cap, 0xFFFFFFFFu);
    for (uint32_t v = 0; v < n; v++) {
      const uint8_t* p = m->vb + (size_t)v * stride;
      uint32_t h = 2166136261u;
      for (uint32_t b = 0; b < stride; b++) h = (h ^ p[b]) * 16777619u;
      for (uint32_t i = h & (cap - 1);; i = (i + 1) & (cap - 1)) {
        if (slot[i] == 0xFFFFFFFFu) {
          slot[i] = v;
          rep[v] = v;
          break;
        }
        // Equal hashes prove nothing, so the bytes decide. Values such as 0.0 and -0.0 therefore
        // stay apart here.
        if (memcmp(m->vb + (size_t)slot[i] * stride, p, stride) == 0) {
          rep[v] = slot[i];
          break;
        }
      }
    }
  } else {
    // Sorting by x lets the inner loop stop at the first vertex beyond the position epsilon. A
    // format without a position gives x 0 throughout, so no pair is ruled out this way.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return x_of(a) < x_of(b); });
    std::iota(rep.begin(), rep.end(), 0u);
    for (uint32_t i = 0; i < n; i++) {
      uint32_t vi = order[i];
      if (rep[vi] != vi) continue;
      const uint8_t* a = m->vb + (size_t)vi * stride;
      for (uint32_t j = i + 1; j < n && x_of(order[j]) - x_of(vi) <= e.Position; j++) {
        uint32_t vj = order[j];
        if (rep[vj] != vj) continue;
        const uint8_t* b = m->vb + (size_t)vj * stride;
        bool same = Near(a, b, l.pos, l.pos_size / 4, e.Position) && Near(a, b, l.normal, 3, e.Normal) &&
                    NearColour(a, b, l.diffuse, e.Diffuse) && NearColour(a, b, l.specular, e.Specular);
        // Bounded by 8 because the epsilons hold 8 texture entries.
        for (int t = 0; same && t < l.tex_count && t < 8; t++) same = Near(a, b, l.tex + 8 * t, 2, e.Texcoord[t]);
        if (same) rep[vj] = std::min(vi, vj), rep[vi] = std::min(vi, vj);
      }
    }
    // Follows chains to their root: with rep[7] = 5 and rep[5] = 3, vertex 7 ends at 3. An entry
    // never exceeds its own index, so the walk ends.
    for (uint32_t v = 0; v < n; v++)
      while (rep[rep[v]] != rep[v]) rep[v] = rep[rep[v]];
  }
  // Kept vertices keep their order.
  std::vector<uint32_t> new_index(n, 0);
  uint32_t kept = 0;
  for (uint32_t v = 0; v < n; v++)
    if (rep[v] == v) new_index[v] = kept++;
  // Merged vertices take the number of their representative. With rep {0,1,0,3}, three are kept
  // and new_index becomes {0,1,0,2}. Representatives map to themselves, so updating in place is
  // sound.
  for (uint32_t v = 0; v < n; v++) new_index[v] = new_index[rep[v]];
  // Allocated before the indices are rewritten, so running out of memory leaves the mesh
  // unchanged.
  uint8_t* vb = (uint8_t*)m_alloc_debug((size_t)kept * stride + 1, "d8x:Mesh(vertices)");
  if (!vb) return D8ERR_OUTOFMEMORY;
  for (uint32_t v = 0; v < n; v++)
    if (rep[v] == v) memcpy(vb + (size_t)new_index[v] * stride, m->vb + (size_t)v * stride, stride);
  for (size_t i = 0; i < (size_t)m->faces * 3; i++) SetIndex(m, i, new_index[GetIndex(m, i)]);
  m_free(m->vb);
  m->vb = vb;
  m->vertices = kept;
  FreeDevice(m);
  m->vb_stale = m->ib_stale = true;
  if (vertex_remap) memcpy(vertex_remap, new_index.data(), sizeof(uint32_t) * n);
  // Welding removes no faces, not even ones that collapse, so the face map is the identity.
  if (face_remap)
    for (uint32_t f = 0; f < m->faces; f++) face_remap[f] = f;
  if (adjacency_out) d8x_MeshGenerateAdjacency(m, adjacency_out);
  return D8_OK;
}

// Makes one range per run of equal attributes, not per distinct attribute: faces with attributes
// 0, 1, 0 give three ranges. Sorting first gives one range per attribute. On failure the table is
// null with size 0.
static bool BuildTable(d8x_Mesh* m) {
  m_free(m->table);
  m->table = nullptr;
  m->table_size = 0;
  uint32_t runs = 0;
  for (uint32_t f = 0; f < m->faces; f++)
    if (f == 0 || m->attrib[f] != m->attrib[f - 1]) runs++;
  if (!runs) return true;
  m->table = (d8x_AttributeRange*)m_alloc_debug(sizeof(d8x_AttributeRange) * runs, "d8x:Mesh(table)");
  if (!m->table) return false;
  for (uint32_t f = 0; f < m->faces; f++) {
    if (f == 0 || m->attrib[f] != m->attrib[f - 1]) {
      d8x_AttributeRange& r = m->table[m->table_size++];
      r = {m->attrib[f], f, 0, 0xFFFFFFFFu, 0};
    }
    d8x_AttributeRange& r = m->table[m->table_size - 1];
    r.FaceCount++;
    for (int k = 0; k < 3; k++) {
      uint32_t v = GetIndex(m, 3 * f + k);
      // The end is taken before the start moves, because VertexCount is relative to the old start.
      // Indices 4, 2, 7 give start 4 count 1, then start 2 count 3, then start 2 count 6. The
      // all-ones start marks a range with no vertex yet.
      uint32_t end = r.VertexStart == 0xFFFFFFFFu ? v + 1 : std::max(r.VertexStart + r.VertexCount, v + 1);
      r.VertexStart = std::min(r.VertexStart, v);
      r.VertexCount = end - r.VertexStart;
    }
  }
  return true;
}

// Reorders faces, then optionally vertices, and rebuilds the attribute table whatever the flags.
// order maps new face to old and face_new maps old to new; both are needed to carry adjacency
// over.
d8_Result d8x_MeshOptimizeInplace(d8x_Mesh* m, uint32_t flags, const uint32_t* adj_in, uint32_t* adj_out,
                                  uint32_t* face_remap, uint32_t* vertex_remap) {
  if (!m) return D8ERR_INVALIDCALL;
  const uint32_t nf = m->faces, nv = m->vertices;
  std::vector<uint32_t> order(nf);
  std::iota(order.begin(), order.end(), 0u);
  // D8XMESHOPT_VERTEXCACHE also sorts by attribute. The stable sort keeps the faces of one
  // attribute in their former order.
  if (flags & (D8XMESHOPT_ATTRSORT | D8XMESHOPT_VERTEXCACHE))
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return m->attrib[a] < m->attrib[b]; });
  // Copies of the old data, since the loop below overwrites the mesh arrays in place.
  std::vector<uint32_t> old_idx((size_t)nf * 3), old_attr(m->attrib, m->attrib + nf), face_new(nf);
  for (size_t i = 0; i < old_idx.size(); i++) old_idx[i] = GetIndex(m, i);
  for (uint32_t f = 0; f < nf; f++) {
    // Attributes {2,0,1} give order {1,2,0} and face_new {2,0,1}.
    face_new[order[f]] = f;
    m->attrib[f] = old_attr[order[f]];
    for (int k = 0; k < 3; k++) SetIndex(m, 3 * f + k, old_idx[3 * order[f] + k]);
  }
  std::vector<uint32_t> vmap(nv, 0xFFFFFFFFu);
  uint32_t kept = nv;
  if (flags & (D8XMESHOPT_VERTEXCACHE | D8XMESHOPT_COMPACT)) {
    // Vertices in the order of first use, so that each subset's vertices
    // lie together; vertices no face uses are dropped.
    kept = 0;
    for (size_t i = 0; i < (size_t)nf * 3; i++) {
      uint32_t v = GetIndex(m, i);
      // Indices 5, 2, 5, 9 become 0, 1, 0, 2. A vertex no face uses keeps 0xFFFFFFFF, which also
      // reaches vertex_remap.
      if (vmap[v] == 0xFFFFFFFFu) vmap[v] = kept++;
      SetIndex(m, i, vmap[v]);
    }
    uint8_t* vb = (uint8_t*)m_alloc_debug((size_t)kept * m->stride + 1, "d8x:Mesh(vertices)");
    if (!vb) return D8ERR_OUTOFMEMORY;
    for (uint32_t v = 0; v < nv; v++)
      if (vmap[v] != 0xFFFFFFFFu) memcpy(vb + (size_t)vmap[v] * m->stride, m->vb + (size_t)v * m->stride, m->stride);
    m_free(m->vb);
    m->vb = vb;
    m->vertices = kept;
  } else {
    std::iota(vmap.begin(), vmap.end(), 0u);
  }
  FreeDevice(m);
  m->vb_stale = m->ib_stale = true;
  if (!BuildTable(m)) return D8ERR_OUTOFMEMORY;
  // The two maps run in opposite directions: face_remap is indexed by new face, vertex_remap by
  // old vertex, so the latter needs room for the vertex count before the call.
  if (face_remap) memcpy(face_remap, order.data(), sizeof(uint32_t) * nf);
  if (vertex_remap) memcpy(vertex_remap, vmap.data(), sizeof(uint32_t) * nv);
  if (adj_out) {
    if (adj_in) {
      // Working from a copy allows adj_in and adj_out to be the same array.
      std::vector<uint32_t> a(adj_in, adj_in + (size_t)nf * 3);
      for (uint32_t f = 0; f < nf; f++)
        for (int k = 0; k < 3; k++) {
          // The row is found through order and its value translated through face_new. Sides keep
          // their number because the corners of a face are not rotated.
          uint32_t n = a[3 * order[f] + k];
          adj_out[3 * f + k] = n < nf ? face_new[n] : D8X_NO_ADJACENT;
        }
    } else {
      d8x_MeshGenerateAdjacency(m, adj_out);
    }
  }
  return D8_OK;
}

// With a table, *count is its capacity on entry. On return it is the full number of ranges, which
// may exceed what was copied.
d8_Result d8x_MeshGetAttributeTable(const d8x_Mesh* m, d8x_AttributeRange* table, uint32_t* count) {
  if (!m || !count) return D8ERR_INVALIDCALL;
  if (table) memcpy(table, m->table, sizeof(d8x_AttributeRange) * std::min(*count, m->table_size));
  *count = m->table_size;
  return D8_OK;
}

// The clone gets its own arrays and may differ in index width and device. Asking for 16-bit
// indices fails in d8x_CreateMeshFVF if the mesh has more than 65535 vertices.
d8_Result d8x_MeshCloneMeshFVF(const d8x_Mesh* m, uint32_t options, uint32_t fvf, d8_Device* dev, d8x_Mesh** out) {
  if (!m || !out) return D8ERR_INVALIDCALL;
  d8_Result r = d8x_CreateMeshFVF(m->faces, m->vertices, options, fvf, dev, out);
  if (r != D8_OK) return r;
  d8x_Mesh* c = *out;
  for (size_t i = 0; i < (size_t)m->faces * 3; i++) SetIndex(c, i, GetIndex(m, i));
  memcpy(c->attrib, m->attrib, sizeof(uint32_t) * m->faces);
  if (m->table_size) {
    c->table = (d8x_AttributeRange*)m_alloc_debug(sizeof(d8x_AttributeRange) * m->table_size, "d8x:Mesh(table)");
    if (!c->table) {
      d8x_MeshRelease(c);
      *out = nullptr;
      return D8ERR_OUTOFMEMORY;
    }
    memcpy(c->table, m->table, sizeof(d8x_AttributeRange) * m->table_size);
    c->table_size = m->table_size;
  }
  if (fvf == m->fvf) {
    memcpy(c->vb, m->vb, (size_t)m->vertices * m->stride);
    return D8_OK;
  }
  Layout a = LayoutOf(m->fvf), b = LayoutOf(fvf);
  for (uint32_t v = 0; v < m->vertices; v++) {
    const uint8_t* s = m->vb + (size_t)v * m->stride;
    uint8_t* d = c->vb + (size_t)v * c->stride;
    // Copies x, y and z only; a fourth position float in the new format stays zero.
    if (a.pos >= 0 && b.pos >= 0) memcpy(d + b.pos, s + a.pos, 12);
    if (a.normal >= 0 && b.normal >= 0) memcpy(d + b.normal, s + a.normal, 12);
    if (a.psize >= 0 && b.psize >= 0) memcpy(d + b.psize, s + a.psize, 4);
    if (a.diffuse >= 0 && b.diffuse >= 0) memcpy(d + b.diffuse, s + a.diffuse, 4);
    if (a.specular >= 0 && b.specular >= 0) memcpy(d + b.specular, s + a.specular, 4);
    int t = std::min(a.tex_count, b.tex_count);
    if (t > 0) memcpy(d + b.tex, s + a.tex, 8 * (size_t)t);
  }
  return D8_OK;
}

// Brings the device buffers up to date with the arrays.
static bool Upload(d8x_Mesh* m) {
  if (!m->dev) return false;
  bool dynamic = (m->options & D8XMESH_VB_DYNAMIC) != 0;
  if (!m->dvb) {
    uint32_t usage = D8USAGE_WRITEONLY | (dynamic ? D8USAGE_DYNAMIC : 0);
    if (d8_CreateVertexBuffer(m->dev, m->vertices * m->stride, usage, m->fvf,
                              dynamic ? D8POOL_DEFAULT : D8POOL_MANAGED, &m->dvb) != D8_OK)
      return false;
    // A new buffer holds no data yet, so it must be filled even if the array has not changed.
    m->vb_stale = true;
  }
  if (!m->dib) {
    // The face limit of 1 << 22 keeps this 32-bit product in range: at most 4194304 * 3 * 4 =
    // 50331648 bytes.
    if (d8_CreateIndexBuffer(m->dev, m->faces * 3 * IndexSize(m), D8USAGE_WRITEONLY,
                             IndexSize(m) == 4 ? D8FMT_INDEX32 : D8FMT_INDEX16, D8POOL_MANAGED, &m->dib) != D8_OK)
      return false;
    m->ib_stale = true;
  }
  if (m->vb_stale) {
    uint8_t* p = nullptr;
    // Discarding the old contents suits a dynamic buffer because the whole array is copied again.
    // If the lock fails, the stale flag stays set and the next draw retries.
    if (d8_VBLock(m->dvb, 0, 0, &p, dynamic ? D8LOCK_DISCARD : 0) != D8_OK) return false;
    memcpy(p, m->vb, (size_t)m->vertices * m->stride);
    d8_VBUnlock(m->dvb);
    m->vb_stale = false;
  }
  if (m->ib_stale) {
    uint8_t* p = nullptr;
    if (d8_IBLock(m->dib, 0, 0, &p, 0) != D8_OK) return false;
    memcpy(p, m->ib, (size_t)m->faces * 3 * IndexSize(m));
    d8_IBUnlock(m->dib);
    m->ib_stale = false;
  }
  return true;
}

// Builds the table and the device buffers on demand, then draws each range with the wanted
// attribute. An attribute no face has draws nothing and still returns D8_OK. The mesh's format,
// stream and indices stay set on the device afterwards.
d8_Result d8x_MeshDrawSubset(d8x_Mesh* m, uint32_t attrib) {
  if (!m || !m->dev) return D8ERR_INVALIDCALL;
  if (!m->table && !BuildTable(m)) return D8ERR_OUTOFMEMORY;
  if (!Upload(m)) return D8ERR_FAIL;
  d8_SetVertexShader(m->dev, m->fvf);
  d8_SetStreamSource(m->dev, 0, m->dvb, m->stride);
  d8_SetIndices(m->dev, m->dib, 0);
  for (uint32_t i = 0; i < m->table_size; i++) {
    const d8x_AttributeRange& r = m->table[i];
    if (r.AttribId != attrib || !r.FaceCount) continue;
    // FaceStart counts triangles, so it is multiplied by 3 to give the first index.
    d8_Result res = d8_DrawIndexedPrimitive(m->dev, D8PT_TRIANGLELIST, r.VertexStart, r.VertexCount, r.FaceStart * 3,
                                            r.FaceCount);
    if (res != D8_OK) return res;
  }
  return D8_OK;
}

// The dropped buffers come back through Upload, which refills them from the arrays.
void d8x_MeshOnLostDevice(d8x_Mesh* m) {
  if (m) FreeDevice(m);
}
