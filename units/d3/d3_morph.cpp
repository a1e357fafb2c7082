// Morph animation on game_d3d8's device: the blended points of a level
// written into the stock object's expanded Direct3D 8 mesh.
#include <cstring>

#include "d3_anim.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d8x_mesh.h"

// Fills a level's expanded vertex buffer from its blended morph points: each point is blended
// once, then copied to as many consecutive vertices as its repeat count says, so the UV table must
// follow the same order.
void d3_PrepareMorphMesh(d3_StockObject* so) { d3_ExpandedMesh(so); }

d8x_Mesh* d3_GetMorphMesh(d3_ModelSlot* level) {
  if (!level || !level->Stock) return nullptr;
  d3_StockObject* so = (d3_StockObject*)level->Stock;
  if (!d3_LevelAnimated(level)) return so->Mesh;
  d8x_Mesh* m = d3_ExpandedMesh(so);
  if (!m) return so->Mesh;
  const int32_t np = so->PointCount;
  float* pos = d3_MorphScratch(np);
  if (!pos) return so->Mesh;
  float* nrm = pos + 3 * np;
  d3_BlendMorphPoints(level, pos, nrm);
  uint8_t* vb;
  d8x_MeshLockVertexBuffer(m, D8LOCK_DISCARD, &vb);
  int32_t v = 0;
  for (int32_t i = 0; i < np; i++)
    for (int32_t r = 0; r < so->Repeat[i] && v < so->ExpandedCount; r++, v++) {
      // A vertex takes 32 bytes, with position at 0, normal at 12 and UV at 24; v = 2 starts at
      // byte 64.
      float* out = (float*)(vb + (size_t)v * 32);
      memcpy(out, pos + 3 * i, 12);
      memcpy(out + 3, nrm + 3 * i, 12);
      out[6] = so->ExpandedUV[v][0];
      out[7] = so->ExpandedUV[v][1];
    }
  d8x_MeshUnlockVertexBuffer(m);
  return m;
}

