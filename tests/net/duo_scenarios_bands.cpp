// Rounds of a small town with a guard house, a thieves' hideout and a
// robbers' camp, each held by a computer family and run by a computer
// master with four men, among houses of other holders. The clock runs from
// 6:00 to 23:00 in half-hour steps, then the round ends; each round prints
// how many of each errand the masters posted. The bands already hold spy
// reports on each other's buildings, as after an earlier spying. One
// client alone or two through the server: each master thinks on the
// machine its holder's PlayerID chooses, and both end with one model.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai.h"
#include "ai_meister.h"
#include "ai_open.h"
#include "ai_wache.h"
#include "cm.h"
#include "cm_queue.h"
#include "duo.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "he.h"
#include "sim.h"
#include "vfs.h"

namespace duo_bands {

enum { GUARD = 44, HIDEOUT = 11, CAMP = 39, HOUSE = 1, CMD_CREATE_HE = 28, ERRANDS = 9 };

// The errands counted, in the order of the printed line.
constexpr int kErrands[ERRANDS] = {AI_HE_SPIONAGE, AI_HE_ANGRIFF, AI_HE_EINBRUCH, AI_HE_ENTFUEHREN, AI_HE_TASCHENDIEB,
                                   AI_HE_UEBERFALL, AI_HE_SCHUTZGELD, AI_HE_STREIFE, AI_HE_PRUEFUNG};
int g_count[ERRANDS];
cm_ExecFn g_create = nullptr;

// Every machine runs every action request: each counts them alike.
int counting_create(cm_Command* c, cm_RequestState* st) {
  const uint8_t type = cm_RecvBuffer[4];
  for (int i = 0; i < ERRANDS; ++i) g_count[i] += type == kErrands[i];
  return g_create ? g_create(c, st) : 0;
}

PlayerRecord* person(int kind, GebaeudeInst* work, int beruf, int klasse) {
  uint16_t s = gm_CreatePlayer(kind, -1, -1, 30, nullptr, 0, 0, 0);
  if (s == GM_NO_SLOT) return nullptr;
  PlayerRecord* p = &gm_Players[s];
  p->Kind = static_cast<uint8_t>(kind);
  p->Beruf = static_cast<uint8_t>(beruf);
  p->ArbeiterKlasse = static_cast<uint8_t>(klasse);
  if (work) p->Arbeitsplatz = gm_GebHandle(work);
  if (beruf) ai_ResetMeisterState(p);
  return p;
}

GebaeudeInst* band(int prot, int men) {
  PlayerRecord* holder = person(5, nullptr, 0, 0);
  if (!holder) return nullptr;
  gm_CreateObjekt(holder->PlayerID, gm_GetTownCoin(0), 80000);
  GebaeudeInst* g = gm_CreateGebaeude(prot, holder->Slot);
  if (!g) return nullptr;
  gm_SetGebaeudeOwner(g, holder->Slot, holder->Slot);
  gm_InitLagerSlots(g);
  const GebaeudeProt* gp = gm_GebProt(prot);
  if (!gp || !person(2, g, gp->Berufe[0], 0)) return nullptr;
  for (int i = 0; i < men; ++i) person(0, g, 0, gp->ArbeiterKlasse[0]);
  return g;
}

// A town of 8 x 8 cells of 8 supermap points each, one metre a point;
// a building's scene object number is its place: x = cell column * 8 + 4.
bool scene_pos(uint32_t obj, float out[3]) {
  if (!obj) return false;
  out[0] = static_cast<float>((obj - 1) % 64);
  out[1] = 0.0f;
  out[2] = static_cast<float>((obj - 1) / 64);
  return true;
}
bool supermap_cell(const float pos[3], int* x, int* y) {
  *x = static_cast<int>(pos[0]);
  *y = static_cast<int>(pos[2]);
  return true;
}
int supermap_size() { return 64; }

// Puts a building into a town cell.
void place(GebaeudeInst* g, int row, int column) {
  g->SceneObj = static_cast<uint32_t>(1 + (row * 8 + 4) + 64 * (column * 8 + 4));
  ++sim_Grid[row * 8 + column].count;
}

void report(GebaeudeInst* home, const GebaeudeInst* target) {
  ObjektInst* o = gm_CreateObjekt(home->GebID, AI_OBJ_SPY_REPORT, 1);
  if (!o) return;
  memcpy(o->Werte + 14, &target->GebID, 4);
  o->Werte[26] = 5;
  o->Werte[27] = 100;
}

void run_rounds(const duo_Context& ctx, int rounds) {
  const char* data = getenv("ORVEK_DATA");
  std::string root = std::string(data ? data : ".") + "/";
  if (vfs_init(root.c_str(), 0) != 1 || ai_Init() != 1) return duo_Out("no method file");
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  cm_HumanPlayers = ctx.players;
  if (!ctx.network) cm_PlayerIndex = 0;
  ai_SeedRandom(4321u + static_cast<uint32_t>(ctx.index));
  gm_Opt.difficulty = 2;
  gm_InitMarkets();
  gm_InitMarketGoods(0);
  GebaeudeInst* guard = band(GUARD, 4);
  GebaeudeInst* hideout = band(HIDEOUT, 4);
  GebaeudeInst* camp = band(CAMP, 6);
  if (!guard || !hideout || !camp) return duo_Out("no bands");
  gm_Svc.scene_pos = scene_pos;
  sim_Svc.supermap_cell = supermap_cell;
  sim_Svc.supermap_size = supermap_size;
  memset(sim_Grid, 0, sizeof sim_Grid);
  place(guard, 1, 1);
  place(hideout, 6, 2);
  place(camp, 7, 7);
  GebaeudeInst* houses[4] = {};
  for (int i = 0; i < 4; ++i) {
    PlayerRecord* h = person(5, nullptr, 0, 0);
    GebaeudeInst* g = h ? gm_CreateGebaeude(HOUSE, h->Slot) : nullptr;
    if (!g) return duo_Out("no houses");
    gm_SetGebaeudeOwner(g, h->Slot, h->Slot);
    gm_CreateObjekt(h->PlayerID, gm_GetTownCoin(0), 20000 + 10000 * i);
    place(g, 3 + i / 2, 3 + i % 2);
    houses[i] = g;
  }
  // The quarter of the houses is the worst of the town.
  sim_Grid[3 * 8 + 3].crime = 40;
  sim_Grid[3 * 8 + 4].nb_crime = 80;
  // Some spying is done: the thieves know the town, the robbers the other
  // bands; the guard knows nothing yet.
  report(hideout, camp);
  report(hideout, guard);
  for (GebaeudeInst* h : houses) report(hideout, h);
  report(camp, guard);
  report(camp, hideout);
  memset(g_count, 0, sizeof g_count);
  g_create = cm_ExecTable[CMD_CREATE_HE];
  cm_ExecTable[CMD_CREATE_HE] = counting_create;
  ai_ClockRecord.Last = gm_Now;
  duo_Barrier();
  for (int round = 0; round < rounds; ++round) {
    if (ctx.index == 0) {
      GameTime t = gm_Now;
      if (round > 0) t = {gm_Now.round + 1, 6, 0, 0};
      duo_Wait(cm_RequestSetTime(&t));
      while (gm_Now.hour < 23) {
        gm_AddTime(&t, 0, 30, 0);
        duo_Wait(cm_RequestSetTime(&t));
      }
    }
    duo_Barrier();
    duo_Barrier();
    duo_Out("%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", static_cast<int>(gm_Now.round), g_count[0], g_count[1], g_count[2], g_count[3], g_count[4],
            g_count[5], g_count[6], g_count[7], g_count[8]);
    memset(g_count, 0, sizeof g_count);
    duo_Barrier();
    // What the men were sent on is over by the next morning.
    for (PlayerRecord& p : gm_Players)
      if (p.Slot != GM_NO_SLOT && p.ArbeiterKlasse) p.Handlung = 0;
    for (Handlung& h : Handlungen)
      for (int t : kErrands)
        if (h.Typ == t) he_Free(&h);
    duo_Barrier();
  }
  cm_ExecTable[CMD_CREATE_HE] = g_create;
}

}  // namespace duo_bands

DUO_SCENARIO(bands_3) { duo_bands::run_rounds(ctx, 3); }
DUO_SCENARIO(bands_40) { duo_bands::run_rounds(ctx, 40); }
