// The shared action queue: one fixed block of entries, each figure's
// actions linked as a list by entry handle, the table of declared types,
// and the handle tables that keep the saved entry layout free of pointers.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "ch_path.h"
#include "ch_session.h"
#include "d3_stock.h"
#include "err.h"
#include "mem.h"

ch_Action* ch_ActionQueue;
ch_ActionType ch_ActionTable[CH_ACTION_TYPES];
ch_Grid* ch_map;

namespace {

// Handlers and callbacks by handle. The table is never cleared: a function
// keeps its handle for the whole run.
ch_ActionFn s_fns[CH_FUNCTIONS];
int s_fn_count;

struct WayList {
  uint8_t* Data;
  int32_t Count;
};
WayList s_ways[CH_WAYPOINT_LISTS];

bool is_walk(int type) { return type == CH_ACT_WALK || type == CH_ACT_PATH; }

// The declared type for an id; undeclared ids fall back to the default.
int declared(int type) {
  return type >= 0 && type < CH_ACTION_TYPES && ch_ActionTable[type].Handler ? type : CH_ACT_DEFAULT;
}

void fill_data(ch_Action* e, int type, va_list args) {
  int n = ch_ActionTable[type].ParamCount;
  if (n > 8) n = 8;
  for (int i = 0; i < n; i++) e->Data[i] = va_arg(args, int);
}

// Universe 0 is the town: it takes no building; every other universe is a
// building's or a room's and needs one.
bool bad_universe_ids(const ch_Action* e) {
  return (e->Data[0] == 0 && e->Data[1] != CH_ID_NONE) || (e->Data[0] != 0 && e->Data[1] == CH_ID_NONE);
}

ch_Action* queue_typed(ch_t* figure, int type, va_list args) {
  ch_Action* e = ch_NewQueueEntry(figure);
  if (!e) return nullptr;
  e->Handler = ch_FnHandle(ch_ActionTable[type].Handler);
  e->Type = (uint8_t)type;
  e->Phase = 0;
  fill_data(e, type, args);
  e->Flags = 0;
  return e;
}

ch_Action* append(ch_t* figure, int type) {
  ch_Action* e = ch_NewQueueEntry(figure);
  if (!e) return nullptr;
  e->Handler = ch_FnHandle(ch_ActionTable[type].Handler);
  e->Type = (uint8_t)type;
  return e;
}

void copy_name(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src ? src : ""); }

}  // namespace

// ------------------------------------------------------------ handles

uint32_t ch_FnHandle(ch_ActionFn fn) {
  if (!fn) return 0;
  for (int i = 0; i < s_fn_count; i++)
    if (s_fns[i] == fn) return (uint32_t)(i + 1);
  if (s_fn_count == CH_FUNCTIONS) {
    err_Message("ch_FnHandle(): Too many action functions");
    return 0;
  }
  s_fns[s_fn_count++] = fn;
  return (uint32_t)s_fn_count;
}

ch_ActionFn ch_FnPointer(uint32_t handle) {
  return handle >= 1 && handle <= (uint32_t)s_fn_count ? s_fns[handle - 1] : nullptr;
}

uint32_t ch_Handle(const ch_t* figure) {
  if (!figure || figure->Slot < 0 || figure->Slot >= CH_MAX_CHARACTERS) return 0;
  return ch_Characters[figure->Slot] == figure ? (uint32_t)figure->Slot + 1 : 0;
}

ch_t* ch_FromHandle(uint32_t handle) {
  return handle >= 1 && handle <= CH_MAX_CHARACTERS ? ch_Characters[handle - 1] : nullptr;
}

uint32_t ch_EntryHandle(const ch_Action* entry) {
  if (!entry || !ch_ActionQueue || entry < ch_ActionQueue || entry >= ch_ActionQueue + CH_QUEUE_SIZE) return 0;
  return (uint32_t)(entry - ch_ActionQueue) + 1;
}

ch_Action* ch_EntryFromHandle(uint32_t handle) {
  return ch_ActionQueue && handle >= 1 && handle <= CH_QUEUE_SIZE ? &ch_ActionQueue[handle - 1] : nullptr;
}

ch_t* ch_ActionFigure(const ch_Action* entry) { return entry ? ch_FromHandle(entry->Figure) : nullptr; }
ch_Action* ch_NextAction(const ch_Action* entry) { return entry ? ch_EntryFromHandle(entry->Next) : nullptr; }
ch_Action* ch_PrevAction(const ch_Action* entry) { return entry ? ch_EntryFromHandle(entry->Prev) : nullptr; }

uint32_t ch_AllocWaypoints(int count, const char* tag) {
  // A list holds byte pairs of cells of a supermap of at most 256 x 256.
  if (count <= 0 || count > CH_PATH_CAPACITY + 16) {
    err_Messagef("ch_AllocWaypoints(): invalid waypoint count %i", count);
    return 0;
  }
  for (int i = 0; i < CH_WAYPOINT_LISTS; i++) {
    if (s_ways[i].Data) continue;
    s_ways[i].Data = (uint8_t*)m_alloc_debug((size_t)count * 2, tag ? tag : "ch_t:waypoints");
    if (!s_ways[i].Data) return 0;
    s_ways[i].Count = count;
    return (uint32_t)i + 1;
  }
  err_Message("ch_AllocWaypoints(): Too many waypoint lists");
  return 0;
}

uint8_t* ch_WaypointData(uint32_t handle) {
  return handle >= 1 && handle <= CH_WAYPOINT_LISTS ? s_ways[handle - 1].Data : nullptr;
}

int ch_WaypointCapacity(uint32_t handle) {
  return handle >= 1 && handle <= CH_WAYPOINT_LISTS && s_ways[handle - 1].Data ? s_ways[handle - 1].Count : 0;
}

void ch_FreeWaypoints(ch_Action* entry) {
  if (!entry) return;
  uint32_t h = entry->Waypoints;
  entry->Waypoints = 0;
  if (h < 1 || h > CH_WAYPOINT_LISTS || !s_ways[h - 1].Data) return;
  m_free(s_ways[h - 1].Data);
  s_ways[h - 1] = {};
}

// ------------------------------------------------------------ open and close

int ch_Open() {
  if (ch_ActionQueue) return 1;
  ch_ActionQueue = (ch_Action*)m_alloc_debug(sizeof(ch_Action) * CH_QUEUE_SIZE, "ch:Open:ActionQueue");
  if (!ch_ActionQueue) return 0;
  memset(ch_ActionTable, 0, sizeof ch_ActionTable);
  memset(ch_Characters, 0, sizeof ch_Characters);
  ch_DeclareAction(CH_ACT_TURN, ch_TurnAction, 1, "bewegung/dreh_90_rechts", 2);
  ch_DeclareAction(CH_ACT_DEFAULT, ch_DefaultAction, 1, "", 0);
  ch_DeclareAction(CH_ACT_MOTION, ch_MotionAction, 1, "", 0);
  ch_DeclareAction(CH_ACT_WALK, ch_Walk, 1, "bewegung/gehen", 3);
  ch_DeclareAction(CH_ACT_PATH, ch_WalkOnPath, 1, "bewegung/gehen", 3);
  ch_DeclareAction(CH_ACT_WANDER, ch_Walk2RndDummy, 1, "", 1);
  ch_DeclareAction(CH_ACT_PLAY, ch_MotionAction, 1, "", 1);
  ch_DeclareAction(CH_ACT_SITDOWN, ch_SitDownAction, 1, "", 0);
  ch_DeclareAction(CH_ACT_GETUP, ch_GetUpAction, 1, "", 0);
  ch_DeclareAction(CH_ACT_TAKE, ch_TakingObject, 1, "", 0);
  ch_DeclareAction(CH_ACT_DROP, ch_DroppingObject, 1, "", 0);
  ch_DeclareAction(CH_ACT_UNIVERSE, ch_Move2Universe, 1, "", 3);
  ch_DeclareAction(CH_ACT_LOOKAT, ch_LookAtAction, 1, "", 1);
  ch_DeclareAction(CH_ACT_ONCE, ch_OnceAction, 1, "", 0);
  ch_DeclareAction(CH_ACT_VISIBLE, ch_VisibleAction, 1, "", 1);
  ch_DeclareAction(CH_ACT_FADE, ch_FadeAction, 1, "", 1);
  ch_DeclareAction(CH_ACT_WAIT, ch_WaitAction, 1, "", 1);
  ch_DeclareAction(CH_ACT_GATE, UsingGate, 1, "", 5);
  ch_map = (ch_Grid*)m_alloc_debug(sizeof(ch_Grid), "ch:Open:Map");
  if (ch_map) ch_map->CellSize = 60.0f;
  return 1;
}

void ch_Close() {
  m_free(ch_map);
  ch_map = nullptr;
  if (ch_ActionQueue)
    for (int i = 0; i < CH_QUEUE_SIZE; i++)
      if (ch_ActionQueue[i].Handler && is_walk(ch_ActionQueue[i].Type)) ch_FreeWaypoints(&ch_ActionQueue[i]);
  ch_KillAll();
  m_free(ch_ActionQueue);
  ch_ActionQueue = nullptr;
}

// ------------------------------------------------------------ queuing

int ch_DeclareAction(int id, ch_ActionFn handler, int flag, const char* default_motion, int param_count) {
  if (id < 0 || id >= CH_ACTION_TYPES) return 0;
  ch_ActionType& t = ch_ActionTable[id];
  if (t.Handler) {
    err_Message("ch_DeclareAction:Function already declared!");
    return 0;
  }
  t.Handler = handler;
  t.Flag = (uint8_t)flag;
  copy_name(t.DefaultMotion, sizeof t.DefaultMotion, default_motion);
  t.ParamCount = param_count < 0 ? 0 : param_count > 8 ? 8 : param_count;
  return 1;
}

ch_Action* ch_GetFreeQueueEntry() {
  if (!ch_ActionQueue) return nullptr;
  for (int i = 0; i < CH_QUEUE_SIZE; i++)
    if (!ch_ActionQueue[i].Handler) return &ch_ActionQueue[i];
  return nullptr;
}

ch_Action* ch_NewQueueEntry(ch_t* figure) {
  uint32_t fh = ch_Handle(figure);
  if (!fh) return nullptr;
  ch_Action* e = ch_GetFreeQueueEntry();
  if (!e) {
    err_Message("ch_InsertAction(): Could not ch_GetFreeQueueEntry()");
    return nullptr;
  }
  memset(e, 0, sizeof *e);
  ch_Action* tail = figure->Queue;
  while (tail && ch_NextAction(tail)) tail = ch_NextAction(tail);
  if (tail) {
    tail->Next = ch_EntryHandle(e);
    e->Prev = ch_EntryHandle(tail);
  } else {
    figure->Queue = e;
  }
  e->Figure = fh;
  e->Phase = 0;
  ch_CheckQueue(figure, e);
  return e;
}

ch_Action* ch_AddAction(ch_t* figure, int type, ...) {
  if (!figure) return nullptr;
  type = declared(type);
  va_list args;
  va_start(args, type);
  ch_Action* e = queue_typed(figure, type, args);
  va_end(args);
  if (!e) return nullptr;
  e->Next = 0;
  if (type == CH_ACT_UNIVERSE && bad_universe_ids(e)) {
    ch_RemoveAction(e);
    return nullptr;
  }
  ch_CheckQueue(figure, e);
  if (type == CH_ACT_DEFAULT) e->Data[0] = type;
  return e;
}

ch_Action* ch_AddActionCallback(ch_t* figure, ch_ActionFn callback, int frame, int type, ...) {
  if (!figure) return nullptr;
  type = declared(type);
  va_list args;
  va_start(args, type);
  ch_Action* e = queue_typed(figure, type, args);
  va_end(args);
  if (!e) return nullptr;
  e->Next = 0;
  e->CallbackFrame = (uint8_t)frame;
  e->FrameCallback = ch_FnHandle(callback);
  ch_CheckQueue(figure, e);
  if (type == CH_ACT_DEFAULT) e->Data[0] = type;
  return e;
}

ch_Action* ch_InsertAction(ch_t* figure, ch_Action* before, int type, ...) {
  if (!before || !before->Handler) return nullptr;
  // The new entry joins the list of before's figure; a figure given apart
  // from that would break both lists.
  ch_t* owner = ch_ActionFigure(before);
  if (!owner || (figure && figure != owner)) return nullptr;
  const int asked = type;
  type = declared(type);
  ch_Action* e = ch_GetFreeQueueEntry();
  if (!e) {
    err_Message("ch_InsertAction(): Could not ch_GetFreeQueueEntry()");
    return nullptr;
  }
  memset(e, 0, sizeof *e);
  ch_Action* prev = ch_PrevAction(before);
  e->Prev = before->Prev;
  e->Next = ch_EntryHandle(before);
  before->Prev = ch_EntryHandle(e);
  if (prev)
    prev->Next = ch_EntryHandle(e);
  else
    owner->Queue = e;
  e->Handler = ch_FnHandle(ch_ActionTable[type].Handler);
  e->Type = (uint8_t)type;
  e->Figure = ch_Handle(owner);
  e->Phase = 0;
  va_list args;
  va_start(args, type);
  fill_data(e, type, args);
  va_end(args);
  if (type == CH_ACT_DEFAULT) e->Data[0] = asked;
  if (type == CH_ACT_UNIVERSE && bad_universe_ids(e)) {
    err_Message("ch_InsertAction(): move2universe: invalid combination of ids and universeindex");
    ch_RemoveAction(e);
    return nullptr;
  }
  if (type == CH_ACT_WALK) {
    const int col = e->Data[0], row = e->Data[1], u = e->Data[2];
    // Cells are byte pairs of a map of at most 256 x 256: 0..255 each.
    bool ok = col >= 0 && col <= 255 && row >= 0 && row <= 255 && u >= 0 && u < D3_UNIVERSES;
    if (ok) {
      const d3_Universe& target = d3_Universes[u];
      if (target.Reserved && !target.InUse) ok = false;
      if (ok && owner->Universe && owner->Universe->Supermap) {
        const d3_Supermap* map = (const d3_Supermap*)target.Supermap;
        int n = map ? map->Size : target.SupermapSize;
        if (n > 0 && (col >= n || row >= n)) ok = false;
      }
    }
    if (!ok) {
      ch_RemoveAction(e);
      return nullptr;
    }
  }
  e->Flags = 0;
  ch_CheckQueue(owner, e);
  return e;
}

int ch_RemoveAction(ch_Action* entry) {
  if (!entry) return 0;
  // A walk owns its waypoint list; removing the walk releases it.
  if (entry->Handler && is_walk(entry->Type)) ch_FreeWaypoints(entry);
  ch_t* figure = ch_ActionFigure(entry);
  ch_Action* prev = ch_PrevAction(entry);
  ch_Action* next = ch_NextAction(entry);
  if (prev)
    prev->Next = entry->Next;
  else if (figure && figure->Queue == entry)
    figure->Queue = next;
  if (next) next->Prev = entry->Prev;
  memset(entry, 0, sizeof *entry);
  return 1;
}

void ch_ClearQueue(ch_t* figure) {
  if (!figure) return;
  int guard = 0;
  while (figure->Queue && guard++ <= CH_QUEUE_SIZE) {
    ch_Action* e = figure->Queue;
    if (is_walk(e->Type)) ch_FreeWaypoints(e);
    ch_RemoveAction(e);
    if (figure->Queue == e) figure->Queue = nullptr;
  }
}

void ch_CheckQueue(ch_t* figure, ch_Action* entry) {
  if (!figure || !entry) return;
  const uint32_t fh = ch_Handle(figure);
  const char* fault = nullptr;
  if (figure->Queue != entry && !entry->Prev) fault = "entry behind the head without a previous entry";
  if (!fault && entry->Next) {
    ch_Action* next = ch_NextAction(entry);
    if (!next || next->Prev != ch_EntryHandle(entry)) fault = "next entry does not lead back";
  }
  int guard = 0;
  for (ch_Action* e = figure->Queue; e && !fault; e = ch_NextAction(e)) {
    if (e->Figure != fh) fault = "entry of another figure in the list";
    if (++guard > CH_QUEUE_SIZE) fault = "list does not end";
  }
  if (fault) err_Messagef("ch_CheckQueue(): broken action list of figure %i: %s", figure->Slot, fault);
}

int ch_StopActions(ch_t* figure) {
  if (!figure || !figure->Queue) return 0;
  ch_Action* head = figure->Queue;
  head->Stop = 1;
  while (ch_Action* next = ch_NextAction(head)) ch_RemoveAction(next);
  if (figure->Flags & CH_F_SITTING) ch_GetUp(figure, "sitzend/aufstehen");
  return 1;
}

void ch_ClearCallbacksOfUniverse(d3_Universe* universe) {
  if (!ch_ActionQueue) return;
  for (int i = 0; i < CH_QUEUE_SIZE; i++) {
    ch_Action& e = ch_ActionQueue[i];
    if (!e.Handler || e.Type == CH_ACT_DEFAULT) continue;
    ch_t* f = ch_ActionFigure(&e);
    if (f && f->Universe == universe) e.FrameCallback = 0;
  }
}

int ch_CountQueueEntries() {
  int n = 0;
  if (ch_ActionQueue)
    for (int i = 0; i < CH_QUEUE_SIZE; i++) n += ch_ActionQueue[i].Handler != 0;
  return n;
}

int ch_RunHeadAction(ch_t* figure) {
  if (!figure || !figure->Queue) return 0;
  ch_Action* e = figure->Queue;
  if (!e->Figure || !e->Handler) return 1;
  if (ch_ActionFn fn = ch_FnPointer(e->Handler)) fn(e);
  e->Phase++;
  if (e->FrameCallback) {
    d3_MorphSlot* m = figure->Motion;
    if (m && m->Stream && !figure->NextMotion) {
      const uint8_t passes = (uint8_t)(m->Mode & D3A_PASSES);
      if (passes != figure->CallbackMark && m->Current >= e->CallbackFrame) {
        figure->CallbackMark = passes;
        if (ch_ActionFn cb = ch_FnPointer(e->FrameCallback)) cb(e);
      }
    }
  }
  return 1;
}

// ------------------------------------------------------------ builders

int ch_PlayAnimation(ch_t* figure, const char* motion, int loops) {
  return ch_PlayAnimationSpeed(figure, motion, loops, 1.0f) != nullptr;
}

ch_Action* ch_PlayAnimationSpeed(ch_t* figure, const char* motion, int loops, float speed) {
  ch_Action* e = append(figure, CH_ACT_PLAY);
  if (!e) return nullptr;
  e->Data[0] = loops;
  copy_name(e->Name, sizeof e->Name, motion);
  e->Speed = speed;
  return e;
}

ch_Action* ch_SitDown(ch_t* figure, const char* motion) {
  ch_Action* e = append(figure, CH_ACT_SITDOWN);
  if (e) copy_name(e->Name, sizeof e->Name, motion);
  return e;
}

int ch_GetUp(ch_t* figure, const char* motion) {
  if (!figure || !(figure->Flags & CH_F_SITTING)) return 0;
  ch_Action* e = append(figure, CH_ACT_GETUP);
  if (!e) return 0;
  copy_name(e->Name, sizeof e->Name, motion);
  return 1;
}

ch_Action* ch_UseGate(ch_t* figure, const char* entrance_dummy, const char* gate_dummy, int universe,
                      int32_t building_id, int32_t room_id) {
  if (room_id == CH_ID_NONE) err_Message("ch_UseGate: room_id == ID_NONE");
  ch_Action* e = append(figure, CH_ACT_GATE);
  if (!e) return nullptr;
  copy_name(e->Name, sizeof e->Name, entrance_dummy);
  copy_name(e->Object, sizeof e->Object, gate_dummy);
  e->Gate0 = universe;
  e->Gate1 = building_id;
  e->Gate2 = room_id;
  return e;
}

static int take(ch_t* figure, const char* motion, d3_Object* object, int frame, int hand) {
  ch_Action* e = append(figure, CH_ACT_TAKE);
  if (!e) return 0;
  e->Data[0] = frame;
  e->Data[1] = 0;
  e->Data[2] = hand;
  copy_name(e->Name, sizeof e->Name, motion);
  const d3_ModelSlot* slot = object ? object->Model : nullptr;
  const char* stock = slot && slot->Stock ? ((const d3_StockObject*)slot->Stock)->Name : nullptr;
  if (!stock || !stock[0]) {
    ch_RemoveAction(e);
    return 0;
  }
  copy_name(e->Object, sizeof e->Object, stock);
  return 1;
}

int ch_TakeObjectRight(ch_t* figure, const char* motion, d3_Object* object, int frame) {
  return take(figure, motion, object, frame, CH_PLACE_RIGHT);
}
int ch_TakeObjectLeft(ch_t* figure, const char* motion, d3_Object* object, int frame) {
  return take(figure, motion, object, frame, CH_PLACE_LEFT);
}

static int drop(ch_t* figure, const char* motion, const char* name, int frame, int hand) {
  ch_Action* e = append(figure, CH_ACT_DROP);
  if (!e) return 0;
  e->Data[0] = frame;
  e->Data[2] = hand;
  copy_name(e->Name, sizeof e->Name, motion);
  copy_name(e->Object, sizeof e->Object, name);
  return 1;
}

int ch_DropObjectRight(ch_t* figure, const char* motion, const char* name, int frame) {
  return drop(figure, motion, name, frame, CH_PLACE_RIGHT);
}
int ch_DropObjectLeft(ch_t* figure, const char* motion, const char* name, int frame) {
  return drop(figure, motion, name, frame, CH_PLACE_LEFT);
}
