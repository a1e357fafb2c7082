// The town's side of the ambient animals: the season of the game clock, a
// random house door for dogs and cats, and the detail setting that bounds
// their number. The animals are local to each machine, so the door is drawn
// from the machine's own generator.
#include "anm.h"
#include "ch_game.h"
#include "d3.h"
#include "gm.h"
#include "lc_room.h"
#include "lc_universe.h"
#include "tb.h"

namespace {

int season() { return gm_GetSeason(&gm_Now); }

int find_door(float out[3]) {
  if (!lpGebaeudeINST || !out) return 0;
  d3_Object* found[256];
  int n = 0;
  for (int i = 0; i < GM_GEB_INST && n < 256; ++i) {
    const GebaeudeInst& g = lpGebaeudeINST[i];
    if (!g.Prot || gm_IsSpecialGebaeudeType(gm_GebTyp(&g)) || gm_IsMarktplatz(gm_GebTyp(&g))) continue;
    if (d3_Object* o = init_SceneObject(g.SceneObj)) found[n++] = o;
  }
  if (!n) return 0;
  d3_Object* o = found[LocalRandomInt(n)];
  d3_Object* door = d3_FindObject(o, D3_MASK_ALL, nullptr, "dummy_TUER");
  const d3_Object* at = door ? door : o;
  d3_GetWorldPosition(at, at->Position, out);
  return 1;
}

}  // namespace

void ch_UpdateAnimals() {
  anm_Town.Season = season;
  anm_Town.FindDoor = find_door;
  anm_Details = init_Opt.details;
  anm_Update();
}
