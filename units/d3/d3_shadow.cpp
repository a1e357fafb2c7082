// Shadows of the casting objects: rendered into cached textures only when
// the light vector changed beyond its tolerance, the object moved or its
// model is animated, and laid onto the receiver grid under them.
#include "d3s.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "d3.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3d.h"
#include "d3fl.h"
#include "d3sm.h"
#include "d3ts.h"
#include "dd.h"
#include "err.h"
#include "mem.h"

// Settings, cache and counters shared by the functions below. BaseSize 0 makes d3s_UpdateShadow
// refuse work, and a null d3s_Cache makes d3s_Prepare and d3s_DrawShadows return at once.
// d3s_Frame is the clock by which the LastUse of cache entries is aged.
d3s_Settings d3s_Set;
d3s_CacheEntry* d3s_Cache;
int32_t d3s_Frame;
int32_t d3s_Renders;

namespace {

struct Vtx {   // 0x142: position, diffuse, one pair of texture coordinates
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// The stride passed to SetStreamSource is sizeof(Vtx) and has to match kFvf: 12 bytes of position,
// 4 of colour and 8 of texture coordinates make 24.
static_assert(sizeof(Vtx) == 24);
const uint32_t kFvf = D8FVF_XYZ | D8FVF_DIFFUSE | D8FVF_TEX1;

int32_t s_target_sizes[3];

// The code below treats a light with D3F2_LIGHTOFF set as a pure direction, and one with it clear
// as a point with a position. Every choice between the two kinds goes through this test.
bool Directional(const d3_Object* light) { return (light->Flags2 & D3F2_LIGHTOFF) != 0; }

void LightDirection(d3_Object* light, float out[3]) {
  const float z[3] = {0, 0, 1};
  d3_RotateToWorld(light, z, out);
  d3_VecNormalize(out);
}

// Elements 12 to 14 of the world matrix hold the translation, so a matrix flagged as valid is read
// directly. Otherwise the object's own origin is transformed to the world.
void WorldPosition(d3_Object* o, float out[3]) {
  if (o->DrawData && (o->Flags3 & D3F3_WORLDVALID)) {
    memcpy(out, &o->DrawData->WorldMatrix[12], sizeof(float) * 3);
    return;
  }
  float zero[3] = {0, 0, 0};
  d3_ObjectPointToWorld(o, zero, out);
}

// Yields the eight corners of the model's box in world space. False means there is no model or no
// box function; out is then untouched and must not be read.
bool WorldBox(d3_Object* o, float out[8][3]) {
  float box[8][3];
  if (!o->Model || !d3_Geometry || !d3_Geometry->Box || !d3_Geometry->Box(o->Model, box)) return false;
  d3_ValidateWorldMatrix(o);
  for (int k = 0; k < 8; k++) d3_TransformPoint(box[k], o->DrawData->WorldMatrix, out[k]);
  return true;
}

// A point moved along the light onto the plane y = g; false when the ray
// runs parallel to it.
bool OntoGround(const float p[3], d3_Object* light, const float dir[3], const float lpos[3], float g, float out[3]) {
  float d[3];
  if (Directional(light)) {
    memcpy(d, dir, sizeof d);
  } else {
    for (int c = 0; c < 3; c++) d[c] = p[c] - lpos[c];
  }
  // A ray that hardly changes in y would make the division below explode, so it counts as parallel
  // to the ground.
  if (fabsf(d[1]) < 1e-6f) return false;
  // For p = (0, 10, 0), d = (1, -1, 0) and g = 0 this gives t = 10 and the point (10, 0, 0). A
  // negative t is accepted too, which happens when the point lies beyond the plane along the ray.
  float t = (g - p[1]) / d[1];
  for (int c = 0; c < 3; c++) out[c] = p[c] + t * d[c];
  out[1] = g;
  return true;
}

// The offset from the camera is multiplied as a row vector by the 3x3 part of its matrix, the same
// transform d3s_DrawShadows builds as a matrix.
void ToCamera(const float p[3], const d3_Object* cam, float out[3]) {
  float r[3];
  for (int c = 0; c < 3; c++) r[c] = p[c] - cam->Position[c] - cam->Offset[c];
  const float* m = cam->Matrix;
  for (int c = 0; c < 3; c++) out[c] = r[0] * m[c] + r[1] * m[4 + c] + r[2] * m[8 + c];
}

d3s_Slot* SlotData(d3_Object* o, int i) { return static_cast<d3s_Slot*>(o->DrawData->Shadows[i].Data); }

// Releases what the slot holds and zeroes it, but keeps the slot's own memory. A cached texture is
// released through its entry, whose Size of 0 then marks it as free for d3s_FindCacheEntry. The
// slot writes into d3s_Cache here, so the cache must still exist.
void FreeSlot(d3s_Slot* s) {
  if (!s) return;
  if (s->Cache) {
    d3s_CacheEntry* e = s->Cache;
    e->Owner = nullptr;
    e->Size = 0;
    if (e->Texture) d3ts_Release(e->Texture);
    e->Texture = nullptr;
  } else if (s->Texture) {
    d3ts_Release(s->Texture);   // the blob's reference
  }
  if (s->VB) d8_VBRelease(s->VB);
  if (s->IB) d8_IBRelease(s->IB);
  memset(s, 0, sizeof *s);
}

// Frees the slot itself as well, and clears CacheValid so that a later shadow at this index cannot
// pass for an up-to-date one.
void DropSlot(d3_Object* o, int i) {
  d3s_Slot* s = SlotData(o, i);
  if (!s) return;
  FreeSlot(s);
  m_free(s);
  o->DrawData->Shadows[i].Data = nullptr;
  o->DrawData->Shadows[i].CacheValid = 0;
}

// A result of 0 stands for an unknown radius; d3s_TextureSize then stays at the base size.
float ModelRadius(d3_Object* o) {
  if (!o->Model || !d3_Geometry || !d3_Geometry->Size) return 0;
  return d3_Geometry->Size(o->Model);
}

// Orthographic projection of the D3D convention (depth 0 at zn, 1 at zf).
void OrthoOffCenter(float l, float r, float b, float t, float zn, float zf, float m[16]) {
  memset(m, 0, sizeof(float) * 16);
  m[0] = 2 / (r - l);
  m[5] = 2 / (t - b);
  m[10] = 1 / (zf - zn);
  m[12] = (l + r) / (l - r);
  m[13] = (t + b) / (b - t);
  m[14] = zn / (zn - zf);
  m[15] = 1;
}

// Projection onto the plane (a, b, c, d) from the light (x, y, z, w): w = 0
// a direction, w = 1 a position (row vectors).
void ShadowMatrix(const float light[4], const float plane[4], float m[16]) {
  float d = plane[0] * light[0] + plane[1] * light[1] + plane[2] * light[2] + plane[3] * light[3];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) m[i * 4 + j] = (i == j ? d : 0.0f) - plane[i] * light[j];
}

void SetMatrix(int state, const float m[16]) {
  d8_Matrix dm;
  static_assert(sizeof dm == sizeof(float) * 16);
  memcpy(&dm, m, sizeof dm);
  d8_SetTransform(dd_Device, state, &dm);
}

// Draws the flattened object into the slot's texture.
bool RenderInto(d3_Object* o, d3s_Slot* s, d3_Object* light, const float lvec[3], float g) {
  d8_Texture* tex = s->Texture ? s->Texture->Device : nullptr;
  if (!tex || !dd_Device || !d3_Geometry || !d3_Geometry->DrawSubset) return false;
  d8_Surface* surface = nullptr;
  if (d8_TexGetSurfaceLevel(tex, 0, &surface) != D8_OK || !surface) return false;
  // Target, viewport, view and projection are remembered because this runs in the middle of the
  // program's own rendering. The world matrix is not put back; whoever draws next has to set it.
  d8_Surface* previous = nullptr;
  d8_GetRenderTarget(dd_Device, &previous);
  d8_Viewport vp;
  d8_GetViewport(dd_Device, &vp);
  d8_Matrix view, proj;
  d8_GetTransform(dd_Device, D8TS_VIEW, &view);
  d8_GetTransform(dd_Device, D8TS_PROJECTION, &proj);
  if (d8_SetRenderTarget(dd_Device, surface, nullptr) != D8_OK) {
    d8_SurfaceRelease(surface);
    return false;
  }
  const float plane[4] = {0, 1, 0, -g};
  float l[4];
  if (Directional(light)) {
    // The direction is negated to point towards the light. For a light shining down this makes d
    // in ShadowMatrix, and with it the resulting w, positive.
    l[0] = -lvec[0], l[1] = -lvec[1], l[2] = -lvec[2], l[3] = 0;
  } else {
    float lp[3];
    WorldPosition(light, lp);
    l[0] = lp[0], l[1] = lp[1], l[2] = lp[2], l[3] = 1;
  }
  float shadow[16], lift[16], rot[16], a[16], b[16], world[16], ortho[16], id[16];
  ShadowMatrix(l, plane, shadow);
  d3_MatrixIdentity(lift);
  // The flattened object lies at y = g; this moves it to y = -1. The rotation that follows turns y
  // = -1 into depth 1 and world z into the picture's vertical axis.
  lift[13] = -g - 1;
  // Rotation about x by -pi/2: the flattened object at depth 1 seen from above.
  d3_MatrixIdentity(rot);
  rot[5] = 0, rot[6] = -1, rot[9] = 1, rot[10] = 0;
  d3_MatrixMultiply(o->DrawData->WorldMatrix, shadow, a);
  d3_MatrixMultiply(a, lift, b);
  d3_MatrixMultiply(b, rot, world);
  // The ground rectangle fills the whole texture, with high z at the top. BuildReceiver relies on
  // this when it lets v grow as z falls.
  OrthoOffCenter(s->Ground[0], s->Ground[1], s->Ground[2], s->Ground[3], 0.5f, 1.5f, ortho);
  d3_MatrixIdentity(id);
  SetMatrix(D8TS_WORLD, world);
  SetMatrix(D8TS_VIEW, id);
  SetMatrix(D8TS_PROJECTION, ortho);
  // Texels the object does not cover keep colour and alpha 0.
  d8_Clear(dd_Device, 0, nullptr, D8CLEAR_TARGET, 0x00000000u, 1.0f, 0);
  // Covered texels become opaque black: the colour and alpha come from the
  // texture factor, whatever the mesh's materials are.
  uint32_t old_factor = 0, old_cop = 0, old_ca1 = 0, old_aop = 0, old_aa1 = 0;
  d8_GetRenderState(dd_Device, D8RS_TEXTUREFACTOR, &old_factor);
  d8_GetTextureStageState(dd_Device, 0, D8TSS_COLOROP, &old_cop);
  d8_GetTextureStageState(dd_Device, 0, D8TSS_COLORARG1, &old_ca1);
  d8_GetTextureStageState(dd_Device, 0, D8TSS_ALPHAOP, &old_aop);
  d8_GetTextureStageState(dd_Device, 0, D8TSS_ALPHAARG1, &old_aa1);
  // Opaque, two-sided, without depth test, fog or lighting.
  const int states[] = {D8RS_ZENABLE, D8RS_ZWRITEENABLE, D8RS_CULLMODE, D8RS_ALPHABLENDENABLE,
                        D8RS_ALPHATESTENABLE, D8RS_FOGENABLE, D8RS_LIGHTING};
  const uint32_t values[] = {0, 0, D8CULL_NONE, 0, 0, 0, 0};
  // The size matches the seven entries of states and values; an added state needs all three lists
  // and both loops changed.
  uint32_t saved[7];
  for (int i = 0; i < 7; i++) {
    d8_GetRenderState(dd_Device, states[i], &saved[i]);
    d8_SetRenderState(dd_Device, states[i], values[i]);
  }
  d8_SetRenderState(dd_Device, D8RS_TEXTUREFACTOR, 0xFF000000u);
  d8_SetTextureStageState(dd_Device, 0, D8TSS_COLOROP, D8TOP_SELECTARG1);
  d8_SetTextureStageState(dd_Device, 0, D8TSS_COLORARG1, D8TA_TFACTOR);
  d8_SetTextureStageState(dd_Device, 0, D8TSS_ALPHAOP, D8TOP_SELECTARG1);
  d8_SetTextureStageState(dd_Device, 0, D8TSS_ALPHAARG1, D8TA_TFACTOR);
  // The second condition gives a model without materials one pass, with subset 0. A dynamic model
  // is drawn by a single call with subset -1 instead of once per material.
  for (int i = 0; i < o->Model->MaterialCount || i == 0; i++) {
    if (d3_Geometry->Dynamic && d3_Geometry->Dynamic(o->Model)) {
      d3_Geometry->DrawSubset(o->Model, -1);
      break;
    }
    d3_Geometry->DrawSubset(o->Model, i);
    if (o->Model->MaterialCount <= 0) break;
  }
  for (int i = 0; i < 7; i++) d8_SetRenderState(dd_Device, states[i], saved[i]);
  d8_SetRenderState(dd_Device, D8RS_TEXTUREFACTOR, old_factor);
  d8_SetTextureStageState(dd_Device, 0, D8TSS_COLOROP, old_cop);
  d8_SetTextureStageState(dd_Device, 0, D8TSS_COLORARG1, old_ca1);
  d8_SetTextureStageState(dd_Device, 0, D8TSS_ALPHAOP, old_aop);
  d8_SetTextureStageState(dd_Device, 0, D8TSS_ALPHAARG1, old_aa1);
  d8_SetRenderTarget(dd_Device, previous, nullptr);
  // Setting a render target resets the viewport to the full surface, so the saved one has to be
  // restored after the target, not before.
  d8_SetViewport(dd_Device, &vp);
  d8_SetTransform(dd_Device, D8TS_VIEW, &view);
  d8_SetTransform(dd_Device, D8TS_PROJECTION, &proj);
  if (previous) d8_SurfaceRelease(previous);
  d8_SurfaceRelease(surface);
  // Drawing reached level 0 only, so a texture whose cache entry has a non-zero Mode is passed to
  // d3d_FilterTexture once it is no longer the target.
  if (s->Cache && s->Cache->Mode) d3d_FilterTexture(&s->Texture->Device);
  d3s_Renders++;
  return true;
}

// The highest visible byte of the floor tiles in the slot's tile range
// (0: none of them was drawn).
int TileVisibility(const d3_Floor* f, const d3s_Slot* s) {
  // Tiles[0] below 0 means the slot has no floor range; the other three values are then
  // meaningless.
  if (!f || s->Tiles[0] < 0) return 0;
  int v = 0;
  for (int r = s->Tiles[0]; r <= s->Tiles[2]; r++)
    for (int c = s->Tiles[1]; c <= s->Tiles[3]; c++) v = std::max<int>(v, f->Tiles[r * D3FL_TILES + c].Visible);
  return v;
}

// The floor's grid under the shadow: the receiver becomes the floor's
// heights and the texture covers whole grid quads. False when the shadow
// lies beside the floor.
bool OntoFloorGrid(const d3_Floor* f, d3s_Slot* s, float lo[2], float hi[2]) {
  // Both steps are divisors below, hence the tests against zero.
  if (!f || !f->Heights || f->Size <= 0 || f->ColumnStep[0] == 0 || f->RowStep[2] == 0) return false;
  const int n = f->Size;
  const float cx = f->ColumnStep[0], rz = f->RowStep[2];
  // The lower edge is rounded down and the upper one to the next grid line. With origin 0, step 8
  // and an extent from 10 to 30, c0 is 1 and c1 is 4, so the extent widens to 8 to 32.
  int c0 = (int)floorf((lo[0] - f->Origin[0]) / cx), c1 = (int)floorf((hi[0] - f->Origin[0]) / cx) + 1;
  if (c0 > c1) std::swap(c0, c1);
  // Rows may run towards negative z, so the two ends are sorted before rounding. With origin 0,
  // step -8 and z from -30 to -10, ra is 3.75 and rb 1.25, giving rows 1 to 4 and z from -32 to
  // -8.
  float ra = (lo[1] - f->Origin[2]) / rz, rb = (hi[1] - f->Origin[2]) / rz;
  int r0 = (int)floorf(fminf(ra, rb)), r1 = (int)floorf(fmaxf(ra, rb)) + 1;
  if (c1 <= 0 || r1 <= 0 || c0 >= n - 1 || r0 >= n - 1) return false;
  // The range is stored unclipped and may reach past the floor. FillFloorReceiver clips it when it
  // reads heights, while the texture still covers the full rectangle, so the shadow is cut off at
  // the edge and not squeezed.
  s->Grid[0] = c0, s->Grid[1] = c1, s->Grid[2] = r0, s->Grid[3] = r1;
  const int T = f->TileSize > 0 ? f->TileSize : n;
  // Converts a grid index to a tile index within the table: with T = 32, index 40 falls into tile
  // 1. Without a tile size the whole floor counts as one tile.
  auto tile = [&](int g) { return std::max(0, std::min(D3FL_TILES - 1, g / T)); };
  // The order is first row, first column, last row, last column, as TileVisibility reads it.
  s->Tiles[0] = tile(std::max(0, r0));
  s->Tiles[1] = tile(std::max(0, c0));
  s->Tiles[2] = tile(std::min(n - 1, r1));
  s->Tiles[3] = tile(std::min(n - 1, c1));
  s->Visibility = TileVisibility(f, s);
  s->Heights = f->Heights;
  // Here Mask is the last valid index, while the supermap case in RenderShadow stores the row
  // length. The floor path takes its row length from the floor and does not read Mask.
  s->Mask = n - 1;
  s->Steps[0] = cx, s->Steps[1] = f->HeightStep[1], s->Steps[2] = rz;
  memcpy(s->Origin, f->Origin, sizeof s->Origin);
  lo[0] = f->Origin[0] + c0 * cx, hi[0] = f->Origin[0] + c1 * cx;
  float za = f->Origin[2] + r0 * rz, zb = f->Origin[2] + r1 * rz;
  lo[1] = fminf(za, zb), hi[1] = fmaxf(za, zb);
  return true;
}

// Works out the ground rectangle the shadow covers, widens it to the receiver's grid where there
// is one, and draws the object into it. The rectangle has to be final before RenderInto, because
// the projection and the receiver's texture coordinates both come from Ground. False leaves no
// usable shadow.
bool RenderShadow(d3_Object* o, d3s_Slot* s, d3_Object* light, const float lvec[3], float g, const d3_Floor* floor) {
  // This is the vector later frames are compared with. A non-zero value also tells
  // d3s_GroundHeight that GroundY can be used.
  memcpy(s->LightDir, lvec, sizeof s->LightDir);
  float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
  if (s->Blob) {
    float p[3];
    WorldPosition(o, p);
    // A blob is a fixed 32 by 32 square centred on the object and raised by 5. It uses a loaded
    // texture, so nothing is rendered for it.
    lo[0] = p[0] - 16, hi[0] = p[0] + 16, lo[1] = p[2] - 16, hi[1] = p[2] + 16;
    g += 5;
  } else {
    float box[8][3], dir[3] = {0, 0, 0}, lp[3] = {0, 0, 0};
    if (!WorldBox(o, box)) return false;
    if (Directional(light))
      memcpy(dir, lvec, sizeof dir);
    else
      WorldPosition(light, lp);
    for (auto& c : box) {
      float q[3];
      if (!OntoGround(c, light, dir, lp, g, q)) return false;
      lo[0] = fminf(lo[0], q[0]), hi[0] = fmaxf(hi[0], q[0]);
      lo[1] = fminf(lo[1], q[2]), hi[1] = fmaxf(hi[1], q[2]);
    }
  }
  // A low light can stretch the shadow enormously, so far-off or oversized rectangles are refused.
  // The last test is negated so that NaN fails as well as an empty extent, which would divide by
  // zero in OrthoOffCenter.
  for (int c = 0; c < 2; c++)
    if (fabsf(lo[c]) > 16384 || fabsf(hi[c]) > 16384 || hi[c] - lo[c] > 16384 || !(hi[c] > lo[c])) return false;
  // What an earlier render left about the receiver is cleared first. If no grid is found below,
  // Heights stays null and BuildReceiver falls back to a flat quad.
  s->Heights = nullptr;
  s->Grid[0] = s->Grid[1] = s->Grid[2] = s->Grid[3] = 0;
  s->Tiles[0] = -1;
  const d3_Supermap* sm = d3sm_ShadowMap;
  if (!s->Blob && floor) {
    // The result can be ignored: on failure lo, hi and Heights are unchanged, which selects the
    // flat quad.
    OntoFloorGrid(floor, s, lo, hi);
  } else if (!s->Blob && sm && sm->Heights) {
    // The heights-only supermap's grid under the shadow, clipped to it.
    int c0 = (int)floorf((lo[0] - sm->Origin[0]) / sm->StepX), c1 = (int)floorf((hi[0] - sm->Origin[0]) / sm->StepX) + 1;
    float ra = (lo[1] - sm->Origin[2]) / sm->StepZ, rb = (hi[1] - sm->Origin[2]) / sm->StepZ;
    int r0 = (int)floorf(fminf(ra, rb)), r1 = (int)floorf(fmaxf(ra, rb)) + 1;
    if (c1 > 0 && r1 > 0 && c0 < sm->Size && r0 < sm->Size) {
      s->Grid[0] = c0, s->Grid[1] = c1, s->Grid[2] = r0, s->Grid[3] = r1;
      s->Heights = sm->Heights;
      // BuildReceiver uses this as the length of a row of heights, so it must be Size and not Size
      // - 1.
      s->Mask = sm->Size;
      s->Steps[0] = sm->StepX, s->Steps[1] = sm->Unit, s->Steps[2] = sm->StepZ;
      memcpy(s->Origin, sm->Origin, sizeof s->Origin);
      // The rectangle the texture covers becomes the grid's.
      lo[0] = sm->Origin[0] + c0 * sm->StepX, hi[0] = sm->Origin[0] + c1 * sm->StepX;
      float za = sm->Origin[2] + r0 * sm->StepZ, zb = sm->Origin[2] + r1 * sm->StepZ;
      lo[1] = fminf(za, zb), hi[1] = fmaxf(za, zb);
    }
  }
  s->Ground[0] = lo[0], s->Ground[1] = hi[0], s->Ground[2] = lo[1], s->Ground[3] = hi[1];
  s->GroundY = g;
  if (s->Blob) return true;
  return RenderInto(o, s, light, lvec, g);
}

// Buffers only grow. Pointer and room are cleared before each creation, so a failure leaves a
// consistent empty state and the next call tries again.
bool Room(d3s_Slot* s, int vertices, int triangles) {
  if (!dd_Device) return false;
  if (s->VertexRoom < vertices) {
    if (s->VB) d8_VBRelease(s->VB);
    s->VB = nullptr;
    s->VertexRoom = 0;
    if (d8_CreateVertexBuffer(dd_Device, (uint32_t)(vertices * sizeof(Vtx)), D8USAGE_DYNAMIC | D8USAGE_WRITEONLY, kFvf,
                              D8POOL_DEFAULT, &s->VB) != D8_OK)
      return false;
    s->VertexRoom = vertices;
  }
  if (s->IndexRoom < triangles) {
    if (s->IB) d8_IBRelease(s->IB);
    s->IB = nullptr;
    s->IndexRoom = 0;
    if (d8_CreateIndexBuffer(dd_Device, (uint32_t)(triangles * 3 * sizeof(uint16_t)), D8USAGE_DYNAMIC | D8USAGE_WRITEONLY,
                             D8FMT_INDEX16, D8POOL_DEFAULT, &s->IB) != D8_OK)
      return false;
    s->IndexRoom = triangles;
  }
  return true;
}

// The counts stay 0 until both buffers are filled. d3s_DrawShadows skips a slot without triangles,
// so a failed lock means no shadow and not one drawn from half-written data.
bool Upload(d3s_Slot* s, const std::vector<Vtx>& v, const std::vector<uint16_t>& idx) {
  s->Triangles = s->Vertices = 0;
  if (v.empty() || idx.empty() || !Room(s, (int)v.size(), (int)idx.size() / 3)) return false;
  uint8_t* p = nullptr;
  if (d8_VBLock(s->VB, 0, 0, &p, D8LOCK_DISCARD) != D8_OK || !p) return false;
  memcpy(p, v.data(), v.size() * sizeof(Vtx));
  d8_VBUnlock(s->VB);
  if (d8_IBLock(s->IB, 0, 0, &p, D8LOCK_DISCARD) != D8_OK || !p) return false;
  memcpy(p, idx.data(), idx.size() * sizeof(uint16_t));
  d8_IBUnlock(s->IB);
  s->Vertices = (int)v.size();
  s->Triangles = (int)idx.size() / 3;
  return true;
}

// Every floor point of the rectangle, just above the floor, in two
// triangles per quad split as the floor splits it, so the shadow lies on
// the floor's own triangles.
bool FillFloorReceiver(d3s_Slot* s, const d3_Floor* f, std::vector<Vtx>& v, std::vector<uint16_t>& idx,
                       const std::function<void(float, float, float*, float*)>& uv) {
  const int n = f->Size;
  int c0 = std::max(0, s->Grid[0]), c1 = std::min(n - 1, s->Grid[1]);
  int r0 = std::max(0, s->Grid[2]), r1 = std::min(n - 1, s->Grid[3]);
  const int cols = c1 - c0, rows = r1 - r0;
  // Indices are 16 bits wide. A grid of 255 by 255 points has 65025 vertices and passes; 256 by
  // 256 has 65536 and is refused, and the caller then uses the flat quad.
  if (cols <= 0 || rows <= 0 || (cols + 1) * (rows + 1) > 65535) return false;
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) {
      const int h = f->Heights[r * n + c];
      Vtx q;
      q.x = f->Origin[0] + c * f->ColumnStep[0] + r * f->RowStep[0] + h * f->HeightStep[0];
      q.y = f->Origin[1] + c * f->ColumnStep[1] + r * f->RowStep[1] + h * f->HeightStep[1] + 0.5f;
      q.z = f->Origin[2] + c * f->ColumnStep[2] + r * f->RowStep[2] + h * f->HeightStep[2];
      q.colour = s->Colour;
      uv(q.x, q.z, &q.u, &q.v);
      v.push_back(q);
    }
  // Vertices were pushed row by row over the clipped range. With c0 = 2, r0 = 1 and cols = 3, the
  // point (4, 2) has index 1 * 4 + 2 = 6.
  auto at = [&](int c, int r) { return (uint16_t)((r - r0) * (cols + 1) + (c - c0)); };
  for (int r = r0; r < r1; r++)
    for (int c = c0; c < c1; c++) {
      // Bit 0x80 of Divide picks the diagonal. When it is clear, or there is no Divide table, the
      // quad is cut from (c, r) to (c+1, r+1); when set, from (c+1, r) to (c, r+1).
      if (!(f->Divide && (f->Divide[r * n + c] & 0x80)))
        idx.insert(idx.end(), {at(c, r + 1), at(c, r), at(c + 1, r + 1), at(c + 1, r + 1), at(c, r), at(c + 1, r)});
      else
        idx.insert(idx.end(), {at(c, r), at(c + 1, r), at(c, r + 1), at(c, r + 1), at(c + 1, r), at(c + 1, r + 1)});
    }
  return true;
}

// Builds the mesh the shadow texture is laid on: the floor's own grid, the supermap's grid, or a
// flat quad at GroundY when neither fits. RenderShadow must have succeeded before, since Ground,
// Grid and Heights come from it.
void BuildReceiver(d3s_Slot* s, const d3_Floor* floor) {
  const d3_Object* light = s->Light;
  // Half of LightParams[1] is the shadow's strength. Without alpha it is scaled per channel by
  // what the light's colour lacks: with k = 100 and a channel of 55, 100 / 255 * 200 gives 78. The
  // colour layout must agree with the blend modes in d3s_DrawShadows.
  const float k = light->LightParams[1] * 0.5f;
  auto byte = [](float x) { return (uint32_t)(x < 0 ? 0 : x > 255 ? 255 : x); };
  if (d3s_Set.AlphaShadows)
    s->Colour = byte(k) << 24 | byte(light->Colour[0]) << 16 | byte(light->Colour[1]) << 8 | byte(light->Colour[2]);
  else
    s->Colour = 0xFF000000u | byte(k / 255 * (255 - light->Colour[0])) << 16 |
                byte(k / 255 * (255 - light->Colour[1])) << 8 | byte(k / 255 * (255 - light->Colour[2]));
  // Half a texel of margin puts the rectangle's edges on the centres of the outer texels. For a
  // texture of 64 the margin is 0.0078, so u runs from 0.0078 to 0.9922.
  const float m = s->Texture && s->Texture->Size > 0 ? 0.5f / (float)s->Texture->Size : 0.0f;
  auto uv = [&](float x, float z, float* u, float* v) {
    *u = m + (1 - 2 * m) * (x - s->Ground[0]) / (s->Ground[1] - s->Ground[0]);
    *v = m + (1 - 2 * m) * (s->Ground[3] - z) / (s->Ground[3] - s->Ground[2]);
  };
  std::vector<Vtx> v;
  std::vector<uint16_t> idx;
  if (floor && s->Heights == floor->Heights && !s->Blob && s->Grid[1] > s->Grid[0] && s->Grid[3] > s->Grid[2]) {
    if (FillFloorReceiver(s, floor, v, idx, uv)) {
      Upload(s, v, idx);
      return;
    }
    // A refused floor grid continues at the flat quad below, which needs both lists empty.
    v.clear(), idx.clear();
  } else if (s->Heights && !s->Blob && s->Grid[1] > s->Grid[0] && s->Grid[3] > s->Grid[2]) {
    const int n = s->Mask;
    int c0 = std::max(0, s->Grid[0]), c1 = std::min(n - 1, s->Grid[1]);
    int r0 = std::max(0, s->Grid[2]), r1 = std::min(n - 1, s->Grid[3]);
    const int cols = c1 - c0, rows = r1 - r0;
    if (cols > 0 && rows > 0 && (cols + 1) * (rows + 1) <= 65535) {
      // The mesh is raised above the heights it copies, and by more when d3d_WBuffer is on, so
      // that it does not fight with the surface in the depth test.
      const float lift = d3d_WBuffer ? 2.5f : 1.5f;
      for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
          Vtx q;
          q.x = s->Origin[0] + c * s->Steps[0];
          q.z = s->Origin[2] + r * s->Steps[2];
          q.y = s->Heights[r * n + c] * s->Steps[1] + s->Origin[1] + lift;
          q.colour = s->Colour;
          uv(q.x, q.z, &q.u, &q.v);
          v.push_back(q);
        }
      auto at = [&](int c, int r) { return (uint16_t)((r - r0) * (cols + 1) + (c - c0)); };
      auto h = [&](int c, int r) { return (int)s->Heights[r * n + c]; };
      for (int r = r0; r < r1; r++)
        for (int c = c0; c < c1; c++) {
          // Triangles across a sharp step are left out, so the shadow is not stretched over a
          // cliff. Each half of the quad is judged by its own three corners.
          if (d3s_KeepTriangle(h(c, r), h(c + 1, r), h(c, r + 1), s->Steps[1]))
            idx.insert(idx.end(), {at(c, r), at(c + 1, r), at(c, r + 1)});
          if (d3s_KeepTriangle(h(c + 1, r), h(c + 1, r + 1), h(c, r + 1), s->Steps[1]))
            idx.insert(idx.end(), {at(c + 1, r), at(c + 1, r + 1), at(c, r + 1)});
        }
      Upload(s, v, idx);
      return;
    }
  }
  const float g = s->GroundY;
  v = {{s->Ground[0], g, s->Ground[2], s->Colour, 0, 1}, {s->Ground[1], g, s->Ground[2], s->Colour, 1, 1},
       {s->Ground[0], g, s->Ground[3], s->Colour, 0, 0}, {s->Ground[1], g, s->Ground[3], s->Colour, 1, 0}};
  idx = {0, 1, 2, 1, 3, 2};
  Upload(s, v, idx);
}

signed char RemoveAllCb(d3_Object* o, void*) {
  d3s_RemoveObjectShadows(o);
  return 1;
}

}  // namespace

// Keeps a triangle whose corners differ by at most about 25 world units in height. The limit is
// truncated to height steps: unit 0.5 allows 50 and unit 2 allows 12. A unit of 0 or less compares
// the raw heights with 25.
bool d3s_KeepTriangle(int h0, int h1, int h2, float unit) {
  const int limit = unit > 0 ? (int)(25.0f / unit) : 25;
  return abs(h0 - h1) <= limit && abs(h1 - h2) <= limit && abs(h0 - h2) <= limit;
}

// With a base of 64 and a maximum of 256, radius 59 gives 64, radius 60 gives 128 and radius 200
// gives 256. A maximum of 128 would hold the last one at 128.
int d3s_TextureSize(float radius) {
  int size = d3s_Set.BaseSize;
  if (d3s_Set.SizeByRadius) {
    if (radius >= 60) size *= 2;
    if (radius >= 200) size *= 2;
  }
  return std::min(size, d3s_Set.MaxSize);
}

int d3s_Init(int base, int max, int cache, int age, int mode, int want_alpha, int receiver) {
  // Starting again on top of an earlier set-up is allowed; its slots, textures and cache go first.
  // This has to precede the reset of d3s_Set, because the shutdown loop needs the old CacheCount.
  d3s_Shutdown();
  if (!dd_Device) {
    err_Message("d3s_Init(): no display device");
    return 0;
  }
  int device_max = (int)dd_Caps.MaxTextureWidth;
  // The maximum is limited to the device before the base is limited to the maximum, so base <= max
  // holds for what is stored.
  if (device_max > 0 && max > device_max) max = device_max;
  if (base > max) base = max;
  if (cache < 1) cache = 1;
  d3s_Set = d3s_Settings{};
  d3s_Set.BaseSize = base;
  d3s_Set.MaxSize = max;
  d3s_Set.CacheCount = cache;
  d3s_Set.ReuseAge = age;
  d3s_Set.CacheMode = (uint8_t)mode;
  d3s_Set.OntoFloor = 1;
  d3s_Set.SizeByRadius = 1;
  d3s_Set.ReceiverSize = receiver;
  d3sm_ShadowMapSize = receiver;
  // The first format the device can render into, with alpha when wanted.
  static const int alpha[] = {D8FMT_A8, D8FMT_A1R5G5B5, D8FMT_A4R4G4B4, D8FMT_A8R3G3B2, D8FMT_A8R8G8B8,
                              D8FMT_A2B10G10R10};
  static const int plain[] = {D8FMT_R3G3B2, D8FMT_R5G6B5, D8FMT_X1R5G5B5, D8FMT_X4R4G4B4, D8FMT_R8G8B8,
                              D8FMT_X8R8G8B8};
  auto usable = [](int fmt) {
    // Asked first, so that formats the device never offers are passed over
    // without a failed creation in the log.
    if (dd_D3D && d8_CheckDeviceFormat(dd_D3D, 0, D8DEVTYPE_HAL, dd_PresentParams.BackBufferFormat,
                                       D8USAGE_RENDERTARGET, D8RTYPE_TEXTURE, fmt) != D8_OK)
      return false;
    d8_Texture* t = nullptr;
    if (d8_CreateTexture(dd_Device, 8, 8, 1, D8USAGE_RENDERTARGET, fmt, D8POOL_DEFAULT, &t) != D8_OK || !t) return false;
    d8_TexRelease(t);
    return true;
  };
  if (want_alpha)
    for (int f : alpha)
      if (usable(f)) {
        d3s_Set.Format = f;
        d3s_Set.AlphaShadows = 1;
        break;
      }
  // Format is still 0 when alpha was not wanted or no alpha format worked. AlphaShadows then stays
  // 0 as well, which switches both the receiver's colour and the blending to the variant without
  // alpha.
  if (!d3s_Set.Format)
    for (int f : plain)
      if (usable(f)) {
        d3s_Set.Format = f;
        break;
      }
  if (!d3s_Set.Format) d3s_Set.Format = dd_PresentParams.BackBufferFormat;
  // Tested again because the back buffer's format may have been taken unchecked. The result
  // decides whether cache textures are created with render target usage.
  d3s_Set.FormatIsTarget = usable(d3s_Set.Format);
  d3s_Cache = static_cast<d3s_CacheEntry*>(m_alloc_debug(sizeof(d3s_CacheEntry) * (size_t)cache, "d3s:Cache"));
  if (!d3s_Cache) {
    err_Message("d3s_Init(): out of memory");
    return 0;
  }
  d3s_CreateTargets();
  return 1;
}

void d3s_CreateTargets() {
  // The device renders into a texture's own surface: the sizes are kept to
  // know which shadows can be drawn.
  for (int i = 0; i < 3; i++) {
    int size = d3s_Set.BaseSize << i;
    s_target_sizes[i] = size <= d3s_Set.MaxSize ? size : 0;
  }
}

void d3s_ReleaseTargets() {
  for (int32_t& s : s_target_sizes) s = 0;
}

void d3s_RemoveAllShadows() {
  for (int i = 0; i < D3_UNIVERSES; i++) {
    d3_Universe* u = &d3_Universes[i];
    // A universe without a first object is skipped, except the current one, which is walked in any
    // case.
    if (u != d3_CurUniversePtr && !u->FirstObject) continue;
    d3_WalkObjects(u, nullptr, D3_MASK_ALL, RemoveAllCb, nullptr);
  }
}

void d3s_Shutdown() {
  // Slots point into the cache and write to their entries when freed, so they must go before the
  // cache memory. FreeSlot nulls the textures it releases, and the loop below therefore frees only
  // those still left in entries.
  if (d3s_Cache) d3s_RemoveAllShadows();
  d3s_ReleaseTargets();
  if (d3s_Cache) {
    for (int i = 0; i < d3s_Set.CacheCount; i++)
      if (d3s_Cache[i].Texture) d3ts_Release(d3s_Cache[i].Texture);
    m_free(d3s_Cache);
  }
  d3s_Cache = nullptr;
  d3s_Set.BaseSize = d3s_Set.MaxSize = 0;
  d3sm_Destroy(d3sm_ShadowMap);
  d3sm_ShadowMap = nullptr;
}

// Finds a texture for the slot in a fixed order: an empty entry, then the longest unused one of
// the same size and mode, then the longest unused one of the same mode. Null means that each entry
// is still too recent or of another mode, or that the texture could not be created.
d3s_CacheEntry* d3s_FindCacheEntry(d3s_Slot* slot, int mode, int size, int32_t frame) {
  if (!d3s_Cache || !slot) return nullptr;
  d3s_CacheEntry *take = nullptr, *oldest_same = nullptr, *oldest_mode = nullptr;
  for (int i = 0; i < d3s_Set.CacheCount && !take; i++) {
    d3s_CacheEntry* e = &d3s_Cache[i];
    if (e->Size == 0) {
      take = e;
      break;
    }
    if (e->Size == size && e->Mode == mode && (!oldest_same || e->LastUse < oldest_same->LastUse)) oldest_same = e;
    if (e->Mode == mode && (!oldest_mode || e->LastUse < oldest_mode->LastUse)) oldest_mode = e;
  }
  // With a ReuseAge of 10 in frame 100, an entry last used in frame 89 is taken and one from frame
  // 90 is not.
  if (!take && oldest_same && frame - oldest_same->LastUse > d3s_Set.ReuseAge) take = oldest_same;
  // An entry used in this frame or the one before is not taken, which keeps active shadows from
  // stealing each other's textures in turn.
  if (!take && oldest_mode && frame - oldest_mode->LastUse > 1) take = oldest_mode;
  if (!take) return nullptr;
  take->LastUse = frame;
  if (take->Owner && take->Owner != slot) {
    // Its previous slot loses the texture and renders anew when next needed.
    take->Owner->Texture = nullptr;
    take->Owner->Cache = nullptr;
    memset(take->Owner->LightDir, 0, sizeof take->Owner->LightDir);
  }
  take->Owner = slot;
  slot->Cache = take;
  // An entry that already matches keeps its texture, old picture included; the new owner renders
  // over it. Otherwise the texture is replaced, and a failed creation sets Size to 0 so the entry
  // counts as empty again.
  if (take->Size != size || take->Mode != mode || !take->Texture) {
    if (take->Texture) d3ts_Release(take->Texture);
    take->Texture = d3ts_CreateEntry("*shadow", size, d3s_Set.Format, d3s_Set.FormatIsTarget ? D8USAGE_RENDERTARGET : 0,
                                     D3S_LOADWORD, 0, 0, mode);
    take->Size = take->Texture ? size : 0;
    take->Mode = (uint8_t)mode;
  }
  slot->Texture = take->Texture;
  if (!take->Texture) {
    take->Owner = nullptr;
    slot->Cache = nullptr;
    return nullptr;
  }
  return take;
}

// Chooses the height of the plane the shadow is projected onto. An attached object takes the plane
// of its nearest ancestor with a stored shadow, so that the parts share one ground; otherwise it
// is the lowest corner of its own box.
float d3s_GroundHeight(d3_Object* o) {
  for (d3_Object* p = o->Parent; p; p = p->Parent) {
    if (!p->DrawData) continue;
    for (int i = 0; i < 4; i++) {
      d3s_Slot* s = SlotData(p, i);
      if (s && (s->LightDir[0] != 0 || s->LightDir[1] != 0 || s->LightDir[2] != 0)) return s->GroundY;
    }
  }
  float box[8][3];
  if (!WorldBox(o, box)) {
    float p[3];
    WorldPosition(o, p);
    return p[1];
  }
  // These objects use the height of their origin less the y of the model box's first corner,
  // without regard to rotation.
  if (o->Flags2 & D3F2_NEVERCULL) {
    float model[8][3];
    d3_Geometry->Box(o->Model, model);
    return o->DrawData->WorldMatrix[13] - model[0][1];
  }
  float low = box[0][1];
  for (auto& c : box) low = fminf(low, c[1]);
  return low;
}

// Returns 1 when the slot for this light is up to date, whether rendered now or kept, and 0 when
// there is no shadow. An object has four slots, so a fifth light at the same time gets none.
int d3s_UpdateShadow(d3_Object* o, d3_Object* light, void* floor, float g) {
  if (o->Kind >= 5 || d3s_Set.BaseSize == 0 || light->LightParams[1] == 0 || !o->DrawData) return 0;
  d3_DrawData* dd = o->DrawData;
  int index = -1;
  for (int i = 0; i < 4 && index < 0; i++) {
    d3s_Slot* s = SlotData(o, i);
    if (s && s->Texture && s->Light == light) index = i;
  }
  bool fresh = false;
  if (index < 0) {
    for (int i = 0; i < 4 && index < 0; i++) {
      d3s_Slot* s = SlotData(o, i);
      // A slot whose texture was taken by d3s_FindCacheEntry counts as free here and may pass to
      // another light. FreeSlot below then releases its old buffers before it is set up again.
      if (!s || !s->Texture) index = i;
    }
    if (index < 0) return 0;
    d3s_Slot* s = SlotData(o, index);
    if (!s) {
      s = static_cast<d3s_Slot*>(m_alloc_debug(sizeof(d3s_Slot), "d3s:Slot"));
      if (!s) return 0;
      dd->Shadows[index].Data = s;
    } else {
      FreeSlot(s);
    }
    s->Light = light;
    s->Tiles[0] = -1;
    // Read only when the slot is set up, so a later change of the flag has no effect until the
    // slot is dropped or loses its texture.
    s->Blob = (o->Flags2 & D3F2_BLOBSHADOW) ? 1 : 0;
    if (s->Blob) {
      s->Texture = d3ts_Load("Schatten", D3S_LOADWORD, 0, 0);
      if (s->Texture && !s->Texture->Device) d3ts_Upload(s->Texture);
    } else {
      // The result is not needed: on failure s->Texture stays null, the check below returns 0, and
      // the next call finds the slot free and tries again.
      d3s_FindCacheEntry(s, d3s_Set.CacheMode, d3s_TextureSize(ModelRadius(o)), d3s_Frame);
    }
    fresh = true;
  }
  d3s_Slot* s = SlotData(o, index);
  if (!s->Texture || !s->Texture->Device) return 0;
  // Stamped even when nothing is rendered, since an entry still being shown must not look idle to
  // d3s_FindCacheEntry.
  if (s->Cache) s->Cache->LastUse = d3s_Frame;
  float lvec[3], tolerance;
  if (Directional(light)) {
    LightDirection(light, lvec);
    // The tolerance depends on what lvec holds: a unit direction for a directional light, a
    // distance in world units for a point light. The comparison is with the vector of the last
    // render, so slow drift adds up until it exceeds the limit.
    tolerance = 0.01f;
  } else {
    float op[3], lp[3];
    WorldPosition(o, op);
    WorldPosition(light, lp);
    for (int c = 0; c < 3; c++) lvec[c] = op[c] - lp[c];
    tolerance = 1.0f;
  }
  const d3_StockObject* so =
      d3_Geometry == &d3stock_Ops && o->Model ? static_cast<const d3_StockObject*>(o->Model->Stock) : nullptr;
  const bool animated = so && (so->Flags & D3SO_ANIMATED);
  // A zero vector means that nothing valid is stored; d3s_Invalidate and d3s_FindCacheEntry set it
  // to force a new render.
  const bool stored = s->LightDir[0] != 0 || s->LightDir[1] != 0 || s->LightDir[2] != 0;
  const bool moved = dd->Shadows[index].CacheValid == 0;
  const d3_Floor* f = static_cast<const d3_Floor*>(floor);
  if (!fresh && stored && !moved && !animated && d3_VecEqual(lvec, s->LightDir, tolerance)) {
    // Over a floor, more of the floor under the shadow coming into view
    // is the one reason left to render it again.
    if (!f || s->Tiles[0] < 0 || s->Blob) return 1;
    const int vis = TileVisibility(f, s);
    if (vis == 0 || vis == s->Visibility) return 1;
  }
  if (!RenderShadow(o, s, light, lvec, g, f)) {
    // Without triangles d3s_DrawShadows passes over the slot, so the outdated picture is not
    // shown.
    s->Triangles = 0;
    return 0;
  }
  BuildReceiver(s, f);
  dd->Shadows[index].CacheValid = 1;
  return 1;
}

// Clears the mark of the last frame, then for each shadow light projects the object's box onto the
// ground and tests that outline against the view. Updating is thus spared for shadows that cannot
// be seen.
void d3s_PrepareObject(d3_Object* o) {
  o->Flags3 &= (uint8_t)~D3F3_SHADOWDRAWN;
  if (!(o->Flags2 & D3F2_CASTSSHADOW) || !o->DrawData || !o->Model || o->Kind >= 5) return;
  d3_ValidateWorldMatrix(o);
  d3_Object* cam = d3_ActiveCamera;
  if (!cam) return;
  for (int i = 0; i < d3l_ShadowCount; i++) {
    d3_Object* light = d3l_Shadow[i];
    if (!light) continue;
    const float g = d3s_GroundHeight(o);
    float box[8][3], dir[3] = {0, 0, 0}, lp[3] = {0, 0, 0}, cs[8][3];
    if (!WorldBox(o, box)) return;
    if (Directional(light))
      LightDirection(light, dir);
    else
      WorldPosition(light, lp);
    bool ok = true;
    for (int k = 0; k < 8 && ok; k++) {
      float q[3];
      ok = OntoGround(box[k], light, dir, lp, g, q);
      ToCamera(q, cam, cs[k]);
    }
    // It is the flattened box that is clipped, not the object, because a shadow can be in view
    // while its caster is not. Bit 0x40 of the result skips this light.
    if (!ok || (d3_ClipBox(cs, nullptr, nullptr) & 0x40)) continue;
    o->Flags3 |= D3F3_SHADOWDRAWN;
    d3s_UpdateShadow(o, light, d3_CurFloor, g);
  }
}

// Has to run before d3s_DrawShadows in each frame. The counter advances even if OntoFloor is off,
// and the culled list is included because objects out of view can still cast into it.
void d3s_Prepare() {
  if (!dd_Device || !d3s_Cache) return;
  d3s_Frame++;
  if (!d3s_Set.OntoFloor) return;
  for (d3_Object* o = d3l_Visible; o; o = o->NextVisible) d3s_PrepareObject(o);
  for (d3_Object* o = d3l_Culled; o; o = o->NextVisible) d3s_PrepareObject(o);
}

void d3s_DrawShadows() {
  d3_Object* cam = d3_ActiveCamera;
  if (!dd_Device || !cam || !d3s_Cache) return;
  float world[16], rot[16], t[16];
  d3_MatrixIdentity(t);
  // The camera's position is applied as a translation first and its rotation second. The fourth
  // row of the rotation is cleared so that no position in it is added a second time.
  for (int c = 0; c < 3; c++) t[12 + c] = -(cam->Position[c] + cam->Offset[c]);
  memcpy(rot, cam->Matrix, sizeof rot);
  rot[12] = rot[13] = rot[14] = 0;
  d3_MatrixMultiply(t, rot, world);
  SetMatrix(D8TS_WORLD, world);
  d8_SetVertexShader(dd_Device, kFvf);
  // The states changed here go back to what they were.
  const int states[] = {D8RS_ALPHABLENDENABLE, D8RS_SRCBLEND, D8RS_DESTBLEND, D8RS_ZWRITEENABLE,
                        D8RS_ALPHATESTENABLE, D8RS_CULLMODE, D8RS_LIGHTING};
  uint32_t saved[7];
  for (int i = 0; i < 7; i++) d8_GetRenderState(dd_Device, states[i], &saved[i]);
  d8_SetRenderState(dd_Device, D8RS_ALPHABLENDENABLE, 1);
  // With alpha the shadow colour is blended in by its alpha. Without it the source adds nothing
  // and the picture is multiplied by one minus the source colour: a value of 78 leaves about 69
  // percent.
  d8_SetRenderState(dd_Device, D8RS_SRCBLEND, d3s_Set.AlphaShadows ? D8BLEND_SRCALPHA : D8BLEND_ZERO);
  d8_SetRenderState(dd_Device, D8RS_DESTBLEND, d3s_Set.AlphaShadows ? D8BLEND_INVSRCALPHA : D8BLEND_INVSRCCOLOR);
  // Shadows lie just above the ground and may overlap; without depth writes one does not hide
  // another or anything drawn later.
  d8_SetRenderState(dd_Device, D8RS_ZWRITEENABLE, 0);
  d8_SetRenderState(dd_Device, D8RS_ALPHATESTENABLE, 0);
  d8_SetRenderState(dd_Device, D8RS_CULLMODE, D8CULL_NONE);
  d8_SetRenderState(dd_Device, D8RS_LIGHTING, 0);
  for (int pass = 0; pass < 2; pass++)
    for (d3_Object* o = pass ? d3l_Culled : d3l_Visible; o; o = o->NextVisible) {
      if (!(o->Flags3 & D3F3_SHADOWDRAWN) || !o->DrawData) continue;
      for (int i = 0; i < 4; i++) {
        d3s_Slot* s = SlotData(o, i);
        // SHADOWDRAWN says only that some light's shadow was in view, so each slot is checked for
        // a texture, triangles and buffers of its own.
        if (!s || !s->Texture || !s->Triangles || !s->VB || !s->IB) continue;
        d8_SetStreamSource(dd_Device, 0, s->VB, sizeof(Vtx));
        d8_SetIndices(dd_Device, s->IB, 0);
        d8_SetTexture(dd_Device, 0, s->Texture->Device);
        d8_DrawIndexedPrimitive(dd_Device, D8PT_TRIANGLELIST, 0, (uint32_t)s->Vertices, 0, (uint32_t)s->Triangles);
        d3_Stats.PolysDrawn += s->Triangles;
        d3_Stats.VertsDrawn += s->Vertices;
      }
    }
  for (int i = 0; i < 7; i++) d8_SetRenderState(dd_Device, states[i], saved[i]);
  d8_SetTexture(dd_Device, 0, nullptr);
}

void d3s_RemoveObjectShadows(d3_Object* o) {
  if (!o || !o->DrawData) return;
  for (int i = 0; i < 4; i++) DropSlot(o, i);
}

// Slots hold a plain pointer to their light, so they have to be dropped before the light goes
// away. Slots for other lights stay as they are.
signed char d3s_RemoveLightShadows(d3_Object* o, void* light) {
  if (!o->DrawData) return 1;
  for (int i = 0; i < 4; i++) {
    d3s_Slot* s = SlotData(o, i);
    if (s && s->Light == light) DropSlot(o, i);
  }
  return 1;
}

void d3s_RemoveShadowLight(d3_Object* light) {
  if (!light) return;
  d3_WalkObjects(light->Universe, nullptr, D3_MASK_HIDDEN | D3_MASK_MESH, d3s_RemoveLightShadows, light);
}

// Forgets the stored light vector but keeps texture and buffers, so the next d3s_UpdateShadow
// renders into the same slot again. Until then d3s_GroundHeight ignores the slot's GroundY too.
signed char d3s_Invalidate(d3_Object* o, void*) {
  if (!o->DrawData) return 1;
  for (int i = 0; i < 4; i++) {
    d3s_Slot* s = SlotData(o, i);
    if (s) memset(s->LightDir, 0, sizeof s->LightDir);
  }
  return 1;
}
