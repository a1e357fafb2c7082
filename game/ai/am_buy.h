// The computer players' buying, building, repair and credit methods and the
// building helpers they share: the repair cost, the site near home, the
// building permission, the construction request and the next room or
// fitting a building lacks.
#pragma once

#include <cstdint>

#include "amt_privuse.h"

struct PlayerRecord;
struct GebaeudeInst;
struct d3_Object;

// The evaluation argument of the method model: null or a pointer to one of
// these (a search mode). Top-level choices pass null.
enum {
  AM_MODE_TOP = 0,      // the person's next method
  AM_MODE_ACQUIRE = 1,  // buy an object or room, build, borrow for a goal
  AM_MODE_MARKET = 2,   // buy an object at a market stand
  AM_MODE_PERFUME = 3,
  AM_MODE_POTION = 4,
};
int am_SearchMode(const void* arg);

// Kinds of a parameter block.
enum {
  AMK_FRESH = 0, AMK_OBJECT = 1, AMK_OBJ_PROT = 2, AMK_BUILDING = 4, AMK_GEB_PROT = 5, AMK_PERSON = 7,
  AMK_SALE = 8, AMK_SITE = 12, AMK_MONEY = 18, AMK_CREDIT = 20,
};

// The blocks lie unaligned in the person record: read and written by copy.
AmParams am_GetParams(const uint8_t* block);
void am_PutParams(uint8_t* block, const AmParams& a);

// The unit price of an object prototype in the current town, truncated.
int32_t am_UnitPrice(int obj_prot);
// The person's money in the current town's coin.
int32_t am_Cash(PlayerRecord* p);

// ------------------------------------------------------------ helpers
// 0.5 % of the building's full value per repair step unit: step 10 one
// unit, 30 two, 50 four, any other step nothing.
int amt_CalcRepairCost(GebaeudeInst* g, int step);
// A free site of the prototype's kind near the person's residence (two
// times in three) or the market place, else from a random start; null none.
d3_Object* amt_FindBuildingSite(PlayerRecord* p, int geb_prot);
// Whether the person may build or own the building prototype of the goal
// block (kind 5); with_site also finds a site and writes the place block
// {12, the site's scene handle, 1}. 1 when allowed.
int amt_CheckBuildingType(PlayerRecord* p, const uint8_t* goal_block, uint8_t* place_block, int with_site);
// Posts the construction of the goal block's prototype on the place
// block's site; 1 when posted.
int amt_ExecGebaeudeBauen(PlayerRecord* p, const uint8_t* goal_block, const uint8_t* place_block);
// The next room or fitting the building lacks: 1 with its prototype and the
// ObjID of the room it goes into (-1 the building itself); 0 none.
int amt_FindUpgradeRoom(int* out_prot, int32_t* out_room, GebaeudeInst* g);
// The repair spending total in the family record.
enum { AMT_DYN_REPAIRS = 94 };

// ------------------------------------------------------------ methods
int am_PlanObjektKaufen(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
int am_ExecObjektKaufen(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
int am_PlanObjektKaufenMarkt(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
int am_ExecObjektKaufenMarkt(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
int am_PlanRaumKaufen(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
int am_ExecRaumKaufen(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
int am_PlanKreditNehmen(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
int am_ExecKreditNehmen(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
// The credit limit of a workshop of the level at the hour.
int32_t am_CreditLimit(int level, int hour);
// How a borrower rates a credit offer at the law's rate (law 13).
float am_CreditOfferScore(int32_t sum, int32_t rate, int32_t duration, int law_rate);

int am_PlanRepairBuilding(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
int am_ExecRepairBuilding(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
int am_PlanWohnsitzKaufen(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
int am_ExecWohnsitzKaufen(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
int am_PlanWohnsitzBauen(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
int am_ExecWohnsitzBauen(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
int am_PlanWohnsitzUpgradenCredits(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
int am_PlanBetriebBauen(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
int am_ExecBetriebBauen(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
int am_PlanBetriebUpgradenCredits(int goal, PlayerRecord* p, const void* arg, uint8_t* b1, uint8_t* b2);
