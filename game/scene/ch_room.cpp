// The figure side of the room set-up: which figures stand in a universe,
// where each belongs, and showing, placing and preparing them when their
// room is shown. Every entry names a figure by its handle and does nothing
// for a handle that names none.
#include "ch_room.h"

#include <cstring>

#include "ch.h"
#include "err.h"

int ch_ListFigures(int universe, uint32_t* out, int max) {
  if (universe < 0 || universe >= D3_UNIVERSES || !out || max < 0) {
    err_Messagef("ch_ListFigures(): universe %i or list of %i cannot be used", universe, max);
    return -1;
  }
  int n = 0;
  for (ch_t* f : ch_Characters) {
    if (n >= max) break;
    if (f && f->Mesh && f->Universe == &d3_Universes[universe]) out[n++] = ch_Handle(f);
  }
  return n;
}

int ch_GetFigurePlace(uint32_t figure, ch_FigurePlace* out) {
  ch_t* f = ch_FromHandle(figure);
  if (!f || !f->Mesh || !out) return 0;
  out->universe = f->Universe ? static_cast<int32_t>(f->Universe - d3_Universes) : -1;
  out->geb_id = f->BuildingId;
  out->room_id = f->RoomId;
  out->has_cart = f->Cart && f->Cart->Object ? 1 : 0;
  memcpy(out->pos, f->Mesh->Position, sizeof out->pos);
  return 1;
}

int ch_SetVisible(uint32_t figure, int on) {
  ch_t* f = ch_FromHandle(figure);
  if (!f || !f->Mesh) return 0;
  ch_SetVisible(f, on);
  return 1;
}

int ch_SnapToFloor(uint32_t figure, int flag) {
  ch_t* f = ch_FromHandle(figure);
  if (!f || !f->Mesh) return 0;
  // A figure off the supermap keeps its height; that is no failure here.
  ch_SnapToFloor(f, flag);
  return 1;
}

int ch_AttachBehind(uint32_t cart, uint32_t figure) {
  ch_t* c = ch_FromHandle(cart);
  ch_t* f = ch_FromHandle(figure);
  if (!c || !f || c == f || !c->Mesh || !f->Mesh || c->Universe != f->Universe) return 0;
  // The cart's draught figure stands one cart length behind the person,
  // facing the same way, and its cart follows it. The person does not take
  // the draught figure as its own transport: each figure frees what it
  // pulls, and the draught figure's mesh is its own.
  float m[16];
  d3_BuildWorldMatrix(f->Mesh, nullptr, 0, m);
  const float behind[3] = {m[12] - 70.0f * m[8], m[13] - 70.0f * m[9], m[14] - 70.0f * m[10]};
  d3_SetObjectRotation(c->Mesh, f->Mesh->Rotation);
  ch_SetPos(c, behind);
  ch_UpdateTransport(c, 1);
  return 1;
}

int ch_ClearCallbacksOfUniverse(int universe) {
  if (universe < 0 || universe >= D3_UNIVERSES) return 0;
  ch_ClearCallbacksOfUniverse(&d3_Universes[universe]);
  return 1;
}

int ch_PreloadAnimations(uint32_t figure, int count, const char (*names)[48]) {
  ch_t* f = ch_FromHandle(figure);
  if (!f || !f->Mesh || count < 0 || (count > 0 && !names)) return 0;
  for (int i = 0; i < count; ++i) {
    char name[48];
    memcpy(name, names[i], sizeof name);
    name[sizeof name - 1] = 0;
    if (name[0]) ch_PreloadAnimations(f, 1, static_cast<const char*>(name));
  }
  return 1;
}
