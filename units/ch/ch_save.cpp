// The action queue's savegame block: every entry of the queue in table
// order with its figure as a slot and its list links as entry indices.
// Reading goes into staging first and is checked whole, so a damaged file
// changes nothing; the commit links the staged entries to the figures
// that the savegame has created meanwhile.
#include <cstring>

#include "ch.h"
#include "ch_save.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

namespace {

constexpr int kDataBytes = 64;    // bytes 48..111 of an entry
constexpr int kWalkBytes = 160;   // bytes 240..399
constexpr int kData = 48, kWalk = 240;
constexpr int32_t kFreeSlot = -1;

struct Staged;
bool used(const Staged& s);

struct Staged {
  uint8_t Type;
  int32_t Phase, Slot;
  uint8_t Data[kDataBytes];
  uint8_t Walk[kWalkBytes];
  uint8_t Stop;
  int32_t Prev, Next;
};

Staged* s_staged;
int s_staged_count;   // entries the file held

// Free entries are written with the figure slot -1. Files of older builds
// wrote slot 0 with both links 0 and type 0: no used entry looks like that
// (its two neighbours would be one entry).
bool used(const Staged& s) {
  if (s.Slot == kFreeSlot) return false;
  return !(s.Type == 0 && s.Slot == 0 && s.Prev == 0 && s.Next == 0);
}

bool put(t_vfs_file* f, const void* p, int n) { return vfs_fwrite(p, 1, n, f) == n; }
bool get(t_vfs_file* f, void* p, int n) { return vfs_fread(p, 1, n, f) == n; }

int32_t index_of(uint32_t handle) { return handle ? (int32_t)handle - 1 : -1; }

bool saved(const ch_Action& e) {
  if (!e.Handler) return false;
  const ch_t* f = ch_ActionFigure(&e);
  return f && f->Mesh && f->Mesh->GameRecord;
}

void drop_staging() {
  m_free(s_staged);
  s_staged = nullptr;
}

}  // namespace

int ch_SaveQueue(t_vfs_file* file) {
  if (!file || !ch_ActionQueue) {
    err_Message("ch_SaveQueue(): no file or no queue");
    return 0;
  }
  for (int i = 0; i < CH_QUEUE_SIZE; i++) {
    const ch_Action& e = ch_ActionQueue[i];
    Staged s = {};
    s.Prev = s.Next = -1;
    if (saved(e)) {
      s.Type = e.Type;
      s.Phase = e.Phase;
      s.Slot = ch_ActionFigure(&e)->Slot;
      memcpy(s.Data, (const uint8_t*)&e + kData, kDataBytes);
      memcpy(s.Walk, (const uint8_t*)&e + kWalk, kWalkBytes);
      s.Stop = e.Stop;
      // A neighbour that is not saved is no neighbour in the file.
      const ch_Action* p = ch_PrevAction(&e);
      const ch_Action* n = ch_NextAction(&e);
      s.Prev = p && saved(*p) ? index_of(e.Prev) : -1;
      s.Next = n && saved(*n) ? index_of(e.Next) : -1;
    } else {
      // A free entry has no figure. Its type byte says nothing: type 0 is
      // the default action, a used entry like any other.
      s.Slot = kFreeSlot;
      s.Prev = s.Next = 0;
    }
    if (!put(file, &s.Type, 1) || !put(file, &s.Phase, 4) || !put(file, &s.Slot, 4) ||
        !put(file, s.Data, kDataBytes) || !put(file, s.Walk, kWalkBytes) || !put(file, &s.Stop, 1) ||
        !put(file, &s.Prev, 4) || !put(file, &s.Next, 4)) {
      err_Message("ch_SaveQueue(): could not write the action queue");
      return 0;
    }
  }
  return 1;
}

int ch_LoadQueue(t_vfs_file* file, int count) {
  drop_staging();
  if (!file || count < 0 || count > CH_QUEUE_SIZE) {
    err_Messagef("ch_LoadQueue(): invalid entry count %i", count);
    return 0;
  }
  Staged* st = (Staged*)m_alloc_debug(sizeof(Staged) * CH_QUEUE_SIZE, "ch:LoadQueue");
  if (!st) return 0;
  const char* fault = nullptr;
  for (int i = 0; i < count && !fault; i++) {
    Staged& s = st[i];
    if (!get(file, &s.Type, 1) || !get(file, &s.Phase, 4) || !get(file, &s.Slot, 4) || !get(file, s.Data, kDataBytes) ||
        !get(file, s.Walk, kWalkBytes) || !get(file, &s.Stop, 1) || !get(file, &s.Prev, 4) || !get(file, &s.Next, 4))
      fault = "the file ends inside the action queue";
  }
  // Every link must lead to a used entry of the same figure that links back.
  for (int i = 0; i < count && !fault; i++) {
    const Staged& s = st[i];
    if (!used(s)) continue;
    if (s.Type >= CH_ACTION_TYPES) fault = "an action type outside 0..63";
    else if (s.Slot < 0 || s.Slot >= CH_MAX_CHARACTERS) fault = "a figure slot outside the table";
    else if (s.Prev < -1 || s.Prev >= count || s.Next < -1 || s.Next >= count) fault = "a link outside the queue";
    else if (s.Prev == i || s.Next == i) fault = "an entry linked to itself";
    else if (s.Prev >= 0 && (!used(st[s.Prev]) || st[s.Prev].Next != i || st[s.Prev].Slot != s.Slot))
      fault = "a previous entry that does not link back";
    else if (s.Next >= 0 && (!used(st[s.Next]) || st[s.Next].Prev != i || st[s.Next].Slot != s.Slot))
      fault = "a next entry that does not link back";
  }
  // One head per figure, and every list ends.
  for (int i = 0; i < count && !fault; i++) {
    if (!used(st[i]) || st[i].Prev != -1) continue;
    for (int j = i + 1; j < count && !fault; j++)
      if (used(st[j]) && st[j].Prev == -1 && st[j].Slot == st[i].Slot) fault = "two lists for one figure";
    int steps = 0;
    for (int k = i; k >= 0 && !fault; k = st[k].Next)
      if (++steps > count) fault = "a list that does not end";
  }
  for (int i = 0; i < count && !fault; i++) {
    if (!used(st[i])) continue;
    // Entries not reached from a head sit in a ring of their own.
    int k = i, steps = 0;
    while (st[k].Prev >= 0 && steps++ <= count) k = st[k].Prev;
    if (st[k].Prev >= 0) fault = "a list without a head";
  }
  if (fault) {
    m_free(st);
    err_Messagef("ch_LoadQueue(): damaged action queue: %s", fault);
    return 0;
  }
  s_staged = st;
  s_staged_count = count;
  return 1;
}

void ch_CommitQueue() {
  if (!s_staged || !ch_ActionQueue) return;
  Staged* st = s_staged;
  for (int i = 0; i < CH_MAX_CHARACTERS; i++)
    if (ch_Characters[i]) ch_ClearQueue(ch_Characters[i]);
  for (int i = 0; i < CH_QUEUE_SIZE; i++) {
    if (ch_ActionQueue[i].Handler && (ch_ActionQueue[i].Type == CH_ACT_WALK || ch_ActionQueue[i].Type == CH_ACT_PATH))
      ch_FreeWaypoints(&ch_ActionQueue[i]);
    memset(&ch_ActionQueue[i], 0, sizeof(ch_Action));
  }
  for (int i = 0; i < CH_QUEUE_SIZE; i++) {
    const Staged& s = st[i];
    const bool in_use = i < s_staged_count && used(s);
    ch_t* f = in_use ? ch_Characters[s.Slot] : nullptr;
    ch_ActionFn fn = in_use ? ch_ActionTable[s.Type].Handler : nullptr;
    if (!f || !fn) {
      if (in_use)
        err_Messagef("ch_CommitQueue(): invalid stockptr for action-type:%i (character perhaps created by script!)",
                     s.Type);
      continue;
    }
    ch_Action& e = ch_ActionQueue[i];
    e.Type = s.Type;
    e.Handler = ch_FnHandle(fn);
    e.Figure = ch_Handle(f);
    memcpy((uint8_t*)&e + kData, s.Data, kDataBytes);
    memcpy((uint8_t*)&e + kWalk, s.Walk, kWalkBytes);
    e.Stop = s.Stop;
    e.Prev = s.Prev >= 0 ? (uint32_t)s.Prev + 1 : 0;
    e.Next = s.Next >= 0 ? (uint32_t)s.Next + 1 : 0;
    // Every loaded action starts again from its first run.
    e.Phase = 0;
    e.Object[sizeof e.Object - 1] = 0;
    if (e.Type == CH_ACT_WALK || e.Type == CH_ACT_PATH) {
      // Handles of another run mean nothing here; the walk plans anew.
      e.Waypoints = 0;
      e.FollowFigure = 0;
      e.FailCallback = 0;
      e.WayLast = -1;
      e.WalkStarted = 0;
      e.FollowName[sizeof e.FollowName - 1] = 0;
    } else {
      e.Name[sizeof e.Name - 1] = 0;
    }
    if (!e.Prev) f->Queue = &e;
  }
  // A figure that did not come back takes its whole list with it.
  for (int i = 0; i < CH_QUEUE_SIZE; i++) {
    ch_Action& e = ch_ActionQueue[i];
    if (!e.Handler) continue;
    ch_Action* p = ch_PrevAction(&e);
    ch_Action* n = ch_NextAction(&e);
    if (p && !p->Handler) e.Prev = 0;
    if (n && !n->Handler) e.Next = 0;
  }
  drop_staging();
}

void ch_DropStagedQueue() { drop_staging(); }
