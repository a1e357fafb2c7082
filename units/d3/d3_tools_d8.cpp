// The object tints of game_d3d8: a colour in every model slot's blend
// word, which the device's material takes. Nothing is inflated here.
#include <cstdint>

#include "d3.h"
#include "d3t.h"

namespace {

void TintSlots(d3_Object* o, uint32_t colour) {
  if (!o || !o->DrawData) return;
  for (d3_ModelSlot& s : o->DrawData->Models) s.BlendFlags = colour;
}

void TintTree(d3_Object* o, uint32_t colour) {
  TintSlots(o, colour);
  for (d3_Object* c = o->Child; c && !(c->Flags & D3F_ISROOT); c = c->Next) TintTree(c, colour);
}

}  // namespace

void d3_SetObjectTint(d3_Object* o, uint8_t r, uint8_t g, uint8_t b) {
  TintSlots(o, 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | b);
}

void d3_HighlightObject(d3_Object* o, int on) {
  if (on)
    d3_SetObjectTint(o, 128, 128, 128);
  else
    d3_SetObjectTint(o, 0, 0, 0);
}

void d3_SetObjectTreeTint(d3_Object* o, uint8_t r, uint8_t g, uint8_t b) {
  if (o) TintTree(o, 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | b);
}

// The Direct3D 8 device draws a building's meshes without preparing them.
void d3_InflateObjectTree(d3_Object*) {}
void d3_RefreshSlotTextures(d3_Object*, d3_ModelSlot*) {}
