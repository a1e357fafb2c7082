// The planting of a computer forest master: in odd hours, once an hour, a
// tree of one of the plot's goods goes into up to four free cells of the
// plantable layer of the forestry's floor. The cells go out as planting
// commands; the plant map changes only when they run.
#include <cstring>

#include "ai.h"
#include "ai_meister.h"
#include "cm.h"
#include "d3.h"
#include "d3fl.h"
#include "gm.h"
#include "lc_plants.h"
#include "lc_universe.h"

namespace {

enum { KIND_TREE = 23, PLANTS_PER_HOUR = 4, MARK_PLANTED = 0x20 };

struct Cell {
  int x, y, size;
};

// Whether a square of side size around (x, y) meets one planted this hour
// (their commands have not run yet, so the map does not know them).
bool meets(const Cell* cells, int n, int x, int y, int size) {
  for (int i = 0; i < n; ++i) {
    const int ax = x - size / 2, ay = y - size / 2;
    const int bx = cells[i].x - cells[i].size / 2, by = cells[i].y - cells[i].size / 2;
    if (ax < bx + cells[i].size && bx < ax + size && ay < by + cells[i].size && by < ay + size) return true;
  }
  return false;
}

int empty_plots(const PlantRecord* map) {
  int n = 0;
  for (int i = 0; i < GM_PLANT_RECORDS; ++i) n += map[i].stage == PFL_EMPTY;
  return n;
}

}  // namespace

const d3_Floor* ai_ForestFloor(const GebaeudeInst* g) {
  const int u = g ? init_BuildingEntry(g->Prot) : -1;
  if (u <= 0 || u >= D3_UNIVERSES || !d3_Universes[u].InUse || d3_Universes[u].Reserved) return nullptr;
  return static_cast<const d3_Floor*>(d3_Universes[u].Floor);
}

int ai_PlantableLayer(const d3_Floor* f) {
  int layer = -1;
  for (int i = 0; f && i < D3FL_SLOTS; ++i)
    if (strstr(f->TextureNames[i], "PFLANZBAR")) layer = i;
  return layer;
}

int ai_PlantForest(PlayerRecord* m, GebaeudeInst* g, const d3_Floor* f) {
  if (!m || !g) return 0;
  uint32_t& marks = ai_HourMarks(m);
  if (gm_Now.hour % 2 == 0) {
    marks &= ~static_cast<uint32_t>(MARK_PLANTED);
    return 0;
  }
  if (marks & MARK_PLANTED) return 0;
  marks |= MARK_PLANTED;
  PlantRecord* map = gm_GetPlantMap(g);
  const int layer = ai_PlantableLayer(f);
  const int n = ai_ProductPlan.count;
  if (!map || layer < 0 || !f->TextureIndex || f->Size <= 0 || n <= 0) return 0;
  int good = 0;
  for (int tries = 0; tries < 4 * n && !good; ++tries) {
    const int proto = ai_ProductPlan.e[ai_Random(n)].proto;
    if (gm_ObjKind(proto) == KIND_TREE) good = proto;
  }
  const PflanzenTyp* t = good ? pfl_FindPlantType(good) : nullptr;
  if (!t) return 0;
  int free_plots = empty_plots(map);
  Cell cells[PLANTS_PER_HOUR];
  int planted = 0;
  for (int y = 0; y < f->Size && planted < PLANTS_PER_HOUR && planted < free_plots; ++y)
    for (int x = 0; x < f->Size && planted < PLANTS_PER_HOUR && planted < free_plots; ++x) {
      if ((f->TextureIndex[y * f->Size + x] & D3FL_SLOT_MASK) != layer) continue;
      if (!pfl_CanPlant(map, x, y, t->size) || meets(cells, planted, x, y, t->size)) continue;
      if (cm_RequestSetPlant(g->GebID, x, y, t->id, 0, -1) < 0) return planted;
      cells[planted++] = {x, y, t->size};
    }
  return planted;
}
