// A working day played by two clients: each machine holds its own
// player's routine (as every machine spawns one at the session start) and
// moves the workers whose employer it simulates; the town's accident walk
// exists on both, each machine's own, and decides each worker on one
// machine only, from that machine's own generator. Client 0 drives the
// clock from the early morning through the working hours to the night.
#include <cstring>

#include "ai.h"
#include "ch.h"
#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "he_pool.h"
#include "he_session.h"
#include "he_workers.h"
#include "sim.h"

namespace duo_routine {

enum { kWorkers = 240, kShops = 5, kHomes = 2, kAccidents = 102, kRoutine = 58 };

uint16_t g_me = GM_NO_SLOT;
int current_player() { return g_me; }

// Scene positions of the buildings, alike on both machines: the houses at
// 0, the first workshops near them, the last one beyond the walking reach.
float g_pos[GM_GEB_INST + 1];
bool scene_pos(uint32_t h, float out[3]) {
  if (h == 0 || h > GM_GEB_INST) return false;
  out[0] = g_pos[h];
  out[1] = out[2] = 0.0f;
  return true;
}

GebaeudeInst* building(int type, uint16_t owner, float x) {
  int prots[GM_GEB_PROTS];
  if (gm_GetGebaeudeProtsOfType(type, prots) <= 0) return nullptr;
  GebaeudeInst* g = gm_CreateGebaeude(prots[0], owner);
  if (!g) return nullptr;
  if (owner != GM_NO_SLOT) gm_SetGebaeudeOwner(g, owner, owner);
  g->SceneObj = (uint32_t)(g - lpGebaeudeINST) + 1;
  g_pos[g->SceneObj] = x;
  return g;
}

PlayerRecord* person(int kind, int age, int sex) {
  const uint16_t s = gm_CreatePlayer(kind, -1, -1, age, nullptr, 0, 0, sex);
  if (s == GM_NO_SLOT) return nullptr;
  PlayerRecord* p = &gm_Players[s];
  p->VitInit = 300;
  p->VitMax = 900;
  p->VitMaxCross = 1000;
  p->VitCrossAge = 12;
  p->VitLoss = 30;
  return p;
}

struct World {
  PlayerRecord* workers[kWorkers];
  GebaeudeInst* shops[kShops];
};

// The same town on every client, made by hand in the same order: two
// human players, four computer masters with a workshop each, a workshop of
// the first player, two houses and 240 workers with figures at home, a third
// of the person table, so that the accident walk of one day meets many.
bool make_world(const duo_Context& ctx, World* w) {
  PlayerRecord* humans[2];
  for (int i = 0; i < 2; ++i) {
    humans[i] = person(6, 30, 0);
    if (!humans[i]) return false;
    humans[i]->Kind = (uint8_t)(ctx.index == i ? 6 : 7);
  }
  g_me = humans[ctx.index]->Slot;
  GebaeudeInst* homes[kHomes];
  for (int i = 0; i < kHomes; ++i)
    if (!(homes[i] = building(1, GM_NO_SLOT, 100.0f * (float)i))) return false;
  for (int i = 0; i < kShops; ++i) {
    PlayerRecord* boss = i == kShops - 1 ? humans[0] : person(2, 40, i & 1);
    if (!boss || !(w->shops[i] = building(5, boss->Slot, i == kShops - 2 ? 9000.0f : 1000.0f + 50.0f * (float)i)))
      return false;
  }
  for (int i = 0; i < kWorkers; ++i) {
    PlayerRecord* p = person(0, 20 + i, i & 1);
    ch_t* f = ch_Create();
    if (!p || !f) return false;
    p->Beruf = 1;
    p->Arbeitsplatz = gm_GebHandle(w->shops[i % kShops]);
    p->Wohnung = gm_GebHandle(homes[i % kHomes]);
    f->BuildingId = homes[i % kHomes]->GebID;
    f->RoomId = -1;
    p->Figur = ch_Handle(f);
    w->workers[i] = p;
  }
  return true;
}

// The figures go where their people were sent (the commands queue the
// walks; headless, the figures have no scene to walk through).
void arrive(World& w, bool at_work) {
  for (PlayerRecord* p : w.workers) {
    ch_t* f = p->Figur ? ch_FromHandle(p->Figur) : nullptr;
    const GebaeudeInst* g = gm_GebFromHandle(at_work ? p->Arbeitsplatz : p->Wohnung);
    if (f && g) f->BuildingId = g->GebID;
  }
}

void clock_to(int hour, int minute) {
  GameTime t = gm_Now;
  gm_SetTimeOfDay(&t, hour, minute, 0);
  duo_Wait(cm_RequestSetTime(&t));
}

int count(int type) {
  int n = 0;
  for (const Handlung& h : Handlungen) n += h.Typ == type;
  return n;
}

void report(const char* when, const World& w) {
  for (const PlayerRecord* p : w.workers)
    duo_Out("%s: worker %d alive %d vitality %d at work %d home %d", when, p->PlayerID, p->Alive, p->VitMod,
            (p->Flags456 & HE_ROUTINE_AT_WORK) ? 1 : 0, (p->Flags456 & HE_ROUTINE_HOME) ? 1 : 0);
}

// The other machine runs the clock commands while it waits in the first
// barrier, and what its actions post then comes after its marker: the
// second barrier covers that.
void settle() {
  duo_Barrier();
  duo_Barrier();
}

void run(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  gm_Svc.scene_pos = scene_pos;
  he_Svc.current_player = current_player;
  // The share of each machine, as the game's start message sets it.
  cm_HumanPlayers = ctx.players;
  // Each machine's own draws, the same in every run.
  sim_SeedDriverRandom(7001u + (uint32_t)ctx.index);
  gm_Now = {4, 6, 0, 0};  // spring: work from 8 to 20
  World w{};
  if (!make_world(ctx, &w)) return duo_Out("no world");
  duo_Barrier();
  // Whose workers each machine moves and decides.
  for (const PlayerRecord* p : w.workers)
    if (ai_IsLocalWorker(p)) duo_Note("mine %d", p->PlayerID);
  duo_Out("workers %d", kWorkers);
  // Every machine spawns its player's routine and, at its round screen,
  // its own accident walk.
  duo_Note("routine posted %d", he_SpawnSimPersonal());
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = kAccidents;
  r.Owner = gm_Players[g_me].PlayerID;
  r.Target = -1;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_PERSONAL;
  duo_Note("accidents posted %d", duo_Wait(cm_RequestCreateHE(&r)));
  duo_Barrier();
  duo_Note("routines here %d", count(kRoutine));
  duo_Note("accident walks here %d", count(kAccidents));
  duo_Barrier();
  // The morning: walks before seven, five minutes apart, then everybody
  // placed at eight.
  if (ctx.index == 0) {
    for (int m = 20; m <= 55; m += 5) clock_to(6, m);
    clock_to(8, 1);
  }
  settle();
  report("morning", w);
  duo_Barrier();
  arrive(w, true);
  duo_Barrier();
  // The working hours: the accident walk every half hour.
  if (ctx.index == 0)
    for (int k = 0; k < 16; ++k) clock_to(10 + k / 2, 1 + 30 * (k % 2));
  settle();
  report("day", w);
  for (const Handlung& h : Handlungen)
    if (h.Typ == kAccidents)
      duo_Note("walk at %d stride %d seen %d", he_GetI32(h.Data, 0), he_GetI32(h.Data, 4), he_GetI32(h.Data, 8));
  duo_Barrier();
  // The evening: walks home from eight, everybody placed after ten.
  if (ctx.index == 0) {
    for (int m = 1; m <= 56; m += 5) clock_to(20, m);
    clock_to(23, 1);
  }
  settle();
  report("night", w);
  duo_Note("routines left %d", count(kRoutine));
}

}  // namespace duo_routine

DUO_SCENARIO(routine_day) { duo_routine::run(ctx); }
