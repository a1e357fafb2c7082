// The game model: clock and calendar, prototype and instance tables,
// objects and inventories, buildings, persons and families, money and
// valuation, professions, talents and illnesses.
//
// State lives in fixed global tables. Records change on every machine alike,
// inside command executors; functions that would change shared state from
// outside an executor post commands instead.
#pragma once

#include <cstdint>

#include "gm_records.h"

// ================================================================ sizes
enum {
  GM_GEB_PROTS = 72,
  GM_OBJ_PROTS = 731,
  GM_GEB_INST = 256,
  GM_OBJ_INST = 16384,
  GM_PLAYERS = 768,
  GM_DYNASTIES = 16,
  GM_TOWNS = 9,
  GM_GRUPPEN = 25,
  GM_PLANT_RECORDS = 64,
};

enum : uint16_t { GM_NO_SLOT = 0xFFFF };

// ======================================================== options / globals
// Settings of the running game that the model reads; the shell fills them.
struct gm_Options {
  int god_mode;       // developer switch "GOD_MODE"
  int static_prices;  // developer switch "STATIC_PRICES"
  int difficulty;     // 0..4, the session's difficulty
  int tutorial;       // the game runs as the tutorial
};
extern gm_Options gm_Opt;

extern GameTime gm_Now;          // the current game time
extern int gm_CurrentTown;       // index of the town being played
extern int32_t gm_StadtHerr;     // PlayerID of the town's owner (-1 none)

// Text source for names (building name variants, first and family names).
// Returns the text of a number or null; the shell points it at the text
// engine. Without it, names stay empty (the random draws still happen).
typedef const char* (*gm_TextFn)(int text_id);
extern gm_TextFn gm_TextSource;

// ============================================================ services
// The answers the model needs from modules that are reached through this
// table of pointers, so that a test or a tool can stand in for them. The
// defaults call the actions, scene, items, missions and town-simulation
// modules.
struct he_ActionView;
struct gm_Services {
  // Walk of the live actions of one type (one walk state; walks do not nest).
  bool (*first_action)(int type, he_ActionView* out);
  bool (*next_action)(he_ActionView* out);
  // Position of a scene object; false when it has none.
  bool (*scene_pos)(uint32_t scene_obj, float out[3]);
  // Whether a person holds an item whose effect is running.
  bool (*item_active)(const PlayerRecord* p, int obj_prot);
  // Restarts the person's mission time.
  int (*reset_mission)(const PlayerRecord* p);
  // Updates the actions that involve a person who is taken over.
  void (*person_taken_over)(int32_t player_id);
  // The figure model name and first head index of the appearance row of a
  // sex and profession code; false when there is no such row.
  bool (*appearance_row)(int sex, int beruf, char* model, int model_size, int* first_head);
};
extern gm_Services gm_Svc;
void gm_ResetServices();

// Points the text formatter's person, building, date and money hooks at the
// model (io_Game of the text unit).
void gm_ConnectFormatter();

// ================================================================ clock
enum { GM_SPRING = 0, GM_SUMMER = 1, GM_AUTUMN = 2, GM_WINTER = 3 };

void gm_AddTime(GameTime* t, int hours, int minutes, int seconds);
void gm_AddTimeSpan(GameTime* t, int unused, int hours, int minutes, int seconds);
void gm_SetTimeOfDay(GameTime* t, int hour, int minute, int second);
int gm_CompareTime(const GameTime* a, const GameTime* b);
int gm_TimeDiffMinutes(const GameTime* from, const GameTime* to);
void gm_GetDate(const GameTime* t, GameDate* out);
int gm_GetSeason(const GameTime* t);
int gm_GetDateSeason(const GameDate* d);
int gm_GetWorkMinutes(const GameTime* from, const GameTime* to);
int gm_GetDaytimeMinutes(const GameTime* from, const GameTime* to);

// ================================================================ tables
extern GebaeudeProt* lpGebaeudePROT;
extern GebaeudeInst* lpGebaeudeINST;
extern ObjektProt* lpObjektePROT;
extern ObjektInst* lpObjekteINST;
extern int32_t gm_GruppenBetrieb[GM_GRUPPEN];
extern int32_t gm_ObjektBetrieb[GM_OBJ_PROTS];
extern int32_t gm_LiveObjekte;   // used object records
extern int32_t gm_NextId;        // the shared EntityId counter

// The ids of the last person, building and object created by an executed
// command on this machine; the placeholders -2, -3 and -4 of command groups
// and batches resolve to them.
struct gm_LastCreatedIds {
  int32_t person, building, object;
};
extern gm_LastCreatedIds gm_LastCreated;
enum { GM_LAST_PERSON = -2, GM_LAST_BUILDING = -3, GM_LAST_OBJECT = -4 };
// The id itself, or for -2, -3 and -4 the last created person, building, object.
int32_t gm_ResolveId(int32_t id);

// Takes the next EntityId (the counter's value, then adds one).
int32_t gm_TakeId();

int gm_LoadTables(const char* folder);
void gm_FreeTables();
void gm_ClearGebaeude();
void gm_ClearObjekte();
// Derives gm_ObjektBetrieb from the loaded prototypes (part of loading).
void gm_CalcObjektBetrieb();
// A hash of the whole shared game model (prototypes, instances, persons,
// families, opinions, markets, money tables, counters, the clock and the
// lockstep generator), over its tables in a fixed order. Two machines that
// ran the same commands have the same hash. Kinds 6 and 7 (this machine's
// human player and another machine's) count alike: they name the same
// person from two sides.
uint64_t gm_HashModel();
// Parts of it, for finding the table where two models part: the persons
// with their dynasties, the buildings with their fields, the objects, the
// markets with the currencies.
uint64_t gm_HashPersons();
uint64_t gm_HashBuildings();
uint64_t gm_HashObjects();
uint64_t gm_HashMarkets();
// A copy of a person's or a family's record turned into the form the hashes
// take: the bytes that are each machine's own (another machine's human
// player's kind, the work action's reference, the figure's slot, the
// family's town camera) set alike; an object's likewise (a cart's figure),
// a building's (its chimney's smoke, its scene object's handle).
void gm_HashedPerson(PlayerRecord* copy);
void gm_HashedBuilding(GebaeudeInst* copy);
void gm_HashedObject(ObjektInst* copy);
void gm_HashedFamily(Dynastie* copy);

enum { GM_FOUND_NONE = 0, GM_FOUND_GEBAEUDE = 1, GM_FOUND_OBJEKT = 2, GM_FOUND_PLAYER = 3, GM_FOUND_FAMILY = 4 };
int gm_FindById(GebaeudeInst** geb, ObjektInst** obj, PlayerRecord** player, int32_t id);
ObjektInst* gm_GetObjektById(int32_t id);
GebaeudeInst* gm_GetGebaeudeById(int32_t id);
int gm_FindObjektProtByName(const char* name);
int gm_FindGebaeudeProtByName(const char* name);
int gm_GetGebaeudeProtsOfType(int type, int* out_list);
bool gm_IsShownObjektKind(int obj_prot);
int gm_ListVorkommenObjekte(const GebaeudeInst* geb);
extern int gm_VorkommenCount;
extern uint16_t gm_VorkommenList[GM_OBJ_PROTS];

// Checked access: null for an index outside the table or tables that are
// not loaded. Inline: every valuation and search asks them per record.
inline const ObjektProt* gm_ObjProt(int p) {
  return lpObjektePROT && p >= 0 && p < GM_OBJ_PROTS ? &lpObjektePROT[p] : nullptr;
}
inline const GebaeudeProt* gm_GebProt(int p) {
  return lpGebaeudePROT && p >= 0 && p < GM_GEB_PROTS ? &lpGebaeudePROT[p] : nullptr;
}
// -1 for an index outside the table.
inline int gm_ObjKind(int p) {
  const ObjektProt* op = gm_ObjProt(p);
  return op ? op->Kind : -1;
}

// Record <-> handle.
inline gm_Handle gm_ObjHandle(const ObjektInst* o) {
  return o ? static_cast<gm_Handle>(o - lpObjekteINST) + 1 : 0;
}
inline gm_Handle gm_GebHandle(const GebaeudeInst* g) {
  return g ? static_cast<gm_Handle>(g - lpGebaeudeINST) + 1 : 0;
}
ObjektInst* gm_ObjFromHandle(gm_Handle h);
GebaeudeInst* gm_GebFromHandle(gm_Handle h);

// ============================================================== objects
// A list is the location of a head handle inside a building, person or
// object record (unaligned, so it is reached through this reference).
struct gm_List {
  unsigned char* head;
};
gm_List gm_ListOf(GebaeudeInst* g);
gm_List gm_ListOf(ObjektInst* o);
gm_List gm_ListOf(PlayerRecord* p);
ObjektInst* gm_ListFirst(gm_List l);
inline ObjektInst* gm_NextObjekt(const ObjektInst* o) { return gm_ObjFromHandle(o->Next); }
inline ObjektInst* gm_FirstChild(const ObjektInst* o) { return gm_ObjFromHandle(o->Child); }

// Field helpers for the values bytes (unaligned).
int32_t gm_GetI32(const void* base, int offset);
void gm_SetI32(void* base, int offset, int32_t v);

enum {
  OBJ_STOCK = 42, OBJ_HIDEOUT = 84, OBJ_STAND_FIRST = 146, OBJ_STAND_LAST = 151,
  OBJ_OUTER_ROOM = 253, OBJ_GOODS = 255, OBJ_ROOM_38 = 270, OBJ_TREASURY = 277,
  OBJ_GENERAL_STORE = 278, OBJ_DARK_CORNER = 300, OBJ_REGULARS = 301, OBJ_MAIN_22 = 302,
  OBJ_CART_SMALL = 308, OBJ_CART_MIDDLE = 309, OBJ_CART_BIG = 310, OBJ_HALL_TREASURY = 322,
  OBJ_SERVICE = 437, OBJ_POST_STORE1 = 475, OBJ_POST_STORE2 = 476, OBJ_CARGO = 477,
};
enum { KIND_MONEY = 9, KIND_CART = 29, KIND_DECO = 33 };

ObjektInst* gm_CreateObjekt(int32_t holder_id, int obj_prot, int32_t menge);
ObjektInst* gm_AddObjekt(int32_t holder_id, int obj_prot, int32_t menge);
bool gm_SubObjekt(int32_t holder_id, int obj_prot, int32_t menge);
bool gm_TakeObjekt(int32_t holder_id, int obj_prot, int32_t menge);
int gm_RemoveObjekt(gm_List list, int obj_prot);
int gm_RemoveObjektById(gm_List list, int32_t obj_id);
void gm_FreeObjektList(gm_List list);
void gm_DeleteObjekt(ObjektInst* o);
ObjektInst* gm_AllocObjektSlot();

// Search keys of gm_FindFirstObjekt.
enum {
  GM_OK_PROT = 0, GM_OK_ID = 1, GM_OK_NONE = 2, GM_OK_OWNER = 3, GM_OK_KIND = 4,
  GM_OK_ALL = 5, GM_OK_DEEP = 6, GM_OK_TABLE = 7,
};
// Keys with a value read it from the next argument (pass every value as int).
ObjektInst* gm_FindFirstObjekt(gm_List list, int n, ...);
ObjektInst* gm_FindNextObjekt();

GebaeudeInst* gm_GetObjektGebaeude(const ObjektInst* o);
PlayerRecord* gm_GetObjektHolderPlayer(const ObjektInst* o);
PlayerRecord* gm_GetOwnerPlayer(const ObjektInst* o);
int gm_GetCapacity(const ObjektInst* container);
int gm_GetUsableAmount(const ObjektInst* container, const ObjektInst* o);
int gm_GetObjektAmountIn(ObjektInst* container, int obj_prot);  // -1 none
int gm_GetFreeStorage(ObjektInst* container, int obj_prot, int wanted);
// The same for a container whose building the caller has found already.
int gm_GetFreeStorageIn(ObjektInst* container, const GebaeudeInst* building, int obj_prot, int wanted);
int gm_GetFreeStorageEx(ObjektInst* container, int obj_prot, int wanted);
int gm_GetCarryLimit(PlayerRecord* p, int obj_prot, int wanted);
int gm_GetPlayerKarren(const GebaeudeInst* g, ObjektInst** out3);

struct gm_CargoSummary {
  int32_t level;
  int32_t count;
  uint16_t prot[16];
  int32_t menge[16];
  int32_t capacity[16];
  int32_t total_menge;
  int32_t total_capacity;
  float value;
};
bool gm_GetCargoSummary(ObjektInst* cart, gm_CargoSummary* out);
void gm_ChangeObjektZustand(int32_t obj_id, int delta);

// ============================================================ buildings
int gm_GetGebaeudeCategory(int type);
bool gm_IsSpecialGebaeudeType(int type);
bool gm_IsMarktplatz(int type);
int gm_GebTyp(const GebaeudeInst* g);   // -1 for none
bool gm_GetTownGebaeudeKind(const GebaeudeInst* g, int* out_kind);

// Names of a building prototype: variant 0 the generic name, 1..12 the
// name variants (text resources). Set by the shell; without it buildings
// stay unnamed.
typedef const char* (*gm_GebNameFn)(int prot, int variant);
extern gm_GebNameFn gm_GebNameSource;

GebaeudeInst* gm_CreateGebaeude(int prot, uint16_t slot);
int gm_RemoveGebaeude(GebaeudeInst* g);
GebaeudeInst* gm_AllocGebaeudeSlot();
enum { GM_GK_PROT = 0, GM_GK_ID = 1, GM_GK_TEXT = 2, GM_GK_OWNER = 3, GM_GK_OCCUPANT = 4,
       GM_GK_TYPE = 5, GM_GK_ALL = 6 };
GebaeudeInst* gm_FindFirstGebaeude(int n, ...);
GebaeudeInst* gm_FindNextGebaeude();
ObjektInst* gm_AllocRaum(GebaeudeInst* g, int room_prot);
ObjektInst* gm_GetGebaeudeHauptraum(GebaeudeInst* g);
ObjektInst* gm_GetGebaeudeMainObjekt(GebaeudeInst* g);
ObjektInst* gm_InitLagerSlots(GebaeudeInst* g);
void gm_CreateStartWaren(GebaeudeInst* g);
// The building prototypes whose start goods include an object prototype,
// in table order; their count (at most max).
int gm_GetStartWarenGebaeude(int obj_prot, int* out, int max);
void gm_SetGebaeudeOwner(GebaeudeInst* g, uint16_t owner, uint16_t occupant);
int gm_BuyGebaeude(int32_t geb_id, int32_t buyer_id, int32_t price, int32_t handlung_id, int flag);

struct gm_Personal {
  int32_t count;
  uint16_t worker1[12];
  uint16_t worker2[12];
  uint16_t other[12];
  uint16_t master;
};
int gm_GetGebaeudePersonal(const GebaeudeInst* g, gm_Personal* out);
int gm_CheckGebaeudeErlaubnis(int prot, uint16_t slot);
int32_t gm_GetGebaeudeAccessFlags(uint16_t slot, GebaeudeInst* g, ObjektInst* o, PlayerRecord* p);
int gm_GetGrundrissIcon(const ObjektInst* o);
extern int gm_GrundrissIconBase;
void gm_UpdateWohnungDeko(GebaeudeInst* residence);
void gm_ShowTalentObjekte(GebaeudeInst* residence, ObjektInst* room, uint16_t slot);
// The five decoration prototypes a person's talents show (0 for a talent of 0).
void gm_GetTalentDekoNumbers(const PlayerRecord* p, int out[5]);
int gm_GetGebaeudeCondition(const GebaeudeInst* g);
void gm_ChangeGebaeudeZustand(GebaeudeInst* g, int delta);
int gm_GetGebaeudeClass(const GebaeudeInst* g);
bool gm_CheckLevelForClass(const GebaeudeInst* g, const GebaeudeInst* other);
int gm_GetGebaeudeSlotValue(GebaeudeInst* g, int cls, bool scaled);
int gm_GetProtSlotValue(int prot, int cls);
int gm_GetSlotProducts(const GebaeudeInst* g, const ObjektInst* o, uint16_t* out64);
GebaeudeInst* gm_GetKontorOfTown(int town);
GebaeudeInst* gm_GetTownGebaeude(int kind);
bool gm_HasTownGebaeude(int kind);
ObjektInst* gm_GetTreasury(int kind);
ObjektInst* gm_GetUpgradeTreasury(GebaeudeInst* g);
void gm_PayFromTreasury(int32_t amount);
bool gm_IsInKerker(const PlayerRecord* p);
void gm_ResetPflanzen();
int gm_RemoveGebaeudeObjekt(GebaeudeInst* g, int obj_prot);
GebaeudeInst* gm_FindNearestGebaeudeOfType(GebaeudeInst* from, int type);
GebaeudeInst* gm_FindNearestFreeGebaeude(GebaeudeInst* from, int prot);
float gm_GetGebaeudeEffizienz(GebaeudeInst* g, int n, const int32_t* person_ids);
PlantRecord* gm_GetPlantMap(const GebaeudeInst* g);
// Plant map of a garden made for a building record read from outside (the
// savegame): every plot empty, the building's type data pointing at it.
// Null when it cannot be allocated or the building is no garden.
PlantRecord* gm_NewPlantMap(GebaeudeInst* g);

// ============================================================== persons
// Aligned so that the int32 and float fields of every record are aligned too.
alignas(8) extern PlayerRecord gm_Players[GM_PLAYERS];
extern Dynastie gm_Dynastien[GM_DYNASTIES];
extern int32_t gm_LivePlayers;
extern int32_t gm_FamilyCounter;   // running family number of the other kinds
extern int32_t gm_DynastyCount;
// Opinions: row = who holds the opinion. The relations module reads them.
extern int8_t gm_Opinion[GM_PLAYERS][GM_PLAYERS];
extern int8_t gm_OpinionMemory[GM_PLAYERS][GM_PLAYERS];

uint16_t gm_CreatePlayer(int kind, int32_t father_id, int32_t mother_id, int age,
                         GebaeudeInst* building, int beruf, int klasse, int sex);
void gm_KillPlayer(uint16_t slot, int clear);
void gm_ResetPlayers();
PlayerRecord* gm_GetPlayerById(int32_t id);
PlayerRecord* gm_GetPlayerBySlot(int slot);   // used slots only
float gm_GetPlayerAge(uint16_t slot);
Dynastie* gm_GetDynasty(const PlayerRecord* p);
// The id that names a family record as the target of a field patch: a range
// of its own below the ids of the last created records, so that no person,
// building or object id can stand for it. -1 for none.
enum { GM_FAMILY_PATCH_ID = -256 };
int32_t gm_FamilyPatchId(const Dynastie* d);
// The family record a patch id names (in use), or none.
Dynastie* gm_FamilyFromPatchId(int32_t id);
bool gm_CountChildren(const PlayerRecord* p, int* out_count);
bool gm_HasNoHumanRelatives(const PlayerRecord* p);
PlayerRecord* gm_FindPlayerByGebaeude(const GebaeudeInst* g);
bool gm_GetBirthDate(const PlayerRecord* p, GameDate* out);
bool gm_GetDeathDate(const PlayerRecord* p, GameDate* out);
int gm_TakeOverPerson(int32_t player_id, int32_t person_id);
GebaeudeInst* gm_GetWorkplace(const PlayerRecord* p);
GebaeudeInst* gm_GetResidence(const PlayerRecord* p);

// ================================================================ money
extern int32_t gm_WaehrungFaktor[GM_OBJ_PROTS];
void gm_SetTownCoin(int town, int coin_prot);
int gm_GetTownCoin(int town);   // "GOLDGULDEN" when the town names none
int32_t gm_ToTownCurrency(int32_t amount, int town);
int32_t gm_FromTownCurrency(int32_t credits, int town);
int32_t gm_ToCoinUnits(int32_t amount, int coin);
int32_t gm_FromCoinUnits(int32_t credits, int coin);
int32_t gm_GetListCurrency(gm_List list, int town);
int32_t gm_GetListMoney(gm_List list);
int32_t gm_GetPlayerCash(PlayerRecord* p);
int32_t gm_GetPersonMoney(PlayerRecord* p);
int32_t gm_GetPlayerCurrency(PlayerRecord* p, int town);
int32_t gm_GetPlayerMoneyAll(int slot);
enum { GM_COIN_SIGN = 17 };
void gm_FormatMoney(int32_t credits, int town, char* out, int out_size);
float eval_ObjektPreis2Credits(int obj_prot, int quality);
float gm_GetMarketPrice(int obj_prot, int town);
float gm_GetTalentPriceFactor(int slot);
float gm_GetLohn(const PlayerRecord* p, int prot, int beruf_index, int worker_index);
float gm_GetScaledProtValue(const PlayerRecord* p, int prot, int beruf_index, int worker_index);
float gm_GetLohnkosten(int obj_prot);
int32_t gm_GetGebaeudeBaseValue(int prot);
int32_t gm_GetWeightedGebaeudeValue(const PlayerRecord* p, int prot);
int32_t gm_GetGebaeudeValue(GebaeudeInst* g, int percent);
int32_t gm_GetStockValue(GebaeudeInst* g);
int32_t gm_GetPlayerWealth(int slot);
int32_t gm_GetGebaeudeBeuteWert(GebaeudeInst* g, bool with_stock);
void gm_GetEinbruchBeute(GebaeudeInst* g, int32_t out[2]);
int32_t gm_GetEskorteKosten(int32_t value, int level);
struct gm_Bilanz {
  int32_t f[21];
};
bool gm_GetGebaeudeBilanz(GebaeudeInst* g, uint16_t slot, gm_Bilanz* out);
struct gm_Summary {
  int32_t slots;
  int32_t count;
  int32_t capacity[16];
  uint16_t prot[16];
  int32_t menge[16];
  int32_t unused[3];
  gm_Handle container;
};
bool gm_GetProductionSummary(GebaeudeInst* g, gm_Summary* out, bool raw);
bool gm_GetStockSummary(GebaeudeInst* g, gm_Summary* out, bool raw);
// Credits: offers {amount, duration in rounds, interest}. A lender keeps the
// three offers it made to the local player in its building record.
struct gm_KreditAngebot {
  int32_t amount, duration, interest;
};
enum { GM_KREDIT_OFFERS = 3, GM_KREDIT_MAX = 9, GM_KREDIT_STORE = 113 };
// Writes at most min(count, 3) offers; returns how many.
int gm_GetKreditAngebote(GebaeudeInst* lender, PlayerRecord* p, int count, gm_KreditAngebot* out);
// Running credits of a lender building (its GebID in the credit action).
int gm_CountKredite(const GebaeudeInst* lender);
// HandlungIds of at most 9 credit actions (out must hold 9).
int gm_FindPlayerActions(int slot, const GebaeudeInst* lender, int32_t* out);
int gm_FindPlayerKredite(int lender_slot, const GebaeudeInst* lender, int borrower_slot, int32_t* out);
// Evaluates the coin prices at start-up (fills their cached price bases).
void gm_EvalCoinPrices();

// ====================================================== professions etc.
int gm_GetProfessionGroup(int code);
int gm_GetRankInGroup(int code);
int gm_GetRankCode(int group, int level);
int gm_GetBetriebTypeOfGroup(int group);
int gm_GetBetriebTypeOfBeruf(int code);
int gm_GetBetriebProtOfBeruf(int code);
int gm_GetTypeGroup(int type);
int gm_GetZunftOfBeruf(int code);
int gm_GetArbeiterKind(int klasse);
int gm_SexOfBeruf(int code);
int gm_SexOfArbeiterKlasse(int klasse);
const uint8_t* gm_GetBerufTalente(int code);          // 6 bytes
const uint8_t* gm_GetArbeiterTalente(int klasse);     // 6 bytes
int gm_GetPlayerCodeInGroup(int slot, int group);
void gm_SetPlayerBeruf(int slot, int code);
void gm_PromoteArbeiter(PlayerRecord* p);
float gm_GetMeisterPruefungProgress(int slot, GameTime* out);
int gm_GetAusbildungTalent(int group, int* talent, int* amount);
int gm_GetAmtLevel(int slot, bool own_only);
float gm_GetPlayerTalent(const PlayerRecord* p, int talent);
int gm_GetTalentScaled(const PlayerRecord* p, int talent);
float gm_GetTalentMatch(const PlayerRecord* a, const PlayerRecord* b, int talent);
float gm_GetPamphletFactor(float x, float y);

struct gm_KrankheitRow {
  uint32_t number;
  float loss;
  uint32_t levels;
};
bool gm_GetKrankheit(int number, gm_KrankheitRow* out);
int gm_GetKrankheitLevel(uint32_t packed, int number);
uint32_t gm_SetKrankheitLevel(uint32_t packed, int number, int level);
bool gm_InfectRandomKrankheit(PlayerRecord* p, int* out_illness, float* out_vitality);
// The plague; returns the vitality that remains (0 when it already had it).
float gm_InfectPest(PlayerRecord* p);
int gm_InfectKrankheitA(PlayerRecord* p);
int gm_InfectKrankheitB(PlayerRecord* p);
int gm_HealRandomKrankheit(PlayerRecord* p);
int gm_HealKrankheitA(PlayerRecord* p);
int gm_HealKrankheitB(PlayerRecord* p);

float gm_RandFloat();
float gm_RandSignedSquare();
float gm_RandFloatSquared();
void gm_SeedRandom(uint32_t seed);
void gm_SeedRandomFromTime();
// A seed from the clock for the generators a new game starts from. With
// ORVEK_SEED set to a number, the n-th call gives a fixed value instead, so
// that a headless run draws the same population and events every time.
uint32_t gm_ClockSeed();
uint8_t gm_RandomTalent(int base);
void gm_ShuffleByteIndices(int n, uint8_t* out);
void gm_ShuffleIndices(int n, int32_t* out);
void gm_ShuffleArray(int n, int32_t* values);

// ================================== executor side of model commands
// What the command executors call on every machine (the commands module
// wires them). Each returns 0 on success, non-zero when refused.
int gm_ExecCreateGebaeude(int32_t id_counter, int prot, int32_t owner_id, uint16_t flags,
                          const uint8_t* extra48, GebaeudeInst** out);
int gm_ExecMoveMoney(int32_t dest, int32_t src, int town, int32_t amount, bool checked);
int gm_ExecFieldAdd(int32_t target, int width, int count, int offset, const void* values);
