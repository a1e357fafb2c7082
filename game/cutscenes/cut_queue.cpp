// The Cutscene-Queue: the fixed table of pending cutscenes, their
// participants, and the decision records of the one being played.
#include "cut_queue.h"

#include <cstring>

#include "cut.h"
#include "cut_info.h"
#include "cut_round.h"
#include "cut_types.h"
#include "err.h"
#include "gm.h"

CutsceneEntry cut_Queue[CUT_QUEUE];
int32_t cut_NextId;
CutsceneEntry* cut_Current;
CutInfo cut_Infos[CUT_INFOS];

namespace {

// The places in use; an entry is never trusted to keep its count in range.
int places(const CutsceneEntry& e) { return e.count < CUT_PARTICIPANTS ? e.count : (int)CUT_PARTICIPANTS; }

int place_of(const CutsceneEntry& e, int32_t player_id) {
  for (int i = 0; i < places(e); ++i)
    if (e.participants[i] == player_id) return i;
  return -1;
}

int info_of(int32_t player_id) {
  // A record of nobody is not a participant's record.
  if (player_id == -1) return -1;
  for (int i = 0; i < CUT_INFOS; ++i)
    if (cut_Infos[i].participant == player_id) return i;
  return -1;
}

}  // namespace

CutsceneEntry* cut_FindCutscene(int32_t id) {
  for (CutsceneEntry& e : cut_Queue)
    if (e.count != 0 && e.id == id) return &e;
  return nullptr;
}

CutsceneEntry* cut_FindFreeEntry() {
  for (CutsceneEntry& e : cut_Queue)
    if (e.id == -1) return &e;
  return nullptr;
}

CutsceneEntry* cut_AllocCutscene(const CutsceneEntry* entry) {
  if (!entry) {
    err_Message("cut_AllocCutscene(): no entry");
    return nullptr;
  }
  // The queue's readers index the type table and the places by these.
  if (entry->type >= CUT_TYPES) {
    err_Messagef("cut_AllocCutscene(): cutscene type %i (at most %i)", entry->type, CUT_TYPES - 1);
    return nullptr;
  }
  if (entry->count > CUT_PARTICIPANTS) {
    err_Messagef("cut_AllocCutscene(): %i participants (at most %i)", entry->count, (int)CUT_PARTICIPANTS);
    return nullptr;
  }
  CutsceneEntry* e = cut_FindFreeEntry();
  if (!e) return nullptr;
  memcpy(e, entry, sizeof *e);
  e->id = cut_NextId;
  if (e->reserved49 == 0) e->reserved49 = 8;
  return e;
}

int cut_FreeCutscene(int32_t id) {
  CutsceneEntry* e = cut_FindCutscene(id);
  if (!e) return 0;
  memset(e, 0, sizeof *e);
  e->id = -1;
  return 1;
}

int cut_AddParticipant(int32_t id, int32_t player_id) {
  CutsceneEntry* e = cut_FindCutscene(id);
  if (!e || place_of(*e, player_id) >= 0 || e->count >= CUT_PARTICIPANTS) return 0;
  e->participants[e->count++] = player_id;
  return 1;
}

int cut_RemoveParticipant(int32_t id, int32_t player_id) {
  CutsceneEntry* e = cut_FindCutscene(id);
  if (!e) return 0;
  // The place stays: the decision records belong to places, and a round
  // in turn follows them.
  int i = place_of(*e, player_id);
  if (i >= 0) e->participants[i] = -1;
  // A running round must not wait for someone who left.
  if (e == cut_Current) {
    int k = info_of(player_id);
    if (k >= 0) cut_Infos[k].participant = -1;
  }
  return 1;
}

CutsceneEntry* cut_FindCutsceneByTarget(int type, int32_t target) {
  for (CutsceneEntry& e : cut_Queue)
    if (e.count != 0 && e.type == type && e.target == target) return &e;
  return nullptr;
}

int cut_IsParticipant(int32_t player_id, const CutsceneEntry* entry) {
  if (!entry || place_of(*entry, player_id) < 0) return 0;
  return gm_GetPlayerById(player_id) ? 1 : 0;
}

CutsceneEntry* cut_NextReadyCutscene() {
  const CutsceneEntry* best = nullptr;
  for (const CutsceneEntry& e : cut_Queue) {
    if (e.count == 0 || e.id == -1 || !(e.flags & CUT_F_ROUND_END)) continue;
    if (!best || static_cast<uint32_t>(e.id) < static_cast<uint32_t>(best->id)) best = &e;
  }
  return best ? cut_FindCutscene(best->id) : nullptr;
}

int cut_SetCutsceneCounter(int32_t next_id) {
  cut_NextId = next_id;
  return 1;
}

int cut_FindCutsceneType(int32_t player_id) {
  const PlayerRecord* p = gm_GetPlayerById(player_id);
  if (!p || p->v520 == -1) return -1;
  const CutsceneEntry* e = cut_FindCutscene(p->v520);
  return e ? e->type : -1;
}

// ----------------------------------------------------- decision records

int cut_ResetCutInfos(const CutsceneEntry* entry) {
  for (int i = 0; i < CUT_INFOS; ++i) {
    CutInfo& c = cut_Infos[i];
    c.active = 1;
    c.decided = 0;
    c.ready = 0;
    c.shown = 1;
    // Places beyond the count hold nobody, whatever their bytes say.
    c.participant = entry && i < places(*entry) ? entry->participants[i] : -1;
    memset(c.text, 0, sizeof c.text);
  }
  if (entry && entry->type == CUT_KAMPF) {
    for (int i = 0; i < places(*entry); ++i) {
      if (cut_Infos[i].participant == -1) continue;
      for (int u = 0; u < CUT_UNIT_SLOTS; ++u) {
        uint8_t* slot = cut_Infos[i].data + u * CUT_UNIT_SLOT_BYTES;
        const int32_t nobody = -1;
        memcpy(slot, &nobody, sizeof nobody);
        slot[4] = 0;
      }
    }
  }
  return 1;
}

uint8_t* cut_FindCutInfo(int32_t player_id, int* slot) {
  int i = info_of(player_id);
  if (slot) *slot = i;
  return i >= 0 ? reinterpret_cast<uint8_t*>(&cut_Infos[i]) : nullptr;
}
