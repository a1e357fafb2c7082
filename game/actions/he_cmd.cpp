// What the action commands and the game model call of the pool: the text
// of a new message box, the update of command 29 and what it sends, the id
// counter, and a walk over the live actions of one type.
#include <cstring>

#include "err.h"
#include "gm.h"
#include "cm.h"
#include "gs.h"
#include "he.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "he_transport.h"
#include "mem.h"
#include "nt.h"

namespace {
int s_walk = -1;    // pool index of the type walk
int s_walk_type = -1;

bool view(int i, he_ActionView* out) {
  const Handlung& h = Handlungen[i];
  out->id = h.Id;
  out->type = h.Typ;
  out->flags = h.Flags;
  out->owner_slot = h.OwnerSlot;
  out->owner_id = h.OwnerId;
  out->target = h.Target;
  out->data = h.Data;
  return true;
}

// The start written only to be sent: command 29 sets it on every machine.
// A driven action of a network game keeps its old start until then, as
// the other machines do.
int send_start(Handlung* h, int state) {
  const GameTime old = h->Start;
  h->Start = gm_Now;
  gm_AddTime(&h->Start, 0, 0, 1);
  const int slot = cm_RequestSetHE(state, h->Id);
  if (slot >= 0 && (h->Flags & HE_FLAG_LOCAL) && !(h->Flags & HE_FLAG_PERSONAL) && nt_HasServerSocket())
    h->Start = old;
  return slot;
}

bool walk_from(int i, he_ActionView* out) {
  for (; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    if (Handlungen[i].Typ && Handlungen[i].Typ == s_walk_type) {
      s_walk = i;
      return out ? view(i, out) : true;
    }
  }
  s_walk = -1;
  return false;
}
}  // namespace

int he_AttachText(int32_t handlung_id, char* block, int32_t length) {
  Handlung* h = he_FindById(handlung_id);
  if (!h || h->Typ != HE_MESSAGEBOX || !block || length <= 0) return 0;
  he_SetText(h, block, length);
  return 1;
}

int he_SetFromCommand(int32_t handlung_id, const uint8_t* times42, int8_t state, const uint8_t* data160) {
  Handlung* h = he_FindById(handlung_id);
  if (!h || !times42 || !data160) return 0;
  memcpy(&h->Start, times42, sizeof h->Start);
  memcpy(&h->Next, times42 + 14, sizeof h->Next);
  memcpy(&h->Extra, times42 + 28, sizeof h->Extra);
  h->State = state;
  memcpy(h->Data, data160, HE_DATA);
  return 1;
}

void he_OnOwnStateDone(int32_t handlung_id) {
  Handlung* h = he_FindById(handlung_id);
  if (h && h->Typ == HE_TRANSPORT) he_ResumeTransport(h);
}

int he_GetActionSend(int32_t handlung_id, he_ActionSend* out) {
  const Handlung* h = he_FindById(handlung_id);
  if (!h || !out) {
    err_Messagef("he_GetActionSend(): no action %i", handlung_id);
    return 0;
  }
  memset(out, 0, sizeof *out);
  out->id = h->Id;
  memcpy(out->times[0], &h->Start, 14);
  memcpy(out->times[1], &h->Next, 14);
  memcpy(out->times[2], &h->Extra, 14);
  strncpy(out->type_name, he_TypeName(h->Typ), sizeof out->type_name - 1);
  memcpy(out->data, h->Data, HE_DATA);
  return 1;
}

void he_SetIdCounter(int32_t next) { he_NextId = next; }

bool he_FirstOfType(int type, he_ActionView* out) {
  s_walk_type = type;
  return walk_from(0, out);
}

bool he_NextOfType(he_ActionView* out) { return s_walk >= 0 && walk_from(s_walk + 1, out); }

int he_OnKreditPartner(int32_t player_id) {
  const PlayerRecord* p = gm_GetPlayerById(player_id);
  if (!p) return 0;
  he_OnKreditPartner(p);
  return 1;
}

int he_CheckOwnersOfPlayer(int32_t player_id) {
  const PlayerRecord* p = gm_GetPlayerById(player_id);
  if (!p) return 0;
  he_CheckOwnersOfPlayer(p);
  return 1;
}

int he_SendValue(int32_t handlung_id, int value) {
  Handlung* h = he_FindById(handlung_id);
  if (!h || !(h->Flags & HE_FLAG_LOCAL)) return -1;
  return cm_RequestSetHE(value, h->Id);
}

int he_StartNow(int32_t handlung_id) {
  Handlung* h = he_FindById(handlung_id);
  if (!h) {
    err_Messagef("he_StartNow(): no action %i", handlung_id);
    return -1;
  }
  return send_start(h, h->State);
}

int he_EndNow(int32_t handlung_id) {
  Handlung* h = he_FindById(handlung_id);
  if (!h) {
    err_Messagef("he_EndNow(): no action %i", handlung_id);
    return -1;
  }
  return send_start(h, -1);
}

int he_MessageBoxText(int32_t receiver_id, int32_t sender_id, const char* text, int flags, int picture,
                      const char* second) {
  return he_MessageBox(receiver_id, sender_id, text, flags, he_MessageIcon + picture, second);
}

// What a work builds stands in its type data: an object upgrade names its
// prototype (uint16 at +0) and the room it goes into (+4), a room's
// construction its prototype (+8).
bool he_FindBuildInProgress(int type, int32_t geb_id, int32_t room_id, int prot, float* progress) {
  if (type != HE_UPGRADE_DUMMY && type != HE_OBJEKT_BAUEN) return false;
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Typ != type || h.Target != geb_id) continue;
    uint16_t upgrade_prot;
    memcpy(&upgrade_prot, h.Data, sizeof upgrade_prot);
    bool match = type == HE_UPGRADE_DUMMY ? upgrade_prot == prot && he_GetI32(h.Data, 4) == room_id
                                          : he_GetI32(h.Data, 8) == prot;
    if (!match) continue;
    if (progress) {
      int total = gm_TimeDiffMinutes(&h.Start, &h.Next);
      int done = gm_TimeDiffMinutes(&h.Start, &gm_Now);
      float p = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 1.0f;
      *progress = p < 0 ? 0 : p > 1 ? 1 : p;
    }
    return true;
  }
  return false;
}
