// Meshes made in code and the geometry operations the frame draws them with.
#include "d3_mesh.h"

#include <cmath>
#include <cstring>

#include "dd.h"
#include "err.h"
#include "mem.h"

namespace {

// Builds meshes from plain arrays, hangs them on an object's model slots and answers the frame's
// geometry calls from there. d3mesh_Create checks and copies its input, sorts the faces by
// material and fills the buffers; d3mesh_Attach then stores the mesh as the slot's Stock pointer.
// The functions in d3mesh_Ops find it again through MeshOf, which gives null for a slot without
// Stock, points or faces. Slots only borrow the mesh, so d3mesh_Free must wait until no slot
// refers to it.
const d3_Mesh* MeshOf(const d3_ModelSlot* slot) {
  return slot && slot->Stock && slot->PointCount > 0 && slot->FaceCount > 0 ? static_cast<const d3_Mesh*>(slot->Stock)
                                                                              : nullptr;
}

// Without a mesh the result is 0 and corners keeps its old contents.
int Box(const d3_ModelSlot* slot, float corners[8][3]) {
  const d3_Mesh* m = MeshOf(slot);
  if (!m) return 0;
  memcpy(corners, m->Box, sizeof m->Box);
  return 1;
}

float Size(const d3_ModelSlot* slot) {
  const d3_Mesh* m = MeshOf(slot);
  return m ? m->Size : 0.0f;
}

// Returns 0 and leaves plane untouched unless d3mesh_Create found a usable mirror face.
int MirrorPlane(const d3_ModelSlot* slot, float plane[4]) {
  const d3_Mesh* m = MeshOf(slot);
  if (!m || !m->Mirror) return 0;
  memcpy(plane, m->Plane, sizeof m->Plane);
  return 1;
}

int Dynamic(const d3_ModelSlot* slot) {
  const d3_Mesh* m = MeshOf(slot);
  return m ? m->Dynamic : 0;
}

// The subset range is tested before SubsetFaces is read. An empty subset returns 0 just as a
// failed draw does. SubsetFirst counts faces while the draw call wants an index position, hence
// the factor 3: first face 10 starts at index 30.
int DrawSubset(const d3_ModelSlot* slot, int subset) {
  const d3_Mesh* m = MeshOf(slot);
  if (!m || !dd_Device || subset < 0 || subset >= m->MaterialCount || !m->SubsetFaces[subset]) return 0;
  d8_SetVertexShader(dd_Device, D3_MESH_FVF);
  d8_SetStreamSource(dd_Device, 0, m->VB, sizeof(d3_MeshVertex));
  d8_SetIndices(dd_Device, m->IB, 0);
  return d8_DrawIndexedPrimitive(dd_Device, D8PT_TRIANGLELIST, 0, (uint32_t)m->PointCount,
                                 (uint32_t)m->SubsetFirst[subset] * 3, (uint32_t)m->SubsetFaces[subset]) == D8_OK;
}

int Texture(const void* entry, d3_TextureView* out) {
  if (!entry || !out) return 0;
  const d3_MeshTexture* t = static_cast<const d3_MeshTexture*>(entry);
  out->Texture = t->Texture;
  out->LoadWord = t->LoadWord;
  // Spreads the second byte of LoadWord over three colour bytes: 0x8040 gives 0x80, and so
  // 0x808080.
  out->Tint = ((t->LoadWord >> 8) & 255) * 0x010101u;
  out->EnvMap = t->EnvMap;
  out->TwoSided = t->TwoSided;
  return 1;
}

// Hands out pointers into the mesh's own arrays, valid until d3mesh_Free. The faces come in
// material order, which may differ from the order given to d3mesh_Create.
int Faces(const d3_ModelSlot* slot, const float (**points)[3], int* point_count, const d3_PickFace** faces,
          int* face_count) {
  const d3_Mesh* m = MeshOf(slot);
  if (!m) return 0;
  *points = m->Points;
  *point_count = m->PointCount;
  *faces = m->Faces;
  *face_count = m->FaceCount;
  return 1;
}

// Frees what the object's slots hold of ours before the draw data goes.
void ReleaseHook(d3_Object* o) {
  if (!o || !o->DrawData) return;
  for (d3_ModelSlot& s : o->DrawData->Models) {
    // DrawTextures is the second half of the same block, so this one call releases both lists. The
    // mesh itself is not freed here, since other objects may share it.
    if (s.Textures) m_free(s.Textures);
    memset(&s, 0, sizeof s);
  }
  // Model may point at one of the slots just cleared, which go away with the draw data.
  o->Model = nullptr;
}

}  // namespace

// The initialiser is positional: the order must match the fields of d3_GeometryOps.
const d3_GeometryOps d3mesh_Ops = {Box, Size, MirrorPlane, Dynamic, DrawSubset, Texture, Faces};

d3_Mesh* d3mesh_Create(const d3_MeshVertex* v, int vcount, const uint16_t* idx, const int* fmat, int fcount,
                       int materials, int mirror_material) {
  if (!dd_Device) {
    err_Message("d3mesh_Create(): no device");
    return nullptr;
  }
  // Indices have 16 bits, so 65536 vertices (0 to 65535) are the most they can reach. The material
  // limit is the length of the subset arrays. A negative mirror_material passes and means no
  // mirror.
  if (!v || !idx || !fmat || vcount <= 0 || vcount > 65536 || fcount <= 0 || fcount > 0x3FFFFF || materials <= 0 ||
      materials > D3_MESH_MATERIALS || mirror_material >= materials) {
    err_Message("d3mesh_Create(): bad counts");
    return nullptr;
  }
  // The loops below use these values as array positions without further tests. A face with a
  // material out of range would also fall into no group and leave the end of the sorted arrays
  // unfilled.
  for (int f = 0; f < fcount; f++) {
    if (fmat[f] < 0 || fmat[f] >= materials || idx[3 * f] >= vcount || idx[3 * f + 1] >= vcount ||
        idx[3 * f + 2] >= vcount) {
      err_Messagef("d3mesh_Create(): face %d is out of range", f);
      return nullptr;
    }
  }
  d3_Mesh* m = static_cast<d3_Mesh*>(m_alloc_debug(sizeof(d3_Mesh), "d3mesh:Mesh"));
  if (!m) return nullptr;
  m->PointCount = vcount;
  m->FaceCount = fcount;
  m->MaterialCount = materials;
  m->Points = static_cast<float(*)[3]>(m_alloc_debug((size_t)vcount * sizeof(float[3]), "d3mesh:Points"));
  m->Faces = static_cast<d3_PickFace*>(m_alloc_debug((size_t)fcount * sizeof(d3_PickFace), "d3mesh:Faces"));
  uint16_t* sorted = static_cast<uint16_t*>(m_alloc_debug((size_t)fcount * 6, "d3mesh:Indices"));
  if (!m->Points || !m->Faces || !sorted) {
    // The sorted indices do not belong to the mesh, so d3mesh_Free would miss them.
    if (sorted) m_free(sorted);
    d3mesh_Free(m);
    return nullptr;
  }
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < vcount; i++) {
    const float p[3] = {v[i].x, v[i].y, v[i].z};
    for (int c = 0; c < 3; c++) {
      m->Points[i][c] = p[c];
      lo[c] = fminf(lo[c], p[c]);
      hi[c] = fmaxf(hi[c], p[c]);
    }
  }
  // The bits of k pick the high or low side for x, y and z: corner 5 (binary 101) is high x, low
  // y, high z.
  for (int k = 0; k < 8; k++) {
    m->Box[k][0] = (k & 1) ? hi[0] : lo[0];
    m->Box[k][1] = (k & 2) ? hi[1] : lo[1];
    m->Box[k][2] = (k & 4) ? hi[2] : lo[2];
  }
  // The length of the box diagonal: a box of 3 by 4 by 12 has Size 13.
  m->Size = sqrtf((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                  (hi[2] - lo[2]) * (hi[2] - lo[2]));
  // Faces grouped by material, each group one subset.
  int n = 0;
  // Faces keep their given order within a group. Materials {1, 0, 1} put face 1 first, then 0 and
  // 2, so subset 0 starts at 0 with one face and subset 1 at 1 with two. Faces and sorted are
  // filled at the same n and so stay in step.
  for (int mat = 0; mat < materials; mat++) {
    m->SubsetFirst[mat] = n;
    for (int f = 0; f < fcount; f++) {
      if (fmat[f] != mat) continue;
      d3_PickFace& pf = m->Faces[n];
      for (int k = 0; k < 3; k++) {
        uint16_t i = idx[3 * f + k];
        sorted[3 * n + k] = i;
        pf.Point[k] = i;
        pf.UV[k][0] = v[i].u;
        pf.UV[k][1] = v[i].v;
      }
      pf.Material = mat;
      n++;
    }
    m->SubsetFaces[mat] = n - m->SubsetFirst[mat];
  }
  // A mirror material without faces has no first face to take a plane from.
  if (mirror_material >= 0 && m->SubsetFaces[mirror_material]) {
    const d3_PickFace& f = m->Faces[m->SubsetFirst[mirror_material]];
    const float* a = m->Points[f.Point[0]];
    const float* b = m->Points[f.Point[1]];
    const float* c = m->Points[f.Point[2]];
    float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float nx = e1[1] * e2[2] - e1[2] * e2[1], ny = e1[2] * e2[0] - e1[0] * e2[2], nz = e1[0] * e2[1] - e1[1] * e2[0];
    float len = sqrtf(nx * nx + ny * ny + nz * nz);
    // A triangle with no area has no normal; the division is skipped and the mesh gets no mirror
    // plane.
    if (len > 0) {
      m->Plane[0] = nx / len;
      m->Plane[1] = ny / len;
      m->Plane[2] = nz / len;
      // Chosen so that normal * point + Plane[3] is 0 on the plane: for normal (0, 0, 1) through z
      // = 5 it is -5.
      m->Plane[3] = -(m->Plane[0] * a[0] + m->Plane[1] * a[1] + m->Plane[2] * a[2]);
      m->Mirror = 1;
    }
  }
  uint32_t vbytes = (uint32_t)vcount * sizeof(d3_MeshVertex), ibytes = (uint32_t)fcount * 6;
  uint8_t* p = nullptr;
  if (d8_CreateVertexBuffer(dd_Device, vbytes, D8USAGE_WRITEONLY, D3_MESH_FVF, D8POOL_MANAGED, &m->VB) != D8_OK ||
      d8_CreateIndexBuffer(dd_Device, ibytes, D8USAGE_WRITEONLY, D8FMT_INDEX16, D8POOL_MANAGED, &m->IB) != D8_OK ||
      d8_VBLock(m->VB, 0, 0, &p, 0) != D8_OK) {
    err_Message("d3mesh_Create(): no buffers");
    m_free(sorted);
    d3mesh_Free(m);
    return nullptr;
  }
  memcpy(p, v, vbytes);
  d8_VBUnlock(m->VB);
  if (d8_IBLock(m->IB, 0, 0, &p, 0) == D8_OK) {
    memcpy(p, sorted, ibytes);
    d8_IBUnlock(m->IB);
  }
  m_free(sorted);
  return m;
}

// Members that are null are skipped, which lets d3mesh_Create hand over a partly built mesh.
void d3mesh_Free(d3_Mesh* m) {
  if (!m) return;
  if (m->VB) d8_VBRelease(m->VB);
  if (m->IB) d8_IBRelease(m->IB);
  if (m->Points) m_free(m->Points);
  if (m->Faces) m_free(m->Faces);
  m_free(m);
}

int d3mesh_Attach(d3_Object* o, int level, d3_Mesh* mesh, d3_MeshTexture* const* textures) {
  if (!o || !mesh || level < 0 || level > 2) return 0;
  AddObjectDrawData(o);
  d3_DrawData* dd = o->DrawData;
  if (!dd) return 0;
  d3_ModelSlot& s = dd->Models[level];
  // The old list must go before the memset wipes the pointer to it. From here the slot is empty,
  // and it stays so if the new list cannot be allocated.
  if (s.Textures) m_free(s.Textures);
  memset(&s, 0, sizeof s);
  // One block holds two lists with equal contents: with 3 materials, entries 0 to 2 are Textures
  // and 3 to 5 are DrawTextures.
  void** list = static_cast<void**>(m_alloc_debug(sizeof(void*) * 2 * (size_t)mesh->MaterialCount, "d3mesh:Textures"));
  if (!list) return 0;
  for (int i = 0; i < mesh->MaterialCount; i++) list[i] = list[mesh->MaterialCount + i] = textures ? textures[i] : nullptr;
  s.PointCount = mesh->PointCount;
  s.FaceCount = mesh->FaceCount;
  s.Stock = mesh;
  s.MaterialCount = mesh->MaterialCount;
  s.Textures = list;
  s.DrawTextures = list + mesh->MaterialCount;
  s.Transparency = 255;
  s.Owner = o;
  // Attaching at level 2 first makes the count 3, with levels 0 and 1 left as they were; a lower
  // level never reduces it.
  if (dd->ModelCount < level + 1) dd->ModelCount = level + 1;
  dd->Release = ReleaseHook;
  // A model already chosen is kept, so the first level attached becomes the current one.
  if (!o->Model) o->Model = &s;
  o->Flags |= D3F_MODELCHANGED;
  return 1;
}
