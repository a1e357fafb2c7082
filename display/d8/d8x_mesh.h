// Meshes beside the device: triangle lists of one vertex format with one
// attribute (material) per face, vertex welding, sorting by attribute with
// a table of subsets, cloning to another vertex format and drawing one
// subset. The vertices, indices and attributes are kept in memory, so a
// mesh exists without a device; the device buffers are made when a subset
// is first drawn and refreshed after each write lock.
#pragma once

#include <cstdint>

#include "d8.h"

enum {
  D8XMESH_32BIT = 0x001,
  D8XMESH_VB_SYSTEMMEM = 0x010, D8XMESH_VB_MANAGED = 0x020, D8XMESH_VB_WRITEONLY = 0x040,
  D8XMESH_VB_DYNAMIC = 0x080,
  D8XMESH_IB_SYSTEMMEM = 0x100, D8XMESH_IB_MANAGED = 0x200, D8XMESH_IB_WRITEONLY = 0x400,
  D8XMESH_IB_DYNAMIC = 0x800,
  D8XMESH_SYSTEMMEM = 0x110, D8XMESH_MANAGED = 0x220, D8XMESH_WRITEONLY = 0x440, D8XMESH_DYNAMIC = 0x880,
};
enum {
  D8XMESHOPT_COMPACT = 0x01000000, D8XMESHOPT_ATTRSORT = 0x02000000, D8XMESHOPT_VERTEXCACHE = 0x04000000,
};
// No neighbour across an edge in an adjacency array (3 words per face).
enum : uint32_t { D8X_NO_ADJACENT = 0xFFFFFFFFu };

struct d8x_AttributeRange {
  uint32_t AttribId, FaceStart, FaceCount, VertexStart, VertexCount;
};
// Largest difference per component at which two vertices still weld; all 0
// welds identical vertices only.
struct d8x_WeldEpsilons {
  float Position, Normal, Diffuse, Specular, Texcoord[8];
};

struct d8x_Mesh;

// The largest mesh: 16-bit indices address 65535 vertices, 32-bit ones 4M.
enum { D8X_MAX_MESH_FACES = 1 << 22 };

d8_Result d8x_CreateMeshFVF(uint32_t faces, uint32_t vertices, uint32_t options, uint32_t fvf, d8_Device* dev,
                            d8x_Mesh** out);
void d8x_MeshRelease(d8x_Mesh* mesh);
uint32_t d8x_MeshGetNumFaces(const d8x_Mesh* mesh);
uint32_t d8x_MeshGetNumVertices(const d8x_Mesh* mesh);
uint32_t d8x_MeshGetFVF(const d8x_Mesh* mesh);
uint32_t d8x_MeshGetOptions(const d8x_Mesh* mesh);
uint32_t d8x_MeshGetStride(const d8x_Mesh* mesh);

// Locks hand out the mesh's own arrays; a lock without D8LOCK_READONLY
// marks the device copy stale. Indices are uint16_t, or uint32_t with
// D8XMESH_32BIT.
d8_Result d8x_MeshLockVertexBuffer(d8x_Mesh* mesh, uint32_t flags, uint8_t** data);
d8_Result d8x_MeshUnlockVertexBuffer(d8x_Mesh* mesh);
d8_Result d8x_MeshLockIndexBuffer(d8x_Mesh* mesh, uint32_t flags, void** data);
d8_Result d8x_MeshUnlockIndexBuffer(d8x_Mesh* mesh);
d8_Result d8x_MeshLockAttributeBuffer(d8x_Mesh* mesh, uint32_t flags, uint32_t** data);
d8_Result d8x_MeshUnlockAttributeBuffer(d8x_Mesh* mesh);

// Neighbouring face across each edge of each face (faces sharing the two
// vertex indices of an edge), D8X_NO_ADJACENT where there is none.
d8_Result d8x_MeshGenerateAdjacency(d8x_Mesh* mesh, uint32_t* adjacency);
// Merges vertices equal within the epsilons (null: identical only) and
// drops the ones no longer used; the adjacency out (3 per face) is of the
// welded mesh; vertex_remap (old vertex count entries) gives each old
// vertex's new index.
d8_Result d8x_WeldVertices(d8x_Mesh* mesh, uint32_t flags, const d8x_WeldEpsilons* eps, const uint32_t* adjacency_in,
                           uint32_t* adjacency_out, uint32_t* face_remap, uint32_t* vertex_remap);
// ATTRSORT: faces grouped by attribute (stable) with an attribute table;
// VERTEXCACHE and COMPACT: vertices renumbered in the order the faces first
// use them, unused ones dropped. face_remap[new face] = old face.
d8_Result d8x_MeshOptimizeInplace(d8x_Mesh* mesh, uint32_t flags, const uint32_t* adjacency_in, uint32_t* adjacency_out,
                                  uint32_t* face_remap, uint32_t* vertex_remap);
// table may be null to ask for the count.
d8_Result d8x_MeshGetAttributeTable(const d8x_Mesh* mesh, d8x_AttributeRange* table, uint32_t* count);
// A copy in another vertex format: components both formats have are
// copied, new ones are zero.
d8_Result d8x_MeshCloneMeshFVF(const d8x_Mesh* mesh, uint32_t options, uint32_t fvf, d8_Device* dev, d8x_Mesh** out);
// Draws the faces of one attribute with the device's current states.
d8_Result d8x_MeshDrawSubset(d8x_Mesh* mesh, uint32_t attrib);
// Releases the device buffers (the arrays stay; the next draw makes them again).
void d8x_MeshOnLostDevice(d8x_Mesh* mesh);
