// Mesh objects made from stock geometry by name: figures, the objects in
// their hands, carts and what game code and scripts place in a scene.
#include "d3.h"
#include "d3_stock.h"
#include "d3ts.h"

d3_Object* d3_CreateStockObject(d3_Object* parent, const float position[3], const float rotation[3],
                                const char* name) {
  if (!name || !name[0]) return nullptr;
  d3_Object* o = SpawnObject(D3_KIND_MESH, name);
  if (!o) return nullptr;
  if (parent) d3_AttachObject(parent, o);
  if (!d3_FindStockObject(name)) d3_PreloadStockObject(name, name);
  d3_AttachStockLods(o, nullptr, name);
  if (!o->Model) {
    // Without geometry the object is of no use to anyone.
    if (parent) d3_UnlinkObject(o);
    d3_DisposeObject(o);
    return nullptr;
  }
  if (o->DrawData)
    for (int i = 0; i < 3; i++) {
      d3_ModelSlot& s = o->DrawData->Models[i];
      if (!s.Stock || !s.Textures) continue;
      for (int m = 0; m < s.MaterialCount; m++)
        if (s.Textures[m]) d3ts_Upload(static_cast<d3_Texture*>(s.Textures[m]));
    }
  const float zero[3] = {0, 0, 0};
  d3_SetObjectPosition(o, position ? position : zero);
  d3_SetObjectRotation(o, rotation ? rotation : zero);
  if (!parent) d3_LinkObject(o);
  return o;
}
