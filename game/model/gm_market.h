// The markets of the nine towns of a game: per town a record of its
// population and splendour and 62 goods entries whose stock moves toward a
// demand target and whose price follows the stock in the stands. The
// entries change on every machine only through commands 63 and 64; the
// update that computes them runs in the round evaluation.
#pragma once

#include <cstddef>
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

enum { GM_MARKET_TOWNS = 9, GM_MARKET_GOODS = 62, GM_CURVE_POINTS = 10, GM_SUPPLIERS = 72 };

#pragma pack(push, 1)
// One goods entry of a town's market.
struct MarktWare {
  uint16_t ObjProt;        // 0; 0 an unused entry
  uint8_t pad2[2];
  int32_t Available;       // 4
  float Demand;            // 8 per inhabitant
  int32_t TableValue;      // 12
  int32_t Trade[4];        // 16..28 trade counters of the period
  float Stock;             // 32
  float Reference;         // 36
  uint8_t Cycle;           // 40
  uint8_t pad41[3];
  float TradeValue;        // 44
  int32_t ProdElsewhere;   // 48
  int32_t ProdTown;        // 52
  float Price;             // 56
  uint16_t Stand;          // 60
  uint8_t pad62[2];
  struct {
    uint8_t type;
    uint8_t pad[3];
    float amount;
  } Producers[4];          // 64
  uint8_t unused96[32];
};
static_assert(sizeof(MarktWare) == 128);
static_assert(offsetof(MarktWare, Available) == 4);
static_assert(offsetof(MarktWare, Demand) == 8);
static_assert(offsetof(MarktWare, TableValue) == 12);
static_assert(offsetof(MarktWare, Trade) == 16);
static_assert(offsetof(MarktWare, Stock) == 32);
static_assert(offsetof(MarktWare, Reference) == 36);
static_assert(offsetof(MarktWare, Cycle) == 40);
static_assert(offsetof(MarktWare, TradeValue) == 44);
static_assert(offsetof(MarktWare, ProdElsewhere) == 48);
static_assert(offsetof(MarktWare, ProdTown) == 52);
static_assert(offsetof(MarktWare, Price) == 56);
static_assert(offsetof(MarktWare, Stand) == 60);
static_assert(offsetof(MarktWare, Producers) == 64);

struct MarktRecord {
  int32_t Population;       // 0 at the current date
  int32_t PopulationFactor; // 4 thousandths
  int32_t Splendour;        // 8
  int32_t SplendourFactor;  // 12
  MarktWare Goods[GM_MARKET_GOODS];  // 16
};
static_assert(sizeof(MarktRecord) == 7952);
static_assert(offsetof(MarktRecord, Goods) == 16);
#pragma pack(pop)

// Aligned so that the int32 and float fields of every entry are aligned too.
alignas(8) extern MarktRecord gm_Markt[GM_MARKET_TOWNS];

// What the markets read of a town record: whether the town exists, its
// population and splendour curves ({year, value} points). The city set-up
// fills it; a town without a name takes no part.
struct gm_TownCurves {
  char Name[32];
  int32_t Population[GM_CURVE_POINTS][2];
  int32_t Splendour[GM_CURVE_POINTS][2];
};
extern gm_TownCurves gm_TownInfo[GM_MARKET_TOWNS];

// The population value of the played town from the town simulation; a test
// or tool may point it elsewhere. Returns 1 with the value, 0 when it cannot
// be told.
extern int (*gm_TownPopulationSource)(int32_t* out);

// Making the markets at start-up: heads from the curves' first points, the
// entries from the goods table. Returns 1.
int gm_InitMarkets();
// The 62 entries of a town from the goods table (see the stock, production
// and price rules in gm_market.cpp).
void gm_InitMarketGoods(int town);
// The update of every existing town, in index order, at the current time.
void gm_UpdateAllTownValues();
// The update of one town; 0 when the town cannot be updated (unknown index,
// no population from the town simulation for the played town).
int gm_UpdateTownValues(int town);
// The part of it that every machine computes alike from the shared state:
// population and splendour, stock, production and price of every entry, the
// trade counters cleared. 0 as above.
int gm_UpdateTownPrices(int town);
// The same in a network game, where one machine decides the round's market
// entries: every machine finds the market place and sets the town's head;
// the entries reach the towns only by the commands (63) the machine given
// send posts, which every machine runs at the same place of the command
// order. A machine's own update would read the stores where its round
// change happens to fall among the commands still on their way. 0 as above
// or when an entry could not be sent.
int gm_SendTownPrices(int town, bool send);
int gm_SendAllTownPrices(bool send);
// The stands or the trading post brought in line with the entries, and the
// entries sent (commands 17, 22 and 63).
void gm_UpdateMarket(int town);
// The availability of the played town's (town 0) market entries set anew
// from what its buildings produce, in place; 1 done, 0 for another town.
int gm_MarkProducedMarketGoods(int town);
// The random swing of one good, sent as differences (command 64).
void gm_RandomMarketEvent(int town);
// The new current price of an entry from the stock in its place of sale.
float gm_GetMarketGoodPrice(int town, int entry);
// The current price of the entry of a good; -1 when the town does not trade it.
float gm_GetMarketPriceByProt(int town, int obj_prot);
// The market entry of a good in a town; null when the town does not trade it.
MarktWare* gm_FindMarketGood(int town, int obj_prot);
// The goods of a town's market sold at a stand that the town offers;
// returns their count (at most max).
int gm_GetStandGoods(int town, int stand_prot, uint16_t* out, int max);
// The demand target and the town production of an entry.
int32_t gm_GetDemandTarget(int town, const MarktWare* w);
float gm_GetTownProduction(int town, const MarktWare* w);
// A curve's value at the current date (before the factor).
int32_t gm_GetCurveValue(const int32_t points[GM_CURVE_POINTS][2]);
// The general store (278) of the first stand of the market place whose
// nested contents hold the good; null without one.
ObjektInst* gm_FindInMarket(int obj_prot);
// Sellers of a good among the first 72 buildings, highest price first.
struct gm_Supplier {
  GebaeudeInst* building;
  ObjektInst* store;
  ObjektInst* object;
  int32_t available;
  float price;
  int32_t flag;
};
extern gm_Supplier gm_Suppliers[GM_SUPPLIERS];
extern int gm_SupplierCount;
int gm_CollectSuppliers(int obj_prot);
float gm_GetMapDistance(float x1, float y1, float x2, float y2);
// The market-place building the last update of each town found (null none).
extern GebaeudeInst* gm_MarktplatzOf[GM_MARKET_TOWNS];
