// The town simulation: the 8 x 8 grid of the town with its crime and
// building values, the ten shared statistics, the population that grows
// toward the possible population, the catastrophe scheduler, the yearly
// taxes, salaries, wealth trend and faith pass, the persons' looks, vitality
// and yearly update, and the search for workers and homes.
//
// The round passes run on the driving machine and change shared state only
// through commands; the clock-step counts and the crime grid run on every
// machine alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gm_records.h"

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;

// ================================================================ laws
// What the town simulation reads of a law.
struct sim_Law {
  int32_t minimum, maximum, severity, limitation, value;
};
enum { SIM_LAWS = 26 };

// ============================================================ services
// The answers of neighbouring modules, reached through this table so that a
// test or a tool can stand in for them; the defaults call the owners.
struct sim_Services {
  // One law; false when it cannot be read.
  bool (*law)(int index, sim_Law* out);
  // Whether the craft hall of a profession group stands finished.
  bool (*has_zunfthaus)(int group);
  // The pay and level bytes of an office code; false for none.
  bool (*office)(int code, int* pay, int* level);
  // A message box to a human player: a text, flags, an optional second text.
  int (*message)(int32_t receiver_id, const char* text, int flags, const char* second);
  // One network step (send, receive, execute).
  void (*network_step)();
  // The cell of a world position in the town's supermap and the supermap's
  // size; false outside or without a supermap.
  bool (*supermap_cell)(const float pos[3], int* x, int* y);
  int (*supermap_size)();
  bool (*supermap_pos)(int x, int y, float out[3]);
  // A crime against a law (gs_CommitStraftat).
  int (*commit_crime)(int law, int flag, int32_t offender, int32_t victim, int32_t place);
  // Seizes goods of a person for an amount; the seized value.
  int32_t (*seize)(PlayerRecord* p, int32_t amount, int report_text);
  // Creates the figure of a person (model, universe, anchor dummy of the
  // building or null, position); its figure handle or 0.
  uint32_t (*create_figure)(PlayerRecord* p, const char* model, int universe, GebaeudeInst* g,
                            const char* dummy);
  // A birth cutscene for a human parent, starting at the time.
  int (*birth_cutscene)(int32_t parent_id, int32_t child_id, const GameTime* start);
};
extern sim_Services sim_Svc;
void sim_ResetServices();
// The default birth cutscene: command 39 for a type-7 scene led by the
// parent with the child; the request slot, -1 for an unknown person.
int sim_BirthCutscene(int32_t parent_id, int32_t child_id, const GameTime* start);

// ============================================================ records
struct TownCell {
  uint16_t nb_crime;   // neighbourhood crime points
  int16_t crime;       // crime points of the cell
  uint8_t count;       // buildings counted into the mean value
  int32_t mean_value;  // mean building value
  float weight;        // rebuilt from the open crimes
  float spread;
  float presence;      // workplaces and residences of town people
};
struct TownStats {
  float tax_factor;
  float unemployment;
  float crime;
  float homelessness;
  int32_t town_people;
  float possible;
  float actual;
  int32_t points;
  int32_t housing;
  float satisfaction;
};
static_assert(sizeof(TownStats) == 40);
// The body of command 65.
#pragma pack(push, 1)
struct SimStateRecord {
  TownStats stats;
  float growth;
  GameTime time;
};
#pragma pack(pop)
static_assert(sizeof(SimStateRecord) == 58);
static_assert(offsetof(SimStateRecord, growth) == 40);
static_assert(offsetof(SimStateRecord, time) == 44);
struct CatastropheSettings {
  int32_t enabled;    // 1 on, 0 off, -1 not yet initialised
  int32_t started;
  int32_t last_round;
  float addend;
  float factor;
  float accumulator;
  float threshold;
  int32_t running;    // 0 none, 1 plague, 2 great fire, 3 whirlwind
  int32_t last_type;
};
static_assert(sizeof(CatastropheSettings) == 36);
struct CatastropheCommand {
  CatastropheSettings s;
  uint32_t code;
};
static_assert(sizeof(CatastropheCommand) == 40);
struct SimHistoryEntry {
  float unemployment, crime, homelessness, satisfaction;
  int32_t population;
};
struct TaxRecord {
  uint8_t kind[6];
  int32_t amount[6];
  int32_t rate[6];
};
struct OfficeSalary {
  uint8_t office, zunft;
  int32_t office_salary, zunft_salary;
};
struct ChurchResult {
  int32_t attendees;
  int32_t donations;
  int32_t third_person;  // PlayerID whose opinions change, -1 none
};
struct AgeStatistics {
  int32_t living;
  int32_t buckets[8];
  float children;
  float vitality[8];
  float curve[8];
};
static_assert(sizeof(AgeStatistics) == 104);
struct AppearanceRow {
  int32_t id;
  char model[32];
  uint8_t heads[4];
};
static_assert(sizeof(AppearanceRow) == 40);
struct ScoreRecord {
  uint16_t slot;
  int32_t wealth;
  float trend, standing, office, reputation, talents, sum;
  int32_t points;
};

enum : uint32_t {
  SIM_CAT_INIT = 0x696E6974, SIM_CAT_SET = 0x73657420, SIM_CAT_ENABLE = 0x656E626C, SIM_CAT_DISABLE = 0x6473626C,
};
enum { SIM_HISTORY = 16, SIM_TAX_YEARS = 17, SIM_KINDS = 28, SIM_PROT_ROWS = 68 };

// ============================================================== state
extern TownCell sim_Grid[64];
extern TownStats sim_Stats;
extern float sim_GrowthRate;
extern GameTime sim_LastUpdate;
extern float sim_ActualPopulation;
extern float sim_PossiblePopulation;
extern SimHistoryEntry sim_History[SIM_HISTORY];
extern CatastropheSettings sim_Catastrophes;
extern int32_t sim_TaxStatistics[5][SIM_TAX_YEARS];
extern AgeStatistics sim_AgeStats;
extern float sim_Residential, sim_Industry;
extern uint8_t sim_AverageTalents[5];
extern int32_t sim_RequestCounter;
struct SimKindRow {
  uint16_t c[3];
  float count;
  float cleared;
};
extern SimKindRow sim_KindTable[SIM_KINDS];
extern const uint16_t sim_ProtRows[SIM_PROT_ROWS][4];

// Counts one posted command; past 64 sends what is queued (and runs no
// command: it may be called inside an executor).
void sim_CountRequest();
// Runs the network step of sim_Svc until the request has ended; its state
// (CM_DONE, CM_FAILED, or CM_PENDING when no step is installed, the
// network failed or ten seconds passed). The wait is bounded by time, not
// by a count of steps: a fast machine runs through any count before the
// server has echoed the request, which would then still run, unawaited.
int sim_AwaitRequest(int slot);
// Draws of the passes that run on the driving machine alone. They come from
// a generator of their own, so the shared generator, which every machine
// must hold alike, is not moved by work that only one machine does.
int sim_DriverRandom(int n);
float sim_DriverFloat();
float sim_DriverSignedSquare();
void sim_SeedDriverRandom(uint32_t seed);
uint32_t sim_DriverRandomState();

// ============================================= grid, stats, population
void sim_Reset();
int sim_GetCell(const float pos[3], int* row, int* column);
int sim_GetGebaeudeCell(const GebaeudeInst* g, int* row, int* column);
int sim_RandomPosInCell(int row, int column, float out[3]);
void sim_CountWealth();
int sim_AddCrimeById(int32_t id, int law, int* row, int* column);
int sim_RemoveCrime(int32_t id, int law);
// A building for a person to be sent to (a beating's place, say): his
// workplace, his home or a random one of a few types. The one machine that
// decides this (a computer master's, the player's) draws from its own
// generator; the choice goes out in the command it makes.
int32_t sim_PickRandomBuilding(const PlayerRecord* p);
void sim_StoreHistory();
void sim_UpdatePopulation();
void sim_CountBuildings();
void sim_ComputeStats(TownStats* out);
void sim_Update();
float sim_GetStats(TownStats* out);
uint8_t sim_GetAverageTalent(int talent);
float sim_GetAverageQuality();
float sim_GetTaxFactor();
float sim_GetConstitutionFactor();
float sim_GetLawWeightedFactor(float out10[10]);
// The town report of a round (every fourth from 8 on): 1 when one was sent.
int sim_TownReport();

// ============================================================ catastrophes
void sim_GetCatastropheSettings(CatastropheSettings* out);
int sim_SendCatastropheInit(int32_t enabled, float addend, float factor, float threshold);
void sim_UpdateCatastrophes();
// The round transition's step: init when none exist yet, else the decision.
void sim_RoundCatastrophes(int difficulty);

// ====================================================== taxes and salaries
int sim_ComputeTaxes(int slot, TaxRecord* rec, int flags);
int sim_TaxLaw8(int slot, TaxRecord* rec, int flags);
int sim_TaxLaw9(int slot, TaxRecord* rec, int flags);
int sim_TaxLaw10(int slot, TaxRecord* rec, int flags);
int sim_TaxLaw11(int slot, TaxRecord* rec, int flags);
int sim_TaxLaw12(int slot, TaxRecord* rec, int flags);
void sim_YearlyTaxPass(int flags);
void sim_CollectTaxes();
int sim_OfficeSalary(int slot, int pay, OfficeSalary* out);
void sim_PayAllSalaries();
void sim_UpdateWealthTrend();
int sim_GetRichestPlayer(int* slot, int32_t* wealth);
int sim_GottesdienstSpenden(GebaeudeInst* church, ChurchResult* result);
void sim_RandomPlayerEvents();
// The developer panels' contents: the lines they show, into a caller's
// buffer; the number of lines.
int sim_StatisticsLines(char lines[][128], int max);
int sim_TaxHistoryLines(char lines[][128], int max);
int sim_StatisticsPanel();
int sim_TaxHistoryPanel();

// ================================================= persons and vitality
const AppearanceRow* sim_FindFigureRow(int sex, int beruf);
const AppearanceRow* sim_GetAppearanceRow(int slot);
extern const char sim_HeadNames[124][48];
void sim_SelectHead(PlayerRecord* p);
void sim_SetPlayerAge(PlayerRecord* p, int age);
int sim_EstimateLifeYears(const PlayerRecord* p);
float sim_GetVitalityRatio(const PlayerRecord* p);
float sim_GetGesundheit(int slot);
bool sim_IsChild(int slot);
// Moves the person's residence into the building when its residents (the
// byte at +101) are below its housing places: the old residence loses one
// resident, the building gains one. Every machine does it alike; 1 when
// the person moved.
int sim_AssignWorkplace(PlayerRecord* p, GebaeudeInst* g);
int sim_RoundUpdateAll();
float sim_UpdatePlayerRound(PlayerRecord* p);
void sim_UpdateBirths(PlayerRecord* p);
void sim_UpdatePopulationRound();
bool sim_HasNoHumanTies(const PlayerRecord* p);
void sim_CountAgeBuckets();
uint16_t sim_PickRandomPlayer(int age);

// ============================================= workers and residences
GebaeudeInst* sim_FindResidenceFor(GebaeudeInst* workplace);
int sim_FreePlaces(const GebaeudeInst* g);
// The first person fit for the hire; this machine keeps him for the round
// so that the next search passes him over (the person record stays as it
// is: the hire's command gives him the workplace on every machine).
PlayerRecord* sim_FindCandidate(GebaeudeInst* workplace, int klasse, int beruf);
// Forgets the hire candidates this machine chose (a new or loaded game: the
// persons' ids start again).
void sim_ClearReservations();
ObjektInst* sim_GetEntryObjekt(GebaeudeInst* g);
GebaeudeInst* sim_GetWalkTargetGebaeude(const PlayerRecord* p, int32_t* geb_id, int32_t* obj_id);
PlayerRecord* sim_GetWorkerEx(int flags, int kind, int age, int beruf, int klasse, GebaeudeInst* workplace);

// ======================================================= clock-step work
// (sim_UpdatePopulation, sim_CountBuildings, sim_CountAgeBuckets above.)
