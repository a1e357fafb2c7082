// The object tints of game_ddraw: a tint or highlight writes the lit colour
// of every corner of the mesh's software polygons by hand and marks the
// mesh so that the light cache leaves those colours alone; clearing it
// lights the mesh again. Building trees are inflated here so that they have
// points to colour.
#include <cstdint>
#include <initializer_list>

#include "d3.h"
#include "d3_engine6.h"
#include "d3t.h"

namespace {

d3_ModelSlot* Geometry(d3_Object* o) {
  if (!o || !o->DrawData || o->DrawData->ModelCount <= 0) return nullptr;
  d3_ModelSlot* slot = o->Model ? o->Model : &o->DrawData->Models[0];
  return slot->SoftPoints && slot->SoftPolys ? slot : nullptr;
}

// Every corner point of every polygon gets the colour's blue, green and
// red; each point keeps its alpha.
void PaintCorners(d3_ModelSlot* slot, uint8_t r, uint8_t g, uint8_t b) {
  const uint32_t rgb = (uint32_t)r << 16 | (uint32_t)g << 8 | b;
  for (int i = 0; i < slot->SoftPolyCount; i++) {
    d3_Poly& q = slot->SoftPolys[i];
    for (d3_Point* p : {q.p0, q.p1, q.p2})
      if (p) p->lit = (p->lit & 0xFF000000u) | rgb;
  }
}

void Tint(d3_Object* o, uint8_t r, uint8_t g, uint8_t b) {
  d3_ModelSlot* slot = Geometry(o);
  if (!slot) return;
  if (r || g || b) {
    PaintCorners(slot, r, g, b);
    o->Flags2 |= D3F2_TINTED;
  } else {
    o->Flags2 &= (uint8_t)~D3F2_TINTED;
    d3l_RefreshLightCache(o);
  }
  o->Flags |= D3F_MODELCHANGED;
}

void TintTree(d3_Object* o, uint8_t r, uint8_t g, uint8_t b) {
  Tint(o, r, g, b);
  for (d3_Object* c = o->Child; c && !(c->Flags & D3F_ISROOT); c = c->Next) TintTree(c, r, g, b);
}

}  // namespace

void d3_SetObjectTint(d3_Object* o, uint8_t r, uint8_t g, uint8_t b) { Tint(o, r, g, b); }

void d3_HighlightObject(d3_Object* o, int on) {
  if (on)
    Tint(o, 128, 128, 128);
  else
    Tint(o, 0, 0, 0);
}

void d3_SetObjectTreeTint(d3_Object* o, uint8_t r, uint8_t g, uint8_t b) {
  if (o) TintTree(o, r, g, b);
}

void d3_InflateObjectTree(d3_Object* o) {
  if (!o) return;
  InflateObject(o);
  for (d3_Object* c = o->Child; c && !(c->Flags & D3F_ISROOT); c = c->Next) d3_InflateObjectTree(c);
}
