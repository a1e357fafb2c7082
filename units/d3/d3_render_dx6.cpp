// The software polygon pipeline's frame in game_ddraw: object geometry
// (points and polygons per detail level), the model point transform, the
// object test against the frustum, projection with fog and the back-face
// test, the collection into the frame's polygon list, and the drawing of
// the sorted list through the DirectX 6 device in texture batches.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "d3.h"
#include "d3_anim.h"
#include "d3_engine6.h"
#include "d3_mirror6.h"
#include "d3_render.h"
#include "d3t.h"
#include "d3_stock.h"
#include "d3_view.h"
#include "d3p.h"
#include "d3sky.h"
#include "d3d6.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"

// Each pass walks the objects of the current universe and turns the visible ones into polygons in
// one shared list, which is then sorted, drawn and emptied. For each object the collector builds
// missing geometry, culls its box, moves points to camera space, sets clip codes, projects,
// relights within a budget and appends the polygons still visible. Those steps depend on their
// order, since each reads point or polygon fields the one before wrote. Points keep their results
// between frames, so a still object without morph streams is not transformed again, and D3F_DIRTY
// is what asks for it. The two variables here gather the depth range of visible objects, from
// which the device path scales z.
float d3_FrameNearest, d3_FrameFarthest;
int d3_PolysListed, d3_TrianglesDrawn;

// Non-zero while a pass or a quad is being drawn. d3_RenderPass and d3_DrawQuad both refuse to
// start then, so neither can run inside the other.
int d3_RenderNesting;

namespace {

const d3_StockObject* StockOf(const d3_ModelSlot* slot) {
  return slot ? static_cast<const d3_StockObject*>(slot->Stock) : nullptr;
}

// A colour key alone does not count as transparent: a word with alpha 255 and only TS_COLOUR_KEY
// set gives false, while glow with alpha 255 gives true.
bool Transparent(uint32_t word) { return (word & 255) < 255 || (word & TS_GLOW); }

// The corner colours a texture asks for: its alpha in the top byte, and
// with glow the alpha in the colour bytes too.
uint32_t CornerColour(const d3_Texture* t) {
  if (!t) return 0xFFFFFFFFu;
  uint32_t a = t->LoadWord & 255;
  if (a == 255 && !(t->LoadWord & (TS_GLOW | TS_COLOUR_KEY))) return 0xFFFFFFFFu;
  // Alpha 128 gives 0x80FFFFFF, and with glow 0x80808080, so a glowing texture also fades through
  // its colour bytes.
  return a << 24 | ((t->LoadWord & TS_GLOW) ? a * 0x010101u : 0xFFFFFFu);
}

// Builds the drawable arrays of one detail level from its stock geometry. Only an absent array is
// allocated, but as soon as one is new, points, polygons and texture list are all filled afresh.
// If any allocation fails the level is freed whole, so it never stays half built.
void InflateSlot(d3_ModelSlot* slot) {
  const d3_StockObject* so = StockOf(slot);
  if (!so || !so->Points || !so->Faces || so->PointCount <= 0 || so->FaceCount <= 0) return;
  bool made_polys = false, made_points = false;
  if (!slot->SoftPolys) {
    slot->SoftPolyCount = so->FaceCount;
    slot->SoftPolys = (d3_Poly*)m_alloc_debug(sizeof(d3_Poly) * (size_t)so->FaceCount, "d3:InflateObject(allpolys)");
    made_polys = slot->SoftPolys != nullptr;
  }
  if (!slot->SoftPoints) {
    slot->SoftPointCount = so->PointCount;
    // The eight points past the end hold the transformed box corners that d3_TransformBoxPoints
    // writes. They are not included in SoftPointCount.
    slot->SoftPoints =
        (d3_Point*)m_alloc_debug(sizeof(d3_Point) * (size_t)(so->PointCount + 8), "d3:InflateObject(allpoints)");
    made_points = slot->SoftPoints != nullptr;
  }
  if (!slot->SoftPolys || !slot->SoftPoints) {
    d3_FreeSoftGeometry(slot);
    return;
  }
  // Both arrays were there already, so their lighting, flags and texture references must stay as
  // they are.
  if (!made_polys && !made_points) return;
  for (int i = 0; i < so->PointCount + 8; i++) {
    d3_Point& p = slot->SoftPoints[i];
    memset(&p, 0, sizeof p);
    p.source = i < so->PointCount ? &so->Points[i] : nullptr;
    p.colour = p.lit = 0xFFFFFFFFu;
  }
  // Textures are listed in the order the faces first use their materials.
  int nm = so->MaterialCount > 0 ? so->MaterialCount : 0;
  // Each list entry holds one reference, so an earlier list has to give its references back before
  // it is replaced.
  for (int i = 0; i < slot->SoftTextureCount; i++) d3ts_Release((d3_Texture*)slot->SoftTextures[i]);
  m_free(slot->SoftTextures);
  // At least one element is requested, so that a null result means a failed allocation and not a
  // geometry without materials.
  slot->SoftTextures = (void**)m_alloc_debug(sizeof(void*) * (size_t)(nm ? nm : 1), "d3:InflateObject(textures)");
  slot->SoftTextureCount = 0;
  int32_t* map = (int32_t*)m_alloc_debug(sizeof(int32_t) * (size_t)(nm ? nm : 1), "d3:!InflateObject(mat)");
  if (!slot->SoftTextures || !map) {
    m_free(map);
    d3_FreeSoftGeometry(slot);
    return;
  }
  // -1 marks a material no face has used yet; otherwise the entry is its index in SoftTextures.
  for (int m = 0; m < nm; m++) map[m] = -1;
  for (int f = 0; f < so->FaceCount; f++) {
    const d3_StockFace& face = so->Faces[f];
    d3_Poly& q = slot->SoftPolys[f];
    memset(&q, 0, sizeof q);
    bool inside = true;
    for (int k = 0; k < 3; k++) inside = inside && face.Point[k] >= 0 && face.Point[k] < so->PointCount;
    if (!inside) {
      // A face that names a point the geometry lacks is never drawn.
      q.p0 = q.p1 = q.p2 = &slot->SoftPoints[0];
      q.flags2 = D3_POLY_HIDDEN;
      continue;
    }
    q.p0 = &slot->SoftPoints[face.Point[0]];
    q.p1 = &slot->SoftPoints[face.Point[1]];
    q.p2 = &slot->SoftPoints[face.Point[2]];
    q.uv = so->FaceUV ? so->FaceUV[f] : nullptr;
    // Only points that some valid face uses get the flag, and d3_ProjectPoints skips points
    // without it.
    q.p0->flags = q.p1->flags = q.p2->flags = D3_PT_VISIBLE;
    int m = face.Material;
    // A face without a usable material keeps a null texture and is drawn untextured.
    if (m < 0 || m >= nm || !slot->Textures || !slot->Textures[m]) continue;
    if (map[m] < 0) {
      map[m] = slot->SoftTextureCount;
      slot->SoftTextures[slot->SoftTextureCount++] = slot->Textures[m];
      d3ts_AddRef((d3_Texture*)slot->Textures[m], 0);   // the list's own reference
    }
    d3_Texture* t = (d3_Texture*)slot->SoftTextures[map[m]];
    q.texture = t;
    uint32_t c = CornerColour(t);
    // Faces share points, so where their textures differ, the last face whose colour is not plain
    // white decides the point's colour.
    if (c != 0xFFFFFFFFu)
      for (d3_Point* p : {q.p0, q.p1, q.p2}) p->colour = p->lit = c;
    if (t->Flags & D3TS_TWOSIDED) q.flags2 |= D3_POLY_DOUBLE_SIDED;
    if (t->DdFlags & TS_FLAG_POINT_UV) {
      q.flags2 |= D3_POLY_POINT_UV;
      // The mark on the point tells d3_EnvironmentMapCoords which points to compute, and the one
      // on the polygon tells CornerUV to read them.
      q.p0->point_uv = q.p1->point_uv = q.p2->point_uv = 1;
    }
  }
  m_free(map);
  slot->SoftAnimated = 0;
  for (void* ms : slot->Morph)
    if (ms && static_cast<const d3_MorphSlot*>(ms)->Stream) slot->SoftAnimated = 1;
}

// The point is a row vector with an implied fourth component of 1, so elements 12 to 14 of the
// matrix are the translation.
inline void ToCamera(const float m[16], const float p[3], d3_Point* out) {
  out->x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
  out->y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
  out->z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
}

// Compares the two halves of the screen-space cross product. With sy growing downwards, (0,0),
// (1,0), (0,1) gives 1 > 0 and is culled, while the opposite winding is kept. A triangle of zero
// area gives equality and is not culled.
inline bool Culled(const d3_Point* a, const d3_Point* b, const d3_Point* c) {
  return (a->sx - b->sx) * (a->sy - c->sy) > (a->sx - c->sx) * (a->sy - b->sy);
}

// Needs a non-zero z. With Focal 500, centre (320, 240) and the point (2, 1, 10), r is 0.1 and the
// result is sx 420, sy 190; y is negated because it points up in camera space.
inline void Project(d3_Point* p) {
  const d3_ViewState& v = d3_View;
  float r = 1.0f / p->z;
  p->sx = v.Focal * p->x * r + v.CentreX;
  p->sy = -v.Focal * p->y * r + v.CentreY;
  p->rhw = r;
}

// 255 means no fog and 0 full fog, measured by distance from the camera and not by z. With fog
// from 100 to 300, a point at distance 200 gives f = 127.5, cut to 127, and so 128.
uint8_t FogByte(const d3_Point* p) {
  const d3_ViewState& v = d3_View;
  float q = p->x * p->x + p->y * p->y + p->z * p->z;
  // Comparing squares spares the root for near points. An empty or reversed fog range counts as no
  // fog, which also keeps the division below from a zero divisor.
  if (!(q > v.FogStart * v.FogStart) || v.FogEnd <= v.FogStart) return 255;
  float f = (sqrtf(q) - v.FogStart) * 255.0f / (v.FogEnd - v.FogStart);
  return (uint8_t)(255 - (f < 255 ? (int)f : 255));
}

// On the device path the key is built from the texture index and transparency, because
// d3_DrawPolysD3D starts a new batch at every texture change. Either the level's own word or the
// object's flag makes it transparent.
uint32_t SortKey(const d3_Object* o, const d3_ModelSlot* slot, const d3_Poly* q) {
  if (!d3_D3DPath) return d3_PolyKeySoft(q, d3_View.Far);
  if (!q->texture) return 0;
  bool transparent = Transparent(slot->Transparency) || (o->Flags2 & D3F2_TRANSPARENT);
  return d3_PolyKeyD3D(q, d3ts_Index(q->texture), transparent);
}

// Makes no choice by distance: it returns the model already set on the object, or the first level
// when none is set. Null means there is nothing to draw, because the level has no points, no faces
// or no stock geometry.
d3_ModelSlot* SelectDetailLevel(d3_Object* o) {
  d3_DrawData* dd = o->DrawData;
  if (!dd || dd->ModelCount <= 0) return nullptr;
  d3_ModelSlot* s = o->Model ? o->Model : &dd->Models[0];
  if (s->PointCount == 0 || s->FaceCount == 0 || !s->Stock) return nullptr;
  return s;
}

}  // namespace

uint8_t d3_FogByte(const d3_Point* p) { return FogByte(p); }

// -------------------------------------------------------- object geometry

void d3_AllocObjectGeometry(d3_ModelSlot* slot) {
  // The caller sets both counts in the slot first. Existing arrays are thrown away and the new
  // ones are zeroed, not filled from the stock; either may be null afterwards if its allocation
  // failed.
  if (!slot || slot->SoftPointCount <= 0 || slot->SoftPolyCount <= 0) return;
  m_free(slot->SoftPolys);
  m_free(slot->SoftPoints);
  slot->SoftPolys = (d3_Poly*)m_alloc_debug(sizeof(d3_Poly) * (size_t)slot->SoftPolyCount, "d3:AllocObjectPolys");
  slot->SoftPoints =
      (d3_Point*)m_alloc_debug(sizeof(d3_Point) * (size_t)(slot->SoftPointCount + 8), "d3:AllocObjectPoints");
  if (slot->SoftPolys) memset(slot->SoftPolys, 0, sizeof(d3_Poly) * (size_t)slot->SoftPolyCount);
  if (slot->SoftPoints) memset(slot->SoftPoints, 0, sizeof(d3_Point) * (size_t)(slot->SoftPointCount + 8));
}

// Gives back the list's texture references along with the arrays. The slot's Transparency is left
// alone, so InflateObject can put the variants back when it rebuilds the level.
void d3_FreeSoftGeometry(d3_ModelSlot* slot) {
  if (!slot) return;
  for (int i = 0; i < slot->SoftTextureCount; i++) d3ts_Release((d3_Texture*)slot->SoftTextures[i]);
  m_free(slot->SoftPolys);
  m_free(slot->SoftPoints);
  m_free(slot->SoftTextures);
  slot->SoftPolys = nullptr;
  slot->SoftPoints = nullptr;
  slot->SoftTextures = nullptr;
  slot->SoftPointCount = slot->SoftPolyCount = slot->SoftTextureCount = 0;
}

void InflateObject(d3_Object* o) {
  if (!o || !o->DrawData) return;
  // Fresh points hold no camera-space position yet, so the next collection has to transform them.
  o->Flags |= D3F_DIRTY;
  for (int i = 0; i < 3; i++) {
    d3_ModelSlot& s = o->DrawData->Models[i];
    // Taken before InflateSlot, because a level that already existed has its variants in place and
    // must not be switched again.
    const bool fresh = !s.SoftPolys;
    InflateSlot(&s);
    // A level made while its object is shown transparent draws the variants.
    if (fresh && s.SoftPolys && Transparent(s.Transparency)) ChangeObjectTransparency(o, &s, s.Transparency);
  }
}

void d3_DeflateObject(d3_Object* o) {
  if (!o || !o->DrawData) return;
  for (int i = 0; i < 3; i++) {
    d3_ModelSlot& s = o->DrawData->Models[i];
    if (!s.SoftPolys) continue;
    // Going back to 255 also resets the level's word and the object's transparent flag, so a later
    // InflateObject builds this level opaque.
    if (Transparent(s.Transparency)) ChangeObjectTransparency(o, &s, 255);
    d3_FreeSoftGeometry(&s);
  }
}

namespace {

// The variant of a texture for a transparency word: a texture that is
// transparent or glowing already, or an opaque word, keeps itself; else the
// same picture loaded with the word's alpha and glow (its colour key kept).
d3_Texture* VariantFor(d3_Texture* base, uint32_t word) {
  if (!base) return nullptr;
  if (Transparent(base->LoadWord) || !Transparent(word)) {
    // Each list entry is released once later, so handing back the base texture has to add a
    // reference of its own.
    d3ts_AddRef(base, 0);
    return base;
  }
  uint32_t w = (word & (255u | TS_GLOW)) | (base->LoadWord & TS_COLOUR_KEY);
  d3_Texture* v = d3ts_Load(base->Name, w, base->FormatByte, base->ScrollByte);
  // If the variant can't be loaded the base texture is drawn instead, and the caller still puts
  // the word's alpha into the corners.
  if (!v) {
    d3ts_AddRef(base, 0);
    return base;
  }
  d3ts_Upload(v);
  return v;
}

}  // namespace

// Switches one detail level to a transparency word by exchanging the textures of its polygons and
// the alpha of their corners. The word is kept in the slot so that d3_RefreshSlotTextures can
// apply it again.
void ChangeObjectTransparency(d3_Object* o, d3_ModelSlot* slot, uint32_t word) {
  if (!o || !slot) return;
  const d3_StockObject* so = StockOf(slot);
  const bool opaque = !Transparent(word);
  // Without built polygons only the word is recorded, and InflateObject applies it once the level
  // is made.
  if (!slot->SoftPolys || !so || !slot->Textures || so->MaterialCount <= 0) {
    slot->Transparency = word;
    return;
  }
  // The textures drawn so far go (variants) or lose the reference taken
  // for them; every material then takes its base texture or its variant,
  // listed again in order of first use.
  for (int i = 0; i < slot->SoftTextureCount; i++) d3ts_Release((d3_Texture*)slot->SoftTextures[i]);
  slot->SoftTextureCount = 0;
  const int nm = so->MaterialCount;
  std::vector<d3_Texture*> drawn((size_t)nm, nullptr);
  for (int f = 0; f < slot->SoftPolyCount && f < so->FaceCount; f++) {
    d3_Poly& q = slot->SoftPolys[f];
    const int m = so->Faces[f].Material;
    // The polygon's old texture may just have been released, so it is only compared with null here
    // and never read. A face that had no texture stays untextured.
    if (!q.texture || m < 0 || m >= nm || !slot->Textures[m]) continue;
    if (!drawn[m]) {
      // One texture, and one reference, is taken per material, however many faces use it.
      drawn[m] = opaque ? (d3ts_AddRef((d3_Texture*)slot->Textures[m], 0), (d3_Texture*)slot->Textures[m])
                        : VariantFor((d3_Texture*)slot->Textures[m], word);
      slot->SoftTextures[slot->SoftTextureCount++] = drawn[m];
    }
    q.texture = drawn[m];
    // An opaque word restores the alpha the base texture asks for. Only the top byte of the
    // corners changes, so lighting is kept: 0xFF806040 with alpha 128 becomes 0x80806040.
    const uint32_t a = opaque ? (CornerColour(q.texture) >> 24) : (word & 255);
    for (d3_Point* p : {q.p0, q.p1, q.p2}) {
      p->lit = (p->lit & 0xFFFFFFu) | a << 24;
      p->colour = (p->colour & 0xFFFFFFu) | a << 24;
    }
  }
  if (opaque) o->Flags2 &= (uint8_t)~D3F2_TRANSPARENT;
  else o->Flags2 |= D3F2_TRANSPARENT;
  slot->Transparency = word;
  // The materials' own modes (grey-out, their alpha, two-sided) go over the
  // switched corners again, as after a relight.
  d3l_ApplyMaterialModes(o, slot);
  // d3_ProjectPoints derives colour from lit, and it runs again only for a moved or morphing
  // object.
  o->Flags |= D3F_DIRTY;
}

// Applying the unchanged word makes the list take up whatever slot->Textures holds now.
void d3_RefreshSlotTextures(d3_Object* o, d3_ModelSlot* slot) {
  if (o && slot && slot->SoftPolys) ChangeObjectTransparency(o, slot, slot->Transparency);
}

// Brings the points of every mesh into camera space outside a frame, without clip codes or
// projection. The dirty flag makes the next collection do the complete sequence.
void d3_TransformAllMeshes() {
  struct T {
    static signed char One(d3_Object* o, void*) {
      d3_ModelSlot* s = SelectDetailLevel(o);
      if (!s || !s->SoftPoints) return 1;
      d3_UpdateObjectMatrix(o, d3_ActiveCamera, 0);
      d3_BlendMorphSlots(o, s, o->DrawData->CameraMatrix);
      o->Flags |= D3F_DIRTY;
      return 1;
    }
  };
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, T::One, nullptr);
}

// -------------------------------------------------------- point transform

// Up to three morph slots blended into the points: each active slot adds
// its current and next frame's decoded offsets by its weight and their
// blend, then every point goes through the object-to-camera matrix.
void d3_BlendMorphSlots(d3_Object* o, d3_ModelSlot* slot, const float m[16]) {
  if (!slot || !slot->SoftPoints) return;
  const d3_StockObject* so = StockOf(slot);
  if (!so) return;
  const int np = slot->SoftPointCount;
  bool blended = false;
  for (int k = 0; k < 3; k++) {
    const d3_MorphSlot* ms = static_cast<const d3_MorphSlot*>(slot->Morph[k]);
    // Offsets are stored per point, so a stream with another point count can't be matched to this
    // level and is skipped.
    if (!ms || !ms->Stream || ms->Weight == 0 || ms->Stream->PointCount != np) continue;
    const tp_veranimstream* st = ms->Stream;
    if (ms->Current < 0 || ms->Current >= st->FrameCount || ms->Next < 0 || ms->Next >= st->FrameCount) continue;
    const d3_MorphFrame& fa = st->Frames[ms->Current];
    const d3_MorphFrame& fb = st->Frames[ms->Next];
    if (!fa.Offsets || !fb.Offsets) continue;
    float wb = 0, wa = 1;
    d3_MorphBlendWeights(ms, &wb, &wa);
    const float w = ms->Weight;
    for (int i = 0; i < np; i++) {
      float* out = slot->SoftPoints[i].light;   // scratch until the lighting
      for (int c = 0; c < 3; c++) {
        // A packed value is decoded as value * Step + Min, scaled by the slot's weight and the
        // frame's share. A stored 100 with step 0.01 and minimum -0.5 is an offset of 0.5; weight
        // 0.5 makes it 0.25, and a share of 0.75 leaves 0.1875.
        float off = wa * (fa.Offsets[3 * i + c] * fa.Step[c] * w + fa.Min[c] * w) +
                    wb * (fb.Offsets[3 * i + c] * fb.Step[c] * w + fb.Min[c] * w);
        // The first active slot overwrites, because light still holds values from earlier
        // lighting; later slots add to it.
        out[c] = blended ? out[c] + off : off;
      }
    }
    blended = true;
  }
  for (int i = 0; i < np; i++) {
    d3_Point& p = slot->SoftPoints[i];
    if (blended) {
      const float q[3] = {so->Points[i].Pos[0] + p.light[0], so->Points[i].Pos[1] + p.light[1],
                          so->Points[i].Pos[2] + p.light[2]};
      ToCamera(m, q, &p);
    } else {
      ToCamera(m, so->Points[i].Pos, &p);
    }
  }
  // Has to follow the loop above, since the reflection is computed from the camera-space positions
  // just written.
  d3_EnvironmentMapCoords(o, slot);
}

// The points of a reflecting texture take their u, v from the direction
// the view ray is mirrored into at the point: the reflection stays with the
// camera, not with the surface.
void d3_EnvironmentMapCoords(d3_Object* o, d3_ModelSlot* slot) {
  if (!o || !o->DrawData || !slot || !slot->SoftPoints || !slot->SoftTextures) return;
  bool reflects = false;
  for (int i = 0; i < slot->SoftTextureCount && !reflects; i++) {
    const d3_Texture* t = static_cast<const d3_Texture*>(slot->SoftTextures[i]);
    reflects = t && (t->Flags & D3TS_ENVMAP);
  }
  const d3_StockObject* so = StockOf(slot);
  if (!reflects || !so) return;
  const float* m = o->DrawData->CameraMatrix;
  // A morphing geometry reflects with the normals of the frame its strongest
  // slot shows, as far as that frame has points.
  const d3_MorphSlot* ms = d3_DominantMorphSlot(slot);
  const tp_veranimstream* st = ms ? ms->Stream : nullptr;
  const uint8_t* packed = st && st->Frames && ms->Current >= 0 && ms->Current < st->FrameCount
                              ? st->Frames[ms->Current].Normals : nullptr;
  // Points beyond the frame's count fall back to the stock normals.
  const int packed_points = packed ? st->PointCount : 0;
  for (int i = 0; i < slot->SoftPointCount; i++) {
    d3_Point& p = slot->SoftPoints[i];
    if (!p.point_uv) continue;
    float unpacked[3];
    const float* s = so->Points[i].Normal;
    if (i < packed_points) {
      // Maps a byte to about -1 to 1: 128 gives 0 and 255 gives 0.996.
      for (int c = 0; c < 3; c++) unpacked[c] = (packed[3 * i + c] - 128) / 127.5f;
      s = unpacked;
    }
    const float n[3] = {s[0] * m[0] + s[1] * m[4] + s[2] * m[8], s[0] * m[1] + s[1] * m[5] + s[2] * m[9],
                        s[0] * m[2] + s[1] * m[6] + s[2] * m[10]};
    // The camera sits at the origin, so the point's position is itself the view ray, mirrored as p
    // - 2(p.n)n. For p = (0, 0, 10) and n = (0, 0, -1), d is -10 and r is (0, 0, -10), which ends
    // as u = v = 0.5, the middle of the picture.
    const float d = n[0] * p.x + n[1] * p.y + n[2] * p.z;
    float r[3] = {p.x - 2 * d * n[0], p.y - 2 * d * n[1], p.z - 2 * d * n[2]};
    const float len = sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // A ray of zero length is left undivided and also lands on 0.5, 0.5.
    if (len > 0) {
      r[0] /= len;
      r[1] /= len;
    }
    // These two fields double as u and v, and CornerUV reads them from here.
    p.normal[0] = (r[0] + 1) * 0.5f;
    p.normal[1] = (r[1] + 1) * 0.5f;
  }
}

// Turns the stock normals into camera space without the translation. It writes the same field that
// d3_EnvironmentMapCoords uses for u and v, so for reflecting points those coordinates have to be
// computed again afterwards.
void d3_RotateNormals(d3_Object* o, d3_ModelSlot* slot) {
  if (!o || !o->DrawData || !slot || !slot->SoftPoints) return;
  const d3_StockObject* so = StockOf(slot);
  if (!so) return;
  const float* m = o->DrawData->CameraMatrix;
  for (int i = 0; i < slot->SoftPointCount; i++) {
    const float* n = so->Points[i].Normal;
    float* out = slot->SoftPoints[i].normal;
    out[0] = n[0] * m[0] + n[1] * m[4] + n[2] * m[8];
    out[1] = n[0] * m[1] + n[1] * m[5] + n[2] * m[9];
    out[2] = n[0] * m[2] + n[1] * m[6] + n[2] * m[10];
  }
}

// The result points into the slot's own array, just after the regular points, and is valid only as
// long as the soft geometry is.
d3_Point* d3_TransformBoxPoints(d3_Object*, d3_ModelSlot* slot, const float m[16]) {
  const d3_StockObject* so = StockOf(slot);
  if (!so || !slot->SoftPoints) return nullptr;
  d3_Point* box = &slot->SoftPoints[slot->SoftPointCount];
  for (int k = 0; k < 8; k++) ToCamera(m, so->Box[k], &box[k]);
  return box;
}

// -------------------------------------------------------------- the frame

uint8_t d3_CullObject(d3_Object* o, d3_ModelSlot* slot, d3_Object* camera) {
  d3_UpdateObjectMatrix(o, camera, 0);
  d3_DrawData* dd = o->DrawData;
  // All six plane bits are set, so the points are checked against every plane. Such an object
  // leaves the frame's depth range unchanged here.
  if (o->Flags2 & D3F2_NEVERCULL) return 0x3F;
  d3_Point* box = d3_TransformBoxPoints(o, slot, dd->CameraMatrix);
  if (!box) return 0x40;
  float corners[8][3];
  for (int k = 0; k < 8; k++) {
    corners[k][0] = box[k].x;
    corners[k][1] = box[k].y;
    corners[k][2] = box[k].z;
  }
  float lo = 0, hi = 0;
  uint32_t code = d3_ClipBox(corners, &lo, &hi);
  // Only visible objects may widen the range, because a culled one would waste depth resolution in
  // the z scale.
  if (!(code & 0x40)) {
    dd->Nearest = lo;
    dd->Farthest = hi;
    if (lo < d3_FrameNearest) d3_FrameNearest = lo;
    if (hi > d3_FrameFarthest) d3_FrameFarthest = hi;
  }
  return (uint8_t)code;
}

// Relies on camera-space positions and clip codes being up to date. It projects the used points,
// then drops the back faces from the visible polygons.
void d3_ProjectPoints(d3_Object* o) {
  d3_ModelSlot* slot = o && o->DrawData ? SelectDetailLevel(o) : nullptr;
  if (!slot || !slot->SoftPoints) return;
  const bool fog = d3_View.FogOn != 0;
  for (int i = 0; i < slot->SoftPointCount; i++) {
    d3_Point* p = &slot->SoftPoints[i];
    if (!(p->flags & D3_PT_VISIBLE)) continue;
    Project(p);
    if (d3_D3DPath) {
      p->colour = p->lit;
      p->fog = fog ? FogByte(p) : 255;
    } else {
      // The software path keeps a quarter of bits 16 to 23: lit 0xFFC08040 gives 0xFF308040.
      // Starting from lit each time keeps repeated projections from dividing again.
      p->colour = (p->lit & 0xFF00FFFFu) | ((((p->lit >> 16) & 255) / 4) << 16);
    }
  }
  for (int i = 0; i < slot->SoftPolyCount; i++) {
    d3_Poly& q = slot->SoftPolys[i];
    if (!(q.flags & D3_POLY_VISIBLE)) continue;
    // Screen positions of corners at or behind the near plane can't tell the facing, so the device
    // path tests it after clipping.
    if (q.flags & D3_PLANE_NEAR) {
      q.flags |= D3_POLY_LATE_FACING;
      continue;
    }
    if (!(q.flags2 & D3_POLY_DOUBLE_SIDED) && Culled(q.p0, q.p1, q.p2)) q.flags &= (uint8_t)~D3_POLY_VISIBLE;
  }
}

// Brings one object up to date and lists its polygons. Work is saved wherever the last result
// still holds: culling, transforming and relighting each have their own condition, and hidden
// objects leave early.
signed char d3_CollectObjectPolys(d3_Object* o, void*) {
  d3_ModelSlot* slot = SelectDetailLevel(o);
  if (!slot) return 1;
  // Building also sets D3F_DIRTY, so it has to come before the flag is read below.
  if (!slot->SoftPoints) InflateObject(o);
  if (!slot->SoftPoints) return 1;
  d3_DrawData* dd = o->DrawData;
  bool moved = (o->Flags & D3F_DIRTY) != 0;
  // The dirty mark is used up here and handed on as D3F_WASDIRTY, which says whether the object
  // was dirty at its latest collection.
  o->Flags = (uint8_t)((o->Flags & ~(D3F_DIRTY | D3F_WASDIRTY)) | (moved ? D3F_WASDIRTY : 0));
  uint8_t vis;
  if (dd->FrustumStamp == d3_Frame) {
    vis = 0x40;
  } else if (moved || (dd->Visibility & 0x40)) {
    vis = d3_CullObject(o, slot, d3_ActiveCamera);
  } else {
    vis = dd->Visibility;
  }
  dd->Visibility = vis;
  bool stale = dd->LightStamp < d3l_LightStamp;
  if (vis & 0x40) {
    // Hidden objects are relit early within their own budget, counted in points. The limit is
    // checked before adding, so with a budget of 1000 and a count of 900, a 400-point object is
    // still relit and the next one waits.
    if (o->Kind == D3_KIND_MESH && stale && d3l_HiddenRelightCount < d3l_HiddenRelightBudget) {
      d3l_HiddenRelightCount += slot->SoftPointCount;
      d3l_RefreshLightCache(o);
      // Makes the object go through d3_ProjectPoints at its next collection, which carries the new
      // light into the drawn colours.
      o->Flags |= D3F_DIRTY;
    }
    return 1;
  }
  if (o->Flags & D3F_MODELCHANGED) {
    o->Model = slot;
    // The points of the level just switched to are not current for this view, so they take the
    // full transform.
    moved = true;
    if (o->Kind == D3_KIND_MESH && (stale || d3_RelightAll || d3l_ForceRelight)) {
      d3l_RefreshLightCache(o);
      o->Flags &= (uint8_t)~D3F_DIRTY;
      // The relight just done ignored the budget; clearing stale prevents a second one further
      // down.
      stale = false;
    }
    o->Flags &= (uint8_t)~D3F_MODELCHANGED;
  } else if (!moved) {
    // An object that kept its old visibility did not pass through d3_CullObject, so its stored
    // depths join the frame's range here.
    if (dd->Nearest < d3_FrameNearest) d3_FrameNearest = dd->Nearest;
    if (dd->Farthest > d3_FrameFarthest) d3_FrameFarthest = dd->Farthest;
  }
  bool animated = false;
  for (void* ms : slot->Morph) animated = animated || (ms && static_cast<const d3_MorphSlot*>(ms)->Stream);
  slot->SoftAnimated = animated ? 1 : 0;
  if (moved || animated) {
    d3_BlendMorphSlots(o, slot, dd->CameraMatrix);
    // The codes need the camera-space points, and projection needs the codes. Only the planes the
    // box crosses are passed on.
    d3_ClipCodes(vis & 0x3F, slot->SoftPoints, slot->SoftPointCount, slot->SoftPolys, slot->SoftPolyCount);
    d3_ProjectPoints(o);
  }
  if (o->Kind == D3_KIND_MESH && stale && d3l_RelightCount < d3l_RelightBudget) {
    d3l_RelightCount += slot->SoftPointCount;
    d3l_RefreshLightCache(o);
  }
  if ((o->Flags2 & D3F2_CASTSSHADOW) && (d3d_Options.shadow_mode & 7) && d3l_ColouredLight) d3s_CastShadows(o);
  for (int i = 0; i < slot->SoftPolyCount; i++) {
    d3_Poly* q = &slot->SoftPolys[i];
    if (!(q->flags & D3_POLY_VISIBLE)) continue;
    // The low six bits name the planes the polygon crosses, so clipping can be limited to those.
    q->planes = &d3_PlaneSubsets[q->flags & 0x3F];
    if (!d3_AppendPoly(q, SortKey(o, slot, q))) return 1;   // full: this object's rest and all later ones
    if (q->texture) q->texture->LastFrame = d3_Frame;
    d3_PolysListed++;
  }
  if (o->Kind == D3_KIND_MESH) d3mir_FindMirror(o, &d3mir_Mirror);
  return 1;
}

void d3_RenderPass(uint32_t mask, int refresh_lights) {
  if (d3_RenderNesting < 0) d3_RenderNesting = 0;
  // The pass is silently dropped when another is in progress or the engine is busy or lacks a
  // camera.
  if (!d3_EngineOpen || !d3_ActiveCamera || d3_RenderNesting != 0 || d3_BusyCount != 0) return;
  d3_RenderNesting = 1;
  if (d3_D3DPath) {
    d3d_Clear();
  } else {
    uint32_t c = d3_fog_color;
    dx6_Rect r = {d3_ViewRect[0], d3_ViewRect[1], d3_ViewRect[2], d3_ViewRect[3]};
    dd_ClearRect(&r, (int)((c >> 16) & 255), (int)((c >> 8) & 255), (int)(c & 255));
  }
  // Starting values any visible object replaces. If none does, the nearest depth is set to 0
  // before the flush.
  d3_FrameNearest = 1e10f;
  d3_FrameFarthest = 0;
  d3_PolysListed = d3_TrianglesDrawn = 0;
  if (d3_CurFloor) d3fl_DrawTiles(refresh_lights);
  d3s_ResetFrame();
  d3s_ScanShadowLights();
  d3l_RelightCount = d3l_HiddenRelightCount = 0;
  d3mir_BeginFrame();
  d3_WalkObjects(d3_CurUniversePtr, nullptr, mask, d3_CollectObjectPolys, nullptr);
  // The walk finds the mirror and handles the shadow casters, so both of these calls come after
  // it, and before the flush that draws the list.
  d3mir_DrawMirrored();
  d3s_CollectShadowPolys();
  for (ParticleSystem *s = (ParticleSystem*)d3_FirstParticles, *next; s; s = next) {
    next = s->Next;   // a system whose update ends is destroyed in its draw
    d3par_DrawSystems(s);
  }
  // Drawn now, before the listed polygons and without Z: behind them all.
  if (d3_CurSky) d3sky_Draw();
  if (refresh_lights) d3l_UpdateFlicker(d3_Now());
  if (d3_FrameNearest >= 1e10f) d3_FrameNearest = 0;
  d3_FlushPolys();
  d3_RenderNesting = 0;
}

// Turns the quad about its centre, with its size in multiples of the texture's. A size of 64 and
// wf of 2 give a half width of 64, so 128 pixels across. The corners run round the edge in order,
// as the triangle fan needs.
void d3_QuadVertices(const d3_Texture* t, float cx, float cy, float angle, float wf, float hf, float alpha,
                     rs_Vertex out[4]) {
  const float hw = wf * 0.5f * (float)t->Size, hh = hf * 0.5f * (float)t->Size;
  const float c = cosf(angle), s = sinf(angle);
  const float corner[4][4] = {{hw, hh, 1, 1}, {-hw, hh, 0, 1}, {-hw, -hh, 0, 0}, {hw, -hh, 1, 0}};
  // Written as a negation so that a NaN also becomes 0.
  if (!(alpha > 0)) alpha = 0;
  if (alpha > 1) alpha = 1;
  const uint32_t a = (uint32_t)(alpha * 255.0f);
  for (int k = 0; k < 4; k++) {
    const float X = corner[k][0], Y = corner[k][1];
    out[k] = rs_Vertex{cx + c * X - s * Y, cy + s * X + c * Y, 0.0f, 1.0f, a << 24 | 0xFFFFFFu, 0, corner[k][2], corner[k][3]};
  }
}

int d3_DrawQuad(d3_Texture* t, float cx, float cy, float angle, float wf, float hf, float alpha) {
  if (!t || t->RefCount <= 0 || !d3d_Device || !d3_D3DPath || d3_RenderNesting >= 1) return 0;
  // A texture not yet on the device is uploaded at first use; without a surface nothing is drawn.
  if (!t->DdTexture && (!d3ts_Upload(t) || !t->DdTexture)) return 0;
  d3_RenderNesting++;
  const d3_ViewState& v = d3_View;
  // The quad's coordinates refer to the whole screen, so the view's own transforms are put back
  // after the scene ends.
  d3d_SetTransforms(v.ScreenWidth, v.ScreenHeight, 0, 0, v.Near, v.Far);
  d3d_BeginScene(0, 0, 0);
  if (dx6_SetTexture(d3d_Device, 0, t->DdTexture) != DD_OK)
    dd_ErrorString("d3_interface", __LINE__, "d3d_Device->lpVtbl->SetTexture(d3d_Device, 0, tex)");
  const uint32_t w = t->LoadWord;
  d3d_SetBlendState((w & 255) != 255, (w & TS_GLOW) != 0, (w & TS_COLOUR_KEY) != 0);
  rs_Vertex q[4];
  d3_QuadVertices(t, cx, cy, angle, wf, hf, alpha, q);
  if (dx6_DrawPrimitive(d3d_Device, D3DPT_TRIANGLEFAN, D3D_VERTEX_STRUCT, q, 4,
                        D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTCLIP | D3DDP_DONOTLIGHT) != DD_OK)
    dd_ErrorString("d3_interface", __LINE__, "d3d_Device->lpVtbl->DrawPrimitive(d3d_Device, D3DPT_TRIANGLEFAN, ...)");
  d3d_EndScene();
  d3d_SetTransforms(v.Width, v.Height, v.Left, v.Top, v.Near, v.Far);
  d3_RenderNesting--;
  return 1;
}

void d3_FlushPolys() {
  if (d3_D3DPath) {
    d3_SortPolys(d3_Polys.count, 1);
    d3_DrawPolysD3D();
  } else {
    d3_SortPolys(d3_Polys.count, 0);
    d3_DrawPolysSoft();
  }
  // The list is emptied even if drawing returned early, so the next pass starts from nothing.
  d3_Polys.count = d3_Polys.write = 0;
}

namespace {

// Vertices waiting for one draw call, three per triangle, all under the same texture and blend
// state. The buffer is borrowed from d3d_GetVertexBuffer, and scale turns depth into the device's
// z range.
struct Batch {
  rs_Vertex* v;
  int capacity, n;
  float near_z, scale;
};

// Does not check the capacity; d3_DrawPolysD3D keeps enough room by flushing at its threshold.
void Emit(Batch& b, const d3_Point* p, float u, float v, float depth_offset) {
  rs_Vertex& o = b.v[b.n++];
  o.x = p->sx;
  o.y = p->sy;
  // With nearest 10 and farthest 1000 the scale is 1/1040, so z 530 without bias gives 520/1040 =
  // 0.5.
  o.z = (p->z + depth_offset) * b.scale;
  o.rhw = p->rhw;
  o.diffuse = p->colour;
  // Direct3D takes the vertex fog factor from the alpha byte of the specular colour.
  o.specular = (uint32_t)p->fog << 24;
  o.u = u;
  o.v = v;
}

void FlushBatch(Batch& b) {
  if (b.n >= 3) d3d_DrawTriangles(0, b.v, b.n);
  d3_TrianglesDrawn += b.n / 3;
  b.n = 0;
}

// A scrolling texture's offset along u (axis 0) or v (1): its scroll speed
// index picks the stock's offset of that speed, moved on every frame.
float ScrollOffset(const d3_Texture* t, int axis) {
  if (!t) return 0.0f;
  const unsigned i = axis ? t->ScrollV : t->ScrollU;
  // Index 0 means the texture stands still, and only 1 to 15 select an offset.
  return i > 0 && i < 16 ? d3ts_ScrollFwd[axis][i] : 0.0f;
}

void CornerUV(const d3_Poly* q, int k, const d3_Point* p, float* u, float* v) {
  if ((q->flags2 & D3_POLY_POINT_UV) || !q->uv) {
    *u = p->normal[0];
    *v = p->normal[1];
  } else {
    *u = q->uv[2 * k];
    *v = q->uv[2 * k + 1];
  }
  *u += q->u_offset + ScrollOffset(q->texture, 0);
  *v += q->v_offset + ScrollOffset(q->texture, 1);
}

}  // namespace

void d3_DrawPolysD3D() {
  if (!d3d_Device) return;
  // Rounded down to a whole number, so it never exceeds the nearest depth and z does not go below
  // 0 before any bias.
  float near_z = d3_FrameNearest > 0 ? (float)(int)d3_FrameNearest : 0.0f;
  Batch b = {};
  b.near_z = near_z;
  // The added 50 keeps the divisor above zero when nothing was visible, and the farthest point a
  // little below 1.
  b.scale = 1.0f / (d3_FrameFarthest + 50.0f - near_z);
  d3d_BeginScene(d3_View.FogOn, d3_fog_color, 1);
  b.v = d3d_GetVertexBuffer(&b.capacity);
  // The reserve takes the triangles of one clipped polygon, which are emitted without a check in
  // between.
  const int threshold = b.capacity - D3_CLIP_SCRATCH;
  const d3_Texture* last = nullptr;
  dx6_Surface* bound = nullptr;
  bool first = true, ground = false;
  for (int e = 0; e < d3_Polys.count; e++) {
    d3_Poly* q = d3_Polys.first[e].poly;
    const bool on_ground = (q->flags2 & D3_POLY_ON_GROUND) != 0;
    if (first || q->texture != last || on_ground != ground) {
      // Waiting vertices belong to the old texture and blend state, so they must be drawn before
      // either changes.
      FlushBatch(b);
      first = false;
      last = q->texture;
      dx6_Surface* tex = q->texture ? q->texture->DdTexture : nullptr;
      if (tex != bound) {
        if (dx6_SetTexture(d3d_Device, 0, tex) != DD_OK)
          dd_ErrorString("d3_engine", __LINE__, "d3d_Device->lpVtbl->SetTexture(d3d_Device, 0, oldtext)");
        bound = tex;
      }
      if (q->texture) {
        uint32_t w = q->texture->LoadWord;
        d3d_SetBlendState((w & 255) != 255, (w & TS_GLOW) != 0, (w & TS_COLOUR_KEY) != 0);
      } else {
        d3d_SetBlendState(0, 0, 0);
      }
      // Shadows lie just over the floor: the device's bias for transparent
      // surfaces would lift them over the walls in front of them.
      if (on_ground || ground)
        dx6_SetRenderState(d3d_Device, D3DRENDERSTATE_ZBIAS, on_ground ? 0 : (d3d_balpha ? 16 : 0));
      ground = on_ground;
    }
    float depth = q->depth_bias - near_z;
    float u[3], v[3];
    const d3_Point* c[3] = {q->p0, q->p1, q->p2};
    for (int k = 0; k < 3; k++) CornerUV(q, k, c[k], &u[k], &v[k]);
    bool extra = q->planes && q->planes->extra;
    // A polygon wholly inside needs no clipping, unless its plane set has an extra plane, which
    // the corner codes don't cover.
    if (!((q->p0->flags | q->p1->flags | q->p2->flags) & D3_PT_CODES) && !extra) {
      for (int k = 0; k < 3; k++) Emit(b, c[k], u[k], v[k], depth);
    } else {
      for (int k = 0; k < 3; k++) {
        d3_Point* p = const_cast<d3_Point*>(c[k]);
        // Points are shared between faces with different texture coordinates, so these are written
        // anew for each polygon just before it is clipped.
        p->clip_u = u[k];
        p->clip_v = v[k];
        d3_ClipBuffer[0][k] = p;
      }
      d3_ClipInCount = 3;
      d3_Point** out = d3_ClipPolygon(q->planes ? q->planes : &d3_FrustumPlanes);
      // Can be below 3 when nothing is left, and then the fan loop emits no triangle. Points made
      // by the clipper lack D3_PT_VISIBLE and still have to be projected.
      int n = d3_ClipOutCount;
      // New points carry the colour and fog the clipper gave them.
      for (int k = 0; k < n; k++)
        if (!(out[k]->flags & D3_PT_VISIBLE)) Project(out[k]);
      bool facing = (q->flags & D3_POLY_LATE_FACING) && !(q->flags2 & D3_POLY_DOUBLE_SIDED) && !extra;
      // Splits the convex result into a fan round its first point: five points give (0,1,2),
      // (0,2,3) and (0,3,4).
      for (int k = 1; k + 1 < n; k++) {
        if (facing && Culled(out[0], out[k], out[k + 1])) continue;
        for (const d3_Point* p : {out[0], out[k], out[k + 1]}) Emit(b, p, p->clip_u, p->clip_v, depth);
      }
    }
    if (b.n >= threshold) FlushBatch(b);
  }
  FlushBatch(b);
  // If the list ended on shadow polygons, the usual bias has to be restored for later drawing.
  if (ground) dx6_SetRenderState(d3d_Device, D3DRENDERSTATE_ZBIAS, d3d_balpha ? 16 : 0);
  d3d_EndScene();
}

void d3_DrawPolysSoft() {
  if (!dd_LockScreen()) return;
  // Goes through the sorted list from its end, the reverse of the device path.
  for (int e = d3_Polys.count - 1; e >= 0; e--) {
    d3_Poly* q = d3_Polys.first[e].poly;
    uint32_t w = q->texture ? q->texture->LoadWord : 255u;
    // Writer 4 takes only alpha 255 without glow, which includes untextured polygons. Glow lowers
    // 255 to 254, so it goes to writer 3 like a lower alpha.
    int slot = (int)(w & 255) - ((w & TS_GLOW) ? 1 : 0) < 255 ? 3 : 4;
    if (!((q->p0->flags | q->p1->flags | q->p2->flags) & D3_PT_CODES)) {
      d3_TriangleWriters[slot](q);
      continue;
    }
    d3_Point* c[3] = {q->p0, q->p1, q->p2};
    for (int k = 0; k < 3; k++) {
      CornerUV(q, k, c[k], &c[k]->clip_u, &c[k]->clip_v);
      d3_ClipBuffer[0][k] = c[k];
    }
    d3_ClipInCount = 3;
    d3_Point** out = d3_ClipPolygon(q->planes ? q->planes : &d3_FrustumPlanes);
    int n = d3_ClipOutCount;
    for (int k = 0; k < n; k++)
      if (!(out[k]->flags & D3_PT_VISIBLE)) Project(out[k]);
    for (int k = 1; k + 1 < n; k++) {
      // The writers take a whole polygon, so each fan triangle gets a temporary copy with its own
      // corners and coordinates. The copy's uv points at a local array and is valid only during
      // the call.
      d3_Poly copy = *q;
      copy.p0 = out[0];
      copy.p1 = out[k];
      copy.p2 = out[k + 1];
      float uv[6] = {out[0]->clip_u, out[0]->clip_v, out[k]->clip_u, out[k]->clip_v, out[k + 1]->clip_u,
                     out[k + 1]->clip_v};
      copy.uv = uv;
      d3_TriangleWriters[slot](&copy);
    }
  }
  dd_UnlockScreen();
}
