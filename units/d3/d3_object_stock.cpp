// Objects made from stock geometry by name, and the per-object
// transparency of a model slot.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "d3.h"
#include "d3_anim.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "d8.h"

void d3_SetObjectTextureVariant(d3_Object* o, d3_ModelSlot* slot, uint32_t value) {
  if (!o || !slot || slot->MaterialCount < 0) return;
  const bool set = (value & 255) < 255 || (value & 0x10000);
  // A slot fresh from the stock has a zero word: it is opaque until the
  // object is marked translucent.
  const bool shown = (o->Flags2 & D3F2_TRANSPARENT) && ((slot->Transparency & 255) < 255 || (slot->Transparency & 0x10000));
  if (set) {
    if (!shown) {
      o->Flags2 |= D3F2_TRANSPARENT;
      for (int m = 0; m < slot->MaterialCount && slot->Textures; m++) {
        auto* t = static_cast<d3_Texture*>(slot->Textures[m]);
        if (!t) continue;
        d3_Texture* v = d3ts_GetVariant(t, value, 1);
        if (v && v != t) slot->Textures[m] = slot->DrawTextures[m] = v;
      }
    }
    slot->Transparency = value;
    return;
  }
  o->Flags2 &= (uint8_t)~D3F2_TRANSPARENT;
  slot->Transparency = 255;
  for (int m = 0; m < slot->MaterialCount && slot->Textures; m++) {
    auto* t = static_cast<d3_Texture*>(slot->Textures[m]);
    if (!t) continue;
    d3_Texture* b = d3ts_ReleaseVariant(t, 1);
    if (b) slot->Textures[m] = slot->DrawTextures[m] = b;
  }
}

void d3_PreloadTextures() {
  d3ts_PreloadMeshTextures([](d3_Texture* t) {
    if (t->Device) d8_TexPreLoad(t->Device);
  });
}
