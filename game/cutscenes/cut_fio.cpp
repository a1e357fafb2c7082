// The savegame section of the Cutscene-Queue: the used entries in slot
// order, each as its id, type, target, flags, count, a 1024-byte block
// (the participants, then the parameter byte, the seed and a copy of the
// type data; the rest zero), the parameter byte, the type data, the start
// and the master. Reading checks the whole section into staging; the
// commit replaces the queue.
#include "cut_fio.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "cut.h"
#include "cut_queue.h"
#include "cut_types.h"
#include "err.h"
#include "gm.h"
#include "ls.h"
#include "ls_internal.h"

namespace {

enum : uint32_t {
  V_START = 0x1003F,   // older files hold no start time
  V_MASTER = 0x10040,  // older files hold no master
};
enum {
  BLOCK = 1024,
  BLOCK_FROM = offsetof(CutsceneEntry, participants),
  BLOCK_USED = sizeof(CutsceneEntry) - BLOCK_FROM,
  BLOCK_SEED = offsetof(CutsceneEntry, seed) - BLOCK_FROM,
};
static_assert(BLOCK_USED == 224 && BLOCK_SEED == 68);

struct Staged {
  int n;
  bool timed;  // the file held the start times
  CutsceneEntry e[CUT_QUEUE];
};
std::unique_ptr<Staged> s_staged;

}  // namespace

int cut_SaveQueue(t_vfs_file* file) {
  if (!file) return 0;
  ls_Writer w{file};
  int32_t n = 0;
  for (const CutsceneEntry& e : cut_Queue) n += e.id != -1;
  w.i32(n);
  for (const CutsceneEntry& e : cut_Queue) {
    if (e.id == -1) continue;
    w.i32(e.id);
    w.u8(e.type);
    w.i32(e.target);
    w.u8(e.flags);
    w.u8(e.count);
    uint8_t block[BLOCK] = {};
    memcpy(block, reinterpret_cast<const uint8_t*>(&e) + BLOCK_FROM, BLOCK_USED);
    w.put(block, BLOCK);
    w.u8(e.parameter);
    w.put(e.type_data, sizeof e.type_data);
    w.put(e.start, sizeof e.start);
    w.i32(e.master);
  }
  if (!w.ok) err_Message("cut_SaveQueue(): the section could not be written");
  return w.ok ? 1 : 0;
}

int cut_LoadQueue(t_vfs_file* file) {
  s_staged.reset();
  if (!file) return 0;
  auto st = std::make_unique<Staged>();
  memset(st->e, 0, sizeof st->e);
  st->timed = ls_Version >= V_START;
  ls_Reader r{file};
  r.fn = "cut_LoadQueue";
  r.section = "cutscenes";
  st->n = r.count(CUT_QUEUE, "cutscene entries");
  for (int i = 0; r.ok && i < st->n; ++i) {
    CutsceneEntry& e = st->e[i];
    e.id = r.i32();
    e.type = r.u8();
    e.target = r.i32();
    e.flags = r.u8();
    e.count = r.u8();
    uint8_t block[BLOCK];
    r.get(block, BLOCK);
    // Of the block only the participants and the seed mean anything.
    memcpy(e.participants, block, sizeof e.participants);
    memcpy(&e.seed, block + BLOCK_SEED, sizeof e.seed);
    e.parameter = r.u8();
    r.get(e.type_data, sizeof e.type_data);
    if (st->timed) r.get(e.start, sizeof e.start);
    e.master = ls_Version >= V_MASTER ? r.i32() : -1;
    if (!r.ok) break;
    if (e.id == -1) r.fail("a used cutscene entry with id -1");
    else if (e.type >= CUT_TYPES) r.fail("cutscene %i of type %i (at most %i)", (int)e.id, e.type, CUT_TYPES - 1);
    else if (e.count > CUT_PARTICIPANTS)
      r.fail("cutscene %i with %i participants (at most %i)", (int)e.id, e.count, (int)CUT_PARTICIPANTS);
    for (int k = 0; r.ok && k < i; ++k)
      if (st->e[k].id == e.id) r.fail("cutscene id %i twice", (int)e.id);
  }
  if (!r.ok) return 0;
  s_staged = std::move(st);
  return 1;
}

void cut_CommitQueue() {
  if (!s_staged) return;
  std::unique_ptr<Staged> st = std::move(s_staged);
  memset(cut_Queue, 0, sizeof cut_Queue);
  for (CutsceneEntry& e : cut_Queue) e.id = -1;
  int32_t next = cut_NextId;
  for (int i = 0; i < st->n; ++i) {
    CutsceneEntry& e = cut_Queue[i];
    e = st->e[i];
    if (!st->timed) {
      // Files without start times play their cutscenes one minute apart
      // from the loaded game's time on.
      GameTime t = gm_Now;
      gm_AddTime(&t, 0, i + 1, 0);
      memcpy(e.start, &t, sizeof e.start);
    }
    // A new cutscene must not take an id a loaded one holds.
    if (e.id >= next && e.id < INT32_MAX) next = e.id + 1;
  }
  cut_NextId = next;
}
