// Figures of persons and animals: their scene objects, motions and carts,
// the shared action queue that drives them, and the per-frame update with
// the action handlers.
//
// The figure records live only in memory and hold plain pointers. The
// action entries are stored by byte offset in savegames, so every field of
// an entry that refers to something else is a 32-bit handle at the offset
// of the original pointer: functions through the function table below,
// figures by slot + 1, entries by index + 1, waypoint lists by their table
// index + 1; 0 is none everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3.h"
#include "d3_anim.h"
#include "d3sm.h"

enum {
  CH_MAX_CHARACTERS = 768,
  CH_QUEUE_SIZE = 2000,
  CH_ACTION_TYPES = 64,
  CH_ENCOUNTERS = 16,
  CH_NEARBY_MAX = 16,
  CH_FUNCTIONS = 256,        // distinct handlers and callbacks that entries can name
  CH_WAYPOINT_LISTS = 2048,  // walk lists alive at once (one per walk, plus a re-plan's new one)
};
enum { CH_ID_NONE = -1 };

// ch_t::Kind
enum { CH_KIND_PERSON = 0x01, CH_KIND_ANIMAL = 0x02, CH_KIND_NOEXACT = 0x04, CH_KIND_HORSE = 0x08,
       CH_KIND_FAST = 0x10 };
// ch_t::Flags
enum {
  CH_F_PIVOT = 0x0001,       // pivot offset pending
  CH_F_BUSY = 0x0002,        // one-shot motion: no idle motion, the finished motion is kept
  CH_F_PAUSED = 0x0004,      // the update skips the figure
  CH_F_SITTING = 0x0010,
  CH_F_HIDDEN = 0x0020,
  CH_F_FADING = 0x0040,
  CH_F_LOWPOLY = 0x0200,
  CH_F_IDLE = 0x1000,        // idle motions enabled
  CH_F_IDLERUNS = 0x2000,    // an idle motion runs
  CH_F_FADEWAIT = 0x4000,    // a fade-in waits for the place to clear
  CH_F_NOSTEPASIDE = 0x8000,
};

// Declared action types; every other id queues CH_ACT_DEFAULT. Data[0] of
// CH_ACT_LOOKAT names its object by the handle scripts hold for it
// (evt_NewHandle with EVT_H_OBJECT), as a data word cannot hold an address.
enum {
  CH_ACT_DEFAULT = 0, CH_ACT_TURN = 7, CH_ACT_MOTION = 23, CH_ACT_WALK = 45, CH_ACT_PLAY = 46,
  CH_ACT_SITDOWN = 47, CH_ACT_GETUP = 48, CH_ACT_TAKE = 49, CH_ACT_DROP = 50, CH_ACT_UNIVERSE = 51,
  CH_ACT_GATE = 52, CH_ACT_LOOKAT = 53, CH_ACT_ONCE = 54, CH_ACT_VISIBLE = 55, CH_ACT_FADE = 56,
  CH_ACT_WANDER = 57, CH_ACT_PATH = 58, CH_ACT_WAIT = 59,
};
// ch_Action::WalkFlags
enum { CH_WF_SEND = 0x02, CH_WF_FOLLOW = 0x08, CH_WF_EXACT = 0x10, CH_WF_STOPPING = 0x80 };
// Places of ch_AttachObject.
enum { CH_PLACE_LEFT = 1, CH_PLACE_RIGHT = 2, CH_PLACE_HEAD = 3 };
// Data[0] of a take or drop once the object has been attached or removed.
enum { CH_FRAME_DONE = 99999999 };

struct ch_t;
struct ch_Action;

// Handlers, frame callbacks and walk-failure callbacks.
typedef int (*ch_ActionFn)(ch_Action* entry);

// The cart a figure pulls.
struct ch_Cart {
  d3_Object* Object;
  float LastPos[3];    // figure position at the last cart update
  int32_t Zero;
};

// A figure met during the current walk and how.
struct ch_Encounter {
  ch_t* Figure;
  uint8_t Mark;
  uint8_t Unused[3];
};

struct ch_t {
  int32_t Slot;               // index in ch_Characters; -1 once killed
  int32_t Kind;               // CH_KIND_*
  char Model[32];             // stock name, such as "pferd_PFERD"
  int32_t ScriptId;           // -1 none
  int32_t BuildingId;         // -1 in the town
  int32_t RoomId;             // -1 none
  d3_Object* Mesh;
  float LoadPos[3];
  float LoadRot[3];
  float PivotOffset[3];
  d3_Object* RightHand;
  d3_Object* LeftHand;
  d3_Object* Head;
  d3_MorphSlot* Motion;       // the motion playing in the mesh
  d3_MorphSlot* SitMotion;    // kept while the figure sits
  d3_ObjAnim* TurnAnim;       // rotation of a running turn
  d3_MorphSlot* Blend;        // blend morph between the last and the next motion
  tp_veranimstream* NextMotion;
  uint8_t NextLoops;
  uint8_t CallbackMark;       // 255 after a new motion
  d3_Universe* Universe;
  uint16_t Flags;             // CH_F_*
  uint8_t RepathCooldown;
  ch_Encounter Encounters[CH_ENCOUNTERS];
  ch_Cart* Cart;
  ch_Action* Queue;           // head of the action list
  void* GameRecord;
  char MotionSet[64];         // Model after its last underscore
  char BaseName[48];          // Model before its last underscore
  float SpeedFactor;
  float WalkRamp;
  char RightHandName[64];
  d3_Object* LowPoly;         // never created here
  char LowPolyName[10];
  uint8_t TextureSet;
  int32_t SelectSlot;
  uint8_t PathProfile;        // row of the path cost table, 0..5
};

// One entry of the shared action queue (404 bytes). The savegame stores
// bytes 48..111 and 240..399 as they are.
struct ch_Action {
  uint32_t Handler;           // 0: function handle; 0 = free entry
  uint32_t FrameCallback;     // 4: function handle
  uint8_t CallbackFrame;      // 8
  uint8_t Type;               // 9
  uint8_t Unused10[2];
  int32_t Phase;              // 12: completed runs; -1 makes the next run a first run again
  uint8_t Flags;              // 16: bit 0 get-up started
  uint8_t Unused17[3];
  uint32_t Figure;            // 20: figure handle
  float TargetRot[3];         // 24
  uint32_t Prev;              // 36: entry handle
  uint32_t Next;              // 40: entry handle
  uint8_t Unused44[4];
  int32_t Data[8];            // 48
  float FadeStart;            // 80
  uint8_t Unused84[28];
  char Tag[16];               // 112: who queued a walk
  uint8_t Unused128[112];
  union {
    char Name[64];            // 240: motion, or entrance dummy of types 51 and 52
    struct {
      int32_t WayCount;       // 240
      uint32_t Waypoints;     // 244: waypoint-list handle, (column, row) byte pairs
      int32_t WayIndex;       // 248
      int32_t WayLast;        // 252
      uint8_t StepFrame;      // 256
      uint8_t Unused257[3];
      int32_t WalkStarted;    // 260
      float LegHeading;       // 264
      float LegLength;        // 268
      uint32_t FollowFigure;  // 272: figure handle
      char FollowName[16];    // 276
      float WayPos[3];        // 292
    };
  };
  union {
    char Object[64];          // 304: stock name to take, or the gate dummy
    struct {
      uint8_t Unused304[4];
      float FinalPos[3];      // 308
      uint8_t Unused320[4];
      float ExactTarget[3];   // 324
      uint8_t Unused336[4];
      int32_t WaitSince;      // 340: -1 not waiting
      uint8_t ApproachCount;  // 344
      uint8_t Unused345[3];
      uint32_t FailCallback;  // 348: function handle
      uint32_t WalkFlags;     // 352: CH_WF_*
    };
  };
  int32_t Gate0;              // 368: target universe; take: stream in use
  int32_t Gate1;              // 372: target building; drop: stream in use
  union {
    int32_t Gate2;            // 376: target room
    float Speed;              // 376: motion speed of types 23 and 46, 0 keeps it
  };
  uint8_t UsePos;             // 380
  uint8_t Unused381[3];
  float Pos[3];               // 384
  uint8_t SitFlags;           // 396: bit 0 hold at the last frame
  uint8_t Unused397[3];
  uint8_t Stop;               // 400
  uint8_t Unused401[3];
};
static_assert(sizeof(ch_Action) == 404);
static_assert(offsetof(ch_Action, FrameCallback) == 4);
static_assert(offsetof(ch_Action, CallbackFrame) == 8);
static_assert(offsetof(ch_Action, Type) == 9);
static_assert(offsetof(ch_Action, Phase) == 12);
static_assert(offsetof(ch_Action, Flags) == 16);
static_assert(offsetof(ch_Action, Figure) == 20);
static_assert(offsetof(ch_Action, TargetRot) == 24);
static_assert(offsetof(ch_Action, Prev) == 36);
static_assert(offsetof(ch_Action, Next) == 40);
static_assert(offsetof(ch_Action, Data) == 48);
static_assert(offsetof(ch_Action, FadeStart) == 80);
static_assert(offsetof(ch_Action, Tag) == 112);
static_assert(offsetof(ch_Action, Name) == 240);
static_assert(offsetof(ch_Action, WayCount) == 240);
static_assert(offsetof(ch_Action, Waypoints) == 244);
static_assert(offsetof(ch_Action, WayIndex) == 248);
static_assert(offsetof(ch_Action, WayLast) == 252);
static_assert(offsetof(ch_Action, StepFrame) == 256);
static_assert(offsetof(ch_Action, WalkStarted) == 260);
static_assert(offsetof(ch_Action, LegHeading) == 264);
static_assert(offsetof(ch_Action, LegLength) == 268);
static_assert(offsetof(ch_Action, FollowFigure) == 272);
static_assert(offsetof(ch_Action, FollowName) == 276);
static_assert(offsetof(ch_Action, WayPos) == 292);
static_assert(offsetof(ch_Action, Object) == 304);
static_assert(offsetof(ch_Action, FinalPos) == 308);
static_assert(offsetof(ch_Action, ExactTarget) == 324);
static_assert(offsetof(ch_Action, WaitSince) == 340);
static_assert(offsetof(ch_Action, ApproachCount) == 344);
static_assert(offsetof(ch_Action, FailCallback) == 348);
static_assert(offsetof(ch_Action, WalkFlags) == 352);
static_assert(offsetof(ch_Action, Gate0) == 368);
static_assert(offsetof(ch_Action, Gate1) == 372);
static_assert(offsetof(ch_Action, Gate2) == 376);
static_assert(offsetof(ch_Action, Speed) == 376);
static_assert(offsetof(ch_Action, UsePos) == 380);
static_assert(offsetof(ch_Action, Pos) == 384);
static_assert(offsetof(ch_Action, SitFlags) == 396);
static_assert(offsetof(ch_Action, Stop) == 400);

// One declared action type.
struct ch_ActionType {
  ch_ActionFn Handler;
  uint8_t Flag;               // always 1
  char DefaultMotion[64];
  int32_t ParamCount;
};

// The coarse grid in which walk re-plans compare figures.
struct ch_Grid {
  float Origin[3];
  float CellSize;             // 60
};

// ================================================================ tables

extern ch_t* ch_Characters[CH_MAX_CHARACTERS];
extern ch_Action* ch_ActionQueue;               // CH_QUEUE_SIZE entries while open
extern ch_ActionType ch_ActionTable[CH_ACTION_TYPES];
extern ch_Grid* ch_map;
extern uint8_t ch_BlobShadow;                   // 1 at start
extern int ch_LowPolyMode;
extern int32_t ch_ShownBuilding, ch_ShownRoom;  // -1 none
extern uint32_t ch_UpdateTick, ch_PrevUpdateTick;
extern int ch_StepCount;                        // footsteps started this frame, at most 3

// ================================================================ handles

uint32_t ch_Handle(const ch_t* figure);          // slot + 1, 0 for null
ch_t* ch_FromHandle(uint32_t handle);            // null for 0 or a free slot
uint32_t ch_EntryHandle(const ch_Action* entry); // index + 1, 0 for null
ch_Action* ch_EntryFromHandle(uint32_t handle);  // null for 0, out of range or a closed queue
ch_t* ch_ActionFigure(const ch_Action* entry);
ch_Action* ch_NextAction(const ch_Action* entry);
ch_Action* ch_PrevAction(const ch_Action* entry);
// The function table: the same function always gets the same handle.
// 0 for null, and 0 with a message when the table is full.
uint32_t ch_FnHandle(ch_ActionFn fn);
ch_ActionFn ch_FnPointer(uint32_t handle);
// Waypoint lists of walks: count (column, row) byte pairs, zero-filled.
uint32_t ch_AllocWaypoints(int count, const char* tag);
uint8_t* ch_WaypointData(uint32_t handle);
int ch_WaypointCapacity(uint32_t handle);   // pairs the list holds, 0 for none
// Frees the entry's list (if any) and clears its handle.
void ch_FreeWaypoints(ch_Action* entry);

// ================================================================ figures

int ch_Open();
void ch_Close();

ch_t* ch_Create();
ch_t* ch_CreateAt(int slot);
ch_t* ch_Load(const char* stock_name, const float position[3]);
int ch_CreateMesh(ch_t* figure, const char* stock_name, const float position[3]);
// Replaces the figure's mesh by one of another stock model at the same
// place, keeping its name, record link, visibility and hand objects; the
// running motion starts again on the new mesh. Non-zero on success.
int ch_ChangeMesh(ch_t* figure, const char* stock_name);
int ch_Kill(ch_t* figure);
ch_t* ch_GetCharacterByName(const char* name);
ch_t* ch_GetCharacterByObject(const d3_Object* object);
// Figures of a universe (-1 all); hidden figures count only with the flag.
int ch_CountCharacters(int universe, int include_hidden);
// Figures of a universe (-1 all) standing within the tolerance of a position.
int ch_CountCharactersAt(int universe, int include_hidden, const float pos[3], float tolerance);
void ch_SetPos(ch_t* figure, const float position[3]);
void ch_SetToDummy(ch_t* figure, d3_Object* dummy);
int ch_SnapToFloor(ch_t* figure, int force);
void ch_SetVisible(ch_t* figure, int visible);
int ch_MoveCharacter2Universe(ch_t* figure, d3_Universe* universe);
ch_Cart* ch_AttachTransport(ch_t* figure, d3_Object* cart);
void ch_DetachTransport(ch_t* figure);
void ch_UpdateTransport(ch_t* figure, int force);
d3_MorphSlot* ch_AttachMotion(ch_t* figure, int action_type);
d3_MorphSlot* ch_AttachAni(ch_t* figure, const char* motion, int flags);
tp_veranimstream* ch_SetNextMotion(ch_t* figure, const char* motion, int loops);
void ch_CheckAniMorph(ch_t* figure);
int ch_MotionFinished(ch_t* figure);
void ch_EndMotion(ch_t* figure);
void ch_EndBlend(ch_t* figure);
int ch_PreloadAnimations(ch_t* figure, int count, ...);
void ch_PauseAnimation(ch_t* figure, int pause);
void ch_SetLowPolyMode(int mode);
// The file and stock names of a motion for a motion set.
void ch_MotionFileName(const char* motion_set, const char* motion, char* out, size_t size);
void ch_MotionStockName(const char* motion_set, const char* motion, char* out, size_t size);

// ================================================================ queue

int ch_DeclareAction(int id, ch_ActionFn handler, int flag, const char* default_motion, int param_count);
ch_Action* ch_GetFreeQueueEntry();
ch_Action* ch_NewQueueEntry(ch_t* figure);
// The int values that follow the type are copied into Data, as many as the
// type's parameter count.
ch_Action* ch_AddAction(ch_t* figure, int type, ...);
ch_Action* ch_AddActionCallback(ch_t* figure, ch_ActionFn callback, int frame, int type, ...);
ch_Action* ch_InsertAction(ch_t* figure, ch_Action* before, int type, ...);
int ch_RemoveAction(ch_Action* entry);
void ch_ClearQueue(ch_t* figure);
void ch_CheckQueue(ch_t* figure, ch_Action* entry);
int ch_StopActions(ch_t* figure);
void ch_ClearCallbacksOfUniverse(d3_Universe* universe);
int ch_CountQueueEntries();
int ch_RunHeadAction(ch_t* figure);

int ch_PlayAnimation(ch_t* figure, const char* motion, int loops);
ch_Action* ch_PlayAnimationSpeed(ch_t* figure, const char* motion, int loops, float speed);
ch_Action* ch_SitDown(ch_t* figure, const char* motion);
int ch_GetUp(ch_t* figure, const char* motion);
ch_Action* ch_UseGate(ch_t* figure, const char* entrance_dummy, const char* gate_dummy, int universe,
                      int32_t building_id, int32_t room_id);
int ch_TakeObjectRight(ch_t* figure, const char* motion, d3_Object* object, int frame);
int ch_TakeObjectLeft(ch_t* figure, const char* motion, d3_Object* object, int frame);
int ch_DropObjectRight(ch_t* figure, const char* motion, const char* name, int frame);
int ch_DropObjectLeft(ch_t* figure, const char* motion, const char* name, int frame);

// ================================================================ update

void ch_Update();
// The figures' step where no frame is drawn (rounds played without a
// display): no motion plays, so every figure's queue runs at once to where
// it would wait on something other than its own motion. A walk ends on its
// goal, a fade at its end, a wait, turn or motion as if played out; every
// other entry runs its handler as in a frame. The number of walks ended.
int ch_UpdateHeadless();
// Makes the next update take the ground types of the town and the current
// universe afresh (after the town's supermap was rebuilt).
void ch_ForgetGroundTypes();
void ch_FoldPivotOffsets();
void ch_ApplyPivotOffsets();
void ch_AttachObject(ch_t* figure, int place, const char* stock_name);
void ch_StandUp(ch_t* figure);
int ch_FindNearbyFigures(ch_t* figure, ch_t** list, float distance);
int ch_PickStepAsideCell(const float position[3], float out[3]);
void ch_GetFigureCameraView(ch_t* figure, int view, float position[3], float rotation[3]);
void ch_SetCameraToFigure(ch_t* figure, int view);
void ch_MoveCameraToFigure(ch_t* figure, int view, int duration);
int ch_PlayDefaultMotion(ch_Action* entry);

// Handlers of the declared types that are not walks.
int ch_DefaultAction(ch_Action* entry);    // 0
int ch_TurnAction(ch_Action* entry);       // 7
int ch_MotionAction(ch_Action* entry);     // 23, 46
int ch_SitDownAction(ch_Action* entry);    // 47
int ch_GetUpAction(ch_Action* entry);      // 48
int ch_TakingObject(ch_Action* entry);     // 49
int ch_DroppingObject(ch_Action* entry);   // 50
int ch_Move2Universe(ch_Action* entry);    // 51
int UsingGate(ch_Action* entry);           // 52
int ch_LookAtAction(ch_Action* entry);     // 53
int ch_OnceAction(ch_Action* entry);       // 54
int ch_VisibleAction(ch_Action* entry);    // 55
int ch_FadeAction(ch_Action* entry);       // 56
int ch_WaitAction(ch_Action* entry);       // 59

// ================================================================ walking
// Walking and path finding live in their own files; these are the parts
// the queue and the update use.

int ch_Walk(ch_Action* entry);             // 45
int ch_Walk2RndDummy(ch_Action* entry);    // 57
int ch_WalkOnPath(ch_Action* entry);       // 58
// The supermap of the figure's or a universe's scene, made on first use.
d3_Supermap* ch_GetSupermap(ch_t* figure);
d3_Supermap* ch_GetUniverseSupermap(d3_Universe* universe);
// Keeps the ground types of the town or the current interior supermap.
void ch_BackupGroundTypes(d3_Supermap* map);
// The walkable cell near (column, row) that fits the flags best; false
// (with the asked cell) when none lies within the radius.
bool ch_FindFreeCell(d3_Supermap* map, const float position[3], const float reference[3], int column, int row,
                     int* out_column, int* out_row, int radius, uint32_t flags);
