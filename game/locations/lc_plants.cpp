// Tree plots of the forestry.
#include "lc_plants.h"

#include <cstdio>
#include <cstring>

#include "d3.h"
#include "d3_scene.h"
#include "d3fl.h"
#include "err.h"
#include "gm.h"
#include "lc_scene.h"
#include "lc_session.h"
#include "lc_universe.h"

// Keeps plants as records in a fixed-size map and gives them 3D models on the floor of the current
// universe. A record holds the lasting state (id, kind, stage, tile); its model is disposable and
// is reloaded from the stage by pfl_ShowPlots whenever the scene handle no longer resolves. The
// functions taking a PlantRecord map expect the right universe to be current already. The
// overloads taking a GebaeudeInst fetch the building's map, and those that change models switch
// universes through InBuilding first.
const PflanzenTyp PflanzenTypen[] = {
    {439, "TANNE", 3, 1, 4},
    {440, "BUCHE", 5, 1, 4},
    {441, "EICHE", 5, 2, 8},
    {0, "", 0, 0, 0},
};

int32_t pfl_NextPlotId = 1;

namespace {

// The stage alone marks a record as free. Its other fields keep old values after clearing, so a
// search must test this before comparing them.
bool used(const PlantRecord& p) { return p.stage != PFL_EMPTY; }

template <class Pred>
PlantRecord* find_used(PlantRecord* map, Pred pred) {
  if (!map) return nullptr;
  for (int i = 0; i < GM_PLANT_RECORDS; ++i)
    if (used(map[i]) && pred(map[i])) return &map[i];
  return nullptr;
}

}  // namespace

const PflanzenTyp* pfl_FindPlantType(int id) {
  if (id <= 0) return nullptr;
  // The row with id 0 ends the table, so further kinds must stand before it.
  for (const PflanzenTyp* t = PflanzenTypen; t->id; ++t)
    if (t->id == id) return t;
  return nullptr;
}

PlantRecord* pfl_FindPlotAt(PlantRecord* map, int x, int y) {
  return find_used(map, [&](const PlantRecord& p) { return p.x == x && p.y == y; });
}

PlantRecord* pfl_FindPlotByObject(PlantRecord* map, const d3_Object* object) {
  if (!object) return nullptr;
  return find_used(map, [&](const PlantRecord& p) { return p.scene && init_SceneObject(p.scene) == object; });
}

PlantRecord* pfl_FindPlotById(PlantRecord* map, int32_t id) {
  return find_used(map, [&](const PlantRecord& p) { return p.id == id; });
}

// A plot reaches size / 2 tiles to either side of its centre: size 3 at x = 10 covers 9 to 11.
// Size 0 still covers the centre tile.
PlantRecord* pfl_FindPlotCovering(PlantRecord* map, int x, int y) {
  return find_used(map, [&](const PlantRecord& p) {
    int d = p.size / 2;
    return p.x - d <= x && x <= p.x + d && p.y - d <= y && y <= p.y + d;
  });
}

// Needs a free record as well as free ground, and tests each tile of the new square against the
// standing plots. Beside a size 3 plot at x = 10 in the same row, a size 5 plot fits at x = 14 (12
// to 16) but not at 13 (11 to 15).
int pfl_CanPlant(PlantRecord* map, int x, int y, int size) {
  if (!map || pfl_FindPlotAt(map, x, y)) return 0;
  bool has_empty = false;
  for (int i = 0; i < GM_PLANT_RECORDS && !has_empty; ++i) has_empty = !used(map[i]);
  if (!has_empty) return 0;
  int x0 = x - size / 2, y0 = y - size / 2;
  for (int ty = y0; ty < y0 + size; ++ty)
    for (int tx = x0; tx < x0 + size; ++tx)
      if (pfl_FindPlotCovering(map, tx, ty)) return 0;
  return 1;
}

void pfl_DropModel(PlantRecord* plot) {
  if (!plot || !plot->scene) return;
  d3_Object* o = init_SceneObject(plot->scene);
  // Cleared even when the handle resolves to nothing, so a stale handle does not stay in the
  // record.
  plot->scene = 0;
  if (!o) return;
  init_ForgetSceneHandle(o);
  d3_RemoveObject(o);
}

// Reuses the record centred on the tile, else takes the first free one; null when the map is full.
// Without autumn no model is loaded here: a kind starts at stage 1 and waits for pfl_ShowPlots,
// while type 0 frees the record and removes its model.
PlantRecord* pfl_SetPlot(PlantRecord* map, int x, int y, int type, int autumn) {
  if (!map) return nullptr;
  PlantRecord* plot = pfl_FindPlotAt(map, x, y);
  if (!plot) {
    for (int i = 0; i < GM_PLANT_RECORDS && !plot; ++i)
      if (!used(map[i])) plot = &map[i];
    if (!plot) return nullptr;
    plot->id = pfl_NextPlotId;
    // The counter stays at INT32_MAX, since going past it would overflow a signed integer.
    if (pfl_NextPlotId < INT32_MAX) ++pfl_NextPlotId;
    plot->stage = 0;
    plot->scene = 0;
  }
  plot->type = static_cast<uint16_t>(type);
  if (autumn) {
    pfl_DropModel(plot);
    init_SetPflanzenMap(plot, 1);
  } else {
    plot->v16 = -1;
    if (type) {
      plot->stage = 1;
    } else {
      plot->stage = PFL_EMPTY;
      pfl_DropModel(plot);
    }
  }
  plot->x = static_cast<uint8_t>(x);
  plot->y = static_cast<uint8_t>(y);
  const PflanzenTyp* t = pfl_FindPlantType(type);
  plot->size = t ? t->size : 0;
  return plot;
}

// Overwrites the scene handle, so a previous model must be dropped beforehand. On an unknown kind
// or a failed load the record stays as it was.
int init_SetPflanzenMap(PlantRecord* plot, int autumn) {
  if (!plot) return 0;
  const PflanzenTyp* t = pfl_FindPlantType(plot->type);
  if (!t) return 0;
  // Several stages can share a model: with divisor 2, stages 1 to 3 give model 1 and stage 8 gives
  // model 4. The lower limit catches 1 / 2 = 0.
  int model = plot->stage / (t->divisor ? t->divisor : 1);
  if (model < 1) model = 1;
  char path[160];
  snprintf(path, sizeof path, "vegetation/*pfl_%s_0%i%s.ogr", t->name, model, autumn ? "_FALL" : "");
  d3_Object* o = d3_LoadObjectGroup(path, nullptr, nullptr);
  if (!o) {
    err_Messagef("init_SetPflanzenMap(): Could not load 3D-Objekt-roup '%s'...", path);
    return 0;
  }
  char name[80];
  // Built in a separate buffer because snprintf must not read from the string it is writing; the
  // copy back is cut to the size of the object's name.
  snprintf(name, sizeof name, "%s_ID%i", o->Name, plot->id);
  snprintf(o->Name, sizeof o->Name, "%.*s", (int)sizeof o->Name - 1, name);
  o->PickMask = 1;
  if (d3_Floor* f = static_cast<d3_Floor*>(d3_CurFloor)) {
    int n = f->Size;
    // Heights are stored row by row; a tile beyond the floor takes height 0 instead of reading
    // outside the array.
    int h = plot->x < n && plot->y < n ? f->Heights[plot->y * n + plot->x] : 0;
    float p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = f->Origin[k] + plot->x * f->ColumnStep[k] + plot->y * f->RowStep[k] + h * f->HeightStep[k];
    d3_SetObjectPosition(o, p);
  }
  plot->scene = init_SceneHandle(o);
  if (o->DrawData) o->DrawData->Release = init_OnObjectDestroyed;
  return 1;
}

void pfl_GrowPlots(PlantRecord* map) {
  if (!map) return;
  for (int i = 0; i < GM_PLANT_RECORDS; ++i) {
    PlantRecord& p = map[i];
    if (!used(p)) continue;
    // Dropped before the stage moves on because the model depends on the stage; pfl_ShowPlots then
    // loads the matching one.
    pfl_DropModel(&p);
    const PflanzenTyp* t = pfl_FindPlantType(p.type);
    if (t && p.stage < t->max_stage) ++p.stage;
  }
  pfl_ShowPlots(map);
}

void pfl_ShowPlots(PlantRecord* map) {
  if (!map) return;
  for (int i = 0; i < GM_PLANT_RECORDS; ++i) {
    PlantRecord& p = map[i];
    if (!used(p)) continue;
    if (!init_SceneObject(p.scene)) {
      p.scene = 0;
      init_SetPflanzenMap(&p, 0);
    }
    if (d3_Object* o = init_SceneObject(p.scene)) d3_ShowObjectTree(o, 1);
  }
}

// The models stay loaded, so pfl_ShowPlots can bring them back without reading files.
void pfl_HidePlots(PlantRecord* map) {
  if (!map) return;
  for (int i = 0; i < GM_PLANT_RECORDS; ++i)
    if (used(map[i]))
      if (d3_Object* o = init_SceneObject(map[i].scene)) d3_ShowObjectTree(o, 0);
}

// ------------------------------------------------- the planting command

namespace {

// The forestry's universe made current while its plots' models change;
// false when its interior is not loaded.
struct InBuilding {
  int previous = d3_CurUniverse;
  bool switched = false;
  explicit InBuilding(const GebaeudeInst* g) {
    int u = g ? init_BuildingEntry(g->Prot) : -1;
    if (u > 0 && u < D3_UNIVERSES && d3_Universes[u].InUse && !d3_Universes[u].Reserved) {
      switched = u != previous;
      if (switched) d3_SelectUniverse(u);
      ok = true;
    }
  }
  ~InBuilding() {
    if (switched) d3_SelectUniverse(previous);
  }
  // Member initialisers run before the constructor's body, so this false does not undo the true
  // set there.
  bool ok = false;
};

}  // namespace

PlantRecord* pfl_GetPlot(GebaeudeInst* g, int x, int y) { return g ? pfl_FindPlotAt(gm_GetPlantMap(g), x, y) : nullptr; }

int pfl_PlotFree(GebaeudeInst* g, int x, int y, int size) {
  return g ? pfl_CanPlant(gm_GetPlantMap(g), x, y, size) : 0;
}

PlantRecord* pfl_SetPlot(GebaeudeInst* g, int x, int y, int type, int keep) {
  PlantRecord* map = g ? gm_GetPlantMap(g) : nullptr;
  if (!map) return nullptr;
  // Coordinates come from a command: a plot off the interior floor is refused.
  if (x < 0 || y < 0 || x > 255 || y > 255) return nullptr;
  {
    // The inner scope puts the previous universe back before the map is changed. With the interior
    // not loaded there is no floor to measure, and only the 0 to 255 limit of the byte-sized
    // coordinates applies.
    InBuilding in(g);
    if (in.ok) {
      if (const d3_Floor* f = static_cast<const d3_Floor*>(d3_CurFloor))
        if (x >= f->Size || y >= f->Size) return nullptr;
    }
  }
  // Marking a standing plant keeps it as it grew.
  if (keep) {
    PlantRecord* p = pfl_FindPlotAt(map, x, y);
    // Returns before the other pfl_SetPlot, which would set the stage back to 1.
    if (p && p->type == type) return p;
  }
  InBuilding in(g);
  return pfl_SetPlot(map, x, y, type, 0);
}

// Only drops the model; the next pfl_ShowPlots loads one for the record's current stage.
int init_SetPflanzenMap(GebaeudeInst* g, PlantRecord* plot, int) {
  if (!plot) return 0;
  InBuilding in(g);
  pfl_DropModel(plot);
  return 1;
}

// The value should lie above the ids in use, since pfl_FindPlotById returns the first match.
int pfl_SetPlantCounter(int32_t next) {
  if (next <= 0) return 0;
  pfl_NextPlotId = next;
  return 1;
}

int pfl_GrowAllGardens() {
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    PlantRecord* map = g->Prot == 30 ? gm_GetPlantMap(g) : nullptr;
    if (!map) continue;
    // Lives for one pass of the loop, so the previous universe is current again before the next
    // building is looked at.
    InBuilding in(g);
    if (in.ok) {
      pfl_GrowPlots(map);
      continue;
    }
    // An interior not loaded has no models: only the stages move on.
    for (int k = 0; k < GM_PLANT_RECORDS; ++k) {
      PlantRecord& p = map[k];
      const PflanzenTyp* t = p.stage != PFL_EMPTY ? pfl_FindPlantType(p.type) : nullptr;
      // Same limit as in pfl_GrowPlots; the two must agree, or plants would grow differently
      // depending on whether the interior is loaded.
      if (t && p.stage < t->max_stage) ++p.stage;
    }
  }
  return 1;
}
