// The bard: every few rounds he comes to town at ten, tells every human
// player so, stands at the tribune reciting until eight in the evening and
// leaves; the next morning the commissions of the day are forgotten. The
// driving machine picks his poem and his day; his script runs on every
// machine and its id, known only to the machine that started it, is left
// out of the shared state.
#include "he_barde.h"

#include <cstdio>
#include <cstring>

#include "barde.h"
#include "cm.h"
#include "d3.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "he_gfx.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "ls.h"
#include "sim.h"

namespace {

enum { kPoemAt = 0, kVariantAt = 2, kScriptAt = 8, kArrivalText = 6669, kLeaveHour = 20 };
constexpr const char* kScript = "SpecialEvents\\barde\\barde_create.esc";

bool driver(const Handlung* h) { return he_Drives(h); }
bool human(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT && (p.Kind == 6 || p.Kind == 7); }

int16_t i16(const Handlung* h, int at) {
  int16_t v;
  memcpy(&v, h->Data + at, 2);
  return v;
}
void set_i16(Handlung* h, int at, int16_t v) { memcpy(h->Data + at, &v, 2); }

// The bard's script of this action on this machine (null when it is not
// running here, or the id names another script).
evt_t* own_script(const Handlung* h) {
  const int32_t id = he_GetI32(h->Data, kScriptAt);
  evt_t* s = id >= 0 ? evt_GetScript(id) : nullptr;
  char name[64];
  he_BardeScriptName(h, name, sizeof name);
  return s && strcmp(s->Name, name) == 0 ? s : nullptr;
}

void drop_icon(Handlung* h) {
  if (h->GfxInfo && h->GfxInfo <= HE_GFX_INFOS) he_FreeGfxInfo(&he_GfxInfos[h->GfxInfo - 1]);
}

void start_script(Handlung* h) {
  const Gedicht* poem = barde_GetGedicht(i16(h, kPoemAt));
  const int saved = d3_CurUniverse;
  if (saved != 0) d3_SelectUniverse(0, 1);
  evt_t* s = evt_LoadScriptFile(kScript);
  if (!s) {
    err_Messagef("he_RunBarde(): cannot load '%s'", kScript);
  } else {
    he_BardeScriptName(h, s->Name, sizeof s->Name);
    s->Location = 0;
    evt_RunScript(s, {poem ? poem->Announce : 0});
    he_SetI32(h->Data, kScriptAt, s->Id);
  }
  if (saved > 0) d3_SelectUniverse(saved, 1);
}

}  // namespace

void he_BardeScriptName(const Handlung* h, char* out, size_t size) {
  // The tag the bard's scripts carry, and the action they belong to.
  snprintf(out, size, "barde_%08X_%i", 0x68427244u, static_cast<int>(h->Id));
}

void he_AllocBarde(Handlung* h) {
  if (!driver(h)) return;
  set_i16(h, kPoemAt, static_cast<int16_t>(barde_GetGedichtCount()));
  he_SetI32(h->Data, kScriptAt, -1);
  h->Next = gm_Now;
  he_SendState(h, 0);
}

void he_RunBarde(Handlung* h) {
  if (h->State == -1 || h->State == -2) {
    if (evt_t* s = own_script(h)) evt_StopScript(s);
    drop_icon(h);
    he_Free(h);
    return;
  }
  if (h->PendingRequest != -1) {
    if (cm_GetRequestState(h->PendingRequest) == CM_PENDING) return;
    h->PendingRequest = -1;
  }
  // A loaded game runs the action once to rebuild what it shows; the script
  // starts again at its next own run.
  if (ls_RestoreMode) return;
  switch (h->State) {
    case 0: {
      if (!driver(h)) return;
      const int poem = barde_RandomGedicht(i16(h, kPoemAt), sim_DriverRandom);
      set_i16(h, kPoemAt, static_cast<int16_t>(poem));
      set_i16(h, kVariantAt, static_cast<int16_t>(barde_RandomAnsage(poem, sim_DriverRandom)));
      h->Next = gm_Now;
      gm_AddTime(&h->Next, 24 * (3 + sim_DriverRandom(4)), 0, 0);
      gm_SetTimeOfDay(&h->Next, 10, 0, 0);
      he_SendState(h, 1);
      return;
    }
    case 1:
      if (!driver(h)) return;
      io_TextToBuffer(he_MsgBuffer, static_cast<int>(kArrivalText));
      for (const PlayerRecord& p : gm_Players)
        if (human(p)) he_MessageBox(p.PlayerID, h->Id, he_MsgBuffer, 0, he_MessageIcon, nullptr);
      gm_AddTime(&h->Next, 0, 5, 0);
      he_SendState(h, 2);
      return;
    case 2: {
      h->Next = gm_Now;
      gm_AddTime(&h->Next, 0, 5, 0);
      if (gm_Now.hour >= kLeaveHour) {
        if (evt_t* s = own_script(h)) evt_StopScript(s);
        he_SetI32(h->Data, kScriptAt, -1);
        gm_AddTime(&h->Next, 0, 5, 0);
        h->State = 3;
        return;
      }
      if (!own_script(h)) start_script(h);
      const PlayerRecord* me = he_CurrentPlayer();
      if (me && (me->Flags456 & BARDE_COMMISSIONED)) drop_icon(h);
      else he_UpdateGfxInfo(h);
      return;
    }
    case 3:
      if (driver(h))
        for (const PlayerRecord& p : gm_Players)
          if (p.Slot != GM_NO_SLOT && (p.Flags456 & BARDE_COMMISSIONED))
            cm_RequestSetFieldBits(p.PlayerID, BARDE_FLAG_OFFSET, 4, 0, static_cast<int32_t>(BARDE_COMMISSIONED));
      h->Next = gm_Now;
      gm_AddTime(&h->Next, 24, 0, 0);
      gm_SetTimeOfDay(&h->Next, 6, 0, 0);
      drop_icon(h);
      if (driver(h)) he_SendState(h, 0);
      return;
    default:
      return;
  }
}
