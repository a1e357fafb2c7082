// A small world for the savegame tests: towns, persons of several kinds with
// families, buildings with contents, a garden with plots, nested objects,
// markets, opinions and commands waiting in the queue; a hash of every table
// that a savegame stores; and stand-ins for the sections of the modules that
// are not built yet, each writing a marker word that its reader checks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cm.h"
#include "gm.h"
#include "gm_hash.h"
#include "gm_market.h"
#include "lc_stadt.h"
#include "ls.h"
#include "vfs.h"

namespace lsw {

template <int Sec>
int save_marker(t_vfs_file* f) {
  int32_t v = 0x5EC70000 + Sec;
  return vfs_fwrite(&v, 1, 4, f) == 4;
}
template <int Sec>
int load_marker(t_vfs_file* f) {
  int32_t v = 0;
  return vfs_fread(&v, 1, 4, f) == 4 && v == 0x5EC70000 + Sec;
}
inline int s_commits = 0;
inline void commit_marker() { s_commits++; }

template <int... S>
void install(std::integer_sequence<int, S...>) {
  ((ls_Owned[S].save = save_marker<S>, ls_Owned[S].load = load_marker<S>,
    ls_Owned[S].commit = commit_marker),
   ...);
}
// Every owned section becomes a marker word.
inline void InstallStandIns() { install(std::make_integer_sequence<int, LS_SEC_COUNT>{}); }

// Every table a savegame stores, as it is in memory; a world file holds no
// opinions.
inline uint64_t ModelHash(bool with_opinions = true) {
  gm_Hasher m;
  m.add(lpGebaeudeINST, sizeof(GebaeudeInst) * GM_GEB_INST);
  m.add(lpObjekteINST, sizeof(ObjektInst) * GM_OBJ_INST);
  for (int i = 0; i < GM_GEB_INST; ++i)
    if (const PlantRecord* pm = gm_GetPlantMap(&lpGebaeudeINST[i]))
      m.add(pm, sizeof(PlantRecord) * GM_PLANT_RECORDS);
  m.add(gm_Players, sizeof gm_Players);
  m.add(gm_Dynastien, sizeof gm_Dynastien);
  if (with_opinions) {
    m.add(gm_Opinion, sizeof gm_Opinion);
    m.add(gm_OpinionMemory, sizeof gm_OpinionMemory);
  }
  m.add(gm_Markt, sizeof gm_Markt);
  m.add(init_StadtRecords, sizeof init_StadtRecords);
  m.add(rd_BKSizes, sizeof rd_BKSizes);
  const int32_t scalars[] = {gm_NextId, gm_LiveObjekte, gm_LivePlayers, gm_FamilyCounter,
                             gm_DynastyCount, gm_CurrentTown, gm_StadtHerr, rd_BKSizeCount};
  m.add(scalars, sizeof scalars);
  m.add(&gm_Now, sizeof gm_Now);
  return m.h;
}

struct World {
  int32_t owner_id = -1;
  uint16_t owner_slot = GM_NO_SLOT;
  GebaeudeInst* home = nullptr;
  GebaeudeInst* garden = nullptr;
  int32_t chest_id = -1;
};

// The world; the model tables must be loaded (demo tables).
inline World BuildWorld() {
  World w;
  gm_Now = {3, 9, 30, 12};
  StadtRecord& t = init_StadtRecords[0];
  memset(init_StadtRecords, 0, sizeof init_StadtRecords);
  snprintf(t.Name, sizeof t.Name, "Testburg");
  t.KartenPosition[0] = 310;
  t.KartenPosition[1] = 122;
  t.MaxPlayer = 4;
  t.HistorieStart = 1400;
  t.HistorieEnde = 1520;
  t.Waehrung = 468;
  for (int i = 0; i < 10; ++i) {
    t.Einwohner[i][0] = 1400 + 10 * i;
    t.Einwohner[i][1] = 3000 + 100 * i;
    t.Prunk[i][0] = 1400 + 10 * i;
    t.Prunk[i][1] = 50 + i;
  }
  t.Regen[1] = 25;
  t.Privilegien[3] = 7;
  t.Umland[2] = {14, 3, {341, 342, 0, 0, 0, 0, 0, 0}};
  t.Gesetze[0] = 1;
  t.Gesetze[207] = 9;
  t.KartenOffset[0] = -5;
  t.KartenOffset[1] = 8;
  snprintf(init_StadtRecords[1].Name, 32, "Nachbarheim");
  init_StadtRecords[1].Waehrung = 469;
  rd_BKSizeCount = 2;
  memset(rd_BKSizes, 0, sizeof rd_BKSizes);
  snprintf(rd_BKSizes[0].Name, 64, "bk_HANDWERK");
  rd_BKSizes[0].Max[0] = 12.5f;
  snprintf(rd_BKSizes[1].Name, 64, "bk_WOHNEN");
  rd_BKSizes[1].Min[2] = -3.0f;

  for (int m = 0; m < GM_TOWNS; ++m) {
    // The goods' makers stay as the market set-up derived them from the
    // tables: they are not stored, and every machine derives the same.
    MarktRecord& r = gm_Markt[m];
    r.Population = 3000 + m;
    r.PopulationFactor = 1000;
    r.Splendour = 40 + m;
    r.SplendourFactor = 1000;
    for (int i = 0; i < GM_MARKET_GOODS; ++i) {
      MarktWare& e = r.Goods[i];
      e.ObjProt = static_cast<uint16_t>(341 + i);
      e.Available = (i + m) & 1;
      e.Demand = 1.5f + i;
      e.TableValue = 40 * (i % 3);
      e.Stock = 100.25f * (i + 1);
      e.Reference = 90.0f;
      e.ProdElsewhere = 15;
      e.ProdTown = i;
      e.Price = 12.75f + m;
      e.Stand = static_cast<uint16_t>(146 + i % 6);
      e.TradeValue = -2.5f;
    }
  }

  // The owner's family and a worker family.
  w.owner_slot = gm_CreatePlayer(6, -1, -1, 30, nullptr, 51, 0, 0);
  PlayerRecord& owner = gm_Players[w.owner_slot];
  w.owner_id = owner.PlayerID;
  gm_StadtHerr = owner.PlayerID;
  snprintf(owner.FirstName, 16, "Konrad");
  owner.Wappen = 1342 + 7;
  uint16_t wife = gm_CreatePlayer(5, -1, -1, 27, nullptr, 0, 0, 1);
  gm_Players[wife].Spouse = owner.PlayerID;
  owner.Spouse = gm_Players[wife].PlayerID;
  gm_CreatePlayer(8, owner.PlayerID, gm_Players[wife].PlayerID, 3, nullptr, 0, 0, 2);
  uint16_t judge0 = gm_CreatePlayer(12, -1, -1, 50, nullptr, 0, 0, 0);
  gm_Players[judge0].Stand = 0;
  uint16_t judge1 = gm_CreatePlayer(12, -1, -1, 52, nullptr, 0, 0, 0);
  gm_Players[judge1].Stand = 1;
  gm_CreatePlayer(11, -1, -1, 20, nullptr, 0, 0, 0);
  for (int i = 0; i < 5; ++i) gm_CreatePlayer(1, -1, -1, 18 + i, nullptr, 0, 0, i & 1);

  w.home = gm_CreateGebaeude(4, w.owner_slot);
  GebaeudeInst* shop = gm_CreateGebaeude(41, w.owner_slot);
  w.garden = gm_CreateGebaeude(30, GM_NO_SLOT);
  gm_CreateGebaeude(20, GM_NO_SLOT);
  if (w.home) owner.Wohnung = gm_GebHandle(w.home);
  if (shop) {
    owner.Arbeitsplatz = gm_GebHandle(shop);
    shop->Arbeitstempo = 3;
    shop->Preisfaktor = 1.25f;
    snprintf(shop->Name, 32, "Schmiede am Tor");
  }
  if (PlantRecord* pm = gm_GetPlantMap(w.garden)) {
    pm[0] = {};
    pm[0].id = 77;
    pm[0].x = 3;
    pm[0].y = 4;
    pm[0].type = 2;
    pm[0].size = 5;
    pm[0].stage = 1;
    pm[0].v16 = 12;
  }
  // Money on the owner, a chest with goods inside goods in the home.
  gm_CreateObjekt(owner.PlayerID, 468, 250);
  if (w.home) {
    if (ObjektInst* chest = gm_CreateObjekt(w.home->GebID, 42, 1)) {
      w.chest_id = chest->ObjID;
      gm_CreateObjekt(chest->ObjID, 341, 5);
      gm_CreateObjekt(chest->ObjID, 342, 9);
      chest->Zustand = 80;
      chest->Werte[5] = 3;
    }
    gm_CreateObjekt(w.home->GebID, 343, 2);
  }

  for (int a = 0; a < 40; ++a)
    for (int b = 0; b < 40; ++b) gm_OpinionMemory[a][b] = static_cast<int8_t>(a - b);
  gm_Opinion[700][3] = -77;
  gm_Opinion[300][600] = 42;

  // A command waiting for execution and one waiting to be sent.
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = CM_OK;
  c.Slot = 4;
  c.Count = 11;
  c.Length = static_cast<uint16_t>(cm_GetCommandSize(&c));
  cm_QueueIncoming(&c);
  cm_RequestStates[4] = cm_RequestState{CM_PENDING, CM_RESULT_GEBAEUDE, 4, shop ? shop->GebID : -1};
  cm_RequCount = 12;
  gm_LastCreated = {owner.PlayerID, shop ? shop->GebID : -1, w.chest_id};
  return w;
}

}  // namespace lsw
