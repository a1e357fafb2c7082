// Objects made from stock geometry by name, and the per-object
// transparency of a model slot.
#include <cstring>

#include "d3.h"
#include "d3_stock.h"
#include "d3ts.h"

d3_Object* d3_CreateStockObject(d3_Object* parent, const float position[3], const float rotation[3],
                                const char* name) {
  if (!name || !*name) return nullptr;
  d3_Object* o = SpawnObject(D3_KIND_MESH, name);
  if (!o) return nullptr;
  const float zero[3] = {0, 0, 0};
  if (parent) d3_AttachObject(parent, o);
  d3_SetObjectPosition(o, position ? position : zero);
  d3_SetObjectRotation(o, rotation ? rotation : zero);
  if (!parent) d3_LinkObject(o);
  if (!d3_FindStockObject(name)) d3_PreloadStockObject(name, nullptr);
  d3_AttachStockLods(o, nullptr, name);
  if (!o->Model || !o->DrawData) {
    // No geometry of that name: nothing is left behind.
    d3_UnlinkObject(o);
    d3_DisposeObject(o);
    return nullptr;
  }
  for (int i = 0; i < 4; i++) {
    d3_ModelSlot& s = o->DrawData->Models[i];
    if (!s.Textures) continue;
    for (int m = 0; m < s.MaterialCount; m++)
      if (s.Textures[m]) d3ts_Upload(static_cast<d3_Texture*>(s.Textures[m]));
  }
  return o;
}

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
