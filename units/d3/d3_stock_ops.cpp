// The frame's view of stock geometry: a model slot's Stock is a shared
// d3_StockObject, its texture entries are texture-stock entries, and the
// drawn mesh is the stock object's (or, while a morph plays on the level,
// the blended one).
#include <cstring>

#include "d3_anim.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "d8x_mesh.h"
#include "err.h"
#include "mem.h"

namespace {

d3_StockObject* StockOf(const d3_ModelSlot* slot) {
  return slot && slot->Stock && slot->PointCount > 0 && slot->FaceCount > 0 ? static_cast<d3_StockObject*>(slot->Stock)
                                                                              : nullptr;
}

int Box(const d3_ModelSlot* slot, float corners[8][3]) {
  const d3_StockObject* so = StockOf(slot);
  if (!so || so->PointCount <= 0) return 0;
  memcpy(corners, so->Box, sizeof so->Box);
  return 1;
}

float Size(const d3_ModelSlot* slot) { return StockOf(slot) ? d3_StockRadius(slot) : 0.0f; }

int MirrorPlane(const d3_ModelSlot* slot, float plane[4]) {
  const d3_StockObject* so = StockOf(slot);
  if (!so || !(so->Flags & D3SO_MIRROR)) return 0;
  memcpy(plane, so->MirrorPlane, sizeof so->MirrorPlane);
  return 1;
}

// Only vertex-animated geometry with a morph playing on the level is drawn
// from the blended mesh; every other level draws the stock mesh.
int Dynamic(const d3_ModelSlot* slot) {
  d3_StockObject* so = StockOf(slot);
  return so && (so->Flags & D3SO_ANIMATED) && d3_LevelAnimated(slot) && d3_ExpandedMesh(so) ? 1 : 0;
}

int DrawSubset(const d3_ModelSlot* slot, int subset) {
  d3_StockObject* so = StockOf(slot);
  if (!so || subset < 0 || subset >= slot->MaterialCount) return 0;
  // The morph module writes the blended positions into the mesh it hands
  // back; it takes a slot it may animate, the frame only reads it.
  d8x_Mesh* mesh = d3_GetMorphMesh(const_cast<d3_ModelSlot*>(slot));
  if (!mesh) return 0;
  return d8x_MeshDrawSubset(mesh, (uint32_t)subset) == D8_OK;
}

int Texture(const void* entry, d3_TextureView* out) {
  if (!entry || !out) return 0;
  const d3_Texture* t = static_cast<const d3_Texture*>(entry);
  if (!t->RefCount) return 0;  // a released entry draws as untextured
  out->Texture = t->Device;
  out->LoadWord = t->LoadWord & (0xFFu | D3_LOAD_ADDITIVE | D3_LOAD_COLOURKEY);
  // A colour-keyed picture has its key texels cut to alpha 0 at upload;
  // they vanish only under the alpha test, whatever the load word says.
  if (t->Flags & D3TS_COLORKEY) out->LoadWord |= D3_LOAD_COLOURKEY;
  out->Tint = t->Tint & 0xFFFFFFu;
  out->EnvMap = (t->Flags & D3TS_ENVMAP) != 0;
  out->TwoSided = (t->Flags & D3TS_TWOSIDED) != 0;
  return 1;
}

// The picking faces are made once per stock object from the per-face
// materials and texture coordinates it keeps after loading.
const d3_PickFace* PickFacesOf(d3_StockObject* so) {
  if (so->PickFaces) return so->PickFaces;
  if (!so->Indices || !so->FaceMaterials || !so->FaceUV) return nullptr;
  d3_PickFace* f =
      static_cast<d3_PickFace*>(m_alloc_debug(sizeof(d3_PickFace) * (size_t)so->FaceCount, "d3_io:Stock(pick)"));
  if (!f) return nullptr;
  for (int32_t i = 0; i < so->FaceCount; i++) {
    for (int k = 0; k < 3; k++) {
      f[i].Point[k] = so->Indices[i][k];
      f[i].UV[k][0] = so->FaceUV[i][k];
      f[i].UV[k][1] = so->FaceUV[i][3 + k];
    }
    f[i].Material = so->FaceMaterials[i] < 0 ? 0 : so->FaceMaterials[i];
  }
  so->PickFaces = f;
  return f;
}

int Faces(const d3_ModelSlot* slot, const float (**points)[3], int* point_count, const d3_PickFace** faces,
          int* face_count) {
  d3_StockObject* so = StockOf(slot);
  if (!so || !so->Positions) return 0;
  const d3_PickFace* f = PickFacesOf(so);
  if (!f) return 0;
  *points = so->Positions;
  *point_count = so->PointCount;
  *faces = f;
  *face_count = so->FaceCount;
  return 1;
}

}  // namespace

const d3_GeometryOps d3stock_Ops = {Box, Size, MirrorPlane, Dynamic, DrawSubset, Texture, Faces};
