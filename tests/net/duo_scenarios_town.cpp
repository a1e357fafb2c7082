// The yearly town passes played by two clients: client 0 drives the game
// (ages the persons, collects taxes, pays salaries, updates the wealth
// trend and the town state, settles an estate and a bankruptcy, places a
// worker); client 1 only keeps its tax statistics. Both end alike.
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "gm_estate.h"
#include "gm_sim_later.h"
#include "sim.h"
#include "tb.h"

namespace {

sim_Law g_laws[SIM_LAWS];

void town_services() {
  for (auto& l : g_laws) l = sim_Law{0, 100, 10, 4, 0};
  g_laws[2].value = 2;
  g_laws[5].value = 4;
  g_laws[8].value = 10;
  g_laws[10].value = 5;
  g_laws[11].value = 3;
  g_laws[12].value = 2;
  g_laws[14].value = 4;
  sim_ResetServices();
  sim_Svc.law = [](int i, sim_Law* out) {
    if (i < 0 || i >= SIM_LAWS) return false;
    *out = g_laws[i];
    return true;
  };
  sim_Svc.has_zunfthaus = [](int group) { return group == 1; };
  sim_Svc.office = [](int code, int* pay, int* level) {
    if (!code) return false;
    *pay = 10;
    *level = 2;
    return true;
  };
  sim_Svc.message = [](int32_t, const char*, int, const char*) { return 0; };
  sim_Svc.network_step = duo_Step;
  sim_Svc.seize = [](PlayerRecord*, int32_t, int) { return 0; };
  sim_Svc.supermap_size = [] { return 0; };
  sim_Reset();
}

PlayerRecord* person(int kind, int age, int sex, int32_t money) {
  uint16_t s = gm_CreatePlayer(kind, -1, -1, age, nullptr, 0, 0, sex);
  if (s == GM_NO_SLOT) return nullptr;
  PlayerRecord* p = &gm_Players[s];
  p->VitInit = 300;
  p->VitMax = 900;
  p->VitMaxCross = 1000;
  p->VitCrossAge = 12;
  p->VitLoss = 30;
  if (money > 0) gm_ExecMoveMoney(p->PlayerID, -1, 0, money, false);
  return p;
}

struct World {
  PlayerRecord *town, *master, *wife, *old, *dead, *heir, *bankrupt, *jobless;
  GebaeudeInst *hall, *smithy, *estate_shop, *best, *lesser1, *lesser2;
};

// The same world on every client, made by hand in the same order.
World make_world() {
  World w{};
  w.town = person(2, 50, 0, 0);
  gm_StadtHerr = w.town->PlayerID;
  w.hall = gm_CreateGebaeude(36, w.town->Slot);
  w.master = person(3, 40, 0, 200000);
  w.master->Amt = 5;
  w.master->Zunft = 3;
  w.master->Stats[1] = 40000;
  w.master->Stats[2] = 5000;
  w.master->Wealth = 100000;
  w.master->Beruf = 50;
  w.smithy = gm_CreateGebaeude(41, w.master->Slot);
  GebaeudeInst* house = gm_CreateGebaeude(4, w.master->Slot);
  w.master->Wohnung = gm_GebHandle(house);
  w.wife = person(3, 30, 1, 10000);
  w.wife->Spouse = w.master->PlayerID;
  w.master->Spouse = w.wife->PlayerID;
  w.wife->Wohnung = gm_GebHandle(house);
  w.wife->BirthProgress = 1.5f;
  w.old = person(3, 80, 0, 1000);
  w.old->VitMod = -899;
  GebaeudeInst* homes[3];
  for (GebaeudeInst*& h : homes) h = gm_CreateGebaeude(1, w.town->Slot);
  for (int i = 0; i < 12; ++i) {
    PlayerRecord* t = person(0, 20 + i, i % 2, 50 + 10 * i);
    t->Stats[1] = 1000 + 100 * i;
    sim_AssignResidence(t, homes[i % 3]);
    if (i < 4) t->Arbeitsplatz = gm_GebHandle(w.smithy);
  }
  w.jobless = person(0, 25, 0, 10);
  w.dead = person(5, 70, 0, 30000);
  w.heir = person(3, 45, 1, 5000);
  w.estate_shop = gm_CreateGebaeude(26, w.dead->Slot);
  w.bankrupt = person(4, 50, 0, 100);
  w.lesser1 = gm_CreateGebaeude(23, w.bankrupt->Slot);
  w.best = gm_CreateGebaeude(25, w.bankrupt->Slot);
  w.lesser2 = gm_CreateGebaeude(24, w.bankrupt->Slot);
  return w;
}

int32_t cash(PlayerRecord* p) { return p ? gm_GetPlayerCash(p) : -1; }

}  // namespace

DUO_SCENARIO(town_year) {
  town_services();
  World w = make_world();
  bool driver = ctx.index == 0;
  duo_Barrier();
  if (driver) {
    // A worker for the smithy: the first town person without a job.
    duo_Note("employ %d", duo_Wait(cm_RequestEmployChr(w.smithy->GebID, 0, 17, 0)));
    duo_Barrier();
    // The other client counts its tax statistics from the incomes before
    // this pass's commands clear them; it has done so once its marker of
    // this second barrier has run here. Posting right after the first one
    // could let them run on the other client in the step that completes
    // its barrier, ahead of its count.
    duo_Barrier();
    sim_CountWealth();
    sim_RoundUpdateAll();
    sim_UpdateWealthTrend();
    sim_YearlyTaxPass(3);
    sim_CollectTaxes();
    sim_PayAllSalaries();
    gm_ExecErbschaft(w.dead, w.heir);
    duo_Note("bankrupt %d lost %d", gm_CheckBankrott(w.bankrupt, -1000000) ? 1 : 0,
             gm_ExecBankrott(w.bankrupt, nullptr, 0, false));
    sim_Update();
    sim_RoundCatastrophes(2);
  } else {
    duo_Barrier();
    sim_YearlyTaxPass(2);
    duo_Barrier();
  }
  duo_Barrier();
  for (int k = 0; k < 5; ++k) duo_Out("tax kind %d total %d", k + 1, sim_TaxStatistics[k][SIM_TAX_YEARS - 1]);
  duo_Out("master cash %d age %d trend %.4f", cash(w.master), w.master->Age, static_cast<double>(w.master->WealthTrend));
  int children = 0;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Mother == w.wife->PlayerID) ++children;
  duo_Out("births %d old alive %d", children, w.old->Alive);
  duo_Out("estate shop owner %d heir cash %d heir kind %d", w.estate_shop->Owner == w.heir->Slot ? 1 : 0, cash(w.heir),
          w.heir->Kind);
  duo_Out("bankrupt keeps best %d lost %d %d", w.best->Owner == w.bankrupt->Slot ? 1 : 0,
          w.lesser1->Owner == w.town->Slot ? 1 : 0, w.lesser2->Owner == w.town->Slot ? 1 : 0);
  int workers = 0;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Arbeitsplatz == gm_GebHandle(w.smithy)) ++workers;
  duo_Out("smithy workers %d", workers);
  duo_Out("town people %d possible %.3f actual %.3f", sim_Stats.town_people, static_cast<double>(sim_PossiblePopulation),
          static_cast<double>(sim_ActualPopulation));
  duo_Out("catastrophes enabled %d threshold %.2f", sim_Catastrophes.enabled,
          static_cast<double>(sim_Catastrophes.threshold));
}
