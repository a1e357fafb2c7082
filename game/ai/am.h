// The method model of the computer players: sixty methods, each with an
// evaluator, a planner and an executor and with its effects on the desires;
// the choice of goal and method in a turn, the sub-goal evaluation with its
// cycle guard, and the execution with its desire changes.
#pragma once

#include <cstdint>

struct PlayerRecord;
struct t_vfs_file;

enum { AM_METHODS = 61, AM_LAST_METHOD = 60, AM_EFFECTS = 4, AM_NAME = 32, AM_RECORD = 73 };

// The parameter block a method's handlers fill for its executor.
typedef uint8_t AiMethodParams[24];

typedef int (*am_EvalFn)(float* short_score, float* long_score, int slot, PlayerRecord* p,
                         const void* arg, uint8_t* block1, uint8_t* block2);
typedef int (*am_PlanFn)(int goal, PlayerRecord* p, const void* arg, uint8_t* block1, uint8_t* block2);
typedef int (*am_ExecFn)(PlayerRecord* p, uint8_t* block1, uint8_t* block2);

struct AiEffect {
  uint8_t desire;  // 255 none
  float change;
};

struct AiMethod {
  uint8_t id;  // 1..60, 0 an empty slot
  char name[AM_NAME];
  am_EvalFn eval;
  am_PlanFn plan;
  am_ExecFn exec;
  AiEffect shortFx[AM_EFFECTS];
  AiEffect workFx[AM_EFFECTS];  // copy of shortFx, restored after every execution
  AiEffect longFx[AM_EFFECTS];
  uint16_t ClassMask;
};

extern AiMethod am_Methods[AM_METHODS];

// Reads the method table: with the developer switch from "q4_ai_method.ini"
// beside the program (and writes the definition file from it), else from
// "/gamedata/ai/ai_data.dfn". 1 on success.
int am_LoadMethods();
// The data file alone: the registered table with effects from the records
// of the file (61 x 73 bytes). 1 on success; on failure the table keeps
// what it had before.
int am_ReadMethodFile(t_vfs_file* file);
int am_WriteMethodFile(t_vfs_file* file);
// Registers the sixty methods; with fromIni the effects come from the INI
// file named (sections named after the methods).
int am_InitMethods(int fromIni, const char* ini_path);
int am_RegisterMethod(const AiMethod* record, int fromIni, const char* ini_path);
// The slot of a method id 1..60, null otherwise.
const AiMethod* am_GetMethod(int id);

int amt_GetDesireByName(const char* text);
const char* amt_GetMethodName(int id);

void am_PushMethod(int id);
void am_PopMethod();
int am_IsMethodOnStack(int id);
int am_StackDepth();

int am_ChooseMethod(int slot);
// Stride i (0..15) of the random walks over the 256 building slots; all odd,
// so a walk visits every slot once.
int am_BuildingStride(int i);
int am_EvalSubMethods(int goal, int slot, const void* arg, uint8_t* block1, uint8_t* block2);
int am_ExecuteMethod(int slot);

int amt_EvalMethodDefault(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1,
                          uint8_t* b2);
int amt_EvalMethodMainDesire(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1,
                             uint8_t* b2);
// arg is the law record (gs.h Gesetz) whose severity weighs the risk, or
// null.
int amt_EvalMethodByWealth(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t* b1,
                           uint8_t* b2);

// The handler set of a method as the game registers it.
struct am_Handlers {
  am_EvalFn eval;
  am_PlanFn plan;
  am_ExecFn exec;
};
// Replaces the handlers of a registered method (tests and later method
// families); 0 for an unknown id.
int am_SetHandlers(int id, am_Handlers h);
am_Handlers am_GetRegisteredHandlers(int id);

// ----------------------------------------------------------- target lists
struct TargetEntry {
  PlayerRecord* person;  // null = empty
  float sympathy;
  int32_t category;
};
enum { AM_TARGETS = 32 };
struct TargetList {
  TargetEntry entries[AM_TARGETS];
  int count;
  int cursor;
  int stride;
};
extern TargetList am_TargetList;
void am_BuildTargetList(PlayerRecord* p);
TargetEntry* am_NextTarget();
int amt_FindTargetFromList(PlayerRecord* p, int n, const uint32_t* conditions, float min, float max,
                           int16_t* out);
int amt_FindTargetFromListSingle(PlayerRecord* p, uint32_t conditions, uint32_t word1, uint32_t word2,
                                 float min, float max, int16_t* out);
int amt_FindTargets(PlayerRecord* p, int n, const uint32_t* conditions, float min, float max, int16_t* out);
int amt_FindTarget(PlayerRecord* p, uint32_t conditions, uint32_t word1, uint32_t word2, float min,
                   float max, int16_t* out);
int amt_FindPeerTargets(PlayerRecord* p, int count, uint32_t conditions, float min, float max,
                        uint16_t* out);
int amt_FindBuildingTarget(PlayerRecord* p, int building_type, uint32_t conditions, float min, float max,
                           int32_t* out);
