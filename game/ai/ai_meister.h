// The computer masters' businesses: the production and raw-material plans
// of one master's evaluation, the production turns, the workers, the market
// trade and cart trips, the carts, the investments in the building, the
// trading posts and the banks.
//
// Everything here runs on the one machine that thinks for the master; the
// plans are scratch tables of that machine and every change of the game
// goes out as a command.
#pragma once

#include <cstdint>

#include "gm_records.h"

struct PlayerRecord;
struct GebaeudeInst;
struct ObjektInst;
struct HandlungRequest;

// A movement of coins between a purse and the market or a bank (see
// ai_BalanceCoins and ai_PlanExchange for the signs).
struct ai_CoinMove {
  int32_t bank_coins;    // > 0 the bank receives, < 0 the bank gives
  int32_t holder_coins;  // the town's coins the holder pays (> 0) or gets (< 0)
};

// ------------------------------------------------------------------ plans
enum {
  AI_PLAN_PRODUCTS = 32, AI_PLAN_RAWS = 128, AI_PRIO_NONE = 33, AI_PRIO_WEAPON = 129,
};
// Flags of both plans.
enum : uint32_t {
  AI_PF_NEEDED = 2, AI_PF_GATHERED = 4, AI_PF_PRODUCE = 8, AI_PF_BUY = 0x10,
  AI_PF_SPECIAL_B = 0x20, AI_PF_ALSO = 0x40, AI_PF_POST_BUY = 0x80, AI_PF_POST_SALE = 0x100,
  AI_PF_SPECIAL_A = 0x200,
};
constexpr float AI_NOT_COMPUTED = -10000000000.0f;

struct ProductPlanEntry {
  int32_t proto;
  int32_t raw[4];
  GebaeudeInst* destBuilding;
  ObjektInst* destStore;
  float unitCost, rawCost, wageCost, marketPrice, margin;
  int32_t inTransit, stock, free, sellAmount, priority, tripAmount, destFree;
  uint32_t flags;
};
struct RawPlanEntry {
  int32_t proto, product;
  GebaeudeInst* supplier;
  ObjektInst* supplierStore;
  int32_t buyAmount, sellAmount;
  float unitPrice, unitProfit;
  int32_t inTransit, stock, free, priority, tripAmount, sourceAmount;
  uint32_t flags;
};
struct ai_ProductPlanTab {
  int32_t count;
  ProductPlanEntry e[AI_PLAN_PRODUCTS];
};
struct ai_RawPlanTab {
  int32_t count;
  RawPlanEntry e[AI_PLAN_RAWS];
};
extern ai_ProductPlanTab ai_ProductPlan;
extern ai_RawPlanTab ai_RawPlan;

void ai_PlanProduction(PlayerRecord* master, ObjektInst* list, ObjektInst* storage);
void ai_CalcItemCost(ProductPlanEntry* product);
int ai_CheckRawMaterials(PlayerRecord* master, ProductPlanEntry* product, int strict);
int ai_CheckRawMaterialSupply(PlayerRecord* master, ProductPlanEntry* product);
// How many units of a raw material one purchase may take: the budget over
// the unit price, bounded by the room (see the purchase rules in ai_plan.cpp).
int32_t ai_PurchaseLimit(int32_t budget, float unit_price, const RawPlanEntry& raw,
                         int32_t need, int32_t product_free);
// Adds to the plans what the building's running trips and gatherings bring.
void ai_AddGoodsUnderWay(GebaeudeInst* g);
// The plan entries of a good, -1 when it has none.
int ai_FindProduct(int proto);
int ai_FindRaw(int proto);

// --------------------------------------------------- production turns
void ai_PlanBargainPurchases(PlayerRecord* master, ObjektInst* storage);
void ai_RemoveEmptyProductSlots(ObjektInst* storage);
// The forest master's planting: the floor of the forestry's interior (null
// when it is not loaded), its plantable layer (the last whose name holds
// "PFLANZBAR", -1 none), and one odd hour's planting on that floor (the
// number of cells posted).
struct d3_Floor;
const d3_Floor* ai_ForestFloor(const GebaeudeInst* g);
int ai_PlantableLayer(const d3_Floor* f);
int ai_PlantForest(PlayerRecord* master, GebaeudeInst* g, const d3_Floor* f);

// ---------------------------------------------------------------- workers
struct ai_WorkJob {
  int type;
  PlayerRecord* master;
  ProductPlanEntry* product;
  ObjektInst* objA;
  ObjektInst* objB;
  int jobs, workers, done, assigned;
};
void ai_ManageWorkers(PlayerRecord* master);
void ai_DistributeWork(ai_WorkJob* job);
// The share of the idle workers the next job of a distribution takes.
int ai_WorkShare(const ai_WorkJob& job);
void ai_CancelLostTransports(PlayerRecord* master, int type);
// Guards', thieves' and robbers' masters: their weapons in the raw plan,
// one weapon or upgrade per worker within the budget (the money planned),
// and their workers' training.
void ai_CollectPlanItems(PlayerRecord* master, ObjektInst* storage);
int32_t ai_CalcStock(PlayerRecord* master, ObjektInst* storage, int32_t budget);
int ai_SendWorkersToRest(PlayerRecord* master);
void ai_SendWorkersToWork(PlayerRecord* master);

// ------------------------------------------------------- trade and carts
void ai_MeisterTrade(PlayerRecord* master, ObjektInst* storage);
void ai_MeisterTradeAllgemein(PlayerRecord* master, ObjektInst* storage);
void ai_MeisterCollectTrans(PlayerRecord* master);
// The count of trip watches still running plus the trades of this step of
// every human player's share.
int ai_CountOpenHandlungen();
// 1 when more trips are open than the trade batch size allows.
int ai_TripsOverLimit();
// The emergency sale's marking of products (sellAmount), from the total
// money at hand; products priced below 1 are passed over.
void ai_MarkEmergencySale(int32_t total);
// 1 when a master with this budget, whose holder has this cash, sells in an
// emergency: a budget below 3200 or cash below 8000.
int ai_EmergencySaleDue(int32_t budget, int32_t cash);

// ------------------------------------------------------------ investments
void ai_BuySlots(ObjektInst* storage, PlayerRecord* master, int skip_percent);
void ai_BuyCapacity(ObjektInst* storage, PlayerRecord* master, int skip_percent);
void ai_UpgradeBuilding(PlayerRecord* master);
// The renovation price of a building worth value (at least 128).
int32_t ai_RenovationCost(int32_t value);

// ----------------------------------------------------------------- banks
// The bank's next rate from its rate, the law's value and the running
// loans; draws from the computer players' own generator.
int ai_NextBankRate(int rate, int law, int loans);
// The coin balance of one foreign currency: the coins the bank takes in
// (positive) or gives out (negative) and what the holder pays or receives in
// the town's coins; 0 when the stock lies inside its band.
ai_CoinMove ai_BalanceCoins(int32_t budget, int32_t coins);

// --------------------------------------------------------- trading posts
int ai_PlanTransportRoutes(PlayerRecord* master, ObjektInst* storage, int no_long_cart);
int ai_MeisterTradeFernEinkauf(PlayerRecord* master, ObjektInst* storage);
int ai_MeisterTradeFernEinkauf2(PlayerRecord* master, ObjektInst* storage);
// The change of money for a trip into a town's coins: bank_coins > 0 are
// that town's coins the holder receives and holder_coins what it pays in
// the played town's coins; bank_coins < 0 the coins of that town it gives
// back and -holder_coins what it gets for them. Nothing between the need
// and twice the need.
ai_CoinMove ai_PlanExchange(int64_t need, int64_t cash);
// The weight of purchases against sales: 0.25 + 0.5 x budget / (64000,
// 128000, 256000 by the prototype's level; other levels count as the
// nearest).
float ai_TransportWeight(int32_t budget, int level);

// -------------------------------------------------------- shared helpers
// The holder of a building (its occupant), the master's workplace, the
// first object of a prototype anywhere below a building or directly in a
// container.
PlayerRecord* ai_Holder(const GebaeudeInst* g);
GebaeudeInst* ai_Workplace(const PlayerRecord* master);
ObjektInst* ai_FindIn(GebaeudeInst* g, int prot);
ObjektInst* ai_FindChild(ObjektInst* container, int prot);
// The master's working budget of this evaluation (this machine only).
int32_t ai_Budget(const PlayerRecord* master);
void ai_SetBudget(const PlayerRecord* master, int64_t budget);
// The per-hour marks of a master (bits 5 to 10 of its flag word); they stay
// on the machine that thinks for it.
uint32_t& ai_HourMarks(const PlayerRecord* master);
// Forgets what this machine kept of its masters (a new game starts).
void ai_ResetMeisterTables();
// What a master's business posted on this machine since the table was last
// cleared: trip requests, units asked for on them, units sent to sale and
// production jobs started or joined. Only the rounds' report reads it.
struct ai_MeisterTally {
  int32_t trips, bought, sold, jobs;
};
ai_MeisterTally& ai_Tally(const PlayerRecord* master);
void ai_ClearTallies();
// The running product of a master (this machine only).
int32_t& ai_RunningProduct(const PlayerRecord* master);
// Status bit 3: a purchase was made this round. Setting it posts the bit;
// until the command runs the machine remembers it.
bool ai_PurchaseMade(const PlayerRecord* master);
void ai_SetPurchaseMade(PlayerRecord* master);
// A request cleared and filled with owner, target, start now and flags.
void ai_InitRequest(HandlungRequest* r, int type, int32_t owner, int32_t target, int flags);
void ai_PutI32(HandlungRequest* r, int offset, int32_t v);
void ai_PutU16(HandlungRequest* r, int offset, uint16_t v);
// The market price in the town played, and the base price at quality 100.
float ai_MarketPrice(int proto);
float ai_BasePrice(int proto);
// An amount clamped into the range of a command's i32.
int32_t ai_Clamp32(int64_t v);
