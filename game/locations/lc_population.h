// The population of a new game: town people, the computer masters and
// their workshops and homes, the businesses of the free workshops, the
// office holders and their families, buildings for sale and the first
// opinions; the names of the buildings and the first stock of the market.
// Everything goes through commands, each batch awaited before the next
// uses its results, so that every machine of a network game builds the
// same town.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct PlayerRecord;

// What the shell lends to the world set-up: its developer switches, one
// step of its network loop, the loading progress and its cheat home. The
// defaults: computer businesses on, every other switch off, the step
// flushes, receives and executes the command queue, no progress shown.
struct init_SetupEnv {
  int cheats;       // "CHEATS": the first local player gets the cheat home
  int test_combat;  // "TEST_COMBAT"
  int include_ai;   // off with "NO_AI": no computer businesses
  int debug_ai;     // "DEBUG_AI"
  int mo_money;     // "MO_MONEY": more start money in a network game
  int (*step)();
  void (*progress)(int percent);
  void (*cheat_setup)(int player_slot);
};
extern init_SetupEnv init_Env;
void init_ResetSetupEnv();

// Longest wait for one batch before the set-up gives up on it.
enum { INIT_WAIT_MS = 60000 };

// Steps the command layer until the request has ended; CM_DONE or
// CM_FAILED (also for -1 and when the wait runs out or the network failed).
int init_WaitRequest(int slot);
// The same for the batch opened with cm_BeginBatch and closed with
// cm_EndBatch: 1 done, -1 a request failed, 0 the wait ran out.
int init_WaitBatch();

// The class of a building type in the distribution of businesses: 1
// workshops given to computer masters, 2 outside sites staffed for a
// computer occupant, 3 kept out of both, 0 town buildings (-1 unknown).
int init_BetriebsKlasse(int type);

// The steps of the population, in the order init_NeuesSpiel runs them.
int init_ErzeugeStadtvolk();
// Creates `count` masters of kind 5 from the profession list (entries set
// to 0 as they are taken); 1 when their batch was done.
int init_ErzeugeMeister(int count, int list_size, int* list);
int init_VerteileBetriebe();
int init_BesetzeAemter();
// The first tools of a workshop just handed to its owner.
int init_GebaeudeGrundausstattung(GebaeudeInst* g);
// The first raw materials of a workshop's first product; 1 when posted, 0
// when the building takes none or the product costs nothing.
int init_Betrieb(GebaeudeInst* g);
// The batches init_Betrieb stocks for a product cost (credits) in a
// building of the type: 16000 / cost, 24000 / cost for type 21, at least 1;
// 0 for a cost of 0.
int init_BetriebBatches(int cost, int type);
// Draws a name for every building (type 28 keeps its own).
int init_BenenneGebaeude();

// The two judges and the escort pool found by init_GebaeudeNamen.
extern PlayerRecord* init_Richter[2];
enum { INIT_ESCORTS = 16 };
extern PlayerRecord* init_Eskorte[INIT_ESCORTS];
extern int init_EskorteCount;

// The counters of one distribution run: buildings handed out per type.
extern int init_TypeCount[256];
