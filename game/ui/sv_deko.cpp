// The decorations of a residence room: scene objects that stand for object
// prototypes of kind 33. Only the room whose scene is shown changes; there
// every decoration is hidden and those named by the five numbers shown.
#include "d3.h"
#include "gm.h"
#include "lc.h"
#include "lc_universe.h"
#include "sv_game.h"

namespace {

constexpr int kDekoKind = 33;
constexpr int kMaxDeko = 64;

struct Collected {
  d3_Object* objects[kMaxDeko];
  int prots[kMaxDeko];
  int count;
};

// The object prototype a scene object of a room stands for, -1 none.
int prot_of(const d3_Object* o) {
  if (o->OwnerTag < LC_TAG_ROOM || o->OwnerTag >= LC_TAG_BUILDING) return -1;
  return static_cast<int>(o->OwnerTag - LC_TAG_ROOM);
}

signed char collect(d3_Object* o, void* arg) {
  Collected& c = *static_cast<Collected*>(arg);
  if (c.count >= kMaxDeko) return 0;
  const int prot = prot_of(o);
  if (prot >= 0 && gm_ObjKind(prot) == kDekoKind) {
    c.objects[c.count] = o;
    c.prots[c.count++] = prot;
  }
  return 1;
}

}  // namespace

int sv_ShowDekoObjekte(int32_t geb_id, int32_t room_obj_id, const int deko[5]) {
  if (!deko || !lc_CurGebaeude || !lc_CurRaum) return 0;
  if (lc_CurGebaeude->GebID != geb_id || lc_CurRaum->ObjID != room_obj_id) return 0;
  Collected c{};
  d3_WalkObjects(nullptr, nullptr, D3_MASK_MESH | D3_MASK_HIDDEN, collect, &c);
  int shown = 0;
  for (int i = 0; i < c.count; ++i) {
    bool wanted = false;
    for (int k = 0; k < 5 && !wanted; ++k) wanted = deko[k] != 0 && deko[k] == c.prots[i];
    d3_ShowObject(c.objects[i], wanted ? 1 : 0);
    shown += wanted;
  }
  return shown;
}
