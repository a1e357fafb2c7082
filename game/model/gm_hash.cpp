// The hash of the whole game model that two machines compare after the same
// commands. Every shared table goes in, in a fixed order; the bytes of
// floats go in as they are, so a difference in the last bit shows.
#include <cstring>

#include "gm.h"
#include "gm_hash.h"
#include "gm_market.h"
#include "gs.h"
#include "sim.h"
#include "he_pool.h"
#include "tb.h"

namespace {

enum { KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7 };

void add_families(gm_Hasher& m) {
  static Dynastie families[GM_DYNASTIES];
  memcpy(families, gm_Dynastien, sizeof families);
  for (Dynastie& d : families) gm_HashedFamily(&d);
  m.add(families, sizeof families);
}

// The objects as every machine holds them.
void add_objects(gm_Hasher& m) {
  static ObjektInst objects[GM_OBJ_INST];
  if (lpObjekteINST) {
    memcpy(objects, lpObjekteINST, sizeof objects);
    for (ObjektInst& o : objects) gm_HashedObject(&o);
  }
  m.table(lpObjekteINST ? objects : nullptr, sizeof(ObjektInst) * GM_OBJ_INST);
}

// The persons as every machine holds them, then the families.
void add_persons(gm_Hasher& m) {
  for (const PlayerRecord& p : gm_Players) {
    PlayerRecord c;
    memcpy(&c, &p, sizeof c);
    gm_HashedPerson(&c);
    m.add(&c, sizeof c);
  }
  add_families(m);
}

}  // namespace

// The family records as every machine shares them: the town camera's zoom,
// position and rotation (bytes 128 to 143 and 148 to 159) are where this
// machine's own camera left the town for the family, so they stay out.
void gm_HashedFamily(Dynastie* d) {
  enum { kCameraZoomAndPosition = 128, kCameraPositionEnd = 144, kCameraRotation = 148, kCameraRotationEnd = 160 };
  static_assert(kCameraRotationEnd <= sizeof(Dynastie));
  uint8_t* c = reinterpret_cast<uint8_t*>(d);
  memset(c + kCameraZoomAndPosition, 0, kCameraPositionEnd - kCameraZoomAndPosition);
  memset(c + kCameraRotation, 0, kCameraRotationEnd - kCameraRotation);
}

void gm_HashedPerson(PlayerRecord* c) {
  if (c->Kind == KIND_REMOTE_HUMAN) c->Kind = KIND_LOCAL_HUMAN;
  // The reference to the person's work action is kept by the machines
  // that hold the action (a workshop's production lives on its owner's
  // machine alone); the activity type beside it is what all of them share.
  c->Handlung = 0;
  // The figure handle is the slot of this machine's figure table, which
  // each machine fills in the order its scene makes and drops figures;
  // whether the person has a figure is what the machines share.
  c->Figur = c->Figur != 0;
}

// A chimney's smoke is a script of this machine's, its id this machine's
// count; the scene object's handle is where this machine's scene put the
// building's object when it made it: the buildings go in with neither,
// only with whether the building has its object.
void gm_HashedBuilding(GebaeudeInst* g) {
  g->Rauch = -1;
  g->SceneObj = g->SceneObj != 0;
}

// A cart's figure handle is a slot of this machine's figure table too.
void gm_HashedObject(ObjektInst* o) { o->Figur = o->Figur != 0; }

uint64_t gm_HashModel() {
  gm_Hasher m;
  m.table(lpGebaeudePROT, sizeof(GebaeudeProt) * GM_GEB_PROTS);
  m.table(lpObjektePROT, sizeof(ObjektProt) * GM_OBJ_PROTS);
  {
    static GebaeudeInst buildings[GM_GEB_INST];
    if (lpGebaeudeINST) {
      memcpy(buildings, lpGebaeudeINST, sizeof buildings);
      for (GebaeudeInst& g : buildings) gm_HashedBuilding(&g);
    }
    m.table(lpGebaeudeINST ? buildings : nullptr, sizeof(GebaeudeInst) * GM_GEB_INST);
  }
  add_objects(m);
  add_persons(m);
  m.add(gm_Opinion, sizeof gm_Opinion);
  m.add(gm_OpinionMemory, sizeof gm_OpinionMemory);
  m.add(gm_Markt, sizeof gm_Markt);
  m.add(gm_TownInfo, sizeof gm_TownInfo);
  m.add(gm_WaehrungFaktor, sizeof gm_WaehrungFaktor);
  m.add(gm_GruppenBetrieb, sizeof gm_GruppenBetrieb);
  m.add(gm_ObjektBetrieb, sizeof gm_ObjektBetrieb);
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    const PlantRecord* plants = lpGebaeudeINST[i].Prot ? gm_GetPlantMap(&lpGebaeudeINST[i]) : nullptr;
    if (plants) m.add(plants, sizeof(PlantRecord) * GM_PLANT_RECORDS);
  }
  int32_t coins[GM_TOWNS];
  for (int t = 0; t < GM_TOWNS; ++t) coins[t] = gm_GetTownCoin(t);
  m.add(coins, sizeof coins);
  const int32_t scalars[] = {gm_LiveObjekte, gm_NextId, gm_LivePlayers, gm_FamilyCounter,
                             gm_DynastyCount, gm_CurrentTown, gm_StadtHerr,
                             static_cast<int32_t>(RandomGetSeed()), gm_LastCreated.person,
                             gm_LastCreated.building, gm_LastCreated.object};
  m.add(scalars, sizeof scalars);
  m.add(&gm_Now, sizeof gm_Now);
  // Crimes and evidence change by command too.
  m.add(gs_Straftaten, sizeof gs_Straftaten);
  m.add(gs_Beweise, sizeof gs_Beweise);
  m.add(&gs_StraftatCounter, sizeof gs_StraftatCounter);
  // The town simulation's shared state (what command 65 and 86 and the
  // crime commands set). The tax statistics are left out: each machine adds
  // them up in its own year's pass, at its own place of the command order,
  // for the statistics panel alone.
  m.add(&sim_Stats, sizeof sim_Stats);
  const float pop[3] = {sim_GrowthRate, sim_ActualPopulation, sim_PossiblePopulation};
  m.add(pop, sizeof pop);
  m.add(&sim_LastUpdate, sizeof sim_LastUpdate);
  m.add(&sim_Catastrophes, sizeof sim_Catastrophes);
  m.add(sim_History, sizeof sim_History);
  m.add(sim_AverageTalents, sizeof sim_AverageTalents);
  for (const TownCell& c : sim_Grid) {
    const int32_t cell[4] = {c.nb_crime, c.crime, c.count, c.mean_value};
    m.add(cell, sizeof cell);
  }
  // The law values and the shared actions (command 70, commands 28 and 29).
  for (const Gesetz& g : gs_Gesetze) m.add(&g.value, sizeof g.value);
  const uint64_t pool = he_HashPool();
  m.add(&pool, sizeof pool);
  return m.h;
}

// The tables one at a time, each as it goes into the model's hash, so that
// two machines whose models differ can tell where.
uint64_t gm_HashPersons() {
  gm_Hasher m;
  add_persons(m);
  return m.h;
}

uint64_t gm_HashBuildings() {
  gm_Hasher m;
  if (!lpGebaeudeINST) {
    m.table(nullptr, 0);
    return m.h;
  }
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst g;
    memcpy(&g, &lpGebaeudeINST[i], sizeof g);
    gm_HashedBuilding(&g);
    m.add(&g, sizeof g);
    const PlantRecord* plants = g.Prot ? gm_GetPlantMap(&lpGebaeudeINST[i]) : nullptr;
    if (plants) m.add(plants, sizeof(PlantRecord) * GM_PLANT_RECORDS);
  }
  return m.h;
}

uint64_t gm_HashObjects() {
  gm_Hasher m;
  add_objects(m);
  return m.h;
}

uint64_t gm_HashMarkets() {
  gm_Hasher m;
  m.add(gm_Markt, sizeof gm_Markt);
  m.add(gm_WaehrungFaktor, sizeof gm_WaehrungFaktor);
  return m.h;
}
