// The model side of the commands that create buildings, move money and
// patch fields; the command executors call these on every machine.
#include <cstring>

#include "err.h"
#include "gm.h"

int gm_ExecCreateGebaeude(int32_t id_counter, int prot, int32_t owner_id, uint16_t flags,
                          const uint8_t* extra48, GebaeudeInst** out) {
  if (out) *out = nullptr;
  if (id_counter > 0) gm_NextId = id_counter;
  uint16_t slot = GM_NO_SLOT;
  owner_id = gm_ResolveId(owner_id);
  if (owner_id != -1) {
    PlayerRecord* p = gm_GetPlayerById(owner_id);
    if (!p) return 1;
    slot = p->Slot;
  }
  GebaeudeInst* g = gm_CreateGebaeude(prot, slot);
  if (!g) return 1;
  gm_LastCreated.building = g->GebID;
  g->Flags = flags;
  if (extra48) memcpy(g->Daten, extra48, sizeof g->Daten);
  if (out) *out = g;
  return 0;
}

int gm_ExecMoveMoney(int32_t dest, int32_t src, int town, int32_t amount, bool checked) {
  dest = gm_ResolveId(dest);
  src = gm_ResolveId(src);
  int coin = gm_GetTownCoin(town);
  if (!coin) return 1;
  if (checked && dest != -1) {
    GebaeudeInst* g;
    ObjektInst* o;
    PlayerRecord* p;
    if (gm_FindById(&g, &o, &p, dest) == GM_FOUND_NONE) return 1;
  }
  bool ok = true;
  if (src != -1) ok = gm_SubObjekt(src, coin, amount);
  if (checked && !ok) return 1;
  if (dest != -1) {
    bool added = gm_AddObjekt(dest, coin, amount) != nullptr;
    if (checked && !added) {
      // The receiver exists, so only a full object table refuses it; then
      // the source's coin object still exists (an emptied one would have
      // freed a record) and the money goes back into it: none is lost.
      if (src != -1 && ok) gm_AddObjekt(src, coin, amount);
      return 1;
    }
  }
  return 0;
}

int gm_ExecFieldAdd(int32_t target, int width, int count, int offset, const void* values) {
  target = gm_ResolveId(target);
  GebaeudeInst* g;
  ObjektInst* o;
  PlayerRecord* p;
  int kind = gm_FindById(&g, &o, &p, target);
  unsigned char* rec = nullptr;
  int size = 0;
  if (kind == GM_FOUND_GEBAEUDE) rec = reinterpret_cast<unsigned char*>(g), size = sizeof *g;
  else if (kind == GM_FOUND_OBJEKT) rec = reinterpret_cast<unsigned char*>(o), size = sizeof *o;
  else if (kind == GM_FOUND_PLAYER) rec = reinterpret_cast<unsigned char*>(p), size = sizeof *p;
  else return 1;
  if ((width != 1 && width != 2 && width != 4) || count < 0 || offset < 0 ||
      offset + width * count > size) {
    err_Messagef("gm_ExecFieldAdd(): field %i (%i x %i bytes) outside the record of %i bytes", offset,
                 count, width, size);
    return 1;
  }
  const unsigned char* v = static_cast<const unsigned char*>(values);
  for (int i = 0; i < count; ++i) {
    unsigned char* f = rec + offset + i * width;
    if (width == 1) {
      *f = static_cast<unsigned char>(*f + v[i]);
    } else if (width == 2) {
      uint16_t a, b;
      memcpy(&a, f, 2);
      memcpy(&b, v + 2 * i, 2);
      a = static_cast<uint16_t>(a + b);
      memcpy(f, &a, 2);
    } else {
      uint32_t a, b;
      memcpy(&a, f, 4);
      memcpy(&b, v + 4 * i, 4);
      a += b;
      memcpy(f, &a, 4);
    }
  }
  return 0;
}
