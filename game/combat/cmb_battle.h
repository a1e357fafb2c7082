// A running battle: who fights whom, the field's grid, its flags and goods,
// the orders of the fighters and the computer sides' tactics. The machine
// that decides the battle runs the orders and shares what happens as
// commands 80, 81, 82 and 85; every machine applies them alike.
#pragma once

#include <cstdint>

#include "cmb_weapons.h"

struct CutInfo;
struct CutsceneEntry;
struct d3_Supermap;
struct d3_Object;
struct GebaeudeInst;
struct PlayerRecord;

enum {
  CMB_ORDER_NONE = 0, CMB_ORDER_GO = 1, CMB_ORDER_ESCAPE = 3, CMB_ORDER_CONQUER = 4,
  CMB_ORDER_DEFEAT = 5, CMB_ORDER_CARRY = 6, CMB_ORDER_FALL_BACK = 7, CMB_ORDER_HOLD = 8,
};
// Combat actions of command 85.
enum {
  CMB_ACT_ESCAPE = 1, CMB_ACT_BLOW = 2, CMB_ACT_CONQUER = 3, CMB_ACT_PICK_UP = 4, CMB_ACT_DROP = 5,
  CMB_ACT_STOP = 6, CMB_ACT_DEFEAT = 7,
};
// Behaviours the computer gives its fighters.
enum {
  CMB_B_ATTACK = 0, CMB_B_CARRY = 1, CMB_B_CONQUER = 2, CMB_B_HOLD = 3, CMB_B_FALL_BACK = 4, CMB_B_FLEE = 5,
  CMB_BEHAVIOURS = 6, CMB_SITUATIONS = 6, CMB_CLASSES = 5,
};
// Kind bits of a combat.
enum { CMB_K_CARTS = 1, CMB_K_BUILDING = 2, CMB_K_GUARD = 4, CMB_K_IN_TOWN = 8 };

#pragma pack(push, 1)
// The order of one fighter as it travels in commands 80, 81 and 85.
struct CombatSlot {
  int32_t id;        // 0: fighter, -1 free; the losing master for a defeat notice
  uint8_t order;     // 4
  uint8_t pad5[3];
  int32_t request;   // 8: the last command posted for it, -1 none
  uint8_t started;   // 12
  uint8_t pad13[3];
  uint8_t data[28];  // 16: by order
};
#pragma pack(pop)
static_assert(sizeof(CombatSlot) == 44);
static_assert(offsetof(CombatSlot, order) == 4);
static_assert(offsetof(CombatSlot, request) == 8);
static_assert(offsetof(CombatSlot, started) == 12);
static_assert(offsetof(CombatSlot, data) == 16);
// Offsets of the order data within the slot.
enum {
  CMB_S_CELL_X = 16, CMB_S_CELL_Y = 20,                                        // orders 1, 3, 7
  CMB_S_TARGET = 16, CMB_S_AX = 20, CMB_S_AY = 24, CMB_S_STAY = 28, CMB_S_IN_RANGE = 29,  // order 2
  CMB_S_HIT = 32, CMB_S_POINTS = 36, CMB_S_TARGET_MOD = 40,
  CMB_S_NAME = 16, CMB_S_FX = 32, CMB_S_FY = 36,                               // order 4
  CMB_S_WX = 32, CMB_S_WY = 33, CMB_S_PHASE = 34,                              // order 6
};

// -------------------------------------------------------------- state
extern CutsceneEntry* cmb_Cutscene;
extern PlayerRecord* cmb_Attacker;
extern PlayerRecord* cmb_Defender;
extern int32_t cmb_MasterId;
extern PlayerRecord* cmb_Loser;
extern int cmb_Settled;
extern int32_t cmb_SettledBooty;
extern int cmb_AttackerFaction;
extern int cmb_DefenderFaction;
// The grid the battle is fought on: the current scene's supermap.
extern d3_Supermap* cmb_Map;

// The flags of the field: escape flags and conquer flags with their holder.
enum { CMB_FLAGS = 32, CMB_WARES = 27 };
struct CombatFlag {
  d3_Object* object;  // null in a battle without display
  char name[16];
  float pos[3];
  uint8_t conquer;
  int32_t holder;     // fighter holding a conquer flag, -1 none
  d3_Object* banner;
};
extern CombatFlag cmb_Flags[CMB_FLAGS];
extern int cmb_FlagCount;
// Goods lying on the carts of a raid, or carried about.
struct CombatWare {
  d3_Object* object;
  char name[16];      // "WARE_0%i"
  int32_t item;       // the goods item it stands for
  float pos[3];
  uint8_t shown;
  int32_t carrier;    // fighter, -1 none
};
extern CombatWare cmb_Wares[CMB_WARES];
extern int cmb_WareCount;

// Clears the battle's state (fighters, flags, goods, loser).
void cmb_ResetBattle();
int cmb_AddFlag(const char* name, const float pos[3], int conquer, d3_Object* object);
CombatFlag* cmb_FindFlag(const char* name);
int cmb_AddWare(const char* name, int32_t item, const float pos[3], d3_Object* object);
CombatWare* cmb_FindWare(const char* name);
// Whether the fighter is this machine's decider's to move: up and on the field.
int cmb_IsUp(const CombatFigure* f);
// The master's decision record, null when it takes no part.
CutInfo* cmb_InfoOf(const PlayerRecord* master);
// The 16 fighters' ids of a side in the entry.
const uint8_t* cmb_SideList(const CutsceneEntry* e, const PlayerRecord* master);

// --------------------------------------------------------------- grid
int cmb_IsCellFree(int x, int y);
int cmb_FindFreeCell(int x, int y, int* ox, int* oy);
int cmb_CellOf(const float pos[3], int* x, int* y);
int cmb_CellPos(int x, int y, float out[3]);
float cmb_CellSize();
void cmb_FigurePos(const CombatFigure* f, float out[3]);
float cmb_DistanceToCell(const CombatFigure* f, int x, int y);
float cmb_DistanceToPoint(const CombatFigure* f, const float pos[3]);
int cmb_IsEnemy(const CombatFigure* a, const CombatFigure* b);

// ------------------------------------------------------------- orders
CombatSlot* cmb_GetUnitSlot(CutInfo* info, const CombatFigure* f);
CombatSlot* cmb_FindUnit(const CombatFigure* f);
int cmb_OrderGo(CutInfo* info, CombatFigure* f, int x, int y);
int cmb_OrderAttack(CutInfo* info, CombatFigure* f, CombatFigure* target, int x, int y);
int cmb_OrderEscape(CutInfo* info, CombatFigure* f, const CombatFlag* flag);
int cmb_OrderConquer(CutInfo* info, CombatFigure* f, const CombatFlag* flag);
int cmb_OrderCarryWare(CutInfo* info, CombatFigure* f, const CombatWare* ware);
int cmb_OrderFallBack(CutInfo* info, CombatFigure* f);
int cmb_OrderHold(CutInfo* info, CombatFigure* f);
int cmb_AttackCarrier(CutInfo* info, CombatFigure* f, CombatFigure* carrier);
// Runs the 16 slots of a record once (deciding machine).
int cmb_UpdateUnitAi(CutInfo* info);
// Announces a side's defeat (command 80 with order 5).
int cmb_PostDefeat(const PlayerRecord* loser);

// ------------------------------------------------------------ tactics
extern float cmb_Tuning[CMB_SITUATIONS][CMB_CLASSES][CMB_BEHAVIOURS];
int cmb_StrengthClass(float own, float enemy);
float cmb_SideStrength(const PlayerRecord* master);
int cmb_FlagsHeldByAttackers();
const float* cmb_GetTacticRow(const PlayerRecord* master);
float cmb_GetSuitability(const CombatFigure* f, int behaviour);
// Which behaviour a draw r picks from a row, prev when none.
int cmb_DrawBehaviour(const float* row, float r, int prev);
int cmb_PlanSide(PlayerRecord* master);
int cmb_ActOnBehaviour(CutInfo* info, CombatFigure* f);
CombatFigure* cmb_ChooseTarget(const CombatFigure* f);
const CombatFlag* cmb_NearestEscapeFlag(const CombatFigure* f);
const CombatWare* cmb_NearestForeignWare(const CombatFigure* f);
const CombatFlag* cmb_ChooseConquerFlag(const CombatFigure* f);
float cmb_CellThreat(const CombatFigure* f, int x, int y, float radius);
int cmb_FindSafeCell(const CombatFigure* f, int x, int y, int rings, int* ox, int* oy);
int cmb_FindThrowCell(const CombatFigure* f, int x, int y, int rings, int* ox, int* oy);

// ------------------------------------------------------------ outcome
int cmb_CheckVictory();
// The fighters up on a side (state neither out nor stunned, not escaped).
int cmb_CountUp(const PlayerRecord* master);
// The winner of a fought battle: the other of the loser, else by count up,
// ties to the defender.
PlayerRecord* cmb_Winner();
// The deciding machine's time-out: the side with fewer up loses, the
// attacker on a tie.
int cmb_TimeOut();
// The computed result of a combat nobody watches: 1 the attacker won.
int cmb_ComputedOutcome(int32_t attack_sum, int32_t defence_sum, int attack_draw, int defence_draw);
int cmb_Resolve(CutsceneEntry* entry);
// Whether a computer side accepts a ransom of b percent with a draw of
// 0..89: when draw + 10 <= b.
int cmb_RansomTaken(int b, int draw);
