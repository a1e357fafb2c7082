// Meshes made in code: a vertex and index buffer with one subset per
// material, attached to a mesh object's model slot. Scenes that do not come
// from geometry files (tests, tools, generated scenes) draw through these;
// the frame sees them through d3_GeometryOps like any other geometry.
#pragma once

#include <cstdint>

#include "d3.h"
#include "d3_render.h"
#include "d8.h"

// Position, normal and one pair of texture coordinates (32 bytes).
struct d3_MeshVertex {
  float x, y, z, nx, ny, nz, u, v;
};
enum : uint32_t { D3_MESH_FVF = D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1 };

// A texture entry of a mesh material.
struct d3_MeshTexture {
  d8_Texture* Texture;   // may be null (untextured)
  uint32_t LoadWord;     // alpha, tint byte, additive bit 16, colour key bit 17
  uint8_t EnvMap, TwoSided;
};

enum { D3_MESH_MATERIALS = 16 };

struct d3_Mesh {
  int PointCount, FaceCount, MaterialCount;
  float Box[8][3];
  float Size;
  int Mirror;            // the faces of the mirror material give the plane
  float Plane[4];
  int Dynamic;
  int SubsetFirst[D3_MESH_MATERIALS], SubsetFaces[D3_MESH_MATERIALS];
  d8_VertexBuffer* VB;
  d8_IndexBuffer* IB;
  float (*Points)[3];
  d3_PickFace* Faces;
};

// Faces are index triples; face_material gives each face's material
// (0 .. materials - 1). mirror_material >= 0 makes the plane of that
// material's first face the mirror plane. Null on bad input or without a
// device.
d3_Mesh* d3mesh_Create(const d3_MeshVertex* vertices, int vertex_count, const uint16_t* indices,
                       const int* face_material, int face_count, int materials, int mirror_material);
void d3mesh_Free(d3_Mesh* mesh);
// Puts the mesh into model slot `level` (0..2) of a mesh object, one texture
// entry per material (entries may be null). The entries and the mesh must
// outlive the object. 1 on success.
int d3mesh_Attach(d3_Object* object, int level, d3_Mesh* mesh, d3_MeshTexture* const* textures);
extern const d3_GeometryOps d3mesh_Ops;
